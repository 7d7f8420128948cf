#pragma once
// The goods-line editor "Товари документу": one line of a document's goods at a time
// (the navigator moves between them), its names, parameters, formulas, prices, quantity
// and special taxation. "Записати" posts the line; "Відмінити" takes back everything
// changed while the editor was open, on every line it visited.
#include "platform/data/MemDataSet.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

namespace core { class SettingsList; }
namespace Ui { class TDocTovarForm; }
class QAction;

class TDocTovarForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocTovarForm(QWidget* parent = nullptr);
    ~TDocTovarForm() override;

    // The goods lines the editor works on (its TovarDS); before Setup.
    void SetDataSet(data::MemDataSet* goods);
    // The categories of the settings' period, the account tree, the special-taxation panel.
    void Setup(const core::SettingsList& settings);
    // Tax-invoice adjustments: the page "Коригуюча" shown, blue, and current.
    void SetKoregMode(bool koreg);
    // Checked when "Записати" posts the line: false (after its message) keeps the editor
    // open on the line (a quantity beyond the general stock under stock control).
    using LineCheck = std::function<bool(const data::MemDataSet& lines)>;
    void SetLineCheck(LineCheck check);

    // Leaving "Параметри товару": cost, price and quantity from their formulas.
    void ApplyFormulas();
    // TT_DISCOUNT from the start price and the price.
    void CalcDiscountFromPrice();
    // A price the user typed is the line's price: the discount follows it from the start
    // price (a start price of 0 becomes the typed price, with no discount), so the lines'
    // computation, which takes the start price less the discount, keeps it as typed.
    void PriceTyped();
    void SaveLine();
    void CancelEdits();
    void UpdateActions();

    QAction* SaveAction = nullptr;
    QAction* CalcDiscountFromPriceAction = nullptr;
    QAction* ClearCatAction = nullptr;
    QAction* ClearReceivedAction = nullptr;

    // The discount the start price and the price give; false when the start price is 0.
    static bool DiscountFromPrices(double price0, double price, double& discount);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindControls();
    void DataChanged();
    void TakeSavePoint();
    std::unique_ptr<Ui::TDocTovarForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
