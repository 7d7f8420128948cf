#pragma once
// The payment order list "Платіжні доручення": the purchase list frame over PDRAFT for an
// own firm, a counterparty or an incoming invoice, with the switchable filters of state,
// printed, exported, own account and responsible user, a new order from a template, the
// batch print of one own account's unprinted orders, clearing of the printed and exported
// flags, group changes, mailing, and the repair of lost links to payments. The type tree
// and the filters stand in one group beside the list.
#include "documents/purchase/common/PurchaseListForm.h"

#include "platform/data/MemDataSet.h"

class QToolButton;
class TDBLookupComboBox;
class TGrpListTreeForm;

namespace purchase {

class TListPDraftForm : public TPurchaseListForm {
    Q_OBJECT
public:
    explicit TListPDraftForm(QWidget* parent = nullptr);
    ~TListPDraftForm() override;

    static QString ListSqlText();
    // The types of "PDraftType" of the period, each with the number of the context's orders
    // of that type; the type whose TP_VALUE_INTEGER is -1 counts them all.
    static QString TypeTreeSqlText();
    static const QList<PurchaseListColumn>& PDraftColumns();

    data::MemDataSet& Filter() { return m_filter; }
    // The type tree of the filter group; null before the list is open.
    TGrpListTreeForm* TypeTree() const { return m_tree; }
    void ApplyFilters();
    // The printed filter's value for a TYPES key: -1 for "printed", else 0.
    static int FlagOfType(int typeKey, const QString& category, int printedValue);
    // Links every listed order without a payment to the payment made from it earlier.
    int RepairSlaveLinks();
    void ClearFlag(const QString& column);
    void PrintBatch(bool print);

protected:
    QString ListSql() const override { return ListSqlText(); }
    QList<PurchaseListColumn> Columns() const override { return PDraftColumns(); }
    QString PrintSql() const override { return QString(); }
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void ListOpened() override;
    void PrintDocument() override { PrintBatch(true); }

private:
    void GroupChange(const QString& column, int mode, const QString& category, const QString& label);
    void BuildTypeTree(QWidget* host);
    void TypeNodeChanged(const QString& id);
    // True when no type narrows the list: no tree yet, an empty one, or the "all" node current.
    bool AllTypesSelected() const;
    // The list's current sort as the batch orders by it.
    QString BatchSortFields() const;
    TGrpListTreeForm* m_tree = nullptr;
    bool m_treeReady = false;
    data::MemDataSet m_filter;
    struct Toggle {
        const char* field;
        QToolButton* button = nullptr;
        TDBLookupComboBox* box = nullptr;
    };
    QList<Toggle> m_toggles;
    bool m_applying = false;
};

} // namespace purchase
