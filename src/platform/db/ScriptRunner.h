#pragma once
// Runs SQL scripts: statements ended by the current terminator, SET TERM, comments,
// quoted strings; every DDL statement is committed as it runs.
#include "platform/db/dbfwd.h"
#include <QList>
#include <QString>
#include <functional>

namespace db {

struct ScriptError {
    int line = 0;          // line of the statement's first character, from 1
    QString statement;
    QString message;
};

struct ScriptStatement {
    int line = 0;
    QString text;
};

class ScriptRunner {
public:
    explicit ScriptRunner(Database& database);

    // Splits a script into its statements (SET TERM handled, comments kept inside).
    static QList<ScriptStatement> split(const QString& script, QList<ScriptError>* errors = nullptr);

    // Runs every statement; a failing statement is recorded and the run goes on
    // unless stopOnError. Returns the errors (empty: the whole script ran).
    QList<ScriptError> run(const QString& script, bool stopOnError = false);
    QList<ScriptError> runFile(const QString& fileName, bool stopOnError = false);

    void setProgress(std::function<void(int done, int total)> progress);

private:
    Database& m_database;
    std::function<void(int, int)> m_progress;
};

} // namespace db
