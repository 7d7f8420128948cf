// The tax-invoice registers of the reports window: the registers of received and issued
// tax invoices and the breakdown "Додаток 5" through report or office templates, the
// breakdown as the file J0215101 of the tax-reporting program, and the two register text
// files that program imports.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"
#include "reports/window/RegisterReports_p.h"

#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "platform/text/CodePages.h"
#include "platform/text/DecimalText.h"
#include "reports/templates/ReportHeading.h"
#include "reports/window/ReportControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

using namespace reportswin;

namespace nalogregisters {

// One computed column: the value of the row itself when its rate is one of rates.
QString rateColumn(const char* table, const char* alias, const char* prefix, const QString& value,
                   const QStringList& rates, const QString& as)
{
    // Builds a subquery that reads the outer row again by its key and adds the rate as a
    // condition, so another rate gives NULL. With NALOG, N7, N_, N_TOTAL_NET, "+" and F7F the text
    // is (SELECT N7.N_TOTAL_NET FROM NALOG N7 WHERE N7.N_VAT_RATE='+' and N7.N_KEY_ID=N.N_KEY_ID)
    // AS F7F. The outer table must have the alias N.
    const QString a = QString::fromLatin1(alias), p = a + QLatin1Char('.') + QString::fromLatin1(prefix);
    // Rates are put between quotes just as they come, so they must be plain text, and the list
    // needs at least one entry for the condition to be valid SQL.
    QStringList quoted;
    for (const QString& r : rates) quoted << QLatin1Char('\'') + r + QLatin1Char('\'');
    const QString cond = rates.size() == 1 ? p + QStringLiteral("VAT_RATE=") + quoted[0]
                                           : p + QStringLiteral("VAT_RATE IN (") + quoted.join(QLatin1Char(',')) +
                                                 QLatin1Char(')');
    QString sql = QStringLiteral("(SELECT ") + a + QLatin1Char('.') + value + QStringLiteral(" FROM ") +
                  QString::fromLatin1(table) + QLatin1Char(' ') + a + QStringLiteral(" WHERE ") + cond +
                  QStringLiteral(" and ") + p + QStringLiteral("KEY_ID=N.") + QString::fromLatin1(prefix) +
                  QStringLiteral("KEY_ID)");
    // Without a name the bare expression is returned, to be used inside a larger one, as
    // receivedColumns does with F9F.
    if (!as.isEmpty()) sql += QStringLiteral(" AS ") + as;
    return sql;
}

QString issuedColumns()
{
    // The rates are exclusive, so a row fills the columns of its own rate and leaves the others
    // NULL: "+" fills F7F and F8F, "01" F9F, "-" F10F, "02" F11F. F1F is the same constant text in
    // every row. The column names are read by WriteNalogRegisterTextFiles, so a rename has to be
    // made there too.
    return QStringLiteral("N.N_TOTAL-N.N_NR AS NETVAT_TOTAL, 'excelFormulaRowNumber' AS F1F, ") +
           QStringList{rateColumn("NALOG", "N7", "N_", QStringLiteral("N_TOTAL_NET"), {QStringLiteral("+")}, QStringLiteral("F7F")),
                       rateColumn("NALOG", "N8", "N_", QStringLiteral("N_VAT"), {QStringLiteral("+")}, QStringLiteral("F8F")),
                       rateColumn("NALOG", "N9", "N_", QStringLiteral("N_TOTAL_NET"), {QStringLiteral("01")}, QStringLiteral("F9F")),
                       rateColumn("NALOG", "N10", "N_", QStringLiteral("N_TOTAL"), {QStringLiteral("-")}, QStringLiteral("F10F")),
                       rateColumn("NALOG", "N11", "N_", QStringLiteral("N_TOTAL_NET"), {QStringLiteral("02")}, QStringLiteral("F11F"))}
               .join(QStringLiteral(", "));
}

QString receivedColumns()
{
    // Received invoices of these three rates share F7F and F8F, whereas issuedColumns gives "01"
    // and "02" columns of their own.
    const QStringList plus{QStringLiteral("+"), QStringLiteral("01"), QStringLiteral("02")};
    const QString net9 = rateColumn("NALOGIN", "N9", "NIN_", QStringLiteral("NIN_TOTAL_NET"), {QStringLiteral("-")}, QString());
    const QString nr9 = QStringLiteral("(SELECT N19.NIN_NR FROM NALOGIN N19 WHERE N19.NIN_KEY_ID=N.NIN_KEY_ID)");
    // Adds the net sum of a "-" invoice to the NIN_NR of any invoice, with NULL taken as zero on
    // both sides; otherwise one NULL would make the whole sum NULL. For rate "-" with net 100 and
    // NR 20 it gives 120, for rate "+" with NR 20 it gives 20. The CASE below turns a zero sum
    // back into NULL, so F9F is empty like the other columns that do not apply.
    const QString sum9 = QStringLiteral("COALESCE(") + net9 + QStringLiteral(",0)+COALESCE(") + nr9 + QStringLiteral(",0)");
    return QStringLiteral("N.NIN_TOTAL-N.NIN_NR AS NETVAT_TOTAL, 'excelFormulaRowNumber' AS F1F, ") +
           QStringList{rateColumn("NALOGIN", "N7", "NIN_", QStringLiteral("NIN_TOTAL_NET"), plus, QStringLiteral("F7F")),
                       rateColumn("NALOGIN", "N8", "NIN_", QStringLiteral("NIN_VAT"), plus, QStringLiteral("F8F")),
                       QStringLiteral("CASE WHEN ") + sum9 + QStringLiteral("=0 THEN NULL ELSE ") + sum9 +
                           QStringLiteral(" END AS F9F"),
                       rateColumn("NALOGIN", "N10", "NIN_", QStringLiteral("NIN_VAT"), {QStringLiteral("-")}, QStringLiteral("F10F")),
                       rateColumn("NALOGIN", "N11", "NIN_", QStringLiteral("NIN_TOTAL_NET"), {QStringLiteral("+ng")}, QStringLiteral("F11F")),
                       rateColumn("NALOGIN", "N12", "NIN_", QStringLiteral("NIN_VAT"), {QStringLiteral("+ng")}, QStringLiteral("F12F")),
                       rateColumn("NALOGIN", "N13", "NIN_", QStringLiteral("NIN_TOTAL_NET"), {QStringLiteral("+6")}, QStringLiteral("F13F")),
                       rateColumn("NALOGIN", "N14", "NIN_", QStringLiteral("NIN_VAT"), {QStringLiteral("+6")}, QStringLiteral("F14F"))}
               .join(QStringLiteral(", "));
}

QString issuedFromWhere(const QString& keys)
{
    // Continues a select list, hence the leading space. The keys become part of the SQL text
    // because their number varies, so they must be a non-empty list of numbers with commas. Flags
    // are stored as -1 for yes and 0 for no. The two date parameters are left for setRange.
    return QStringLiteral(" FROM NALOG N  LEFT JOIN FIRM_VIEW F ON (N.N_F_ID=F.F_KEY_ID)  LEFT JOIN MY_FIRM MF ON "
                          "(N.N_MF_ID=M_KEY_ID)  WHERE   (N.N_MF_ID IN (") +
           keys +
           QStringLiteral(")) AND  (N.N_ACTIVE=-1) AND  (N.N_IS_TEMPLATE=0) AND  (N.N_IS_DELETED=0) AND  "
                          "(N.N_DDATE>=:N_DDATE1) AND  (N.N_DDATE<=:N_DDATE2)  ORDER BY N_ROW_ID ");
}

QString receivedFromWhere(const QString& keys, const QString& p1, const QString& p2, const QString& order)
{
    // The period is tested against the date of receipt, not the date of the invoice. Parameter
    // names and the sort order come from the caller, since the printed register and the text files
    // differ in both; the names given here must be those passed to setRange.
    return QStringLiteral(" FROM NALOGIN N  LEFT JOIN FIRM_VIEW F ON (N.NIN_F_ID=F.F_KEY_ID)  LEFT JOIN MY_FIRM MF "
                          "ON(N.NIN_MF_ID=MF.M_KEY_ID)  WHERE  (N.NIN_MF_ID IN (") +
           keys +
           QStringLiteral(")) AND  (N.NIN_ACTIVE=-1) AND  (N.NIN_IS_TEMPLATE=0) AND  (N.NIN_IS_DELETED=0) AND  "
                          "(N.NIN_DDATE_RECEIVED>=:") +
           p1 + QStringLiteral(") AND  (N.NIN_DDATE_RECEIVED<=:") + p2 + QStringLiteral(")  ORDER BY ") + order;
}

void setRange(db::Query& q, const QString& p1, const QString& p2, const QDate& from, const QDate& to)
{
    // Both bounds are midnight. With <= in the queries the last day counts in full as long as the
    // stored dates carry no time of day.
    q.setParam(p1, QDateTime(from, QTime(0, 0)));
    q.setParam(p2, QDateTime(to, QTime(0, 0)));
}

// An amount as the file J0215101 writes it: the shortest decimal text, always with ".".
QString zdiNumber(const db::Field& f)
{
    // Null gives an empty text rather than 0, so its line in the file ends right after the "=".
    if (f.isNull()) return QString();
    return platform::ShortestDecimalText(f.asFloat());
}

// An amount of the register text files: two decimals with the decimal comma; null is zero.
QString txtMoney(const db::Field& f)
{
    // For example 1234.5 becomes "1234,50" and null becomes "0,00", which is how the rate columns
    // that do not apply to a row are written.
    return platform::DecimalText(f.isNull() ? 0.0 : f.asFloat(), 2, 2, u',');
}

QString txtDate(const db::Field& f)
{
    // A missing date leaves an empty field, and the fields after it keep their places in the line.
    return f.isNull() ? QString() : f.asDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// The letters of Ukrainian texts that the OEM code page lacks, written as their nearest
// look-alikes, as Windows' conversion wrote them.
QString oemLookAlikes(QString text)
{
    static const struct {
        char16_t from;
        const char* to;
    } table[] = {
        {u'І', "I"},  {u'і', "i"},  {u'Ґ', "Г"},  {u'ґ', "г"},  {u'’', "'"},  {u'‘', "'"},  {u'ʼ', "'"},
        {u'‚', "'"},  {u'“', "\""}, {u'”', "\""}, {u'„', "\""}, {u'«', "\""}, {u'»', "\""}, {u'–', "-"},
        {u'—', "-"},  {u'‒', "-"},  {u'―', "-"},  {u'‑', "-"},  {u'…', "..."},
    };
    // No replacement is itself a key of the table, so the order of the entries does not matter.
    // Characters missing from the table pass unchanged and are left for the check in encodeLine.
    // The ellipsis is the one entry that makes the text longer.
    for (const auto& t : table) text.replace(QChar(t.from), QString::fromUtf8(t.to));
    return text;
}

// The desktop folder, made when it is not there.
QString desktopFolder()
{
    // The location is empty when the system names no desktop; the home folder then takes its
    // place. mkpath also succeeds for a folder that exists already.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    if (!QDir().mkpath(folder))
        throw VedError(QStringLiteral("Не вдалося створити папку \"") + folder + QStringLiteral("\"."));
    return folder;
}

void writeWhole(const QString& file, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it under the real name at commit. A failed
    // open, a short write or a failed commit therefore leaves an earlier file of that name as it
    // was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw VedError(QStringLiteral("Не вдалося записати файл \"") + file + QStringLiteral("\": ") + out.errorString());
}

// The own firms of one taxpayer among those chosen: a file for the tax authority, and the
// appendix it is made from, belong to one taxpayer, told by its code (the own firm itself
// when it has none).
struct Taxpayer {
    QString keys;        // its own firms' keys, in the order chosen
    QString shortName;   // of its first own firm
    // May be empty; taxpayersOf then tells the taxpayer by its first key.
    QString code;
};

QList<Taxpayer> taxpayersOf(const QString& keys)
{
    // The query has no order of its own, so its rows are collected by key first and the result is
    // built by walking the keys as they were chosen. With keys "3,5,8", where 3 and 8 share a code
    // and 5 has none, the result is two taxpayers: "3,8" and "5".
    QHash<int, std::pair<QString, QString>> firms;   // key: short name, code
    {
        // A query of its own, so RQ1 and RQ2, which the reports use, are not touched.
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT M_KEY_ID, M_SNAME, M_CODE FROM MY_FIRM WHERE M_KEY_ID IN (") + keys +
                  QLatin1Char(')'));
        q->open();
        for (q->first(); !q->eof(); q->next())
            firms.insert(q->field(QStringLiteral("M_KEY_ID")).asInteger(),
                         {q->field(QStringLiteral("M_SNAME")).asString().trimmed(),
                          q->field(QStringLiteral("M_CODE")).asString().trimmed()});
    }
    QList<Taxpayer> out;
    for (const QString& key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A key with no record yields an empty name and code, and so stands as a taxpayer by
        // itself.
        const auto [name, code] = firms.value(key.toInt());
        // The "#" keeps a key from being taken for a code: a firm without a code under key 12 must
        // not join the taxpayer whose code is "12".
        const QString id = code.isEmpty() ? QStringLiteral("#") + key : code;
        auto it = std::find_if(out.begin(), out.end(), [&](const Taxpayer& t) {
            return (t.code.isEmpty() ? QStringLiteral("#") + t.keys.section(QLatin1Char(','), 0, 0) : t.code) == id;
        });
        // The first own firm of a taxpayer sets the short name; later ones add only their keys.
        if (it == out.end()) out.push_back({key, name, code});
        else it->keys += QLatin1Char(',') + key;
    }
    return out;
}

// The file J0215101 of a taxpayer is asked for, its name proposed (and said in the title
// when the user chose several taxpayers); empty when the user chose none.
QString askZdiFile(const QString& firmName, bool several)
{
    const QString ext = QStringLiteral(".zdi");
    QFileDialog dialog(QApplication::activeWindow(), several ? QStringLiteral("Вкажіть файл для збереження: ") + firmName
                                                             : QStringLiteral("Вкажіть файл для збереження"));
    dialog.setObjectName(QStringLiteral("J0215101SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Файл (*") + ext + QStringLiteral(")"));
    // Qt expects the suffix without its dot, so ".zdi" is passed as "zdi".
    dialog.setDefaultSuffix(ext.mid(1));
    dialog.setDirectory(desktopFolder());
    // When nothing of the name is left as a file name, no name is proposed and the user types one.
    if (const QString proposed = core::MakeSafeFileName(firmName); !proposed.isEmpty()) dialog.selectFile(proposed + ext);
    if (core::execModal(dialog) != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.constFirst().isEmpty() || QFileInfo(chosen.constFirst()).isDir()) return QString();
    QString file = chosen.constFirst();
    // A second guard beside the default suffix: a name returned without an extension gets ".zdi",
    // while any other extension the user typed is kept.
    if (QFileInfo(file).suffix().isEmpty()) file += ext;
    return file;
}

} // namespace nalogregisters

using namespace nalogregisters;

void TReportsForm::NalogReportTemplateActionExecute()
{
    RunBuilder([this] {
        // The period, the version, the firms and the template are read from the controls here and
        // handed on as arguments, so RunNalogReport does not look at those controls.
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        RunNalogReport(d->nalogVersionGB->ItemIndex(), d->reestrNalogAdditCB->isChecked(), from, to,
                       SelectedMyFirmValues(QStringLiteral("M_KEY_ID")), TemplateIdIfUsed());
    });
}

void TReportsForm::RunNalogReport(int item, bool additional, const QDate& dateFrom, const QDate& dateTo,
                                  const QString& myFirmKeys, int templateId)
{
    // Checked before the choice is made, so the requirement on the firms is the same for each
    // version. The methods below check again because they can also be called on their own.
    const QString keys = registers::RequiredMyFirmKeys(myFirmKeys);
    // The number is the position in nalogVersionGB, so the entries there and the cases here must
    // be changed together. Versions 3 and 4 run the same method: 3 passes the template, and a
    // report template then prints the appendix, while 4 passes 0 and goes on to the file. An index
    // outside 0 to 5 does nothing.
    switch (item) {
    case 0: BuildReceivedNalogRegister(keys, additional, dateFrom, dateTo, templateId); break;
    case 1: BuildIssuedNalogRegister(keys, additional, dateFrom, dateTo, templateId); break;
    case 2:
        // The appendix is a taxpayer's: one for each taxpayer chosen.
        for (const Taxpayer& t : taxpayersOf(keys)) {
            // The current heading is copied and given this taxpayer's firms. The scope object must
            // live until the build below returns, so it belongs inside the loop, one for each
            // taxpayer.
            reports::ReportHeading heading = reports::CurrentReportHeading();
            reports::StateOwnFirms(heading, t.keys);
            const reports::ReportHeadingScope own(heading);
            BuildNalogAppendix5Detailed(t.keys, templateId, dateFrom, dateTo);
        }
        break;
    case 3: WriteNalogRegisterJ0215101(keys, templateId, dateFrom, dateTo); break;
    case 4: WriteNalogRegisterJ0215101(keys, 0, dateFrom, dateTo); break;
    case 5: WriteNalogRegisterTextFiles(keys, 0, dateFrom, dateTo); break;
    default: break;
    }
}

void TReportsForm::BuildIssuedNalogRegister(const QString& keys, bool additional, const QDate& dateFrom,
                                            const QDate& dateTo, int templateId)
{
    Q_UNUSED(additional);
    const QString k = registers::RequiredMyFirmKeys(keys);
    db::Query& rq1 = D1->RQ1();
    RemoveScrollHandler();
    // RQ1 and RQ2 are obtained from D1 and used again by each report here, so both are reset
    // before new SQL is set, even though this register fills only RQ1.
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(QStringLiteral("SELECT MF.*, N.*, F.*, ") + issuedColumns() + issuedFromWhere(k));
    setRange(rq1, QStringLiteral("N_DDATE1"), QStringLiteral("N_DDATE2"), dateFrom, dateTo);
    rq1.open();
    // A report template goes straight to RunFastReport. Another kind of template, or 0 for none,
    // goes through the print dialog, which is also told the key column of the rows. Just the
    // template's number is passed, so RQ1 has to be open by now.
    if (templateId != 0 && D1->IsFastReportTemplate(templateId)) RunFastReport(templateId);
    else RunThroughPrintDialog(templateId, QStringLiteral("N_KEY_ID"));
}

void TReportsForm::BuildReceivedNalogRegister(const QString& keys, bool additional, const QDate& dateFrom,
                                              const QDate& dateTo, int templateId)
{
    Q_UNUSED(additional);
    const QString k = registers::RequiredMyFirmKeys(keys);
    db::Query& rq1 = D1->RQ1();
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    // Sorted by the date of receipt, then by invoice date and number. The parameter names given to
    // receivedFromWhere are repeated in setRange below and must match.
    rq1.setSql(QStringLiteral("SELECT MF.*, N.*, F.*, ") + receivedColumns() +
               receivedFromWhere(k, QStringLiteral("NIN_DDATE1"), QStringLiteral("NIN_DDATE2"),
                                 QStringLiteral("NIN_DDATE_RECEIVED,NIN_DDATE, NIN_NUMBER ")));
    setRange(rq1, QStringLiteral("NIN_DDATE1"), QStringLiteral("NIN_DDATE2"), dateFrom, dateTo);
    rq1.open();
    // The same choice as for issued invoices, with NIN_KEY_ID as the key column.
    if (templateId != 0 && D1->IsFastReportTemplate(templateId)) RunFastReport(templateId);
    else RunThroughPrintDialog(templateId, QStringLiteral("NIN_KEY_ID"));
}

void TReportsForm::BuildNalogAppendix5Detailed(const QString& keys, int templateId, const QDate& dateFrom,
                                               const QDate& dateTo)
{
    const QString k = registers::RequiredMyFirmKeys(keys);
    // Only a report template shows this breakdown: without one nothing opens.
    if (templateId == 0 || !D1->IsFastReportTemplate(templateId)) {
        // This comes before any query is reset, so a refusal leaves RQ1 and RQ2 as they were. The
        // message has been shown by the time AbortError is thrown.
        core::messageDlg(QStringLiteral("Для цього звіту виберіть шаблон звіту."), core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    // Builds a sum over the invoices to non-payers. It has no link to the outer row, so each row
    // of the result carries the same two totals as F1 and F2. The firms, flags and dates must stay
    // in step with the outer query, or the totals and the rows would cover different invoices.
    const auto nonPayers = [&k](const char* alias, const char* column) {
        const QString a = QString::fromLatin1(alias);
        return QStringLiteral("(SELECT SUM(") + a + QLatin1Char('.') + QString::fromLatin1(column) +
               QStringLiteral(") FROM NALOG ") + a + QStringLiteral("  WHERE (") + a + QStringLiteral(".N_VAT_PAYER=0) AND  (") +
               a + QStringLiteral(".N_MF_ID IN (") + k + QStringLiteral(")) AND  (") + a +
               QStringLiteral(".N_ACTIVE=-1) AND  (") + a + QStringLiteral(".N_IS_TEMPLATE=0) AND  (") + a +
               QStringLiteral(".N_IS_DELETED=0) AND  (") + a + QStringLiteral(".N_IS_KOREG=0) AND  (") + a +
               QStringLiteral(".N_DDATE>=:N_DDATE1) AND  (") + a + QStringLiteral(".N_DDATE<=:N_DDATE2) )");
    };
    db::Query& rq1 = D1->RQ1();
    db::Query& rq2 = D1->RQ2();
    RemoveScrollHandler();
    D1->ResetQuery(rq2);
    D1->ResetQuery(rq1);
    // One row for each invoice, unlike the query for J0215101, which adds them up by buyer. The
    // buyer's F_B_NALOG is named FIRM1 here and the seller's FIRM2 in RQ2, which keeps the two
    // sides apart.
    rq1.setSql(QStringLiteral("SELECT MF.*, N.*, F.*,  F.F_B_NALOG as FIRM1, ") + nonPayers("N1", "N_TOTAL_NET") +
               QStringLiteral(" AS F1, ") + nonPayers("N2", "N_VAT") +
               QStringLiteral(" AS F2 FROM NALOG N  LEFT JOIN FIRM_VIEW F ON (N.N_F_ID=F.F_KEY_ID)  LEFT JOIN MY_FIRM MF "
                              "ON (N.N_MF_ID=M_KEY_ID)  WHERE   (N.N_MF_ID IN (") +
               k +
               QStringLiteral(")) AND  (N.N_VAT_PAYER=-1) AND  (N.N_ACTIVE=-1) AND  (N.N_IS_TEMPLATE=0) AND  "
                              "(N.N_IS_DELETED=0) AND  (N.N_IS_KOREG=0) AND  (N.N_DDATE>=:N_DDATE1) AND  "
                              "(N.N_DDATE<=:N_DDATE2)  ORDER BY N_ROW_ID "));
    // The date parameters occur in both subqueries and in the outer condition; they share their
    // names, so one call covers them.
    setRange(rq1, QStringLiteral("N_DDATE1"), QStringLiteral("N_DDATE2"), dateFrom, dateTo);
    rq1.open();
    rq2.setSql(QStringLiteral("SELECT MF.*, N.*, F.* ,  F.F_B_NALOG as FIRM2 FROM NALOGIN N  LEFT JOIN FIRM_VIEW F ON "
                              "(N.NIN_F_ID=F.F_KEY_ID)  LEFT JOIN MY_FIRM MF ON(N.NIN_MF_ID=MF.M_KEY_ID)  WHERE  "
                              "(N.NIN_MF_ID IN (") +
               k +
               QStringLiteral(")) AND  (N.NIN_ACTIVE=-1) AND  (N.NIN_VAT_PAYER=-1) AND  (N.NIN_IS_TEMPLATE=0) AND  "
                              "(N.NIN_IS_DELETED=0) AND  (N.NIN_IS_KOREG=0) AND  (N.NIN_DDATE_RECEIVED>=:NIN_DDATE1) "
                              "AND  (N.NIN_DDATE_RECEIVED<=:NIN_DDATE2)  ORDER BY NIN_DDATE, NIN_NUMBER "));
    // Despite their names these parameters bound the date of receipt; the invoice date serves for
    // sorting.
    setRange(rq2, QStringLiteral("NIN_DDATE1"), QStringLiteral("NIN_DDATE2"), dateFrom, dateTo);
    rq2.open();
    // Runs last because the breakdown needs both sides: issued invoices in RQ1 and received ones
    // in RQ2.
    RunFastReport(templateId);
}

QStringList TReportsForm::WriteNalogRegisterJ0215101(const QString& keys, int templateId, const QDate& dateFrom,
                                                     const QDate& dateTo)
{
    const QList<Taxpayer> taxpayers = taxpayersOf(registers::RequiredMyFirmKeys(keys));
    // The file (or the appendix printed from it) of one taxpayer, under its name and code.
    const auto ofTaxpayer = [&](const QString& k, const QString& shortName) -> QString {
        // Returns the path of the written file, or an empty text when a report template was
        // printed instead. AbortError means that the user chose no file; the loop at the end
        // relies on telling these two apart.
        db::Query& rq1 = D1->RQ1();
        db::Query& rq2 = D1->RQ2();
        RemoveScrollHandler();
        D1->ResetQuery(rq2);
        D1->ResetQuery(rq1);
        // Starts in the middle of a condition: the caller writes "(" and the alias before it. Each
        // %1 is filled with the same alias by one arg call, so for N1 the result begins
        // (N1.N_VAT_PAYER=0) AND (N1.N_MF_ID IN (. The keys are numbers and commas, so they bring
        // in no "%" of their own.
        const QString common = QStringLiteral(".N_VAT_PAYER=0) AND  (%1.N_MF_ID IN (") + k +
                               QStringLiteral(")) AND  (%1.N_ACTIVE=-1) AND  (%1.N_IS_TEMPLATE=0) AND  (%1.N_IS_DELETED=0) "
                                              "AND  (%1.N_IS_KOREG=0) AND  (%1.N_DDATE>=:N_DDATE1) AND  "
                                              "(%1.N_DDATE<=:N_DDATE2) ");
        // 1. The sums to non-payers, written with ".".
        const auto nonPayerSum = [&](const char* alias, const char* column) {
            const QString a = QString::fromLatin1(alias);
            rq1.setSql(QStringLiteral("SELECT SUM(") + a + QLatin1Char('.') + QString::fromLatin1(column) +
                       QStringLiteral(") FROM NALOG ") + a + QStringLiteral("  WHERE (") + a + common.arg(a));
            setRange(rq1, QStringLiteral("N_DDATE1"), QStringLiteral("N_DDATE2"), dateFrom, dateTo);
            rq1.open();
            const db::Field f = rq1.field(0);
            // SUM over no rows is NULL, and here it must become "0": the text is put into the next
            // query as a number, where an empty text would break the SQL.
            const QString text = f.isNull() ? QStringLiteral("0") : platform::ShortestDecimalText(f.asFloat());
            // The text is taken before the reset, and the reset frees RQ1 for the second sum and
            // then for the rows by buyer.
            D1->ResetQuery(rq1);
            return text;
        };
        // Both sums serve twice, as literals in the SELECT below and as R01G3 and R01G4 in the
        // file. The decimal point matters in the first use: with a comma, 10,5 would be read as
        // two columns.
        const QString s1 = nonPayerSum("N1", "N_TOTAL_NET");
        const QString s2 = nonPayerSum("N2", "N_VAT");
        // 3. Issued to payers, by buyer; the printed form names the buyer and counts its invoices.
        // One row a buyer: the own firms of one taxpayer (of several periods) are one.
        rq1.setSql(QStringLiteral("SELECT MIN(M_CODE) AS M_CODE, MIN(M_LNAME) AS M_LNAME, MIN(M_NALOG) AS M_NALOG, "
                                  "MIN(M_SVID_NO) AS M_SVID_NO, MIN(M_BUCH) AS M_BUCH, MIN(M_DIR) AS M_DIR,  "
                                  "F.F_B_NALOG as FIRM1, ") + s1 +
                   QStringLiteral(" as F1, ") + s2 +
                   QStringLiteral(" as F2,  SUM(N.N_TOTAL_NET)  as N_TOTAL_NET,  SUM(N.N_VAT)  as N_VAT,  MIN(F.F_SNAME) "
                                  "as F_SNAME,  MIN(F.F_LNAME) as F_LNAME,  COUNT(N.N_KEY_ID) as N_COUNT,  "
                                  "MIN(N.N_DDATE) as N_DDATE_FIRST,  MAX(N.N_DDATE) as N_DDATE FROM NALOG N  LEFT "
                                  "JOIN FIRM_VIEW F ON (N.N_F_ID=F.F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (N.N_MF_ID=M_KEY_ID)  "
                                  "WHERE   (N.N_MF_ID IN (") +
                   k +
                   QStringLiteral(")) AND  (N.N_VAT_PAYER=-1) AND  (N.N_ACTIVE=-1) AND  (N.N_IS_TEMPLATE=0) AND  "
                                  "(N.N_IS_DELETED=0) AND  (N.N_IS_KOREG=0) AND  (N.N_DDATE>=:N_DDATE1) AND  "
                                  "(N.N_DDATE<=:N_DDATE2)  group by F.F_B_NALOG "));
        // Buyers are grouped by F_B_NALOG, so several firm records with the same value make one
        // row. The remaining columns go through MIN, MAX, SUM or COUNT because a grouped query
        // cannot return them bare. F1 and F2 are plain numbers here, so the dates are needed just
        // in the outer condition.
        setRange(rq1, QStringLiteral("N_DDATE1"), QStringLiteral("N_DDATE2"), dateFrom, dateTo);
        rq1.open();
        // 4. Received from payers, by seller, with the latest date of receipt: the month and
        // year the period counts them in.
        rq2.setSql(QStringLiteral("SELECT  F.F_B_NALOG as FIRM2,  MAX(N.NIN_DDATE)  as NIN_DDATE,  MAX(N.NIN_DDATE_SELL)  "
                                  "as NIN_DDATE_SELL,  MAX(N.NIN_DDATE_RECEIVED)  as NIN_DDATE_RECEIVED,  "
                                  "SUM(N.NIN_TOTAL_NET)  as NIN_TOTAL_NET,  SUM(N.NIN_VAT)  as NIN_VAT,  MIN(F.F_SNAME) as "
                                  "F_SNAME,  MIN(F.F_LNAME) as F_LNAME,  COUNT(N.NIN_KEY_ID) as NIN_COUNT FROM NALOGIN N  LEFT "
                                  "JOIN FIRM_VIEW F ON (N.NIN_F_ID=F.F_KEY_ID)  LEFT JOIN MY_FIRM MF "
                                  "ON(N.NIN_MF_ID=MF.M_KEY_ID)  WHERE  (N.NIN_MF_ID IN (") +
                   k +
                   QStringLiteral(")) AND  (N.NIN_ACTIVE=-1) AND  (N.NIN_VAT_PAYER=-1) AND  (N.NIN_IS_TEMPLATE=0) AND  "
                                  "(N.NIN_IS_DELETED=0) AND  (N.NIN_IS_KOREG=0) AND  "
                                  "(N.NIN_DDATE_RECEIVED>=:NIN_DDATE_RECEIVED1) AND  "
                                  "(N.NIN_DDATE_RECEIVED<=:NIN_DDATE_RECEIVED2)  group by F.F_B_NALOG "));
        // RQ2 uses parameter names of its own, and the date of receipt decides which invoices
        // belong to the period.
        setRange(rq2, QStringLiteral("NIN_DDATE_RECEIVED1"), QStringLiteral("NIN_DDATE_RECEIVED2"), dateFrom, dateTo);
        rq2.open();
        // 2.
        if (templateId != 0 && D1->IsFastReportTemplate(templateId)) {
            // Printing needs both queries, so it waits until they are open. The empty result tells
            // the loop below that there is no file to list, and it goes on to the next taxpayer.
            RunFastReport(templateId);
            return QString();
        }
        // 3. The lines.
        const qint64 length = dateFrom.daysTo(dateTo);
        // The kind of period is told from its length alone. daysTo leaves out the first day: 1 to
        // 31 March gives 30, and February gives 27 or 28. Full quarters give 89 to 91 and full
        // half-years 180 to 183, so each range has a little room. Any other length is written as a
        // year.
        QString period;
        int year = dateFrom.year();
        if (length >= 27 && length <= 31) {
            const int m = dateFrom.month();
            // Months take a single character: March is "M3", October "MA" and December "MC".
            period = QStringLiteral("M") + (m <= 9 ? QString::number(m) : QString(QChar(u'A' + (m - 10))));
        } else if (length >= 88 && length <= 93) {
            // Integer division gives the quarter of the first month: April is (4+2)/3 = 2,
            // December (12+2)/3 = 4.
            period = QStringLiteral("Q") + QString::number((dateFrom.month() + 2) / 3);
        } else if (length >= 178 && length <= 186) {
            // January gives (1+5)/6 = 1 and July (7+5)/6 = 2.
            period = QStringLiteral("H") + QString::number((dateFrom.month() + 5) / 6);
        } else {
            // A year is named after the end of the period, while the shorter periods keep the year
            // of their start. 1 January to 31 December 2010 has length 364 and gives "Y2010".
            year = dateTo.year();
            period = QStringLiteral("Y") + QString::number(year);
        }
        QString firmName, firmCode;
        {
            auto firm = D1->NewQuery();
            firm->setSql(QStringLiteral("SELECT M_LNAME, M_CODE FROM MY_FIRM WHERE M_KEY_ID=:M_KEY_ID"));
            // The first key stands for the taxpayer, the same firm whose short name is proposed
            // for the file.
            firm->setParam(QStringLiteral("M_KEY_ID"), k.section(QLatin1Char(','), 0, 0).toInt());
            firm->open();
            // With no record both texts stay empty, and their lines are still written with nothing
            // after the "=".
            if (!firm->isEmpty()) {
                firmName = firm->field(QStringLiteral("M_LNAME")).asString();
                firmCode = firm->field(QStringLiteral("M_CODE")).asString();
            }
        }
        // The head of the file comes before the groups. The firm's code goes into two fields, and
        // the sums to non-payers are the same texts that went into the query.
        QStringList lines{QStringLiteral("PerType=") + period,
                          QStringLiteral("Year=") + QString::number(year),
                          QStringLiteral("Encoding=ANSI"),
                          QStringLiteral("J0215101.FIRM_NAME=") + firmName,
                          QStringLiteral("J0215101.FIRM_EDRPOU=") + firmCode,
                          QStringLiteral("J0215101.FIRM_YO=") + firmCode,
                          QStringLiteral("J0215101.R01G3=") + s1,
                          QStringLiteral("J0215101.R01G4=") + s2};
        // The same text opens a group and, with " END" added, closes it, so the two lines cannot
        // drift apart.
        const QString group1 = QStringLiteral("GROUP \"J0215101.1\""), group2 = QStringLiteral("GROUP \"J0215101.2\"");
        lines << group1;
        // Rows are numbered from 1 within each group, which is why the counter is set back before
        // the second one.
        int i = 1;
        for (rq1.first(); !rq1.eof(); rq1.next(), ++i)
            lines << QStringLiteral("{") << QStringLiteral("J0215101.TAB1_A1=") + QString::number(i)
                  << QStringLiteral("J0215101.TAB1_A2=") + rq1.field(QStringLiteral("FIRM1")).asString()
                  << QStringLiteral("J0215101.TAB1_A3=") + zdiNumber(rq1.field(QStringLiteral("N_TOTAL_NET")))
                  << QStringLiteral("J0215101.TAB1_A4=") + zdiNumber(rq1.field(QStringLiteral("N_VAT")))
                  << QStringLiteral("}");
        lines << group1 + QStringLiteral(" END") << group2;
        i = 1;
        for (rq2.first(); !rq2.eof(); rq2.next(), ++i) {
            // The date is present in each row: the query compares NIN_DDATE_RECEIVED with both
            // bounds, and rows where it is NULL do not pass. Invoices of one seller received on 5
            // and 20 March 2010 give the latest date, written as month 3 and year 2010 without
            // padding.
            const QDate received = rq2.field(QStringLiteral("NIN_DDATE_RECEIVED")).asDate();
            lines << QStringLiteral("{") << QStringLiteral("J0215101.TAB2_A1=") + QString::number(i)
                  << QStringLiteral("J0215101.TAB2_A2=") + rq2.field(QStringLiteral("FIRM2")).asString()
                  << QStringLiteral("J0215101.TAB2_A3=") + QString::number(received.month())
                  << QStringLiteral("J0215101.TAB2_B3=") + QString::number(received.year())
                  << QStringLiteral("J0215101.TAB2_A4=") + zdiNumber(rq2.field(QStringLiteral("NIN_TOTAL_NET")))
                  << QStringLiteral("J0215101.TAB2_A5=") + zdiNumber(rq2.field(QStringLiteral("NIN_VAT")))
                  << QStringLiteral("}");
        }
        lines << group2 + QStringLiteral(" END");
        // A character the code page cannot hold stops here, before the question.
        const QByteArray bytes = platform::EncodeText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                                      platform::CodePage::Ansi);
        // 4, 5.
        const QString file = askZdiFile(shortName, taxpayers.size() > 1);
        // Turns a cancelled question into AbortError, since an empty result already means that the
        // appendix was printed.
        if (file.isEmpty()) throw AbortError();
        writeWhole(file, bytes);
        return file;
    };
    QStringList written;
    for (const Taxpayer& t : taxpayers) {
        // A fresh copy for each taxpayer, so firms stated for one are not carried over to the
        // next. The scope covers both the printing and the writing.
        reports::ReportHeading heading = reports::CurrentReportHeading();
        reports::StateOwnFirms(heading, t.keys);
        const reports::ReportHeadingScope own(heading);
        try {
            // A printed appendix returns an empty path and is left out of the list. Errors other
            // than AbortError leave the method, while files already written stay on the disk.
            if (const QString file = ofTaxpayer(t.keys, t.shortName); !file.isEmpty()) written << file;
        } catch (const AbortError&) {
            // A file the user chose none for ends the run: those written stay written.
            break;
        }
    }
    return written;
}

QStringList TReportsForm::WriteNalogRegisterTextFiles(const QString& keys, int templateId, const QDate& dateFrom,
                                                      const QDate& dateTo)
{
    const QList<Taxpayer> taxpayers = taxpayersOf(registers::RequiredMyFirmKeys(keys));
    // 1.
    QString start = QStringLiteral("1");
    // Asked once for all taxpayers, before any query is touched. Without D2, or when the user
    // cancels, the result is an empty list and nothing is written.
    if (!D2 || !D2->AssistQueryDlg(QStringLiteral("Номер п/п"), QStringLiteral("Введіть стартовий номер"), start))
        return {};
    bool numeric = false;
    // toInt gives 0 for text that is not a number, so the flag is needed to tell the two apart:
    // "0" starts at 0, "abc" starts at 1.
    int first = start.trimmed().toInt(&numeric);
    if (!numeric) first = 1;
    // Each taxpayer's registers are its files, named after it (and its code, where two
    // taxpayers share a name); every file is made before any is written.
    QList<std::pair<QString, QByteArray>> files;
    for (const Taxpayer& t : taxpayers) {
        const QString k = t.keys;
        // 2.
        db::Query& rq1 = D1->RQ1();
        db::Query& rq2 = D1->RQ2();
        RemoveScrollHandler();
        D1->ResetQuery(rq2);
        D1->ResetQuery(rq1);
        // T_CODE turns the document type into a number, and a type that is missing or not listed
        // counts as 1, like 'ПН'. The issued and received lists differ: 9 is 'ПП' here and 'ЧКУ'
        // below, so one cannot stand in for the other. KOREG_SIGN is 1 for an invoice with
        // N_IS_KOREG -1 and NULL otherwise.
        rq1.setSql(QStringLiteral("SELECT MF.*, N.*, F.*,  case N.N_DOC_TYPE when 'ПН' then 1 when 'ВМД' then 2 when 'ПНУ' "
                                  "then 5 when 'РК' then 6 when 'РКУ' then 7 when 'ВМДУ' then 8 when 'ПП' then 9 when 'ППУ' "
                                  "then 10 when 'ЗЦ' then 11 when 'ЗЦУ' then 12 else 1 end AS T_CODE,  case N.N_IS_KOREG "
                                  "when -1 then 1 else null end AS KOREG_SIGN, ") +
                   issuedColumns() + issuedFromWhere(k));
        setRange(rq1, QStringLiteral("N_DDATE1"), QStringLiteral("N_DDATE2"), dateFrom, dateTo);
        rq1.open();
        // Received documents have their own list of types, with codes up to 19. The rows are
        // sorted by invoice date and number, whereas the printed register puts the date of receipt
        // first.
        rq2.setSql(QStringLiteral("SELECT MF.*, N.*, F.*,  case N.NIN_DOC_TYPE when 'ПН' then 1 when 'ВМД' then 2 when 'ЧК' "
                                  "then 3 when 'ПНУ' then 5 when 'РК' then 6 when 'РКУ' then 7 when 'ВМДУ' then 8 when 'ЧКУ' "
                                  "then 9 when 'ТК' then 10 when 'ТКУ' then 11 when 'ГР' then 12 when 'ГРУ' then 13 when "
                                  "'ПЗ' then 14 when 'ПЗУ' then 15 when 'ПО' then 16 when 'ПОУ' then 17 when 'ЗП' then 18 "
                                  "when 'ЗПУ' then 19 else 1 end AS T_CODE,  case N.NIN_IS_KOREG when -1 then 1 else null "
                                  "end AS KOREG_SIGN, ") +
                   receivedColumns() +
                   receivedFromWhere(k, QStringLiteral("NIN_DDATE_RECEIVED1"), QStringLiteral("NIN_DDATE_RECEIVED2"),
                                     QStringLiteral("NIN_DDATE, NIN_NUMBER ")));
        setRange(rq2, QStringLiteral("NIN_DDATE_RECEIVED1"), QStringLiteral("NIN_DDATE_RECEIVED2"), dateFrom, dateTo);
        rq2.open();
        // 3.
        if (templateId != 0 && D1->IsFastReportTemplate(templateId)) {
            // RunNalogReport passes 0 as the template, so from there the run goes on to the files.
            RunFastReport(templateId);
            return {};
        }
        // 4, 5. Both files are made whole before either is written.
        const auto encodeLine = [](const QString& line, const QString& number, const QDate& date) {
            // Look-alikes are put in before the check, so the error is raised just for a character
            // that neither the table nor the code page covers. The line end is added here, which
            // makes each encoded line complete.
            const QString text = oemLookAlikes(line) + QStringLiteral("\r\n");
            // The number and date are passed in so that the message can name the invoice to
            // correct. The exception leaves before the writing loop at the end, so no file of any
            // taxpayer has been written by then.
            const QString bad = platform::FirstUnencodable(text, platform::CodePage::Oem);
            if (!bad.isEmpty())
                throw VedError(QStringLiteral("Символ \"") + bad +
                               QStringLiteral("\" не можна записати у файл реєстру для \"БЕСТ-ЗВІТ\" (кодова сторінка "
                                              "866). Податкова накладна № ") +
                               number + QStringLiteral(" від ") + date.toString(QStringLiteral("dd.MM.yyyy")) +
                               QStringLiteral(". Файли не записані."));
            return platform::EncodeText(text, platform::CodePage::Oem);
        };
        // Cuts the firm's name to its first 200 characters; shorter names stay whole.
        const auto name = [](const db::Field& f) { return f.asString().left(200); };
        QByteArray issued, received;
        // Issued and received rows are counted separately, and each taxpayer starts again from the
        // same number: with 5 entered, each of the files begins at 5.
        int n = first;
        for (rq1.first(); !rq1.eof(); rq1.next(), ++n) {
            const auto f = [&rq1](const char* c) { return rq1.field(QString::fromLatin1(c)); };
            // Sixteen fields known by their position alone, so none may be dropped or moved. The
            // constant zeros hold places for which the query has no column, and a rate that does
            // not apply appears as "0,00".
            const QStringList fields{QString::number(n),         txtDate(f("N_DDATE")),     f("N_NUMBER").asString(),
                                     name(f("F_LNAME")),          f("F_B_NALOG").asString(), txtMoney(f("NETVAT_TOTAL")),
                                     txtMoney(f("F7F")),          txtMoney(f("F8F")),        txtMoney(f("F9F")),
                                     txtMoney(f("F10F")),         txtMoney(f("F11F")),       QStringLiteral("0"),
                                     QStringLiteral("0"),         f("KOREG_SIGN").asString(), f("T_CODE").asString(),
                                     f("N_DOC_TYPE").asString()};
            issued += encodeLine(fields.join(QLatin1Char('|')), f("N_NUMBER").asString(), f("N_DDATE").asDate());
        }
        n = first;
        for (rq2.first(); !rq2.eof(); rq2.next(), ++n) {
            const auto f = [&rq2](const char* c) { return rq2.field(QString::fromLatin1(c)); };
            // Twenty fields, again by position. The second is the date of receipt and the last the
            // invoice date, and the list carries the three further rate columns F12F to F14F that
            // issued invoices do not have.
            const QStringList fields{QString::number(n),
                                     txtDate(f("NIN_DDATE_RECEIVED")),
                                     f("NIN_NUMBER").asString(),
                                     name(f("F_LNAME")),
                                     f("F_B_NALOG").asString(),
                                     txtMoney(f("NETVAT_TOTAL")),
                                     txtMoney(f("F7F")),
                                     txtMoney(f("F8F")),
                                     txtMoney(f("F9F")),
                                     txtMoney(f("F10F")),
                                     txtMoney(f("F11F")),
                                     txtMoney(f("F12F")),
                                     txtMoney(f("F13F")),
                                     txtMoney(f("F14F")),
                                     QStringLiteral("0"),
                                     QStringLiteral("0"),
                                     f("KOREG_SIGN").asString(),
                                     f("T_CODE").asString(),
                                     f("NIN_DOC_TYPE").asString(),
                                     txtDate(f("NIN_DDATE"))};
            // The message of a failed line gets the invoice date, not the date of receipt that
            // stands second in the line.
            received += encodeLine(fields.join(QLatin1Char('|')), f("NIN_NUMBER").asString(), f("NIN_DDATE").asDate());
        }
        // The count includes the taxpayer itself, so a name is shared from two on. Two taxpayers
        // named Alfa with codes 111 and 222 get the bases Alfa_111 and Alfa_222, which keeps the
        // second from replacing the files of the first; a name that occurs once goes without the
        // code.
        const bool shared = std::count_if(taxpayers.cbegin(), taxpayers.cend(),
                                          [&t](const Taxpayer& o) { return o.shortName == t.shortName; }) > 1;
        const QString base = desktopFolder() + QLatin1Char('/') +
                             core::MakeSafeFileName(shared ? t.shortName + QLatin1Char('_') + t.code : t.shortName);
        files.push_back({base + QStringLiteral("_вид.txt"), issued});
        files.push_back({base + QStringLiteral("_отрим.txt"), received});
    }
    QStringList written;
    for (const auto& [file, bytes] : files) {
        // An error here leaves the method at once: the file that failed keeps its earlier content,
        // those written before it stay, and the rest are not attempted.
        writeWhole(file, bytes);
        written << file;
    }
    return written;
}
