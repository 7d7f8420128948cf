#pragma once
// The VAT a payment states when it is made for documents: their own VAT in the paid share,
// the payment that completes them taking what the payments before it left, so that all
// payments of a document state its VAT to the kopeck however many rates its lines hold.
// The cash receipts, cash payments, statement entries and payment orders share it, and so
// does the statement import.
#include "core/data/DocTotals.h"

#include <QList>
#include <QMap>
#include <QString>

namespace data { class MemDataSet; }
namespace db { class Query; }

namespace purchase {

// The documents a payment is made for, by table (upper case) with their keys, as its link
// rows (TBL_SLAVE, the payment the slave) name them. Only documents of goods and totals
// count (contracts, invoices, waybills, acts, incoming invoices); a contract whose own
// invoice is named as well gives way to it, so the two are not counted twice.
using PaidDocuments = QMap<QString, QList<int>>;
PaidDocuments PaidDocumentsOf(const data::MemDataSet& links);
// The summed gross, VAT and ПзР of the documents; gross 0 when any of them never had its
// VAT computed (nothing to share by) or none is found.
core::TaxAmounts PaidDocumentsTaxes(const PaidDocuments& documents);

// The payments stored for the documents other than the one of selfTable and selfKey,
// summed: active, not deleted, no templates; cash receipts and statement entries of sales
// documents, cash payments and payments from the account of incoming invoices. A payment
// order's own payment (its OPLATA) is the order itself and does not count. The query runs
// them (the caller's transaction: an import sees what it wrote).
core::TaxAmounts OtherPaymentsOf(db::Query& q, const PaidDocuments& documents, const QString& selfTable, int selfKey);

// A payment's parts and where its VAT came from.
struct PaymentShare {
    bool byDocuments = false;   // false: nothing to share by, the caller splits at its rates
    bool remainder = false;     // the payment took what the others left of the documents' VAT
    core::TaxAmounts amounts;
    core::TaxAmounts documents;
    core::TaxAmounts others;
};
PaymentShare SharePayment(db::Query& q, double payment, const PaidDocuments& documents, const QString& selfTable,
                          int selfKey, const core::TaxRounding& r);
// What a payment editor shows under its sums: the VAT is not the document's rate but the
// documents' own; empty when the payment was split at its rates.
QString PaymentShareText(const PaymentShare& share);

} // namespace purchase
