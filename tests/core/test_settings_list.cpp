// The settings list: its entries, the built-in period defaults, and the list the session
// builds from the period's INI_TBL rows, this computer's and profile's settings and the
// user's interface settings, on a database created from sql/.
#include "core/controls/DBControls.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/DefaultPeriodSettings.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SavedSettings.h"
#include "core/settings/Scrambler.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QToolButton>
#include <memory>
#include <gtest/gtest.h>

using core::SettingsList;

namespace {

// Checks the settings list, from its plain entry rules up to the list a session assembles. The
// first tests use the list and static session helpers without a database; the next fixture loads
// the built-in defaults with callbacks that record what was asked of them. A session fixture then
// adds a database, private folders and a changed environment, so that stored rows, profile and
// computer settings can be followed into one list. The last parts cover the user box of list
// windows, which writes the current user into a filter record, and the passing of saved settings
// to lists still in use.
QString slText(const char* text) { return QString::fromUtf8(text); }

// --- the list itself -------------------------------------------------------------------

TEST(SettingsList, LookupTakesTheTextAfterTheFirstSeparator)
{
    // The first entry holds two separators: the name ends at the first, so "ПДВ=" with its own
    // equals sign is the value. "b=" is a present entry with an empty value, which is why presence
    // and value are checked apart.
    SettingsList list(QStringList{slText("ПД: префікс до ПДВ при наявності=ПДВ="), slText("a=1"), slText("a=2"), slText("b=")});
    EXPECT_EQ(list.value(slText("ПД: префікс до ПДВ при наявності")), slText("ПДВ="));
    EXPECT_EQ(list.value(slText("a")), slText("1"));   // the first of two entries
    EXPECT_TRUE(list.contains(slText("b")));
    EXPECT_TRUE(list.value(slText("b")).isEmpty());
    EXPECT_FALSE(list.contains(slText("A")));       // names are case-sensitive
    EXPECT_FALSE(list.contains(slText("ПД")));      // a prefix of a name is no name
    EXPECT_FALSE(list.contains(slText("a=1")));     // a name never holds the separator
    EXPECT_EQ(list.nameAt(0), slText("ПД: префікс до ПДВ при наявності"));
    EXPECT_EQ(list.valueAt(0), slText("ПДВ="));
}

TEST(SettingsList, SetValueLeavesOneEntryAtTheEndAndSetDefaultNeverOverrides)
{
    SettingsList list;
    TD1::SetSettingValue(slText("U_KEY_ID"), slText("1"), list);
    TD1::SetSettingValue(slText("PD_KEY_ID"), slText("2"), list);
    // The list is U_KEY_ID=1, PD_KEY_ID=2 at this point. Setting U_KEY_ID again removes the entry
    // at index 0 and appends the new one, so the order turns round.
    TD1::SetSettingValue(slText("U_KEY_ID"), slText("3"), list);
    EXPECT_EQ(list.entries(), (QStringList{slText("PD_KEY_ID=2"), slText("U_KEY_ID=3")}));

    TD1::SetSettingDefault(slText("PD_KEY_ID"), slText("9"), list);
    // The name is already there, so the 9 is dropped and U_KEY_ID stays 3. The two names after it
    // are new and are appended.
    TD1::SetSettingDefaultVar(list, slText("U_KEY_ID"), 9);
    // A true flag is written as -1, the form in which flags are compared throughout these tests; a
    // number is written as its digits.
    TD1::SetSettingDefaultVar(list, slText("Прапор"), true);
    TD1::SetSettingDefaultVar(list, slText("Число"), 20);
    EXPECT_EQ(list.entries(),
              (QStringList{slText("PD_KEY_ID=2"), slText("U_KEY_ID=3"), slText("Прапор=-1"), slText("Число=20")}));

    // Two values of one name (a period row may hold two columns): setting it drops both.
    SettingsList twice(QStringList{slText("x=1"), slText("y=2"), slText("x=3")});
    twice.setValue(slText("x"), slText("4"));
    EXPECT_EQ(twice.entries(), (QStringList{slText("y=2"), slText("x=4")}));
}

TEST(SettingsList, CopiesAreIndependent)
{
    SettingsList original;
    original.setValue(slText("a"), slText("1"));
    SettingsList copy = original;
    // Writing through the copy must not reach the original, even if the two share storage until
    // the first change.
    copy.setValue(slText("a"), slText("2"));
    EXPECT_EQ(original.value(slText("a")), slText("1"));
    EXPECT_EQ(copy.value(slText("a")), slText("2"));
}

TEST(SettingsList, GetSettingIntFallsBackOnMissingEmptyAndNonNumbers)
{
    // "12a" must not be read as 12, and 99999999999 lies above the largest 32-bit int, 2147483647,
    // so both give the fallback 7. The negative number shows that a minus sign is accepted.
    const SettingsList list(QStringList{slText("n=-16777211"), slText("e="), slText("t=12a"), slText("big=99999999999")});
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {{"n", -16777211}, {"e", 7}, {"t", 7}, {"big", 7}, {"missing", 7}};
    for (const Case& c : cases) EXPECT_EQ(TD1::GetSettingInt(&list, slText(c.name), 7), c.expected) << c.name;
    // A null list is allowed and counts as a list without the name.
    EXPECT_EQ(TD1::GetSettingInt(nullptr, slText("n"), 5), 5);
}

TEST(SettingsList, TransliterationIsExactAndKeepsUnknownCharacters)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // One capital may become several capitals: "Щука" gives "SCH" for its first letter and "uka"
    // for the rest, hence "SCHuka" and not "Schuka". The soft and the hard sign both become an
    // apostrophe.
    const Case cases[] = {
        {"Київ, Щука-Ярема 5", "Kiyiv, SCHuka-YArema 5"},
        {"Ґанок ґ є Є ь Ъ ё", "Ganok g ye YE ' ' yo"},
        {"ҐУДЗИК", "GUDZIK"},
        {"Ґрунт-Ґаздівство", "Grunt-Gazdivstvo"},
        {"ґудзик", "gudzik"},
        {"Ґ", "G"},
        // Case is kept apart: only the exact letter of the table is replaced.
        {"Gґ", "Gg"},
        // Letters the table does not hold stay as they are.
        {"Ў ў ß Ω", "Ў ў ß Ω"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TD1::Transliterate(slText(c.text)), slText(c.expected)) << c.text;
    EXPECT_EQ(TD1::TransliterateChar(slText("ґ")), "g");
    EXPECT_EQ(TD1::TransliterateChar(slText("Ґ")), "G");
    // The result for a single letter is a text, not one character, since a letter may need up to
    // three.
    EXPECT_EQ(TD1::TransliterateChar(slText("Щ")), "SCH");
}

// --- the built-in period defaults --------------------------------------------------------

class PeriodDefaults : public ::testing::Test {
protected:
    // The handler records each requested layout code, so the tests can see which code the loader
    // settled on.
    void SetUp() override
    {
        core::setKeyboardLayoutHandler([this](int code) { layouts.push_back(code); });
    }
    // The handler lives outside the fixture and holds its address, so it has to be removed before
    // the fixture is destroyed.
    void TearDown() override { core::setKeyboardLayoutHandler({}); }
    // The user name and the host name are handed over as functions, which lets the loader ask for
    // them when a default is needed. The counter shows whether it asked.
    void load(SettingsList& list)
    {
        core::LoadFirmUserSettings(
            list,
            [this] {
                ++userNameAsked;
                return slText("Оксана");
            },
            [] { return slText("host-1"); });
    }
    // Layout codes in the order they were requested; one load is expected to add exactly one.
    QList<int> layouts;
    int userNameAsked = 0;
};

TEST_F(PeriodDefaults, AnEmptyListGetsEveryKeyInItsOrder)
{
    SettingsList list;
    load(list);
    // 193 keys and the four numbered import keys for 1 to 10.
    ASSERT_EQ(list.count(), 233);
    EXPECT_EQ(list.nameAt(0), slText("Настройки: дозволяти нульову суму товару"));
    EXPECT_EQ(list.nameAt(list.count() - 1), slText("Інтерфейс: тип таблиць"));
    // The numbered import keys are grouped by number and not by kind: prefix, suffix, length and
    // field for 1, then the prefix for 2. Ten groups of four fill 40 places, so the key field
    // follows at first + 40.
    const int first = list.indexOfName(slText("Імпорт В: додаток зліва 1"));
    const QStringList importKeys{slText("Імпорт В: додаток зліва 1"), slText("Імпорт В: додаток справа 1"),
                                 slText("Імпорт В: довжина 1"), slText("Імпорт В: відповідає поле 1"),
                                 slText("Імпорт В: додаток зліва 2")};
    for (int i = 0; i < importKeys.size(); ++i) EXPECT_EQ(list.nameAt(first + i), importKeys[i]);
    EXPECT_EQ(list.nameAt(first - 1), slText("E-mail: метод розсилки"));
    EXPECT_EQ(list.nameAt(first + 40), slText("Імпорт В: ключове поле"));

    struct Case {
        const char* name;
        QString value;
    };
    // The two contract dates are relative to the day of the run, 10 and 60 days ahead, so the
    // expected texts are computed and not written out.
    const QDate today = QDate::currentDate();
    const Case cases[] = {
        {"Настройки: код мови", slText("1058")},
        {"ПД: префікс до ПДВ при наявності", slText("ПДВ=")},
        {"Експорт ПД: значення логічного \"ТАК\"", slText("Y")},
        {"ПД: метод нумерації", slText("0")},
        {"Рахунок: префікс", slText("Рах_")},
        {"Рахунок: кількість днів дійсний", slText("3")},
        {"Договір: дата для суми 1", core::ShortDateText(today.addDays(10))},
        {"Договір: дата для суми 2", core::ShortDateText(today.addDays(60))},
        {"Договір: використовувати \"днів до суми 2\"", slText("-1")},
        {"E-mail: відправник - ім’я", slText("Оксана")},
        {"E-mail: назва хосту", slText("host-1")},
        {"Імпорт В: довжина 10", slText("20")},
        {"Імпорт В: каталог", QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))},
        {"Підлеглі документи: поля", QString()},
        {"Настройки: док - точність \"Всього -\"", slText("2")},
        {"Курс: лінк", core::DefaultRateLink()},
        {"Видаткова: умови продажу", slText("Попередня оплата")},
    };
    for (const Case& c : cases) {
        // Presence is checked on its own because some expected values are empty, and an empty
        // value alone does not show that the key was added.
        EXPECT_TRUE(list.contains(slText(c.name))) << c.name;
        EXPECT_EQ(list.value(slText(c.name)), c.value) << c.name;
    }
    EXPECT_TRUE(list.value(slText("Імпорт В: список префіксів"))
                    .startsWith(slText("рахунку №\r\nрахунку№\r\nрахунку\r\nдог№")));
    // The marker "///" stands for a line break in stored texts; the built-in text must come out
    // with real line breaks too.
    EXPECT_FALSE(list.value(slText("Імпорт В: список префіксів")).contains(slText("///")));
    EXPECT_EQ(layouts, QList<int>{1058});
    EXPECT_EQ(userNameAsked, 1);
}

