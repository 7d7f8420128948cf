#pragma once
// The list frame of the purchase, cash and bank documents: an MDI child (or a modal
// window) that the list dispatcher opens for an own firm, a counterparty or an incoming
// invoice, showing the documents of its kind in the shared list panel, with the common
// actions (new, copy, edit, delete, print, firm card, search, refresh, history, export),
// each enabled by the user's rights on the kind's table and the rows selected, in a popup
// menu that is also the panel's toolbar and in a menu of its own that joins the main
// window's. A kind gives its query, columns, editor and print, and may add actions.
#include "documents/purchase/common/PurchaseKinds.h"
#include "documents/sales/common/DocListDialog.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace purchase {

class TPurchaseDocForm;

struct PurchaseListColumn {
    const char* field;
    const char* caption;
    int width;
};

using PurchaseActionDef = sales::ListActionDef;

class TPurchaseListForm : public sales::TDocListDialog {
    Q_OBJECT
public:
    ~TPurchaseListForm() override;

    // The list-window open contract of the dispatcher.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    const PurchaseListKind& Kind() const;
    const PurchaseDocKind& DocKind() const;
    TDocListGridForm* Panel() const;
    db::Query* ListQuery() const override;
    const core::SettingsList& Settings() const;
    const QStringList& PresetNames() const;
    const QStringList& PresetValues() const;
    // The parameters the list was opened with (those without a value left out).
    const QStringList& ParamNames() const;
    const QStringList& ParamValues() const;
    QMenu* PopupMenu() const;
    QMenu* WindowMenu() const;
    // The key of the current row; 0 when the list is empty.
    int CurrentKey() const;
    // The selected keys, comma-separated, the current row first; rows without a key left out.
    QString SelectedKeys() const;
    int SelectedCount() const override;
    // Re-reads the list and stands on key (0: the row current before).
    void RefreshList(int key = 0);

    // The common effects of the actions.
    void NewDocument();
    void CopyDocument();
    virtual void EditDocument();
    virtual void DeleteDocuments();
    virtual void PrintDocument();
    void OpenFirmCard();
    void ShowHistory();

    // The file name of the printed copy of the current document: the prefix, its number
    // and counterparty when the save setting is "-1"; empty otherwise.
    QString PrintFileName(const QString& prefixSetting, const QString& defaultPrefix,
                          const QString& saveSetting) const;

protected:
    TPurchaseListForm(const PurchaseListKind& kind, QWidget* parent = nullptr);

    // What a kind gives.
    virtual QString ListSql() const = 0;
    virtual QList<PurchaseListColumn> Columns() const = 0;
    virtual QString PrintSql() const = 0;
    // The name of the stored printed copy; none by default.
    virtual QString PrintFile() const { return QString(); }
    // A new editor of the kind, not yet opened.
    virtual TPurchaseDocForm* CreateEditor() = 0;
    virtual bool DeleteKeys(const QString& keys) = 0;
    // False for a kind whose documents are only made from others: no New and no Copy.
    virtual bool MakesNewDocuments() const { return true; }
    // The kind's own actions, made after the common ones and before the menus.
    virtual void CreateKindActions() {}
    // Before every opening of the list query: the kind's own parameters (filters).
    virtual void BeforeOpenQuery(db::Query& query) {}
    // After the list and its panel are open.
    virtual void ListOpened() {}
    // The order of the menus: action object names, "-" for a separator, ">Caption" opens a
    // submenu and "<" closes it.
    virtual QStringList MenuOrder() const;

    // Creates an action enabled by the rights rule (and extra, when given).
    QAction* AddAction(const PurchaseActionDef& def, std::function<void()> execute, std::function<bool()> extra = {});
    QAction* AddAction(const PurchaseActionDef& def, const QString& code, std::function<void()> execute,
                       std::function<bool()> extra = {});
    QString ActionName(const char* verb) const;


private:
    void CreateCommonActions();
    void BuildMenus();
    void SaveState() override;
    // The editor of a new document or of a copy of sourceKey, with the presets, shown modally.
    void RunNewEditor(int sourceKey);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace purchase
