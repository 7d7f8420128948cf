/*
 * Finds computers that answer on a TCP port and tests whether databases can be attached, keeping
 * the slow network calls in pool threads. A walk takes the candidates, or the known addresses when
 * there are none, knocks at them in parallel and names those that answered; a test makes one
 * attach. Results return through queued calls to the object's own thread, where the signals are
 * emitted. A shared flag lets workers stop early, and a generation number discards results that
 * were already queued when the search was cancelled. Candidates and timeout are copied when a walk
 * starts, so they must be set before it.
 */
#include "core/session/ServerSearch.h"
#include "platform/db/Database.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <vector>

namespace core {

namespace serversearch {

const int kProbesAtOnce = 64;   // addresses knocked at together during a walk
const int kTestsAtOnce = 16;    // attach tests running together

// Stands in the place of an address that could not be resolved; walk compares with it to knock by
// name instead.
QString unknownIp() { return QStringLiteral("Невідомий"); }

struct Subnet {
    quint32 network = 0;
    quint32 mask = 0;
    quint64 first = 0;
    quint64 last = 0;
    QString name;
};

QList<Subnet> interfaceSubnets()
{
    QList<Subnet> nets;
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nif.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            const int prefix = entry.prefixLength();
            if (prefix < 0 || prefix > 32) continue;
            // A wide network is walked only around our own address: 254 knocks, not 65534.
            const int walked = std::max(prefix, 24);
            Subnet net;
            net.mask = walked == 0 ? 0u : 0xFFFFFFFFu << (32 - walked);
            net.network = entry.ip().toIPv4Address() & net.mask;
            net.first = net.network;
            net.last = net.network | ~net.mask;
            // A prefix of 31 keeps both its addresses and 32 its single one; trimming those would
            // leave an empty or reversed range.
            if (walked <= 30) {  // no network and broadcast addresses
                ++net.first;
                --net.last;
            }
            net.name = QHostAddress(net.network).toString() + QLatin1Char('/') + QString::number(walked);
            nets << net;
        }
    }
    return nets;
}

// Blocks for up to the timeout, so it belongs in a worker thread. Only the connection counts:
// nothing is sent, and whatever listens on the port passes.
bool knock(const QString& address, int port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(address, static_cast<quint16>(port));
    const bool answered = socket.waitForConnected(timeoutMs);
    socket.abort();
    return answered;
}

// The name other computers know this address by; the address itself without one.
QString nameOfAddress(const QString& ip)
{
    const QHostInfo info = QHostInfo::fromName(ip);
    if (info.error() != QHostInfo::NoError || info.hostName().isEmpty()) return ip;
    return info.hostName();
}

// Name lookups and knocks block, so this runs in a worker. The result keeps the order of the
// hosts, whichever answered first.
QList<ServerHost> walk(QList<ServerHost> hosts, int port, int timeoutMs, const std::atomic<bool>& cancelled)
{
    if (hosts.isEmpty()) {
        hosts = ServerSearch::KnownAddresses();
    } else {
        for (ServerHost& h : hosts)
            if (h.ip.isEmpty()) h.ip = ServerSearch::ResolveHostIp(h.name);
    }
    // One char per host, not vector<bool>: the probes write at the same time, and packed bits
    // sharing a byte would be a data race.
    std::vector<char> answered(static_cast<size_t>(hosts.size()), 0);
    {
        // A pool of its own, so the probes do not wait for places in the pool this walk itself
        // occupies. They hold references to local variables, so the block must not be left before
        // waitForDone.
        QThreadPool probes;
        probes.setMaxThreadCount(kProbesAtOnce);
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            probes.start([&, i] {
                // After a cancel the probes not yet begun end at once; a knock under way still
                // runs to its timeout.
                if (cancelled) return;
                const ServerHost& h = hosts[i];
                const bool byName = h.ip.isEmpty() || h.ip == unknownIp();
                answered[static_cast<size_t>(i)] = knock(byName ? h.name : h.ip, port, timeoutMs) ? 1 : 0;
            });
        }
        probes.waitForDone();
    }
    QList<ServerHost> found;
    QSet<QString> names;
    // A cancel may cut this list short; StartWalk tests the same flag and drops it.
    for (qsizetype i = 0; i < hosts.size() && !cancelled; ++i) {
        if (!answered[static_cast<size_t>(i)]) continue;
        ServerHost h = hosts[i];
        if (h.name.isEmpty()) h.name = nameOfAddress(h.ip);
        // One row per computer: its rows are found by name.
        if (names.contains(h.name.toLower())) continue;
        // Lower case makes "SRV" and "srv" one computer; the first row found stays.
        names.insert(h.name.toLower());
        found << h;
    }
    return found;
}

} // namespace serversearch

// Apart from the flag, workers use copies taken at the start, so the other members need no lock as
// long as the object is used from its own thread.
struct ServerSearch::Private {
    QThreadPool pool;
    QList<ServerHost> candidates;
    int probeTimeout = 400;
    // Each run shares one flag with its workers; Cancel hands the next run a new one.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    quint64 generation = 0;
    int outstanding = 0;
};

ServerSearch::ServerSearch(QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    // The engine's configuration is set up once, here in the main thread, not by a worker.
    db::initEngine();
    d->pool.setMaxThreadCount(serversearch::kTestsAtOnce);
}

