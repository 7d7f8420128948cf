/*
 * Fills a database with the setup of one period and counts, table by table, how much of such a
 * setup a given period holds. AddPeriodWithSetup writes the rows, PeriodCounts lists one query for
 * each kind of row, and CountOfPeriod runs such a query for a chosen period, so that a source
 * period and its copy can be compared. The rows refer to each other by literal keys, and the
 * queries follow the same links from period to firm, layout or document. A change to a row's owner
 * or flags therefore changes what the queries find.
 */
#include "PeriodCopyFixture.h"

#include "platform/db/Query.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Columns and values are matched by position, so both lists must keep the same order and length.
// The column list is split at commas without trimming and must hold no spaces.
void pcRow(TD1& td1, const char* table, const char* columns, const QVariantList& values)
{
    td1.InsertRecord(QString::fromLatin1(table), QString::fromLatin1(columns).split(u','), values, false);
}

} // namespace

// Writes everything in one transaction with fixed keys, so a second call on the same database
// would use the same keys again. Period 1 is the full source, period 3 the target with little more
// than a name, and period 9 a stranger whose rows must not be mixed in. Some rows name keys that
// are inserted further down, so the order of inserts is not the order of dependence.
void AddPeriodWithSetup(TD1& td1)
{
    td1.StartWrite();
    pcRow(td1, "PERIOD", "PD_KEY_ID,PD_SNAME,PD_NOTES", {1, QStringLiteral("2025"), QStringLiteral("Рік 2025")});
    pcRow(td1, "PERIOD", "PD_KEY_ID,PD_SNAME", {3, QStringLiteral("2027")});
    pcRow(td1, "PERIOD", "PD_KEY_ID,PD_SNAME", {9, QStringLiteral("Інший")});
    pcRow(td1, "MY_FIRM", "M_KEY_ID,M_PERIOD_ID,M_SNAME,M_IS_DELETED", {101, 1, QStringLiteral("Альфа"), 0});
    pcRow(td1, "MY_FIRM", "M_KEY_ID,M_PERIOD_ID,M_SNAME,M_IS_DELETED", {102, 1, QStringLiteral("Бета"), 0});
    // Firm 901 belongs to period 9. It and its account 9011 are outside the setup of period 1, and
    // template invoice 1005 below points at that account.
    pcRow(td1, "MY_FIRM", "M_KEY_ID,M_PERIOD_ID,M_SNAME,M_IS_DELETED", {901, 9, QStringLiteral("Чужа"), 0});
    pcRow(td1, "VARVAL", "VV_KEY_ID,VV_MASTER_TABLE,VV_MASTER_ID,VV_SNAME,VV_VALUE",
          {111, QStringLiteral("MY_FIRM"), 101, QStringLiteral("Директор"), QStringLiteral("Іваненко")});
    pcRow(td1, "VARVAL", "VV_KEY_ID,VV_MASTER_TABLE,VV_MASTER_ID,VV_SNAME,VV_VALUE",
          {112, QStringLiteral("MY_FIRM"), 102, QStringLiteral("Директор"), QStringLiteral("Петренко")});
    // Account 1011 names export configuration 951, which is inserted much later and itself names
    // firm 102. Account 1021 leaves that column out.
    pcRow(td1, "MY_FIRM_BANK", "MFB_KEY_ID,MFB_MF_ID,MFB_SNAME,MFB_EXP_CONF_ID", {1011, 101, QStringLiteral("рах 1"), 951});
    pcRow(td1, "MY_FIRM_BANK", "MFB_KEY_ID,MFB_MF_ID,MFB_SNAME", {1021, 102, QStringLiteral("рах 2")});
    pcRow(td1, "MY_FIRM_BANK", "MFB_KEY_ID,MFB_MF_ID,MFB_SNAME", {9011, 901, QStringLiteral("чужий")});
    pcRow(td1, "MY_FIRM_CONTACT", "MFC_KEY_ID,MFC_MF_ID,MFC_CONTACT", {121, 101, QStringLiteral("Іваненко")});
    // Period 0 with a firm key marks a row that is reached through its firm; the SHABLON query
    // asks for exactly this. The length is given by hand and counts every byte: 4 for the start, a
    // space and 8 letters make 13.
    pcRow(td1, "SHABLON", "SH_KEY_ID,SH_MF_ID,SH_PERIOD_ID,SH_NAME,SH_FILE",
          {131, 101, 0, QStringLiteral("Рахунок"), QByteArray("PK\x03\x04 template", 13)});
    // Keys 141 and 142 are counters of firm 101, while 143 and 144 are counters of period 1; the
    // test key < 143 picks the owner's table to match. The key also serves as the last number, so
    // each counter has a different value to recognise it by.
    for (auto [key, master, table] : {std::tuple{141, 101, "SCHET"}, std::tuple{142, 101, "ACT"},
                                      std::tuple{143, 1, "OFFER"}, std::tuple{144, 1, "PROEKT"}})
        pcRow(td1, "DOC_NUM", "DN_KEY_ID,DN_MASTER_TABLE,DN_MASTER_ID,DN_DOC_TABLE,DN_LAST_NUM,DN_FORMAT",
              {key, key < 143 ? QStringLiteral("MY_FIRM") : QStringLiteral("PERIOD"), master, QString::fromLatin1(table),
               key, QStringLiteral("_номер_")});
    // What a new period 3 got when it was saved: replaced by the copy.
    pcRow(td1, "DOC_NUM", "DN_KEY_ID,DN_MASTER_TABLE,DN_MASTER_ID,DN_DOC_TABLE,DN_LAST_NUM,DN_FORMAT",
          {149, QStringLiteral("PERIOD"), 3, QStringLiteral("OFFER"), 0, QStringLiteral("_номер_")});
    pcRow(td1, "TOVAR_CAT", "TC_KEY_ID,TC_PERIOD_ID,TC_SNAME", {301, 1, QStringLiteral("Папір")});
    pcRow(td1, "TOVAR_CAT", "TC_KEY_ID,TC_PERIOD_ID,TC_SNAME", {302, 1, QStringLiteral("Послуги")});
    // The two products cover both kinds of ownership: 401 has period 0 and is found through firm
    // 101, while 402 has period 1 itself. The "TOVAR of firms" query asks for period 0, so 402 is
    // not counted there although firm 102 is in the period as well.
    pcRow(td1, "TOVAR", "TV_KEY_ID,TV_PERIOD_ID,TV_MF_ID,TV_CAT_ID,TV_SNAME", {401, 0, 101, 301, QStringLiteral("Папір А4")});
    pcRow(td1, "TOVAR", "TV_KEY_ID,TV_PERIOD_ID,TV_MF_ID,TV_CAT_ID,TV_SNAME", {402, 1, 102, 302, QStringLiteral("Монтаж")});
    pcRow(td1, "GRP", "G_KEY_ID,G_PERIOD_ID,G_MF_ID,G_SNAME,G_MASTER_TABLE", {501, 1, 101, QStringLiteral("Група"),
                                                                            QStringLiteral("TOVAR")});
    // A chain three levels deep: 601 is the root, 602 hangs under it and 603 under 602. Remapping
    // parents for one level alone would leave 603 pointing at the old 602.
    pcRow(td1, "TYPES", "TP_KEY_ID,TP_PERIOD_ID,TP_CATEGORY,TP_SNAME", {601, 1, QStringLiteral("DocType"),
                                                                     QStringLiteral("Корінь")});
    pcRow(td1, "TYPES", "TP_KEY_ID,TP_PERIOD_ID,TP_CATEGORY,TP_SNAME,TP_PARENT_ID",
          {602, 1, QStringLiteral("DocType"), QStringLiteral("Гілка"), 601});
    pcRow(td1, "TYPES", "TP_KEY_ID,TP_PERIOD_ID,TP_CATEGORY,TP_SNAME,TP_PARENT_ID",
          {603, 1, QStringLiteral("DocType"), QStringLiteral("Листок"), 602});
    pcRow(td1, "CAD_HATCH", "CH_KEY_ID,CH_PERIOD_ID,CH_SNAME", {701, 1, QStringLiteral("Штрих")});
    pcRow(td1, "CAD_FONT", "CF_KEY_ID,CF_PERIOD_ID,CF_SNAME", {711, 1, QStringLiteral("Шрифт")});
    // Template 721 names layout 731, which is inserted two rows further down.
    pcRow(td1, "CAD_TEMPLATE", "CT_KEY_ID,CT_PERIOD_ID,CT_SNAME,CT_LAYOUT_ID", {721, 1, QStringLiteral("Шаблон"), 731});
    pcRow(td1, "CAD_ATT", "CA_KEY_ID,CA_TEMPLATE_ID", {722, 721});
    pcRow(td1, "CAD_LAYOUT", "CL_KEY_ID,CL_PERIOD_ID,CL_SNAME", {731, 1, QStringLiteral("План")});
    // The island links to five rows in four tables: layout 731, hatch 701, template 721 and the
    // types 601 and 602. Each of these needs its new key in a copy.
    pcRow(td1, "CAD_ISLAND", "CI_KEY_ID,CI_LAYOUT_ID,CI_HATCH_ID,CI_TEMPLATE_ID,CI_TYPE,CI_STATE",
          {732, 731, 701, 721, 601, 602});
    pcRow(td1, "CAD_ELEMENT", "CEL_KEY_ID,CEL_LAYOUT_ID", {733, 731});
    pcRow(td1, "CAD_NUM", "CN_KEY_ID,CN_LAYOUT_ID", {734, 731});
    pcRow(td1, "CAD_ZONE", "CZ_KEY_ID,CZ_LAYOUT_ID,CZ_SNAME", {735, 731, QStringLiteral("Зона")});
    pcRow(td1, "CAD_CONFIG", "CC_KEY_ID,CC_LAYOUT_ID,CC_SNAME", {736, 731, QStringLiteral("Вигляд")});
    pcRow(td1, "CAD_EXPORT", "CE_KEY_ID,CE_PERIOD_ID,CE_SNAME", {741, 1, QStringLiteral("Експорт")});
    // The page ties together an export, a layout, and a zone and a configuration of that same
    // layout.
    pcRow(td1, "CAD_EXPORT_PAGE", "CEP_KEY_ID,CEP_EXPORT_ID,CEP_LAYOUT_ID,CEP_ZONE_ID,CEP_CONFIG_ID", {742, 741, 731, 735, 736});
    // The STAND_ rows have no period column. Their owner is a table name with a key, here PERIOD
    // and 1, so the key means nothing without the name beside it.
    pcRow(td1, "STAND_HATCH", "HCH_KEY_ID,HCH_MASTER_TABLE,HCH_MASTER_ID,HCH_SNAME", {801, QStringLiteral("PERIOD"), 1,
                                                                                   QStringLiteral("Штрих")});
    // Layout 821 is inserted after the template that names it.
    pcRow(td1, "STAND_TEMPLATE", "ST_KEY_ID,ST_MASTER_TABLE,ST_MASTER_ID,ST_LAYOUT_ID,ST_SNAME",
          {811, QStringLiteral("PERIOD"), 1, 821, QStringLiteral("Стенд")});
    pcRow(td1, "STAND_ATT", "SA_KEY_ID,SA_MASTER_TABLE,SA_MASTER_ID", {812, QStringLiteral("STAND_TEMPLATE"), 811});
    // The explicit length covers both line ends: 2 + 8 = 10 bytes.
    pcRow(td1, "STAND_LAYOUT", "SL_KEY_ID,SL_MASTER_TABLE,SL_MASTER_ID,SL_SNAME,SL_FILE",
          {821, QStringLiteral("PERIOD"), 1, QStringLiteral("Зал 1"), QByteArray("0\nSECTION\n", 10)});
    pcRow(td1, "STAND_EXPORT", "SE_KEY_ID,SE_MASTER_TABLE,SE_MASTER_ID,SE_HATCH_ID", {822, QStringLiteral("STAND_LAYOUT"), 821, 801});
    // Task 901 has the same number as firm 901, but they are rows of different tables. It hangs on
    // product 402, which has its own period.
    pcRow(td1, "TASK", "TSK_KEY_ID,TSK_MASTER_TABLE,TSK_MASTER_ID,TSK_FORMA_TYPE,TSK_SNAME",
          {901, QStringLiteral("TOVAR"), 402, 601, QStringLiteral("Змонтувати")});
    // Product 401 has period 0, so this task belongs to period 1 only by way of firm 101. That is
    // why the TASK query looks for products both by period and by firm.
    pcRow(td1, "TASK", "TSK_KEY_ID,TSK_MASTER_TABLE,TSK_MASTER_ID,TSK_SNAME", {902, QStringLiteral("TOVAR"), 401,
                                                                            QStringLiteral("Доставити")});
    // One group holds members from two tables: product 402 and, in the next row, category 301. The
    // master table decides which table's keys apply.
    pcRow(td1, "TBL_GRP", "TG_KEY_ID,TG_GRP_ID,TG_MASTER_TABLE,TG_MASTER_ID", {911, 501, QStringLiteral("TOVAR"), 402});
    pcRow(td1, "TBL_GRP", "TG_KEY_ID,TG_GRP_ID,TG_MASTER_TABLE,TG_MASTER_ID", {912, 501, QStringLiteral("TOVAR_CAT"), 301});
    pcRow(td1, "EMAIL_TPL", "ET_KEY_ID,ET_PERIOD_ID,ET_SNAME", {921, 1, QStringLiteral("Лист")});
    pcRow(td1, "TBL_FILES", "TF_KEY_ID,TF_MASTER_TABLE,TF_MASTER_ID,TF_FILENAME,TF_FILE",
          {922, QStringLiteral("EMAIL_TPL"), 921, QStringLiteral("умови.pdf"), QByteArray("%PDF-1.4\n", 9)});
    // The alarm points at firm 101 by table name and key, and at mail template 921 by a column of
    // its own.
    pcRow(td1, "SVC_ALARM", "SVCA_KEY_ID,SVCA_PERIOD_ID,SVCA_MASTER_TABLE,SVCA_MASTER_ID,SVCA_EMAIL_TPL_ID,SVCA_SNAME",
          {931, 1, QStringLiteral("MY_FIRM"), 101, 921, QStringLiteral("Нагадування")});
    pcRow(td1, "IMP_CONF", "IMP_KEY_ID,IMP_PERIOD_ID,IMP_MF_ID,IMP_SNAME", {941, 1, 101, QStringLiteral("Імпорт")});
    pcRow(td1, "IMP_VALUE", "IMPV_KEY_ID,IMPV_MASTER_ID", {942, 941});
    pcRow(td1, "IMP_DBF", "IMPD_KEY_ID,IMPD_MASTER_ID", {943, 941});
    pcRow(td1, "IMP_TEXT", "IMPT_KEY_ID,IMPT_MASTER_ID", {944, 941});
    // The configuration belongs to period 1 and also names firm 102 and document type 602. Account
    // 1011 points back at it.
    pcRow(td1, "EXP_CONF", "EXP_KEY_ID,EXP_PERIOD_ID,EXP_DOC_MY_FIRM_ID,EXP_DOC_TYPE_ID,EXP_SNAME",
          {951, 1, 102, 602, QStringLiteral("Експорт")});
    pcRow(td1, "EXP_CHECK", "EXPC_KEY_ID,EXPC_EXP_ID", {952, 951});
    pcRow(td1, "EXP_DBF", "EXPD_KEY_ID,EXPD_MASTER_ID", {953, 951});
    pcRow(td1, "EXP_TEXT", "EXPT_KEY_ID,EXPT_MASTER_ID", {954, 951});
    // Order 961 is a template, marked by -1; order 963 in the next row has 0 and is left out of
    // the "ZAKAZ templates" count.
    pcRow(td1, "ZAKAZ", "Z_KEY_ID,Z_PERIOD_ID,Z_IS_TEMPLATE,Z_TOVAR_ID,Z_TOVAR1_GRP_ID", {961, 1, -1, 402, 501});
    pcRow(td1, "ZAKAZ", "Z_KEY_ID,Z_PERIOD_ID,Z_IS_TEMPLATE,Z_TOVAR_ID", {963, 1, 0, 402});
    // The line's document table is ZAKAZ1, not ZAKAZ, and the query for order lines compares with
    // that exact text.
    pcRow(td1, "DOC_TOVAR", "TT_KEY_ID,TT_DOC_TABLE,TT_DOC_ID,TT_TOVAR_ID,TT_SNAME,TT_NUMBER",
          {962, QStringLiteral("ZAKAZ1"), 961, 402, QStringLiteral("Монтаж"), 1});
    pcRow(td1, "INI_TBL", "INI_KEY_ID,INI_PERIOD_ID,INI_SECTION,INI_NAME,INI_VAL_STRING",
          {971, 1, QStringLiteral("Курс"), QStringLiteral("Курс: лінк"), QStringLiteral("_http://x_")});
    // Template invoices: a live one with a line, a deleted one, a plain invoice, and a
    // template of firm 102 naming an account of another period's firm.
    const QString s = QStringLiteral("S_KEY_ID,S_MF_ID,S_MF_ACC_ID,S_SHABLON_ID,S_TYPE,S_IS_TEMPLATE,S_IS_DELETED,S_NUMBER");
    // The temporary byte array lives until the end of the call, so the pointer taken from it stays
    // valid while pcRow reads it. Of the four invoices only 1001 and 1005 are live templates: 1003
    // is deleted and 1004 is no template, so the SCHET count for period 1 is 2.
    pcRow(td1, "SCHET", s.toLatin1().constData(), {1001, 101, 1011, 131, 602, -1, 0, QStringLiteral("Ш-1")});
    pcRow(td1, "SCHET", s.toLatin1().constData(), {1003, 101, 1011, 131, 602, -1, -1, QStringLiteral("Ш-2")});
    pcRow(td1, "SCHET", s.toLatin1().constData(), {1004, 101, 1011, 131, 602, 0, 0, QStringLiteral("15")});
    // Account 9011 is of firm 901 in period 9, so a copy of period 1 has no new account to put in
    // its place. The two empty QVariants stand for no form and no type.
    pcRow(td1, "SCHET", s.toLatin1().constData(), {1005, 102, 9011, QVariant(), QVariant(), -1, 0, QStringLiteral("Ш-3")});
    pcRow(td1, "DOC_TOVAR", "TT_KEY_ID,TT_DOC_TABLE,TT_DOC_ID,TT_TOVAR_ID,TT_CAT_ID,TT_SNAME,TT_NUMBER",
          {1002, QStringLiteral("SCHET"), 1001, 401, 301, QStringLiteral("Папір А4"), 5});
    pcRow(td1, "DOC_TOVAR", "TT_KEY_ID,TT_DOC_TABLE,TT_DOC_ID,TT_TOVAR_ID,TT_SNAME,TT_NUMBER",
          {1006, QStringLiteral("SCHET"), 1004, 401, QStringLiteral("Папір А4"), 2});
    // The contract template uses firm 102 with its own account 1021, and the deepest type, 603, as
    // its state.
    pcRow(td1, "DOG", "D_KEY_ID,D_MF_ID,D_MF_ACC_ID,D_IS_TEMPLATE,D_IS_DELETED,D_STATE", {1101, 102, 1021, -1, 0, 603});
    pcRow(td1, "PDRAFT", "P_KEY_ID,P_MF_ID,P_MF_ACC_ID,P_IS_TEMPLATE,P_IS_DELETED", {1201, 101, 1011, -1, 0});
    pcRow(td1, "PROEKT", "PK_KEY_ID,PK_MF_ID,PK_PRIORITY,PK_IS_TEMPLATE,PK_IS_DELETED", {1301, 101, 601, -1, 0});
    td1.CommitWrite();
}

