/*
 * Builds the window that lists one kind of purchase document: a splitter with a side column and
 * the grid, two menus, and the actions that fill both. The constructor only lays this out;
 * OpenList then takes in settings and parameters, makes the actions and menus, opens the query and
 * last creates the grid panel, which needs all of these. A concrete kind supplies the SQL,
 * columns, editor and deletion through virtual methods that these steps call. The actions work on
 * the query's current row or on the panel's selected keys, and those that may change the data tell
 * the panel afterwards.
 */
#include "documents/purchase/common/PurchaseListForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/SavedSettings.h"
#include "documents/purchase/common/KeyLists.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "framework/dm2/EditorRegistry.h"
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
#include <QSplitter>
#include <QVBoxLayout>

namespace purchase {

// The query, the panel and the edit action stay null until OpenList makes them, which is why the
// methods here test the first two before use.
struct TPurchaseListForm::Private {
    const PurchaseListKind* kind = nullptr;
    const PurchaseDocKind* doc = nullptr;
    QString ident;
    core::SettingsList settings;
    // Presets are the values handed to the editor of a new document. The parameters below are
    // those of the list query itself.
    QStringList presetNames, presetValues;
    QStringList paramNames, paramValues;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QGroupBox* listBox = nullptr;
    QMenu* popup = nullptr;
    QMenu* menu = nullptr;
    QAction* editAction = nullptr;
    // Set near the end of OpenList, so a window whose query failed to open does not write its
    // state over the one saved earlier.
    bool opened = false;
    bool stateSaved = false;
};

TPurchaseListForm::TPurchaseListForm(const PurchaseListKind& kind, QWidget* parent)
    : TDocListDialog(parent), d(std::make_unique<Private>())
{
    // Only the address is kept, so the kind passed in must outlive the form.
    d->kind = &kind;
    d->doc = &PurchaseDocKindOf(QString::fromLatin1(kind.table));
    const QString word = QString::fromLatin1(kind.word);
    // The first character of the class name is dropped: "TListNalogInForm" would become
    // "ListNalogInForm".
    setObjectName(QString::fromLatin1(kind.formClass).mid(1));
    setWindowTitle(QString::fromUtf8(kind.caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The left column, empty and hidden until a filter or a side menu of related documents
    // stands in it.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto* column = new framework::ListSideColumn(splitter);
    d->listBox = new QGroupBox(QString::fromUtf8(kind.menuCaption), splitter);
    d->listBox->setObjectName(word + QStringLiteral("GB"));
    auto* listLayout = new QVBoxLayout(d->listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(column);
    splitter->addWidget(d->listBox);
    // Extra width from resizing goes to the grid box; the side column keeps the width it has.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 700});
    layout->addWidget(splitter);

    d->popup = new QMenu(this);
    d->popup->setObjectName(word + QStringLiteral("PopupMenu"));
    d->menu = new QMenu(QString::fromUtf8(kind.menuCaption), this);
    d->menu->setObjectName(word + QStringLiteral("MainMenu"));
    // The main window shows this menu while the list is the active child.
    setProperty("mergedMenu", QVariant::fromValue<QObject*>(d->menu));
    // The state of a row can change without a move or a new selection, so both menus bring the
    // actions up to date just before they show.
    connect(d->popup, &QMenu::aboutToShow, this, &TPurchaseListForm::UpdateActions);
    connect(d->menu, &QMenu::aboutToShow, this, &TPurchaseListForm::UpdateActions);
}

// During destruction the call reaches this class's version of SaveState, whatever a derived class
// has. The private data is still alive here, as members are destroyed after this body.
TPurchaseListForm::~TPurchaseListForm() { SaveState(); }

const PurchaseListKind& TPurchaseListForm::Kind() const { return *d->kind; }
const PurchaseDocKind& TPurchaseListForm::DocKind() const { return *d->doc; }
TDocListGridForm* TPurchaseListForm::Panel() const { return d->panel; }
db::Query* TPurchaseListForm::ListQuery() const { return d->query; }
const core::SettingsList& TPurchaseListForm::Settings() const { return d->settings; }
const QStringList& TPurchaseListForm::PresetNames() const { return d->presetNames; }
const QStringList& TPurchaseListForm::PresetValues() const { return d->presetValues; }
const QStringList& TPurchaseListForm::ParamNames() const { return d->paramNames; }
const QStringList& TPurchaseListForm::ParamValues() const { return d->paramValues; }
QMenu* TPurchaseListForm::PopupMenu() const { return d->popup; }
QMenu* TPurchaseListForm::WindowMenu() const { return d->menu; }

QString TPurchaseListForm::ActionName(const char* verb) const
{
    // For the word "NalogIn" the verb "New" gives "NewNalogInAction". Menu orders refer to actions
    // by these names, so a change of the pattern must be made in them too.
    return QString::fromLatin1(verb) + QString::fromLatin1(d->kind->word) + QStringLiteral("Action");
}

namespace {
// The prefix carries its own underscore: "NIN_" gives "NIN_KEY_ID".
QString purchaseKeyColumn(const PurchaseDocKind& doc) { return QString::fromLatin1(doc.prefix) + QStringLiteral("KEY_ID"); }
} // namespace

int TPurchaseListForm::CurrentKey() const
{
    // Zero stands for no current row, and the actions below take it as nothing to do. A real key
    // of 0 could not be told apart from that.
    if (!d->query || !d->query->isOpen() || d->query->isEmpty()) return 0;
    return d->query->field(purchaseKeyColumn(*d->doc)).asInteger();
}

QString TPurchaseListForm::SelectedKeys() const
{
    // An empty string means nothing to work on, which is also the answer before the panel exists.
    return d->panel ? CleanKeyList(d->panel->GetSelectedKeys(purchaseKeyColumn(*d->doc))) : QString();
}

// Until the panel exists the count is 1 rather than 0.
int TPurchaseListForm::SelectedCount() const { return d->panel ? d->panel->SelectedCount() : 1; }

QAction* TPurchaseListForm::AddAction(const PurchaseActionDef& def, std::function<void()> execute,
                                      std::function<bool()> extra)
{
    // The kind's table name serves as the rights code. The other overload is for an action that
    // goes by a different code.
    return AddAction(def, QString::fromLatin1(d->kind->table), std::move(execute), std::move(extra));
}

QAction* TPurchaseListForm::AddAction(const PurchaseActionDef& def, const QString& code, std::function<void()> execute,
                                      std::function<bool()> extra)
{
    return AddListAction(def, code, std::move(execute), std::move(extra));
}

void TPurchaseListForm::CreateCommonActions()
{
    const PurchaseListKind& k = *d->kind;
    using namespace core;
    // One row per action. The verb makes the object name and is also compared in the loop below,
    // kinds is a mask of the rights flags, and an empty extra adds no condition of its own.
    struct Common {
        const char* verb;
        const char* caption;
        const char* hint;
        const char* shortcut;
        unsigned kinds;
        bool oneRow;
        std::function<void()> run;
        std::function<bool()> extra;
    };
    // The lambdas capture the form and look up the query and panel when they run. They could not
    // take the panel's pointer now, because OpenList creates the panel after the actions.
    const Common common[] = {
        {"New", k.newCaption, nullptr, "Ctrl+N", akNew, false, [this] { NewDocument(); }, {}},
        {"Copy", k.copyCaption, nullptr, "Ctrl+D", akNew | akEdit, true, [this] { CopyDocument(); }, {}},
        {"Edit", k.editCaption, nullptr, "Ctrl+O", akEdit, true, [this] { EditDocument(); },
         [this] { return framework::HasEditor(QString::fromLatin1(d->doc->formClass)); }},
        {"Delete", k.deleteCaption, k.deleteHint, "Ctrl+Del", akDelete, false, [this] { DeleteDocuments(); }, {}},
        // Until the print dialog is there, printing cannot start: the action says so by
        // staying disabled.
        {"Print", k.printCaption, nullptr, "Ctrl+P", akPrint, true, [this] { PrintDocument(); },
         [] { return TD1::HasPrintDialog(); }},
        {"Firm", "Картка фірми", nullptr, "Ctrl+K", akEdit, true, [this] { OpenFirmCard(); },
         [] {
             // The right asked for is the one on FIRM, since the card opens a record of that table
             // and not of the list's own.
             return framework::HasEditor(QStringLiteral("TFirmForm")) &&
                    D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen);
         }},
        {"Find", "Розширений пошук", k.findHint, "Ctrl+F", akFind, false,
         [this] { D2->ShowAdvancedSearch(QString::fromLatin1(d->kind->table), d->query, d->panel, d->settings); },
         [] { return TD2::HasAdvancedSearch(); }},
        {"Refresh", "Обновити", nullptr, "Ctrl+R", akRefresh, false, [this] { RefreshList(); }, {}},
        {"History", "Історія", nullptr, "Ctrl+H", akEdit, true, [this] { ShowHistory(); }, {}},
        {"Export", "Експорт списку", nullptr, "Ctrl+E", akExport, false,
         [this] { D1->ExportListGrid(d->panel, QString::fromLatin1(d->kind->table), d->settings); },
         [this] { return TD1::HasExportDialog() && d->query && d->query->isOpen() && !d->query->isEmpty(); }},
    };
    for (const Common& c : common) {
        const bool makes = QLatin1String(c.verb) == QLatin1String("New") || QLatin1String(c.verb) == QLatin1String("Copy");
        // The action is left out altogether rather than disabled, so its shortcut does not exist
        // for such a kind either.
        if (makes && !MakesNewDocuments()) continue;
        // The definition receives a bare pointer into this array, so the array has to live until
        // AddAction returns.
        const QByteArray name = ActionName(c.verb).toLatin1();
        QAction* a = AddAction({name.constData(), c.caption, c.hint, c.shortcut, c.kinds, c.oneRow}, c.run, c.extra);
        // Kept because OpenList hands this action to the grid panel.
        if (QLatin1String(c.verb) == QLatin1String("Edit")) d->editAction = a;
    }
}

QStringList TPurchaseListForm::MenuOrder() const
{
    // Every common name may stand here even when its action was not made: BuildMenus passes over
    // names it cannot find.
    return {ActionName("New"),     ActionName("Copy"),    ActionName("Edit"),   ActionName("Delete"),
            QStringLiteral("-"),   ActionName("Print"),   QStringLiteral("-"),  ActionName("Find"),
            ActionName("Firm"),    ActionName("Refresh"), ActionName("History"), QStringLiteral("-"),
            ActionName("Export")};
}

// Reads the same order twice, once for the popup and once for the window's menu. The actions must
// exist by then, the kind's own included.
void TPurchaseListForm::BuildMenus()
{
    for (QMenu* root : {d->popup, d->menu}) {
        // The last menu in the stack is the one receiving items. The order ">A", "X", "<", "Y"
        // opens submenu A, puts X into it, returns to the root and puts Y there.
        QList<QMenu*> stack{root};
        for (const QString& item : MenuOrder()) {
            if (item == QLatin1String("-")) {
                stack.last()->addSeparator();
            } else if (item.startsWith(QLatin1Char('>'))) {
                stack << stack.last()->addMenu(item.mid(1));
            } else if (item == QLatin1String("<")) {
                // The root stays in the stack, so a surplus "<" has no effect.
                if (stack.size() > 1) stack.removeLast();
            } else if (QAction* a = FindAction(item)) {
                // Both menus share the one QAction, so a single enabled state serves them both.
                stack.last()->addAction(a);
            }
        }
    }
}

void TPurchaseListForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                 const QStringList& paramValues, const QStringList& presetNames,
                                 const QStringList& presetValues, const core::SettingsList& settings)
{
    d->settings = settings;
    // What the settings dialogs save from now on reaches this window's actions.
    core::FollowSavedSettings(this, &d->settings);
    // The name under which the window's state is restored below and written by SaveState.
    d->ident = ident;
    setWindowTitle(caption);
    TD2::MakeOpenArray(presetNames, d->presetNames);
    TD2::MakeOpenArray(presetValues, d->presetValues);
    // No start date: every date counts (the zero date), rather than a date no text converts
    // to. Any other parameter without a value is one not passed: it stays null and its
    // branch of the filter selects nothing.
    const QString dateParam = QString::fromLatin1(d->doc->prefix) + QStringLiteral("DDATE");
    // Emptied first, so that a repeated opening does not add to the old parameters.
    d->paramNames.clear();
    d->paramValues.clear();
    // Names and values pair up by index, and the shorter list sets the end: a name without a
    // partner is dropped.
    for (int i = 0; i < paramNames.size() && i < paramValues.size(); ++i) {
        const bool empty = paramValues[i].trimmed().isEmpty();
        if (empty && paramNames[i] != dateParam) continue;
        d->paramNames << paramNames[i];
        // With the prefix "NIN_", an empty NIN_DDATE is passed as "30.12.1899", while another
        // empty parameter has already been skipped and does not reach this line.
        d->paramValues << (empty ? QStringLiteral("30.12.1899") : paramValues[i]);
    }
    if (!d->query) d->query = D1->CreateQuery(this, QString::fromLatin1(d->kind->word) + QStringLiteral("DS"));
    // Made on the first opening only, or a second one would double the menu items. This has to
    // precede the panel, which takes the popup and the edit action.
    if (Actions().isEmpty()) {
        CreateCommonActions();
        CreateKindActions();
        BuildMenus();
    }

    QStringList restored;
    D1->RestoreFormState(ident, {this, d->query}, &restored);
    int initialKey = 0;
    // Restored entries have the form name=key. For a query named "NalogInDS" the entry
    // "NalogInDS=57" gives the key 57; text that is no number gives 0, which means no row to
    // return to.
    const QString savedPrefix = d->query->objectName() + QLatin1Char('=');
    for (const QString& entry : restored)
        if (entry.startsWith(savedPrefix)) initialKey = entry.mid(savedPrefix.size()).toInt();

    // Three parallel lists, where the same index means the same column.
    QStringList fields, captions;
    QList<int> widths;
    for (const PurchaseListColumn& c : Columns()) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
    const QString keyColumn = purchaseKeyColumn(*d->doc);
    // The key column is named only when there is a key to stand on. The names and values passed
    // are the filtered pairs from above, not the caller's lists.
    D1->OpenQuerySql(*d->query, ListSql(), true, {}, [this](db::Query& q) { BeforeOpenQuery(q); }, initialKey, initialKey ? keyColumn : QString(),
                     d->paramValues, d->paramNames);
    d->panel = new TDocListGridForm(this);
    d->panel->SetupListGrid(d->listBox, fields, captions, widths, d->popup, d->query, d->editAction, nullptr,
                            QString::fromLatin1(d->kind->table), keyColumn,
                            QString::fromLatin1(d->doc->prefix) + QStringLiteral("ACTIVE"), true, QString(), true,
                            &d->settings);
    // Moving to another row and changing the selection can each alter what is allowed, so both
    // signals are needed.
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TPurchaseListForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TPurchaseListForm::UpdateActions);
    d->opened = true;
    // Runs before the update below, so that whatever a kind changes here already counts in the
    // actions' state.
    ListOpened();
    UpdateActions();
    d->panel->FocusGrid();
}

void TPurchaseListForm::RefreshList(int key)
{
    // Nothing to re-read before the first opening.
    if (!d->query) return;
    D1->ReopenAndLocate(purchaseKeyColumn(*d->doc), key, true, d->query);
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

// Serves both a blank document, with sourceKey 0, and a copy, with the key of the source.
void TPurchaseListForm::RunNewEditor(int sourceKey)
{
    // CreateEditor returns a bare pointer and this takes ownership, so the editor goes on every
    // way out, an exception included. Deleting it also takes it off its Qt parent, which then does
    // not delete it again.
    std::unique_ptr<TPurchaseDocForm> editor(CreateEditor());
    editor->OpenDocument(d->query, sourceKey, d->settings);
    // The source is loaded first, then made into a new document. Presets come last, so the
    // defaults set here do not overwrite them.
    editor->InitNewDocument(true);
    if (d->kind->presets) editor->ApplyPresets(d->presetNames, d->presetValues);
    core::execModal(*editor);
    // Done whatever the dialog returned, as the modal result is not looked at.
    if (d->panel) d->panel->DataSetChanged();
}

void TPurchaseListForm::NewDocument()
{
    if (!TD2::CheckMyFirmReady(d->settings)) return;
    RunNewEditor(0);
}

void TPurchaseListForm::CopyDocument()
{
    // A copy takes the current own firm; no readiness check, as the order of a copy has none.
    if (const int key = CurrentKey()) RunNewEditor(key);
}

void TPurchaseListForm::EditDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    // The editor is found by its class name in the registry, so the list does not depend on the
    // editor's type. The Edit action is enabled by HasEditor with the same name.
    framework::OpenEditor(QString::fromLatin1(d->doc->formClass), d->query, key, d->settings);
    if (d->panel) d->panel->DataSetChanged();
}

void TPurchaseListForm::DeleteDocuments()
{
    // Works on the whole selection, unlike the actions that take the current row.
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    DeleteKeys(keys);
    if (d->panel) d->panel->DataSetChanged();
}

// Reads the number and the firm's name from the current row, so the list must be open and standing
// on one.
QString TPurchaseListForm::PrintFileName(const QString& prefixSetting, const QString& defaultPrefix,
                                         const QString& saveSetting) const
{
    // A prefix setting that exists but is empty wins over the default, because its presence is
    // tested and not its text.
    QString prefix = d->settings.contains(prefixSetting) ? d->settings.value(prefixSetting) : defaultPrefix;
    QString name;
    TD2::MakeDocFileName(d->settings.value(saveSetting) == QLatin1String("-1"), prefix,
                         d->query->field(QString::fromLatin1(d->doc->prefix) + QStringLiteral("NUMBER")).asString(),
                         d->query->field(QStringLiteral("F_SNAME")).asString(), name);
    return name;
}

void TPurchaseListForm::PrintDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    D1->PrintDocument(QString::fromLatin1(d->kind->table), PrintSql(), PrintFile(), purchaseKeyColumn(*d->doc), key,
                      d->settings, QString(), false, true);
}

void TPurchaseListForm::OpenFirmCard()
{
    if (!D2 || !CurrentKey()) return;
    D2->OpenFirmCard(d->query->field(QString::fromLatin1(d->doc->prefix) + QStringLiteral("F_ID")).asString(),
                     d->settings);
}

void TPurchaseListForm::ShowHistory()
{
    if (D2 && CurrentKey()) D2->ShowDocHistory(QString::fromLatin1(d->kind->table), CurrentKey(), d->settings);
}

void TPurchaseListForm::SaveState()
{
    // Three cases write nothing: the state was saved already, the list did not finish opening, or
    // the session object is gone, as can happen at shutdown.
    if (d->stateSaved || !d->opened || !D1) return;
    // Set before the write, so that a failed attempt is not repeated by the call from the
    // destructor.
    d->stateSaved = true;
    try {
        D1->SaveFormState(d->ident, {this, d->query});
    } catch (const std::exception&) {
        // The window goes either way; a state that cannot be written is not worth a question.
    }
    d->presetNames.clear();
    d->presetValues.clear();
}

} // namespace purchase
