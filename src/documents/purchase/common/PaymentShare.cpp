/*
 * Works out the VAT part of a payment from the documents it pays. Link rows become a map of table
 * to keys, one query per table sums those documents, a second pass sums the other payments stored
 * for them, and SharePayment hands both sums to the core split. The documents are read through
 * queries made by D1, the other payments through the caller's query, which is closed and reused
 * for each statement, so the caller must not need a result still open in it. A document gross of 0
 * ends the work early.
 */
#include "documents/purchase/common/PaymentShare.h"

#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QSet>

namespace purchase {

namespace {

// A table added here needs TOTAL, VAT, NR and KEY_ID columns under its prefix, because
// PaidDocumentsTaxes builds its SQL from those names.
const QStringList& goodsDocuments()
{
    static const QStringList tables{QStringLiteral("DOG"), QStringLiteral("SCHET"), QStringLiteral("RASHOD"),
                                    QStringLiteral("ACT"), QStringLiteral("SCHETIN")};
    return tables;
}

// Keys 7 and 9 give "7,9". No keys give an empty text and so an invalid "IN ()", which is why the
// callers make sure of a key first.
QString keyList(const QList<int>& keys)
{
    QStringList list;
    for (int key : keys) list << QString::number(key);
    return list.join(QLatin1Char(','));
}

// The documents' own prefix: "SIN_" of "SIN_KEY_ID".
QString prefixOf(const QString& table) { return core::TableKeyColumn(table).chopped(6); }

struct PaymentTable {
    const char* table;
    const char* prefix;
    const char* gross;   // the column the payment's VAT was split from
    // True adds the IS_TEMPLATE=0 condition to the sum; VYPISKA is queried without it.
    bool templates;
};
// What pays a sales document, and what pays an incoming invoice.
const PaymentTable kSalesPayments[] = {{"KASIN", "KI_", "KI_TOTAL", true}, {"VYPISKA", "V_", "V_TOTAL", false}};
// For OPLATA the fallback works row by row: a payment whose OP_TOTAL is null is counted with its
// OP_PAID_TOTAL.
const PaymentTable kPurchasePayments[] = {{"KASOUT", "KO_", "KO_TOTAL", true},
                                          {"OPLATA", "OP_", "COALESCE(OP_TOTAL, OP_PAID_TOTAL)", true}};

QString formatted(double value) { return core::FormatFloat(QStringLiteral("#,##0.00"), value); }

} // namespace

PaidDocuments PaidDocumentsOf(const data::MemDataSet& links)
{
    PaidDocuments out;
    if (!links.isActive()) return out;
    const int tableField = links.fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
    const int keyField = links.fieldIndex(QStringLiteral("TS_MASTER_ID"));
    if (tableField < 0 || keyField < 0) return out;
    for (int row = 0; row < links.recordCount(); ++row) {
        const int key = links.value(row, keyField).toInt();
        const QString table = links.value(row, tableField).toString().trimmed().toUpper();
        // The table is checked before out[table] is touched, since operator[] inserts an empty
        // list for a new name. Every table in the map therefore has at least one key.
        if (key > 0 && goodsDocuments().contains(table) && !out[table].contains(key)) out[table] << key;
    }
    // A statement entry found through an invoice of a contract stands under both: the
    // invoice is what it pays.
    if (out.contains(QStringLiteral("DOG")) && out.contains(QStringLiteral("SCHET")) && D1) {
        auto q = D1->NewQuery();
        // Only contracts linked to one of the named invoices come back. With contracts 3 and 4 and
        // invoice 7 belonging to 3, contract 3 is dropped and 4 stays.
        q->setSql(QStringLiteral("SELECT DISTINCT TS_MASTER_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='DOG' AND "
                                 "TS_SLAVE_TABLE='SCHET' AND TS_MASTER_ID IN (%1) AND TS_SLAVE_ID IN (%2)")
                      .arg(keyList(out.value(QStringLiteral("DOG"))), keyList(out.value(QStringLiteral("SCHET")))));
        q->open();
        for (; !q->eof(); q->next()) out[QStringLiteral("DOG")].removeAll(q->field(0).asInteger());
        if (out.value(QStringLiteral("DOG")).isEmpty()) out.remove(QStringLiteral("DOG"));
    }
    return out;
}

core::TaxAmounts PaidDocumentsTaxes(const PaidDocuments& documents)
{
    core::TaxAmounts sum;
    if (!D1) return sum;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        if (it.value().isEmpty() || !goodsDocuments().contains(it.key())) continue;
        const QString p = prefixOf(it.key());
        auto q = D1->NewQuery();
        // COUNT(*) counts the documents found, COUNT over the VAT column only those where it is
        // not null. Three invoices, one with a null VAT, give C=3 and CV=2, and the whole result
        // becomes zeros, including tables summed before. C=0 catches keys that match no row, as an
        // aggregate query still returns one.
        q->setSql(QStringLiteral("SELECT SUM(%1TOTAL) AS T, SUM(%1VAT) AS V, SUM(%1NR) AS N, COUNT(*) AS C, "
                                 "COUNT(%1VAT) AS CV FROM %2 WHERE %1KEY_ID IN (%3)")
                      .arg(p, it.key(), keyList(it.value())));
        q->open();
        // A document that never had its VAT computed gives no share to go by.
        if (q->isEmpty() || q->field(QStringLiteral("C")).asInteger() == 0 ||
            q->field(QStringLiteral("CV")).asInteger() < q->field(QStringLiteral("C")).asInteger())
            return {};
        sum.gross += q->field(QStringLiteral("T")).asFloat();
        sum.vat += q->field(QStringLiteral("V")).asFloat();
        sum.tax += q->field(QStringLiteral("N")).asFloat();
    }
    return sum;
}

