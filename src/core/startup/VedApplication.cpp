#include "core/startup/VedApplication.h"

#include "core/startup/ProgramLooks.h"
#include "core/startup/VEDMainForm.h"
#include "platform/Error.h"

#include <QDebug>
#include <stdexcept>

namespace {
bool g_vedAppTerminated = false;
bool g_vedAppRunning = false;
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
}

bool TVedApplication::Terminated() { return g_vedAppTerminated; }
void TVedApplication::ResetTerminated() { g_vedAppTerminated = false; }

int TVedApplication::Run()
{
    g_vedAppRunning = true;
    const int rc = exec();
    g_vedAppRunning = false;
    return rc;
}

bool TVedApplication::Running() { return g_vedAppRunning; }

namespace {
void vedAppReportToMainForm(QObject* sender, const std::exception& e)
{
    if (!VEDMainForm) {
        qWarning().noquote() << QString::fromUtf8(e.what());
        return;
    }
    // The handler runs outside the event handler that failed: nothing may escape it.
    try {
        VEDMainForm->AppEventException(sender, e);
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
