/*
 * Builds the list window of own firms and ties it to the card editor, the wizard, deletion and the
 * change of period. The constructor gives the base list form its SQL, columns and actions, and the
 * action handlers then work from the list query, the current key or the keys selected in the
 * panel. New, copy and edit go through RunMyFirmEditor, deletion is handed to D2, and the move
 * updates MY_FIRM itself inside a D1 write. After a deletion or a move both the list and the
 * MyFirmDS lookup are brought up to date. RegisterOwnFirms must have run before the window, the
 * editor or the wizard can be reached through the registries.
 */
#include "directories/ownfirms/ListMyFirm.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/ownfirms/WizardMyFirm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>

using namespace directories;

namespace {

// A row passes by its own key or by one of the filters, and the deleted mark is tested in the
// second branch alone, so a firm asked for by key is returned even when M_IS_DELETED is set.
// FILTER_FM_KEY_ID = -1 switches the period and legal entity filters off. The LEFT JOINs keep
// firms without a period or a legal entity, and M_KEY_ID closes the ORDER BY so that equal short
// names keep a fixed order.
const char* const kMflListSql =
    " SELECT MF.*, PD.*, JF.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=M_KEY_ID and "
    "VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM MY_FIRM MF  LEFT JOIN PERIOD PD ON "
    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN JUR_FIRM JF ON (MF.M_JUR_ID=JF.JF_KEY_ID)  WHERE ((MF.M_KEY_ID=:M_KEY_ID)  "
    "OR (((M_PERIOD_ID=:PD_KEY_ID)  OR (M_JUR_ID=:JF_KEY_ID) OR (:FILTER_FM_KEY_ID = -1) )  AND (M_IS_DELETED=0)) )  "
    "ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";

const ListActionDef kMflSelect{"SelectMyFirmAction", "ВИБРАТИ", nullptr, nullptr, core::akOpen};
const ListActionDef kMflNew{"NewMyFirmAction", "Нова", "Створити нову \"Нашу фірму\"", "Ctrl+N", core::akNew};
const ListActionDef kMflWizard{"NewWizardMyFirmAction", "Нова (Майстер)", "Створення нової фірми через майстра", nullptr,
                            core::akNew};
const ListActionDef kMflCopy{"CopyMyFirmAction", "Копія", "Створити копію \"Нашої фірми\" (з шаблонами)", "Ctrl+D",
                          core::akNew | core::akEdit};
const ListActionDef kMflEdit{"EditMyFirmAction", "Редагувати", "Відкрити \"Нашу фірму\" для редагування", "Ctrl+O",
                          core::akEdit};
const ListActionDef kMflDelete{"DeleteMyFirmAction", "Стерти", "Стерти \"Нашу фірму\" разом з документами", "Ctrl+Del",
                            core::akDelete};
const ListActionDef kMflMove{"MoveToPeriodAction", "Перенести до періоду", "Перенести нашу фірму до іншого періоду", nullptr,
                          core::akSave | core::akOpen};
// No kind of right is named here, because the constructor gives this action its own check on
// DOC_NUM.
const ListActionDef kMflDocNum{"DocNumMyFirmAction", "Нумерація документів", nullptr, "Ctrl+I", 0};
const ListActionDef kMflExport{"ExportMyFirmAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport};

// Keys of a panel's selection as integers, in their order; anything else is dropped.
QList<int> mflKeysOf(const QString& text)
{
    // For "12, 7,12,x,0" the result is 12 and 7: the repeated 12, the text and the zero are left
    // out. Since nothing but integers gets through, MoveToPeriod can write the result straight
    // into an IN list.
    QList<int> keys;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (ok && key != 0 && !keys.contains(key)) keys << key;
    }
    return keys;
}

// Turns 12 and 7 into "12,7". An empty list gives an empty string, and IN () is not valid SQL, so
// a caller has to rule that out first.
QString mflJoined(const QList<int>& keys)
{
    QStringList parts;
    for (const int k : keys) parts << QString::number(k);
    return parts.join(QLatin1Char(','));
}

} // namespace

TListMyFirmForm::TListMyFirmForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListMyFirmForm"), QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Наші фірми"));
    SetListSql(QString::fromLatin1(kMflListSql), QStringLiteral("MyFirmDS"));
    // Each name must be a column of kMflListSql. PD_SNAME and JF_SNAME come from the joins and are
    // null for a firm without a period or a legal entity; VarValMyFirmCountF comes from the
    // sub-select.
    SetColumns({{"M_SNAME", "Коротка назва", 100},
                {"PD_SNAME", "Період", 100},
                {"JF_SNAME", "Юр. фірма", 100},
                {"M_LNAME", "Повна назва", 140},
                {"M_CODE", "Код ЄДРПОУ", 80},
                {"VarValMyFirmCountF", "# Змінних", 60}},
               QStringLiteral("M_"));
    SelectMyFirmAction = AddAction(kMflSelect, [this] { SelectCurrent(); });
    // Key 0 with the New mode opens a blank card. The list's presets go along and are applied
    // after the defaults.
    NewMyFirmAction = AddAction(kMflNew, [this] {
        RunMyFirmEditor(ListQuery(), 0, MyFirmOpen::New, PresetNames(), PresetValues(), Settings());
    });
    // The wizard is reached through the session, where RegisterOwnFirms put it; the second
    // function makes the action depend on that registration.
    NewWizardMyFirmAction = AddAction(
        kMflWizard, [this] { D1->RunOwnFirmWizard(ListQuery(), Settings()); }, [] { return TD1::HasOwnFirmWizard(); });
    CopyMyFirmAction = AddAction(kMflCopy, [this] {
        RunMyFirmEditor(ListQuery(), CurrentKey(), MyFirmOpen::Copy, PresetNames(), PresetValues(), Settings());
    });
    // No presets are passed, as a stored firm is opened with its own values.
    EditMyFirmAction = AddAction(kMflEdit, [this] {
        RunMyFirmEditor(ListQuery(), CurrentKey(), MyFirmOpen::Edit, {}, {}, Settings());
    });
    DeleteMyFirmAction = AddAction(kMflDelete, [this] { DeleteMyFirms(); });
    AddSeparator();
    // Moving asks for a period: without the period list there is none to choose.
    MoveToPeriodAction = AddAction(kMflMove, [this] { MoveToPeriod(); },
                                   [] { return framework::FindListWindow(QStringLiteral("TListPeriodForm")) != nullptr; });
    // Needs a current row as well as the right, since the numbering belongs to one firm.
    DocNumMyFirmAction = AddAction(
        kMflDocNum, [this] { OpenDocNumbering(QStringLiteral("MY_FIRM"), CurrentKey(), Settings()); },
        [this] { return CurrentKey() != 0 && D1->CheckActionRight(QStringLiteral("DOC_NUM"), 1, core::akOpen, nullptr); });
    ExportMyFirmAction = AddAction(kMflExport, [this] { ExportList(); });
    SetSelectAction(SelectMyFirmAction);
    SetEditAction(EditMyFirmAction);
}

