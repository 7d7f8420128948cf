#include "cad/editor/DrawingPicture.h"
#include "cad/editor/CadLayoutData.h"
#include "framework/dm2/ProgressDialog.h"

#include "platform/Error.h"
#include "platform/office/OfficePicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace cad {

namespace {

// A picture of the SVG and the view box it shows, its units as the SVG has them.
struct SvgPicture {
    QPicture picture;
    QRectF viewBox;
    double scale = 1; // picture pixels a unit of the SVG
};

SvgPicture svgPicture(const QByteArray& bytes, const QString& fileName, int maxPixels)
{
    QSvgRenderer renderer;
    const QString name = QFileInfo(fileName).fileName();
    if (!renderer.load(bytes) || !renderer.isValid())
        throw VedError(QStringLiteral("Креслення ") + name + QStringLiteral(" не прочитано: файл не є рисунком SVG"));
    QRectF box = renderer.viewBoxF();
    if (box.isEmpty()) box = QRectF(QPointF(0, 0), QSizeF(renderer.defaultSize()));
    if (box.isEmpty() || !std::isfinite(box.width()) || !std::isfinite(box.height()) || !std::isfinite(box.left()) ||
        !std::isfinite(box.top()))
        throw VedError(QStringLiteral("Креслення ") + name + QStringLiteral(" не прочитано: рисунок SVG не має розміру"));
    SvgPicture out;
    out.viewBox = box;
    out.scale = std::min(1.0, maxPixels / std::max(box.width(), box.height()));
    QPainter painter(&out.picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), box.size() * out.scale));
    painter.end();
    return out;
}

// What a metafile says of its coordinates before its first picture is drawn: the corners of
// its VDC extent and, scaled metrically, the millimetres of a VDC unit (0: abstract units).
struct CgmFrame {
    QPointF first, second;
    double mmPerUnit = 0;
    bool found = false;
};

// The binary encoding's elements up to the first picture's body, with the precisions that
// say how the extent is written.
class CgmHeaderReader {
public:
    explicit CgmHeaderReader(const QByteArray& bytes) : m_bytes(bytes) {}
    CgmFrame Read()
    {
        elements(0, int(m_bytes.size()), 0);
        const bool usable = m_frame.found && std::isfinite(m_frame.first.x()) && std::isfinite(m_frame.first.y()) &&
                            std::isfinite(m_frame.second.x()) && std::isfinite(m_frame.second.y()) &&
                            m_frame.first.x() != m_frame.second.x() && m_frame.first.y() != m_frame.second.y();
        if (!usable) return {};
        if (!std::isfinite(m_frame.mmPerUnit) || m_frame.mmPerUnit < 0) m_frame.mmPerUnit = 0;
        return m_frame;
    }

private:
    const QByteArray& m_bytes;
    CgmFrame m_frame;
    int m_intBits = 16;
    bool m_vdcReal = false;
    int m_vdcIntBits = 16;
    bool m_vdcFloat = false; // else fixed point
    int m_vdcRealBits = 32;
    bool m_stop = false;

    static quint64 unsignedAt(const QByteArray& b, qsizetype at, int bytes)
    {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(b[at + i]);
        return v;
    }
    // A signed integer of the bits given at at; false when the bytes run out.
    static bool integerAt(const QByteArray& b, qsizetype& at, int bits, qint64& out)
    {
        const int bytes = bits / 8;
        if (bits % 8 || bytes < 1 || bytes > 4 || at + bytes > b.size()) return false;
        const quint64 v = unsignedAt(b, at, bytes);
        const quint64 sign = quint64(1) << (bits - 1);
        out = qint64(v ^ sign) - qint64(sign);
        at += bytes;
        return true;
    }
    bool vdcAt(const QByteArray& b, qsizetype& at, double& out) const
    {
        if (!m_vdcReal) {
            qint64 v = 0;
            if (!integerAt(b, at, m_vdcIntBits, v)) return false;
            out = double(v);
            return true;
        }
        const int bytes = m_vdcRealBits / 8;
        if (at + bytes > b.size()) return false;
        if (m_vdcFloat) {
            const quint64 v = unsignedAt(b, at, bytes);
            if (bytes == 4) {
                float f;
                const quint32 w = quint32(v);
                std::memcpy(&f, &w, 4);
                out = f;
            } else {
                std::memcpy(&out, &v, 8);
            }
            at += bytes;
            return true;
        }
        // Fixed point: a signed whole part, then an unsigned fraction of as many bits.
        qint64 whole = 0;
        if (!integerAt(b, at, m_vdcRealBits / 2, whole)) return false;
        const int fractionBytes = m_vdcRealBits / 16;
        out = double(whole) + double(unsignedAt(b, at, fractionBytes)) / std::pow(2.0, m_vdcRealBits / 2);
        at += fractionBytes;
        return true;
    }

