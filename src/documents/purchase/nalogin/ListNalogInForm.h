#pragma once
// The received tax invoice list "Податкові (вхідні)": the purchase list frame over NALOGIN,
// for an own firm, a counterparty or an incoming invoice, with the adjustment flag, the VAT
// payer and the register line number; adjustments are made from a tax invoice here, the
// register lines of the selected invoices are numbered in a row, and an adjustment prints
// with the adjustments' templates.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListNalogInForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListNalogInForm(QWidget* parent = nullptr);

    static const QList<PurchaseListColumn>& NalogInColumns();

    // The adjustment of the current tax invoice, in its editor.
    void NewAdjustment();
    // Asks for the first number and numbers the register lines of the selected invoices.
    void RenumberRows();
    void PrintDocument() override;

protected:
    QString ListSql() const override;
    QList<PurchaseListColumn> Columns() const override { return NalogInColumns(); }
    QString PrintSql() const override;
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
};

} // namespace purchase
