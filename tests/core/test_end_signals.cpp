// The signals that ask the program to end: they reach the event loop as a request, and
// the request closes the program's windows as the user would.
#include "core/session/Messages.h"
#include "core/startup/EndSignals.h"
#include "core/startup/SessionHooks.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// SIGHUP: the client library keeps out of it, so the test process stays whole.
TEST(EndSignals, ASignalArrivesAsARequestInTheEventLoopAndTheHandlerBeforeComesBack)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    sigaction(SIGHUP, &ignore, &before);
    {
        core::EndSignals endSignals;
        ASSERT_TRUE(endSignals.isActive());
        QList<int> requests;
        QObject::connect(&endSignals, &core::EndSignals::endRequested, [&](int number) { requests << number; });
        ASSERT_EQ(::raise(SIGHUP), 0);
        ::raise(SIGHUP);
        EXPECT_TRUE(requests.isEmpty()) << "nothing runs inside the signal handler";
        for (QDeadlineTimer deadline(5000); requests.size() < 2 && !deadline.hasExpired();)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(requests, (QList<int>{SIGHUP, SIGHUP}));
        core::EndSignals second;
        EXPECT_FALSE(second.isActive()) << "one at a time";
    }
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &before, nullptr);
}

// An editor whose close asks about its changes in a dialog of its own, answered at once.
class EditorAskingOnClose : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QDialog question(this);
        QTimer::singleShot(0, &question, &QDialog::reject);
        question.exec();
        QDialog::closeEvent(event);
    }
};

struct EndRequestFixture : ::testing::Test {
    std::unique_ptr<TVEDMainForm> form;
    QList<core::MessageRequest> asked;
    int answer = core::mrYes;
    void SetUp() override
    {
        TVedApplication::ResetTerminated();
        form = std::make_unique<TVEDMainForm>();
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            asked << r;
            return answer;
        });
    }
    void TearDown() override
    {
        core::setMessageAnswerer({});
        form.reset();
        TVedApplication::ResetTerminated();
    }
    // Runs a modal dialog over the main window and asks for the end while it runs.
    int requestWhileModal()
    {
        QDialog dialog(form.get());
        QTimer::singleShot(0, &dialog, [] { core::EndAsIfClosed(); });
        return dialog.exec();
    }
};

TEST_F(EndRequestFixture, WhileRunningTheDialogIsCancelledAndTheMainWindowClosed)
{
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(requestWhileModal(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(TVedApplication::Terminated()) << "the window's own close ends the program";
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(EndRequestFixture, TheMainWindowsCloseQueryIsAskedAsForTheUsersClose)
{
    bool mailStopped = false;
    form->SharedModule().mailBusy = [] { return true; };
    form->SharedModule().stopMailThread = [&] { mailStopped = true; };
    form->show();
    QApplication::processEvents();
    answer = core::mrNo;
    core::EndAsIfClosed();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Програма виконує e-mail розсилку.")));
    EXPECT_TRUE(form->isVisible()) << "refused: the mailing goes on";
    EXPECT_FALSE(mailStopped);
    answer = core::mrYes;
    core::EndAsIfClosed();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(mailStopped);
}

TEST_F(EndRequestFixture, DuringTheStartUpTheDialogIsCancelledAndTheStartUpEnds)
{
    // The main window is not shown yet: a start-up dialog (the profile choice) runs.
    EXPECT_EQ(requestWhileModal(), QDialog::Rejected);
    EXPECT_TRUE(TVedApplication::Terminated());
}

TEST_F(EndRequestFixture, FromInsideAnEditorsQuestionTheMainLoopEndsWithTheMainWindow)
{
    // The desktop's log-out comes while an editor (a dialog of its own loop) shows a
    // question (another): the windows close, and the program's loop ends with them
    // instead of running on with no window.
    form->show();
    QApplication::processEvents();
    bool inner = false;
    QTimer::singleShot(0, form.get(), [&] {
        EditorAskingOnClose editor(form.get());
        QTimer::singleShot(0, &editor, [&] {
            QDialog question(&editor);
            QTimer::singleShot(0, &question, [&] {
                inner = true;
                core::EndAsIfClosed();
            });
            question.exec();
        });
        editor.exec();
        // What ran the editor goes on and shows a window of its own for a moment (a list
        // refreshed, a progress window): showing a window takes back a pending automatic end.
        QWidget after;
        after.show();
        QApplication::processEvents();
        after.hide();
    });
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::quit();
    });
    watchdog.start(15000);
    TVedApplication::Run();
    EXPECT_TRUE(inner);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(stuck) << "the program ran on with no window";
}

// The end asked for while "Змінити базу" shows the profiles or "Менеджер баз" its window
// (the session closed for them): the program ends without opening a database again, so
// no login is asked and no server is waited for by a program that is ending.
TEST_F(EndRequestFixture, WhileTheProfilesOrTheManagerAreShownNoDatabaseIsOpenedAgain)
{
    for (const char* name : {"DBSelectAction", "ManagerBaseAction"}) {
        SCOPED_TRACE(name);
        form = std::make_unique<TVEDMainForm>();
        form->show();
        QApplication::processEvents();
        QStringList calls;
        SessionHooks& s = form->Session();
        s.saveLastValues = [&] { calls << QStringLiteral("save"); };
        s.closeDatabase = [&] { calls << QStringLiteral("close"); };
        s.selectDatabaseProfile = [&] { calls << QStringLiteral("profiles: ") + QString::number(requestWhileModal()); };
        s.runDatabaseManager = [&] { calls << QStringLiteral("manager: ") + QString::number(requestWhileModal()); };
        s.reloadProfiles = [&] { calls << QStringLiteral("reload"); };
        s.explainNextLogin = [&](const QString&) { calls << QStringLiteral("explain"); };
        s.loadDatabase = [&] { calls << QStringLiteral("load"); };
        s.databaseManagerAvailable = [] { return true; };
        form->UpdateActions();
        QAction* action = form->Action(name);
        ASSERT_TRUE(action && action->isEnabled());
        action->trigger();
        const QString shown = QString::fromLatin1(name) == QLatin1String("DBSelectAction") ? QStringLiteral("profiles: 0")
                                                                                             : QStringLiteral("manager: 0");
        EXPECT_EQ(calls, (QStringList{QStringLiteral("save"), QStringLiteral("close"), shown}));
        EXPECT_FALSE(form->isVisible());
    }
}

} // namespace
