#pragma once
// The years a document of the program can be dated in. The predecessor's empty date
// (30.12.1899) and slips of the keyboard such as 1800 or 2200 are none of them: a document
// dated so would be saved and never shown in its lists, whose periods lie within these years.
// The import refuses such a date, and so does every editor.
#include <QString>

class QDate;

namespace core {

constexpr int kFirstDocumentYear = 1991;
constexpr int kLastDocumentYear = 2099;

bool IsDocumentYear(const QDate& date);
// "поза 1991–2099 роками"
QString OutsideDocumentYearsText();

} // namespace core
