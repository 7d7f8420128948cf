#pragma once
// The incoming invoice editor "Вхідний рахунок (чек)": the purchase editor frame over
// SCHETIN with the expense category, the kind of paper, the basis and the contract kind,
// the rate between the own firm's goods currency and its account's, and the text list of
// the goods. The number is the supplier's and is typed. A save also gives the supplier the
// invoice's VAT and ПзР rates as his purchase rates, in the same write as the invoice, and
// leaves the invoice's key as the session's selected key.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TSchetInForm; }

namespace purchase {

class TSchetInForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TSchetInForm(QWidget* parent = nullptr);
    ~TSchetInForm() override;

    // The six kinds of paper offered, in their order.
    static QStringList TypeProposals();

    // The shared opener (TD2.EditSchetIn): the editor of key over the caller's list.
    static int EditSchetIn(db::Query* listDataSet, int key, const core::SettingsList& settings);

    // "..." beside the category: a new goods category in its editor, then chosen here.
    void NewCategory();

protected:
    int GoodsGroupRoot() const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;
    QWidget* KindControl(const QString& field) const override;
    void TotalsChanged() override;
    void WriteKind(int key, bool isNew) override;
    void WrittenKind(int key) override;

private:
    void LoadLookups();
    // The categories of the current period and the one the invoice holds, opened.
    std::unique_ptr<db::Query> OpenCategories() const;
    std::unique_ptr<Ui::TSchetInForm> ui;
    bool m_totalsBusy = false;
};

} // namespace purchase
