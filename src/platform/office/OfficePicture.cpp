/*
 * Converts picture files by driving the office over UNO: a file is loaded hidden, the shapes of
 * its first page are gathered into a collection, and the graphic export filter writes that
 * collection out. ensureRunning comes first because desktop() throws without a connection. All UNO
 * work of a conversion runs inside one strict call, under one deadline, and UNO exceptions leave
 * it as OfficeError. An early return inside leaves the result flag false, which the check after
 * strict turns into a VedError.
 */
#include "platform/office/OfficePicture.h"
#include "platform/office/OfficeUno_p.h"
#include "platform/settings/CommonFolders.h"

#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/XExporter.hpp>
#include <com/sun/star/document/XFilter.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace office {

using namespace office::uno;

// The picture travels through a PNG file in a temporary folder and is loaded into memory before
// that folder is removed. pictureMm is written as soon as the drawn area is known, so it may be
// set even when the export then fails; it is untouched when nothing was drawn.
QImage CgmPageImage(const QString& fileName, int maxPixels, QRectF* pictureMm)
{
    OfficeProcess::instance().ensureRunning();
    // Declared outside the lambda because the PNG written there is read after strict has returned.
    QTemporaryDir folder(platform::UserTempFolder() + QStringLiteral("/vedarii-cgm-XXXXXX"));
    if (!folder.isValid()) throw VedError(QStringLiteral("Не вдалося створити тимчасову папку"));
    const QString png = folder.filePath(QStringLiteral("page.png"));
    bool hasPage = false;
    strict([&] {
        // The metafile is named to the office by its filter: a damaged one is never taken
        // for a file of another kind and opened in another module.
        const Reference<css::frame::XComponentLoader> loader(desktop(), UNO_QUERY_THROW);
        const Reference<css::lang::XComponent> document = loader->loadComponentFromURL(
            fileUrl(fileName), ascii("_blank"), 0,
            props({prop("Hidden", Any(true)), prop("ReadOnly", Any(true)),
                   prop("FilterName", Any(ascii("CGM - Computer Graphics Metafile"))),
                   prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE))}));
        if (!document.is()) return;
        // Closes the document on every way out, early returns and exceptions included; otherwise
        // hidden documents would pile up in the shared office process. It swallows exceptions
        // because one leaving a destructor would end the program. close(true) leaves the closing
        // to whoever objects to it at the moment.
        struct Closer {
            Reference<css::lang::XComponent> document;
            ~Closer()
            {
                try {
                    const Reference<css::util::XCloseable> c(document, UNO_QUERY);
                    if (c.is()) c->close(true);
                    else document->dispose();
                } catch (...) {
                }
            }
        } closer{document};
        // A plain query gives an empty reference for a document without draw pages, so that case
        // ends as "nothing found" and not as a UNO error.
        const Reference<css::drawing::XDrawPagesSupplier> pages(document, UNO_QUERY);
        if (!pages.is() || pages->getDrawPages()->getCount() < 1) return;
        const Reference<css::lang::XComponent> page(pages->getDrawPages()->getByIndex(0), UNO_QUERY_THROW);
        // The office takes any bytes for a metafile and gives an empty page for what it
        // cannot read: a page without a shape is no plan.
        // The empty placeholders of the page's layout are not drawn and do not count.
        const Reference<css::drawing::XShapes> shapes(page, UNO_QUERY);
        if (!shapes.is()) return;
        // The shapes, not the page: the office lays the metafile out on a sheet of its own
        // and a plan taller than its page would lose its lower part.
        const Reference<css::drawing::XShapes> drawnShapes(createService("com.sun.star.drawing.ShapeCollection"),
                                                           UNO_QUERY_THROW);
        sal_Int32 left = 0, top = 0, right = 0, bottom = 0; // 1/100 mm
        for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
            const Reference<css::drawing::XShape> shape(shapes->getByIndex(i), UNO_QUERY);
            // Until the end of the loop body this variable hides the helper function props() that
            // is called again below.
            const Reference<css::beans::XPropertySet> props(shape, UNO_QUERY);
            if (!shape.is()) continue;
            // Stays false for a shape that lacks the property, so an ordinary shape is counted.
            bool placeholder = false;
            if (props.is() && props->getPropertySetInfo()->hasPropertyByName(ascii("IsEmptyPresentationObject")))
                props->getPropertyValue(ascii("IsEmptyPresentationObject")) >>= placeholder;
            if (placeholder) continue;
            // Position and size are the fallback; BoundRect, where the shape has it, replaces them
            // because it also covers what is drawn beyond the frame, such as line width.
            css::awt::Rectangle r(shape->getPosition().X, shape->getPosition().Y, shape->getSize().Width,
                                  shape->getSize().Height);
            if (props.is() && props->getPropertySetInfo()->hasPropertyByName(ascii("BoundRect")))
                props->getPropertyValue(ascii("BoundRect")) >>= r;
            // The first counted shape sets the box, since starting from zeros would stretch it to
            // the page's corner. Shapes at (1000, 1000) sized 500 × 500 and at (200, 1200) sized
            // 300 × 900 give left 200, top 1000, right 1500, bottom 2100.
            if (drawnShapes->getCount() == 0) {
                left = r.X, top = r.Y, right = r.X + r.Width, bottom = r.Y + r.Height;
            } else {
                left = std::min(left, r.X), top = std::min(top, r.Y);
                right = std::max(right, r.X + r.Width), bottom = std::max(bottom, r.Y + r.Height);
            }
            // Added only after the box is updated: the collection's count is what tells the first
            // shape from the later ones.
            drawnShapes->add(shape);
        }
        const sal_Int32 width = right - left, height = bottom - top;
        // A drawing with no extent in one direction counts as nothing drawn. This also keeps the
        // divisor of the scale above zero.
        if (drawnShapes->getCount() < 1 || width <= 0 || height <= 0) return;
        // Hundredths of a millimetre become millimetres. Left and top may be negative when a shape
        // begins outside the page.
        if (pictureMm) *pictureMm = QRectF(left / 100.0, top / 100.0, width / 100.0, height / 100.0);
        // 300 pixels an inch, as a print has it, at most maxPixels on the longer side.
        double scale = 300.0 / 2540.0;
        // The scale is in pixels per 1/100 mm, with 2540 of these to the inch. A box of 28000 ×
        // 21000 gives 3307 × 2480 pixels at 300 an inch; with maxPixels 2000 the scale drops to
        // 2000 / 28000 and the picture to 2000 × 1500.
        scale = std::min(scale, maxPixels / double(std::max(width, height)));
        // One scale serves both sides, which keeps the proportions. The lower limit of 1 matters
        // for very thin drawings, whose short side would round to 0.
        const sal_Int32 pw = std::max<sal_Int32>(1, sal_Int32(std::lround(width * scale)));
        const sal_Int32 ph = std::max<sal_Int32>(1, sal_Int32(std::lround(height * scale)));
        const Reference<css::document::XExporter> exporter(createService("com.sun.star.drawing.GraphicExportFilter"),
                                                           UNO_QUERY_THROW);
        // The collection stands in for the document as the source, so the export covers the
        // shapes' common area and not the sheet. It has to be set before filter is called.
        exporter->setSourceDocument(Reference<css::lang::XComponent>(drawnShapes, UNO_QUERY_THROW));
        const Reference<css::document::XFilter> filter(exporter, UNO_QUERY_THROW);
        Sequence<css::beans::PropertyValue> data = props({prop("PixelWidth", Any(pw)), prop("PixelHeight", Any(ph))});
        hasPage = filter->filter(props({prop("MediaType", Any(ascii("image/png"))), prop("URL", Any(fileUrl(png))),
                                        prop("FilterData", Any(data))}));
    });
    QImage image;
    // The filter's own answer is not enough: the PNG must also load. The format is named so that
    // Qt does not have to guess it.
    if (!hasPage || !image.load(png, "PNG") || image.isNull())
        throw VedError(QStringLiteral("офісна програма не знайшла в ньому рисунка"));
    return image;
}

