/*
 * Holds the list window and the editor for rows of JUR_FIRM, together with their registration. The
 * toolbar actions of the list open the editor through RunJurFirmEditor, which loads one row into
 * the form's record and, for a new entry or a copy, turns that record into a new row. Deletion
 * first gathers the names of the own firms that point at the chosen rows, so the question can say
 * what they lose. After a save or a deletion the JurFirmDS lookup is refreshed, so that drop-downs
 * follow the table. RegisterJurFirms makes both windows available by class name.
 */
#include "directories/jurfirms/JurFirms.h"
#include "ui_JurFirmForm.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>

using namespace directories;

namespace {

const ListActionDef kJfNew{"NewJurFirmAction", "Нова", nullptr, "Ctrl+N", core::akNew};
const ListActionDef kJfEdit{"EditJurFirmAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
// A copy both reads an existing row and creates another, so its mask combines the new and the edit
// right.
const ListActionDef kJfCopy{"CopyJurFirmAction", "Копія", nullptr, "Ctrl+D", core::akNew | core::akEdit};
const ListActionDef kJfDelete{"DeleteJurFirmAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
// The mask is 0 because this action is governed by the predicate given to AddAction in the
// constructor, which looks at the DOC_NUM right and not at a right on this list.
const ListActionDef kJfDocNum{"DocNumJurFirmAction", "Нумерація документів", nullptr, "Ctrl+I", 0};
const ListActionDef kJfExport{"ExportJurFirmAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport};

} // namespace

namespace directories {

// The row is loaded first and only then made new, because PrepareNew works on the record that
// OpenJurFirm fills. With key 7 and copy set, row 7 is loaded and its key cleared, so the other
// values stay as a starting point; with key 0 the copy flag makes no difference.
int RunJurFirmEditor(db::Query* listDataSet, int key, bool copy, const core::SettingsList& settings)
{
    auto* form = new TJurFirmForm(QApplication::activeWindow());
    // The form is created with new and not deleted here: closing it frees it, so the pointer must
    // not be used once execModal has returned.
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
    // JF_KEY_ID breaks ties, so firms with the same short name keep a fixed order between
    // refreshes.
    SetListSql(QStringLiteral("SELECT * FROM JUR_FIRM where (1=1)  ORDER BY JF_SNAME COLLATE WIN1251_UA, JF_KEY_ID"),
               QStringLiteral("JurFirmDS"));
    SetColumns({{"JF_SNAME", "Коротка назва", 100}, {"JF_LNAME", "Повна назва", 140}, {"JF_CODE", "Код ЄДРПОУ", 80}},
               QStringLiteral("JF_"));
    // The actions read ListQuery, CurrentKey and Settings when they are triggered, not now, so
    // they follow the row selected at that moment.
    NewJurFirmAction = AddAction(kJfNew, [this] { RunJurFirmEditor(ListQuery(), 0, false, Settings()); });
    EditJurFirmAction = AddAction(kJfEdit, [this] { RunJurFirmEditor(ListQuery(), CurrentKey(), false, Settings()); });
    CopyJurFirmAction = AddAction(kJfCopy, [this] { RunJurFirmEditor(ListQuery(), CurrentKey(), true, Settings()); });
    DeleteJurFirmAction = AddAction(kJfDelete, [this] {
        // Asked before the deletion, because afterwards the own firms no longer carry the link by
        // which the query finds them.
        const QString ownFirms = OwnFirmsWarning(Panel()->GetSelectedKeys(QStringLiteral("JF_KEY_ID")));
        DeleteSelected(QStringLiteral("Стерти вибрані юридичні фірми: "), QStringLiteral("JF_SNAME"), ownFirms);
        RefreshLookup(QStringLiteral("JurFirmDS"));
        // The database took the link of their own firms along (the commit's notice names their
        // table, so their open lists follow); the drop-downs of own firms are read again.
        if (!ownFirms.isEmpty()) RefreshLookup(QStringLiteral("MyFirmDS"));
    });
    AddSeparator();
    // The numbering rows are read with the read right on DOC_NUM, whatever the list allows.
    DocNumJurFirmAction = AddAction(
        kJfDocNum, [this] { OpenDocNumbering(QStringLiteral("JUR_FIRM"), CurrentKey(), Settings()); },
        [this] { return CurrentKey() != 0 && D1->CheckActionRight(QStringLiteral("DOC_NUM"), 1, core::akOpen, nullptr); });
    ExportJurFirmAction = AddAction(kJfExport, [this] { ExportList(); });
    SetEditAction(EditJurFirmAction);
}

// Returns an empty text for no keys and for keys without own firms; the deletion action also uses
// that emptiness to decide whether the MyFirmDS lookup needs reading again.
QString TListJurFirmForm::OwnFirmsWarning(const QString& keys)
{
    // Each part goes through an integer before it is joined into the SQL text, so the IN lists
    // hold whole numbers only: "5, 7" becomes 5,7 and a part that is no number becomes 0.
    QStringList checked;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) checked << QString::number(part.trimmed().toInt());
    if (checked.isEmpty()) return {};
    // The database keeps an own firm whose legal entity goes, without one.
    auto q = D1->NewQuery();
    // The LEFT JOIN keeps own firms that have no period; an inner join would leave them out of the
    // warning.
    q->setSql(QStringLiteral("SELECT M.M_SNAME, PD.PD_SNAME FROM MY_FIRM M LEFT JOIN PERIOD PD ON PD.PD_KEY_ID=M.M_PERIOD_ID "
                             "WHERE M.M_JUR_ID IN (") +
              checked.join(QLatin1Char(',')) +
              QStringLiteral(") ORDER BY PD.PD_SNAME COLLATE WIN1251_UA, M.M_SNAME COLLATE WIN1251_UA, M.M_KEY_ID"));
    q->open();
    QStringList firms;
    for (; !q->eof(); q->next()) {
        // A firm with a period reads «Name» (період «Period»), one without a period just «Name».
        // The period tells apart own firms of the same name.
        const QString period = q->field(QStringLiteral("PD_SNAME")).asString().trimmed();
        firms << QStringLiteral("«%1»").arg(q->field(QStringLiteral("M_SNAME")).asString().trimmed()) +
                     (period.isEmpty() ? QString() : QStringLiteral(" (період «%1»)").arg(period));
    }
    q->close();
    if (firms.isEmpty()) return {};
    // DOC_NUM rows belong to their owner by table name and key together, so both are tested; the
    // key alone could match a row of another table. The count only decides whether the numbering
    // clause is added.
    const int numbering = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM DOC_NUM WHERE DN_MASTER_TABLE='JUR_FIRM' "
                                                         "AND DN_MASTER_ID IN (") +
                                              checked.join(QLatin1Char(',')) + QLatin1Char(')'),
                                          {}, {}, QStringLiteral("N"), QMetaType::Int)
                              .toInt();
    // Both texts are passed to one arg call, which replaces the markers in a single pass. With two
    // chained calls, a firm name containing %2 would be taken for the second marker.
    return QStringLiteral("Юридичним фірмам належать наші фірми: %1. Після стирання ці наші фірми залишаться без "
                          "юридичної фірми%2.")
        .arg(firms.join(QStringLiteral(", ")),
             numbering > 0 ? QStringLiteral(", а нумерацію документів за юридичною фірмою буде стерто") : QString());
}

TJurFirmForm::TJurFirmForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("JurFirmForm"),
                         {QStringLiteral("JUR_FIRM"), QStringLiteral("JF_KEY_ID"), QStringLiteral("JUR_FIRM_KEY_GEN"),
                          QStringLiteral("JF_USERNAME"), QStringLiteral("JF_CHNG_DDATE"), QString(), {}, QString(),
                          {{{QStringLiteral("JF_CODE")}, {}, QStringLiteral("юридична фірма"),
                            QStringLiteral("Код ЄДРПОУ"), QStringLiteral("JF_SNAME")},
                           {{QStringLiteral("JF_SNAME")}, {}, QStringLiteral("юридична фірма"),
                            QStringLiteral("Коротка назва"), QStringLiteral("JF_SNAME")}}},
                         parent),
      ui(std::make_unique<Ui::TJurFirmForm>())
{
    ui->setupUi(this);
    // The controls get only their column names here; they are tied to a data set in OpenJurFirm,
    // once the record exists.
    ui->SNameDBEdit->SetDataField(QStringLiteral("JF_SNAME"));
    ui->LNameDBEdit->SetDataField(QStringLiteral("JF_LNAME"));
    ui->CodeDBEdit->SetDataField(QStringLiteral("JF_CODE"));
    ui->NalogDBEdit->SetDataField(QStringLiteral("JF_NALOG"));
    ui->SvidDBEdit->SetDataField(QStringLiteral("JF_SVID_NO"));
    ui->AddressDBEdit->SetDataField(QStringLiteral("JF_ADDRESS"));
    ui->TelDBEdit->SetDataField(QStringLiteral("JF_TEL"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
}

// Defined here because the header only forward-declares Ui::TJurFirmForm, and the unique_ptr needs
// the complete type to delete it.
TJurFirmForm::~TJurFirmForm() = default;

void TJurFirmForm::OpenJurFirm(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(
                    QStringLiteral("SELECT * FROM JUR_FIRM WHERE JF_KEY_ID=:JF_KEY_ID ORDER BY JF_SNAME COLLATE WIN1251_UA, JF_KEY_ID")),
                TClientDS::MakeRows1({QStringLiteral("JF_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    // Must follow OpenSession, since Record() is what the controls are bound to.
    BindControls(this, Record());
}

void TJurFirmForm::PrepareNew()
{
    data::MemDataSet* ds = Record();
    if (!ds) return;
    EditRow(*ds);
    ds->setValue(QStringLiteral("JF_KEY_ID"), QVariant());
}

// All three fields are visited even after an empty one is found, so with several empty the last of
// them is focused last. The form of the code is tested only when nothing is empty.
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
                                  // The registered editor signature has no copy flag, so copying
                                  // is reached only through the list's own action.
                                  return RunJurFirmEditor(list, key, false, settings);
                              });
}

} // namespace directories
