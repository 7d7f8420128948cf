#pragma once
// The payment from the current account "Оплата з р/р": money paid to a supplier from one
// of the own firm's accounts for the incoming invoices attached to it. The purchase editor
// frame over OPLATA with the attached-invoice mechanism; its expense category and rate
// follow the attached invoice the list stands on until the user types his own, and it
// keeps the attached invoices and their goods as two texts.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TOplataForm; }

namespace purchase {

class AttachedSchetIns;

class TOplataForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TOplataForm(QWidget* parent = nullptr);
    ~TOplataForm() override;

    AttachedSchetIns* Attachments() const { return m_attach; }
    // Attaches the incoming invoices (comma-separated keys), as a payment order does with
    // the payment it makes.
    void AddSchetIns(const QString& keys);

    // The shared opener (TD2.EditOplata).
    static int EditOplata(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    SessionLayout Layout(int key) const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;
    data::MemDataSet* AttachedGoods() const override;
    void TotalsChanged() override;
    void TotalsOfStoredLines(int key) override;
    bool BeforeSaveKind() override;
    void WriteKind(int key, bool isNew) override;
    void ShownKind() override;

private:
    void AfterSchetInChange();
    void LoadCategories();
    std::unique_ptr<Ui::TOplataForm> ui;
    AttachedSchetIns* m_attach = nullptr;
    bool m_applying = false;
    bool m_catTyped = false;
    bool m_kursTyped = false;
};

} // namespace purchase
