/*
 * Builds the SQL that lists and prints NALOG rows, counts and renumbers their monthly register
 * rows, and tests numbers and VAT rates. The functions work on the query, session or goods data
 * set the caller passes, except GatherExemptArticles and RenumberRows, which go through D1. For a
 * new row number, RowScope names the scope that LockRowScope locks, and MaxRowNumber and
 * RowNumberTaken then read the same month of that scope. The lock has to come before those reads,
 * or two writers could both see the same highest number. PrintSql takes its computed columns from
 * RateColumnsSql and gives both the same line filter.
 */
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"

#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "documents/sales/common/SalesListSql.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <cmath>

namespace sales::taxinvoice {

QString ListSql(const QStringList& paramNames)
{
    const QString rest = SalesContextCondition(paramNames, QStringLiteral("N"), QStringLiteral("NALOG"),
                                               QStringLiteral("N_")) +
                         QStringLiteral(" AND N.N_IS_DELETED=0 AND N.N_IS_TEMPLATE=0");
    // The inner joins drop a tax invoice whose customer, own firm or period row is missing, while
    // a customer without a responsible user stays in the list. The key in the sort order settles
    // the order of invoices with the same date.
    return QStringLiteral("SELECT N.*, U.*, MF.*, PD.*, F.* FROM NALOG N "
                          "INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=N.N_F_ID) "
                          "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=N.N_MF_ID) "
                          "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          // The responsible user shown is the customer's.
                          "LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER "
                          "WHERE ") +
           SalesOneOrRest(paramNames, QStringLiteral("N"), QStringLiteral("N_"), rest) +
           QStringLiteral(" ORDER BY N.N_DDATE DESC, N.N_KEY_ID DESC");
}

// Builds one condition per section and uses it twice: in a CASE on the current goods line and in a
// subquery that sums all kept lines of the document. The sums therefore repeat on every row of the
// result.
QString RateColumnsSql(const QString& header, const QString& prefix, const QString& lines, const QString& table,
                       const QString& keptLines)
{
    // The rate a line is taxed at, and the four sections of the form by that rate.
    auto rate = [&](const QString& line) {
        // The outer COALESCE turns a missing rate into an empty string. Without it the NOT IN and
        // NOT STARTING WITH tests would yield null, and a line without a rate would fall into no
        // section instead of the first.
        return QStringLiteral("COALESCE(CASE WHEN %1.TT_LOCAL_TAXES=-1 THEN %1.TT_VAT_RATE ELSE %2.%3VAT_RATE END, '')")
            .arg(line, header, prefix);
    };
    auto sections = [&](const QString& line) {
        const QString r = rate(line);
        // The position in this list fixes the column number, so the order must stay. The first
        // four conditions exclude each other; the fifth repeats the second and third together, so
        // adding up all five would count the 0 % lines twice.
        return QStringList{
            QStringLiteral("%1 NOT IN ('01', '02') AND NOT (%1 STARTING WITH '-')").arg(r),
            QStringLiteral("%1 = '01'").arg(r),
            QStringLiteral("%1 = '02'").arg(r),
            QStringLiteral("%1 STARTING WITH '-'").arg(r),
            QStringLiteral("%1 IN ('01', '02')").arg(r),
        };
    };
    const QStringList perLine = sections(lines), perDocument = sections(QStringLiteral("X"));
    QStringList columns, sums;
    for (int i = 0; i < perLine.size(); ++i) {
        columns << QStringLiteral("CASE WHEN %1 THEN %2.TT_TOTAL_NET END AS F%3F").arg(perLine[i], lines).arg(i + 1);
        // Alias X keeps the summed lines apart from the line of the outer query, while the header
        // alias still refers to the outer document. SUM gives null, not 0, when no line matches.
        sums << QStringLiteral("(SELECT SUM(X.TT_TOTAL_NET) FROM DOC_TOVAR X WHERE X.TT_DOC_ID=%1.%2KEY_ID AND "
                               "X.TT_DOC_TABLE='%3'%4 AND %5)")
                    .arg(header, prefix, table, keptLines.isEmpty() ? QString() : QStringLiteral(" AND ") + keptLines,
                         perDocument[i]);
        // The same index gives both names: i = 0 makes F1F for the line and F11F for the document,
        // i = 4 makes F5F and F15F.
        columns << sums.last() + QStringLiteral(" AS F%1F").arg(i + 11);
    }
    // Each term has its own COALESCE because a single null, such as the sum of a document without
    // base-rate lines, would make the whole total null.
    columns << QStringLiteral("COALESCE(%1, 0) + COALESCE(%2.%3VAT, 0) + COALESCE(%2.%3NR, 0) AS F16F")
                   .arg(sums.first(), header, prefix);
    return columns.join(QStringLiteral(", "));
}

// The kind filter stands in the join condition and not in WHERE, so an invoice with no printable
// lines still returns one row with its header data.
QString PrintSql(const QDate& date)
{
    // Up to 2011 the transport costs were not part of a tax invoice's lines.
    const QString kinds = date.isValid() && date <= QDate(2011, 1, 1) ? QStringLiteral("'transport', 'tara'")
                                                                       : QStringLiteral("'tara'");
    // A template filled once for alias NT and once for X, so the document sums cover the same
    // lines that are printed. The null test is needed because NOT IN is never true for a null
    // kind.
    const QString kept = QStringLiteral("(%1.TT_KIND IS NULL OR %1.TT_KIND NOT IN (%2))");
    return QStringLiteral("SELECT N.*, NT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*, %2 FROM NALOG N "
                          "LEFT JOIN FIRM_VIEW F ON (N.N_F_ID=F.F_KEY_ID) "
                          "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=N.N_MF_ID) "
                          "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=N.N_MF_ACC_ID) "
                          "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          "LEFT JOIN DOC_TOVAR NT ON ((NT.TT_DOC_ID=N.N_KEY_ID) AND (NT.TT_DOC_TABLE='NALOG') AND "
                          "%1) "
                          "LEFT JOIN ZAKAZ Z ON ((Z.Z_MASTER_ID=NT.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR')) "
                          "LEFT JOIN SHABLON SH ON (N.N_SHABLON_ID=SH.SH_KEY_ID) "
                          "WHERE N_KEY_ID=:N_KEY_ID ORDER BY NT.TT_SNAME COLLATE WIN1251_UA")
        .arg(kept.arg(QStringLiteral("NT"), kinds),
             RateColumnsSql(QStringLiteral("N"), QStringLiteral("N_"), QStringLiteral("NT"), QStringLiteral("NALOG"),
                            kept.arg(QStringLiteral("X"), kinds)));
}

QString PrintTable(bool adjustment) { return adjustment ? QStringLiteral("NALOG_KOREG") : QStringLiteral("NALOG"); }

// The prefix keeps an own firm and a legal entity with the same key apart, as in MY_FIRM:5 and
// JUR_FIRM:5. An empty result makes LockRowScope return without locking.
QString RowScope(int method, int myFirm, int jurFirm)
{
    if (method == 0 && myFirm > 0) return QStringLiteral("MY_FIRM:") + QString::number(myFirm);
    if (method == 1 && jurFirm > 0) return QStringLiteral("JUR_FIRM:") + QString::number(jurFirm);
    return QString();
}

namespace {

// The month of date as a half-open range of dates.
void taxMonth(const QDate& date, QDate& first, QDate& next)
{
    // For 15 December 2024 this gives 1 December 2024 and 1 January 2025. With the end excluded,
    // an invoice dated on the last day counts whatever its time of day.
    first = QDate(date.year(), date.month(), 1);
    next = first.addMonths(1);
}

// The rows of the method's scope in the month of date, other than ownKey, live ones only;
// false when the method counts no rows (every number is then 1).
bool taxScopeSql(int method, int myFirm, int jurFirm, const QString& select, QString& sql)
{
    // The condition ends as an open AND chain, so RowNumberTaken can append its own test. Its
    // three parameters are the ones taxBindMonth sets, and their names must match.
    const QString live = QStringLiteral(" AND N.N_DDATE>=:N_DDATE1 AND N.N_DDATE<:N_DDATE2 AND N.N_IS_DELETED=0 "
                                        "AND N.N_IS_TEMPLATE=0 AND N.N_KEY_ID<>:OWN_KEY");
    if (method == 0) {
        sql = select + QStringLiteral(" FROM NALOG N WHERE N.N_MF_ID=") + QString::number(myFirm) + live;
        return true;
    }
    if (method == 1 && jurFirm > 0) {
        // All own firms of one legal entity share one sequence.
        sql = select + QStringLiteral(" FROM NALOG N LEFT JOIN MY_FIRM MF ON MF.M_KEY_ID=N.N_MF_ID WHERE MF.M_JUR_ID=") +
              QString::number(jurFirm) + live;
        return true;
    }
    return false;
}

void taxBindMonth(db::Query& q, const QDate& date, int ownKey)
{
    QDate first, next;
    taxMonth(date, first, next);
    q.setParam(QStringLiteral("N_DDATE1"), QDateTime(first, QTime(0, 0)));
    q.setParam(QStringLiteral("N_DDATE2"), QDateTime(next, QTime(0, 0)));
    q.setParam(QStringLiteral("OWN_KEY"), ownKey);
}

void taxExec(db::Query& q, const char* sql)
{
    q.close();
    q.setSql(QString::fromLatin1(sql));
    q.exec();
}

} // namespace

// Returns 0 without running a query when the date is invalid or the method has no scope, so a
// caller can't tell those cases from an empty month.
int MaxRowNumber(db::Query& q, int method, int myFirm, int jurFirm, const QDate& date, int ownKey)
{
    QString sql;
    if (!date.isValid() || !taxScopeSql(method, myFirm, jurFirm, QStringLiteral("SELECT MAX(N.N_ROW_ID) AS M"), sql))
        return 0;
    q.close();
    q.setSql(sql);
    taxBindMonth(q, date, ownKey);
    q.open();
    // MAX over no rows still returns one row, holding null, hence the null test beside the one for
    // an empty result.
    const int m = q.isEmpty() || q.field(QStringLiteral("M")).isNull() ? 0 : q.field(QStringLiteral("M")).asInteger();
    q.close();
    return m;
}

bool RowNumberTaken(db::Query& q, int method, int myFirm, int jurFirm, const QDate& date, int row, int ownKey)
{
    QString sql;
    if (!date.isValid() || !taxScopeSql(method, myFirm, jurFirm, QStringLiteral("SELECT COUNT(*) AS N"), sql))
        return false;
    q.close();
    q.setSql(sql + QStringLiteral(" AND N.N_ROW_ID=:ROW_ID"));
    taxBindMonth(q, date, ownKey);
    q.setParam(QStringLiteral("ROW_ID"), row);
    q.open();
    const bool taken = !q.isEmpty() && q.field(QStringLiteral("N")).asInteger() > 0;
    q.close();
    return taken;
}

// Writes the scope's row for the month, which keeps that row locked for other writers until the
// transaction ends. The first attempt is made whatever the time-out, since the deadline is looked
// at only after a failure.
void LockRowScope(TD1& session, const QString& scope, const QDate& date)
{
    if (scope.isEmpty() || !date.isValid()) return;
    auto q = session.NewWriteQuery();
    // The time-out is multiplied by 1000 because QDeadlineTimer counts milliseconds; the cast
    // comes first so the product is formed in 64 bits.
    const QDeadlineTimer deadline(qint64(session.WriteLockTimeout()) * 1000);
    for (;;) {
        // The savepoint lets a failed attempt be undone alone, keeping what the running write has
        // already done.
        taxExec(*q, "SAVEPOINT NALOG_ROW_TAKE");
        try {
            q->close();
            q->setSql(QStringLiteral("UPDATE OR INSERT INTO NALOG_ROW_LOCK (NRL_SCOPE, NRL_MONTH, NRL_TAKEN_AT) "
                                     "VALUES (:NRL_SCOPE, :NRL_MONTH, CURRENT_TIMESTAMP) MATCHING (NRL_SCOPE, NRL_MONTH)"));
            q->setParam(QStringLiteral("NRL_SCOPE"), scope);
            // Year and month make one number: March 2024 becomes 2024 * 100 + 3 = 202403.
            q->setParam(QStringLiteral("NRL_MONTH"), date.year() * 100 + date.month());
            q->exec();
            // Releasing the savepoint does not release the row lock, which belongs to the
            // transaction.
            taxExec(*q, "RELEASE SAVEPOINT NALOG_ROW_TAKE");
            return;
        } catch (const db::DbError& e) {
            // Another writer of the scope held the lock and has ended (or created the row at
            // the same moment): the lock is taken again, now after its numbers.
            if (!(e.isLockConflict() || e.isDuplicateKey()) || deadline.hasExpired()) throw;
        }
        // Reached only after a conflict with time left, since success returns and other errors are
        // thrown on.
        taxExec(*q, "ROLLBACK TO SAVEPOINT NALOG_ROW_TAKE");
    }
}

bool IsTaxInvoiceNumber(const QString& number)
{
    // Spaces around the number and a leading sign are accepted, so " 12 " and "-5" pass, while
    // "12/3" and an empty text do not.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!whole.match(number).hasMatch()) return false;
    bool ok = false;
    const qlonglong n = number.trimmed().toLongLong(&ok);
    // Conversion fails for digits beyond the 64-bit range, so such a number is refused along with
    // 0 and "000".
    return ok && n != 0;
}

// Collects the distinct article keys from the lines first, then reads each from DOC_KIND once,
// however many lines name it.
ExemptArticles GatherExemptArticles(data::MemDataSet& goods)
{
    ExemptArticles out;
    if (!goods.isActive()) return out;
    QList<int> kinds;
    for (int r = 0; r < goods.recordCount(); ++r) {
        if (goods.value(r, goods.fieldIndex(QStringLiteral("TT_LOCAL_TAXES"))).toInt() != -1) continue;
        if (goods.value(r, goods.fieldIndex(QStringLiteral("TT_VAT_RATE"))).toString().trimmed() != QLatin1String("-"))
            continue;
        // A null article reads as 0 and is passed over like a line without one.
        const int kind = goods.value(r, goods.fieldIndex(QStringLiteral("TT_VAT0_ARTICLE_ID"))).toInt();
        if (kind != 0 && !kinds.contains(kind)) kinds << kind;
    }
    for (const int kind : std::as_const(kinds)) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT DK_CODE, DK_LNAME FROM DOC_KIND WHERE DK_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), kind);
        q->open();
        if (q->isEmpty()) continue;
        const QString code = q->field(QStringLiteral("DK_CODE")).asString().trimmed().remove(QLatin1Char('"'));
        const QString name = q->field(QStringLiteral("DK_LNAME")).asString().trimmed().remove(QLatin1Char('"'));
        if (!code.isEmpty() && !out.codes.contains(code)) out.codes << code;
        if (!name.isEmpty() && !out.names.contains(name)) out.names << name;
    }
    // The two lists are sorted separately and drop blanks and repeats separately, so a code and a
    // name at the same index need not belong to the same article.
    out.codes.sort();
    out.names.sort();
    return out;
}

