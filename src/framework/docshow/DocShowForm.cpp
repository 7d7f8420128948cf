/*
 * Lists documents of the view ALLDOCS in a dialog and runs actions on the focused row. The filter
 * and settings are kept in Private; LoadDocuments turns them into a statement through docshow,
 * opens the shared query and refreshes the panel and the actions. Actions read their table and key
 * back from that query through RowTable and RowKey, so they follow the row in focus. TD2's entry
 * points go through showViewer, which calls CreateGrid, then ShowDocument, then runs the dialog; a
 * form without CreateGrid still loads and counts its rows.
 */
#include "framework/docshow/DocShowForm.h"
#include "ui_DocShowForm.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/docshow/DocShowSql.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace {

// The first item of the table box. It is no table's caption, so KindTable turns it into an empty
// name and the list is not narrowed.
const char kAllTables[] = "+ Всі";

// One grid column. CreateGrid splits these entries into three parallel lists, so field, caption
// and width stay together here.
struct Column {
    const char* field;
    const char* caption;
    int width;
};
const Column kColumns[] = {
    {"QACTIVE", "А", 10},        {"FTABLENAME", "Документ", 140}, {"QNUMBER", "Номер", 80},
    {"QDATE", "Дата", 80},       {"F_SNAME", "Фірма", 150},       {"QTOTAL", "Всього", 80},
    {"SLAVE_ID", "Підлеглих #", 80}, {"M_SNAME", "Наша фірма", 100}, {"PD_SNAME", "Період", 100},
};

// Documents of these tables have no editor that works on a copy in the bin or outside
// their own list; the viewer tells the user to restore them first.
const char* const kRestoreFirstTables[] = {"DOV", "STAND", "CAD_STAND"};

QString restoreFirstText()
{
    return QStringLiteral("Для редагування документу необхідно його відновити та редагувати як звичайний документ");
}

} // namespace

struct TDocShowForm::Private {
    core::SettingsList settings;
    TD1::LinkedDocsFilter filter;
    QString slaveTable;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QMenu* popup = nullptr;
    // In the order of the definitions in the constructor, which picks the select, open and help
    // actions by position.
    QList<QAction*> actions;
    QAction* selectAction = nullptr;
    QAction* openAction = nullptr;
    // True while FillTableBox changes the box, so that TableBoxChanged ignores the signals this
    // causes.
    bool filling = false;
};

TDocShowForm::TDocShowForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDocShowForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    d->query = D1->CreateQuery(this, QStringLiteral("DocDS"));
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));

    // One entry describes one action; the loop below turns it into a window action, a popup item
    // and its callbacks. With rights left at 0 no refusal text is attached.
    struct ActionDef {
        const char* name;
        const char* caption;
        const char* shortcut;
        std::function<bool()> enabled;
        std::function<void()> execute;
        unsigned rights = 0;   // the kinds the row's table must grant; told when refused
    };
    // The order matters: entry 0 becomes selectAction, entry 1 openAction, and the last one is
    // passed to updateHelpControl. A new entry belongs between the second and the last, or the
    // indexes below must change too.
    const ActionDef defs[] = {
        {"SelectDocAction", "ВИБРАТИ", nullptr, [this] { return RowRight(core::akEdit); },
         [this] { SelectDocument(); }, core::akEdit},
        {"OpenDocAction", "Відкрити", "Ctrl+O",
         [this] {
             // Tables that open only after restoring count as openable here although no editor is
             // looked up for them, so the user can run the action and read the message of
             // RunDocumentAction.
             const QString table = RowTable();
             return d->filter.allowActions && RowRight(core::akEdit) &&
                    (OpensOnlyRestored(table) || !framework::EditorOfTable(table).isEmpty());
         },
         [this] { RunDocumentAction(DocAction::Open); }, core::akEdit},
        {"DeleteDocAction", "Стерти", "Ctrl+Del",
         [this] { return d->filter.allowActions && RowRight(core::akDelete); }, [this] { DeleteDocument(); },
         core::akDelete},
        {"HistoryDocAction", "Історія", "Ctrl+H", [this] { return RowRight(core::akEdit); },
         [this] { ShowHistory(); }, core::akEdit},
        {"SlaveDocsAction", "Підлеглі документи", nullptr,
         [this] {
             // The presence of the field is tested before it is read, and a count of 0 keeps the
             // action off, since there would be nothing to list.
             return RowRight(core::akEdit) && d->query->fieldIndex(QStringLiteral("SLAVE_ID")) >= 0 &&
                    d->query->field(QStringLiteral("SLAVE_ID")).asInteger() > 0;
         },
         [this] { ShowSlaves(); }},
        {"HelpAction", "Довідка", nullptr, [] { return core::applicationHelpAvailable(); },
         [this] {
             if (D2) D2->ShowHelpTopic(objectName());
         }},
    };
    for (const ActionDef& def : defs) {
        auto* action = core::NewWindowAction(this, def.name, def.caption, nullptr, def.shortcut);
        addAction(action);
        d->popup->addAction(action);
        core::SetActionUpdate(action, def.enabled);
        // Its key in the list says why the rights of the row's table keep it off.
        if (def.rights)
            core::SetActionRefusal(action, [this, kinds = def.rights] {
                // The table is looked up when the reason is asked for, not when the action is
                // made, because it depends on the focused row. An empty list gives no reason.
                const QString table = RowTable();
                return table.isEmpty() ? QString() : core::RightRefusal(table, kinds);
            });
        // The function is copied into the lambda because defs is local to the constructor and is
        // gone by the time the action runs. UpdateActions follows since the action may have
        // changed the row or the list.
        core::SetActionExecute(action, [this, execute = def.execute] {
            execute();
            UpdateActions();
        });
        d->actions << action;
    }
    d->selectAction = d->actions.at(0);
    d->openAction = d->actions.at(1);
    // Hidden until ShowSelectAction, so plain viewing does not offer a choice.
    d->selectAction->setVisible(false);
    core::updateHelpControl(d->actions.constLast());
    connect(d->popup, &QMenu::aboutToShow, this, &TDocShowForm::UpdateActions);
    // The signal also fires when code changes the index, not only on the user's choice;
    // TableBoxChanged filters those cases out.
    connect(ui->TableCB, &QComboBox::currentIndexChanged, this, [this] { TableBoxChanged(); });
}

