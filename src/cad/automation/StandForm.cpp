/*
 * Edits one stand record in a dialog: its name, outline, hatch, attributes, master documents and
 * its block in a scheme drawing. The constructor builds the widgets and actions, and OpenStand
 * then loads the row and the lookup lists and connects the row's change signals. From there a
 * changed field goes through FieldChanged, which refreshes the columns joined to it and ends in
 * UpdateControls, where the state of the actions is worked out anew. An outline travels from
 * painted cells through ApplyContour into the text of SC_VERTEX and back through RunContour. The
 * scheme lock, the prepared scheme copy and the m_reverting flag are shared by the methods that
 * change or save the scheme.
 */
#include "cad/automation/StandForm.h"

#include "cad/automation/StandBuilder.h"
#include "cad/automation/StandForms.h"
#include "core/controls/DBControls.h"
#include "core/data/StandOutline.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/Error.h"
#include "framework/lists/QueryListModel.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace cad {

namespace {

// The inner joins mean that a stand without its own firm or that firm's period gives no row at
// all, while the left joins only leave their columns null. The test of SC_IS_DELETED stands in the
// join to TBL_SLAVE, not in WHERE: a deleted stand still loads, but without its project columns.
// The ST_, SL_, HCH_, F_ and PK_ columns fetched here are the ones CopyJoinedRow later refreshes
// by prefix.
const char kStandRecordSql[] =
    "SELECT SC.*, ST.*, SL.*, HCH.*, F.*, MF.*, PD.*, PK.*, U.U_SNAME, TP1.TP_SNAME AS SC_TYPETP_SNAME, TP2.TP_SNAME AS "
    "SC_STATETP_SNAME FROM STAND SC  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=SC.SC_F_ID)  INNER JOIN MY_FIRM MF ON "
    "(MF.M_KEY_ID=SC.SC_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON "
    "(U.U_KEY_ID=SC.SC_MASTER_USER)  LEFT JOIN STAND_LAYOUT SL ON (SL.SL_KEY_ID=SC.SC_LAYOUT_ID)  LEFT JOIN "
    "STAND_TEMPLATE ST ON (ST.ST_KEY_ID=SC.SC_TEMPLATE_ID)  LEFT JOIN STAND_HATCH HCH ON "
    "(HCH.HCH_KEY_ID=SC.SC_HATCH_ID)  LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=SC.SC_TYPE)  LEFT JOIN TYPES TP2 ON "
    "(TP2.TP_KEY_ID=SC.SC_STATE)  LEFT JOIN TBL_SLAVE TSP ON (TSP.TS_SLAVE_ID=SC.SC_KEY_ID AND "
    "TSP.TS_MASTER_TABLE='PROEKT' AND TSP.TS_SLAVE_TABLE='STAND' AND SC.SC_IS_DELETED=0)  LEFT JOIN PROEKT PK ON "
    "(PK.PK_KEY_ID = TSP.TS_MASTER_ID)  WHERE ( (SC.SC_KEY_ID=:SC_KEY_ID) )  ORDER BY SC_SNAME COLLATE WIN1251_UA, SC_KEY_ID DESC ";
// The links in which the stand is the slave; OpenStand binds the table name STAND and the stand's
// key. Sorting by key keeps the rows in the same order at each opening.
const char kStandMastersSql[] =
    "SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE=:TS_SLAVE_TABLE) AND (TS_SLAVE_ID=:TS_SLAVE_ID)  ORDER BY "
    "TS_KEY_ID";


directories::RecordDef standRecord()
{
    directories::RecordDef def;
    def.table = QStringLiteral("STAND");
    def.keyColumn = QStringLiteral("SC_KEY_ID");
    def.generator = QStringLiteral("STAND_KEY_GEN");
    def.userColumn = QStringLiteral("SC_USERNAME");
    def.changeDateColumn = QStringLiteral("SC_CHNG_DDATE");
    return def;
}

// Leaves a row that is being inserted as it is and opens a browsed one for editing, so callers can
// use it before setValue without knowing the row's state.
void standEditing(data::MemDataSet* r)
{
    if (r->state() != data::MemDataSet::State::Edit && r->state() != data::MemDataSet::State::Insert) r->edit();
}

// The notes beside an outline: a few lines.
constexpr int kNotesHeight = 60;

// The outline drawn into its box, the y axis up.
class OutlinePreview : public QWidget {
public:
    explicit OutlinePreview(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("StandConfigPB"));
        setMinimumSize(160, 120);
    }
    // The outline as SC_VERTEX holds it. ShowContour sets it and then calls update(), since
    // assigning the text alone repaints nothing.
    QString text;
    // May stay empty; the mouse handler tests it before the call.
    std::function<void()> clicked;

protected:
    // The text is turned into points at each paint with the current width and height, so the
    // drawing follows a resize. Fewer than two points leave just the white box and its frame.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(Qt::black, 1));
        // With a one pixel pen Qt draws the right and bottom edges one pixel beyond the
        // rectangle's size, so without the −1 they would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        core::TPointArr points;
        core::StrToPoints(text, width(), points, height());
        if (points.size() < 2) return;
        p.setPen(QPen(Qt::blue, 2));
        // A polyline does not join its ends. The last edge shows because a traced outline repeats
        // its first corner at the end.
        p.drawPolyline(points.constData(), int(points.size()));
    }
    void mousePressEvent(QMouseEvent*) override
    {
        if (clicked) clicked();
    }
};

// The object name is the key by which Action() finds the action again, so it must be unique within
// the form. An empty hint or key is skipped, leaving Qt's default tooltip or no shortcut.
QAction* standAction(QWidget* owner, const char* name, const QString& text, const QString& hint = QString(),
                     const QString& key = QString())
{
    auto* a = new QAction(text, owner);
    // A button shows the icon text, from which "..." would be stripped.
    if (text == QLatin1String("...")) a->setIconText(text);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) a->setToolTip(hint);
    if (!key.isEmpty()) a->setShortcut(QKeySequence(key));
    // Adding the action to the form itself, besides the toolbar that shows it, ties its shortcut
    // to the form's window and not just to that toolbar.
    owner->addAction(a);
    return a;
}

// The box gets its name and field here, but its list and its row come in OpenStand, which looks it
// up by this name.
TDBLookupComboBox* standLookup(const char* name, const char* field, QWidget* parent)
{
    auto* c = new TDBLookupComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetDataField(QLatin1String(field));
    return c;
}

} // namespace

