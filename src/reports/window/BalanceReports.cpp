// The balance reports of the reports window: contracts, invoices or waybills compared with
// the documents made from them (invoices, tax invoices, waybills, acts, statement entries),
// per document, with the subordinate rows, per counterparty and per order item, as one of
// nine sheet layouts or through a report template.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"
#include "reports/window/BalanceStatements.h"

#include "core/data/ConstUnit.h"
#include "core/data/ProgramClock.h"
#include "core/data/ReportVariables.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportswin;

namespace {

// The columns of a main document kind. A role that is no column holds an SQL constant.
struct MainKind {
    // Column names by role. The lists in mainKindOf fill them by position, so a role added or
    // moved here has to be added or moved in each of the three lists, or every later column slips
    // into the wrong role.
    QString table, key, firm, myFirm, account, date, number, sum1, sum2, date1, date2, total, rate, templ, offer,
        deleted, active, importance, type, state, user, paid;
    // Words for the sheet: shortCaption goes into the report title and the counterparty layout,
    // the others head the columns of the main document. They are filled by position as well, right
    // after the column names.
    QString shortCaption, dateCaption, numberCaption, sum1Caption, sum2Caption, term1Caption, term2Caption,
        totalCaption;
};

// The same idea for the subordinate document V. rate differs from the rest: it holds a finished
// SQL expression with its alias, such as V.V_KURS, while the others are bare column names or a
// constant and get their alias where they are used.
struct SlaveKind {
    QString table, key, myFirm, number, date, total, firm, active, deleted, templ, rate, shortCaption;
};

// An empty role and "0" both mean that the kind has no such column. Neither may get an alias,
// since "D." alone or "D.0" would break the statement.
bool isConstantRole(const QString& role) { return role.isEmpty() || role == QLatin1String("0"); }

// A role on the main row D (a constant stays as it is).
QString mcol(const QString& role) { return isConstantRole(role) ? role : QStringLiteral("D.") + role; }
// A role on the subordinate row V.
QString scol(const QString& role) { return isConstantRole(role) ? role : QStringLiteral("V.") + role; }

// The table name is compared exactly, and an unknown one raises ProgramError. The statement
// builder and the sheet builder both ask here, so the columns selected and the columns shown go by
// the same names.
MainKind mainKindOf(const QString& table)
{
    MainKind k;
    k.table = table;
    if (table == QLatin1String("DOG")) {
        k = {table,        texts::l1("D_KEY_ID"),     texts::l1("D_F_ID"),      texts::l1("D_MF_ID"),     texts::l1("D_MF_ACC_ID"),
             texts::l1("D_DDATE"), texts::l1("D_NUMBER"),     texts::l1("D_SUM1"),      texts::l1("D_SUM2"),      texts::l1("D_DATE1"),
             texts::l1("D_DATE2"), texts::l1("D_TOTAL"),      texts::l1("D_KURS"),      texts::l1("D_IS_TEMPLATE"), texts::l1("D_IS_OFFER"),
             texts::l1("D_IS_DELETED"), texts::l1("D_ACTIVE"), texts::l1("D_IMPORTANCE"), texts::l1("D_TYPE"),   texts::l1("D_STATE"),
             texts::l1("D_MASTER_USER"), texts::l1("D_TOTAL_PAID"),
             texts::u8("ДОГ"), texts::u8("ДАТА ДОГ"), texts::u8("НОМЕР ДОГ"), texts::u8("СУМА1"), texts::u8("СУМА2"), texts::u8("ТЕРМІН1"), texts::u8("ТЕРМІН2"),
             texts::u8("ВСЬОГО ДОГ")};
    } else if (table == QLatin1String("SCHET")) {
        // An invoice is due once: its second stage is nothing, so a passed date counts its
        // total once; its paid total is its own. The stage columns keep the contract's names,
        // so that the overdue column reads the same whatever the main document.
        k = {table,        texts::l1("S_KEY_ID"),     texts::l1("S_F_ID"),      texts::l1("S_MF_ID"),     texts::l1("S_MF_ACC_ID"),
             texts::l1("S_DDATE"), texts::l1("S_NUMBER"),     texts::l1("S_TOTAL"),     texts::l1("0"),           texts::l1("S_DATE_EX"),
             texts::l1("S_DATE_EX"), texts::l1("S_TOTAL"),    texts::l1("S_KURS"),      texts::l1("S_IS_TEMPLATE"), texts::l1("S_IS_OFFER"),
             texts::l1("S_IS_DELETED"), texts::l1("S_ACTIVE"), texts::l1("S_IMPORTANCE"), texts::l1("S_TYPE"),   texts::l1("S_STATE"),
             texts::l1("S_MASTER_USER"), texts::l1("S_TOTAL_PAID"),
             texts::u8("РАХ"), texts::u8("ДАТА РАХ"), texts::u8("НОМЕР РАХ"), texts::u8("СУМА1"), texts::u8("СУМА2"), texts::u8("ТЕРМІН"), texts::u8("ТЕРМІН2"),
             texts::u8("ВСЬОГО РАХ")};
    } else if (table == QLatin1String("RASHOD")) {
        // Roles a waybill lacks are 0: with offer 0 the offer conditions read "0=0" and let each
        // waybill through, and its own date serves as both terms. rate and paid are empty and must
        // not reach the SQL; only report types 3 to 5 use them, and the waybill page offers types
        // 0 to 2.
        k = {table,        texts::l1("R_KEY_ID"),     texts::l1("R_F_ID"),      texts::l1("R_MF_ID"),     texts::l1("R_MF_ACC_ID"),
             texts::l1("R_DDATE"), texts::l1("R_NUMBER"),     texts::l1("R_TOTAL"),     texts::l1("0"),           texts::l1("R_DDATE"),
             texts::l1("R_DDATE"), texts::l1("R_TOTAL"),      QString(),         texts::l1("R_IS_TEMPLATE"), texts::l1("0"),
             texts::l1("R_IS_DELETED"), texts::l1("R_ACTIVE"), texts::l1("R_IMPORTANCE"), texts::l1("0"),        texts::l1("0"),
             texts::l1("0"),       QString(),
             texts::u8("ВИД"), texts::u8("ДАТА ВИД"), texts::u8("НОМЕР ВИД"), texts::u8("СУМА1"), texts::u8("СУМА2"), texts::u8("ТЕРМІН"), texts::u8("ТЕРМІН2"),
             texts::u8("ВСЬОГО ВИД")};
    } else {
        throw ProgramError(QStringLiteral("Помилка програми. Невідомий головний документ звіту: ") + table);
    }
    return k;
}

// The five kinds a balance compares with; any other has no columns to compare.
const char* const kSlaveTables[] = {"SCHET", "NALOG", "RASHOD", "ACT", "VYPISKA"};

// Builds the column names from the table's prefix: V_ gives V_KEY_ID, V_DDATE, V_TOTAL and so on.
// A new kind must follow that naming and be added to kSlaveTables too. main has to be filled
// already, because its rate is the fallback.
SlaveKind slaveKindOf(const QString& table, const MainKind& main, int rateOption)
{
    const struct {
        const char* table;
        const char* prefix;
        const char* caption;
        const char* ownRate;   // the rate of option 1 when the kind has one
    } kinds[] = {
        {"SCHET", "S_", "РАХ", "S_KURS"}, {"NALOG", "N_", "ПОДАТК", nullptr}, {"RASHOD", "R_", "ВИДАТК", nullptr},
        {"ACT", "A_", "АКТ", nullptr},    {"VYPISKA", "V_", "ВИП", "V_KURS"},
    };
    for (const auto& k : kinds) {
        if (table != QLatin1String(k.table)) continue;
        const QString p = texts::l1(k.prefix);
        SlaveKind sk;
        sk.table = table;
        sk.key = p + QStringLiteral("KEY_ID");
        sk.myFirm = p + QStringLiteral("MF_ID");
        sk.number = p + QStringLiteral("NUMBER");
        sk.date = p + QStringLiteral("DDATE");
        sk.total = p + QStringLiteral("TOTAL");
        sk.firm = p + QStringLiteral("F_ID");
        sk.active = p + QStringLiteral("ACTIVE");
        sk.deleted = p + QStringLiteral("IS_DELETED");
        // The constant turns the template test of slaveAlive into "(0=0)", which statement entries
        // pass.
        sk.templ = table == QLatin1String("VYPISKA") ? QStringLiteral("0") : p + QStringLiteral("IS_TEMPLATE");
        const QString mainRate = isConstantRole(main.rate) ? main.rate : mcol(main.rate);
        // Option 2 takes the rate of the subordinate document's date, from the alias KLV that
        // paidInCurrency joins. Option 1 takes the document's own rate, which only SCHET and
        // VYPISKA have. So an act under option 1, like each kind under option 0, is converted at
        // the main document's rate.
        if (rateOption == 2) sk.rate = QStringLiteral("KLV.K_KURS");
        else if (rateOption == 1 && k.ownRate) sk.rate = QStringLiteral("V.") + texts::l1(k.ownRate);
        else sk.rate = mainRate;
        sk.shortCaption = texts::u8(k.caption);
        return sk;
    }
    // The subordinate kind comes from a choice on the form, so the message lists the kinds that
    // work and names the refused one by its caption.
    throw VedError(QStringLiteral("Баланс рахується лише за рахунками, податковими накладними, видатковими, актами "
                                  "та виписками; \"") +
                   core::TableCaption(table) + QStringLiteral("\" для нього не підходить."));
}

// The name becomes the object name by which the click handler, the presets and the report run find
// the group with findChild. A name changed in one place only is not caught when compiling: the
// lookup then gives null and the group counts as absent.
reports::TRadioGroup* balanceRadioGroup(QWidget* parent, const char* name, const char* title, const QStringList& items)
{
    auto* g = new reports::TRadioGroup(QString::fromUtf8(title), parent);
    g->setObjectName(texts::l1(name));
    g->SetItems(items);
    return g;
}

QStringList balanceItems(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items) out << QString::fromUtf8(i);
    return out;
}

