// The period's lists of the settings dialog, their queries, columns and actions.
#include "users/settings/OptionsLists.h"
#include "users/settings/OptionsForm.h"

#include "core/data/SafeFileName.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "directories/common/GroupTreePanel.h"
#include "directories/goods/TovarCatForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "reports/print/ShablonForm.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace users::options {

namespace {

// Builds the period lists of the settings dialog and runs their menu commands. Static tables and
// listDefs() describe the lists; the PeriodLists constructor turns a description into an open
// query, a menu of actions and a grid panel inside the group box handed in by the form, then adds
// the group trees. An action reads the current or selected keys through Private, calls an editor,
// import, export or delete, and ends in UpdateActions(), which sets the state of all actions
// again. Actions keep plain pointers to the Entry objects, so an Entry must stay alive while its
// actions can still run.
struct Col {
    const char* field;
    // Ukrainian text, read as UTF-8 when the constructor fills the panel's lists; the field name
    // is read as Latin-1 and has to be a column the list's SQL returns.
    const char* caption;
    int width;
};

// One list of the dialog: its box, query and panel.
struct ListDef {
    // The name that ties everything together: the constructor finds the group box by it, picks the
    // list's actions by comparing it, and derives the object names of the menu and the panel from
    // it, for example "IconGBPopupMenu" and "IconGBPanel".
    QString box;
    QString table;          // rights code
    QString panelTable;     // the name the panel is given (layout keys, export)
    QString dataSource;
    QString sql;
    // Paired by position, so both lists need the same length and order. Numbers are passed as
    // text. The SQL may name further parameters, such as the single-record key, which are not set
    // here.
    QStringList paramNames, paramValues;
    QList<Col> columns;
    // Passed to the panel on its own account; the actions don't use it and name their key column
    // themselves when they ask for the selected keys.
    QString keyColumn;      // the panel's key column (empty: none)
    QString activeColumn;
    QString hint;
    bool multiSelect = true;
};

// Rows of another table that name a set-up record by its key: a record they use is not
// deleted (they would be left naming none, an island with no template it can be saved with).
struct SetupUse {
    // Table, column and name expression are placed into the query text by SetupRecordUses(), so
    // they must be valid SQL as they stand. The column holds the key of the set-up record.
    const char* table;
    const char* column;
    const char* kind;   // the rows as the message names them ("острови CAD")
    // May be a whole expression. Parts that can be null are wrapped in COALESCE, because in SQL
    // joining text with a null gives null and the row would lose its name in the message.
    const char* name;   // the expression naming a row
};

// A set-up list of the CAD and stand modules, or the history rules.
struct SetupDef {
    // Must equal the box of an entry in listDefs(): that entry supplies the query and columns,
    // this one the editor and the actions. Without a match here the list gets none of the set-up
    // actions.
    const char* box;
    const char* suffix;       // "CadFont": NewCadFontAction, EditCadFontAction …
    const char* table;
    const char* key;
    const char* editor;       // form class
    const char* editorCaption;
    const char* newCaption;
    const char* masterTable;  // handed to a new record's initialisation
    // One inner list per dataset, in the order the editor's DataSets() returns them. The fields
    // named are emptied in a copy, so the key column of each dataset belongs here; leave the whole
    // list empty and the constructor adds no copy action.
    QList<QStringList> copyFields;   // per dataset of the editor; empty: no copy action
    QList<SetupUse> uses;            // the rows that use a record of the list
};

// Filled by position, so a new member of SetupDef has to go at the end or be added to all entries.
// An entry that stops after copyFields, as CadExportGB does, has no uses, and its records are
// deleted without a search for rows that refer to them.
const QList<SetupDef>& setupDefs()
{
    // Built on the first call and kept for the life of the program, which is what lets setupDef()
    // return a pointer into it.
    static const QList<SetupDef> defs = {
        {"StandLayoutGB", "StandLayout", "STAND_LAYOUT", "SL_KEY_ID", "TStandLayoutForm", "Схема стендів", "Новий",
         "PERIOD", {},
         {{"STAND", "SC_LAYOUT_ID", "стенди", "'№ ' || COALESCE(SC_NUMBER, '') || ' ' || COALESCE(SC_SNAME, '')"},
          {"STAND_TEMPLATE", "ST_LAYOUT_ID", "шаблони стендів", "ST_SNAME"}}},
        {"StandTemplateGB", "StandTemplate", "STAND_TEMPLATE", "ST_KEY_ID", "TStandTemplateForm",
         "Стенд (шаблон блоку)", "Новий", "PERIOD", {{"ST_KEY_ID"}, {"SA_KEY_ID"}},
         {{"STAND", "SC_TEMPLATE_ID", "стенди", "'№ ' || COALESCE(SC_NUMBER, '') || ' ' || COALESCE(SC_SNAME, '')"}}},
        {"StandHatchGB", "StandHatch", "STAND_HATCH", "HCH_KEY_ID", "TStandHatchForm", "Штриховки", "Новий", "PERIOD",
         {{"HCH_KEY_ID"}},
         {{"STAND", "SC_HATCH_ID", "стенди", "'№ ' || COALESCE(SC_NUMBER, '') || ' ' || COALESCE(SC_SNAME, '')"},
          {"STAND_EXPORT", "SE_HATCH_ID", "конфігурації експорту стендів", "SE_SNAME"}}},
        {"CadLayoutGB", "CadLayout", "CAD_LAYOUT", "CL_KEY_ID", "TCadLayoutForm", "План павільйону", "Новий", "", {},
         {{"CAD_ISLAND", "CI_LAYOUT_ID", "острови CAD", "CI_SNAME"},
          {"CAD_STAND", "CS_LAYOUT_ID", "стенди CAD", "'№ ' || COALESCE(CS_NUMBER, '')"},
          {"CAD_TEMPLATE", "CT_LAYOUT_ID", "шаблони CAD", "CT_SNAME"},
          {"CAD_EXPORT_PAGE", "CEP_LAYOUT_ID", "сторінки експорту CAD", "CEP_SNAME"}}},
        {"CadTemplateGB", "CadTemplate", "CAD_TEMPLATE", "CT_KEY_ID", "TCadTemplateForm", "Шаблон CAD стенду", "Новий",
         "", {{"CT_KEY_ID"}, {"CA_KEY_ID"}},
         {{"CAD_ISLAND", "CI_TEMPLATE_ID", "острови CAD", "CI_SNAME"},
          {"CAD_STAND", "CS_TEMPLATE_ID", "стенди CAD", "'№ ' || COALESCE(CS_NUMBER, '')"}}},
        {"CadHatchGB", "CadHatch", "CAD_HATCH", "CH_KEY_ID", "TCadHatchForm", "Штриховки", "Новий", "",
         {{"CH_KEY_ID"}},
         {{"CAD_ISLAND", "CI_HATCH_ID", "острови CAD", "CI_SNAME"},
          {"CAD_STAND", "CS_HATCH_ID", "стенди CAD", "'№ ' || COALESCE(CS_NUMBER, '')"}}},
        {"CadFontGB", "CadFont", "CAD_FONT", "CF_KEY_ID", "TCadFontForm", "Стиль шрифту", "Новий", "", {{"CF_KEY_ID"}},
         {{"CAD_TEMPLATE", "CT_MTEXT_STYLE", "шаблони CAD (стиль тексту)", "CT_SNAME"},
          {"CAD_TEMPLATE", "CT_ATT_STYLE", "шаблони CAD (стиль атрибутів)", "CT_SNAME"}}},
        {"CadExportGB", "CadExport", "CAD_EXPORT", "CE_KEY_ID", "TCadExportLayoutForm", "Конфігурація експорту",
         "Новий", "", {{"CE_KEY_ID"}}},
        {"FirmHistoryDocGB", "FirmHistoryDoc", "FIRM_HIS_DOC", "FHD_KEY_ID", "TFirmHistoryDocForm",
         "Документ для запиту історії", "Додати", "", {{"FHD_KEY_ID"}}},
    };
    return defs;
}

// Finds the set-up description by box name and returns null for the other lists. The constructor
// relies on that null to tell a set-up list from the rest, and the record methods return without
// doing anything when they get it.
const SetupDef* setupDef(const QString& box)
{
    for (const SetupDef& def : setupDefs())
        if (box == QLatin1String(def.box)) return &def;
    return nullptr;
}

// Tooltip for an action whose editor is not registered. It names the editor by its Ukrainian
// caption, and UpdateActions() swaps it for the action's own text as soon as the editor can be
// found.
QString missingEditorHint(const SetupDef& def)
{
    return QStringLiteral("Редактор «%1» у цій версії програми ще не підключено.")
        .arg(QString::fromUtf8(def.editorCaption));
}

// Returns fresh descriptions with the period key already placed among the parameter values.
// Members are filled by position in the order ListDef declares them. Lists are created in this
// order, and an entry whose box the form doesn't have is skipped by the constructor.
QList<ListDef> listDefs(const QString& period)
{
    // Goes through UTF-8 because captions, hints and the text inside some SQL are Ukrainian; a
    // Latin-1 conversion would spoil them.
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    QList<ListDef> defs;
    // The one list whose rights code (TOVAR_CAT) and panel name (TYPES) differ, so the two members
    // can't be merged. The two subqueries count the group links and the goods of each category for
    // the last columns; they give 0, not null, for an unused category.
    defs << ListDef{
        s("TovarCatGB"), s("TOVAR_CAT"), s("TYPES"), s("TovarCatDS"),
        s("SELECT TC.*, (SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=TC.TC_KEY_ID AND "
          "TG.TG_MASTER_TABLE='TOVAR_CAT') AS TC_CAT_SLAVE_GRP_N, (SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE "
          "TV.TV_CAT_ID=TC.TC_KEY_ID) AS TC_CAT_SLAVE_TOVAR_N FROM TOVAR_CAT TC  WHERE (TC.TC_KEY_ID=:TC_KEY_ID)  OR "
          "(TC.TC_PERIOD_ID=:TC_PERIOD_ID)  ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID"),
        {s("TC_PERIOD_ID")}, {period},
        {{"TC_SNAME", "Категорія", 200}, {"TC_GRP1", "Рівень 1", 100}, {"TC_GRP2", "Рівень 2", 100},
         {"TC_GRP3", "Рівень 3", 100}, {"TC_GRP4", "Рівень 4", 100}, {"TC_GRP5", "Рівень 5", 100},
         {"TC_NOTES", "Примітки", 120}, {"TC_CAT_SLAVE_GRP_N", "Кількість|Груп", 60},
         {"TC_CAT_SLAVE_TOVAR_N", "Кількість|Товарів", 60}, {"TC_USERNAME", "Змінив", 70},
         {"TC_CHNG_DDATE", "Змінено", 130}, {"TC_CRT_DDATE", "Створено", 130}},
        s("TC_KEY_ID"), {}, {}, true};
    // Needs no parameters, so the list is the same for all periods. It allows a single selected
    // row, and the constructor has no actions for it and hands its panel no menu.
    defs << ListDef{s("TovarKindGB"), s("TOVAR_KIND"), s("TOVAR_KIND"), s("TovarKindDS"),
                      s("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"), {}, {},
                      {{"TK_SNAME", "Тип товару", 200}, {"TK_CODE_ID", "Код", 100}, {"TK_USERNAME", "Змінив", 70},
                       {"TK_CHNG_DDATE", "Змінено", 130}, {"TK_CRT_DDATE", "Створено", 130}},
                      s("TK_KEY_ID"), {}, {}, false};
    // Shows the rows of category "Images" stored under period 0. ImportIconFiles() writes exactly
    // these two values, so a change here must be made there as well or imported icons won't appear
    // in the list.
    defs << ListDef{
        s("IconGB"), s("TYPES"), s("TYPES"), s("ImageDS"),
        s("SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
          "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
          "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"),
        {s("TP_CATEGORY"), s("TP_PERIOD_ID")}, {s("Images"), s("0")},
        {{"TP_VALUE_INTEGER", "Т", 10}, {"TP_SNAME", "Назва", 100}, {"TP_LNAME", "Опис", 150},
         {"TP_USERNAME", "Змінив", 70}, {"TP_CHNG_DDATE", "Змінено", 130}, {"TP_CRT_DDATE", "Створено", 130}},
        s("TP_KEY_ID"), {}, {}, true};
    // Each column under its own caption; a variable a database holds twice (written before
    // the dictionaries' shared rows were written once) shows once.
    defs << ListDef{s("FieldGB"), s("FIELDS"), s("FIELDS"), s("FieldDS"),
                      s("SELECT FLD.* FROM FIELDS FLD  WHERE NOT EXISTS (SELECT 1 FROM FIELDS F2 WHERE "
                        "F2.FLD_OBJ_FLD=FLD.FLD_OBJ_FLD AND F2.FLD_ALIAS=FLD.FLD_ALIAS AND F2.FLD_KEY_ID<FLD.FLD_KEY_ID)  "
                        "ORDER BY FLD_ALIAS COLLATE WIN1251_UA, FLD_KEY_ID"),
                      {}, {},
                      {{"FLD_OBJ_FLD", "Поле", 200}, {"FLD_ALIAS", "Змінна шаблону", 200}, {"FLD_DES", "Опис", 300},
                       {"FLD_NOTES", "Примітки", 200}, {"FLD_USERNAME", "Змінив", 70},
                       {"FLD_CHNG_DDATE", "Змінено", 130}, {"FLD_CRT_DDATE", "Створено", 130}},
                      s("FLD_KEY_ID"), {}, {}, true};
    // AND binds tighter than OR, so a row found by :SH_KEY_ID is shown whatever its other columns
    // hold, while the rest must be undeleted and have SH_IS_DEF = -1. The filter value -1 makes
    // the "or" part true for all rows, which switches the restriction on SH_DEF_NAME off.
    defs << ListDef{
        s("ShablonDefGB"), s("SHABLON"), s("SHABLON"), s("ShablonDefDS"),
        s("SELECT SH.* FROM SHABLON SH  WHERE (SH.SH_KEY_ID=:SH_KEY_ID) OR  (SH.SH_IS_DELETED=0)  AND "
          "(SH.SH_IS_DEF=:SH_IS_DEF)  AND ((SH.SH_DEF_NAME=:SH_DEF_NAME) or (:FILTER_FSH_DEF_NAME = -1))  ORDER BY "
          "SH_DEF_NAME COLLATE WIN1251_UA, SH_NAME COLLATE WIN1251_UA, SH_KEY_ID"),
        {s("SH_IS_DEF"), s("FILTER_FSH_DEF_NAME")}, {s("-1"), s("-1")},
        {{"SH_DEF_NAME", "Тип", 100}, {"SH_KIND", "Документ", 150}, {"SH_NAME", "Назва", 200},
         {"SH_FILENAME", "Файл", 180}, {"SH_USERNAME", "Змінив", 70}, {"SH_CHNG_DDATE", "Змінено", 130},
         {"SH_CRT_DDATE", "Створено", 130}},
        s("SH_KEY_ID"), {}, {}, true};
    // The LEFT JOIN keeps templates that have no responsible user; their U_SNAME column is just
    // empty. FILTER_FET_TYPE = -1 turns the restriction by type off, so templates of all types in
    // the period are listed.
    defs << ListDef{
        s("EmailDefGB"), s("EMAIL_TPL"), s("EMAIL_TPL"), s("EMailTplDS"),
        s("SELECT ET.*, U.* FROM EMAIL_TPL ET  LEFT JOIN USERS U ON (ET.ET_MASTER_USER=U.U_KEY_ID)  WHERE "
          "((ET.ET_KEY_ID=:ET_KEY_ID)  OR ((ET.ET_IS_TEMPLATE=:ET_IS_TEMPLATE) AND (ET.ET_PERIOD_ID=:ET_PERIOD_ID) AND "
          "((ET.ET_TYPE=:ET_TYPE) or (:FILTER_FET_TYPE = -1)) AND (ET.ET_IS_DELETED=0)) )  ORDER BY ET_SNAME COLLATE WIN1251_UA"),
        {s("ET_IS_TEMPLATE"), s("ET_PERIOD_ID"), s("FILTER_FET_TYPE")}, {s("-1"), period, s("-1")},
        {{"ET_SNAME", "Назва", 200}, {"ET_TYPE", "Тип", 50}, {"ET_SUBJECT", "Тема", 150}, {"ET_TEXT", "Текст", 140},
         {"ET_PRIORITY", "Важливість", 80}, {"ET_ATTACHFILE", "Документ", 60}, {"U_SNAME", "Відповідальний К", 100},
         {"ET_USERNAME", "Змінив", 70}, {"ET_CHNG_DDATE", "Змінено", 130}, {"ET_CRT_DDATE", "Створено", 130}},
        s("ET_KEY_ID"), {}, {}, true};
    // A layout belongs to its period through a master table name plus a key, so both are
    // parameters: the name "PERIOD" and the period's number. Records with equal names are ordered
    // with the highest key first.
    defs << ListDef{
        s("StandLayoutGB"), s("STAND_LAYOUT"), s("STAND_LAYOUT"), s("StandLayoutDS"),
        s("SELECT * FROM STAND_LAYOUT WHERE (SL_KEY_ID=:SL_KEY_ID) or (( SL_MASTER_ID=:SL_MASTER_ID and "
          "SL_MASTER_TABLE=:SL_MASTER_TABLE) or ( SL_MASTER2_ID=:SL_MASTER2_ID and SL_MASTER_TABLE=:SL_MASTER_TABLE))  "
          "ORDER BY SL_SNAME COLLATE WIN1251_UA, SL_KEY_ID DESC "),
        {s("SL_MASTER_TABLE"), s("SL_MASTER_ID")}, {s("PERIOD"), period},
        {{"SL_SNAME", "Назва", 150}, {"SL_FILENAME", "Файл", 150}, {"SL_SCALE_VALUE", "Масштаб", 80},
         {"SL_DISPLAY_VALUE", "Екран", 80}, {"SL_PRINT_PAGE", "Ст. друк", 100}, {"SL_BMP_PAGE", "Ст. зображення", 100},
         {"SL_HISTORY", "Історія", 60}, {"SL_USERNAME", "Змінив", 70}, {"SL_CHNG_DDATE", "Змінено", 130},
         {"SL_CRT_DDATE", "Створено", 130}},
        s("SL_KEY_ID"), {}, {}, true};
    // Limited by master table and master key together, since a key alone would also match a record
    // whose master is a row with the same number in another table.
    defs << ListDef{
        s("StandTemplateGB"), s("STAND_TEMPLATE"), s("STAND_TEMPLATE"), s("StandTemplateDS"),
        s("SELECT * FROM STAND_TEMPLATE WHERE (ST_KEY_ID=:ST_KEY_ID) or ( ST_MASTER_ID=:ST_MASTER_ID and "
          "ST_MASTER_TABLE=:ST_MASTER_TABLE)  ORDER BY ST_SNAME COLLATE WIN1251_UA, ST_KEY_ID DESC "),
        {s("ST_MASTER_TABLE"), s("ST_MASTER_ID")}, {s("PERIOD"), period},
        {{"ST_SNAME", "Назва", 150}, {"ST_FILENAME", "Файл", 150}, {"ST_PREFIX", "Префікс", 100},
         {"ST_SCALE_VALUE", "Масштаб", 80}, {"ST_SNAP_VALUE", "Крок", 80}, {"ST_RECT_ADD", "Контур +", 60},
         {"ST_USERNAME", "Змінив", 70}, {"ST_CHNG_DDATE", "Змінено", 130}, {"ST_CRT_DDATE", "Створено", 130}},
        s("ST_KEY_ID"), {}, {}, true};
    // Has the same master table and key pair as the stand templates. With equal names the lower
    // key comes first here, as the key is sorted upwards.
    defs << ListDef{
        s("StandHatchGB"), s("STAND_HATCH"), s("STAND_HATCH"), s("StandHatchDS"),
        s("SELECT * FROM STAND_HATCH WHERE (HCH_KEY_ID=:HCH_KEY_ID) or ( HCH_MASTER_ID=:HCH_MASTER_ID and "
          "HCH_MASTER_TABLE=:HCH_MASTER_TABLE)  ORDER BY HCH_SNAME COLLATE WIN1251_UA, HCH_KEY_ID"),
        {s("HCH_MASTER_TABLE"), s("HCH_MASTER_ID")}, {s("PERIOD"), period},
        {{"HCH_SNAME", "Назва", 150}, {"HCH_PATTERN_NAME", "Назва в Autocad", 150}},
        s("HCH_KEY_ID"), {}, {}, true};
    // One parameter is compared with three period columns, so a plan shared by several periods is
    // listed in each of them. With period 12, a plan holding 9, 12 and null in these columns is
    // found through the second one.
    defs << ListDef{
        s("CadLayoutGB"), s("CAD_LAYOUT"), s("CAD_LAYOUT"), s("CadLayoutDS"),
        s("SELECT * FROM CAD_LAYOUT WHERE (CL_KEY_ID=:CL_KEY_ID) or (CL_PERIOD_ID=:CL_PERIOD_ID) or "
          "(CL_PERIOD_ID2=:CL_PERIOD_ID) or (CL_PERIOD_ID3=:CL_PERIOD_ID)  ORDER BY CL_SNAME COLLATE WIN1251_UA, CL_KEY_ID DESC "),
        {s("CL_PERIOD_ID")}, {period},
        {{"CL_SNAME", "Назва", 150}, {"CL_FILENAME", "Файл", 150}, {"CL_USERNAME", "Змінив", 70},
         {"CL_CHNG_DDATE", "Змінено", 130}, {"CL_CRT_DDATE", "Створено", 130}},
        s("CL_KEY_ID"), {}, {}, true};
    // CADTEMPLATEKINDNAME is computed: kind 1 reads "Стенд", any other value, null included, reads
    // "Острів". The rows are sorted by that text first, so the two kinds stand in blocks.
    // FILTER_FCT_KIND = -1 makes the kind condition true for all rows.
    defs << ListDef{
        s("CadTemplateGB"), s("CAD_TEMPLATE"), s("CAD_TEMPLATE"), s("CadTemplateDS"),
        s("SELECT  case CT_KIND when 1 then 'Стенд' else 'Острів' end  AS CADTEMPLATEKINDNAME, CT.*  FROM "
          "CAD_TEMPLATE CT  WHERE (CT_KEY_ID=:CT_KEY_ID) or (( CT_PERIOD_ID=:CT_PERIOD_ID) and ((CT_KIND=:CT_KIND) OR "
          "(:FILTER_FCT_KIND = -1)) ) ORDER BY CADTEMPLATEKINDNAME COLLATE WIN1251_UA, CT_SNAME COLLATE WIN1251_UA, CT_KEY_ID DESC "),
        {s("CT_PERIOD_ID"), s("FILTER_FCT_KIND")}, {period, s("-1")},
        {{"CADTEMPLATEKINDNAME", "Тип шаблону", 100}, {"CT_SNAME", "Назва", 150}, {"CT_LAYER", "Шар", 150},
         {"CT_USERNAME", "Змінив", 70}, {"CT_CHNG_DDATE", "Змінено", 130}, {"CT_CRT_DDATE", "Створено", 130}},
        s("CT_KEY_ID"), {}, {}, true};
    // FILTER_FCH_KIND = -1 lets hatches of all kinds through; the period condition still applies
    // because it is joined with AND.
    defs << ListDef{
        s("CadHatchGB"), s("CAD_HATCH"), s("CAD_HATCH"), s("CadHatchDS"),
        s("SELECT * FROM CAD_HATCH WHERE (CH_KEY_ID=:CH_KEY_ID) or (( CH_PERIOD_ID=:CH_PERIOD_ID) and "
          "((CH_KIND=:CH_KIND) OR (:FILTER_FCH_KIND = -1)) ) ORDER BY CH_SNAME COLLATE WIN1251_UA, CH_KEY_ID"),
        {s("CH_PERIOD_ID"), s("FILTER_FCH_KIND")}, {period, s("-1")},
        {{"CH_SNAME", "Назва", 150}, {"CH_PATTERN_NAME", "Pattern name", 150}},
        s("CH_KEY_ID"), {}, {}, true};
    // Fonts of the current period by name. Templates refer to them from two columns, text style
    // and attribute style, and for that reason the font entry in setupDefs() lists the same table
    // twice.
    defs << ListDef{
        s("CadFontGB"), s("CAD_FONT"), s("CAD_FONT"), s("CadFontDS"),
        s("SELECT * FROM CAD_FONT WHERE (CF_KEY_ID=:CF_KEY_ID) or ( CF_PERIOD_ID=:CF_PERIOD_ID)  ORDER BY CF_SNAME COLLATE WIN1251_UA, "
          "CF_KEY_ID"),
        {s("CF_PERIOD_ID")}, {period}, {{"CF_SNAME", "Назва", 150}, {"CF_FONTNAME", "Шрифт", 150}},
        s("CF_KEY_ID"), {}, {}, true};
    // Export configurations of the current period. For equal names the highest key, normally the
    // latest record, comes first.
    defs << ListDef{
        s("CadExportGB"), s("CAD_EXPORT"), s("CAD_EXPORT"), s("CadExportDS"),
        s("SELECT * FROM CAD_EXPORT WHERE (CE_KEY_ID=:CE_KEY_ID) or ( CE_PERIOD_ID=:CE_PERIOD_ID)  ORDER BY CE_SNAME COLLATE WIN1251_UA, "
          "CE_KEY_ID DESC "),
        {s("CE_PERIOD_ID")}, {period}, {{"CE_SNAME", "Назва", 200}}, s("CE_KEY_ID"), {}, {}, true};
    // The only list that gives the panel no key column and the only one with an active column and
    // a hint. Its actions still work by key, because they name FHD_KEY_ID from setupDefs()
    // themselves.
    defs << ListDef{
        s("FirmHistoryDocGB"), s("FIRM_HIS_DOC"), s("FIRM_HIS_DOC"), s("FirmHistoryDocDS"),
        s("SELECT FHD.* FROM FIRM_HIS_DOC FHD  WHERE (FHD.FHD_KEY_ID=:FHD_KEY_ID )  or  "
          "(FHD.FHD_PERIOD_ID=:FHD_PERIOD_ID)  ORDER BY FHD_ACTIVE, FHD_TABLE, FHD_OPERATION"),
        {s("FHD_PERIOD_ID")}, {period},
        {{"FHD_ACTIVE", "А", 10}, {"FHD_TABLE", "Таблиця", 100}, {"FHD_OPERATION", "Операція", 150},
         {"FHD_USERNAME", "Змінив", 70}, {"FHD_CHNG_DDATE", "Змінено", 130}, {"FHD_CRT_DDATE", "Створено", 130}},
        QString(), s("FHD_ACTIVE"), s("Документи та операції для запиту історії"), false};
    return defs;
}

// One group tree of the dialog. The table name serves twice: treeSql() picks the query by it, and
// it is the value of :G_MASTER_TABLE, which keeps only the groups made for that table.
struct TreeDef {
    const char* box;
    const char* table;
    bool ownPeriod;   // the current period; otherwise 0 (every period)
    // Must match the alias of the counting subquery that treeSql() returns for the same table; the
    // panel is given it as the column holding the number of references.
    const char* countColumn;
    const char* message;
    // Four object names in the order new, edit, delete, export. The constructor sets the captions
    // in that same order, so swapping two names would put a wrong caption on an action.
    QStringList actionNames;
};

// Firms and firm history use the groups of period 0, goods and goods categories those of the
// current period. The text of a message is what the panel receives for groups that are still
// referred to.
const QList<TreeDef>& treeDefs()
{
    const auto names = [](const char* a, const char* b, const char* c, const char* d) {
        return QStringList{QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c),
                           QString::fromLatin1(d)};
    };
    static const QList<TreeDef> defs = {
        {"FirmGrpGB", "FIRM", false, "TG_FIRM_GRP_N", "На вибрані групи є посилання серед фірм. Стерти неможливо",
         names("NewGrpFirmAction", "EditGrpFirmAction", "DeleteGrpFirmAction", "ExportGrpFirmAction")},
        {"FirmHistoryGrpGB", "FIRM_HIS", false, "TG_FIRM_HISTORY_GRP_N",
         "На вибрані групи є посилання серед історії фірм. Стерти неможливо",
         names("NewFirmHistoryGrpAction", "EditFirmHistoryGrpAction", "DeleteFirmHistoryGrpAction",
               "ExportFirmHistoryGrpAction")},
        {"TovarGrpGB", "TOVAR", true, "TG_TOVAR_GRP_N", "На вибрані групи є посилання серед товарів. Стерти неможливо",
         names("NewGrpTovarAction", "EditGrpTovarAction", "DeleteGrpTovarAction", "ExportGrpTovarAction")},
        {"TovarCatGrpGB", "TOVAR_CAT", true, "TG_TOVAR_CAT_GRP_N",
         "На вибрані групи є посилання серед категорій товарів. Стерти неможливо",
         names("NewGrpTovarCatAction", "EditGrpTovarCatAction", "DeleteGrpTovarCatAction", "ExportGrpTovarCatAction")},
    };
    return defs;
}

