#include "cad/editor/DrawingPicture.h"

#include "platform/Error.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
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

} // namespace cad
