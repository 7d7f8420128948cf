/*
 * Edits one stand template, its DXF drawing and the attribute rows read from that drawing, in a
 * modal dialog. The constructor only builds controls and actions; OpenTemplate then loads the
 * record and its attributes, binds the controls and connects the change signals. From there the
 * in-memory record is the centre: a changed field goes through FieldChanged, which checks numbers,
 * toggles controls or has the CAD program read layers and attributes from a temporary copy of the
 * drawing. Edits stay in the two data sets until the save action runs, and an outside edit of the
 * drawing is ended before the session closes.
 */
#include "cad/automation/StandTemplateForm.h"

#include "cad/automation/StandForms.h"
#include "cad/editor/CadLayoutData.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "framework/files/DirectFileEdit.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/db/Query.h"
#include "platform/settings/CommonFolders.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace cad {

namespace {

// Serves two lookups, by the row's own key or by its master table and key. OpenTemplate uses the
// first way here, passing ST_KEY_ID alone.
const char kTemplateSql[] =
    "SELECT * FROM STAND_TEMPLATE WHERE (ST_KEY_ID=:ST_KEY_ID) or ( ST_MASTER_ID=:ST_MASTER_ID and "
    "ST_MASTER_TABLE=:ST_MASTER_TABLE)  ORDER BY ST_SNAME COLLATE WIN1251_UA, ST_KEY_ID DESC ";
// The attribute counterpart, used by OpenTemplate the other way round: it passes
// SA_MASTER_TABLE='STAND_TEMPLATE' and the template's key, so one template brings all its
// attribute rows.
const char kAttribSql[] =
    "SELECT * FROM STAND_ATT WHERE (SA_KEY_ID=:SA_KEY_ID) or ( SA_MASTER_ID=:SA_MASTER_ID and "
    "SA_MASTER_TABLE=:SA_MASTER_TABLE)  ORDER BY SA_TAG, SA_KEY_ID DESC ";

// The largest scale whose square (an area in block units) still fits the area's product.
constexpr int kMaxScale = 46340;

// Table, key, generator and stamp columns handed to the base form's constructor. They must match
// the columns selected by kTemplateSql.
directories::RecordDef templateRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("STAND_TEMPLATE");
    def.keyColumn = QStringLiteral("ST_KEY_ID");
    def.generator = QStringLiteral("STAND_TEMPLATE_KEY_GEN");
    def.userColumn = QStringLiteral("ST_USERNAME");
    def.changeDateColumn = QStringLiteral("ST_CHNG_DDATE");
    return def;
}

// Puts the record into a state where setValue is allowed. A row already being edited or inserted
// is left alone, so several setters can call this in turn within one edit.
void templateEditing(data::MemDataSet* r)
{
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// A layer box that reads its choices when it is dropped down empty.
class LayerBox : public TDBComboBox {
public:
    // The object name is for findChild and the field name for the later binding; no record exists
    // yet when the box is built.
    LayerBox(const char* name, const char* field, QWidget* parent) : TDBComboBox(parent)
    {
        setObjectName(QLatin1String(name));
        SetDataField(QLatin1String(field));
    }
    // Set by the form after construction. An unset function is tolerated: the box then drops down
    // with what it has.
    std::function<void()> fill;

protected:
    // Filling waits for the first drop-down because reading layers means starting the CAD program.
    // Once there are items the list is reused, and a read that found no layers leaves the count at
    // 0, so the next drop-down tries again.
    void showPopup() override
    {
        if (count() == 0 && fill) fill();
        TDBComboBox::showPopup();
    }
};

// The object name is more than a label: CheckFields finds some of these edits by it, so a rename
// here must be repeated there. The data source is attached later, in OpenTemplate.
TDBEdit* edit(const char* name, const char* field, QWidget* parent)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataField(QLatin1String(field));
    return e;
}

TDBCheckBox* check(const char* name, const char* field, const QString& text, QWidget* parent)
{
    auto* c = new TDBCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetDataField(QLatin1String(field));
    c->setText(text);
    return c;
}

// Creates an action that the owner both parents and carries. The parent lets Action() find it by
// name; addAction makes its shortcut work in the window even when no toolbar shows it, as with the
// Ctrl+S save action.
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

// Target columns for ReadModelAttributeDefs, which gets nothing else to tell it where values go,
// so the order matters. The empty third entry holds a place with no column and keeps SA_TEXT_STYLE
// fourth.
const QStringList kAttributeFields{"SA_TAG",      "SA_PROMPT",  "",           "SA_TEXT_STYLE", "SA_HEIGHT",
                                   "SA_ROTATION", "SA_POINT_X", "SA_POINT_Y", "SA_POINT_Z",    "SA_INVISIBLE",
                                   "SA_CONSTANT", "SA_VERIFY",  "SA_PRESET",  "SA_HANDLE",     "SA_LAYER"};

} // namespace

