#pragma once
// The received tax invoice editor "Вхідна: податкова накладна": the purchase editor frame
// over NALOGIN with what the register of received tax invoices needs (the dates of shipment
// and of receipt, the form of payment, the document type, the place of the original, the
// unified-register and VAT-payer flags, the contract basis, the register line number), and
// the adjustment mode: a NALOGIN row that refers to the corrected invoice, whose lines hold
// the changes of price and quantity and whose totals only those changes make.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

class QAction;
namespace Ui { class TNalogInForm; }

namespace purchase {

class TNalogInForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TNalogInForm(QWidget* parent = nullptr);
    ~TNalogInForm() override;

    // Set by the adjustment action before OpenDocument; also found on a loaded adjustment.
    void SetAdjustment(bool on);
    bool IsAdjustment() const;
    // The loaded tax invoice becomes a new, unsaved adjustment of it (the order of the
    // adjustment action after OpenDocument); false when nothing was loaded.
    bool InitAdjustment();

    // The contract's number, date and kind from the incoming invoice of the current link.
    void FillContractFromMaster();
    // Whether the current link names an incoming invoice the contract can come from.
    bool HasContractMaster() const;
    // The calendar into the shipment date, which every goods line then takes; into the
    // date of receipt.
    void DateSellDBEClick();
    void DateReceivedDBEClick();

    QAction* UpdateDogAction = nullptr;

    // The shared opener (TD2.EditNalogIn).
    static int EditNalogIn(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    int GoodsGroupRoot() const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;
    QWidget* KindControl(const QString& field) const override;
    void TotalsChanged() override;
    QString PanelTable() const override;
    bool CorrectionMode() const override;

private:
    void LoadKinds();
    void HeaderChanged(const QString& field);
    void ShowAdjustmentState();
    void UpdateTexts();
    std::unique_ptr<Ui::TNalogInForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace purchase
