// The bank directory, the smallest complete member of the directory shape: its list with
// the actions and their rights, closed in the main window by its frame or by Esc, the
// editor's checks and save, the close question, clearing and deleting.
#include "DirectoryFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "directories/banks/Banks.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/firms/FirmRowForms.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/ownfirms/WizardMyFirm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QHeaderView>
#include <QToolButton>
#include <QtTest/QTest>

using testsupport::findAction;
using testsupport::typeText;

namespace {

class BankTest : public testsupport::DirectoryTest {
protected:
    void addBank(int key, const char* mfo, const char* name)
    {
        // Keys far above what the generator hands out in a test.
        insert(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_MFO"), QStringLiteral("B_NAME")},
               {9000 + key, QString::fromLatin1(mfo), QString::fromUtf8(name)});
    }
    std::unique_ptr<TListBankForm> openList()
    {
        auto list = std::make_unique<TListBankForm>();
        list->OpenList(QStringLiteral("Банки: 1"), QStringLiteral("Банки"), {}, {}, {}, {}, settings);
        return list;
    }
    QString mfoOf(int key)
    {
        return value(QStringLiteral("SELECT B_MFO FROM BANKS WHERE B_KEY_ID=:P1"), {key}).toString();
    }
};

TEST_F(BankTest, ListShowsTheActionsOfTheDirectoryWithTheirRights)
{
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool emptyList;    // enabled over an empty list
        bool twoSelected;  // enabled with two rows selected
    };
    const Row rows[] = {
        {"NewBankAction", "Новий", "Ctrl+N", true, true},
        {"EditBankAction", "Редагувати", "Ctrl+O", false, false},
        {"DeleteBankAction", "Стерти", "Ctrl+Del", false, true},
        // Clearing asks and runs whatever the list shows.
        {"ClearBanksAction", "Очистити", "", true, true},
        {"ExportBankAction", "Експорт списку", "Ctrl+E", false, true},
        {"SelectBankAction", "ВИБРАТИ", "", false, false},
    };
    // Export opens the export dialog of a higher subsystem; here a stand-in.
    TD1::SetExportDialog([](const TD1::ExportRequest&) { return 0; });
    struct Unregister {
        ~Unregister() { TD1::SetExportDialog({}); }
    } unregister;

    auto empty = openList();
    EXPECT_EQ(empty->windowTitle(), QStringLiteral("Банки"));
    for (const Row& r : rows) {
        QAction* a = findAction(empty.get(), QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut)) << r.name;
        EXPECT_EQ(a->isEnabled(), r.emptyList) << r.name << " over an empty list";
    }
    EXPECT_FALSE(findAction(empty.get(), QStringLiteral("SelectBankAction"))->isVisible());
    EXPECT_EQ(findAction(empty.get(), QStringLiteral("ClearBanksAction"))->toolTip(), QStringLiteral("Стерти всю базу банків"));

    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    auto list = openList();
    list->ShowSelectAction();
    list->Panel()->SelectAllRows();
    list->UpdateActions();
    for (const Row& r : rows)
        EXPECT_EQ(findAction(list.get(), QString::fromLatin1(r.name))->isEnabled(), r.twoSelected)
            << r.name << " with two rows selected";

    // No export dialog registered: nothing to export with.
    TD1::SetExportDialog({});
    list->UpdateActions();
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("ExportBankAction"))->isEnabled());
}

TEST_F(BankTest, ActionsFollowTheUsersRightsOnBanks)
{
    addBank(1, "300001", "Перший");
    // Read and insert, nothing else.
    const QString banks = core::RightToken(QStringLiteral("BANKS"), true);
    loginWithRights({banks, QString(), banks});
    auto list = openList();
    EXPECT_TRUE(findAction(list.get(), QStringLiteral("NewBankAction"))->isEnabled());
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("EditBankAction"))->isEnabled());
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("DeleteBankAction"))->isEnabled());
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("ClearBanksAction"))->isEnabled());

    // Without the write right the editor refuses to save, says who may not, keeps the input.
    TBankForm form;
    form.OpenBank(nullptr, 0, settings);
    typeText(form.findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("300009"));
    typeText(form.findChild<TDBEdit*>(QStringLiteral("BankDBEdit")), QStringLiteral("Новий"));
    EXPECT_FALSE(form.SaveBank());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(count(QStringLiteral("BANKS")), 1);
    EXPECT_EQ(form.findChild<TDBEdit*>(QStringLiteral("MFODBEdit"))->text(), QStringLiteral("300009"));
}

