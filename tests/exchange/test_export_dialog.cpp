// The export dialog of a list: opened by the bank directory's export action over a real
// bank list, writing the list as shown to a workbook read back by openpyxl; its choices,
// the branches that wait for the export engine, and its remembered state.
#include "core/data/SafeFileName.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/Registration.h"
#include "directories/banks/Banks.h"
#include "directories/firms/ListFirmForm.h"
#include "framework/Registration.h"
#include "exchange/export/ExportDSForm.h"
#include "exchange/export/ExportRegistration.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "reports/excel/DatasetExport.h"
#include "reports/excel/XlsxBook.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/DesktopScope.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"
#include "support/XlsxReadBack.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The text order of B_MFO puts '044' first, then '300001' and '300335', so the row with key 3
// leads every full list and tests may count on it. FROM_KEY lets one statement serve both needs: 0
// gives all three banks, 100 gives none.
const char* const kBankSql = "SELECT B_KEY_ID, B_MFO, B_NAME FROM BANKS WHERE B_KEY_ID > :FROM_KEY ORDER BY B_MFO";

// Holds a logged-in session with three banks and two export profiles. A test installs its checks
// with whenDialogShows and then starts an export; the dialog is worked inside that call, so
// results written by the checks can be read on the next line. Each such test also asserts
// dialogSeen, because checks in a callback that is not run would otherwise pass in silence.
class ExportDialogTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because everything below works through td1. D1 is a plain
        // pointer to the same object and owns nothing; TearDown sets it back to null.
        SessionTest::SetUp();
        D1 = td1.get();
        mainForm = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        grantAll();
        td1->RunWrite([&] {
            // Each row serves a check: a leading zero, quotes inside a name, and a CR LF pair
            // built from ASCII_CHAR within a name. The two profiles differ in EXP_MASTER_DOC, so a
            // dialog for BANKS has to find one of them, a dialog for NALOG none.
            const char* rows[] = {
                "INSERT INTO BANKS (B_KEY_ID, B_MFO, B_NAME) VALUES (1, '300001', 'Перший банк')",
                "INSERT INTO BANKS (B_KEY_ID, B_MFO, B_NAME) VALUES (2, '300335', 'Банк \"Аваль\"')",
                "INSERT INTO BANKS (B_KEY_ID, B_MFO, B_NAME) VALUES (3, '044', 'Третій' || ASCII_CHAR(13) || "
                "ASCII_CHAR(10) || 'банк')",
                "INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)",
                "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_MASTER_DOC, EXP_PERIOD_ID) VALUES (1, 'Банки в DBF', 'BANKS', 1)",
                "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_MASTER_DOC, EXP_PERIOD_ID) VALUES (2, 'Рахунки', 'SCHET', 1)",
            };
            for (const char* sql : rows) exec(sql);
        });
        // The same period key as in the EXP_PERIOD_ID of both profiles; with another value here
        // the profile list of the banks would not match its row.
        settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        query = td1->NewQuery();
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("BankGB"));
        host->resize(600, 400);
    }
    // The two hooks are global and the modal runner holds this fixture by pointer, so both are
    // emptied before anything goes. The host is destroyed before the query because its child panel
    // shows that query through a raw pointer, and D1 is cleared before the base class tears down.
    void TearDown() override
    {
        TD1::SetExportDialog({});
        core::setModalRunner({});
        host.reset();
        query.reset();
        d2.reset();
        mainForm.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // Runs on td1's write transaction, so the calls sit inside a RunWrite block. The text is read
    // as UTF-8 because the statements hold Cyrillic literals.
    void exec(const char* sql) { td1->Database().executeImmediate(td1->WriteTransaction(), QString::fromUtf8(sql)); }

    // A user whose group holds every right.
    void grantAll()
    {
        // Rights reach the user in three steps: user 901 is no administrator himself, USERS row
        // 903 carries the rights of group 902 through U_GRP_ID, and TBL_GRP ties 901 to that
        // group. Leaving out any of the rows breaks the chain.
        td1->RunWrite([&] {
            exec("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (901, 'Тест', 0)");
            exec("INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_PERIOD_ID) VALUES (902, 'Всі права', 'USERS', 0)");
            QString columns, values;
            // Builds two parallel lists, so a new right column is granted here without a change to
            // the test. For columns A and B they become ", A, B" and ", '''U_ADMIN''',
            // '''U_ADMIN'''"; the leading comma fits because both follow fixed values in the
            // statement.
            for (const QString& column : core::RightColumns()) {
                columns += QStringLiteral(", ") + column;
                // Inside an SQL literal a doubled quote stands for one quote, so the stored text
                // is 'U_ADMIN' with its quotes, not the bare word.
                values += QStringLiteral(", '''U_ADMIN'''");
            }
            td1->Database().executeImmediate(td1->WriteTransaction(),
                                             QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_GRP_ID%1) VALUES (903, 902%2)")
                                                 .arg(columns, values));
            exec("INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES ('USERS', 901, 902)");
        });
        // Comes after the write block, since the rights are worked out from the rows just
        // inserted. A test that changes the user's row later has to load them again.
        td1->LoadUserRights(901);
    }

    // Binds fromKey to FROM_KEY; the value list and the name list are matched by position. A test
    // that opens the list several times closes the query between the rounds.
    void openBanks(int fromKey = 0)
    {
        td1->OpenQuerySql(*query, QString::fromUtf8(kBankSql), true, {}, {}, 0, QString(), {QString::number(fromKey)},
                          {QStringLiteral("FROM_KEY")});
    }

    // Expects the query to be open already. The field, title and width lists run in parallel, one
    // entry for each column, and the panel belongs to the host given as its parent, so the
    // returned pointer is good until TearDown resets the host.
    TDocListGridForm* makePanel()
    {
        panel = new TDocListGridForm(host.get());
        panel->SetupListGrid(host.get(), {"B_MFO", "B_NAME"}, {"МФО", "Назва|банку"}, {60, 200}, nullptr, query.get(),
                             nullptr, nullptr, QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID"), QString(), true,
                             QStringLiteral("Банки"), false, &settings);
        host->show();
        // Lets the pending show and layout events run, so the test meets a panel that has settled.
        QApplication::processEvents();
        return panel;
    }

    // The export dialog, when it shows, is worked by check and then closed.
    void whenDialogShows(std::function<void(TExportDSForm&)> check)
    {
        // Takes the place of a blocking exec(): the dialog is not shown, the checks run at once,
        // and the close button then ends it. The result is what that button left, which is how a
        // caller comes to see mrCancel. Any other dialog arriving here is closed unchecked and
        // sets dialogSeen to false, and it too needs a button named CloseBtn.
        core::setModalRunner([this, check = std::move(check)](QDialog& dialog) {
            auto* form = qobject_cast<TExportDSForm*>(&dialog);
            dialogSeen = form != nullptr;
            if (form) check(*form);
            dialog.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
            return dialog.result();
        });
    }

    // click() runs the connected slots before it returns, so LastFile can be read on the next
    // line. On a disabled button it does nothing.
    static void clickExecute(TExportDSForm& form) { form.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->click(); }

    core::SettingsList settings;
    std::unique_ptr<db::Query> query;
    std::unique_ptr<QWidget> host;
    // Not owned here: the panel is a child of host and goes with it.
    TDocListGridForm* panel = nullptr;
    std::unique_ptr<TVEDMainForm> mainForm;
    std::unique_ptr<TD2> d2;
    // Tells whether the last dialog given to the modal runner was the export dialog.
    bool dialogSeen = false;
};

} // namespace

