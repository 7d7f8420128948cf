/*
 * Turns a drawing, or a window of one of its spaces, into image, SVG, PDF, metafile and DXF files,
 * and sends layout sheets to a printer. ExportDrawingImage checks the request, has writeFormat
 * write to a StagedFile beside the target, and commits that file once the writer has returned
 * without an error. Apart from DXF, which is serialized directly, the outputs are painted by
 * PaintDrawingFitted, so window, viewport and clipping rules live there. Line width and plotting
 * mode are not parameters of the writers; they travel through the current render options, which
 * must be set before painting starts. The sheet plotters reuse the same writers and become
 * reachable once InstallDrawingPlotters has registered them.
 */
#include "cad/editor/DrawingExport.h"

#include "cad/editor/DrawingPicture.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/DrawingScene.h"
#include "cad/editor/SvgPage.h"
#include "framework/dm2/ProgressDialog.h"
#include "platform/Error.h"
#include "platform/cad/CadDriver.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/office/OfficePicture.h"
#include "platform/office/OfficeProcess.h"
#include "platform/print/Printers.h"
#include "platform/settings/CommonFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <gif_lib.h>

namespace cad {

namespace {

// About 11.81 pixels a millimetre, which rounds to 300 an inch where the SVG resolution is set.
// ExportPixelSize spells out the same fraction, so the two have to change together.
constexpr double kPixelsPerMm = 555.0 / 47.0;
// Long side to short side of a page: 210 mm gives 210 * 99 / 70 = 297 mm.
constexpr double kPaperRatio = 99.0 / 70.0;
// Shared by PDF pages, SVG pages on paper and printed sheets, so the three leave the same border.
constexpr double kPdfMarginMm = kExportPageMarginMm;

QString quotedName(const QString& fileName) { return QStringLiteral("«") + QDir::toNativeSeparators(fileName) + QStringLiteral("»"); }

// Does not return, so callers can use it as the last statement of a failing branch. With an empty
// reason the message ends after the file name, without a colon.
[[noreturn]] void failWrite(const QString& fileName, const QString& reason)
{
    throw VedError(QStringLiteral("Не вдалося записати файл ") + quotedName(fileName) +
                   (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

// A file written beside the target under a name of its own, put in the target's place only
// when it is complete; removed otherwise.
class StagedFile {
public:
    // Reserves the name by really creating an empty file, so the writers that follow must accept
    // an existing file. The target's last suffix is kept: plan.png is staged as something like
    // .vedarii-export-0012ab3f.png. Staying in the target's folder lets commit finish with a plain
    // rename.
    explicit StagedFile(const QString& target) : m_target(target)
    {
        const QFileInfo info(target);
        if (!info.dir().exists()) failWrite(target, QStringLiteral("папки не існує"));
        // Made as any file the user saves (a temporary file would be readable by its owner
        // only), under a name no other file has.
        QString error;
        // A name that is already taken makes the open fail, and another random one is tried, up to
        // 16 times. A folder that cannot be written to fails on each attempt, and the last error
        // is reported.
        for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
            const QString name = info.dir().filePath(
                QStringLiteral(".vedarii-export-%1.").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
                info.suffix());
            // NewOnly makes the existence check and the creation one step. The probe closes at the
            // end of the iteration, leaving the file free for the real writer.
            QFile probe(name);
            if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) m_path = name;
            else error = probe.errorString();
        }
        if (m_path.isEmpty()) failWrite(target, error);
    }
    // Runs on exceptions too, so a failed export leaves no partial file. If the constructor
    // throws, this is not called, but then no file was created either.
    ~StagedFile()
    {
        if (!m_done) QFile::remove(m_path);
    }
    // Two copies would each remove or rename the same file.
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const QString& path() const { return m_path; }

    // Call it last, after the writer has succeeded. Until m_done is set, any throw in here still
    // leads to the staged file being removed by the destructor.
    void commit()
    {
        // The constructor left an empty file, so a writer that produced nothing without reporting
        // it is caught here, before the old target is touched.
        if (QFileInfo(m_path).size() <= 0) failWrite(m_target, QStringLiteral("нічого не записано"));
        // QFile::rename does not overwrite, so an existing target has to go first.
        if (QFileInfo::exists(m_target) && !QFile::remove(m_target))
            failWrite(m_target, QStringLiteral("файл зайнятий або захищений від запису"));
        if (!QFile::rename(m_path, m_target)) failWrite(m_target, QStringLiteral("файл не перейменовано"));
        m_done = true;
    }

private:
    QString m_target;
    QString m_path;
    bool m_done = false;
};

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4,
// whereas std::lround would give 3 and 4.
double roundHalfEven(double v) { return std::nearbyint(v); }

// An empty block record stands for model space throughout the export functions.
QByteArray spaceOf(const DxfDrawing& d, const QByteArray& blockRecord)
{
    return blockRecord.isEmpty() ? d.ModelSpace() : blockRecord;
}

// Gives the size whose proportions shape the output. A non-empty window wins over the drawing's
// extents, and an empty drawing counts as 1 × 1, so callers can divide by the results.
void extentsSize(const DxfDrawing& d, const QByteArray& br, double& w, double& h, const QRectF& window)
{
    if (!window.isEmpty()) {
        w = window.width();
        h = window.height();
        return;
    }
    const TDrawingBox box = DrawingExtents(d, spaceOf(d, br));
    if (box.IsEmpty()) {
        w = h = 1;
        return;
    }
    // A single horizontal or vertical line has no height or width; the tiny minimum keeps later
    // ratios finite.
    w = std::max(box.Right - box.Left, 1e-9);
    h = std::max(box.Top - box.Bottom, 1e-9);
}

// Paints on white, because a new QImage holds undefined pixels and the drawing covers just part of
// them. A null image here means the size could not be allocated.
QImage rasterOf(const DxfDrawing& d, const QByteArray& br, const QSize& size, double pixelsPerMm, const QRectF& window)
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) throw VedError(QStringLiteral("Недостатньо пам’яті для рисунка ") + QString::number(size.width()) +
                                       QStringLiteral(" × ") + QString::number(size.height()));
    image.fill(Qt::white);
    QPainter p(&image);
    PaintDrawingFitted(p, d, br, QRectF(0, 0, size.width(), size.height()), pixelsPerMm, window);
    return image;
}

void writeGif(const QImage& source, const QString& path)
{
    // A plan has few colours; more than 256 are brought down to a palette by Qt.
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    int error = 0;
    // The false tells giflib not to insist on a new file; the staged file already exists, so true
    // would make the open fail.
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif) failWrite(path, QString::fromUtf8(GifErrorString(error)));
    // giflib wants a colour count that is a power of two, so the map has 256 entries and the loop
    // fills those beyond Qt's table with black.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table.at(i) : qRgb(0, 0, 0);
        map->Colors[i] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    bool ok = EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    // EGifPutLine takes a writable buffer, so each row is copied out of the const image. Only
    // width bytes are taken, since QImage pads its scan lines to four bytes.
    QByteArray line(image.width(), '\0');
    for (int y = 0; ok && y < image.height(); ++y) {
        memcpy(line.data(), image.constScanLine(y), size_t(image.width()));
        ok = EGifPutLine(gif, reinterpret_cast<GifPixelType*>(line.data()), image.width()) == GIF_OK;
    }
    // Closing frees the GifFileType, so its error code is read first. The file is closed and the
    // map freed before either failure is thrown; otherwise the throw would leak them.
    const int writeError = gif->Error;
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) failWrite(path, QString::fromUtf8(GifErrorString(writeError)));
    if (!closed) failWrite(path, QString::fromUtf8(GifErrorString(error)));
}

