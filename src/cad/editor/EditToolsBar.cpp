/*
 * Builds the element editor's tool bar: an on/off switch, buttons for drawing, copying and
 * deleting, and combo boxes for layer, colour, line type, line weight, text style and text height.
 * A click or an Alt shortcut goes through the connector to the manager, and the manager's events
 * come back through the handlers that panels and boxes add in their base constructors. While an
 * entity is handled, the boxes write their choice into its DXF groups or show what those groups
 * hold. They save their selection before an edit starts and put it back when it stops. The
 * handlers capture raw pointers and are removed in the destructors, so the connector has to
 * outlive the widgets.
 */
#include "cad/editor/EditToolsBar.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/PlanRecords.h"
#include "core/session/Messages.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPicture>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace cad {

namespace {

// The published 256-colour index palette of DXF drawings (0xRRGGBB).
const unsigned kPalette[256] = {
#include "cad/editor/AciPalette.inc"
};

// The tool images of our own: 0 circle, 1 line, 2 polyline, 3 rectangle, 4 text,
// 5 multiline text, 7 editor, 8 copy, 9 delete.
QIcon toolIcon(int image)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 120), 2));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    switch (image) {
    case 0: p.drawEllipse(QRect(4, 4, 16, 16)); break;
    case 1: p.drawLine(4, 20, 20, 4); break;
    case 2: p.drawPolyline(QPolygon({QPoint(3, 20), QPoint(9, 6), QPoint(15, 16), QPoint(21, 4)})); break;
    case 3: p.drawRect(QRect(4, 6, 16, 12)); break;
    case 4: p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T")); break;
    case 5:
        p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("A"));
        p.drawLine(4, 21, 20, 21);
        break;
    case 7:
        p.drawLine(5, 19, 18, 6);
        p.drawLine(5, 19, 4, 20);
        p.drawRect(QRect(3, 21, 18, 1));
        break;
    case 8:
        p.drawRect(QRect(4, 4, 11, 11));
        p.drawRect(QRect(9, 9, 11, 11));
        break;
    case 9:
        p.setPen(QPen(QColor(180, 20, 20), 3));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
        break;
    // A number without a case, such as 6, gives a fully transparent icon, not a null one.
    default: break;
    }
    return QIcon(pixmap);
}

// Items: the sample in the first SampleWidth pixels, the text 7 pixels after it.
class SampleDelegate : public QStyledItemDelegate {
public:
    // The box is the parent and so frees the delegate; setItemDelegate does not take ownership.
    explicit SampleDelegate(TcdCadCustomComboBox* box) : QStyledItemDelegate(box), m_box(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? QColor(166, 202, 240) : option.palette.color(QPalette::Base));
        const QRect sample(option.rect.left(), option.rect.top(), m_box->SampleWidth, option.rect.height());
        // The inner save shields the text from whatever pen and brush DrawSample leaves behind.
        // The pen is set beforehand because the line weight sample draws in the painter's current
        // pen colour, which has to turn white on a selected row.
        painter->save();
        painter->setPen(selected ? Qt::white : option.palette.color(QPalette::Text));
        m_box->DrawSample(*painter, sample, index.row());
        painter->restore();
        painter->setPen(selected ? Qt::white : option.palette.color(QPalette::Text));
        painter->drawText(QRect(option.rect.left() + m_box->SampleWidth + 7, option.rect.top() + 2,
                                option.rect.width() - m_box->SampleWidth - 7, option.rect.height() - 2),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Widened by the same SampleWidth + 7 that paint puts before the text, so the two have to
        // change together. With a SampleWidth of 40 the text starts 47 pixels from the left edge.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 20));
        s.setWidth(s.width() + m_box->SampleWidth + 7);
        return s;
    }

private:
    TcdCadCustomComboBox* m_box;
};

// Draws a centred square of about two thirds of the area's height: 20 pixels give a half side of 6
// and a square of 12 by 12. The cross is white, but grey on a white square, where it would vanish.
// The pen and brush stay changed, so the caller has to restore them.
void swatch(QPainter& p, const QRect& area, const QColor& colour, bool crossed)
{
    const int half = std::max(2, area.height() / 3);
    const QRect r(area.center().x() - half, area.center().y() - half, 2 * half, 2 * half);
    p.setBrush(colour);
    p.drawRect(r);
    if (crossed) {
        p.setPen(colour == Qt::white ? QColor(128, 128, 128) : Qt::white);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
    }
}

