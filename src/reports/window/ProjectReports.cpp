// The project reports of the reports window: the stands report (offered and contracted
// quantities and the stand area per project) and the VIP report (the rated payment rows of
// the projects' orders).
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"

#include "core/data/ProgramClock.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/db/Query.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportTexts.h"

#include <QComboBox>
#include <QVBoxLayout>

using namespace reportswin;

namespace {


// Opens the statement on RQ1; with no rows the user is told and the report ends.
int openProjectReportQuery(const QString& sql)
{
    // On success RQ1 is left open with its rows, because the callers run their output from it and
    // close it themselves. A caller therefore needs its own guard on RQ1 as soon as this returns.
    db::Query& rq1 = D1->RQ1();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(sql);
    rq1.open();
    // The count below is of fetched rows, so the whole result is read first. That makes it the
    // true size of the report, and both callers pass it on as PostsCount.
    rq1.fetchAll();
    const int rows = rq1.fetchedCount();
    if (rows == 0) {
        D1->ResetQuery(rq1);
        texts::NoData();
    }
    return rows;
}

// The contract, its goods lines and their orders, after a link TSD whose slave is the contract.
// Links are looked up by their master's key: the index of the subordinates' table, holding
// every link to a table of that kind, stays unused ("||''"), or each project would read all.
QString projectContractOrders(const QString& contractKey, const QString& contractDeleted)
{
    // The fragment expects the alias TSD to be joined already and adds D, DT and Z for the
    // caller's SUM. The deleted test sits in the ON clause: a deleted contract leaves D null, so
    // DT and Z stay null as well and the sum skips it, while the project row itself survives. The
    // leading space keeps the text apart from what stands before it.
    return QStringLiteral(" left join DOG D on D.") + contractKey + QStringLiteral("=TSD.TS_SLAVE_ID and D.") +
           contractDeleted +
           QStringLiteral("=0 left join DOC_TOVAR DT on DT.TT_DOC_TABLE='DOG' and DT.TT_DOC_ID=D.") + contractKey +
           QStringLiteral(" left join ZAKAZ Z on Z.Z_MASTER_TABLE='DOC_TOVAR' and Z.Z_MASTER_ID=DT.TT_KEY_ID");
}

// Ends each per-project subquery: it ties the inner project PP to the row PK of the outer
// statement, so PK must be the outer alias. Its last parenthesis closes the one opened before
// "select SUM(" in the three builders below.
const char* const kProjectRowFilter = " where PP.PK_KEY_ID=PK.PK_KEY_ID and PP.PK_IS_DELETED=0)";

} // namespace

// Puts the stand choice at the top of the page. The object name is the key by which
// StandReportTemplateActionExecute finds the group again, and the order of the items matters:
// index 1 has to remain the CAD stands, since StandsReport and StandAreaSql test for that number.
// The page must exist and have a vertical box layout, as the cast is unchecked.
void TReportsForm::BuildStandPage()
{
    QWidget* page = d->sheets.value(QStringLiteral("TSStand"));
    auto* stands = new reports::TRadioGroup(QStringLiteral("Об’єкт звіту"), page);
    stands->setObjectName(QStringLiteral("StandRG"));
    stands->SetItems({QStringLiteral("Стенди"), QStringLiteral("CAD стенди")});
    stands->SetItemIndex(0);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, stands);
}

// --- stands ------------------------------------------------------------------------------------

QString TReportsForm::OfferOrderQuantitySql(const QString& column, const QString& name)
{
    // The route here is project, offer, contract, goods line, order. Its first links have the
    // project as master and the offer as slave; the second links, TSD, have the offer as master
    // and the contract as slave, which is the shape projectContractOrders needs.
    const QString key = core::TableKeyColumn(QStringLiteral("DOG"));
    const QString deleted = core::TableDeletedColumn(QStringLiteral("DOG"));
    // Only offers that are active, not deleted and not templates lead on to contracts. As the
    // tests are join conditions, a project without such an offer yields NULL for this column
    // instead of dropping out of the report.
    return QStringLiteral("(select SUM(Z.") + column +
           QStringLiteral(") from PROEKT PP left join TBL_SLAVE TSO on TSO.TS_MASTER_TABLE='PROEKT' and "
                          "TSO.TS_MASTER_ID=PP.PK_KEY_ID and TSO.TS_SLAVE_TABLE||''='OFFER' left join OFFER O on "
                          "O.OF_KEY_ID=TSO.TS_SLAVE_ID and O.OF_IS_DELETED=0 and O.OF_ACTIVE=-1 and O.OF_IS_TEMPLATE=0 "
                          "left join TBL_SLAVE TSD on TSD.TS_MASTER_TABLE='OFFER' and TSD.TS_MASTER_ID=O.OF_KEY_ID and "
                          "TSD.TS_SLAVE_TABLE||''='DOG'") +
           projectContractOrders(key, deleted) + texts::l1(kProjectRowFilter) + QStringLiteral(" as ") + name;
}

