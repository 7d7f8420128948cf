// Accounting periods over a real database: the list's actions and rights, a new period
// with its counters, a copy with the whole set-up made in one write, and deletes that are
// refused before the question, go whole, or fail whole and say why.
#include "DirectoryFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/Rights.h"
#include "directories/ownfirms/ListMyFirm.h"
#include "directories/periods/Periods.h"
#include "directories/varval/VarVal.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QTableView>
#include <QDate>

using testsupport::findAction;
using testsupport::retypeText;

namespace {

const char* const kTriggers[] = {"DOC_TOVAR_SKLAD_AD", "DOC_TOVAR_SKLAD_AI", "DOC_TOVAR_SKLAD_AU",
                                 "DOC_TOVAR_ADD_TASK", "DOC_TOVAR_P_FULL",   "DOG_UPD_PAYMENTS_AI",
                                 "SCHET_UPD_PAYMENTS_AI", "TBL_SLAVE_UPD_CHILDS_AD"};

// Each test starts from the same small set of rows, so the expected counts below follow from
// SetUp. Editors are not shown to a user: whenEditorOpens installs a runner that plays the user
// when an action opens one, so it has to be called before the action is triggered.
class PeriodTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the statements below already use td1 and hang their
        // rows on the periods and own firms it made.
        DirectoryTest::SetUp();
        // The fixture's periods took keys 1 and 2 by hand.
        td1->ExecSqlParams(QStringLiteral("SET GENERATOR PERIOD_KEY_GEN TO 100"), {}, {}, true);
        // Period 1 holds a variable, its counters, a goods category and an invoice with a
        // line; period 2 an invoice of its own.
        insert(QStringLiteral("VARVAL"),
               {QStringLiteral("VV_KEY_ID"), QStringLiteral("VV_MASTER_TABLE"), QStringLiteral("VV_MASTER_ID"),
                QStringLiteral("VV_SNAME"), QStringLiteral("VV_VALUE")},
               {51, QStringLiteral("PERIOD"), 1, QStringLiteral("Рік"), QStringLiteral("2025")});
        // The number 17 and the prefixed format differ from what a new period starts with (0 and
        // the bare format), so a copied counter can be told from a fresh one.
        insert(QStringLiteral("DOC_NUM"),
               {QStringLiteral("DN_KEY_ID"), QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID"),
                QStringLiteral("DN_DOC_TABLE"), QStringLiteral("DN_LAST_NUM"), QStringLiteral("DN_FORMAT")},
               {61, QStringLiteral("PERIOD"), 1, QStringLiteral("OFFER"), 17, QStringLiteral("К-_номер_")});
        // The copy test looks for one category under the new period's key, and the failed copy
        // expects this row to remain the sole one.
        insert(QStringLiteral("TOVAR_CAT"), {QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_PERIOD_ID"), QStringLiteral("TC_SNAME")},
               {71, 1, QStringLiteral("Папір")});
        // The tuple is invoice key, own firm, template flag. Invoice 81 is a template and 82 a
        // plain invoice, both of firm 101 in period 1; 83 belongs to firm 201 in period 2. Copying
        // period 1 must therefore bring one new row, from 81, and deleting period 2 must take 83
        // and leave two.
        for (auto [key, firm, tmpl] : {std::tuple{81, 101, -1}, std::tuple{82, 101, 0}, std::tuple{83, 201, 0}})
            insert(QStringLiteral("SCHET"),
                   {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_IS_TEMPLATE"),
                    QStringLiteral("S_IS_DELETED"), QStringLiteral("S_NUMBER")},
                   {key, firm, tmpl, 0, QString::number(key)});
        // A line finds its document by table name and key together, here SCHET and 82, so the key
        // alone would not say which document it belongs to.
        insert(QStringLiteral("DOC_TOVAR"),
               {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_SNAME"),
                QStringLiteral("TT_NUMBER")},
               {91, QStringLiteral("SCHET"), 82, QStringLiteral("Папір"), 3});
    }
    // The key in current is passed as the value for PD_KEY_ID, which puts the list on that
    // period's row when it opens. The caller owns the list, and the actions found in it must not
    // be used after it is gone.
    std::unique_ptr<TListPeriodForm> openList(int current = 1)
    {
        auto list = std::make_unique<TListPeriodForm>();
        list->OpenList(QStringLiteral("Періоди: 1"), QStringLiteral("Періоди"), {}, {}, {QStringLiteral("PD_KEY_ID")},
                       {QString::number(current)}, settings);
        return list;
    }
    // The editor the action opens, worked by work, answered with its save or cancel.
    void whenEditorOpens(std::function<void(TPeriodForm&)> work, bool save = true)
    {
        // The runner takes work by value, because it is called later, when whenEditorOpens has
        // already returned. It stays in force until another one is set, so a test that opens a
        // second editor installs its own work first.
        core::setModalRunner([this, work = std::move(work), save](QDialog& dialog) {
            auto* form = dynamic_cast<TPeriodForm*>(&dialog);
            // Another kind of window fails the test but is still answered with a cancel, so the
            // code that opened it gets a result and the test runs on to its end.
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            // Counted before work runs, so the editor is on record even when a check inside work
            // fails.
            ++editors;
            // An empty function is allowed and means the editor is left as it opened; calling it
            // without this test would throw.
            if (work) work(*form);
            if (!save) return int(QDialog::Rejected);
            // The form's own result is handed back instead of a fixed Accepted, so a save that the
            // form refuses reaches the caller as not accepted.
            form->SaveBtnClick();
            return form->result();
        });
    }
    // Asks the database's system table how many of the eight named triggers are switched off. The
    // delete tests expect 0 both after a finished delete and after one rolled back.
    int inactiveTriggers()
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE=1 AND "
                                    "RDB$TRIGGER_NAME IN ('DOC_TOVAR_SKLAD_AD','DOC_TOVAR_SKLAD_AI','DOC_TOVAR_SKLAD_AU',"
                                    "'DOC_TOVAR_ADD_TASK','DOC_TOVAR_P_FULL','DOG_UPD_PAYMENTS_AI','SCHET_UPD_PAYMENTS_AI',"
                                    "'TBL_SLAVE_UPD_CHILDS_AD')"))
            .toInt();
    }
    // Editors run through whenEditorOpens in the current test. It adds up over several calls and
    // starts from 0 in each test, since gtest builds a new fixture object; runners that a test
    // installs itself do not count here.
    int editors = 0;
};

