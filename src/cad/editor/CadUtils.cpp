/*
 * Turns drawing files into an in-memory DxfDrawing and edits that drawing as a flat list of
 * records with numbered groups. LoadDrawing picks a reader by extension, and the other functions
 * take the result and change it in place. The entity factories return loose records for the caller
 * to add, though formatting them can already create a layer in the drawing. For export,
 * PrepareExportLayout makes or reuses a page with its viewports, and ActivateLayout and
 * SetLayoutPaper then find that page by name. Inserting or erasing records shifts positions, so
 * code that spans such a step holds on to handles instead of indexes. The rest works on point
 * lists, boxes, text sizes and colours whose lowest byte is red.
 */
#include "cad/editor/CadUtils.h"

#include "cad/editor/DrawingPicture.h"
#include "cad/editor/HatchPatterns.h"
#include "cad/editor/HpglReader.h"
#include "cad/editor/PlanRecords.h"
#include "platform/Error.h"
#include "platform/cad/DxfEntities.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace cad {

namespace {

// Hundredths of a millimetre, the unit group 370 stores: 13 is listed as "0,13".
const int kStandardWeights[] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50,
                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// QString::number writes a dot whatever the locale, so replacing it is enough to get the decimal
// comma.
QString withComma(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Gives the position of the first subclass marker (group 100) with this name, or -1. Callers
// search onwards from it, because the same group code can mean different things in different
// subclass parts of one record.
int markerAt(const DxfRecord& r, const char* name)
{
    for (size_t i = 0; i < r.groups.size(); ++i)
        if (r.groups[i].code == 100 && r.groups[i].value == name) return int(i);
    return -1;
}

// The ACI palette: 1..9 fixed, 10..249 by hue and shade, 250..255 greys.
QRgb aciColor(int index)
{
    // Slot 0 is a filler so that the index can be used directly; the test below does not let it
    // out.
    static const QRgb fixed[] = {0,        0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    if (index >= 1 && index <= 9) return fixed[index];
    if (index >= 250 && index <= 255) {
        // The greys rise in steps of 40: 250 gives 51, 251 gives 91 and 255 gives 251.
        const int g = 51 + (index - 250) * 40;
        return qRgb(std::min(g, 255), std::min(g, 255), std::min(g, 255));
    }
    // Ten indexes share a hue, and hues lie 15 degrees apart. Within the ten, pairs grow darker
    // and the odd one of a pair has half the saturation. Index 34 gives hue 30, shade 2 and so
    // brightness 0.6 at full saturation; 35 is its pale twin.
    const int hue = ((index - 10) / 10) * 15;
    const int shade = (index % 10) / 2;
    const double values[] = {1.0, 0.8, 0.6, 0.5, 0.3};
    const bool pale = index % 2 == 1;
    return QColor::fromHsvF(hue / 360.0, pale ? 0.5 : 1.0, values[shade]).rgb();
}

// The AcDbEntity part of a new entity: layer "0", by-layer colour and weight.
DxfRecord entityHead(const char* type, const char* subclass)
{
    // The order of the groups matters: applyFormat later overwrites 8, 62 and 370 where they
    // stand, and inserts the line type and true colour beside them. A null subclass lets the
    // caller add more common groups before its own marker, as CreateLine does.
    DxfRecord r{QByteArray(type)};
    r.add(100, "AcDbEntity");
    r.add(8, "0");
    r.add(62, "256");
    r.add(370, "-1");
    if (subclass) r.add(100, subclass);
    return r;
}

// Colour, line weight, line type (when the drawing has it) and layer (made when absent).
void applyFormat(DxfDrawing& d, DxfRecord& e, const EntityFormat& f)
{
    // The record must have an AcDbEntity marker with a group 8 after it, since the layer is
    // written at the end without a check. It must also not be in d.records yet: EnsureLayer can
    // add a record there and move the others.
    const int entity = markerAt(e, "AcDbEntity");
    e.setInteger(62, AciOfColor(f.color));
    const bool rgb = f.color != kColorForeground && f.color != kColorByLayer && f.color != kColorByBlock;
    if (rgb && d.Version() >= "AC1018") {
        // Group 420 holds red in the high byte, while the colour here has it in the low one, so
        // the two ends change places. Red, 0x0000FF, is stored as 0xFF0000, that is 16711680. The
        // nearest palette index stays in group 62 beside it.
        const int c = f.color;
        const int value = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        e.insert(e.indexOf(62) + 1, 420, QByteArray::number(value));
    }
    // Negative weights are codes (by layer, by block, standard) and pass unchanged; others become
    // hundredths of a millimetre, so 0.35 is stored as 35.
    const int lw = f.lineWeight < 0 ? int(f.lineWeight) : int(std::lround(f.lineWeight * 100));
    e.setInteger(370, lw);
    if (!f.lineType.isEmpty()) {
        const int lt = d.TableEntry("LTYPE", f.lineType);
        if (lt >= 0) e.insert(e.indexOf(8) + 1, 6, d.records[size_t(lt)].raw(2));
    }
    const QString layer = f.layer.isEmpty() ? QStringLiteral("0") : f.layer;
    const int found = d.EnsureLayer(layer);
    // The name is copied from the table record, so the entity carries the drawing's own encoding
    // and spelling of the layer.
    e.groups[size_t(e.indexOf(8, entity))].value = d.records[size_t(found)].raw(2);
}

// The fixed height, width factor and oblique angle of a text style; zeros without one.
struct StyleRule {
    // Zero stands for "the style does not fix this", so callers apply a value only when it is
    // positive.
    double height = 0, width = 0, oblique = 0;
    QByteArray name = "Standard";
};
StyleRule styleRule(const DxfDrawing& d, const QString& style)
{
    StyleRule rule;
    const int s = d.TableEntry("STYLE", style.isEmpty() ? QStringLiteral("STANDARD") : style);
    if (s < 0) {
        // A style the drawing lacks is still named in the entity, with no sizes taken from it;
        // without any name the entity gets "Standard".
        if (!style.isEmpty()) rule.name = d.Encode(style);
        return rule;
    }
    const DxfRecord& r = d.records[size_t(s)];
    rule.name = r.raw(2);
    rule.height = r.number(40);
    rule.width = r.number(41);
    rule.oblique = r.number(50);
    return rule;
}

// Builds the part that TEXT, ATTDEF and ATTRIB share; the callers add the subclass groups that
// follow. Height is settled in three steps, the later winning: the default in millimetres, the
// style's fixed height, then the height asked for. With a style height of 3, asking for 5 gives 5
// and asking for 0 gives 3.
DxfRecord textRecord(DxfDrawing& d, const char* type, const TPoint3& at, const QString& text, const QString& style,
                     double height)
{
    DxfRecord r = entityHead(type, "AcDbText");
    r.addNumber(10, at[0]);
    r.addNumber(20, at[1]);
    r.addNumber(30, at[2]);
    r.addNumber(40, UnitsOfMillimetres(d, kDefaultTextHeightMm));
    r.add(1, d.Encode(text));
    r.addNumber(41, 1);
    r.addNumber(51, 0);
    const StyleRule rule = styleRule(d, style);
    r.add(7, rule.name);
    if (rule.height > 0) r.setNumber(40, rule.height);
    if (rule.width > 0) r.setNumber(41, rule.width);
    if (rule.oblique > 0) r.setNumber(51, rule.oblique);
    if (height > 0) r.setNumber(40, height);
    return r;
}

// A LAYOUT record has several groups 330. The ones before the AcDbLayout marker point to the
// dictionary that owns it, so the search starts at the marker to reach the block record's handle.
// An empty string means there is no such link.
QString layoutBlockRecord(const DxfDrawing& d, int layout)
{
    const DxfRecord& r = d.records[size_t(layout)];
    const int m = markerAt(r, "AcDbLayout");
    const int at = m < 0 ? -1 : r.indexOf(330, m);
    return at < 0 ? QString() : QString::fromLatin1(r.groups[size_t(at)].value.trimmed());
}

} // namespace

// --- drawing files ---

DrawingKind OpenDrawingFile(const QString& fileName)
{
    // Judges by the extension alone, in any letter case, and opens nothing: "Plan.v2.DXF" is a
    // DXF. A name without a dot has an empty extension and ends in the exception.
    const QString lower = fileName.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : lower.mid(dot);
    static const QStringList hpgl{".plt", ".hgl", ".rtl", ".hg", ".plo", ".hp", ".hp1",
                                  ".hp2", ".hpg", ".hpgl", ".hpgl2", ".gl2", ".prn", ".spl"};
    if (ext == QLatin1String(".dxf")) return DrawingKind::Dxf;
    if (ext == QLatin1String(".dwg")) return DrawingKind::Dwg;
    if (hpgl.contains(ext)) return DrawingKind::Hpgl;
    if (ext == QLatin1String(".svg")) return DrawingKind::Svg;
    if (ext == QLatin1String(".cgm")) return DrawingKind::Cgm;
    throw VedError(QStringLiteral("Невідомий тип файлу"));
}

// Whatever the format, the caller gets a DxfDrawing, so the rest of the code needs no cases for
// it. A DxfError is rethrown as VedError with its text, the same type used for DWG and for unknown
// extensions.
std::unique_ptr<DxfDrawing> LoadDrawing(const QString& fileName, const QByteArray& bytes)
{
    switch (OpenDrawingFile(fileName)) {
    case DrawingKind::Dxf:
        try {
            return DxfDrawing::Parse(bytes);
        } catch (const DxfError& e) {
            throw VedError(e.text);
        }
    case DrawingKind::Dwg:
        throw VedError(QStringLiteral("Файли DWG програма не читає: збережіть креслення у форматі DXF"));
    case DrawingKind::Hpgl:
        return ReadHpgl(bytes);
    case DrawingKind::Svg:
        return SvgPlanDrawing(bytes, fileName);
    case DrawingKind::Cgm:
        return CgmPlanDrawing(bytes, fileName);
    }
    throw VedError(QStringLiteral("Невідомий тип файлу"));
}

// Adds to the list without clearing it, unlike ListDrawingLayouts. The result is true whenever it
// returns; a file that cannot be read shows itself as an exception, thrown before the list is
// touched.
bool ListDrawingLayers(const QByteArray& content, const QString& fileName, QStringList& list)
{
    auto d = LoadDrawing(fileName, content);
    for (int i : d->TableEntries("LAYER")) list << d->Text(d->records[size_t(i)], 2);
    return true;
}

bool ListDrawingLayouts(const QByteArray& content, const QString& fileName, QStringList& list)
{
    // Cleared before loading, so the list is left empty when LoadDrawing throws.
    list.clear();
    list << DrawingPageNames(*LoadDrawing(fileName, content));
    return true;
}

QStringList DrawingPageNames(const DxfDrawing& d)
{
    QStringList names;
    for (int i : d.Layouts()) {
        // A plan kept as a picture lies on model space alone: it has no sheets of its own.
        if (d.underlay && !names.isEmpty()) break;
        names << d.LayoutName(i);
    }
    // A drawing older than DXF 2000 (R12) keeps no layouts, not even the model's, yet its
    // model space is there to print.
    if (!names.contains(QStringLiteral("Model"), Qt::CaseInsensitive)) names.prepend(QStringLiteral("Model"));
    return names;
}

// --- units ---

double UnitsOfMillimetres(const DxfDrawing& drawing, double millimetres)
{
    // In a drawing in metres a unit is 1000 mm, so 2500 mm become 2.5 units.
    return millimetres / drawing.MillimetresPerUnit();
}

double MetresOfUnits(const DxfDrawing& drawing, double length) { return length * drawing.MillimetresPerUnit() / 1000; }

double SquareMetresOfUnits(const DxfDrawing& drawing, double area)
{
    // The factor applies once for each dimension: with centimetres it is 0.01, so an area of 10000
    // units is 10000 * 0.01 * 0.01 = 1 square metre.
    const double metres = drawing.MillimetresPerUnit() / 1000;
    return area * metres * metres;
}

QString UnknownUnitsText(const DxfDrawing& drawing)
{
    // An empty text means there is nothing to tell the user.
    if (drawing.UnitsKnown()) return QString();
    return QStringLiteral("Креслення оголошує одиниці з кодом %1 ($INSUNITS), якого формат DXF не знає: "
                          "його розміри прочитано в міліметрах")
        .arg(drawing.UnitsCode());
}

// --- line weights and line types ---

void ListLineWeights(QStringList& list)
{
    // The list holds raw values, with the code -3 first, and LineWeightCaption makes the readable
    // captions. Items are added to what the list already has.
    list << QStringLiteral("-3");
    for (int w : kStandardWeights) list << withComma(w / 100.0, 2);
}

QString LineWeightCaption(double weight)
{
    // Comparing doubles with == is exact here, because the codes are small whole numbers.
    if (weight == -3) return QStringLiteral("Стандарт");
    if (weight == -1) return QStringLiteral("За шаром");
    if (weight == -2) return QStringLiteral("За блоком");
    return withComma(weight, 2) + QStringLiteral(" мм");
}

void AddStandardLineTypes(DxfDrawing& drawing) { drawing.AddStandardLineTypes(); }

void ListLineTypes(DxfDrawing& drawing, QStringList& list)
{
    // The empty first item stands for the default, which LineTypeCaption shows as a word. Listing
    // also changes the drawing: the standard line types are added to it, so that a name picked
    // from the list is found by applyFormat.
    list << QString();
    drawing.AddStandardLineTypes();
    for (int i : drawing.TableEntries("LTYPE")) list << drawing.Text(drawing.records[size_t(i)], 2);
}

QString LineTypeCaption(const QString& name) { return name.isEmpty() ? QStringLiteral("Стандарт") : name; }

QString LayerLineTypeName(const DxfDrawing& drawing, const QString& layer)
{
    const int i = drawing.TableEntry("LAYER", layer);
    return i < 0 ? QString() : drawing.Text(drawing.records[size_t(i)], 6);
}

// Reads the groups 49 in order: by the DXF rules a positive length is a dash, a negative one a gap
// and zero a dot. An unknown line type gives an empty list, and LineTypePatternLength takes that
// as 1.
QList<double> LineTypeDashes(const DxfDrawing& drawing, const QString& name)
{
    QList<double> out;
    const int i = drawing.TableEntry("LTYPE", name);
    if (i < 0) return out;
    for (const DxfGroup& g : drawing.records[size_t(i)].groups)
        if (g.code == 49) out << g.value.trimmed().toDouble();
    return out;
}

double LineTypePatternLength(const QList<double>& dashes)
{
    if (dashes.isEmpty()) return 1;
    const auto [lo, hi] = std::minmax_element(dashes.begin(), dashes.end());
    return std::max(*hi - *lo, 1.0);
}

// --- colours and layers ---

unsigned int AciRgb(int index) { return index == 7 ? 0xFF000000u : aciColor(index); }

// Finds the nearest palette entry by squared distance in red, green and blue. The three special
// colours are answered first, since their values are codes and not mixtures of channels. On a tie
// the lower index wins: pure red fits both 1 and 10 exactly and gives 1.
int AciOfColor(int color)
{
    if (color == kColorForeground) return 7;
    if (color == kColorByLayer) return 256;
    if (color == kColorByBlock) return 0;
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    int best = 7;
    long bestDistance = -1;
    for (int i = 1; i <= 255; ++i) {
        const QRgb c = aciColor(i);
        const long dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void SetLayerColor(DxfDrawing& drawing, const QString& layerName, int color)
{
    // Plain white and black are treated as the foreground: they turn into by-layer here, which is
    // stored as 7 below.
    if (color == 0xFFFFFF || color == 0) color = kColorByLayer;
    DxfRecord& layer = drawing.records[size_t(drawing.EnsureLayer(layerName))];
    const int aci = AciOfColor(color);
    // A layer has a colour of its own: by layer and by block show as the foreground.
    const int stored = aci == 0 || aci == 256 ? 7 : aci;
    // A negative group 62 marks a layer that is switched off, so the sign has to survive a change
    // of colour. An off layer stored as -3 and painted red becomes -1, still off.
    const bool off = layer.integer(62, 7) < 0;
    layer.setInteger(62, off ? -stored : stored);
    // The old true colour goes first: a group 420 left behind would outweigh the new index. It is
    // written again only for a real colour and from AC1018 on, with red and blue exchanged as in
    // applyFormat.
    const int tc = layer.indexOf(420);
    if (tc >= 0) layer.groups.erase(layer.groups.begin() + tc);
    if (aci != 256 && aci != 0 && aci != 7 && drawing.Version() >= "AC1018") {
        const int value = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
        layer.insert(layer.indexOf(62) + 1, 420, QByteArray::number(value));
    }
}

void SetLayerLineWeight(DxfDrawing& drawing, const QString& layerName, double weight)
{
    DxfRecord& layer = drawing.records[size_t(drawing.EnsureLayer(layerName))];
    // Same storage as for entities: codes below zero as they are, otherwise hundredths of a
    // millimetre, so 0.5 becomes 50.
    layer.setInteger(370, weight < 0 ? int(weight) : int(std::lround(weight * 100)));
}

void SetMissingLineTypes(DxfDrawing& drawing)
{
    // Without a CONTINUOUS entry there is no valid name to give, so the layers stay as they are.
    // Otherwise the name is taken from the table record, in the drawing's own spelling.
    const int lt = drawing.TableEntry("LTYPE", QStringLiteral("CONTINUOUS"));
    if (lt < 0) return;
    const QByteArray name = drawing.records[size_t(lt)].raw(2);
    for (int i : drawing.TableEntries("LAYER")) {
        DxfRecord& layer = drawing.records[size_t(i)];
        if (layer.raw(6).trimmed().isEmpty()) layer.setRaw(6, name);
    }
}

// --- entity factories ---

DxfRecord CreateLine(DxfDrawing& d, double x1, double y1, double x2, double y2, double lineTypeScale,
                     const EntityFormat& f)
{
    // No subclass is passed, so that the line type scale (48) lands in the common AcDbEntity part,
    // ahead of the AcDbLine marker. A scale of zero or less is written as 1.
    DxfRecord r = entityHead("LINE", nullptr);
    r.addNumber(48, lineTypeScale > 0 ? lineTypeScale : 1);
    r.add(100, "AcDbLine");
    r.addNumber(10, x1);
    r.addNumber(20, y1);
    r.addNumber(30, 0);
    r.addNumber(11, x2);
    r.addNumber(21, y2);
    r.addNumber(31, 0);
    applyFormat(d, r, f);
    return r;
}

// Gives a POLYLINE header, a VERTEX for each point and a closing SEQEND. The records belong
// together and must enter the drawing in this order, as readers take the vertices from what
// follows the header. The closed flag is 0, so a closed contour has to repeat its first point.
// Heights are dropped, and no points give a header and SEQEND alone.
std::vector<DxfRecord> CreatePolyline(DxfDrawing& d, const QList<std::array<double, 3>>& points, const EntityFormat& f)
{
    std::vector<DxfRecord> out;
    DxfRecord p = entityHead("POLYLINE", "AcDb2dPolyline");
    p.add(66, "1");
    p.addNumber(10, 0);
    p.addNumber(20, 0);
    p.addNumber(30, 0);
    p.add(70, "0");
    applyFormat(d, p, f);
    // Read after applyFormat, which puts the final layer name in, and before the header is moved
    // away. The vertices and SEQEND repeat it to stay on the same layer.
    const QByteArray layer = p.raw(8);
    out.push_back(std::move(p));
    for (const auto& pt : points) {
        DxfRecord v{QByteArray("VERTEX")};
        v.add(100, "AcDbEntity");
        v.add(8, layer);
        v.add(100, "AcDbVertex");
        v.add(100, "AcDb2dVertex");
        v.addNumber(10, pt[0]);
        v.addNumber(20, pt[1]);
        v.addNumber(30, 0);
        v.add(70, "0");
        out.push_back(std::move(v));
    }
    DxfRecord end{QByteArray("SEQEND")};
    end.add(100, "AcDbEntity");
    end.add(8, layer);
    out.push_back(std::move(end));
    return out;
}

DxfRecord CreateCircle(DxfDrawing& d, double x, double y, double radius, const EntityFormat& f)
{
    DxfRecord r = entityHead("CIRCLE", "AcDbCircle");
    r.addNumber(10, x);
    r.addNumber(20, y);
    r.addNumber(30, 0);
    r.addNumber(40, radius);
    applyFormat(d, r, f);
    return r;
}

DxfRecord CreateText(DxfDrawing& d, const std::array<double, 3>& insertion, const std::array<double, 3>& alignment,
                     const QString& text, const QString& style, double height, const EntityFormat& f)
{
    DxfRecord r = textRecord(d, "TEXT", insertion, text, style, height);
    // An alignment point of exactly 0, 0, 0 means "none given", and groups 11 to 31 are left out.
    if (alignment != std::array<double, 3>{0, 0, 0}) {
        r.addNumber(11, alignment[0]);
        r.addNumber(21, alignment[1]);
        r.addNumber(31, alignment[2]);
    }
    // DXF has the AcDbText marker twice in a TEXT record, the second one opening its last part.
    r.add(100, "AcDbText");
    applyFormat(d, r, f);
    return r;
}

DxfRecord CreateMText(DxfDrawing& d, const std::array<double, 4>& box, const QString& text, const QString& style,
                      double height, const EntityFormat& f)
{
    DxfRecord r = entityHead("MTEXT", "AcDbMText");
    r.addNumber(10, box[0]);
    r.addNumber(20, box[1]);
    r.addNumber(30, 0);
    // The same order of precedence as in textRecord: default, then the style's height, then the
    // height asked for. It is worked out before writing because group 41 means the box width in an
    // MTEXT and cannot take the style's width factor.
    const StyleRule rule = styleRule(d, style);
    double h = UnitsOfMillimetres(d, kDefaultTextHeightMm);
    if (rule.height > 0) h = rule.height;
    if (height > 0) h = height;
    r.addNumber(40, h);
    // The box supplies its left edge and width. A box 0.1 wide or less gets no group 41, which
    // leaves the text without a wrapping width.
    const double width = box[2] - box[0];
    if (width > 0.1) r.addNumber(41, width);
    r.add(71, "1");
    r.add(72, "1");
    // The text in chunks of 250 bytes (groups 3, the last in 1), its line breaks paragraphs.
    r.add(1, QByteArray());
    SetMTextString(d, r, text);
    r.add(7, rule.name);
    r.add(73, "1");
    r.addNumber(44, 1.0);
    applyFormat(d, r, f);
    return r;
}

DxfRecord CreateAttributeDef(DxfDrawing& d, const QString& tag, const QString& value, double x, double y,
                             const QString& style, double height, const EntityFormat& f)
{
    // The value becomes the default text in group 1, and the tag serves twice: as the prompt (3)
    // and as the tag itself (2).
    DxfRecord r = textRecord(d, "ATTDEF", {x, y, 0}, value, style, height);
    r.add(100, "AcDbAttributeDefinition");
    r.add(3, d.Encode(tag));
    r.add(2, d.Encode(tag));
    r.add(70, "0");
    applyFormat(d, r, f);
    return r;
}

DxfRecord CreateAttribute(DxfDrawing& d, const QString& tag, const QString& value, double x, double y,
                          const QString& style, double height, const EntityFormat& f)
{
    // The value carried by a block insertion: like the definition, but without a prompt. The tag
    // has to match the one in CreateAttributeDef, as that is what ties the two together.
    DxfRecord r = textRecord(d, "ATTRIB", {x, y, 0}, value, style, height);
    r.add(100, "AcDbAttribute");
    r.add(2, d.Encode(tag));
    r.add(70, "0");
    applyFormat(d, r, f);
    return r;
}

DxfRecord CreateTextStyle(DxfDrawing& d, const QString& name, const QString& fontName, const QString& fileName,
                          double fixedHeight, double widthFactor, double obliqueAngle, bool bold, bool italic)
{
    // Returns a record for the STYLE table, not an entity, so it has no layer or colour. A fixed
    // height of 0 leaves the height to each text, and group 42, the last height used, then starts
    // at 2.5.
    DxfRecord r{QByteArray("STYLE")};
    r.add(100, "AcDbSymbolTableRecord");
    r.add(100, "AcDbTextStyleTableRecord");
    r.add(2, d.Encode(name));
    r.add(70, "0");
    r.addNumber(40, fixedHeight);
    r.addNumber(41, widthFactor > 0 ? widthFactor : 1);
    r.addNumber(50, obliqueAngle);
    r.add(71, "0");
    r.addNumber(42, fixedHeight > 0 ? fixedHeight : 2.5);
    r.add(3, d.Encode(fileName));
    r.add(4, "");
    // drawnFamilyOf reads the family back from group 1000 and prefers it to the file name. Bold
    // and italic are separate bits of 1071: both together give 0x3000022.
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("ttf")) {
        // The font's family and style, as the CAD programs keep them.
        r.add(1001, "ACAD");
        r.add(1000, d.Encode(fontName));
        r.addInteger(1071, (bold ? 0x2000000 : 0) | (italic ? 0x1000000 : 0) | 0x22);
    }
    return r;
}

DxfRecord CreateHatch(DxfDrawing& d, const QList<std::array<double, 3>>& points, const QString& pattern,
                      double scale, double angle, const EntityFormat& f)
{
    QList<QPointF> boundary;
    // The hatch is flat, so heights are dropped. BuildHatch takes the angle before the scale, the
    // reverse of this function's parameters.
    for (const auto& p : points) boundary << QPointF(p[0], p[1]);
    DxfRecord r = BuildHatch(d, pattern, boundary, angle, scale);
    applyFormat(d, r, f);
    return r;
}

// --- export layouts ---

void TDrawingBox::Extend(double x, double y)
{
    // The y axis points up, so Top is the larger y and Bottom the smaller.
    Left = std::min(Left, x);
    Right = std::max(Right, x);
    Top = std::max(Top, y);
    Bottom = std::min(Bottom, y);
}

// Builds a paper layout from records that point at one another: block record, BLOCK with ENDBLK,
// LAYOUT and dictionary entry. They can be linked only once their handles exist, hence the order.
// Returns the position of the LAYOUT record, which holds until records are next added or erased.
int CreateLayout(DxfDrawing& d, const QString& name)
{
    // Its block: a block record "*Paper_SpaceN", a BLOCK and an ENDBLK.
    int n = 0;
    while (d.TableEntry("BLOCK_RECORD", QStringLiteral("*Paper_Space%1").arg(n)) >= 0) ++n;
    const QByteArray blockName = "*Paper_Space" + QByteArray::number(n);
    DxfRecord br{QByteArray("BLOCK_RECORD")};
    br.add(100, "AcDbSymbolTableRecord");
    br.add(100, "AcDbBlockTableRecord");
    br.add(2, blockName);
    // A placeholder: the layout has no handle yet, and the real one is written near the end of the
    // function.
    br.add(340, "0");
    const int brAt = d.AddTableEntry("BLOCK_RECORD", std::move(br));
    // Kept as a handle because the inserts below move the record to another position.
    const QByteArray brHandle = d.records[size_t(brAt)].handle();
    const int blocksEnd = d.SectionEnd("BLOCKS");
    DxfRecord block{QByteArray("BLOCK")};
    block.add(5, d.NewHandle());
    block.add(330, brHandle);
    block.add(100, "AcDbEntity");
    block.add(67, "1");
    block.add(8, "0");
    block.add(100, "AcDbBlockBegin");
    block.add(2, blockName);
    block.add(70, "0");
    block.addNumber(10, 0);
    block.addNumber(20, 0);
    block.addNumber(30, 0);
    block.add(3, blockName);
    block.add(1, "");
    DxfRecord end{QByteArray("ENDBLK")};
    end.add(5, d.NewHandle());
    end.add(330, brHandle);
    end.add(100, "AcDbEntity");
    end.add(67, "1");
    end.add(8, "0");
    end.add(100, "AcDbBlockEnd");
    d.records.insert(d.records.begin() + blocksEnd, {std::move(block), std::move(end)});
    // The records were inserted directly into the list, so what the drawing remembers about
    // positions is dropped before the next lookups.
    d.Invalidate();

    const int root = d.RootDictionary();
    const QByteArray layoutsHandle = d.DictionaryEntry(root, QStringLiteral("ACAD_LAYOUT"));
    int tab = 0;
    // The new tab goes after the last one: with tabs 0, 1 and 2 present it gets 3.
    for (int i : d.Layouts()) tab = std::max(tab, d.records[size_t(i)].integer(71) + 1);
    DxfRecord l{QByteArray("LAYOUT")};
    l.add(102, "{ACAD_REACTORS");
    l.add(330, layoutsHandle);
    l.add(102, "}");
    l.add(330, layoutsHandle);
    l.add(100, "AcDbPlotSettings");
    l.add(1, "");
    l.add(2, "none_device");
    l.add(4, "");
    l.add(6, "");
    for (int code : {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 140, 141}) l.addNumber(code, 0);
    l.addNumber(142, 1.0);
    l.addNumber(143, 1.0);
    l.add(70, "688");
    l.add(72, "1");
    l.add(73, "0");
    l.add(74, "0");
    l.add(7, "");
    l.add(75, "16");
    l.addNumber(147, 1.0);
    l.addNumber(148, 0);
    l.addNumber(149, 0);
    l.add(100, "AcDbLayout");
    l.add(1, d.Encode(name));
    l.add(70, "1");
    l.addInteger(71, tab);
    // The limits start at 420 by 297; SetLayoutPaper replaces them with the page's real size.
    for (auto [code, v] : std::initializer_list<std::pair<int, double>>{{10, 0}, {20, 0}, {11, 420}, {21, 297}, {12, 0},
                                                                      {22, 0}, {32, 0}, {14, 0}, {24, 0}, {34, 0},
                                                                      {15, 0}, {25, 0}, {35, 0}, {146, 0}, {13, 0},
                                                                      {23, 0}, {33, 0}, {16, 1}, {26, 0}, {36, 0},
                                                                      {17, 0}, {27, 1}, {37, 0}})
        l.addNumber(code, v);
    l.add(76, "0");
    // This link must stay behind the AcDbLayout marker, where layoutBlockRecord looks for it; the
    // groups 330 above name the owner.
    l.add(330, brHandle);
    const int at = d.AddObject(std::move(l), layoutsHandle);
    const QByteArray layoutHandle = d.records[size_t(at)].handle();
    d.records[size_t(d.FindHandle(brHandle))].setRaw(340, layoutHandle);
    d.AddDictionaryEntry(d.FindHandle(layoutsHandle), name, layoutHandle);
    // Looked up again by handle, because adding the dictionary entry may have moved the record.
    return d.FindHandle(layoutHandle);
}

// Gives a viewport looking straight down, centred at the origin. The view height (45) equals the
// paper height (41), which is a scale of 1:1 until FitViewportToBox changes it. The id in group 69
// is provisional, as AddViewportToLayout sets the final one. Width comes first here, whereas the
// functions below take height first.
DxfRecord NewViewport(double width, double height)
{
    DxfRecord v{QByteArray("VIEWPORT")};
    v.add(100, "AcDbEntity");
    v.add(8, "0");
    v.add(100, "AcDbViewport");
    v.addNumber(10, 0);
    v.addNumber(20, 0);
    v.addNumber(30, 0);
    v.addNumber(40, width);
    v.addNumber(41, height);
    v.add(68, "1");
    v.add(69, "2");
    v.addNumber(12, 0);
    v.addNumber(22, 0);
    v.addNumber(13, 0);
    v.addNumber(23, 0);
    v.addNumber(14, 10);
    v.addNumber(24, 10);
    v.addNumber(15, 10);
    v.addNumber(25, 10);
    v.addNumber(16, 0);
    v.addNumber(26, 0);
    v.addNumber(36, 1);
    v.addNumber(17, 0);
    v.addNumber(27, 0);
    v.addNumber(37, 0);
    v.addNumber(42, 50);
    v.addNumber(43, 0);
    v.addNumber(44, 0);
    v.addNumber(45, height);
    v.addNumber(50, 0);
    v.addNumber(51, 0);
    v.add(72, "1000");
    v.add(90, "32864");
    v.add(1, "");
    v.add(281, "0");
    v.add(71, "1");
    v.add(74, "0");
    v.addNumber(110, 0);
    v.addNumber(120, 0);
    v.addNumber(130, 0);
    v.addNumber(111, 1);
    v.addNumber(121, 0);
    v.addNumber(131, 0);
    v.addNumber(112, 0);
    v.addNumber(122, 1);
    v.addNumber(132, 0);
    v.add(79, "0");
    v.addNumber(146, 0);
    return v;
}

// Positions come in the drawing's order, so the first is the sheet itself and the second the view
// of the zone, given the order in which PrepareExportLayout adds them. An unknown layout gives an
// empty list.
QList<int> LayoutViewports(const DxfDrawing& d, const QString& layoutName)
{
    QList<int> out;
    const int layout = d.FindLayout(layoutName);
    if (layout < 0) return out;
    for (int i : d.EntitiesOf(layoutBlockRecord(d, layout).toLatin1()))
        if (d.records[size_t(i)].isType("VIEWPORT")) out << i;
    return out;
}

bool AddViewportToLayout(DxfDrawing& d, DxfRecord viewport, const QString& layoutName)
{
    int layout = -1;
    // Without a name the viewport goes to the first layout other than the model.
    if (layoutName.isEmpty()) {
        for (int i : d.Layouts())
            if (d.LayoutName(i) != QLatin1String("Model")) {
                layout = i;
                break;
            }
    } else {
        layout = d.FindLayout(layoutName);
    }
    if (layout < 0) return false;
    const QByteArray br = layoutBlockRecord(d, layout).toLatin1();
    // The first viewport of a layout is its paper, id 1.
    const int ids = int(d.EntitiesOf(br).size());
    viewport.setInteger(69, ids == 0 ? 1 : ids + 1);
    return d.AddEntity(std::move(viewport), br) >= 0;
}

// Shrinks the viewport to the proportions of the box and makes it show the whole box. For a sheet
// 297 high and 420 wide, a box 20 by 10 has ratio 0.5, so the height drops to 210. A box 10 by 20
// has ratio 2, so the width drops to 148.5. A box without width leaves the viewport unchanged.
void FitViewportToBox(DxfRecord& viewport, const TDrawingBox& box, double height, double width)
{
    const double w = std::abs(box.Right - box.Left), h = std::abs(box.Top - box.Bottom);
    if (w <= 0) return;
    const double r = h / w;
    if (width > 0 && height / width > r) height = width * r;
    else width = height / (r > 0 ? r : 1);
    if (width > 0) viewport.setNumber(40, width);
    if (height > 0) viewport.setNumber(41, height);
    viewport.setNumber(17, 0);
    viewport.setNumber(27, 0);
    viewport.setNumber(37, 0);
    // Groups 12 and 22 are where the view looks in the model, and 45 is how much model height it
    // shows. With the proportions already matched, the box's height in 45 makes its width fit too.
    viewport.setNumber(12, (box.Left + box.Right) / 2);
    viewport.setNumber(22, (box.Top + box.Bottom) / 2);
    viewport.setNumber(45, h);
}

bool CreatePaperViewport(DxfDrawing& d, const QString& layoutName, double height, double width)
{
    // The sheet's own viewport: it covers the page and looks at the page itself at 1:1, so its
    // centre and its view centre are the same point.
    DxfRecord v = NewViewport(width, height);
    v.setNumber(10, width / 2);
    v.setNumber(20, height / 2);
    v.setNumber(12, width / 2);
    v.setNumber(22, height / 2);
    v.setNumber(45, height);
    v.setInteger(90, 32800);
    return AddViewportToLayout(d, std::move(v), layoutName);
}

bool CreateZoneViewport(DxfDrawing& d, const QString& layoutName, const TDrawingBox& zone, double height, double width)
{
    if (d.FindLayout(layoutName) < 0) return false;
    DxfRecord v = NewViewport(width, height);
    FitViewportToBox(v, zone, height, width);
    // The centre is that of the full sheet, though fitting may have made the viewport smaller, so
    // the margins come out equal. A view 210 high on a sheet of 297 leaves 43.5 above and below.
    v.setNumber(10, width / 2);
    v.setNumber(20, height / 2);
    return AddViewportToLayout(d, std::move(v), layoutName);
}

bool UpdateLayoutViewport(DxfDrawing& d, const QString& layoutName, const TDrawingBox& zone, double height,
                          double width)
{
    const QList<int> viewports = LayoutViewports(d, layoutName);
    // The first viewport is the sheet, so the second is the one refitted, and its place on the
    // paper stays. With fewer than two nothing changes, and the result is still true.
    if (viewports.size() > 1) FitViewportToBox(d.records[size_t(viewports.at(1))], zone, height, width);
    return true;
}

// Characters that layout names may not hold, and control characters, become underscores: "A: 1/2"
// gives "A_ 1_2". An empty result or "Model", which is reserved for model space, is replaced by
// "export".
QString ExportLayoutName(const QString& name)
{
    QString out;
    for (const QChar c : name) out += QStringLiteral("<>/\\\":;?*|,=`").contains(c) || c.unicode() < 32 ? u'_' : c;
    out = out.trimmed().left(255);
    if (out.isEmpty() || out.compare(QLatin1String("Model"), Qt::CaseInsensitive) == 0) return QStringLiteral("export");
    return out;
}

namespace {

// A paper layout that holds nothing but viewports; -1 when there is none.
int emptyPaperLayout(const DxfDrawing& d)
{
    for (int i : d.Layouts()) {
        if (d.LayoutName(i).compare(QLatin1String("Model"), Qt::CaseInsensitive) == 0) continue;
        const QByteArray br = layoutBlockRecord(d, i).toLatin1();
        if (br.isEmpty()) continue;
        bool empty = true;
        // A layout with no entities at all counts as empty too.
        for (int e : d.EntitiesOf(br)) empty = empty && d.records[size_t(e)].isType("VIEWPORT");
        if (empty) return i;
    }
    return -1;
}

// Gives a layout another name, in its LAYOUT object and in the dictionary of layouts.
void renameLayout(DxfDrawing& d, int layout, const QString& name)
{
    DxfRecord& r = d.records[size_t(layout)];
    const QByteArray handle = r.handle();
    // The plot settings before the marker have a group 1 of their own, so the search for the
    // layout's name starts at AcDbLayout.
    const int m = std::max(markerAt(r, "AcDbLayout"), 0);
    const int at = r.indexOf(1, m);
    if (at >= 0) r.groups[size_t(at)].value = d.Encode(name);
    const int dictionary = d.FindHandle(d.DictionaryEntry(d.RootDictionary(), QStringLiteral("ACAD_LAYOUT")));
    if (dictionary < 0) return;
    // In the dictionary a name (3) stands just before its handle (350). The scan looks for the
    // handle and rewrites the group in front of it, which is why it starts at 1. Handles are
    // hexadecimal and compared in one letter case.
    std::vector<DxfGroup>& groups = d.records[size_t(dictionary)].groups;
    for (size_t g = 1; g < groups.size(); ++g)
        if (groups[g].code == 350 && groups[g].value.trimmed().toUpper() == handle.toUpper() && groups[g - 1].code == 3)
            groups[g - 1].value = d.Encode(name);
}

} // namespace

// Makes sure the page to export to exists and shows the zone. pageName is changed when it is
// "Model", so the caller must go on with the name it gets back. An existing page is just refitted;
// otherwise an empty paper layout is renamed and reused, or a new one is created, before both
// viewports are added.
bool PrepareExportLayout(DxfDrawing& d, const TDrawingBox& zone, QString& pageName, double paperHeight,
                         double paperWidth, const QString& exportName)
{
    if (pageName == QLatin1String("Model")) pageName = ExportLayoutName(exportName);
    if (d.FindLayout(pageName) >= 0) return UpdateLayoutViewport(d, pageName, zone, paperHeight, paperWidth);
    if (const int spare = emptyPaperLayout(d); spare >= 0) {
        // Its viewports, if any, make way for the page's own.
        const QByteArray layoutHandle = d.records[size_t(spare)].handle();
        QList<int> viewports = d.EntitiesOf(layoutBlockRecord(d, spare).toLatin1());
        // Erasing from the highest position down keeps the positions still to be erased valid. The
        // layout itself may move as well, so it is found again by its handle afterwards.
        std::sort(viewports.begin(), viewports.end(), std::greater<int>());
        for (int v : viewports) d.EraseRecord(v);
        renameLayout(d, d.FindHandle(layoutHandle), pageName);
    } else {
        CreateLayout(d, pageName);
    }
    // The sheet's viewport must come before the zone's: the first entity receives id 1, and
    // UpdateLayoutViewport later expects the zone in second place.
    CreatePaperViewport(d, pageName, paperHeight, paperWidth);
    CreateZoneViewport(d, pageName, zone, paperHeight, paperWidth);
    return true;
}

namespace {

// Records that belong to the entity before them and have to travel with it.
bool isSubEntityType(const QByteArray& type) { return type == "VERTEX" || type == "ATTRIB" || type == "SEQEND"; }

// Takes the entities of a block record (each with the sub-entities after it) out of a section.
std::vector<DxfRecord> takeEntities(DxfDrawing& d, const char* section, const QByteArray& blockRecord)
{
    std::vector<DxfRecord> taken;
    const int start = d.SectionStart(section);
    int end = d.SectionEnd(section);
    if (start < 0 || end < 0) return taken;
    const QByteArray owner = blockRecord.toUpper();
    for (int i = start + 1; i < end;) {
        const DxfRecord& r = d.records[size_t(i)];
        const QByteArray type = r.type();
        // BLOCK and ENDBLK name the same owner as the contents but frame the block, so they stay.
        // A sub-entity is not taken by itself, as it leaves along with its parent.
        if (type == "BLOCK" || type == "ENDBLK" || isSubEntityType(type) || r.owner().toUpper() != owner) {
            ++i;
            continue;
        }
        int last = i + 1;
        while (last < end && isSubEntityType(d.records[size_t(last)].type())) ++last;
        for (int k = i; k < last; ++k) taken.push_back(std::move(d.records[size_t(k)]));
        d.records.erase(d.records.begin() + i, d.records.begin() + last);
        // The next record has slid into position i, so i stays and the end of the section moves
        // down by the number taken.
        end -= last - i;
    }
    d.Invalidate();
    return taken;
}

// Renames a block record with the BLOCK that begins its block.
void renameBlock(DxfDrawing& d, const QByteArray& blockRecord, const QByteArray& name)
{
    // Blocks are matched by the owner's handle and not by the old name. ActivateLayout relies on
    // this, since between its two renames both blocks bear the same name.
    const int br = d.FindHandle(blockRecord);
    if (br >= 0) d.records[size_t(br)].setRaw(2, name);
    const int start = d.SectionStart("BLOCKS");
    const int end = d.SectionEnd("BLOCKS");
    for (int i = start + 1; start >= 0 && i < end; ++i) {
        DxfRecord& r = d.records[size_t(i)];
        if (!r.isType("BLOCK") || r.owner().toUpper() != blockRecord.toUpper()) continue;
        r.setRaw(2, name);
        if (r.has(3)) r.setRaw(3, name);
    }
}

} // namespace

// Makes the named page the one the drawing opens on. The model and unknown names give false, and a
// page that is already active gives true without moving anything. The handles of the block records
// do not change, so the LAYOUT objects keep pointing at the right blocks while names and entities
// are exchanged.
bool ActivateLayout(DxfDrawing& d, const QString& name)
{
    const int layout = d.FindLayout(name);
    if (layout < 0 || name == QLatin1String("Model")) return false;
    const QByteArray target = layoutBlockRecord(d, layout).toLatin1();
    const QByteArray active = d.BlockRecordHandle(QStringLiteral("*Paper_Space"));
    if (target.isEmpty() || active.isEmpty()) return false;
    // Paper space is what the drawing opens on.
    d.SetHeaderValue("$TILEMODE", 70, "0");
    if (target.toUpper() == active.toUpper()) return true;
    // The active paper space keeps its entities among the drawing's, every other layout in
    // its block: the two change places with their names.
    const int targetRecord = d.FindHandle(target);
    if (targetRecord < 0) return false;
    const QByteArray targetName = d.records[size_t(targetRecord)].raw(2);
    // With active record A and target B named "*Paper_Space0", A's entities leave the ENTITIES
    // section and B's leave its block. A then takes the name "*Paper_Space0" and B becomes
    // "*Paper_Space". Both sets are taken out before either goes back in, so they cannot mix.
    std::vector<DxfRecord> wasActive = takeEntities(d, "ENTITIES", active);
    std::vector<DxfRecord> becomesActive = takeEntities(d, "BLOCKS", target);
    renameBlock(d, active, targetName);
    renameBlock(d, target, "*Paper_Space");
    // The former active layout's entities into its block, before its ENDBLK.
    int endBlock = -1;
    const int start = d.SectionStart("BLOCKS");
    const int end = d.SectionEnd("BLOCKS");
    for (int i = start + 1; start >= 0 && i < end; ++i)
        if (d.records[size_t(i)].isType("ENDBLK") && d.records[size_t(i)].owner().toUpper() == active.toUpper()) {
            endBlock = i;
            break;
        }
    if (endBlock >= 0)
        d.records.insert(d.records.begin() + endBlock, std::make_move_iterator(wasActive.begin()),
                         std::make_move_iterator(wasActive.end()));
    // The page's entities among the drawing's, marked as paper space's.
    for (DxfRecord& e : becomesActive)
        if (e.indexOf(67) < 0)
            if (const int m = markerAt(e, "AcDbEntity"); m >= 0) e.insert(m + 1, 67, "1");
    const int entitiesEnd = d.SectionEnd("ENTITIES");
    if (entitiesEnd >= 0)
        d.records.insert(d.records.begin() + entitiesEnd, std::make_move_iterator(becomesActive.begin()),
                         std::make_move_iterator(becomesActive.end()));
    d.Invalidate();
    return true;
}

void SetLayoutPaper(DxfDrawing& d, const QString& name, double width, double height)
{
    const int layout = d.FindLayout(name);
    if (layout < 0) return;
    // The paper size stands in the plot settings (44, 45) and again as the limits in the
    // AcDbLayout part (10 to 21). Limits the record lacks are not added. Width comes before height
    // here.
    DxfRecord& r = d.records[size_t(layout)];
    r.setNumber(44, width);
    r.setNumber(45, height);
    const int m = markerAt(r, "AcDbLayout");
    for (auto [code, value] : {std::pair<int, double>{10, 0}, {20, 0}, {11, width}, {21, height}}) {
        const int at = m < 0 ? -1 : r.indexOf(code, m);
        if (at >= 0) r.groups[size_t(at)].value = DxfRecord::FormatNumber(value);
    }
}

void SwapDoubles(double& a, double& b) { std::swap(a, b); }

// --- point lists, vertex text and boxes ---

QString FormatVertexNumber(double value)
{
    // Fifteen significant digits keep a double's practical precision without noise in the last
    // place: 0.1 is written "0,1". The comma is free for decimals because coordinates are parted
    // by semicolons.
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString FormatPointText(const TPoint3& p)
{
    return FormatVertexNumber(p[0]) + QStringLiteral("; ") + FormatVertexNumber(p[1]) + QStringLiteral("; ") +
           FormatVertexNumber(p[2]);
}

// Accepts both decimal signs: "1,5; 2.5" gives 1.5, 2.5 and 0. A part that is missing or not a
// number counts as 0, and parts after the third are ignored, so no error is reported.
TPoint3 ParsePointText(const QString& text)
{
    TPoint3 p{0, 0, 0};
    const QStringList parts = text.split(QLatin1Char(';'));
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        QString part = parts.at(i).trimmed();
        part.replace(QLatin1Char('.'), QLatin1Char(',')).replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = part.toDouble(&ok);
        p[size_t(i)] = ok ? v : 0;
    }
    return p;
}

bool ParseVertexText(const QString& text, TPointList& list)
{
    // The list is replaced. Blank lines are skipped, which lets text from FormatVertexText, ending
    // in a line break, come back with the same number of points. The result is false when no point
    // was found.
    list.clear();
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (line.trimmed().isEmpty()) continue;
        list << ParsePointText(line);
    }
    return !list.isEmpty();
}

void FormatVertexText(const TPointList& list, QString& text)
{
    text.clear();
    for (const TPoint3& p : list) text += FormatPointText(p) + QStringLiteral("\r\n");
}

TDrawingBox PointsBox(const TPointList& list)
{
    // An empty list returns the box as it was constructed, and ItemExportBox tests for that with
    // IsEmpty.
    TDrawingBox box;
    for (qsizetype i = list.size() - 1; i >= 0; --i) box.Extend(list.at(i)[0], list.at(i)[1]);
    return box;
}

TPoint3 PointsMinCorner(const TPointList& list)
{
    // The corner joins the smallest x and smallest y, which may come from different points: (3, 5)
    // and (1, 8) give (1, 5). An empty list returns the huge starting values, so callers should
    // have a point in it.
    TPoint3 p{1.7e308, 1.7e308, 0};
    for (const TPoint3& q : list) {
        p[0] = std::min(p[0], q[0]);
        p[1] = std::min(p[1], q[1]);
    }
    return p;
}

void MovePoints(TPointList& list, const TPoint3& offset)
{
    for (TPoint3& p : list)
        for (size_t k = 0; k < 3; ++k) p[k] += offset[k];
}

// Undoes MovePoints with the same offset, apart from rounding.
void MovePointsBack(TPointList& list, const TPoint3& offset)
{
    for (TPoint3& p : list)
        for (size_t k = 0; k < 3; ++k) p[k] -= offset[k];
}

TDrawingBox BoxFromVertexText(const QString& text)
{
    TPointList list;
    ParseVertexText(text, list);
    // Five points are what BoxToVertexText writes: four corners and the first one again. Any other
    // count gives a default box. That the points form a rectangle is not checked; their extent is
    // taken.
    return list.size() == 5 ? PointsBox(list) : TDrawingBox();
}

void BoxToVertexText(const TDrawingBox& box, QString& text)
{
    FormatVertexText({{box.Left, box.Bottom, 0},
                      {box.Left, box.Top, 0},
                      {box.Right, box.Top, 0},
                      {box.Right, box.Bottom, 0},
                      {box.Left, box.Bottom, 0}},
                     text);
}

// The vertices are relative to the item's point, so they are shifted by it first. The margin is a
// share of the longer side and equal all round: a 10 by 4 box with factor 0.1 grows by 1 on every
// side to 12 by 6.
TDrawingBox ItemExportBox(const QString& pointText, const QString& vertexText, double factor)
{
    TPointList list;
    ParseVertexText(vertexText, list);
    MovePoints(list, ParsePointText(pointText));
    TDrawingBox box = PointsBox(list);
    if (box.IsEmpty()) return box;
    const double grow = factor * std::max(box.Right - box.Left, box.Top - box.Bottom);
    box.Left -= grow;
    box.Right += grow;
    box.Top += grow;
    box.Bottom -= grow;
    return box;
}

namespace {

bool insideContour(const TPointList& list, double x, double y)
{
    // Counts the edges crossed by a ray going right from the point; an odd number means inside.
    // Counting an edge only when its ends lie on different sides of y skips horizontal edges,
    // which avoids a division by zero, and counts a shared vertex once. A repeated closing point
    // adds an edge of no length and does no harm.
    bool inside = false;
    for (qsizetype i = 0, j = list.size() - 1; i < list.size(); j = i++) {
        const TPoint3 &a = list.at(i), &b = list.at(j);
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
    return inside;
}

// Where the vertical segment at x from y1 to y2 crosses the edge a-b.
bool verticalCross(double x, double y1, double y2, const TPoint3& a, const TPoint3& b, double& y)
{
    // A vertical edge would divide by zero and is not counted as a crossing. For other edges y is
    // interpolated: from (0, 0) to (10, 5), x = 4 gives y = 2.
    if (a[0] == b[0]) return false;
    if ((x < std::min(a[0], b[0])) || (x > std::max(a[0], b[0]))) return false;
    y = a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]);
    return y >= std::min(y1, y2) && y <= std::max(y1, y2);
}

} // namespace

// Finds room for a label along the edge that spans the most in x. Probes run from that base edge
// across the contour, and the shortest one sets how far the box reaches. Edges are taken between
// neighbours in the list, so the contour should repeat its first point. For (0, 0), (10, 0), (10,
// 4), (0, 4), (0, 0) the box is 10 by 4. Fewer than four points give a default box.
TDrawingBox LabelBox(const TPointList& list)
{
    TDrawingBox box;
    if (list.size() < 4) return box;
    qsizetype base = 0;
    double widest = -1;
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        const double dx = std::abs(list.at(i + 1)[0] - list.at(i)[0]);
        if (dx > widest) {
            widest = dx;
            base = i;
        }
    }
    const TPoint3 a = list.at(base), b = list.at(base + 1);
    const double e = std::abs(b[0] - a[0]);
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    bool found = false;
    double bestD = 0;
    TPoint3 best{0, 0, 0};
    // Three probes, near both ends and in the middle, catch a contour that narrows to one side. On
    // a level edge 9 long they stand at 1, 4.5 and about 8.18.
    for (double distance : {e / 9, e / 2, e / 1.1}) {
        const double t = len > 0 ? distance / len : 0;
        double x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t;
        // The probe starts just off the edge, to learn on which side the inside lies: if it is not
        // above, the probe goes down.
        double sy = y + 0.001;
        double end = 1e20;
        if (!insideContour(list, x, sy)) {
            sy = y - 0.001;
            end = -1e20;
        }
        for (qsizetype i = 0; i + 1 < list.size(); ++i) {
            if (i == base) continue;
            double cy;
            if (verticalCross(x, sy, end, list.at(i), list.at(i + 1), cy)) {
                const double d = std::abs(cy - sy);
                if (!found || d < bestD) {
                    found = true;
                    bestD = d;
                    best = {x, cy, 0};
                }
                break;
            }
        }
    }
    box.Extend(a[0], a[1]);
    box.Extend(b[0], b[1]);
    if (found) box.Extend(best[0], best[1]);
    return box;
}