TEST_F(BankTest, NewBankIsSavedAndTheListStandsOnIt)
{
    addBank(1, "300001", "Перший");
    auto list = openList();
    TBankForm form;
    form.OpenBank(list->ListQuery(), 0, settings);
    typeText(form.findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("399999"));
    typeText(form.findChild<TDBEdit*>(QStringLiteral("BankDBEdit")), QStringLiteral("АТ «Новий» банк"));
    form.SaveBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    ASSERT_GT(form.Key(), 0);
    EXPECT_EQ(mfoOf(form.Key()), QStringLiteral("399999"));
    EXPECT_EQ(value(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_KEY_ID=:P1"), {form.Key()}).toString(),
              QStringLiteral("АТ «Новий» банк"));
    // The database keeps who and when; the list stands on the new row.
    EXPECT_EQ(value(QStringLiteral("SELECT B_USERNAME FROM BANKS WHERE B_KEY_ID=:P1"), {form.Key()}).toString(),
              QStringLiteral("Оксана"));
    EXPECT_FALSE(value(QStringLiteral("SELECT B_CRT_DDATE FROM BANKS WHERE B_KEY_ID=:P1"), {form.Key()}).isNull());
    EXPECT_EQ(list->CurrentKey(), form.Key());
    // On the screen too, once the list has the focus back from the editor.
    list->show();
    QApplication::setActiveWindow(list.get());
    list->Panel()->Grid()->setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(list->Panel()->Grid()->currentIndex().row(), 1);
    EXPECT_EQ(list->CurrentKey(), form.Key());
    list->hide();
}

TEST_F(BankTest, RefusedSavesKeepTheEditorOpenWithWhatWasTyped)
{
    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    TBankForm form;
    form.OpenBank(nullptr, 9002, settings);
    auto* mfo = form.findChild<TDBEdit*>(QStringLiteral("MFODBEdit"));
    auto* name = form.findChild<TDBEdit*>(QStringLiteral("BankDBEdit"));

    // Another bank's MFO: the unique message, nothing written, the editor stays.
    testsupport::retypeText(mfo, QStringLiteral("300001"));
    form.SaveBtnClick();
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вже існує запис із таким значенням \"МФО\"\r\nЗбереження неможливе!")});
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(mfoOf(9002), QStringLiteral("300002"));
    EXPECT_EQ(mfo->text(), QStringLiteral("300001"));

    // An empty name: focus on it, no message, the editor stays.
    messages->clear();
    testsupport::retypeText(mfo, QStringLiteral("300003"));
    testsupport::retypeText(name, QString());
    testsupport::pressKey(name, Qt::Key_Delete);
    form.show();
    EXPECT_FALSE(form.SaveBank());
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(form.focusWidget(), name);

    // Yes to the close question with the name still empty: the editor does not close.
    messages->answer(core::mrYes);
    form.CancelBtnClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("Були внесені зміни !\n\rЗаписати?"));
    EXPECT_EQ(mfoOf(9002), QStringLiteral("300002"));

    // Put right, Yes saves and closes.
    typeText(name, QStringLiteral("Третій"));
    form.CancelBtnClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(mfoOf(9002), QStringLiteral("300003"));
}

TEST_F(BankTest, UntouchedEditorClosesWithoutQuestionAndNoAnswerWritesNothing)
{
    TBankForm untouched;
    untouched.OpenBank(nullptr, 0, settings);
    untouched.show();
    untouched.CancelBtnClick();
    EXPECT_FALSE(untouched.isVisible());
    EXPECT_TRUE(messages->texts().isEmpty());

    TBankForm typed;
    typed.OpenBank(nullptr, 0, settings);
    typed.show();
    typeText(typed.findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("300005"));
    messages->answer(core::mrNo);
    typed.CancelBtnClick();
    EXPECT_FALSE(typed.isVisible());
    EXPECT_EQ(count(QStringLiteral("BANKS")), 0);

    // Cancel keeps the window.
    TBankForm kept;
    kept.OpenBank(nullptr, 0, settings);
    kept.show();
    typeText(kept.findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("300006"));
    messages->answer(core::mrCancel);
    kept.CancelBtnClick();
    EXPECT_TRUE(kept.isVisible());
}