TEST_F(PeriodTest, ListShowsItsActionsWithTheirRights)
{
    // Captions and hints hold Ukrainian text and are decoded as UTF-8, while names and shortcuts
    // are plain Latin. An empty hint stands for an action without a tooltip of its own.
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* hint;
    };
    const Row rows[] = {
        {"SelectPeriodAction", "ВИБРАТИ", "", "Вибрати період"},
        {"NewPeriodAction", "Новий", "Ctrl+N", "Створити новий період"},
        {"CopyPeriodAction", "Копія", "Ctrl+D", "Створити копію періоду (з довідниками та НФ)"},
        {"EditPeriodAction", "Редагувати", "Ctrl+O", "Змінити назву та опис періоду"},
        {"DeletePeriodAction", "Стерти", "Ctrl+Del", "Стерти період разом з \"Нашими фірмами\""},
        {"DocNumPeriodAction", "Нумерація документів", "Ctrl+I", ""},
        {"ExportPeriodAction", "Експорт списку", "Ctrl+E", "Експорт списку, що на екрані до файлу"},
    };
    // Opened on period 2 and not on the default 1, so the check of the current key below cannot
    // pass merely because the list stands on its first row.
    auto list = openList(2);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Періоди"));
    for (const Row& r : rows) {
        QAction* a = findAction(list.get(), QString::fromLatin1(r.name));
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        // QKeySequence::toString gives the portable form by default, so "Ctrl+Del" compares equal
        // whatever the language of the system.
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut)) << r.name;
        // Qt answers with the action's text when no tooltip is set, so the row with an empty hint
        // expects "Нумерація документів" here.
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(r.hint).isEmpty() ? a->text() : QString::fromUtf8(r.hint)) << r.name;
    }
    // The menu's preset stands the list on the current period; the count of variables shows.
    EXPECT_EQ(list->CurrentKey(), 2);
    // The choosing action belongs to the list opened as a picker; the last test expects it to be
    // visible there.
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("SelectPeriodAction"))->isVisible());

    // Read and edit only: no new period, no copy, no delete.
    const QString period = core::RightToken(QStringLiteral("PERIOD"), true);
    loginWithRights({period, period, QString(), period});
    // A second list is opened after the login, so the check does not depend on the first one
    // noticing that the rights changed.
    auto limited = openList();
    EXPECT_FALSE(findAction(limited.get(), QStringLiteral("NewPeriodAction"))->isEnabled());
    EXPECT_FALSE(findAction(limited.get(), QStringLiteral("CopyPeriodAction"))->isEnabled());
    EXPECT_TRUE(findAction(limited.get(), QStringLiteral("EditPeriodAction"))->isEnabled());
    EXPECT_FALSE(findAction(limited.get(), QStringLiteral("DeletePeriodAction"))->isEnabled());
}