TEST_F(ExportDialogTest, BankListExportWritesTheListAsShown)
{
    testsupport::ExportFolderScope folder;
    testsupport::MessageRecorder messages;
    TListBankForm list;
    list.OpenList(QStringLiteral("Банки: 1"), QStringLiteral("Банки"), {}, {}, {}, {}, settings);
    // No export dialog yet: nothing to open.
    TD1::SetExportDialog({});
    list.UpdateActions();
    EXPECT_FALSE(list.ExportBankAction->isEnabled());

    // Registering changes no action by itself; the enabled state is worked out again by the next
    // UpdateActions, hence the second call.
    exchange::RegisterExportDialog();
    list.UpdateActions();
    ASSERT_TRUE(list.ExportBankAction->isEnabled());
    QString written;
    // The lambda writes into a local by reference, which holds because trigger() below runs it
    // before returning. LastFile is taken here, while the form is still at hand.
    whenDialogShows([&](TExportDSForm& form) {
        EXPECT_EQ(form.windowTitle(), "Експорт");
        auto* listRadio = form.findChild<QRadioButton*>(QStringLiteral("ExportListRadio"));
        auto* selectedRadio = form.findChild<QRadioButton*>(QStringLiteral("ExportSelectedRadio"));
        EXPECT_TRUE(listRadio->isChecked());
        EXPECT_TRUE(listRadio->isEnabled());
        EXPECT_TRUE(selectedRadio->isEnabled());
        // isVisibleTo asks whether the group would show if the form did. The modal runner shows no
        // window, so isVisible would be false for every child and prove nothing.
        EXPECT_FALSE(form.findChild<QGroupBox*>(QStringLiteral("ProfileGroup"))->isVisibleTo(&form));
        EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->isEnabled());
        clickExecute(form);
        written = form.LastFile();
    });
    list.ExportBankAction->trigger();
    ASSERT_TRUE(dialogSeen);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();

    // Both the file and its sheet are named from the caption of the table BANKS, not from the
    // window caption "Банки: 1" given to OpenList.
    const QString name = core::MakeSafeFileName(core::TableCaption(QStringLiteral("BANKS")));
    EXPECT_EQ(written, folder.programTemp() + name + QStringLiteral(".xlsx"));
    EXPECT_EQ(folder.opened, QStringList{written});
    testsupport::XlsxReadBack book(written);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.sheetNames(), QStringList{name});
    // The visible columns of the list with their titles, every row in the list's order.
    QStringList fields, captions;
    list.Panel()->GetVisibleColumns(&fields, &captions, nullptr);
    ASSERT_GE(fields.size(), 2);
    // Positions are looked up by field name, so the test holds whatever order the visible columns
    // stand in. A missing field gives -1, which the two asserts stop before it is used as a
    // column.
    const int mfo = int(fields.indexOf(QStringLiteral("B_MFO")));
    const int bank = int(fields.indexOf(QStringLiteral("B_NAME")));
    ASSERT_GE(mfo, 0);
    ASSERT_GE(bank, 0);
    // Takes a column counted from 0 and a sheet row counted from 1, where row 1 holds the titles:
    // at(0, 1) reads A1 and at(1, 2) reads B2.
    const auto at = [&](int column, int row) { return book.text(1, reports::CellRef(row, column + 1)); };
    // A bar in a grid title marks a break in the heading and is written to the workbook as a
    // space.
    for (int c = 0; c < fields.size(); ++c) EXPECT_EQ(at(c, 1), QString(captions[c]).replace(u'|', u' '));
    db::Query* shown = list.ListQuery();
    ASSERT_EQ(shown->fetchedCount(), 3);
    // Three banks and one title row make 4. Dataset row r therefore stands in sheet row r + 2, so
    // rows 0 to 2 are compared with sheet rows 2 to 4.
    EXPECT_EQ(book.sheet(1)["maxRow"].toInt(), 4);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(at(mfo, r + 2), shown->fieldAt(r, shown->fieldIndex(QStringLiteral("B_MFO"))).asString());
        // The database text has CR LF where the cell has a bare LF, so the expected value is
        // brought to the cell's form first.
        EXPECT_EQ(at(bank, r + 2),
                  shown->fieldAt(r, shown->fieldIndex(QStringLiteral("B_NAME"))).asString().replace(QStringLiteral("\r\n"),
                                                                                                     QStringLiteral("\n")));
    }
    // A bank code stays text, its leading zero too; a line break stays inside its cell.
    EXPECT_TRUE(QStringList({at(mfo, 2), at(mfo, 3), at(mfo, 4)}).contains(QStringLiteral("044")));
    EXPECT_TRUE(QStringList({at(bank, 2), at(bank, 3), at(bank, 4)}).contains(QStringLiteral("Третій\nбанк")));
    // Type "s" is a string cell. Comparing the text alone would not tell a number from a string
    // for codes such as 300001.
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(book.cell(1, reports::CellRef(r, mfo + 1))["t"].toString(), "s");
    // The export walks the same dataset the grid shows; the row count makes sure the grid still
    // has all its rows afterwards.
    EXPECT_EQ(list.Panel()->Model()->rowCount(), 3);
}

