#pragma once
// The goods card ("Товари (каталог)"): one goods item or service with its names, unit,
// currency and five prices (automatic prices 2 to 5 when the settings say so), ten named
// parameters with their value lists, three formulas, a category and name for reports,
// special taxation, its groups and its tasks.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QListWidget;
class QPlainTextEdit;
class TDBCheckBox;
class TDBEdit;
class TDBMemo;
class TDocListGridForm;
class TLocalTaxesForm;
class TTovarZakazForm;
namespace Ui { class TTovarForm; }

class TTovarForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TTovarForm(QWidget* parent = nullptr);
    ~TTovarForm() override;

    // key 0: an empty session (InitNewTovar makes it a new item).
    void OpenTovar(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The open session becomes a new item: empty for a new one, the loaded item's copy
    // (with its groups and tasks) for a copy.
    void InitNewTovar();
    bool SaveTovar() { return SaveRecord(); }
    // Every required field empty gets the focus in turn; true when none is.
    bool ValidateTovar();

    // "Додати групу", "Видалити групу", the task page's "Стерти", the order's "Стерти".
    void AddGroup();
    void DeleteGroup();
    void DeleteTask();
    // "Створити" and "Редагувати" of the task page: the task editor over a new or the
    // current task row; OK keeps the row (written with the item), anything else drops it.
    void NewTask();
    void EditTask();
    void DeleteOrder();
    // A double click on a formula memo: the formula with every variable as 1, told.
    void TestFormula(int index);
    // Shows the price box or the order panel by the role.
    void ShowOrderPanel();
    // The item's composite order: without an open order window the stored order (or, with
    // create, a new one) is opened in one; with show it is shown. The window, none yet.
    TTovarZakazForm* OpenOrderPanel(bool create, bool show);
    TTovarZakazForm* OrderPanel() const;

    data::MemDataSet* Groups() const;
    data::MemDataSet* Tasks() const;
    TDocListGridForm* GroupsPanel() const;
    TDocListGridForm* TasksPanel() const;
    TLocalTaxesForm* LocalTaxes() const;
    // The formula memos (price, cost, quantity) and their lists of names.
    TDBMemo* FormulaMemo(int index) const;
    QListWidget* FormulaList(int index) const;

    QAction* SaveAction = nullptr;
    QAction* NewGrpAction = nullptr;
    QAction* DeleteGrpAction = nullptr;
    QAction* NewTaskAction = nullptr;
    QAction* EditTaskAction = nullptr;
    QAction* DeleteTaskAction = nullptr;
    QAction* NewOrderAction = nullptr;
    QAction* EditOrderAction = nullptr;
    QAction* DeleteOrderAction = nullptr;

protected:
    void PrepareSave() override;
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterRefresh(int key) override;
    QString CloseQuestion() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunTaskEditor(data::MemDataSet& tasks, bool isNew);
    void CreateActions();
    void BuildParamPages();
    void BuildFormulaPages();
    void SetupControls();
    void CreatePanels();
    void OpenCategoryList();
    void ShowAutoPriceHints();
    void DataChange(const QString& field);
    void UpdateStates();
    std::unique_ptr<Ui::TTovarForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

namespace directories {
// Opens the goods card for key (0: a new item; copy: a new item made of key) over the
// caller's list; the modal result.
int RunTovarCard(db::Query* listDataSet, int key, bool copy, const core::SettingsList& settings,
                 const QStringList& presetNames = {}, const QStringList& presetValues = {}, int presetGroup = 0);
} // namespace directories
