/*
 * Turns the entities of a DXF drawing into ready-made geometry once and paints that geometry as
 * often as needed. The constructor sorts the records into blocks by owner, then block() and
 * build() make items with bounding boxes, preparing inserted blocks on the way. Items keep only
 * their raw style; a PaintJob resolves layers, colours, weights and line types when a paint
 * starts. Step() then walks the items of one space, goes down through the block uses, and can stop
 * and go on later. Jobs refer to the scene and the scene to the drawing, so the drawing must
 * outlive the scene and the scene its jobs.
 */
#include "cad/editor/DrawingScene.h"

#include "cad/editor/DrawingCurves.h"
#include "cad/editor/DrawingPicture.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/DrawingText.h"
#include "cad/editor/HatchPatterns.h"
#include "platform/cad/DxfDrawing.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVector>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace cad {

namespace drawing_scene {

// Entities of the painted space are at depth 0 and each block use adds one, so entities at depth 8
// are still painted and those at depth 9 are not.
constexpr int kMaxDepth = 8;
// A minimal insert array can ask for millions of copies; this many are drawn at most.
constexpr long long kMaxCopies = 10000;
// Drawing units (millimetres of a plan: a million kilometres) no plan reaches. A plan
// measured with a point further off is shown at a scale the graphics view takes for none at
// all (below 1e-12: an empty view), so such an entity is left out as one whose coordinates
// are no numbers, with room to spare for zooming out.
constexpr double kFarOff = 1e12;

// An axis-aligned box that, unlike QRectF, holds lines without width.
struct Box {
    // The box starts inside out, from plus to minus infinity, so the first point sets both ends:
    // adding (5, 3) gives x0 = x1 = 5 and y0 = y1 = 3, a box without size that is not empty.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    // Comparisons with a value that is no number are false, so a spoiled box counts as empty too.
    // Test nan first where the two must be told apart.
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    // The infinite ends of an empty box are not finite either, so ask this only of a box known to
    // hold something.
    bool finite() const { return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1); }
    // Whether the box reaches beyond any plan (see kFarOff).
    bool far() const
    {
        return std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > kFarOff;
    }
    void add(double x, double y)
    {
        if (std::isnan(x) || std::isnan(y)) {
            // A point that is no number spoils the whole box: the entity is left out.
            x0 = y0 = x1 = y1 = std::numeric_limits<double>::quiet_NaN();
            nan = true;
            return;
        }
        if (nan) return;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const QPointF& p) { add(p.x(), p.y()); }
    void add(const Box& b)
    {
        // A spoiled box also looks empty, so this test has to come before the one below. Otherwise
        // the bad part would be dropped silently and the entity around it kept.
        if (b.nan) {
            add(std::numeric_limits<double>::quiet_NaN(), 0);
            return;
        }
        if (b.empty()) return;
        add(b.x0, b.y0);
        add(b.x1, b.y1);
    }
    void add(const QPolygonF& poly)
    {
        for (const QPointF& p : poly) add(p);
    }
    // Boxes that only touch do meet, so a flat line lying exactly on the edge of the painted area
    // is kept. An empty box meets nothing.
    bool meets(const Box& o) const { return !empty() && !o.empty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    Box mapped(const QTransform& t) const
    {
        Box b;
        if (nan) {
            b.add(std::numeric_limits<double>::quiet_NaN(), 0);
            return b;
        }
        if (empty()) return b;
        // All four corners are needed, because a rotation can make a different one outermost: a
        // box from (0, 0) to (10, 10) turned by 45 degrees spans about -7.07 to 7.07 in x and 0 to
        // 14.14 in y. The result may be larger than what really lies in the box.
        b.add(t.map(QPointF(x0, y0)));
        b.add(t.map(QPointF(x1, y0)));
        b.add(t.map(QPointF(x0, y1)));
        b.add(t.map(QPointF(x1, y1)));
        return b;
    }
    bool nan = false;
};

// What an entity's look is made of, read once from its record.
struct StyleSource {
    int layer = -1;      // layer name ordinal
    bool layerZero = false;
    int aci = 256;       // 256 by layer, 0 by block
    // When set, rgb wins over aci; see PaintJob::resolve.
    bool trueColor = false;
    QRgb rgb = 0;
    int lineWeight = -1; // hundredths of a millimetre; -1 by layer, -2 by block, -3 default
    int lineType = -1;   // line type name ordinal; -1 by layer, -2 by block
    double lineTypeScale = 1;
};

// One placed copy of a block. The index refers to Private::blocks and stays good when that list
// grows, which a pointer would not. The transform leads from the block's coordinates to those of
// the space or block that holds the copy.
struct BlockUse {
    int block;
    QTransform transform;
};

// The prepared geometry of one entity in the coordinates of the block that holds it, except for
// area and pattern, which lie in the entity's own plane and need areaTransform. An area without a
// pattern is filled solid. The box has to cover every part, since painting leaves an item out by
// its box alone.
struct Item {
    StyleSource style;
    Box box;
    bool attdef = false;   // shown only where it is drawn directly, never through an insert
    std::vector<QPolygonF> strokes;
    std::vector<QPolygonF> fills;
    std::shared_ptr<QPainterPath> area;
    QTransform areaTransform;
    std::shared_ptr<THatchDef> pattern;
    // The smallest distance between neighbouring lines of the pattern, or 0 when none was found.
    // It decides at paint time between single lines and an even tone.
    double patternSpacing = 0;
    std::vector<TextLayout> texts;
    std::vector<QPointF> dots;
    std::vector<BlockUse> blocks;
    std::vector<Item> attributes; // an insert's attributes, looked at as the insert's neighbours
};

// The records are indices into the drawing's records and are read only while the scene is
// constructed; painting uses items and box. The base is the point of the block that lands on an
// insert's insertion point.
struct Block {
    QString name;
    QPointF base;
    std::vector<int> records;
    std::vector<Item> items;
    Box box;
    int state = 0; // 0 not prepared, 1 being prepared, 2 prepared
};

// The look of an entity at one paint.
struct Look {
    bool hidden = false;
    QRgb color = 0xFF000000;
    double weightMm = 0.25;
    int lineType = -1;
    double dashScale = 1;
};

// The defaults stand for a layer name without an entry in the layer table: visible, in the view's
// foreground colour, with default weight and continuous lines. While foreground is set, color is
// not read.
struct LayerLook {
    bool hidden = false;
    bool foreground = true;
    QRgb color = 0xFF000000;
    int weight = -3;
    int lineType = -1;
};

// What the entities of a block take from the instance they are drawn through: by block its
// own look, and on layer 0 the layer the instance stands on.
struct Inherit {
    QRgb color = 0xFF000000;
    double weightMm = 0.25;
    int lineType = -1;
    bool inBlock = false;
    const LayerLook* layer = nullptr;
};

// One scale for a transform that may stretch unevenly: the root of its area factor, so 2 in x and
// 8 in y give 4. The absolute value keeps the root real for mirrored transforms.
double scaleOf(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

// Converting a converted colour again changes nothing. This matters because a colour taken by
// block was converted for the insert already and passes through here once more for the entity. In
// mode 2 pure red becomes the grey 87.
QRgb drawModeColor(QRgb c, int drawMode)
{
    switch (drawMode) {
    case 1: return qRgb(0, 0, 0);
    case 2: {
        const int g = qGray(c);
        return qRgb(g, g, g);
    }
    default: return c;
    }
}

// Sequential reading of an entity's groups.
class Groups {
public:
    // Reading starts at the second group, as the first one gives the entity's type. The reader
    // keeps a reference to the groups, so the record must outlive it.
    explicit Groups(const DxfRecord& r, size_t from = 1) : m_g(r.groups), m_i(from) {}
    bool atEnd() const { return m_i >= m_g.size(); }
    int code() const { return atEnd() ? -1 : m_g[m_i].code; }
    bool is(int c) const { return code() == c; }
    double number()
    {
        // A value that is no number reads as 0, and so does reading past the end. The position
        // moves on in either case, so a loop that calls number(), integer() or skip() in every
        // branch comes to an end.
        const double v = atEnd() ? 0 : m_g[m_i].value.trimmed().toDouble();
        ++m_i;
        return v;
    }
    int integer()
    {
        const int v = atEnd() ? 0 : m_g[m_i].value.trimmed().toInt();
        ++m_i;
        return v;
    }
    // The value of the group when the next group has the code; the fallback otherwise.
    double take(int c, double fallback = 0) { return is(c) ? number() : fallback; }
    int takeInt(int c, int fallback = 0) { return is(c) ? integer() : fallback; }
    void skip() { ++m_i; }
    // Moves to the next group of the code; false at the end.
    bool seek(int c)
    {
        while (!atEnd() && code() != c) ++m_i;
        // A reader that already stands on the code stays there, so read or skip that group before
        // seeking the same code again.
        return !atEnd();
    }
    size_t pos() const { return m_i; }

private:
    const std::vector<DxfGroup>& m_g;
    size_t m_i;
};

} // namespace drawing_scene

struct DrawingScene::Private {
    using Block = drawing_scene::Block;
    using BlockUse = drawing_scene::BlockUse;
    using Box = drawing_scene::Box;
    using Groups = drawing_scene::Groups;
    using Item = drawing_scene::Item;
    using StyleSource = drawing_scene::StyleSource;