// The statement builder of one report run.
struct BalanceSql {
    MainKind M;
    SlaveKind S;
    // When set, linkedFrom, detailJoin and detailRows read the documents from GET_SLAVE instead of
    // the links in TBL_SLAVE.
    bool throughOthers = false;
    // Put between the brackets of IN (...) as it stands, so it has to be a finished SQL list of
    // keys.
    QString ownFirms;
    // Zero in any of the three means no restriction; mainFilter shows how.
    int type = 0, state = 0, user = 0;

    // Parameter names grow from the date column: D_DDATE gives D_DDATE1 and D_DDATE2.
    // SlaveBalanceStatement returns both names with the SQL, so the caller binds the period
    // without knowing the table.
    QString p1() const { return M.date + QStringLiteral("1"); }
    QString p2() const { return M.date + QStringLiteral("2"); }

    // The subordinate documents of a main row D, each once: from the links of TBL_SLAVE (a
    // link written twice counts once) or, through other documents, from GET_SLAVE. Every
    // lookup goes by the main row's key: the links' index on the master is used alone,
    // since the one on the subordinate table would read every link of that table for each
    // row (the "||''" keeps the database from it).
    QString directLinks(const QString& alias) const
    {
        const QString a = alias + QLatin1Char('.');
        // The NOT EXISTS keeps the link with the smallest key. With two equal links, keys 5 and 9,
        // link 9 finds 5 below it and is dropped, while 5 finds nothing smaller and stays. Without
        // it a payment linked twice would be summed twice.
        return a + QStringLiteral("TS_MASTER_TABLE='") + M.table + QStringLiteral("' AND ") + a +
               QStringLiteral("TS_MASTER_ID=D.") + M.key + QStringLiteral(" AND ") + a +
               QStringLiteral("TS_SLAVE_TABLE||''='") + S.table + QStringLiteral("' AND NOT EXISTS (SELECT 1 FROM "
                                                                               "TBL_SLAVE TS2 WHERE TS2.TS_SLAVE_TABLE=") +
               a + QStringLiteral("TS_SLAVE_TABLE AND TS2.TS_SLAVE_ID=") + a +
               QStringLiteral("TS_SLAVE_ID AND TS2.TS_MASTER_TABLE||''=") + a +
               QStringLiteral("TS_MASTER_TABLE AND TS2.TS_MASTER_ID+0=") + a +
               QStringLiteral("TS_MASTER_ID AND TS2.TS_KEY_ID+0<") + a + QStringLiteral("TS_KEY_ID)");
    }
    // FROM of a sum over the subordinate documents V of the main row D (their links first).
    QString linkedFrom() const
    {
        // GET_SLAVE receives the main row's key as an argument, so linkedWhere adds no link
        // conditions for it. Both branches must call the subordinate table V, the alias read by
        // slaveAlive, counted and partJoin.
        if (throughOthers)
            return QStringLiteral(" FROM GET_SLAVE('") + M.table + QStringLiteral("', D.") + M.key + QStringLiteral(", '") +
                   S.table + QStringLiteral("') G LEFT JOIN ") + S.table + QStringLiteral(" V ON (V.") + S.key +
                   QStringLiteral("=G.SLAVE_ID)");
        return QStringLiteral(" FROM TBL_SLAVE TS LEFT JOIN ") + S.table + QStringLiteral(" V ON (V.") + S.key +
               QStringLiteral("=TS.TS_SLAVE_ID)");
    }
    // Adds the tests that undo the looseness of the left join: a link whose document no longer
    // exists has an empty V, fails the "=-1" test and is not summed.
    QString linkedWhere() const
    {
        return QStringLiteral(" WHERE ") + (throughOthers ? QString() : directLinks(QStringLiteral("TS")) + QStringLiteral(" AND ")) +
               slaveAlive();
    }
    // In these conditions -1 marks a set flag and 0 a clear one. The sum per counterparty uses the
    // same test as the sums per document, so both agree on which subordinate documents count.
    QString slaveAlive() const
    {
        return QStringLiteral("(") + scol(S.active) + QStringLiteral("=-1) AND (") + scol(S.deleted) +
               QStringLiteral("=0) AND (") + scol(S.templ) + QStringLiteral("=0)");
    }
    // A statement entry made for several contracts or invoices at once pays each of them
    // its part, as their debts count it (PAYMENT_PART), not its whole sum against each.
    bool sharesPayments() const
    {
        // Waybills stay outside: a statement entry linked to one counts with its whole total.
        return S.table == QLatin1String("VYPISKA") &&
               (M.table == QLatin1String("DOG") || M.table == QLatin1String("SCHET"));
    }
    // The arguments tie the procedure's row to D and V already, hence the bare "1=1". As a left
    // join it keeps V when no part comes back. It reads V, so it has to follow the join of the
    // subordinate table.
    QString partJoin() const
    {
        if (!sharesPayments()) return QString();
        return QStringLiteral(" LEFT JOIN PAYMENT_PART('") + M.table + QStringLiteral("', D.") + M.key +
               QStringLiteral(", '") + S.table + QStringLiteral("', V.") + S.key + QStringLiteral(") PP ON (1=1)");
    }
    // What a subordinate document V counts for the main row D.
    QString counted() const
    {
        // When the procedure gives no part, the whole total counts: an entry of 1000 with a part
        // of 400 counts 400, with an empty part 1000.
        return sharesPayments() ? QStringLiteral("coalesce(PP.PART, V.") + S.total + QLatin1Char(')')
                                : QStringLiteral("V.") + S.total;
    }
    // A subquery bound to the main row, usable only where the main table has the alias D. The
    // coalesce makes "nothing paid" a 0, so that total minus paid gives the full total and not
    // null.
    QString paid() const
    {
        return QStringLiteral("(SELECT coalesce(SUM(") + counted() + QStringLiteral("),0)") + linkedFrom() + partJoin() +
               linkedWhere() + QStringLiteral(")");
    }
    // The subordinate totals in the order's currency; a missing or zero rate leaves that
    // document's part empty instead of stopping the report.
    QString paidInCurrency() const
    {
        // Each document is converted before the summing: 4000 at a rate of 40 and 2100 at 42 give
        // 100 + 50 = 150. Unlike paid(), a sum over no documents stays null, so callers that
        // subtract it wrap it in coalesce. It reads Z and MB, so the outer statement needs
        // orderJoins and commonJoins.
        return QStringLiteral("(SELECT SUM(") + counted() + QStringLiteral(" / nullif(") + S.rate +
               QStringLiteral(", 0))") + linkedFrom() + partJoin() + QStringLiteral(" left join KURS KLV on V.") + S.date +
               QStringLiteral("=KLV.K_DDATE and KLV.K_CURRENCY=Z.Z_CURRENCY || '/' || MB.MFB_CURRENCY") + linkedWhere() +
               QStringLiteral(")");
    }
    // The subordinate rows of the detail: one row per linked document that is active and not
    // deleted, one row without them when there is none.
    QString detailJoin() const
    {
        // These tests belong in the join and not in the WHERE, where they would also remove the
        // main documents that have no living subordinate.
        const QString alive = QStringLiteral("(") + scol(S.active) + QStringLiteral("=-1) AND (") + scol(S.deleted) +
                              QStringLiteral("=0)");
        // The brackets join link and living document first and attach the pair to D afterwards. A
        // link to a deleted document thus disappears before the left join and cannot leave an
        // extra empty row beside the good ones.
        if (!throughOthers)
            return QStringLiteral(" LEFT JOIN (TBL_SLAVE TS JOIN ") + S.table + QStringLiteral(" V ON (V.") + S.key +
                   QStringLiteral("=TS.TS_SLAVE_ID) AND ") + alive + QStringLiteral(") ON (") +
                   directLinks(QStringLiteral("TS")) + QStringLiteral(")");
        // A procedure reads the main row only from a join of its own: each document it gives
        // joins its row, and of the rows without one a single row stays, when no document
        // of the main row is alive (below).
        return QStringLiteral(" LEFT JOIN GET_SLAVE('") + M.table + QStringLiteral("', D.") + M.key +
               QStringLiteral(", '") + S.table + QStringLiteral("') G ON (1=1) LEFT JOIN ") + S.table +
               QStringLiteral(" V ON (V.") + S.key + QStringLiteral("=G.SLAVE_ID) AND ") + alive;
    }
    // Thins out the empty rows that the GET_SLAVE form of detailJoin leaves. Direct links need
    // nothing here, because their bracketed join has dropped the dead documents already.
    QString detailRows() const
    {
        if (!throughOthers) return QString();
        const QString alive2 = QStringLiteral("(V2.") + S.active + QStringLiteral("=-1 AND V2.") + S.deleted +
                               QStringLiteral("=0)");
        // Say GET_SLAVE gives documents 5 and 8. If both are deleted, 5 stays as the single empty
        // row and 8 goes, since 5 is smaller. If 5 is alive, it stays by its own key and 8 goes,
        // since a living document exists. A main row with no documents at all stays through the
        // G.SLAVE_ID test.
        return QStringLiteral(" AND ((V.") + S.key + QStringLiteral(" IS NOT NULL) OR (G.SLAVE_ID IS NULL) OR NOT EXISTS "
                                                     "(SELECT 1 FROM GET_SLAVE('") +
               M.table + QStringLiteral("', D.") + M.key + QStringLiteral(", '") + S.table +
               QStringLiteral("') G2 LEFT JOIN ") + S.table + QStringLiteral(" V2 ON (V2.") + S.key +
               QStringLiteral("=G2.SLAVE_ID) WHERE ") + alive2 + QStringLiteral(" OR G2.SLAVE_ID<G.SLAVE_ID))");
    }
    // The offer a main row was made from, looked up by the row's key alone (see directLinks).
    QString offerJoin() const
    {
        // The subquery is compared with "=", so it may give one offer at most. Without an offer
        // link it gives null, the join matches nothing and the columns of O stay empty.
        return QStringLiteral(" LEFT JOIN OFFER O ON (OF_KEY_ID=(SELECT TSO.TS_MASTER_ID FROM TBL_SLAVE TSO WHERE "
                              "TSO.TS_MASTER_TABLE||''='OFFER' AND TSO.TS_SLAVE_TABLE='") +
               M.table + QStringLiteral("' AND TSO.TS_SLAVE_ID=D.") + M.key + QStringLiteral("))");
    }
    // The offer has to be alive only for rows that are offers themselves: with the flag 0 each
    // pair is true at once. A flagged row for which no offer was found compares null, fails and is
    // left out.
    QString offerConditions() const
    {
        const QString f = mcol(M.offer);
        return QStringLiteral("(O.OF_IS_DELETED=0 or ") + f + QStringLiteral("=0) AND (O.OF_ACTIVE=-1 or ") + f +
               QStringLiteral("=0) AND (O.OF_IS_TEMPLATE=0 or ") + f + QStringLiteral("=0)");
    }
    // The weight of a row as a fraction, the form a percent cell expects. A row that came from no
    // offer weighs 1, so its total counts in full.
    static QString importance() { return QStringLiteral("coalesce(O.OF_IMPORTANCE/100, 1)"); }
    // Prefers the offer's weight too, but falls back on the document's own importance instead of
    // 1. Only the report by payment shows it, as D_IMPORTANCE100.
    QString mainImportance() const
    {
        return QStringLiteral("coalesce(O.OF_IMPORTANCE/100, ") + mcol(M.importance) + QStringLiteral("/100)");
    }
    // perFirm: inside a sum per counterparty, which finds its rows by the counterparty's
    // index; the indexes of the date and the own firm, each holding most rows, stay unused
    // there ("+0"), or every counterparty would read them whole.
    QString mainFilter(bool withActive = true, bool perFirm = false) const
    {
        const QString unindexed = perFirm ? QStringLiteral("+0") : QString();
        QString f;
        // orderFilter passes false because it writes this condition itself at the head of its
        // WHERE.
        if (withActive) f += QStringLiteral("(") + mcol(M.active) + QStringLiteral("=-1) AND ");
        // The filters are numbers written into the text. Type 3 gives "D.D_TYPE=3 or 3=0", which
        // keeps type 3 alone; type 0 gives "D.D_TYPE=0 or 0=0", which keeps every row. State and
        // user work the same way, and both ends of the period are included.
        f += QStringLiteral("(") + mcol(M.templ) + QStringLiteral("=0) AND (") + mcol(M.deleted) + QStringLiteral("=0) AND (") +
             mcol(M.date) + unindexed + QStringLiteral(">=:") + p1() + QStringLiteral(") AND (") + mcol(M.date) + unindexed +
             QStringLiteral("<=:") + p2() + QStringLiteral(") AND (") + mcol(M.type) + QStringLiteral("=") + QString::number(type) +
             QStringLiteral(" or ") + QString::number(type) + QStringLiteral("=0) AND (") + mcol(M.state) +
             QStringLiteral("=") + QString::number(state) + QStringLiteral(" or ") + QString::number(state) +
             QStringLiteral("=0) AND (") + mcol(M.user) + QStringLiteral("=") + QString::number(user) +
             QStringLiteral(" or ") + QString::number(user) + QStringLiteral("=0) AND (") + mcol(M.myFirm) + unindexed +
             QStringLiteral(" IN (") + ownFirms + QStringLiteral("))");
        return f;
    }
    // Left joins, so a document without a counterparty, own firm or account is still listed. MB
    // matters beyond its own columns: the account's currency is half of the key by which rateJoin
    // and paidInCurrency look up a rate.
    QString commonJoins() const
    {
        return QStringLiteral(" LEFT JOIN FIRM_VIEW F ON (") + mcol(M.firm) +
               QStringLiteral("=F.F_KEY_ID) LEFT JOIN MY_FIRM M ON (") + mcol(M.myFirm) +
               QStringLiteral("=M.M_KEY_ID) LEFT JOIN MY_FIRM_BANK MB ON (") + mcol(M.account) +
               QStringLiteral("=MB.MFB_KEY_ID)");
    }
    // From here on a row is an order line and no longer a document: each DOC_TOVAR line marked as
    // an order brings its ZAKAZ. Documents without orders pass with an empty Z until orderFilter
    // drops them.
    QString orderJoins() const
    {
        return QStringLiteral(" LEFT JOIN DOC_TOVAR TT ON (TT.TT_DOC_ID=D.") + M.key +
               QStringLiteral(") AND (TT.TT_DOC_TABLE='") + M.table +
               QStringLiteral("') AND (TT.TT_IS_ZAKAZ=-1) LEFT JOIN ZAKAZ Z ON (Z.Z_MASTER_ID=TT.TT_KEY_ID) AND "
                              "(Z.Z_MASTER_TABLE='DOC_TOVAR')");
    }
    // KM is the rate on the main document's date, while KLV in paidInCurrency is the one on the
    // subordinate's date. An order in EUR with an own account in UAH looks for "EUR/UAH". The
    // condition reads Z and MB, so this join has to come after orderJoins and commonJoins.
    QString rateJoin() const
    {
        return QStringLiteral(" left join KURS KM on ") + mcol(M.date) +
               QStringLiteral("=KM.K_DDATE and KM.K_CURRENCY=Z.Z_CURRENCY || '/' || MB.MFB_CURRENCY");
    }

