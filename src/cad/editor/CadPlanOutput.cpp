/*
 * Turns a plan drawing into a printed sheet, an exported file or an image in memory, and holds the
 * format, size and colour tables those jobs are chosen from. A job carries codes; they are first
 * turned into positions in the tables, which the rest of the code works with. RunPlanOutput and
 * RenderPlanPage both build a PreparedPage, which puts the job's layers and render options in
 * force on the shared drawing and settles what is shown: a paper layout's block record or a
 * rectangle of model space. The painting or export must happen while that object lives, because
 * its destructor puts the layer records back.
 */
#include "cad/editor/CadPlanOutput.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/ScreenHelpers.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/print/Printers.h"
#include "core/data/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace cad {

namespace {

// Long side of a sheet for a short side of 1. It is 99/70 rather than the root of 2, so 210 gives
// exactly 297.
constexpr double kLongSide = 1.4142857142857142857;

// One output format. The code is what a job stores; the position of the row is what the functions
// here take. nullWidth reaches the renderer only when the context asks for it.
struct FormatRow {
    int code;
    const char* caption;
    const char* extension;
    int nullWidth;
};
// The order of the rows matters: RunPlanOutput compares positions with the ep constants, so a row
// moved or inserted must be matched there. The row count 12 is also written out in the functions
// below.
const FormatRow kFormats[] = {{1, "Огляд", ".view", 0}, {2, "Друк", ".prn", 2}, {3, "GIF", ".gif", 1},
                              {4, "PNG", ".png", 1},    {5, "JPG", ".jpg", 1},  {6, "BMP", ".bmp", 1},
                              {7, "TIF", ".tif", 1},    {8, "WMF", ".wmf", 1},  {9, "EMF", ".emf", 1},
                              {10, "PDF", ".pdf", 1},   {11, "DXF", ".dxf", 0}, {12, "SVG", ".svg", 0}};

// One paper or picture size. The short side is in millimetres, and the long side is worked out
// from it with kLongSide.
struct SizeRow {
    int code;
    const char* caption;
    double shortSide;
    int paper; // 256: a paper of the size's own dimensions
};
// A1 has no paper code of its own among the printer codes: it goes as a paper of its size.
const SizeRow kSizes[] = {{1, "1024x768", 86, 9}, {2, "1600x1200", 135, 9}, {3, "A4", 210, 9},
                          {4, "A3", 297, 8},      {5, "A2", 420, 66},       {6, "A1", 594, 256}};

struct ColorRow {
    int code;
    const char* caption;
};
const ColorRow kColors[] = {{1, "*Нормальний (Кольоровий)"}, {2, "Чорно-білий"}, {3, "Відтінки сірого"}};

// Position of the row with the code, or -1 when the table has none; callers tell an unknown code
// by that value.
template <typename Rows>
int indexOfCode(const Rows& rows, int code)
{
    int i = 0;
    for (const auto& r : rows) {
        if (r.code == code) return i;
        ++i;
    }
    return -1;
}

bool inRange(int position, int count) { return position >= 0 && position < count; }

// Drawing coordinates grow upwards while QRectF grows downwards, so top() of the result is the
// lower edge of the box and bottom() the upper one. Code that turns the rectangle back into a box
// has to swap them the same way. An empty box gives a null rectangle.
QRectF rectOf(const TDrawingBox& box)
{
    if (box.IsEmpty()) return {};
    return QRectF(box.Left, box.Bottom, box.Right - box.Left, box.Top - box.Bottom);
}

// The ACI of a layer colour as the layer states keep it.
int aciOfStateColor(int color)
{
    // Searches from 1 upwards, so where two indices share a colour the lower one is returned. -1
    // means the colour is not in the palette.
    for (int i = 1; i <= 255; ++i)
        if (int(AciRgb(i)) == color) return i;
    return -1;
}

} // namespace

int ExportFormatIndex(int code) { return indexOfCode(kFormats, code); }
int SizeIndex(int code) { return indexOfCode(kSizes, code); }
int ColorModeIndex(int code) { return indexOfCode(kColors, code); }
// An unknown colour code arrives here as position -1 and gives mode 0, the same as the colour row.
int DrawModeOfColorMode(int position) { return position == 1 ? 1 : position == 2 ? 2 : 0; }

