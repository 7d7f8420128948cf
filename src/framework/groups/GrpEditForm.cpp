/*
 * Runs a modal editor over an edit session of two tables: the group's own record (table 0) and the
 * rows nesting other groups in it (table 1). SetContext stores the host's values, OpenGroup loads
 * the session and binds the controls to it, and NewGroup, which needs an opened session, swaps the
 * loaded record for a blank one. Typing, the check box and the nested list change only the session
 * in memory. SaveGroup checks it and writes both tables in one transaction, and the closing paths
 * rest on its result: a false return leaves the dialog open.
 */
#include "framework/groups/GrpEditForm.h"
#include "core/startup/LostWork.h"
#include "ui_GrpEditForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace {

// With key 0 this is expected to bring no record; the editor then works on the row that NewGroup
// appends.
const char* const kGroupSql = "SELECT * FROM GRP G  WHERE (G.G_KEY_ID=:G_KEY_ID)  ORDER BY G_KEY_ID";
// Each row carries both the link (TG_ fields) and the nested group's own fields (G_ fields), so
// the list can show names while the save writes links. The LEFT JOIN keeps a link whose group
// record is gone, with its G_ fields null.
const char* const kSubGroupSql =
    "SELECT TG.*, G.* FROM TBL_GRP TG  LEFT JOIN GRP G ON (G.G_KEY_ID=TG_GRP_ID)  WHERE (TG.TG_KEY_ID=:TG_KEY_ID)  OR "
    "((TG.TG_MASTER_ID=:TG_MASTER_ID) AND  (TG.TG_MASTER_TABLE=:TG_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";

// The nested groups as the list shows them.
const struct {
    // Field names are plain ASCII and titles are UTF-8, which is why OpenGroup converts the two
    // differently.
    const char* field;
    const char* title;
    int width;
} kSubGroupColumns[] = {
    {"G_KEY_ID", "Т", 10}, {"G_SNAME", "Назва", 120}, {"G_LNAME", "Опис", 200}, {"G_CHILD_COUNT", "Підлеглих", 80}};

} // namespace

// State kept between the host's calls. SetContext and OpenGroup fill it; SaveGroup reads it back
// long after those calls returned.
struct TGrpEditForm::Private {
    TClientDS* session = nullptr;
    QString groupSql;
    // The table whose records the group collects, not the table holding nested links: those rows
    // carry GRP as their master table.
    QString masterTable;
    int periodId = 0;
    int parentGroup = 0;
    core::SettingsList settings;
    // Belongs to the host and may be null. It is used again in SaveGroup, so it must live as long
    // as the editor can save.
    db::Query* listDataSet = nullptr;
    // Changed by a save only after the commit, so a failed write leaves the former key.
    int key = 0;
    data::MemDataSetModel* subGroupModel = nullptr;
    // Connections to the session's datasets, kept so that they can be cut before a reopening and
    // before destruction.
    QList<QMetaObject::Connection> groupLinks;
    QMenu* subGroupMenu = nullptr;
    QAction* addSubGroup = nullptr;
    QAction* deleteSubGroup = nullptr;
    // True only while ShowActive moves the check box; the click handler leaves the record alone
    // during that time.
    bool showing = false;
    // Once true, done closes without asking about unsaved changes.
    bool closing = false;
};

