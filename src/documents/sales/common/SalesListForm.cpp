/*
 * Runs the list window of one kind of sales document: type tree and filters on the left, grid on
 * the right, actions and their menus around them. The constructor only lays out widgets; OpenList
 * then makes the query, actions, grid and tree, restores the saved state and opens the data.
 * Filter choices live in a one-row data set, whose changes pass through ApplyFilter and
 * SetFilterParams into the query's parameters. Editing, deleting and group changes start from the
 * current or selected keys and afterwards bring the grid and tree up to date.
 */
#include "documents/sales/common/SalesListForm.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/tasks/DocTaskForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/settings/SavedSettings.h"
#include "documents/sales/common/SalesDocForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/ListSideColumn.h"
#include "framework/numbering/DocNumForms.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

// The pointers fill in two stages: the filter widgets and menus in the constructor, the query,
// actions, grid and tree in OpenList. The tree stays null for a kind without types, so methods
// test it before use. Widgets belong to their Qt parents, the filter set to this struct.
struct TSalesListForm::Private {
    // Points at the row passed to the constructor and does not copy it, so that row must outlive
    // the window; the rows of SalesListKinds() do.
    const SalesListKind* kind = nullptr;
    // The column prefix from the document table, "S_" for SCHET; column names such as S_NUMBER and
    // S_F_ID are put together from it.
    QString prefix;
    QString ident;
    // The window's own copy. The tree and the grid receive its address, and saved settings are
    // followed into it, so it has to stay the same object while the window lives.
    core::SettingsList settings;
    QStringList presetNames, presetValues;
    QStringList paramNames, paramValues;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    TGrpListTreeForm* tree = nullptr;
    // One row with TypeId, StateId and MasterUserId; 0 in a column means that nothing is chosen
    // there.
    data::MemDataSet filter;
    QGroupBox* listBox = nullptr;
    QGroupBox* filterBox = nullptr;
    QWidget* treeHost = nullptr;
    QLineEdit* stateEdit = nullptr;
    TDBLookupComboBox* userBox = nullptr;
    QToolButton* stateButton = nullptr;
    QToolButton* userButton = nullptr;
    QMenu* popup = nullptr;
    QMenu* menu = nullptr;
    QAction* selectAction = nullptr;
    QAction* editAction = nullptr;
    // The key of the row to stand on at opening, taken from the saved state; 0 when none was
    // saved.
    int initialKey = 0;
    // Set at the end of OpenList. Until then ApplyFilter and SaveState do nothing, so a half-built
    // window neither queries nor overwrites its saved state.
    bool opened = false;
    bool stateSaved = false;
    // True while ApplyFilter reopens the query, so that a change signalled during the reopening
    // cannot start a second one.
    bool applying = false;
};

