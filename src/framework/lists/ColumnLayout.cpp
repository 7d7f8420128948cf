// Column layouts of the list panels and the column chooser.
#include "framework/lists/ColumnLayout.h"
#include "ui_GridFieldsForm.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {

// Ends every item in the three stored texts, the last one too, so reading can go on while one is
// left.
const QChar kColumnLayoutSeparator = QLatin1Char('>');
// Also stands in for a width that is missing, since the empty item a used-up text gives is no
// number. Zero and negative numbers are numbers and pass unchanged.
constexpr int kColumnLayoutBadWidth = 20;
constexpr int kChooserTextSize = 100;   // Name and Caption of a chooser row

// The part before the first ">" (all of it when there is none); text keeps the rest.
QString columnLayoutTakeItem(QString& text)
{
    // From "A>B>" the first call returns "A" and leaves "B>", the second returns "B" and leaves
    // nothing. Further calls return empty strings, so a text with fewer items than its neighbours
    // simply runs out.
    const int at = text.indexOf(kColumnLayoutSeparator);
    if (at < 0) {
        QString item = text;
        text.clear();
        return item;
    }
    QString item = text.left(at);
    text.remove(0, at + 1);
    return item;
}

// "A>B" becomes "AB". Applied when a layout is written, when a chooser row is filled and when the
// chooser is saved, because the user can type the character into a caption in between.
QString columnLayoutTitleText(const QString& title)
{
    QString t = title;
    t.remove(kColumnLayoutSeparator);
    return t;
}

// How wide a column of a field the host did not list starts: as wide as the standard
// grid shows a field when it shows every field.
int columnLayoutFieldWidth(const lists::ListDataSet& dataSet, int index, const QFontMetrics& metrics)
{
    // The size is in characters, taken as 40 at most and as 10 when unknown. With an average
    // character of 7 pixels, size 100 gives 40 * 7 + 8 = 288, size 0 gives 78, and size 3 gives
    // 29, which is raised to 40.
    const int size = dataSet.fieldSize(index);
    return qBound(40, (size > 0 ? qMin(size, 40) : 10) * metrics.averageCharWidth() + 8, 400);
}

// The Included column drawn and toggled as a check box.
class ColumnChooserCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the ordinary item without text, which brings the cell's background and
    // selection, then a check box centred over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Must follow initStyleOption, which fills the text from the model; otherwise the value's
        // text would be painted beneath the box.
        opt.text.clear();
        QWidget* view = const_cast<QWidget*>(option.widget);
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (index.data(Qt::EditRole).toBool() ? QStyle::State_On : QStyle::State_Off);
        const QSize size = style->sizeFromContents(QStyle::CT_CheckBox, &box, QSize(), view);
        box.rect = QRect(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        style->drawControl(QStyle::CE_CheckBox, &box, painter, view);
    }
    // With no editor the grid's edit triggers cannot cover the box; the value changes in
    // editorEvent alone.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                     const QModelIndex& index) override
    {
        // The release counts, not the press, and its position is not tested, so a click anywhere
        // in the cell toggles it.
        const bool click = event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        if (!click && !key) return false;
        // The result of setData tells the view whether the event was used up, so a change the
        // model refuses is reported as not handled.
        return model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
    }
};

// The Size column offers the width choices and takes any whole number.
class ColumnChooserSizeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        for (int w : TGridFieldsForm::SizeChoices()) box->addItem(QString::number(w));
        // Keeps typing within 0 to 10000, but an empty field is still possible as an intermediate
        // state, which is why setModelData checks the conversion again.
        box->setValidator(new QIntValidator(0, 10000, box));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The combo box is editable, so a width outside the choices, say 135, appears as it is
        // instead of jumping to a listed one.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        bool ok = false;
        const int w = static_cast<QComboBox*>(editor)->currentText().toInt(&ok);
        // Text that is no number, such as a field left empty, is dropped and the row keeps its
        // previous width.
        if (ok) model->setData(index, w, Qt::EditRole);
    }
};

