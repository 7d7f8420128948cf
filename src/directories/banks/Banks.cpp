/*
 * Shows the bank directory as a list window and edits one bank in a modal form. The list's actions
 * and the editor registry both reach the form through runBankEditor, which hands over the list's
 * query, the record key and the settings. Accounts refer to a bank by its MFO and not by its key,
 * so deleting, clearing and changing an MFO all test the same SQL condition, kBankInUse, before
 * they touch a bank. That condition names the table by the alias B, which each statement using it
 * must declare.
 */
#include "directories/banks/Banks.h"
#include "ui_BankForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>

using namespace directories;

namespace {

const ListActionDef kSelect{"SelectBankAction", "ВИБРАТИ", nullptr, nullptr, core::akEdit};
const ListActionDef kNew{"NewBankAction", "Новий", nullptr, "Ctrl+N", core::akNew};
const ListActionDef kEdit{"EditBankAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
const ListActionDef kDelete{"DeleteBankAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
// Carries the same right kind as the single delete; the update handler set in the constructor asks
// for that kind again by hand.
const ListActionDef kClear{"ClearBanksAction", "Очистити", "Стерти всю базу банків", nullptr, core::akDelete};
const ListActionDef kFind{"FindBankAction", "Розширений пошук", nullptr, "Ctrl+F", core::akFind};
const ListActionDef kExport{"ExportBankAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E",
                            core::akExport};

// Key 0 opens the form for a new bank, a positive key for a stored one. The form has to live on
// the heap: WA_DeleteOnClose makes Qt delete it after closing, so nothing here may use it once
// execModal has returned.
int runBankEditor(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    auto* form = new TBankForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenBank(listDataSet, key, settings);
    return core::execModal(*form);
}

} // namespace

TListBankForm::TListBankForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListBankForm"), QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Банки України"));
    SetListSql(QStringLiteral("SELECT * FROM BANKS WHERE (1=1)  ORDER BY B_MFO"), QStringLiteral("BankDS"));
    SetColumns({{"B_MFO", "МФО", 100}, {"B_NAME", "Банк", 200}}, QStringLiteral("B_"));

    SelectBankAction = AddAction(kSelect, [this] { SelectCurrent(); });
    NewBankAction = AddAction(kNew, [this] { runBankEditor(ListQuery(), 0, Settings()); });
    EditBankAction = AddAction(kEdit, [this] { runBankEditor(ListQuery(), CurrentKey(), Settings()); });
    // The check covers the whole selection: a single bank in use among ten selected ones stops the
    // deletion of all ten.
    DeleteBankAction = AddAction(kDelete, [this] {
        if (BanksUnused(Panel()->GetSelectedKeys(QStringLiteral("B_KEY_ID"))))
            DeleteSelected(QStringLiteral("Стерти банк(и): "), QStringLiteral("B_NAME"));
    });
    AddSeparator();
    ClearBanksAction = AddAction(kClear, [this] { ClearBanks(); });
    // Clearing asks and runs its statement also over an empty directory: only the right
    // counts, not the rows on screen.
    core::SetActionUpdate(ClearBanksAction, [] {
        // The order counts: D1 is tested for null before it is used, and the right is asked for
        // only while there is a connection.
        return D1 && D1->IsConnected() && D1->CheckActionRight(QStringLiteral("BANKS"), 1, core::akDelete);
    });
    FindBankAction = AddAction(kFind, [this] { D2->ShowAdvancedSearch(QStringLiteral("BANKS"), ListQuery(), Panel(), Settings()); },
                               [] { return TD2::HasAdvancedSearch(); });
    ExportBankAction = AddAction(kExport, [this] { ExportList(); });
    // Both calls take the action pointers assigned above, so they have to follow the AddAction
    // calls.
    SetSelectAction(SelectBankAction);
    SetEditAction(EditBankAction);
}

namespace {
// A bank that an account of a counterparty or an own firm names by its MFO: the account
// editor would clear that MFO the next time the account is touched if the bank went.
const char* const kBankInUse =
    "(EXISTS (SELECT 1 FROM FIRM_BANK FB WHERE FB.FB_MFO=B.B_MFO) OR "
    "EXISTS (SELECT 1 FROM MY_FIRM_BANK MFB WHERE MFB.MFB_MFO=B.B_MFO))";
} // namespace

void TListBankForm::AfterOpen()
{
    // A new database has no bank: the empty list says where they come from.
    if (Panel())
        Panel()->SetEmptyText(QStringLiteral("Банків ще немає. Додайте банк тут: «Новий» (Ctrl+N) у меню «Дії», або "
                                             "завантажте базу банків НБУ: «НАСТРОЙКИ» → «Імпорт (період)» → «Скачати "
                                             "базу банків» чи «Відкрити файл банків»."));
}

// Answers true when none of the banks in the comma-separated key list is named by an account;
// otherwise it tells the user and answers false.
bool TListBankForm::BanksUnused(const QString& keys)
{
    // Each part is turned into a number and back before it enters the SQL text, so the list can
    // hold nothing but integers: "12, 15,x" becomes "12,15,0". An empty list returns early,
    // because "IN ()" would not be a valid condition.
    QStringList checked;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) checked << QString::number(part.trimmed().toInt());
    if (checked.isEmpty()) return true;
    const QString list = checked.join(QLatin1Char(','));
    const int used = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS B WHERE B.B_KEY_ID IN (") + list +
                                         QStringLiteral(") AND ") + QString::fromLatin1(kBankInUse),
                                     {}, {}, QStringLiteral("N"), QMetaType::Int)
                         .toInt();
    if (used == 0) return true;
    core::messageDlg(QStringLiteral("Вибрані банки вказані в рахунках фірм. Стерти неможливо!"), core::MsgKind::Warning,
                     core::mbOK);
    return false;
}