// Lays out the form and wires the actions before any record is open. The handlers ask for
// Record(), Settings() and the lists when they run, so they see what OpenStand has loaded by then.
// An action has to be created by standAction above the first Action() call that names it, as the
// connections near the end do.
TStandForm::TStandForm(QWidget* parent) : TDirectoryEditForm(QStringLiteral("StandForm"), standRecord(), parent)
{
    setWindowTitle(QStringLiteral("Стенд"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    // The panel stays empty until OpenStand finds it by this name and embeds the document header
    // in it.
    header->setObjectName(QStringLiteral("PanelHeader"));
    header->setLayout(new QVBoxLayout);
    header->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    auto* name = new TDBEdit(this);
    name->setObjectName(QStringLiteral("SnameDBEdit"));
    name->SetDataField(QStringLiteral("SC_SNAME"));
    nameRow->addWidget(name, 1);
    auto* nameBar = new QToolBar(this);
    nameBar->addAction(standAction(this, "GetStandNumAction", QStringLiteral("№"), QStringLiteral("Отримати номер стенду")));
    nameRow->addWidget(nameBar);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Назва стенду"), nameRow);
    auto* notes = new TDBMemo(this);
    notes->setObjectName(QStringLiteral("NotesDBMemo"));
    notes->SetDataField(QStringLiteral("SC_NOTES"));
    m_notes = notes;
    top->addRow(QStringLiteral("Примітки"), notes);
    left->addLayout(top);

    m_contourGroup = new QGroupBox(QStringLiteral("Конфігурація стенду"), this);
    m_contourGroup->setObjectName(QStringLiteral("ContourGB"));
    auto* cl = new QHBoxLayout(m_contourGroup);
    auto* preview = new OutlinePreview(m_contourGroup);
    // A click edits the existing outline or, when there is none, starts a new one. With SC_VERTEX
    // empty UpdateControls disables the edit action, so the click falls through to the create
    // action; without the edit right both are disabled and nothing happens.
    preview->clicked = [this] {
        QAction* edit = Action("EditStandConfigAction");
        if (edit->isEnabled()) edit->trigger();
        else if (Action("NewStandConfigAction")->isEnabled()) Action("NewStandConfigAction")->trigger();
    };
    m_preview = preview;
    cl->addWidget(preview, 2);
    auto* contourSide = new QVBoxLayout;
    auto* contourBar = new QToolBar(m_contourGroup);
    contourBar->addAction(standAction(this, "NewStandConfigAction", QStringLiteral("Створити"), QString(), QStringLiteral("Ctrl+Alt+N")));
    contourBar->addAction(standAction(this, "EditStandConfigAction", QStringLiteral("Редагувати"), QString(), QStringLiteral("Ctrl+Alt+O")));
    contourBar->addAction(standAction(this, "ClearStandConfigAction", QStringLiteral("Очистити")));
    // The preview's context menu is made of its own actions, so it offers the same three commands
    // as the toolbar and follows their enabled state.
    preview->setContextMenuPolicy(Qt::ActionsContextMenu);
    preview->addActions(contourBar->actions());
    contourSide->addWidget(contourBar);
    m_vertexMemo = new QPlainTextEdit(m_contourGroup);
    m_vertexMemo->setObjectName(QStringLiteral("VertexMemo"));
    m_vertexMemo->setReadOnly(true);
    contourSide->addWidget(m_vertexMemo);
    cl->addLayout(contourSide, 1);
    // The outline takes the column's free room while it is shown.
    left->addWidget(m_contourGroup, 1);

    m_hatchGroup = new QGroupBox(QStringLiteral("Штриховка"), this);
    m_hatchGroup->setObjectName(QStringLiteral("HatchGB"));
    auto* hl = new QHBoxLayout(m_hatchGroup);
    hl->addWidget(standLookup("HatchCB", "SC_HATCH_ID", m_hatchGroup), 1);
    auto* hatchBar = new QToolBar(m_hatchGroup);
    hatchBar->addAction(standAction(this, "OpenStandHatchAction", QStringLiteral("..."),
                                    QStringLiteral("Довідник штриховок"), QStringLiteral("Ctrl+Shift+H")));
    hl->addWidget(hatchBar);
    left->addWidget(m_hatchGroup);

    auto* scheme = new QGroupBox(QStringLiteral("Операції зі стендом у схемі"), this);
    auto* sf = new QFormLayout(scheme);
    // Puts a field and its button into one row. The row layout is returned without a parent;
    // addRow takes it over, so the result has to go straight into a form layout.
    const auto withButton = [this](QWidget* box, QAction* a) {
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        auto* b = new QToolBar(box->parentWidget());
        b->addAction(a);
        row->addWidget(b);
        return row;
    };
    sf->addRow(QStringLiteral("Шаблон"),
               withButton(standLookup("StandCB", "SC_TEMPLATE_ID", scheme),
                          standAction(this, "OpenStandTemplateAction", QStringLiteral("..."),
                                      QStringLiteral("Довідник шаблонів стенду"), QStringLiteral("Ctrl+Shift+T"))));
    auto* layoutCB = standLookup("LayoutCB", "SC_LAYOUT_ID", scheme);
    // Kept apart from the other boxes because it is locked while the stand is in a scheme.
    m_layoutBox = layoutCB;
    sf->addRow(QStringLiteral("Схема"),
               withButton(layoutCB, standAction(this, "OpenStandLayoutAction", QStringLiteral("..."),
                                                QStringLiteral("Довідник схем"), QStringLiteral("Ctrl+Shift+L"))));
    auto* schemeBar = new QToolBar(scheme);
    for (const auto& [n, text, key] :
         {std::tuple{"InsertStandAction", "Вставити", "Ctrl+N"}, std::tuple{"ReplaceStandAction", "Замінити", "Ctrl+R"},
          std::tuple{"DeleteStandAction", "Видалити", ""}, std::tuple{"FindStandAction", "Знайти", "Ctrl+F"},
          std::tuple{"GetRefIdFromStandAction", "Обновити координати", ""}}) {
        QAction* a = standAction(this, n, QString::fromUtf8(text), QString(), QString::fromLatin1(key));
        // Disabled until UpdateControls has a row to judge by; before OpenStand there is nothing
        // to place or find.
        a->setEnabled(false);
        schemeBar->addAction(a);
    }
    Action("GetRefIdFromStandAction")->setToolTip(QStringLiteral("Знайти id екземпляру за назвою блоку та обновити координати"));
    sf->addRow(schemeBar);
    left->addWidget(scheme);
    body->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* attrib = new QGroupBox(QStringLiteral("Атрибути стенду (з шаблону)"), this);
    attrib->setObjectName(QStringLiteral("AttribGB"));
    auto* atl = new QVBoxLayout(attrib);
    m_attributes = new QTableView(attrib);
    m_attributes->setObjectName(QStringLiteral("AttribGrid"));
    atl->addWidget(m_attributes);
    right->addWidget(attrib, 1);
    auto* pages = new QTabWidget(this);
    m_pages = pages;
    pages->setObjectName(QStringLiteral("PageControl"));
    auto* params = new QWidget(pages);
    auto* pf = new QFormLayout(params);
    m_typeEdit = new QLineEdit(params);
    m_typeEdit->setObjectName(QStringLiteral("TypeDBEdit"));
    pf->addRow(QStringLiteral("Тип"), withButton(m_typeEdit, standAction(this, "OpenTypeStandAction", QStringLiteral("..."),
                                                                        QStringLiteral("Довідник типів стенду"))));
    m_stateEdit = new QLineEdit(params);
    m_stateEdit->setObjectName(QStringLiteral("StateDBEdit"));
    pf->addRow(QStringLiteral("Стан"), withButton(m_stateEdit, standAction(this, "OpenStateStandAction", QStringLiteral("..."),
                                                                          QStringLiteral("Довідник станів стенду"))));
    pf->addRow(QStringLiteral("Відповідальний"),
               withButton(standLookup("MasterUserCB", "SC_MASTER_USER", params),
                          standAction(this, "ClearMasterUserStandAction", QStringLiteral("X"), QStringLiteral("Очистити"))));
    for (const auto& [n, field, caption] :
         {std::tuple{"BlockNameDBEdit", "SC_BLOCK_NAME", "Блок - назва"}, std::tuple{"AreaDBEdit", "SC_AREA", "Площа"},
          std::tuple{"HandleDBEdit", "SC_BLOCKREF_HANDLE", "Блок - id екз."},
          std::tuple{"XDBEdit", "SC_BLOCKREF_X", "Коорд. X"}, std::tuple{"YDBEdit", "SC_BLOCKREF_Y", "Коорд. Y"},
          std::tuple{"RotationDBEdit", "SC_BLOCKREF_ROTATION", "Кут повороту"}}) {
        auto* e = new TDBEdit(params);
        e->setObjectName(QLatin1String(n));
        e->SetDataField(QLatin1String(field));
        // The block name stays open to typing, and the other fields in this list are read-only:
        // the area, for one, is computed by ApplyContour. The comparison is by text, since the
        // names are plain char pointers.
        if (qstrcmp(n, "BlockNameDBEdit") != 0) e->SetAlwaysReadOnly(true);
        pf->addRow(QString::fromUtf8(caption), e);
    }
    pages->addTab(params, QStringLiteral("Параметри"));
    m_masterPage = new QWidget(pages);
    m_masterPage->setObjectName(QStringLiteral("MasterTS"));
    m_masterPage->setLayout(new QVBoxLayout);
    pages->addTab(m_masterPage, QStringLiteral("Основа"));
    auto* active = new QWidget(pages);
    auto* al = new QFormLayout(active);
    auto* activeBox = new TDBCheckBox(active);
    activeBox->setObjectName(QStringLiteral("ActiveDBCheckBox"));
    activeBox->SetDataField(QStringLiteral("SC_ACTIVE"));
    activeBox->setText(QStringLiteral("Активний"));
    activeBox->setToolTip(QStringLiteral("Стенд вставлений до схеми"));
    activeBox->setEnabled(false);
    al->addRow(activeBox);
    pages->addTab(active, QStringLiteral("Активність"));
    m_logMemo = new QPlainTextEdit(pages);
    m_logMemo->setObjectName(QStringLiteral("LogMemo"));
    m_logMemo->setReadOnly(true);
    pages->addTab(m_logMemo, QStringLiteral("Log"));
    right->addWidget(pages, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QAction* saveAction = standAction(this, "SaveStandAction", QStringLiteral("Записати"), QString(), QStringLiteral("Ctrl+S"));
    // The button triggers this action, so a click and Ctrl+S take the same path. The dialog closes
    // with 1 after a successful save and stays open with the user's input when SaveStand returns
    // false.
    connect(saveAction, &QAction::triggered, this, [this] {
        if (SaveStand()) QDialog::done(1);
    });
    connect(save, &QPushButton::clicked, saveAction, &QAction::trigger);
    // Code 2 tells the caller of a cancel, as against 1 for a saved stand. The qualified name
    // calls QDialog's own done() directly, past any override.
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::done(2); });
    SetSaveButton(save);

    connect(Action("DeleteStandAction"), &QAction::triggered, this, [this] {
        if (core::messageDlg(QStringLiteral("Підтвердіть стирання стенду зі схеми ") + LayoutName(),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
        // DeleteStandFromScheme hands back the block's point through this list. A plain removal
        // has no use for it; the replace action below passes it on.
        QList<double> point;
        DeleteStandFromScheme(point);
        UpdateControls();
    });
    connect(Action("InsertStandAction"), &QAction::triggered, this, [this] {
        InsertStandIntoScheme({});
        UpdateControls();
    });
    connect(Action("ReplaceStandAction"), &QAction::triggered, this, [this] {
        if (core::messageDlg(QStringLiteral("Підтвердіть заміну стенду зі схеми ") + LayoutName(),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
        QList<double> point;
        // The new block goes in only after the old one is gone; inserting after a failed removal
        // would leave the stand in the drawing twice.
        if (DeleteStandFromScheme(point)) {
            // The new block takes the old one's point; without one the user picks it.
            InsertStandIntoScheme(point);
        }
        UpdateControls();
    });
    connect(Action("FindStandAction"), &QAction::triggered, this, [this] {
        FindStandInScheme();
        UpdateControls();
    });
    connect(Action("GetRefIdFromStandAction"), &QAction::triggered, this, [this] {
        UpdateCoordinates(nullptr);
        UpdateControls();
    });
    // The mode says what RunContour does: 0 paints a new outline, 1 edits the stored one, 2 clears
    // it.
    connect(Action("NewStandConfigAction"), &QAction::triggered, this, [this] { RunContour(0); });
    connect(Action("EditStandConfigAction"), &QAction::triggered, this, [this] { RunContour(1); });
    connect(Action("ClearStandConfigAction"), &QAction::triggered, this, [this] { RunContour(2); });
    // The current template key goes along with the loaded list. UpdateControls enables the action
    // only while SC_TEMPLATE_ID is set, so the key is not null here.
    connect(Action("OpenStandTemplateAction"), &QAction::triggered, this, [this] {
        D2->EditStandTemplate(m_templates.get(), Record()->asString(QStringLiteral("SC_TEMPLATE_ID")), Settings());
    });
    connect(Action("OpenStandLayoutAction"), &QAction::triggered, this, [this] {
        D2->EditStandLayout(m_layouts.get(), Record()->asInteger(QStringLiteral("SC_LAYOUT_ID")), false, Settings());
    });
    connect(Action("OpenStandHatchAction"), &QAction::triggered, this, [this] {
        D2->EditStandHatch(m_hatches.get(), Record()->asString(QStringLiteral("SC_HATCH_ID")), Settings());
    });
    for (const auto& [name, category, caption] :
         {std::tuple{"OpenTypeStandAction", "StandType", "Типи стенду"},
          std::tuple{"OpenStateStandAction", "StandState", "Стани стенду"}}) {
        // Copies for the lambda to keep by value: it runs long after the loop and its variables
        // are gone.
        const QString c = QString::fromLatin1(category), t = QString::fromUtf8(caption);
        connect(Action(name), &QAction::triggered, this, [this, c, t] {
            D2->EditTypeCategory(c, t, QStringLiteral("STAND"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt(),
                                 c == QLatin1String("StandType") ? QStringLiteral("SC_TYPE") : QStringLiteral("SC_STATE"),
                                 {}, Settings());
        });
    }
    connect(Action("ClearMasterUserStandAction"), &QAction::triggered, this, [this] {
        // The row must be in an edit state before SetResponsibleUser is given it to change. It is
        // the same call, with the counterparty's key, that FieldChanged makes when the
        // counterparty changes.
        standEditing(Record());
        TD2::SetResponsibleUser(Record()->asInteger(QStringLiteral("SC_F_ID")), Settings(), Record(),
                                QStringLiteral("SC_MASTER_USER"));
    });
    // Passes the stand's scheme, outline and block position as the row has them now, including
    // edits not yet saved.
    connect(Action("GetStandNumAction"), &QAction::triggered, this, [this] {
        data::MemDataSet* r = Record();
        TakeStandNumber(r->asInteger(QStringLiteral("SC_LAYOUT_ID")), r->asString(QStringLiteral("SC_VERTEX")),
                        r->asFloat(QStringLiteral("SC_BLOCKREF_X")), r->asFloat(QStringLiteral("SC_BLOCKREF_Y")));
    });
}

// The scheme lock lasts as long as the form, so it is given back here whether the stand was saved
// or cancelled. D2 is tested because the form can outlive it.
TStandForm::~TStandForm()
{
    CloseSession();
    if (m_lockedLayout && D2) D2->UnlockStandLayout(m_lockedLayout, Settings());
}

// Searches the form's children by object name and gives null for an unknown one. The callers here
// use the result without a test, so a renamed action must be renamed at its callers too.
QAction* TStandForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
// Data set 1 belongs to the second statement given to OpenSession, the links to master documents.
// Null while no session is open, which is why callers test it.
data::MemDataSet* TStandForm::Masters() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// Loads the stand and brings the form to life. The order matters: the session comes first because
// the rest reads Record(), then the lists and the binding, and the change signals last, so that
// filling the form does not run FieldChanged. What that handler would have shown is therefore
// called directly at the end.
void TStandForm::OpenStand(db::Query* list, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    OpenSession(list, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kStandRecordSql), QString::fromLatin1(kStandMastersSql)),
                TClientDS::MakeRows2({QStringLiteral("SC_KEY_ID")},
                                     {QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")}),
                TClientDS::MakeRows2({k}, {QStringLiteral("STAND"), k}), QStringLiteral("SC_DIS_FIELDS"));
    const int period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    // Opens a list for the current period. Fetching it to the end matters to InitNewStand, which
    // takes a fetchedCount of 1 to mean that there is a single choice.
    const auto openList = [period](const QString& sql) {
        auto q = D1->NewQuery();
        q->setSql(sql);
        q->setParam(QStringLiteral("P"), period);
        q->open();
        q->fetchAll();
        return q;
    };
    m_templates = openList(QStringLiteral("SELECT * FROM STAND_TEMPLATE WHERE ST_MASTER_ID=:P and "
                                          "ST_MASTER_TABLE='PERIOD' ORDER BY ST_SNAME COLLATE WIN1251_UA, ST_KEY_ID DESC"));
    // A scheme can belong to two masters, so it is listed when either of its master keys is this
    // period.
    m_layouts = openList(QStringLiteral("SELECT * FROM STAND_LAYOUT WHERE (SL_MASTER_ID=:P or SL_MASTER2_ID=:P) and "
                                        "SL_MASTER_TABLE='PERIOD' ORDER BY SL_SNAME COLLATE WIN1251_UA, SL_KEY_ID DESC"));
    m_hatches = openList(QStringLiteral("SELECT * FROM STAND_HATCH WHERE HCH_MASTER_ID=:P and "
                                        "HCH_MASTER_TABLE='PERIOD' ORDER BY HCH_SNAME COLLATE WIN1251_UA, HCH_KEY_ID"));
    findChild<TDBLookupComboBox*>(QStringLiteral("StandCB"))
        ->LoadList(*m_templates, QStringLiteral("ST_KEY_ID"), QStringLiteral("ST_SNAME"));
    findChild<TDBLookupComboBox*>(QStringLiteral("LayoutCB"))
        ->LoadList(*m_layouts, QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"));
    findChild<TDBLookupComboBox*>(QStringLiteral("HatchCB"))
        ->LoadList(*m_hatches, QStringLiteral("HCH_KEY_ID"), QStringLiteral("HCH_SNAME"));
    // Needed just to fill the box, so the query is local, unlike the template, scheme and hatch
    // lists, which are looked up again while the form is open.
    auto users = D1->NewQuery();
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS ORDER BY U_SNAME COLLATE WIN1251_UA"));
    users->open();
    findChild<TDBLookupComboBox*>(QStringLiteral("MasterUserCB"))->SetListTable(QStringLiteral("USERS"));
    findChild<TDBLookupComboBox*>(QStringLiteral("MasterUserCB"))
        ->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    BindControls(this, Record());
    for (auto* c : findChildren<TDBLookupComboBox*>()) c->SetDataSource(Record());
    for (auto* c : findChildren<TDBCheckBox*>()) c->SetDataSource(Record());
    for (auto* m : findChildren<TDBMemo*>()) m->SetDataSource(Record());

    TD1::DocHeaderBinding header;
    header.table = QStringLiteral("STAND");
    header.header = Record();
    header.numberField = QStringLiteral("SC_NUMBER");
    header.dateField = QStringLiteral("SC_DDATE");
    header.firmField = QStringLiteral("SC_F_ID");
    header.myFirmField = QStringLiteral("SC_MF_ID");
    header.accountField = QStringLiteral("SC_MF_ACC_ID");
    header.settings = &Settings();
    D1->EmbedDocHeader(findChild<QWidget*>(QStringLiteral("PanelHeader")), header);
    D1->EmbedMasterDocs(m_masterPage, QStringLiteral("STAND"), Masters(), Settings());
    D1->AttachTypeComboTree(m_typeEdit, Record(), QStringLiteral("SC_TYPE"), QStringLiteral("StandType"),
                            QString::number(period));
    D1->AttachTypeComboTree(m_stateEdit, Record(), QStringLiteral("SC_STATE"), QStringLiteral("StandState"),
                            QString::number(period));
    m_attributeRows = D1->NewQuery();
    m_attributeRows->setSql(QStringLiteral("SELECT * FROM STAND_ATT WHERE (SA_KEY_ID=:SA_KEY_ID) or ( "
                                           "SA_MASTER_ID=:SA_MASTER_ID and SA_MASTER_TABLE=:SA_MASTER_TABLE)  ORDER BY "
                                           "SA_TAG, SA_KEY_ID DESC "));
    // The model works on the query held in m_attributeRows, so that query is a member and must
    // live as long as the grid shows it. Later changes of template reopen the same query and do
    // not replace it.
    auto* model = new QueryListModel(m_attributeRows.get(), m_attributes);
    QList<QueryListModel::Column> columns;
    for (const StandAttributeColumn& c : StandAttributeColumns())
        columns.append({QLatin1String(c.field), QString::fromUtf8(c.caption), c.width});
    model->setColumns(columns);
    m_attributes->setModel(model);
    // Called after the model is set, so that the rows of the current template are reloaded into
    // the grid at once.
    OpenAttributes();
    // From here on setValue on the row has side effects: it can copy joined columns, move the
    // scheme lock and change other fields.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& field) { FieldChanged(field); });
    // The scheme the stand is in at opening, or 0 without a row. SwitchLayoutLock compares against
    // it to hold a placed stand to its scheme.
    m_standLayout = Record()->isEmpty() ? 0 : Record()->asInteger(QStringLiteral("SC_LAYOUT_ID"));
    // The scheme box refreshes itself from the row; a placed stand's stays disabled.
    const auto keepLayoutBox = [this] {
        data::MemDataSet* r = Record();
        if (r && !r->isEmpty() && r->asInteger(QStringLiteral("SC_ACTIVE")) == -1) m_layoutBox->setEnabled(false);
    };
    // Slots run in the order they were connected, so these connections have to stay below the
    // SetDataSource calls: the box's own refresh comes first and the lock on it last.
    for (auto signal : {&data::MemDataSet::stateChanged, &data::MemDataSet::controlsEnabled,
                        &data::MemDataSet::fieldAttributesChanged, &data::MemDataSet::afterScroll})
        connect(Record(), signal, this, keepLayoutBox);
    if (Masters()) {
        connect(Masters(), &data::MemDataSet::afterScroll, this, [this] { LoadProject(); });
        // Either half of the link can change which project is meant, so both fields reload it;
        // other columns of a link do not matter here.
        connect(Masters(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
            if (field.toUpper() == QLatin1String("TS_MASTER_ID") || field.toUpper() == QLatin1String("TS_MASTER_TABLE"))
                LoadProject();
        });
    }
    ShowContour();
    UpdateControls();
}

// Turns the row loaded by OpenStand into a new stand, keeping the values it does not overwrite.
// OpenStand must have run, as the template and scheme lists are used without a test. The change
// signals are already connected, so the assignments below also fill the joined columns.
void TStandForm::InitNewStand()
{
    data::MemDataSet* r = Record();
    standEditing(r);
    // Without a key the row no longer points at the stand it was loaded from.
    r->setValue(QStringLiteral("SC_KEY_ID"), QVariant());
    r->setValue(QStringLiteral("SC_DIS_FIELDS"), QVariant());
    // The link rows lose their own keys too; otherwise they would still name the links of the
    // stand they came from.
    if (Masters()) TD1::SetFieldsOnAllRows(*Masters(), {QStringLiteral("TS_KEY_ID")}, {QVariant()});
    const core::SettingsList& s = Settings();
    QString number;
    // The number comes from the period's counter; without D2 it stays empty. A project's counter
    // may replace it further down.
    if (D2)
        D2->NextDocNumber(QStringLiteral("PERIOD"), s.value(QStringLiteral("PD_KEY_ID")).toInt(), QStringLiteral("STAND"),
                          QString(), QString(), number);
    r->setValue(QStringLiteral("SC_NUMBER"), number);
    r->setValue(QStringLiteral("SC_DDATE"), QDate::currentDate());
    const int myFirm = s.value(QStringLiteral("M_KEY_ID")).toInt();
    r->setValue(QStringLiteral("SC_MF_ID"), myFirm);
    const int account = TD2::GetMyFirmMainBank(myFirm);
    // 0 means that no account was found and becomes null, so the row does not refer to an account
    // with key 0.
    r->setValue(QStringLiteral("SC_MF_ACC_ID"), account ? QVariant(account) : QVariant());
    for (const auto& [field, setting] : {std::pair{"SC_TYPE", "Стенд: початковий тип"},
                                         std::pair{"SC_STATE", "Стенд: початковий стан"}}) {
        // The setting is text, and toInt gives 0 for an empty or non-numeric one: "12" stores 12,
        // "" stores null.
        const QString v = s.value(QString::fromUtf8(setting));
        r->setValue(QLatin1String(field), v.toInt() ? QVariant(v.toInt()) : QVariant());
    }
    r->setValue(QStringLiteral("SC_MASTER_USER"), s.value(QStringLiteral("U_KEY_ID")).toInt());
    // Has to come before the scheme is preset below: with −1 left over from a placed stand,
    // SwitchLayoutLock would refuse the new scheme and put the old one back.
    r->setValue(QStringLiteral("SC_ACTIVE"), 0);
    r->setValue(QStringLiteral("SC_IS_DELETED"), 0);
    // A single template is chosen in advance; with none or several the field keeps its value. The
    // assignment also loads the template's attributes through FieldChanged.
    if (m_templates->fetchedCount() == 1) {
        m_templates->first();
        r->setValue(QStringLiteral("SC_TEMPLATE_ID"), m_templates->field(QStringLiteral("ST_KEY_ID")).asInteger());
    }
    // The same for a single scheme. Setting the field also asks for the scheme's lock, so if
    // another user holds it the choice is taken back.
    if (m_layouts->fetchedCount() == 1) {
        m_layouts->first();
        r->setValue(QStringLiteral("SC_LAYOUT_ID"), m_layouts->field(QStringLiteral("SL_KEY_ID")).asInteger());
    }
    // A stand made from a project is linked to it and takes its counterparty, own firm and,
    // when the settings say so, a number from the project's counter.
    const int project = s.value(QStringLiteral("PK_KEY_ID")).toInt();
    if (project) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT PK_NUMBER, PK_F_ID, PK_MF_ID FROM PROEKT WHERE PK_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), project);
        q->open();
        if (!q->isEmpty()) {
            if (!q->field(1).isNull()) r->setValue(QStringLiteral("SC_F_ID"), q->field(1).asInteger());
            const int projectFirm = q->field(2).isNull() ? 0 : q->field(2).asInteger();
            // The firm of the settings is already in the row, so the project's firm is written
            // only when it differs. The bank account has to change with it, as it belongs to the
            // firm.
            if (projectFirm && projectFirm != myFirm) {
                r->setValue(QStringLiteral("SC_MF_ID"), projectFirm);
                const int projectAccount = TD2::GetMyFirmMainBank(projectFirm);
                r->setValue(QStringLiteral("SC_MF_ACC_ID"), projectAccount ? QVariant(projectAccount) : QVariant());
            }
            // "-1" is the settings' yes. The project's own number goes to the counter along with
            // the format, and the result replaces the one taken from the period.
            if (s.value(QStringLiteral("Стенд: номер брати з договору")) == QLatin1String("-1") && D2) {
                QString format = s.value(QStringLiteral("Стенд: формат номеру підлеглого"));
                if (format.isEmpty()) format = QStringLiteral("_номер1_-_номер_");
                QString projectNumber;
                D2->NextDocNumber(QStringLiteral("PROEKT"), project, QStringLiteral("STAND"),
                                  q->field(0).asString().trimmed(), format, projectNumber);
                r->setValue(QStringLiteral("SC_NUMBER"), projectNumber);
            }
        }
    }
    if (project && Masters()) {
        data::MemDataSet* m = Masters();
        // The stand's key is not known yet, so TS_SLAVE_ID is left alone here; WriteDetails passes
        // the key when the links are written.
        m->append();
        m->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("PROEKT"));
        m->setValue(QStringLiteral("TS_MASTER_ID"), project);
        m->setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("STAND"));
        m->post();
    }
    UpdateControls();
}

// Decides whether the stand can be placed; UpdateControls uses it for the insert, replace, delete
// and find actions.
bool TStandForm::IsReadyForScheme() const
{
    // A template, a scheme and, when the template asks for one, an outline.
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("SC_TEMPLATE_ID")) || r->isNull(QStringLiteral("SC_LAYOUT_ID")))
        return false;
    // −1 in ST_RECT_ADD means that the template wants an outline. With −1 and an empty SC_VERTEX
    // the answer is false; with 0 the outline is not asked for and the answer is true.
    return TemplateValue("ST_RECT_ADD").toInt() != -1 || !r->asString(QStringLiteral("SC_VERTEX")).isEmpty();
}

