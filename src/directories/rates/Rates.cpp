/*
 * Lists the KURS rows and edits one of them in a modal dialog. The pair is one text field,
 * K_CURRENCY, but the editor shows it in two combos that are not tied to the record: OpenKurs
 * splits the text into them and PrepareSave joins it again, so a changed combo reaches the record
 * only on saving. OpenKurs comes first in both openers, since InitNewKurs and InitMissingRate
 * write into the record it has opened and then set the combos anew. RegisterRates makes the dialog
 * reachable by name and as the editor for a missing rate.
 */
#include "directories/rates/Rates.h"
#include "ui_KursForm.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

using namespace directories;

namespace {

// Within a pair the newest date comes first, and of two rates with the same date the one with the
// higher key.
const char* const kKrListSql = "SELECT K.*  FROM KURS K  where (1=1)  ORDER BY K_CURRENCY, K_DDATE DESC , K_KEY_ID DESC ";
const char* const kKrRecordSql =
    "SELECT K.*  FROM KURS K  WHERE K.K_KEY_ID=:K_KEY_ID ORDER BY K_CURRENCY, K_DDATE DESC , K_KEY_ID DESC ";

const ListActionDef kKrNew{"NewKursAction", "Новий", nullptr, "Ctrl+N", core::akNew};
const ListActionDef kKrEdit{"EditKursAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
const ListActionDef kKrDelete{"DeleteKursAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
const ListActionDef kKrExport{"ExportKursAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E",
                              core::akExport};

// Qt reports the main Return key and the keypad Enter as different keys, so both are tested. The
// modifiers are masked, so Ctrl+Shift+Enter counts too.
bool krIsCtrlEnter(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & Qt::ControlModifier);
}

} // namespace

// --- list ------------------------------------------------------------------------------------

TListKursForm::TListKursForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListKursForm"), QStringLiteral("KURS"), QStringLiteral("K_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Курси валют"));
    SetListSql(QString::fromLatin1(kKrListSql), QStringLiteral("KursDS"));
    SetColumns({{"K_CURRENCY", "Валюта", 100}, {"K_DDATE", "Дата", 100}, {"K_KURS", "Курс", 100}}, QStringLiteral("K_"));
    // The lambdas ask for the query, key and settings when the action is triggered, not while the
    // form is being built. Key 0 makes the editor start a new rate.
    NewKursAction = AddAction(kKrNew, [this] { RunKursEditor(ListQuery(), 0, Settings()); });
    EditKursAction = AddAction(kKrEdit, [this] { RunKursEditor(ListQuery(), CurrentKey(), Settings()); });
    DeleteKursAction = AddAction(kKrDelete, [this] { DeleteRates(); });
    AddSeparator();
    ExportKursAction = AddAction(kKrExport, [this] { ExportList(); });
    SetEditAction(EditKursAction);
}

