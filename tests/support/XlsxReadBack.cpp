/*
 * Checks exported workbooks through a second program. A Python script run with openpyxl dumps the
 * cells, formats and page setup of a file as JSON, which is parsed once in the constructor and
 * then looked up by sheet number and cell reference. A separate scope object redirects TMPDIR and
 * the workbook opener while a test exports, and restores both when it ends.
 */
#include "core/data/ConstUnit.h"
#include "support/TempDir.h"
#include "support/XlsxReadBack.h"
#include "reports/excel/DatasetExport.h"
#include "support/TestDb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Debian's interpreter first: that is the one python3-openpyxl is installed for.
QString python()
{
    // Only when /usr/bin has no python3 is the PATH searched.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

// The workbook is loaded twice because openpyxl gives either formulas or their stored results: "v"
// comes from the first load, "c" from the second. Cells with neither value nor style are left out.
// Colours lose their alpha part ("FF00B050" becomes "00B050"), and those not given as RGB become
// null. A column entry covering 2 to 4 is spread over B, C and D. Margins are turned from inches
// into points, so 0.5 becomes 36.
const char* const kDumpScript = R"PY(
import json, sys, datetime
import openpyxl
from openpyxl.utils import get_column_letter
path = sys.argv[1]
wbf = openpyxl.load_workbook(path)
wbv = openpyxl.load_workbook(path, data_only=True)
def colour(c):
    if c is None or c.type != 'rgb' or not isinstance(c.rgb, str):
        return None
    return c.rgb[-6:]
def plain(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    return v
out = {"sheets": []}
for ws in wbf.worksheets:
    wv = wbv[ws.title]
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            d = {"v": plain(c.value), "t": c.data_type, "fmt": c.number_format,
                 "bold": bool(c.font.b), "font": colour(c.font.color),
                 "fill": colour(c.fill.fgColor) if c.fill.fill_type == 'solid' else None,
                 "wrap": bool(c.alignment.wrap_text), "rot": c.alignment.textRotation or 0,
                 "left": c.border.left.style, "right": c.border.right.style,
                 "top": c.border.top.style, "bottom": c.border.bottom.style}
            if c.data_type == 'f':
                d["c"] = plain(wv[c.coordinate].value)
            cells[c.coordinate] = d
    rows = {}
    for r, dim in ws.row_dimensions.items():
        rows[str(r)] = {"level": dim.outlineLevel or 0, "hidden": bool(dim.hidden), "height": dim.ht}
    cols = {}
    for key, dim in ws.column_dimensions.items():
        lo = dim.min or openpyxl.utils.column_index_from_string(key)
        hi = dim.max or lo
        for i in range(lo, hi + 1):
            cols[get_column_letter(i)] = {"width": dim.width, "hidden": bool(dim.hidden)}
    m = ws.page_margins
    ps = ws.page_setup
    out["sheets"].append({
        "name": ws.title, "cells": cells, "rows": rows, "cols": cols,
        "freeze": ws.freeze_panes,
        "header": ws.oddHeader.left.text, "footerLeft": ws.oddFooter.left.text,
        "footerRight": ws.oddFooter.right.text,
        "landscape": ps.orientation == 'landscape',
        "fitWide": 1 if ps.fitToWidth is None else ps.fitToWidth,
        "fitTall": 1 if ps.fitToHeight is None else ps.fitToHeight,
        "fitToPage": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
        "margins": {k: round(getattr(m, k) * 72, 3) for k in ("left", "right", "top", "bottom", "header", "footer")},
        "titleRows": ws.print_title_rows,
        "maxRow": ws.max_row, "maxColumn": ws.max_column})
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

} // namespace

struct ExportFolderScope::Private {
    testsupport::TempDir dir;
    QByteArray saved;
    // Tells an unset TMPDIR from an empty one, since qgetenv returns an empty array for both.
    bool had = false;
};

ExportFolderScope::ExportFolderScope() : d(std::make_unique<Private>())
{
    tempDir();   // the test databases stay where they are
    d->had = qEnvironmentVariableIsSet("TMPDIR");
    d->saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(d->dir.path()));
    // The opener captures this, so the object must stay in place while it is installed. openResult
    // is read at each call, so a test can change the answer between two exports.
    reports::SetWorkbookOpener([this](const QString& file) {
        opened << file;
        return openResult;
    });
}

ExportFolderScope::~ExportFolderScope()
{
    // The opener is taken back first because it refers to this object. The folder in d is
    // destroyed after this body, when TMPDIR no longer points to it.
    reports::SetWorkbookOpener({});
    if (d->had) qputenv("TMPDIR", d->saved);
    else qunsetenv("TMPDIR");
}

QString ExportFolderScope::programTemp() const { return core::GetSpecialFolder(core::sfProgramTemp); }

XlsxReadBack::XlsxReadBack(const QString& fileName)
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QString::fromUtf8(kDumpScript), fileName});
    // A Python that cannot be started also ends up here, because waitForFinished then returns
    // false. The script has two minutes.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << fileName.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    if (!doc.isObject()) {
        ADD_FAILURE() << "unreadable dump: " << error.errorString().toStdString();
        return;
    }
    // Reached only with a parsed object. After a failure m_root stays empty, and the lookups below
    // return empty results instead of stopping the test.
    m_root = doc.object();
    m_ok = true;
}

QStringList XlsxReadBack::sheetNames() const
{
    QStringList names;
    // Names come in workbook order, so the name at list index 0 belongs to sheet(1).
    for (const QJsonValue& s : m_root.value(QStringLiteral("sheets")).toArray())
        names << s.toObject().value(QStringLiteral("name")).toString();
    return names;
}

QJsonObject XlsxReadBack::sheet(int index) const
{
    // An index outside the workbook gives an undefined value and so an empty object, which cell()
    // and text() pass on as an empty cell and "".
    return m_root.value(QStringLiteral("sheets")).toArray().at(index - 1).toObject();
}

QJsonObject XlsxReadBack::cell(int sheet, const QString& ref) const
{
    return this->sheet(sheet).value(QStringLiteral("cells")).toObject().value(ref).toObject();
}

QString XlsxReadBack::text(int sheet, const QString& ref) const
{
    const QJsonValue v = cell(sheet, ref).value(QStringLiteral("v"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are written without a fraction, 7.0 as "7". Others get at most 15
        // significant digits, which hides binary noise: 0.30000000000000004 reads "0.3".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // A formula cell gives its formula text here; the stored result has to be taken from "c" of
    // cell().
    return v.toString();
}

} // namespace testsupport
