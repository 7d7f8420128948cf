#pragma once
// Which tables a statement reads and which tables the attachment wrote, as the engine and
// the database's own metadata tell them, so that what is shown over a statement can follow
// exactly the writes that change it.
//
// Reading: a prepared statement's explained plan names every table it reads (views
// expanded, every branch, sub-query and join included) and every selectable procedure it
// runs; what a procedure, a view or a stored function reads in turn comes from the
// database's dependencies (RDB$DEPENDENCIES), so a change of the database's procedures
// needs no change here. Writing: the attachment counts the rows inserted, updated and
// deleted in each table, whoever wrote them (the statement itself, a trigger, a procedure).
//
// What is read of the metadata is kept with the attachment (Database) and read again after
// a statement run through Database::executeImmediate (the database's scripts).
#include "platform/db/dbfwd.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace db {

// The tables an explained plan reads, each once, in the plan's order (upper case).
QStringList PlanTables(const QString& plan);
// The procedures an explained plan runs, each once.
QStringList PlanProcedures(const QString& plan);

// The tables (upper case, sorted) that the attachment wrote rows of (inserted, updated or
// deleted) since the last call, or since it was attached: whatever transaction of it wrote
// them, a trigger or a procedure included. What a rolled-back transaction wrote counts too:
// a caller that rolls back takes the tables then and lets them go.
QStringList TakeTablesWritten(Database& database);

// The tables the prepared statement reads: those its plan names, and those read by the
// procedures and functions it calls and by theirs. Read once per statement text and
// attachment. Throws DbError when the engine cannot be asked.
QSet<QString> TablesRead(const Query& prepared);
// Whether the prepared statement reads any of tables (names in any case).
bool ReadsAnyOf(const Query& prepared, const QStringList& tables);

} // namespace db