    // One row per main document. paid() is written out twice because a column of the same SELECT
    // cannot refer to the alias PAID_TOTAL. SECOND_STAGE_SUM gives the second stage a field name
    // even where it is the constant 0. Own firm leads the sort because the sheet groups by it.
    QString mainBalance(const QString& offerValue) const
    {
        // The overdue sum as a sheet formula for column 12 of layout 1. Counted back from there,
        // columns 6 and 7 are the first sum and its term, 8 and 9 the second, 10 the paid total;
        // R1C12 is that column's own head, captioned with today's date. With 600 due, 400 not yet
        // due and 500 paid it gives 600 + 0 - 500 = 100, and never less than 0. Moving a column of
        // layout 1 breaks it.
        const QString formula =
            QStringLiteral("=МАКС(ЕСЛИ(RC[-5]<=R1C12;RC[-6];0) + ЕСЛИ(RC[-3]<=R1C12;RC[-4];0) - RC[-2];0)");
        return QStringLiteral("SELECT O.*, D.*, M.*, F.*, ") + paid() + QStringLiteral(" AS PAID_TOTAL, ") + mcol(M.total) +
               QStringLiteral(" - ") + paid() + QStringLiteral(" AS DEBT_TOTAL, ") + core::QuoteStr(formula) +
               QStringLiteral(" AS PROGNOSIS_TOTAL, ") + importance() + QStringLiteral(" * ") + mcol(M.total) +
               QStringLiteral(" AS OFFER_TOTAL, ") + importance() + QStringLiteral(" AS OF_IMPORTANCE100, ") +
               mcol(M.sum2) + QStringLiteral(" AS SECOND_STAGE_SUM FROM ") + M.table + QStringLiteral(" D") +
               commonJoins() + offerJoin() + QStringLiteral(" WHERE ") + mainFilter() + QStringLiteral(" AND (") +
               mcol(M.offer) + QStringLiteral("=") + offerValue + QStringLiteral(") AND ") + offerConditions() +
               QStringLiteral(" ORDER BY M_SNAME COLLATE WIN1251_UA, OF_IMPORTANCE, ") + mcol(M.date) + QStringLiteral(", ") +
               mcol(M.number);
    }
    // One row per subordinate document, for real documents only, since the offer flag must be 0.
    // The main total and DEBT_TOTAL repeat on each row of a document; the sheet marks those
    // columns in BlankRepeats. The statement has no offer join, so offerMode has no effect here.
    QString detail() const
    {
        // The subordinate's columns also under names of their own, the same for every kind,
        // so that one report template serves statement entries and tax invoices alike.
        // SLAVE_TOTAL: what the document counts for the main row, a shared payment its part.
        return QStringLiteral("SELECT D.*, F.*, V.*, M.*, ") + mcol(M.total) + QStringLiteral(" - ") + paid() +
               QStringLiteral(" AS DEBT_TOTAL, V.") + S.number + QStringLiteral(" AS SLAVE_NUMBER, V.") + S.date +
               QStringLiteral(" AS SLAVE_DDATE, ") + counted() + QStringLiteral(" AS SLAVE_TOTAL FROM ") + M.table +
               QStringLiteral(" D") + detailJoin() + partJoin() + commonJoins() + QStringLiteral(" WHERE ") + mainFilter() +
               QStringLiteral(" AND (") + mcol(M.offer) + QStringLiteral("=0)") + detailRows() + QStringLiteral(" ORDER BY M_SNAME COLLATE WIN1251_UA, ") + mcol(M.date) + QStringLiteral(", ") + mcol(M.number) +
               QStringLiteral(", V.") + S.date;
    }
    // Starts from the counterparties, not from the documents. The paid side follows no links: it
    // sums the living subordinate documents of the counterparty that are dated in the period and
    // belong to the chosen own firms. So throughOthers changes nothing here, and a payment for a
    // contract of an earlier period counts as well.
    QString counterparties() const
    {
        // D exists only inside this subquery, which lets mainFilter serve unchanged, while F comes
        // from the outer row.
        const QString firmTotal = QStringLiteral("(SELECT SUM(") + mcol(M.total) + QStringLiteral(") FROM ") + M.table +
                                  QStringLiteral(" D WHERE ") + mainFilter(true, true) + QStringLiteral(" AND (") + mcol(M.offer) +
                                  QStringLiteral("=0) AND ") + mcol(M.firm) + QStringLiteral("=F.F_KEY_ID)");
        const QString paidTotal = QStringLiteral("(SELECT SUM(V.") + S.total + QStringLiteral(") FROM ") + S.table +
                                  QStringLiteral(" V WHERE V.") + S.firm + QStringLiteral("=F.F_KEY_ID AND ") +
                                  slaveAlive() + QStringLiteral(" AND V.") + S.date + QStringLiteral("+0>=:") + p1() +
                                  QStringLiteral(" AND V.") + S.date + QStringLiteral("+0<=:") + p2() +
                                  QStringLiteral(" AND V.") + S.myFirm + QStringLiteral("+0 IN (") + ownFirms +
                                  QStringLiteral("))");
        // A sum over no rows is null, so the last condition leaves out counterparties without main
        // documents in the period, even when they have payments. Missing payments count as 0:
        // documents of 1000 and no payment give a debt of 1000.
        return QStringLiteral("SELECT F.*, ") + firmTotal + QStringLiteral(" AS FIRM_TOTAL, ") + paidTotal +
               QStringLiteral(" AS PAID_TOTAL, ") + firmTotal + QStringLiteral(" - coalesce(") + paidTotal +
               QStringLiteral(", 0) AS DEBT_TOTAL FROM FIRM_VIEW F WHERE ") + firmTotal +
               QStringLiteral(" IS NOT NULL ORDER BY F_SNAME COLLATE WIN1251_UA");
    }
    // Shared by the three order reports, so their sheets can use the same field names.
    // ZAKAZ_TOTAL0F is the total before the reduction: 900 left after a reduction of 100 gives
    // 1000. The debt treats an empty paid sum as 0, while PAID_TOTAL itself stays empty.
    QString orderColumns() const
    {
        QString c = paidInCurrency() + QStringLiteral(" AS PAID_TOTAL, Z.Z_TOTAL - coalesce(") + paidInCurrency() +
                    QStringLiteral(", 0) AS DEBT_TOTAL, ") + importance() +
                    QStringLiteral(" * Z.Z_TOTAL AS OFFER_TOTAL, Z.Z_TOTAL + coalesce(Z.Z_REDUCTION, 0) AS "
                                   "ZAKAZ_TOTAL0F, ") +
                    importance() + QStringLiteral(" AS OF_IMPORTANCE100");
        for (int n = 1; n <= 5; ++n)
            c += QStringLiteral(", Z.Z_TOVAR%1_DISCOUNT / 100 AS Z_TOVAR%1_DISCOUNT100").arg(n);
        return c;
    }
    // The test on Z_KEY_ID removes the documents that came through the left joins of orderJoins
    // without an order. The text begins with WHERE, so each join has to be written before it.
    QString orderFilter(const QString& offerValue) const
    {
        return QStringLiteral(" WHERE (") + mcol(M.active) + QStringLiteral("=-1) AND (Z.Z_KEY_ID is not null) AND ") +
               mainFilter(false) + QStringLiteral(" AND (") + mcol(M.offer) + QStringLiteral("=") + offerValue +
               QStringLiteral(") AND ") + offerConditions();
    }
    // Rows come by the offer's weight, then by group and name of the order; the name is also the
    // sheet's first grouping column.
    QString orders(const QString& offerValue) const
    {
        return QStringLiteral("SELECT D.*, Z.*, F.*, M.*, O.*, KM.*, ") + orderColumns() + QStringLiteral(" FROM ") +
               M.table + QStringLiteral(" D") + orderJoins() + commonJoins() + offerJoin() + rateJoin() +
               orderFilter(offerValue) + QStringLiteral(" ORDER BY OF_IMPORTANCE, Z_GRP COLLATE WIN1251_UA, Z_SNAME COLLATE WIN1251_UA, TT_SNAME COLLATE WIN1251_UA");
    }
    // In SQL, '''' is a single apostrophe. Put before a number, it is the spreadsheet's mark for
    // text, so that 007 does not turn into 7. The alias is the column name with Q, as in
    // D_NUMBERQ, and layouts 7 to 9 ask for the field by that name.
    QString categoryColumns() const
    {
        return QStringLiteral("D.*, PK.*, Z.*, F.*, M.*, O.*, TC.*, KM.*, ") + orderColumns() +
               QStringLiteral(", '''' || PK.PK_NUMBER AS PK_NUMBERQ, '''' || ") + mcol(M.number) + QStringLiteral(" AS ") +
               M.number + QStringLiteral("Q");
    }
    // The project is the PROEKT document that stands as master in a link to the main document.
    // Both it and the category are left joins, so orders without them remain. TC reads TT, which
    // orderJoins brings, and the filter comes last because it opens the WHERE.
    QString categoryFrom(const QString& offerValue) const
    {
        return QStringLiteral(" FROM ") + M.table + QStringLiteral(" D") + orderJoins() + commonJoins() + offerJoin() +
               rateJoin() + QStringLiteral(" LEFT JOIN TBL_SLAVE TSP ON (TSP.TS_SLAVE_ID=D.") + M.key +
               QStringLiteral(" AND TSP.TS_MASTER_TABLE||''='PROEKT' AND TSP.TS_SLAVE_TABLE='") + M.table +
               QStringLiteral("') LEFT JOIN PROEKT PK ON (PK.PK_KEY_ID = TSP.TS_MASTER_ID) LEFT JOIN TOVAR_CAT TC ON "
                              "(TC.TC_KEY_ID=TT.TT_CAT_ID)") +
               orderFilter(offerValue);
    }
    // The five category levels lead the sort in the order in which the sheet groups by them, so
    // the rows of a group stand together.
    QString byCategory(const QString& offerValue) const
    {
        return QStringLiteral("SELECT ") + categoryColumns() + categoryFrom(offerValue) +
               QStringLiteral(" ORDER BY TC_GRP1 COLLATE WIN1251_UA, TC_GRP2 COLLATE WIN1251_UA, TC_GRP3 COLLATE "
                              "WIN1251_UA, TC_GRP4 COLLATE WIN1251_UA, TC_GRP5 COLLATE WIN1251_UA, OF_IMPORTANCE, "
                              "Z_SNAME COLLATE WIN1251_UA");
    }
    // Sorts orders into paid contracts, unpaid contracts and offers, and adds the shares of the
    // two payment stages. It needs a main kind with a paid column, which contracts and invoices
    // have.
    QString byPayment(const QString& offerValue) const
    {
        const QString paidCol = mcol(M.paid);
        // Gives an order its share of a stage sum of the whole document. With a first stage of 600
        // in a contract of 1000, an order of 250 gets 600 * 250 / 1000 = 150. A document total of
        // 0 is replaced by 1 to avoid a division by zero.
        const QString stageTotal = QStringLiteral(" * Z.Z_TOTAL / case ") + mcol(M.total) +
                                   QStringLiteral(" when 0 then 1 else ") + mcol(M.total) + QStringLiteral(" end");
        // The group is chosen by adding marks. A nonzero paid total divided by itself gives 1, and
        // zero or null gives 0; an offer with a nonzero importance adds 1 + 1 = 2, no offer adds
        // 0. So 0 is an unpaid contract, 1 a paid one, 2 an unpaid offer and 3 a paid offer, which
        // falls to the else branch.
        QString c = QStringLiteral("SELECT (case coalesce(") + paidCol + QStringLiteral(" / case ") + paidCol +
                    QStringLiteral(" when 0.0 then 1 else ") + paidCol +
                    QStringLiteral(" end, 0) +coalesce(1+ (O.OF_IMPORTANCE/case O.OF_IMPORTANCE when 0 then 1 else "
                                   "O.OF_IMPORTANCE end), 0) when 1 then 'CONTRACT and PAYMENT' when 0 then 'CONTRACT, "
                                   "no payment' when 2 then 'OFFER' else 'OFFER' end)  AS PAYMENT_GRP1, ") +
                    mcol(M.importance) +
                    QStringLiteral(" AS PAYMENT_IMPORTANCE, TC.TC_GRP1 AS PAYMENT_TC_GRP1, TC.TC_GRP2 AS "
                                   "PAYMENT_TC_GRP2, TC.TC_GRP3 AS PAYMENT_TC_GRP3, TC.TC_GRP4 AS PAYMENT_TC_GRP4, "
                                   "TC.TC_GRP5 AS PAYMENT_TC_GRP5, Z.Z_SNAME AS PAYMENT_Z_SNAME, ") +
                    categoryColumns();
        // Quantities weighted by the offer's importance; without an offer they equal the order's
        // own numbers.
        for (int n = 1; n <= 5; ++n)
            c += QStringLiteral(", ") + importance() + QStringLiteral(" * Z.Z_TOVAR%1_NUMBER AS OFFER_NUMBER%1").arg(n);
        // DEBT1_TOTAL sets everything paid against the first stage alone, so it turns negative
        // once the payments exceed that stage's share.
        c += QStringLiteral(", ") + mainImportance() + QStringLiteral(" AS D_IMPORTANCE100, ") + mcol(M.sum1) + stageTotal +
             QStringLiteral(" AS SUM1_TOTAL, ") + mcol(M.sum2) + stageTotal + QStringLiteral(" AS SUM2_TOTAL, ") +
             mcol(M.sum1) + stageTotal + QStringLiteral(" - coalesce(") + paidInCurrency() +
             QStringLiteral(", 0) AS DEBT1_TOTAL");
        // The sort goes by column position: 1 is the payment group, 2 the importance, 3 to 7 the
        // category levels. A column inserted before them in the SELECT would silently change the
        // sort.
        return c + categoryFrom(offerValue) + QStringLiteral(" ORDER BY 1,2,3 COLLATE WIN1251_UA,4 COLLATE WIN1251_UA,5 COLLATE "
                                                                  "WIN1251_UA,6 COLLATE WIN1251_UA,7 COLLATE WIN1251_UA");
    }
};

