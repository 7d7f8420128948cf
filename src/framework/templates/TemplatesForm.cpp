/*
 * Lists the templates of one document kind from ALLDOCS and runs the actions on them. Setup has to
 * come first: it creates the query, sets the kind, loads the rows and only then builds the grid
 * panel, so code that can run earlier tests the query and the panel for null. Edit, rename and
 * delete take the table and key of the current row and look up the matching TemplateKind for the
 * real table's columns or editor class. After a change the query is brought up to date and the
 * panel is told. In choose mode the picked key travels back through D1's selected key.
 */
#include "framework/templates/TemplatesForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace framework {

namespace {

// Both parameters are bound by name in LoadList. QDATE decides the order among rows with the same
// template name.
const char* const kTemplatesListSql =
    " SELECT * FROM ALLDOCS WHERE (FTABLENAME=:FTABLENAME)  AND (QIS_TEMPLATE=-1)  AND (QIS_DELETED=0)  AND "
    "(M_KEY_ID=:M_KEY_ID)  ORDER BY QTEMPLATE_SNAME COLLATE WIN1251_UA, QDATE";

QHash<QString, NewTemplateOpener>& newTemplateOpeners()
{
    // Built on first use, so an opener registered during static initialisation elsewhere finds the
    // map ready.
    static QHash<QString, NewTemplateOpener> openers;
    return openers;
}

} // namespace

const QList<TemplateKind>& TemplateKinds()
{
    // Lives to the end of the program, so the references that TemplateKindOf returns into it stay
    // valid.
    static const QList<TemplateKind> kinds{
        {"PDRAFT", "P_KEY_ID", "P_TEMPLATE_SNAME", "P_IS_TEMPLATE", "TPDraftForm"},
        {"DOG", "D_KEY_ID", "D_TEMPLATE_SNAME", "D_IS_TEMPLATE", "TDogForm"},
        {"SCHET", "S_KEY_ID", "S_TEMPLATE_SNAME", "S_IS_TEMPLATE", "TSchetForm"},
        {"NALOG", "N_KEY_ID", "N_TEMPLATE_SNAME", "N_IS_TEMPLATE", "TNalogForm"},
        {"RASHOD", "R_KEY_ID", "R_TEMPLATE_SNAME", "R_IS_TEMPLATE", "TRashodForm"},
        {"ACT", "A_KEY_ID", "A_TEMPLATE_SNAME", "A_IS_TEMPLATE", "TActForm"},
        {"OFFER", "OF_KEY_ID", "OF_TEMPLATE_SNAME", "OF_IS_TEMPLATE", "TOfferForm"},
        {"PROEKT", "PK_KEY_ID", "PK_TEMPLATE_SNAME", "PK_IS_TEMPLATE", "TProektForm"},
        // Their lists make documents from templates too; their tables keep no template name.
        {"VOZVRATC", "VC_KEY_ID", nullptr, "VC_IS_TEMPLATE", "TVozvratCForm"},
        {"FORMA", "FR_KEY_ID", nullptr, "FR_IS_TEMPLATE", "TFormaForm"},
    };
    return kinds;
}

const TemplateKind& TemplateKindOf(const QString& table)
{
    // The match is exact and case-sensitive: "DOG" finds its entry, while "dog" or "DOG " with a
    // trailing blank ends in the exception.
    for (const TemplateKind& k : TemplateKinds())
        if (table == QLatin1String(k.table)) return k;
    throw VedError(QStringLiteral("Невідома таблиця"));
}

void RegisterNewTemplateOpener(const QString& table, NewTemplateOpener opener)
{
    // A second registration for the same table replaces the first opener.
    newTemplateOpeners().insert(table, std::move(opener));
}

void UnregisterNewTemplateOpener(const QString& table) { newTemplateOpeners().remove(table); }

bool HasNewTemplateOpener(const QString& table) { return newTemplateOpeners().contains(table); }

} // namespace framework

