/*
 * Builds the statements that list and print received tax invoices, forms the texts and frozen
 * columns of an adjustment, and renumbers register rows. Most of it only returns text and touches
 * no data; RenumberRows alone reaches the database, through D1. Both statements are bound by the
 * caller, the list by own firm with a start date, counterparty, incoming invoice or single key,
 * the print by one invoice key.
 */
#include "documents/purchase/nalogin/NalogInRules.h"

#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "platform/db/Query.h"

namespace purchase::nalogin {

QString ListSql()
{
    // The test on :NIN_KEY_ID stands outside the deleted and template filters, so a row asked for
    // by key comes back even when flagged. The start date limits only the own-firm branch; the
    // counterparty and incoming-invoice branches reach back without limit.
    return QStringLiteral(
        "SELECT N.*, U.*, MF.*, PD.*, F.* FROM NALOGIN N  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=N.NIN_F_ID)  INNER JOIN "
        "MY_FIRM MF ON (MF.M_KEY_ID=N.NIN_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN "
        "USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((N.NIN_KEY_ID=:NIN_KEY_ID)  OR ( (((N.NIN_MF_ID=:M_KEY_ID) AND "
        "(N.NIN_DDATE>=:NIN_DDATE))  OR (N.NIN_F_ID=:F_KEY_ID)  OR (N.NIN_KEY_ID IN (SELECT SLAVE_ID FROM "
        "GET_SLAVE('SCHETIN', :SIN_KEY_ID, 'NALOGIN'))))  AND (N.NIN_IS_DELETED=0)  AND (N.NIN_IS_TEMPLATE=0)) )  "
        "ORDER BY NIN_DDATE DESC , NIN_KEY_ID DESC ");
}

QString PrintSql()
{
    // Left joins keep the invoice printable when it has no lines, account or template. The header
    // columns repeat on every goods line.
    return QStringLiteral(
        "SELECT N.*, NT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*, %1  FROM NALOGIN N  LEFT JOIN FIRM_VIEW F ON "
        "(NIN_F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=NIN_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON "
        "(MFB_KEY_ID=NIN_MF_ACC_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR NT ON "
        "((NT.TT_DOC_ID=NIN_KEY_ID) AND (NT.TT_DOC_TABLE='NALOGIN'))  LEFT JOIN ZAKAZ Z ON "
        "((Z_MASTER_ID=NT.TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  LEFT JOIN SHABLON SH ON "
        "(NIN_SHABLON_ID=SH_KEY_ID)  WHERE NIN_KEY_ID=:NIN_KEY_ID ORDER BY NT.TT_SNAME COLLATE WIN1251_UA")
        // Each line in the column of its VAT rate, as the issued tax invoice prints it.
        .arg(sales::taxinvoice::RateColumnsSql(QStringLiteral("N"), QStringLiteral("NIN_"), QStringLiteral("NT"),
                                               QStringLiteral("NALOGIN"), QString()));
}

QString PrintTable(bool adjustment) { return adjustment ? QStringLiteral("NALOGIN_KOREG") : QStringLiteral("NALOGIN"); }

QString CorrectedOrderText(const QString& number, const QDate& date)
{
    // An invalid date leaves the text ending after "від ", with the number still in place.
    return QStringLiteral("№ ") + number + QStringLiteral(" від ") + (date.isValid() ? core::ShortDateText(date) : QString());
}

QString AdjustmentNumber(const QString& correctedNumber) { return correctedNumber + QStringLiteral("-К"); }

QStringList AdjustmentFrozenColumns()
{
    return {QStringLiteral("NIN_MF_ID"), QStringLiteral("NIN_MF_ACC_ID"), QStringLiteral("NIN_F_ID"),
            QStringLiteral("NIN_ORDER_TEXT"), QStringLiteral("TT_PRICE0"), QStringLiteral("TT_DISCOUNT"),
            QStringLiteral("TT_NUMBER"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_LNAME")};
}

void RenumberRows(const QString& keys, int start)
{
    // The keys are pasted into the select as text, not bound, so they are checked before the
    // transaction starts.
    sales::RequireKeyList(keys);
    D1->RunWrite([&] {
        auto q = D1->NewWriteQuery();
        q->setSql(QStringLiteral("select * from NALOGIN where NIN_KEY_ID in (") + keys +
                  QStringLiteral(")  ORDER BY NIN_DDATE, NIN_CRT_DDATE, NIN_KEY_ID"));
        q->open();
        QList<int> order;
        // The keys are collected first because the same query object then runs the updates. The
        // key as last sort field settles equal dates and creation times, so a repeated run gives
        // the same order.
        for (; !q->eof(); q->next()) order << q->field(QStringLiteral("NIN_KEY_ID")).asInteger();
        q->close();
        int number = start;
        for (const int key : std::as_const(order)) {
            q->close();
            q->setSql(QStringLiteral("UPDATE NALOGIN SET NIN_ROW_ID=:NIN_ROW_ID WHERE NIN_KEY_ID=:NIN_KEY_ID"));
            // With start 5 and three invoices, the oldest gets 5, the next 6 and the newest 7.
            q->setParam(QStringLiteral("NIN_ROW_ID"), number++);
            q->setParam(QStringLiteral("NIN_KEY_ID"), key);
            q->exec();
        }
    });
}

} // namespace purchase::nalogin
