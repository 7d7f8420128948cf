/*
 * Records the painting as a series of SVG documents and joins them into one file, so that clips
 * survive. The page hands QPainter an engine that keeps its own copy of the pen, brush, transform,
 * clip and other state. Each drawing call first makes sure a part for the current clip is open,
 * then repeats itself on an inner painter whose generator writes to memory. When the outer painter
 * ends, the last part is closed and all are merged and written. The file is untouched before that,
 * so a failure shows only then.
 */
#include "cad/editor/SvgPage.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <optional>
#include <vector>

namespace cad {

namespace {

// Ten significant digits with a decimal point in any locale, as SVG needs: 1/3 becomes
// 0.3333333333.
QString svgNumber(double v) { return QString::number(v, 'g', 10); }

// The path as the "d" of an SVG path element.
QString pathData(const QPainterPath& path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement) {
            d += QLatin1Char(e.type == QPainterPath::MoveToElement ? 'M' : 'L') + svgNumber(e.x) + QLatin1Char(' ') +
                 svgNumber(e.y) + QLatin1Char(' ');
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            // A curve takes three elements in a row: the first control point, the second one and
            // the end. One C command uses them all, so i skips two more.
            const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
            d += QLatin1Char('C') + svgNumber(e.x) + QLatin1Char(' ') + svgNumber(e.y) + QLatin1Char(' ') +
                 svgNumber(c2.x) + QLatin1Char(' ') + svgNumber(c2.y) + QLatin1Char(' ') + svgNumber(to.x) +
                 QLatin1Char(' ') + svgNumber(to.y) + QLatin1Char(' ');
            i += 2;
        }
    }
    return d.trimmed();
}

// The attribute of the root element's start tag set to value (added when it has none).
void setRootAttribute(QString& header, const QString& name, const QString& value)
{
    const qsizetype start = header.indexOf(QLatin1String("<svg"));
    const qsizetype end = start < 0 ? -1 : header.indexOf(QLatin1Char('>'), start);
    if (end < 0) return;
    QString tag = header.mid(start, end - start);
    // The leading blank makes the name match whole, so width does not catch stroke-width. Name and
    // value go in unescaped: pass no pattern characters, backslashes or quotes.
    const QRegularExpression attribute(QStringLiteral("\\s%1=\"[^\"]*\"").arg(name));
    const QString wanted = QStringLiteral(" %1=\"%2\"").arg(name, value);
    if (tag.contains(attribute)) tag.replace(attribute, wanted);
    else tag += wanted;
    header.replace(start, end - start, tag);
}

} // namespace

// Passes every call on to a painter over Qt's SVG generator. The generator is started again
// whenever the clip in force changes; each run is one part of the page, and the parts are put
// together when the painter ends, each clipped part inside a group with its clip path.
class SvgPageEngine : public QPaintEngine {
public:
    SvgPageEngine(const QString& fileName, const QSize& size, int resolution, const QString& title, const QSizeF& pageMm)
        : QPaintEngine(QPaintEngine::PaintEngineFeatures(QPaintEngine::AllFeatures) &
                       ~QPaintEngine::PaintEngineFeatures(QPaintEngine::PerspectiveTransform |
                                                          QPaintEngine::ConicalGradientFill | QPaintEngine::PorterDuff)),
          m_fileName(fileName), m_size(size), m_resolution(resolution), m_title(title), m_pageMm(pageMm)
    {
    }

    bool begin(QPaintDevice*) override
    {
        // Clears what an earlier painting left, so the same page can be painted again.
        m_parts.clear();
        m_error.clear();
        m_clipPath.reset();
        m_clipEnabled = true;
        return true;
    }

    bool end() override
    {
        // The list is also empty while the first part is still open; ready() then keeps that part,
        // or closes it if the clip has changed since. write() needs at least one part for its
        // head.
        if (m_parts.empty()) ready(); // an empty page is a page all the same
        finishPart();
        return write();
    }

