// The print templates of table SHABLON: selecting them for an own firm and period, writing
// one to the temporary folder for an office program, reloading their files from a folder,
// the code of a firm's default set and the check that no document uses a template.
#include "core/session/TD1.h"
#include "core/data/ConstUnit.h"
#include "core/session/DefaultTemplates.h"
#include "core/session/Messages.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// AND binds tighter than OR, so a row whose SH_KEY_ID matches is returned whatever its firm,
// period, kind or flags. Without a key match, the firm or the period alone is enough, and the
// deleted, kind and SH_IS_DEF conditions must hold as well. Passing -1 in a FILTER_ parameter
// switches its condition off.
const char* const kTd1TemplatesSql =
    "SELECT SH.* FROM SHABLON SH  WHERE (SH.SH_KEY_ID=:SH_KEY_ID) OR  ((SH.SH_MF_ID=:M_KEY_ID) OR "
    "(SH.SH_PERIOD_ID=:PD_KEY_ID)) AND ((SH.SH_IS_DELETED=:SH_IS_DELETED) or (:FILTER_FSH_IS_DELETED = -1))  AND "
    "((SH.SH_KIND=:SH_KIND) or (:FILTER_FSH_KIND = -1))  AND (SH.SH_IS_DEF=:SH_IS_DEF)  ORDER BY SH_NAME COLLATE WIN1251_UA, SH_KEY_ID";


// The stored name reduced to its last part: neither "..", a folder of its own nor a
// Windows path can lead the file out of the temporary folder.
QString td1TemplateFileName(const QString& stored)
{
    QString name = stored;
    // On a Unix file system a backslash is an ordinary character, so it has to become a slash
    // before the split. "C:\forms\act.rtf" gives "act.rtf", while "forms/" leaves an empty last
    // part and ends up as "template".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("template");
    return name;
}