TEST_F(ExportDialogTest, AListNoProgramOpensIsToldWithThePlaceOfItsWorkbook)
{
    testsupport::ExportFolderScope folder;
    // Has to follow the folder scope, so that the empty opener is the one in force when the
    // workbook is opened.
    reports::SetWorkbookOpener({});          // the desktop's own, which has nothing for .xlsx
    testsupport::DesktopScope desktop;
    testsupport::MessageRecorder messages;
    exchange::RegisterExportDialog();
    TListBankForm list;
    list.OpenList(QStringLiteral("Банки: 1"), QStringLiteral("Банки"), {}, {}, {}, {}, settings);
    list.UpdateActions();
    QString written;
    whenDialogShows([&](TExportDSForm& form) {
        clickExecute(form);
        written = form.LastFile();
    });
    list.ExportBankAction->trigger();
    ASSERT_TRUE(dialogSeen);
    // The workbook must have been written and named even though opening it fails: the two steps
    // are separate, and a failed opening leaves the file in place.
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(written));
    ASSERT_EQ(messages.texts().size(), 1);
    const QFileInfo file(written);
    // The start of the message is compared in full, with the folder in the platform's own
    // separators; what may follow the reason is left open.
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Файл «") + file.fileName() + QStringLiteral("» записано у папку «") +
                                               QDir::toNativeSeparators(file.absolutePath()) +
                                               QStringLiteral("», але відкрити його не вдалося:\r\nНевідома програма, що "
                                                              "відкриває даний тип файлів")))
        << messages.texts()[0].toStdString();
}

