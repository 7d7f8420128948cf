/*
 * Edits one drawing template, its fields on three tabs and its attribute rows in a grid, and saves
 * both together. The constructor only builds and names the widgets; OpenTemplate opens the
 * session, loads the pick lists and ties the widgets to the record, and for a new template
 * InitNewTemplate has to follow it. From then on changes to the record come back through
 * FieldChanged, which refreshes what depends on the changed field. Attribute rows are edited in
 * place by TCadAttribForm and stay in memory until WriteDetails hands them to the session during
 * the save. Both registered editors drive the form in that order.
 */
#include "cad/editor/CadTemplateForm.h"

#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadUtils.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

namespace {

// The first branch of the condition picks one template by key, the second a period's templates, of
// one kind or of both when FILTER_FCT_KIND is -1. OpenTemplate names CT_KEY_ID alone as the row
// parameter. A kind other than 1, null included, is shown as an island.
const char kTemplateSql[] =
    "SELECT  case CT_KIND when 1 then 'Стенд' else 'Острів' end  AS CADTEMPLATEKINDNAME, CT.*  FROM CAD_TEMPLATE CT  "
    "WHERE (CT_KEY_ID=:CT_KEY_ID) or (( CT_PERIOD_ID=:CT_PERIOD_ID) and ((CT_KIND=:CT_KIND) OR (:FILTER_FCT_KIND = -1)) ) "
    "ORDER BY CADTEMPLATEKINDNAME COLLATE WIN1251_UA, CT_SNAME COLLATE WIN1251_UA, CT_KEY_ID DESC ";
// The details of the template: CA_TEMPLATE_ID brings all its attributes, sorted by tag, and for
// equal tags the higher key comes first.
const char kAttribSql[] = "SELECT * FROM CAD_ATT WHERE (CA_KEY_ID=:CA_KEY_ID) or ( CA_TEMPLATE_ID=:CA_TEMPLATE_ID)  "
                          "ORDER BY CA_TAG, CA_KEY_ID DESC ";

// PlaceholderList writes this format and DropFilter looks for it, so both have to use the same
// constant. Ordinary dragged text does not carry it and is refused.
const char kPlaceholderMime[] = "application/x-vedarii-placeholder";

directories::RecordDef templateRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("CAD_TEMPLATE");
    def.keyColumn = QStringLiteral("CT_KEY_ID");
    def.generator = QStringLiteral("CAD_TEMPLATE_KEY_GEN");
    def.userColumn = QStringLiteral("CT_USERNAME");
    def.changeDateColumn = QStringLiteral("CT_CHNG_DDATE");
    return def;
}

// Puts the row into edit before a value is set. A row already in edit or insert is left as it is,
// so a new row stays an insert. Callers make sure that there is a row.
void editing(data::MemDataSet* r)
{
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// Tables whose columns may be used in the MText, by the template's kind. Kind 1 (a stand) adds
// firms, the stand itself and the project; any other value, also a null kind read as 0, gets the
// island's shorter set.
QStringList placeholderTables(int kind)
{
    if (kind == 1)
        return {QStringLiteral("FIRM"),       QStringLiteral("MY_FIRM"),      QStringLiteral("CAD_STAND"),
                QStringLiteral("PROEKT"),     QStringLiteral("CAD_ISLAND"),   QStringLiteral("CAD_TEMPLATE"),
                QStringLiteral("CAD_LAYOUT"), QStringLiteral("CAD_HATCH")};
    return {QStringLiteral("CAD_ISLAND"), QStringLiteral("CAD_TEMPLATE"), QStringLiteral("CAD_LAYOUT"),
            QStringLiteral("CAD_HATCH")};
}

// The placeholder list hands a dragged name over marked as its own.
class PlaceholderList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // The first dragged item is taken, once as plain text and once in the private format as UTF-8,
    // which DropFilter decodes. With no items the data stays empty, and a drop of it is refused.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* data = new QMimeData;
        if (!items.isEmpty()) {
            data->setText(items.first()->text());
            data->setData(QLatin1String(kPlaceholderMime), items.first()->text().toUtf8());
        }
        return data;
    }
};

