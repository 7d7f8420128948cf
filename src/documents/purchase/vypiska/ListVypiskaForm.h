#pragma once
// The bank statement list "Виписки": the purchase list frame over VYPISKA for an own
// firm, a counterparty, a contract or an invoice. Entries are made from contracts and
// invoices and by the statement import, so the list has no New and no Copy; it adds the
// import and the rate update of the selected entries.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListVypiskaForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListVypiskaForm(QWidget* parent = nullptr);

    static QString ListSqlText();
    static QString PrintSqlText();
    static const QList<PurchaseListColumn>& VypiskaColumns();

    // The import dialog over the list's settings, shown modally.
    void ImportStatements();
    // The rate of every selected entry from its master, after the question; entries whose
    // master gives no rate keep theirs and are named afterwards.
    void UpdateRates();

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return VypiskaColumns(); }
    QString PrintSql() const override { return PrintSqlText(); }
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    bool MakesNewDocuments() const override { return false; }
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
};

} // namespace purchase
