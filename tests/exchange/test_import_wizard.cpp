// The import window over a real database: text, dBASE and Excel files read into its table,
// the pairing of their columns, and the banks, counterparties, goods and goods categories
// written from them.
#include "ImportFiles.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/IniText.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "exchange/import/ImportForm.h"
#include "exchange/manager/ManagerDialogs.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/CodePages.h"
#include "users/rights/AccessRights.h"
#include "support/DosCorpus.h"
#include "support/NoDictionaries.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <functional>

using exchange::TImportForm;

namespace {

QString Python()
{
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStringLiteral("python3") : system;
}

using testsupport::MakeImportFixture;

class ImportWizardTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        mainForm = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
        exec("UPDATE MY_FIRM SET M_TOVAR_CURRENCY='грн' WHERE M_KEY_ID=101");
        // The window is worked by an administrator unless a test says otherwise.
        exec("UPDATE OR INSERT INTO USERS (U_KEY_ID, U_SNAME, U_LOGIN, U_ADMIN, U_PERIOD_ALL, U_MY_FIRM_ALL) "
             "VALUES (7, 'Оксана', 'oksana', -1, -1, -1) MATCHING (U_KEY_ID)");
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
        settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        // Every question answered by its first words; the rest with their default.
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            shown << r.text;
            for (auto it = answers.cbegin(); it != answers.cend(); ++it)
                if (r.text.startsWith(it.key())) return it.value();
            return r.buttons & core::mbYes ? int(core::mrYes) : int(core::mrOk);
        });
        core::setQueryAnswerer([this](const QString&, const QString&, QString& value) {
            if (!queryAnswer.isNull()) value = queryAnswer;
            return true;
        });
        exchange::SetFileChooser([this](const QString&, const QString&, bool, const QString&) { return nextFile; });
        form = std::make_unique<TImportForm>();
        form->Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);
        form->SetConfigStore(&ini);
    }
    void TearDown() override
    {
        form.reset();
        exchange::SetFileChooser({});
        core::setMessageAnswerer({});
        core::setQueryAnswerer({});
        d2.reset();
        mainForm.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    void exec(const QString& sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
    }
    QString value(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const QString v = q->isEmpty() ? QStringLiteral("<none>") : q->field(0).asString();
        q->close();
        return v;
    }
    int count(const QString& sql) { return value(sql).toInt(); }
    // A user who is no administrator, in a group of his own with the seven rights strings
    // given (read, write, insert, edit, delete, print, export), logged in.
    void asUser(int key, const QString& name, const QStringList& rightsByKind)
    {
        td1->RunWrite([&] {
            auto x = [&](const QString& sql) { td1->Database().executeImmediate(td1->WriteTransaction(), sql); };
            x(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_LOGIN, U_ADMIN, U_PERIOD_ALL, U_MY_FIRM_ALL) "
                             "VALUES (%1, '%2', '%2', 0, -1, -1)")
                  .arg(key)
                  .arg(name));
            x(QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_PERIOD_ID) VALUES (%1, 'Група %1', "
                             "'USERS', 0)")
                  .arg(key + 1000));
            QString columns, values;
            for (int i = 0; i < core::RightColumns().size(); ++i) {
                columns += QStringLiteral(", ") + core::RightColumns().at(i);
                values += QStringLiteral(", '") + QString(rightsByKind.value(i)).replace(u'\'', QStringLiteral("''")) + u'\'';
            }
            x(QStringLiteral("INSERT INTO USERS (U_GRP_ID%1) VALUES (%2%3)").arg(columns).arg(key + 1000).arg(values));
            x(QStringLiteral("INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES ('USERS', %1, %2)")
                  .arg(key)
                  .arg(key + 1000));
        });
        td1->LoadUserRights(key);
        td1->SetCurrentUser(key);
        settings.setValue(QStringLiteral("U_KEY_ID"), QString::number(key));
    }
    // Rights strings that allow every kind on the codes given and deny every kind on the
    // others given.
    static QStringList rightsOf(const QStringList& allowed, const QStringList& denied = {})
    {
        QString s;
        for (const QString& code : allowed) s += u'\'' + code + QStringLiteral("-1'");
        for (const QString& code : denied) s += u'\'' + code + QStringLiteral("0'");
        return QStringList(core::kRightKindCount, s);
    }
    // The firms stored, in the order they were written: short name, code, city.
    QList<QStringList> storedFirms()
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT F_SNAME, F_B_CODE, F_ADDR_CITY FROM FIRM ORDER BY F_KEY_ID"));
        q->open();
        QList<QStringList> firms;
        for (; !q->eof(); q->next()) firms << QStringList{q->field(0).asString(), q->field(1).asString(), q->field(2).asString()};
        q->close();
        return firms;
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QByteArray cp1251(const QString& text) { return platform::EncodeText(text, platform::CodePage::Ansi); }

    template <class W>
    W* child(const char* name) { return form->findChild<W*>(QString::fromLatin1(name)); }
    // Opens the file through the target's button.
    void open(const char* buttonName, const QString& path)
    {
        nextFile = path;
        child<QPushButton>(buttonName)->click();
    }
    // Pairs the file's columns with captions, in grid order ("" leaves a row empty).
    void pair(const QStringList& captions)
    {
        QTableWidget* grid = form->MappingGrid();
        for (int r = 0; r < grid->rowCount(); ++r) grid->setItem(r, 1, new QTableWidgetItem(captions.value(r)));
    }
    QStringList pairing() const
    {
        QStringList out;
        QTableWidget* grid = form->MappingGrid();
        for (int r = 0; r < grid->rowCount(); ++r) out << (grid->item(r, 1) ? grid->item(r, 1)->text() : QString());
        return out;
    }
    // Goes to the last page (which fills the key box), chooses the key and writes.
    void write(const QString& key = QString(), const char* mode = "ImpAddNewAndUpdateRB")
    {
        while (form->WizardPage() < 3) child<QPushButton>("NextBtn")->click();
        auto* box = child<QComboBox>("AvoidDuplicatesFieldCB");
        if (!key.isEmpty()) box->setCurrentIndex(box->findText(key));
        child<QRadioButton>(mode)->setChecked(true);
        shown.clear();
        child<QPushButton>("ImportApplyFieldsBtn")->click();
    }
    QStringList tableRow(int row) const
    {
        QStringList out;
        auto& t = form->ImportTable();
        for (int c = 0; c < t.fieldCount(); ++c) out << t.value(row, c).toString();
        return out;
    }
    // A refused file leaves the window with nothing of the file before it: no rows, no columns,
    // no name (the "..." of a window that has read none yet), and nothing to go on to or write
    // until a file is read.
    void expectNothingToWrite()
    {
        EXPECT_FALSE(form->ImportTable().isActive());
        EXPECT_EQ(form->ImportTable().recordCount(), 0);
        EXPECT_EQ(form->ImportTable().fieldCount(), 0);
        EXPECT_EQ(form->MappingGrid()->rowCount(), 0);
        EXPECT_EQ(child<QLabel>("ImpFileLabel")->text(), QStringLiteral("..."));
        EXPECT_EQ(form->WizardPage(), 0);
        EXPECT_FALSE(child<QPushButton>("NextBtn")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("NextBtn")->toolTip().isEmpty());
        EXPECT_FALSE(child<QPushButton>("ImportApplyFieldsBtn")->isEnabled());
    }
    // A copy of the database, made with the connection closed.
    void keepDatabase(const QString& name)
    {
        form.reset();
        td1->CloseConnection();
        testsupport::KeepTestOutput(dbPath, name);
    }

    testsupport::TempDir dir;
    std::unique_ptr<TVEDMainForm> mainForm;
    std::unique_ptr<TD2> d2;
    core::SettingsList settings;
    MemIniFile ini;
    std::unique_ptr<TImportForm> form;
    QString nextFile;
    QString queryAnswer;
    QMap<QString, int> answers;
    QStringList shown;
};

// --- reading ---------------------------------------------------------------------------------

TEST_F(ImportWizardTest, TextFilesAreCutIntoColumnsByTheFirstLine)
{
    struct Case {
        const char* what;
        QString text;
        QList<QStringList> rows;
    };
    const QList<Case> cases = {
        {"no tab in the first line: one column of whole lines", QStringLiteral("одна\r\nдві\tтри\r\n"),
         {{QStringLiteral("одна")}, {QStringLiteral("дві\tтри")}}},
        {"a short line leaves its last columns empty, a long one keeps the surplus",
         QStringLiteral("a\tb\tc\nx\ny\tz\tw\tv\n"),
         {{"a", "b", "c"}, {"x", "", ""}, {"y", "z", "w\tv"}}},
        {"a quoted value is unquoted and keeps what follows", QStringLiteral("A\tB\n\"x\"\"y\"z\t1\n"),
         {{"A", "B"}, {"x\"yz", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open("ImportFirmsBtn", file(QStringLiteral("case.txt"), cp1251(c.text)));
        ASSERT_EQ(form->ImportTable().recordCount(), c.rows.size());
        EXPECT_EQ(form->ImportTable().fieldDefs().first().name, QStringLiteral("Field0"));
        for (int r = 0; r < c.rows.size(); ++r) EXPECT_EQ(tableRow(r), c.rows[r]);
    }
    EXPECT_EQ(form->WizardPage(), 1);
}

TEST_F(ImportWizardTest, OnlyOemTextIsOfferedItsDecodingAndLettersAreLeftInText)
{
    // Letters and signs CP866 has where CP1125 has others: "її" tells the page.
    const QString text = QStringLiteral("Назва\tАдреса\nЇжак її ўсё +5°\tОдеса\n");
    answers[QStringLiteral("Програма визначила, що текст")] = core::mrYes;
    auto* repl = child<QCheckBox>("UkrReplCB");
    repl->setChecked(true);
    open("ImportFirmsBtn", file(QStringLiteral("oem.txt"), platform::EncodeText(text, platform::CodePage::Oem)));
    EXPECT_TRUE(shown.contains(QStringLiteral(
        "Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?")));
    EXPECT_EQ(tableRow(1), (QStringList{"Їжак її ўсё +5°", "Одеса"}));
    shown.clear();
    open("ImportFirmsBtn", file(QStringLiteral("ansi.txt"), cp1251(QStringLiteral("Назва\tМісто\nЇжак\tКиїв\n"))));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_EQ(tableRow(1), (QStringList{"Їжак", "Київ"}));
}

// CP866 files as DOS programs wrote them: "Ш" is a byte CP1251 lacks, so the question comes
// whatever line holds it, and a table without its code page is read in the one the window says.
TEST_F(ImportWizardTest, Cp866FilesAreReadInTheirPageWhereverTheirLettersStand)
{
    const QString dosText = QStringLiteral("Code\tName\n1\tFirst\n2\tФОП Шевченко\n");
    const QString unmarked = dir.path() + QStringLiteral("/dos866.dbf");
    MakeImportFixture("dos866", unmarked);
    const QString marked = dir.path() + QStringLiteral("/marked.dbf");
    {
        platform::dbf::DbfWriter w(marked, platform::dbf::Level::III,
                                   {platform::dbf::StandardField(QStringLiteral("F_SNAME"), 'C', 40)}, platform::CodePage::Oem);
        w.appendRecord({QStringLiteral("ФОП Шевченко")});
    }
    const QString oemQuestion =
        QStringLiteral("Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?");
    struct Case {
        const char* what;
        QString path;
        int coding;      // the decoding chosen before the load
        int answer;      // to the OEM question; 0: the question must not come
        int row;
        QStringList expected;   // empty: the file is refused with the message
        QString message;
        QStringList captions;   // the pairing the firms are written by; empty: not written
    };
    const QString textPath = file(QStringLiteral("sh.txt"), platform::EncodeText(dosText, platform::CodePage::Oem));
    const QString ansiPath = file(QStringLiteral("win.txt"), cp1251(QStringLiteral("Назва\tМісто\nЇжак\tКиїв\n")));
    const QList<Case> cases = {
        {"Windows text through OEM chosen", ansiPath, 1, 0, 0, {},
         QStringLiteral("Файл «win.txt» не прочитано: з рядка 1: текст записано в кодуванні CP1251, а декодування «OEM to "
                        "WIN» читає текст DOS (CP866 або CP1125): його літери прочиталися б іншими літерами. Виберіть "
                        "декодування «--------------» (без декодування) і відкрийте файл знову.")},
        {"text, the letter on the third line", textPath, 0, core::mrYes, 2, {"2", "ФОП Шевченко"}, {},
         {QString(), QStringLiteral("Фірма: Коротка назва")}},
        {"text, decoding refused", textPath, 0, core::mrNo, 0, {},
         QStringLiteral("Файл «sh.txt» не прочитано: рядок 3: байт 0x98 не означає жодного символу в кодуванні CP1251.")},
        {"table without its page, asked", unmarked, 0, core::mrYes, 0, {"ФОП Шевченко", "12345678", ""}, {},
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ")}},
        {"table without its page, OEM chosen", unmarked, 1, 0, 1, {"ТОВ Їжак", "87654321", "Ш-46"}, {}},
        {"table without its page, decoding refused", unmarked, 0, core::mrNo, 0, {},
         QStringLiteral("Файл «dos866.dbf» не прочитано: запис 1, стовпчик F_SNAME: байт 0x98 не означає жодного символу в "
                        "кодуванні CP1251.")},
        {"table marked CP866", marked, 0, 0, 0, {"ФОП Шевченко"}, {}},
    };
    auto* coding = child<QComboBox>("CodingCB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coding->setCurrentIndex(c.coding);
        answers[QStringLiteral("Програма визначила, що текст")] = c.answer ? c.answer : core::mrNo;
        shown.clear();
        open("ImportFirmsBtn", c.path);
        EXPECT_EQ(shown.contains(oemQuestion), c.answer != 0);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(shown.contains(c.message)) << shown.join(u'|').toStdString();
        } else {
            EXPECT_EQ(tableRow(c.row), c.expected);
        }
        if (!c.captions.isEmpty()) {
            exec(QStringLiteral("DELETE FROM FIRM"));
            pair(c.captions);
            // A table has no caption line: its first record is written too.
            child<QCheckBox>("DontApplyFirstLine")->setChecked(c.path == textPath);
            write();
            EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
            EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ФОП Шевченко'"), 1);
            while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        }
        // The choice made for one load is not kept for the next.
        EXPECT_EQ(coding->currentIndex(), c.coding);
    }
}

// Files of the two DOS pages as Python's encoders wrote them (CP1125 with І і Ї ї Ґ ґ Є є, CP866 as
// its programs wrote Ukrainian), through "OEM to WIN" asked and chosen, with the national bank's
// letters ticked and not: each is shown and written exactly as written, or, mixing the pages (or
// of Windows with a header naming DOS), refused by where its other text begins, the window left
// with nothing to write.
TEST_F(ImportWizardTest, DosFilesAreReadInTheirOwnPageOrRefusedByTheLineOfTheOther)
{
    const QString made = dir.path() + QStringLiteral("/made");
    MakeImportFixture("wizardpages", made);
    QFile manifestFile(made + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray manifest = QJsonDocument::fromJson(manifestFile.readAll()).array();
    ASSERT_EQ(manifest.size(), 9);
    const QString oemQuestion =
        QStringLiteral("Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?");
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    const auto strings = [](const QJsonValue& row) {
        QStringList out;
        for (const QJsonValue& v : row.toArray()) out << v.toString();
        return out;
    };
    auto* coding = child<QComboBox>("CodingCB");
    auto* letters = child<QCheckBox>("UkrReplCB");
    for (const QJsonValue& entry : manifest) {
        const QJsonObject f = entry.toObject();
        const QString name = f[QStringLiteral("file")].toString();
        const bool text = f[QStringLiteral("kind")].toString() == QLatin1String("text");
        for (const bool asked : {true, false})
            for (const bool bankLetters : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, OEM %2, letters %3")
                                 .arg(name, asked ? QStringLiteral("asked") : QStringLiteral("chosen"),
                                      bankLetters ? QStringLiteral("ticked") : QStringLiteral("not ticked"))
                                 .toStdString());
                coding->setCurrentIndex(0);
                letters->setChecked(false);
                open("ImportFirmsBtn", before);
                while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
                coding->setCurrentIndex(asked ? 0 : 1);
                letters->setChecked(bankLetters);
                answers[QStringLiteral("Програма визначила, що текст")] = core::mrYes;
                shown.clear();
                open("ImportFirmsBtn", made + u'/' + name);
                // A table marked CP866 is read as DOS text without a question.
                EXPECT_EQ(shown.contains(oemQuestion), asked && !f[QStringLiteral("marked")].toBool());
                // The choices of one load are not kept for the next.
                EXPECT_EQ(coding->currentIndex(), asked ? 0 : 1);
                EXPECT_EQ(letters->isChecked(), bankLetters);
                const QJsonObject refused = f[QStringLiteral("refused")].toObject();
                if (!refused.isEmpty()) {
                    const QString place = refused[QStringLiteral("place")].toString();
                    const QString page = refused[QStringLiteral("page")].toString();
                    const QString message =
                        refused[QStringLiteral("header")].toBool()
                            ? QStringLiteral("Файл «%1» не прочитано: %2: текст записано в кодуванні %3, а заголовок "
                                             "таблиці називає кодування DOS (CP866): його літери прочиталися б іншими "
                                             "літерами. Збережіть таблицю в кодуванні %3 заново і відкрийте її знову.")
                                  .arg(name, place, page)
                            : QStringLiteral("Файл «%1» не прочитано: %2: текст записано в кодуванні %3, а решта файлу — в "
                                             "кодуванні %4: файл змішує кодування DOS, і літери однієї з частин "
                                             "прочиталися б іншими літерами. Збережіть файл в одному кодуванні і відкрийте "
                                             "його знову.")
                                  .arg(name, place, page, refused[QStringLiteral("rest")].toString());
                    EXPECT_TRUE(shown.contains(message)) << shown.join(u'|').toStdString();
                    expectNothingToWrite();
                    continue;
                }
                const QJsonArray rows = f[QStringLiteral("rows")].toArray();
                ASSERT_EQ(form->ImportTable().recordCount(), rows.size());
                for (int r = 0; r < rows.size(); ++r) EXPECT_EQ(tableRow(r), strings(rows.at(r)));
                exec(QStringLiteral("DELETE FROM FIRM"));
                pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"),
                      QStringLiteral("Фірма: Адреса місто")});
                // A text's first line holds its captions; a table has none.
                child<QCheckBox>("DontApplyFirstLine")->setChecked(text);
                write();
                EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
                QList<QStringList> expected;
                for (int r = text ? 1 : 0; r < rows.size(); ++r) expected << strings(rows.at(r));
                EXPECT_EQ(storedFirms(), expected);
            }
    }
    letters->setChecked(false);
    keepDatabase(QStringLiteral("wizard-dos-pages.fdb"));
}

// Without the dictionaries, a DOS file opened through "OEM to WIN" is shown where the letters alone
// tell the page of each of its lines ("Мрія": CP866 would read "Мрўя", with "ў" after a consonant);
// one with a line whose page only words could tell is refused by that line with what to install,
// the window left with nothing to write; with the dictionaries the same file is shown as written.
TEST_F(ImportWizardTest, WithoutTheDictionariesADosFileIsShownWhereItsLettersTellEachLine)
{
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    const auto dos = [](const QString& text) { return platform::EncodeText(text, platform::CodePage::OemUkrainian); };
    const QString told = file(QStringLiteral("told.txt"), dos(QStringLiteral("Назва\tКод\nТОВ Мрія\t4\nФОП Ковальчук Ґ.\t5\n")));
    const QString words = file(QStringLiteral("words.txt"), dos(QStringLiteral("Назва\tКод\nТОВ Мрія\t4\nПАТ Єднання\t6\n")));
    const auto load = [&](const QString& path) {
        child<QComboBox>("CodingCB")->setCurrentIndex(0);
        open("ImportFirmsBtn", before);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        child<QComboBox>("CodingCB")->setCurrentIndex(1);
        shown.clear();
        open("ImportFirmsBtn", path);
    };
    {
        testsupport::NoDictionariesScope noDictionaries;
        load(told);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        EXPECT_EQ(tableRow(2), (QStringList{QStringLiteral("ФОП Ковальчук Ґ."), QStringLiteral("5")}));
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        load(words);
        EXPECT_EQ(shown, QStringList{QStringLiteral(
                             "Файл «words.txt» не прочитано: рядок 3: кодування DOS CP866 і CP1125 читають цей текст "
                             "по-різному (CP866 — «ПАТ Їднання 6», CP1125 — «ПАТ Єднання 6»), і котре з них у файлі, "
                             "можуть сказати лише словники, за якими програма розпізнає слова, а їх не встановлено: файл не "
                             "прочитано, щоб не записати його літери навздогад. Встановіть словники української, російської "
                             "та білоруської мов (пакети hunspell-uk, hunspell-ru, hunspell-be) командою «apt-get install "
                             "hunspell-uk hunspell-ru hunspell-be» від імені адміністратора і відкрийте файл знову.")});
        expectNothingToWrite();
    }
    load(words);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_EQ(tableRow(2), (QStringList{QStringLiteral("ПАТ Єднання"), QStringLiteral("6")}));
}

// The DOS files users met, kept as their programs wrote them, opened through "OEM to WIN": a clean
// Ukrainian file of CP866 of 22 rows whose last firm holds "кВт∙год" is shown and written whole, its
// CP866 "∙" as CP1251's "·" (Windows' OEM-to-ANSI gives it so, and the database keeps it). A file
// nothing of which tells its page ("СТОВ Агроінвест") is opened only as the user says, shown both
// readings: "Так" reads it in CP1125, "Ні" in CP866, "Скасувати" opens nothing and keeps the rows shown
// before. A line of CP1125 only a name tells among lines of CP866 ("ФОП Савчук Єлизавета") is asked
// about: "Так" reads the file in CP866, "Ні" refuses it as one that mixes the pages.
TEST_F(ImportWizardTest, DosFilesUsersMetAreShownAsWrittenOrAsTheUserSaysWhereNothingTells)
{
    const QString kept = QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/data/dos/");
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    auto* coding = child<QComboBox>("CodingCB");
    const auto load = [&](const QString& name) {
        coding->setCurrentIndex(0);
        open("ImportFirmsBtn", before);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        coding->setCurrentIndex(1);
        shown.clear();
        open("ImportFirmsBtn", kept + name);
    };
    load(QStringLiteral("kvt.cp866.txt"));
    ASSERT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    ASSERT_EQ(form->ImportTable().recordCount(), 22);
    EXPECT_EQ(tableRow(21), (QStringList{QStringLiteral("ПП Енергозбут"), QStringLiteral("31122334"),
                                         QStringLiteral("тариф за кВт·год, плита 2·3 м")}));
    pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Фірма: Примітки")});
    child<QCheckBox>("DontApplyFirstLine")->setChecked(true);
    write();
    EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 21);
    EXPECT_EQ(value("SELECT F_NOTES FROM FIRM WHERE F_SNAME='ПП Енергозбут'"), QStringLiteral("тариф за кВт·год, плита 2·3 м"));
    while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();

    const QString question =
        QStringLiteral("Рядок 1: кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «СТОВ Агроўнвест 37890123», "
                       "CP1125 — «СТОВ Агроінвест 37890123»), і ні слова, ні літери файлу не кажуть, котре з них у файлі.\n"
                       "Прочитати файл у кодуванні CP1125? «Ні» — прочитати його в кодуванні CP866, «Скасувати» — не "
                       "відкривати файл.");
    struct Answer {
        int answer;
        QString name;   // the first cell shown; empty: the rows before stay
    };
    for (const Answer& a : {Answer{core::mrYes, QStringLiteral("СТОВ Агроінвест")},
                            Answer{core::mrNo, QStringLiteral("СТОВ Агроўнвест")}, Answer{core::mrCancel, QString()}}) {
        SCOPED_TRACE(a.answer);
        answers[QStringLiteral("Рядок 1: кодування DOS")] = a.answer;
        load(QStringLiteral("undecided.cp1125.txt"));
        EXPECT_EQ(shown, QStringList{question});
        EXPECT_EQ(tableRow(0).value(0), a.name.isEmpty() ? QStringLiteral("Назва") : a.name);
        if (a.name.isEmpty()) {
            EXPECT_EQ(tableRow(1), (QStringList{QStringLiteral("Попередній"), QStringLiteral("1")}));
        }
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    }

    answers[QStringLiteral("Рядок 4: кодування DOS")] = core::mrYes;
    load(QStringLiteral("name-mixed.cp866.txt"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral(
        "Рядок 4: кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «ФОП Савчук Їлизавета 2078901234 Одеса», "
        "CP1125 — «ФОП Савчук Єлизавета 2078901234 Одеса»), решта файлу записана в кодуванні CP866")))
        << shown.join(u'|').toStdString();
    EXPECT_EQ(tableRow(3).value(0), QStringLiteral("ФОП Савчук Їлизавета"));
    while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    answers[QStringLiteral("Рядок 4: кодування DOS")] = core::mrNo;
    load(QStringLiteral("name-mixed.cp866.txt"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1), QStringLiteral("Файл «name-mixed.cp866.txt» не прочитано: з рядка 4: текст записано в кодуванні "
                                          "CP1125, а решта файлу — в кодуванні CP866: файл змішує кодування DOS, і літери однієї "
                                          "з частин прочиталися б іншими літерами. Збережіть файл в одному кодуванні і "
                                          "відкрийте його знову."));
    expectNothingToWrite();
}

