/*
 * Runs a dialog in which a report template is edited through a tree, a canvas and a property
 * panel, three views of one working copy. The selection is a page, a band and an object index;
 * Select checks them, redraws tree and canvas and refills the panel. Edits travel back through
 * StoreProperties, which a loading flag silences while code itself fills the widgets. A drag on
 * the canvas comes in through ObjectMoved. The report gets the result when Save hands over the
 * copy.
 */
#include "platform/report/ReportDesigner.h"
#include "platform/Error.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace report {

namespace {
// At this scale a sheet 210 mm wide is drawn 840 pixels wide. Template values stay in millimetres:
// multiply on the way to the scene and divide on the way back, as mouseReleaseEvent does.
constexpr double kDsgScale = 4.0;       // scene pixels per millimetre
// This strip exists on the canvas and not in the template. RebuildCanvas adds it once per band
// both when it sums the height and when it steps y down, and the two must agree.
constexpr double kDsgLabel = 5.0;       // mm above each band for its name
// Data roles that hold a tree item's three indexes. A level that does not apply holds -1, which
// lets the selection handler pass the values straight to Select.
constexpr int kDsgRolePage = Qt::UserRole, kDsgRoleBand = Qt::UserRole + 1, kDsgRoleObject = Qt::UserRole + 2;

// Builds the caption from the type name, then the quoted name and the bracketed data set when they
// are set. RebuildTree, RebuildCanvas and StoreProperties share it, so a change of format here
// shows in both views.
QString dsgBandCaption(const Band& band)
{
    QString caption = BandTypeName(band.type);
    if (!band.name.isEmpty()) caption += QStringLiteral(" \"%1\"").arg(band.name);
    if (!band.dataSet.isEmpty()) caption += QStringLiteral(" (%1)").arg(band.dataSet);
    return caption;
}

// A line returns early with a fixed caption. Text is folded to one line by simplified() and then
// cut: 45 characters become the first 40 and an ellipsis, while exactly 40 stay whole.
QString dsgObjectCaption(const ReportObject& o)
{
    if (o.kind == ReportObject::Kind::Line) return QStringLiteral("Лінія");
    QString text = o.text.simplified();
    if (text.size() > 40) text = text.left(40) + QStringLiteral("…");
    return QStringLiteral("Текст: ") + text;
}

// Makes a millimetre box with one decimal and half-millimetre steps; the lower bound lets
// positions go negative. max has to cover the values in use, because setValue clamps to the range
// and StoreProperties reads back what the box holds. The box has no parent until a layout takes
// it.
QDoubleSpinBox* dsgSpin(double max, const char* name)
{
    auto* s = new QDoubleSpinBox;
    s->setObjectName(QLatin1String(name));
    s->setRange(-1000, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" мм"));
    return s;
}
} // namespace

// A memo or a line on the canvas; moving it moves the object in its band.
class DesignerObjectItem : public QGraphicsRectItem {
public:
    // The three indexes tell where the object stood when the canvas was drawn. They are not
    // updated later, so an insert, delete or move in the template must be followed by
    // RebuildCanvas, which makes new items.
    DesignerObjectItem(TfrDesignerForm& form, int page, int band, int object, const QRectF& rect)
        : QGraphicsRectItem(rect), m_form(form), m_page(page), m_band(band), m_object(object)
    {
        setFlags(ItemIsMovable | ItemIsSelectable);
    }

protected:
    // Notes the position before the base class begins the drag, so that the release can measure
    // the shift. The shift is used and not the position itself, because a memo's item sits at the
    // object's corner but a line's item at the band's origin.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        m_start = pos();
        QGraphicsRectItem::mousePressEvent(event);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        QGraphicsRectItem::mouseReleaseEvent(event);
        const QPointF moved = pos() - m_start;
        const int page = m_page, band = m_band, object = m_object;
        TfrDesignerForm& form = m_form;
        if (moved.manhattanLength() < 1) {
            form.Select(page, band, object);
            return;
        }
        const ReportObject& o = form.Edited().pages[page].bands[band].objects[object];
        // Rounds to half millimetres. With left at 10 mm and a drag of 9 pixels, 9 / 4 gives 2.25
        // and the sum 12.25; doubled that is 24.5, rounded 25, so 12.5 is stored. Top is first
        // held at zero or more, so an object cannot be dragged above its band; left has no such
        // limit.
        const auto snap = [](double v) { return qRound(v * 2) / 2.0; };
        // The scene is rebuilt by the move: nothing of this item is touched afterwards.
        form.ObjectMoved(page, band, object, snap(o.left + moved.x() / kDsgScale), snap(qMax(0.0, o.top + moved.y() / kDsgScale)));
    }

private:
    TfrDesignerForm& m_form;
    int m_page, m_band, m_object;
    QPointF m_start;
};

// Holds the working copy, the selection and plain pointers to the widgets. The widgets belong to
// their Qt parents, so this struct deletes none of them. The report is borrowed and has to outlive
// the dialog, since Save writes through it.
struct TfrDesignerForm::Private {
    Report* report = nullptr;
    Template tpl;
    // -1 means nothing is chosen at that level, and a level may be set only while the one above it
    // is. So 1, 0, 3 is the fourth object in the first band of the second page, and -1 three times
    // is the report itself.
    int page = -1, band = -1, object = -1;
    // True while code fills the tree or the widgets. StoreProperties and the tree's selection
    // handler return at once then; without that, a half-filled panel would be written back into
    // the template.
    bool loading = false;
    std::function<void(const Template&)> preview;

