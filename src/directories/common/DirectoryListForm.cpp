/*
 * A base dialog for list windows over one table, joining a database query, a grid panel and a set
 * of actions held in a popup menu and a window menu. A subclass first gives the SQL, columns and
 * actions; OpenList then restores the saved state, opens the query and sets up the panel on it.
 * Row and selection changes, and each action run, lead back to UpdateActions, which applies the
 * rights rules again. closeEvent, reject and the destructor meet in SaveState, which writes at
 * most once.
 */
#include "directories/common/DirectoryListForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/SavedSettings.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListSideColumn.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace directories {

// The widgets and menus belong to their Qt parents; d only remembers them. panel and query stay
// null until OpenList, so code that can run earlier has to test them.
struct TDirectoryListForm::Private {
    QString table;
    QString keyColumn;
    QString sql;
    QString dataSourceName = QStringLiteral("ListDS");
    QString ident;
    core::SettingsList settings;
    QStringList presetNames, presetValues;
    TOpenArray fields, captions;
    TIntArr widths;
    QGroupBox* host = nullptr;
    QWidget* side = nullptr;
    TDocListGridForm* panel = nullptr;
    db::Query* query = nullptr;
    QMenu* popup = nullptr;
    QMenu* menu = nullptr;
    QMenuBar* menuBar = nullptr;   // a picker's own
    QAction* selectAction = nullptr;
    QAction* editAction = nullptr;
    QList<QAction*> actions;
    bool stateSaved = false;
    // Raised only after the panel is set up, so a window that failed to open does not overwrite
    // the stored state.
    bool opened = false;
    bool multiSelect = true;
};

TDirectoryListForm::TDirectoryListForm(const QString& formName, const QString& table, const QString& keyColumn,
                                       QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(formName);
    d->table = table;
    d->keyColumn = keyColumn;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    d->host = new QGroupBox(this);
    d->host->setObjectName(QStringLiteral("GridHost"));
    d->host->setFlat(true);
    auto* hostLayout = new QVBoxLayout(d->host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->host);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    d->menu = new QMenu(windowTitle(), this);
    d->menu->setObjectName(QStringLiteral("MainMenu1"));
    d->menu->setTitle(QStringLiteral("Дії"));
    setProperty("mergedMenu", QVariant::fromValue<QObject*>(d->menu));
    connect(d->popup, &QMenu::aboutToShow, this, &TDirectoryListForm::UpdateActions);
    connect(d->menu, &QMenu::aboutToShow, this, &TDirectoryListForm::UpdateActions);
}

TDirectoryListForm::~TDirectoryListForm()
{
    // A fallback for a window that goes without closeEvent or reject. The subclass part is already
    // destroyed here, so StateComponents() resolves to the empty base version and the state
    // written holds the window alone.
    SaveState();
}

TDocListGridForm* TDirectoryListForm::Panel() const { return d->panel; }
db::Query* TDirectoryListForm::ListQuery() const { return d->query; }
const core::SettingsList& TDirectoryListForm::Settings() const { return d->settings; }
const QString& TDirectoryListForm::Ident() const { return d->ident; }
const QStringList& TDirectoryListForm::PresetNames() const { return d->presetNames; }
const QStringList& TDirectoryListForm::PresetValues() const { return d->presetValues; }
QMenu* TDirectoryListForm::PopupMenu() const { return d->popup; }
QMenu* TDirectoryListForm::WindowMenu() const { return d->menu; }
QString TDirectoryListForm::Table() const { return d->table; }
QString TDirectoryListForm::KeyColumn() const { return d->keyColumn; }

// An empty dataSourceName keeps the earlier name. The name counts only until the first OpenList,
// which creates the query.
void TDirectoryListForm::SetListSql(const QString& sql, const QString& dataSourceName)
{
    d->sql = sql;
    if (!dataSourceName.isEmpty()) d->dataSourceName = dataSourceName;
}

// Replaces the earlier columns. The prefix "B_" appends B_USERNAME, B_CHNG_DDATE and B_CRT_DDATE,
// so two columns from the caller become five. The three arrays stay parallel: one index, one
// column.
void TDirectoryListForm::SetColumns(const QList<ListColumn>& columns, const QString& commonPrefix)
{
    d->fields.clear();
    d->captions.clear();
    d->widths.clear();
    for (const ListColumn& c : columns) {
        d->fields << QString::fromLatin1(c.field);
        d->captions << QString::fromUtf8(c.caption);
        d->widths << c.width;
    }
    if (!commonPrefix.isEmpty()) {
        d->fields << commonPrefix + QStringLiteral("USERNAME") << commonPrefix + QStringLiteral("CHNG_DDATE")
                  << commonPrefix + QStringLiteral("CRT_DDATE");
        d->captions << QStringLiteral("Змінив") << QStringLiteral("Змінено") << QStringLiteral("Створено");
        d->widths << 70 << 130 << 130;
    }
}

