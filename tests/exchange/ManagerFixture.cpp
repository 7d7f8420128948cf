/*
 * Points HOME, XDG_CONFIG_HOME and PATH into the environment's root for the length of a test and
 * puts them back afterwards. The helpers build databases and profiles there and read what the
 * manager did to them through separate attachments. WritingUser plays a competing client: its
 * tries, made from a background thread or from a restore step hook, end in a list of committed
 * rows or a list of refusals, both under one mutex, and the committed rows are later compared with
 * those the database holds.
 */
#include "ManagerFixture.h"
#include "core/session/ModalRun.h"
#include "exchange/mail/MailRegistration.h"
#include "exchange/manager/ManagerDialogs.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/FirebirdTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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
    // Each call adds its arguments as one line to systemctl.calls beside the script; while
    // systemctl.absent exists there, the call is still recorded but exits with 1.
    writeBytes(bin + QStringLiteral("/systemctl"),
               "#!/bin/sh\n"
               "echo \"$*\" >> \"$(dirname \"$0\")/systemctl.calls\"\n"
               "[ -f \"$(dirname \"$0\")/systemctl.absent\" ] && exit 1\n"
               "exit 0\n");
    QFile::setPermissions(bin + QStringLiteral("/systemctl"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_path = qgetenv("PATH");
    // The folder goes first so that its systemctl is found before the system's, while every other
    // program stays reachable.
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    messages = std::make_unique<testsupport::MessageRecorder>();
    // As the manager's program, and the main one, register it at their start.
    exchange::RegisterTemplateFieldText();
}

// No call made yet means no file, which reads as empty bytes and so gives an empty list.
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

// The hooks outlive a single test, and those a test installed may capture its locals, so they are
// emptied here. The environment goes last, after the variables no longer point into its root.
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
    // qgetenv gives the same empty value for an unset and an empty variable; both are restored as
    // unset.
    if (m_configHome.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", m_configHome);
    env.reset();
}

// Loads the files before filling in defaults, and does not call StartManager, so a test that needs
// the start's checks calls that itself.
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
    // Without settings the field is left untouched instead of being set to an empty text.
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
        // An existing link is kept, so a second call in the same test succeeds; QFile::link would
        // fail on a name already taken.
        if (!QFileInfo(link).isSymLink() && !QFile::link(found + QString::fromLatin1(tool), link)) {
            ADD_FAILURE() << "no link " << link.toStdString();
            return QString();
        }
    }
    return own;
}

// Copies the ready template instead of running the schema script, then adds one row that the
// template lacks.
QString ManagerFixture::makeDatabase(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy does not overwrite, so an older file at the path has to go first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(testsupport::templateDatabase(), path));
    // The copy takes over the template's permissions; the owner needs write access for the insert
    // below.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    execute(path, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('рядок бази', CURRENT_TIMESTAMP)"));
    return path;
}

