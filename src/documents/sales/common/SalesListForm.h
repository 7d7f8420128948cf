#pragma once
// The shape every sales document list shares: an MDI child (or a modal chooser) opened
// by the list dispatcher for one context (a period, an own firm, a counterparty or a
// master document), showing the documents of its family's table in the shared list
// panel beside a filter of types, states and responsible users, with the common actions
// (new, copy, from a template, edit, delete, print, e-mail, search, firm card, refresh,
// history, the group changes, export, the filters), each enabled by the user's rights
// and the rows selected. A member gives its query, columns and editor, and adds its own
// actions.
#include "documents/sales/common/DocListDialog.h"
#include "documents/sales/common/SalesFamily.h"
#include "framework/dm2/ChoosableList.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QAbstractButton;
class QGroupBox;
class QMenu;
class TDocListGridForm;
class TGrpListTreeForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace sales {

class TSalesDocForm;

struct SalesListColumn {
    const char* field;
    const char* caption;
    int width;
};

using SalesActionDef = ListActionDef;

class TSalesListForm : public TDocListDialog, public virtual framework::ChoosableListWindow {
    Q_OBJECT
public:
    ~TSalesListForm() override;

    // The list-window open contract of the dispatcher.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    // framework::ChoosableListWindow
    void ShowSelectAction() override;
    bool LocateRecord(const QString& keyField, int key) override;

    const SalesListKind& Kind() const;
    TDocListGridForm* Panel() const;
    db::Query* ListQuery() const override;
    TGrpListTreeForm* TypeTree() const;
    data::MemDataSet* FilterCDS() const;
    const core::SettingsList& Settings() const;
    core::SettingsList& MutableSettings();
    const QStringList& PresetNames() const;
    const QStringList& PresetValues() const;
    const QStringList& ParamNames() const;
    QMenu* PopupMenu() const;
    QMenu* WindowMenu() const;
    // The key of the current row; 0 when the list is empty.
    int CurrentKey() const;
    // The selected keys, comma-separated (the current row first).
    QString SelectedKeys() const;
    int SelectedCount() const override;
    // Re-reads the list and stands on key (0: the row current before).
    void RefreshList(int key = 0);
    // The filters of the tree, the state and the responsible user applied, the list re-read.
    void ApplyFilter();

    // The common effects of the actions.
    void NewDocument();
    void CopyDocument();
    void DocumentFromTemplate();
    void EditDocument();
    void DeleteDocuments();
    // Prints the current document; a kind whose rows print under other tables or
    // statements overrides it.
    virtual void PrintDocument();
    void ShowHistory();
    // The group change of one column of the selected documents: mode 0 the responsible
    // users, 1 a type of category, 2 a flag, headed by the column's caption (label when the
    // dictionary has none); the list re-read when it was written.
    void GroupChange(const QString& column, int mode, const QString& category, const QString& label);
    // The editor of a new document, of a copy of key, or of a template (key), with the
    // kept presets, shown modally; false when nothing was shown.
    bool RunNewEditor(int sourceKey);

    // The file name of the printed copy of the current document: prefix, number and
    // counterparty when "<area>: зберігати до файлу" is "-1".
    QString PrintFileName(const QString& prefixSetting, const QString& defaultPrefix,
                          const QString& saveSetting) const;

protected:
    TSalesListForm(const SalesListKind& kind, QWidget* parent = nullptr);

    // What a member gives.
    virtual QString ListSql(const QStringList& paramNames) const = 0;
    virtual QString TypeTreeSql(const QStringList& paramNames) const { return QString(); }
    virtual QString StateCategory() const { return QString(); }
    virtual QString MasterUserColumn() const { return QString(); }
    virtual QString PrintSql() const { return QString(); }
    virtual QList<SalesListColumn> Columns() const = 0;
    // A new editor of the kind (the list opens, initialises and shows it).
    virtual TSalesDocForm* CreateEditor() = 0;
    // The editor for an existing document (the shared opener).
    virtual void OpenEditor(int key) = 0;
    // The member's own actions, added after the common ones are made (menus are built after).
    virtual void CreateKindActions() {}
    // The order of the menus: action object names, "-" for a separator, ">Caption" opens
    // a submenu and "<" closes it.
    virtual QStringList MenuOrder() const;
    virtual bool DeleteKeys(const QString& keys) = 0;
    // Whether new documents and copies take the list's presets (its context's firm and
    // master link); a member whose new documents stand alone says no.
    virtual bool PresetsIntoNewDocuments() const { return true; }

    // Creates an action enabled by the rights rule (and extra, when given).
    QAction* AddAction(const SalesActionDef& def, std::function<void()> execute, std::function<bool()> extra = {});
    QAction* AddAction(const SalesActionDef& def, const QString& code, std::function<void()> execute,
                       std::function<bool()> extra = {});

    // The paper status of the current document (<P>STATUS): "Status<word>Action" (a submenu,
    // its caption and hint given) and "S1<word>Action" … "S6<word>Action" writing "+", " ",
    // " -", "?", "~" or today's date (its caption follows the day); each needs the edit
    // and write rights and one row, and writes in a write of its own. With literalDate the
    // sixth is the word "дата" itself, written as it stands.
    void AddStatusActions(const char* caption, const char* hint, bool literalDate = false);
    // The numbering window of the documents made from the current one ("DocNum<word>Action").
    void OpenSubordinateNumbering();
    // The tasks of the goods lines of the selected documents ("Завдання документу (з
    // товарів)"), opened modally under context with keyParam = the selected keys.
    void OpenDocTasks(const QString& context, const QString& keyParam);

private:
    void CreateCommonActions();
    void BuildMenus();
    void BuildFilter();
    void SetFilterParams(db::Query& q);
    void SaveState() override;
    void TreeNodeChanged(const QString& id);
    bool AllTypesSelected() const;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