// A table's cells filled with blanks, or with NULs as some programs left them, give what stands
// before them; a control byte at a cell's end, in place of its last character or after its blanks,
// is refused by its record and column as one inside the text is, the window left with nothing
// to write, and the file named once.
TEST_F(ImportWizardTest, TableCellsAreFilledWithBlanksOrNulsAndAControlByteAtTheirEndIsRefused)
{
    const QString padded = dir.path() + QStringLiteral("/padded.dbf");
    MakeImportFixture("padded", padded);
    const QString ends = dir.path() + QStringLiteral("/ends");
    MakeImportFixture("cell_ends", ends);
    const QString broken = dir.path() + QStringLiteral("/broken.dbf");
    MakeImportFixture("broken_line", broken);
    open("ImportFirmsBtn", padded);
    ASSERT_EQ(form->ImportTable().recordCount(), 2);
    EXPECT_EQ(tableRow(0), (QStringList{QStringLiteral("ТОВ А"), QStringLiteral("Львів, склад №2"), QStringLiteral("1234,56")}));
    EXPECT_EQ(tableRow(1), (QStringList{QStringLiteral("ПП Б"), QStringLiteral("Одеса"), QStringLiteral("12,5")}));
    pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Адреса місто")});
    child<QCheckBox>("DontApplyFirstLine")->setChecked(false);
    write();
    EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
    EXPECT_EQ(value("SELECT F_ADDR_CITY FROM FIRM WHERE F_SNAME='ТОВ А'"), QStringLiteral("Львів, склад №2"));
    EXPECT_EQ(value("SELECT F_ADDR_CITY FROM FIRM WHERE F_SNAME='ПП Б'"), QStringLiteral("Одеса"));
    while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    const QString control = QStringLiteral("Файл «%1.dbf» не прочитано: запис %2, стовпчик %3: значення «%4» містить керуючий "
                                           "символ з кодом %5, якого текст поля не може містити: таблиця пошкоджена або "
                                           "записана іншою програмою з помилкою.");
    const std::pair<QString, QString> cases[] = {
        {ends + QStringLiteral("/cr_number.dbf"),
         QStringLiteral("Файл «cr_number.dbf» не прочитано: він не є правильною таблицею dBASE (DBF "
                        "рівня III, IV або VII): невірне число «1234.5(байт 0x0d)» у полі VAT запису 2")},
        {ends + QStringLiteral("/esc_text.dbf"),
         control.arg(QStringLiteral("esc_text")).arg(2).arg(QStringLiteral("NAME"), QStringLiteral("Щаст(символ з кодом 27)")).arg(27)},
        {ends + QStringLiteral("/cr_blanks.dbf"),
         QStringLiteral("Файл «cr_blanks.dbf» не прочитано: він не є правильною таблицею dBASE (DBF "
                        "рівня III, IV або VII): у полі CITY запису 2 клітинку після тексту «Одеса» заповнюють не лише "
                        "пробіли чи NUL: серед них стоїть (байт 0x0d)")},
        {broken, control.arg(QStringLiteral("broken")).arg(1).arg(QStringLiteral("CITY"), QStringLiteral("Львів(кінець рядка)склад")).arg(13)},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.toStdString());
        shown.clear();
        open("ImportFirmsBtn", path);
        EXPECT_EQ(shown, QStringList{message});
        expectNothingToWrite();
    }
}

// Every way a file chosen after one that was read and written is not read leaves the window
// holding no file: its name, an empty file, one that cannot be opened, a damaged table or text,
// a code page refused. No rows, no columns, no name, "Далі" off and "Завершити імпорт" too, so
// the firms of the file before are never written a second time. A file not chosen, or one the
// user chose not to open, leaves the window holding the file before, whole: its name, its rows
// and its target, written again as its own when the user asks. A file read after it is offered
// again.
TEST_F(ImportWizardTest, AFileNotReadAfterAnotherLeavesNothingToWriteAndNothingIsWrittenTwice)
{
    const QString firms = dir.path() + QStringLiteral("/firms31.dbf");
    MakeImportFixture("firms31", firms);
    const QString ends = dir.path() + QStringLiteral("/ends");
    MakeImportFixture("cell_ends", ends);
    const QString dos = QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/data/dos/");
    QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar c : QStringLiteral("Назва\tКод\r\n")) utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
    struct Case {
        const char* what;
        const char* button;
        QString path;     // empty: no file chosen
        int coding;       // the decoding chosen
        QString refusal;  // its beginning; empty: the window keeps the file it holds
    };
    const Case cases[] = {
        {"a workbook of another kind", "ImportFirmsBtn", file(QStringLiteral("firms.xlsx"), "PK\x03\x04"), 0,
         QStringLiteral("Файл «firms.xlsx» не прочитано: імпортуються лише файли .xls, .dbf та .txt.")},
        {"a file of another kind", "ImportBanksBtn", file(QStringLiteral("firms.csv"), "a,b\n"), 0,
         QStringLiteral("Файл «firms.csv» не прочитано: імпортуються лише файли .xls, .dbf та .txt.")},
        {"an empty text", "ImportFirmsBtn", file(QStringLiteral("empty.txt"), QByteArray()), 0,
         QStringLiteral("Файл пустий !")},
        {"a file no longer there", "ImportFirmsBtn", dir.path() + QStringLiteral("/gone.dbf"), 0,
         QStringLiteral("Файл «gone.dbf» не прочитано: його немає на цьому місці: його перейменовано, перенесено або "
                        "стерто.")},
        {"a folder", "ImportTovarBtn", dir.path() + QStringLiteral("/folder.txt"), 0,
         QStringLiteral("Файл «folder.txt» не прочитано: це папка, а не файл.")},
        {"a damaged table", "ImportFirmsBtn", ends + QStringLiteral("/cr_blanks.dbf"), 0,
         QStringLiteral("Файл «cr_blanks.dbf» не прочитано: він не є правильною таблицею dBASE (DBF рівня III, IV або VII): у "
                        "полі CITY запису 2 клітинку після тексту «Одеса» заповнюють не лише пробіли чи NUL: серед них "
                        "стоїть (байт 0x0d)")},
        {"a damaged text", "ImportFirmsBtn", file(QStringLiteral("bad.txt"), cp1251(QStringLiteral("Назва\tКод\nМрія\x1b\t1\n"))), 0,
         QStringLiteral("Файл «bad.txt» не прочитано: рядок 2, стовпчик 1: значення «Мрія(символ з кодом 27)» містить "
                        "керуючий символ з кодом 27, якого текст поля не може містити: файл пошкоджений або записаний "
                        "іншою програмою з помилкою.")},
        {"a damaged workbook", "ImportFirmsBtn", file(QStringLiteral("broken.xls"), QByteArray(600, 'x')), 0,
         QStringLiteral("Файл «broken.xls» не прочитано: це не робоча книга Excel (.xls)")},
        {"a code page no decoding reads", "ImportFirmsBtn", file(QStringLiteral("unicode.txt"), utf16), 0,
         QStringLiteral("Файл «unicode.txt» не прочитано: файл записано в кодуванні UTF-16LE")},
        {"a text not of the decoding chosen", "ImportFirmsBtn", file(QStringLiteral("notutf8.txt"), "\xc0\xe1\xe2\tx\n"), 4,
         QStringLiteral("Файл «notutf8.txt» не прочитано: рядок 1: текст не прочитано в кодуванні UTF-8.")},
        {"no file chosen", "ImportBanksBtn", QString(), 0, QString()},
        {"a file the user chose not to open", "ImportBanksBtn", dos + QStringLiteral("undecided.cp1125.txt"), 1, QString()},
    };
    answers[QStringLiteral("Рядок 1: кодування DOS")] = core::mrCancel;
    auto* coding = child<QComboBox>("CodingCB");
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coding->setCurrentIndex(0);
        open("ImportFirmsBtn", firms);
        ASSERT_EQ(form->ImportTable().recordCount(), 31);
        // Every record a new firm (no tax code to find it by): a second write of the same rows would
        // add them again.
        pair({QStringLiteral("Фірма: Коротка назва"), QString(), QStringLiteral("Фірма: Адреса місто"),
              QStringLiteral("Фірма: Контакт"), QStringLiteral("Фірма: Телефон")});
        write(QStringLiteral("-ДОДАВАТИ ВСІ-"));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Записано успішно !")});
        stored += 31;
        ASSERT_EQ(count("SELECT COUNT(*) FROM FIRM"), stored);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        coding->setCurrentIndex(c.coding);
        shown.clear();
        open(c.button, c.path);
        if (c.refusal.isEmpty()) {
            // The window still holds the file before, and names it: its rows are written again,
            // as firms, when the user asks.
            EXPECT_EQ(child<QLabel>("ImpFileLabel")->text(), QStringLiteral("firms31.dbf"));
            EXPECT_EQ(form->ImportTable().recordCount(), 31);
            EXPECT_EQ(form->MappingGrid()->rowCount(), 5);
            EXPECT_TRUE(child<QPushButton>("NextBtn")->isEnabled());
            write(QStringLiteral("-ДОДАВАТИ ВСІ-"));
            EXPECT_EQ(shown, QStringList{QStringLiteral("Записано успішно !")});
            stored += 31;
            EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), stored);
            EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS"), 0);
            while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(c.refusal)) << shown[0].toStdString();
        expectNothingToWrite();
        // Nothing to go on to, nothing to write, by the buttons or otherwise.
        child<QPushButton>("NextBtn")->click();
        EXPECT_EQ(form->WizardPage(), 0);
        shown.clear();
        child<QPushButton>("ImportApplyFieldsBtn")->click();
        form->ApplyImport();
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), stored);
    }
    coding->setCurrentIndex(0);
    open("ImportFirmsBtn", firms);
    EXPECT_EQ(child<QLabel>("ImpFileLabel")->text(), QStringLiteral("firms31.dbf"));
    EXPECT_EQ(form->ImportTable().recordCount(), 31);
    EXPECT_EQ(form->MappingGrid()->rowCount(), 5);
    EXPECT_EQ(form->WizardPage(), 1);
    EXPECT_TRUE(child<QPushButton>("NextBtn")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("ImportApplyFieldsBtn")->isEnabled());
}

// A file that mixes the two DOS pages is refused by the text of the page fewer of its records are
// in, a table's record counted once however many of its cells tell: six records of CP866 (two of
// them with a text the pages read differently) and one of CP1125 whose four texts tell name that
// one. Where as many lines, or records, are of each page, neither is the rest of the file: the
// first of each is named, the one met first first.
TEST_F(ImportWizardTest, AMixedDosFileIsRefusedByTheRecordsOfThePageFewerOfThemAreIn)
{
    const QString made = dir.path() + QStringLiteral("/mixed");
    MakeImportFixture("mixedrecords", made);
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    const QString rest = QStringLiteral(": файл змішує кодування DOS, і літери однієї з частин прочиталися б іншими "
                                        "літерами. Збережіть файл в одному кодуванні і відкрийте його знову.");
    const QString even = QStringLiteral(": файл змішує кодування DOS, і жодного з них у ньому не більше, ніж іншого: літери "
                                        "однієї з частин прочиталися б іншими літерами. Збережіть файл в одному кодуванні "
                                        "і відкрийте його знову.");
    const std::pair<const char*, QString> cases[] = {
        {"six.one.dbf", QStringLiteral("Файл «six.one.dbf» не прочитано: запис 7, стовпчик NAME: текст записано в кодуванні "
                                       "CP1125, а решта файлу — в кодуванні CP866") +
                            rest},
        {"even.txt", QStringLiteral("Файл «even.txt» не прочитано: рядок 2: текст записано в кодуванні CP1125, а рядок 3 — "
                                    "в кодуванні CP866") +
                         even},
        {"even.dbf", QStringLiteral("Файл «even.dbf» не прочитано: запис 1, стовпчик NAME: текст записано в кодуванні "
                                    "CP1125, а запис 2, стовпчик NAME — в кодуванні CP866") +
                         even},
    };
    auto* coding = child<QComboBox>("CodingCB");
    for (const auto& [name, refusal] : cases) {
        for (const bool asked : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, OEM %2").arg(QLatin1String(name), asked ? QStringLiteral("asked")
                                                                                     : QStringLiteral("chosen"))
                             .toStdString());
            coding->setCurrentIndex(0);
            open("ImportFirmsBtn", before);
            while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
            coding->setCurrentIndex(asked ? 0 : 1);
            answers[QStringLiteral("Програма визначила, що текст")] = core::mrYes;
            shown.clear();
            open("ImportFirmsBtn", made + u'/' + QLatin1String(name));
            EXPECT_EQ(shown.value(asked ? 1 : 0), refusal) << shown.join(u'|').toStdString();
            expectNothingToWrite();
        }
    }
}

