#pragma once
// The commercial offer editor "Пропозиція": the sales document shape over OFFER without goods
// lines, holding one proposal document, a contract or an invoice, that is made and edited
// in its own editor from inside the offer, kept in memory, and written in the offer's own
// write transaction. The offer writes only what the user confirmed: a new proposal left
// with Cancel is dropped, and a confirmed one opened again and left with Cancel loses only
// the changes of that opening. The result of the offer (the document it was issued
// into) is shown, opened and described again from here.
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SalesControls.h"

#include <memory>

class QAction;
class TDocListGridForm;

namespace sales {

class TOfferForm : public TSalesDocForm {
    Q_OBJECT
public:
    explicit TOfferForm(QWidget* parent = nullptr);
    ~TOfferForm() override;

    // The proposal datasets of the tabs and the proposal editors alive ("DOG" or "SCHET").
    data::MemDataSet* ProposalSet(const QString& table) const;
    TSalesDocForm* ProposalForm(const QString& table) const;
    // "Новий договір" / "Новий рахунок", and the edit of the proposal shown on the tab.
    void NewProposal(const QString& table);
    void EditProposal(const QString& table);
    // The confirmed proposal into its tab and the offer's total.
    void TakeProposal(const QString& table);
    void UpdateProposalTabs();
    void RefreshResultText();
    void OpenResultDocument();
    void FindResultDocument();

    TDocListGridForm* ProposalPanel(const QString& table) const;
    QAction* NewOfferDogAction = nullptr;
    QAction* EditOfferDogAction = nullptr;
    QAction* PrintOfferDogAction = nullptr;
    QAction* PrintOfferDogZakazAction = nullptr;
    QAction* NewOfferSchetAction = nullptr;
    QAction* EditOfferSchetAction = nullptr;
    QAction* PrintOfferSchetAction = nullptr;
    QAction* PrintOfferSchetZakazAction = nullptr;
    QAction* OpenResultDocOfferAction = nullptr;
    QAction* FindResultDocOfferAction = nullptr;
    QAction* UpdateResultDocOfferAction = nullptr;
    TypeStateActions TypeActions;
    void UpdateActions();

    // The shared opener (TD2.EditOffer).
    static int EditOffer(db::Query* listDataSet, int key, const core::SettingsList& settings);

protected:
    QList<DetailSet> DetailSets(int key) const override;
    void OpenKind() override;
    bool InitKind(bool withNumber) override;
    QList<Required> RequiredColumns() const override;
    void WriteKind(int key, bool isNew) override;
    void ShownKind() override;

private:
    void PrintProposal(const QString& table, bool order);
    void HeaderChanged(const QString& field);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