    void elements(qsizetype at, qsizetype end, int depth)
    {
        while (!m_stop && at + 2 <= end) {
            const quint16 head = quint16(unsignedAt(m_bytes, at, 2));
            at += 2;
            const int elementClass = head >> 12, id = (head >> 5) & 0x7F;
            qsizetype length = head & 0x1F;
            QByteArray parameters;
            if (length == 31) {
                // The long form, perhaps in partitions.
                bool more = true;
                while (more) {
                    if (at + 2 > end) return;
                    const quint16 word = quint16(unsignedAt(m_bytes, at, 2));
                    at += 2;
                    more = word & 0x8000;
                    length = word & 0x7FFF;
                    if (at + length > end) return;
                    parameters += m_bytes.mid(at, length);
                    at += length + (length & 1);
                }
            } else {
                if (at + length > end) return;
                parameters = m_bytes.mid(at, length);
                at += length + (length & 1);
            }
            if (elementClass == 0 && (id == 2 || id == 4)) {
                // The end of the metafile, or the first picture's body: everything is known.
                m_stop = true;
                return;
            }
            element(elementClass, id, parameters, depth);
        }
    }

    void element(int elementClass, int id, const QByteArray& p, int depth)
    {
        qsizetype at = 0;
        qint64 a = 0, b = 0, c = 0;
        if (elementClass == 1 && id == 12 && depth < 2) {
            // Metafile defaults replacement: elements within.
            CgmHeaderReader inner(p);
            inner.copyState(*this);
            inner.elements(0, p.size(), depth + 1);
            copyState(inner);
        } else if (elementClass == 1 && id == 3 && integerAt(p, at, 16, a)) {
            m_vdcReal = a == 1;
        } else if (elementClass == 1 && id == 4 && integerAt(p, at, m_intBits, a)) {
            if (a == 8 || a == 16 || a == 24 || a == 32) m_intBits = int(a);
        } else if (elementClass == 3 && id == 1 && integerAt(p, at, m_intBits, a)) {
            if (a == 16 || a == 24 || a == 32) m_vdcIntBits = int(a);
        } else if (elementClass == 3 && id == 2 && integerAt(p, at, 16, a) && integerAt(p, at, m_intBits, b) &&
                   integerAt(p, at, m_intBits, c)) {
            if (a == 0 && b == 9 && c == 23) m_vdcFloat = true, m_vdcRealBits = 32;
            else if (a == 0 && b == 12 && c == 52) m_vdcFloat = true, m_vdcRealBits = 64;
            else if (a == 1 && b == 16 && c == 16) m_vdcFloat = false, m_vdcRealBits = 32;
            else if (a == 1 && b == 32 && c == 32) m_vdcFloat = false, m_vdcRealBits = 64;
        } else if (elementClass == 2 && id == 1 && integerAt(p, at, 16, a)) {
            // The metric scale factor is written as a 32-bit floating point number.
            m_frame.mmPerUnit = 0;
            if (a == 1 && at + 4 <= p.size()) {
                float f;
                const quint32 w = quint32(unsignedAt(p, at, 4));
                std::memcpy(&f, &w, 4);
                m_frame.mmPerUnit = f;
            }
        } else if (elementClass == 2 && id == 6) {
            double x1, y1, x2, y2;
            if (vdcAt(p, at, x1) && vdcAt(p, at, y1) && vdcAt(p, at, x2) && vdcAt(p, at, y2)) {
                m_frame.first = QPointF(x1, y1);
                m_frame.second = QPointF(x2, y2);
                m_frame.found = true;
            }
        }
    }

    void copyState(const CgmHeaderReader& o)
    {
        m_intBits = o.m_intBits;
        m_vdcReal = o.m_vdcReal;
        m_vdcIntBits = o.m_vdcIntBits;
        m_vdcFloat = o.m_vdcFloat;
        m_vdcRealBits = o.m_vdcRealBits;
        m_frame = o.m_frame;
    }
};

