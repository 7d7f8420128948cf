#include "platform/instance/SingleInstance.h"
#include "platform/Error.h"
#include "platform/settings/CommonFolders.h"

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

namespace {

// A folder of this user's that nobody else may write to: a socket made there keeps its name.
bool ownUnsharedFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

} // namespace

QString SingleInstance::serverName(QString* failure, const QString& suffix)
{
    // A socket path, not a bare name: Qt would put a bare name into the shared temp folder,
    // where another user could take it first and so keep this user's program from starting.
    // The user's id is in the name even in a folder of the user's own.
    const QString name =
        QLatin1String(kSingleInstanceBase) + QLatin1Char('-') + QString::number(::geteuid()) + suffix;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (ownUnsharedFolder(runtime)) return QDir(runtime).filePath(name);
    try {
        return QDir(UserTempFolder()).filePath(name);
    } catch (const VedError& e) {
        if (failure)
            *failure = QStringLiteral("Програму не запущено: файл зв'язку між її копіями програма створює лише в "
                                      "папці, що належить тільки Вам, щоб ніхто інший не міг завадити її запуску. ") +
                       e.text();
        return QString();
    }
}

SingleInstance::Owner SingleInstance::socketOwner(const QString& name)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) return errno == ENOENT ? Owner::None : Owner::Other;
    // Only a socket of this user's own is ours to connect to or to remove.
    if (st.st_uid != ::geteuid()) return Owner::Other;
    return S_ISSOCK(st.st_mode) ? Owner::Own : Owner::OwnNotSocket;
}

QString SingleInstance::foreignSocketText(const QString& name)
{
    return QStringLiteral("Програму не запущено: файл зв'язку між її копіями «%1» належить іншому користувачу. "
                          "Програма не користується чужим файлом і не видаляє його. "
                          "Зверніться до адміністратора комп'ютера, щоб він видалив цей файл.")
        .arg(QDir::toNativeSeparators(name));
}

QString SingleInstance::ownFileText(const QString& name)
{
    return QStringLiteral("Програму не запущено: на місці файлу зв'язку між її копіями «%1» лежить Ваш власний файл "
                          "(або папка), який не є файлом зв'язку. Програма його не видаляє: перевірте, що він Вам не "
                          "потрібен, видаліть або перейменуйте його і запустіть програму знову.")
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

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) { m_name = serverName(&m_noName); }

SingleInstance::SingleInstance(QObject* parent, QString name, QString noName)
    : QObject(parent), m_name(std::move(name)), m_noName(std::move(noName))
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
    if (m_name.isEmpty()) {
        m_failure = m_noName.isEmpty() ? QStringLiteral("Програму не запущено: немає файлу зв'язку між її копіями.")
                                       : m_noName;
        return Start::Failed;
    }
    if (const Owner owner = socketOwner(m_name); owner == Owner::Other || owner == Owner::OwnNotSocket)
        return refused(owner);
    if (!m_server) {
        m_server = new QLocalServer(this);
        // No socket options: with them Qt binds in a scratch folder and renames the socket
        // into place, silently taking the name from a copy that listens already.
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (m_server->listen(m_name)) return Start::First;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) return failed();
    // Either a copy started since we last looked, or a crashed copy left its socket; a file
    // put there meanwhile is left alone.
    if (const Owner owner = socketOwner(m_name); owner != Owner::Own) return refused(owner);
    if (handOver(m_name, message)) return Start::HandedOver;
    if (const Owner owner = socketOwner(m_name); owner != Owner::Own) return refused(owner);
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name) ? Start::First : failed();
}

SingleInstance::Start SingleInstance::refused(Owner owner)
{
    // Gone again meanwhile: nothing holds the name, yet it could not be taken.
    if (owner == Owner::None) return failed();
    m_failure = owner == Owner::OwnNotSocket ? ownFileText(m_name) : foreignSocketText(m_name);
    return Start::Failed;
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
