#pragma once
// The invoice editor "Рахунок": the sales document shape over SCHET with the invoice's
// validity date, currency rate, type, state, responsible user, importance and warnings,
// the bank statements made from it, and what its save does to the counterparty and the
// master project.
#include "documents/sales/common/SalesDocForm.h"

#include <memory>

class QAction;
class TDocListGridForm;
class TRyDBComboTreeView;
namespace Ui { class TSchetForm; }

namespace sales {

class TSchetForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TSchetForm(QWidget* parent = nullptr);
    ~TSchetForm() override;

    // Validation of the common shape with the invoice's required columns.
    bool ValidateInvoice() { return ValidateDocument(); }
    // Loads the composite order of the current goods line without showing it.
    void EditOrder();

    TDocListGridForm* StatementsPanel() const;
    data::MemDataSet* Statements() const;
    TRyDBComboTreeView* TypeTree() const;
    TRyDBComboTreeView* StateTree() const;

    QAction* OpenTypeSchetAction = nullptr;
    QAction* OpenStateSchetAction = nullptr;
    QAction* ClearMasterUserSchetAction = nullptr;

    // The shared opener (TD2.EditSchet): the editor for key over the caller's list.
    static int EditSchet(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    QList<DetailSet> DetailSets(int key) const override;
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    void WriteKind(int key, bool isNew) override;
    bool JournalAllowed() const override;
    bool WrittenByOwner() const override;
    void ShownKind() override;

private:
    void UpdateSums();
    void UpdateActions();
    void HeaderChanged(const QString& field);
    std::unique_ptr<Ui::TSchetForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