TEST_F(PeriodDefaults, StoredValuesWinAndStoredMultiLineTextsGetLineBreaks)
{
    // The five entries are all names the defaults also hold. The loader therefore has to fill in
    // the other 228 and still end with 233.
    SettingsList list(QStringList{slText("Рахунок: префікс=INV_"), slText("Видаткова: умови продажу=Оплата///Доставка"),
                                  slText("Податкова: форма оплати=Готівка"), slText("E-mail: відправник - ім’я=Петро"),
                                  slText("Настройки: код мови=1049")});
    load(list);
    EXPECT_EQ(list.count(), 233);
    EXPECT_EQ(list.indexOfName(slText("Рахунок: префікс")), 0);   // kept in its place
    EXPECT_EQ(list.value(slText("Рахунок: префікс")), slText("INV_"));
    // The stored "///" becomes a carriage return and a line feed, while the single-line form of
    // payment passes unchanged.
    EXPECT_EQ(list.value(slText("Видаткова: умови продажу")), slText("Оплата\r\nДоставка"));
    EXPECT_EQ(list.value(slText("Податкова: форма оплати")), slText("Готівка"));
    EXPECT_EQ(list.value(slText("E-mail: відправник - ім’я")), slText("Петро"));
    EXPECT_EQ(userNameAsked, 0);   // a stored name spares the lookup
    EXPECT_EQ(layouts, QList<int>{1049});
}