// Three columns of checks across the list's width, each as wide as the longest caption
// needs: items are sized one by one (a shared size would be the first item's, cutting the
// others), and a caption wider than a third of the list gets the room it needs, the list
// wrapping into fewer columns.
class ColumnChooserListColumns : public QObject {
public:
    // The list becomes the parent, so it deletes this object and m_list stays valid as long as the
    // object is used.
    explicit ColumnChooserListColumns(QListWidget* list) : QObject(list), m_list(list)
    {
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setUniformItemSizes(false);
        list->setTextElideMode(Qt::ElideNone);
        // The viewport is watched rather than the list, because its width is what Fit divides and
        // it also changes when a scroll bar comes or goes.
        list->viewport()->installEventFilter(this);
    }
    // The width an item needs for its check and whole caption.
    int ItemWidth() const { return m_list->count() ? m_list->sizeHintForColumn(0) + 8 : 0; }
    void Fit()
    {
        // In a viewport 604 wide a third is 200. If the widest item needs 250, the grid step
        // becomes 250 and two columns fit; if it needs 180, the step stays 200 and there are
        // three. 60 is the lower limit for a very narrow list.
        const int third = (m_list->viewport()->width() - 4) / 3;
        const int height = std::max(m_list->fontMetrics().height() + 8, m_list->count() ? m_list->sizeHintForRow(0) : 0);
        m_list->setGridSize(QSize(std::max({60, third, ItemWidth()}), height));
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The event is only observed: false is returned in every case, so the viewport still
        // handles its own resize.
        if (event->type() == QEvent::Resize) Fit();
        return false;
    }

private:
    QListWidget* m_list;
};

// An editor still open in the grid hands its value over: leaving the cell commits it.
void columnChooserCommitEdit(QTableView* grid)
{
    // NoUpdate in both moves leaves the selection alone, and the second move puts the cursor back
    // in the cell it left. Without a current cell nothing is done.
    const QModelIndex at = grid->currentIndex();
    if (!at.isValid()) return;
    grid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
}

} // namespace

// --- stored layouts ---------------------------------------------------------------------

namespace lists {

// Reading, writing, erasing and the existence check share this name; layouts stored under another
// one would not be found.
QString LayoutSection() { return QStringLiteral("Останні значення"); }

// The field names decide how many items are read; titles and widths are taken in step with them,
// so the arrays end up equally long. Names "A>B>", titles "T>" and widths "50>x>" give A with "T"
// and 50, and B with an empty title and 20.
bool ReadColumnLayout(const MemIniFile& ini, const LayoutKeys& keys, TOpenArray& fields, TOpenArray& captions,
                      TIntArr& widths)
{
    const QString section = LayoutSection();
    QString names = ini.ReadString(section, keys.field, QString());
    // WriteColumnLayout stores an empty text for no columns, so such a layout reads back as none.
    // Nothing is cleared before this test, which lets a caller fill in defaults first and keep
    // them.
    if (names.size() <= 1) return false;
    QString titles = ini.ReadString(section, keys.name, QString());
    QString sizes = ini.ReadString(section, keys.size, QString());
    fields.clear();
    captions.clear();
    widths.clear();
    // Text after the last separator is not an item: "A>B" yields A alone.
    while (names.contains(kColumnLayoutSeparator)) {
        fields << columnLayoutTakeItem(names);
        captions << columnLayoutTakeItem(titles);
        bool ok = false;
        const int w = columnLayoutTakeItem(sizes).trimmed().toInt(&ok);
        widths << (ok ? w : kColumnLayoutBadWidth);
    }
    return true;
}

// Keeps the caller's order. Short arrays are filled up: fields A and B with the single width 50
// are stored as "A>B>" and "50>0>". A width of 0 makes RebuildColumns leave that column's size
// alone.
void WriteColumnLayout(MemIniFile& ini, const LayoutKeys& keys, const TOpenArray& fields, const TOpenArray& captions,
                       const TIntArr& widths)
{
    QString names, titles, sizes;
    for (int i = 0; i < fields.size(); ++i) {
        // Names go in unchanged, unlike titles, so a field name must not contain the separator.
        names += fields[i] + kColumnLayoutSeparator;
        titles += columnLayoutTitleText(i < captions.size() ? captions[i] : QString()) + kColumnLayoutSeparator;
        sizes += QString::number(i < widths.size() ? widths[i] : 0) + kColumnLayoutSeparator;
    }
    const QString section = LayoutSection();
    ini.WriteString(section, keys.field, names);
    ini.WriteString(section, keys.name, titles);
    ini.WriteString(section, keys.size, sizes);
}

// Removes all three keys together; ColumnLayoutExists needs every one of them.
void EraseColumnLayout(MemIniFile& ini, const LayoutKeys& keys)
{
    const QString section = LayoutSection();
    ini.DeleteKey(section, keys.field);
    ini.DeleteKey(section, keys.name);
    ini.DeleteKey(section, keys.size);
    // Deleting is no write: the store keeps its text only when told.
    ini.UpdateFile();
}

// Tests presence only and does not look at the texts, so it can be true where ReadColumnLayout
// finds nothing to use.
bool ColumnLayoutExists(const MemIniFile& ini, const LayoutKeys& keys)
{
    const QString section = LayoutSection();
    return ini.ValueExists(section, keys.field) && ini.ValueExists(section, keys.name)
        && ini.ValueExists(section, keys.size);
}

} // namespace lists