TEST_F(PeriodTest, NewPeriodGetsItsCountersAnEditedOneNone)
{
    auto list = openList();
    whenEditorOpens([](TPeriodForm& form) {
        // An empty name became today's date.
        EXPECT_EQ(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit"))->text(),
                  QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        // The typed name is also how the test finds the new row afterwards, so it must differ from
        // the names of the fixture's periods.
        retypeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("2028"));
    });
    findAction(list.get(), QStringLiteral("NewPeriodAction"))->trigger();
    // Stops here if no editor opened, or more than one, since the queries below would then speak
    // of a row that was not made as intended.
    ASSERT_EQ(editors, 1);

    const int key = value(QStringLiteral("SELECT PD_KEY_ID FROM PERIOD WHERE PD_SNAME='2028'")).toInt();
    // Keys 1 and 2 are the fixture's periods, so a larger key shows that a row was added and not
    // an old one renamed.
    ASSERT_GT(key, 2);
    EXPECT_EQ(list->CurrentKey(), key);
    // LIST promises no order of its own, so the rows are sorted in the inner query. Each counter
    // is written as table:number:format and joined by commas, which gives four entries, all
    // starting from 0.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(DN_DOC_TABLE || ':' || DN_LAST_NUM || ':' || DN_FORMAT) FROM (SELECT * "
                                   "FROM DOC_NUM WHERE DN_MASTER_TABLE='PERIOD' AND DN_MASTER_ID=:P1 ORDER BY DN_DOC_TABLE)"),
                    {key})
                  .toString(),
              QStringLiteral("CAD_STAND:0:_номер_,OFFER:0:_номер_,PROEKT:0:_номер_,STAND:0:_номер_"));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();

    // Editing a period changes its name and adds no counter.
    whenEditorOpens([](TPeriodForm& form) {
        retypeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("2025 рік"));
    });
    // Saving the new period moved the list onto it, so the list is brought back to period 1 before
    // the edit.
    list->LocateRecord(QStringLiteral("PD_KEY_ID"), 1);
    findAction(list.get(), QStringLiteral("EditPeriodAction"))->trigger();
    EXPECT_EQ(value(QStringLiteral("SELECT PD_SNAME FROM PERIOD WHERE PD_KEY_ID=1")).toString(), QStringLiteral("2025 рік"));
    // Period 1 keeps the one counter from SetUp; had the edit gone the way of a new period, there
    // would be more.
    EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_MASTER_TABLE='PERIOD' AND DN_MASTER_ID=1")), 1);
    // The fixture's two periods and the one created above; the edit added no row.
    EXPECT_EQ(count(QStringLiteral("PERIOD")), 3);
}

TEST_F(PeriodTest, ANewPeriodHoldsTheRateDownloadSettings)
{
    // The stores are made only if they are not there yet, and before the reference below is taken,
    // as it needs an existing object.
    if (!td1->PeriodIni()) td1->CreateSettingsStores();
    TIniIBQuery& ini = *td1->PeriodIni();
    // Reads a period's stored values as sorted lines, so two periods can be compared whatever
    // order the rows come back in.
    const auto stored = [&](int period) {
        QStringList rows;
        ini.ReadPeriodValues(period, rows);
        rows.sort();
        return rows;
    };
    // What the period settings' button writes, in a period nobody uses.
    ini.PeriodIdValue = 99;
    // Writes into the period named by PeriodIdValue, here 99, which gives a sample to compare with
    // and leaves the fixture's periods untouched.
    td1->WriteCurrencyDefaults();
    const QStringList defaults = stored(99);
    // Without this the comparison below would also pass if both periods held nothing.
    ASSERT_FALSE(defaults.isEmpty());
    EXPECT_TRUE(defaults.contains(QStringLiteral("Курс: автоматична загрузка EUR/UAH=-1")));

    auto list = openList();
    whenEditorOpens([](TPeriodForm& form) {
        retypeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("2029"));
    });
    findAction(list.get(), QStringLiteral("NewPeriodAction"))->trigger();
    ASSERT_EQ(editors, 1);
    const int key = value(QStringLiteral("SELECT PD_KEY_ID FROM PERIOD WHERE PD_SNAME='2029'")).toInt();
    ASSERT_GT(key, 2);
    // PeriodIdValue is still 99 at this point, so equal lists show that the defaults were written
    // under the new period's key and not under the one the store happened to stand on.
    EXPECT_EQ(stored(key), defaults);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();

    // An edited period gains nothing.
    whenEditorOpens([](TPeriodForm& form) {
        retypeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("2025 рік"));
    });
    list->LocateRecord(QStringLiteral("PD_KEY_ID"), 1);
    findAction(list.get(), QStringLiteral("EditPeriodAction"))->trigger();
    // SetUp stores no settings for period 1, so a single line found here would have come from the
    // edit.
    EXPECT_TRUE(stored(1).isEmpty());
}