// Only kinds with a document row can be shown: the prefix lookup throws ProgramError for a table
// that SalesDocKinds() lacks. No database query is made here.
TSalesListForm::TSalesListForm(const SalesListKind& kind, QWidget* parent)
    : TDocListDialog(parent), d(std::make_unique<Private>())
{
    d->kind = &kind;
    const QString word = QString::fromLatin1(kind.word);
    d->prefix = QString::fromLatin1(SalesDocKindOf(QString::fromLatin1(kind.table)).prefix);
    // The object name is the class name without its first letter: "TListSchetForm" gives
    // "ListSchetForm".
    setObjectName(QString::fromLatin1(kind.formClass).mid(1));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(splitter);

    // The left column: the side menu of related documents docks above the filter.
    auto* column = new framework::ListSideColumn(splitter);
    d->filterBox = new QGroupBox(kind.filterTitle ? QString::fromUtf8(kind.filterTitle) : QStringLiteral("Фільтр"),
                                 column);
    d->filterBox->setObjectName(word + QStringLiteral("FilterGB"));
    auto* filterLayout = new QVBoxLayout(d->filterBox);
    d->treeHost = new QWidget(d->filterBox);
    d->treeHost->setObjectName(QStringLiteral("TypeTreeHost"));
    auto* treeLayout = new QVBoxLayout(d->treeHost);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->addWidget(d->treeHost, 1);
    auto* stateRow = new QHBoxLayout;
    d->stateEdit = new QLineEdit(d->filterBox);
    d->stateEdit->setObjectName(QStringLiteral("StateDBEdit"));
    d->stateEdit->setToolTip(QStringLiteral("Фільтр по стану"));
    d->stateButton = new QToolButton(d->filterBox);
    d->stateButton->setObjectName(QStringLiteral("FStateBtn"));
    stateRow->addWidget(d->stateEdit, 1);
    stateRow->addWidget(d->stateButton);
    filterLayout->addLayout(stateRow);
    auto* userRow = new QHBoxLayout;
    d->userBox = new TDBLookupComboBox(d->filterBox);
    d->userBox->setObjectName(word + QStringLiteral("MasterUserFilterCB"));
    d->userBox->setToolTip(QStringLiteral("Відповідальний користувач"));
    d->userButton = new QToolButton(d->filterBox);
    d->userButton->setObjectName(QStringLiteral("FUserBtn"));
    userRow->addWidget(d->userBox, 1);
    userRow->addWidget(d->userButton);
    filterLayout->addLayout(userRow);

    d->listBox = new QGroupBox(splitter);
    d->listBox->setObjectName(word + QStringLiteral("GB"));
    d->listBox->setFlat(true);
    auto* listLayout = new QVBoxLayout(d->listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    column->AddPanel(d->filterBox);
    // The order of these two calls makes the filter column index 0 and the list index 1; the
    // stretch factors and sizes below go by index, so that extra width goes to the list.
    splitter->addWidget(column);
    splitter->addWidget(d->listBox);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 700});

    d->filter.setObjectName(QStringLiteral("FilterCDS"));
    d->filter.setFieldDefs({data::FieldDef{QStringLiteral("TypeId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("StateId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    d->filter.createDataSet();

    d->popup = new QMenu(this);
    d->popup->setObjectName(word + QStringLiteral("PopupMenu"));
    d->menu = new QMenu(QString::fromUtf8(kind.caption), this);
    d->menu->setObjectName(word + QStringLiteral("MainMenu"));
    // Stored as a QObject pointer, so whoever reads the property has to cast it back to QMenu.
    setProperty("mergedMenu", QVariant::fromValue<QObject*>(d->menu));
    // Both menus refresh the action states just before they show, besides the refreshes that row,
    // selection and filter changes bring.
    connect(d->popup, &QMenu::aboutToShow, this, &TSalesListForm::UpdateActions);
    connect(d->menu, &QMenu::aboutToShow, this, &TSalesListForm::UpdateActions);
    d->query = nullptr;
}

// The state is saved in the destructor's body because the private data and the child objects, the
// query among them, are still alive there.
TSalesListForm::~TSalesListForm() { SaveState(); }

const SalesListKind& TSalesListForm::Kind() const { return *d->kind; }
TDocListGridForm* TSalesListForm::Panel() const { return d->panel; }
db::Query* TSalesListForm::ListQuery() const { return d->query; }
TGrpListTreeForm* TSalesListForm::TypeTree() const { return d->tree; }
data::MemDataSet* TSalesListForm::FilterCDS() const { return &d->filter; }
const core::SettingsList& TSalesListForm::Settings() const { return d->settings; }
core::SettingsList& TSalesListForm::MutableSettings() { return d->settings; }
const QStringList& TSalesListForm::PresetNames() const { return d->presetNames; }
const QStringList& TSalesListForm::PresetValues() const { return d->presetValues; }
const QStringList& TSalesListForm::ParamNames() const { return d->paramNames; }
QMenu* TSalesListForm::PopupMenu() const { return d->popup; }
QMenu* TSalesListForm::WindowMenu() const { return d->menu; }

// Returns 0 for a query that is missing, closed or empty; callers take 0 as "no current document"
// and stop.
int TSalesListForm::CurrentKey() const
{
    if (!d->query || !d->query->isOpen() || d->query->isEmpty()) return 0;
    return d->query->field(QString::fromLatin1(d->kind->keyColumn)).asInteger();
}

QString TSalesListForm::SelectedKeys() const
{
    return d->panel ? d->panel->GetSelectedKeys(QString::fromLatin1(d->kind->keyColumn)) : QString();
}

// Gives 1 before the grid exists, although SelectedKeys is empty then; to find out whether there
// is anything to work on, test the keys.
int TSalesListForm::SelectedCount() const { return d->panel ? d->panel->SelectedCount() : 1; }

QAction* TSalesListForm::AddAction(const SalesActionDef& def, std::function<void()> execute, std::function<bool()> extra)
{
    return AddAction(def, QString::fromLatin1(d->kind->table), std::move(execute), std::move(extra));
}

QAction* TSalesListForm::AddAction(const SalesActionDef& def, const QString& code, std::function<void()> execute,
                                   std::function<bool()> extra)
{
    return AddListAction(def, code, std::move(execute), std::move(extra));
}

// Names are built as head + word + "Action", so "New" and "Schet" give "NewSchetAction". MenuOrder
// spells the same names on its own, and a name changed in only one of the two places drops out of
// the menus without a message. The action for changing the user is the exception: its name carries
// no word.
void TSalesListForm::CreateCommonActions()
{
    const SalesListKind& k = *d->kind;
    const QString w = QString::fromLatin1(k.word);
    const auto name = [&w](const char* head, const char* tail = "Action") {
        return (QString::fromLatin1(head) + w + QString::fromLatin1(tail)).toLatin1();
    };
    // Names must outlive the definitions only while the action is made.
    const QByteArray newName = name("New"), copyName = name("Copy"), templateName = name("Template"),
                     editName = name("Edit"), deleteName = name("Delete"), printName = name("Print"),
                     messageName = name("Message"), firmName = name("Firm"), findName = name("Find"),
                     refreshName = name("Refresh"), historyName = name("History"), gName = name("G"),
                     gSelectName = name("GSelectAll"), gTypeName = name("GType"), gStateName = name("GState"),
                     gActiveName = name("GActive"), gMessageName = name("GMessage"), exportName = name("Export"),
                     fStateName = name("FState"), fUserName = name("FMasterUser"), fTypeName = name("FType"),
                     selectName = name("Select");
    using namespace core;
    AddAction({newName.constData(), k.newCaption, nullptr, "Ctrl+N", akNew, false}, [this] { NewDocument(); });
    AddAction({copyName.constData(), k.copyCaption, nullptr, "Ctrl+D", akNew | akEdit, true},
              [this] { CopyDocument(); });
    AddAction({templateName.constData(), "З шаблону", nullptr, "Ctrl+T", akNew, false},
              [this] { DocumentFromTemplate(); });
    // Kept because OpenList hands it to the grid along with the select action.
    d->editAction = AddAction({editName.constData(), k.editCaption, nullptr, "Ctrl+O", akEdit, true},
                              [this] { EditDocument(); });
    AddAction({deleteName.constData(), k.deleteCaption, nullptr, "Ctrl+Del", akDelete, false},
              [this] { DeleteDocuments(); });
    AddAction({printName.constData(), k.printCaption, nullptr, "Ctrl+P", akPrint, true}, [this] { PrintDocument(); },
              [] { return TD1::HasPrintDialog(); });
    AddAction({messageName.constData(), "Відправити по e-mail", nullptr, "Ctrl+M", akEdit, true}, [this] {
        if (D2)
            D2->SendDocsByEmail(QString::fromLatin1(d->kind->table), CurrentKey(),
                                d->query->field(d->prefix + QStringLiteral("F_ID")).asInteger(), false, d->settings);
    });
    AddAction({firmName.constData(), "Картка фірми", nullptr, "Ctrl+K", akEdit, true},
              [this] {
                  if (D2) D2->OpenFirmCard(d->query->field(d->prefix + QStringLiteral("F_ID")).asString(), d->settings);
              },
              [] {
                  // The card depends on two things outside this list: a registered TFirmForm
                  // editor and the user's right to open FIRM.
                  return framework::HasEditor(QStringLiteral("TFirmForm")) &&
                         D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen);
              });
    AddAction({findName.constData(), "Розширений пошук", nullptr, "Ctrl+F", akFind, false},
              [this] { D2->ShowAdvancedSearch(QString::fromLatin1(d->kind->table), d->query, d->panel, d->settings); },
              [] { return TD2::HasAdvancedSearch(); });
    AddAction({refreshName.constData(), "Обновити", nullptr, "Ctrl+R", akRefresh, false}, [this] { RefreshList(); });
    AddAction({historyName.constData(), "Історія", nullptr, "Ctrl+H", akEdit, true}, [this] { ShowHistory(); });
    AddAction({gName.constData(), "Виконати", nullptr, nullptr, akGroupChange, false}, [] {});
    AddAction({gSelectName.constData(), "Вибрати всі", nullptr, "Ctrl+A", akGroupChange, false}, [this] {
        if (d->panel) d->panel->SelectAllRows();
    });
    AddAction({gTypeName.constData(), "Зміна типу", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(d->prefix + QStringLiteral("TYPE"), 1, QString::fromLatin1(d->kind->typeCategory), QStringLiteral("Тип")); },
              [this] { return d->kind->typeCategory && *d->kind->typeCategory; });
    AddAction({gStateName.constData(), "Зміна стану", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(d->prefix + QStringLiteral("STATE"), 1, StateCategory(), QStringLiteral("Стан")); },
              [this] { return !StateCategory().isEmpty(); });
    AddAction({gActiveName.constData(), "Зміна активності", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(d->prefix + QStringLiteral("ACTIVE"), 2, QString(), QStringLiteral("Активний")); });
    AddAction({"GMasterUserAction", "Зміна користувача", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(MasterUserColumn(), 0, QString(), QStringLiteral("Відповідальний")); },
              [this] { return !MasterUserColumn().isEmpty(); });
    AddAction({gMessageName.constData(), "До розсилки", nullptr, nullptr, akGroupChange, false},
              [this] {
                  const QString table = QString::fromLatin1(d->kind->table);
                  if (D2)
                      D2->AddToMailing(QStringLiteral("Розсилка ") + core::TableCaption(table) +
                                           core::ShortDateText(QDate::currentDate()),
                                       table, QString::fromLatin1(d->kind->keyColumn), SelectedKeys(),
                                       d->prefix + QStringLiteral("F_ID"), d->prefix + QStringLiteral("NUMBER"),
                                       d->prefix + QStringLiteral("DDATE"), d->settings);
              },
              [] { return TD2::CanPickMailing(); });
    AddAction({exportName.constData(), "Експорт списку", nullptr, "Ctrl+E", akExport, false},
              [this] { D1->ExportListGrid(d->panel, QString::fromLatin1(d->kind->table), d->settings); },
              [] { return TD1::HasExportDialog(); });
    // The condition looks at the stored StateId, so a state must be chosen before the filter can
    // be switched on. The handler only re-runs the query; whether the filter applies is read from
    // the button in SetFilterParams.
    QAction* fState = AddAction({fStateName.constData(), "По стану", nullptr, nullptr, akFilter, false},
                                [this] { ApplyFilter(); },
                                [this] { return d->filter.asInteger(QStringLiteral("StateId")) != 0; });
    QAction* fUser = AddAction({fUserName.constData(), "По кор.", nullptr, nullptr, akFilter, false},
                               [this] { ApplyFilter(); },
                               [this] { return d->filter.asInteger(QStringLiteral("MasterUserId")) != 0; });
    AddAction({fTypeName.constData(), "По типу", nullptr, nullptr, akFilter, false}, [this] { ApplyFilter(); },
              [this] { return d->filter.asInteger(QStringLiteral("TypeId")) != 0; });
    // A tool button takes its checkable and checked state from its default action, so a click
    // toggles both together. This is why the rest of the form can ask the buttons whether a filter
    // is on.
    for (QAction* a : {fState, fUser}) a->setCheckable(true);
    d->stateButton->setDefaultAction(fState);
    d->userButton->setDefaultAction(fUser);
    // Hands the chosen key over through D1 and closes the window as accepted. It stays hidden
    // until ShowSelectAction, so an ordinary list does not offer it.
    d->selectAction = AddAction({selectName.constData(), "ВИБРАТИ", nullptr, nullptr, akOpen, true}, [this] {
        D1->SetSelectedKey(CurrentKey());
        accept();
    });
    d->selectAction->setVisible(false);
}

// Adds six actions that write a mark into the STATUS column of the current document. With
// literalDate the sixth writes the word "дата", otherwise the day's date.
void TSalesListForm::AddStatusActions(const char* caption, const char* hint, bool literalDate)
{
    const QString w = QString::fromLatin1(d->kind->word);
    const QByteArray statusName = (QStringLiteral("Status") + w + QStringLiteral("Action")).toLatin1();
    // Carries only the caption and the hint; the marks are set by the six actions made below.
    AddAction({statusName.constData(), caption, hint, nullptr, core::akEdit | core::akSave, true}, [] {});
    // The index decides both the name and the value: index 2 becomes "S3SchetAction" for SCHET and
    // writes " -". The null in the last place stands for the date and is never written as a sign.
    static const char* const signs[] = {"+", " ", " -", "?", "~", nullptr};
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = (QStringLiteral("S%1").arg(i + 1) + w + QStringLiteral("Action")).toLatin1();
        const QString sign = signs[i] ? QString::fromLatin1(signs[i]) : QString();
        QAction* action =
            AddAction({name.constData(), signs[i] ? signs[i] : "", nullptr, nullptr, core::akEdit | core::akSave, true},
                           [this, sign, i, literalDate] {
                               // The date is taken at the click, not when the action is made, so a
                               // window left open past midnight writes the new day.
                               const QString value = i == 5 ? (literalDate ? QStringLiteral("дата")
                                                                           : core::ShortDateText(QDate::currentDate()))
                                                            : sign;
                               const int key = CurrentKey();
                               // Without a current row the query has no fields to read for the
                               // firm, number and date below.
                               if (!key) return;
                               TD2::SetLetterReference(QString::fromLatin1(d->kind->table),
                                                       QString::fromLatin1(d->kind->keyColumn), QString::number(key),
                                                       d->prefix + QStringLiteral("STATUS"), value,
                                                       d->query->field(d->prefix + QStringLiteral("F_ID")).asInteger(),
                                                       QString::fromUtf8(d->kind->caption),
                                                       d->query->field(d->prefix + QStringLiteral("NUMBER")).asString(),
                                                       d->query->field(d->prefix + QStringLiteral("DDATE")).asString(),
                                                       d->settings);
                           });
        if (i == 5 && literalDate) {
            action->setText(QStringLiteral("дата"));
        } else if (i == 5) {
            // The sixth sign is the day it is set: its caption follows the date.
            action->setText(core::ShortDateText(QDate::currentDate()));
            // The action is the connection's context object, so the call ends with the action's
            // life. Each menu has its own connection because either may be opened first.
            connect(d->menu, &QMenu::aboutToShow, action,
                    [action] { action->setText(core::ShortDateText(QDate::currentDate())); });
            connect(d->popup, &QMenu::aboutToShow, action,
                    [action] { action->setText(core::ShortDateText(QDate::currentDate())); });
        }
    }
}

// Takes the whole selection, not just the current row: all the keys go as one value of the
// parameter keyParam. With nothing selected no window opens.
void TSalesListForm::OpenDocTasks(const QString& context, const QString& keyParam)
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    TDocTaskForm form(this);
    form.OpenTasks(context, core::TableCaption(QStringLiteral("TASK")), {keyParam}, {RequireKeyList(keys)}, {}, {},
                   d->settings);
    core::execModal(form);
}

