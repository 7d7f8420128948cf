/*
 * Edits one access group with its subordinate groups and its rights. OpenGroup loads three result
 * sets into the session of the base class, and LoadRights unpacks the strings of the rights row
 * into an in-memory grid with one column per kind of right. The user works on that grid, while a
 * snapshot of its cells tells which kinds were touched. On a save CheckFields decides first,
 * WriteDetails then packs the touched kinds back into strings and writes both detail sets, and
 * AfterSave renews the snapshot. InitGroupForm must come before the grid can be seen, and
 * PrepareNewGroup works on what OpenGroup has loaded.
 */
#include "users/rights/UserGrpForm.h"
#include "ui_UserGrpForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "users/rights/AccessDialogs.h"
#include "users/rights/AccessRights.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QMenu>

using users::RightKindDefs;

namespace {

const char* const kGroupSql = "SELECT * FROM GRP G  WHERE (G.G_KEY_ID=:G_KEY_ID)  ORDER BY G_KEY_ID";
// TBL_GRP links groups to masters of several kinds, so a link is found by TG_MASTER_TABLE together
// with TG_MASTER_ID. The left join keeps a link whose group no longer exists, with its G_ columns
// null.
const char* const kSubGroupSql =
    "SELECT TG.*, G.* FROM TBL_GRP TG  LEFT JOIN GRP G ON (G.G_KEY_ID=TG_GRP_ID)  WHERE (TG.TG_KEY_ID=:TG_KEY_ID)  OR "
    "((TG.TG_MASTER_ID=:TG_MASTER_ID) AND  (TG.TG_MASTER_TABLE=:TG_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";
// The rights of a group lie in a USERS row that carries the group's key in U_GRP_ID. OpenGroup
// gives a value for that parameter and none for U_KEY_ID.
const char* const kRightsSql = "SELECT *  FROM USERS US  WHERE ((US.U_KEY_ID=:U_KEY_ID)  OR (US.U_GRP_ID=:U_GRP_ID)) ";

const struct {
    const char* field;
    const char* caption;
    int width;
} kSubGroupColumns[] = {
    {"G_KEY_ID", "Т", 10}, {"G_SNAME", "Назва", 120}, {"G_LNAME", "Опис", 200}, {"G_CHILD_COUNT", "Підлеглих", 80}};

// Keeps the order of RightKindDefs. The snapshot is built from this list and read back by
// position, so both must go through the kinds in the same order.
QStringList kindFields()
{
    QStringList fields;
    for (const users::RightKindDef& kind : RightKindDefs()) fields << QString::fromLatin1(kind.field);
    return fields;
}

// The cells of one kind, row by row in the grid's order.
QStringList kindCells(data::MemDataSet& grid, const QString& field)
{
    using State = data::MemDataSet::State;
    // A row still being edited is posted first, so that its cells are compared and stored as
    // typed. Asking whether something changed can therefore end an edit in the grid.
    if (grid.state() == State::Edit || grid.state() == State::Insert) grid.post();
    QStringList cells;
    const int f = grid.fieldIndex(field);
    for (int row = 0; row < grid.recordCount(); ++row) cells << grid.value(row, f).toString();
    return cells;
}

} // namespace

// State of the editor beyond what the session holds. The grid's dataset is a child of the form,
// and the access panel is handed the address of initSettings, so these settings have to stay here
// for as long as that panel lives.
struct TUserGrpForm::Private {
    QString pickerSql;
    QString masterTable = QStringLiteral("USERS");
    core::SettingsList initSettings;
    data::MemDataSet* accessTable = nullptr;
    TDocListGridForm* subGroupsPanel = nullptr;
    TDocListGridForm* accessPanel = nullptr;
    QMenu* subGroupMenu = nullptr;
    QMenu* accessMenu = nullptr;
    // The cells of each kind as loaded from the rights row; empty: nothing loaded (a new
    // group's defaults), so every kind is written from the grid.
    QList<QStringList> loadedCells;
    // True while RefuseWrongCell resets a cell, so that the change it makes itself isn't checked
    // and refused again.
    bool refusing = false;
};