    QTreeWidget* structure = nullptr;
    QTreeWidget* variables = nullptr;
    QGraphicsScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    QStackedWidget* props = nullptr;
    // report
    QWidget* reportPage = nullptr;
    QLineEdit* title = nullptr;
    QTableWidget* vars = nullptr;
    // page
    QWidget* pagePage = nullptr;
    QDoubleSpinBox *pageWidth = nullptr, *pageHeight = nullptr, *marginLeft = nullptr, *marginTop = nullptr,
                   *marginRight = nullptr, *marginBottom = nullptr;
    // band
    QWidget* bandPage = nullptr;
    QComboBox* bandType = nullptr;
    QLineEdit* bandName = nullptr;
    QDoubleSpinBox* bandHeight = nullptr;
    QComboBox* bandDataSet = nullptr;
    QLineEdit* bandCondition = nullptr;
    QCheckBox *bandStretch = nullptr, *bandNewPage = nullptr, *bandReprint = nullptr, *bandFirstPage = nullptr;
    // memo and line
    QWidget* objectPage = nullptr;
    QPlainTextEdit* memoText = nullptr;
    QDoubleSpinBox *objLeft = nullptr, *objTop = nullptr, *objWidth = nullptr, *objHeight = nullptr, *objLine = nullptr;
    QLineEdit* fontFamily = nullptr;
    QDoubleSpinBox* fontSize = nullptr;
    QCheckBox *bold = nullptr, *italic = nullptr, *underline = nullptr, *wrap = nullptr, *stretch = nullptr;
    QComboBox *hAlign = nullptr, *vAlign = nullptr;
    QCheckBox *frameL = nullptr, *frameT = nullptr, *frameR = nullptr, *frameB = nullptr;
    QLineEdit *fill = nullptr, *format = nullptr;
    // Editors, and their labels, that make sense for a memo but not for a line; LoadProperties
    // hides them when a line is selected.
    QList<QWidget*> memoOnly;

    // This and the next two lookups return null for an index out of range, so callers test the
    // result and not the index. The pointers lead into the template's lists: use them at once,
    // because adding or removing elements in the same list may move what they point to.
    Page* CurrentPage() { return page >= 0 && page < tpl.pages.size() ? &tpl.pages[page] : nullptr; }
    // Goes through CurrentPage, so a bad page index makes the band null, and through it the object
    // as well.
    Band* CurrentBand()
    {
        Page* p = CurrentPage();
        return p && band >= 0 && band < p->bands.size() ? &p->bands[band] : nullptr;
    }
    ReportObject* CurrentObject()
    {
        Band* b = CurrentBand();
        return b && object >= 0 && object < b->objects.size() ? &b->objects[object] : nullptr;
    }
};

