// The importer over a real database: profiles of text and DBF files in a folder, their
// records written as firms, projects, contracts and statements, and the journal.
#include "ImportFiles.h"

#include "core/session/TD1.h"
#include "exchange/import/ImportDocService.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/CodePages.h"
#include "support/DosCorpus.h"
#include "support/NoDictionaries.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <random>

using exchange::ImportFormat;
using exchange::ImportTarget;
using exchange::ImportTargets;
using exchange::TImportDocService;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class ImportTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        QDir().mkpath(folder());
        td1->RunWrite([&] {
            exec("INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)");
            exec("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, M_VAT_VAL) VALUES (11, 1, 'Наша фірма', 20)");
            exec("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, M_VAT_VAL) VALUES (12, 1, 'Без рахунку', 20)");
            exec("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_MAIN_BANK, MFB_ACCOUNT) VALUES (111, 11, -1, '2600')");
            exec("INSERT INTO TOVAR (TV_KEY_ID, TV_MF_ID, TV_PERIOD_ID, TV_SNAME, TV_CODE, TV_PRICE1) "
                 "VALUES (1, 11, 1, 'Болт', 'B-1', 10.5)");
            exec("INSERT INTO TOVAR (TV_KEY_ID, TV_MF_ID, TV_PERIOD_ID, TV_SNAME, TV_CODE, TV_PRICE1) "
                 "VALUES (2, 11, 1, 'Гайка', 'G-2', 1.25)");
        });
    }

    void exec(const QString& sql)
    {
        const bool own = !td1->WriteTransaction().inTransaction();
        if (own) td1->StartWrite();
        td1->Database().executeImmediate(td1->WriteTransaction(), sql);
        if (own) td1->CommitWrite();
    }
    void exec(const char* sql) { exec(S(sql)); }

    // The firms stored, in the order they were written: short name, code, city.
    QList<QStringList> storedFirms()
    {
        auto q = td1->NewQuery();
        q->setSql(S("SELECT F_SNAME, F_B_CODE, F_ADDR_CITY FROM FIRM ORDER BY F_KEY_ID"));
        q->open();
        QList<QStringList> firms;
        for (; !q->eof(); q->next()) firms << QStringList{q->field(0).asString(), q->field(1).asString(), q->field(2).asString()};
        q->close();
        return firms;
    }
    int count(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const int n = q->field(0).asInteger();
        q->close();
        return n;
    }
    QVariant value(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
        q->close();
        return v;
    }

    QString folder() const { return m_dir.path() + QStringLiteral("/in"); }

    // A profile of the kind reading text (type 0) or DBF (type 1) files named by the mask.
    int addProfile(const QString& kind, int type = 0, const QString& mask = QStringLiteral("*.txt"), int ownFirm = 11)
    {
        const int key = m_next++;
        exec(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MF_ID, IMP_TYPE, IMP_MASTER_DOC, "
                            "IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN, IMP_F_SUM_SEP, IMP_F_SUM_MULT, IMP_F_CODEPAGE, "
                            "IMP_F_DATE_FORMAT, IMP_F_DATE_SEP, IMP_F_BOOL_TRUE, IMP_F_BOOL_FALSE, IMP_TEXT_END_CHAR, "
                            "IMP_R_READ_FILE, IMP_R_READ_FTP, IMP_R_READ_EMAIL, IMP_R_PATH, IMP_R_FILENAME) VALUES (%1, "
                            "'Профіль %1', 1, %2, %3, '%4', -1, -1, 0, ',', 1, 'Win', 'dd/mm/yyyy', '.', '-1', '0', "
                            "ASCII_CHAR(13) || ASCII_CHAR(10), -1, 0, 0, '%5/', '\"%6\"')")
                 .arg(key)
                 .arg(ownFirm)
                 .arg(type)
                 .arg(kind, folder(), mask));
        return key;
    }
    void set(int profile, const QString& assignment)
    {
        exec(QStringLiteral("UPDATE IMP_CONF SET %1 WHERE IMP_KEY_ID=%2").arg(assignment).arg(profile));
    }
    // A delimited field of the text layout; end "\t", "\r\n" or any text.
    // An empty field names no field: the value is read and passed over.
    void addField(int profile, const QString& field, int source, int rowTable = -1, const QString& end = S("\t"),
                  const QString& cycleValue = QString(), int cycleIndex = -1)
    {
        const int index = count(QStringLiteral("SELECT COUNT(*) FROM IMP_TEXT WHERE IMPT_MASTER_ID=%1").arg(profile));
        const QString endSql = end == QLatin1String("\t")     ? S("ASCII_CHAR(9)")
                               : end == QLatin1String("\r\n") ? S("ASCII_CHAR(13) || ASCII_CHAR(10)")
                                                             : QLatin1Char('\'') + end + QLatin1Char('\'');
        exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, "
                            "IMPT_SOURCE_ID, IMPT_ROW_TABLE_ID, IMPT_TEXT, IMPT_CYCLE_VALUE, IMPT_CYCLE_END_CHAR, "
                            "IMPT_CYCLE_INDEX) VALUES (%1, %2, %3, 0, %4, %5, %6, %7, %8, ASCII_CHAR(13) || "
                            "ASCII_CHAR(10), %9)")
                 .arg(m_nextRow++)
                 .arg(profile)
                 .arg(index)
                 .arg(endSql)
                 .arg(source)
                 .arg(rowTable < 0 ? S("NULL") : QString::number(rowTable))
                 .arg(field.isEmpty() ? S("NULL") : S("'_%1_'").arg(field))
                 .arg(cycleValue.isEmpty() ? S("NULL") : QLatin1Char('\'') + cycleValue + QLatin1Char('\''))
                 .arg(cycleIndex < 0 ? S("NULL") : QString::number(cycleIndex)));
    }
    // A fixed-width field of the text layout, padded with blanks on the right.
    void addFixedField(int profile, const QString& field, int source, int rowTable, int length)
    {
        const int index = count(QStringLiteral("SELECT COUNT(*) FROM IMP_TEXT WHERE IMPT_MASTER_ID=%1").arg(profile));
        exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_LENGTH, "
                            "IMPT_FILL_CHAR, IMPT_FILL_TYPE, IMPT_SOURCE_ID, IMPT_ROW_TABLE_ID, IMPT_TEXT) VALUES (%1, %2, %3, "
                            "1, %4, ' ', 1, %5, %6, '_%7_')")
                 .arg(m_nextRow++)
                 .arg(profile)
                 .arg(index)
                 .arg(length)
                 .arg(source)
                 .arg(rowTable < 0 ? S("NULL") : QString::number(rowTable))
                 .arg(field));
    }
    // A "Dos" profile of firms reading "firms.txt": the name, the code and the field given, ";" between
    // them, a line each.
    int addDosFirmProfile(const QString& lastField)
    {
        const int p = addProfile(QStringLiteral("FIRM"), 0, QStringLiteral("firms.txt"));
        set(p, QStringLiteral("IMP_F_CODEPAGE='Dos'"));
        addField(p, QStringLiteral("F_SNAME"), 0, 0, QStringLiteral(";"));
        addField(p, QStringLiteral("F_B_CODE"), 0, -1, QStringLiteral(";"));
        addField(p, lastField, 0, -1, QStringLiteral("\r\n"));
        return p;
    }
    void addDbfColumn(int profile, const QString& name, const QString& field, int source, int rowTable = -1)
    {
        const int index = count(QStringLiteral("SELECT COUNT(*) FROM IMP_DBF WHERE IMPD_MASTER_ID=%1").arg(profile));
        exec(QStringLiteral("INSERT INTO IMP_DBF (IMPD_KEY_ID, IMPD_MASTER_ID, IMPD_INDEX, IMPD_NAME, IMPD_TYPE, IMPD_SIZE, "
                            "IMPD_SOURCE_ID, IMPD_ROW_TABLE_ID, IMPD_TEXT) VALUES (%1, %2, %3, '%4', 'C', 100, %5, %6, '_%7_')")
                 .arg(m_nextRow++)
                 .arg(profile)
                 .arg(index)
                 .arg(name)
                 .arg(source)
                 .arg(rowTable < 0 ? S("NULL") : QString::number(rowTable))
                 .arg(field));
    }
    // The contract profile of the example: a project line, a contract line, goods lines up
    // to "END".
    int addDogProfile()
    {
        const int p = addProfile(S("DOG"));
        addField(p, S("PK_NUMBER"), 1, 1);
        addField(p, S("F_SNAME"), 1);
        addField(p, S("F_B_CODE"), 1, -1, S("\r\n"));
        addField(p, S("D_NUMBER"), 0, 0);
        addField(p, S("D_DDATE"), 0);
        addField(p, S("D_SUM1"), 0);
        addField(p, S("D_SUM2"), 0, -1, S("\r\n"));
        addField(p, S("TT_CODE"), 2, 2);
        addField(p, S("TT_NUMBER"), 2, -1, S("\r\n"), S("END"), 7);
        // The closing mark, read and passed over.
        addField(p, QString(), 0, -1, S("\r\n"));
        return p;
    }
    static QString dogFile(const QString& number = S("45"), const QString& code = S("B-1"))
    {
        return S("П-7\tТОВ Мрія\t12345678\r\n") + number + S("\t05.03.2024\t1000\t234,5\r\n") + code +
               S("\t2\r\nG-2\t3\r\nEND\r\n");
    }
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void put(const QString& name, const QString& text) { put(name, platform::EncodeText(text, platform::CodePage::Ansi)); }

    bool run(int profile, QString* errors = nullptr, QString* notFound = nullptr)
    {
        TImportDocService s;
        s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
        s.WorkFolder = m_dir.path() + QStringLiteral("/work");
        const bool ok = s.Import(profile);
        if (errors) *errors = s.ErrorMessage;
        if (notFound) *notFound = s.NotFoundMessage;
        return ok;
    }
    // A run of the profile refused with the message (a file it found, the user's, stays where it was).
    void expectRefused(int profile, const QString& message, const QString& file)
    {
        QString errors, notFound;
        EXPECT_FALSE(run(profile, &errors, &notFound));
        EXPECT_EQ(errors, message);
        EXPECT_TRUE(notFound.isEmpty()) << notFound.toStdString();
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
    // The names the journal keeps its files by, in the order of the entries.
    QStringList journalNames()
    {
        auto q = td1->NewQuery();
        q->setSql(S("SELECT TF_FILENAME FROM TBL_FILES F JOIN IE_LOG_FILE L ON L.IELF_KEY_ID=F.TF_MASTER_ID AND "
                    "F.TF_MASTER_TABLE='IE_LOG_FILE' ORDER BY L.IELF_KEY_ID, F.TF_FILENAME"));
        q->open();
        QStringList names;
        for (; !q->eof(); q->next()) names << q->field(0).asString();
        q->close();
        return names;
    }

    // Every entry of the journal is a refused run's, and there is one at least: none holds a document.
    void expectOnlyRefusedEntries()
    {
        const int entries = count(S("SELECT COUNT(*) FROM IE_LOG_FILE"));
        EXPECT_GT(entries, 0);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE' AND TF_NOTES STARTING WITH "
                          "'Не імпортовано: '")),
                  entries);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC")), 0);
    }

public:
    // The last of the journal's entries (there are entries of them) is a refused file's: the
    // file as it was (none for a run refused before fetching), the note saying it was not
    // imported and why, no document.
    void expectEntries(int entries, const QString& reason, const QByteArray& bytes, bool withFile = true)
    {
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), entries);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC")), 0);
        auto q = td1->NewQuery();
        q->setSql(S("SELECT FIRST 1 TF.TF_NOTES, TF.TF_FILE, L.IELF_USERNAME FROM IE_LOG_FILE L JOIN TBL_FILES TF ON "
                    "TF.TF_MASTER_TABLE='IE_LOG_FILE' AND TF.TF_MASTER_ID=L.IELF_KEY_ID ORDER BY L.IELF_KEY_ID DESC"));
        q->open();
        ASSERT_FALSE(q->isEmpty());
        EXPECT_EQ(q->field(0).asString(), exchange::RefusedJournalNote(reason));
        EXPECT_TRUE(q->field(0).asString().startsWith(exchange::kJournalRefusedNote + S(": ")));
        // Whole: the file, the line or record, the field and why, nothing cut.
        EXPECT_EQ(q->field(0).asString().size(), (exchange::kJournalRefusedNote + S(": ") + reason.simplified()).size());
        EXPECT_EQ(q->field(1).isNull(), !withFile);
        if (withFile) {
            EXPECT_EQ(q->field(1).asBytes(), bytes);
        }
        EXPECT_EQ(q->field(2).asString(), S("автоімпорт"));
        q->close();
    }

protected:
    testsupport::TempDir m_dir;
    int m_next = 1;
    int m_nextRow = 1;
};

TEST_F(ImportTest, ContractFileWritesFirmProjectContractLinesLinkAndJournal)
{
    const int p = addDogProfile();
    const QString text = dogFile();
    put(S("d.txt"), text);
    const qint64 bytes = platform::EncodeText(text, platform::CodePage::Ansi).size();
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("d.txt"))));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Мрія' AND F_LNAME='ТОВ Мрія' AND F_RNAME='ТОВ Мрія' "
                      "AND F_B_CODE='12345678'")),
              1);
    const int firm = value(S("SELECT F_KEY_ID FROM FIRM WHERE F_SNAME='ТОВ Мрія'")).toInt();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PROEKT WHERE PK_NUMBER='П-7' AND PK_F_ID=%1 AND PK_MF_ID=11 AND "
                                   "PK_MF_ACC_ID=111")
                        .arg(firm)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOG WHERE D_NUMBER='45' AND D_F_ID=%1 AND D_MF_ID=11 AND "
                                   "D_MF_ACC_ID=111 AND D_TOTAL=1234.5 AND D_ACTIVE=-1 AND D_KURS=1 AND D_IMPORTANCE=100 "
                                   "AND D_VAT_VAL=20 AND D_DDATE='2024-03-05' AND D_USERNAME='автоімпорт'")
                        .arg(firm)),
              1);
    const int dog = value(S("SELECT D_KEY_ID FROM DOG WHERE D_NUMBER='45'")).toInt();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_DOC_TABLE='DOG' AND TT_DOC_ID=%1 AND "
                                   "((TT_TOVAR_ID=1 AND TT_SNAME='Болт' AND TT_PRICE0=10.5 AND TT_NUMBER=2) OR "
                                   "(TT_TOVAR_ID=2 AND TT_SNAME='Гайка' AND TT_PRICE0=1.25 AND TT_NUMBER=3))")
                        .arg(dog)),
              2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PROEKT' AND TS_SLAVE_TABLE='DOG' "
                                   "AND TS_SLAVE_ID=%1")
                        .arg(dog)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_CONF_TABLE='IMP_CONF' AND IELF_CONF_ID=%1 "
                                   "AND IELF_USERNAME='автоімпорт'")
                        .arg(p)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE' AND "
                                   "TF_FILENAME='d.txt' AND TF_FILESIZE=%1")
                        .arg(bytes / 1024)),
              1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC WHERE (IELD_DOC_TABLE='FIRM' AND IELD_DOC_NOTES='ТОВ Мрія') OR "
                      "(IELD_DOC_TABLE='PROEKT' AND IELD_DOC_NOTES='П-7, ') OR "
                      "(IELD_DOC_TABLE='DOG' AND IELD_DOC_NOTES='45, 05.03.2024')")),
              3);
    if (!qEnvironmentVariableIsEmpty("VEDARII_TEST_OUTPUT")) {
        td1.reset();
        testsupport::KeepTestOutput(dbPath, S("import-dog-1.fdb"));
        td1 = std::make_unique<TD1>();
        db::ConnectParams params;
        params.database = dbPath;
        td1->OpenConnection(params);
    }
    // The same file again finds everything and adds nothing but its journal.
    put(S("d.txt"), text);
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM PROEKT")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOC_TOVAR")), 2);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_SLAVE")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), 2);
    if (!qEnvironmentVariableIsEmpty("VEDARII_TEST_OUTPUT")) {
        td1.reset();
        testsupport::KeepTestOutput(dbPath, S("import-dog-2.fdb"));
    }
}

// One target of a text column T, a number column N, a flag column B, a date column D and
// an integer column I, read by a one-field layout.
ImportTargets oneTarget()
{
    ImportTarget t;
    t.columns = {S("T"), S("N"), S("B"), S("D"), S("I"), S("U"), S("M")};
    t.types = {{S("T"), db::FieldType::String}, {S("N"), db::FieldType::Double}, {S("B"), db::FieldType::SmallInt},
               {S("D"), db::FieldType::Date}, {S("I"), db::FieldType::Integer}, {S("U"), db::FieldType::String},
               {S("M"), db::FieldType::TextBlob}};
    return {t};
}

QVariantMap field(const QString& column, int type = 0, int length = 0, const QString& fill = S(" "), int fillType = 1,
                  const QString& end = S("\r\n"))
{
    return {{S("IMPT_INDEX"), 0}, {S("IMPT_TYPE"), type}, {S("IMPT_LENGTH"), length}, {S("IMPT_FILL_CHAR"), fill},
            {S("IMPT_FILL_TYPE"), fillType}, {S("IMPT_END_CHAR"), end}, {S("IMPT_SOURCE_ID"), 0},
            {S("IMPT_TEXT"), QLatin1Char('_') + column + QLatin1Char('_')}};
}

// The values of the records of a text read by the layout.
QList<QVariantMap> readAll(const QString& text, const QVariantMap& conf, const QList<QVariantMap>& layout)
{
    ImportTargets targets = oneTarget();
    QList<QVariantMap> records;
    TImportDocService::ReadText(TImportDocService::JoinLines(text), conf, layout, targets, [&](int) {
        records << (targets[0].rows.isEmpty() ? QVariantMap() : targets[0].rows.last().toMap());
        targets[0].rows.clear();
    });
    return records;
}

TEST(ImportReader, ValuesAndLayoutCases)
{
    const QVariantMap conf{{S("IMP_F_SUM_SEP"), S(",")},        {S("IMP_F_SUM_MULT"), 1.0},
                           {S("IMP_F_CODEPAGE"), S("Win")},     {S("IMP_F_DATE_FORMAT"), S("dd/mm/yyyy")},
                           {S("IMP_F_DATE_SEP"), S(".")},       {S("IMP_F_BOOL_TRUE"), S("Y, Yes,1")},
                           {S("IMP_F_BOOL_FALSE"), S("0")},     {S("IMP_TEXT_END_CHAR"), S("\r\n")}};
    struct Case {
        const char* what;
        QString text;
        QList<QVariantMap> layout;
        QVariantMap confChange;
        QVariant expected;  // of the first record's column
        QString column;
    };
    const QList<Case> cases{
        {"fixed, left zeros", S("00042\r\n"), {field(S("I"), 1, 5, S("0"), -1)}, {}, 42, S("I")},
        {"fixed, right blanks", S("ab   \r\n"), {field(S("T"), 1, 5, S(" "), 1)}, {}, S("ab"), S("T")},
        {"thousands blank", S("1 234,50\r\n"), {field(S("N"))}, {}, 1234.5, S("N")},
        {"no-break blank", S("1\u00a0234,50\r\n"), {field(S("N"))}, {}, 1234.5, S("N")},
        {"divisor 100", S("4250\r\n"), {field(S("N"))}, {{S("IMP_F_SUM_MULT"), 100.0}}, 42.5, S("N")},
        {"divisor 1000", S("4250\r\n"), {field(S("N"))}, {{S("IMP_F_SUM_MULT"), 1000.0}}, 4.25, S("N")},
        {"divisor 0", S("4250\r\n"), {field(S("N"))}, {{S("IMP_F_SUM_MULT"), 0.0}}, QVariant(), S("N")},
        {"flag Y", S("Y\r\n"), {field(S("B"))}, {}, -1, S("B")},
        {"flag Yes", S("Yes\r\n"), {field(S("B"))}, {}, -1, S("B")},
        {"flag 1", S("1\r\n"), {field(S("B"))}, {}, -1, S("B")},
        {"flag y", S("y\r\n"), {field(S("B"))}, {}, 0, S("B")},
        {"date", S("05.03.2024\r\n"), {field(S("D"))}, {}, QDate(2024, 3, 5), S("D")},
        {"header absent", S("abc\r\n"), {field(S("T"))}, {{S("IMP_TEXT_HEADER"), S("HDR")}}, S("abc"), S("T")},
        {"header and blank", S("HDR abc\r\n"), {field(S("T"))}, {{S("IMP_TEXT_HEADER"), S("HDR")}, {S("IMP_TEXT_END_CHAR"), S("-")}},
         S("abc"), S("T")},
        {"LF file, CR LF end", S("abc\nxyz\n"), {field(S("T"))}, {}, S("abc"), S("T")},
        {"LF end in CR LF file", S("abc\r\n"), {field(S("T"), 0, 0, S(" "), 1, S("\n"))}, {}, S("abc"), S("T")},
        {"Dos text", TImportDocService::FileText(platform::EncodeText(S("Київ, Шевченко\r\n"), platform::CodePage::Oem),
                                                 {{S("IMP_F_CODEPAGE"), S("Dos")}}),
         {field(S("T"))}, {{S("IMP_F_CODEPAGE"), S("Dos")}}, S("Київ, Шевченко"), S("T")},
        {"a whole line without its line end", S("abc\t5"), {field(S("T"), 0, 0, S(" "), 1, S("\t")), field(S("I"))}, {},
         S("abc"), S("T")},
        {"empty number stores nothing", S(" \tx\r\n"), {field(S("N"), 0, 0, S(" "), 1, S("\t")), field(S("T"))}, {}, QVariant(),
         S("N")},
    };
    for (const Case& c : cases) {
        QVariantMap cf = conf;
        for (auto it = c.confChange.begin(); it != c.confChange.end(); ++it) cf[it.key()] = it.value();
        const QList<QVariantMap> records = readAll(c.text, cf, c.layout);
        ASSERT_FALSE(records.isEmpty()) << c.what;
        const QVariant got = records.first().value(c.column);
        if (c.expected.isNull()) EXPECT_TRUE(got.isNull()) << c.what;
        else if (c.expected.typeId() == QMetaType::Double) EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.what;
        else EXPECT_EQ(got.toString(), c.expected.toString()) << c.what;
    }
    // Two records of the LF file.
    EXPECT_EQ(readAll(S("abc\nxyz\n"), conf, {field(S("T"))}).value(1).value(S("T")).toString(), S("xyz"));
    // Bytes of CP866 in a number column are no text to convert.
    // Values that do not read stop with a message naming the record, the column and the text.
    const struct {
        QString text;
        QString column;
        QVariantMap conf;
        const char* part;
    } refused[] = {
        {S("01/02/2024\r\n31/02/2024\r\n"), S("D"), {{S("IMP_F_DATE_SEP"), S("/")}}, "«31/02/2024»"},
        // A year no document has, as the editors and the import of the old database refuse it.
        {S("01.02.2024\r\n01.01.1800\r\n"), S("D"), {}, "«01.01.1800» є датою поза 1991–2099 роками"},
        {S("01.02.2024\r\n01.01.2200\r\n"), S("D"), {}, "«01.01.2200» є датою поза 1991–2099 роками"},
        {S("1\r\n12,3,4\r\n"), S("N"), {}, "«12,3,4»"},
        {S("1\r\nдванадцять\r\n"), S("I"), {}, "«дванадцять»"},
    };
    for (const auto& r : refused) {
        QVariantMap cf = conf;
        for (auto it = r.conf.begin(); it != r.conf.end(); ++it) cf[it.key()] = it.value();
        try {
            readAll(r.text, cf, {field(r.column)});
            ADD_FAILURE() << r.part;
        } catch (const VedError& e) {
            EXPECT_TRUE(e.text().contains(S(r.part))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(S("запис 2"))) << e.text().toStdString();
            // The field as the profile's layout shows it, and the file kept.
            EXPECT_TRUE(e.text().contains(S("поле 1 (_%1_)").arg(r.column))) << e.text().toStdString();
            EXPECT_TRUE(e.text().endsWith(exchange::kFileKept)) << e.text().toStdString();
        }
    }
    // A field whose end the file lacks before its last line is named.
    try {
        readAll(S("abc\r\nxyz\r\n"), conf, {field(S("T"), 0, 0, S(" "), 1, S("\t"))});
        ADD_FAILURE();
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(S("поле 1 (_T_): значення «abc» не має свого кінцевого символу (табуляція) до кінця файлу")))
            << e.text().toStdString();
    }
    // A layout that reads nothing stops instead of repeating for ever.
    EXPECT_THROW(readAll(S("abc\r\n"), conf, {}), VedError);
    EXPECT_THROW(readAll(S("abc\r\n"), conf, {field(S("T"), 0, 0, S(" "), 1, QString())}), VedError);
    // A target number out of range.
    QVariantMap wrong = field(S("T"));
    wrong[S("IMPT_SOURCE_ID")] = 7;
    try {
        readAll(S("abc\r\n"), conf, {wrong});
        ADD_FAILURE();
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), S("Помилка конфігурації. Помилковий індекс даних 7"));
    }
}