QAction* TDirectoryListForm::AddAction(const ListActionDef& def, std::function<void()> execute,
                                       std::function<bool()> extra)
{
    QAction* action = AddSubAction(def, std::move(execute), std::move(extra));
    d->popup->addAction(action);
    d->menu->addAction(action);
    return action;
}

QAction* TDirectoryListForm::AddSubAction(const ListActionDef& def, std::function<void()> execute,
                                          std::function<bool()> extra)
{
    auto* action = core::NewWindowAction(this, def.name, def.caption, def.hint, def.shortcut);
    // A shortcut needs its action attached to a widget; with the window holding it, the keys act
    // even without a menu.
    addAction(action);
    // An export needs the export dialog, which a higher subsystem registers.
    if (def.kinds & core::akExport)
        extra = [extra = std::move(extra)] { return TD1::HasExportDialog() && (!extra || extra()); };
    // The count and the query are passed as functions because actions are created before OpenList
    // makes the panel and the query. Until the panel exists the count is taken as 1.
    core::SetActionRight(
        action, d->table, def.kinds, [this] { return d->panel ? d->panel->SelectedCount() : 1; },
        [this]() -> const db::Query* { return d->query; }, std::move(extra));
    // The effect may have changed rows or selection, so the rules run again after it. That still
    // uses d, so execute must not delete the window directly.
    core::SetActionExecute(action, [this, execute = std::move(execute)] {
        execute();
        UpdateActions();
    });
    d->actions << action;
    return action;
}

// A second call returns the first panel and ignores the title. The grid's host moves from the
// dialog's layout into a splitter, where it takes the extra width when the window grows.
QWidget* TDirectoryListForm::CreateSidePanel(const QString& title)
{
    if (d->side) return d->side;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    // The side menu of related documents docks above the panel.
    auto* column = new framework::ListSideColumn(splitter);
    auto* side = new QGroupBox(title, column);
    side->setObjectName(QStringLiteral("SidePanel"));
    new QVBoxLayout(side);
    column->AddPanel(side);
    layout()->removeWidget(d->host);
    splitter->addWidget(column);
    splitter->addWidget(d->host);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});
    layout()->addWidget(splitter);
    d->side = side;
    return side;
}

QWidget* TDirectoryListForm::SidePanel() const { return d->side; }

void TDirectoryListForm::AddSeparator()
{
    d->popup->addSeparator();
    d->menu->addSeparator();
}

void TDirectoryListForm::SetSelectAction(QAction* action)
{
    d->selectAction = action;
    // Hidden until a picker asks for it.
    if (action) action->setVisible(false);
}

void TDirectoryListForm::SetEditAction(QAction* action) { d->editAction = action; }
void TDirectoryListForm::SetMultiSelect(bool multiSelect) { d->multiSelect = multiSelect; }

void TDirectoryListForm::UpdateActions() { core::UpdateActions(d->actions); }

// The order matters. The settings are copied first, because the panel and the following of saved
// settings are given the address of d->settings, not of the caller's object. The state is restored
// before the query opens, so that restored filters can feed BeforeOpenQuery. The panel is built on
// the open query, and only then do AfterOpen and the action rules have both to work with.
void TDirectoryListForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                  const QStringList& paramValues, const QStringList& presetNames,
                                  const QStringList& presetValues, const core::SettingsList& settings)
{
    d->settings = settings;
    // What the settings dialogs save from now on reaches this window's actions.
    core::FollowSavedSettings(this, &d->settings);
    d->ident = ident;
    setWindowTitle(caption);
    TD2::MakeOpenArray(presetNames, d->presetNames);
    TD2::MakeOpenArray(presetValues, d->presetValues);
    if (!d->query) d->query = D1->CreateQuery(this, d->dataSourceName);
    QList<TD1::FormComponent> state{this};
    for (QObject* o : StateComponents()) state << o;
    D1->RestoreFormState(ident, state);
    // InitialKey() is asked twice, so an override has to answer the same both times. With 42 the
    // key column goes along with it; with 0 the column name is left empty.
    D1->OpenQuerySql(*d->query, d->sql, true, {}, [this](db::Query& q) { BeforeOpenQuery(q); }, InitialKey(),
                     InitialKey() ? d->keyColumn : QString(), paramValues, paramNames);

    d->panel = new TDocListGridForm(this);
    d->panel->SetupListGrid(d->host, d->fields, d->captions, d->widths, d->popup, d->query, d->editAction,
                            d->selectAction, d->table, d->keyColumn, QString(), d->multiSelect, QString(), true,
                            &d->settings);
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TDirectoryListForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TDirectoryListForm::UpdateActions);
    // Set before AfterOpen, so the state is still saved on the way out if that hook throws.
    d->opened = true;
    AfterOpen();
    UpdateActions();
    d->panel->FocusGrid();
}

