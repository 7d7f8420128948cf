#pragma once
// The list of projects "Проекти": the sales list shape over PROEKT with the counts and sums
// of each project's subordinate documents, the priority filter beside the state and user
// ones, contracts, invoices and offers made inside a project, the side menu of its
// documents, and the chooser of a project for documents that must belong to one. The stands
// of the CAD subsystems are made here once those subsystems register their editors; until
// then the two actions stay disabled and say why.
#include "documents/sales/common/SalesListForm.h"

#include <memory>

class QLineEdit;
class QToolButton;

namespace sales {

class TListProektForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListProektForm(QWidget* parent = nullptr);
    ~TListProektForm() override;

    static const QList<SalesListColumn>& ProektColumns(bool customEdition);
    // The editor of a new contract, invoice or offer ("DOG", "SCHET", "OFFER") inside the
    // project of the list row values, for own firm myFirm: numbered, linked to the project,
    // of the project's counterparty; null when the own firm is not ready or the editor
    // refused its defaults.
    static std::unique_ptr<TSalesDocForm> PrepareDocInProject(const QString& table, int projectKey,
                                                              const QString& projectNumber, int firmKey, int myFirm,
                                                              const core::SettingsList& settings, QWidget* parent);
    void NewDocInProject(const QString& table);
    void OpenRelatedMenu();
    void ApplyPriorityFilter();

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

private:
    void NewStand(const QString& formClass);
    QLineEdit* m_priorityEdit = nullptr;
    QToolButton* m_priorityButton = nullptr;
    std::unique_ptr<data::MemDataSet> m_priority;
};

} // namespace sales
