#pragma once
// The list of commercial offers "Пропозиції": the sales list shape over OFFER with its type
// tree, state and responsible-user filters, and "Оформити пропозицію": the offer's proposal
// contract (or, without one, its proposal invoice) becomes a real, numbered document in its
// editor, and the save of that editor records the offer's result in the same write
// transaction, so either both are kept or neither.
#include "documents/sales/common/SalesListForm.h"

#include <memory>

namespace sales {

class TListOfferForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListOfferForm(QWidget* parent = nullptr);
    ~TListOfferForm() override;

    static const QList<SalesListColumn>& OfferColumns();
    // The editor of the document an offer is issued into, prepared (numbered, no longer a
    // proposal, linked to the offer's project, the composite order of its goods line loaded)
    // with the offer's result as part of its save; null when the offer has no active proposal.
    static std::unique_ptr<TSalesDocForm> PrepareIssue(int offerKey, db::Query* listDataSet,
                                                       const core::SettingsList& settings, QWidget* parent);
    void IssueOffer();
    void PrintDocument() override;
    void PrintOrder();

protected:
    QString ListSql(const QStringList& paramNames) const override;
    QString TypeTreeSql(const QStringList& paramNames) const override;
    QString StateCategory() const override;
    QString MasterUserColumn() const override;
    QString PrintSql() const override;
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
};

} // namespace sales
