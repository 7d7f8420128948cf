#pragma once
// "Розсилки": the period's mailings with the recipients of the current one. The user keeps
// mailings and their recipients, starts a mailing (one queued message per recipient not
// yet served), prints the recipients' addresses with a counterparty template, resets their
// status and removes duplicate recipients.
#include "directories/common/DirectoryListForm.h"

namespace exchange {

class TListCListForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListCListForm(QWidget* parent = nullptr);
    ~TListCListForm() override;

    TDocListGridForm* RecipientPanel() const;
    db::Query* RecipientQuery() const;
    // The current mailing's key; 0 without one.
    int MailingKey() const;

    void OpenRecipients(int locateKey = 0);
    void AddFirms();
    void ChangeFirm();
    void DeleteRecipients();
    void ClearRecipients();
    void StartMailing();
    void PrintAddresses();
    void ToggleStatus();
    void RemoveDuplicates();

protected:
    void AfterOpen() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
