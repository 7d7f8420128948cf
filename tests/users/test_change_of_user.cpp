// "Змінити користувача" with windows open: the windows the new user may not open are closed
// before he takes over, a window that will not close keeps the previous user, and the
// windows that stay name the new user and offer only what his rights allow.
#include "UsersFixture.h"

#include "core/session/LoginForm.h"
#include "core/session/ModalRun.h"
#include "directories/Registration.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "framework/dm2/ListRegistry.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"
#include "users/Registration.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <gtest/gtest.h>

namespace userstest {
namespace {

const int kPetro = 8;

class ChangeOfUser : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // Петро reads the own firms and nothing else: no users, no period settings.
        addUser(kPetro, QStringLiteral("Петро"));
        addAccessGroup(960, QStringLiteral("Фірми"), {QStringLiteral("'MY_FIRM-1'")});
        addMember(kPetro, 960);
        td1->RefreshDataSet(*td1->LookupDataSet(QStringLiteral("UsersDS")));
        // The windows stand on the screen, as the user sees them.
        main->resize(1200, 800);
        main->show();
        // The session's first login: the administrator.
        ASSERT_TRUE(login(7));
    }
    void TearDown() override
    {
        // A window kept open by a test's own kind goes before the registrations are restored.
        for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) delete sub;
        directories::RegisterDirectories();
        UsersTest::TearDown();
    }

    // The login dialog answered with the user and an empty password.
    bool login(int user)
    {
        onModal([user](QDialog& dialog) {
            auto* form = qobject_cast<TLoginForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(QDialog::Rejected);
            form->SelectUser(user);
            form->PasswordEdit()->clear();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(form->PasswordEdit(), &enter);
            return form->result();
        });
        core::SettingsList none;
        const bool done = td1->LoginUser(none);
        onModal({});
        // Closed windows go with the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
    }
    QWidget* open(const QString& key)
    {
        d2->OpenTableList(key, false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
};

TEST_F(ChangeOfUser, WindowsTheNewUserMayNotOpenCloseTheRestFollowHisRights)
{
    const struct {
        const char* key;
        bool stays;
    } windows[] = {{"USERS", false},
                   {"PERIOD>Настройки (період)", false},
                   {"Стерті документи", false},
                   {"MY_FIRM", true}};
    // The side menu of a counterparty, opened by its list beside the lists.
    core::SettingsList firm = settings;
    firm.setValue(QStringLiteral("F_KEY_ID"), QStringLiteral("1"));
    QPointer<sales::TSlaveMenuForm> related =
        sales::TSlaveMenuForm::Open(QStringLiteral("FIRM"), QStringLiteral("Фірма А"), false, firm, main.get());
    ASSERT_TRUE(related);
    QList<QPointer<QWidget>> opened;
    for (const auto& w : windows) {
        opened << open(QString::fromUtf8(w.key));
        ASSERT_TRUE(opened.last()) << w.key;
    }
    QWidget* firms = opened.last();
    EXPECT_TRUE(firms->windowTitle().endsWith(QStringLiteral(" | Оксана"))) << firms->windowTitle().toStdString();
    QAction* newFirm = testsupport::findAction(firms, QStringLiteral("NewMyFirmAction"));
    ASSERT_TRUE(newFirm);
    EXPECT_TRUE(newFirm->isEnabled());

    ASSERT_TRUE(login(kPetro));
    EXPECT_EQ(td1->CurrentUserKey(), kPetro);
    EXPECT_FALSE(related) << "Петро may not read the firms";
    for (int i = 0; i < int(std::size(windows)); ++i)
        EXPECT_EQ(!opened[i].isNull(), windows[i].stays) << windows[i].key;
    EXPECT_EQ(main->MdiArea()->subWindowList().size(), 1);
    ASSERT_TRUE(firms);
    EXPECT_TRUE(firms->windowTitle().endsWith(QStringLiteral(" | Петро"))) << firms->windowTitle().toStdString();
    EXPECT_FALSE(newFirm->isEnabled()) << "Петро may not add own firms";

    // Back to the administrator: the list opened again is found under his name, not doubled.
    ASSERT_TRUE(login(7));
    EXPECT_TRUE(firms->windowTitle().endsWith(QStringLiteral(" | Оксана")));
    EXPECT_TRUE(newFirm->isEnabled());
    EXPECT_EQ(open(QStringLiteral("MY_FIRM")), firms);
    EXPECT_EQ(main->MdiArea()->subWindowList().size(), 1);
}

// A window that answers "Cancel" to its own question stays, and so does its user.
class KeepsItself : public QWidget {
public:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        event->ignore();
    }
    int asked = 0;
};

TEST_F(ChangeOfUser, AWindowThatStaysOpenKeepsThePreviousUser)
{
    framework::RegisterListWindow(QStringLiteral("TListUserForm"),
                                  {[]() -> QWidget* { return new KeepsItself; }, [](QWidget&, const TListOpenArgs&) {}});
    auto* kept = dynamic_cast<KeepsItself*>(open(QStringLiteral("USERS")));
    ASSERT_TRUE(kept);
    const QStringList rights = td1->SessionRights();
    EXPECT_FALSE(login(kPetro));
    EXPECT_EQ(kept->asked, 1);
    EXPECT_EQ(td1->CurrentUserKey(), 7);
    EXPECT_EQ(td1->SessionRights(), rights);
    EXPECT_TRUE(td1->HasReadRight(QStringLiteral("USERS")));
    users::RegisterUsers();
}

} // namespace
} // namespace userstest