// The pixel size follows from widthMm and the proportions of what is shown; quality matters for
// JPEG alone.
void writeRaster(const DxfDrawing& d, const QByteArray& br, int position, const QString& path, double widthMm,
                 int quality, const QRectF& window)
{
    double w, h;
    extentsSize(d, br, w, h, window);
    const QSize size = ExportPixelSize(widthMm, w, h);
    const QImage image = rasterOf(d, br, size, kPixelsPerMm, window);
    if (position == epGif) {
        writeGif(image, path);
        return;
    }
    const char* format = position == epPng ? "png" : position == epJpg ? "jpeg" : position == epBmp ? "bmp" : "tiff";
    // Some formats come from Qt plugins, so support is asked for at run time rather than assumed.
    if (!QImageWriter::supportedImageFormats().contains(format)) throw VedError(ExportImpossibleText());
    QImageWriter writer(path, format);
    if (position == epJpg) writer.setQuality(quality);
    if (!writer.write(image)) failWrite(path, writer.errorString());
}

// The drawing on a PDF page: pageMm the page, the margin all round, resolution from the
// drawing precision (quality thousandths of a millimetre a drawing pixel).
void writePdf(const DxfDrawing& d, const QByteArray& br, const QString& path, const QSizeF& pageMm, int quality,
              const QRectF& window)
{
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Ведарій"));
    // The drawing's title property, as its title fields show it.
    writer.setTitle(d.TitleProperty());
    // Quality 100 means 0.1 mm a pixel, so 25.4 / 0.1 = 254 dpi. Quality 1 would give 25400 and is
    // held at 2400; quality 500 would give 51 and is raised to 72. Values below 1 count as 1,
    // which avoids dividing by zero.
    const int dpi = std::clamp(int(std::lround(25.4 / (std::max(quality, 1) / 1000.0))), 72, 2400);
    writer.setResolution(dpi);
    // ExactMatch keeps the computed size instead of snapping it to a standard one. The orientation
    // stays Portrait even for wide pages, since pageMm already has its width and height in place;
    // Landscape would swap them.
    const QPageLayout layout(QPageSize(pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                             QPageLayout::Portrait, QMarginsF(kPdfMarginMm, kPdfMarginMm, kPdfMarginMm, kPdfMarginMm),
                             QPageLayout::Millimeter);
    if (!writer.setPageLayout(layout)) failWrite(path, QStringLiteral("розмір сторінки не приймається"));
    QPainter p;
    if (!p.begin(&writer)) failWrite(path, QString());
    // This is the page without its margins, and the painter's origin is already at its corner,
    // hence the rectangle starting at 0, 0 below.
    const QRect paint = writer.pageLayout().paintRectPixels(dpi);
    PaintDrawingFitted(p, d, br, QRectF(0, 0, paint.width(), paint.height()), dpi / 25.4, window);
    // Ending the painter completes the document, so a failure can still surface here.
    if (!p.end()) failWrite(path, QString());
}

// Without paperMm the picture takes the proportions of the drawing or window, widthMm wide, with
// no margin. With it, the paper fixes the size and widthMm is not used.
void writeSvg(const DxfDrawing& d, const QByteArray& br, const QString& path, double widthMm, const QString& title,
              const QRectF& window, const QSizeF& paperMm = QSizeF())
{
    QSize size;
    QRectF area;
    if (paperMm.isEmpty()) {
        double w, h;
        extentsSize(d, br, w, h, window);
        size = ExportPixelSize(widthMm, w, h);
        area = QRectF(QPoint(0, 0), size);
    } else {
        // A page of paper: the drawing inside the margin a PDF page keeps.
        size = QSize(std::max(1, int(roundHalfEven(paperMm.width() * kPixelsPerMm))),
                     std::max(1, int(roundHalfEven(paperMm.height() * kPixelsPerMm))));
        const double margin = kPdfMarginMm * kPixelsPerMm;
        area = QRectF(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin);
    }
    // The picture keeps its size in millimetres.
    SvgPage svg(path, size, int(std::lround(kPixelsPerMm * 25.4)), title, paperMm);
    QPainter p;
    if (!p.begin(&svg)) failWrite(path, QString());
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    PaintDrawingFitted(p, d, br, area, kPixelsPerMm, window);
    if (!p.end()) failWrite(path, svg.ErrorText());
}

void writeDxf(const DxfDrawing& d, const QString& path)
{
    // A DXF file would hold what is drawn over the plan and lose the plan itself.
    if (d.underlay)
        throw VedError(QStringLiteral("Цей план — лише рисунок ") + d.underlay->kind +
                       QStringLiteral(": у DXF записуються тільки креслення. Виберіть інший формат (PDF, SVG, PNG…)."));
    QByteArray bytes;
    // A serialization error is turned into the same message as a failed write, so callers deal
    // with one kind of exception.
    try {
        bytes = d.Serialize();
    } catch (const DxfError& e) {
        failWrite(path, e.text);
    }
    // The flush is part of the check because QFile buffers: a full disk may show up only when the
    // bytes really go out.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        failWrite(path, file.errorString());
}

// Goes by way of an SVG in a temporary folder, which the office then converts to WMF or EMF at
// path. The folder and the SVG in it disappear when the function ends, also on an exception.
void writeMetafile(const DxfDrawing& d, const QByteArray& br, const QString& path, double widthMm, bool emf,
                   const QRectF& window)
{
    QTemporaryDir folder(platform::UserTempFolder() + QStringLiteral("/vedarii-metafile-XXXXXX"));
    if (!folder.isValid()) failWrite(path, QStringLiteral("не вдалося створити тимчасову папку"));
    const QString svg = folder.filePath(QStringLiteral("page.svg"));
    writeSvg(d, br, svg, widthMm, QStringLiteral("page"), window);
    try {
        office::SvgToMetafile(svg, path, emf);
    } catch (const office::OfficeError&) {
        throw VedError(ExportImpossibleText());
    }
}

// Picks the writer. The paper size reaches PDF and SVG alone; the other formats are sized by
// widthMm or, for DXF, not at all. A position without a case writes nothing, and commit would then
// reject the empty staged file.
void writeFormat(const DxfDrawing& drawing, int formatPosition, const QString& path, double widthMm, int quality,
                 const QByteArray& blockRecord, const QString& title, const QRectF& window, const QSizeF& paperMm)
{
    switch (formatPosition) {
    case epGif:
    case epPng:
    case epJpg:
    case epBmp:
    case epTif:
        writeRaster(drawing, blockRecord, formatPosition, path, widthMm, quality, window);
        break;
    case epWmf:
    case epEmf:
        writeMetafile(drawing, blockRecord, path, widthMm, formatPosition == epEmf, window);
        break;
    case epPdf: {
        // These extents matter only when no paper is given and the page has to take its shape from
        // the drawing.
        double w, h;
        extentsSize(drawing, blockRecord, w, h, window);
        writePdf(drawing, blockRecord, path, paperMm.isEmpty() ? ExportPdfPage(widthMm, w, h) : paperMm, quality,
                 window);
        break;
    }
    case epDxf:
        writeDxf(drawing, path);
        break;
    case epSvg:
        writeSvg(drawing, blockRecord, path, widthMm, title, window, paperMm);
        break;
    }
}

} // namespace