QString ExportFormatCaption(int position)
{
    return inRange(position, 12) ? QString::fromUtf8(kFormats[position].caption) : QString();
}
QString ExportFormatExtension(int position)
{
    return inRange(position, 12) ? QString::fromLatin1(kFormats[position].extension) : QString();
}
int ExportFormatNullWidth(int position) { return inRange(position, 12) ? kFormats[position].nullWidth : 0; }
int ExportFormatCode(int position) { return inRange(position, 12) ? kFormats[position].code : 0; }
QString SizeCaption(int position) { return inRange(position, 6) ? QString::fromLatin1(kSizes[position].caption) : QString(); }
double SizeShortSide(int position) { return inRange(position, 6) ? kSizes[position].shortSide : 0; }
int SizeCode(int position) { return inRange(position, 6) ? kSizes[position].code : 0; }

// The set holds positions, not codes, and an empty set means every format. The list returned
// carries codes, so a choice made from it goes back through ExportFormatIndex.
QList<CodeItem> FormatList(const QSet<int>& positions)
{
    QList<CodeItem> list;
    for (int i = 0; i < 12; ++i)
        if (positions.isEmpty() || positions.contains(i)) list.push_back({ExportFormatCaption(i), kFormats[i].code});
    return list;
}

QList<CodeItem> SizeList()
{
    QList<CodeItem> list;
    for (const SizeRow& r : kSizes) list.push_back({QString::fromLatin1(r.caption), r.code});
    return list;
}

QList<CodeItem> ColorModeList()
{
    QList<CodeItem> list;
    for (const ColorRow& r : kColors) list.push_back({QString::fromUtf8(r.caption), r.code});
    return list;
}

// Falls back to the first item when the code is not found, unlike the table lookups above, which
// return -1. The result is therefore 0 for an empty list too.
int IndexOfCode(const QList<CodeItem>& items, int code)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).code == code) return int(i);
    return 0;
}

// Without withCurrent the entries -1 and -5 are left out, since ZoneRectOf can resolve them only
// when it is given a current item.
QList<CodeItem> ZoneList(const std::vector<TZoneItem>& zones, bool withCurrent)
{
    QList<CodeItem> list;
    for (const TZoneItem& z : zones)
        if (withCurrent || (z.Id != -1 && z.Id != -5)) list.push_back({z.Name, z.Id});
    return list;
}

QList<CodeItem> ProfileList(const std::vector<TLayerConfigProfile>& profiles)
{
    QList<CodeItem> list;
    for (const TLayerConfigProfile& p : profiles) list.push_back({p.Name, p.Id});
    return list;
}

// The pointer leads into the caller's vector and holds only while that vector is unchanged. Null
// means no profile has the id, which ApplyLayerStates takes as leaving the layers alone.
const std::vector<TLayerState>* ProfileLayers(const std::vector<TLayerConfigProfile>& profiles, int id)
{
    for (const TLayerConfigProfile& p : profiles)
        if (p.Id == id) return &p.Layers;
    return nullptr;
}

// The fixed negative ids are answered before the list is searched. For an id found nowhere the
// caption keeps the text the caller passed in.
void ProfileCaption(const std::vector<TLayerConfigProfile>& profiles, int id, QString& caption)
{
    switch (id) {
    case -10: caption = QStringLiteral("*Поточний"); return;
    // The layers as the user set them in the layer dialog: the state, not the action
    // ("Змінити") that made it.
    case -3: caption = QStringLiteral("*Змінено"); return;
    case -2: caption = QStringLiteral("*Без змін"); return;
    case -1: caption = QStringLiteral("Стандартна"); return;
    default: break;
    }
    for (const TLayerConfigProfile& p : profiles)
        if (p.Id == id) {
            caption = p.Name;
            return;
        }
}

// A caption of 10 characters stays whole; one of 11 becomes its first 9 and three dots.
QString ShortCaption(const QString& caption)
{
    return caption.size() > 10 ? caption.left(9) + QStringLiteral("...") : caption;
}

// Dimensions are in tenths of a millimetre: A4 gives 2100 by 2970. A position outside the table is
// treated as A4, position 2.
PrinterPaper PaperForSize(int sizePosition)
{
    const SizeRow& r = kSizes[inRange(sizePosition, 6) ? sizePosition : 2];
    return {r.paper, int(std::lround(r.shortSide * 10)), int(std::lround(r.shortSide * 10 * kLongSide))};
}