void setBalanceFormats(reports::ExcelExportArgs& a, std::initializer_list<reports::TKExcelDisplayFormat> formats)
{
    a.Formats = reports::TKExcelDisplayFormats(formats);
}

} // namespace

// Composes the statement and runs nothing. The result carries all the caller needs: the SQL, the
// names of its two period parameters, the sheet layout and the title.
reports::BalanceStatement reports::SlaveBalanceStatement(const QString& mainTable, const QString& slaveTable,
                                                         bool throughOthers, int reportType, int offerMode,
                                                         int rateOption, const QString& myFirmKeys, int typeFilter,
                                                         int stateFilter, int userFilter)
{
    BalanceSql q;
    // The main kind comes first, since slaveKindOf may take its rate for the subordinate
    // documents.
    q.M = mainKindOf(mainTable);
    q.S = slaveKindOf(slaveTable, q.M, rateOption);
    q.throughOthers = throughOthers;
    q.ownFirms = texts::OwnFirmKeyList(myFirmKeys);
    q.type = typeFilter;
    q.state = stateFilter;
    q.user = userFilter;
    // The value the offer flag is compared with: 0 keeps documents, -1 keeps offers. For mode 1
    // the column is compared with itself, which is true for any value but null, so both kinds
    // pass.
    const QString offerValue = offerMode == 0   ? QStringLiteral("0")
                               : offerMode == 2 ? QStringLiteral("-1")
                                                : mcol(q.M.offer);
    BalanceStatement b;
    // Report types become layouts here. Types 0, 3 and 4 have two, the higher one with a column
    // for the offer's weight when offers are included. Types 1 and 2 ignore the offer mode, and
    // type 5 has one layout for all modes.
    switch (reportType) {
    case 0: b.sql = q.mainBalance(offerValue); b.layout = offerMode == 0 ? 1 : 2; break;
    case 1: b.sql = q.detail(); b.layout = 3; break;
    case 2: b.sql = q.counterparties(); b.layout = 4; break;
    case 3: b.sql = q.orders(offerValue); b.layout = offerMode == 0 ? 5 : 6; break;
    case 4: b.sql = q.byCategory(offerValue); b.layout = offerMode == 0 ? 7 : 8; break;
    case 5: b.sql = q.byPayment(offerValue); b.layout = 9; break;
    default: throw ProgramError(QStringLiteral("Помилка програми. Невідомий тип звіту балансу."));
    }
    b.dateFrom = q.p1();
    b.dateTo = q.p2();
    // Contracts compared with statement entries give "ДОГ-ВИП".
    b.title = q.M.shortCaption + QLatin1Char('-') + q.S.shortCaption;
    return b;
}