// Builds the widgets, connects them and then selects the first page. The order matters: Select
// switches the actions on and off and fills the panels, so it has to run after they exist.
TfrDesignerForm::TfrDesignerForm(Report& report, QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("TfrDesignerForm"));
    d->report = &report;
    // A copy to work on, so that closing with Cancel leaves the report's own template as it was.
    d->tpl = report.Tpl();
    setWindowTitle(QStringLiteral("Дизайнер звіту") +
                   (report.FileName.isEmpty() ? QString() : QStringLiteral(": ") + report.FileName));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1200, 800);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DesignerToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    // Creates one toolbar action and stores it in the member passed by reference; a null shortcut
    // leaves it without a key. The action is added to the dialog as well as to the bar, so the
    // shortcut belongs to the whole window.
    const auto action = [this, bar](QAction*& a, const char* name, const QString& text, const char* shortcut,
                                    const QString& tip) {
        a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (shortcut) a->setShortcut(QKeySequence(QLatin1String(shortcut)));
        a->setToolTip(tip);
        addAction(a);
    };
    action(AddPageAction, "AddPageAction", QStringLiteral("Сторінка"), nullptr, QStringLiteral("Додати сторінку"));
    auto* bandMenu = new QMenu(this);
    bandMenu->setObjectName(QStringLiteral("AddBandMenu"));
    // One menu entry per band type. The type is captured by value, since the loop variable is gone
    // by the time an entry is chosen.
    for (BandType type : AllBandTypes())
        bandMenu->addAction(BandTypeName(type), this, [this, type] { AddBand(type); });
    auto* bandButton = new QToolButton(bar);
    bandButton->setObjectName(QStringLiteral("AddBandButton"));
    bandButton->setText(QStringLiteral("Смуга"));
    bandButton->setToolTip(QStringLiteral("Додати смугу на сторінку"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    action(AddMemoAction, "AddMemoAction", QStringLiteral("Текст"), "Ctrl+T", QStringLiteral("Додати текст у смугу"));
    action(AddLineAction, "AddLineAction", QStringLiteral("Лінія"), "Ctrl+L", QStringLiteral("Додати лінію у смугу"));
    action(DeleteAction, "DeleteAction", QStringLiteral("Стерти"), "Ctrl+Del", QStringLiteral("Стерти вибране"));
    action(MoveUpAction, "MoveUpAction", QStringLiteral("Вгору"), nullptr, QStringLiteral("Перемістити смугу вище"));
    action(MoveDownAction, "MoveDownAction", QStringLiteral("Вниз"), nullptr, QStringLiteral("Перемістити смугу нижче"));
    bar->addSeparator();
    action(PreviewAction, "PreviewAction", QStringLiteral("Огляд"), "F9", QStringLiteral("Побудувати звіт за шаблоном"));
    PreviewAction->setVisible(false);
    action(SaveAction, "SaveAction", QStringLiteral("Записати"), "Ctrl+S", QStringLiteral("Записати шаблон і закрити"));
    action(CancelAction, "CancelAction", QStringLiteral("Відмінити"), nullptr, QStringLiteral("Закрити без змін"));

    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split, 1);
    auto* left = new QSplitter(Qt::Vertical, split);
    d->structure = new QTreeWidget(left);
    d->structure->setObjectName(QStringLiteral("StructureTree"));
    d->structure->setHeaderLabel(QStringLiteral("Структура"));
    d->variables = new QTreeWidget(left);
    d->variables->setObjectName(QStringLiteral("VariableTree"));
    d->variables->setHeaderLabel(QStringLiteral("Змінні (подвійний клік - вставити)"));
    d->scene = new QGraphicsScene(this);
    d->view = new QGraphicsView(d->scene, split);
    d->view->setObjectName(QStringLiteral("DesignCanvas"));
    d->view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->view->setBackgroundBrush(QColor(0x90, 0x90, 0x90));
    d->props = new QStackedWidget(split);
    d->props->setObjectName(QStringLiteral("PropertyPages"));
    split->setStretchFactor(1, 1);
    split->setSizes({260, 640, 300});

    // Report page: title and variables.
    d->reportPage = new QWidget;
    {
        auto* f = new QVBoxLayout(d->reportPage);
        auto* form = new QFormLayout;
        d->title = new QLineEdit;
        d->title->setObjectName(QStringLiteral("TitleEdit"));
        form->addRow(QStringLiteral("Назва звіту"), d->title);
        f->addLayout(form);
        f->addWidget(new QLabel(QStringLiteral("Змінні звіту")));
        d->vars = new QTableWidget(0, 2);
        d->vars->setObjectName(QStringLiteral("VariablesTable"));
        d->vars->setHorizontalHeaderLabels({QStringLiteral("Назва"), QStringLiteral("Вираз")});
        d->vars->horizontalHeader()->setStretchLastSection(true);
        f->addWidget(d->vars, 1);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Додати"));
        auto* remove = new QPushButton(QStringLiteral("Стерти"));
        buttons->addWidget(add);
        buttons->addWidget(remove);
        f->addLayout(buttons);
        // The new variable is made in the template and the table is refilled from it. With two
        // variables present, the new one gets the number 3 in its name and the expression 0. It
        // needs a name from the start, because StoreProperties drops rows without one.
        connect(add, &QPushButton::clicked, this, [this] {
            d->tpl.variables << Variable{QStringLiteral("Змінна%1").arg(d->tpl.variables.size() + 1), QStringLiteral("0")};
            LoadProperties();
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            const int row = d->vars->currentRow();
            if (row < 0 || row >= d->tpl.variables.size()) return;
            d->tpl.variables.removeAt(row);
            LoadProperties();
        });
        // textEdited fires for typing and not for setText, whereas cellChanged on the table also
        // fires when LoadProperties sets its items; there the loading flag keeps the store from
        // running.
        connect(d->title, &QLineEdit::textEdited, this, [this] { StoreProperties(); });
        connect(d->vars, &QTableWidget::cellChanged, this, [this] { StoreProperties(); });
    }
    d->props->addWidget(d->reportPage);

    d->pagePage = new QWidget;
    {
        auto* form = new QFormLayout(d->pagePage);
        d->pageWidth = dsgSpin(2000, "PageWidthEdit");
        d->pageHeight = dsgSpin(2000, "PageHeightEdit");
        d->marginLeft = dsgSpin(200, "MarginLeftEdit");
        d->marginTop = dsgSpin(200, "MarginTopEdit");
        d->marginRight = dsgSpin(200, "MarginRightEdit");
        d->marginBottom = dsgSpin(200, "MarginBottomEdit");
        form->addRow(QStringLiteral("Ширина паперу"), d->pageWidth);
        form->addRow(QStringLiteral("Висота паперу"), d->pageHeight);
        form->addRow(QStringLiteral("Поле зліва"), d->marginLeft);
        form->addRow(QStringLiteral("Поле зверху"), d->marginTop);
        form->addRow(QStringLiteral("Поле справа"), d->marginRight);
        form->addRow(QStringLiteral("Поле знизу"), d->marginBottom);
        auto* turn = new QPushButton(QStringLiteral("Повернути аркуш"));
        turn->setObjectName(QStringLiteral("TurnPageButton"));
        form->addRow(turn);
        // Swaps the two sides, so 210 x 297 becomes 297 x 210, while the margins stay with their
        // edges. LoadProperties fills the boxes with StoreProperties silenced, so the canvas has
        // to be redrawn here.
        connect(turn, &QPushButton::clicked, this, [this] {
            if (Page* p = d->CurrentPage()) std::swap(p->width, p->height);
            LoadProperties();
            RebuildCanvas();
        });
        for (QDoubleSpinBox* s : {d->pageWidth, d->pageHeight, d->marginLeft, d->marginTop, d->marginRight, d->marginBottom})
            connect(s, &QDoubleSpinBox::valueChanged, this, [this] { StoreProperties(); });
    }
    d->props->addWidget(d->pagePage);

    d->bandPage = new QWidget;
    {
        auto* form = new QFormLayout(d->bandPage);
        d->bandType = new QComboBox;
        d->bandType->setObjectName(QStringLiteral("BandTypeCombo"));
        // The type's number goes along as item data. LoadProperties finds the entry by it and
        // StoreProperties reads it back, so the order of the list does not matter.
        for (BandType type : AllBandTypes()) d->bandType->addItem(BandTypeName(type), int(type));
        d->bandName = new QLineEdit;
        d->bandName->setObjectName(QStringLiteral("BandNameEdit"));
        d->bandHeight = dsgSpin(1000, "BandHeightEdit");
        d->bandDataSet = new QComboBox;
        d->bandDataSet->setObjectName(QStringLiteral("BandDataSetCombo"));
        // Editable, so that a data set other than the two listed can be typed; the empty first
        // entry clears the field.
        d->bandDataSet->setEditable(true);
        d->bandDataSet->addItems({QString(), QStringLiteral("frDBMaster"), QStringLiteral("frDBSlave")});
        d->bandCondition = new QLineEdit;
        d->bandCondition->setObjectName(QStringLiteral("BandConditionEdit"));
        d->bandStretch = new QCheckBox(QStringLiteral("Розтягується за текстом"));
        d->bandNewPage = new QCheckBox(QStringLiteral("Нова сторінка після смуги"));
        d->bandReprint = new QCheckBox(QStringLiteral("Повторювати на кожній сторінці"));
        d->bandFirstPage = new QCheckBox(QStringLiteral("Друкувати на першій сторінці"));
        form->addRow(QStringLiteral("Вид"), d->bandType);
        form->addRow(QStringLiteral("Назва"), d->bandName);
        form->addRow(QStringLiteral("Висота"), d->bandHeight);
        form->addRow(QStringLiteral("Набір даних"), d->bandDataSet);
        form->addRow(QStringLiteral("Умова групи"), d->bandCondition);
        form->addRow(d->bandStretch);
        form->addRow(d->bandNewPage);
        form->addRow(d->bandReprint);
        form->addRow(d->bandFirstPage);
        connect(d->bandType, &QComboBox::currentIndexChanged, this, [this] { StoreProperties(); });
        connect(d->bandDataSet, &QComboBox::currentTextChanged, this, [this] { StoreProperties(); });
        connect(d->bandName, &QLineEdit::textEdited, this, [this] { StoreProperties(); });
        connect(d->bandCondition, &QLineEdit::textEdited, this, [this] { StoreProperties(); });
        connect(d->bandHeight, &QDoubleSpinBox::valueChanged, this, [this] { StoreProperties(); });
        for (QCheckBox* c : {d->bandStretch, d->bandNewPage, d->bandReprint, d->bandFirstPage})
            connect(c, &QCheckBox::toggled, this, [this] { StoreProperties(); });
    }
    d->props->addWidget(d->bandPage);

    d->objectPage = new QWidget;
    {
        auto* form = new QFormLayout(d->objectPage);
        d->memoText = new QPlainTextEdit;
        d->memoText->setObjectName(QStringLiteral("MemoTextEdit"));
        d->memoText->setMinimumHeight(90);
        d->objLeft = dsgSpin(2000, "ObjectLeftEdit");
        d->objTop = dsgSpin(2000, "ObjectTopEdit");
        d->objWidth = dsgSpin(2000, "ObjectWidthEdit");
        d->objHeight = dsgSpin(2000, "ObjectHeightEdit");
        d->objLine = dsgSpin(10, "LineWidthEdit");
        d->objLine->setDecimals(2);
        d->objLine->setSingleStep(0.1);
        d->fontFamily = new QLineEdit;
        d->fontFamily->setObjectName(QStringLiteral("FontFamilyEdit"));
        d->fontSize = new QDoubleSpinBox;
        d->fontSize->setObjectName(QStringLiteral("FontSizeEdit"));
        d->fontSize->setRange(3, 96);
        d->fontSize->setDecimals(1);
        d->bold = new QCheckBox(QStringLiteral("Жирний"));
        d->italic = new QCheckBox(QStringLiteral("Курсив"));
        d->underline = new QCheckBox(QStringLiteral("Підкреслений"));
        d->hAlign = new QComboBox;
        d->hAlign->setObjectName(QStringLiteral("HAlignCombo"));
        // LoadProperties and StoreProperties cast between this index and HAlign directly, so the
        // entries must stand in the order of the enum. An entry put in the middle would shift the
        // meaning of those after it. The list for VAlign follows the same rule.
        d->hAlign->addItems({QStringLiteral("Зліва"), QStringLiteral("По центру"), QStringLiteral("Справа"),
                             QStringLiteral("По ширині")});
        d->vAlign = new QComboBox;
        d->vAlign->setObjectName(QStringLiteral("VAlignCombo"));
        d->vAlign->addItems({QStringLiteral("Зверху"), QStringLiteral("По центру"), QStringLiteral("Знизу")});
        auto* frames = new QWidget;
        auto* fl = new QHBoxLayout(frames);
        fl->setContentsMargins(0, 0, 0, 0);
        d->frameL = new QCheckBox(QStringLiteral("ліва"));
        d->frameT = new QCheckBox(QStringLiteral("верхня"));
        d->frameR = new QCheckBox(QStringLiteral("права"));
        d->frameB = new QCheckBox(QStringLiteral("нижня"));
        for (QCheckBox* c : {d->frameL, d->frameT, d->frameR, d->frameB}) fl->addWidget(c);
        d->fill = new QLineEdit;
        d->fill->setObjectName(QStringLiteral("FillEdit"));
        d->fill->setPlaceholderText(QStringLiteral("#e0e0e0 або порожньо"));
        d->format = new QLineEdit;
        d->format->setObjectName(QStringLiteral("FormatEdit"));
        d->format->setPlaceholderText(QStringLiteral("#,##0.00 або dd.mm.yyyy"));
        d->wrap = new QCheckBox(QStringLiteral("Переносити слова"));
        d->stretch = new QCheckBox(QStringLiteral("Розтягується за текстом"));
        // Adds a row and, for memo properties, remembers both the editor and its label, so that
        // hiding one does not leave the other standing. Position, size and line width pass false
        // because a line has them too.
        const auto row = [this, form](const QString& label, QWidget* w, bool memo) {
            form->addRow(label, w);
            if (memo) d->memoOnly << w << form->labelForField(w);
        };
        row(QStringLiteral("Текст"), d->memoText, true);
        row(QStringLiteral("Зліва"), d->objLeft, false);
        row(QStringLiteral("Зверху"), d->objTop, false);
        row(QStringLiteral("Ширина"), d->objWidth, false);
        row(QStringLiteral("Висота"), d->objHeight, false);
        row(QStringLiteral("Товщина ліній"), d->objLine, false);
        row(QStringLiteral("Шрифт"), d->fontFamily, true);
        row(QStringLiteral("Розмір"), d->fontSize, true);
        auto* styles = new QWidget;
        auto* sl = new QHBoxLayout(styles);
        sl->setContentsMargins(0, 0, 0, 0);
        for (QCheckBox* c : {d->bold, d->italic, d->underline}) sl->addWidget(c);
        row(QStringLiteral("Накреслення"), styles, true);
        row(QStringLiteral("По горизонталі"), d->hAlign, true);
        row(QStringLiteral("По вертикалі"), d->vAlign, true);
        row(QStringLiteral("Рамка"), frames, true);
        row(QStringLiteral("Заливка"), d->fill, true);
        row(QStringLiteral("Формат"), d->format, true);
        form->addRow(d->wrap);
        form->addRow(d->stretch);
        // These two rows were added without a separate label, so the boxes go into the list
        // directly.
        d->memoOnly << d->wrap << d->stretch;
        // The editors of this page all lead to the same full store, which writes the object's
        // properties again whichever one changed. A new property therefore needs a connected
        // widget here and a line in both LoadProperties and StoreProperties.
        connect(d->memoText, &QPlainTextEdit::textChanged, this, [this] { StoreProperties(); });
        for (QDoubleSpinBox* s : {d->objLeft, d->objTop, d->objWidth, d->objHeight, d->objLine, d->fontSize})
            connect(s, &QDoubleSpinBox::valueChanged, this, [this] { StoreProperties(); });
        for (QLineEdit* e : {d->fontFamily, d->fill, d->format})
            connect(e, &QLineEdit::textEdited, this, [this] { StoreProperties(); });
        for (QCheckBox* c : {d->bold, d->italic, d->underline, d->wrap, d->stretch, d->frameL, d->frameT, d->frameR, d->frameB})
            connect(c, &QCheckBox::toggled, this, [this] { StoreProperties(); });
        for (QComboBox* c : {d->hAlign, d->vAlign})
            connect(c, &QComboBox::currentIndexChanged, this, [this] { StoreProperties(); });
    }
    d->props->addWidget(d->objectPage);

    // Rebuilding the tree changes the current item too, hence the loading test: without it Select
    // would call RebuildTree, which would end up in Select again. The item is null when the tree
    // has no current one, for instance after it was emptied.
    connect(d->structure, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (d->loading || !item) return;
        Select(item->data(0, kDsgRolePage).toInt(), item->data(0, kDsgRoleBand).toInt(),
               item->data(0, kDsgRoleObject).toInt());
    });
    // Top-level items are categories and have no parent, so a double click on one inserts nothing.
    connect(d->variables, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->parent()) InsertVariable(item->text(0));
    });
    connect(AddPageAction, &QAction::triggered, this, [this] { AddPage(); });
    connect(AddMemoAction, &QAction::triggered, this, [this] { AddMemo(); });
    connect(AddLineAction, &QAction::triggered, this, [this] { AddLine(); });
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(MoveUpAction, &QAction::triggered, this, [this] { MoveBand(-1); });
    connect(MoveDownAction, &QAction::triggered, this, [this] { MoveBand(1); });
    // Gives the handler the working copy, unsaved changes included. Exceptions are caught and
    // shown here, because Qt does not support letting them escape from a slot into the event loop.
    connect(PreviewAction, &QAction::triggered, this, [this] {
        if (!d->preview) return;
        try {
            d->preview(d->tpl);
        } catch (const VedError& e) {
            ShowReportError(e.text());
        } catch (const std::exception& e) {
            ShowReportError(QString::fromUtf8(e.what()));
        }
    });
    connect(SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(CancelAction, &QAction::triggered, this, &QDialog::reject);

    // Makes sure there is a page to select; an empty template would otherwise open with no sheet
    // to draw or to put bands on.
    if (d->tpl.pages.isEmpty()) d->tpl.pages << Page();
    RebuildTree();
    Select(0);
}

