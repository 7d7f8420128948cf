/*
 * Builds the dialogs for a hatch, an export configuration and one stand attribute, with two
 * helpers: a painted hatch preview and drag and drop of template variable names into a memo.
 * Controls are created with just a field name and get their row later, from OpenHatch in the hatch
 * dialog and from Setup in the other two, so that call has to come before the methods that fill in
 * defaults. The hatch dialog saves its row itself through its base class. The other two push what
 * their controls hold into the caller's row and close, leaving the posting to the caller. The Save
 * and Cancel buttons end a dialog with 1 and 2.
 */
#include "cad/automation/StandForms.h"

#include "cad/editor/HatchPatterns.h"
#include "core/controls/DBControls.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "platform/cad/HatchPatternLines.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QVBoxLayout>

namespace cad {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is the order in which callers get the columns.
const QList<StandAttributeColumn>& StandAttributeColumns()
{
    static const QList<StandAttributeColumn> columns{
        {"SA_TAG", "Назва", 100},     {"SA_VALUE", "Значення", 100}, {"SA_PROMPT", "Підказка", 100},
        {"SA_LAYER", "Шар", 100},     {"SA_POINT_X", "X", 80},       {"SA_POINT_Y", "Y", 80},
        {"SA_POINT_Z", "Z", 80},      {"SA_INVISIBLE", "Прихов", 60}, {"SA_CONSTANT", "Конст", 60},
        {"SA_VERIFY", "Перевір", 60}, {"SA_PRESET", "Сталий", 60}};
    return columns;
}

namespace {

// Selects by key or by owner (table name plus id). OpenHatch uses it for one key, the export
// dialog for the hatches of one period. The key at the end of the ORDER BY keeps rows with equal
// names in a stable order.
const char kHatchSql[] =
    "SELECT * FROM STAND_HATCH WHERE (HCH_KEY_ID=:HCH_KEY_ID) or ( HCH_MASTER_ID=:HCH_MASTER_ID and "
    "HCH_MASTER_TABLE=:HCH_MASTER_TABLE)  ORDER BY HCH_SNAME COLLATE WIN1251_UA, HCH_KEY_ID";

// Goes to the base class constructor. HCH_KEY_ID is also the parameter OpenHatch fills, so the key
// column and kHatchSql have to change together.
directories::RecordDef hatchRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("STAND_HATCH");
    def.keyColumn = QStringLiteral("HCH_KEY_ID");
    def.generator = QStringLiteral("STAND_HATCH_KEY_GEN");
    def.userColumn = QStringLiteral("HCH_USERNAME");
    def.changeDateColumn = QStringLiteral("HCH_CHNG_DDATE");
    return def;
}

// Sets the field name but no data source: the edit shows nothing from a row until BindControls or
// a Setup method attaches one. The parent widget owns the edit.
TDBEdit* boundEdit(const char* name, const char* field, QWidget* parent)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataField(QLatin1String(field));
    return e;
}

void ensureEditing(data::MemDataSet* r)
{
    // A row already in Insert state is left there, so a new row stays new when defaults are
    // written into it; calling this again on a row being edited does nothing.
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// The variable list hands a dragged name over as plain text marked as its own, so the
// value memo knows where a drop comes from.
const char kVariableMime[] = "application/x-vedarii-template-variable";

class VariableList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Replaces the list's own drag data. The name goes out twice: as plain text, and as UTF-8
    // bytes under the private format, which is the one DropFilter looks for. With several items
    // just the first is carried.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* data = new QMimeData;
        if (!items.isEmpty()) {
            data->setText(items.first()->text());
            data->setData(QLatin1String(kVariableMime), items.first()->text().toUtf8());
        }
        return data;
    }
};

// Takes drops for a memo: only the list's names, inserted at the drop point.
class DropFilter : public QObject {
public:
    // Being a child of the memo, the filter is deleted with it, so m_memo needs no cleanup and the
    // caller keeps no pointer.
    DropFilter(QPlainTextEdit* memo) : QObject(memo), m_memo(memo) {}

protected:
    // Returning true for the drag events keeps them from the memo's own handling, which would
    // otherwise take any dragged text. Events of other types return false and reach the memo as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Both the enter and the move event derive from QDropEvent, so one cast serves the two
            // cases.
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasFormat(QLatin1String(kVariableMime))) e->acceptProposedAction();
            else e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!e->mimeData()->hasFormat(QLatin1String(kVariableMime))) {
                e->ignore();
                return true;
            }
            // The filter sits on the viewport, so the event position is already in viewport
            // coordinates, which is what cursorForPosition expects.
            InsertAtDropPoint(m_memo, e->position().toPoint(),
                              QString::fromUtf8(e->mimeData()->data(QLatin1String(kVariableMime))));
            e->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPlainTextEdit* m_memo;
};

} // namespace

