#pragma once
// The files panel "Файли" docked into an editor: the files of the record (the TBL_FILES
// dataset of the host's edit session) in the shared list panel; files are added from
// disk, dropped from the desktop or scanned, saved to disk, printed, opened in the file
// editor and deleted. Nothing reaches the database until the host saves its session.
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace Ui { class TFileGridForm; }

class TFileGridForm : public QWidget {
    Q_OBJECT
public:
    explicit TFileGridForm(QWidget* parent = nullptr);
    ~TFileGridForm() override;

    // Shows dataSet's rows in the panel, placed into host (filling it) when one is given.
    // The field names may be empty where a host has no such column.
    void Setup(data::MemDataSet* dataSet, QWidget* host, const QString& keyField, const QString& contentField,
               const QString& fileNameField, const QString& sizeField, const QString& notesField,
               const core::SettingsList& settings);

    // Every way of adding ends here: one row per file, in order. A file that cannot be
    // kept is told by name and the others are still added. The number added.
    int AddFiles(const QStringList& paths);
    // A scanned page as "scan.jpg" (quality 50), written over an older one.
    void ScanFile();
    // The current row's file into the program's folder for prints and to the printer;
    // a type nothing here prints is told and opens in the file editor.
    void PrintFile();
    // The file editor for the current row: OK posts the row, anything else takes its
    // changes back. The editor's modal result.
    int OpenFile();
    void SaveFile(const QString& path);
    void DeleteFile();

    TDocListGridForm* ListPanel() const;
    data::MemDataSet* FilesDataSet() const;
    QMenu* FilePopupMenu() const;
    void UpdateActions();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ChooseFiles();
    void ChooseSaveFile();
    bool RowRight(unsigned kinds) const;

    std::unique_ptr<Ui::TFileGridForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
