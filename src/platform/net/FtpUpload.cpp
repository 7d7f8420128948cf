/*
 * Stores, lists, fetches and deletes files on an FTP server through libcurl. FtpStoreFile opens a
 * handle for one upload and closes it, while FtpSession holds one handle for its lifetime and
 * sends each request through perform. Both build their URLs from ftpServerUrl and folderPath and
 * take login, proxy and mode from ftpConfigure, so a change there reaches uploads and sessions
 * alike. Failures come back as text and flags, with the server's answer code where there was one.
 */
#include "platform/net/FtpUpload.h"

#include "platform/net/CurlApi.h"

#include <QFile>
#include <QUrl>

namespace net {

namespace {

// libcurl's read callback: 0 at the end of the file ends the upload. A read error must become the
// abort code, since -1 turned into size_t would look like a huge byte count.
size_t readFromFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// Claims the whole block as taken, because a smaller count makes libcurl fail the transfer.
// Without a write callback libcurl would print the data to standard output.
size_t ignoreOutput(char*, size_t size, size_t count, void*) { return size * count; }

// The folder as a URL path: each part encoded, empty parts skipped; a leading separator
// starts at the server's root ("%2F"), otherwise the login folder.
QByteArray folderPath(const QString& folder)
{
    // "in\my docs" gives "in/my%20docs/" and "\in" gives "%2Fin/". Each part brings its own
    // closing slash, so a file name can be appended directly.
    QString f = folder;
    f.replace(u'\\', u'/');
    QByteArray path = f.startsWith(u'/') ? QByteArrayLiteral("%2F") : QByteArray();
    for (const QString& part : f.split(u'/', Qt::SkipEmptyParts)) path += QUrl::toPercentEncoding(part) + '/';
    return path;
}

// "ftp://host:port/" of the server, or of the firewall that stands before it.
QByteArray ftpServerUrl(const FtpTarget& target)
{
    const bool firewall = !target.firewallHost.trimmed().isEmpty();
    const QString host = firewall ? target.firewallHost.trimmed() : target.host.trimmed();
    const QString port = (firewall ? target.firewallPort : target.port).trimmed();
    // Brackets and colons stay unencoded so that an IPv6 address in brackets remains readable as a
    // host. With no port given, libcurl takes the FTP default.
    return "ftp://" + QUrl::toPercentEncoding(host, "[]:") + (port.isEmpty() ? QByteArray() : ":" + port.toLatin1()) + "/";
}

// Login (through the firewall when one is named), the proxy or the active mode, the folder
// entered part by part and created where missing. libcurl keeps its own copies of the texts.
void ftpConfigure(const CurlApi& api, CURL* curl, const FtpTarget& target)
{
    const bool firewall = !target.firewallHost.trimmed().isEmpty();
    QString user = target.login;
    if (firewall) {
        // The URL names the firewall, so the real server travels in the user name: login "anna",
        // host "files" and port "2121" become "anna@files:2121".
        user += QLatin1Char('@') + target.host.trimmed();
        if (!target.port.trimmed().isEmpty()) user += QLatin1Char(':') + target.port.trimmed();
    }
    api.easySetopt(curl, CURLOPT_USERNAME, user.toUtf8().constData());
    api.easySetopt(curl, CURLOPT_PASSWORD, target.password.toUtf8().constData());
    const QByteArray acct = target.firewallPassword.toUtf8();
    if (firewall && !acct.isEmpty()) api.easySetopt(curl, CURLOPT_FTP_ACCOUNT, acct.constData());
    // Options are passed through a variadic function, which does no conversion of its own, so
    // numeric values must already be long. A folder that cannot be entered is created and entered
    // again.
    api.easySetopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    // One CWD for each part of the path, so a missing folder is found and made at its own level.
    api.easySetopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);

    QByteArray proxy;
    const QString type = target.proxyType.trimmed();
    const QByteArray proxyAddress = target.proxyHost.trimmed().toUtf8() +
                                    (target.proxyPort.trimmed().isEmpty() ? QByteArray() : ":" + target.proxyPort.trimmed().toLatin1());
    // Any other type leaves proxy empty, and the connection is then direct.
    if (type == QLatin1String("Socks5")) proxy = "socks5://" + proxyAddress;
    else if (type == QLatin1String("Socks4")) proxy = "socks4://" + proxyAddress;
    else if (type == QLatin1String("HTTP Tunnel")) proxy = "http://" + proxyAddress;
    if (!proxy.isEmpty() && !target.proxyHost.trimmed().isEmpty()) {
        api.easySetopt(curl, CURLOPT_PROXY, proxy.constData());
        if (type == QLatin1String("HTTP Tunnel")) api.easySetopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!target.proxyLogin.isEmpty()) {
            api.easySetopt(curl, CURLOPT_PROXYUSERNAME, target.proxyLogin.toUtf8().constData());
            api.easySetopt(curl, CURLOPT_PROXYPASSWORD, target.proxyPassword.toUtf8().constData());
        }
    } else {
        api.easySetopt(curl, CURLOPT_PROXY, "");
        if (!target.passive) {
            // The old PORT command, as the firewall and active mode of the profile ask.
            api.easySetopt(curl, CURLOPT_FTPPORT, "-");
            api.easySetopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
        }
    }
}