// Follows the same path as CgmPageImage but takes the page's shapes without sorting out
// placeholders or measuring them, and passes no pixel size. The result stays in targetFile, which
// the caller owns.
void SvgToMetafile(const QString& svgFile, const QString& targetFile, bool emf)
{
    OfficeProcess::instance().ensureRunning();
    bool written = false;
    strict([&] {
        const Reference<css::frame::XComponentLoader> loader(desktop(), UNO_QUERY_THROW);
        const Reference<css::lang::XComponent> document = loader->loadComponentFromURL(
            fileUrl(svgFile), ascii("_blank"), 0,
            props({prop("Hidden", Any(true)), prop("ReadOnly", Any(true)),
                   prop("FilterName", Any(ascii("svg_Scalable_Vector_Graphics_Draw"))),
                   prop("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE))}));
        if (!document.is()) return;
        // As in CgmPageImage, the document is closed however the lambda is left, and still within
        // strict's deadline.
        struct Closer {
            Reference<css::lang::XComponent> document;
            ~Closer()
            {
                try {
                    const Reference<css::util::XCloseable> c(document, UNO_QUERY);
                    if (c.is()) c->close(true);
                    else document->dispose();
                } catch (...) {
                }
            }
        } closer{document};
        const Reference<css::drawing::XDrawPagesSupplier> pages(document, UNO_QUERY);
        if (!pages.is() || pages->getDrawPages()->getCount() < 1) return;
        const Reference<css::drawing::XShapes> page(pages->getDrawPages()->getByIndex(0), UNO_QUERY_THROW);
        // The picture's shapes, not the page: the page is the office's own paper, the
        // shapes are the picture at its size.
        const Reference<css::drawing::XShapes> shapes(createService("com.sun.star.drawing.ShapeCollection"),
                                                      UNO_QUERY_THROW);
        // The collection refers to the shapes and does not take them off the page, so the index
        // walks all of them. An entry that is no shape throws here and fails the conversion, where
        // CgmPageImage would skip it.
        for (sal_Int32 i = 0; i < page->getCount(); ++i)
            shapes->add(Reference<css::drawing::XShape>(page->getByIndex(i), UNO_QUERY_THROW));
        // An SVG that yields no shapes leaves written false and ends in the VedError below.
        if (shapes->getCount() < 1) return;
        const Reference<css::document::XExporter> exporter(createService("com.sun.star.drawing.GraphicExportFilter"),
                                                           UNO_QUERY_THROW);
        exporter->setSourceDocument(Reference<css::lang::XComponent>(shapes, UNO_QUERY_THROW));
        const Reference<css::document::XFilter> filter(exporter, UNO_QUERY_THROW);
        // The format follows emf alone; the ending of targetFile is not looked at here.
        written = filter->filter(props({prop("MediaType", Any(ascii(emf ? "image/x-emf" : "image/x-wmf"))),
                                        prop("URL", Any(fileUrl(targetFile)))}));
    });
    // QFileInfo gives size 0 for a missing file, so a success reported by the filter without any
    // bytes on disk is also refused.
    if (!written || QFileInfo(targetFile).size() <= 0)
        throw VedError(QStringLiteral("офісна програма не записала файл ") + targetFile);
}

} // namespace office
