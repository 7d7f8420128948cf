/*
 * Checks text that is to be written straight into SQL, where it cannot be bound as a parameter.
 * The Require functions throw on a mismatch, and SubstituteInList relies on one of them before it
 * changes a statement.
 */
#include "core/session/SqlText.h"
#include "core/data/ConstUnit.h"
#include "platform/Error.h"

#include <QRegularExpression>

namespace core {

bool IsSqlIdentifier(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(text).hasMatch();
}

// Returns the argument itself, so a call fits inside an expression; the reference lives no longer
// than the caller's string.
const QString& RequireSqlIdentifier(const QString& text)
{
    if (!IsSqlIdentifier(text))
        throw ProgramError(QStringLiteral("Помилка програми. Неправильне ім'я об'єкта бази даних: ") + text);
    return text;
}

bool IsIntegerList(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*-?\\d+\\s*(,\\s*-?\\d+\\s*)*$"));
    return re.match(text).hasMatch();
}

QString RequireIntegerList(const QVariant& value)
{
    QString text;
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        text = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
        // A whole double such as 12.0 becomes "12"; 12.5 keeps its fraction and is refused below.
        if (value.toDouble() == static_cast<double>(value.toLongLong())) text = QString::number(value.toLongLong());
        else text = value.toString();
        break;
    default:
        text = value.toString();
    }
    if (!IsIntegerList(text))
        throw ProgramError(QStringLiteral("Помилка програми. Очікувався список ключів, отримано: ") + text);
    // Removed only after the check: "1 2" would otherwise turn into 12 and pass.
    text.remove(QLatin1Char(' '));
    return text;
}

bool SubstituteInList(QString& sql, const QString& name, const QVariant& list)
{
    // The closing bracket belongs to the pattern, so the name KEY does not match ":KEYS". With "3,
    // 4", " IN (:KEYS)" becomes " IN (3,4)".
    const QString pattern = QStringLiteral(" IN (:") + name + QLatin1Char(')');
    if (!sql.contains(pattern, Qt::CaseInsensitive)) return false;
    const QString keys = RequireIntegerList(list);
    ReplaceInPlace(sql, pattern, QStringLiteral(" IN (") + keys + QLatin1Char(')'));
    return true;
}

} // namespace core
