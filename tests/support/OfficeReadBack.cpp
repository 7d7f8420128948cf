/*
 * Converts and reads office files with outside programs: soffice converts them, catdoc prints a
 * document's text, and a Python script with xlrd dumps a workbook as JSON. XlsReadBack runs that
 * dump once, in its constructor, and its other methods look up the kept JSON, counting sheets,
 * rows and columns from 1. Failures are recorded without stopping the test, and lookups after a
 * failed dump give empty values.
 */
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <memory>
#include <QUrl>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

QString systemPython()
{
    // The interpreter in /usr/bin is preferred, and the PATH is searched only when there is none.
    // With neither the name is empty, and the program cannot start.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

// Cells are stored under "row,column" counted from 1, so xlrd's cell (0, 0) is "1,1". Fonts,
// fills, borders and row heights are there only because the book is opened with formatting_info.
// Colours become six hex digits such as "FF0000", or null when the palette has no value. In a
// header or footer record a character count comes first, then a flag byte: its lowest bit set
// means two bytes a character, otherwise one.
const char* const kXlsDumpScript = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_BLANK: "empty"}
def colour(index):
    rgb = book.colour_map.get(index)
    return None if rgb is None else "%02X%02X%02X" % rgb
out = {"sheets": []}
for sh in book.sheets():
    cells = {}
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            b = xf.border
            d = {"v": cell.value, "t": kinds.get(cell.ctype, "?"),
                 "fmt": book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else "",
                 "bold": font.bold == 1 or font.weight >= 700, "underline": font.underline_type != 0,
                 "font": colour(font.colour_index),
                 "fill": colour(xf.background.pattern_colour_index) if xf.background.fill_pattern else None,
                 "wrap": xf.alignment.text_wrapped == 1, "rot": xf.alignment.rotation,
                 "top": b.top_line_style, "bottom": b.bottom_line_style,
                 "left": b.left_line_style, "right": b.right_line_style}
            cells["%d,%d" % (r + 1, c + 1)] = d
    rows = {}
    for r, info in sh.rowinfo_map.items():
        rows[str(r + 1)] = {"hidden": bool(info.hidden), "height": info.height}
    cols = {}
    for c, info in sh.colinfo_map.items():
        cols[str(c + 1)] = {"hidden": bool(info.hidden), "width": info.width}
    out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols, "cells": cells,
                          "rows": rows, "cols": cols, "header": "", "footer": ""})
# xlrd leaves the HEADER (0x14) and FOOTER (0x15) records alone: read them from the stream,
# in sheet order (each sheet's substream starts with a BOF, 0x809).
import struct
from xlrd import compdoc
with open(sys.argv[1], "rb") as f:
    data = f.read()
cd = compdoc.CompDoc(data)
stream = cd.get_named_stream("Workbook") or cd.get_named_stream("Book")
pos, sheet = 0, -1
while pos + 4 <= len(stream):
    code, size = struct.unpack("<HH", stream[pos:pos + 4])
    body = stream[pos + 4:pos + 4 + size]
    pos += 4 + size
    if code == 0x809 and len(body) >= 4 and struct.unpack("<H", body[2:4])[0] == 0x10:
        sheet += 1
    elif code in (0x14, 0x15) and size >= 3 and 0 <= sheet < len(out["sheets"]):
        n = struct.unpack("<H", body[0:2])[0]
        text = body[3:3 + 2 * n].decode("utf-16-le") if body[2] & 1 else body[3:3 + n].decode("latin-1")
        out["sheets"][sheet]["header" if code == 0x14 else "footer"] = text
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

} // namespace