TEST_F(BankTest, ClearAndDeleteAskFirst)
{
    // Clearing an empty directory still asks and runs, from its menu as the user starts it.
    auto list = openList();
    messages->answer(core::mrYes);
    list->UpdateActions();
    EXPECT_TRUE(TD1::ExecuteAction(findAction(list.get(), QStringLiteral("ClearBanksAction"))));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти всю базу банків?")});

    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    addBank(3, "300003", "Третій");
    list = openList();
    list->LocateRecord(QStringLiteral("B_KEY_ID"), 9002);
    messages->clear();
    messages->answer(core::mrNo);
    findAction(list.get(), QStringLiteral("DeleteBankAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти банк(и): Другий?")});
    EXPECT_EQ(count(QStringLiteral("BANKS")), 3);
    messages->answer(core::mrYes);
    findAction(list.get(), QStringLiteral("DeleteBankAction"))->trigger();
    EXPECT_EQ(count(QStringLiteral("BANKS")), 2);
    EXPECT_EQ(count(QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID=9002")), 0);

    // A bank an account names stays.
    insert(QStringLiteral("FIRM_BANK"), {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_MFO")}, {9801, QStringLiteral("300003")});
    list->LocateRecord(QStringLiteral("B_KEY_ID"), 9003);
    messages->clear();
    findAction(list.get(), QStringLiteral("DeleteBankAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вибрані банки вказані в рахунках фірм. Стерти неможливо!")});
    EXPECT_EQ(count(QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID=9003")), 1);

    // Clearing keeps it too and says so.
    messages->clear();
    list->ClearBanks();
    EXPECT_EQ(count(QStringLiteral("BANKS")), 1);
    EXPECT_EQ(count(QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID=9003")), 1);
}

TEST_F(BankTest, ClearKeepsTheBanksThatAccountsName)
{
    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    addBank(3, "300003", "Третій");
    addBank(4, "300004", "Четвертий");
    // A counterparty's account names the second bank, an own firm's the fourth.
    insert(QStringLiteral("FIRM_BANK"), {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_MFO")}, {9801, QStringLiteral("300002")});
    insert(QStringLiteral("MY_FIRM_BANK"),
           {QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_MFO"), QStringLiteral("MFB_ACCOUNT")},
           {9802, 101, QStringLiteral("300004"), QStringLiteral("26001234567")});
    auto list = openList();

    // No: nothing goes.
    messages->answer(core::mrNo);
    list->ClearBanks();
    EXPECT_EQ(count(QStringLiteral("BANKS")), 4);

    messages->clear();
    messages->answer(core::mrYes);
    list->ClearBanks();
    EXPECT_EQ(messages->texts(), (QStringList{QStringLiteral("Стерти всю базу банків?"),
                                              QStringLiteral("Не стерто банків, вказаних у рахунках фірм: 2.")}));
    EXPECT_EQ(count(QStringLiteral("BANKS")), 2);
    EXPECT_EQ(mfoOf(9002), QStringLiteral("300002"));
    EXPECT_EQ(mfoOf(9004), QStringLiteral("300004"));
    // The list shows what is left; the accounts still find their banks by MFO.
    list->ListQuery()->fetchAll();
    EXPECT_EQ(list->ListQuery()->fetchedCount(), 2);
    QString name;
    TD2::CheckBankMfo(QStringLiteral("300002"), name);
    EXPECT_EQ(name, QStringLiteral("Другий"));
    TD2::CheckBankMfo(QStringLiteral("300004"), name);
    EXPECT_EQ(name, QStringLiteral("Четвертий"));

    // Once no account names a bank, clearing takes every bank without a further word.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("DELETE FROM FIRM_BANK"), {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("DELETE FROM MY_FIRM_BANK"), {}, {}, false);
    });
    messages->clear();
    list->ClearBanks();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти всю базу банків?")});
    EXPECT_EQ(count(QStringLiteral("BANKS")), 0);
    EXPECT_TRUE(list->ListQuery()->isEmpty());
}

TEST_F(BankTest, TheMfoOfABankThatAccountsNameStays)
{
    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    addBank(3, "300003", "Третій");
    // A counterparty's account names the second bank, an own firm's the third.
    insert(QStringLiteral("FIRM_BANK"), {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_MFO")}, {9801, QStringLiteral("300002")});
    insert(QStringLiteral("MY_FIRM_BANK"),
           {QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_MFO"), QStringLiteral("MFB_ACCOUNT")},
           {9802, 101, QStringLiteral("300003"), QStringLiteral("26001234567")});
    struct Case {
        int key;
        const char* mfo;    // typed; the name is typed anew in every case
        bool saved;
    };
    const Case cases[] = {
        {9002, "300012", false},
        {9003, "300013", false},
        {9002, "300002", true},   // the name of a bank in use may change
        {9001, "300011", true},   // no account names it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + c.mfo);
        const QString before = mfoOf(c.key);
        TBankForm form;
        form.OpenBank(nullptr, c.key, settings);
        form.show();
        auto* mfo = form.findChild<TDBEdit*>(QStringLiteral("MFODBEdit"));
        testsupport::retypeText(mfo, QString::fromLatin1(c.mfo));
        testsupport::retypeText(form.findChild<TDBEdit*>(QStringLiteral("BankDBEdit")), QStringLiteral("Новий"));
        messages->clear();
        form.SaveBtnClick();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.saved);
        EXPECT_EQ(value(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_KEY_ID=:P1"), {c.key}).toString() ==
                      QStringLiteral("Новий"),
                  c.saved);
        if (c.saved) {
            EXPECT_TRUE(messages->texts().isEmpty());
            EXPECT_EQ(mfoOf(c.key), QString::fromLatin1(c.mfo));
            continue;
        }
        // Refused with a word, the MFO focused, what was typed kept; No closes.
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Банк вказаний в рахунках фірм. Змінити МФО неможливо!")});
        EXPECT_EQ(form.focusWidget(), mfo);
        EXPECT_EQ(mfo->text(), QString::fromLatin1(c.mfo));
        EXPECT_EQ(mfoOf(c.key), before);
        messages->answer(core::mrNo);
        form.CancelBtnClick();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(mfoOf(c.key), before);
    }
    // The accounts still find their banks.
    QString name;
    TD2::CheckBankMfo(QStringLiteral("300002"), name);
    EXPECT_EQ(name, QStringLiteral("Новий"));
    TD2::CheckBankMfo(QStringLiteral("300003"), name);
    EXPECT_EQ(name, QStringLiteral("Третій"));
}

// A bank added in the picker, where it sorts below the others: the editor saves on Enter,
// and the picker stands on the new bank, in its dataset and on the screen, so that a
// double click on the row the user sees picks it.
TEST_F(BankTest, ABankAddedInThePickerIsTheRowThePickerStandsOn)
{
    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    int rowShown = -1, keyShown = 0;
    QString mfoShown;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* list = dynamic_cast<TListBankForm*>(&dialog)) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QTableView* grid = list->Panel()->Grid();
            grid->setFocus(Qt::OtherFocusReason);
            testsupport::pressKey(grid, Qt::Key_N, Qt::ControlModifier);
            // Back from the editor: the focus returns to the grid as the window system
            // gives it back.
            QApplication::setActiveWindow(&dialog);
            grid->setFocus(Qt::ActiveWindowFocusReason);
            QApplication::processEvents();
            rowShown = grid->currentIndex().row();
            keyShown = list->CurrentKey();
            mfoShown = grid->model()->index(rowShown, 0).data().toString();
            const QRect cell = grid->visualRect(grid->currentIndex());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            return dialog.result();
        }
        if (auto* bank = dynamic_cast<TBankForm*>(&dialog)) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            typeText(bank->findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("399999"));
            auto* name = bank->findChild<TDBEdit*>(QStringLiteral("BankDBEdit"));
            typeText(name, QStringLiteral("Новий"));
            // Enter after the name saves, as in the document editors.
            testsupport::pressKey(name, Qt::Key_Return);
            dialog.hide();
            return dialog.result();
        }
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    const int chosen = d2->SelectBank(9001, settings);
    const int added = value(QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_MFO='399999'")).toInt();
    ASSERT_GT(added, 0) << "Enter saved the bank";
    EXPECT_EQ(keyShown, added);
    EXPECT_EQ(rowShown, 2);
    EXPECT_EQ(mfoShown, QStringLiteral("399999"));
    EXPECT_EQ(chosen, added);
}

// One click on the title of the column the list is sorted by turns its order.
TEST_F(BankTest, OneClickOnTheSortedTitleTurnsTheOrder)
{
    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    addBank(3, "300003", "Третій");
    auto list = openList();
    list->show();
    QApplication::processEvents();
    QAbstractItemModel* model = list->Panel()->Grid()->model();
    const auto mfos = [&] {
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r) shown << model->index(r, 0).data().toString();
        return shown;
    };
    ASSERT_EQ(mfos(), (QStringList{"300001", "300002", "300003"}));
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal).toString().contains(QStringLiteral("▲")));
    Q_EMIT list->Panel()->Grid()->horizontalHeader()->sectionClicked(0);
    QApplication::processEvents();
    EXPECT_EQ(mfos(), (QStringList{"300003", "300002", "300001"}));
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal).toString().contains(QStringLiteral("▼")));
    Q_EMIT list->Panel()->Grid()->horizontalHeader()->sectionClicked(0);
    QApplication::processEvents();
    EXPECT_EQ(mfos(), (QStringList{"300001", "300002", "300003"}));
    list->hide();
}

TEST_F(BankTest, PickerAndOpenerReachTheBankWindows)
{
    addBank(1, "300001", "Перший");
    addBank(2, "300002", "Другий");
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("BANKS")), QStringLiteral("TBankForm"));
    QString caption;
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<TListBankForm*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        caption = dialog.windowTitle();
        EXPECT_TRUE(findAction(list, QStringLiteral("SelectBankAction"))->isVisible());
        EXPECT_EQ(list->CurrentKey(), 9002);
        findAction(list, QStringLiteral("SelectBankAction"))->trigger();
        return dialog.result();
    });
    EXPECT_EQ(d2->SelectBank(9002, settings), 9002);
    EXPECT_TRUE(caption.endsWith(QStringLiteral(">Вибір Банка"))) << caption.toStdString();

    QString name;
    TD2::CheckBankMfo(QStringLiteral("300001"), name);
    EXPECT_EQ(name, QStringLiteral("Перший"));
    TD2::CheckBankMfo(QStringLiteral("999999"), name);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("МФО невірний. Не міститься в базі банків !\r\n"
                                   "Додайте банк кнопкою «...»: у списку банків виберіть «Дії» → «Новий»."));
    EXPECT_EQ(TD2::BankMfo(9002), QStringLiteral("300002"));
}

