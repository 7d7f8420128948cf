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

    // The per-user server name (a socket path) of "VaroVERUrer_Command".
    static QString serverName();
    // The hand-over bytes for the arguments after the program name.
    static QByteArray handOverMessage(const QStringList& arguments);
    // Connects to a running first copy and writes message. False when no copy listens
    // (missing or stale socket) or the write failed. Works before any application object.
    static bool handOver(const QString& name, const QByteArray& message, int timeoutMs = 3000);

    explicit SingleInstance(QObject* parent = nullptr, QString name = serverName());
    ~SingleInstance() override;

    // Becomes the first copy, or hands message over when another copy started meanwhile.
    // A socket left by a crashed copy is removed.
    Start start(const QByteArray& message);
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

    QString m_name;
    QLocalServer* m_server = nullptr;
    QList<QByteArray> m_messages;
};

} // namespace platform
