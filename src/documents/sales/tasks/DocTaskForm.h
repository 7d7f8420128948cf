#pragma once
// "Завдання документу (з товарів)": the tasks of the goods lines of one or more invoices,
// contracts or projects (directly or through a line of a line's composite order), which
// the user opens, deletes or runs again.
#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace sales {

// The task query: one branch per parameter (TSK_KEY_ID, TV_KEY_ID, D_KEY_ID, S_KEY_ID,
// PK_KEY_ID), each selecting nothing while its parameter is unset; by name, then key
// descending. The document keys go in as comma lists ("IN (:S_KEY_ID)").
QString DocTaskSql();
// The goods items whose tasks hang on the goods lines lineKeys (comma list), each once.
QList<int> GoodsOfTaskLines(const QString& lineKeys);
// Runs TASK_UPDATE once for every goods item, in one write; the items run.
QList<int> RunGoodsTasks(const QList<int>& goods);

class TDocTaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocTaskForm(QWidget* parent = nullptr);
    ~TDocTaskForm() override;

    // The arguments of a list opener; the presets are kept, not used.
    void OpenTasks(const QString& context, const QString& caption, const QStringList& paramNames,
                   const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                   const core::SettingsList& settings);

    void EditTask();
    void DeleteTasks();
    void SelectAll();
    // Runs the tasks of the goods items of the selected tasks' lines again; the items run.
    QList<int> RunTasks();

    db::Query* Query() const;
    TDocListGridForm* Panel() const;
    QAction* FindAction(const QString& name) const;
    void UpdateActions();

protected:
    void done(int result) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sales
