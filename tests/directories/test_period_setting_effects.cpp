// Period settings that the directories follow: a bank account is checked against its MFO
// only while the settings check accounts ("Перевіряти рахунки") and question a wrong one, in
// the counterparty's and the own firm's account editors alike; the counterparties' group
// tree copies groups only where the settings allow copies.
#include "DirectoryFixture.h"

#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/firms/FirmRowForms.h"
#include "directories/firms/ListFirmForm.h"
#include "framework/controls/DTDBTreeView.h"
#include "framework/lists/GrpListTreeForm.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "platform/data/MemDataSet.h"

#include <QApplication>
#include <QDialog>

#include <initializer_list>

#include <gtest/gtest.h>

namespace {

class AccountCheckSettingTest : public testsupport::DirectoryTest {
protected:
    // An account whose check digit does not fit its MFO.
    static void wrongAccount(data::MemDataSet& ds, const QString& prefix)
    {
        ds.setFieldDefs({{prefix + QStringLiteral("MFO"), data::FieldKind::String, 20},
                         {prefix + QStringLiteral("BANK"), data::FieldKind::String, 250},
                         {prefix + QStringLiteral("ACCOUNT"), data::FieldKind::String, 50},
                         {prefix + QStringLiteral("SNAME"), data::FieldKind::String, 250},
                         {prefix + QStringLiteral("CURRENCY"), data::FieldKind::String, 20}});
        ds.createDataSet();
        ds.append();
        ds.setValue(prefix + QStringLiteral("MFO"), QStringLiteral("300001"));
        ds.setValue(prefix + QStringLiteral("ACCOUNT"), QStringLiteral("26001234567891"));
        ds.post();
    }
};

// A wrong account is checked only while accounts are checked: refused while the settings
// forbid wrong accounts, as the word says, else questioned.
TEST_F(AccountCheckSettingTest, AccountsAreQuestionedOnlyWhileTheyAreChecked)
{
    const QString question = QStringLiteral("Ви ввели невірний розрахунковий рахунок (або МФО)! Повернутись для виправлення?");
    const QString refused = directories::WrongAccountRefusal(QStringLiteral("300001"), QStringLiteral("26001234567891"));
    enum Told { Nothing, Asked, Refused };
    const struct {
        const char* check;    // "Настройки: перевіряти рахунки"
        const char* refuse;   // "Настройки: забороняти невірні рахунки"
        Told told;
    } cases[] = {{"-1", "-1", Refused}, {"0", "-1", Nothing}, {"-1", "0", Asked}, {"0", "0", Nothing}};
    for (const auto& c : cases) {
        settings.setValue(QStringLiteral("Настройки: перевіряти рахунки"), QString::fromLatin1(c.check));
        settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QString::fromLatin1(c.refuse));
        const QStringList expected = c.told == Asked     ? QStringList{question}
                                     : c.told == Refused ? QStringList{refused}
                                                         : QStringList();

        data::MemDataSet firmAccounts;
        wrongAccount(firmAccounts, QStringLiteral("FB_"));
        TFirmAccountForm firmForm;
        firmForm.BindToFirmCard(&firmAccounts, settings);
        messages->clear();
        messages->answer(core::mrNo);
        // True: the user is sent back to the account.
        EXPECT_EQ(firmForm.CheckAccount(), c.told == Refused) << "firm " << c.check << " " << c.refuse;
        EXPECT_EQ(messages->texts(), expected) << "firm " << c.check << " " << c.refuse;

        TMyFirmForm ownFirm;
        ownFirm.OpenMyFirm(nullptr, 0, settings);
        ownFirm.InitMyFirm(true, 1);
        data::MemDataSet& ownAccounts = *ownFirm.Accounts();
        ownAccounts.append();
        ownAccounts.setValue(QStringLiteral("MFB_MFO"), QStringLiteral("300001"));
        ownAccounts.setValue(QStringLiteral("MFB_ACCOUNT"), QStringLiteral("26001234567891"));
        ownAccounts.post();
        TMyFirmAccountForm ownForm;
        ownForm.OpenAccount(&ownAccounts, settings);
        messages->clear();
        EXPECT_EQ(ownForm.CheckAccount(), c.told == Refused) << "own firm " << c.check << " " << c.refuse;
        EXPECT_EQ(messages->texts(), expected) << "own firm " << c.check << " " << c.refuse;
    }
}

// Where wrong accounts are forbidden, leaving the account field for another one is refused,
// but leaving it for «Відмінити» is not: the user who drops the row is let go (the refusal
// took the focus back before the click, so the button never worked).
TEST_F(AccountCheckSettingTest, AWrongAccountIsRefusedOnLeavingItsFieldButNotOnTheWayToCancel)
{
    settings.setValue(QStringLiteral("Настройки: перевіряти рахунки"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QStringLiteral("-1"));
    const QString refused = directories::WrongAccountRefusal(QStringLiteral("300001"), QStringLiteral("26001234567891"));
    data::MemDataSet firmAccounts;
    wrongAccount(firmAccounts, QStringLiteral("FB_"));
    TFirmAccountForm firmForm;
    firmForm.BindToFirmCard(&firmAccounts, settings);
    TMyFirmForm ownFirm;
    ownFirm.OpenMyFirm(nullptr, 0, settings);
    ownFirm.InitMyFirm(true, 1);
    data::MemDataSet& ownAccounts = *ownFirm.Accounts();
    ownAccounts.append();
    ownAccounts.setValue(QStringLiteral("MFB_MFO"), QStringLiteral("300001"));
    ownAccounts.setValue(QStringLiteral("MFB_ACCOUNT"), QStringLiteral("26001234567891"));
    ownAccounts.post();
    TMyFirmAccountForm ownForm;
    ownForm.OpenAccount(&ownAccounts, settings);
    for (QDialog* form : std::initializer_list<QDialog*>{&firmForm, &ownForm}) {
        SCOPED_TRACE(form->metaObject()->className());
        auto* account = form->findChild<QWidget*>(QStringLiteral("AccountDBEdit"));
        auto* name = form->findChild<QWidget*>(QStringLiteral("SnameDBEdit"));
        auto* cancel = form->findChild<QWidget*>(QStringLiteral("CancelBtn"));
        ASSERT_TRUE(account && name && cancel);
        // The editor opens on the account (the MFO, left, would look its bank up).
        account->setFocus(Qt::OtherFocusReason);
        form->show();
        QApplication::setActiveWindow(form);
        account->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(account->hasFocus());
        messages->clear();
        name->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(messages->texts(), QStringList{refused});
        account->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        messages->clear();
        cancel->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(messages->texts(), QStringList());
        form->hide();
    }
}

TEST_F(AccountCheckSettingTest, GroupTreeOfFirmsCopiesOnlyWhereTheSettingsAllow)
{
    for (const char* allowed : {"0", "-1"}) {
        settings.setValue(QStringLiteral("Настройки: дозволяти копії у групуваннях"), QString::fromLatin1(allowed));
        TListFirmForm list;
        list.OpenList(QStringLiteral("Фірми: 1"), QStringLiteral("Фірми"),
                      {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                      {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")}, {}, {}, settings);
        ASSERT_NE(list.GroupTree(), nullptr);
        EXPECT_EQ(bool(list.GroupTree()->TreeView()->DragActions & Qt::CopyAction), QLatin1String(allowed) == "-1")
            << allowed;
    }
}

} // namespace
