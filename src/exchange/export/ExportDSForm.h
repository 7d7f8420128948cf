#pragma once
// "Експорт": the dialog behind the export action of list windows. "Експорт списку до
// Excel" writes the list's rows to a workbook; for the tax invoice list "Експорт XML " and
// "Експорт XML Me-Doc" write the selected tax invoices as the tax authority's XML files.
// "Експорт вибраних до файлу" exports the list's selected documents by an export profile
// of the list's table, whose profiles the dialog creates, copies, changes and deletes.
#include <QDialog>
#include <QStringList>
#include <memory>

#include "exchange/export/ExportDocService.h"

class QAction;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace reports { class RowSource; }
namespace Ui { class TExportDSForm; }

class TExportDSForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportDSForm(QWidget* parent = nullptr);
    ~TExportDSForm() override;

    // Keeps the arguments (the lists copied, the settings list itself) and restores the
    // last state for the table. Any of the list panel, table name, settings and dataset
    // may be absent.
    void Setup(TDocListGridForm* listPanel, const QString& tableName, const core::SettingsList* settings,
               const QString& fileName, const QString& title, db::Query* dataSet, const QStringList& captions,
               const QStringList& fieldNames);
    void Setup(TDocListGridForm* listPanel, const QString& tableName, const core::SettingsList* settings,
               const QString& fileName, const QString& title, data::MemDataSet* dataSet, const QStringList& captions,
               const QStringList& fieldNames);

    // The last workbook written by "Виконати" (empty before one is).
    QString LastFile() const { return m_lastFile; }
    TDocListGridForm* ProfilePanel() const { return m_profilePanel; }
    QMenu* ProfilePopupMenu() const { return m_popup; }

    // "Журнал експорту": the journal of the current profile, modal.
    void ShowJournal();
    // The sources of the first selected document, for the profile editor.
    const exchange::TDataSetArray& SourcesForEditor() const { return m_sources; }

    void done(int result) override;
    // "Закрити" and Esc: the modal result Cancel.
    void reject() override;

private:
    void SetupCommon(TDocListGridForm* listPanel, const QString& tableName, const core::SettingsList* settings,
                     const QString& fileName, const QString& title, const QStringList& captions,
                     const QStringList& fieldNames);
    void OpenProfiles();
    void UpdateChoice();
    bool CanExecute() const;
    void Execute();
    void ExportSelected();
    int CurrentProfile() const;
    void BuildSources();
    void OpenEditor(int key, bool copy);
    void DeleteProfiles();
    void ExportProfileList();
    // The tax invoice list with rows; mode 0 DECLAR files, 1 the transport file.
    bool CanExportTaxXml() const;
    void ShowTaxXmlState();
    void ExportTaxXml(int mode);

    std::unique_ptr<Ui::TExportDSForm> ui;
    TDocListGridForm* m_listPanel = nullptr;
    QString m_tableName;
    const core::SettingsList* m_settings = nullptr;
    std::unique_ptr<core::SettingsList> m_noSettings;
    QString m_fileName;
    QString m_title;
    std::unique_ptr<reports::RowSource> m_rows;
    db::Query* m_query = nullptr;
    QStringList m_captions;
    QStringList m_fieldNames;
    std::unique_ptr<db::Query> m_profiles;
    TDocListGridForm* m_profilePanel = nullptr;
    QMenu* m_popup = nullptr;
    QString m_lastFile;
    bool m_stateRestored = false;
    std::unique_ptr<exchange::TExportDocService> m_engine;
    exchange::TDataSetArray m_sources;
};
