/*
 * Puts whole files into dataset rows, turns stored names into usable paths and sends files to a
 * printing program. AddFileRow and ReplaceFileContent both check the path before touching the
 * dataset, then fill content, name, size and time; the first posts its row, the second leaves that
 * to the caller. For printing, PrintRouteOf picks a route by MIME type, and PrintFile runs the
 * matching program and waits for its answer. The program names are a single static value that
 * SetPrintPrograms changes for all later prints.
 */
#include "framework/files/FileStore.h"

#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/office/OfficeProcess.h"
#include "platform/settings/CommonFolders.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace files {

namespace {

// Names without a folder are looked up through PATH when the process starts.
struct PrintPrograms {
    QString lp = QStringLiteral("lp");
    QString office = QStringLiteral("soffice");
};

PrintPrograms& printPrograms()
{
    // Built at the first call, so the defaults hold even when SetPrintPrograms was never called.
    static PrintPrograms programs;
    return programs;
}

// Runs a printing program to its end; the reason when it did not take the file.
bool runPrinter(const QString& program, const QStringList& arguments, int timeoutMs, QString* error,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    // The arguments go to the program as a list, with no shell between, so spaces and quotes in a
    // file name need no escaping.
    process.setArguments(arguments);
    process.start();
    // A program that is not installed fails here, after which there is no process to wait for.
    if (!process.waitForStarted(10000)) {
        if (error) *error = QStringLiteral("Програма друку \"") + program + QStringLiteral("\" не запускається.");
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // Killed and then waited for briefly, so the child is gone before the QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished(3000);
        if (error) *error = QStringLiteral("Програма друку \"") + program + QStringLiteral("\" не відповідає.");
        return false;
    }
    // Both are checked, because the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) {
            // The program's own words, when it wrote some, follow a colon; otherwise the sentence
            // just ends with a full stop.
            const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            *error = QStringLiteral("Програма друку \"") + program + QStringLiteral("\" відмовила") +
                     (said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said);
        }
        return false;
    }
    return true;
}

bool isOfficeType(const QMimeType& type)
{
    // These are prefixes: the first covers text documents, spreadsheets and the other types that
    // begin with it.
    static const char* const kOffice[] = {
        "application/vnd.oasis.opendocument.",
        "application/vnd.openxmlformats-officedocument.",
        "application/msword",
        "application/vnd.ms-excel",
        "application/vnd.ms-powerpoint",
        "application/rtf",
        "text/rtf",
    };
    // Parents and aliases are compared too, since the MIME database may know a type under another
    // name than the one listed.
    const QStringList names = QStringList{type.name()} + type.parentMimeTypes() + type.aliases();
    for (const QString& name : names)
        for (const char* office : kOffice)
            if (name.startsWith(QLatin1String(office))) return true;
    return false;
}

} // namespace

// A negative size gives 0. The cast to int holds for sizes CheckFileToAdd accepts: 2147483647 /
// 1024 is 2097151.
int SizeInKb(qint64 bytes) { return bytes < 0 ? 0 : int(bytes / 1024); }

QString PlainFileName(const QString& storedName)
{
    QString name = storedName;
    // Both separators count, whichever comes last: "a/b\c.txt" is cut at index 3 and leaves
    // "c.txt". With neither, both searches give -1 and the name stays whole.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    // Besides the characters file systems refuse, invisible formatting characters are replaced,
    // such as the marks that change reading direction.
    for (QChar& c : name) {
        if (c.unicode() < 32 || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
            c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|') ||
            c.category() == QChar::Other_Format)
            c = QLatin1Char('_');
    }
    // Trimming comes after the replacement, so a tab at the end has already become "_" and stays.
    name = name.trimmed();
    // The extension is set aside first: with "docx", 195 characters are kept, and the dot and 4
    // letters bring the name to 200.
    if (name.size() > 200) {
        const QString suffix = QFileInfo(name).suffix().left(20);
        name = name.left(200 - suffix.size() - 1) + QLatin1Char('.') + suffix;
    }
    // Tested last, because the steps above can leave nothing: "docs/" is cut to an empty name and
    // becomes "file".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("file");
    return name;
}

QString FileInFolder(const QString& folder, const QString& storedName)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + PlainFileName(storedName);
}

void CheckFileToAdd(const QString& path)
{
    const QFileInfo info(path);
    // A folder exists too, but is no file, and is refused with the same words.
    if (!info.exists() || !info.isFile()) throw VedError(QStringLiteral("Файл не знайдено: ") + path);
    // The limit itself is allowed: 2147483647 bytes pass, one more is refused.
    if (info.size() > kMaxStoredFileSize) {
        const QString megabytes = QString::number(info.size() / (1024 * 1024));
        throw VedError(QStringLiteral("Файл \"") + info.fileName() + QStringLiteral("\" не додано: його розмір ") +
                       megabytes + QStringLiteral(" МБ, а в базі даних можна зберегти файл менше 2 ГБ."));
    }
    if (!info.isReadable()) throw VedError(QStringLiteral("Неможливо відкрити файл ") + path);
}