// A control character inside a value, in every decoding the window reads text in: refused by
// its line and column (a table's by its record and column), no part of it left to write, NUL
// named as what it means; a file of "Unicode text" named so, not as a damaged one.
TEST_F(ImportWizardTest, ControlCharactersAreRefusedByTheirPlaceInEveryDecoding)
{
    const QString made = dir.path() + QStringLiteral("/controls");
    MakeImportFixture("wizardcontrols", made);
    const QString oemQuestion =
        QStringLiteral("Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?");
    const QString nul = QStringLiteral("рядок 3, стовпчик 1: значення «ТОВ(символ NUL)Ґранд Євробуд» містить символ NUL "
                                       "(код 0): у тексті такого символу не буває, файл пошкоджений або записаний не як "
                                       "текст.");
    const QString esc = QStringLiteral("рядок 2, стовпчик 3: значення «Ірпінь(символ з кодом 27)» містить керуючий символ "
                                       "з кодом 27, якого текст поля не може містити: файл пошкоджений або записаний "
                                       "іншою програмою з помилкою.");
    struct Case {
        const char* file;
        int coding;
        bool asked;   // the OEM question comes and is answered "Так"
        QString message;
    };
    const QList<Case> cases = {
        {"nul.cp1251.txt", 0, false, nul},
        {"esc.cp1251.txt", 0, false, esc},
        {"nul.cp1125.txt", 1, false, nul},
        {"nul.cp1125.txt", 0, true, nul},
        {"esc.cp1125.txt", 1, false, esc},
        {"nel.utf8.txt", 4, false,
         QStringLiteral("рядок 4, стовпчик 2: значення «12345678(символ з кодом 133)» містить керуючий символ з кодом 133, "
                        "якого текст поля не може містити: файл пошкоджений або записаний іншою програмою з помилкою.")},
        {"firms.utf16.txt", 0, false,
         QStringLiteral("файл записано в кодуванні UTF-16LE (так зберігають «Текст Юнікод» таблиці та інші програми): у "
                        "ньому кожен символ займає два байти, і жодне декодування вікна його не читає. Збережіть файл як "
                        "текст у кодуванні UTF-8, виберіть декодування «UTF-8  to win» і відкрийте файл знову.")},
        {"esc.cp1125.dbf", 1, false,
         QStringLiteral("запис 2, стовпчик CITY: значення «Біла(символ з кодом 27)Церква» містить керуючий символ з кодом "
                        "27, якого текст поля не може містити: таблиця пошкоджена або записана іншою програмою з "
                        "помилкою.")},
    };
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    auto* coding = child<QComboBox>("CodingCB");
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, decoding %2").arg(QLatin1String(c.file)).arg(c.coding).toStdString());
        coding->setCurrentIndex(0);
        open("ImportFirmsBtn", before);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        coding->setCurrentIndex(c.coding);
        answers[QStringLiteral("Програма визначила, що текст")] = core::mrYes;
        shown.clear();
        open("ImportFirmsBtn", made + u'/' + QLatin1String(c.file));
        EXPECT_EQ(shown.contains(oemQuestion), c.asked);
        EXPECT_TRUE(shown.contains(QStringLiteral("Файл «%1» не прочитано: %2").arg(QLatin1String(c.file), c.message)))
            << shown.join(u'|').toStdString();
        EXPECT_EQ(form->WizardPage(), 0);
        expectNothingToWrite();
        EXPECT_EQ(coding->currentIndex(), c.coding);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);
}

// A workbook's cell with a control character is refused by its row and column through the same
// judgement as a text's value, the whole cell shown (a NUL does not end it); nothing is written,
// and nothing is left to write. A cell of two lines (Alt+Enter) is text and is written.
TEST_F(ImportWizardTest, WorkbookCellsWithControlCharactersAreRefusedByRowAndColumn)
{
    const QString made = dir.path() + QStringLiteral("/xls");
    MakeImportFixture("wizardxls", made);
    const QString damaged = QStringLiteral("робоча книга пошкоджена або записана іншою програмою з помилкою.");
    struct Case {
        const char* file;
        QString message;
    };
    const QList<Case> cases = {
        {"nul.xls", QStringLiteral("рядок 3, стовпчик A: значення «ПП Ні(символ NUL)ч-X» містить символ NUL (код 0): у "
                                   "тексті такого символу не буває, робоча книга пошкоджена або клітинку записано не як "
                                   "текст.")},
        {"soh.xls", QStringLiteral("рядок 2, стовпчик A: значення «ПП Ві(символ з кодом 1)тер» містить керуючий символ з "
                                   "кодом 1, якого текст поля не може містити: ") + damaged},
        {"del.xls", QStringLiteral("рядок 4, стовпчик B: значення «12345678(символ з кодом 127)» містить керуючий символ з "
                                   "кодом 127, якого текст поля не може містити: ") + damaged},
    };
    // The first file of the window refused: it stays on its first page with nothing to write.
    open("ImportFirmsBtn", made + QStringLiteral("/nul.xls"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Файл «nul.xls» не прочитано: ") + cases.first().message))
        << shown.join(u'|').toStdString();
    EXPECT_EQ(form->WizardPage(), 0);
    EXPECT_EQ(form->ImportTable().recordCount(), 0);
    EXPECT_FALSE(child<QPushButton>("ImportApplyFieldsBtn")->isEnabled());
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        open("ImportFirmsBtn", before);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        shown.clear();
        open("ImportFirmsBtn", made + u'/' + QLatin1String(c.file));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Файл «%1» не прочитано: %2").arg(QLatin1String(c.file), c.message)});
        EXPECT_EQ(form->WizardPage(), 0);
        expectNothingToWrite();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);

    shown.clear();
    open("ImportFirmsBtn", made + QStringLiteral("/clean.xls"));
    ASSERT_EQ(form->WizardPage(), 1) << shown.join(u'|').toStdString();
    pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Фірма: Адреса місто")});
    child<QCheckBox>("DontApplyFirstLine")->setChecked(true);
    write();
    EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
    EXPECT_EQ(storedFirms(), (QList<QStringList>{{"ФОП Іваненко Ігор", "3012345678", "Ірпінь"},
                                                 {"ТОВ Ґранд Євробуд", "30123456", "Біла Церква"},
                                                 {"ПП Їжакевич Єва", "12345678", "Єнакієве,\nвул. Шахтарська"}}));
}

// Text of CP1251 with the one byte it leaves undefined (0x98, "Ш" of CP866), no decoding chosen:
// "OEM to WIN" would only advise the decoding the user has, so the window does not ask for it and
// refuses the byte by its place, as it does after "Ні". A DOS file is still asked about.
TEST_F(ImportWizardTest, AWindowsFileWithItsUndefinedByteIsRefusedByItWithoutTheOemQuestion)
{
    const QString made = dir.path() + QStringLiteral("/undefined");
    MakeImportFixture("wizard0x98", made);
    const QString oemQuestion =
        QStringLiteral("Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?");
    const QString byte = QStringLiteral("байт 0x98 не означає жодного символу в кодуванні CP1251.");
    struct Case {
        const char* file;
        int coding;   // "--------------", either of the two
        QString place;
    };
    const QList<Case> cases = {
        {"undefined.cp1251.txt", 0, QStringLiteral("рядок 3")},
        {"undefined.cp1251.txt", 2, QStringLiteral("рядок 3")},
        {"undefined.cp1251.dbf", 0, QStringLiteral("запис 2, стовпчик NAME")},
    };
    auto* coding = child<QComboBox>("CodingCB");
    // Answered "Так", the question would lead to the advice to choose what the user has.
    answers[QStringLiteral("Програма визначила, що текст")] = core::mrYes;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, decoding %2").arg(QLatin1String(c.file)).arg(c.coding).toStdString());
        coding->setCurrentIndex(c.coding);
        shown.clear();
        open("ImportFirmsBtn", made + u'/' + QLatin1String(c.file));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Файл «%1» не прочитано: %2: %3").arg(QLatin1String(c.file), c.place, byte)});
        EXPECT_EQ(form->WizardPage(), 0);
        EXPECT_EQ(coding->currentIndex(), c.coding);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);
    // The same firms in CP866, whose "Ш" is that byte: asked, and read.
    const QString dos = file(QStringLiteral("dos.txt"), platform::EncodeText(QStringLiteral("Назва\tКод\nТОВ Шахтар\t1\n"),
                                                                             platform::CodePage::Oem));
    coding->setCurrentIndex(0);
    shown.clear();
    open("ImportFirmsBtn", dos);
    EXPECT_TRUE(shown.contains(oemQuestion)) << shown.join(u'|').toStdString();
    EXPECT_EQ(tableRow(1), (QStringList{QStringLiteral("ТОВ Шахтар"), QStringLiteral("1")}));
}

// Every refusal that advises a change, followed: a file mixing pages saved whole in one, a file of
// one page read in its own decoding (UTF-8 without the OEM question), a sign the database cannot
// keep replaced. The file the advice makes is shown and written exactly as written.
TEST_F(ImportWizardTest, EachAdviceFollowedLeadsToAFileThatImportsRight)
{
    const QString made = dir.path() + QStringLiteral("/advice");
    MakeImportFixture("wizardadvice", made);
    QFile rowsFile(made + QStringLiteral("/advice.json"));
    ASSERT_TRUE(rowsFile.open(QIODevice::ReadOnly));
    const QJsonObject rowsOf = QJsonDocument::fromJson(rowsFile.readAll()).object();
    const QString oemQuestion =
        QStringLiteral("Програма визначила, що текст в кодуванні OEM (866).\n\rВстановити відповідний режим ДЕКОДУВАННЯ?");
    const auto mixed = [](const char* place, const char* page) {
        return QStringLiteral("%1: текст записано в кодуванні %2, а решта файлу — в кодуванні CP1125: файл змішує "
                              "кодування, і за будь-якого декодування літери однієї з частин прочиталися б іншими "
                              "літерами. Збережіть файл в одному кодуванні і відкрийте його знову.")
            .arg(QString::fromUtf8(place), QLatin1String(page));
    };
    const auto another = [](const char* place, const char* page, const QString& advice) {
        return QStringLiteral("%1: текст записано в кодуванні %2, а декодування «OEM to WIN» читає текст DOS (CP866 або "
                              "CP1125): його літери прочиталися б іншими літерами. %3")
            .arg(QString::fromUtf8(place), QLatin1String(page), advice);
    };
    const QString noDecoding =
        QStringLiteral("Виберіть декодування «--------------» (без декодування) і відкрийте файл знову.");
    const QString utf8 = QStringLiteral("Виберіть декодування «UTF-8  to win» і відкрийте файл знову.");
    struct Case {
        const char* file;
        int coding;
        bool asked;           // the OEM question comes and is answered "Так"
        QString refusal;      // of the file as opened
        const char* fixed;    // the file the advice makes
        int fixedCoding;
        bool fixedAsked;
    };
    const QList<Case> cases = {
        {"mixed.cp1125.cp1251.txt", 1, false, mixed("з рядка 3", "CP1251"), "firms.cp1125.txt", 1, false},
        {"mixed.cp1125.cp1251.txt", 0, true, mixed("з рядка 3", "CP1251"), "firms.cp1125.txt", 0, true},
        {"mixed.cp1125.utf8.txt", 1, false, mixed("з рядка 3", "UTF-8"), "firms.cp1125.txt", 1, false},
        {"mixed.cp1125.cp1251.dbf", 1, false, mixed("запис 1, стовпчик CITY", "CP1251"), "firms.cp1125.dbf", 1,
         false},
        {"firms.cp1251.txt", 1, false, another("з рядка 1", "CP1251", noDecoding), "firms.cp1251.txt", 0, false},
        {"firms.utf8.txt", 1, false, another("з рядка 1", "UTF-8", utf8), "firms.utf8.txt", 4, false},
        {"firms.utf8.txt", 0, true, another("з рядка 1", "UTF-8", utf8), "firms.utf8.txt", 4, false},
        {"firms.utf8.dbf", 1, false, another("запис 1, стовпчик F_SNAME", "UTF-8", utf8), "firms.utf8.dbf", 4,
         false},
    };
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    const auto rows = [&](const char* name) {
        QList<QStringList> out;
        for (const QJsonValue& row : rowsOf[QLatin1String(name)].toArray()) {
            QStringList values;
            for (const QJsonValue& v : row.toArray()) values << v.toString();
            out << values;
        }
        return out;
    };
    auto* coding = child<QComboBox>("CodingCB");
    // Opens the file with the decoding; its rows written as firms when it reads.
    const auto openAndWrite = [&](const char* name, int decoding, bool asked) {
        coding->setCurrentIndex(decoding);
        answers[QStringLiteral("Програма визначила, що текст")] = core::mrYes;
        shown.clear();
        open("ImportFirmsBtn", made + u'/' + QLatin1String(name));
        EXPECT_EQ(shown.contains(oemQuestion), asked) << shown.join(u'|').toStdString();
        if (form->WizardPage() == 0) return;
        const QList<QStringList> expected = rows(name);
        ASSERT_EQ(form->ImportTable().recordCount(), expected.size());
        for (int r = 0; r < expected.size(); ++r) EXPECT_EQ(tableRow(r), expected.at(r));
        exec(QStringLiteral("DELETE FROM FIRM"));
        pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"),
              QStringLiteral("Фірма: Адреса місто")});
        const bool text = QByteArray(name).endsWith(".txt");
        child<QCheckBox>("DontApplyFirstLine")->setChecked(text);
        write();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, decoding %2").arg(QLatin1String(c.file)).arg(c.coding).toStdString());
        coding->setCurrentIndex(0);
        open("ImportFirmsBtn", before);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
        openAndWrite(c.file, c.coding, c.asked);
        EXPECT_TRUE(shown.contains(QStringLiteral("Файл «%1» не прочитано: %2").arg(QLatin1String(c.file), c.refusal)))
            << shown.join(u'|').toStdString();
        expectNothingToWrite();
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();

        openAndWrite(c.fixed, c.fixedCoding, c.fixedAsked);
        ASSERT_EQ(form->WizardPage(), 3);
        EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
        QList<QStringList> expected = rows(c.fixed);
        if (QByteArray(c.fixed).endsWith(".txt")) expected.removeFirst();
        for (QStringList& row : expected)
            while (row.size() < 3) row << QString();
        EXPECT_EQ(storedFirms(), expected);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    }
}

// Clean DOS files as Python's encoders write them, a few of each kind: Ukrainian of CP1125,
// Russian of CP866, Ukrainian as CP866 programs wrote it ("Ївга" among its names) and Belarusian
// of CP866 ("поўная"), of three vocabularies (firms; the trade of "Агроінвест", "ґратки",
// "ўпакоўка"; the farm, pharmacy and village whose bytes stand in every role, "Спирт етиловий 96°",
// "Скиба Ґ."). Opened through "OEM to WIN", each shows its rows as written and writes its firms
// with every letter; a file of one page with a line of the other is refused by that line, the
// window left with nothing to write.
TEST_F(ImportWizardTest, CleanDosFilesOfEveryKindAreShownAndWrittenAsWritten)
{
    const QString before = file(QStringLiteral("before.txt"), cp1251(QStringLiteral("Назва\tКод\nПопередній\t1\n")));
    for (const auto vocabulary :
         {testsupport::DosVocabulary::Firms, testsupport::DosVocabulary::Trade, testsupport::DosVocabulary::Roles}) {
        const QString made = dir.path() + (vocabulary == testsupport::DosVocabulary::Firms   ? QStringLiteral("/dos")
                                           : vocabulary == testsupport::DosVocabulary::Trade ? QStringLiteral("/trade")
                                                                                            : QStringLiteral("/roles"));
        const QJsonArray manifest = testsupport::MakeDosCorpus(made, 4, true, vocabulary);
        int opened = 0, refused = 0;
        for (const QJsonValue& entry : manifest) {
            const QJsonObject o = entry.toObject();
            const QString name = o[QStringLiteral("file")].toString();
            SCOPED_TRACE(name.toStdString());
            // Files whose words read alike in both pages, or cannot tell them apart, are judged in the
            // code pages' own test; of the files that mix pages, a few with one line of the other.
            const bool untold = o.contains(QStringLiteral("tells")) && !o[QStringLiteral("tells")].toBool() &&
                                o[QStringLiteral("differ")].toBool();
            if (o[QStringLiteral("either")].toBool() || untold) continue;
            child<QComboBox>("CodingCB")->setCurrentIndex(1);
            if (o[QStringLiteral("kind")].toString() == QLatin1String("mixed")) {
                const QJsonArray lines = o[QStringLiteral("lines")].toArray();
                if (vocabulary == testsupport::DosVocabulary::Firms || lines.size() > 1 || refused >= 4) continue;
                child<QComboBox>("CodingCB")->setCurrentIndex(0);
                open("ImportFirmsBtn", before);
                while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
                child<QComboBox>("CodingCB")->setCurrentIndex(1);
                shown.clear();
                open("ImportFirmsBtn", made + u'/' + name);
                // Named by the pasted line as the other page, or, where the pasted lines are the more,
                // by a line of the file's own page; where they are as many as the lines of the file's
                // own page that tell, by the first line of each, the one met first first.
                static const QRegularExpression refusal(
                    QStringLiteral("^Файл «[^»]+» не прочитано: з рядка (\\d+): текст записано в кодуванні (CP\\d+), а решта "
                                   "файлу — в кодуванні (CP\\d+):"));
                static const QRegularExpression even(
                    QStringLiteral("^Файл «[^»]+» не прочитано: рядок (\\d+): текст записано в кодуванні (CP\\d+), а рядок "
                                   "(\\d+) — в кодуванні (CP\\d+): файл змішує кодування DOS, і жодного з них у ньому не "
                                   "більше, ніж іншого:"));
                const int pastedLine = o.contains(QStringLiteral("pasted")) ? o[QStringLiteral("pasted")].toInt()
                                                                            : lines.first().toInt();
                const QString own = o[QStringLiteral("page")].toString(), other = o[QStringLiteral("otherPage")].toString();
                if (const QRegularExpressionMatch e = even.match(shown.value(0)); e.hasMatch()) {
                    const int first = e.captured(1).toInt(), second = e.captured(3).toInt();
                    EXPECT_LT(first, second) << shown.join(u'|').toStdString();
                    EXPECT_TRUE(first == pastedLine || second == pastedLine) << shown.join(u'|').toStdString();
                    EXPECT_EQ(e.captured(2), first == pastedLine ? other : own) << shown.join(u'|').toStdString();
                    EXPECT_EQ(e.captured(4), first == pastedLine ? own : other) << shown.join(u'|').toStdString();
                } else {
                    const QRegularExpressionMatch m = refusal.match(shown.value(0));
                    ASSERT_TRUE(m.hasMatch()) << shown.join(u'|').toStdString();
                    const bool pasted = m.captured(1).toInt() == pastedLine;
                    EXPECT_EQ(m.captured(2), pasted ? other : own) << shown.join(u'|').toStdString();
                    EXPECT_EQ(m.captured(3), pasted ? own : other) << shown.join(u'|').toStdString();
                }
                expectNothingToWrite();
                ++refused;
                continue;
            }
            // CP866's "∙" is shown and written as CP1251's "·", as "OEM to WIN" of Windows gives it.
            QString text = o[QStringLiteral("text")].toString();
            if (o[QStringLiteral("page")].toString() == QLatin1String("CP866")) text.replace(QChar(0x2219), QChar(0x00B7));
            QList<QStringList> expected;
            for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) expected << line.split(u'\t');
            shown.clear();
            open("ImportFirmsBtn", made + u'/' + name);
            ASSERT_EQ(form->WizardPage(), 1) << shown.join(u'|').toStdString();
            ASSERT_EQ(form->ImportTable().recordCount(), expected.size());
            for (int r = 0; r < expected.size(); ++r) EXPECT_EQ(tableRow(r), expected.at(r));
            exec(QStringLiteral("DELETE FROM FIRM"));
            pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"),
                  QStringLiteral("Фірма: Адреса місто")});
            child<QCheckBox>("DontApplyFirstLine")->setChecked(false);
            write();
            EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
            for (QStringList& row : expected) row = row.mid(0, 3);
            EXPECT_EQ(storedFirms(), expected);
            while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
            ++opened;
        }
        EXPECT_GE(opened, 12);
        EXPECT_EQ(refused, vocabulary == testsupport::DosVocabulary::Firms ? 0 : 4);
    }
}