// Taken from the loaded scheme list without another query; empty when there is no row or no list
// yet. The confirmation questions show it.
QString TStandForm::LayoutName() const
{
    data::MemDataSet* r = Record();
    if (!m_layouts || !r || r->isEmpty()) return {};
    return m_layouts->lookup({QStringLiteral("SL_KEY_ID")}, {r->asInteger(QStringLiteral("SC_LAYOUT_ID"))},
                             QStringLiteral("SL_SNAME")).toString();
}

// Without a row, a template or the list the result is an invalid QVariant, which callers read as
// 0. So a missing template counts as one that wants neither outline nor hatch, and its snap of 0
// stops RunContour.
QVariant TStandForm::TemplateValue(const char* column) const
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || r->isNull(QStringLiteral("SC_TEMPLATE_ID")) || !m_templates) return {};
    const QVariant v = m_templates->lookup({QStringLiteral("ST_KEY_ID")}, {r->asInteger(QStringLiteral("SC_TEMPLATE_ID"))},
                                           QLatin1String(column));
    return v;
}

void TStandForm::CopyJoinedRow(const QString& sql, const QVariant& key, const QString& prefix)
{
    // The joined columns of the chosen row (template, scheme, hatch, counterparty, project)
    // follow the choice: the attribute values and the scheme text are filled from them.
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || !D1) return;
    auto q = D1->NewQuery();
    q->setSql(sql);
    // A null key is sent as 0. When no row comes back, the matching columns are set to null below,
    // so clearing a choice also clears what was copied from it.
    q->setParam(QStringLiteral("K"), key.isNull() ? QVariant(0) : key);
    q->open();
    const QList<data::FieldDef> fields = r->fieldDefs();
    for (const data::FieldDef& def : fields) {
        // The prefix keeps the copy to the columns of one joined table; the stand's own SC_ fields
        // are not touched. A column that the query does not return is left as it was.
        if (!def.name.startsWith(prefix)) continue;
        const int column = q->fieldIndex(def.name);
        if (column < 0) continue;
        const QVariant v = q->isEmpty() ? QVariant() : q->field(column).asVariant();
        // Equal values are skipped to save a change signal, since each one would run FieldChanged
        // again. The null test is separate because a null variant can compare equal to 0 or to an
        // empty string.
        if (r->value(def.name) == v && r->isNull(def.name) == v.isNull()) continue;
        // Joined columns may be read-only to the user; the ban is lifted for this one write and
        // then put back.
        if (def.readOnly) r->setFieldReadOnly(def.name, false);
        r->setValue(def.name, v);
        if (def.readOnly) r->setFieldReadOnly(def.name, true);
    }
}

