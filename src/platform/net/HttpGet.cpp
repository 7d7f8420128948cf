#include "platform/net/HttpGet.h"

#include "platform/SharedLibrary.h"

#include <curl/curl.h>

#include <memory>

namespace net {

namespace {

size_t httpAppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// libcurl is loaded on the first request rather than with the program: it brings some
// twenty libraries (TLS, Kerberos, LDAP) that every start would otherwise map and relocate
// for the rate page alone.
struct CurlApi {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    QString failure;   // why the library is not there
};

const CurlApi& curlApi()
{
    static const CurlApi api = [] {
        CurlApi a;
        platform::SharedLibrary library({"libcurl.so.4", "libcurl-gnutls.so.4"}, QStringLiteral("libcurl"));
        if (!library.isOpen() || !library.resolve("curl_global_init", a.globalInit) ||
            !library.resolve("curl_easy_init", a.easyInit) || !library.resolve("curl_easy_cleanup", a.easyCleanup) ||
            !library.resolve("curl_easy_setopt", a.easySetopt) ||
            !library.resolve("curl_easy_perform", a.easyPerform) ||
            !library.resolve("curl_easy_strerror", a.easyStrerror)) {
            a = CurlApi();
            a.failure = library.failure();
            return a;
        }
        a.globalInit(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

} // namespace

bool HttpGet(const QString& url, QByteArray& body, const Proxy& proxy, QString* error, int timeoutSeconds)
{
    body.clear();
    const CurlApi& api = curlApi();
    if (!api.easyInit) {
        if (error) *error = api.failure;
        return false;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) {
        if (error) *error = QStringLiteral("libcurl не ініціалізовано");
        return false;
    }
    CURL* c = curl.get();
    const auto setopt = api.easySetopt;
    const QByteArray u = url.toUtf8();
    const QByteArray host = proxy.host.trimmed().toUtf8();
    const QByteArray login = proxy.login.toUtf8();
    const QByteArray password = proxy.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    setopt(c, CURLOPT_URL, u.constData());
    setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    setopt(c, CURLOPT_MAXREDIRS, 5L);
    setopt(c, CURLOPT_FAILONERROR, 1L);
    setopt(c, CURLOPT_NOSIGNAL, 1L);
    setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    setopt(c, CURLOPT_TIMEOUT, long(timeoutSeconds));
    setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    setopt(c, CURLOPT_WRITEFUNCTION, httpAppendBody);
    setopt(c, CURLOPT_WRITEDATA, &body);
    setopt(c, CURLOPT_USERAGENT, "Vedarii");
    // Proxies from the environment never apply: only the settings name one.
    setopt(c, CURLOPT_PROXY, host.constData());
    if (!host.isEmpty()) {
        bool ok = false;
        const long port = proxy.port.trimmed().toLong(&ok);
        if (ok && port > 0) setopt(c, CURLOPT_PROXYPORT, port);
        if (!login.isEmpty()) {
            setopt(c, CURLOPT_PROXYUSERNAME, login.constData());
            setopt(c, CURLOPT_PROXYPASSWORD, password.constData());
        }
    }
    const CURLcode rc = api.easyPerform(c);
    if (rc != CURLE_OK) {
        body.clear();
        if (error) *error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : api.easyStrerror(rc));
        return false;
    }
    return true;
}

} // namespace net