TEST_F(ImportWizardTest, AnExcelWorkbookGivesItsFirstSheetInUkrainianNotation)
{
    const QString path = dir.path() + QStringLiteral("/book.xls");
    MakeImportFixture("xls", path);
    child<QCheckBox>("UkrReplCB")->setChecked(true);
    open("ImportTovarBtn", path);
    ASSERT_EQ(form->ImportTable().recordCount(), 3);
    EXPECT_EQ(tableRow(0), (QStringList{"Назва", "Ціна", "Дата"}));
    EXPECT_EQ(form->ImportTable().fieldDefs()[1].label, QStringLiteral("Ціна"));
    EXPECT_EQ(tableRow(1), (QStringList{"Болт М8", "1234,5", "05.03.2024"}));
    EXPECT_EQ(tableRow(2), (QStringList{"Гайка", "7", ""}));
    EXPECT_EQ(form->MappingGrid()->item(1, 0)->text(), QStringLiteral("Ціна"));
    // A damaged workbook is refused, and nothing of the workbook before is left to write.
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    QByteArray bytes = f.readAll();
    bytes.truncate(bytes.size() / 3);
    f.resize(0);
    f.write(bytes);
    f.close();
    shown.clear();
    open("ImportTovarBtn", path);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Файл «book.xls» не прочитано"))) << shown[0].toStdString();
    expectNothingToWrite();
}

// --- banks ----------------------------------------------------------------------------------

// The national bank's page that does not open is told, with the reason the desktop gives.
TEST_F(ImportWizardTest, ABankListPageThatDoesNotOpenIsTold)
{
    QString opened;
    desktop::SetWebPageOpener([&](const QString& address, QString* reason) {
        opened = address;
        *reason = QStringLiteral("На цьому комп’ютері не вказана програма для перегляду веб-сторінок.");
        return false;
    });
    child<QPushButton>("BankDownloadBtn")->click();
    desktop::SetWebPageOpener({});
    EXPECT_TRUE(opened.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Не вдалося відкрити адресу ") + opened +
                                 QStringLiteral("\r\nНа цьому комп’ютері не вказана програма для перегляду веб-сторінок.")});
}

TEST_F(ImportWizardTest, TheNationalBankListIsSetUpInOneStepWithItsLettersRight)
{
    // The list with its code page in the header, and as DOS programs wrote it, without.
    for (const char* kind : {"rcukru", "rcukru0"}) {
        SCOPED_TRACE(kind);
        QDir(dir.path()).mkdir(QString::fromLatin1(kind));
        const QString path = dir.path() + u'/' + QString::fromLatin1(kind) + QStringLiteral("/RCUKRU.DBF");
        MakeImportFixture(kind, path);
        exec(QStringLiteral("DELETE FROM BANKS"));
        answers[QStringLiteral("Очистити базу банків")] = core::mrNo;
        auto* coding = child<QComboBox>("CodingCB");
        auto* repl = child<QCheckBox>("UkrReplCB");
        shown.clear();
        open("ImportBanksBtn", path);
        EXPECT_TRUE(shown.contains(
            QStringLiteral("Програма визначила, що це файл банків України. Виконати імпорт в автоматичному режимі?")));
        QStringList expected(14);
        expected[12] = QStringLiteral("Назва банку");
        expected[13] = QStringLiteral("МФО");
        EXPECT_EQ(pairing(), expected);
        EXPECT_FALSE(child<QCheckBox>("DontApplyFirstLine")->isChecked());
        EXPECT_EQ(coding->currentIndex(), 0);
        EXPECT_FALSE(repl->isChecked());
        write();
        EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !")));
        EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300001'"), QStringLiteral("ІіЄєЇї банк"));
        EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300002'"), QStringLiteral("Другий банк"));
    }
    keepDatabase(QStringLiteral("wizard-banks.fdb"));
}

TEST_F(ImportWizardTest, BanksFollowTheWriteModeAndAClearedListIsWrittenWholeOrNotAtAll)
{
    exec("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'Старий')");
    answers[QStringLiteral("Очистити базу банків")] = core::mrNo;
    open("ImportBanksBtn", file(QStringLiteral("banks.txt"),
                                cp1251(QStringLiteral("МФО\tНазва\n300001\tНовий\n300002\tДругий\n\tБез МФО\n300003\t\n"))));
    pair({QStringLiteral("МФО"), QStringLiteral("Назва банку")});
    write(QStringLiteral("МФО"), "ImpAddNewOnlyRB");
    EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300001'"), QStringLiteral("Старий"));
    EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300002'"), QStringLiteral("Другий"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS"), 2);

    // Cleared first, then a name longer than its column: the old list stays.
    answers[QStringLiteral("Очистити базу банків")] = core::mrYes;
    open("ImportBanksBtn", file(QStringLiteral("bad.txt"),
                                cp1251(QStringLiteral("МФО\tНазва\n300009\tДев'ятий\n300010\t") + QString(300, u'я'))));
    pair({QStringLiteral("МФО"), QStringLiteral("Назва банку")});
    write(QStringLiteral("МФО"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Помилка запису: рядок 3, поле \"Назва банку\""))) << shown[1].toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS"), 2);
    EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300001'"), QStringLiteral("Старий"));
}

// A user whose groups deny the banks writes none: refused before anything is written or
// cleared, with the reason. One who may add and change banks but not delete them is not
// offered the clearing; what he writes carries his name as the bank editor's does.
TEST_F(ImportWizardTest, BanksAreWrittenOnlyWhereTheUsersGroupsAllow)
{
    exec("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'Старий')");
    const QByteArray banks = cp1251(QStringLiteral("МФО\tНазва\n300001\tНовий\n300002\tДругий\n"));
    asUser(920, QStringLiteral("Обмежений"), rightsOf({QStringLiteral("FIRM")}, {QStringLiteral("BANKS")}));
    open("ImportBanksBtn", file(QStringLiteral("banks.txt"), banks));
    pair({QStringLiteral("МФО"), QStringLiteral("Назва банку")});
    write(QStringLiteral("МФО"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("У Вас недостатньо прав додавати записи до таблиці Банки. Нічого не "
                                                "записано.")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS"), 1);
    EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300001'"), QStringLiteral("Старий"));

    // Adding only, with the right to add but not to change: the same file adds its new bank.
    QStringList addOnly = rightsOf({}, {QStringLiteral("BANKS")});
    for (int kind : {0, 1, 2}) addOnly[kind] = QStringLiteral("'BANKS-1'");
    asUser(921, QStringLiteral("Додає"), addOnly);
    open("ImportBanksBtn", file(QStringLiteral("banks.txt"), banks));
    pair({QStringLiteral("МФО"), QStringLiteral("Назва банку")});
    write(QStringLiteral("МФО"));
    EXPECT_EQ(shown.value(0), QStringLiteral("У Вас недостатньо прав змінювати записи таблиці Банки. Нічого не записано."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS"), 1);
    answers[QStringLiteral("Очистити базу банків")] = core::mrYes;
    write(QStringLiteral("МФО"), "ImpAddNewOnlyRB");
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("У Вас недостатньо прав стирати записи таблиці Банки: база банків перед імпортом не "
                                       "очищається."));
    EXPECT_EQ(shown[1], QStringLiteral("Записано успішно !"));
    EXPECT_EQ(value("SELECT B_NAME FROM BANKS WHERE B_MFO='300001'"), QStringLiteral("Старий"));
    EXPECT_EQ(value("SELECT B_NAME || '|' || B_USERNAME FROM BANKS WHERE B_MFO='300002'"), QStringLiteral("Другий|Додає"));
}

// --- counterparties ---------------------------------------------------------------------------

// The import reads nothing the user's groups may not open: not the rows of the table it
// writes (which it matches the file's rows to), not a bank by the MFO of an account, not a
// group, firm type or goods category by its name. Each is refused with the reason and
// leaves the database as it was; an account whose bank the file names is written.
TEST_F(ImportWizardTest, TheImportLooksNothingUpInATableTheUsersGroupsMayNotOpen)
{
    exec("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'Перший банк')");
    const QStringList firmsOnly = rightsOf({QStringLiteral("FIRM"), QStringLiteral("TOVAR"), QStringLiteral("Імпорт (період)")},
                                           {QStringLiteral("BANKS"), QStringLiteral("GRP"), QStringLiteral("TYPES"),
                                            QStringLiteral("TOVAR_CAT")});
    QStringList writesFirmsUnseen = firmsOnly;
    writesFirmsUnseen[0] = QStringLiteral("'FIRM0'");
    const QString name = QStringLiteral("Фірма: Коротка назва");
    const QString nothing = QStringLiteral(". Нічого не записано.");
    const struct {
        const char* what;
        QStringList rights;
        const char* button;
        QString text;
        QStringList captions;
        QString message;   // the whole message, or its beginning for a row refused
    } cases[] = {
        {"firms by someone who may write them but not open them", writesFirmsUnseen, "ImportFirmsBtn",
         QStringLiteral("Назва\nМрія\n"), {name},
         QStringLiteral("У Вас недостатньо прав відкривати таблицю Фірми") + nothing},
        {"an account's bank by its MFO", firmsOnly, "ImportFirmsBtn",
         QStringLiteral("Назва\tРахунок\tМФО\nМрія\t2600100\t300001\n"),
         {name, QStringLiteral("Фірма: Рахунок"), QStringLiteral("Фірма: МФО")},
         QStringLiteral("Помилка запису: рядок 2, поле \"Фірма: МФО\", значення \"300001\": У Вас недостатньо прав "
                        "відкривати таблицю Банки, тож назви банку за МФО не знайти, а поле «Фірма: Банк» цього рядка "
                        "порожнє")},
        {"a firm's group by its name", firmsOnly, "ImportFirmsBtn", QStringLiteral("Назва\tГрупа\nМрія\tОпт\n"),
         {name, QStringLiteral("Група")},
         QStringLiteral("У Вас недостатньо прав відкривати таблицю Групи, а поле «Група» шукається в ній за назвою") +
             nothing},
        {"a firm's type by its name", firmsOnly, "ImportFirmsBtn", QStringLiteral("Назва\tТип\nМрія\tОптовик\n"),
         {name, QStringLiteral("Тип фірми")},
         QStringLiteral("У Вас недостатньо прав відкривати таблицю Типи та стани, а поле «Тип фірми» шукається в ній за "
                        "назвою") + nothing},
        {"goods' category by its name", firmsOnly, "ImportTovarBtn",
         QStringLiteral("Назва\tКатегорія\nПилка\tІнструмент\n"),
         {QStringLiteral("Коротка назва"), QStringLiteral("Категорія витрат (назва)")},
         QStringLiteral("У Вас недостатньо прав відкривати таблицю Категорії товарів, а поле «Категорія витрат (назва)» "
                        "шукається в ній за назвою") + nothing},
    };
    int user = 970;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++user;
        asUser(user, QStringLiteral("Обмежений %1").arg(user), c.rights);
        open(c.button, file(QStringLiteral("lookups.txt"), cp1251(c.text)));
        pair(c.captions);
        write();
        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM_BANK"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM TOVAR"), 0);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    }
    // The bank the file names: the account is written with it, the bank list unread.
    open("ImportFirmsBtn", file(QStringLiteral("named.txt"),
                                cp1251(QStringLiteral("Назва\tРахунок\tМФО\tБанк\nМрія\t2600100\t300001\tМій банк\n"))));
    pair({name, QStringLiteral("Фірма: Рахунок"), QStringLiteral("Фірма: МФО"), QStringLiteral("Фірма: Банк")});
    write();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Записано успішно !")});
    EXPECT_EQ(value("SELECT FB_MFO || '|' || FB_BANK FROM FIRM_BANK"), QStringLiteral("300001|Мій банк"));
}


TEST_F(ImportWizardTest, AFirmFileImportedTwiceUpdatesOnlyWhatItCarries)
{
    exec("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'Перший банк')");
    exec("INSERT INTO DIC_COUNTRY (DICC_KEY_ID, DICC_COUNTRY_UKR, DICC_ISO2, DICC_ISONUM) VALUES (1, 'Україна', 'UA', '804')");
    exec("INSERT INTO DIC_COUNTRY (DICC_KEY_ID, DICC_COUNTRY_UKR, DICC_ISO2) VALUES (2, 'Кот-д''Івуар', 'CI')");
    const QStringList captions = {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"),
                                  QStringLiteral("Фірма: Повна назва"),   QStringLiteral("Тип фірми"),
                                  QStringLiteral("Фірма: Адреса країна"), QStringLiteral("Фірма: Рахунок"),
                                  QStringLiteral("Фірма: МФО"),           QStringLiteral("Фірма: Контакт"),
                                  QStringLiteral("Група")};
    const QString text = QStringLiteral(
        "Назва\tКод\tПовна\tТип\tКраїна\tРахунок\tМФО\tКонтакт\tГрупа\n"
        "Мрія\t12345678\tТОВ \"Мрія\"\tОптовик\tUA\t2600100\t300001\tІванов\tПостачальники\n"
        "\t87654321\tПАТ \"Дуже довга назва, що довша за коротку\"\tОптовик\t804\t\t\t\tПостачальники\n"
        "Схід\t\t\t\tКот-д'Івуар\t\t\t\t\n"
        "Захід\t\t\t\t'; DELETE FROM FIRM; --\t\t\t\t\n"
        "\t\t\t\t\t\t\t\t\n");
    const QString path = file(QStringLiteral("firms.txt"), cp1251(text));
    open("ImportFirmsBtn", path);
    pair(captions);
    write();
    EXPECT_EQ(form->DuplicateKeyCaption(), QStringLiteral("Фірма: Код ЄДРПОУ"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 4);
    const int firm = count("SELECT F_KEY_ID FROM FIRM WHERE F_B_CODE='12345678'");
    EXPECT_EQ(value("SELECT F_ADDR_COUNTRY_ID FROM FIRM WHERE F_SNAME='Мрія'"), QStringLiteral("1"));
    EXPECT_EQ(value("SELECT F_ADDR_COUNTRY_ID FROM FIRM WHERE F_B_CODE='87654321'"), QStringLiteral("1"));
    EXPECT_EQ(value("SELECT F_ADDR_COUNTRY_ID FROM FIRM WHERE F_SNAME='Схід'"), QStringLiteral("2"));
    EXPECT_EQ(value("SELECT F_ADDR_COUNTRY_ID FROM FIRM WHERE F_SNAME='Захід'"), QStringLiteral("0"));
    EXPECT_EQ(value("SELECT F_SNAME FROM FIRM WHERE F_B_CODE='87654321'"),
              QStringLiteral("ПАТ \"Дуже довга назва, що довша за коротку\""));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TYPES WHERE TP_CATEGORY='FirmType' AND TP_SNAME='Оптовик'"), 1);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT F_TYPE) FROM FIRM WHERE F_TYPE IS NOT NULL"), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT FB_BANK FROM FIRM_BANK WHERE FB_F_ID=%1").arg(firm)), QStringLiteral("Перший банк"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM GRP WHERE G_SNAME='Постачальники' AND G_MASTER_TABLE='FIRM'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_GRP WHERE TG_MASTER_TABLE='FIRM'"), 2);

    // What the file does not carry stays; a binned firm stays binned.
    exec(QStringLiteral("UPDATE FIRM SET F_B_DIR='Директор А', F_IS_DELETED=1 WHERE F_KEY_ID=%1").arg(firm));
    exec(QStringLiteral("UPDATE FIRM_CONTACT SET FC_NOTES='примітка' WHERE FC_F_ID=%1").arg(firm));
    open("ImportFirmsBtn", path);
    pair(captions);
    write();
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM WHERE F_B_CODE='12345678'"), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT F_B_DIR FROM FIRM WHERE F_KEY_ID=%1").arg(firm)), QStringLiteral("Директор А"));
    EXPECT_EQ(value(QStringLiteral("SELECT F_IS_DELETED FROM FIRM WHERE F_KEY_ID=%1").arg(firm)), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT FC_NOTES FROM FIRM_CONTACT WHERE FC_F_ID=%1").arg(firm)), QStringLiteral("примітка"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM_BANK"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_GRP WHERE TG_MASTER_TABLE='FIRM'"), 2);
    keepDatabase(QStringLiteral("wizard-firms.fdb"));
}

