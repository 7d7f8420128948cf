#pragma once
// "План павільйону": the editor of a hall plan (CAD_LAYOUT): its drawing file, name, periods
// and the plan window's grid, with its zones, layer configurations and the history of its
// drawing. Zones and configurations are written with the plan, in one write transaction.
#include "directories/common/DirectoryEditForm.h"

#include <QList>

class QAction;
class QComboBox;
class QLineEdit;
class QTabWidget;
class TDirectFileEdit;
class TDocListGridForm;

namespace cad {

class TCadLayoutForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadLayoutForm(QWidget* parent = nullptr);
    ~TCadLayoutForm() override;

    // Opens the plan of the key (0: a new plan, started by InitNewLayout).
    void OpenLayout(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new plan of the period: history on, grid step 1000, one intermediate line.
    void InitNewLayout(int periodKey);
    // "Записати": true when the plan was written (the dialog then closes with OK).
    bool SaveLayout();

    data::MemDataSet* MainDS() const;
    data::MemDataSet* ZoneDS() const;
    data::MemDataSet* ConfigDS() const;
    db::Query* HistoryDS() const { return m_history; }
    QTabWidget* Pages() const { return m_pages; }

    // The drawing as the editor holds it now, written to the temporary folder for the zone
    // and configuration editors and the viewer; empty when the plan has no file.
    QString TemporaryDrawing();

    QAction *AddFileAction = nullptr, *EditFileAction = nullptr, *SaveToDiskFileAction = nullptr,
            *ViewFileAction = nullptr, *NewZoneAction = nullptr, *CopyZoneAction = nullptr,
            *EditZoneAction = nullptr, *DeleteZoneAction = nullptr, *NewConfigAction = nullptr,
            *CopyConfigAction = nullptr, *EditConfigAction = nullptr, *DeleteConfigAction = nullptr,
            *SaveHistoryAction = nullptr, *DeleteHistoryAction = nullptr, *ClearHistoryAction = nullptr,
            *ClearPeriod2Action = nullptr, *ClearPeriod3Action = nullptr, *SaveLayoutAction = nullptr;

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterRefresh(int key) override;

private:
    void BuildForm();
    void UpdateActions();
    bool HasFile() const;
    void AddFile();
    void SaveFileToDisk();
    void ViewFile();
    // Runs the zone (or configuration) editor on the current row of its table; posts it on
    // OK, cancels it otherwise.
    void RunZoneEditor(bool isNew, bool copy);
    void RunConfigEditor(bool isNew, bool copy);
    void SaveHistoryFile();
    void DeleteHistory(bool all);
    void OpenHistory();
    void EditRow(const char* field, const QVariant& value);

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_fileName = nullptr;
    QLineEdit* m_sname = nullptr;
    QList<QWidget*> m_periodBoxes;
    TDirectFileEdit* m_fileEdit = nullptr;
    db::Query* m_history = nullptr;
    TDocListGridForm* m_zoneGrid = nullptr;
    TDocListGridForm* m_configGrid = nullptr;
    TDocListGridForm* m_historyGrid = nullptr;
    QWidget* m_zoneHost = nullptr;
    QWidget* m_configHost = nullptr;
    QWidget* m_historyHost = nullptr;
};

} // namespace cad
