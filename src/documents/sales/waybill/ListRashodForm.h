#pragma once
// The waybill list "Видаткові": the sales list shape over RASHOD with the type tree and
// its filters, the paper status, the documents made from a waybill, the numbering of its
// subordinates, and the FIFO filling of the goods lines from incoming documents (the work
// of the goods-movement report, handed over per waybill with each waybill's own date).
#include "documents/sales/common/SalesListForm.h"

#include <QDate>
#include <functional>

namespace sales {

namespace waybill {
// One selected waybill as the FIFO filling receives it: its key, its own date (the cut-off
// of the incoming batches it may take) and its own firm.
struct FifoWaybill {
    int key = 0;
    QDate date;
    int myFirm = 0;
};
// The filling of the goods-movement report; registered by the reports at start-up. Until
// then the list's action stays disabled.
using FifoFiller = std::function<void(const QList<FifoWaybill>& waybills, const core::SettingsList& settings)>;
void SetFifoFiller(FifoFiller filler);
bool HasFifoFiller();
} // namespace waybill

class TListRashodForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListRashodForm(QWidget* parent = nullptr);
    ~TListRashodForm() override;

    // The selected waybills as the FIFO filling receives them, each with its own date.
    QList<waybill::FifoWaybill> SelectedWaybills() const;
    void FillByFifo();

    static const QList<SalesListColumn>& WaybillColumns();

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