// One text for two causes: an image format Qt cannot write here, and a failed office conversion.
QString ExportImpossibleText()
{
    return QStringLiteral("На даному комп’ютері експорт у вибраний формат неможливий.\r\nСпробуйте інший формат.");
}

// For widthMm 47 and a drawing of 20 × 10 the width is 555 and the height 277.5, rounded to the
// even 278. A width of zero or less gives a square picture, and neither side falls below one
// pixel.
QSize ExportPixelSize(double widthMm, double w, double h)
{
    const double width = widthMm * 555.0 / 47.0;
    const double height = w > 0 ? width * h / w : width;
    return QSize(std::max(1, int(roundHalfEven(width))), std::max(1, int(roundHalfEven(height))));
}

// widthMm is the short side whichever way the page lies: 210 gives 210 × 297, or 297 × 210 when
// the drawing is wider than high. A square drawing gets the upright page.
QSizeF ExportPaperPage(double widthMm, double W, double H)
{
    const QSizeF portrait(widthMm, widthMm * kPaperRatio);
    return W > H ? portrait.transposed() : portrait;
}

// Fits the page to the drawing. With widthMm 210, a drawing wider than high gets the full 297 ×
// 210. One of 100 × 200 is steeper than the paper ratio, so the height stops at 297 and the width
// shrinks to 148.5. One of 100 × 120 keeps the width and gets 210 × 252. Sizes of zero or less
// give a square.
QSizeF ExportPdfPage(double widthMm, double W, double H)
{
    if (W <= 0 || H <= 0) return QSizeF(widthMm, widthMm);
    if (W > H) return QSizeF(widthMm * kPaperRatio, widthMm);
    if (H / W > kPaperRatio) return QSizeF(widthMm * kPaperRatio * W / H, widthMm * kPaperRatio);
    return QSizeF(widthMm, widthMm * H / W);
}

