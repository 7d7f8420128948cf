#pragma once
// A hall plan kept as a picture (SVG, CGM) worked in the plan window as a user works it: a
// stand drawn over the picture, picked with the pointer, the view zoomed and panned, the
// plan printed on the program's PDF printer and exported to PNG; what each step showed is
// handed back for the test to look at.
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/print/Printers.h"
#include "support/PdfPage.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace testsupport {

struct PicturePlanRun {
    QRectF extents;         // the drawing's extents, drawing units (y upwards)
    int picked = -1;        // the id under the pointer at the stand's middle
    QStringList info;       // the information panel after a click there
    double zoomed = 0;      // the view's scale after the wheel turned forward, to the fitted one
    bool panned = false;    // a drag with the middle button moved the view
    QImage shown;           // the navigator fitted to the plan
    QImage printed;         // the printed page as poppler draws it
    QImage exported;        // the PNG export of the whole plan
    QString status;         // the status line after the export
};

// The stand of id 7, an outline in magenta, over the rectangle stand (drawing units).
inline cad::TStandItem PicturePlanStand(const QRectF& stand)
{
    cad::TStandItem item;
    item.Kind = 3;
    item.Id = 7;
    item.MText = QStringLiteral("Стенд 7");
    item.Position = cad::FormatPointText({stand.left(), stand.top(), 0});
    cad::FormatVertexText({{0, 0, 0}, {stand.width(), 0, 0}, {stand.width(), stand.height(), 0}, {0, stand.height(), 0},
                           {0, 0, 0}},
                          item.Vertices);
    item.Format = cad::DefaultFormat(3);
    item.Format.RectColor = cad::RGBColor(255, 0, 255);
    item.Format.RectWeight = 2;
    return item;
}

// Works the plan; outputs are kept under "picture-plans/<name>-…".
inline PicturePlanRun RunPicturePlan(const QString& planFile, const QRectF& stand, const QString& name,
                                     const QString& work)
{
    PicturePlanRun run;
    std::vector<cad::TStandItem> items{PicturePlanStand(stand)};
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, &items, -1, planFile, nullptr, nullptr, nullptr, nullptr, -2, nullptr, nullptr,
                             &result);
    window.show();
    QApplication::processEvents();
    const cad::TDrawingBox box = cad::DrawingExtents(*window.CurrentImage());
    run.extents = QRectF(QPointF(box.Left, box.Bottom), QPointF(box.Right, box.Top));

    window.PointerAt(stand.center());
    run.picked = window.SelectedId();
    window.ClickAt(stand.center());
    run.info = window.InfoLines();

    QGraphicsView* view = window.Navigator();
    run.shown = view->viewport()->grab().toImage();
    const double fitted = view->transform().m11();
    rollWheel(view->viewport(), 2);
    run.zoomed = view->transform().m11() / fitted;
    const QPointF before = view->mapToScene(view->viewport()->rect().center());
    const QPoint from = view->viewport()->rect().center();
    for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseMove, from + QPoint(60, 40)},
                                   std::pair{QEvent::MouseButtonRelease, from + QPoint(60, 40)}}) {
        QMouseEvent e(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    run.panned = view->mapToScene(view->viewport()->rect().center()) != before;
    window.FitToWindow();

    // No printer of the machine: the program's PDF printer, writing where the test says.
    printing::SetPrinterSource([] { return printing::PrinterList{{printing::PdfPrinterName()}, printing::PdfPrinterName()}; });
    const QString printed = work + QStringLiteral("/") + name + QStringLiteral("-printed.pdf");
    printing::SetPdfTargetChooser([printed](const QString&) { return printed; });
    cad::TExportItem print;
    print.Name = name;
    print.FormatId = 2;
    print.SizeId = 3;
    print.ColorMode = 1;
    print.ZoneId = -2;
    print.PageName = QStringLiteral("Model");
    print.PrinterIndex = -1;
    if (window.RunExport(print)) {
        run.printed = PdfFirstPage(printed, work, 100);
        KeepTestOutput(printed, QStringLiteral("picture-plans/") + name + QStringLiteral("-printed.pdf"));
    }
    printing::SetPdfTargetChooser({});
    printing::SetPrinterSource({});

    cad::TExportItem file = print;
    file.FormatId = 4;
    file.FileName = work + QStringLiteral("/") + name + QStringLiteral("-exported.png");
    if (window.RunExport(file)) {
        run.exported = QImage(file.FileName);
        KeepTestOutput(file.FileName, QStringLiteral("picture-plans/") + name + QStringLiteral("-exported.png"));
    }
    run.status = window.StatusText();
    window.close();
    return run;
}

// Whether a pixel near (within reach of) the point holds the colour (each channel within 40).
inline bool ColourNear(const QImage& image, QPoint at, QRgb colour, int reach = 4)
{
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QRgb c = image.pixel(x, y);
            if (std::abs(qRed(c) - qRed(colour)) <= 40 && std::abs(qGreen(c) - qGreen(colour)) <= 40 &&
                std::abs(qBlue(c) - qBlue(colour)) <= 40)
                return true;
        }
    return false;
}

// Whether any pixel of the image holds the colour (each channel within 40).
inline bool HoldsColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (ColourNear(image, QPoint(x, y), colour, 0)) return true;
    return false;
}

// The pixel of a drawing point in an image the whole plan (extents) fills, y turned downwards.
inline QPoint PixelOf(const QImage& image, const QRectF& extents, const QPointF& p)
{
    return QPoint(int(std::lround((p.x() - extents.left()) / extents.width() * (image.width() - 1))),
                  int(std::lround((extents.bottom() - p.y()) / extents.height() * (image.height() - 1))));
}

} // namespace testsupport