TGrpEditForm::TGrpEditForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TGrpEditForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("GrpEditForm"));
    d->session = new TClientDS(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("G_SNAME"));
    ui->LNameDBMemo->SetDataField(QStringLiteral("G_LNAME"));
    connect(ui->SaveBtn, &QAbstractButton::clicked, this, &TGrpEditForm::SaveBtnClick);
    connect(ui->CancelBtn, &QAbstractButton::clicked, this, &TGrpEditForm::CancelBtnClick);
    connect(ui->HelpBtn, &QAbstractButton::clicked, this, &TGrpEditForm::HelpBtnClick);
    core::updateHelpControl(ui->HelpBtn);
    // The check box stands for -1 (active) and 0 in G_ACTIVE.
    connect(ui->ActiveDBCheckBox, &QAbstractButton::clicked, this, [this](bool checked) {
        // Group is fetched at each click, because OpenGroup may have loaded other tables since the
        // connection was made.
        data::MemDataSet* group = Group();
        if (d->showing || !group || !group->isActive()) return;
        // A row at rest has to enter edit mode before it takes a value. A row NewGroup has just
        // appended takes values directly, as NewGroup itself does.
        if (group->state() == data::MemDataSet::State::Browse) group->edit();
        group->setValue(QStringLiteral("G_ACTIVE"), checked ? -1 : 0);
    });

    d->subGroupMenu = new QMenu(this);
    d->subGroupMenu->setObjectName(QStringLiteral("SubGroupPopupMenu"));
    d->addSubGroup = d->subGroupMenu->addAction(QStringLiteral("Додати групу"));
    d->addSubGroup->setObjectName(QStringLiteral("AddSubGroupAction"));
    d->addSubGroup->setToolTip(QStringLiteral("Додати групу до підлеглих"));
    d->deleteSubGroup = d->subGroupMenu->addAction(QStringLiteral("Стерти групу"));
    d->deleteSubGroup->setObjectName(QStringLiteral("DeleteSubGroupAction"));
    d->deleteSubGroup->setToolTip(QStringLiteral("Стерти групу зі списку підлеглих"));
    // Adding asks for the right to create and deleting for the rights to edit and save, both on
    // GRP. Without D1 or a loaded nested list the checks stop early and the action is off.
    core::SetActionUpdate(d->addSubGroup, [this] {
        return D1 && SubGroups() && D1->CheckActionRight(QStringLiteral("GRP"), 1, core::akNew, SubGroups());
    });
    core::SetActionUpdate(d->deleteSubGroup, [this] {
        return D1 && SubGroups() &&
               D1->CheckActionRight(QStringLiteral("GRP"), 1, core::akEdit | core::akSave, SubGroups());
    });
    core::SetActionExecute(d->addSubGroup, [this] { AddSubGroup(); });
    core::SetActionExecute(d->deleteSubGroup, [this] { DeleteSubGroup(); });
    // Rights and the current row may have changed since the last update, so both actions are
    // judged again just before the menu appears.
    connect(d->subGroupMenu, &QMenu::aboutToShow, this, &TGrpEditForm::UpdateActions);
    ui->SubGroupsGrid->addAction(d->addSubGroup);
    ui->SubGroupsGrid->addAction(d->deleteSubGroup);
    // Qt sends this signal only under the CustomContextMenu policy. For a scroll area the position
    // is relative to the viewport, hence the mapping through it and not through the grid.
    connect(ui->SubGroupsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        d->subGroupMenu->popup(ui->SubGroupsGrid->viewport()->mapToGlobal(pos));
    });
    ui->SubGroupsGrid->verticalHeader()->setVisible(false);
}

TGrpEditForm::~TGrpEditForm()
{
    // The session is a child object of the form, so Qt destroys it after ui and d are already
    // gone. A dataset signal sent at that point would run ShowActive or UpdateActions on freed
    // members.
    for (const auto& c : std::as_const(d->groupLinks)) disconnect(c);
}

TClientDS* TGrpEditForm::Session() const { return d->session; }
data::MemDataSet* TGrpEditForm::Group() const { return d->session->ClientDataSet(0); }
data::MemDataSet* TGrpEditForm::SubGroups() const
{
    // Index 0 is the group and index 1 its nested list. The result is null while the session has
    // no child table, so callers that may run before OpenGroup must test it.
    return d->session->ChildCount() >= 1 ? d->session->ClientDataSet(1) : nullptr;
}
QAction* TGrpEditForm::AddSubGroupAction() const { return d->addSubGroup; }
QAction* TGrpEditForm::DeleteSubGroupAction() const { return d->deleteSubGroup; }
QMenu* TGrpEditForm::SubGroupMenu() const { return d->subGroupMenu; }
int TGrpEditForm::Key() const { return d->key; }

// Only stores the values. Call it before NewGroup, which copies the table, the period and the firm
// into the blank record.
void TGrpEditForm::SetContext(const QString& groupSql, const QString& masterTable, int periodId,
                              const core::SettingsList& settings, int parentGroup)
{
    d->groupSql = groupSql;
    d->masterTable = masterTable;
    d->periodId = periodId;
    d->settings = settings;
    d->parentGroup = parentGroup;
}