// The firms list, exported as the user does it from its window: the workbook on disk is named
// after the list made safe for a file name ("Фирми"), and the message that no program opens
// it names that very file, not the list's caption.
TEST_F(ExportDialogTest, TheMessageNamesTheWorkbookOnDiskUnderTheListsOwnName)
{
    testsupport::ExportFolderScope folder;
    reports::SetWorkbookOpener({});          // the desktop's own, which has nothing for .xlsx
    testsupport::DesktopScope desktop;
    testsupport::MessageRecorder messages;
    // The firms window is created by OpenTableList from the table name, so the window classes have
    // to be registered before it is called.
    framework::RegisterFrameworkWindows();
    directories::RegisterDirectories();
    exchange::RegisterExportDialog();
    td1->RunWrite([&] {
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_IS_DELETED) VALUES (1, 'ТОВ Ясен', 0)");
        exec("UPDATE USERS SET U_PERIOD_ALL=-1, U_MY_FIRM_ALL=-1 WHERE U_KEY_ID=901");
    });
    // The rights loaded in SetUp predate the UPDATE above, so they are read again for the two
    // flags to count.
    td1->LoadUserRights(901);
    td1->ReadTransaction().commitRetaining();
    settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("0"));
    settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("901"));
    d2->OpenTableList(QStringLiteral("FIRM"), false, &settings);
    // Comparing whole lists rather than a count makes a failure print the message that kept the
    // window from opening.
    ASSERT_EQ(messages.texts(), QStringList());
    TListFirmForm* list = nullptr;
    // OpenTableList hands no form back here, so the window is looked for among the main form's MDI
    // children by its class.
    for (QMdiSubWindow* sub : mainForm->MdiArea()->subWindowList())
        if (auto* firms = qobject_cast<TListFirmForm*>(sub->widget())) list = firms;
    ASSERT_NE(list, nullptr);
    whenDialogShows([&](TExportDSForm& form) { clickExecute(form); });
    QAction* exportList = list->findChild<QAction*>(QStringLiteral("ExportFirmAction"));
    ASSERT_NE(exportList, nullptr);
    // Brings the action's state up to date first: trigger() on a disabled action does nothing, and
    // the dialog would then just not appear.
    core::UpdateActions(list);
    ASSERT_TRUE(exportList->isEnabled());
    exportList->trigger();
    ASSERT_TRUE(dialogSeen);

    const QString name = core::MakeSafeFileName(core::TableCaption(QStringLiteral("FIRM"))) + QStringLiteral(".xlsx");
    // Pins the name as a literal. Without it the expected name would come from the helper
    // functions alone, and a change in them could pass unseen.
    EXPECT_EQ(name, QStringLiteral("Фирми.xlsx"));
    // The list must match exactly, so a second workbook left under another name fails the test as
    // well.
    EXPECT_EQ(QDir(folder.programTemp()).entryList({QStringLiteral("*.xlsx")}, QDir::Files), QStringList{name});
    ASSERT_EQ(messages.texts().size(), 1);
    const QString told = messages.texts().at(0);
    EXPECT_TRUE(told.startsWith(QStringLiteral("Файл «") + name + QStringLiteral("» записано у папку «") +
                                QDir::toNativeSeparators(QDir(folder.programTemp()).absolutePath()) + QStringLiteral("»")))
        << told.toStdString();
    // The file the message names is there, and holds the list.
    const QString named = told.section(u'«', 1, 1).section(u'»', 0, 0);
    const QString file = QDir(folder.programTemp()).filePath(named);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    testsupport::KeepTestOutput(file, QStringLiteral("export-dialog/firms-list.xlsx"));
    testsupport::XlsxReadBack book(file);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.sheetNames(), QStringList{QStringLiteral("Фирми")});
    // The parent is the MDI subwindow around the list. Closing it here ends the window while d2
    // and the main form still exist.
    list->parentWidget()->close();
}