    const DxfDrawing& d;
    // Only grows, so indices stay good, but references returned by block() may not survive an
    // addition.
    std::vector<Block> blocks;
    QHash<QString, int> blockByName;       // upper-cased name
    QHash<QByteArray, int> blockByRaw;     // the raw name as inserts give it
    QHash<QByteArray, QString> recordName; // upper-cased block record handle -> name
    QStringList layerNames;
    QHash<QByteArray, int> layerByRaw;
    QStringList lineTypeNames;
    QHash<QString, int> lineTypeByName; // upper-cased
    QHash<QByteArray, int> lineTypeByRaw;
    QHash<QByteArray, TextStyleInfo> styles;
    QHash<QByteArray, std::pair<double, double>> arrowStyles;
    std::vector<QString> texts; // decoded texts by record index
    int pointMode = 0;
    double pointSize = 0;
    int skipped = 0;
    QStringList skippedNames;

    explicit Private(const DxfDrawing& drawing);
    // Finds the block by its name regardless of case, or adds an empty one. An addition may move
    // the whole list, so don't hold a reference to a block across this call.
    int blockIndex(const QString& name)
    {
        const QString key = name.toUpper();
        auto it = blockByName.constFind(key);
        if (it != blockByName.constEnd()) return *it;
        blocks.push_back(Block{name, {}, {}, {}, {}, 0});
        blockByName.insert(key, int(blocks.size() - 1));
        return int(blocks.size() - 1);
    }
    // Looks up only and adds nothing, because block() holds a reference into the list while its
    // entities are built. A miss is cached as -1, which stays right as all names are registered
    // before the first entity is built.
    int blockOfRaw(const QByteArray& raw)
    {
        auto it = blockByRaw.constFind(raw);
        if (it != blockByRaw.constEnd()) return *it;
        const QString name = d.Decode(raw.trimmed());
        const auto found = blockByName.constFind(name.toUpper());
        const int index = found == blockByName.constEnd() ? -1 : *found;
        blockByRaw.insert(raw, index);
        return index;
    }
    // The picture of a plan kept as a picture, when the space is model space.
    const DrawingUnderlay* underlayOf(int space)
    {
        return d.underlay && space >= 0 && space == blockIndex(QStringLiteral("*Model_Space")) ? d.underlay.get()
                                                                                              : nullptr;
    }
    // An empty handle means model space and an unknown one gives -1. The names in recordName were
    // all registered by the constructor, so this adds no block later on.
    int spaceOf(const QByteArray& blockRecord)
    {
        if (blockRecord.isEmpty()) return blockIndex(QStringLiteral("*Model_Space"));
        const QString name = recordName.value(blockRecord.trimmed().toUpper());
        return name.isEmpty() ? -1 : blockIndex(name);
    }
    // Ordinals are handed out in order of first use and never change, so items can keep them. They
    // start at 0, which leaves -1 and -2 free for by layer and by block.
    int lineTypeOrdinal(const QString& name)
    {
        const QString key = name.toUpper();
        auto it = lineTypeByName.constFind(key);
        if (it != lineTypeByName.constEnd()) return *it;
        lineTypeNames << name;
        lineTypeByName.insert(key, int(lineTypeNames.size() - 1));
        return int(lineTypeNames.size() - 1);
    }
    StyleSource styleOf(const DxfRecord& e);
    // The reference points into the cache, so use it before the next call, which may add a style
    // and move the entries.
    const TextStyleInfo& textStyle(const QByteArray& raw)
    {
        auto it = styles.find(raw);
        if (it == styles.end()) it = styles.insert(raw, TextStyleOf(d, raw));
        return *it;
    }
    // A dimension style's arrow size (DIMASZ) and overall scale (DIMSCALE).
    std::pair<double, double> arrowStyle(const QByteArray& dimStyle);
    const Block& block(int index);
    bool build(int record, Item& item);
    void buildText(const DxfRecord& e, int record, Item& item);
    void buildHatch(const DxfRecord& e, Item& item);
    void buildPolyline(int record, Item& item);
    void addPolyline(Item& item, const std::vector<PolyVertex>& points, bool closed, const QTransform& ocs);
    void finish(Item& item);
};

DrawingScene::Private::Private(const DxfDrawing& drawing) : d(drawing)
{
    texts.resize(d.records.size());
    // The block records come first, because the walk below turns owner handles into block names
    // through recordName.
    for (int i : d.TableEntries("BLOCK_RECORD")) {
        const DxfRecord& r = d.records[size_t(i)];
        const QString name = d.Text(r, 2);
        recordName.insert(r.handle().toUpper(), name);
        blockIndex(name);
    }
    // Which block every entity belongs to: its owner, or the block it stands in, or (a file
    // without owners) model space and paper space by group 67.
    std::vector<std::pair<int, QByteArray>> rawTexts;
    const int modelIndex = blockIndex(QStringLiteral("*Model_Space"));
    for (const char* section : {"ENTITIES", "BLOCKS"}) {
        const int start = d.SectionStart(section);
        const int end = d.SectionEnd(section);
        const bool inBlocks = std::strcmp(section, "BLOCKS") == 0;
        int current = -1;
        for (int i = start + 1; start >= 0 && i < end; ++i) {
            const DxfRecord& r = d.records[size_t(i)];
            const QByteArray type = r.type();
            // Collected ahead of the skips below, since an attribute has a text to decode although
            // it is not listed as an entity of a block.
            if (type == "ATTRIB" || type == "TEXT" || type == "MTEXT" || type == "ATTDEF") {
                const QByteArray raw = RawTextOf(r);
                if (!raw.isEmpty()) rawTexts.emplace_back(i, raw);
            }
            if (type == "BLOCK") {
                // The open block is the fallback owner for the entities up to ENDBLK.
                current = blockIndex(d.Text(r, 2));
                blocks[size_t(current)].base = QPointF(r.number(10), r.number(20));
                continue;
            }
            if (type == "ENDBLK") {
                current = -1;
                continue;
            }
            // These belong to the POLYLINE or INSERT before them, whose builders read them from
            // the records that follow.
            if (type == "VERTEX" || type == "ATTRIB" || type == "SEQEND") continue;
            int owner = -1;
            const QByteArray handle = r.owner();
            if (!handle.isEmpty()) {
                const QString name = recordName.value(handle.toUpper());
                if (!name.isEmpty()) owner = blockIndex(name);
            }
            // Without a known owner, an entity in BLOCKS goes to the open block, and to none (-1,
            // left out) if it stands between two blocks. In ENTITIES, group 67 = 1 means paper
            // space and anything else model space.
            if (owner < 0) owner = inBlocks ? current : r.integer(67, 0) == 1 ? blockIndex(QStringLiteral("*Paper_Space"))
                                                                             : modelIndex;
            if (owner >= 0) blocks[size_t(owner)].records.push_back(i);
        }
    }
    // Texts decoded at once: one look-up of the code page for all of them.
    QByteArray joined;
    for (const auto& [i, raw] : rawTexts) {
        joined += raw;
        joined += '\n';
    }
    const QStringList decoded = d.Decode(joined).split(QLatin1Char('\n'));
    // The line feed after every text leaves one empty part at the end, so three texts must give
    // four parts. With any other count, such as when a text holds a line feed itself, the parts no
    // longer match their records and each text is decoded alone.
    if (decoded.size() == qsizetype(rawTexts.size()) + 1) {
        for (size_t k = 0; k < rawTexts.size(); ++k) texts[size_t(rawTexts[k].first)] = decoded[qsizetype(k)];
    } else {
        for (const auto& [i, raw] : rawTexts) texts[size_t(i)] = d.Decode(raw);
    }
    // Title fields show the drawing's title, before any formatting code is read.
    const QString title = d.TitleProperty();
    for (const auto& [i, raw] : rawTexts) texts[size_t(i)] = FillTitleFields(texts[size_t(i)], title);
    pointMode = d.HeaderValue("$PDMODE", 70).trimmed().toInt();
    pointSize = d.HeaderValue("$PDSIZE", 40).trimmed().toDouble();
    // Everything at once: the scene must not read the drawing's records later, when an edit
    // (a layout made for an export) may have moved them.
    for (size_t i = 0; i < blocks.size(); ++i) block(int(i));
    // Only buildText reads these, and it runs only while blocks are being prepared.
    texts.clear();
    texts.shrink_to_fit();
}

drawing_scene::StyleSource DrawingScene::Private::styleOf(const DxfRecord& e)
{
    StyleSource s;
    // The raw spelling is the key, which saves decoding the name for each entity. Spellings that
    // differ in case or blanks get ordinals of their own, and resolveLayers brings them to the
    // same table entry.
    const QByteArray layer = e.raw(8, "0");
    auto it = layerByRaw.constFind(layer);
    if (it == layerByRaw.constEnd()) {
        layerNames << d.Decode(layer.trimmed());
        it = layerByRaw.insert(layer, int(layerNames.size() - 1));
    }
    s.layer = *it;
    s.layerZero = layer.trimmed() == "0";
    s.aci = e.integer(62, 256);
    if (e.has(420)) {
        s.trueColor = true;
        // The group holds only red, green and blue, so the alpha byte is set here to make the
        // colour opaque.
        s.rgb = 0xFF000000u | QRgb(e.integer(420));
    }
    s.lineWeight = e.integer(370, -1);
    const QByteArray lt = e.raw(6).trimmed();
    // No line type at all means by layer, just like the explicit name; both names are compared
    // without regard to case.
    if (lt.isEmpty() || qstricmp(lt.constData(), "ByLayer") == 0) {
        s.lineType = -1;
    } else if (qstricmp(lt.constData(), "ByBlock") == 0) {
        s.lineType = -2;
    } else {
        auto lit = lineTypeByRaw.constFind(lt);
        if (lit == lineTypeByRaw.constEnd()) lit = lineTypeByRaw.insert(lt, lineTypeOrdinal(d.Decode(lt)));
        s.lineType = *lit;
    }
    // A zero or negative scale would leave no usable dash lengths, so it counts as 1.
    s.lineTypeScale = e.number(48, 1) > 0 ? e.number(48, 1) : 1;
    return s;
}

std::pair<double, double> DrawingScene::Private::arrowStyle(const QByteArray& dimStyle)
{
    auto it = arrowStyles.constFind(dimStyle);
    if (it != arrowStyles.constEnd()) return *it;
    // The header gives the starting values and the dimension style's entry replaces each one it
    // sets. A size that ends up zero or negative becomes 2.5, and such a scale 1. The pair is
    // cached under the raw style name.
    double size = d.HeaderValue("$DIMASZ", 40).trimmed().toDouble();
    double scale = d.HeaderValue("$DIMSCALE", 40).trimmed().toDouble();
    const int at = d.TableEntry("DIMSTYLE", d.Decode(dimStyle.isEmpty() ? QByteArray("Standard") : dimStyle.trimmed()));
    if (at >= 0) {
        const DxfRecord& s = d.records[size_t(at)];
        if (s.has(41)) size = s.number(41);
        if (s.has(40)) scale = s.number(40);
    }
    if (size <= 0) size = 2.5;
    if (scale <= 0) scale = 1;
    return *arrowStyles.insert(dimStyle, {size, scale});
}

// Prepares a block on first use and returns it as it stands otherwise. State 1 ends recursion: a
// block that inserts itself, directly or through others, meets its own empty box, so such an
// insert without attributes has nothing to draw and is dropped.
const drawing_scene::Block& DrawingScene::Private::block(int index)
{
    Block& b = blocks[size_t(index)];
    if (b.state != 0) return b;
    b.state = 1;
    std::vector<Item> items;
    items.reserve(b.records.size());
    for (int r : b.records) {
        Item item;
        if (!build(r, item)) continue;
        // The test for nan comes first, because a spoiled box would pass for an empty one below
        // and its entity would be dropped without being counted.
        if (item.box.nan || (!item.box.empty() && (!item.box.finite() || item.box.far()))) {
            ++skipped;
            const DxfRecord& e = d.records[size_t(r)];
            const QByteArray handle = e.handle().trimmed();
            skippedNames << QString::fromLatin1(e.type().trimmed()) +
                                (handle.isEmpty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(handle));
            continue;
        }
        if (item.box.empty()) continue; // nothing to draw
        items.push_back(std::move(item));
    }
    // The block may have grown meanwhile (a block first met in an insert): index again.
    Block& built = blocks[size_t(index)];
    built.items = std::move(items);
    built.box = Box();
    for (const Item& item : built.items) built.box.add(item.box);
    built.state = 2;
    return built;
}

// Run this after the last part has been added, as parts added later would not be covered by the
// box. Attributes have to be finished before the insert that holds them, since only their boxes
// are taken over.
void DrawingScene::Private::finish(Item& item)
{
    for (const QPolygonF& p : item.strokes) item.box.add(p);
    for (const QPolygonF& p : item.fills) item.box.add(p);
    if (item.area) item.box.add(item.areaTransform.map(QPolygonF(item.area->boundingRect())));
    for (const TextLayout& t : item.texts) {
        item.box.add(t.frame.map(QPolygonF(t.box)));
        if (t.backgroundKind != 0) item.box.add(t.frame.map(QPolygonF(t.background)));
    }
    for (const QPointF& p : item.dots) item.box.add(p);
    // Prepares the used block first if need be, so blocks are prepared from the innermost outwards
    // whatever their order in the list.
    for (const BlockUse& u : item.blocks) item.box.add(block(u.block).box.mapped(u.transform));
    for (const Item& a : item.attributes) item.box.add(a.box);
}

// Turns the vertices into a line along the middle, plus a filled band where widths are set.
void DrawingScene::Private::addPolyline(Item& item, const std::vector<PolyVertex>& points, bool closed, const QTransform& ocs)
{
    const QPolygonF poly = ocs.map(PolylinePoints(points, closed));
    if (poly.isEmpty()) return;
    // The centre line keeps a band narrower than a pixel in sight.
    item.strokes.push_back(poly);
    if (!HasWidth(points, closed)) return;
    QPainterPath band = WidePolylineOutline(points, closed);
    if (band.isEmpty()) return;
    // The band stays in the polyline's own plane and takes its transform along, whereas the line
    // above has been mapped already.
    item.area = std::make_shared<QPainterPath>(std::move(band));
    item.areaTransform = ocs;
}

// Works only while the decoded texts are there, that is during construction. Without content or
// layout the item stays empty, and block() drops it.
void DrawingScene::Private::buildText(const DxfRecord& e, int record, Item& item)
{
    const QString& content = texts[size_t(record)];
    if (content.isEmpty()) return;
    TextLayout layout = LayoutText(e, textStyle(e.raw(7)), content);
    if (layout.isEmpty()) return;
    // Single-line texts lie in the entity's own plane.
    if (!e.isType("MTEXT")) layout.frame = layout.frame * OcsTransform(e);
    item.texts.push_back(std::move(layout));
}

void DrawingScene::Private::buildPolyline(int record, Item& item)
{
    const DxfRecord& e = d.records[size_t(record)];
    const int flags = e.integer(70, 0);
    // The vertices follow the polyline directly, and the first record of another type ends them.
    std::vector<const DxfRecord*> vertices;
    for (size_t i = size_t(record) + 1; i < d.records.size() && d.records[i].isType("VERTEX"); ++i)
        vertices.push_back(&d.records[i]);
    if (flags & 64) {
        // A polyface mesh: its faces' visible edges (a negative index hides the edge after it).
        std::vector<QPointF> points;
        // In a polyface mesh, flag 64 marks a vertex that gives a position; a face record has flag
        // 128 without 64.
        for (const DxfRecord* v : vertices)
            if (v->integer(70, 0) & 64) points.emplace_back(v->number(10), v->number(20));
        for (const DxfRecord* v : vertices) {
            if ((v->integer(70, 0) & 128) == 0 || (v->integer(70, 0) & 64)) continue;
            const int idx[4] = {v->integer(71), v->integer(72), v->integer(73), v->integer(74)};
            int n = 0;
            while (n < 4 && idx[n] != 0) ++n;
            // Indices count from 1 and the last corner joins the first. For 1, 2, -3, 4 the edges
            // 1-2, 2-3 and 4-1 are drawn, while the edge from 3 to 4 is hidden by the minus sign.
            // Edges that point outside the vertex list are passed over.
            for (int k = 0; k < n; ++k) {
                const int a = std::abs(idx[k]), b = std::abs(idx[(k + 1) % n]);
                if (idx[k] < 0 || a < 1 || b < 1 || a > int(points.size()) || b > int(points.size())) continue;
                item.strokes.push_back(QPolygonF{points[size_t(a - 1)], points[size_t(b - 1)]});
            }
        }
        return;
    }
    if (flags & 16) {
        // A polygon mesh of M × N vertices: its rows and columns.
        const int m = std::max(1, e.integer(71, 1)), n = std::max(1, e.integer(72, 1));
        // The loops below index up to m * n - 1, so a mesh with fewer vertices than it announces
        // is left out as a whole. The product is taken in size_t to keep large counts from
        // overflowing an int.
        if (size_t(m) * size_t(n) > vertices.size()) return;
        for (int r = 0; r < m; ++r) {
            QPolygonF row;
            for (int c = 0; c < n; ++c) row << QPointF(vertices[size_t(r * n + c)]->number(10), vertices[size_t(r * n + c)]->number(20));
            // Flag 32 closes the mesh along its rows, flag 1 along its columns.
            if (flags & 32) row << row.first();
            item.strokes.push_back(row);
        }
        for (int c = 0; c < n; ++c) {
            QPolygonF column;
            for (int r = 0; r < m; ++r)
                column << QPointF(vertices[size_t(r * n + c)]->number(10), vertices[size_t(r * n + c)]->number(20));
            if (flags & 1) column << column.first();
            item.strokes.push_back(column);
        }
        return;
    }
    const bool is3d = flags & 8;
    std::vector<PolyVertex> points;
    // The polyline's own widths are those of every vertex that sets none.
    const double startWidth = is3d ? 0 : e.number(40, 0), endWidth = is3d ? 0 : e.number(41, startWidth);
    for (const DxfRecord* v : vertices) {
        if (v->integer(70, 0) & 16) continue; // a spline's frame point
        PolyVertex p{QPointF(v->number(10), v->number(20)), is3d ? 0.0 : v->number(42)};
        if (!is3d) {
            p.startWidth = v->number(40, startWidth);
            p.endWidth = v->number(41, endWidth);
        }
        points.push_back(p);
    }
    addPolyline(item, points, flags & 1, is3d ? QTransform() : OcsTransform(e));
}

void DrawingScene::Private::buildHatch(const DxfRecord& e, Item& item)
{
    HatchBoundary boundary = ReadHatchBoundary(e);
    if (boundary.path.isEmpty()) return;
    // The boundary and the pattern lie in the hatch's own plane.
    item.areaTransform = OcsTransform(e);
    item.area = std::make_shared<QPainterPath>(std::move(boundary.path));
    // The pattern stays null for a solid hatch, which paintItem takes as a plain fill.
    if (boundary.solid) return;
    auto def = std::make_shared<THatchDef>(boundary.pattern);
    double spacing = std::numeric_limits<double>::infinity();
    for (int i = 0; i < def->LineCount; ++i) {
        const THatchLine& l = def->Lines[i];
        const double a = l.Angle * M_PI / 180;
        // The distance between neighbouring lines is the part of the offset at right angles to
        // them. A line at 90 degrees with offset (3, 5) gives |-1 * 3 + 0 * 5| = 3, as the 5 only
        // shifts the next line along itself.
        const double step = std::abs(-std::sin(a) * l.Offset[0] + std::cos(a) * l.Offset[1]);
        if (step > 0) spacing = std::min(spacing, step);
    }
    item.pattern = def;
    // No usable step gives 0, which is below the limit in paintItem at every scale, so the hatch
    // is painted as a tone.
    item.patternSpacing = std::isfinite(spacing) ? spacing : 0;
}

// Fills the item from one record and returns false for entities that are invisible, of an
// unhandled type or lacking what they need. True does not promise anything to draw: an insert of
// an unknown block without attributes has an empty box, and block() sorts it out.
bool DrawingScene::Private::build(int record, Item& item)
{
    const DxfRecord& e = d.records[size_t(record)];
    if (e.integer(60, 0) == 1) return false; // invisible
    const QByteArray type = e.type();
    item.style = styleOf(e);
    if (type == "LINE") {
        item.strokes.push_back(QPolygonF{QPointF(e.number(10), e.number(20)), QPointF(e.number(11), e.number(21))});
    } else if (type == "CIRCLE" || type == "ARC") {
        const bool circle = type == "CIRCLE";
        const double r = e.number(40);
        item.strokes.push_back(OcsTransform(e).map(
            ArcPoints(QPointF(e.number(10), e.number(20)), r, circle ? 0 : e.number(50), circle ? 360 : e.number(51))));
    } else if (type == "ELLIPSE") {
        const double ratio = e.number(40, 1);
        double start = e.number(41, 0), end = e.number(42, 2 * M_PI);
        item.strokes.push_back(EllipsePoints({e.number(10), e.number(20), e.number(30)}, {e.number(11), e.number(21), e.number(31)},
                                             {e.number(210, 0), e.number(220, 0), e.number(230, 1)}, ratio, start, end));
    } else if (type == "LWPOLYLINE") {
        std::vector<PolyVertex> points;
        double constantWidth = 0;
        bool vertexWidths = false;
        // The groups are read in order: each group 10 begins a vertex and the groups after it fill
        // in that vertex. Vertex values ahead of the first group 10 have nowhere to go and are
        // skipped.
        for (Groups g(e); !g.atEnd();) {
            switch (g.code()) {
            case 10: points.push_back({QPointF(g.number(), 0), 0}); break;
            case 20:
                if (!points.empty()) points.back().point.setY(g.number());
                else g.skip();
                break;
            case 42:
                if (!points.empty()) points.back().bulge = g.number();
                else g.skip();
                break;
            case 40:
            case 41:
                if (!points.empty()) {
                    // The code has to be looked at before number() moves on to the next group.
                    const bool start = g.is(40);
                    const double w = g.number();
                    (start ? points.back().startWidth : points.back().endWidth) = w;
                    vertexWidths = vertexWidths || w != 0;
                } else {
                    g.skip();
                }
                break;
            case 43: constantWidth = g.number(); break;
            default: g.skip(); break;
            }
        }
        // The constant width counts where the vertices set none of their own.
        if (!vertexWidths)
            for (PolyVertex& p : points) p.startWidth = p.endWidth = constantWidth;
        addPolyline(item, points, e.integer(70, 0) & 1, OcsTransform(e));
    } else if (type == "POLYLINE") {
        buildPolyline(record, item);
    } else if (type == "SPLINE") {
        SplineData s;
        s.degree = e.integer(71, 3);
        s.closed = e.integer(70, 0) & 1;
        for (Groups g(e); !g.atEnd();) {
            switch (g.code()) {
            case 40: s.knots.push_back(g.number()); break;
            case 41: s.weights.push_back(g.number()); break;
            case 10: s.control.push_back(QPointF(g.number(), 0)); break;
            case 20:
                if (!s.control.empty()) s.control.back().setY(g.number());
                else g.skip();
                break;
            case 11: s.fit.push_back(QPointF(g.number(), 0)); break;
            case 21:
                if (!s.fit.empty()) s.fit.back().setY(g.number());
                else g.skip();
                break;
            // Each coordinate keeps the other one if it is already there, so the two halves of a
            // tangent may come in either order.
            case 12: s.startTangent = QPointF(g.number(), s.startTangent ? s.startTangent->y() : 0); break;
            case 22: s.startTangent = QPointF(s.startTangent ? s.startTangent->x() : 0, g.number()); break;
            case 13: s.endTangent = QPointF(g.number(), s.endTangent ? s.endTangent->y() : 0); break;
            case 23: s.endTangent = QPointF(s.endTangent ? s.endTangent->x() : 0, g.number()); break;
            default: g.skip(); break;
            }
        }
        const QPolygonF poly = SplinePoints(s);
        if (!poly.isEmpty()) item.strokes.push_back(poly);
    } else if (type == "SOLID" || type == "TRACE") {
        // The third and fourth corners cross over: 1, 2, 4, 3 is the outline.
        const QPointF p1(e.number(10), e.number(20)), p2(e.number(11), e.number(21)), p3(e.number(12), e.number(22));
        const QPointF p4 = e.has(13) ? QPointF(e.number(13), e.number(23)) : p3;
        item.fills.push_back(OcsTransform(e).map(QPolygonF{p1, p2, p4, p3}));
    } else if (type == "3DFACE") {
        const QPointF p[4] = {{e.number(10), e.number(20)},
                              {e.number(11), e.number(21)},
                              {e.number(12), e.number(22)},
                              e.has(13) ? QPointF(e.number(13), e.number(23)) : QPointF(e.number(12), e.number(22))};
        const int hidden = e.integer(70, 0);
        QPolygonF run;
        // Bit k hides the edge from corner k to the next, and visible neighbours are joined into
        // one stroke. With only bit 1 set (value 2), the strokes are p0-p1 and p2-p3-p0.
        for (int k = 0; k < 4; ++k) {
            if (hidden & (1 << k)) {
                if (run.size() >= 2) item.strokes.push_back(run);
                run.clear();
                continue;
            }
            if (run.isEmpty()) run << p[k];
            run << p[(k + 1) % 4];
        }
        if (run.size() >= 2) item.strokes.push_back(run);
    } else if (type == "POINT") {
        item.dots.push_back(QPointF(e.number(10), e.number(20)));
    } else if (type == "LEADER") {
        QPolygonF vertices;
        for (Groups g(e); !g.atEnd();) {
            if (g.is(10)) {
                // Read on its own line because C++ does not fix the order in which a call's
                // arguments are evaluated, and x has to be taken before y.
                const double x = g.number();
                vertices << QPointF(x, g.take(20));
            } else {
                g.skip();
            }
        }
        if (vertices.size() < 2) return false;
        QPolygonF line = vertices;
        // A curved leader runs through its vertices as fit points; with just two of them it stays
        // a straight line.
        if (e.integer(72, 0) == 1 && vertices.size() > 2) {
            SplineData s;
            s.fit.assign(vertices.begin(), vertices.end());
            line = SplinePoints(s);
        }
        item.strokes.push_back(line);
        if (e.integer(71, 1) != 0) {
            auto [size, scale] = arrowStyle(e.raw(3));
            // The leader's own dimension variables (XDATA "DSTYLE" of ACAD) come first.
            bool acad = false, dstyle = false;
            // A 1001 group names the application the following data belongs to, so another name
            // ends the ACAD part. Each variable is a pair, its number in 1070 and its value in the
            // 1040 right after, which is why the loop stops one group short of the end.
            for (size_t i = 0; i + 1 < e.groups.size(); ++i) {
                const DxfGroup& g = e.groups[i];
                if (g.code == 1001) acad = g.value.trimmed() == "ACAD";
                else if (acad && g.code == 1000) dstyle = g.value.trimmed() == "DSTYLE";
                else if (acad && dstyle && g.code == 1070 && e.groups[i + 1].code == 1040) {
                    const int variable = g.value.trimmed().toInt();
                    const double value = e.groups[i + 1].value.trimmed().toDouble();
                    if (variable == 41 && value > 0) size = value;
                    if (variable == 40 && value > 0) scale = value;
                }
            }
            // The arrow is size times scale long and a third of that wide: size 2.5 and scale 100
            // give a length of 250, with the base reaching about 41.7 to either side.
            size *= scale;
            const QPointF tip = vertices[0], towards = line.size() > 1 ? line[1] : vertices[1];
            const QLineF axis(tip, towards);
            // Two coinciding points give no direction, and dividing by their distance would spoil
            // the arrow's coordinates.
            if (axis.length() > 1e-12) {
                const QPointF u = (towards - tip) / axis.length();
                const QPointF n(-u.y(), u.x());
                const QPointF back = tip + u * size;
                item.fills.push_back(QPolygonF{tip, back + n * size / 6, back - n * size / 6});
            }
        }
    } else if (type == "TEXT" || type == "MTEXT" || type == "ATTDEF") {
        item.attdef = type == "ATTDEF";
        buildText(e, record, item);
    } else if (type == "HATCH") {
        buildHatch(e, item);
    } else if (type == "INSERT") {
        const int b = blockOfRaw(e.raw(2));
        if (b >= 0) {
            const QPointF base = blocks[size_t(b)].base;
            const int columns = std::max(1, e.integer(70, 1)), rows = std::max(1, e.integer(71, 1));
            const double columnStep = e.number(44, 0), rowStep = e.number(45, 0);
            const QTransform ocs = OcsTransform(e);
            long long copies = 0;
            // The limit counts copies over the whole array: of 200 columns and 100 rows, the first
            // 50 rows are placed.
            for (int r = 0; r < rows && copies < drawing_scene::kMaxCopies; ++r)
                for (int c = 0; c < columns && copies < drawing_scene::kMaxCopies; ++c, ++copies) {
                    // Each copy of an array sits in the instance's turned frame, unscaled.
                    QTransform t;
                    // QTransform applies the last call to a point first: move by the base, scale,
                    // step to the array cell, turn, move to the insertion point, and then the
                    // entity's plane. With base (1, 0), scale 2, a turn of 90 degrees and
                    // insertion at (10, 0), the point (3, 0) goes by (2, 0), (4, 0) and (0, 4) to
                    // (10, 4).
                    t.translate(e.number(10), e.number(20));
                    t.rotate(e.number(50));
                    t.translate(c * columnStep, r * rowStep);
                    t.scale(e.number(41, 1), e.number(42, 1));
                    t.translate(-base.x(), -base.y());
                    item.blocks.push_back({b, t * ocs});
                }
        }
        // Attributes are placed by their own coordinates, not by the insert's transform, so they
        // are kept beside the block uses. They are read even when the block is unknown.
        for (size_t i = size_t(record) + 1; i < d.records.size() && d.records[i].isType("ATTRIB"); ++i) {
            const DxfRecord& a = d.records[i];
            if (a.integer(70, 0) & 1) continue;
            Item attribute;
            attribute.style = styleOf(a);
            if (a.integer(60, 0) == 1) continue;
            buildText(a, int(i), attribute);
            // An attribute whose box is spoiled spoils the insert's box too, and the insert is
            // then skipped as a whole.
            finish(attribute);
            if (!attribute.texts.empty()) item.attributes.push_back(std::move(attribute));
        }
    } else if (type == "DIMENSION") {
        const int b = blockOfRaw(e.raw(2));
        if (b < 0) return false;
        // The dimension's picture is its anonymous block, drawn where it was made.
        QTransform t;
        // Group 12 shifts the block when it is present; otherwise it stays where it was drawn.
        if (e.has(12)) t.translate(e.number(12), e.number(22));
        item.blocks.push_back({b, t});
    } else {
        return false;
    }
    finish(item);
    return true;
}

// --- painting ---

namespace drawing_scene {

struct PaintContext {
    RenderOptions options;
    double pxPerMm = 1;
    QRgb foreground = 0xFF000000;
    std::vector<LayerLook> layers;
    // Filled on first use by line type ordinal. No value means not looked up yet, an empty list
    // means a continuous line.
    std::vector<std::optional<QList<double>>> dashes;
    double lineTypeScale = 1;
};

// A pen's dash pattern in device pixels for dashes given in drawing units scaled by s; empty
// for a continuous line, or when the pattern would be finer than the eye can tell.
QList<qreal> devicePattern(const QList<double>& dashes, double s, double unit, double& offset)
{
    offset = 0;
    struct Part {
        double length;
        bool drawn;
    };
    std::vector<Part> parts;
    double period = 0;
    // Positive lengths are dashes, negative ones gaps and zero a dot. Neighbours of the same kind
    // are joined, so dashes and gaps take turns.
    for (double v : dashes) {
        const double len = std::abs(v) * s;
        const bool drawn = v >= 0;
        period += len;
        if (!parts.empty() && parts.back().drawn == drawn) parts.back().length += len;
        else parts.push_back({len, drawn});
    }
    // Without both a dash and a gap, or with a repeat under 4 pixels, the line is drawn
    // continuous.
    if (parts.size() < 2 || period < 4) return {};
    // Start with a dash; the pattern keeps its phase through the offset.
    size_t first = 0;
    while (first < parts.size() && !parts[first].drawn) offset += parts[first++].length;
    if (first == parts.size()) return {};
    std::vector<Part> rotated(parts.begin() + long(first), parts.end());
    rotated.insert(rotated.end(), parts.begin(), parts.begin() + long(first));
    if (rotated.size() % 2 == 1) {
        // dash … dash: the last joins the first.
        rotated.front().length += rotated.back().length;
        offset += rotated.back().length;
        rotated.pop_back();
    }
    QList<qreal> out;
    // Qt measures dash patterns in pen widths, hence the division: 24 pixels with a pen of 2
    // become 12. The lower limits keep dots and very short gaps visible.
    for (const Part& p : rotated) out << std::max(p.drawn ? 1.0 : 0.5, p.length) / unit;
    // For {-3, 12} at scale 2 the parts are a gap of 6 and a dash of 24. The pattern is turned to
    // dash 24, gap 6, and the offset becomes 30 - 6 = 24, so the line still begins with its gap.
    offset = period - offset;
    offset /= unit;
    return out;
}

// Paints one space in one or more steps. The look of the layers and the list of items to paint are
// fixed when the job is made, and m_next remembers the place between steps.
class PaintJob : public DrawingScene::Job {
public:
    PaintJob(DrawingScene::Private& scene, int space, const QTransform& toDevice, double pxPerMm, QRgb foreground,
             const QRectF& area)
        : m_scene(scene), m_space(space), m_t(toDevice), m_area(area)
    {
        m_ctx.options = CurrentRenderOptions();
        m_ctx.pxPerMm = pxPerMm;
        m_ctx.foreground = foreground;
        // The area is compared with boxes mapped by toDevice, so it must be given in the same
        // device coordinates. An empty area leaves the box empty, which means no clipping:
        // everything is painted.
        if (!area.isEmpty()) {
            m_areaBox.add(area.left(), area.top());
            m_areaBox.add(area.right(), area.bottom());
        }
        resolveLayers();
        if (space < 0) return;
        m_underlay = m_scene.underlayOf(space);
        if (m_underlay && !m_areaBox.empty()) {
            Box picture;
            const QRectF r = m_underlay->Box();
            picture.add(r.left(), r.top());
            picture.add(r.right(), r.bottom());
            if (!picture.mapped(m_t).meets(m_areaBox)) m_underlay = nullptr;
        }
        const Block& b = m_scene.block(space);
        // Positions are kept in the order of the records, so later entities are painted over
        // earlier ones.
        m_order.reserve(b.items.size());
        for (size_t i = 0; i < b.items.size(); ++i)
            if (m_areaBox.empty() || b.items[i].box.mapped(m_t).meets(m_areaBox)) m_order.push_back(int(i));
    }

