#pragma once
// The first-run wizard of the database manager: a folder for the databases, then the
// main and the demonstration database made there.
#include <QWizard>
#include <memory>

class QLineEdit;
class QProgressBar;
class QPushButton;
namespace exchange { class DatabaseManager; }

class TWizardDbDirForm : public QWizard {
    Q_OBJECT
public:
    enum Page { DirSelectPage, DBCreatePage, FinishPage };

    explicit TWizardDbDirForm(exchange::DatabaseManager& manager, QWidget* parent = nullptr);
    ~TWizardDbDirForm() override;

    // The free space the databases need, and its text ("1000 Мб").
    static qint64 NeededSpace();
    static QString NeededSpaceText();
    // The folder proposed at the start: the first with room, else the first whose room
    // cannot be measured; empty when every drive was measured too small.
    static QString ProposedFolder();

    QString Folder() const;              // the folder taken on the first page
    bool DatabasesCreated() const;
    QLineEdit* DirEdit() const;
    QPushButton* DirSelectButton() const;
    QPushButton* CreateButton() const;
    QProgressBar* ProgressBar() const;

    void DirSelectSBClick();
    void CreateDBBtnClick();
    bool validateCurrentPage() override;
    void done(int result) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