void SetPrinterPaperForSize(QPrinter& printer, int printerIndex, int sizePosition)
{
    const PrinterPaper paper = PaperForSize(sizePosition);
    SetPrinterPaper(printer, printerIndex, paper.code, paper.width, paper.length);
}

namespace {

// The name without one of the table's extensions.
QString withoutFormatExtension(const QString& fileName)
{
    // Only an extension from the table is cut, in any letter case: "plan.PNG" becomes "plan",
    // while "hall.2" stays whole because the part after its dot is no format.
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty())
        for (const FormatRow& r : kFormats)
            if (QString::fromLatin1(r.extension).compare(QLatin1Char('.') + suffix, Qt::CaseInsensitive) == 0)
                return fileName.left(fileName.size() - suffix.size() - 1);
    return fileName;
}

} // namespace

QString WithFormatExtension(const QString& fileName, int position)
{
    return withoutFormatExtension(fileName) + ExportFormatExtension(position);
}

QString MakeUniqueFileName(const QString& fileName, int position)
{
    const QString extension = ExportFormatExtension(position);
    const QString base = withoutFormatExtension(fileName);
    // The counter goes on the name asked for (plan_1, plan_2, …), never on the name tried last:
    // suffixes do not pile up.
    QString name = base + extension;
    for (int counter = 1; QFileInfo::exists(name); ++counter)
        name = base + QLatin1Char('_') + QString::number(counter) + extension;
    return name;
}

// Reads the layer table into states by the DXF group codes. A negative colour number in group 62
// means the layer is off, so -3 gives colour 3 and Visible false. Bits 1 and 4 of group 70 are
// frozen and locked. Group 370 is in hundredths of a millimetre, so 25 becomes 0.25, and its
// negative special values all become -1.
std::vector<TLayerState> TakeLayerStates(const DxfDrawing& drawing)
{
    std::vector<TLayerState> out;
    for (int i : drawing.TableEntries("LAYER")) {
        const DxfRecord& layer = drawing.records[size_t(i)];
        TLayerState s;
        s.Name = drawing.Text(layer, 2).left(255);
        const int aci = layer.integer(62, 7);
        s.Color = int(AciRgb(std::abs(aci)));
        s.Visible = aci >= 0;
        const int flags = layer.integer(70, 0);
        s.Frozen = flags & 1;
        s.Locked = flags & 4;
        // A layer without group 290 is plottable. DEFPOINTS is reported as not plottable whatever
        // its record says.
        s.Plottable = layer.integer(290, 1) != 0 && s.Name.compare(QStringLiteral("DEFPOINTS"), Qt::CaseInsensitive) != 0;
        const int weight = layer.integer(370, -3);
        s.LineWeight = weight < 0 ? -1 : weight / 100.0;
        s.LineType = drawing.Text(layer, 6);
        out.push_back(s);
    }
    return out;
}

// Writes the states onto the drawing's layers of the same names; states without a matching layer
// are passed over. False is returned only for a null list, with nothing changed.
bool ApplyLayerStates(DxfDrawing& drawing, const std::vector<TLayerState>* layers)
{
    if (!layers) return false;
    for (const TLayerState& s : *layers) {
        if (s.Name == QLatin1String("zInvisibleLines0x0")) continue;
        const int at = drawing.TableEntry("LAYER", s.Name);
        if (at < 0) continue;
        DxfRecord& layer = drawing.records[size_t(at)];
        int aci = std::abs(layer.integer(62, 7));
        // The index is replaced only when its colour really differs, so a layer keeps its own
        // number even if another index has the same colour. A colour outside the palette leaves
        // the old index in place.
        if (int(AciRgb(aci)) != s.Color) {
            const int wanted = aciOfStateColor(s.Color);
            if (wanted > 0) aci = wanted;
        }
        layer.setInteger(62, s.Visible ? aci : -aci);
        // Clears bits 1 and 4 alone and sets them anew, so the other flags survive: 69 with
        // neither state set becomes 64.
        int flags = layer.integer(70, 0) & ~5;
        if (s.Frozen) flags |= 1;
        if (s.Locked) flags |= 4;
        layer.setInteger(70, flags);
        // Group 290 is not added to a plottable layer that lacks it, as its absence already means
        // plottable. A weight below 0 or a line type the drawing does not have leaves the layer's
        // own value, which is why applying another profile cannot undo this one.
        if (layer.has(290) || !s.Plottable) layer.setInteger(290, s.Plottable ? 1 : 0);
        if (s.LineWeight >= 0) layer.setInteger(370, int(std::lround(s.LineWeight * 100)));
        if (!s.LineType.isEmpty() && drawing.TableEntry("LTYPE", s.LineType) >= 0) drawing.SetText(layer, 6, s.LineType);
    }
    return true;
}