// Defined here, where Private is a complete type, because the smart pointer needs the full
// definition to delete it.
TfrDesignerForm::~TfrDesignerForm() = default;

// Hands out the live working copy, not a snapshot. DesignerObjectItem reads positions from it.
// Code that changes the template through this reference has to call Select afterwards, since
// nothing here notices the change.
Template& TfrDesignerForm::Edited() { return d->tpl; }
QTreeWidget* TfrDesignerForm::StructureTree() const { return d->structure; }
QTreeWidget* TfrDesignerForm::VariableTree() const { return d->variables; }
int TfrDesignerForm::SelectedPage() const { return d->page; }
int TfrDesignerForm::SelectedBand() const { return d->band; }
int TfrDesignerForm::SelectedObject() const { return d->object; }

// Fills the variable tree from flat lines. A line without a leading space opens a category; a line
// with one becomes an entry of the latest category, less that first space. So "Report", " Title",
// " Date" give one category with two entries. Empty lines are skipped.
void TfrDesignerForm::SetVariableList(const QStringList& lines)
{
    d->variables->clear();
    QTreeWidgetItem* category = nullptr;
    for (const QString& line : lines) {
        if (line.isEmpty()) continue;
        if (!line.startsWith(u' ')) {
            category = new QTreeWidgetItem(d->variables, {line});
            continue;
        }
        // An entry that comes before the first category still needs a parent, since a double click
        // on an item without one is ignored; a general category is made for it.
        if (!category) category = new QTreeWidgetItem(d->variables, {QStringLiteral("Змінні")});
        new QTreeWidgetItem(category, {line.mid(1)});
    }
}

