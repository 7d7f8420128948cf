#include "directories/jurfirms/JurFirms.h"
#include "ui_JurFirmForm.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>

using namespace directories;

namespace {

const ListActionDef kJfNew{"NewJurFirmAction", "Нова", nullptr, "Ctrl+N", core::akNew};
const ListActionDef kJfEdit{"EditJurFirmAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
const ListActionDef kJfCopy{"CopyJurFirmAction", "Копія", nullptr, "Ctrl+D", core::akNew | core::akEdit};
const ListActionDef kJfDelete{"DeleteJurFirmAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
const ListActionDef kJfDocNum{"DocNumJurFirmAction", "Нумерація документів", nullptr, "Ctrl+I", 0};
const ListActionDef kJfExport{"ExportJurFirmAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport};

} // namespace

namespace directories {

int RunJurFirmEditor(db::Query* listDataSet, int key, bool copy, const core::SettingsList& settings)
{
    auto* form = new TJurFirmForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->OpenJurFirm(listDataSet, key, settings);
    if (key == 0 || copy) form->PrepareNew();
    return core::execModal(*form);
}

} // namespace directories

TListJurFirmForm::TListJurFirmForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListJurFirmForm"), QStringLiteral("JUR_FIRM"), QStringLiteral("JF_KEY_ID"),
                         parent)
{
    setWindowTitle(QStringLiteral("Юридичні фірми"));
    SetListSql(QStringLiteral("SELECT * FROM JUR_FIRM where (1=1)  ORDER BY JF_SNAME COLLATE WIN1251_UA, JF_KEY_ID"),
               QStringLiteral("JurFirmDS"));
    SetColumns({{"JF_SNAME", "Коротка назва", 100}, {"JF_LNAME", "Повна назва", 140}, {"JF_CODE", "Код ЄДРПОУ", 80}},
               QStringLiteral("JF_"));
    NewJurFirmAction = AddAction(kJfNew, [this] { RunJurFirmEditor(ListQuery(), 0, false, Settings()); });
    EditJurFirmAction = AddAction(kJfEdit, [this] { RunJurFirmEditor(ListQuery(), CurrentKey(), false, Settings()); });
    CopyJurFirmAction = AddAction(kJfCopy, [this] { RunJurFirmEditor(ListQuery(), CurrentKey(), true, Settings()); });
    DeleteJurFirmAction = AddAction(kJfDelete, [this] {
        DeleteSelected(QStringLiteral("Стерти вибрані юридичні фірми: "), QStringLiteral("JF_SNAME"));
        RefreshLookup(QStringLiteral("JurFirmDS"));
    });
    AddSeparator();
    // The numbering rows are read with the read right on DOC_NUM, whatever the list allows.
    DocNumJurFirmAction = AddAction(
        kJfDocNum, [this] { OpenDocNumbering(QStringLiteral("JUR_FIRM"), CurrentKey(), Settings()); },
        [this] { return CurrentKey() != 0 && D1->CheckActionRight(QStringLiteral("DOC_NUM"), 1, core::akOpen, nullptr); });
    ExportJurFirmAction = AddAction(kJfExport, [this] { ExportList(); });
    SetEditAction(EditJurFirmAction);
}

TJurFirmForm::TJurFirmForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("JurFirmForm"),
                         {QStringLiteral("JUR_FIRM"), QStringLiteral("JF_KEY_ID"), QStringLiteral("JUR_FIRM_KEY_GEN"),
                          QStringLiteral("JF_USERNAME"), QStringLiteral("JF_CHNG_DDATE"), QString(), {}},
                         parent),
      ui(std::make_unique<Ui::TJurFirmForm>())
{
    ui->setupUi(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("JF_SNAME"));
    ui->LNameDBEdit->SetDataField(QStringLiteral("JF_LNAME"));
    ui->CodeDBEdit->SetDataField(QStringLiteral("JF_CODE"));
    ui->NalogDBEdit->SetDataField(QStringLiteral("JF_NALOG"));
    ui->SvidDBEdit->SetDataField(QStringLiteral("JF_SVID_NO"));
    ui->AddressDBEdit->SetDataField(QStringLiteral("JF_ADDRESS"));
    ui->TelDBEdit->SetDataField(QStringLiteral("JF_TEL"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
}

TJurFirmForm::~TJurFirmForm() = default;

void TJurFirmForm::OpenJurFirm(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(
                    QStringLiteral("SELECT * FROM JUR_FIRM WHERE JF_KEY_ID=:JF_KEY_ID ORDER BY JF_SNAME COLLATE WIN1251_UA, JF_KEY_ID")),
                TClientDS::MakeRows1({QStringLiteral("JF_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindControls(this, Record());
}

void TJurFirmForm::PrepareNew()
{
    data::MemDataSet* ds = Record();
    if (!ds) return;
    EditRow(*ds);
    ds->setValue(QStringLiteral("JF_KEY_ID"), QVariant());
}

bool TJurFirmForm::CheckFields()
{
    bool ok = true;
    for (TDBEdit* edit : {ui->SNameDBEdit, ui->LNameDBEdit, ui->CodeDBEdit}) {
        if (Record()->isEmpty() || TD1::IsFieldEmpty(*Record(), edit->DataField())) {
            TD1::FocusControl(edit);
            ok = false;
        }
    }
    // The legal entity's EDRPOU code: 8 digits, or 10 for a natural person.
    return ok && CheckFirmCodeForm(Record()->asString(QStringLiteral("JF_CODE")), ui->CodeDBEdit);
}

void TJurFirmForm::AfterSave(int) { RefreshLookup(QStringLiteral("JurFirmDS")); }

namespace directories {

void RegisterJurFirms()
{
    framework::RegisterListWindow(QStringLiteral("TListJurFirmForm"), framework::ListWindowOf<TListJurFirmForm>());
    framework::RegisterEditor(QStringLiteral("TJurFirmForm"), QStringLiteral("JUR_FIRM"),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  return RunJurFirmEditor(list, key, false, settings);
                              });
}

} // namespace directories
