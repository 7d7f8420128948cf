/*
 * Builds the SQL texts of the project list, the type tree, the printout and the editor's goods
 * grids; nothing is run here. The list text is assembled from small helpers: subselects of the
 * keys linked to a project go into sums of orders, totals and payments, and those become columns
 * of the main select. The key helpers refer to the outer row through the alias PK, so their text
 * works only inside a statement that names PROEKT so. Links are read from TBL_SLAVE as a master
 * table and key leading to a slave table and key.
 */
#include "documents/sales/project/ProjectRules.h"

#include "documents/sales/common/SalesListSql.h"

namespace sales::project {

namespace {

// The keys of the project's direct subordinates of a table.
QString projectLinks(const char* table)
{
    // Gives keys only, so callers place it inside IN (...). PK comes from the enclosing statement,
    // which ties the subselect to the project row being read.
    return QStringLiteral("SELECT TS.TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_TABLE='PROEKT' AND "
                          "TS.TS_MASTER_ID=PK.PK_KEY_ID AND TS.TS_SLAVE_TABLE='%1'")
        .arg(QString::fromLatin1(table));
}

// The project's active contracts (or invoices): not deleted, active, not templates.
QString activeDocs(const char* table, const char* prefix)
{
    // %2 is the column prefix and is replaced wherever it stands: DOG with D_ gives D_KEY_ID,
    // D_IS_DELETED, D_ACTIVE and D_IS_TEMPLATE. A document counts as active at -1, not at 1.
    return QStringLiteral("SELECT %2KEY_ID FROM %1 WHERE %2KEY_ID IN (%3) AND %2IS_DELETED=0 AND %2ACTIVE=-1 AND "
                          "%2IS_TEMPLATE=0")
        .arg(QString::fromLatin1(table), QString::fromLatin1(prefix), projectLinks(table));
}

QString activeOffers()
{
    // Returns only the offer keys, because ListSql uses them as the masters from which contracts
    // are looked up.
    return QStringLiteral("SELECT O.OF_KEY_ID FROM OFFER O WHERE O.OF_KEY_ID IN (%1) AND O.OF_ACTIVE=-1 AND "
                          "O.OF_IS_DELETED=0")
        .arg(projectLinks("OFFER"));
}

// Sum of a column of the composite orders of the goods lines of the documents in keys.
QString orderSum(const char* column, const char* docTable, const QString& keys)
{
    // The path runs from the document to its DOC_TOVAR lines and on to the ZAKAZ orders whose
    // master is such a line. SUM over no rows is null, so the result needs nullSafe before any
    // arithmetic.
    return QStringLiteral("(SELECT SUM(Z.%1) FROM ZAKAZ Z JOIN DOC_TOVAR TT ON Z.Z_MASTER_TABLE='DOC_TOVAR' AND "
                          "Z.Z_MASTER_ID=TT.TT_KEY_ID WHERE TT.TT_DOC_TABLE='%2' AND TT.TT_DOC_ID IN (%3))")
        .arg(QString::fromLatin1(column), QString::fromLatin1(docTable), keys);
}

// A sum of value / rate over rows: empty when a row has a rate of 0 or none (its amount is
// unknown), 0 when there are no rows.
QString rateSum(const QString& value, const QString& rate, const QString& fromWhere)
{
    // fromWhere is used twice and must end inside a WHERE condition, because the first use appends
    // AND to it. Rows of 100 at rate 4 and 60 at rate 2 give 25 + 30 = 55; a further row at rate 0
    // makes the result null instead of 55. NULLIF keeps the division itself from failing on a zero
    // rate.
    return QStringLiteral("(CASE WHEN EXISTS(SELECT 1 %3 AND COALESCE(%2, 0)=0) THEN NULL ELSE "
                          "COALESCE((SELECT SUM(%1 / NULLIF(%2, 0)) %3), 0) END)")
        .arg(value, rate, fromWhere);
}

// Payments: the active statements linked to the documents of a master table in keys.
QString paidFrom(const char* masterTable, const QString& keys)
{
    // This is a FROM with its WHERE, shaped for rateSum, and not a whole select. Statements are
    // picked with IN, so one linked to two documents of the key list is still summed once here.
    return QStringLiteral("FROM VYPISKA V WHERE V.V_IS_DELETED=0 AND V.V_ACTIVE=-1 AND V.V_KEY_ID IN (SELECT "
                          "TV.TS_SLAVE_ID FROM TBL_SLAVE TV WHERE TV.TS_MASTER_TABLE='%1' AND TV.TS_SLAVE_TABLE='VYPISKA' "
                          "AND TV.TS_MASTER_ID IN (%2))")
        .arg(QString::fromLatin1(masterTable), keys);
}

// A null term makes a whole SQL sum or difference null, so terms that may have no rows go through
// this first.
QString nullSafe(const QString& expression) { return QStringLiteral("COALESCE(%1, 0)").arg(expression); }

} // namespace

QString ListSql(const QStringList& paramNames)
{
    // These key lists are text repeated inside the columns that use them, so changing the rule for
    // a list changes all its sums together.
    const QString dogs = activeDocs("DOG", "D_");
    const QString invoices = activeDocs("SCHET", "S_");
    // Reaches contracts in two steps, from the project to its active offers and from those to
    // their contracts; contracts linked to the project itself are in dogs.
    const QString offerDogs = QStringLiteral("SELECT TO2.TS_SLAVE_ID FROM TBL_SLAVE TO2 JOIN DOG OD ON "
                                             "OD.D_KEY_ID=TO2.TS_SLAVE_ID WHERE TO2.TS_MASTER_TABLE='OFFER' AND "
                                             "TO2.TS_SLAVE_TABLE='DOG' AND TO2.TS_MASTER_ID IN (%1) AND "
                                             "OD.D_IS_DELETED=0 AND OD.D_ACTIVE=-1 AND OD.D_IS_TEMPLATE=0")
                                  .arg(activeOffers());
    // Shared by the stand count and the stand area, so both cover the same stands.
    const QString standsFrom = QStringLiteral("FROM CAD_STAND CS WHERE CS.CS_KEY_ID IN (%1) AND CS.CS_IS_DELETED=0")
                                   .arg(projectLinks("CAD_STAND"));
    const QString dogT1 = orderSum("Z_TOVAR1_NUMBER", "DOG", dogs);
    const QString schetT1 = orderSum("Z_TOVAR1_NUMBER", "SCHET", invoices);
    const QString offerT1 = orderSum("Z_TOVAR1_NUMBER", "DOG", offerDogs);
    const QString standArea = QStringLiteral("(SELECT SUM(CS.CS_AREA) %1)").arg(standsFrom);
    const QString dogTotal = nullSafe(orderSum("Z_TOTAL", "DOG", dogs));
    const QString dogPaid = rateSum(QStringLiteral("V.V_TOTAL"), QStringLiteral("V.V_KURS"), paidFrom("DOG", dogs));
    // Contracts and invoices are divided by their own rates before they are added. The plus passes
    // null on, so a single contract without a rate empties the whole total, and the debt computed
    // from it, even when the invoices are known.
    const QString docTotal =
        QStringLiteral("(%1 + %2)")
            .arg(rateSum(QStringLiteral("DD.D_TOTAL_NET"), QStringLiteral("DD.D_KURS"),
                         QStringLiteral("FROM DOG DD WHERE DD.D_KEY_ID IN (%1)").arg(dogs)),
                 rateSum(QStringLiteral("SS.S_TOTAL_NET"), QStringLiteral("SS.S_KURS"),
                         QStringLiteral("FROM SCHET SS WHERE SS.S_KEY_ID IN (%1)").arg(invoices)));
    const QString docPaid = QStringLiteral("(%1 + %2)").arg(
        rateSum(QStringLiteral("V.V_TOTAL"), QStringLiteral("V.V_KURS"), paidFrom("DOG", dogs)),
        rateSum(QStringLiteral("V.V_TOTAL"), QStringLiteral("V.V_KURS"), paidFrom("SCHET", invoices)));
    // %3 takes the linked keys and %4 the state test of each table. Contracts and invoices are
    // tested for deletion only, so an inactive contract is counted in PROEKT_DOG_N but adds
    // nothing to the sums made from dogs.
    const QString count = QStringLiteral("(SELECT COUNT(*) FROM %1 X WHERE X.%2KEY_ID IN (%3) AND %4) AS %5");
    QStringList columns;
    // PROEKT_TDIFF_T adds three order sums and subtracts the stand area: contracts 10, no
    // invoices, offer contracts 5 and stands 12 give 10 + 0 + 5 - 12 = 3. Its terms are null-safe,
    // while the separate T1T and stand area columns stay empty when there is nothing to sum.
    columns << count.arg(QStringLiteral("OFFER"), QStringLiteral("OF_"), projectLinks("OFFER"),
                         QStringLiteral("X.OF_ACTIVE=-1 AND X.OF_IS_DELETED=0"), QStringLiteral("PROEKT_OFFER_N"))
            << count.arg(QStringLiteral("DOG"), QStringLiteral("D_"), projectLinks("DOG"),
                         QStringLiteral("X.D_IS_DELETED=0"), QStringLiteral("PROEKT_DOG_N"))
            << count.arg(QStringLiteral("SCHET"), QStringLiteral("S_"), projectLinks("SCHET"),
                         QStringLiteral("X.S_IS_DELETED=0"), QStringLiteral("PROEKT_SCHET_N"))
            << QStringLiteral("(SELECT COUNT(*) FROM GET_SLAVE('PROEKT', PK.PK_KEY_ID, 'FORMA') G JOIN FORMA FR ON "
                              "FR.FR_KEY_ID=G.SLAVE_ID WHERE FR.FR_IS_DELETED=0) AS PROEKT_FORMA_N")
            << QStringLiteral("(SELECT COUNT(*) %1) AS PROEKT_CADSTAND_N").arg(standsFrom)
            << standArea + QStringLiteral(" AS PROEKT_CADSTAND_T") << dogT1 + QStringLiteral(" AS PROEKT_DOG_T1T")
            << schetT1 + QStringLiteral(" AS PROEKT_SCHET_T1T") << offerT1 + QStringLiteral(" AS PROEKT_OFFER_T1T")
            << QStringLiteral("(%1 + %2 + %3 - %4) AS PROEKT_TDIFF_T")
                   .arg(nullSafe(dogT1), nullSafe(schetT1), nullSafe(offerT1), nullSafe(standArea))
            << dogTotal + QStringLiteral(" AS PROEKT_DOG_TOTAL") << dogPaid + QStringLiteral(" AS PROEKT_DOG_PAID")
            << QStringLiteral("(%1 - %2) AS PROEKT_DOG_DEBT").arg(dogTotal, dogPaid)
            << docTotal + QStringLiteral(" AS PROEKT_DOC_TOTAL") << docPaid + QStringLiteral(" AS PROEKT_DOC_PAID")
            << QStringLiteral("(%1 - %2) AS PROEKT_DOC_DEBT").arg(docTotal, docPaid);
    // Type, state and responsible user are switched off by a FILTER_ parameter of -1, but priority
    // by a null value. The CAST gives that parameter a type, which a bare IS NULL test would not
    // supply.
    const QString rest =
        SalesContextCondition(paramNames, QStringLiteral("PK"), QStringLiteral("PROEKT"), QStringLiteral("PK_")) +
        QStringLiteral(" AND ((PK.PK_TYPE=:PK_TYPE) OR (:FILTER_FPK_TYPE=-1)) AND ((PK.PK_STATE=:PK_STATE) OR "
                       "(:FILTER_FPK_STATE=-1)) AND ((PK.PK_PRIORITY=:PK_PRIORITY) OR (CAST(:PK_PRIORITY AS INTEGER) IS NULL)) AND "
                       "((PK.PK_MASTER_USER=:PK_MASTER_USER) OR (:FILTER_FPK_MASTER_USER=-1)) AND PK.PK_IS_DELETED=0 "
                       "AND PK.PK_IS_TEMPLATE=0");
    // The inner joins drop a project without a counterparty, own firm or period, while the left
    // joins keep one with no user, type, state or priority. The key in the ORDER BY fixes the
    // order of projects with the same date.
    return QStringLiteral("SELECT PK.*, F.*, MF.*, PD.*, U.U_SNAME, TP1.TP_SNAME AS PK_TYPETP_SNAME, "
                          "TP2.TP_SNAME AS PK_STATETP_SNAME, TP3.TP_SNAME AS PK_PRIORITYTP_SNAME, ") +
           columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM PROEKT PK INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=PK.PK_F_ID) "
                          "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=PK.PK_MF_ID) "
                          "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          "LEFT JOIN USERS U ON (U.U_KEY_ID=PK.PK_MASTER_USER) "
                          "LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=PK.PK_TYPE) "
                          "LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=PK.PK_STATE) "
                          "LEFT JOIN TYPES TP3 ON (TP3.TP_KEY_ID=PK.PK_PRIORITY) WHERE ") +
           SalesOneOrRest(paramNames, QStringLiteral("PK"), QStringLiteral("PK_"), rest) +
           QStringLiteral(" ORDER BY PK.PK_DDATE DESC, PK.PK_KEY_ID DESC");
}

