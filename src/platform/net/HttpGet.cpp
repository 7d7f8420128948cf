#include "platform/net/HttpGet.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace net {

namespace {

size_t httpAppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

void httpGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

bool HttpGet(const QString& url, QByteArray& body, const Proxy& proxy, QString* error, int timeoutSeconds)
{
    body.clear();
    httpGlobalInit();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        if (error) *error = QStringLiteral("libcurl не ініціалізовано");
        return false;
    }
    CURL* c = curl.get();
    const QByteArray u = url.toUtf8();
    const QByteArray host = proxy.host.trimmed().toUtf8();
    const QByteArray login = proxy.login.toUtf8();
    const QByteArray password = proxy.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, httpAppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Vedarii");
    // Proxies from the environment never apply: only the settings name one.
    curl_easy_setopt(c, CURLOPT_PROXY, host.constData());
    if (!host.isEmpty()) {
        bool ok = false;
        const long port = proxy.port.trimmed().toLong(&ok);
        if (ok && port > 0) curl_easy_setopt(c, CURLOPT_PROXYPORT, port);
        if (!login.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, login.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, password.constData());
        }
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        body.clear();
        if (error) *error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        return false;
    }
    return true;
}

} // namespace net