TEST_F(ImportWizardTest, WithoutAKeyEveryFirmRowIsNew)
{
    const QString path = file(QStringLiteral("names.txt"), cp1251(QStringLiteral("Назва\nМрія\nМрія\n")));
    open("ImportFirmsBtn", path);
    pair({QStringLiteral("Фірма: Коротка назва")});
    write();
    EXPECT_EQ(form->DuplicateKeyCaption(), QStringLiteral("-ДОДАВАТИ ВСІ-"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='Мрія'"), 2);
}

// Each target's file whose last row fails, by a value the database cannot keep or by the
// database itself: nothing of the file is written, what its earlier rows changed is undone, and
// the failure is told once, by its row (and field), with no box after it.
TEST_F(ImportWizardTest, AFileIsWrittenWholeOrNotAtAllAndItsFailureToldOnceByItsRow)
{
    exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_B_CODE, F_ADDR_CITY) VALUES (7001, 'Мрія', '12345678', 'Стара')");
    exec("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'Старий')");
    exec("INSERT INTO TOVAR_CAT (TC_KEY_ID, TC_SNAME, TC_PERIOD_ID, TC_GRP1) VALUES (9001, 'Ручний', 1, 'стара')");
    // The database's own refusal of a row, as a rule of another program on the firms would give it.
    exec("CREATE EXCEPTION E_IMPORT_TEST 'Фірму з такою назвою база не приймає'");
    exec("CREATE TRIGGER FIRM_IMPORT_TEST FOR FIRM BEFORE INSERT AS BEGIN IF (NEW.F_SNAME = 'Заборонена') THEN "
         "EXCEPTION E_IMPORT_TEST; END");
    const QString tail = QStringLiteral("\r\nЖодного рядка файлу не записано.");
    struct Case {
        const char* what;
        const char* button;
        QString text;
        QStringList captions;
        QString key;
        QString message;   // the beginning of the one message
    };
    const QString longName(300, u'я');
    const QList<Case> cases = {
        {"firms, a sign the database cannot keep", "ImportFirmsBtn",
         QStringLiteral("Назва\tКод\tМісто\nМрія\t12345678\tНова\nСхід\t\tХарків\nЗахід\t\tЛьвів ✓\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Фірма: Адреса місто")},
         QStringLiteral("Фірма: Код ЄДРПОУ"),
         QStringLiteral("Помилка запису: рядок 4, поле \"Фірма: Адреса місто\", значення \"Львів ✓\": база даних не може "
                        "зберегти символ «✓» (U+2713).")},
        {"banks", "ImportBanksBtn", QStringLiteral("МФО\tНазва\n300001\tНовий\n300002\tДругий\n300003\t") + longName + u'\n',
         {QStringLiteral("МФО"), QStringLiteral("Назва банку")}, QStringLiteral("МФО"),
         QStringLiteral("Помилка запису: рядок 4, поле \"Назва банку\", значення \"%1\": текст довший за 250 символів поля")
             .arg(longName)},
        {"goods", "ImportTovarBtn", QStringLiteral("Назва\tЦіна\nПилка\t12,5\nРубанок\t450\nДрабина\t1.2.3\n"),
         {QStringLiteral("Коротка назва"), QStringLiteral("Ціна 1")}, QString(),
         QStringLiteral("Помилка запису: рядок 4, поле \"Ціна 1\", значення \"1.2.3\": це не число")},
        {"categories", "ImportTovarCatImp",
         QStringLiteral("Назва\tГрупа\nРучний\tнова\nЕлектро\tінструмент\n") + longName + QStringLiteral("\tінше\n"),
         {QStringLiteral("Категорія"), QStringLiteral("Група 1")}, QStringLiteral("Категорія"),
         QStringLiteral("Помилка запису: рядок 4, поле \"Категорія\"")},
        // A code of digits takes no letter that looks like a digit, as its editor's field.
        {"banks, a Cyrillic «О» for a nought in an MFO", "ImportBanksBtn",
         QStringLiteral("МФО\tНазва\n300001\tНовий\n3ОО002\tДругий\n"), {QStringLiteral("МФО"), QStringLiteral("Назва банку")},
         QStringLiteral("МФО"),
         QStringLiteral("Помилка запису: рядок 3, поле \"МФО\", значення \"3ОО002\": «О» — кирилична літера, схожа на "
                        "цифру 0, а не цифра: такий код записують лише цифрами")},
        {"firms, a Cyrillic «З» for a three in a code", "ImportFirmsBtn",
         QStringLiteral("Назва\tКод\tМісто\nМрія\t12345678\tНова\nСхід\tЗ2855961\tХарків\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Фірма: Адреса місто")},
         QStringLiteral("Фірма: Код ЄДРПОУ"),
         QStringLiteral("Помилка запису: рядок 3, поле \"Фірма: Код ЄДРПОУ\", значення \"З2855961\": «З» — кирилична "
                        "літера, схожа на цифру 3, а не цифра: такий код записують лише цифрами")},
        // last: its message is looked into below
        {"firms, the database refusing the row", "ImportFirmsBtn",
         QStringLiteral("Назва\tКод\tМісто\nМрія\t12345678\tНова\nСхід\t\tХарків\nЗаборонена\t\tЛьвів\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Фірма: Адреса місто")},
         QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Помилка запису: рядок 4 (фірма «Заборонена»): ")},
    };
    const auto stored = [&] {
        return QStringList{value("SELECT LIST(F_SNAME || '/' || F_ADDR_CITY, ';') FROM FIRM"),
                           value("SELECT LIST(B_MFO || '/' || B_NAME, ';') FROM BANKS"),
                           value("SELECT COUNT(*) FROM TOVAR"),
                           value("SELECT LIST(TC_SNAME || '/' || TC_GRP1, ';') FROM TOVAR_CAT")};
    };
    const QStringList before = stored();
    // Read as UTF-8: the sign of the first case is in no code page the database keeps.
    child<QComboBox>("CodingCB")->setCurrentIndex(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers[QStringLiteral("Очистити базу банків")] = core::mrNo;
        open(c.button, file(QStringLiteral("last.txt"), c.text.toUtf8()));
        ASSERT_EQ(form->WizardPage(), 1);
        pair(c.captions);
        write(c.key);
        shown.removeAll(QStringLiteral("Очистити базу банків перед імпортом?"));
        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(tail)) << shown[0].toStdString();
        EXPECT_EQ(stored(), before);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    }
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Фірму з такою назвою база не приймає"))) << shown[0].toStdString();
}

// The records of a dBASE table, written by another program, are all data (its column names
// stand apart from them): the first is written like the rest, and "БЕЗ першого рядку" says so
// where it cannot be chosen. A text file opened next gets the user's choice back.
TEST_F(ImportWizardTest, ATablesRecordsAreAllWrittenItsFirstToo)
{
    auto* firstLine = child<QCheckBox>("DontApplyFirstLine");
    ASSERT_TRUE(firstLine->isChecked());
    const QString path = dir.path() + QStringLiteral("/firms31.dbf");
    MakeImportFixture("firms31", path);
    open("ImportFirmsBtn", path);
    ASSERT_EQ(form->ImportTable().recordCount(), 31);
    EXPECT_FALSE(firstLine->isChecked());
    EXPECT_FALSE(firstLine->isEnabled());
    EXPECT_TRUE(firstLine->toolTip().contains(QStringLiteral("перший запис"))) << firstLine->toolTip().toStdString();
    pair({QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Код ЄДРПОУ"), QStringLiteral("Фірма: Адреса місто"),
          QStringLiteral("Фірма: Контакт"), QStringLiteral("Фірма: Телефон")});
    write();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Записано успішно !")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 31);
    EXPECT_EQ(value("SELECT F_ADDR_CITY FROM FIRM WHERE F_SNAME='ТОВ «Зоря-01»'"), QStringLiteral("Львів"));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT FC_F_ID) FROM FIRM_CONTACT WHERE FC_TEL LIKE '+380 44 123 45 __'"), 31);
    EXPECT_EQ(value("SELECT FC_CONTACT || '/' || FC_TEL FROM FIRM_CONTACT C JOIN FIRM F ON F.F_KEY_ID=C.FC_F_ID WHERE "
                    "F.F_B_CODE='30000001'"),
              QStringLiteral("Коваль Ганна 1/+380 44 123 45 01"));

    // A text file's first line is its captions, left out as the user chose before.
    while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    open("ImportFirmsBtn", file(QStringLiteral("names.txt"), cp1251(QStringLiteral("Назва\nСхід\n"))));
    EXPECT_TRUE(firstLine->isChecked());
    EXPECT_TRUE(firstLine->isEnabled());
    pair({QStringLiteral("Фірма: Коротка назва")});
    write();
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 32);
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='Назва'"), 0);
}

// Every caption of every target, each fed by a column of its own: its value is stored where
// the program keeps it (the contact's telephone in the contact, the account's bank in the
// account, the group in the group list).
TEST_F(ImportWizardTest, EveryPairedColumnOfEveryTargetIsStored)
{
    exec("INSERT INTO TOVAR_CAT (TC_KEY_ID, TC_SNAME, TC_PERIOD_ID) VALUES (9001, 'Ручний', 1)");
    struct Column {
        QString caption;
        QString text;       // in the file
        QString sql;        // the value stored
        QString stored;     // when it differs from text
    };
    const auto S = [](const char* t) { return QString::fromUtf8(t); };
    const QList<Column> firms = {
        {S("Фірма: Коротка назва"), S("Мрія"), "SELECT F_SNAME FROM FIRM", {}},
        {S("Фірма: Код ЄДРПОУ"), S("12345678"), "SELECT F_B_CODE FROM FIRM", {}},
        {S("Фірма: Повна назва"), S("ТОВ «Мрія»"), "SELECT F_LNAME FROM FIRM", {}},
        {S("Група"), S("Постачальники"),
         "SELECT G_SNAME FROM GRP JOIN TBL_GRP ON TG_GRP_ID=G_KEY_ID WHERE TG_MASTER_TABLE='FIRM' AND "
         "TG_MASTER_ID=(SELECT F_KEY_ID FROM FIRM)", {}},
        {S("Фірма: Контакт"), S("Коваль Ганна"), "SELECT FC_CONTACT FROM FIRM_CONTACT WHERE FC_F_ID=(SELECT F_KEY_ID FROM FIRM)", {}},
        {S("Фірма: Посада"), S("Директор"), "SELECT FC_POSITION FROM FIRM_CONTACT", {}},
        {S("Фірма: Телефон"), S("+380 44 000 00 01"), "SELECT FC_TEL FROM FIRM_CONTACT", {}},
        {S("Фірма: Факс"), S("+380 44 000 00 02"), "SELECT FC_FAX FROM FIRM_CONTACT", {}},
        {S("Фірма: Моб.тел."), S("+380 67 000 00 03"), "SELECT FC_MOBILE FROM FIRM_CONTACT", {}},
        {S("Фірма: EMAIL"), S("hanna@example.com"), "SELECT FC_EMAIL FROM FIRM_CONTACT", {}},
        {S("Фірма: Адреса назва (кому)"), S("Бухгалтерія"), "SELECT F_ADDR_NAME FROM FIRM", {}},
        {S("Фірма: Адреса вулиця"), S("вул. Січова, 1"), "SELECT F_ADDR_STREET FROM FIRM", {}},
        {S("Фірма: Адреса місто"), S("Київ"), "SELECT F_ADDR_CITY FROM FIRM", {}},
        {S("Фірма: Адреса індекс"), S("01001"), "SELECT F_ADDR_ZIP FROM FIRM", {}},
        {S("Фірма: Адреса область"), S("Київська"), "SELECT F_ADDR_OBLAST FROM FIRM", {}},
        {S("Фірма: Адреса район"), S("Шевченківський"), "SELECT F_ADDR_RAYON FROM FIRM", {}},
        {S("Фірма: Адреса країна"), S("Україна"), "SELECT F_ADDR_COUNTRY FROM FIRM", {}},
        {S("Фірма: Юр.адреса"), S("м. Київ, вул. Січова, 1"), "SELECT F_B_ADDR FROM FIRM", {}},
        {S("Фірма: Юр.телефон"), S("+380 44 000 00 04"), "SELECT F_B_TEL FROM FIRM", {}},
        {S("Фірма: Директор"), S("Іваненко І. І."), "SELECT F_B_DIR FROM FIRM", {}},
        {S("Фірма: Бухгалтер"), S("Петренко П. П."), "SELECT F_B_BUCH FROM FIRM", {}},
        {S("Фірма: Інд.номер"), S("123456789012"), "SELECT F_B_NALOG FROM FIRM", {}},
        {S("Фірма: № свід.ПДВ"), S("100200300"), "SELECT F_B_SVID_NO FROM FIRM", {}},
        {S("Фірма: Система податків"), S("загальна"), "SELECT F_B_NALOGSYS FROM FIRM", {}},
        {S("Фірма: Діє на основі"), S("Статуту"), "SELECT F_B_USTAV FROM FIRM", {}},
        {S("Фірма: Примітки"), S("Постачає з 2019 року"), "SELECT F_NOTES FROM FIRM", {}},
        {S("Фірма: П1"), S("п1"), "SELECT F_P1 FROM FIRM", {}},
        {S("Фірма: П2"), S("п2"), "SELECT F_P2 FROM FIRM", {}},
        {S("Фірма: П3"), S("п3"), "SELECT F_P3 FROM FIRM", {}},
        {S("Фірма: П4"), S("п4"), "SELECT F_P4 FROM FIRM", {}},
        {S("Фірма: П5"), S("п5"), "SELECT F_P5 FROM FIRM", {}},
        {S("Фірма: Рахунок"), S("UA213223130000026007233566001"),
         "SELECT FB_ACCOUNT FROM FIRM_BANK WHERE FB_F_ID=(SELECT F_KEY_ID FROM FIRM)", {}},
        {S("Фірма: Валюта рахунку"), S("UAH"), "SELECT FB_CURRENCY FROM FIRM_BANK", {}},
        {S("Фірма: Банк"), S("Перший банк"), "SELECT FB_BANK FROM FIRM_BANK", {}},
        {S("Фірма: МФО"), S("300001"), "SELECT FB_MFO FROM FIRM_BANK", {}},
        {S("Фірма: Примітки до банку"), S("Основний"), "SELECT FB_SNAME FROM FIRM_BANK", {}},
        {S("Тип фірми"), S("Оптовик"), "SELECT TP_SNAME FROM TYPES WHERE TP_KEY_ID=(SELECT F_TYPE FROM FIRM)", {}},
    };
    QList<Column> goods = {
        {S("Коротка назва"), S("Пилка"), "SELECT TV_SNAME FROM TOVAR", {}},
        {S("Повна назва"), S("Пилка по металу"), "SELECT TV_LNAME FROM TOVAR", {}},
        {S("Група"), S("Інструмент"),
         "SELECT G_SNAME FROM GRP JOIN TBL_GRP ON TG_GRP_ID=G_KEY_ID WHERE TG_MASTER_TABLE='TOVAR' AND "
         "TG_MASTER_ID=(SELECT TV_KEY_ID FROM TOVAR)", {}},
        {S("Од.вим."), S("шт"), "SELECT TV_UNIT FROM TOVAR", {}},
    };
    for (int i = 1; i <= 10; ++i)
        goods << Column{QStringLiteral("П%1").arg(i), QStringLiteral("п%1").arg(i),
                        QStringLiteral("SELECT TV_P%1 FROM TOVAR").arg(i), {}};
    for (int i = 1; i <= 10; ++i)
        goods << Column{QStringLiteral("Підказка до П%1").arg(i), QStringLiteral("підказка %1").arg(i),
                        QStringLiteral("SELECT TV_P%1_NAME FROM TOVAR").arg(i), {}};
    for (int i = 1; i <= 5; ++i)
        goods << Column{QStringLiteral("Ціна %1").arg(i), QStringLiteral("%1,5").arg(i),
                        QStringLiteral("SELECT TV_PRICE%1 FROM TOVAR").arg(i), QStringLiteral("%1.5").arg(i)};
    goods << QList<Column>{
        {S("Ціна за кількість"), S("10"), "SELECT TV_FACTOR FROM TOVAR", {}},
        {S("Собівартість"), S("0,75"), "SELECT TV_INPRICE FROM TOVAR", S("0.75")},
        {S("Валюта"), S("USD"), "SELECT TV_CURRENCY FROM TOVAR", {}},
        {S("Штрих-код"), S("4820000000017"), "SELECT TV_CODE FROM TOVAR", {}},
        {S("УКТ ЗЕД"), S("8202"), "SELECT TV_UKTZED FROM TOVAR", {}},
        {S("Спец.податок (-1)"), S("-1"), "SELECT TV_LOCAL_TAXES FROM TOVAR", {}},
        {S("Спец. ПДВ"), S("20"), "SELECT TV_VAT_VAL FROM TOVAR", {}},
        {S("Спец. ПзР"), S("5"), "SELECT TV_NR_VAL FROM TOVAR", {}},
        {S("Тип (tovar, service)"), S("service"), "SELECT TV_KIND FROM TOVAR", {}},
        {S("Категорія витрат (назва)"), S("Ручний"), "SELECT TC_SNAME FROM TOVAR_CAT WHERE TC_KEY_ID=(SELECT TV_CAT_ID FROM TOVAR)", {}},
        {S("Назва для звітів"), S("Пилка (звіт)"), "SELECT TV_RNAME FROM TOVAR", {}},
        {S("Формула ціни"), S("[Ціна 1]*1,2"), "SELECT TV_FORMULA_PRICE FROM TOVAR", {}},
        {S("Формула собівартості"), S("[Собівартість]"), "SELECT TV_FORMULA_INPRICE FROM TOVAR", {}},
    };
    const QList<Column> categories = {
        {S("Категорія"), S("Електро"), "SELECT TC_SNAME FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
        {S("Група 1"), S("г1"), "SELECT TC_GRP1 FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
        {S("Група 2"), S("г2"), "SELECT TC_GRP2 FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
        {S("Група 3"), S("г3"), "SELECT TC_GRP3 FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
        {S("Група 4"), S("г4"), "SELECT TC_GRP4 FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
        {S("Група 5"), S("г5"), "SELECT TC_GRP5 FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
        {S("Примітки"), S("для складу"), "SELECT TC_NOTES FROM TOVAR_CAT WHERE TC_KEY_ID<>9001", {}},
    };
    const QList<Column> banks = {
        {S("МФО"), S("300009"), "SELECT B_MFO FROM BANKS", {}},
        {S("Назва банку"), S("Дев'ятий банк"), "SELECT B_NAME FROM BANKS", {}},
    };
    const std::pair<const char*, const char*> targets[] = {
        {"FIRM", "ImportFirmsBtn"}, {"TOVAR", "ImportTovarBtn"}, {"TOVAR_CAT", "ImportTovarCatImp"}, {"BANKS", "ImportBanksBtn"}};
    const QList<Column>* columnsOf[] = {&firms, &goods, &categories, &banks};
    answers[QStringLiteral("Очистити базу банків")] = core::mrNo;
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(targets[t].first);
        const QList<Column>& columns = *columnsOf[t];
        QStringList captions, heads, values;
        for (const Column& c : columns) {
            captions << c.caption;
            heads << QStringLiteral("C%1").arg(heads.size() + 1);
            values << c.text;
        }
        // Every caption the window offers for the target is here.
        const QStringList offered = TImportForm::TargetCaptions(QLatin1String(targets[t].first));
        EXPECT_EQ(QSet<QString>(captions.cbegin(), captions.cend()), QSet<QString>(offered.cbegin(), offered.cend()));
        open(targets[t].second, file(QStringLiteral("all.txt"), cp1251(heads.join(u'\t') + u'\n' + values.join(u'\t') + u'\n')));
        pair(captions);
        write();
        shown.removeAll(QStringLiteral("Очистити базу банків перед імпортом?"));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Записано успішно !")});
        for (const Column& c : columns)
            EXPECT_EQ(value(c.sql), c.stored.isEmpty() ? c.text : c.stored) << c.caption.toStdString();
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    }
}

// Details that belong to a firm's contact person or to its account are stored there: paired
// without the column that names that contact or account, the pairing is refused before
// anything is written; a row that gives them without it is refused by its row and field, and
// nothing of the file is written. A goods category the list lacks is refused the same way.
TEST_F(ImportWizardTest, DetailsWithNowhereToBeStoredAreRefusedNotDropped)
{
    exec("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'Перший банк')");
    const QString nowhere = QStringLiteral(" немає: ці дані нікуди записати. ");
    struct Case {
        const char* what;
        const char* button;
        QString text;
        QStringList captions;
        QString message;   // the beginning of the one message
        QString contains;
    };
    const QList<Case> cases = {
        {"a telephone without the contact", "ImportFirmsBtn",
         QStringLiteral("Назва\tТЕЛ\nМрія\t+380 44 000 00 01\n"), {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Телефон")},
         QStringLiteral("Файл не записано: стовпчик «ТЕЛ» поєднано з «Фірма: Телефон», а посаду, телефон, факс, мобільний "
                        "та EMAIL програма записує до контактної особи фірми, яка записується з іменем, і стовпчика, "
                        "поєднаного з «Фірма: Контакт»,"),
         nowhere + QStringLiteral("Поєднайте стовпчик з іменем контактної особи з «Фірма: Контакт»")},
        {"a bank without the account", "ImportFirmsBtn", QStringLiteral("Назва\tМФО\nМрія\t300001\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: МФО")},
         QStringLiteral("Файл не записано: стовпчик «МФО» поєднано з «Фірма: МФО», а МФО, банк, валюту та примітки до банку "
                        "програма записує до рахунку фірми, який записується з номером, і стовпчика, поєднаного з «Фірма: "
                        "Рахунок»,"),
         nowhere},
        {"an account without its bank's MFO", "ImportFirmsBtn", QStringLiteral("Назва\tРахунок\nМрія\t2600100\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Рахунок")},
         QStringLiteral("Файл не записано: стовпчик «Рахунок» поєднано з «Фірма: Рахунок», а рахунок фірми записується з МФО "
                        "її банку, і стовпчика, поєднаного з «Фірма: МФО»,"),
         nowhere},
        {"a row's telephone without its contact", "ImportFirmsBtn",
         QStringLiteral("Назва\tКонтакт\tТЕЛ\nМрія\tКоваль\t+380 44 000 00 01\nСхід\t\t+380 44 000 00 02\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Контакт"), QStringLiteral("Фірма: Телефон")},
         QStringLiteral("Помилка запису: рядок 3, поле \"Фірма: Телефон\", значення \"+380 44 000 00 02\": це дані контактної "
                        "особи фірми, а поле «Фірма: Контакт» цього рядка порожнє"),
         QStringLiteral("\r\nЖодного рядка файлу не записано.")},
        {"a row's account of an unknown bank", "ImportFirmsBtn",
         QStringLiteral("Назва\tРахунок\tМФО\nМрія\t2600100\t300001\nСхід\t2600200\t399999\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Рахунок"), QStringLiteral("Фірма: МФО")},
         QStringLiteral("Помилка запису: рядок 3, поле \"Фірма: МФО\", значення \"399999\": банку з таким МФО немає в "
                        "довіднику банків"),
         QStringLiteral("\r\nЖодного рядка файлу не записано.")},
        {"a row's bank without its account", "ImportFirmsBtn",
         QStringLiteral("Назва\tРахунок\tМФО\nМрія\t2600100\t300001\nСхід\t\t300001\n"),
         {QStringLiteral("Фірма: Коротка назва"), QStringLiteral("Фірма: Рахунок"), QStringLiteral("Фірма: МФО")},
         QStringLiteral("Помилка запису: рядок 3, поле \"Фірма: МФО\", значення \"300001\": це дані рахунку фірми, а поле "
                        "«Фірма: Рахунок» цього рядка порожнє"),
         QStringLiteral("\r\nЖодного рядка файлу не записано.")},
        {"goods of a category the list lacks", "ImportTovarBtn",
         QStringLiteral("Назва\tКатегорія\nПилка\t\nРубанок\tНевідома\n"),
         {QStringLiteral("Коротка назва"), QStringLiteral("Категорія витрат (назва)")},
         QStringLiteral("Помилка запису: рядок 3, поле \"Категорія витрат (назва)\", значення \"Невідома\": такої категорії "
                        "немає в довіднику категорій товарів."),
         QStringLiteral("\r\nЖодного рядка файлу не записано.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.button, file(QStringLiteral("details.txt"), cp1251(c.text)));
        pair(c.captions);
        write();
        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.contains)) << shown[0].toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM_CONTACT"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM TOVAR"), 0);
        while (form->WizardPage() > 0) child<QPushButton>("PrevBtn")->click();
    }
}

