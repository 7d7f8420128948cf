/*
 * Gives tests their databases and a replaceable program environment. The SQL script is run once
 * into a template file, and each session fixture attaches to a numbered copy of it, so no test
 * sees another's rows. Message windows are answered by a recorder that hooks into the program for
 * as long as it lives. The hooks, environment variables and folders set here belong to the whole
 * process, so two objects of the same kind should not overlap.
 */
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <atomic>
#include <tuple>

#ifndef VEDARII_SQL_DIR
#define VEDARII_SQL_DIR "sql"
#endif

namespace testsupport {

QString sqlDir() { return QStringLiteral(VEDARII_SQL_DIR); }

QString tempDir()
{
    // Made on the first call and removed when the process ends, with the template and any database
    // copies left in it.
    static testsupport::TempDir dir(QDir::tempPath() + QStringLiteral("/vedarii-test-XXXXXX"));
    return dir.path();
}

QString templateDatabase()
{
    // The static runs the script for the first caller only. Script errors are therefore reported
    // as failures of the test that happened to ask first, while later tests get the same file
    // without a word.
    static const QString path = [] {
        const QString file = tempDir() + QStringLiteral("/template.fdb");
        db::Database database;
        db::ConnectParams p;
        p.database = file;
        database.create(p, 8192, false);
        db::ScriptRunner runner(database);
        const auto errors = runner.runFile(sqlDir() + QStringLiteral("/ved.sql"));
        for (const auto& e : errors)
            ADD_FAILURE() << "ved.sql line " << e.line << ": " << e.message.toStdString() << "\n"
                          << e.statement.left(200).toStdString();
        // The file has to be detached before freshDatabase copies it as a plain file.
        database.close();
        return file;
    }();
    return path;
}

QString freshDatabase()
{
    // Numbers start at 1 (db-1.fdb) and are never reused within a run.
    static std::atomic<int> counter{0};
    const QString file = tempDir() + QStringLiteral("/db-%1.fdb").arg(++counter);
    QFile::remove(file);
    if (!QFile::copy(templateDatabase(), file)) ADD_FAILURE() << "cannot copy the template database";
    // QFile::copy carries over the template's permissions; the owner must be able to write to the
    // copy.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

void shareEngineLockFolder(QProcessEnvironment& env)
{
    // Comes before the variable is read, so that a value set while the engine starts is passed on
    // too. When there is none, env stays as it was.
    db::initEngine();
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        env.insert(QStringLiteral("FIREBIRD_LOCK"), qEnvironmentVariable("FIREBIRD_LOCK"));
}

QList<QVariantList> SelectRows(const QString& database, const QString& sql, const QVariantMap& params)
{
    db::Database d;
    db::ConnectParams p;
    p.database = database;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(sql);
    for (auto i = params.cbegin(); i != params.cend(); ++i) q.setParam(i.key(), i.value());
    QList<QVariantList> rows;
    for (q.open(); !q.eof(); q.next()) {
        QVariantList row;
        // Values are copied out while the cursor is open, so the rows outlive the query and
        // connection.
        for (int f = 0; f < q.fieldCount(); ++f) row << q.field(f).asVariant();
        rows << row;
    }
    q.close();
    t.commit();
    return rows;
}

MessageRecorder::MessageRecorder()
{
    // Each message is recorded first, then answered from the queue, then by the fixed answer, and
    // with -1 by the focused button. After answerInTurn({6, 7}) and answer(2), four questions get
    // 6, 7, 2, 2. Clearing the recorded messages leaves the queue as it is.
    core::setMessageAnswerer([this](const core::MessageRequest& r) {
        m_messages.push_back(r);
        if (!m_inTurn.isEmpty()) return m_inTurn.takeFirst();
        return m_answer >= 0 ? m_answer : core::resultOf(core::focusedButton(r.buttons, r.defaultButton));
    });
}

// Removes the hook, which points at this object, whichever recorder installed it last.
MessageRecorder::~MessageRecorder() { core::setMessageAnswerer({}); }

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const auto& m : m_messages) t << m.text;
    return t;
}

struct ProgramEnvironment::Private {
    testsupport::TempDir dir;
    QString program;
};

ProgramEnvironment::ProgramEnvironment() : d(std::make_unique<Private>())
{
    qputenv("VEDARII_COMMON_DIR", QFile::encodeName(d->dir.path() + QStringLiteral("/common")));
    qputenv("VEDARII_CONFIG_DIR", QFile::encodeName(d->dir.path() + QStringLiteral("/config")));
    // The final slash matters: file names are appended to this path directly.
    d->program = d->dir.path() + QStringLiteral("/program/");
    QDir().mkpath(d->program + QStringLiteral("sql"));
    for (const QString& f : QDir(sqlDir()).entryList({QStringLiteral("*.sql")}))
        QFile::copy(sqlDir() + QLatin1Char('/') + f, d->program + QStringLiteral("sql/") + f);
    core::setProgramFolder(d->program);
    // The engine's own alias file is the user's: this computer's lives here.
    exchange::SetAliasFile(d->dir.path() + QStringLiteral("/firebird/databases.conf"));
}

ProgramEnvironment::~ProgramEnvironment()
{
    // The program lets go of the paths here, before the temporary folder is deleted with d.
    core::setProgramFolder(QString());
    exchange::SetAliasFile(QString());
    qunsetenv("VEDARII_COMMON_DIR");
    qunsetenv("VEDARII_CONFIG_DIR");
}

QString ProgramEnvironment::root() const { return d->dir.path(); }
QString ProgramEnvironment::programFolder() const { return d->program; }

void ProgramEnvironment::useEmbeddedServer() const
{
    // Opening for writing creates the empty file; the temporary object closes it at once.
    QFile(d->program + QStringLiteral("firebird-embedded")).open(QIODevice::WriteOnly);
}

void AddPeriodsAndOwnFirms(TD1& td1)
{
    for (auto [key, name] : {std::pair{1, "2025"}, std::pair{2, "2026"}})
        td1.InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")},
                         {key, QString::fromLatin1(name)}, false);
    // The order of entities is reversed between the periods: 101 corresponds to 202 and 102 to
    // 201. Code that paired firms by key order and not by entity would pick the wrong one.
    for (auto [key, period, jur, name] : {std::tuple{101, 1, 10, "Альфа-25"}, std::tuple{102, 1, 11, "Бета-25"},
                                          std::tuple{201, 2, 11, "Бета-26"}, std::tuple{202, 2, 10, "Альфа-26"}})
        td1.InsertRecord(QStringLiteral("MY_FIRM"),
                         {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_JUR_ID"),
                          QStringLiteral("M_SNAME"), QStringLiteral("M_IS_DELETED")},
                         {key, period, jur, QString::fromUtf8(name), 0}, false);
}

void SessionTest::SetUp()
{
    // Installed before the connection opens, so messages shown during opening are recorded too.
    messages = std::make_unique<MessageRecorder>();
    dbPath = freshDatabase();
    td1 = std::make_unique<TD1>();
    db::ConnectParams p;
    p.database = dbPath;
    td1->OpenConnection(p);
}

void SessionTest::TearDown()
{
    // The session goes while messages can still be answered, and before the file it was attached
    // to is removed.
    td1.reset();
    messages.reset();
    QFile::remove(dbPath);
}

} // namespace testsupport