// --- texts ---

namespace {

// Chooses the font used for measuring: the family from the style's extended data, else the base
// name of a .ttf file. Arial and Arial Narrow are replaced by the Liberation fonts of the same
// widths, so line lengths hold. Styles with .shx fonts or no known family use the narrow one.
QString drawnFamilyOf(const DxfDrawing& d, const QByteArray& styleName)
{
    const int s = d.TableEntry("STYLE", d.Decode(styleName));
    QString family;
    QString file;
    if (s >= 0) {
        const DxfRecord& r = d.records[size_t(s)];
        file = d.Text(r, 3);
        const int x = r.indexOf(1000);
        if (x >= 0) family = d.Decode(r.groups[size_t(x)].value);
    }
    if (family.isEmpty() && file.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) family = QFileInfo(file).baseName();
    if (family.compare(QStringLiteral("Arial Narrow"), Qt::CaseInsensitive) == 0 || family.isEmpty() ||
        file.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive))
        return QStringLiteral("Liberation Sans Narrow");
    if (family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Sans");
    return family;
}

} // namespace

QString TextFontFamily(const DxfDrawing& d, const QByteArray& styleName) { return drawnFamilyOf(d, styleName); }

TDrawingBox TextExtents(const DxfDrawing& d, const DxfRecord& text)
{
    TDrawingBox box;
    const QByteArray type = text.type();
    const bool mtext = type == "MTEXT";
    if (!mtext && type != "TEXT" && type != "ATTDEF" && type != "ATTRIB") return box;
    const double height = text.number(40, 1);
    QString content;
    if (mtext) {
        // The chunks are joined as bytes and decoded afterwards, because a character of several
        // bytes may be split between two chunks.
        QByteArray raw;
        for (const DxfGroup& g : text.groups)
            if (g.code == 3 || g.code == 1) raw += g.value;
        content = d.Decode(raw);
    } else {
        content = d.Text(text, 1);
    }
    QFont font(drawnFamilyOf(d, text.raw(7, "Standard")));
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    // DXF text height is the height of capitals, so the font is scaled by that and not by its
    // pixel size. With capitals of 70 pixels, height 3.5 gives 0.05, and a line of 200 pixels is
    // 10 units wide.
    const double scale = height / metrics.capHeight();
    // Group 41 is the width factor in single-line texts but the box width in an MTEXT, so there it
    // must not be used as a factor.
    const double widthFactor = mtext ? 1.0 : (text.number(41, 1) > 0 ? text.number(41, 1) : 1.0);
    const QStringList lines = mtext ? content.split(QStringLiteral("\\P")) : QStringList{content};
    double width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line) * scale * widthFactor);
    const double x = text.number(10), y = text.number(20);
    // Lines lie 5/3 of the height apart: three lines of height 3 take 3 * (1 + 2 * 5/3) = 13. An
    // MTEXT hangs down from its insertion point, while a single line stands on it.
    const double total = mtext ? height * (1 + (lines.size() - 1) * 5.0 / 3.0) : height;
    if (mtext) {
        box.Extend(x, y);
        box.Extend(x + width, y - total);
    } else {
        box.Extend(x, y);
        box.Extend(x + width, y + total);
    }
    return box;
}