// Paints the named pattern into a pixmap of the given size, with a frame around it. An unknown
// pattern or an empty size gives a null pixmap, which callers have to test for.
QPixmap StandHatchPreview(const QString& name, const QSize& size)
{
    const QList<PatternLine> lines = PatternLinesOf(name);
    if (lines.isEmpty() || size.isEmpty()) return {};
    THatchDef def;
    def.Name = name;
    for (const PatternLine& l : lines) {
        // Lines after the 21st are dropped and the picture is painted from the first 21. Dashes
        // are cut the same way, to 6 for each line.
        if (def.LineCount >= 21) break;
        THatchLine& t = def.Lines[def.LineCount++];
        t.Angle = l.angle;
        t.Base[0] = l.baseX;
        t.Base[1] = l.baseY;
        t.Offset[0] = l.offsetX;
        t.Offset[1] = l.offsetY;
        t.DashCount = int(std::min<qsizetype>(l.dashes.size(), 6));
        for (int k = 0; k < t.DashCount; ++k) t.Dashes[k] = l.dashes.at(k);
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pattern units wide, flipped so y goes up as in the drawing.
    const QRectF box = HatchPreviewBox(size.height(), size.width());
    // The origin moves to the bottom left corner, then the negative y scale turns the axis
    // upwards. With a height of 120 pixels, y = 0 lands on pixel row 120 and y = box.height() on
    // row 0. The translation has to come first, as its offset is in pixels.
    painter.translate(0, size.height());
    painter.scale(size.width() / box.width(), -size.height() / box.height());
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    pen.setWidthF(1.2);
    painter.setPen(pen);
    const QPolygonF outline(QRectF(0, 0, box.width(), box.height()));
    PaintHatchLines(painter, def, outline, 0, 1);
    painter.drawPolygon(outline);
    return pixmap;
}

// ================= TStandHatchForm =================

TStandHatchForm::TStandHatchForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("StandHatchForm"), hatchRecord(), parent)
{
    setWindowTitle(QStringLiteral("Штриховки"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_snameEdit = boundEdit("SnameDBEdit", "HCH_SNAME", this);
    form->addRow(QStringLiteral("Назва"), m_snameEdit);
    m_name = new TDBComboBox(this);
    m_name->setObjectName(QStringLiteral("PatternNameDBComboBox"));
    m_name->SetDataField(QStringLiteral("HCH_PATTERN_NAME"));
    // ShowPattern checks the row's name against this same list to decide whether the type becomes
    // 1.
    m_name->addItems(StandHatchPatternNames());
    form->addRow(QStringLiteral("Назва шаблону"), m_name);
    m_scale = boundEdit("ScaleDBEdit", "HCH_PATTERN_SCALE", this);
    form->addRow(QStringLiteral("Шкала (масштаб)"), m_scale);
    m_angle = boundEdit("AngleDBEdit", "HCH_PATTERN_ANGLE", this);
    form->addRow(QStringLiteral("Поворот, градусів"), m_angle);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    m_type = new TDBRadioGroup(this);
    m_type->setObjectName(QStringLiteral("PatternTypeRG"));
    m_type->setTitle(QStringLiteral("Тип"));
    m_type->SetDataField(QStringLiteral("HCH_PATTERN_TYPE"));
    // Captions and stored values pair up by position, and the values are not in numeric order: the
    // first button stores 1, the second 0, the third 2.
    m_type->SetItems({QStringLiteral("Основний"), QStringLiteral("Налаштований"), QStringLiteral("Особливий")},
                     {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2")});
    // The type follows the name: its buttons take no clicks.
    for (QAbstractButton* b : m_type->findChildren<QAbstractButton*>()) b->setEnabled(false);
    row->addWidget(m_type);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setToolTip(QStringLiteral("Картинка"));
    // The fixed size matters before the dialog is shown too: ShowPattern paints the preview at
    // m_picture->size().
    m_picture->setFixedSize(160, 120);
    m_picture->setFrameShape(QFrame::Box);
    row->addWidget(m_picture);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* help = new QPushButton(QStringLiteral("Довідка"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        // When saving fails the dialog stays open with the values entered. The qualified call goes
        // straight to QDialog and bypasses any override of done.
        if (SaveHatch()) QDialog::done(1);
    });
    // The 2 differs from QDialog::Rejected, which is 0, so a caller can tell this button from a
    // plain reject.
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::done(2); });
    connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    core::updateHelpControl(help);
    SetSaveButton(save);
}

// The session is closed here, while the child controls still exist; they are deleted later, in the
// QWidget destructor.
TStandHatchForm::~TStandHatchForm() { CloseSession(); }

// Opens the session for one key and ties the controls to its row. OpenSession goes first because
// Record() depends on it, and the closing ShowPattern draws the picture for the values just
// loaded, without waiting for a change.
void TStandHatchForm::OpenHatch(db::Query* list, int key, const core::SettingsList& settings)
{
    OpenSession(list, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kHatchSql)),
                TClientDS::MakeRows2({QStringLiteral("HCH_KEY_ID")}, {}), TClientDS::MakeRows2({QString::number(key)}, {}));
    BindControls(this, Record());
    m_type->SetDataSource(Record());
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // The picture depends on the name and the type alone, so edits of scale and angle do not
        // repaint it.
        if (field.compare(QStringLiteral("HCH_PATTERN_NAME"), Qt::CaseInsensitive) == 0 ||
            field.compare(QStringLiteral("HCH_PATTERN_TYPE"), Qt::CaseInsensitive) == 0)
            ShowPattern();
    });
    ShowPattern();
}

