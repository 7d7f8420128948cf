/*
 * Answers whether the working user may write, read or export, as a refusal text in which an empty
 * string means yes. A table name is first turned into a rights code, and a table without a code
 * passes. A statement is reduced by a pattern to its verb and table and then judged by the same
 * table check. Without a session in D1 the answer is empty.
 */
#include "exchange/import/ImportRights.h"
#include "exchange/import/SqlReadGuard.h"

#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "platform/db/Query.h"
#include "platform/db/TableUse.h"
#include "users/rights/AccessRights.h"

#include <QRegularExpression>

namespace exchange {

// Insert and Update have to pass two checks: their own right in the switch, then the general write
// right after it. A user with the insert right but no write right thus gets the last message.
// Delete returns inside the switch and asks for the delete right alone.
QString ImportWriteRefusal(const QString& table, ImportWrite kind)
{
    if (!D1) return {};
    const QString code = users::RightsCodeOfTable(table);
    if (code.isEmpty()) return {};
    const QString caption = users::TableRightsCaption(code);
    switch (kind) {
    case ImportWrite::Insert:
        if (!D1->HasInsertRight(code))
            return QStringLiteral("У Вас недостатньо прав додавати записи до таблиці %1").arg(caption);
        break;
    case ImportWrite::Update:
        if (!D1->HasEditRight(code))
            return QStringLiteral("У Вас недостатньо прав змінювати записи таблиці %1").arg(caption);
        break;
    case ImportWrite::Delete:
        if (!D1->HasDeleteRight(code))
            return QStringLiteral("У Вас недостатньо прав стирати записи таблиці %1").arg(caption);
        return {};
    }
    if (!D1->HasWriteRight(code)) return QStringLiteral("У Вас недостатньо прав записувати до таблиці %1").arg(caption);
    return {};
}

QString ImportReadRefusal(const QString& table)
{
    if (!D1) return {};
    const QString code = users::RightsCodeOfTable(table);
    if (code.isEmpty() || D1->HasReadRight(code)) return {};
    return QStringLiteral("У Вас недостатньо прав відкривати таблицю %1").arg(users::TableRightsCaption(code));
}

QString ImportStatementRefusal(const QString& sql)
{
    // The longer verbs stand before plain UPDATE because alternatives are tried from left to
    // right: otherwise "UPDATE OR INSERT INTO X" would match as an UPDATE of a table named OR.
    static const QRegularExpression verb(
        QStringLiteral(R"(^\s*(INSERT\s+INTO|UPDATE\s+OR\s+INSERT\s+INTO|MERGE\s+INTO|UPDATE|DELETE\s+FROM)\s+([A-Z_][A-Z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = verb.match(sql);
    if (!m.hasMatch()) return {};
    // Runs of blanks and line breaks between the words shrink to one space, so "insert   into"
    // equals "INSERT INTO" in the comparisons below.
    const QString how = m.captured(1).toUpper().simplified();
    const QString table = m.captured(2).toUpper();
    if (how.startsWith(QLatin1String("DELETE"))) return ImportWriteRefusal(table, ImportWrite::Delete);
    if (how == QLatin1String("UPDATE")) return ImportWriteRefusal(table, ImportWrite::Update);
    if (how == QLatin1String("INSERT INTO")) return ImportWriteRefusal(table, ImportWrite::Insert);
    // What is left is UPDATE OR INSERT or MERGE, which can do either, so both rights are needed
    // and a missing insert right is told first.
    if (QString why = ImportWriteRefusal(table, ImportWrite::Insert); !why.isEmpty()) return why;
    return ImportWriteRefusal(table, ImportWrite::Update);
}

QString ResultExportRefusal(const db::Query& result)
{
    if (!D1) return {};
    // The first table that refuses ends the loop, so the user sees one reason even when several
    // tables would refuse.
    for (const QString& table : db::PlanTables(result.plan())) {
        // A table no group is granted only an administrator reads, and he exports it too.
        const QString code = users::RightsCodeOfTable(table);
        if (code.isEmpty()) continue;
        if (QString why = core::RightRefusal(code, core::akExport); !why.isEmpty()) return why;
    }
    return {};
}

} // namespace exchange
