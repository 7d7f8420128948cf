#pragma once
// The period's CAD export sets: "Конфігурація експорту" (CAD_EXPORT) with its pages
// (CAD_EXPORT_PAGE), each page the plan, zone, layer configuration, page of the drawing,
// colour mode, format and size of one output, edited in "Сторінка експорту". The pages are
// written with the set, in one write transaction.
#include "directories/common/DirectoryEditForm.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class TDocListGridForm;

namespace cad {

class TCadExportLayoutForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TCadExportLayoutForm(QWidget* parent = nullptr);
    ~TCadExportLayoutForm() override;

    void OpenExportSet(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new set of the period, named "PDF".
    void InitNewExportSet(int periodKey);
    bool SaveExportSet() { return SaveRecord(); }

    data::MemDataSet* MainDS() const;
    data::MemDataSet* ExportPageDS() const;

    QAction *NewPageAction = nullptr, *CopyPageAction = nullptr, *EditPageAction = nullptr, *DeletePageAction = nullptr,
            *SaveExportAction = nullptr, *CancelExportAction = nullptr;

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    void RunPageEditor(bool isNew, bool copy);
    void UpdateActions();
    QLineEdit* m_name = nullptr;
    QWidget* m_pagesHost = nullptr;
    TDocListGridForm* m_pagesGrid = nullptr;
};

class TCadExportPageForm : public QDialog {
    Q_OBJECT
public:
    explicit TCadExportPageForm(QWidget* parent = nullptr);

    // Binds the editor to the current row of the set's pages (in insert or edit state).
    void OpenPage(data::MemDataSet* pageDataSet, const core::SettingsList& settings);
    // The defaults of a new page of the set.
    void InitNewPage(int setKey);

    QLineEdit* NameEdit = nullptr;
    QComboBox *LayoutCB = nullptr, *ZoneCB = nullptr, *ConfigCB = nullptr, *PageNameCB = nullptr, *FormatCB = nullptr,
              *SizeCB = nullptr;
    QButtonGroup* ColorModeRG = nullptr;
    QAction* SavePageAction = nullptr;

private:
    void LoadPlanLists();
    void ShowRow();
    void Store();
    data::MemDataSet* m_page = nullptr;
    int m_period = 0;
};

// TD2.PrintCadExportPage: every page of the export set made from its plan for the stand,
// without showing the plan window (prepared once for each plan in turn); the files written
// (in the program's temporary folder, named by the page) are added to files. True when
// there is at least one.
// island: the key is a CAD island's, the current item of the pages.
bool PrintCadExportPage(int exportKey, int standKey, QStringList& files, bool island = false);

// The set editor, and the stand export's page printer of TD2.
void RegisterCadExportEditors();

} // namespace cad