void TDirectoryListForm::ShowSelectAction()
{
    if (!d->selectAction) return;
    d->selectAction->setVisible(true);
    // A picker is a window of its own, with no main menu to show the list's menu in: it
    // gets a menu bar of its own, so a row that is not there yet is added where it is
    // chosen.
    if (!d->menuBar && !qobject_cast<QMdiSubWindow*>(parentWidget())) {
        d->menuBar = new QMenuBar(this);
        d->menuBar->setObjectName(QStringLiteral("PickerMenuBar"));
        // Keeps the bar inside the window on platforms that would otherwise move it to the
        // system's menu bar.
        d->menuBar->setNativeMenuBar(false);
        d->menuBar->addMenu(d->menu);
        layout()->setMenuBar(d->menuBar);
    }
    UpdateActions();
}


bool TDirectoryListForm::LocateRecord(const QString& keyField, int key)
{
    return d->panel && d->panel->LocateRecord(keyField, key);
}

// 0 stands alike for no query, a closed one and an empty one, so a key of 0 cannot mark a real
// row.
int TDirectoryListForm::CurrentKey() const
{
    if (!d->query || !d->query->isOpen() || d->query->isEmpty()) return 0;
    return d->query->field(d->keyColumn).asInteger();
}

void TDirectoryListForm::SelectCurrent()
{
    D1->SetSelectedKey(CurrentKey());
    accept();
}

void TDirectoryListForm::DeleteSelected(const QString& question, const QString& nameColumn, const QString& warning)
{
    if (!d->panel) return;
    // Keys and names are read before the question, so the delete acts on the rows it named even if
    // the selection changes meanwhile.
    const QString keys = d->panel->GetSelectedKeys(d->keyColumn);
    const QString names = d->panel->GetSelectedKeys(nameColumn);
    if (keys.isEmpty()) return;
    const QString text = question + names + QLatin1Char('?') +
                         (warning.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + warning);
    if (core::messageDlg(text, warning.isEmpty() ? core::MsgKind::Confirmation : core::MsgKind::Warning, core::mbYesNo,
                         0, warning.isEmpty() ? core::mbYes : core::mbNo) != core::mrYes)
        return;
    D2->DeleteToBin(d->query, d->table, true, true, d->settings, keys, d->keyColumn);
}

void TDirectoryListForm::ExportList()
{
    if (d->panel) D1->ExportListGrid(d->panel, d->table, d->settings);
}

void TDirectoryListForm::RefreshList(int key)
{
    if (!d->query) return;
    D1->ReopenAndLocate(d->keyColumn, key, true, d->query);
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

// Does nothing on a second call, for a window never fully opened, or when D1 is null. Esc in the
// MDI area shows the first case: reject saves, then the frame's close reaches closeEvent, whose
// call finds stateSaved set. The flag goes up before the attempt, so a failed write is not
// retried.
void TDirectoryListForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    d->stateSaved = true;
    // This also runs from the destructor, where an escaping exception would end the program.
    try {
        // The ident and this list have to match those in OpenList, which restores from them.
        QList<TD1::FormComponent> state{this};
        for (QObject* o : StateComponents()) state << o;
        D1->SaveFormState(d->ident, state);
    } catch (const std::exception&) {
        // The window goes either way; a state that cannot be written is not worth a question.
    }
}

void TDirectoryListForm::SaveQueryState(db::Query* extra)
{
    if (!D1 || !ListQuery() || !ListQuery()->isOpen() || Ident().isEmpty()) return;
    try {
        QList<TD1::FormComponent> state{ListQuery()};
        if (extra && extra->isOpen()) state << extra;
        D1->SaveFormState(Ident(), state);
    } catch (const std::exception&) {
        // The window goes either way.
    }
}

void TDirectoryListForm::closeEvent(QCloseEvent* event)
{
    SaveState();
    // In the MDI area the frame's close (its ✕, Ctrl+F4) is this close: QDialog's own would
    // reject(), which closes the frame again and so refuses the close under way.
    if (qobject_cast<QMdiSubWindow*>(parentWidget())) {
        event->accept();
        return;
    }
    // For a visible dialog QDialog calls reject(), which arrives at the override below; its
    // SaveState then finds the work done.
    QDialog::closeEvent(event);
}

void TDirectoryListForm::reject()
{
    // Inside the MDI area Esc closes the child window, not just the dialog in it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        SaveState();
        // QDialog::reject() would hide only the inner dialog and leave its frame standing. Closing
        // the frame comes back through closeEvent, which accepts.
        sub->close();
        return;
    }
    SaveState();
    QDialog::reject();
}

void TDirectoryListForm::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the panel (select or edit), never to a default button of the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Shown as a window of its own (a list opened modally from another), Ctrl+F4 closes it,
    // as it closes every list in the main window.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::ControlModifier &&
        !qobject_cast<QMdiSubWindow*>(parentWidget())) {
        event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace directories