namespace {

// A window in a paper sheet: which part of the paper it covers and which point of the model lies
// at its centre.
struct SheetViewport {
    QRectF paper;     // in paper units
    QPointF viewCentre; // in model units
    double scale;     // paper units a model unit
};

// The viewports of a paper layout that show model space (the layout's own, number 1, shows
// the sheet itself).
QList<SheetViewport> viewportsOf(const DxfDrawing& d, const QByteArray& br)
{
    QList<SheetViewport> list;
    // Viewports are drawn from model space, so model space itself has none to show.
    if (br == d.ModelSpace()) return list;
    for (int i : d.EntitiesOf(br)) {
        const DxfRecord& e = d.records[size_t(i)];
        if (!e.isType("VIEWPORT") || e.integer(69, 2) == 1) continue;
        const double w = e.number(40), h = e.number(41), viewHeight = e.number(45);
        // Drops frames without area and protects the division below. A frame 100 units high
        // showing 5000 model units gets the scale 100 / 5000 = 0.02.
        if (w <= 0 || h <= 0 || viewHeight <= 0) continue;
        const QPointF centre(e.number(10), e.number(20));
        list << SheetViewport{QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h),
                              QPointF(e.number(12), e.number(22)), h / viewHeight};
    }
    return list;
}

} // namespace