// Takes drops for a memo: only the names of its own list, inserted at the drop point
// through the memo's field (the row goes into edit).
class DropFilter : public QObject {
public:
    // The memo is the parent, so the filter is deleted with it. The list is only pointed to and
    // has to live as long as drops can arrive; here both widgets sit on the same page or box.
    DropFilter(QPlainTextEdit* memo, QListWidget* list) : QObject(memo), m_memo(memo), m_list(list) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves the two.
            auto* e = static_cast<QDropEvent*>(event);
            if (ours(e)) e->acceptProposedAction();
            else e->ignore();
            // True also for a refused drag: otherwise the memo's own handling would run next and
            // could accept foreign text.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!ours(e)) {
                e->ignore();
                return true;
            }
            // The caret is moved first, or the name would land where the user last typed. The
            // event position fits cursorForPosition because the filter sits on the viewport, whose
            // coordinates that call expects.
            m_memo->setTextCursor(m_memo->cursorForPosition(e->position().toPoint()));
            m_memo->insertPlainText(QString::fromUtf8(e->mimeData()->data(QLatin1String(kPlaceholderMime))));
            // Text inserted by the program is passed on to the field explicitly. The cast lets a
            // plain QPlainTextEdit without a field work as a target too.
            if (auto* db = qobject_cast<TDBMemo*>(m_memo)) db->UpdateRecord();
            e->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Both tests are needed: the format tells a placeholder from other text, the source tells this
    // list from another placeholder list, which may offer columns of other tables. A drag from
    // another program has a null source and fails.
    bool ours(QDropEvent* e) const
    {
        return e->mimeData()->hasFormat(QLatin1String(kPlaceholderMime)) &&
               (e->source() == m_list || e->source() == m_list->viewport());
    }
    QPlainTextEdit* m_memo;
    QListWidget* m_list;
};

// The object name is what Action() searches by, so it has to be unique within the form. Adding the
// action to the owner makes its shortcut work there even when no menu or button shows it.
QAction* action(QWidget* owner, const char* name, const QString& text, const QString& hint = QString(),
                const QKeySequence& key = QKeySequence())
{
    auto* a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) a->setToolTip(hint);
    if (!key.isEmpty()) a->setShortcut(key);
    owner->addAction(a);
    return a;
}

// Names the field only; the control has no data until OpenTemplate gives it the record. The same
// holds for lookup(), whose list is loaded there as well.
TDBCheckBox* check(const char* name, const char* field, const QString& text, QWidget* parent)
{
    auto* c = new TDBCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetDataField(QLatin1String(field));
    c->setText(text);
    return c;
}

TDBLookupComboBox* lookup(const char* name, const char* field, QWidget* parent)
{
    auto* c = new TDBLookupComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetDataField(QLatin1String(field));
    return c;
}

} // namespace

// Call it once per memo. The filter installed last sees a drop first and consumes it, so a second
// list tied to the same memo would shut out the first.
void ConnectPlaceholderDrops(QListWidget* list, QPlainTextEdit* memo)
{
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setToolTip(
        QStringLiteral("Доступні поля для підстановки в тексті (тягніть поле мишкою в потрібне місце тексту)"));
    // This setting belongs to the whole application, not to this list: after the first call, drags
    // in other windows also start at 10 pixels.
    QApplication::setStartDragDistance(10);
    memo->setAcceptDrops(true);
    // In a scroll area the viewport receives the drop events, so both the accept flag and the
    // filter go there.
    memo->viewport()->setAcceptDrops(true);
    memo->viewport()->installEventFilter(new DropFilter(memo, list));
}

// The whole number is compared, so its top byte weighs most: 0x000000 gets a white caption,
// 0xFFFFFF a black one, and 0x7FFFFF itself is already on the black side.
bool TCadTemplateForm::WhiteCaptionOn(int color) { return color < 0x7FFFFF; }