// --- the tabs ----------------------------------------------------------------------------------

void TReportsForm::BuildBalancePages()
{
    // The position of an item is the report type that SlaveBalanceStatement switches on, so items
    // may not be reordered without changing that switch.
    const QStringList typeItems = balanceItems({"Головні баланс", "Головні + підлеглі детально", "Фірми баланс",
                                          "Замовлення баланс", "Замовлення по категоріям", "Замовлення по оплаті"});
    // The position here is the offer mode: 0 documents, 1 both, 2 offers.
    const QStringList offerItems = balanceItems({"Головні документи", "Головні документи + пропозиції", "Пропозиції"});
    struct Tab {
        const char* sheet;
        const char* prefix;   // "Dog" / "Schet"
        const char* masterRateTitle;
        const char* ownRate;
        const char* dayRate;
        QComboBox* level;
    };
    // Both pages get the same groups under names that differ only in the prefix. The handlers
    // rebuild those names from the prefix, as in DogSlaveTypeRG and SchetSlaveTypeRG.
    for (const Tab& t : {Tab{"TSDogSlave", "Dog", "Курс для перерахунку договору", "Курс договору",
                             "Курс на день оплати (НБУ)", d->dogLevelCB},
                         Tab{"TSSchetSlave", "Schet", "Курс для перерахунку рахунку", "Курс рахунку",
                             "Курс на день оплати", d->schetLevelCB}}) {
        QWidget* page = d->sheets.value(texts::l1(t.sheet));
        // The cast is unchecked: the page has to exist in d->sheets and carry a QVBoxLayout before
        // this runs.
        auto* layout = static_cast<QVBoxLayout*>(page->layout());
        const QString p = texts::l1(t.prefix);
        auto* type = balanceRadioGroup(page, (p + QStringLiteral("SlaveTypeRG")).toLatin1().constData(), "Тип звіту", typeItems);
        auto* offer = balanceRadioGroup(page, (p + QStringLiteral("SlaveOfferRG")).toLatin1().constData(), "Включати до звіту",
                                 offerItems);
        auto* masterRate = balanceRadioGroup(page, (p + QStringLiteral("KursMasterRG")).toLatin1().constData(),
                                      t.masterRateTitle, balanceItems({t.ownRate, "Курс на день оплати (НБУ)"}));
        // The index of this group is the rateOption of slaveKindOf: 0 the main document's rate, 1
        // the subordinate's own, 2 the rate of its day.
        auto* slaveRate = balanceRadioGroup(page, (p + QStringLiteral("KursSlaveRG")).toLatin1().constData(),
                                     "Курс для підлеглих документів", balanceItems({t.ownRate, "Курс виписки", t.dayRate}));
        // The four groups go to positions 0 to 3, above what the page already holds.
        int at = 0;
        for (QWidget* w : {static_cast<QWidget*>(type), static_cast<QWidget*>(offer), static_cast<QWidget*>(masterRate),
                           static_cast<QWidget*>(slaveRate)})
            layout->insertWidget(at++, w);
        // The level combo box stands in its group box.
        const int levelAt = layout->indexOf(t.level);
        auto* levelGB = new QGroupBox(QStringLiteral("Рівень деталізації звіту"), page);
        levelGB->setObjectName(p + QStringLiteral("SlaveLevelGB"));
        levelGB->setLayout(new QVBoxLayout);
        levelGB->layout()->setContentsMargins(4, 2, 4, 2);
        // The label just before the combo box is hidden, because the title of the new group box
        // takes over its words.
        if (levelAt > 0)
            if (QLayoutItem* label = layout->itemAt(levelAt - 1); label && qobject_cast<QLabel*>(label->widget()))
                label->widget()->hide();
        // The group box takes the combo box's place, and the next line moves the combo box into
        // it. Being its child from then on, the combo box is shown and hidden along with the
        // group.
        layout->insertWidget(levelAt, levelGB);
        levelGB->layout()->addWidget(t.level);
        // The starting choices are set before the signals are connected, so they cannot set off
        // the handlers while the pages are still being built.
        type->SetItemIndex(0);
        offer->SetItemIndex(0);
        masterRate->SetItemIndex(1);
        slaveRate->SetItemIndex(1);
        // The handler keeps a copy of the name, because t is gone when the loop ends and the click
        // comes later.
        const QString sheet = texts::l1(t.sheet);
        connect(type, &reports::TRadioGroup::Clicked, this, [this, sheet] { RunReported([&] { SlaveTypeRGClick(sheet); }); });
        connect(offer, &reports::TRadioGroup::Clicked, this, [this] { RunReported([this] { RefreshTemplateList(); }); });
    }
    {
        // Waybills have no offers and no rate of their own, so the page gets just the first three
        // report types and no offer or rate groups.
        QWidget* page = d->sheets.value(QStringLiteral("TSRashodSlave"));
        auto* type = balanceRadioGroup(page, "RashodSlaveTypeRG", "Тип звіту", typeItems.mid(0, 3));
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, type);
        type->SetItemIndex(0);
        connect(type, &reports::TRadioGroup::Clicked, this, [this] { RunReported([this] { RefreshTemplateList(); }); });
    }
    BuildExpensePage();
    BuildStandPage();

    // Ties the action of a page to its report. The handler is kept by value, as it runs long after
    // this method has returned, and it goes through RunReported like the clicks above.
    const auto run = [this](const char* sheet, std::function<void()> execute) {
        core::SetActionExecute(d->familyActions.value(texts::l1(sheet)), [this, execute] { RunReported(execute); });
    };
    run("TSDogSlave", [this] { SlaveReportTemplateActionExecute(QStringLiteral("DOG")); });
    run("TSSchetSlave", [this] { SlaveReportTemplateActionExecute(QStringLiteral("SCHET")); });
    run("TSRashodSlave", [this] { SlaveReportTemplateActionExecute(QStringLiteral("RASHOD")); });
    run("TSOplata", [this] { OplataReportTemplateActionExecute(); });
    run("TSStand", [this] { StandReportTemplateActionExecute(); });
    run("TSVip", [this] { VipReportTemplateActionExecute(); });
}

