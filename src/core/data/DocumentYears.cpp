/*
 * Checks a date against an inclusive range of years, invalid dates failing, and words that range
 * as text.
 */
#include "core/data/DocumentYears.h"

#include <QDate>

namespace core {

bool IsDocumentYear(const QDate& date)
{
    return date.isValid() && date.year() >= kFirstDocumentYear && date.year() <= kLastDocumentYear;
}

QString OutsideDocumentYearsText()
{
    return QStringLiteral("поза %1–%2 роками").arg(kFirstDocumentYear).arg(kLastDocumentYear);
}

} // namespace core
