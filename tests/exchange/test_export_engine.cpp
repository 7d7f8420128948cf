// The document exporter over a real database: value formatting, the text and DBF files
// byte by byte, required fields, the journal, and the automatic-export document list.
#include "ExportFixture.h"

#include "core/session/TD1.h"
#include "exchange/export/ExportDocService.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/CodePages.h"
#include "support/TestOutput.h"
#include "support/TypedNumbers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using exchange::ExportFormat;
using testsupport::ExportFixture;

namespace {

QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cp1251(const QString& text) { return platform::EncodeText(text, platform::CodePage::Ansi); }

} // namespace

// ------------------------------------------------------------------ formatting

TEST(ExportFormatTest, ValuesUnderTheProfileOptions)
{
    struct Case {
        const char* what;
        char kind;
        QVariant value;
        QString mult;
        QString sep;
        QString expected;
    };
    const QDateTime march5(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime march5At1430(QDate(2024, 3, 5), QTime(14, 30));
    const Case cases[] = {
        {"money, multiplier 1", 'F', 1234.5, "1", ",", "1234,50"},
        {"money, multiplier 100", 'F', 1234.5, "100", ",", "123450"},
        {"money, multiplier 0", 'F', 1234.5, "0", ",", "1234,50"},
        {"money, multiplier 1, point", 'F', 1234.5, "1", ".", "1234.50"},
        {"money, other multiplier", 'F', 2.5, "3", ",", "7,5"},
        {"null money, multiplier 1", 'F', QVariant(), "1", ",", "0,00"},
        {"smallint 2", 'B', 2, "1", ",", "Ні"},
        {"smallint -1", 'B', -1, "1", ",", "Так"},
        {"integer stays a number", 'I', 2, "1", ",", "2"},
        {"date", 'D', march5, "1", ",", "05.03.2024"},
        {"date with time", 'D', march5At1430, "1", ",", "05.03.2024 14:30:00"},
        {"line break and quotes", 'S', QStringLiteral("ТОВ \"Мрія\"\r\nКиїв"), "1", ",", "ТОВ 'Мрія' Київ"},
    };
    for (const Case& c : cases) {
        ExportFormat f;
        f.sumMult = c.mult;
        f.sumSep = c.sep;
        f.boolTrue = QStringLiteral("Так");
        f.boolFalse = QStringLiteral("Ні");
        EXPECT_EQ(f.FormatValue(c.kind, c.value), c.expected) << c.what;
    }
    ExportFormat translit;
    translit.translit = true;
    EXPECT_EQ(translit.FormatValue('S', QStringLiteral("Щука їжак Єва ґанок сіль")),
              QStringLiteral("SCHuka yizhak YEva ґanok sil'"));

    // Settings that cannot be used are refused, naming the setting.
    ExportFormat noSep;
    noSep.dateSep.clear();
    try {
        noSep.FormatValue('D', march5);
        ADD_FAILURE() << "an empty date separator was taken";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Розділювач дати"))) << e.text().toStdString();
    }
    ExportFormat badMult;
    badMult.sumMult = QStringLiteral("abc");
    try {
        badMult.FormatValue('F', 1.0);
        ADD_FAILURE() << "a multiplier that is no number was taken";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Множник для сум"))) << e.text().toStdString();
    }
}

// ------------------------------------------------------------------ text files

class ExportEngineTest : public ExportFixture {};

TEST_F(ExportEngineTest, TextProfileWritesTheLayoutInCp1251)
{
    const int profile = addTextProfile();
    auto s = service();
    try { s->Export(profile, QStringLiteral("45")); } catch (...) { ADD_FAILURE() << s->ErrorMessage.toStdString(); return; }
    const QString file = QDir(folder()).filePath(QStringLiteral("dogovory.txt"));
    testsupport::KeepTestOutput(file, QStringLiteral("export-text.txt"));
    EXPECT_EQ(readFileBytes(file), cp1251(QStringLiteral("ПОЧАТОК\r\nД;45;05.03.2024;1234,50;ТОВ 'Мрія'\r\nТ;Болт;2,00;10,50\r\n"
                                                   "Т;Гайка;3,00;1,25\r\nКІНЕЦЬ\r\n")));
    // The working file is gone once delivered.
    EXPECT_FALSE(QFile::exists(QDir(tempFolder()).filePath(QStringLiteral("dogovory.txt"))));

    setProfile(profile, QStringLiteral("EXP_F_TRANSLIT"), QStringLiteral("-1"));
    EXPECT_TRUE(s->Export(profile, QStringLiteral("45")));
    const QList<QByteArray> lines = readFileBytes(file).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], cp1251(QStringLiteral("Д;45;05.03.2024;1234,50;TOV 'Mriya'\r")));
}