// Fills a new row with its owner and starting values: ANSI31, type 1, scale 500, angle 0. It needs
// the row from OpenHatch and returns without doing anything when there is none.
void TStandHatchForm::InitNewHatch(const QString& masterTable, int masterId)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    ensureEditing(r);
    r->setValue(QStringLiteral("HCH_MASTER_TABLE"), masterTable);
    r->setValue(QStringLiteral("HCH_MASTER_ID"), masterId);
    r->setValue(QStringLiteral("HCH_PATTERN_TYPE"), 1);
    r->setValue(QStringLiteral("HCH_PATTERN_NAME"), QStringLiteral("ANSI31"));
    r->setValue(QStringLiteral("HCH_PATTERN_SCALE"), 500.0);
    r->setValue(QStringLiteral("HCH_PATTERN_ANGLE"), 0.0);
    ShowPattern();
}

// Brings type and picture in line with the pattern name. For a listed name the type is forced to
// 1: a row with ANSI31 and type 2 ends with type 1 if ANSI31 is on the list. A name not on the
// list leaves the type alone, and the picture is hidden unless the type is 1.
void TStandHatchForm::ShowPattern()
{
    data::MemDataSet* r = Record();
    // Setting the type below changes a field that the handler connected in OpenHatch watches,
    // which leads back here. The m_showing flag makes that nested call return at once.
    if (!r || r->isEmpty() || m_showing) return;
    m_showing = true;
    const QString name = r->asString(QStringLiteral("HCH_PATTERN_NAME"));
    if (StandHatchPatternNames().contains(name)) {
        // The type is written only when it differs, so merely opening a correct row does not put
        // it into edit state.
        if (r->isNull(QStringLiteral("HCH_PATTERN_TYPE")) || r->asInteger(QStringLiteral("HCH_PATTERN_TYPE")) != 1) {
            ensureEditing(r);
            r->setValue(QStringLiteral("HCH_PATTERN_TYPE"), 1);
        }
        const QPixmap preview = StandHatchPreview(name, m_picture->size());
        if (!preview.isNull()) m_picture->setPixmap(preview);
    }
    m_picture->setVisible(!r->isNull(QStringLiteral("HCH_PATTERN_TYPE")) &&
                          r->asInteger(QStringLiteral("HCH_PATTERN_TYPE")) == 1);
    m_showing = false;
}