// Shows only the controls that the chosen report type uses. Types 0 and 3 to 5 know offers and
// levels of detail, and only the order reports, 3 to 5, convert at a rate. The template list is
// refreshed last, when the choices are settled.
void TReportsForm::SlaveTypeRGClick(const QString& sheet)
{
    const QString p = sheet == QLatin1String("TSDogSlave") ? QStringLiteral("Dog") : QStringLiteral("Schet");
    auto* type = findChild<reports::TRadioGroup*>(p + QStringLiteral("SlaveTypeRG"));
    auto* offer = findChild<reports::TRadioGroup*>(p + QStringLiteral("SlaveOfferRG"));
    if (!type || !offer) return;
    const int index = type->ItemIndex();
    const bool orders = index >= 3 && index <= 5;
    offer->setVisible(index == 0 || orders);
    if (QWidget* level = findChild<QWidget*>(p + QStringLiteral("SlaveLevelGB"))) level->setVisible(index == 0 || orders);
    for (const char* rate : {"KursMasterRG", "KursSlaveRG"})
        if (QWidget* w = findChild<QWidget*>(p + texts::l1(rate))) w->setVisible(orders);
    // A hidden choice must not go on acting, so the offer group returns to plain documents.
    // isHidden asks whether the group itself was hidden; isVisible would also be false when merely
    // another page is in front.
    if (offer->isHidden()) offer->SetItemIndex(0);
    RefreshTemplateList();
}

// Runs the handlers once without a click, so that the visible controls match the current choices.
void TReportsForm::BalanceStateHandlers()
{
    SlaveTypeRGClick(QStringLiteral("TSDogSlave"));
    SlaveTypeRGClick(QStringLiteral("TSSchetSlave"));
    OplataReportRGClick();
}

// Turns a caption into an action that sets up the form for that report but does not run it. An
// unknown caption gives an empty function, which the caller has to test before calling.
std::function<void()> TReportsForm::BalancePreset(const QString& caption)
{
    const struct {
        const char* caption;
        const char* sheet;
        const char* slave;
        bool clearOthers;
    } presets[] = {
        {"Договори із сумою проплат (за виписками)", "TSDogSlave", "VYPISKA", false},
        {"Договори із сумою податкових накладних", "TSDogSlave", "NALOG", false},
        {"Рахунки із сумою проплат (за виписками)", "TSSchetSlave", "VYPISKA", true},
        {"Рахунки із сумою податкових накладних", "TSSchetSlave", "NALOG", true},
        {"Видаткові з сумою проплат (за виписками)", "TSRashodSlave", "VYPISKA", true},
        {"Видаткові з сумою податкових накладних", "TSRashodSlave", "NALOG", true},
    };
    // The caption is the key and must match letter for letter. The action gets copies of the
    // strings and the flag, so it does not depend on the local table.
    for (const auto& p : presets) {
        if (caption != QString::fromUtf8(p.caption)) continue;
        const QString sheet = texts::l1(p.sheet), slave = texts::l1(p.slave);
        const bool clear = p.clearOthers;
        return [this, sheet, slave, clear] {
            ShowReportFamily(sheet);
            // If the box does not offer this kind, findText gives -1 and the earlier choice stays.
            const int at = d->slaveDocCB->findText(core::TableCaption(slave));
            if (at >= 0) d->slaveDocCB->setCurrentIndex(at);
            // The waybill page has neither an offer group nor a level box, so there is nothing to
            // reset on it.
            if (sheet != QLatin1String("TSRashodSlave")) {
                const QString prefix = sheet == QLatin1String("TSDogSlave") ? QStringLiteral("Dog") : QStringLiteral("Schet");
                if (auto* offer = findChild<reports::TRadioGroup*>(prefix + QStringLiteral("SlaveOfferRG")))
                    offer->SetItemIndex(0);
                (sheet == QLatin1String("TSDogSlave") ? d->dogLevelCB : d->schetLevelCB)->setCurrentIndex(0);
            }
            // Only the invoice and waybill presets switch off the search through other documents;
            // the contract presets leave the box as the user set it.
            if (clear) d->slaveDocAllCB->setChecked(false);
            RefreshTemplateList();
            // The template list is refreshed for the new choices first, and the box is ticked only
            // when it is enabled.
            if (d->useShablonCB->isEnabled()) d->useShablonCB->setChecked(true);
        };
    }
    return {};
}

// --- running -----------------------------------------------------------------------------------

void TReportsForm::SlaveReportTemplateActionExecute(const QString& mainTable)
{
    // Reads the controls of one page and hands plain values to RunSlaveBalanceReport. The waybill
    // page lacks the offer, rate and level controls, so zeros go in their place: the first choice,
    // no conversion option and no filter.
    RunBuilder([&] {
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        const bool waybill = mainTable == QLatin1String("RASHOD");
        const QString p = mainTable == QLatin1String("DOG") ? QStringLiteral("Dog")
                          : waybill                         ? QStringLiteral("Rashod")
                                                            : QStringLiteral("Schet");
        // A group that is not found, or has nothing chosen (index -1), counts as its first item.
        const auto index = [this, &p](const char* name) {
            auto* g = findChild<reports::TRadioGroup*>(p + texts::l1(name));
            return g ? qMax(0, g->ItemIndex()) : 0;
        };
        QComboBox* addField = waybill ? d->rashodAddFieldCB
                              : mainTable == QLatin1String("DOG") ? d->dogAddFieldCB
                                                                  : d->schetAddFieldCB;
        // For a waybill this points at the invoice box, but the value is not read, since 0 is
        // passed as the level.
        QComboBox* level = mainTable == QLatin1String("DOG") ? d->dogLevelCB : d->schetLevelCB;
        const QString extraCaption = addField->currentText();
        // A result of "-" means that no additional field is chosen; RunSlaveBalanceReport turns it
        // into an empty name.
        const QString extra = TD1::ColumnByVariable(extraCaption);
        // A filter works only while its button is pressed; otherwise it is 0, which mainFilter
        // reads as no restriction.
        const auto filter = [this](QToolButton* button, const char* field) {
            return button->isChecked() ? d->ri->asInteger(texts::l1(field)) : 0;
        };
        RunSlaveBalanceReport(mainTable, core::TableByCaption(d->slaveDocCB->currentText()),
                              d->slaveDocAllCB->isChecked(), index("SlaveTypeRG"), waybill ? 0 : index("SlaveOfferRG"),
                              waybill ? 0 : index("KursSlaveRG"), from, to,
                              SelectedMyFirmValues(QStringLiteral("M_KEY_ID")), extra, extraCaption,
                              waybill ? 0 : qMax(0, level->currentIndex()),
                              waybill ? 0 : filter(d->docTypeSB, "DocType"),
                              waybill ? 0 : filter(d->docStateSB, "DocState"),
                              waybill ? 0 : filter(d->docUserSB, "DocMasterUser"), TemplateIdIfUsed());
    });
}

// Gets the statement, runs it on the shared query RQ1 and passes the open result on, either to a
// report template or to the sheet builder. Reading no control itself, it depends only on its
// arguments and the shared queries.
void TReportsForm::RunSlaveBalanceReport(const QString& mainTable, const QString& slaveTable, bool throughOthers,
                                         int reportType, int offerMode, int rateOption, const QDate& dateFrom,
                                         const QDate& dateTo, const QString& myFirmKeys, const QString& extraColumn,
                                         const QString& extraCaption, int level, int typeFilter, int stateFilter,
                                         int userFilter, int templateId)
{
    // The statement and the layout of the kind.
    const reports::BalanceStatement statement =
        reports::SlaveBalanceStatement(mainTable, slaveTable, throughOthers, reportType, offerMode, rateOption,
                                       myFirmKeys, typeFilter, stateFilter, userFilter);
    const int layout = statement.layout;
    const QString title = statement.title;
    const QString fileName = QStringLiteral("_Док_") + title + QLatin1Char('_') +
                             core::ProgramToday().toString(QStringLiteral("dd-MM-yy"));
    // Without an additional field the sheet has no column for one: the document's key is
    // the program's own, nothing a reader of the sheet could use.
    const QString extra = extraColumn == QLatin1String("-") ? QString() : extraColumn;

    // RQ1 is shared with the rest of the form, so the scroll handler is taken off and both queries
    // are reset before the new statement is set; otherwise the handler could react to rows of the
    // report.
    db::Query& rq1 = D1->RQ1();
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    rq1.setSql(statement.sql);
    // The names come from the statement, since they differ by main table. Both bounds are midnight
    // and the last one is inclusive, which suits date columns that hold no time of day.
    rq1.setParam(statement.dateFrom, QDateTime(dateFrom, QTime(0, 0)));
    rq1.setParam(statement.dateTo, QDateTime(dateTo, QTime(0, 0)));
    rq1.open();
    // The count covers only fetched rows, so all of them are read before it is taken. It also goes
    // into the sheet as PostsCount.
    rq1.fetchAll();
    const int rows = rq1.fetchedCount();
    // The query is reset before the message, so that an empty result does not stay open in the
    // shared query.
    if (rows == 0) {
        D1->ResetQuery(rq1);
        texts::NoData();
    }
    // A template works from the rows still open in RQ1, so they are not closed on this path. The
    // layout, the additional field and the level concern the sheet only.
    if (templateId != 0) {
        RunFastReport(templateId, QStringLiteral("Балансовий звіт"));
        return;
    }
    BuildSlaveBalanceSheet(layout, mainTable, slaveTable, rateOption, title, fileName, extra, extraCaption, level, rows,
                           dateFrom, dateTo);
}

