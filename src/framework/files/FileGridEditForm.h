#pragma once
// The file editor "Файл" of the files panel: the current row's file is replaced from
// disk, edited with the desktop's program (back into the row when saved), written to
// disk or viewed as a copy, and its description written. OK keeps the row's changes for
// the panel to post; Cancel leaves them for the panel to take back.
#include <QDialog>
#include <memory>

class QAction;
class TDirectFileEdit;
namespace data { class MemDataSet; }
namespace Ui { class TFileGridEditForm; }

class TFileGridEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileGridEditForm(QWidget* parent = nullptr);
    ~TFileGridEditForm() override;

    void Setup(data::MemDataSet* dataSet, const QString& fileNameField, const QString& sizeField,
               const QString& notesField, const QString& contentField);

    // "Додати" with the file chosen: the row's content, name and size become the file's;
    // a running external edit ends without being stored. A refused file is told.
    void ReplaceFile(const QString& path);
    // "На диск" with the file chosen.
    void SaveToDisk(const QString& path);
    // "Огляд": a copy written for viewing and opened; its path (empty when nothing was
    // written). Changes made there never come back.
    QString ViewFile();
    // "Записати": an external edit ends and a changed file goes back into the row; closes with OK.
    void SaveAndClose();

    TDirectFileEdit* FileEdit() const;
    void UpdateActions();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool HasContent() const;
    void ChooseFile();
    void ChooseSaveFile();

    std::unique_ptr<Ui::TFileGridEditForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