// Copies the PK_ columns of the project in the current link row into the stand's row. Links to
// documents of other tables are ignored, and the project columns then stay as they are.
void TStandForm::LoadProject()
{
    data::MemDataSet* m = Masters();
    if (!m || m->isEmpty() || m->value(QStringLiteral("TS_MASTER_TABLE")).toString() != QLatin1String("PROEKT")) return;
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    const bool editing = r->state() == data::MemDataSet::State::Edit || r->state() == data::MemDataSet::State::Insert;
    // Moving through the links can bring the program here while the stand is only being browsed,
    // and setValue in CopyJoinedRow needs a row in edit.
    if (!editing) r->edit();
    CopyJoinedRow(QStringLiteral("SELECT * FROM PROEKT WHERE PK_KEY_ID=:K"), m->value(QStringLiteral("TS_MASTER_ID")),
                  QStringLiteral("PK_"));
}

// Carries a change of one field on to whatever depends on it. It is entered again from within, as
// the copies and corrections made here change fields too; the chain ends because the joined
// columns have no branch of their own.
void TStandForm::FieldChanged(const QString& field)
{
    const QString f = field.toUpper();
    data::MemDataSet* r = Record();
    if (f == QLatin1String("SC_VERTEX")) {
        ShowContour();
    } else if (f == QLatin1String("SC_TEMPLATE_ID")) {
        OpenAttributes();
        CopyJoinedRow(QStringLiteral("SELECT * FROM STAND_TEMPLATE WHERE ST_KEY_ID=:K"), r->value(f),
                      QStringLiteral("ST_"));
        // A template without hatching clears the hatch, and that assignment comes back here and
        // empties the HCH_ columns as well. A cleared template reads as 0 too, so it has the same
        // effect.
        if (TemplateValue("ST_HATCH_ADD").toInt() == 0 && !r->isNull(QStringLiteral("SC_HATCH_ID")))
            r->setValue(QStringLiteral("SC_HATCH_ID"), QVariant());
    } else if (f == QLatin1String("SC_HATCH_ID")) {
        CopyJoinedRow(QStringLiteral("SELECT * FROM STAND_HATCH WHERE HCH_KEY_ID=:K"), r->value(f),
                      QStringLiteral("HCH_"));
    } else if (f == QLatin1String("SC_LAYOUT_ID")) {
        // The flag is set while SwitchLayoutLock puts a refused scheme back, so that the
        // correction does not start another switch. The copy below then reads the field anew and
        // so takes the scheme that was kept, not the refused one.
        if (!m_reverting) SwitchLayoutLock(r->asInteger(QStringLiteral("SC_LAYOUT_ID")));
        CopyJoinedRow(QStringLiteral("SELECT * FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"), r->value(f),
                      QStringLiteral("SL_"));
    } else if (f == QLatin1String("SC_F_ID")) {
        CopyJoinedRow(QStringLiteral("SELECT * FROM FIRM_VIEW WHERE F_KEY_ID=:K"), r->value(f), QStringLiteral("F_"));
        // Worked out again for the new counterparty only when a user is already set; an empty
        // field is left empty.
        if (!r->isNull(QStringLiteral("SC_MASTER_USER")) && D2)
            TD2::SetResponsibleUser(r->asInteger(QStringLiteral("SC_F_ID")), Settings(), r,
                                    QStringLiteral("SC_MASTER_USER"));
    }
    UpdateControls();
}

