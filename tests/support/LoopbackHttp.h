#pragma once
// A web server of one page on 127.0.0.1 for tests: answers every request with the same
// bytes and keeps the requests it received. Runs in a thread of its own, on a free port.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace testsupport {

class LoopbackHttp {
public:
    // body is sent as it is, after a "200 OK" head with the content type.
    explicit LoopbackHttp(QByteArray body, QByteArray contentType = "text/html");
    ~LoopbackHttp();
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    int port() const;
    QString url(const QString& path = QStringLiteral("/kurs")) const;
    // Every request head received so far.
    QList<QByteArray> requests() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace testsupport