// An empty function is allowed and hides the preview action again.
void TfrDesignerForm::SetPreviewHandler(std::function<void(const Template& tpl)> handler)
{
    d->preview = std::move(handler);
    PreviewAction->setVisible(bool(d->preview));
}

// Builds the tree anew from the template and marks the item that matches the selection. The
// indexes are not checked here: if they fit nothing, current stays null and no item is marked,
// which is why Select puts them right first.
void TfrDesignerForm::RebuildTree()
{
    d->loading = true;
    d->structure->clear();
    auto* root = new QTreeWidgetItem(d->structure, {QStringLiteral("Звіт")});
    root->setData(0, kDsgRolePage, -1);
    root->setData(0, kDsgRoleBand, -1);
    root->setData(0, kDsgRoleObject, -1);
    // At most one item can match, because a page or band is taken only while the level below it is
    // unset. With page 0, band 2 and no object, the page item fails on the band test and the third
    // band's item is taken.
    QTreeWidgetItem* current = d->page < 0 ? root : nullptr;
    for (int p = 0; p < d->tpl.pages.size(); ++p) {
        auto* pageItem = new QTreeWidgetItem(root, {QStringLiteral("Сторінка %1").arg(p + 1)});
        pageItem->setData(0, kDsgRolePage, p);
        pageItem->setData(0, kDsgRoleBand, -1);
        pageItem->setData(0, kDsgRoleObject, -1);
        if (p == d->page && d->band < 0) current = pageItem;
        const Page& page = d->tpl.pages[p];
        for (int b = 0; b < page.bands.size(); ++b) {
            auto* bandItem = new QTreeWidgetItem(pageItem, {dsgBandCaption(page.bands[b])});
            bandItem->setData(0, kDsgRolePage, p);
            bandItem->setData(0, kDsgRoleBand, b);
            bandItem->setData(0, kDsgRoleObject, -1);
            if (p == d->page && b == d->band && d->object < 0) current = bandItem;
            for (int o = 0; o < page.bands[b].objects.size(); ++o) {
                auto* objItem = new QTreeWidgetItem(bandItem, {dsgObjectCaption(page.bands[b].objects[o])});
                objItem->setData(0, kDsgRolePage, p);
                objItem->setData(0, kDsgRoleBand, b);
                objItem->setData(0, kDsgRoleObject, o);
                if (p == d->page && b == d->band && o == d->object) current = objItem;
            }
        }
    }
    d->structure->expandAll();
    if (current) d->structure->setCurrentItem(current);
    d->loading = false;
}

