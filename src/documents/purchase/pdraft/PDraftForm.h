#pragma once
// The payment order editor "Платіжне доручення": the purchase editor frame over PDRAFT
// with the payer and payee details kept as text on the order, the purpose and its printed
// lines, the tax line, the sums and the date in words, the offers to add a new payee firm
// or account, the attached incoming invoices that fill the order, and the payment (OPLATA)
// the first save that is no template save makes.
#include "documents/purchase/common/PaymentShare.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/pdraft/PDraftRules.h"

#include <QList>
#include <QPair>
#include <QVariant>
#include <memory>

namespace Ui { class TPDraftForm; }
class QAction;
class TDocListGridForm;

namespace purchase {

class TPDraftForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TPDraftForm(QWidget* parent = nullptr);
    ~TPDraftForm() override;

    // The shared opener.
    static int EditPDraft(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new order made from the incoming invoices of the comma-separated keys: the own
    // firm cannot be changed; shown modally. The modal result.
    static int NewFromInvoices(const QString& keys, const core::SettingsList& settings);
    // The same order prepared and not shown (no own-firm check).
    static std::unique_ptr<TPDraftForm> PrepareFromInvoices(const QString& keys, const core::SettingsList& settings);

    // Attaches the invoices of the comma-separated keys and fills the order from them.
    void AddInvoices(const QString& keys);
    // Detaches the invoice current in the invoices page; what the user typed over the
    // values the invoices gave stays, the rest follows the invoices left.
    void RemoveCurrentInvoice();
    data::MemDataSet* Invoices() const;
    data::MemDataSet* InvoiceGoods() const;
    data::MemDataSet* MasterLinks() const;

    void SplitTotal();
    void BuildTaxLine();
    void SplitPurpose();
    void CopyPartyDetails();
    void DateToWords();
    // Leaving the purpose memo, the payee code, the payee bank name and the payee group.
    void UsageDBMemoExit();
    void F_CodeDBEditExit();
    void F_BankDBEditExit();
    bool FirmDataGBExit();
    // The payee's code and account checked as the counterparty's card checks them; false
    // after the message, the focus on the field to mend.
    bool CheckPayeeDetails();
    // Each insert in a write of its own; false when it failed (told).
    bool AddNewFirm();
    bool AddFirmAccount(int firmKey);

    QAction* GetMFOAction = nullptr;
    QAction* AddSchetInAction = nullptr;
    QAction* RemoveSchetInAction = nullptr;
    QAction* NewSchetInAction = nullptr;
    QAction* EditSchetInAction = nullptr;
    QAction* DeleteSchetInAction = nullptr;

protected:
    SessionLayout Layout(int key) const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;
    QWidget* KindControl(const QString& field) const override;
    bool BeforeSaveKind() override;
    bool CheckKindBeforeWrite() override;
    void ShownKind() override;
    void WriteKind(int key, bool isNew) override;

private:
    pdraft::PurposeSettings PurposeSettingsOf() const;
    // The order's sum shared over the VAT of its attached invoices (byDocuments false
    // without any that give one).
    PaymentShare InvoicesShare() const;
    void HeaderChanged(const QString& field);
    void LoadAttachedInvoice(int key);
    void ApplyInvoicesToOrder(bool fill);
    // What the current attached invoice and the sum of all of them put into the order, as
    // (column, value) in the order they are set; a column the invoice leaves alone is absent.
    QList<QPair<QString, QVariant>> InvoiceFill() const;
    // After an invoice is removed: what still holds the values taken from the invoices
    // before follows the invoices left; what the user changed stays.
    void KeepTypedValues(const QList<QPair<QString, QVariant>>& before, const QList<QPair<QString, QVariant>>& now);
    void InvoicesChanged();
    void FillAccountList();
    // The payee's main account into P_F_ACC_ID when the payee changed (Р/рахунок).
    void TakePayeeMainAccount();
    void CreateInvoiceActions();
    void UpdateInvoiceActions();
    void CreatePaymentFromOrder(int key);
    void RebuildInvoiceLinks(int key);
    QString AttachedKeys() const;
    std::unique_ptr<Ui::TPDraftForm> ui;
    TDocListGridForm* m_invoicePanel = nullptr;
    bool m_reacting = false;
    QString m_keptCode;      // a code or account the user chose to keep though it fails its check
    QString m_keptAccount;
    // The payee (or his account) the user chose not to add to the directory: not offered again
    // for the same details (the save asks what leaving the payee's fields asked).
    QString m_declinedPayee;
    QVariant m_lastTotal;    // the last sum that was not refused
};

} // namespace purchase
