// The SQL behind the computed columns of the list statements. A computed column is only
// an alias of its statement's select list, so WHERE (search, advanced search) and
// ORDER BY must repeat the expression. Each text here is byte for byte the one the list
// statement writes before " AS " and the alias: a search on the column then finds the
// rows the list shows.
#include "core/session/TD1.h"

#include <QHash>
#include <string_view>
#include <vector>

namespace {

// Entries are kept in a vector before they reach the dictionary, because ComputedColumnAliases
// returns them in the order they were added and a QHash keeps no order.
struct Td1CxEntry {
    QString alias;
    QString expression;
};

// Links counted from the master row: the slave must exist and pass its condition.
QString td1cxMasterLinkCount(const char* master, const char* rowKey, const char* slave, const char* slaveAlias,
                             const char* slaveKey, const QString& condition, const char* andKey = " AND ")
{
    // Used twice: as the column selected by EXISTS and in the join back to TS. For DOG it is
    // D2.D_KEY_ID, so the test ends in D2.D_IS_DELETED=0 AND D2.D_KEY_ID=TS.TS_SLAVE_ID. rowKey
    // must name a column of the outer statement, since it ties the count to the shown row. The two
    // andKey texts in use differ only in blanks.
    const QString aliasKey = QLatin1String(slaveAlias) + QLatin1Char('.') + QLatin1String(slaveKey);
    return QStringLiteral("(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='")
        + QLatin1String(master) + QStringLiteral("' AND TS.TS_MASTER_ID= ") + QLatin1String(rowKey)
        + QStringLiteral(" AND TS.TS_SLAVE_TABLE='") + QLatin1String(slave) + QStringLiteral("' AND EXISTS (SELECT ")
        + aliasKey + QStringLiteral(" FROM ") + QLatin1String(slave) + QLatin1Char(' ') + QLatin1String(slaveAlias)
        + QStringLiteral(" WHERE ") + condition + QLatin1String(andKey) + aliasKey
        + QStringLiteral("=TS.TS_SLAVE_ID))) ");
}

// Links counted from the slave row: the master must exist and not be deleted.
QString td1cxSlaveLinkCount(const char* slave, const char* rowKey, const char* master, const char* masterAlias,
                            const char* masterKey)
{
    const QString key = QLatin1String(masterKey);
    // The deleted flag shares the prefix of the key column. P_KEY_ID has 8 characters and _KEY_ID
    // has 7, so left(1) gives P and the test becomes P2.P_IS_DELETED=0. A key column that does not
    // end in _KEY_ID would give a wrong flag name, so masterKey must have that ending.
    const QString prefix = key.left(key.size() - int(qstrlen("_KEY_ID")));
    const QString alias = QLatin1String(masterAlias);
    const QString aliasKey = alias + QLatin1Char('.') + key;
    // The outer row is matched as the slave here, and EXISTS looks up the other end of the link,
    // the master. A link whose master row is missing or deleted is not counted.
    return QStringLiteral("(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_SLAVE_TABLE='")
        + QLatin1String(slave) + QStringLiteral("' AND TS.TS_SLAVE_ID= ") + QLatin1String(rowKey)
        + QStringLiteral(" AND TS.TS_MASTER_TABLE='") + QLatin1String(master) + QStringLiteral("' AND EXISTS (SELECT ")
        + aliasKey + QStringLiteral(" FROM ") + QLatin1String(master) + QLatin1Char(' ') + alias
        + QStringLiteral(" WHERE ") + alias + QLatin1Char('.') + prefix + QStringLiteral("_IS_DELETED=0 AND ")
        + aliasKey + QStringLiteral("=TS.TS_MASTER_ID))) ");
}

QString td1cxSlaveCountProc(const char* master, const char* rowKey, const char* slave)
{
    // Which slaves count is decided by the database procedure, not by this text. For D_SCHET_N the
    // call reads GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'SCHET'), and SLAVE_NUM is its output column.
    return QStringLiteral("(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('") + QLatin1String(master) + QStringLiteral("', ")
        + QLatin1String(rowKey) + QStringLiteral(", '") + QLatin1String(slave) + QStringLiteral("'))");
}

QString td1cxAlarmCount(const char* table, const char* rowKey)
{
    // An alarm points at its document by table name and key, so both are tested: DOG row 5 and
    // SCHET row 5 share a number but not their alarms.
    return QStringLiteral("(SELECT COUNT(SVCA.SVCA_KEY_ID) FROM SVC_ALARM SVCA  WHERE SVCA.SVCA_MASTER_TABLE='")
        + QLatin1String(table) + QStringLiteral("' and  SVCA.SVCA_MASTER_ID=") + QLatin1String(rowKey)
        + QLatin1Char(')');
}

// Sums over the composite orders of the goods lines of a project's active documents.
QString td1cxProjectOrderSum(const char* sumExpression, const char* docJoin, const char* docTable, const char* slaveTable)
{
    // docTable receives the key column of the document joined as d, such as D_KEY_ID, and docJoin
    // must define that alias. The path runs from link row TS to document d, goods lines dt and
    // orders z. The joins are left joins, so a link without a matching document stays as nulls,
    // which SUM skips. With nothing to add SUM is null, unless sumExpression replaces it.
    return QStringLiteral("(SELECT ") + QLatin1String(sumExpression) + QStringLiteral("  FROM TBL_SLAVE TS  ")
        + QString::fromUtf8(docJoin) + QStringLiteral(" left join DOC_TOVAR dt on dt.TT_DOC_ID=d.") + QLatin1String(docTable)
        + QStringLiteral(" and dt.TT_DOC_TABLE='") + QLatin1String(slaveTable == std::string_view("OFFER") ? "DOG" : slaveTable)
        + QStringLiteral("' left join ZAKAZ z on z.Z_MASTER_ID=dt.TT_KEY_ID and z.Z_MASTER_TABLE='DOC_TOVAR' WHERE "
                         "(TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID= PK.PK_KEY_ID AND TS.TS_SLAVE_TABLE='")
        + QLatin1String(slaveTable) + QStringLiteral("')) ");
}

// Builds the whole list on each call. A new computed column needs one entry here, written with the
// row aliases of its own list statement.
std::vector<Td1CxEntry> td1cxBuildEntries()
{
    std::vector<Td1CxEntry> e;
    auto add = [&](const char* alias, const QString& expression) {
        e.push_back({QString::fromLatin1(alias), expression});
    };

    // 1. Links counted from the master side.
    add("PROEKT_OFFER_N", td1cxMasterLinkCount("PROEKT", "PK.PK_KEY_ID", "OFFER", "OF2", "OF_KEY_ID",
                                               QStringLiteral("OF2.OF_ACTIVE=-1 AND  OF2.OF_IS_DELETED=0"), " AND  "));
    // The offer count above also asks for OF_ACTIVE=-1. This one and the rest of the group test
    // only the deleted flag, so inactive documents are included.
    add("PROEKT_CADSTAND_N", td1cxMasterLinkCount("PROEKT", "PK.PK_KEY_ID", "CAD_STAND", "cs", "CS_KEY_ID",
                                                  QStringLiteral("cs.CS_IS_DELETED=0")));
    add("PROEKT_DOG_N", td1cxMasterLinkCount("PROEKT", "PK.PK_KEY_ID", "DOG", "D2", "D_KEY_ID",
                                             QStringLiteral("D2.D_IS_DELETED=0")));
    add("PROEKT_SCHET_N", td1cxMasterLinkCount("PROEKT", "PK.PK_KEY_ID", "SCHET", "S2", "S_KEY_ID",
                                               QStringLiteral("S2.S_IS_DELETED=0")));
    // In this statement S is the SCHETIN row, while in the S_ACT_N group it is the SCHET row. That
    // works because each expression is used only within its own list statement.
    add("SIN_NALOGIN_N", td1cxMasterLinkCount("SCHETIN", "S.SIN_KEY_ID", "NALOGIN", "NIN2", "NIN_KEY_ID",
                                              QStringLiteral("NIN2.NIN_IS_DELETED=0")));
    add("SIN_PRIHODIN_N", td1cxMasterLinkCount("SCHETIN", "S.SIN_KEY_ID", "PRIHODIN", "PIN2", "PIN_KEY_ID",
                                               QStringLiteral("PIN2.PIN_IS_DELETED=0")));
    // PIN2 is a name local to the EXISTS subselect, so using it for DOV as well does not clash
    // with the entry above. What has to fit the table is the column prefix DV.
    add("SIN_DOV_N", td1cxMasterLinkCount("SCHETIN", "S.SIN_KEY_ID", "DOV", "PIN2", "DV_KEY_ID",
                                          QStringLiteral("PIN2.DV_IS_DELETED=0")));
    add("SIN_ACTIN_N", td1cxMasterLinkCount("SCHETIN", "S.SIN_KEY_ID", "ACTIN", "AIN2", "AIN_KEY_ID",
                                            QStringLiteral("AIN2.AIN_IS_DELETED=0")));
    add("SIN_KASIN_N", td1cxMasterLinkCount("SCHETIN", "S.SIN_KEY_ID", "KASIN", "KI2", "KI_KEY_ID",
                                            QStringLiteral("KI2.KI_IS_DELETED=0")));
    add("SIN_KASOUT_N", td1cxMasterLinkCount("SCHETIN", "S.SIN_KEY_ID", "KASOUT", "KO2", "KO_KEY_ID",
                                             QStringLiteral("KO2.KO_IS_DELETED=0")));
    add("AV_KASIN_N", td1cxMasterLinkCount("AVANS", "AV.AV_KEY_ID", "KASIN", "KI2", "KI_KEY_ID",
                                           QStringLiteral("KI2.KI_IS_DELETED=0")));
    add("AV_KASOUT_N", td1cxMasterLinkCount("AVANS", "AV.AV_KEY_ID", "KASOUT", "KO2", "KO_KEY_ID",
                                            QStringLiteral("KO2.KO_IS_DELETED=0")));
    add("P_OPLATA_N", td1cxMasterLinkCount("PDRAFT", "P.P_KEY_ID", "OPLATA", "OP2", "OP_KEY_ID",
                                           QStringLiteral("OP2.OP_IS_DELETED=0")));

    // 2. Links counted from the slave side.
    add("SIN_PDRAFT_N", td1cxSlaveLinkCount("SCHETIN", "S.SIN_KEY_ID", "PDRAFT", "P2", "P_KEY_ID"));
    // The list row is the slave here: the link is read with TS_SLAVE_TABLE='SCHETIN' and
    // TS_MASTER_TABLE='AVANS', and the master must have AV2.AV_IS_DELETED=0.
    add("SIN_AVANS_N", td1cxSlaveLinkCount("SCHETIN", "S.SIN_KEY_ID", "AVANS", "AV2", "AV_KEY_ID"));
    add("SIN_OPLATA_N", td1cxSlaveLinkCount("SCHETIN", "S.SIN_KEY_ID", "OPLATA", "OP2", "OP_KEY_ID"));
    // The mirror of P_OPLATA_N: the same PDRAFT to OPLATA links, counted from the OPLATA row.
    add("OP_PDRAFT_N", td1cxSlaveLinkCount("OPLATA", "OP.OP_KEY_ID", "PDRAFT", "P2", "P_KEY_ID"));

    // 3. Slave counts of the database procedure.
    add("D_SCHET_N", td1cxSlaveCountProc("DOG", "D.D_KEY_ID", "SCHET"));
    add("D_ACT_N", td1cxSlaveCountProc("DOG", "D.D_KEY_ID", "ACT"));
    add("D_RASHOD_N", td1cxSlaveCountProc("DOG", "D.D_KEY_ID", "RASHOD"));
    add("D_NALOG_N", td1cxSlaveCountProc("DOG", "D.D_KEY_ID", "NALOG"));
    add("D_VYPISKA_N", td1cxSlaveCountProc("DOG", "D.D_KEY_ID", "VYPISKA"));
    add("S_ACT_N", td1cxSlaveCountProc("SCHET", "S.S_KEY_ID", "ACT"));
    add("S_RASHOD_N", td1cxSlaveCountProc("SCHET", "S.S_KEY_ID", "RASHOD"));
    add("S_NALOG_N", td1cxSlaveCountProc("SCHET", "S.S_KEY_ID", "NALOG"));
    add("S_VYPISKA_N", td1cxSlaveCountProc("SCHET", "S.S_KEY_ID", "VYPISKA"));

    // 4. Payment reminders.
    add("D_SVC_ALARM_N", td1cxAlarmCount("DOG", "D.D_KEY_ID"));
    add("S_SVC_ALARM_N", td1cxAlarmCount("SCHET", "S.S_KEY_ID"));

    // 5. Names of the joined type and state rows.
    const std::pair<const char*, const char*> typeNames[] = {
        {"ACT_TYPETP_SNAME", "TP2"},   {"FR_TYPETP_SNAME", "TP11"},  {"FR_STATETP_SNAME", "TP12"},
        {"OF_TYPETP_SNAME", "TP1"},    {"D_TYPETP_SNAME", "TP1"},    {"S_TYPETP_SNAME", "TP1"},
        {"R_TYPETP_SNAME", "TP1"},     {"PK_TYPETP_SNAME", "TP1"},   {"FH_TYPETP_SNAME", "TP1"},
        {"SC_TYPETP_SNAME", "TP1"},    {"CS_TYPETP_SNAME", "TP1"},   {"P_TYPETP_SNAME", "TP1"},
        {"OF_STATETP_SNAME", "TP2"},   {"D_STATETP_SNAME", "TP2"},   {"S_STATETP_SNAME", "TP2"},
        {"R_STATETP_SNAME", "TP2"},    {"PK_STATETP_SNAME", "TP2"},  {"SC_STATETP_SNAME", "TP2"},
        {"CS_STATETP_SNAME", "TP2"},   {"P_STATETP_SNAME", "TP2"},   {"PK_PRIORITYTP_SNAME", "TP3"},
        {"CI_TYPETP_SNAME", "TP3"},    {"CI_STATETP_SNAME", "TP4"},
    };
    // D_STATETP_SNAME, for example, becomes TP2.TP_SNAME. The TP numbers are join aliases of
    // separate list statements, so TP2 is the type in the ACT list and the state in the D list. If
    // a statement's joins are renumbered, the table above must follow, or the search reads another
    // joined row.
    for (const auto& [alias, table] : typeNames) add(alias, QLatin1String(table) + QStringLiteral(".TP_SNAME"));

    // 6. Short expressions.
    add("OP_OPLATA_PAID_REST", QStringLiteral("OP_TOTAL-OP_PAID_TOTAL"));
    // Neither this difference nor the one above has brackets. Subtraction binds before a
    // comparison, so a test for greater than 0 reads correctly, but a text that multiplies the
    // expression must add brackets.
    add("FORMA_MAIN_TOVAR_REST", QStringLiteral("FR_MAIN_TOVAR_NUMBER-FR_MAIN_TOVAR_NUMBER1"));
    // The first number that is not null wins, in the order D, S, O: with D.D_NUMBER null and
    // S.S_NUMBER 17 the result is 17.
    add("SVCAQ_TABLE_NAME_SQL", QStringLiteral("coalesce (D.D_NUMBER, S.S_NUMBER, O.OF_NUMBER)"));
    add("CT_FONTSTYLEMTEXT", QStringLiteral("CFM.CF_SNAME"));
    add("CT_FONTSTYLEATT", QStringLiteral("CFA.CF_SNAME"));
    // A null CT_KIND also gives 'Острів', since null equals no WHEN value and falls to ELSE. A
    // search on this column has to look for these words, not for the stored number.
    add("CADTEMPLATEKINDNAME", QStringLiteral(" case CT_KIND when 1 then 'Стенд' else 'Острів' end "));
    // ColumnSqlExpression compares case exactly, so this mixed-case alias must be asked for in
    // this very spelling. M_KEY_ID belongs to the outer row, although it carries no alias.
    add("VarValMyFirmCountF",
        QStringLiteral(" (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=M_KEY_ID and VV_MASTER_TABLE='MY_FIRM')"));
    add("VarValPeriodCountF",
        QStringLiteral(" (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=PD_KEY_ID and VV_MASTER_TABLE='PERIOD')"));
    // TBL_GRP links rows of several tables to groups, so the key alone is not enough:
    // TG_MASTER_TABLE keeps user 7 apart from goods 7.
    add("U_GRP_N", QStringLiteral("(SELECT COUNT(TG.TG_KEY_ID) FROM TBL_GRP TG WHERE TG.TG_MASTER_TABLE='USERS' and "
                                  "TG.TG_MASTER_ID=US.U_KEY_ID)"));
    add("TV_SLAVE_TASK_N", QStringLiteral("(SELECT COUNT(TSK.TSK_KEY_ID)  FROM TASK TSK  WHERE TSK.TSK_MASTER_ID="
                                          "T.TV_KEY_ID AND TSK.TSK_MASTER_TABLE='TOVAR')"));
    add("TV_SLAVE_GRP_N", QStringLiteral("(SELECT COUNT(TG.TG_KEY_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID="
                                         "T.TV_KEY_ID AND TG.TG_MASTER_TABLE='TOVAR')"));
    add("TC_CAT_SLAVE_GRP_N", QStringLiteral("(SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID="
                                             "TC.TC_KEY_ID AND TG.TG_MASTER_TABLE='TOVAR_CAT')"));
    // Goods carry their category in TV_CAT_ID, so no link table is read, and only goods placed
    // directly in this category count.
    add("TC_CAT_SLAVE_TOVAR_N",
        QStringLiteral("(SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE TV.TV_CAT_ID=TC.TC_KEY_ID)"));
    // This adds up TT_NUMBER and does not count lines: two lines of 3 and 4 give 7. Without lines
    // the result is null, so a search for 0 does not find such a row.
    add("FORMA_TOVAR_N", QStringLiteral("(SELECT SUM(TT.TT_NUMBER) FROM DOC_TOVAR TT WHERE (TT.TT_DOC_TABLE='FORMA' "
                                        "AND TT.TT_DOC_ID= FR.FR_KEY_ID)) "));
    add("FORMA_FILE_N", QStringLiteral("(SELECT COUNT(TF.TF_KEY_ID) FROM TBL_FILES TF WHERE (TF.TF_MASTER_TABLE="
                                       "'FORMA' AND TF.TF_MASTER_ID= FR.FR_KEY_ID)) "));
    // The keys come from GET_SLAVE, and EXISTS then keeps those whose FORMA row exists and is not
    // deleted.
    add("PROEKT_FORMA_N", QStringLiteral("(SELECT COUNT(GS.SLAVE_ID) from GET_SLAVE('PROEKT', PK.PK_KEY_ID, 'FORMA') "
                                         "GS where EXISTS (SELECT FR2.FR_KEY_ID FROM FORMA FR2 WHERE "
                                         "FR2.FR_IS_DELETED=0 AND FR2.FR_KEY_ID=GS.SLAVE_ID)) "));
    // Held in a variable because PROEKT_TDIFF_T subtracts the same sum. cs2 supplies the area,
    // while cs inside EXISTS only drops links whose stand is missing or deleted. With no stand
    // left the sum is null.
    const QString standArea = QStringLiteral(
        "(SELECT SUM(cs2.CS_AREA)  FROM TBL_SLAVE TS LEFT JOIN CAD_STAND cs2 ON cs2.CS_KEY_ID=TS.TS_SLAVE_ID WHERE "
        "(TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID= PK.PK_KEY_ID AND TS.TS_SLAVE_TABLE='CAD_STAND' AND EXISTS "
        "(SELECT cs.CS_KEY_ID FROM CAD_STAND cs WHERE cs.CS_IS_DELETED=0 AND cs.CS_KEY_ID=TS.TS_SLAVE_ID))) ");
    add("PROEKT_CADSTAND_T", standArea);

    // 7. Group counts of the group trees.
    add("TG_TOVAR_CAT_GRP_N",
        QStringLiteral("(SELECT COUNT(TC.TC_KEY_ID) FROM TOVAR_CAT TC  WHERE TC.TC_KEY_ID IN (SELECT TG.TG_MASTER_ID "
                       "FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(G.G_KEY_ID)))  AND "
                       "(TG.TG_MASTER_TABLE=:G_MASTER_TABLE)))"));
    // The joins start from the groups GET_GRPS returns, so goods linked to two of them count
    // twice, while the entry above uses IN and counts a category once. A group without goods gives
    // a null TV_KEY_ID, which COUNT skips. FILTER_FTV_IS_ZAKAZ=-1 switches the TV_IS_ZAKAZ test
    // off.
    add("TG_TOVAR_GRP_N",
        QStringLiteral("(SELECT COUNT(TV.TV_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN TBL_GRP TG ON "
                       "TG.TG_GRP_ID= GS.S_ID AND TG.TG_MASTER_TABLE='TOVAR' LEFT JOIN TOVAR TV ON (TV.TV_KEY_ID= "
                       "TG.TG_MASTER_ID)  where  ((TV.TV_IS_ZAKAZ=:TV_IS_ZAKAZ) OR (:FILTER_FTV_IS_ZAKAZ = -1))) "));
    // Names after a colon are statement parameters. Repeating the expression in WHERE or ORDER BY
    // brings them along, so they need values there too. The F_IS_DELETED test also drops the null
    // rows left by the joins.
    add("TG_FIRM_GRP_N",
        QStringLiteral("(SELECT COUNT(F.F_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN TBL_GRP TG ON "
                       "TG.TG_GRP_ID= GS.S_ID AND TG.TG_MASTER_TABLE='FIRM' LEFT JOIN FIRM F ON (F.F_KEY_ID= "
                       "TG.TG_MASTER_ID) WHERE F.F_IS_DELETED=:F_IS_DELETED)"));
    // The table name is a parameter here, and it must be 'USERS' for the group links to hold user
    // keys. IN counts a user once, even one who is in several of the groups.
    add("U_USERGRP_N",
        QStringLiteral("(SELECT COUNT(U.U_KEY_ID) FROM USERS U  WHERE U.U_KEY_ID IN (SELECT TG.TG_MASTER_ID FROM "
                       "TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(G.G_KEY_ID)))  AND "
                       "(TG.TG_MASTER_TABLE=:G_MASTER_TABLE)))"));

    // 7. Type counts of the type trees.
    add("TP_PROEKT_TYPE_N",
        QStringLiteral("(SELECT COUNT(PK.PK_KEY_ID) FROM PROEKT PK  WHERE ((PK.PK_TYPE=TP.TP_KEY_ID) or "
                       "(TP.TP_VALUE_INTEGER=-1))  AND (PK.PK_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE "
                       "M_PERIOD_ID=:M_PERIOD_ID))  AND (PK.PK_DDATE>=:PK_DDATE)  AND (PK.PK_IS_DELETED=0)  AND "
                       "(PK.PK_IS_TEMPLATE=0)) "));
    // ACT_TYPE is compared with TP_VALUE_INTEGER, where the other type counts compare with
    // TP_KEY_ID. The tree row whose TP_VALUE_INTEGER is -1 takes actions of every type within the
    // same scope.
    add("TP_ACTION_TYPE_N",
        QStringLiteral("(SELECT COUNT(ACT.ACT_KEY_ID) FROM ACTION_F ACT  WHERE ((ACT.ACT_TYPE=TP.TP_VALUE_INTEGER) or "
                       "(TP.TP_VALUE_INTEGER=-1))  AND  ((ACT.ACT_F_ID=:F_KEY_ID) or  (ACT.ACT_DDATE>=:ACT_DDATE)) ) "));
    // The OR branches are alternative scopes. An equality with a null parameter is never true in
    // SQL, so a null there turns its branch off, and several parameters set together widen the
    // count. The type, deleted and template tests stand outside the brackets and apply to every
    // branch.
    add("TP_FORMA_TYPE_N",
        QStringLiteral("(SELECT COUNT(FR.FR_KEY_ID) FROM FORMA FR  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=FR.FR_MF_ID)  "
                       "WHERE  (((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (FR.FR_DDATE>=:FR_DDATE))  OR "
                       "((MF.M_KEY_ID=:M_KEY_ID) AND (FR.FR_DDATE>=:FR_DDATE))  OR (FR.FR_KEY_ID IN (SELECT SLAVE_ID "
                       "FROM GET_SLAVE('PROEKT', :PK_KEY_ID, 'FORMA'))) OR  (FR.FR_F_ID=:F_KEY_ID))  AND "
                       "((FR.FR_TYPE=TP.TP_KEY_ID) or (TP.TP_VALUE_INTEGER=-1))  AND (FR.FR_IS_DELETED=0)  AND "
                       "(FR.FR_IS_TEMPLATE=0)) "));
    add("TP_OFFER_TYPE_N",
        QStringLiteral("(SELECT COUNT(O.OF_KEY_ID) FROM OFFER O  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=O.OF_MF_ID)  "
                       "WHERE  (((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (O.OF_DDATE>=:OF_DDATE))  OR "
                       "((MF.M_KEY_ID=:M_KEY_ID) AND (O.OF_DDATE>=:OF_DDATE)) OR (O.OF_F_ID=:F_KEY_ID)  OR "
                       "(O.OF_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND "
                       "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='OFFER')) ) AND ((O.OF_TYPE=TP.TP_KEY_ID) "
                       "or (TP.TP_VALUE_INTEGER=-1))  AND (O.OF_IS_DELETED=0)  AND (O.OF_IS_TEMPLATE=0)) "));
    // D_IS_OFFER=0 leaves out the DOG rows marked as offers. The project branch reads the links
    // from TBL_SLAVE itself.
    add("TP_DOG_TYPE_N",
        QStringLiteral("(SELECT COUNT(D.D_KEY_ID) FROM DOG D  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.D_MF_ID)  "
                       "WHERE  (((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (D.D_DDATE>=:D_DDATE))  OR "
                       "((MF.M_KEY_ID=:M_KEY_ID) AND (D.D_DDATE>=:D_DDATE)) OR (D.D_F_ID=:F_KEY_ID)  OR "
                       "(D.D_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND "
                       "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='DOG')) ) AND ((D.D_TYPE=TP.TP_KEY_ID) "
                       "or (TP.TP_VALUE_INTEGER=-1))  AND (D.D_IS_OFFER=0)  AND (D.D_IS_DELETED=0)  AND "
                       "(D.D_IS_TEMPLATE=0)) "));
    // Has one scope more than the contract count: invoices can also be chosen by contract, through
    // D_KEY_ID. Both link branches go through GET_SLAVE.
    add("TP_SCHET_TYPE_N",
        QStringLiteral("(SELECT COUNT(S.S_KEY_ID) FROM SCHET S  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=S.S_MF_ID)  "
                       "WHERE  (((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (S.S_DDATE>=:S_DDATE))  OR "
                       "((MF.M_KEY_ID=:M_KEY_ID) AND (S.S_DDATE>=:S_DDATE)) OR (S.S_F_ID=:F_KEY_ID)  OR "
                       "(S.S_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('PROEKT', :PK_KEY_ID, 'SCHET')))  OR "
                       "(S.S_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('DOG', :D_KEY_ID, 'SCHET'))) ) AND "
                       "((S.S_TYPE=TP.TP_KEY_ID) or (TP.TP_VALUE_INTEGER=-1))  AND (S.S_IS_OFFER=0)  AND "
                       "(S.S_IS_DELETED=0)  AND (S.S_IS_TEMPLATE=0)) "));
    // The -1 row does not take every report here, only those whose type has the given TP_USER_ID.
    add("RP_REPORT_TYPE_N",
        QStringLiteral("(SELECT COUNT(RP.RP_KEY_ID) FROM REPORT RP  WHERE ((RP_TYPE_ID=TP.TP_KEY_ID) or "
                       "(TP.TP_VALUE_INTEGER=-1 and RP.RP_TYPE_ID IN (SELECT TPP.TP_KEY_ID FROM TYPES TPP WHERE "
                       "TPP.TP_USER_ID=:TP_USER_ID))))"));
    add("TP_FIRM_HISTORY_TYPE_N",
        QStringLiteral("(SELECT COUNT(PK.FH_KEY_ID) FROM FIRM_HIS PK  WHERE ((PK.FH_TYPE=TP.TP_KEY_ID) or "
                       "(TP.TP_VALUE_INTEGER=-1))  AND  ((FH_F_ID=:F_KEY_ID) or  (FH_TERM_DDATE<=:FH_TERM_DDATE) or  "
                       "(FH_DDATE>=:FH_DDATEFH_DDATE)) )"));
    add("TP_PDRAFT_TYPE_N",
        QStringLiteral("(SELECT COUNT(P.P_KEY_ID) FROM PDRAFT P  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=P.P_MF_ID)  "
                       "WHERE ( ((P.P_MF_ID=:M_KEY_ID) AND (P.P_DDATE>=:P_DDATE))  OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) "
                       "AND (P.P_DDATE>=:P_DDATE))  OR (P.P_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
                       "TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='PDRAFT'))  "
                       "OR (P.P_F_ID=:F_KEY_ID))  AND ((P.P_TYPE=TP.TP_KEY_ID) or (TP.TP_VALUE_INTEGER=-1))  AND "
                       "(P.P_IS_TEMPLATE=0)  AND (P.P_IS_DELETED=0)) "));

    // 7. Project sums over the project's contracts, invoices and offers.
    const char* activeDog = "left join DOG d on d.D_KEY_ID=ts.TS_SLAVE_ID and d.D_IS_DELETED=0 and d.D_ACTIVE=-1 and "
                            "d.D_IS_TEMPLATE=0";
    // ts and TS are the same alias, as unquoted SQL names ignore case: the link row that
    // td1cxProjectOrderSum writes before the join. The tests stand in ON, so a deleted, inactive
    // or template document leaves d null and adds nothing.
    const char* activeSchet = "left join SCHET d on d.S_KEY_ID=ts.TS_SLAVE_ID and d.S_IS_DELETED=0 and "
                              "d.S_ACTIVE=-1 and d.S_IS_TEMPLATE=0";
    // An offer is followed to the contracts linked under it: TS leads to offer o, ts2 to its DOG
    // links, and d is the contract. That is why td1cxProjectOrderSum looks for goods lines of
    // 'DOG' when slaveTable is OFFER, while the project link is still filtered by 'OFFER'.
    const char* offerDog = "left join OFFER o on o.OF_KEY_ID=ts.TS_SLAVE_ID and o.OF_IS_DELETED=0 and "
                           "o.OF_ACTIVE=-1 left join TBL_SLAVE ts2 on ts2.TS_MASTER_TABLE='OFFER' and "
                           "ts2.TS_MASTER_ID=o.OF_KEY_ID and ts2.TS_SLAVE_TABLE='DOG' left join DOG d on "
                           "d.D_KEY_ID=ts2.TS_SLAVE_ID and d.D_IS_DELETED=0 and d.D_ACTIVE=-1 and d.D_IS_TEMPLATE=0";
    const QString dogT1 = td1cxProjectOrderSum("SUM(z.Z_TOVAR1_NUMBER)", activeDog, "D_KEY_ID", "DOG");
    const QString schetT1 = td1cxProjectOrderSum("SUM(z.Z_TOVAR1_NUMBER)", activeSchet, "S_KEY_ID", "SCHET");
    const QString offerT1 = td1cxProjectOrderSum("SUM(z.Z_TOVAR1_NUMBER)", offerDog, "D_KEY_ID", "OFFER");
    add("PROEKT_DOG_T1T", dogT1);
    add("PROEKT_SCHET_T1T", schetT1);
    add("PROEKT_OFFER_T1T", offerT1);
    // With contracts at 10, invoices at 5, no offers and a stand area of 12 the result is 10 + 5 +
    // 0 - 12 = 3. Each part needs its own coalesce, because a single null would make the whole
    // result null.
    add("PROEKT_TDIFF_T", QStringLiteral("(coalesce(") + dogT1 + QStringLiteral(",0) + coalesce(") + schetT1
                              + QStringLiteral(",0) + coalesce(") + offerT1 + QStringLiteral(",0) - coalesce(")
                              + standArea + QStringLiteral(",0)) "));
    const QString dogTotal = td1cxProjectOrderSum("coalesce(SUM(z.Z_TOTAL),0)", activeDog, "D_KEY_ID", "DOG");
    // Each payment is divided by its own V_KURS before it is added: 4000 at 40 and 2050 at 41 give
    // 100 + 50 = 150. ts2 is the second link, from contract to payment.
    const QString dogPaid = QStringLiteral(
        "(SELECT coalesce(SUM(v.V_TOTAL / v.V_KURS),0)  FROM TBL_SLAVE TS  left join DOG d on d.D_KEY_ID=ts.TS_SLAVE_ID "
        "and d.D_IS_DELETED=0 and d.D_ACTIVE=-1 and d.D_IS_TEMPLATE=0 left join TBL_SLAVE ts2 on "
        "ts2.TS_MASTER_TABLE='DOG' and ts2.TS_MASTER_ID=d.D_KEY_ID and ts2.TS_SLAVE_TABLE='VYPISKA' left join VYPISKA "
        "v on v.V_KEY_ID=ts2.TS_SLAVE_ID and v.V_IS_DELETED=0 and v.V_ACTIVE=-1 WHERE (TS.TS_MASTER_TABLE='PROEKT' AND "
        "TS.TS_MASTER_ID= PK.PK_KEY_ID AND TS.TS_SLAVE_TABLE='DOG')) ");
    add("PROEKT_DOG_TOTAL", dogTotal);
    add("PROEKT_DOG_PAID", dogPaid);
    // Both parts give 0 when there is nothing to add, so a total of 500 without payments shows a
    // debt of 500, not null.
    add("PROEKT_DOG_DEBT", QStringLiteral("(") + dogTotal + QStringLiteral("- ") + dogPaid + QStringLiteral(") "));
    return e;
}

const QHash<QString, QString>& td1cxDictionary()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const QHash<QString, QString> dictionary = [] {
        QHash<QString, QString> h;
        // The contains test is needed because QHash::insert replaces the value of a key that is
        // already there.
        for (const Td1CxEntry& entry : td1cxBuildEntries())
            if (!h.contains(entry.alias)) h.insert(entry.alias, entry.expression);   // the first alias wins
        return h;
    }();
    return dictionary;
}

} // namespace

// Gives the text that WHERE or ORDER BY has to contain: D_STATETP_SNAME becomes TP2.TP_SNAME. A
// name not in the dictionary, as any stored column, comes back unchanged, and so does an alias
// written in another case.
QString TD1::ColumnSqlExpression(const QString& column)
{
    const QHash<QString, QString>& dictionary = td1cxDictionary();
    const auto it = dictionary.constFind(column);
    return it == dictionary.cend() ? column : it.value();
}

QStringList TD1::ComputedColumnAliases()
{
    // Reads the entries and not the dictionary, so the aliases come in the order of
    // td1cxBuildEntries, and one added twice would be listed twice.
    QStringList list;
    for (const Td1CxEntry& entry : td1cxBuildEntries()) list << entry.alias;
    return list;
}