// Sets the dialog up straight from its sources, without the modal runner. The list export needs a
// dataset, the export of selected documents needs a panel, and with neither there is nothing to
// execute.
TEST_F(ExportDialogTest, ChoicesFollowTheirSources)
{
    openBanks();
    makePanel();
    struct Case {
        const char* name;
        TDocListGridForm* panel;
        db::Query* dataSet;
        const char* table;
        bool listChoice;
    };
    const Case cases[] = {
        {"a list panel with its dataset", panel, query.get(), "BANKS", true},
        {"a dataset alone", nullptr, query.get(), "", true},
        {"the own firm's bank account editor: neither", nullptr, nullptr, "PDRAFT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExportDSForm form;
        form.Setup(c.panel, QString::fromLatin1(c.table), &settings, QStringLiteral("Файл"), QStringLiteral("Назва"),
                   c.dataSet, {QStringLiteral("МФО")}, {QStringLiteral("B_MFO")});
        EXPECT_EQ(form.findChild<QRadioButton*>(QStringLiteral("ExportListRadio"))->isEnabled(), c.listChoice);
        // The selected documents need a list panel to come from.
        auto* selected = form.findChild<QRadioButton*>(QStringLiteral("ExportSelectedRadio"));
        // The second case shows the difference: its dataset is enough for the list export, but
        // without a panel no documents can be selected.
        EXPECT_EQ(selected->isEnabled(), c.panel != nullptr);
        EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->isEnabled(), c.listChoice);
        // No help file comes with the program: "?" is disabled and says why.
        auto* help = form.findChild<QPushButton*>(QStringLiteral("HelpBtn"));
        EXPECT_FALSE(help->isEnabled());
        EXPECT_TRUE(help->toolTip().startsWith(QStringLiteral("Довідка недоступна: файл довідки"))) << help->toolTip().toStdString();
        form.reject();
    }
}

TEST_F(ExportDialogTest, ProfileActionsFollowTheList)
{
    testsupport::ExportFolderScope folder;
    openBanks();
    makePanel();
    TExportDSForm form;
    // The panel still shows banks; the table name alone is NALOG. So what follows depends on the
    // name passed to Setup, not on the rows in the grid.
    form.Setup(panel, QStringLiteral("NALOG"), &settings, QStringLiteral("Файл"), QStringLiteral("Податкові"),
               query.get(), {}, {QStringLiteral("B_MFO")});
    // No profile of the tax invoices yet: only a new one can be made.
    const std::pair<const char*, bool> actions[] = {{"NewConfAction", true}, {"CopyConfAction", false},
                                                    {"EditConfAction", false}, {"DeleteConfAction", false},
                                                    {"JournalAction", false}};
    for (const auto& [name, enabled] : actions) {
        auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        // The enabled state is worked out on request, so each action is updated before it is
        // looked at.
        core::UpdateAction(action);
        EXPECT_EQ(action->isEnabled(), enabled) << name;
    }
    // The tax invoices' two XML exports are on for the tax invoice list only; the transport
    // file's action has no button of its own.
    for (const char* name : {"ExportXmlBtn", "ExportMeDocBtn"}) {
        auto* xml = form.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_EQ(xml->isVisibleTo(&form), QByteArray(name) == "ExportXmlBtn") << name;
        EXPECT_TRUE(xml->isEnabled()) << name;
    }
    EXPECT_TRUE(form.findChild<QAction*>(QStringLiteral("ExportMeDocAction"))->isEnabled());
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("ExportXmlBtn"))->toolTip(),
              QStringLiteral("Експорт документу до XML для податкової"));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("ExportMeDocBtn"))->toolTip(),
              QStringLiteral("Експорт документу до XML для МЕДОК"));
    // The popup of the profile list, in its order.
    QStringList popup;
    // Separators are turned into "-" so that the grouping of the menu is compared along with its
    // texts.
    for (QAction* a : form.ProfilePopupMenu()->actions()) popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(popup, (QStringList{"Виконати", "-", "Нова", "Копія", "Відкрити", "Стерти", "-", "Журнал експорту", "-",
                                  "Експорт списку"}));
    // With no profile to choose, exporting the selected documents says where profiles are made.
    form.findChild<QRadioButton*>(QStringLiteral("ExportSelectedRadio"))->setChecked(true);
    // This is the recorder of the base fixture, reached by pointer; other tests here declare a
    // local one under the same name. It is cleared so that the count below covers just this click.
    messages->clear();
    clickExecute(form);
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts()[0].contains(QStringLiteral("«Служби → Експорт - настройки»")))
        << messages->texts()[0].toStdString();
    EXPECT_TRUE(messages->texts()[0].contains(QStringLiteral("«Нова»")));
    form.reject();

    // The profiles of the current period for the list's table; their list exports too.
    TExportDSForm banks;
    // Same panel and dataset as before with another table name, which is enough to switch the XML
    // buttons off and to bring up a profile.
    banks.Setup(panel, QStringLiteral("BANKS"), &settings, QStringLiteral("Файл"), QStringLiteral("Банки"), query.get(),
                {}, {QStringLiteral("B_MFO")});
    // The list sits in its group, so it goes when the group goes.
    EXPECT_EQ(banks.ProfilePanel()->parentWidget(), banks.findChild<QGroupBox*>(QStringLiteral("ProfileGroup")));
    for (const char* name : {"ExportXmlBtn", "ExportMeDocBtn"})
        EXPECT_FALSE(banks.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    // Switched off, they say why.
    EXPECT_EQ(banks.findChild<QPushButton*>(QStringLiteral("ExportXmlBtn"))->toolTip(),
              QStringLiteral("Експорт документу до XML для податкової (лише у списку податкових накладних)"));
    EXPECT_EQ(banks.findChild<QPushButton*>(QStringLiteral("ExportMeDocBtn"))->toolTip(),
              QStringLiteral("Експорт документу до XML для МЕДОК (лише у списку податкових накладних)"));
    db::Query* profiles = banks.ProfilePanel()->GetDataSet();
    ASSERT_NE(profiles, nullptr);
    // fetchedCount counts the rows read so far, so all are fetched before it is compared. One row
    // is expected: the second profile in the table belongs to SCHET.
    profiles->fetchAll();
    ASSERT_EQ(profiles->fetchedCount(), 1);
    EXPECT_EQ(profiles->field(QStringLiteral("EXP_SNAME")).asString(), QStringLiteral("Банки в DBF"));
    auto* exportProfiles = banks.findChild<QAction*>(QStringLiteral("ExportListAction"));
    // Exports the list of profiles itself, not the banks behind the dialog. Its title row holds
    // the field name EXP_SNAME, as the check on A1 shows.
    ASSERT_TRUE(TD1::ExecuteAction(exportProfiles));
    testsupport::XlsxReadBack book(banks.LastFile());
    EXPECT_EQ(book.text(1, "A1"), "EXP_SNAME");
    EXPECT_EQ(book.text(1, "A2"), "Банки в DBF");
    banks.reject();
}

