/*
 * Edits the small vocabularies kept in TYPES: a list window shows one category as a tree, and an
 * editor window changes one entry. RegisterTypes connects them to the rest of the program; a
 * request naming a category becomes query parameters and presets for TListTypeForm::OpenList. That
 * call works out where deletes are checked, builds the tree and only then lets the actions become
 * available. Creating, copying and editing all run through RunEditor, which opens the record,
 * prepares it if it is new, and refreshes the tree at the saved key. The list's private state is
 * shared by its actions and is saved once, when the window closes or is destroyed.
 */
#include "directories/types/Types.h"
#include "ui_TypeEditForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

using namespace directories;

namespace {

const QString kTypesTypes = QStringLiteral("TYPES");

// The editor supplies only TP_KEY_ID and gets one row; the list supplies the category with either
// a user or a period. Rows with TP_VALUE_INTEGER of -1 are left out of the list but can still be
// opened by key. In SQL a NULL fails the <> test as well, so a row appears in its category only
// when it has a number there. Sorting by parent first keeps the children of one node together,
// ordered by name and then by key.
const char* const kTypesTypeSql =
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
    "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

// What refers to the entries of each category the program knows. The counterparty types,
// message folders and the chart of accounts are referred to by their code. Nothing in the
// database holds a project's cancel reason, so nothing can refer to one.
struct typesTypeReference {
    // Compared with TP_CATEGORY exactly, including case.
    const char* category;
    const char* table;    // "" : nothing refers to the category's entries
    const char* column;
    // True when the column holds the entry's TP_VALUE_INTEGER, false when it holds its TP_KEY_ID.
    // DeleteType picks the value to search for by this.
    bool byCode;
};

const typesTypeReference kTypesTypeReferences[] = {
    {"SchetType", "SCHET", "S_TYPE", false},         {"SchetState", "SCHET", "S_STATE", false},
    {"DogType", "DOG", "D_TYPE", false},             {"DogState", "DOG", "D_STATE", false},
    {"RashodType", "RASHOD", "R_TYPE", false},       {"RashodState", "RASHOD", "R_STATE", false},
    {"OfferType", "OFFER", "OF_TYPE", false},        {"OfferState", "OFFER", "OF_STATE", false},
    {"FormaType", "FORMA", "FR_TYPE", false},        {"FormaState", "FORMA", "FR_STATE", false},
    {"ProektType", "PROEKT", "PK_TYPE", false},      {"ProektState", "PROEKT", "PK_STATE", false},
    {"ProektPriority", "PROEKT", "PK_PRIORITY", false}, {"ProektCancel", "", "", false},
    {"PDraftType", "PDRAFT", "P_TYPE", false},       {"PDraftState", "PDRAFT", "P_STATE", false},
    {"StandType", "STAND", "SC_TYPE", false},        {"StandState", "STAND", "SC_STATE", false},
    {"CadStandType", "CAD_STAND", "CS_TYPE", false}, {"CadStandState", "CAD_STAND", "CS_STATE", false},
    {"CadIslandType", "CAD_ISLAND", "CI_TYPE", false}, {"CadIslandState", "CAD_ISLAND", "CI_STATE", false},
    {"FirmType", "FIRM", "F_TYPE", true},            {"FirmHistoryName", "FIRM_HIS", "FH_TYPE", false},
    {"ActionType", "ACTION_F", "ACT_TYPE", true},    {"AccountCard", "TOVAR", "TV_AC_ID", true},
    {"ReportType", "REPORT", "RP_TYPE_ID", false},   {"ReportRollConfig", "REP_AC", "RA_TYPE_ID", false},
};

// Gives null for a category that is not in the table, in which case OpenList keeps what its caller
// named. The pointer leads into a constant array and stays valid for the whole run.
const typesTypeReference* typesReferenceOf(const QString& category)
{
    for (const typesTypeReference& r : kTypesTypeReferences)
        if (category == QLatin1String(r.category)) return &r;
    return nullptr;
}

struct typesActionDef {
    const char* name;
    // Captions are decoded as UTF-8, while names and shortcuts are decoded as Latin-1, so Cyrillic
    // text belongs only here.
    const char* caption;
    const char* shortcut;
    unsigned kinds;
    // True for actions that work on the selected node; they stay disabled while the tree is empty
    // or the selected id is 0.
    bool needsNode;
};

const typesActionDef kTypesNew{"NewTypeAction", "Новий", "Ctrl+N", core::akNew, false};
const typesActionDef kTypesNewSlave{"NewSlaveTypeAction", "-> Новий підлеглий", "Ctrl+Shift+N", core::akNew, true};
const typesActionDef kTypesCopy{"CopyTypeAction", "Копія", "Ctrl+D", core::akEdit, true};
const typesActionDef kTypesEdit{"EditTypeAction", "Редагувати", "Ctrl+O", core::akEdit, true};
const typesActionDef kTypesDelete{"DeleteTypeAction", "Стерти", "Ctrl+Del", core::akDelete, true};
const typesActionDef kTypesFind{"FindTypeAction", "Знайти", "Ctrl+F", core::akFind, false};
const typesActionDef kTypesRefresh{"RefreshTypeAction", "Обновити", "Ctrl+R", core::akRefresh, false};
const typesActionDef kTypesExport{"ExportTypeAction", "Експорт списку", "Ctrl+E", core::akExport, false};

} // namespace