    void updateState(const QPaintEngineState& s) override
    {
        // Only the flagged values are taken from s. Together the members hold the full state with
        // which a later part is started.
        const QPaintEngine::DirtyFlags f = s.state();
        if (f & DirtyPen) m_pen = s.pen();
        if (f & DirtyBrush) m_brush = s.brush();
        if (f & DirtyBrushOrigin) m_brushOrigin = s.brushOrigin();
        if (f & DirtyFont) m_font = s.font();
        if (f & DirtyBackground) m_background = s.backgroundBrush();
        if (f & DirtyBackgroundMode) m_backgroundMode = s.backgroundMode();
        if (f & DirtyTransform) m_transform = s.transform();
        if (f & DirtyHints) m_hints = s.renderHints();
        if (f & DirtyCompositionMode) m_composition = s.compositionMode();
        if (f & DirtyOpacity) m_opacity = s.opacity();
        if (f & (DirtyClipPath | DirtyClipRegion)) {
            // The clip in the page's own coordinates, as the painter's clips add up.
            QPainterPath path;
            if (f & DirtyClipPath) path = s.clipPath();
            else path.addRegion(s.clipRegion());
            // Mapped with the transform in force when the clip is set, because later transforms
            // must not move it.
            path = s.transform().map(path);
            switch (s.clipOperation()) {
            case Qt::NoClip: m_clipPath.reset(); break;
            case Qt::ReplaceClip: m_clipPath = path; break;
            case Qt::IntersectClip: m_clipPath = m_clipPath ? m_clipPath->intersected(path) : path; break;
            }
        }
        // Switching clipping off keeps m_clipPath, so switching it on again brings the same clip
        // back.
        if (f & DirtyClipEnabled) m_clipEnabled = s.isClipEnabled();
        // An open part follows at once; without one, ready() sends the whole state when it opens
        // the next.
        if (m_active) applyState(f);
    }

