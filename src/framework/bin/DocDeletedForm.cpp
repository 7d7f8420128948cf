/*
 * Shows the deleted documents of several tables in one grid and lets the user open, restore, erase
 * or inspect the row in focus. OpenList stores the filters, builds the grid panel on its first
 * call and runs LoadDocuments, which turns the filters into one statement and reopens the shared
 * query. The actions work on that query: RowTable and RowKey name the document under the cursor,
 * and RowRight asks whether the user may act on it. Restoring and erasing end with a new
 * LoadDocuments. The window state is written once, by whichever of close, Esc or destruction comes
 * first.
 */
#include "framework/bin/DocDeletedForm.h"
#include "ui_DocDeletedForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/docshow/DocShowSql.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>

namespace {

// The entry of the table box that stands for no table filter. TableBoxChanged recognises it by its
// text, so filling and comparing must both use this constant, read as UTF-8.
const char kAllTables[] = "+ Всі";

struct Column {
    const char* field;
    const char* caption;
    int width;
};
// The grid columns in display order. The field names must match the columns of the
// deleted-documents statement; FTABLENAME is also what RowTable reads to tell which table a row
// came from.
const Column kColumns[] = {
    {"FTABLENAME", "Документ", 140}, {"QNUMBER", "Номер", 80},   {"QDATE", "Дата", 80},
    {"F_SNAME", "Фірма", 150},       {"QTOTAL", "Всього", 80},   {"M_SNAME", "Наша фірма", 100},
    {"PD_SNAME", "Період", 100},
};

} // namespace

// The filters as they were last set, the widgets owned by the form through Qt parents, and three
// flags. An empty table means documents of all tables.
struct TDocDeletedForm::Private {
    QString ident;
    core::SettingsList settings;
    QString myFirmKeys, periodKeys, table, firmKeys, extraCondition;
    bool allowActions = true;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QMenu* popup = nullptr;
    QMenu* menu = nullptr;
    QList<QAction*> actions;
    QAction* openAction = nullptr;
    QAction* allPeriodAction = nullptr;
    // True while LoadDocuments puts the entries into the table box. The box emits index changes
    // then, and without this flag each of them would start a load of its own.
    bool filling = false;
    bool opened = false;
    // Set at the first SaveState, because closing, reject and the destructor may all reach it for
    // the same window.
    bool stateSaved = false;
};