QStringList ConvertWithOffice(const QStringList& sources, const QString& filter, const QString& outDir,
                              const QString& inFilter)
{
    QStringList result;
    // The search follows the PATH of the moment, so inside a NoOfficeScope this function records a
    // failure and gives an empty list.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "soffice is not installed";
        return result;
    }
    // An office of its own: its profile and home apart from the program's, made at the first
    // conversion of this test binary and kept for the next ones (a new profile costs the
    // office a second start).
    // A test that pointed the temporary folder elsewhere may have removed it since.
    static std::unique_ptr<testsupport::TempDir> own;
    if (!own || !QFileInfo(own->path()).isDir())
        own = std::make_unique<testsupport::TempDir>(QDir::tempPath() + QStringLiteral("/readback-office-XXXXXX"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), own->path());
    // The profile must be given as a file URL, not a path. With a profile of its own this soffice
    // does not hand the work to an office already running on another profile.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(own->filePath(QStringLiteral("profile"))).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir") << outDir;
    args << sources;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(soffice, args);
    // False here covers both a program that did not start and one still running after three
    // minutes.
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        ADD_FAILURE() << "soffice could not convert: " << p.readAllStandardError().toStdString();
        return result;
    }
    // The part before the first colon is the extension of the output: "xls:MS Excel 97" gives
    // "xls", and a filter without a colon is the extension itself.
    const QString ext = filter.section(QLatin1Char(':'), 0, 0);
    for (const QString& s : sources) {
        // Only the last suffix is replaced, so "a.b.csv" becomes "a.b.xls". Sources with the same
        // base name, even from different folders, lead to the same output file.
        const QString out = QDir(outDir).filePath(QFileInfo(s).completeBaseName() + QLatin1Char('.') + ext);
        // soffice can end with code 0 and still have written nothing, so each file is checked. The
        // path is added even when the file is missing, which keeps the result in step with
        // sources, index by index.
        if (!QFileInfo::exists(out)) ADD_FAILURE() << "not converted: " << s.toStdString();
        result << out;
    }
    return result;
}

// Gives back the file name, so the call can stand where a source's name is needed. The name comes
// back even when the file could not be opened. An existing file is replaced, and the text is
// flushed when f goes out of scope.
QString WriteTextFile(const QString& fileName, const QString& text)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << fileName.toStdString();
        return fileName;
    }
    f.write(text.toUtf8());
    return fileName;
}

QString DocText(const QString& fileName)
{
    QProcess p;
    // The -w option turns off line wrapping, so a long paragraph is not broken at a width a test
    // would have to know.
    p.start(QStringLiteral("catdoc"), {QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("-w"), fileName});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "catdoc could not read " << fileName.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

XlsReadBack::XlsReadBack(const QString& fileName)
{
    QProcess p;
    p.start(systemPython(), {QStringLiteral("-c"), QString::fromUtf8(kXlsDumpScript), fileName});
    // The exit status is checked beside the exit code, since the code means nothing after a crash.
    // Each early return comes before m_ok is set to true, which happens only once a JSON object
    // has been read.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd could not read " << fileName.toStdString() << ": " << p.readAllStandardError().toStdString();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    if (!doc.isObject()) {
        ADD_FAILURE() << "unreadable xlrd dump";
        return;
    }
    m_root = doc.object();
    m_ok = true;
}

int XlsReadBack::sheetCount() const { return int(m_root.value(QStringLiteral("sheets")).toArray().size()); }

QJsonObject XlsReadBack::sheet(int sheet) const
{
    // Sheet 1 is element 0 of the array. A number out of range gives an empty object, and so do
    // the lookups built on it.
    return m_root.value(QStringLiteral("sheets")).toArray().at(sheet - 1).toObject();
}

QJsonObject XlsReadBack::cell(int sheet, int row, int column) const
{
    // A cell outside the sheet's used range has no entry and gives an empty object, which text
    // turns into an empty string.
    return this->sheet(sheet).value(QStringLiteral("cells")).toObject().value(QStringLiteral("%1,%2").arg(row).arg(column)).toObject();
}

QString XlsReadBack::text(int sheet, int row, int column) const
{
    const QJsonValue v = cell(sheet, row, column).value(QStringLiteral("v"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers lose their fraction: 12.0 gives "12", while 2.5 gives "2.5". Fifteen
        // digits hide binary rounding, so 0.1 + 0.2 reads "0.3". A date cell holds a number too,
        // and gives its serial number rather than a date.
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    return v.toString();
}

QStringList XlsReadBack::rows(int sheet) const
{
    QStringList out;
    const QJsonObject s = this->sheet(sheet);
    const int nrows = s.value(QStringLiteral("nrows")).toInt();
    const int ncols = s.value(QStringLiteral("ncols")).toInt();
    // Empty cells keep their place, so a row of three columns with nothing in the middle reads
    // "a||c", and a wholly empty row among the used ones reads "||". A "|" within a cell's text is
    // not escaped.
    for (int r = 1; r <= nrows; ++r) {
        QStringList cells;
        for (int c = 1; c <= ncols; ++c) cells << text(sheet, r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace testsupport