using framework::TemplateKindOf;

namespace {

// Whether the templates of the table's kind carry a name (a table of no kind: yes, the
// window's other checks answer for it).
bool templatesNamed(const QString& table)
{
    // Searches the list itself instead of calling TemplateKindOf, which would throw for an unknown
    // table; UpdateActions needs an answer for its tooltip in that case too.
    for (const framework::TemplateKind& k : framework::TemplateKinds())
        if (table == QLatin1String(k.table)) return k.nameColumn != nullptr;
    return true;
}

} // namespace

// The query and the panel stay null until Setup; the other widgets are made in the constructor and
// belong to the window's widget tree.
struct TTemplatesForm::Private {
    core::SettingsList settings;
    QComboBox* kinds = nullptr;
    QGroupBox* host = nullptr;
    QMenu* popup = nullptr;
    QToolBar* toolBar = nullptr;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QList<QAction*> actions;
};

TTemplatesForm::TTemplatesForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    // HelpTemplateAction passes this object name to ShowHelpTopic, so changing it also changes the
    // help topic asked for.
    setObjectName(QStringLiteral("TemplatesForm"));
    setWindowTitle(QStringLiteral("Шаблони документів"));
    resize(620, 420);
    auto* layout = new QVBoxLayout(this);
    auto* kindRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Тип шаблону: "), this);
    label->setObjectName(QStringLiteral("Label1"));
    d->kinds = new QComboBox(this);
    d->kinds->setObjectName(QStringLiteral("TemplateTypeCB"));
    // The caption is more than decoration: Setup finds the item by it, and CurrentTable turns it
    // back into the table name.
    for (const framework::TemplateKind& k : framework::TemplateKinds())
        d->kinds->addItem(core::TableCaption(QString::fromLatin1(k.table)), QString::fromLatin1(k.table));
    // The kind is the caller's; the user does not change it here.
    d->kinds->setEnabled(false);
    kindRow->addWidget(label);
    kindRow->addWidget(d->kinds, 1);
    layout->addLayout(kindRow);
    auto* box = new QGroupBox(QStringLiteral("Шаблони"), this);
    box->setObjectName(QStringLiteral("TemplatesGB"));
    auto* boxLayout = new QVBoxLayout(box);
    d->host = new QGroupBox(box);
    d->host->setObjectName(QStringLiteral("GridHost"));
    d->host->setFlat(true);
    auto* hostLayout = new QVBoxLayout(d->host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(d->host, 1);
    d->toolBar = new QToolBar(box);
    d->toolBar->setObjectName(QStringLiteral("TemplatesToolBar"));
    boxLayout->addWidget(d->toolBar);
    layout->addWidget(box, 1);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));

    // Makes one action and puts it in the window, the popup menu and the toolbar, so all three
    // share its enabled state and its handler.
    const auto add = [this](const char* name, const char* caption, const char* hint, const char* shortcut,
                            std::function<bool()> enabled, std::function<void()> run) {
        auto* a = core::NewWindowAction(this, name, caption, hint, shortcut);
        addAction(a);
        d->popup->addAction(a);
        d->toolBar->addAction(a);
        // D1 and an open query are tested before the action's own check, which may therefore use
        // both without testing them again.
        core::SetActionUpdate(a, [this, enabled = std::move(enabled)] {
            return D1 && d->query && d->query->isOpen() && enabled();
        });
        // An action may change the rows or the current row, so the enabled states are worked out
        // again after it. If run throws, that step is skipped.
        core::SetActionExecute(a, [this, run = std::move(run)] {
            run();
            UpdateActions();
        });
        d->actions << a;
        return a;
    };
    // Checks a right for the current row's table and the number of selected rows. During the first
    // LoadList of Setup there is no panel yet, and one row is assumed.
    const auto right = [this](unsigned kinds) {
        const QString table = RowTable();
        return D1->CheckActionRight(table, d->panel ? d->panel->SelectedCount() : 1, kinds, d->query);
    };
    SelectTemplateAction = add("SelectTemplateAction", "ВИБРАТИ", nullptr, nullptr,
                               [right] { return right(core::akEdit); }, [this] { SelectTemplate(); });
    SelectTemplateAction->setVisible(false);
    // Asks about the drop-down's table and passes no query, since creating a template needs no
    // current row and has to work on an empty list.
    NewTemplateAction = add(
        "NewTemplateAction", "Новий", "Створити новий шаблон", "Ctrl+N",
        [this] {
            return framework::HasNewTemplateOpener(CurrentTable()) &&
                   D1->CheckActionRight(CurrentTable(), 1, core::akNew, nullptr);
        },
        [this] { NewTemplate(); });
    // The class name tested here is the one EditTemplate later gives to OpenEditor, so the action
    // is off while no editor is registered for the row's kind.
    EditTemplateAction = add(
        "EditTemplateAction", "Редагувати", "Редагувати шаблон", "Ctrl+O",
        [this, right] {
            return framework::HasEditor(QString::fromLatin1(TemplateKindOf(RowTable()).editorClass)) &&
                   right(core::akEdit);
        },
        [this] { EditTemplate(); });
    RenameTemplateAction = add("RenameTemplateAction", "Змінити назву", "Змінити назву шаблону", "Ctrl+Alt+O",
                               [this, right] { return templatesNamed(RowTable()) && right(core::akEdit); },
                               [this] { RenameTemplate(); });
    DeleteTemplateAction = add("DeleteTemplateAction", "Стерти", "Стерти шаблон", "Ctrl+Del",
                               [right] { return right(core::akDelete); }, [this] { DeleteTemplate(); });
    RefreshTemplateAction = add("RefreshTemplateAction", "Обновити", "Обновити таблицю з сервера", nullptr,
                                [right] { return right(core::akOpen); }, [this] {
                                    // The panel does not take part in this refresh, so it is told
                                    // afterwards, as after the other reloads in this window.
                                    D1->RefreshDataSet(d->query);
                                    if (d->panel) d->panel->DataSetChanged();
                                });
    HelpTemplateAction = add("HelpTemplateAction", "Довідка", "Довідка по роботі з шаблонами", nullptr,
                             [] { return core::applicationHelpAvailable(); },
                             [this] {
                                 if (D2) D2->ShowHelpTopic(objectName());
                             });
    core::updateHelpControl(HelpTemplateAction);

    // Connected after the items were added, because adding the first item already changes the
    // index. The query test covers a change made through KindCombo before Setup.
    connect(d->kinds, &QComboBox::currentIndexChanged, this, [this] {
        if (!d->query) return;
        LoadList();
        if (d->panel) d->panel->FocusGrid();
    });
}

