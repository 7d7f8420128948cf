#pragma once
// The incoming waybill editor "Прибуткова накладна": the purchase editor frame over
// PRIHODIN, numbered from its own firm's counter, with the operation type, the order text,
// the reporting date and the power of attorney the goods were received under.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TPrihodInForm; }

namespace purchase {

class TPrihodInForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TPrihodInForm(QWidget* parent = nullptr);
    ~TPrihodInForm() override;

    // The calendar into the reporting date and into the date of the power of attorney.
    void DateDBEClick();
    void DovDateDBEditClick();

    // The shared opener (TD2.EditPrihodIn).
    static int EditPrihodIn(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    int GoodsGroupRoot() const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;

private:
    std::unique_ptr<Ui::TPrihodInForm> ui;
};

} // namespace purchase
