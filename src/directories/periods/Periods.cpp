/*
 * Lists the periods, deletes the selected ones in a single write, and edits one period together
 * with its variables. The list actions go through RunPeriodEditor, which opens the form's session,
 * adjusts the loaded record for a new period or a copy, and runs the form modally. A null
 * PD_KEY_ID in the record marks a period not yet stored: PrepareRecord clears it, WriteDetails
 * reads it to decide on the first-time set-up, and AfterSave fills it in. Changes end in a refresh
 * of the shared period lookup and the menu's period box.
 */
#include "directories/periods/Periods.h"
#include "ui_PeriodForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ListMenuForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/varval/VarVal.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDate>

using namespace directories;

namespace {

// VARVAL holds variables for several kinds of master, so the count must match both the key and the
// table name 'PERIOD'. PD_KEY_ID in the ordering keeps periods with equal names in a fixed order.
const char* const kPdListSql =
    "SELECT PD.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=PD_KEY_ID and VV_MASTER_TABLE='PERIOD') as "
    "VarValPeriodCountF FROM PERIOD PD  where (1=1)  ORDER BY PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID";
const char* const kPdRecordSql = "SELECT * FROM PERIOD WHERE PD_KEY_ID=:PD_KEY_ID ORDER BY PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID";
// Fills the session's second dataset, the one Variables() returns.
const char* const kPdVariablesSql =
    "SELECT VV.* FROM VARVAL VV  WHERE VV.VV_MASTER_TABLE=:VV_MASTER_TABLE and  VV.VV_MASTER_ID=:VV_MASTER_ID ORDER BY "
    "VV_SNAME COLLATE WIN1251_UA";

const ListActionDef kPdSelect{"SelectPeriodAction", "ВИБРАТИ", "Вибрати період", nullptr, core::akOpen};
const ListActionDef kPdNew{"NewPeriodAction", "Новий", "Створити новий період", "Ctrl+N", core::akNew};
const ListActionDef kPdCopy{"CopyPeriodAction", "Копія", "Створити копію періоду (з довідниками та НФ)", "Ctrl+D",
                            core::akNew | core::akEdit};
const ListActionDef kPdEdit{"EditPeriodAction", "Редагувати", "Змінити назву та опис періоду", "Ctrl+O", core::akEdit};
const ListActionDef kPdDelete{"DeletePeriodAction", "Стерти", "Стерти період разом з \"Нашими фірмами\"", "Ctrl+Del",
                              core::akDelete};
const ListActionDef kPdDocNum{"DocNumPeriodAction", "Нумерація документів", nullptr, "Ctrl+I", 0};
const ListActionDef kPdExport{"ExportPeriodAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E",
                              core::akExport};

// The bookkeeping triggers that must not run for the rows a period delete removes.
const char* const kPdTriggers[] = {"DOC_TOVAR_SKLAD_AD", "DOC_TOVAR_SKLAD_AI", "DOC_TOVAR_SKLAD_AU",
                                   "DOC_TOVAR_ADD_TASK", "DOC_TOVAR_P_FULL",   "DOG_UPD_PAYMENTS_AI",
                                   "SCHET_UPD_PAYMENTS_AI", "TBL_SLAVE_UPD_CHILDS_AD"};

// Turns the panel's comma-separated selection into keys, keeping their order. Empty parts, text
// that is no number, zeros and repeats are dropped: "12, 7,,x,12" gives 12 and 7. DeletePeriods
// compares the size of this list with the number of periods, so a repeat must not count twice.
QList<int> pdKeysOf(const QString& text)
{
    QList<int> keys;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (ok && key != 0 && !keys.contains(key)) keys << key;
    }
    return keys;
}

