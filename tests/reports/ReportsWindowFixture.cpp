/*
 * Prepares the database, clock and hooks that tests of the reports window run on, and writes the
 * rows those tests read. SetUp builds on the session PrintTest opened, and TearDown takes back
 * what it set outside the fixture object: the clock and the hint hook. The helpers insert straight
 * into the tables through td1, so rows must be added before the window that should show them is
 * opened. For a saved report the path runs from reportType, which finds the type's key, through
 * addReport, which stores the settings text, to openWindow.
 */
#include "ReportsWindowFixture.h"

#include "core/data/ProgramClock.h"
#include "core/data/StringsIni.h"
#include "core/settings/Rights.h"
#include "platform/db/Query.h"
#include "reports/window/ReportsForm.h"
#include "support/TestOutput.h"

#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// The base runs first because td1 and dbPath are ready only after it. ASSERT_TRUE returns from
// this function at once, so if the templates cannot be installed, the report types and the hint
// hook are not set up either.
void ReportsWindowTest::SetUp()
{
    PrintTest::SetUp();
    setClock(QDate(2024, 3, 15));
    QString why;
    ASSERT_TRUE(td1->InstallDefaultTemplates(QString(), QString(), nullptr, QStringLiteral(VEDARII_TEMPLATES_DIR),
                                             QString(), QString(), dbPath, &why))
        << why.toStdString();
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 7));
    // The hook is static in TD1 and captures this fixture, so it must be emptied before the
    // fixture is destroyed. A hint without a control is still written down, as ": text".
    TD1::SetControlHint([this](QWidget* control, const QString& text) {
        hints << (control ? control->objectName() : QString()) + QStringLiteral(": ") + text;
    });
}

// Undoes SetUp in reverse: the hook and the clock belong to the whole program and would reach into
// the next test, so they go before the base ends the session.
void ReportsWindowTest::TearDown()
{
    TD1::SetControlHint({});
    core::SetProgramClock(QDateTime());
    PrintTest::TearDown();
}

// The time of day is fixed at 10:30 as well, so nothing read from the program's clock depends on
// when the test runs.
void ReportsWindowTest::setClock(const QDate& today) { core::SetProgramClock(QDateTime(today, QTime(10, 30))); }

// Uses the program's own conversion, so a test can write a date into a settings text without
// knowing from which day the count starts.
QString ReportsWindowTest::dayNumber(const QDate& date) { return QString::number(TStringsIni::DateToDays(date)); }

// The caller owns the form. It works on the fixture's settings list, so it must be gone before the
// fixture is.
std::unique_ptr<TReportsForm> ReportsWindowTest::openWindow(int reportKey)
{
    auto form = std::make_unique<TReportsForm>();
    form->OpenReport(nullptr, reportKey, settings);
    return form;
}

// Only types of user 7 are searched, the user SetUp filled them for. TRIM lets a name stored with
// padding still match.
int ReportsWindowTest::reportType(const QString& name)
{
    return value(QStringLiteral("SELECT TP_KEY_ID FROM TYPES WHERE TP_CATEGORY='ReportType' AND TP_USER_ID=7 AND "
                                "TRIM(TP_SNAME)=:P1"),
                 {name})
        .toInt();
}

// The key is drawn before the write, so it can be both inserted and returned. The settings text is
// stored just as given, line ends included.
int ReportsWindowTest::addReport(const QString& name, int typeKey, const QString& settingsText)
{
    const int key = td1->GetGeneratorValue(QStringLiteral("INI_TBL_KEY_GEN"), true);
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("REPORT"),
                          {QStringLiteral("RP_KEY_ID"), QStringLiteral("RP_SNAME"), QStringLiteral("RP_TYPE_ID"),
                           QStringLiteral("RP_SETTINGS")},
                          {key, name, typeKey, settingsText}, false);
    });
    return key;
}

// The rights hang on a new group: a GRP row, a USERS row that carries the rights for that group,
// and a TBL_GRP row that ties user 7 to it. The administrator flag is cleared in the same write,
// and the rights are loaded again only after it, since the session still holds the earlier ones.
void ReportsWindowTest::loginWithRights(const QStringList& rightsByKind)
{
    const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE USERS SET U_ADMIN=0 WHERE U_KEY_ID=7"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                           QStringLiteral("G_PERIOD_ID")},
                          {group, QStringLiteral("Група"), QStringLiteral("USERS"), 0}, false);
        QStringList fields{QStringLiteral("U_GRP_ID")};
        QVariantList values{group};
        // Strings are matched to the right columns by position, and the shorter list ends the
        // loop. Two strings fill the first two columns, and the others are left out of the insert.
        for (int i = 0; i < rightsByKind.size() && i < core::RightColumns().size(); ++i) {
            fields << core::RightColumns().at(i);
            values << rightsByKind.at(i);
        }
        td1->InsertRecord(QStringLiteral("USERS"), fields, values, false);
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("USERS"), 7, group}, false);
    });
    td1->LoadUserRights(7);
}

