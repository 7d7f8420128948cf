#pragma once
// The invoice list "Рахунки": the sales list shape over SCHET with the invoice's own
// actions: the order application print, the group change of the rate, the documents made
// from an invoice, all its subordinates, the numbering of its subordinates, its history
// and the counterparty's contact history and payment warnings.
#include "documents/sales/common/SalesListForm.h"

namespace sales {

class TListSchetForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListSchetForm(QWidget* parent = nullptr);
    ~TListSchetForm() override;

    // "Встановити курс": asks the rate and writes it into every selected invoice.
    void GroupSetRate();
    void PrintOrderApplication();
    void ShowSubordinates();
    void OpenSubordinateNumbering();
    // "Пов’язані документи": the side menu of the current invoice's documents.
    void OpenRelatedDocuments();

    static const QList<SalesListColumn>& InvoiceColumns();
    // Why a document on the basis of an invoice (of slaveTable; empty for the submenu) is
    // not made while several invoices are chosen.
    static QString SeveralInvoicesText(const QString& slaveTable);

protected:
    QString ListSql(const QStringList& paramNames) const override;
    QString TypeTreeSql(const QStringList& paramNames) const override;
    QString StateCategory() const override;
    QString MasterUserColumn() const override;
    QString PrintSql() const override;
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
};

} // namespace sales