// Splits 0xRRGGBB into its bytes: 0xA6CAF0 becomes (166, 202, 240).
QColor rgbColour(unsigned rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// Looks the layer up in the drawing's LAYER table and turns its colour index into a colour; grey
// when there is no drawing or no such layer. In those cases off is left untouched, so the caller
// has to preset it.
QColor layerColour(const DxfDrawing* d, const QString& layer, bool* off = nullptr)
{
    if (!d) return Qt::gray;
    const int i = d->TableEntry("LAYER", layer);
    if (i < 0) return Qt::gray;
    const DxfRecord& r = d->records[size_t(i)];
    const int aci = r.integer(62, 7);
    // In DXF a negative colour number marks a layer that is switched off, and bit 1 of group 70 a
    // frozen one. The colour itself is the absolute value: 62 = -3 reports off and still yields
    // palette entry 3.
    if (off) *off = aci < 0 || (r.integer(70) & 1);
    const int index = std::abs(aci);
    // Index 7 stands for black or white depending on the background, so it is shown as black here,
    // as are numbers outside 1 to 255.
    return index >= 1 && index <= 255 && index != 7 ? rgbColour(kPalette[index]) : QColor(Qt::black);
}

} // namespace

// --- panels ---

TcdCustomToolsPanel::TcdCustomToolsPanel(TcdEditManagerConnect* connect, QWidget* parent)
    : QWidget(parent), Connect(connect)
{
    // The lambda runs only when an event arrives, after construction has finished, so the call
    // reaches the derived class's EditorEvent. The object's address is the key under which the
    // destructor removes the handler.
    Connect->AddHandler(this, [this](TEditManagerEvent e, DxfRecord* r) { EditorEvent(e, r); });
}

TcdCustomToolsPanel::~TcdCustomToolsPanel() { Connect->RemoveHandler(this); }

