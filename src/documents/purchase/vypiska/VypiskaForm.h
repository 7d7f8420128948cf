#pragma once
// The bank statement entry editor "Банківська виписка": the purchase editor frame over
// VYPISKA, a typed total split into net, VAT and ПзР, and the payment's currency rate
// taken from the contract or invoice it settles ("Обновити") or the current rate of its
// date ("Поточний"). A rate is only ever replaced by a rate that was found: an entry whose
// master gives none keeps the rate it has.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

class QAction;
namespace Ui { class TVypiskaForm; }

namespace purchase {

struct StatementRate;

class TVypiskaForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TVypiskaForm(QWidget* parent = nullptr);
    ~TVypiskaForm() override;

    // The rate of the current master link for the entry's date and own firm.
    StatementRate RateFromMaster() const;
    // V_KURS and V_KURS_TEXT from the master; true when one was found and written.
    bool SetRateFromMaster();
    // The current rate of the own firm's goods currency to the account's on the entry's date.
    void SetCurrentRate();

    QAction* GetKursAction() const { return m_getKurs; }
    QAction* GetDateKursAction() const { return m_getDateKurs; }

    // The shared opener (TD2.EditVypiska).
    static int EditVypiska(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    void OpenKind() override;
    void InitKind(bool withNumber) override;
    void ShownKind() override;

private:
    std::unique_ptr<Ui::TVypiskaForm> ui;
    QAction* m_getKurs = nullptr;
    QAction* m_getDateKurs = nullptr;
    QMetaObject::Connection m_dateConnection;
    bool m_settingRate = false;
};

} // namespace purchase