// Builds the controls and wires the actions without touching any record. Handlers that use the
// record or m_fileEdit count on OpenTemplate having run before the user can reach them.
TStandTemplateForm::TStandTemplateForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("StandTemplateForm"), templateRecord(), parent)
{
    setWindowTitle(QStringLiteral("Стенд (шаблон блоку)"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Назва"), edit("SnameDBEdit", "ST_SNAME", this));
    auto* fileRow = new QHBoxLayout;
    auto* fileName = edit("FileNameDBEdit", "ST_FILENAME", this);
    // The name changes only together with the drawing, through AddFile, so it can't be typed over
    // here.
    fileName->SetAlwaysReadOnly(true);
    fileRow->addWidget(fileName);
    auto* fileBar = new QToolBar(this);
    fileBar->setObjectName(QStringLiteral("FileToolBar"));
    fileBar->addAction(action(this, "AddFileAction", QStringLiteral("Додати"), QStringLiteral("Відкрити файл з диску"),
                              QKeySequence(Qt::CTRL | Qt::Key_N)));
    fileBar->addAction(action(this, "EditFileAction", QStringLiteral("Редагувати"), QStringLiteral("Редагувати файл"),
                              QKeySequence(Qt::CTRL | Qt::Key_O)));
    fileBar->addAction(action(this, "SaveToDiskFileAction", QStringLiteral("На диск"),
                              QStringLiteral("Записати файл на диск"), QKeySequence(Qt::CTRL | Qt::Key_E)));
    fileBar->addAction(action(this, "ViewFileAction", QStringLiteral("Огляд"), QStringLiteral("Відкрити файл без збереження")));
    fileRow->addWidget(fileBar);
    top->addRow(QStringLiteral("Файл"), fileRow);
    auto* scale = edit("ScaleDBEdit", "ST_SCALE_VALUE", this);
    scale->setToolTip(QStringLiteral("Масштаб блоку"));
    top->addRow(QStringLiteral("Масштаб"), scale);
    auto* snap = edit("SnapDBEdit", "ST_SNAP_VALUE", this);
    snap->setToolTip(QStringLiteral("Мінімальна поділка довжини в одиницях блоку"));
    top->addRow(QStringLiteral("Шкала"), snap);
    auto* prefix = edit("PrefixDBEdit", "ST_PREFIX", this);
    prefix->setToolTip(QStringLiteral("Префікс у назві блоку при вставці до схеми"));
    top->addRow(QStringLiteral("Префікс"), prefix);
    // Its list of schemes is loaded in OpenTemplate, since it depends on the period in the
    // settings.
    auto* scheme = new TDBLookupComboBox(this);
    scheme->setObjectName(QStringLiteral("LayoutDBLookupComboBox"));
    scheme->SetDataField(QStringLiteral("ST_LAYOUT_ID"));
    scheme->setToolTip(QStringLiteral("Схема за умовчанням"));
    top->addRow(QStringLiteral("Схема"), scheme);
    auto* schemeLayer = new LayerBox("LayerDBComboBox", "ST_LAYER", this);
    schemeLayer->setToolTip(QStringLiteral("Шар схеми для вставки стенду у вигляді блоку"));
    // This box offers layers of the chosen scheme's drawing, while the contour, hatch and MText
    // boxes below offer layers of the template's own drawing.
    schemeLayer->fill = [this] { ReadSchemeLayers(); };
    m_schemeLayer = schemeLayer;
    top->addRow(QStringLiteral("Шар"), schemeLayer);
    layout->addLayout(top);

    auto* outline = new QGroupBox(QStringLiteral("Контур і штриховка"), this);
    auto* of = new QFormLayout(outline);
    of->addRow(check("RectAddDBCheckBox", "ST_RECT_ADD", QStringLiteral("Запит на контур"), outline));
    auto* rectLayer = new LayerBox("RectLayerDBComboBox", "ST_RECT_LAYER", outline);
    rectLayer->setToolTip(QStringLiteral("Шар стенду, на якому розміщувати контур"));
    rectLayer->fill = [this] { ReadTemplateLayers(); };
    m_rectLayer = rectLayer;
    of->addRow(QStringLiteral("Шар контуру"), rectLayer);
    auto* hatchAdd = check("HatchAddDBCheckBox", "ST_HATCH_ADD", QStringLiteral("Запит на штриховку"), outline);
    of->addRow(hatchAdd);
    auto* hatchLayer = new LayerBox("HatchLayerDBComboBox", "ST_HATCH_LAYER", outline);
    hatchLayer->setToolTip(QStringLiteral("Шар стенду, на якому розміщувати штриховку"));
    hatchLayer->fill = [this] { ReadTemplateLayers(); };
    m_hatchLayer = hatchLayer;
    of->addRow(QStringLiteral("Шар штриховки"), hatchLayer);
    auto* showText = check("HatchShowTextDBCheckBox", "ST_HATCH_SHOW_TEXT", QStringLiteral("Не штрихувати тексти"), outline);
    showText->setToolTip(QStringLiteral("Пропускати тексти в блоках при штрихуванні"));
    of->addRow(showText);
    auto* showAtt = check("HatchShowAttDBCheckBox", "ST_HATCH_SHOW_ATT", QStringLiteral("Не штрихувати атрибути"), outline);
    showAtt->setToolTip(QStringLiteral("Пропускати атрибути в блоках при штрихуванні"));
    of->addRow(showAtt);
    layout->addWidget(outline);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));
    auto* attPage = new QWidget(pages);
    attPage->setObjectName(QStringLiteral("AttribTS"));
    auto* al = new QVBoxLayout(attPage);
    auto* attBar = new QToolBar(attPage);
    attBar->addAction(action(this, "NewStandAttAction", QStringLiteral("Новий")));
    attBar->addAction(action(this, "EditStandAttAction", QStringLiteral("Редагувати")));
    attBar->addAction(action(this, "DeleteStandAttAction", QStringLiteral("Стерти")));
    al->addWidget(attBar);
    m_attributes = new QTableView(attPage);
    m_attributes->setObjectName(QStringLiteral("AttribGrid"));
    m_attributes->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this policy the table's context menu is made of the table's own actions, so the
    // toolbar's actions are added to it on the next line and both stay enabled or disabled
    // together.
    m_attributes->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_attributes->addActions(attBar->actions());
    al->addWidget(m_attributes);
    pages->addTab(attPage, QStringLiteral("Атрибути"));

    auto* textPage = new QWidget(pages);
    textPage->setObjectName(QStringLiteral("TextTS"));
    auto* tl = new QVBoxLayout(textPage);
    auto* mtext = new QGroupBox(QStringLiteral("Текстове поле (MText)"), textPage);
    mtext->setObjectName(QStringLiteral("MTextGroupBox"));
    auto* mf = new QFormLayout(mtext);
    auto* mtextAdd = check("MTextAddDBCheckBox", "ST_MTEXT_ADD", QStringLiteral("Додавати MText по контуру"), mtext);
    mtextAdd->setToolTip(QStringLiteral("Додавати MText до блоку розміром по контуру"));
    mf->addRow(mtextAdd);
    auto* mtextLayer = new LayerBox("MTextLayerDBComboBox", "ST_MTEXT_LAYER", mtext);
    mtextLayer->fill = [this] { ReadTemplateLayers(); };
    m_mtextLayer = mtextLayer;
    mf->addRow(QStringLiteral("Шар"), mtextLayer);
    mf->addRow(QStringLiteral("Стиль тексту"), edit("MTextStyleDBEdit", "ST_MTEXT_STYLE", mtext));
    mf->addRow(QStringLiteral("Висота рядків"), edit("MTextRowHeightDBEdit", "ST_MTEXT_ROW_HEIGHT", mtext));
    auto* valueRow = new QHBoxLayout;
    auto* memo = new TDBMemo(mtext);
    memo->setObjectName(QStringLiteral("MTextValueDBMemo"));
    memo->SetDataField(QStringLiteral("ST_MTEXT_VALUE"));
    valueRow->addWidget(memo, 2);
    m_variables = new QListWidget(mtext);
    m_variables->setObjectName(QStringLiteral("FieldListBox"));
    valueRow->addWidget(m_variables);
    mf->addRow(QStringLiteral("Значення поля"), valueRow);
    ConnectVariableDrops(m_variables, memo);
    tl->addWidget(mtext);
    pages->addTab(textPage, QStringLiteral("Текст"));
    pages->setCurrentIndex(0);
    layout->addWidget(pages, 1);
    // These controls make sense only with a contour and are switched by ShowOutlineDependent.
    // Including the mtext group box also covers its text style, row height and variable list,
    // because Qt disables children along with their parent.
    m_outlineDependent = {hatchAdd, hatchLayer, showText, showAtt, mtextAdd, mtextLayer, memo, mtext};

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
    QAction* saveAction = action(this, "SaveStandTemplateAction", QStringLiteral("Записати"), QString(),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
    // Closes with result 1 only after a successful save; a refused or failed one keeps the dialog
    // open with the user's input. Cancel closes with 2, so callers can tell the two apart.
    connect(saveAction, &QAction::triggered, this, [this] {
        if (SaveTemplate()) QDialog::done(1);
    });
    // The button goes through the action, so a click and Ctrl+S follow the same path.
    connect(save, &QPushButton::clicked, saveAction, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::done(2); });
    connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    core::updateHelpControl(help);
    SetSaveButton(save);

    // An empty path from the chooser means there is nothing to add and the record stays as it was.
    connect(Action("AddFileAction"), &QAction::triggered, this, [this] {
        const QString file = ChooseLayoutFile(QStringLiteral("Вибір файлу"), QStringLiteral("Креслення DXF (*.dxf)"),
                                              core::GetSpecialFolder(0), false);
        if (!file.isEmpty()) AddFile(file);
    });
    // m_fileEdit stays null until OpenTemplate creates it, hence the test.
    connect(Action("EditFileAction"), &QAction::triggered, this, [this] {
        if (m_fileEdit) m_fileEdit->Edit();
    });
    connect(Action("SaveToDiskFileAction"), &QAction::triggered, this, [this] {
        const QString name = PlainDrawingName(Record()->asString(QStringLiteral("ST_FILENAME")));
        const QString target = ChooseLayoutFile(QStringLiteral("Вкажіть файл для збереження"),
                                                QStringLiteral("Креслення DXF (*.dxf)"),
                                                core::GetSpecialFolder(0) + QLatin1Char('/') + name, true);
        if (!target.isEmpty()) TD2::SaveBlobFieldToFile(Record(), QStringLiteral("ST_FILE"), target);
    });
    // Opens a temporary copy, not tied to m_fileEdit, so changes made in that window don't come
    // back into ST_FILE. Editing that is to be kept goes through EditFileAction.
    connect(Action("ViewFileAction"), &QAction::triggered, this, [this] {
        const QString copy = WriteTemporaryDrawing(Record()->value(QStringLiteral("ST_FILE")).toByteArray(),
                                                   Record()->asString(QStringLiteral("ST_FILENAME")));
        OpenDrawingWithDesktop(copy);
    });
    connect(Action("NewStandAttAction"), &QAction::triggered, this, [this] { EditAttribute(true); });
    connect(Action("EditStandAttAction"), &QAction::triggered, this, [this] { EditAttribute(false); });
    // A double click calls EditAttribute directly, not through the action, so the enabled state
    // has to be tested here or the edit right checked in UpdateActions would be bypassed.
    connect(m_attributes, &QAbstractItemView::doubleClicked, this, [this] {
        if (Action("EditStandAttAction")->isEnabled()) EditAttribute(false);
    });
    // Removes the current row from the in-memory set only. The actions are refreshed afterwards
    // because removing the last row must disable edit and delete.
    connect(Action("DeleteStandAttAction"), &QAction::triggered, this, [this] {
        if (AttribDS() && !AttribDS()->isEmpty()) AttribDS()->remove();
        UpdateActions();
    });
}