bool AllLinesExempt(data::MemDataSet& goods, const QString& documentRate)
{
    if (!goods.isActive() || goods.recordCount() == 0) return false;
    const int own = goods.fieldIndex(QStringLiteral("TT_LOCAL_TAXES"));
    const int rate = goods.fieldIndex(QStringLiteral("TT_VAT_RATE"));
    for (int r = 0; r < goods.recordCount(); ++r) {
        // With the document at "-", a line without its own taxes passes, but one line carrying its
        // own "+" makes the whole answer false.
        const QString code =
            goods.value(r, own).toInt() == -1 ? goods.value(r, rate).toString().trimmed() : documentRate.trimmed();
        if (code != QLatin1String("-")) return false;
    }
    return true;
}

QString RateWithoutFormColumn(const QString& code, const QVariant& percent)
{
    const QString c = code.trimmed();
    if (c == QLatin1String("+")) {
        // A percent not given is the basic one: the document was made before rates were kept.
        if (percent.isNull() || std::fabs(percent.toDouble() - 20) < 1e-6) return QString();
        return QStringLiteral("ставку ПДВ ") + core::FormatFloat(QStringLiteral("0.##"), percent.toDouble()) +
               QStringLiteral(" %");
    }
    if (c == QLatin1String("01") || c == QLatin1String("02") || c == QLatin1String("-")) return QString();
    return c.isEmpty() ? QStringLiteral("ставку ПДВ без коду") : QStringLiteral("ставку ПДВ «%1»").arg(c);
}

