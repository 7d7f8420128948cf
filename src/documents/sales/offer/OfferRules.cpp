/*
 * Builds the SQL text for commercial offers and runs the few queries and the one update that tie
 * an offer to other documents. The builders only return strings and leave the named parameters for
 * the caller to bind. An offer has no columns for its proposal contract, invoice or project: these
 * relations are rows of TBL_SLAVE, so the statements for them go through that table. The lookups
 * read with ordinary queries, while RecordOfferResult uses write queries and must run inside the
 * caller's write transaction.
 */
#include "documents/sales/offer/OfferRules.h"

#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/common/SalesText.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace sales::offer {

// The filters for type, state and responsible user are pairs of parameters: FILTER_FOF_TYPE=-1
// lets every type through, and with another value OF_TYPE has to match. Both parameters of a pair
// stay in the statement, so both must be bound even when the filter is off.
QString ListSql(const QStringList& paramNames)
{
    const QString rest =
        SalesContextCondition(paramNames, QStringLiteral("O"), QStringLiteral("OFFER"), QStringLiteral("OF_")) +
        QStringLiteral(" AND ((O.OF_TYPE=:OF_TYPE) OR (:FILTER_FOF_TYPE=-1)) AND ((O.OF_STATE=:OF_STATE) OR "
                       "(:FILTER_FOF_STATE=-1)) AND ((O.OF_MASTER_USER=:OF_MASTER_USER) OR "
                       "(:FILTER_FOF_MASTER_USER=-1)) AND O.OF_IS_DELETED=0 AND O.OF_IS_TEMPLATE=0");
    // FIRM_VIEW, MY_FIRM and PERIOD are inner joins, so an offer whose counterparty or own firm is
    // not found is absent from the list. User, type and state are left joins and may be empty.
    // TYPES is joined twice, hence the aliases that keep the type name and the state name apart.
    // The key in the ORDER BY fixes the order of offers with one date.
    return QStringLiteral("SELECT O.*, F.*, MF.*, PD.*, U.U_SNAME, TP1.TP_SNAME AS OF_TYPETP_SNAME, "
                          "TP2.TP_SNAME AS OF_STATETP_SNAME FROM OFFER O "
                          "INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=O.OF_F_ID) "
                          "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=O.OF_MF_ID) "
                          "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          "LEFT JOIN USERS U ON (U.U_KEY_ID=O.OF_MASTER_USER) "
                          "LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=O.OF_TYPE) "
                          "LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=O.OF_STATE) WHERE ") +
           SalesOneOrRest(paramNames, QStringLiteral("O"), QStringLiteral("OF_"), rest) +
           QStringLiteral(" ORDER BY O.OF_DDATE DESC, O.OF_KEY_ID DESC");
}

