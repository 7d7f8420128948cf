#pragma once
// Office files made and read back by other programs than the one under test: templates
// are converted from small HTML and CSV sources by a LibreOffice of the test's own (its
// own profile and process), Word 97 documents are read with catdoc and Excel 97 workbooks
// with python3-xlrd, so tests check the files other programs will read.
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace testsupport {

// Converts each source file into outDir with the office's filter (for example
// "doc:MS Word 97"); inFilter names the import filter when the source needs one. Returns
// the converted files in the order of the sources; a failure fails the test.
QStringList ConvertWithOffice(const QStringList& sources, const QString& filter, const QString& outDir,
                              const QString& inFilter = QString());
// Writes text (UTF-8) to a file; the file's path.
QString WriteTextFile(const QString& fileName, const QString& text);

// The text of a Word 97 document, as catdoc reads it (paragraphs and table cells on lines
// of their own; cells of a row separated by tabs).
QString DocText(const QString& fileName);

// An Excel 97 workbook read by xlrd.
class XlsReadBack {
public:
    explicit XlsReadBack(const QString& fileName);
    bool ok() const { return m_ok; }
    int sheetCount() const;
    // Sheets from 1, rows and columns from 1. A cell: "v" its value (numbers as numbers),
    // "t" the type ("text", "number", "date", "empty", "bool", "error"), "fmt" its number
    // format, "bold", "underline", "font" and "fill" colours as RRGGBB, "wrap", "rot",
    // "top", "bottom", "left", "right" border line styles (0 none).
    QJsonObject cell(int sheet, int row, int column) const;
    // The value as text: numbers without a trailing ".0".
    QString text(int sheet, int row, int column) const;
    // "rows": hidden and height by row number; "cols": hidden and width by column number;
    // "nrows", "ncols", "name", "header", "footer".
    QJsonObject sheet(int sheet) const;
    // Every row of the sheet as texts joined by "|".
    QStringList rows(int sheet) const;

private:
    QJsonObject m_root;
    bool m_ok = false;
};

} // namespace testsupport
