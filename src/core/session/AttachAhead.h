#pragma once
// A start without the profile dialog attaches the database of the last session straight
// away. Its first attachment is the slowest step of the start (the embedded engine loads
// and readies the file), so it is begun at once in a thread of its own, while the
// application, the splash and the main window are made. The attachment is only kept
// (db::keepAttachment, under the start's hold): the database manager's check and the
// session attach as before and find the file ready, or take it over. Every check of the
// start still runs; a profile that cannot be read or attached here leaves the start as
// it would have been.
#include <QString>
#include <QStringList>
#include <memory>

namespace core {

// The note (db::Database::setNote) the attachment made ahead carries: the versions DB_VER
// holds with their date (a QStringList), read in its first transaction.
QString VersionsReadAheadNote();

// The statements the session's start runs on the database before the login (the periods,
// own firms and users). The attachment made ahead prepares them once: the tables, views
// and procedures they name are then read into the engine's cache off the main thread.
QStringList LookupStatementsOfTheStart();

class AttachAhead {
public:
    // Begins the attachment when the start will attach the last database straight away
    // with the embedded engine; nothing otherwise. The engine's configuration is prepared
    // here, in the calling thread (it sets the process's environment).
    AttachAhead();
    // Waits for the attachment to end.
    ~AttachAhead();
    AttachAhead(const AttachAhead&) = delete;
    AttachAhead& operator=(const AttachAhead&) = delete;

    // Whether an attachment was begun.
    bool started() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace core
