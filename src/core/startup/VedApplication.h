#pragma once
// The application object. Qt has no application exception event: notify() catches what
// event handlers and slots throw and hands it to the main window's exception handler.
#include <QApplication>
#include <exception>
#include <functional>

class TVedApplication : public QApplication {
    Q_OBJECT
public:
    TVedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Ends the program: a start-up step that must end it calls this and then aborts
    // silently. Requested before the event loop runs, the loop is not entered at all.
    static void Terminate();
    static bool Terminated();
    // Forgets a termination request (each test case starts as a fresh program).
    static void ResetTerminated();
    // The program's event loop; Running() is true while it runs.
    static int Run();
    static bool Running();

    // The product's title, "Ведарій", as the application's name from the start: a window
    // without a title of its own (a message balloon, the progress window) is titled with
    // it, never with the program file's name. A session names the application with its
    // version once it opens (TD1::ProgramTitle). Both programs call it at their start.
    static void NameTheProgram();
};

// The handling behind notify(), usable with any application object: a silent abort is
// dropped, anything else goes to the main window's exception handler (without one, to the
// message dialog service).
void HandleApplicationException(QObject* sender, std::exception_ptr error);

// Runs the work of a slot of the program's windows (an action, a button); what it throws
// goes to HandleApplicationException with the sender here. Qt's own frames between the
// signal and the slot do not unwind an exception: past them it would leave their state
// stale and their guards leaked.
void RunGuardedSlot(QObject* sender, const std::function<void()>& work);
