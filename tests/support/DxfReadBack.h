#pragma once
// Drawings of the tests written and read back by another program, python3-ezdxf: the hall
// drawing the CAD tests start from, and what ezdxf and its auditor make of a DXF file the
// program wrote.
#include <QJsonObject>
#include <QString>

namespace testsupport {

// Writes the hall drawing (DXF 2000, ANSI_1251): Cyrillic layers, a block with three
// attribute definitions and an instance holding "12", "Фірма «Ромашка»" and "Ω", an MText,
// an ANSI31 hatch, a paper layout "PRINT" with a viewport, XDATA of the application
// "VEDTEST" on a line, an XRECORD "VED_XREC" in the named-object dictionary and an XLINE.
// Fails the test when ezdxf cannot run.
void WriteHallDrawing(const QString& path);

// Runs a Python script with ezdxf imported and the file as sys.argv[1]; its standard output.
QString RunEzdxf(const QString& script, const QString& path);

// ezdxf's view of a drawing: "errors" and "fixes" of its auditor, "layers", "handles",
// "attribs" ([tag, text] of every ATTRIB), "hatches" ([pattern, scale, angle, lines]),
// "layouts" (in tab order), "viewports" ({layout: [[handle, cx, cy, w, h]]}), "mtexts",
// "texts", "styles", "tables" (every entity type and count).
QJsonObject ReadDrawingWithEzdxf(const QString& path);

} // namespace testsupport