// Builds the tree query for one table: all group columns plus a count of the records in the ids
// GET_GRPS returns for the group. Each variant ends in the same FROM and WHERE part; the firm
// history one spells it out in full, so a change to the shared tail must be repeated there.
QString treeSql(const QString& table)
{
    const QString tail = QStringLiteral(
        " FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' WHERE "
        "(((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND (G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY "
        "G_SNAME COLLATE WIN1251_UA, G_KEY_ID");
    // COUNT works on the firm's key, so link rows for which the LEFT JOIN finds no firm add
    // nothing. The count is of joined rows: a firm linked to two of the returned groups adds 2.
    // :F_IS_DELETED is set by the constructor for this table alone.
    if (table == QLatin1String("FIRM"))
        return QStringLiteral(" SELECT G.*, TG.*, (SELECT COUNT(F.F_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN "
                              "TBL_GRP TG ON TG.TG_GRP_ID= GS.S_ID AND TG.TG_MASTER_TABLE='FIRM' LEFT JOIN FIRM F ON "
                              "(F.F_KEY_ID= TG.TG_MASTER_ID) WHERE F.F_IS_DELETED=:F_IS_DELETED) AS TG_FIRM_GRP_N") +
               tail;
    // History records hold their group in FH_GRP_ID, so they are counted straight from FIRM_HIS
    // without going through the link table TBL_GRP.
    if (table == QLatin1String("FIRM_HIS"))
        return QStringLiteral(" SELECT G.*, TG.*, (SELECT COUNT(FH.FH_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN "
                              "FIRM_HIS FH ON (FH.FH_GRP_ID= GS.S_ID) WHERE  ((FH_F_ID=:F_KEY_ID) OR (:FILTER_FF_KEY_ID "
                              "= -1))) AS TG_FIRM_HISTORY_GRP_N FROM GRP G  LEFT JOIN TBL_GRP TG  ON "
                              "TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' WHERE (((G.G_PERIOD_ID=:G_PERIOD_ID) "
                              "OR (G.G_MF_ID=:G_MF_ID))  AND (G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, "
                              "G_KEY_ID");
    // Counts goods through their links in TBL_GRP, like the firms. The inner TG is a separate
    // alias that hides the outer TG within the subquery, so the link row read there is that of the
    // goods, not of the group.
    if (table == QLatin1String("TOVAR"))
        return QStringLiteral(" SELECT G.*, TG.*, (SELECT COUNT(TV.TV_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN "
                              "TBL_GRP TG ON TG.TG_GRP_ID= GS.S_ID AND TG.TG_MASTER_TABLE='TOVAR' LEFT JOIN TOVAR TV ON "
                              "(TV.TV_KEY_ID= TG.TG_MASTER_ID)  where  ((TV.TV_IS_ZAKAZ=:TV_IS_ZAKAZ) OR "
                              "(:FILTER_FTV_IS_ZAKAZ = -1)))  AS TG_TOVAR_GRP_N") +
               tail;
    // Reached for any table not matched above, in practice TOVAR_CAT. The IN form counts a
    // category once even when it is linked to several of the returned groups, unlike the joins
    // used for firms and goods.
    return QStringLiteral(" SELECT G.*, TG.*, (SELECT COUNT(TC.TC_KEY_ID) FROM TOVAR_CAT TC  WHERE TC.TC_KEY_ID IN "
                          "(SELECT TG.TG_MASTER_ID FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM "
                          "GET_GRPS(G.G_KEY_ID)))  AND (TG.TG_MASTER_TABLE=:G_MASTER_TABLE))) AS TG_TOVAR_CAT_GRP_N") +
           tail;
}

