/*
 * Shows the tasks that belong to a document's goods and lets the user edit, delete or rerun them.
 * The constructor builds the menus and actions; OpenTasks must follow, as it opens the query and
 * creates the grid the actions work on. Until then the handlers find no query and do nothing. A
 * rerun goes from the selected tasks to their master keys, then through GoodsOfTaskLines to goods
 * keys, and RunGoodsTasks executes the stored procedure for each of them.
 */
#include "documents/sales/tasks/DocTaskForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/tasks/TaskForm.h"
#include "documents/sales/common/SalesListSql.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace sales {

namespace {

// The tasks of the goods lines of documents, and of the lines of those lines' composite
// orders, chosen by the condition on TT (the document's lines).
QString docTaskLinesBranch(const QString& linesCondition)
{
    // A task matches when its master is the line itself or a line of an order made for it.
    // DISTINCT is needed because the OR can join a task through more than one document line. The
    // text ends in an open WHERE, which linesCondition completes.
    return QStringLiteral(
               " SELECT DISTINCT TSK.TSK_SNAME, TSK.* FROM DOC_TOVAR TT "
               "JOIN TASK TSK ON TSK.TSK_MASTER_TABLE='DOC_TOVAR' AND (TSK.TSK_MASTER_ID=TT.TT_KEY_ID OR "
               "TSK.TSK_MASTER_ID IN (SELECT ZT.TT_KEY_ID FROM ZAKAZ Z JOIN DOC_TOVAR ZT ON ZT.TT_DOC_ID=Z.Z_KEY_ID AND "
               "ZT.TT_DOC_TABLE IN ('ZAKAZ1','ZAKAZ2','ZAKAZ3','ZAKAZ4','ZAKAZ5') "
               "WHERE Z.Z_MASTER_TABLE='DOC_TOVAR' AND Z.Z_MASTER_ID=TT.TT_KEY_ID)) WHERE ") +
           linesCondition;
}

struct DocTaskColumn {
    const char* field;
    const char* caption;
    int width;
};
// The "А" column repeats the field that OpenTasks also names to the grid as the active flag.
const DocTaskColumn kDocTaskColumns[] = {
    {"TSK_ACTIVE", "А", 10},          {"TSK_SNAME", "Назва", 150},   {"TSK_TERM_DDATE", "Термін", 100},
    {"TSK_NOTES", "Примітки", 100},   {"TSK_USERNAME", "Змінив", 70}, {"TSK_CHNG_DDATE", "Змінено", 130},
    {"TSK_CRT_DDATE", "Створено", 130},
};

} // namespace

QString DocTaskSql()
{
    // Five branches look up tasks by task, goods, contract, invoice or project key. Comparing with
    // null matches nothing, so a branch whose parameter is null adds no rows. In the project
    // branch TS_SLAVE_TABLE is compared with the line's own TT_DOC_TABLE, so a contract key cannot
    // pick an invoice's lines. UNION ALL does not remove a task found by two branches.
    return QStringLiteral(" SELECT distinct TSK.TSK_SNAME, TSK.*  FROM TASK TSK  WHERE TSK.TSK_KEY_ID=:TSK_KEY_ID"
                          " UNION ALL SELECT distinct TSK.TSK_SNAME, TSK.*  FROM TOVAR TV  left join TASK TSK on "
                          "TSK.TSK_MASTER_TABLE='TOVAR' and  TSK.TSK_MASTER_ID=TV_KEY_ID WHERE TV.TV_KEY_ID=:TV_KEY_ID "
                          "and TSK.TSK_KEY_ID is not null UNION ALL") +
           docTaskLinesBranch(QStringLiteral("TT.TT_DOC_TABLE='DOG' AND TT.TT_DOC_ID IN (:D_KEY_ID)")) +
           QStringLiteral(" UNION ALL") +
           docTaskLinesBranch(QStringLiteral("TT.TT_DOC_TABLE='SCHET' AND TT.TT_DOC_ID IN (:S_KEY_ID)")) +
           QStringLiteral(" UNION ALL") +
           docTaskLinesBranch(QStringLiteral(
               "TT.TT_DOC_TABLE IN ('DOG','SCHET') AND TT.TT_DOC_ID IN (SELECT TS.TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
               "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID IN (:PK_KEY_ID) AND TS.TS_SLAVE_TABLE=TT.TT_DOC_TABLE)")) +
           QStringLiteral(" ORDER BY  1 COLLATE WIN1251_UA,2  DESC ");
}

