#pragma once
// The manager's profile dialog: the name, alias and file of one database, on the
// manager's current profile row (appended or in edit); "Створити" makes the file.
#include <QDialog>
#include <memory>

namespace Ui { class TVedServiceDBForm; }
class QAction;
namespace exchange { class DatabaseManager; }

class TVedServiceDBForm : public QDialog {
    Q_OBJECT
public:
    explicit TVedServiceDBForm(exchange::DatabaseManager& manager, QWidget* parent = nullptr);
    ~TVedServiceDBForm() override;

    QAction* Action(const char* name) const;
    void UpdateActions();

    void SaveDBActionExecute();
    void CancelDBActionExecute();
    void CreateDBActionExecute();
    void FilenameDBEditClick();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRow();

    std::unique_ptr<Ui::TVedServiceDBForm> ui;
    exchange::DatabaseManager& m_manager;
};
