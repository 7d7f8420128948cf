/*
 * Builds SQL text for any table of the family, taking the column prefix from the table's kind, so
 * one statement shape fits them all. ListSql turns the names of the parameters a list is opened
 * with into a condition, while PrintSql selects a single document by key. Neither runs anything:
 * values are bound later under the parameter names written into the text.
 */
#include "documents/sales/act/ActRules.h"

#include "documents/sales/common/SalesFamily.h"
#include "documents/sales/common/SalesListSql.h"

namespace sales::act {

QString ListSql(const QString& table, const QStringList& paramNames)
{
    const QString p = QString::fromLatin1(SalesDocKindOf(table).prefix);
    QString context = SalesContextCondition(paramNames, QStringLiteral("D"), table, p);
    // A return to a supplier hangs on a goods receipt of the purchase side.
    if (table == QLatin1String("VOZVRATP") && paramNames.contains(QStringLiteral("PIN_KEY_ID"), Qt::CaseInsensitive)) {
        const QString receipt =
            QStringLiteral("(D.VP_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('PRIHODIN', :PIN_KEY_ID, 'VOZVRATP')))");
        // A context of (1=0) matches nothing and is replaced by the receipt condition. Otherwise
        // the last bracket is cut off and put back after the addition: (X) becomes (X OR receipt).
        // The context must therefore end with the bracket that encloses all of it, which also
        // keeps the AND conditions below applied to both halves.
        context = context == QLatin1String("(1=0)") ? receipt
                                                    : context.left(context.size() - 1) + QStringLiteral(" OR ") +
                                                          receipt + QLatin1Char(')');
    }
    const QString rest = context + QStringLiteral(" AND D.%1IS_DELETED=0 AND D.%1IS_TEMPLATE=0").arg(p);
    // Inner joins leave out a document without its counterparty, own firm or period; a
    // counterparty without a responsible user still shows.
    return QStringLiteral("SELECT D.*, F.*, MF.*, PD.*, U.U_SNAME FROM %1 D "
                          "INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=D.%2F_ID) "
                          "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.%2MF_ID) "
                          "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          "LEFT JOIN USERS U ON (U.U_KEY_ID=F.F_MASTER_USER) WHERE ")
               .arg(table, p) +
           SalesOneOrRest(paramNames, QStringLiteral("D"), p, rest) +
           QStringLiteral(" ORDER BY D.%1DDATE DESC, D.%1KEY_ID DESC").arg(p);
}

QString PrintSql(const QString& table)
{
    const QString p = QString::fromLatin1(SalesDocKindOf(table).prefix);
    // Left joins keep a document without goods lines as one row. Lines are matched by table name
    // as well as key, since DOC_TOVAR tells documents of different tables apart by TT_DOC_TABLE.
    return QStringLiteral("SELECT D.*, AAT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.* FROM %1 D "
                          "LEFT JOIN FIRM_VIEW F ON (D.%2F_ID=F.F_KEY_ID) "
                          "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.%2MF_ID) "
                          "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=D.%2MF_ACC_ID) "
                          "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
                          "LEFT JOIN DOC_TOVAR AAT ON ((AAT.TT_DOC_ID=D.%2KEY_ID) AND (AAT.TT_DOC_TABLE='%1')) "
                          "LEFT JOIN ZAKAZ Z ON ((Z.Z_MASTER_ID=AAT.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR')) "
                          "LEFT JOIN SHABLON SH ON (D.%2SHABLON_ID=SH.SH_KEY_ID) "
                          "WHERE D.%2KEY_ID=:%2KEY_ID ORDER BY AAT.TT_SNAME COLLATE WIN1251_UA")
        .arg(table, p);
}

} // namespace sales::act