TEST_F(PeriodTest, CopyTakesTheWholeSetUpIntoTheNewPeriod)
{
    auto list = openList();
    list->LocateRecord(QStringLiteral("PD_KEY_ID"), 1);
    whenEditorOpens([](TPeriodForm& form) {
        // The source's name and variables, ready to be written anew.
        EXPECT_EQ(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit"))->text(), QStringLiteral("2025"));
        // The variable with key 51 is already in the editor before anything is saved.
        EXPECT_EQ(form.Variables()->recordCount(), 1);
        retypeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("2025 копія"));
    });
    findAction(list.get(), QStringLiteral("CopyPeriodAction"))->trigger();
    ASSERT_EQ(editors, 1);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    const int copy = value(QStringLiteral("SELECT PD_KEY_ID FROM PERIOD WHERE PD_SNAME=:P1"), {QStringLiteral("2025 копія")}).toInt();
    ASSERT_GT(copy, 2);
    EXPECT_EQ(list->CurrentKey(), copy);
    // The variable is a new row; the source keeps its own.
    EXPECT_EQ(count(QStringLiteral("VARVAL"), QStringLiteral("VV_MASTER_TABLE='PERIOD' AND VV_MASTER_ID=%1").arg(copy)), 1);
    // Had the copy moved the row instead of adding one, key 51 would now belong to the new period.
    EXPECT_EQ(count(QStringLiteral("VARVAL"), QStringLiteral("VV_KEY_ID=51 AND VV_MASTER_ID=1")), 1);
    // The source's counters replace those a new period gets.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(DN_DOC_TABLE || ':' || DN_LAST_NUM) FROM DOC_NUM WHERE "
                                   "DN_MASTER_TABLE='PERIOD' AND DN_MASTER_ID=:P1"),
                    {copy})
                  .toString(),
              QStringLiteral("OFFER:17"));
    // Own firms, categories and the firms' templates came along, documents did not.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(M_SNAME) FROM (SELECT M_SNAME FROM MY_FIRM WHERE M_PERIOD_ID=:P1 ORDER BY 1)"),
                    {copy})
                  .toString(),
              QStringLiteral("Альфа-25,Бета-25"));
    EXPECT_EQ(count(QStringLiteral("TOVAR_CAT"), QStringLiteral("TC_PERIOD_ID=%1").arg(copy)), 1);
    // The copied firms have new keys, so their invoices are looked up through the new period. Of
    // invoices 81 and 82 just the template is expected, hence 1.
    EXPECT_EQ(count(QStringLiteral("SCHET"),
                    QStringLiteral("S_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=%1)").arg(copy)),
              1);
    // The source firm still has both of its own, the template 81 and the invoice 82.
    EXPECT_EQ(count(QStringLiteral("SCHET"), QStringLiteral("S_MF_ID=101")), 2);
}

