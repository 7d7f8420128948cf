#include "cad/editor/ListCadIslandForm.h"

#include "cad/editor/CadPrintExportForm.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QAction>

namespace cad {

namespace {

const char kIslandListSql[] =
    "SELECT CI.*, CL.*, CT.*, CH.*, U.U_SNAME, TP3.TP_SNAME AS CI_TYPETP_SNAME, TP4.TP_SNAME AS CI_STATETP_SNAME, "
    "CFM.CF_SNAME AS CT_FONTSTYLEMTEXT, CFA.CF_SNAME AS CT_FONTSTYLEATT FROM CAD_ISLAND CI  LEFT JOIN USERS U ON "
    "(U.U_KEY_ID=CI.CI_MASTER_USER)  LEFT JOIN CAD_LAYOUT CL ON (CL.CL_KEY_ID=CI.CI_LAYOUT_ID)  LEFT JOIN CAD_TEMPLATE "
    "CT ON (CT.CT_KEY_ID=CI.CI_TEMPLATE_ID)  LEFT JOIN CAD_FONT CFM ON (CFM.CF_KEY_ID=CT.CT_MTEXT_STYLE)  LEFT JOIN "
    "CAD_FONT CFA ON (CFA.CF_KEY_ID=CT.CT_ATT_STYLE)  LEFT JOIN CAD_HATCH CH ON (CH.CH_KEY_ID=CI.CI_HATCH_ID)  LEFT "
    "JOIN TYPES TP3 ON (TP3.TP_KEY_ID=CI.CI_TYPE)  LEFT JOIN TYPES TP4 ON (TP4.TP_KEY_ID=CI.CI_STATE)  WHERE "
    "(CI_KEY_ID=:CI_KEY_ID) or (( CI_LAYOUT_ID=:CL_KEY_ID)  AND ((ci.CI_TYPE=:CI_TYPE) OR (:FILTER_FCI_TYPE = -1))  "
    "AND ((ci.CI_STATE=:CI_STATE) OR (:FILTER_FCI_STATE = -1))  AND ((ci.CI_MASTER_USER=:CI_MASTER_USER) OR "
    "(:FILTER_FCI_MASTER_USER = -1)) ) ORDER BY CI_SNAME, CI_KEY_ID";

using directories::ListActionDef;
using namespace core;

const ListActionDef kIslandActions[] = {
    {"SelectIslandAction", "ВИБРАТИ", "Вибрати острів", nullptr, akSelect},
    {"NewIslandAction", "Новий острів", "Створити новий острів", "Ctrl+N", akNew},
    {"EditIslandAction", "Відкрити острів", "Відкрити вибраний острів для зміни", "Ctrl+O", akEdit},
    {"DeleteIslandAction", "Стерти острів", "Стерти вибраний острів", "Ctrl+Del", akDelete},
    {"PrintIslandAction", "Друк острову", "Надрукувати острів", "Ctrl+P", akPrint},
    {"FindIslandAction", "Розширений пошук", "Розширений пошук острову", "Ctrl+F", akFind},
    {"RefreshIslandAction", "Обновити", "Обновити з сервера таблицю островів", "Ctrl+R", akRefresh},
    {"ShowHistoryIslandAction", "Історія", "Показати історію змін острову", "Ctrl+H", akEdit},
    {"ExportIslandAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E", akExport},
    {"GSelectAllIslandAction", "Вибрати всі", nullptr, "Ctrl+A", akGroupChange},
};

} // namespace

TListCadIslandForm::TListCadIslandForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListCadIslandForm"), QStringLiteral("CAD_ISLAND"), QStringLiteral("CI_KEY_ID"),
                         parent)
{
    setObjectName(QStringLiteral("ListCadIslandForm"));
    setWindowTitle(QStringLiteral("CAD острови"));
    SetListSql(QString::fromLatin1(kIslandListSql), QStringLiteral("CadIslandDS"));
    SetColumns({{"CI_SNAME", "Назва", 140},
                {"CI_TYPETP_SNAME", "Тип", 100},
                {"CI_STATETP_SNAME", "Стан", 100},
                {"CI_AREA", "Площа", 60},
                {"CL_SNAME", "Схема", 100},
                {"CT_SNAME", "Шаблон", 100},
                {"CH_SNAME", "Штриховка", 100},
                {"CI_USERNAME", "Змінив К", 70},
                {"CI_CHNG_DDATE", "Змінено", 130},
                {"CI_CRT_DDATE", "Створено", 130}});
    for (const ListActionDef& def : kIslandActions) {
        std::function<void()> run = [] {};
        std::function<bool()> extra;
        if (qstrcmp(def.name, "SelectIslandAction") == 0) run = [this] { SelectCurrent(); };
        else if (qstrcmp(def.name, "NewIslandAction") == 0)
            run = [this] {
                if (!m_plan || !D2 || !TD2::CheckMyFirmReady(Settings())) return;
                core::SettingsList s = Settings();
                s.setValue(QStringLiteral("CL_KEY_ID"), QString::number(m_plan));
                framework::OpenEditor(QStringLiteral("TCadIslandForm"), ListQuery(), 0, s);
            };
        else if (qstrcmp(def.name, "EditIslandAction") == 0)
            run = [this] {
                if (const int key = CurrentKey())
                    framework::OpenEditor(QStringLiteral("TCadIslandForm"), ListQuery(), key, Settings());
            };
        else if (qstrcmp(def.name, "DeleteIslandAction") == 0)
            run = [this] {
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CI_KEY_ID"));
                if (!keys.isEmpty() && D2) D2->DeleteCadIslands(keys, ListQuery(), Settings());
            };
        else if (qstrcmp(def.name, "FindIslandAction") == 0)
            run = [this] {
                if (D2) D2->ShowAdvancedSearch(QStringLiteral("CAD_ISLAND"), ListQuery(), Panel(), Settings());
            };
        else if (qstrcmp(def.name, "RefreshIslandAction") == 0) run = [this] { RefreshList(); };
        else if (qstrcmp(def.name, "ShowHistoryIslandAction") == 0)
            run = [this] {
                if (const int key = CurrentKey(); key && D2) D2->ShowDocHistory(QStringLiteral("CAD_ISLAND"), key, Settings());
            };
        else if (qstrcmp(def.name, "ExportIslandAction") == 0) run = [this] { ExportList(); };
        else if (qstrcmp(def.name, "GSelectAllIslandAction") == 0) run = [this] { Panel()->SelectAllRows(); };
        else if (qstrcmp(def.name, "PrintIslandAction") == 0)
            run = [this] {
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CI_KEY_ID"));
                if (keys.isEmpty()) return;
                TCadPrintExportForm chooser(this);
                chooser.OpenChooser(keys, Settings(), QStringLiteral("CAD_ISLAND"));
                core::execModal(chooser);
            };
        QAction* a = AddAction(def, run, extra);
        if (qstrcmp(def.name, "SelectIslandAction") == 0) {
            SetSelectAction(a);
            a->setVisible(false);
        }
    }
    SetEditAction(FindAction("EditIslandAction"));
}

