#pragma once
// The import profiles of the current period: a list window from which a profile is run,
// made, copied, changed, deleted, its list exported, and the profiles of another period copied in.
#include "directories/common/DirectoryListForm.h"

class TListSvcImportDSForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListSvcImportDSForm(QWidget* parent = nullptr);

    QAction* ExecuteAction = nullptr;
    QAction* NewAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* OpenAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* LogAction = nullptr;
    QAction* ImportPeriodAction = nullptr;
    QAction* ExportAction = nullptr;

    // The profile editor: a new profile (key 0), a copy of the profile or the profile itself.
    void EditProfile(int key, bool copy);
    // Runs the current profile and reports how it went.
    void RunImport();
    // Copies every profile of another period (with its layouts and values) into the current one.
    void CopyFromPeriod();
    // The copies of the profiles of a period made in the current period; the count.
    static int CopyProfiles(int fromPeriod, int toPeriod);

protected:
    void AfterOpen() override;
};

namespace exchange {
void RegisterImport();
void UnregisterImport();
} // namespace exchange