// The failure of a transfer in words, with the server's answer code.
QString ftpFailureText(const CurlApi& api, CURL* curl, CURLcode code)
{
    // Stays 0 when the server never answered, and the text then carries only libcurl's reason.
    long response = 0;
    api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    QString reason = QString::fromUtf8(api.easyStrerror(code));
    if (response > 0) reason += QStringLiteral(" (відповідь сервера %1)").arg(response);
    return reason;
}

} // namespace

// Checks the library, then the local file, then the handle, so an unreadable file is reported
// before any connection is made. The transfer runs to its end inside easyPerform, which is why the
// local file object and URL can be lent to libcurl by address.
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
    const QByteArray url = ftpServerUrl(target) + folderPath(target.folder) + QUrl::toPercentEncoding(remoteName);
    ftpConfigure(api, curl, target);
    api.easySetopt(curl, CURLOPT_URL, url.constData());
    api.easySetopt(curl, CURLOPT_UPLOAD, 1L);
    api.easySetopt(curl, CURLOPT_READFUNCTION, readFromFile);
    api.easySetopt(curl, CURLOPT_READDATA, &file);
    // The size is announced before sending. The cast to curl_off_t is required by the variadic
    // call and keeps files over 2 GB correct.
    api.easySetopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, ignoreOutput);
    const CURLcode code = api.easyPerform(curl);
    if (code == CURLE_OK) {
        result.stored = true;
    } else {
        result.loginRefused = code == CURLE_LOGIN_DENIED;
        // Must come before easyCleanup, since the answer code is read from the handle.
        result.reason = ftpFailureText(api, curl, code);
    }
    api.easyCleanup(curl);
    return result;
}

// ---------------------------------------------------------------- fetching

static size_t ftpAppendListing(char* buffer, size_t size, size_t count, void* out)
{
    // A listing arrives in blocks that may cut a name in two, so the blocks are only joined here
    // and split into names after the transfer.
    static_cast<QByteArray*>(out)->append(buffer, qsizetype(size * count));
    return size * count;
}

// libcurl's write callback: a failed write returns 0, which differs from the size offered and so
// stops the transfer with an error.
static size_t ftpWriteFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->write(buffer, qint64(size * count));
    return n < 0 ? 0 : size_t(n);
}

// Makes only the handle; the connection comes with the first request. When the handle cannot be
// made, m_reason keeps the cause and each later perform returns false without changing it.
FtpSession::FtpSession(const FtpTarget& target) : m_target(target)
{
    const CurlApi& api = curlApi();
    if (!api.easyInit) {
        m_reason = api.failure;
        return;
    }
    m_curl = api.easyInit();
    if (!m_curl) m_reason = QStringLiteral("libcurl не запустився");
}

// Closing the handle also closes the connection kept between requests.
FtpSession::~FtpSession()
{
    if (m_curl) curlApi().easyCleanup(static_cast<CURL*>(m_curl));
}

// Runs one request: the options are cleared, the common ones set again, then setup adds those of
// this request. Whatever setup hands over by address must live until perform returns. A success
// leaves the reason and both flags of an earlier failure as they were.
bool FtpSession::perform(const QByteArray& url, const std::function<void(void*)>& setup)
{
    if (!m_curl) return false;
    const CurlApi& api = curlApi();
    CURL* curl = static_cast<CURL*>(m_curl);
    // One handle keeps the control connection between the requests of a session.
    api.easyReset(curl);
    ftpConfigure(api, curl, m_target);
    api.easySetopt(curl, CURLOPT_URL, url.constData());
    // Called after ftpConfigure so that a request can override a common option, as IsFolder does
    // with folder creation.
    setup(curl);
    const CURLcode code = api.easyPerform(curl);
    if (code == CURLE_OK) return true;
    // Both flags are rewritten on each failed transfer, so a refused login does not linger when
    // the next failure is a refused folder.
    m_loginRefused = code == CURLE_LOGIN_DENIED;
    m_folderRefused = code == CURLE_REMOTE_ACCESS_DENIED;
    m_reason = ftpFailureText(api, curl, code);
    return false;
}