// Running workers still use this object to post their results, so it must outlive them; Cancel
// first shortens the wait.
ServerSearch::~ServerSearch()
{
    Cancel();
    d->pool.waitForDone();
}

void ServerSearch::setCandidates(const QList<ServerHost>& hosts) { d->candidates = hosts; }
const QList<ServerHost>& ServerSearch::candidates() const { return d->candidates; }
// At least 1, because a wait of -1 in Qt has no time limit.
void ServerSearch::setProbeTimeout(int milliseconds) { d->probeTimeout = std::max(1, milliseconds); }
bool ServerSearch::Busy() const { return d->outstanding > 0; }

QList<ServerHost> ServerSearch::HostsFileEntries(const QString& fileName)
{
    QList<ServerHost> hosts;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return hosts;
    QSet<QString> seen;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0) line.truncate(hash);
        const QStringList parts = line.split(spaces, Qt::SkipEmptyParts);
        if (parts.size() < 2) continue;
        QHostAddress address;
        if (!address.setAddress(parts[0]) || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        const QString ip = address.toString();
        if (seen.contains(ip)) continue;
        seen.insert(ip);
        hosts << ServerHost{parts[1], ip, QString()};
    }
    return hosts;
}

// The first entry for an address wins, so the order matters: this computer, then the hosts file,
// then the bare subnet ranges. A named host is thus not replaced by the nameless entry of its
// subnet.
QList<ServerHost> ServerSearch::KnownAddresses()
{
    const QList<serversearch::Subnet> nets = serversearch::interfaceSubnets();
    const auto domainOf = [&nets](const QString& ip) {
        const quint32 a = QHostAddress(ip).toIPv4Address();
        for (const serversearch::Subnet& n : nets)
            if ((a & n.mask) == n.network) return n.name;
        return QString();
    };
    QList<ServerHost> hosts;
    QSet<QString> seen;
    const auto add = [&](const ServerHost& h) {
        if (seen.contains(h.ip)) return;
        seen.insert(h.ip);
        hosts << h;
    };
    const QList<ServerHost> named = HostsFileEntries(QStringLiteral("/etc/hosts"));
    ServerHost local{QString(), QStringLiteral("127.0.0.1"), QString()};
    for (const ServerHost& h : named)
        if (h.ip == local.ip) local.name = h.name;
    add(local);
    for (ServerHost h : named) {
        h.domain = domainOf(h.ip);
        add(h);
    }
    for (const serversearch::Subnet& n : nets)
        for (quint64 a = n.first; a <= n.last; ++a)
            add(ServerHost{QString(), QHostAddress(static_cast<quint32>(a)).toString(), n.name});
    return hosts;
}

// Blocks during the lookup. Gives the first IPv4 address; a host with only IPv6 addresses counts
// as unknown, just like a failed lookup.
QString ServerSearch::ResolveHostIp(const QString& name)
{
    QString host = name;
    if (host.startsWith(QStringLiteral("\\\\"))) host.remove(0, 2);
    if (host.isEmpty()) return serversearch::unknownIp();
    // This computer, even where no hosts file names it (a fresh or minimal system).
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return QStringLiteral("127.0.0.1");
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError) return serversearch::unknownIp();
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
    return serversearch::unknownIp();
}

void ServerSearch::StartWalk(int port)
{
    ++d->outstanding;
    const quint64 generation = d->generation;
    const std::shared_ptr<std::atomic<bool>> cancelled = d->cancelled;
    const QList<ServerHost> hosts = d->candidates;
    const int timeout = d->probeTimeout;
    d->pool.start([this, generation, cancelled, hosts, port, timeout] {
        const QList<ServerHost> found = serversearch::walk(hosts, port, timeout, *cancelled);
        if (*cancelled) return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, found] {
                // The flag cannot stop a call that was queued before Cancel; the generation can.
                // The count goes down before the signals, so a slot already sees this walk as done
                // in Busy.
                if (generation != d->generation) return;
                --d->outstanding;
                for (const ServerHost& h : found) Q_EMIT HostFound(h);
                Q_EMIT WalkFinished();
            },
            Qt::QueuedConnection);
    });
}

// Tests run side by side and may finish in any order, so the name is carried along only to label
// the result. An attach under way is not interrupted by Cancel; its result is dropped.
void ServerSearch::StartTest(const QString& name, const QString& database, const QString& login,
                             const QString& password)
{
    ++d->outstanding;
    const quint64 generation = d->generation;
    const std::shared_ptr<std::atomic<bool>> cancelled = d->cancelled;
    d->pool.start([this, generation, cancelled, name, database, login, password] {
        ServerTestResult result;
        result.name = name;
        result.failure = TD1::ProbeDatabaseAttach(database, login, password, &result.serverText);
        if (*cancelled) return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, result] {
                if (generation != d->generation) return;
                --d->outstanding;
                Q_EMIT HostTested(result);
            },
            Qt::QueuedConnection);
    });
}

// The old flag is set before it is replaced, since running workers keep that one. The count can be
// zeroed because late results no longer lower it: with generation 3 and two outstanding, Cancel
// leaves 4 and 0, and a result of generation 3 returns before the decrement. Tasks not yet started
// are removed, and running ones are not waited for.
void ServerSearch::Cancel()
{
    d->cancelled->store(true);
    d->cancelled = std::make_shared<std::atomic<bool>>(false);
    ++d->generation;
    d->outstanding = 0;
    d->pool.clear();
}

} // namespace core