// Reopens the attribute query for the row's current template. SA_KEY_ID is passed as 0, which
// leaves the master table and key to pick the rows; without a stand the master key is 0 as well.
void TStandForm::OpenAttributes()
{
    if (!m_attributeRows) return;
    data::MemDataSet* r = Record();
    m_attributeRows->close();
    m_attributeRows->setParam(QStringLiteral("SA_KEY_ID"), 0);
    m_attributeRows->setParam(QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("STAND_TEMPLATE"));
    m_attributeRows->setParam(QStringLiteral("SA_MASTER_ID"),
                              r && !r->isEmpty() ? r->asInteger(QStringLiteral("SC_TEMPLATE_ID")) : 0);
    m_attributeRows->open();
    // The grid's model reads from the query, so it has to be told that the rows under it are new.
    if (auto* model = qobject_cast<QueryListModel*>(m_attributes->model())) model->reload();
}

// Answers a change of scheme: it either moves the lock to the new scheme or writes the previous
// one back into the field. A stand with unsaved scheme changes and a stand already placed are
// refused before any lock is asked for.
void TStandForm::SwitchLayoutLock(int key)
{
    // The scheme copy the stand was placed in or taken out of is stored with the stand: until
    // then the stand stays with that scheme.
    if (!m_preparedScheme.isEmpty() && key != m_preparedLayout) {
        core::messageDlg(QStringLiteral("Спочатку запишіть стенд: зміни схеми ще не збережено."), core::MsgKind::Warning,
                         core::mbOK);
        // Assigning the field sends its change signal back through FieldChanged; the flag is up
        // just for this one assignment.
        m_reverting = true;
        Record()->setValue(QStringLiteral("SC_LAYOUT_ID"), m_preparedLayout);
        m_reverting = false;
        return;
    }
    // A stand in a scheme stays with it: its block is in that drawing.
    data::MemDataSet* r = Record();
    if (r->asInteger(QStringLiteral("SC_ACTIVE")) == -1 && m_standLayout != 0 && key != m_standLayout) {
        const QVariant name = m_layouts ? m_layouts->lookup({QStringLiteral("SL_KEY_ID")}, {m_standLayout},
                                                            QStringLiteral("SL_SNAME"))
                                        : QVariant();
        core::messageDlg(QStringLiteral("Стенд уже вставлено у схему «") + name.toString() +
                             QStringLiteral("»: спочатку видаліть його зі схеми."),
                         core::MsgKind::Warning, core::mbOK);
        m_reverting = true;
        r->setValue(QStringLiteral("SC_LAYOUT_ID"), m_standLayout);
        m_reverting = false;
        return;
    }
    m_standLayout = key;
    // Nothing to ask for when the scheme was cleared, is already held or cannot be locked without
    // D2. After clearing, the old lock stays held until another scheme is taken or the form is
    // destroyed.
    if (key == 0 || key == m_lockedLayout || !D2) return;
    // The new lock is taken before the old one is released, so a refusal costs nothing. With
    // scheme 7 held and 9 chosen, success frees 7 and holds 9; if 9 is refused, 7 is still held
    // and returns to the field.
    if (D2->LockStandLayout(key, Settings())) {
        if (m_lockedLayout) D2->UnlockStandLayout(m_lockedLayout, Settings());
        m_lockedLayout = key;
        return;
    }
    // Held by another: the scheme held so far comes back.
    m_reverting = true;
    Record()->setValue(QStringLiteral("SC_LAYOUT_ID"), m_lockedLayout ? QVariant(m_lockedLayout) : QVariant());
    m_reverting = false;
    // It was set to the refused key above and has to match the field again.
    m_standLayout = m_lockedLayout;
}