// The records of a text as "COLUMN=value" lists, or the message that refused it.
QString readRecords(const QString& text, const QVariantMap& conf, QList<QVariantMap> layout)
{
    for (int i = 0; i < layout.size(); ++i) layout[i][S("IMPT_INDEX")] = i;
    ImportTargets targets = oneTarget();
    QStringList records;
    try {
        TImportDocService::ReadText(TImportDocService::JoinLines(text), conf, layout, targets, [&](int) {
            QStringList values;
            const QVariantMap row = targets[0].rows.isEmpty() ? QVariantMap() : targets[0].rows.last().toMap();
            for (auto it = row.begin(); it != row.end(); ++it) values << it.key() + u'=' + it.value().toString();
            records << values.join(u' ');
            targets[0].rows.clear();
        }, S("f.txt"));
    } catch (const VedError& e) {
        return e.text();
    }
    return records.join(S(" | "));
}

// How a text is cut into records and fields: a value stays in the field it stands in, a line
// end ends a line's fields, a separator of the layout is never taken into a value, and the
// file's end ends its last field.
TEST(ImportReader, RecordsAreCutWhereTheirLinesAndSeparatorsAre)
{
    const QVariantMap conf{{S("IMP_F_SUM_SEP"), S(",")},     {S("IMP_F_SUM_MULT"), 1.0},
                           {S("IMP_F_CODEPAGE"), S("Win")},  {S("IMP_F_DATE_FORMAT"), S("dd/mm/yyyy")},
                           {S("IMP_F_DATE_SEP"), S(".")},    {S("IMP_TEXT_END_CHAR"), S("\r\n")}};
    const auto fixed = [](const char* column, int length) { return field(S(column), 1, length); };
    const auto ending = [](const char* column, const QString& end) { return field(S(column), 0, 0, S(" "), 1, end); };
    const QList<QVariantMap> fixedLayout{fixed("T", 10), fixed("U", 8), ending("M", S("\r\n"))};
    const QList<QVariantMap> semicolons{ending("T", S(";")), ending("U", S(";")), ending("M", S("\r\n"))};
    const QList<QVariantMap> tabs{ending("T", S("\t")), ending("U", S("\t")), ending("N", S("\r\n"))};
    const QList<QVariantMap> tabsWithNotes{ending("T", S("\t")), ending("U", S("\t")), ending("M", S("\t")),
                                           ending("N", S("\r\n"))};
    // A record of two lines: name and code, then notes.
    const QList<QVariantMap> twoLines{ending("T", S(";")), ending("U", S("\r\n")), ending("M", S("\r\n"))};
    // A heading line, lines of code and notes up to "END", read again and again from the code on.
    QVariantMap repeated = ending("M", S("\r\n"));
    repeated.insert({{S("IMPT_CYCLE_VALUE"), S("END")}, {S("IMPT_CYCLE_END_CHAR"), S("\r\n")}, {S("IMPT_CYCLE_INDEX"), 1}});
    const QList<QVariantMap> untilEnd{ending("T", S("\r\n")), ending("U", S(";")), repeated, ending("", S("\r\n"))};
    const auto cutBefore = [](int record, int line, const char* field) {
        return S("Файл «f.txt», запис %1, рядок %2, %3: файл закінчується перед цим полем: у рядку %2 менше полів, ніж у "
                 "макеті профілю, тож запис обірваний. Файл не імпортовано і не видалено.")
            .arg(record)
            .arg(line)
            .arg(S(field));
    };
    const auto cutBeforeLine = [](int record, int line, const char* field) {
        return S("Файл «f.txt», запис %1, рядок %2, %3: файл закінчується перед цим полем: за макетом профілю запис "
                 "продовжується наступним рядком, а після рядка %2 у файлі немає даних, тож запис обірваний. Файл не "
                 "імпортовано і не видалено.")
            .arg(record)
            .arg(line)
            .arg(S(field));
    };
    const QString moreColumns = S("у рядку 1 більше стовпчиків, ніж полів у макеті профілю, і зайві стовпчики потрапили б у "
                                  "це поле разом із роздільниками. Файл не імпортовано і не видалено. Додайте до макета поля "
                                  "для цих стовпчиків або приберіть їх з файлу.");
    struct Case {
        const char* what;
        QString text;
        QList<QVariantMap> layout;
        QString expected;   // the records, or the refusal
        QVariantMap confChange = {};
    };
    const Case cases[] = {
        {"fixed fields and an empty last field", S("ТОВ Мрія  12345678примітка\r\nФОП Шевчен22222222\r\nПП Тарас  33333333ще\r\n"),
         fixedLayout,
         S("M=примітка T=ТОВ Мрія U=12345678 | M= T=ФОП Шевчен U=22222222 | M=ще T=ПП Тарас U=33333333")},
        {"fixed lines cut short of their blanks", S("ТОВ Мрія\r\nФОП Шевчен2222\r\nПП Тарас  33333333\r\n"), fixedLayout,
         S("M= T=ТОВ Мрія U= | M= T=ФОП Шевчен U=2222 | M= T=ПП Тарас U=33333333")},
        {"fixed fields alone, the last one blank and cut", S("abcde12\r\nfgh\r\nijklm345\r\n"), {fixed("T", 5), fixed("U", 3)},
         S("T=abcde U=12 | T=fgh U= | T=ijklm U=345")},
        {"a fixed line followed by a line of separated fields", S("abcde\r\nx;y\r\nfghij\r\nz;w\r\n"),
         {fixed("T", 5), ending("U", S(";")), ending("M", S("\r\n"))}, S("M=y T=abcde U=x | M=w T=fghij U=z")},
        {"two records on one line", S("ТОВ Мрія;12345678;КиївФОП Шевченко Тарас;2345678901;Львов\r\n"), semicolons,
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_M_): значення «КиївФОП Шевченко Тарас;2345678901;Львов» містить роздільник "
           "полів «;»: ") + moreColumns},
        {"extra columns", S("ТОВ Мрія;123;Київ;зайве;ще\r\n"), semicolons,
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_M_): значення «Київ;зайве;ще» містить роздільник полів «;»: ") + moreColumns},
        {"quoted values with doubled quotes", S("\"ТОВ \"\"Мрія\"\"\";\"123\";\"Київ; центр\"\r\n"), semicolons,
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_M_): значення «\"Київ; центр\"» містить роздільник полів «;»: ") + moreColumns},
        {"any separator", S("a|b|c\r\n"), {ending("T", S("|")), ending("M", S("\r\n"))},
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_M_): значення «b|c» містить роздільник полів «|»: ") + moreColumns},
        {"a field the layout passes over", S("a;b;c;d\r\n"), {ending("T", S(";")), ending("", S(";")), ending("M", S("\r\n"))},
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_M_): значення «c;d» містить роздільник полів «;»: ") + moreColumns},
        {"a field the layout passes over runs into the next line", S("a;b\r\nc;d;e\r\n"),
         {ending("T", S(";")), ending("", S(";")), ending("M", S("\r\n"))},
         S("Файл «f.txt», запис 1, рядок 1, поле 2: значення «b(кінець рядка)c» переходить на наступний рядок: у рядку 1 поле не "
           "закінчується своїм символом кінця («;»), і наступний запис потрапив би в це поле. Файл не імпортовано і не "
           "видалено.")},
        {"blanks between words of a field after a blank", S("12345678 ТОВ Мрія, Київ\r\n"),
         {ending("U", S("-")), ending("M", S("\r\n"))}, S("M=ТОВ Мрія, Київ U=12345678")},
        // A file cut short is refused at its last line as it would be at any other.
        {"a tab file cut off inside a record", S("ТОВ Мрія\t111\t20\r\nФОП Шевченко Тарас\t2345"), tabs,
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_U_): значення «2345» не має свого кінцевого символу (табуляція) до кінця "
           "файлу: у рядку 2 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. Файл не "
           "імпортовано і не видалено.")},
        {"a semicolon file cut off inside a record", S("ТОВ;111;Київ\r\nФОП Шевченко Тарас;2345"), semicolons,
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_U_): значення «2345» не має свого кінцевого символу («;») до кінця "
           "файлу: у рядку 2 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. Файл не "
           "імпортовано і не видалено.")},
        {"a last field ending at a separator, cut before it", S("a;1;x;\r\nb;2;y"),
         {ending("T", S(";")), ending("U", S(";")), ending("M", S(";"))},
         S("Файл «f.txt», запис 2, рядок 2, поле 3 (_M_): значення «y» не має свого кінцевого символу («;») до кінця файлу: "
           "у рядку 2 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. Файл не "
           "імпортовано і не видалено.")},
        {"whole lines, the last without its line end", S("ТОВ;111;Київ\r\nФОП;222;Львів"), semicolons,
         S("M=Київ T=ТОВ U=111 | M=Львів T=ФОП U=222")},
        {"a line short of its fields before the last", S("ТОВ Мрія;111\r\nФОП;222\r\n"), semicolons,
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_U_): значення «111» переходить на наступний рядок: у рядку 1 поле не "
           "закінчується своїм символом кінця («;»), і наступний запис потрапив би в це поле. Файл не імпортовано і не "
           "видалено.")
             .replace(S("«111»"), S("«111(кінець рядка)ФОП»"))},
        // A file cut right after a field's end: the fields after it lie past the file's end. Only the
        // last field of the line in hand, ending with the line, may be empty there.
        {"a semicolon file cut after a field's end", S("ТОВ;111;Київ\r\nПП Вектор;"), semicolons,
         cutBefore(2, 2, "поле 2 (_U_)")},
        {"a semicolon file cut after a field's end and a line end", S("ТОВ;111;Київ\r\nПП Вектор;\r\n"), semicolons,
         cutBefore(2, 2, "поле 2 (_U_)")},
        {"a semicolon file cut after a field's end, blank lines after", S("ТОВ;111;Київ\r\nПП Вектор;\r\n\r\n  \r\n"),
         semicolons, cutBefore(2, 2, "поле 2 (_U_)")},
        {"a semicolon file whose last line has its notes empty", S("ТОВ;111;Київ\r\nПП Вектор;87654321;"), semicolons,
         S("M=Київ T=ТОВ U=111 | M= T=ПП Вектор U=87654321")},
        {"a semicolon file whose last line has its notes empty, blank lines after",
         S("ТОВ;111;Київ\r\nПП Вектор;87654321;\r\n\r\n"), semicolons, S("M=Київ T=ТОВ U=111 | M= T=ПП Вектор U=87654321")},
        {"a tab file cut after a field's end", S("ТОВ Мрія\t111\tпримітка\t20\r\nТОВ Ґудзик\t55555555\t"), tabsWithNotes,
         cutBefore(2, 2, "поле 3 (_M_)")},
        {"a tab file cut after a field's end and a line end", S("ТОВ Мрія\t111\tпримітка\t20\r\nТОВ Ґудзик\t55555555\t\r\n"),
         tabsWithNotes, cutBefore(2, 2, "поле 3 (_M_)")},
        {"a tab file whose last line has its notes and rate empty", S("ТОВ Мрія\t111\tпримітка\t20\r\nТОВ Ґудзик\t55555555\t\t"),
         tabsWithNotes, S("M=примітка N=20 T=ТОВ Мрія U=111 | M= T=ТОВ Ґудзик U=55555555")},
        {"a field the layout passes over, past the file's end", S("a;b;c\r\nd;"),
         {ending("T", S(";")), ending("", S(";")), ending("M", S("\r\n"))}, cutBefore(2, 2, "поле 2")},
        {"a record of two lines without its second", S("a;1\r\nпримітка\r\nb;2\r\n"), twoLines,
         cutBeforeLine(2, 3, "поле 3 (_M_)")},
        {"a record of two lines without its second, blank lines after", S("a;1\r\nпримітка\r\nb;2\r\n\r\n \r\n"), twoLines,
         cutBeforeLine(2, 3, "поле 3 (_M_)")},
        {"records of two lines, blank lines after", S("a;1\r\nпримітка\r\nb;2\r\nще\r\n\r\n"), twoLines,
         S("M=примітка T=a U=1 | M=ще T=b U=2")},
        {"records read again and again up to their mark", S("h1\r\na;x\r\nb;y\r\nEND\r\nh2\r\nc;\r\nEND\r\n\r\n"),
         untilEnd, S("M=y T=h1 U=b | M= T=h2 U=c")},
        {"records read again and again, the last without its mark", S("h1\r\na;x\r\nEND\r\nh2\r\nc;z\r\n"), untilEnd,
         cutBeforeLine(2, 5, "поле 4")},
        {"records read again and again, the last cut after a field's end", S("h1\r\na;x\r\nEND\r\nh2\r\nc;z\r\nd;"),
         untilEnd, cutBeforeLine(2, 6, "поле 4")},
        {"a separator missing to the end of the file", S("ТОВ Мрія\r\nФОП\r\n"), tabs,
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_T_): значення «ТОВ Мрія» не має свого кінцевого символу (табуляція) до "
           "кінця файлу: у рядку 1 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. "
           "Файл не імпортовано і не видалено.")},
        {"numbers with a decimal comma and no digit on one side", S("5,\r\n,5\r\n-,5\r\n"), {ending("N", S("\r\n"))},
         S("N=5 | N=0.5 | N=-0.5")},
        {"numbers with a decimal point and no digit on one side", S("5.\r\n.5\r\n1 234.\r\n"), {ending("N", S("\r\n"))},
         S("N=5 | N=0.5 | N=1234"), {{S("IMP_F_SUM_SEP"), S(".")}}},
        {"a decimal separator alone", S("5\r\n,\r\n"), {ending("N", S("\r\n"))},
         S("Файл «f.txt», запис 2, рядок 2, поле 1 (_N_): значення «,» не є числом. Файл не імпортовано і не видалено.")},
        {"a number too far from zero", S("5\r\n1e400\r\n"), {ending("N", S("\r\n"))},
         S("Файл «f.txt», запис 2, рядок 2, поле 1 (_N_): значення «1e400» є числом, більшим за модулем, ніж може зберегти "
           "поле. Файл не імпортовано і не видалено.")},
        {"a number too near zero", S("-1e-400\r\n"), {ending("N", S("\r\n"))},
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_N_): значення «-1e-400» є числом, ближчим до нуля, ніж може зберегти "
           "поле: воно збереглося б як 0. Файл не імпортовано і не видалено.")},
        // An empty line, or one of blanks, is no record: the records around it read as they stand.
        {"blank lines between and after tab records", S("ТОВ Мрія\t111\t20\r\n\r\nФОП Шевченко\t222\t30\r\n  \r\n\r\n"), tabs,
         S("N=20 T=ТОВ Мрія U=111 | N=30 T=ФОП Шевченко U=222")},
        {"blank lines before and between separated records", S("\r\n\r\nТОВ;111;Київ\r\n\t\r\n\r\nФОП;222;Львів\r\n"), semicolons,
         S("M=Київ T=ТОВ U=111 | M=Львів T=ФОП U=222")},
        {"blank lines between fixed records", S("abcde12\r\n\r\nfgh\r\n     \r\nijklm345\r\n"), {fixed("T", 5), fixed("U", 3)},
         S("T=abcde U=12 | T=fgh U= | T=ijklm U=345")},
        // A byte the page has no character for is named by the value that holds it, read or passed over.
        {"a byte CP1251 lacks", platform::DecodeTextMarkingLacked(QByteArray("Acme\x98 LLC;1;x\r\n"), platform::CodePage::Ansi),
         semicolons,
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_T_): значення «Acme(байт 0x98) LLC» містить байт 0x98, який не означає "
           "жодного символу в кодуванні CP1251 (кодова сторінка «Win»): файл пошкоджений або записаний не як текст. Файл не "
           "імпортовано і не видалено.")},
        {"a byte CP1251 lacks in a field passed over",
         platform::DecodeTextMarkingLacked(QByteArray("a;\x98\x98;c\r\n"), platform::CodePage::Ansi),
         {ending("T", S(";")), ending("", S(";")), ending("M", S("\r\n"))},
         S("Файл «f.txt», запис 1, рядок 1, поле 2: значення «(байт 0x98, 2 рази)» містить байт 0x98, який не означає жодного "
           "символу в кодуванні CP1251 (кодова сторінка «Win»): файл пошкоджений або записаний не як текст. Файл не "
           "імпортовано і не видалено.")},
    };
    for (const Case& c : cases) {
        QVariantMap cf = conf;
        for (auto it = c.confChange.begin(); it != c.confChange.end(); ++it) cf[it.key()] = it.value();
        EXPECT_EQ(readRecords(c.text, cf, c.layout), c.expected) << c.what;
    }
}

// A code of digits takes no letter that looks like a digit, and a rate is above zero, here
// as in their editors' fields: the file is refused by the value's place and kept.
TEST_F(ImportTest, ACodeWithALetterForADigitOrARateNotAboveZeroIsRefusedByItsPlace)
{
    const int firms = addProfile(QStringLiteral("FIRM"), 0, QStringLiteral("firms.txt"));
    addField(firms, QStringLiteral("F_SNAME"), 0, 0, QStringLiteral(";"));
    addField(firms, QStringLiteral("F_B_CODE"), 0, -1, QStringLiteral(";"));
    addField(firms, QStringLiteral("F_B_NALOG"), 0, -1, QStringLiteral("\r\n"));
    const struct {
        const char* text;
        const char* refusal;   // empty: imported
    } cases[] = {
        {"ТОВ Мрія;12345678;1234567890\r\nФОП Ліра;32855961;АБ123456\r\n", ""},
        {"ТОВ Мрія;12345678;1234567890\r\nФОП Ліра;З2855961;1234567890\r\n",
         "Файл «firms.txt», запис 2, рядок 2, поле 2 (_F_B_CODE_): значення «З2855961» не підходить: «З» — кирилична "
         "літера, схожа на цифру 3, а не цифра: такий код записують лише цифрами."},
        {"ТОВ Мрія;12345678;12З4567890\r\n",
         "Файл «firms.txt», запис 1, рядок 1, поле 3 (_F_B_NALOG_): значення «12З4567890» не підходить: «З» — кирилична "
         "літера, схожа на цифру 3, а не цифра: номер записують лише цифрами, а номер паспорта — двома великими "
         "літерами серії й шістьма цифрами."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        exec("DELETE FROM FIRM");
        put(S("firms.txt"), S(c.text));
        QString errors;
        const bool imported = run(firms, &errors);
        if (!*c.refusal) {
            EXPECT_TRUE(imported) << errors.toStdString();
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 2);
            continue;
        }
        EXPECT_FALSE(imported);
        EXPECT_TRUE(errors.startsWith(S(c.refusal))) << errors.toStdString();
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("firms.txt"))));
    }
}

TEST_F(ImportTest, GoodsNotInCatalogueKeepNothingOfTheFileAndRemoveNoSource)
{
    const int p = addDogProfile();
    put(S("d.txt"), dogFile(S("45"), S("X-9")));
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    EXPECT_EQ(errors, S("Не знайдено товар в каталозі: TT_CODE: X-9\r\nОперація перервана\r\n"));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("d.txt"))));
    for (const char* table : {"FIRM", "PROEKT", "DOG", "DOC_TOVAR", "TBL_SLAVE", "IE_LOG_DOC"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(S(table))), 0) << table;
    // The journal keeps the file as refused, with its reason.
    expectEntries(1, S("Не знайдено товар в каталозі: TT_CODE: X-9\r\n"), platform::EncodeText(dogFile(S("45"), S("X-9")),
                                                                                                 platform::CodePage::Ansi));
}

TEST_F(ImportTest, UnknownProfileAbortsWithItsMessage)
{
    TImportDocService s;
    s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    EXPECT_THROW(s.Import(999), AbortError);
    EXPECT_EQ(s.ErrorMessage, S("Невідомий профіль імпорту! Виберіть профіль імпорту зі списку\r\n"));
}

TEST_F(ImportTest, RunsThatAreRefusedBeforeFetchingKeepTheirFiles)
{
    struct Case {
        const char* what;
        QString kind;
        QString assignment;
        const char* part;
        int entries;   // of the journal after the run: a refused profile is journaled as refused
    };
    const Case cases[] = {
        {"goods", S("TOVAR"), QString(), "«TOVAR»", 1},
        {"payment orders", S("PDRAFT"), QString(), "«PDRAFT»", 2},
        // A server that cannot be reached fails the run before anything is imported.
        {"ftp", S("DOG"), S("IMP_R_READ_FTP=-1, IMP_R_FTP_ADDRESS='127.0.0.1', IMP_R_FTP_PORT='1'"), "Сервер FTP 127.0.0.1:1", 2},
        {"mail", S("DOG"), S("IMP_R_READ_EMAIL=-1, IMP_R_EMAIL_POP3_SERVER='127.0.0.1', IMP_R_EMAIL_POP3_PORT='1'"),
         "Поштова скринька 127.0.0.1", 2},
    };
    for (const Case& c : cases) {
        const int p = addProfile(c.kind);
        addField(p, c.kind == QLatin1String("DOG") ? S("D_NUMBER") : S("TV_SNAME"), 0, -1, S("\r\n"));
        if (!c.assignment.isEmpty()) set(p, c.assignment);
        put(S("t.txt"), S("Болт\r\n"));
        QString errors;
        EXPECT_FALSE(run(p, &errors)) << c.what;
        EXPECT_TRUE(errors.contains(S(c.part))) << errors.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("t.txt")))) << c.what;
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), c.entries) << c.what;
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC")), 0) << c.what;
    }
}

TEST_F(ImportTest, OwnFirmWithoutMainAccountStopsDocumentsOnlyNamingIt)
{
    const int firms = addProfile(S("FIRM"), 0, S("*.txt"), 12);
    addField(firms, S("F_SNAME"), 0, -1, S("\r\n"));
    put(S("f.txt"), S("ТОВ Мрія\r\n"));
    QString errors;
    EXPECT_TRUE(run(firms, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Мрія'")), 1);
    const int p = addDogProfile();
    set(p, S("IMP_MF_ID=12"));
    put(S("d.txt"), dogFile());
    EXPECT_FALSE(run(p, &errors));
    // Told by the file and record, and that the file was kept.
    EXPECT_TRUE(errors.startsWith(S("Файл «d.txt», запис 1: Власна фірма «Без рахунку» не має основного рахунку")))
        << errors.toStdString();
    EXPECT_TRUE(errors.endsWith(exchange::kFileKept + S("\r\n"))) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG")), 0);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("d.txt"))));
}

TEST_F(ImportTest, ContractNumberStoredTwiceStopsTheFile)
{
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID) VALUES (1, '45', 11)");
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID) VALUES (2, '45', 11)");
    const int p = addDogProfile();
    put(S("d.txt"), dogFile());
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    EXPECT_TRUE(errors.contains(S("У таблиці DOG знайдено кілька записів з D_NUMBER = «45»"))) << errors.toStdString();
    EXPECT_TRUE(errors.endsWith(exchange::kFileKept + S("\r\n"))) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG")), 2);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    expectOnlyRefusedEntries();
}

TEST_F(ImportTest, OfTwoFilesTheSecondFailingOnlyTheFirstIsKeptAndRemoved)
{
    const int p = addDogProfile();
    put(S("a.txt"), dogFile(S("45")));
    put(S("b.txt"), dogFile(S("46"), S("X-9")));
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG WHERE D_NUMBER='45'")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG WHERE D_NUMBER='46'")), 0);
    // The first file's entry holds its documents, the second's says it was not imported.
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), 2);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_FILES WHERE TF_FILENAME='b.txt' AND TF_NOTES='Не імпортовано: Не знайдено "
                      "товар в каталозі: TT_CODE: X-9'")),
              1);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("a.txt"))));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("b.txt"))));
}

// The working folder may hold what is not the import's (a folder the installation or the user
// gave): a run, whether it imports or fails, leaves there exactly what it found, a file named
// as one of the run's copies and a folder with a file in it among it.
TEST_F(ImportTest, TheWorkingFolderKeepsWhatTheImportDidNotMakeThere)
{
    const QDir work(m_dir.path() + S("/work"));
    const QMap<QString, QByteArray> theirs = {
        {S("file_0"), "не копія"}, {S("звіт.txt"), "мій звіт"}, {S("папка/лист.txt"), "лист"}};
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(work.filePath(it.key())).absolutePath()));
        QFile f(work.filePath(it.key()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    const auto left = [&] {
        QStringList names;
        QDirIterator it(work.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) names << work.relativeFilePath(it.next());
        names.sort();
        return names;
    };
    const int p = addDogProfile();
    struct Case {
        const char* what;
        const char* number;
        const char* code;
        bool imported;
    };
    for (const Case& c : {Case{"a file imported", "45", "B-1", true}, Case{"a file refused", "46", "X-9", false}}) {
        SCOPED_TRACE(c.what);
        put(S("d.txt"), dogFile(S(c.number), S(c.code)));
        QString errors;
        EXPECT_EQ(run(p, &errors), c.imported) << errors.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOG WHERE D_NUMBER='%1'").arg(S(c.number))), c.imported ? 1 : 0);
        EXPECT_EQ(left(), (QStringList{S("file_0"), S("звіт.txt"), S("папка"), S("папка/лист.txt")}));
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
            QFile f(work.filePath(it.key()));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << it.key().toStdString();
            EXPECT_EQ(f.readAll(), it.value()) << it.key().toStdString();
        }
    }
}

