#pragma once
// A scripted POP3 server on 127.0.0.1 for tests (tests/support/pop3_server.py): it serves
// the messages it is given to one user (USER/PASS, or APOP when asked), fails the RETR
// of chosen messages, and records every command and the deletions QUIT made take effect.
#include "support/TempDir.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace testsupport {

class Pop3Server {
public:
    struct Options {
        QString user = QStringLiteral("user");
        QString password = QStringLiteral("secret");
        bool apop = false;
        QList<int> failRetr;
    };
    Pop3Server(const QList<QByteArray>& messages, const Options& options);
    explicit Pop3Server(const QList<QByteArray>& messages) : Pop3Server(messages, Options()) {}
    ~Pop3Server();
    Pop3Server(const Pop3Server&) = delete;
    Pop3Server& operator=(const Pop3Server&) = delete;

    QString port() const { return m_port; }
    // Every command received, in order ("RETR 8"; PASS and APOP without their secret).
    QStringList commands() const;
    // The numbers deleted when a session ended with QUIT.
    QStringList deleted() const;

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_port;
};

} // namespace testsupport