QString TypeTreeSql()
{
    // A type whose TP_VALUE_INTEGER is -1 counts projects of every type, the others only their
    // own. The count is limited to own firms of the period and to dates from the start date on.
    // The statement returns either the one type with the given key or a whole category of the
    // period.
    return QStringLiteral(
        "SELECT TP.*, (SELECT COUNT(PK.PK_KEY_ID) FROM PROEKT PK WHERE ((PK.PK_TYPE=TP.TP_KEY_ID) OR "
        "(TP.TP_VALUE_INTEGER=-1)) AND (PK.PK_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:M_PERIOD_ID)) "
        "AND (PK.PK_DDATE>=:PK_DDATE) AND (PK.PK_IS_DELETED=0) AND (PK.PK_IS_TEMPLATE=0)) AS TP_PROEKT_TYPE_N "
        "FROM TYPES TP WHERE (TP.TP_KEY_ID=:TP_KEY_ID) OR ((TP.TP_CATEGORY=:TP_CATEGORY) AND "
        "(TP.TP_PERIOD_ID=:TP_PERIOD_ID)) ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
}

QString PrintSql()
{
    // Left joins keep the project row when its bank account, template or another linked record is
    // absent. The joins use unaliased column names, so these must stay unique among the joined
    // tables.
    return QStringLiteral("SELECT D.*, F.*, MF.*, MFB.*, PD.*, SH.* FROM PROEKT D "
                          "LEFT JOIN FIRM_VIEW F ON (PK_F_ID=F_KEY_ID) "
                          "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=PK_MF_ID) "
                          "LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=PK_MF_ACC_ID) "
                          "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID) "
                          "LEFT JOIN SHABLON SH ON (PK_SHABLON_ID=SH_KEY_ID) "
                          "WHERE PK_KEY_ID=:PK_KEY_ID ORDER BY PK_KEY_ID");
}

QString GoodsSql()
{
    // The name is selected first because a union is sorted by column position, here ORDER BY 1.
    // The key test in WHERE removes rows where the left join found no document. Both halves must
    // return the same columns, which holds since each reads DOC_TOVAR.
    return QStringLiteral(
        "SELECT DT.TT_SNAME, DT.* FROM DOC_TOVAR DT LEFT JOIN DOG D ON (D.D_KEY_ID=DT.TT_DOC_ID) AND "
        "(DT.TT_DOC_TABLE='DOG') WHERE (D.D_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
        "TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='DOG')) AND "
        "(D.D_IS_DELETED=0)\r\nunion all\r\n"
        "SELECT ST.TT_SNAME, ST.* FROM DOC_TOVAR ST LEFT JOIN SCHET S ON (S.S_KEY_ID=ST.TT_DOC_ID) AND "
        "(ST.TT_DOC_TABLE='SCHET') WHERE (S.S_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
        "TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='SCHET')) AND "
        "(S.S_IS_DELETED=0) ORDER BY 1 COLLATE WIN1251_UA");
}

QString OrderGoodsSql()
{
    const QString part = QStringLiteral(
        "SELECT ZT.TT_SNAME, ZT.* FROM DOC_TOVAR ZT JOIN ZAKAZ Z ON Z.Z_KEY_ID=ZT.TT_DOC_ID "
        "JOIN DOC_TOVAR DT ON Z.Z_MASTER_TABLE='DOC_TOVAR' AND Z.Z_MASTER_ID=DT.TT_KEY_ID "
        "JOIN %1 M ON M.%2KEY_ID=DT.TT_DOC_ID AND DT.TT_DOC_TABLE='%1' "
        "WHERE ZT.TT_DOC_TABLE IN ('ZAKAZ1', 'ZAKAZ2', 'ZAKAZ3', 'ZAKAZ4', 'ZAKAZ5') AND M.%2IS_DELETED=0 AND "
        "M.%2KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND "
        "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='%1')");
    // arg returns a new string and leaves the template as it was, so it can be filled twice, for
    // contracts and for invoices.
    return part.arg(QStringLiteral("DOG"), QStringLiteral("D_")) + QStringLiteral("\r\nunion all\r\n") +
           part.arg(QStringLiteral("SCHET"), QStringLiteral("S_")) + QStringLiteral(" ORDER BY 1 COLLATE WIN1251_UA");
}

} // namespace sales::project