QAction* TListCadIslandForm::FindAction(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

void TListCadIslandForm::BeforeOpenQuery(db::Query& query)
{
    // The list keeps to its plan for the whole life of the window; no type, state or user filter.
    for (const char* f : {"FILTER_FCI_TYPE", "FILTER_FCI_STATE", "FILTER_FCI_MASTER_USER"})
        if (query.hasParam(QLatin1String(f))) query.setParam(QLatin1String(f), -1);
    if (query.hasParam(QStringLiteral("CL_KEY_ID"))) query.setParam(QStringLiteral("CL_KEY_ID"), m_plan);
}

void TListCadIslandForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                  const QStringList& paramValues, const QStringList& presetNames,
                                  const QStringList& presetValues, const core::SettingsList& settings)
{
    m_plan = 0;
    for (const auto& [names, values] : {std::pair{&presetNames, &presetValues}, std::pair{&paramNames, &paramValues}}) {
        const int at = names->indexOf(QStringLiteral("CL_KEY_ID"));
        if (at >= 0 && at < values->size() && values->at(at).trimmed().toInt() > 0) {
            m_plan = values->at(at).trimmed().toInt();
            break;
        }
    }
    if (!m_plan) throw VedError(QStringLiteral("Не переданий параметр - код плану!"));
    TDirectoryListForm::OpenList(ident, caption.isEmpty() ? QStringLiteral("CAD острови") : caption, paramNames,
                                 paramValues, presetNames, presetValues, settings);
}

} // namespace cad
