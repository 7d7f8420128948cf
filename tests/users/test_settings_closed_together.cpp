// Settings windows closed together with the other windows: "Вікна" → "Закрити всі", closing
// the main window and "Змінити базу" ask the question of the window's own close about what
// was typed and not written. "Так" writes, "Ні" gives it up, "Скасувати" stops the whole
// close: every window, and the program, stays. Over a real database, the real main window
// and the settings windows as the menu opens them.
#include "OptionsFixture.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"
#include "users/settings/OptionsForm.h"
#include "users/settings/OptionsUserForm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

const QString kQuestion = QStringLiteral("Були внесені зміни !\n\rЗаписати?");

class SettingsClosedTogetherTest : public testsupport::OptionsTest {
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        main->show();
        // The session's menu form: the one window that stays.
        auto* menu = new QWidget;
        menu->setObjectName(QStringLiteral("ListMenuForm"));
        menu->setProperty(kFormTagProperty, -1);
        main->MdiArea()->addSubWindow(menu)->show();
    }

    // The windows as the menu opens them: the period's settings, the user's, and a list
    // that asks nothing.
    void openWindows()
    {
        const core::SettingsList list = freshSettings();
        d2->OpenTableList(QStringLiteral("PERIOD>Настройки (період)"), false, &list);
        d2->OpenTableList(QStringLiteral("USERS>Настройки (користувач)"), false, &list);
        d2->OpenTableList(QStringLiteral("BANKS"), false, &list);
        period = findWindow<TOptionsForm>();
        user = findWindow<TOptionsUserForm>();
        ASSERT_TRUE(period && user);
        ASSERT_EQ(windowCount(), 4);
        QApplication::processEvents();
    }
    template <class T> T* findWindow() const
    {
        for (QMdiSubWindow* sub : main->MdiArea()->subWindowList())
            if (auto* w = qobject_cast<T*>(sub->widget())) return w;
        return nullptr;
    }
    int windowCount() const { return int(main->MdiArea()->subWindowList().size()); }
    void change()
    {
        period->findChild<QLineEdit*>(QStringLiteral("EditDogPrefix"))->setText(QStringLiteral("Угода_"));
        user->findChild<QLineEdit*>(QStringLiteral("SubjectEdit"))->setText(QStringLiteral("Рахунок"));
    }
    QString storedPrefix() { return iniRow(QStringLiteral("Договір: префікс")).value(4); }
    QString storedSubject()
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT INI_VAL_STRING FROM INI_TBL WHERE INI_PERIOD_ID=0 AND INI_NAME=:N"));
        q->setParam(QStringLiteral("N"), QStringLiteral("7>e-mail: тема email за умовчанням"));
        q->open();
        return q->eof() ? QString() : q->field(0).asString();
    }

    QPointer<TOptionsForm> period;
    QPointer<TOptionsUserForm> user;
};

} // namespace

TEST_F(SettingsClosedTogetherTest, EveryWayOfClosingAsksAndCancelKeepsEveryWindow)
{
    enum class Way { CloseAll, MainWindow, OtherDatabase };
    const struct {
        const char* title;
        Way way;
        QList<int> answers;   // to the period's question, then the user's
        int asked;
        bool closed;          // the windows went (and with the main window, the program)
        bool periodWritten;
        bool userWritten;
    } cases[] = {
        {"Закрити всі, Так and Так", Way::CloseAll, {core::mrYes, core::mrYes}, 2, true, true, true},
        {"Закрити всі, Ні and Ні", Way::CloseAll, {core::mrNo, core::mrNo}, 2, true, false, false},
        {"Закрити всі, Скасувати", Way::CloseAll, {core::mrCancel}, 1, false, false, false},
        {"Закрити всі, Так then Скасувати", Way::CloseAll, {core::mrYes, core::mrCancel}, 2, false, true, false},
        {"main window, Так and Ні", Way::MainWindow, {core::mrYes, core::mrNo}, 2, true, true, false},
        {"main window, Ні then Скасувати", Way::MainWindow, {core::mrNo, core::mrCancel}, 2, false, false, false},
        {"another database, Скасувати", Way::OtherDatabase, {core::mrCancel}, 1, false, false, false},
        {"another database, Ні and Так", Way::OtherDatabase, {core::mrNo, core::mrYes}, 2, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM INI_TBL"), {}, {}, false); });
        main->show();
        openWindows();
        change();
        bool databaseClosed = false;
        main->Session().closeDatabase = [&] {
            databaseClosed = true;
            td1->CloseAllWindows();
        };
        messages->clear();
        messages->answerInTurn(c.answers);
        switch (c.way) {
        case Way::CloseAll: testsupport::findAction(main.get(), QStringLiteral("CloseAllWindowAction"))->trigger(); break;
        case Way::MainWindow: EXPECT_EQ(main->close(), c.closed); break;
        case Way::OtherDatabase:
            testsupport::findAction(main.get(), QStringLiteral("DBSelectAction"))->trigger();
            EXPECT_EQ(databaseClosed, c.closed);
            break;
        }
        QApplication::processEvents();
        QStringList asked;
        for (int i = 0; i < c.asked; ++i) asked << kQuestion;
        EXPECT_EQ(messages->texts(), asked);
        EXPECT_EQ(storedPrefix(), c.periodWritten ? QStringLiteral("_Угода__") : QString());
        EXPECT_EQ(storedSubject(), c.userWritten ? QStringLiteral("_Рахунок_") : QString());
        if (c.way == Way::MainWindow) EXPECT_EQ(main->isVisible(), !c.closed);
        if (c.closed) {
            if (c.way == Way::MainWindow) {
                // The program's end frees the windows without asking again.
                messages->clear();
                td1->CloseAllWindows();
                EXPECT_EQ(messages->texts(), QStringList());
            }
            EXPECT_TRUE(period.isNull());
            EXPECT_TRUE(user.isNull());
        } else {
            // Nothing closed, nothing typed lost: the next close asks again.
            EXPECT_EQ(windowCount(), 4);
            ASSERT_FALSE(period.isNull());
            ASSERT_FALSE(user.isNull());
            EXPECT_EQ(period->findChild<QLineEdit*>(QStringLiteral("EditDogPrefix"))->text(), QStringLiteral("Угода_"));
            messages->clear();
            messages->answerInTurn({core::mrNo, core::mrNo});
            testsupport::findAction(main.get(), QStringLiteral("CloseAllWindowAction"))->trigger();
            // The period's settings written by "Так" ask no more.
            EXPECT_EQ(messages->texts().size(), c.periodWritten ? 1 : 2);
            EXPECT_EQ(storedSubject(), QString());
        }
        td1->CloseAllWindows();
        EXPECT_EQ(windowCount(), 0);
        // The menu form again for the next case.
        auto* menu = new QWidget;
        menu->setProperty(kFormTagProperty, -1);
        main->MdiArea()->addSubWindow(menu)->show();
    }
}
