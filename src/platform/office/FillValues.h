#pragma once
// Values a template fill writes into a document in one last step. While the fill searches
// the document for placeholders, each value it has found stands there as a mark of its
// own (characters no template or typed text holds), so what a user typed is never read as
// a placeholder, a function or a row tag by a later search; TKWord::WriteFillValues and
// TKExcel::WriteFillValues then put every value over its mark, as typed.
#include <QHash>
#include <QList>
#include <QPair>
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

// A sheet's used area as a spreadsheet template fill works on it: the fill reads the cells
// once (TKExcel::ReadFillCells), finds and replaces in this copy, and the changed cells are
// written back in one last step (TKExcel::WriteFillCells); only changes of the sheet's
// rows go to the office as they happen.
struct FillCells {
    int rows = 0, columns = 0;
    // Row by row: a text as it stands, a formula with its "=", a number in its formula text.
    QList<QString> contents;
    // The cells' values as read: a text, a number, or nothing.
    QList<QVariant> data;
    QList<bool> formula;
    // Texts of several paragraphs or whose characters may carry formats of their own, and
    // cells with a note: those with formats or a note are changed in place, replacement by
    // replacement, so that they keep them.
    QList<bool> kept;
    QList<bool> noted;
    QList<bool> changed;
    // The replacements made in each kept cell, in order (search, replacement).
    QHash<int, QList<QPair<QString, QString>>> edits;

    int index(int row, int column) const { return (row - 1) * columns + (column - 1); }
};

// The mark of value number index (from 0).
QString FillMark(int index);
// Every mark in text replaced by its value's text (a mark without a value stays).
QString ResolveFillMarks(const QString& text, const FillValues& values);

} // namespace office