TEST_F(ExportEngineTest, DosProfileWritesTheWholeFileInCp866)
{
    addContract(46, QStringLiteral("46"), 2);
    const int profile = addTextProfile();
    setProfile(profile, QStringLiteral("EXP_F_CODEPAGE"), QStringLiteral("'Dos'"));
    setProfile(profile, QStringLiteral("EXP_TEXT_HEADER"), QStringLiteral("'ПОЧАТОК'"));
    setProfile(profile, QStringLiteral("EXP_TEXT_FOOTER"), QStringLiteral("'КОНЕЦЬ'"));
    auto s = service();
    EXPECT_TRUE(s->Export(profile, QStringLiteral("46")));
    const QString file = QDir(folder()).filePath(QStringLiteral("dogovory.txt"));
    EXPECT_EQ(readFileBytes(file),
              platform::EncodeText(QStringLiteral("ПОЧАТОК\r\nД;46;05.03.2024;1234,50;ТОВ 'Весна'\r\nТ;Болт;2,00;10,50\r\n"
                                                  "Т;Гайка;3,00;1,25\r\nКОНЕЦЬ\r\n"),
                                   platform::CodePage::Oem));
    // "і" is written by best fit, as Windows wrote it.
    EXPECT_TRUE(s->Export(profile, QStringLiteral("45")));
    EXPECT_TRUE(readFileBytes(file).contains(platform::EncodeText(QStringLiteral("ТОВ 'Мрiя'"), platform::CodePage::Oem)));
    // A character CP866 cannot hold at all stops the export, naming the document and field.
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (3, 'ТОВ \"Євро €\"')"));
    addContract(47, QStringLiteral("47"), 3);
    QFile::remove(file);
    messages->clear();
    EXPECT_THROW(s->Export(profile, QStringLiteral("47")), AbortError);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts()[0].contains(QStringLiteral("№ 47")));
    EXPECT_TRUE(messages->texts()[0].contains(QStringLiteral("F_SNAME")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 2);
}

