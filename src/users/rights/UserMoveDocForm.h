#pragma once
// "Перенесення документів між користувачами": every document and record one user is
// responsible for is handed over to another user. Opened modally by the users list, for
// administrators only.
#include <QDialog>
#include <memory>

class QAction;
class TDBLookupComboBox;
namespace Ui { class TUserMoveDocForm; }
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

class TUserMoveDocForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserMoveDocForm(QWidget* parent = nullptr);
    ~TUserMoveDocForm() override;

    // fromUser, when not 0, stands in "Від".
    void OpenMove(int fromUser, const core::SettingsList& settings);
    // "Виконати": asks, moves, and closes with OK when the move was written.
    void Execute();
    // In one write; false, after the write-error message, when nothing was changed.
    bool MoveDocuments(int fromUser, int toUser);

    data::MemDataSet* UserCDS() const;
    TDBLookupComboBox* FromBox() const;
    TDBLookupComboBox* ToBox() const;
    QAction* SaveUserMoveAction = nullptr;

private:
    int UserOf(const QString& field) const;
    std::unique_ptr<Ui::TUserMoveDocForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