TEST_F(PeriodDefaults, ALanguageCodeThatIsNoWholeNumberOrNegativeFallsBackToUkrainian)
{
    // The four texts fail in different ways: letters, a negative number, a fraction that must not
    // be cut to 1049, and an entry present but empty.
    for (const char* stored : {"abc", "-5", "1049.5", ""}) {
        // The recorder is shared by the four rounds, so the code of the previous round has to go.
        layouts.clear();
        SettingsList list(QStringList{slText("Настройки: код мови=") + slText(stored)});
        EXPECT_NO_THROW(load(list)) << stored;
        EXPECT_EQ(layouts, QList<int>{1058}) << stored;
        // An unusable stored entry still counts as present: it must neither vanish nor be joined
        // by a second one.
        EXPECT_EQ(list.count(), 233) << stored;
    }
}

// --- the list of the session ---------------------------------------------------------------

class SessionSettingsList : public testsupport::SessionTest {
protected:
    // The environment is changed before the settings stores are created, so that they work in the
    // test's own folder. PATH is pointed at a bin folder that does not exist yet, so an office
    // program is found there once a test has added one.
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        common = dir.path() + QStringLiteral("/common");
        oldPath = qgetenv("PATH");
        qputenv("VEDARII_COMMON_DIR", QFile::encodeName(common));
        qputenv("VEDARII_CONFIG_DIR", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        qputenv("PATH", QFile::encodeName(dir.path() + QStringLiteral("/bin")));
        td1->CreateSettingsStores();
    }
    void TearDown() override
    {
        // The profile's settings object was built on a raw pointer to the data set, so it is
        // released before the data set itself.
        td1->FreeProfileIni();
        profiles.reset();
        // Reading the local settings sets the process's temporary folder: the next test
        // starts without this test's folder.
        platform::SetTempRoot(QString());
        // The real search path is put back, as the rest of the process depends on it.
        qputenv("PATH", oldPath);
        qunsetenv("VEDARII_COMMON_DIR");
        qunsetenv("VEDARII_CONFIG_DIR");
        SessionTest::TearDown();
    }
    // Reads a cell of INI_TBL directly, past the settings store, so a test can see the stored form
    // of a value. Both arguments are pasted into the SQL as they are, so quotes must already be
    // correct in the condition.
    QVariant column(const QString& column, const QString& where)
    {
        return td1->SelectValue(QStringLiteral("SELECT ") + column + QStringLiteral(" AS V FROM INI_TBL WHERE ") + where,
                                {}, {}, QStringLiteral("V"), QMetaType::QString);
    }
    // A profile whose settings text holds the given (section, key, value) rows.
    void useProfile(const QList<QStringList>& rows)
    {
        profiles = std::make_unique<data::MemDataSet>();
        data::FieldDef key;
        key.name = QStringLiteral("Key");
        key.kind = data::FieldKind::Integer;
        data::FieldDef ini;
        ini.name = QStringLiteral("Ini");
        ini.kind = data::FieldKind::Memo;
        profiles->setFieldDefs({key, ini});
        profiles->createDataSet();
        // The memo text is produced by the in-memory settings file itself, so the profile object
        // reads back a text in its own format and the tests need not spell it out. Each row must
        // hold three items.
        MemIniFile text;
        for (const QStringList& r : rows) text.WriteString(r[0], r[1], r[2]);
        profiles->append();
        profiles->setValue(QStringLiteral("Key"), 1);
        profiles->setValue(QStringLiteral("Ini"), text.Text());
        profiles->post();
        // The session takes ownership of the settings object but not of the data set behind it,
        // which stays with the fixture and must live longer.
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(profiles.get(), QStringLiteral("Ini")));
    }
    // An office program with its text and spreadsheet modules beside it.
    void addOfficeProgram(const QString& name)
    {
        // PATH already names this folder; creating it is what makes the program visible to a
        // search.
        QDir().mkpath(dir.path() + QStringLiteral("/bin"));
        QFile f(dir.path() + QStringLiteral("/bin/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // The file holds nothing but a shebang line. The owner's execute permission is what makes
        // it count as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* module : {"libswlo.so", "libsclo.so"}) {
            QFile m(dir.path() + QStringLiteral("/bin/") + QLatin1String(module));
            // Opening for writing creates the module file; it stays empty, since its presence
            // beside the program is enough for the tests.
            ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        }
    }
    // Root of the common, config and bin folders the environment points to during a test.
    testsupport::TempDir dir;
    QString common;
    // The search path as it was before SetUp changed it, for TearDown to restore.
    QByteArray oldPath;
    // Remains null in tests that use no profile.
    std::unique_ptr<data::MemDataSet> profiles;
};