// Order matters: m_fileEdit holds a pointer to the session's record, so it is finished and deleted
// before CloseSession.
TStandTemplateForm::~TStandTemplateForm()
{
    // An outside edit ends without being stored.
    if (m_fileEdit) m_fileEdit->Finish(false);
    delete m_fileEdit;
    m_fileEdit = nullptr;
    CloseSession();
}

// Returns null for an unknown name, and callers use the result without a test. The names must
// therefore equal those given to action() in the constructor.
QAction* TStandTemplateForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

// Index 1 is the second statement passed to OpenSession, the attribute rows. Null before the
// session is open, which is why several callers test it.
data::MemDataSet* TStandTemplateForm::AttribDS() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// Call once per form, after construction and before InitNewTemplate, MakeCopy or showing the
// dialog: it creates m_fileEdit and the signal connections without removing earlier ones. The
// three lists given to OpenSession run in parallel, template first and attributes second.
void TStandTemplateForm::OpenTemplate(db::Query* list, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    OpenSession(list, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kTemplateSql), QString::fromLatin1(kAttribSql)),
                TClientDS::MakeRows2({QStringLiteral("ST_KEY_ID")},
                                     {QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("SA_MASTER_ID")}),
                TClientDS::MakeRows2({k}, {QStringLiteral("STAND_TEMPLATE"), k}));
    // The schemes of the period.
    auto schemes = D1->NewQuery();
    schemes->setSql(QStringLiteral("SELECT SL_KEY_ID, SL_SNAME FROM STAND_LAYOUT WHERE SL_MASTER_TABLE='PERIOD' AND "
                                   "SL_MASTER_ID=:PD ORDER BY SL_SNAME COLLATE WIN1251_UA, SL_KEY_ID"));
    schemes->setParam(QStringLiteral("PD"), settings.value(QStringLiteral("PD_KEY_ID")).toInt());
    schemes->open();
    // The list is loaded before the box gets its data source, so the stored ST_LAYOUT_ID already
    // has a name to be shown by.
    auto* scheme = findChild<TDBLookupComboBox*>(QStringLiteral("LayoutDBLookupComboBox"));
    scheme->LoadList(*schemes, QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"));
    BindControls(this, Record());
    scheme->SetDataSource(Record());
    for (auto* c : findChildren<TDBCheckBox*>()) c->SetDataSource(Record());
    // Finds the LayerBox controls too, as they derive from TDBComboBox.
    for (auto* c : findChildren<TDBComboBox*>()) c->SetDataSource(Record());
    for (auto* m : findChildren<TDBMemo*>()) m->SetDataSource(Record());

    // The grid shows the data set through this model, and bindSelection ties the selected row to
    // the current record, which is the row EditAttribute and the delete action work on. The
    // selection model exists only after setModel, so the binding comes last.
    auto* model = new data::MemDataSetModel(AttribDS(), m_attributes);
    QList<data::MemDataSetModel::Column> columns;
    for (const StandAttributeColumn& c : StandAttributeColumns())
        columns.append({QLatin1String(c.field), QString::fromUtf8(c.caption), c.width});
    model->setColumns(columns);
    m_attributes->setModel(model);
    model->bindSelection(m_attributes->selectionModel());

    // A record without a key is new and has no stored drawing to read, so the CAD program isn't
    // started for it.
    if (!Record()->isEmpty() && !Record()->isNull(QStringLiteral("ST_KEY_ID"))) ReadAttributeDefinitions();
    // Starting values for CheckWholeNumber to fall back on. Without them, a bad first entry would
    // be replaced by an empty value instead of the stored one.
    m_lastScale = Record()->isEmpty() ? QVariant() : Record()->value(QStringLiteral("ST_SCALE_VALUE"));
    m_lastSnap = Record()->isEmpty() ? QVariant() : Record()->value(QStringLiteral("ST_SNAP_VALUE"));

    m_fileEdit = new TDirectFileEdit;
    m_fileEdit->DataSet = Record();
    m_fileEdit->FileFN = QStringLiteral("ST_FILE");
    m_fileEdit->FileNameFN = QStringLiteral("ST_FILENAME");
    QStringList variables;
    TD1::ListTemplateVariables({QStringLiteral("FIRM"), QStringLiteral("MY_FIRM"), QStringLiteral("STAND"),
                                QStringLiteral("PROEKT"), QStringLiteral("STAND_TEMPLATE"),
                                QStringLiteral("STAND_LAYOUT")},
                               variables);
    m_variables->addItems(variables);

    // Connected only after loading and binding, so that opening a template doesn't run the checks
    // or layer reads meant for user changes. FieldChanged is connected before UpdateActions and so
    // runs first, as Qt calls slots in connection order.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) { FieldChanged(field); });
    connect(AttribDS(), &data::MemDataSet::afterScroll, this, [this] { UpdateActions(); });
    connect(Record(), &data::MemDataSet::dataChanged, this, [this] { UpdateActions(); });
    ShowOutlineDependent();
    UpdateActions();
}

