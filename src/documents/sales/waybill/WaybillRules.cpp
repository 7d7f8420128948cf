/*
 * Builds the SQL text for the waybill list, its type tree and its printing; nothing is executed
 * here. The list and the tree take their context condition from the same helper and both leave out
 * deleted waybills and templates, so a change to one usually has to be made in the other.
 */
#include "documents/sales/waybill/WaybillRules.h"

#include "documents/sales/common/SalesListSql.h"

namespace sales::waybill {

QString ListSql(const QStringList& paramNames)
{
    // Each filter is a pair of parameters. With :FILTER_FR_TYPE at -1 the OR is true for every row
    // and :R_TYPE does not matter; with another value only equal types pass, and waybills with a
    // NULL type drop out.
    const QString rest =
        SalesContextCondition(paramNames, QStringLiteral("R"), QStringLiteral("RASHOD"), QStringLiteral("R_")) +
        QStringLiteral(" AND ((R.R_TYPE=:R_TYPE) OR (:FILTER_FR_TYPE=-1)) AND ((R.R_STATE=:R_STATE) OR "
                       "(:FILTER_FR_STATE=-1)) AND ((R.R_MASTER_USER=:R_MASTER_USER) OR (:FILTER_FR_MASTER_USER=-1)) "
                       "AND R.R_IS_DELETED=0 AND R.R_IS_TEMPLATE=0");
    // The inner joins drop a waybill whose firm, own firm or period is not found. User, type and
    // state are left joins, so a waybill without them still appears, with empty names.
    return QStringLiteral(
               "SELECT R.*, U.*, MF.*, PD.*, F.*, TP1.TP_SNAME AS R_TYPETP_SNAME, TP2.TP_SNAME AS R_STATETP_SNAME, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('RASHOD', R.R_KEY_ID, 'DOG')) AS R_DOG_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('RASHOD', R.R_KEY_ID, 'SCHET')) AS R_SCHET_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('RASHOD', R.R_KEY_ID, 'NALOG')) AS R_NALOG_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('RASHOD', R.R_KEY_ID, 'VYPISKA')) AS R_VYPISKA_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('RASHOD', R.R_KEY_ID, 'VOZVRATC')) AS R_VOZVRATC_N "
               "FROM RASHOD R "
               "INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=R.R_F_ID) "
               "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=R.R_MF_ID) "
               "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
               "LEFT JOIN USERS U ON U.U_KEY_ID=R.R_MASTER_USER "
               "LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=R.R_TYPE) "
               "LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=R.R_STATE) "
               "WHERE ") +
           SalesOneOrRest(paramNames, QStringLiteral("R"), QStringLiteral("R_"), rest) +
           QStringLiteral(" ORDER BY R.R_DDATE DESC, R.R_KEY_ID DESC");
}

QString TypeTreeSql(const QStringList& paramNames)
{
    // The counting sub-select uses the alias S, so the context condition is built for S too. A
    // type with key 5 counts waybills with R_TYPE=5.
    return QStringLiteral("SELECT TP.*, (SELECT COUNT(*) FROM RASHOD S WHERE ") +
           SalesContextCondition(paramNames, QStringLiteral("S"), QStringLiteral("RASHOD"), QStringLiteral("R_")) +
           QStringLiteral(" AND ((S.R_TYPE=TP.TP_KEY_ID) OR (TP.TP_VALUE_INTEGER=-1)) AND S.R_IS_DELETED=0 AND "
                          "S.R_IS_TEMPLATE=0) AS TP_RASHOD_TYPE_N FROM TYPES TP WHERE (TP.TP_CATEGORY=:TP_CATEGORY) "
                          "AND (TP.TP_PERIOD_ID=:TP_PERIOD_ID) ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
}

QString PrintSql()
{
    // Left joins keep a waybill without goods lines: it gives one row with the line columns NULL.
    // DOC_TOVAR and ZAKAZ rows name their master table as well as its key, so both are compared;
    // the key alone could match a row of another document kind.
    return QStringLiteral(
        "SELECT R.*, RT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.* FROM RASHOD R "
        "LEFT JOIN FIRM_VIEW F ON (R.R_F_ID=F.F_KEY_ID) "
        "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=R.R_MF_ID) "
        "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=R.R_MF_ACC_ID) "
        "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
        "LEFT JOIN DOC_TOVAR RT ON ((RT.TT_DOC_ID=R.R_KEY_ID) AND (RT.TT_DOC_TABLE='RASHOD')) "
        "LEFT JOIN ZAKAZ Z ON ((Z.Z_MASTER_ID=RT.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR')) "
        "LEFT JOIN SHABLON SH ON (R.R_SHABLON_ID=SH.SH_KEY_ID) "
        "WHERE R_KEY_ID=:R_KEY_ID ORDER BY RT.TT_SNAME COLLATE WIN1251_UA");
}

} // namespace sales::waybill
