#pragma once
// An SMTP server on 127.0.0.1 for tests (tests/support/smtp_sink.py over aiosmtpd): it
// keeps every message it accepts with its envelope, refuses the recipients it is told
// to, accepts AUTH without TLS (but for the logins it is told to refuse), may answer
// the data slowly, or drop the connection when the data comes. Gone with the object.
#include "support/TempDir.h"
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace testsupport {

class SmtpSink {
public:
    // utf8: "offer" announces SMTPUTF8; "lenient" takes UTF-8 in commands unannounced;
    // empty: ASCII commands only.
    explicit SmtpSink(const QStringList& refused = {}, double delaySeconds = 0,
                      const QStringList& refusedLogins = {}, bool dropAtData = false, const QString& utf8 = QString());
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    QString port() const { return m_port; }
    // How many messages were accepted so far.
    int count() const;
    // Message n (from 1): the data as received, its envelope recipients and sender.
    QByteArray data(int n) const;
    QStringList recipients(int n) const;
    QString sender(int n) const;
    // The name the client gave in its EHLO before message n.
    QString helo(int n) const;
    QString emlPath(int n) const;
    // The logins given with AUTH, one a line ("PLAIN user").
    QString authLog() const;
    // Every MAIL and RCPT the server was given, taken or not ("RCPT a@b.ua"), in order.
    QStringList commands() const;
    // Message n read by Python's mail parser: "headers", "addresses", "parts" (see mail_parse.py).
    QJsonObject parsed(int n) const;
    // Keeps message n as mail/name.eml and mail/name.rcpt in the test output folder.
    void keep(int n, const QString& name) const;

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_port;
};

} // namespace testsupport
