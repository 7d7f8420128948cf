/*
 * Edits one CAD stand: its plan, template, hatch, contour, type, state, firm and links to master
 * documents. OpenStand loads the record and its links into a session and binds the controls; for a
 * new stand InitNewStand and then LinkProject follow. From then on a change of a field comes back
 * through FieldChanged, which clears or redraws what depends on that field and refreshes the
 * actions. SaveStand hands over to the base class's SaveRecord, while CheckFields, PrepareSave,
 * WriteDetails and AfterSave hold the stand's own part of a save.
 */
#include "cad/editor/CadStandForm.h"
#include "cad/editor/SetupButtons.h"

#include "cad/editor/CadPlanData.h"
#include "cad/editor/DrawingRenderer.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "documents/sales/project/PlainDocLayout.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPicture>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

namespace {

const char kStandSql[] = "SELECT CS.* FROM CAD_STAND CS WHERE CS.CS_KEY_ID=:CS_KEY_ID";
// The stand is the slave side of these rows, and the documents it hangs on, such as a project, are
// the master side. This is the second query of the session, which is why Links asks for data set
// 1.
const char kStandLinksSql[] = "SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE=:TS_SLAVE_TABLE) AND "
                              "(TS_SLAVE_ID=:TS_SLAVE_ID)  ORDER BY TS_KEY_ID";

// Tells the base form which table, key column and key generator belong to a stand, and which
// columns hold the user and the change date.
directories::RecordDef standRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("CAD_STAND");
    def.keyColumn = QStringLiteral("CS_KEY_ID");
    def.generator = QStringLiteral("CAD_STAND_KEY_GEN");
    def.userColumn = QStringLiteral("CS_USERNAME");
    def.changeDateColumn = QStringLiteral("CS_CHNG_DDATE");
    return def;
}

// Called before the record's fields are set. A row already in Edit or Insert is left alone, so
// several setters can call it one after another within the same edit.
void standEditing(data::MemDataSet* r)
{
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// The name given here is the one that Action looks up later, so the two must match. Adding the
// action to the owner lets its shortcut work while the focus is elsewhere in the form.
QAction* standAction(QWidget* owner, const char* name, const QString& text, const QString& hint,
                     const QList<QKeySequence>& keys = {})
{
    auto* a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setShortcuts(keys);
    owner->addAction(a);
    return a;
}

QToolButton* standButton(QAction* a, QWidget* parent)
{
    // A button shows an action's icon text, which drops a trailing "...": keep it.
    if (a->text() == QLatin1String("...")) a->setIconText(a->text());
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    return b;
}

TDBEdit* standEdit(const char* name, const char* field, QWidget* parent, bool readOnly = false)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataField(QLatin1String(field));
    if (readOnly) e->SetAlwaysReadOnly(true);
    return e;
}

// Runs one of the setup lists for a period, which the SQL must name as :PD. All rows are fetched
// at once, because InitNewStand goes by fetchedCount and TemplateAsksHatch walks the rows again
// and again.
std::unique_ptr<db::Query> fetched(const QString& sql, int period)
{
    auto q = D1->NewQuery();
    q->setSql(sql);
    q->setParam(QStringLiteral("PD"), period);
    q->open();
    q->fetchAll();
    return q;
}

} // namespace

struct TCadStandForm::Private {
    // These stay open as long as the form: the setup editors get them as their list, and the boxes
    // are refilled from them.
    std::unique_ptr<db::Query> templates, layouts, hatches;
    TDBLookupComboBox *layoutBox = nullptr, *templateBox = nullptr, *hatchBox = nullptr, *userBox = nullptr;
    QGroupBox* hatchGroup = nullptr;
    QGroupBox* contourGroup = nullptr;
    // This is the panel that EmbedDocHeader returns, and headerHost is the empty widget it is
    // placed in. It is null until OpenStand has run; the same goes for masters and masterPage.
    QWidget* header = nullptr;
    QWidget* headerHost = nullptr;
    QWidget* masterPage = nullptr;
    QWidget* masters = nullptr;
    TDBMemo* vertexMemo = nullptr;
    TDBEdit *typeEdit = nullptr, *stateEdit = nullptr;
    QWidget *typeTree = nullptr, *stateTree = nullptr;
    QTabWidget* docPages = nullptr;
    // Worked out anew in PrepareSave and read in AfterSave, to log the save as an insert or an
    // update.
    bool isNew = false;
};

