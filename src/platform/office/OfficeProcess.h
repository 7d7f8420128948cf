#pragma once
// The session's office program: one headless LibreOffice process, started when a
// document first needs it, reached over a pipe through its UNO API, started again when
// it has died, and ended with the session. Documents are driven through TKWord and
// TKExcel; this is only the process and its connection.
#include "platform/Error.h"
#include <QString>
#include <functional>
#include <memory>

namespace office {

// A failure of the office program itself: it cannot be found or started, it died or
// stopped answering while it worked. The text is the user's message.
class OfficeError : public VedError {
public:
    using VedError::VedError;
};

// Where this computer's LibreOffice is.
struct OfficeInstallation {
    QString program;        // the "soffice" start script, symbolic links resolved
    QString programFolder;  // its folder (the office's "program" folder)
    bool writer = false;    // the text module is installed
    bool calc = false;      // the spreadsheet module is installed
    bool found() const { return !program.isEmpty(); }
};

// "soffice" (or "libreoffice") on the search path; nothing found when neither is there.
OfficeInstallation FindOfficeInstallation();

// The locale the office is started under (LANG and LC_ALL of its process alone): the
// user's when this computer has it and it is UTF-8, else C.UTF-8.
QByteArray OfficeLocaleName();

class OfficeProcess {
public:
    static OfficeProcess& instance();
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Makes sure the office runs and answers: starts it when it has not been started,
    // starts it again when it has died or its connection is broken. Throws OfficeError
    // (what went wrong, with the office's last words when it ended on its own).
    void ensureRunning();
    // Started, still running and answering (one call over the pipe).
    bool isRunning();
    // Lets the office do now what it does on its own once nobody calls it for a moment
    // (the work it leaves for idle time), so that a document open in it meets that work
    // at once. Throws OfficeError when the office does not live through it.
    void settle();
    // Ends the office: asks it to terminate, then ends its whole process group. Nothing
    // when it does not run.
    void stop();

    // The process group of the running office (0 when none): its processes all belong to it.
    qint64 processGroup() const;
    // How many times an office was started in this program.
    int startCount() const;

    // A call into the office that has not returned after this many seconds is taken as
    // hung: the office is ended and the call fails. 120 by default.
    void setCallTimeout(int seconds);
    int callTimeout() const;
    // Set by the watchdog when it ended a hung office; cleared by the next start.
    bool endedAsHung() const;

    struct Private;
    Private& internals() const { return *d; }

private:
    OfficeProcess();
    std::unique_ptr<Private> d;
};

// Ends the session's office (the session is over).
void StopOffice();

// The question put when the office program a setting names cannot be started while
// another one can ("…Спробувати запустити програму за умовчанням?"): true for Yes.
// Registered by the session's message service; without one the answer is No.
using StartQuestion = std::function<bool(const QString& text)>;
void SetStartQuestion(StartQuestion question);
bool AskStartQuestion(const QString& text);

// Told when an office is about to be started (true) and when that start has ended, well
// or not (false): starting takes seconds, and a window the user waits in shows it.
// Returns the notice it replaces, for the caller to put back.
using StartNotice = std::function<void(bool starting)>;
StartNotice SetStartNotice(StartNotice notice);
// Called again and again while an office starts (a few times a second), on the thread that
// waits for it: a window can be kept painted meanwhile. It may throw to give the start up.
// Returns the one it replaces, for the caller to put back.
using StartTick = std::function<void()>;
StartTick SetStartTick(StartTick tick);

} // namespace office
