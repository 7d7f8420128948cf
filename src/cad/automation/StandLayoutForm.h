#pragma once
// "Схема стендів": the editor of a stand scheme (STAND_LAYOUT): the hall drawing with its
// scale, view height and default sheets, the numbering drawing and the number objects read
// from it (STAND_NUM), the export configurations (STAND_EXPORT) and the history of the
// drawing's versions (TBL_FILES). It reads names from its drawings; it never changes one.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QComboBox;
class QListWidget;
class QTableView;
class TDirectFileEdit;
class TACad;

namespace cad {

class TStandLayoutForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TStandLayoutForm(QWidget* parent = nullptr);
    ~TStandLayoutForm() override;

    // The scheme of the key (0: a new one, started by InitNewLayout).
    void OpenLayout(db::Query* list, int key, const core::SettingsList& settings);
    // A new scheme of the period.
    void InitNewLayout(const QString& masterTable, int masterKey);
    bool SaveLayout();

    // "Додати" with the file chosen: the scheme is renamed after the file, its sheets read.
    void AddFile(const QString& path);
    void AddNumFile(const QString& path);
    // The sheet names of the scheme drawing into SL_PAGE_LIST and both page boxes.
    bool ReadLayouts();
    // The layers and the block names of the numbering drawing, offered in their boxes.
    bool ReadNumLayers();
    bool ReadNumBlocks();
    // The number objects of the numbering drawing into the number table; false (after the
    // message) leaves the table and its "read" flag as they were.
    bool ReadNumObjects();
    bool NumbersRead() const { return m_numbersRead; }
    // A new export configuration or the current one in its editor; its modal result.
    int EditExport(bool isNew);
    // "Зберегти" of the current history row: its file written to target.
    void SaveHistoryFile(const QString& target);

    data::MemDataSet* ExportDS() const;
    data::MemDataSet* NumDS() const;
    db::Query* HistoryDS() const { return m_history.get(); }
    QComboBox* PrintPageBox() const { return m_printPage; }
    QComboBox* BmpPageBox() const { return m_bmpPage; }
    QComboBox* NumLayerBox() const { return m_numLayer; }
    QComboBox* NumBlockBox() const { return m_numBlock; }
    QAction* Action(const char* name) const;

protected:
    bool CheckFields() override;
    void PrepareSave() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;

private:
    QComboBox* m_printPage = nullptr;
    QComboBox* m_bmpPage = nullptr;
    QComboBox* m_numLayer = nullptr;
    QComboBox* m_numBlock = nullptr;
    QTableView* m_exports = nullptr;
    QTableView* m_numbers = nullptr;
    QTableView* m_historyView = nullptr;
    QListWidget* m_variables = nullptr;
    TDirectFileEdit* m_fileEdit = nullptr;
    std::unique_ptr<db::Query> m_history;
    bool m_numbersRead = false;

    // The blob written into the working folder under its plain name; empty without one.
    QString WriteDrawing(const QString& blobField, const QString& nameField);
    // The CAD program of the settings with its errors collected; null after the message.
    std::unique_ptr<TACad> OpenCad(QStringList& errors);
    void FillPages(const QStringList& pages);
    void OpenHistory();
    void UpdateActions();
};

} // namespace cad
