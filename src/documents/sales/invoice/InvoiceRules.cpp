#include "documents/sales/invoice/InvoiceRules.h"

#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace sales::invoice {

namespace {

// The context conditions of the list and the tree, each with the parameters it needs.
QString contextCondition(const QStringList& paramNames, const QString& alias)
{
    const auto has = [&paramNames](const char* name) {
        return paramNames.contains(QString::fromLatin1(name), Qt::CaseInsensitive);
    };
    const QString s = alias + QLatin1Char('.');
    QStringList parts;
    if (has("M_KEY_ID") && has("S_DDATE"))
        parts << QStringLiteral("(%1S_MF_ID=:M_KEY_ID AND %1S_DDATE>=:S_DDATE)").arg(s);
    else if (has("M_KEY_ID"))
        parts << QStringLiteral("(%1S_MF_ID=:M_KEY_ID)").arg(s);
    if (has("M_PERIOD_ID") && has("S_DDATE"))
        parts << QStringLiteral("(%1S_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:M_PERIOD_ID) AND "
                                "%1S_DDATE>=:S_DDATE)")
                     .arg(s);
    else if (has("M_PERIOD_ID"))
        parts << QStringLiteral("(%1S_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:M_PERIOD_ID))").arg(s);
    if (has("F_KEY_ID")) parts << QStringLiteral("(%1S_F_ID=:F_KEY_ID)").arg(s);
    if (has("PK_KEY_ID"))
        parts << QStringLiteral("(%1S_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('PROEKT', :PK_KEY_ID, 'SCHET')))").arg(s);
    if (has("D_KEY_ID"))
        parts << QStringLiteral("(%1S_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('DOG', :D_KEY_ID, 'SCHET')))").arg(s);
    // No context at all selects nothing.
    return parts.isEmpty() ? QStringLiteral("(1=0)") : QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) +
                                                             QStringLiteral(")");
}

} // namespace

QString ListSql(const QStringList& paramNames)
{
    QString sql = QStringLiteral(
        "SELECT S.*, F.*, PK.*, Z.*, MF.*, PD.*, U.U_SNAME, SH.SH_NAME, "
        "TP1.TP_SNAME AS S_TYPETP_SNAME, TP2.TP_SNAME AS S_STATETP_SNAME, "
        "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', S.S_KEY_ID, 'ACT')) AS S_ACT_N, "
        "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', S.S_KEY_ID, 'RASHOD')) AS S_RASHOD_N, "
        "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', S.S_KEY_ID, 'NALOG')) AS S_NALOG_N, "
        "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', S.S_KEY_ID, 'VYPISKA')) AS S_VYPISKA_N, "
        "(SELECT COUNT(*) FROM SVC_ALARM SA WHERE SA.SVCA_MASTER_TABLE='SCHET' AND SA.SVCA_MASTER_ID=S.S_KEY_ID) "
        "AS S_SVC_ALARM_N "
        "FROM SCHET S "
        "LEFT JOIN FIRM_VIEW F ON F.F_KEY_ID=S.S_F_ID "
        // Every join keeps the invoice first, so the list walks the invoices newest first
        // through their date index and joins only the rows it fetches; the own firm is
        // required by the context conditions themselves.
        "LEFT JOIN MY_FIRM MF ON MF.M_KEY_ID=S.S_MF_ID "
        "LEFT JOIN PERIOD PD ON PD.PD_KEY_ID=MF.M_PERIOD_ID "
        "LEFT JOIN USERS U ON U.U_KEY_ID=S.S_MASTER_USER "
        // One project and one composite order per invoice: the first link and the first
        // order line, so an invoice shows once however many it has.
        "LEFT JOIN PROEKT PK ON PK.PK_KEY_ID=(SELECT FIRST 1 TS.TS_MASTER_ID FROM TBL_SLAVE TS "
        "WHERE TS.TS_SLAVE_TABLE='SCHET' AND TS.TS_SLAVE_ID=S.S_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' "
        "AND S.S_IS_DELETED=0 ORDER BY TS.TS_KEY_ID) "
        "LEFT JOIN TYPES TP1 ON TP1.TP_KEY_ID=S.S_TYPE "
        "LEFT JOIN TYPES TP2 ON TP2.TP_KEY_ID=S.S_STATE "
        "LEFT JOIN SHABLON SH ON SH.SH_KEY_ID=S.S_SHABLON_ID "
        "LEFT JOIN ZAKAZ Z ON Z.Z_KEY_ID=(SELECT FIRST 1 ZZ.Z_KEY_ID FROM DOC_TOVAR TT JOIN ZAKAZ ZZ ON "
        "ZZ.Z_MASTER_TABLE='DOC_TOVAR' AND ZZ.Z_MASTER_ID=TT.TT_KEY_ID WHERE TT.TT_DOC_TABLE='SCHET' AND "
        "TT.TT_DOC_ID=S.S_KEY_ID AND TT.TT_IS_ZAKAZ=-1 ORDER BY TT.TT_KEY_ID, ZZ.Z_KEY_ID) "
        "WHERE ");
    const bool one = paramNames.contains(QStringLiteral("S_KEY_ID"), Qt::CaseInsensitive);
    const QString rest = contextCondition(paramNames, QStringLiteral("S")) +
                         QStringLiteral(" AND ((S.S_TYPE=:S_TYPE) OR (:FILTER_FS_TYPE=-1)) AND ((S.S_STATE=:S_STATE) OR "
                                        "(:FILTER_FS_STATE=-1)) AND ((S.S_MASTER_USER=:S_MASTER_USER) OR "
                                        "(:FILTER_FS_MASTER_USER=-1)) AND S.S_IS_OFFER=0 AND S.S_IS_DELETED=0 AND "
                                        "S.S_IS_TEMPLATE=0");
    sql += one ? QStringLiteral("(S.S_KEY_ID=:S_KEY_ID) OR (") + rest + QLatin1Char(')') : rest;
    sql += QStringLiteral(" ORDER BY S.S_DDATE DESC, S.S_KEY_ID DESC");
    return sql;
}