// Gives the path of the written file, or an empty string for every failure, so callers have a
// single result to test. The caller passes empty for a template without content, and then no file
// is written.
QString td1Extract(const QString& storedName, bool empty, const QByteArray& bytes)
{
    try {
        const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
        if (folder.isEmpty()) return QString();
        const QString path = QDir(folder).filePath(td1TemplateFileName(storedName));
        // An earlier copy goes before the check for empty content. Otherwise a template with
        // nothing stored would leave the old file of that name lying in the folder.
        if (QFileInfo::exists(path)) QFile::remove(path);
        if (empty) return QString();   // "Шаблон не записаний в базу даних!"
        // QSaveFile writes to a temporary file and puts it under the final name only in commit().
        // A return before that discards it, so a short write never leaves half a template at path.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        if (file.write(bytes) != bytes.size()) return QString();
        if (!file.commit()) return QString();
        return path;
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

// The first digit tells whether there is VAT, the second whether there is the second tax; the size
// of a rate does not matter. Rates 20 and 0 give "10", 0 and 5 give "01", and a negative rate
// gives no code at all.
QString TD1::TemplateSetCode(double vatRate, double secondTaxRate)
{
    if (vatRate < 0 || secondTaxRate < 0) return QString();
    return QString(vatRate > 0 ? QLatin1Char('1') : QLatin1Char('0')) +
           QString(secondTaxRate > 0 ? QLatin1Char('1') : QLatin1Char('0'));
}

void TD1::OpenTemplatesOfKind(db::Query& dataSet, int periodKey, int myFirmKey, const QString& kind)
{
    QStringList names{QStringLiteral("M_KEY_ID"), QStringLiteral("PD_KEY_ID"), QStringLiteral("SH_IS_DEF"),
                      QStringLiteral("SH_IS_DELETED")};
    QStringList values{QString::number(myFirmKey), QString::number(periodKey), QStringLiteral("0"), QStringLiteral("0")};
    // Names and values are matched by position, so each branch appends to both lists. An empty
    // kind turns the kind condition off with -1 instead of comparing SH_KIND with an empty string.
    if (!kind.isEmpty()) {
        names << QStringLiteral("SH_KIND");
        values << kind;
    } else {
        names << QStringLiteral("FILTER_FSH_KIND");
        values << QStringLiteral("-1");
    }
    OpenQuerySql(dataSet, QString::fromLatin1(kTd1TemplatesSql), true, {}, {}, 0, QString(), values, names);
    dataSet.last();
    dataSet.first();
}

// Relies on the key alternative of the shared SQL, which stands outside the other conditions, so a
// deleted or default template can be opened this way too.
void TD1::OpenTemplates(db::Query& dataSet, int templateKey)
{
    OpenQuerySql(dataSet, QString::fromLatin1(kTd1TemplatesSql), true, {}, {}, 0, QString(),
                 {QString::number(templateKey)}, {QStringLiteral("SH_KEY_ID")});
}

QString TD1::ExtractTemplateFile(const db::Query& dataSet)
{
    if (!dataSet.isOpen() || dataSet.isEmpty()) return QString();
    try {
        const db::Field file = dataSet.field(QStringLiteral("SH_FILE"));
        // NULL and a zero-length blob are treated alike: both reach td1Extract as empty content.
        const QByteArray bytes = file.isNull() ? QByteArray() : file.asBytes();
        return td1Extract(dataSet.field(QStringLiteral("SH_FILENAME")).asString(), bytes.isEmpty(), bytes);
    } catch (const std::exception&) {
        return QString();
    }
}

QString TD1::ExtractTemplateFile(const data::MemDataSet& dataSet)
{
    if (!dataSet.isActive() || dataSet.isEmpty()) return QString();
    try {
        const QByteArray bytes = dataSet.value(QStringLiteral("SH_FILE")).toByteArray();
        return td1Extract(dataSet.asString(QStringLiteral("SH_FILENAME")), bytes.isEmpty(), bytes);
    } catch (const std::exception&) {
        return QString();
    }
}

// The result is true only if every row got its file; a closed or empty set also counts as success.
// A row whose file cannot be read keeps its stored bytes, its path goes to missing when that is
// given, and the walk continues. Changes are posted to the memory set only.
bool TD1::LoadTemplateFiles(data::MemDataSet& dataSet, const QString& folder, QStringList* missing)
{
    if (!dataSet.isActive()) return true;
    bool all = true;
    // The position is noted while the caller's index is in force and restored after that index is
    // back, so the number refers to the same order both times.
    const int current = dataSet.recNo();
    const QString index = dataSet.indexName();
    dataSet.disableControls();
    try {
        // Natural order: a posted row never moves under the walk.
        if (!index.isEmpty()) dataSet.setIndexName(QString());
        for (int row = 0; row < dataSet.recordCount(); ++row) {
            dataSet.setRecNo(row);
            const QString path = QDir(folder).filePath(dataSet.asString(QStringLiteral("SH_FILENAME")));
            QFile file(path);
            // An empty SH_FILENAME makes path the folder itself, which isFile() turns down, so
            // such a row counts as missing.
            if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
                all = false;
                if (missing) missing->append(QDir::toNativeSeparators(path));
                continue;
            }
            const QByteArray bytes = file.readAll();
            dataSet.edit();
            dataSet.setValue(QStringLiteral("SH_FILE"), bytes);
            dataSet.post();
        }
        if (!index.isEmpty()) dataSet.setIndexName(index);
    } catch (...) {
        // An exception may come between edit() and post(), so the open edit is dropped before the
        // index is touched. The index is set back only if it had been cleared, and
        // enableControls() must match the earlier disableControls().
        dataSet.cancel();
        if (!index.isEmpty() && dataSet.indexName().isEmpty()) dataSet.setIndexName(index);
        dataSet.enableControls();
        throw;
    }
    if (current >= 0 && current < dataSet.recordCount()) dataSet.setRecNo(current);
    dataSet.enableControls();
    return all;
}



// Unlike the memory version, this one updates table SHABLON row by row, using dataSet only as the
// list to walk.
void TD1::LoadTemplateFiles(db::Query& dataSet, const QString& folder)
{
    if (!dataSet.isOpen()) return;
    const int current = dataSet.recNo();
    db::Query& q = WriteQuery();
    q.close();
    q.setSql(QStringLiteral("UPDATE SHABLON SET SH_FILE=:SH_FILE, SH_FILENAME=:SH_FILENAME WHERE SH_KEY_ID=:SH_KEY_ID"));
    RunWrite([&] {
        for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
            const QString name = dataSet.field(QStringLiteral("SH_FILENAME")).asString();
            const QString path = QDir(folder).filePath(name);
            QFile file(path);
            if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
                q.setParamBlob(QStringLiteral("SH_FILE"), file.readAll());
                q.setParam(QStringLiteral("SH_FILENAME"), name);
            } else {
                // The same query serves each row, so SH_FILE must be set in this branch too, or
                // the bytes of the row before would be sent. The stored content is written back
                // unchanged, with NULL kept as NULL.
                const db::Field stored = dataSet.field(QStringLiteral("SH_FILE"));
                if (stored.isNull()) q.setParamNull(QStringLiteral("SH_FILE"));
                else q.setParamBlob(QStringLiteral("SH_FILE"), stored.asBytes());
                q.setParam(QStringLiteral("SH_FILENAME"),
                           QStringLiteral("Файл не знайдено: ") + QDir::toNativeSeparators(path));
            }
            q.setParam(QStringLiteral("SH_KEY_ID"), dataSet.field(QStringLiteral("SH_KEY_ID")).asInteger());
            q.exec();
        }
    });
    if (current >= 0 && !dataSet.isEmpty()) dataSet.setRecNo(current);
}