// Does nothing unless the user answers yes.
void TListBankForm::ClearBanks()
{
    if (core::messageDlg(QStringLiteral("Стерти всю базу банків?"), core::MsgKind::Confirmation, core::mbYesNo) !=
        core::mrYes)
        return;
    // Only the banks no account names go; the check and the delete are one statement, so a
    // bank that an account takes up meanwhile stays as well.
    int kept = 0;
    // If the delete throws, kept stays 0, so the error message is not followed by the one about
    // banks left over.
    try {
        D1->RunWrite([&kept] {
            db::Query& q = D1->WriteQuery();
            q.close();
            q.setSql(QStringLiteral("DELETE FROM BANKS B WHERE NOT ") + QString::fromLatin1(kBankInUse));
            q.exec();
            // Counted after the delete and within the same write work, so the number is what the
            // delete left: with 300 banks, 4 of them named by accounts, kept becomes 4.
            auto left = D1->NewWriteQuery();
            left->setSql(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS"));
            left->open();
            kept = left->field(QStringLiteral("N")).asInteger();
            left->close();
        });
    } catch (const db::DbError& e) {
        core::messageDlg(QStringLiteral("Помилка стирання: ") + e.text(), core::MsgKind::Error, core::mbOK);
    }
    // Runs after a failed delete too, so the list is read again in either case.
    RefreshList();
    if (kept > 0)
        core::messageDlg(QStringLiteral("Не стерто банків, вказаних у рахунках фірм: ") + QString::number(kept) +
                             QLatin1Char('.'),
                         core::MsgKind::Information, core::mbOK);
}

TBankForm::TBankForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("BankForm"),
                         {QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID"), QStringLiteral("BANKS_KEY_GEN"),
                          QStringLiteral("B_USERNAME"), QStringLiteral("B_CHNG_DDATE"), QStringLiteral("МФО"),
                          {QStringLiteral("B_MFO")}},
                         parent),
      ui(std::make_unique<Ui::TBankForm>())
{
    // Creates the edits and buttons that the following lines use, so it has to come first. The
    // field names given to the edits are read back by CheckFields through DataField().
    ui->setupUi(this);
    ui->MFODBEdit->SetDataField(QStringLiteral("B_MFO"));
    ui->BankDBEdit->SetDataField(QStringLiteral("B_NAME"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->BitBtn2);
}

// Defined here because unique_ptr needs the complete Ui::TBankForm to delete it, and this file
// includes the generated header.
TBankForm::~TBankForm() = default;

void TBankForm::OpenBank(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The last two arguments are parallel lists of parameter names and values: for bank 17,
    // B_KEY_ID is paired with "17".
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("BANKS"), false)),
                TClientDS::MakeRows1({QStringLiteral("B_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindControls(this, Record());
}

// Stops at the first obstacle, puts the focus on the edit concerned and returns false; true means
// that both fields are filled and the MFO may be stored.
bool TBankForm::CheckFields()
{
    for (TDBEdit* edit : {ui->MFODBEdit, ui->BankDBEdit}) {
        // The test for an empty record comes first, so no field is looked up in a record without
        // rows.
        if (Record()->isEmpty() || TD1::IsFieldEmpty(*Record(), edit->DataField())) {
            TD1::FocusControl(edit);
            return false;
        }
    }
    // Accounts keep their bank by MFO: a bank they name keeps its code, or they would be
    // left with a code that no bank has.
    const int key = Record()->asInteger(QStringLiteral("B_KEY_ID"));
    // A new bank has no stored row to compare with, so the query is skipped for it.
    if (key > 0) {
        // B.B_MFO is the code still stored, :M the one in the form. If bank 17 is stored with 111
        // and an account names 111, typing 222 counts 1 and is refused; leaving 111 counts 0, so
        // the name alone can still be changed.
        const int used = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS B WHERE B.B_KEY_ID=:K AND "
                                                        "B.B_MFO<>:M AND ") +
                                             QString::fromLatin1(kBankInUse),
                                         {QStringLiteral("K"), QStringLiteral("M")},
                                         {key, Record()->asString(QStringLiteral("B_MFO"))}, QStringLiteral("N"),
                                         QMetaType::Int)
                             .toInt();
        if (used > 0) {
            core::messageDlg(QStringLiteral("Банк вказаний в рахунках фірм. Змінити МФО неможливо!"),
                             core::MsgKind::Warning, core::mbOK);
            TD1::FocusControl(ui->MFODBEdit);
            return false;
        }
    }
    return true;
}

namespace directories {

void RegisterBanks()
{
    framework::RegisterListWindow(QStringLiteral("TListBankForm"), framework::ListWindowOf<TListBankForm>());
    // Registers the same function the list's own actions call, so a bank opened through the
    // registry gets the same form and checks.
    framework::RegisterEditor(QStringLiteral("TBankForm"), QStringLiteral("BANKS"), runBankEditor);
}

} // namespace directories