// Walks the required fields in order and hands the first empty one, with its control, to
// CheckRequiredFields, whose result becomes the answer. Later empty fields are not reported in the
// same pass.
bool TStandHatchForm::CheckFields()
{
    data::MemDataSet* r = Record();
    const QStringList fields{QStringLiteral("HCH_SNAME"), QStringLiteral("HCH_PATTERN_TYPE"),
                             QStringLiteral("HCH_PATTERN_NAME"), QStringLiteral("HCH_PATTERN_SCALE"),
                             QStringLiteral("HCH_PATTERN_ANGLE")};
    // Pairs with the field list above by index, so a field added to one needs its control at the
    // same place in the other.
    const QList<QWidget*> controls{m_snameEdit, m_type, m_name, m_scale, m_angle};
    for (int i = 0; i < fields.size(); ++i) {
        // An angle of 0 passes; only an empty one is missing.
        const bool empty = fields.at(i) == QLatin1String("HCH_PATTERN_ANGLE") ? r->isNull(fields.at(i))
                                                                               : TD1::IsFieldEmpty(*r, fields.at(i));
        if (empty) return TD1::CheckRequiredFields(*r, {controls.at(i)}, {fields.at(i)});
    }
    return true;
}

bool TStandHatchForm::SaveHatch() { return SaveRecord(); }

// ================= TStandExportForm =================

TStandExportForm::TStandExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandExportForm"));
    setWindowTitle(QStringLiteral("Конфігурація експорту схеми"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Назва"), boundEdit("SnameDBEdit", "SE_SNAME", this));
    layout->addLayout(form);
    auto* method = new TDBRadioGroup(this);
    method->setObjectName(QStringLiteral("ExportMethodRG"));
    method->setTitle(QStringLiteral("Метод експорту"));
    method->SetDataField(QStringLiteral("SE_EXPORT_METHOD"));
    // The stored codes 1 and 2 are the same ones InitNewExport accepts from the "Cad: Export
    // Method" setting.
    method->SetItems({QStringLiteral("DWG -> BMP -> DOC (MS Word)"), QStringLiteral("DWG -> PS -> PDF (Adobe Acrobat)")},
                     {QStringLiteral("1"), QStringLiteral("2")});
    layout->addWidget(method);
    // The page number becomes part of the field and object names: page 2 is bound to SE_PAGE2 and
    // SE_PAGE2_DISPLAY. InitNewExport writes the same fields, so the count of three has to agree
    // in both places.
    for (int page = 1; page <= 3; ++page) {
        auto* box = new QGroupBox(QStringLiteral("Сторінка %1").arg(page), this);
        auto* f = new QFormLayout(box);
        auto* combo = new TDBComboBox(box);
        combo->setObjectName(QStringLiteral("Page%1DBComboBox").arg(page));
        combo->SetDataField(QStringLiteral("SE_PAGE%1").arg(page));
        f->addRow(QStringLiteral("Назва"), combo);
        auto* display = new TDBEdit(box);
        display->setObjectName(QStringLiteral("Page%1DisplayDBEdit").arg(page));
        display->SetDataField(QStringLiteral("SE_PAGE%1_DISPLAY").arg(page));
        display->setToolTip(QStringLiteral("0 = все; -1 = без змін"));
        f->addRow(QStringLiteral("Екран"), display);
        f->addRow(QString(), new QLabel(QStringLiteral("0 = все; -1 = без змін"), box));
        // The boxes are collected so that Setup can fill them and the Save button can flush them.
        m_pages << combo;
        layout->addWidget(box);
    }
    auto* hatchBox = new QGroupBox(QStringLiteral("Штриховка"), this);
    auto* hf = new QFormLayout(hatchBox);
    m_hatch = new TDBLookupComboBox(hatchBox);
    m_hatch->setObjectName(QStringLiteral("HatchDBLookupComboBox"));
    m_hatch->SetDataField(QStringLiteral("SE_HATCH_ID"));
    hf->addRow(QStringLiteral("Тип"), m_hatch);
    layout->addWidget(hatchBox);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        // What the boxes hold goes into the row before the caller posts it.
        for (QComboBox* c : m_pages) static_cast<TDBComboBox*>(c)->UpdateRecord();
        done(1);
    });
    // Closing is all this does. Whatever the controls have already written stays in the row, and
    // undoing it is up to the caller.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

TStandExportForm::~TStandExportForm() = default;