// Whoever may not open the banks sees none of them through an account's "..." either: the
// picker says why, as the list does, and opens no window; the account keeps its bank.
TEST_F(BankTest, ThePickerOfSomeoneRefusedTheBanksSaysSoAndShowsNoBank)
{
    addBank(1, "300001", "Перший");
    const QString firms = core::RightToken(QStringLiteral("FIRM"), true);
    const QString noBanks = core::RightToken(QStringLiteral("BANKS"), false);
    loginWithRights(QStringList(5, firms + noBanks));
    int windows = 0;
    core::setModalRunner([&](QDialog& dialog) {
        ++windows;
        return int(dialog.result());
    });
    data::MemDataSet accounts;
    accounts.setFieldDefs({{QStringLiteral("FB_MFO"), data::FieldKind::String, 20},
                           {QStringLiteral("FB_BANK"), data::FieldKind::String, 250},
                           {QStringLiteral("FB_ACCOUNT"), data::FieldKind::String, 50},
                           {QStringLiteral("FB_SNAME"), data::FieldKind::String, 250},
                           {QStringLiteral("FB_CURRENCY"), data::FieldKind::String, 20}});
    accounts.createDataSet();
    TFirmAccountForm account;
    account.BindToFirmCard(&accounts, settings);
    account.InitNewAccount();
    account.show();
    messages->clear();
    account.findChild<QToolButton*>(QStringLiteral("SelectBankBtn"))->click();
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У Вас недостатньо прав відкривати таблицю Банки")});
    EXPECT_TRUE(accounts.asString(QStringLiteral("FB_MFO")).isEmpty());
    EXPECT_TRUE(accounts.asString(QStringLiteral("FB_BANK")).isEmpty());

    messages->clear();
    EXPECT_EQ(d2->SelectBank(9001, settings), 0);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У Вас недостатньо прав відкривати таблицю Банки")});
    core::setModalRunner({});
}