struct TListTypeForm::Private {
    QString ident;
    QString category;
    QStringList paramNames, paramValues, presetNames, presetValues;
    QString referenceTable, referenceColumn;
    // Set only from the table of known categories; for other categories references are looked up
    // by key.
    bool referenceByCode = false;
    bool deletes = false;   // opened with what refers to the entries
    // A copy, because the tree is given a pointer to it and the editors opened later read it too.
    core::SettingsList settings;
    QGroupBox* host = nullptr;
    TGrpListTreeForm* tree = nullptr;
    QMenu* popup = nullptr;
    QToolBar* toolBar = nullptr;
    QList<QAction*> actions;
    // Keeps the actions disabled until the tree exists, and keeps SaveState from storing a window
    // that was never opened.
    bool opened = false;
    // Closing the window and destroying it both call SaveState; this makes the second call do
    // nothing.
    bool stateSaved = false;
};

TListTypeForm::TListTypeForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ListTypeForm"));
    setWindowTitle(QStringLiteral("Перелік типів"));
    resize(420, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    d->toolBar = new QToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("ToolBar1"));
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(d->toolBar);
    d->host = new QGroupBox(this);
    d->host->setObjectName(QStringLiteral("TreeHost"));
    d->host->setFlat(true);
    layout->addWidget(d->host, 1);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    // The menu refreshes its actions just before it appears, so their state matches the node
    // selected at that moment.
    connect(d->popup, &QMenu::aboutToShow, this, &TListTypeForm::UpdateActions);

    // Builds one action from its definition and puts it in the popup menu and on the toolbar, so
    // both show the same enabled state.
    const auto add = [this](const typesActionDef& def, std::function<void()> execute) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the dialog itself as well, so that its shortcut belongs to the
        // window and does not depend on the menu or the toolbar.
        addAction(action);
        d->popup->addAction(action);
        d->toolBar->addAction(action);
        // Copied, because the lambda below is called long after this function has returned.
        const bool needsNode = def.needsNode;
        // The first function reports how many entries are selected, 1 or 0. The second tells
        // whether the action makes sense now, and reads the private state at the time of the call,
        // so it follows what OpenList sets later.
        core::SetActionRight(action, kTypesTypes, def.kinds, [this] { return d->tree && d->tree->HasSelection() ? 1 : 0; },
                             {}, [this, needsNode] {
                                 if (!d->opened) return false;
                                 return !needsNode || (d->tree && !d->tree->IsEmpty() && d->tree->SelectedId() != 0);
                             });
        // The action's work can change the tree or its selection, so the states of all actions are
        // worked out again afterwards.
        core::SetActionExecute(action, [this, execute = std::move(execute)] {
            execute();
            UpdateActions();
        });
        d->actions << action;
        return action;
    };
    NewTypeAction = add(kTypesNew, [this] { NewType(0); });
    // The parent is read when the action runs, not when it is created, since no tree exists yet in
    // the constructor.
    NewSlaveTypeAction = add(kTypesNewSlave, [this] { NewType(d->tree ? d->tree->SelectedId() : 0); });
    CopyTypeAction = add(kTypesCopy, [this] { CopyType(); });
    EditTypeAction = add(kTypesEdit, [this] { EditType(); });
    DeleteTypeAction = add(kTypesDelete, [this] { DeleteType(); });
    // Without what refers to the entries nothing may be deleted.
    core::SetActionRight(DeleteTypeAction, kTypesTypes, kTypesDelete.kinds, [this] { return d->tree && d->tree->HasSelection() ? 1 : 0; },
                         {}, [this] { return d->opened && d->deletes && d->tree && d->tree->SelectedId() != 0; });
    // Goes into the popup menu only; the toolbar shows its buttons in one row.
    d->popup->addSeparator();
    FindTypeAction = add(kTypesFind, [this] { FindType(); });
    RefreshTypeAction = add(kTypesRefresh, [this] { RefreshTypes(); });
    ExportTypeAction = add(kTypesExport, [this] { ExportTypes(); });
}

