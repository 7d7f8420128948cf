/*
 * Turns an event code and a filter into one ready SELECT with its parameter names and values. A
 * fixed table ties each code to a document table, a column prefix, a key column and a condition.
 * The builder looks the code up, takes the list statement of that document table, wraps it as
 * subquery E and applies the condition outside it. Nothing is run here: the caller opens the
 * statement with the names and values, which are paired by position.
 */
#include "documents/sales/events/EventRules.h"

#include "documents/sales/act/ActRules.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/offer/OfferRules.h"
#include "documents/sales/waybill/WaybillRules.h"

#include <QDateTime>

namespace sales::events {

namespace {
// A null STATUS compared with <> is not true in SQL, so the IS NULL branch is what keeps documents
// without a status. P has to be a string literal, since it is joined to its neighbours at compile
// time.
#define VED_STATUS_NOT_PLUS(P)                                                                                    \
    "(E." P "STATUS<>'+' OR E." P "STATUS IS NULL) AND (E." P "DDATE<=:DATE_PARAM) AND E." P "ACTIVE=-1"
} // namespace

const QList<EventKind>& EventKinds()
{
    // Differences below 0.1 count as settled. With 500 paid, D_SUM1 500 and D_SUM2 300, code -2203
    // tests 500.1<500 and drops the contract, while -2204 tests 500.1<800 and keeps it once
    // D_DATE2 has come.
    static const QList<EventKind> kinds = {
        {-2201, "DOG", "D_", "D_KEY_ID",
         "E.D_TOTAL_DEBT>0.1 AND ((E.D_DATE1<=:DATE_PARAM AND E.D_SUM1>=0.1+E.D_TOTAL_PAID) OR "
         "(E.D_DATE2<=:DATE_PARAM AND E.D_SUM2>=0.1)) AND E.D_ACTIVE=-1"},
        {-2202, "DOG", "D_", "D_KEY_ID",
         "E.D_TOTAL_PAID<0.1 AND ((E.D_DATE1<=:DATE_PARAM AND E.D_SUM1>=0.1) OR (E.D_DATE2<=:DATE_PARAM AND "
         "E.D_SUM2>=0.1)) AND E.D_ACTIVE=-1"},
        {-2203, "DOG", "D_", "D_KEY_ID",
         "E.D_TOTAL_PAID+0.1<E.D_SUM1 AND (E.D_DATE1<=:DATE_PARAM AND E.D_SUM1>=0.1) AND E.D_ACTIVE=-1"},
        {-2204, "DOG", "D_", "D_KEY_ID",
         "E.D_TOTAL_PAID+0.1<(E.D_SUM1+E.D_SUM2) AND (E.D_DATE2<=:DATE_PARAM AND E.D_SUM2>=0.1) AND E.D_ACTIVE=-1"},
        {-2205, "SCHET", "S_", "S_KEY_ID",
         "E.S_TOTAL_DEBT>0.1 AND (E.S_DATE_EX<=:DATE_PARAM AND E.S_TOTAL>=0.1) AND E.S_ACTIVE=-1"},
        {-2206, "SCHET", "S_", "S_KEY_ID",
         "E.S_TOTAL_PAID<0.1 AND (E.S_DATE_EX<=:DATE_PARAM AND E.S_TOTAL>=0.1) AND E.S_ACTIVE=-1"},
        {-2207, "DOG", "D_", "D_KEY_ID", VED_STATUS_NOT_PLUS("D_")},
        {-2208, "RASHOD", "R_", "R_KEY_ID", VED_STATUS_NOT_PLUS("R_")},
        {-2209, "ACT", "A_", "A_KEY_ID", VED_STATUS_NOT_PLUS("A_")},
        {-2210, "OFFER", "OF_", "OF_KEY_ID", "E.OF_TERM_DDATE<=:DATE_PARAM AND E.OF_ACTIVE=-1"},
    };
    return kinds;
}

#undef VED_STATUS_NOT_PLUS

const EventKind* EventKindOf(int code)
{
    // The result points into the static list, so it stays valid and is not the caller's to free.
    for (const EventKind& k : EventKinds())
        if (k.code == code) return &k;
    return nullptr;
}

bool BuildEventQuery(int code, const EventFilter& filter, EventQuery& out)
{
    const EventKind* kind = EventKindOf(code);
    if (!kind) return false;
    const QString table = QString::fromLatin1(kind->table);
    const QString p = QString::fromLatin1(kind->prefix);
    // An unknown code has already returned, leaving the caller's query untouched.
    out = EventQuery{};
    out.table = table;
    out.keyColumn = QString::fromLatin1(kind->keyColumn);
    // The context of the list statement: the own firm or the period, from the start date.
    if (filter.myFirmKey) {
        out.names << QStringLiteral("M_KEY_ID");
        out.values << filter.myFirmKey;
    } else {
        out.names << QStringLiteral("M_PERIOD_ID");
        out.values << filter.periodKey;
    }
    out.names << p + QStringLiteral("DDATE");
    out.values << QDateTime(filter.startDate.isValid() ? filter.startDate : QDate(1899, 12, 30), QTime(0, 0));
    // The list statement is built from the two names gathered so far; the filter and date
    // parameters join only afterwards.
    QString base;
    if (table == QLatin1String("DOG")) base = contract::ListSql(out.names);
    else if (table == QLatin1String("SCHET")) base = invoice::ListSql(out.names);
    else if (table == QLatin1String("RASHOD")) base = waybill::ListSql(out.names);
    else if (table == QLatin1String("ACT")) base = act::ListSql(table, out.names);
    else base = offer::ListSql(out.names);
    // The document filters of the lists that have them (acts have none).
    if (table != QLatin1String("ACT")) {
        const auto filterParam = [&](const char* column, int value) {
            const QString c = p + QString::fromLatin1(column);
            out.names << QStringLiteral("FILTER_F") + c << c;
            // Each filter takes two parameters: value 3 for R_TYPE gives FILTER_FR_TYPE=0 and
            // R_TYPE=3, value 0 gives -1 and null.
            out.values << (value ? 0 : -1) << (value ? QVariant(value) : QVariant());
        };
        filterParam("TYPE", filter.docType);
        filterParam("STATE", filter.docState);
        filterParam("MASTER_USER", filter.masterUser);
    }
    out.names << QStringLiteral("DATE_PARAM");
    out.values << QDateTime(filter.eventDate.isValid() ? filter.eventDate : QDate::currentDate(), QTime(0, 0));
    // The whole list is the set the event's clause selects from.
    out.sql = QStringLiteral("SELECT E.* FROM (") + base + QStringLiteral(") E WHERE (") +
              QString::fromLatin1(kind->condition) + QStringLiteral(") ORDER BY E.") + p +
              QStringLiteral("DDATE DESC, E.") + out.keyColumn + QStringLiteral(" DESC");
    return true;
}

} // namespace sales::events