// A DOS file cannot hold «І», «і», «Ґ», «ґ», the typographic quotes and the apostrophe: before the
// file goes the user is told which letters of which document (and of the header and footer) are
// written as what, and may stop, leaving no file; a run nobody answers goes on and keeps what it
// told. Text and DBF files alike.
TEST_F(ExportEngineTest, ADosExportTellsTheLettersItsPageLacksBeforeWritingAndMayBeStopped)
{
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (3, 'ТОВ «Єдність-Ґудзик»')"));
    addContract(48, QStringLiteral("48"), 3, QStringLiteral("Ірпінь, вул. Об’їзна"));
    const int text = addTextProfile(QStringLiteral("dos.txt"));
    const int dbf = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("dos.dbf"));
    for (int profile : {text, dbf}) setProfile(profile, QStringLiteral("EXP_F_CODEPAGE"), QStringLiteral("'Dos'"));
    const QString document = QStringLiteral("№ 48, Фірма: ТОВ «Єдність-Ґудзик»: ");
    enum class Answer { No, Yes, Nobody };
    struct Case {
        const char* what;
        int profile;
        Answer answer;
        QStringList told;   // what the question or the warning names
    };
    const QStringList textTold{document + QStringLiteral("««» → «\"», «і» → «i» (латинська), «Ґ» → «Г», «»» → «\"»"),
                               QStringLiteral("кінцівка файлу: «І» → «I» (латинська)")};
    const QStringList dbfTold{document + QStringLiteral("«І» → «I» (латинська), «і» → «i» (латинська), «’» → «'»")};
    const Case cases[] = {
        {"text, stopped", text, Answer::No, textTold},   {"text, written", text, Answer::Yes, textTold},
        {"text, unattended", text, Answer::Nobody, textTold}, {"DBF, stopped", dbf, Answer::No, dbfTold},
        {"DBF, written", dbf, Answer::Yes, dbfTold},     {"DBF, unattended", dbf, Answer::Nobody, dbfTold},
    };
    for (const Case& c : cases) {
        const QString file = QDir(folder()).filePath(c.profile == text ? QStringLiteral("dos.txt") : QStringLiteral("dos.dbf"));
        QFile::remove(file);
        QFile::remove(platform::dbf::DbfWriter::memoPath(file));
        messages->clear();
        messages->answer(c.answer == Answer::No ? core::mrNo : core::mrYes);
        const int journaled = count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE"));
        auto s = service();
        s->SilentDlg = c.answer == Answer::Nobody;
        if (c.answer == Answer::No) {
            EXPECT_THROW(s->Export(c.profile, QStringLiteral("48")), AbortError) << c.what;
        } else {
            EXPECT_TRUE(s->Export(c.profile, QStringLiteral("48"))) << c.what << s->ErrorMessage.toStdString();
        }
        const QString said = c.answer == Answer::Nobody ? s->WarningMessage : messages->texts().value(0);
        EXPECT_EQ(messages->texts().size(), c.answer == Answer::Nobody ? 0 : 1) << c.what;
        EXPECT_TRUE(said.contains(QStringLiteral("У кодуванні DOS (CP866) немає деяких літер і знаків"))) << c.what;
        for (const QString& line : c.told) EXPECT_TRUE(said.contains(line)) << c.what << "\n" << said.toStdString();
        EXPECT_EQ(QFile::exists(file), c.answer != Answer::No) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), journaled + (c.answer == Answer::No ? 0 : 1))
            << c.what;
        if (c.answer == Answer::No) {
            EXPECT_TRUE(s->ErrorMessage.contains(QStringLiteral("Експорт відмінено!"))) << c.what;
            continue;
        }
        // What was told is what the file holds (Latin "I" and "i" in the names).
        if (c.profile == text) {
            EXPECT_TRUE(readFileBytes(file).contains(
                platform::EncodeText(QStringLiteral("ТОВ \"Єднiсть-Гудзик\"\r\n"), platform::CodePage::Oem)))
                << c.what;
            EXPECT_TRUE(readFileBytes(file).endsWith(platform::EncodeText(QStringLiteral("КIНЕЦЬ\r\n"), platform::CodePage::Oem)))
                << c.what;
            testsupport::KeepTestOutput(file, QStringLiteral("export-dos-replaced.txt"));
        } else {
            const platform::dbf::DbfTable t = platform::dbf::ReadDbf(file);
            ASSERT_EQ(t.records.size(), 2) << c.what;
            EXPECT_EQ(t.records[0][5].toString(), QStringLiteral("Iрпiнь, вул. Об'їзна")) << c.what;
        }
    }
}

// ------------------------------------------------------------------ DBF files

TEST_F(ExportEngineTest, DbfProfileWritesTwoRecordsAtEachLevel)
{
    struct Level {
        const char* version;
        unsigned char first;
        const char* output;
    };
    const Level levels[] = {{"DBaseIII", 0x83, "export-dbf3"}, {"DBaseIV", 0x8B, "export-dbf4"}, {"DBaseVII", 0x8C, "export-dbf7"}};
    for (const Level& l : levels) {
        const QString name = QString::fromLatin1(l.output) + QStringLiteral(".dbf");
        const int profile = addDbfProfile(QString::fromLatin1(l.version), name);
        auto s = service();
        EXPECT_TRUE(s->Export(profile, QStringLiteral("45"))) << l.version;
        const QString file = QDir(folder()).filePath(name);
        const QString memo = platform::dbf::DbfWriter::memoPath(file);
        testsupport::KeepTestOutput(file, name);
        testsupport::KeepTestOutput(memo, QString::fromLatin1(l.output) + QStringLiteral(".dbt"));
        const QByteArray bytes = readFileBytes(file);
        ASSERT_GT(bytes.size(), 32) << l.version;
        EXPECT_EQ(uchar(bytes[0]), l.first) << l.version;
        EXPECT_EQ(uchar(bytes[29]), 0xC9) << l.version;
        const platform::dbf::DbfTable t = platform::dbf::ReadDbf(file);
        ASSERT_EQ(t.records.size(), 2) << l.version;
        const QVariantList expected[] = {
            {QStringLiteral("45"), QDate(2024, 3, 5), QStringLiteral("Болт"), 2.0, 10.5, QStringLiteral("Перший рядок другий"), true},
            {QStringLiteral("45"), QDate(2024, 3, 5), QStringLiteral("Гайка"), 3.0, 1.25, QStringLiteral("Перший рядок другий"), true}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ(t.records[r][c], expected[r][c]) << l.version << " record " << r << " column " << c;
        if (l.first == 0x8C) continue;
        // Read by another tool: dbfread takes the code page from the language-driver byte.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, dbfread\n"
                                 "t = dbfread.DBF(sys.argv[1])\n"
                                 "for r in t: print('|'.join(str(v) for v in r.values()))\n"),
                  file});
        ASSERT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
                  QStringLiteral("45|2024-03-05|Болт|2.0|10.5|Перший рядок другий|True\n"
                                 "45|2024-03-05|Гайка|3.0|1.25|Перший рядок другий|True\n"))
            << l.version << QString::fromUtf8(py.readAllStandardError()).toStdString();
    }
}

