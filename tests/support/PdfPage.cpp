/*
 * Runs pdftoppm and loads the PNG it leaves; no file there means a null image.
 */
#include "support/PdfPage.h"

#include <QFileInfo>
#include <QProcess>

namespace testsupport {

QImage PdfFirstPage(const QString& pdf, const QString& work, int dpi)
{
    const QString base = work + QStringLiteral("/") + QFileInfo(pdf).completeBaseName() + QStringLiteral("-page");
    QProcess render;
    // -singlefile keeps the page number out of the file name, so a.pdf gives a-page.png, the name
    // loaded below.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, base});
    render.waitForFinished(60000);
    return QImage(base + QStringLiteral(".png"));
}

} // namespace testsupport
