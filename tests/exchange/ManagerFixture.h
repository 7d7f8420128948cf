#pragma once
// A computer of the test's own for the database manager: the common folder with the
// manager's files, the engine's alias file, a program folder with the scripts, the
// embedded engine, and every message recorded.
#include "exchange/manager/DatabaseManager.h"
#include "platform/db/Database.h"
#include "platform/db/Services.h"
#include "support/TestDb.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

// A user who writes to a database while the manager works on it: a row of DB_VER on an
// attachment of his own each time he is asked, and, once started, without pause on a thread
// of his own until stopped. What he committed is kept; what the database refused too.
class WritingUser {
public:
    explicit WritingUser(db::ConnectParams params, QString tag);
    ~WritingUser();
    WritingUser(const WritingUser&) = delete;
    WritingUser& operator=(const WritingUser&) = delete;

    // Attaches, inserts a row, commits and detaches. False when the database refused it.
    bool writeOnce();
    void startWriting();
    void stop();
    // The rows committed (their DB_VERSION), and the refusals of the engine in the order met.
    QStringList committed() const;
    QList<db::DbError> refusals() const;
    // Of committed, those the database does not hold now.
    QStringList missingFrom(const db::ConnectParams& database) const;

    // Hooks for the steps of a restore (DatabaseManager::SetRestoreStepHook). At each step
    // from `from` on he tries to write, which must be refused, as by the administrator's
    // shutdown until the file is moved aside for the swap (step 7); steps gets those met.
    std::function<void(int)> refusedAtEachStep(QList<int>& steps, int from = 1);
    // At step 4 another program brings file online through the service (another manager's
    // «Відключити», the engine's tools), and he writes a row.
    std::function<void(int)> writesOnceOpenedMeanwhile(const db::ServiceParams& service, const QString& file);

private:
    void refused(const db::DbError& e);

    db::ConnectParams m_params;
    QString m_tag;
    mutable std::mutex m_lock;
    QStringList m_committed;
    QList<db::DbError> m_refusals;
    int m_next = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class WritingUser;

class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A manager with its files loaded and its first-run values in place, no wizard.
    std::unique_ptr<exchange::DatabaseManager> makeManager();
    // A profile appended (with its task settings, when given) and posted; the manager's files saved.
    void addProfile(exchange::DatabaseManager& m, const QString& name, const QString& alias, const QString& path,
                    const QString& ini = QString());
    // A folder of the test's own that holds the server's utilities (gbak and isql-fb, links
    // to the system's), with a trailing "/"; empty, with a failure, when they are missing.
    QString ownUtilitiesFolder();
    // A database of the schema (sql/ved.sql) at path, with a few rows to tell it by.
    QString makeDatabase(const QString& path);

    // Names of DB_VER in key order of the file (DB_VERSION ordered).
    static QStringList versionNames(const QString& database);
    // Log rows of the manager as "Name|Description".
    static QStringList logRows(exchange::DatabaseManager& m);
    static QByteArray readBytes(const QString& file);
    static void writeBytes(const QString& file, const QByteArray& bytes);
    // Runs a statement on its own attachment and commits.
    static void execute(const QString& database, const QString& sql);
    static int countRows(const QString& database, const QString& sql);
    // The compression of alias run while users of the database (reached by p) try to write:
    // one without pause, one at every step of its restore. It succeeds with no message, every
    // try after its start is refused, and no row committed is lost.
    void compressWhileUsersWrite(exchange::DatabaseManager& m, const QString& alias, const db::ConnectParams& p);
    // After an operation on database that stopped: online, no file of the operation beside it,
    // the one row of the user who wrote meanwhile (when given) kept, and otherwise what it held
    // before (its text by DumpDatabaseText); the user's row is taken away again.
    static void expectOnlineAndWhole(const QString& database, const QString& before, const WritingUser* wrote = nullptr);

    // What the recording "systemctl" on PATH was asked, one call a line; whether it answers.
    QStringList systemctlCalls() const;
    void setSystemdAnswers(bool answers);
    QString unitFolder() const;

    std::unique_ptr<testsupport::ProgramEnvironment> env;
    std::unique_ptr<testsupport::MessageRecorder> messages;

private:
    QByteArray m_home;
    QByteArray m_configHome;
    QByteArray m_path;
};