// Section and entry names under which CreateDefaultTemplates() keeps the last template folder in
// the profile. The texts are the storage keys themselves: reword one and the folder remembered so
// far is no longer found.
const QString kLastValues = QStringLiteral("Останні значення");
const QString kTemplateFolderKey = QStringLiteral("Останні: каталог шаблонів за умовчанням");

// What uses the set-up records of the keys, as the refusal names it; empty when nothing does.
QString SetupRecordUses(const SetupDef& def, const QString& keys)
{
    // The keys go into the query as text, so only whole numbers parted by commas, such as "12, 7",
    // get that far. Any other text, an empty one too, and a list without uses end in an empty
    // answer before a query is run.
    static const QRegularExpression keyList(QStringLiteral("^\\s*\\d+(\\s*,\\s*\\d+)*\\s*$"));
    if (def.uses.isEmpty() || !keyList.match(keys).hasMatch()) return QString();
    // Limits the names in a message, not the search: all rows are still counted.
    constexpr int kNamed = 10;
    QStringList lines;
    for (const SetupUse& use : def.uses) {
        auto q = D1->NewQuery();
        // The arguments are filled in with a single call, so a percent sign followed by a digit
        // inside a substituted text isn't taken for a placeholder. ORDER BY 1 sorts by the name
        // expression, which makes the names shown the first ones in order.
        q->setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4) ORDER BY 1")
                      .arg(QString::fromUtf8(use.name), QString::fromLatin1(use.table), QString::fromLatin1(use.column), keys));
        q->open();
        QStringList names;
        int rows = 0;
        // Runs to the end of the result although names stop being collected at the limit, because
        // the total is needed below. With 14 rows, names holds 10 and rows is 14.
        for (; !q->eof(); q->next(), ++rows)
            if (names.size() < kNamed) names << QStringLiteral("«") + q->field(0).asString().trimmed() + QStringLiteral("»");
        q->close();
        if (rows == 0) continue;
        QString line = QString::fromUtf8(use.kind) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        // Added just when names were left out. In the case of 14 rows the line shows ten names and
        // then "… (усього 14)"; with exactly 10 rows it shows them all and no total.
        if (rows > names.size()) line += QStringLiteral(" … (усього %1)").arg(rows);
        lines << line;
    }
    // An empty text means that no row uses the records, and DeleteSetupRecords() takes it as leave
    // to go on.
    if (lines.isEmpty()) return QString();
    return QStringLiteral("Вибрані записи «%1» використовують:\r\n").arg(QString::fromUtf8(def.editorCaption)) +
           lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nСтерти неможливо: спершу виберіть їм інші або зітріть їх.");
}

} // namespace