// Works on the current row only, whatever is selected. The list's identifier contains the table,
// "SCHETDOC_NUM" for SCHET, so each kind has its own.
void TSalesListForm::OpenSubordinateNumbering()
{
    const int current = CurrentKey();
    if (!current) return;
    const QString table = QString::fromLatin1(d->kind->table);
    const QString key = QString::number(current);
    TDocNumListForm form(this);
    form.OpenList(table + QStringLiteral("DOC_NUM"),
                  QStringLiteral("Нумерація підлеглих документів -> ") + core::TableCaption(table),
                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")}, {table, key},
                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")}, {table, key}, d->settings);
    core::execModal(form);
}

// A small menu language for BuildMenus: "-" is a separator, ">" with a caption opens a submenu,
// "<" closes it, and anything else is an action's name. From ">Виконати" to "<" the items
// therefore land in the group-change submenu.
QStringList TSalesListForm::MenuOrder() const
{
    const QString w = QString::fromLatin1(d->kind->word);
    const auto n = [&w](const char* head) { return QString::fromLatin1(head) + w + QStringLiteral("Action"); };
    return {n("New"),     n("Copy"),    n("Template"), n("Edit"),         n("Delete"),        QStringLiteral("-"),
            n("Print"),   n("Message"), QStringLiteral("-"), n("Find"),   n("Firm"),          n("Refresh"),
            n("History"), QStringLiteral("-"), QStringLiteral(">Виконати"), n("GSelectAll"), n("GType"),
            n("GState"),  n("GActive"), QStringLiteral("GMasterUserAction"), n("GMessage"), QStringLiteral("<"),
            n("Export")};
}

// Has to run after CreateCommonActions and CreateKindActions, because items are looked up by name
// among the actions already made.
void TSalesListForm::BuildMenus()
{
    for (QMenu* root : {d->popup, d->menu}) {
        // The last menu on the stack receives the next item. Each root gets submenus of its own,
        // while the actions are shared by both, so one change of state shows in the two menus.
        QList<QMenu*> stack{root};
        for (const QString& item : MenuOrder()) {
            if (item == QLatin1String("-")) {
                stack.last()->addSeparator();
            } else if (item.startsWith(QLatin1Char('>'))) {
                QMenu* sub = stack.last()->addMenu(item.mid(1));
                stack << sub;
            } else if (item == QLatin1String("<")) {
                // The root is never taken off, so a surplus "<" cannot leave the stack empty for
                // the following last().
                if (stack.size() > 1) stack.removeLast();
            } else if (QAction* a = FindAction(item)) {
                stack.last()->addAction(a);
            }
        }
        // Added to both menus at the end; it shows only after ShowSelectAction has made it
        // visible.
        root->addAction(d->selectAction);
    }
}

// Called from OpenList after the filter row exists and before its change signal is connected, so
// binding the controls to the row does not re-query the list.
void TSalesListForm::BuildFilter()
{
    const QString period = d->settings.value(QStringLiteral("PD_KEY_ID"));
    const QString category = StateCategory();
    if (!category.isEmpty()) D1->AttachTypeComboTree(d->stateEdit, &d->filter, QStringLiteral("StateId"), category, period);
    else d->stateEdit->setVisible(false);
    // Responsible users.
    auto users = D1->NewQuery();
    // Users with a non-zero U_GRP_ID are left out. GroupChange repeats this query, and the two
    // should stay alike so that a user who can be assigned can also be filtered by. The key at the
    // end of the order keeps equal names in a steady order.
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                 "U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
    users->open();
    d->userBox->SetListTable(QStringLiteral("USERS"));
    d->userBox->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    d->userBox->SetDataField(QStringLiteral("MasterUserId"));
    d->userBox->SetDataSource(&d->filter);
    // A kind without a responsible-user column hides both the box and its button.
    const bool users_ = !MasterUserColumn().isEmpty();
    d->userBox->setVisible(users_);
    d->userButton->setVisible(users_);
}

// Each filter has two parameters: a switch, 0 for on and -1 for off, and the value. For SCHET with
// state 7 chosen and the button down, FILTER_FS_STATE is 0 and S_STATE is 7; with the button up
// they are -1 and null. A parameter that the query does not have is passed over, so one method
// serves queries with different filters.
void TSalesListForm::SetFilterParams(db::Query& q)
{
    const auto set = [&q](const QString& column, bool on, const QVariant& value) {
        const QString sw = QStringLiteral("FILTER_F") + column;
        if (q.hasParam(sw)) q.setParam(sw, on ? 0 : -1);
        if (q.hasParam(column)) {
            if (on) q.setParam(column, value);
            else q.setParamNull(column);
        }
    };
    set(d->prefix + QStringLiteral("TYPE"), !AllTypesSelected() && d->filter.asInteger(QStringLiteral("TypeId")) != 0,
        d->filter.value(QStringLiteral("TypeId")));
    set(d->prefix + QStringLiteral("STATE"), d->stateButton->isChecked(), d->filter.value(QStringLiteral("StateId")));
    set(d->prefix + QStringLiteral("MASTER_USER"), d->userButton->isChecked(),
        d->filter.value(QStringLiteral("MasterUserId")));
}

// No tree, no selection and a node with the text "-1" all mean that the list is not narrowed by
// type.
bool TSalesListForm::AllTypesSelected() const
{
    if (!d->tree || !d->tree->HasSelection()) return true;
    return d->tree->SelectedText().trimmed() == QLatin1String("-1");
}

// Reopens the list with the current filter values and returns to the row it stood on. It does
// nothing before OpenList has finished or while a reopening is already under way.
void TSalesListForm::ApplyFilter()
{
    if (!d->query || !d->opened || d->applying) return;
    d->applying = true;
    try {
        // Read before the reopening, since afterwards the query no longer stands on the user's
        // row.
        const int key = CurrentKey();
        SetFilterParams(*d->query);
        D1->ReopenAndLocate(QString::fromLatin1(d->kind->keyColumn), key, true, d->query);
    } catch (...) {
        // Without this reset one failed query would leave the flag set, and every later filter
        // change would be ignored.
        d->applying = false;
        throw;
    }
    d->applying = false;
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

// The tree's scroll handler. It only stores the node's key in the filter row; the change signal of
// that row then leads to ApplyFilter. An id that is not a number becomes 0, that is, no type.
void TSalesListForm::TreeNodeChanged(const QString& id)
{
    const int key = id.toInt();
    if (d->filter.isEmpty()) return;
    // Nothing would change in the row, so the query is run directly. This matters when the
    // selection moves between nodes that differ only in AllTypesSelected, such as "-1" and no
    // type.
    if (d->filter.asInteger(QStringLiteral("TypeId")) == key && d->opened) {
        ApplyFilter();
        return;
    }
    // A row already being edited or inserted is not put into edit mode again; the post below
    // closes it in either case.
    if (d->filter.state() == data::MemDataSet::State::Browse) d->filter.edit();
    d->filter.setValue(QStringLiteral("TypeId"), key);
    d->filter.post();
}

// The order of the steps matters: the query and actions first, then the restored filter row and
// buttons, then the tree and the first opening, which both read them. The filter's change signal
// is connected almost last, so none of the restoring causes a query of its own.
void TSalesListForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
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
    d->paramNames = paramNames;
    d->paramValues = paramValues;
    // No start date: every date counts (the zero date), rather than a date no text converts to.
    for (int i = 0; i < d->paramNames.size() && i < d->paramValues.size(); ++i)
        if (d->paramNames[i] == d->prefix + QStringLiteral("DDATE") && d->paramValues[i].trimmed().isEmpty())
            d->paramValues[i] = QStringLiteral("30.12.1899");
    const QString word = QString::fromLatin1(d->kind->word);
    // The query's name, "SchetDS" for instance, also labels its entry in the saved state, so
    // changing it loses the remembered row.
    if (!d->query) d->query = D1->CreateQuery(this, word + QStringLiteral("DS"));
    // Made here and not in the constructor, where calls would not yet reach a derived form's
    // overrides. The test keeps the actions from being made twice.
    if (Actions().isEmpty()) {
        CreateCommonActions();
        CreateKindActions();
        BuildMenus();
    }

    // The saved layout, filters and current row.
    QStringList restored;
    D1->RestoreFormState(ident, {this, &d->filter, d->stateButton, d->userButton, d->query}, &restored);
    // With no saved state the set has no row, and the controls and SetFilterParams need one to
    // work on.
    if (d->filter.isEmpty()) {
        d->filter.append();
        d->filter.post();
    }
    if (d->filter.state() != data::MemDataSet::State::Browse) d->filter.post();
    // The saved row comes back as text such as "SchetDS=125"; cutting off the first eight
    // characters leaves the key 125. Text that is not a number gives 0, and the list opens without
    // looking for a row.
    const QString savedPrefix = d->query->objectName() + QLatin1Char('=');
    for (const QString& entry : restored)
        if (entry.startsWith(savedPrefix)) d->initialKey = entry.mid(savedPrefix.size()).toInt();
    // The toggles' actions follow the restored buttons; a filter whose value is gone starts off.
    d->stateButton->defaultAction()->setChecked(d->stateButton->isChecked() &&
                                                d->filter.asInteger(QStringLiteral("StateId")) != 0);
    d->userButton->defaultAction()->setChecked(d->userButton->isChecked());

    QStringList fields, captions;
    QList<int> widths;
    // Three parallel lists for the grid: the same position in each describes one column, so they
    // are filled in one pass.
    for (const SalesListColumn& c : Columns()) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
    d->panel = new TDocListGridForm(this);

    // The type tree beside the list.
    const QString category = QString::fromLatin1(d->kind->typeCategory);
    // The tree needs both a type category in the kind's row and a tree query for these parameters;
    // otherwise its place is hidden and the list counts as showing all types.
    if (!category.isEmpty() && !TypeTreeSql(paramNames).isEmpty()) {
        d->tree = new TGrpListTreeForm(this);
        TGrpTreeSetup setup;
        setup.sql = TypeTreeSql(paramNames);
        setup.paramNames = paramNames;
        setup.paramValues = d->paramValues;
        setup.idColumn = QStringLiteral("TP_KEY_ID");
        setup.parentColumn = QStringLiteral("TP_PARENT_ID");
        setup.listColumn = QStringLiteral("TP_SNAME");
        setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
        // The column with the number of documents per type is named after the table,
        // TP_SCHET_TYPE_N for SCHET. These counts are why the tree is refreshed after documents
        // are added, edited or deleted.
        setup.countColumn = QStringLiteral("TP_") + QString::fromLatin1(d->kind->table) + QStringLiteral("_TYPE_N");
        setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
        setup.initialId = d->filter.asInteger(QStringLiteral("TypeId"));
        setup.settings = &d->settings;
        // A scroll reported while the tree is being set up only stores TypeId: the filter's signal
        // is not connected yet and ApplyFilter still refuses to run.
        setup.onScroll = [this](const QString& id) { TreeNodeChanged(id); };
        d->tree->SetupGroupTree(d->treeHost, setup);
        d->tree->SetEditContext(category, QString::fromUtf8(d->kind->typeTitle), QString::fromLatin1(d->kind->table),
                                d->prefix + QStringLiteral("TYPE"), d->settings.value(QStringLiteral("PD_KEY_ID")));
    } else {
        d->treeHost->setVisible(false);
    }

    // The filter parameters are set through the callback, so the first opening already honours the
    // restored filters. A key column is named only when there is a saved row to return to. The
    // values come from the corrected copy, in which an empty start date has been replaced.
    D1->OpenQuerySql(*d->query, ListSql(paramNames), true, {}, [this](db::Query& q) { SetFilterParams(q); },
                     d->initialKey, d->initialKey ? QString::fromLatin1(d->kind->keyColumn) : QString(),
                     d->paramValues, paramNames);
    d->panel->SetupListGrid(d->listBox, fields, captions, widths, d->popup, d->query, d->editAction, d->selectAction,
                            QString::fromLatin1(d->kind->table), QString::fromLatin1(d->kind->keyColumn),
                            d->prefix + QStringLiteral("ACTIVE"), true, QString(), true, &d->settings);
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TSalesListForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TSalesListForm::UpdateActions);

    BuildFilter();
    // A plain list (no types, states or responsible users) shows no filter at all.
    d->filterBox->setVisible(d->tree || !StateCategory().isEmpty() || !MasterUserColumn().isEmpty());
    // Runs after BuildFilter because the user box must have its list before a user is set in it.
    if (!MasterUserColumn().isEmpty())
        TD1::ApplyUserFilter(d->userBox, d->userButton, d->settings);
    // Closes an edit that the steps above may have left open, before changes of the row begin to
    // trigger queries.
    if (d->filter.state() != data::MemDataSet::State::Browse) d->filter.post();
    // A new type re-queries at once, a new state or user only while its button is down; otherwise
    // the value just waits in the row. The actions are updated each time, since the filter actions
    // depend on these values.
    connect(&d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("TypeId"), Qt::CaseInsensitive) == 0) ApplyFilter();
        else if (field.compare(QLatin1String("StateId"), Qt::CaseInsensitive) == 0 && d->stateButton->isChecked())
            ApplyFilter();
        else if (field.compare(QLatin1String("MasterUserId"), Qt::CaseInsensitive) == 0 && d->userButton->isChecked())
            ApplyFilter();
        UpdateActions();
    });
    d->opened = true;
    // The user filter the settings force counts from the start.
    if (d->userButton->isChecked()) ApplyFilter();
    UpdateActions();
    d->panel->FocusGrid();
}

