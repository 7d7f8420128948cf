#pragma once
// Typed views of entities of the drawing model whose texts span several groups: multiline
// texts (chunks in groups 3, the rest in 1) and tables (ACAD_TABLE, one text per cell).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cad {

class DxfDrawing;
class DxfRecord;

// The whole text of an MTEXT; SetMTextString writes it back in chunks of 250 bytes, each line
// break in it (CR LF, LF or CR) the paragraph break of a multiline text.
QString MTextString(const DxfDrawing& drawing, const DxfRecord& mtext);
void SetMTextString(const DxfDrawing& drawing, DxfRecord& mtext, const QString& text);

// A text as typed, its line breaks (CR LF, LF or CR, each one break) made the paragraph
// breaks of a multiline text ("\P").
QString MTextParagraphs(const QString& typed);
// The text of a multiline text as it is typed: each paragraph break ("\P", or "^J" and "^P"
// as some programs keep it) a CR LF.
QString MTextTypedLines(const QString& mtext);

struct TableCells {
    int rows = 0;
    int columns = 0;
    QStringList texts; // row by row
    QString text(int row, int column) const { return texts.value(row * columns + column); }
};
TableCells ReadTableCells(const DxfDrawing& drawing, const DxfRecord& table);
// Replaces the text of one cell.
void SetTableCellText(const DxfDrawing& drawing, DxfRecord& table, int row, int column, const QString& text);
// Adds a table of rows × columns with the texts (row by row) at (x, y) to the block record.
QByteArray AddTable(DxfDrawing& drawing, const QByteArray& blockRecord, int rows, int columns, const QStringList& texts,
                    double x = 0, double y = 0);

} // namespace cad
