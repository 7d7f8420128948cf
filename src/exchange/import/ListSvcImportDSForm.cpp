/*
 * Shows the import profiles kept in IMP_CONF and lets the user run, create, copy, edit, delete or
 * export them, or bring in those of another period. The constructor sets the query and columns and
 * ties the actions to the methods below, with conditions that depend on the current row. Running a
 * profile uses a transaction opened for that run, while copying between periods works in the
 * session's shared write transaction. The window is reached through the list registry under its
 * class name.
 */
#include "exchange/import/ListSvcImportDSForm.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "exchange/import/DocImportOptionsForm.h"
#include "exchange/import/ImportDocService.h"
#include "exchange/import/ImportRights.h"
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
#include <QRegularExpression>

using namespace directories;

namespace {
// Carries no action flag: what a run may read and write is asked through the callbacks that
// RunImport hands to the service.
const ListActionDef kExecute{"ExecuteAction", "Виконати", "Виконати вибраний тип імпорту", nullptr, 0};
const ListActionDef kNew{"NewAction", "Нова", "Створити нову конфігурацію", "Ctrl+N", core::akNew};
const ListActionDef kCopy{"CopyAction", "Копія", "Створити копію конфігурації", "Ctrl+D", core::akNew | core::akEdit};
const ListActionDef kOpen{"OpenAction", "Відкрити", "Редагувати вибрану конфігурацію", "Ctrl+O", core::akEdit};
const ListActionDef kDelete{"DeleteAction", "Стерти", "Стерти вибрану конфігурацію", "Ctrl+Del", core::akDelete};
const ListActionDef kLog{"LogAction", "Показати журнал", "Показати журнал імпортованих файлів та документів", "Ctrl+J",
                         core::akEdit};
const ListActionDef kPeriod{"ImportPeriodAction", "Імпортувати з періоду",
                            "Імпортувати конфігурації імпорту з іншого періоду", nullptr, 0};
const ListActionDef kExport{"ExportAction", "Експорт списку", "Експортувати перелік до Excel", "Ctrl+E", core::akExport};
} // namespace

TListSvcImportDSForm::TListSvcImportDSForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListSvcImportDSForm"), QStringLiteral("IMP_CONF"), QStringLiteral("IMP_KEY_ID"),
                         parent)
{
    setWindowTitle(QStringLiteral("Імпорт"));
    WindowMenu()->setTitle(QStringLiteral("Служба імпорту"));
    // A row is listed when any one of the three parameters matches: its own key, its document or
    // its period. A parameter that is null matches nothing and leaves the choice to the others.
    // The left joins keep profiles that have no firm or no period.
    SetListSql(QStringLiteral("SELECT IC.*, MF.*, PD.* FROM IMP_CONF IC  LEFT JOIN MY_FIRM MF ON "
                              "(MF.M_KEY_ID=IC.IMP_MF_ID)  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=IC.IMP_PERIOD_ID)  WHERE "
                              "IMP_KEY_ID=:IMP_KEY_ID OR IMP_MASTER_DOC=:IMP_MASTER_DOC OR IMP_PERIOD_ID=:IMP_PERIOD_ID "
                              "ORDER BY IMP_SNAME COLLATE WIN1251_UA"),
               QStringLiteral("ImportDS"));
    SetColumns({{"IMP_ACTIVE", "А", 10},
                {"IMP_SNAME", "Назва", 200},
                {"IMP_MASTER_DOC", "Документ", 100},
                {"M_SNAME", "Наша фірма", 100},
                {"IMP_USERNAME", "Користувач", 70},
                {"IMP_CHNG_DDATE", "Змінено", 130},
                {"IMP_CRT_DDATE", "Створено", 130}});
    SetMultiSelect(false);
    // Key 0 stands for no current row. Without a panel there is no selection to count, so the key
    // alone decides.
    const auto oneRow = [this] { return CurrentKey() != 0 && (!Panel() || Panel()->SelectedCount() <= 1); };
    const auto notEmpty = [this] { return CurrentKey() != 0; };
    ExecuteAction = AddAction(kExecute, [this] { RunImport(); }, oneRow);
    AddSeparator();
    NewAction = AddAction(kNew, [this] { EditProfile(0, false); });
    CopyAction = AddAction(kCopy, [this] { EditProfile(CurrentKey(), true); }, oneRow);
    OpenAction = AddAction(kOpen, [this] { EditProfile(CurrentKey(), false); }, oneRow);
    DeleteAction = AddAction(kDelete, [this] { DeleteSelected(QStringLiteral("Стерти конфігурацію "), QStringLiteral("IMP_SNAME")); },
                             notEmpty);
    AddSeparator();
    // The profile's key travels to the log list as the setting IMP_KEY_ID, put into a local
    // settings list that is passed with the open call.
    LogAction = AddAction(kLog, [this] {
        const int key = CurrentKey();
        if (key == 0) return;
        core::SettingsList settings = Settings();
        TD1::SetSettingValue(QStringLiteral("IMP_KEY_ID"), QString::number(key), settings);
        D2->OpenTableList(QStringLiteral("IMP_CONF>IE_LOG_FILE"), true, &settings);
    }, oneRow);
    // Has no row condition, unlike its neighbours, since it must also work while the list is still
    // empty.
    ImportPeriodAction = AddAction(kPeriod, [this] { CopyFromPeriod(); });
    AddSeparator();
    ExportAction = AddAction(kExport, [this] {
        // The workbook is named after the window, not left nameless (".xlsx").
        if (ListQuery())
            D1->ExportDataSet(*ListQuery(), windowTitle(), Settings(), windowTitle(), {QStringLiteral("IMP_SNAME")},
                              {QStringLiteral("IMP_SNAME")});
    }, notEmpty);
    // A double click and Enter run the profile.
    SetEditAction(ExecuteAction);
}