    // Returns true when nothing is left to paint, and at once for an unknown space. A budget of 0
    // paints everything in one call. The painter's state is restored at the end of each step.
    bool Step(QPainter& p, int budgetMs) override
    {
        if (m_space < 0) return true;
        QElapsedTimer timer;
        timer.start();
        const Block& b = m_scene.block(m_space);
        // Taken anew in every step, so each step follows the transform its painter has at that
        // moment.
        m_base = p.worldTransform();
        p.save();
        // Black and white is black and white only: no edges smoothed into greys.
        const bool smooth = m_ctx.options.drawMode != 1;
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setRenderHint(QPainter::TextAntialiasing, smooth);
        Inherit top;
        top.color = m_ctx.foreground;
        if (m_underlay) {
            // The picture first: everything drawn over the plan lies on it.
            PaintUnderlay(p, *m_underlay, m_t, m_ctx.options.drawMode);
            // Cleared so that a later step does not paint the picture over entities already drawn.
            m_underlay = nullptr;
        }
        while (m_next < m_order.size()) {
            paintItem(p, b.items[size_t(m_order[m_next++])], m_t, top, 0);
            // The clock is read only after every 16th item, so a step gets ahead even with a tiny
            // budget. One large insert counts as a single item and is not interrupted.
            if (budgetMs > 0 && (m_next & 15) == 0 && timer.elapsed() >= budgetMs) break;
        }
        p.restore();
        return m_next >= m_order.size();
    }

private:
    DrawingScene::Private& m_scene;
    int m_space;
    QTransform m_t;
    QRectF m_area;
    Box m_areaBox;
    PaintContext m_ctx;
    std::vector<int> m_order;
    size_t m_next = 0;
    const DrawingUnderlay* m_underlay = nullptr; // until it is painted
    QTransform m_base; // the painter's own transform, under the drawing's

