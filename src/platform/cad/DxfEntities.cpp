/*
 * Reads and rewrites the texts that a DXF record spreads over several groups, in multiline texts
 * and in table cells. Reading finds the subclass marker, walks the groups after it by code and
 * joins the raw bytes before decoding them. Replacing a text turns its line breaks into paragraph
 * breaks, cuts the encoded bytes into chunks and puts them where the old text groups stood, so the
 * other groups keep their order. Table cells are told apart purely by walking from one group 171
 * to the next, so the order of groups in a table matters.
 */
#include "platform/cad/DxfEntities.h"

#include "platform/cad/DxfDrawing.h"

namespace cad {

namespace {

// Index of the group 100 that holds the given subclass name, or -1. Callers start their searches
// here because the same group codes can occur earlier in the record with another meaning.
int marker(const DxfRecord& r, const char* name)
{
    for (size_t i = 0; i < r.groups.size(); ++i)
        if (r.groups[i].code == 100 && r.groups[i].value == name) return int(i);
    return -1;
}

// Where the cells of a table begin: the first 171 after AcDbTable; -1 when none.
int firstCell(const DxfRecord& r)
{
    const int m = marker(r, "AcDbTable");
    return m < 0 ? -1 : r.indexOf(171, m);
}

// The end of the cell that starts at index: the next 171 or the end of the table's groups.
int cellEnd(const DxfRecord& r, int start)
{
    // The search starts one past the cell's own 171, which would otherwise end the cell at once.
    // Extended data (1001) and a further subclass (100) end the last cell as well.
    for (size_t i = size_t(start) + 1; i < r.groups.size(); ++i)
        if (r.groups[i].code == 171 || r.groups[i].code == 1001 || r.groups[i].code == 100) return int(i);
    return int(r.groups.size());
}

// Text split into chunks of at most 250 bytes without cutting a character or an escape.
QList<QByteArray> chunks(const DxfDrawing& drawing, const QString& text)
{
    QList<QByteArray> out;
    QByteArray current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The two halves of a surrogate pair are encoded together, since neither half is a
        // character by itself.
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray piece = drawing.Encode(text.mid(i, n));
        // The chunk is closed before the piece that would overflow it: with 249 bytes collected, a
        // piece of 2 bytes starts the next chunk.
        if (current.size() + piece.size() > 250) {
            out << current;
            current.clear();
        }
        current += piece;
        i += n - 1;
    }
    // The last chunk is added even when empty, so an empty text still gives one chunk and the
    // callers still write a closing group 1.
    out << current;
    return out;
}

} // namespace

QString MTextString(const DxfDrawing& drawing, const DxfRecord& mtext)
{
    // Without the marker the whole record is searched from its first group.
    const int m = std::max(marker(mtext, "AcDbMText"), 0);
    QByteArray raw;
    for (size_t i = size_t(m); i < mtext.groups.size(); ++i) {
        const DxfGroup& g = mtext.groups[i];
        // Chunks in groups 3 come before the closing group 1, which ends the text. Decoding waits
        // until the bytes are joined, so a character cut between two chunks is still read whole.
        if (g.code == 3) raw += g.value;
        if (g.code == 1) {
            raw += g.value;
            break;
        }
    }
    return drawing.Decode(raw);
}

QString MTextParagraphs(const QString& typed)
{
    if (!typed.contains(u'\n') && !typed.contains(u'\r')) return typed;
    QString out;
    out.reserve(typed.size() + 8);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (c != u'\r' && c != u'\n') {
            out.append(c);
            continue;
        }
        out.append(QLatin1String("\\P"));
        if (c == u'\r' && i + 1 < typed.size() && typed.at(i + 1) == u'\n') ++i;
    }
    return out;
}