// Call it after OpenList: the action does not exist earlier, and the call would then pass without
// effect.
void TSalesListForm::ShowSelectAction()
{
    if (!d->selectAction) return;
    d->selectAction->setVisible(true);
    UpdateActions();
}

bool TSalesListForm::LocateRecord(const QString& keyField, int key)
{
    return d->panel && d->panel->LocateRecord(keyField, key);
}

// Re-reads the list, looks for the given key, and refreshes the tree's counts as well, which
// ApplyFilter does not do.
void TSalesListForm::RefreshList(int key)
{
    if (!d->query) return;
    D1->ReopenAndLocate(QString::fromLatin1(d->kind->keyColumn), key, true, d->query);
    if (d->panel) d->panel->DataSetChanged();
    if (d->tree) d->tree->RefreshTree();
    UpdateActions();
}

// One path for blank, copied and template documents: key 0 starts an empty one, any other key is
// loaded and turned into a copy. The result says whether the editor was shown, not whether the
// document was saved; WrittenKey tells that.
bool TSalesListForm::RunNewEditor(int sourceKey)
{
    std::unique_ptr<TSalesDocForm> editor(CreateEditor());
    editor->OpenDocument(d->query, sourceKey, d->settings);
    // False means the user cancelled something the new document needs; the editor is then
    // destroyed without being shown.
    if (!editor->InitNewDocument(true)) return false;
    // The presets come after the defaults of InitNewDocument, so where both fill a column the
    // value this list was opened with is the one that stays.
    if (PresetsIntoNewDocuments()) editor->ApplyPresets(d->presetNames, d->presetValues);
    core::execModal(*editor);
    // The editor was given the list's query and re-reads it after a save, so only the grid has to
    // be told here.
    if (d->panel) d->panel->DataSetChanged();
    // The counts of the type tree take the new document in.
    if (d->tree && editor->WrittenKey()) d->tree->RefreshTree();
    return true;
}