bool TD1::InstallDefaultTemplates(const QString& server, const QString& port, db::Query* refreshDataSet,
                                  const QString& folder, const QString& password, const QString& user,
                                  const QString& path, QString* error)
{
    // With no folder there is nothing to install, which counts as success, and no connection is
    // made.
    if (folder.isEmpty()) return true;
    bool done = false;
    {
        // The rows are installed over a connection of their own, which ends with this block,
        // before the caller's set is refreshed. Exceptions are not caught here; error is handed
        // only to InstallDefaultTemplateRows.
        db::Database database;
        db::ConnectParams params;
        params.database = DatabaseConnectionString(server, port, path);
        if (!user.isEmpty()) params.user = user;
        params.password = password;
        database.setParams(params);
        database.open();
        done = core::InstallDefaultTemplateRows(database, folder, error);
        database.close();
    }
    if (refreshDataSet) RefreshDataSet(*refreshDataSet);
    return done;
}

bool TD1::IsFastReportTemplate(int templateKey)
{
    const QString name = LookupField(QStringLiteral("SHABLON"), {QStringLiteral("SH_KEY_ID")}, {templateKey},
                                     QStringLiteral("SH_FILENAME"), false);
    // The name is lowered first, so "Act.FRF" matches as well; an empty name gives false.
    return name.toLower().endsWith(QLatin1String(".frf"));
}

void TD1::TouchDefaultTemplates()
{
    db::Query& q = WriteQuery();
    q.close();
    // Each column is assigned to itself, so the stored values stay as they are. What the statement
    // achieves is that the rows with SH_IS_DEF=-1 pass through an update, which sets off any
    // update triggers of the table.
    q.setSql(QStringLiteral("update SHABLON set SH_IS_DEF=SH_IS_DEF, SH_DEF_NAME=SH_DEF_NAME, SH_DEF_CODE=SH_DEF_CODE, "
                            "SH_PERIOD_ID=SH_PERIOD_ID, SH_MF_ID=SH_MF_ID, SH_KIND=SH_KIND, SH_NAME=SH_NAME, "
                            "SH_FILENAME=SH_FILENAME where SH_IS_DEF=-1"));
    ExecWrite(q);
}