TUserGrpForm::TUserGrpForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("UserGrpForm"),
                         {QStringLiteral("GRP"), QStringLiteral("G_KEY_ID"), QStringLiteral("GRP_KEY_GEN"),
                          QStringLiteral("G_USERNAME"), QStringLiteral("G_CHNG_DDATE"), QStringLiteral("Назва"),
                          {QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_SNAME")},
                          // Groups hold the rights of users: who may change them is decided by
                          // the right on users, not on any other table.
                          QStringLiteral("USERS")},
                         parent),
      ui(std::make_unique<Ui::TUserGrpForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("G_SNAME"));
    ui->LNameDBMemo->SetDataField(QStringLiteral("G_LNAME"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setStretchFactor(1, 3);

    d->accessTable = new data::MemDataSet(this);
    d->accessTable->setObjectName(QStringLiteral("Access_Table"));
    users::CreateAccessTable(*d->accessTable);
    // Checks a cell as soon as it changes. Changes in other columns, such as the table's name,
    // pass unchecked, and field names are compared without regard to case.
    connect(d->accessTable, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (!d->refusing && kindFields().contains(field, Qt::CaseInsensitive) &&
            !users::IsCellText(d->accessTable->asString(field)))
            RefuseWrongCell(field);
    });

    // The action is added to the form as well as to the menu: a shortcut such as Ctrl+R then works
    // while the menu is closed.
    const auto makeAction = [this](QMenu* menu, const char* name, const char* caption, const char* hint,
                                   const char* shortcut) {
        auto* action = core::NewWindowAction(this, name, caption, hint, shortcut);
        addAction(action);
        menu->addAction(action);
        return action;
    };
    d->subGroupMenu = new QMenu(this);
    d->subGroupMenu->setObjectName(QStringLiteral("SubGroupPopupMenu"));
    AddGrpAction = makeAction(d->subGroupMenu, "AddGrpAction", "Додати групу", "Додати групу до підлеглих", nullptr);
    DeleteGrpAction =
        makeAction(d->subGroupMenu, "DeleteGrpAction", "Стерти групу", "Стерти групу зі списку підлеглих", nullptr);
    // Both actions depend on the right to open GRP. While D1 doesn't exist the test gives false
    // instead of reaching through a null pointer.
    for (QAction* action : {AddGrpAction, DeleteGrpAction})
        core::SetActionUpdate(action, [] { return D1 && D1->CheckActionRight(QStringLiteral("GRP"), 1, core::akOpen); });
    core::SetActionExecute(AddGrpAction, [this] { AddSubGroup(); });
    core::SetActionExecute(DeleteGrpAction, [this] { DeleteSubGroup(); });

    d->accessMenu = new QMenu(this);
    d->accessMenu->setObjectName(QStringLiteral("AccessPopupMenu"));
    EditAccessAction =
        makeAction(d->accessMenu, "EditAccessAction", "Редагувати", "Редагувати права доступу", "Ctrl+O");
    UpdateColumnAction = makeAction(d->accessMenu, "UpdateColumnAction", "Змінити колонку", nullptr, "Ctrl+K");
    UpdateRowAction = makeAction(d->accessMenu, "UpdateRowAction", "Змінити весь рядок", nullptr, "Ctrl+R");
    core::SetActionExecute(EditAccessAction, [this] { EditAccess(); });
    core::SetActionExecute(UpdateColumnAction, [this] { UpdateColumn(); });
    core::SetActionExecute(UpdateRowAction, [this] { UpdateRow(); });
    // The rights may have changed since the group was opened, so the state of the subgroup actions
    // is worked out again whenever a menu is about to show.
    for (QMenu* menu : {d->subGroupMenu, d->accessMenu})
        connect(menu, &QMenu::aboutToShow, this, &TUserGrpForm::UpdateActions);
}