// --- the column chooser -----------------------------------------------------------------

struct TGridFieldsForm::Private {
    data::MemDataSet rows;
    // Declared after rows, whose address it is given, so that it is destroyed before them.
    std::unique_ptr<data::MemDataSetModel> model;
    // These three point at the caller's arrays and are null until Setup. AddRow and SaveBtnClick
    // use them without a check, so Setup has to run before the dialog does.
    TOpenArray* fields = nullptr;
    TOpenArray* captions = nullptr;
    TIntArr* widths = nullptr;
    const core::SettingsList* settings = nullptr;
    // Numbers the rows 0, 1, 2 ... in the order they are added; each Setup starts again from 0.
    int nextKey = 0;
    // The page shown before the current change: currentChanged reports only the new index, and
    // PageChanged needs both.
    int page = 0;
    // Owned by the check list widget, not by this struct.
    ColumnChooserListColumns* listColumns = nullptr;
};

// Builds from the bottom up: field definitions, the dataset, the model over it, then the grid. The
// rows themselves come later, from Setup.
TGridFieldsForm::TGridFieldsForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TGridFieldsForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    auto field = [](const QString& name, data::FieldKind kind, int size, const QString& label, bool readOnly,
                    bool required) {
        data::FieldDef f;
        f.name = name;
        f.kind = kind;
        f.size = size;
        f.label = label;
        f.readOnly = readOnly;
        f.required = required;
        return f;
    };
    d->rows.setObjectName(QStringLiteral("FieldsCDS"));
    d->rows.setFieldDefs({field(QStringLiteral("Key"), data::FieldKind::Integer, 0, QString(), true, true),
                          field(QStringLiteral("Name"), data::FieldKind::String, kChooserTextSize,
                                QStringLiteral("Назва"), true, false),
                          field(QStringLiteral("Caption"), data::FieldKind::String, kChooserTextSize,
                                QStringLiteral("Поле"), false, false),
                          field(QStringLiteral("Size"), data::FieldKind::Integer, 0, QStringLiteral("Ширина"), false,
                                false),
                          field(QStringLiteral("Included"), data::FieldKind::Boolean, 0, QStringLiteral("Вкл"),
                                false, false)});
    d->rows.createDataSet();

    d->model = std::make_unique<data::MemDataSetModel>(&d->rows);
    // This order fixes the grid's column numbers: Name 0, Caption 1, Size 2, Included 3. The
    // delegates and widths below go by those numbers. Key is not shown.
    d->model->setVisibleFields({QStringLiteral("Name"), QStringLiteral("Caption"), QStringLiteral("Size"),
                                QStringLiteral("Included")});
    d->model->setEditable(true);
    ui->FieldsGrid->setModel(d->model.get());
    // Has to come after setModel, which gives the view a new selection model.
    d->model->bindSelection(ui->FieldsGrid->selectionModel());
    ui->FieldsGrid->setItemDelegateForColumn(2, new ColumnChooserSizeDelegate(ui->FieldsGrid));
    ui->FieldsGrid->setItemDelegateForColumn(3, new ColumnChooserCheckDelegate(ui->FieldsGrid));
    ui->FieldsGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    ui->FieldsGrid->horizontalHeader()->setStretchLastSection(false);
    ui->FieldsGrid->setColumnWidth(0, 150);
    ui->FieldsGrid->setColumnWidth(1, 200);
    ui->FieldsGrid->setColumnWidth(2, 70);
    ui->FieldsGrid->setColumnWidth(3, 50);
    ui->FieldsGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    d->listColumns = new ColumnChooserListColumns(ui->FieldsCheckList);

    // Connected after setupUi, so page changes made while the form is being built do not reach
    // PageChanged.
    connect(ui->FieldsPages, &QTabWidget::currentChanged, this, &TGridFieldsForm::PageChanged);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TGridFieldsForm::SaveBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Members are destroyed before the QDialog base deletes its child widgets, so the grid would