// Sums the same order columns as OfferOrderQuantitySql but takes the contracts linked directly to
// the project, with no offer in between. The two results stand side by side in one row, so the
// caller must give them different names.
QString TReportsForm::ContractOrderQuantitySql(const QString& column, const QString& name)
{
    const QString key = core::TableKeyColumn(QStringLiteral("DOG"));
    const QString deleted = core::TableDeletedColumn(QStringLiteral("DOG"));
    return QStringLiteral("(select SUM(Z.") + column +
           QStringLiteral(") from PROEKT PP left join TBL_SLAVE TSD on TSD.TS_MASTER_TABLE='PROEKT' and "
                          "TSD.TS_MASTER_ID=PP.PK_KEY_ID and TSD.TS_SLAVE_TABLE||''='DOG'") +
           projectContractOrders(key, deleted) + texts::l1(kProjectRowFilter) + QStringLiteral(" as ") + name;
}

// Here name is both the column that is summed and the alias of the result, so it must belong to
// the chosen table: CS_AREA for index 1, SC_AREA for any other index. A project with no stands
// gets NULL, not 0.
QString TReportsForm::StandAreaSql(int standIndex, const QString& name)
{
    const QString table = standIndex == 1 ? QStringLiteral("CAD_STAND") : QStringLiteral("STAND");
    const QString key = standIndex == 1 ? QStringLiteral("CS_KEY_ID") : QStringLiteral("SC_KEY_ID");
    const QString deleted = standIndex == 1 ? QStringLiteral("CS_IS_DELETED") : QStringLiteral("SC_IS_DELETED");
    return QStringLiteral("(select SUM(ST.") + name +
           QStringLiteral(") from PROEKT PP left join TBL_SLAVE TSS on TSS.TS_MASTER_TABLE='PROEKT' and "
                          "TSS.TS_MASTER_ID=PP.PK_KEY_ID and TSS.TS_SLAVE_TABLE||''='") +
           table + QStringLiteral("' left join ") + table + QStringLiteral(" ST on ST.") + key +
           QStringLiteral("=TSS.TS_SLAVE_ID and ST.") + deleted + QStringLiteral("=0") + texts::l1(kProjectRowFilter) +
           QStringLiteral(" as ") + name;
}

void TReportsForm::StandReportTemplateActionExecute()
{
    RunBuilder([&] {
        // A missing group or an index below zero, such as -1 for no selection, falls back to 0,
        // the ordinary stands.
        auto* stands = findChild<reports::TRadioGroup*>(QStringLiteral("StandRG"));
        StandsReport(SelectedMyFirmValues(QStringLiteral("M_KEY_ID")), stands ? qMax(0, stands->ItemIndex()) : 0,
                     QStringLiteral("DOG"), TemplateIdIfUsed());
    });
}

