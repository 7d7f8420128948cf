#pragma once
// "CAD острови": the islands of one hall plan, opened modally from the CAD stand list, with
// their type tree, the state and responsible-user filters and the group changes.
#include "directories/common/DirectoryListForm.h"

class TGrpListTreeForm;
class TDBLookupComboBox;
namespace data { class MemDataSet; }

namespace cad {

class TListCadIslandForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListCadIslandForm(QWidget* parent = nullptr);

    // The plan's key comes from the "CL_KEY_ID" entry of the names and values; without it
    // (or with 0) the list raises "Не переданий параметр - код плану!" and stays empty.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    QAction* FindAction(const char* name) const;
    int PlanKey() const { return m_plan; }

    // The filters: TypeId (the type tree's node; its all-rows node -1 and 0: all), StateId
    // and MasterUserId (applied while their buttons are down).
    data::MemDataSet* FilterCDS() const { return m_filter; }
    TGrpListTreeForm* TypeTree() const { return m_typeTree; }
    int FilterValue(const QString& field) const;
    void SetFilterValue(const QString& field, const QVariant& value);
    void ApplyFilters();

protected:
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;
    QList<QObject*> StateComponents() const override;

private:
    void CreateFilterPanel();
    void BuildTypeTree();
    void GroupChange(const QString& column);
    int m_plan = 0;
    int m_period = 0;
    data::MemDataSet* m_filter = nullptr;
    TGrpListTreeForm* m_typeTree = nullptr;
    QWidget* m_typeBox = nullptr;
    TDBLookupComboBox* m_stateCombo = nullptr;
    TDBLookupComboBox* m_userCombo = nullptr;
    bool m_treeLoaded = false;
};

} // namespace cad
