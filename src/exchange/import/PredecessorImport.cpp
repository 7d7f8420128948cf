#include "exchange/import/PredecessorImport.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QVariant>
#include <QVector>

namespace exchange {

const char* const PredecessorImport::kRunSection = "Імпорт бази Ведарій Zuv 4";

namespace {

const QString kAct = QStringLiteral("'Акт'");

// The old column names and their new names (the old name where they are equal).
const QHash<QString, QString>& nameTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto same = [&t](const QString& prefix, const QStringList& rests) {
            for (const QString& r : rests) t.insert(prefix + r, prefix + r);
        };
        auto pairs = [&t](std::initializer_list<std::pair<const char*, const char*>> list) {
            for (const auto& p : list) t.insert(QString::fromLatin1(p.first), QString::fromLatin1(p.second));
        };
        same(QStringLiteral("D_"), {"KEY_ID", "DDATE", "NUMBER", "TOTAL", "TOTAL_NET", "VAT", "NR", "SUM1", "DATE1",
                                    "PAID1", "SUM2", "DATE2", "PAID2", "KURS", "NOTES", "VAT_VAL", "NR_VAL",
                                    "VAT_RATE", "ACTIVE", "STATUS"});
        pairs({{"D_MY_COMP", "D_MF_ID"}, {"D_PARAM1", "D_P1"}, {"D_PARAM2", "D_P2"}, {"D_PARAM3", "D_P3"},
               {"D_PARAM4", "D_P4"}, {"D_PARAM5", "D_P5"}, {"D_COMP_ID", "D_F_ID"}, {"D_SHABLON", "D_SHABLON_ID"},
               {"D_LAST_SCH", "DN_LAST_NUM"}, {"D_LAST_NLG", "DN_LAST_NUM"}, {"D_LAST_RSH", "DN_LAST_NUM"},
               {"D_LAST_VPS", "DN_LAST_NUM"}});
        same(QStringLiteral("F_"), {"KEY_ID", "SNAME", "B_CODE", "LNAME", "B_ADDR", "B_TEL", "B_DIR", "B_BUCH",
                                    "B_NALOG", "B_SVID_NO", "B_NALOGSYS", "B_USTAV", "B_BUCHDATA", "NOTES"});
        pairs({{"F_GRP", "G_SNAME"}, {"F_CONTACT1", "FC_CONTACT"}, {"F_TEL1", "FC_TEL"}, {"F_MOBILE1", "FC_MOBILE"},
               {"F_EMAIL1", "FC_EMAIL"}, {"F_ADDR1", "F_ADDR_STREET"}, {"F_B_F1", "F_P1"}, {"F_B_F2", "F_P2"},
               {"F_B_F3", "F_P3"}});
        same(QStringLiteral("FB_"), {"KEY_ID", "SNAME", "ACCOUNT", "BANK", "MFO", "CURRENCY"});
        pairs({{"FB_COMP_ID", "FB_F_ID"}});
        same(QStringLiteral("FH_"), {"KEY_ID", "DDATE"});
        pairs({{"FH_SHORT", "FH_SUBJECT"}, {"FH_LONG", "FH_TEXT"}, {"FH_COMP_ID", "FH_F_ID"}});
        same(QStringLiteral("M_"), {"KEY_ID", "SNAME", "LNAME", "CODE", "ADDRESS", "TEL", "DIR", "BUCH", "NALOG",
                                    "SVID_NO", "DOC_DIR", "TPL_DIR", "VAT_VAL", "NR_VAL", "VAT_RATE"});
        for (const char* n : {"1", "2", "3"}) {
            const QString k = QString::fromLatin1(n);
            t.insert(QStringLiteral("M_") + k + QStringLiteral("BANK"), QStringLiteral("MFB_BANK"));
            t.insert(QStringLiteral("M_") + k + QStringLiteral("ACCOUNT"), QStringLiteral("MFB_ACCOUNT"));
            t.insert(QStringLiteral("M_") + k + QStringLiteral("MFO"), QStringLiteral("MFB_MFO"));
            t.insert(QStringLiteral("M_") + k + QStringLiteral("CURRENCY"), QStringLiteral("MFB_CURRENCY"));
        }
        for (const char* kind : {"PDRAFT", "SCHET", "RASHOD", "NALOG", "DOG", "ACT", "VYPISKA"}) {
            t.insert(QStringLiteral("M_ST_") + QString::fromLatin1(kind), QStringLiteral("DN_LAST_NUM"));
            t.insert(QStringLiteral("M_NF_") + QString::fromLatin1(kind), QStringLiteral("DN_FORMAT"));
        }
        const QStringList taxSame = {"KEY_ID", "DDATE", "DDATE_SELL", "NUMBER", "ORDER_TEXT", "TERMS", "TOTAL",
                                     "TOTAL_NET", "VAT", "NR", "K_ORDER_TEXT", "K_DATE", "K_TOTAL", "K_VAT",
                                     "NOTES", "VAT_PAYER", "VAT_VAL", "NR_VAL", "VAT_RATE", "ACTIVE"};
        same(QStringLiteral("N_"), taxSame);
        pairs({{"N_MY_COMP", "N_MF_ID"}, {"N_COMP_ID", "N_F_ID"}, {"N_DOG_KEY", "TS_MASTER_TABLE"},
               {"N_SCHET_KEY", "TS_MASTER_TABLE"}, {"N_K_NALOG_KEY", "TS_MASTER_TABLE"},
               {"N_SHABLON", "N_SHABLON_ID"}});
        same(QStringLiteral("NIN_"), taxSame);
        pairs({{"NIN_MY_COMP", "NIN_MF_ID"}, {"NIN_COMP_ID", "NIN_F_ID"}, {"NIN_DOG_KEY", "TS_MASTER_TABLE"},
               {"NIN_SCHET_KEY", "TS_MASTER_TABLE"}, {"NIN_K_NALOGIN_KEY", "TS_MASTER_TABLE"},
               {"NIN_SHABLON", "NIN_SHABLON_ID"}});
        same(QStringLiteral("P_"), {"KEY_ID", "DDATE", "NUMBER", "TOTAL", "DATE_WRD", "TOTAL_WRD", "USAGE1", "USAGE2",
                                    "USAGE3", "USAGE4", "USAGE5VAT", "USAGEALL", "VAT_VAL", "VAT_IS", "BUDGET",
                                    "IS_PRINTED", "IS_EXPORTED", "MF_LNAME", "MF_CODE", "MF_ACCOUNT", "MF_BANK",
                                    "MF_MFO", "F_LNAME", "F_B_CODE", "F_ACCOUNT", "F_BANK", "F_MFO", "ACTIVE",
                                    "NOTES"});
        pairs({{"P_MY_COMP", "P_MF_ID"}, {"P_COMP_ID", "P_F_ID"}, {"P_ACC_ID", "P_F_ACC_ID"}});
        same(QStringLiteral("R_"), {"KEY_ID", "DDATE", "NUMBER", "ORDER_TEXT", "TOTAL", "TOTAL_NET", "VAT", "NR",
                                    "TERMS", "DOV_NAME", "DOV_DATE", "DOV_NUM", "VAT_VAL", "NR_VAL", "VAT_RATE",
                                    "ACTIVE", "NOTES", "STATUS"});
        pairs({{"R_MY_COMP", "R_MF_ID"}, {"R_COMP_ID", "R_F_ID"}, {"R_DOG_KEY", "TS_MASTER_TABLE"},
               {"R_SCHET_KEY", "TS_MASTER_TABLE"}, {"R_SHABLON", "R_SHABLON_ID"}});
        same(QStringLiteral("S_"), {"KEY_ID", "DDATE", "NUMBER", "DATE_EX", "DOGOVOR", "TOTAL", "TOTAL_NET", "VAT",
                                    "NR", "PAID", "VAT_VAL", "NR_VAL", "VAT_RATE", "ACTIVE", "NOTES"});
        pairs({{"S_MY_COMP", "S_MF_ID"}, {"S_COMP_ID", "S_F_ID"}, {"S_DOG_KEY", "TS_MASTER_TABLE"},
               {"S_LAST_NLG", "DN_LAST_NUM"}, {"S_LAST_RSH", "DN_LAST_NUM"}, {"S_LAST_VPS", "DN_LAST_NUM"},
               {"S_SHABLON", "S_SHABLON_ID"}});
        same(QStringLiteral("TV_"), {"KEY_ID", "SNAME", "LNAME", "UNIT", "PRICE1", "PRICE2", "PRICE3", "PRICE4",
                                     "PRICE5"});
        pairs({{"TV_GRP", "G_SNAME"}, {"TV_USER1", "TV_CODE"}, {"TV_USER2", "TV_RNAME"}, {"TV_FACTOR1", "TV_FACTOR"}});
        same(QStringLiteral("V_"), {"KEY_ID", "DDATE", "NUMBER", "ORDER_TEXT", "TOTAL", "VAT", "NR", "NOTES"});
        pairs({{"V_MY_COMP", "V_MF_ID"}, {"V_COMP_ID", "V_F_ID"}, {"V_DOG_KEY", "TS_MASTER_TABLE"},
               {"V_SCHET_KEY", "TS_MASTER_TABLE"}});
        // goods lines: the same columns under four prefixes
        const QList<std::pair<QString, QString>> lineKinds = {{QStringLiteral("DT_"), QStringLiteral("DT_DOG")},
                                                             {QStringLiteral("NT_"), QStringLiteral("NT_NALOG")},
                                                             {QStringLiteral("RT_"), QStringLiteral("RT_RASHOD")},
                                                             {QStringLiteral("ST_"), QStringLiteral("ST_SCHET")}};
        for (const auto& [prefix, docColumn] : lineKinds) {
            t.insert(prefix + QStringLiteral("KEY_ID"), QStringLiteral("TT_KEY_ID"));
            t.insert(docColumn, QStringLiteral("TT_DOC_ID"));
            t.insert(prefix + QStringLiteral("SNAME"), QStringLiteral("TT_SNAME"));
            t.insert(prefix + QStringLiteral("LNAME"), QStringLiteral("TT_LNAME"));
            t.insert(prefix + QStringLiteral("UNIT"), QStringLiteral("TT_UNIT"));
            t.insert(prefix + QStringLiteral("PRICE"), QStringLiteral("TT_PRICE0"));
            t.insert(prefix + QStringLiteral("USER1"), QStringLiteral("TT_CODE"));
            t.insert(prefix + QStringLiteral("USER2"), QStringLiteral("TT_RNAME"));
            t.insert(prefix + QStringLiteral("NUMBER"), QStringLiteral("TT_NUMBER"));
            t.insert(prefix + QStringLiteral("TOTAL_NET"), QStringLiteral("TT_TOTAL_NET"));
            t.insert(prefix + QStringLiteral("VAT"), QStringLiteral("TT_VAT"));
            t.insert(prefix + QStringLiteral("TOTAL"), QStringLiteral("TT_TOTAL"));
        }
        pairs({{"NT_K_NUMBER", "TT_KOREG_NUMBER"}, {"NT_K_PRICE", "TT_KOREG_PRICE"}, {"NT_K_REASON", "TT_KOREG_REASON"}});
        pairs({{"FILE_KEY_ID", "SH_KEY_ID"}, {"FILE_MY_COMP", "SH_MF_ID"}, {"FILE_KIND", "SH_KIND"},
               {"FILE_NAME", "SH_NAME"}, {"FILE_FILENAME", "SH_FILENAME"}});
        return t;
    }();
    return table;
}