TTemplatesForm::~TTemplatesForm() = default;

db::Query* TTemplatesForm::ListQuery() const { return d->query; }
TDocListGridForm* TTemplatesForm::Panel() const { return d->panel; }
QComboBox* TTemplatesForm::KindCombo() const { return d->kinds; }

QString TTemplatesForm::CurrentTable() const
{
    return core::TableByCaption(d->kinds->currentText());
}

QString TTemplatesForm::RowTable() const
{
    // Trimmed because blanks padding the column value would make the exact comparison in
    // TemplateKindOf fail.
    if (d->query && d->query->isOpen() && !d->query->isEmpty())
        return d->query->field(QStringLiteral("FTABLENAME")).asString().trimmed();
    return CurrentTable();
}

int TTemplatesForm::CurrentKey() const
{
    // 0 stands for "no current row"; edit, rename and delete stop on it.
    if (!d->query || !d->query->isOpen() || d->query->isEmpty()) return 0;
    return d->query->field(QStringLiteral("QKEY_ID")).asInteger();
}

void TTemplatesForm::Setup(const QString& table, const core::SettingsList& settings)
{
    // Copied before anything else: LoadList reads the own firm from this copy, and the panel is
    // given the address of the copy, not of the caller's object.
    d->settings = settings;
    if (!d->query) d->query = D1->CreateQuery(this, QStringLiteral("TemplatesDS"));
    const int index = d->kinds->findText(core::TableCaption(table));
    {
        // Without the blocker a changed index would run LoadList through the connected handler,
        // and the call below would load the same rows again. The explicit call is still needed, as
        // an unchanged index sends no signal.
        const QSignalBlocker block(d->kinds);
        d->kinds->setCurrentIndex(index);
    }
    LoadList();
    d->panel = new TDocListGridForm(this);
    // Templates without a name are told apart by their date and sum besides firm and number.
    const bool named = templatesNamed(table);
    // Fields, captions and widths are matched by position, so a column has to be added to all
    // three. Named kinds get 200+200+100 and the others 100+200+100+100, which is 500 in both
    // cases and fits the initial window width of 620.
    const TOpenArray fields = named ? TOpenArray{QStringLiteral("QTEMPLATE_SNAME"), QStringLiteral("F_SNAME"),
                                                 QStringLiteral("QNUMBER")}
                                    : TOpenArray{QStringLiteral("QDATE"), QStringLiteral("F_SNAME"),
                                                 QStringLiteral("QNUMBER"), QStringLiteral("QTOTAL")};
    const TOpenArray captions = named ? TOpenArray{QStringLiteral("Назва"), QStringLiteral("Фірма"), QStringLiteral("Номер")}
                                      : TOpenArray{QStringLiteral("Дата"), QStringLiteral("Фірма"), QStringLiteral("Номер"),
                                                   QStringLiteral("Сума")};
    const TIntArr widths = named ? TIntArr{200, 200, 100} : TIntArr{100, 200, 100, 100};
    d->panel->SetupListGrid(d->host, fields, captions, widths, d->popup, d->query, EditTemplateAction,
                            SelectTemplateAction, QStringLiteral("ALLDOCS"), QStringLiteral("QKEY_ID"), QString(), false,
                            QString(), true, &d->settings);
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TTemplatesForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TTemplatesForm::UpdateActions);
    // The update inside LoadList ran before the panel existed; this one counts the rows really
    // selected.
    UpdateActions();
    d->panel->FocusGrid();
}

