#pragma once
// The list of powers of attorney "Довіреності": the sales list shape over DOV for an own
// firm, a counterparty or an incoming invoice, without a type tree or filters, with only
// the actions of its own table.
#include "documents/sales/common/SalesListForm.h"

namespace sales {

class TListDovForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListDovForm(QWidget* parent = nullptr);
    ~TListDovForm() override;

    static const QList<SalesListColumn>& DovColumns();
    // The actions of the list, in the order of its menu.
    static QStringList ActionNames();

protected:
    QString ListSql(const QStringList& paramNames) const override;
    QString PrintSql() const override;
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
    // A new power of attorney is made from its incoming invoice by that invoice's list,
    // not by this one: the context's master link is not written into it.
    bool PresetsIntoNewDocuments() const override { return false; }
    void showEvent(QShowEvent* event) override;
};

} // namespace sales
