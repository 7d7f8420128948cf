/*
 * Measures a message balloon after layout and describes in words what does not fit.
 * ShownMessageFitFault builds and shows a balloon, lets Qt lay it out, and passes it to
 * BalloonFitFault, which also takes a balloon already shown by a test. The faults are gathered,
 * not stopped at the first, so one failed test reports them together.
 */
#include "support/BalloonFit.h"

#include "framework/dm2/BalloonDialog.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

namespace testsupport {

QString BalloonFitFault(const TBalloonDialog& balloon)
{
    QStringList faults;
    const QRect screen = balloon.screen()->availableGeometry();
    if (!screen.contains(balloon.frameGeometry()))
        faults << QStringLiteral("balloon %1,%2 %3x%4 leaves the screen %5x%6")
                      .arg(balloon.x())
                      .arg(balloon.y())
                      .arg(balloon.width())
                      .arg(balloon.height())
                      .arg(screen.width())
                      .arg(screen.height());
    const QTextEdit* text = balloon.TextView();
    if (text->toPlainText() != balloon.Text()) faults << QStringLiteral("the view does not hold the whole text");
    // Text and buttons are mapped to the balloon's own coordinates, so their rectangles can be
    // compared with each other and with rect().
    const QRect textRect(text->mapTo(&balloon, QPoint(0, 0)), text->size());
    if (!balloon.rect().contains(textRect)) faults << QStringLiteral("the text leaves the balloon");
    if (text->horizontalScrollBar()->maximum() > 0) faults << QStringLiteral("the text runs off to the side");
    const QScrollBar* bar = text->verticalScrollBar();
    const int documentHeight = int(text->document()->size().height());
    // The height is cut to whole pixels, so one pixel is forgiven: in a view of 100, a document of
    // 101 passes and one of 102 is a fault.
    if (bar->maximum() == 0 && documentHeight > text->viewport()->height() + 1)
        faults << QStringLiteral("the text is cut: %1 of %2 pixels shown, no scrolling")
                      .arg(text->viewport()->height())
                      .arg(documentHeight);
    if (bar->maximum() > 0 && !bar->isVisible()) faults << QStringLiteral("the text scrolls without a scroll bar");
    if (balloon.Buttons().isEmpty()) faults << QStringLiteral("no buttons");
    for (const QPushButton* button : balloon.Buttons()) {
        const QRect r(button->mapTo(&balloon, QPoint(0, 0)), button->size());
        if (!button->isVisible()) faults << button->text() + QStringLiteral(" hidden");
        if (!balloon.rect().contains(r)) faults << button->text() + QStringLiteral(" outside the balloon");
        if (r.intersects(textRect)) faults << button->text() + QStringLiteral(" over the text");
        // A button smaller than its size hint has too little room for its caption.
        if (button->width() < button->sizeHint().width() || button->height() < button->sizeHint().height())
            faults << button->text() + QStringLiteral(" squeezed");
    }
    return faults.join(QStringLiteral("; "));
}

QString ShownMessageFitFault(const QString& text, unsigned buttons, bool* scrolled, const QString& picture)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    TBalloonDialog balloon(core::MessageRequest{text, core::MsgKind::Error, core::MsgButtons(buttons)}, &owner);
    balloon.show();
    // Pending layout and show events must run first, or the scroll range and sizes would be read
    // too early.
    QApplication::processEvents();
    if (scrolled) *scrolled = balloon.TextView()->verticalScrollBar()->maximum() > 0;
    if (!picture.isEmpty()) {
        testsupport::TempDir dir;
        const QString file = dir.filePath(QStringLiteral("balloon.png"));
        balloon.grab().save(file);
        // Must run inside this block, while the temporary folder with the picture still exists.
        KeepTestOutput(file, picture);
    }
    return BalloonFitFault(balloon);
}

} // namespace testsupport
