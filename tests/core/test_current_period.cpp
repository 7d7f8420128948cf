// The current period, own firm and user of the session over a real database.
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Starts each test with the periods and own firms of the support code, one administrator with key
// 7, and a profile kept in a memory table instead of a file.
class CurrentPeriodTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
                              {7, QStringLiteral("Адмін"), -1}, false);
        });
        // Quick load: the directory check is another test's business.
        profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc},
                              {QStringLiteral("Ini"), data::FieldKind::Memo}});
        // The field definitions must be set before the data set is created, and the row must be
        // posted before the ini object is built over its "Ini" field.
        profile.createDataSet();
        profile.append();
        profile.setValue(QStringLiteral("Ini"), QStringLiteral("[База даних]\nБаза даних: швидка загрузка=1\n"));
        profile.post();
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
        // Comes after the inserts and the profile, so the lookups are opened with the new rows and
        // the quick load setting in place.
        td1->OpenLookupQueries();
    }
    void TearDown() override
    {
        // The ini object works on `profile`, so it is released while that data set still exists
        // and before the session is taken down.
        td1->FreeProfileIni();
        SessionTest::TearDown();
    }
    data::MemDataSet profile;
};

// The firm is matched by its legal entity, not by its key or its place in the list: 101 of period
// 1 becomes 202 in period 2, and 201 of period 2 becomes 102 in period 1.
TEST_F(CurrentPeriodTest, AnotherPeriodKeepsTheOwnFirmOfTheSameLegalEntity)
{
    td1->SetCurrentPeriod(1);
    td1->SetCurrentMyFirm(101);
    EXPECT_EQ(td1->CurrentMyFirmKey(), 101);
    td1->SetCurrentPeriod(2);
    EXPECT_EQ(td1->CurrentPeriodKey(), 2);
    EXPECT_EQ(td1->CurrentMyFirmKey(), 202);
    td1->SetCurrentMyFirm(201);
    td1->SetCurrentPeriod(1);
    EXPECT_EQ(td1->CurrentMyFirmKey(), 102);
}

// An unknown key is replaced instead of being kept. For the firm the test does not fix which one
// is chosen, only that it belongs to the current period 1.
TEST_F(CurrentPeriodTest, MissingKeysFallBackToExistingRows)
{
    td1->SetCurrentPeriod(99);
    EXPECT_EQ(td1->CurrentPeriodKey(), 1);  // the first period the database returns
    td1->SetCurrentMyFirm(999);
    EXPECT_NE(td1->CurrentMyFirmKey(), 999);
    EXPECT_EQ(td1->LookupDataSet(QStringLiteral("MyFirmDS"))
                  ->lookup({QStringLiteral("M_KEY_ID")}, {td1->CurrentMyFirmKey()}, QStringLiteral("M_PERIOD_ID"))
                  .toInt(),
              1);
}

// The form exists before the period and the firm are set, so the panel text shows that it follows
// later changes.
TEST_F(CurrentPeriodTest, StatusBarShowsPeriodAndOwnFirm)
{
    TVEDMainForm form;
    td1->SetCurrentPeriod(2);
    td1->SetCurrentMyFirm(201);
    EXPECT_EQ(form.StatusPanel(0)->text(), QStringLiteral("2026 -> Бета-26"));
}

TEST_F(CurrentPeriodTest, PeriodWithoutOwnFirmRunsTheWizardAndShowsItsFirm)
{
    TVEDMainForm form;
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")},
                          {3, QStringLiteral("2027")}, false);
    });
    // The lookups were opened in SetUp, before period 3 was inserted, so they are read again to
    // make it known.
    td1->OpenLookupQueries();
    td1->SetCurrentUser(7);
    // The empty choice of a period without firms holds the key the new firm will take.
    td1->SetCurrentPeriod(3);
    td1->SetCurrentMyFirm(1);
    td1->SaveLastValues();
    EXPECT_EQ(form.StatusPanel(0)->text(), QStringLiteral("2027 -> "));

    int runs = 0;
    core::SettingsList seen;
    // Plays the wizard: notes the settings it is given, adds a firm to period 3 and reports
    // success. It takes the key 1 that the empty choice already holds, so the panel must be
    // refreshed although the current key does not change.
    TD1::SetOwnFirmWizard([&](db::Query* list, const core::SettingsList& settings) {
        ++runs;
        seen = settings;
        EXPECT_EQ(list, nullptr);
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("MY_FIRM"),
                              {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_SNAME")},
                              {1, 3, QStringLiteral("Нова")}, false);
        });
        // The new firm is in the database but not yet in the open lookup; the refresh brings it
        // there before EnsureOwnFirm goes on.
        td1->RefreshDataSet(td1->LookupDataSet(QStringLiteral("MyFirmDS")));
        return true;
    });
    core::SettingsList settings;
    td1->EnsureOwnFirm(3, settings);
    EXPECT_EQ(runs, 1);
    // The list passed in was empty, so the period and user keys were added by EnsureOwnFirm.
    EXPECT_EQ(seen.value(QStringLiteral("PD_KEY_ID")), QStringLiteral("3"));
    EXPECT_EQ(seen.value(QStringLiteral("U_KEY_ID")), QString::number(td1->CurrentUserKey()));
    // The period's settings are there too: the wizard checks the account as the firm's
    // editor does.
    EXPECT_EQ(seen.value(QStringLiteral("Настройки: забороняти невірні рахунки")), QStringLiteral("-1"));
    EXPECT_EQ(form.StatusPanel(0)->text(), QStringLiteral("2027 -> Нова"));

    // A period with a firm asks nothing; a wizard that ends without a firm ends the start.
    td1->EnsureOwnFirm(3, settings);
    EXPECT_EQ(runs, 1);
    TD1::SetOwnFirmWizard([&](db::Query*, const core::SettingsList&) { return false; });
    // Period 99 has no firm and this wizard adds none, so the call throws and also marks the
    // application as terminated.
    EXPECT_THROW(td1->EnsureOwnFirm(99, settings), AbortError);
    EXPECT_TRUE(TVedApplication::Terminated());
    // The mark and the wizard are static and outlive this test, so both are reset for the tests
    // that follow.
    TVedApplication::ResetTerminated();
    TD1::SetOwnFirmWizard({});
}