// Builds the query, the popup and the main menu, then makes each action once and puts it into both
// menus and the form itself, so its shortcut works without a menu. The grid panel is not made here
// but in OpenList, which needs the settings.
TDocDeletedForm::TDocDeletedForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDocDeletedForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    d->query = D1->CreateQuery(this, QStringLiteral("DocDS"));
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    d->menu = new QMenu(QStringLiteral("Стерті документи"), this);
    d->menu->setObjectName(QStringLiteral("MainMenu1"));
    setProperty("mergedMenu", QVariant::fromValue<QObject*>(d->menu));

    struct ActionDef {
        const char* name;
        const char* caption;
        const char* hint;
        const char* shortcut;
        std::function<bool()> enabled;
        std::function<void()> execute;
        unsigned rights = 0;   // the kinds the row's table must grant; told when refused
    };
    // The order counts: below, the first entry becomes the open action handed to the panel, the
    // entry at index 6 the whole-period toggle, and the last one the help action. An entry added
    // in between must move these indexes.
    const ActionDef defs[] = {
        {"OpenDocAction", "Відкрити", nullptr, "Ctrl+O",
         [this] {
             // Opening stays enabled for a table that opens only after a restore, although it has
             // no editor here, so that OpenDocument can tell the user why. Other tables need a
             // registered editor.
             const QString table = RowTable();
             return d->allowActions && RowRight(core::akEdit) &&
                    (TDocShowForm::OpensOnlyRestored(table) || !framework::EditorOfTable(table).isEmpty());
         },
         [this] { OpenDocument(); }, core::akEdit},
        {"RestoreDocAction", "Відновити", nullptr, "Ctrl+R",
         [this] { return d->allowActions && RowRight(core::akEdit | core::akSave); }, [this] { RestoreSelected(); },
         core::akEdit | core::akSave},
        {"PurgeDocAction", "Стерти", nullptr, "Ctrl+Del",
         [this] { return d->allowActions && RowRight(core::akDelete); }, [this] { PurgeSelected(); }, core::akDelete},
        {"HistoryDocAction", "Історія", nullptr, "Ctrl+H", [this] { return RowRight(core::akEdit); },
         [this] { ShowHistory(); }, core::akEdit},
        {"SlaveDocsAction", "Підлеглі документи", nullptr, "Ctrl+U", [this] { return RowRight(core::akEdit); },
         [this] { ShowSlaves(); }, core::akEdit},
        {"RefreshStateAction", "Обновити", "Обновити стан", nullptr, [] { return true; },
         [this] { DeactivateLinks(); }},
        {"AllPeriodAction", "Весь період", nullptr, "Ctrl+A", [this] { return !d->myFirmKeys.isEmpty(); },
         [this] { ToggleAllPeriod(); }},
        {"HelpAction", "Довідка", nullptr, nullptr, [] { return core::applicationHelpAvailable(); },
         [this] {
             if (D2) D2->ShowHelpTopic(objectName());
         }},
    };
    for (const ActionDef& def : defs) {
        auto* action = core::NewWindowAction(this, def.name, def.caption, def.hint, def.shortcut);
        addAction(action);
        d->popup->addAction(action);
        d->menu->addAction(action);
        core::SetActionUpdate(action, def.enabled);
        // Its key in the list says why the rights of the row's table keep it off, as a
        // list of that table would.
        if (def.rights)
            core::SetActionRefusal(action, [this, kinds = def.rights] {
                // With no row there is no table to name, so the refusal text stays empty.
                const QString table = RowTable();
                return table.isEmpty() ? QString() : core::RightRefusal(table, kinds);
            });
        core::SetActionExecute(action, [this, execute = def.execute] {
            // The action may have reloaded the list or moved the row, so the enabled states are
            // worked out again after it.
            execute();
            UpdateActions();
        });
        d->actions << action;
    }
    d->openAction = d->actions.at(0);
    d->allPeriodAction = d->actions.at(6);
    // The toggle itself keeps the checked state.
    d->allPeriodAction->setCheckable(true);
    core::updateHelpControl(d->actions.constLast());
    connect(d->popup, &QMenu::aboutToShow, this, &TDocDeletedForm::UpdateActions);
    connect(d->menu, &QMenu::aboutToShow, this, &TDocDeletedForm::UpdateActions);
    connect(ui->TableCB, &QComboBox::currentIndexChanged, this, [this] { TableBoxChanged(); });
}

// Covers a form destroyed without being closed. The body runs while the private data still exists,
// so the identifier and the flags can be read.
TDocDeletedForm::~TDocDeletedForm() { SaveState(); }

TDocListGridForm* TDocDeletedForm::Panel() const { return d->panel; }
db::Query* TDocDeletedForm::ListQuery() const { return d->query; }
QComboBox* TDocDeletedForm::TableBox() const { return ui->TableCB; }
void TDocDeletedForm::UpdateActions() { core::UpdateActions(d->actions); }

// Opens the list for one set of settings. The parameter and preset lists are part of the common
// signature and are not used; own firm and period come from M_KEY_ID and PD_KEY_ID. A second call
// keeps the panel and only sets new filters and loads again.
void TDocDeletedForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                               const QStringList& paramValues, const QStringList& presetNames,
                               const QStringList& presetValues, const core::SettingsList& settings)
{
    Q_UNUSED(paramNames) Q_UNUSED(paramValues) Q_UNUSED(presetNames) Q_UNUSED(presetValues)
    d->settings = settings;
    d->ident = ident;
    D1->RestoreFormState(ident, {this});
    setWindowTitle(caption);
    SetFilters(settings.value(QStringLiteral("M_KEY_ID")), settings.value(QStringLiteral("PD_KEY_ID")), QString(),
               QString(), QString(), true, true);
    // Without an own firm every deleted document of the period shows.
    d->allPeriodAction->setChecked(d->myFirmKeys.isEmpty());
    // The panel is bound to the query and the popup once. The toggle and the filters must already
    // be set by now, since the load that follows reads both.
    if (!d->panel) {
        TOpenArray fields, captions;
        TIntArr widths;
        for (const Column& c : kColumns) {
            fields << QString::fromLatin1(c.field);
            captions << QString::fromUtf8(c.caption);
            widths << c.width;
        }
        d->panel = new TDocListGridForm(this);
        d->panel->SetupListGrid(ui->GroupBox1, fields, captions, widths, d->popup, d->query, d->openAction, nullptr,
                                QStringLiteral("ALLDOCS"), QString(), QString(), true, QString(), true, &d->settings);
        // The tables by their captions, as the table box names them.
        d->panel->Model()->setShownText(QStringLiteral("FTABLENAME"),
                                        [](const QString& table) { return core::TableCaption(table.trimmed()); });
        connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TDocDeletedForm::UpdateActions);
        connect(d->panel, &TDocListGridForm::selectionChanged, this, &TDocDeletedForm::UpdateActions);
    }
    // Set before the load: from here on a choice in the table box reloads the list, and the state
    // becomes worth saving.
    d->opened = true;
    LoadDocuments();
    d->panel->FocusGrid();
}

