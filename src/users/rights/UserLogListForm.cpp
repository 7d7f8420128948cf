/*
 * Shows the login journal of one user in a dialog with a clear and a refresh action. The
 * constructor creates the query, the menus and the actions; OpenLog then stores the parameters,
 * opens the query and builds the grid, so there is no grid before it. Both actions work on that
 * one query and on the user found in the stored parameters. The window state is saved once, from
 * done or from the destructor, whichever comes first.
 */
#include "users/rights/UserLogListForm.h"
#include "ui_UserLogListForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Query.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
const QString kLogTable = QStringLiteral("USER_LOG");
const char* const kLogSql = "SELECT * FROM USER_LOG WHERE UL_USER_ID=:UL_USER_ID ORDER BY UL_DDATE DESC ";
} // namespace

// The settings are a copy held here because the grid is given a pointer to them, so this struct
// has to outlive the panel.
struct TUserLogListForm::Private {
    core::SettingsList settings;
    QString ident;
    QStringList paramNames, paramValues;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QMenu* popup = nullptr;
    QMenu* menu = nullptr;
    QMenuBar* menuBar = nullptr;
    bool opened = false;
    bool saved = false;
};

TUserLogListForm::TUserLogListForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TUserLogListForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    d->query = D1->CreateQuery(this, QStringLiteral("UserLogDS"));
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    d->menuBar = new QMenuBar(this);
    d->menuBar->setObjectName(QStringLiteral("MainMenu1"));
    d->menu = d->menuBar->addMenu(QStringLiteral("Журнал реєстрації"));
    layout()->setMenuBar(d->menuBar);

    // Each action is one object placed in the window, the popup and the menu bar. Adding it to the
    // window itself keeps its shortcut working while both menus are closed.
    const auto makeAction = [this](const char* name, const char* caption, const char* shortcut, unsigned kinds,
                                   std::function<void()> run) {
        auto* action = core::NewWindowAction(this, name, caption, nullptr, shortcut);
        addAction(action);
        d->popup->addAction(action);
        d->menu->addAction(action);
        // Before OpenLog there is no panel to ask, so the selection then counts as one row.
        core::SetActionRight(
            action, kLogTable, kinds, [this] { return d->panel ? d->panel->SelectedCount() : 1; },
            [this]() -> const db::Query* { return d->query; });
        // The states are worked out again after each run, since clearing or reading again can
        // change what the actions may do.
        core::SetActionExecute(action, [this, run = std::move(run)] {
            run();
            UpdateActions();
        });
        return action;
    };
    ClearUserLogAction = makeAction("ClearUserLogAction", "Очистити", nullptr, core::akDelete, [this] { ClearLog(); });
    RefreshUserLogAction =
        makeAction("RefreshUserLogAction", "Обновити", "Ctrl+R", core::akRefresh, [this] { RefreshLog(); });
    for (QMenu* menu : {d->popup, d->menu}) connect(menu, &QMenu::aboutToShow, this, &TUserLogListForm::UpdateActions);
}

TUserLogListForm::~TUserLogListForm()
{
    SaveState();
    // The panel must go before d does: it points into d->settings, and Qt would delete it as a
    // child only after the members are destroyed.
    delete d->panel;
}

db::Query* TUserLogListForm::LogQuery() const { return d->query; }
TDocListGridForm* TUserLogListForm::Panel() const { return d->panel; }
QMenuBar* TUserLogListForm::MenuBar() const { return d->menuBar; }

int TUserLogListForm::UserKey() const
{
    // The names and values are parallel lists: names {"UL_USER_ID"} with values {"17"} give 17. A
    // missing name, a missing value or text that is no number gives 0.
    const int at = d->paramNames.indexOf(QStringLiteral("UL_USER_ID"));
    return at < 0 ? 0 : d->paramValues.value(at).toInt();
}

void TUserLogListForm::UpdateActions() { core::UpdateActions(QList<QAction*>{ClearUserLogAction, RefreshUserLogAction}); }

void TUserLogListForm::OpenLog(const QString& ident, const QString& caption, const core::SettingsList& settings,
                               const QStringList& paramNames, const QStringList& paramValues,
                               const QStringList& presetNames, const QStringList& presetValues)
{
    Q_UNUSED(presetNames)
    Q_UNUSED(presetValues)
    d->settings = settings;
    d->ident = ident;
    d->paramNames = paramNames;
    d->paramValues = paramValues;
    // The user is named by the box around the list; the caption stays the window's own.
    setWindowTitle(QStringLiteral("Журнал реєстрації користувача"));
    D1->OpenQuerySql(*d->query, QString::fromLatin1(kLogSql), true, {}, {}, 0, QString(), paramValues, paramNames);
    D1->RestoreFormState(ident, {this, d->query});
    ui->LogGB->setTitle(D1->LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {UserKey()},
                                        QStringLiteral("U_SNAME"), false));
    d->panel = new TDocListGridForm(this);
    d->panel->SetupListGrid(ui->LogGB, {QStringLiteral("UL_DDATE"), QStringLiteral("UL_LOGIN"), QStringLiteral("UL_LOGOUT")},
                            {QStringLiteral("Дата"), QStringLiteral("Вхід"), QStringLiteral("Вихід")}, {100, 130, 130},
                            d->popup, d->query, nullptr, nullptr, kLogTable, QStringLiteral("UL_KEY_ID"), QString(), true,
                            QString(), true, &d->settings);
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TUserLogListForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TUserLogListForm::UpdateActions);
    // Set only after the query and the grid are ready, so an opening that ends in an exception
    // saves no window state.
    d->opened = true;
    UpdateActions();
    d->panel->FocusGrid();
}

void TUserLogListForm::ClearLog()
{
    // Whoever reaches the action, only an administrator clears a journal.
    if (!D1->IsAdmin(users::WorkingUserKey(d->settings), true)) return;
    if (core::messageDlg(QStringLiteral("Стерти весь журнал реєстрації користувача"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    // The list is read again only after a written delete; after a failure it stays as it was.
    if (users::ClearUserLog(UserKey())) TD1::ExecuteAction(RefreshUserLogAction);
}

void TUserLogListForm::RefreshLog()
{
    if (!d->query) return;
    // The current key is taken before the query is reopened, so that the same row can be found
    // again. A closed or empty query has no row to read and gives 0.
    const int key = d->query->isOpen() && !d->query->isEmpty()
                        ? d->query->field(QStringLiteral("UL_KEY_ID")).asInteger()
                        : 0;
    D1->ReopenAndLocate(QStringLiteral("UL_KEY_ID"), key, true, d->query);
    if (d->panel) d->panel->DataSetChanged();
}

void TUserLogListForm::SaveState()
{
    if (!d->opened || d->saved || !D1) return;
    // Set before the attempt, so a failed save is not tried a second time by the destructor.
    d->saved = true;
    // The destructor comes through here too, and an exception leaving a destructor would end the
    // program.
    try {
        D1->SaveFormState(d->ident, {this, d->query});
    } catch (const std::exception&) {
        // The window goes either way.
    }
}

void TUserLogListForm::done(int result)
{
    // Accepting and rejecting both end in done, so the state is taken here while the window is
    // still shown.
    SaveState();
    QDialog::done(result);
}