TEST_F(PeriodTest, CopyCancelledOrFailedLeavesNothing)
{
    auto list = openList();
    list->LocateRecord(QStringLiteral("PD_KEY_ID"), 1);
    // No work and no save: the editor is closed as soon as it opens.
    whenEditorOpens({}, false);
    findAction(list.get(), QStringLiteral("CopyPeriodAction"))->trigger();
    EXPECT_EQ(count(QStringLiteral("PERIOD")), 2);
    // Two own firms in each of the two periods, the same number as before the copy.
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), 4);

    // A failure late in the copy: not even the period's row stays, and the user is told.
    insert(QStringLiteral("INI_TBL"),
           {QStringLiteral("INI_KEY_ID"), QStringLiteral("INI_PERIOD_ID"), QStringLiteral("INI_SECTION"),
            QStringLiteral("INI_NAME"), QStringLiteral("INI_VAL_STRING")},
           {41, 1, QStringLiteral("Курс"), QStringLiteral("Курс: лінк"), QStringLiteral("_x_")});
    // The exception has to exist before the trigger that names it. Both are made after the
    // settings row above is inserted, since the trigger would have refused that row as well.
    td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_COPY_FAILS 'Copy refused'"), {}, {}, true);
    td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_COPY_FAILS_BI FOR INI_TBL ACTIVE BEFORE INSERT POSITION 0 "
                                      "AS BEGIN EXCEPTION TEST_COPY_FAILS; END"),
                       {}, {}, true);
    // Starts at -1, which is neither Accepted nor Rejected, so it can't be mistaken for an answer
    // from the form.
    int result = -1;
    // The test sets its own runner because it needs the form's result right after the save, while
    // the window itself is answered with a cancel, as by a user who gives up.
    core::setModalRunner([&](QDialog& dialog) {
        auto& form = dynamic_cast<TPeriodForm&>(dialog);
        retypeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Невдала копія"));
        form.SaveBtnClick();
        result = form.result();
        return int(QDialog::Rejected);
    });
    messages->answer(core::mrNo);  // and does not save on closing
    findAction(list.get(), QStringLiteral("CopyPeriodAction"))->trigger();
    EXPECT_NE(result, int(QDialog::Accepted));
    // Guards the calls to first() below, which must not be made on an empty list.
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних."))) << messages->texts().first().toStdString();
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Copy refused")));
    // These counts are the ones SetUp left. They cover the tables a copy writes to before and
    // beside the settings, so a partly written copy would show in at least one of them.
    EXPECT_EQ(count(QStringLiteral("PERIOD")), 2);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM")), 4);
    EXPECT_EQ(count(QStringLiteral("TOVAR_CAT")), 1);
    EXPECT_EQ(count(QStringLiteral("VARVAL")), 1);
    EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_MASTER_TABLE='PERIOD'")), 1);
}

// Both refusals are told as a single message in place of the question, and the rows are counted
// after each.
TEST_F(PeriodTest, DeleteIsRefusedBeforeTheQuestion)
{
    auto list = openList(1);
    const struct {
        const char* what;
        QList<int> selected;
        const char* message;
    } cases[] = {
        {"every period", {1, 2}, "Останній \"Період\" не може бути стертий!"},
        {"the session's period", {1}, "Період, в якому ви працюєте, не може бути стертий! Спочатку перейдіть до іншого "
                                     "періоду."},
    };
    for (const auto& c : cases) {
        messages->clear();
        // All rows are selected first, which is the whole case for {1, 2}. For {1} the list is
        // then moved to that row and the selection dropped; clearing a selection in Qt keeps the
        // current row, so period 1 alone is left to delete.
        list->Panel()->SelectAllRows();
        if (c.selected.size() == 1) list->LocateRecord(QStringLiteral("PD_KEY_ID"), c.selected.first());
        if (c.selected.size() == 1) list->Panel()->Grid()->clearSelection();
        list->DeletePeriods();
        // Comparing the whole list of messages also proves that no question followed the refusal.
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)}) << c.what;
        EXPECT_EQ(count(QStringLiteral("PERIOD")), 2) << c.what;
    }
    // A list of one period.
    td1->ExecSqlParams(QStringLiteral("DELETE FROM PERIOD WHERE PD_KEY_ID=2"), {}, {}, true);
    // Opened anew after the row was removed, so it holds period 1 alone. That is also the
    // session's period, yet the message about the last period is expected: that reason is checked
    // first.
    auto single = openList(1);
    messages->clear();
    single->DeletePeriods();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Останній \"Період\" не може бути стертий!")});
}