// Runs after the editor or a delete has finished its own work, so a failed refresh is swallowed
// rather than shown as a failed save. If the lookup refresh throws, the menu box is skipped as
// well.
void pdRefreshPeriods()
{
    try {
        RefreshLookup(QStringLiteral("PeriodDS"));
        // The menu's period box offers the periods as they are now.
        if (TListMenuForm* menu = D1 ? D1->MenuForm() : nullptr) menu->RefreshFilter();
    } catch (const std::exception&) {
        // The choices of periods are read again with the next reopen.
    }
}

} // namespace

// --- list ------------------------------------------------------------------------------------

TListPeriodForm::TListPeriodForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListPeriodForm"), QStringLiteral("PERIOD"), QStringLiteral("PD_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Періоди"));
    SetListSql(QString::fromLatin1(kPdListSql), QStringLiteral("PeriodDS"));
    SetColumns({{"PD_SNAME", "Період", 200}, {"PD_NOTES", "Опис", 200}, {"VarValPeriodCountF", "# змінних", 60}},
               QStringLiteral("PD_"));
    SelectPeriodAction = AddAction(kPdSelect, [this] { SelectCurrent(); });
    // Key 0 stands for no source row; the list's presets become the first values of the new
    // period.
    NewPeriodAction = AddAction(kPdNew, [this] {
        RunPeriodEditor(ListQuery(), 0, PeriodOpen::New, PresetNames(), PresetValues(), Settings());
        pdRefreshPeriods();
    });
    // The current row's key is the source of the copy; the copy gets a key of its own when it is
    // saved.
    CopyPeriodAction = AddAction(kPdCopy, [this] {
        RunPeriodEditor(ListQuery(), CurrentKey(), PeriodOpen::Copy, PresetNames(), PresetValues(), Settings());
        pdRefreshPeriods();
    });
    // No presets are passed here, since they would overwrite the values of a stored period.
    EditPeriodAction = AddAction(kPdEdit, [this] {
        RunPeriodEditor(ListQuery(), CurrentKey(), PeriodOpen::Edit, {}, {}, Settings());
        pdRefreshPeriods();
    });
    DeletePeriodAction = AddAction(kPdDelete, [this] { DeletePeriods(); });
    AddSeparator();
    // The action's definition carries no rights mask, so the second function asks for the DOC_NUM
    // right itself. It also needs a current row, because the numbering is opened for that period's
    // key.
    DocNumPeriodAction = AddAction(
        kPdDocNum, [this] { OpenDocNumbering(QStringLiteral("PERIOD"), CurrentKey(), Settings()); },
        [this] { return CurrentKey() != 0 && D1->CheckActionRight(QStringLiteral("DOC_NUM"), 1, core::akOpen, nullptr); });
    ExportPeriodAction = AddAction(kPdExport, [this] { ExportList(); });
    SetSelectAction(SelectPeriodAction);
    SetEditAction(EditPeriodAction);
}

int TListPeriodForm::InitialKey() const
{
    // The menu opens the list on the current period.
    const int i = PresetNames().indexOf(QStringLiteral("PD_KEY_ID"));
    // Without a PD_KEY_ID preset the index is -1 and the result is 0. A names list longer than the
    // values list also gives 0, because value() returns an empty text past the end.
    return i < 0 ? 0 : PresetValues().value(i).toInt();
}

