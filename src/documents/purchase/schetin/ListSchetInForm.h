#pragma once
// The incoming invoice list "Вхідні рахунки (чеки)": the purchase list frame over SCHETIN,
// for an own firm or a counterparty, with the category and the counts of the documents
// made from each invoice and of those it is attached to.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListSchetInForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListSchetInForm(QWidget* parent = nullptr);

    static QString ListSqlText();
    static QString PrintSqlText();
    static const QList<PurchaseListColumn>& SchetInColumns();

    // The payment, else the advance report, the invoice is attached to: its table and key;
    // a document in the recycle bin does not count. Empty table when none.
    static QPair<QString, int> OwnerOf(int invoiceKey);
    // The document of table made from the selected invoices, in its editor.
    void NewFromInvoices(const QString& table);
    // The side menu of the documents made from or holding the current invoice.
    void OpenRelatedDocuments();
    void EditDocument() override;
    void DeleteDocuments() override;

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return SchetInColumns(); }
    QString PrintSql() const override { return PrintSqlText(); }
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;

private:
    // Opens the owner's editor; false when the invoice has none.
    bool OpenOwner();
};

} // namespace purchase