// Quantities and prices as typed go out as stored: in a text file with their own decimals
// (two at least), and in a DBF file's number columns, as the file's own reader and another
// tool (dbfread) read them back.
TEST_F(ExportEngineTest, TypedQuantitiesAndPricesAreWrittenAsStored)
{
    const QList<testsupport::TypedNumber> numbers = testsupport::TypedNumbers();
    addContract(60, QStringLiteral("60"), 1, QString(), false);
    td1->RunWrite([&] {
        int n = 0;
        for (const testsupport::TypedNumber& t : numbers) {
            ++n;
            td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                              {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE"),
                               QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE0")},
                              {6000 + n, 60, QStringLiteral("DOG"), QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')),
                               t.stored, t.stored},
                              false);
        }
    });
    // The typed decimal with the comma, padded to two places.
    const auto asTyped = [](const QString& held) {
        QString text = QString(held).replace(u'.', u',');
        if (!text.contains(u',')) text += u',';
        while (text.section(u',', 1).size() < 2) text += u'0';
        return text;
    };

    const int text = addTextProfile(QStringLiteral("typed.txt"));
    setProfile(text, QStringLiteral("EXP_F_SUM_MULT"), QStringLiteral("0"));
    auto s = service();
    ASSERT_TRUE(s->Export(text, QStringLiteral("60"))) << s->ErrorMessage.toStdString();
    const QString textFile = QDir(folder()).filePath(QStringLiteral("typed.txt"));
    testsupport::KeepTestOutput(textFile, QStringLiteral("export-typed-numbers.txt"));
    QStringList expected{QStringLiteral("ПОЧАТОК"), QStringLiteral("Д;60;05.03.2024;1234,50;ТОВ 'Мрія'")};
    int n = 0;
    for (const testsupport::TypedNumber& t : numbers)
        expected << QStringLiteral("Т;%1;%2;%2").arg(++n, 3, 10, QLatin1Char('0')).arg(asTyped(t.held));
    expected << QStringLiteral("КІНЕЦЬ");
    EXPECT_EQ(platform::DecodeText(readFileBytes(textFile), platform::CodePage::Ansi),
              expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    const int dbf = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("typed.dbf"),
                                  {{"NAME", "C", 10, "_TT_SNAME_"}, {"QTY", "F", 0, "_TT_NUMBER_"},
                                   {"PRICE", "F", 0, "_TT_PRICE0_"}},
                                  2, QStringLiteral("Товари договору"));
    setProfile(dbf, QStringLiteral("EXP_F_SUM_MULT"), QStringLiteral("0"));
    ASSERT_TRUE(s->Export(dbf, QStringLiteral("60"))) << s->ErrorMessage.toStdString();
    const QString dbfFile = QDir(folder()).filePath(QStringLiteral("typed.dbf"));
    testsupport::KeepTestOutput(dbfFile, QStringLiteral("export-typed-numbers.dbf"));
    const platform::dbf::DbfTable table = platform::dbf::ReadDbf(dbfFile);
    ASSERT_EQ(table.records.size(), numbers.size());
    QStringList expectedRows;
    n = 0;
    for (const testsupport::TypedNumber& t : numbers) {
        SCOPED_TRACE(t.typed.toStdString());
        EXPECT_EQ(table.records[n][1].toDouble(), t.held.toDouble());
        EXPECT_EQ(table.records[n][2].toDouble(), t.held.toDouble());
        // dbfread gives Python's float, whose text is the shortest that reads back.
        const QString python = t.held.contains(u'.') ? t.held : t.held + QStringLiteral(".0");
        expectedRows << QStringLiteral("%1|%2|%2").arg(++n, 3, 10, QLatin1Char('0')).arg(python);
    }
    // Every number as the file holds it: the typed digits in the column's four places.
    const QByteArray bytes = readFileBytes(dbfFile);
    for (const testsupport::TypedNumber& t : numbers) {
        QString four = t.held.contains(u'.') ? t.held : t.held + u'.';
        while (four.section(u'.', 1).size() < 4) four += u'0';
        EXPECT_TRUE(bytes.contains(four.toLatin1())) << four.toStdString();
    }
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, dbfread\n"
                             "for r in dbfread.DBF(sys.argv[1]): print('|'.join(str(v) for v in r.values()))\n"),
              dbfFile});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()), expectedRows.join(u'\n') + u'\n')
        << QString::fromUtf8(py.readAllStandardError()).toStdString();
}