// Scales the window, or the whole space with its viewport frames, into rect, then draws the space
// and over it the model space seen through each viewport. The painter's state is saved and
// restored, and a clip the caller has set still holds because clips are intersected.
void PaintDrawingFitted(QPainter& painter, const DxfDrawing& drawing, const QByteArray& blockRecord,
                        const QRectF& rect, double pixelsPerMm, const QRectF& window)
{
    const QByteArray br = spaceOf(drawing, blockRecord);
    const QList<SheetViewport> viewports = viewportsOf(drawing, br);
    // One preparation of the drawing serves the sheet and every viewport onto model space.
    const DrawingScene scene(drawing);
    TDrawingBox box;
    if (!window.isEmpty()) {
        box.Extend(window.left(), window.top());
        box.Extend(window.right(), window.bottom());
    } else {
        box = scene.Extents(br);
        for (const SheetViewport& v : viewports) {
            box.Extend(v.paper.left(), v.paper.top());
            box.Extend(v.paper.right(), v.paper.bottom());
        }
    }
    QTransform t = FitTransform(box, int(rect.width()), int(rect.height()));
    // Multiplying on the right applies the shift after the fit, in device pixels, so the drawing
    // lands in rect and not at the painter's origin.
    t *= QTransform::fromTranslate(rect.left(), rect.top());
    painter.save();
    // A line on the window's edge (the hall's outer wall when the window is the whole plan)
    // belongs to it: the clips leave a pixel round the window and each viewport for its stroke.
    // A window round the whole drawing cuts nothing off: text reaches above its capitals.
    bool clipped = !window.isEmpty();
    if (clipped) {
        const TDrawingBox whole = scene.Extents(br);
        // The tolerance grows with the window, so rounding in the last digits does not make a
        // window equal to the extents count as a cut.
        const double slack = 1e-9 * std::max(window.width(), window.height());
        // The drawing's y runs upwards, so the window's top() is its lowest y and is compared with
        // Bottom, and bottom() with Top.
        clipped = whole.IsEmpty() || whole.Left < window.left() - slack || whole.Right > window.right() + slack ||
                  whole.Bottom < window.top() - slack || whole.Top > window.bottom() + slack;
    }
    // mapRect returns a normalized rectangle even when the transform flips y, so the adjustment
    // widens it on each side. An empty rectangle goes to Paint when nothing is cut off.
    const QRectF clip = clipped ? t.mapRect(window).adjusted(-1, -1, 1, 1) : QRectF();
    if (clipped) painter.setClipRect(clip, Qt::IntersectClip);
    scene.Paint(painter, t, pixelsPerMm, br, qRgb(0, 0, 0), clip);
    // What the sheet's viewports show of model space, clipped to each.
    for (const SheetViewport& v : viewports) {
        // QTransform applies the last call first: a model point is moved by the view centre,
        // scaled, then placed at the frame's centre. With view centre (1000, 500), scale 0.02 and
        // frame centre (150, 100), the point (1100, 500) lands at (152, 100) on paper; t then
        // takes it to pixels.
        QTransform view;
        view.translate(v.paper.center().x(), v.paper.center().y());
        view.scale(v.scale, v.scale);
        view.translate(-v.viewCentre.x(), -v.viewCentre.y());
        // Each viewport needs its own save and restore: clips only ever intersect, so without them
        // a second viewport would be cut to the first one's frame.
        painter.save();
        const QRectF paper = t.mapRect(v.paper).adjusted(-1, -1, 1, 1);
        painter.setClipRect(paper, Qt::IntersectClip);
        scene.Paint(painter, view * t, pixelsPerMm, drawing.ModelSpace(), qRgb(0, 0, 0), paper);
        painter.restore();
    }
    painter.restore();
}