// otherwise still hold a model that is gone.
TGridFieldsForm::~TGridFieldsForm()
{
    // The view goes before the model it shows.
    ui->FieldsGrid->setModel(nullptr);
}

// Suggestions, not limits. The list is static, so the reference stays valid after the call.
const QList<int>& TGridFieldsForm::SizeChoices()
{
    static const QList<int> choices{10, 20, 30, 40, 50, 60, 80, 100, 120, 150, 200, 300, 400};
    return choices;
}

data::MemDataSet& TGridFieldsForm::FieldsCDS() const { return d->rows; }
QTabWidget* TGridFieldsForm::FieldsPages() const { return ui->FieldsPages; }
QListWidget* TGridFieldsForm::FieldsCheckList() const { return ui->FieldsCheckList; }
QTableView* TGridFieldsForm::FieldsGrid() const { return ui->FieldsGrid; }
QPushButton* TGridFieldsForm::SaveBtn() const { return ui->SaveBtn; }
QPushButton* TGridFieldsForm::CancelBtn() const { return ui->CancelBtn; }

// Adds one row, ticked if the column is among those shown now. A default of width 80 whose field
// is currently shown at 120 gets 120; a column not shown keeps the given caption and width,
// unticked.
void TGridFieldsForm::AddRow(const QString& name, const QString& caption, int size)
{
    // A column shown now brings its own title and width.
    int current = -1;
    // Names are compared without case, and the first match wins.
    for (int i = 0; i < d->fields->size(); ++i)
        if (d->fields->at(i).compare(name, Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    d->rows.append();
    d->rows.setValue(QStringLiteral("Key"), d->nextKey++);
    d->rows.setValue(QStringLiteral("Name"), name.left(kChooserTextSize));
    QString title = caption;
    int width = size;
    if (current >= 0) {
        // A missing current title gives an empty caption, while a missing current width falls back
        // to the one passed in.
        title = current < d->captions->size() ? d->captions->at(current) : QString();
        width = current < d->widths->size() ? d->widths->at(current) : size;
    }
    d->rows.setValue(QStringLiteral("Caption"), columnLayoutTitleText(title).left(kChooserTextSize));
    d->rows.setValue(QStringLiteral("Size"), width);
    d->rows.setValue(QStringLiteral("Included"), current >= 0);
    d->rows.post();
}

void TGridFieldsForm::Setup(db::Query* dataSet, const TOpenArray& defaultFields, const TOpenArray& defaultCaptions,
                            const TIntArr& defaultWidths, TOpenArray& fields, TOpenArray& captions, TIntArr& widths,
                            const core::SettingsList* settings)
{
    // The wrapper lives only for this call, which is enough: the other Setup reads the fields from
    // it and keeps no reference.
    Setup(lists::ListDataSet(dataSet), defaultFields, defaultCaptions, defaultWidths, fields, captions, widths, settings);
}

void TGridFieldsForm::Setup(const lists::ListDataSet& dataSet, const TOpenArray& defaultFields,
                            const TOpenArray& defaultCaptions, const TIntArr& defaultWidths, TOpenArray& fields,
                            TOpenArray& captions, TIntArr& widths, const core::SettingsList* settings)
{
    // Set before any AddRow, which looks up each column in these arrays.
    d->fields = &fields;
    d->captions = &captions;
    d->widths = &widths;
    d->settings = settings;
    d->rows.emptyDataSet();
    d->nextKey = 0;
    // Key and Name are the chooser's own: read-only to the user, written here.
    d->rows.fieldDef(QStringLiteral("Key")).readOnly = false;
    d->rows.fieldDef(QStringLiteral("Name")).readOnly = false;
    for (int i = 0; i < defaultFields.size(); ++i)
        AddRow(defaultFields[i], i < defaultCaptions.size() ? defaultCaptions[i] : QString(),
               i < defaultWidths.size() ? defaultWidths[i] : 0);
    // A closed dataset adds nothing, leaving the default columns alone on offer.
    if (dataSet.isOpen()) {
        const QFontMetrics metrics = fontMetrics();
        for (int i = 0; i < dataSet.fieldCount(); ++i) {
            const QString name = dataSet.fieldName(i);
            // Compared without case, so a default column is not offered twice. A current column
            // that is neither a default nor a field of the dataset gets no row, and saving leaves
            // it out.
            if (defaultFields.contains(name, Qt::CaseInsensitive)) continue;
            AddRow(name, dataSet.fieldLabel(i), columnLayoutFieldWidth(dataSet, i, metrics));
        }
    }
    d->rows.fieldDef(QStringLiteral("Key")).readOnly = true;
    d->rows.fieldDef(QStringLiteral("Name")).readOnly = true;
    d->rows.first();
    FillCheckList();
    // PageChanged compares with this, so it must match the page the dialog opens on.
    d->page = ui->FieldsPages->currentIndex();
}

// Rebuilds the list from nothing; RowsToCheckList later updates these items in place, relying on
// item r standing for row r.
void TGridFieldsForm::FillCheckList()
{
    QListWidget* list = ui->FieldsCheckList;
    list->clear();
    for (int r = 0; r < d->rows.recordCount(); ++r) {
        // Passing the list appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(d->rows.value(r, d->rows.fieldIndex(QStringLiteral("Caption"))).toString(), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(d->rows.value(r, d->rows.fieldIndex(QStringLiteral("Included"))).toBool() ? Qt::Checked
                                                                                                       : Qt::Unchecked);
        item->setToolTip(item->text());
    }
    FitCheckList();
}

void TGridFieldsForm::FitCheckList()
{
    // The list asks for three columns of whole captions, as far as the screen lets it; the
    // window grows with it.
    QListWidget* list = ui->FieldsCheckList;
    // With items of 250, a frame of 1 and a scroll bar of 17 this asks for 750 + 4 + 2 + 17 = 773.
    // The viewport is then 754 wide, and Fit gets exactly (754 - 4) / 3 = 250. The cap is 80% of
    // the screen's free width.
    int need = 3 * d->listColumns->ItemWidth() + 4 + 2 * list->frameWidth() +
               list->verticalScrollBar()->sizeHint().width();
    if (const QScreen* screen = this->screen()) need = std::min(need, screen->availableGeometry().width() * 8 / 10);
    list->setMinimumWidth(std::max(0, need));
    // Called directly because new captions may leave the width as it was, and then no resize event
    // comes.
    d->listColumns->Fit();
}

// Rows and list items stand in the same order (Key order), one for one.
void TGridFieldsForm::CheckListToRows()
{
    // A row still being edited is written before the cursor moves over the others.
    if (d->rows.state() != data::MemDataSet::State::Browse) d->rows.post();
    const int keep = d->rows.recNo();
    QListWidget* list = ui->FieldsCheckList;
    for (int r = 0; r < d->rows.recordCount() && r < list->count(); ++r) {
        const bool checked = list->item(r)->checkState() == Qt::Checked;
        // Rows that already agree are skipped, so only changed ones are edited and posted.
        if (d->rows.value(r, d->rows.fieldIndex(QStringLiteral("Included"))).toBool() == checked) continue;
        d->rows.setRecNo(r);
        d->rows.edit();
        d->rows.setValue(QStringLiteral("Included"), checked);
        d->rows.post();
    }
    // The walk moved the dataset's cursor; it goes back to its row. A negative number means there
    // was none.
    if (keep >= 0) d->rows.setRecNo(keep);
}

void TGridFieldsForm::RowsToCheckList()
{
    // Posts first so that the list shows the last values entered in the grid. Captions can be
    // changed there, hence the texts are refreshed and the columns measured again.
    if (d->rows.state() != data::MemDataSet::State::Browse) d->rows.post();
    QListWidget* list = ui->FieldsCheckList;
    for (int r = 0; r < d->rows.recordCount() && r < list->count(); ++r) {
        QListWidgetItem* item = list->item(r);
        item->setText(d->rows.value(r, d->rows.fieldIndex(QStringLiteral("Caption"))).toString());
        item->setToolTip(item->text());
        item->setCheckState(d->rows.value(r, d->rows.fieldIndex(QStringLiteral("Included"))).toBool() ? Qt::Checked
                                                                                                       : Qt::Unchecked);
    }
    FitCheckList();
}

void TGridFieldsForm::PageChanged(int index)
{
    // Page 0 is the check list. Leaving it copies the checks into the rows, coming back copies the
    // rows into the list, and moves among other pages copy nothing.
    if (d->page == 0 && index != 0) CheckListToRows();
    if (d->page != 0 && index == 0) {
        // Must precede the copy, or a value still in an open cell editor would not reach the list.
        columnChooserCommitEdit(ui->FieldsGrid);
        RowsToCheckList();
    }
    d->page = index;
}

void TGridFieldsForm::SaveBtnClick()
{
    // A value still being typed in the grid counts as entered when the user saves.
    columnChooserCommitEdit(ui->FieldsGrid);
    // On the list page the checks are newer than the rows and have to be copied over; on the grid
    // page the rows are current once posted.
    if (ui->FieldsPages->currentIndex() == 0)
        CheckListToRows();
    else if (d->rows.state() != data::MemDataSet::State::Browse)
        d->rows.post();
    const int fName = d->rows.fieldIndex(QStringLiteral("Name"));
    const int fCaption = d->rows.fieldIndex(QStringLiteral("Caption"));
    const int fSize = d->rows.fieldIndex(QStringLiteral("Size"));
    const int fIncluded = d->rows.fieldIndex(QStringLiteral("Included"));
    TOpenArray names, titles;
    TIntArr sizes;
    // Columns come out in row order, defaults first, whatever order they were shown in before.
    // With nothing ticked all three arrays end up empty.
    for (int r = 0; r < d->rows.recordCount(); ++r) {
        if (!d->rows.value(r, fIncluded).toBool()) continue;
        names << d->rows.value(r, fName).toString();
        titles << columnLayoutTitleText(d->rows.value(r, fCaption).toString());
        sizes << d->rows.value(r, fSize).toInt();
    }
    *d->fields = names;
    *d->captions = titles;
    *d->widths = sizes;
    accept();
}

// --- the panel's column-layout operations -----------------------------------------------

namespace {

// The order must match the members of LayoutKeys. For a host named "Page" and a table "Docs" the
// keys are "PageDocs_field", "PageDocs_name" and "PageDocs_size".
lists::LayoutKeys columnLayoutKeysOf(const TDocListGridForm& panel)
{
    return {panel.LayoutFieldKey(), panel.LayoutNameKey(), panel.LayoutSizeKey()};
}

// Null when there is no session, so each caller tests the result.
TDBMemIniFile* columnLayoutStore() { return D1 ? D1->ProfileIni() : nullptr; }

bool columnLayoutDataSetOpen(const TDocListGridForm& panel) { return panel.Source().isOpen(); }

} // namespace

// Setup calls this once the working arrays hold the defaults; with no stored layout they stay so.
// The grid is not touched here: the caller builds its columns afterwards.
void TDocListGridForm::LoadColumnLayout()
{
    if (TDBMemIniFile* ini = columnLayoutStore())
        lists::ReadColumnLayout(*ini, columnLayoutKeysOf(*this), FieldNames(), Captions(), Widths());
}

// Stores what the grid shows at this moment: visible columns only, in their dragged order and with
// their present widths, not the arrays the panel was built from.
void TDocListGridForm::SaveColumnLayout()
{
    TDBMemIniFile* ini = columnLayoutStore();
    if (!ini || !columnLayoutDataSetOpen(*this)) return;
    TOpenArray fields, captions;
    TIntArr widths;
    GetVisibleColumns(&fields, &captions, &widths);
    lists::WriteColumnLayout(*ini, columnLayoutKeysOf(*this), fields, captions, widths);
}

void TDocListGridForm::RestoreDefaultLayout()
{
    TDBMemIniFile* ini = columnLayoutStore();
    if (!ini) return;
    if (core::messageDlg(QStringLiteral("Відновити перелік та розміщення стовпчиків за умовчанням?"),
                         core::MsgKind::Confirmation, core::mbYesNo)
        != core::mrYes)
        return;
    // Erased before LoadColumnLayout runs below, which would otherwise bring the old layout back
    // over the defaults.
    lists::EraseColumnLayout(*ini, columnLayoutKeysOf(*this));
    FieldNames() = DefaultFieldNames();
    Captions() = DefaultCaptions();
    Widths() = DefaultWidths();
    LoadColumnLayout();
    RebuildColumns();
}

// Changes the panel for now and writes nothing to the settings; the choice is kept only if
// SaveColumnLayout runs later.
void TDocListGridForm::ChooseColumns()
{
    // Declared before the chooser, which holds pointers to them until it is destroyed. Being local
    // copies, they leave the panel's own arrays untouched if the user cancels.
    TOpenArray fields, captions;
    TIntArr widths;
    GetVisibleColumns(&fields, &captions, &widths);
    TGridFieldsForm chooser(window());
    chooser.Setup(Source(), DefaultFieldNames(), DefaultCaptions(), DefaultWidths(), fields, captions, widths,
                  Settings());
    if (core::execModal(chooser) != QDialog::Accepted) return;
    FieldNames() = fields;
    Captions() = captions;
    Widths() = widths;
    RebuildColumns();
}

// Runs each time the configuration menu is about to open, so the states follow the session, the
// dataset and the store.
void TDocListGridForm::UpdateLayoutActions()
{
    TDBMemIniFile* ini = columnLayoutStore();
    const bool ready = ini && columnLayoutDataSetOpen(*this);
    // ready is tested first, which keeps a null store from being dereferenced. Restoring also
    // needs a stored layout; saving and choosing do not.
    if (QAction* a = RestoreLayoutAction()) a->setEnabled(ready && lists::ColumnLayoutExists(*ini, columnLayoutKeysOf(*this)));
    if (QAction* a = SaveLayoutAction()) a->setEnabled(ready);
    if (QAction* a = ChooseFieldsAction()) a->setEnabled(ready);
}