TEST_F(ExportDialogTest, AnEmptyListIsToldAndTheDialogStaysOpen)
{
    testsupport::ExportFolderScope folder;
    testsupport::MessageRecorder messages;
    // No bank has a key above 100, so the query is open but has no rows.
    openBanks(100);
    exchange::RegisterExportDialog();
    bool stillOpen = false;
    whenDialogShows([&](TExportDSForm& form) {
        bool finished = false;
        // Watches for the form finishing as a result of Execute. The modal runner clicks the close
        // button after this lambda, so stillOpen has to be taken here; later the form is finished
        // in either case.
        const auto connection = QObject::connect(&form, &QDialog::finished, [&finished] { finished = true; });
        clickExecute(form);
        stillOpen = !finished;
        // The dialog finishes later, after this lambda's locals are gone.
        QObject::disconnect(connection);
        EXPECT_TRUE(form.LastFile().isEmpty());
    });
    // With nothing written, the dialog is left through its close button and the caller gets
    // mrCancel.
    EXPECT_EQ(td1->ExportDataSet(*query, QStringLiteral("Банки"), settings, QStringLiteral("Банки"), {"B_MFO"}, {"МФО"}),
              core::mrCancel);
    ASSERT_TRUE(dialogSeen);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Звіт пустий!")});
    EXPECT_TRUE(folder.opened.isEmpty());
}

TEST_F(ExportDialogTest, ExportDataSetWritesTheGivenColumnsUnderItsFileName)
{
    testsupport::ExportFolderScope folder;
    openBanks();
    exchange::RegisterExportDialog();
    QString written;
    whenDialogShows([&](TExportDSForm& form) {
        clickExecute(form);
        written = form.LastFile();
    });
    // The caption and the file name go to different places: "BankList" names the file, while
    // "Список банків" names the sheet, with the space turned into "_" and "і" into "и". The
    // columns come from the lists given here, in their order, so B_MFO is left out though the
    // query has it.
    td1->ExportDataSet(*query, QStringLiteral("Список банків"), settings, QStringLiteral("BankList"),
                       {"B_NAME", "B_KEY_ID"}, {"Банк", "Код"});
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(written, folder.programTemp() + QStringLiteral("BankList.xlsx"));
    testsupport::XlsxReadBack book(written);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.sheetNames(), QStringList{"Список_банкив"});
    EXPECT_EQ(book.text(1, "A1"), "Банк");
    EXPECT_EQ(book.text(1, "B1"), "Код");
    // The first row in B_MFO order is '044', whose key is 3. The key is written as a number, type
    // "n", unlike the bank codes that stay strings.
    EXPECT_EQ(book.text(1, "B2"), "3");
    EXPECT_EQ(book.cell(1, "B2")["t"].toString(), "n");
}