TEST_F(PeriodTest, DeleteTakesOwnFirmsAndDocumentsAndLeavesTheTriggersOn)
{
    auto list = openList(1);
    // Period 2 is neither the session's nor the last one, so the delete gets as far as its
    // question.
    list->LocateRecord(QStringLiteral("PD_KEY_ID"), 2);
    messages->answer(core::mrNo);
    list->DeletePeriods();
    ASSERT_EQ(messages->texts().size(), 1);
    // The question names the chosen period, 2026, so the user sees what will go before answering.
    EXPECT_EQ(messages->texts().first(),
              QStringLiteral("Стерти вибрані періоди: 2026? Всі \"Наші фірми\" цих періодів будуть стерті разом з "
                             "документами! Бажано відключити всіх користувачів на час роботи процедури видалення, яка "
                             "може тривати 5-100 хв."));
    EXPECT_EQ(count(QStringLiteral("PERIOD")), 2);

    messages->clear();
    messages->answer(core::mrYes);
    list->DeletePeriods();
    // The question is the one message; a failure would have added a second.
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_EQ(count(QStringLiteral("PERIOD")), 1);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_PERIOD_ID=2")), 0);
    EXPECT_EQ(count(QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID=83")), 0);
    // Invoices 81 and 82 of period 1 stay; just 83 went with its firm.
    EXPECT_EQ(count(QStringLiteral("SCHET")), 2);
    EXPECT_EQ(inactiveTriggers(), 0);
    // The open list has dropped the row too, without being opened again.
    EXPECT_EQ(list->Panel()->Source().rowCount(), 1);
}

TEST_F(PeriodTest, FailedDeleteRollsBackWholeAndSaysWhy)
{
    // The database refuses to let one of the own firms go.
    td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_KEEP_FIRM 'Firm kept'"), {}, {}, true);
    // Refuses firm 202 and lets 201 go, so the delete can fail after part of the work is done, and
    // the counts below show whether that part was undone.
    td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_KEEP_FIRM_BD FOR MY_FIRM ACTIVE BEFORE DELETE POSITION 0 "
                                      "AS BEGIN IF (OLD.M_KEY_ID = 202) THEN EXCEPTION TEST_KEEP_FIRM; END"),
                       {}, {}, true);
    auto list = openList(1);
    list->LocateRecord(QStringLiteral("PD_KEY_ID"), 2);
    messages->answer(core::mrYes);
    list->DeletePeriods();
    // First the question, then the failure. The size is asserted because last() below is taken to
    // be the failure.
    ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join(u'\n').toStdString();
    const QString told = messages->texts().last();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Період не стерто. Помилка запису до бази даних."))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Firm kept"))) << told.toStdString();
    // Nothing went, and no bookkeeping trigger stays switched off.
    EXPECT_EQ(count(QStringLiteral("PERIOD")), 2);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_PERIOD_ID=2")), 2);
    // Invoice 83 belongs to firm 201, which the trigger does not protect, so its presence shows a
    // full rollback.
    EXPECT_EQ(count(QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID=83")), 1);
    EXPECT_EQ(inactiveTriggers(), 0);
    // The failed delete must also end its write transaction, not just report the error.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
}

TEST_F(PeriodTest, PickerChoosesAPeriodAndOwnFirmsMoveThere)
{
    // Registered, the period list lets own firms move.
    TListMyFirmForm firms;
    firms.OpenList(QStringLiteral("Наші фірми: 1"), QStringLiteral("Наші фірми"), {QStringLiteral("PD_KEY_ID")},
                   {QStringLiteral("1")}, {}, {}, settings);
    EXPECT_TRUE(findAction(&firms, QStringLiteral("MoveToPeriodAction"))->isEnabled());
    // The window here is the period list itself and not the editor, so whenEditorOpens does not
    // fit. The runner chooses period 2 each time, for the direct call and again for the move of
    // the firm.
    core::setModalRunner([](QDialog& dialog) {
        auto* list = dynamic_cast<TListPeriodForm*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        EXPECT_TRUE(findAction(list, QStringLiteral("SelectPeriodAction"))->isVisible());
        list->LocateRecord(QStringLiteral("PD_KEY_ID"), 2);
        findAction(list, QStringLiteral("SelectPeriodAction"))->trigger();
        // The action is expected to close the list with its own result, which is passed on so that
        // the caller learns a period was chosen.
        return list->result();
    });
    EXPECT_EQ(d2->SelectPeriod(0, settings), 2);
    messages->answer(core::mrYes);
    // Firm 102 is in the list of period 1, so finding it under period 2 afterwards proves the
    // move.
    firms.LocateRecord(QStringLiteral("M_KEY_ID"), 102);
    firms.MoveToPeriod();
    EXPECT_EQ(value(QStringLiteral("SELECT M_PERIOD_ID FROM MY_FIRM WHERE M_KEY_ID=102")).toInt(), 2);
}

} // namespace