// Runs the current profile and tells the outcome. The service gets its connection, user name and
// both refusal callbacks before Import is called, because the run depends on them. The messages
// are read from the service afterwards, so it has to outlive the try block.
void TListSvcImportDSForm::RunImport()
{
    const int key = CurrentKey();
    if (key == 0) return;
    // With nowait a row locked by another user raises an error at once instead of hanging the
    // window. Under read_committed with rec_version the run sees what others have committed and
    // reads the last committed version of a row that is being changed.
    db::Transaction write(D1->Database(), {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                           QStringLiteral("nowait")});
    exchange::TImportDocService service;
    service.SetConnection(D1->Database(), D1->ReadTransaction(), write);
    // A run by hand is journaled as the user's, not as the manager's automatic one.
    service.UserName = D1->GetCurrentUserName(Settings());
    // It writes only where the user's groups let him add or change records.
    service.WriteRefusal = [](const QString& sql) { return exchange::ImportStatementRefusal(sql); };
    // ... and looks rows up only in the tables he may open.
    service.ReadRefusal = [](const QString& table) { return exchange::ImportReadRefusal(table); };
    try {
        // The order of the tests matters: something not found is told first, even though Import
        // returned true. For example, true with an empty NotFoundMessage, a filled WarningMessage
        // and an empty ErrorMessage skips the first two branches and shows success together with
        // the warning.
        const bool done = service.Import(key);
        if (done && !service.NotFoundMessage.isEmpty())
            core::messageDlg(QStringLiteral("Імпорт не виконано.\r\n") + service.NotFoundMessage, core::MsgKind::Warning,
                             core::mbOK);
        else if (done && service.WarningMessage.isEmpty())
            core::messageDlg(QStringLiteral("Імпорт виконано успішно"), core::MsgKind::Information, core::mbOK);
        else if (service.ErrorMessage.isEmpty())
            core::messageDlg(QStringLiteral("Імпорт виконано успішно\r\n") + service.WarningMessage, core::MsgKind::Warning,
                             core::mbOK);
        else
            core::messageDlg(QStringLiteral("При імпорті виникли помилки!\r\n") + service.ErrorMessage, core::MsgKind::Error,
                             core::mbOK);
    } catch (const AbortError&) {
        // An abort is reported here and goes no further, so the rollback and the notification
        // below still happen.
        core::messageDlg(service.ErrorMessage, core::MsgKind::Error, core::mbOK);
    }
    // Nothing in this method commits, so rows last only if they were committed during Import;
    // whatever is still open at this point is undone.
    if (write.inTransaction()) write.rollback();
    // The open lists that read what the run wrote show it.
    D1->NotifyTablesWritten();
}

void TListSvcImportDSForm::AfterOpen()
{
    // The imported kind as the menu names it; the profile keeps its code.
    if (Panel() && Panel()->Model())
        Panel()->Model()->showTableCaptions(QStringLiteral("IMP_MASTER_DOC"));
}

// Key 0 with copy false starts a new profile, a key with copy true starts from that profile, and a
// key with copy false edits it.
void TListSvcImportDSForm::EditProfile(int key, bool copy)
{
    // A save reopens the list on the profile itself.
    exchange::TDocImportOptionsForm::Run(ListQuery(), Settings(), key, copy);
}

