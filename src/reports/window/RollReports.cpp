// Roll reports ("Відомості") of the reports window: one row per document of the kinds a
// roll configuration ticks, one column per configured field, sorted by one chosen field,
// sent to a workbook.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"
#include "reports/window/RegisterReports_p.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "framework/dm2/RollFields.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/NameOrder.h"
#include "platform/db/Query.h"
#include "reports/roll/ReportRollForm.h"

#include <QComboBox>
#include <QLineEdit>

using namespace reportswin;

namespace rollreports {

// Each name serves twice: with RA_ in front it is the flag column of REP_AC that ticks the kind,
// and as it stands it is the table in the FROM clause. The order here is the order of the selects
// in the union.
const char* const kRollTables[] = {"SCHETIN", "PRIHODIN", "NALOGIN", "DOG",   "SCHET",
                                   "NALOG",   "RASHOD",   "ACT",     "VOZVRATP", "VOZVRATC"};

// One row of REP_AC_F. The members are filled by position in BuildRollReport, so their order must
// match the braces there.
struct RollColumn {
    // Makes the column's alias: key 12 gives F12 in the statement, and the sheet asks for F12 by
    // the same rule.
    int key = 0;
    QString field;
    QString sumType;
    QString caption;
    // Narrows a sum over goods lines to one TT_AC_ID; 0 sums the lines of every account.
    int account = 0;
};

// For such a column the field member holds the formula's text and not a dictionary caption.
bool isFormula(const RollColumn& c) { return c.sumType == QStringLiteral("Формула R1C1"); }

// Both the statement and the sheet's column list depend on this match, so a caption missing from
// the dictionary is left out of both.
bool inDictionary(const QString& caption)
{
    for (const framework::RollField& e : framework::RollFieldDictionary())
        if (e.caption == caption) return true;
    return false;
}

// The text of a formula column as the sheet gets it: a stored configuration holds it as
// an SQL literal, so one pair of enclosing single quotes goes.
QString formulaText(const QString& field)
{
    // For example '=RC[-1]*2' becomes =RC[-1]*2. The size test keeps a lone quote from being taken
    // as both ends of a pair.
    const QString t = field.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\''))) return t.mid(1, t.size() - 2);
    return t;
}

// Gives a subselect for the date of the linked payment with the highest key. MAX over no links is
// NULL, so an unpaid document has a NULL date and fails both range comparisons when the period
// goes by payment date.
QString paymentDateSql(const QString& table, const QString& key)
{
    if (table == QLatin1String("SCHETIN") || table == QLatin1String("NALOGIN") || table == QLatin1String("PRIHODIN"))
        return QStringLiteral("(select OP_DDATE from OPLATA OP  where OP.OP_KEY_ID=(select MAX(MASTER_ID) from "
                              "GET_MASTER('") +
               table + QStringLiteral("',D.") + key + QStringLiteral(",'OPLATA')))");
    // For these two kinds the payment is looked for among the document's slaves in VYPISKA, where
    // the incoming kinds above look among its masters in OPLATA.
    if (table == QLatin1String("DOG") || table == QLatin1String("SCHET"))
        return QStringLiteral("(select V_DDATE from VYPISKA V  where V.V_KEY_ID=(select MAX(SLAVE_ID) from GET_SLAVE('") +
               table + QStringLiteral("',D.") + key + QStringLiteral(",'VYPISKA')))");
    // An empty text tells the caller to fall back to its own expression or to the document's date.
    return QString();
}

// One column of an entry of the dictionary for table T; empty for an entry of another table.
QString rollColumnSql(const framework::RollField& e, const QString& table, const QString& alias, int account,
                      const QDate& dateFrom)
{
    const QString key = core::TableKeyColumn(table);
    // The ending after the alias is four characters long (comma, space, CR, LF); rollSelectSql
    // cuts exactly that many after the last column.
    const QString tail = QStringLiteral(" as ") + alias + QStringLiteral(", \r\n");
    if (e.caption == QStringLiteral("Документ: Документи відгрузки") && e.table == table) {
        QString proc;
        if (table == QLatin1String("SCHETIN")) proc = QStringLiteral("GET_SCHETIN_SLAVE_DOC");
        else if (table == QLatin1String("SCHET")) proc = QStringLiteral("GET_SCHET_SLAVE_DOC");
        else if (table == QLatin1String("DOG")) proc = QStringLiteral("GET_DOG_SLAVE_DOC");
        // The procedure receives the document's key and the number of the range's first month, so
        // a range from 15 March passes 3.
        if (!proc.isEmpty())
            return QStringLiteral("(select SLAVE_LIST from ") + proc + QStringLiteral("(D.") + key + QStringLiteral(", ") +
                   QString::number(dateFrom.month()) + QStringLiteral("))") + tail;
        return e.expression + tail;
    }
    if (e.caption == QStringLiteral("Документ: Дата оплати") && e.table == table) {
        const QString pay = paymentDateSql(table, key);
        return (pay.isEmpty() ? e.expression : pay) + tail;
    }
    // These expressions can stand directly in the select: the document is joined as D and its firm
    // as F, and an entry without a table is used as it is.
    if (e.table == table || e.table == QLatin1String("FIRM") || e.table.isEmpty()) return e.expression + tail;
    if (e.table == QLatin1String("DOC_TOVAR")) {
        QString sql = QStringLiteral("(select sum(") + e.expression + QStringLiteral(") from DOC_TOVAR where TT_DOC_TABLE='") +
                      table + QStringLiteral("' and TT_DOC_ID=D.") + key;
        // With account 5 on a SCHET the sum covers the lines where TT_DOC_TABLE='SCHET', TT_DOC_ID
        // is the document's key and TT_AC_ID=5.
        if (account != 0) sql += QStringLiteral(" and TT_AC_ID=") + QString::number(account);
        return sql + QStringLiteral(")") + tail;
    }
    return QString();
}