    void drawPath(const QPainterPath& path) override
    {
        // ready() comes first in every draw method: the clip may have changed since the last call,
        // or no part may be open yet. Coordinates pass unchanged, since m_painter has the same
        // transform.
        ready();
        m_painter.drawPath(path);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        ready();
        switch (mode) {
        case PolylineMode: m_painter.drawPolyline(points, count); break;
        case ConvexMode: m_painter.drawConvexPolygon(points, count); break;
        case WindingMode: m_painter.drawPolygon(points, count, Qt::WindingFill); break;
        default: m_painter.drawPolygon(points, count, Qt::OddEvenFill); break;
        }
    }
    void drawLines(const QLineF* lines, int count) override
    {
        ready();
        m_painter.drawLines(lines, count);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        ready();
        m_painter.drawRects(rects, count);
    }
    void drawEllipse(const QRectF& r) override
    {
        ready();
        m_painter.drawEllipse(r);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        ready();
        m_painter.drawPoints(points, count);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        ready();
        m_painter.drawPixmap(r, pm, sr);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& offset) override
    {
        ready();
        m_painter.drawTiledPixmap(r, pm, offset);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override
    {
        ready();
        m_painter.drawImage(r, image, sr, flags);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        ready();
        m_painter.drawTextItem(p, item);
    }

    Type type() const override { return QPaintEngine::User; }

    QString error() const { return m_error; }

private:
    // One finished run: a complete SVG document and the clip it was painted under, none when
    // unclipped.
    struct Part {
        QByteArray svg;
        std::optional<QPainterPath> clip;
    };

    std::optional<QPainterPath> clipInForce() const { return m_clipEnabled ? m_clipPath : std::nullopt; }

    // A part under the clip in force is open for drawing.
    void ready()
    {
        const std::optional<QPainterPath> clip = clipInForce();
        // m_active is tested too, since m_partClip keeps its value after a part is closed. Clips
        // are compared by value, so one changed and set back between two drawings starts no new
        // part.
        if (m_active && clip == m_partClip) return;
        finishPart();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->open(QIODevice::WriteOnly);
        m_generator = std::make_unique<QSvgGenerator>();
        m_generator->setOutputDevice(m_buffer.get());
        m_generator->setSize(m_size);
        m_generator->setViewBox(QRect(QPoint(0, 0), m_size));
        m_generator->setResolution(m_resolution);
        m_generator->setTitle(m_title);
        m_painter.begin(m_generator.get());
        m_active = true;
        m_partClip = clip;
        // A fresh painter has Qt's defaults, so everything is sent, not just what changed last.
        applyState(AllDirty);
    }

    void applyState(QPaintEngine::DirtyFlags f)
    {
        if (f & DirtyPen) m_painter.setPen(m_pen);
        if (f & DirtyBrush) m_painter.setBrush(m_brush);
        if (f & DirtyBrushOrigin) m_painter.setBrushOrigin(m_brushOrigin);
        if (f & DirtyFont) m_painter.setFont(m_font);
        if (f & DirtyBackground) m_painter.setBackground(m_background);
        if (f & DirtyBackgroundMode) m_painter.setBackgroundMode(m_backgroundMode);
        if (f & DirtyTransform) m_painter.setTransform(m_transform);
        if (f & DirtyHints) {
            // Setting hints with true only adds them, so all are cleared first; otherwise a hint
            // the caller switched off would stay on.
            m_painter.setRenderHints(~QPainter::RenderHints(), false);
            m_painter.setRenderHints(m_hints, true);
        }
        if (f & DirtyCompositionMode) m_painter.setCompositionMode(m_composition);
        if (f & DirtyOpacity) m_painter.setOpacity(m_opacity);
    }

    void finishPart()
    {
        if (!m_active) return;
        // Ending the painter makes the generator write its document, so the buffer is read only
        // after that. The generator goes before the buffer it points to.
        m_painter.end();
        m_parts.push_back({m_buffer->data(), m_partClip});
        m_generator.reset();
        m_buffer.reset();
        m_active = false;
    }

    // The parts as one document: the first part's head, every part's definitions and one clip
    // path for each clip, then the parts in their order.
    bool write()
    {
        QString head, defs, clipDefs, body;
        // Keyed by rule and path text, so parts under the same clip share one definition: clips A,
        // B, A give three parts but two clip paths.
        QHash<QString, QString> clipIds;
        for (size_t k = 0; k < m_parts.size(); ++k) {
            const QString text = QString::fromUtf8(m_parts[k].svg);
            const qsizetype defsAt = text.indexOf(QLatin1String("<defs>"));
            const qsizetype defsEnd = text.indexOf(QLatin1String("</defs>"));
            const qsizetype svgEnd = text.lastIndexOf(QLatin1String("</svg>"));
            // The cutting relies on the generator's order of head, definitions and body. When a
            // marker is missing, the page fails here, before an existing file is truncated.
            if (defsAt < 0 || defsEnd < defsAt || svgEnd < defsEnd) {
                m_error = QStringLiteral("генератор SVG записав сторінку не так, як очікувалося");
                return false;
            }
            if (k == 0) head = text.left(defsAt);
            QString partDefs = text.mid(defsAt + 6, defsEnd - defsAt - 6).trimmed();
            QString partBody = text.mid(defsEnd + 7, svgEnd - defsEnd - 7);
            // The first part keeps its names. In part k = 2 the id x becomes p2-x in definitions
            // and body alike, so references still find their own definition.
            if (k > 0 && !partDefs.isEmpty()) {
                // Each part numbers its gradients and patterns from 1: the names are made its own.
                const QString prefix = QStringLiteral("p%1-").arg(k);
                for (QString* t : {&partDefs, &partBody}) {
                    t->replace(QRegularExpression(QStringLiteral("\\bid=\"([^\"]+)\"")),
                               QStringLiteral("id=\"") + prefix + QStringLiteral("\\1\""));
                    t->replace(QRegularExpression(QStringLiteral("url\\(#([^)]+)\\)")),
                               QStringLiteral("url(#") + prefix + QStringLiteral("\\1)"));
                }
            }
            if (!partDefs.isEmpty()) defs += partDefs + QLatin1Char('\n');
            const std::optional<QPainterPath>& clip = m_parts[k].clip;
            if (!clip) {
                body += partBody;
                continue;
            }
            const QString rule = clip->fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero");
            // An empty clip gives an empty d, which hides the whole group, just as nothing shows
            // inside an empty clip.
            const QString data = pathData(*clip);
            // The lookup inserts an empty entry that size() already counts, so the first name is
            // clip1.
            QString& id = clipIds[rule + data];
            if (id.isEmpty()) {
                id = QStringLiteral("clip%1").arg(clipIds.size());
                clipDefs += QStringLiteral("<clipPath id=\"%1\" clipPathUnits=\"userSpaceOnUse\">\n<path d=\"%2\" "
                                           "clip-rule=\"%3\"/>\n</clipPath>\n")
                                .arg(id, data, rule);
            }
            body += QStringLiteral("<g clip-path=\"url(#%1)\">").arg(id) + partBody + QStringLiteral("</g>\n");
        }
        if (!clipIds.isEmpty()) {
            // Clip paths are no part of SVG Tiny, which the generator declares.
            head.replace(QRegularExpression(QStringLiteral("\\s*baseProfile=\"tiny\"")), QString());
            setRootAttribute(head, QStringLiteral("version"), QStringLiteral("1.1"));
        }
        // Only the stated size changes: the view box still counts pixels, and the viewer scales it
        // to the millimetres. The default QSizeF is invalid and leaves the generator's size.
        if (m_pageMm.isValid() && !m_pageMm.isEmpty()) {
            setRootAttribute(head, QStringLiteral("width"), svgNumber(m_pageMm.width()) + QStringLiteral("mm"));
            setRootAttribute(head, QStringLiteral("height"), svgNumber(m_pageMm.height()) + QStringLiteral("mm"));
        }
        const QByteArray document = (head + QStringLiteral("<defs>\n") + defs + clipDefs + QStringLiteral("</defs>\n") +
                                     body + QStringLiteral("</svg>\n"))
                                        .toUtf8();
        QFile file(m_fileName);
        // A short write counts as a failure, and flush brings out an error that buffering would
        // otherwise hide.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document) != document.size() ||
            !file.flush()) {
            m_error = file.errorString();
            return false;
        }
        return true;
    }