TUserGrpForm::~TUserGrpForm()
{
    // The panels go before the datasets they show.
    delete d->subGroupsPanel;
    // This panel was also given the address of the settings in d, so it has to go while d still
    // exists.
    delete d->accessPanel;
    // Comes after the panels because the subgroup panel shows a dataset that belongs to the
    // session.
    CloseSession();
}

data::MemDataSet* TUserGrpForm::SubGroups() const
{
    // Datasets are numbered in the order of the statements in OpenGroup: 1 is the subordinate
    // groups, 2 the rights row. Callers must expect null until a group has been opened.
    return Session() && Session()->ChildCount() >= 1 ? Session()->ClientDataSet(1) : nullptr;
}

data::MemDataSet* TUserGrpForm::RightsRows() const
{
    return Session() && Session()->ChildCount() >= 2 ? Session()->ClientDataSet(2) : nullptr;
}

data::MemDataSet* TUserGrpForm::AccessTable() const { return d->accessTable; }
TDocListGridForm* TUserGrpForm::SubGroupsPanel() const { return d->subGroupsPanel; }
TDocListGridForm* TUserGrpForm::AccessPanel() const { return d->accessPanel; }

void TUserGrpForm::UpdateActions()
{
    core::UpdateActions(QList<QAction*>{AddGrpAction, DeleteGrpAction});
}

// May be called again: the query, the master table and the settings are replaced each time, but
// the access panel is built once.
void TUserGrpForm::InitGroupForm(const QString& pickerSql, const QString& masterTable,
                                 const core::SettingsList& settings)
{
    d->pickerSql = pickerSql;
    d->masterTable = masterTable;
    d->initSettings = settings;
    if (d->accessPanel) return;
    TOpenArray fields{QStringLiteral("TableNameUkr")};
    TOpenArray captions{QStringLiteral("Таблиця")};
    TIntArr widths{225};
    // The three lists are matched by position, so every kind adds one entry to each. Three kinds,
    // for instance, would give four columns with widths 225, 70, 70, 70.
    for (const users::RightKindDef& kind : RightKindDefs()) {
        fields << QString::fromLatin1(kind.field);
        captions << QString::fromUtf8(kind.caption);
        widths << 70;
    }
    d->accessPanel = new TDocListGridForm(this);
    d->accessPanel->setObjectName(QStringLiteral("AccessPanel"));
    d->accessPanel->SetupListGrid(ui->AccessGB, fields, captions, widths, d->accessMenu, d->accessTable,
                                  EditAccessAction, nullptr, QStringLiteral("Access_Table"),
                                  QStringLiteral("TableNameOrig"), QString(), false, QString(), false,
                                  &d->initSettings);
}

// Can be called repeatedly on one editor. The order matters: old panel out, session opened,
// controls bound to the new record, new panel on the new dataset, then the grid filled from the
// rights row.
void TUserGrpForm::OpenGroup(db::Query* listDataSet, int groupKey, const core::SettingsList& settings)
{
    const QString key = QString::number(groupKey);
    // The panel leaves before the dataset it shows is made anew.
    delete d->subGroupsPanel;
    d->subGroupsPanel = nullptr;
    // Names and values of parameters pair up by position, one inner list per statement. For key 7
    // the values are {7}, {GRP, 7} and {7}.
    OpenSession(listDataSet, groupKey, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kGroupSql), QString::fromUtf8(kSubGroupSql),
                                       QString::fromLatin1(kRightsSql)),
                TStr2Array{{QStringLiteral("G_KEY_ID")},
                           {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")},
                           {QStringLiteral("U_GRP_ID")}},
                TStr2Array{{key}, {QStringLiteral("GRP"), key}, {key}});
    BindControls(this, Record());

    TOpenArray fields, captions;
    TIntArr widths;
    for (const auto& c : kSubGroupColumns) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
    d->subGroupsPanel = new TDocListGridForm(this);
    d->subGroupsPanel->setObjectName(QStringLiteral("SubGroupsPanel"));
    d->subGroupsPanel->SetupListGrid(ui->SubGroupsGB, fields, captions, widths, d->subGroupMenu, SubGroups(), nullptr,
                                     nullptr, QStringLiteral("GRP"), QStringLiteral("TG_KEY_ID"), QString(), false,
                                     QString(), true, &Settings());
    LoadRights();
    UpdateActions();
}

