#include "core/startup/VedApplication.h"

#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/startup/LostWork.h"
#include "core/startup/ProgramLooks.h"
#include "core/startup/VEDMainForm.h"
#include "platform/Error.h"

#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace {
bool g_vedAppTerminated = false;
bool g_vedAppRunning = false;
bool g_vedAppLoopEntered = false;

// Termination requested while the start-up runs (the event loop not entered yet): the
// start-up goes on to its end without waiting for anybody.
bool vedAppStartupEnds() { return g_vedAppTerminated && !g_vedAppLoopEntered; }

bool vedAppIsModalDialog(const QWidget* widget)
{
    const auto* dialog = qobject_cast<const QDialog*>(widget);
    return dialog && dialog->isWindow() && (dialog->isModal() || dialog->testAttribute(Qt::WA_ShowModal));
}

// Ends a modal dialog as cancelled once its loop runs; one that refuses (busy with its own
// work) is asked again a moment later.
void vedAppCancelDialog(const QPointer<QDialog>& dialog, int delay)
{
    QTimer::singleShot(delay, dialog.data(), [dialog] {
        if (!dialog || !dialog->isVisible() || !vedAppStartupEnds()) return;
        dialog->reject();
        if (dialog && dialog->isVisible()) vedAppCancelDialog(dialog, 100);
    });
}

// Every modal dialog shown while the start-up ends is cancelled as it comes.
class VedAppStartupDialogs : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && vedAppStartupEnds() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (vedAppIsModalDialog(widget)) vedAppCancelDialog(static_cast<QDialog*>(widget), 0);
        }
        return false;
    }
};
}

TVedApplication::TVedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    NameTheProgram();
    core::ApplyProgramLooks(*this);
}

void TVedApplication::NameTheProgram() { setApplicationName(QStringLiteral("Ведарій")); }

bool TVedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleApplicationException(receiver, std::current_exception());
        return false;
    }
}

void TVedApplication::Terminate()
{
    g_vedAppTerminated = true;
    QCoreApplication::quit();
    // Before the event loop runs, quitting does nothing to the start-up's dialogs: each
    // modal dialog open now or opened later ends at once as cancelled, as a start-up step
    // that must end the program expects.
    if (g_vedAppLoopEntered || !qApp) return;
    static QPointer<VedAppStartupDialogs> filter;
    if (!filter) {
        filter = new VedAppStartupDialogs(qApp);
        qApp->installEventFilter(filter);
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && vedAppIsModalDialog(widget)) vedAppCancelDialog(static_cast<QDialog*>(widget), 0);
}

bool TVedApplication::Terminated() { return g_vedAppTerminated; }
void TVedApplication::ResetTerminated()
{
    g_vedAppTerminated = false;
    core::SetDatabaseLost(false);
}

int TVedApplication::Run()
{
    g_vedAppRunning = true;
    g_vedAppLoopEntered = true;
    const int rc = exec();
    g_vedAppRunning = false;
    return rc;
}

bool TVedApplication::Running() { return g_vedAppRunning; }

namespace {
// A program without the main window (the database manager's own) tells the user through the
// message dialog service, naming the window that failed.
void vedAppTellWithoutMainForm(QObject* sender, const std::exception& e)
{
    const auto* ved = dynamic_cast<const VedError*>(&e);
    const QString text = ved ? ved->text() : QString::fromUtf8(e.what());
    const QString window = TVEDMainForm::ControlPath(sender).caption;
    core::messageDlg(QStringLiteral("Виникла помилка") + (window.isEmpty() ? QString() : QStringLiteral(" у ") + window) +
                         QStringLiteral(": \r\n") + core::QuoteStr(text) + QStringLiteral("."),
                     core::MsgKind::Error, core::mbOK);
}

void vedAppReportToMainForm(QObject* sender, const std::exception& e)
{
    // The handler runs outside the event handler that failed: nothing may escape it.
    try {
        if (VEDMainForm) VEDMainForm->AppEventException(sender, e);
        else vedAppTellWithoutMainForm(sender, e);
    } catch (const std::exception& again) {
        qWarning().noquote() << QString::fromUtf8(again.what());
    } catch (...) {
        qWarning() << "exception in the exception handler";
    }
}
} // namespace

void HandleApplicationException(QObject* sender, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AbortError&) {
        // A silent abort: its message, if any, has been shown already.
    } catch (const std::exception& e) {
        vedAppReportToMainForm(sender, e);
    } catch (...) {
        vedAppReportToMainForm(sender, VedError(QStringLiteral("Невідома помилка")));
    }
}

void RunGuardedSlot(QObject* sender, const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        HandleApplicationException(sender, std::current_exception());
    }
}
