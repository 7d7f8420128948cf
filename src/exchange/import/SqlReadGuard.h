#pragma once
// What a user who is not an administrator may run on the SQL page of the import window:
// a SELECT that reads only tables and views his groups may open, no column that keeps a
// password or a server's login, and nothing that changes the database however it is
// run (generators, procedures, functions, EXECUTE). The database's names are read once;
// the statement is judged by its words outside literals and comments and, once
// prepared, by where each of its columns comes from.
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

namespace db { class Query; }

namespace exchange {

class SqlReadGuard {
public:
    // mayRead: whether the user's groups grant the read right on an object code.
    explicit SqlReadGuard(std::function<bool(const QString& code)> mayRead);

    // Why the statement may not run, in the program's words; empty when it may.
    QString Refusal(const QString& sql) const;
    // The same for the prepared statement's output columns.
    QString PreparedRefusal(const db::Query& prepared) const;

    // Whether the user may read the table or view (every table a view reads).
    bool MayReadTable(const QString& relation) const;
    // Whether the column keeps a password or a server's login.
    bool IsSecretColumn(const QString& column) const;

    // The words of a statement outside string literals and comments, in upper case.
    static QStringList Words(const QString& sql);

private:
    QString tableRefusal(const QString& relation) const;
    std::function<bool(const QString&)> m_mayRead;
    QSet<QString> m_tables;
    QHash<QString, QStringList> m_viewSources;
    QSet<QString> m_procedures;
    QSet<QString> m_functions;
    QSet<QString> m_secretColumns;
};

} // namespace exchange