// --- goods and categories ----------------------------------------------------------------------

// A long file is written in one transaction: a value that is no number at row 150 of 250 leaves
// nothing of the file stored, and is told once by its row and field.
TEST_F(ImportWizardTest, GoodsStopAtAValueThatIsNoNumberAndNoneIsWritten)
{
    const QString path = dir.path() + QStringLiteral("/goods.dbf");
    {
        platform::dbf::DbfWriter w(path, platform::dbf::Level::IV,
                                   {platform::dbf::StandardField(QStringLiteral("NAME"), 'C', 40),
                                    platform::dbf::StandardField(QStringLiteral("PRICE"), 'C', 10)},
                                   platform::CodePage::Ansi);
        for (int i = 1; i <= 250; ++i)
            w.appendRecord({QStringLiteral("Товар %1").arg(i), i == 150 ? QStringLiteral("abc") : QStringLiteral("1,5")});
    }
    open("ImportTovarBtn", path);
    child<QCheckBox>("DontApplyFirstLine")->setChecked(false);
    pair({QStringLiteral("Коротка назва"), QStringLiteral("Ціна 1")});
    write();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Помилка запису: рядок 150, поле \"Ціна 1\", значення \"abc\": це не число.\r\n"
                                       "Жодного рядка файлу не записано."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TOVAR"), 0);
}

TEST_F(ImportWizardTest, GoodsOfTheSameNameAreUpdatedInThisFirmAndPeriodOnly)
{
    exec("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_MF_ID, TV_PERIOD_ID, TV_PRICE1) VALUES (9001, 'Пилка', 202, 2, 5)");
    exec("INSERT INTO TOVAR_CAT (TC_KEY_ID, TC_SNAME, TC_PERIOD_ID) VALUES (1, 'Ручний', 1)");
    const QString path = file(QStringLiteral("goods.txt"),
                              cp1251(QStringLiteral("Назва\tЦіна\tГрупа\tВалюта\tУКТ\tКатегорія\n"
                                                    "Пилка\t120,5\tІнструмент\t\t8202\tРучний\n"
                                                    "Рубанок\t450\tІнструмент\tUSD\t8205\t\n")));
    const QStringList captions = {QStringLiteral("Коротка назва"), QStringLiteral("Ціна 1"), QStringLiteral("Група"),
                                  QStringLiteral("Валюта"), QStringLiteral("УКТ ЗЕД"),
                                  QStringLiteral("Категорія витрат (назва)")};
    for (int round = 0; round < 2; ++round) {
        open("ImportTovarBtn", path);
        pair(captions);
        write(QStringLiteral("Коротка назва"));
        EXPECT_TRUE(shown.contains(QStringLiteral("Записано успішно !"))) << shown.join(u'|').toStdString();
        exec("UPDATE TOVAR SET TV_NR_VAL=7 WHERE TV_SNAME='Рубанок'");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM TOVAR WHERE TV_MF_ID=101"), 2);
    EXPECT_EQ(value("SELECT TV_PRICE1 FROM TOVAR WHERE TV_KEY_ID=9001"), QStringLiteral("5"));
    EXPECT_EQ(value("SELECT TV_CURRENCY FROM TOVAR WHERE TV_SNAME='Пилка' AND TV_MF_ID=101"), QStringLiteral("грн"));
    EXPECT_EQ(value("SELECT TV_UKTZED FROM TOVAR WHERE TV_SNAME='Рубанок'"), QStringLiteral("8205"));
    EXPECT_EQ(value("SELECT TV_NR_VAL FROM TOVAR WHERE TV_SNAME='Рубанок'"), QStringLiteral("7"));
    // A new item's columns the file does not carry hold their empty values.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TOVAR WHERE TV_SNAME='Рубанок' AND TV_LNAME='' AND TV_P1='' AND "
                    "TV_KIND='' AND TV_PRICE2=0 AND TV_LOCAL_TAXES=0"),
              1);
    EXPECT_EQ(value("SELECT TV_CAT_ID FROM TOVAR WHERE TV_SNAME='Пилка' AND TV_MF_ID=101"), QStringLiteral("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM GRP WHERE G_SNAME='Інструмент' AND G_MASTER_TABLE='TOVAR'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_GRP WHERE TG_MASTER_TABLE='TOVAR'"), 2);
}

