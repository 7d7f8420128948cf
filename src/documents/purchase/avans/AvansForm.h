#pragma once
// The advance report "Авансовий звіт": what an accountable person of the own firm received
// (three advances typed in) and spent (the incoming invoices attached to the report), with
// what is left with him or what the firm still owes. The purchase editor frame over AVANS
// with the attached-invoice mechanism.
#include "documents/purchase/common/PurchaseDocForm.h"

#include <memory>

namespace Ui { class TAvansForm; }

namespace purchase {

class AttachedSchetIns;

class TAvansForm : public TPurchaseDocForm {
    Q_OBJECT
public:
    explicit TAvansForm(QWidget* parent = nullptr);
    ~TAvansForm() override;

    AttachedSchetIns* Attachments() const { return m_attach; }
    // Attaches the incoming invoices (comma-separated keys) to the opened report; the
    // incoming-invoice list makes reports of its selected invoices with it.
    void AddSchetIns(const QString& keys);
    // The header presets of a list reach the report and its master links only: an attached
    // invoice or a slave link without a key is never made of them.
    void ApplyPresets(const QStringList& names, const QStringList& values) override;

    // The received total, the spent total, the rest and the overspend of the header.
    void CalcBalance();

    // The shared opener (TD2.EditAvans).
    static int EditAvans(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    SessionLayout Layout(int key) const override;
    void OpenKind() override;
    void InitKind(bool withNumber) override;
    QWidget* KindControl(const QString& field) const override;
    data::MemDataSet* AttachedGoods() const override;
    void TotalsChanged() override;
    void TotalsOfStoredLines(int key) override;
    bool BeforeSaveKind() override;
    void WriteKind(int key, bool isNew) override;
    void ShownKind() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AfterSchetInChange();
    std::unique_ptr<Ui::TAvansForm> ui;
    AttachedSchetIns* m_attach = nullptr;
};

} // namespace purchase