TCadTemplateForm::TCadTemplateForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadTemplateForm"), templateRecord(), parent)
{
    setWindowTitle(QStringLiteral("Шаблон CAD стенду"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(pages, 1);

    // The first page: name, kind, plan, layer, contour and hatch.
    auto* mainPage = new QWidget(pages);
    mainPage->setObjectName(QStringLiteral("MainTS"));
    auto* mf = new QFormLayout(mainPage);
    auto* name = new TDBEdit(mainPage);
    name->setObjectName(QStringLiteral("SnameDBEdit"));
    name->SetDataField(QStringLiteral("CT_SNAME"));
    mf->addRow(QStringLiteral("Назва"), name);
    auto* kind = new TDBRadioGroup(mainPage);
    kind->setObjectName(QStringLiteral("KindRG"));
    kind->setTitle(QStringLiteral("Об’єкт"));
    kind->SetDataField(QStringLiteral("CT_KIND"));
    QStringList kindNames, kindCodes;
    TD2::FillCadObjectKindNames(kindNames);
    TD2::FillCadObjectKindCodes(kindCodes);
    // The two lists run in parallel: the code at a position is what CT_KIND stores when the name
    // at that position is chosen.
    kind->SetItems(kindNames, kindCodes);
    mf->addRow(kind);
    auto* planRow = new QHBoxLayout;
    planRow->addWidget(lookup("LayoutDefCB", "CT_LAYOUT_ID", mainPage), 1);
    auto* clear = new QToolButton(mainPage);
    clear->setDefaultAction(action(this, "ClearLayoutAction", QStringLiteral("X"), QStringLiteral("Очистити")));
    planRow->addWidget(clear);
    mf->addRow(QStringLiteral("План за умовчанням"), planRow);
    auto* layer = new TDBComboBox(mainPage);
    layer->setObjectName(QStringLiteral("LayerCB"));
    layer->SetDataField(QStringLiteral("CT_LAYER"));
    layer->setToolTip(QStringLiteral("Шар схеми для вставки стенду у вигляді блоку"));
    m_layer = layer;
    mf->addRow(QStringLiteral("Шар"), layer);

    // Makes a label that acts as a colour button: the event filter of the form catches its clicks,
    // and the entry in m_colorPanels links it to its column for painting and picking. The column
    // name has to end in "_COLOR", or FieldChanged will not repaint the panel when the value
    // changes.
    const auto colorPanel = [this](const char* column, QWidget* parent) {
        auto* panel = new QLabel(QStringLiteral("Змінити"), parent);
        panel->setObjectName(QLatin1String(column) + QStringLiteral("Panel"));
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
        panel->setMinimumSize(80, 22);
        panel->setFrameShape(QFrame::Box);
        panel->setCursor(Qt::PointingHandCursor);
        panel->installEventFilter(this);
        m_colorPanels.append({QLatin1String(column), panel});
        return panel;
    };
    auto* contour = new QGroupBox(QStringLiteral("Контур"), mainPage);
    auto* cf = new QFormLayout(contour);
    cf->addRow(QStringLiteral("Колір"), colorPanel("CT_RECT_COLOR", contour));
    auto* weight = new TDBComboBox(contour);
    weight->setObjectName(QStringLiteral("RectWeightCB"));
    weight->SetDataField(QStringLiteral("CT_RECT_WEIGHT"));
    QStringList weights;
    ListLineWeights(weights);
    weight->addItems(weights);
    // Without a completer a typed weight stays as typed instead of being extended to a listed one.
    weight->setCompleter(nullptr);
    cf->addRow(QStringLiteral("Товщина лінії"), weight);
    mf->addRow(contour);
    auto* hatch = new QGroupBox(QStringLiteral("Штриховка"), mainPage);
    auto* hf = new QFormLayout(hatch);
    hf->addRow(check("HatchAddDBCheckBox", "CT_HATCH_ADD", QStringLiteral("Запитувати штриховку"), hatch));
    hf->addRow(QStringLiteral("Колір"), colorPanel("CT_HATCH_COLOR", hatch));
    hf->addRow(check("HatchShowTextDBCheckBox", "CT_HATCH_SHOW_TEXT", QStringLiteral("Не штрихувати тексти"), hatch));
    hf->addRow(check("HatchShowAttDBCheckBox", "CT_HATCH_SHOW_ATT", QStringLiteral("Не штрихувати атрибути"), hatch));
    mf->addRow(hatch);
    pages->addTab(mainPage, QStringLiteral("Основні"));

    // The text page: MText and its placeholders.
    auto* textPage = new QWidget(pages);
    textPage->setObjectName(QStringLiteral("TextTS"));
    auto* tf = new QFormLayout(textPage);
    tf->addRow(check("MTextAddDBCheckBox", "CT_MTEXT_ADD", QStringLiteral("Додавати MText"), textPage));
    tf->addRow(QStringLiteral("Колір"), colorPanel("CT_MTEXT_COLOR", textPage));
    tf->addRow(QStringLiteral("Стиль тексту"), lookup("MTextStyleCB", "CT_MTEXT_STYLE", textPage));
    auto* valueRow = new QHBoxLayout;
    m_mtextMemo = new TDBMemo(textPage);
    m_mtextMemo->setObjectName(QStringLiteral("MTextValueDBMemo"));
    m_mtextMemo->SetDataField(QStringLiteral("CT_MTEXT_VALUE"));
    valueRow->addWidget(m_mtextMemo, 2);
    m_mtextFields = new PlaceholderList(textPage);
    m_mtextFields->setObjectName(QStringLiteral("MTextFieldListBox"));
    valueRow->addWidget(m_mtextFields, 1);
    tf->addRow(QStringLiteral("Значення"), valueRow);
    // Comes after both widgets are made, since it reaches into the memo's viewport and keeps
    // pointers to the two.
    ConnectPlaceholderDrops(m_mtextFields, m_mtextMemo);
    pages->addTab(textPage, QStringLiteral("Текст"));

    // The attribute page.
    auto* attPage = new QWidget(pages);
    attPage->setObjectName(QStringLiteral("AttribTS"));
    auto* al = new QVBoxLayout(attPage);
    auto* af = new QFormLayout;
    af->addRow(QStringLiteral("Колір"), colorPanel("CT_ATT_COLOR", attPage));
    af->addRow(QStringLiteral("Стиль тексту"), lookup("AttStyleCB", "CT_ATT_STYLE", attPage));
    al->addLayout(af);
    auto* list = new QGroupBox(QStringLiteral("Перелік"), attPage);
    auto* ll = new QVBoxLayout(list);
    auto* bar = new QToolBar(list);
    bar->addAction(action(this, "NewCadAttAction", QStringLiteral("Новий")));
    bar->addAction(action(this, "EditCadAttAction", QStringLiteral("Редагувати")));
    bar->addAction(action(this, "DeleteCadAttAction", QStringLiteral("Стерти")));
    ll->addWidget(bar);
    m_attributes = new QTableView(list);
    m_attributes->setObjectName(QStringLiteral("AttribGrid"));
    m_attributes->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_attributes->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu policy above shows the grid's own actions, so the toolbar's actions are
    // shared with it and are enabled and disabled in both places at once.
    m_attributes->addActions(bar->actions());
    ll->addWidget(m_attributes);
    al->addWidget(list, 1);
    pages->addTab(attPage, QStringLiteral("Атрибути"));
    pages->setCurrentIndex(0);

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
    QAction* saveAction = action(this, "SaveCadTemplateAction", QStringLiteral("Записати"), QString(),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
    // A failed save leaves the dialog open. After a successful one it closes through QDialog::done
    // directly, past any override of done(), while cancelling goes through the virtual call.
    connect(saveAction, &QAction::triggered, this, [this] {
        if (SaveTemplate()) QDialog::done(Accepted);
    });
    QAction* cancelAction = action(this, "CancelCadTemplateAction", QStringLiteral("Відмінити"));
    connect(cancelAction, &QAction::triggered, this, [this] { done(Rejected); });
    // The buttons trigger the actions rather than the handlers, so button and shortcut take one
    // path, and a disabled action also stops its button.
    connect(save, &QPushButton::clicked, saveAction, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, cancelAction, &QAction::trigger);
    connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    core::updateHelpControl(help);
    SetSaveButton(save);

    // No check for a row here: UpdateActions enables this action only when there is a record with
    // a plan set.
    connect(Action("ClearLayoutAction"), &QAction::triggered, this, [this] {
        editing(Record());
        Record()->setValue(QStringLiteral("CT_LAYOUT_ID"), QVariant());
    });
    connect(Action("NewCadAttAction"), &QAction::triggered, this, [this] { EditAttribute(true); });
    connect(Action("EditCadAttAction"), &QAction::triggered, this, [this] { EditAttribute(false); });
    // A double click does not pass through the action, so its enabled state is asked here; without
    // that, a user lacking the edit right could open the row.
    connect(m_attributes, &QAbstractItemView::doubleClicked, this, [this] {
        if (Action("EditCadAttAction")->isEnabled()) EditAttribute(false);
    });
    // The row leaves the data set in memory; the table is written when the template is saved. The
    // actions are refreshed because the last row may have gone.
    connect(Action("DeleteCadAttAction"), &QAction::triggered, this, [this] {
        if (AttribDS() && !AttribDS()->isEmpty()) AttribDS()->remove();
        UpdateActions();
    });
}

// The session closes first, while the queries held as members and the widgets tied to its data
// sets are still alive.
TCadTemplateForm::~TCadTemplateForm() { CloseSession(); }

// Returns null for an unknown name, and callers use the result unchecked, so the names in this
// file have to match those given in the constructor.
QAction* TCadTemplateForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

// Index 1 because the attribute query is the second one handed to OpenSession; null while no
// session is open.
data::MemDataSet* TCadTemplateForm::AttribDS() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// The column is matched exactly, letter case included; null when it has no panel.
QLabel* TCadTemplateForm::ColorPanel(const QString& column) const
{
    for (const auto& [c, panel] : m_colorPanels)
        if (c == column) return panel;
    return nullptr;
}

// Needed before anything else is done with the form, as it creates the record and the attribute
// rows. The order inside matters: lists, then bindings, then the first refresh by direct calls,
// and the change signals last, so that opening does not run the handlers meant for the user's
// edits.
void TCadTemplateForm::OpenTemplate(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // One key serves both queries: as CT_KEY_ID for the template and as CA_TEMPLATE_ID for its
    // attributes. For key 0 the caller goes on with InitNewTemplate.
    const QString k = QString::number(key);
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromUtf8(kTemplateSql), QString::fromLatin1(kAttribSql)),
                TClientDS::MakeRows2({QStringLiteral("CT_KEY_ID")}, {QStringLiteral("CA_TEMPLATE_ID")}),
                TClientDS::MakeRows2({k}, {k}));
    const int period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    m_layouts = D1->NewQuery();
    // A plan can belong to as many as three periods, so the one parameter is tested against three
    // columns. The query is kept in a member because InitNewTemplate reads its rows later.
    m_layouts->setSql(QStringLiteral("SELECT * FROM CAD_LAYOUT WHERE (CL_PERIOD_ID=:PD) or (CL_PERIOD_ID2=:PD) or "
                                     "(CL_PERIOD_ID3=:PD)  ORDER BY CL_SNAME COLLATE WIN1251_UA, CL_KEY_ID DESC "));
    m_layouts->setParam(QStringLiteral("PD"), period);
    m_layouts->open();
    findChild<TDBLookupComboBox*>(QStringLiteral("LayoutDefCB"))
        ->LoadList(*m_layouts, QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"));
    // One query feeds both style boxes, and its first row later gives a new template its default
    // style.
    m_styles = D1->NewQuery();
    m_styles->setSql(QStringLiteral("SELECT * FROM CAD_FONT WHERE ( CF_PERIOD_ID=:CF_PERIOD_ID)  ORDER BY CF_SNAME COLLATE WIN1251_UA, CF_KEY_ID"));
    m_styles->setParam(QStringLiteral("CF_PERIOD_ID"), period);
    m_styles->open();
    for (const char* name : {"MTextStyleCB", "AttStyleCB"})
        findChild<TDBLookupComboBox*>(QLatin1String(name))
            ->LoadList(*m_styles, QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_SNAME"));
    BindControls(this, Record());
    for (auto* w : findChildren<TDBLookupComboBox*>()) w->SetDataSource(Record());
    for (auto* w : findChildren<TDBCheckBox*>()) w->SetDataSource(Record());
    for (auto* w : findChildren<TDBComboBox*>()) w->SetDataSource(Record());
    for (auto* w : findChildren<TDBMemo*>()) w->SetDataSource(Record());
    findChild<TDBRadioGroup*>(QStringLiteral("KindRG"))->SetDataSource(Record());

    auto* model = new data::MemDataSetModel(AttribDS(), m_attributes);
    model->setColumns({{QStringLiteral("CA_TAG"), QStringLiteral("Назва"), 100},
                       {QStringLiteral("CA_VALUE"), QStringLiteral("Значення"), 100},
                       {QStringLiteral("CA_PROMPT"), QStringLiteral("Підказка"), 100}});
    m_attributes->setModel(model);
    // Has to follow setModel, which gives the view a new selection model; one taken earlier would
    // no longer be the grid's.
    model->bindSelection(m_attributes->selectionModel());

    ShowColors();
    LayoutChanged();
    // Remembered before KindChanged runs, so opening a stored template fills the placeholder list
    // without taking the kind for a changed one and clearing its MText.
    m_lastKind = Record()->isEmpty() ? QVariant() : Record()->value(QStringLiteral("CT_KIND"));
    KindChanged();
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) { FieldChanged(field); });
    connect(AttribDS(), &data::MemDataSet::afterScroll, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Sets the starting values of a new template; call it after OpenTemplate. Without a record it does
// nothing. The change signals are already connected, so the values set here also run FieldChanged,
// which loads the layers of a preset plan.
void TCadTemplateForm::InitNewTemplate(int periodKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    editing(r);
    r->setValue(QStringLiteral("CT_PERIOD_ID"), periodKey);
    r->setValue(QStringLiteral("CT_SNAME"), QStringLiteral("Стенд ..."));
    // The count covers the rows fetched so far, so all are fetched before it is compared with 1.
    if (m_layouts) m_layouts->fetchAll();
    // With exactly one plan there is nothing to choose and it is set; with none or several the
    // field is left to the user.
    if (m_layouts && m_layouts->fetchedCount() == 1) {
        m_layouts->first();
        r->setValue(QStringLiteral("CT_LAYOUT_ID"), m_layouts->field(QStringLiteral("CL_KEY_ID")).asInteger());
    }
    r->setValue(QStringLiteral("CT_RECT_WEIGHT"), 0.0);
    r->setValue(QStringLiteral("CT_HATCH_ADD"), 0);
    r->setValue(QStringLiteral("CT_HATCH_SHOW_TEXT"), 0);
    r->setValue(QStringLiteral("CT_HATCH_SHOW_ATT"), 0);
    // Has to come before CT_MTEXT_VALUE: the change from no kind to 1 makes KindChanged clear the
    // text, which would wipe a default set earlier.
    r->setValue(QStringLiteral("CT_KIND"), QStringLiteral("1"));
    r->setValue(QStringLiteral("CT_MTEXT_ADD"), -1);
    // The first style by name is used for both the MText and the attributes; without styles in the
    // period both fields stay unset.
    if (m_styles && !m_styles->isEmpty()) {
        m_styles->first();
        const int style = m_styles->field(QStringLiteral("CF_KEY_ID")).asInteger();
        r->setValue(QStringLiteral("CT_MTEXT_STYLE"), style);
        r->setValue(QStringLiteral("CT_ATT_STYLE"), style);
    }
    r->setValue(QStringLiteral("CT_MTEXT_VALUE"), TD1::VariableByColumn(QStringLiteral("F_RNAME"), true));
    UpdateActions();
}

// Handlers may set fields themselves and so come back here. That ends at once: KindChanged sets
// CT_MTEXT_VALUE, which matches no branch and only refreshes the actions.
void TCadTemplateForm::FieldChanged(const QString& field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("CT_KIND")) KindChanged();
    else if (f == QLatin1String("CT_LAYOUT_ID")) LayoutChanged();
    else if (f.endsWith(QLatin1String("_COLOR"))) ShowColors();
    UpdateActions();
}

// Refills the placeholder list for the current kind, and on a real change of kind also clears the
// MText, whose placeholders may not exist for the new kind.
void TCadTemplateForm::KindChanged()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    const QVariant kind = r->value(QStringLiteral("CT_KIND"));
    QStringList variables;
    TD1::ListTemplateVariables(placeholderTables(kind.toInt()), variables);
    m_mtextFields->clear();
    m_mtextFields->addItems(variables);
    // Compared as text, so the string "1" set by InitNewTemplate equals a stored number 1, and a
    // null kind counts as empty.
    if (kind.toString() != m_lastKind.toString()) {
        // Stored before the field is set, so a nested call would find the kind unchanged.
        m_lastKind = kind;
        editing(r);
        r->setValue(QStringLiteral("CT_MTEXT_VALUE"), QVariant());
    }
}

// Offers the layers of the chosen plan's drawing in the layer box. With no plan, or a plan without
// a file, the choices stay as they were.
void TCadTemplateForm::LayoutChanged()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("CT_LAYOUT_ID"))) return;
    const int plan = r->asInteger(QStringLiteral("CT_LAYOUT_ID"));
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT CL_FILE, CL_FILENAME FROM CAD_LAYOUT WHERE CL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), plan);
    q->open();
    if (q->isEmpty() || q->field(QStringLiteral("CL_FILE")).isNull()) return;
    QStringList layers;
    try {
        ListDrawingLayers(q->field(QStringLiteral("CL_FILE")).asBytes(), q->field(QStringLiteral("CL_FILENAME")).asString(),
                          layers);
    } catch (const VedError& e) {
        // A drawing that cannot be read is reported and adds no layers; the template can still be
        // edited and a layer typed by hand.
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
        return;
    }
    // The layers of the plans chosen before stay among the choices.
    const QString text = m_layer->currentText();
    // Only missing names are added: with "0" and "A" listed, a plan with layers "0" and "B" gives
    // "0", "A", "B".
    for (const QString& layer : layers)
        if (m_layer->findText(layer, Qt::MatchExactly) < 0) m_layer->addItem(layer);
    // Adding to an empty combo box can make the first item current and replace the text, so the
    // text the user had is put back.
    m_layer->setEditText(text);
}