// Runs from the checks to the question, then to D2->DeleteToBin, and finally brings the panel and
// the lookup up to date. Without a query, a panel or a row it ends silently.
void TListMyFirmForm::DeleteMyFirms()
{
    db::Query* q = ListQuery();
    if (!q || !Panel() || q->isEmpty()) return;
    // The check below compares the selection with the number of fetched rows. If 20 of 50 firms
    // had been fetched, a selection of 20 would look like the whole list and be refused.
    q->fetchAll();
    // With five firms listed, two selected keys pass the check below and five are refused. A list
    // of one row is refused whatever is selected.
    const QString keys = Panel()->GetSelectedKeys(QStringLiteral("M_KEY_ID"));
    // Refused before the question also when every firm of the list is selected: one stays.
    if (q->fetchedCount() <= 1 || mflKeysOf(keys).size() >= q->fetchedCount()) {
        core::messageDlg(QStringLiteral("Остання \"Наша фірма\" не може бути стерта!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    const QString names = Panel()->GetSelectedKeys(QStringLiteral("M_SNAME"));
    if (keys.isEmpty()) return;
    const QString question = QStringLiteral("Стерти Наші фірми: ") + names + QStringLiteral("?") + QStringLiteral("\r\n\r\n") +
                             QStringLiteral("Наша фірма буде стерта разом з усіма документами НАЗАВЖДИ!") +
                             QStringLiteral("\r\n") + QStringLiteral("Відновлення буде неможливе! ") +
                             QStringLiteral("\n\r") + QStringLiteral("Продовжити?");
    if (core::messageDlg(question, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return;
    D2->DeleteToBin(q, QStringLiteral("MY_FIRM"), true, true, Settings(), keys, QStringLiteral("M_KEY_ID"));
    Panel()->DataSetChanged();
    RefreshLookup(QStringLiteral("MyFirmDS"));
}

// Asks for the period first, then reads the selection, looks in the database for firms already
// there, and writes after the confirmation. A cancelled choice or an empty selection ends it
// silently.
void TListMyFirmForm::MoveToPeriod()
{
    if (!Panel() || !D2) return;
    const int period = D2->SelectPeriod(0, Settings());
    if (period <= 0) return;
    const QList<int> keys = mflKeysOf(Panel()->GetSelectedKeys(QStringLiteral("M_KEY_ID")));
    if (keys.isEmpty()) return;
    // Every selected firm is looked at, not only the current row.
    auto q = D1->NewQuery();
    // The period is a bound parameter, but the keys stand in the text, since one parameter holds
    // one value: 12 and 7 give IN (12,7).
    q->setSql(QStringLiteral("SELECT M_SNAME FROM MY_FIRM WHERE M_PERIOD_ID=:P AND M_KEY_ID IN (") + mflJoined(keys) +
              QStringLiteral(") ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID"));
    q->setParam(QStringLiteral("P"), period);
    q->open();
    // One name in this list stops the entire move: with two firms selected and one of them already
    // in the period, neither is moved.
    QStringList there;
    for (; !q->eof(); q->next()) there << q->field(0).asString();
    q->close();
    if (!there.isEmpty()) {
        core::messageDlg(QStringLiteral("Вибрані наші фірми вже належать даному періоду!\r\n") +
                             there.join(QStringLiteral(", ")),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    if (core::messageDlg(
            QStringLiteral("Вибрані наші фірми будуть перенесені до іншого періоду разом з усіма документами! Продовжити?"),
            core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    try {
        // One UPDATE covers all the keys, so the firms move together or not at all.
        D1->RunWrite([&] {
            D1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_PERIOD_ID=:P WHERE M_KEY_ID IN (") + mflJoined(keys) +
                                  QStringLiteral(")"),
                              {QStringLiteral("P")}, {period}, false);
        });
    } catch (const db::DbError&) {
        // Rolled back and shown by the write; the list stays as it was.
        return;
    }
    RefreshList();
    RefreshLookup(QStringLiteral("MyFirmDS"));
}

namespace directories {

void RegisterOwnFirms()
{
    framework::RegisterListWindow(QStringLiteral("TListMyFirmForm"), framework::ListWindowOf<TListMyFirmForm>());
    framework::RegisterEditor(QStringLiteral("TMyFirmForm"), QStringLiteral("MY_FIRM"),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  // The registry passes a key without a mode: 0 opens a new firm
                                  // and any other key edits that firm. Copying needs its mode
                                  // named, so it is not available by this way.
                                  return RunMyFirmEditor(list, key, key == 0 ? MyFirmOpen::New : MyFirmOpen::Edit, {}, {},
                                                         settings);
                              });
    // Handed over as a callback, so that TD1 can start the wizard without knowing this module; the
    // list's wizard action asks HasOwnFirmWizard about it.
    TD1::SetOwnFirmWizard([](db::Query* list, const core::SettingsList& settings) {
        return RunOwnFirmWizard(list, settings);
    });
}

} // namespace directories