// Fills in the defaults of a new template; the session must be open, otherwise nothing happens.
// The master table and key tie the template to its owner.
void TStandTemplateForm::InitNewTemplate(const QString& masterTable, int masterKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    templateEditing(r);
    r->setValue(QStringLiteral("ST_MASTER_TABLE"), masterTable);
    r->setValue(QStringLiteral("ST_MASTER_ID"), masterKey);
    r->setValue(QStringLiteral("ST_SCALE_VALUE"), 1000);
    r->setValue(QStringLiteral("ST_SNAP_VALUE"), 500);
    // -1 is the stored form of a ticked box: ShowOutlineDependent compares with exactly this
    // value, so a 1 here would leave the contour controls disabled.
    r->setValue(QStringLiteral("ST_RECT_ADD"), -1);
    r->setValue(QStringLiteral("ST_HATCH_ADD"), 0);
    // Kept in step with the defaults just set, so a refused entry in a new template goes back to
    // 1000 or 500.
    m_lastScale = 1000;
    m_lastSnap = 500;
    ShowOutlineDependent();
}

// Turns the opened template into a new one in memory by clearing its key and the key of each
// attribute row. All other values stay, the drawing included. Both data sets must be open, as
// neither is tested.
void TStandTemplateForm::MakeCopy()
{
    data::MemDataSet* r = Record();
    templateEditing(r);
    r->setValue(QStringLiteral("ST_KEY_ID"), QVariant());
    r->post();
    data::MemDataSet* a = AttribDS();
    for (a->first(); !a->eof(); a->next()) {
        a->edit();
        a->setValue(QStringLiteral("SA_KEY_ID"), QVariant());
        a->post();
    }
    // The loop ends past the last row; this returns the grid to a current row.
    a->first();
}