void TCadTemplateForm::ShowColors()
{
    data::MemDataSet* r = Record();
    for (const auto& [column, panel] : m_colorPanels) {
        // Without a record the panels are painted black, colour 0.
        const int color = r && !r->isEmpty() ? r->asInteger(column) : 0;
        QPalette pal = panel->palette();
        // The stored number holds red in the lowest byte and blue in the highest of three:
        // 0x0080FF gives red 255, green 128, blue 0. Reading it in the usual RGB order would swap
        // red and blue.
        pal.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
        pal.setColor(QPalette::WindowText, WhiteCaptionOn(color) ? Qt::white : Qt::black);
        panel->setPalette(pal);
    }
}

// The current colour goes into the dialog and the chosen one comes back in the same variable. If
// the choice is cancelled, the row is not even put into edit.
void TCadTemplateForm::PickColorOf(const QString& column)
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    int color = r->asInteger(column);
    if (!PickColor(color)) return;
    editing(r);
    r->setValue(column, color);
    ShowColors();
}

bool TCadTemplateForm::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the release of any mouse button on a panel and consumes it. Other events, and
    // releases on other widgets, go on to the base form.
    if (event->type() == QEvent::MouseButtonRelease)
        for (const auto& [column, panel] : m_colorPanels)
            if (panel == watched) {
                PickColorOf(column);
                return true;
            }
    return TDirectoryEditForm::eventFilter(watched, event);
}