// The same of a metafile in the clear text encoding.
CgmFrame clearTextCgmFrame(const QByteArray& bytes)
{
    QString text = QString::fromLatin1(bytes.left(65536));
    const qsizetype body = text.indexOf(QLatin1String("BEGPICBODY"), 0, Qt::CaseInsensitive);
    if (body >= 0) text.truncate(body);
    static const QString number = QStringLiteral("([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)");
    static const QRegularExpression extent(QStringLiteral("VDCEXT\\w*[\\s(]*") + number + QStringLiteral("[\\s,]+") +
                                               number + QStringLiteral("[\\s),(]+") + number + QStringLiteral("[\\s,]+") +
                                               number,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scaling(QStringLiteral("SCALEMODE\\s+METRIC[\\s,]+") + number,
                                            QRegularExpression::CaseInsensitiveOption);
    CgmFrame frame;
    const QRegularExpressionMatch e = extent.match(text);
    if (!e.hasMatch()) return frame;
    frame.first = QPointF(e.captured(1).toDouble(), e.captured(2).toDouble());
    frame.second = QPointF(e.captured(3).toDouble(), e.captured(4).toDouble());
    frame.found = frame.first.x() != frame.second.x() && frame.first.y() != frame.second.y();
    const QRegularExpressionMatch m = scaling.match(text);
    if (m.hasMatch()) frame.mmPerUnit = std::max(0.0, m.captured(1).toDouble());
    return frame;
}

CgmFrame cgmFrame(const QByteArray& bytes)
{
    if (bytes.trimmed().left(5).toUpper() == "BEGMF") return clearTextCgmFrame(bytes);
    return CgmHeaderReader(bytes).Read();
}

// The office's sheet a metafile's extent is fitted into, in millimetres, from its top left.
constexpr double kOfficeCgmSheetWidth = 280, kOfficeCgmSheetHeight = 210;

// What the first page of the CGM draws as the office draws it, and where it lies on the
// office's page (millimetres, y downwards).
QImage cgmImage(const QByteArray& bytes, const QString& fileName, int maxPixels, QRectF* laidOut)
{
    const QString name = QFileInfo(fileName).fileName();
    try {
        // The office reads a file: a private copy of the plan's bytes, as every copy of a plan.
        struct Copy {
            QString path;
            ~Copy() { RemoveTemporaryDrawing(path); }
        } copy{WriteTemporaryDrawing(bytes, QStringLiteral("plan.cgm"))};
        // The office may have to start first, which takes seconds: the user sees why.
        const framework::OfficeStartProgress progress(
            QStringLiteral("Запускається LibreOffice, щоб прочитати план «%1»…").arg(name));
        return office::CgmPageImage(copy.path, maxPixels, laidOut);
    } catch (const AbortError&) {
        throw; // given up by the user
    } catch (const VedError& e) {
        throw VedError(QStringLiteral("Креслення ") + name + QStringLiteral(" не прочитано: ") + e.text());
    }
}

QPicture imagePicture(const QImage& image)
{
    QPicture picture;
    QPainter painter(&picture);
    painter.drawImage(QPointF(0, 0), image);
    painter.end();
    return picture;
}

std::unique_ptr<DxfDrawing> pictureDrawing(std::shared_ptr<DrawingUnderlay> underlay)
{
    auto drawing = DxfDrawing::CreateNew();
    drawing->underlay = std::move(underlay);
    return drawing;
}

// The raster of a picture in draw mode 1 (black where it is darker than middle grey,
// nothing elsewhere) or 2 (greys), its transparency kept.
void recolour(QImage& image, int drawMode)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int alpha = qAlpha(c);
            if (alpha == 0) continue;
            // Premultiplied: the grey of the colour itself.
            const int g = qGray(qRed(c) * 255 / alpha, qGreen(c) * 255 / alpha, qBlue(c) * 255 / alpha);
            if (drawMode == 1) line[x] = g < 128 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0);
            else line[x] = qPremultiply(qRgba(g, g, g, alpha));
        }
    }
}

} // namespace

QPicture SvgPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels)
{
    return svgPicture(bytes, fileName, maxPixels).picture;
}

QPicture CgmPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels)
{
    return imagePicture(cgmImage(bytes, fileName, maxPixels, nullptr));
}

std::unique_ptr<DxfDrawing> SvgPlanDrawing(const QByteArray& bytes, const QString& fileName)
{
    SvgPicture svg = svgPicture(bytes, fileName, 4000);
    auto u = std::make_shared<DrawingUnderlay>();
    u->picture = std::move(svg.picture);
    u->pictureRect = QRectF(QPointF(0, 0), svg.viewBox.size() * svg.scale);
    // A picture pixel (px, py) is the SVG's (left + px / s, top + py / s), which lies in the
    // drawing at (left + px / s, top + height - py / s).
    const QRectF& b = svg.viewBox;
    u->toDrawing = QTransform(1 / svg.scale, 0, 0, -1 / svg.scale, b.left(), b.top() + b.height());
    u->fileName = QFileInfo(fileName).fileName();
    u->kind = QStringLiteral("SVG");
    return pictureDrawing(std::move(u));
}