TEST_F(ImportTest, FilesOfTheMaskAreImportedInTheOrderOfTheirCopies)
{
    const int p = addProfile(S("FIRM"));
    addField(p, S("F_SNAME"), 0, -1, S("\r\n"));
    for (int i = 0; i < 12; ++i) put(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Фірма %1\r\n").arg(i));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    // The copies file_0, file_1, file_10 … are taken in their order; the journal names the
    // user's files.
    EXPECT_EQ(journalNames(), (QStringList{S("f00.txt"), S("f01.txt"), S("f10.txt"), S("f11.txt"), S("f02.txt"), S("f03.txt"),
                                           S("f04.txt"), S("f05.txt"), S("f06.txt"), S("f07.txt"), S("f08.txt"), S("f09.txt")}));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 12);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
    // A day without its file: nothing fetched or deleted, and the run says so.
    set(p, S("IMP_R_FILENAME='dd/mm/yyyy\".txt\"'"));
    put(S("01.01.2000.txt"), S("Інша\r\n"));
    QString notFound;
    EXPECT_TRUE(run(p, &errors, &notFound)) << errors.toStdString();
    const QString today = QDate::currentDate().toString(S("dd.MM.yyyy")) + S(".txt");
    EXPECT_EQ(notFound, QStringLiteral("Файл для імпорту не знайдено: у каталозі «%1/» немає файлу «%2».").arg(folder(), today));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("01.01.2000.txt"))));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), 13);
    // The file of the day is taken.
    put(QDate::currentDate().toString(S("dd.MM.yyyy")) + S(".txt"), S("Денна\r\n"));
    EXPECT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='Денна'")), 1);
}

// The mask as the day's file name: words of date letters only are date fields, every other
// word is a name as typed, quoted text stays.
TEST(ImportMask, WordsOfDateLettersAreDatesAndOtherWordsNames)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(7, 8, 9));
    const std::pair<const char*, const char*> cases[] = {
        {"FIRMS.DBF", "FIRMS.DBF"},
        {"firms.dbf", "firms.dbf"},
        {"Фірми.dbf", "Фірми.dbf"},
        {"dd/mm/yyyy\".txt\"", "05.03.2026.txt"},
        {"dd/mm/yyyy\".dbf\"", "05.03.2026.dbf"},
        {"YYYYMMDD.DBF", "20260305.DBF"},
        {"ddmmyy.dbf", "050326.dbf"},
        {"vyp_ddmm.txt", "vyp_0503.txt"},
        {"d.m.yy", "5.3.26"},
        {"hhnnss", "070809"},
        {"\"dd\"mm", "dd03"},
        {"'FIRMS'.dbf", "FIRMS.dbf"},
        {"*.dbf", "*.dbf"},
        {"", "*"},
    };
    for (const auto& [mask, name] : cases)
        EXPECT_EQ(exchange::ImportFileNameOfDay(S(mask), now), S(name)) << mask;
}

// The file name typed as the mask: a DBF profile with the mask FIRMS.DBF imports that table
// (its memo file along) and journals both by their own names; with no such file the run
// says where it looked for which name, imports and removes nothing, and journals that.
TEST_F(ImportTest, TheMaskFirmsDbfImportsThatFileAndARunWithoutItSaysSo)
{
    const int p = addProfile(S("FIRM"), 1);
    set(p, S("IMP_R_FILENAME='FIRMS.DBF'"));
    addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
    addDbfColumn(p, S("F_NOTES"), S("F_NOTES"), 0);
    testsupport::MakeImportFixture("firms1251", QDir(folder()).filePath(S("FIRMS.DBF")));
    put(S("FIRMS2.DBF"), QByteArray("another table"));
    QString errors, notFound;
    ASSERT_TRUE(run(p, &errors, &notFound)) << errors.toStdString();
    EXPECT_TRUE(notFound.isEmpty()) << notFound.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE (F_SNAME='ТОВ Їжак' AND F_B_CODE='12345678' AND "
                      "CAST(F_NOTES AS VARCHAR(100))='Постачальник з 2019 року') OR (F_SNAME='ФОП Шевченко' AND "
                      "F_B_CODE='87654321' AND CAST(F_NOTES AS VARCHAR(100))='Оплата щомісяця')")),
              2);
    EXPECT_EQ(journalNames(), (QStringList{S("FIRMS.DBF"), S("FIRMS.DBT")}));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC")), 2);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("FIRMS.DBF"))));
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("FIRMS.DBT"))));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("FIRMS2.DBF"))));

    ASSERT_TRUE(run(p, &errors, &notFound)) << errors.toStdString();
    EXPECT_EQ(notFound, QStringLiteral("Файл для імпорту не знайдено: у каталозі «%1/» немає файлу «FIRMS.DBF».").arg(folder()));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 2);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC")), 2);
    EXPECT_EQ(journalNames(), (QStringList{S("FIRMS.DBF"), S("FIRMS.DBT"), S("FIRMS.DBF")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE L JOIN TBL_FILES F ON F.TF_MASTER_TABLE='IE_LOG_FILE' "
                                   "AND F.TF_MASTER_ID=L.IELF_KEY_ID WHERE L.IELF_CONF_ID=%1 AND F.TF_FILENAME='FIRMS.DBF' "
                                   "AND F.TF_FILESIZE=0 AND F.TF_FILE IS NULL AND F.TF_NOTES='Файл не знайдено'")
                        .arg(p)),
              1);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("FIRMS2.DBF"))));
    // A profile with no source switched on says that.
    set(p, S("IMP_R_READ_FILE=0"));
    ASSERT_TRUE(run(p, &errors, &notFound)) << errors.toStdString();
    EXPECT_EQ(notFound, S("Файл для імпорту не знайдено: у профілі не вибрано жодного джерела файлу."));
}

// A DBF profile whose columns were never listed reads every record of the table and finds
// no value for the document in any: the run says so and fails, and the user's table stays
// where it was, unjournaled.
TEST_F(ImportTest, ADbfProfileWithoutColumnsImportsNothingAndSaysSoKeepingTheFile)
{
    const int p = addProfile(S("FIRM"), 1);
    set(p, S("IMP_R_FILENAME='FIRMS.DBF'"));
    testsupport::MakeImportFixture("firms1251", QDir(folder()).filePath(S("FIRMS.DBF")));
    QString errors, notFound;
    EXPECT_FALSE(run(p, &errors, &notFound));
    EXPECT_EQ(errors, S("Файл «FIRMS.DBF» не імпортовано: жоден із записів файлу (2) не дав значення жодному полю документа. "
                        "Перевірте стовпчики профілю на сторінці «DBF файл».\r\n"));
    EXPECT_TRUE(notFound.isEmpty()) << notFound.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("FIRMS.DBF"))));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("FIRMS.DBT"))));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    expectOnlyRefusedEntries();

    // With its columns listed the same table is imported.
    addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
    ASSERT_TRUE(run(p, &errors, &notFound)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 2);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("FIRMS.DBF"))));
}

// What a file is refused for names the user's file (and the memo file it lacks), never the
// working copy the run read.
TEST_F(ImportTest, RefusedDbfFilesAreNamedAsTheUserKnowsThem)
{
    const int p = addProfile(S("FIRM"), 1, S("*.DBF"));
    addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(p, S("F_NOTES"), S("F_NOTES"), 0);
    struct Case {
        const char* what;
        const char* name;
        bool memoLost;
        const char* message;
    };
    const Case cases[] = {
        {"not a table", "ZVIT.DBF", false,
         "Файл \"ZVIT.DBF\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): файл закороткий. Файл не імпортовано і не видалено."},
        {"a table without its memo file", "FIRMS.DBF", true,
         "Файл \"FIRMS.DBF\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): немає файлу текстових полів "
         "«FIRMS.DBT». Файл не імпортовано і не видалено."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(folder()).filePath(S(c.name));
        if (c.memoLost) {
            testsupport::MakeImportFixture("firms1251", path);
            ASSERT_TRUE(QFile::remove(QDir(folder()).filePath(S("FIRMS.DBT"))));
        } else {
            put(S(c.name), QByteArray("not a table"));
        }
        QString errors;
        EXPECT_FALSE(run(p, &errors));
        EXPECT_EQ(errors, S(c.message) + S("\r\n"));
        EXPECT_FALSE(errors.contains(S("file_")));
        EXPECT_TRUE(QFile::exists(path));
        expectOnlyRefusedEntries();
        QFile::remove(path);
    }
}

// A profile that sends a value where the database puts its own (the full address, which the
// database builds from its parts; a time of writing; the contact line) is refused before any
// file is touched, naming the field, where the profile names it and where its value comes
// from. The address column sent to the street is imported, and the database builds the full
// address from it.
TEST_F(ImportTest, AProfileSendingAValueToAFieldTheDatabaseFillsIsRefusedKeepingTheFile)
{
    const QString tail = S(". Ці значення були б втрачені, тому файли не імпортовано і не видалено. Виберіть у профілі "
                           "інші поля.\r\n");
    const QString head = S("Профіль направляє значення у поля, яких імпорт не заповнює: ");
    // A table another program wrote: a firm's name and its whole address in one column.
    const int dbf = addProfile(S("FIRM"), 1);
    set(dbf, S("IMP_R_FILENAME='FIRMS.DBF'"));
    addDbfColumn(dbf, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(dbf, S("ADDR"), S("F_ADDRESS_FULL"), 0);
    const QString table = QDir(folder()).filePath(S("FIRMS.DBF"));
    testsupport::MakeImportFixture("firmsaddr", table);
    // A text profile sending a name to a time of writing, and a default value to the contact line.
    const int text = addProfile(S("FIRM"));
    addField(text, S("F_SNAME"), 0, 0);
    addField(text, S("F_CHNG_DDATE"), 0, -1, S("\r\n"));
    exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) VALUES "
                        "(7001, %1, 1, '_FC_FULL_', 'Іван')")
             .arg(text));
    put(S("firms.txt"), S("ТОВ Ліс\t01.02.2024\r\n"));
    struct Case {
        int profile;
        QString file;
        QString refused;
    };
    const Case cases[] = {
        {dbf, table,
         S("«_F_ADDRESS_FULL_» (стовпчик ADDR: база даних складає його з полів F_ADDR_STREET, F_ADDR_CITY, "
           "F_ADDR_RAYON, F_ADDR_OBLAST, F_ADDR_ZIP і F_ADDR_COUNTRY)")},
        {text, QDir(folder()).filePath(S("firms.txt")),
         S("«_F_CHNG_DDATE_» (поле 2: база даних ставить час запису); «_FC_FULL_» (значення за умовчанням: база даних "
           "складає його з полів FC_CONTACT, FC_POSITION, FC_TEL, FC_MOBILE і FC_EMAIL)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        expectRefused(c.profile, head + c.refused + tail, c.file);
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    expectOnlyRefusedEntries();

    exec(QStringLiteral("UPDATE IMP_DBF SET IMPD_TEXT='_F_ADDR_STREET_' WHERE IMPD_MASTER_ID=%1 AND IMPD_NAME='ADDR'").arg(dbf));
    QString errors;
    ASSERT_TRUE(run(dbf, &errors)) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(table));
    EXPECT_EQ(value(S("SELECT F_ADDRESS_FULL FROM FIRM WHERE F_SNAME='ТОВ Їжак'")).toString(),
              S("вул. Січових Стрільців, 12, Київ"));
    EXPECT_EQ(value(S("SELECT F_ADDR_STREET FROM FIRM WHERE F_SNAME='ФОП Шевченко'")).toString(), S("просп. Свободи, 3, Львів"));
}

// A profile that sends a value to a column the target's list only shows from a joined table
// (the firm's manager and client group, the main contact a firm list shows beside the name,
// a contract's counter of invoices, its project's number) is refused by name before any file
// is touched: no writer reads such a column, so the value would be lost while the run said
// it succeeded. A name that is no column of the target at all is refused the same way.
TEST_F(ImportTest, AProfileSendingAValueToAColumnTheListOnlyShowsIsRefusedKeepingTheFile)
{
    const QString head = S("Профіль направляє значення у поля, яких імпорт не заповнює: ");
    const QString tail = S(". Ці значення були б втрачені, тому файли не імпортовано і не видалено. Виберіть у профілі "
                           "інші поля.\r\n");
    const auto shown = [](const char* field, const char* place, const char* source) {
        return S("«_%1_» (%2: це поле зв’язаної таблиці, джерело «%3» лише показує його й не записує)")
            .arg(S(field), S(place), S(source));
    };
    // A table of firms another program wrote: the name, the contact person, the manager and
    // the group, each sent where a firm list shows it.
    const int firms = addProfile(S("FIRM"), 1, S("CLIENTS.DBF"));
    addDbfColumn(firms, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(firms, S("CONTACT"), S("FC_CONTACT"), 0);
    addDbfColumn(firms, S("MANAGER"), S("U_SNAME"), 0);
    addDbfColumn(firms, S("GRP"), S("G_SNAME"), 0);
    const QString table = QDir(folder()).filePath(S("CLIENTS.DBF"));
    testsupport::MakeImportFixture("firmsjoin", table);
    // Contracts: the number, the counter of invoices and the project's number on the contract's
    // own line, a default value for its own firm's name, and a closing mark that is no column.
    const int contracts = addProfile(S("DOG"), 0, S("dog.txt"));
    addField(contracts, S("D_NUMBER"), 0, 0);
    addField(contracts, S("D_SCHET_N"), 0);
    addField(contracts, S("PK_NUMBER"), 0);
    addField(contracts, S("END_MARK"), 0, -1, S("\r\n"));
    exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) VALUES "
                        "(7101, %1, 0, '_M_SNAME_', 'Наша фірма')")
             .arg(contracts));
    put(S("dog.txt"), S("45\t3\tП-7\tEND\r\n"));
    struct Case {
        int profile;
        QString file;
        QString refused;
    };
    const Case cases[] = {
        {firms, table,
         shown("FC_CONTACT", "стовпчик CONTACT", "Фірма") + S("; ") + shown("U_SNAME", "стовпчик MANAGER", "Фірма") +
             S("; ") + shown("G_SNAME", "стовпчик GRP", "Фірма")},
        {contracts, QDir(folder()).filePath(S("dog.txt")),
         shown("D_SCHET_N", "поле 2", "Договір") + S("; ") + shown("PK_NUMBER", "поле 3", "Договір") +
             S("; «_END_MARK_» (поле 4: у джерела «Договір» такого поля немає); ") +
             shown("M_SNAME", "значення за умовчанням", "Договір")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        expectRefused(c.profile, head + c.refused + tail, c.file);
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG")), 0);
    expectOnlyRefusedEntries();

    // Mended as the editor offers it: the contact person goes to the firm's contacts, the
    // manager and the group are read and passed over.
    exec(QStringLiteral("UPDATE IMP_DBF SET IMPD_SOURCE_ID=1, IMPD_ROW_TABLE_ID=1 WHERE IMPD_MASTER_ID=%1 AND "
                        "IMPD_NAME='CONTACT'")
             .arg(firms));
    exec(QStringLiteral("UPDATE IMP_DBF SET IMPD_TEXT=NULL WHERE IMPD_MASTER_ID=%1 AND IMPD_NAME IN ('MANAGER', 'GRP')")
             .arg(firms));
    QString errors;
    ASSERT_TRUE(run(firms, &errors)) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(table));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM F JOIN FIRM_CONTACT C ON C.FC_F_ID=F.F_KEY_ID AND C.FC_MAIN_CONTACT=-1 "
                      "WHERE (F.F_SNAME='ТОВ Їжак' AND C.FC_CONTACT='Ганна Коваль') OR (F.F_SNAME='ФОП Шевченко' AND "
                      "C.FC_CONTACT='Тарас Шевченко')")),
              2);
}

// A profile naming a field its target has not (a mistyped name, two names run together, a
// default value for a column of another name) would have the run drop those values and say
// it succeeded: a firm written without the code its file held. It is refused by name before
// the run touches any file: the file stays where it was, the working folder as it was, and
// nothing is written. Mended, the same file is imported with the values those fields were
// to get.
TEST_F(ImportTest, AProfileNamingAFieldItsTargetHasNotIsRefusedBeforeAnyFileIsTouched)
{
    const QString head = S("Профіль направляє значення у поля, яких імпорт не заповнює: ");
    const QString tail = S(". Ці значення були б втрачені, тому файли не імпортовано і не видалено. Виберіть у профілі "
                           "інші поля.\r\n");
    const int text = addProfile(S("FIRM"), 0, S("firms.txt"));
    addField(text, S("F_SNAME"), 0, 0);
    addField(text, S("F_NOSUCH"), 0, -1, S("\r\n"));
    exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) VALUES "
                        "(7201, %1, 0, '_F_NOTE_', 'з файлу')")
             .arg(text));
    put(S("firms.txt"), S("ФОП Коваль\t12345678\r\n"));
    const int dbf = addProfile(S("FIRM"), 1, S("FIRMS.DBF"));
    addDbfColumn(dbf, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(dbf, S("ADDR"), S("F_SNAMEF_ADDR_STREET"), 0);
    const QString table = QDir(folder()).filePath(S("FIRMS.DBF"));
    testsupport::MakeImportFixture("firmsaddr", table);
    const QString marker = m_dir.path() + S("/work/before.txt");
    struct Case {
        int profile;
        QString file;
        QString refused;
    };
    const Case cases[] = {
        {text, QDir(folder()).filePath(S("firms.txt")),
         S("«_F_NOSUCH_» (поле 2: у джерела «Фірма» такого поля немає); «_F_NOTE_» (значення за умовчанням: у джерела "
           "«Фірма» такого поля немає)")},
        {dbf, table, S("«_F_SNAMEF_ADDR_STREET_» (стовпчик ADDR: у джерела «Фірма» такого поля немає)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        QDir().mkpath(QFileInfo(marker).path());
        QFile keep(marker);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.close();
        expectRefused(c.profile, head + c.refused + tail, c.file);
        EXPECT_TRUE(QFile::exists(marker));
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    }

    exec(QStringLiteral("UPDATE IMP_TEXT SET IMPT_TEXT='_F_B_CODE_' WHERE IMPT_MASTER_ID=%1 AND IMPT_TEXT='_F_NOSUCH_'")
             .arg(text));
    exec("UPDATE IMP_VALUE SET IMPV_FIELD='_F_NOTES_' WHERE IMPV_KEY_ID=7201");
    exec(QStringLiteral("UPDATE IMP_DBF SET IMPD_TEXT='_F_ADDR_STREET_' WHERE IMPD_MASTER_ID=%1 AND IMPD_NAME='ADDR'").arg(dbf));
    for (const Case& c : cases) {
        QString errors;
        ASSERT_TRUE(run(c.profile, &errors)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(c.file));
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ФОП Коваль' AND F_B_CODE='12345678' AND "
                      "F_NOTES='з файлу'")),
              1);
    EXPECT_EQ(value(S("SELECT F_ADDR_STREET FROM FIRM WHERE F_SNAME='ФОП Шевченко'")).toString(), S("просп. Свободи, 3, Львів"));
}

// A profile that sends a value to a column the program keeps itself is refused by name before
// any file is touched. By a firm's or a contact's key from the file the import would write
// over the record that holds that key here; by the mark of the bin it would hide the firm it
// found by name; by the responsible user it would name a user this database has not; by a
// goods line's document it would move a line found again to another document.
TEST_F(ImportTest, AProfileSendingAValueToAColumnTheProgramKeepsIsRefusedKeepingTheFileAndTheRecords)
{
    exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_B_CODE, F_IS_DELETED) VALUES (500, 'ТОВ Стара', '11111111', 0)");
    const QString head = S("Профіль направляє значення у поля, яких імпорт не заповнює: ");
    const QString tail = S(". Тому файли не імпортовано і не видалено. Виберіть у профілі інші поля.\r\n");
    const QString key = S("це ключ, який програма дає запису сама: за ключем з файлу імпорт переписав би інший запис "
                          "цієї бази");
    const QString bin = S("це позначка кошика, яку веде програма: значення з файлу сховало б запис у кошик або "
                          "повернуло б його звідти");
    const QString user = S("це ключ відповідального користувача цієї бази: число з файлу назвало б іншого користувача "
                           "або такого, якого немає");
    // The firm's key.
    const int byKey = addProfile(S("FIRM"), 0, S("key.txt"));
    addField(byKey, S("F_SNAME"), 0, 0);
    addField(byKey, S("F_KEY_ID"), 0, -1, S("\r\n"));
    put(S("key.txt"), S("ТОВ Нова\t500\r\n"));
    // The mark of the bin beside a time of writing the database puts itself.
    const int toBin = addProfile(S("FIRM"), 0, S("bin.txt"));
    addField(toBin, S("F_SNAME"), 0, 0);
    addField(toBin, S("F_CHNG_DDATE"), 0);
    addField(toBin, S("F_IS_DELETED"), 0, -1, S("\r\n"));
    put(S("bin.txt"), S("ТОВ Стара\t01.02.2024\t-1\r\n"));
    // The responsible user, from a table's column and from a default value.
    const int byUser = addProfile(S("FIRM"), 1, S("USERS.DBF"));
    addDbfColumn(byUser, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(byUser, S("MANAGER"), S("F_MASTER_USER"), 0);
    const QString table = QDir(folder()).filePath(S("USERS.DBF"));
    {
        platform::dbf::DbfWriter w(table, platform::dbf::Level::III,
                                   {platform::dbf::StandardField(S("F_SNAME"), 'C', 40),
                                    platform::dbf::StandardField(S("MANAGER"), 'N')},
                                   platform::CodePage::Ansi);
        w.appendRecord({S("ТОВ Нова"), qint64(999)});
    }
    const int byDefault = addProfile(S("FIRM"), 0, S("value.txt"));
    addField(byDefault, S("F_SNAME"), 0, 0, S("\r\n"));
    exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) VALUES "
                        "(7201, %1, 0, '_F_MASTER_USER_', '999')")
             .arg(byDefault));
    put(S("value.txt"), S("ТОВ Нова\r\n"));
    // A contact's key.
    const int byContact = addProfile(S("FIRM"), 0, S("contact.txt"));
    addField(byContact, S("F_SNAME"), 0, 0);
    addField(byContact, S("FC_CONTACT"), 1, 1);
    addField(byContact, S("FC_KEY_ID"), 1, -1, S("\r\n"));
    put(S("contact.txt"), S("ТОВ Нова\tІван\t1\r\n"));
    // A goods line's document.
    const int byLine = addProfile(S("DOG"), 0, S("line.txt"));
    addField(byLine, S("D_NUMBER"), 0, 0);
    addField(byLine, S("TT_CODE"), 2, 2);
    addField(byLine, S("TT_DOC_ID"), 2, -1, S("\r\n"));
    put(S("line.txt"), S("45\tB-1\t77\r\n"));
    struct Case {
        int profile;
        const char* file;
        QString refused;
    };
    const Case cases[] = {
        {byKey, "key.txt", S("«_F_KEY_ID_» (поле 2: ") + key + S(")")},
        {toBin, "bin.txt",
         S("«_F_CHNG_DDATE_» (поле 2: база даних ставить час запису); «_F_IS_DELETED_» (поле 3: ") + bin + S(")")},
        {byUser, "USERS.DBF", S("«_F_MASTER_USER_» (стовпчик MANAGER: ") + user + S(")")},
        {byDefault, "value.txt", S("«_F_MASTER_USER_» (значення за умовчанням: ") + user + S(")")},
        {byContact, "contact.txt", S("«_FC_KEY_ID_» (поле 3: ") + key + S(")")},
        {byLine, "line.txt",
         S("«_TT_DOC_ID_» (поле 3: імпорт сам прив’язує рядок до документа, який записує: значення з файлу перенесло б "
           "наявний рядок до іншого документа)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        expectRefused(c.profile, head + c.refused + tail, QDir(folder()).filePath(S(c.file)));
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_KEY_ID=500 AND F_SNAME='ТОВ Стара' AND F_IS_DELETED=0")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG")), 0);
    expectOnlyRefusedEntries();

    // The number sent to the firm's code instead: the file's firm is a firm of its own, and the
    // firm of that key stays.
    exec(QStringLiteral("UPDATE IMP_TEXT SET IMPT_TEXT='_F_B_CODE_' WHERE IMPT_MASTER_ID=%1 AND IMPT_TEXT='_F_KEY_ID_'")
             .arg(byKey));
    QString errors;
    ASSERT_TRUE(run(byKey, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Нова' AND F_B_CODE='500' AND F_KEY_ID<>500")), 1);
    EXPECT_EQ(value(S("SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=500")).toString(), S("ТОВ Стара"));
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("key.txt"))));
}