// The keys are gathered before the question, so the deletion works on the rows that were selected
// when it was asked. Without a panel or a selection nothing happens, and any answer but Yes leaves
// the rows alone.
void TListKursForm::DeleteRates()
{
    if (!Panel()) return;
    const QString keys = Panel()->GetSelectedKeys(QStringLiteral("K_KEY_ID"));
    if (keys.isEmpty()) return;
    const QStringList dates = SelectedTexts(*Panel(), QStringLiteral("K_DDATE"));
    if (core::messageDlg(QStringLiteral("Стерти курс(и): ") + dates.join(QStringLiteral(", ")) + QLatin1Char('?'),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    D2->DeleteToBin(ListQuery(), QStringLiteral("KURS"), true, true, Settings(), keys, QStringLiteral("K_KEY_ID"));
    RefreshList();
}

// --- editor ----------------------------------------------------------------------------------

TKursForm::TKursForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("KursForm"),
                         {QStringLiteral("KURS"), QStringLiteral("K_KEY_ID"), QStringLiteral("KURS_K_KEY_GEN"),
                          QStringLiteral("K_USERNAME"), QStringLiteral("K_CHNG_DDATE"), QStringLiteral("Валюта і Дата"),
                          {QStringLiteral("K_CURRENCY"), QStringLiteral("K_DDATE")}},
                         parent),
      ui(std::make_unique<Ui::TKursForm>())
{
    ui->setupUi(this);
    ui->Currency1CB->addItems(Currencies());
    ui->Currency2CB->addItems(Currencies());
    ui->DateDBEdit->SetDataField(QStringLiteral("K_DDATE"));
    ui->KursDBEdit->SetDataField(QStringLiteral("K_KURS"));
    GetKursAction = new QAction(QStringLiteral("..."), this);
    GetKursAction->setIconText(QStringLiteral("..."));  // the button shows the dots themselves
    GetKursAction->setObjectName(QStringLiteral("GetKursAction"));
    // Must precede setDefaultAction: from then on the button takes its tooltip, text and enabled
    // state from the action, and the tooltip set in the form would be lost.
    GetKursAction->setToolTip(ui->GetKursBtn->toolTip());
    ui->GetKursBtn->setDefaultAction(GetKursAction);
    connect(GetKursAction, &QAction::triggered, this, &TKursForm::GetKurs);
    // Reacts to typing in the date box. UpdateActions reads the record rather than this text, so
    // OpenKurs also connects the record's own changes.
    connect(ui->DateDBEdit, &QLineEdit::textChanged, this, &TKursForm::UpdateActions);
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
}

TKursForm::~TKursForm() { CloseSession(); }

QStringList TKursForm::Currencies()
{
    return {QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};
}

// An unknown code gives index -1, which clears the combo instead of keeping the former choice;
// CheckFields then refuses the record until a currency is picked.
void TKursForm::SelectCurrency(QComboBox* combo, const QString& code)
{
    const int i = combo->findText(code);
    combo->setCurrentIndex(i);
}

void TKursForm::OpenKurs(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kKrRecordSql)),
                TClientDS::MakeRows1({QStringLiteral("K_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindControls(this, Record());
    const QString pair = FieldText(Record(), QStringLiteral("K_CURRENCY"));
    // "USD/UAH" has its slash at 3, so the combos get "USD" and the three characters from position
    // 4, "UAH". Without a slash the whole text goes to the first combo and the second is cleared.
    const int slash = pair.indexOf(QLatin1Char('/'));
    SelectCurrency(ui->Currency1CB, slash < 0 ? pair : pair.left(slash));
    SelectCurrency(ui->Currency2CB, slash < 0 ? QString() : pair.mid(slash + 1, 3));
    // The unique connection keeps a repeated opening on the same record from calling UpdateActions
    // twice for one change.
    connect(Record(), &data::MemDataSet::dataChanged, this, &TKursForm::UpdateActions, Qt::UniqueConnection);
    UpdateActions();
}

void TKursForm::InitNewKurs()
{
    data::MemDataSet* r = Record();
    EditRow(*r);
    // A date the record already holds is kept.
    if (TD1::IsFieldEmpty(*r, QStringLiteral("K_DDATE"))) r->setValue(QStringLiteral("K_DDATE"), QDate::currentDate());
    PostRow(*r);
    // Without an own firm in the settings the combos stay as OpenKurs left them; without a main
    // bank only the second one does. The choice goes into the combos alone, and PrepareSave writes
    // it to the record.
    const int myFirm = Settings().intValue(QStringLiteral("M_KEY_ID"), 0);
    if (myFirm > 0) {
        SelectCurrency(ui->Currency1CB, D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                                                        QStringLiteral("M_TOVAR_CURRENCY"), false));
        const int bank = TD2::GetMyFirmMainBank(myFirm);
        if (bank > 0)
            SelectCurrency(ui->Currency2CB, D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                                            {bank}, QStringLiteral("MFB_CURRENCY"), false));
    }
    UpdateActions();
}

void TKursForm::InitMissingRate(const QString& currency1, const QString& currency2, const QDate& date)
{
    data::MemDataSet* r = Record();
    EditRow(*r);
    r->setValue(QStringLiteral("K_DDATE"), date);
    PostRow(*r);
    SelectCurrency(ui->Currency1CB, currency1);
    SelectCurrency(ui->Currency2CB, currency2);
    ui->Currency2CB->setEnabled(false);
    ui->DateDBEdit->setEnabled(false);
    // The rate is what is missing: it comes first.
    setTabOrder(ui->KursDBEdit, ui->Currency1CB);
    // Each call places its second control right after its first, so the calls have to follow the
    // chain: rate, first currency, download button, save button.
    setTabOrder(ui->Currency1CB, ui->GetKursBtn);
    setTabOrder(ui->GetKursBtn, ui->SaveBtn);
    ui->KursDBEdit->setFocus();
    UpdateActions();
}