TEST_F(ImportWizardTest, CategoriesAreFoundAndUpdatedInTheCurrentPeriodOnly)
{
    exec("INSERT INTO TOVAR_CAT (TC_KEY_ID, TC_SNAME, TC_PERIOD_ID, TC_GRP1) VALUES (1, 'Ручний', 2, 'інший період')");
    const QString path = file(QStringLiteral("cats.txt"), cp1251(QStringLiteral("Назва\tГрупа\nРучний\tінструмент\n")));
    for (int round = 0; round < 2; ++round) {
        open("ImportTovarCatImp", path);
        pair({QStringLiteral("Категорія"), QStringLiteral("Група 1")});
        write(QStringLiteral("Категорія"));
    }
    EXPECT_EQ(value("SELECT TC_GRP1 FROM TOVAR_CAT WHERE TC_KEY_ID=1"), QStringLiteral("інший період"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TOVAR_CAT WHERE TC_PERIOD_ID=1"), 1);
    EXPECT_EQ(value("SELECT TC_GRP1 FROM TOVAR_CAT WHERE TC_PERIOD_ID=1"), QStringLiteral("інструмент"));
}

// --- saved pairings --------------------------------------------------------------------------

TEST_F(ImportWizardTest, APairingSavedUnderAFileNameComesBackWithThatFile)
{
    EXPECT_FALSE(child<QPushButton>("ImportApplyFieldsBtn")->isEnabled());
    const QString five = file(QStringLiteral("firms.txt"), cp1251(QStringLiteral("a\tb\tc\td\te\n1\t2\t3\t4\t5\n")));
    open("ImportFirmsBtn", five);
    EXPECT_TRUE(child<QPushButton>("ImportApplyFieldsBtn")->isEnabled());
    pair({QStringLiteral("Фірма: Коротка назва"), QString(), QStringLiteral("Фірма: Код ЄДРПОУ"),
          QStringLiteral("Група"), QStringLiteral("Фірма: EMAIL")});
    child<QPushButton>("SaveImportConfigBtn")->click();
    child<QPushButton>("SaveImportConfigBtn")->click();
    EXPECT_EQ(ini.ReadString(QStringLiteral("Імпорт-Експорт"), QStringLiteral("Імпорт-Експорт: Імпорт firms.txt"), QString()),
              QStringLiteral("Фірма: Коротка назва//////Фірма: Код ЄДРПОУ///Група///Фірма: EMAIL///"));
    EXPECT_EQ(form->ConfigNames(), QStringList{QStringLiteral("firms.txt")});

    QDir(dir.path()).mkdir(QStringLiteral("other"));
    const QString three = file(QStringLiteral("other/firms.txt"), "x\ty\tz\n");
    pair({});
    open("ImportFirmsBtn", three);
    EXPECT_EQ(pairing(), (QStringList{QStringLiteral("Фірма: Коротка назва"), QString(), QStringLiteral("Фірма: Код ЄДРПОУ")}));
    while (form->WizardPage() < 3) child<QPushButton>("NextBtn")->click();
    EXPECT_EQ(form->DuplicateKeyCaption(), QStringLiteral("Фірма: Код ЄДРПОУ"));
    EXPECT_FALSE(child<QPushButton>("NextBtn")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("PrevBtn")->isEnabled());
}


// --- the SQL page ----------------------------------------------------------------------------

class ImportSqlTest : public ImportWizardTest {
protected:
    void SetUp() override
    {
        ImportWizardTest::SetUp();
        exec(QString::fromUtf8("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300001', 'ІіЄєЇї банк')"));
        exec(QString::fromUtf8("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300002', 'Банк \"Мрія\", філія')"));
        // A name with a leading quote of its own: `"Банк "Схід"`.
        exec(QString::fromUtf8("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300003', '\"Банк \"Схід\"')"));
        form.reset();
        form = std::make_unique<TImportForm>();   // its tree lists the tables as they are now
        form->Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);
    }
    void TearDown() override
    {
        TImportForm::SetExportFileChooser({});
        ImportWizardTest::TearDown();
    }
    void run(const QString& sql)
    {
        child<QPlainTextEdit>("SQLMemo")->setPlainText(sql);
        shown.clear();
        child<QPushButton>("SQLprepareBtn")->click();
    }
    // After run(): refused for a reason that holds refusalHas, leaving no result and nothing to
    // export; or, with refusalHas empty, run without a word and its rows shown.
    void expectRunOrRefused(const QString& refusalHas)
    {
        if (!refusalHas.isEmpty()) {
            ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
            EXPECT_TRUE(shown[0].contains(refusalHas)) << shown[0].toStdString();
            EXPECT_TRUE(shown[0].endsWith(QStringLiteral("Запит не виконано."))) << shown[0].toStdString();
            EXPECT_FALSE(form->SqlResult() && form->SqlResult()->isOpen());
            EXPECT_FALSE(child<QPushButton>("SQLexportBtn")->isEnabled());
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
            EXPECT_TRUE(form->SqlResult() && form->SqlResult()->isOpen());
        }
    }
    // A user whose group holds every right.
    void grantAll()
    {
        td1->RunWrite([&] {
            auto x = [&](const QString& sql) { td1->Database().executeImmediate(td1->WriteTransaction(), sql); };
            x(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (901, 'Тест', 0)"));
            x(QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_PERIOD_ID) VALUES (902, 'Всі', 'USERS', 0)"));
            QString columns, values;
            for (const QString& column : core::RightColumns()) {
                columns += QStringLiteral(", ") + column;
                values += QStringLiteral(", '''U_ADMIN'''");
            }
            x(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_GRP_ID%1) VALUES (903, 902%2)").arg(columns, values));
            x(QStringLiteral("INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES ('USERS', 901, 902)"));
        });
        td1->LoadUserRights(901);
    }
    QString exportAs(const QString& name)
    {
        const QString path = dir.path() + u'/' + name;
        TImportForm::SetExportFileChooser([path](const QString&) { return path; });
        child<QPushButton>("SQLexportBtn")->click();
        return path;
    }
    static QString pythonOut(const QString& script, const QString& path)
    {
        QProcess p;
        p.start(Python(), {QStringLiteral("-c"), script, path});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }
};

TEST_F(ImportSqlTest, QueriesRunAndOtherStatementsNeedAnAdministratorAndAnAnswer)
{
    asUser(905, QStringLiteral("Читач"), rightsOf({QStringLiteral("BANKS")}));
    EXPECT_FALSE(child<QPushButton>("SQLexportBtn")->isEnabled());
    run(QStringLiteral("  SELECT * FROM BANKS"));
    ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_TRUE(child<QPushButton>("SQLexportBtn")->isEnabled());

    run(QStringLiteral("select * from rdb$relations"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Заборонений текст: знак «$» (ним названо системні таблиці) у запиті не дозволено.")))
        << shown[0].toStdString();

    const QString update = QStringLiteral("UPDATE BANKS SET B_NAME='змінено'");
    run(update);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS WHERE B_NAME='змінено'"), 0);

    // Every right of the access groups is not enough: a statement passes by all of them, the
    // administrator's flag among them. The refusal says so, before any question.
    grantAll();
    td1->SetCurrentUser(901);
    answers[QStringLiteral("Команда змінить дані")] = core::mrYes;
    for (const QString& statement : {update, QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=901")}) {
        SCOPED_TRACE(statement.toStdString());
        run(statement);
        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("минають права груп доступу")) &&
                    shown[0].contains(QStringLiteral("лише адміністратор")))
            << shown[0].toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS WHERE B_NAME='змінено'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE U_ADMIN=-1 AND U_KEY_ID=901"), 0);

    exec(QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=901"));
    answers[QStringLiteral("Команда змінить дані")] = core::mrNo;
    run(update);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS WHERE B_NAME='змінено'"), 0);
    answers[QStringLiteral("Команда змінить дані")] = core::mrYes;
    run(update);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BANKS WHERE B_NAME='змінено'"), 3);
}

// Anyone but an administrator runs a SELECT over what his groups may open, and nothing
// that changes the database or reads a password: each refusal names what, and leaves the
// result empty and the database as it was. The tree lists only what he may read.
TEST_F(ImportSqlTest, AUserWhoIsNoAdministratorReadsOnlyWhatHisGroupsOpen)
{
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'Альфа')"));
    exec(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_R_FTP_PASS) VALUES "
                        "(1, 'ftp', 1, 'секрет')"));
    const auto generator = [this] { return value("SELECT GEN_ID(USERS_KEY_GEN, 0) FROM RDB$DATABASE"); };
    asUser(906, QStringLiteral("Обмежений"),
           rightsOf({QStringLiteral("FIRM"), QStringLiteral("USERS"), QStringLiteral("MY_FIRM"), QStringLiteral("IMP_CONF"),
                     QStringLiteral("Імпорт (період)")},
                    {QStringLiteral("BANKS")}));
    const QString generatorBefore = generator();
    form.reset();
    form = std::make_unique<TImportForm>();
    form->Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);

    const struct {
        const char* sql;
        const char* refusalHas;   // "" when it runs
    } cases[] = {
        {"SELECT * FROM BANKS", "таблицю Банки"},
        {"select b.b_name from firm f join banks b on 1=1", "таблицю Банки"},
        {"SELECT F_SNAME FROM FIRM WHERE F_KEY_ID IN (SELECT B_KEY_ID FROM BANKS)", "таблицю Банки"},
        {"SELECT U_KEY_ID, U_SNAME, U_LOGIN, U_PASSWORD, U_ADMIN FROM USERS", "U_LOGIN"},
        {"SELECT U_SNAME, (SELECT FIRST 1 U_PASSWORD FROM USERS) FROM MY_FIRM", "U_PASSWORD"},
        {"SELECT * FROM USERS", "зберігає пароль або логін"},
        {"SELECT IMP_SNAME, IMP_R_FTP_PASS FROM IMP_CONF", "IMP_R_FTP_PASS"},
        {"SELECT * FROM IMP_CONF", "зберігає пароль або логін"},
        {"SELECT * FROM USER_LOG", "USER_LOG читає лише адміністратор"},
        {"SELECT * FROM INI_TBL", "INI_TBL читає лише адміністратор"},
        {"SELECT GEN_ID(USERS_KEY_GEN, 1000) AS G FROM MY_FIRM", "GEN_ID"},
        {"SELECT gen_id (USERS_KEY_GEN, 1) FROM FIRM", "GEN_ID"},
        {"SELECT NEXT VALUE FOR USERS_KEY_GEN FROM FIRM", "NEXT VALUE FOR"},
        {"SELECT * FROM GET_GRPS(1)", "процедуру GET_GRPS"},
        {"select 1 from firm; delete from firm", "один запит"},
        {"SELECT F_SNAME FROM FIRM", ""},
        {"SELECT F_SNAME FROM FIRM /* BANKS */ WHERE F_SNAME <> 'BANKS' AND F_SNAME <> \"USER_LOG\" -- GEN_ID\n", ""},
        {"SELECT U_SNAME, U_ADMIN FROM USERS", ""},
        {"SELECT FC_CONTACT FROM FIRM_CONTACT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        run(QString::fromUtf8(c.sql));
        expectRunOrRefused(QString::fromUtf8(c.refusalHas));
    }
    EXPECT_EQ(generator(), generatorBefore);

    // The tree: the tables he may read, without their secret columns.
    auto* tree = child<QTreeWidget>("DBFieldsTreeView");
    QStringList tables;
    QStringList usersColumns;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) {
        QTreeWidgetItem* table = tree->topLevelItem(0)->child(i);
        tables << table->text(0);
        if (table->text(0) == QLatin1String("USERS"))
            for (int j = 0; j < table->childCount(); ++j) usersColumns << table->child(j)->text(0);
    }
    for (const char* shownTable : {"FIRM", "FIRM_CONTACT", "USERS", "IMP_CONF"}) EXPECT_TRUE(tables.contains(QLatin1String(shownTable))) << shownTable;
    for (const char* hidden : {"BANKS", "USER_LOG", "INI_TBL", "SCHET"}) EXPECT_FALSE(tables.contains(QLatin1String(hidden))) << hidden;
    EXPECT_TRUE(usersColumns.contains(QStringLiteral("U_SNAME")));
    EXPECT_FALSE(usersColumns.contains(QStringLiteral("U_PASSWORD")));

    // An administrator reads them all.
    exec(QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=906"));
    td1->LoadUserRights(906);
    for (const char* sql : {"SELECT U_PASSWORD FROM USERS", "SELECT * FROM BANKS", "SELECT * FROM USER_LOG"}) {
        SCOPED_TRACE(sql);
        run(QString::fromUtf8(sql));
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    }
}

// Someone who is no administrator is judged by what the engine will read: every branch of a
// union, every sub-query, CTE, derived table and view. A "*" that lists a table keeping a
// password or a login is refused in any of them, and so is every table his groups may not
// open, a view's tables too; the harmless columns of the same tables are read. Each refusal
// names its reason and leaves nothing to export.
TEST_F(ImportSqlTest, EveryBranchSubQueryCteAndViewIsJudgedByWhatTheEngineReads)
{
    exec(QStringLiteral("INSERT INTO SVC_ALARM (SVCA_KEY_ID, SVCA_SNAME, SVCA_EMAIL_SMTP_LOGIN, SVCA_EMAIL_SMTP_PASS) "
                        "VALUES (1, 'Нагадування', 'smtplogin1', 'smtpsecret1')"));
    exec(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_R_EMAIL_POP3_PASS, "
                        "IMP_R_FTP_PASS) VALUES (1, 'Пошта', 1, 'pop3secret1', 'ftpsecret1')"));
    exec(QStringLiteral("UPDATE USERS SET U_LOGIN='oksanalogin', U_PASSWORD='oksanahash' WHERE U_KEY_ID=7"));
    // Views an administrator made.
    exec(QStringLiteral("CREATE VIEW USERS_ALL AS SELECT * FROM USERS"));
    exec(QStringLiteral("CREATE VIEW LOGINS (N, L) AS SELECT U_SNAME, U_LOGIN FROM USERS"));
    exec(QStringLiteral("CREATE VIEW USER_NAMES AS SELECT U_KEY_ID, U_SNAME FROM USERS"));
    exec(QStringLiteral("CREATE VIEW BANK_NAMES AS SELECT B_NAME FROM BANKS"));
    const auto nulls = [this](const char* table) {
        QStringList n;
        for (int i = count(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='%1'")
                               .arg(QLatin1String(table)));
             i > 0; --i)
            n << QStringLiteral("NULL AS C%1").arg(i);
        return n.join(QStringLiteral(", "));
    };
    const auto unionOver = [&](const char* table) {
        return QStringLiteral("SELECT %1 FROM MY_FIRM WHERE 1=0 UNION ALL SELECT * FROM %2")
            .arg(nulls(table), QLatin1String(table));
    };
    QStringList every;
    for (const users::AccessObject& o : users::AccessObjects()) every << o.code;
    QStringList notBanks = every;
    notBanks.removeAll(QStringLiteral("BANKS"));
    notBanks.removeAll(QStringLiteral("NALOG"));
    const QStringList manager = rightsOf(every);
    const QStringList restricted = rightsOf(notBanks, {QStringLiteral("BANKS"), QStringLiteral("NALOG")});
    const QStringList secrets{QStringLiteral("smtplogin1"), QStringLiteral("smtpsecret1"), QStringLiteral("pop3secret1"),
                              QStringLiteral("ftpsecret1"), QStringLiteral("oksanalogin"), QStringLiteral("oksanahash")};

    const struct {
        char user;   // 'M' every right, 'R' refused the banks and the tax invoices
        QString sql;
        const char* refusalHas;   // "" when it runs
    } cases[] = {
        {'M', unionOver("SVC_ALARM"), "SVCA_EMAIL_SMTP_PASS"},
        {'M', unionOver("IMP_CONF"), "IMP_R_FTP_PASS"},
        {'M', unionOver("USERS"), "U_PASSWORD"},
        {'M', QStringLiteral("SELECT U_SNAME FROM USERS UNION ALL SELECT SVCA_SNAME FROM SVC_ALARM"), ""},
        {'M', QStringLiteral("WITH X AS (SELECT * FROM SVC_ALARM) SELECT SVCA_SNAME FROM X"), "SVCA_EMAIL_SMTP_PASS"},
        {'M', QStringLiteral("WITH X AS (SELECT U_SNAME FROM USERS) SELECT * FROM X"), ""},
        {'M', QStringLiteral("with x as (select u_sname from users) select x.* from x"), ""},
        {'M', QStringLiteral("SELECT D.* FROM (SELECT * FROM IMP_CONF) D"), "IMP_R_EMAIL_POP3_PASS"},
        {'M', QStringLiteral("SELECT * FROM (SELECT U_SNAME, U_ADMIN FROM USERS) D"), ""},
        {'M', QStringLiteral("SELECT A.* FROM USERS AS A"), "U_LOGIN"},
        {'M', QStringLiteral("SELECT FIRST 1 * FROM USERS"), "U_PASSWORD"},
        {'M', QStringLiteral("SELECT F.*, A.U_SNAME FROM FIRM F JOIN USERS A ON 1=1"), ""},
        {'M', QStringLiteral("SELECT COUNT(*), MAX(U_KEY_ID * 2) FROM USERS"), ""},
        {'M', QStringLiteral("SELECT F_SNAME FROM FIRM WHERE EXISTS (SELECT * FROM USERS)"), ""},
        {'M', QStringLiteral("SELECT U_SNAME, (SELECT FIRST 1 X.* FROM (SELECT SVCA_EMAIL_SMTP_PASS FROM SVC_ALARM) X) "
                             "FROM USERS"),
         "SVCA_EMAIL_SMTP_PASS"},
        {'M', QStringLiteral("SELECT * FROM USERS_ALL"), "Представлення USERS_ALL"},
        {'M', QStringLiteral("SELECT L FROM LOGINS"), "Представлення LOGINS"},
        {'M', QStringLiteral("SELECT * FROM USER_NAMES"), ""},
        // The documents of every table in one view: each of its tables is read.
        {'M', QStringLiteral("SELECT COUNT(*) FROM ALLDOCS"), ""},
        // A comment hides nothing from the judgement: what it holds is not run, what follows
        // its line's end (a CR too) is judged.
        {'M', QStringLiteral("SELECT U_SNAME FROM USERS -- , U_PASSWORD\n"), ""},
        {'M', QStringLiteral("SELECT U_SNAME FROM USERS -- , U_PASSWORD\r UNION ALL SELECT U_LOGIN FROM USERS\n"),
         "U_LOGIN"},
        {'M', QStringLiteral("SELECT U_SNAME /* UNION ALL */ FROM USERS /* */ UNION ALL SELECT U_LOGIN FROM USERS"),
         "U_LOGIN"},
        {'M', QStringLiteral("SELECT U_SNAME FROM USERS WITH LOCK"), "WITH LOCK"},
        {'R', QStringLiteral("SELECT F_SNAME FROM FIRM UNION SELECT B_NAME FROM BANKS"), "таблицю Банки"},
        {'R', QStringLiteral("WITH X AS (SELECT B_NAME FROM BANKS) SELECT * FROM X"), "таблицю Банки"},
        {'R', QStringLiteral("SELECT * FROM (SELECT B_MFO FROM BANKS) D"), "таблицю Банки"},
        {'R', QStringLiteral("SELECT * FROM BANK_NAMES"), "таблицю Банки"},
        // A view with a code of its own still reads its table.
        {'R', QStringLiteral("SELECT N_KEY_ID FROM NALOG_KOREG"), "таблицю Податкові"},
        {'R', QStringLiteral("SELECT COUNT(*) FROM ALLDOCS"), "таблицю Податкові"},
        {'R', QStringLiteral("SELECT F_SNAME FROM FIRM"), ""},
    };
    char user = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        if (c.user != user) {
            user = c.user;
            if (user == 'M') asUser(930, QStringLiteral("M"), manager);
            else asUser(940, QStringLiteral("R"), restricted);
        }
        // A result stands on the page before each statement.
        run(QStringLiteral("SELECT F_SNAME FROM FIRM"));
        ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen()) << shown.join(u'|').toStdString();
        run(c.sql);
        if (*c.refusalHas) {
            ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
            EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.refusalHas))) << shown[0].toStdString();
            EXPECT_TRUE(shown[0].endsWith(QStringLiteral("Запит не виконано."))) << shown[0].toStdString();
            EXPECT_FALSE(shown[0].startsWith(QStringLiteral("Тільки адміністратор")));
            EXPECT_FALSE(form->SqlResult() && form->SqlResult()->isOpen());
            EXPECT_FALSE(child<QPushButton>("SQLexportBtn")->isEnabled());
            EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("SQLResultPanel")), nullptr);
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
            ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen());
            EXPECT_TRUE(child<QPushButton>("SQLexportBtn")->isEnabled());
            db::Query& q = *form->SqlResult();
            q.fetchAll();
            for (q.first(); !q.eof(); q.next())
                for (int i = 0; i < q.fieldCount(); ++i)
                    EXPECT_FALSE(secrets.contains(q.field(i).asString())) << q.field(i).asString().toStdString();
        }
    }

    // An administrator's CTE is a query too, shown like any other.
    exec(QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=930"));
    asUser(931, QStringLiteral("A"), manager);
    exec(QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=931"));
    td1->LoadUserRights(931);
    run(QStringLiteral("WITH X AS (SELECT U_LOGIN FROM USERS WHERE U_KEY_ID=7) SELECT * FROM X"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen());
    EXPECT_EQ(form->SqlResult()->field(0).asString(), QStringLiteral("oksanalogin"));
}

// After any refusal the page holds no result and "Експорт результату" writes nothing: the
// previous statement's rows are never taken for the refused one's.
TEST_F(ImportSqlTest, ARefusedStatementLeavesNothingToExport)
{
    asUser(950, QStringLiteral("M"), rightsOf({QStringLiteral("FIRM"), QStringLiteral("SVC_ALARM")}));
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'Альфа')"));
    const QString refused[] = {
        QStringLiteral("SELECT NULL AS C1 FROM FIRM WHERE 1=0 UNION ALL SELECT * FROM SVC_ALARM"),
        QStringLiteral("select * from rdb$relations"),
        QStringLiteral("UPDATE FIRM SET F_SNAME='змінено'"),
        QStringLiteral("SELECT NO_SUCH_COLUMN FROM FIRM"),
    };
    for (const QString& sql : refused) {
        SCOPED_TRACE(sql.toStdString());
        run(QStringLiteral("SELECT F_SNAME FROM FIRM"));
        ASSERT_TRUE(child<QPushButton>("SQLexportBtn")->isEnabled());
        run(sql);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(child<QPushButton>("SQLexportBtn")->isEnabled());
        EXPECT_TRUE(child<QPushButton>("SQLexportBtn")->toolTip().contains(QStringLiteral("Немає результату")));
        EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("SQLResultPanel")), nullptr);
        shown.clear();
        const QString path = exportAs(QStringLiteral("after-refusal.txt"));
        form->ExportResult();   // as a key that reached it would
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Немає результату запиту для експорту.")});
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='змінено'"), 0);
}

// An administrator's result does not stay on the page for the user who logs in after him:
// the window, which stays, follows the new user as soon as its actions are asked again (the
// login asks every window's), and its export writes nothing of the one before.
TEST_F(ImportSqlTest, TheResultOfTheUserBeforeIsNeitherShownNorExportedToTheNext)
{
    exec(QStringLiteral("UPDATE USERS SET U_LOGIN='oksanalogin', U_PASSWORD='oksanahash' WHERE U_KEY_ID=7"));
    QStringList every;
    for (const users::AccessObject& o : users::AccessObjects()) every << o.code;
    for (const bool askedAgain : {true, false}) {
        SCOPED_TRACE(askedAgain ? "the login asks the actions" : "the export itself");
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
        run(QStringLiteral("SELECT U_LOGIN, U_PASSWORD FROM USERS WHERE U_KEY_ID=7"));
        ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen()) << shown.join(u'|').toStdString();
        asUser(askedAgain ? 960 : 961, QStringLiteral("M"), rightsOf(every));
        if (askedAgain) {
            core::UpdateActions(form.get());
            EXPECT_FALSE(form->SqlResult() && form->SqlResult()->isOpen());
            EXPECT_FALSE(child<QPushButton>("SQLexportBtn")->isEnabled());
            EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("SQLResultPanel")), nullptr);
        }
        shown.clear();
        // The button when it is still on; the export itself (as a key would reach it) when off.
        const QString path = exportAs(QStringLiteral("after-user.txt"));
        if (askedAgain) form->ExportResult();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Немає результату запиту для експорту.")});
    }
}

// "Експорт результату" asks the rights the lists' export asks, of every table the engine reads
// for the result (a sub-query's, a view's, a CTE's, a firm's contacts under the firms): a user
// whose group may read the firms but not export them is refused, told which, the button off with
// the reason and nothing written in any format; with the right the same result is exported.
TEST_F(ImportSqlTest, TheResultIsExportedOnlyWithTheRightToExportEveryTableItReads)
{
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'Альфа')"));
    exec(QStringLiteral("INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_CONTACT) VALUES (1, 1, 'Петренко')"));
    exec(QStringLiteral("CREATE VIEW FIRM_NAMES AS SELECT F_SNAME FROM FIRM"));
    QStringList rights = rightsOf({QStringLiteral("FIRM"), QStringLiteral("BANKS")});
    rights[core::kRightKindCount - 1] = QStringLiteral("'BANKS-1''FIRM0'");
    asUser(970, QStringLiteral("Читач"), rights);
    const QString refusal = QStringLiteral("У Вас недостатньо прав експортувати записи таблиці «Фірми»");
    const struct {
        const char* sql;
        bool refused;
    } cases[] = {
        {"SELECT F_SNAME FROM FIRM", true},
        {"SELECT B_NAME FROM BANKS WHERE EXISTS (SELECT 1 FROM FIRM)", true},
        {"SELECT B_NAME FROM BANKS UNION ALL SELECT F_SNAME FROM FIRM", true},
        {"WITH B AS (SELECT F_SNAME FROM FIRM) SELECT * FROM B", true},
        {"SELECT * FROM FIRM_NAMES", true},
        {"SELECT FC_CONTACT FROM FIRM_CONTACT", true},
        {"SELECT B_NAME FROM BANKS ORDER BY B_MFO", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        run(QString::fromUtf8(c.sql));
        ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen()) << shown.join(u'|').toStdString();
        auto* button = child<QPushButton>("SQLexportBtn");
        EXPECT_EQ(button->isEnabled(), !c.refused);
        EXPECT_EQ(button->toolTip().contains(refusal), c.refused) << button->toolTip().toStdString();
        for (const char* ext : {"dbf", "txt", "csv", "xls"}) {
            SCOPED_TRACE(ext);
            const QString path = dir.path() + QStringLiteral("/rights.") + QLatin1String(ext);
            QFile::remove(path);
            bool asked = false;
            TImportForm::SetExportFileChooser([&](const QString&) {
                asked = true;
                return c.refused || QLatin1String(ext) != QLatin1String("xls") ? path : QString();
            });
            shown.clear();
            form->ExportResult();   // as the button, or a key that reached it, would
            if (c.refused) {
                EXPECT_EQ(shown, QStringList{refusal + QStringLiteral(". Нічого не експортовано.")});
                EXPECT_FALSE(asked);
                EXPECT_FALSE(QFile::exists(path));
            } else {
                EXPECT_TRUE(asked);
                EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
                if (QLatin1String(ext) != QLatin1String("xls")) EXPECT_TRUE(QFile::exists(path));
            }
        }
    }

    // With the right to export the firms, their result is exported.
    rights[core::kRightKindCount - 1] = QStringLiteral("'BANKS-1''FIRM-1'");
    asUser(971, QStringLiteral("Експортер"), rights);
    run(QStringLiteral("SELECT F.F_SNAME, C.FC_CONTACT FROM FIRM F JOIN FIRM_CONTACT C ON C.FC_F_ID = F.F_KEY_ID"));
    ASSERT_TRUE(child<QPushButton>("SQLexportBtn")->isEnabled()) << child<QPushButton>("SQLexportBtn")->toolTip().toStdString();
    shown.clear();
    const QString csv = exportAs(QStringLiteral("firms.csv"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    testsupport::KeepTestOutput(csv, QStringLiteral("sql-export-with-right.csv"));
    EXPECT_EQ(pythonOut(QStringLiteral("import csv,sys\n"
                                       "for r in csv.reader(open(sys.argv[1], encoding='cp1251', newline='')): print('|'.join(r))"),
                        csv),
              QStringLiteral("F_SNAME|FC_CONTACT\nАльфа|Петренко\n"));
}

// A statement the engine cannot read, or that names what the database lacks, is told in the
// engine's words said in Ukrainian, naming the column, the table or the place in the statement,
// by a user of a limited group and by an administrator alike, never as a command that changes
// the database and never with a question first; a command that fails as it runs says why in
// Ukrainian too.
TEST_F(ImportSqlTest, AStatementTheEngineCannotRunIsToldWhyInUkrainian)
{
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'Альфа')"));
    const QString prefix = QStringLiteral("Помилка запиту до бази даних. \r\n");
    const struct {
        const char* sql;
        const char* words;
    } cases[] = {
        {"SELEC * FROM FIRM", "Помилка в тексті запиту: «SELEC» тут стояти не може (рядок 1, стовпчик 1 запиту)."},
        {"UPDATE FIRM SET F_SNAME = 'x' WHERE", "Текст запиту обривається на «WHERE», не завершивши його (рядок 1, стовпчик 31 запиту)."},
        {"SELECT NO_SUCH_COLUMN FROM FIRM", "Поля «NO_SUCH_COLUMN» немає в таблицях запиту (рядок 1, стовпчик 8 запиту)."},
        // The place is where the user wrote the word, comments before it counted.
        {"SELECT /* імена */ F_SNAME,\n  -- і ще\n  NO_SUCH_COLUMN FROM FIRM",
         "Поля «NO_SUCH_COLUMN» немає в таблицях запиту (рядок 3, стовпчик 3 запиту)."},
        {"SELECT F_SNAME FROM NO_SUCH_TABLE",
         "Таблиці чи представлення «NO_SUCH_TABLE» у базі даних немає (рядок 1, стовпчик 21 запиту)."},
        {"UPDATE FIRM SET NO_SUCH = 1", "Поля «NO_SUCH» немає в таблицях запиту (рядок 1, стовпчик 17 запиту)."},
        {"SELECT F_SNAME FROM FIRM WHERE F_KEY_ID = 'один'",
         "Значення «один» не можна перетворити на тип, якого воно має бути."},
    };
    answers[QStringLiteral("Команда змінить дані")] = core::mrYes;
    for (const char user : {'L', 'A'}) {
        if (user == 'L') asUser(980, QStringLiteral("Обмежений"), rightsOf({QStringLiteral("FIRM"), QStringLiteral("Імпорт (період)")}));
        else {
            td1->LoadUserRights(7);
            td1->SetCurrentUser(7);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(1, user) + " " + c.sql);
            run(QString::fromUtf8(c.sql));
            EXPECT_EQ(shown, QStringList{prefix + QString::fromUtf8(c.words)});
            EXPECT_FALSE(form->SqlResult() && form->SqlResult()->isOpen());
        }
    }
    // A command that the engine reads but that fails as it runs: both the write's message and the
    // page's say why in Ukrainian; nothing is changed.
    run(QStringLiteral("UPDATE FIRM SET F_SNAME = F_SNAME || (1/0)"));
    ASSERT_EQ(shown.size(), 3) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Команда змінить дані")));
    EXPECT_EQ(shown[1], QStringLiteral("Помилка запису до бази даних. \r\nДілення на нуль."));
    EXPECT_EQ(shown[2], prefix + QStringLiteral("Ділення на нуль."));
    EXPECT_EQ(value("SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=1"), QStringLiteral("Альфа"));
}