// Every column of the tables an import writes that the program keeps itself (each table's
// key, its mark of the bin, its responsible user), read from the database, is known to the
// importer and offered by no target of any document.
TEST_F(ImportTest, EveryColumnTheProgramKeepsIsKnownAndNotOffered)
{
    const QStringList tables{S("FIRM"), S("FIRM_CONTACT"), S("FIRM_BANK"), S("PROEKT"), S("DOG"), S("SCHET"),
                             S("VYPISKA"), S("DOC_TOVAR"), S("TOVAR")};
    QSet<QString> owned;
    auto q = td1->NewQuery();
    q->setSql(S("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), (SELECT COUNT(*) FROM "
                "RDB$RELATION_CONSTRAINTS RC JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME=RC.RDB$INDEX_NAME WHERE "
                "RC.RDB$CONSTRAINT_TYPE='PRIMARY KEY' AND RC.RDB$RELATION_NAME=RF.RDB$RELATION_NAME AND "
                "S.RDB$FIELD_NAME=RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF"));
    q->open();
    for (; !q->eof(); q->next()) {
        const QString column = q->field(1).asString();
        if (tables.contains(q->field(0).asString()) &&
            (q->field(2).asInteger() > 0 || column.endsWith(S("_IS_DELETED")) || column.endsWith(S("_MASTER_USER"))))
            owned << column;
    }
    q->close();
    for (const char* column : {"F_KEY_ID", "FC_KEY_ID", "TT_KEY_ID", "F_IS_DELETED", "D_IS_DELETED", "S_MASTER_USER"})
        ASSERT_TRUE(owned.contains(S(column))) << column;
    owned << S("TT_DOC_ID") << S("TT_DOC_TABLE");
    for (const QString& column : owned)
        EXPECT_FALSE(exchange::ImportOwnedColumnHarm(column).isEmpty()) << column.toStdString();
    // The columns a profile may fill are none of these.
    for (const char* column : {"F_SNAME", "FC_CONTACT", "D_NUMBER", "TT_CODE", "TT_TOVAR_ID", "F_ADDR_COUNTRY_ID"})
        EXPECT_TRUE(exchange::ImportOwnedColumnHarm(S(column)).isEmpty()) << column;
    TImportDocService service;
    service.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    for (const char* kind : {"DOG", "SCHET", "PROEKT", "VYPISKA", "FIRM", "TOVAR"}) {
        ImportTargets targets;
        service.BuildSources(S(kind), targets);
        ASSERT_FALSE(targets.isEmpty()) << kind;
        for (const ImportTarget& t : targets) {
            const QStringList offered = exchange::ImportOfferedColumns(t);
            for (const QString& column : owned) {
                EXPECT_FALSE(offered.contains(column)) << kind << " " << column.toStdString();
                // Named anyway, the column of a target that writes it is refused for what it would do.
                if (t.writes(column)) {
                    EXPECT_EQ(exchange::ImportUnfillableReason(&t, column), exchange::ImportOwnedColumnHarm(column))
                        << kind << " " << column.toStdString();
                }
            }
        }
    }
}

// Every column that a trigger of a table the import writes fills whatever the row brings is
// known to the importer, and no profile editor offers it: read from the triggers of the
// database itself, so a trigger added later is caught here.
TEST_F(ImportTest, EveryColumnATriggerFillsIsKnownAndNotOffered)
{
    // The tables the import writes, and those its targets describe.
    const QStringList tables{S("FIRM"), S("FIRM_CONTACT"), S("FIRM_BANK"), S("PROEKT"), S("DOG"), S("SCHET"),
                             S("VYPISKA"), S("DOC_TOVAR"), S("TOVAR")};
    QSet<QString> filled;
    auto q = td1->NewQuery();
    q->setSql(S("SELECT TRIM(RDB$RELATION_NAME), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0 "
                "AND RDB$RELATION_NAME IS NOT NULL"));
    q->open();
    const QRegularExpression assignment(S("\\bNEW\\.(\\w+)\\s*=(?!=)"));
    const QRegularExpression defaulted(S("\\bNEW\\.(\\w+)\\s+IS\\s+NULL"), QRegularExpression::CaseInsensitiveOption);
    int triggers = 0;
    for (; !q->eof(); q->next()) {
        if (!tables.contains(q->field(0).asString())) continue;
        ++triggers;
        QSet<QString> guarded, assigned;
        for (QString line : q->field(1).asString().split(u'\n')) {
            line = line.trimmed();
            // The condition of an IF is no assignment; what follows its THEN may be.
            if (line.startsWith(S("IF"), Qt::CaseInsensitive) || line.startsWith(S("ELSE IF"), Qt::CaseInsensitive)) {
                for (auto m = defaulted.globalMatch(line); m.hasNext();) guarded << m.next().captured(1).toUpper();
                const int then = line.indexOf(S("THEN"), 0, Qt::CaseInsensitive);
                line = then < 0 ? QString() : line.mid(then + 4);
            }
            for (auto m = assignment.globalMatch(line); m.hasNext();) assigned << m.next().captured(1).toUpper();
        }
        // A column given a value only when the row brings none is the row's to fill.
        for (const QString& column : assigned)
            if (!guarded.contains(column)) filled << column;
    }
    q->close();
    ASSERT_GT(triggers, 10);
    ASSERT_TRUE(filled.contains(S("F_ADDRESS_FULL")));
    ASSERT_TRUE(filled.contains(S("D_TOTAL_PAID")));
    ASSERT_FALSE(filled.contains(S("F_IS_DELETED")));
    for (const QString& column : filled)
        EXPECT_FALSE(exchange::ImportComputedColumnSource(column).isEmpty()) << column.toStdString();
    // No target of any document offers one.
    TImportDocService service;
    service.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    for (const char* key : {"DOG", "SCHET", "PROEKT", "VYPISKA", "FIRM", "TOVAR"}) {
        ImportTargets targets;
        service.BuildSources(S(key), targets);
        ASSERT_FALSE(targets.isEmpty()) << key;
        for (const ImportTarget& t : targets) {
            const QStringList offered = exchange::ImportOfferedColumns(t.columns);
            EXPECT_FALSE(offered.isEmpty()) << key;
            for (const QString& column : filled) EXPECT_FALSE(offered.contains(column)) << key << " " << column.toStdString();
        }
    }
}

// The columns of each target the database holds NOT NULL (a blank value of a DBF file goes
// there as '') are exactly those the catalogue says, of any table or view: read here whole.
TEST_F(ImportTest, EveryTargetKnowsWhichOfItsColumnsTheDatabaseHoldsNotNull)
{
    QSet<QString> catalogue;
    auto q = td1->NewQuery();
    q->setSql(S("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                "F.RDB$FIELD_NAME=RF.RDB$FIELD_SOURCE WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0)=0 AND "
                "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0)=1"));
    for (q->open(); !q->eof(); q->next()) catalogue << q->field(0).asString();
    q->close();
    ASSERT_TRUE(catalogue.contains(S("F_KEY_ID")));
    TImportDocService service;
    service.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    int held = 0;
    for (const char* kind : {"DOG", "SCHET", "PROEKT", "VYPISKA", "FIRM", "TOVAR", "FIRM"}) {
        ImportTargets targets;
        service.BuildSources(S(kind), targets);
        ASSERT_FALSE(targets.isEmpty()) << kind;
        for (const ImportTarget& t : targets) {
            QSet<QString> expected;
            for (const QString& column : t.columns)
                if (catalogue.contains(column)) expected << column;
            EXPECT_EQ(t.notNull, expected) << kind << " " << t.caption.toStdString();
            held += int(expected.size());
        }
    }
    EXPECT_GT(held, 10);
}

TEST_F(ImportTest, DbfOfThreeFirmsGivesFirmsWithContactsAndJournal)
{
    const int p = addProfile(S("FIRM"), 1, S("*.dbf"));
    addDbfColumn(p, S("f_sname"), S("F_SNAME"), 0, 0);
    addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
    addDbfColumn(p, S("FC_CONTACT"), S("FC_CONTACT"), 1, 1);
    addDbfColumn(p, S("FC_TEL"), S("FC_TEL"), 1);
    QFile::copy(QStringLiteral(VEDARII_SOURCE_DIR "/tests/exchange/data/firms3.dbf"), QDir(folder()).filePath(S("firms3.dbf")));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM F JOIN FIRM_CONTACT C ON C.FC_F_ID=F.F_KEY_ID AND C.FC_MAIN_CONTACT=-1 WHERE "
                      "(F.F_SNAME='ТОВ Альфа' AND F.F_B_CODE='11111111' AND C.FC_CONTACT='Петренко' AND C.FC_TEL='044-1') OR "
                      "(F.F_SNAME='ТОВ Бета' AND F.F_B_CODE='22222222' AND C.FC_CONTACT='Іваненко') OR "
                      "(F.F_SNAME='ПП Гамма' AND F.F_B_CODE='33333333' AND C.FC_CONTACT='Сидоренко')")),
              3);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM_CONTACT")), 3);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_DOC WHERE IELD_DOC_TABLE='FIRM'")), 3);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), 1);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(S("firms3.dbf"))));
    // A DBF that lacks a column of the layout stops with its name.
    addDbfColumn(p, S("F_NOTE"), S("F_NOTES"), 0);
    QFile::copy(QStringLiteral(VEDARII_SOURCE_DIR "/tests/exchange/data/firms3.dbf"), QDir(folder()).filePath(S("firms3.dbf")));
    EXPECT_FALSE(run(p, &errors));
    EXPECT_TRUE(errors.contains(S("немає колонки F_NOTE"))) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(S("firms3.dbf"))));
}

// Files in the code page they were written in: "Dos" text is CP866 from its first byte ("Ш"
// is 0x98, which CP1251 lacks); a DBF table is read in the page its header names, or, as DOS
// programs left it without one, in the profile's; its blank cells are no values.
TEST_F(ImportTest, FilesAreReadInTheCodePageTheyWereWrittenIn)
{
    const QString unmarked = m_dir.path() + S("/dos866.dbf");
    testsupport::MakeImportFixture("dos866", unmarked);
    const QString marked = m_dir.path() + S("/marked866.dbf");
    {
        platform::dbf::DbfWriter w(marked, platform::dbf::Level::III,
                                   {platform::dbf::StandardField(S("F_SNAME"), 'C', 40),
                                    platform::dbf::StandardField(S("F_B_CODE"), 'C', 10),
                                    platform::dbf::StandardField(S("F_NOTES"), 'C', 20)},
                                   platform::CodePage::Oem);
        w.appendRecord({S("ФОП Шевченко"), S("12345678"), QVariant()});
        w.appendRecord({S("ТОВ Їжак"), S("87654321"), S("Ш-46")});
    }
    const QByteArray dosText = platform::EncodeText(S("ФОП Шевченко\t12345678\t\r\nТОВ Їжак\t87654321\tШ-46\r\n"),
                                                    platform::CodePage::Oem);
    struct Case {
        const char* what;
        bool dbf;
        QString source;   // a DBF file to copy, or empty for the Dos text
        const char* codePage;
        const char* refusal;   // empty: both firms are written
    };
    const Case cases[] = {
        {"Dos text", false, QString(), "Dos", ""},
        {"Dos text read as Win", false, QString(), "Win",
         "Файл «firms.txt», з рядка 1: текст записано в кодуванні CP866, а профіль читає файли в кодуванні CP1251"},
        {"DBF without its page, Dos profile", true, unmarked, "Dos", ""},
        {"DBF without its page, Win profile", true, unmarked, "Win",
         "Файл «firms.dbf», запис 1, стовпчик F_SNAME: текст записано в кодуванні CP866, а профіль читає файли в кодуванні "
         "CP1251"},
        {"DBF marked CP866, Win profile", true, marked, "Win", ""},
        {"DBF marked CP866, Dos profile", true, marked, "Dos", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM FIRM");
        const QString name = c.dbf ? S("firms.dbf") : S("firms.txt");
        const int p = addProfile(S("FIRM"), c.dbf ? 1 : 0, name);
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        if (c.dbf) {
            addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
            addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
            addDbfColumn(p, S("F_NOTES"), S("F_NOTES"), 0);
            QFile::remove(QDir(folder()).filePath(name));
            ASSERT_TRUE(QFile::copy(c.source, QDir(folder()).filePath(name)));
        } else {
            addField(p, S("F_SNAME"), 0, 0);
            addField(p, S("F_B_CODE"), 0);
            addField(p, S("F_NOTES"), 0, -1, S("\r\n"));
            put(name, dosText);
        }
        QString errors;
        const bool ok = run(p, &errors);
        if (*c.refusal) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(errors.contains(S(c.refusal))) << errors.toStdString();
            EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(name)));
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
            continue;
        }
        ASSERT_TRUE(ok) << errors.toStdString();
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ФОП Шевченко' AND F_B_CODE='12345678'")), 1);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Їжак' AND F_NOTES='Ш-46'")), 1);
        // A blank DBF cell is no value; an empty text field stays the empty text it was.
        EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ФОП Шевченко'")).isNull(), c.dbf);
    }
}

// A file in UTF-8, as spreadsheets and most programs write text and tables today, is no file
// of the Windows or DOS page a profile names: either page would read its letters as other
// letters without an error. Such a file is refused by name with the page it is in, stays
// where it was, and nothing of it is written; saved again in the profile's page it imports.
TEST_F(ImportTest, Utf8FilesAreRefusedByNameAndKeptThroughWinAndDosProfiles)
{
    struct Case {
        const char* what;
        const char* fixture;
        bool dbf;
        const char* codePage;
    };
    const Case cases[] = {
        {"text, Win", "csvutf8", false, "Win"},          {"text, Dos", "csvutf8", false, "Dos"},
        {"DBF marked UTF-8, Win", "firmsutf8", true, "Win"}, {"DBF marked UTF-8, Dos", "firmsutf8", true, "Dos"},
        {"DBF unmarked, Win", "firmsutf8_0", true, "Win"}, {"DBF unmarked, Dos", "firmsutf8_0", true, "Dos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = c.dbf ? S("firms.dbf") : S("firms.txt");
        const QString path = QDir(folder()).filePath(name);
        QFile::remove(path);
        testsupport::MakeImportFixture(c.fixture, path);
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        const int p = addProfile(S("FIRM"), c.dbf ? 1 : 0, name);
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        if (c.dbf) {
            addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
            addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
        } else {
            addField(p, S("F_SNAME"), 0, 0);
            addField(p, S("F_B_CODE"), 0, -1, S("\r\n"));
        }
        // The names have no letter CP866 lacks: saved in it, the file reads through "Dos".
        const bool dos = *c.codePage == 'D';
        expectRefused(p,
                      QStringLiteral("Файл «%1» записано в кодуванні UTF-8, а профіль читає файли в кодуванні %2 (кодова "
                                     "сторінка «%3»): його літери прочиталися б іншими літерами. Файл не імпортовано і не "
                                     "видалено. Збережіть файл у кодуванні %4 і запустіть імпорт знову.\r\n")
                          .arg(name, dos ? S("CP866 або CP1125") : S("CP1251"), S(c.codePage), dos ? S("CP866") : S("CP1251")),
                      path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), bytes);
        original.close();
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        expectOnlyRefusedEntries();
    }
    // Saved again in the page of the profile, the same text imports with its own letters.
    const int p = addProfile(S("FIRM"), 0, S("firms.txt"));
    addField(p, S("F_SNAME"), 0, 0);
    addField(p, S("F_B_CODE"), 0, -1, S("\r\n"));
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    QFile utf8(path);
    ASSERT_TRUE(utf8.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(utf8.readAll());
    utf8.close();
    put(S("firms.txt"), text);
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE (F_SNAME='ТОВ Соняхи' AND F_B_CODE='12345678') OR "
                      "(F_SNAME='ФОП Їжакевич' AND F_B_CODE='87654321')")),
              2);
    EXPECT_FALSE(QFile::exists(path));
}

// A record the profile's document cannot be written from is named; a file none of whose
// records could be written is refused whole and stays, leaving no journal entry.
TEST_F(ImportTest, RecordsThatCannotBeWrittenAreNamedAndAFileOfNoneStays)
{
    const int p = addProfile(S("FIRM"));
    addField(p, S("F_SNAME"), 0, 0);
    addField(p, S("F_B_CODE"), 0, -1, S("\r\n"));
    struct Case {
        const char* what;
        QString text;
        bool kept;
        int firms;
        const char* message;
    };
    const Case cases[] = {
        {"separated by semicolons, not tabs", S("Фірма Один;111\r\nФірма Два;222"), true, 0,
         "Файл «f.txt», запис 1, рядок 1, поле 1 (_F_SNAME_): значення «Фірма Один;111» не має свого кінцевого символу "
         "(табуляція) до кінця файлу: у рядку 1 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в "
         "інші поля. Файл не імпортовано і не видалено.\r\n"},
        {"one record of two without a name", S("Фірма Один\t111\r\n\t222\r\n"), false, 1,
         "Файл «f.txt»: не записано 1 із 2 записів: запис 2 — фірма не має назви (F_SNAME або F_LNAME).\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM IE_LOG_FILE");
        exec("DELETE FROM FIRM");
        put(S("f.txt"), c.text);
        QString errors;
        EXPECT_FALSE(run(p, &errors));
        EXPECT_EQ(errors, S(c.message));
        EXPECT_EQ(QFile::exists(QDir(folder()).filePath(S("f.txt"))), c.kept);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), c.firms);
        // A file of which nothing was written is journaled as refused, one partly written as imported.
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), 1);
        if (c.kept) expectOnlyRefusedEntries();
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='Фірма Один' AND F_B_CODE='111'")), 1);
}

TEST_F(ImportTest, FirmWritersMatchAndMainContact)
{
    exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_B_CODE, F_IS_DELETED) VALUES (1, 'Альфа', '111', 0)");
    exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_B_CODE, F_IS_DELETED) VALUES (2, 'Бета', '222', 0)");
    const int p = addProfile(S("FIRM"));
    addField(p, S("F_B_CODE"), 0, 0);
    addField(p, S("F_SNAME"), 0);
    addField(p, S("F_NOTES"), 0, -1, S("\r\n"));
    addField(p, S("FC_CONTACT"), 1, 1, S("\r\n"));
    addField(p, S("FC_CONTACT"), 1, 1, S("\r\n"));
    // The code finds Альфа, the name Бета: the later column wins.
    put(S("f.txt"), S("111\tБета\tоновлено\r\nПерший\r\nДругий\r\n"));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_KEY_ID=2")).toString(), S("оновлено"));
    EXPECT_TRUE(value(S("SELECT F_NOTES FROM FIRM WHERE F_KEY_ID=1")).isNull());
    EXPECT_EQ(value(S("SELECT FC_CONTACT FROM FIRM_CONTACT WHERE FC_F_ID=2 AND FC_MAIN_CONTACT=-1")).toString(), S("Перший"));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM_CONTACT WHERE FC_F_ID=2")), 2);
}

TEST_F(ImportTest, WritePermissionsOfNewAndFoundRecords)
{
    // IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN; whether the invoice exists; then
    // whether its header and its lines were written.
    struct Case {
        int isNew, full, main;
        bool found;
        bool header, lines;
    };
    const Case cases[] = {
        {-1, 0, 0, false, true, true},   {0, -1, 0, false, false, false}, {0, 0, -1, false, false, false},
        {-1, 0, 0, true, false, false},  {0, -1, 0, true, true, true},    {0, 0, -1, true, true, false},
        {0, 0, 0, true, false, false},
    };
    int number = 100;
    for (const Case& c : cases) {
        const QString n = QString::number(++number);
        if (c.found) {
            exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_MF_ID, S_MF_ACC_ID, S_F_ID, S_NOTES) VALUES (%1, '%1', 11, 111, 0, 'було')").arg(n));
            exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER) VALUES (%1, 'SCHET', "
                                "'Болт', 1)")
                     .arg(n));
        }
        const int p = addProfile(S("SCHET"));
        set(p, QStringLiteral("IMP_M_NEW=%1, IMP_M_UPDATE_FULL=%2, IMP_M_UPDATE_MAIN=%3").arg(c.isNew).arg(c.full).arg(c.main));
        addField(p, S("S_NUMBER"), 0, 0);
        addField(p, S("S_NOTES"), 0, -1, S("\r\n"));
        addField(p, S("TT_SNAME"), 2, 2);
        addField(p, S("TT_NUMBER"), 2, -1, S("\r\n"));
        put(S("s.txt"), n + S("\tстало\r\nБолт\t5\r\n"));
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        const QString where = QStringLiteral("S_NUMBER='%1'").arg(n);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM SCHET WHERE S_NOTES='стало' AND ") + where), c.header ? 1 : 0) << n.toStdString();
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOC_TOVAR T JOIN SCHET S ON T.TT_DOC_ID=S.S_KEY_ID AND "
                          "T.TT_DOC_TABLE='SCHET' WHERE T.TT_NUMBER=5 AND ") +
                      where),
                  c.lines ? 1 : 0)
            << n.toStdString();
        // A found invoice's line of the same name is updated, never doubled.
        if (c.found) {
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOC_TOVAR T JOIN SCHET S ON T.TT_DOC_ID=S.S_KEY_ID AND "
                              "T.TT_DOC_TABLE='SCHET' WHERE ") +
                          where),
                      1)
                << n.toStdString();
        }
    }
}

TEST_F(ImportTest, StatementsLinkOnceToTheirContractAndKeepItsLines)
{
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID, D_MF_ACC_ID, D_F_ID) VALUES (1, '45', 11, 111, 0)");
    exec("INSERT INTO DOC_TOVAR (TT_DOC_ID, TT_DOC_TABLE, TT_SNAME, TT_NUMBER) VALUES (1, 'DOG', 'Болт', 2)");
    exec("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_MF_ID, S_MF_ACC_ID, S_F_ID) VALUES (1, '45', 11, 111, 0)");
    const int p = addProfile(S("VYPISKA"));
    addField(p, S("V_NUMBER"), 0, 0);
    addField(p, S("V_DDATE"), 0);
    addField(p, S("D_NUMBER"), 1, 1);
    addField(p, S("S_NUMBER"), 2, 2, S("\r\n"));
    for (int i = 0; i < 2; ++i) {
        put(S("v.txt"), S("В-1\t06.03.2024\t45\t45\r\n"));
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM VYPISKA WHERE V_NUMBER='В-1' AND V_MF_ID=11 AND V_MF_ACC_ID=111")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_SLAVE_TABLE='VYPISKA'")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_SLAVE_TABLE='VYPISKA' AND TS_MASTER_TABLE='DOG' AND "
                      "TS_MASTER_ID=1")),
              1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_DOC_TABLE='DOG' AND TT_DOC_ID=1")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET'")), 0);
    // A statement whose contract and invoice are not found links nothing.
    put(S("v.txt"), S("В-2\t06.03.2024\t99\t99\r\n"));
    set(p, S("IMP_M_NEW=0"));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_SLAVE_TABLE='VYPISKA'")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_SLAVE_ID=0")), 0);
}

// How many damaged files the damage tests read: VEDARII_IMPORT_DAMAGE_COUNT, or 10 000.
int damageCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VEDARII_IMPORT_DAMAGE_COUNT", &ok);
    return ok && n > 0 ? n : 10000;
}

// A copy of the bytes with a few bytes changed, dropped, doubled or the end cut off.
QByteArray damaged(const QByteArray& bytes, std::mt19937& random)
{
    QByteArray out = bytes;
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !out.isEmpty(); ++i) {
        const int at = int(random() % out.size());
        switch (random() % 4) {
        case 0: out[at] = char(random() % 256); break;
        case 1: out.remove(at, 1 + int(random() % 8)); break;
        case 2: out.insert(at, out.mid(at, 1 + int(random() % 8))); break;
        default: out.truncate(at); break;
        }
    }
    return out;
}

QList<QVariantMap> layoutRows(testsupport::SessionTest&, TD1& td1, const QString& sql)
{
    auto q = td1.NewQuery();
    q->setSql(sql);
    q->open();
    QList<QVariantMap> rows;
    for (; !q->eof(); q->next()) {
        QVariantMap row;
        for (int i = 0; i < q->fieldCount(); ++i) row.insert(q->fieldName(i), q->field(i).asVariant());
        rows << row;
    }
    q->close();
    return rows;
}

TEST_F(ImportTest, DamagedTextAndDbfFilesGiveMessagesAndKeepNothing)
{
    const int dogProfile = addDogProfile();
    const int dbfProfile = addProfile(S("FIRM"), 1, S("*.dbf"));
    addDbfColumn(dbfProfile, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(dbfProfile, S("F_B_CODE"), S("F_B_CODE"), 0);
    addDbfColumn(dbfProfile, S("FC_CONTACT"), S("FC_CONTACT"), 1, 1);
    addDbfColumn(dbfProfile, S("F_TOTAL"), S("F_NOTES"), 0);
    TImportDocService service;
    service.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    ImportTargets dogTargets, firmTargets;
    service.BuildSources(S("DOG"), dogTargets);
    service.BuildSources(S("FIRM"), firmTargets);
    const QVariantMap dogConf = layoutRows(*this, *td1, QStringLiteral("SELECT * FROM IMP_CONF WHERE IMP_KEY_ID=%1").arg(dogProfile)).value(0);
    const QVariantMap dbfConf = layoutRows(*this, *td1, QStringLiteral("SELECT * FROM IMP_CONF WHERE IMP_KEY_ID=%1").arg(dbfProfile)).value(0);
    const QList<QVariantMap> dogLayout =
        layoutRows(*this, *td1, QStringLiteral("SELECT * FROM IMP_TEXT WHERE IMPT_MASTER_ID=%1 ORDER BY IMPT_INDEX").arg(dogProfile));
    const QList<QVariantMap> dbfLayout =
        layoutRows(*this, *td1, QStringLiteral("SELECT * FROM IMP_DBF WHERE IMPD_MASTER_ID=%1 ORDER BY IMPD_INDEX").arg(dbfProfile));
    const QByteArray text = platform::EncodeText(dogFile() + dogFile(S("46")), platform::CodePage::Ansi);
    QFile sample(QStringLiteral(VEDARII_SOURCE_DIR "/tests/exchange/data/firms3.dbf"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray dbf = sample.readAll();
    std::mt19937 random(48);
    const QString dbfPath = m_dir.path() + QStringLiteral("/damaged.dbf");
    int refusedText = 0, refusedDbf = 0;
    for (int i = 0; i < damageCount(); ++i) {
        const QByteArray bytes = damaged(text, random);
        try {
            TImportDocService::ReadText(TImportDocService::JoinLines(platform::DecodeText(bytes, platform::CodePage::Ansi)),
                                        dogConf, dogLayout, dogTargets, [&](int) {
                                            for (ImportTarget& t : dogTargets) t.rows.clear();
                                        });
        } catch (const VedError& e) {
            ASSERT_FALSE(e.text().isEmpty()) << i;
            ++refusedText;
        }
        for (ImportTarget& t : dogTargets) t.rows.clear();
        QFile out(dbfPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged(dbf, random));
        out.close();
        try {
            TImportDocService::ReadDbfFile(dbfPath, dbfConf, dbfLayout, firmTargets, [&](int) {
                for (ImportTarget& t : firmTargets) t.rows.clear();
            });
        } catch (const VedError& e) {
            ASSERT_FALSE(e.text().isEmpty()) << i;
            ++refusedDbf;
        }
        for (ImportTarget& t : firmTargets) t.rows.clear();
    }
    EXPECT_GT(refusedText, 0);
    EXPECT_GT(refusedDbf, 0);
    // Through the whole run: a file that fails leaves nothing of itself and stays.
    std::mt19937 again(4848);
    for (int i = 0; i < 40; ++i) {
        const bool isDbf = i % 2;
        const int before = count(S("SELECT COUNT(*) FROM IE_LOG_FILE"));
        const int firms = count(S("SELECT COUNT(*) FROM FIRM"));
        const QString name = isDbf ? S("x.dbf") : S("x.txt");
        put(name, damaged(isDbf ? dbf : text, again));
        QString errors;
        if (!run(isDbf ? dbfProfile : dogProfile, &errors)) {
            EXPECT_FALSE(errors.isEmpty());
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM IE_LOG_FILE")), before + 1) << errors.toStdString();
            EXPECT_TRUE(value(S("SELECT FIRST 1 TF_NOTES FROM TBL_FILES ORDER BY TF_MASTER_ID DESC"))
                            .toString()
                            .startsWith(exchange::kJournalRefusedNote))
                << errors.toStdString();
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), firms) << errors.toStdString();
            EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(name)));
            QFile::remove(QDir(folder()).filePath(name));
        }
    }
}