    // Sets the transform afresh instead of adding to the current one, so each part of an item can
    // call it without undoing the last. The drawing's transform applies first, then the painter's
    // own.
    void place(QPainter& p, const QTransform& t) { p.setWorldTransform(t * m_base); }

    void resolveLayers()
    {
        const DxfDrawing& d = m_scene.d;
        QHash<QString, int> byName;
        // Read for each job, so a layer changed since the scene was made shows its new look
        // without preparing the geometry again.
        for (int i : d.TableEntries("LAYER")) byName.insert(d.Text(d.records[size_t(i)], 2).toUpper(), i);
        const QStringList names = m_scene.layerNames;
        m_ctx.layers.resize(size_t(names.size()));
        for (qsizetype k = 0; k < names.size(); ++k) {
            LayerLook& look = m_ctx.layers[size_t(k)];
            const int at = byName.value(names[k].toUpper(), -1);
            if (at < 0) continue;
            const DxfRecord& layer = d.records[size_t(at)];
            const int flags = layer.integer(70, 0);
            // A negative colour means the layer is off and flag 1 that it is frozen. Plotting also
            // leaves out layers with plot flag 0 and DEFPOINTS, which remain visible on screen.
            look.hidden = layer.integer(62, 7) < 0 || (flags & 1) ||
                          (m_ctx.options.plotting &&
                           (layer.integer(290, 1) == 0 ||
                            names[k].compare(QStringLiteral("DEFPOINTS"), Qt::CaseInsensitive) == 0));
            if (layer.has(420)) {
                look.foreground = false;
                look.color = 0xFF000000u | QRgb(layer.integer(420));
            } else {
                const int index = std::abs(layer.integer(62, 7));
                // Colour 7 stands for the view's foreground, so it is decided at paint time and
                // not taken from the colour table.
                look.foreground = index == 7;
                look.color = AciRgb(index);
            }
            look.weight = layer.integer(370, -3);
            const QString lt = d.Text(layer, 6);
            // A line type first met here gets a new ordinal, so making a job can add to the
            // scene's shared list of names.
            look.lineType = lt.isEmpty() ? -1 : m_scene.lineTypeOrdinal(lt);
        }
        const QByteArray ltscale = d.HeaderValue("$LTSCALE", 40).trimmed();
        m_ctx.lineTypeScale = ltscale.isEmpty() || ltscale.toDouble() <= 0 ? 1.0 : ltscale.toDouble();
    }