// Describes the sheet in an ExcelExportArgs and exports it from the rows already open in RQ1.
// Columns are counted as groups, then middles, then values; formats, totals and hidden columns go
// by that count, so a column added to one list must be added to the others.
void TReportsForm::BuildSlaveBalanceSheet(int layout, const QString& mainTable, const QString& slaveTable,
                                          int rateOption, const QString& title, const QString& fileName,
                                          const QString& extra, const QString& extraCaption, int level, int rows,
                                          const QDate& dateFrom, const QDate& dateTo)
{
    using namespace reports;
    // Built again from the same arguments as the statement, so the field names asked for here are
    // those it selected.
    const MainKind M = mainKindOf(mainTable);
    const SlaveKind S = slaveKindOf(slaveTable, M, rateOption);
    db::Query& rq1 = D1->RQ1();
    // Closes the result on each way out, an exception included. The rows are read up to the export
    // in the last line, so it must not be closed sooner.
    struct CloseAfter {
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};

    ExcelExportArgs a;
    a.Title = layout >= 7 ? title.left(31) : title;
    a.FileName = fileName;
    a.PeriodFrom = core::ShortDateText(dateFrom);
    a.PeriodTo = core::ShortDateText(dateTo);
    a.PostsCount = QString::number(rows);
    a.AutoFormatIndex = 14;
    const QString paidCaption = QStringLiteral("ВСЬОГО: ") + S.shortCaption;
    // The additional field, when one is chosen, ends the values, headed with the words the
    // program heads its column with (never the placeholder it is chosen by).
    const auto addExtra = [&](QStringList& captions, QStringList& fields) {
        // ColumnTitle giving the name back unchanged is taken to mean that it knows no title; the
        // caption chosen on the form is used then, without its quotes.
        if (extra.isEmpty()) return;
        const QString words = core::ColumnTitle(extra);
        captions << (words != extra ? words : core::StripVariableQuotes(extraCaption));
        fields << extra;
    };

    // The item group captions of the orders come from the first row.
    QStringList itemCaptions, itemFields;
    // The five item groups are headed by the names in the first row and apply to the whole sheet.
    // Each gives a number and a sum, and with the seven columns added below that makes 17 values,
    // or 18 with the additional field.
    if (layout >= 5 && layout <= 8) {
        rq1.first();
        for (int n = 1; n <= 5; ++n) {
            itemCaptions << rq1.field(QStringLiteral("Z_TOVAR%1_GRP_NAME").arg(n)).asString() << texts::u8("- сума");
            itemFields << QStringLiteral("Z_TOVAR%1_NUMBER").arg(n) << QStringLiteral("Z_TOVAR%1_TOTAL").arg(n);
        }
        // Layouts with offers show the total weighted by importance in place of the total before
        // the reduction.
        const bool offers = layout == 6 || layout == 8;
        itemCaptions << texts::u8("ВСЬОГО 0") << texts::u8("Зменшено") << texts::u8("ВСЬОГО") << QStringLiteral("Сума: ") + S.shortCaption
                     << texts::u8("Залишок") << texts::u8("Курс Д") << texts::u8("Курс НБУ");
        itemFields << (offers ? texts::l1("OFFER_TOTAL") : texts::l1("ZAKAZ_TOTAL0F")) << texts::l1("Z_REDUCTION") << texts::l1("Z_TOTAL")
                   << texts::l1("PAID_TOTAL") << texts::l1("DEBT_TOTAL") << M.rate << texts::l1("K_KURS");
        addExtra(itemCaptions, itemFields);
    }

    switch (layout) {
    case 1:
        a.GroupCaptions = balanceItems({"НАША ФІРМА"});
        a.GroupFields = QStringList{texts::l1("M_SNAME")};
        a.MiddleCaptions = QStringList{texts::u8("ФІРМА"), M.numberCaption, M.dateCaption};
        a.MiddleFields = QStringList{texts::l1("F_SNAME"), M.number, M.date};
        a.ValueCaptions = QStringList{M.totalCaption, M.sum1Caption, M.term1Caption, M.sum2Caption, M.term2Caption,
                                      paidCaption, texts::u8("РІЗНИЦЯ"), core::ShortDateText(core::ProgramToday())};
        // PROGNOSIS_TOTAL must stay in sheet column 12, after one group, three middles and seven
        // values, because its formula counts from there. A constant second stage is no field of
        // the result, so its alias SECOND_STAGE_SUM is read instead.
        a.ValueFields = QStringList{M.total, M.sum1, M.date1, isConstantRole(M.sum2) ? texts::l1("SECOND_STAGE_SUM") : M.sum2,
                                    M.date2, texts::l1("PAID_TOTAL"), texts::l1("DEBT_TOTAL"), texts::l1("PROGNOSIS_TOTAL")};
        addExtra(a.ValueCaptions, a.ValueFields);
        // Thirteen formats: twelve fixed columns and one for the additional field, which stands
        // after the formula and so does not shift it.
        setBalanceFormats(a, {keCellString, keCellString, keCellString, keCellDate, keCellFloat, keCellFloat, keCellDate,
                       keCellFloat, keCellDate, keCellFloat, keCellFloat, keCellFloat, keCellFloat});
        a.VisibleGroupLevels = level;
        break;
    case 2:
        a.GroupCaptions = balanceItems({"НАША ФІРМА"});
        a.GroupFields = QStringList{texts::l1("M_SNAME")};
        a.MiddleCaptions = QStringList{texts::u8("ВАЖЛ."), texts::u8("ФІРМА"), M.numberCaption, M.dateCaption};
        a.MiddleFields = QStringList{texts::l1("OF_IMPORTANCE100"), texts::l1("F_SNAME"), M.number, M.date};
        a.ValueCaptions = QStringList{M.totalCaption, paidCaption, texts::u8("РІЗНИЦЯ")};
        a.ValueFields = QStringList{texts::l1("OFFER_TOTAL"), texts::l1("PAID_TOTAL"), texts::l1("DEBT_TOTAL")};
        addExtra(a.ValueCaptions, a.ValueFields);
        // Nine formats: own firm, weight as a percent, counterparty, number, date, three sums and
        // the additional field.
        setBalanceFormats(a, {keCellString, keCellPercent, keCellString, keCellString, keCellDate, keCellFloat, keCellFloat,
                       keCellFloat, keCellFloat});
        a.VisibleGroupLevels = level;
        break;
    case 3:
        a.GroupCaptions = balanceItems({"НАША ФІРМА"});
        a.GroupFields = QStringList{texts::l1("M_SNAME")};
        a.MiddleCaptions = QStringList{M.numberCaption, M.dateCaption, texts::u8("ФІРМА"), M.totalCaption,
                                       QStringLiteral("№ ") + S.shortCaption, QStringLiteral("ДАТА ") + S.shortCaption};
        a.MiddleFields = QStringList{M.number, M.date, texts::l1("F_SNAME"), M.total, S.number, S.date};
        // Each subordinate row with what it counts for its main document (a payment made for
        // several its part), so that the rows add up to the paid total.
        a.ValueCaptions = QStringList{paidCaption, texts::u8("РІЗНИЦЯ")};
        a.ValueFields = QStringList{texts::l1("SLAVE_TOTAL"), texts::l1("DEBT_TOTAL")};
        addExtra(a.ValueCaptions, a.ValueFields);
        setBalanceFormats(a, {keCellString, keCellString, keCellDate, keCellString, keCellFloat, keCellString, keCellDate,
                       keCellFloat, keCellFloat, keCellFloat});
        // True for the columns that belong to the main document, among them its total and debt,
        // which come again with each subordinate row. A contract of 1000 with payments of 300 and
        // 200 shows 1000 and a debt of 500 once, while both payments stay visible.
        a.BlankRepeats = {true, true, true, true, true, false, false, false, true, false};
        break;
    case 4:
        a.MiddleCaptions = balanceItems({"ФІРМА"});
        a.MiddleFields = QStringList{texts::l1("F_SNAME")};
        // The rows are counterparties, so there are no document columns, no grouping and no levels
        // here.
        a.ValueCaptions = QStringList{QStringLiteral("ВСЬОГО: ") + M.shortCaption, paidCaption, texts::u8("РІЗНИЦЯ")};
        a.ValueFields = QStringList{texts::l1("FIRM_TOTAL"), texts::l1("PAID_TOTAL"), texts::l1("DEBT_TOTAL")};
        setBalanceFormats(a, {keCellString, keCellFloat, keCellFloat, keCellFloat});
        break;
    case 5:
    case 6: {
        a.GroupCaptions = balanceItems({"Тип", "Валюта"});
        a.GroupFields = QStringList{texts::l1("Z_SNAME"), texts::l1("Z_CURRENCY")};
        a.MiddleCaptions = balanceItems({"Фірма", "Наша фірма"});
        a.MiddleFields = QStringList{texts::l1("F_SNAME"), texts::l1("M_SNAME")};
        a.Formats = {keCellString, keCellString, keCellString, keCellString};
        // The weight becomes the fifth column, so its percent format has to be added before the
        // formats of the values.
        if (layout == 6) {
            a.MiddleCaptions << texts::u8("ВАЖЛ.");
            a.MiddleFields << texts::l1("OF_IMPORTANCE100");
            a.Formats << keCellPercent;
        }
        a.ValueCaptions = itemCaptions;
        a.ValueFields = itemFields;
        // Eighteen covers the 17 item columns and the additional field.
        for (int i = 0; i < 18; ++i) a.Formats << keCellFloat;
        a.VisibleGroupLevels = level;
        break;
    }
    case 7:
    case 8: {
        // The first two category levels are always shown, the others only when filled. The group
        // count varies from 2 to 5, so the positions below are computed from it.
        NonEmptyGroupColumns({texts::l1("TC_GRP1"), texts::l1("TC_GRP2"), texts::l1("TC_GRP3"), texts::l1("TC_GRP4"), texts::l1("TC_GRP5")},
                             {texts::l1("G1"), texts::l1("G2"), texts::l1("G3"), texts::l1("G4"), texts::l1("G5")}, 2, a.GroupFields, a.GroupCaptions);
        const int groups = int(a.GroupFields.size());
        a.MiddleCaptions = balanceItems({"Фірма", "Проект", "Дог", "Наша фірма"});
        a.MiddleFields = QStringList{texts::l1("F_SNAME"), texts::l1("PK_NUMBERQ"), M.number + QStringLiteral("Q"), texts::l1("M_SNAME")};
        if (layout == 8) {
            a.MiddleCaptions << texts::u8("ВАЖЛ.");
            a.MiddleFields << texts::l1("OF_IMPORTANCE100");
        }
        a.ValueCaptions = itemCaptions;
        a.ValueFields = itemFields;
        for (int i = 0; i < groups; ++i) a.Formats << keCellString;
        for (int i = 0; i < 30; ++i) a.Formats << keCellFloat;
        // Among the middle columns the counterparty is the first and the weight the fifth, hence
        // the offsets 0 and 4 from the groups.
        if (layout == 8) {
            a.Formats[groups] = keCellString;
            a.Formats[groups + 4] = keCellPercent;
        }
        // The total sheet lists the group columns shown and the values after the middle ones.
        const int middles = int(a.MiddleFields.size());
        // With 2 groups, 4 middle columns and 17 values this gives columns 1 and 2, then 7 to 23.
        for (int c = 1; c <= groups; ++c) a.TotalSheetColumnsA << c;
        for (int c = groups + middles + 1; c <= groups + middles + int(itemFields.size()); ++c) a.TotalSheetColumnsA << c;
        a.VisibleGroupLevels = level;
        break;
    }
    case 9: {
        // One group and eight middle columns come first, so the ten plain values take columns 10
        // to 19, and the two weighted blocks take 20 to 29 and 30 to 39. The numbers below rest on
        // this.
        NonEmptyGroupColumns({texts::l1("PAYMENT_GRP1")}, {texts::l1("TYPE")}, 1, a.GroupFields, a.GroupCaptions);
        a.MiddleCaptions = QStringList{texts::l1("100%"), texts::l1("%%"), texts::l1("G1"), texts::l1("G2"), texts::l1("Company"), texts::l1("Stand"),
                                       texts::l1("Contract"), texts::l1("My Firm")};
        a.MiddleFields = QStringList{texts::l1("OF_IMPORTANCE100"), texts::l1("D_IMPORTANCE100"), texts::l1("TC_GRP1"), texts::l1("TC_GRP2"),
                                     texts::l1("F_SNAME"), texts::l1("PK_NUMBERQ"), M.number + QStringLiteral("Q"), texts::l1("M_SNAME")};
        const QStringList captions{texts::l1("Space, m2"),    texts::l1("-"),          texts::l1("SUM1, EUR"),  texts::l1("SUM2, EUR"),
                                   texts::l1("TOTAL 0, EUR"), texts::l1("Reduce, EUR"), texts::l1("TOTAL, EUR"), texts::l1("PAID, EUR"),
                                   texts::l1("Debt of sum1, EUR"), texts::l1("Debt, EUR")};
        const QStringList first{texts::l1("Z_TOVAR1_NUMBER"), texts::l1("Z_TOVAR1_DISCOUNT100"), texts::l1("SUM1_TOTAL"),
                                texts::l1("SUM2_TOTAL"),      texts::l1("ZAKAZ_TOTAL0F"),        texts::l1("Z_REDUCTION"),
                                texts::l1("Z_TOTAL"),         texts::l1("PAID_TOTAL"),           texts::l1("DEBT1_TOTAL"),
                                texts::l1("DEBT_TOTAL")};
        a.ValueCaptions = captions;
        a.ValueFields = first;
        // The weighted blocks: column 2 weighs the second, column 3 the third.
        for (const auto& [weight, prefix] : {std::pair{2, texts::l1("100%")}, std::pair{3, texts::l1("%")}}) {
            const int start = weight == 2 ? 20 : 30;
            // k = 1 is the discount, which gets an empty column. The reduction (5) and the paid
            // sum (7) are repeated as they are, without a weight. Each other value is a formula:
            // for weight column 2 and k = 0, column 20 multiplies columns 2 and 10.
            for (int k = 0; k < 10; ++k) {
                a.ValueCaptions << (k == 1 ? captions[k] : prefix + captions[k]);
                if (k == 1) a.ValueFields << QString();
                else if (k == 5 || k == 7) a.ValueFields << first[k];
                else a.ValueFields << ProductFormulaR1C1(weight, 10 + k, start + k);
            }
        }
        a.Formats << keCellString << keCellPercent << keCellPercent;
        while (a.Formats.size() < 50) a.Formats << keCellFloat;
        // One mark per column, true for hidden. Columns 10 to 19 are hidden but must stay in the
        // sheet, because the formulas of the weighted blocks read them. Columns 4, 7 and 8 are the
        // first category level, the project and the document number.
        for (int c = 1; c <= 39; ++c) a.HiddenColumns << (c == 4 || c == 7 || c == 8 || (c >= 10 && c <= 19));
        // Each total sheet shows the payment group and one weighted block: A the offer's weight, B
        // the document's.
        a.TotalSheetColumnsA << 1;
        a.TotalSheetColumnsB << 1;
        for (int c = 20; c <= 29; ++c) a.TotalSheetColumnsA << c;
        for (int c = 30; c <= 39; ++c) a.TotalSheetColumnsB << c;
        a.VisibleGroupLevels = level;
        break;
    }
    default: throw ProgramError(QStringLiteral("Помилка програми. Невідомий вигляд звіту балансу."));
    }
    // A rate, a discount and the additional field add up to nothing: their totals stay empty.
    {
        const QStringList fields = a.GroupFields + a.MiddleFields + a.ValueFields;
        QStringList perUnit{M.rate, texts::l1("K_KURS"), texts::l1("Z_TOVAR1_DISCOUNT100")};
        if (!extra.isEmpty()) perUnit << extra;
        // One entry per column, in sheet order. The test for an empty name matters when the main
        // kind has no rate: perUnit then holds an empty string, which the blank column would
        // match.
        for (const QString& field : fields)
            a.Totals << (!field.isEmpty() && perUnit.contains(field) ? ColumnTotal::None : ColumnTotal::Auto);
    }
    // The additional field is shown as what it holds: a date as a date, a text as a text.
    if (!extra.isEmpty()) {
        // A position counted from zero: in layout 1 it is 1 + 3 + 8 = 12, the thirteenth column.
        // The last occurrence is taken because the chosen field may already stand among the fixed
        // values.
        const int column = int(a.GroupFields.size() + a.MiddleFields.size() + a.ValueFields.lastIndexOf(extra));
        const std::unique_ptr<RowSource> result = RowsOf(rq1);
        const int field = result->fieldIndex(extra);
        while (a.Formats.size() <= column) a.Formats << keCellFloat;
        // A field missing from the result is shown as text.
        a.Formats[column] = field >= 0 ? DisplayFormatOf(result->fieldType(field)) : keCellString;
    }
    ExportReportQuery(a);
}