// The count is a subquery run for each type row, so a type without offers still appears with 0. A
// type row with TP_VALUE_INTEGER=-1 counts the offers of all types. Deleted offers and templates
// are excluded as in ListSql; otherwise the numbers in the tree would not agree with the list.
QString TypeTreeSql(const QStringList& paramNames)
{
    return QStringLiteral("SELECT TP.*, (SELECT COUNT(O.OF_KEY_ID) FROM OFFER O WHERE ") +
           SalesContextCondition(paramNames, QStringLiteral("O"), QStringLiteral("OFFER"), QStringLiteral("OF_")) +
           QStringLiteral(" AND ((O.OF_TYPE=TP.TP_KEY_ID) OR (TP.TP_VALUE_INTEGER=-1)) AND (O.OF_IS_DELETED=0) AND "
                          "(O.OF_IS_TEMPLATE=0)) AS TP_OFFER_TYPE_N FROM TYPES TP WHERE (TP.TP_CATEGORY=:TP_CATEGORY) "
                          "AND (TP.TP_PERIOD_ID=:TP_PERIOD_ID) ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
}

// Yields a row for each goods line of the linked contract and invoice, with the offer and firm
// columns repeated. A contract with 2 lines and an invoice with 3 give 5 rows if no line has more
// than one ZAKAZ row. Since the joins are left joins, an offer without proposals or goods still
// returns a row.
QString PrintSql()
{
    return QStringLiteral(
        "SELECT O.*, D.*, S.*, OT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.* FROM OFFER O "
        "LEFT JOIN FIRM_VIEW F ON (OF_F_ID=F_KEY_ID) "
        "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=OF_MF_ID) "
        "LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=OF_MF_ACC_ID) "
        "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID) "
        "LEFT JOIN DOG D ON (D_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=O.OF_KEY_ID AND "
        "TS.TS_MASTER_TABLE='OFFER' AND TS.TS_SLAVE_TABLE='DOG' AND D.D_IS_DELETED=0)) "
        "LEFT JOIN SCHET S ON (S_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=O.OF_KEY_ID AND "
        "TS.TS_MASTER_TABLE='OFFER' AND TS.TS_SLAVE_TABLE='SCHET' AND S.S_IS_DELETED=0)) "
        "LEFT JOIN DOC_TOVAR OT ON ((OT.TT_DOC_ID=D_KEY_ID) AND (OT.TT_DOC_TABLE='DOG')) OR "
        "((OT.TT_DOC_ID=S_KEY_ID) AND (OT.TT_DOC_TABLE='SCHET')) "
        "LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=OT.TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR')) "
        "LEFT JOIN SHABLON SH ON (OF_SHABLON_ID=SH_KEY_ID) "
        "WHERE OF_KEY_ID=:OF_KEY_ID ORDER BY OT.TT_SNAME COLLATE WIN1251_UA");
}

// The table name also decides the column prefix: "DOG" gives D and anything else gives S, so pass
// only DOG or SCHET. For DOG the pattern %1.%1_F_ID becomes D.D_F_ID.
QString ProposalSql(const QString& table)
{
    const bool dog = table == QLatin1String("DOG");
    const QString p = dog ? QStringLiteral("D") : QStringLiteral("S");
    // Both values go into one arg call, which fills %1 and %2 together wherever they occur.
    return QStringLiteral("SELECT %1.*, U.*, F.* FROM %2 %1 LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=%1.%1_F_ID) "
                          "LEFT JOIN USERS U ON U.U_KEY_ID=%1.%1_MASTER_USER WHERE ((%1.%1_KEY_ID IN (SELECT "
                          "TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:OF_KEY_ID AND TS.TS_MASTER_TABLE='OFFER' "
                          "AND TS.TS_SLAVE_TABLE='%2')) AND (%1.%1_IS_DELETED=0)) ORDER BY %1_DDATE DESC, %1_KEY_ID DESC")
        .arg(p, table);
}

OfferLinks FindOfferLinks(int offerKey)
{
    OfferLinks links;
    // All three lookups share the parameter K for the offer's key and the result column V, so a
    // statement passed here has to use these names.
    const auto lookup = [offerKey](const QString& sql) {
        return D1->SelectValue(sql, {QStringLiteral("K")}, {offerKey}, QStringLiteral("V"), QMetaType::Int).toInt();
    };
    // A link whose TS_ACTIVE is null counts as active. With several active links, the one with the
    // lowest TS_KEY_ID is taken, which keeps the answer the same from call to call.
    const QString slave = QStringLiteral(
        "SELECT FIRST 1 TS.TS_SLAVE_ID AS V FROM TBL_SLAVE TS WHERE TS.TS_MASTER_TABLE='OFFER' AND TS.TS_MASTER_ID=:K "
        "AND TS.TS_SLAVE_TABLE='%1' AND COALESCE(TS.TS_ACTIVE, -1)=-1 ORDER BY TS.TS_KEY_ID");
    links.contract = lookup(slave.arg(QStringLiteral("DOG")));
    links.invoice = lookup(slave.arg(QStringLiteral("SCHET")));
    // The direction turns round here: the offer is the slave and the project the master, so K is
    // compared with TS_SLAVE_ID.
    links.project = lookup(QStringLiteral(
        "SELECT FIRST 1 TS.TS_MASTER_ID AS V FROM TBL_SLAVE TS WHERE TS.TS_SLAVE_ID=:K AND TS.TS_SLAVE_TABLE='OFFER' "
        "AND TS.TS_MASTER_TABLE='PROEKT' AND COALESCE(TS.TS_ACTIVE, -1)=-1 ORDER BY TS.TS_KEY_ID"));
    return links;
}

QString DescribeDocument(const QString& table, int key)
{
    const QString p = table == QLatin1String("DOG") ? QStringLiteral("D_") : QStringLiteral("S_");
    // The prefix above falls back to S_ for an unknown table, so this check must come before the
    // statement is built.
    if (table != QLatin1String("DOG") && table != QLatin1String("SCHET")) return QString();
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT %1NUMBER, %1DDATE FROM %2 WHERE %1KEY_ID=:K").arg(p, table));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (q->isEmpty()) return QString();
    return core::TableCaption(table) + QStringLiteral(": ") + q->field(0).asString().trimmed() + QStringLiteral(", ") +
           core::ShortDateText(q->field(1).asDateTime().date());
}

void RecordOfferResult(int offerKey, const QString& table, int docKey, const QString& area,
                       const core::SettingsList& settings)
{
    // The description reads the document inside the write, where it is already renumbered.
    const QString p = table == QLatin1String("DOG") ? QStringLiteral("D_") : QStringLiteral("S_");
    auto doc = D1->NewWriteQuery();
    doc->setSql(QStringLiteral("SELECT %1NUMBER, %1DDATE FROM %2 WHERE %1KEY_ID=:K").arg(p, table));
    doc->setParam(QStringLiteral("K"), docKey);
    doc->open();
    // A document that is not found gives an empty description, and the offer is still updated with
    // the table and key.
    const QString text = doc->isEmpty() ? QString()
                                        : core::TableCaption(table) + QStringLiteral(": ") +
                                              doc->field(0).asString().trimmed() + QStringLiteral(", ") +
                                              core::ShortDateText(doc->field(1).asDateTime().date());
    doc->close();
    QString sets = QStringLiteral("OF_ACTIVE=0, OF_RESULT_TABLE=:T, OF_RESULT_ID=:D, OF_RESULT_TEXT=:X");
    // A setting that is missing or 0 leaves the offer's own state or type as it is.
    const int state = SettingWholeNumber(settings, area + QStringLiteral(": стан пропозиції"), 0);
    const int type = SettingWholeNumber(settings, area + QStringLiteral(": тип пропозиції"), 0);
    if (state) sets += QStringLiteral(", OF_STATE=:ST");
    if (type) sets += QStringLiteral(", OF_TYPE=:TY");
    auto q = D1->NewWriteQuery();
    // The condition OF_ACTIVE=-1 makes the check and the change one step. If two users issue the
    // same offer, the first update sets OF_ACTIVE to 0 and the second matches no row.
    q->setSql(QStringLiteral("UPDATE OFFER SET ") + sets + QStringLiteral(" WHERE OF_KEY_ID=:K AND OF_ACTIVE=-1"));
    q->setParam(QStringLiteral("T"), table);
    q->setParam(QStringLiteral("D"), docKey);
    q->setParam(QStringLiteral("X"), text);
    // Bound under the same conditions that added :ST and :TY to the statement; the two places have
    // to change together.
    if (state) q->setParam(QStringLiteral("ST"), state);
    if (type) q->setParam(QStringLiteral("TY"), type);
    q->setParam(QStringLiteral("K"), offerKey);
    q->exec();
    // No row changed means the offer is gone or already inactive. The exception has to leave the
    // caller's write as well, so that the new document is rolled back with it.
    if (q->rowsAffected() != 1)
        throw db::DbError(QStringLiteral("Пропозицію вже оформлено або стерто: документ на її основі не записано."));
}

} // namespace sales::offer