void TGrpEditForm::OpenGroup(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // These replace the settings given to SetContext, so NewGroup and the user name written by
    // SaveGroup come from the latest call.
    d->settings = settings;
    d->listDataSet = listDataSet;
    d->key = key;
    // Without this a second opening would leave the old connections beside the new ones, and each
    // change would be handled twice.
    for (const auto& c : std::as_const(d->groupLinks)) disconnect(c);
    d->groupLinks.clear();
    // Parameter names and values pair up by position, one list for each statement. For key 7 the
    // first gets G_KEY_ID=7, the second TG_MASTER_TABLE=GRP and TG_MASTER_ID=7.
    d->session->OpenTables(
        D1->Database(), D1->ReadTransaction(),
        TClientDS::MakeSqlList(QString::fromLatin1(kGroupSql), QString::fromUtf8(kSubGroupSql)),
        TClientDS::MakeRows2({QStringLiteral("G_KEY_ID")}, {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")}),
        TClientDS::MakeRows2({QString::number(key)}, {QStringLiteral("GRP"), QString::number(key)}));

    data::MemDataSet* group = Group();
    ui->SNameDBEdit->SetDataSource(group);
    ui->LNameDBMemo->SetDataSource(group);
    for (auto signal : {&data::MemDataSet::afterScroll, &data::MemDataSet::rowsReset})
        d->groupLinks << connect(group, signal, this, &TGrpEditForm::ShowActive);
    d->groupLinks << connect(group, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // An empty field name is taken as a change that may touch any field, so the check box is
        // refreshed for it too.
        if (field.isEmpty() || field.compare(QStringLiteral("G_ACTIVE"), Qt::CaseInsensitive) == 0) ShowActive();
    });
    // The signals were connected after the tables were opened, so the first display has to be
    // asked for.
    ShowActive();

    // The nested groups' list.
    delete d->subGroupModel;
    // The model is built on one dataset, so each opening gets a new one in place of the deleted
    // one.
    d->subGroupModel = new data::MemDataSetModel(SubGroups(), this);
    QList<data::MemDataSetModel::Column> columns;
    for (const auto& c : kSubGroupColumns)
        columns << data::MemDataSetModel::Column{QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width};
    d->subGroupModel->setColumns(columns);
    ui->SubGroupsGrid->setModel(d->subGroupModel);
    // Must follow setModel, which gives the view a new selection model; a binding made earlier
    // would follow the old one.
    d->subGroupModel->bindSelection(ui->SubGroupsGrid->selectionModel());
    for (int i = 0; i < columns.size(); ++i) ui->SubGroupsGrid->setColumnWidth(i, columns[i].width);
    // The right checks are given the nested dataset, so the actions are judged again when its
    // current row or its rows change.
    d->groupLinks << connect(SubGroups(), &data::MemDataSet::afterScroll, this, &TGrpEditForm::UpdateActions);
    d->groupLinks << connect(SubGroups(), &data::MemDataSet::rowsReset, this, &TGrpEditForm::UpdateActions);
    UpdateActions();
}

void TGrpEditForm::NewGroup()
{
    data::MemDataSet* group = Group();
    if (!group) return;
    // A pending edit is dropped and the loaded rows are cleared first, so that the blank row is
    // the only one. G_KEY_ID is left unset and reads as 0, which SaveGroup takes to mean a new
    // group.
    group->cancel();
    group->emptyDataSet();
    group->append();
    group->setValue(QStringLiteral("G_MASTER_TABLE"), d->masterTable);
    group->setValue(QStringLiteral("G_PERIOD_ID"), d->periodId);
    group->setValue(QStringLiteral("G_MF_ID"), d->settings.value(QStringLiteral("M_KEY_ID")).toInt());
    group->setValue(QStringLiteral("G_CHILD_COUNT"), 0);
    group->setValue(QStringLiteral("G_ACTIVE"), -1);
    ShowActive();
}

void TGrpEditForm::ShowActive()
{
    data::MemDataSet* group = Group();
    d->showing = true;
    // Only -1 counts as active: 0, an unset value and an empty dataset all show as unchecked.
    ui->ActiveDBCheckBox->setChecked(group && !group->isEmpty() && group->asInteger(QStringLiteral("G_ACTIVE")) == -1);
    d->showing = false;
}

void TGrpEditForm::UpdateActions() { core::UpdateActions(QList<QAction*>{d->addSubGroup, d->deleteSubGroup}); }

// The order matters: right, typed text, name and ring are checked before StartWrite, so a refusal
// there leaves the database untouched. The record is written before its links, because the links
// need its key.
bool TGrpEditForm::SaveGroup()
{
    // Groups are written under the right on groups themselves.
    if (!D1->CheckActionRight(QStringLiteral("GRP"), 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(d->settings) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    data::MemDataSet* group = Group();
    if (!group) return false;
    // What the controls hold goes into the record before anything is checked.
    if (!d->session->CommitTypedForSave()) return false;
    if (group->isEmpty() || TD1::IsFieldEmpty(*group, QStringLiteral("G_SNAME"))) {
        TD1::FocusControl(ui->SNameDBEdit);
        return false;
    }
    // 0 for a new group. After WriteMaster the same variable serves as the written group's key for
    // the nested rows, the parent link and the host's list.
    int key = group->asInteger(QStringLiteral("G_KEY_ID"));
    // A group saved under a parent it is not in yet must not close a ring.
    bool linkToParent = false;
    if (d->parentGroup != 0) {
        // A new group cannot have a link yet, so the query is skipped. For group 7 under parent 5,
        // a count of 1 means the link exists and no second row is inserted.
        linkToParent = key == 0 ||
                       D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM TBL_GRP WHERE TG_MASTER_TABLE='GRP' AND "
                                                      "TG_MASTER_ID=:P AND TG_GRP_ID=:K"),
                                       {QStringLiteral("P"), QStringLiteral("K")}, {d->parentGroup, key},
                                       QStringLiteral("N"), QMetaType::Int)
                               .toInt() == 0;
        if (linkToParent && key != 0) {
            try {
                if (D2) D2->CheckGroupCycle(d->parentGroup, nullptr, key);
            } catch (const AbortError&) {
                // CheckGroupCycle has shown its own message before throwing, so nothing more is
                // said here.
                return false;
            }
        }
    }
    try {
        D1->StartWrite();
        // WriteMaster and WriteDetail each work with two queries, this one and D1's shared write
        // query.
        auto aux = D1->NewWriteQuery();
        if (!d->session->WriteMaster(D1->GetCurrentUserName(d->settings), d->periodId, QStringLiteral("GRP_KEY_GEN"),
                                     QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_USERNAME"),
                                     QStringLiteral("G_KEY_ID"), QStringLiteral("G_CHNG_DDATE"), QStringLiteral("GRP"), {},
                                     QString(), D1->WriteQuery(), *aux, *group, key)) {
            // Refused after its own question: nothing written, nothing typed lost.
            D1->RollbackWrite();
            return false;
        }
        if (data::MemDataSet* subGroups = SubGroups())
            d->session->WriteDetail(key, QStringLiteral("GRP"), QStringLiteral("TG_MASTER_TABLE"), *subGroups,
                                    QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_KEY_ID"), QStringLiteral("TBL_GRP"),
                                    *aux, D1->WriteQuery(), {}, {});
        // The parent is the master of the link and this group its member: parent 5 and key 12 give
        // the row GRP, 5, 12.
        if (linkToParent)
            D1->InsertRecord(QStringLiteral("TBL_GRP"),
                             {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                             {QStringLiteral("GRP"), d->parentGroup, key}, false);
        D1->CommitWrite();
        d->key = key;
        // The drop-down group trees of the editors are kept for the session: the next one
        // is read again, with this group in it.
        const QString tree = QStringLiteral("GRP-") + d->masterTable;
        D1->DropPickTreeCache(tree, QStringLiteral("0"));
        // A tree may be cached both under period 0 and under the group's own period; either would
        // lack the saved group.
        if (d->periodId != 0) D1->DropPickTreeCache(tree, QString::number(d->periodId));
        if (d->listDataSet) D1->ReopenAndLocate(QStringLiteral("G_KEY_ID"), key, true, d->listDataSet);
    } catch (const db::DbError& e) {
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        // Errors other than DbError, AbortError among them, must not leave the write transaction
        // open; the caller still receives them.
        D1->RollbackWrite();
        throw;
    }
    return true;
}

void TGrpEditForm::SaveBtnClick()
{
    if (SaveGroup()) {
        d->closing = true;
        // Calls the base directly, past the override below, as there is nothing left to ask after
        // a save.
        QDialog::done(Accepted);
    }
}

// Goes through the override, so unsaved changes are asked about.
void TGrpEditForm::CancelBtnClick() { done(Rejected); }

void TGrpEditForm::HelpBtnClick()
{
    if (D2) D2->ShowHelpTopic(QStringLiteral("GrpEditForm"));
}

void TGrpEditForm::AddSubGroup()
{
    data::MemDataSet* subGroups = SubGroups();
    data::MemDataSet* group = Group();
    if (!subGroups || !group || !D2) return;
    int chosen = 0;
    // An unsaved group passes as 0. The ring check then has no parent to walk from, but a group
    // already in the list is still refused.
    const int key = group->isEmpty() ? 0 : group->asInteger(QStringLiteral("G_KEY_ID"));
    try {
        D2->PickNestedGroup(d->groupSql, d->masterTable, key, d->periodId, subGroups, chosen, d->settings);
    } catch (const AbortError&) {
        return;   // the refusal was shown
    }
    // The picker was closed without a choice.
    if (chosen == 0) return;
    QStringList names;
    D1->LookupFields(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID")}, {chosen},
                     {QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME"), QStringLiteral("G_CHILD_COUNT")}, names);
    // The row lives only in the session until SaveGroup hands it to WriteDetail. TG_MASTER_ID
    // stays unset because a new group has no key yet.
    subGroups->append();
    // CheckGroupCycle finds duplicates by G_KEY_ID while the link stores TG_GRP_ID, so both must
    // hold the chosen key.
    subGroups->setValue(QStringLiteral("G_KEY_ID"), chosen);
    subGroups->setValue(QStringLiteral("TG_GRP_ID"), chosen);
    subGroups->setValue(QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("GRP"));
    // Values come in the order the fields were asked for; value() gives an empty string past the
    // end, so a group not found shows blank with 0 nested.
    subGroups->setValue(QStringLiteral("G_SNAME"), names.value(0));
    subGroups->setValue(QStringLiteral("G_LNAME"), names.value(1));
    subGroups->setValue(QStringLiteral("G_CHILD_COUNT"), names.value(2).toInt());
    subGroups->post();
    UpdateActions();
}

void TGrpEditForm::DeleteSubGroup()
{
    data::MemDataSet* subGroups = SubGroups();
    if (!subGroups || subGroups->isEmpty()) return;
    // Takes the group off this list only; its own GRP record is not touched here.
    subGroups->remove();
    UpdateActions();
}

// Escape and the window's close button arrive here too, through QDialog::reject, so they get the
// same question as Cancel.
void TGrpEditForm::done(int result)
{
    // Asking whether anything changed never stores what was typed, so no text keeps the
    // editor from closing.
    // With the database lost no save can succeed: nothing is offered.
    if (d->closing || result == Accepted || core::DatabaseLost() || !d->session->HasUnsavedChanges()) {
        QDialog::done(result);
        return;
    }
    switch (core::messageDlg(QStringLiteral("Були внесені зміни !\n\rЗаписати?"), core::MsgKind::Confirmation,
                             core::mbYesNoCancel)) {
    case core::mrYes:
        // Closes only once the group is written; a refused save keeps the editor open.
        if (SaveGroup()) {
            d->closing = true;
            QDialog::done(Accepted);
        }
        return;
    case core::mrNo:
        d->closing = true;
        QDialog::done(result);
        return;
    // Cancel keeps the editor open with its changes.
    default:
        return;
    }
}

void TGrpEditForm::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the main key as Return and the keypad one as Enter; Ctrl with either saves.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        SaveBtnClick();
        // Passing the event on as well would let QDialog press its default button after the save.
        return;
    }
    QDialog::keyPressEvent(event);
}
