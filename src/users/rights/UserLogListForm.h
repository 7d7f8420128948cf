#pragma once
// The registration journal of one user, "Журнал реєстрації користувача": when he logged in
// and out, newest first; an administrator may clear it. Opened modally by the users list.
#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class TDocListGridForm;
namespace Ui { class TUserLogListForm; }
namespace core { class SettingsList; }
namespace db { class Query; }

class TUserLogListForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserLogListForm(QWidget* parent = nullptr);
    ~TUserLogListForm() override;

    // The journal of the user given as the parameter UL_USER_ID; ident names the saved
    // state of the window, caption the user.
    void OpenLog(const QString& ident, const QString& caption, const core::SettingsList& settings,
                 const QStringList& paramNames, const QStringList& paramValues, const QStringList& presetNames,
                 const QStringList& presetValues);
    // "Очистити": only an administrator, after the question; then the list is read again.
    void ClearLog();
    void RefreshLog();

    db::Query* LogQuery() const;
    TDocListGridForm* Panel() const;
    QMenuBar* MenuBar() const;
    // The user whose journal is shown.
    int UserKey() const;

    QAction* ClearUserLogAction = nullptr;
    QAction* RefreshUserLogAction = nullptr;

protected:
    void done(int result) override;

private:
    void SaveState();
    void UpdateActions();
    std::unique_ptr<Ui::TUserLogListForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
