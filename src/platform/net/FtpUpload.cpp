#include "platform/net/FtpUpload.h"

#include "platform/net/CurlApi.h"

#include <QFile>
#include <QUrl>

namespace net {

namespace {

size_t readFromFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

size_t ignoreOutput(char*, size_t size, size_t count, void*) { return size * count; }

// The folder as a URL path: each part encoded, empty parts skipped; a leading separator
// starts at the server's root ("%2F"), otherwise the login folder.
QByteArray folderPath(const QString& folder)
{
    QString f = folder;
    f.replace(u'\\', u'/');
    QByteArray path = f.startsWith(u'/') ? QByteArrayLiteral("%2F") : QByteArray();
    for (const QString& part : f.split(u'/', Qt::SkipEmptyParts)) path += QUrl::toPercentEncoding(part) + '/';
    return path;
}

} // namespace

FtpResult FtpStoreFile(const FtpTarget& target, const QString& localPath, const QString& remoteName)
{
    FtpResult result;
    const CurlApi& api = curlApi();
    if (!api.easyInit) {
        result.reason = api.failure;
        return result;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = QStringLiteral("файл %1 не прочитано: %2").arg(localPath, file.errorString());
        return result;
    }
    CURL* curl = api.easyInit();
    if (!curl) {
        result.reason = QStringLiteral("libcurl не запустився");
        return result;
    }
    const bool firewall = !target.firewallHost.trimmed().isEmpty();
    const QString host = firewall ? target.firewallHost.trimmed() : target.host.trimmed();
    const QString port = (firewall ? target.firewallPort : target.port).trimmed();
    const QByteArray url = "ftp://" + QUrl::toPercentEncoding(host, "[]:") + (port.isEmpty() ? QByteArray() : ":" + port.toLatin1()) +
                           "/" + folderPath(target.folder) + QUrl::toPercentEncoding(remoteName);
    QString user = target.login;
    if (firewall) {
        user += QLatin1Char('@') + target.host.trimmed();
        if (!target.port.trimmed().isEmpty()) user += QLatin1Char(':') + target.port.trimmed();
    }
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passBytes = target.password.toUtf8();
    const QByteArray acct = target.firewallPassword.toUtf8();
    api.easySetopt(curl, CURLOPT_URL, url.constData());
    api.easySetopt(curl, CURLOPT_USERNAME, userBytes.constData());
    api.easySetopt(curl, CURLOPT_PASSWORD, passBytes.constData());
    if (firewall && !acct.isEmpty()) api.easySetopt(curl, CURLOPT_FTP_ACCOUNT, acct.constData());
    api.easySetopt(curl, CURLOPT_UPLOAD, 1L);
    api.easySetopt(curl, CURLOPT_READFUNCTION, readFromFile);
    api.easySetopt(curl, CURLOPT_READDATA, &file);
    api.easySetopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, ignoreOutput);
    api.easySetopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    api.easySetopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);

    QByteArray proxy;
    const QString type = target.proxyType.trimmed();
    const QByteArray proxyAddress = target.proxyHost.trimmed().toUtf8() +
                                    (target.proxyPort.trimmed().isEmpty() ? QByteArray() : ":" + target.proxyPort.trimmed().toLatin1());
    if (type == QLatin1String("Socks5")) proxy = "socks5://" + proxyAddress;
    else if (type == QLatin1String("Socks4")) proxy = "socks4://" + proxyAddress;
    else if (type == QLatin1String("HTTP Tunnel")) proxy = "http://" + proxyAddress;
    const QByteArray proxyUser = target.proxyLogin.toUtf8();
    const QByteArray proxyPass = target.proxyPassword.toUtf8();
    if (!proxy.isEmpty() && !target.proxyHost.trimmed().isEmpty()) {
        api.easySetopt(curl, CURLOPT_PROXY, proxy.constData());
        if (type == QLatin1String("HTTP Tunnel")) api.easySetopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!proxyUser.isEmpty()) {
            api.easySetopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            api.easySetopt(curl, CURLOPT_PROXYPASSWORD, proxyPass.constData());
        }
    } else {
        api.easySetopt(curl, CURLOPT_PROXY, "");
        if (!target.passive) {
            // The old PORT command, as the firewall and active mode of the profile ask.
            api.easySetopt(curl, CURLOPT_FTPPORT, "-");
            api.easySetopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
        }
    }
    const CURLcode code = api.easyPerform(curl);
    if (code == CURLE_OK) {
        result.stored = true;
    } else {
        long response = 0;
        api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response);
        result.loginRefused = code == CURLE_LOGIN_DENIED;
        result.reason = QString::fromUtf8(api.easyStrerror(code));
        if (response > 0) result.reason += QStringLiteral(" (відповідь сервера %1)").arg(response);
    }
    api.easyCleanup(curl);
    return result;
}

} // namespace net
