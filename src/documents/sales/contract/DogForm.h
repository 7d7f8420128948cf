#pragma once
// The contract editor "Договір": the sales document shape over DOG with the payment plan of
// two sums and their parts, the prepayment in percent, paid and debt, the document rate
// with its correction for the unpaid part and the undo, the bank statements made from the
// contract (edited in the statement editor of the purchase, cash and bank documents,
// without losing the contract's own edits), five free parameters, the contract kind, the
// stand and the coefficient, and a save split into the checks and the write so that a
// commercial offer can keep a contract inside its own transaction.
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SalesControls.h"

#include <memory>

class QAction;
class TDocListGridForm;
namespace Ui { class TDogForm; }

namespace sales {

class TDogForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TDogForm(QWidget* parent = nullptr);
    ~TDogForm() override;

    // Totals, payment parts and debt; returns D_TOTAL.
    double CalcTotals() override;
    void CalcPaymentSums();
    void CalcDebt();
    // "відсотків": the prepayment asked in percent.
    void PercentsBtnClick();
    // The rate corrected for the debt (or the second payment) at a rate asked of the user;
    // the undo of the last correction.
    void CorrectRateByDebt();
    void CorrectRateBySum2();
    void RevertRateCorrection();
    // The selected statement in its editor; afterwards only the statements are read again.
    void EditStatement();
    // The stands of the contract's project or counterparty.
    void LoadStands();
    void EditGoodsOrder();

    TDocListGridForm* StatementsPanel() const;
    data::MemDataSet* Statements() const;
    data::MemDataSet* Numbering() const;
    QStringList StandNames() const;
    void UpdateActions();

    QAction* KursKoregDebtAction = nullptr;
    QAction* KursKoregSum2Action = nullptr;
    QAction* KursKoregRevertAction = nullptr;
    QAction* VypiskaEditAction = nullptr;
    TypeStateActions TypeActions;

    // The shared opener (TD2.EditDog).
    static int EditDog(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    QList<DetailSet> DetailSets(int key) const override;
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    bool ValidateKind() override;
    void WriteKind(int key, bool isNew) override;
    bool JournalAllowed() const override;
    bool WrittenByOwner() const override;
    void ShownKind() override;

private:
    void CorrectRate(const QString& paidField, const QString& debtField);
    void HeaderChanged(const QString& field);
    void UpdateTexts();
    std::unique_ptr<Ui::TDogForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