// Changes the text height step by step until the measured size is within 5 percent of the box, or
// the rounds run out. A single line is judged by width alone, an MTEXT by whichever of height and
// width is tighter.
void FitTextToBox(const DxfDrawing& d, DxfRecord& text, const TDrawingBox& box, int maxRounds)
{
    const QByteArray type = text.type();
    const bool mtext = type == "MTEXT";
    if (!mtext && type != "TEXT" && type != "ATTDEF" && type != "ATTRIB") return;
    for (int round = 0; round < maxRounds; ++round) {
        const TDrawingBox ext = TextExtents(d, text);
        const double ew = ext.Right - ext.Left, eh = ext.Top - ext.Bottom;
        const double bw = box.Right - box.Left, bh = box.Top - box.Bottom;
        double factor = 1;
        if (ew > 0) factor = mtext ? std::min(eh > 0 ? bh / eh : 1.0, bw / ew) : bw / ew;
        if ((factor >= 0.95 && factor <= 1.05) || box.IsEmpty()) return;
        // Steps are cautious because wrong estimates would overshoot. Growth is 1 percent a round,
        // so maxRounds also limits how large a text can get. Shrinking uses the square root: a
        // text twice too wide has factor 0.5, and its height is multiplied by about 0.71.
        factor = factor > 1 ? 1.01 : std::sqrt(factor);
        text.setNumber(40, text.number(40, 1) * factor);
    }
}

// --- colours ---

int DarkenColor(int color, int percent)
{
    if (color == 0) return 0;
    int out = 0;
    for (int shift : {0, 8, 16}) {
        const int c = (color >> shift) & 0xFF;
        // Each channel loses its share separately: 200 at 25 percent becomes 150. The clamp keeps
        // a percentage below 0 or above 100 from spilling into the neighbouring channel.
        const int v = c - int(std::lround(double(c) * percent / 100.0));
        out |= (std::clamp(v, 0, 255) << shift);
    }
    return out;
}

int InvertColor(int color)
{
    // Works on each channel separately and drops the bits above them: red, 0x0000FF, becomes
    // 0xFFFF00. Inverting twice gives the colour back.
    return (255 - (color & 0xFF)) | ((255 - ((color >> 8) & 0xFF)) << 8) | ((255 - ((color >> 16) & 0xFF)) << 16);
}

} // namespace cad