// An action that depends on an editor being registered. UpdateActions() uses the class to decide
// between the normal tooltip and the hint; whether the action is enabled is decided separately, by
// the condition given to addAction.
struct EditorAction {
    QAction* action;
    QString editorClass;
    QString hint;
    // True when the action needs just the editor's opener, which is looked up with HasEditor();
    // false when it needs the set-up editor itself, looked up with HasSetupEditor(). The open
    // action sets it, new and copy don't.
    bool openerOnly = false;
};

struct PeriodLists::Private {
    // Run-time side of one ListDef. The pointers are filled step by step in the constructor: query
    // and menu first, then the actions, the panel last. Code that can run earlier has to allow for
    // a null panel.
    struct Entry {
        ListDef def;
        db::Query* query = nullptr;
        TDocListGridForm* panel = nullptr;
        QMenu* menu = nullptr;
        // The action given to the panel as its edit action. It needn't edit: for icons it is the
        // import, for e-mail templates the window with all of them. It stays null for the goods
        // kinds.
        QAction* editAction = nullptr;
    };
    TOptionsForm* form = nullptr;
    // Points to the caller's settings, which therefore must outlive this object. Actions read them
    // when they run and so see later changes.
    const core::SettingsList* settings = nullptr;
    // Plain pointers for lookup by box name; ownership lies in the list below. The shared pointers
    // keep an Entry at one address when that list grows, and the actions' lambdas depend on it
    // because they capture that address.
    QHash<QString, Entry*> lists;
    QList<std::shared_ptr<Entry>> owned;
    QHash<QString, directories::GroupTreePanel*> trees;
    QList<QAction*> actions;
    QList<EditorAction> editorActions;

    int period() const { return settings->value(QStringLiteral("PD_KEY_ID")).toInt(); }
    Entry* entry(const QString& box) const { return lists.value(box); }
    // Number of selected rows, or 1 while the list or its panel doesn't exist, so the absence of a
    // panel alone doesn't fail the "exactly one row" conditions. Those that need a real record
    // also check the key or the rows.
    int selected(const QString& box) const
    {
        Entry* e = entry(box);
        return e && e->panel ? e->panel->SelectedCount() : 1;
    }
    // Gives 0 for an unknown box, a closed query or an empty list, before a field is touched.
    // Callers treat any value not above 0 as "no record", and an editor opened with 0 gets no
    // existing key.
    int currentKey(const QString& box, const QString& column) const
    {
        Entry* e = entry(box);
        if (!e || !e->query || !e->query->isOpen() || e->query->isEmpty()) return 0;
        return e->query->field(column).asInteger();
    }
    // The selected rows' values of one column as a single text. It serves for keys, which go on to
    // delete or regroup calls, and for names, which are shown in the confirmation questions.
    QString selectedKeys(const QString& box, const QString& column) const
    {
        Entry* e = entry(box);
        return e && e->panel ? e->panel->GetSelectedKeys(column) : QString();
    }
};