TDocShowForm::~TDocShowForm() = default;

TDocListGridForm* TDocShowForm::Panel() const { return d->panel; }
db::Query* TDocShowForm::ListQuery() const { return d->query; }
QComboBox* TDocShowForm::TableBox() const { return ui->TableCB; }
const TD1::LinkedDocsFilter& TDocShowForm::Filter() const { return d->filter; }

bool TDocShowForm::OpensOnlyRestored(const QString& table)
{
    for (const char* t : kRestoreFirstTables)
        if (table == QLatin1String(t)) return true;
    return false;
}

void TDocShowForm::CreateGrid(const core::SettingsList& settings)
{
    // The settings are renewed even when the panel exists; the panel was given the address of this
    // member, which assignment does not change.
    d->settings = settings;
    if (d->panel) return;
    TOpenArray fields, captions;
    TIntArr widths;
    for (const Column& c : kColumns) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
    d->panel = new TDocListGridForm(this);
    d->panel->SetupListGrid(ui->GroupBox1, fields, captions, widths, d->popup, d->query, d->openAction,
                            d->selectAction, QStringLiteral("ALLDOCS"), QString(), QString(), false, QString(), true,
                            &d->settings);
    // The tables by their captions, as the table box names them.
    d->panel->Model()->setShownText(QStringLiteral("FTABLENAME"),
                                    [](const QString& table) { return core::TableCaption(table.trimmed()); });
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TDocShowForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TDocShowForm::UpdateActions);
}

void TDocShowForm::ShowDocument(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                                const QString& templateKeys, const QString& firmKeys, const QString& slaveTable,
                                const QString& extraCondition, bool tableBoxEnabled, bool allowActions, bool deleted,
                                const core::SettingsList& settings)
{
    // Packs the separate arguments into a filter and passes it to the other overload. The flag
    // deleted can express only InBin or Live; DeletedDocs::Any needs the overload that takes a
    // filter.
    TD1::LinkedDocsFilter filter;
    filter.masterTable = masterTable;
    filter.masterKeys = masterKeys;
    filter.myFirmKeys = myFirmKeys;
    filter.templateKeys = templateKeys;
    filter.firmKeys = firmKeys;
    filter.extraCondition = extraCondition;
    filter.tableBoxEnabled = tableBoxEnabled;
    filter.allowActions = allowActions;
    filter.deleted = deleted ? TD1::DeletedDocs::InBin : TD1::DeletedDocs::Live;
    ShowDocument(filter, slaveTable, settings);
}

