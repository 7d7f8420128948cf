#pragma once
// The drawing-level helpers the plan window, the element editor, the pickers and the CAD
// set-up editors share: opening a drawing by its extension, the layers and layouts of a
// stored drawing, line weights and line types, layer adjustments, the entity factories,
// the paper layout of an export page, and the point lists, boxes and text fitting of the
// plan. Entities are records of the drawing model (platform/cad/DxfDrawing.h); a factory
// returns one not yet added, the caller adds it where it belongs.
#include "platform/cad/DxfDrawing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace cad {

// --- drawing files ---

enum class DrawingKind { Dxf, Dwg, Hpgl, Svg, Cgm };

// The kind of drawing a file name's extension (whole name lower-cased, from its last point)
// names; raises VedError "Невідомий тип файлу" for any other.
DrawingKind OpenDrawingFile(const QString& fileName);
// A drawing of the file name's kind read from the bytes: DXF, and HPGL (pens as layers).
// DWG is refused ("Файли DWG програма не читає: збережіть креслення у форматі DXF"); SVG and
// CGM become drawings with no entities of their own, their picture beneath what is drawn
// over them (DrawingPicture.h).
std::unique_ptr<DxfDrawing> LoadDrawing(const QString& fileName, const QByteArray& bytes);
// Appends the layer names (in table order) or, after clearing the list, the layout names
// (in tab order, "Model" first) of a stored drawing; true. A drawing that cannot be read
// raises its message and leaves the list as it was.
bool ListDrawingLayers(const QByteArray& content, const QString& fileName, QStringList& list);
bool ListDrawingLayouts(const QByteArray& content, const QString& fileName, QStringList& list);
// The layouts a page of the drawing is chosen from ("Model" first); a plan kept as a picture,
// and a drawing without layouts (DXF R12), has model space only.
QStringList DrawingPageNames(const DxfDrawing& drawing);

// --- units ---

// The program's own sizes (a plan's grid step, text heights, hatch scales, a label's margin)
// are millimetres; a drawing's coordinates are in its own units, as its $INSUNITS declares
// them (DxfDrawing::MillimetresPerUnit). These turn one into the other, and give what the
// user is shown, in metres and square metres.
double UnitsOfMillimetres(const DxfDrawing& drawing, double millimetres);
double MetresOfUnits(const DxfDrawing& drawing, double length);
double SquareMetresOfUnits(const DxfDrawing& drawing, double area);
// The height of a text that nothing else gives one, in millimetres.
inline constexpr double kDefaultTextHeightMm = 500;
// What a plan's window tells of a drawing whose units code the DXF format does not define
// (its sizes are read as millimetres); empty for any other drawing.
QString UnknownUnitsText(const DxfDrawing& drawing);

// --- line weights and line types ---

// "-3", then the 24 standard weights in millimetres with two decimals and a decimal comma.
void ListLineWeights(QStringList& list);
// "Стандарт" (-3), "За шаром" (-1), "За блоком" (-2), otherwise "0,25 мм".
QString LineWeightCaption(double weight);
// An empty entry, then every line type of the drawing after the standard ones are added.
void ListLineTypes(DxfDrawing& drawing, QStringList& list);
QString LineTypeCaption(const QString& name);
QString LayerLineTypeName(const DxfDrawing& drawing, const QString& layer);
void AddStandardLineTypes(DxfDrawing& drawing);
// The dashes of a line type (drawn positive, gaps negative).
QList<double> LineTypeDashes(const DxfDrawing& drawing, const QString& name);
// The difference between the largest and the smallest dash, at least 1.
double LineTypePatternLength(const QList<double>& dashes);

// --- colours and layers ---

// The RGB value of a DXF colour index (1..255); 7 is the foreground, black here.
unsigned int AciRgb(int index);
// The family a text style's font is drawn in: its TrueType family (Liberation Sans for Arial,
// Liberation Sans Narrow for Arial Narrow and for SHX fonts).
QString TextFontFamily(const DxfDrawing& d, const QByteArray& styleName);
// The DXF colour (ACI) of a drawing colour: 7 foreground, 256 by layer, 0 by block, the
// nearest index of an RGB colour otherwise.
int AciOfColor(int color);
// White and black become by layer (on a layer: colour 7); the layer is made when absent.
void SetLayerColor(DxfDrawing& drawing, const QString& layerName, int color);
void SetLayerLineWeight(DxfDrawing& drawing, const QString& layerName, double weight);
// Layers without a line type get "CONTINUOUS" when the drawing has it.
void SetMissingLineTypes(DxfDrawing& drawing);

// --- entity factories: colour, line weight, line type and layer are applied last ---

struct EntityFormat {
    int color = 0x2FFFFFFF;
    double lineWeight = -1;
    QString lineType;
    QString layer;
};

DxfRecord CreateLine(DxfDrawing& d, double x1, double y1, double x2, double y2, double lineTypeScale,
                     const EntityFormat& f);
// A 2D polyline of VERTEX records: the POLYLINE first, then its vertices and SEQEND.
std::vector<DxfRecord> CreatePolyline(DxfDrawing& d, const QList<std::array<double, 3>>& points, const EntityFormat& f);
DxfRecord CreateCircle(DxfDrawing& d, double x, double y, double radius, const EntityFormat& f);
DxfRecord CreateText(DxfDrawing& d, const std::array<double, 3>& insertion, const std::array<double, 3>& alignment,
                     const QString& text, const QString& style, double height, const EntityFormat& f);