PeriodLists::PeriodLists(TOptionsForm* form, const core::SettingsList& settings,
                         const QHash<QString, QGroupBox*>& boxes)
    : QObject(form), d(std::make_unique<Private>())
{
    d->form = form;
    d->settings = &settings;
    // Read once: the list queries below are opened with this value. The actions call period()
    // again, so if the settings moved to another period, the open lists would still show this one.
    const QString period = QString::number(d->period());

    // Action helper: the action belongs to the dialog and stands in the list's menu.
    const auto addAction = [this](Private::Entry* e, QMenu* menu, const QString& name, const QString& caption,
                                  const QString& hint, const QString& code, unsigned kinds,
                                  std::function<void()> run, std::function<bool()> extra = {}) {
        auto* a = new QAction(caption, d->form);
        a->setObjectName(name);
        if (!hint.isEmpty()) a->setToolTip(hint);
        d->form->addAction(a);
        if (menu) menu->addAction(a);
        // With kinds 0 no right is asked for and extra alone decides; without extra the action
        // stays enabled. The count and the query are fetched through lambdas because the panel
        // doesn't exist yet at this point, and they read the Entry at the moment of the check.
        if (kinds)
            core::SetActionRight(
                a, code, kinds, [e] { return e && e->panel ? e->panel->SelectedCount() : 1; },
                [e]() -> const db::Query* { return e ? e->query : nullptr; }, std::move(extra));
        else core::SetActionUpdate(a, extra ? std::move(extra) : [] { return true; });
        // Wraps the command so that all actions are refreshed after it: a delete may have emptied
        // the list, and an edit or import may have filled it.
        core::SetActionExecute(a, [this, run = std::move(run)] {
            run();
            UpdateActions();
        });
        // UpdateActions() reaches an action only through this list, so one created without this
        // helper must be added by hand, as the group menu's action below is.
        d->actions << a;
        return a;
    };
    // Makes a condition for one box: its query is open and has rows. The Entry is looked up at
    // each check, not when the condition is made.
    const auto rows = [this](const QString& box) {
        return [this, box] {
            Private::Entry* e = d->entry(box);
            return e && e->query && e->query->isOpen() && !e->query->isEmpty();
        };
    };
    const auto connected = [] { return D1 && D1->IsConnected(); };

    for (const ListDef& def : listDefs(period)) {
        QGroupBox* box = boxes.value(def.box);
        // A box the form doesn't have gets no Entry and no query is run for it. Panel() and
        // Query() then return null for its name.
        if (!box) continue;
        auto e = std::make_shared<Private::Entry>();
        e->def = def;
        d->owned << e;
        d->lists.insert(def.box, e.get());
        Private::Entry* entry = e.get();
        e->query = D1->CreateQuery(form, def.dataSource);
        // Takes the values before the names, the reverse of their order in ListDef. The query is
        // opened before the panel is made, since SetupListGrid() receives it.
        D1->OpenQuerySql(*e->query, def.sql, true, {}, {}, 0, QString(), def.paramValues, def.paramNames);
        e->menu = new QMenu(form);
        e->menu->setObjectName(def.box + QStringLiteral("PopupMenu"));
        const QString b = def.box;
        const QString code = def.table;

        if (b == QLatin1String("TovarCatGB")) {
            addAction(entry, e->menu, QStringLiteral("NewTovarCatAction"), QStringLiteral("Нова"), {}, code,
                      core::akNew, [this] { NewCategory(false); });
            // A copy makes a new record from an existing one, so it asks for both rights and for
            // exactly one selected row.
            addAction(entry, e->menu, QStringLiteral("CopyTovarCatAction"), QStringLiteral("Копія"), {}, code,
                      core::akNew | core::akEdit, [this] { NewCategory(true); },
                      [this] { return d->selected(QStringLiteral("TovarCatGB")) == 1; });
            e->editAction = addAction(entry, e->menu, QStringLiteral("EditTovarCatAction"), QStringLiteral("Редагувати"),
                                      {}, code, core::akEdit, [this] { EditCategory(); },
                                      [this] { return d->selected(QStringLiteral("TovarCatGB")) == 1; });
            addAction(entry, e->menu, QStringLiteral("DeleteTovarCatAction"), QStringLiteral("Стерти"), {}, code,
                      core::akDelete, [this] { DeleteCategories(); }, rows(b));
            e->menu->addSeparator();
            addAction(entry, e->menu, QStringLiteral("CopyColumnTovarCatAction"), QStringLiteral("Копія до колонки"),
                      {}, code, core::akSelect | core::akSave, [this] { CopyCategoryColumn(); });
            // The submenu's own entry is an action of QMenu and doesn't come from addAction(), so
            // its right and its place in the actions list are set by hand. Without the latter it
            // would never be refreshed.
            QMenu* group = e->menu->addMenu(QStringLiteral("Групові дії"));
            group->setObjectName(QStringLiteral("GTovarCatMenu"));
            QAction* g = group->menuAction();
            g->setObjectName(QStringLiteral("GTovarCatAction"));
            core::SetActionRight(
                g, code, core::akGroupChange, [entry] { return entry->panel ? entry->panel->SelectedCount() : 1; },
                [entry]() -> const db::Query* { return entry->query; }, rows(b));
            d->actions << g;
            QAction* all = addAction(entry, group, QStringLiteral("GSelectAllTovarCatAction"),
                                     QStringLiteral("Вибрати всі"), {}, code, core::akGroupChange, [this] {
                                         if (auto* p = Panel(QStringLiteral("TovarCatGB"))) p->SelectAllRows();
                                     }, rows(b));
            addAction(entry, group, QStringLiteral("GAddGrpTovarCatAction"), QStringLiteral("Додати до групи"), {}, code,
                      core::akGroupChange, [this] {
                          // Keys and current row are read before the groups change, since
                          // reopening the list afterwards builds its rows anew. The saved key then
                          // puts the cursor back on the same category.
                          const QString keys = d->selectedKeys(QStringLiteral("TovarCatGB"), QStringLiteral("TC_KEY_ID"));
                          const int key = d->currentKey(QStringLiteral("TovarCatGB"), QStringLiteral("TC_KEY_ID"));
                          D2->AddToGroups(QStringLiteral("TOVAR_CAT"), d->period(), keys, 0, *d->settings);
                          D1->ReopenAndLocate(QStringLiteral("TC_KEY_ID"), key, true, Query(QStringLiteral("TovarCatGB")));
                      }, rows(b));
            addAction(entry, group, QStringLiteral("GDelGrpTovarCatAction"), QStringLiteral("Видалити з групи"), {}, code,
                      core::akGroupChange, [this] {
                          const QString keys = d->selectedKeys(QStringLiteral("TovarCatGB"), QStringLiteral("TC_KEY_ID"));
                          const int key = d->currentKey(QStringLiteral("TovarCatGB"), QStringLiteral("TC_KEY_ID"));
                          D2->RemoveFromGroups(QStringLiteral("TOVAR_CAT"), keys, *d->settings);
                          D1->ReopenAndLocate(QStringLiteral("TC_KEY_ID"), key, true, Query(QStringLiteral("TovarCatGB")));
                      }, rows(b));
            addAction(entry, group, QStringLiteral("GClearGrpTovarCatAction"), QStringLiteral("Видалити з усіх груп"), {},
                      code, core::akGroupChange, [this] { ClearCategoryGroups(); }, rows(b));
            // Adding an action that the menu already holds moves it to the end, so "Вибрати всі"
            // was created first but stands last in the submenu.
            group->addAction(all);
            e->menu->addSeparator();
            addAction(entry, e->menu, QStringLiteral("ExportTovarCatAction"), QStringLiteral("Експорт"), {}, code,
                      core::akExport, [this] {
                          D1->ExportListGrid(Panel(QStringLiteral("TovarCatGB")), core::TableCaption(QStringLiteral("TOVAR_CAT")),
                                             *d->settings);
                      }, [r = rows(b)] { return r() && TD1::HasExportDialog(); });
        } else if (b == QLatin1String("IconGB")) {
            // Import is allowed whenever the database is connected, not when the list has rows: an
            // empty icon list is just the case in which it is needed. It also stands in as this
            // list's edit action.
            e->editAction = addAction(entry, e->menu, QStringLiteral("ImportIconAction"), QStringLiteral("Імпорт"),
                                      QStringLiteral("Імпорт іконок з каталогу"), code, core::akSelect,
                                      [this] { ImportIcons(); }, connected);
            addAction(entry, e->menu, QStringLiteral("ExportIconAction"), QStringLiteral("Експортувати"),
                      QStringLiteral("Експортувати всі іконки до каталогу"), code, core::akSelect,
                      [this] { ExportIcons(); }, connected);
            e->menu->addSeparator();
            addAction(entry, e->menu, QStringLiteral("DeleteIconAction"), QStringLiteral("Стерти"),
                      QStringLiteral("Стерти вибрані іконки"), code, core::akDelete, [this] { DeleteIcons(); }, rows(b));
            addAction(entry, e->menu, QStringLiteral("EmptyIconAction"), QStringLiteral("Очистити"),
                      QStringLiteral("Стерти всі іконки програми"), code, core::akDelete, [this] { EmptyIcons(); },
                      rows(b));
        } else if (b == QLatin1String("FieldGB")) {
            // Ctrl+N here means creating the default fields. The shortcut works within the list's
            // own box only, because the loop below moves it there.
            QAction* a = addAction(entry, e->menu, QStringLiteral("CreateDefFieldAction"),
                                   QStringLiteral("Створити за умовчанням"), {}, code, core::akNew,
                                   [this] { CreateDefaultFields(); });
            a->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(entry, e->menu, QStringLiteral("ExportFieldAction"), QStringLiteral("Експорт списку"), {}, code,
                      core::akExport, [this] {
                          D1->ExportListGrid(Panel(QStringLiteral("FieldGB")), core::TableCaption(QStringLiteral("FIELDS")),
                                             *d->settings);
                      }, [r = rows(b)] { return r() && TD1::HasExportDialog(); });
        } else if (b == QLatin1String("ShablonDefGB")) {
            // Copy, edit and delete of default templates pass kinds 0, so this test for a current
            // record alone decides whether they are enabled. Export does ask for a right.
            const auto one = [this] { return d->currentKey(QStringLiteral("ShablonDefGB"), QStringLiteral("SH_KEY_ID")) > 0; };
            // The number given to EditDefaultTemplate() is its mode: 0 new, 1 edit, 2 copy.
            addAction(entry, e->menu, QStringLiteral("NewShablonDefAction"), QStringLiteral("Новий"), {}, code, 0,
                      [this] { EditDefaultTemplate(0); });
            addAction(entry, e->menu, QStringLiteral("CopyShablonDefAction"), QStringLiteral("Копія"), {}, code, 0,
                      [this] { EditDefaultTemplate(2); }, one);
            e->editAction = addAction(entry, e->menu, QStringLiteral("EditShablonDefAction"),
                                      QStringLiteral("Редагувати"), {}, code, 0, [this] { EditDefaultTemplate(1); }, one);
            addAction(entry, e->menu, QStringLiteral("DeleteShablonDefAction"), QStringLiteral("Стерти"), {}, code, 0,
                      [this] {
                          D2->DeleteToBin(Query(QStringLiteral("ShablonDefGB")), QStringLiteral("SHABLON"), true, false,
                                          *d->settings,
                                          d->selectedKeys(QStringLiteral("ShablonDefGB"), QStringLiteral("SH_KEY_ID")),
                                          QStringLiteral("SH_KEY_ID"));
                      }, one);
            e->menu->addSeparator();
            addAction(entry, e->menu, QStringLiteral("CreateShablonDefAction"), QStringLiteral("За умовчанням"),
                      QStringLiteral("Створити за умовчанням список шаблонів"), code, 0,
                      [this] { CreateDefaultTemplates(); });
            addAction(entry, e->menu, QStringLiteral("ExportShablonDefAction"), QStringLiteral("Експорт списку"), {},
                      code, core::akExport, [this] {
                          D1->ExportListGrid(Panel(QStringLiteral("ShablonDefGB")), QStringLiteral("SHABLON"), *d->settings);
                      }, [r = rows(b)] { return r() && TD1::HasExportDialog(); });
        } else if (b == QLatin1String("EmailDefGB")) {
            // Opens the shared e-mail template editing for the period. It is enabled only while
            // connected and when a list window of class TListSendEmailForm can be found.
            e->editAction = addAction(
                entry, e->menu, QStringLiteral("OpenEmailAction"), QStringLiteral("Шаблони повідомлень"), {}, code,
                core::akSelect,
                [this] {
                    D2->EditEmailTemplates(QStringLiteral("Шаблони повідомлень"), Query(QStringLiteral("EmailDefGB")),
                                           *d->settings, d->period());
                },
                [connected] {
                    return connected() && framework::FindListWindow(QStringLiteral("TListSendEmailForm")) != nullptr;
                });
        } else if (const SetupDef* def = setupDef(b)) {
            // From here to the end of the branch def is the SetupDef, which hides the ListDef of
            // the loop; box name and rights code were copied before and still belong to the list.
            // All set-up lists share this code, and the suffix makes their action names differ, as
            // in "NewCadFontAction".
            const QString cls = QString::fromLatin1(def->editor);
            const QString suffix = QString::fromLatin1(def->suffix);
            const QString hint = missingEditorHint(*def);
            // Asked at every refresh, so an editor registered after the dialog was opened enables
            // its actions at the next one.
            const auto there = [cls] { return framework::HasSetupEditor(cls); };
            // Requires one selected row and a key above 0 on the current row. The first half alone
            // isn't enough, since a list without a panel counts as one selected row.
            const auto oneRow = [this, b] {
                return d->selected(b) == 1 && d->currentKey(b, QString::fromLatin1(setupDef(b)->key)) > 0;
            };
            // Without its editor an action says which one it waits for.
            const auto needsEditor = [this, hint, cls](QAction* a) { d->editorActions << EditorAction{a, cls, hint}; };
            // The keys of every list: Ctrl+N, Ctrl+D, Ctrl+O and Ctrl+Del, in this list's box.
            QAction* created = addAction(entry, e->menu, QStringLiteral("New%1Action").arg(suffix),
                                         QString::fromUtf8(def->newCaption), {}, code, core::akNew,
                                         [this, b] { NewSetupRecord(b); }, there);
            created->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
            needsEditor(created);
            // Lists without copyFields, the two layouts, get no copy action: there is nothing that
            // says which keys to empty.
            if (!def->copyFields.isEmpty()) {
                QAction* copied = addAction(entry, e->menu, QStringLiteral("Copy%1Action").arg(suffix),
                                            QStringLiteral("Копія"), {}, code, core::akNew | core::akEdit,
                                            [this, b] { CopySetupRecord(b); },
                                            [there, oneRow] { return there() && oneRow(); });
                copied->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
                needsEditor(copied);
            }
            // "Відкрити" needs only the editor's opener.
            e->editAction = addAction(entry, e->menu, QStringLiteral("Edit%1Action").arg(suffix),
                                      QStringLiteral("Відкрити"), {}, code, core::akEdit,
                                      [this, b] { OpenSetupRecord(b); },
                                      [cls, oneRow] { return framework::HasEditor(cls) && oneRow(); });
            e->editAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
            d->editorActions << EditorAction{e->editAction, cls, hint, true};
            // Deleting needs no editor, so the action depends on the right and on the list having
            // rows, and it gets no missing-editor hint.
            addAction(entry, e->menu, QStringLiteral("Delete%1Action").arg(suffix), QStringLiteral("Стерти"), {}, code,
                      core::akDelete, [this, b] { DeleteSetupRecords(b); }, rows(b))
                ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
            if (b == QLatin1String("StandLayoutGB")) {
                e->menu->addSeparator();
                // Only stand layouts are opened under a lock, so only they have an action to
                // release it. The list is reopened when the unlocking succeeded, and the cursor
                // returns to the same layout.
                addAction(entry, e->menu, QStringLiteral("UnlockStandLayoutAction"), QStringLiteral("Розблокувати"), {},
                          code, core::akEdit, [this] {
                              const int key = d->currentKey(QStringLiteral("StandLayoutGB"), QStringLiteral("SL_KEY_ID"));
                              if (key > 0 && D2->UnlockStandLayout(key, *d->settings))
                                  D1->ReopenAndLocate(QStringLiteral("SL_KEY_ID"), key, true,
                                                      Query(QStringLiteral("StandLayoutGB")));
                          }, oneRow);
            }
        }

        // Several lists share a page: a list's keys act in its own box, where the focus is.
        for (QAction* a : e->menu->actions()) {
            // Only the menu's own entries are looked at, not those of a submenu. An action with a
            // key leaves the form and joins the box: with several lists on a page, Ctrl+N held by
            // the form would belong to more than one action, and Qt runs none of them when a
            // shortcut is ambiguous.
            if (a->shortcut().isEmpty()) continue;
            d->form->removeAction(a);
            box->addAction(a);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }

        // Three parallel lists for SetupListGrid(), where position i in each describes the same
        // column.
        QStringList fields, captions;
        QList<int> widths;
        for (const Col& c : def.columns) {
            fields << QString::fromLatin1(c.field);
            captions << QString::fromUtf8(c.caption);
            widths << c.width;
        }
        // Created last, because SetupListGrid() takes the query, the menu and the edit action made
        // above. From now on the actions' conditions see the real number of selected rows.
        e->panel = new TDocListGridForm(box);
        e->panel->setObjectName(def.box + QStringLiteral("Panel"));
        // The goods kinds are only shown: no menu.
        QMenu* menu = def.box == QLatin1String("TovarKindGB") ? nullptr : e->menu;
        e->panel->SetupListGrid(box, fields, captions, widths, menu, e->query, e->editAction, nullptr, def.panelTable,
                                def.keyColumn, def.activeColumn, def.multiSelect, def.hint, true, &settings);
        // An e-mail template's kind as the menu names it; the template keeps the table's code.
        if (def.box == QLatin1String("EmailDefGB"))
            e->panel->Model()->showTableCaptions(QStringLiteral("ET_TYPE"));
        // Moving to another row or changing the selection alters what the conditions return, so
        // both signals lead to a refresh.
        connect(e->panel, &TDocListGridForm::currentRowChanged, this, &PeriodLists::UpdateActions);
        connect(e->panel, &TDocListGridForm::selectionChanged, this, &PeriodLists::UpdateActions);
        box->setMinimumHeight(200);
    }

    for (const TreeDef& t : treeDefs()) {
        QGroupBox* box = boxes.value(QString::fromLatin1(t.box));
        if (!box) continue;
        directories::GroupTreeDef def;
        def.table = QString::fromLatin1(t.table);
        def.treeSql = treeSql(def.table);
        def.countColumn = QString::fromLatin1(t.countColumn);
        def.paramNames = QStringList{QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")};
        // Period 0 stands for groups shared by all periods. The value is used twice, as the
        // panel's period and as :G_PERIOD_ID in the tree query, and the two have to agree.
        def.periodId = t.ownPeriod ? d->period() : 0;
        def.paramValues = QStringList{def.table, QString::number(def.periodId)};
        // Only the firms' query contains :F_IS_DELETED. The value 0 leaves deleted firms out of
        // the count, so they don't count as references to a group.
        if (def.table == QLatin1String("FIRM")) {
            def.paramNames << QStringLiteral("F_IS_DELETED");
            def.paramValues << QStringLiteral("0");
        }
        def.referencedMessage = QString::fromUtf8(t.message);
        def.actionNames = t.actionNames;
        def.actionCaptions = QStringList{QStringLiteral("Нова група"), QStringLiteral("Редагувати групу"),
                                         QStringLiteral("Стерти групу"), QStringLiteral("Експорт списку")};
        def.copyAnyTable = true;
        auto* panel = new directories::GroupTreePanel(form, box, def, settings, 0);
        panel->Tree()->setObjectName(QString::fromLatin1(t.box) + QStringLiteral("Tree"));
        d->trees.insert(QString::fromLatin1(t.box), panel);
        box->setMinimumHeight(200);
    }
    // The first refresh waits until all lists and trees exist; before that the conditions would
    // have been checked without panels.
    UpdateActions();
}

// Defined here and not in the class, because the unique pointer's deleter needs the complete
// Private, which is known only in this source.
PeriodLists::~PeriodLists() = default;

// Null when the dialog has no list under that name. The group trees aren't found this way; Tree()
// looks them up in a separate table.
TDocListGridForm* PeriodLists::Panel(const QString& box) const
{
    Private::Entry* e = d->entry(box);
    return e ? e->panel : nullptr;
}

db::Query* PeriodLists::Query(const QString& box) const
{
    Private::Entry* e = d->entry(box);
    return e ? e->query : nullptr;
}

TGrpListTreeForm* PeriodLists::Tree(const QString& box) const
{
    directories::GroupTreePanel* p = d->trees.value(box);
    return p ? p->Tree() : nullptr;
}

// Runs after each command made by addAction, on row and selection changes, and once at the end of
// the constructor. It may be called at any time, as it only sets states and tooltips and moves no
// data.
void PeriodLists::UpdateActions()
{
    core::UpdateActions(d->actions);
    // An action whose editor can't be found shows the hint naming it; otherwise the tooltip is its
    // own caption. The test differs by action: the open command needs an opener, new and copy need
    // a set-up editor.
    for (const EditorAction& a : d->editorActions)
        a.action->setToolTip((a.openerOnly ? framework::HasEditor(a.editorClass)
                                           : framework::HasSetupEditor(a.editorClass))
                                 ? a.action->text()
                                 : a.hint);
    for (directories::GroupTreePanel* p : d->trees) p->UpdateActions();
}

// --- goods categories --------------------------------------------------------------------

void PeriodLists::NewCategory(bool copy)
{
    const QString box = QStringLiteral("TovarCatGB");
    TTovarCatForm form(d->form);
    form.OpenCategory(Query(box), copy ? d->currentKey(box, QStringLiteral("TC_KEY_ID")) : 0, *d->settings);
    form.NewCategory();
    core::execModal(form);
}

void PeriodLists::EditCategory()
{
    const QString box = QStringLiteral("TovarCatGB");
    const int key = d->currentKey(box, QStringLiteral("TC_KEY_ID"));
    // The list may have no current row; the form is then not opened at all, as key 0 would mean a
    // new category.
    if (key <= 0) return;
    TTovarCatForm form(d->form);
    form.OpenCategory(Query(box), key, *d->settings);
    core::execModal(form);
}

// Works in three steps: look for rows that refer to the selected categories, refuse with a message
// if there are any, and otherwise ask and pass the keys to DeleteToBin(). The names are read just
// for the question.
void PeriodLists::DeleteCategories()
{
    const QString box = QStringLiteral("TovarCatGB");
    const QString keys = d->selectedKeys(box, QStringLiteral("TC_KEY_ID"));
    const QString names = d->selectedKeys(box, QStringLiteral("TC_SNAME"));
    if (keys.isEmpty()) return;
    // Each entry is a table with the column in which it stores a category key, and the start of
    // the refusal; the number found and the closing words are added to it. A further table that
    // refers to categories needs an entry here.
    static const struct {
        const char* table;
        const char* column;
        const char* message;
    } kUses[] = {
        {"DOC_TOVAR", "TT_CAT_ID", "На вибрані категорії є посилання серед товарів документів: "},
        {"TOVAR", "TV_CAT_ID", "На вибрані категорії є посилання серед каталогу товарів: "},
        {"SCHETIN", "SIN_CAT_ID", "На вибрані категорії є посилання серед вхідних рахунків: "},
        {"OPLATA", "OP_CAT_ID", "На вибрані категорії є посилання серед оплат: "},
    };
    QString message;
    for (const auto& use : kUses) {
        const int n = D1->CountRecords(QString::fromLatin1(use.table), QStringLiteral("*"), {keys},
                                       {QString::fromLatin1(use.column)});
        if (n > 0) message = QString::fromUtf8(use.message) + QString::number(n) + QStringLiteral(". Стерти неможливо");
    }
    if (!message.isEmpty()) {
        core::messageDlg(message, core::MsgKind::Warning, core::mbOK);
        return;
    }
    if (core::messageDlg(QStringLiteral("Стерти вибрані категорії: ") + names + QLatin1Char('?'),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    D2->DeleteToBin(Query(box), QStringLiteral("TOVAR_CAT"), true, true, *d->settings, keys, QStringLiteral("TC_KEY_ID"));
}

void PeriodLists::CopyCategoryColumn()
{
    // Hands the selected keys and the list's query to the form, which does the rest; nothing is
    // read back here after it closes.
    const QString box = QStringLiteral("TovarCatGB");
    TTovarCatCopyColForm form(d->form);
    form.SetCategories(d->selectedKeys(box, QStringLiteral("TC_KEY_ID")), Query(box));
    core::execModal(form);
}

// Removes the links of the selected categories to all groups, not just to one, by deleting their
// rows in TBL_GRP. The categories and the groups themselves stay. The current key is read first so
// that the reopened list can return to it.
void PeriodLists::ClearCategoryGroups()
{
    const QString box = QStringLiteral("TovarCatGB");
    const QString keys = d->selectedKeys(box, QStringLiteral("TC_KEY_ID"));
    if (keys.isEmpty()) return;
    const int key = d->currentKey(box, QStringLiteral("TC_KEY_ID"));
    // The length of an IN list varies, so the keys are joined into the text and not bound as a
    // parameter; RequireIntegerList() stands between the selection and the SQL for that reason.
    D1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE='TOVAR_CAT' AND TG_MASTER_ID IN (") +
                          core::RequireIntegerList(keys) + QLatin1Char(')'),
                      {}, {}, true);
    D1->ReopenAndLocate(QStringLiteral("TC_KEY_ID"), key, true, Query(box));
}

// --- icons ---------------------------------------------------------------------------------

QByteArray PeriodLists::IconToBitmap(const QString& fileName)
{
    QImageReader reader(fileName, "ico");
    QImage chosen;
    const int count = reader.imageCount();
    // At least one read is tried even if the reader reports no pictures. A later picture that
    // can't be read is skipped, but if the first one fails the whole file counts as unreadable.
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image;
        if (!reader.read(&image) || image.isNull()) {
            if (i == 0) return {};
            continue;
        }
        if (chosen.isNull()) chosen = image;
        if (image.width() == 16 && image.height() == 16) {
            chosen = image;
            break;
        }
    }
    if (chosen.isNull()) return {};
    // RGB32 has no transparency, so the white fill becomes the background wherever the icon is
    // transparent. The picture is drawn from the top left corner without scaling; of a larger one
    // the part within 16 by 16 is kept.
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        // The inner block ends the painter before the bitmap is saved, so the drawing is finished
        // and the image no longer in use by a paint device.
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, chosen);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "BMP")) return {};
    return bytes;
}

