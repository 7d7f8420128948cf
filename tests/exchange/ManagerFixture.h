#pragma once
// A computer of the test's own for the database manager: the common folder with the
// manager's files, the engine's alias file, a program folder with the scripts, the
// embedded engine, and every message recorded.
#include "exchange/manager/DatabaseManager.h"
#include "support/TestDb.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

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