    // Needs an ordinal of 0 or more. The reference ends when a higher ordinal makes the list grow,
    // so use it before the next call.
    const QList<double>& dashesOf(int lineType)
    {
        if (size_t(lineType) >= m_ctx.dashes.size()) m_ctx.dashes.resize(size_t(lineType) + 1);
        std::optional<QList<double>>& slot = m_ctx.dashes[size_t(lineType)];
        if (!slot) slot = LineTypeDashes(m_scene.d, m_scene.lineTypeNames.value(lineType));
        return *slot;
    }

    // The layer an entity is drawn by: its own, but layer 0 inside a block is the layer the
    // instance stands on.
    const LayerLook* layerOf(const StyleSource& s, const Inherit& in) const
    {
        // The rule carries through nested inserts: a line on layer 0, in a block inserted on layer
        // 0 inside a block inserted on layer A, is drawn by layer A.
        if (in.inBlock && s.layerZero) return in.layer;
        return s.layer >= 0 && size_t(s.layer) < m_ctx.layers.size() ? &m_ctx.layers[size_t(s.layer)] : nullptr;
    }

    Look resolve(const StyleSource& s, const Inherit& in) const
    {
        Look look;
        const LayerLook* layer = layerOf(s, in);
        if (layer) look.hidden = layer->hidden;
        // Stays in force for colour 0, by block. At the top level it is the view's foreground.
        look.color = in.color;
        if (s.trueColor) {
            look.color = s.rgb;
        } else if (s.aci == 256) {
            look.color = !layer || layer->foreground ? m_ctx.foreground : layer->color;
        } else if (s.aci != 0) {
            look.color = std::abs(s.aci) == 7 ? m_ctx.foreground : AciRgb(std::abs(s.aci));
        }
        // By layer is settled first, so that the layer's own value then goes through the same
        // rules. By block takes the instance's weight, other negative values give 0.25 mm, and 35
        // means 0.35 mm.
        const int w = s.lineWeight == -1 ? (layer ? layer->weight : -3) : s.lineWeight;
        look.weightMm = w == -2 ? in.weightMm : w < 0 ? 0.25 : w / 100.0;
        if (s.lineType == -1) look.lineType = layer ? layer->lineType : -1;
        else if (s.lineType == -2) look.lineType = in.lineType;
        else look.lineType = s.lineType;
        look.dashScale = s.lineTypeScale * m_ctx.lineTypeScale;
        look.color = drawModeColor(look.color, m_ctx.options.drawMode);
        return look;
    }