void TTemplatesForm::ShowSelectAction()
{
    SelectTemplateAction->setVisible(true);
    UpdateActions();
}

void TTemplatesForm::LoadList()
{
    // Values and names pair up by position. For the contracts kind, "DOG" goes to FTABLENAME and
    // the own firm's key from the settings to M_KEY_ID.
    D1->OpenQuerySql(*d->query, QString::fromLatin1(framework::kTemplatesListSql), true, {}, {}, 0, QString(),
                     {CurrentTable(), d->settings.value(QStringLiteral("M_KEY_ID"))},
                     {QStringLiteral("FTABLENAME"), QStringLiteral("M_KEY_ID")});
    if (d->panel) d->panel->DataSetChanged();
    UpdateActions();
}

void TTemplatesForm::UpdateActions()
{
    core::UpdateActions(d->actions);
    // A kind whose templates have no name says so where the rename would be.
    RenameTemplateAction->setToolTip(templatesNamed(RowTable())
                                         ? QStringLiteral("Змінити назву шаблону")
                                         : QStringLiteral("Шаблони цього виду документів не мають назви"));
}

void TTemplatesForm::SelectTemplate()
{
    // The key is stored before the dialog closes, so it is in place when TD2::SelectTemplate
    // returns true to its caller.
    D1->SetSelectedKey(CurrentKey());
    accept();
}