// Id -1 is the box of the current item, -5 the first stored zone whose outline contains the
// current item's position, and 0 or above a stored zone. Any other id, a missing current item or
// an empty box ends in the extents of the whole drawing.
QRectF ZoneRectOf(const DxfDrawing& drawing, const std::vector<TZoneItem>& zones, int id, const TStandItem* current)
{
    TDrawingBox box;
    if (id == -1 && current) {
        box = ItemExportBox(current->Position, current->Vertices, 2);
    } else if (id == -5 && current) {
        const TPoint3 p = ParsePointText(current->Position);
        for (const TZoneItem& z : zones) {
            TPointList points;
            // Entries with negative ids are choices such as the screen, not areas of the plan, so
            // they cannot contain the item.
            if (z.Id < 0 || !ParseVertexText(z.Vertices, points)) continue;
            QPolygonF polygon;
            for (const TPoint3& v : points) polygon << QPointF(v[0], v[1]);
            if (polygon.containsPoint(QPointF(p[0], p[1]), Qt::OddEvenFill)) {
                box = BoxFromVertexText(z.Vertices);
                break;
            }
        }
    } else if (id >= 0) {
        for (const TZoneItem& z : zones)
            if (z.Id == id) {
                box = BoxFromVertexText(z.Vertices);
                break;
            }
    }
    QRectF rect = rectOf(box);
    if (rect.isEmpty()) rect = rectOf(DrawingExtents(drawing));
    return rect;
}

void PrintPicture(QPrinter& printer, const DxfDrawing& drawing, const QByteArray& blockRecord, const QRectF& window,
                  const QSize& picture, const QString& title)
{
    // A printer without colours gets the drawing in black and white.
    int drawMode = CurrentRenderOptions().drawMode;
    if (drawMode == 0 && printer.outputFormat() == QPrinter::NativeFormat &&
        !QPrinterInfo::printerInfo(printer.printerName()).supportedColorModes().contains(QPrinter::Color))
        drawMode = 1;
    // The scope must outlive the painting below, since the renderer takes the colour mode and
    // plotting flag from the options in force.
    const RenderOptionsScope options({drawMode, true, CurrentRenderOptions().nullLineWidth});
    // Orientation and document name are set before the painter begins, because they have to be
    // known when the job starts.
    printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(title);
    QPainter p;
    if (!p.begin(&printer))
        throw VedError(QStringLiteral("Не вдалося почати друк на принтері «") + printer.printerName() + QStringLiteral("»"));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The 2 added to each side leaves room for the frame line. On a page of 4800 by 6800 a picture
    // of 1000 by 1414 is scaled by the smaller ratio, 4800/1002, to 4790 by 6774.
    const double scale = std::min(page.width() / double(picture.width() + 2), page.height() / double(picture.height() + 2));
    const int w = int(std::lround(picture.width() * scale)), h = int(std::lround(picture.height() * scale));
    // Only the size of the page rectangle is used: the painter's origin already lies at the corner
    // of the printable area, so adding its offset would shift the frame.
    const QRect area((page.width() - w) / 2, (page.height() - h) / 2, w, h);
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(area);
    // Inside the frame the plan keeps the blank margin of an exported page: its outer lines
    // and the text on its edge stay clear of the frame.
    const double pixelsPerMm = printer.resolution() / 25.4;
    // The margin is capped at a quarter of the shorter side, so at least half of that side is left
    // for the plan even in a very small frame.
    const double margin = std::min(kExportPageMarginMm * pixelsPerMm, std::min(w, h) / 4.0);
    PaintDrawingFitted(p, drawing, blockRecord, QRectF(area).adjusted(margin, margin, -margin, -margin), pixelsPerMm,
                       window);
    if (!p.end()) throw VedError(QStringLiteral("Друк «") + title + QStringLiteral("» не завершено"));
}