// Builds the controls and connects the actions without any data. The queries and the record come
// with OpenStand, so the handlers reach for them at the time of the click and not here.
TCadStandForm::TCadStandForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadStandForm"), standRecord(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("CAD Стенд"));
    auto* layout = new QVBoxLayout(this);
    d->headerHost = new QWidget(this);
    d->headerHost->setObjectName(QStringLiteral("PanelHeader"));
    layout->addWidget(d->headerHost);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    auto* place = new QGroupBox(QStringLiteral("План та розташування стенду"), this);
    auto* pf = new QFormLayout(place);
    // The box is passed by reference, so the row helper fills the pointer kept in Private while it
    // builds the row with its setup button.
    const auto lookupRow = [&](TDBLookupComboBox*& box, const char* name, const char* field, QAction* a, QWidget* parent) {
        box = new TDBLookupComboBox(parent);
        box->setObjectName(QLatin1String(name));
        box->SetDataField(QLatin1String(field));
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(standButton(a, parent));
        return row;
    };
    pf->addRow(QStringLiteral("Схема"),
               lookupRow(d->layoutBox, "CadLayoutCB", "CS_LAYOUT_ID",
                         standAction(this, "OpenStandLayoutAction", QStringLiteral("..."), QStringLiteral("Довідник схем"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)}),
                         place));
    pf->addRow(QStringLiteral("Шаблон"),
               lookupRow(d->templateBox, "CadTemplateCB", "CS_TEMPLATE_ID",
                         standAction(this, "OpenStandTemplateAction", QStringLiteral("..."),
                                     QStringLiteral("Довідник шаблонів стенду"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)}),
                         place));
    left->addWidget(place);
    d->hatchGroup = new QGroupBox(QStringLiteral("Штриховка"), this);
    d->hatchGroup->setObjectName(QStringLiteral("HatchGB"));
    auto* hf = new QFormLayout(d->hatchGroup);
    hf->addRow(QStringLiteral("Тип"),
               lookupRow(d->hatchBox, "HatchCB", "CS_HATCH_ID",
                         standAction(this, "OpenStandHatchAction", QStringLiteral("..."), QStringLiteral("Довідник штриховок"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}),
                         d->hatchGroup));
    left->addWidget(d->hatchGroup);
    d->contourGroup = new QGroupBox(QStringLiteral("Конфігурація стенду"), this);
    d->contourGroup->setObjectName(QStringLiteral("ContourGB"));
    // A group box takes no focus by default. With this policy it can receive focus like a field,
    // and CheckFields names it as the control for CS_VERTEX.
    d->contourGroup->setFocusPolicy(Qt::StrongFocus);
    auto* cl = new QVBoxLayout(d->contourGroup);
    auto* contourBar = new QToolBar(d->contourGroup);
    contourBar->addAction(standAction(this, "EditConfigAction", QStringLiteral("Редагувати"),
                                      QStringLiteral("Змінити контур стенду"),
                                      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_E)}));
    contourBar->addAction(standAction(this, "ClearConfigAction", QStringLiteral("Стерти"),
                                      QStringLiteral("Стерти контур для переносу в інше місце")));
    cl->addWidget(contourBar);
    m_picture = new QLabel(d->contourGroup);
    m_picture->setObjectName(QStringLiteral("ConturImage"));
    m_picture->setToolTip(QStringLiteral("Контур"));
    m_picture->setMinimumSize(200, 200);
    m_picture->setAlignment(Qt::AlignCenter);
    // Lets eventFilter see clicks on the picture and changes of its size, neither of which a plain
    // label reports by a signal.
    m_picture->installEventFilter(this);
    cl->addWidget(m_picture, 1);
    left->addWidget(d->contourGroup, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* cadPages = new QTabWidget(this);
    auto* cadPage = new QWidget(cadPages);
    auto* cf = new QFormLayout(cadPage);
    cf->addRow(QStringLiteral("Площа"), standEdit("AreaDBEdit", "CS_AREA", cadPage, true));
    cadPages->addTab(cadPage, QStringLiteral("CAD"));
    d->vertexMemo = new TDBMemo(cadPages);
    d->vertexMemo->setObjectName(QStringLiteral("VertexDBMemo"));
    d->vertexMemo->SetDataField(QStringLiteral("CS_VERTEX"));
    // The filter sits on the viewport because mouse events of a scrolling text control arrive
    // there and not at the control itself.
    d->vertexMemo->viewport()->installEventFilter(this);
    cadPages->addTab(d->vertexMemo, QStringLiteral("Точки"));
    right->addWidget(cadPages);
    d->docPages = new QTabWidget(this);
    auto* params = new QWidget(d->docPages);
    auto* df = new QFormLayout(params);
    const auto treeRow = [&](TDBEdit*& edit, const char* name, const char* field, QAction* a) {
        edit = standEdit(name, field, params);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(standButton(a, params));
        return row;
    };
    df->addRow(QStringLiteral("Тип"), treeRow(d->typeEdit, "TypeDBEdit", "CS_TYPE",
                                              standAction(this, "OpenTypeStandAction", QStringLiteral("..."),
                                                          QStringLiteral("Довідник типів стенду"))));
    df->addRow(QStringLiteral("Стан"), treeRow(d->stateEdit, "StateDBEdit", "CS_STATE",
                                               standAction(this, "OpenStateStandAction", QStringLiteral("..."),
                                                           QStringLiteral("Довідник станів стенду"))));
    d->userBox = new TDBLookupComboBox(params);
    d->userBox->setObjectName(QStringLiteral("MasterUserCB"));
    d->userBox->SetDataField(QStringLiteral("CS_MASTER_USER"));
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(d->userBox, 1);
    userRow->addWidget(standButton(
        standAction(this, "ClearMasterUserStandAction", QStringLiteral("X"), QStringLiteral("Очистити")), params));
    df->addRow(QStringLiteral("Відповідальний"), userRow);
    d->docPages->addTab(params, QStringLiteral("Параметри"));
    d->masterPage = new QWidget(d->docPages);
    d->masterPage->setObjectName(QStringLiteral("MasterTS"));
    d->docPages->addTab(d->masterPage, QStringLiteral("Основа"));
    d->docPages->addTab(standEdit("NotesDBEdit", "CS_NOTES", d->docPages), QStringLiteral("Примітки"));
    auto* activity = new QWidget(d->docPages);
    auto* af = new QFormLayout(activity);
    auto* active = new TDBCheckBox(activity);
    active->setObjectName(QStringLiteral("ActiveDBCheckBox"));
    active->setText(QStringLiteral("Активний"));
    active->SetDataField(QStringLiteral("CS_ACTIVE"));
    af->addRow(active);
    af->addRow(QStringLiteral("Ключ"), standEdit("KeyDBEdit", "CS_KEY_ID", activity, true));
    d->docPages->addTab(activity, QStringLiteral("Активність"));
    right->addWidget(d->docPages, 1);
    columns->addLayout(right, 1);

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
    QAction* saveAction = standAction(this, "SaveStandAction", QStringLiteral("Записати"), QString(),
                                      {QKeySequence(Qt::CTRL | Qt::Key_S)});
    // Both the button and Ctrl+S end up here, so there is one way to save. The dialog closes only
    // if SaveStand returns true; otherwise it stays open with the user's input. QDialog::done is
    // named outright, so an override of done is passed over after a save, while Cancel uses the
    // ordinary virtual call.
    connect(saveAction, &QAction::triggered, this, [this] {
        if (SaveStand()) QDialog::done(Accepted);
    });
    connect(save, &QPushButton::clicked, saveAction, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    core::updateHelpControl(help);
    SetSaveButton(save);

    connect(Action("EditConfigAction"), &QAction::triggered, this, [this] { EditContour(); });
    connect(Action("ClearConfigAction"), &QAction::triggered, this, [this] { ClearContour(); });
    connect(Action("OpenStandLayoutAction"), &QAction::triggered, this, [this] {
        framework::OpenEditor(QStringLiteral("TCadLayoutForm"), d->layouts.get(),
                              Record()->asInteger(QStringLiteral("CS_LAYOUT_ID")), Settings());
    });
    // After the editor closes, the box is refilled from the same query. The hatch group is then
    // worked out again, because the CT_HATCH_ADD value of the chosen template decides whether it
    // is shown.
    connect(Action("OpenStandTemplateAction"), &QAction::triggered, this, [this] {
        framework::OpenEditor(QStringLiteral("TCadTemplateForm"), d->templates.get(),
                              Record()->asInteger(QStringLiteral("CS_TEMPLATE_ID")), Settings());
        d->templateBox->LoadList(*d->templates, QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"));
        UpdateHatchBox();
    });
    connect(Action("OpenStandHatchAction"), &QAction::triggered, this, [this] {
        framework::OpenEditor(QStringLiteral("TCadHatchForm"), d->hatches.get(),
                              Record()->asInteger(QStringLiteral("CS_HATCH_ID")), Settings());
        d->hatchBox->LoadList(*d->hatches, QStringLiteral("CH_KEY_ID"), QStringLiteral("CH_SNAME"));
    });
    connect(Action("OpenTypeStandAction"), &QAction::triggered, this, [this] {
        if (D2)
            D2->EditTypeCategory(QStringLiteral("CadStandType"), QStringLiteral("Типи CAD стенду"), QStringLiteral("CAD_STAND"),
                                 Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), QStringLiteral("CS_TYPE"), {},
                                 Settings());
    });
    connect(Action("OpenStateStandAction"), &QAction::triggered, this, [this] {
        if (D2)
            D2->EditTypeCategory(QStringLiteral("CadStandState"), QStringLiteral("Стани CAD стенду"),
                                 QStringLiteral("CAD_STAND"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt(),
                                 QStringLiteral("CS_STATE"), {}, Settings());
    });
    // The field is not simply set to null here: SetResponsibleFromFirm passes it to
    // TD2::SetResponsibleUser together with the stand's firm.
    connect(Action("ClearMasterUserStandAction"), &QAction::triggered, this, [this] { SetResponsibleFromFirm(); });
}

// The embedded panels were given the session's data sets, so they are deleted before CloseSession.
// Left to the parent widget, they would be destroyed after the session had closed. Both pointers
// are null if no stand was opened, and deleting null does nothing.
TCadStandForm::~TCadStandForm()
{
    delete d->masters;
    delete d->header;
    CloseSession();
}

QAction* TCadStandForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
QWidget* TCadStandForm::HatchBox() const { return d->hatchGroup; }
// Null while there is no session, so the callers check the result before using it.
data::MemDataSet* TCadStandForm::Links() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// Loads the stand with its links, fills the lists for the period and embeds the header and master
// panels. The order matters: the session must exist before anything is bound to Record or Links,
// and the change handler is connected near the end.
void TCadStandForm::OpenStand(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // The lists run in parallel: the first SQL goes with the first row of names and the first row
    // of values, and the second with the second. For key 42 the stand is read with CS_KEY_ID = 42,
    // and its links with TS_SLAVE_TABLE = CAD_STAND and TS_SLAVE_ID = 42.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kStandSql), QString::fromLatin1(kStandLinksSql)),
                TClientDS::MakeRows2({QStringLiteral("CS_KEY_ID")},
                                     {QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")}),
                TClientDS::MakeRows2({k}, {QStringLiteral("CAD_STAND"), k}), QStringLiteral("CS_DIS_FIELDS"));
    const int period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    // Only templates of kind 1 are listed, the kind this query itself labels as a stand. The
    // hatches below are narrowed to kind 1 in the same way.
    d->templates = fetched(QStringLiteral("SELECT  case CT_KIND when 1 then 'Стенд' else 'Острів' end  AS "
                                          "CADTEMPLATEKINDNAME, CT.*  FROM CAD_TEMPLATE CT  WHERE CT_PERIOD_ID=:PD AND "
                                          "CT_KIND=1 ORDER BY CADTEMPLATEKINDNAME COLLATE WIN1251_UA, CT_SNAME COLLATE WIN1251_UA, CT_KEY_ID DESC "),
                           period);
    // A plan can belong to up to three periods, so one match among the three columns is enough to
    // list it.
    d->layouts = fetched(QStringLiteral("SELECT * FROM CAD_LAYOUT WHERE (CL_PERIOD_ID=:PD) or (CL_PERIOD_ID2=:PD) or "
                                        "(CL_PERIOD_ID3=:PD)  ORDER BY CL_SNAME COLLATE WIN1251_UA, CL_KEY_ID DESC "),
                         period);
    d->hatches = fetched(QStringLiteral("SELECT * FROM CAD_HATCH WHERE CH_PERIOD_ID=:PD AND CH_KIND=1 ORDER BY CH_SNAME COLLATE WIN1251_UA, "
                                        "CH_KEY_ID"),
                         period);
    d->layoutBox->LoadList(*d->layouts, QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"));
    d->templateBox->LoadList(*d->templates, QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"));
    d->hatchBox->LoadList(*d->hatches, QStringLiteral("CH_KEY_ID"), QStringLiteral("CH_SNAME"));
    sales::LoadUserBox(*d->userBox);
    BindControls(this, Record());
    // These searches run before the header and the master panel are embedded, so they find the
    // form's own boxes. Placed after the embedding, they would also bind the boxes inside those
    // panels to the stand's record.
    for (auto* w : findChildren<TDBLookupComboBox*>()) w->SetDataSource(Record());
    for (auto* w : findChildren<TDBCheckBox*>()) w->SetDataSource(Record());
    d->vertexMemo->SetDataSource(Record());

    TD1::DocHeaderBinding binding;
    binding.table = QStringLiteral("CAD_STAND");
    binding.header = Record();
    binding.numberField = QStringLiteral("CS_NUMBER");
    binding.dateField = QStringLiteral("CS_DDATE");
    binding.myFirmField = QStringLiteral("CS_MF_ID");
    binding.accountField = QStringLiteral("CS_MF_ACC_ID");
    binding.firmField = QStringLiteral("CS_F_ID");
    // The binding holds a pointer to the form's settings and not a copy of them.
    binding.settings = &Settings();
    d->header = D1->EmbedDocHeader(d->headerHost, binding);
    d->masters = D1->EmbedMasterDocs(d->masterPage, QStringLiteral("CAD_STAND"), Links(), Settings());
    const QString p = QString::number(period);
    D1->AttachTypeComboTree(d->typeEdit, Record(), QStringLiteral("CS_TYPE"), QStringLiteral("CadStandType"), p);
    D1->AttachTypeComboTree(d->stateEdit, Record(), QStringLiteral("CS_STATE"), QStringLiteral("CadStandState"), p);
    // Connected after the controls are bound and the panels embedded, so FieldChanged does not
    // react to those steps. Changes made later by InitNewStand and LinkProject do pass through it.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) { FieldChanged(field); });
    // FieldChanged has not run for the loaded values, so the picture, the hatch group and the
    // actions are brought into their first state by hand.
    DrawContourPicture();
    UpdateHatchBox();
    UpdateActions();
}

// Turns the opened record into a new stand with its default values. It needs OpenStand first,
// because it uses the session, the settings and the fetched lists.
void TCadStandForm::InitNewStand()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    d->isNew = true;
    // Without a key the record counts as new in PrepareSave. The links lose their own keys for the
    // same reason: they are to be written as new rows and not over existing ones.
    TD1::SetFieldsOnAllRows(*r, {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_DIS_FIELDS")}, {QVariant(), QVariant()});
    if (Links()) TD1::SetFieldsOnAllRows(*Links(), {QStringLiteral("TS_KEY_ID")}, {QVariant()});
    standEditing(r);
    const int period = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    QString number;
    if (D2) D2->NextDocNumber(QStringLiteral("PERIOD"), period, QStringLiteral("CAD_STAND"), QString(), QString(), number);
    r->setValue(QStringLiteral("CS_NUMBER"), number);
    r->setValue(QStringLiteral("CS_DDATE"), QDate::currentDate());
    const int myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt();
    r->setValue(QStringLiteral("CS_MF_ID"), myFirm);
    const int account = TD2::GetMyFirmMainBank(myFirm);
    // A firm without a main account gives 0, which is stored as null so that no account with key 0
    // is referred to.
    r->setValue(QStringLiteral("CS_MF_ACC_ID"), account ? QVariant(account) : QVariant());
    // Reads a default from the settings by its name. Empty text and "0" both give null, while "7"
    // gives 7. A null type or state is then left for the user to fill in, and CheckFields insists
    // on it.
    const auto setting = [this](const char* name) {
        const QString text = Settings().value(QString::fromUtf8(name)).trimmed();
        return text.isEmpty() || text == QLatin1String("0") ? QVariant() : QVariant(text.toInt());
    };
    r->setValue(QStringLiteral("CS_TYPE"), setting("Cad Стенд: початковий тип"));
    r->setValue(QStringLiteral("CS_STATE"), setting("Cad Стенд: початковий стан"));
    r->setValue(QStringLiteral("CS_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    // A template is chosen for the user only when it is the single one in the list; with two or
    // more the field stays as it is. The plan below follows the same rule.
    if (d->templates->fetchedCount() == 1) {
        d->templates->first();
        r->setValue(QStringLiteral("CS_TEMPLATE_ID"), d->templates->field(QStringLiteral("CT_KEY_ID")).asInteger());
    }
    if (d->layouts->fetchedCount() == 1) {
        d->layouts->first();
        r->setValue(QStringLiteral("CS_LAYOUT_ID"), d->layouts->field(QStringLiteral("CL_KEY_ID")).asInteger());
    }
    // The yes/no columns handled in this form use -1 for yes, as with CT_HATCH_ADD and
    // CS_IS_DELETED, so the new stand starts as active.
    r->setValue(QStringLiteral("CS_ACTIVE"), -1);
    r->setValue(QStringLiteral("CS_IS_DELETED"), 0);
    UpdateHatchBox();
    UpdateActions();
}

// Adds a link row with the project as master and takes the client firm, own firm and account from
// the project. A key of 0 or less means that the stand was not started from a project, and nothing
// happens.
void TCadStandForm::LinkProject(int projectKey)
{
    data::MemDataSet* links = Links();
    data::MemDataSet* r = Record();
    if (!links || !r || projectKey <= 0) return;
    links->append();
    links->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("PROEKT"));
    links->setValue(QStringLiteral("TS_MASTER_ID"), projectKey);
    // TS_SLAVE_ID is not set here, since a new stand has no key yet. WriteDetails passes the
    // stand's key together with that column's name when the links are written.
    links->setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("CAD_STAND"));
    links->post();
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT PK_F_ID, PK_MF_ID, PK_MF_ACC_ID FROM PROEKT WHERE PK_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), projectKey);
    q->open();
    if (q->isEmpty()) return;
    standEditing(r);
    // Values are copied even when they are null, so they replace the own firm and account that
    // InitNewStand put in. The change of CS_F_ID also goes through FieldChanged, which sets the
    // responsible user from the firm if that field is filled.
    for (const auto& [from, to] : {std::pair{"PK_F_ID", "CS_F_ID"}, std::pair{"PK_MF_ID", "CS_MF_ID"},
                                   std::pair{"PK_MF_ACC_ID", "CS_MF_ACC_ID"}}) {
        const QVariant v = q->field(QLatin1String(from)).asVariant();
        r->setValue(QLatin1String(to), v);
    }
}

// Keeps dependent fields and controls in step with the field that changed. Values set in here
// raise further changes, so the method can be entered again: clearing CS_VERTEX after a change of
// plan comes back to redraw the picture.
void TCadStandForm::FieldChanged(const QString& field)
{
    const QString f = field.toUpper();
    data::MemDataSet* r = Record();
    if (f == QLatin1String("CS_F_ID")) {
        // An empty responsible user is left empty; a new firm only replaces one that is already
        // there.
        if (!r->isNull(QStringLiteral("CS_MASTER_USER"))) SetResponsibleFromFirm();
    } else if (f == QLatin1String("CS_LAYOUT_ID")) {
        // A stand of another plan has no contour there.
        standEditing(r);
        // The three fields describe one contour and go together. Those already null are skipped,
        // which saves needless change notices.
        for (const char* c : {"CS_VERTEX", "CS_ISLAND_ID", "CS_AREA"})
            if (!r->isNull(QLatin1String(c))) r->setValue(QLatin1String(c), QVariant());
    } else if (f == QLatin1String("CS_VERTEX")) {
        DrawContourPicture();
    } else if (f == QLatin1String("CS_TEMPLATE_ID")) {
        UpdateHatchBox();
    }
    UpdateActions();
}

// Puts the record into edit and leaves the choice of the user to TD2, based on the firm, the
// settings and the field to fill. Without a record it does nothing.
void TCadStandForm::SetResponsibleFromFirm()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    standEditing(r);
    TD2::SetResponsibleUser(r->asInteger(QStringLiteral("CS_F_ID")), Settings(), r, QStringLiteral("CS_MASTER_USER"));
}

// Does nothing without a record, which matters because a resize of the label can ask for a drawing
// before a stand is opened.
void TCadStandForm::DrawContourPicture()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    // The contour is drawn into a square that fits the label: a label of 320 by 240 gives a size
    // of 240.
    const int size = std::min(m_picture->width(), m_picture->height());
    // The cad:: prefix is needed, because inside the class the plain name means this method and
    // not the free function. The group's background colour is passed along so that the drawing
    // suits its surroundings.
    m_picture->setPicture(cad::DrawContourPicture(r->asString(QStringLiteral("CS_VERTEX")), size,
                                                  d->contourGroup->palette().color(QPalette::Window).rgb()));
    m_picture->update();
}

// Looks up the chosen template in the fetched list and reads its CT_HATCH_ADD, where -1 means yes.
// A template that is not in the list, for example one of another period, gives false. The walk
// moves the cursor of the templates query, so callers cannot count on its position afterwards.
bool TCadStandForm::TemplateAsksHatch() const
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("CS_TEMPLATE_ID")) || !d->templates) return false;
    const int key = r->asInteger(QStringLiteral("CS_TEMPLATE_ID"));
    for (d->templates->first(); !d->templates->eof(); d->templates->next())
        if (d->templates->field(QStringLiteral("CT_KEY_ID")).asInteger() == key)
            return d->templates->field(QStringLiteral("CT_HATCH_ADD")).asInteger() == -1;
    return false;
}

