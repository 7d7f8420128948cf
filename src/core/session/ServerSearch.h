#pragma once
// Looks for Firebird servers among the addresses this computer knows: the local host,
// the names of the hosts file and the IPv4 subnets of its network interfaces. The walk
// knocks at the profile's port of every address; the test then attaches to the
// database on one server. Both run in worker threads that touch no widget and no
// session; their reports arrive in this object's thread by queued calls.
#include "core/session/TD1.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace core {

struct ServerHost {
    QString name;    // computer name; the address itself when no name is known
    QString ip;      // dotted address; "Невідомий" when the name does not resolve
    QString domain;  // the subnet it was found in ("192.168.1.0/24"); empty for the local host
};

struct ServerTestResult {
    QString name;
    TD1::AttachFailure failure = TD1::AttachFailure::Other;
    QString serverText;
    bool ok() const { return failure == TD1::AttachFailure::None; }
};

class ServerSearch : public QObject {
    Q_OBJECT
public:
    explicit ServerSearch(QObject* parent = nullptr);
    // Cancels and waits for the workers (at most one probe or attach time-out).
    ~ServerSearch() override;

    // The addresses to walk in place of the known ones (an empty list: the known ones).
    // A host given by name alone is resolved first.
    void setCandidates(const QList<ServerHost>& hosts);
    const QList<ServerHost>& candidates() const;
    // How long the walk waits for one address to answer.
    void setProbeTimeout(int milliseconds);

    // The addresses this computer knows: the local host first, then the hosts file,
    // then every address of the IPv4 subnets of the interfaces that are up (a subnet
    // wider than /24 is walked only in the /24 around our own address).
    static QList<ServerHost> KnownAddresses();
    // The IPv4 names of a hosts file, one entry per address with its first name.
    static QList<ServerHost> HostsFileEntries(const QString& fileName);
    // The dotted IPv4 address of a name (a leading "\\" is dropped), "Невідомий" when
    // it does not resolve.
    static QString ResolveHostIp(const QString& name);

    // Knocks at port on every candidate: HostFound for each that answered (in the
    // candidates' order, one per name), then WalkFinished.
    void StartWalk(int port);
    // Attaches to the database (a full connection string) for the server of that name:
    // HostTested.
    void StartTest(const QString& name, const QString& database, const QString& login, const QString& password);
    // Drops every pending report; running probes end within their time-out.
    void Cancel();
    // A walk or a test has not reported yet.
    bool Busy() const;

Q_SIGNALS:
    void HostFound(const core::ServerHost& host);
    void WalkFinished();
    void HostTested(const core::ServerTestResult& result);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace core