// Without a rights row the list stays empty and the cells are filled from that. The snapshot is
// taken in this case too, which is why WriteDetails tests for a missing row separately.
void TUserGrpForm::LoadRights()
{
    QStringList rights;
    data::MemDataSet* rows = RightsRows();
    if (rows && rows->isActive() && rows->recordCount() > 0) {
        // When several rows were loaded, the first one's strings count.
        for (const users::RightKindDef& kind : RightKindDefs())
            rights << rows->value(0, rows->fieldIndex(QString::fromLatin1(kind.column))).toString();
    }
    users::LoadRightCells(*d->accessTable, rights);
    TakeRightsSnapshot();
}

// Stores one list of cells per kind, so that the position in loadedCells equals the position of
// the kind in RightKindDefs.
void TUserGrpForm::TakeRightsSnapshot()
{
    d->loadedCells.clear();
    for (const QString& field : kindFields()) d->loadedCells << kindCells(*d->accessTable, field);
}

bool TUserGrpForm::KindChanged(int kind)
{
    // A kind without a snapshot counts as changed. After FillDefaultRights the snapshot is empty,
    // so every kind gets written.
    if (kind < 0 || kind >= d->loadedCells.size()) return true;
    return kindCells(*d->accessTable, QString::fromLatin1(RightKindDefs()[kind].field)) != d->loadedCells[kind];
}

// Dropping the snapshot marks the defaults as unsaved: RightsChanged reports a change until a save
// or a new load takes a fresh one.
void TUserGrpForm::FillDefaultRights()
{
    users::FillDefaultRightCells(*d->accessTable);
    d->loadedCells.clear();
}

QString TUserGrpForm::EncodeRights(const QString& kindField) { return users::EncodeRights(*d->accessTable, kindField); }

bool TUserGrpForm::RightsChanged()
{
    // kRightKindCount has to agree with the number of RightKindDefs. If it were larger, the
    // surplus positions would have no snapshot and the grid would always seem changed.
    for (int k = 0; k < core::kRightKindCount; ++k)
        if (KindChanged(k)) return true;
    return false;
}

void TUserGrpForm::PrepareNewGroup(bool fillDefaults)
{
    data::MemDataSet* group = Group();
    if (!group) return;
    // An open edit is dropped before the loaded row is thrown away. The appended row starts blank,
    // so even a copy needs a new name.
    group->cancel();
    group->emptyDataSet();
    group->append();
    group->setValue(QStringLiteral("G_MASTER_TABLE"), d->masterTable);
    group->setValue(QStringLiteral("G_PERIOD_ID"), 0);
    group->setValue(QStringLiteral("G_MF_ID"), Settings().value(QStringLiteral("M_KEY_ID")).toInt());
    group->setValue(QStringLiteral("G_CHILD_COUNT"), 0);
    group->setValue(QStringLiteral("G_ACTIVE"), -1);
    // The detail rows stay, which is what makes this a copy, but lose their own keys. With the old
    // keys they would still stand for the rows of the group they were copied from.
    if (data::MemDataSet* subGroups = SubGroups())
        TD1::SetFieldsOnAllRows(*subGroups, {QStringLiteral("TG_KEY_ID")}, {QVariant()});
    if (data::MemDataSet* rights = RightsRows())
        TD1::SetFieldsOnAllRows(*rights, {QStringLiteral("U_KEY_ID"), QStringLiteral("U_GRP_ID")},
                                {QVariant(), QVariant()});
    // Without defaults the grid and its snapshot stay as loaded, and the strings copied in the
    // rights row are kept for the kinds left untouched.
    if (fillDefaults) FillDefaultRights();
}

