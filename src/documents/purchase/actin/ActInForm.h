#pragma once
// The incoming act editor "Акт виконаних робіт": the purchase editor frame over ACTIN with
// the supplier's terms, the order text and the reporting date; the act's number is the
// supplier's and is typed, its rates are 20 % VAT and no ПзР.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TActInForm; }

namespace purchase {

class TActInForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TActInForm(QWidget* parent = nullptr);
    ~TActInForm() override;

    // The calendar into the reporting date.
    void DateDBEClick();

    // The shared opener (TD2.EditActIn): the editor of key over the caller's list.
    static int EditActIn(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    int GoodsGroupRoot() const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;

private:
    std::unique_ptr<Ui::TActInForm> ui;
};

} // namespace purchase