void TReportsForm::StandsReport(const QString& myFirmKeys, int standIndex, const QString& contractTable,
                                int templateId)
{
    Q_UNUSED(contractTable);
    const QString keys = texts::OwnFirmKeyList(myFirmKeys);
    const QString area = standIndex == 1 ? QStringLiteral("CS_AREA") : QStringLiteral("SC_AREA");
    QStringList columns;
    // The offer sums get the prefix OFFER in their alias, so for n = 1 the sum of Z_TOVAR1_NUMBER
    // is returned as OFFERZ_TOVAR1_NUMBER. The contract sums in the next loop keep the plain
    // column name; the export fields further down repeat both patterns and must change with them.
    for (int n = 1; n <= 5; ++n)
        columns << OfferOrderQuantitySql(QStringLiteral("Z_TOVAR%1_NUMBER").arg(n),
                                         QStringLiteral("OFFERZ_TOVAR%1_NUMBER").arg(n));
    for (int n = 1; n <= 5; ++n)
        columns << ContractOrderQuantitySql(QStringLiteral("Z_TOVAR%1_NUMBER").arg(n),
                                            QStringLiteral("Z_TOVAR%1_NUMBER").arg(n));
    columns << StandAreaSql(standIndex, area);
    const int rows = openProjectReportQuery(QStringLiteral("select PK.*, F.* , ") + columns.join(QStringLiteral(", ")) +
                                     QStringLiteral(" from PROEKT PK left join FIRM_VIEW F on F.F_KEY_ID=PK.PK_F_ID "
                                                    "where PK.PK_MF_ID in (") +
                                     keys + QStringLiteral(") and PK.PK_IS_DELETED=0 ORDER BY PK_DDATE"));
    db::Query& rq1 = D1->RQ1();
    // Closes RQ1 on every way out, the early return and exceptions included, and not before the
    // chosen output call has finished.
    struct CloseAfter {
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};
    // A template id of 0 means that no template is used and the rows go to the Excel export
    // instead.
    if (templateId != 0) {
        RunFastReport(templateId, QStringLiteral("Балансовий звіт"));
        return;
    }
    reports::ExcelExportArgs a;
    a.Title = QStringLiteral("1");
    a.MiddleCaptions = QStringList{QStringLiteral("Проект"), QStringLiteral("Дата"), QStringLiteral("Фірма")};
    a.MiddleFields = QStringList{texts::l1("PK_NUMBER"), texts::l1("PK_DDATE"), texts::l1("F_SNAME")};
    for (int n = 1; n <= 5; ++n) {
        a.ValueCaptions << QStringLiteral("ПРОП%1").arg(n);
        a.ValueFields << QStringLiteral("OFFERZ_TOVAR%1_NUMBER").arg(n);
    }
    for (int n = 1; n <= 5; ++n) {
        a.ValueCaptions << QStringLiteral("Т%1").arg(n);
        a.ValueFields << QStringLiteral("Z_TOVAR%1_NUMBER").arg(n);
    }
    a.ValueCaptions << QStringLiteral("Стенди");
    a.ValueFields << area;
    // Formats follow the columns in order: number, date and firm first, then sums only. There are
    // 3 middle and 5 + 5 + 1 = 14 columns in all, so the fill up to 15 covers every one; a further
    // value column beyond that needs a higher limit.
    a.Formats = {reports::keCellString, reports::keCellDate, reports::keCellString};
    while (a.Formats.size() < 15) a.Formats << reports::keCellFloat;
    // The statement has no date condition, so there is no period to show and both ends carry the
    // program's current day.
    a.PeriodFrom = core::ShortDateText(core::ProgramToday());
    a.PeriodTo = a.PeriodFrom;
    a.PostsCount = QString::number(rows);
    a.AutoFormatIndex = 14;
    ExportReportQuery(a);
}

// --- VIP -----------------------------------------------------------------------------------------

void TReportsForm::VipReportTemplateActionExecute()
{
    RunBuilder([&] {
        // The combo box holds captions, so the choice is turned back into a table name first;
        // VipReport rejects whatever is not one of its two tables.
        VipReport(core::TableByCaption(d->mainDocCB->currentText()), SelectedMyFirmValues(QStringLiteral("M_KEY_ID")),
                  TemplateIdIfUsed());
    });
}