// Reacts to a change of one record field, whether made by the user or by code such as AddFile. The
// name is upper-cased first so the comparisons don't depend on how the data set spells it. Other
// fields need no reaction.
void TStandTemplateForm::FieldChanged(const QString& field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("ST_LAYOUT_ID")) {
        ReadSchemeLayers();
    } else if (f == QLatin1String("ST_FILE")) {
        // A new drawing has new layers and new attribute definitions, so both are read, in one
        // opening of the file.
        ReadTemplateDrawing(true, true);
    } else if (f == QLatin1String("ST_RECT_ADD")) {
        ShowOutlineDependent();
    } else if (f == QLatin1String("ST_SCALE_VALUE")) {
        // With the limit 46340 the square is 2147395600, which fits a signed 32-bit integer (at
        // most 2147483647); 46341 would give 2147488281, which doesn't.
        CheckWholeNumber(f, 1, kMaxScale, m_lastScale,
                         QStringLiteral("Масштаб блоку має бути цілим числом від 1 до %1").arg(kMaxScale));
    } else if (f == QLatin1String("ST_SNAP_VALUE")) {
        CheckWholeNumber(f, 1, std::numeric_limits<int>::max(), m_lastSnap,
                         QStringLiteral("Шкала (мінімальна поділка довжини) має бути цілим числом, не меншим за 1"));
    }
}