void ExportDrawingImage(const DxfDrawing& drawing, int formatPosition, const QString& fileName, double widthMm,
                        int quality, double defaultLineWidth, const QByteArray& blockRecord,
                        const QRectF& window, const QSizeF& paperMm)
{
    // Relies on epGif and epSvg being the lowest and highest file formats. Both checks come before
    // the staging, so a bad request creates no file.
    if (formatPosition < epGif || formatPosition > epSvg)
        throw VedError(QStringLiteral("Формат експорту ") + QString::number(formatPosition) +
                       QStringLiteral(" не є форматом файлу"));
    if (widthMm <= 0) throw VedError(QStringLiteral("Розмір експорту не задано"));
    StagedFile staged(fileName);
    // A metafile is written by the office, which may have to start first: the user sees why.
    std::optional<framework::OfficeStartProgress> officeStart;
    if (formatPosition == epWmf || formatPosition == epEmf)
        officeStart.emplace(
            QStringLiteral("Запускається LibreOffice, щоб записати план у файл «%1»…").arg(QFileInfo(fileName).fileName()));
    // Draw mode and plotting are carried over from the current options; the null line width alone
    // is replaced, with negative values taken as 0.
    const RenderOptionsScope nullWidth(
        {CurrentRenderOptions().drawMode, CurrentRenderOptions().plotting, std::max(defaultLineWidth, 0.0)});
    // AbortError has its own handler ahead of VedError, so a cancelled export passes on unchanged
    // instead of being rebuilt as an ordinary error.
    try {
        writeFormat(drawing, formatPosition, staged.path(), widthMm, quality, blockRecord,
                    QFileInfo(fileName).completeBaseName(), window, paperMm);
    } catch (const AbortError&) {
        throw;
    } catch (const VedError& e) {
        // The reason names the file the user asked for, not the one being written.
        throw VedError(QString(e.text()).replace(staged.path(), fileName));
    }
    // Stands outside the try block because commit's messages already name the target.
    staged.commit();
}

