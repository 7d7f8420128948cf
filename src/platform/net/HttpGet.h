#pragma once
// One HTTP (or HTTPS) GET through libcurl, optionally through a proxy: the body of a page
// the program reads (the national bank's exchange rates).
#include <QByteArray>
#include <QString>

namespace net {

struct Proxy {
    QString host;       // empty: no proxy
    QString port;       // empty: the proxy's default
    QString login;
    QString password;
};

// True when the server answered with success; body then holds the page. A failure leaves
// body empty and, when error is given, tells why (never with the password).
bool HttpGet(const QString& url, QByteArray& body, const Proxy& proxy = {}, QString* error = nullptr,
             int timeoutSeconds = 30);

} // namespace net