// The caller picks the key, which must be free in FIRM. Without a full name the short one serves
// for both.
int ReportsWindowTest::addFirm(int key, const QString& shortName, const QString& fullName, const QString& code)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                           QStringLiteral("F_B_CODE")},
                          {key, shortName, fullName.isEmpty() ? shortName : fullName, code}, false);
    });
    return key;
}

// The number is made from the firm, so two waybills of firm 511 are both "В-511". Tests that need
// to tell them apart must go by date or total.
void ReportsWindowTest::addWaybill(int firm, int myFirm, const QDate& date, double total, int active, int isTemplate,
                                   int deleted)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("RASHOD"),
                          {QStringLiteral("R_F_ID"), QStringLiteral("R_MF_ID"), QStringLiteral("R_DDATE"),
                           QStringLiteral("R_TOTAL"), QStringLiteral("R_NUMBER"), QStringLiteral("R_ACTIVE"),
                           QStringLiteral("R_IS_TEMPLATE"), QStringLiteral("R_IS_DELETED")},
                          {firm, myFirm, QDateTime(date, QTime(0, 0)), total, QStringLiteral("В-%1").arg(firm), active,
                           isTemplate, deleted},
                          false);
    });
}

int ReportsWindowTest::addPayment(int firm, int myFirm, const QDate& date, double total)
{
    int key = 0;
    td1->RunWrite([&] {
        key = td1->GetGeneratorValue(QStringLiteral("VYPISKA_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("VYPISKA"),
                          {QStringLiteral("V_KEY_ID"), QStringLiteral("V_F_ID"), QStringLiteral("V_MF_ID"),
                           QStringLiteral("V_DDATE"), QStringLiteral("V_TOTAL"), QStringLiteral("V_NUMBER"),
                           QStringLiteral("V_ACTIVE")},
                          {key, firm, myFirm, QDateTime(date, QTime(0, 0)), total, QStringLiteral("П-%1").arg(firm), -1},
                          false);
    });
    return key;
}

// A firm of 0 or less is stored as NULL, which gives a receipt without a counterparty; its number
// then still reads "К-0".
int ReportsWindowTest::addCashReceipt(int firm, int myFirm, const QDate& date, double total, int active,
                                      int isTemplate)
{
    int key = 0;
    td1->RunWrite([&] {
        key = td1->GetGeneratorValue(QStringLiteral("KASIN_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("KASIN"),
                          {QStringLiteral("KI_KEY_ID"), QStringLiteral("KI_F_ID"), QStringLiteral("KI_MF_ID"),
                           QStringLiteral("KI_DDATE"), QStringLiteral("KI_TOTAL"), QStringLiteral("KI_NUMBER"),
                           QStringLiteral("KI_ACTIVE"), QStringLiteral("KI_IS_TEMPLATE")},
                          {key, firm > 0 ? QVariant(firm) : QVariant(), myFirm, QDateTime(date, QTime(0, 0)), total,
                           QStringLiteral("К-%1").arg(firm), active, isTemplate},
                          false);
    });
    return key;
}

void ReportsWindowTest::addReturn(int firm, int myFirm, const QDate& date, double total)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("VOZVRATC"),
                          {QStringLiteral("VC_F_ID"), QStringLiteral("VC_MF_ID"), QStringLiteral("VC_DDATE"),
                           QStringLiteral("VC_TOTAL"), QStringLiteral("VC_NUMBER"), QStringLiteral("VC_ACTIVE")},
                          {firm, myFirm, QDateTime(date, QTime(0, 0)), total, QStringLiteral("ПВ-%1").arg(firm), -1},
                          false);
    });
}

// The folder comes from the running test, so this may be called only while one runs:
// current_test_info gives null otherwise. Test T of suite S with case "a" and a file x.pdf ends up
// as "S.T/a/x.pdf".
void ReportsWindowTest::keep(const QString& file, const QString& caseName)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString folder = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    if (!caseName.isEmpty()) folder += QLatin1Char('/') + caseName;
    KeepTestOutput(file, folder + QLatin1Char('/') + QFileInfo(file).fileName());
}

} // namespace testsupport