TEST_F(SessionSettingsList, TheListIsBuiltInItsFixedOrder)
{
    TIniIBQuery& period = *td1->PeriodIni();
    // The store writes to whichever period is set here, so the rows below go to period 5 until the
    // value changes to 6.
    period.PeriodIdValue = 5;
    period.WriteString(slText("Рахунок"), slText("Рахунок: префікс"), slText("INV_"));
    // This name also belongs to the user's interface settings. The 3 is stored to show that the
    // later user step replaces it, here with its default 1.
    period.WriteInteger(slText("Настройки"), slText("Інтерфейс: тип таблиць"), 3);
    period.WriteString(slText("Настройки"), slText("Видаткова: умови продажу"), slText("Оплата///Доставка"));
    // A stored row may carry the name of one of the three keys; the 99 must lose to the user 12
    // given to the load.
    period.WriteString(slText("Настройки"), slText("U_KEY_ID"), slText("99"));
    period.PeriodIdValue = 6;
    period.WriteString(slText("Рахунок"), slText("Акт: префікс"), slText("ACT_"));
    // Texts are stored wrapped in "_".
    EXPECT_EQ(column(QStringLiteral("INI_VAL_STRING"), QStringLiteral("INI_PERIOD_ID=5 AND INI_NAME='Рахунок: префікс'")),
              QStringLiteral("_INV__"));

    SettingsList list;
    // An entry from an earlier build of the list, which the load has to clear away.
    list.setValue(slText("залишок"), slText("попередньої збірки"));
    // Period 5, the key 7 that comes back as M_KEY_ID, the list to fill, and user 12.
    td1->LoadSettings(5, 7, list, 12);

    EXPECT_FALSE(list.contains(slText("залишок")));
    EXPECT_EQ(list.value(slText("Рахунок: префікс")), slText("INV_"));          // stored beats the default
    EXPECT_EQ(list.value(slText("Акт: префікс")), slText("Акт_"));              // another period's row is not read
    EXPECT_EQ(list.value(slText("Видаткова: умови продажу")), slText("Оплата\r\nДоставка"));
    EXPECT_EQ(list.value(slText("Інтерфейс: тип таблиць")), slText("1"));       // the user's default wins
    EXPECT_EQ(list.value(slText("PD_KEY_ID")), slText("5"));
    EXPECT_EQ(list.value(slText("M_KEY_ID")), slText("7"));
    EXPECT_EQ(list.value(slText("U_KEY_ID")), slText("12"));                    // the key beats a stored row

    // Stored rows, the three keys, the defaults, the computer, the user: in that order.
    const int stored = list.indexOfName(slText("Рахунок: префікс"));
    const int keys = list.indexOfName(slText("PD_KEY_ID"));
    const int defaults = list.indexOfName(slText("Настройки: дозволяти нульову суму товару"));
    const int computer = list.indexOfName(slText("База даних: вибір бази"));
    const int user = list.indexOfName(slText("Інтерфейс: фон-колір таблиць"));
    EXPECT_EQ(stored, 0);
    EXPECT_LT(stored, keys);
    // The three keys stand side by side as PD, M, U, and the first default follows directly. A
    // default slipping in between would break these exact offsets.
    EXPECT_EQ(list.indexOfName(slText("M_KEY_ID")), keys + 1);
    EXPECT_EQ(list.indexOfName(slText("U_KEY_ID")), keys + 2);
    EXPECT_EQ(defaults, keys + 3);
    EXPECT_LT(defaults, computer);
    EXPECT_LT(computer, user);
    EXPECT_EQ(list.nameAt(list.count() - 1), slText("e-mail: підпис email за умовчанням"));
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.indexOfName(list.nameAt(i)), i) << "twice: " << list.nameAt(i).toStdString();

    // The period store now reads the period's rows from its cache.
    EXPECT_EQ(period.PeriodIdValue, 5);
    // The test left the store on period 6. The load has moved it to period 5 and switched it to
    // its client cache, so later single reads get that period's rows without the caller setting
    // anything.
    EXPECT_EQ(period.ReadMethod(), TIniIBQuery::rmClientCash);
    EXPECT_EQ(period.ReadString(slText("Рахунок"), slText("Рахунок: префікс"), {}), slText("INV_"));
}

