/*
 * Shows the export profiles of a period as a directory list and lets the user run, create, copy,
 * edit, delete or import them. The constructor binds each menu action to a method, mostly through
 * elReported, which turns a raised VedError into a message box. Editing and running both start
 * from the current row: the editor gets the data sources built for the row's document table, while
 * a run first turns the row's filter columns into a list of document keys and then exports those.
 * Importing from another period passes each of its profiles through an editor object and refreshes
 * the list afterwards.
 */
#include "exchange/export/ListSvcExportDSForm.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/export/ExportDocService.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QMenu>

using directories::ListActionDef;

namespace exchange {

namespace {

// Reads the bytes as Latin-1, so it suits ASCII names only; Ukrainian texts in this file use
// QStringLiteral.
QString elA(const char* text) { return QString::fromLatin1(text); }

const ListActionDef kElExecute{"ExecuteAction", "Виконати", "Виконати вибраний тип експорту", nullptr, 0};
const ListActionDef kElNew{"NewAction", "Нова", "Створити нову конфігурацію", "Ctrl+N", core::akNew};
const ListActionDef kElCopy{"CopyAction", "Копія", "Створити копію конфігурації", "Ctrl+D", core::akNew | core::akEdit};
const ListActionDef kElOpen{"OpenAction", "Відкрити", "Редагувати вибрану конфігурацію", "Ctrl+O", core::akEdit};
const ListActionDef kElDelete{"DeleteAction", "Стерти", "Стерти вибрану конфігурацію", "Ctrl+Del", core::akDelete};
const ListActionDef kElLog{"LogAction", "Показати журнал", "Показати журнал експортованих файлів та документів", "Ctrl+J",
                         core::akEdit};
const ListActionDef kElPeriod{"ImportPeriodAction", "Імпортувати з періоду",
                            "Імпортувати конфігурації експорту з іншого періоду", nullptr, 0};
const ListActionDef kElExport{"ExportAction", "Експорт списку", "Експортувати перелік до Excel", "Ctrl+E", core::akExport};

// The profiles of the period; "Наша фірма" names the own firm the profile's filter takes.
const char* const kElListSql =
    "SELECT EC.*, PD.*, MF.M_SNAME FROM EXP_CONF EC  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=EC.EXP_PERIOD_ID)  LEFT JOIN "
    "MY_FIRM MF ON (MF.M_KEY_ID=EC.EXP_DOC_MY_FIRM_ID)  WHERE EXP_KEY_ID=:EXP_KEY_ID OR (((EXP_MASTER_DOC=:EXP_MASTER_DOC) "
    "OR (:FILTER_FEXP_MASTER_DOC = -1)) and EXP_PERIOD_ID=:EXP_PERIOD_ID)  ORDER BY EXP_SNAME COLLATE WIN1251_UA";

// Runs an action's work, showing what it raised.
void elReported(const std::function<void()>& work)
{
    // AbortError is swallowed without a message, VedError is shown to the user, and other
    // exception types pass through to the caller.
    try {
        work();
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
}

} // namespace

// Sets up the query, the columns and the actions. The order of the AddAction and AddSeparator
// calls is the order in which the actions are added.
TListSvcExportDSForm::TListSvcExportDSForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListSvcExportDSForm"), QStringLiteral("EXP_CONF"), QStringLiteral("EXP_KEY_ID"),
                         parent)
{
    setWindowTitle(QStringLiteral("Експорт"));
    WindowMenu()->setTitle(QStringLiteral("Служба експорту"));
    // The statement serves two reads: one profile by EXP_KEY_ID, or all profiles of a period,
    // optionally limited to one document table. FILTER_FEXP_MASTER_DOC = -1 switches that limit
    // off.
    SetListSql(QString::fromLatin1(kElListSql), QStringLiteral("ExportDS"));
    SetColumns({{"EXP_DOC_ACTIVE", "А", 10},
                {"EXP_SNAME", "Назва", 200},
                {"EXP_MASTER_DOC", "Документ", 100},
                {"M_SNAME", "Наша фірма", 100},
                {"EXP_USERNAME", "Користувач", 70},
                {"EXP_CHNG_DDATE", "Змінено", 130},
                {"EXP_CRT_DDATE", "Створено", 130}});
    SetMultiSelect(true);
    // For actions that work on one profile: there must be a current row and no more than one
    // selected. Deleting and exporting the list need only a current row, since they can take
    // several.
    const auto oneRow = [this] { return CurrentKey() != 0 && (!Panel() || Panel()->SelectedCount() <= 1); };
    const auto notEmpty = [this] { return CurrentKey() != 0; };
    ExecuteAction = AddAction(kElExecute, [this] { elReported([this] { RunExport(); }); }, oneRow);
    AddSeparator();
    NewAction = AddAction(kElNew, [this] { elReported([this] { EditProfile(0, false); }); });
    CopyAction = AddAction(kElCopy, [this] { elReported([this] { EditProfile(CurrentKey(), true); }); }, oneRow);
    OpenAction = AddAction(kElOpen, [this] { elReported([this] { EditProfile(CurrentKey(), false); }); }, oneRow);
    DeleteAction = AddAction(kElDelete, [this] {
        elReported([this] {
            if (!Panel() || CurrentKey() == 0) return;
            // Deletion covers all selected rows, not just the current one, and the list is read
            // again afterwards.
            const QString keys = Panel()->GetSelectedKeys(elA("EXP_KEY_ID"));
            if (keys.isEmpty()) return;
            D2->DeleteToBin(ListQuery(), elA("EXP_CONF"), true, false, Settings(), keys, elA("EXP_KEY_ID"));
            RefreshList();
        });
    }, notEmpty);
    AddSeparator();
    LogAction = AddAction(kElLog, [this] { elReported([this] { ShowJournal(); }); }, oneRow);
    // This needs the refresh right on both the periods and the profiles. It does not depend on a
    // current row, so an empty list can still be filled from another period.
    ImportPeriodAction = AddAction(kElPeriod, [this] { elReported([this] { CopyFromPeriod(); }); }, [] {
        return D1 && D1->CheckActionRight(elA("PERIOD"), 1, core::akRefresh) &&
               D1->CheckActionRight(elA("EXP_CONF"), 1, core::akRefresh);
    });
    AddSeparator();
    ExportAction = AddAction(kElExport, [this] {
        if (ListQuery())
            D1->ExportDataSet(*ListQuery(), windowTitle(), Settings(), QString(), {elA("EXP_SNAME")}, {elA("EXP_SNAME")});
    }, notEmpty);
    // A double click and Enter open the profile in its editor; they never run it.
    SetEditAction(OpenAction);
}

TListSvcExportDSForm::~TListSvcExportDSForm() = default;

void TListSvcExportDSForm::AfterOpen()
{
    // The exported kind as the menu names it; the profile keeps its code.
    if (Panel() && Panel()->Model()) Panel()->Model()->showTableCaptions(elA("EXP_MASTER_DOC"));
}

// The document tables offered when a new profile is created; EditProfile passes this list to the
// table selection.
QStringList TListSvcExportDSForm::ProfileTables()
{
    return {elA("DOG"), elA("SCHET"), elA("PROEKT"), elA("OFFER"), elA("FORMA"), elA("PDRAFT"), elA("FIRM"), elA("TOVAR")};
}

// Opens the profile editor. A key of 0 means a new profile, for which the user first picks the
// table, and picking none ends the call. Otherwise the table comes from the current row, so the
// key must be that of the current row, as both callers with a key ensure.
void TListSvcExportDSForm::EditProfile(int key, bool copy)
{
    QString table;
    if (key == 0) {
        D2->SelectTable(ProfileTables(), Settings(), table);
        if (table.isEmpty()) return;
    } else {
        table = ListQuery()->field(elA("EXP_MASTER_DOC")).asString().trimmed();
    }
    // The engine is created at the first edit and kept for later ones, so the user name is read
    // from the settings only that once.
    if (!m_engine) {
        m_engine = std::make_unique<TExportDocService>();
        m_engine->SetConnection(D1->Database(), D1->ReadTransaction(), D1->WriteTransaction());
        m_engine->UserName = D1->GetCurrentUserName(Settings());
    }
    TDataSetArray sources;
    m_engine->BuildDocumentData(table, 0, sources);
    // The flag before the table is true for a copy and for a new profile, and false only when an
    // existing one is edited.
    TDocExportOptionsForm::Run(ListQuery(), sources, Settings(), key, copy || key == 0, table);
}

// Runs the current profile: its row supplies the filters, ListDocuments turns them into a key
// list, and Export works on that list. Errors reach the user in two ways: a false result shows the
// service's ErrorMessage, while an exception goes on to elReported.
void TListSvcExportDSForm::RunExport()
{
    const int key = CurrentKey();
    if (key == 0) return;
    db::Query* row = ListQuery();
    // The run has a write transaction of its own, apart from the session's. With nowait, a lock
    // held by another transaction fails at once instead of blocking the window. It is declared
    // before the service, so the service is destroyed first.
    db::Transaction write(D1->Database(), {elA("read_committed"), elA("rec_version"), elA("nowait")});
    TExportDocService service;
    service.SetConnection(D1->Database(), D1->ReadTransaction(), write);
    service.UserName = D1->GetCurrentUserName(Settings());
    const auto number = [row](const char* column) { return row->field(elA(column)).asInteger(); };
    try {
        const QString keys = service.ListDocuments(row->field(elA("EXP_MASTER_DOC")).asString().trimmed(),
                                                   number("EXP_PERIOD_ID"), number("EXP_DOC_USER_ID"),
                                                   number("EXP_DOC_STATE_ID"), number("EXP_DOC_TYPE_ID"),
                                                   number("EXP_DOC_MY_FIRM_ID"));
        // Both an empty list and a lone "0" mean that no document matched the filters.
        if (keys.isEmpty() || keys == QLatin1String("0")) {
            core::messageDlg(QStringLiteral("Немає жодного документу для експорту"), core::MsgKind::Information,
                             core::mbOK);
        } else if (service.Export(key, keys)) {
            core::messageDlg(QStringLiteral("Експорт виконано успішно"), core::MsgKind::Information, core::mbOK);
        } else {
            core::messageDlg(QStringLiteral("При експорті виникли помилки!\r\n") + service.ErrorMessage,
                             core::MsgKind::Error, core::mbOK);
        }
    } catch (...) {
        // Ends the transaction before the exception travels on, so it is no longer open while
        // elReported shows its message box.
        if (write.inTransaction()) write.rollback();
        throw;
    }
    // Reached after success, after reported errors and when there was nothing to export; a
    // transaction still open at this point is rolled back in each case.
    if (write.inTransaction()) write.rollback();
}

void TListSvcExportDSForm::ShowJournal()
{
    const int key = CurrentKey();
    if (key == 0) return;
    // The profile key is put into a local copy of the settings, which then goes to the journal
    // window.
    core::SettingsList settings = Settings();
    TD1::SetSettingValue(elA("EXP_KEY_ID"), QString::number(key), settings);
    D2->OpenTableList(QStringLiteral("EXP_CONF>IE_LOG_FILE"), true, &settings);
}

void TListSvcExportDSForm::CopyFromPeriod()
{
    const int chosen = D2->SelectPeriod(0, Settings());
    if (chosen == 0) return;
    // With no current row, the period comes from the PD_KEY_ID setting, so the comparison below
    // also works on an empty list.
    const int current = CurrentKey() != 0 ? ListQuery()->field(elA("EXP_PERIOD_ID")).asInteger()
                                          : Settings().value(elA("PD_KEY_ID")).toInt();
    if (chosen == current) {
        core::messageDlg(QStringLiteral("Вибраний період є поточним!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    if (core::messageDlg(QStringLiteral("З даного періоду будуть імпортовані всі конфігурації експорту! Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    CopyProfiles(chosen);
    RefreshList();
}

// Copies every profile of the given period and returns how many were saved. The keys and tables
// are collected first and the query is gone before the first save, so the saves cannot disturb the
// reading.
int TListSvcExportDSForm::CopyProfiles(int fromPeriod)
{
    QList<std::pair<int, QString>> profiles;
    {
        auto q = D1->NewQuery();
        // The value -1 goes to FILTER_FEXP_MASTER_DOC, so profiles of all document tables are
        // taken.
        D1->OpenQuerySqlVar(*q, QString::fromLatin1(kElListSql), true, {}, {}, 0, QString(), {fromPeriod, -1},
                            {elA("EXP_PERIOD_ID"), elA("FILTER_FEXP_MASTER_DOC")});
        for (q->first(); !q->eof(); q->next())
            profiles << std::pair{q->field(elA("EXP_KEY_ID")).asInteger(), q->field(elA("EXP_MASTER_DOC")).asString().trimmed()};
    }
    int copied = 0;
    for (const auto& [key, table] : profiles) {
        // Each profile gets a fresh editor that is not shown here. The order matters: the source
        // profile is opened by its key, InitNewProfile then makes it a new one, and only after
        // that is it saved.
        TDocExportOptionsForm editor(this);
        editor.OpenProfile(nullptr, {}, Settings(), key, table);
        editor.InitNewProfile();
        // A profile that fails a check of the save is left out; the others go on.
        if (editor.SaveProfileQuietly()) ++copied;
        editor.close();
    }
    return copied;
}

// The name given here is the one UnregisterExportList uses to remove the window again, so the two
// must stay equal.
void RegisterExportList()
{
    framework::RegisterListWindow(QStringLiteral("TListSvcExportDSForm"), framework::ListWindowOf<TListSvcExportDSForm>());
}

void UnregisterExportList() { framework::UnregisterListWindow(QStringLiteral("TListSvcExportDSForm")); }

} // namespace exchange
