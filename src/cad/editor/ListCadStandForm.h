#pragma once
// "CAD Стенди": the CAD stands of a period, own firm, firm or project, with the hall plans
// of the period beside them and the plans' actions (open, write the drawing to disk, look
// at the plan, refresh).
#include "directories/common/DirectoryListForm.h"

#include <QList>

class TDocListGridForm;
class TGrpListTreeForm;
class TDBLookupComboBox;
class QToolButton;
namespace data { class MemDataSet; }

namespace cad {

class TListCadStandForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListCadStandForm(QWidget* parent = nullptr);
    ~TListCadStandForm() override;

    // The dispatcher's open contract: the plans of the settings' period, then the stands.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    TDocListGridForm* PlanPanel() const { return m_planPanel; }
    db::Query* PlanQuery() const { return m_plans; }
    QAction* FindAction(const char* name) const;
    // Reopens the plan list on the plan of key (0: the current one).
    void RefreshPlans(int key = 0);
    int CurrentPlanKey() const;
    // The list's settings with the plan a new island goes on ("CL_KEY_ID").
    core::SettingsList IslandSettings(int plan) const;
    int CurrentStandKey() const;

    // The filters: TypeId (the type tree's node, -1 or 0: all), StateId and MasterUserId
    // (applied while their buttons are down).
    data::MemDataSet* FilterCDS() const { return m_filter; }
    TGrpListTreeForm* TypeTree() const { return m_typeTree; }
    int FilterValue(const QString& field) const;
    void SetFilterValue(const QString& field, const QVariant& value);
    void ApplyFilters();
    // "Встановити номер проекту": the project of each stand (keys: a comma list of CS_KEY_ID)
    // takes the first 30 characters of its number, in one write; a failure is rolled back
    // and raised. Stands without a project change nothing.
    void SetProjectNumbers(const QString& keys);

protected:
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;
    QList<QObject*> StateComponents() const override;

private:
    void SavePlanToDisk();
    void ViewPlan();
    // "Показати схему": the plan of the plan grid zoomed to the current stand.
    void ShowStandOnPlan();
    db::Query* m_plans = nullptr;
    TDocListGridForm* m_planPanel = nullptr;
    int m_period = 0;
    QList<QAction*> m_planActions;
    data::MemDataSet* m_filter = nullptr;
    TGrpListTreeForm* m_typeTree = nullptr;
    QWidget* m_typeBox = nullptr;
    TDBLookupComboBox* m_stateCombo = nullptr;
    TDBLookupComboBox* m_userCombo = nullptr;
    bool m_treeLoaded = false;
    void CreateFilterPanel();
    void BuildTypeTree();
    // The group submenu "Виконати" of the window's menu and the grid's popup menu.
    void BuildGroupMenu();
};

// Registers "TListCadStandForm" with the list dispatcher.
void RegisterCadStandList();

} // namespace cad