TEST_F(SessionSettingsList, UserInterfaceSettingsAreKeptPerUser)
{
    TIniIBQuery& server = *td1->ServerIni();
    const QString ui = slText("Користувач: інтерфейс");
    // The user's key and ">" come before the name. "12>Інтерфейс: тип таблиць" is read for user 12
    // alone and enters the list without the "12>".
    server.WriteInteger(ui, slText("12>Інтерфейс: тип таблиць"), 2);
    server.WriteInteger(ui, slText("12>Інтерфейс: фон-колір таблиць"), 255);
    server.WriteBool(ui, slText("12>Інтерфейс: показувати toolbar"), false);
    server.WriteDateTime(ui, slText("12>Інтерфейс: початкова дата відображення"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    server.WriteString(slText("Користувач: e-mail"), slText("12>e-mail: підпис email за умовчанням"), slText("З повагою,///Оксана"));

    SettingsList mine;
    td1->LoadUserInterfaceSettings(12, mine);
    EXPECT_EQ(mine.value(slText("Інтерфейс: тип таблиць")), slText("2"));
    EXPECT_EQ(mine.value(slText("Інтерфейс: фон-колір таблиць")), slText("255"));
    EXPECT_EQ(mine.value(slText("Інтерфейс: показувати toolbar")), slText("0"));
    EXPECT_EQ(mine.value(slText("Інтерфейс: початкова дата відображення")), core::ShortDateText(QDate(2024, 3, 1)));
    // The signature keeps its "///" here, unlike the multi-line texts of the period, which get
    // real line breaks while loading. Whoever uses this value has to expect the marker.
    EXPECT_EQ(mine.value(slText("e-mail: підпис email за умовчанням")), slText("З повагою,///Оксана"));
    EXPECT_FALSE(mine.contains(slText("12>Інтерфейс: тип таблиць")));

    SettingsList other;
    td1->LoadUserInterfaceSettings(13, other);
    // User 13 has no rows, so this is the complete set of 22 defaults, and it also shows that
    // nothing of user 12 leaks across. The assertion guards the value checks that follow.
    ASSERT_EQ(other.count(), 22);
    struct Case {
        const char* name;
        const char* value;
    };
    const Case defaults[] = {
        {"Інтерфейс: фон-колір таблиць", "-16777211"},
        {"Інтерфейс: фон-колір таблиць multiline", "16773329"},
        {"Інтерфейс: текст-колір реквізитів НФ", "-16777187"},
        {"Інтерфейс: фон-колір меню підлеглих", "16775154"},
        {"Інтерфейс: мінімізація в трей", "0"},
        {"Інтерфейс: тип таблиць", "1"},
        {"Інтерфейс: показувати toolbar", "-1"},
        {"e-mail: тема email за умовчанням", ""},
    };
    for (const Case& c : defaults) EXPECT_EQ(other.value(slText(c.name)), slText(c.value)) << c.name;
    // The zero date reads back as the zero date.
    EXPECT_EQ(core::ShortDateFromText(other.value(slText("Інтерфейс: початкова дата відображення"))),
              QDate(1899, 12, 30));
}

TEST_F(SessionSettingsList, TheSendersNameDefaultsToTheUsersShortName)
{
    // The user gets a key and a short name and nothing else, which is enough for the sender's name
    // to be looked up.
    ASSERT_TRUE(td1->ExecSqlParams(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME) VALUES (12, :N)"),
                                   {QStringLiteral("N")}, {slText("Оксана")}, true));
    SettingsList list;
    td1->LoadSettings(1, 1, list, 12);
    EXPECT_EQ(list.value(slText("E-mail: відправник - ім’я")), slText("Оксана"));
    // The host name does not depend on the user; it is the computer's name in either case.
    EXPECT_EQ(list.value(slText("E-mail: назва хосту")), TD1::GetComputerName());

    // The same list is filled again, so the name found for user 12 must not survive as if it were
    // a stored value.
    td1->LoadSettings(1, 1, list, 13);   // no such user: the computer's name
    EXPECT_EQ(list.value(slText("E-mail: відправник - ім’я")), TD1::GetComputerName());
}

TEST_F(SessionSettingsList, WithoutProfileOrRegistryEveryComputerSettingTakesItsDefault)
{
    SettingsList list;
    td1->ReadLocalSettings(list);
    struct Case {
        const char* name;
        QString value;
    };
    // The folder the program's temporary files go under while the computer names none.
    const QString temp = QDir::tempPath() + QLatin1Char('/');
    // The table is in the order of the list and is compared by index, so a setting added or moved
    // in the reader has to be added or moved here as well.
    const Case cases[] = {
        {"База даних: вибір бази", slText("-1")},
        {"Сервер Interbase: логін", core::UnscrambleHex(slText(core::DefaultServerLoginHex), core::ServerCredentialsKey)},
        {"Сервер Interbase: пароль",
         core::UnscrambleHex(slText(core::DefaultServerPasswordHex), core::ServerCredentialsKey)},
        {"Сервер Interbase: шлях", slText("DIR_URIV5")},
        {"Сервер Interbase: назва", QString()},
        {"Сервер Interbase: порт", slText("3055")},
        {"База даних: швидка загрузка", slText("0")},
        {"Інтерфейс: анімація меню", slText("-1")},
        {"Каталоги: нові версії програми", QString()},
        {"Каталоги: тимчасові файли", temp},
        {"Cad: Export Method", slText("1")},
        {"Cad: BMP Plot Config", slText("MS-Windows BMP (Uncompressed DIB).pc3")},
        {"Cad: Adobe PDF Plot Config", slText("Adobe PDF.pc3")},
        {"Програми: Microsoft Word - версія", QString()},
        {"Програми: Microsoft Word", slText("0")},
        {"Програми: Microsoft Excel - версія", QString()},
        {"Програми: Microsoft Excel", slText("0")},
    };
    // The loop indexes the table by the list's position, so a longer list must stop the test
    // before that.
    ASSERT_EQ(list.count(), int(std::size(cases)));
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.nameAt(i), slText(cases[i].name));
        EXPECT_EQ(list.valueAt(i), cases[i].value) << cases[i].name;
    }
    // The expected login and password above are unscrambled from the same constants the reader
    // uses, so a broken unscrambling could spoil both sides alike. The fixed lengths 6 and 9 catch
    // that.
    EXPECT_EQ(list.value(slText("Сервер Interbase: логін")).size(), 6);
    EXPECT_EQ(list.value(slText("Сервер Interbase: пароль")).size(), 9);
    // Compared as folders, so that the slash at the end of the expected text makes no difference.
    EXPECT_EQ(QDir(platform::TempRoot()), QDir(temp));
    EXPECT_FALSE(QFileInfo::exists(common + QStringLiteral("/Norvo/DIR Uriv")));   // nothing made for nothing
}

