#pragma once
// The list of acts "Акти": the sales list shape over ACT without a type tree or filters,
// with the paper status of an act. The lists of returns are the same list over their
// tables.
#include "documents/sales/common/SalesListForm.h"

namespace sales {

class TListActForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListActForm(QWidget* parent = nullptr);
    ~TListActForm() override;

    static const QList<SalesListColumn>& ActColumns();
    void PrintDocument() override;

protected:
    explicit TListActForm(const SalesListKind& kind, QWidget* parent);

    QString ListSql(const QStringList& paramNames) const override;
    QString PrintSql() const override;
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
    // An action this list does not have: no shortcut, never enabled, in no menu.
    void DropAction(const QString& name);
};

} // namespace sales