// Builds the select of one document kind. The sort column goes first because the union is ordered
// by column 1, and the configured columns follow in the same order for each kind, since UNION ALL
// matches columns by position. myFirmKeys enters the IN list as it stands, so it must be a
// non-empty list of keys separated by commas.
QString rollSelectSql(const QString& table, const QList<RollColumn>& columns, const QString& myFirmKeys,
                      const QString& sortCaption, const QString& periodCaption, const QDate& dateFrom)
{
    QString sql = QStringLiteral(" SELECT ");
    for (const framework::RollField& e : framework::RollFieldDictionary())
        if (e.caption == sortCaption) sql += rollColumnSql(e, table, QStringLiteral("FSortFieldN"), 0, dateFrom);
    for (const RollColumn& c : columns) {
        // A formula column never enters the statement: the sheet gets its text.
        if (isFormula(c)) continue;
        for (const framework::RollField& e : framework::RollFieldDictionary())
            if (e.caption == c.field)
                sql += rollColumnSql(e, table, QStringLiteral("F") + QString::number(c.key), c.account, dateFrom);
    }
    // Drops the separator after the last column, or FROM would follow a comma.
    sql.chop(4);
    QString date = core::TableDateColumn(table);
    if (periodCaption == QStringLiteral("Документ: Дата оплати")) {
        const QString pay = paymentDateSql(table, core::TableKeyColumn(table));
        if (!pay.isEmpty()) date = pay;
    } else {
        date = QStringLiteral("D.") + date;
    }
    // A kind without a payment subselect still has its bare date column here and gets the D. alias
    // now. A subselect starts with a bracket and stays as it is.
    if (!date.startsWith(QLatin1Char('(')) && !date.startsWith(QStringLiteral("D."))) date = QStringLiteral("D.") + date;
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" D  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=D.") +
           core::TableFirmColumn(table) + QStringLiteral(") \r\n INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.") +
           core::TableMyFirmColumn(table) +
           QStringLiteral(") \r\n INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) \r\n where  MF.M_KEY_ID in (") +
           myFirmKeys + QStringLiteral(") and \r\n (") + date + QStringLiteral(">=:D1) and \r\n (") + date +
           QStringLiteral("<=:D2) and \r\n D.") + core::TableDeletedColumn(table) + QStringLiteral("=0 and \r\n D.") +
           core::TableTemplateColumn(table) + QStringLiteral("=0 and \r\n D.") + core::TableActiveColumn(table) +
           QStringLiteral("=-1");
    return sql;
}

} // namespace rollreports

using namespace rollreports;

void TReportsForm::RollReportTemplateActionExecute()
{
    RunBuilder([this] {
        // BuildRollReport takes the end of the range before its start, so the two dates are passed
        // in that order.
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        BuildRollReport(SelectedMyFirmValues(QStringLiteral("M_KEY_ID")), TemplateIdIfUsed(), d->rollOrderCB->currentText(),
                        d->rollPeriodCB->currentText(), to, from);
    });
}

void TReportsForm::EditRollConfigActionExecute()
{
    const int type = CurrentRollType();
    if (type == 0) return;
    // When no configuration exists the text converts to 0, and the form is opened with key 0.
    const int key = D1->LookupField(QStringLiteral("REP_AC"), {QStringLiteral("RA_TYPE_ID")}, {type},
                                    QStringLiteral("RA_KEY_ID"), true)
                        .toInt();
    auto* form = new TReportRollForm(this);
    // The form deletes itself once closed, so nothing may use the pointer after the modal run.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenRoll(key, d->settings, type);
    if (core::execModal(*form) == QDialog::Accepted && d->rollTree) {
        d->rollTree->RefreshTree();
        d->rollTree->LocateNode(type, false);
    }
}

