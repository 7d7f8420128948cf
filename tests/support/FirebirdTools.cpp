/*
 * Runs Firebird's command-line programs as child processes and turns what they print into values a
 * test can compare. For the text dump, table names, ordering columns and generator names are first
 * read through the db classes; a script made from them is then run by isql-fb. The header checks
 * search the report of fbstat with regular expressions. Every run goes through RunFirebirdTool.
 */
#include "support/FirebirdTools.h"
#include "support/TempDir.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace testsupport {

ToolRun RunFirebirdTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    db::initEngine();  // the children find the same engine configuration
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ToolRun run;
    if (!p.waitForStarted()) {
        run.output = program + QStringLiteral(" did not start (firebird3.0-utils)");
        return run;
    }
    if (!input.isEmpty()) p.write(input);
    // A tool that reads its standard input sees its end here; otherwise it could wait for more
    // until the time limit.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    // The exit code means nothing after a crash, so a crash gives -1, the same as a tool that did
    // not start.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromLocal8Bit(p.readAll());
    return run;
}

namespace {
// A table and the columns its rows are sorted by. With no columns the table is selected without
// ORDER BY.
struct DumpTable {
    QString name;
    QStringList order;
};

QList<DumpTable> dumpTables(db::Database& database, QStringList* generators)
{
    db::Transaction tr(database, db::Transaction::readParams());
    db::Query q(database, tr);
    // Views are left out, as their rows come from other tables. Names are trimmed because the
    // system tables pad them with blanks.
    q.setSql(QStringLiteral(
        "SELECT TRIM(R.RDB$RELATION_NAME) FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
        "AND R.RDB$VIEW_BLR IS NULL ORDER BY R.RDB$RELATION_NAME"));
    q.open();
    QList<DumpTable> tables;
    for (; !q.eof(); q.next()) tables.push_back({q.field(0).asString(), {}});
    // The table names are all read before this loop, because the same query object is given new
    // SQL for each table.
    for (DumpTable& t : tables) {
        q.setSql(QStringLiteral(
            "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
            "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = :T "
            "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION"));
        q.setParam(QStringLiteral("T"), t.name);
        q.open();
        for (; !q.eof(); q.next()) t.order << q.field(0).asString();
        // A primary key is unique, so its columns alone fix the order of the rows.
        if (!t.order.isEmpty()) continue;
        // No key: every column that can be ordered, in column order.
        q.setSql(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
            "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$FIELD_TYPE <> 261 "
            "ORDER BY RF.RDB$FIELD_POSITION"));
        q.setParam(QStringLiteral("T"), t.name);
        q.open();
        for (; !q.eof(); q.next()) t.order << q.field(0).asString();
    }
    q.setSql(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                            "ORDER BY RDB$GENERATOR_NAME"));
    q.open();
    for (; !q.eof(); q.next()) *generators << q.field(0).asString();
    tr.commit();
    return tables;
}
} // namespace

QString DumpDatabaseText(const QString& database)
{
    QList<DumpTable> tables;
    QStringList generators;
    {
        // The connection's object lives only in this block, so it is gone before isql-fb opens the
        // same database.
        db::Database d;
        db::ConnectParams p;
        p.database = database;
        d.setParams(p);
        d.open();
        tables = dumpTables(d, &generators);
    }
    // LIST ON prints each column on a line of its own, name then value, and the replacement of
    // blob identifiers below relies on that. BLOB ALL prints blobs of every subtype.
    QString script = QStringLiteral("SET BLOB ALL;\nSET LIST ON;\n");
    for (const DumpTable& t : tables) {
        // This one-row select prints the table's name as a heading, so equal rows in different
        // tables still give different texts.
        script += QStringLiteral("SELECT '%1' AS DUMP_TABLE FROM RDB$DATABASE;\n").arg(t.name);
        script += QStringLiteral("SELECT * FROM %1").arg(t.name);
        if (!t.order.isEmpty()) script += QStringLiteral(" ORDER BY ") + t.order.join(QStringLiteral(", "));
        script += QStringLiteral(";\n");
    }
    // A step of 0 reads the generator without moving it.
    for (const QString& g : generators)
        script += QStringLiteral("SELECT '%1' AS DUMP_GENERATOR, GEN_ID(%1, 0) AS DUMP_VALUE FROM RDB$DATABASE;\n").arg(g);
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("dump.sql"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(script.toUtf8());
    f.close();
    const ToolRun run = RunFirebirdTool(QStringLiteral("isql-fb"),
                                        {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                         QStringLiteral("-s"), QStringLiteral("1"), QStringLiteral("-u"),
                                         QStringLiteral("SYSDBA"), QStringLiteral("-i"), file, database});
    EXPECT_EQ(run.exitCode, 0) << run.output.left(2000).toStdString();
    // A blob's identifier is where it lies, not what it holds.
    static const QRegularExpression blobId(QStringLiteral("^(\\S+)\\s+[0-9a-f]+:[0-9a-f]+$"),
                                           QRegularExpression::MultilineOption);
    QString text = run.output;
    // For example, a line "NOTE   81:1e" becomes "NOTE <blob>". The blob's content, printed
    // separately, stays in the text.
    text.replace(blobId, QStringLiteral("\\1 <blob>"));
    return text;
}

int HeaderPageSize(const QString& database)
{
    const ToolRun run = RunFirebirdTool(QStringLiteral("fbstat"), {QStringLiteral("-h"), database});
    static const QRegularExpression size(QStringLiteral("Page size\\s+(\\d+)"));
    const auto m = size.match(run.output);
    // A report line "Page size 8192" gives 8192. A run that failed has no such line and gives 0.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool HeaderSaysShutdown(const QString& database)
{
    const ToolRun run = RunFirebirdTool(QStringLiteral("fbstat"), {QStringLiteral("-h"), database});
    static const QRegularExpression attributes(QStringLiteral("Attributes\\s+([^\\n]*)"));
    const auto m = attributes.match(run.output);
    // The line may name several attributes, so the word is looked for anywhere in it. A failed run
    // also gives false, so false alone does not prove that the database is online.
    return m.hasMatch() && m.captured(1).contains(QStringLiteral("shutdown"));
}

} // namespace testsupport
