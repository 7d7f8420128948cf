#pragma once
// The incoming act list "Акти (вхідні)": the purchase list frame over ACTIN, for an own
// firm, a counterparty or an incoming invoice. It makes no documents on the basis of an act.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListActInForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListActInForm(QWidget* parent = nullptr);

    static QString ListSqlText();
    static QString PrintSqlText();
    static const QList<PurchaseListColumn>& ActInColumns();

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return ActInColumns(); }
    QString PrintSql() const override { return PrintSqlText(); }
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
};

} // namespace purchase