// ------------------------------------------------------------------ checks and journal

TEST_F(ExportEngineTest, ThreeContractsAreJournaledInListOrder)
{
    addContract(46, QStringLiteral("46"));
    addContract(47, QStringLiteral("47"));
    const int profile = addTextProfile();
    auto s = service();
    EXPECT_TRUE(s->Export(profile, QStringLiteral("45,46,47")));
    const QByteArray file = readFileBytes(QDir(folder()).filePath(QStringLiteral("dogovory.txt")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_CONF_TABLE='EXP_CONF' AND "
                                   "IELF_CONF_ID=%1 AND IELF_USERNAME='Тест'").arg(profile)),
              1);
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT TF_FILENAME, TF_FILESIZE, TF_FILE FROM TBL_FILES F JOIN IE_LOG_FILE L ON "
                             "F.TF_MASTER_TABLE='IE_LOG_FILE' AND F.TF_MASTER_ID=L.IELF_KEY_ID"));
    q->open();
    ASSERT_FALSE(q->isEmpty());
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("dogovory.txt"));
    EXPECT_EQ(q->field(1).asInteger(), int(file.size() / 1024));
    EXPECT_EQ(q->field(2).asBytes(), file);
    q->next();
    EXPECT_TRUE(q->eof());
    q->close();
    q->setSql(QStringLiteral("SELECT IELD_DOC_TABLE, IELD_DOC_ID, IELD_DOC_NOTES FROM IE_LOG_DOC ORDER BY IELD_KEY_ID"));
    q->open();
    QStringList rows;
    for (; !q->eof(); q->next())
        rows << q->field(0).asString() + QLatin1Char('|') + q->field(1).asString() + QLatin1Char('|') + q->field(2).asString();
    q->close();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("DOG|45|№ 45, Фірма: ТОВ \"Мрія\""), QStringLiteral("DOG|46|№ 46, Фірма: ТОВ \"Мрія\""),
                                 QStringLiteral("DOG|47|№ 47, Фірма: ТОВ \"Мрія\"")}));
    q.reset();
    // The database as the journal left it, with its connection closed.
    if (!qEnvironmentVariableIsEmpty("VEDARII_TEST_OUTPUT")) {
        s.reset();
        td1->CloseDatabase();
        testsupport::KeepTestOutput(dbPath, QStringLiteral("export-journal.fdb"));
    }
}

TEST_F(ExportEngineTest, RequiredFieldsRefuseOnlyWhatIsMissing)
{
    addContract(46, QStringLiteral("46"), 1, QString());
    addContract(47, QStringLiteral("47"));
    const int profile = addTextProfile();
    exec(QStringLiteral("INSERT INTO EXP_CHECK (EXPC_KEY_ID, EXPC_EXP_ID, EXPC_FIELD, EXPC_COND) VALUES (1, %1, '_D_NOTES_', -1)")
             .arg(profile));
    exec(QStringLiteral("INSERT INTO EXP_CHECK (EXPC_KEY_ID, EXPC_EXP_ID, EXPC_FIELD, EXPC_COND) VALUES (2, %1, '_D_NUMBER_', -1)")
             .arg(profile));
    auto s = service();
    EXPECT_THROW(s->Export(profile, QStringLiteral("45,46,47")), AbortError);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не всі поля заповнені для '№ 46, Фірма: ТОВ \"Мрія\"'\r\n\r\n"
                                                            "Перелік: D_NOTES\r\nЕкспорт відмінено!")});
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("dogovory.txt"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 0);
    EXPECT_TRUE(s->ErrorMessage.contains(QStringLiteral("Перелік: D_NOTES")));
    // Contract 45 has no orders: its empty order source asks nothing of _D_NUMBER_.
    messages->clear();
    EXPECT_TRUE(s->Export(profile, QStringLiteral("45")));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
}