// A name the statement gives a table, a derived table, a CTE or a value is no table or column of
// the database, whatever its letters: the tables read are judged by the engine's plan. A user who
// may read the firms but not the contracts reads the firms under the name DOG; the contracts he
// may not read, by their own name or under another; a correlation name over the users' table
// still lists its logins when its "*" is asked for.
TEST_F(ImportSqlTest, ANameTheStatementGivesIsJudgedByWhatItStandsFor)
{
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'Альфа')"));
    asUser(990, QStringLiteral("Обмежений"), rightsOf({QStringLiteral("FIRM"), QStringLiteral("USERS")}, {QStringLiteral("DOG")}));
    const struct {
        const char* sql;
        const char* refusalHas;   // "" when it runs
    } cases[] = {
        {"SELECT DOG.F_SNAME FROM FIRM AS DOG", ""},
        {"SELECT DOG.* FROM FIRM DOG", ""},
        {"SELECT * FROM FIRM AS DOG", ""},
        {"SELECT USERS.* FROM FIRM AS USERS", ""},
        {"WITH DOG AS (SELECT F_SNAME FROM FIRM) SELECT DOG.* FROM DOG", ""},
        {"WITH USERS (N) AS (SELECT F_SNAME FROM FIRM) SELECT * FROM USERS", ""},
        {"SELECT DOG.F_SNAME FROM (SELECT F_SNAME FROM FIRM) DOG", ""},
        {"SELECT F_SNAME AS U_PASSWORD, COUNT(*) U_LOGIN FROM FIRM GROUP BY F_SNAME", ""},
        {"SELECT U_PASSWORD.U_SNAME FROM USERS U_PASSWORD", ""},
        {"SELECT D.* FROM DOG AS D", "Договори"},
        {"SELECT F.F_SNAME FROM FIRM F WHERE EXISTS (SELECT 1 FROM DOG)", "Договори"},
        {"SELECT DOG.F_SNAME FROM FIRM DOG JOIN DOG D ON 1=1", "Договори"},
        {"SELECT U_LOGIN.* FROM USERS U_LOGIN", "зберігає пароль або логін"},
        {"SELECT U.U_SNAME FROM USERS U WHERE U.U_PASSWORD = 'x'", "U_PASSWORD"},
        {"SELECT U_PASSWORD FROM USERS U_PASSWORD", "U_PASSWORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        run(QString::fromUtf8(c.sql));
        expectRunOrRefused(QString::fromUtf8(c.refusalHas));
    }
}

TEST_F(ImportSqlTest, ADoubleClickInsertsTheNameAtTheCaret)
{
    auto* memo = child<QPlainTextEdit>("SQLMemo");
    memo->setPlainText(QStringLiteral("select "));
    QTextCursor c = memo->textCursor();
    c.movePosition(QTextCursor::End);
    memo->setTextCursor(c);
    auto* tree = child<QTreeWidget>("DBFieldsTreeView");
    const auto found = tree->findItems(QStringLiteral("B_MFO"), Qt::MatchExactly | Qt::MatchRecursive);
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItem* i : found)
        if (i->parent() && i->parent()->text(0) == QLatin1String("BANKS")) item = i;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(tree->findItems(QStringLiteral("DB_VER"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    tree->setCurrentItem(item);
    Q_EMIT tree->itemDoubleClicked(item, 0);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("select  B_MFO "));
    EXPECT_EQ(memo->textCursor().position(), int(memo->toPlainText().size()));
}

TEST_F(ImportSqlTest, TheResultIsExportedAsTextAndDbaseFilesThatReadBackWhole)
{
    EXPECT_EQ(TImportForm::ProposedExportName(),
              QStringLiteral("export_") + QDate::currentDate().toString(QStringLiteral("dd-MM-yy")));
    run(QStringLiteral("SELECT B_MFO, B_NAME FROM BANKS ORDER BY B_MFO"));
    EXPECT_FALSE(QFile::exists(exportAs(QStringLiteral("result.xml"))));

    const QString csv = exportAs(QStringLiteral("result.csv"));
    testsupport::KeepTestOutput(csv, QStringLiteral("sql-export.csv"));
    EXPECT_EQ(pythonOut(QStringLiteral("import csv,sys\n"
                                       "for r in csv.reader(open(sys.argv[1], encoding='cp1251', newline='')): print('|'.join(r))"),
                        csv),
              QStringLiteral("B_MFO|B_NAME\n300001|ІіЄєЇї банк\n300002|Банк \"Мрія\", філія\n300003|\"Банк \"Схід\"\n"));

    const QString txt = exportAs(QStringLiteral("result.txt"));
    testsupport::KeepTestOutput(txt, QStringLiteral("sql-export.txt"));
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("B_MFO\tB_NAME\r\n"));
    EXPECT_EQ(platform::DecodeText(bytes, platform::CodePage::Ansi).split(QStringLiteral("\r\n")).value(1),
              QStringLiteral("300001\tІіЄєЇї банк"));

    const QString dbf = exportAs(QStringLiteral("result.dbf"));
    testsupport::KeepTestOutput(dbf, QStringLiteral("sql-export.dbf"));
    EXPECT_EQ(pythonOut(QStringLiteral("import dbfread,sys\n"
                                       "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'): print(r['B_MFO'] + '|' + r['B_NAME'])"),
                        dbf),
              QStringLiteral("300001|ІіЄєЇї банк\n300002|Банк \"Мрія\", філія\n300003|\"Банк \"Схід\"\n"));
}

// The engine names every COUNT "COUNT" and every SUM "SUM": each column of one name shows
// and exports its own figures, not the first one's.
TEST_F(ImportSqlTest, ColumnsOfOneNameEachShowAndExportTheirOwnValues)
{
    run(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT SUBSTRING(B_MFO FROM 1 FOR 5)), SUM(1), SUM(2), 7 AS A, 8 AS A "
                       "FROM BANKS"));
    ASSERT_TRUE(form->SqlResult() && form->SqlResult()->isOpen()) << shown.join(u'|').toStdString();
    auto* panel = form->findChild<QWidget*>(QStringLiteral("SQLResultPanel"));
    ASSERT_NE(panel, nullptr);
    QAbstractItemView* grid = nullptr;
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>())
        if (view->model() && view->model()->columnCount() == 6) grid = view;
    ASSERT_NE(grid, nullptr);
    QStringList titles, cells;
    for (int c = 0; c < 6; ++c) {
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        cells << grid->model()->index(0, c).data().toString();
    }
    EXPECT_EQ(titles, (QStringList{"COUNT", "COUNT", "SUM", "SUM", "A", "A"}));
    EXPECT_EQ(cells, (QStringList{"3", "1", "3", "6", "7", "8"}));

    const QString csv = exportAs(QStringLiteral("same-names.csv"));
    testsupport::KeepTestOutput(csv, QStringLiteral("sql-export-same-names.csv"));
    EXPECT_EQ(pythonOut(QStringLiteral("import csv,sys\n"
                                       "for r in csv.reader(open(sys.argv[1], encoding='cp1251', newline='')): print('|'.join(r))"),
                        csv),
              QStringLiteral("COUNT|COUNT|SUM|SUM|A|A\n3|1|3|6|7|8\n"));
    QFile txt(exportAs(QStringLiteral("same-names.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::DecodeText(txt.readAll(), platform::CodePage::Ansi),
              QStringLiteral("COUNT\tCOUNT\tSUM\tSUM\tA\tA\r\n3\t1\t3\t6\t7\t8\r\n"));
}

TEST_F(ImportSqlTest, ALineBreakInAValueKeepsEachRowOnOneLine)
{
    exec(QStringLiteral("INSERT INTO BANKS (B_MFO, B_NAME) VALUES ('300004', 'Рядок' || ASCII_CHAR(10) || 'другий')"));
    run(QStringLiteral("SELECT B_MFO, B_NAME FROM BANKS WHERE B_MFO='300004'"));
    QFile txt(exportAs(QStringLiteral("break.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::DecodeText(txt.readAll(), platform::CodePage::Ansi),
              QStringLiteral("B_MFO\tB_NAME\r\n300004\tРядокдругий\r\n"));
    const QString csv = exportAs(QStringLiteral("break.csv"));
    EXPECT_EQ(pythonOut(QStringLiteral("import csv,sys\n"
                                       "rows = list(csv.reader(open(sys.argv[1], encoding='cp1251', newline='')))\n"
                                       "print(len(rows), repr(rows[1][1]))"),
                        csv),
              QStringLiteral("2 'Рядок\\nдругий'\n"));
}

// "Вихід" closes the window the menu opened, its frame with it, each time it is opened.
TEST_F(ImportSqlTest, ExitClosesTheWindowTheMenuOpened)
{
    grantAll();
    exec("UPDATE USERS SET U_PERIOD_ALL=-1, U_MY_FIRM_ALL=-1 WHERE U_KEY_ID=901");
    td1->LoadUserRights(901);
    struct Registered {
        Registered() { exchange::RegisterImportWizard(); }
        ~Registered() { exchange::UnregisterImportWizard(); }
    } registered;
    mainForm->show();
    QMdiArea* area = mainForm->MdiArea();
    for (int round = 0; round < 2; ++round) {
        d2->OpenTableList(QStringLiteral("PERIOD>Імпорт (період)"), false, &settings);
        ASSERT_EQ(area->subWindowList().size(), 1) << shown.join(u'\n').toStdString();
        QPointer<QMdiSubWindow> frame = area->subWindowList().first();
        QPointer<TImportForm> window = qobject_cast<TImportForm*>(frame->widget());
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->windowTitle().contains(QStringLiteral(">Імпорт (період)]"))) << window->windowTitle().toStdString();
        auto* exit = window->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->text(), QStringLiteral("Вих&ід"));
        exit->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(area->subWindowList().isEmpty()) << "round " << round;
        EXPECT_FALSE(frame) << "round " << round;
        EXPECT_FALSE(window) << "round " << round;
    }
}

// A text field's block number so large that its place in the .dbt file overflowed into one
// just before the file's text.
TEST_F(ImportWizardTest, ATextFieldBeyondItsMemoFileIsRefused)
{
    const QString path = dir.path() + QStringLiteral("/memo.dbf");
    platform::dbf::FieldDef note = platform::dbf::StandardField(QStringLiteral("NOTE"), 'M');
    note.length = 20;
    {
        platform::dbf::DbfWriter w(path, platform::dbf::Level::IV, {note}, platform::CodePage::Ansi);
        w.appendRecord({QStringLiteral("текст")});
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const int record = 32 + 32 + 1;
    ASSERT_EQ(bytes.mid(record + 1, 20).trimmed(), QByteArray("1"));
    // 2^55 - 1 blocks of 512 bytes: 512 bytes before the start of the file once multiplied.
    bytes.replace(record + 1, 20, QByteArray("36028797018963967").rightJustified(20, ' '));
    f.seek(0);
    f.write(bytes);
    f.close();
    open("ImportFirmsBtn", path);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(": текст поля поза файлом .dbt"))) << shown[0].toStdString();
    EXPECT_EQ(form->WizardPage(), 0);
}

// --- damaged files ---------------------------------------------------------------------------

int DamageCount()
{
    const int n = qEnvironmentVariableIntValue("VEDARII_IMPORT_FUZZ_COUNT");
    return n > 0 ? n : 10000;
}

// Reads every file through the window; none may write anything, crash or hang.
TEST_F(ImportWizardTest, DamagedFilesAreRefusedOrReadAsFarAsTheyAreValid)
{
    const QString xls = dir.path() + QStringLiteral("/seed.xls");
    MakeImportFixture("xls", xls);
    QFile seedXls(xls);
    seedXls.open(QIODevice::ReadOnly);
    const QByteArray xlsBytes = seedXls.readAll();
    const QString dbfPath = dir.path() + QStringLiteral("/seed.dbf");
    {
        platform::dbf::DbfWriter w(dbfPath, platform::dbf::Level::IV,
                                   {platform::dbf::StandardField(QStringLiteral("NAME"), 'C', 20),
                                    platform::dbf::StandardField(QStringLiteral("QTY"), 'N'),
                                    platform::dbf::StandardField(QStringLiteral("NOTE"), 'M')},
                                   platform::CodePage::Oem);
        w.appendRecord({QStringLiteral("Болт"), qint64(3), QStringLiteral("довгий\r\nтекст")});
        w.appendRecord({QStringLiteral("Гайка"), qint64(5), QVariant()});
    }
    QFile seedDbf(dbfPath);
    seedDbf.open(QIODevice::ReadOnly);
    const QByteArray dbfBytes = seedDbf.readAll();
    const QByteArray txtBytes = cp1251(QStringLiteral("Назва\tЦіна\n\"Болт\"\"\t1,5\nГайка\t\t\t2\n"));
    answers[QStringLiteral("Програма визначила")] = core::mrNo;
    const int n = DamageCount();
    quint32 seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    struct Kind {
        const char* name;
        QByteArray bytes;
    };
    const Kind kinds[] = {{"damaged.txt", txtBytes}, {"damaged.dbf", dbfBytes}, {"damaged.xls", xlsBytes}};
    for (const Kind& k : kinds) {
        // The count raised for the text and dBASE readers leaves the workbook reader at its own.
        const int runs = QByteArray(k.name).endsWith(".xls") ? std::min(n, 10000) : n;
        for (int i = 0; i < runs; ++i) {
            QByteArray b = k.bytes;
            const int edits = 1 + int(rnd() % 8);
            for (int e = 0; e < edits && !b.isEmpty(); ++e) {
                switch (rnd() % 4) {
                case 0: b[int(rnd() % b.size())] = char(rnd()); break;
                case 1: b.truncate(int(rnd() % b.size())); break;
                case 2: b.insert(int(rnd() % (b.size() + 1)), char(rnd())); break;
                default: if (b.size() > 40) b[int(rnd() % 40)] = char(rnd()); break;
                }
            }
            shown.clear();
            open("ImportFirmsBtn", file(QString::fromLatin1(k.name), b));
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);
}

// The place of a record of the workbook stream, which the writer of the fixture puts whole
// from the first sector on; -1 when the book has no such record.
qsizetype RecordAt(const QByteArray& book, quint16 type)
{
    auto u16 = [&](qsizetype at) { return quint16(uchar(book[at]) | (uchar(book[at + 1]) << 8)); };
    for (qsizetype at = 512; at + 4 <= book.size(); at += 4 + u16(at + 2)) {
        if (u16(at) == type) return at;
        if (u16(at) == 0 && u16(at + 2) == 0) break;
    }
    return -1;
}

void SetU16(QByteArray& b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Records whose lengths, places or texts do not hold together made the workbook library read
// and free memory that was not its own; such a book is refused as damaged, before it is read.
TEST_F(ImportWizardTest, AWorkbookWhoseRecordsDoNotHoldTogetherIsRefusedAsDamaged)
{
    const QString seedPath = dir.path() + QStringLiteral("/seed.xls");
    MakeImportFixture("xls", seedPath);
    QFile seedFile(seedPath);
    ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
    const QByteArray seed = seedFile.readAll();
    ASSERT_EQ(RecordAt(seed, 0x0809), 512);   // the book's first record where it is looked for

    struct Case {
        const char* what;
        quint16 type;
        std::function<void(QByteArray&, qsizetype)> damage;
    };
    const QList<Case> cases = {
        {"a record's length runs over the records after it", 0x001A,
         [](QByteArray& b, qsizetype at) { SetU16(b, at + 2, 0x77); }},
        {"a sheet margin's length runs over the records after it", 0x0026,
         [](QByteArray& b, qsizetype at) { SetU16(b, at + 2, 0x53); }},
        {"a sheet listed where no sheet starts", 0x0085,
         [](QByteArray& b, qsizetype at) { b[at + 4] = char(uchar(b[at + 4]) + 4); }},
        {"a number format's text longer than its record", 0x041E,
         [](QByteArray& b, qsizetype at) { SetU16(b, at + 6, 0xF30A); }},
        {"a shared text longer than the table of texts", 0x00FC,
         [](QByteArray& b, qsizetype at) { SetU16(b, at + 12, 0x7FFF); }},
        {"a cell naming a shared text the table has not", 0x00FD,
         [](QByteArray& b, qsizetype at) { SetU16(b, at + 10, 999); }},
    };
    open("ImportFirmsBtn", file(QStringLiteral("first.txt"), cp1251(QStringLiteral("Назва\tКод\nМрія\t1\n"))));
    ASSERT_EQ(form->ImportTable().recordCount(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype at = RecordAt(seed, c.type);
        ASSERT_GT(at, 0);
        QByteArray bytes = seed;
        c.damage(bytes, at);
        shown.clear();
        open("ImportFirmsBtn", file(QStringLiteral("damaged.xls"), bytes));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Файл «damaged.xls» не прочитано: робоча книга пошкоджена: ")))
            << shown[0].toStdString();
        expectNothingToWrite();
    }
    // The book itself is read as before.
    shown.clear();
    open("ImportFirmsBtn", seedPath);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
    EXPECT_EQ(tableRow(0), (QStringList{"Назва", "Ціна", "Дата"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM FIRM"), 0);
}

} // namespace
