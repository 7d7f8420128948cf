#pragma once
// Whether a file is a whole office document of a kind, read from its content alone: the
// office opens whatever it is given (a text file as text, a cut workbook as what is left of
// it) without a word, so a template is checked before it is handed over.
#include <QByteArray>
#include <QString>

namespace platform {

enum class OfficeDocumentKind { Text, Spreadsheet };

// Empty when the bytes are a whole document of the kind: a compound file (Word's
// "WordDocument" or Excel's "Workbook"/"Book" stream), a zip package (OpenDocument by its
// mimetype, Office Open XML by its content types) or, for a text document, RTF. Otherwise
// why not, in a few words ("це звичайний текстовий файл", "файл обрізаний" …).
QString OfficeDocumentProblem(const QByteArray& bytes, OfficeDocumentKind kind);
// The same for a file; a file that cannot be read says so.
QString OfficeFileProblem(const QString& path, OfficeDocumentKind kind);

} // namespace platform
