#include "ManagerFixture.h"
#include "core/session/ModalRun.h"
#include "exchange/mail/MailRegistration.h"
#include "exchange/manager/ManagerDialogs.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void ManagerFixture::SetUp()
{
    db::initEngine();  // before anything moves the home folder
    env = std::make_unique<testsupport::ProgramEnvironment>();
    env->useEmbeddedServer();
    // The documents folder the wizard proposes is the test's own.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(env->root() + QStringLiteral("/home")));
    QDir().mkpath(env->root() + QStringLiteral("/home"));
    // The user's systemd units and systemctl are the test's own: a recording stand-in
    // that answers as a user systemd does unless told otherwise.
    m_configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(env->root() + QStringLiteral("/config")));
    const QString bin = env->root() + QStringLiteral("/fakebin");
    QDir().mkpath(bin);
    writeBytes(bin + QStringLiteral("/systemctl"),
               "#!/bin/sh\n"
               "echo \"$*\" >> \"$(dirname \"$0\")/systemctl.calls\"\n"
               "[ -f \"$(dirname \"$0\")/systemctl.absent\" ] && exit 1\n"
               "exit 0\n");
    QFile::setPermissions(bin + QStringLiteral("/systemctl"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    messages = std::make_unique<testsupport::MessageRecorder>();
    // As the manager's program, and the main one, register it at their start.
    exchange::RegisterTemplateFieldText();
}

QStringList ManagerFixture::systemctlCalls() const
{
    const QString text = QString::fromUtf8(readBytes(env->root() + QStringLiteral("/fakebin/systemctl.calls")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ManagerFixture::setSystemdAnswers(bool answers)
{
    const QString marker = env->root() + QStringLiteral("/fakebin/systemctl.absent");
    if (answers) QFile::remove(marker);
    else writeBytes(marker, "1");
}

QString ManagerFixture::unitFolder() const { return env->root() + QStringLiteral("/config/systemd/user/"); }

void ManagerFixture::TearDown()
{
    TD2::SetTemplateFieldText({});
    core::setModalRunner({});
    exchange::SetFolderChooser({});
    exchange::SetFileChooser({});
    exchange::SetFreeSpaceProbe({});
    exchange::SetDriveLister({});
    exchange::ForgetChosenFolders();
    messages.reset();
    qputenv("HOME", m_home);
    qputenv("PATH", m_path);
    if (m_configHome.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", m_configHome);
    env.reset();
}

std::unique_ptr<exchange::DatabaseManager> ManagerFixture::makeManager()
{
    auto m = std::make_unique<exchange::DatabaseManager>();
    m->SetFirstArgument(QStringLiteral("/silent"));
    m->LoadFiles();
    EXPECT_TRUE(m->InitDefaults());
    return m;
}

void ManagerFixture::addProfile(exchange::DatabaseManager& m, const QString& name, const QString& alias,
                                const QString& path, const QString& ini)
{
    data::MemDataSet& list = m.DBCDS();
    list.append();
    list.setValue(QStringLiteral("Name"), name);
    list.setValue(QStringLiteral("AliasFB"), alias);
    list.setValue(QStringLiteral("Path"), path);
    list.setValue(QStringLiteral("Created"), QDateTime::currentDateTime());
    list.setValue(QStringLiteral("Changed"), QDateTime::currentDateTime());
    if (!ini.isEmpty()) list.setValue(QStringLiteral("Ini"), ini);
    list.post();
    m.SaveFiles();
}

QString ManagerFixture::ownUtilitiesFolder()
{
    const QString found = exchange::ServerUtilitiesFolder();
    if (found.isEmpty()) {
        ADD_FAILURE() << "firebird3.0-utils is missing";
        return QString();
    }
    const QString own = env->root() + QStringLiteral("/tools/");
    QDir().mkpath(own);
    for (const char* tool : {"isql-fb", "gbak"}) {
        const QString link = own + QString::fromLatin1(tool);
        if (!QFileInfo(link).isSymLink() && !QFile::link(found + QString::fromLatin1(tool), link)) {
            ADD_FAILURE() << "no link " << link.toStdString();
            return QString();
        }
    }
    return own;
}

QString ManagerFixture::makeDatabase(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(testsupport::templateDatabase(), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    execute(path, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('рядок бази', CURRENT_TIMESTAMP)"));
    return path;
}

QStringList ManagerFixture::versionNames(const QString& database)
{
    db::Database d;
    db::ConnectParams p;
    p.database = database;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT DB_VERSION FROM DB_VER ORDER BY DB_VERSION"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) out << q.field(0).asString().trimmed();
    return out;
}

QStringList ManagerFixture::logRows(exchange::DatabaseManager& m)
{
    QStringList rows;
    data::MemDataSet& log = m.LogCDS();
    for (int r = 0; r < log.recordCount(); ++r)
        rows << log.value(r, log.fieldIndex(QStringLiteral("Name"))).toString() + QLatin1Char('|') +
                    log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString();
    return rows;
}

QByteArray ManagerFixture::readBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ManagerFixture::writeBytes(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void ManagerFixture::execute(const QString& database, const QString& sql)
{
    db::Database d;
    db::ConnectParams p;
    p.database = database;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::writeParams());
    db::Query q(d, t);
    q.setSql(sql);
    q.exec();
    t.commit();
}

int ManagerFixture::countRows(const QString& database, const QString& sql)
{
    db::Database d;
    db::ConnectParams p;
    p.database = database;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(sql);
    q.open();
    return q.field(0).asInteger();
}