// R1C1 offsets count from the cell that holds the formula: weight column 2 and value column 10
// seen from column 20 give "=RC[-18]*RC[-10]". The same text therefore serves each row.
QString TReportsForm::ProductFormulaR1C1(int weightColumn, int valueColumn, int column)
{
    return QStringLiteral("=RC[%1]*RC[%2]").arg(weightColumn - column).arg(valueColumn - column);
}

// Fills both output lists anew and moves RQ1 to its first row, which alone decides whether a level
// is shown. The first alwaysKept fields stay even when empty or when there are no rows.
void TReportsForm::NonEmptyGroupColumns(const QStringList& fields, const QStringList& captions, int alwaysKept,
                                        QStringList& groupFields, QStringList& groupCaptions)
{
    groupFields.clear();
    groupCaptions.clear();
    db::Query& rq1 = D1->RQ1();
    if (!rq1.isEmpty()) rq1.first();
    for (int i = 0; i < fields.size(); ++i) {
        // The field's presence is checked before it is read, and a value of spaces alone counts as
        // empty.
        const bool kept = i < alwaysKept ||
                          (!rq1.isEmpty() && rq1.fieldIndex(fields[i]) >= 0 &&
                           !rq1.field(fields[i]).asString().trimmed().isEmpty());
        if (!kept) continue;
        groupFields << fields[i];
        groupCaptions << captions.value(i);
    }
}

// Tells whether slaveKindOf would accept the table. The two lists are kept by hand, so a kind
// added to one must be added to the other.
bool TReportsForm::IsBalanceSlaveTable(const QString& table)
{
    for (const char* t : kSlaveTables)
        if (table == QLatin1String(t)) return true;
    return false;
}