// Has to run after a change of the plan field, of the attribute rows or of the current row, since
// the enabled states are not worked out anywhere else. It copes with a missing record or session.
// Adding needs just the right, while editing and deleting also need a row.
void TCadTemplateForm::UpdateActions()
{
    data::MemDataSet* r = Record();
    Action("ClearLayoutAction")->setEnabled(r && !r->isEmpty() && !r->isNull(QStringLiteral("CT_LAYOUT_ID")));
    const bool rows = AttribDS() && !AttribDS()->isEmpty();
    Action("NewCadAttAction")->setEnabled(D1->HasInsertRight(QStringLiteral("CAD_ATT")));
    Action("EditCadAttAction")->setEnabled(rows && D1->HasEditRight(QStringLiteral("CAD_ATT")));
    Action("DeleteCadAttAction")->setEnabled(rows && D1->HasDeleteRight(QStringLiteral("CAD_ATT")));
}

// The dialog works directly on the current row of the shared data set, so that row is put into
// insert or edit first and its outcome is settled here. Returns the dialog's result, or 0, the
// same as Rejected, when there is no row to edit.
int TCadTemplateForm::EditAttribute(bool isNew)
{
    data::MemDataSet* rows = AttribDS();
    if (!rows || (!isNew && rows->isEmpty())) return 0;
    if (isNew) rows->append();
    else rows->edit();
    TCadAttribForm form(this);
    form.OpenAttrib(rows, Settings());
    const int result = core::execModal(form);
    // Posting keeps the changes in memory for the later save; cancelling drops an appended row or
    // restores the old values of an edited one.
    if (result == Accepted) rows->post();
    else rows->cancel();
    UpdateActions();
    return result;
}

