/*
 * Shows reminder rules or the reminders already sent, using one window class for both. The
 * constructor sets up the rules view, and OpenList decides the mode from its parameter names,
 * replacing the query and columns for sent reminders before the base class opens the list. The
 * actions are created once and ask for the mode whenever their state is evaluated. From a rule,
 * ShowSent opens a second window of this class in the other mode.
 */
#include "exchange/alarm/ListSvcAlarmForm.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "exchange/alarm/SvcAlarmForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>

using directories::ListActionDef;
using directories::ListColumn;

namespace exchange {

namespace {

// The values index both kSaActions and Private::actions, so their order must follow the table's
// rows. saCount stays last, as it gives the size of both arrays.
enum SaActionId { saNew, saCopy, saEdit, saDelete, saRefresh, saExport, saSent, saSelectAll, saFirm, saCount };

// The size is fixed by saCount: an extra row fails to compile, but a missing one would silently
// leave an empty definition at the end. The last value of a row is its rights, combined with a
// bitwise OR where two apply.
const ListActionDef kSaActions[saCount] = {
    {"NewSvcAlarmAction", "Новий", nullptr, "Ctrl+N", core::akNew},
    {"CopySvcAlarmAction", "Копія ", nullptr, "Ctrl+D", core::akNew | core::akEdit},
    {"EditSvcAlarmAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit},
    {"DeleteSvcAlarmAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete},
    {"RefreshSvcAlarmAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh},
    {"ExportSvcAlarmAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport},
    {"SentSvcAlarmAction", "Відправлені попередження", nullptr, "Ctrl+L", core::akRefresh | core::akEdit},
    {"SelectAllSvcAlarmAction", "Вибрати всі", nullptr, "Ctrl+A", core::akRefresh},
    {"FirmCardSvcAlarmAction", "Картка фірми", nullptr, "Ctrl+K", core::akEdit},
};

const QList<ListColumn> kRuleColumns{
    {"SVCA_ACTIVE", "А", 10},          {"SVCA_SNAME", "Назва", 200},       {"M_SNAME", "Наша фірма", 150},
    {"SVCA_TERM_TABLE", "Таблиця", 60}, {"SVCA_TERM_FIELD", "Поле", 60},   {"SVCA_TERM_DAYS", "Термін", 60},
    {"ET_SNAME", "Повідомлення", 150}, {"SVCA_USERNAME", "Змінив", 70}, {"SVCA_CHNG_DDATE", "Змінено", 130},
    {"SVCA_CRT_DDATE", "Створено", 130},
};

// Both column sets are read from the same SELECT, as sentSql changes nothing but the order.
const QList<ListColumn> kSentColumns{
    {"SVCA_CRT_DDATE", "Дата", 120},       {"SVCA_SNAME", "Назва", 200},   {"SVCA_RESULT", "Текст", 300},
    {"SVCA_MASTER_TABLE", "Документ", 60}, {"SVCAQ_TABLE_NAME_SQL", "№", 60}, {"F_SNAME", "Фірма", 150},
    {"FC_CONTACT", "Контакт", 100},        {"FC_EMAIL", "e-mail", 100},
};

// The reminder query with its order clause replaced: the sent reminders newest first.
QString sentSql()
{
    QString sql = TSvcAlarmForm::ReminderSql();
    // The last match is taken so that an ORDER BY inside an earlier sub-select would stay
    // untouched. If there were none, left(-1) would return the whole text and the clause would
    // simply be added at the end. The search is case-sensitive.
    const int order = sql.lastIndexOf(QStringLiteral("ORDER BY"));
    return sql.left(order) + QStringLiteral("ORDER BY SVCA_CRT_DDATE DESC, SVCA_KEY_ID DESC ");
}

} // namespace

struct TListSvcAlarmForm::Private {
    // Starts as true to agree with the query and columns the constructor sets.
    bool ruleMode = true;
    QAction* actions[saCount] = {};
};

TListSvcAlarmForm::TListSvcAlarmForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListSvcAlarmForm"), QStringLiteral("SVC_ALARM"), QStringLiteral("SVCA_KEY_ID"),
                         parent),
      d(std::make_unique<Private>())
{
    resize(900, 520);
    SetListSql(TSvcAlarmForm::ReminderSql(), QStringLiteral("SvcAlarmDS"));
    SetColumns(kRuleColumns);
    // Stores each action under its id, so that later code, such as the SetEditAction call below,
    // can find it.
    const auto add = [this](SaActionId id, std::function<void()> run, std::function<bool()> extra = {}) {
        d->actions[id] = AddAction(kSaActions[id], std::move(run), std::move(extra));
        return d->actions[id];
    };
    // Reads the mode at the time of the check. The actions are added before OpenList has chosen
    // it, so a copied value would stay at true.
    const auto rule = [this] { return d->ruleMode; };
    // The panel is tested before the key because the list may not be open yet.
    const auto oneRow = [this] { return Panel() && CurrentKey() > 0; };
    add(saNew, [this] { NewRule(); }, rule);
    add(saCopy, [this] { CopyRule(); }, [rule, oneRow] { return rule() && oneRow(); });
    add(saEdit, [this] { EditRow(); }, oneRow);
    add(saDelete, [this] { DeleteSelected(QStringLiteral("Стерти "), QStringLiteral("SVCA_SNAME")); }, oneRow);
    AddSeparator();
    add(saRefresh, [this] { RefreshList(); });
    add(saExport, [this] { ExportList(); });
    add(saSent, [this] { ShowSent(); }, [rule, oneRow] { return rule() && oneRow(); });
    add(saSelectAll, [this] {
        if (Panel()) Panel()->SelectAllRows();
    });
    // Only a sent reminder leads to a firm, and only when its row has a firm key above 0; the
    // query is read last, after oneRow has confirmed a current row.
    add(saFirm, [this] { OpenFirmCard(); }, [this, oneRow] {
        return !d->ruleMode && oneRow() && ListQuery()->field(QStringLiteral("F_KEY_ID")).asInteger() > 0;
    });
    SetEditAction(d->actions[saEdit]);
    WindowMenu()->setTitle(QStringLiteral("Попередження"));
}

TListSvcAlarmForm::~TListSvcAlarmForm() = default;

bool TListSvcAlarmForm::IsRuleMode() const { return d->ruleMode; }

void TListSvcAlarmForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                 const QStringList& paramValues, const QStringList& presetNames,
                                 const QStringList& presetValues, const core::SettingsList& settings)
{
    // The rules are opened for a period, so PD_KEY_ID among the names means rule mode. ShowSent
    // passes only SVCA_SVC_ID, which gives the sent mode.
    d->ruleMode = paramNames.contains(QStringLiteral("PD_KEY_ID"));
    if (!d->ruleMode) {
        SetListSql(sentSql());
        SetColumns(kSentColumns);
    }
    // Has to come after the switch above, so that the base class opens the list with the right
    // query and columns.
    TDirectoryListForm::OpenList(ident, caption, paramNames, paramValues, presetNames, presetValues, settings);
}

void TListSvcAlarmForm::AfterOpen()
{
    if (!Panel()) return;
    if (QTableView* grid = Panel()->Grid())
        grid->setToolTip(d->ruleMode ? QStringLiteral("Шаблони попереджень")
                                     : QStringLiteral("Відправлені попередження для вибраних документів"));
    // The reminder text can be long, so in the sent view this column may take several lines.
    if (!d->ruleMode) Panel()->SetMultilineColumns({QStringLiteral("SVCA_RESULT")}, 5);
}

void TListSvcAlarmForm::NewRule()
{
    if (!TD2::CheckMyFirmReady(Settings())) return;
    TSvcAlarmForm form(QApplication::activeWindow());
    // Key 0 stands for no existing record; InitRecord then prepares the new one.
    form.OpenRecord(ListQuery(), 0, Settings());
    form.InitRecord();
    core::execModal(form);
}

void TListSvcAlarmForm::CopyRule()
{
    const int key = CurrentKey();
    if (key <= 0) return;
    TSvcAlarmForm form(QApplication::activeWindow());
    form.OpenRecord(ListQuery(), key, Settings());
    // This call is the only difference from EditRow: the current record is opened in the same way
    // and then initialised as a new one.
    form.InitRecord();
    core::execModal(form);
}

void TListSvcAlarmForm::EditRow()
{
    const int key = CurrentKey();
    if (key <= 0) return;
    TSvcAlarmForm form(QApplication::activeWindow());
    form.OpenRecord(ListQuery(), key, Settings());
    core::execModal(form);
}

void TListSvcAlarmForm::ShowSent()
{
    const int key = CurrentKey();
    if (key <= 0) return;
    TListSvcAlarmForm sent(QApplication::activeWindow());
    // For rule 7 the new window gets SVCA_SVC_ID=7 and lists what that rule has sent. Its New,
    // Copy and Sent actions are disabled there, so the windows do not nest further.
    sent.OpenList(QStringLiteral("SVC_ALARM>SVC_ALARM"), QStringLiteral("Попередження - відправлені"),
                  {QStringLiteral("SVCA_SVC_ID")}, {QString::number(key)}, {}, {}, Settings());
    core::execModal(sent);
}

void TListSvcAlarmForm::OpenFirmCard()
{
    // Repeats the action's conditions for direct calls, and also needs D2 to exist, since the card
    // is opened through it.
    if (d->ruleMode || !D2 || CurrentKey() <= 0) return;
    D2->OpenFirmCard(ListQuery()->field(QStringLiteral("F_KEY_ID")).asString(), Settings());
}

} // namespace exchange
