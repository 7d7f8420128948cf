#pragma once
// Values a template fill writes into a document in one last step. While the fill searches
// the document for placeholders, each value it has found stands there as a mark of its
// own (characters no template or typed text holds), so what a user typed is never read as
// a placeholder, a function or a row tag by a later search; TKWord::WriteFillValues and
// TKExcel::WriteFillValues then put every value over its mark, as typed.
#include <QHash>
#include <QString>
#include <QVariant>

namespace office {

struct FillValue {
    // As printed: U+2029 (or CR LF, CR) ends a paragraph, a line feed breaks the line, a tab
    // is a tab; a zero character ends the text. Nothing else is read into it.
    QString text;
    // A number (double) or a date (QDate) when the value is one: a spreadsheet cell that
    // holds nothing but the mark takes it as a number or a date; any other cell the text.
    QVariant value;
};
// Values by their marks.
using FillValues = QHash<QString, FillValue>;

// The mark of value number index (from 0).
QString FillMark(int index);
// Every mark in text replaced by its value's text (a mark without a value stays).
QString ResolveFillMarks(const QString& text, const FillValues& values);

} // namespace office