// Accepts a number within from..to and remembers it in last; otherwise puts last back and tells
// the user. With last = 1000, typing 50000 as the scale fails n <= 46340, so the field returns to
// 1000 and last is unchanged. An empty value is let through here so the user can clear the field;
// CheckFields is what demands one.
void TStandTemplateForm::CheckWholeNumber(const QString& field, int from, int to, QVariant& last, const QString& text)
{
    if (m_checking) return;
    data::MemDataSet* r = Record();
    const QVariant v = r->value(field);
    bool ok = false;
    // Read as 64 bits, so an entry beyond the int range is still compared with the limits as the
    // number it is.
    const qint64 n = v.toLongLong(&ok);
    if (v.isNull() || (ok && n >= from && n <= to)) {
        last = v;
        return;
    }
    // Refused at the field: the value it held comes back.
    m_checking = true;
    r->setValue(field, last);
    m_checking = false;
    core::messageDlg(text, core::MsgKind::Error, core::mbOKOnly);
}

// Enables the contour-dependent controls only while ST_RECT_ADD is -1. No record, an empty one or
// any other value disables them; the values they hold aren't cleared.
void TStandTemplateForm::ShowOutlineDependent()
{
    data::MemDataSet* r = Record();
    const bool outline = r && !r->isEmpty() && r->asInteger(QStringLiteral("ST_RECT_ADD")) == -1;
    for (QWidget* w : m_outlineDependent) w->setEnabled(outline);
}

// Recomputes what the user may do from the data present and the rights. It runs after each record
// change and attribute row change, and is called by hand where rows are added, removed or read. D1
// must be set, as it is used without a test.
void TStandTemplateForm::UpdateActions()
{
    data::MemDataSet* r = Record();
    // A drawing counts as present only if ST_FILE is neither null nor zero bytes long.
    const bool file = r && !r->isEmpty() && !r->isNull(QStringLiteral("ST_FILE")) &&
                      !r->value(QStringLiteral("ST_FILE")).toByteArray().isEmpty();
    Action("EditFileAction")->setEnabled(file);
    Action("SaveToDiskFileAction")->setEnabled(file);
    Action("ViewFileAction")->setEnabled(file && D1->HasReadRight(QStringLiteral("STAND_TEMPLATE")));
    const bool rows = AttribDS() && !AttribDS()->isEmpty();
    Action("NewStandAttAction")->setEnabled(D1->HasInsertRight(QStringLiteral("STAND_ATT")));
    Action("EditStandAttAction")->setEnabled(rows && D1->HasEditRight(QStringLiteral("STAND_ATT")));
    Action("DeleteStandAttAction")->setEnabled(rows && D1->HasDeleteRight(QStringLiteral("STAND_ATT")));
}

// Puts the drawing from ST_FILE into the user's temporary folder, since the CAD program opens
// files, not bytes, and returns the path. An empty result means there is no drawing, and
// ReadTemplateDrawing then stops quietly.
QString TStandTemplateForm::WriteTemplateDrawing()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->value(QStringLiteral("ST_FILE")).toByteArray().isEmpty()) return {};
    const QString folder = platform::UserTempFolder(QStringLiteral("stands"));
    const QString file = folder + QLatin1Char('/') + PlainDrawingName(r->asString(QStringLiteral("ST_FILENAME")));
    TD2::SaveBlobFieldToFile(r, QStringLiteral("ST_FILE"), file);
    return file;
}

