// The counterparty reports of the reports window ("Фірми: каталог та звірка"): the phone
// book as one list or by groups, the reconciliation act with one counterparty, and the
// settlements with buyers (account 361).
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"

#include "core/controls/DBControls.h"
#include "core/data/ProgramClock.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/window/ReportControls.h"
#include "reports/window/SettlementStatement.h"

#include <QGroupBox>
#include <QLineEdit>

using namespace reportswin;

namespace {

// The report is empty: the user is told, the build ends.
[[noreturn]] void reportIsEmpty()
{
    core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Error, core::mbOK);
    throw AbortError();
}

QString sqlQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The own firms' keys as the statement may hold them: whole numbers only.
QString keyListOf(const QString& keys)
{
    QStringList out;
    for (const QString& item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = item.trimmed().toInt(&ok);
        if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Невірний список наших фірм: ") + keys);
        out << QString::number(key);
    }
    return out.join(QLatin1Char(','));
}

// One sum of a counterparty's documents of one table over the own firms in the range
// DATE1..DATE2; templates are model documents, not movements. The documents are found by
// the counterparty's index alone: those of the own firm and of the date each hold most rows
// of the table, and combined with it ("+0" keeps the database from them) every counterparty
// would read them whole.
QString settlementSum(const char* table, const char* alias, const char* prefix, bool hasTemplates,
                      const QString& myFirmKeys)
{
    const QString a = QString::fromLatin1(alias);
    const QString p = a + QLatin1Char('.') + QString::fromLatin1(prefix);
    QString sql = QStringLiteral("(select coalesce(sum(") + p + QStringLiteral("TOTAL),0) from ") +
                  QString::fromLatin1(table) + QLatin1Char(' ') + a + QStringLiteral(" where ") + p +
                  QStringLiteral("F_ID=F.F_KEY_ID and  ") + p + QStringLiteral("MF_ID+0 in (") + myFirmKeys +
                  QStringLiteral(") and  ") + p + QStringLiteral("DDATE+0>=:DATE1 and  ") + p +
                  QStringLiteral("DDATE+0<=:DATE2 and  ") + p + QStringLiteral("IS_DELETED=0 and  ") + p +
                  QStringLiteral("ACTIVE=-1");
    if (hasTemplates) sql += QStringLiteral(" and  ") + p + QStringLiteral("IS_TEMPLATE=0");
    return sql + QLatin1Char(')');
}

} // namespace

void TReportsForm::CompanyReportGBClick()
{
    ReloadFirmLookup();
    d->firmSearchGB->setVisible(d->companyReportGB->ItemIndex() == 2);
    UpdateFilterPanels();
}