// Shows the hatch group only for a template that asks for a hatch. Otherwise a hatch left from an
// earlier template is removed, so that no hidden value is saved with the stand. This can put the
// record into edit as early as OpenStand.
void TCadStandForm::UpdateHatchBox()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    const bool asks = TemplateAsksHatch();
    d->hatchGroup->setVisible(asks);
    if (!asks && !r->isNull(QStringLiteral("CS_HATCH_ID"))) {
        standEditing(r);
        r->setValue(QStringLiteral("CS_HATCH_ID"), QVariant());
    }
}

// Enables the actions from the current values of the record. It is safe to call without a record,
// in which case the actions set directly here are disabled.
void TCadStandForm::UpdateActions()
{
    data::MemDataSet* r = Record();
    const bool has = r && !r->isEmpty();
    // A reference counts as set when it is neither null nor 0, so "12" passes and "0" does not.
    // The test of the record comes first, so r is not touched when it is null.
    const auto set = [&](const char* field) { return has && !r->isNull(QLatin1String(field)) && r->asString(QLatin1String(field)) != QLatin1String("0"); };
    Action("EditConfigAction")->setEnabled(set("CS_LAYOUT_ID"));
    // Erasing needs both the island and some contour text. Blanks alone do not count as a contour.
    Action("ClearConfigAction")->setEnabled(set("CS_ISLAND_ID") && !r->asString(QStringLiteral("CS_VERTEX")).trimmed().isEmpty());
    // True once the list has been opened and holds at least one row; it also copes with a query
    // that OpenStand has not created yet.
    const auto any = [](const std::unique_ptr<db::Query>& q) { return q && q->isOpen() && !q->isEmpty(); };
    UpdateSetupButton(Action("OpenStandLayoutAction"), QStringLiteral("Довідник схем"), set("CS_LAYOUT_ID"),
                      any(d->layouts), QStringLiteral("CAD_LAYOUT"), QStringLiteral("Планів павільйону немає"),
                      QStringLiteral("план"));
    UpdateSetupButton(Action("OpenStandTemplateAction"), QStringLiteral("Довідник шаблонів стенду"),
                      set("CS_TEMPLATE_ID"), any(d->templates), QStringLiteral("CAD_TEMPLATE"),
                      QStringLiteral("Шаблонів CAD стенду немає"), QStringLiteral("шаблон"));
    UpdateSetupButton(Action("OpenStandHatchAction"), QStringLiteral("Довідник штриховок"), set("CS_HATCH_ID"),
                      any(d->hatches), QStringLiteral("CAD_HATCH"), QStringLiteral("Штриховок CAD стенду немає"),
                      QStringLiteral("штриховку"));
    Action("OpenTypeStandAction")->setEnabled(set("CS_TYPE"));
    Action("OpenStateStandAction")->setEnabled(set("CS_STATE"));
    Action("ClearMasterUserStandAction")->setEnabled(set("CS_MASTER_USER"));
}

