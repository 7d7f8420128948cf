#pragma once
// What a user who is not an administrator may run on the SQL page of the import window:
// a SELECT that reads only tables and views his groups may open, no column that keeps a
// password or a server's login, and nothing that changes the database however it is
// run (generators, procedures, functions, EXECUTE, locks). The database's names are read
// once.
//
// A statement is judged twice. Its text: the names of columns and views it writes outside
// literals and comments (a name the statement gives a table, a value or a CTE is none of
// them, whatever its letters), and every "*" that would list all the columns of a table
// that keeps a password (in any branch of a union, sub-query, derived table or CTE: each
// is judged by the tables of its own FROM). Then, once prepared, by what the engine will
// read: every table its plan names, views expanded into their tables. A credential can
// only be reached by its name or by such a "*", so the two together let nothing out,
// while a SELECT of the harmless columns of the same table runs.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace db { class Query; }

namespace exchange {

class SqlReadGuard {
public:
    // mayRead: whether the user's groups grant the read right on an object code.
    explicit SqlReadGuard(std::function<bool(const QString& code)> mayRead);

    // Why the statement may not run, in the program's words; empty when it may. Judge the
    // text the engine will get (WithoutComments).
    QString Refusal(const QString& sql) const;
    // The same for the prepared statement: its kind, the tables of its plan and its
    // output columns.
    QString PreparedRefusal(const db::Query& prepared) const;

    // Whether the user may read the table or view (every table a view reads).
    bool MayReadTable(const QString& relation) const;
    // Whether the column keeps a password or a server's login.
    bool IsSecretColumn(const QString& column) const;

    // The statement with its comments left out (blanks in their place, their line breaks
    // kept) and everything else as written, so that the engine reads the very words that
    // were judged, each at the line and column the user wrote it at.
    static QString WithoutComments(const QString& sql);

    // One word or sign of a statement outside literals and comments.
    struct Token {
        enum Kind { Word, Number, Text, Sign };
        Kind kind = Sign;
        QString text;   // a word in upper case; a literal as "'"
        int group = 0;  // the sub-query (derived table, CTE, sub-select) it stands in; 0 the statement
    };
    static QList<Token> Tokens(const QString& sql);

private:
    QString tableRefusal(const QString& relation) const;
    QString secretStarTable(const QList<Token>& tokens) const;
    QString secretTableText(const QString& table) const;
    std::function<bool(const QString&)> m_mayRead;
    QSet<QString> m_tables;
    QHash<QString, QStringList> m_viewSources;
    QSet<QString> m_procedures;
    QSet<QString> m_functions;
    QSet<QString> m_secretColumns;
    // Tables with columns that keep a password or a login, and those columns.
    QHash<QString, QStringList> m_secretTables;
    // Views that only an administrator reads, and why.
    QHash<QString, QString> m_viewRefusals;
};

} // namespace exchange