void TReportsForm::VipReport(const QString& mainTable, const QString& myFirmKeys, int templateId)
{
    // Checked before any SQL is built, because the table name goes into the statement as text and
    // the column lookups below depend on it.
    if (mainTable != QLatin1String("DOG") && mainTable != QLatin1String("SCHET"))
        throw VedError(QStringLiteral("Виберіть головний документ: договори або рахунки."));
    const QString keys = texts::OwnFirmKeyList(myFirmKeys);
    // The column names come from the table dictionary, which lets one statement serve both
    // contracts and invoices under the alias D.
    const QString key = core::TableKeyColumn(mainTable), firm = core::TableFirmColumn(mainTable),
                  ownFirm = core::TableMyFirmColumn(mainTable), deleted = core::TableDeletedColumn(mainTable),
                  templ = core::TableTemplateColumn(mainTable), date = core::TableDateColumn(mainTable),
                  number = core::TableNumberColumn(mainTable);
    const QString nl = QStringLiteral("\r\n");
    // The project's contracts and their orders.
    const QString projectContracts =
        QStringLiteral("from TBL_SLAVE TSC left join DOG dd on dd.D_KEY_ID=TSC.TS_SLAVE_ID and dd.D_IS_DELETED=0 and "
                       "dd.D_ACTIVE=-1 and dd.D_IS_TEMPLATE=0 ");
    // Shared by both halves of the debt subtraction; the closing parenthesis matches the one
    // before each SELECT. It refers to PK, which the main FROM clause joins.
    const QString ofProject =
        QStringLiteral(" where TSC.TS_MASTER_TABLE='PROEKT' and TSC.TS_MASTER_ID=PK.PK_KEY_ID and TSC.TS_SLAVE_TABLE||''='DOG')");
    // PROEKT_DOG_DEBT is the order total of the project's contracts minus their statement entries,
    // each divided by its rate. Orders of 1000 and one entry of 4000 at rate 40 give 1000 - 100 =
    // 900. The coalesce calls turn an empty side into 0, as NULL would wipe out the whole
    // difference. It is worked out per project and from DOG even when the main table is SCHET, so
    // all rows of one project show the same figure.
    QString sql =
        QStringLiteral("SELECT PK.*, D.*, Z.*, F.*, M.*, TP.*, ZR.ZR_DDATE, ZR.ZR_CURRENCY, ZR.ZR_RATE, ZR.ZR_NOTES, "
                       "PF.F_SNAME AS PROEKTFIRM, ") +
        nl + QStringLiteral("(SELECT coalesce(SUM(zz.Z_TOTAL),0) ") + projectContracts +
        QStringLiteral("left join DOC_TOVAR dt on dt.TT_DOC_TABLE='DOG' and dt.TT_DOC_ID=dd.D_KEY_ID left join ZAKAZ zz "
                       "on zz.Z_MASTER_TABLE='DOC_TOVAR' and zz.Z_MASTER_ID=dt.TT_KEY_ID") +
        ofProject + nl +
        // A statement entry without a rate cannot be converted: it is left out.
        QStringLiteral(" - (SELECT coalesce(SUM(v.V_TOTAL / nullif(v.V_KURS, 0)),0) ") + projectContracts +
        QStringLiteral("left join TBL_SLAVE tsv on tsv.TS_MASTER_TABLE='DOG' and tsv.TS_MASTER_ID=dd.D_KEY_ID and "
                       "tsv.TS_SLAVE_TABLE||''='VYPISKA' left join VYPISKA v on v.V_KEY_ID=tsv.TS_SLAVE_ID and "
                       "v.V_IS_DELETED=0 and v.V_ACTIVE=-1") +
        ofProject + QStringLiteral(" AS PROEKT_DOG_DEBT");
    // Spreads one amount over columns by payment type, giving six columns from two amounts and
    // three types. A row of type -2502 with ZR_TOTAL 50 has 50 in ZR_TOTALDEBT and NULL in
    // ZR_TOTALACTIVE and ZR_TOTALPAWN. The first arg call fills %1 with the type, the second fills
    // %2 and %3 together. The export's value fields use these composed names.
    for (const char* total : {"ZR_TOTAL_RATED", "ZR_TOTAL"})
        for (const auto& [type, name] : {std::pair{-2501, "ACTIVE"}, std::pair{-2502, "DEBT"}, std::pair{-2503, "PAWN"}})
            sql += QStringLiteral(", case ZR.ZR_TYPE_ID when %1 then ZR.%2 else null end AS %2%3")
                       .arg(type)
                       .arg(texts::l1(total), texts::l1(name));
    // The chain runs from document to goods line to order to rated payment. Everything is left
    // joined, but the test that ZR_KEY_ID is not null drops documents without a rated payment. A
    // document without a project stays, with empty PK columns. The project link is searched from
    // the slave side, as the document is what is known here, so this time the master table's index
    // is the one kept out with "||''".
    sql += nl + QStringLiteral("FROM ") + mainTable + QStringLiteral(" D LEFT JOIN DOC_TOVAR TT ON (TT.TT_DOC_ID=D.") + key +
           QStringLiteral(") AND (TT.TT_DOC_TABLE='") + mainTable +
           QStringLiteral("') AND (TT.TT_IS_ZAKAZ=-1) LEFT JOIN ZAKAZ Z ON (Z.Z_MASTER_ID=TT.TT_KEY_ID) AND "
                          "(Z.Z_MASTER_TABLE='DOC_TOVAR') LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=D.") +
           firm + QStringLiteral(") LEFT JOIN MY_FIRM M ON (M.M_KEY_ID=D.") + ownFirm +
           // One type row per rated payment row, however many types share the value.
           QStringLiteral(") LEFT JOIN ZAKAZ_R ZR ON (ZR.ZR_ZAKAZ_ID=Z.Z_KEY_ID) LEFT JOIN TYPES TP ON "
                          "(TP.TP_KEY_ID=(SELECT MIN(TPV.TP_KEY_ID) FROM TYPES TPV WHERE "
                          "TPV.TP_VALUE_INTEGER=ZR.ZR_TYPE_ID)) LEFT JOIN TBL_SLAVE TS ON (TS.TS_SLAVE_TABLE='") +
           mainTable + QStringLiteral("' and TS.TS_SLAVE_ID=D.") + key +
           QStringLiteral(" and TS.TS_MASTER_TABLE||''='PROEKT') LEFT JOIN PROEKT PK ON (TS.TS_MASTER_ID=PK.PK_KEY_ID) LEFT "
                          "JOIN FIRM_VIEW PF ON (PF.F_KEY_ID=PK.PK_F_ID)") +
           nl + QStringLiteral("WHERE D.") + ownFirm + QStringLiteral(" IN (") + keys +
           QStringLiteral(") AND ZR.ZR_KEY_ID is not null AND D.") + deleted + QStringLiteral("=0 AND D.") + templ +
           QStringLiteral("=0") + nl + QStringLiteral("ORDER BY PK.PK_NUMBER, D.") + date + QStringLiteral(", ZR.ZR_DDATE");
    const int rows = openProjectReportQuery(sql);
    db::Query& rq1 = D1->RQ1();
    struct CloseAfter {
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};
    if (templateId != 0) {
        RunFastReport(templateId, QStringLiteral("VIP звіт"));
        return;
    }
    using namespace reports;
    // The colour values hold blue, green and red from the high byte down, so 0x00FFFF is yellow:
    // full green and full red.
    constexpr qint64 silver = 0xC0C0C0, yellow = 0x00FFFF;
    ExcelExportArgs a;
    a.Title = QStringLiteral("VIP звіт");
    a.FileName = QStringLiteral("Vip звіт");
    a.GroupCaptions = QStringList{QStringLiteral("ФІРМА")};
    a.GroupFields = QStringList{texts::l1("PROEKTFIRM")};
    a.MiddleCaptions = QStringList{QStringLiteral("СТЕНД"),      QStringLiteral("ТИП"),       QStringLiteral("НАША ФІРМА"),
                                   QStringLiteral("НОМЕР ДОК."), QStringLiteral("ДАТА ДОК."), QStringLiteral("БОРГ ДОК."),
                                   QStringLiteral("VIP: дата")};
    // The document number and date use the looked-up column names, since they differ with the main
    // table; the other names are fixed.
    a.MiddleFields = QStringList{texts::l1("PK_NUMBER"), texts::l1("Z_SNAME"), texts::l1("M_SNAME"), number, date, texts::l1("PROEKT_DOG_DEBT"),
                                 texts::l1("ZR_DDATE")};
    a.ValueCaptions = QStringList{QStringLiteral("VIP: ОК"),   QStringLiteral("VIP: вал"), QStringLiteral("VIP: Борг"),
                                  QStringLiteral("VIP: Спонс"), QStringLiteral("VIP: Курс"), QStringLiteral("€ ОК"),
                                  QStringLiteral("€ Борг"),    QStringLiteral("€ Спонс"),  QStringLiteral("VIP: прим")};
    a.ValueFields = QStringList{texts::l1("ZR_TOTALACTIVE"),       texts::l1("ZR_CURRENCY"),        texts::l1("ZR_TOTALDEBT"),
                                texts::l1("ZR_TOTALPAWN"),         texts::l1("ZR_RATE"),            texts::l1("ZR_TOTAL_RATEDACTIVE"),
                                texts::l1("ZR_TOTAL_RATEDDEBT"),   texts::l1("ZR_TOTAL_RATEDPAWN"), texts::l1("ZR_NOTES")};
    // One entry per column in the order group, middle, value: 1 + 7 + 9 = 17. Formats, colours and
    // totals all count this way, so a column added or moved above has to be matched in all three.
    a.Formats = {keCellString, keCellString, keCellString, keCellString, keCellString, keCellDate,
                 keCellFloat,  keCellDate,   keCellFloat,  keCellString, keCellFloat,  keCellFloat,
                 keCellFloat,  keCellFloat,  keCellFloat,  keCellFloat,  keCellString};
    // Silver marks columns 8 to 12, the payment's date, amounts and currency; yellow marks 14 to
    // 16, the rated amounts. Column 13 between them is ZR_RATE, the fifth value field after 1 + 7
    // others, which is why the loop below singles out 13.
    a.ColumnColors = {0, 0, 0, 0, 0, 0, 0, silver, silver, silver, silver, silver, 0, yellow, yellow, yellow, 0};
    // The sums add up; the rate adds up to nothing.
    for (int c = 1; c <= 17; ++c) a.Totals << (c == 13 ? ColumnTotal::None : ColumnTotal::Auto);
    a.PostsCount = QString::number(rows);
    a.AutoFormatIndex = 4;
    ExportReportQuery(a);
}
