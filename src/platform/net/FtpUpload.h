#pragma once
// One file stored on an FTP server through libcurl: login, passive (EPSV, then PASV) or
// active mode with the old PORT command, the folder entered part by part and created where
// missing, then STOR. A SOCKS5, SOCKS4 or HTTP-tunnel proxy carries both connections (always
// passive then: an active data connection cannot come back through a proxy). A firewall host
// is logged into as "user@host:port" with the user's password, and ACCT with the firewall's
// password when one is given.
#include <QString>
#include <QStringList>

#include <functional>

namespace net {

struct FtpTarget {
    QString host;
    QString port;
    QString login;
    QString password;
    bool passive = true;
    QString folder;          // parts separated by "/" or "\"; a leading one means the root
    QString firewallHost;    // empty: no firewall
    QString firewallPort;
    QString firewallLogin;
    QString firewallPassword;
    QString proxyType;       // "Socks5", "Socks4", "HTTP Tunnel"; anything else: none
    QString proxyHost;
    QString proxyPort;
    QString proxyLogin;
    QString proxyPassword;
};

struct FtpResult {
    bool stored = false;
    bool loginRefused = false;
    QString reason;   // the server's or the connection's failure
};

// Stores the local file under remoteName in the target's folder. Never shows anything.
FtpResult FtpStoreFile(const FtpTarget& target, const QString& localPath, const QString& remoteName);

// The files of a server folder fetched and removed: the names of the folder (NLST, the
// folder created where missing), one file retrieved, one deleted. Each request logs in as
// FtpStoreFile does; the session keeps one connection where the server lets it. Reason()
// holds the last failure. Never shows anything.
class FtpSession {
public:
    explicit FtpSession(const FtpTarget& target);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    bool ListNames(QStringList& names);
    // Writes the remote file to localPath; a failed transfer leaves no file there.
    bool Retrieve(const QString& remoteName, const QString& localPath);
    bool Delete(const QString& remoteName);
    // Whether the name is a folder of the target's folder (entered, never created).
    bool IsFolder(const QString& remoteName);
    const QString& Reason() const { return m_reason; }
    bool LoginRefused() const { return m_loginRefused; }
    // The last failure was the server refusing to enter or make a folder.
    bool FolderRefused() const { return m_folderRefused; }

private:
    bool perform(const QByteArray& url, const std::function<void(void*)>& setup);
    FtpTarget m_target;
    void* m_curl = nullptr;
    QString m_reason;
    bool m_loginRefused = false;
    bool m_folderRefused = false;
};

} // namespace net