// Asks for a folder, collects its .bmp and .ico files including those in subfolders, and asks
// again with the number found. An empty folder name, no files, or a "no" ends it before anything
// is written.
void PeriodLists::ImportIcons()
{
    QString folder;
    D1->SelectFolder(QStringLiteral("Вибір каталогу для імпорту"),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), folder);
    if (folder.isEmpty()) return;
    QStringList files;
    TD1::FindFilesRecursive(folder, QStringLiteral(".bmp;.ico"), files, true);
    if (files.isEmpty()) return;
    if (core::messageDlg(QStringLiteral("Знайдено ") + QString::number(files.size()) +
                             QStringLiteral(" файлів. Виконати імпорт?"),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    // Also after a file that stopped the import: the rows before it stay and are shown.
    ImportIconFiles(files);
    D1->RefreshDataSet(Query(QStringLiteral("IconGB")));
}

// Writes one TYPES row per file and returns how many were written. A file that no longer exists is
// passed over; the first one that isn't a picture shows a message and ends the run, with the count
// so far as the result.
int PeriodLists::ImportIconFiles(const QStringList& files)
{
    core::ProgressStart(files.size());
    // Ends the progress display on every way out, the early return at a bad file and an exception
    // included.
    auto stop = qScopeGuard([] { core::ProgressStop(); });
    auto q = D1->NewWriteQuery();
    // Prepared once outside the loop; each file sets all five parameters anew, so no value of the
    // previous file is carried over.
    q->setSql(QStringLiteral("INSERT INTO TYPES (TP_PERIOD_ID, TP_CATEGORY, TP_SNAME, TP_IMAGE, TP_USERNAME ) VALUES  "
                             "(:TP_PERIOD_ID, :TP_CATEGORY, :TP_SNAME, :TP_IMAGE, :TP_USERNAME ) "));
    const QString user = D1->GetCurrentUserName(*d->settings);
    int inserted = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.exists()) continue;
        QByteArray image;
        if (info.suffix().toLower() == QLatin1String("ico")) {
            image = IconToBitmap(file);
        } else {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) image = f.readAll();
            // A bitmap is kept as it is, once it reads as one.
            QImage check;
            // The bytes are decoded just as a test and stored unchanged. A file that couldn't be
            // opened leaves them empty and fails the test too, so both cases end in the same
            // message below.
            if (!check.loadFromData(image, "BMP") || check.isNull()) image.clear();
        }
        if (image.isEmpty()) {
            core::messageDlg(QStringLiteral("Файл «") + QDir::toNativeSeparators(file) +
                                 QStringLiteral("» не є зображенням. Імпорт зупинено."),
                             core::MsgKind::Warning, core::mbOK);
            return inserted;
        }
        // Period 0 and category "Images" are the values the icon list's query asks for; a row with
        // others wouldn't show up after the refresh.
        q->setParam(QStringLiteral("TP_PERIOD_ID"), 0);
        q->setParam(QStringLiteral("TP_CATEGORY"), QStringLiteral("Images"));
        // Drops the last four characters, the dot and a three-letter extension: "save.bmp" is
        // stored as "save". The minimum keeps the cut within the name's length, which chopped()
        // requires.
        q->setParam(QStringLiteral("TP_SNAME"), info.fileName().chopped(std::min<qsizetype>(4, info.fileName().size())));
        q->setParamBlob(QStringLiteral("TP_IMAGE"), image);
        q->setParam(QStringLiteral("TP_USERNAME"), user);
        D1->ExecWrite(*q);
        ++inserted;
        core::ProgressStep();
    }
    return inserted;
}

