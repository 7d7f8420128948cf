#pragma once
// The cash order lists "Прибуткові касові ордери" and "Видаткові касові ордери": the
// purchase list frame over KASIN or KASOUT, for an own firm, a counterparty, or an
// incoming invoice, contract or sales invoice the orders were made from. An order made
// here is linked to nothing, so the lists have no copy and apply no presets.
#include "documents/purchase/common/PurchaseListForm.h"

namespace purchase {

class TListKasForm : public TPurchaseListForm {
    Q_OBJECT
public:
    static QString ListSqlText(const QString& table);
    static QString PrintSqlText(const QString& table);
    static const QList<PurchaseListColumn>& KasColumns(const QString& table);

protected:
    TListKasForm(const QString& table, QWidget* parent);
    QString ListSql() const override { return ListSqlText(m_table); }
    QList<PurchaseListColumn> Columns() const override { return KasColumns(m_table); }
    QString PrintSql() const override { return PrintSqlText(m_table); }
    QString PrintFile() const override;
    TPurchaseDocForm* CreateEditor() override;
    bool DeleteKeys(const QString& keys) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;

private:
    QString m_table;
};

class TListKasInForm : public TListKasForm {
    Q_OBJECT
public:
    explicit TListKasInForm(QWidget* parent = nullptr);
};

class TListKasOutForm : public TListKasForm {
    Q_OBJECT
public:
    explicit TListKasOutForm(QWidget* parent = nullptr);
};

// A list's copy action that the kind does not have: out of the menus and deaf to its keys.
void DropListAction(TPurchaseListForm& list, QAction* action);

} // namespace purchase
