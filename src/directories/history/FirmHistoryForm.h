#pragma once
// One entry of the contact history: the contact's date and type, the firm and the person
// spoken to, the responsible user, the group, the subject and the reminder of the next
// contact. Opened from the journal for an entry or a new one, and by the card openers.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QListWidget;
class TGrpListTreeForm;
namespace Ui { class TFirmHistoryForm; }

class TFirmHistoryForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TFirmHistoryForm(QWidget* parent = nullptr);
    ~TFirmHistoryForm() override;

    // The entry of key (0: none) over the journal's list (may be null): its firm's name
    // and persons, the group tree and the type tree.
    void OpenEntry(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The loaded entry (or an empty one) becomes a new entry of the type: today, the
    // current user responsible.
    void NewEntry(int typeKey);
    bool SaveEntry() { return SaveRecord(); }

    // The calendar on the reminder; a bare date takes the hours and minutes of now.
    void PickTermDate();
    void PickDate();
    // The firm or the person changed: what follows from it.
    void FirmChanged();
    void PersonChanged();
    // The reminder changed: a day before today is refused with the warning.
    void TermChanged();
    void ReloadFirm();
    void NewContact();
    void OpenContact();

    db::Query* Contacts() const;
    QListWidget* ContactList() const;
    TGrpListTreeForm* TypeTree() const;
    // The reminder drawn as overdue.
    bool TermShownOverdue() const;

protected:
    bool CheckFields() override;
    QString CloseQuestion() const override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void BuildTypeTree();
    void LoadContacts();
    void ShowPerson();
    void ShowTermColours();
    void UpdateActionStates();
    int FieldKey(const QString& field) const;
    QAction* MakeAction(const char* name, const char* caption, const char* shortcut, std::function<bool()> enabled,
                        std::function<void()> execute);

    std::unique_ptr<Ui::TFirmHistoryForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