void TReportsForm::ReloadFirmLookup()
{
    db::Query* firms = FirmLookupQuery();
    if (!D1 || !firms) return;
    D1->OpenFirmList(*firms, Context());
    if (!firms->isOpen()) firms->open();
    firms->fetchAll();
    d->firmsLookupCB->SetListTable(QStringLiteral("FIRM"));
    d->firmsLookupCB->LoadList(*firms, QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"));
    d->firmsLookupCB->SetDataSource(d->ri);
}

void TReportsForm::FirmReportTemplateActionExecute()
{
    const int item = d->companyReportGB->ItemIndex();
    switch (item) {
    case 0:
    case 1:
        RunFirmCatalogue(item, TemplateIdIfUsed());
        break;
    case 2:
        RunBuilder([&] {
            const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
            bool one = false;
            const int myFirm = SelectedMyFirmValues(QStringLiteral("M_KEY_ID")).toInt(&one);
            BuildReconciliationAct(d->ri->asInteger(QStringLiteral("FirmId")), one ? myFirm : 0, from, to,
                                   TemplateIdIfUsed());
        });
        break;
    case 3:
        RunBuilder([&] {
            const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
            BuildCustomerSettlements(SelectedMyFirmValues(QStringLiteral("M_KEY_ID")), TemplateIdIfUsed(), from, to);
        });
        break;
    default:
        break;
    }
}

// --- the catalogue ---------------------------------------------------------------------------

void TReportsForm::RunFirmCatalogue(int item, int templateId)
{
    RunBuilder([&] {
        OpenFirmListQuery(item);
        // RQ2 follows RQ1 while this report runs, and no longer.
        struct HandlerScope {
            TReportsForm* form;
            ~HandlerScope() { form->RemoveScrollHandler(); }
        } scope{this};
        if (templateId != 0) RunFastReport(templateId, QStringLiteral("Каталог фірм"));
        else ExportFirmCatalogue(item);
    });
}

void TReportsForm::OpenFirmListQuery(int item)
{
    db::Query& rq1 = D1->RQ1();
    db::Query& rq2 = D1->RQ2();
    RemoveScrollHandler();
    D1->ResetQuery(rq2);
    D1->ResetQuery(rq1);
    rq1.setSql(item == 1
                   ? QStringLiteral(
                         "SELECT * FROM FIRM F  LEFT JOIN FIRM_BANK ON F_KEY_ID=FB_F_ID and FB_MAIN_BANK=-1 LEFT JOIN "
                         "FIRM_CONTACT ON F_KEY_ID=FC_F_ID and FC_MAIN_CONTACT=-1 LEFT JOIN TBL_GRP TG ON "
                         "(TG_MASTER_ID=F_KEY_ID) AND (TG_MASTER_TABLE='FIRM')  LEFT JOIN GRP G ON (TG_GRP_ID=G_KEY_ID)  "
                         "LEFT JOIN USERS U ON (F_MASTER_USER=U_KEY_ID)  LEFT JOIN TYPES ON (TP_KEY_ID=F_TYPE)  WHERE "
                         "F.F_IS_DELETED=0 ORDER BY G_SNAME COLLATE WIN1251_UA, F_SNAME COLLATE WIN1251_UA")
                   : QStringLiteral(
                         "SELECT * FROM FIRM LEFT JOIN FIRM_BANK ON F_KEY_ID=FB_F_ID and FB_MAIN_BANK=-1 LEFT JOIN "
                         "FIRM_CONTACT ON F_KEY_ID=FC_F_ID and FC_MAIN_CONTACT=-1 LEFT JOIN USERS ON "
                         "(F_MASTER_USER=U_KEY_ID)  LEFT JOIN TYPES ON (TP_KEY_ID=F_TYPE)  WHERE F_IS_DELETED=0 ORDER BY "
                         "F_SNAME COLLATE WIN1251_UA"));
    rq1.open();
    if (rq1.isEmpty()) {
        D1->ResetQuery(rq1);
        reportIsEmpty();
    }
    rq2.setSql(QStringLiteral("SELECT * FROM FIRM_CONTACT FC  WHERE FC.FC_F_ID=:F_KEY_ID ORDER BY FC.FC_CONTACT COLLATE WIN1251_UA"));
    rq2.setParam(QStringLiteral("F_KEY_ID"), rq1.field(QStringLiteral("F_KEY_ID")).asInteger());
    rq2.open();
    InstallScrollHandler([this](db::Query& q) { FirmListAfterScroll(q); });
}

void TReportsForm::FirmListAfterScroll(db::Query& rq1)
{
    db::Query& rq2 = D1->RQ2();
    rq2.setParam(QStringLiteral("F_KEY_ID"),
                 rq1.isEmpty() || rq1.eof() ? QVariant() : rq1.field(QStringLiteral("F_KEY_ID")).asVariant());
    D1->RefreshDataSet(&rq2);
}

void TReportsForm::ExportFirmCatalogue(int item)
{
    db::Query& rq1 = D1->RQ1();
    struct CloseAfter {
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};
    reports::ExcelExportArgs a;
    a.Title = core::TableCaption(QStringLiteral("FIRM"));
    a.FileName = a.Title;
    if (item == 1) {
        a.GroupCaptions = QStringList{QStringLiteral("Група")};
        a.GroupFields = QStringList{QStringLiteral("G_SNAME")};
    }
    a.MiddleCaptions = QStringList{QStringLiteral("Фірма"),  QStringLiteral("Контакт"), QStringLiteral("Тел."),
                                   QStringLiteral("Факс"),   QStringLiteral("Моб."),    QStringLiteral("E-mail"),
                                   QStringLiteral("Країна"), QStringLiteral("Тип"),     QStringLiteral("Відповідальний К")};
    a.MiddleFields = QStringList{QStringLiteral("F_SNAME"),        QStringLiteral("FC_CONTACT"), QStringLiteral("FC_TEL"),
                                 QStringLiteral("FC_FAX"),         QStringLiteral("FC_MOBILE"),  QStringLiteral("FC_EMAIL"),
                                 QStringLiteral("F_ADDR_COUNTRY"), QStringLiteral("TP_SNAME"),   QStringLiteral("U_SNAME")};
    for (int i = 0; i < a.GroupFields.size() + a.MiddleFields.size(); ++i) a.Formats << reports::keCellString;
    a.AutoFormatIndex = 14;
    ExportReportQuery(a);
}

// --- the reconciliation act ------------------------------------------------------------------

void TReportsForm::BuildReconciliationAct(int firmId, int myFirmId, const QDate& dateFrom, const QDate& dateTo,
                                          int templateId)
{
    // 1, 2. Who the act is between.
    if (firmId <= 0) {
        core::messageDlg(QStringLiteral("Виберіть фірму!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    if (myFirmId <= 0) {
        core::messageDlg(QStringLiteral("Виберіть одну нашу фірму!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    // The act is drawn up for the legal entity of the own firm: one never given is named,
    // and where it is given, rather than asking again for the firm already chosen.
    const int jur = D1->OwnFirmJurId(myFirmId);
    if (jur <= 0) {
        const QString name = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirmId},
                                             QStringLiteral("M_SNAME"), false);
        core::messageDlg(QStringLiteral("Для нашої фірми «") + name.trimmed() +
                             QStringLiteral("» не вказано юридичну фірму, а акт звірки складається по ній.\r\n"
                                            "Вкажіть її в картці нашої фірми: довідник «Наші фірми», сторінка "
                                            "«Реквізити», поле «Юр. фірма»."),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // 3. One row per movement of the procedure, with the counterparty, the own firm and its
    // main account, and the period as text. Beside the balance before the period (F6F,
    // F7F) each row carries its number (F17F, a number as the spreadsheet's other figures;
    // the template shows no 0 on the row of a period without movements), the balance after it (F10F, F11F), the period's turnovers (F12F, F13F),
    // the balance at its end (F14F, F15F), who owes whom (F16F) and how much (F18F): what
    // an act states besides its movements. The act's rows are no goods lines: the goods
    // quantity that tags a template's model row is empty.
    QStringList cases;
    for (const char* table :
         {"VYPISKA", "ACT", "RASHOD", "OPLATA", "ACTIN", "PRIHODIN", "KASIN", "KASOUT", "VOZVRATC", "VOZVRATP"})
        cases << QStringLiteral(" when ") + sqlQuoted(QString::fromLatin1(table)) + QStringLiteral(" then ") +
                     sqlQuoted(core::TableCaption(QString::fromLatin1(table)));
    const QString endText = sqlQuoted(core::ShortDateText(dateTo));
    const QString firmName = QStringLiteral("COALESCE(NULLIF(TRIM(F.F_LNAME), ''), F.F_SNAME)");
    const QString ownName = QStringLiteral("COALESCE(NULLIF(TRIM(M.M_LNAME), ''), M.M_SNAME)");
    const QString owes = QStringLiteral("case when COALESCE(GFS.DEBET_SALDO2,0) > 0 then ") +
                         sqlQuoted(QStringLiteral("Заборгованість ")) + QStringLiteral(" || ") + firmName +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(" перед ")) + QStringLiteral(" || ") + ownName +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(" на ")) + QStringLiteral(" || ") + endText +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(", грн")) +
                         QStringLiteral(" when COALESCE(GFS.CREDIT_SALDO2,0) > 0 then ") +
                         sqlQuoted(QStringLiteral("Заборгованість ")) + QStringLiteral(" || ") + ownName +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(" перед ")) + QStringLiteral(" || ") + firmName +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(" на ")) + QStringLiteral(" || ") + endText +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(", грн")) + QStringLiteral(" else ") +
                         sqlQuoted(QStringLiteral("Взаємної заборгованості на ")) + QStringLiteral(" || ") + endText +
                         QStringLiteral(" || ") + sqlQuoted(QStringLiteral(" немає")) + QStringLiteral(" end");
    db::Query& rq1 = D1->RQ1();
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(QStringLiteral("SELECT F.*, M.*, MB.*, GFS.*,  case when GFS.DOC_NAME is null then ") +
               sqlQuoted(QStringLiteral("Рухів за період немає")) + QStringLiteral(" else case GFS.DOC_NAME") +
               cases.join(QString()) +
               QStringLiteral(" else null end end  AS F1F, DOC_NUMBER AS F2F, DOC_DATE AS F3F, DEBET as F4F, CREDIT as "
                              "F5F, COALESCE(DEBET_SALDO1,0) as F6F, COALESCE(CREDIT_SALDO1,0) as F7F, "
                              "CAST(:PERIOD_FROM AS VARCHAR(10)) AS F8F, CAST(:PERIOD_TO AS VARCHAR(10)) AS F9F, "
                              "COALESCE(GFS.DEBET_SALDO,0) AS F10F, COALESCE(GFS.CREDIT_SALDO,0) AS F11F, "
                              "COALESCE(GFS.DEBET_TURN,0) AS F12F, COALESCE(GFS.CREDIT_TURN,0) AS F13F, "
                              "COALESCE(GFS.DEBET_SALDO2,0) AS F14F, COALESCE(GFS.CREDIT_SALDO2,0) AS F15F, ") +
               owes +
               QStringLiteral(" AS F16F, GFS.ROW_NO AS F17F, "
                              "COALESCE(GFS.DEBET_SALDO2,0)+COALESCE(GFS.CREDIT_SALDO2,0) AS F18F, "
                              "CAST(NULL AS VARCHAR(1)) AS TT_NUMBER FROM FIRM F  LEFT JOIN "
                              "MY_FIRM M ON (M.M_KEY_ID=") +
               QString::number(myFirmId) +
               QStringLiteral(")  LEFT JOIN MY_FIRM_BANK MB ON (MB.MFB_MF_ID=M.M_KEY_ID and MB.MFB_MAIN_BANK=-1)  LEFT "
                              "JOIN GET_FIRM_SVERKA(F.F_KEY_ID,") +
               QString::number(jur) +
               QStringLiteral(",:DATE_FROM,:DATE_TO) GFS on 1=1 WHERE F.F_KEY_ID=") + QString::number(firmId) +
               QStringLiteral(" ORDER BY GFS.DOC_DATE, GFS.ROW_NO "));
    rq1.setParam(QStringLiteral("PERIOD_FROM"), core::ShortDateText(dateFrom));
    rq1.setParam(QStringLiteral("PERIOD_TO"), core::ShortDateText(dateTo));
    rq1.setParam(QStringLiteral("DATE_FROM"), QDateTime(dateFrom, QTime(0, 0)));
    rq1.setParam(QStringLiteral("DATE_TO"), QDateTime(dateTo, QTime(0, 0)));
    rq1.open();
    // 4.
    if (rq1.isEmpty()) reportIsEmpty();
    // 5.
    if (templateId != 0 && D1->IsFastReportTemplate(templateId)) RunFastReport(templateId);
    else RunThroughPrintDialog(templateId, QStringLiteral("F_KEY_ID"));
}