void TDocShowForm::ShowDocument(const TD1::LinkedDocsFilter& filter, const QString& slaveTable,
                                const core::SettingsList& settings)
{
    // Stored before loading, because LoadDocuments reads the filter from Private and FillTableBox
    // takes the master table from it.
    d->filter = filter;
    d->settings = settings;
    ui->TableCB->setEnabled(filter.tableBoxEnabled);
    LoadDocuments(KindTable(slaveTable));
}

QString TDocShowForm::KindTable(const QString& tableOrCaption)
{
    // A name the table dictionary knows is returned as it is, and so is an empty one. Anything
    // else is looked up as a caption, so callers may pass either form, and passing a result
    // through again does no harm.
    if (tableOrCaption.isEmpty() || !core::TableColumn(tableOrCaption, core::tcName).isEmpty()) return tableOrCaption;
    return core::TableByCaption(tableOrCaption);
}

void TDocShowForm::FillTableBox(const QString& slaveTable)
{
    d->filling = true;
    ui->TableCB->clear();
    QStringList captions =
        core::SlaveTableCaptions(d->filter.masterTable, QStringLiteral("\n")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two tables may share a caption; the box then shows it once.
    captions.removeDuplicates();
    captions.sort();
    // Added after the sort so that it stays at index 0, which the code below relies on.
    ui->TableCB->addItem(QString::fromUtf8(kAllTables));
    ui->TableCB->addItems(captions);
    // findText gives -1 for a caption that is not among the items; qMax(0, -1) is 0, so the box
    // then shows the all-tables item, while the list is still loaded for slaveTable.
    const int index = slaveTable.isEmpty() ? 0 : ui->TableCB->findText(core::TableCaption(slaveTable));
    ui->TableCB->setCurrentIndex(qMax(0, index));
    d->filling = false;
}

void TDocShowForm::LoadDocuments(const QString& slaveTable)
{
    // The box is filled only while it has no current item, normally on the first load. A load
    // started by the user's choice in the box therefore keeps the items and that choice.
    if (ui->TableCB->currentIndex() < 0) FillTableBox(slaveTable);
    d->slaveTable = slaveTable;
    // The documents of tables the user may not open are none of his to see or pick here.
    TD1::LinkedDocsFilter filter = d->filter;
    // The read condition goes into a local copy. Written into d->filter it would be added again on
    // each reload, and Filter() would no longer return what the caller gave.
    filter.extraCondition = docshow::WithReadableDocuments(
        filter.extraCondition, [](const QString& table) { return D1->HasReadRight(table); });
    const docshow::Statement s = docshow::ShowDocumentsStatement(filter, slaveTable);
    D1->OpenQuerySqlVar(*d->query, s.sql, true, {}, {}, 0, QString(), s.values, s.names);
    // The panel is optional: without CreateGrid the query is still open and DocumentCount works.
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

void TDocShowForm::TableBoxChanged()
{
    // Index -1 occurs when the box is cleared; it names no table and must not start a load.
    if (d->filling || ui->TableCB->currentIndex() < 0) return;
    const QString caption = ui->TableCB->currentText();
    LoadDocuments(KindTable(caption));
}

void TDocShowForm::ShowSelectAction()
{
    d->selectAction->setVisible(true);
    UpdateActions();
}

int TDocShowForm::DocumentCount() { return d->query->isOpen() ? D1->DataSetRecordCount(*d->query) : 0; }

QString TDocShowForm::RowTable() const
{
    if (!d->query->isOpen() || d->query->isEmpty()) return QString();
    return d->query->field(QStringLiteral("FTABLENAME")).asString().trimmed();
}

int TDocShowForm::RowKey() const
{
    if (!d->query->isOpen() || d->query->isEmpty()) return 0;
    return d->query->field(QStringLiteral("QKEY_ID")).asInteger();
}

bool TDocShowForm::RowRight(unsigned kinds) const
{
    // A row without a table name gets no rights at all, since there is no table to check.
    // Otherwise the number of selected rows goes into the check, or 1 when there is no panel.
    if (!D1 || !d->query->isOpen() || d->query->isEmpty()) return false;
    const QString table = RowTable();
    if (table.isEmpty()) return false;
    return D1->CheckActionRight(table, d->panel ? d->panel->SelectedCount() : 1, kinds, d->query);
}

void TDocShowForm::UpdateActions() { core::UpdateActions(d->actions); }

void TDocShowForm::SelectDocument()
{
    // The choice is left in the session object, key and table name, before accept() closes the
    // dialog; the caller of SelectSlaveDocs only receives a bool and reads the choice from D1.
    D1->SetSelectedKey(RowKey());
    D1->SetSelectedText(RowTable());
    accept();
}

void TDocShowForm::RunDocumentAction(DocAction action)
{
    Q_UNUSED(action)
    const QString table = RowTable();
    const int key = RowKey();
    if (table.isEmpty()) return;
    // Tested before an editor is opened; the action is enabled for these tables just so that this
    // message can appear.
    if (OpensOnlyRestored(table)) {
        core::messageDlg(restoreFirstText(), core::MsgKind::Error, core::mbOK);
        return;
    }
    framework::OpenEditorOfTable(table, d->query, key, d->settings);
}

void TDocShowForm::DeleteDocument()
{
    const QString table = RowTable();
    const int key = RowKey();
    if (table.isEmpty() || !D2) return;
    // Only the focused row's key is passed. The key column is that of the document's own table,
    // because QKEY_ID is the name the view ALLDOCS uses.
    D2->DeleteToBin(d->query, table, true, false, d->settings, QString::number(key), core::TableKeyColumn(table));
    if (d->panel) d->panel->DataSetChanged();
}

void TDocShowForm::ShowHistory()
{
    if (D2 && !RowTable().isEmpty()) D2->ShowDocHistory(RowTable(), RowKey(), d->settings);
}

void TDocShowForm::ShowSlaves()
{
    if (!D2 || RowTable().isEmpty()) return;
    // The focused document becomes the master of a second viewer over this one. The empty
    // arguments set no further limits, and the final flags mean table box enabled, actions
    // allowed, live documents only.
    D2->ShowSlaveDocs(RowTable(), QString::number(RowKey()), QString(), QString(), QString(), QString(), QString(), true,
                      true, false, d->settings);
}

// --- TD2: the viewer's entry points -----------------------------------------------------

namespace {

// Runs one viewer from creation to close. The grid comes before ShowDocument so that the first
// load already refreshes the panel. The result is true only if the dialog was accepted, as
// SelectDocument does.
bool showViewer(QWidget* parent, const TD1::LinkedDocsFilter& filter, const QString& slaveTable, bool select,
                const core::SettingsList& settings)
{
    TDocShowForm form(parent);
    form.CreateGrid(settings);
    form.ShowDocument(filter, slaveTable, settings);
    if (select) form.ShowSelectAction();
    return core::execModal(form) == QDialog::Accepted;
}

// Same packing as the long ShowDocument overload, so a new field of the filter that callers should
// set has to be added in both places.
TD1::LinkedDocsFilter makeFilter(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                                 const QString& templateKeys, const QString& firmKeys, const QString& extraCondition,
                                 bool tableBoxEnabled, bool allowActions, bool deleted)
{
    TD1::LinkedDocsFilter f;
    f.masterTable = masterTable;
    f.masterKeys = masterKeys;
    f.myFirmKeys = myFirmKeys;
    f.templateKeys = templateKeys;
    f.firmKeys = firmKeys;
    f.extraCondition = extraCondition;
    f.tableBoxEnabled = tableBoxEnabled;
    f.allowActions = allowActions;
    f.deleted = deleted ? TD1::DeletedDocs::InBin : TD1::DeletedDocs::Live;
    return f;
}

} // namespace

bool TD2::ShowSlaveDocs(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                        const QString& templateKeys, const QString& firmKeys, const QString& slaveTable,
                        const QString& extraCondition, bool tableBoxEnabled, bool allowActions, bool deleted,
                        const core::SettingsList& settings)
{
    return showViewer(dialogParent(),
                      makeFilter(masterTable, masterKeys, myFirmKeys, templateKeys, firmKeys, extraCondition,
                                 tableBoxEnabled, allowActions, deleted),
                      slaveTable, false, settings);
}

bool TD2::SelectSlaveDocs(const QString& masterTable, const QString& masterKeys, const QString& myFirmKeys,
                          const QString& templateKeys, const QString& firmKeys, const QString& slaveTable,
                          const QString& extraCondition, bool tableBoxEnabled, bool allowActions, bool deleted,
                          const core::SettingsList& settings)
{
    // The caption is resolved first because the right is checked by table name. When no single
    // table results, this check is skipped and LoadDocuments still limits the rows to readable
    // tables. False therefore means either no right or no choice made.
    const QString kind = TDocShowForm::KindTable(slaveTable);
    if (!kind.isEmpty() && !MayOpenTable(kind)) return false;
    return showViewer(dialogParent(),
                      makeFilter(masterTable, masterKeys, myFirmKeys, templateKeys, firmKeys, extraCondition,
                                 tableBoxEnabled, allowActions, deleted),
                      kind, true, settings);
}
