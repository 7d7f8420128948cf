/*
 * Fetches one page with a handle of its own, collecting the body block by block in the caller's
 * array. Any failure, including an HTTP error status, empties the body and puts libcurl's
 * explanation in error when the caller wants it.
 */
#include "platform/net/HttpGet.h"

#include "platform/net/CurlApi.h"

#include <memory>

namespace net {

namespace {

size_t httpAppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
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
    // Frees the handle on every way out.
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
    // Must outlive easyPerform, which writes into it. It starts zeroed so that an empty text can
    // be recognised below.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    setopt(c, CURLOPT_URL, u.constData());
    setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Turns a status of 400 or above into a failure, so that an error page is not taken for the
    // answer.
    setopt(c, CURLOPT_FAILONERROR, 1L);
    setopt(c, CURLOPT_NOSIGNAL, 1L);
    setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    // Limits the whole request, connecting included.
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
        // A port that is no positive number is passed over.
        if (ok && port > 0) setopt(c, CURLOPT_PROXYPORT, port);
        if (!login.isEmpty()) {
            setopt(c, CURLOPT_PROXYUSERNAME, login.constData());
            setopt(c, CURLOPT_PROXYPASSWORD, password.constData());
        }
    }
    const CURLcode rc = api.easyPerform(c);
    if (rc != CURLE_OK) {
        // Blocks may have arrived before the transfer broke.
        body.clear();
        if (error) *error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : api.easyStrerror(rc));
        return false;
    }
    return true;
}

} // namespace net
