#pragma once
// "Стенди": the exhibition stands of a period, own firm, firm or project, with the period's
// stand schemes beside them and the schemes' actions (open under the lock, write the
// drawing to disk, unlock, refresh). Deleting stands erases their blocks from the schemes
// first.
#include "directories/common/DirectoryListForm.h"

#include <QList>
#include <memory>

class QLineEdit;
class QToolButton;
class TDBLookupComboBox;
namespace data { class MemDataSet; }

class TDocListGridForm;
class TGrpListTreeForm;

namespace cad {

class TListStandForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListStandForm(QWidget* parent = nullptr);
    ~TListStandForm() override;

    // The dispatcher's open contract: the schemes of the settings' period, then the stands.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    TDocListGridForm* LayoutPanel() const { return m_layoutPanel; }
    db::Query* LayoutQuery() const { return m_layouts; }
    QAction* FindAction(const char* name) const;
    void RefreshLayouts(int key = 0);
    int CurrentLayoutKey() const;
    // The type tree "StandType" of the period: a node filters at once, the all-rows node
    // (value -1) shows every type.
    TGrpListTreeForm* TypeTree() const { return m_typeTree; }
    // The filter record: TypeId (the tree's node), StateId and MasterUserId (applied while
    // their buttons are down).
    data::MemDataSet* FilterDS() const { return m_filter.get(); }
    // The selected stand keys, comma-separated integers (the current row first).
    QString SelectedStandKeys() const;

    // Deletes the stands of keys: the blocks of the active ones are erased from their
    // schemes first (each scheme locked, stored once with its backup and history note); a
    // stand whose block could not be erased stays and is named. False when nothing was done.
    bool DeleteStands(const QString& keys);
    // SC_SNAME of each stand: the number labels inside its outline, joined by ", ".
    bool SetStandNumbers(const QString& keys);
    // "Групові зміни стендів" for the selected stands, modal; the list re-read afterwards.
    void OpenGroupUpdate();
    // PK_NUMBER of each stand's project: the first 30 characters of the stand's name.
    bool SetProjectNumbers(const QString& keys);

protected:
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void SaveLayoutToDisk();
    void BuildTypeTree();
    // The filter's parameters set and the list re-read.
    void ApplyFilter();
    db::Query* m_layouts = nullptr;
    TDocListGridForm* m_layoutPanel = nullptr;
    int m_period = 0;
    QList<QAction*> m_layoutActions;
    std::unique_ptr<data::MemDataSet> m_filter;
    QLineEdit* m_stateEdit = nullptr;
    TDBLookupComboBox* m_userBox = nullptr;
    QToolButton* m_stateButton = nullptr;
    QToolButton* m_userButton = nullptr;
    QWidget* m_typeBox = nullptr;
    TGrpListTreeForm* m_typeTree = nullptr;
    bool m_treeLoaded = false;
};

// Registers "TListStandForm" with the list dispatcher.
void RegisterStandList();

} // namespace cad