// Opens the contour editor for the stand's plan and returns true only when a new contour was taken
// over. Every way of giving up returns before the record is put into edit, so a cancelled run
// leaves the stand unchanged.
bool TCadStandForm::EditContour()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("CS_LAYOUT_ID"))) return false;
    const int plan = r->asInteger(QStringLiteral("CS_LAYOUT_ID"));
    const int period = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    int island = r->asInteger(QStringLiteral("CS_ISLAND_ID"));
    // The plan is shown for choosing an island only if the stand has none yet; the choice comes
    // back through the last argument. A stand with an island goes straight to its contour.
    if (island == 0 && !ShowCadIslandPlan(plan, period, island)) return false;
    if (island <= 0) return false;
    TResultItem result;
    if (!EditCadStandContour(plan, period, island, r->asString(QStringLiteral("CS_VERTEX")), result)) return false;
    standEditing(r);
    r->setValue(QStringLiteral("CS_VERTEX"), result.Text);
    r->setValue(QStringLiteral("CS_AREA"), result.Area);
    // The island is written only now, together with the contour drawn on it, so the record does
    // not keep an island whose contour was never finished.
    r->setValue(QStringLiteral("CS_ISLAND_ID"), island);
    return true;
}

// The plan is kept. As the island is removed too, the next EditContour asks for an island again,
// and the stand can be drawn in another place.
void TCadStandForm::ClearContour()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    standEditing(r);
    for (const char* c : {"CS_VERTEX", "CS_ISLAND_ID", "CS_AREA"}) r->setValue(QLatin1String(c), QVariant());
}