// Reads the configuration, joins one select per ticked kind, runs the union on RQ1 and exports the
// rows. Where the report can't go on, it shows a message and throws AbortError, so the caller has
// nothing more to report.
void TReportsForm::BuildRollReport(const QString& myFirmKeys, int shablonId, const QString& sortCaption,
                                   const QString& periodCaption, const QDate& dateTo, const QDate& dateFrom)
{
    const QString keys = registers::RequiredMyFirmKeys(myFirmKeys);
    // 1. The configuration of the roll type.
    const int type = CurrentRollType();
    const int master = type == 0 ? 0
                                 : D1->LookupField(QStringLiteral("REP_AC"), {QStringLiteral("RA_TYPE_ID")}, {type},
                                                   QStringLiteral("RA_KEY_ID"), true)
                                       .toInt();
    // 0 stands for both cases, no roll type chosen and no configuration stored for the type.
    if (master == 0) {
        core::messageDlg(QStringLiteral("Для вибраного типу відомості немає конфігурації. Створіть її кнопкою "
                                        "\"Редагувати\"."),
                         core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    QStringList tables;
    {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT RA.*  FROM REP_AC RA  WHERE (RA.RA_KEY_ID=:RA_KEY_ID)"));
        q->setParam(QStringLiteral("RA_KEY_ID"), master);
        q->open();
        // A ticked kind is stored as -1. If the configuration row is gone, the list stays empty
        // and the check below stops the report.
        for (const char* t : kRollTables)
            if (!q->isEmpty() && q->field(QStringLiteral("RA_") + QString::fromLatin1(t)).asInteger() == -1)
                tables << QString::fromLatin1(t);
    }
    QList<RollColumn> columns;
    {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT RAF.* FROM REP_AC_F RAF WHERE RAF_MASTER_ID=:RAF_MASTER_ID ORDER BY RAF_SORT, "
                                 "RAF_KEY_ID"));
        q->setParam(QStringLiteral("RAF_MASTER_ID"), master);
        q->open();
        for (q->first(); !q->eof(); q->next())
            columns << RollColumn{q->field(QStringLiteral("RAF_KEY_ID")).asInteger(),
                                  q->field(QStringLiteral("RAF_FIELD")).asString(),
                                  q->field(QStringLiteral("RAF_SUM_TYPE")).asString(),
                                  q->field(QStringLiteral("RAF_SNAME")).asString(),
                                  q->field(QStringLiteral("RAF_AC_ID")).asInteger()};
    }
    if (tables.isEmpty()) {
        core::messageDlg(QStringLiteral("У конфігурації відомості не вибрано жодного виду документів."),
                         core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    // 2. A sort field that is none of the dictionary sorts by the document's date, so every
    // select has its sort column.
    const QString sortBy = inDictionary(sortCaption) ? sortCaption : QStringLiteral("Документ: Дата");
    QStringList selects;
    for (const QString& t : tables) selects << rollSelectSql(t, columns, keys, sortBy, periodCaption, dateFrom);
    // Column 1 is FSortFieldN in each select. The blank at the end lets a COLLATE clause be added
    // to this text.
    QString sql = selects.join(QStringLiteral(" UNION ALL \r\n")) + QStringLiteral(" ORDER BY  1 ");
    // 3.
    db::Query& rq1 = D1->RQ1();
    // The handler of an earlier report ties RQ2 to the moves of RQ1, so it goes before either
    // query is reset.
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(sql);
    // A text sort column (a name) sorts as the lists sort names.
    rq1.prepare();
    // The type of the sort column is known only after the first prepare. COLLATE fits text alone,
    // so dates and numbers keep the plain order. The parameters are set below, after the statement
    // has its final text.
    if (rq1.fieldCount() > 0 && rq1.field(0).type() == db::FieldType::String) {
        sql += QStringLiteral("COLLATE ") + db::kNameCollation;
        rq1.setSql(sql);
    }
    rq1.setParam(QStringLiteral("D1"), QDateTime(dateFrom, QTime(0, 0)));
    rq1.setParam(QStringLiteral("D2"), QDateTime(dateTo, QTime(0, 0)));
    rq1.open();
    // 4.
    reports::ExcelExportArgs a;
    // Formula columns keep their configured place among the data columns although the query has no
    // such field, since a formula may refer to cells by their relative position. Field and caption
    // are added together so that the two lists stay in step.
    for (const RollColumn& c : columns) {
        if (isFormula(c)) a.ValueFields << formulaText(c.field);
        else if (inDictionary(c.field)) a.ValueFields << QStringLiteral("F") + QString::number(c.key);
        else continue;
        a.ValueCaptions << c.caption;
    }
    a.ValueFields << QStringLiteral("FSortFieldN");
    a.ValueCaptions << QStringLiteral("Сортування");
    // The sort key adds up to nothing, whatever it holds.
    for (int c = 1; c < a.ValueFields.size(); ++c) a.Totals << reports::ColumnTotal::Auto;
    a.Totals << reports::ColumnTotal::None;
    // 5.
    if (rq1.isEmpty()) {
        D1->ResetQuery(rq1);
        core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Information, core::mbOK);
        throw AbortError();
    }
    // 6.
    struct CloseAfter {
        // Closes RQ1 on every way out from here, an exception from the export included.
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};
    a.Title = QStringLiteral("test");
    a.FileName = QStringLiteral("test");
    a.TemplateKey = shablonId;
    a.AutoFormatIndex = 14;
    ExportReportQuery(a);
}
