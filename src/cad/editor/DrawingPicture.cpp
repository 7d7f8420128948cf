#include "cad/editor/DrawingPicture.h"

#include "platform/Error.h"
#include "platform/office/OfficePicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <algorithm>

namespace cad {

QPicture SvgPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels)
{
    QSvgRenderer renderer;
    const QString name = QFileInfo(fileName).fileName();
    if (!renderer.load(bytes) || !renderer.isValid())
        throw VedError(QStringLiteral("Креслення ") + name + QStringLiteral(" не прочитано: файл не є рисунком SVG"));
    QSizeF size = renderer.viewBoxF().size();
    if (size.isEmpty()) size = renderer.defaultSize();
    if (size.isEmpty() || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        throw VedError(QStringLiteral("Креслення ") + name + QStringLiteral(" не прочитано: рисунок SVG не має розміру"));
    const double scale = std::min(1.0, maxPixels / std::max(size.width(), size.height()));
    QPicture picture;
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), size * scale));
    painter.end();
    return picture;
}

QPicture CgmPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels)
{
    const QString name = QFileInfo(fileName).fileName();
    const QString unreadable = QStringLiteral("Креслення ") + name + QStringLiteral(" не прочитано: ");
    QImage image;
    try {
        // The office reads a file: the plan's bytes go to a folder of their own.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vedarii-plan-XXXXXX"));
        QFile file(folder.filePath(QStringLiteral("plan.cgm")));
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw VedError(QStringLiteral("не вдалося записати тимчасовий файл"));
        file.close();
        image = office::CgmPageImage(file.fileName(), maxPixels);
    } catch (const VedError& e) {
        throw VedError(unreadable + e.text());
    }
    QPicture picture;
    QPainter painter(&picture);
    painter.drawImage(QPointF(0, 0), image);
    painter.end();
    return picture;
}

} // namespace cad
