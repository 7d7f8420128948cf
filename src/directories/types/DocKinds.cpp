/*
 * Shows the DOC_KIND rows of one group in a modal list, and creates, copies, edits or deletes
 * them. RegisterDocKinds hooks both windows in: TD2 gets the opener of the list, the editor
 * registry gets the editor of one entry. The list hands its query, a key and its settings to the
 * editor, which loads that row in a session of its own. For a new or copied entry OpenDocKind must
 * run before InitNewDocKind, because the second rewrites the record the first has loaded. The
 * group number travels as the DK_GRP preset from the opener through the list into the new record.
 */
#include "directories/types/DocKinds.h"
#include "ui_DocKindEditForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>

using namespace directories;

namespace {

const QString kKindsDocKind = QStringLiteral("DOC_KIND");
// One statement serves both windows: the list supplies DK_GRP to get a whole group, the editor
// supplies only DK_KEY_ID to get a single row. The key at the end of ORDER BY keeps entries of
// equal names in a fixed order.
const char* const kKindsDocKindSql =
    "SELECT DK.* FROM DOC_KIND DK  WHERE DK.DK_GRP=:DK_GRP OR DK.DK_KEY_ID=:DK_KEY_ID ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID";

const ListActionDef kKindsNew{"NewDocKindAction", "Новий", nullptr, "Ctrl+N", core::akNew};
const ListActionDef kKindsCopy{"CopyDocKindAction", "Копія", nullptr, "Ctrl+D", core::akEdit};
const ListActionDef kKindsEdit{"EditDocKindAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
const ListActionDef kKindsDelete{"DeleteDocKindAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
const ListActionDef kKindsRefresh{"RefreshDocKindAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh};
const ListActionDef kKindsExport{"ExportDocKindAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport};

} // namespace

TListDocKindForm::TListDocKindForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListDocKindForm"), kKindsDocKind, QStringLiteral("DK_KEY_ID"), parent)
{
    setWindowTitle(QStringLiteral("Види документу"));
    resize(620, 420);
    SetListSql(QString::fromLatin1(kKindsDocKindSql), QStringLiteral("DocKindDS"));
    SetColumns({{"DK_SNAME", "Назва", 250}, {"DK_CODE", "Код", 60}, {"DK_LNAME", "Опис", 300}});
    // DeleteDocKinds passes the selection to its reference lookup as one value, so it relies on a
    // single selected row.
    SetMultiSelect(false);
    NewDocKindAction = AddAction(kKindsNew, [this] { NewDocKind(false); });
    CopyDocKindAction = AddAction(kKindsCopy, [this] { NewDocKind(true); });
    EditDocKindAction = AddAction(kKindsEdit, [this] {
        TDocKindEditForm form(this);
        form.OpenDocKind(ListQuery(), CurrentKey(), Settings());
        core::execModal(form);
    });
    DeleteDocKindAction = AddAction(kKindsDelete, [this] { DeleteDocKinds(); });
    AddSeparator();
    RefreshDocKindAction = AddAction(kKindsRefresh, [this] { RefreshList(); });
    ExportDocKindAction = AddAction(kKindsExport, [this] { ExportList(); });
    SetEditAction(EditDocKindAction);
}

void TListDocKindForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                const QStringList& paramValues, const QStringList& presetNames,
                                const QStringList& presetValues, const QString& referenceTable,
                                const QString& referenceColumn, const core::SettingsList& settings)
{
    // What refers to the kinds is kept here only for DeleteDocKinds; the base list is not told of
    // it.
    m_referenceTable = referenceTable;
    m_referenceColumn = referenceColumn;
    TDirectoryListForm::OpenList(ident, caption, paramNames, paramValues, presetNames, presetValues, settings);
}

// Copying differs from creating only in the key that is opened: the source row's key, or 0 for an
// empty record. InitNewDocKind then turns either one into a new entry of the group.
void TListDocKindForm::NewDocKind(bool copy)
{
    const int at = PresetNames().indexOf(QStringLiteral("DK_GRP"));
    bool ok = false;
    // ok stays false when the DK_GRP preset is missing, has no value beside it or is not a number,
    // and then nothing is created. A preset of "3" gives group 3, while "0" would still count as a
    // valid group, because ok is tested and not the number.
    const int group = at >= 0 ? PresetValues().value(at).toInt(&ok) : 0;
    if (!ok) {
        core::messageDlg(QStringLiteral("Помилка створення списку видів!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    TDocKindEditForm form(this);
    form.OpenDocKind(ListQuery(), copy ? CurrentKey() : 0, Settings());
    form.InitNewDocKind(group);
    core::execModal(form);
}

void TListDocKindForm::DeleteDocKinds()
{
    const QString keys = Panel()->GetSelectedKeys(KeyColumn());
    if (keys.isEmpty()) return;
    // The lookup asks the referring table for a row whose column holds this key and returns that
    // same column, so any text in hit means the kind is in use. When either name is empty the
    // lookup is skipped and the user is asked straight away.
    if (!m_referenceTable.isEmpty() && !m_referenceColumn.isEmpty()) {
        const QString hit = D1->LookupField(m_referenceTable, {m_referenceColumn}, {keys}, m_referenceColumn, false);
        if (!hit.isEmpty()) {
            core::messageDlg(QStringLiteral("На вибрані види є посилання серед документів: \"") +
                                 core::TableCaption(m_referenceTable) + QStringLiteral("\". Стерти неможливо"),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
    }
    const QString names = Panel()->GetSelectedKeys(QStringLiteral("DK_SNAME"));
    if (core::messageDlg(QStringLiteral("Стерти види: ") + names + QLatin1Char('?'), core::MsgKind::Confirmation,
                         core::mbYesNo) == core::mrNo)
        return;
    D2->DeleteToBin(ListQuery(), kKindsDocKind, true, true, Settings(), keys, KeyColumn());
    RefreshList();
}

// --- the entry editor ---------------------------------------------------------------------------

TDocKindEditForm::TDocKindEditForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("DocKindEditForm"),
                         {kKindsDocKind, QStringLiteral("DK_KEY_ID"), QStringLiteral("DOC_KIND_KEY_GEN"), QString(), QString(),
                          QStringLiteral("Такий вид вже присутній!"), {QStringLiteral("DK_SNAME"), QStringLiteral("DK_GRP")},
                          QString(),
                          // The code goes into the documents' outputs: two kinds of one code
                          // would be one there.
                          {{{QStringLiteral("DK_CODE")}, {QStringLiteral("DK_GRP")}, QStringLiteral("вид цього списку"),
                            QStringLiteral("Код"), QStringLiteral("DK_SNAME")}}},
                         parent),
      ui(std::make_unique<Ui::TDocKindEditForm>())
{
    ui->setupUi(this);
    // The controls learn their field names here, so that OpenDocKind can later bind them all to
    // the record in one call.
    ui->SNameDBEdit->SetDataField(QStringLiteral("DK_SNAME"));
    ui->LNameDBMemo->SetDataField(QStringLiteral("DK_LNAME"));
    ui->CodeDBEdit->SetDataField(QStringLiteral("DK_CODE"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
    // A name left with the text empty gives the text.
    connect(ui->SNameDBEdit, &TDBEdit::Exited, this, [this] {
        // The field can be left when no session is open or the record is empty, hence the checks
        // before the value is touched. A description that already has text is kept. With the name
        // "Lease" and an empty description, the description becomes "Lease", which also fills the
        // second field CheckFields requires.
        data::MemDataSet* r = Record();
        if (!r || !r->isActive() || r->isEmpty() || !TD1::IsFieldEmpty(*r, QStringLiteral("DK_LNAME"))) return;
        // Only a browsed record has to be switched to editing; one being appended or edited keeps
        // its state.
        if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(QStringLiteral("DK_LNAME"), r->value(QStringLiteral("DK_SNAME")));
    });
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TDocKindEditForm::~TDocKindEditForm() = default;

void TDocKindEditForm::OpenDocKind(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The key is the only parameter passed, so the session holds at most the one row with that
    // key.
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(QString::fromLatin1(kKindsDocKindSql)),
                TClientDS::MakeRows1({QStringLiteral("DK_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    // Binding comes after OpenSession because it needs the record of the opened session.
    BindControls(this, Record());
}

void TDocKindEditForm::InitNewDocKind(int group)
{
    data::MemDataSet* r = Record();
    // An empty record means a new entry and gets a fresh row. Otherwise the loaded row is the
    // source of a copy, and its name, code and description stay as starting values.
    if (r->isEmpty()) r->append();
    else r->edit();
    // The source's key must not stay in the copy, or the entry would still carry the identity of
    // the row it came from.
    TD1::SetFieldsOnAllRows(*r, {QStringLiteral("DK_KEY_ID"), QStringLiteral("DK_GRP")}, {QVariant(), QVariant()});
    // The record may be back in browse state by now, so editing is resumed before the group is
    // written.
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
    r->setValue(QStringLiteral("DK_GRP"), group);
}

bool TDocKindEditForm::CheckFields()
{
    // Both the name and the description must be filled; each control is listed in the same
    // position as its field.
    return TD1::CheckRequiredFields(*Record(), {ui->SNameDBEdit, ui->LNameDBMemo},
                                    {QStringLiteral("DK_SNAME"), QStringLiteral("DK_LNAME")});
}

void TDocKindEditForm::done(int result)
{
    // "Відмінити" leaves without saving and without a question.
    if (result != Accepted) {
        // Calling QDialog::done directly steps over the base editor's done, which only an accepted
        // result goes through.
        QDialog::done(result);
        return;
    }
    TDirectoryEditForm::done(result);
}

namespace directories {

void RegisterDocKinds()
{
    framework::RegisterEditor(QStringLiteral("TDocKindEditForm"), kKindsDocKind,
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TDocKindEditForm form(QApplication::activeWindow());
                                  form.OpenDocKind(listDataSet, key, settings);
                                  return core::execModal(form);
                              });
    TD2::SetDocKindsEditor([](int group, const QString& caption, const QString& referenceTable,
                              const QString& referenceColumn, const core::SettingsList& settings) {
        TListDocKindForm list(QApplication::activeWindow());
        const QString g = QString::number(group);
        // The group is passed twice: as the query parameter that filters the list and as the
        // preset for new entries, so an entry created here shows up here. Group 3 gives the ident
        // "DOC_KIND3" and DK_GRP=3 in both places, and each group has an ident of its own.
        list.OpenList(kKindsDocKind + g, caption, {QStringLiteral("DK_GRP")}, {g}, {QStringLiteral("DK_GRP")}, {g},
                      referenceTable, referenceColumn, settings);
        core::execModal(list);
    });
}

} // namespace directories
