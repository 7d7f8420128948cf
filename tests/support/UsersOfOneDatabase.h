#pragma once
// Several users of one database, each with a session of his own: a database (a fresh
// embedded file or one on the test server), the program's shared parts for a process,
// and one user's session, which is the program's session data module while he works.
#include "core/settings/SettingsList.h"

#include <QString>
#include <functional>
#include <memory>

class TD1;
class TD2;
class TVEDMainForm;

namespace testsupport {

class MessageRecorder;

// Users kFirstUser … kFirstUser + kUserCount - 1 ("Оксана", "Петро", "Ганна", "Іван"),
// each with every right.
constexpr int kFirstUser = 7;
constexpr int kUserCount = 4;

// A fresh database on the test server ("host/port:path"); empty without a test server.
QString ServerDatabase(const QString& fileName);
void DropServerDatabase(const QString& database);
// Attaches the session to a database file (embedded) or to one on a server.
void ConnectTo(TD1& session, const QString& database);
// Runs prepare in a write of a session of its own on the database, which stays the
// program's session meanwhile.
void PrepareDatabase(const QString& database, const std::function<void(TD1& session)>& prepare);
// The users above, inside the caller's write.
void AddUsers(TD1& session);

// What every user of a process shares: the main window, the framework's data module, the
// windows registered by registerWindows, a recorder that answers every message.
class UsersProgram {
public:
    explicit UsersProgram(const std::function<void()>& registerWindows);
    ~UsersProgram();
    MessageRecorder& messages() const;

private:
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TVEDMainForm> m_main;
    std::unique_ptr<TD2> m_d2;
};

// One user's session on the database: own firm 101 of period 1.
class DatabaseUser {
public:
    DatabaseUser(UsersProgram& program, const QString& database, int user);
    ~DatabaseUser();
    TD1& session() const;
    const core::SettingsList& settings() const { return m_settings; }
    // The program's session becomes this user's.
    void activate();

protected:
    UsersProgram& program() const { return m_program; }

private:
    UsersProgram& m_program;
    std::unique_ptr<TD1> m_session;
    core::SettingsList m_settings;
};

} // namespace testsupport