namespace {

// A job's page made ready on the drawing for as long as it lives: the profile's layers and
// the colour mode in force, the page's block record and zone worked out; afterwards the
// drawing's layer records are as they were (a profile's states alone could not give back
// a weight or line type left unset).
class PreparedPage {
public:
    PreparedPage(DxfDrawing& drawing, const TExportItem& item, const PlanOutputContext& context, bool plotting,
                 double nullLineWidth = 0)
        : m_drawing(drawing),
          m_options({DrawModeOfColorMode(ColorModeIndex(item.ColorMode)), plotting, nullLineWidth})
    {
        // Whole records are kept by index before the profile touches them. While this object lives
        // no record may be added to or removed from the drawing, or the destructor would write
        // them back to the wrong places.
        for (int i : drawing.TableEntries("LAYER")) m_kept.emplace_back(i, drawing.records[size_t(i)]);
        if (context.profiles) ApplyLayerStates(drawing, ProfileLayers(*context.profiles, item.ConfigId));
        // A paper layout of the drawing goes out as it is; model space as the zone.
        const int layout = item.PageName.isEmpty() || item.PageName == QLatin1String("Model")
                               ? -1
                               : drawing.FindLayout(item.PageName);
        static const std::vector<TZoneItem> none;
        if (layout >= 0) {
            const DxfRecord& r = drawing.records[size_t(layout)];
            bool inLayout = false;
            // A layout record has more than one group 330: the one before the subclass data names
            // its owner. Only the one after the AcDbLayout marker is the block record with the
            // page's contents.
            for (const DxfGroup& g : r.groups) {
                if (g.code == 100) inLayout = g.value == "AcDbLayout";
                else if (inLayout && g.code == 330) blockRecord = g.value.trimmed();
            }
        } else {
            // Zones -3 and -4 depend on the plan window, so the context's callback supplies them
            // when there is one. A name that matches no layout also arrives here and is treated as
            // model space.
            window = (item.ZoneId == -3 || item.ZoneId == -4) && context.screenZone
                         ? context.screenZone(item.ZoneId)
                         : ZoneRectOf(drawing, context.zones ? *context.zones : none, item.ZoneId, context.current);
            // Id -2 matches no case of ZoneRectOf, so an empty answer from the callback becomes
            // the whole drawing.
            if (window.isEmpty()) window = ZoneRectOf(drawing, none, -2);
        }
    }
    ~PreparedPage()
    {
        for (const auto& [i, record] : m_kept) m_drawing.records[size_t(i)] = record;
    }
    PreparedPage(const PreparedPage&) = delete;
    PreparedPage& operator=(const PreparedPage&) = delete;

    // Size of what the page shows, in drawing units. An empty layout counts as 1 by 1, so the
    // proportions worked out from it do not start from zero.
    QSizeF extent() const
    {
        if (!window.isEmpty()) return window.size();
        const TDrawingBox box = DrawingExtents(m_drawing, blockRecord);
        return box.IsEmpty() ? QSizeF(1, 1) : QSizeF(box.Right - box.Left, box.Top - box.Bottom);
    }

    // Set only for a paper layout, and window only for model space; an empty window is how later
    // code recognises a layout.
    QByteArray blockRecord;
    QRectF window;

private:
    DxfDrawing& m_drawing;
    std::vector<std::pair<int, DxfRecord>> m_kept;
    RenderOptionsScope m_options;
};

int checkedSize(const TExportItem& item)
{
    const int size = SizeIndex(item.SizeId);
    if (size < 0) throw VedError(QStringLiteral("Невідомий розмір експорту: ") + QString::number(item.SizeId));
    return size;
}

} // namespace