QStringList RatesWithoutFormColumn(const data::MemDataSet& goods, const QString& documentCode,
                                   const QVariant& documentPercent)
{
    QStringList reasons;
    const QString documentRate = RateWithoutFormColumn(documentCode, documentPercent);
    // Tracks whether the document's own rate applies to anything. It starts true without lines and
    // turns true at the first line that has no taxes of its own.
    bool byDocument = !goods.isActive() || goods.recordCount() == 0;
    if (goods.isActive()) {
        const int own = goods.fieldIndex(QStringLiteral("TT_LOCAL_TAXES"));
        const int code = goods.fieldIndex(QStringLiteral("TT_VAT_RATE"));
        const int percent = goods.fieldIndex(QStringLiteral("TT_VAT_VAL"));
        const int name = goods.fieldIndex(QStringLiteral("TT_LNAME"));
        for (int r = 0; r < goods.recordCount(); ++r) {
            // When the data set has no TT_LOCAL_TAXES column, every line counts as taxed by the
            // document's rate.
            if (own < 0 || goods.value(r, own).toInt() != -1) {
                byDocument = true;
                continue;
            }
            const QString rate = RateWithoutFormColumn(code >= 0 ? goods.value(r, code).toString() : QString(),
                                                       percent >= 0 ? goods.value(r, percent) : QVariant());
            // Row numbers shown to the user start at 1. Name and rate are filled in by one call,
            // so a percent sign followed by a digit in a goods name is not taken for a
            // placeholder.
            if (!rate.isEmpty())
                reasons << QStringLiteral("товар у рядку %1 («%2») має %3")
                               .arg(r + 1)
                               .arg(name >= 0 ? goods.value(r, name).toString().trimmed() : QString(), rate);
        }
    }
    // The document's reason is given once and stands before the lines' reasons, however many lines
    // use that rate.
    if (byDocument && !documentRate.isEmpty()) reasons.prepend(QStringLiteral("податкова має ") + documentRate);
    return reasons;
}