// Works out the state of the actions and the visible groups from the row alone, so it can be
// called at any time and any number of times. Without a row the actions are disabled.
void TStandForm::UpdateControls()
{
    data::MemDataSet* r = Record();
    if (!r || !D1) return;
    const bool rows = !r->isEmpty();
    const bool edit = rows && D1->HasEditRight(QStringLiteral("STAND"));
    const bool vertex = rows && !r->asString(QStringLiteral("SC_VERTEX")).isEmpty();
    // −1 in SC_ACTIVE marks a stand that is in its scheme.
    const bool inScheme = rows && r->asInteger(QStringLiteral("SC_ACTIVE")) == -1;
    Action("NewStandConfigAction")->setEnabled(edit);
    Action("EditStandConfigAction")->setEnabled(edit && vertex);
    // The outline of a placed stand can be redrawn but not cleared, since its block is still in
    // the drawing.
    Action("ClearStandConfigAction")->setEnabled(edit && vertex && !inScheme);
    Action("OpenStandTemplateAction")->setEnabled(rows && !r->isNull(QStringLiteral("SC_TEMPLATE_ID")) &&
                                                  D1->HasEditRight(QStringLiteral("STAND_TEMPLATE")));
    Action("OpenStandLayoutAction")->setEnabled(rows && !r->isNull(QStringLiteral("SC_LAYOUT_ID")) &&
                                                D1->HasEditRight(QStringLiteral("STAND_LAYOUT")));
    Action("OpenStandHatchAction")->setEnabled(rows && !r->isNull(QStringLiteral("SC_HATCH_ID")) &&
                                               D1->HasEditRight(QStringLiteral("STAND_HATCH")));
    Action("OpenTypeStandAction")->setEnabled(rows && !r->isNull(QStringLiteral("SC_TYPE")) && TD2::HasTypeCategoryEditor());
    Action("OpenStateStandAction")->setEnabled(rows && !r->isNull(QStringLiteral("SC_STATE")) && TD2::HasTypeCategoryEditor());
    Action("ClearMasterUserStandAction")->setEnabled(rows && !r->isNull(QStringLiteral("SC_MASTER_USER")));
    Action("GetStandNumAction")->setEnabled(rows && !r->asString(QStringLiteral("SC_BLOCKREF_HANDLE")).isEmpty());
    // Being in the scheme is not enough to replace, delete or find the block: its handle must be
    // known too. With SC_ACTIVE −1 and no handle, only the coordinate update below stays open, and
    // that one goes by the block's name.
    const bool placed = inScheme && !r->asString(QStringLiteral("SC_BLOCKREF_HANDLE")).isEmpty();
    Action("InsertStandAction")->setEnabled(rows && !inScheme && IsReadyForScheme());
    Action("ReplaceStandAction")->setEnabled(placed && IsReadyForScheme());
    Action("DeleteStandAction")->setEnabled(placed && IsReadyForScheme());
    Action("FindStandAction")->setEnabled(placed && IsReadyForScheme());
    Action("GetRefIdFromStandAction")->setEnabled(inScheme && !r->asString(QStringLiteral("SC_BLOCK_NAME")).isEmpty());
    m_layoutBox->setEnabled(!inScheme);
    // The outline and hatch groups show only when the template asks for them with −1, so without a
    // template both are hidden.
    const bool contour = TemplateValue("ST_RECT_ADD").toInt() == -1;
    m_contourGroup->setVisible(contour);
    m_hatchGroup->setVisible(TemplateValue("ST_HATCH_ADD").toInt() == -1);
    // Without the outline the notes take the room it leaves: the column stays packed, with no
    // empty band between its rows.
    m_notes->setMaximumHeight(contour ? kNotesHeight : QWIDGETSIZE_MAX);
}