TEST_F(ImportTest, ProfileValuesFillNewRecordsOnly)
{
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID, D_MF_ACC_ID, D_F_ID, D_NOTES) VALUES (1000, '44', 11, 111, 0, 'було')");
    const int p = addProfile(S("DOG"));
    addField(p, S("D_NUMBER"), 0, 0, S("\r\n"));
    exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) VALUES "
                        "(1, %1, 0, '_D_NOTES_', 'з імпорту')")
             .arg(p));
    exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) VALUES "
                        "(2, %1, 0, '_D_P1_', 'D_NUMBER')")
             .arg(p));
    put(S("d.txt"), S("44\r\n45\r\n"));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT D_NOTES FROM DOG WHERE D_NUMBER='45'")).toString(), S("з імпорту"));
    EXPECT_EQ(value(S("SELECT D_P1 FROM DOG WHERE D_NUMBER='45'")).toString(), S("45"));
    EXPECT_EQ(value(S("SELECT D_NOTES FROM DOG WHERE D_NUMBER='44'")).toString(), S("було"));
    // A value for a target the document does not have.
    exec(QStringLiteral("UPDATE IMP_VALUE SET IMPV_SOURCE_ID=5 WHERE IMPV_KEY_ID=1"));
    put(S("d.txt"), S("46\r\n"));
    EXPECT_FALSE(run(p, &errors));
    EXPECT_EQ(errors, S("Помилка конфігурації. Помилковий індекс даних 5\r\n"));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG WHERE D_NUMBER='46'")), 0);
}

// Default values typed as the value editor accepts them: a date on screen and a decimal comma.
TEST_F(ImportTest, DateAndNumberValuesAreStoredAsDateAndNumber)
{
    const int p = addProfile(S("DOG"));
    addField(p, S("D_NUMBER"), 0, 0, S("\r\n"));
    int key = 1;
    for (const auto& [field, text] : {std::pair{"_D_DDATE_", "05.03.2024"}, std::pair{"_D_SUM1_", "1 234,5"},
                                      std::pair{"_D_SUM2_", "7.25"}})
        exec(QStringLiteral("INSERT INTO IMP_VALUE (IMPV_KEY_ID, IMPV_MASTER_ID, IMPV_SOURCE_ID, IMPV_FIELD, IMPV_VALUE) "
                            "VALUES (%1, %2, 0, '%3', '%4')")
                 .arg(key++)
                 .arg(p)
                 .arg(S(field), S(text)));
    put(S("d.txt"), S("45\r\n"));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT D_DDATE FROM DOG WHERE D_NUMBER='45'")).toDateTime().date(), QDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(value(S("SELECT D_SUM1 FROM DOG WHERE D_NUMBER='45'")).toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(value(S("SELECT D_SUM2 FROM DOG WHERE D_NUMBER='45'")).toDouble(), 7.25);
}

// Real Ukrainian text as files hold it: firm names, codes, addresses and notes.
const char* const kRealLines[] = {
    "ТОВ «Соняшник»\t30123456\tм. Київ, вул. Хрещатик, 22",
    "ФОП Шевченко Тарас Григорович\t2345678901",
    "ПП «Їжак і Ко»\t12345678\tоплата до 15.03.2024",
    "Приватне підприємство «Ґанок»",
    "Дніпро, просп. Яворницького, 5, оф. 12",
    "Рахунок № 45 від 05.03.2024, сума 1 234,50 грн",
    "Товариство з обмеженою відповідальністю «Мрія»",
    "Львівська обл., м. Стрий",
    "ЄДРПОУ 12345678",
    "Зв’язок: тел. 044 123-45-67, e-mail office@mriya.ua",
    "Оплата за послуги згідно договору № 7/24",
    "ООО «Рыбка»\tМосковская ул., 3",
    "Постачальник з 2019 року — знижка 5 %",
    "ручка кулькова, синя / ок / так",
    "рис / щит / шт",
    "цукор білий, 1 кг",
    "Samsung Galaxy S23 чорний",
    "хлеб ржаной",
};