// Fills the lists first and attaches the row last, so the boxes already have their choices when
// the row's values arrive. The row is kept as a plain pointer and not deleted here, so it has to
// outlive its use by the dialog.
void TStandExportForm::Setup(data::MemDataSet* row, const QString& pageList, const core::SettingsList& settings)
{
    m_row = row;
    m_exportMethod = settings.value(QStringLiteral("Cad: Export Method")).trimmed();
    // Accepts both Windows and Unix line ends and drops blank lines: "A4", an empty line and "A3"
    // give two pages.
    const QStringList pages = pageList.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    for (QComboBox* c : m_pages) {
        c->clear();
        c->addItems(pages);
    }
    const std::unique_ptr<db::Query> hatches = D1->NewQuery();
    hatches->setSql(QString::fromLatin1(kHatchSql));
    // With the key at 0 the selection rests on the owner pair below, that is the hatches of the
    // period in PD_KEY_ID. Text that is not a number turns into id 0.
    hatches->setParam(QStringLiteral("HCH_KEY_ID"), 0);
    hatches->setParam(QStringLiteral("HCH_MASTER_ID"), settings.value(QStringLiteral("PD_KEY_ID")).toInt());
    hatches->setParam(QStringLiteral("HCH_MASTER_TABLE"), QStringLiteral("PERIOD"));
    hatches->open();
    m_hatch->LoadList(*hatches, QStringLiteral("HCH_KEY_ID"), QStringLiteral("HCH_SNAME"));
    // The search goes down through the group boxes, so nested controls are found as well. A bound
    // control of another class would need its own branch here, or it would stay without a row.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (auto* e = qobject_cast<TDBEdit*>(w)) e->SetDataSource(row);
        else if (auto* c = qobject_cast<TDBComboBox*>(w)) c->SetDataSource(row);
        else if (auto* l = qobject_cast<TDBLookupComboBox*>(w)) l->SetDataSource(row);
        else if (auto* g = qobject_cast<TDBRadioGroup*>(w)) g->SetDataSource(row);
    }
}

// Writes the defaults of a new export row. Setup has to run first, since it supplies both the row
// and the export method; without a row nothing happens.
void TStandExportForm::InitNewExport(const QString& bmpPage, const QString& printPage, double displayValue)
{
    if (!m_row) return;
    ensureEditing(m_row);
    // With any other setting the method and page fields keep what they hold, while the display
    // values below are still written.
    if (m_exportMethod == QLatin1String("1") || m_exportMethod == QLatin1String("2")) {
        const QString page = m_exportMethod == QLatin1String("1") ? bmpPage : printPage;
        m_row->setValue(QStringLiteral("SE_EXPORT_METHOD"), m_exportMethod.toInt());
        for (int i = 1; i <= 3; ++i) m_row->setValue(QStringLiteral("SE_PAGE%1").arg(i), page);
    }
    m_row->setValue(QStringLiteral("SE_PAGE1_DISPLAY"), displayValue);
    // Page 2 gets three times the value of page 1: for 2.5 the row receives 2.5, 7.5 and 0. On the
    // form 0 is explained as showing everything.
    m_row->setValue(QStringLiteral("SE_PAGE2_DISPLAY"), 3 * displayValue);
    m_row->setValue(QStringLiteral("SE_PAGE3_DISPLAY"), 0.0);
}

// ================= TStandAttribForm =================

void InsertAtDropPoint(QPlainTextEdit* memo, const QPoint& pos, const QString& text)
{
    // The cursor made from a point carries no selection, so setting it first means the name is
    // inserted at the drop point and does not replace text selected earlier.
    QTextCursor cursor = memo->cursorForPosition(pos);
    memo->setTextCursor(cursor);
    memo->insertPlainText(text);
}

// Pairs a list of names with the memo that takes them. The list has to be a VariableList: a plain
// QListWidget does not supply the private format, and DropFilter would refuse its drags.
void ConnectVariableDrops(QListWidget* list, QPlainTextEdit* memo)
{
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setToolTip(
        QStringLiteral("Доступні поля для підстановки в тексті (тягніть поле мишкою в потрібне місце тексту)"));
    // This is a setting of the whole Qt application, so it changes how far the mouse must move to
    // start a drag in other windows too.
    QApplication::setStartDragDistance(10);
    memo->setAcceptDrops(true);
    memo->viewport()->setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, not at the memo itself, which is why
    // the filter and the drop permission are set there.
    memo->viewport()->installEventFilter(new DropFilter(memo));
}