namespace {

// A plot file of the kind its extension names, at the sheet's paper.
void plotSheet(const DxfDrawing& d, const LayoutSheet& sheet, const QString& file)
{
    // Set before any painting. ExportDrawingImage copies the plotting flag from the current
    // options, so the SVG branch below keeps it.
    const RenderOptionsScope plotting({CurrentRenderOptions().drawMode, true, CurrentRenderOptions().nullLineWidth});
    const QString suffix = QFileInfo(file).suffix().toLower();
    const QSizeF page = sheet.pageMm;
    if (suffix == QLatin1String("pdf")) {
        StagedFile staged(file);
        // Quality 80 means 0.08 mm a pixel, around 318 dpi.
        writePdf(d, sheet.blockRecord, staged.path(), page, 80, QRectF());
        staged.commit();
        return;
    }
    int position = -1;
    if (suffix == QLatin1String("bmp")) position = epBmp;
    else if (suffix == QLatin1String("png")) position = epPng;
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) position = epJpg;
    else if (suffix == QLatin1String("svg")) position = epSvg;
    else if (suffix == QLatin1String("dxf")) position = epDxf;
    if (position < 0)
        throw VedError(QStringLiteral("Креслення не виводиться у файл ") + quotedName(file) +
                       QStringLiteral(": такого виду файлів програма не пише"));
    // ExportDrawingImage stages the file itself, so this branch returns before a StagedFile is
    // made here.
    if (position == epDxf || position == epSvg) {
        ExportDrawingImage(d, position, file, page.width(), 80, 0, sheet.blockRecord);
        return;
    }
    // A picture of the whole sheet at 150 points an inch, the drawing fitted on it.
    const double pxPerMm = 150 / 25.4;
    // A sheet of 210 × 297 mm becomes 1240 × 1754 pixels. Unlike PDF, the picture has no margin.
    const QSize size(int(std::lround(page.width() * pxPerMm)), int(std::lround(page.height() * pxPerMm)));
    // Rendering comes before staging, so running out of memory here does not touch the target's
    // folder.
    const QImage image = rasterOf(d, sheet.blockRecord, size, pxPerMm, QRectF());
    StagedFile staged(file);
    QImageWriter writer(staged.path(), position == epBmp ? "bmp" : position == epPng ? "png" : "jpeg");
    if (!writer.write(image)) failWrite(file, writer.errorString());
    staged.commit();
}

// Prints the sheets as one job, one page each, in list order. The list must not be empty, since
// the first sheet sets up the printer before painting begins.
void printSheets(const DxfDrawing& d, const QList<LayoutSheet>& sheets, const QString& printerName,
                 const QString& documentName)
{
    const RenderOptionsScope plotting({CurrentRenderOptions().drawMode, true, CurrentRenderOptions().nullLineWidth});
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    if (printing::IsPdfPrinter(printerName)) {
        const QString target = printing::ChoosePdfTarget(
            QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(documentName + QStringLiteral(".pdf")));
        // An empty target means no file was chosen, which ends the job as a cancellation and not
        // as an error.
        if (target.isEmpty()) throw AbortError();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
    } else if (!printerName.isEmpty()) {
        printer.setPrinterName(printerName);
        if (!printer.isValid()) throw VedError(QStringLiteral("Принтер ") + quotedName(printerName) + QStringLiteral(" не знайдено"));
    }
    // The size is given upright and the orientation separately: 420 × 297 becomes 297 × 420 in
    // Landscape. FuzzyMatch lets Qt take a near standard size, which suits printers better than a
    // custom one.
    auto pageLayoutOf = [](const LayoutSheet& sheet) {
        const QSizeF mm = sheet.pageMm;
        const bool landscape = mm.width() > mm.height();
        const QSizeF portrait = landscape ? mm.transposed() : mm;
        return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(kPdfMarginMm, kPdfMarginMm, kPdfMarginMm, kPdfMarginMm), QPageLayout::Millimeter);
    };
    printer.setPageLayout(pageLayoutOf(sheets.first()));
    QPainter p;
    if (!p.begin(&printer)) throw VedError(QStringLiteral("Не вдалося почати друк на принтері ") + quotedName(printer.printerName()));
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        if (i > 0) {
            // The layout has to be set before newPage, as it takes effect from the page started
            // next.
            printer.setPageLayout(pageLayoutOf(sheets.at(i)));
            printer.newPage();
        }
        // Measured anew for each sheet, because sizes and orientations may differ within one job.
        const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
        PaintDrawingFitted(p, d, sheets.at(i).blockRecord, QRectF(0, 0, paint.width(), paint.height()),
                           printer.resolution() / 25.4);
    }
    if (!p.end()) throw VedError(QStringLiteral("Друк креслення ") + quotedName(documentName) + QStringLiteral(" не завершено"));
}

} // namespace

// plotSheet and printSheets are local to this source file, so handing over their pointers here is
// what lets other code call them.
void InstallDrawingPlotters() { SetSheetPlotters(plotSheet, printSheets); }

} // namespace cad
