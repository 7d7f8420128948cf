/*
 * Edits one plan's record in a tabbed dialog: its drawing file, name, periods and grid, its zones
 * and layer configurations, and the stored copies of its file. The constructor builds widgets and
 * actions without data; OpenLayout then opens the session and ties controls and grids to its
 * datasets, so it must run before InitNewLayout. Handlers change the in-memory datasets, and
 * UpdateActions recomputes from rights, file and rows what may be clicked. Zones and
 * configurations go to the database in WriteDetails, which also stores a copy of the drawing when
 * history is on. The end of the code registers the dialog with two editor registries.
 */
#include "cad/editor/CadLayoutForm.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadZoneForms.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingPicture.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/data/FileRoutines.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/files/DirectFileEdit.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

namespace {

// One period parameter is compared with all three period columns, so a plan is found through its
// main period or either additional one. OpenLayout supplies CL_KEY_ID alone, which picks the
// single plan being edited.
const char kLayoutSql[] = "SELECT * FROM CAD_LAYOUT WHERE (CL_KEY_ID=:CL_KEY_ID) or (CL_PERIOD_ID=:CL_PERIOD_ID) or "
                          "(CL_PERIOD_ID2=:CL_PERIOD_ID) or (CL_PERIOD_ID3=:CL_PERIOD_ID)  ORDER BY CL_SNAME COLLATE WIN1251_UA, "
                          "CL_KEY_ID DESC ";
// Rows that belong to no plan (CZ_LAYOUT_ID = -1) come in only when the separate filter parameter
// is -1 as well. OpenLayout supplies just CZ_LAYOUT_ID, the plan's key. kConfigSql follows the
// same pattern for CAD_CONFIG.
const char kZoneSql[] = "SELECT * FROM CAD_ZONE WHERE (CZ_KEY_ID=:CZ_KEY_ID) or ( CZ_LAYOUT_ID=:CZ_LAYOUT_ID) or "
                        "((CZ_LAYOUT_ID=-1) and (:FILTER_FCZ_LAYOUT_ID = -1))  ORDER BY CZ_SNAME COLLATE WIN1251_UA, CZ_KEY_ID DESC ";
const char kConfigSql[] = "SELECT * FROM CAD_CONFIG WHERE (CC_KEY_ID=:CC_KEY_ID) or ( CC_LAYOUT_ID=:CC_LAYOUT_ID) or "
                          "((CC_LAYOUT_ID=-1) and (:FILTER_FCC_LAYOUT_ID = -1))  ORDER BY CC_SNAME COLLATE WIN1251_UA, CC_KEY_ID DESC ";
// TBL_FILES is shared between tables, so a plan key alone is not enough: the rows of a plan are
// those where the master table and the master key both match. The file key is the other way in,
// which OpenHistory closes by passing NULL.
const char kHistorySql[] = "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  "
                           "((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  (TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY "
                           "TF_FILENAME COLLATE WIN1251_UA";

// Makes an action that is a child of the owner and also added to it. The second part matters for
// the shortcuts: a WidgetWithChildrenShortcut works while the focus is in a widget the action was
// added to, and with the form as that widget Ctrl+Alt+N works on any tab, not just on the page
// that has the tool button.
QAction* layoutAction(QWidget* owner, const char* name, const QString& caption, const QString& hint,
                 const QKeySequence& key = {})
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(a);
    return a;
}

// The extension with its dot, taken after the folders are stripped, so a dot in a folder name does
// not count: "..\a.b\plan.dxf" gives ".dxf", "..\a.b\plan" gives an empty string. With several
// dots the last one decides.
QString layoutExtension(const QString& name)
{
    const QString plain = PlainDrawingName(name);
    const int dot = plain.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? plain.mid(dot) : QString();
}

// The field's content as bytes; no dataset, no row and a NULL field all give an empty array, so
// callers test isEmpty() for "no file" whatever the cause. A value that is not held as a byte
// array is taken as text and encoded in UTF-8.
QByteArray layoutBytes(const data::MemDataSet* ds, const char* field)
{
    if (!ds || ds->isEmpty() || ds->isNull(QLatin1String(field))) return {};
    const QVariant v = ds->value(QLatin1String(field));
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

// Calls edit() only when the row is in neither the Edit nor the Insert state, so it can stand
// before any setValue, whether the plan is new, already being changed or just being looked at.
void layoutEnsureEditing(data::MemDataSet* ds)
{
    if (ds->state() != data::MemDataSet::State::Edit && ds->state() != data::MemDataSet::State::Insert) ds->edit();
}

} // namespace