void TTemplatesForm::NewTemplate()
{
    const QString table = CurrentTable();
    // The action is disabled without an opener, but this method is public and can be called
    // directly.
    if (!framework::HasNewTemplateOpener(table)) throw VedError(QStringLiteral("Невідомий документ"));
    // A copy, so the opener stays alive if its table is unregistered while its modal editor is
    // open.
    const framework::NewTemplateOpener opener = framework::newTemplateOpeners().value(table);
    opener(d->settings);
    // The opener returns nothing, so the key of a new template is not known here and no row is
    // searched for.
    D1->RefreshDataSet(d->query);
    if (d->panel) d->panel->DataSetChanged();
}

void TTemplatesForm::EditTemplate()
{
    // Read before the editor opens, because the same key is used to find the row again once the
    // list is reopened.
    const int key = CurrentKey();
    if (key == 0) return;
    const framework::TemplateKind& kind = TemplateKindOf(RowTable());
    framework::OpenEditor(QString::fromLatin1(kind.editorClass), nullptr, key, d->settings);
    D1->ReopenAndLocate(QStringLiteral("QKEY_ID"), key, true, d->query);
    if (d->panel) d->panel->DataSetChanged();
}

void TTemplatesForm::RenameTemplate()
{
    const int key = CurrentKey();
    if (key == 0) return;
    const framework::TemplateKind& kind = TemplateKindOf(RowTable());
    // Kinds such as FORMA have no name column to write to; the action's check already excludes
    // them, and this covers a direct call.
    if (!kind.nameColumn) return;
    // Goes into the dialog as the current name and is written back below as the entered one.
    QString name = d->query->field(QStringLiteral("QTEMPLATE_SNAME")).asString();
    if (!core::queryDlg(QStringLiteral("Назва шаблону"), QStringLiteral("Введіть нову назву"), name)) return;
    try {
        D1->RunWrite([&] {
            // Writes to the kind's own table, not to ALLDOCS. For a DOG row with key 15 this sets
            // D_TEMPLATE_SNAME where D_KEY_ID is 15, and the list then reads the name as
            // QTEMPLATE_SNAME.
            D1->UpdateRecord(QString::fromLatin1(kind.table), {QString::fromLatin1(kind.keyColumn)}, {key},
                             {QString::fromLatin1(kind.nameColumn)}, {name}, false, false);
        });
    } catch (const db::DbError&) {
        // Rolled back and shown by the write; the list shows the name as it stays.
    }
    // Runs after a failed write as well as after a successful one.
    D1->ReopenAndLocate(QStringLiteral("QKEY_ID"), key, true, d->query);
    if (d->panel) d->panel->DataSetChanged();
}

void TTemplatesForm::DeleteTemplate()
{
    const int key = CurrentKey();
    if (key == 0) return;
    const framework::TemplateKind& kind = TemplateKindOf(RowTable());
    // The list's query is handed over along with the key, and it is not reopened here; only the
    // panel is told about the change.
    D2->DeleteToBin(d->query, QString::fromLatin1(kind.table), true, false, d->settings, QString::number(key),
                    QString::fromLatin1(kind.keyColumn));
    if (d->panel) d->panel->DataSetChanged();
}

void TTemplatesForm::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the list (select or edit); Esc closes with Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog would answer Enter by pressing its default button. Accepting the event also
        // keeps it from going on to the parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// True means a template was chosen and its key is D1's selected key; false means the table may not
// be opened or the window was cancelled.
bool TD2::SelectTemplate(const QString& table, const core::SettingsList& settings)
{
    if (!MayOpenTable(table)) return false;
    // The main form is the parent and could delete the window during the modal run. The pointer
    // then becomes null, and deleting null does nothing.
    QPointer<TTemplatesForm> form = new TTemplatesForm(VEDMainForm);
    int result = QDialog::Rejected;
    try {
        form->Setup(table, settings);
        form->ShowSelectAction();
        // Clears a key left from an earlier choice, so a cancelled window does not leave that one
        // behind.
        D1->SetSelectedKey(0);
        result = core::execModal(*form);
    } catch (...) {
        // The main form would otherwise keep the failed window until its own end.
        delete form.data();
        throw;
    }
    delete form.data();
    return result == QDialog::Accepted;
}
