#pragma once
// The statements and writes of commercial offers: the list, the type tree and the print
// statement, the lookups of an offer's proposal documents and project, and the record of
// the document an offer was issued into.
#include <QString>
#include <QStringList>

namespace core { class SettingsList; }

namespace sales::offer {

QString ListSql(const QStringList& paramNames);
QString TypeTreeSql(const QStringList& paramNames);
QString PrintSql();
// The proposal contracts (or invoices) of :OF_KEY_ID with their counterparty and user.
QString ProposalSql(const QString& table);

// The active proposal contract and invoice of an offer and the project it belongs to; 0
// where there is none.
struct OfferLinks {
    int contract = 0;
    int invoice = 0;
    int project = 0;
};
OfferLinks FindOfferLinks(int offerKey);

// "Договори: 12, 05.03.2024": the table's caption, the document's number and date; empty
// when the document is not found.
QString DescribeDocument(const QString& table, int key);

// Inside the running write transaction: the offer becomes inactive with its result (table,
// key and description) and, where the area's integer settings "<area>: стан пропозиції"
// and "<area>: тип пропозиції" are not 0, its state and type. An offer that is no longer
// active (issued meanwhile by another user) raises a database error, so the document
// issued with it is not kept either.
void RecordOfferResult(int offerKey, const QString& table, int docKey, const QString& area,
                       const core::SettingsList& settings);

} // namespace sales::offer