core::TaxAmounts OtherPaymentsOf(db::Query& q, const PaidDocuments& documents, const QString& selfTable, int selfKey)
{
    core::TaxAmounts sum;
    // The payments under the documents, each once (a contract's reach its invoices' too).
    QMap<QString, QSet<int>> payments;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        const bool incoming = it.key() == QLatin1String("SCHETIN");
        for (int key : it.value()) {
            q.close();
            q.setSql(QStringLiteral("SELECT SLAVE_TABLE, SLAVE_ID FROM GET_SLAVE(:T, :K, '')"));
            q.setParam(QStringLiteral("T"), it.key());
            q.setParam(QStringLiteral("K"), key);
            q.open();
            for (; !q.eof(); q.next()) {
                const QString table = q.field(0).asString().trimmed().toUpper();
                // A PDRAFT row matches neither pair, so a payment order counts only through the
                // OPLATA made from it.
                const bool paysIt = incoming ? (table == QLatin1String("KASOUT") || table == QLatin1String("OPLATA"))
                                             : (table == QLatin1String("KASIN") || table == QLatin1String("VYPISKA"));
                if (paysIt) payments[table].insert(q.field(1).asInteger());
            }
            q.close();
        }
    }
    // When a stored payment is recalculated, its former amount must not count among the others: a
    // payment of 100 saved again for an invoice of 100 would otherwise find the invoice already
    // paid. A new payment has key 0 and nothing to take out.
    if (selfKey > 0) payments[selfTable.toUpper()].remove(selfKey);
    // A payment order is paid by the payment its first save made.
    if (selfKey > 0 && selfTable.compare(QLatin1String("PDRAFT"), Qt::CaseInsensitive) == 0 &&
        payments.contains(QStringLiteral("OPLATA"))) {
        q.close();
        q.setSql(QStringLiteral("SELECT TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND TS_MASTER_ID=:K "
                                "AND TS_SLAVE_TABLE='OPLATA'"));
        q.setParam(QStringLiteral("K"), selfKey);
        q.open();
        for (; !q.eof(); q.next()) payments[QStringLiteral("OPLATA")].remove(q.field(0).asInteger());
        q.close();
    }
    // Adds one payment table's collected keys to sum. A table without keys is skipped, including
    // an entry left empty by the removals above.
    const auto add = [&](const PaymentTable& t) {
        const QString table = QString::fromLatin1(t.table);
        const QSet<int> keys = payments.value(table);
        if (keys.isEmpty()) return;
        const QString p = QString::fromLatin1(t.prefix);
        QStringList list;
        for (int key : keys) list << QString::number(key);
        q.close();
        // For KASIN with keys 5 and 8 the condition reads KI_KEY_ID IN (5,8) AND KI_ACTIVE=-1 AND
        // KI_IS_DELETED=0 AND KI_IS_TEMPLATE=0.
        q.setSql(QStringLiteral("SELECT SUM(%1) AS T, SUM(%2VAT) AS V, SUM(%2NR) AS N FROM %3 WHERE %2KEY_ID IN (%4) "
                                "AND %2ACTIVE=-1 AND %2IS_DELETED=0")
                     .arg(QString::fromLatin1(t.gross), p, table, list.join(QLatin1Char(','))) +
                 (t.templates ? QStringLiteral(" AND %1IS_TEMPLATE=0").arg(p) : QString()));
        q.open();
        if (!q.isEmpty()) {
            sum.gross += q.field(QStringLiteral("T")).asFloat();
            sum.vat += q.field(QStringLiteral("V")).asFloat();
            sum.tax += q.field(QStringLiteral("N")).asFloat();
        }
        q.close();
    };
    // Both groups are added because one payment's links may name sales documents and incoming
    // invoices together.
    for (const PaymentTable& t : kSalesPayments) add(t);
    for (const PaymentTable& t : kPurchasePayments) add(t);
    return sum;
}

PaymentShare SharePayment(db::Query& q, double payment, const PaidDocuments& documents, const QString& selfTable,
                          int selfKey, const core::TaxRounding& r)
{
    PaymentShare share;
    if (payment == 0 || documents.isEmpty()) return share;
    share.documents = PaidDocumentsTaxes(documents);
    // Zero here also covers a missing D1, documents not found and a VAT never computed, so the
    // other payments are not queried for nothing.
    if (share.documents.gross == 0) return share;
    share.others = OtherPaymentsOf(q, documents, selfTable, selfKey);
    share.amounts = core::SplitPaymentByDocuments(payment, share.documents, share.others, r, &share.remainder);
    // Set only after the split: every earlier return leaves it false, even with documents already
    // filled, and CalcTotals then splits at the header's rates.
    share.byDocuments = true;
    return share;
}

QString PaymentShareText(const PaymentShare& share)
{
    if (!share.byDocuments) return QString();
    const QString rate = QStringLiteral("; ставка «ПДВ, %» не застосовується");
    // The remainder wording shows the subtraction: document VAT of 20, less 5 of VAT in other
    // payments totalling 30. The wording below it names the documents' VAT and gross instead.
    if (share.remainder)
        return QStringLiteral("ПДВ — залишок ПДВ документа-основи: ") + formatted(share.documents.vat) +
               QStringLiteral(" мінус ") + formatted(share.others.vat) + QStringLiteral(" ПДВ інших оплат на суму ") +
               formatted(share.others.gross) + rate;
    return QStringLiteral("ПДВ — у частці документа-основи: його ПДВ ") + formatted(share.documents.vat) +
           QStringLiteral(" на суму ") + formatted(share.documents.gross) + rate;
}

} // namespace purchase