    QString m_fileName;
    QSize m_size;
    int m_resolution;
    QString m_title;
    QSizeF m_pageMm;
    QString m_error;

    std::vector<Part> m_parts;
    // The order of these members matters for destruction: m_painter goes first, then the
    // generator, then the buffer it writes to.
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QSvgGenerator> m_generator;
    QPainter m_painter;
    bool m_active = false;
    std::optional<QPainterPath> m_partClip;

    QPen m_pen;
    QBrush m_brush;
    QPointF m_brushOrigin;
    QFont m_font;
    QBrush m_background;
    Qt::BGMode m_backgroundMode = Qt::TransparentMode;
    QTransform m_transform;
    QPainter::RenderHints m_hints;
    QPainter::CompositionMode m_composition = QPainter::CompositionMode_SourceOver;
    qreal m_opacity = 1;
    // In page coordinates. No value means no clip, while an empty path clips everything away.
    std::optional<QPainterPath> m_clipPath;
    bool m_clipEnabled = true;
};

SvgPage::SvgPage(const QString& fileName, const QSize& size, int resolution, const QString& title, const QSizeF& pageMm)
    : m_size(size), m_resolution(resolution),
      m_engine(std::make_unique<SvgPageEngine>(fileName, size, resolution, title, pageMm))
{
}

// Defined here, where SvgPageEngine is complete, because unique_ptr needs the full type to delete
// it.
SvgPage::~SvgPage() = default;

QPaintEngine* SvgPage::paintEngine() const { return m_engine.get(); }

QString SvgPage::ErrorText() const { return m_engine->error(); }

// Millimetres come from the pixels and the resolution, which must not be zero, and not from
// pageMm: 1000 pixels at 254 an inch are 100 mm.
int SvgPage::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    case PdmWidthMM: return qRound(m_size.width() * 25.4 / m_resolution);
    case PdmHeightMM: return qRound(m_size.height() * 25.4 / m_resolution);
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return m_resolution;
    case PdmDepth: return 32;
    case PdmNumColors: return 0xffffffff;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(1 * QPaintDevice::devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
    }
}

} // namespace cad