// Covers a list destroyed without passing through done(). The private state is still alive here,
// because members are released after the destructor body.
TListTypeForm::~TListTypeForm() { SaveState(); }

TGrpListTreeForm* TListTypeForm::Tree() const { return d->tree; }
QString TListTypeForm::ReferenceTable() const { return d->referenceTable; }
QString TListTypeForm::ReferenceColumn() const { return d->referenceColumn; }
void TListTypeForm::UpdateActions() { core::UpdateActions(d->actions); }

// Meant to be called once for each window: every call creates another tree inside the same group
// box.
void TListTypeForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                             const QStringList& paramValues, const QStringList& presetNames,
                             const QStringList& presetValues, const QString& referenceTable,
                             const QString& referenceColumn, const core::SettingsList& settings)
{
    d->settings = settings;
    d->ident = ident;
    if (!caption.isEmpty()) setWindowTitle(caption);
    d->paramNames = paramNames;
    d->paramValues = paramValues;
    TD2::MakeOpenArray(presetNames, d->presetNames);
    TD2::MakeOpenArray(presetValues, d->presetValues);
    // The category is found by its name in paramNames and read from the same position in
    // paramValues. Names TP_CATEGORY, TP_PERIOD_ID with values DogType, 12 give "DogType"; without
    // that name the category is empty and matches no known one.
    const int categoryAt = paramNames.indexOf(QStringLiteral("TP_CATEGORY"));
    d->category = categoryAt >= 0 ? paramValues.value(categoryAt) : QString();
    d->referenceTable = referenceTable;
    d->referenceColumn = referenceColumn;
    // Decided from the caller's arguments before they are replaced below. For ProektCancel the
    // known table is empty, yet deletes stay allowed if the caller named a table and a column, and
    // DeleteType then has nothing to look up.
    d->deletes = !referenceTable.isEmpty() && !referenceColumn.isEmpty();
    // A list opened for DogState with SCHET and S_STATE is therefore checked against DOG and
    // D_STATE. If the caller named nothing, the known entry is not used, and deleting stays
    // forbidden.
    if (const typesTypeReference* known = typesReferenceOf(d->category); known && d->deletes) {
        // The opener may name the table of a neighbouring vocabulary; the category's own
        // column is the one that holds its entries.
        d->referenceTable = QString::fromLatin1(known->table);
        d->referenceColumn = QString::fromLatin1(known->column);
        d->referenceByCode = known->byCode;
    }
    D1->RestoreFormState(ident, {this});

    d->tree = new TGrpListTreeForm(d->host);
    d->tree->setObjectName(QStringLiteral("TypeTree"));
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kTypesTypeSql);
    setup.paramNames = paramNames;
    setup.paramValues = paramValues;
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    // Entries with parent 0 stand at the top of the tree, which is why NewType(0) creates a top
    // entry.
    setup.rootValue = 0;
    setup.popupMenu = d->popup;
    setup.settings = &d->settings;
    setup.onDoubleClick = [this](const QString&) { TD1::ExecuteAction(EditTypeAction); };
    // A node dropped onto another moves there (or is copied there alone).
    setup.onDrop = [](TGrpListTreeForm& panel, const QString& dragged, const QString& oldParent,
                      const QString& target, bool copy) {
        if (D2) D2->MoveTypeNode(panel, dragged, oldParent, target, copy);
    };
    setup.copyAllowed = true;
    d->tree->SetupGroupTree(d->host, setup);
    // Connected after the tree has been set up, so node changes during the setup do not reach the
    // actions; the single UpdateActions below catches up.
    connect(d->tree, &TGrpListTreeForm::nodeChanged, this, &TListTypeForm::UpdateActions);
    d->opened = true;
    UpdateActions();
    d->tree->setFocus();
}