namespace {

// The CAD program of the computer's settings; null, after the message, when there is none.
std::unique_ptr<TACad> settingsCad(const core::SettingsList& settings, QStringList& errors)
{
    const QString key = QStringLiteral("Програми: Cad - версія");
    // The fallback applies only when the setting is absent; a setting that is present is used as
    // it stands, and an engine name that can't be created ends in the message below.
    const QString engine = settings.contains(key) ? settings.value(key) : QStringLiteral("Autodesk Autocad 2006");
    std::unique_ptr<TACad> acad = TCad::Create(engine);
    if (!acad) {
        core::messageDlg(QStringLiteral("Не вдалося запустити CAD програму '") + engine + QLatin1Char('\''),
                         core::MsgKind::Error, core::mbOKOnly);
        return nullptr;
    }
    // The handler keeps a reference to the caller's list, so that list must outlive the returned
    // object. Both callers declare errors before acad, which makes it the later of the two to be
    // destroyed.
    acad->OnError = [&errors](const QString& text) { errors << text.trimmed(); };
    return acad;
}

// What the CAD program reported while reading, shown once.
void showCadErrors(const QStringList& errors)
{
    if (!errors.isEmpty()) core::messageDlg(errors.join(QStringLiteral("\r\n")), core::MsgKind::Error, core::mbOKOnly);
}

// Replaces the choices but keeps the layer already entered, even if the drawing has no such layer.
// clear() also wipes the edit text, so the text is taken before and restored after; otherwise
// refreshing the list could lose the user's value.
void fillSorted(QComboBox* box, QStringList items)
{
    items.sort(Qt::CaseInsensitive);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

// Fetches the chosen scheme's drawing from the database, writes it to the temporary folder and
// lists its layers. It leaves early, with the box untouched, when no scheme is chosen, the scheme
// has no file or no CAD program can be created.
void TStandTemplateForm::ReadSchemeLayers()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("ST_LAYOUT_ID"))) return;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SL_FILE, SL_FILENAME FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), r->asInteger(QStringLiteral("ST_LAYOUT_ID")));
    q->open();
    if (q->isEmpty() || q->field(QStringLiteral("SL_FILE")).isNull()) return;
    const QString folder = platform::UserTempFolder(QStringLiteral("stands"));
    const QString file =
        folder + QLatin1Char('/') + PlainDrawingName(q->field(QStringLiteral("SL_FILENAME")).asString());
    TD2::SaveBlobFieldToFile(*q, QStringLiteral("SL_FILE"), file);
    QStringList errors;
    auto acad = settingsCad(Settings(), errors);
    if (!acad) return;
    QStringList layers;
    if (acad->OpenDrawing(file)) {
        acad->ReadLayers(layers);
        acad->CloseDrawing(false, QString());
    } else if (errors.isEmpty()) {
        errors << QStringLiteral("Помилка при відкритті файлу '") + file + QLatin1Char('\'');
    }
    // Also reached after a failed opening. The list is then empty, the typed layer stays, and the
    // next drop-down reads again.
    fillSorted(m_schemeLayer, layers);
    showCadErrors(errors);
}

// Opens the template's drawing once and takes from it what the flags ask for: layer names for the
// three boxes, attribute definitions for the grid. The exits come before settingsCad so that no
// CAD program is started when there is nothing to read.
void TStandTemplateForm::ReadTemplateDrawing(bool layers, bool attributes)
{
    const QString file = WriteTemplateDrawing();
    if (file.isEmpty()) return;
    if (attributes && !AttribDS()) attributes = false;
    if (!layers && !attributes) return;
    QStringList errors;
    auto acad = settingsCad(Settings(), errors);
    if (!acad) return;
    QStringList names;
    if (acad->OpenDrawing(file)) {
        if (layers) acad->ReadLayers(names);
        if (attributes) acad->ReadModelAttributeDefs(AttribDS(), kAttributeFields);
        acad->CloseDrawing(false, QString());
    } else if (errors.isEmpty()) {
        errors << QStringLiteral("Помилка при відкритті файлу '") + file + QLatin1Char('\'');
    }
    if (layers)
        for (QComboBox* box : {m_rectLayer, m_hatchLayer, m_mtextLayer}) fillSorted(box, names);
    // Back to the first row after the reading, then the edit and delete actions follow the new
    // number of rows.
    if (attributes) {
        AttribDS()->first();
        UpdateActions();
    }
    showCadErrors(errors);
}