// Someone whose groups are refused the banks learns nothing of them through a typed MFO
// either: in every account editor the code stays as he typed it, no bank name comes in
// and nothing is said of the code, the fields tell him to write the bank's name himself,
// and the account is kept with the name he wrote. Whoever may open the banks gets the
// name of the bank of the code, as before.
TEST_F(BankTest, ATypedMfoNamesNoBankToSomeoneRefusedTheBanks)
{
    addBank(1, "300001", "Перший");
    const QString typedBank = QStringLiteral("Банк, вписаний від руки");
    const auto leave = [](TDBEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        typeText(edit, text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    };
    core::setModalRunner([](QDialog&) {
        ADD_FAILURE() << "no window opens here";
        return int(QDialog::Rejected);
    });
    const QString allowed = core::RightToken(QStringLiteral("FIRM"), true) +
                            core::RightToken(QStringLiteral("MY_FIRM"), true);
    const struct {
        const char* label;
        bool banks;            // the user's groups may open the banks
        const char* bankAfter; // the account's bank once the MFO is left
    } users[] = {
        {"refused the banks", false, "Банк, вписаний від руки"},
        {"allowed the banks", true, "Перший"},
    };
    for (const auto& u : users) {
        SCOPED_TRACE(u.label);
        loginWithRights(QStringList(5, allowed + core::RightToken(QStringLiteral("BANKS"), u.banks)));
        data::MemDataSet firmAccounts;
        firmAccounts.setFieldDefs({{QStringLiteral("FB_MFO"), data::FieldKind::String, 20},
                                   {QStringLiteral("FB_BANK"), data::FieldKind::String, 250},
                                   {QStringLiteral("FB_ACCOUNT"), data::FieldKind::String, 50},
                                   {QStringLiteral("FB_SNAME"), data::FieldKind::String, 250},
                                   {QStringLiteral("FB_CURRENCY"), data::FieldKind::String, 20}});
        firmAccounts.createDataSet();
        TFirmAccountForm firmAccount;
        firmAccount.BindToFirmCard(&firmAccounts, settings);
        firmAccount.InitNewAccount();
        TMyFirmForm ownFirm;
        ownFirm.OpenMyFirm(nullptr, 0, settings);
        ownFirm.InitMyFirm(true, 1);
        ownFirm.Accounts()->append();
        TMyFirmAccountForm ownAccount;
        ownAccount.OpenAccount(ownFirm.Accounts(), settings);
        ownAccount.InitNewAccount();
        TWizardMyFirmForm wizard;
        wizard.Start(nullptr, settings);
        wizard.Record()->edit();
        for (const char* field : {"M_SNAME", "M_LNAME", "M_TEL", "M_ADDRESS"})
            wizard.Record()->setValue(QString::fromLatin1(field), QStringLiteral("Гамма"));
        wizard.Record()->post();
        wizard.show();
        wizard.setCurrentId(TWizardMyFirmForm::AccountPage);
        ASSERT_EQ(wizard.currentId(), TWizardMyFirmForm::AccountPage);
        const struct {
            const char* label;
            QWidget* window;
            std::function<data::MemDataSet*()> row;
            const char* prefix;
        } places[] = {
            {"counterparty account", &firmAccount, [&] { return &firmAccounts; }, "FB_"},
            {"own firm account", &ownAccount, [&] { return ownFirm.Accounts(); }, "MFB_"},
            {"wizard", &wizard, [&] { return wizard.Account(); }, "MFB_"},
        };
        for (const auto& p : places) {
            SCOPED_TRACE(p.label);
            p.window->show();
            QApplication::processEvents();
            const QString prefix = QString::fromLatin1(p.prefix);
            auto* mfo = p.window->findChild<TDBEdit*>(QStringLiteral("MFODBEdit"));
            auto* bank = p.window->findChild<TDBEdit*>(QStringLiteral("BankDBEdit"));
            ASSERT_NE(mfo, nullptr);
            ASSERT_NE(bank, nullptr);
            const QString hint = u.banks ? QString()
                                         : QStringLiteral("У Вас недостатньо прав відкривати таблицю Банки: назва банку "
                                                          "за МФО не підставляється, впишіть її самі.");
            EXPECT_EQ(mfo->toolTip(), hint);
            EXPECT_EQ(bank->toolTip(), hint);
            messages->clear();
            leave(bank, typedBank);
            leave(mfo, QStringLiteral("300001"));
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("MFO")), QStringLiteral("300001"));
            EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("BANK")), QString::fromUtf8(u.bankAfter));
            EXPECT_EQ(bank->text(), QString::fromUtf8(u.bankAfter));
            // A code no bank has: the refused user is told nothing of it either.
            leave(mfo, QStringLiteral("399999"));
            if (u.banks) {
                EXPECT_EQ(messages->texts().size(), 1);
                EXPECT_TRUE(p.row()->asString(prefix + QStringLiteral("MFO")).isEmpty());
            } else {
                EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
                EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("MFO")), QStringLiteral("399999"));
                EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("BANK")), typedBank);
            }
        }
        if (!u.banks) {
            // The counterparty's account is kept with the bank he wrote.
            leave(firmAccount.findChild<TDBEdit*>(QStringLiteral("AccountDBEdit")), QStringLiteral("26007233566001"));
            messages->clear();
            firmAccount.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            EXPECT_EQ(firmAccount.result(), int(QDialog::Accepted));
            EXPECT_EQ(firmAccounts.asString(QStringLiteral("FB_BANK")), typedBank);
        }
    }
    core::setModalRunner({});
}

