/*
 * Shows the HISTORY rows of one record in a modal dialog and hands chosen entries to
 * D2->DeleteToBin. TD2::ShowDocHistory builds the form on the stack and OpenHistory keeps the
 * table, key and settings in Private, runs the query and, on its first call, embeds the list panel
 * over that same query. From then on, row and selection changes in the panel refresh the delete
 * action, and a row change also refreshes the notes memo. The constructor already uses D1, so the
 * session object must exist before a form is made.
 */
#include "framework/docshow/DocHistoryForm.h"
#include "ui_DocHistoryForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

struct TDocHistoryForm::Private {
    QString table;
    int key = 0;
    core::SettingsList settings;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QMenu* popup = nullptr;
    QAction* deleteAction = nullptr;
};

TDocHistoryForm::TDocHistoryForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDocHistoryForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    d->query = D1->CreateQuery(this, QStringLiteral("HistoryDS"));
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    d->deleteAction = new QAction(QStringLiteral("Стерти"), this);
    d->deleteAction->setObjectName(QStringLiteral("DeleteHistoryAction"));
    d->deleteAction->setToolTip(QStringLiteral("Стерти вибрані записи історії"));
    d->deleteAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Del")));
    d->deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(d->deleteAction);
    d->popup->addAction(d->deleteAction);
    // The action needs two rights at once: delete on HISTORY itself and save on the table named in
    // the focused entry. The check for an open, non-empty query comes first because HY_TABLE_NAME
    // is read from the current row.
    core::SetActionUpdate(d->deleteAction, [this] {
        if (!D1 || !d->query->isOpen() || d->query->isEmpty()) return false;
        // Before the panel exists there is no selection to count, so the focused row stands for a
        // selection of 1.
        const int selected = d->panel ? d->panel->SelectedCount() : 1;
        return D1->CheckActionRight(QStringLiteral("HISTORY"), selected, core::akDelete, d->query) &&
               D1->CheckActionRight(d->query->field(QStringLiteral("HY_TABLE_NAME")).asString().trimmed(), selected,
                                    core::akSave, d->query);
    });
    core::SetActionExecute(d->deleteAction, [this] {
        DeleteEntries();
        UpdateActions();
    });
    core::updateHelpControl(ui->HelpBtn);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
}

TDocHistoryForm::~TDocHistoryForm() = default;

TDocListGridForm* TDocHistoryForm::Panel() const { return d->panel; }
db::Query* TDocHistoryForm::HistoryQuery() const { return d->query; }
void TDocHistoryForm::UpdateActions() { core::UpdateAction(d->deleteAction); }

void TDocHistoryForm::OpenHistory(const QString& table, int key, const core::SettingsList& settings)
{
    d->table = table;
    d->key = key;
    d->settings = settings;
    setWindowTitle(core::TableCaption(table) + QStringLiteral(" - історія змін документу"));
    // The query is loaded before the panel is built, so SetupListGrid receives it already opened.
    // On a repeated call LoadHistory itself tells the existing panel that the rows changed.
    LoadHistory();
    // Built once per form: a second OpenHistory reuses the panel, which also keeps the signals
    // below from being connected twice.
    if (!d->panel) {
        d->panel = new TDocListGridForm(this);
        d->panel->SetupListGrid(ui->GroupBox1,
                                {QStringLiteral("HY_DDATE"), QStringLiteral("HY_ACTION"), QStringLiteral("HY_NOTES"),
                                 QStringLiteral("HY_USERNAME")},
                                {QStringLiteral("Дата, час"), QStringLiteral("Подія"), QStringLiteral("Опис"),
                                 QStringLiteral("Користувач")},
                                {140, 140, 250, 150}, d->popup, d->query, nullptr, nullptr, QStringLiteral("HISTORY"),
                                QStringLiteral("HY_KEY_ID"), QString(), true, QString(), true, &d->settings);
        // The events by their captions ("Стирання", not "D"), as the contact-history rules name them.
        if (QueryListModel* model = d->panel->Model())
            model->setShownText(QStringLiteral("HY_ACTION"),
                                [](const QString& code) { return core::HistoryActionCaption(code.trimmed()); });
        connect(d->panel, &TDocListGridForm::currentRowChanged, this, [this] {
            ShowNotes();
            UpdateActions();
        });
        connect(d->panel, &TDocListGridForm::selectionChanged, this, &TDocHistoryForm::UpdateActions);
    }
    ShowNotes();
    UpdateActions();
}

void TDocHistoryForm::LoadHistory()
{
    // Values and names are matched by position, so {table, key} must stay in the order of the two
    // names. HY_KEY_ID in the sort settles the order of entries that share one HY_DDATE.
    D1->OpenQuerySqlVar(*d->query,
                        QStringLiteral("SELECT H.* FROM HISTORY H WHERE (H.HY_TABLE_NAME=:HY_TABLE_NAME) AND "
                                       "(H.HY_TABLE_ID=:HY_TABLE_ID) ORDER BY HY_DDATE DESC, HY_KEY_ID DESC"),
                        true, {}, {}, 0, QString(), {d->table, d->key},
                        {QStringLiteral("HY_TABLE_NAME"), QStringLiteral("HY_TABLE_ID")});
    if (d->panel) d->panel->DataSetChanged();
}

void TDocHistoryForm::ShowNotes()
{
    // Without a current row the memo is cleared, so the text of a deleted or earlier entry does
    // not linger.
    const bool row = d->query->isOpen() && !d->query->isEmpty();
    ui->NotesMemo->setPlainText(row ? d->query->field(QStringLiteral("HY_NOTES")).asString() : QString());
}

void TDocHistoryForm::DeleteEntries()
{
    // This check comes on top of the rights that enable the action, so an enabled action can still
    // end here with nothing deleted.
    if (!D1->IsAdmin(d->settings.value(QStringLiteral("U_KEY_ID")).toInt(), true)) return;
    const QString keys = d->panel ? d->panel->GetSelectedKeys(QStringLiteral("HY_KEY_ID"))
                                  : d->query->field(QStringLiteral("HY_KEY_ID")).asString();
    if (keys.isEmpty() || !D2) return;
    D2->DeleteToBin(d->query, QStringLiteral("HISTORY"), true, false, d->settings, keys, QStringLiteral("HY_KEY_ID"));
    if (d->panel) d->panel->DataSetChanged();
    // The deletion can leave another row focused, or none, so the memo is filled again.
    ShowNotes();
}

void TD2::ShowDocHistory(const QString& table, int key, const core::SettingsList& settings)
{
    TDocHistoryForm form(dialogParent());
    form.OpenHistory(table, key, settings);
    core::execModal(form);
}