// The name comes first, so an empty one is told and focused before the question of the
// administrator arises. A missing or empty record is treated like an empty name.
bool TUserGrpForm::CheckFields()
{
    data::MemDataSet* group = Group();
    if (!group || group->isEmpty() || TD1::IsFieldEmpty(*group, QStringLiteral("G_SNAME"))) {
        TD1::FocusControl(ui->SNameDBEdit);
        core::messageDlg(QStringLiteral("Не заповнені обов’язкові поля"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    // A group is an administrator's to make and to change, its name and description as
    // much as its rights and subgroups: its members work under what it says.
    return users::AdministratorWorking(Settings());
}

// Runs with the key under which the group is stored, which for a new group isn't known any
// earlier. This key goes into TG_MASTER_ID and U_GRP_ID of the details.
void TUserGrpForm::WriteDetails(int key, db::Query& aux)
{
    if (data::MemDataSet* subGroups = SubGroups())
        Session()->WriteDetail(key, QStringLiteral("GRP"), QStringLiteral("TG_MASTER_TABLE"), *subGroups,
                               QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_KEY_ID"), QStringLiteral("TBL_GRP"), aux,
                               D1->WriteQuery(), {}, {});
    data::MemDataSet* rights = RightsRows();
    if (!rights) return;
    // A kind whose cells the user left as loaded keeps its stored string as it is; the
    // others are written from the grid.
    const bool fresh = rights->isEmpty();
    QStringList columns;
    QStringList strings;
    int k = 0;
    for (const users::RightKindDef& kind : RightKindDefs()) {
        // With no rights row yet, every kind is encoded even if its cells match the snapshot;
        // otherwise the new row would lack the strings of the untouched kinds.
        if (fresh || KindChanged(k)) {
            columns << QString::fromLatin1(kind.column);
            strings << EncodeRights(QString::fromLatin1(kind.field));
        }
        ++k;
    }
    if (!columns.isEmpty()) {
        // LoadRights reads the first row, so the strings must go back into that same row when
        // several were loaded.
        rights->first();
        if (rights->isEmpty()) rights->append();
        else rights->edit();
        for (int i = 0; i < columns.size(); ++i) rights->setValue(columns[i], strings[i]);
        rights->post();
    }
    // Called even when no kind changed, because a copied rights row with cleared keys still has to
    // be stored for the new group. Such a row is tied to its group by U_GRP_ID, so no column for a
    // master table is passed.
    Session()->WriteDetail(key, QString(), QString(), *rights, QStringLiteral("U_GRP_ID"), QStringLiteral("U_KEY_ID"),
                           QStringLiteral("USERS"), aux, D1->WriteQuery(), {}, {});
}

// What is stored now is what a later change is measured by.
void TUserGrpForm::AfterSave(int) { TakeRightsSnapshot(); }

// The grid's dataset isn't part of the session, so its changes are asked for separately.
bool TUserGrpForm::HasUnsavedChanges() { return TDirectoryEditForm::HasUnsavedChanges() || RightsChanged(); }

void TUserGrpForm::RefuseWrongCell(const QString& field)
{
    // Raised before the message, since setValue below announces a change of the same field.
    d->refusing = true;
    core::messageDlg(QStringLiteral("Виберіть значення зі списку"), core::MsgKind::Error, core::mbOK);
    // A value can be set only in a row under edit. If the wrong value came from an edit still
    // open, that edit is used as it is.
    if (d->accessTable->state() == data::MemDataSet::State::Browse) d->accessTable->edit();
    d->accessTable->setValue(field, users::CellNotSet());
    d->refusing = false;
}

void TUserGrpForm::EditAccess()
{
    if (!users::AdministratorWorking(Settings())) return;
    data::MemDataSet& grid = *d->accessTable;
    if (grid.isEmpty()) return;
    // The dialog works directly on the current row. Opening the edit beforehand lets cancel bring
    // back all its cells at once, while post keeps them together.
    grid.edit();
    TAccessRowForm form(this);
    form.BindRow(grid.asString(QStringLiteral("TableNameUkr")), &grid, Settings(), kindFields());
    if (core::execModal(form) == QDialog::Accepted) grid.post();
    else grid.cancel();
}

void TUserGrpForm::UpdateColumn()
{
    if (!users::AdministratorWorking(Settings())) return;
    data::MemDataSet& grid = *d->accessTable;
    QStringList targets;
    for (const users::RightKindDef& kind : RightKindDefs()) targets << QString::fromUtf8(kind.caption);
    TAccessColumnForm form(this);
    form.SetChoices(QString(), QString(), Settings(), targets, users::CellTexts());
    if (core::execModal(form) != QDialog::Accepted) return;
    // The captions were listed in the order of RightKindDefs, so the position of the chosen one is
    // also the index of its kind. A choice that matches no caption changes nothing.
    const int at = targets.indexOf(form.ChosenTarget());
    if (at < 0) return;
    const QString field = QString::fromLatin1(RightKindDefs()[at].field);
    // The loop leaves the grid at its end, so the current row is remembered and restored. Controls
    // are off meanwhile, to keep the panel from following every step.
    const int current = grid.recNo();
    grid.disableControls();
    for (grid.first(); !grid.eof(); grid.next()) {
        grid.edit();
        grid.setValue(field, form.ChosenValue());
        grid.post();
    }
    grid.setRecNo(current);
    grid.enableControls();
}

void TUserGrpForm::UpdateRow()
{
    if (!users::AdministratorWorking(Settings())) return;
    data::MemDataSet& grid = *d->accessTable;
    if (grid.isEmpty()) return;
    TAccessColumnForm form(this);
    // The one target offered is the table of the current row, so the answer is used for its value
    // alone, which then goes into every kind of that row.
    form.SetChoices(QString(), QString(), Settings(), {grid.asString(QStringLiteral("TableNameUkr"))},
                    users::CellTexts());
    if (core::execModal(form) != QDialog::Accepted) return;
    grid.edit();
    for (const QString& field : kindFields()) grid.setValue(field, form.ChosenValue());
    grid.post();
}

void TUserGrpForm::AddSubGroup()
{
    data::MemDataSet* subGroups = SubGroups();
    data::MemDataSet* group = Group();
    if (!subGroups || !group || !D2) return;
    // An empty record gives key 0, the same key that OpenGroup takes for a group not stored yet.
    const int key = group->isEmpty() ? 0 : group->asInteger(QStringLiteral("G_KEY_ID"));
    int chosen = 0;
    try {
        D2->PickNestedGroup(d->pickerSql, d->masterTable, key, 0, subGroups, chosen, Settings());
    } catch (const AbortError&) {
        return;   // the refusal was shown
    }
    // The key stays 0 when nothing was picked, and the list is left as it was.
    if (chosen == 0) return;
    QStringList names;
    // The new row doesn't come from the joined query, so the columns shown in the panel are looked
    // up here. If the lookup returns too few values, value() supplies empty texts and the count
    // becomes 0.
    D1->LookupFields(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID")}, {chosen},
                     {QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME"), QStringLiteral("G_CHILD_COUNT")}, names);
    subGroups->append();
    subGroups->setValue(QStringLiteral("G_KEY_ID"), chosen);
    // This is the link that gets stored. TG_MASTER_ID is left unset, as WriteDetails supplies the
    // group's key at the save.
    subGroups->setValue(QStringLiteral("TG_GRP_ID"), chosen);
    subGroups->setValue(QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("GRP"));
    subGroups->setValue(QStringLiteral("G_SNAME"), names.value(0));
    subGroups->setValue(QStringLiteral("G_LNAME"), names.value(1));
    subGroups->setValue(QStringLiteral("G_CHILD_COUNT"), names.value(2).toInt());
    subGroups->post();
}

// Takes the row out of the dataset in memory; the group itself isn't touched, and the links are
// written with the next save.
void TUserGrpForm::DeleteSubGroup()
{
    data::MemDataSet* subGroups = SubGroups();
    if (subGroups && !subGroups->isEmpty()) subGroups->remove();
}