// box: left, top, right, bottom.
DxfRecord CreateMText(DxfDrawing& d, const std::array<double, 4>& box, const QString& text, const QString& style,
                      double height, const EntityFormat& f);
DxfRecord CreateAttributeDef(DxfDrawing& d, const QString& tag, const QString& value, double x, double y,
                             const QString& style, double height, const EntityFormat& f);
DxfRecord CreateAttribute(DxfDrawing& d, const QString& tag, const QString& value, double x, double y,
                          const QString& style, double height, const EntityFormat& f);
// A STYLE table entry (to add with AddTableEntry); for a ".ttf" file the font's family and
// its bold and italic flags.
DxfRecord CreateTextStyle(DxfDrawing& d, const QString& name, const QString& fontName, const QString& fileName,
                          double fixedHeight, double widthFactor, double obliqueAngle, bool bold, bool italic);
DxfRecord CreateHatch(DxfDrawing& d, const QList<std::array<double, 3>>& points, const QString& pattern,
                      double scale, double angle, const EntityFormat& f);

// --- export layouts ---

struct TDrawingBox {
    double Left = 1e20, Top = -1e20, Z1 = 0, Right = -1e20, Bottom = 1e20, Z2 = 0;
    bool IsEmpty() const { return Left > Right || Bottom > Top; }
    void Extend(double x, double y);
    bool operator==(const TDrawingBox&) const = default;
};

// The page "Model" goes out on a paper layout of its own, named as the export page is
// (exportName, made fit for a layout name; "export" when nothing is left of it), which
// becomes the caller's page name. The layout of the page name is refitted when the drawing
// has it; else an empty paper layout of the drawing (a new drawing's "Layout1") is taken
// for it under that name, so the file keeps no empty layout beside the page, or a layout is
// made; it gets its paper viewport and its zone viewport.
bool PrepareExportLayout(DxfDrawing& d, const TDrawingBox& zone, QString& pageName, double paperHeight,
                         double paperWidth, const QString& exportName = QString());
// A name made fit for a layout: the characters a layout name cannot hold (< > / \ " : ; ? * |
// , = `) become "_", blanks at the ends go, at most 255 characters; "export" when nothing is
// left or it would be "Model".
QString ExportLayoutName(const QString& name);
// A paper layout (1:1, millimetres, plot flags 688) with its block; the LAYOUT's index.
int CreateLayout(DxfDrawing& d, const QString& name);
// A viewport into the layout (the first layout when the name is empty); false without one.
bool AddViewportToLayout(DxfDrawing& d, DxfRecord viewport, const QString& layoutName);
// The largest rectangle of the box's proportion on the paper, looking at the box.
void FitViewportToBox(DxfRecord& viewport, const TDrawingBox& box, double height, double width);
DxfRecord NewViewport(double width, double height);
bool CreatePaperViewport(DxfDrawing& d, const QString& layoutName, double height, double width);
bool CreateZoneViewport(DxfDrawing& d, const QString& layoutName, const TDrawingBox& zone, double height, double width);
bool UpdateLayoutViewport(DxfDrawing& d, const QString& layoutName, const TDrawingBox& zone, double height,
                          double width);
// The viewports of a layout, in order.
QList<int> LayoutViewports(const DxfDrawing& d, const QString& layoutName);
// Makes a paper layout the one the drawing opens on: its block becomes the active paper space
// ("*Paper_Space", its entities among the drawing's) and $TILEMODE 0. False for model space
// or a layout the drawing does not have.
bool ActivateLayout(DxfDrawing& d, const QString& name);
// A layout's paper (millimetres): its plot settings' paper size and its limits.
void SetLayoutPaper(DxfDrawing& d, const QString& name, double width, double height);
void SwapDoubles(double& a, double& b);

// --- point lists, vertex text and boxes ---

using TPoint3 = std::array<double, 3>;
using TPointList = QList<TPoint3>;

// A number as vertex text writes it: up to 15 significant digits, a decimal comma.
QString FormatVertexNumber(double value);
// One line of vertex text: "x; y; z".
QString FormatPointText(const TPoint3& p);
// A point text; (0, 0, 0) when nothing can be read.
TPoint3 ParsePointText(const QString& text);
bool ParseVertexText(const QString& text, TPointList& list);
void FormatVertexText(const TPointList& list, QString& text);
TDrawingBox PointsBox(const TPointList& list);
TPoint3 PointsMinCorner(const TPointList& list);
void MovePoints(TPointList& list, const TPoint3& offset);
void MovePointsBack(TPointList& list, const TPoint3& offset);
TDrawingBox BoxFromVertexText(const QString& text);
void BoxToVertexText(const TDrawingBox& box, QString& text);
TDrawingBox ItemExportBox(const QString& pointText, const QString& vertexText, double factor);
// The box that holds an item's label inside its contour.
TDrawingBox LabelBox(const TPointList& list);

// --- texts ---

// The extents of a TEXT, ATTDEF, ATTRIB or MTEXT as the program draws it (the style's
// TrueType family, or Liberation Sans Narrow for SHX fonts); empty for other entities.
TDrawingBox TextExtents(const DxfDrawing& d, const DxfRecord& text);
// Rescales the text's height until it fills the box (a factor within 0.95..1.05): a text too
// large shrinks by the square root of the ratio, one too small grows 1 % a round.
void FitTextToBox(const DxfDrawing& d, DxfRecord& text, const TDrawingBox& box, int maxRounds = 1000);

// --- colours ---

int DarkenColor(int color, int percent);
int InvertColor(int color);

} // namespace cad
