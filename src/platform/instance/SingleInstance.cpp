#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr char kSingleInstanceBase[] = "VaroVERUrer_Command";
}

QString SingleInstance::serverName()
{
    // A socket path, not a bare name: Qt would put a bare name into the shared temp folder
    // where the copies of different users would meet. The user's id is in the name even in
    // the runtime folder, which several users may be given.
    const QString name = QLatin1String(kSingleInstanceBase) + QLatin1Char('-') + QString::number(::geteuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(name);
}

SingleInstance::Owner SingleInstance::socketOwner(const QString& name)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) return errno == ENOENT ? Owner::None : Owner::Other;
    // Only a socket of this user's own is ours to connect to or to remove.
    return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid() ? Owner::Own : Owner::Other;
}

QString SingleInstance::foreignSocketText(const QString& name)
{
    return QStringLiteral("Програму не запущено: файл зв'язку між її копіями «%1» належить іншому користувачу "
                          "або не є сокетом. Програма не користується чужим файлом і не видаляє його. "
                          "Зверніться до адміністратора комп'ютера, щоб він видалив цей файл або дав Вам "
                          "власну папку XDG_RUNTIME_DIR.")
        .arg(QDir::toNativeSeparators(name));
}

QByteArray SingleInstance::handOverMessage(const QStringList& arguments)
{
    if (arguments.isEmpty()) return QByteArrayLiteral("s");
    return QByteArrayLiteral("e") + arguments.first().toUtf8();
}

bool SingleInstance::handOver(const QString& name, const QByteArray& message, int timeoutMs)
{
    // Another user's program never gets this user's command.
    if (socketOwner(name) != Owner::Own) return false;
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
    m_failure.clear();
    if (socketOwner(m_name) == Owner::Other) {
        m_failure = foreignSocketText(m_name);
        return Start::Failed;
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        // No socket options: with them Qt binds in a scratch folder and renames the socket
        // into place, silently taking the name from a copy that listens already.
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (m_server->listen(m_name)) return Start::First;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) return failed();
    // Either a copy started since we last looked, or a crashed copy left its socket; a file
    // put there by another user meanwhile is left alone.
    if (socketOwner(m_name) != Owner::Own) {
        m_failure = foreignSocketText(m_name);
        return Start::Failed;
    }
    if (handOver(m_name, message)) return Start::HandedOver;
    if (socketOwner(m_name) != Owner::Own) {
        m_failure = foreignSocketText(m_name);
        return Start::Failed;
    }
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name) ? Start::First : failed();
}

SingleInstance::Start SingleInstance::failed()
{
    m_failure = QStringLiteral("Програму не запущено: не вдалося відкрити файл зв'язку між її копіями «%1»: %2")
                    .arg(QDir::toNativeSeparators(m_name), m_server ? m_server->errorString() : QString());
    return Start::Failed;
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