void TSalesListForm::NewDocument()
{
    if (!TD2::CheckMyFirmReady(d->settings)) return;
    RunNewEditor(0);
}

void TSalesListForm::CopyDocument()
{
    const int key = CurrentKey();
    if (key) RunNewEditor(key);
}

// The template's key arrives through D1->SelectedKey(), the same place the select action writes
// to, so it has to be used before another selection replaces it. A key of 0 means that nothing was
// picked.
void TSalesListForm::DocumentFromTemplate()
{
    if (!D2 || !D2->SelectTemplate(QString::fromLatin1(d->kind->table), d->settings)) return;
    if (D1->SelectedKey()) RunNewEditor(D1->SelectedKey());
}

void TSalesListForm::EditDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    OpenEditor(key);
    if (d->panel) d->panel->DataSetChanged();
    // Refreshed without asking whether anything was saved, because an edit may have moved the
    // document to another type and changed the counts.
    if (d->tree) d->tree->RefreshTree();
}

// Covers the whole selection, and the check for subordinates is made once for all its keys: if it
// fails, none of the selected documents is deleted.
void TSalesListForm::DeleteDocuments()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    const QString table = QString::fromLatin1(d->kind->table);
    // The last argument carries the difference between the kinds: true for those that may ask the
    // user, false for those where subordinates rule the delete out. Kinds with SlaveCheck::None
    // skip both lines.
    if (d->kind->slaveCheck == SlaveCheck::Ask && !D1->CheckNoSlaveDocs(table, keys, d->settings, true)) return;
    if (d->kind->slaveCheck == SlaveCheck::Refuse && !D1->CheckNoSlaveDocs(table, keys, d->settings, false)) return;
    DeleteKeys(keys);
    if (d->panel) d->panel->DataSetChanged();
    if (d->tree) d->tree->RefreshTree();
}

