#pragma once

#include <QString>

class QByteArray;

namespace exchange {

// Walks an Excel 95–2003 workbook's compound file and the records of its workbook stream
// before the workbook library is given the file: the library reads a record chain that does
// not hold together (a damaged record length, a sheet that does not start where the book
// says) past its buffers. Empty when the structure holds together, else why it does not.
QString XlsStructureDamage(const QByteArray& file);

} // namespace exchange