std::unique_ptr<DxfDrawing> CgmPlanDrawing(const QByteArray& bytes, const QString& fileName)
{
    QRectF laid;
    const QImage image = cgmImage(bytes, fileName, 4000, &laid);
    if (laid.isEmpty()) laid = QRectF(QPointF(0, 0), QSizeF(image.size()) * (25.4 / 300));
    auto u = std::make_shared<DrawingUnderlay>();
    u->picture = imagePicture(image);
    u->pictureRect = QRectF(QPointF(0, 0), QSizeF(image.size()));
    // A picture pixel on the office's page, millimetres from its top left corner.
    const QTransform toPage(laid.width() / image.width(), 0, 0, laid.height() / image.height(), laid.left(), laid.top());
    // The page in the metafile's own units: the office fits its extent into its sheet from
    // the sheet's top left corner, keeping its proportions. Where the picture does not lie
    // within that (an office that lays it out otherwise), millimetres as the office has them.
    QTransform toDrawing(1, 0, 0, -1, -laid.left(), laid.bottom());
    const CgmFrame frame = cgmFrame(bytes);
    if (frame.found) {
        const double dx = std::abs(frame.second.x() - frame.first.x()), dy = std::abs(frame.second.y() - frame.first.y());
        const double f = std::min(kOfficeCgmSheetWidth / dx, kOfficeCgmSheetHeight / dy); // page mm a unit
        const double slack = 0.5 + 0.01 * std::max(dx, dy) * f;
        if (laid.left() >= -slack && laid.top() >= -slack && laid.right() <= dx * f + slack &&
            laid.bottom() <= dy * f + slack) {
            const double unit = frame.mmPerUnit > 0 ? frame.mmPerUnit : 1;
            const double left = std::min(frame.first.x(), frame.second.x());
            const double top = std::max(frame.first.y(), frame.second.y());
            toDrawing = QTransform(unit / f, 0, 0, -unit / f, unit * left, unit * top);
        }
    }
    u->toDrawing = toPage * toDrawing;
    u->fileName = QFileInfo(fileName).fileName();
    u->kind = QStringLiteral("CGM");
    return pictureDrawing(std::move(u));
}

namespace {

// A picture plays itself enlarged by the device's resolution over the one it was recorded
// at; its coordinates here are the picture's own on any device.
void playPicture(QPainter& painter, const QPicture& picture)
{
    if (const QPaintDevice* device = painter.device();
        device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
                      double(picture.logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(QPointF(0, 0), picture);
}

} // namespace

void PaintUnderlay(QPainter& painter, const DrawingUnderlay& u, const QTransform& toDevice, int drawMode)
{
    if (u.pictureRect.isEmpty()) return;
    const QTransform toPainter = u.toDrawing * toDevice;
    if (!toPainter.isInvertible()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * u.opacity);
    if (drawMode != 1 && drawMode != 2) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setWorldTransform(toPainter * painter.worldTransform());
        painter.setClipRect(u.pictureRect, Qt::IntersectClip);
        playPicture(painter, u.picture);
        painter.restore();
        return;
    }
    // The part of the picture on the device, as a raster of the device's pixels (at most
    // some 16 million of them), recoloured; pixel on pixel, so black and white stays so.
    const QTransform toPixels = toPainter * painter.worldTransform();
    QRect visible = toPixels.mapRect(u.pictureRect).toAlignedRect();
    if (QPaintDevice* device = painter.device()) visible &= QRect(0, 0, device->width(), device->height());
    if (painter.hasClipping())
        visible &= painter.worldTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (visible.isEmpty()) {
        painter.restore();
        return;
    }
    const double factor = std::min(1.0, std::sqrt(16e6 / (double(visible.width()) * visible.height())));
    const QSize size(std::max(1, int(std::ceil(visible.width() * factor))),
                     std::max(1, int(std::ceil(visible.height() * factor))));
    QImage raster(size, QImage::Format_ARGB32_Premultiplied);
    if (raster.isNull()) {
        painter.restore();
        return;
    }
    raster.fill(Qt::transparent);
    {
        QPainter p(&raster);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QTransform t = toPixels;
        t *= QTransform::fromTranslate(-visible.left(), -visible.top());
        t *= QTransform::fromScale(factor, factor);
        p.setWorldTransform(t);
        p.setClipRect(u.pictureRect);
        playPicture(p, u.picture);
    }
    recolour(raster, drawMode);
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, factor < 1 && drawMode == 2);
    painter.drawImage(QRectF(visible), raster);
    painter.restore();
}

bool IsPicturePlan(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("svg") || suffix == QLatin1String("cgm");
}

QString PictureHasNoLayersText(const QString& fileName)
{
    // The plan window reads a copy of the plan under a name of its own: the plan is not named.
    return QStringLiteral("Цей план — лише рисунок ") + QFileInfo(fileName).suffix().toUpper() +
           QStringLiteral(": шарів креслення в ньому немає, тож шари, їхні профілі та прив’язка до його ліній недоступні");
}

} // namespace cad