    // Width in device pixels: 0.35 mm at 4 pixels per millimetre is 1.4. A weight of 0 takes the
    // width set in the options instead, never below 0.
    double penWidth(const Look& look) const
    {
        return look.weightMm > 0 ? look.weightMm * m_ctx.pxPerMm : std::max(m_ctx.options.nullLineWidth, 0.0);
    }

    void setPen(QPainter& p, const Look& look, double s)
    {
        QPen pen{QColor::fromRgb(look.color)};
        const double width = penWidth(look);
        pen.setWidthF(width);
        // A cosmetic pen keeps its width in pixels whatever the transform, so zooming does not
        // thicken lines. The dash lengths have to be scaled by hand for the same reason.
        pen.setCosmetic(true);
        // Flat ends add nothing to a dash, so short gaps are not closed by the caps.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        if (look.lineType >= 0) {
            const QList<double>& dashes = dashesOf(look.lineType);
            if (!dashes.isEmpty()) {
                double offset = 0;
                const QList<qreal> pattern = devicePattern(dashes, s * look.dashScale, std::max(width, 1.0), offset);
                if (!pattern.isEmpty()) {
                    pen.setDashPattern(pattern);
                    pen.setDashOffset(offset);
                }
            }
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }

    QRgb runColor(const TextRun& r, QRgb entity) const
    {
        // A run with a colour of its own still has to go through the draw mode; the entity's
        // colour has been through it already.
        if (r.colorKind == 1) return drawModeColor(r.aci == 7 ? m_ctx.foreground : AciRgb(r.aci), m_ctx.options.drawMode);
        if (r.colorKind == 2) return drawModeColor(0xFF000000u | r.rgb, m_ctx.options.drawMode);
        return entity;
    }