// Looks for the first empty field, name before kind, and passes just that one with its control to
// CheckRequiredFields, so the user is told of one field at a time.
bool TCadTemplateForm::CheckFields()
{
    data::MemDataSet* r = Record();
    const QList<QPair<QString, QWidget*>> required{
        {QStringLiteral("CT_SNAME"), findChild<QWidget*>(QStringLiteral("SnameDBEdit"))},
        {QStringLiteral("CT_KIND"), findChild<QWidget*>(QStringLiteral("KindRG"))}};
    for (const auto& [field, control] : required)
        if (TD1::IsFieldEmpty(*r, field)) return TD1::CheckRequiredFields(*r, {control}, {field});
    return true;
}

// Rows still in edit or insert are posted, so that the save works with the values last entered
// rather than with pending ones.
void TCadTemplateForm::PrepareSave()
{
    if (Record()->state() != data::MemDataSet::State::Browse) Record()->post();
    if (AttribDS() && AttribDS()->state() != data::MemDataSet::State::Browse) AttribDS()->post();
}

// Ties the attribute rows to the template through CA_TEMPLATE_ID, using the key passed in, because
// a new template was opened with key 0. A refusal is thrown as AbortError, as the method has no
// result to return; SaveTemplate catches it.
void TCadTemplateForm::WriteDetails(int key, db::Query& aux)
{
    if (!AttribDS()) return;
    if (!Session()->WriteDetail(key, QString(), QString(), *AttribDS(), QStringLiteral("CA_TEMPLATE_ID"),
                                QStringLiteral("CA_KEY_ID"), QStringLiteral("CAD_ATT"), aux, D1->WriteQuery(), {}, {},
                                QStringLiteral("CAD_ATT_KEY_GEN")))
        throw AbortError();
}

