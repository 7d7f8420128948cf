/*
 * Lists the users of a query in one column and lets the dialog be accepted only with the password
 * of the chosen one. The query's current record is the shared state: moving in the grid sets it,
 * and the login text, the user key and the password check read it. The button, Enter in the
 * password edit and activating a grid row all run LoginUserAction. The check itself is done by the
 * global session D1, so without it the action is disabled.
 */
#include "core/session/LoginForm.h"
#include "ui_LoginForm.h"

#include "core/controls/WrappedText.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "platform/db/Query.h"
#include "platform/StartupTrace.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QApplication>
#include <QProxyStyle>
#include "core/startup/ProgramLooks.h"

// The one column of the users list over the session's users query.
class LoginUsersModel : public QAbstractTableModel {
public:
    // Keeps a reference, so the query must outlive the model.
    explicit LoginUsersModel(db::Query& users, QObject* parent) : QAbstractTableModel(parent), m_users(users) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Counts only fetched rows, and the model never signals a change, so the form fetches the
        // whole list before the grid gets the model.
        return parent.isValid() || !m_users.isOpen() ? 0 : m_users.fetchedCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || !m_users.isOpen()) return {};
        const int field = m_users.fieldIndex(QStringLiteral("U_SNAME"));
        // Reads by row number and not through the current record, which stands for the chosen
        // user.
        return field < 0 ? QVariant() : QVariant(m_users.fieldAt(index.row(), field).asString());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
            return QStringLiteral("Користувач");
        return {};
    }

private:
    db::Query& m_users;
};

namespace {
// The password is masked with "*", whatever the mask of the desktop's style.
class LoginPasswordStyle : public QProxyStyle {
public:
    // Over the program's own style, not a new default one.
    LoginPasswordStyle() : QProxyStyle(core::DesktopStyleName()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};
} // namespace

TLoginForm::TLoginForm(db::Query& users, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TLoginForm>()), m_users(users)
{
    ui->setupUi(this);
    ui->ReasonLabel->hide();
    auto* passwordStyle = new LoginPasswordStyle;
    passwordStyle->setParent(this);   // goes after the edit, a child made before it
    // QWidget::setStyle does not take ownership, hence the parent set above.
    ui->PasswordEdit->setStyle(passwordStyle);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    if (m_users.isOpen()) m_users.fetchAll();
    m_model = new LoginUsersModel(m_users, this);
    ui->UsersGrid->setModel(m_model);
    ui->UsersGrid->setColumnWidth(0, 200);
    ui->UsersGrid->horizontalHeader()->setStretchLastSection(true);
    ui->LoginBtn->setDefaultAction(ui->LoginUserAction);

    // An empty list has no user to log in as.
    core::SetActionUpdate(ui->LoginUserAction, [this] {
        // An action update may run while there is no session, so D1 is tested before it is used.
        return D1 && D1->IsConnected() && m_users.isOpen() && !m_users.isEmpty();
    });
    core::SetActionExecute(ui->LoginUserAction, [this] { LoginUserActionExecute(); });
    connect(ui->PasswordEdit, &QLineEdit::returnPressed, this, [this] { TD1::ExecuteAction(ui->LoginUserAction); });
    connect(ui->UsersGrid, &QAbstractItemView::activated, this, [this] { TD1::ExecuteAction(ui->LoginUserAction); });
    // Must come after setModel, which creates the selection model; a later setModel would replace
    // it and this connection would no longer serve the grid.
    connect(ui->UsersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Grid rows and record numbers run alike: row 2 is record 2, and SelectUser relies
                // on the same match the other way.
                if (current.isValid() && m_users.isOpen()) m_users.setRecNo(current.row());
                ShowCurrentUser();
            });
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (!core::applicationHelpJump(objectName()))
            core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
    });
    core::updateHelpControl(ui->HelpBtn);
    // Starts on the record the query already stands on, so the caller can choose the user offered
    // first.
    SelectUser(SelectedUserKey());
    ui->PasswordEdit->setFocus();
}

TLoginForm::~TLoginForm() = default;

QAction* TLoginForm::LoginUserAction() const { return ui->LoginUserAction; }
QLineEdit* TLoginForm::PasswordEdit() const { return ui->PasswordEdit; }
QLabel* TLoginForm::ReasonLabel() const { return ui->ReasonLabel; }

// An empty text hides the label again, as it is before any reason is set.
void TLoginForm::SetReason(const QString& text)
{
    core::SetWrappedText(ui->ReasonLabel, text);
    ui->ReasonLabel->setVisible(!text.isEmpty());
}
QLineEdit* TLoginForm::LoginDBEdit() const { return ui->LoginDBEdit; }
QTableView* TLoginForm::UsersGrid() const { return ui->UsersGrid; }

// Gives 0 when the list is closed or empty.
int TLoginForm::SelectedUserKey() const
{
    if (!m_users.isOpen() || m_users.isEmpty()) return 0;
    return m_users.field(QStringLiteral("U_KEY_ID")).asInteger();
}

void TLoginForm::SelectUser(int userKey)
{
    if (m_users.isOpen() && !m_users.isEmpty()) {
        m_users.locate(QStringLiteral("U_KEY_ID"), userKey);
        // Uses the record the query stands on after locate, whether or not the key was found, so
        // the grid and the query agree.
        ui->UsersGrid->setCurrentIndex(m_model->index(m_users.recNo(), 0));
    }
    // Needed besides the grid's signal, which does not come when the row stays the same or the
    // list is empty.
    ShowCurrentUser();
}

void TLoginForm::ShowCurrentUser()
{
    ui->LoginDBEdit->setText(m_users.isOpen() && !m_users.isEmpty()
                                 ? m_users.field(QStringLiteral("U_LOGIN")).asString()
                                 : QString());
    core::UpdateAction(ui->LoginUserAction);
}

// Also false when there is no session or no user to check, so the caller sees the same answer as
// for a wrong password.
bool TLoginForm::CheckPassword()
{
    if (!D1 || !m_users.isOpen() || m_users.isEmpty()) return false;
    return D1->CheckUserPassword(SelectedUserKey(), ui->PasswordEdit->text());
}

void TLoginForm::LoginUserActionExecute()
{
    platform::StartupTrace("login asked");
    if (CheckPassword()) {
        accept();
        return;
    }
    // Yes leaves the dialog open for another try, and the tries are not counted here; any other
    // answer closes it as rejected.
    if (core::messageDlg(QStringLiteral("Пароль невірний. Спробувати ще раз?"), core::MsgKind::Error, core::mbYesNo) ==
        core::mrYes)
        TD1::FocusControl(ui->PasswordEdit);
    else
        reject();
}
