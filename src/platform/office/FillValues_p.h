#pragma once
// The marks of FillValues.h as the office layer finds them.
#include <QString>

namespace office {

// A regular expression (ICU and Qt alike) that matches one mark.
QString FillMarkPattern();
bool HasFillMark(const QString& text);
// The text up to its first zero character, which ends it as the office programs read it.
QString FillTextAsWritten(const QString& text);

// What a value that came out empty takes along from its paragraph: the words in front of it
// ("тел. ", " від ") and the ", " that joined its part to the others, so that a line such as
// "_Адреса_, тел. _Телефон_" never prints a separator or a label without its value. The span
// (start, length) within text always holds the mark at markStart (markLength characters);
// text is the whole paragraph or cell, where a line feed or U+2029 ends a paragraph.
struct FillSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};
FillSpan EmptyValueSpan(const QString& text, qsizetype markStart, qsizetype markLength);

} // namespace office