// Each entry pairs a label with a query that returns one number and takes the period as :P. Tables
// without a period column are counted through their owner. Before any copy, period 3 gives 0
// everywhere except "DOC_NUM of the period", where row 149 gives 1; period 1 gives 2 there, so a
// row 149 left behind by a copy would show as 3.
const QList<PeriodCount>& PeriodCounts()
{
// It has to be a macro: the compiler joins neighbouring string literals, so the subquery becomes
// part of each constant text. It is undefined again after the list.
#define PC_FIRMS "(select M_KEY_ID from MY_FIRM where M_PERIOD_ID=:P)"
    static const QList<PeriodCount> counts{
        {"MY_FIRM", "select count(*) from MY_FIRM where M_PERIOD_ID=:P"},
        {"VARVAL", "select count(*) from VARVAL where VV_MASTER_TABLE='MY_FIRM' and VV_MASTER_ID in " PC_FIRMS},
        {"MY_FIRM_BANK", "select count(*) from MY_FIRM_BANK where MFB_MF_ID in " PC_FIRMS},
        {"MY_FIRM_CONTACT", "select count(*) from MY_FIRM_CONTACT where MFC_MF_ID in " PC_FIRMS},
        {"SHABLON", "select count(*) from SHABLON where SH_PERIOD_ID=0 and SH_MF_ID in " PC_FIRMS},
        {"DOC_NUM of firms", "select count(*) from DOC_NUM where DN_MASTER_TABLE='MY_FIRM' and DN_MASTER_ID in " PC_FIRMS},
        {"DOC_NUM of the period", "select count(*) from DOC_NUM where DN_MASTER_TABLE='PERIOD' and DN_MASTER_ID=:P"},
        {"TOVAR of firms", "select count(*) from TOVAR where TV_PERIOD_ID=0 and TV_MF_ID in " PC_FIRMS},
        {"TOVAR of the period", "select count(*) from TOVAR where TV_PERIOD_ID=:P"},
        {"GRP", "select count(*) from GRP where G_PERIOD_ID=:P"},
        {"TOVAR_CAT", "select count(*) from TOVAR_CAT where TC_PERIOD_ID=:P"},
        {"TYPES", "select count(*) from TYPES where TP_PERIOD_ID=:P"},
        {"CAD_HATCH", "select count(*) from CAD_HATCH where CH_PERIOD_ID=:P"},
        {"CAD_FONT", "select count(*) from CAD_FONT where CF_PERIOD_ID=:P"},
        {"CAD_TEMPLATE", "select count(*) from CAD_TEMPLATE where CT_PERIOD_ID=:P"},
        {"CAD_ATT", "select count(*) from CAD_ATT where CA_TEMPLATE_ID in (select CT_KEY_ID from CAD_TEMPLATE where CT_PERIOD_ID=:P)"},
        {"CAD_LAYOUT", "select count(*) from CAD_LAYOUT where CL_PERIOD_ID=:P"},
        {"CAD_ISLAND", "select count(*) from CAD_ISLAND where CI_LAYOUT_ID in (select CL_KEY_ID from CAD_LAYOUT where CL_PERIOD_ID=:P)"},
        {"CAD_ELEMENT", "select count(*) from CAD_ELEMENT where CEL_LAYOUT_ID in (select CL_KEY_ID from CAD_LAYOUT where CL_PERIOD_ID=:P)"},
        {"CAD_NUM", "select count(*) from CAD_NUM where CN_LAYOUT_ID in (select CL_KEY_ID from CAD_LAYOUT where CL_PERIOD_ID=:P)"},
        {"CAD_ZONE", "select count(*) from CAD_ZONE where CZ_LAYOUT_ID in (select CL_KEY_ID from CAD_LAYOUT where CL_PERIOD_ID=:P)"},
        {"CAD_CONFIG", "select count(*) from CAD_CONFIG where CC_LAYOUT_ID in (select CL_KEY_ID from CAD_LAYOUT where CL_PERIOD_ID=:P)"},
        {"CAD_EXPORT", "select count(*) from CAD_EXPORT where CE_PERIOD_ID=:P"},
        {"CAD_EXPORT_PAGE", "select count(*) from CAD_EXPORT_PAGE where CEP_EXPORT_ID in (select CE_KEY_ID from CAD_EXPORT where CE_PERIOD_ID=:P)"},
        {"STAND_HATCH", "select count(*) from STAND_HATCH where HCH_MASTER_TABLE='PERIOD' and HCH_MASTER_ID=:P"},
        {"STAND_TEMPLATE", "select count(*) from STAND_TEMPLATE where ST_MASTER_TABLE='PERIOD' and ST_MASTER_ID=:P"},
        {"STAND_ATT", "select count(*) from STAND_ATT where SA_MASTER_TABLE='STAND_TEMPLATE' and SA_MASTER_ID in (select ST_KEY_ID from STAND_TEMPLATE where ST_MASTER_TABLE='PERIOD' and ST_MASTER_ID=:P)"},
        {"STAND_LAYOUT", "select count(*) from STAND_LAYOUT where SL_MASTER_TABLE='PERIOD' and SL_MASTER_ID=:P"},
        {"STAND_EXPORT", "select count(*) from STAND_EXPORT where SE_MASTER_TABLE='STAND_LAYOUT' and SE_MASTER_ID in (select SL_KEY_ID from STAND_LAYOUT where SL_MASTER_TABLE='PERIOD' and SL_MASTER_ID=:P)"},
        {"TASK", "select count(*) from TASK where TSK_MASTER_TABLE='TOVAR' and TSK_MASTER_ID in (select TV_KEY_ID from TOVAR where TV_PERIOD_ID=:P or TV_MF_ID in " PC_FIRMS ")"},
        {"TBL_GRP", "select count(*) from TBL_GRP where TG_GRP_ID in (select G_KEY_ID from GRP where G_PERIOD_ID=:P)"},
        {"EMAIL_TPL", "select count(*) from EMAIL_TPL where ET_PERIOD_ID=:P"},
        {"TBL_FILES", "select count(*) from TBL_FILES where TF_MASTER_TABLE='EMAIL_TPL' and TF_MASTER_ID in (select ET_KEY_ID from EMAIL_TPL where ET_PERIOD_ID=:P)"},
        {"SVC_ALARM", "select count(*) from SVC_ALARM where SVCA_PERIOD_ID=:P"},
        {"IMP_CONF", "select count(*) from IMP_CONF where IMP_PERIOD_ID=:P"},
        {"IMP_VALUE", "select count(*) from IMP_VALUE where IMPV_MASTER_ID in (select IMP_KEY_ID from IMP_CONF where IMP_PERIOD_ID=:P)"},
        {"IMP_DBF", "select count(*) from IMP_DBF where IMPD_MASTER_ID in (select IMP_KEY_ID from IMP_CONF where IMP_PERIOD_ID=:P)"},
        {"IMP_TEXT", "select count(*) from IMP_TEXT where IMPT_MASTER_ID in (select IMP_KEY_ID from IMP_CONF where IMP_PERIOD_ID=:P)"},
        {"EXP_CONF", "select count(*) from EXP_CONF where EXP_PERIOD_ID=:P"},
        {"EXP_CHECK", "select count(*) from EXP_CHECK where EXPC_EXP_ID in (select EXP_KEY_ID from EXP_CONF where EXP_PERIOD_ID=:P)"},
        {"EXP_DBF", "select count(*) from EXP_DBF where EXPD_MASTER_ID in (select EXP_KEY_ID from EXP_CONF where EXP_PERIOD_ID=:P)"},
        {"EXP_TEXT", "select count(*) from EXP_TEXT where EXPT_MASTER_ID in (select EXP_KEY_ID from EXP_CONF where EXP_PERIOD_ID=:P)"},
        {"ZAKAZ templates", "select count(*) from ZAKAZ where Z_PERIOD_ID=:P and Z_IS_TEMPLATE=-1"},
        {"DOC_TOVAR of orders", "select count(*) from DOC_TOVAR where TT_DOC_TABLE='ZAKAZ1' and TT_DOC_ID in (select Z_KEY_ID from ZAKAZ where Z_PERIOD_ID=:P and Z_IS_TEMPLATE=-1)"},
        {"INI_TBL", "select count(*) from INI_TBL where INI_PERIOD_ID=:P"},
        {"SCHET templates", "select count(*) from SCHET where S_IS_TEMPLATE=-1 and S_IS_DELETED=0 and S_MF_ID in " PC_FIRMS},
        {"DOC_TOVAR of templates", "select count(*) from DOC_TOVAR where TT_DOC_TABLE='SCHET' and TT_DOC_ID in (select S_KEY_ID from SCHET where S_IS_TEMPLATE=-1 and S_IS_DELETED=0 and S_MF_ID in " PC_FIRMS ")"},
        {"DOG templates", "select count(*) from DOG where D_IS_TEMPLATE=-1 and D_MF_ID in " PC_FIRMS},
        {"PDRAFT templates", "select count(*) from PDRAFT where P_IS_TEMPLATE=-1 and P_MF_ID in " PC_FIRMS},
        {"PROEKT templates", "select count(*) from PROEKT where PK_IS_TEMPLATE=-1 and PK_MF_ID in " PC_FIRMS},
    };
#undef PC_FIRMS
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    return counts;
}

// The entry's text is run as it stands, with the period as its only parameter, so the same entry
// can be asked for source and target alike.
int CountOfPeriod(TD1& td1, const PeriodCount& count, int period)
{
    auto q = td1.NewQuery();
    q->setSql(QString::fromLatin1(count.sql));
    // Bound by name, not by position, because a query may use :P more than once, as the TASK one
    // does.
    q->setParam(QStringLiteral("P"), period);
    q->open();
    // A count(*) without grouping returns exactly one row, even for an empty table, so the field
    // is read without checking for a row. It is read before the query is closed.
    const int n = q->field(0).asInteger();
    q->close();
    return n;
}

} // namespace testsupport