// Carries out one print or export job. Unknown codes and a preview request are refused before
// anything is altered. For a file, item.FileName is changed to the free name actually written, so
// the caller can read it afterwards.
void RunPlanOutput(DxfDrawing& drawing, TExportItem& item, const PlanOutputContext& context)
{
    const int position = ExportFormatIndex(item.FormatId);
    if (position < 0) throw VedError(QStringLiteral("Невідомий формат експорту: ") + QString::number(item.FormatId));
    if (position == epPreview || item.Preview)
        throw ProgramError(QStringLiteral("Попередній огляд показує вікно плану"));
    const int size = checkedSize(item);
    if (position != epPrint) item.FileName = MakeUniqueFileName(item.FileName, position);
    const double nullWidth = context.useNullWidth ? ExportFormatNullWidth(position) : 0;
    // Lives to the end of the function, so the layers are also restored when printing or export
    // throws.
    const PreparedPage page(drawing, item, context, position == epPrint, nullWidth);
    const double shortSide = SizeShortSide(size);
    if (position == epPrint) {
        const QSizeF extent = page.extent();
        QPrinter printer(QPrinter::HighResolution);
        SetPrinterPaperForSize(printer, item.PrinterIndex, size);
        // No printer of the list chosen: the current one of the program, which may be its PDF
        // printer.
        if (item.PrinterIndex < 0 || item.PrinterIndex >= QPrinterInfo::availablePrinters().size()) {
            const QString current = printing::AvailablePrinters().defaultName;
            if (printing::IsPdfPrinter(current)) {
                const QString target = printing::ChoosePdfTarget(
                    QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                        .filePath(core::MakeSafeFileName(item.Name.isEmpty() ? QStringLiteral("plan") : item.Name) +
                                  QStringLiteral(".pdf")));
                // A cancelled choice of file ends the job here, before a painter is opened on the
                // printer.
                if (target.isEmpty()) throw AbortError();
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(target);
            }
        }
        PrintPicture(printer, drawing, page.blockRecord, page.window,
                     ExportPixelSize(shortSide, extent.width(), extent.height()), item.Name);
        return;
    }
    if (position == epDxf && !drawing.underlay && drawing.IsWritable()) {
        // A page in DXF is the drawing opened on a paper layout of its own: the size's paper,
        // turned as the zone is, with a viewport onto the zone (what PDF and SVG show); a page
        // of the drawing's own layouts goes out as that layout. Made on a copy: the plan keeps
        // no page.
        DxfDrawing copy = drawing;
        // The copy is taken after PreparedPage applied the profile, so the file carries the job's
        // layer states while the plan gets its own back.
        QString pageName = item.PageName.isEmpty() ? QStringLiteral("Model") : item.PageName;
        if (!page.window.isEmpty()) {
            const QRectF& w = page.window;
            TDrawingBox zone;
            zone.Left = w.left();
            zone.Right = w.right();
            // The rectangle's top() is the lower edge in drawing coordinates: a zone from y 10 to
            // 50 has top() 10 and bottom() 50.
            zone.Bottom = w.top();
            zone.Top = w.bottom();
            const QSizeF paper = ExportPaperPage(shortSide, w.width(), w.height());
            // The page goes out on a layout named as the export page is.
            PrepareExportLayout(copy, zone, pageName, paper.height(), paper.width(), item.Name);
            // Width comes first here and height first in the call above; keep the two orders apart
            // when editing.
            SetLayoutPaper(copy, pageName, paper.width(), paper.height());
        }
        ActivateLayout(copy, pageName);
        ExportDrawingImage(copy, position, item.FileName, shortSide, 80, nullWidth, page.blockRecord, page.window);
        return;
    }
    // A page of a document (PDF, SVG) is the paper of the size, turned as the zone is; a
    // picture keeps the zone's proportions.
    const QSizeF extent = page.extent();
    const QSizeF paper = position == epPdf || position == epSvg
                             ? ExportPaperPage(shortSide, extent.width(), extent.height())
                             : QSizeF();
    ExportDrawingImage(drawing, position, item.FileName, shortSide, 80, nullWidth, page.blockRecord, page.window,
                       paper);
}

// Draws the job's page into an image no larger than bounds, without touching files or a printer.
// The drawing is not const because its layers are changed for the duration and then put back.
QImage RenderPlanPage(DxfDrawing& drawing, const TExportItem& item, const PlanOutputContext& context,
                      const QSize& bounds)
{
    const int size = checkedSize(item);
    const PreparedPage page(drawing, item, context, false);
    const QSizeF extent = page.extent();
    QSize pixels = ExportPixelSize(SizeShortSide(size), extent.width(), extent.height());
    // Bounds are first cut to the page's own size, so the picture is shrunk but never enlarged:
    // 1200 by 800 in bounds of 600 by 600 gives 600 by 400.
    pixels.scale(bounds.boundedTo(pixels), Qt::KeepAspectRatio);
    // A very long, narrow page could round to a side of 0, and an image of that size cannot be
    // painted on; each side is kept at 1 pixel or more.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintDrawingFitted(p, drawing, page.blockRecord, QRectF(QPointF(0, 0), QSizeF(image.size())),
                       image.width() / SizeShortSide(size), page.window);
    return image;
}

} // namespace cad