// Opens the editor modally and, if it was accepted, refreshes the tree and selects the saved
// entry. A key with asNew set makes a copy of that row, key 0 with asNew an empty entry.
bool TListTypeForm::RunEditor(int key, bool asNew, int parentKey)
{
    auto* form = new TTypeEditForm(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    int result = QDialog::Rejected;
    int saved = 0;
    // The key is taken while the form still exists: it deletes itself on closing, so it must not
    // be touched after execModal. Capturing saved by reference works because the signal comes
    // before this function returns.
    connect(form, &QDialog::accepted, this, [&saved, form] { saved = form->Key(); });
    try {
        form->OpenType(nullptr, key, d->settings);
        if (asNew) {
            // The presets are written last and so override the period and user set by InitNewType.
            // They also supply the category, which InitNewType does not set.
            form->InitNewType(parentKey);
            TD2::SetClientDSValues({form->Record()}, d->presetNames, d->presetValues);
        }
        result = core::execModal(*form);
    } catch (...) {
        // If opening fails, the form has never been shown and closed, so it would not delete
        // itself.
        delete form;
        throw;
    }
    if (result != QDialog::Accepted) return false;
    RefreshTypes(saved);
    return true;
}

void TListTypeForm::NewType(int parentKey) { RunEditor(0, true, parentKey); }

void TListTypeForm::CopyType()
{
    const int key = d->tree ? d->tree->SelectedId() : 0;
    // An id of 0 means that no node is selected.
    if (key == 0) return;
    // The copy stands beside its source.
    const int parent = D1->LookupField(kTypesTypes, {QStringLiteral("TP_KEY_ID")}, {key}, QStringLiteral("TP_PARENT_ID"), false)
                           .toInt();
    // A source at the top has parent 0, and an empty lookup result converts to 0 too, so in both
    // cases the copy goes to the top.
    RunEditor(key, true, parent);
}

void TListTypeForm::EditType()
{
    const int key = d->tree ? d->tree->SelectedId() : 0;
    // The parent is ignored here, because only new entries are given one.
    if (key != 0) RunEditor(key, false, 0);
}

void TListTypeForm::DeleteType()
{
    // Repeats the conditions of the action, since this method is public and can be called without
    // it.
    if (!d->tree || !d->deletes) return;
    const int key = d->tree->SelectedId();
    if (key == 0) return;
    if (!d->referenceTable.isEmpty() && !d->referenceColumn.isEmpty()) {
        // Suppose the entry has key 41 and code 5. In DogType the search is for D_TYPE = 41; in
        // FirmType, which is referred to by code, it is for F_TYPE = 5.
        QVariant referred = key;
        if (d->referenceByCode)
            referred = D1->LookupField(kTypesTypes, {QStringLiteral("TP_KEY_ID")}, {key}, QStringLiteral("TP_VALUE_INTEGER"),
                                       false)
                           .toInt();
        // The lookup returns the same column it searches, so a non-empty result only says that
        // some row refers to the entry.
        const QString hit =
            D1->LookupField(d->referenceTable, {d->referenceColumn}, {referred}, d->referenceColumn, false);
        if (!hit.isEmpty()) {
            core::messageDlg(QStringLiteral("На вибрані типи є посилання серед документів: \"") +
                                 core::TableCaption(d->referenceTable) + QStringLiteral("\". Стерти неможливо"),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
    }
    if (core::messageDlg(QStringLiteral("Стерти типи: ") + d->tree->SelectedName() + QLatin1Char('?'),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    // There is no list query behind the tree, hence the null data set; the tree is reloaded
    // separately afterwards.
    D2->DeleteToBin(nullptr, kTypesTypes, true, true, d->settings, QString::number(key), QStringLiteral("TP_KEY_ID"));
    RefreshTypes();
}

void TListTypeForm::FindType()
{
    QString text;
    if (!core::queryDlg(QStringLiteral("Пошук типу"), QStringLiteral("Введіть текст або частину тексту для пошуку"), text))
        return;
    if (d->tree) d->tree->LocateByText(text);
}

void TListTypeForm::RefreshTypes(int key)
{
    if (!d->tree) return;
    d->tree->RefreshTree();
    // The node is looked for after the reload, because an entry just created is not in the old
    // tree. Key 0 asks for no particular node.
    if (key != 0) d->tree->LocateNode(key, false);
    UpdateActions();
}

void TListTypeForm::ExportTypes()
{
    // The list passes the referring table's name, or "export" when there is none, as with
    // ProektCancel.
    if (d->tree) d->tree->ExportTree(d->referenceTable.isEmpty() ? QStringLiteral("export") : d->referenceTable);
}

void TListTypeForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    // Set before the attempt, so a failed save is not tried again from the destructor. The catch
    // below matters there too: an exception leaving a destructor would end the program.
    d->stateSaved = true;
    try {
        D1->SaveFormState(d->ident, {this});
    } catch (const std::exception&) {
        // The window goes either way.
    }
    // After this the list has no presets left for new entries, so a closed list is not meant to be
    // opened for work again.
    TD2::ClearOpenArray(d->presetNames);
    TD2::ClearOpenArray(d->presetValues);
}

void TListTypeForm::done(int result)
{
    // The state is stored first, while the window is still open with its final size and position.
    SaveState();
    QDialog::done(result);
}

// --- the entry editor ---------------------------------------------------------------------------

TTypeEditForm::TTypeEditForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("TypeEditForm"),
                         {kTypesTypes, QStringLiteral("TP_KEY_ID"), QStringLiteral("TYPES_KEY_GEN"), QStringLiteral("TP_USERNAME"),
                          QStringLiteral("TP_CHNG_DDATE"), QString(), {}, QString(),
                          // One vocabulary is a category of a period: a second entry of a name
                          // there would be told from the first by nobody.
                          {{{QStringLiteral("TP_SNAME")}, {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")},
                            QStringLiteral("запис цього переліку"), QStringLiteral("Назва"), QStringLiteral("TP_SNAME")}}},
                         parent),
      ui(std::make_unique<Ui::TTypeEditForm>())
{
    ui->setupUi(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("TP_SNAME"));
    ui->LNameDBMemo->SetDataField(QStringLiteral("TP_LNAME"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
    connect(ui->ClearImageBtn, &QToolButton::clicked, this, &TTypeEditForm::ClearImage);
    connect(ui->LoadImageBtn, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Іконка"), QString(),
                                                          QStringLiteral("Зображення (*.png *.bmp *.ico *.jpg *.gif *.svg)"));
        if (!file.isEmpty()) LoadImage(file);
    });
    // Without a session object or the right to TYPES the button stays disabled. The clear button
    // is handled by ShowImage instead, as it depends on the picture.
    ui->LoadImageBtn->setEnabled(D1 && D1->CheckActionRight(kTypesTypes, 1, core::akFind));
}

// ShowImage writes to the controls in ui, which are released before the base class lets go of the
// record.
TTypeEditForm::~TTypeEditForm()
{
    // The session goes after this part of the form: its datasets must not call back here.
    if (Record()) disconnect(Record(), nullptr, this, nullptr);
}

void TTypeEditForm::OpenType(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // Only the key is passed, so the category and period conditions of the shared query play no
    // part in what the editor loads.
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kTypesTypeSql)),
                TClientDS::MakeRows1({QStringLiteral("TP_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindControls(this, Record());
    // Redraws the picture only when its own field changes; the name is compared without regard to
    // case.
    connect(Record(), &data::MemDataSet::dataChanged, this, [this](const QString& f) {
        if (f.compare(QStringLiteral("TP_IMAGE"), Qt::CaseInsensitive) == 0) ShowImage();
    });
    connect(Record(), &data::MemDataSet::afterScroll, this, &TTypeEditForm::ShowImage);
    // The record was opened before the signals were connected, so the first picture has to be
    // drawn by hand.
    ShowImage();
}

// Works on the record OpenType has loaded: an empty one gets a new row, a loaded one becomes a
// copy that keeps its name, description, picture and category.
void TTypeEditForm::InitNewType(int parentKey)
{
    data::MemDataSet* r = Record();
    if (r->isEmpty()) r->append();
    else r->edit();
    // These values belong to the source entry alone. Its key and code identify it, and its child
    // count would claim children that the copy does not have.
    TD1::SetFieldsOnAllRows(*r,
                            {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_USER_ID"), QStringLiteral("TP_VALUE_INTEGER"),
                             QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_CHILD_COUNT")},
                            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // Clearing the fields may leave the record in browse state, so editing is resumed before the
    // new values are written.
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(QStringLiteral("TP_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt());
    r->setValue(QStringLiteral("TP_USER_ID"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    r->setValue(QStringLiteral("TP_PARENT_ID"), parentKey);
}

void TTypeEditForm::LoadImage(const QString& fileName)
{
    TD2::LoadBlobFieldFromFile(Record(), QStringLiteral("TP_IMAGE"), fileName);
    // Shows the loaded picture at once, without relying on a change signal from the record.
    ShowImage();
}

void TTypeEditForm::ClearImage()
{
    data::MemDataSet* r = Record();
    if (!r->isActive()) return;
    // A record already being appended or edited keeps its state; only a browsed one is switched to
    // editing before the field is set.
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(QStringLiteral("TP_IMAGE"), QVariant());
    r->post();
    ShowImage();
}

void TTypeEditForm::ShowImage()
{
    QPixmap picture;
    data::MemDataSet* r = Record();
    // With no record, an empty one or bytes that cannot be read as an image, the pixmap stays
    // null. That clears the label and disables the clear button.
    if (r && r->isActive() && !r->isEmpty()) picture.loadFromData(r->value(QStringLiteral("TP_IMAGE")).toByteArray());
    ui->TypeImage->setPixmap(picture);
    ui->ClearImageBtn->setEnabled(!picture.isNull());
}

bool TTypeEditForm::CheckFields()
{
    // Only the name is required here; the description may stay empty.
    return TD1::CheckRequiredFields(*Record(), {ui->SNameDBEdit}, {QStringLiteral("TP_SNAME")});
}

void TTypeEditForm::done(int result)
{
    // "Відмінити" leaves without a question.
    if (result != Accepted) {
        // Skips the base editor's done, so that only an accepted result goes through its handling.
        QDialog::done(result);
        return;
    }
    TDirectoryEditForm::done(result);
}

namespace directories {

void RegisterTypes()
{
    framework::RegisterEditor(QStringLiteral("TTypeEditForm"), kTypesTypes,
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  auto* form = new TTypeEditForm(QApplication::activeWindow());
                                  // The form lives on the heap and deletes itself when closed, so
                                  // nothing may use it after execModal returns.
                                  form->setAttribute(Qt::WA_DeleteOnClose);
                                  form->OpenType(listDataSet, key, settings);
                                  return core::execModal(*form);
                              });
    // "Змінити" of the type trees of the lists.
    TGrpListTreeForm::SetTypeListEditor([](const TGrpEditContext& c, const core::SettingsList& settings) {
        TD2::TypeCategoryRequest r;
        r.category = c.category;
        r.caption = c.caption;
        r.referenceTable = c.table;
        r.referenceColumn = c.column;
        r.period = c.value.toInt();
        r.userKey = c.userId;
        if (D2) D2->EditTypeCategory(r.category, r.caption, r.referenceTable, r.period, r.referenceColumn, {}, settings);
    });
    TD2::SetTypeCategoryEditor([](const TD2::TypeCategoryRequest& r, const core::SettingsList& settings) {
        TListTypeForm list(QApplication::activeWindow());
        QStringList names{QStringLiteral("TP_CATEGORY")}, values{r.category};
        // Exactly one of user and period is added, because the query joins them with OR and both
        // together would mix two vocabularies. User 7 gives TP_USER_ID=7; user 0 with period 12
        // gives TP_PERIOD_ID=12.
        if (r.userKey != 0) {
            names << QStringLiteral("TP_USER_ID");
            values << QString::number(r.userKey);
        } else {
            names << QStringLiteral("TP_PERIOD_ID");
            values << QString::number(r.period);
        }
        // The same names and values serve as filter and as presets, so a new entry gets the
        // category and owner this list shows. The ident includes the category, for example
        // "TYPESDogType", so each category keeps its own window state.
        list.OpenList(kTypesTypes + r.category, r.caption, names, values, names, values, r.referenceTable, r.referenceColumn,
                      settings);
        core::execModal(list);
    });
}

} // namespace directories
