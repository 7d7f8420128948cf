// The constant tables behind the table dictionary lookups.
#include "core/data/TableDict.h"
#include "platform/Error.h"

namespace core {
namespace table_dict_data {

// One row per table: name, caption, kind, column prefix, a flag, then eleven role columns. The
// roles are positional (deleted mark, number, date, firm, own firm, user name, key, total, master
// user, template, active), so a role the table lacks must stay as "" or the later ones shift. The
// flag is true just where the prefix repeats that of an earlier row, as TT_ in ZAKAZ1 and
// DOC_TOVAR. Columns are spelled out because they don't always follow the prefix pattern: the
// total of STAND is SC_AREA. Row order is the order of the lists built from here.
constexpr TableDictRow rows[] = {
    {"GRP", "Групи", TableKind::Dictionary, "G_", false,
     {"", "", "", "", "G_MF_ID", "G_USERNAME", "G_KEY_ID", "", "", "", ""}},
    {"HISTORY", "Історія", TableKind::System, "HY_", false,
     {"", "", "", "", "", "HY_USERNAME", "HY_KEY_ID", "", "", "", ""}},
    {"JUR_FIRM", "Юр. фірми", TableKind::Dictionary, "JF_", false,
     {"", "", "", "", "", "JF_USERNAME", "JF_KEY_ID", "", "", "", ""}},
    {"REPORT", "Звіти", TableKind::System, "RP_", false,
     {"", "", "", "", "", "RP_USERNAME", "RP_KEY_ID", "", "", "", ""}},
    {"TAX", "Податки", TableKind::System, "TX_", false,
     {"", "", "", "", "", "TX_USERNAME", "TX_KEY_ID", "", "", "", ""}},
    {"TBL_FILES", "Файли", TableKind::System, "TF_", false,
     {"", "", "", "", "", "", "TF_KEY_ID", "", "", "", ""}},
    {"TBL_GRP", "Підлеглі групи", TableKind::System, "TG_", false,
     {"", "", "", "", "", "", "TG_KEY_ID", "", "", "", ""}},
    {"TBL_SLAVE", "Підлеглі", TableKind::System, "TS_", false,
     {"", "", "", "", "", "", "TS_KEY_ID", "", "", "", ""}},
    {"TOVAR_KIND", "Тип товару", TableKind::System, "TK_", false,
     {"", "", "", "", "", "TK_USERNAME", "TK_KEY_ID", "", "", "", ""}},
    {"SVC_ALARM", "Попередження", TableKind::System, "SVCA_", false,
     {"", "", "", "", "", "SVCA_USERNAME", "SVCA_KEY_ID", "", "", "", ""}},
    {"TYPES", "Типи", TableKind::Dictionary, "TP_", false,
     {"", "", "", "", "", "TP_USERNAME", "TP_KEY_ID", "", "", "", ""}},
    {"DOC_KIND", "Види", TableKind::Dictionary, "DK_", false,
     {"", "", "", "", "", "", "DK_KEY_ID", "", "", "", ""}},
    {"ACT", "Акти", TableKind::Document, "A_", false,
     {"A_IS_DELETED", "A_NUMBER", "A_DDATE", "A_F_ID", "A_MF_ID", "A_USERNAME", "A_KEY_ID", "A_TOTAL", "", "A_IS_TEMPLATE", "A_ACTIVE"}},
    {"BANKS", "Банки", TableKind::Dictionary, "B_", false,
     {"", "", "", "", "", "", "B_KEY_ID", "", "", "", ""}},
    {"D_DPI", "ДПІ", TableKind::Dictionary, "DD_", false,
     {"", "", "", "", "", "", "DD_KEY_ID", "", "", "", ""}},
    {"DOC_TOVAR", "Товари", TableKind::Slave, "TT_", false,
     {"", "", "", "", "", "", "TT_KEY_ID", "TT_TOTAL", "", "", ""}},
    {"DOG", "Договори", TableKind::Document, "D_", false,
     {"D_IS_DELETED", "D_NUMBER", "D_DDATE", "D_F_ID", "D_MF_ID", "D_USERNAME", "D_KEY_ID", "D_TOTAL", "D_MASTER_USER", "D_IS_TEMPLATE", "D_ACTIVE"}},
    {"FIELDS", "Поля", TableKind::System, "FLD_", false,
     {"", "", "", "", "", "", "FLD_KEY_ID", "", "", "", ""}},
    {"FIRM", "Фірми", TableKind::Dictionary, "F_", false,
     {"F_IS_DELETED", "", "", "", "", "", "F_KEY_ID", "", "F_MASTER_USER", "", ""}},
    {"FIRM_BANK", "Фірми > банки", TableKind::Slave, "FB_", false,
     {"", "", "", "", "", "", "FB_KEY_ID", "", "", "", ""}},
    {"FIRM_CONTACT", "Фірми > контакти", TableKind::Slave, "FC_", false,
     {"", "", "", "", "", "", "FC_KEY_ID", "", "", "", ""}},
    {"ACTION_F", "Повідомлення", TableKind::Slave, "ACT_", false,
     {"", "", "", "", "", "", "ACT_KEY_ID", "", "ACT_MASTER_USER", "", ""}},
    {"INI_TBL", "Настройки", TableKind::System, "INI_", false,
     {"", "", "", "", "", "", "INI_KEY_ID", "", "", "", ""}},
    {"KURS", "Курси валют", TableKind::Dictionary, "K_", false,
     {"", "", "", "", "", "", "K_KEY_ID", "", "", "", ""}},
    {"MY_FIRM", "Наші фірми", TableKind::Dictionary, "M_", false,
     {"", "", "", "", "", "", "M_KEY_ID", "", "", "", ""}},
    {"MY_FIRM_BANK", "Наші фірми > банки", TableKind::Slave, "MFB_", false,
     {"", "", "", "", "", "", "MFB_KEY_ID", "", "", "", ""}},
    {"MY_FIRM_CONTACT", "Наші фірми > контакти", TableKind::Slave, "MFC_", false,
     {"", "", "", "", "", "", "MFC_KEY_ID", "", "", "", ""}},
    {"NALOG", "Податкові", TableKind::Document, "N_", false,
     {"N_IS_DELETED", "N_NUMBER", "N_DDATE", "N_F_ID", "N_MF_ID", "N_USERNAME", "N_KEY_ID", "N_TOTAL", "", "N_IS_TEMPLATE", "N_ACTIVE"}},
    {"NALOGIN", "Вхідні податкові", TableKind::Document, "NIN_", false,
     {"NIN_IS_DELETED", "NIN_NUMBER", "NIN_DDATE", "NIN_F_ID", "NIN_MF_ID", "NIN_USERNAME", "NIN_KEY_ID", "NIN_TOTAL", "", "NIN_IS_TEMPLATE", "NIN_ACTIVE"}},
    {"OFFER", "Пропозиції", TableKind::Document, "OF_", false,
     {"OF_IS_DELETED", "OF_NUMBER", "OF_DDATE", "OF_F_ID", "OF_MF_ID", "OF_USERNAME", "OF_KEY_ID", "OF_DOC_TOTAL", "OF_MASTER_USER", "OF_IS_TEMPLATE", "OF_ACTIVE"}},
    {"TOVAR_CAT", "Товари - категорії", TableKind::Dictionary, "TC_", false,
     {"", "", "", "", "", "", "TC_KEY_ID", "", "", "", ""}},
    {"PDRAFT", "Платіжні доручення", TableKind::Document, "P_", false,
     {"P_IS_DELETED", "P_NUMBER", "P_DDATE", "P_F_ID", "P_MF_ID", "P_USERNAME", "P_KEY_ID", "P_TOTAL", "P_MASTER_USER", "P_IS_TEMPLATE", "P_ACTIVE"}},
    {"PERIOD", "Періоди", TableKind::Dictionary, "PD_", false,
     {"", "", "", "", "", "", "PD_KEY_ID", "", "", "", ""}},
    {"PROEKT", "Проекти", TableKind::Document, "PK_", false,
     {"PK_IS_DELETED", "PK_NUMBER", "PK_DDATE", "PK_F_ID", "PK_MF_ID", "PK_USERNAME", "PK_KEY_ID", "", "PK_MASTER_USER", "PK_IS_TEMPLATE", "PK_ACTIVE"}},
    {"FORMA", "Форми", TableKind::Document, "FR_", false,
     {"FR_IS_DELETED", "FR_NUMBER", "FR_DDATE", "FR_F_ID", "FR_MF_ID", "FR_USERNAME", "FR_KEY_ID", "FR_TOTAL", "FR_MASTER_USER", "FR_IS_TEMPLATE", "FR_ACTIVE"}},
    {"RASHOD", "Видаткові", TableKind::Document, "R_", false,
     {"R_IS_DELETED", "R_NUMBER", "R_DDATE", "R_F_ID", "R_MF_ID", "R_USERNAME", "R_KEY_ID", "R_TOTAL", "R_MASTER_USER", "R_IS_TEMPLATE", "R_ACTIVE"}},
    {"VOZVRATP", "Повернення постачальнику", TableKind::Document, "VP_", false,
     {"VP_IS_DELETED", "VP_NUMBER", "VP_DDATE", "VP_F_ID", "VP_MF_ID", "VP_USERNAME", "VP_KEY_ID", "VP_TOTAL", "", "VP_IS_TEMPLATE", "VP_ACTIVE"}},
    {"VOZVRATC", "Повернення від клієнта", TableKind::Document, "VC_", false,
     {"VC_IS_DELETED", "VC_NUMBER", "VC_DDATE", "VC_F_ID", "VC_MF_ID", "VC_USERNAME", "VC_KEY_ID", "VC_TOTAL", "", "VC_IS_TEMPLATE", "VC_ACTIVE"}},
    {"USER_LOG", "Журнал реєстрації", TableKind::System, "UL_", false,
     {"", "", "", "", "", "", "UL_KEY_ID", "", "", "", ""}},
    {"SCHET", "Рахунки", TableKind::Document, "S_", false,
     {"S_IS_DELETED", "S_NUMBER", "S_DDATE", "S_F_ID", "S_MF_ID", "S_USERNAME", "S_KEY_ID", "S_TOTAL", "S_MASTER_USER", "S_IS_TEMPLATE", "S_ACTIVE"}},
    {"SHABLON", "Шаблони", TableKind::Slave, "SH_", false,
     {"", "", "", "", "", "", "SH_KEY_ID", "", "", "", ""}},
    {"TOVAR", "Товари", TableKind::Dictionary, "TV_", false,
     {"TV_IS_DELETED", "", "", "", "", "", "TV_KEY_ID", "", "", "", ""}},
    {"USERS", "Користувачі", TableKind::Dictionary, "U_", false,
     {"", "", "", "", "", "", "U_KEY_ID", "", "", "", ""}},
    {"VYPISKA", "Виписки", TableKind::Document, "V_", false,
     {"V_IS_DELETED", "V_NUMBER", "V_DDATE", "V_F_ID", "V_MF_ID", "V_USERNAME", "V_KEY_ID", "V_TOTAL", "", "", "V_ACTIVE"}},
    {"ZAKAZ", "Замовлення", TableKind::Slave, "Z_", false,
     {"", "", "", "", "", "", "Z_KEY_ID", "Z_TOTAL", "", "Z_IS_TEMPLATE", ""}},
    {"ZAKAZ_R", "Зменшення сумою замовлення", TableKind::Slave, "ZR_", false,
     {"", "", "", "", "", "", "ZR_KEY_ID", "ZR_TOTAL_RATED", "", "", ""}},
    {"ZAKAZ1", "Товари замовлення 1", TableKind::Slave, "TT_", true,
     {"", "", "", "", "", "", "TT_KEY_ID", "TT_TOTAL", "", "", ""}},
    {"ZAKAZ2", "Товари замовлення 2", TableKind::Slave, "TT_", true,
     {"", "", "", "", "", "", "TT_KEY_ID", "TT_TOTAL", "", "", ""}},
    {"ZAKAZ3", "Товари замовлення 3", TableKind::Slave, "TT_", true,
     {"", "", "", "", "", "", "TT_KEY_ID", "TT_TOTAL", "", "", ""}},
    {"ZAKAZ4", "Товари замовлення 4", TableKind::Slave, "TT_", true,
     {"", "", "", "", "", "", "TT_KEY_ID", "TT_TOTAL", "", "", ""}},
    {"ZAKAZ5", "Товари замовлення 5", TableKind::Slave, "TT_", true,
     {"", "", "", "", "", "", "TT_KEY_ID", "TT_TOTAL", "", "", ""}},
    {"TASK", "Завдання", TableKind::Slave, "TSK_", false,
     {"", "", "", "", "", "", "TSK_KEY_ID", "", "", "", "TSK_ACTIVE"}},
    {"AVANS", "Авансові звіти", TableKind::Document, "AV_", false,
     {"AV_IS_DELETED", "AV_NUMBER", "AV_DDATE", "AV_F_ID", "AV_MF_ID", "AV_USERNAME", "AV_KEY_ID", "AV_TOTAL", "", "AV_IS_TEMPLATE", "AV_ACTIVE"}},
    {"KASIN", "Прибуткові касові ордери", TableKind::Document, "KI_", false,
     {"KI_IS_DELETED", "KI_NUMBER", "KI_DDATE", "KI_F_ID", "KI_MF_ID", "KI_USERNAME", "KI_KEY_ID", "KI_TOTAL", "", "KI_IS_TEMPLATE", "KI_ACTIVE"}},
    {"KASOUT", "Видаткові касові ордери", TableKind::Document, "KO_", false,
     {"KO_IS_DELETED", "KO_NUMBER", "KO_DDATE", "KO_F_ID", "KO_MF_ID", "KO_USERNAME", "KO_KEY_ID", "KO_TOTAL", "", "KO_IS_TEMPLATE", "KO_ACTIVE"}},
    {"ACTIN", "Вхідні акти", TableKind::Document, "AIN_", false,
     {"AIN_IS_DELETED", "AIN_NUMBER", "AIN_DDATE", "AIN_F_ID", "AIN_MF_ID", "AIN_USERNAME", "AIN_KEY_ID", "AIN_TOTAL", "", "AIN_IS_TEMPLATE", "AIN_ACTIVE"}},
    {"PRIHODIN", "Прибуткові накладні", TableKind::Document, "PIN_", false,
     {"PIN_IS_DELETED", "PIN_NUMBER", "PIN_DDATE", "PIN_F_ID", "PIN_MF_ID", "PIN_USERNAME", "PIN_KEY_ID", "PIN_TOTAL", "", "PIN_IS_TEMPLATE", "PIN_ACTIVE"}},
    {"DOV", "Довіреності", TableKind::Document, "DV_", false,
     {"DV_IS_DELETED", "DV_NUMBER", "DV_DDATE", "DV_F_ID", "DV_MF_ID", "DV_USERNAME", "DV_KEY_ID", "DV_TOTAL", "", "DV_IS_TEMPLATE", "DV_ACTIVE"}},
    {"SCHETIN", "Вхідні рахунки", TableKind::Document, "SIN_", false,
     {"SIN_IS_DELETED", "SIN_NUMBER", "SIN_DDATE", "SIN_F_ID", "SIN_MF_ID", "SIN_USERNAME", "SIN_KEY_ID", "SIN_TOTAL", "", "SIN_IS_TEMPLATE", "SIN_ACTIVE"}},
    {"NALOG_KOREG", "Податкові корегуючі", TableKind::System, "N_", true,
     {"", "", "", "", "", "", "N_KEY_ID", "N_K_TOTAL", "", "N_IS_TEMPLATE", "N_ACTIVE"}},
    {"NALOGIN_KOREG", "Вхідні податкові корегуючі", TableKind::System, "NIN_", true,
     {"", "", "", "", "", "", "NIN_KEY_ID", "NIN_K_TOTAL", "", "NIN_IS_TEMPLATE", "NIN_ACTIVE"}},
    {"OPLATA", "Оплати з р/р", TableKind::Document, "OP_", false,
     {"OP_IS_DELETED", "OP_NUMBER", "OP_DDATE", "OP_F_ID", "OP_MF_ID", "OP_USERNAME", "OP_KEY_ID", "OP_TOTAL", "", "OP_IS_TEMPLATE", "OP_ACTIVE"}},
    {"ACTSPIS", "Акти списання", TableKind::Document, "AS_", false,
     {"AS_IS_DELETED", "AS_NUMBER", "AS_DDATE", "AS_F_ID", "AS_MF_ID", "AS_USERNAME", "AS_KEY_ID", "AS_TOTAL", "", "AS_IS_TEMPLATE", "AS_ACTIVE"}},
    {"OSTATIN", "Залишки товарів", TableKind::Document, "OIN_", false,
     {"OIN_IS_DELETED", "OIN_NUMBER", "OIN_DDATE", "OIN_F_ID", "OIN_MF_ID", "OIN_USERNAME", "OIN_KEY_ID", "OIN_TOTAL", "", "OIN_IS_TEMPLATE", "OIN_ACTIVE"}},
    {"EMAIL_TPL", "Розсилки", TableKind::System, "ET_", false,
     {"", "", "", "", "", "ET_USERNAME", "ET_KEY_ID", "", "ET_MASTER_USER", "", ""}},
    {"EMAIL_LIST", "Списки розсилки", TableKind::Slave, "EL_", false,
     {"", "", "", "EL_F_ID", "", "EL_USERNAME", "EL_KEY_ID", "", "", "", ""}},
    {"STAND", "Стенди", TableKind::Document, "SC_", false,
     {"SC_IS_DELETED", "SC_NUMBER", "SC_DDATE", "SC_F_ID", "SC_MF_ID", "SC_USERNAME", "SC_KEY_ID", "SC_AREA", "SC_MASTER_USER", "", "SC_ACTIVE"}},
    {"STAND_LAYOUT", "Схеми", TableKind::Dictionary, "SL_", false,
     {"", "", "", "", "", "SL_USERNAME", "SL_KEY_ID", "", "", "", ""}},
    {"STAND_TEMPLATE", "Шаблони стендів", TableKind::Dictionary, "ST_", false,
     {"", "", "", "", "", "ST_USERNAME", "ST_KEY_ID", "", "", "", ""}},
    {"STAND_HATCH", "Штриховки", TableKind::Dictionary, "HCH_", false,
     {"", "", "", "", "", "HCH_USERNAME", "HCH_KEY_ID", "", "", "", ""}},
    {"STAND_EXPORT", "Експорт схеми", TableKind::Slave, "SE_", false,
     {"", "", "", "", "", "", "SE_KEY_ID", "", "", "", ""}},
    {"STAND_ATT", "Атрибути", TableKind::Slave, "SA_", false,
     {"", "", "", "", "", "", "SA_KEY_ID", "", "", "", ""}},
    {"VARVAL", "Змінні", TableKind::Slave, "VV_", false,
     {"", "", "", "", "", "", "VV_KEY_ID", "", "", "", ""}},
    {"CAD_STAND", "Cad Стенди", TableKind::Document, "CS_", false,
     {"CS_IS_DELETED", "CS_NUMBER", "CS_DDATE", "CS_F_ID", "CS_MF_ID", "CS_USERNAME", "CS_KEY_ID", "CS_AREA", "CS_MASTER_USER", "", "CS_ACTIVE"}},
    {"CAD_ATT", "Cad Атрибути", TableKind::Slave, "CA_", false,
     {"", "", "", "", "", "", "CA_KEY_ID", "", "", "", ""}},
    {"CAD_CONFIG", "Cad Конфігурації", TableKind::Slave, "CC_", false,
     {"", "", "", "", "", "", "CC_KEY_ID", "", "", "", ""}},
    {"CAD_EXPORT", "Cad Експорт", TableKind::Dictionary, "CE_", false,
     {"", "", "", "", "", "", "CE_KEY_ID", "", "", "", ""}},
    {"CAD_EXPORT_PAGE", "Cad Експ. стор.", TableKind::Slave, "CEP_", false,
     {"", "", "", "", "", "", "CEP_KEY_ID", "", "", "", ""}},
    {"CAD_FONT", "Cad стилі", TableKind::Dictionary, "CF_", false,
     {"", "", "", "", "", "", "CF_KEY_ID", "", "", "", ""}},
    {"CAD_HATCH", "Cad штриховки", TableKind::Dictionary, "CH_", false,
     {"", "", "", "", "", "", "CH_KEY_ID", "", "", "", ""}},
    {"CAD_ISLAND", "Cad острови", TableKind::Dictionary, "CI_", false,
     {"", "CI_SNAME", "", "", "", "", "CI_KEY_ID", "CI_AREA", "CI_MASTER_USER", "", ""}},
    {"CAD_LAYOUT", "Cad плани", TableKind::Dictionary, "", false,
     {"", "", "", "", "", "", "", "", "", "", ""}},
    {"CAD_NUM", "Cad нумерація", TableKind::Dictionary, "CN_", false,
     {"", "", "", "", "", "", "CN_KEY_ID", "", "", "", ""}},
    {"CAD_TEMPLATE", "Cad шаблони", TableKind::Dictionary, "CT_", false,
     {"", "", "", "", "", "", "CT_KEY_ID", "", "", "", ""}},
    {"CAD_ZONE", "Cad зони", TableKind::Slave, "CZ_", false,
     {"", "", "", "", "", "", "CZ_KEY_ID", "", "", "", ""}},
    {"CAD_ELEMENT", "Cad Елементи", TableKind::Slave, "CEL_", false,
     {"", "", "", "", "", "CEL_USERNAME", "CEL_KEY_ID", "", "", "", ""}},
    {"DOC_NUM", "Нумерація документів", TableKind::Slave, "DN_", false,
     {"", "", "", "", "", "DN_USERNAME", "DN_KEY_ID", "", "", "", ""}},
    {"FIRM_HIS", "Історія контактів", TableKind::Slave, "FH_", false,
     {"", "", "", "FH_F_ID", "", "FH_USERNAME", "FH_KEY_ID", "", "FH_MASTER_USER", "", ""}},
    {"FIRM_HIS_DOC", "Запит історії документу", TableKind::Slave, "FHD_", false,
     {"", "", "", "", "", "FHD_USERNAME", "FHD_KEY_ID", "", "", "", ""}},
    {"EXP_CONF", "Експортні конфігурації", TableKind::System, "EXP_", false,
     {"", "", "", "", "", "EXP_USERNAME", "EXP_KEY_ID", "", "", "", ""}},
    {"EXP_TEXT", "Експортні конфіг. - текст", TableKind::System, "EXPT_", false,
     {"", "", "", "", "", "", "EXPT_KEY_ID", "", "", "", ""}},
    {"EXP_DBF", "Експортні конфіг. - DBF", TableKind::System, "EXPD_", false,
     {"", "", "", "", "", "", "EXPD_KEY_ID", "", "", "", ""}},
    {"EXP_CHECK", "Експортні конфіг. - обов’язкові", TableKind::System, "EXPC_", false,
     {"", "", "", "", "", "", "EXPC_KEY_ID", "", "", "", ""}},
    {"IMP_CONF", "Імпортні конфігурації", TableKind::System, "IMP_", false,
     {"", "", "", "", "", "IMP_USERNAME", "IMP_KEY_ID", "", "", "", "IMP_ACTIVE"}},
    {"IMP_TEXT", "Імпортні конфіг. - текст", TableKind::System, "IMPT_", false,
     {"", "", "", "", "", "", "IMPT_KEY_ID", "", "", "", ""}},
    {"IMP_DBF", "Імпортні конфіг. - DBF", TableKind::System, "IMPD_", false,
     {"", "", "", "", "", "", "IMPD_KEY_ID", "", "", "", ""}},
    {"IMP_VALUE", "Імпортні конфіг. - за умовч.", TableKind::System, "IMPV_", false,
     {"", "", "", "", "", "", "IMPV_KEY_ID", "", "", "", ""}},
    {"IE_LOG_FILE", "Імп/експ. лог файлів", TableKind::System, "IELF_", false,
     {"", "", "", "", "", "IELF_USERNAME", "IELF_KEY_ID", "", "", "", ""}},
    {"IE_LOG_DOC", "Імп/експ. лог документів", TableKind::System, "IELD_", false,
     {"", "", "", "", "", "", "IELD_KEY_ID", "", "", "", ""}},
};

// A pair says that records of slave can belong to a record of master. The word slave is a role in
// the pair and not TableKind::Slave: in FIRM and ACT the slave is a document table. The pairs form
// no tree, as SCHET leads to RASHOD and RASHOD back to SCHET, so code that follows them from table
// to table has to remember where it has been.
struct Link {
    // Spelled exactly as in rows, because the lookups compare with case.
    const char* master;
    // Turned into a caption through findRow; a name without a row would be shown as it is.
    const char* slave;
};

// Grouped by master; the lookups answer in this order.
constexpr Link links[] = {
    {"FIRM", "ACT"},
    {"FIRM", "AVANS"},
    {"FIRM", "DOG"},
    {"FIRM", "NALOG"},
    {"FIRM", "NALOGIN"},
    {"FIRM", "OFFER"},
    {"FIRM", "PDRAFT"},
    {"FIRM", "PROEKT"},
    {"FIRM", "FORMA"},
    {"FIRM", "RASHOD"},
    {"FIRM", "VOZVRATP"},
    {"FIRM", "VOZVRATC"},
    {"FIRM", "SCHET"},
    {"FIRM", "VYPISKA"},
    {"FIRM", "SCHETIN"},
    {"FIRM", "ACTIN"},
    {"FIRM", "PRIHODIN"},
    {"FIRM", "DOV"},
    {"FIRM", "OPLATA"},
    {"FIRM", "KASIN"},
    {"FIRM", "KASOUT"},
    {"FIRM", "STAND"},
    {"FIRM", "CAD_STAND"},
    {"PROEKT", "FORMA"},
    {"PROEKT", "DOG"},
    {"PROEKT", "SCHET"},
    {"PROEKT", "NALOG"},
    {"PROEKT", "RASHOD"},
    {"PROEKT", "ACT"},
    {"PROEKT", "VYPISKA"},
    {"PROEKT", "ACTION_F"},
    {"PROEKT", "OFFER"},
    {"PROEKT", "STAND"},
    {"PROEKT", "CAD_STAND"},
    {"DOG", "SCHET"},
    {"DOG", "NALOG"},
    {"DOG", "RASHOD"},
    {"DOG", "ACT"},
    {"DOG", "VYPISKA"},
    {"DOG", "FORMA"},
    {"DOG", "KASIN"},
    {"SCHET", "NALOG"},
    {"SCHET", "RASHOD"},
    {"SCHET", "ACT"},
    {"SCHET", "VYPISKA"},
    {"SCHET", "FORMA"},
    {"SCHET", "KASIN"},
    {"RASHOD", "NALOG"},
    {"RASHOD", "SCHET"},
    {"RASHOD", "VYPISKA"},
    {"RASHOD", "KASIN"},
    {"RASHOD", "DOG"},
    {"RASHOD", "VOZVRATC"},
    {"NALOG", "NALOG_KOREG"},
    {"NALOGIN", "NALOGIN_KOREG"},
    {"PRIHODIN", "VOZVRATP"},
    {"AVANS", "SCHETIN"},
    {"AVANS", "KASIN"},
    {"AVANS", "KASOUT"},
    {"OPLATA", "SCHETIN"},
    {"OPLATA", "NALOGIN"},
    {"OPLATA", "PRIHODIN"},
    {"OPLATA", "ACTIN"},
    {"OPLATA", "KASIN"},
    {"OPLATA", "KASOUT"},
    {"OPLATA", "DOV"},
    {"PDRAFT", "SCHETIN"},
    {"PDRAFT", "OPLATA"},
    {"SCHETIN", "NALOGIN"},
    {"SCHETIN", "PRIHODIN"},
    {"SCHETIN", "ACTIN"},
    {"SCHETIN", "KASIN"},
    {"SCHETIN", "KASOUT"},
    {"SCHETIN", "DOV"},
};

// Ties the one-letter mark of a history record to the caption shown for it. HistoryActionCaption
// and HistoryActionCode search the same array in opposite directions, so both codes and captions
// have to be unique.
struct HistoryAction {
    const char* code;
    const char* statement; // the SQL statement that leaves this mark
    const char* caption; // UTF-8
};

// Codes are compared with case: "I" is found, "i" is not.
constexpr HistoryAction historyActions[] = {
    {"I", "INSERT", "Вставка"},
    {"U", "UPDATE", "Зміна"},
    {"D", "DELETE", "Стирання"},
    {"R", "RESTORE", "Відновлення"},
};

// Gives a caption to a single field, whatever table it belongs to.
struct FieldCaptionRow {
    const char* field;
    const char* caption; // UTF-8
};

// Holds only the fields whose caption differs from their name; FieldCaption answers with the field
// name itself for the rest.
constexpr FieldCaptionRow fieldCaptions[] = {
    {"ET_KEY_ID", "-"},
};

// Finds a row by its exact table name, with case: "FIRM" has a row, "firm" has none. The pointer
// leads into the constant array, so it stays valid for the whole run and is not to be freed.
const TableDictRow* findRow(const QString& table)
{
    // A plain scan from the top. Should two rows ever carry the same name, the later one would be
    // out of reach.
    for (const TableDictRow& row : rows) {
        if (table == QLatin1StringView(row.name))
            return &row;
    }
    // Callers have to test for null: TableCaption then falls back to the given name, TableColumn
    // to an empty text.
    return nullptr;
}

// The common worker of the four kind lists: picks the rows of one kind and joins either their
// names or their captions. The kind is matched by its text, so "document" works and "Document"
// gives an empty result, just as an unknown kind does.
QString joinKind(const QString& kind, const QString& sep, bool captions)
{
    QStringList items;
    for (const TableDictRow& row : rows) {
        if (kind == tableKindName(row.kind))
            items << (captions ? QString::fromUtf8(row.caption) : QString::fromLatin1(row.name));
    }
    // The separator stands only between items, with none at the end. For "dictionary" and ", " the
    // names begin "GRP, JUR_FIRM, TYPES".
    return items.join(sep);
}

} // namespace table_dict_data

// These texts are also the keys by which joinKind selects rows, and TableColumn hands them out for
// tcKind. Renaming one changes what callers of the text overloads must pass.
QString tableKindName(TableKind kind)
{
    switch (kind) {
    case TableKind::Dictionary: return QStringLiteral("dictionary");
    case TableKind::System: return QStringLiteral("system");
    case TableKind::Document: return QStringLiteral("document");
    case TableKind::Slave: return QStringLiteral("slave");
    }
    // Reached only by a value outside the four kinds, such as a number cast to TableKind. A kind
    // added to the enumeration needs its own case, or its tables would answer to the empty text.
    return QString();
}

// A view of the constant rows, for callers that need fields without a lookup here. Nothing is
// copied and the view stays valid for the whole run.
std::span<const TableDictRow> tableDictRows()
{
    return table_dict_data::rows;
}

// Meant for display, so it always has something to show: a table without a row, or with a blank
// caption, comes back under the name passed in.
QString TableCaption(const QString& table)
{
    const TableDictRow* row = table_dict_data::findRow(table);
    if (!row)
        return table;
    const QString caption = QString::fromUtf8(row->caption);
    // Trimming serves only the test for blankness; the caption itself is returned with its spaces.
    return caption.trimmed().isEmpty() ? table : caption;
}

// Searches by the exact caption and answers with the first row that has it. It is no full inverse
// of TableCaption: DOC_TOVAR and TOVAR are both captioned "Товари", and the answer for that text
// is DOC_TOVAR, which stands first. Moving rows can therefore change the result.
QString TableByCaption(const QString& caption)
{
    for (const TableDictRow& row : table_dict_data::rows) {
        if (caption == QString::fromUtf8(row.caption))
            return QString::fromLatin1(row.name);
    }
    // Empty for an unknown caption, where TableCaption would give its argument back. A table name
    // passed by mistake is thus not taken for a caption.
    return QString();
}

// The general lookup behind the getters below. An empty answer has two meanings, an unknown table
// or a role the table has no column for, so callers should test it before putting it into a query.
QString TableColumn(const QString& table, int cell)
{
    // Tested before the table is looked up, so a wrong index throws even for an unknown table. A
    // wrong index is an error in the calling code, while an unknown table is an ordinary case.
    if (cell < 0 || cell >= tcCount)
        throw ProgramError(QStringLiteral("Table dictionary cell index out of range: %1").arg(cell));
    const TableDictRow* row = table_dict_data::findRow(table);
    if (!row)
        return QString();
    switch (cell) {
    case tcName: return QString::fromLatin1(row->name);
    case tcCaption: return QString::fromUtf8(row->caption);
    case tcKind: return tableKindName(row->kind);
    // For ACT and tcNumber the index is tcNumber - tcDeleted and the result A_NUMBER. This holds
    // as long as the constants from tcDeleted on run without gaps in the order of the role
    // columns. A constant placed below tcDeleted needs a case of its own, or the index turns
    // negative.
    default: return QString::fromLatin1(row->roles[cell - tcDeleted]);
    }
}

// Filled for the document tables and for FIRM and TOVAR; for other tables it is empty, so no
// filter on deleted records can be built from it.
QString TableDeletedColumn(const QString& table) { return TableColumn(table, tcDeleted); }
// Filled for documents, and for CAD_ISLAND, where the column is CI_SNAME.
QString TableNumberColumn(const QString& table) { return TableColumn(table, tcNumber); }
// Only document tables have one.
QString TableDateColumn(const QString& table) { return TableColumn(table, tcDate); }
// Besides the documents, EMAIL_LIST and FIRM_HIS have one.
QString TableFirmColumn(const QString& table) { return TableColumn(table, tcFirm); }
// Besides the documents, only GRP has one.
QString TableMyFirmColumn(const QString& table) { return TableColumn(table, tcMyFirm); }
// Every document table has one, and so do a number of tables of the other kinds.
QString TableUserNameColumn(const QString& table) { return TableColumn(table, tcUserName); }
// Filled for all rows but CAD_LAYOUT, which has a name, a caption and a kind only. Tables with a
// shared prefix share the key name too: ZAKAZ1 to ZAKAZ5 and DOC_TOVAR all give TT_KEY_ID, so a
// join of them needs table aliases.
QString TableKeyColumn(const QString& table) { return TableColumn(table, tcKey); }
// Not always a sum of money: STAND, CAD_STAND and CAD_ISLAND name an area column here. PROEKT is
// the one document table without any.
QString TableTotalColumn(const QString& table) { return TableColumn(table, tcTotal); }
// Being a document is not enough to have one: DOG and SCHET do, ACT and NALOG do not.
QString TableMasterUserColumn(const QString& table) { return TableColumn(table, tcMasterUser); }
// Empty for the documents VYPISKA, STAND and CAD_STAND, yet filled for ZAKAZ and the two KOREG
// tables, which are not documents.
QString TableTemplateColumn(const QString& table) { return TableColumn(table, tcTemplate); }
// Filled for all documents, and also for TASK, IMP_CONF and the two KOREG tables.
QString TableActiveColumn(const QString& table) { return TableColumn(table, tcActive); }

// Takes the kind as text, in the lower-case spelling of tableKindName.
QString TableNamesOfKind(const QString& kind, const QString& sep)
{
    return table_dict_data::joinKind(kind, sep, false);
}

QString TableNamesOfKind(TableKind kind, const QString& sep)
{
    // Goes through the kind's text, so both overloads share one way of selecting and cannot drift
    // apart.
    return table_dict_data::joinKind(tableKindName(kind), sep, false);
}

// The captions come in the same row order as the names from TableNamesOfKind, so the two lists
// match item by item when split at a separator that occurs in no caption.
QString TableCaptionsOfKind(const QString& kind, const QString& sep)
{
    return table_dict_data::joinKind(kind, sep, true);
}

QString TableCaptionsOfKind(TableKind kind, const QString& sep)
{
    // Captions are joined as they stand in the rows, without TableCaption's fallback to the name.
    return table_dict_data::joinKind(tableKindName(kind), sep, true);
}

// Lists what can hang below a table, as captions for display. For PDRAFT and ", " it gives "Вхідні
// рахунки, Оплати з р/р", from its links to SCHETIN and OPLATA. A table that is master of nothing
// gives an empty text.
QString SlaveTableCaptions(const QString& masterTable, const QString& sep)
{
    QStringList captions;
    // Repeats are not filtered out, so a pair listed twice in links would show twice.
    for (const table_dict_data::Link& link : table_dict_data::links) {
        if (masterTable == QLatin1StringView(link.master))
            captions << TableCaption(QString::fromLatin1(link.slave));
    }
    return captions.join(sep);
}

// The opposite direction, and with table names instead of captions. For DOV and "," it gives
// "FIRM,OPLATA,SCHETIN", in the order in which the masters appear in links. Only direct masters
// are named, not the masters of those.
QString MasterTableNames(const QString& slaveTable, const QString& sep)
{
    QStringList names;
    for (const table_dict_data::Link& link : table_dict_data::links) {
        if (slaveTable == QLatin1StringView(link.slave))
            names << QString::fromLatin1(link.master);
    }
    return names.join(sep);
}

// An unknown code is returned as it came, so a history record with an unfamiliar mark still shows
// something.
QString HistoryActionCaption(const QString& code)
{
    for (const table_dict_data::HistoryAction& action : table_dict_data::historyActions) {
        if (code == QLatin1StringView(action.code)) {
            const QString caption = QString::fromUtf8(action.caption);
            // A blank caption counts as none, as in TableCaption.
            return caption.trimmed().isEmpty() ? code : caption;
        }
    }
    return code;
}

// Needs the caption exactly as stored: "Зміна" gives "U". Other text gives an empty result, which
// callers have to tell apart from a code.
QString HistoryActionCode(const QString& caption)
{
    for (const table_dict_data::HistoryAction& action : table_dict_data::historyActions) {
        if (caption == QString::fromUtf8(action.caption))
            return QString::fromLatin1(action.code);
    }
    return QString();
}

// ET_KEY_ID gives "-", and a field that is not listed gives its own name. Unlike the table
// captions, a caption found here is returned without a test for blankness, so an empty one would
// be shown as empty.
QString FieldCaption(const QString& field)
{
    for (const table_dict_data::FieldCaptionRow& row : table_dict_data::fieldCaptions) {
        if (field == QLatin1StringView(row.field))
            return QString::fromUtf8(row.caption);
    }
    return field;
}

} // namespace core