// --- the settlements with buyers -------------------------------------------------------------

QString reports::CustomerSettlementsStatement(const QString& myFirmKeys)
{
    const QString keys = keyListOf(myFirmKeys);
    // 2. Shipments, customer returns and payments of the range. Goods go with a waybill and
    // services with an act: both are shipments, as they are in the reconciliation act and
    // on the invoice. A buyer pays by bank (statement entries) and in cash (receipt orders):
    // both are payments, as they are on the buyer's invoices.
    const QString r = QLatin1Char('(') + settlementSum("RASHOD", "R1", "R_", true, keys) + QLatin1Char('+') +
                      settlementSum("ACT", "A1", "A_", true, keys) + QLatin1Char(')');
    const QString vc = settlementSum("VOZVRATC", "VC1", "VC_", true, keys);
    const QString v = QLatin1Char('(') + settlementSum("VYPISKA", "V1", "V_", false, keys) + QLatin1Char('+') +
                      settlementSum("KASIN", "KI1", "KI_", true, keys) + QLatin1Char(')');
    QString opening = r + QLatin1Char('-') + vc + QLatin1Char('-') + v;
    opening.replace(QStringLiteral(">=:DATE1"), QStringLiteral(">:DATE3"));
    opening.replace(QStringLiteral("<=:DATE2"), QStringLiteral("<:DATE4"));
    const QString closing = opening + QLatin1Char('+') + r + QLatin1Char('-') + vc + QLatin1Char('-') + v;
    // 3. A buyer whose documents all lie before the range still owes (or is owed) its
    // balance: it is listed too, with no movements.
    return QStringLiteral("SELECT F.*, ") + opening + QStringLiteral(" as F1F,") + r + QLatin1Char('-') + vc +
           QStringLiteral(" as F2F,") + v + QStringLiteral(" as F3F,") + closing + QStringLiteral(" as F4F, ") + vc +
           QStringLiteral(" as F5F FROM FIRM F  WHERE ") + r + QStringLiteral(" <> 0 or ") + v +
           QStringLiteral(" <> 0 or ") + vc + QStringLiteral(" <> 0 or ") + opening +
           QStringLiteral(" <> 0   ORDER BY F.F_SNAME COLLATE WIN1251_UA");
}

