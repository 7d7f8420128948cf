/*
 * Edits one CAD_ISLAND row: its plan, template, hatch, type, state, responsible user and contour.
 * The constructor builds the controls and actions by hand, and OpenIsland then opens the record,
 * loads the period's lists and binds them. From there a change of the record comes back through
 * FieldChanged, which redraws the contour, shows or hides the hatch and refreshes the buttons. The
 * contour is drawn in a separate editor, whose result EditContour writes into the record. A new
 * island is opened first and filled by InitNewIsland afterwards.
 */
#include "cad/editor/CadIslandForm.h"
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
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPicture>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

namespace {

// Left joins keep the island in the result while its plan, template, hatch, type or state is still
// unset. CAD_FONT is joined twice because a template refers to two styles. The condition takes
// either the island of the key or the islands of a plan, where a filter parameter of -1 switches
// its condition off.
const char kIslandSql[] =
    "SELECT CI.*, CL.*, CT.*, CH.*, U.U_SNAME, TP3.TP_SNAME AS CI_TYPETP_SNAME, TP4.TP_SNAME AS CI_STATETP_SNAME, "
    "CFM.CF_SNAME AS CT_FONTSTYLEMTEXT, CFA.CF_SNAME AS CT_FONTSTYLEATT FROM CAD_ISLAND CI  LEFT JOIN USERS U ON "
    "(U.U_KEY_ID=CI.CI_MASTER_USER)  LEFT JOIN CAD_LAYOUT CL ON (CL.CL_KEY_ID=CI.CI_LAYOUT_ID)  LEFT JOIN CAD_TEMPLATE "
    "CT ON (CT.CT_KEY_ID=CI.CI_TEMPLATE_ID)  LEFT JOIN CAD_FONT CFM ON (CFM.CF_KEY_ID=CT.CT_MTEXT_STYLE)  LEFT JOIN "
    "CAD_FONT CFA ON (CFA.CF_KEY_ID=CT.CT_ATT_STYLE)  LEFT JOIN CAD_HATCH CH ON (CH.CH_KEY_ID=CI.CI_HATCH_ID)  LEFT "
    "JOIN TYPES TP3 ON (TP3.TP_KEY_ID=CI.CI_TYPE)  LEFT JOIN TYPES TP4 ON (TP4.TP_KEY_ID=CI.CI_STATE)  WHERE "
    "(CI_KEY_ID=:CI_KEY_ID) or (( CI_LAYOUT_ID=:CL_KEY_ID)  AND ((ci.CI_TYPE=:CI_TYPE) OR (:FILTER_FCI_TYPE = -1))  "
    "AND ((ci.CI_STATE=:CI_STATE) OR (:FILTER_FCI_STATE = -1))  AND ((ci.CI_MASTER_USER=:CI_MASTER_USER) OR "
    "(:FILTER_FCI_MASTER_USER = -1)) ) ORDER BY CI_SNAME COLLATE WIN1251_UA, CI_KEY_ID";

// Passed to the base class by the constructor. Unlike the hatch editor's definition, it names
// columns for the user and the date of change.
directories::RecordDef islandRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("CAD_ISLAND");
    def.keyColumn = QStringLiteral("CI_KEY_ID");
    def.generator = QStringLiteral("CAD_ISLAND_KEY_GEN");
    def.userColumn = QStringLiteral("CI_USERNAME");
    def.changeDateColumn = QStringLiteral("CI_CHNG_DDATE");
    return def;
}