// Works in three stages: refusals that need no answer, the question to the user, then one write
// that either removes all the selected periods or none.
void TListPeriodForm::DeletePeriods()
{
    db::Query* q = ListQuery();
    if (!q || !Panel() || q->isEmpty()) return;
    const QList<int> keys = pdKeysOf(Panel()->GetSelectedKeys(QStringLiteral("PD_KEY_ID")));
    if (keys.isEmpty()) return;
    // The count below covers fetched rows only, so the whole list is read first; otherwise a
    // partly read list could pass for one with a single period.
    q->fetchAll();
    // Refused before the question: a database without any period, or a session whose
    // period is gone, cannot go on working.
    const int all = D1->CountRecords(QStringLiteral("PERIOD"), QStringLiteral("PD_KEY_ID"), {}, {});
    // The first test looks at the rows in the list, the second at the whole table. With 3 periods
    // in the table, selecting 3 is refused (3 <= 3) and selecting 2 goes on.
    if (q->fetchedCount() <= 1 || all <= keys.size()) {
        core::messageDlg(QStringLiteral("Останній \"Період\" не може бути стертий!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    // The period in the list's settings comes first; the session's current period is the fallback
    // when the settings name none.
    const int current = Settings().intValue(QStringLiteral("PD_KEY_ID"), D1->CurrentPeriodKey());
    if (keys.contains(current)) {
        core::messageDlg(QStringLiteral("Період, в якому ви працюєте, не може бути стертий! Спочатку перейдіть до "
                                        "іншого періоду."),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // The names serve the question alone; the delete itself goes by the keys.
    const QString names = Panel()->GetSelectedKeys(QStringLiteral("PD_SNAME"));
    const QString question = QStringLiteral("Стерти вибрані періоди: ") + names + QStringLiteral("? ") +
                             QStringLiteral("Всі \"Наші фірми\" цих періодів будуть стерті разом з документами! ") +
                             QStringLiteral("Бажано відключити всіх користувачів на час роботи процедури видалення, ") +
                             QStringLiteral("яка може тривати 5-100 хв.");
    if (core::messageDlg(question, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return;

    // The text is built again from the checked keys instead of reusing the panel's own, so the
    // delete covers exactly the periods tested above: 12 and 7 become "12,7".
    QStringList keyTexts;
    for (const int k : keys) keyTexts << QString::number(k);
    try {
        // The triggers are switched off and on again inside this write: whatever fails, the
        // rollback leaves them as they were.
        D1->StartWrite();
        for (const char* t : kPdTriggers) D1->SetTriggerActive(QString::fromLatin1(t), 0, false);
        // Must stay between the two trigger loops, or the listed triggers would run for the
        // removed rows.
        D2->DeleteToBin(nullptr, QStringLiteral("PERIOD"), false, true, Settings(), keyTexts.join(QLatin1Char(',')),
                        QStringLiteral("PD_KEY_ID"));
        // Has to come before the commit; committing first would leave the triggers switched off in
        // the database.
        for (const char* t : kPdTriggers) D1->SetTriggerActive(QString::fromLatin1(t), 1, false);
        D1->CommitWrite();
    } catch (const db::DbError& e) {
        try {
            D1->RollbackWrite();
        } catch (const std::exception&) {
            // The connection may be gone; the reason below is what the user must read.
        }
        // Another attachment holding the tables (or their triggers) refuses the change.
        if (e.isObjectInUse() || e.isLockConflict())
            core::messageDlg(QStringLiteral("Період не стерто: база даних зараз відкрита в інших програмах або на інших "
                                            "комп'ютерах. Закрийте всі інші копії програми та менеджер бази даних і "
                                            "спробуйте ще раз.\r\n") +
                                 e.text(),
                             core::MsgKind::Error, core::mbOK);
        else
            core::messageDlg(QStringLiteral("Період не стерто. Помилка запису до бази даних. \r\n") + e.text(),
                             core::MsgKind::Error, core::mbOK);
        RefreshList();
        return;
    } catch (...) {
        // Errors other than database ones also have to end the open write before they go on to the
        // caller.
        D1->RollbackWrite();
        throw;
    }
    RefreshList();
    pdRefreshPeriods();
}

// --- editor ----------------------------------------------------------------------------------

TPeriodForm::TPeriodForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("PeriodForm"),
                         {QStringLiteral("PERIOD"), QStringLiteral("PD_KEY_ID"), QStringLiteral("PERIOD_KEY_GEN"),
                          QStringLiteral("PD_USERNAME"), QStringLiteral("PD_CHNG_DDATE"), QString(), {}},
                         parent),
      ui(std::make_unique<Ui::TPeriodForm>())
{
    ui->setupUi(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("PD_SNAME"));
    ui->NotesDBMemo->SetDataField(QStringLiteral("PD_NOTES"));
    const QList<TDBEdit*> names{ui->P1NameDBEdit, ui->P2NameDBEdit, ui->P3NameDBEdit, ui->P4NameDBEdit, ui->P5NameDBEdit};
    const QList<TDBComboBox*> values{ui->P1DBComboBox, ui->P2DBComboBox, ui->P3DBComboBox, ui->P4DBComboBox,
                                     ui->P5DBComboBox};
    // The lists count from 0 and the fields from 1: the first pair of controls gets PD_P1_NAME and
    // PD_P1, the last PD_P5_NAME and PD_P5.
    for (int i = 0; i < 5; ++i) {
        names.at(i)->SetDataField(QStringLiteral("PD_P%1_NAME").arg(i + 1));
        values.at(i)->SetDataField(QStringLiteral("PD_P%1").arg(i + 1));
    }
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
}

// The panel is a child of the form, but Qt would delete it only after this body has run, and by
// then CloseSession has already been called. Hence the explicit delete first.
TPeriodForm::~TPeriodForm()
{
    // The variables panel lets go of its dataset before the session frees it.
    delete m_varVal;
    m_varVal = nullptr;
    CloseSession();
}

// Index 1 is the second query given to OpenSession. The result is null while there is no session,
// so callers that may run early have to test it.
data::MemDataSet* TPeriodForm::Variables() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// Opens the record and its variables in one session. The controls and the variables panel are
// attached afterwards, because they need the datasets to exist.
void TPeriodForm::OpenPeriod(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // The three lists run in parallel, one entry per query. For key 12 the first query gets
    // PD_KEY_ID = 12, the second VV_MASTER_TABLE = PERIOD and VV_MASTER_ID = 12.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kPdRecordSql), QString::fromLatin1(kPdVariablesSql)),
                TClientDS::MakeRows2({QStringLiteral("PD_KEY_ID")},
                                     {QStringLiteral("VV_MASTER_TABLE"), QStringLiteral("VV_MASTER_ID")}),
                TClientDS::MakeRows2({k}, {QStringLiteral("PERIOD"), k}));
    BindControls(this, Record());
    m_varVal = new TDocVarValForm(this);
    m_varVal->EmbedInto(ui->VarValGB, Variables(), QStringLiteral("PERIOD"), key, Settings());
}

// Makes the loaded row count as unsaved by clearing its key. Today's date becomes the name only
// when the name is empty, so a preset name or the name of a copied period stays.
void TPeriodForm::PrepareRecord()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    EditRow(*r);
    r->setValue(QStringLiteral("PD_KEY_ID"), QVariant());
    if (TD1::IsFieldEmpty(*r, QStringLiteral("PD_SNAME")))
        r->setValue(QStringLiteral("PD_SNAME"), core::ShortDateText(QDate::currentDate()));
    PostRow(*r);
}

void TPeriodForm::PrepareCopy(int sourceKey)
{
    // Kept until the save, when WriteDetails copies the rest of the source period's data under the
    // new key.
    m_copySource = sourceKey;
    // The loaded variables still carry the keys of the source's own rows; clearing them keeps the
    // copy from claiming those rows.
    if (data::MemDataSet* v = Variables()) TD1::SetFieldsOnAllRows(*v, {QStringLiteral("VV_KEY_ID")}, {QVariant()});
    PrepareRecord();
}

// The name is the one required field. On failure the focus moves to it and no message is shown
// here.
bool TPeriodForm::CheckFields()
{
    if (Record()->isEmpty() || TD1::IsFieldEmpty(*Record(), QStringLiteral("PD_SNAME"))) {
        TD1::FocusControl(ui->SNameDBEdit);
        return false;
    }
    return true;
}

void TPeriodForm::WriteDetails(int key, db::Query& aux)
{
    // Read from the record, not from the key parameter: the parameter already holds the key being
    // written, while the record's own key stays null until AfterSave.
    const bool isNew = Record()->asInteger(QStringLiteral("PD_KEY_ID")) == 0;
    Session()->WriteDetail(key, QStringLiteral("PERIOD"), QStringLiteral("VV_MASTER_TABLE"), *Variables(),
                           QStringLiteral("VV_MASTER_ID"), QStringLiteral("VV_KEY_ID"), QStringLiteral("VARVAL"), aux,
                           D1->WriteQuery(), {}, {}, QStringLiteral("VARVAL_KEY_GEN"));
    // Inside this write: a period never exists without its counters, nor a copy without
    // its set-up.
    if (isNew)
        D2->CreateDocNumRows(QStringLiteral("PERIOD"), key,
                             {QStringLiteral("OFFER"), QStringLiteral("PROEKT"), QStringLiteral("STAND"),
                              QStringLiteral("CAD_STAND")},
                             0, QStringLiteral("_номер_"), Settings());
    // Saving a copy of 12 as 30 calls CopyPeriodData(12, 30). A new period 30 without a source
    // gets AddCurrencyDefaults(30), and an edited period gets neither.
    if (isNew && m_copySource > 0) D1->CopyPeriodData(m_copySource, key);
    // A copy takes its settings from its source; a new period starts with the rate
    // download's, which no default of the settings list supplies.
    else if (isNew) D1->AddCurrencyDefaults(key);
}

void TPeriodForm::AfterSave(int key)
{
    data::MemDataSet* r = Record();
    // The record is the stored period from now on: a second save updates it.
    EditRow(*r);
    // With the key still null, a second save from the same form would count as new and create the
    // numbering rows again.
    r->setValue(QStringLiteral("PD_KEY_ID"), key);
    PostRow(*r);
    // The source's data has been copied by now, so the form forgets the source.
    m_copySource = 0;
    pdRefreshPeriods();
}

// --- opener ----------------------------------------------------------------------------------

namespace directories {

int RunPeriodEditor(db::Query* listDataSet, int key, PeriodOpen mode, const QStringList& presetNames,
                    const QStringList& presetValues, const core::SettingsList& settings)
{
    auto* form = new TPeriodForm(QApplication::activeWindow());
    // The form deletes itself when it closes, so the pointer must not be used after the modal run.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // A copy opens on its source's key, so the source's values and variables are loaded as the
    // starting point. A new period opens on 0 whatever key was passed.
    form->OpenPeriod(listDataSet, mode == PeriodOpen::New ? 0 : key, settings);
    switch (mode) {
    case PeriodOpen::New:
        // The presets go in before PrepareRecord: a preset name then prevents the date default,
        // and a preset PD_KEY_ID is cleared instead of passing for a stored key.
        ApplyPresets(*form->Session(), presetNames, presetValues);
        form->PrepareRecord();
        break;
    case PeriodOpen::Copy:
        ApplyPresets(*form->Session(), presetNames, presetValues);
        form->PrepareCopy(key);
        break;
    case PeriodOpen::Edit:
        break;
    }
    return core::execModal(*form);
}

// Makes the list and the editor available by their class names. Through this editor entry key 0
// opens a new period and any other key an existing one; a copy can be started only by a direct
// RunPeriodEditor call.
void RegisterPeriods()
{
    framework::RegisterListWindow(QStringLiteral("TListPeriodForm"), framework::ListWindowOf<TListPeriodForm>());
    framework::RegisterEditor(QStringLiteral("TPeriodForm"), QStringLiteral("PERIOD"),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  return RunPeriodEditor(list, key, key == 0 ? PeriodOpen::New : PeriodOpen::Edit, {}, {},
                                                         settings);
                              });
}

} // namespace directories