bool TCadStandForm::eventFilter(QObject* watched, QEvent* event)
{
    // Releasing the button over the picture works like the edit action. The event is consumed even
    // if that action is disabled, so it goes no further.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_picture) {
            if (Action("EditConfigAction")->isEnabled()) Action("EditConfigAction")->trigger();
            return true;
        }
        // A click in the list of points copies its whole text to the clipboard, whatever is
        // selected. The event still goes on to the control, so the cursor and selection behave as
        // usual.
        if (watched == d->vertexMemo->viewport()) QApplication::clipboard()->setText(d->vertexMemo->toPlainText());
    }
    // The drawing is made for one size, so it has to be made again when the label changes. The
    // event is passed on afterwards.
    if (watched == m_picture && event->type() == QEvent::Resize) DrawContourPicture();
    return TDirectoryEditForm::eventFilter(watched, event);
}

// Returns true when the save may go on. The responsible user is confirmed first, then the required
// fields are tested, and the link to a project comes last, once those fields are filled.
bool TCadStandForm::CheckFields()
{
    data::MemDataSet* r = Record();
    // Another user's stand is changed only with that user's password.
    try {
        D1->ConfirmOtherResponsible(r->asInteger(QStringLiteral("CS_MASTER_USER")), Settings());
    } catch (const AbortError&) {
        return false;
    }
    // The firm box belongs to the embedded header and is found by its object name; the pointer
    // stays null if there is no header or no such box.
    QWidget* firm = d->header ? d->header->findChild<QWidget*>(QStringLiteral("FirmsLookupCB")) : nullptr;
    // The order of this list decides which field is reported first. Each entry pairs a field with
    // the control that stands for it.
    QList<QPair<QString, QWidget*>> required{{QStringLiteral("CS_F_ID"), firm},
                                             {QStringLiteral("CS_LAYOUT_ID"), d->layoutBox},
                                             {QStringLiteral("CS_TEMPLATE_ID"), d->templateBox}};
    // The hatch is required only while its group is shown, since the same test decides both.
    if (TemplateAsksHatch()) required.append({QStringLiteral("CS_HATCH_ID"), d->hatchBox});
    required.append({QStringLiteral("CS_VERTEX"), d->contourGroup});
    required.append({QStringLiteral("CS_TYPE"), findChild<QWidget*>(QStringLiteral("TypeDBEdit"))});
    required.append({QStringLiteral("CS_STATE"), findChild<QWidget*>(QStringLiteral("StateDBEdit"))});
    // The loop ends at the first empty field and gives just that one to CheckRequiredFields, so
    // the user deals with one gap at a time. A contour of nothing but blanks counts as empty.
    for (const auto& [field, control] : required) {
        const bool empty = field == QLatin1String("CS_VERTEX") ? r->asString(field).trimmed().isEmpty()
                                                               : TD1::IsFieldEmpty(*r, field);
        if (empty) return TD1::CheckRequiredFields(*r, {control}, {field});
    }
    // A refusal here stops the save even though the fields are complete. Links is passed along as
    // the set of rows that tie the stand to its documents.
    if (D2 && !D2->AttachNewDocToProject(Links(), QStringLiteral("CAD_STAND"), r->asInteger(QStringLiteral("CS_F_ID")),
                                         d->masterPage, Settings()))
        return false;
    return true;
}