// Called before the code writes a field. A record already in Edit or Insert is left as it is, so
// repeated calls do no harm and a row being inserted stays one.
void islandEditing(data::MemDataSet* r)
{
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// The object name is what Action() looks up later, and the owner must be the form for that search
// to find it. Adding the action to the owner makes its shortcut work without the button having
// focus.
QAction* islandAction(QWidget* owner, const char* name, const QString& text, const QString& hint,
                const QKeySequence& key = QKeySequence())
{
    auto* a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    if (!key.isEmpty()) a->setShortcut(key);
    owner->addAction(a);
    return a;
}

// The button takes text, tooltip and enabled state from its default action, so UpdateActions can
// work on the actions alone.
QToolButton* islandButton(QAction* a, QWidget* parent)
{
    // A button shows an action's icon text, which drops a trailing "...": keep it.
    if (a->text() == QLatin1String("...")) a->setIconText(a->text());
    auto* b = new QToolButton(parent);
    b->setDefaultAction(a);
    return b;
}

// Stores the field name only; the edit shows nothing until BindControls gives it the record in
// OpenIsland.
TDBEdit* islandEdit(const char* name, const char* field, QWidget* parent, bool readOnly = false)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataField(QLatin1String(field));
    if (readOnly) e->SetAlwaysReadOnly(true);
    return e;
}

// A number as its field shows it: the position text of the plan window.
QString positionNumber(const data::MemDataSet& r, const char* field)
{
    // Up to 15 significant digits with a decimal comma and no trailing zeros: 12500.5 becomes
    // "12500,5" and 300.0 becomes "300".
    return QString::number(r.asFloat(QLatin1String(field)), 'g', 15).replace(u'.', u',');
}

} // namespace

// The widgets belong to their Qt parents and are plain pointers here. The queries are owned and
// stay open with the form, because they are walked again after loading the boxes: templates to
// decide on the hatch, plans to find a name.
struct TCadIslandForm::Private {
    std::unique_ptr<db::Query> templates, layouts, hatches;
    TDBLookupComboBox *layoutBox = nullptr, *templateBox = nullptr, *hatchBox = nullptr, *userBox = nullptr;
    QWidget* hatchRow = nullptr;
    QGroupBox* contourGroup = nullptr;
    TDBMemo* vertexMemo = nullptr;
    QLabel* planName = nullptr;
    TDBEdit *typeEdit = nullptr, *stateEdit = nullptr;
};

