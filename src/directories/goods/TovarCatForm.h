#pragma once
// Goods categories (TOVAR_CAT): how reports group goods items, each with up to five free
// grouping values and its own groups; they belong to a period. The period settings keep
// their list and open the editor and the column copy.
#include "directories/common/DirectoryEditForm.h"

#include <QDialog>
#include <memory>

class QAction;
class TDocListGridForm;
namespace Ui { class TTovarCatForm; class TTovarCatCopyColForm; }

class TTovarCatForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TTovarCatForm(QWidget* parent = nullptr);
    ~TTovarCatForm() override;

    void OpenCategory(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The open session becomes a new category (a copy when a key was opened).
    void NewCategory();
    void AddGroup();
    void DeleteGroup();
    // The goods of this category, in the goods list run modally.
    void ShowGoods();

    data::MemDataSet* Groups() const;
    TDocListGridForm* GroupsPanel() const;
    QAction* NewGrpAction = nullptr;
    QAction* DeleteGrpAction = nullptr;

protected:
    void PrepareSave() override;
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    std::unique_ptr<Ui::TTovarCatForm> ui;
    TDocListGridForm* m_groups = nullptr;
    QList<QAction*> m_actions;
};

// Copies a column, or a typed text, into a column of the chosen categories.
class TTovarCatCopyColForm : public QDialog {
    Q_OBJECT
public:
    explicit TTovarCatCopyColForm(QWidget* parent = nullptr);
    ~TTovarCatCopyColForm() override;

    // The keys of the chosen categories (comma-separated) and the list to re-read.
    void SetCategories(const QString& keys, db::Query* listDataSet);
    // "Виконати": true when the categories were written and the dialog closed.
    bool Execute();
    // The statement for a source (a column, or any other text as a quoted literal).
    static QString CopySql(const QString& source, const QString& target, const QString& keys);

private:
    std::unique_ptr<Ui::TTovarCatCopyColForm> ui;
    QString m_keys;
    db::Query* m_list = nullptr;
};

namespace directories {
void RegisterCategories();
} // namespace directories