    void paintText(QPainter& p, const TextLayout& layout, const QTransform& t, const Look& look)
    {
        const QTransform m = layout.frame * t;
        const double s = scaleOf(m);
        if (layout.backgroundKind != 0 && !layout.background.isEmpty()) {
            // The fill under the text: its colour, or the view's (the foreground's inverse).
            QRgb fill = layout.backgroundKind == 1   ? (layout.backgroundAci == 7 ? m_ctx.foreground : AciRgb(layout.backgroundAci))
                        : layout.backgroundKind == 2 ? 0xFF000000u | layout.backgroundRgb
                                                     : 0xFF000000u | (~m_ctx.foreground & 0xFFFFFF);
            // Black and white keeps the text readable on the paper's white.
            fill = m_ctx.options.drawMode == 1 ? qRgb(255, 255, 255) : drawModeColor(fill, m_ctx.options.drawMode);
            place(p, m);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgb(fill));
            p.drawRect(layout.background);
            p.setBrush(Qt::NoBrush);
        }
        for (const TextRun& r : layout.runs) {
            // The letter height in pixels decides how a run is drawn: nothing below 0.4, a plain
            // stroke below 3, real letters from there on. A height of 2.5 units at one pixel per
            // unit gives a stroke 1.5 pixels thick.
            const double px = r.height * s;
            if (px < 0.4 || !std::isfinite(px)) continue;
            const QRgb color = runColor(r, look.color);
            if (r.stackPart == 3 && r.text.isEmpty()) {
                // A fraction's bar.
                QPen pen{QColor::fromRgb(color)};
                pen.setCosmetic(true);
                pen.setWidthF(std::max(1.0, px / 12));
                p.setPen(pen);
                place(p, m);
                p.drawLine(QPointF(r.x, r.baseline), QPointF(r.x + r.width, r.baseline));
                continue;
            }
            if (px < 3) {
                // Too small to read: a stroke where the letters stand, as the CAD viewers do.
                QPen pen{QColor::fromRgb(color)};
                pen.setCosmetic(true);
                pen.setWidthF(std::max(0.5, px * 0.6));
                p.setPen(pen);
                place(p, m);
                p.drawLine(QPointF(r.x, r.baseline + r.height / 2), QPointF(r.x + r.width, r.baseline + r.height / 2));
                continue;
            }
            const RunFont& font = FontOfRun(r.family, r.bold, r.italic);
            // Scales the font so that its capitals are as high as the run asks. The minus in the
            // scale below turns the letters upright, because Qt draws text with y downwards while
            // the layout counts it upwards.
            const double unit = r.height / font.capHeight;
            QTransform local;
            local.translate(r.x, r.baseline);
            local.scale(unit * r.widthFactor, -unit);
            if (r.oblique != 0) local.shear(-std::tan(r.oblique * M_PI / 180), 0);
            place(p, local * m);
            p.setFont(font.font);
            p.setPen(QColor::fromRgb(color));
            if (r.tracking != 1) {
                // Letters spaced out (or drawn closer) one by one.
                double at = 0;
                // A character outside the basic plane takes two QChars; both are drawn and
                // advanced as one letter, as half a pair would show no valid character.
                for (qsizetype i = 0; i < r.text.size(); ++i) {
                    const qsizetype n = r.text.at(i).isHighSurrogate() && i + 1 < r.text.size() ? 2 : 1;
                    const QString letter = r.text.mid(i, n);
                    p.drawText(QPointF(at, 0), letter);
                    at += font.advance(letter) * r.tracking;
                    i += n - 1;
                }
            } else {
                p.drawText(QPointF(0, 0), r.text);
            }
            if (r.underline || r.overline || r.strike) {
                QPen pen{QColor::fromRgb(color)};
                pen.setCosmetic(true);
                pen.setWidthF(std::max(1.0, px / 12));
                p.setPen(pen);
                // Back to the layout's frame, since the letters were drawn in the font's own
                // units.
                place(p, m);
                const auto rule = [&](double y) { p.drawLine(QPointF(r.x, y), QPointF(r.x + r.width, y)); };
                if (r.underline) rule(r.baseline - r.height * 0.2);
                if (r.overline) rule(r.baseline + r.height * 1.2);
                if (r.strike) rule(r.baseline + r.height * 0.5);
            }
        }
    }