QStringList ManagerFixture::versionNames(const QString& database)
{
    QStringList out;
    for (const QVariantList& row :
         testsupport::SelectRows(database, QStringLiteral("SELECT DB_VERSION FROM DB_VER ORDER BY DB_VERSION")))
        out << row[0].toString().trimmed();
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

// A file that cannot be opened gives the same empty result as an empty one.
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

// The query and transaction are declared after the database, so they are destroyed before it, also
// when the statement throws.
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

// The statement has to return at least one row, as a COUNT does: the first cell is taken without a
// check.
int ManagerFixture::countRows(const QString& database, const QString& sql)
{
    return testsupport::SelectRows(database, sql).front().front().toInt();
}

void ManagerFixture::compressWhileUsersWrite(exchange::DatabaseManager& m, const QString& alias, const db::ConnectParams& p)
{
    WritingUser steady(p, QStringLiteral("без упину"));
    WritingUser stepwise(p, QStringLiteral("на кроці"));
    QList<int> steps;
    // The hook refers to the local stepwise and steps, so it is removed again before this method
    // returns.
    m.SetRestoreStepHook(stepwise.refusedAtEachStep(steps));
    steady.startWriting();
    const exchange::ManagerServer s = m.Server();
    messages->clear();
    EXPECT_TRUE(m.CompressDatabase(s.login, s.password, alias, s.port, s.host))
        << messages->texts().join(u'\n').toStdString() << logRows(m).join(u'\n').toStdString();
    // Joins the writing thread, so its list of committed rows is final when compared below.
    steady.stop();
    m.SetRestoreStepHook({});
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // Proves that the hook ran at each of the seven steps, once and in order; without it, a hook
    // never called would pass unnoticed.
    EXPECT_EQ(steps, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(stepwise.committed().isEmpty());
    // This user may commit rows before the database is shut down; those have to be in the restored
    // file.
    EXPECT_EQ(steady.missingFrom(p), QStringList());
}

void ManagerFixture::expectOnlineAndWhole(const QString& database, const QString& before, const WritingUser* wrote)
{
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(database));
    const QFileInfo file(database);
    // For VED.gdb these are VED.$cpy and VED.$db in the same folder.
    for (const char* extension : {".$cpy", ".$db"})
        EXPECT_FALSE(QFile::exists(file.dir().filePath(file.completeBaseName() + QLatin1String(extension)))) << extension;
    if (wrote) {
        ASSERT_EQ(wrote->committed().size(), 1);
        db::ConnectParams p;
        p.database = database;
        EXPECT_EQ(wrote->missingFrom(p), QStringList());
        // The text in before was taken without the user's row, so it is deleted ahead of the
        // comparison. The row goes into the statement as a literal, so a tag must hold no
        // apostrophe.
        execute(database, QStringLiteral("DELETE FROM DB_VER WHERE DB_VERSION = '") + wrote->committed().first() +
                              QLatin1Char('\''));
    }
    EXPECT_EQ(testsupport::DumpDatabaseText(database), before);
}

WritingUser::WritingUser(db::ConnectParams params, QString tag) : m_params(std::move(params)), m_tag(std::move(tag)) {}

// Destroying a std::thread that is still joinable ends the process, so the thread is stopped and
// joined first.
WritingUser::~WritingUser() { stop(); }

// The lock covers only the counter and the lists, not the database work, so other threads can read
// the lists during a slow attach. A refused try uses up its number too: after a refused "tag 1"
// comes "tag 2".
bool WritingUser::writeOnce()
{
    QString row;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        row = m_tag + QLatin1Char(' ') + QString::number(++m_next);
    }
    try {
        db::Database user;
        user.setParams(m_params);
        user.open();
        db::Transaction tr(user, db::Transaction::writeParams());
        db::Query q(user, tr);
        q.setSql(QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES (:V, CURRENT_TIMESTAMP)"));
        q.setParam(QStringLiteral("V"), row);
        q.exec();
        tr.commit();
        {
            std::lock_guard<std::mutex> locker(m_lock);
            // Noted only once commit has returned, and before the close, so an error while
            // detaching cannot drop a committed row from the list.
            m_committed << row;
        }
        user.close();
    } catch (const db::DbError& e) {
        refused(e);
        return false;
    } catch (const VedError& e) {
        // Other program errors are wrapped, so that refusals holds a single type.
        refused(db::DbError(e.text()));
        return false;
    }
    return true;
}

void WritingUser::refused(const db::DbError& e)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_refusals << e;
}

// The returned hook keeps this object and steps by reference, and both must outlive it. With from
// = 3, steps 1 and 2 are neither recorded nor tried. Step 7 must refuse as well, but the kind of
// error is not checked there.
std::function<void(int)> WritingUser::refusedAtEachStep(QList<int>& steps, int from)
{
    return [this, &steps, from](int step) {
        if (step < from) return;
        steps << step;
        EXPECT_FALSE(writeOnce()) << "step " << step;
        const QList<db::DbError> all = refusals();
        if (step < 7 && !all.isEmpty())
            EXPECT_TRUE(all.last().isShutdown()) << step << ": " << all.last().text().toStdString();
    };
}

// Service and file are copied into the hook, but this object is not, so it has to outlive the
// hook.
std::function<void(int)> WritingUser::writesOnceOpenedMeanwhile(const db::ServiceParams& service, const QString& file)
{
    return [this, service, file](int step) {
        if (step != 4) return;
        db::ServiceManager(service).bringOnline(file);
        EXPECT_TRUE(writeOnce());
    };
}

// Resetting the flag allows a new start after stop. Calling this while the thread still runs would
// end the process, since a joinable std::thread may not be assigned to.
void WritingUser::startWriting()
{
    m_stop = false;
    m_thread = std::thread([this] {
        while (!m_stop) writeOnce();
    });
}

// Waits for the try under way to finish. Without a started thread, or on a second call, there is
// nothing to join.
void WritingUser::stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

// Returns a copy made under the lock, so the caller can go through it while the thread keeps
// adding rows.
QStringList WritingUser::committed() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_committed;
}

QList<db::DbError> WritingUser::refusals() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_refusals;
}

// Reads the table first and the committed list afterwards, so a running writer has to be stopped
// before: a row committed in between would count as missing. With "tag 1" and "tag 2" committed
// and only "tag 2" held, the result is "tag 1".
QStringList WritingUser::missingFrom(const db::ConnectParams& database) const
{
    db::Database d;
    d.setParams(database);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT DB_VERSION FROM DB_VER"));
    q.open();
    QSet<QString> held;
    for (; !q.eof(); q.next()) held.insert(q.field(0).asString());
    t.commit();
    QStringList missing;
    for (const QString& row : committed())
        if (!held.contains(row)) missing << row;
    return missing;
}
