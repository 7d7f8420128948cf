#pragma once
// A file kept in a blob field, edited with the program the desktop opens its type with:
// the blob is written to a work file, the program started on it, and the file stored
// back into the field when the host saves and the file was changed.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QProcess;
namespace data { class MemDataSet; }

// A file's last-write time; creating it for a name that is no file raises.
class TFileInfo {
public:
    explicit TFileInfo(const QString& fileName);
    QDateTime LastWriteTime() const { return m_lastWrite; }

private:
    QString m_name;
    QDateTime m_lastWrite;
};

class TDirectFileEdit : public QObject {
    Q_OBJECT
public:
    explicit TDirectFileEdit(QObject* owner = nullptr);
    ~TDirectFileEdit() override;

    QPointer<data::MemDataSet> DataSet;
    QString FileFN;       // the blob field
    QString FileNameFN;   // the field with the file's name

    QString WorkDir() const { return m_workDir; }
    void SetWorkDir(const QString& folder);   // empty: "temp_ole"

    // Closes a program still editing, writes the field's file and opens it.
    void Edit();
    // Closes a program still editing; with store, a changed file goes back into the field.
    void Finish(bool store);

    // The folder the work files are written to (it ends with "/") and this one's work file.
    QString WorkFolder() const;
    QString WorkFile() const;
    bool EditorRunning() const;

    // The program that opens a file (its name follows the arguments); "xdg-open" unless set.
    static void SetOpenCommand(const QString& program, const QStringList& arguments = {});

private:
    void CloseEditor();
    void WriteAndOpen();
    void StoreBack();

    QString m_workDir = QStringLiteral("temp_ole");
    QString m_workFile;   // written by this component; removed when it goes
    QProcess* m_process = nullptr;
    QDateTime m_stored;
};
