#pragma once
// Guards for text that reaches SQL statements: identifiers the program supplies
// and key lists written into "IN (...)" must be what they claim to be.
#include <QString>
#include <QVariant>

namespace core {

bool IsSqlIdentifier(const QString& text);
// Throws ProgramError when text is not a plain SQL identifier.
const QString& RequireSqlIdentifier(const QString& text);

// "12", "12,15,20", "-3, 4": a non-empty comma-separated list of integers.
bool IsIntegerList(const QString& text);
// Throws ProgramError unless the value's text is an integer list; returns it normalised.
QString RequireIntegerList(const QVariant& value);

// Replaces every " IN (:NAME)" (Latin letters of the name in any case) by
// " IN (list)"; the list must be integers. Returns whether the text held it.
bool SubstituteInList(QString& sql, const QString& name, const QVariant& list);

} // namespace core
