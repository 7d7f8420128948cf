#pragma once
// "Файли шаблонів": one print template (a SHABLON row) with its name, kind, owner and
// file. A Word or Excel file is edited in the desktop's program, a report template in the
// report designer; the file is added from disk and written back to disk. The editor
// either loads the row into an edit session of its own and writes it (OpenTemplate), or
// edits the current row of a dataset its caller keeps and saves (OpenOnDataSet).
#include <QDialog>
#include <QStringList>
#include <memory>

class QAction;
class TClientDS;
class TDirectFileEdit;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace Ui { class TShablonForm; }

class TShablonForm : public QDialog {
    Q_OBJECT
public:
    explicit TShablonForm(QWidget* parent = nullptr);
    ~TShablonForm() override;

    // The captions of the 28 document tables a template may serve, sorted.
    static QStringList TemplateKinds();

    // Loads row key (0: an empty session, the caller appends the new row) into the editor's
    // own session; a save writes it and reloads dataSet (may be null) on the saved key.
    void OpenTemplate(db::Query* dataSet, int key, const core::SettingsList& settings, const QString& templateFolder);
    // Edits the caller's current row; a save only checks it and closes with OK.
    void OpenOnDataSet(data::MemDataSet* dataSet, const QString& templateFolder, const core::SettingsList& settings);
    data::MemDataSet* Record() const;

    // How callers adjust the form before showing it.
    void HideMasterRadioGroup();
    void RestrictKinds(const QString& kind);
    void ShowDefaultGroup();

    // "Додати": the file goes into the row with its name (empty: the user chooses).
    void AddFile(const QString& path = QString());
    // "Редагувати": a report template in the designer, any other file in its program.
    void EditFile();
    // "На диск" (empty: the user chooses where).
    void SaveToDisk(const QString& path = QString());
    // "Записати": true when the row was checked (and, when loaded here, written).
    bool SaveShablon();
    TDirectFileEdit* FileEditor() const { return m_fileEdit; }

    QAction* AddFileAction() const;
    QAction* EditFileAction() const;
    QAction* SaveToDiskFileAction() const;
    QAction* SaveShablonAction() const;

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void Bind(data::MemDataSet* record);
    bool Validate();
    bool WriteRow();
    bool FileIsReport() const;
    // The report template open in the designer goes back into SH_FILE.
    void StoreReportBack();
    void UpdateActions();

    std::unique_ptr<Ui::TShablonForm> ui;
    std::unique_ptr<TClientDS> m_session;
    data::MemDataSet* m_record = nullptr;
    db::Query* m_callerDataSet = nullptr;
    const core::SettingsList* m_settings = nullptr;
    std::unique_ptr<core::SettingsList> m_noSettings;
    QString m_folder;
    bool m_ownRow = false;
    TDirectFileEdit* m_fileEdit = nullptr;
};