TEST_F(SessionSettingsList, TheProfileAndTheRegistryGiveTheComputerSettings)
{
    platform::RegistryStore registry;
    // The default is -1, so a 0 in the list can be told apart from a registry value that was not
    // read.
    registry.WriteInteger(QString::fromUtf16(platform::ProgramRegistryKey), slText("База даних: вибір бази"), 0);
    // Two levels that do not exist yet, with Cyrillic letters and a space, so that creating the
    // folder is tested along with reading its name.
    const QString temp = dir.path() + QStringLiteral("/мій тимчасовий/вкладений");
    const QString db = slText("База даних");
    useProfile({{db, slText("Сервер Interbase: логін"), core::ScrambleToHex(slText("reader"), core::ServerCredentialsKey)},
                {db, slText("Сервер Interbase: пароль"), core::ScrambleToHex(slText("пароль=1"), core::ServerCredentialsKey)},
                {db, slText("Сервер Interbase: назва"), slText("server-2")},
                {db, slText("Сервер Interbase: порт"), slText("3050")},
                {db, slText("База даних: швидка загрузка"), slText("1")},
                {db, slText("Інтерфейс: анімація меню"), slText("0")},
                {slText("Локальні каталоги"), slText("Каталоги: тимчасові файли"), temp},
                {slText("Настройки Cad"), slText("Cad: Export Method"), slText("2")}});
    // Placed before the reading, which is when the search for office programs takes place.
    addOfficeProgram(QStringLiteral("soffice"));

    SettingsList list;
    list.setValue(slText("Сервер Interbase: порт"), slText("1"));   // the computer's value replaces an older one
    td1->ReadLocalSettings(list);
    EXPECT_EQ(list.value(slText("База даних: вибір бази")), slText("0"));
    EXPECT_EQ(list.value(slText("Сервер Interbase: логін")), slText("reader"));
    EXPECT_EQ(list.value(slText("Сервер Interbase: пароль")), slText("пароль=1"));
    EXPECT_EQ(list.value(slText("Сервер Interbase: назва")), slText("server-2"));
    EXPECT_EQ(list.value(slText("Сервер Interbase: порт")), slText("3050"));
    // The old port entry stood at index 0. Replacing removes it and appends the new one in its
    // turn, after the base choice, login, password, path and server name, which makes index 5.
    EXPECT_EQ(list.indexOfName(slText("Сервер Interbase: порт")), 5);
    // The profile has no path row, so this one setting still takes its default among the values
    // that were read.
    EXPECT_EQ(list.value(slText("Сервер Interbase: шлях")), slText("DIR_URIV5"));
    // The profile stores the flag as 1, but the list carries it as -1.
    EXPECT_EQ(list.value(slText("База даних: швидка загрузка")), slText("-1"));
    EXPECT_EQ(list.value(slText("Інтерфейс: анімація меню")), slText("0"));
    EXPECT_EQ(list.value(slText("Каталоги: тимчасові файли")), temp);
    EXPECT_EQ(list.value(slText("Cad: Export Method")), slText("2"));
    // Reading the setting has also created the folder with both its levels.
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_FALSE(QFileInfo::exists(common + QStringLiteral("/Norvo/DIR Uriv")));
    EXPECT_EQ(list.value(slText("Програми: Microsoft Word")), slText("-1"));
    // The version texts name Writer and Calc although the settings are named after Microsoft
    // programs: with soffice and its two modules found, both count as available.
    EXPECT_EQ(list.value(slText("Програми: Microsoft Word - версія")), slText("Writer Open Office"));
    EXPECT_EQ(list.value(slText("Програми: Microsoft Excel")), slText("-1"));
    EXPECT_EQ(list.value(slText("Програми: Microsoft Excel - версія")), slText("Calc - Open Office"));
}

TEST_F(SessionSettingsList, EachOfficeWarningIsShownOnceInASession)
{
    // No office on the search path: the warnings come at the first reading only.
    SettingsList list;
    td1->ReadLocalSettings(list);
    // The second reading repeats the search with the same result; it must not repeat the warnings.
    td1->ReadLocalSettings(list);
    // Other messages may be recorded as well, so the warnings are picked out by their opening
    // words.
    QStringList warnings;
    for (const QString& t : messages->texts())
        if (t.startsWith(slText("Програма не знайшла жодної програми"))) warnings << t;
    // Two readings without an office would give four warnings if each were repeated. The text
    // documents are reported first, then the spreadsheets.
    ASSERT_EQ(warnings.size(), 2) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(slText("'.doc'")));
    EXPECT_TRUE(warnings[1].contains(slText("'.xls'")));
    // The warning is silent the second time, but the result is still written to the list.
    EXPECT_EQ(list.value(slText("Програми: Microsoft Word")), slText("0"));
}

TEST_F(SessionSettingsList, CreationMethodGuardTellsAndAbortsSilently)
{
    const SettingsList list(
        QStringList{slText("Настройки: документи на основі договорів=-1"), slText("Настройки: документи на основі рахунків=0")});
    // A stored -1 allows the method: no message and no exception.
    EXPECT_NO_THROW(TD1::CheckCreateMethod(slText("Настройки: документи на основі договорів"), list));
    EXPECT_TRUE(messages->messages().isEmpty());
    // The first name is stored as 0 and the second is not in the list; both have to be refused
    // alike.
    for (const char* name : {"Настройки: документи на основі рахунків", "Настройки: документи на основі видаткових"}) {
        messages->clear();
        // The guard shows its message itself and then throws AbortError, so a caller needs no
        // second message and simply does not go on.
        EXPECT_THROW(TD1::CheckCreateMethod(slText(name), list), AbortError) << name;
        ASSERT_EQ(messages->messages().size(), 1);
        EXPECT_EQ(messages->texts().first(), slText("В настройках програми для поточного періоду не дозволений такий метод "
                                                "створення документів на основі!"));
        EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Information);
        EXPECT_EQ(messages->messages().first().buttons, core::mbOK);
    }
}

