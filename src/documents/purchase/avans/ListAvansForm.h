#pragma once
// The advance report list "Авансові звіти": the purchase list frame over AVANS, for an own
// firm, a counterparty or an attached incoming invoice, with the cash orders made from the
// selected reports: a receipt order for their remainders, a payment order for their
// overspends.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListAvansForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListAvansForm(QWidget* parent = nullptr);

    static QString ListSqlText();
    static QString PrintSqlText();
    static const QList<PurchaseListColumn>& AvansColumns();

    // A cash order of table ("KASIN", "KASOUT") from the selected reports, shown modally.
    void NewKasFromAvans(const QString& table);

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return AvansColumns(); }
    QString PrintSql() const override { return PrintSqlText(); }
    QString PrintFile() const override;
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
};

} // namespace purchase
