/*
 * Writes and reads DXF drawings through Python scripts that use ezdxf. Writing the hall drawing
 * and reading a drawing both go through RunEzdxf, which runs a script's text with the file's path
 * and returns what it printed. The reading script prints one JSON object, which is parsed into the
 * result. A failed run is recorded as a test failure but does not stop the test, so callers go on
 * with whatever was printed, possibly nothing.
 */
#include "support/DxfReadBack.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Debian's interpreter first: that is the one python3-ezdxf is installed for.
QString ezdxfPython()
{
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

// The script neither imports sys nor ezdxf itself: RunEzdxf puts that line before it. The raw
// string keeps both backslashes of the MText, and Python makes them one, so the drawing holds the
// paragraph break \P. The three attributes of the instance stand 300 units apart, at y 1100, 1400
// and 1700.
const char* const kEzdxfHallScript = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
msp = doc.modelspace()
doc.layers.add('Стенди', color=3)
doc.layers.add('Написи', color=1)
blk = doc.blocks.new('STAND_A')
blk.add_lwpolyline([(0, 0), (3000, 0), (3000, 2000), (0, 2000)], close=True)
for i, tag in enumerate(['NUM', 'FIRM', 'SIGN']):
    blk.add_attdef(tag, (100, 100 + 300 * i), dxfattribs={'height': 200})
ins = msp.add_blockref('STAND_A', (1000, 1000), dxfattribs={'layer': 'Стенди'})
for i, (tag, val) in enumerate([('NUM', '12'), ('FIRM', 'Фірма «Ромашка»'), ('SIGN', 'Ω')]):
    ins.add_attrib(tag, val, (1100, 1100 + 300 * i), dxfattribs={'height': 200})
msp.add_mtext('Вывеска і Вывеска\\Pвывеска', dxfattribs={'layer': 'Написи', 'char_height': 250})
hatch = msp.add_hatch(color=2)
hatch.set_pattern_fill('ANSI31', scale=10)
hatch.paths.add_polyline_path([(0, 0), (1000, 0), (1000, 1000), (0, 1000)], is_closed=True)
doc.appids.new('VEDTEST')
line = msp.add_line((0, 0), (5000, 5000))
line.set_xdata('VEDTEST', [(1000, 'мітка'), (1040, 2.5), (1070, 7)])
xr = doc.objects.add_xrecord(doc.rootdict.dxf.handle)
xr.reset([(1, 'запис'), (40, 1.5), (90, 3)])
doc.rootdict['VED_XREC'] = xr
msp.add_xline((0, 0), (1, 1))
psp = doc.layouts.new('PRINT')
psp.page_setup(size=(297, 210), margins=(10, 10, 10, 10), units='mm')
psp.add_viewport(center=(150, 100), size=(200, 150), view_center_point=(2500, 2500), view_height=6000)
doc.saveas(sys.argv[1])
)PY";

// Names and texts go through decode_dxf_unicode, so characters written as \U+XXXX escapes compare
// as the characters themselves. Numbers of the pattern lines are rounded to 6 places, which keeps
// floating-point noise out of comparisons. A hatch without a pattern gives an empty list of lines,
// and Model is left out of the viewports.
const char* const kEzdxfDumpScript = R"PY(
import json
from ezdxf.lldxf.encoding import decode_dxf_unicode as u
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
out = {'errors': [str(e.message) for e in auditor.errors], 'fixes': [str(f.message) for f in auditor.fixes]}
out['layers'] = [u(l.dxf.name) for l in doc.layers]
out['styles'] = [s.dxf.name for s in doc.styles]
out['handles'] = sorted(e.dxf.handle for e in doc.entitydb.values() if e.dxf.hasattr('handle'))
out['attribs'] = [[u(a.dxf.tag), u(a.dxf.text)] for e in doc.entitydb.values() if e.dxftype() == 'INSERT' for a in e.attribs]
out['hatches'] = []
for e in doc.entitydb.values():
    if e.dxftype() == 'HATCH':
        lines = [[round(l.angle, 6), round(l.base_point[0], 6), round(l.base_point[1], 6), round(l.offset[0], 6),
                  round(l.offset[1], 6), [round(d, 6) for d in l.dash_length_items]] for l in (e.pattern.lines if e.pattern else [])]
        out['hatches'].append([e.dxf.pattern_name, e.dxf.pattern_scale, e.dxf.pattern_angle, lines])
out['layouts'] = doc.layouts.names_in_taborder()
out['viewports'] = {}
for name in doc.layouts.names_in_taborder():
    lay = doc.layouts.get(name)
    if name != 'Model':
        out['viewports'][name] = [[v.dxf.handle, v.dxf.center[0], v.dxf.center[1], v.dxf.width, v.dxf.height] for v in lay.viewports()]
out['mtexts'] = [u(e.text) for e in doc.entitydb.values() if e.dxftype() == 'MTEXT']
out['texts'] = [[u(e.dxf.text), e.dxf.height, e.dxf.style] for e in doc.entitydb.values() if e.dxftype() == 'TEXT']
types = {}
for e in doc.entitydb.values():
    types[e.dxftype()] = types.get(e.dxftype(), 0) + 1
out['types'] = types
print(json.dumps(out, ensure_ascii=False))
)PY";

} // namespace

QString RunEzdxf(const QString& script, const QString& path)
{
    QProcess p;
    // With -c Python puts "-c" itself in sys.argv[0], so the path is sys.argv[1].
    p.start(ezdxfPython(), {QStringLiteral("-c"), QStringLiteral("import sys, ezdxf\n") + QString::fromUtf8(script.toUtf8()), path});
    const bool done = p.waitForFinished(120000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // A fatal assertion is possible only in a function returning void, so this one records the
    // failure and the output is still returned.
    EXPECT_TRUE(done && p.exitCode() == 0) << err.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void WriteHallDrawing(const QString& path) { RunEzdxf(QString::fromUtf8(kEzdxfHallScript), path); }

QJsonObject ReadDrawingWithEzdxf(const QString& path)
{
    const QString out = RunEzdxf(QString::fromUtf8(kEzdxfDumpScript), path);
    // Output that is not a JSON object, such as nothing at all after a failed script, gives an
    // empty object.
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

} // namespace testsupport