QList<int> GoodsOfTaskLines(const QString& lineKeys)
{
    QList<int> goods;
    // A blank list would leave an empty IN condition, so it ends here with no goods.
    if (lineKeys.trimmed().isEmpty()) return goods;
    const QString joined =
        D1->JoinColumnValues(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_TOVAR_ID"), QString(), false,
                             QStringLiteral(","), {RequireKeyList(lineKeys)}, {QStringLiteral("TT_KEY_ID")});
    // Several lines may hold the same goods, and each goods key is kept once in the order found:
    // "5,7,5,0" gives 5 and 7. Text that is not a number converts to 0 and is dropped too.
    for (const QString& k : joined.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int key = k.trimmed().toInt(); key != 0 && !goods.contains(key)) goods << key;
    return goods;
}

QList<int> RunGoodsTasks(const QList<int>& goods)
{
    if (goods.isEmpty()) return {};
    // Starting the write and committing are inside the try as well, so a failure in either is
    // reported like a failed procedure call.
    try {
        D1->StartWrite();
        auto q = D1->NewWriteQuery();
        // One query object serves all the goods; it is closed before its text and parameter are
        // set again.
        for (int key : goods) {
            q->close();
            q->setSql(QStringLiteral("EXECUTE PROCEDURE TASK_UPDATE(:K)"));
            q->setParam(QStringLiteral("K"), key);
            q->exec();
        }
        // The query is released before the commit, so it does not outlive the transaction it
        // worked in.
        q.reset();
        D1->CommitWrite();
    } catch (const db::DbError& e) {
        D1->ReportDbWriteError(e);
        // An empty result stands for a failed write as well as for nothing to do; a filled one
        // means the commit went through for the whole list.
        return {};
    }
    return goods;
}

struct TDocTaskForm::Private {
    // The dialog's own copy, because the grid receives a pointer to it and the caller's object may
    // be gone by then.
    core::SettingsList settings;
    QString context;
    QStringList presetNames, presetValues;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    QGroupBox* box = nullptr;
    QMenu* popup = nullptr;
    QList<QAction*> actions;
};

