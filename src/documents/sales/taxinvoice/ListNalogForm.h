#pragma once
// The tax invoice list "Податкові": the plain sales list shape over NALOG (no types,
// states, responsible users, group changes or mailings) with the adjustment made from a
// tax invoice, printing under the row's kind and date, and the renumbering of register rows.
#include "documents/sales/common/SalesListForm.h"

namespace sales {

class TListNalogForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListNalogForm(QWidget* parent = nullptr);
    ~TListNalogForm() override;

    // "Нова корегуюча на основі": the adjustment of the current tax invoice in its editor.
    void NewAdjustment();
    // "Копія номеру": asks the first number and renumbers the selected rows' register rows.
    void RenumberRows();
    void PrintDocument() override;

    static const QList<SalesListColumn>& TaxInvoiceColumns();

protected:
    QString ListSql(const QStringList& paramNames) const override;
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
};

} // namespace sales
