/*
 * Lets the user list, pick, add, edit, search and delete the rows of D_DPI. The list window starts
 * runDpiEditor for new and for existing rows and hands over its own query, so the editor's session
 * knows the list it was opened from. In the editor, PrepareSave trims the codes because
 * CheckDpiCodes, called from CheckFields, takes them exactly as they stand. Deleting and saving
 * both refresh the DpiDS lookup. RegisterDpi publishes the two windows by name, with the same
 * runDpiEditor behind the editor.
 */
#include "directories/dpi/Dpi.h"
#include "ui_DpiForm.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/dpi/DpiRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QTableView>

using namespace directories;

namespace {

const ListActionDef kDpiSelect{"SelectDpiAction", "ВИБРАТИ", nullptr, nullptr, core::akEdit};
const ListActionDef kDpiNew{"NewDpiAction", "Новий", "Додати податкову інспекцію", "Ctrl+N", core::akNew};
const ListActionDef kDpiEdit{"EditDpiAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
const ListActionDef kDpiDelete{"DeleteDpiAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
const ListActionDef kDpiFind{"FindDpiAction", "Розширений пошук", nullptr, "Ctrl+F", core::akFind};

// The form deletes itself on closing through WA_DeleteOnClose, so the pointer must not be used
// once the modal run has returned. The session is opened before the form is shown. Key 0 stands
// for a new inspection, as the New action passes it.
int runDpiEditor(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    auto* form = new TDpiForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenDpi(listDataSet, key, settings);
    return core::execModal(*form);
}

} // namespace

TListDpiForm::TListDpiForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListDpiForm"), QStringLiteral("D_DPI"), QStringLiteral("DD_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Податкові інспекції України"));
    // Sorted by region, then district, then office name, so the offices of one district stand
    // together under their region.
    SetListSql(QStringLiteral("SELECT * FROM D_DPI WHERE (1=1)  ORDER BY DD_NAME_REG COLLATE WIN1251_UA, DD_NAME_RAJ COLLATE WIN1251_UA, DD_NAME_STI COLLATE WIN1251_UA"),
               QStringLiteral("DpiDS"));
    SetColumns({{"DD_NAME_REG", "Регіон", 150},
                {"DD_NAME_RAJ", "Район", 150},
                {"DD_NAME_STI", "ДПІ", 200},
                {"DD_C_REG", "C_REG", 50},
                {"DD_C_RAJ", "C_RAJ", 50},
                {"DD_C_STI", "C_STI", 50},
                {"DD_T_STI", "T_STI", 50}});
    SelectDpiAction = AddAction(kDpiSelect, [this] { SelectCurrent(); });
    // Key 0 makes the editor start a new row; EditDpiAction differs only in passing the key of the
    // current row.
    NewDpiAction = AddAction(kDpiNew, [this] { runDpiEditor(ListQuery(), 0, Settings()); });
    EditDpiAction = AddAction(kDpiEdit, [this] { runDpiEditor(ListQuery(), CurrentKey(), Settings()); });
    DeleteDpiAction = AddAction(kDpiDelete, [this] {
        // The check covers the whole selection at once: one used inspection among the selected
        // keys stops the deletion of them all, before DeleteSelected asks anything.
        if (!DpisUnused(Panel()->GetSelectedKeys(QStringLiteral("DD_KEY_ID")))) return;
        DeleteSelected(QStringLiteral("Стерти податкову(і) інспекцію(ї): "), QStringLiteral("DD_NAME_STI"));
        RefreshLookup(QStringLiteral("DpiDS"));
    });
    AddSeparator();
    FindDpiAction = AddAction(kDpiFind, [this] { D2->ShowAdvancedSearch(QStringLiteral("D_DPI"), ListQuery(), Panel(), Settings()); },
                              [] { return TD2::HasAdvancedSearch(); });
    SetSelectAction(SelectDpiAction);
    SetEditAction(EditDpiAction);
}

// Runs on an opened list, and tests the panel for null before each use. The text of an empty list
// depends on the akNew right: a user who may add rows is told how, another is told who can do it.
void TListDpiForm::AfterOpen()
{
    // One inspection at a time: the list is a chooser.
    if (QTableView* grid = Panel() ? Panel()->Grid() : nullptr) grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A new database has no inspection: the empty list says where they are made.
    if (Panel())
        Panel()->SetEmptyText(
            D1->CheckActionRight(QStringLiteral("D_DPI"), 1, core::akNew)
                ? QStringLiteral("Податкових інспекцій ще немає. Додайте інспекцію тут: «Новий» (Ctrl+N) у меню «Дії» "
                                 "або в меню правої кнопки миші над списком; її коди C_REG, C_RAJ і C_STI беруть з "
                                 "довідника податкових інспекцій ДПС.")
                : QStringLiteral("Податкових інспекцій ще немає. Їх додає в цьому списку («Новий», Ctrl+N) користувач "
                                 "з правом додавати до нього записи, наприклад адміністратор."));
}

// Turns the comma-separated keys into a list of integers and counts the MY_FIRM rows whose
// M_DPI_ID is among them. The count is of firms, not of inspections, so a single firm is enough
// for the refusal.
bool TListDpiForm::DpisUnused(const QString& keys)
{
    QStringList checked;
    // The list is joined into the SQL text, not bound as a parameter, so each part is turned into
    // an integer first: "12, 15" gives 12,15. A part that is no number becomes 0.
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) checked << QString::number(part.trimmed().toInt());
    // With no keys the query would end in "IN ()", which is not valid SQL, so an empty selection
    // counts as unused.
    if (checked.isEmpty()) return true;
    const int used = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM MY_FIRM WHERE M_DPI_ID IN (") +
                                         checked.join(QLatin1Char(',')) + QLatin1Char(')'),
                                     {}, {}, QStringLiteral("N"), QMetaType::Int)
                         .toInt();
    if (used == 0) return true;
    core::messageDlg(QStringLiteral("Вибрана інспекція вказана в «Наших фірмах». Стерти неможливо!"),
                     core::MsgKind::Warning, core::mbOK);
    return false;
}