TDocTaskForm::TDocTaskForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("DocTaskForm"));
    setWindowTitle(QStringLiteral("Завдання документу (з товарів)"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    QMenu* main = bar->addMenu(QStringLiteral("Завдання"));
    d->popup = new QMenu(this);
    d->box = new QGroupBox(QStringLiteral("Завдання"), this);
    d->box->setObjectName(QStringLiteral("TaskGB"));
    layout->addWidget(d->box, 1);
    // Builds one action and puts it into the dialog, the main menu and the popup, so all three
    // share its state and handler. The right check is asked through lambdas at update time, not
    // when the action is made, so it sees the query and grid that OpenTasks creates later.
    const auto add = [this, main](const char* name, const char* caption, const char* hint, const char* shortcut,
                                  unsigned kinds, bool oneRow, std::function<void()> run) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint) a->setToolTip(QString::fromUtf8(hint));
        if (shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            // The shortcut works while the focus is anywhere inside this dialog, which requires
            // the action to be added to the dialog itself.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        // Before the grid exists the row count is given as 1. The last lambda disables the action
        // while the query is closed, and with oneRow also unless exactly one row is selected.
        core::SetActionRight(
            a, QStringLiteral("TASK"), kinds,
            [this] { return d->panel ? d->panel->SelectedCount() : 1; }, [this]() -> const db::Query* { return d->query; },
            [this, oneRow] {
                if (!d->query || !d->query->isOpen()) return false;
                return !oneRow || (d->panel && d->panel->SelectedCount() == 1);
            });
        // The states are refreshed after each run, as the handler may have changed the rows or the
        // selection.
        core::SetActionExecute(a, [this, run] {
            run();
            UpdateActions();
        });
        main->addAction(a);
        d->popup->addAction(a);
        d->actions << a;
        return a;
    };
    // Only editing is limited to a single row; the other three accept any selection.
    add("EditTaskAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit, true, [this] { EditTask(); });
    add("DeleteTaskAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete, false, [this] { DeleteTasks(); });
    add("SelectAllTaskAction", "Вибрати всі", "Вибрати всі завдання", "Ctrl+A", core::akOpen, false,
        [this] { SelectAll(); });
    add("RunTaskAction", "Виконати завдання", "Повторно виконати завдання", nullptr, core::akOpen, false,
        [this] { RunTasks(); });
    resize(700, 420);
}

TDocTaskForm::~TDocTaskForm()
{
    // The grid goes first, while the settings and query it was given still exist. Left to the base
    // class it would be deleted after d. The null then tells the action lambdas that there is no
    // grid.
    delete d->panel;
    d->panel = nullptr;
}

db::Query* TDocTaskForm::Query() const { return d->query; }
TDocListGridForm* TDocTaskForm::Panel() const { return d->panel; }
QAction* TDocTaskForm::FindAction(const QString& name) const
{
    for (QAction* a : d->actions)
        if (a->objectName() == name) return a;
    // An unknown name gives null, so callers must spell the names as the constructor does.
    return nullptr;
}
void TDocTaskForm::UpdateActions() { core::UpdateActions(d->actions); }

void TDocTaskForm::OpenTasks(const QString& context, const QString& caption, const QStringList& paramNames,
                             const QStringList& paramValues, const QStringList& presetNames,
                             const QStringList& presetValues, const core::SettingsList& settings)
{
    // The order matters: settings and query are stored first because the grid is set up with
    // pointers to both, and the query is opened before the grid is attached.
    d->settings = settings;
    d->query = D1->CreateQuery(this, QStringLiteral("TaskDS"));
    d->context = context;
    setWindowTitle(caption);
    d->presetNames = presetNames;
    d->presetValues = presetValues;
    D1->OpenQuerySql(*d->query, DocTaskSql(), true, {}, {}, 0, QString(), paramValues, paramNames);
    D1->RestoreFormState(context, {this});
    TOpenArray fields, captions;
    TIntArr widths;
    for (const DocTaskColumn& c : kDocTaskColumns) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
    d->panel = new TDocListGridForm(this);
    d->panel->setObjectName(QStringLiteral("TaskGrid"));
    // The edit action is passed to the grid as an object, so it must already exist; the
    // constructor has made it. The popup is the same menu that add filled.
    d->panel->SetupListGrid(d->box, fields, captions, widths, d->popup, d->query, FindAction(QStringLiteral("EditTaskAction")),
                            nullptr, QStringLiteral("TASK"), QStringLiteral("TSK_KEY_ID"), QStringLiteral("TSK_ACTIVE"),
                            true, QString(), true, &d->settings);
    // The edit action depends on how many rows are selected, so the states are worked out again
    // when the current row changes.
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TDocTaskForm::UpdateActions);
    UpdateActions();
}

void TDocTaskForm::EditTask()
{
    if (!d->query || d->query->isEmpty()) return;
    directories::TTaskForm form(this);
    // The editor works on the list's own query and takes the key from its current row.
    form.OpenTask(d->query, d->query->field(QStringLiteral("TSK_KEY_ID")).asInteger(), d->settings);
    core::execModal(form);
}

void TDocTaskForm::DeleteTasks()
{
    if (!d->query || d->query->isEmpty() || !d->panel) return;
    // The names shown in the question and the keys deleted come from the same grid selection.
    const QString names = d->panel->GetSelectedKeys(QStringLiteral("TSK_SNAME"));
    if (core::messageDlg(QStringLiteral("Стерти завдання: ") + names + QStringLiteral("?"), core::MsgKind::Confirmation,
                         core::mbYesNo) == core::mrNo)
        return;
    D2->DeleteToBin(d->query, QStringLiteral("TASK"), true, true, d->settings,
                    d->panel->GetSelectedKeys(QStringLiteral("TSK_KEY_ID")), QStringLiteral("TSK_KEY_ID"));
}

void TDocTaskForm::SelectAll()
{
    if (d->panel) d->panel->SelectAllRows();
}

QList<int> TDocTaskForm::RunTasks()
{
    if (!d->query || d->query->isEmpty() || !d->panel) return {};
    // The lines the tasks hang on, each once.
    QStringList lines;
    // Master keys that repeat among the selected tasks are kept once: "3,3,8" becomes "3,8". The
    // result is the list of goods whose tasks were run, empty on failure.
    for (const QString& k : d->panel->GetSelectedKeys(QStringLiteral("TSK_MASTER_ID")).split(QLatin1Char(','),
                                                                                          Qt::SkipEmptyParts))
        if (!lines.contains(k.trimmed())) lines << k.trimmed();
    return RunGoodsTasks(GoodsOfTaskLines(lines.join(QLatin1Char(','))));
}

void TDocTaskForm::done(int result)
{
    // accept and reject both end in done, so the form state is saved whichever way the dialog
    // closes. Without a query or a context name there is nothing to save it under.
    if (d->query && !d->context.isEmpty()) D1->SaveFormState(d->context, {this});
    QDialog::done(result);
}

} // namespace sales
