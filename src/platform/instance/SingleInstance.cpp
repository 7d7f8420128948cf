#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace platform {

namespace {
constexpr char kSingleInstanceBase[] = "VaroVERUrer_Command";
}

QString SingleInstance::serverName()
{
    // A socket path, not a bare name: Qt would put a bare name into the shared temp folder
    // where the copies of different users would meet.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QLatin1String(kSingleInstanceBase));
    return QDir(QDir::tempPath())
        .filePath(QLatin1String(kSingleInstanceBase) + QLatin1Char('-') + QString::number(::getuid()));
}

QByteArray SingleInstance::handOverMessage(const QStringList& arguments)
{
    if (arguments.isEmpty()) return QByteArrayLiteral("s");
    return QByteArrayLiteral("e") + arguments.first().toUtf8();
}

bool SingleInstance::handOver(const QString& name, const QByteArray& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs)) return false;
    if (socket.write(message) != message.size()) return false;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Closing the connection marks the end of the message for the first copy.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::SingleInstance(QObject* parent, QString name)
    : QObject(parent), m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) m_server->close(); // removes the socket file
}

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

SingleInstance::Start SingleInstance::start(const QByteArray& message)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // No socket options: with them Qt binds in a scratch folder and renames the socket
        // into place, silently taking the name from a copy that listens already.
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (m_server->listen(m_name)) return Start::First;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) return Start::Failed;
    // Either a copy started since we last looked, or a crashed copy left its socket.
    if (handOver(m_name, message)) return Start::HandedOver;
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name) ? Start::First : Start::Failed;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("handOver", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [socket] {
            socket->setProperty("handOver", QByteArray(socket->property("handOver").toByteArray() + socket->readAll()));
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finishConnection(socket); });
        if (socket->state() != QLocalSocket::ConnectedState) finishConnection(socket);
    }
}

void SingleInstance::finishConnection(QLocalSocket* socket)
{
    if (socket->property("handOverDone").toBool()) return;
    socket->setProperty("handOverDone", true);
    QByteArray data = socket->property("handOver").toByteArray() + socket->readAll();
    socket->deleteLater();
    m_messages.append(data);
    Q_EMIT commandArrived();
}

QByteArray SingleInstance::readMessage()
{
    return m_messages.isEmpty() ? QByteArray() : m_messages.takeFirst();
}

} // namespace platform
