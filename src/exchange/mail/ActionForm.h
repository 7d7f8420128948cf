#pragma once
// "E-mail повідомлення": one message of ACTION_F with its attached files, edited in an
// edit session and written in one write transaction. The framework writes its queued
// messages through it without showing it (TD2::QueueEmailMessage).
#include "directories/common/DirectoryEditForm.h"
#include "framework/dm2/TD2.h"

#include <memory>

class QLineEdit;
class TDBLookupComboBox;

namespace exchange {

class TActionForm : public directories::TDirectoryEditForm, public TD2::EmailMessageEditor {
    Q_OBJECT
public:
    explicit TActionForm(QWidget* parent = nullptr);
    ~TActionForm() override;

    // TD2::EmailMessageEditor
    void OpenMessage(db::Query* listDataSet, int key, const core::SettingsList& settings) override;
    // Keys cleared on the message and its files (a copy is written anew); the counterparty
    // with its main contact and address, the kind (0: queued), now, the settings' period
    // and user with the sender's address, active, the default signature as text.
    void InitNewMessage(int firmKey, int actType) override;
    data::MemDataSet* Message() const override;
    data::MemDataSet* Files() const override;
    bool SaveMessage() override;
    int SavedMessageKey() const override { return Key(); }
    bool ShowModal() override;

    // "Name" <address>: empty when the address is blank.
    static QString NamedAddress(const QString& name, const QString& address);

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    QString CloseQuestion() const override;

private:
    void LoadTypeTree();
    void FieldChanged(const QString& field);
    void LoadContacts();
    void ShowFirmName();  // the F_SNAME of ACT_F_ID in the read-only firm box
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