// Clears the scene and draws the selected page from the template. Clearing deletes the items, so
// no pointer to one may be kept across this call.
void TfrDesignerForm::RebuildCanvas()
{
    d->scene->clear();
    const Page* page = d->CurrentPage();
    // With the report itself selected there is no page to draw; the small rectangle replaces the
    // extent of the page shown before.
    if (!page) {
        d->scene->setSceneRect(QRectF(0, 0, 10, 10));
        return;
    }
    const int pageIndex = d->page;
    // The drawn sheet grows when the bands and their captions need more room than the paper has.
    // Bands of 20 and 30 mm between margins of 10 need 10 + 25 + 35 + 10 = 80 mm, so a 297 mm
    // sheet keeps its height; a sum of 320 would stretch it to 320.
    double height = page->marginTop;
    for (const Band& b : page->bands) height += kDsgLabel + b.height;
    height = qMax(height + page->marginBottom, page->height);
    d->scene->setSceneRect(QRectF(-10, -10, page->width * kDsgScale + 20, height * kDsgScale + 20));
    d->scene->addRect(QRectF(0, 0, page->width * kDsgScale, height * kDsgScale), QPen(Qt::NoPen), QBrush(Qt::white));
    const double contentWidth = page->width - page->marginLeft - page->marginRight;
    double y = page->marginTop;
    QPen marginPen(QColor(0xa0, 0xa0, 0xff));
    marginPen.setStyle(Qt::DashLine);
    d->scene->addRect(QRectF(page->marginLeft * kDsgScale, page->marginTop * kDsgScale, contentWidth * kDsgScale,
                             (height - page->marginTop - page->marginBottom) * kDsgScale),
                      marginPen);
    for (int b = 0; b < page->bands.size(); ++b) {
        const Band& band = page->bands[b];
        const bool chosen = b == d->band;
        auto* label = d->scene->addRect(QRectF(page->marginLeft * kDsgScale, y * kDsgScale, contentWidth * kDsgScale,
                                               kDsgLabel * kDsgScale),
                                        QPen(Qt::NoPen), QBrush(chosen ? QColor(0xff, 0xe0, 0x90) : QColor(0xe8, 0xe8, 0xe8)));
        auto* caption = d->scene->addText(dsgBandCaption(band));
        caption->setDefaultTextColor(QColor(0x50, 0x50, 0x50));
        QFont f = caption->font();
        f.setPointSizeF(7);
        caption->setFont(f);
        caption->setPos(page->marginLeft * kDsgScale, y * kDsgScale - 2);
        Q_UNUSED(label);
        // From here on y is the top of the band proper, and origin below is the point from which
        // its objects' positions are measured.
        y += kDsgLabel;
        const QPointF origin(page->marginLeft * kDsgScale, y * kDsgScale);
        QPen bandPen(QColor(0xc0, 0xc0, 0xc0));
        bandPen.setStyle(Qt::DotLine);
        d->scene->addRect(QRectF(origin, QSizeF(contentWidth * kDsgScale, band.height * kDsgScale)), bandPen);
        for (int o = 0; o < band.objects.size(); ++o) {
            const ReportObject& obj = band.objects[o];
            const bool selected = chosen && o == d->object;
            if (obj.kind == ReportObject::Kind::Line) {
                QPen pen(selected ? Qt::red : Qt::black);
                pen.setWidthF(qMax(1.0, obj.lineWidth * kDsgScale));
                // This rectangle already contains the object's offset in the band, which is why
                // the item is placed at the band's origin and not at the object's corner as for a
                // memo.
                const QRectF r(QPointF(obj.left, obj.top) * kDsgScale,
                               QPointF(obj.left + obj.width, obj.top + obj.height) * kDsgScale);
                // normalized() copes with negative sizes, and 2 extra pixels on each side give a
                // level line of height 0 a strip 4 pixels high to grab with the mouse.
                auto* item = new DesignerObjectItem(*this, pageIndex, b, o, r.normalized().adjusted(-2, -2, 2, 2));
                item->setPen(Qt::NoPen);
                item->setPos(origin);
                d->scene->addItem(item);
                // As a child, the visible line follows the item during a drag and is deleted with
                // it. It is drawn from r before normalizing, so a line with a negative height
                // keeps its slope.
                auto* line = new QGraphicsLineItem(QLineF(r.topLeft(), r.bottomRight()), item);
                line->setPen(pen);
                continue;
            }
            const QRectF r(0, 0, obj.width * kDsgScale, obj.height * kDsgScale);
            auto* item = new DesignerObjectItem(*this, pageIndex, b, o, r);
            item->setPos(origin + QPointF(obj.left, obj.top) * kDsgScale);
            QPen pen(selected ? QColor(Qt::red) : QColor(0x70, 0x70, 0xd0));
            pen.setWidthF(selected ? 2 : 1);
            // A memo without a frame still needs a visible outline on the canvas: dotted normally,
            // solid while selected. Which sides of a frame are set makes no difference to this
            // outline.
            if (obj.frame.isEmpty()) pen.setStyle(selected ? Qt::SolidLine : Qt::DotLine);
            item->setPen(pen);
            item->setBrush(obj.fill.isValid() ? QBrush(obj.fill) : QBrush(Qt::NoBrush));
            d->scene->addItem(item);
            auto* text = new QGraphicsTextItem(obj.text, item);
            QFont font(obj.font.family);
            // Converts points to scene pixels: 10 pt is 10 * 25.4 / 72 = 3.53 mm, times 4 is 14.1,
            // so 14 pixels. The floor of 6 keeps small print visible, as 3 pt would come to 4.
            font.setPixelSize(qMax(6, qRound(obj.font.size * 25.4 / 72.0 * kDsgScale)));
            font.setBold(obj.font.bold);
            font.setItalic(obj.font.italic);
            text->setFont(font);
            text->setTextWidth(r.width());
            text->setPos(0, -3);
            // Text longer than the memo is cut at its edge and does not run over the neighbouring
            // objects.
            item->setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
        }
        y += band.height;
    }
}

// Sets the selection and brings the whole dialog into line with it, so it is also the call to make
// after the template's structure has changed. Indexes may be out of date: a bad level falls back
// to the one above. On a page with three bands, 0, 9, 1 ends as 0, -1, -1, which is the page
// itself.
void TfrDesignerForm::Select(int page, int band, int object)
{
    d->page = page;
    d->band = page >= 0 ? band : -1;
    d->object = d->band >= 0 ? object : -1;
    if (!d->CurrentPage()) d->page = d->band = d->object = -1;
    else if (!d->CurrentBand()) d->band = d->object = -1;
    else if (!d->CurrentObject()) d->object = -1;
    RebuildTree();
    RebuildCanvas();
    LoadProperties();
    AddMemoAction->setEnabled(d->band >= 0);
    AddLineAction->setEnabled(d->band >= 0);
    DeleteAction->setEnabled(d->page >= 0);
    // Moving applies to whole bands, so a selected object switches both actions off. The first
    // band cannot go up, nor the last one down.
    MoveUpAction->setEnabled(d->band > 0 && d->object < 0);
    MoveDownAction->setEnabled(d->band >= 0 && d->object < 0 && d->CurrentPage() &&
                               d->band < d->CurrentPage()->bands.size() - 1);
}