void AddFileRow(data::MemDataSet& dataSet, const FileFields& fields, const QString& path)
{
    // Checked before the append, so a refused path leaves no row behind.
    CheckFileToAdd(path);
    const QFileInfo info(path);
    dataSet.append();
    try {
        if (!fields.content.isEmpty()) TD2::LoadBlobFieldFromFile(&dataSet, fields.content, path);
        if (!fields.fileName.isEmpty()) dataSet.setValue(fields.fileName, info.fileName());
        if (!fields.size.isEmpty()) dataSet.setValue(fields.size, SizeInKb(info.size()));
        StampFileRow(dataSet);
        dataSet.post();
    } catch (...) {
        // Whatever was thrown, the half-filled row is dropped before the error goes on to the
        // caller.
        dataSet.cancel();
        throw;
    }
}

void ReplaceFileContent(data::MemDataSet& dataSet, const FileFields& fields, const QString& path)
{
    CheckFileToAdd(path);
    const QFileInfo info(path);
    // A row already in edit or insert stays in that state, and its other unsaved changes are kept.
    // The notes are not touched.
    if (dataSet.state() == data::MemDataSet::State::Browse) dataSet.edit();
    if (!fields.fileName.isEmpty()) dataSet.setValue(fields.fileName, info.fileName());
    if (!fields.content.isEmpty()) TD2::LoadBlobFieldFromFile(&dataSet, fields.content, path);
    if (!fields.size.isEmpty()) dataSet.setValue(fields.size, SizeInKb(info.size()));
    StampFileRow(dataSet);
}

void StampFileRow(data::MemDataSet& dataSet)
{
    // The database stamps the row when it is written; until then the list shows when the
    // file was put in, not no date at all.
    if (dataSet.fieldIndex(QStringLiteral("TF_CHNG_DDATE")) >= 0)
        dataSet.setValue(QStringLiteral("TF_CHNG_DDATE"), QDateTime::currentDateTime());
}

PrintRoute PrintRouteOf(const QString& path)
{
    // The name and the content both count by default, so the file should already be on disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // Asked before the text test: RTF is also registered as a kind of plain text and would
    // otherwise go to lp as source.
    if (isOfficeType(type)) return PrintRoute::Office;
    // inherits follows the parent types, so a CSV file goes to lp as text.
    if (type.inherits(QStringLiteral("application/pdf")) || type.inherits(QStringLiteral("application/postscript")) ||
        type.inherits(QStringLiteral("text/plain")))
        return PrintRoute::Lp;
    // The pictures CUPS turns into pages itself.
    static const char* const kPictures[] = {"image/png", "image/jpeg", "image/gif", "image/tiff", "image/bmp",
                                            "image/x-portable-anymap"};
    for (const char* picture : kPictures)
        if (type.inherits(QLatin1String(picture))) return PrintRoute::Lp;
    return PrintRoute::None;
}

void SetPrintPrograms(const QString& lp, const QString& office)
{
    printPrograms().lp = lp.isEmpty() ? QStringLiteral("lp") : lp;
    printPrograms().office = office.isEmpty() ? QStringLiteral("soffice") : office;
}

bool PrintFile(const QString& path, QString* error)
{
    if (error) error->clear();
    // Made absolute so that the path does not depend on the working directory of the program
    // started.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    switch (PrintRouteOf(absolute)) {
    // "--" ends the options, so the path is not read as one. A minute is allowed, against three
    // for the office, which has to load the document.
    case PrintRoute::Lp: return runPrinter(printPrograms().lp, {QStringLiteral("--"), absolute}, 60000, error);
    case PrintRoute::Office: {
        // The office finds a file with a Cyrillic name only under a locale that exists.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString locale = QString::fromLatin1(office::OfficeLocaleName());
        // Only the child's environment changes. LC_ALL is set as well because it overrides LANG
        // and the separate LC_ settings.
        environment.insert(QStringLiteral("LANG"), locale);
        environment.insert(QStringLiteral("LC_ALL"), locale);
        return runPrinter(printPrograms().office, {QStringLiteral("--headless"), QStringLiteral("-p"), absolute}, 180000,
                          error, environment);
    }
    case PrintRoute::None: break;
    }
    return false;
}

// The slash at the end is part of the result: ScanFile and PrintFile append their names to it
// directly.
QString PrivateTempFolder()
{
    // The user's alone: a folder another user made, or a link planted in its place, is never used.
    return platform::UserTempFolder() + QLatin1Char('/');
}

} // namespace files