TEST_F(CurrentPeriodTest, LastValuesRoundTripThroughTheProfileSettings)
{
    core::SettingsList settings;
    td1->LoadLastValues(settings);
    // Defaults: the first period, the first administrator, the first own firm of the period.
    EXPECT_EQ(td1->CurrentPeriodKey(), 1);
    EXPECT_EQ(td1->CurrentUserKey(), 7);
    EXPECT_EQ(settings.value(QStringLiteral("Останній: користувач")), QStringLiteral("7"));
    EXPECT_EQ(settings.value(QStringLiteral("Останній: поради показувати")), QStringLiteral("-1"));
    QString menuKey = QStringLiteral("SCHET");
    QString selected;
    // The first function gives the open menu's key when values are saved; the second receives the
    // saved key when they are loaded.
    td1->SetMenuKeyAccess([&] { return menuKey; }, [&](const QString& k) { selected = k; });
    td1->SetCurrentPeriod(2);
    td1->SetCurrentMyFirm(201);
    td1->SaveLastValues();
    const QString ini = profile.asString(QStringLiteral("Ini"));
    EXPECT_TRUE(ini.contains(QStringLiteral("Останній: період=2")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Останній: наша фірма=201")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Останній: відкрите меню=SCHET")));
    // Moves away from the saved period, so the checks below can pass only if the load restores
    // period 2 and firm 201.
    td1->SetCurrentPeriod(1);
    td1->LoadLastValues(settings);
    EXPECT_EQ(td1->CurrentPeriodKey(), 2);
    EXPECT_EQ(td1->CurrentMyFirmKey(), 201);
    EXPECT_EQ(selected, QStringLiteral("SCHET"));
}

TEST_F(CurrentPeriodTest, SharedCounterpartyLookupIsReadAtMostEveryTenMinutes)
{
    db::Query* firms = td1->LookupDataSet(QStringLiteral("FirmLookupDS"));
    ASSERT_NE(firms, nullptr);
    ASSERT_TRUE(firms->isOpen());
    // Closed by hand so that isOpen shows whether OpenFirmList read the list again.
    firms->close();
    td1->OpenFirmList(*firms, core::SettingsList());
    EXPECT_FALSE(firms->isOpen());  // still fresh: not read again
    // An empty load time counts as out of date, which spares the test a ten-minute wait.
    td1->SetFirmListLoadTime(QDateTime());
    td1->OpenFirmList(*firms, core::SettingsList());
    EXPECT_TRUE(firms->isOpen());
}

TEST_F(CurrentPeriodTest, DirectoryCheckFillsTheDefaultRowsOnce)
{
    profile.edit();
    profile.setValue(QStringLiteral("Ini"), QString());
    profile.post();
    // The ini object has already read the old text, so it has to load the field again before the
    // missing quick load line takes effect and the directory check really runs.
    td1->ProfileIni()->LoadFromField();
    td1->CheckDirectoryTables(1);
    const auto count = [&](const char* sql) {
        return td1->SelectValue(QString::fromLatin1(sql), {}, {}, QStringLiteral("N"), QMetaType::Int).toInt();
    };
    // Each variable once: the computed report fields the goods rows hold too count once.
    EXPECT_EQ(count("SELECT COUNT(*) AS N FROM FIELDS"), 606 + 62 + 10 - 21);
    EXPECT_GT(count("SELECT COUNT(*) AS N FROM TAX"), 0);
    EXPECT_GT(count("SELECT COUNT(*) AS N FROM TOVAR_KIND"), 0);
    EXPECT_GT(count("SELECT COUNT(*) AS N FROM TYPES WHERE TP_PERIOD_ID = 1 AND TP_CATEGORY = 'SchetType'"), 0);
    const int types = count("SELECT COUNT(*) AS N FROM TYPES");
    // A second run for the same period must add nothing, so the count is compared with the one
    // taken just before.
    td1->CheckDirectoryTables(1);
    EXPECT_EQ(count("SELECT COUNT(*) AS N FROM TYPES"), types);
    td1->CheckDirectoryTables(2);  // a new period gets its own period categories
    EXPECT_GT(count("SELECT COUNT(*) AS N FROM TYPES"), types);
    EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
