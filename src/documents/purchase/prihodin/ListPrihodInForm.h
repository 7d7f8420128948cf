#pragma once
// The incoming waybill list "Прибуткові": the purchase list frame over PRIHODIN, for an own
// firm, a counterparty or an incoming invoice, with the count of the supplier returns made
// from each waybill, and the return to the supplier made from the current one.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListPrihodInForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListPrihodInForm(QWidget* parent = nullptr);

    static QString ListSqlText();
    static QString PrintSqlText();
    static const QList<PurchaseListColumn>& PrihodInColumns();

    // The return to the supplier of the current waybill, in its editor.
    void NewVozvratP();

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return PrihodInColumns(); }
    QString PrintSql() const override { return PrintSqlText(); }
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
};

} // namespace purchase
