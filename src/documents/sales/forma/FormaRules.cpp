/*
 * Builds the queries for the list, the type tree, the printout and the attached files of FORMA
 * documents, and saves or prints the stored files. The list and the tree share one context
 * condition, so they count and show documents of the same scope. Export and printing both walk the
 * rows of FileRowsSql, pass over files without content and take a path from formaFreePath before
 * saving. Their results are plain lists, which the message functions turn into text for the user.
 * Keys and the sort column become part of the SQL text and are checked against a pattern first.
 */
#include "documents/sales/forma/FormaRules.h"

#include "core/data/SafeFileName.h"
#include "core/session/TD1.h"
#include "framework/dm2/TD2.h"
#include "framework/files/FileStore.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/db/Query.h"
#include "platform/text/CodePages.h"
#include <QSaveFile>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <limits>
#include <memory>

namespace sales::forma {

namespace {

// The context conditions of the list and the tree, each with the parameters it needs.
QString formaContext(const QStringList& paramNames)
{
    // Parameter names are compared without regard to case.
    const auto has = [&paramNames](const char* name) {
        return paramNames.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
    };
    QStringList parts;
    // The date is a lower bound for the two own-firm conditions. The project and counterparty
    // conditions do not use it.
    const bool date = has("FR_DDATE");
    if (has("M_PERIOD_ID"))
        parts << QStringLiteral("(FR.FR_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:M_PERIOD_ID)%1)")
                     .arg(date ? QStringLiteral(" AND FR.FR_DDATE>=:FR_DDATE") : QString());
    if (has("M_KEY_ID"))
        parts << QStringLiteral("(FR.FR_MF_ID=:M_KEY_ID%1)").arg(date ? QStringLiteral(" AND FR.FR_DDATE>=:FR_DDATE")
                                                                       : QString());
    if (has("PK_KEY_ID"))
        parts << QStringLiteral("(FR.FR_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('PROEKT', :PK_KEY_ID, 'FORMA')))");
    if (has("F_KEY_ID")) parts << QStringLiteral("(FR.FR_F_ID=:F_KEY_ID)");
    // The conditions widen each other through OR, and the outer brackets are needed because
    // callers append AND filters, which bind tighter. PK_KEY_ID with F_KEY_ID gives
    // "((FR.FR_KEY_ID IN ...) OR (FR.FR_F_ID=:F_KEY_ID))". With no known parameter the condition
    // is false, so the result is empty instead of holding every document.
    return parts.isEmpty() ? QStringLiteral("(1=0)") : QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) +
                                                             QLatin1Char(')');
}

// The document's first contract, first invoice and the project of either: one row per
// document however many links it has.
const char* const kFormaMastersJoin =
    " LEFT JOIN DOG D ON D.D_KEY_ID=(SELECT FIRST 1 TSD.TS_MASTER_ID FROM TBL_SLAVE TSD WHERE "
    "TSD.TS_SLAVE_ID=FR.FR_KEY_ID AND TSD.TS_MASTER_TABLE='DOG' AND TSD.TS_SLAVE_TABLE='FORMA' ORDER BY TSD.TS_KEY_ID)"
    " LEFT JOIN SCHET S ON S.S_KEY_ID=(SELECT FIRST 1 TSS.TS_MASTER_ID FROM TBL_SLAVE TSS WHERE "
    "TSS.TS_SLAVE_ID=FR.FR_KEY_ID AND TSS.TS_MASTER_TABLE='SCHET' AND TSS.TS_SLAVE_TABLE='FORMA' ORDER BY "
    "TSS.TS_KEY_ID)"
    " LEFT JOIN PROEKT PK ON PK.PK_KEY_ID=COALESCE((SELECT FIRST 1 TSPD.TS_MASTER_ID FROM TBL_SLAVE TSPD WHERE "
    "TSPD.TS_SLAVE_ID=D.D_KEY_ID AND TSPD.TS_MASTER_TABLE='PROEKT' AND TSPD.TS_SLAVE_TABLE='DOG' ORDER BY "
    "TSPD.TS_KEY_ID), (SELECT FIRST 1 TSPS.TS_MASTER_ID FROM TBL_SLAVE TSPS WHERE TSPS.TS_SLAVE_ID=S.S_KEY_ID AND "
    "TSPS.TS_MASTER_TABLE='PROEKT' AND TSPS.TS_SLAVE_TABLE='SCHET' ORDER BY TSPS.TS_KEY_ID)) ";

// Takes whole numbers separated by commas, with blanks and minus signs allowed: "12, 15,-3"
// passes, while an empty text, "12," and "1;2" throw. A caller with nothing selected must
// therefore not get this far.
QString formaCheckedKeys(const QString& keys)
{
    static const QRegularExpression keyList(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    if (!keyList.match(keys).hasMatch())
        throw ProgramError(QStringLiteral("Помилка програми. Невірний список ключів: ") + keys);
    return keys;
}

// A column name cannot be a query parameter, so it goes into the text and is held to a plain name
// with at most one table prefix. "PK_NUMBER" and "FR.FR_KEY_ID" pass; "PK_NUMBER DESC" and "A.B.C"
// throw, so a sort direction cannot be given this way.
QString formaCheckedColumn(const QString& column)
{
    static const QRegularExpression name(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*\\.)?[A-Za-z_][A-Za-z0-9_]*$"));
    if (!name.match(column).hasMatch())
        throw ProgramError(QStringLiteral("Помилка програми. Невірна назва колонки: ") + column);
    return column;
}

// Gives the part after the last dot together with the dot: "plan.dwg" gives ".dwg" and "a.tar.gz"
// gives ".gz". A name without an extension gives an empty string, so the result can be appended as
// it is.
QString formaExtensionOf(const QString& fileName)
{
    const QString suffix = QFileInfo(files::PlainFileName(fileName)).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// A path in folder for name that this export has not written yet and that can be
// written: a file left from before is replaced when it can be deleted; otherwise the
// time in milliseconds goes before the extension.
QString formaFreePath(const QString& folder, const QString& name, QSet<QString>& used)
{
    QString path = files::FileInFolder(folder, name);
    // The used set is tested first, so a file written a moment ago in this run is not deleted for
    // the next row of the same name. Removal is tried just for a file left from before, and a
    // failed removal, as with a file held open, leads to another name.
    if (!used.contains(path) && (!QFileInfo::exists(path) || QFile::remove(path))) {
        used.insert(path);
        return path;
    }
    const QString plain = QFileInfo(path).fileName();
    const QString suffix = QFileInfo(plain).suffix();
    // Cuts the suffix and its dot: "plan.dwg" has 8 characters and a suffix of 3, which leaves the
    // first 4, "plan".
    const QString base = suffix.isEmpty() ? plain : plain.left(plain.size() - suffix.size() - 1);
    // The remainder keeps the number to eight digits at most: 1700000012345 becomes 12345 and the
    // name "plan12345.dwg". If that is taken, the loop goes on with 12346 until a name is free,
    // and existing files are not removed here.
    qint64 ticks = QDateTime::currentMSecsSinceEpoch() % 100000000;
    do {
        path = files::FileInFolder(folder, base + QString::number(ticks++) +
                                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    } while (used.contains(path) || QFileInfo::exists(path));
    used.insert(path);
    return path;
}

// Decides by the extension in any letter case, not by the content, so a file stored without a
// name, known by its key, is not treated as a drawing.
bool formaIsDrawing(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("dwg") || suffix == QLatin1String("dxf");
}

} // namespace

// Counts calendar days, weekends included, and rolls over the ends of months and years. An invalid
// date stays invalid.
QDate TermDate(const QDate& made) { return made.addDays(kTermDays); }

// The caller binds the context parameters and a pair for each of the type, state and user filters.
// A value of -1 in the FILTER_ parameter switches its filter off; otherwise the column must equal
// the given value, and rows where it is null drop out. The project is taken from the contract, and
// from the invoice when the contract gives none.
QString ListSql(const QStringList& paramNames)
{
    // The sum of goods is null for a document without lines, whereas the count of files is 0. The
    // inner joins leave out documents whose counterparty, own firm or period is not found, while
    // the left joins keep the row with nulls.
    return QStringLiteral(
               "SELECT FR.*, F.*, MF.*, PD.*, U.U_SNAME, PK.*, D.*, S.*, TP11.TP_SNAME AS FR_TYPETP_SNAME, "
               "TP12.TP_SNAME AS FR_STATETP_SNAME, (SELECT SUM(TT.TT_NUMBER) FROM DOC_TOVAR TT WHERE "
               "(TT.TT_DOC_TABLE='FORMA' AND TT.TT_DOC_ID= FR.FR_KEY_ID)) AS FORMA_TOVAR_N, (SELECT COUNT(TF.TF_KEY_ID) "
               "FROM TBL_FILES TF WHERE (TF.TF_MASTER_TABLE='FORMA' AND TF.TF_MASTER_ID= FR.FR_KEY_ID)) AS "
               "FORMA_FILE_N, FR.FR_MAIN_TOVAR_NUMBER-FR.FR_MAIN_TOVAR_NUMBER1 AS FORMA_MAIN_TOVAR_REST, "
               "TP1.TP_SNAME AS PK_TYPETP_SNAME, TP2.TP_SNAME AS PK_STATETP_SNAME, TP3.TP_SNAME AS "
               "PK_PRIORITYTP_SNAME FROM FORMA FR "
               "INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=FR.FR_F_ID) "
               "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=FR.FR_MF_ID) "
               "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
               "LEFT JOIN USERS U ON (U.U_KEY_ID=FR.FR_MASTER_USER) "
               "LEFT JOIN TYPES TP11 ON (TP11.TP_KEY_ID=FR.FR_TYPE) "
               "LEFT JOIN TYPES TP12 ON (TP12.TP_KEY_ID=FR.FR_STATE)") +
           QLatin1String(kFormaMastersJoin) +
           QStringLiteral("LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=PK.PK_TYPE) "
                          "LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=PK.PK_STATE) "
                          "LEFT JOIN TYPES TP3 ON (TP3.TP_KEY_ID=PK.PK_PRIORITY) WHERE ") +
           formaContext(paramNames) +
           QStringLiteral(" AND ((FR.FR_TYPE=:FR_TYPE) OR (:FILTER_FFR_TYPE = -1)) AND ((FR.FR_STATE=:FR_STATE) OR "
                          "(:FILTER_FFR_STATE = -1)) AND ((FR.FR_MASTER_USER=:FR_MASTER_USER) OR "
                          "(:FILTER_FFR_MASTER_USER = -1)) AND (FR.FR_IS_DELETED=0) AND (FR.FR_IS_TEMPLATE=0) "
                          "ORDER BY FR.FR_DDATE DESC, FR.FR_KEY_ID DESC");
}

// Counts the documents of each type under the list's context. A type whose TP_VALUE_INTEGER is -1
// counts the documents of all types in it. The list's state and user filters are not applied, so a
// number here can exceed the rows shown there.
QString TypeTreeSql(const QStringList& paramNames)
{
    return QStringLiteral("SELECT TP.*, (SELECT COUNT(FR.FR_KEY_ID) FROM FORMA FR WHERE ") + formaContext(paramNames) +
           QStringLiteral(" AND ((FR.FR_TYPE=TP.TP_KEY_ID) OR (TP.TP_VALUE_INTEGER=-1)) AND (FR.FR_IS_DELETED=0) AND "
                          "(FR.FR_IS_TEMPLATE=0)) AS TP_FORMA_TYPE_N FROM TYPES TP WHERE (TP.TP_CATEGORY=:TP_CATEGORY) "
                          "AND (TP.TP_PERIOD_ID=:TP_PERIOD_ID) ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
}

// Gives one row for each goods line with the document's columns repeated in it. A document without
// lines still gives one row, with the goods columns null, so its header can be printed.
QString PrintSql()
{
    return QStringLiteral("SELECT FR.*, FRT.*, F.*, MF.*, MFB.*, PD.*, SH.*, D.*, S.*, PK.* FROM FORMA FR "
                          "LEFT JOIN FIRM_VIEW F ON (FR.FR_F_ID=F.F_KEY_ID) "
                          "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=FR.FR_MF_ID) "
                          "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=FR.FR_MF_ACC_ID) "
                          "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)") +
           QLatin1String(kFormaMastersJoin) +
           QStringLiteral("LEFT JOIN DOC_TOVAR FRT ON ((FRT.TT_DOC_ID=FR.FR_KEY_ID) AND (FRT.TT_DOC_TABLE='FORMA')) "
                          "LEFT JOIN SHABLON SH ON (FR.FR_SHABLON_ID=SH.SH_KEY_ID) "
                          "WHERE FR.FR_KEY_ID=:FR_KEY_ID ORDER BY FRT.TT_SNAME COLLATE WIN1251_UA");
}

// One row for each attached file of the given documents; a document without files gives none. The
// chosen column comes first in the order, then the file name and the key, so equal values still
// sort the same way each time.
QString FileRowsSql(const QString& keys, const QString& sortColumn)
{
    // A blank column falls back to the project number, which is what the replacement dialog
    // returns when no sort variable is chosen.
    const QString sort = formaCheckedColumn(sortColumn.trimmed().isEmpty() ? QStringLiteral("PK_NUMBER") : sortColumn.trimmed());
    return QStringLiteral("SELECT TF.*, FR.*, F.*, MF.*, MFB.*, PD.*, D.*, S.*, PK.* FROM FORMA FR "
                          "INNER JOIN TBL_FILES TF ON (TF.TF_MASTER_TABLE='FORMA' AND TF.TF_MASTER_ID=FR.FR_KEY_ID) "
                          "LEFT JOIN FIRM_VIEW F ON (FR.FR_F_ID=F.F_KEY_ID) "
                          "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=FR.FR_MF_ID) "
                          "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=FR.FR_MF_ACC_ID) "
                          "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)") +
           QLatin1String(kFormaMastersJoin) + QStringLiteral("WHERE FR.FR_KEY_ID IN (") + formaCheckedKeys(keys) +
           QStringLiteral(") ORDER BY ") + sort + QStringLiteral(", TF.TF_FILENAME COLLATE WIN1251_UA, TF.TF_KEY_ID");
}

// The listing of the same files for reading, not for saving: it has a fixed order, newest
// documents first, and adds the responsible user's name.
QString FileListSql(const QString& keys)
{
    return QStringLiteral("SELECT FR.*, F.*, TF.*, PK.*, U.U_SNAME FROM FORMA FR "
                          "INNER JOIN TBL_FILES TF ON (TF.TF_MASTER_TABLE='FORMA' AND TF.TF_MASTER_ID=FR.FR_KEY_ID) "
                          "LEFT JOIN FIRM_VIEW F ON (FR.FR_F_ID=F.F_KEY_ID) "
                          "LEFT JOIN USERS U ON (U.U_KEY_ID=FR.FR_MASTER_USER)") +
           QLatin1String(kFormaMastersJoin) + QStringLiteral("WHERE FR.FR_KEY_ID IN (") + formaCheckedKeys(keys) +
           QStringLiteral(") ORDER BY FR.FR_DDATE DESC, FR.FR_KEY_ID DESC, TF.TF_FILENAME COLLATE WIN1251_UA, TF.TF_KEY_ID");
}

// Saves the files of the documents into the folder and reports two lists: the paths written and
// the names of files without content. An exception from saving is not caught here, so it ends the
// export and neither list is returned.
ExportResult ExportFiles(const QString& keys, const QString& folder, ExportNaming naming)
{
    ExportResult result;
    auto q = D1->NewQuery();
    // Sorting by the document's key keeps the files of one document together.
    q->setSql(FileRowsSql(keys, QStringLiteral("FR.FR_KEY_ID")));
    q->open();
    QSet<QString> used;
    for (; !q->eof(); q->next()) {
        const QString stored = q->field(QStringLiteral("TF_FILENAME")).asString().trimmed();
        const QString key = q->field(QStringLiteral("TF_KEY_ID")).asString();
        const db::Field content = q->field(QStringLiteral("TF_FILE"));
        // Null and zero-length content are treated alike: the file is reported by its name, or by
        // its key when it has none, and no empty file is created.
        if (content.isNull() || content.asBytes().isEmpty()) {
            result.empty << (stored.isEmpty() ? key : stored);
            continue;
        }
        QString name;
        if (naming == ExportNaming::Project) {
            // Project "15" and a counterparty transliterated as "Firma" give "15_Firma", to which
            // the stored extension is added. Several files of one document get the same name here,
            // and formaFreePath tells them apart by added digits.
            QString base = core::MakeSafeFileName(
                q->field(QStringLiteral("PK_NUMBER")).asString().trimmed() + QLatin1Char('_') +
                TD1::Transliterate(q->field(QStringLiteral("F_SNAME")).asString().trimmed()));
            // Neither a project nor a counterparty: the file's key names it.
            if (QString(base).remove(QLatin1Char('_')).trimmed().isEmpty()) base.clear();
            name = (base.isEmpty() ? key : base) + formaExtensionOf(stored);
        } else {
            name = stored.isEmpty() ? key : stored;
        }
        const QString path = formaFreePath(folder, name, used);
        TD2::SaveBlobToFile(content, path);
        result.written << path;
    }
    return result;
}

// An empty result means that there is nothing to report, so the caller can test the text itself.
QString EmptyFilesMessage(const QStringList& names)
{
    if (names.isEmpty()) return QString();
    return QStringLiteral("Файли без вмісту не записано (файл відсутній у базі):\r\n") + names.join(QStringLiteral("\r\n"));
}

namespace {

// One drawing: its text replaced in model space, its layout printed, not saved.
bool formaPrintDrawing(const QString& path, const db::Query& row, const DrawingPrint& d, QString* error)
{
    // An engine that cannot be created is reported as a failure of this drawing, and the caller
    // goes on with the next file.
    std::unique_ptr<TACad> cad = TCad::Create(d.engine);
    if (!cad) {
        *error = QStringLiteral("програму CAD \"") + d.engine + QStringLiteral("\" не підключено");
        return false;
    }
    QStringList texts;
    cad->OnError = [&texts](const QString& text) { texts << text.trimmed(); };
    // The engine's own messages are preferred, joined by semicolons. The fallback is used when it
    // reported nothing.
    const auto reason = [&texts](const QString& fallback) {
        return texts.isEmpty() ? fallback : texts.join(QStringLiteral("; "));
    };
    if (!cad->OpenDrawing(path)) {
        *error = reason(QStringLiteral("креслення не відкривається"));
        return false;
    }
    try {
        // Without a search text the drawing is printed as it is.
        if (!d.findText.isEmpty()) {
            QString filled;
            // The variables take their values from the current file row, so each drawing gets
            // those of its own document. In the line breaks below, the pair of carriage return and
            // line feed goes first; otherwise a carriage return would stay in front of the
            // paragraph mark.
            TD2::FillTemplateVariables(d.replaceText, row, std::numeric_limits<int>::max(), QStringLiteral(" "),
                                       QStringLiteral(" "), TD2::kAutoDigits, filled);
            // The text's own line breaks become the paragraph breaks of a multi-line text.
            filled.replace(QStringLiteral("\r\n"), QStringLiteral("\\P")).replace(QLatin1Char('\n'), QStringLiteral("\\P"));
            cad->ReplaceText(d.findText, filled, true, false);
        }
        if (cad->PrintLayouts(QString(), {d.layout}, d.printerName, true)) return true;
        *error = reason(QStringLiteral("аркуш \"") + d.layout + QStringLiteral("\" не надруковано"));
    } catch (const AbortError&) {
        // The drawing is closed before the abort travels on to PrintAttachments. Other program
        // errors, caught below, become the failure text of this file.
        cad->CloseDrawing(false, QString());
        throw;
    } catch (const VedError& e) {
        cad->CloseDrawing(false, QString());
        *error = e.text();
    }
    return false;
}

} // namespace

// Prints the files one by one and goes on after a failure, so a row carried through is either
// counted as printed or listed with its reason. A null drawings pointer means that drawings are
// refused, and a null printer means that files::PrintFile is used. The given printer is not asked
// about drawings.
PrintResult PrintAttachments(const QString& keys, const QString& sortColumn, const QString& folder,
                             const AttachmentPrinter& printer, const DrawingPrint* drawings)
{
    PrintResult result;
    auto q = D1->NewQuery();
    q->setSql(FileRowsSql(keys, sortColumn));
    q->open();
    // The files are printed from disk, so they need a folder even when the caller names none.
    const QString target = folder.isEmpty() ? files::PrivateTempFolder() : folder;
    QSet<QString> used;
    for (; !q->eof(); q->next()) {
        const QString stored = q->field(QStringLiteral("TF_FILENAME")).asString().trimmed();
        const QString name = stored.isEmpty() ? q->field(QStringLiteral("TF_KEY_ID")).asString() : stored;
        const db::Field content = q->field(QStringLiteral("TF_FILE"));
        if (content.isNull() || content.asBytes().isEmpty()) {
            result.failures << name + QStringLiteral(": файл відсутній у базі");
            continue;
        }
        const bool drawing = formaIsDrawing(name);
        // Refused before saving, so no file is written for a drawing that will not be printed.
        if (drawing && !drawings) {
            result.failures << name + QStringLiteral(": креслення друкуються лише після заміни тексту");
            continue;
        }
        const QString path = formaFreePath(target, name, used);
        QString error;
        bool printed = false;
        try {
            TD2::SaveBlobToFile(content, path);
            // The query itself is passed as the row, standing on the current file, and must not be
            // moved before the drawing is done.
            if (drawing) printed = formaPrintDrawing(path, *q, *drawings, &error);
            else printed = printer ? printer(path, &error) : files::PrintFile(path, &error);
        } catch (const AbortError&) {
            error = QStringLiteral("файл не вдалося записати для друку");
        }
        if (printed) {
            ++result.printed;
        } else {
            // A printer that fails without giving a text is taken not to handle this type of file.
            if (error.isEmpty()) error = QStringLiteral("файли цього типу програма не друкує");
            result.failures << name + QStringLiteral(": ") + error;
        }
    }
    return result;
}

// Two failures beside five printed files give "Не надруковано додатків: 2 (надруковано: 5)." and
// then one line for each failure. Without failures the text is empty, however many files were
// printed.
QString PrintFailuresMessage(const PrintResult& result)
{
    if (result.failures.isEmpty()) return QString();
    return QStringLiteral("Не надруковано додатків: %1 (надруковано: %2).\r\n").arg(result.failures.size()).arg(result.printed) +
           result.failures.join(QStringLiteral("\r\n"));
}

// Each line ends with a carriage return and line feed, the last one included.
void WriteTableLines(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    // The encoding is chosen for the file as a whole: one character outside the ANSI code page
    // turns the entire text into UTF-8. The byte order mark in front lets a reader tell the two
    // apart.
    const QByteArray bytes = platform::FirstUnencodable(text, platform::CodePage::Ansi).isEmpty()
                                 ? platform::EncodeText(text, platform::CodePage::Ansi)
                                 : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
    // earlier file at this path as it was.
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. A short write is caught by
    // comparing the sizes, and then commit is not reached.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw VedError(QStringLiteral("Файл ") + path + QStringLiteral(" не записано: ") + file.errorString());
}

} // namespace sales::forma