// Turns the refusal into false, which keeps the dialog open with the user's entries. Other
// exceptions pass through to the caller.
bool TCadTemplateForm::SaveTemplate()
{
    // A detail write the session refused (after its message) rolled the whole save back.
    try {
        return SaveRecord();
    } catch (const AbortError&) {
        return false;
    }
}

// ================= TCadAttribForm =================

TCadAttribForm::TCadAttribForm(QWidget* parent) : QDialog(parent)
{
    // The object name is also the help topic passed to ShowHelpTopic below, so renaming the dialog
    // changes which topic opens.
    setObjectName(QStringLiteral("CadAttribForm"));
    setWindowTitle(QStringLiteral("Атрибут стенду"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* tag = new TDBEdit(this);
    tag->setObjectName(QStringLiteral("TagDBEdit"));
    tag->SetDataField(QStringLiteral("CA_TAG"));
    form->addRow(QStringLiteral("Назва"), tag);
    auto* prompt = new TDBEdit(this);
    prompt->setObjectName(QStringLiteral("PromptDBEdit"));
    prompt->SetDataField(QStringLiteral("CA_PROMPT"));
    form->addRow(QStringLiteral("Підказка"), prompt);
    layout->addLayout(form);
    auto* valueBox = new QGroupBox(QStringLiteral("Значення"), this);
    auto* vl = new QHBoxLayout(valueBox);
    m_value = new TDBMemo(valueBox);
    m_value->setObjectName(QStringLiteral("ValueDBMemo"));
    m_value->SetDataField(QStringLiteral("CA_VALUE"));
    vl->addWidget(m_value, 2);
    m_fields = new PlaceholderList(valueBox);
    m_fields->setObjectName(QStringLiteral("FieldListBox"));
    vl->addWidget(m_fields, 1);
    ConnectPlaceholderDrops(m_fields, m_value);
    layout->addWidget(valueBox, 1);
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
    // Closes only with complete fields. The row is not posted here; EditAttribute does that when
    // it sees Accepted.
    connect(save, &QPushButton::clicked, this, [this] {
        if (SaveAttrib()) done(Accepted);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(help, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(help);
}

TCadAttribForm::~TCadAttribForm() = default;

// The row is borrowed: the caller has put it into edit or insert and keeps it alive while the
// dialog is open.
void TCadAttribForm::OpenAttrib(data::MemDataSet* row, const core::SettingsList&)
{
    m_row = row;
    for (auto* e : findChildren<TDBEdit*>()) e->SetDataSource(row);
    m_value->SetDataSource(row);
    QStringList variables;
    // The same stand columns are offered whatever the template's kind, unlike the MText list,
    // which follows it; island and hatch columns are not among them.
    TD1::ListTemplateVariables({QStringLiteral("FIRM"), QStringLiteral("MY_FIRM"), QStringLiteral("CAD_STAND"),
                                QStringLiteral("PROEKT"), QStringLiteral("CAD_TEMPLATE"), QStringLiteral("CAD_LAYOUT")},
                               variables);
    m_fields->clear();
    m_fields->addItems(variables);
}

// Checks the entries and leaves posting to the caller. On false the row is still in edit and the
// dialog stays open.
bool TCadAttribForm::SaveAttrib()
{
    if (!m_row) return false;
    // Text may still sit in a control that has not lost the focus. It is moved into the row first,
    // or the check below would judge the old values.
    for (auto* e : findChildren<TDBEdit*>()) e->UpdateRecord();
    m_value->UpdateRecord();
    // Tag and value are required; the prompt may stay empty.
    const QList<QPair<QString, QWidget*>> required{{QStringLiteral("CA_TAG"), findChild<QWidget*>(QStringLiteral("TagDBEdit"))},
                                                   {QStringLiteral("CA_VALUE"), m_value}};
    for (const auto& [field, control] : required)
        if (TD1::IsFieldEmpty(*m_row, field)) return TD1::CheckRequiredFields(*m_row, {control}, {field});
    return true;
}

namespace {

// Adapter that keeps one form alive across separate calls: Open, then InitNew for a new template,
// then ShowModal. DataSets gives usable pointers only after Open, since before it there is no
// session.
class TemplateSetupEditor : public framework::SetupEditor {
public:
    explicit TemplateSetupEditor(QWidget* parent) : form(new TCadTemplateForm(parent)) {}
    // The adapter deletes the form itself, although the form also has a Qt parent; the adapter
    // therefore has to go before that parent does.
    ~TemplateSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenTemplate(list, key, settings);
    }
    void InitNew(const QString&, int period) override { form->InitNewTemplate(period); }
    QList<data::MemDataSet*> DataSets() const override { return {form->Record(), form->AttribDS()}; }
    int ShowModal() override { return core::execModal(*form); }
    TCadTemplateForm* form;
};

} // namespace

// Registers the form under one name in two registries. The setup registry gets an adapter whose
// steps its caller runs one by one; the general one gets a function that opens, fills and shows a
// form on the stack and returns the dialog's result.
void RegisterCadTemplateEditor()
{
    framework::RegisterSetupEditor(QStringLiteral("TCadTemplateForm"), QStringLiteral("CAD_TEMPLATE"),
                                   [](QWidget* parent) { return std::make_unique<TemplateSetupEditor>(parent); });
    framework::RegisterEditor(QStringLiteral("TCadTemplateForm"), QStringLiteral("CAD_TEMPLATE"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TCadTemplateForm form(QApplication::activeWindow());
                                  form.OpenTemplate(listDataSet, key, settings);
                                  // Key 0 stands for a new template. Its period comes from the
                                  // settings' "PD_KEY_ID", the same entry OpenTemplate uses for
                                  // the plans and styles, so the defaults fit the lists; on the
                                  // setup path the caller passes the period.
                                  if (key == 0)
                                      form.InitNewTemplate(settings.value(QStringLiteral("PD_KEY_ID")).toInt());
                                  return core::execModal(form);
                              });
}

} // namespace cad
