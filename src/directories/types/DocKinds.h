#pragma once
// Document kinds (DOC_KIND): coded lists that documents pick from, one per group (1 kinds
// of contracts, 2 and 3 kinds of tax-invoice register entries, 4 reasons a tax invoice is
// not given, 5 the tax-code articles of VAT exemptions). The program supplies each group;
// the user may add his own entries.
#include "directories/common/DirectoryEditForm.h"
#include "directories/common/DirectoryListForm.h"

namespace Ui { class TDocKindEditForm; }

class TListDocKindForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListDocKindForm(QWidget* parent = nullptr);

    // As TDirectoryListForm::OpenList, with what refers to the kinds (deletes are checked
    // there). The preset DK_GRP is the group new entries get.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const QString& referenceTable, const QString& referenceColumn, const core::SettingsList& settings);

    QAction* NewDocKindAction = nullptr;
    QAction* CopyDocKindAction = nullptr;
    QAction* EditDocKindAction = nullptr;
    QAction* DeleteDocKindAction = nullptr;
    QAction* RefreshDocKindAction = nullptr;
    QAction* ExportDocKindAction = nullptr;

    void NewDocKind(bool copy);
    void DeleteDocKinds();

private:
    QString m_referenceTable, m_referenceColumn;
};

class TDocKindEditForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TDocKindEditForm(QWidget* parent = nullptr);
    ~TDocKindEditForm() override;

    void OpenDocKind(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The open session becomes a new entry of the group.
    void InitNewDocKind(int group);

protected:
    bool CheckFields() override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TDocKindEditForm> ui;
};

namespace directories {
void RegisterDocKinds();
} // namespace directories
