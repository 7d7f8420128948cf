#include "framework/files/DirectFileEdit.h"
#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/settings/CommonFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace directfile {

struct OpenCommand {
    QString program = QStringLiteral("xdg-open");
    QStringList arguments;
};

OpenCommand& openCommand()
{
    static OpenCommand command;
    return command;
}

// The user's own temporary folder: a folder shared by every user would let another one
// read the files or plant links in their place.
QString userTempFolder()
{
    return platform::UserTempFolder() + QLatin1Char('/');
}

QString startFailure(QProcess::ProcessError error, const QString& file)
{
    if (!QFileInfo::exists(file)) return QStringLiteral("Файл не знайдено.");
    switch (error) {
    case QProcess::FailedToStart: return desktop::NoHandlerText();
    default: return QString();
    }
}

} // namespace directfile

TFileInfo::TFileInfo(const QString& fileName) : m_name(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists()) throw VedError(QStringLiteral("Файл не знайдено: ") + fileName);
    m_lastWrite = info.lastModified();
}

TDirectFileEdit::TDirectFileEdit(QObject* owner) : QObject(owner) {}

TDirectFileEdit::~TDirectFileEdit()
{
    try {
        Finish(false);
    } catch (...) {
        // Closing the host must not fail on a program that would not end.
    }
    // Only this component's file goes: another editor may be working in the same folder.
    if (!m_workFile.isEmpty()) QFile::remove(m_workFile);
    QDir().rmdir(WorkFolder());
}

void TDirectFileEdit::SetWorkDir(const QString& folder)
{
    m_workDir = folder.isEmpty() ? QStringLiteral("temp_ole") : folder;
}

void TDirectFileEdit::SetOpenCommand(const QString& program, const QStringList& arguments)
{
    directfile::openCommand() = {program.isEmpty() ? QStringLiteral("xdg-open") : program, arguments};
}

QString TDirectFileEdit::WorkFolder() const
{
    const QString path = directfile::userTempFolder() + m_workDir;
    QDir().mkpath(path);
    return path + QLatin1Char('/');
}

QString TDirectFileEdit::WorkFile() const
{
    if (!DataSet || FileNameFN.isEmpty()) return {};
    // The stored name is only a name: no folder of it may lead out of the work folder.
    QString name = QFileInfo(DataSet->asString(FileNameFN).trimmed()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("file");
    name = core::MakeSafeFileName(QFileInfo(name).completeBaseName()) +
           (QFileInfo(name).suffix().isEmpty() ? QString() : QLatin1Char('.') + QFileInfo(name).suffix());
    return WorkFolder() + name;
}

bool TDirectFileEdit::EditorRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

void TDirectFileEdit::Edit()
{
    if (!DataSet || FileFN.isEmpty() || FileNameFN.isEmpty()) {
        core::messageDlg(QStringLiteral("Не заповнені початові дані!"), core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    CloseEditor();
    WriteAndOpen();
}

void TDirectFileEdit::Finish(bool store)
{
    CloseEditor();
    if (store) StoreBack();
}

void TDirectFileEdit::CloseEditor()
{
    if (EditorRunning() && !m_process->waitForFinished(10)) {
        core::messageDlg(QStringLiteral("Програма редагування файлу буде закрита. Натисніть <ОК> для продовження."),
                         core::MsgKind::Confirmation, core::mbOK);
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    delete m_process;
    m_process = nullptr;
}

void TDirectFileEdit::WriteAndOpen()
{
    const QString file = WorkFile();
    TD2::SaveBlobFieldToFile(DataSet, FileFN, file);
    m_workFile = file;
    m_stored = TFileInfo(file).LastWriteTime();
    const directfile::OpenCommand& command = directfile::openCommand();
    // The desktop's opener starts whether or not any program takes the file: it is asked
    // first whether one does.
    if (command.program == QLatin1String("xdg-open") && command.arguments.isEmpty() &&
        desktop::DefaultHandler(desktop::FileTypes(file)).isEmpty()) {
        core::messageDlg(QStringLiteral("Помилка при запуску програми для відкриття файлу \"") + QFileInfo(file).fileName()
                             + QStringLiteral("\"\r\n") + desktop::NoHandlerText(),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    auto* process = new QProcess;
    process->setProgram(command.program);
    process->setArguments(command.arguments + QStringList{file});
    process->start();
    if (!process->waitForStarted(5000)) {
        const QString reason = directfile::startFailure(process->error(), file);
        delete process;
        core::messageDlg(QStringLiteral("Помилка при запуску програми для відкриття файлу \"") + QFileInfo(file).fileName()
                             + QStringLiteral("\"\r\n") + reason,
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    m_process = process;
}

void TDirectFileEdit::StoreBack()
{
    if (!DataSet || m_workFile.isEmpty() || !QFileInfo::exists(m_workFile)) return;
    const QDateTime changed = TFileInfo(m_workFile).LastWriteTime();
    if (changed == m_stored) return;
    // A copy is loaded, so the store works while the program still holds the file open.
    const QString copy = directfile::userTempFolder() + QFileInfo(m_workFile).fileName();
    QFile::remove(copy);
    if (!QFile::copy(m_workFile, copy)) {
        // The changes stay in the work file and the next store tries again.
        core::messageDlg(QStringLiteral("Не вдалося прочитати змінений файл \"") + QFileInfo(m_workFile).fileName()
                             + QStringLiteral("\". Зміни не збережено."),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    try {
        if (DataSet->state() == data::MemDataSet::State::Browse) DataSet->edit();
        TD2::LoadBlobFieldFromFile(DataSet, FileFN, copy);
        DataSet->post();
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    QFile::remove(copy);
    m_stored = changed;
}
