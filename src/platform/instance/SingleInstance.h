#pragma once
// One running copy per user. The first copy listens on a local socket; a later copy
// hands its command over ("s", or "e" + its first argument, as UTF-8 bytes, no
// terminator, no length prefix) and ends. The first copy is woken by commandArrived().
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,     // listening: this is the first copy
        HandedOver, // another copy runs and received our message
        Failed     // neither: the socket could not be created
    };

    // Who holds the socket file name: nobody, this user (a socket of its own), this user with
    // something that is no socket (a file, a link, a folder left there), or another user.
    enum class Owner { None, Own, OwnNotSocket, Other };

    // The per-user server name (a socket path) "VaroVERUrer_Command-<uid>" followed by
    // suffix: in XDG_RUNTIME_DIR when that is a folder of this user's that nobody else may
    // write to, else in the user's private temporary folder (platform::UserTempFolder), never
    // in a folder others may write to, where anyone could take the name first. Empty when
    // there is no such folder, with why in *failure.
    static QString serverName(QString* failure = nullptr, const QString& suffix = QString());
    static Owner socketOwner(const QString& name);
    // Why the program does not start when name is held by another user.
    static QString foreignSocketText(const QString& name);
    // Why the program does not start when this user's own file, not a socket, holds name.
    static QString ownFileText(const QString& name);
    // The hand-over bytes for the arguments after the program name.
    static QByteArray handOverMessage(const QStringList& arguments);
    // Connects to a running first copy and writes message. False when no copy listens
    // (missing or stale socket), the socket is not this user's own, or the write failed.
    // Works before any application object.
    static bool handOver(const QString& name, const QByteArray& message, int timeoutMs = 3000);

    // Over the per-user server name.
    explicit SingleInstance(QObject* parent = nullptr);
    // Over name; an empty name (no folder for it) fails to start with noName as the reason.
    SingleInstance(QObject* parent, QString name, QString noName = QString());
    ~SingleInstance() override;

    // Becomes the first copy, or hands message over when another copy started meanwhile.
    // A socket left by a crashed copy is removed; one another user owns, or a file of this
    // user's that is no socket, is never removed nor connected to (Failed).
    Start start(const QByteArray& message);
    // Why start() failed, in the user's words; empty after a start that did not fail.
    const QString& failureText() const { return m_failure; }
    bool isListening() const;
    const QString& name() const { return m_name; }

    // The next message waiting, or an empty array when none is.
    QByteArray readMessage();
    int pendingCount() const { return int(m_messages.size()); }

Q_SIGNALS:
    // One wake-up per received message.
    void commandArrived();

private:
    void acceptConnections();
    void finishConnection(QLocalSocket* socket);
    Start failed();
    Start refused(Owner owner);

    QString m_name;
    QLocalServer* m_server = nullptr;
    QList<QByteArray> m_messages;
    QString m_failure;
    QString m_noName;
};

} // namespace platform