// Posts a pending edit, so that the values typed last are in the record. Whether the stand is new
// is then read from its key, which replaces what InitNewStand noted: no key or 0 means new.
void TCadStandForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    if (r->state() != data::MemDataSet::State::Browse) r->post();
    d->isNew = r->asInteger(QStringLiteral("CS_KEY_ID")) == 0;
}

// Writes the links under the stand's key and afterwards renames the project if the settings ask
// for it. A refused write leaves by AbortError, so the renaming is not reached; SaveStand catches
// the exception and reports false.
void TCadStandForm::WriteDetails(int key, db::Query& aux)
{
    if (Links() &&
        !Session()->WriteDetail(key, QStringLiteral("CAD_STAND"), QStringLiteral("TS_SLAVE_TABLE"), *Links(),
                                QStringLiteral("TS_SLAVE_ID"), QStringLiteral("TS_KEY_ID"), QStringLiteral("TBL_SLAVE"),
                                aux, D1->WriteQuery(), {}, {}, QStringLiteral("TBL_SLAVE_KEY_GEN")))
        throw AbortError();
    RenameProjectFromStand(Record()->asString(QStringLiteral("CS_NUMBER")));
}

// Gives the linked project the stand's number, provided the setting holds exactly "-1". Without
// links, without a number or without a project among the links, nothing is changed.
void TCadStandForm::RenameProjectFromStand(const QString& number)
{
    data::MemDataSet* links = Links();
    if (!links || links->isEmpty() || number.isEmpty()) return;
    if (Settings().value(QStringLiteral("Проект: номер з назви стенду")).trimmed() != QLatin1String("-1")) return;
    int project = 0;
    // The first link whose master table is PROEKT decides, and later ones are not looked at. Links
    // to other tables are passed over.
    for (links->first(); !links->eof(); links->next())
        if (links->asString(QStringLiteral("TS_MASTER_TABLE")) == QLatin1String("PROEKT")) {
            project = links->asInteger(QStringLiteral("TS_MASTER_ID"));
            break;
        }
    if (project == 0) return;
    // The number is cut to its first 30 characters, so one of 35 loses its last five and a shorter
    // one is stored whole.
    D1->UpdateRecord(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID")}, {project}, {QStringLiteral("PK_NUMBER")},
                     {number.left(30)}, false, false);
}