TcdStateToolsPanel::TcdStateToolsPanel(TcdEditManagerConnect* connect, QWidget* parent)
    : TcdCustomToolsPanel(connect, parent)
{
    setObjectName(QStringLiteral("StatePanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Button = new QToolButton;
    Button->setObjectName(QStringLiteral("EditorButton"));
    Button->setText(QStringLiteral("Редактор"));
    Button->setToolTip(QStringLiteral("Включити/виключити редактор"));
    Button->setIcon(toolIcon(7));
    Button->setCheckable(true);
    Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Button->setProperty("tag", 0);
    bar->addWidget(Button);
    layout->addWidget(bar);
    // The tag remembers the state apart from the button's own check mark, which Qt has already
    // flipped by the time clicked is emitted. The tag is turned over, the check mark is set to
    // agree with it, and the manager is told last. An emEnabledChange event sets both again from
    // the manager's actual state.
    QObject::connect(Button, &QToolButton::clicked, this, [this] {
        const int tag = Button->property("tag").toInt() == 0 ? 1 : 0;
        Button->setProperty("tag", tag);
        Button->setChecked(tag == 1);
        Connect->SetEnabled(tag == 1);
    });
}

void TcdStateToolsPanel::EditorEvent(TEditManagerEvent event, DxfRecord*)
{
    switch (event) {
    case emActiveChange: Button->setEnabled(Connect->Manager && Connect->Manager->Active); break;
    case emEnabledChange: {
        const bool on = Connect->Manager && Connect->Manager->Enabled;
        Button->setChecked(on);
        Button->setProperty("tag", on ? 1 : 0);
        break;
    }
    case emAfterEditorStop: Button->setEnabled(true); break;
    // The switch cannot be clicked from the start of an edit until emAfterEditorStop enables it
    // again.
    case emBeforeEditorStart: Button->setEnabled(false); break;
    default: break;
    }
}

TcdSimpleDrawToolsPanel::TcdSimpleDrawToolsPanel(TcdEditManagerConnect* connect, QWidget* parent)
    : TcdCustomToolsPanel(connect, parent)
{
    setObjectName(QStringLiteral("DrawPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    ToolBar = new QToolBar;
    ToolBar->setObjectName(QStringLiteral("DrawTools"));
    ActionBar = new QToolBar;
    ActionBar->setObjectName(QStringLiteral("DrawActions"));
    // A positive tag is an element code, which makes the button checkable and puts it on the
    // drawing bar. Negative tags are actions that Clicked recognises by number, so a new action
    // needs a branch there too.
    const struct {
        int tag, image;
        const char *name, *hint;
    } tools[] = {{6, 0, "CircleTool", "Коло (Alt+C)"},          {3, 1, "LineTool", "Лінія (Alt+L)"},
                 {9, 2, "PolylineTool", "Полілінія (Alt+P)"},   {10, 3, "RectangleTool", "Прямокутник (Alt+R)"},
                 {19, 4, "TextTool", "Текст (Alt+T)"},          {17, 5, "MTextTool", "Багаторядковий текст (Alt+M)"},
                 {-11, 8, "CopyTool", "Копіювати елемент"},     {-10, 9, "DeleteTool", "Видалити елемент (Delete)"}};
    for (const auto& t : tools) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(t.name));
        b->setIcon(toolIcon(t.image));
        b->setToolTip(QString::fromUtf8(t.hint));
        b->setCheckable(t.tag > 0);
        b->setProperty("tag", t.tag);
        QObject::connect(b, &QToolButton::clicked, this, [this, b] { Clicked(b); });
        (t.tag > 0 ? ToolBar : ActionBar)->addWidget(b);
    }
    ToolBar->addSeparator();
    // Every button in sight: the bars are not squeezed into their overflow menus.
    for (QToolBar* bar : {ToolBar, ActionBar}) bar->setMinimumWidth(bar->sizeHint().width());
    layout->addWidget(ToolBar);
    layout->addWidget(ActionBar);
    // Sets the starting state by hand, since the handler hears only of later events.
    UpdateButtons(false);
}

// Searches the drawing bar first, then the action bar; null when no button carries the tag. The
// validity test passes over tool buttons without a tag, such as a tool bar's own overflow button,
// whose missing tag would otherwise read as 0.
QToolButton* TcdSimpleDrawToolsPanel::ButtonOfTag(int tag) const
{
    for (QToolBar* bar : {ToolBar, ActionBar})
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->property("tag").isValid() && b->property("tag").toInt() == tag) return b;
    return nullptr;
}

void TcdSimpleDrawToolsPanel::Clicked(QToolButton* button)
{
    const int tag = button->property("tag").toInt();
    if (tag == -11)
        Connect->CopyCadEntity();
    else if (tag == -10)
        Connect->DeleteCadEntity();
    else
        Connect->SetNewEntityType(KindOfElementCode(tag));
}

// The way in for the keyboard shortcuts. Calling Clicked directly skips the toggling that a mouse
// click does, so the check mark is set here first. It has to come before Clicked, because
// UpdateButtons tells the tool in use from the others by its check mark once an edit starts. A
// disabled or unknown button is ignored.
void TcdSimpleDrawToolsPanel::PressTool(int code)
{
    QToolButton* b = ButtonOfTag(code);
    if (!b || !b->isEnabled()) return;
    if (b->isCheckable()) b->setChecked(true);
    Clicked(b);
}

// Outside an edit the drawing tools are released and enabled, and copy and delete are disabled.
// During an edit it is the other way round, except that the checked tool keeps its enabled state
// so that it goes on showing what is being drawn. With the editor switched off, both bars are
// disabled in either case.
void TcdSimpleDrawToolsPanel::UpdateButtons(bool editing)
{
    const bool enabled = Connect->Manager && Connect->Manager->Enabled;
    for (QToolButton* b : ToolBar->findChildren<QToolButton*>()) {
        if (!b->property("tag").isValid()) continue;
        if (!editing) b->setChecked(false);
        if (!b->isChecked()) b->setEnabled(!editing && enabled);
        if (!enabled) b->setEnabled(false);
    }
    for (QToolButton* b : ActionBar->findChildren<QToolButton*>()) {
        if (!b->property("tag").isValid()) continue;
        b->setChecked(false);
        b->setEnabled(editing && enabled);
    }
}

void TcdSimpleDrawToolsPanel::EditorEvent(TEditManagerEvent event, DxfRecord*)
{
    switch (event) {
    case emEnabledChange: UpdateButtons(Connect->Manager && Connect->Manager->Active); break;
    case emAfterEditorStop: UpdateButtons(false); break;
    case emBeforeEditorStart: UpdateButtons(true); break;
    default: break;
    }
}

TcdMainPropToolsPanel::TcdMainPropToolsPanel(TcdEditManagerConnect* connect, QWidget* parent)
    : TcdCustomToolsPanel(connect, parent)
{
    setObjectName(QStringLiteral("MainPropPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    LayerBox = new TcdLayerComboBox(connect, this);
    LayerBox->setObjectName(QStringLiteral("LayerBox"));
    ColorBox = new TcdColorComboBox(connect, this);
    ColorBox->setObjectName(QStringLiteral("ColorBox"));
    LTypeBox = new TcdLTypeComboBox(connect, this);
    LTypeBox->setObjectName(QStringLiteral("LTypeBox"));
    LWeightBox = new TcdLWeightComboBox(connect, this);
    LWeightBox->setObjectName(QStringLiteral("LWeightBox"));
    // FillItems is called here and not in the base constructor, where a virtual call would not
    // reach the derived boxes yet.
    for (TcdCadCustomComboBox* box : std::initializer_list<TcdCadCustomComboBox*>{LayerBox, ColorBox, LTypeBox, LWeightBox}) {
        box->FillItems();
        layout->addWidget(box);
    }
    // Connected only after the boxes are filled, so that filling does not trigger LayerChange for
    // each intermediate index. The direct call that follows passes on the initial layer once.
    QObject::connect(LayerBox, &QComboBox::currentIndexChanged, this, [this] { LayerChange(); });
    LayerChange();
}

// Hands the chosen layer to the boxes, whose ByLayer items draw their samples with that layer's
// colour, line type and weight.
void TcdMainPropToolsPanel::LayerChange()
{
    const QString layer = LayerBox->SelectedLayer();
    for (TcdCadCustomComboBox* box : std::initializer_list<TcdCadCustomComboBox*>{LayerBox, ColorBox, LTypeBox, LWeightBox})
        box->SetLayer(layer);
}

TcdTextPropToolsPanel::TcdTextPropToolsPanel(TcdEditManagerConnect* connect, QWidget* parent)
    : TcdCustomToolsPanel(connect, parent)
{
    setObjectName(QStringLiteral("TextPropPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    TextStyleBox = new TcdTextStyleComboBox(connect, this);
    TextStyleBox->setObjectName(QStringLiteral("TextStyleBox"));
    TextHeightBox = new TcdTextHeightComboBox(connect, this);
    TextHeightBox->setObjectName(QStringLiteral("TextHeightBox"));
    TextStyleBox->FillItems();
    TextHeightBox->FillItems();
    layout->addWidget(TextStyleBox);
    layout->addWidget(TextHeightBox);
}

// --- boxes ---

TcdCadCustomComboBox::TcdCadCustomComboBox(TcdEditManagerConnect* connect, QWidget* parent)
    : QComboBox(parent), Connect(connect)
{
    Connect->AddHandler(this, [this](TEditManagerEvent e, DxfRecord* r) { EditorEvent(e, r); });
    setItemDelegate(new SampleDelegate(this));
    setMinimumWidth(150);
}

TcdCadCustomComboBox::~TcdCadCustomComboBox() { Connect->RemoveHandler(this); }

// Null when the connector has no manager; the FillItems methods allow for that.
DxfDrawing* TcdCadCustomComboBox::Drawing() const { return Connect->Manager ? Connect->Manager->Drawing() : nullptr; }

// Reading an entity moves the selection to that entity's properties. Saving it at the start of an
// edit and restoring it at the stop brings back the user's own choice afterwards. Events without
// an entity change nothing in the set and get cases.
void TcdCadCustomComboBox::EditorEvent(TEditManagerEvent event, DxfRecord* entity)
{
    switch (event) {
    case emSetPropNew:
    case emSetPropEdit:
        if (entity) ApplyToEntity(entity);
        break;
    case emGetProp:
        if (entity) ReadFromEntity(entity);
        break;
    case emAfterEditorStop: RestoreSelection(); break;
    case emBeforeEditorStart: SaveSelection(); break;
    default: break;
    }
}

// Qt emits nothing when the index is set to its present value, yet LayerChange depends on the
// signal to pass the layer on to the other boxes.
void TcdCadCustomComboBox::RestoreSelection()
{
    // The change handler runs even when the index stays.
    if (currentIndex() == SavedIndex)
        Q_EMIT currentIndexChanged(SavedIndex);
    else
        setCurrentIndex(SavedIndex);
}

void TcdCadCustomComboBox::SetLayer(const QString& layer)
{
    Layer = layer;
    update();
}

// Guards the group numbers that mean something else in other entities: group 40 is the height of a
// text but the radius of a circle, so without this test a chosen text height would resize circles.
bool TcdCadCustomComboBox::IsTextEntity(const DxfRecord* entity)
{
    if (!entity) return false;
    const int kind = TcdEditManager::EntityKind(*entity);
    return kind == 16 || kind == 18 || kind == 19 || kind == 20;
}

// Refills the list when the number of layers in the drawing has changed since the last filling,
// and finds the former selection again by name. This has to come before the base class handles the
// event, so that ReadFromEntity can already find a new layer among the items.
void TcdLayerComboBox::EditorEvent(TEditManagerEvent event, DxfRecord* entity)
{
    const DxfDrawing* d = Drawing();
    if ((event == emSetPropNew || event == emGetProp) && d && int(d->TableEntries("LAYER").size()) != m_layerCount) {
        const QString kept = currentText();
        FillItems();
        const int i = findText(kept, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) setCurrentIndex(i);
    }
    TcdCadCustomComboBox::EditorEvent(event, entity);
}

void TcdLayerComboBox::FillItems()
{
    clear();
    const DxfDrawing* d = Drawing();
    if (!d) return;
    // Counts the whole table, before the filter below, because EditorEvent compares it with the
    // whole table as well.
    m_layerCount = int(d->TableEntries("LAYER").size());
    QStringList names;
    const QStringList allowed = Connect->Manager->LayerNames;
    for (int i : d->TableEntries("LAYER")) {
        const QString name = d->Text(d->records[size_t(i)], 2);
        // An empty list of allowed names lets every layer through.
        if (allowed.isEmpty() || allowed.contains(name, Qt::CaseInsensitive)) names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    addItems(names);
    setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void TcdLayerComboBox::ReadFromEntity(DxfRecord* entity)
{
    const int i = findText(Drawing()->Text(*entity, 8), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) setCurrentIndex(i);
    // Emitted even if the index did not move, so that the other boxes get the layer in any case.
    // When setCurrentIndex has already emitted it, LayerChange just sets the same name once more.
    Q_EMIT currentIndexChanged(currentIndex());
}

// Copies the name in the raw form it has in the LAYER table instead of converting the box's text
// back, so that entity and table agree exactly. The record is fetched by the index EnsureLayer
// returns, after that call, as it may add a record.
void TcdLayerComboBox::ApplyToEntity(DxfRecord* entity)
{
    if (currentIndex() < 0) return;
    DxfDrawing* d = Drawing();
    const int layer = d->EnsureLayer(currentText());
    entity->setRaw(8, d->records[size_t(layer)].raw(2));
}

void TcdLayerComboBox::DrawSample(QPainter& painter, const QRect& area, int index) const
{
    bool off = false;
    const QColor c = layerColour(Drawing(), itemText(index), &off);
    swatch(painter, area, c, off);
}

// An index outside 0 to 255 gives 0, which is black.
unsigned TcdColorComboBox::PaletteRgb(int index) { return index >= 0 && index <= 255 ? kPalette[index] : 0; }

QString TcdColorComboBox::ColorCaption(int index)
{
    // The standard colour names, as the colour-to-text conversion gives them.
    static const std::pair<unsigned, const char*> names[] = {
        {0x000000, "clBlack"},  {0x800000, "clMaroon"}, {0x008000, "clGreen"},   {0x808000, "clOlive"},
        {0x000080, "clNavy"},   {0x800080, "clPurple"}, {0x008080, "clTeal"},    {0x808080, "clGray"},
        {0xC0C0C0, "clSilver"}, {0xFF0000, "clRed"},    {0x00FF00, "clLime"},    {0xFFFF00, "clYellow"},
        {0x0000FF, "clBlue"},   {0xFF00FF, "clFuchsia"}, {0x00FFFF, "clAqua"},   {0xFFFFFF, "clWhite"},
        {0xC0DCC0, "clMoneyGreen"}, {0xA6CAF0, "clSkyBlue"}, {0xFFFBF0, "clCream"}, {0xA0A0A4, "clMedGray"}};
    const unsigned rgb = PaletteRgb(index);
    for (const auto& [value, name] : names)
        if (value == rgb) return QLatin1String(name);
    // Colours without a name are written with blue first: 0xFF7F00 becomes 0x007FFF and the
    // caption "$00007FFF".
    const unsigned bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    return QStringLiteral("$") + QStringLiteral("%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

// The item's data holds the colour number, with 256 for by layer and 0 for by block. Position and
// number differ: colour 1 sits at index 3 and, as 7 is left out, colour 8 at index 9. Look items
// up by data, not by position or caption, since two palette entries of the same colour share a
// caption.
void TcdColorComboBox::FillItems()
{
    clear();
    addItem(QStringLiteral("ByLayer"), 256);
    addItem(QStringLiteral("ByBlock"), 0);
    addItem(QStringLiteral("-"), -1);
    for (int i = 1; i <= 255; ++i)
        if (i != 7) addItem(ColorCaption(i), i);
    setCurrentIndex(0);
}

// A missing group 62 means by layer, hence the default of 256. A true colour in group 420 outranks
// the index and is converted to one first: 0xFF0000 is passed on as (255, 0, 0). A number that has
// no item leaves the selection as it was.
void TcdColorComboBox::ReadFromEntity(DxfRecord* entity)
{
    const int aci = entity->integer(62, 256);
    int code = aci;
    if (entity->has(420)) {
        const int v = entity->integer(420);
        code = AciOfColor(RGBColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    if (code == 7) return; // the drawing's own colour has no item
    const int i = findData(code);
    if (i >= 0) setCurrentIndex(i);
}

void TcdColorComboBox::ApplyToEntity(DxfRecord* entity)
{
    if (currentIndex() < 0) return;
    // A true colour left in group 420 would outrank the index written below, so it is removed
    // first.
    const int at = entity->indexOf(420);
    if (at >= 0) entity->groups.erase(entity->groups.begin() + at);
    entity->setInteger(62, currentData().toInt());
}

// By layer shows the colour of the layer passed in through SetLayer. Items without a colour of
// their own, such as by block, stay light grey.
void TcdColorComboBox::DrawSample(QPainter& painter, const QRect& area, int index) const
{
    const int code = itemData(index).toInt();
    QColor c(Qt::lightGray);
    if (code >= 1 && code <= 255) c = rgbColour(kPalette[code]);
    if (code == 256 && !Layer.isEmpty()) c = layerColour(Drawing(), Layer);
    const int side = area.height() - 2;
    painter.setBrush(c);
    painter.drawRect(QRect(area.center().x() - side / 2, area.top() + 1, side, side));
}

TcdLTypeComboBox::TcdLTypeComboBox(TcdEditManagerConnect* connect, QWidget* parent) : TcdCadCustomComboBox(connect, parent)
{
    SampleWidth = 40;
}

void TcdLTypeComboBox::FillItems()
{
    clear();
    const DxfDrawing* d = Drawing();
    if (!d) return;
    for (int i : d->TableEntries("LTYPE")) addItem(d->Text(d->records[size_t(i)], 2));
    // MatchFixedString ignores case, so "ByLayer" in the table is found too. Without such an entry
    // nothing is selected, and ApplyToEntity then leaves entities alone.
    setCurrentIndex(findText(QStringLiteral("BYLAYER"), Qt::MatchFixedString));
}

// An entity without a line type name in group 6 takes that of its layer and so selects the BYLAYER
// item. An unknown name keeps the selection.
void TcdLTypeComboBox::ReadFromEntity(DxfRecord* entity)
{
    const QString name = Drawing()->Text(*entity, 6);
    const int i = name.isEmpty() ? findText(QStringLiteral("BYLAYER"), Qt::MatchFixedString)
                                 : findText(name, Qt::MatchFixedString);
    if (i >= 0) setCurrentIndex(i);
}

void TcdLTypeComboBox::ApplyToEntity(DxfRecord* entity)
{
    if (currentIndex() < 0) return;
    const QString name = currentText();
    if (name.compare(QStringLiteral("BYBLOCK"), Qt::CaseInsensitive) == 0) return;
    const int at = entity->indexOf(6);
    // By layer is expressed by the absence of group 6, so the group is taken out instead of being
    // given a name.
    if (name.compare(QStringLiteral("BYLAYER"), Qt::CaseInsensitive) == 0) {
        if (at >= 0) entity->groups.erase(entity->groups.begin() + at);
        return;
    }
    DxfDrawing* d = Drawing();
    const int lt = d->TableEntry("LTYPE", name);
    if (lt < 0) return;
    // An existing group 6 gets the new value in place; otherwise the group is inserted right
    // behind the layer name in group 8. The name comes raw from the LTYPE table, as with layers.
    if (at >= 0)
        entity->groups[size_t(at)].value = d->records[size_t(lt)].raw(2);
    else
        entity->insert(entity->indexOf(8) + 1, 6, d->records[size_t(lt)].raw(2));
}

void TcdLTypeComboBox::DrawSample(QPainter& painter, const QRect& area, int index) const
{
    QString name = itemText(index);
    // BYLAYER has no pattern of its own to show, so the sample uses the line type of the chosen
    // layer if that layer names one.
    if (name.compare(QStringLiteral("BYLAYER"), Qt::CaseInsensitive) == 0 && !Layer.isEmpty() && Drawing()) {
        const QString own = LayerLineTypeName(*Drawing(), Layer);
        if (!own.isEmpty()) name = own;
    }
    const QPicture pic = DrawLineTypePreview(Drawing(), name, area.height(), 0, SampleWidth - 2, qRgb(255, 255, 255));
    painter.drawPicture(area.left() + 1, area.top(), pic);
}

TcdLWeightComboBox::TcdLWeightComboBox(TcdEditManagerConnect* connect, QWidget* parent)
    : TcdCadCustomComboBox(connect, parent)
{
    SampleWidth = 40;
}

// The data holds millimetres for real weights and the negative DXF codes for the three special
// items. Group 370 counts hundredths of a millimetre, so 25 is listed as "0,25 мм" with the data
// 0.25.
void TcdLWeightComboBox::FillItems()
{
    clear();
    addItem(QStringLiteral("ByLayer"), -1.0);
    addItem(QStringLiteral("ByBlock"), -2.0);
    addItem(QStringLiteral("Defaults"), -3.0);
    for (int w : {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211})
        addItem(QString::number(w / 100.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" мм"),
                w / 100.0);
    setCurrentIndex(0);
}

void TcdLWeightComboBox::ReadFromEntity(DxfRecord* entity)
{
    const int raw = entity->integer(370, -1);
    const double value = raw < 0 ? double(raw) : raw / 100.0;
    // Comparing doubles exactly works here because both sides come from the same division: a raw
    // 25 gives 25 / 100.0, just as in FillItems. A weight that is not in the list leaves the
    // selection unchanged.
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toDouble() == value) {
            setCurrentIndex(i);
            return;
        }
}

void TcdLWeightComboBox::ApplyToEntity(DxfRecord* entity)
{
    if (currentIndex() < 0) return;
    const double v = currentData().toDouble();
    // Rounded, not cut off, because a product such as 0.29 * 100 can land just below the whole
    // number. The negative codes are written unscaled.
    entity->setInteger(370, v < 0 ? int(v) : int(std::lround(v * 100)));
}

void TcdLWeightComboBox::DrawSample(QPainter& painter, const QRect& area, int index) const
{
    double value = itemData(index).toDouble();
    // Item 0 is by layer and takes the weight of the chosen layer. A layer without group 370
    // counts as -3, which ends up as the thinnest line below.
    if (index == 0 && !Layer.isEmpty() && Drawing()) {
        const int l = Drawing()->TableEntry("LAYER", Layer);
        if (l >= 0) value = Drawing()->records[size_t(l)].integer(370, -3) / 100.0;
    }
    // Scaled so that the heaviest weight, 2.11 mm, fills the area less 2 pixels. In a row 20
    // pixels high, 0.25 mm gives 18 * 0.25 / 2.11, about 2 pixels. Negative codes and 0 are drawn
    // 1 pixel wide.
    const int width = std::max(1, int(std::lround((area.height() - 2) * std::max(0.0, value) / 2.11)));
    painter.setPen(QPen(painter.pen().color(), width));
    painter.drawLine(area.left() + 2, area.center().y(), area.right() - 2, area.center().y());
}

TcdTextStyleComboBox::TcdTextStyleComboBox(TcdEditManagerConnect* connect, QWidget* parent)
    : TcdCadCustomComboBox(connect, parent)
{
    SampleWidth = 60;
    setFixedWidth(150);
}

void TcdTextStyleComboBox::FillItems()
{
    clear();
    const DxfDrawing* d = Drawing();
    if (!d) return;
    const QStringList allowed = Connect->Manager->TextStyleNames;
    for (int i : d->TableEntries("STYLE")) {
        const QString name = d->Text(d->records[size_t(i)], 2);
        if (name.isEmpty()) continue; // shape files
        if (allowed.isEmpty() || allowed.contains(name, Qt::CaseInsensitive)) addItem(name);
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
    setCurrentIndex(findText(QStringLiteral("STANDARD"), Qt::MatchFixedString));
}

// A text without group 7 uses the STANDARD style. A named style has to match an item exactly, case
// included; otherwise the selection stays.
void TcdTextStyleComboBox::ReadFromEntity(DxfRecord* entity)
{
    if (!IsTextEntity(entity)) return;
    const QString name = Drawing()->Text(*entity, 7);
    const int i = name.isEmpty() ? findText(QStringLiteral("STANDARD"), Qt::MatchFixedString)
                                 : findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) setCurrentIndex(i);
}

void TcdTextStyleComboBox::ApplyToEntity(DxfRecord* entity)
{
    // Any style of the drawing is applied, whatever its name.
    if (!IsTextEntity(entity) || currentIndex() < 0) return;
    DxfDrawing* d = Drawing();
    const int s = d->TableEntry("STYLE", currentText());
    if (s >= 0) entity->setRaw(7, d->records[size_t(s)].raw(2));
}

void TcdTextStyleComboBox::DrawSample(QPainter& painter, const QRect& area, int index) const
{
    // Painted first, so that a style missing from the table leaves a blank white sample.
    painter.fillRect(area, Qt::white);
    const DxfDrawing* d = Drawing();
    if (!d) return;
    const int s = d->TableEntry("STYLE", itemText(index));
    if (s < 0) return;
    const DxfRecord& r = d->records[size_t(s)];
    // Groups 3, 50 and 41 of a style hold its font file, slant angle and width factor; a missing
    // width factor counts as 1.
    const QPicture pic = DrawTextStylePreview(TextFontFamily(*d, r.raw(2)), d->Text(r, 3), false, false, r.number(50),
                                              r.number(41, 1), qRgb(255, 255, 255), area.width(), area.height(),
                                              QStringLiteral("Text123"));
    painter.drawPicture(area.topLeft(), pic);
}

// Offers fifty heights in steps of about 1/500 of the drawing's height, each rounded to a multiple
// of the step's leading power of ten. A drawing 60000 high gives a = 120 and p = 100, so the list
// runs 100, 200, 400, 500, 600 and ends at 6000. With a height of 0 the entries are all "0".
QStringList TcdTextHeightComboBox::Heights(double drawingHeight)
{
    const double a = drawingHeight / 500;
    const QString s = QString::number(a, 'f', 0);
    const double p = std::pow(10.0, double(s.size() - 1));
    QStringList out;
    for (int i = 1; i <= 50; ++i) out << QString::number(p * std::nearbyint(i * a / p), 'f', 0);
    return out;
}

// The data of the first two items are codes: "-1" makes ApplyToEntity leave the height alone,
// while "0" is written into the entity as a height of 0. An empty drawing has no usable extents
// and counts as 0 high.
void TcdTextHeightComboBox::FillItems()
{
    clear();
    SampleWidth = 0;
    addItem(QStringLiteral("Не змінювати"), QStringLiteral("-1"));
    addItem(QStringLiteral("Автопідбір"), QStringLiteral("0"));
    const DxfDrawing* d = Drawing();
    const TDrawingBox box = d ? DrawingExtents(*d) : TDrawingBox{};
    const double height = box.IsEmpty() ? 0 : box.Top - box.Bottom;
    for (const QString& h : Heights(height)) addItem(h, h);
    setCurrentIndex(0);
}

// The selected item's data, or the box's text when no item is selected.
QString TcdTextHeightComboBox::ValueText() const { return currentIndex() >= 0 ? currentData().toString() : currentText(); }

void TcdTextHeightComboBox::ReadFromEntity(DxfRecord* entity)
{
    if (!IsTextEntity(entity)) return;
    bool ok = false;
    const double current = ValueText().toDouble(&ok);
    // The entity's height is taken over only while the box shows a real height. With "-1" or "0"
    // chosen the selection stays, so reading an entity does not replace either of these modes with
    // a number.
    if (!ok || current <= 0) return;
    // Up to 15 digits in the 'g' format write whole heights without an exponent, so 2500 matches
    // an item from Heights. A height that is not listed, such as 2.5, is added at the end.
    const QString text = QString::number(entity->number(40), 'g', 15);
    int i = findData(text);
    if (i < 0) {
        addItem(text, text);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

void TcdTextHeightComboBox::ApplyToEntity(DxfRecord* entity)
{
    if (!IsTextEntity(entity)) return;
    const QString text = ValueText();
    if (text.isEmpty() || text == QStringLiteral("-1")) return;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok) entity->setNumber(40, v);
}

// --- the bar ---

TcdToolsBar::TcdToolsBar(TcdEditManagerConnect* connect, QWidget* parent) : QWidget(parent), Connect(connect)
{
    setObjectName(QStringLiteral("ElementEditorBar"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    StatePanel = new TcdStateToolsPanel(connect, this);
    DrawPanel = new TcdSimpleDrawToolsPanel(connect, this);
    MainPropPanel = new TcdMainPropToolsPanel(connect, this);
    TextPropPanel = new TcdTextPropToolsPanel(connect, this);
    first->addWidget(StatePanel);
    first->addWidget(DrawPanel);
    first->addWidget(TextPropPanel);
    first->addStretch(1);
    second->addWidget(MainPropPanel);
    second->addStretch(1);
    rows->addLayout(first);
    rows->addLayout(second);
    // The keys of the navigator's window: the shortcuts of the drawing tools.
    if (Connect->Manager && Connect->Manager->Navigator()) {
        // The window is looked up once, here, so the view has to sit in its final window before
        // the bar is created. The filter sees the key presses that reach the window itself, among
        // them those the focused child passed up unhandled.
        m_keySource = Connect->Manager->Navigator()->window();
        m_keySource->installEventFilter(this);
    }
}

TcdToolsBar::~TcdToolsBar()
{
    if (m_keySource) m_keySource->removeEventFilter(this);
}

// Alt has to be the only modifier apart from the keypad flag, so Alt+Shift+C is not taken. The
// codes are the tags of the drawing buttons: Alt+C gives 6, the circle tool. A known key counts as
// taken even if its button is disabled, and Alt+D is taken without pressing a tool.
bool TcdToolsBar::ShortcutKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
    int code = 0;
    switch (key) {
    case Qt::Key_C: code = 6; break;
    case Qt::Key_L: code = 3; break;
    case Qt::Key_M: code = 17; break;
    case Qt::Key_P: code = 9; break;
    case Qt::Key_R: code = 10; break;
    case Qt::Key_T: code = 19; break;
    case Qt::Key_D: return true;
    default: return false;
    }
    DrawPanel->PressTool(code);
    return true;
}

bool TcdToolsBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_keySource && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Qt does not support exceptions passing through its event handling, so a VedError raised
        // by starting a tool is shown to the user here and the key counts as taken.
        try {
            return ShortcutKeyDown(k->key(), k->modifiers());
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOKOnly);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cad
