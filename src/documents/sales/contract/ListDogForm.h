#pragma once
// The contract list "Договори": the sales list shape over DOG with printing of the contract,
// its order and its statements, the paper status, the documents made from a contract
// (the invoice after the check of the rate risen since the contract), all its
// subordinates, the numbering of its subordinates, its payment warnings and the customer's
// contact history, the activity of its "Форма" documents and the forecast of the debt at
// today's rate.
#include "documents/sales/common/SalesListForm.h"

namespace sales {

class TListDogForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListDogForm(QWidget* parent = nullptr);
    ~TListDogForm() override;

    // "Обновити прогноз боргу": every selected contract's forecast, in one write.
    void UpdateDebtPrognosis();
    // "Обновити форми": the "Форма" documents under the selected contracts take their flag.
    void UpdateFormaActivity();
    void PrintOrder();
    void PrintStatements();
    void ShowSubordinates();

    static const QList<SalesListColumn>& ContractColumns();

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