// Writes each icon of the open list to a .bmp file in the chosen folder. The suggested folder is
// created beforehand so that the selection can start in it, and it stays even when the choice is
// cancelled.
void PeriodLists::ExportIcons()
{
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/dev_avo_images");
    QDir().mkpath(start);
    QString folder;
    D1->SelectFolder(QStringLiteral("Експорт іконок до каталогу"), start, folder);
    if (folder.isEmpty()) return;
    db::Query* q = Query(QStringLiteral("IconGB"));
    if (!q || !q->isOpen()) return;
    // Walks through the list's own query, so the export covers the rows the list holds, whatever
    // is selected, and moves its current row along.
    q->first();
    while (!q->eof()) {
        const QString name = core::MakeSafeFileName(q->field(QStringLiteral("TP_SNAME")).asString());
        QString file = QDir(folder).filePath(name + QStringLiteral(".bmp"));
        // A name already taken, by an earlier icon or by a file that was there before, gets the
        // record's key added: a second "save" with key 57 becomes "save_57.bmp".
        if (QFileInfo::exists(file))
            file = QDir(folder).filePath(name + QLatin1Char('_') + q->field(QStringLiteral("TP_KEY_ID")).asString() +
                                         QStringLiteral(".bmp"));
        TD2::SaveBlobToFile(q->field(QStringLiteral("TP_IMAGE")), file);
        q->next();
    }
}

