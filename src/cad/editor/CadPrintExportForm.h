#pragma once
// "Експорт та друк": the plan files of the chosen CAD stands made from one export set in
// one go and stored with each stand; for a single stand also mailed to its client firm
// or opened in the desktop's programs.
#include "core/settings/SettingsList.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QComboBox;
class QProgressBar;

namespace cad {

class TCadPrintExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadPrintExportForm(QWidget* parent = nullptr);
    ~TCadPrintExportForm() override;

    // The stands (a comma list of CS_KEY_ID) and the caller's settings; the caller then
    // shows the chooser modally.
    // table "CAD_ISLAND": the keys are islands', whose pages are stored among their own files;
    // islands have no client firm, so nothing is sent or opened from here for them.
    void OpenChooser(const QString& commaKeys, const core::SettingsList& settings,
                     const QString& table = QStringLiteral("CAD_STAND"));

    int ExportId() const;
    void SetExportId(int key);
    // The files opened by "Відкрити" go here (tests); the desktop's program otherwise.
    static void SetFileOpener(std::function<bool(const QString&)> opener);

    QComboBox* ExportCB = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QAction *EditCadExportAction = nullptr, *CreateAction = nullptr, *SendAction = nullptr, *OpenAction = nullptr,
            *CancelAction = nullptr, *HelpAction = nullptr;

private:
    void Create();
    void Send();
    void Open();
    // The stand's stored files; produced first when it has none.
    int EnsureStoredFiles(int standKey);
    int StoredFileCount(int standKey) const;
    void LoadSets(int keepKey);
    QStringList m_keys;
    core::SettingsList m_settings;
    int m_period = 0;
    bool m_islands = false;
    bool m_quiet = false;   // files made on the way to sending or opening them: nothing told
};

} // namespace cad