QByteArray ansiBytes(const QString& text) { return platform::EncodeText(text, platform::CodePage::Ansi); }
// CP866 as DOS programs wrote Ukrainian: І, і and Ґ by their stand-ins.
QByteArray oemBytes(const QString& text) { return platform::EncodeTextBestFit(text, platform::CodePage::Oem); }
QByteArray utf16Bytes(const QString& text, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Which page a line of text seems to be in, decided over real text in every page a file of
// a "Win" or "Dos" profile comes in: plain text of the profile's page is never refused, the
// other page and UTF-8 are found on their own line. (Measured before it was chosen against Enca
// on the same text: Enca named the DOS page for CP1251 goods with "®" and "™", and named no
// page for most firm lists.)
TEST(ImportCodePages, ALineOfAnotherPageIsFoundInRealText)
{
    using platform::CodePage;
    const QByteArray plainAnsi = ansiBytes(S("Перший рядок\t111\n"));
    const QByteArray plainOem = oemBytes(S("Перший рядок\t111\n"));
    for (const char* line : kRealLines) {
        const QString text = S(line);
        SCOPED_TRACE(line);
        struct Case {
            const char* what;
            QByteArray bytes;
            CodePage page;
            int line;
            const char* found;
        };
        const Case cases[] = {
            {"CP1251 through Win", ansiBytes(text), CodePage::Ansi, 0, ""},
            {"CP866 through Dos", oemBytes(text), CodePage::Oem, 0, ""},
            {"CP866 through Win", oemBytes(text), CodePage::Ansi, 1, "CP866"},
            {"CP1251 through Dos", ansiBytes(text), CodePage::Oem, 1, "CP1251"},
            {"UTF-8 through Win", text.toUtf8(), CodePage::Ansi, 1, "UTF-8"},
            {"UTF-8 through Dos", text.toUtf8(), CodePage::Oem, 1, "UTF-8"},
            {"second line CP866 in CP1251", plainAnsi + oemBytes(text), CodePage::Ansi, 2, "CP866"},
            {"second line UTF-8 in CP1251", plainAnsi + text.toUtf8(), CodePage::Ansi, 2, "UTF-8"},
            {"second line CP1251 in CP866", plainOem + ansiBytes(text), CodePage::Oem, 2, "CP1251"},
            {"second line UTF-8 in CP866", plainOem + text.toUtf8(), CodePage::Oem, 2, "UTF-8"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const platform::ForeignLine found = platform::FindForeignLine(c.bytes, c.page);
            EXPECT_EQ(found.line, c.line);
            EXPECT_EQ(found.page, S(c.found));
        }
    }
    // Text of the page with signs of its own, Latin text with signs, ASCII, and CamelCase and
    // all-capital names read as they are, whatever the other page would make of them.
    for (const char* line : {"див. § 5 договору", "ТОВ «Мрія» © 2024", "t° +5…+8, ± 0,5, +20°С", "12345678\t2600", "",
                             "Intel® Core™ i5-12400", "Bosch® GSR 12V", "© Global Media 2024", "§ 5", "100 ‰",
                             "• доставка", "Microsoft® Ukraine LLC", "АТ КБ «ПриватБанк»", "ТзОВ «Галичина»", "ПрАТ «Київстар»",
                             "№№ 5-7", "“Acme” Corp.", "ціна — 1 200 € без ПДВ", "Acme LLC\tНі", "Ні\tYes\tNo"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(platform::FindForeignLine(ansiBytes(S(line)), CodePage::Ansi).line, 0);
    }
    // Where nothing tells the pages apart, a line reads in the page the profile names: a word
    // alone, a sign with Latin text.
    for (const char* line : {"шт", "м", "п/п", "т. 044"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(platform::FindForeignLine(oemBytes(S(line)), CodePage::Ansi).line, 0);
        if (QByteArrayView(line) != "шт") {
            EXPECT_EQ(platform::FindForeignLine(ansiBytes(S(line)), CodePage::Oem).line, 0);
        }
    }
    // "шт" of CP1251 is a degree glued to a letter in CP866 ("°Є") and two letters of no word in
    // CP1125 ("ЇҐ"): no DOS text, and told as the Windows text it is.
    {
        const platform::ForeignLine found = platform::FindForeignLine(ansiBytes(S("шт")), CodePage::Oem);
        EXPECT_EQ(found.line, 1);
        EXPECT_EQ(found.page, QStringLiteral("CP1251"));
    }
    EXPECT_EQ(platform::FindForeignLine(oemBytes(S("Дом")), CodePage::Ansi).line, 0);   // "„®¬"
    for (const char* line : {"© Global Media 2024", "§ 5", "100 ‰"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(platform::FindForeignLine(ansiBytes(S(line)), CodePage::Oem).line, 0);
    }
    // A line of a page that happens to be valid UTF-8 ("Ні" of CP1251 is) is no UTF-8: UTF-8 reads
    // it as a letter of another alphabet. Real UTF-8 reads better than either page.
    const QByteArray ni = ansiBytes(S("Acme LLC\tНі\nGlobal Media LLC\tНі\n"));
    ASSERT_EQ(platform::Utf8ShapeOf(ni), platform::Utf8Shape::Utf8);
    EXPECT_FALSE(platform::ReadsAsUtf8({QByteArrayView(ni)}));
    for (const char* text : {"Intel® Core™ i5-12400", "Ні", "ТОВ «Мрія»", "© Global Media 2024", "Іваненко Ігор, Рівне"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(platform::ReadsAsUtf8({QByteArrayView(S(text).toUtf8())}));
    }
    // UTF-16 by its mark or, without one, by the NULs beside Latin letters, digits and blanks.
    const QString firms = S("ТОВ Соняшник\t30123456\r\nФОП Шевченко\t2345678901\r\n");
    EXPECT_EQ(platform::Utf16ShapeOf(utf16Bytes(firms, QStringConverter::Utf16LE, true)), platform::Utf16Shape::LittleEndian);
    EXPECT_EQ(platform::Utf16ShapeOf(utf16Bytes(firms, QStringConverter::Utf16LE, false)), platform::Utf16Shape::LittleEndian);
    EXPECT_EQ(platform::Utf16ShapeOf(utf16Bytes(firms, QStringConverter::Utf16BE, true)), platform::Utf16Shape::BigEndian);
    EXPECT_EQ(platform::Utf16ShapeOf(utf16Bytes(firms, QStringConverter::Utf16BE, false)), platform::Utf16Shape::BigEndian);
    EXPECT_EQ(platform::Utf16ShapeOf(ansiBytes(firms)), platform::Utf16Shape::None);
    EXPECT_EQ(platform::Utf16ShapeOf(QByteArray(1 << 20, '\0')), platform::Utf16Shape::None);
}

// A file whose letters are another page's, in whole or from one line on, is refused by name
// with the page it seems to be in and that line; it stays where it was, nothing of it is
// written, and the journal keeps it as refused. A byte-order mark says UTF-8, never data.
TEST_F(ImportTest, FilesOfAnotherCodePageAreRefusedByTheirPageAndLineAndKept)
{
    const QString firms = S("ТОВ Соняшник\t30123456\r\nФОП Шевченко Тарас\t2345678901\r\nПП «Їжак»\t12345678\r\n");
    const QString first = S("ТОВ Соняшник\t30123456\r\n"), second = S("ФОП Шевченко Тарас\t2345678901\r\n"),
                  third = S("ПП «Їжак»\t12345678\r\n");
    // The advice is only what can work: "«" and "»" are in no DOS page.
    const auto foreign = [](int line, const char* page, const char* profile, const char* advice) {
        const bool dos = *profile == 'D';
        return QStringLiteral("Файл «firms.txt», з рядка %1: текст записано в кодуванні %2, а профіль читає файли в "
                              "кодуванні %3 (кодова сторінка «%4»): його літери прочиталися б іншими літерами. Файл не "
                              "імпортовано і не видалено. ")
                   .arg(line)
                   .arg(S(page), dos ? S("CP866 або CP1125") : S("CP1251"), S(profile)) +
               S(advice);
    };
    const char* const toDos = "Виберіть у профілі кодову сторінку «Dos» або збережіть файл у кодуванні CP1251 і запустіть "
                              "імпорт знову.";
    // One line of another page: the file mixes pages, and no choice of the profile reads it.
    const auto mixes = [](int line, const char* page, const char* rest, const char* advice) {
        return QStringLiteral("Файл «firms.txt», рядок %1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: "
                              "файл змішує кодування, і літери однієї з частин прочиталися б іншими літерами. Файл не "
                              "імпортовано і не видалено. ")
                   .arg(line)
                   .arg(S(page), S(rest)) +
               S(advice);
    };
    const auto utf16Refusal = [](const char* encoding) {
        return QStringLiteral("Файл «firms.txt» записано в кодуванні %1 (так зберігають «Текст Юнікод» таблиці та інші "
                              "програми), а профіль читає файли в кодуванні CP1251 (кодова сторінка «Win»): у такому файлі "
                              "кожен символ займає два байти, і профіль прочитав би кожен байт як окремий символ. Файл не "
                              "імпортовано і не видалено. Збережіть його як текст у кодуванні CP1251 і запустіть імпорт знову.")
            .arg(S(encoding));
    };
    const QByteArray bom("\xEF\xBB\xBF");
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* codePage;
        QString refusal;
    };
    const Case cases[] = {
        {"CP866 through Win", oemBytes(firms), "Win", foreign(1, "CP866", "Win", toDos)},
        {"CP1251 through Dos", ansiBytes(firms), "Dos",
         foreign(1, "CP1251", "Dos", "Виберіть у профілі кодову сторінку «Win» і запустіть імпорт знову.")},
        {"CP1251 with a UTF-8 line, Win", ansiBytes(first) + second.toUtf8() + ansiBytes(third), "Win",
         mixes(2, "UTF-8", "CP1251", "Збережіть увесь файл в одному кодуванні, CP1251, і запустіть імпорт знову.")},
        {"CP866 with a UTF-8 line, Dos", oemBytes(first + second) + third.toUtf8(), "Dos",
         mixes(3, "UTF-8", "CP866",
               "Збережіть увесь файл в одному кодуванні, CP1251, виберіть у профілі кодову сторінку «Win» і запустіть імпорт "
               "знову.")},
        {"CP1251 with a CP866 line, Win", ansiBytes(first + second) + oemBytes(third), "Win",
         mixes(3, "CP866", "CP1251", "Збережіть увесь файл в одному кодуванні, CP1251, і запустіть імпорт знову.")},
        {"CP1251 with brands through Dos", ansiBytes(S("Intel® Core™ i5\t30123456\r\nBosch® GSR 12V\t12345678\r\n")), "Dos",
         foreign(1, "CP1251", "Dos", "Виберіть у профілі кодову сторінку «Win» і запустіть імпорт знову.")},
        {"CP866 with a CP1251 line, Dos", oemBytes(first) + ansiBytes(second) + oemBytes(third), "Dos",
         mixes(2, "CP1251", "CP866", "Збережіть увесь файл в одному кодуванні, CP866, і запустіть імпорт знову.")},
        {"UTF-16LE with its mark", utf16Bytes(firms, QStringConverter::Utf16LE, true), "Win", utf16Refusal("UTF-16LE")},
        {"UTF-16LE without a mark", utf16Bytes(firms, QStringConverter::Utf16LE, false), "Win", utf16Refusal("UTF-16LE")},
        {"UTF-16BE with its mark", utf16Bytes(firms, QStringConverter::Utf16BE, true), "Win", utf16Refusal("UTF-16BE")},
        {"UTF-8 mark before CP1251", bom + ansiBytes(firms), "Win",
         S("Файл «firms.txt» починається з позначки кодування UTF-8, але з рядка 1 його текст не є текстом UTF-8: файл "
           "змішує кодування, і його літери прочиталися б іншими літерами. Файл не імпортовано і не видалено. Збережіть "
           "його в кодуванні CP1251 без позначки UTF-8 і запустіть імпорт знову.")},
        {"UTF-8 mark before UTF-8, Dos", bom + firms.toUtf8(), "Dos",
         S("Файл «firms.txt» записано в кодуванні UTF-8, а профіль читає файли в кодуванні CP866 або CP1125 (кодова "
           "сторінка «Dos»): його літери прочиталися б іншими літерами. Файл не імпортовано і не видалено. Збережіть файл у "
           "кодуванні CP1251, виберіть у профілі кодову сторінку «Win» і запустіть імпорт знову.")},
    };
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    int entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int p = addProfile(S("FIRM"), 0, S("firms.txt"));
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        addField(p, S("F_SNAME"), 0, 0);
        addField(p, S("F_B_CODE"), 0, -1, S("\r\n"));
        put(S("firms.txt"), c.bytes);
        expectRefused(p, c.refusal + S("\r\n"), path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        expectEntries(++entries, c.refusal, c.bytes);
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
    }
    // Read in their own page, and a mark before text of ASCII letters alone (no data), they import.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* codePage;
        const char* name;
    } imported[] = {
        {"CP866 through Dos", oemBytes(firms), "Dos", "ФОП Шевченко Тарас"},
        {"CP1251 through Win", ansiBytes(firms), "Win", "ПП «Їжак»"},
        {"UTF-8 mark before ASCII", bom + QByteArray("Sonyashnyk LLC\t30123456\r\n"), "Win", "Sonyashnyk LLC"},
    };
    for (const auto& c : imported) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM FIRM");
        const int p = addProfile(S("FIRM"), 0, S("firms.txt"));
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        addField(p, S("F_SNAME"), 0, 0);
        addField(p, S("F_B_CODE"), 0, -1, S("\r\n"));
        put(S("firms.txt"), c.bytes);
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='%1'").arg(S(c.name))), 1);
        EXPECT_FALSE(QFile::exists(path));
    }
}

// DOS files through a "Dos" profile as users met them: CP866's degree after a number and an initial
// of CP1125 stored as written; a file with a UTF-8 line named by that line, the rest of it told as
// the page its words say; and, without the dictionaries, a file whose page only words could tell
// refused by that line with what to install, kept and nothing of it stored.
TEST_F(ImportTest, DosFilesAreStoredAsWrittenOrRefusedByTheLineThatCannotBeRead)
{
    const int p = addDosFirmProfile(S("F_ADDR_CITY"));
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    const struct {
        const char* text;
        platform::CodePage page;
    } stored[] = {
        {"Спирт етиловий 96°;12345678;Вiнниця\r\nВино столове 12°;22334455;Житомир\r\nкут 90°, сталь;1;Днiпро\r\n",
         platform::CodePage::Oem},
        {"ФОП Їжакевич;2;Вiнниця\r\nВага 20°;3;Житомир\r\n", platform::CodePage::Oem},
        {"ТОВ Мрія;4;Рівне\r\nбухгалтер Ковальчук Ґ.;5;Київ\r\n", platform::CodePage::OemUkrainian},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.text);
        exec("DELETE FROM FIRM");
        put(S("firms.txt"), platform::EncodeText(S(c.text), c.page));
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        QList<QStringList> expected;
        for (const QString& line : S(c.text).split(S("\r\n"), Qt::SkipEmptyParts)) expected << line.split(u';');
        EXPECT_EQ(storedFirms(), expected);
    }
    exec("DELETE FROM FIRM");
    // Eleven lines of CP1125 and a UTF-8 one: the UTF-8 line is named, whether the words of the rest
    // tell its page or not (then it is read in CP866, and the advice is a page that holds both).
    QByteArray untold, told;
    for (int i = 0; i < 11; ++i) {
        untold += platform::EncodeText(QStringLiteral("ПАТ Агроінвест-Агроінвест;%1;8495%2\r\n").arg(i + 1).arg(i),
                                       platform::CodePage::OemUkrainian);
        told += platform::EncodeText(QStringLiteral("ПАТ Агроінвест;%1;Херсон, вул. Перекопська\r\n").arg(i + 1),
                                     platform::CodePage::OemUkrainian);
    }
    const QByteArray utf8 = S("ТОВ Світанок;12;Київ\r\n").toUtf8();
    const QString mixes = S("Файл «firms.txt», рядок 12: текст записано в кодуванні UTF-8, а решта файлу — в кодуванні %1: "
                            "файл змішує кодування, і літери однієї з частин прочиталися б іншими літерами. Файл не "
                            "імпортовано і не видалено. Збережіть увесь файл в одному кодуванні, %2 і запустіть імпорт "
                            "знову.\r\n");
    const struct {
        QByteArray bytes;
        QString refusal;
    } refused[] = {
        {untold + utf8, mixes.arg(S("CP866"), S("CP1251, виберіть у профілі кодову сторінку «Win»"))},
        {told + utf8, mixes.arg(S("CP1125"), S("CP1125,"))},
    };
    for (const auto& c : refused) {
        put(S("firms.txt"), c.bytes);
        expectRefused(p, c.refusal, path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        QFile::remove(path);
    }
    testsupport::NoDictionariesScope noDictionaries;
    const QByteArray edn = platform::EncodeText(S("ТОВ Мрія;4;Рівне\r\nПАТ \"Єднання\";6;Одеса\r\n"), platform::CodePage::OemUkrainian);
    put(S("firms.txt"), edn);
    expectRefused(p,
                  S("Файл «firms.txt», рядок 2: кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «ПАТ "
                    "\"Їднання\";6;Одеса», CP1125 — «ПАТ \"Єднання\";6;Одеса»), і котре з них у файлі, можуть сказати лише "
                    "словники, за якими програма розпізнає слова, а їх не встановлено: файл не прочитано, щоб не записати "
                    "його літери навздогад. Файл не імпортовано і не видалено. Встановіть словники української, російської "
                    "та білоруської мов (пакети hunspell-uk, hunspell-ru, hunspell-be) командою «apt-get install "
                    "hunspell-uk hunspell-ru hunspell-be» від імені адміністратора і запустіть імпорт знову.\r\n"),
                  path);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), edn);
    kept.close();
    // What the letters tell is read without them: CP866's degree, CP1125's "і" after a consonant.
    QFile::remove(path);
    put(S("firms.txt"), platform::EncodeText(S("угол наклона 30°;7;Харьков\r\n"), platform::CodePage::Oem));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(storedFirms(), (QList<QStringList>{{S("угол наклона 30°"), S("7"), S("Харьков")}}));
}

// DBF tables whose texts are another page's than the one they are read in: the profile's for a
// table whose header names none, the header's for one that names it.
TEST_F(ImportTest, DbfTablesOfAnotherCodePageAreRefusedByTheirRecordAndColumn)
{
    const auto table = [&](const QString& path, platform::CodePage page, int languageDriver) {
        {
            platform::dbf::DbfWriter w(path, platform::dbf::Level::III,
                                       {platform::dbf::StandardField(S("F_SNAME"), 'C', 40),
                                        platform::dbf::StandardField(S("F_B_CODE"), 'C', 10)},
                                       page);
            w.appendRecord({S("Sonyashnyk"), S("30123456")});
            w.appendRecord({S("ТОВ Соняшник"), S("12345678")});
        }
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(29);
        f.write(QByteArray(1, char(languageDriver)));
    };
    struct Case {
        const char* what;
        platform::CodePage written;
        int languageDriver;
        const char* codePage;
        QString refusal;
    };
    const QString tail = S(": його літери прочиталися б іншими літерами. Файл не імпортовано і не видалено. ");
    const Case cases[] = {
        {"unmarked CP866 through Win", platform::CodePage::Oem, 0, "Win",
         S("Файл «firms.dbf», запис 2, стовпчик F_SNAME: текст записано в кодуванні CP866, а профіль читає файли в кодуванні "
           "CP1251 (кодова сторінка «Win»)") + tail +
             S("Виберіть у профілі кодову сторінку «Dos» або збережіть файл у кодуванні CP1251 і запустіть імпорт знову.")},
        {"unmarked CP1251 through Dos", platform::CodePage::Ansi, 0, "Dos",
         S("Файл «firms.dbf», запис 2, стовпчик F_SNAME: текст записано в кодуванні CP1251, а профіль читає файли в "
           "кодуванні CP866 або CP1125 (кодова сторінка «Dos»)") + tail +
             S("Виберіть у профілі кодову сторінку «Win» або збережіть файл у кодуванні CP866 і запустіть імпорт знову.")},
        {"CP1251 marked CP866", platform::CodePage::Ansi, 0x65, "Win",
         S("Файл «firms.dbf», запис 2, стовпчик F_SNAME: текст записано в кодуванні CP1251, а заголовок таблиці називає "
           "кодування CP866: його літери прочиталися б іншими літерами. Файл не імпортовано і не видалено. Збережіть "
           "таблицю в кодуванні CP1251 заново і запустіть імпорт знову.")},
    };
    const QString path = QDir(folder()).filePath(S("firms.dbf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int p = addProfile(S("FIRM"), 1, S("firms.dbf"));
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
        addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
        table(path, c.written, c.languageDriver);
        expectRefused(p, c.refusal + S("\r\n"), path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    }
    // A whole number of more digits than a number column keeps, by its record and column.
    {
        const int p = addProfile(S("FIRM"), 1, S("firms.dbf"));
        addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
        addDbfColumn(p, S("F_VAT"), S("F_B_VAT_VAL"), 0);
        {
            platform::dbf::DbfWriter w(path, platform::dbf::Level::III,
                                       {platform::dbf::StandardField(S("F_SNAME"), 'C', 40), {S("F_VAT"), 'N', 19, 0}},
                                       platform::CodePage::Ansi);
            w.appendRecord({S("ТОВ Соняшник"), qint64(20)});
            w.appendRecord({S("ФОП Шевченко"), qint64(1234567890123456789)});
        }
        expectRefused(p,
                      S("Файл «firms.dbf», запис 2, стовпчик F_VAT (_F_B_VAT_VAL_): значення «1234567890123456789» має 19 значущих "
                        "цифр, а поле зберігає число не більше ніж з 15 значущими цифрами: воно збереглося б з іншими "
                        "цифрами. Файл не імпортовано і не видалено.\r\n"),
                      path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    }
    // Marked in its own page, the table imports through either profile.
    const int p = addProfile(S("FIRM"), 1, S("firms.dbf"));
    set(p, S("IMP_F_CODEPAGE='Win'"));
    addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
    table(path, platform::CodePage::Oem, 0x65);
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Соняшник'")), 1);
}

// Files of real text as small firms keep them, each written in CP1251 and in CP866 (where the
// page holds it) as a text file and as a DBF table, and imported through "Win" and "Dos": read
// in their own page byte for byte; in the other page refused by name with the page they are in,
// kept, and nothing written; where nothing tells the pages apart, read in the profile's page.
TEST_F(ImportTest, RealFilesOfEitherPageAreReadByteForByteOrRefusedByTheirPage)
{
    struct RealFile {
        const char* what;
        QStringList lines;
        // The first line that reads better in the other page; 0: nothing tells the pages apart.
        int foreignLine;
        bool ansiOnly;      // signs CP866 has not
    };
    const QStringList firms{S("ТОВ «Соняшник»"),       S("ФОП Шевченко Тарас Григорович"), S("ПрАТ «Київстар»"),
                            S("АТ КБ «ПриватБанк»"),   S("ТзОВ «Галичина-Захід»"),         S("ТОВ «Нова Пошта»"),
                            S("ООО «Рыбка»"),          S("ДП «Укрспирт»"),                 S("КП «Київводоканал»"),
                            S("Приватне підприємство «Ґанок»")};
    QStringList firmsWithBrand = firms;
    firmsWithBrand[6] = S("Microsoft® Ukraine LLC");
    const RealFile files[] = {
        {"ten firms", firms, 1, false},
        {"ten firms, one of them a brand with ®", firmsWithBrand, 1, true},
        {"goods with brands and signs",
         {S("Intel® Core™ i5-12400"), S("Bosch® GSR 12V"), S("Coca-Cola® 0,5 л"), S("Samsung Galaxy S23™ чорний"),
          S("Windows® 11 Pro, ліцензія"), S("ціна — 1 200 € без ПДВ"), S("• доставка"), S("t° +5…+8, ± 0,5")},
         1, true},
        {"notes with signs", {S("© Global Media 2024"), S("§ 5"), S("100 ‰"), S("ТОВ «Мрія» © 2024"), S("див. § 5 договору")},
         4, true},
        {"goods in small letters",
         {S("ручка кулькова, синя"), S("рис"), S("щит"), S("шт"), S("ок"), S("так"), S("папір офісний а4, 500 аркушів"),
          S("цукор білий, 1 кг"), S("олія соняшникова рафінована"), S("хлеб ржаной")},
         1, false},
        {"short lines", {S("грн"), S("шт"), S("кг"), S("м"), S("ок"), S("так"), S("ні"), S("Так"), S("рис"), S("щит")}, 1, false},
        {"Latin text with a few Cyrillic words",
         {S("Delivery to Київ"), S("HP LaserJet Pro M404dn, гарантія 12 міс."), S("Apple iPhone 15, 128 GB, синій"),
          S("Logitech MX Master 3S мишка"), S("Wi-Fi роутер TP-Link Archer C6")},
         1, false},
        // Nothing tells these apart: "§" of CP1251 is "з" of CP866, "©" is "й", "‰" is "Й".
        {"Latin text with signs", {S("© Global Media 2024"), S("§ 5"), S("100 ‰")}, 0, true},
    };
    const auto textOf = [](const QStringList& lines, platform::CodePage page) {
        QByteArray bytes;
        for (const QString& line : lines) bytes += (page == platform::CodePage::Ansi ? ansiBytes(line) : oemBytes(line)) + "\r\n";
        return bytes;
    };
    const auto dbfOf = [](const QString& path, const QStringList& lines, platform::CodePage page) {
        {
            platform::dbf::DbfWriter w(path, platform::dbf::Level::III, {platform::dbf::StandardField(S("F_SNAME"), 'C', 100)},
                                       page);
            for (const QString& line : lines)
                w.appendRecord({page == platform::CodePage::Ansi ? line
                                                                 : platform::DecodeText(oemBytes(line), platform::CodePage::Oem)});
        }
        // No page named in the header, as DOS programs left it: the profile's page reads it.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(29);
        f.write(QByteArray(1, '\0'));
    };
    const QString tail = S(": його літери прочиталися б іншими літерами. Файл не імпортовано і не видалено. ");
    for (const RealFile& file : files)
        for (const platform::CodePage written : {platform::CodePage::Ansi, platform::CodePage::Oem}) {
            if (file.ansiOnly && written == platform::CodePage::Oem) continue;
            for (const bool dos : {false, true})
                for (const bool dbf : {false, true}) {
                    const platform::CodePage read = dos ? platform::CodePage::Oem : platform::CodePage::Ansi;
                    SCOPED_TRACE(QStringLiteral("%1, %2 through %3, %4")
                                     .arg(S(file.what), QLatin1String(platform::CodePageName(written)),
                                          dos ? S("Dos") : S("Win"), dbf ? S("DBF") : S("text"))
                                     .toStdString());
                    exec("DELETE FROM FIRM");
                    const QString name = dbf ? S("real.dbf") : S("real.txt");
                    const QString path = QDir(folder()).filePath(name);
                    const int p = addProfile(S("FIRM"), dbf ? 1 : 0, name);
                    set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(dos ? S("Dos") : S("Win")));
                    if (dbf) addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
                    else addField(p, S("F_SNAME"), 0, 0, S("\r\n"));
                    if (dbf) dbfOf(path, file.lines, written);
                    else put(name, textOf(file.lines, written));
                    QFile in(path);
                    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                    const QByteArray bytes = in.readAll();
                    in.close();
                    if (written != read && file.foreignLine > 0) {
                        const QString page = QLatin1String(platform::CodePageName(written));
                        const QString where = dbf ? QStringLiteral("Файл «real.dbf», запис %1, стовпчик F_SNAME").arg(file.foreignLine)
                                                  : QStringLiteral("Файл «real.txt», з рядка %1").arg(file.foreignLine);
                        // Saving in the profile's page is offered only where one of its pages holds the whole
                        // text (no DOS page has "«", "®" or "™"; CP866 has no "і").
                        const QString text = platform::DecodeText(textOf(file.lines, written), written);
                        QString savePage;
                        for (const platform::CodePage page :
                             dos ? QList{platform::CodePage::Oem, platform::CodePage::OemUkrainian} : QList{platform::CodePage::Ansi})
                            if (savePage.isEmpty() && platform::FirstUnencodable(text, page).isEmpty())
                                savePage = QLatin1String(platform::CodePageName(page));
                        expectRefused(p,
                                      where + QStringLiteral(": текст записано в кодуванні %1, а профіль читає файли в кодуванні "
                                                             "%2 (кодова сторінка «%3»)")
                                                  .arg(page, dos ? S("CP866 або CP1125") : S("CP1251"), dos ? S("Dos") : S("Win")) +
                                          tail + QStringLiteral("Виберіть у профілі кодову сторінку «%1»").arg(dos ? S("Win") : S("Dos")) +
                                          (savePage.isEmpty() ? QString()
                                                              : QStringLiteral(" або збережіть файл у кодуванні %1").arg(savePage)) +
                                          S(" і запустіть імпорт знову.\r\n"),
                                      path);
                        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
                        QFile kept(path);
                        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                        EXPECT_EQ(kept.readAll(), bytes);
                        continue;
                    }
                    // Read in the profile's page: the names as that page spells the file's bytes.
                    QString errors;
                    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
                    EXPECT_FALSE(QFile::exists(path));
                    QStringList expected;
                    for (const QString& line : file.lines)
                        expected << platform::DecodeText(written == platform::CodePage::Ansi ? ansiBytes(line) : oemBytes(line), read);
                    auto q = td1->NewQuery();
                    q->setSql(S("SELECT F_SNAME FROM FIRM ORDER BY F_KEY_ID"));
                    q->open();
                    QStringList stored;
                    for (; !q->eof(); q->next()) stored << q->field(0).asString();
                    q->close();
                    EXPECT_EQ(stored, expected);
                    // CP1251 holds every letter and sign of the lines as they were typed.
                    if (written == platform::CodePage::Ansi && read == written) {
                        EXPECT_EQ(stored, file.lines);
                    }
                }
        }
    // A table whose header names CP1251 is read in it through either profile, signs and all.
    for (const bool dos : {false, true}) {
        SCOPED_TRACE(dos ? "marked CP1251 through Dos" : "marked CP1251 through Win");
        exec("DELETE FROM FIRM");
        const QString path = QDir(folder()).filePath(S("marked.dbf"));
        const int p = addProfile(S("FIRM"), 1, S("marked.dbf"));
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(dos ? S("Dos") : S("Win")));
        addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
        {
            platform::dbf::DbfWriter w(path, platform::dbf::Level::III, {platform::dbf::StandardField(S("F_SNAME"), 'C', 100)},
                                       platform::CodePage::Ansi);
            for (const QString& line : firmsWithBrand) w.appendRecord({line});
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(29);
        f.write(QByteArray(1, char(0xC9)));
        f.close();
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='Microsoft® Ukraine LLC'")), 1);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), int(firmsWithBrand.size()));
    }
}

// Files another program wrote (Python's codecs, its own DBF writer) in the pages of Ukrainian DOS
// (CP1125), Russian DOS (CP866) and Windows (CP1251): Ukrainian, Russian and Latin names, as text
// with and without blank lines between and after the records and as DBF tables, through "Win"
// and "Dos". Each is read exactly as its page spells it, or refused by its file, its line or
// record and the page it is in, with only the advice that can work; a refused file stays as it
// was, nothing of it is written, and the journal keeps it as refused. No "Ў" ever stands for "І".
TEST_F(ImportTest, FilesOfEveryPageMadeByAnotherProgramAreReadExactlyOrRefusedByTheirPage)
{
    const QString made = m_dir.path() + S("/made");
    testsupport::MakeImportFixture("codepages", made);
    QFile manifestFile(made + S("/manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray manifest = QJsonDocument::fromJson(manifestFile.readAll()).array();
    ASSERT_FALSE(manifest.isEmpty());
    // Advice: choose the other page; or save the file in a page that holds every character.
    const QString toDos = S("Виберіть у профілі кодову сторінку «Dos» або збережіть файл у кодуванні CP1251 і запустіть "
                            "імпорт знову.");
    const QString toWin = S("Виберіть у профілі кодову сторінку «Win» і запустіть імпорт знову.");
    const QString toWinOr866 = S("Виберіть у профілі кодову сторінку «Win» або збережіть файл у кодуванні CP866 і "
                                 "запустіть імпорт знову.");
    const QString toWinOr1125 = S("Виберіть у профілі кодову сторінку «Win» або збережіть файл у кодуванні CP1125 і "
                                  "запустіть імпорт знову.");
    struct Refusal {
        const char* page;   // nullptr: read exactly
        int line;           // or record of a table
        const char* column;
        QString advice;
        QString message = {};   // the whole message, where it is not of the page and the profile
    };
    // A text of one page with a line of another, a table with a text of the other DOS page: the
    // file mixes them. Either profile names the same line and advises saving the whole file in
    // one page that holds every letter, the page of the rest first.
    const auto mixes = [](const char* place, const char* page, const char* rest, const char* savePage, const char* choose) {
        return QStringLiteral("%1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: файл змішує "
                              "кодування, і літери однієї з частин прочиталися б іншими літерами. Файл не імпортовано і не "
                              "видалено. Збережіть увесь файл в одному кодуванні, %4,%5 і запустіть імпорт знову.")
            .arg(S(place), S(page), S(rest), S(savePage),
                 *choose ? QStringLiteral(" виберіть у профілі кодову сторінку «%1»").arg(S(choose)) : QString());
    };
    // Ukrainian letters with "«»" that no DOS page has: only CP1251 holds them.
    const auto mixesUtf8 = [](const char* choose) {
        return S("Файл «firms.txt» записано в кодуванні UTF-8, але рядок 3 — ні: файл змішує кодування, і літери однієї з "
                 "частин прочиталися б іншими літерами. Файл не імпортовано і не видалено. Збережіть увесь файл в одному "
                 "кодуванні, CP1251,%1 і запустіть імпорт знову.")
            .arg(*choose ? QStringLiteral(" виберіть у профілі кодову сторінку «%1»").arg(S(choose)) : QString());
    };
    const Refusal exact{nullptr, 0, nullptr, {}};
    struct Verdict {
        const char* file;
        Refusal win, dos;
    };
    const Verdict verdicts[] = {
        {"ukr.cp1125.txt", {"CP1125", 1, nullptr, toDos}, exact},
        {"ukr_blank.cp1125.txt", {"CP1125", 1, nullptr, toDos}, exact},
        {"ukr.cp1125.dbf", {"CP1125", 1, "NAME", toDos}, exact},
        {"ukr_marked866.cp1125.dbf", exact, exact},
        {"ukr.cp866.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"ukr_blank.cp866.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"ukr.cp866.dbf", {"CP866", 1, "NAME", toDos}, exact},
        {"ukr.cp1251.txt", exact, {"CP1251", 1, nullptr, toWin}},
        {"ukr_blank.cp1251.txt", exact, {"CP1251", 1, nullptr, toWin}},
        {"ukr.cp1251.dbf", exact, {"CP1251", 1, "NAME", toWin}},
        // Russian letters are alike in both DOS pages.
        {"rus.cp1125.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"rus_blank.cp1125.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"rus.cp1125.dbf", {"CP866", 1, "NAME", toDos}, exact},
        {"rus.cp866.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"rus_blank.cp866.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"rus.cp866.dbf", {"CP866", 1, "NAME", toDos}, exact},
        {"rus.cp1251.txt", exact, {"CP1251", 1, nullptr, toWinOr866}},
        {"rus_blank.cp1251.txt", exact, {"CP1251", 1, nullptr, toWinOr866}},
        {"rus.cp1251.dbf", exact, {"CP1251", 1, "NAME", toWinOr866}},
        // "Ні" of CP1251 is valid UTF-8 too ("ͳ"), but reads as no word of any language.
        {"latin.cp1125.txt", {"CP1125", 1, nullptr, toDos}, exact},
        {"latin_blank.cp1125.txt", {"CP1125", 1, nullptr, toDos}, exact},
        {"latin.cp1125.dbf", {"CP1125", 1, "CITY", toDos}, exact},
        {"latin.cp866.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"latin_blank.cp866.txt", {"CP866", 1, nullptr, toDos}, exact},
        {"latin.cp866.dbf", {"CP866", 1, "CITY", toDos}, exact},
        {"latin.cp1251.txt", exact, {"CP1251", 1, nullptr, toWinOr1125}},
        {"latin_blank.cp1251.txt", exact, {"CP1251", 1, nullptr, toWinOr1125}},
        {"latin.cp1251.dbf", exact, {"CP1251", 1, "CITY", toWinOr1125}},
        // Russian lines of CP866 and a Ukrainian one of CP1125 are one text of CP1125.
        {"mixed.cp866.cp1125.txt", {"CP1125", 1, nullptr, toDos}, exact},
        {"mixed.cp1251.cp1125.txt", {"CP1125", 3, nullptr, {}, mixes("Файл «firms.txt», рядок 3", "CP1125", "CP1251", "CP1251", "")},
         {"CP1125", 3, nullptr, {}, mixes("Файл «firms.txt», рядок 3", "CP1125", "CP1251", "CP1251", "Win")}},
        // The DOS page is the one of the file's DOS text: its third line of CP1251 is named. CP866
        // would lose the file's "І".
        {"mixed.cp1125.cp1251.txt", {"CP1251", 3, nullptr, {}, mixes("Файл «firms.txt», рядок 3", "CP1251", "CP1125", "CP1125", "Dos")},
         {"CP1251", 3, nullptr, {}, mixes("Файл «firms.txt», рядок 3", "CP1251", "CP1125", "CP1125", "")}},
        // A line of CP866 in CP1125 text: "ПП Європа" would be stored "ПП Ґвропа".
        {"mixed.cp1125.cp866.txt", {"CP866", 2, nullptr, {}, mixes("Файл «firms.txt», рядок 2", "CP866", "CP1125", "CP1125", "Dos")},
         {"CP866", 2, nullptr, {}, mixes("Файл «firms.txt», рядок 2", "CP866", "CP1125", "CP1125", "")}},
        {"mixed.cp1125.cp866.dbf",
         {"CP866", 2, "NAME", {}, mixes("Файл «firms.dbf», запис 2, стовпчик NAME", "CP866", "CP1125", "CP1125", "Dos")},
         {"CP866", 2, "NAME", {}, mixes("Файл «firms.dbf», запис 2, стовпчик NAME", "CP866", "CP1125", "CP1125", "")}},
        {"mixed.utf8.cp1251.txt", {"UTF-8", 3, nullptr, {}, mixesUtf8("")}, {"UTF-8", 3, nullptr, {}, mixesUtf8("Win")}},
    };
    ASSERT_EQ(qsizetype(std::size(verdicts)), manifest.size());
    for (const Verdict& v : verdicts) {
        QJsonObject file;
        for (const QJsonValue& f : manifest)
            if (f[S("file")].toString() == S(v.file)) file = f.toObject();
        ASSERT_FALSE(file.isEmpty()) << v.file;
        const bool dbf = file[S("kind")].toString() == S("dbf");
        QFile source(made + u'/' + S(v.file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        for (const bool dos : {false, true}) {
            const Refusal& refusal = dos ? v.dos : v.win;
            SCOPED_TRACE(QStringLiteral("%1 through %2").arg(S(v.file), dos ? S("Dos") : S("Win")).toStdString());
            exec("DELETE FROM IE_LOG_DOC");
            exec("DELETE FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE'");
            exec("DELETE FROM IE_LOG_FILE");
            exec("DELETE FROM FIRM");
            const QString name = dbf ? S("firms.dbf") : S("firms.txt");
            const QString path = QDir(folder()).filePath(name);
            const int p = addProfile(S("FIRM"), dbf ? 1 : 0, name);
            set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(dos ? S("Dos") : S("Win")));
            if (dbf) {
                addDbfColumn(p, S("NAME"), S("F_SNAME"), 0, 0);
                addDbfColumn(p, S("CODE"), S("F_B_CODE"), 0);
                addDbfColumn(p, S("CITY"), S("F_ADDR_CITY"), 0);
            } else {
                addField(p, S("F_SNAME"), 0, 0, S(";"));
                addField(p, S("F_B_CODE"), 0, -1, S(";"));
                addField(p, S("F_ADDR_CITY"), 0, -1, S("\r\n"));
            }
            put(name, bytes);
            if (refusal.page) {
                const QString where = dbf ? QStringLiteral("Файл «firms.dbf», запис %1, стовпчик %2").arg(refusal.line).arg(S(refusal.column))
                                          : QStringLiteral("Файл «firms.txt», з рядка %1").arg(refusal.line);
                const QString message =
                    !refusal.message.isEmpty()
                        ? refusal.message
                        : where + QStringLiteral(": текст записано в кодуванні %1, а профіль читає файли в кодуванні %2: його "
                                                 "літери прочиталися б іншими літерами. Файл не імпортовано і не видалено. ")
                                          .arg(S(refusal.page), dos ? S("CP866 або CP1125 (кодова сторінка «Dos»)")
                                                                    : S("CP1251 (кодова сторінка «Win»)")) +
                              refusal.advice;
                expectRefused(p, message + S("\r\n"), path);
                EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
                expectEntries(1, message, bytes);
                QFile kept(path);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), bytes);
                QFile::remove(path);
                continue;
            }
            QString errors;
            ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
            EXPECT_FALSE(QFile::exists(path));
            QList<QStringList> records;
            for (const QJsonValue& record : file[S("records")].toArray()) {
                QStringList values;
                for (const QJsonValue& v : record.toArray()) values << v.toString();
                records << values;
            }
            EXPECT_EQ(storedFirms(), records);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM WHERE F_SNAME CONTAINING 'Ў' OR F_ADDR_CITY CONTAINING 'ў'")), 0);
        }
    }
}

// A file of one page with a line of another is refused by that line, its page and the page of the
// rest, with one advice through either profile: save the whole file in one page that holds every
// letter of it. The file saved so (its text written whole in the page named) imports through the
// profile's page the advice names, every letter as it was written; never a page that would lose
// one ("І" in CP866, "«" in either DOS page).
TEST_F(ImportTest, AFileThatMixesPagesSavedWholeAsAdvisedImportsWithEveryLetter)
{
    using Line = std::pair<QString, const char*>;   // a firm's line and the page it is written in
    const QString ivanenko = S("ФОП Іваненко Ігор;3012345678;Рівне"), gudzyk = S("ТОВ Ґудзик;55555555;Біла Церква"),
                  yizhak = S("ПП Їжакевич Єва;12345678;Житомир"), grand = S("ТОВ «Ґранд Євробуд»;30123456;Київ"),
                  europe = S("ПП Європа;22334455;Одеса"), rybka = S("ООО Рыбка;30123456;Москва"),
                  shchukin = S("ИП Щукин Эдуард;2345678901;Екатеринбург");
    const auto mixes = [](int line, const char* page, const char* rest, const char* savePage, const char* choose) {
        return QStringLiteral("Файл «firms.txt», рядок %1: текст записано в кодуванні %2, а решта файлу — в кодуванні %3: "
                              "файл змішує кодування, і літери однієї з частин прочиталися б іншими літерами. Файл не "
                              "імпортовано і не видалено. Збережіть увесь файл в одному кодуванні, %4,%5 і запустіть імпорт "
                              "знову.")
            .arg(line)
            .arg(S(page), S(rest), S(savePage),
                 *choose ? QStringLiteral(" виберіть у профілі кодову сторінку «%1»").arg(S(choose)) : QString());
    };
    struct Case {
        const char* what;
        QList<Line> lines;
        const char* codePage;
        QString refusal;
    };
    const Case cases[] = {
        {"CP1125 with a CP1251 line, Dos", {{ivanenko, "CP1125"}, {yizhak, "CP1251"}, {gudzyk, "CP1125"}}, "Dos",
         mixes(2, "CP1251", "CP1125", "CP1125", "")},
        {"CP1125 with a CP1251 line, Win", {{ivanenko, "CP1125"}, {yizhak, "CP1251"}, {gudzyk, "CP1125"}}, "Win",
         mixes(2, "CP1251", "CP1125", "CP1125", "Dos")},
        {"CP866 with a CP1251 line of letters CP866 lacks, Dos", {{rybka, "CP866"}, {shchukin, "CP866"}, {ivanenko, "CP1251"}},
         "Dos", mixes(3, "CP1251", "CP866", "CP1125", "")},
        {"CP1125 with a UTF-8 line of quotes no DOS page has, Dos",
         {{ivanenko, "CP1125"}, {grand, "UTF-8"}, {yizhak, "CP1125"}}, "Dos", mixes(2, "UTF-8", "CP1125", "CP1251", "Win")},
        {"CP1125 with a UTF-8 line of quotes no DOS page has, Win",
         {{ivanenko, "CP1125"}, {grand, "UTF-8"}, {yizhak, "CP1125"}}, "Win", mixes(2, "UTF-8", "CP1125", "CP1251", "")},
        {"CP1251 with a CP866 line, Win", {{grand, "CP1251"}, {gudzyk, "CP1251"}, {europe, "CP866"}}, "Win",
         mixes(3, "CP866", "CP1251", "CP1251", "")},
        {"CP1125 with a CP866 line, Dos", {{ivanenko, "CP1125"}, {europe, "CP866"}, {gudzyk, "CP1125"}}, "Dos",
         mixes(2, "CP866", "CP1125", "CP1125", "")},
        {"CP1125 with a CP866 line, Win", {{ivanenko, "CP1125"}, {europe, "CP866"}, {gudzyk, "CP1125"}}, "Win",
         mixes(2, "CP866", "CP1125", "CP1125", "Dos")},
        {"UTF-8 with a CP1251 line, Dos", {{grand, "UTF-8"}, {ivanenko, "UTF-8"}, {yizhak, "CP1251"}, {gudzyk, "UTF-8"}}, "Dos",
         S("Файл «firms.txt» записано в кодуванні UTF-8, але рядок 3 — ні: файл змішує кодування, і літери однієї з частин "
           "прочиталися б іншими літерами. Файл не імпортовано і не видалено. Збережіть увесь файл в одному кодуванні, "
           "CP1251, виберіть у профілі кодову сторінку «Win» і запустіть імпорт знову.")},
    };
    const auto bytesIn = [](const QString& text, const QString& page) {
        if (page == QLatin1String("UTF-8")) return text.toUtf8();
        return platform::EncodeText(text, page == QLatin1String("CP866")    ? platform::CodePage::Oem
                                          : page == QLatin1String("CP1125") ? platform::CodePage::OemUkrainian
                                                                            : platform::CodePage::Ansi);
    };
    const QRegularExpression advice(S("Збережіть увесь файл в одному кодуванні, (CP\\d+),(?: виберіть у профілі кодову "
                                      "сторінку «(\\w+)»)? і запустіть імпорт знову\\.$"));
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM FIRM");
        const int p = addProfile(S("FIRM"), 0, S("firms.txt"));
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        addField(p, S("F_SNAME"), 0, 0, S(";"));
        addField(p, S("F_B_CODE"), 0, -1, S(";"));
        addField(p, S("F_ADDR_CITY"), 0, -1, S("\r\n"));
        QByteArray bytes;
        QString text;
        QStringList lines;
        for (const Line& line : c.lines) {
            bytes += bytesIn(line.first + S("\r\n"), S(line.second));
            text += line.first + S("\r\n");
            lines << line.first;
        }
        put(S("firms.txt"), bytes);
        expectRefused(p, c.refusal + S("\r\n"), path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        // Followed: the text saved whole in the page named, read through the profile's page named.
        const QRegularExpressionMatch advised = advice.match(c.refusal);
        ASSERT_TRUE(advised.hasMatch()) << c.refusal.toStdString();
        if (!advised.captured(2).isEmpty()) set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(advised.captured(2)));
        put(S("firms.txt"), bytesIn(text, advised.captured(1)));
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(path));
        QStringList stored;
        for (const QStringList& firm : storedFirms()) stored << firm.join(u';');
        EXPECT_EQ(stored, lines);
    }
}

// A sign of a DOS file that the database has no character for is refused by its line and field,
// saying what to put in its place; the file with the sign replaced so imports.
TEST_F(ImportTest, ASignTheDatabaseCannotKeepIsRefusedWithWhatToPutInItsPlace)
{
    const int p = addDosFirmProfile(S("F_NOTES"));
    // A frame line of DOS, which CP1251 has no sign for.
    const QString text = S("ТОВ Сонечко;12345678;Плита 2─3 м\r\nПП Гамма;33333333;Одеса\r\n");
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    put(S("firms.txt"), platform::EncodeText(text, platform::CodePage::Oem));
    const QString refusal = S("Файл «firms.txt», запис 1, рядок 1, поле 3 (_F_NOTES_): значення «Плита 2─3 м» містить символ "
                              "«─» (U+2500), якого не може зберегти база даних. Файл не імпортовано і не видалено. Замініть у "
                              "файлі символ «─» символом, який зберігає база даних (наприклад, «-», «|» або «+»), або "
                              "приберіть його і запустіть імпорт знову.");
    expectRefused(p, refusal + S("\r\n"), path);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
    // Each character the message suggests, put in its place, imports.
    const QString suggested = refusal.section(S("(наприклад, "), 1).section(u')', 0, 0);
    QStringList standIns;
    for (const QRegularExpressionMatch& m : QRegularExpression(S("«([^»]+)»")).globalMatch(suggested)) standIns << m.captured(1);
    ASSERT_EQ(standIns, (QStringList{S("-"), S("|"), S("+")}));
    for (const QString& standIn : standIns) {
        SCOPED_TRACE(standIn.toStdString());
        exec("DELETE FROM FIRM");
        put(S("firms.txt"), platform::EncodeText(QString(text).replace(S("─"), standIn), platform::CodePage::Oem));
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ТОВ Сонечко'")).toString(), S("Плита 2") + standIn + S("3 м"));
        EXPECT_FALSE(QFile::exists(path));
    }
}

// CP866's "∙" (0xF9), which CP1251 lacks, is stored as CP1251's "·" (0xB7), as Windows' OEM-to-ANSI
// conversion gives it: in a "Dos" text ("кВт∙год", "2∙3"), in a DBF table whose header names CP866
// through either page of a profile and in one without a page through "Dos". In CP1125 the byte is
// "ї", which stays a letter.
TEST_F(ImportTest, TheDosDotIsStoredAsTheWindowsOneWhereverCp866TextHoldsIt)
{
    const QString text = S("ТОВ Енергозбут;12345678;тариф за кВт∙год\r\nПП Гамма;33333333;Плита 2∙3 м\r\n"
                           "ФОП Шевченко;44444444;Київ\r\n");
    const auto dbfOf = [&](const QString& name, platform::CodePage page, bool marked) {
        const QString path = m_dir.path() + u'/' + name;
        {
            platform::dbf::DbfWriter w(path, platform::dbf::Level::III,
                                       {platform::dbf::StandardField(S("F_SNAME"), 'C', 40),
                                        platform::dbf::StandardField(S("F_B_CODE"), 'C', 10),
                                        platform::dbf::StandardField(S("F_NOTES"), 'C', 40)},
                                       page);
            w.appendRecord({S("ТОВ Енергозбут"), S("12345678"), S("тариф за кВт∙год")});
            w.appendRecord({S("ПП Гамма"), S("33333333"), S("Плита 2∙3 м")});
            w.appendRecord({S("ФОП Шевченко"), S("44444444"), S("Київ")});
        }
        if (!marked) {
            // DOS programs left the header's page byte 0.
            QFile f(path);
            if (f.open(QIODevice::ReadWrite) && f.seek(29)) f.write(QByteArray(1, '\0'));
        }
        return path;
    };
    struct Case {
        const char* what;
        QString dbf;   // empty: the text file
        const char* codePage;
    };
    const Case cases[] = {
        {"Dos text", QString(), "Dos"},
        {"DBF marked CP866, Dos profile", dbfOf(S("marked.dbf"), platform::CodePage::Oem, true), "Dos"},
        {"DBF marked CP866, Win profile", dbfOf(S("marked.dbf"), platform::CodePage::Oem, true), "Win"},
        {"DBF without its page, Dos profile", dbfOf(S("unmarked.dbf"), platform::CodePage::Oem, false), "Dos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM FIRM");
        const QString name = c.dbf.isEmpty() ? S("firms.txt") : S("firms.dbf");
        const int p = addProfile(S("FIRM"), c.dbf.isEmpty() ? 0 : 1, name);
        set(p, QStringLiteral("IMP_F_CODEPAGE='%1'").arg(S(c.codePage)));
        if (c.dbf.isEmpty()) {
            addField(p, S("F_SNAME"), 0, 0, S(";"));
            addField(p, S("F_B_CODE"), 0, -1, S(";"));
            addField(p, S("F_NOTES"), 0, -1, S("\r\n"));
            put(name, platform::EncodeText(text, platform::CodePage::Oem));
        } else {
            addDbfColumn(p, S("F_SNAME"), S("F_SNAME"), 0, 0);
            addDbfColumn(p, S("F_B_CODE"), S("F_B_CODE"), 0);
            addDbfColumn(p, S("F_NOTES"), S("F_NOTES"), 0);
            QFile::remove(QDir(folder()).filePath(name));
            ASSERT_TRUE(QFile::copy(c.dbf, QDir(folder()).filePath(name)));
        }
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ТОВ Енергозбут'")).toString(), S("тариф за кВт·год"));
        EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ПП Гамма'")).toString(), S("Плита 2·3 м"));
        EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ФОП Шевченко'")).toString(), S("Київ"));
        EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(name)));
    }
    // In CP1125 the byte is "ї": a file of that page keeps its letter.
    exec("DELETE FROM FIRM");
    const int p = addDosFirmProfile(S("F_NOTES"));
    put(S("firms.txt"), platform::EncodeText(S("ТОВ Мрія;12345678;Київ, доставка їжі\r\n"), platform::CodePage::OemUkrainian));
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ТОВ Мрія'")).toString(), S("Київ, доставка їжі"));
}

// The DOS files users met, kept as their programs wrote them, through a "Dos" profile (name, code,
// note, a tab between them): each whose letters or words tell its page is stored as written
// ("Отвод стальной 90°х76", "ФОП Петренко І.", "подарунок для сім'ї", "кВт·год"); one nothing of which
// tells its page ("СТОВ Агроінвест", "ФОП Ковальчук Є." alone), and one whose line of CP1125 only a
// name tells among lines of CP866 ("ФОП Савчук Єлизавета"), are refused naming both readings of that
// line, nothing stored and the file kept: no one is there to say which is right; a Belarusian line in
// a file of CP1125 is refused by that line.
TEST_F(ImportTest, DosFilesUsersMetAreStoredAsWrittenOrRefusedNamingBothReadingsWhereNothingTells)
{
    const int p = addProfile(S("FIRM"), 0, S("firms.txt"));
    set(p, S("IMP_F_CODEPAGE='Dos'"));
    addField(p, S("F_SNAME"), 0, 0);
    // The files begin with their column titles, read as a record like the rest: their «Код» is
    // a text, no code the EDRPOU field would take; the firm's own code of another program is.
    addField(p, S("F_SAP_BP"), 0);
    addField(p, S("F_NOTES"), 0, -1, S("\r\n"));
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    const auto readings = [](const char* oem, const char* ukrainian) {
        return S("кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «%1», CP1125 — «%2»)")
            .arg(S(oem), S(ukrainian));
    };
    const QString kept = S(": файл не прочитано, щоб не записати його літери навздогад. Файл не імпортовано і не видалено. "
                           "Збережіть файл у правильному прочитанні в кодуванні CP1251, виберіть у профілі кодову сторінку "
                           "«Win» і запустіть імпорт знову.\r\n");
    struct Case {
        const char* file;
        QStringList stored;   // name|note of each firm stored; empty: the file refused
        QString refusal;
    };
    const QList<Case> cases = {
        {"degree-x.cp866.txt", {S("Отвод стальной 90°х76|ГОСТ 17375"), S("Труба стальная 57х3,5|склад №2")}, {}},
        {"initials.cp1125.txt", {S("ФОП Петренко І.|"), S("ФОП Мазур Ї.|"), S("ФОП Вакуленко Є. І.|")}, {}},
        {"family.cp1125.txt",
         {S("ТОВ Затишок|подарунок для сім'ї"), S("ПП Садиба|на подвір'ї"), S("ФОП Пухова Марія|подушки на пір'ї"),
          S("ФОП Коваль Петро|для Мар'ї"), S("ТОВ Степ|Ананьїв"), S("ПП Майстер|Ґвинтик")},
         {}},
        {"kvt.cp866.txt", {S("ПП Енергозбут|тариф за кВт·год, плита 2·3 м")}, {}},
        {"undecided.cp1125.txt", {},
         S("Файл «firms.txt», рядок 1: ") + readings("СТОВ Агроўнвест 37890123", "СТОВ Агроінвест 37890123") +
             S(", і ні слова, ні літери файлу не кажуть, котре з них у файлі") + kept},
        {"initial-alone.cp1125.txt", {},
         S("Файл «firms.txt», рядок 1: ") + readings("ФОП Ковальчук Ї. 2045678901", "ФОП Ковальчук Є. 2045678901") +
             S(", і ні слова, ні літери файлу не кажуть, котре з них у файлі") + kept},
        {"name-mixed.cp866.txt", {},
         S("Файл «firms.txt», рядок 4: ") +
             readings("ФОП Савчук Їлизавета 2078901234 Одеса", "ФОП Савчук Єлизавета 2078901234 Одеса") +
             S(", решта файлу записана в кодуванні CP866, а що цей текст записано в CP1125, каже лише ім'я, яке словник "
               "знає тільки в прочитанні CP1125: котре з них у ньому, слова не кажуть напевно") + kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        exec("DELETE FROM FIRM");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(S(VEDARII_SOURCE_DIR "/tests/platform/data/dos/") + S(c.file), path));
        if (!c.refusal.isEmpty()) {
            expectRefused(p, c.refusal, path);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
            continue;
        }
        QString errors;
        ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
        for (const QString& firm : c.stored)
            EXPECT_EQ(value(S("SELECT COALESCE(F_NOTES, '') FROM FIRM WHERE F_SNAME='%1'").arg(firm.section(u'|', 0, 0)))
                          .toString(),
                      firm.section(u'|', 1))
                << firm.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(S(VEDARII_SOURCE_DIR "/tests/platform/data/dos/belarusian-mixed.cp1125.txt"), path));
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    EXPECT_TRUE(errors.startsWith(S("Файл «firms.txt», рядок 4: текст записано в кодуванні CP866, а решта файлу — в "
                                    "кодуванні CP1125")))
        << errors.toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

// Through a "Dos" profile, a file that mixes the two DOS pages is refused by the text of the page
// fewer of its records are in, a table's record counted once however many of its cells tell: six
// records of CP866 and one of CP1125 whose four texts tell name that one, the rest being CP866.
// Where as many lines, or records, are of each page, neither is the rest of the file: the first of
// each is named, the one met first first. The file stays, nothing of it is written.
TEST_F(ImportTest, AMixedDosFileIsRefusedByTheRecordsOfThePageFewerOfThemAreIn)
{
    const QString made = m_dir.path() + S("/mixed");
    testsupport::MakeImportFixture("mixedrecords", made);
    const QString advice = S("Файл не імпортовано і не видалено. Збережіть увесь файл в одному кодуванні, CP1125, і "
                             "запустіть імпорт знову.");
    const QString rest = S(": файл змішує кодування, і літери однієї з частин прочиталися б іншими літерами. ") + advice;
    const QString even = S(": файл змішує кодування DOS, і жодного з них у ньому не більше, ніж іншого: літери однієї з "
                           "частин прочиталися б іншими літерами. ") +
                         advice;
    struct Case {
        const char* file;
        QString refusal;
    };
    const Case cases[] = {
        {"six.one.dbf", S("Файл «firms.dbf», запис 7, стовпчик NAME: текст записано в кодуванні CP1125, а решта файлу — в "
                          "кодуванні CP866") +
                            rest},
        {"even.txt", S("Файл «firms.txt», рядок 2: текст записано в кодуванні CP1125, а рядок 3 — в кодуванні CP866") + even},
        {"even.dbf", S("Файл «firms.dbf», запис 1, стовпчик NAME: текст записано в кодуванні CP1125, а запис 2, стовпчик "
                       "NAME — в кодуванні CP866") +
                         even},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bool dbf = QString::fromLatin1(c.file).endsWith(S(".dbf"));
        const QString name = dbf ? S("firms.dbf") : S("firms.txt");
        const int p = addProfile(S("FIRM"), dbf ? 1 : 0, name);
        set(p, S("IMP_F_CODEPAGE='Dos'"));
        if (dbf) {
            addDbfColumn(p, S("NAME"), S("F_SNAME"), 0, 0);
            addDbfColumn(p, S("CODE"), S("F_B_CODE"), 0);
            addDbfColumn(p, S("CITY"), S("F_ADDR_CITY"), 0);
        } else {
            addField(p, S("F_SNAME"), 0, 0);
            addField(p, S("F_B_CODE"), 0, -1);
            addField(p, S("F_ADDR_CITY"), 0, -1, S("\r\n"));
        }
        QFile source(made + u'/' + QLatin1String(c.file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        put(name, bytes);
        const QString path = QDir(folder()).filePath(name);
        expectRefused(p, c.refusal + S("\r\n"), path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        kept.close();
        QFile::remove(path);
    }
}

// Clean DOS files as Python's encoders write them, a few of each kind (Ukrainian of CP1125, Russian
// of CP866, Ukrainian as CP866 programs wrote it with "Ївга" among its names, Belarusian of CP866
// with "поўная"), of three vocabularies (firms; the trade of "Агроінвест", "ґратки", "ўпакоўка"; the
// farm, pharmacy and village whose bytes stand in every role, "Спирт етиловий 96°", "Скиба Ґ."):
// imported through a "Dos" profile, every firm is stored as written and the file is removed. A file
// of one page with a line of the other is refused by that line and kept.
TEST_F(ImportTest, CleanDosFilesOfEveryKindAreStoredAsWrittenAndMixedOnesRefusedByTheirLine)
{
    const int p = addProfile(S("FIRM"), 0, S("firms.txt"));
    set(p, S("IMP_F_CODEPAGE='Dos'"));
    addField(p, S("F_SNAME"), 0, 0, S(";"));
    addField(p, S("F_B_CODE"), 0, -1, S(";"));
    addField(p, S("F_ADDR_CITY"), 0, -1, S(";"));
    addField(p, QString(), 0, -1, S("\r\n"));   // the note, passed over
    const QString path = QDir(folder()).filePath(S("firms.txt"));
    for (const auto vocabulary :
         {testsupport::DosVocabulary::Firms, testsupport::DosVocabulary::Trade, testsupport::DosVocabulary::Roles}) {
        const QString made = m_dir.path() + (vocabulary == testsupport::DosVocabulary::Firms   ? S("/made")
                                             : vocabulary == testsupport::DosVocabulary::Trade ? S("/trade")
                                                                                              : S("/roles"));
        const QJsonArray manifest = testsupport::MakeDosCorpus(made, 4, false, vocabulary);
        int stored = 0, refused = 0;
        for (const QJsonValue& entry : manifest) {
            const QJsonObject o = entry.toObject();
            const QString kind = o[S("kind")].toString();
            // Files whose words read alike in both pages, or whose words cannot tell them, are judged
            // in the code pages' own test; of the files that mix pages, a few with one line of the other.
            const QJsonArray lines = o[S("lines")].toArray();
            const bool untold = o.contains(S("tells")) && !o[S("tells")].toBool() && o[S("differ")].toBool();
            if (o[S("either")].toBool() || untold || (kind == S("mixed") && (refused >= 4 || lines.size() > 1))) continue;
            SCOPED_TRACE(o[S("file")].toString().toStdString());
            QFile source(made + u'/' + o[S("file")].toString());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            exec("DELETE FROM IE_LOG_DOC");
            exec("DELETE FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE'");
            exec("DELETE FROM IE_LOG_FILE");
            exec("DELETE FROM FIRM");
            put(S("firms.txt"), bytes);
            QString errors;
            if (kind == S("mixed")) {
                EXPECT_FALSE(run(p, &errors));
                // Named by the pasted line as the other page, or, where the pasted lines are the
                // more, by a line of the file's own page; where they are as many as those of the
                // file's own page that tell, by the first line of each, the one met first first.
                const int line = o.contains(S("pasted")) ? o[S("pasted")].toInt()
                                 : lines.isEmpty()           ? o[S("line")].toInt()
                                                             : lines.first().toInt();
                static const QRegularExpression refusal(
                    S("^Файл «firms.txt», рядок (\\d+): текст записано в кодуванні (CP\\d+), а решта файлу — в кодуванні "
                      "(CP\\d+):"));
                static const QRegularExpression even(
                    S("^Файл «firms.txt», рядок (\\d+): текст записано в кодуванні (CP\\d+), а рядок (\\d+) — в кодуванні "
                      "(CP\\d+): файл змішує кодування DOS, і жодного з них у ньому не більше, ніж іншого:"));
                const QString own = o[S("page")].toString(), other = o[S("otherPage")].toString();
                if (const QRegularExpressionMatch e = even.match(errors); e.hasMatch()) {
                    const int first = e.captured(1).toInt(), second = e.captured(3).toInt();
                    EXPECT_LT(first, second) << errors.toStdString();
                    EXPECT_TRUE(first == line || second == line) << errors.toStdString();
                    EXPECT_EQ(e.captured(2), first == line ? other : own) << errors.toStdString();
                    EXPECT_EQ(e.captured(4), first == line ? own : other) << errors.toStdString();
                } else {
                    const QRegularExpressionMatch m = refusal.match(errors);
                    EXPECT_TRUE(m.hasMatch()) << errors.toStdString();
                    const bool pasted = m.captured(1).toInt() == line;
                    EXPECT_EQ(m.captured(2), pasted ? other : own) << errors.toStdString();
                    EXPECT_EQ(m.captured(3), pasted ? own : other) << errors.toStdString();
                }
                EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
                EXPECT_TRUE(QFile::exists(path));
                QFile::remove(path);
                ++refused;
                continue;
            }
            ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
            EXPECT_FALSE(QFile::exists(path));
            QList<QStringList> expected;
            for (const QString& line : o[S("text")].toString().split(S("\r\n"), Qt::SkipEmptyParts))
                expected << line.split(u';').mid(0, 3);
            EXPECT_EQ(storedFirms(), expected);
            ++stored;
        }
        EXPECT_GE(stored, 12);
        EXPECT_EQ(refused, 4);
    }
}

// Control characters, a lost line end and extra columns never reach a record: the value is
// refused by its line and column, and so is a number of more digits than its column keeps; a
// file that yields no record says so. Each file stays where it was, journaled as refused.
TEST_F(ImportTest, ControlCharactersLostLineEndsExtraColumnsAndLongNumbersAreRefusedByLineAndColumn)
{
    const int firm = addProfile(S("FIRM"), 0, S("f.txt"));
    addField(firm, S("F_SNAME"), 0, 0);
    addField(firm, S("F_B_CODE"), 0);
    addField(firm, S("F_NOTES"), 0, -1, S("\r\n"));
    // A DOS file, and a firm named by its long name alone (the short one is copied from it).
    const int dosFirm = addProfile(S("FIRM"), 0, S("f.txt"));
    set(dosFirm, S("IMP_F_CODEPAGE='Dos'"));
    exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, IMPT_SOURCE_ID, "
                        "IMPT_ROW_TABLE_ID, IMPT_TEXT, IMPT_DESC) VALUES (%1, %2, 0, 0, ASCII_CHAR(9), 0, 0, '_F_SNAME_', "
                        "'Назва фірми')")
             .arg(m_nextRow++)
             .arg(dosFirm));
    addField(dosFirm, S("F_B_ADDR"), 0, -1, S("\r\n"));
    const int longName = addProfile(S("FIRM"), 0, S("f.txt"));
    addField(longName, S("F_LNAME"), 0, 0, S("\r\n"));
    const int dog = addProfile(S("DOG"), 0, S("f.txt"));
    addField(dog, S("D_NUMBER"), 0, 0);
    addField(dog, S("D_SUM1"), 0);
    addField(dog, S("D_IMPORTANCE"), 0, -1, S("\r\n"));
    const QString good = S("ТОВ Мрія\t12345678\tпримітка\r\n");
    const QString nulTail = S("містить символ NUL (код 0): у тексті такого символу не буває, файл пошкоджений або "
                              "записаний не як текст. Файл не імпортовано і не видалено.");
    struct Case {
        const char* what;
        int profile;
        QByteArray bytes;
        QString refusal;
    };
    const Case cases[] = {
        {"NUL inside a name", firm, ansiBytes(good) + QByteArray("\xD4\xCE\xCF A\0B\t111\tn\r\n", 15),
         S("Файл «f.txt», запис 2, рядок 2, поле 1 (_F_SNAME_): значення «ФОП A(символ NUL)B» ") + nulTail},
        {"NUL before a contract number", dog, QByteArray("\0 45\t100\t1\r\n", 12),
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_D_NUMBER_): значення «(символ NUL) 45» ") + nulTail},
        {"a lost line end", firm, ansiBytes(S("ТОВ Мрія\r\nФОП Шевченко\t222\tn\r\n")),
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_F_SNAME_): значення «ТОВ Мрія(кінець рядка)ФОП Шевченко» переходить на "
           "наступний рядок: у рядку 1 поле не закінчується своїм символом кінця (табуляція), і наступний запис потрапив би "
           "в це поле. Файл не імпортовано і не видалено.")},
        {"extra columns", firm, ansiBytes(good + S("ФОП Шевченко\t222\tпримітка\tзайве\tще\r\n")),
         S("Файл «f.txt», запис 2, рядок 2, поле 3 (_F_NOTES_): значення «примітка(табуляція)зайве(табуляція)ще» містить табуляцію: у рядку 2 "
           "більше стовпчиків, ніж полів у макеті профілю, і зайві стовпчики потрапили б у це поле разом із роздільниками. "
           "Файл не імпортовано і не видалено. Додайте до макета поля для цих стовпчиків або приберіть їх з файлу.")},
        {"an escape in a code", firm, ansiBytes(S("ТОВ Мрія\t1234\x1b" "5678\tn\r\n")),
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_F_B_CODE_): значення «1234(символ з кодом 27)5678» містить керуючий символ з кодом 27, "
           "якого поле не може зберігати. Файл не імпортовано і не видалено.")},
        {"a megabyte of NULs", firm, QByteArray(1 << 20, '\0'),
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_F_SNAME_): значення «(символ NUL, 80 разів)… (1048576 символів)» ") + nulTail},
        {"a name longer than its field", firm, ansiBytes(S("ТОВ ") + QString(300, u'Ж') + S("\t1234\tn\r\n")),
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_F_SNAME_): значення «ТОВ ") + QString(76, u'Ж') +
             S("…» має 304 символів, а поле вміщує не більше 250. Файл не імпортовано і не видалено.")},
        // The blank after it is not stored, and not counted: the message gives one length.
        {"a name longer than its field, a blank after it", firm, ansiBytes(S("ТОВ ") + QString(300, u'Ж') + S(" \t1234\tn\r\n")),
         S("Файл «f.txt», запис 1, рядок 1, поле 1 (_F_SNAME_): значення «ТОВ ") + QString(76, u'Ж') +
             S("…» має 304 символів, а поле вміщує не більше 250. Файл не імпортовано і не видалено.")},
        {"a sign the database cannot keep", dosFirm, oemBytes(S("ТОВ Мрія\tм. Київ, вул. Хрещатик ╤ 22\r\n")),
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_F_B_ADDR_): значення «м. Київ, вул. Хрещатик ╤ 22» містить символ "
           "«╤» (U+2564), якого не може зберегти база даних. Файл не імпортовано і не видалено. Замініть у файлі символ «╤» "
           "символом, який зберігає база даних (наприклад, «-», «|» або «+»), або приберіть його і запустіть імпорт знову.")},
        {"a long name the short one is copied from", longName, ansiBytes(QString(300, u'Ж') + S("\r\n")),
         S("Файл «f.txt», запис 1: Текст для поля «F_SNAME» задовгий: довжина 300, а вміщується не більше 250 символів. "
           "Файл не імпортовано і не видалено.")},
        {"an empty file", firm, QByteArray(),
         S("Файл «f.txt» не містить жодного запису: файл порожній. Файл не імпортовано і не видалено.")},
        {"line ends only", firm, QByteArray("\r\n\r\n\n\r\n"),
         S("Файл «f.txt» не містить жодного запису: у файлі лише порожні рядки. Файл не імпортовано і не видалено.")},
        {"twenty digits", dog, QByteArray("45\t12345678901234567890\t1\r\n"),
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_D_SUM1_): значення «12345678901234567890» має 20 значущих цифр, а поле "
           "зберігає число не більше ніж з 15 значущими цифрами: воно збереглося б з іншими цифрами. Файл не імпортовано і не видалено.")},
        {"sixteen digits with a fraction", dog, QByteArray("45\t1234567890123,456\t1\r\n"),
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_D_SUM1_): значення «1234567890123,456» має 16 значущих цифр, а поле "
           "зберігає число не більше ніж з 15 значущими цифрами: воно збереглося б з іншими цифрами. Файл не імпортовано і не видалено.")},
        {"a whole number past the column", dog, QByteArray("45\t100\t3000000000\r\n"),
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_D_IMPORTANCE_): значення «3000000000» поза межами цілих чисел, які "
           "зберігає поле (від -2147483648 до 2147483647). Файл не імпортовано і не видалено.")},
    };
    const QString path = QDir(folder()).filePath(S("f.txt"));
    int entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(S("f.txt"), c.bytes);
        expectRefused(c.profile, c.refusal + S("\r\n"), path);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
        EXPECT_EQ(count(S("SELECT COUNT(*) FROM DOG")), 0);
        expectEntries(++entries, c.refusal, c.bytes);
    }
    // Fifteen digits, a memo's tab where no field ends at one, and a CR LF file read by a
    // layout whose last field ends at LF are stored as they are.
    put(S("f.txt"), QByteArray("45\t123456789012,345\t7\r\n"));
    QString errors;
    ASSERT_TRUE(run(dog, &errors)) << errors.toStdString();
    EXPECT_DOUBLE_EQ(value(S("SELECT D_SUM1 FROM DOG WHERE D_NUMBER='45'")).toDouble(), 123456789012.345);
    const int memo = addProfile(S("FIRM"), 0, S("f.txt"));
    addField(memo, S("F_SNAME"), 0, 0, S("\r\n"));
    exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, "
                        "IMPT_SOURCE_ID, IMPT_TEXT) VALUES (%1, %2, 1, 0, ASCII_CHAR(10), 0, '_F_NOTES_')")
             .arg(m_nextRow++)
             .arg(memo));
    put(S("f.txt"), ansiBytes(S("ТОВ Мрія\r\nнотатка\tз табуляцією\r\n")));
    ASSERT_TRUE(run(memo, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ТОВ Мрія'")).toString(), S("нотатка\tз табуляцією"));
}

// A DBF table of firms (name, code, notes, VAT rate) whose column's type byte is then
// changed: a type its width or its cells do not fit.
QByteArray firmTableRetyped(const QString& path, const QString& column, char type, const QList<QVariantList>& records)
{
    {
        platform::dbf::DbfWriter w(path, platform::dbf::Level::IV,
                                   {platform::dbf::StandardField(S("F_SNAME"), 'C', 40),
                                    platform::dbf::StandardField(S("F_B_CODE"), 'C', 10),
                                    platform::dbf::StandardField(S("NOTES"), 'C', 60),
                                    platform::dbf::StandardField(S("F_VAT"), 'C', 10)},
                                   platform::CodePage::Ansi);
        for (const QVariantList& r : records) w.appendRecord(r);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return {};
    QByteArray bytes = f.readAll();
    for (int at = 32; at + 32 <= bytes.size() && bytes[at] != '\x0D'; at += 32)
        if (bytes.mid(at, 11).startsWith(column.toLatin1() + '\0')) bytes[at + 11] = type;
    f.seek(0);
    f.write(bytes);
    return bytes;
}

// Flags, dates and whole numbers of a table another program wrote (python3-dbf), blanks among
// them, read as they stand: the widths their types have are no refusal.
TEST(ImportDbfReader, FlagsDatesAndNumbersOfAnotherProgramsTableReadAsTheyStand)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(S("typed.dbf"));
    testsupport::MakeImportFixture("typed", path);
    const platform::dbf::DbfTable t = platform::dbf::ReadDbf(path, platform::CodePage::Ansi);
    const QVariant noFlag(QMetaType::fromType<bool>()), noDate(QMetaType::fromType<QDate>());
    const QList<QVariantList> expected{{S("ТОВ Мрія"), true, QDate(2024, 3, 5), qlonglong(12)},
                                       {S("ФОП Шевченко"), false, noDate, QVariant()},
                                       {S("ПП Гамма"), noFlag, QDate(1999, 12, 31), qlonglong(0)}};
    ASSERT_EQ(t.records.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r)
        for (qsizetype c = 0; c < expected[r].size(); ++c) {
            EXPECT_EQ(t.records[r].value(c).isNull(), expected[r][c].isNull()) << r << ' ' << c;
            EXPECT_EQ(t.records[r].value(c), expected[r][c]) << r << ' ' << c;
        }
}

// Files whose records a reader could split, merge or shift, through the four layouts firms are
// exchanged by (tab CP1251, ";" CP866, fixed width CP1251, DBF): each is read exactly as its
// records are, or refused by line or record and field, the file kept and nothing written.
TEST_F(ImportTest, RecordsAreReadAsTheyStandOrRefusedByLineAndFieldThroughEachLayout)
{
    const int tab = addProfile(S("FIRM"), 0, S("f.txt"));
    addField(tab, S("F_SNAME"), 0, 0);
    addField(tab, S("F_B_CODE"), 0);
    addField(tab, S("F_B_VAT_VAL"), 0, -1, S("\r\n"));
    const int semicolon = addProfile(S("FIRM"), 0, S("f.txt"));
    set(semicolon, S("IMP_F_CODEPAGE='Dos'"));
    addField(semicolon, S("F_SNAME"), 0, 0, S(";"));
    addField(semicolon, S("F_B_CODE"), 0, -1, S(";"));
    addField(semicolon, S("F_NOTES"), 0, -1, S("\r\n"));
    const int semicolonSkipRest = addProfile(S("FIRM"), 0, S("f.txt"));
    set(semicolonSkipRest, S("IMP_F_CODEPAGE='Dos'"));
    addField(semicolonSkipRest, S("F_SNAME"), 0, 0, S(";"));
    addField(semicolonSkipRest, S("F_B_CODE"), 0, -1, S(";"));
    addField(semicolonSkipRest, QString(), 0, -1, S("\r\n"));
    const int tabNotes = addProfile(S("FIRM"), 0, S("f.txt"));
    addField(tabNotes, S("F_SNAME"), 0, 0);
    addField(tabNotes, S("F_B_CODE"), 0);
    addField(tabNotes, S("F_NOTES"), 0);
    addField(tabNotes, S("F_B_VAT_VAL"), 0, -1, S("\r\n"));
    const int fixedWidth = addProfile(S("FIRM"), 0, S("f.txt"));
    addFixedField(fixedWidth, S("F_SNAME"), 0, 0, 20);
    addFixedField(fixedWidth, S("F_B_CODE"), 0, -1, 10);
    addField(fixedWidth, S("F_NOTES"), 0, -1, S("\r\n"));
    const int dbf = addProfile(S("FIRM"), 1, S("f.dbf"));
    addDbfColumn(dbf, S("F_SNAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(dbf, S("F_B_CODE"), S("F_B_CODE"), 0);
    addDbfColumn(dbf, S("NOTES"), S("F_NOTES"), 0);
    addDbfColumn(dbf, S("F_VAT"), S("F_B_VAT_VAL"), 0);
    const auto dos = [](const QString& text) { return platform::EncodeText(text, platform::CodePage::Oem); };
    const QString dbfPath = m_dir.path() + S("/f.dbf");
    const QString moreColumns = S("у рядку 1 більше стовпчиків, ніж полів у макеті профілю, і зайві стовпчики потрапили б у "
                                  "це поле разом із роздільниками. Файл не імпортовано і не видалено. Додайте до макета поля "
                                  "для цих стовпчиків або приберіть їх з файлу.");
    struct Case {
        const char* what;
        int profile;
        QByteArray bytes;
        QStringList firms;   // name|code|VAT rate|notes of every firm written, or
        QString refusal;     // the run's message
    };
    const Case cases[] = {
        {"fixed width, empty last fields", fixedWidth,
         ansiBytes(S("ТОВ Мрія            12345678  примітка\r\nФОП Шевченко Тарас  2345678901\r\nПП Гамма            "
                     "33333333  ще\r\n")),
         {S("ТОВ Мрія|12345678||примітка"), S("ФОП Шевченко Тарас|2345678901||"), S("ПП Гамма|33333333||ще")}},
        {"fixed width, lines cut short of their blanks", fixedWidth,
         ansiBytes(S("ТОВ Мрія\r\nФОП Шевченко Тарас  2345678901\r\n")),
         {S("ТОВ Мрія|||"), S("ФОП Шевченко Тарас|2345678901||")}},
        // Blanks to the file's end are still the code's, on the last line as on the others.
        {"fixed width, a blank code and empty notes", fixedWidth,
         ansiBytes(S("ТОВ Мрія                      \r\nПП Гамма            33333333  ще\r\nФОП Шевченко Тарас  "
                     "          \r\n")),
         {S("ТОВ Мрія|||"), S("ПП Гамма|33333333||ще"), S("ФОП Шевченко Тарас|||")}},
        {"fixed width, a blank code and empty notes, no line end after", fixedWidth,
         ansiBytes(S("ПП Гамма            33333333  ще\r\nФОП Шевченко Тарас            ")),
         {S("ПП Гамма|33333333||ще"), S("ФОП Шевченко Тарас|||")}},
        {"\";\", two records on one line", semicolon,
         dos(S("ТОВ Сонечко;12345678;КиївФОП Шевченко Тарас;2345678901;Львов\r\nПП Гамма;33333333;Київ\r\n")),
         {},
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_F_NOTES_): значення «КиївФОП Шевченко Тарас;2345678901;Львов» містить "
           "роздільник полів «;»: ") + moreColumns},
        {"\";\", extra columns", semicolon, dos(S("ТОВ Сонечко;12345678;Київ;зайве;ще\r\n")), {},
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_F_NOTES_): значення «Київ;зайве;ще» містить роздільник полів «;»: ") +
             moreColumns},
        {"\";\", the rest of each line passed over by the layout", semicolonSkipRest,
         dos(S("ТОВ Сонечко;12345678;Київ;зайве;ще\r\nПП Гамма;33333333;Одеса\r\n")),
         {S("ТОВ Сонечко|12345678||"), S("ПП Гамма|33333333||")}},
        {"\";\", quoted values with doubled quotes", semicolon,
         dos(S("\"ТОВ \"\"Сонечко\"\"\";\"12345678\";\"Київ; центр\"\r\n")), {},
         S("Файл «f.txt», запис 1, рядок 1, поле 3 (_F_NOTES_): значення «\"Київ; центр\"» містить роздільник полів «;»: ") +
             moreColumns},
        // The last line is held to the rule of the others: a field short of its end is no value.
        {"\";\", cut off inside a record", semicolon, dos(S("ТОВ Сонечко;12345678;Київ\r\nФОП Шевченко Тарас;2345")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_F_B_CODE_): значення «2345» не має свого кінцевого символу («;») до кінця "
           "файлу: у рядку 2 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. Файл не "
           "імпортовано і не видалено.")},
        {"\";\", a short last line", semicolon, dos(S("ТОВ Сонечко;12345678;Київ\r\nТОВ Б;22222222\r\n")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_F_B_CODE_): значення «22222222» не має свого кінцевого символу («;») до "
           "кінця файлу: у рядку 2 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. "
           "Файл не імпортовано і не видалено.")},
        {"\";\", a line end inside the last record's notes", semicolon,
         dos(S("ТОВ Сонечко;12345678;Київ\r\nТОВ Б;22222222;Харкiв - ц\r\nентр\r\n")), {},
         S("Файл «f.txt», запис 3, рядок 3, поле 1 (_F_SNAME_): значення «ентр» не має свого кінцевого символу («;») до кінця "
           "файлу: у рядку 3 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. Файл не "
           "імпортовано і не видалено.")},
        // A file cut right after a field's end lacks the record's later fields: no firm is
        // stored without them. A last field that ends with its line may be empty.
        {"\";\", cut right after the name's end", semicolon, dos(S("ТОВ Сонечко;12345678;Київ\r\nПП Вектор;")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_F_B_CODE_): файл закінчується перед цим полем: у рядку 2 менше полів, "
           "ніж у макеті профілю, тож запис обірваний. Файл не імпортовано і не видалено.")},
        {"\";\", cut right after the name's end, a line end after", semicolon,
         dos(S("ТОВ Сонечко;12345678;Київ\r\nПП Вектор;\r\n")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_F_B_CODE_): файл закінчується перед цим полем: у рядку 2 менше полів, "
           "ніж у макеті профілю, тож запис обірваний. Файл не імпортовано і не видалено.")},
        {"\";\", a last line of name and code", semicolon, dos(S("ТОВ Сонечко;12345678;Київ\r\nПП Вектор;87654321;")),
         {S("ТОВ Сонечко|12345678||Київ"), S("ПП Вектор|87654321||")}},
        {"\";\", a last line of name and code, a line end after", semicolon,
         dos(S("ТОВ Сонечко;12345678;Київ\r\nПП Вектор;87654321;\r\n")),
         {S("ТОВ Сонечко|12345678||Київ"), S("ПП Вектор|87654321||")}},
        {"tab, cut right after the code's end", tabNotes,
         ansiBytes(S("ТОВ Мрія\t12345678\tпримітка\t20\r\nТОВ Ґудзик\t55555555\t")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 3 (_F_NOTES_): файл закінчується перед цим полем: у рядку 2 менше полів, "
           "ніж у макеті профілю, тож запис обірваний. Файл не імпортовано і не видалено.")},
        {"tab, cut right after the code's end, a line end after", tabNotes,
         ansiBytes(S("ТОВ Мрія\t12345678\tпримітка\t20\r\nТОВ Ґудзик\t55555555\t\r\n")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 3 (_F_NOTES_): файл закінчується перед цим полем: у рядку 2 менше полів, "
           "ніж у макеті профілю, тож запис обірваний. Файл не імпортовано і не видалено.")},
        {"tab, a last line with its notes and rate empty", tabNotes,
         ansiBytes(S("ТОВ Мрія\t12345678\tпримітка\t20\r\nТОВ Ґудзик\t55555555\t\t\r\n")),
         {S("ТОВ Мрія|12345678|20|примітка"), S("ТОВ Ґудзик|55555555||")}},
        {"\";\", a whole last line without its line end", semicolon,
         dos(S("ТОВ Сонечко;12345678;Київ\r\nТОВ Б;22222222;Харкiв")),
         {S("ТОВ Сонечко|12345678||Київ"), S("ТОВ Б|22222222||Харкiв")}},
        {"tab, cut off inside a record", tab, ansiBytes(S("ТОВ Мрія\t12345678\t20\r\nФОП Шевченко Тарас\t2345")), {},
         S("Файл «f.txt», запис 2, рядок 2, поле 2 (_F_B_CODE_): значення «2345» не має свого кінцевого символу (табуляція) до "
           "кінця файлу: у рядку 2 менше полів, ніж у макеті профілю, і значення наступних полів потрапили б в інші поля. "
           "Файл не імпортовано і не видалено.")},
        {"tab, a line short of its fields before the last", tab,
         ansiBytes(S("ТОВ Мрія\t12345678\r\nФОП Шевченко Тарас\t2345678901\t20\r\n")), {},
         S("Файл «f.txt», запис 1, рядок 1, поле 2 (_F_B_CODE_): значення «12345678(кінець рядка)ФОП Шевченко Тарас» переходить на "
           "наступний рядок: у рядку 1 поле не закінчується своїм символом кінця (табуляція), і наступний запис потрапив би "
           "в це поле. Файл не імпортовано і не видалено.")},
        {"tab, rates without a digit on one side of the comma", tab,
         ansiBytes(S("ТОВ Мрія\t12345678\t5,\r\nФОП Шевченко Тарас\t2345678901\t,5\r\n")),
         {S("ТОВ Мрія|12345678|5|"), S("ФОП Шевченко Тарас|2345678901|0.5|")}},
        {"DBF, a flag column as wide as a text", dbf,
         firmTableRetyped(dbfPath, S("NOTES"), 'L', {{S("ТОВ Мрія"), S("12345678"), S("примітка"), S("20")}}), {},
         S("Файл \"f.dbf\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): поле NOTES типу L (логічне) має "
           "ширину 60 символів, а поле цього типу має ширину 1. Файл не імпортовано і не видалено.")},
        {"DBF, a number column with a letter", dbf,
         firmTableRetyped(dbfPath, S("F_VAT"), 'N',
                          {{S("ТОВ Мрія"), S("12345678"), S("примітка"), S("20")},
                           {S("ФОП Шевченко Тарас"), S("2345678901"), QVariant(), S("2O")}}),
         {},
         S("Файл \"f.dbf\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): невірне число «2O» у полі F_VAT "
           "запису 2. Файл не імпортовано і не видалено.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM IE_LOG_FILE");
        exec("DELETE FROM TBL_FILES");
        exec("DELETE FROM FIRM");
        const QString name = c.profile == dbf ? S("f.dbf") : S("f.txt");
        const QString path = QDir(folder()).filePath(name);
        put(name, c.bytes);
        if (c.refusal.isEmpty()) {
            QString errors;
            EXPECT_TRUE(run(c.profile, &errors)) << errors.toStdString();
            EXPECT_FALSE(QFile::exists(path));
            auto q = td1->NewQuery();
            q->setSql(S("SELECT F_SNAME, F_B_CODE, F_B_VAT_VAL, F_NOTES FROM FIRM ORDER BY F_KEY_ID"));
            q->open();
            QStringList firms;
            for (; !q->eof(); q->next())
                firms << QStringList{q->field(0).asString(), q->field(1).asString(),
                                     q->field(2).isNull() ? QString() : QString::number(q->field(2).asFloat()),
                                     q->field(3).asString()}
                             .join(u'|');
            q->close();
            EXPECT_EQ(firms, c.firms);
        } else {
            expectRefused(c.profile, c.refusal + S("\r\n"), path);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
            expectEntries(1, c.refusal, c.bytes);
            QFile::remove(path);
        }
    }
}