TEST_F(ExportEngineTest, RefusalsOfTheEngine)
{
    const int profile = addTextProfile();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int profile;
        QString keys;
        QString message;
    };
    const Case cases[] = {
        {"unknown profile", [] {}, 999, QStringLiteral("45"),
         QStringLiteral("Невідомий профіль експорту! Виберіть профіль експорту зі списку")},
        {"source index beyond the list",
         [&] { exec(QStringLiteral("UPDATE EXP_TEXT SET EXPT_SOURCE_ID=9 WHERE EXPT_MASTER_ID=%1").arg(profile)); }, profile,
         QStringLiteral("45"), QStringLiteral("Помилка конфігурації. Помилковий індекс даних")},
        {"no document", [] {}, profile, QStringLiteral("0"), QStringLiteral("Немає жодного документу для експорту")},
    };
    for (const Case& c : cases) {
        c.prepare();
        messages->clear();
        auto s = service();
        EXPECT_THROW(s->Export(c.profile, c.keys), AbortError) << c.what;
        EXPECT_EQ(messages->texts(), QStringList{c.message}) << c.what;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 0);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("dogovory.txt"))));
}

TEST_F(ExportEngineTest, ListDocumentsOfAnAutomaticExport)
{
    exec(QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (12, 1, 'Друга')"));
    addContract(46, QStringLiteral("46"));
    addContract(47, QStringLiteral("47"));
    addContract(48, QStringLiteral("48"));
    exec(QStringLiteral("UPDATE DOG SET D_TYPE=5, D_STATE=6, D_MASTER_USER=7 WHERE D_KEY_ID IN (46, 47)"));
    exec(QStringLiteral("UPDATE DOG SET D_MF_ID=12 WHERE D_KEY_ID=47"));
    exec(QStringLiteral("UPDATE DOG SET D_IS_DELETED=-1 WHERE D_KEY_ID=48"));
    struct Case {
        int period, user, state, type, myFirm;
        QString expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, QStringLiteral("45,46,47")}, {1, 0, 0, 5, 0, QStringLiteral("46,47")},
        {1, 0, 6, 5, 11, QStringLiteral("46")},      {1, 7, 0, 0, 12, QStringLiteral("47")},
        {2, 0, 0, 0, 0, QStringLiteral("0")},         {0, 0, 0, 9, 0, QStringLiteral("0")},
    };
    auto s = service();
    for (const Case& c : cases) {
        QStringList got = s->ListDocuments(QStringLiteral("DOG"), c.period, c.user, c.state, c.type, c.myFirm).split(u',');
        got.sort();
        EXPECT_EQ(got.join(u','), c.expected) << c.period << ' ' << c.user << ' ' << c.state << ' ' << c.type << ' ' << c.myFirm;
    }
    // Goods of a period: joined to their own firm.
    EXPECT_EQ(s->ListDocuments(QStringLiteral("TOVAR"), 1, 0, 0, 0, 0), QStringLiteral("0"));
    // A table the automatic export has no list for: the failure is told, not taken for "none".
    messages->clear();
    EXPECT_THROW(s->ListDocuments(QStringLiteral("NALOG"), 1, 0, 0, 0, 0), AbortError);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Помилка при запиті")));
}

// ------------------------------------------------------------------ the export dialog

#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/export/ExportDSForm.h"
#include "framework/lists/DocListGridForm.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>

