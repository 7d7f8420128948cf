#pragma once
// The two stock entries with goods lines: the write-off act "Акт списання" (ACTSPIS) and
// the opening balance "Ввід залишків" (OSTATIN), sister editors of the purchase frame.
// Both are numbered by their setting, take the own firm's rates, and keep the goods list
// in their notes until the user writes notes of his own; the write-off act has a reason.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TStockEntryForm; }

namespace purchase {

class TStockEntryForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    ~TStockEntryForm() override;

protected:
    TStockEntryForm(const QString& table, QWidget* parent);

    void OpenKind() override;
    void InitKind(bool withNumber) override;
    void TotalsChanged() override;

private:
    std::unique_ptr<Ui::TStockEntryForm> ui;
    QString m_lastGoodsText;
};

class TActSpisForm : public TStockEntryForm {
    Q_OBJECT
public:
    explicit TActSpisForm(QWidget* parent = nullptr);
    // The shared opener (TD2.EditActSpis).
    static int EditActSpis(db::Query* listDataSet, int key, const core::SettingsList& settings);
};

class TOstatInForm : public TStockEntryForm {
    Q_OBJECT
public:
    explicit TOstatInForm(QWidget* parent = nullptr);
    // The shared opener (TD2.EditOstatIn).
    static int EditOstatIn(db::Query* listDataSet, int key, const core::SettingsList& settings);
};

} // namespace purchase