// The boxes and edits made here know their fields but have no record or list yet; OpenIsland
// supplies both.
TCadIslandForm::TCadIslandForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadIslandForm"), islandRecord(), parent), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Острів"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    auto* nameRow = new QFormLayout;
    nameRow->addRow(QStringLiteral("Назва"), islandEdit("SnameDBEdit", "CI_SNAME", this));
    left->addLayout(nameRow);
    auto* place = new QGroupBox(QStringLiteral("План та розташування стенду"), this);
    auto* pf = new QFormLayout(place);
    d->layoutBox = new TDBLookupComboBox(place);
    d->layoutBox->setObjectName(QStringLiteral("CadLayoutCB"));
    d->layoutBox->SetDataField(QStringLiteral("CI_LAYOUT_ID"));
    auto* planRow = new QHBoxLayout;
    planRow->addWidget(d->layoutBox, 1);
    planRow->addWidget(islandButton(islandAction(this, "OpenCadLayoutAction", QStringLiteral("..."), QStringLiteral("Довідник планів"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)),
                              place));
    pf->addRow(QStringLiteral("План"), planRow);
    d->templateBox = new TDBLookupComboBox(place);
    d->templateBox->setObjectName(QStringLiteral("CadTemplateCB"));
    d->templateBox->SetDataField(QStringLiteral("CI_TEMPLATE_ID"));
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(d->templateBox, 1);
    templateRow->addWidget(islandButton(islandAction(this, "OpenCadTemplateAction", QStringLiteral("..."),
                                         QStringLiteral("Довідник шаблонів стенду"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)),
                                  place));
    pf->addRow(QStringLiteral("Шаблон"), templateRow);
    left->addWidget(place);
    auto* hatch = new QGroupBox(QStringLiteral("Штриховка"), this);
    hatch->setObjectName(QStringLiteral("HatchGB"));
    // The whole group is kept, so hiding it removes the label, box and button together.
    d->hatchRow = hatch;
    auto* hf = new QFormLayout(hatch);
    d->hatchBox = new TDBLookupComboBox(hatch);
    d->hatchBox->setObjectName(QStringLiteral("HatchCB"));
    d->hatchBox->SetDataField(QStringLiteral("CI_HATCH_ID"));
    auto* hatchRow = new QHBoxLayout;
    hatchRow->addWidget(d->hatchBox, 1);
    hatchRow->addWidget(islandButton(islandAction(this, "OpenCadHatchAction", QStringLiteral("..."), QStringLiteral("Довідник штриховок"),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)),
                               hatch));
    hf->addRow(QStringLiteral("Тип"), hatchRow);
    left->addWidget(hatch);
    d->contourGroup = new QGroupBox(QStringLiteral("Конфігурація острову"), this);
    d->contourGroup->setObjectName(QStringLiteral("ContourGB"));
    // A plain group box takes no focus by default. This one stands for the missing contour in
    // CheckFields, so it is made able to take it.
    d->contourGroup->setFocusPolicy(Qt::StrongFocus);
    auto* cl = new QVBoxLayout(d->contourGroup);
    m_picture = new QLabel(d->contourGroup);
    m_picture->setObjectName(QStringLiteral("ConturImage"));
    // The contour is drawn to the smaller side of this label, so the minimum gives the first
    // drawing, made before the form is laid out, at least 200 pixels.
    m_picture->setMinimumSize(200, 200);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setToolTip(QStringLiteral("Контур"));
    // A label has no click signal; eventFilter handles its mouse releases and also redraws the
    // contour when its size changes.
    m_picture->installEventFilter(this);
    cl->addWidget(m_picture, 1);
    cl->addWidget(islandButton(islandAction(this, "EditConfigAction", QStringLiteral("Редагувати"),
                                QStringLiteral("Змінити контур острову"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O)),
                         d->contourGroup));
    left->addWidget(d->contourGroup, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* planGroup = new QGroupBox(QStringLiteral("План"), this);
    auto* pl = new QVBoxLayout(planGroup);
    d->planName = new QLabel(planGroup);
    d->planName->setObjectName(QStringLiteral("LayoutNameLabel"));
    pl->addWidget(d->planName);
    right->addWidget(planGroup);
    auto* cadPages = new QTabWidget(this);
    auto* cadPage = new QWidget(cadPages);
    auto* cf = new QFormLayout(cadPage);
    // These four are read-only because they describe the drawn contour. EditContour writes area, X
    // and Y; the rotation is shown but not written by this form.
    cf->addRow(QStringLiteral("Площа"), islandEdit("AreaDBEdit", "CI_AREA", cadPage, true));
    cf->addRow(QStringLiteral("Коорд. X"), islandEdit("LayoutXDBEdit", "CI_LAYOUT_X", cadPage, true));
    cf->addRow(QStringLiteral("Коорд. Y"), islandEdit("LayoutYDBEdit", "CI_LAYOUT_Y", cadPage, true));
    cf->addRow(QStringLiteral("Кут повороту"), islandEdit("RotationDBEdit", "CI_ROTATION", cadPage, true));
    cadPages->addTab(cadPage, QStringLiteral("CAD"));
    d->vertexMemo = new TDBMemo(cadPages);
    d->vertexMemo->setObjectName(QStringLiteral("VertexDBMemo"));
    d->vertexMemo->SetDataField(QStringLiteral("CI_VERTEX"));
    d->vertexMemo->SetAlwaysReadOnly(true);
    // Mouse events of a scrolling text control arrive at its viewport, so the filter has to sit
    // there and not on the memo.
    d->vertexMemo->viewport()->installEventFilter(this);
    cadPages->addTab(d->vertexMemo, QStringLiteral("Точки"));
    right->addWidget(cadPages);
    auto* docPages = new QTabWidget(this);
    auto* params = new QWidget(docPages);
    auto* df = new QFormLayout(params);
    // Shows the joined type name, while the key itself is in CI_TYPE; OpenIsland ties the two
    // together with AttachTypeComboTree. The state edit works the same way.
    d->typeEdit = islandEdit("TypeDBEdit", "CI_TYPETP_SNAME", params);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(d->typeEdit, 1);
    typeRow->addWidget(islandButton(islandAction(this, "OpenTypeIslandAction", QStringLiteral("..."),
                                     QStringLiteral("Редагувати типи острову")),
                              params));
    df->addRow(QStringLiteral("Тип"), typeRow);
    d->stateEdit = islandEdit("StateDBEdit", "CI_STATETP_SNAME", params);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(d->stateEdit, 1);
    stateRow->addWidget(islandButton(islandAction(this, "OpenStateIslandAction", QStringLiteral("..."),
                                      QStringLiteral("Редагуват стани острову")),
                               params));
    df->addRow(QStringLiteral("Стан"), stateRow);
    d->userBox = new TDBLookupComboBox(params);
    d->userBox->setObjectName(QStringLiteral("MasterUserCB"));
    d->userBox->SetDataField(QStringLiteral("CI_MASTER_USER"));
    // The user's name is read whole.
    d->userBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(d->userBox, 1);
    userRow->addWidget(islandButton(islandAction(this, "ClearMasterUserIslandAction", QStringLiteral("X"),
                                     QStringLiteral("Очистити відповідального")),
                              params));
    df->addRow(QStringLiteral("Відповідальний"), userRow);
    docPages->addTab(params, QStringLiteral("Параметри"));
    auto* notes = islandEdit("NotesDBEdit", "CI_NOTES", docPages);
    docPages->addTab(notes, QStringLiteral("Примітки"));
    right->addWidget(docPages);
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
    QAction* saveAction = islandAction(this, "SaveIslandAction", QStringLiteral("Записати"), QStringLiteral("Зберегти зміни"),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
    // A save that fails leaves the dialog open with the entered values.
    connect(saveAction, &QAction::triggered, this, [this] {
        if (SaveIsland()) QDialog::done(Accepted);
    });
    connect(save, &QPushButton::clicked, saveAction, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    core::updateHelpControl(help);
    SetSaveButton(save);

    // Action() returns null for an unknown name, so the names used from here on must match those
    // given to islandAction above.
    connect(Action("EditConfigAction"), &QAction::triggered, this, [this] { EditContour(); });
    connect(Action("OpenCadLayoutAction"), &QAction::triggered, this, [this] {
        framework::OpenEditor(QStringLiteral("TCadLayoutForm"), d->layouts.get(),
                              Record()->asInteger(QStringLiteral("CI_LAYOUT_ID")), Settings());
    });
    connect(Action("OpenCadTemplateAction"), &QAction::triggered, this, [this] {
        framework::OpenEditor(QStringLiteral("TCadTemplateForm"), d->templates.get(),
                              Record()->asInteger(QStringLiteral("CI_TEMPLATE_ID")), Settings());
        // The box holds its own list of entries, so it is filled again from the query after the
        // editor closes. The hatch group is then decided anew, since the template's hatch flag may
        // have been edited.
        d->templateBox->LoadList(*d->templates, QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"));
        UpdateHatchBox();
    });
    connect(Action("OpenCadHatchAction"), &QAction::triggered, this, [this] {
        framework::OpenEditor(QStringLiteral("TCadHatchForm"), d->hatches.get(),
                              Record()->asInteger(QStringLiteral("CI_HATCH_ID")), Settings());
        // Filled again for the same reason as the template box.
        d->hatchBox->LoadList(*d->hatches, QStringLiteral("CH_KEY_ID"), QStringLiteral("CH_SNAME"));
    });
    const int period = 0;
    Q_UNUSED(period)
    connect(Action("OpenTypeIslandAction"), &QAction::triggered, this, [this] {
        // The category name must be the one given to AttachTypeComboTree in OpenIsland, or the
        // user would edit a different list from the one the field offers.
        if (D2)
            D2->EditTypeCategory(QStringLiteral("CadIslandType"), QStringLiteral("Типи CAD острову"),
                                 QStringLiteral("CAD_ISLAND"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt(),
                                 QStringLiteral("CI_TYPE"), {}, Settings());
    });
    connect(Action("OpenStateIslandAction"), &QAction::triggered, this, [this] {
        if (D2)
            D2->EditTypeCategory(QStringLiteral("CadIslandState"), QStringLiteral("Стани CAD острову"),
                                 QStringLiteral("CAD_ISLAND"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt(),
                                 QStringLiteral("CI_STATE"), {}, Settings());
    });
    connect(Action("ClearMasterUserIslandAction"), &QAction::triggered, this, [this] {
        islandEditing(Record());
        Record()->setValue(QStringLiteral("CI_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    });
}

// The session closes while the queries and widget pointers in d still exist, as members are
// destroyed after this body.
TCadIslandForm::~TCadIslandForm() { CloseSession(); }

// Returns null when no action has that name.
QAction* TCadIslandForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
QWidget* TCadIslandForm::HatchBox() const { return d->hatchRow; }

// The order matters: the session makes the record, the lists are loaded, then the controls are
// bound, so each box has its entries when the first value arrives. Key 0 is used for a new island,
// with InitNewIsland to follow.
void TCadIslandForm::OpenIsland(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kIslandSql)),
                TClientDS::MakeRows2({QStringLiteral("CI_KEY_ID")}, {}), TClientDS::MakeRows2({QString::number(key)}, {}));
    const int period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    // Templates of kind 2 in this period, the island ones. A template of another period or kind is
    // not in this list, and TemplateAsksHatch then answers false for it.
    d->templates = D1->NewQuery();
    d->templates->setSql(QStringLiteral("SELECT * FROM CAD_TEMPLATE WHERE CT_PERIOD_ID=:PD AND CT_KIND=2 "
                                        "ORDER BY CT_SNAME COLLATE WIN1251_UA, CT_KEY_ID DESC"));
    d->templates->setParam(QStringLiteral("PD"), period);
    d->templates->open();
    // The whole list is fetched because InitNewIsland tests whether it has exactly one row, and a
    // partly fetched count could not tell.
    d->templates->fetchAll();
    // A plan can belong to as many as three periods, so it is listed when any of its three columns
    // matches. The parameter occurs three times in the text and is set once by name.
    d->layouts = D1->NewQuery();
    d->layouts->setSql(QStringLiteral("SELECT * FROM CAD_LAYOUT WHERE (CL_PERIOD_ID=:PD) or (CL_PERIOD_ID2=:PD) or "
                                      "(CL_PERIOD_ID3=:PD)  ORDER BY CL_SNAME COLLATE WIN1251_UA, CL_KEY_ID DESC "));
    d->layouts->setParam(QStringLiteral("PD"), period);
    d->layouts->open();
    d->layouts->fetchAll();
    // Kind 2 again: a style of kind 1, which InitNewHatch starts with, does not appear here until
    // its kind is changed.
    d->hatches = D1->NewQuery();
    d->hatches->setSql(QStringLiteral("SELECT * FROM CAD_HATCH WHERE CH_PERIOD_ID=:PD AND CH_KIND=2 "
                                      "ORDER BY CH_SNAME COLLATE WIN1251_UA, CH_KEY_ID"));
    d->hatches->setParam(QStringLiteral("PD"), period);
    d->hatches->open();
    d->hatches->fetchAll();
    d->layoutBox->LoadList(*d->layouts, QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"));
    d->templateBox->LoadList(*d->templates, QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"));
    d->hatchBox->LoadList(*d->hatches, QStringLiteral("CH_KEY_ID"), QStringLiteral("CH_SNAME"));
    sales::LoadUserBox(*d->userBox);
    // Taken after the users are loaded, because the size hint of this box follows its longest
    // entry.
    d->userBox->setMinimumWidth(d->userBox->sizeHint().width());
    BindControls(this, Record());
    // The lookup boxes and the memo are given the record one by one, in addition to BindControls.
    for (auto* w : findChildren<TDBLookupComboBox*>()) w->SetDataSource(Record());
    d->vertexMemo->SetDataSource(Record());
    const QString p = QString::number(period);
    D1->AttachTypeComboTree(d->typeEdit, Record(), QStringLiteral("CI_TYPE"), QStringLiteral("CadIslandType"), p);
    D1->AttachTypeComboTree(d->stateEdit, Record(), QStringLiteral("CI_STATE"), QStringLiteral("CadIslandState"), p);
    // The label is not a bound control. It takes the joined plan name here, and for a new island
    // InitNewIsland sets it from the list of plans.
    d->planName->setText(Record()->isEmpty() ? QString() : Record()->asString(QStringLiteral("CL_SNAME")));
    // Connected after the record was opened, so the three calls below bring picture, hatch group
    // and buttons to their first state.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) { FieldChanged(field); });
    DrawContourPicture();
    UpdateHatchBox();
    UpdateActions();
}

// Needs OpenIsland first: without a record it returns, and the template and plan lists it uses are
// loaded there.
void TCadIslandForm::InitNewIsland(int layoutKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    TD1::SetFieldsOnAllRows(*r, {QStringLiteral("CI_KEY_ID")}, {QVariant()});
    islandEditing(r);
    // Turns a setting into a key: " 12 " gives 12, and blank text gives null, so the field stays
    // unset instead of becoming 0. Text that is not a number gives 0.
    const auto setting = [this](const QString& name) {
        const QString text = Settings().value(name);
        return text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed().toInt());
    };
    r->setValue(QStringLiteral("CI_TYPE"), setting(QStringLiteral("Cad Острів: початковий тип")));
    r->setValue(QStringLiteral("CI_STATE"), setting(QStringLiteral("Cad Острів: початковий стан")));
    r->setValue(QStringLiteral("CI_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    r->setValue(QStringLiteral("CI_LAYOUT_ID"), layoutKey);
    // A single template leaves nothing to choose, so it is filled in. With none or several the
    // field stays empty, and CheckFields asks for it at saving.
    if (d->templates && d->templates->fetchedCount() == 1) {
        d->templates->first();
        r->setValue(QStringLiteral("CI_TEMPLATE_ID"), d->templates->field(QStringLiteral("CT_KEY_ID")).asInteger());
    }
    // The new row was not read with its plan joined, so the plan's name is looked up in the loaded
    // list. A key that is not there leaves the label unchanged.
    if (d->layouts) {
        for (d->layouts->first(); !d->layouts->eof(); d->layouts->next())
            if (d->layouts->field(QStringLiteral("CL_KEY_ID")).asInteger() == layoutKey)
                d->planName->setText(d->layouts->field(QStringLiteral("CL_SNAME")).asString());
    }
    UpdateHatchBox();
    UpdateActions();
}

// Field names are compared in upper case, so the case used by the sender does not matter. A
// template change may make UpdateHatchBox clear the hatch, which calls this again with
// CI_HATCH_ID; that call goes no further than UpdateActions, so there is no loop.
void TCadIslandForm::FieldChanged(const QString& field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("CI_VERTEX")) DrawContourPicture();
    else if (f == QLatin1String("CI_TEMPLATE_ID")) UpdateHatchBox();
    UpdateActions();
}

void TCadIslandForm::DrawContourPicture()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    // The picture is square: a label of 300 by 220 gets one of 220.
    const int size = std::min(m_picture->width(), m_picture->height());
    // The namespace is needed because this method hides the free function of the same name. The
    // group's window colour is passed in along with the size.
    const QPicture picture = cad::DrawContourPicture(r->asString(QStringLiteral("CI_VERTEX")), size,
                                                     d->contourGroup->palette().color(QPalette::Window).rgb());
    // No picture: the previous one stays.
    if (!picture.isNull()) m_picture->setPicture(picture);
}

// Looks the chosen template up in the loaded list and takes a flag of -1 as yes. No record, no
// template or a template missing from the list gives false. The search moves the current row of
// d->templates, so callers must not rely on its position.
bool TCadIslandForm::TemplateAsksHatch() const
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("CI_TEMPLATE_ID")) || !d->templates) return false;
    const int key = r->asInteger(QStringLiteral("CI_TEMPLATE_ID"));
    for (d->templates->first(); !d->templates->eof(); d->templates->next())
        if (d->templates->field(QStringLiteral("CT_KEY_ID")).asInteger() == key)
            return d->templates->field(QStringLiteral("CT_HATCH_ADD")).asInteger() == -1;
    return false;
}

// Keeps the rule that an island has a hatch only if its template asks for one. Example: hatch 9 is
// chosen and the user changes to a template whose flag is 0; the group is hidden and CI_HATCH_ID
// becomes null. Going back to a template with -1 shows an empty box, and a hatch has to be chosen
// again.
void TCadIslandForm::UpdateHatchBox()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    const bool asks = TemplateAsksHatch();
    d->hatchRow->setVisible(asks);
    // The null test keeps a record without a hatch from being put into editing for nothing.
    if (!asks && !r->isNull(QStringLiteral("CI_HATCH_ID"))) {
        islandEditing(r);
        r->setValue(QStringLiteral("CI_HATCH_ID"), QVariant());
    }
}

void TCadIslandForm::UpdateActions()
{
    data::MemDataSet* r = Record();
    const bool has = r && !r->isEmpty();
    // True when there is a row and the field has a value.
    const auto set = [&](const char* field) { return has && !r->isNull(QLatin1String(field)); };
    // The queries are null until OpenIsland has made them, hence the first test.
    const auto any = [](const std::unique_ptr<db::Query>& q) { return q && q->isOpen() && !q->isEmpty(); };
    // The button's state depends on two facts: whether a plan is chosen and whether the list has
    // any plan at all. Template and hatch follow the same pattern.
    UpdateSetupButton(Action("OpenCadLayoutAction"), QStringLiteral("Довідник планів"), set("CI_LAYOUT_ID"),
                      any(d->layouts), QStringLiteral("CAD_LAYOUT"), QStringLiteral("Планів павільйону немає"),
                      QStringLiteral("план"));
    UpdateSetupButton(Action("OpenCadTemplateAction"), QStringLiteral("Довідник шаблонів стенду"), set("CI_TEMPLATE_ID"),
                      any(d->templates), QStringLiteral("CAD_TEMPLATE"), QStringLiteral("Шаблонів CAD острову немає"),
                      QStringLiteral("шаблон"));
    UpdateSetupButton(Action("OpenCadHatchAction"), QStringLiteral("Довідник штриховок"), set("CI_HATCH_ID"),
                      any(d->hatches), QStringLiteral("CAD_HATCH"), QStringLiteral("Штриховок CAD острову немає"),
                      QStringLiteral("штриховку"));
    // Type, state and user have no list query to consult, so a set value alone enables their
    // buttons.
    Action("OpenTypeIslandAction")->setEnabled(set("CI_TYPE"));
    Action("OpenStateIslandAction")->setEnabled(set("CI_STATE"));
    Action("ClearMasterUserIslandAction")->setEnabled(set("CI_MASTER_USER"));
}

// Returns true when a new contour was taken into the record. The contour is drawn on a plan, so a
// missing plan is reported first and the contour editor is not opened.
bool TCadIslandForm::EditContour()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return false;
    if (r->isNull(QStringLiteral("CI_LAYOUT_ID"))) return TD1::CheckRequiredFields(*r, {d->layoutBox}, {QStringLiteral("CI_LAYOUT_ID")});
    const QString vertices = r->asString(QStringLiteral("CI_VERTEX"));
    // X, Y and a fixed 0 joined by semicolons: X 1250.5 and Y 300 give "1250,5;300;0". The decimal
    // comma cannot be mistaken for the separator.
    const QString position = positionNumber(*r, "CI_LAYOUT_X") + QLatin1Char(';') + positionNumber(*r, "CI_LAYOUT_Y") +
                             QStringLiteral(";0");
    TResultItem result;
    // When the contour editor returns false, the record has not been touched or put into editing.
    if (!EditCadIslandContour(r->asInteger(QStringLiteral("CI_LAYOUT_ID")),
                              Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), vertices, position, result))
        return false;
    islandEditing(r);
    // This change redraws the picture through FieldChanged. Area and position come from the same
    // result and must be written with it, or they would describe the old contour.
    r->setValue(QStringLiteral("CI_VERTEX"), result.Text);
    r->setValue(QStringLiteral("CI_AREA"), result.Area);
    r->setValue(QStringLiteral("CI_LAYOUT_X"), result.Point[0]);
    r->setValue(QStringLiteral("CI_LAYOUT_Y"), result.Point[1]);
    return true;
}

// Three events matter: a release on the picture opens the contour editor, a release on the list of
// points copies its text, and a resize of the picture redraws it.
bool TCadIslandForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_picture) {
            Action("EditConfigAction")->trigger();
            // The click is used up here, whereas the release on the memo goes on to the base
            // class, so the memo still handles it.
            return true;
        }
        if (watched == d->vertexMemo->viewport()) QApplication::clipboard()->setText(d->vertexMemo->toPlainText());
    }
    if (watched == m_picture && event->type() == QEvent::Resize) DrawContourPicture();
    return TDirectoryEditForm::eventFilter(watched, event);
}