TEST_F(SessionSettingsList, FirmReportNameTakesTheConfiguredField)
{
    auto q = td1->NewQuery();
    // RDB$DATABASE holds exactly one row in Firebird, so the query gives one made-up firm with a
    // short name and an empty long name, without touching the firm table.
    q->setSql(QStringLiteral("SELECT CAST('Щедрий Яр' AS VARCHAR(50)) AS F_SNAME, CAST('' AS VARCHAR(50)) AS F_LNAME "
                             "FROM RDB$DATABASE"));
    q->open();
    struct Case {
        const char* field;
        const char* transliterate;
        const char* expected;
    };
    // With F_SNAME and -1 the name "Щедрий Яр" is transliterated to "SCHedriy YAr". The last two
    // cases end with the name the caller passed in.
    const Case cases[] = {
        {"", "0", "Щедрий Яр"},              // F_SNAME by default
        {"F_SNAME", "-1", "SCHedriy YAr"},
        {"F_LNAME", "-1", "попереднє"},      // an empty field leaves the name
        {"NO_SUCH", "0", "попереднє"},
    };
    for (const Case& c : cases) {
        SettingsList list;
        // An empty text in the table means that the entry is left out of the list, not that it is
        // stored empty.
        if (*c.field) list.setValue(slText("Фірми: назва для звітів - брати з"), slText(c.field));
        list.setValue(slText("Фірми: назва для звітів - транслітерація"), slText(c.transliterate));
        // The name is passed in and changed in place, so it starts with a recognisable text that
        // shows when nothing was written.
        QString name = slText("попереднє");
        TD1::FirmReportName(*q, list, name);
        EXPECT_EQ(name, slText(c.expected)) << c.field;
    }
}

} // namespace

// --- the user filter of list windows ----------------------------------------------------------

// What a document list does on opening: its filter row's user box takes the current
// user, and the "По кор." toggle goes down when the period forces the user filter.
class UserFilter : public testsupport::SessionTest {
protected:
    // Adds two users, so that a preset to user 12 can be told from a saved choice of user 14. The
    // opened query serves as the source of the box's list in the tests.
    void SetUp() override
    {
        SessionTest::SetUp();
        td1->InsertRecord(slText("USERS"), {slText("U_KEY_ID"), slText("U_SNAME")}, {12, slText("Оксана")}, true);
        td1->InsertRecord(slText("USERS"), {slText("U_KEY_ID"), slText("U_SNAME")}, {14, slText("Петро")}, true);
        users = td1->NewQuery();
        users->setSql(slText("SELECT U_KEY_ID, U_SNAME FROM USERS ORDER BY U_KEY_ID"));
        users->open();
    }
    // The filter record of a list: the responsible user and a date.
    static std::unique_ptr<data::MemDataSet> filterRecord()
    {
        // The data set is created without a row; a test that needs a saved filter appends one
        // itself.
        auto ds = std::make_unique<data::MemDataSet>();
        ds->setFieldDefs({{slText("MasterUserId"), data::FieldKind::Integer}, {slText("DateId"), data::FieldKind::Date}});
        ds->createDataSet();
        return ds;
    }
    // The list's settings as the session hands them over for user 12.
    static SettingsList settings(const char* forced)
    {
        SettingsList list;
        TD1::SetSettingValue(slText("PD_KEY_ID"), slText("0"), list);
        TD1::SetSettingValue(slText("M_KEY_ID"), slText("0"), list);
        TD1::SetSettingValue(slText("U_KEY_ID"), slText("12"), list);
        // A null pointer leaves the entry out altogether, which is a different case from a stored
        // "0".
        if (forced) TD1::SetSettingValue(slText("Настройки: примусовий фільтр по користувачам"), slText(forced), list);
        return list;
    }
    // Keys and short names, ordered by key, from which the user boxes fill their lists.
    std::unique_ptr<db::Query> users;
};

TEST_F(UserFilter, TheCurrentUserIsPresetAndTheToggleFollowsTheForcedSetting)
{
    // The button may carry a checkable action, carry an action that is not checkable yet, or have
    // no action at all.
    enum class Button { ActionToggle, PlainAction, PlainButton };
    struct Case {
        const char* forced;  // nullptr: the list has no such entry
        Button button;
        bool savedRow;       // the filter record restored with the window's state
        bool on;
    };
    // The toggle goes down for "-1" alone: "0", "1" and a missing entry leave it up. The current
    // user is preset in each of the cases.
    const Case cases[] = {
        {"-1", Button::ActionToggle, false, true},
        {"-1", Button::PlainAction, true, true},
        {"-1", Button::PlainButton, true, true},
        {"0", Button::ActionToggle, true, false},
        {"0", Button::PlainButton, false, false},
        {"1", Button::PlainButton, false, false},
        {nullptr, Button::ActionToggle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.forced ? c.forced : "none") << " button " << int(c.button)
                                        << " saved " << c.savedRow);
        auto filter = filterRecord();
        const QDate saved(2025, 3, 14);
        // The saved row names user 14, so reading 12 afterwards proves that the preset replaces a
        // restored choice. The date beside it must come through unchanged.
        if (c.savedRow) {
            filter->append();
            filter->setValue(slText("MasterUserId"), 14);
            filter->setValue(slText("DateId"), saved);
            filter->post();
        }
        TDBLookupComboBox combo;
        combo.SetDataSource(filter.get());
        combo.SetDataField(slText("MasterUserId"));
        combo.LoadList(*users, slText("U_KEY_ID"), slText("U_SNAME"));
        QToolButton button;
        QAction action(slText("По кор."));
        if (c.button != Button::PlainButton) {
            // A button that is not checkable ignores setChecked. For the plain kinds, a checked
            // result therefore shows that ApplyUserFilter made it checkable first.
            action.setCheckable(c.button == Button::ActionToggle);
            button.setDefaultAction(&action);
        }

        TD1::ApplyUserFilter(&combo, &button, settings(c.forced));

        // A saved row is put into edit and an empty set gets a new row. Either way the change is
        // left unposted, so the record is still open when the window takes over.
        EXPECT_EQ(filter->state(), c.savedRow ? data::MemDataSet::State::Edit : data::MemDataSet::State::Insert);
        EXPECT_EQ(filter->value(slText("MasterUserId")).toInt(), 12);
        EXPECT_EQ(filter->value(slText("DateId")).toDate(), c.savedRow ? saved : QDate());
        EXPECT_EQ(combo.currentText(), slText("Оксана"));
        EXPECT_EQ(button.isChecked(), c.on);
        if (c.button != Button::PlainButton) {
            // The action has to agree with its button, since code may look at either of them.
            EXPECT_EQ(action.isChecked(), c.on);
        }
    }
}

