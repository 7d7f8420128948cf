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

    // Who holds the socket file name: nobody, this user (a socket of its own), or another
    // user (or a file that is not a socket).
    enum class Owner { None, Own, Other };

    // The per-user server name (a socket path): "VaroVERUrer_Command-<uid>" in
    // XDG_RUNTIME_DIR, or in the temporary folder without one.
    static QString serverName();
    static Owner socketOwner(const QString& name);
    // Why the program does not start when name is held by another user.
    static QString foreignSocketText(const QString& name);
    // The hand-over bytes for the arguments after the program name.
    static QByteArray handOverMessage(const QStringList& arguments);
    // Connects to a running first copy and writes message. False when no copy listens
    // (missing or stale socket), the socket is not this user's own, or the write failed.
    // Works before any application object.
    static bool handOver(const QString& name, const QByteArray& message, int timeoutMs = 3000);

    explicit SingleInstance(QObject* parent = nullptr, QString name = serverName());
    ~SingleInstance() override;

    // Becomes the first copy, or hands message over when another copy started meanwhile.
    // A socket left by a crashed copy is removed; one another user owns is never removed
    // nor connected to (Failed).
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

    QString m_name;
    QLocalServer* m_server = nullptr;
    QList<QByteArray> m_messages;
    QString m_failure;
};

} // namespace platform