// Shows the panel of the deepest selected level and copies the template's values into it. The
// object is asked for first, because the band and page lookups succeed as well while an object is
// selected.
void TfrDesignerForm::LoadProperties()
{
    d->loading = true;
    if (ReportObject* o = d->CurrentObject()) {
        d->props->setCurrentWidget(d->objectPage);
        const bool memo = o->kind == ReportObject::Kind::Memo;
        // The null test covers an editor for which labelForField found no label.
        for (QWidget* w : d->memoOnly)
            if (w) w->setVisible(memo);
        d->memoText->setPlainText(o->text);
        d->objLeft->setValue(o->left);
        d->objTop->setValue(o->top);
        d->objWidth->setValue(o->width);
        d->objHeight->setValue(o->height);
        d->objLine->setValue(o->lineWidth);
        d->fontFamily->setText(o->font.family);
        d->fontSize->setValue(o->font.size);
        d->bold->setChecked(o->font.bold);
        d->italic->setChecked(o->font.italic);
        d->underline->setChecked(o->font.underline);
        d->hAlign->setCurrentIndex(int(o->hAlign));
        d->vAlign->setCurrentIndex(int(o->vAlign));
        d->frameL->setChecked(o->frame.contains(u'l'));
        d->frameT->setChecked(o->frame.contains(u't'));
        d->frameR->setChecked(o->frame.contains(u'r'));
        d->frameB->setChecked(o->frame.contains(u'b'));
        // name() gives the #rrggbb form, which StoreProperties can parse again. An invalid colour
        // stands for no fill and shows as an empty field.
        d->fill->setText(o->fill.isValid() ? o->fill.name() : QString());
        d->format->setText(o->format);
        d->wrap->setChecked(o->wordWrap);
        d->stretch->setChecked(o->stretch);
    } else if (Band* b = d->CurrentBand()) {
        d->props->setCurrentWidget(d->bandPage);
        d->bandType->setCurrentIndex(d->bandType->findData(int(b->type)));
        d->bandName->setText(b->name);
        d->bandHeight->setValue(b->height);
        d->bandDataSet->setCurrentText(b->dataSet);
        d->bandCondition->setText(b->condition);
        d->bandStretch->setChecked(b->stretch);
        d->bandNewPage->setChecked(b->newPageAfter);
        d->bandReprint->setChecked(b->reprint);
        d->bandFirstPage->setChecked(b->printOnFirstPage);
    } else if (Page* p = d->CurrentPage()) {
        d->props->setCurrentWidget(d->pagePage);
        d->pageWidth->setValue(p->width);
        d->pageHeight->setValue(p->height);
        d->marginLeft->setValue(p->marginLeft);
        d->marginTop->setValue(p->marginTop);
        d->marginRight->setValue(p->marginRight);
        d->marginBottom->setValue(p->marginBottom);
    } else {
        d->props->setCurrentWidget(d->reportPage);
        d->title->setText(d->tpl.title);
        d->vars->setRowCount(int(d->tpl.variables.size()));
        for (int i = 0; i < d->tpl.variables.size(); ++i) {
            d->vars->setItem(i, 0, new QTableWidgetItem(d->tpl.variables[i].name));
            d->vars->setItem(i, 1, new QTableWidgetItem(d->tpl.variables[i].expression));
        }
    }
    d->loading = false;
}

// The reverse of LoadProperties, with the levels tested in the same order. It reads the panel's
// widgets together, not just the one that changed, so the panel must have been loaded for the
// selected item before; otherwise values of another item would be written into this one.
void TfrDesignerForm::StoreProperties()
{
    if (d->loading) return;
    bool structure = false;
    if (ReportObject* o = d->CurrentObject()) {
        // Compared before the assignment below, because afterwards old and new text would be equal
        // and the tree's caption would not be refreshed.
        structure = o->text != d->memoText->toPlainText();
        o->text = d->memoText->toPlainText();
        o->left = d->objLeft->value();
        o->top = d->objTop->value();
        o->width = d->objWidth->value();
        o->height = d->objHeight->value();
        o->lineWidth = d->objLine->value();
        // A blank field falls back to the default family of FontStyle. The field itself stays
        // blank for now, as nothing is loaded back into the panel here.
        o->font.family = d->fontFamily->text().trimmed().isEmpty() ? FontStyle().family : d->fontFamily->text().trimmed();
        o->font.size = d->fontSize->value();
        o->font.bold = d->bold->isChecked();
        o->font.italic = d->italic->isChecked();
        o->font.underline = d->underline->isChecked();
        o->hAlign = HAlign(d->hAlign->currentIndex());
        o->vAlign = VAlign(d->vAlign->currentIndex());
        // The frame is kept as letters for its sides, rebuilt in a fixed order: with left and
        // bottom checked it becomes "lb".
        o->frame.clear();
        if (d->frameL->isChecked()) o->frame += u'l';
        if (d->frameT->isChecked()) o->frame += u't';
        if (d->frameR->isChecked()) o->frame += u'r';
        if (d->frameB->isChecked()) o->frame += u'b';
        // This runs while the colour is being typed, so unfinished text is normal: #e0 does not
        // parse and counts as no fill until more digits follow.
        const QColor fill = QColor::fromString(d->fill->text().trimmed());
        o->fill = fill.isValid() ? fill : QColor();
        o->format = d->format->text();
        o->wordWrap = d->wrap->isChecked();
        o->stretch = d->stretch->isChecked();
    } else if (Band* b = d->CurrentBand()) {
        const BandType type = BandType(d->bandType->currentData().toInt());
        structure = type != b->type || b->dataSet != d->bandDataSet->currentText() || b->name != d->bandName->text();
        b->type = type;
        b->name = d->bandName->text();
        b->height = d->bandHeight->value();
        b->dataSet = d->bandDataSet->currentText().trimmed();
        b->condition = d->bandCondition->text();
        b->stretch = d->bandStretch->isChecked();
        b->newPageAfter = d->bandNewPage->isChecked();
        b->reprint = d->bandReprint->isChecked();
        b->printOnFirstPage = d->bandFirstPage->isChecked();
    } else if (Page* p = d->CurrentPage()) {
        p->width = d->pageWidth->value();
        p->height = d->pageHeight->value();
        p->marginLeft = d->marginLeft->value();
        p->marginTop = d->marginTop->value();
        p->marginRight = d->marginRight->value();
        p->marginBottom = d->marginBottom->value();
    } else {
        d->tpl.title = d->title->text();
        QList<Variable> vars;
        for (int i = 0; i < d->vars->rowCount(); ++i) {
            // A cell that was never filled has no item, hence the null tests. Rows whose name is
            // blank after trimming are left out of the template.
            const QString name = d->vars->item(i, 0) ? d->vars->item(i, 0)->text().trimmed() : QString();
            if (name.isEmpty()) continue;
            vars << Variable{name, d->vars->item(i, 1) ? d->vars->item(i, 1)->text() : QString()};
        }
        d->tpl.variables = vars;
    }
    if (structure) {
        // The tree's captions follow the text; the editor keeps the focus and its cursor.
        d->loading = true;
        if (QTreeWidgetItem* item = d->structure->currentItem()) {
            if (const ReportObject* o = d->CurrentObject()) item->setText(0, dsgObjectCaption(*o));
            else if (const Band* b = d->CurrentBand()) item->setText(0, dsgBandCaption(*b));
        }
        d->loading = false;
    }
    // Just the canvas is redrawn. Select would also refill the panel, and so reset the widget the
    // user is typing in.
    RebuildCanvas();
}