QString FormColumnsText() { return QStringLiteral("а у формі є колонки лише для ставок 20 %, 0 % і «Без ПДВ»"); }

// Each correction is multiplied by the other original value, and the two terms are added. Lowering
// the price by 2 on 5 pieces at 10 gives -2 * 5 + 0 * 10 = -10.
double CorrectionNet(double price, double number, double koregPrice, double koregNumber)
{
    return koregPrice * number + koregNumber * price;
}

void RenumberRows(const QString& keys, int start)
{
    // The keys are pasted into the SQL text below, so this check must stay ahead of them.
    RequireKeyList(keys);
    D1->RunWrite([&] {
        auto q = D1->NewWriteQuery();
        q->setSql(QStringLiteral("SELECT N_KEY_ID FROM NALOG WHERE N_KEY_ID IN (") + keys +
                  QStringLiteral(") ORDER BY N_DDATE, N_CRT_DDATE, N_KEY_ID"));
        q->open();
        // The whole order is read before anything is updated, because the same query object then
        // runs the updates.
        QList<int> order;
        for (; !q->eof(); q->next()) order << q->field(0).asInteger();
        q->close();
        // The rows give up their numbers first, so that two of them trading numbers never
        // meet; the step in between is the database's own and leaves no trace. (The block
        // names its variable without a colon: the query would take it for a parameter.)
        q->setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE PREV VARCHAR(20); BEGIN "
                                 "EXECUTE PROCEDURE VED_SYS_ENTER RETURNING_VALUES PREV; "
                                 "UPDATE NALOG SET N_ROW_ID=NULL WHERE N_KEY_ID IN (") +
                  keys + QStringLiteral("); EXECUTE PROCEDURE VED_SYS_LEAVE PREV; END"));
        q->exec();
        q->close();
        // Three rows from start 5 get 5, 6 and 7. Keys not found use up no number, and numbers
        // held by rows outside the list are not looked at, so the caller has to choose a fitting
        // start.
        int number = start;
        for (const int key : std::as_const(order)) {
            q->close();
            q->setSql(QStringLiteral("UPDATE NALOG SET N_ROW_ID=:N_ROW_ID WHERE N_KEY_ID=:N_KEY_ID"));
            q->setParam(QStringLiteral("N_ROW_ID"), number++);
            q->setParam(QStringLiteral("N_KEY_ID"), key);
            q->exec();
        }
    });
}

} // namespace sales::taxinvoice