// Copies every profile of a chosen period into the current one, after a confirmation. The list is
// refreshed at the end because the new rows are written behind its open query.
void TListSvcImportDSForm::CopyFromPeriod()
{
    const int current = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    const int chosen = D2->SelectPeriod(0, Settings());
    // Zero means that no period was chosen, and nothing happens.
    if (chosen == 0) return;
    // Copying a period onto itself would double each of its profiles, so it is refused before the
    // question is asked.
    if (chosen == current) {
        core::messageDlg(QStringLiteral("Вибраний період є поточним!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    if (core::messageDlg(QStringLiteral("З даного періоду будуть імпортовані всі конфігурації імпорту! Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrNo)
        return;
    CopyProfiles(chosen, current);
    RefreshList();
}

// Copies the profiles with their detail rows inside one RunWrite call and returns how many
// profiles were copied. The source rows stay unchanged.
int TListSvcImportDSForm::CopyProfiles(int fromPeriod, int toPeriod)
{
    int copied = 0;
    D1->RunWrite([&] {
        db::Transaction& tr = D1->WriteTransaction();
        db::Query list(D1->Database(), tr);
        list.setSql(QStringLiteral("SELECT IMP_KEY_ID FROM IMP_CONF WHERE IMP_PERIOD_ID=:P ORDER BY IMP_SNAME COLLATE WIN1251_UA"));
        list.setParam(QStringLiteral("P"), fromPeriod);
        list.open();
        // The keys are collected and the cursor closed before the first insert, so the loop below
        // walks a fixed list while IMP_CONF grows.
        QList<int> keys;
        for (; !list.eof(); list.next()) keys << list.field(0).asInteger();
        list.close();
        // WHERE 1=0 fetches no rows but still describes the columns. Reading the names from the
        // database means that a column added to the table later is copied without a change here.
        // The skipped column is the key, which must differ in the copy.
        const auto columnsOf = [&](const QString& table, const QString& skip) {
            db::Query q(D1->Database(), tr);
            q.setSql(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
            q.open();
            QStringList names;
            for (int i = 0; i < q.fieldCount(); ++i)
                if (q.fieldName(i) != skip) names << q.fieldName(i);
            return names;
        };
        const QStringList conf = columnsOf(QStringLiteral("IMP_CONF"), QStringLiteral("IMP_KEY_ID"));
        for (const int key : keys) {
            db::Query gen(D1->Database(), tr);
            // RDB$DATABASE holds exactly one row, so the generator moves on by one and gives one
            // new key. Generators stand outside transactions: a rollback leaves a gap in the
            // numbers but never hands out the same key twice.
            gen.setSql(QStringLiteral("SELECT GEN_ID(IMP_CONF_KEY_GEN, 1) FROM RDB$DATABASE"));
            gen.open();
            const int copy = gen.field(0).asInteger();
            gen.close();
            // The select list repeats the column names, with the period column replaced by a
            // number. With key 45, new key 120, period 7 and the columns IMP_PERIOD_ID and
            // IMP_SNAME the statement reads: INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_PERIOD_ID,
            // IMP_SNAME) SELECT 120, 7, IMP_SNAME FROM IMP_CONF WHERE IMP_KEY_ID=45. Both lists
            // must keep the same order.
            QStringList values = conf;
            values.replaceInStrings(QStringLiteral("IMP_PERIOD_ID"), QString::number(toPeriod));
            db::Query ins(D1->Database(), tr);
            ins.setSql(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, %1) SELECT %2, %3 FROM IMP_CONF WHERE IMP_KEY_ID=%4")
                           .arg(conf.join(QStringLiteral(", ")))
                           .arg(copy)
                           .arg(values.join(QStringLiteral(", ")))
                           .arg(key));
            ins.exec();
            // The layouts and values follow with keys of their own.
            const struct {
                const char* table;
                const char* keyColumn;
                const char* masterColumn;
            } details[] = {{"IMP_TEXT", "IMPT_KEY_ID", "IMPT_MASTER_ID"},
                           {"IMP_DBF", "IMPD_KEY_ID", "IMPD_MASTER_ID"},
                           {"IMP_VALUE", "IMPV_KEY_ID", "IMPV_MASTER_ID"}};
            for (const auto& d : details) {
                const QString table = QString::fromLatin1(d.table), master = QString::fromLatin1(d.masterColumn);
                // The detail table's own key is left out of the insert, so the database has to
                // supply it.
                const QStringList cols = columnsOf(table, QString::fromLatin1(d.keyColumn));
                QStringList vals = cols;
                // The anchors make the pattern match a whole column name, so just the link to the
                // master turns into the new profile's key.
                vals.replaceInStrings(QRegularExpression(QStringLiteral("^%1$").arg(master)), QString::number(copy));
                // The first arg call fills %1 to %4 in one pass and the second puts the old key
                // into %5. For IMP_VALUE this selects the rows whose IMPV_MASTER_ID is the old key
                // and inserts them under the new one. A profile without such rows inserts nothing.
                ins.setSql(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4=%5")
                               .arg(table, cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")), master)
                               .arg(key));
                ins.exec();
            }
            ++copied;
        }
    });
    return copied;
}

namespace exchange {

// The name given here is the one the window is looked up by, and UnregisterImport must use the
// same string to remove it.
void RegisterImport()
{
    framework::RegisterListWindow(QStringLiteral("TListSvcImportDSForm"), framework::ListWindowOf<TListSvcImportDSForm>());
}

void UnregisterImport() { framework::UnregisterListWindow(QStringLiteral("TListSvcImportDSForm")); }

} // namespace exchange