// The names are cleared first, so a failed listing leaves the list empty. The closing slash of the
// folder's URL makes libcurl list it rather than fetch it as a file.
bool FtpSession::ListNames(QStringList& names)
{
    names.clear();
    QByteArray listing;
    const bool ok = perform(ftpServerUrl(m_target) + folderPath(m_target.folder), [&](void* curl) {
        const CurlApi& api = curlApi();
        api.easySetopt(static_cast<CURL*>(curl), CURLOPT_DIRLISTONLY, 1L);
        api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, ftpAppendListing);
        api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEDATA, &listing);
    });
    if (!ok) return false;
    // "a.txt\r\nb.txt\r\n" splits into "a.txt\r", "b.txt\r" and an empty rest: the carriage
    // returns are cut and the rest skipped, leaving two names.
    for (const QByteArray& line : listing.split('\n')) {
        QByteArray name = line;
        if (name.endsWith('\r')) name.chop(1);
        if (!name.isEmpty()) names << QString::fromUtf8(name);
    }
    return true;
}

// Tries to list the name as a folder; the slash after it makes libcurl enter it. A false answer
// covers every failure, a lost connection included, not just a plain file.
bool FtpSession::IsFolder(const QString& remoteName)
{
    QByteArray listing;
    // A refusal is an ordinary answer to this probe, so the last real failure is saved here and
    // put back afterwards.
    const QString reason = m_reason;
    const bool loginRefused = m_loginRefused;
    const bool folderRefused = m_folderRefused;
    const bool ok = perform(ftpServerUrl(m_target) + folderPath(m_target.folder) + QUrl::toPercentEncoding(remoteName) + '/',
                            [&](void* curl) {
                                const CurlApi& api = curlApi();
                                // A probe makes nothing.
                                api.easySetopt(static_cast<CURL*>(curl), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
                                api.easySetopt(static_cast<CURL*>(curl), CURLOPT_DIRLISTONLY, 1L);
                                api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, ftpAppendListing);
                                api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEDATA, &listing);
                            });
    m_reason = reason;
    m_loginRefused = loginRefused;
    m_folderRefused = folderRefused;
    return ok;
}

// The local file is opened before the server is asked, so an unwritable path costs no request.
// Opening empties a file already there, and a failed transfer removes it.
bool FtpSession::Retrieve(const QString& remoteName, const QString& localPath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_reason = QStringLiteral("файл %1 не записано: %2").arg(localPath, file.errorString());
        return false;
    }
    const bool ok = perform(ftpServerUrl(m_target) + folderPath(m_target.folder) + QUrl::toPercentEncoding(remoteName),
                            [&](void* curl) {
                                const CurlApi& api = curlApi();
                                api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, ftpWriteFile);
                                api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEDATA, &file);
                            });
    file.close();
    // A transfer cut short leaves no part of the file behind.
    if (!ok) file.remove();
    return ok;
}

bool FtpSession::Delete(const QString& remoteName)
{
    // DELE runs before the folder is entered, so it names the file by its path from the
    // login folder (or from the root, for a folder that starts with a separator).
    QString folder = m_target.folder;
    folder.replace(u'\\', u'/');
    // Folder "\in\old" and name "a.txt" give "DELE /in/old/a.txt". The path is plain text here,
    // without the percent encoding of URLs.
    QString path = folder.startsWith(u'/') ? QStringLiteral("/") : QString();
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) path += part + u'/';
    const QByteArray command = "DELE " + (path + remoteName).toUtf8();
    curl_slist* quote = curlApi().slistAppend(nullptr, command.constData());
    // The URL names only the server, so deleting neither enters nor creates the target's folder. A
    // refused DELE fails the request.
    const bool ok = perform(ftpServerUrl(m_target), [&](void* curl) {
        const CurlApi& api = curlApi();
        api.easySetopt(static_cast<CURL*>(curl), CURLOPT_QUOTE, quote);
        // Without this libcurl would go on to list the login folder after the command.
        api.easySetopt(static_cast<CURL*>(curl), CURLOPT_NOBODY, 1L);
        api.easySetopt(static_cast<CURL*>(curl), CURLOPT_WRITEFUNCTION, ignoreOutput);
    });
    // libcurl keeps a pointer to the list, not a copy, so it may be freed only after the request.
    // The next perform resets the handle before that pointer could be used again.
    curlApi().slistFreeAll(quote);
    return ok;
}

} // namespace net