// A DBF cell is filled with blanks, or with NULs as some programs left it: its text and its number
// are what stands before them. A line end or an ESC in place of a cell's last character is the
// cell's own, refused by its record and column as one inside the cell is, never dropped with the
// character whose place it took ("1234.5" of "1234.56"); one among the blanks that fill it is no
// filling, and the table is refused by the record and column, whatever column it feeds (a text
// column that keeps line ends too).
TEST_F(ImportTest, DbfCellsAreFilledWithBlanksOrNulsAndAControlByteAtTheirEndIsRefused)
{
    const int p = addProfile(S("FIRM"), 1, S("f.dbf"));
    addDbfColumn(p, S("NAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(p, S("CITY"), S("F_ADDR_CITY"), 0);
    const int notes = addProfile(S("FIRM"), 1, S("f.dbf"));
    addDbfColumn(notes, S("NAME"), S("F_SNAME"), 0, 0);
    addDbfColumn(notes, S("CITY"), S("F_NOTES"), 0);
    const QString path = QDir(folder()).filePath(S("f.dbf"));
    testsupport::MakeImportFixture("padded", path);
    QString errors;
    ASSERT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT F_ADDR_CITY FROM FIRM WHERE F_SNAME='ТОВ А'")).toString(), S("Львів, склад №2"));
    EXPECT_EQ(value(S("SELECT F_ADDR_CITY FROM FIRM WHERE F_SNAME='ПП Б'")).toString(), S("Одеса"));
    exec("DELETE FROM FIRM");
    testsupport::MakeImportFixture("padded", path);
    ASSERT_TRUE(run(notes, &errors)) << errors.toStdString();
    EXPECT_EQ(value(S("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ТОВ А'")).toString(), S("Львів, склад №2"));
    exec("DELETE FROM FIRM");
    const QString made = m_dir.path() + S("/ends");
    testsupport::MakeImportFixture("cell_ends", made);
    const QString kept = S(" Файл не імпортовано і не видалено.\r\n");
    const QString control = S("Файл «f.dbf», запис 2, стовпчик %1 (_%2_): значення «%3» містить керуючий символ з кодом %4, "
                              "якого поле не може зберігати.");
    const QString table = S("Файл \"f.dbf\" не є правильною таблицею dBASE (DBF рівня III, IV або VII): ");
    const QString filling = table + S("у полі CITY запису 2 клітинку після тексту «Одеса» заповнюють не лише пробіли чи NUL: "
                                      "серед них стоїть %1.") + kept;
    const std::pair<const char*, QString> cases[] = {
        {"cr_number", table + S("невірне число «1234.5(байт 0x0d)» у полі VAT запису 2.") + kept},
        {"esc_text", control.arg(S("NAME"), S("F_SNAME"), S("Щаст(символ з кодом 27)"), S("27")) + kept},
        {"cr_blanks", filling.arg(S("(байт 0x0d)"))},
        {"crlf_blanks", filling.arg(S("(байт 0x0d)(байт 0x0a)"))},
    };
    for (const auto& [name, message] : cases) {
        for (const int profile : {p, notes}) {
            SCOPED_TRACE(QStringLiteral("%1, profile %2").arg(QLatin1String(name)).arg(profile).toStdString());
            ASSERT_TRUE(QFile::copy(made + u'/' + QLatin1String(name) + S(".dbf"), path));
            expectRefused(profile, message, path);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
            QFile::remove(path);
        }
    }
    testsupport::MakeImportFixture("broken_line", path);
    expectRefused(p,
                  S("Файл «f.dbf», запис 1, стовпчик CITY (_F_ADDR_CITY_): значення «Львів(кінець рядка)склад» містить "
                    "керуючий символ з кодом 13, якого поле не може зберігати. Файл не імпортовано і не видалено.\r\n"),
                  path);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM FIRM")), 0);
}

// The service run of the database manager journals a refused profile and says the service
// was not done (test_manager_business_tasks); here the engine's part: a profile refused
// before it touched a file is journaled under the name its mask gave.
TEST_F(ImportTest, ARunRefusedBeforeFetchingIsJournaledAsRefused)
{
    const int p = addProfile(S("PROEKT"), 0, S("p.txt"));
    addField(p, S("PK_NUMBER"), 0, 0, S("\r\n"));
    put(S("p.txt"), QByteArray("1\r\n"));
    const QString refusal =
        S("Імпорт записів виду «PROEKT» у цій версії програми не виконується: файли не імпортовано і не видалено");
    expectRefused(p, refusal + S("\r\n"), QDir(folder()).filePath(S("p.txt")));
    expectEntries(1, refusal, QByteArray(), false);
    EXPECT_EQ(value(S("SELECT TF_FILENAME FROM TBL_FILES")).toString(), S("p.txt"));
}


} // namespace
