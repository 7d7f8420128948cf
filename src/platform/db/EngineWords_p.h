#pragma once
// Private to src/platform/db: the engine's failures that a statement or a value of the user's
// meets, told in the program's words with what the engine names in them (the column, the table,
// the word and its place in the statement, the value).
#include <QList>
#include <QString>
#include <QStringList>

namespace db::fb {

// One code of the engine's status and the values that follow it, in their order.
struct StatusPart {
    long code = 0;
    QStringList args;
};

// The failure in the program's words (sql: the statement the engine read); empty for one it
// leaves to the engine's own text.
QString EngineFailureWords(const QList<StatusPart>& parts, const QString& sql);

} // namespace db::fb