// The two empty strings stand where TFirmForm names its user and change date columns; for D_DPI
// none are named. The text about the codes and the three column names after it belong together and
// must be changed together.
TDpiForm::TDpiForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("DpiForm"),
                         {QStringLiteral("D_DPI"), QStringLiteral("DD_KEY_ID"), QStringLiteral("D_DPI_KEY_GEN"), QString(),
                          QString(), QStringLiteral("коди C_REG, C_RAJ, C_STI"),
                          {QStringLiteral("DD_C_REG"), QStringLiteral("DD_C_RAJ"), QStringLiteral("DD_C_STI")}},
                         parent),
      ui(std::make_unique<Ui::TDpiForm>())
{
    ui->setupUi(this);
    // CheckFields finds the control to focus by comparing these field names with the column
    // CheckDpiCodes returns, so they must be spelled exactly as there.
    ui->RegNameDBEdit->SetDataField(QStringLiteral("DD_NAME_REG"));
    ui->RajNameDBEdit->SetDataField(QStringLiteral("DD_NAME_RAJ"));
    ui->StiNameDBEdit->SetDataField(QStringLiteral("DD_NAME_STI"));
    ui->CRegDBEdit->SetDataField(QStringLiteral("DD_C_REG"));
    ui->CRajDBEdit->SetDataField(QStringLiteral("DD_C_RAJ"));
    ui->CStiDBEdit->SetDataField(QStringLiteral("DD_C_STI"));
    ui->TStiDBEdit->SetDataField(QStringLiteral("DD_T_STI"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
}

// Defined here because the header only forward-declares Ui::TDpiForm, and the unique_ptr needs the
// complete type to delete it.
TDpiForm::~TDpiForm() = default;

void TDpiForm::OpenDpi(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("D_DPI"), false)),
                TClientDS::MakeRows1({QStringLiteral("DD_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    // Comes after OpenSession because Record() is taken from the session that call opens.
    BindControls(this, Record());
}

void TDpiForm::PrepareSave()
{
    // A blank typed around a code is no part of it.
    data::MemDataSet* r = Record();
    // Without a row there is nothing to trim; CheckFields then refuses such a save by itself.
    if (!r || r->isEmpty()) return;
    for (const char* column : {"DD_C_REG", "DD_C_RAJ", "DD_C_STI", "DD_T_STI"}) {
        const QString name = QString::fromLatin1(column);
        const QString text = r->asString(name);
        // A code without outer blanks is left alone, so a clean row is not put into edit. " 12 "
        // becomes "12", and a T_STI of blanks becomes empty, which CheckDpiCodes accepts.
        if (text == text.trimmed()) continue;
        if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(name, text.trimmed());
    }
}

// Works in two stages: first the required fields must hold something, then the codes must have the
// right form. The district name and T_STI are not in the required list and may stay empty.
bool TDpiForm::CheckFields()
{
    data::MemDataSet* r = Record();
    for (TDBEdit* edit : {ui->RegNameDBEdit, ui->StiNameDBEdit, ui->CRegDBEdit, ui->CRajDBEdit, ui->CStiDBEdit}) {
        // A missing or empty record fails on the first control, so the code below the loop can use
        // r without another test.
        if (!r || r->isEmpty() || TD1::IsFieldEmpty(*r, edit->DataField())) {
            TD1::FocusControl(edit);
            return false;
        }
    }
    const DpiCodeProblem problem =
        CheckDpiCodes(r->asString(QStringLiteral("DD_C_REG")), r->asString(QStringLiteral("DD_C_RAJ")),
                      r->asString(QStringLiteral("DD_C_STI")), r->asString(QStringLiteral("DD_T_STI")));
    if (problem.column.isEmpty()) return true;
    core::messageDlg(QStringLiteral("Код не підходить для податкових документів XML. Потрібно: ") + problem.requirement +
                         QLatin1Char('.'),
                     core::MsgKind::Warning, core::mbOK);
    // The rule names a column, not a control, so the edits are searched for the one bound to that
    // column.
    for (TDBEdit* edit : findChildren<TDBEdit*>())
        if (edit->DataField() == problem.column) TD1::FocusControl(edit);
    return false;
}

void TDpiForm::AfterSave(int) { RefreshLookup(QStringLiteral("DpiDS")); }

namespace directories {

void RegisterDpi()
{
    framework::RegisterListWindow(QStringLiteral("TListDpiForm"), framework::ListWindowOf<TListDpiForm>());
    // The registry gets the same function the list calls, so an inspection opened by name goes
    // through the same opening and checks.
    framework::RegisterEditor(QStringLiteral("TDpiForm"), QStringLiteral("D_DPI"), runDpiEditor);
}

} // namespace directories
