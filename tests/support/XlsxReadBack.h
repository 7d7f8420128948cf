#pragma once
// A workbook read back by another program (python3-openpyxl), so tests check the file
// the spreadsheet programs will read, not our own idea of it.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// For the scope of a test the program's temporary folder (where workbooks without a
// firm folder go) lives in a folder of the test's own, and workbooks are handed to a
// recorder instead of the desktop's spreadsheet program.
class ExportFolderScope {
public:
    ExportFolderScope();
    ~ExportFolderScope();
    ExportFolderScope(const ExportFolderScope&) = delete;
    ExportFolderScope& operator=(const ExportFolderScope&) = delete;
    // "…/DIR_Uriv/"
    QString programTemp() const;
    QStringList opened;        // the workbooks handed to the opener
    bool openResult = true;    // what the opener answers

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class XlsxReadBack {
public:
    // Reads the file; a failure to read is a test failure and leaves the content empty.
    explicit XlsxReadBack(const QString& fileName);

    bool ok() const { return m_ok; }
    QStringList sheetNames() const;
    // Sheet from 1. Keys of a sheet: "cells" (by reference, each with "v" the value or
    // formula, "c" a formula's stored value, "t" the type n/s/b/f/d, "fmt" the number
    // format, "bold", "font" and "fill" colours as RRGGBB, "wrap", "rot", "left", "right",
    // "top", "bottom" border styles), "rows" (by number: "level", "hidden", "height"),
    // "cols" (by letters: "width", "hidden"), "freeze", "header", "footerLeft",
    // "footerRight", "landscape", "fitWide", "fitTall", "fitToPage", "margins" (points),
    // "titleRows", "maxRow", "maxColumn".
    QJsonObject sheet(int index) const;
    QJsonObject cell(int sheet, const QString& ref) const;
    // The cell's value as text ("" for an empty cell; numbers without trailing ".0").
    QString text(int sheet, const QString& ref) const;

private:
    QJsonObject m_root;
    bool m_ok = false;
};

} // namespace testsupport