// Builds the name from the prefix, the document's number and the firm's short name, all read from
// the current row, so the list must stand on the document being printed.
QString TSalesListForm::PrintFileName(const QString& prefixSetting, const QString& defaultPrefix,
                                      const QString& saveSetting) const
{
    QString prefix = d->settings.value(prefixSetting);
    // The test is for presence, not for content: a prefix saved as empty stays empty, and only a
    // setting that was never saved takes the default.
    if (!d->settings.contains(prefixSetting)) prefix = defaultPrefix;
    QString name;
    TD2::MakeDocFileName(d->settings.value(saveSetting) == QLatin1String("-1"), prefix,
                         d->query->field(d->prefix + QStringLiteral("NUMBER")).asString(),
                         d->query->field(QStringLiteral("F_SNAME")).asString(), name);
    return name;
}

void TSalesListForm::PrintDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    // The settings are named by the document's area, so an invoice list reads "Рахунок: префікс"
    // and "Рахунок: зберігати до файлу".
    const QString area = QString::fromUtf8(SalesDocKindOf(QString::fromLatin1(d->kind->table)).area);
    const QString fileName = PrintFileName(area + QStringLiteral(": префікс"), QString(),
                                           area + QStringLiteral(": зберігати до файлу"));
    D1->PrintDocument(QString::fromLatin1(d->kind->table), PrintSql(), fileName, QString::fromLatin1(d->kind->keyColumn),
                      key, d->settings, QString(), false, true);
}

