#pragma once
// The login dialog: the users of the program, the chosen user's login and the password,
// checked against the user's stored scrambled password.
#include "platform/db/dbfwd.h"
#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QTableView;
namespace Ui { class TLoginForm; }

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    // users: the session's users query; the dialog moves its current row.
    explicit TLoginForm(db::Query& users, QWidget* parent = nullptr);
    ~TLoginForm() override;

    // The typed password matches the stored one of the list's current user.
    bool CheckPassword();
    // Key of the list's current user, 0 when the list is empty.
    int SelectedUserKey() const;
    // Makes the user with that key the list's current row.
    void SelectUser(int userKey);

    // Why the login is asked now, above the list (hidden when empty).
    void SetReason(const QString& text);
    QLabel* ReasonLabel() const;

    QAction* LoginUserAction() const;
    QLineEdit* PasswordEdit() const;
    QLineEdit* LoginDBEdit() const;
    QTableView* UsersGrid() const;

private:
    void LoginUserActionExecute();
    void ShowCurrentUser();

    std::unique_ptr<Ui::TLoginForm> ui;
    db::Query& m_users;
    class LoginUsersModel* m_model = nullptr;
};
