#pragma once
// The export profiles of the current period for every document table: a list window from
// which a profile is made, copied, changed, deleted, run on the documents its own filters
// choose, its journal shown, and the profiles of another period copied in.
#include "directories/common/DirectoryListForm.h"

#include <memory>

namespace exchange {

class TExportDocService;

class TListSvcExportDSForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListSvcExportDSForm(QWidget* parent = nullptr);
    ~TListSvcExportDSForm() override;

    QAction* ExecuteAction = nullptr;
    QAction* NewAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* OpenAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* LogAction = nullptr;
    QAction* ImportPeriodAction = nullptr;
    QAction* ExportAction = nullptr;

    // The tables whose profiles "Нова" offers, in the order offered.
    static QStringList ProfileTables();

    // "Нова" (key 0: the table is asked for), "Копія" and "Відкрити": the profile editor.
    void EditProfile(int key, bool copy);
    // Exports the documents the current profile's filters choose and reports how it went.
    void RunExport();
    void ShowJournal();
    // Copies every profile of another period into the current one, after the question.
    void CopyFromPeriod();
    // The copies of the profiles of a period saved in the current period through the
    // editor, as "Імпортувати з періоду" makes them; the count copied.
    int CopyProfiles(int fromPeriod);

protected:
    void AfterOpen() override;

private:
    std::unique_ptr<TExportDocService> m_engine;
};

void RegisterExportList();
void UnregisterExportList();

} // namespace exchange