// An act is an old waybill row: besides its key, firms and constants it takes these
// waybill columns under its own names.
const QStringList& actColumns()
{
    static const QStringList columns = {"DDATE",   "NUMBER", "ORDER_TEXT", "TERMS",    "TOTAL",  "TOTAL_NET", "VAT",
                                        "NR",      "VAT_VAL", "NR_VAL",    "VAT_RATE", "NOTES",  "STATUS",    "ACTIVE"};
    return columns;
}

struct Translation {
    QString newColumn, mapName, oldColumn;
};

struct Step {
    int number = 0;
    QString table, generator, oldSql, mapName, keyColumn;
    QList<std::pair<QString, QVariant>> constants;
    QList<Translation> translations;
};

// The old database's waybills whose template kind is not "Акт"; a waybill of no template
// (or a template of no kind) is a waybill too.
QString waybillSql(const QString& select)
{
    return select + QStringLiteral(" from rashod  left join files_pr on FILE_KEY_ID = R_SHABLON ");
}

QList<Step> buildSteps(int period)
{
    QList<Step> s;
    auto add = [&s](int n, const char* table, const char* gen, const QString& sql, const char* map,
                    const char* key, QList<std::pair<QString, QVariant>> constants = {},
                    QList<Translation> tr = {}) {
        Step st;
        st.number = n;
        st.table = QString::fromLatin1(table);
        st.generator = QString::fromLatin1(gen);
        st.oldSql = sql;
        st.mapName = QString::fromLatin1(map);
        st.keyColumn = QString::fromLatin1(key);
        st.constants = std::move(constants);
        st.translations = std::move(tr);
        s << st;
    };
    auto c = [](const char* name, const QVariant& v) { return std::pair<QString, QVariant>(QString::fromLatin1(name), v); };
    auto t = [](const char* col, const char* map, const char* old) {
        return Translation{QString::fromLatin1(col), QString::fromLatin1(map), QString::fromLatin1(old)};
    };
    const QString empty = QStringLiteral("''");
    add(1, "GRP", "GRP_KEY_GEN", QStringLiteral("select DISTINCT TV_GRP, TV_GRP as G_KEY_IDTOVAR from tovar"),
        "G_KEY_IDTOVAR", "G_KEY_ID", {c("G_PERIOD_ID", period), c("G_MF_ID", 0), c("G_MASTER_TABLE", "TOVAR")});
    add(2, "GRP", "GRP_KEY_GEN", QStringLiteral("select DISTINCT F_GRP, F_GRP as G_KEY_IDFIRM from firm"),
        "G_KEY_IDFIRM", "G_KEY_ID", {c("G_PERIOD_ID", 0), c("G_MF_ID", 0), c("G_MASTER_TABLE", "FIRM")});
    add(3, "TOVAR", "TOVAR_KEY_GEN", QStringLiteral("select * from tovar"), "TV_KEY_ID", "TV_KEY_ID",
        {c("TV_PERIOD_ID", period), c("TV_IS_DELETED", 0), c("TV_IS_ZAKAZ", 0), c("TV_MF_ID", 0),
         c("TV_CURRENCY", "UAH"), c("TV_ADD_PRICEID", -1)});
    add(4, "FIRM", "FIRM_KEY_GEN", QStringLiteral("select * from firm"), "F_KEY_ID", "F_KEY_ID",
        {c("F_IS_DELETED", 0), c("F_PRICEID", 1)});
    add(5, "FIRM_CONTACT", "FCONTACT_KEY_GEN",
        QStringLiteral("select f.*, f.F_KEY_ID || 'c' as tmpf_CONTACT_ID from firm f"), "tmpf_CONTACT_ID",
        "FC_KEY_ID", {c("FC_MAIN_CONTACT", -1)}, {t("FC_F_ID", "F_KEY_ID", "F_KEY_ID")});
    add(6, "FIRM_BANK", "FBANK_KEY_GEN",
        QStringLiteral("select fb_sname, fb_account, fb_currency, fb_mfo, fb_bank, fb_mfo, fb_key_id, fb_comp_id from "
                       "firm_bnk"),
        "FB_KEY_ID", "FB_KEY_ID", {c("FB_MAIN_BANK", 0), c("FB_CURRENCY", "UAH")},
        {t("FB_F_ID", "F_KEY_ID", "FB_COMP_ID")});
    add(7, "FIRM_HIS", "FHIS_KEY_GEN", QStringLiteral("select * from firm_his"), "FH_KEY_ID", "FH_KEY_ID",
        // the history kind is a number here: the empty text of the old program stays empty (null)
        {c("FH_TYPE", QVariant())}, {t("FH_F_ID", "F_KEY_ID", "FH_COMP_ID")});
    add(8, "TBL_GRP", "TBL_GRP_KEY_GEN",
        QStringLiteral("select * from tovar  where tv_grp <> ") + empty + QStringLiteral(" and tv_grp is not null"),
        "tv_grp", "TG_KEY_ID", {c("TG_MASTER_TABLE", "TOVAR")},
        {t("TG_MASTER_ID", "TV_KEY_ID", "TV_KEY_ID"), t("TG_GRP_ID", "G_KEY_IDTOVAR", "TV_GRP")});
    add(9, "TBL_GRP", "TBL_GRP_KEY_GEN",
        QStringLiteral("select * from Firm  where f_grp <> ") + empty + QStringLiteral(" and f_grp is not null"),
        "f_grp", "TG_KEY_ID", {c("TG_MASTER_TABLE", "FIRM")},
        {t("TG_MASTER_ID", "F_KEY_ID", "F_KEY_ID"), t("TG_GRP_ID", "G_KEY_IDFIRM", "F_GRP")});
    add(10, "MY_FIRM", "MFIRM_KEY_GEN", QStringLiteral("select * from my_firm"), "M_KEY_ID", "M_KEY_ID",
        {c("M_PERIOD_ID", period), c("M_IS_DELETED", 0)});
    for (int n = 1; n <= 3; ++n) {
        const QString k = QString::number(n);
        const QByteArray map = ("M_" + k + "ACCOUNT").toLatin1();
        add(10 + n, "MY_FIRM_BANK", "FBANK_KEY_GEN",
            QStringLiteral("select m_key_id, m_%1account, m_%1mfo, m_%1bank, m_%1currency  from my_firm where "
                           "(M_%1ACCOUNT <> ")
                    .arg(k) +
                empty + QStringLiteral(") and (not (M_%1ACCOUNT is null))").arg(k),
            map.constData(), "MFB_KEY_ID", {c("MFB_MAIN_BANK", n == 1 ? -1 : 0)},
            {t("MFB_MF_ID", "M_KEY_ID", "M_KEY_ID")});
    }
    add(14, "DOG", "DOG_KEY_GEN", QStringLiteral("select * from dog"), "D_KEY_ID", "D_KEY_ID",
        {c("D_IS_OFFER", 0), c("D_IS_TEMPLATE", 0), c("D_IS_DELETED", 0), c("D_SHABLON_ID", 0), c("D_KURS", 1)},
        {t("D_MF_ID", "M_KEY_ID", "D_MY_COMP"), t("D_F_ID", "F_KEY_ID", "D_COMP_ID")});
    add(15, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from dog_t"), "DT_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "DOG")}, {t("TT_DOC_ID", "D_KEY_ID", "DT_DOG")});
    add(16, "SCHET", "Schet_KEY_GEN", QStringLiteral("select * from Schet"), "S_KEY_ID", "S_KEY_ID",
        {c("S_IS_OFFER", 0), c("S_IS_TEMPLATE", 0), c("S_IS_DELETED", 0), c("S_SHABLON_ID", 0), c("S_KURS", 1)},
        {t("S_MF_ID", "M_KEY_ID", "S_MY_COMP"), t("S_F_ID", "F_KEY_ID", "S_COMP_ID")});
    add(17, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from Schet_t"), "ST_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "SCHET")}, {t("TT_DOC_ID", "S_KEY_ID", "ST_SCHET")});
    add(18, "NALOG", "Nalog_KEY_GEN", QStringLiteral("select * from Nalog"), "N_KEY_ID", "N_KEY_ID",
        {c("N_IS_TEMPLATE", 0), c("N_IS_DELETED", 0), c("N_SHABLON_ID", 0)},
        {t("N_MF_ID", "M_KEY_ID", "N_MY_COMP"), t("N_F_ID", "F_KEY_ID", "N_COMP_ID")});
    add(19, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from Nalog_t"), "NT_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "NALOG")}, {t("TT_DOC_ID", "N_KEY_ID", "NT_NALOG")});
    const QString acts = waybillSql(QStringLiteral("select *")) + QStringLiteral(" where FILE_KIND = ") + kAct;
    const QString waybills =
        waybillSql(QStringLiteral("select *")) + QStringLiteral(" where (FILE_KIND <> ") + kAct +
        QStringLiteral(" or FILE_KIND is null)");
    const QString lines = QStringLiteral(" left join rashod_t rt on r_key_id = rt_rashod ");
    add(20, "ACT", "ACT_KEY_GEN", acts, "R_KEY_ID", "A_KEY_ID",
        {c("A_IS_TEMPLATE", 0), c("A_IS_DELETED", 0), c("A_SHABLON_ID", 0)},
        {t("A_MF_ID", "M_KEY_ID", "R_MY_COMP"), t("A_F_ID", "F_KEY_ID", "R_COMP_ID")});
    add(21, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN",
        waybillSql(QStringLiteral("select rt.*")) + lines + QStringLiteral(" where FILE_KIND = ") + kAct, "RT_KEY_ID",
        "TT_KEY_ID", {c("TT_DOC_TABLE", "ACT")}, {t("TT_DOC_ID", "R_KEY_ID", "RT_RASHOD")});
    add(22, "RASHOD", "Rashod_KEY_GEN", waybills, "R_KEY_ID", "R_KEY_ID",
        {c("R_IS_TEMPLATE", 0), c("R_IS_DELETED", 0), c("R_SHABLON_ID", 0)},
        {t("R_MF_ID", "M_KEY_ID", "R_MY_COMP"), t("R_F_ID", "F_KEY_ID", "R_COMP_ID")});
    add(23, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN",
        waybillSql(QStringLiteral("select rt.*")) + lines + QStringLiteral(" where (FILE_KIND <> ") + kAct +
            QStringLiteral(" or FILE_KIND is null)"),
        "RT_KEY_ID", "TT_KEY_ID", {c("TT_DOC_TABLE", "RASHOD")}, {t("TT_DOC_ID", "R_KEY_ID", "RT_RASHOD")});
    add(24, "NALOGIN", "Nalogin_KEY_GEN", QStringLiteral("select * from Nalogin"), "NIN_KEY_ID", "NIN_KEY_ID",
        {c("NIN_IS_TEMPLATE", 0), c("NIN_IS_DELETED", 0), c("NIN_SHABLON_ID", 0)},
        {t("NIN_MF_ID", "M_KEY_ID", "NIN_MY_COMP"), t("NIN_F_ID", "F_KEY_ID", "NIN_COMP_ID")});
    add(25, "PDRAFT", "Pdraft_KEY_GEN", QStringLiteral("select * from Pdraft"), "P_KEY_ID", "P_KEY_ID",
        {c("P_IS_TEMPLATE", 0), c("P_IS_DELETED", 0), c("P_IS_PRINTED", 0), c("P_IS_EXPORTED", 0),
         c("P_SHABLON_ID", 0)},
        {t("P_MF_ID", "M_KEY_ID", "P_MY_COMP"), t("P_F_ID", "F_KEY_ID", "P_COMP_ID")});
    add(26, "VYPISKA", "VYPISKA_KEY_GEN", QStringLiteral("select * from vypiska"), "V_KEY_ID", "V_KEY_ID",
        {c("V_IS_DELETED", 0), c("V_SHABLON_ID", 0), c("V_KURS", 1)},
        {t("V_MF_ID", "M_KEY_ID", "V_MY_COMP"), t("V_F_ID", "F_KEY_ID", "V_COMP_ID")});
    auto link = [&](int n, const QString& sql, const char* map, const char* master, const char* slave,
                    Translation m, Translation sl) {
        add(n, "TBL_SLAVE", "TBL_SLAVE_KEY_GEN", sql, map, "TS_KEY_ID",
            {c("TS_MASTER_TABLE", master), c("TS_SLAVE_TABLE", slave)}, {m, sl});
    };
    link(27, QStringLiteral("select * from schet where s_dog_key <> 0  and s_dog_key is not null"), "s_dog_key", "DOG",
         "SCHET", t("TS_MASTER_ID", "D_KEY_ID", "S_DOG_KEY"), t("TS_SLAVE_ID", "S_KEY_ID", "S_KEY_ID"));
    link(28, QStringLiteral("select * from Nalog where n_dog_key <> 0 and n_dog_key is not null"), "n_dog_key", "DOG",
         "NALOG", t("TS_MASTER_ID", "D_KEY_ID", "N_DOG_KEY"), t("TS_SLAVE_ID", "N_KEY_ID", "N_KEY_ID"));
    link(29, QStringLiteral("select * from Nalog where n_schet_key <> 0  and n_schet_key is not null"), "n_schet_key",
         "SCHET", "NALOG", t("TS_MASTER_ID", "S_KEY_ID", "N_SCHET_KEY"), t("TS_SLAVE_ID", "N_KEY_ID", "N_KEY_ID"));
    const QString onDog = QStringLiteral(" and   r_dog_key <> 0  and r_dog_key is not null");
    const QString onSchet = QStringLiteral(" and   r_schet_key <> 0  and r_schet_key is not null");
    link(30, waybills + onDog, "r_dog_key", "DOG", "RASHOD", t("TS_MASTER_ID", "D_KEY_ID", "R_DOG_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    link(31, waybills + onSchet, "r_schet_key", "SCHET", "RASHOD", t("TS_MASTER_ID", "S_KEY_ID", "R_SCHET_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    link(32, acts + onDog, "r_dog_key", "DOG", "ACT", t("TS_MASTER_ID", "D_KEY_ID", "R_DOG_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    link(33, acts + onSchet, "r_schet_key", "SCHET", "ACT", t("TS_MASTER_ID", "S_KEY_ID", "R_SCHET_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    link(34, QStringLiteral("select * from Vypiska where v_dog_key <> 0  and v_dog_key is not null"), "v_dog_key",
         "DOG", "VYPISKA", t("TS_MASTER_ID", "D_KEY_ID", "V_DOG_KEY"), t("TS_SLAVE_ID", "V_KEY_ID", "V_KEY_ID"));
    link(35, QStringLiteral("select * from Vypiska where v_schet_key <> 0  and v_schet_key is not null"),
         "v_schet_key", "SCHET", "VYPISKA", t("TS_MASTER_ID", "S_KEY_ID", "V_SCHET_KEY"),
         t("TS_SLAVE_ID", "V_KEY_ID", "V_KEY_ID"));
    const QList<std::pair<const char*, const char*>> ownKinds = {
        {"M_ST_DOG", "DOG"},       {"M_ST_SCHET", "SCHET"}, {"M_ST_NALOG", "NALOG"},     {"M_ST_RASHOD", "RASHOD"},
        {"M_ST_RASHOD", "ACT"},    {"M_ST_PDRAFT", "PDRAFT"}, {"M_ST_VYPISKA", "VYPISKA"}};
    int n = 36;
    for (const auto& [map, doc] : ownKinds)
        add(n++, "DOC_NUM", "DOC_NUM_KEY_GEN", QStringLiteral("select * from my_firm"), map, "DN_KEY_ID",
            {c("DN_MASTER_TABLE", "MY_FIRM"), c("DN_DOC_TABLE", doc)}, {t("DN_MASTER_ID", "M_KEY_ID", "M_KEY_ID")});
    const QString format = QStringLiteral("_номер1_-_номер_");
    const QList<std::pair<const char*, const char*>> dogKinds = {
        {"D_LAST_SCH", "SCHET"}, {"D_LAST_NLG", "NALOG"}, {"D_LAST_RSH", "RASHOD"}, {"D_LAST_RSH", "ACT"},
        {"D_LAST_VPS", "VYPISKA"}};
    for (const auto& [map, doc] : dogKinds) {
        const QString col = QString::fromLatin1(map);
        add(n++, "DOC_NUM", "DOC_NUM_KEY_GEN",
            QStringLiteral("select * from dog where %1 <> 0 and %1 is not null").arg(col), map, "DN_KEY_ID",
            {c("DN_MASTER_TABLE", "DOG"), c("DN_DOC_TABLE", doc), c("DN_FORMAT", format)},
            {t("DN_MASTER_ID", "D_KEY_ID", "D_KEY_ID")});
    }
    const QList<std::pair<const char*, const char*>> schetKinds = {
        {"S_LAST_NLG", "NALOG"}, {"S_LAST_RSH", "RASHOD"}, {"S_LAST_RSH", "ACT"}, {"S_LAST_VPS", "VYPISKA"}};
    for (const auto& [map, doc] : schetKinds) {
        const QString col = QString::fromLatin1(map);
        add(n++, "DOC_NUM", "DOC_NUM_KEY_GEN",
            QStringLiteral("select * from schet where %1 <> 0 and %1 is not null").arg(col), map, "DN_KEY_ID",
            {c("DN_MASTER_TABLE", "SCHET"), c("DN_DOC_TABLE", doc), c("DN_FORMAT", format)},
            {t("DN_MASTER_ID", "S_KEY_ID", "S_KEY_ID")});
    }
    return s;
}

// The old prefix of a document's own bank account and currency columns.
QString oldAccountPrefix(const QString& table)
{
    static const QHash<QString, QString> prefixes = {
        {QStringLiteral("DOG"), QStringLiteral("D_")},       {QStringLiteral("SCHET"), QStringLiteral("S_")},
        {QStringLiteral("NALOG"), QStringLiteral("N_")},     {QStringLiteral("RASHOD"), QStringLiteral("R_")},
        {QStringLiteral("ACT"), QStringLiteral("R_")},       {QStringLiteral("NALOGIN"), QStringLiteral("NIN_")},
        {QStringLiteral("VYPISKA"), QStringLiteral("V_")}};
    return prefixes.value(table);
}

QString mapKey(const QString& name, const QString& old) { return name + QChar(0x1f) + old; }

QString valueText(const db::Field& f) { return f.isNull() ? QString() : f.asString(); }

PredecessorImport::ProgressHook& progressHook()
{
    static PredecessorImport::ProgressHook hook;
    return hook;
}

PredecessorImport::StepHook& stepHook()
{
    static PredecessorImport::StepHook hook;
    return hook;
}

} // namespace

struct PredecessorImport::Private {
    int period = 0;
    QHash<QString, int> keyMap;
    QMap<QString, int> cut;
    int position = 0;
    QHash<QString, int> goods;     // short + full name → goods key of the period
    QHash<QString, int> accounts;  // own firm, account, currency → own firm's account key

    void advance()
    {
        ++position;
        core::ProgressStep();
        if (progressHook()) progressHook()(position);
    }
    void loadGoods(TD1& td1);
    void loadAccounts(TD1& td1);
    void copy(TD1& td1, db::Database& oldDb, db::Transaction& oldTr, const Step& step);
    void exec(TD1& td1, const QString& sql);
};

void PredecessorImport::Private::exec(TD1& td1, const QString& sql)
{
    auto q = td1.NewWriteQuery();
    q->setSql(sql);
    q->exec();
    q->close();
}

void PredecessorImport::Private::loadGoods(TD1& td1)
{
    goods.clear();
    auto q = td1.NewWriteQuery();
    q->setSql(QStringLiteral("select TV_KEY_ID, TV_SNAME, TV_LNAME from TOVAR where TV_PERIOD_ID = :P and TV_MF_ID = 0 "
                             "order by TV_KEY_ID desc"));
    q->setParam(QStringLiteral("P"), period);
    q->open();
    for (; !q->eof(); q->next())
        goods.insert(mapKey(valueText(q->field(1)), valueText(q->field(2))), q->field(0).asInteger());
    q->close();
}

void PredecessorImport::Private::loadAccounts(TD1& td1)
{
    accounts.clear();
    auto q = td1.NewWriteQuery();
    q->setSql(QStringLiteral("select MFB_KEY_ID, MFB_MF_ID, MFB_ACCOUNT, MFB_CURRENCY from MY_FIRM_BANK "
                             "order by MFB_KEY_ID desc"));
    q->open();
    for (; !q->eof(); q->next())
        accounts.insert(mapKey(valueText(q->field(1)), mapKey(valueText(q->field(2)), valueText(q->field(3)))),
                        q->field(0).asInteger());
    q->close();
}

void PredecessorImport::Private::copy(TD1& td1, db::Database& oldDb, db::Transaction& oldTr, const Step& step)
{
    if (stepHook()) stepHook()(step.number);
    // The new table's columns.
    auto columns = td1.NewWriteQuery();
    columns->setSql(QStringLiteral("SELECT * FROM ") + step.table + QStringLiteral(" WHERE ") + step.keyColumn +
                    QStringLiteral("=0"));
    columns->open();
    const int count = columns->fieldCount();
    QStringList names;
    QVector<db::FieldType> types(count);
    QVector<int> sizes(count);
    QHash<QString, int> columnIndex;
    for (int i = 0; i < count; ++i) {
        names << columns->fieldName(i);
        types[i] = columns->field(i).type();
        sizes[i] = columns->field(i).size();
        columnIndex.insert(names.last(), i);
    }
    columns->close();

    db::Query old(oldDb, oldTr);
    old.setSql(step.oldSql);
    old.open();
    if (old.isEmpty()) {
        old.close();
        return;
    }

    auto insert = td1.NewWriteQuery();
    insert->setSql(QStringLiteral("INSERT INTO ") + step.table + QStringLiteral("(") + names.join(QStringLiteral(", ")) +
                   QStringLiteral(") VALUES (:") + names.join(QStringLiteral(", :")) + QStringLiteral(")"));
    insert->prepare();
    QVector<int> params(count);
    for (int i = 0; i < count; ++i) params[i] = insert->paramIndex(names.at(i));
    auto gen = td1.NewWriteQuery();
    gen->setSql(QStringLiteral("SELECT GEN_ID(") + step.generator + QStringLiteral(", 1) AS MAX_KEY_ID FROM RDB$DATABASE"));
    gen->prepare();

    // Which new column each old column fills (later old columns overwrite earlier ones).
    const int oldCount = old.fieldCount();
    QVector<int> target(oldCount, -1);
    const bool act = step.table == QLatin1String("ACT");
    for (int o = 0; o < oldCount; ++o) {
        const QString oldName = old.fieldName(o);
        QString newName = nameTable().value(oldName);
        if (act && oldName.startsWith(QLatin1String("R_")) && actColumns().contains(oldName.mid(2)))
            newName = QStringLiteral("A_") + oldName.mid(2);
        const int c = newName.isEmpty() ? -1 : columnIndex.value(newName, -1);
        if (c >= 0 && types[c] == old.field(o).type()) target[o] = c;
    }
    const int mapField = old.fieldIndex(step.mapName);
    const int keyColumn = columnIndex.value(step.keyColumn, -1);
    QVector<std::pair<int, QVariant>> constants;
    for (const auto& [name, value] : step.constants)
        if (columnIndex.contains(name)) constants.append({columnIndex.value(name), value});
    struct Tr { int column, oldField; QString map; };
    QVector<Tr> translations;
    for (const Translation& t : step.translations)
        if (columnIndex.contains(t.newColumn)) translations.append({columnIndex.value(t.newColumn), old.fieldIndex(t.oldColumn), t.mapName});

    // Numbering rows continue the counter of their own kind and, for own firms, its format.
    const bool numbering = step.table == QLatin1String("DOC_NUM");
    int lastNum = -1, format = -1, formatField = -1;
    if (numbering) {
        lastNum = columnIndex.value(QStringLiteral("DN_LAST_NUM"), -1);
        format = columnIndex.value(QStringLiteral("DN_FORMAT"), -1);
        for (const auto& [name, value] : step.constants)
            if (name == QLatin1String("DN_DOC_TABLE") && step.mapName.startsWith(QLatin1String("M_ST_")))
                formatField = old.fieldIndex(QStringLiteral("M_NF_") + value.toString());
    }
    // The dependent values.
    const bool lines = step.table == QLatin1String("DOC_TOVAR");
    const int goodsColumn = columnIndex.value(QStringLiteral("TT_TOVAR_ID"), -1);
    const int snameColumn = columnIndex.value(QStringLiteral("TT_SNAME"), -1);
    const int lnameColumn = columnIndex.value(QStringLiteral("TT_LNAME"), -1);
    if (lines) loadGoods(td1);
    int accColumn = -1, mfColumn = -1, accField = -1, currField = -1;
    QString newPrefix;
    for (const QString& n : names)
        if (n.endsWith(QLatin1String("_MF_ACC_ID"))) {
            accColumn = columnIndex.value(n);
            newPrefix = n.left(n.size() - int(qstrlen("MF_ACC_ID")));
            mfColumn = columnIndex.value(newPrefix + QStringLiteral("MF_ID"), -1);
        }
    if (accColumn >= 0) {
        if (step.table == QLatin1String("PDRAFT")) {
            accField = old.fieldIndex(QStringLiteral("P_MF_ACCOUNT"));
            currField = old.fieldIndex(QStringLiteral("P_MF_CURRENCY"));
        } else {
            const QString p = oldAccountPrefix(step.table);
            accField = p.isEmpty() ? -1 : old.fieldIndex(p + QStringLiteral("MF_ACC"));
            currField = p.isEmpty() ? -1 : old.fieldIndex(p + QStringLiteral("MF_CURR"));
        }
        loadAccounts(td1);
    }
    int activeColumn = -1;
    for (const char* a : {"D_ACTIVE", "S_ACTIVE", "N_ACTIVE", "R_ACTIVE", "P_ACTIVE", "NIN_ACTIVE", "V_ACTIVE", "A_ACTIVE"})
        if (columnIndex.contains(QString::fromLatin1(a))) activeColumn = columnIndex.value(QString::fromLatin1(a));
    const int mfbSname = columnIndex.value(QStringLiteral("MFB_SNAME"), -1);
    const int mfbAccount = columnIndex.value(QStringLiteral("MFB_ACCOUNT"), -1);
    const int defName = columnIndex.value(QStringLiteral("M_SHABLON_DEF_NAME"), -1);
    const int vatVal = columnIndex.value(QStringLiteral("M_VAT_VAL"), -1);
    const int nrVal = columnIndex.value(QStringLiteral("M_NR_VAL"), -1);

    QVector<QVariant> row(count);
    for (; !old.eof(); old.next()) {
        // A waybill or act without lines gives one row of nulls from its left join.
        if (lines && mapField >= 0 && old.field(mapField).isNull()) continue;
        row.fill(QVariant());
        for (int o = 0; o < oldCount; ++o)
            if (target[o] >= 0) row[target[o]] = old.field(o).asVariant();
        for (const auto& [c, v] : constants) row[c] = v;
        for (const Tr& t : translations) {
            const db::Field f = t.oldField >= 0 ? old.field(t.oldField) : db::Field();
            if (!f.isValid() || f.isNull()) {
                row[t.column] = QVariant();
                continue;
            }
            const auto it = keyMap.constFind(mapKey(t.map, f.asString()));
            row[t.column] = it == keyMap.cend() ? QVariant() : QVariant(it.value());
        }
        gen->open();
        const int key = gen->field(0).asInteger();
        gen->close();
        if (keyColumn >= 0) row[keyColumn] = key;
        if (numbering) {
            if (lastNum >= 0) row[lastNum] = mapField >= 0 ? old.field(mapField).asVariant() : QVariant();
            if (format >= 0 && formatField >= 0) row[format] = old.field(formatField).asVariant();
        }
        for (int c = 0; c < count; ++c) {
            if (sizes[c] > 0 && row[c].typeId() == QMetaType::QString) {
                const QString text = row[c].toString();
                if (text.size() > sizes[c]) {
                    row[c] = text.left(sizes[c]);
                    cut[step.table + u'.' + names.at(c)] += 1;
                }
            }
            if (c == goodsColumn && snameColumn >= 0 && lnameColumn >= 0)
                row[c] = goods.value(mapKey(row[snameColumn].toString(), row[lnameColumn].toString()), 0);
            else if (c == accColumn) {
                const QString account = accField >= 0 ? valueText(old.field(accField)) : QString();
                const QString currency = currField >= 0 ? valueText(old.field(currField)) : QString();
                const QString mf = mfColumn >= 0 && !row[mfColumn].isNull() ? row[mfColumn].toString() : QString();
                row[c] = accField >= 0 && !mf.isEmpty() ? accounts.value(mapKey(mf, mapKey(account, currency)), 0) : 0;
            } else if (c == activeColumn) {
                if (!row[c].isNull() && row[c].toInt() == 1) row[c] = -1;
            } else if (c == mfbSname && mfbAccount >= 0)
                row[c] = row[mfbAccount];
            else if (c == defName && vatVal >= 0 && nrVal >= 0)
                row[c] = QString(row[vatVal].toDouble() > 0 ? u'1' : u'0') + (row[nrVal].toDouble() > 0 ? u'1' : u'0');
        }
        for (int c = 0; c < count; ++c)
            if (params[c] >= 0) insert->setParam(params[c], row[c]);
        insert->exec();
        if (mapField >= 0) keyMap.insert(mapKey(step.mapName, valueText(old.field(mapField))), key);
    }
    insert->unprepare();
    old.close();
}

PredecessorImport::PredecessorImport(const core::SettingsList& settings) : d(std::make_unique<Private>())
{
    d->period = settings.intValue(QStringLiteral("PD_KEY_ID"), 0);
}

PredecessorImport::~PredecessorImport() = default;

void PredecessorImport::SetProgressHook(ProgressHook hook) { progressHook() = std::move(hook); }
void PredecessorImport::SetStepHook(StepHook hook) { stepHook() = std::move(hook); }

void PredecessorImport::CopyStep(db::Database& oldDatabase, int step)
{
    TD1& td1 = *D1;
    const QList<Step> steps = buildSteps(d->period);
    if (step < 1 || step > steps.size()) throw ProgramError(QStringLiteral("Немає кроку імпорту %1").arg(step));
    db::Transaction oldTr(oldDatabase, db::Transaction::readParams());
    oldTr.start();
    td1.StartWrite();
    try {
        d->exec(td1, QStringLiteral("select RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1') from RDB$DATABASE"));
        d->copy(td1, oldDatabase, oldTr, steps.at(step - 1));
        td1.CommitWrite();
    } catch (...) {
        td1.RollbackWrite();
        oldTr.rollback();
        throw;
    }
    oldTr.commit();
}

QString PredecessorImport::OldToNewName(const QString& oldColumn) { return nameTable().value(oldColumn); }

QStringList PredecessorImport::CutValues() const
{
    QStringList out;
    for (auto it = d->cut.cbegin(); it != d->cut.cend(); ++it)
        out << QStringLiteral("%1 — %2").arg(it.key()).arg(it.value());
    return out;
}

QString PredecessorImport::PreviousRun(const QString& sourceName)
{
    const QVariant when = D1->SelectValue(
        QStringLiteral("select max(INI_VAL_DDATE) as LAST_RUN from INI_TBL where INI_SECTION = :S and INI_NAME = :N"),
        {QStringLiteral("S"), QStringLiteral("N")}, {QString::fromUtf8(kRunSection), sourceName.right(250)},
        QStringLiteral("LAST_RUN"), QMetaType::QDateTime);
    const QDateTime t = when.toDateTime();
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString();
}

void PredecessorImport::Run(db::Database& oldDatabase, bool withDocuments, const QString& sourceName)
{
    TD1& td1 = *D1;
    db::Transaction oldTr(oldDatabase, db::Transaction::readParams());
    oldTr.start();
    d->position = 0;
    d->keyMap.clear();
    d->cut.clear();
    core::ProgressStart(44, 0);
    d->advance();
    const QList<Step> steps = buildSteps(d->period);
    td1.StartWrite();
    try {
        // The goods-line, payment and link triggers leave their work to the end of the run
        // in this transaction only; every other user's writes keep them.
        d->exec(td1, QStringLiteral("select RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1') from RDB$DATABASE"));
        for (const Step& step : steps) {
            const int n = step.number;
            if (n > 9 && !withDocuments) break;
            d->copy(td1, oldDatabase, oldTr, step);
            if (n == 6)
                d->exec(td1, QStringLiteral("update FIRM_BANK fb set fb.FB_MAIN_BANK=-1 where fb.FB_KEY_ID = (select "
                                            "max(fb1.FB_KEY_ID) from FIRM_BANK fb1 where  fb1.FB_F_ID=fb.FB_F_ID)"));
            if (n == 10)
                // the database's own rules on default print templates act for the new own firms
                d->exec(td1, QStringLiteral("update SHABLON set SH_IS_DEF=SH_IS_DEF, SH_DEF_NAME=SH_DEF_NAME, "
                                            "SH_DEF_CODE=SH_DEF_CODE, SH_PERIOD_ID=SH_PERIOD_ID, SH_MF_ID=SH_MF_ID, "
                                            "SH_KIND=SH_KIND, SH_NAME=SH_NAME, SH_FILENAME=SH_FILENAME where "
                                            "SH_IS_DEF=-1"));
            if (n <= 9 || n == 13 || n == 15 || n == 17 || n == 19 || n == 21 || n == 23 || (n >= 24 && n <= 50))
                d->advance();
        }
        auto record = td1.NewWriteQuery();
        // Of no period: the settings of a period are every row of that period.
        record->setSql(QStringLiteral("insert into INI_TBL (INI_SECTION, INI_NAME, INI_VAL_DDATE, INI_VAL_INTEGER) "
                                      "values (:S, :N, :T, :D)"));
        record->setParam(QStringLiteral("S"), QString::fromUtf8(kRunSection));
        record->setParam(QStringLiteral("N"), sourceName.right(250));
        record->setParam(QStringLiteral("T"), QDateTime::currentDateTime());
        record->setParam(QStringLiteral("D"), withDocuments ? 1 : 0);
        record->exec();
        record->close();
        td1.CommitWrite();
    } catch (...) {
        td1.RollbackWrite();
        oldTr.rollback();
        core::ProgressStop();
        throw;
    }
    oldTr.commit();
    core::ProgressStop();
}

} // namespace exchange