// A new database has no banks. Every account editor tells how one is added when the MFO
// is unknown; its "..." opens the bank list with the list's menu in the window, where
// "Новий" adds the bank; the chosen bank fills the account, whose IBAN of that bank then
// passes the account check while a wrong one is still questioned.
TEST_F(BankTest, ABankAddedInThePickerServesEveryAccountEditorAndItsIban)
{
    const QString unknownMfo = QStringLiteral("МФО невірний. Не міститься в базі банків !\r\n"
                                              "Додайте банк кнопкою «...»: у списку банків виберіть «Дії» → «Новий».");
    const QString iban = QStringLiteral("UA213223130000026007233566001");
    const QString wrongIban = QStringLiteral("UA223223130000026007233566001");
    settings.setValue(QStringLiteral("Настройки: перевіряти рахунки"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QStringLiteral("-1"));
    // Types into the field and leaves it once, as a person tabbing on.
    const auto leave = [](TDBEdit* edit, const QString& text) {
        edit->selectAll();
        typeText(edit, text);
        if (edit->hasFocus()) {
            edit->clearFocus();
            return;
        }
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    };
    QStringList pickerMenu;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* list = dynamic_cast<TListBankForm*>(&dialog)) {
            // The picker shows the list's own menu; "Новий" is there and may be used.
            auto* bar = list->findChild<QMenuBar*>();
            if (!bar || bar->isHidden() || bar->actions().isEmpty() || !bar->actions().first()->menu()) {
                ADD_FAILURE() << "the bank picker shows no menu";
                return int(QDialog::Rejected);
            }
            QMenu* menu = bar->actions().first()->menu();
            pickerMenu = QStringList{menu->title()};
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator()) pickerMenu << a->text();
            QAction* newBank = findAction(list, QStringLiteral("NewBankAction"));
            EXPECT_TRUE(menu->actions().contains(newBank));
            EXPECT_TRUE(newBank->isEnabled());
            newBank->trigger();
            // The list stands on the bank just written: choosing takes it.
            findAction(list, QStringLiteral("SelectBankAction"))->trigger();
            return dialog.result();
        }
        if (auto* bank = dynamic_cast<TBankForm*>(&dialog)) {
            typeText(bank->findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("322313"));
            typeText(bank->findChild<TDBEdit*>(QStringLiteral("BankDBEdit")), QStringLiteral("АТ «Укрексімбанк»"));
            bank->SaveBtnClick();
            return dialog.result();
        }
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });

    // The counterparty's account editor, the own firm's and the wizard's account page.
    data::MemDataSet firmAccounts;
    firmAccounts.setFieldDefs({{QStringLiteral("FB_MFO"), data::FieldKind::String, 20},
                               {QStringLiteral("FB_BANK"), data::FieldKind::String, 250},
                               {QStringLiteral("FB_ACCOUNT"), data::FieldKind::String, 50},
                               {QStringLiteral("FB_SNAME"), data::FieldKind::String, 250},
                               {QStringLiteral("FB_CURRENCY"), data::FieldKind::String, 20}});
    firmAccounts.createDataSet();
    TFirmAccountForm firmAccount;
    firmAccount.BindToFirmCard(&firmAccounts, settings);
    firmAccount.InitNewAccount();
    TMyFirmForm ownFirm;
    ownFirm.OpenMyFirm(nullptr, 0, settings);
    ownFirm.InitMyFirm(true, 1);
    ownFirm.Accounts()->append();
    TMyFirmAccountForm ownAccount;
    ownAccount.OpenAccount(ownFirm.Accounts(), settings);
    ownAccount.InitNewAccount();
    TWizardMyFirmForm wizard;
    wizard.Start(nullptr, settings);
    wizard.show();
    // The name page lets the wizard on to the account page.
    wizard.Record()->edit();
    for (const char* field : {"M_SNAME", "M_LNAME", "M_TEL", "M_ADDRESS"})
        wizard.Record()->setValue(QString::fromLatin1(field), QStringLiteral("Гамма"));
    wizard.Record()->post();
    wizard.setCurrentId(TWizardMyFirmForm::AccountPage);
    ASSERT_EQ(wizard.currentId(), TWizardMyFirmForm::AccountPage);
    // Forbidden by the settings, a wrong IBAN is refused by name, not questioned.
    const QString refused = directories::WrongAccountRefusal(QStringLiteral("322313"), wrongIban);
    const struct {
        const char* label;
        QWidget* window;
        const char* button;
        std::function<data::MemDataSet*()> row;
        const char* prefix;
        QString wrongAccount;
    } places[] = {
        {"counterparty account", &firmAccount, "SelectBankBtn", [&] { return &firmAccounts; }, "FB_", refused},
        {"own firm account", &ownAccount, "SpeedButton1", [&] { return ownFirm.Accounts(); }, "MFB_", refused},
        {"wizard", &wizard, "SpeedButton1", [&] { return wizard.Account(); }, "MFB_", refused},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.label);
        // The editor shows an IBAN whole, and its labels no stray "&".
        p.window->show();
        QApplication::processEvents();
        for (const QLabel* label : p.window->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(u'&'))
                EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM BANKS"), {}, {}, false); });
        const QString prefix = QString::fromLatin1(p.prefix);
        auto* mfo = p.window->findChild<TDBEdit*>(QStringLiteral("MFODBEdit"));
        auto* accountEdit = p.window->findChild<TDBEdit*>(QStringLiteral("AccountDBEdit"));
        ASSERT_NE(mfo, nullptr);
        ASSERT_NE(accountEdit, nullptr);
        EXPECT_GE(accountEdit->width(), accountEdit->fontMetrics().horizontalAdvance(iban) + 12)
            << p.label;
        // Passing the field empty names no bank and is no wrong code.
        messages->clear();
        leave(mfo, QString());
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        leave(mfo, QStringLiteral("322313"));
        EXPECT_EQ(messages->texts(), QStringList{unknownMfo});
        EXPECT_TRUE(p.row()->asString(prefix + QStringLiteral("MFO")).isEmpty());

        messages->clear();
        pickerMenu.clear();
        p.window->findChild<QToolButton*>(QString::fromLatin1(p.button))->click();
        EXPECT_EQ(pickerMenu.mid(0, 3), (QStringList{QStringLiteral("Дії"), QStringLiteral("ВИБРАТИ"), QStringLiteral("Новий")}));
        EXPECT_EQ(value(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_MFO='322313'")).toString(),
                  QStringLiteral("АТ «Укрексімбанк»"));
        EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("MFO")), QStringLiteral("322313"));
        EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("BANK")), QStringLiteral("АТ «Укрексімбанк»"));
        leave(mfo, QStringLiteral("322313"));
        leave(accountEdit, iban);
        EXPECT_EQ(p.row()->asString(prefix + QStringLiteral("ACCOUNT")), iban);
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();

        messages->answer(core::mrNo);
        leave(accountEdit, wrongIban);
        EXPECT_EQ(messages->texts(), QStringList{p.wrongAccount});
    }
    // The wizard's refusal leads back to the account.
    auto* wizardAccount = wizard.findChild<TDBEdit*>(QStringLiteral("AccountDBEdit"));
    messages->clear();
    leave(wizardAccount, wrongIban + QStringLiteral("0"));
    EXPECT_EQ(messages->texts(), QStringList{directories::WrongAccountRefusal(QStringLiteral("322313"),
                                                                              wrongIban + QStringLiteral("0"))});
    EXPECT_EQ(wizard.focusWidget(), wizardAccount);
}

} // namespace