TEST_F(UserFilter, NothingHappensWithoutAFilterRecord)
{
    QToolButton button;
    // Without a box there is no record to filter by, so the button is left alone although the
    // setting is forced.
    TD1::ApplyUserFilter(nullptr, &button, settings("-1"));
    TDBLookupComboBox unbound;
    unbound.LoadList(*users, slText("U_KEY_ID"), slText("U_SNAME"));
    // This box has its list but no data source. It must neither select user 12 nor press the
    // button.
    TD1::ApplyUserFilter(&unbound, &button, settings("-1"));
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(unbound.currentIndex(), -1);

    // Without a button the user is still preset.
    auto filter = filterRecord();
    TDBLookupComboBox combo;
    combo.SetDataSource(filter.get());
    combo.SetDataField(slText("MasterUserId"));
    // The box has no list this time: the key goes into the record even though no name can be shown
    // for it.
    TD1::ApplyUserFilter(&combo, nullptr, settings("-1"));
    EXPECT_EQ(filter->value(slText("MasterUserId")).toInt(), 12);
}

TEST_F(UserFilter, TheUserBoxShowsAndWritesKeys)
{
    auto filter = filterRecord();
    TDBLookupComboBox combo;
    combo.SetDataSource(filter.get());
    combo.SetDataField(slText("MasterUserId"));
    combo.LoadList(*users, slText("U_KEY_ID"), slText("U_SNAME"));
    // The record set has no row yet, so the box shows no user and its key is null, not 0.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.KeyValue().isNull());

    // Picking a user writes his key into the filter record.
    const int petro = combo.findText(slText("Петро"));
    ASSERT_GE(petro, 0);
    combo.setCurrentIndex(petro);
    // Qt emits activated when a person picks an entry, not when code sets the index, so the test
    // sends it by hand to make the box write the key.
    Q_EMIT combo.activated(petro);
    EXPECT_EQ(filter->value(slText("MasterUserId")).toInt(), 14);
    // Ends the edit begun by the pick, so that the next part starts from a stored row.
    filter->post();

    // A key written elsewhere is shown by its name; a key the list lacks shows nothing.
    filter->edit();
    // The box follows the field as soon as the value is set, without waiting for a post.
    filter->setValue(slText("MasterUserId"), 12);
    EXPECT_EQ(combo.currentText(), slText("Оксана"));
    // No user 99 is in the list, so the previous name has to disappear and not remain as a wrong
    // answer.
    filter->setValue(slText("MasterUserId"), 99);
    EXPECT_EQ(combo.currentIndex(), -1);
    filter->setValue(slText("MasterUserId"), QVariant());
    EXPECT_EQ(combo.currentIndex(), -1);
}

namespace {

// What the settings dialogs save reaches the lists of open windows of that period, in
// place; the entries a window put there itself stay, and a window gone is no more told.
TEST(SavedSettings, ReachTheOpenWindowsOfTheirPeriodAndKeepWhatTheWindowsAdded)
{
    // Each list has its period key, one mail setting that the dialog will save, and an entry that
    // stands for what a window added itself.
    const auto listOf = [](const char* period) {
        SettingsList list;
        list.append(QStringLiteral("PD_KEY_ID"), QString::fromLatin1(period));
        list.append(QStringLiteral("E-mail: SMTP сервер"), QString());
        list.append(QStringLiteral("S_KEY_ID"), QStringLiteral("12,13"));
        return list;
    };
    // Plain objects stand in for windows; an object's lifetime decides how long its list is kept
    // up to date.
    QObject first, other;
    auto gone = std::make_unique<QObject>();
    SettingsList mine = listOf("1"), theirs = listOf("2"), closed = listOf("1");
    core::FollowSavedSettings(&first, &mine);
    // Registering the same pair again must do no harm: the entries checked below hold the new port
    // once.
    core::FollowSavedSettings(&first, &mine);
    core::FollowSavedSettings(&other, &theirs);
    core::FollowSavedSettings(gone.get(), &closed);
    // The object is destroyed before the news is sent, while its list is still alive, so the test
    // can check that the list was left alone.
    gone.reset();
    core::SavedSettings saved;
    saved.periodKey = 1;
    // Names and values belong together by position. The first name is already in the lists, the
    // second is new to them.
    saved.names = QStringList{QStringLiteral("E-mail: SMTP сервер"), QStringLiteral("E-mail: порт")};
    saved.values = QStringList{QStringLiteral("smtp.alfa.ua"), QStringLiteral("587")};
    core::TellSettingsSaved(saved);
    // The server name changes where it stands, at index 1, whereas setValue would have moved it to
    // the end. The port is appended, and the window's own S_KEY_ID keeps its place.
    EXPECT_EQ(mine.entries(), (QStringList{QStringLiteral("PD_KEY_ID=1"), QStringLiteral("E-mail: SMTP сервер=smtp.alfa.ua"),
                                           QStringLiteral("S_KEY_ID=12,13"), QStringLiteral("E-mail: порт=587")}));
    // This list carries period key 2 and the saved settings are for period 1, so nothing in it may
    // change.
    EXPECT_EQ(theirs, listOf("2"));
    EXPECT_EQ(closed, listOf("1"));
}

} // namespace
