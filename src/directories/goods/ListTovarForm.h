#pragma once
// The goods list ("Товари"): the goods of the current own firm and those shared by the
// period, filtered by a group tree (a group with everything below it), kind, category,
// account and role, with the goods card for new, copied and edited items; the stock of the
// items, their documents and the documents that still reserve one. The same window serves
// the menu, the goods chooser and the goods picker of document lines.
#include "directories/common/DirectoryListForm.h"
#include "framework/dm2/ChoosableList.h"

#include <functional>

class QToolButton;
class TDBLookupComboBox;
class TGrpListTreeForm;
namespace data { class MemDataSet; }

class TListTovarForm : public directories::TDirectoryListForm, public framework::ChoosableGoodsList {
    Q_OBJECT
public:
    explicit TListTovarForm(QWidget* parent = nullptr);
    ~TListTovarForm() override;
    // The list's own statement and columns (benchmarks read the list as the window does).
    static QString ListSql();
    static QList<directories::ListColumn> ListColumns();

    // framework::ChoosableGoodsList
    void SetFilter(int isZakaz, int groupId, int categoryId, const QString& kindCode, bool roleFilterOn,
                   bool groupFilterOn, bool kindFilterOn, bool categoryFilterOn) override;
    void ShowSelectAction() override { TDirectoryListForm::ShowSelectAction(); }
    bool LocateRecord(const QString& keyField, int key) override
    {
        return TDirectoryListForm::LocateRecord(keyField, key);
    }

    // Sets the filter parameters as the switches stand and re-reads the list.
    void ApplyFilters();
    void NewTovar(bool copy);
    void EditTovar();
    void DeleteTovars();
    void OpenOrder();
    void PrintTovars();
    // "Перерахувати склад".
    void RecalcStock();
    // "Показати перелік документів", "Показати видалені документи", "Показати документи на резерв".
    void ShowDocuments(bool deleted);
    void ShowReserveDocuments();
    void ExportDocuments();
    void ExportReserveDocuments();
    // "Виконати": the changes of the selected goods, each in one write that tells how many
    // goods (or lines, or group memberships) it changed.
    void AddToGroup();
    void RemoveFromGroup();
    void RemoveFromAllGroups();
    void ChangeCategory();
    void ChangeKind();
    void ChangeAccount();
    void SetAutoPrices();
    void ChangePrice1();
    void ChangeCurrency();
    void SetLocalTaxes();
    void ChangeOwner();
    void SelectAllGoods();
    // "Обновити документи": chosen goods columns into the goods lines of documents; those of
    // issued documents only when the user says so.
    void UpdateDocuments();
    // "Обновити завдання".
    void UpdateTasks();

    // Without the pane "Фільтр товарів" (a list of one category).
    void HideFilterPane();
    data::MemDataSet* FilterCDS() const;
    TGrpListTreeForm* GroupTree() const;
    QAction* GroupFilterAction() const;
    QAction* KindFilterAction() const;
    QAction* CategoryFilterAction() const;
    QAction* AccountFilterAction() const;
    bool RoleFilterOn() const;

    // The composite-order editor of an item, registered by the order's own module: show
    // runs it for the stored order (0: a new one), true when confirmed; save writes it
    // under the item inside the caller's write.
    struct OrderEditor {
        std::function<bool(int orderKey, const core::SettingsList& settings)> show;
        std::function<void(const QString& masterTable, int masterKey)> save;
    };
    static void SetOrderEditor(OrderEditor editor);

protected:
    QList<QObject*> StateComponents() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void CreateFilterPanel();
    void BuildGroupTree();
    void SetFilterParams(db::Query& query) const;
    int FilterInt(const QString& field) const;
    QString FilterText(const QString& field) const;
    void SetFilterValue(const QString& field, const QVariant& value);
    bool OneItemSelected();
    void ShowDocumentView(const QString& condition, bool deleted);
    QString SelectedGoodsKeys() const;
    // A value of a list for one column of the selected goods ("Групова зміна параметру"),
    // written and told; false when nothing was chosen or written.
    bool ChangeColumn(const QString& label, const QStringList& names, const QVariantList& values,
                      const QString& column, const QVariant& current);
    // The count a bulk change reports, then the list read again on its row.
    void TellChanged(int rows, const QString& what);
    struct Private;
    std::unique_ptr<Private> d;
};

namespace directories {
void RegisterGoods();
} // namespace directories
