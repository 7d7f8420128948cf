#pragma once

#include <QHash>
#include <QString>

class QByteArray;

namespace exchange {

// Walks an Excel 95–2003 workbook's compound file and the records of its workbook stream
// before the workbook library is given the file: the library reads a record chain that does
// not hold together (a damaged record length, a sheet that does not start where the book
// says) past its buffers. Empty when the structure holds together, else why it does not.
// texts, when given and the structure holds together, receives the text of every text cell of
// the first sheet, whole, by XlsCellKey: the workbook library hands a text over as a C string,
// which ends at a NUL the cell holds.
QString XlsStructureDamage(const QByteArray& file, QHash<quint32, QString>* texts = nullptr);

// The key of a cell (row and column from 0) in the texts above.
inline quint32 XlsCellKey(quint32 row, quint32 column) { return (row << 16) | (column & 0xFFFFu); }

} // namespace exchange