TCadLayoutForm::TCadLayoutForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadLayoutForm"),
                         {QStringLiteral("CAD_LAYOUT"), QStringLiteral("CL_KEY_ID"), QStringLiteral("CAD_LAYOUT_KEY_GEN"),
                          QStringLiteral("CL_USERNAME"), QStringLiteral("CL_CHNG_DDATE"), QStringLiteral("Назва плану"),
                          {QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME")}},
                         parent)
{
    setObjectName(QStringLiteral("CadLayoutForm"));
    setWindowTitle(QStringLiteral("План павільйону"));
    BuildForm();
}

// The order matters. The grids show m_history and the session's datasets, so they go first,
// although as children of the form they would otherwise be deleted later by Qt, after their rows.
// The outside edit has the session's record as its dataset and is ended, without taking its
// changes, before CloseSession. The history query was released from its smart pointer and is
// deleted here by hand, once no grid uses it.
TCadLayoutForm::~TCadLayoutForm()
{
    delete m_historyGrid;
    delete m_zoneGrid;
    delete m_configGrid;
    m_historyGrid = m_zoneGrid = m_configGrid = nullptr;
    if (m_fileEdit) m_fileEdit->Finish(false);
    CloseSession();
    delete m_history;
}

// Controls get only the names of their fields here; OpenLayout gives them the record. The actions
// of a page must exist before page() puts them on its tool bar, and SaveLayoutAction is made after
// all the other actions because UpdateActions takes its presence as the sign that they are all
// there.
void TCadLayoutForm::BuildForm()
{
    auto* root = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(m_pages);

    // --- "Схема" ---
    auto* scheme = new QWidget;
    scheme->setObjectName(QStringLiteral("SchemeTS"));
    auto* sl = new QVBoxLayout(scheme);
    auto* fileGroup = new QGroupBox(QStringLiteral("Файл плану"));
    fileGroup->setObjectName(QStringLiteral("FileGB"));
    auto* fl = new QVBoxLayout(fileGroup);
    auto* fileName = new TDBEdit;
    fileName->setObjectName(QStringLiteral("FileNameDBEdit"));
    fileName->SetDataField(QStringLiteral("CL_FILENAME"));
    // The name is not typed by hand, because it belongs to the bytes in CL_FILE: AddFile writes
    // both together, and PrepareSave only strips folders from it.
    fileName->setReadOnly(true);
    m_fileName = fileName;
    auto* fileBar = new QToolBar;
    fileBar->setObjectName(QStringLiteral("FileToolBar"));
    fileBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddFileAction = layoutAction(this, "AddFileAction", QStringLiteral("Додати"), QStringLiteral("Відкрити файл з диску"),
                           QKeySequence(QStringLiteral("Ctrl+N")));
    EditFileAction = layoutAction(this, "EditFileAction", QStringLiteral("Редагувати"), QStringLiteral("Редагувати файл"),
                            QKeySequence(QStringLiteral("Ctrl+O")));
    SaveToDiskFileAction = layoutAction(this, "SaveToDiskFileAction", QStringLiteral("На диск"),
                                  QStringLiteral("Записати файл на диск"), QKeySequence(QStringLiteral("Ctrl+E")));
    ViewFileAction = layoutAction(this, "ViewFileAction", QStringLiteral("Огляд"), QStringLiteral("Відкрити файл без збереження"));
    fileBar->addActions({AddFileAction, EditFileAction, SaveToDiskFileAction, ViewFileAction});
    fl->addWidget(fileName);
    fl->addWidget(fileBar);
    sl->addWidget(fileGroup);

    auto* history = new TDBCheckBox;
    history->setObjectName(QStringLiteral("HistoryDBCheckBox"));
    history->setText(QStringLiteral("Історія змін"));
    history->SetDataField(QStringLiteral("CL_HISTORY"));
    sl->addWidget(history);

    auto* nameForm = new QFormLayout;
    auto* sname = new TDBEdit;
    sname->setObjectName(QStringLiteral("SnameDBEdit"));
    sname->SetDataField(QStringLiteral("CL_SNAME"));
    m_sname = sname;
    nameForm->addRow(QStringLiteral("Назва плану"), sname);
    sl->addLayout(nameForm);

    auto* periodGroup = new QGroupBox(QStringLiteral("Період"));
    periodGroup->setObjectName(QStringLiteral("PeriodGB"));
    auto* pl = new QFormLayout(periodGroup);
    ClearPeriod2Action = layoutAction(this, "ClearPeriod2Action", QStringLiteral("X"), QStringLiteral("Очистити"));
    ClearPeriod3Action = layoutAction(this, "ClearPeriod3Action", QStringLiteral("X"), QStringLiteral("Очистити"));
    const char* periodNames[] = {"PeriodDBLookupComboBox", "Period2DBLookupComboBox", "Period3DBLookupComboBox"};
    const char* periodFields[] = {"CL_PERIOD_ID", "CL_PERIOD_ID2", "CL_PERIOD_ID3"};
    for (int i = 0; i < 3; ++i) {
        auto* box = new TDBLookupComboBox;
        box->setObjectName(QLatin1String(periodNames[i]));
        box->SetDataField(QLatin1String(periodFields[i]));
        box->setToolTip(i == 0 ? QStringLiteral("Основний період. Змінювати не бажано.")
                               : QStringLiteral("Додатковий період, для якого доступна схема"));
        // Kept in the order main, second, third period, so OpenLayout can fill and bind all three
        // boxes in one loop.
        m_periodBoxes << box;
        // The main period gets a row without a clear button. The other two get a button whose
        // action writes NULL into CL_PERIOD_ID2 or CL_PERIOD_ID3.
        if (i == 0) {
            pl->addRow(QStringLiteral("Основний"), box);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        auto* clear = new QToolButton;
        clear->setObjectName(QLatin1String(i == 1 ? "ClearPeriod2Btn" : "ClearPeriod3Btn"));
        clear->setDefaultAction(i == 1 ? ClearPeriod2Action : ClearPeriod3Action);
        row->addWidget(clear);
        pl->addRow(QStringLiteral("Додатковий"), row);
    }
    sl->addWidget(periodGroup);

    auto* gridGroup = new QGroupBox(QStringLiteral("Решітка (grid)"));
    gridGroup->setObjectName(QStringLiteral("GridGB"));
    auto* gl = new QFormLayout(gridGroup);
    auto* step = new TDBComboBox;
    step->setObjectName(QStringLiteral("GridStepDBComboBox"));
    step->SetDataField(QStringLiteral("CL_GRID_STEP"));
    step->setToolTip(QStringLiteral("Крок для головних ліній сітки"));
    // The list is written with two decimals and a decimal comma, so 500.0 is offered as "500,00"
    // and 1000.0 as "1000,00".
    for (double v : {500.0, 1000.0, 3000.0, 5000.0}) step->addItem(QString::number(v, 'f', 2).replace(u'.', u','));
    auto* minor = new TDBComboBox;
    minor->setObjectName(QStringLiteral("GridMinorDBComboBox"));
    minor->SetDataField(QStringLiteral("CL_GRID_MINOR"));
    minor->setToolTip(QStringLiteral("Кількість проміжних ліній для кроку"));
    // The number counts the lines between two main ones, not the parts: with a step of 1000 mm, 4
    // lines split it into five parts of 200 mm and 9 lines into ten of 100 mm; 0 leaves the main
    // lines alone.
    for (int v : {0, 1, 3, 4, 9}) minor->addItem(QString::number(v));
    // What is typed stays as typed: a "3" is not completed to the first item it begins ("3000,00").
    step->setCompleter(nullptr);
    minor->setCompleter(nullptr);
    gl->addRow(QStringLiteral("Крок, мм"), step);
    gl->addRow(QStringLiteral("Проміжних"), minor);
    sl->addWidget(gridGroup);
    sl->addStretch(1);
    m_pages->addTab(scheme, QStringLiteral("Схема"));

    // --- "Зони", "Конфігурації", "Історія" ---
    const auto page = [this](const char* name, const QString& caption, QList<QAction*> actions, QWidget*& host) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(w);
        auto* bar = new QToolBar;
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addActions(actions);
        l->addWidget(bar);
        // host is a reference to the caller's member (m_zoneHost, m_configHost or m_historyHost),
        // so this assignment is what fills it. The empty widget is the place where OpenLayout
        // later sets up the page's grid; its margins are removed so that the grid takes the whole
        // area under the tool bar.
        host = new QWidget;
        host->setLayout(new QVBoxLayout);
        host->layout()->setContentsMargins(0, 0, 0, 0);
        l->addWidget(host, 1);
        m_pages->addTab(w, caption);
    };
    NewZoneAction = layoutAction(this, "NewZoneAction", QStringLiteral("Нова зона"),
                           QStringLiteral("Створити нову зону для експортних кофігурацій"),
                           QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    CopyZoneAction = layoutAction(this, "CopyZoneAction", QStringLiteral("Копія зони"),
                            QStringLiteral("Створити копію зони для експортних кофігурацій"),
                            QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    EditZoneAction = layoutAction(this, "EditZoneAction", QStringLiteral("Редагувати зону"),
                            QStringLiteral("Відкрити зону для експортних кофігурацій"),
                            QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    DeleteZoneAction = layoutAction(this, "DeleteZoneAction", QStringLiteral("Стерти зону"), QStringLiteral("Стерти вибрану зону"));
    NewConfigAction = layoutAction(this, "NewConfigAction", QStringLiteral("Нова конф."),
                             QStringLiteral("Створити нову експортну кофігурацію шарів"));
    CopyConfigAction = layoutAction(this, "CopyConfigAction", QStringLiteral("Копія конф."),
                              QStringLiteral("Створити копію конфігурації"));
    EditConfigAction = layoutAction(this, "EditConfigAction", QStringLiteral("Редагувати конф."),
                              QStringLiteral("Відкрити конфігурацію для зміни"));
    DeleteConfigAction = layoutAction(this, "DeleteConfigAction", QStringLiteral("Стерти конф."),
                                QStringLiteral("Стерти вибрану конфігурацію"));
    SaveHistoryAction = layoutAction(this, "SaveHistoryAction", QStringLiteral("Зберегти"), QString());
    DeleteHistoryAction = layoutAction(this, "DeleteHistoryAction", QStringLiteral("Стерти"), QString());
    ClearHistoryAction = layoutAction(this, "ClearHistoryAction", QStringLiteral("Стерти всі"), QString());
    page("ZoneTS", QStringLiteral("Зони"), {NewZoneAction, CopyZoneAction, EditZoneAction, DeleteZoneAction}, m_zoneHost);
    page("ConfigTS", QStringLiteral("Конфігурації"), {NewConfigAction, CopyConfigAction, EditConfigAction, DeleteConfigAction},
         m_configHost);
    page("HistoryTS", QStringLiteral("Історія"), {SaveHistoryAction, DeleteHistoryAction, ClearHistoryAction}, m_historyHost);

    // --- buttons ---
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Записати"));
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"));
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* help = new QPushButton(QStringLiteral("Довідка"));
    help->setObjectName(QStringLiteral("HelpBtn"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    root->addLayout(buttons);
    SaveLayoutAction = layoutAction(this, "SaveLayoutAction", QStringLiteral("Записати"), QString(),
                              QKeySequence(QStringLiteral("Ctrl+S")));
    // Overrides the narrower scope layoutAction sets, so Ctrl+S saves wherever the focus is in the
    // window.
    SaveLayoutAction->setShortcutContext(Qt::WindowShortcut);
    // A save that returns false leaves the dialog open with everything typed. After a good one
    // QDialog::done is named in full, which calls Qt's version directly and passes by any override
    // of done(); the cancel button below uses the virtual call.
    connect(SaveLayoutAction, &QAction::triggered, this, [this] {
        if (SaveLayout()) QDialog::done(Accepted);
    });
    // The button only triggers the action, so a click and Ctrl+S run the same code.
    connect(save, &QPushButton::clicked, SaveLayoutAction, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    core::updateHelpControl(help);
    SetSaveButton(save);

    connect(AddFileAction, &QAction::triggered, this, [this] { AddFile(); });
    // The member is read at the moment of the click and not captured, since m_fileEdit does not
    // exist before OpenLayout and is replaced by each call of it.
    connect(EditFileAction, &QAction::triggered, this, [this] {
        if (m_fileEdit) m_fileEdit->Edit();
    });
    connect(SaveToDiskFileAction, &QAction::triggered, this, [this] { SaveFileToDisk(); });
    connect(ViewFileAction, &QAction::triggered, this, [this] { ViewFile(); });
    connect(NewZoneAction, &QAction::triggered, this, [this] { RunZoneEditor(true, false); });
    connect(CopyZoneAction, &QAction::triggered, this, [this] { RunZoneEditor(true, true); });
    connect(EditZoneAction, &QAction::triggered, this, [this] { RunZoneEditor(false, false); });
    // The zone is removed from the rows in memory. The table CAD_ZONE is written in WriteDetails,
    // when the plan itself is saved. The configurations below work the same way.
    connect(DeleteZoneAction, &QAction::triggered, this, [this] {
        if (ZoneDS() && !ZoneDS()->isEmpty()) ZoneDS()->remove();
        UpdateActions();
    });
    connect(NewConfigAction, &QAction::triggered, this, [this] { RunConfigEditor(true, false); });
    connect(CopyConfigAction, &QAction::triggered, this, [this] { RunConfigEditor(true, true); });
    connect(EditConfigAction, &QAction::triggered, this, [this] { RunConfigEditor(false, false); });
    connect(DeleteConfigAction, &QAction::triggered, this, [this] {
        if (ConfigDS() && !ConfigDS()->isEmpty()) ConfigDS()->remove();
        UpdateActions();
    });
    connect(SaveHistoryAction, &QAction::triggered, this, [this] { SaveHistoryFile(); });
    connect(DeleteHistoryAction, &QAction::triggered, this, [this] { DeleteHistory(false); });
    connect(ClearHistoryAction, &QAction::triggered, this, [this] { DeleteHistory(true); });
    connect(ClearPeriod2Action, &QAction::triggered, this, [this] { EditRow("CL_PERIOD_ID2", QVariant()); });
    connect(ClearPeriod3Action, &QAction::triggered, this, [this] { EditRow("CL_PERIOD_ID3", QVariant()); });
    m_pages->setCurrentIndex(0);
    resize(520, 560);
}

data::MemDataSet* TCadLayoutForm::MainDS() const { return Record(); }
// The numbers are positions in the SQL list OpenLayout passes: the zones query is second and the
// configurations query third, hence 1 and 2. Changing that list means changing these. Both
// accessors give null while there is no session, so callers check them.
data::MemDataSet* TCadLayoutForm::ZoneDS() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }
data::MemDataSet* TCadLayoutForm::ConfigDS() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }

// Opens the plan with this key and connects the whole dialog to it. The steps build on each other:
// the session provides the datasets, the period lists are filled before the boxes are bound, and
// the history query is opened before its grid is set up. A caller making a new plan passes key 0
// and then calls InitNewLayout.
void TCadLayoutForm::OpenLayout(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // Three lists matched by position: the queries, the parameter each one is given, and its
    // value. For key 7 the plan is read by CL_KEY_ID = 7, the zones by CZ_LAYOUT_ID = 7 and the
    // configurations by CC_LAYOUT_ID = 7.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kLayoutSql), QString::fromLatin1(kZoneSql),
                                       QString::fromLatin1(kConfigSql)),
                TClientDS::MakeRows3({QStringLiteral("CL_KEY_ID")}, {QStringLiteral("CZ_LAYOUT_ID")},
                                     {QStringLiteral("CC_LAYOUT_ID")}),
                TClientDS::MakeRows3({k}, {k}, {k}));
    // The periods lookup: every period by name.
    auto periods = D1->NewQuery();
    periods->setSql(QStringLiteral("SELECT PD_KEY_ID, PD_SNAME FROM PERIOD ORDER BY PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID"));
    periods->open();
    // Filled before the boxes get their record, so that a stored period key meets a list that
    // already has its name.
    for (QWidget* w : m_periodBoxes) static_cast<TDBLookupComboBox*>(w)->LoadList(*periods, QStringLiteral("PD_KEY_ID"),
                                                                                  QStringLiteral("PD_SNAME"));
    BindControls(this, Record());
    for (QWidget* w : m_periodBoxes) static_cast<TDBLookupComboBox*>(w)->SetDataSource(Record());
    if (auto* h = findChild<TDBCheckBox*>(QStringLiteral("HistoryDBCheckBox"))) h->SetDataSource(Record());

    // Made once and then reopened by OpenHistory. release() hands the query to the form, whose
    // destructor deletes it after the grid that shows it.
    if (!m_history) m_history = D1->NewQuery().release();
    OpenHistory();

    const auto grid = [this](QWidget* host, const char* name, const TOpenArray& fields, const TOpenArray& captions,
                             const TIntArr& widths, data::MemDataSet* rows, db::Query* query, QAction* open,
                             const QString& table, const QString& keyColumn, bool multi) {
        // Either rows or query is given, and the first one present decides which form of
        // SetupListGrid runs: zones and configurations pass a dataset in memory, the history
        // passes its query. Apart from that the two calls are the same and should be changed
        // together.
        auto* g = new TDocListGridForm(this);
        g->setObjectName(QLatin1String(name));
        if (rows)
            g->SetupListGrid(host, fields, captions, widths, nullptr, rows, open, nullptr, table, keyColumn, QString(),
                             multi, QString(), false, &Settings());
        else
            g->SetupListGrid(host, fields, captions, widths, nullptr, query, open, nullptr, table, keyColumn, QString(),
                             multi, QString(), false, &Settings());
        // The page already has its own tool bar above the grid, so the grid form's bar is hidden.
        // The lookup goes by object name and does nothing when there is no such child.
        if (auto* bar = g->findChild<QWidget*>(QStringLiteral("CoolBar"))) bar->setVisible(false);
        connect(g, &TDocListGridForm::currentRowChanged, this, &TCadLayoutForm::UpdateActions);
        return g;
    };
    // The closing true is the multi-row choice, on for this grid alone: DeleteHistory collects the
    // keys of all selected rows.
    m_historyGrid = grid(m_historyHost, "HistoryGrid",
                         {QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_CHNG_DDATE"),
                          QStringLiteral("TF_NOTES")},
                         {QStringLiteral("Файл"), QStringLiteral("Розмір"), QStringLiteral("Дата"), QStringLiteral("Примітки")},
                         {200, 60, 60, 150}, nullptr, m_history, SaveHistoryAction, QStringLiteral("CAD_LAYOUT"),
                         QStringLiteral("TF_KEY_ID"), true);
    // The size read from the copy the row holds, with its unit ("81 байт", "1,3 КБ"), as every
    // list of files shows it.
    m_historyGrid->Model()->setShownText(QStringLiteral("TF_FILESIZE"), [this](int row, const QString& text) {
        const lists::ListDataSet& rows = m_historyGrid->Source();
        // Looked up by name at each call and negative when the rows have no TF_FILE column. In
        // that case, and when the row's copy is NULL, the text of TF_FILESIZE is shown as it came.
        const int content = rows.fieldIndex(QStringLiteral("TF_FILE"));
        const QVariant file = content < 0 ? QVariant() : rows.value(row, content);
        return file.isNull() ? text : core::FileSizeText(file.toByteArray().size());
    });
    // The grid stands on the session's rows in memory, so a zone added or changed in its editor is
    // listed before the plan is saved.
    m_zoneGrid = grid(m_zoneHost, "ZoneGrid", {QStringLiteral("CZ_SNAME")}, {QStringLiteral("Назва")}, {200}, ZoneDS(),
                      nullptr, EditZoneAction, QStringLiteral("CAD_ZONE"), QStringLiteral("CZ_KEY_ID"), false);
    m_configGrid = grid(m_configHost, "ConfigGrid", {QStringLiteral("CC_SNAME")}, {QStringLiteral("Назва")}, {200},
                        ConfigDS(), nullptr, EditConfigAction, QStringLiteral("CAD_CONFIG"), QStringLiteral("CC_KEY_ID"),
                        false);

    // A new helper for each opened plan, because it holds a pointer to the record it edits. At the
    // first opening the pointer is null and the delete does nothing.
    delete m_fileEdit;
    m_fileEdit = new TDirectFileEdit(this);
    m_fileEdit->DataSet = Record();
    m_fileEdit->FileFN = QStringLiteral("CL_FILE");
    m_fileEdit->FileNameFN = QStringLiteral("CL_FILENAME");

    // What is enabled depends on values (CL_FILE, CL_FILENAME, the additional periods) as well as
    // on whether there are rows at all, so a changed value, a move to another row and a reset of
    // the rows each lead to UpdateActions.
    for (data::MemDataSet* ds : {Record(), ZoneDS(), ConfigDS()}) {
        if (!ds) continue;
        connect(ds, &data::MemDataSet::dataChanged, this, [this](const QString&) { UpdateActions(); });
        connect(ds, &data::MemDataSet::afterScroll, this, [this] { UpdateActions(); });
        connect(ds, &data::MemDataSet::rowsReset, this, [this] { UpdateActions(); });
    }
    UpdateActions();
}

// Runs the history query again for the current key; without the query it does nothing. TF_KEY_ID
// gets NULL, which equals nothing in SQL, so only the pair of master table and plan key selects
// rows.
void TCadLayoutForm::OpenHistory()
{
    if (!m_history) return;
    m_history->close();
    m_history->setSql(QString::fromLatin1(kHistorySql));
    m_history->setParam(QStringLiteral("TF_KEY_ID"), QVariant());
    m_history->setParam(QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("CAD_LAYOUT"));
    m_history->setParam(QStringLiteral("TF_MASTER_ID"), Key());
    m_history->open();
}

// Fills a new plan's row, which OpenLayout must have opened; without a record it does nothing. A
// periodKey of 0 means none is known and leaves CL_PERIOD_ID as it is. History starts switched on:
// -1 is the value WriteDetails tests for. The grid starts with main lines every 1000 mm and one
// between them, so a line every 500 mm.
void TCadLayoutForm::InitNewLayout(int periodKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    layoutEnsureEditing(r);
    if (periodKey != 0) r->setValue(QStringLiteral("CL_PERIOD_ID"), periodKey);
    r->setValue(QStringLiteral("CL_HISTORY"), -1);
    r->setValue(QStringLiteral("CL_GRID_STEP"), 1000.0);
    r->setValue(QStringLiteral("CL_GRID_MINOR"), 1);
    UpdateActions();
}

// The content decides, not the name: a plan with CL_FILENAME filled but CL_FILE null or empty
// counts as having no file.
bool TCadLayoutForm::HasFile() const
{
    const data::MemDataSet* r = Record();
    return r && !r->isEmpty() && !layoutBytes(r, "CL_FILE").isEmpty();
}

// Works out every enabled state anew from the user's rights, the presence of a file and the rows,
// keeping nothing from the call before, so it can be called after any change and in any order.
void TCadLayoutForm::UpdateActions()
{
    // SaveLayoutAction is the last action BuildForm makes; once it is there, all the others used
    // below are too.
    if (!SaveLayoutAction) return;
    const bool file = HasFile();
    const QString layout = QStringLiteral("CAD_LAYOUT"), zone = QStringLiteral("CAD_ZONE"),
                  config = QStringLiteral("CAD_CONFIG");
    const bool hasZone = ZoneDS() && !ZoneDS()->isEmpty();
    const bool hasConfig = ConfigDS() && !ConfigDS()->isEmpty();
    const bool hasHistory = m_history && m_history->isOpen() && !m_history->isEmpty();
    AddFileAction->setEnabled(D1->HasInsertRight(layout) && D1->HasEditRight(layout));
    EditFileAction->setEnabled(D1->HasEditRight(layout) && file);
    SaveToDiskFileAction->setEnabled(D1->HasEditRight(layout) && file);
    ViewFileAction->setEnabled(D1->HasReadRight(layout) && file);
    NewZoneAction->setEnabled(D1->HasInsertRight(zone) && file);
    CopyZoneAction->setEnabled(D1->HasInsertRight(zone) && D1->HasEditRight(zone) && D1->HasWriteRight(zone) && file &&
                               hasZone);
    EditZoneAction->setEnabled(D1->HasEditRight(zone) && D1->HasWriteRight(zone) && file && hasZone);
    // Unlike the editors, deleting asks for no file: the zone editor works on the drawing, while a
    // zone of a plan without one can still be removed.
    DeleteZoneAction->setEnabled(D1->HasEditRight(zone) && D1->HasWriteRight(zone) && hasZone);
    // A plan that is only a picture has no layers to configure: the actions say so.
    const QString fileName = file ? Record()->asString(QStringLiteral("CL_FILENAME")) : QString();
    // Asked only when there is a file, since the name alone says nothing about a plan without
    // content.
    const bool picture = file && IsPicturePlan(fileName);
    NewConfigAction->setEnabled(D1->HasInsertRight(config) && file && !picture);
    CopyConfigAction->setEnabled(D1->HasInsertRight(config) && D1->HasEditRight(config) && D1->HasWriteRight(config) &&
                                 file && hasConfig && !picture);
    EditConfigAction->setEnabled(D1->HasEditRight(config) && D1->HasWriteRight(config) && file && hasConfig && !picture);
    // The status tip keeps the action's own hint.
    for (QAction* a : {NewConfigAction, CopyConfigAction, EditConfigAction})
        a->setToolTip(picture ? PictureHasNoLayersText(fileName) : a->statusTip());
    // The picture condition is left out on purpose of this rule: configurations made for a drawing
    // that was later replaced by a picture can still be deleted, though not opened or copied.
    DeleteConfigAction->setEnabled(D1->HasEditRight(config) && D1->HasWriteRight(config) && hasConfig);
    SaveHistoryAction->setEnabled(D1->HasEditRight(layout) && D1->HasWriteRight(layout) && hasHistory);
    DeleteHistoryAction->setEnabled(D1->HasDeleteRight(layout) && hasHistory);
    ClearHistoryAction->setEnabled(D1->HasDeleteRight(layout) && hasHistory);
    const data::MemDataSet* r = Record();
    ClearPeriod2Action->setEnabled(r && !r->isEmpty() && !r->isNull(QStringLiteral("CL_PERIOD_ID2")));
    ClearPeriod3Action->setEnabled(r && !r->isEmpty() && !r->isNull(QStringLiteral("CL_PERIOD_ID3")));
}

// Writes one field of the plan, putting the row into editing first when needed. A default QVariant
// clears the field to NULL, which is how the two period buttons use it.
void TCadLayoutForm::EditRow(const char* field, const QVariant& value)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    layoutEnsureEditing(r);
    r->setValue(QLatin1String(field), value);
    UpdateActions();
}

// Replaces the plan's file with one from the disk. Everything that can refuse the file comes first
// (the dialog, opening, reading it as a drawing), and only then is the outside edit ended and the
// record touched. A cancelled or refused choice therefore leaves both the plan and a running edit
// as they were.
void TCadLayoutForm::AddFile()
{
    // Every kind the plan window shows; DWG it cannot read.
    const QString file = ChooseLayoutFile(QStringLiteral("Вибір файлу"),
                                          QStringLiteral("Плани (*.dxf *.svg *.cgm *.plt *.hpgl *.hpg *.hgl *.gl2);;"
                                                         "Креслення DXF (*.dxf);;Рисунки SVG і CGM (*.svg *.cgm);;"
                                                         "Файли плотера HPGL (*.plt *.hgl *.rtl *.hg *.plo *.hp *.hp1 "
                                                         "*.hp2 *.hpg *.hpgl *.hpgl2 *.gl2 *.prn *.spl)"),
                                          core::GetSpecialFolder(0), false);
    if (file.isEmpty()) return;
    data::MemDataSet* r = Record();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити файл \"") + file + QStringLiteral("\""));
    const QByteArray bytes = f.readAll();
    const QString name = QFileInfo(file).fileName();
    // The drawing is read now as the plan window will read it: a damaged one (cut short, a
    // coordinate that is no number, a DWG) is refused with the reason, the plan kept as it was.
    try {
        // Called only for the exceptions it may raise; the drawing it builds is dropped, and the
        // bytes are stored exactly as read.
        LoadDrawing(name, bytes);
    } catch (const AbortError&) {
        return; // the office's start given up: the plan stays as it was
    } catch (const VedError& e) {
        core::messageDlg(QStringLiteral("Креслення «") + name + QStringLiteral("» не додано.\r\n") + e.text(),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // A running outside edit of the previous file ends without taking its changes.
    if (m_fileEdit) m_fileEdit->Finish(false);
    // A name typed and not left yet counts as typed.
    CommitTyped();
    layoutEnsureEditing(r);
    // The plan's name is the file's only while the user has given it none of his own: an
    // empty name, or the name of the file it had.
    const QString planName = r->asString(QStringLiteral("CL_SNAME")).trimmed();
    // Compared while CL_FILENAME still holds the previous file's name, so this must stay above the
    // setValue calls. With the old file "a.dxf", a plan named "a.dxf" or not named at all takes
    // the new file's name, while one named "Hall 1" keeps its own.
    const bool typedName =
        !planName.isEmpty() && planName != r->asString(QStringLiteral("CL_FILENAME")).trimmed();
    r->setValue(QStringLiteral("CL_FILENAME"), name);
    if (!typedName) r->setValue(QStringLiteral("CL_SNAME"), name);
    r->setValue(QStringLiteral("CL_FILE"), bytes);
    UpdateActions();
}

// Writes the record's current content, including a file just added and not saved yet. The proposed
// path uses the plain name, so a stored "..\a\b.dxf" is offered as "b.dxf" in the user's folder
// with the filter "*.dxf"; a name without an extension gives the filter "*".
void TCadLayoutForm::SaveFileToDisk()
{
    const QString name = PlainDrawingName(Record()->asString(QStringLiteral("CL_FILENAME")));
    const QString ext = layoutExtension(name);
    const QString target = ChooseLayoutFile(QStringLiteral("Вкажіть файл для збереження"),
                                            QStringLiteral("Файл (*") + ext + QStringLiteral(")"),
                                            core::GetSpecialFolder(0) + QLatin1Char('/') + name, true);
    if (target.isEmpty()) return;
    TD2::SaveBlobFieldToFile(Record(), QStringLiteral("CL_FILE"), target);
}

// A new copy of the record's file at each call, or an empty path when the plan has none. The
// caller is responsible for removing it: the zone and configuration editors do so when they close.
QString TCadLayoutForm::TemporaryDrawing()
{
    if (!HasFile()) return {};
    return WriteTemporaryDrawing(layoutBytes(Record(), "CL_FILE"), Record()->asString(QStringLiteral("CL_FILENAME")));
}

// The copy is not removed here, because the desktop's program goes on using it after this returns;
// it stays until the temporary folder is emptied at the end of the session.
void TCadLayoutForm::ViewFile()
{
    const QString copy = TemporaryDrawing();
    if (copy.isEmpty()) return;
    OpenDrawingWithDesktop(copy);
}

// Called in three ways: (true, false) for a new zone, (true, true) for a copy of the current one,
// (false, false) to edit it. The row is put into Insert or Edit first, the editor works on that
// row, and its result decides between post and cancel. Both act on the rows in memory.
void TCadLayoutForm::RunZoneEditor(bool isNew, bool copy)
{
    data::MemDataSet* zones = ZoneDS();
    if (!zones) return;
    if (!isNew && zones->isEmpty()) return;
    const QString drawing = TemporaryDrawing();
    // Removes the drawing's copy on every way out, an exception included. It is declared before
    // the form and so destroyed after it, which means the editor is gone by the time its file is
    // deleted.
    const struct Removed {
        QString path;
        ~Removed() { RemoveTemporaryDrawing(path); }
    } removed{drawing};
    QString name, vertex;
    QVariant layout;
    // The source values are read before append(), which makes the new, empty row the current one.
    // The key CZ_KEY_ID is not among them, since the copy must not share it with its source.
    if (copy) {
        name = zones->asString(QStringLiteral("CZ_SNAME"));
        vertex = zones->asString(QStringLiteral("CZ_VERTEX"));
        layout = zones->value(QStringLiteral("CZ_LAYOUT_ID"));
    }
    if (isNew) {
        zones->append();
        if (copy) {
            zones->setValue(QStringLiteral("CZ_SNAME"), name);
            zones->setValue(QStringLiteral("CZ_VERTEX"), vertex);
            zones->setValue(QStringLiteral("CZ_LAYOUT_ID"), layout);
        }
    } else {
        zones->edit();
    }
    TCadZoneForm form(this);
    form.OpenZone(zones, drawing, Settings());
    // Defaults are for an empty zone only; in a copy they could replace the values just taken from
    // the source.
    if (isNew && !copy) form.InitNewZone(Key());
    if (core::execModal(form) == QDialog::Accepted) {
        zones->post();
    } else {
        zones->cancel();
    }
    UpdateActions();
}

// The same course as RunZoneEditor, on the configurations; a change to the order of steps in one
// belongs in the other too.
void TCadLayoutForm::RunConfigEditor(bool isNew, bool copy)
{
    data::MemDataSet* configs = ConfigDS();
    if (!configs) return;
    if (!isNew && configs->isEmpty()) return;
    const QString drawing = TemporaryDrawing();
    const struct Removed {
        QString path;
        ~Removed() { RemoveTemporaryDrawing(path); }
    } removed{drawing};
    QString name;
    QVariant layout, layers;
    if (copy) {
        name = configs->asString(QStringLiteral("CC_SNAME"));
        layout = configs->value(QStringLiteral("CC_LAYOUT_ID"));
        // Carried as a QVariant and not as a string, so the binary layer records reach the copy
        // unchanged and a NULL stays NULL.
        layers = configs->value(QStringLiteral("CC_LAYERS"));
    }
    if (isNew) {
        configs->append();
        if (copy) {
            configs->setValue(QStringLiteral("CC_SNAME"), name);
            configs->setValue(QStringLiteral("CC_LAYOUT_ID"), layout);
            configs->setValue(QStringLiteral("CC_LAYERS"), layers);
        }
    } else {
        configs->edit();
    }
    TCadConfigForm form(this);
    form.OpenConfig(configs, drawing, Settings());
    if (isNew && !copy) form.InitNewConfig(Key());
    if (core::execModal(form) == QDialog::Accepted) {
        configs->post();
    } else {
        configs->cancel();
    }
    UpdateActions();
}

// Saves the copy kept in the history row the query stands on, not the plan's present file. The
// stored name is reduced to a plain one before it becomes part of the proposed path.
void TCadLayoutForm::SaveHistoryFile()
{
    if (!m_history || !m_history->isOpen() || m_history->isEmpty()) return;
    const QString name = PlainDrawingName(m_history->field(QStringLiteral("TF_FILENAME")).asString());
    const QString target = ChooseLayoutFile(QStringLiteral("Запис файлу"), QStringLiteral("Всі типи файлів (*.*)"),
                                            core::GetSpecialFolder(0) + QLatin1Char('/') + name, true);
    if (target.isEmpty()) return;
    TD2::SaveBlobFieldToFile(*m_history, QStringLiteral("TF_FILE"), target);
}

// Deletes the selected history rows, or all of them. "All" is done by selecting every row in the
// grid first, so both cases go through the same list of keys. With no key selected nothing is
// deleted.
void TCadLayoutForm::DeleteHistory(bool all)
{
    if (!m_historyGrid || !m_history || m_history->isEmpty()) return;
    if (all) m_historyGrid->SelectAllRows();
    const QString keys = m_historyGrid->GetSelectedKeys(QStringLiteral("TF_KEY_ID"));
    if (keys.isEmpty()) return;
    D2->DeleteToBin(m_history, QStringLiteral("TBL_FILES"), true, false, Settings(), keys, QStringLiteral("TF_KEY_ID"));
    UpdateActions();
}

// Checks name, file name and file in that order and stops at the first empty one. The two lists
// are matched by position; the file itself has no control, so the file name box stands for it.
bool TCadLayoutForm::CheckFields()
{
    const data::MemDataSet* r = Record();
    const QStringList fields{QStringLiteral("CL_SNAME"), QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE")};
    const QList<QWidget*> controls{m_sname, m_fileName, m_fileName};
    for (int i = 0; i < fields.size(); ++i) {
        // The third field is binary and is judged by its bytes, so an empty blob is refused just
        // like a NULL one.
        const bool empty = i == 2 ? layoutBytes(r, "CL_FILE").isEmpty() : TD1::IsFieldEmpty(*r, fields.at(i));
        if (empty) {
            // All three controls are on the first page, which must be in front before the user is
            // pointed to one of them. Only the one empty field is passed on, and that call's
            // answer is returned.
            m_pages->setCurrentIndex(0);
            return TD1::CheckRequiredFields(*r, {controls.at(i)}, {fields.at(i)});
        }
    }
    return true;
}

// Brings the record into its final form before it is written. An outside edit still running is
// ended with true, so its changes are kept, whereas AddFile and the destructor end it with false.
void TCadLayoutForm::PrepareSave()
{
    // The outside edit ends; its changed file goes into CL_FILE.
    if (m_fileEdit && m_fileEdit->EditorRunning()) m_fileEdit->Finish(true);
    // A stored name is a plain name: no folder of either kind.
    data::MemDataSet* r = Record();
    const QString stored = r->asString(QStringLiteral("CL_FILENAME"));
    // A blank name is left blank: PlainDrawingName would make "plan.dxf" of it, and the required
    // field would no longer look empty to CheckFields. The second test keeps a name that is
    // already plain from putting the record into editing; "..\a\b.dxf" is stored as "b.dxf".
    if (!stored.trimmed().isEmpty() && PlainDrawingName(stored) != stored) {
        layoutEnsureEditing(r);
        r->setValue(QStringLiteral("CL_FILENAME"), PlainDrawingName(stored));
    }
}

// Writes what hangs on the plan, under the key passed in: the zones with it in CZ_LAYOUT_ID, the
// configurations with it in CC_LAYOUT_ID, each with the generator of its own table for keys.
// Record-level columns of the plan itself are not written here.
void TCadLayoutForm::WriteDetails(int key, db::Query& aux)
{
    TClientDS* s = Session();
    if (ZoneDS())
        s->WriteDetail(key, QString(), QString(), *ZoneDS(), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_KEY_ID"),
                       QStringLiteral("CAD_ZONE"), aux, D1->WriteQuery(), {}, {}, QStringLiteral("CAD_ZONE_KEY_GEN"));
    if (ConfigDS())
        s->WriteDetail(key, QString(), QString(), *ConfigDS(), QStringLiteral("CC_LAYOUT_ID"), QStringLiteral("CC_KEY_ID"),
                       QStringLiteral("CAD_CONFIG"), aux, D1->WriteQuery(), {}, {}, QStringLiteral("CAD_CONFIG_KEY_GEN"));
    // With history on, each save adds a copy of the file, whether or not the file changed.
    // AttachCadLayoutFile works inside the running write transaction, so the copy is kept or
    // rolled back together with the plan.
    if (Record()->asInteger(QStringLiteral("CL_HISTORY")) == -1) {
        auto q = D1->NewWriteQuery();
        AttachCadLayoutFile(*q, key, Record()->asString(QStringLiteral("CL_FILENAME")), layoutBytes(Record(), "CL_FILE"),
                            QLatin1Char('\'') + D1->GetCurrentUserName(Settings()) + QLatin1Char('\''));
    }
}

// Reads the history again, so that a copy WriteDetails has just added appears in the list and its
// actions become available.
void TCadLayoutForm::AfterRefresh(int)
{
    OpenHistory();
    UpdateActions();
}

bool TCadLayoutForm::SaveLayout() { return SaveRecord(); }

} // namespace cad

// --- registration ---------------------------------------------------------------------------

#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"

#include <QApplication>

namespace cad {

namespace {

// The period settings' list "Cad плани" makes and opens plans through this.
class LayoutSetupEditor : public framework::SetupEditor {
public:
    // The adapter holds the form for as long as the registry's user keeps the adapter, and its
    // destructor deletes it. The calls follow the form's own order: Open, then InitNew for a new
    // plan, then ShowModal.
    explicit LayoutSetupEditor(QWidget* parent) : form(new TCadLayoutForm(parent)) {}
    ~LayoutSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenLayout(list, key, settings);
    }
    // The first argument is not used; only the period goes on to the new plan. Open must have run
    // before, as InitNewLayout writes into the record it opens.
    void InitNew(const QString&, int period) override { form->InitNewLayout(period); }
    // In the order plan, zones, configurations. The last two are null until Open has created the
    // session.
    QList<data::MemDataSet*> DataSets() const override { return {form->MainDS(), form->ZoneDS(), form->ConfigDS()}; }
    int ShowModal() override { return core::execModal(*form); }
    TCadLayoutForm* form;
};

} // namespace

// Registers the form under the same form and table names in two registries: one hands out an
// adapter that the caller drives step by step, the other opens the dialog, runs it and returns its
// result in a single call.
void RegisterLayoutEditors()
{
    framework::RegisterSetupEditor(QStringLiteral("TCadLayoutForm"), QStringLiteral("CAD_LAYOUT"),
                                   [](QWidget* parent) { return std::make_unique<LayoutSetupEditor>(parent); });
    // TD2.EditCadLayout: opened by key; a new plan (key 0) starts in the settings' period.
    framework::RegisterEditor(QStringLiteral("TCadLayoutForm"), QStringLiteral("CAD_LAYOUT"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  // Lives on the stack for the length of the modal run, so
                                  // session, grids and queries are released as soon as the dialog
                                  // closes.
                                  TCadLayoutForm form(QApplication::activeWindow());
                                  form.OpenLayout(listDataSet, key, settings);
                                  // Settings without PD_KEY_ID give 0 here, which InitNewLayout
                                  // takes as "no period", so the user picks one in the dialog.
                                  if (key == 0) form.InitNewLayout(settings.value(QStringLiteral("PD_KEY_ID")).toInt());
                                  return core::execModal(form);
                              });
}

} // namespace cad