QString TypeTreeSql(const QStringList& paramNames)
{
    return QStringLiteral(
               "SELECT TP.*, (SELECT COUNT(*) FROM SCHET S WHERE ((S.S_TYPE=TP.TP_KEY_ID) OR (TP.TP_VALUE_INTEGER=-1)) "
               "AND ") +
           contextCondition(paramNames, QStringLiteral("S")) +
           QStringLiteral(" AND S.S_IS_OFFER=0 AND S.S_IS_DELETED=0 AND S.S_IS_TEMPLATE=0) AS TP_SCHET_TYPE_N "
                          "FROM TYPES TP WHERE (TP.TP_CATEGORY=:TP_CATEGORY) AND (TP.TP_PERIOD_ID=:TP_PERIOD_ID) "
                          "ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
}

QString PrintSql()
{
    return QStringLiteral(
        "SELECT S.*, ST.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.* FROM SCHET S "
        "LEFT JOIN FIRM_VIEW F ON (S.S_F_ID=F.F_KEY_ID) "
        "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=S.S_MF_ID) "
        "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=S.S_MF_ACC_ID) "
        "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
        "LEFT JOIN DOC_TOVAR ST ON ((ST.TT_DOC_ID=S.S_KEY_ID) AND (ST.TT_DOC_TABLE='SCHET')) "
        "LEFT JOIN ZAKAZ Z ON ((Z.Z_MASTER_ID=ST.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR')) "
        "LEFT JOIN SHABLON SH ON (S.S_SHABLON_ID=SH.SH_KEY_ID) "
        "WHERE S_KEY_ID=:S_KEY_ID ORDER BY ST.TT_SNAME COLLATE WIN1251_UA");
}

QString OrderPrintSql()
{
    // The template of the order, not the invoice's (the join names the invoice's column
    // with its table's alias, so the alias changes with it).
    QString sql = PrintSql();
    sql.replace(QStringLiteral("S.S_SHABLON_ID"), QStringLiteral("Z.Z_SHABLON_ID"));
    sql.replace(QStringLiteral("S_SHABLON_ID"), QStringLiteral("Z_SHABLON_ID"));
    return sql;
}

QString StatementsSql()
{
    return QStringLiteral(
        "SELECT V.* FROM VYPISKA V  WHERE (V_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
        "TS.TS_MASTER_ID=:TS_MASTER_ID AND TS.TS_MASTER_TABLE=:TS_MASTER_TABLE AND TS.TS_SLAVE_TABLE='VYPISKA'))  AND "
        "(V_IS_DELETED=0)  ORDER BY V_DDATE DESC , V_KEY_ID DESC ");
}

QDate ValidUntil(const QDate& date, int days) { return date.addDays(days); }

void GiveFirmResponsibleUser(int firmKey, int userKey)
{
    if (firmKey <= 0) return;
    // Two documents of a counterparty without a responsible user saved at once meet on its
    // row: the later update ends with a conflict as soon as the first write commits, and
    // is tried again (it finds the user given then and leaves him). Only a row held longer
    // than the write's lock time-out gives up. A failed try is undone back to a savepoint,
    // so the rest of the document's write stays.
    auto q = D1->NewWriteQuery();
    const auto exec = [&q](const char* sql) {
        q->close();
        q->setSql(QString::fromLatin1(sql));
        q->exec();
    };
    const QDeadlineTimer deadline(D1->WriteLockTimeout() * 1000);
    for (;;) {
        exec("SAVEPOINT FIRM_MASTER_USER");
        try {
            D1->ExecSqlParams(QStringLiteral(" UPDATE FIRM SET F_MASTER_USER=:F_MASTER_USER WHERE (F_KEY_ID IN "
                                             "(:F_KEY_ID)) AND (F_MASTER_USER IS null )"),
                              {QStringLiteral("F_MASTER_USER"), QStringLiteral("F_KEY_ID")}, {userKey, firmKey}, false);
            exec("RELEASE SAVEPOINT FIRM_MASTER_USER");
            return;
        } catch (const db::DbError& e) {
            if (!e.isLockConflict() || deadline.hasExpired()) throw;
        }
        exec("ROLLBACK TO SAVEPOINT FIRM_MASTER_USER");
    }
}

void SetProjectState(int projectKey, const core::SettingsList& settings)
{
    if (projectKey <= 0) return;
    QStringList fields;
    QVariantList values;
    const auto take = [&](const char* setting, const char* column) {
        const int v = TD1::GetSettingInt(&settings, QString::fromUtf8(setting), 0);
        if (v == 0) return;
        fields << QString::fromLatin1(column);
        values << v;
    };
    take("Рахунок: тип проекту", "PK_TYPE");
    take("Рахунок: стан проекту", "PK_STATE");
    take("Рахунок: пріоритет проекту", "PK_PRIORITY");
    if (fields.isEmpty()) return;
    D1->UpdateRecord(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID")}, {projectKey}, fields, values, false,
                     false);
}

QString GroupRateSql(const QString& keys)
{
    static const QRegularExpression keyList(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    if (!keyList.match(keys).hasMatch())
        throw ProgramError(QStringLiteral("Помилка програми. Невірний список ключів: ") + keys);
    return QStringLiteral("update SCHET set S_KURS=:S_KURS where S_KEY_ID in (") + keys + QStringLiteral(")");
}

} // namespace sales::invoice
