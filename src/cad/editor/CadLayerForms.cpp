/*
 * Runs the layer dialog of a plan's drawing and the two pickers it opens for a line weight and a
 * line type. The constructor copies the layer records and builds sorted rows, each holding its
 * record's index; a click goes through ClickCell, which edits the live record, has ShowRow read it
 * back into the cells and calls the repaint function. Closing in any way but accepted makes done
 * write the copies back and repaint. The pickers share one form and change the caller's value only
 * when accepted with a row selected. The drawing is held by reference, so it must outlive the
 * dialog.
 */
#include "cad/editor/CadLayerForms.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/PlanRecords.h"
#include "core/session/ModalRun.h"
#include "platform/cad/DxfDrawing.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace cad {

namespace {

// In pixels. The figures in switchIcon are laid out by hand for 16 and do not scale with this
// value.
constexpr int kIconSize = 16;

// The eight icons of the switch columns: off/on, thawed/frozen, unlocked/locked, not
// printed/printed.
QIcon switchIcon(int column, bool state)
{
    // state means lit, frozen, locked or printed, in the same sense as the states array of
    // ShowRow. The ground stays transparent so that the row's own background shows around the
    // figure.
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (column) {
    case TCadDrawLayerForm::colOn: // a lamp, lit or not
        p.setBrush(state ? QColor(255, 220, 0) : QColor(150, 150, 150));
        p.setPen(Qt::black);
        p.drawEllipse(QRectF(3, 1, 10, 10));
        p.drawRect(QRectF(6, 11, 4, 3));
        break;
    case TCadDrawLayerForm::colFrozen: // a snowflake or a sun
        if (state) {
            p.setPen(QPen(QColor(0, 90, 200), 1.5));
            // Three strokes through the centre (8, 8), turned by 0, 60 and 120 degrees, make the
            // six arms. save and restore keep one turn from adding to the next.
            for (int a = 0; a < 3; ++a) {
                p.save();
                p.translate(8, 8);
                p.rotate(60 * a);
                p.drawLine(QPointF(-6, 0), QPointF(6, 0));
                p.restore();
            }
        } else {
            p.setBrush(QColor(255, 170, 0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(3, 3, 10, 10));
        }
        break;
    case TCadDrawLayerForm::colLocked: // a padlock, shut or open
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half circle.
        // The open shackle is the same arc 3 pixels higher, which leaves a gap above the body.
        p.drawArc(QRectF(4, state ? 1 : -2, 8, 10), 0, 180 * 16);
        p.setBrush(state ? QColor(200, 60, 60) : QColor(90, 170, 90));
        p.drawRect(QRectF(3, 7, 10, 8));
        break;
    // colPrinted has no case of its own and lands here, as would a column that is no switch.
    default: // a printer, crossed out when not printed
        p.setPen(Qt::black);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(2, 6, 12, 6));
        p.drawRect(QRectF(5, 2, 6, 4));
        if (!state) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.drawLine(QPointF(2, 2), QPointF(14, 14));
        }
        break;
    }
    return QIcon(pixmap);
}

QIcon colorIcon(const QColor& color)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(color);
    // The outline adds a pixel to the right and below: a 13 pixel rectangle from 1 covers pixels 1
    // to 14, a margin of one on each side of the 16.
    p.drawRect(QRect(1, 1, kIconSize - 3, kIconSize - 3));
    return QIcon(pixmap);
}

// Replays a recorded preview onto a white pixmap, since the table cells take a pixmap as their
// decoration, not a QPicture.
QPixmap pictureOf(const QPicture& picture, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.drawPicture(0, 0, picture);
    return pixmap;
}

// By CAD convention the DEFPOINTS layer is not plotted whatever its own flag says. Layer names
// ignore case in DXF, hence the comparison.
bool isDefpoints(const QString& name) { return name.compare(QStringLiteral("DEFPOINTS"), Qt::CaseInsensitive) == 0; }

QColor layerColor(const DxfRecord& layer)
{
    // A true colour in group 420 goes before the palette number in group 62.
    if (layer.has(420)) return QColor::fromRgb(QRgb(layer.integer(420)) | 0xFF000000u);
    // The sign of group 62 is the on/off switch and not part of the colour: -3 is colour 3 on a
    // layer turned off. Without the group the colour is 7.
    return QColor::fromRgb(AciRgb(std::abs(layer.integer(62, 7))));
}