QString MTextTypedLines(const QString& mtext)
{
    QString out;
    out.reserve(mtext.size());
    for (qsizetype i = 0; i < mtext.size(); ++i) {
        const QChar c = mtext.at(i);
        // At the end of the text next is a null character, so a trailing backslash falls through
        // to the last branch and is copied as it is.
        const QChar next = i + 1 < mtext.size() ? mtext.at(i + 1) : QChar();
        if (c == u'\\' && next == u'P') {
            out.append(QLatin1String("\r\n"));
            ++i;
        } else if (c == u'\\' && !next.isNull()) {
            // An escaped character ("\\", "\{") stays as it is, with its backslash.
            out.append(c);
            out.append(next);
            // The escaped character is consumed too. In an escaped backslash followed by P, the
            // second backslash therefore cannot pair with the P and pass for a paragraph break.
            ++i;
        } else if (c == u'^' && (next == u'J' || next == u'j' || next == u'P' || next == u'p')) {
            out.append(QLatin1String("\r\n"));
            ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

void SetMTextString(const DxfDrawing& drawing, DxfRecord& mtext, const QString& text)
{
    const int m = std::max(marker(mtext, "AcDbMText"), 0);
    int at = -1;
    // Walking backwards keeps the indices still to be visited valid while groups are erased, and
    // leaves at on the place of the first old text group.
    for (int i = int(mtext.groups.size()) - 1; i >= m; --i) {
        const int code = mtext.groups[size_t(i)].code;
        if (code == 3 || code == 1) {
            at = i;
            mtext.groups.erase(mtext.groups.begin() + i);
        }
    }
    if (at < 0) at = int(mtext.groups.size());
    // An encoded text of 600 single bytes becomes chunks of 250, 250 and 100: the first two go
    // into groups 3 and the last into the group 1 that ends the text for MTextString.
    const QList<QByteArray> parts = chunks(drawing, MTextParagraphs(text));
    for (qsizetype k = 0; k < parts.size(); ++k)
        mtext.insert(at + int(k), k + 1 == parts.size() ? 1 : 3, parts.at(k));
}

TableCells ReadTableCells(const DxfDrawing& drawing, const DxfRecord& table)
{
    TableCells cells;
    const int m = marker(table, "AcDbTable");
    if (m < 0) return cells;
    // The first 91 and 92 after the marker are the table's own counts; a 91 can occur again inside
    // the cells.
    const int r = table.indexOf(91, m);
    const int c = table.indexOf(92, m);
    if (r < 0 || c < 0) return cells;
    cells.rows = std::max(table.groups[size_t(r)].value.trimmed().toInt(), 0);
    cells.columns = std::max(table.groups[size_t(c)].value.trimmed().toInt(), 0);
    // The product is taken in 64 bits so that large counts cannot overflow. A size such as 2000 by
    // 1000 exceeds the limit and is read as 0 by 0, which also keeps the padding below from
    // filling memory.
    if (qint64(cells.rows) * cells.columns > 1000000) cells.rows = cells.columns = 0;
    for (int start = firstCell(table); start >= 0 && start < int(table.groups.size());) {
        const int end = cellEnd(table, start);
        QByteArray raw;
        QByteArray value302;
        bool found = false;
        for (int i = start; i < end; ++i) {
            const DxfGroup& g = table.groups[size_t(i)];
            if (g.code == 2 || g.code == 3) raw += g.value;
            if (g.code == 1 && !found) {
                raw += g.value;
                found = true;
            }
            if (g.code == 302 && value302.isEmpty()) value302 = g.value;
        }
        // Group 302 is a fallback for a cell without a group 1; when a group 1 is present the
        // joined chunks win.
        cells.texts << drawing.Decode(found ? raw : value302);
        if (end >= int(table.groups.size()) || table.groups[size_t(end)].code != 171) break;
        start = end;
    }
    while (cells.texts.size() < qsizetype(cells.rows) * cells.columns) cells.texts << QString();
    return cells;
}

void SetTableCellText(const DxfDrawing& drawing, DxfRecord& table, int row, int column, const QString& text)
{
    const int m = marker(table, "AcDbTable");
    const int c = m < 0 ? -1 : table.indexOf(92, m);
    if (c < 0) return;
    const int columns = table.groups[size_t(c)].value.trimmed().toInt();
    // Cells are stored row by row: row 1, column 2 of a table with 4 columns is cell 6, reached by
    // six steps from the first cell.
    const int wanted = row * columns + column;
    int start = firstCell(table);
    for (int k = 0; k < wanted && start >= 0; ++k) {
        const int end = cellEnd(table, start);
        // A table that ends before the wanted cell gives -1, and the record is left unchanged.
        start = end < int(table.groups.size()) && table.groups[size_t(end)].code == 171 ? end : -1;
    }
    if (start < 0) return;
    // A cell holds the text of a multiline text.
    const QString cellText = MTextParagraphs(text);
    int end = cellEnd(table, start);
    int at = -1;
    // Stopping above start keeps the cell's own 171, which marks where the cell begins. The end
    // moves back with each erased group, so it can still serve as the insertion place for a cell
    // that had no text.
    for (int i = end - 1; i > start; --i) {
        const int code = table.groups[size_t(i)].code;
        if (code == 1 || code == 2 || code == 3) {
            at = i;
            table.groups.erase(table.groups.begin() + i);
            --end;
        } else if (code == 302) {
            // Group 302 holds the text in one piece, so it is rewritten beside the chunks to keep
            // both forms equal.
            table.groups[size_t(i)].value = drawing.Encode(cellText);
        }
    }
    if (at < 0) at = end;
    const QList<QByteArray> parts = chunks(drawing, cellText);
    for (qsizetype k = 0; k < parts.size(); ++k)
        table.insert(at + int(k), k + 1 == parts.size() ? 1 : 2, parts.at(k));
}

QByteArray AddTable(DxfDrawing& drawing, const QByteArray& blockRecord, int rows, int columns, const QStringList& texts,
                    double x, double y)
{
    DxfRecord t(QByteArray("ACAD_TABLE"));
    t.add(100, "AcDbEntity");
    t.add(8, "0");
    t.add(100, "AcDbBlockReference");
    t.add(2, "*T");
    t.addNumber(10, x);
    t.addNumber(20, y);
    t.addNumber(30, 0);
    t.add(100, "AcDbTable");
    t.add(280, "0");
    t.addNumber(11, 1);
    t.addNumber(21, 0);
    t.addNumber(31, 0);
    t.add(90, "22");
    // The counts must stand before the cells, because the reader takes the first 91 after the
    // marker and each cell below has a 91 of its own.
    t.addInteger(91, rows);
    t.addInteger(92, columns);
    t.add(93, "0");
    t.add(94, "0");
    t.add(95, "0");
    t.add(96, "0");
    for (int r = 0; r < rows; ++r) t.addNumber(141, 500);
    for (int c = 0; c < columns; ++c) t.addNumber(142, 2500);
    for (int i = 0; i < rows * columns; ++i) {
        t.add(171, "1");
        t.add(172, "0");
        t.add(173, "0");
        t.add(174, "0");
        t.add(175, "1");
        t.add(176, "1");
        t.add(91, "0");
        t.add(178, "0");
        t.addNumber(145, 0);
        // A missing text gives an empty string, so the cell still gets its group 1.
        const QList<QByteArray> parts = chunks(drawing, texts.value(i));
        for (qsizetype k = 0; k < parts.size(); ++k) t.add(k + 1 == parts.size() ? 1 : 2, parts.at(k));
    }
    const int at = drawing.AddEntity(std::move(t), blockRecord);
    return at < 0 ? QByteArray() : drawing.records[size_t(at)].handle();
}

} // namespace cad
