#pragma once
// Private state of the session data module, shared by its implementation files.
#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/data/MemDataSet.h"

#include <QHash>
#include <QSet>
#include <functional>

class QTimer;

struct TD1::Private {
    db::Database database;
    db::Transaction readTr{database, db::Transaction::readParams()};
    db::Transaction writeTr{database, db::Transaction::writeParams()};
    db::Query writeQuery{database, writeTr};
    db::Query lookupQuery{database, readTr};
    db::Query rq1{database, readTr};
    bool embedded = true;
    bool writeCursor = false;
    int writeLockTimeout = 0;   // seconds
    QueryCallback afterOpenHook;
    quint64 changeSerial = 0;

    // ===== Each block below belongs to one area; add members only inside your own block. =====
    // --- [profiles, start-up and shut-down] ---
    std::unique_ptr<data::MemDataSet> profiles;   // DBCDS
    int currentProfileKey = 0;
    bool sessionOpen = false;
    bool attachTested = false;   // the database stays attached from the profile's test
    QTimer* startTimer = nullptr;
    QHash<QString, db::Query*> lookups;           // by data source name
    bool deferLookups = false;                    // the start-up opens only the lookups it reads itself
    QHash<QString, std::function<void()>> pendingLookups;   // the others: opened on first use
    // The checks of the directories the start-up leaves until the main window is drawn,
    // each once, in the order asked.
    bool deferStartChecks = false;
    QList<QPair<QString, std::function<void()>>> pendingStartChecks;
    void deferStartCheck(const QString& key, std::function<void()> check)
    {
        for (const auto& pending : pendingStartChecks)
            if (pending.first == key) return;
        pendingStartChecks.append({key, std::move(check)});
    }
    void runPendingStartChecks()
    {
        while (!pendingStartChecks.isEmpty()) {
            const std::function<void()> check = pendingStartChecks.takeFirst().second;
            check();
        }
    }
    // --- [end profiles, start-up and shut-down] ---
    // --- [settings stores] ---
    // Declared after the connection, so freed before it.
    struct SettingsStores;
    struct SettingsStoresDeleter {
        void operator()(SettingsStores* stores) const;
    };
    std::unique_ptr<SettingsStores, SettingsStoresDeleter> settingsStores;
    // --- [end settings stores] ---
    // --- [settings list and computer settings] ---
    QSet<QString> officeWarnings;   // the office-program warnings shown in this session
    // --- [end settings list and computer settings] ---
    // --- [session data helpers] ---
    // Made on first use; declared after the connection, so freed before it.
    struct DataHelpers;
    struct DataHelpersDeleter {
        void operator()(DataHelpers* helpers) const;
    };
    std::unique_ptr<DataHelpers, DataHelpersDeleter> dataHelpers;
    // --- [end session data helpers] ---
    // --- [window, file-security and service helpers] ---
    // --- [end window, file-security and service helpers] ---
    // --- [rights and login] ---
    QStringList userRights = QStringList(7, QString());  // read, write, insert, edit, delete, print, export
    QString allowedPeriods;
    QString allowedMyFirms;
    QString nextLoginReason;                             // told by the next login dialog
    bool loggedIn = false;                               // a login went through: the next one changes the user
    int userLogKey = 0;                                  // the open USER_LOG row
    bool deferLoginLog = false;                          // the start-up writes the row after the window shows
    int pendingLogUser = 0;                              // a login whose row is not written yet
    QDateTime pendingLogTime;
    // --- [end rights and login] ---
    // --- [current period, own firm and user] ---
    std::unique_ptr<data::MemDataSet> pfilter;     // PFilterCDS
    QDateTime firmListLoadTime;                     // invalid: the next open reloads
    QStringList cityList;
    std::function<QString()> menuKeyGet;
    std::function<void(const QString&)> menuKeySelect;
    bool inPFilterChange = false;
    // --- [end current period, own firm and user] ---
    // --- [default directory data] ---
    // --- [end default directory data] ---
    // --- [report-variable dictionary] ---
    // --- [end report-variable dictionary] ---
    // --- [menu form] ---
    QWidget* menuForm = nullptr;   // cleared when the form goes
    // --- [end menu form] ---
    // --- [form state] ---
    // --- [end form state] ---
    // --- [choices of the pickers] ---
    int selectedKey = 0;
    QString selectedText;
    // --- [end choices of the pickers] ---
    // --- [dataset and editor operations] ---
    // --- [end dataset and editor operations] ---
    // --- [goods-line operations] ---
    // --- [end goods-line operations] ---
    // --- [server options and connection test] ---
    // --- [end server options and connection test] ---
    // --- [report engine] ---
    // Made on first use; declared after the connection, so freed before it.
    struct ReportObjects;
    struct ReportObjectsDeleter {
        void operator()(ReportObjects* objects) const;
    };
    std::unique_ptr<ReportObjects, ReportObjectsDeleter> reportObjects;
    // --- [end report engine] ---
    // --- [dataset merge, source-list fields and sum dialog] ---
    double selectedSum = 0;
    // --- [end dataset merge, source-list fields and sum dialog] ---
};