// Fields are tested in the order of the list, and the first empty one is reported with its
// control: plan, template, hatch, contour. The island's name is not among them.
bool TCadIslandForm::CheckFields()
{
    data::MemDataSet* r = Record();
    QList<QPair<QString, QWidget*>> required{{QStringLiteral("CI_LAYOUT_ID"), d->layoutBox},
                                             {QStringLiteral("CI_TEMPLATE_ID"), d->templateBox}};
    // The hatch is required just when its group is visible, since both follow TemplateAsksHatch;
    // otherwise the user would be asked for a box that is not shown.
    if (TemplateAsksHatch()) required.append({QStringLiteral("CI_HATCH_ID"), d->hatchBox});
    required.append({QStringLiteral("CI_VERTEX"), d->contourGroup});
    for (const auto& [field, control] : required)
        if (TD1::IsFieldEmpty(*r, field)) return TD1::CheckRequiredFields(*r, {control}, {field});
    return true;
}

// Posts a pending edit or insert into the record; in Browse there is nothing to post.
void TCadIslandForm::PrepareSave()
{
    if (Record()->state() != data::MemDataSet::State::Browse) Record()->post();
}

bool TCadIslandForm::SaveIsland() { return SaveRecord(); }

// Opens the form with key 0, then fills the new row for the plan. The order is fixed, as the
// filling needs the record and lists. Returns the result of the modal run.
int NewCadIsland(db::Query* listDataSet, int layoutKey, const core::SettingsList& settings)
{
    TCadIslandForm form(QApplication::activeWindow());
    form.OpenIsland(listDataSet, 0, settings);
    form.InitNewIsland(layoutKey);
    return core::execModal(form);
}

void RegisterCadIslandEditor()
{
    framework::RegisterEditor(QStringLiteral("TCadIslandForm"), QStringLiteral("CAD_ISLAND"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  // Key 0 means a new island, and its plan is then taken from
                                  // CL_KEY_ID in the settings. Any other key opens that island
                                  // without initial values.
                                  if (key == 0)
                                      return NewCadIsland(listDataSet, settings.value(QStringLiteral("CL_KEY_ID")).toInt(),
                                                          settings);
                                  TCadIslandForm form(QApplication::activeWindow());
                                  form.OpenIsland(listDataSet, key, settings);
                                  return core::execModal(form);
                              });
}

} // namespace cad