// Only today's rate can be downloaded, so the action is on only while the record's date is today.
// The record tests come first because the date box may signal before a session is open.
void TKursForm::UpdateActions()
{
    data::MemDataSet* r = Record();
    const bool today = r && r->isActive() && !r->isEmpty() && !r->isNull(QStringLiteral("K_DDATE")) &&
                       r->value(QStringLiteral("K_DDATE")).toDate() == QDate::currentDate();
    GetKursAction->setEnabled(today);
}

void TKursForm::GetKurs()
{
    // Checked again at the click, since "today" moves on: a dialog left open past midnight still
    // shows the action enabled for yesterday's date.
    UpdateActions();
    if (!GetKursAction->isEnabled()) return;
    // The currencies come from the combos because K_CURRENCY may still hold the old pair until
    // saving.
    const double rate =
        D1->DownloadCurrencyRate(ui->Currency1CB->currentText(), ui->Currency2CB->currentText(), Settings());
    if (rate <= 0) return;  // the download told why
    data::MemDataSet* r = Record();
    EditRow(*r);
    r->setValue(QStringLiteral("K_KURS"), rate);
    PostRow(*r);
}

// Joins the combos into the stored form, such as "USD" and "EUR" into "USD/EUR". This has to
// happen before CheckFields looks at K_CURRENCY.
void TKursForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    if (!r) return;
    EditRow(*r);
    r->setValue(QStringLiteral("K_CURRENCY"), ui->Currency1CB->currentText() + QLatin1Char('/') + ui->Currency2CB->currentText());
    PostRow(*r);
}

// The combos are tested by index because the joined text is no proof: with nothing chosen it would
// still be "/", which is not empty. The remaining check pairs controls and fields by position, so
// both lists must keep the same order.
bool TKursForm::CheckFields()
{
    // The pair needs both currencies; the first combo stands for it.
    if (ui->Currency1CB->currentIndex() < 0 || ui->Currency2CB->currentIndex() < 0) {
        TD1::ShowControlHint(ui->Currency1CB, QStringLiteral("Потрібно заповнити це поле"));
        core::ShowRequiredFieldLine(ui->Currency1CB);
        TD1::FocusControl(ui->Currency1CB);
        return false;
    }
    return TD1::CheckRequiredFields(*Record(), {ui->Currency1CB, ui->DateDBEdit, ui->KursDBEdit},
                                    {QStringLiteral("K_CURRENCY"), QStringLiteral("K_DDATE"), QStringLiteral("K_KURS")});
}

void TKursForm::keyPressEvent(QKeyEvent* event)
{
    // A handled Ctrl+Enter is accepted and not passed on to the base; other keys take the usual
    // way.
    if (krIsCtrlEnter(event)) {
        event->accept();
        SaveBtnClick();
        return;
    }
    TDirectoryEditForm::keyPressEvent(event);
}

// --- opener ----------------------------------------------------------------------------------

namespace directories {

int RunKursEditor(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The form deletes itself on closing, so it must be created with new and not be touched after
    // execModal returns. Only the result, a plain number, is used.
    auto* form = new TKursForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenKurs(listDataSet, key, settings);
    if (key == 0) form->InitNewKurs();
    return core::execModal(*form);
}

void RegisterRates()
{
    framework::RegisterListWindow(QStringLiteral("TListKursForm"), framework::ListWindowOf<TListKursForm>());
    framework::RegisterEditor(QStringLiteral("TKursForm"), QStringLiteral("KURS"), RunKursEditor);
    // There is no list behind this call, hence the null query. InitMissingRate takes the place of
    // InitNewKurs, so the pair and date come from the caller and not from the own firm. The caller
    // gets true only when the dialog was accepted.
    TD2::SetRateEditorOpener(
        [](const QString& currency1, const QString& currency2, const QDate& date, const core::SettingsList& settings) {
            auto* form = new TKursForm(QApplication::activeWindow());
            form->setAttribute(Qt::WA_DeleteOnClose);
            form->OpenKurs(nullptr, 0, settings);
            form->InitMissingRate(currency1, currency2, date);
            return core::execModal(*form) == QDialog::Accepted;
        });
}

} // namespace directories