// Turns cell pairs, x at even places and y at odd, into lengths with the lower left at 0, 0. With
// snap 10 and mirrorY the cells 2,3, 5,3, 5,7, 2,7 become x 20 … 50 and y 30 … 70. A y of 30 is
// mirrored to 100 − 30 = 70 and moved to 40, so the result is 0,40, 30,40, 30,0, 0,0.
QList<double> TStandForm::CellsToVertices(const QList<int>& cells, int snap, bool mirrorX, bool mirrorY)
{
    QList<double> v(cells.size());
    double minX = 2147483647.0, maxX = 0, minY = 2147483647.0, maxY = 0;
    for (int i = 0; i < cells.size(); ++i) {
        v[i] = double(cells[i]) * snap;
        double& lo = i % 2 == 0 ? minX : minY;
        double& hi = i % 2 == 0 ? maxX : maxY;
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    for (int i = 0; i < v.size(); ++i) {
        const bool x = i % 2 == 0;
        // max + min − v flips an axis within its own range, so the minimum stays the same and the
        // shift below is right for mirrored and plain axes alike.
        if (x ? mirrorX : mirrorY) v[i] = (x ? maxX + minX : maxY + minY) - v[i];
        v[i] -= x ? minX : minY;
    }
    return v;
}

// The way back for editing. It keeps the shape but not the place: the vertices 0,40, 30,40, 30,0,
// 0,0 with snap 10 and mirrorY give 0,0, 3,0, 3,4, 0,4, starting at cell 0,0 wherever they were
// first painted. The snap must not be 0; RunContour checks it.
QList<int> TStandForm::VerticesToCells(const QList<double>& vertices, int snap, bool mirrorX, bool mirrorY)
{
    QList<int> c(vertices.size());
    int minX = 2147483647, maxX = 0, minY = 2147483647, maxY = 0;
    for (int i = 0; i < vertices.size(); ++i) {
        // Rounds to the nearest cell, so a vertex slightly off the grid still lands on it: with
        // snap 10, 29.7 gives 3, where plain truncation would give 2.
        c[i] = int(std::nearbyint(vertices[i] / snap));
        int& lo = i % 2 == 0 ? minX : minY;
        int& hi = i % 2 == 0 ? maxX : maxY;
        lo = std::min(lo, c[i]);
        hi = std::max(hi, c[i]);
    }
    for (int i = 0; i < c.size(); ++i) {
        const bool x = i % 2 == 0;
        if (x ? mirrorX : mirrorY) c[i] = (x ? maxX + minX : maxY + minY) - c[i];
        c[i] -= x ? minX : minY;
    }
    return c;
}

// Runs one of the three outline commands. A cancelled painter returns before ApplyContour, so the
// stored outline and area stay as they were.
void TStandForm::RunContour(int mode)
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    QList<int> cells;
    // Clearing needs neither a template nor the painter: the empty list goes straight on to
    // ApplyContour.
    if (mode != 2) {
        const int snap = TemplateValue("ST_SNAP_VALUE").toInt();
        // The snap is a divisor in VerticesToCells and the size of a cell in ApplyContour, so
        // there is no outline without a positive one.
        if (snap <= 0) {
            core::messageDlg(QStringLiteral("Виберіть шаблон стенду з додатною шкалою: без неї контур не побудувати"),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
        if (mode == 1) {
            core::TDoubleArr vertices;
            core::StrToDoubles(r->asString(QStringLiteral("SC_VERTEX")), vertices);
            // The y axis is mirrored because grid rows count downwards while the drawing's y goes
            // up; ApplyContour mirrors it again on the way back.
            cells = VerticesToCells(vertices, snap, false, true);
        }
        TStandBuilderForm painter(this);
        // The painter keeps a pointer to this list and does not return one, so the list is
        // declared before the painter and outlives it.
        painter.SetContour(&cells, Settings());
        if (core::execModal(painter) != 1) return;
    }
    ApplyContour(cells);
    if (mode != 2) m_hatchGroup->setFocus();
}

// Stores the outline and its area together, so that the two stay in step. An empty list clears
// both.
void TStandForm::ApplyContour(const QList<int>& cells)
{
    data::MemDataSet* r = Record();
    standEditing(r);
    if (cells.isEmpty()) {
        r->setValue(QStringLiteral("SC_VERTEX"), QString());
        r->setValue(QStringLiteral("SC_AREA"), 0.0);
        ShowContour();
        return;
    }
    const int snap = TemplateValue("ST_SNAP_VALUE").toInt();
    const qint64 scale = TemplateValue("ST_SCALE_VALUE").toLongLong();
    // Checked before the first setValue, so a template with a bad snap or scale leaves the old
    // outline and area in the row. The scale is a divisor below and has to lie in 1 … 46340.
    if (snap <= 0 || scale <= 0 || scale > 46340)
        throw VedError(QStringLiteral("Шаблон стенду має невірну шкалу або масштаб: контур і площу не обчислити"));
    const QList<double> vertices = CellsToVertices(cells, snap, false, true);
    QString text;
    core::DoublesToStr(vertices, text);
    r->setValue(QStringLiteral("SC_VERTEX"), text);
    QList<double> x, y;
    // The flat list is split by position, even places to x and odd to y, in the form PolygonArea
    // takes. The repeated first corner may stay in, as it adds no area.
    for (int i = 0; i < vertices.size(); ++i) (i % 2 == 0 ? x : y) << vertices[i];
    // The scale applies to both directions, so the area is divided by its square: an outline of 30
    // × 40 has the area 1200, and with scale 10 the field gets 1200 / 100 = 12.
    r->setValue(QStringLiteral("SC_AREA"), PolygonArea(int(x.size()), x, y) / double(scale * scale));
    ShowContour();
}

// Shows SC_VERTEX as a drawing and as a numbered list. "0;40;30;40" gives X1: 0 and Y1: 40, a
// blank line, then X2: 30 and Y2: 40.
void TStandForm::ShowContour()
{
    data::MemDataSet* r = Record();
    const QString text = r && !r->isEmpty() ? r->asString(QStringLiteral("SC_VERTEX")) : QString();
    // m_preview is held as a plain widget because OutlinePreview is known only in this source. The
    // cast relies on the constructor having put one there; qobject_cast is no option, as the class
    // has no Q_OBJECT.
    static_cast<OutlinePreview*>(m_preview)->text = text;
    m_preview->update();
    QStringList lines;
    QString rest = text;
    for (int n = 1; rest.contains(QLatin1Char(';')); ++n) {
        int at = rest.indexOf(QLatin1Char(';'));
        lines << QStringLiteral("X%1: ").arg(n) + rest.left(at);
        rest = rest.mid(at + 1);
        if (rest.contains(QLatin1Char(';'))) {
            at = rest.indexOf(QLatin1Char(';'));
            lines << QStringLiteral("Y%1: ").arg(n) + rest.left(at) << QString();
            rest = rest.mid(at + 1);
        } else {
            // The last y has no separator after it, so the rest of the text is taken whole and the
            // loop ends.
            lines << QStringLiteral("Y%1: ").arg(n) + rest;
        }
    }
    m_vertexMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

// Looks for the stand's number among the labels of the scheme and writes what it finds over the
// stand's name. An unknown scheme gives an empty format and a scale of 0.
void TStandForm::TakeStandNumber(int layoutKey, const QString& vertexText, double x, double y)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SL_NUM_FORMAT, SL_SCALE_VALUE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), layoutKey);
    q->open();
    const QString format = q->isEmpty() ? QString() : q->field(0).asString();
    const double layoutScale = q->isEmpty() ? 0 : q->field(1).asFloat();
    q.reset();
    // The labels are searched for inside the stand as the scheme draws it: the outline is
    // in the template's units, the block inserted with the scheme's scale over the template's.
    const double templateScale =
        D1->LookupField(QStringLiteral("STAND_TEMPLATE"), {QStringLiteral("ST_KEY_ID")},
                        {Record()->asInteger(QStringLiteral("SC_TEMPLATE_ID"))}, QStringLiteral("ST_SCALE_VALUE"), false)
            .toDouble();
    // With a scheme scale of 50 and a template scale of 100 the outline is halved before the
    // search. If either is missing or 0, the factor is 1 and the outline is used as stored.
    const double factor = layoutScale > 0 && templateScale > 0 ? layoutScale / templateScale : 1.0;
    QString result;
    // The position goes in with y before x, the reverse of this method's own parameters.
    D1->FindStandNumbers(layoutKey, core::ScaledOutline(vertexText, factor), result, Settings(), QStringLiteral(", "),
                         format, y, x);
    standEditing(Record());
    Record()->setValue(QStringLiteral("SC_SNAME"), result);
}