    void paintDots(QPainter& p, const std::vector<QPointF>& dots, const QTransform& t, const Look& look)
    {
        const int mode = m_scene.pointMode;
        if ((mode & 31) == 1) return;
        // Symbols are drawn in device coordinates, so they stay upright and undistorted when the
        // block around them is turned or stretched.
        place(p, QTransform());
        QPen pen{QColor::fromRgb(look.color)};
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::RoundCap);
        // A positive size is in drawing units and grows with the zoom. Otherwise symbols are 10
        // pixels across at any scale.
        const double size = m_scene.pointSize > 0 ? m_scene.pointSize * scaleOf(t) : 10;
        for (const QPointF& point : dots) {
            const QPointF c = t.map(point);
            // Symbols smaller than 2 pixels get a dot as well, which keeps them in sight when
            // zoomed far out.
            if ((mode & 31) == 0 || size < 2) {
                pen.setWidthF(std::max(2.0, penWidth(look)));
                p.setPen(pen);
                p.drawPoint(c);
            }
            pen.setWidthF(std::max(1.0, penWidth(look)));
            p.setPen(pen);
            const double h = size / 2;
            switch (mode & 31) {
            case 2:
                p.drawLine(c - QPointF(h, 0), c + QPointF(h, 0));
                p.drawLine(c - QPointF(0, h), c + QPointF(0, h));
                break;
            case 3:
                p.drawLine(c - QPointF(h, h), c + QPointF(h, h));
                p.drawLine(c - QPointF(h, -h), c + QPointF(h, -h));
                break;
            case 4: p.drawLine(c, c - QPointF(0, h)); break;
            default: break;
            }
            // The circle and the square come on top of the inner sign: mode 34 is 32 + 2, a plus
            // in a circle.
            if (mode & 32) p.drawEllipse(c, h, h);
            if (mode & 64) p.drawRect(QRectF(c - QPointF(h, h), c + QPointF(h, h)));
        }
    }

    // Paints an item, and through its block uses the items inside, with t leading from the item's
    // coordinates to the device. Every part sets its own transform, pen and brush, so nothing
    // relies on what the part before it left in the painter.
    void paintItem(QPainter& p, const Item& item, const QTransform& t, const Inherit& in, int depth)
    {
        if (depth > kMaxDepth) return;
        if (item.attdef && depth > 0) return;
        if (!m_areaBox.empty() && !item.box.mapped(t).meets(m_areaBox)) return;
        const Look look = resolve(item.style, in);
        // Returning here leaves out the block uses and attributes too, so an insert on a hidden
        // layer hides all that would be drawn through it, even entities on visible layers.
        if (look.hidden) return;
        const double s = scaleOf(t);
        if (!item.strokes.empty()) {
            place(p, t);
            setPen(p, look, s);
            for (const QPolygonF& stroke : item.strokes) p.drawPolyline(stroke);
        }
        if (!item.fills.empty()) {
            place(p, t);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgb(look.color));
            for (const QPolygonF& fill : item.fills) p.drawPolygon(fill, Qt::OddEvenFill);
        }
        if (item.area) {
            place(p, item.areaTransform * t);
            if (!item.pattern) {
                // Without a pattern the area is a solid hatch or the band of a wide polyline. With
                // one, a spacing of 3 units at half a pixel per unit makes 1.5 pixels, under the
                // limit of 2, and gives the tone.
                p.fillPath(*item.area, QColor::fromRgb(look.color));
            } else if (item.patternSpacing * s < 2) {
                // Pattern lines closer than the pixels: the tone they would give.
                QColor tone = QColor::fromRgb(look.color);
                tone.setAlpha(110);
                p.fillPath(*item.area, tone);
            } else {
                QPen pen{QColor::fromRgb(look.color)};
                pen.setCosmetic(true);
                // Pattern lines are at most one pixel wide, so that heavy weights do not fill the
                // space between them.
                pen.setWidthF(std::min(penWidth(look), 1.0));
                p.setPen(pen);
                PaintHatchLines(p, *item.pattern, *item.area, 0, 1);
            }
        }
        for (const TextLayout& text : item.texts) paintText(p, text, t, look);
        if (!item.dots.empty()) paintDots(p, item.dots, t, look);
        if (!item.blocks.empty()) {
            // What the block's entities may take by block is the insert's resolved look, so
            // inheritance passes down level by level. The values follow the order of the fields in
            // Inherit.
            const Inherit inner{look.color, look.weightMm, look.lineType, true, layerOf(item.style, in)};
            for (const BlockUse& use : item.blocks) {
                const Block& b = m_scene.block(use.block);
                const QTransform bt = use.transform * t;
                // Tested for each copy, so a large array costs little when only a few of its
                // copies lie in the area.
                if (!m_areaBox.empty() && !b.box.mapped(bt).meets(m_areaBox)) continue;
                for (const Item& inside : b.items) paintItem(p, inside, bt, inner, depth + 1);
            }
        }
        // Painted as neighbours of the insert: with its transform, the look inherited from outside
        // and the same depth, so they neither follow the block's placement nor count as a level.
        for (const Item& attribute : item.attributes) paintItem(p, attribute, t, in, depth);
    }
};

} // namespace drawing_scene

DrawingScene::DrawingScene(const DxfDrawing& drawing) : d(std::make_unique<Private>(drawing)) {}

DrawingScene::~DrawingScene() = default;

const DxfDrawing& DrawingScene::Drawing() const { return d->d; }

int DrawingScene::SkippedEntities() const { return d->skipped; }

QStringList DrawingScene::SkippedEntityNames() const { return d->skippedNames; }

// Measures the prepared boxes without looking at layers, so entities on hidden layers count too.
// An unknown space gives a box nothing was added to.
TDrawingBox DrawingScene::Extents(const QByteArray& blockRecord) const
{
    TDrawingBox box;
    const int space = d->spaceOf(blockRecord);
    if (space < 0) return box;
    const drawing_scene::Block& b = d->block(space);
    for (const drawing_scene::Item& item : b.items) {
        if (item.box.empty()) continue;
        box.Extend(item.box.x0, item.box.y0);
        box.Extend(item.box.x1, item.box.y1);
    }
    if (const DrawingUnderlay* u = d->underlayOf(space)) {
        const QRectF r = u->Box();
        box.Extend(r.left(), r.top());
        box.Extend(r.right(), r.bottom());
    }
    return box;
}

std::unique_ptr<DrawingScene::Job> DrawingScene::Start(const QTransform& toDevice, double pixelsPerMm,
                                                       const QByteArray& blockRecord, QRgb foreground,
                                                       const QRectF& area) const
{
    return std::make_unique<drawing_scene::PaintJob>(*d, d->spaceOf(blockRecord), toDevice, pixelsPerMm, foreground, area);
}

void DrawingScene::Paint(QPainter& painter, const QTransform& toDevice, double pixelsPerMm,
                         const QByteArray& blockRecord, QRgb foreground, const QRectF& area) const
{
    // A budget of 0 sets no time limit, so this single step finishes the job before it is
    // destroyed.
    Start(toDevice, pixelsPerMm, blockRecord, foreground, area)->Step(painter, 0);
}

} // namespace cad