TEST_F(ExportEngineTest, TheDialogExportsTheSelectedContractsAndGivesTheEditorTheirSources)
{
    grantAll();
    addContract(46, QStringLiteral("46"));
    const int profile = addTextProfile();
    core::SettingsList settings;
    settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    auto list = td1->NewQuery();
    list->setSql(QStringLiteral("SELECT D_KEY_ID, D_NUMBER FROM DOG ORDER BY D_KEY_ID"));
    list->open();
    QWidget host;
    auto* panel = new TDocListGridForm(&host);
    panel->SetupListGrid(&host, {QStringLiteral("D_NUMBER")}, {QStringLiteral("Номер")}, {80}, nullptr, list.get(), nullptr,
                         nullptr, QStringLiteral("DOG"), QStringLiteral("D_KEY_ID"), QString(), true, QStringLiteral("Договори"),
                         false, &settings);
    host.show();
    panel->SelectAllRows();
    TExportDSForm form;
    form.Setup(panel, QStringLiteral("DOG"), &settings, QStringLiteral("Договори"), QStringLiteral("Договори"), list.get(), {},
               {QStringLiteral("D_NUMBER")});
    form.findChild<QRadioButton*>(QStringLiteral("ExportSelectedRadio"))->setChecked(true);
    // The editor of a new profile gets the sources of the first selected contract.
    int sourceCount = -1;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* editor = dynamic_cast<exchange::TDocExportOptionsForm*>(&dialog)) sourceCount = int(editor->Sources().size());
        return int(QDialog::Rejected);
    });
    form.findChild<QAction*>(QStringLiteral("NewConfAction"))->trigger();
    core::setModalRunner({});
    EXPECT_EQ(sourceCount, 4) << messages->texts().join(u'|').toStdString();
    ASSERT_TRUE(form.ProfilePanel()->GetDataSet()->locate(QStringLiteral("EXP_KEY_ID"), profile));
    messages->clear();
    form.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->click();
    QFile file(QDir(folder()).filePath(QStringLiteral("dogovory.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(file.readAll().count("\r\n\xD2;"), 4);   // the goods lines of both contracts
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_DOC")), 2);
    form.reject();
}

TEST_F(ExportEngineTest, AJournalThatCannotBeWrittenIsTold)
{
    const int profile = addTextProfile();
    // The journal's document rows are refused by the database.
    exec(QStringLiteral("ALTER TABLE IE_LOG_DOC ADD CONSTRAINT CHK_EXPORT_TEST CHECK (IELD_DOC_ID < 0)"));
    auto s = service();
    EXPECT_TRUE(s->Export(profile, QStringLiteral("45")));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Файл експорту доставлено, але журнал експорту не записаний")))
        << messages->texts()[0].toStdString();
    // The file is where it was sent; nothing of the journal stays.
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("dogovory.txt"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE'")), 0);
}

TEST_F(ExportEngineTest, DbaseSevenHeaderAndDescriptors)
{
    const int profile = addDbfProfile(QStringLiteral("DBaseVII"), QStringLiteral("seven.dbf"));
    auto s = service();
    ASSERT_TRUE(s->Export(profile, QStringLiteral("45")));
    const QByteArray b = readFileBytes(QDir(folder()).filePath(QStringLiteral("seven.dbf")));
    ASSERT_GT(b.size(), 68 + 7 * 48 + 1);
    const auto u16 = [&b](int at) { return int(uchar(b[at])) | (int(uchar(b[at + 1])) << 8); };
    const auto u32 = [&u16](int at) { return u16(at) | (u16(at + 2) << 16); };
    EXPECT_EQ(uchar(b[0]), 0x8C);
    EXPECT_EQ(u32(4), 2);                         // records
    EXPECT_EQ(u16(8), 68 + 7 * 48 + 1);           // header size
    EXPECT_EQ(u16(10), 1 + 10 + 8 + 30 + 19 + 19 + 10 + 1);   // record size
    EXPECT_EQ(uchar(b[29]), 0xC9);
    struct Desc {
        const char* name;
        char type;
        int length, decimals;
    };
    const Desc cols[] = {{"NUM", 'C', 10, 0}, {"DDATE", 'D', 8, 0}, {"NAME", 'C', 30, 0}, {"QTY", 'F', 19, 4},
                         {"PRICE", 'F', 19, 4}, {"NOTE", 'M', 10, 0}, {"ACT", 'L', 1, 0}};
    for (int k = 0; k < 7; ++k) {
        const int at = 68 + k * 48;
        EXPECT_EQ(b.mid(at, 32), QByteArray(cols[k].name).leftJustified(32, '\0')) << k;
        EXPECT_EQ(b[at + 32], cols[k].type) << k;
        EXPECT_EQ(uchar(b[at + 33]), cols[k].length) << k;
        EXPECT_EQ(uchar(b[at + 34]), cols[k].decimals) << k;
    }
    EXPECT_EQ(uchar(b[68 + 7 * 48]), 0x0D);
    EXPECT_EQ(uchar(b[b.size() - 1]), 0x1A);
}