void TCadStandForm::AfterSave(int key)
{
    if (Record()->asInteger(QStringLiteral("CS_IS_DELETED")) != -1 && D2)
        D2->LogDocOperation(QStringLiteral("CAD_STAND"), key, d->isNew ? QStringLiteral("I") : QStringLiteral("U"),
                            Settings());
}

// Turns a refused save into false, which keeps the dialog open. Other exceptions are not caught
// here.
bool TCadStandForm::SaveStand()
{
    // A detail write the session refused (after its message) rolled the whole save back.
    try {
        return SaveRecord();
    } catch (const AbortError&) {
        return false;
    }
}

// Makes the form available to OpenEditor under its name and table. The form lives on the stack of
// the handler, so its session is closed before the result reaches the caller.
void RegisterCadStandEditor()
{
    framework::RegisterEditor(QStringLiteral("TCadStandForm"), QStringLiteral("CAD_STAND"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TCadStandForm form(QApplication::activeWindow());
                                  form.OpenStand(listDataSet, key, settings);
                                  // Key 0 means a new stand. LinkProject has to come after
                                  // InitNewStand, because the firm and account of the project are
                                  // meant to replace the defaults set there. Without PK_KEY_ID in
                                  // the settings the key is 0, and no project is linked.
                                  if (key == 0) {
                                      form.InitNewStand();
                                      form.LinkProject(settings.value(QStringLiteral("PK_KEY_ID")).toInt());
                                  }
                                  return core::execModal(form);
                              });
}

} // namespace cad