// Only stores the filters and switches the table box on or off; nothing is read until
// LoadDocuments runs. Firm and period keys are trimmed, so a value of blanks counts as no filter,
// and AllPeriodAction is enabled only when an own firm remains.
void TDocDeletedForm::SetFilters(const QString& myFirmKeys, const QString& periodKeys, const QString& table,
                                 const QString& firmKeys, const QString& extraCondition, bool allowActions,
                                 bool tableBoxEnabled)
{
    d->myFirmKeys = myFirmKeys.trimmed();
    d->periodKeys = periodKeys.trimmed();
    d->table = table;
    d->firmKeys = firmKeys.trimmed();
    d->extraCondition = extraCondition;
    d->allowActions = allowActions;
    ui->TableCB->setEnabled(tableBoxEnabled);
}

// Fills the table box on the first call, then builds the statement from the stored filters and the
// whole-period toggle and reopens the query. The panel is told afterwards, because the query
// object stays the same while its rows change.
void TDocDeletedForm::LoadDocuments()
{
    // An empty combo box has index -1, so this branch runs until the entries are in. Afterwards
    // the user's choice is kept across reloads.
    if (ui->TableCB->currentIndex() < 0) {
        d->filling = true;
        QStringList captions = core::TableCaptionsOfKind(core::TableKind::Document, QStringLiteral("\n"))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        captions.removeDuplicates();
        captions.sort();
        ui->TableCB->addItem(QString::fromUtf8(kAllTables));
        ui->TableCB->addItems(captions);
        // The box holds captions, so the preset table is looked up by its caption. A caption that
        // is not found gives -1, which qMax turns into entry 0, the one for all tables.
        const int index = d->table.isEmpty() ? 0 : ui->TableCB->findText(core::TableCaption(d->table));
        ui->TableCB->setCurrentIndex(qMax(0, index));
        d->filling = false;
    }
    const docshow::Statement s =
        docshow::DeletedDocumentsStatement(d->myFirmKeys, d->allPeriodAction->isChecked(), d->periodKeys,
                                           d->firmKeys, d->table,
                                           // Only the tables the user may open.
                                           docshow::WithReadableDocuments(d->extraCondition, [](const QString& t) {
                                               return D1->HasReadRight(t);
                                           }));
    D1->OpenQuerySqlVar(*d->query, s.sql, true, {}, {}, 0, QString(), s.values, s.names);
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

// Turns the chosen caption back into a table name, or into an empty name for the entry of all
// tables, and reloads once the list has been opened.
void TDocDeletedForm::TableBoxChanged()
{
    if (d->filling || ui->TableCB->currentIndex() < 0) return;
    const QString caption = ui->TableCB->currentText();
    d->table = caption == QString::fromUtf8(kAllTables) ? QString() : core::TableByCaption(caption);
    if (d->opened) LoadDocuments();
}

void TDocDeletedForm::ToggleAllPeriod()
{
    // The action checks itself when triggered; the list follows.
    LoadDocuments();
}

// The table of the query's current row, trimmed because it is compared with table names and passed
// on as one. Empty when the query is closed or has no rows, which callers take as no document.
QString TDocDeletedForm::RowTable() const
{
    if (!d->query->isOpen() || d->query->isEmpty()) return QString();
    return d->query->field(QStringLiteral("FTABLENAME")).asString().trimmed();
}

// The document key of the current row, or 0 without a row. A key is unique only within its table,
// so it is used together with RowTable.
int TDocDeletedForm::RowKey() const
{
    if (!d->query->isOpen() || d->query->isEmpty()) return 0;
    return d->query->field(QStringLiteral("QKEY_ID")).asInteger();
}

// Asks the session whether the current row's table grants the given kinds of right, passing the
// number of selected rows too. Kinds are bit flags and may be combined, as restoring does with
// akEdit | akSave. No session, row or table name means no.
bool TDocDeletedForm::RowRight(unsigned kinds) const
{
    if (!D1 || !d->query->isOpen() || d->query->isEmpty()) return false;
    const QString table = RowTable();
    if (table.isEmpty()) return false;
    return D1->CheckActionRight(table, d->panel ? d->panel->SelectedCount() : 1, kinds, d->query);
}

// Opens the row's document in the editor registered for its table. Tables that open only after a
// restore get a message instead, and nothing is opened.
void TDocDeletedForm::OpenDocument()
{
    const QString table = RowTable();
    if (table.isEmpty()) return;
    if (TDocShowForm::OpensOnlyRestored(table)) {
        core::messageDlg(QStringLiteral("Для редагування документу необхідно його відновити та редагувати як звичайний "
                                        "документ"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    framework::OpenEditorOfTable(table, nullptr, RowKey(), d->settings);
}

bool TDocDeletedForm::RestoreDocument()
{
    const QString table = RowTable();
    const int key = RowKey();
    const QString keyColumn = core::TableKeyColumn(table);
    const QString flag = core::TableDeletedColumn(table);
    // Without a key column the row cannot be addressed, and without a delete flag there is nothing
    // to reset, so such a table is refused before any write.
    if (table.isEmpty() || keyColumn.isEmpty() || flag.isEmpty()) return false;
    // The operation is logged only after the update went through, so a failed restore leaves no
    // "R" entry.
    if (!D1->UpdateRecord(table, {keyColumn}, {key}, {flag}, {0}, true, false)) return false;
    // The open lists that read the document's table show it once the write commits, as
    // after a save (TD1::RecordsCommitted).
    if (D2) D2->LogDocOperation(table, key, QStringLiteral("R"), d->settings);
    return true;
}

void TDocDeletedForm::RestoreSelected()
{
    if (!D1->IsAdmin(d->settings.value(QStringLiteral("U_KEY_ID")).toInt(), true)) return;
    if (core::messageDlg(QStringLiteral("Відновити вибрані документи?"), core::MsgKind::Confirmation, core::mbYesNo) !=
        core::mrYes)
        return;
    RestoreDocument();
    LoadDocuments();
}

// Erases the marked rows for good, after an administrator check and a question. The table and key
// pairs are collected before the question is asked, so the answer applies to the rows that were
// marked then, whatever the query's current row is later.
void TDocDeletedForm::PurgeSelected()
{
    if (!D2 || !D1->IsAdmin(d->settings.value(QStringLiteral("U_KEY_ID")).toInt(), true)) return;
    // The selected rows as (table, key) in grid order; the focused row when none is marked.
    QList<QPair<QString, int>> rows;
    const int tableField = d->query->fieldIndex(QStringLiteral("FTABLENAME"));
    const int keyField = d->query->fieldIndex(QStringLiteral("QKEY_ID"));
    if (tableField < 0 || keyField < 0 || d->query->isEmpty()) return;
    QList<int> marked;
    if (QTableView* grid = d->panel ? d->panel->Grid() : nullptr)
        for (const QModelIndex& index : grid->selectionModel()->selectedRows()) marked << index.row();
    // The selection model gives rows in the order they were marked, so they are sorted to work
    // from the top of the grid down.
    std::sort(marked.begin(), marked.end());
    // Nothing marked means the current record. Its number is used as a row index like those from
    // the grid.
    if (marked.isEmpty()) marked << d->query->recNo();
    for (int row : marked)
        rows << qMakePair(d->query->fieldAt(row, tableField).asString().trimmed(),
                          d->query->fieldAt(row, keyField).asInteger());

    // Only erasing here: a document someone restored meanwhile stays as it is.
    const QString question = rows.size() == 1 ? QStringLiteral("Відновлення буде неможливе! \n\rСтерти вибрані записи?")
                                              : QStringLiteral("Стерти вибрані документи з бази?");
    if (core::messageDlg(question, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return;
    // All rows are erased inside one RunWrite call. Rows may belong to different tables, so the
    // key column is looked up for each of them.
    D1->RunWrite([&] {
        for (const auto& [table, key] : rows) {
            const QString keyColumn = core::TableKeyColumn(table);
            // A table without a key column or a delete flag is passed over, and the remaining rows
            // are still handled.
            if (keyColumn.isEmpty() || core::TableDeletedColumn(table).isEmpty()) continue;
            TD2::PurgeRecords(table, keyColumn, {key}, true);
        }
    });
    LoadDocuments();
}

void TDocDeletedForm::ShowHistory()
{
    if (D2 && !RowTable().isEmpty()) D2->ShowDocHistory(RowTable(), RowKey(), d->settings);
}

void TDocDeletedForm::ShowSlaves()
{
    if (!D2 || RowTable().isEmpty()) return;
    D2->ShowSlaveDocs(RowTable(), QString::number(RowKey()), QString(), QString(), QString(), QString(), QString(),
                      false, true, true, d->settings);
}

// Marks the links of every listed document as inactive in TBL_SLAVE. It works on the whole list,
// not on the selection, so the filters decide which documents are touched. The list itself is not
// reloaded.
void TDocDeletedForm::DeactivateLinks()
{
    if (!d->query->isOpen() || d->query->isEmpty()) return;
    // The loop below runs to fetchedCount, so the rest of the rows must be fetched first;
    // otherwise only those read so far would be handled.
    d->query->fetchAll();
    const int tableField = d->query->fieldIndex(QStringLiteral("FTABLENAME"));
    const int keyField = d->query->fieldIndex(QStringLiteral("QKEY_ID"));
    QList<QPair<QString, int>> rows;
    for (int r = 0; r < d->query->fetchedCount(); ++r)
        rows << qMakePair(d->query->fieldAt(r, tableField).asString().trimmed(), d->query->fieldAt(r, keyField).asInteger());
    // A document in the bin keeps its links, but they no longer count as active.
    D1->RunWrite([&] {
        for (const auto& [table, key] : rows) {
            // A document can stand on either side of a link, so each takes two updates: one where
            // it is the master, one where it is the slave. Table and key go together, as keys
            // repeat between tables.
            D1->ExecSqlParams(QStringLiteral("UPDATE TBL_SLAVE SET TS_ACTIVE=0 WHERE TS_MASTER_TABLE=:T AND "
                                             "TS_MASTER_ID=:K"),
                              {QStringLiteral("T"), QStringLiteral("K")}, {table, key}, false);
            D1->ExecSqlParams(QStringLiteral("UPDATE TBL_SLAVE SET TS_ACTIVE=0 WHERE TS_SLAVE_TABLE=:T AND "
                                             "TS_SLAVE_ID=:K"),
                              {QStringLiteral("T"), QStringLiteral("K")}, {table, key}, false);
        }
    });
}

// Saves the window state under the identifier OpenList received. A form that was never opened has
// no identifier and saves nothing. The flag is set before the write, so a failed attempt is not
// repeated by the destructor.
void TDocDeletedForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    d->stateSaved = true;
    try {
        D1->SaveFormState(d->ident, {this});
    } catch (const std::exception&) {
        // The window goes either way; a state that cannot be written is not worth a question.
    }
}

void TDocDeletedForm::closeEvent(QCloseEvent* event)
{
    SaveState();
    // In the MDI area the frame's close (its ✕, Ctrl+F4) is this close: QDialog's own would
    // reject(), which closes the frame again and so refuses the close under way.
    if (qobject_cast<QMdiSubWindow*>(parentWidget())) {
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc arrives here. In an MDI frame the frame is closed, which leads back into closeEvent; the
// state is saved by then and is not written twice. Elsewhere the dialog rejects as usual.
void TDocDeletedForm::reject()
{
    SaveState();
    // Inside the MDI area Esc closes the child window, not just the dialog in it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->close();
        return;
    }
    QDialog::reject();
}

void TDocDeletedForm::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the panel (open), never to a default button of the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event stops it here, so QDialog does not see the key and cannot press a
        // default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