void TfrDesignerForm::AddPage()
{
    d->tpl.pages << Page();
    Select(int(d->tpl.pages.size()) - 1);
}

// Puts the new band right after the selected one, or after the band that holds the selected
// object; with a page selected it goes to the end. If band 1 of four is selected, the new band
// lands at index 2.
void TfrDesignerForm::AddBand(BandType type)
{
    // With the report itself selected the band goes to the first page. The index is set here,
    // ahead of Select, because CurrentPage() is dereferenced below without a test.
    if (d->page < 0) {
        if (d->tpl.pages.isEmpty()) d->tpl.pages << Page();
        d->page = 0;
    }
    Band band;
    band.type = type;
    // Data bands start out bound to a data set, and detail and subdetail bands share the same one;
    // other types start without a choice made here.
    if (type == BandType::MasterData) band.dataSet = QStringLiteral("frDBMaster");
    if (type == BandType::DetailData || type == BandType::SubdetailData) band.dataSet = QStringLiteral("frDBSlave");
    QList<Band>& bands = d->CurrentPage()->bands;
    const int at = d->band >= 0 ? d->band + 1 : int(bands.size());
    bands.insert(at, band);
    Select(d->page, at);
}

// Does nothing unless a band is selected. The new memo starts at the right edge of the selected
// object, if there is one: an object at 20 mm that is 50 wide puts it at 70. Its height is 5 mm or
// the band's height if that is less, so a 3 mm band gets a 3 mm memo.
void TfrDesignerForm::AddMemo(const QString& text)
{
    Band* b = d->CurrentBand();
    if (!b) return;
    ReportObject o;
    o.text = text;
    o.top = 0;
    o.height = qMin(5.0, b->height);
    if (const ReportObject* after = d->CurrentObject()) o.left = after->left + after->width;
    b->objects << o;
    // The new object was appended, so its index is the size less one; selecting it opens its
    // properties at once.
    Select(d->page, d->band, int(b->objects.size()) - 1);
}

// Lays a level line along the lower edge of the band across the width between the margins: paper
// of 210 mm with margins of 10 on both sides gives 190. Without a selected band nothing happens.
void TfrDesignerForm::AddLine()
{
    Band* b = d->CurrentBand();
    if (!b) return;
    ReportObject o;
    o.kind = ReportObject::Kind::Line;
    o.left = 0;
    o.top = b->height;
    o.width = d->CurrentPage()->width - d->CurrentPage()->marginLeft - d->CurrentPage()->marginRight;
    o.height = 0;
    b->objects << o;
    Select(d->page, d->band, int(b->objects.size()) - 1);
}

// Removes the deepest selected level and then selects the one above it, so that no index is left
// pointing at what is gone. Deleting a page leads to the report itself. The last page is kept,
// because bands and canvas need one.
void TfrDesignerForm::DeleteSelected()
{
    if (d->CurrentObject()) {
        d->CurrentBand()->objects.removeAt(d->object);
        Select(d->page, d->band);
    } else if (d->CurrentBand()) {
        d->CurrentPage()->bands.removeAt(d->band);
        Select(d->page);
    } else if (d->CurrentPage() && d->tpl.pages.size() > 1) {
        d->tpl.pages.removeAt(d->page);
        Select(-1);
    }
}

// The toolbar passes -1 for up and 1 for down. The selection follows the band to its new place, so
// repeated clicks carry the same band further; a step past either end is ignored.
void TfrDesignerForm::MoveBand(int delta)
{
    Page* p = d->CurrentPage();
    if (!p || d->band < 0 || d->object >= 0) return;
    const int to = d->band + delta;
    if (to < 0 || to >= p->bands.size()) return;
    p->bands.swapItemsAt(d->band, to);
    Select(d->page, to);
}

// Called by a canvas item at the end of a drag, with the position in millimetres from the band's
// corner. The values are stored at once, while the redraw waits in the event queue. The queued
// call is tied to this dialog and is dropped if the dialog is destroyed first; Select checks the
// indexes again in case the template has changed by then.
void TfrDesignerForm::ObjectMoved(int page, int band, int object, double left, double top)
{
    if (page < 0 || page >= d->tpl.pages.size() || band < 0 || band >= d->tpl.pages[page].bands.size()) return;
    Band& b = d->tpl.pages[page].bands[band];
    if (object < 0 || object >= b.objects.size()) return;
    b.objects[object].left = left;
    b.objects[object].top = top;
    // The scene may not be rebuilt while the item that moved is still handling its event.
    QMetaObject::invokeMethod(this, [this, page, band, object] { Select(page, band, object); }, Qt::QueuedConnection);
}

// Works on a selected memo and ignores any other selection. The name is trimmed, the star of an
// empty argument is dropped and brackets are added, so " Sum(*) " goes in as "[Sum()]" at the
// cursor, in place of selected text if there is some.
void TfrDesignerForm::InsertVariable(const QString& variable)
{
    if (!d->CurrentObject() || d->CurrentObject()->kind != ReportObject::Kind::Memo) return;
    QString v = variable.trimmed();
    v.replace(QStringLiteral("(*)"), QStringLiteral("()"));
    d->memoText->insertPlainText(u'[' + v + u']');
    StoreProperties();
}

// Stores the panel a last time, then passes the working copy to the report. SetTpl comes before
// accept(), so a caller waiting on the dialog finds the report already updated when it learns of
// the acceptance.
void TfrDesignerForm::Save()
{
    StoreProperties();
    d->report->SetTpl(d->tpl);
    accept();
}

} // namespace report