double layerWeight(const DxfRecord& layer)
{
    // Group 370 holds hundredths of a millimetre: 25 gives 0.25. Negative values are special codes
    // and pass through undivided, so a layer without the group gives -3.0.
    const int w = layer.integer(370, -3);
    return w < 0 ? double(w) : w / 100.0;
}

// The picker lists: a caption and a value each, a picture beside.
class PickerForm : public QDialog {
public:
    PickerForm(const QString& title, const char* listName, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        list = new QTableWidget(0, 2, this);
        list->setObjectName(QLatin1String(listName));
        list->horizontalHeader()->hide();
        list->verticalHeader()->hide();
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setColumnWidth(0, 100);
        list->setColumnWidth(1, 100);
        // The size of the preview pixmaps the pickers make, so they are shown unscaled.
        list->setIconSize(QSize(98, 16));
        layout->addWidget(list, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        btnOK = new QPushButton(QStringLiteral("Записати"), this);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        btnCancel = new QPushButton(QStringLiteral("Відмінити"), this);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        buttons->addWidget(btnOK);
        buttons->addWidget(btnCancel);
        layout->addLayout(buttons);
        // Accepting does not require a selected row, so the callers check the selection after the
        // dialog closes.
        connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(list, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
        resize(230, 271);
    }
    // The value goes into the caption cell's UserRole; the pickers read it back from column 0,
    // because the caption is display text and may differ from the value.
    void addRow(const QString& caption, const QVariant& value, const QPixmap& picture)
    {
        const int row = list->rowCount();
        list->insertRow(row);
        auto* text = new QTableWidgetItem(caption);
        text->setData(Qt::UserRole, value);
        list->setItem(row, 0, text);
        auto* image = new QTableWidgetItem;
        image->setData(Qt::DecorationRole, picture);
        list->setItem(row, 1, image);
    }
    QTableWidget* list = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;
};

} // namespace

// Pairs of a record's index in the drawing and a full copy of that record, which done writes back
// by index. The shared_ptr in the header needs only the declaration of this type.
struct TCadDrawLayerForm::Kept {
    std::vector<std::pair<int, DxfRecord>> layers;
};

TCadDrawLayerForm::TCadDrawLayerForm(DxfDrawing& drawing, std::function<void()> repaint, QWidget* parent)
    : QDialog(parent), m_drawing(drawing), m_repaint(std::move(repaint)), m_kept(std::make_shared<Kept>())
{
    setObjectName(QStringLiteral("CadDrawLayerForm"));
    setWindowTitle(QStringLiteral("Шари"));
    auto* layout = new QVBoxLayout(this);
    lvLayers = new QTableWidget(0, 8, this);
    lvLayers->setObjectName(QStringLiteral("lvLayers"));
    // Captions and widths follow the order of the Column enum; a new column has to be added to all
    // three, and to the count of 8.
    lvLayers->setHorizontalHeaderLabels({QStringLiteral("Назва"), QStringLiteral("Вкл"), QStringLiteral("Відобр"),
                                         QStringLiteral("Блок"), QStringLiteral("Друк"), QStringLiteral("Колір"),
                                         QStringLiteral("Вага лінії"), QStringLiteral("Тип лінії")});
    lvLayers->verticalHeader()->hide();
    lvLayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLayers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLayers->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[] = {150, 50, 50, 50, 50, 50, 100, 100};
    for (int c = 0; c < 8; ++c) lvLayers->setColumnWidth(c, widths[c]);
    layout->addWidget(lvLayers, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("Записати"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Відмінити"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvLayers, &QTableWidget::cellClicked, this, &TCadDrawLayerForm::ClickCell);

    QList<QPair<QString, int>> layers;
    // The copies are taken before a click can reach the drawing, so they hold the state that
    // cancelling returns to.
    for (int i : drawing.TableEntries("LAYER")) {
        m_kept->layers.emplace_back(i, drawing.records[size_t(i)]);
        layers.append({drawing.Text(drawing.records[size_t(i)], 2), i});
    }
    // Rows are sorted by name in the user's locale and so no longer follow the record order. That
    // is why each name cell carries its record's index.
    std::sort(layers.begin(), layers.end(), [](const auto& a, const auto& b) { return a.first.localeAwareCompare(b.first) < 0; });
    for (const auto& [name, index] : layers) {
        const int row = lvLayers->rowCount();
        lvLayers->insertRow(row);
        auto* item = new QTableWidgetItem(name);
        item->setData(Qt::UserRole, index);
        lvLayers->setItem(row, colName, item);
        // ShowRow and ClickCell use the items without a null check, so every cell gets one before
        // the row is first shown.
        for (int c = colOn; c <= colType; ++c) lvLayers->setItem(row, c, new QTableWidgetItem);
        ShowRow(row);
    }
    resize(680, 360);
}

int TCadDrawLayerForm::RowOfLayer(const QString& name) const
{
    // Compares the exact text, case included; -1 when no row has the name.
    for (int r = 0; r < lvLayers->rowCount(); ++r)
        if (lvLayers->item(r, colName)->text() == name) return r;
    return -1;
}

void TCadDrawLayerForm::ShowRow(int row)
{
    // Everything shown is read from the drawing's record, so calling this after a change is enough
    // to bring the row up to date.
    const DxfRecord& layer = m_drawing.records[size_t(lvLayers->item(row, colName)->data(Qt::UserRole).toInt())];
    const QString name = lvLayers->item(row, colName)->text();
    const int flags = layer.integer(70, 0);
    // One entry per column from colOn to colPrinted, in that order. In group 70 bit 1 is frozen
    // and bit 4 locked, so 5 means both. A missing group 62 counts as on and a missing 290 as
    // printed.
    const bool states[] = {layer.integer(62, 7) >= 0, bool(flags & 1), bool(flags & 4),
                           layer.integer(290, 1) != 0 && !isDefpoints(name)};
    // Indexed by column and then by state: the first text of a pair is for false, the second for
    // true.
    static const char* const tips[][2] = {{"Вимкнено", "Увімкнено"},
                                          {"Не заморожено", "Заморожено"},
                                          {"Не заблоковано", "Заблоковано"},
                                          {"Не друкується", "Друкується"}};
    for (int c = colOn; c <= colPrinted; ++c) {
        QTableWidgetItem* item = lvLayers->item(row, c);
        const bool state = states[c - colOn];
        item->setIcon(switchIcon(c, state));
        item->setData(Qt::UserRole, state);
        item->setToolTip(QString::fromUtf8(tips[c - colOn][state ? 1 : 0]));
    }
    const QColor color = layerColor(layer);
    lvLayers->item(row, colColor)->setIcon(colorIcon(color));
    lvLayers->item(row, colColor)->setData(Qt::UserRole, color);
    lvLayers->item(row, colWeight)->setText(LineWeightCaption(layerWeight(layer)));
    lvLayers->item(row, colType)->setText(LineTypeCaption(m_drawing.Text(layer, 6)));
}

void TCadDrawLayerForm::ClickCell(int row, int column)
{
    // The name column has no action, and a row outside the list is ignored.
    if (row < 0 || row >= lvLayers->rowCount() || column <= colName || column > colType) return;
    const QString name = lvLayers->item(row, colName)->text();
    // A reference into the drawing itself: the switches below take effect at once, before the
    // dialog is accepted.
    DxfRecord& layer = m_drawing.records[size_t(lvLayers->item(row, colName)->data(Qt::UserRole).toInt())];
    const int flags = layer.integer(70, 0);
    switch (column) {
    // Flips the sign and keeps the colour number: 7 becomes -7, and the next click makes it 7
    // again.
    case colOn: layer.setInteger(62, -layer.integer(62, 7)); break;
    // XOR turns one bit and leaves the others alone: a locked layer with 4 becomes 5, frozen and
    // locked, then 4 again.
    case colFrozen: layer.setInteger(70, flags ^ 1); break;
    case colLocked: layer.setInteger(70, flags ^ 4); break;
    // DEFPOINTS counts as not printed here too, so a click writes 1 each time and its icon stays
    // crossed out.
    case colPrinted: layer.setInteger(290, layer.integer(290, 1) != 0 && !isDefpoints(name) ? 0 : 1); break;
    case colColor: {
        const QColor current = layerColor(layer);
        QColorDialog dialog(current, this);
        // Offers the layer's present colour in the first custom slot, so the user can return to it
        // after trying others.
        dialog.setCustomColor(0, current);
        // Leaving here on cancel skips the refresh and the repaint, as nothing has changed.
        if (core::execModal(dialog) != QDialog::Accepted) return;
        // selectedColor is set when the colour dialog is accepted by its own means; if it is still
        // invalid, the colour currently shown is taken.
        const QColor chosen = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
        SetLayerColor(m_drawing, name, RGBColor(chosen.red(), chosen.green(), chosen.blue()));
        break;
    }
    case colWeight: {
        // A copy that the picker may change; the layer gets it only after a confirmed choice.
        double weight = layerWeight(layer);
        if (!PickLineWeight(weight, this)) return;
        SetLayerLineWeight(m_drawing, name, weight);
        break;
    }
    case colType: {
        QString type = m_drawing.Text(layer, 6);
        if (!PickLineType(m_drawing, type, this)) return;
        // The lookup below searches the drawing's own LTYPE table, so the standard types are put
        // there first, once per dialog. A cancelled picker returns earlier and adds nothing.
        if (!m_lineTypesLoaded) {
            AddStandardLineTypes(m_drawing);
            m_lineTypesLoaded = true;
        }
        // Fetched again instead of using layer from above, since adding line types can change the
        // drawing's records.
        DxfRecord& target = m_drawing.records[size_t(lvLayers->item(row, colName)->data(Qt::UserRole).toInt())];
        const int at = type.isEmpty() ? -1 : m_drawing.TableEntry("LTYPE", type);
        if (at >= 0) {
            // Stores the name as the table spells it, not as the picker gave it, so that the layer
            // and its line type agree to the letter.
            m_drawing.SetText(target, 6, m_drawing.Text(m_drawing.records[size_t(at)], 2));
        } else {
            // No line type of that name: the layer has none.
            const int g = target.indexOf(6);
            if (g >= 0) target.groups.erase(target.groups.begin() + g);
        }
        break;
    }
    default: return;
    }
    ShowRow(row);
    if (m_repaint) m_repaint();
}

void TCadDrawLayerForm::done(int result)
{
    // The buttons, Escape and the window's close button all end here through accept or reject, so
    // one test covers each way of leaving.
    if (result != Accepted) {
        // Every layer as it was when the dialog opened.
        for (const auto& [i, record] : m_kept->layers) m_drawing.records[size_t(i)] = record;
        if (m_repaint) m_repaint();
    }
    QDialog::done(result);
}

bool ShowLayerDialog(DxfDrawing* drawing, const std::function<void()>& repaint, QWidget* parent)
{
    if (!drawing) return false;
    // The form lives for this call alone, so the drawing and whatever repaint refers to need to
    // last only until it returns.
    TCadDrawLayerForm form(*drawing, repaint, parent);
    return core::execModal(form) == QDialog::Accepted;
}

bool PickLineWeight(double& weight, QWidget* parent)
{
    PickerForm form(QStringLiteral("Товщина лінії"), "LWeightListView", parent);
    QStringList weights;
    ListLineWeights(weights);
    // Rounded to hundredths, the step of the stored weights, so a calculated 0.2500001 still finds
    // the 0.25 row.
    const double wanted = std::round(weight * 100) / 100;
    for (const QString& text : weights) {
        const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        form.addRow(LineWeightCaption(value), value,
                    pictureOf(DrawLineWeightPreview(QString(), 16, 98, std::max(value, 0.0), 0xFFFFFF), 98, 16));
        if (std::abs(value - wanted) < 1e-9) {
            form.list->selectRow(form.list->rowCount() - 1);
            form.list->scrollToItem(form.list->item(form.list->rowCount() - 1, 0));
        }
    }
    // Until the choice is confirmed weight is not touched, so the caller keeps its value on every
    // false return.
    if (core::execModal(form) != QDialog::Accepted) return false;
    const QList<QTableWidgetItem*> chosen = form.list->selectedItems();
    if (chosen.isEmpty()) return false;
    weight = form.list->item(chosen.first()->row(), 0)->data(Qt::UserRole).toDouble();
    return true;
}

bool PickLineType(DxfDrawing& drawing, QString& name, QWidget* parent)
{
    PickerForm form(QStringLiteral("Тип лінії"), "LTypeListView", parent);
    QStringList types;
    ListLineTypes(drawing, types);
    for (const QString& type : types) {
        form.addRow(LineTypeCaption(type), type,
                    pictureOf(DrawLineTypePreview(&drawing, type, 16, 0.25, 98, 0xFFFFFF), 98, 16));
        // Case is ignored because the layer and the line type table may spell one name
        // differently. With no match no row is preselected.
        if (type.compare(name, Qt::CaseInsensitive) == 0) form.list->selectRow(form.list->rowCount() - 1);
    }
    if (core::execModal(form) != QDialog::Accepted) return false;
    const QList<QTableWidgetItem*> chosen = form.list->selectedItems();
    if (chosen.isEmpty()) return false;
    // The stored name, not the caption. It may be empty, which ClickCell turns into removing the
    // layer's line type group.
    name = form.list->item(chosen.first()->row(), 0)->data(Qt::UserRole).toString();
    return true;
}

} // namespace cad
