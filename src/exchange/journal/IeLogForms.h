#pragma once
// The exchange journal: the list of journal entries (one a file imported or exported) of one
// kind or of one profile, and the view of one entry, from which the stored file is opened
// or saved, the profile that made it is opened, and the documents it carried are shown.
#include "directories/common/DirectoryListForm.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace exchange {

class TListSvcIeLogForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListSvcIeLogForm(QWidget* parent = nullptr);

    // Chooses the import or the export text of the list query by the parameters (the import
    // one when any value is "IMP_CONF"), then opens as every list does.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    QAction* OpenAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* RefreshAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* ExportAction = nullptr;

    // The list query of a journal of the kind ("IMP_CONF" or "EXP_CONF").
    static QString ListSql(bool import);

private:
    QString m_sql;
};

class TSvcIeLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TSvcIeLogForm(QWidget* parent = nullptr);
    ~TSvcIeLogForm() override;

    // Reads the entry of key with the list's query text, and its document rows.
    void OpenEntry(const QString& listSql, int key, const core::SettingsList& settings);

    QAction* OpenFileAction = nullptr;
    QAction* SaveFileAction = nullptr;
    QAction* OpenConfAction = nullptr;
    QAction* ShowDocAction = nullptr;

    void OpenFile();
    void SaveFile();
    void OpenProfile();
    void ShowDocument();

    db::Query* Entry() const;
    db::Query* Documents() const;
    TDocListGridForm* DocumentPanel() const;

    // The file named for "На диск"; tests answer without a dialog. Empty: cancelled.
    using SaveChooser = std::function<QString(const QString& title, const QString& proposed, const QString& filter)>;
    static void SetSaveChooser(SaveChooser chooser);

    // The name of the temporary copy "Відкрити" writes: the program's temporary folder, "vrk_",
    // a tick count and the stored name's extension when that is letters and digits only.
    static QString TemporaryCopyName(const QString& storedName);

private:
    void UpdateActions();
    // Writes the entry's memo file (a DBF table's .dbt) beside the table's copy; false when
    // the entry has none.
    bool SaveMemoBeside(const QString& tablePath);
    struct Private;
    std::unique_ptr<Private> d;
};

void RegisterExchangeJournal();
void UnregisterExchangeJournal();

} // namespace exchange
