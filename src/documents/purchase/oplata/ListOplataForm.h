#pragma once
// The payment list "Оплати з р/р": the purchase list frame over OPLATA, for an own firm, a
// counterparty or an attached incoming invoice, with what is left to pay and the payment
// orders that hold each payment. Payments without counterparty or account are not listed.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListOplataForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListOplataForm(QWidget* parent = nullptr);

    static QString ListSqlText();
    static QString PrintSqlText();
    static const QList<PurchaseListColumn>& OplataColumns();

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return OplataColumns(); }
    QString PrintSql() const override { return PrintSqlText(); }
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
};

} // namespace purchase