// Shows one attribute row, in which just the value can be changed. The other fields are read-only
// edits or disabled check boxes, and the list of variables beside the memo feeds names into the
// value text.
TStandAttribForm::TStandAttribForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandAttribForm"));
    setWindowTitle(QStringLiteral("Атрибут стенду"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* params = new QGroupBox(QStringLiteral("Параметри атрибуту"), this);
    auto* pf = new QFormLayout(params);
    const std::pair<const char*, const char*> shown[] = {
        {"SA_PROMPT", "Підказка"},   {"SA_HEIGHT", "Висота"},     {"SA_ROTATION", "Кут"},
        {"SA_POINT_X", "X коорд."},  {"SA_POINT_Y", "Y коорд."},  {"SA_POINT_Z", "Z коорд."},
        {"SA_HANDLE", "Код Autocad"}, {"SA_TEXT_STYLE", "Стиль тексту"}, {"SA_LAYER", "Шар"}};
    for (const auto& [field, caption] : shown) {
        auto* e = boundEdit(field, field, params);
        // Replaces the object name boundEdit has just set, so the edit for SA_HEIGHT is called
        // SA_HEIGHTDBEdit.
        e->setObjectName(QString::fromLatin1(field) + QStringLiteral("DBEdit"));
        e->SetAlwaysReadOnly(true);
        pf->addRow(QString::fromUtf8(caption), e);
    }
    left->addWidget(params);
    auto* behaviour = new QGroupBox(QStringLiteral("Поведінка атрибуту"), this);
    auto* bl = new QVBoxLayout(behaviour);
    const std::pair<const char*, const char*> flags[] = {
        {"SA_INVISIBLE", "Прихований"}, {"SA_CONSTANT", "Константа"}, {"SA_VERIFY", "Перевірка"}, {"SA_PRESET", "Сталий"}};
    for (const auto& [field, caption] : flags) {
        auto* c = new TDBCheckBox(behaviour);
        c->setObjectName(QString::fromLatin1(field) + QStringLiteral("DBCheckBox"));
        c->setText(QString::fromUtf8(caption));
        c->SetDataField(QLatin1String(field));
        c->setEnabled(false);
        bl->addWidget(c);
    }
    left->addWidget(behaviour);
    layout->addLayout(left);
    auto* instances = new QGroupBox(QStringLiteral("Атрибути в екземплярах блоку"), this);
    auto* il = new QVBoxLayout(instances);
    auto* tf = new QFormLayout;
    auto* tag = boundEdit("SA_TAGDBEdit", "SA_TAG", instances);
    tag->SetAlwaysReadOnly(true);
    tf->addRow(QStringLiteral("TAG"), tag);
    il->addLayout(tf);
    auto* valueBox = new QGroupBox(QStringLiteral("Значення атрибуту"), instances);
    auto* vl = new QHBoxLayout(valueBox);
    m_fields = new VariableList(valueBox);
    m_fields->setObjectName(QStringLiteral("FieldListBox"));
    vl->addWidget(m_fields);
    m_value = new TDBMemo(valueBox);
    m_value->setObjectName(QStringLiteral("ValueDBMemo"));
    m_value->SetDataField(QStringLiteral("SA_VALUE"));
    vl->addWidget(m_value, 2);
    il->addWidget(valueBox);
    ConnectVariableDrops(m_fields, m_value);
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Записати"), instances);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), instances);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    il->addLayout(buttons);
    layout->addWidget(instances, 2);
    connect(save, &QPushButton::clicked, this, [this] {
        // Moves the memo's current text, dropped names included, into the row before the dialog
        // reports 1. The row itself is not posted here.
        m_value->UpdateRecord();
        done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

TStandAttribForm::~TStandAttribForm() = default;

void TStandAttribForm::Setup(data::MemDataSet* row, const core::SettingsList&)
{
    // Attaches the row to the three kinds of bound control this dialog uses, at any depth. A
    // control of a new kind has to be added to the chain.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (auto* e = qobject_cast<TDBEdit*>(w)) e->SetDataSource(row);
        else if (auto* m = qobject_cast<TDBMemo*>(w)) m->SetDataSource(row);
        else if (auto* c = qobject_cast<TDBCheckBox*>(w)) c->SetDataSource(row);
    }
    QStringList variables;
    TD1::ListTemplateVariables({QStringLiteral("FIRM"), QStringLiteral("MY_FIRM"), QStringLiteral("STAND"),
                                QStringLiteral("PROEKT"), QStringLiteral("STAND_TEMPLATE"),
                                QStringLiteral("STAND_LAYOUT")},
                               variables);
    // Clearing first keeps a repeated Setup from listing the variables twice.
    m_fields->clear();
    m_fields->addItems(variables);
}

} // namespace cad