// Deletes the selected icons after a question that lists their names. With no keys selected it
// returns before asking.
void PeriodLists::DeleteIcons()
{
    const QString box = QStringLiteral("IconGB");
    const QString keys = d->selectedKeys(box, QStringLiteral("TP_KEY_ID"));
    const QString names = d->selectedKeys(box, QStringLiteral("TP_SNAME"));
    if (keys.isEmpty()) return;
    if (core::messageDlg(QStringLiteral("Стерти вибрані іконки: ") + names + QLatin1Char('?'),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    D2->DeleteToBin(Query(box), QStringLiteral("TYPES"), true, true, *d->settings, keys, QStringLiteral("TP_KEY_ID"));
}

void PeriodLists::EmptyIcons()
{
    // Goes on only after an explicit yes, so closing the question in another way leaves the icons
    // alone. The deletion goes by category and doesn't look at the selection.
    if (core::messageDlg(QStringLiteral("Очистити весь каталог зображень?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    D1->DeleteRecord(QStringLiteral("TYPES"), {QStringLiteral("TP_CATEGORY")}, {QStringLiteral("Images")}, true, true);
    D1->RefreshDataSet(Query(QStringLiteral("IconGB")));
}

// --- document fields and default templates ---------------------------------------------------

void PeriodLists::CreateDefaultFields()
{
    D1->RewriteFieldsTable(*d->settings);
    D1->RefreshDataSet(Query(QStringLiteral("FieldGB")));
}

// Replaces the default templates with those from a chosen folder. The user confirms first, because
// the existing templates are lost, and then picks the folder, starting at the one remembered in
// the profile or at "files" beside the program.
void PeriodLists::CreateDefaultTemplates()
{
    TDBMemIniFile* ini = D1->ProfileIni();
    const QString fallback = QCoreApplication::applicationDirPath() + QStringLiteral("/files/");
    // The profile can be missing; the program's own folder then serves as the start, and nothing
    // is remembered at the end.
    const QString last = ini ? ini->ReadString(kLastValues, kTemplateFolderKey, fallback) : fallback;
    if (core::messageDlg(QStringLiteral("Всі шаблони будуть стерті і створені стандартні за умовчанням. Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    QString folder;
    D1->SelectFolder(QStringLiteral("Виберіть каталог з шаблонами для всіх типів фірм (data)"), last, folder);
    if (!folder.isEmpty()) {
        const auto value = [this](const char* key) { return d->settings->value(QString::fromUtf8(key)); };
        QString error;
        // The connection details are taken from the settings by their Ukrainian key names. A
        // message appears only if the call fails and also supplies an error text; a failure
        // without text ends quietly.
        if (!D1->InstallDefaultTemplates(value("Сервер Interbase: назва"), value("Сервер Interbase: порт"),
                                         Query(QStringLiteral("ShablonDefGB")), folder,
                                         value("Сервер Interbase: пароль"), value("Сервер Interbase: логін"),
                                         value("Сервер Interbase: шлях"), &error) &&
            !error.isEmpty())
            core::messageDlg(error, core::MsgKind::Error, core::mbOK);
    }
    if (ini) ini->WriteString(kLastValues, kTemplateFolderKey, folder);
}

// Mode 0 makes a new default template, 1 edits the current one, 2 copies it. New ignores the
// current row; the other two need one and return if the list has none. The record is changed after
// OpenTemplate(), which loads it, and before the form is shown.
void PeriodLists::EditDefaultTemplate(int mode)
{
    const QString box = QStringLiteral("ShablonDefGB");
    const int key = mode == 0 ? 0 : d->currentKey(box, QStringLiteral("SH_KEY_ID"));
    if (mode != 0 && key <= 0) return;
    TShablonForm form(d->form);
    form.OpenTemplate(Query(box), key, *d->settings, QString());
    form.HideMasterRadioGroup();
    form.ShowDefaultGroup();
    data::MemDataSet* r = form.Record();
    if (r && mode == 0) {
        // For key 0 the form may have no row yet, so one is appended; if it already holds one,
        // that row is edited and no second is added.
        if (r->isEmpty()) r->append();
        else r->edit();
        // -1 is the mark the list's query asks for in SH_IS_DEF; without it the new template
        // wouldn't be listed among the defaults.
        r->setValue(QStringLiteral("SH_IS_DEF"), -1);
    } else if (r && mode == 2) {
        r->edit();
        // The copy keeps the loaded contents but loses its key and its default code, so it no
        // longer carries the identity of the template it was made from.
        r->setValue(QStringLiteral("SH_KEY_ID"), QVariant());
        r->setValue(QStringLiteral("SH_DEF_CODE"), QVariant());
    }
    core::execModal(form);
}

// --- set-up lists ----------------------------------------------------------------------------

void PeriodLists::NewSetupRecord(const QString& box)
{
    const SetupDef* def = setupDef(box);
    if (!def) return;
    std::unique_ptr<framework::SetupEditor> editor = framework::CreateSetupEditor(QString::fromLatin1(def->editor), d->form);
    if (!editor) return;
    editor->Open(Query(box), 0, *d->settings);
    editor->InitNew(QString::fromLatin1(def->masterTable), d->period());
    editor->ShowModal();
}

// Opens the editor on the current record and empties the keys in its datasets before it is shown,
// so the loaded data stays while its keys are gone. Lists without copyFields return at once.
void PeriodLists::CopySetupRecord(const QString& box)
{
    const SetupDef* def = setupDef(box);
    if (!def || def->copyFields.isEmpty()) return;
    const int key = d->currentKey(box, QString::fromLatin1(def->key));
    if (key <= 0) return;
    std::unique_ptr<framework::SetupEditor> editor = framework::CreateSetupEditor(QString::fromLatin1(def->editor), d->form);
    if (!editor) return;
    editor->Open(Query(box), key, *d->settings);
    const QList<data::MemDataSet*> sets = editor->DataSets();
    // The two lists are matched by position, and the shorter one ends the loop. For a stand
    // template, dataset 0 loses ST_KEY_ID and dataset 1 loses SA_KEY_ID, in all its rows.
    for (int i = 0; i < def->copyFields.size() && i < sets.size(); ++i) {
        if (!sets.at(i)) continue;
        // SetFieldsOnAllRows() takes one value per field name, so as many nulls are made as there
        // are fields.
        QVariantList nulls;
        for (int n = 0; n < def->copyFields.at(i).size(); ++n) nulls << QVariant();
        TD1::SetFieldsOnAllRows(*sets.at(i), def->copyFields.at(i), nulls);
    }
    editor->ShowModal();
}

// Chooses one of three ways to open the current record: history rules and stand layouts have
// methods of their own in D2, all others go through the editor registered for their class. A list
// without a current record does nothing.
void PeriodLists::OpenSetupRecord(const QString& box)
{
    const SetupDef* def = setupDef(box);
    if (!def) return;
    const int key = d->currentKey(box, QString::fromLatin1(def->key));
    if (key <= 0) return;
    if (box == QLatin1String("FirmHistoryDocGB")) D2->EditFirmHistoryDoc(Query(box), QString::number(key), *d->settings);
    // A scheme is changed by one user at a time: it opens under its lock.
    else if (box == QLatin1String("StandLayoutGB")) D2->EditStandLayout(Query(box), key, true, *d->settings);
    else framework::OpenEditor(QString::fromLatin1(def->editor), Query(box), key, *d->settings);
}

// Collects the keys, refuses if other rows use any of the records, and otherwise passes them to
// DeleteToBin(). One used record holds back the whole selection, because the check covers all keys
// together.
void PeriodLists::DeleteSetupRecords(const QString& box)
{
    const SetupDef* def = setupDef(box);
    if (!def) return;
    const QString column = QString::fromLatin1(def->key);
    QString keys = d->selectedKeys(box, column);
    // If the panel reports no selected keys, the current row takes their place, so the command
    // also works on a list with just a cursor on it.
    if (keys.isEmpty()) {
        const int key = d->currentKey(box, column);
        if (key > 0) keys = QString::number(key);
    }
    if (keys.isEmpty()) return;
    if (const QString used = SetupRecordUses(*def, keys); !used.isEmpty()) {
        core::messageDlg(used, core::MsgKind::Warning, core::mbOK);
        return;
    }
    D2->DeleteToBin(Query(box), QString::fromLatin1(def->table), true, false, *d->settings, keys, column);
}


} // namespace users::options