// Callers that propose no file name (a stock check's document list, a tree without a
// folder) get a workbook named after the export's caption, never a bare ".xlsx".
TEST_F(ExportDialogTest, AnExportWithoutAFileNameIsNamedAfterItsCaption)
{
    struct Case {
        const char* caption;
        const char* fileName;
        const char* expected;
    };
    // A name of blanks counts as none, so the caption is used. In "Резерв: цвях" the colon and the
    // space each become "_", which gives two in a row. Where the caption is empty or just dots as
    // well, the fixed name "Експорт" is taken.
    const Case cases[] = {
        {"Контроль параметру", "", "Контроль_параметру.xlsx"},
        {"Резерв: цвях", "   ", "Резерв__цвях.xlsx"},
        {"", "", "Експорт.xlsx"},
        {"...", ".", "Експорт.xlsx"},
    };
    exchange::RegisterExportDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A new scope for each case keeps folder.opened down to the one workbook of that round.
        testsupport::ExportFolderScope folder;
        openBanks();
        QString written;
        whenDialogShows([&](TExportDSForm& form) {
            clickExecute(form);
            written = form.LastFile();
        });
        td1->ExportDataSet(*query, QString::fromUtf8(c.caption), settings, QString::fromUtf8(c.fileName),
                           {"B_NAME", "B_KEY_ID"}, {"Банк", "Код"});
        ASSERT_TRUE(dialogSeen);
        EXPECT_EQ(written, folder.programTemp() + QString::fromUtf8(c.expected));
        EXPECT_EQ(folder.opened, QStringList{written});
        testsupport::XlsxReadBack book(written);
        ASSERT_TRUE(book.ok());
        EXPECT_EQ(book.text(1, "A1"), "Банк");
        testsupport::KeepTestOutput(written, QStringLiteral("export-dialog/unnamed-") + QFileInfo(written).fileName());
        // Frees the query for openBanks in the next round.
        query->close();
    }
}

// A file name that is a full path (the user's choice in a save dialog, the desktop folder of
// a tree's export) is where the workbook goes, not a name mangled into the temporary folder.
TEST_F(ExportDialogTest, AnExportToAChosenPathIsWrittenThere)
{
    testsupport::ExportFolderScope folder;
    testsupport::TempDir chosen;
    ASSERT_TRUE(chosen.isValid());
    exchange::RegisterExportDialog();
    // Each case fills either expected or temporary and leaves the other null, and the comparison
    // below picks its folder by that. An .xls ending is replaced by .xlsx, and a name with no
    // ending gets one.
    const struct {
        const char* given;
        const char* expected;   // in the chosen folder; null: in the temporary folder
        const char* temporary;
    } cases[] = {
        {"/Банки.xls", "/Банки.xlsx", nullptr},
        {"/Групи_фирм", "/Групи_фирм.xlsx", nullptr},
        // A folder that is gone (no desktop folder): the name alone, where documents go.
        {"/Стільниця/Групи_фирм", nullptr, "Групи_фирм.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        openBanks();
        QString written;
        whenDialogShows([&](TExportDSForm& form) {
            clickExecute(form);
            written = form.LastFile();
        });
        td1->ExportDataSet(*query, QStringLiteral("Export Database"), settings, chosen.path() + QString::fromUtf8(c.given),
                           {"B_NAME"}, {"Банк"});
        EXPECT_EQ(written, c.expected ? chosen.path() + QString::fromUtf8(c.expected)
                                      : folder.programTemp() + QString::fromUtf8(c.temporary));
        testsupport::XlsxReadBack book(written);
        ASSERT_TRUE(book.ok());
        EXPECT_EQ(book.text(1, "A1"), "Банк");
        testsupport::KeepTestOutput(written, QStringLiteral("export-dialog/chosen-") + QFileInfo(written).fileName());
        query->close();
    }
}

TEST_F(ExportDialogTest, APanelOverAnInMemoryDatasetExportsItsRows)
{
    testsupport::ExportFolderScope folder;
    data::MemDataSet lines;
    data::FieldDef name, qty;
    name.name = QStringLiteral("NAME");
    name.size = 40;
    qty.name = QStringLiteral("QTY");
    qty.kind = data::FieldKind::Float;
    // The order matters: the fields are defined, the dataset is created from them, and then rows
    // can be put in. Each row gives its values in the order of the field definitions.
    lines.setFieldDefs({name, qty});
    lines.createDataSet();
    lines.setRows({{QStringLiteral("Цвях"), 1.5}, {QStringLiteral("Шуруп"), 2.0}});
    auto* memPanel = new TDocListGridForm(host.get());
    memPanel->SetupListGrid(host.get(), {"NAME", "QTY"}, {"Товар", "Кількість"}, {100, 60}, nullptr, &lines, nullptr,
                            nullptr, QStringLiteral("SCHET_T"), QStringLiteral("NAME"), QString(), false,
                            QStringLiteral("Рядки"), false, &settings);
    exchange::RegisterExportDialog();
    QString written;
    whenDialogShows([&](TExportDSForm& form) {
        clickExecute(form);
        written = form.LastFile();
    });
    // Starts from the panel itself, with no list window or action in between, and shows that the
    // export does not depend on a database query behind the grid.
    memPanel->ExportList();
    ASSERT_TRUE(dialogSeen);
    testsupport::XlsxReadBack book(written);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.text(1, "A1"), "Товар");
    EXPECT_EQ(book.text(1, "B1"), "Кількість");
    EXPECT_EQ(book.text(1, "A3"), "Шуруп");
    // The fraction is read back with a point, and A3 above is the second row below the titles.
    EXPECT_EQ(book.text(1, "B2"), "1.5");
    // An export that switched the dataset's controls off must have switched them on again, or the
    // grid would stop following its rows.
    EXPECT_FALSE(lines.controlsDisabled());
}