// Takes a DXF file from disk into the record. The file is read in full before anything else
// changes, so a file that can't be opened throws and leaves both the record and a running outside
// edit as they were.
void TStandTemplateForm::AddFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити файл \"") + path + QStringLiteral("\""));
    const QByteArray bytes = f.readAll();
    // A running outside edit of the previous drawing ends without taking its changes.
    if (m_fileEdit) m_fileEdit->Finish(false);
    data::MemDataSet* r = Record();
    templateEditing(r);
    const QString name = QFileInfo(path).fileName();
    // The name follows the file only while the user has given none of his own: an empty
    // name, or the name of the drawing it replaces.
    const QString typed = r->asString(QStringLiteral("ST_SNAME")).trimmed();
    // With ST_FILENAME "a.dxf" and ST_SNAME also "a.dxf", adding "b.dxf" renames the template to
    // "b.dxf"; a name like "Hall" stays. The comparison needs the old file name, so it precedes
    // the assignment of ST_FILENAME.
    if (typed.isEmpty() || typed == r->asString(QStringLiteral("ST_FILENAME")).trimmed())
        r->setValue(QStringLiteral("ST_SNAME"), name);
    r->setValue(QStringLiteral("ST_FILENAME"), name);
    // Set last: this change makes FieldChanged read the drawing, and the temporary file it writes
    // is named after ST_FILENAME.
    r->setValue(QStringLiteral("ST_FILE"), bytes);
    UpdateActions();
}

// Lets the user edit the current attribute row, or a newly appended one, in its own dialog working
// directly on the data set. Returns 0 when there is no row to edit, otherwise the dialog's result.
int TStandTemplateForm::EditAttribute(bool isNew)
{
    data::MemDataSet* rows = AttribDS();
    if (!rows || (!isNew && rows->isEmpty())) return 0;
    if (isNew) rows->append();
    else rows->edit();
    TStandAttribForm form(this);
    form.Setup(rows, Settings());
    const int result = core::execModal(form);
    // Only result 1 keeps the input. Any other way of closing cancels, which drops an appended row
    // or restores the edited one. Posting changes the in-memory rows; WriteDetails sends them to
    // the database.
    if (result == 1) rows->post();
    else rows->cancel();
    UpdateActions();
    return result;
}

// Stops at the first empty required field and reports that one alone, in the order of the list.
// ST_FILE has no control of its own, so a missing drawing is reported at the file name.
bool TStandTemplateForm::CheckFields()
{
    data::MemDataSet* r = Record();
    auto* fileName = findChild<QWidget*>(QStringLiteral("FileNameDBEdit"));
    const QList<QPair<QString, QWidget*>> required{
        {QStringLiteral("ST_SNAME"), findChild<QWidget*>(QStringLiteral("SnameDBEdit"))},
        {QStringLiteral("ST_FILENAME"), fileName},
        {QStringLiteral("ST_FILE"), fileName},
        {QStringLiteral("ST_SCALE_VALUE"), findChild<QWidget*>(QStringLiteral("ScaleDBEdit"))},
        {QStringLiteral("ST_SNAP_VALUE"), findChild<QWidget*>(QStringLiteral("SnapDBEdit"))}};
    for (const auto& [field, control] : required)
        if (TD1::IsFieldEmpty(*r, field)) return TD1::CheckRequiredFields(*r, {control}, {field});
    return true;
}

// Settles pending input before the record is written. The prefix becomes part of block names, so
// it is reduced to characters valid in a file name, and the record is touched only if that changes
// it.
void TStandTemplateForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    const QString prefix = r->asString(QStringLiteral("ST_PREFIX"));
    const QString safe = core::MakeSafeFileName(prefix);
    if (safe != prefix) {
        templateEditing(r);
        r->setValue(QStringLiteral("ST_PREFIX"), safe);
    }
    // In the Browse state there is no open edit, so there is nothing to post.
    if (r->state() != data::MemDataSet::State::Browse) r->post();
    // An outside edit ends; its changed drawing goes into ST_FILE.
    if (m_fileEdit && m_fileEdit->EditorRunning()) m_fileEdit->Finish(true);
}

// Stores the attribute rows under the given template key. The master table and key written here
// are the same pair OpenTemplate selects by, so changing one side alone would make saved
// attributes disappear from the form.
void TStandTemplateForm::WriteDetails(int key, db::Query& aux)
{
    if (AttribDS())
        Session()->WriteDetail(key, QStringLiteral("STAND_TEMPLATE"), QStringLiteral("SA_MASTER_TABLE"), *AttribDS(),
                               QStringLiteral("SA_MASTER_ID"), QStringLiteral("SA_KEY_ID"), QStringLiteral("STAND_ATT"),
                               aux, D1->WriteQuery(), {}, {}, QStringLiteral("STAND_ATT_KEY_GEN"));
}

// The result decides whether the save action closes the dialog: true closes it with 1, false
// leaves it open.
bool TStandTemplateForm::SaveTemplate() { return SaveRecord(); }

} // namespace cad
