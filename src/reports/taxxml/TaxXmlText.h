#pragma once
// The value rules of the tax authority's XML files and their writing: every byte is fixed
// by the form (indentation, the nil form, CR LF, windows-1251), so the files are built as
// lines of text rather than through an XML writer.
#include <QString>

class QDate;

namespace reports {

// "&" → "&amp;", then the double quote, ">", "<" and the apostrophe.
QString XmlEscape(const QString& text);
// The text with "0" characters in front up to width characters; a longer one unchanged.
QString PadLeftZeros(const QString& text, int width);
// "DDMMYYYY".
QString DeclarDate(const QDate& date);
// No date at all, or the zero date that stands for none.
bool IsNoDate(const QDate& date);
// The stored value as typed (platform/text/DecimalText.h) with "." as decimal separator, no
// thousands separator, rounded half away from zero: decimals ≤ 0 whole; 1 one decimal; 2
// two; 3 to 12 two and up to decimals − 2 more where they are not zero; above 12 every
// place the value holds.
QString DeclarNumber(double value, int decimals);
// Every place the value holds and no more ("3", "2.5", "0.0001").
QString ShortestNumber(double value);

// The element lines, each ending in CR LF.
QString NilLine(const QString& tag);
QString ElementLine(const QString& tag, const QString& value);
QString RowLine(const QString& tag, int row, const QString& value);
QString RowNilLine(const QString& tag, int row);

// Writes text as lines (split at CR LF, LF or CR; each line, the last one too, ending in
// CR LF) in windows-1251. A character that code page cannot hold is refused (VedError)
// before anything is written; an existing file is replaced whole.
void WriteCp1251Lines(const QString& fileName, const QString& text);

} // namespace reports
