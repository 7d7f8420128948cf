/*
 * Cuts an SQL script into statements in one pass over its characters, then executes them in order
 * through a single write transaction that is committed after each one. The splitter handles
 * terminator changes and client-only settings itself, so these never reach the database. Refused
 * statements go into the same error list as failures at run time. Reading from a file only adds
 * loading the text and then follows the same path.
 */
#include "platform/db/ScriptRunner.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

#include <QFile>
#include <QRegularExpression>

namespace db {

ScriptRunner::ScriptRunner(Database& database) : m_database(database) {}

void ScriptRunner::setProgress(std::function<void(int, int)> progress) { m_progress = std::move(progress); }

QList<ScriptStatement> ScriptRunner::split(const QString& script, QList<ScriptError>* errors)
{
    QList<ScriptStatement> out;
    QString term = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 0;
    const qsizetype n = script.size();

    // Closes the statement gathered so far and resets the buffer and start line, even when nothing
    // is kept. Blank text, as between two terminators in a row, yields no statement.
    auto finish = [&](bool atEnd) {
        const QString text = current.trimmed();
        current.clear();
        const int at = startLine;
        startLine = 0;
        if (text.isEmpty()) return;
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression ignored(
            QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|COUNT|STATS|PLAN|WARNINGS|HEADING|TIME|BLOB|ROWCOUNT)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression forbidden(QStringLiteral("^(CREATE\\s+DATABASE|CREATE\\s+SCHEMA|CONNECT|INPUT|QUIT|EXIT)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
        if (auto m = setTerm.match(text); m.hasMatch()) {
            // Takes effect from the next character on: after "SET TERM ^ ;" the text is "SET TERM
            // ^", so "^" ends statements and a ";" inside a procedure body no longer does.
            term = m.captured(1);
            return;
        }
        if (ignored.match(text).hasMatch()) return;
        if (forbidden.match(text).hasMatch()) {
            if (errors) errors->push_back({at, text, QStringLiteral("Оператор не виконується у скрипті бази даних")});
            return;
        }
        Q_UNUSED(atEnd);
        out.push_back({at, text});
    };

    for (qsizetype i = 0; i < n;) {
        const QChar c = script[i];
        if (c == u'\n') ++line;
        // A comment does not start a statement, so the recorded line is that of the first real
        // character and the anchored patterns above see the keyword first.
        if (startLine == 0 && !c.isSpace() && !(c == u'-' && i + 1 < n && script[i + 1] == u'-') &&
            !(c == u'/' && i + 1 < n && script[i + 1] == u'*'))
            startLine = line;
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == u'\n') ++line;
                if (script[j] == c) {
                    // A doubled quote stays inside the literal: in 'it''s' the scan jumps from
                    // index 3 to 5 and closes at 6.
                    if (j + 1 < n && script[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves j at n, so the rest of the script is taken and the loop
            // ends.
            current += QStringView(script).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            qsizetype j = script.indexOf(u'\n', i);
            if (j < 0) j = n;
            if (startLine) current += QStringView(script).mid(i, j - i);
            // Stops on the newline itself, so the main loop counts it.
            i = j;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            qsizetype j = script.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            const QStringView comment = QStringView(script).mid(i, j - i);
            line += static_cast<int>(comment.count(u'\n'));
            if (startLine) current += comment;
            // Tested after quotes and comments, so a terminator inside either does not split.
            i = j;
        } else if (QStringView(script).mid(i).startsWith(term, Qt::CaseInsensitive)) {
            finish(false);
            i += term.size();
        } else {
            current += c;
            ++i;
        }
    }
    // The last statement may lack a terminator.
    finish(true);
    return out;
}

QList<ScriptError> ScriptRunner::run(const QString& script, bool stopOnError)
{
    QList<ScriptError> errors;
    const QList<ScriptStatement> statements = split(script, &errors);
    // With stopOnError, a refused statement anywhere prevents the whole script from starting;
    // otherwise the remaining statements still run.
    if (!errors.isEmpty() && stopOnError) return errors;
    Transaction tr(m_database, Transaction::writeParams());
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
    int done = 0;
    for (const ScriptStatement& s : statements) {
        if (m_progress) m_progress(done, static_cast<int>(statements.size()));
        ++done;
        if (commit.match(s.text).hasMatch()) continue;  // every statement commits anyway
        try {
            m_database.executeImmediate(tr, s.text);
            tr.commit();
        } catch (const DbError& e) {
            // A failed commit also lands here. A rollback error is dropped so that the first error
            // is the one reported.
            try {
                tr.rollback();
            } catch (const DbError&) {
            }
            errors.push_back({s.line, s.text, e.text()});
            if (stopOnError) break;
        }
    }
    if (m_progress) m_progress(done, static_cast<int>(statements.size()));
    return errors;
}

QList<ScriptError> ScriptRunner::runFile(const QString& fileName, bool stopOnError)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {ScriptError{0, QString(), QStringLiteral("Не вдалося відкрити файл скрипта ") + fileName}};
    return run(QString::fromUtf8(f.readAll()), stopOnError);
}

} // namespace db