TEST_F(ExportDialogTest, AStoredChoiceThatCannotRunGivesWayToTheListExport)
{
    // The profile's settings, where the last values of windows are kept.
    data::MemDataSet profiles;
    data::FieldDef key, text;
    key.name = QStringLiteral("Key");
    key.kind = data::FieldKind::Integer;
    text.name = QStringLiteral("Ini");
    text.kind = data::FieldKind::Memo;
    profiles.setFieldDefs({key, text});
    profiles.createDataSet();
    // The settings object works on the local dataset through a raw pointer, so it has to be
    // released before that dataset goes out of scope; the last line of the test does this.
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profiles, QStringLiteral("Ini")));
    openBanks();
    makePanel();
    {
        TExportDSForm form;
        form.Setup(panel, QStringLiteral("BANKS"), &settings, QStringLiteral("Файл"), QStringLiteral("Банки"),
                   query.get(), {}, {QStringLiteral("B_MFO")});
        form.findChild<QRadioButton*>(QStringLiteral("ExportSelectedRadio"))->setChecked(true);
        // An empty profile list still runs, to say where profiles are made.
        EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->isEnabled());
        EXPECT_TRUE(form.findChild<QGroupBox*>(QStringLiteral("ProfileGroup"))->isVisibleTo(&form));
        form.reject();   // the state is kept under the table
    }
    // The section is the fixed prefix followed by the table name given to Setup, and the entry is
    // the radio button's object name with "1" for checked. Renaming the button would lose the
    // choices already stored.
    EXPECT_EQ(td1->ProfileIni()->ReadString(QStringLiteral("Останні значення>BANKS"), QStringLiteral("ExportSelectedRadio"),
                                            QString()),
              QStringLiteral("1"));
    {
        // With its list panel the choice comes back.
        TExportDSForm same;
        same.Setup(panel, QStringLiteral("BANKS"), &settings, QStringLiteral("Файл"), QStringLiteral("Банки"),
                   query.get(), {}, {QStringLiteral("B_MFO")});
        // Nothing but Setup has touched this form, so the checked button can come from the stored
        // state alone. Rejecting it leaves that choice in place for the last form.
        EXPECT_TRUE(same.findChild<QRadioButton*>(QStringLiteral("ExportSelectedRadio"))->isChecked());
        EXPECT_TRUE(same.findChild<QGroupBox*>(QStringLiteral("ProfileGroup"))->isVisibleTo(&same));
        same.reject();
    }
    // Without one it gives way to the list export.
    TExportDSForm again;
    // The stored choice still asks for selected documents, but with no panel that button cannot be
    // used. Falling back to the list keeps Execute usable, since the dataset is there.
    again.Setup(nullptr, QStringLiteral("BANKS"), &settings, QStringLiteral("Файл"), QStringLiteral("Банки"),
                query.get(), {}, {QStringLiteral("B_MFO")});
    EXPECT_TRUE(again.findChild<QRadioButton*>(QStringLiteral("ExportListRadio"))->isChecked());
    EXPECT_FALSE(again.findChild<QGroupBox*>(QStringLiteral("ProfileGroup"))->isVisibleTo(&again));
    EXPECT_TRUE(again.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->isEnabled());
    again.reject();
    // Done while the dataset under the settings still exists.
    td1->FreeProfileIni();
}