void TReportsForm::BuildCustomerSettlements(const QString& myFirmKeys, int templateId, const QDate& dateFrom,
                                            const QDate& dateTo)
{
    // 1.
    if (myFirmKeys.trimmed().isEmpty()) {
        core::messageDlg(QStringLiteral("Виберіть нашу фірму!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    db::Query& rq1 = D1->RQ1();
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(reports::CustomerSettlementsStatement(myFirmKeys));
    rq1.setParam(QStringLiteral("DATE1"), QDateTime(dateFrom, QTime(0, 0)));
    // The whole last day counts.
    rq1.setParam(QStringLiteral("DATE2"), QDateTime(dateTo, QTime(23, 59, 59, 999)));
    rq1.setParam(QStringLiteral("DATE3"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    rq1.setParam(QStringLiteral("DATE4"), QDateTime(dateFrom, QTime(0, 0)));
    rq1.open();
    // 4.
    if (rq1.isEmpty()) reportIsEmpty();
    // 5.
    if (templateId != 0 && D1->IsFastReportTemplate(templateId)) {
        RunFastReport(templateId);
        return;
    }
    rq1.fetchAll();
    const QString from = core::ShortDateText(dateFrom), to = core::ShortDateText(dateTo);
    reports::ExcelExportArgs a;
    a.Title = QStringLiteral("Розрахунки з покупцями (361)");
    a.FileName = QStringLiteral("РозрахПокуп361_") + core::ProgramToday().toString(QStringLiteral("yyyy_MM_dd"));
    a.PeriodFrom = from;
    a.PeriodTo = to;
    a.PostsCount = QString::number(rq1.fetchedCount());
    a.AutoFormatIndex = 6;
    a.MiddleCaptions = QStringList{QStringLiteral("Фірма"), QStringLiteral("Повна назва"), QStringLiteral("Код")};
    a.MiddleFields = QStringList{QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"), QStringLiteral("F_B_CODE")};
    a.ValueCaptions = QStringList{QStringLiteral("Залишок на ") + from, QStringLiteral("Оплати"),
                                  QStringLiteral("Відвантаження"), QStringLiteral("Залишок на ") + to,
                                  QStringLiteral("Повернення")};
    a.ValueFields = QStringList{QStringLiteral("F1F"), QStringLiteral("F3F"), QStringLiteral("F2F"),
                                QStringLiteral("F4F"), QStringLiteral("F5F")};
    a.Formats = {reports::keCellString, reports::keCellString, reports::keCellString, reports::keCellFloat,
                 reports::keCellFloat,  reports::keCellFloat,  reports::keCellFloat,  reports::keCellFloat};
    a.ColumnColors = {0x1FFFFFFF, 0x1FFFFFFF, 0x1FFFFFFF, 0x1FFFFFFF, 0x1FFFFFFF, 0x1FFFFFFF, 0x1FFFFFFF, 0xC0C0C0};
    ExportReportQuery(a);
}