namespace {

// In the main window the list goes whichever way it is closed: the frame's own close (its
// "x", a change of user) or Esc in the list.
TEST_F(BankTest, TheListInTheMainWindowClosesByItsFrameAndByEsc)
{
    main->resize(1000, 700);
    main->show();
    QApplication::setActiveWindow(main.get());
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "frame");
        d2->OpenTableList(QStringLiteral("BANKS"), false, &settings);
        QPointer<QMdiSubWindow> frame = main->MdiArea()->activeSubWindow();
        ASSERT_TRUE(frame);
        QPointer<QWidget> list = frame->widget();
        ASSERT_TRUE(list && list->isVisible());
        if (escape) {
            testsupport::pressKey(list, Qt::Key_Escape);
        } else {
            EXPECT_TRUE(frame->close());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(frame);
        EXPECT_FALSE(list);
    }
}

} // namespace

// A new database has no bank, inspection or legal entity: the list of banks and the own firm's
// boxes of the inspection and the legal entity say where they are made.
TEST_F(BankTest, EmptyChoicesOfANewDatabaseSayWhereTheirEntriesAreMade)
{
    td1->OpenLookupQueries();
    td1->RunWrite([&] {
        for (const char* table : {"D_DPI", "JUR_FIRM", "BANKS"})
            td1->ExecSqlParams(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table), {}, {}, false);
    });
    for (const char* lookup : {"DpiDS", "JurFirmDS"}) td1->RefreshDataSet(*td1->LookupDataSet(QString::fromLatin1(lookup)));
    TMyFirmForm card;
    card.OpenMyFirm(nullptr, 101, settings);
    const struct {
        const char* box;
        const char* text;
    } boxes[] = {{"DpiCB", "Інспекцій ще немає: додайте кнопкою «Вибрати ДПІ»"},
                 {"JurFirmCB", "Юридичних фірм ще немає: додайте кнопкою «...»"}};
    for (const auto& b : boxes) {
        auto* box = card.findChild<TDBLookupComboBox*>(QString::fromLatin1(b.box));
        ASSERT_NE(box, nullptr) << b.box;
        EXPECT_EQ(box->count(), 0) << b.box;
        EXPECT_EQ(box->placeholderText(), QString::fromUtf8(b.text)) << b.box;
    }
    TListBankForm banks;
    banks.OpenList(QStringLiteral("Банки"), QStringLiteral("Банки"), {}, {}, {}, {}, settings);
    banks.show();
    EXPECT_TRUE(banks.Panel()->EmptyText().startsWith(QStringLiteral("Банків ще немає. Додайте банк тут: «Новий» (Ctrl+N)")))
        << banks.Panel()->EmptyText().toStdString();
}