// The checks run in order, and the first to fail ends the save: the write right, the responsible
// user, the type and state, then the link to a project. The last comes at the end because it may
// work on the link rows, which is pointless while the stand itself is incomplete.
bool TStandForm::CheckFields()
{
    if (!D1->HasWriteRight(QStringLiteral("STAND"))) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(Settings()) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    data::MemDataSet* r = Record();
    // Another responsible user's password is asked for; a wrong one aborts the save.
    D1->ConfirmOtherResponsible(r->asInteger(QStringLiteral("SC_MASTER_USER")), Settings());
    // Stops at the first empty field and hands it over with its control, so the user is told about
    // one field at a time, the type before the state.
    for (const auto& [field, control] : {std::pair{QStringLiteral("SC_TYPE"), static_cast<QWidget*>(m_typeEdit)},
                                         std::pair{QStringLiteral("SC_STATE"), static_cast<QWidget*>(m_stateEdit)}})
        if (TD1::IsFieldEmpty(*r, field)) return TD1::CheckRequiredFields(*r, {control}, {field});
    if (D2 && !D2->AttachNewDocToProject(Masters(), QStringLiteral("STAND"), r->asInteger(QStringLiteral("SC_F_ID")),
                                         m_masterPage, Settings()))
        return false;
    return true;
}

// Posts what is still being edited, so that the values last typed are part of the row.
void TStandForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    if (r->state() != data::MemDataSet::State::Browse) r->post();
}

bool TStandForm::SaveStand() { return SaveRecord(); }

// Writes what belongs to the stand besides its own row: the prepared scheme drawing, the links to
// master documents and, if the settings ask for it, the project's number.
void TStandForm::WriteDetails(int key, db::Query& aux)
{
    // The scheme copy the stand was placed in goes into the scheme in the same write as the
    // stand row, the drawing stored so far kept as its backup.
    if (!m_preparedScheme.isEmpty()) {
        const int layout = m_preparedLayout;
        QFile drawing(m_preparedScheme);
        // An unreadable copy raises an error before anything is written to the scheme. The content
        // is read in full first, so the file is closed again before the backup uses its path.
        if (!drawing.open(QIODevice::ReadOnly))
            throw VedError(QStringLiteral("Неможливо прочитати файл ") + m_preparedScheme);
        const QByteArray content = drawing.readAll();
        drawing.close();
        auto h = D1->NewQuery();
        h->setSql(QStringLiteral("SELECT SL_HISTORY FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
        h->setParam(QStringLiteral("K"), layout);
        h->open();
        const bool history = !h->isEmpty() && h->field(0).asInteger() == -1;
        h.reset();
        // The backup must come first: the write that follows puts the new drawing in place of the
        // stored one and takes the backup along.
        const QString backup = TD2::BackUpStandLayoutFile(m_preparedScheme, layout);
        TD2::WriteStandLayoutFile(content, backup, QFileInfo(m_preparedScheme).fileName(), layout, m_schemeNote, history,
                                  Settings());
    }
    if (Masters())
        Session()->WriteDetail(key, QStringLiteral("STAND"), QStringLiteral("TS_SLAVE_TABLE"), *Masters(),
                               QStringLiteral("TS_SLAVE_ID"), QStringLiteral("TS_KEY_ID"), QStringLiteral("TBL_SLAVE"),
                               aux, D1->WriteQuery(), {}, {}, QStringLiteral("TBL_SLAVE_KEY_GEN"));
    // The project takes its number from the stand's name.
    const QString name = Record()->asString(QStringLiteral("SC_SNAME"));
    if (name.isEmpty() || Settings().value(QStringLiteral("Проект: номер з назви стенду")) != QLatin1String("-1") ||
        !Masters())
        return;
    data::MemDataSet* m = Masters();
    // Rows are read by index without moving the current one, so afterScroll is not raised and
    // LoadProject does not run in the middle of a save.
    for (int row = 0; row < m->recordCount(); ++row) {
        if (m->value(row, m->fieldIndex(QStringLiteral("TS_MASTER_TABLE"))).toString() != QLatin1String("PROEKT")) continue;
        const int project = m->value(row, m->fieldIndex(QStringLiteral("TS_MASTER_ID"))).toInt();
        if (!project) continue;
        auto w = D1->NewWriteQuery();
        w->setSql(QStringLiteral("UPDATE PROEKT SET PK_NUMBER=:N WHERE PK_KEY_ID=:K"));
        // Cut to the first 30 characters; a longer stand name is shortened for the project and
        // stays whole in the stand.
        w->setParam(QStringLiteral("N"), name.left(30));
        w->setParam(QStringLiteral("K"), project);
        w->exec();
        // The first link to a project with a key gets the number; further projects of the same
        // stand keep theirs.
        break;
    }
}

} // namespace cad