// Sets one column in all the selected documents. The mode follows the kind of value: 0 picks from
// the users, 1 from the tree of the given category (type or state), 2 is used for the active mark.
// An empty column name, as for a kind without responsible users, ends it at once.
void TSalesListForm::GroupChange(const QString& column, int mode, const QString& category, const QString& label)
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty() || column.isEmpty() || !D2) return;
    // The responsible users are chosen from the same list as the filter's.
    std::unique_ptr<db::Query> users;
    if (mode == 0) {
        users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                     "U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
        users->open();
    }
    // The current row's value serves as the starting value; a column that the list's query does
    // not select gives an empty one.
    const QString current = d->query->fieldIndex(column) >= 0 ? d->query->field(column).asString() : QString();
    // The column's caption where the dictionary has one, else the word of the action.
    QString caption = core::FieldCaption(column);
    // The dictionary answers with the column's own name when it has no caption, and users should
    // not see a name like S_STATE.
    if (caption == column) caption = label;
    if (D2->GroupChangeParam(QString::fromLatin1(d->kind->table), QString::fromLatin1(d->kind->keyColumn), keys, column,
                             current, caption, mode, users.get(), category,
                             d->settings.value(QStringLiteral("PD_KEY_ID")), QStringLiteral("U_KEY_ID"),
                             QStringLiteral("U_SNAME")))
        RefreshList();
}

void TSalesListForm::ShowHistory()
{
    if (D2 && CurrentKey()) D2->ShowDocHistory(QString::fromLatin1(d->kind->table), CurrentKey(), d->settings);
}

// Saves the layout, filters, buttons and current row once. A window whose OpenList did not finish
// is left out, so it cannot replace a good saved state with an unfinished one.
void TSalesListForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    // Set before the attempt, so a failed save is not tried again by a later call.
    d->stateSaved = true;
    try {
        D1->SaveFormState(d->ident, {this, d->query, &d->filter, d->stateButton, d->userButton});
    } catch (const std::exception&) {
        // The window goes either way; a state that cannot be written is not worth a question.
    }
    d->presetNames.clear();
    d->presetValues.clear();
}

} // namespace sales
