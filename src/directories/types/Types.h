#pragma once
// The types directory (TYPES): the small vocabularies of the program, one tree per
// category and period (or user): document types, states, priorities and cancel reasons,
// counterparty types, message folders, accounts. The list edits one category as a tree;
// the editor edits one entry. The database keeps every tree a tree.
#include "directories/common/DirectoryEditForm.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class QMenu;
class TGrpListTreeForm;
namespace Ui { class TTypeEditForm; }

class TListTypeForm : public QDialog {
    Q_OBJECT
public:
    explicit TListTypeForm(QWidget* parent = nullptr);
    ~TListTypeForm() override;

    // The query parameters select the category and its period or user; the presets go into
    // every new entry; referenceTable and referenceColumn name what refers to the entries
    // (deletes are checked there, and without them nothing is deleted).
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const QString& referenceTable, const QString& referenceColumn, const core::SettingsList& settings);

    QAction* NewTypeAction = nullptr;
    QAction* NewSlaveTypeAction = nullptr;
    QAction* CopyTypeAction = nullptr;
    QAction* EditTypeAction = nullptr;
    QAction* DeleteTypeAction = nullptr;
    QAction* FindTypeAction = nullptr;
    QAction* RefreshTypeAction = nullptr;
    QAction* ExportTypeAction = nullptr;

    // parentKey 0: at the top.
    void NewType(int parentKey);
    void CopyType();
    void EditType();
    void DeleteType();
    void FindType();
    void RefreshTypes(int key = 0);
    void ExportTypes();

    TGrpListTreeForm* Tree() const;
    // Where deletes are checked: the category's own referring column when the category is
    // one the program knows, else what the opener named.
    QString ReferenceTable() const;
    QString ReferenceColumn() const;
    void UpdateActions();

protected:
    void done(int result) override;

private:
    // The editor on key (0: a new entry under parentKey); true when it saved.
    bool RunEditor(int key, bool asNew, int parentKey);
    void SaveState();
    struct Private;
    std::unique_ptr<Private> d;
};

class TTypeEditForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TTypeEditForm(QWidget* parent = nullptr);
    ~TTypeEditForm() override;

    // key 0: an empty session.
    void OpenType(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The open session becomes a new entry of the context's period and user under parentKey.
    void InitNewType(int parentKey);
    void LoadImage(const QString& fileName);
    void ClearImage();

protected:
    bool CheckFields() override;
    void done(int result) override;

private:
    void ShowImage();
    std::unique_ptr<Ui::TTypeEditForm> ui;
};

namespace directories {
// The type list and editor in the registries, and the type-list opener of TD2.
void RegisterTypes();
} // namespace directories
