#pragma once
// Due-document events: the ten kinds of event (contracts whose payments are due and unpaid,
// invoices past their validity with a debt or unpaid, contracts, waybills and acts whose
// paper status is not "+", offers whose term has come), each a document table and a
// condition. The condition is one whole clause with its own parameters over the rows of the
// table's list statement, never text spliced into that statement.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace sales::events {

struct EventKind {
    int code;                 // TP_VALUE_INTEGER of the "EventType" row
    const char* table;        // "DOG"
    const char* prefix;       // "D_"
    const char* keyColumn;    // "D_KEY_ID"
    const char* condition;    // over alias E, parameter DATE_PARAM
};
// The kind of a code; null for a code that is none of the ten.
const EventKind* EventKindOf(int code);
const QList<EventKind>& EventKinds();

struct EventFilter {
    QDate eventDate;       // the due date the documents are measured at
    int periodKey = 0;     // all own firms of the period ...
    int myFirmKey = 0;     // ... or only this one (0: the period)
    QDate startDate;       // documents dated before it never count
    int docType = 0;       // 0: any; contracts, invoices, waybills and offers only
    int docState = 0;
    int masterUser = 0;
};

struct EventQuery {
    QString table;
    QString keyColumn;
    QString sql;
    QStringList names;
    QVariantList values;
};
// The statement and its parameters for the code under the filter; false for an unknown code.
bool BuildEventQuery(int code, const EventFilter& filter, EventQuery& out);

} // namespace sales::events
