/*
 * Edits one goods category with the groups it belongs to, and copies one category column into
 * another for many categories at once. The registered editor creates a form per opening, loads the
 * category row and its membership rows into one session, and prepares a new row when the key is 0.
 * Adding and deleting groups changes only the loaded set; the save hooks then stamp the period,
 * require the short name and write the memberships. The copy dialog works apart from that session:
 * it is given category keys and a list, runs a single UPDATE and re-reads the list.
 */
#include "directories/goods/TovarCatForm.h"
#include "ui_TovarCatCopyColForm.h"
#include "ui_TovarCatForm.h"

#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/goods/ListTovarForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

// Serves as the table name, the name rights are checked under and the TG_MASTER_TABLE value that
// marks memberships of categories in TBL_GRP.
const QString kCatCat = QStringLiteral("TOVAR_CAT");

// The counts are subselects rather than joins, so a category with several groups and goods still
// comes back as one row.
const char* const kCatCategorySql =
    "SELECT TC.*, (SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=TC.TC_KEY_ID AND "
    "TG.TG_MASTER_TABLE='TOVAR_CAT') AS TC_CAT_SLAVE_GRP_N, (SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE "
    "TV.TV_CAT_ID=TC.TC_KEY_ID) AS TC_CAT_SLAVE_TOVAR_N FROM TOVAR_CAT TC  WHERE (TC.TC_KEY_ID=:TC_KEY_ID)  OR "
    "(TC.TC_PERIOD_ID=:TC_PERIOD_ID)  ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID";
// The left join keeps a membership whose group no longer exists; its G_ columns are then null.
const char* const kCatGroupsSql =
    "SELECT TG.*, G.* FROM TBL_GRP TG  LEFT JOIN GRP G ON (G.G_KEY_ID=TG_GRP_ID)  WHERE (TG.TG_KEY_ID=:TG_KEY_ID)  OR "
    "((TG.TG_MASTER_ID=:TG_MASTER_ID) AND  (TG.TG_MASTER_TABLE=:TG_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";
// The 'GRP' test stands in the join condition, not in WHERE, so a group without a membership row
// of its own is still offered. A group with two such rows comes back twice.
const char* const kCatGroupPickSql =
    " SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' "
    "WHERE (G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";

// A source found here enters the copy statement as a column name; any other source becomes a
// quoted text.
const QStringList kCatFromColumns{QStringLiteral("TC_SNAME"), QStringLiteral("TC_GRP1"), QStringLiteral("TC_GRP2"),
                               QStringLiteral("TC_GRP3"), QStringLiteral("TC_GRP4"), QStringLiteral("TC_GRP5")};
// The only targets CopySql accepts. The list differs from the sources in its first entry: the name
// can be copied from but not overwritten, the notes the other way round.
const QStringList kCatToColumns{QStringLiteral("TC_NOTES"), QStringLiteral("TC_GRP1"), QStringLiteral("TC_GRP2"),
                             QStringLiteral("TC_GRP3"), QStringLiteral("TC_GRP4"), QStringLiteral("TC_GRP5")};
// The columns as the category list of the period settings, the dialog's caller, titles them.
QString catColumnWords(const QString& column)
{
    if (column == QLatin1String("TC_SNAME")) return QStringLiteral("Категорія");
    if (column == QLatin1String("TC_NOTES")) return QStringLiteral("Примітки");
    // The last character is the level number, so TC_GRP3 becomes "Рівень 3".
    return QStringLiteral("Рівень ") + column.right(1);
}

} // namespace

// Binds the fields and builds the group menu before any data exists. The groups grid needs the
// opened data set, so OpenCategory creates it and picks the menu up from there.
TTovarCatForm::TTovarCatForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("TovarCatForm"),
                         {kCatCat, QStringLiteral("TC_KEY_ID"), QStringLiteral("TOVAR_CAT_KEY_GEN"), QStringLiteral("TC_USERNAME"),
                          QStringLiteral("TC_CHNG_DDATE"), QString(), {}, QString(),
                          {{{QStringLiteral("TC_SNAME")}, {QStringLiteral("TC_PERIOD_ID")},
                            QStringLiteral("категорія товарів"), QStringLiteral("Коротка назва"),
                            QStringLiteral("TC_SNAME")}}},
                         parent),
      ui(std::make_unique<Ui::TTovarCatForm>())
{
    ui->setupUi(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("TC_SNAME"));
    ui->NotesDBMemo->SetDataField(QStringLiteral("TC_NOTES"));
    TDBComboBox* groups[] = {ui->Grp1CB, ui->Grp2CB, ui->Grp3CB, ui->Grp4CB, ui->Grp5CB};
    // The array order gives the column: index 0 is bound to TC_GRP1, index 4 to TC_GRP5.
    for (int i = 0; i < 5; ++i) groups[i]->SetDataField(QStringLiteral("TC_GRP%1").arg(i + 1));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
    connect(ui->TovarBtn, &QPushButton::clicked, this, &TTovarCatForm::ShowGoods);

    auto* menu = new QMenu(this);
    const auto make = [this, menu](const char* name, const char* caption, std::function<bool()> enabled,
                                   std::function<void()> execute) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        addAction(a);
        menu->addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        // The actions are updated again after each run, because adding or deleting a group changes
        // whether deleting is possible.
        core::SetActionExecute(a, [this, execute = std::move(execute)] {
            execute();
            core::UpdateActions(m_actions);
        });
        m_actions << a;
        return a;
    };
    // Changing memberships takes both the right to save categories and the right to find groups;
    // without D1 the actions stay disabled.
    const auto allowed = [] {
        return D1 && D1->CheckActionRight(kCatCat, 1, core::akSave) &&
               D1->CheckActionRight(QStringLiteral("GRP"), 1, core::akFind);
    };
    NewGrpAction = make("NewGrpAction", "Додати групу", allowed, [this] { AddGroup(); });
    // The test is copied into the lambda by value: it is called long after the constructor's
    // locals are gone.
    DeleteGrpAction = make("DeleteGrpAction", "Видалити", [=, this] { return allowed() && Groups() && !Groups()->isEmpty(); },
                           [this] { DeleteGroup(); });
    // Stored as a QObject pointer, so the reader must ask for that same type and cast it back to
    // QMenu.
    ui->GroupsGB->setProperty("groupsMenu", QVariant::fromValue<QObject*>(menu));
}

TTovarCatForm::~TTovarCatForm() = default;

// Index 1 is the second statement given to OpenSession, the memberships.
data::MemDataSet* TTovarCatForm::Groups() const { return Session()->ClientDataSet(1); }
TDocListGridForm* TTovarCatForm::GroupsPanel() const { return m_groups; }

// Must run before anything that uses Record() or Groups(), and once per form, since each call
// creates another grid.
void TTovarCatForm::OpenCategory(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The key is passed as text to both row filters. Key 12 selects TC_KEY_ID 12 in the first
    // statement, and TG_MASTER_TABLE TOVAR_CAT with TG_MASTER_ID 12 in the second.
    const QString k = QString::number(key);
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kCatCategorySql), QString::fromLatin1(kCatGroupsSql)),
                TClientDS::MakeRows2({QStringLiteral("TC_KEY_ID")},
                                     {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")}),
                TClientDS::MakeRows2({k}, {kCatCat, k}));
    BindControls(this, Record());
    // Each grouping list offers the values the period's categories already use.
    TDBComboBox* groups[] = {ui->Grp1CB, ui->Grp2CB, ui->Grp3CB, ui->Grp4CB, ui->Grp5CB};
    const QVariant period = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    for (int i = 0; i < 5; ++i) {
        const QString values = D1->JoinColumnValues(kCatCat, QStringLiteral("TC_GRP%1").arg(i + 1), QString(), false,
                                                    QStringLiteral("\r\n"), {period}, {QStringLiteral("TC_PERIOD_ID")});
        // Clearing the list and adding its first item both change the shown text, so the
        // category's own value is kept aside and put back afterwards.
        const QString text = groups[i]->currentText();
        groups[i]->clear();
        // Blank values are skipped and repeats dropped: "A", "B", "", "A" gives A and B. The
        // comparison is case-sensitive, so "a" would be a separate entry.
        for (const QString& v : values.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (groups[i]->findText(v) < 0) groups[i]->addItem(v);
        groups[i]->setCurrentText(text);
    }
    m_groups = new TDocListGridForm(this);
    m_groups->setObjectName(QStringLiteral("GroupsGBGrid"));
    m_groups->SetupListGrid(ui->GroupsGB,
                            {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME"),
                             QStringLiteral("G_CHILD_COUNT")},
                            {QStringLiteral("Т"), QStringLiteral("Назва"), QStringLiteral("Опис"), QStringLiteral("Підлеглих")},
                            {10, 150, 200, 80}, qobject_cast<QMenu*>(ui->GroupsGB->property("groupsMenu").value<QObject*>()),
                            Groups(), nullptr, nullptr, QStringLiteral("GRP"), QStringLiteral("TG_KEY_ID"), QString(), false,
                            QString(), true, &Settings());
    core::UpdateActions(m_actions);
}

// Called after OpenCategory. An empty set gets a fresh row; a loaded row is reused, and its key
// and those of its memberships are cleared so that none still points to a stored row.
void TTovarCatForm::NewCategory()
{
    data::MemDataSet* r = Record();
    if (r->isEmpty()) r->append();
    else r->edit();
    TD1::SetFieldsOnAllRows(*r, {QStringLiteral("TC_KEY_ID")}, {QVariant()});
    TD1::SetFieldsOnAllRows(*Groups(), {QStringLiteral("TG_KEY_ID")}, {QVariant()});
    // Filling the fields may leave the set in Browse, and the user's input needs a row in edit.
    if (r->state() == data::MemDataSet::State::Browse) r->edit();
}

// The picker offers groups of the current period. A result of 0 or less leaves the memberships as
// they were.
void TTovarCatForm::AddGroup()
{
    const int chosen = D2->SelectGroups(QString::fromLatin1(kCatGroupPickSql), kCatCat,
                                        Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), 0, Settings());
    if (chosen <= 0) return;
    directories::AddChosenGroup(*Groups(), chosen, kCatCat);
}

// Takes the current membership out of the loaded set; the group itself stays in GRP.
void TTovarCatForm::DeleteGroup()
{
    if (Groups() && !Groups()->isEmpty()) Groups()->remove();
}

void TTovarCatForm::ShowGoods()
{
    const int key = Record() && !Record()->isEmpty() ? Record()->asInteger(QStringLiteral("TC_KEY_ID")) : 0;
    const QString cat = QString::number(key);
    TListTovarForm list(this);
    // The list has this form as its parent, and the flag makes it a window of its own instead of a
    // part of the form.
    list.setWindowFlags(Qt::Dialog);
    list.OpenList(QString(), QString(), {QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_KEY_ID"), QStringLiteral("TV_CAT_ID")},
                  {Settings().value(QStringLiteral("PD_KEY_ID")), Settings().value(QStringLiteral("M_KEY_ID")), cat},
                  {QStringLiteral("TV_CAT_ID")}, {cat}, Settings());
    // Of the four switches only the last, the category one, is on, so the zero group and empty
    // kind passed here do not narrow the list.
    list.SetFilter(0, 0, key, QString(), false, false, false, true);
    list.HideFilterPane();
    core::execModal(list);
}

// Touches the row only when its period differs: a row holding period 3 saved under period 7 is put
// into edit, set to 7 and posted, while one already holding 7 is left alone.
void TTovarCatForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    if (!r || !r->isActive() || r->isEmpty()) return;
    // The category belongs to the period it is saved in.
    const int period = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    if (r->asInteger(QStringLiteral("TC_PERIOD_ID")) != period) {
        if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(QStringLiteral("TC_PERIOD_ID"), period);
        r->post();
    }
}

// The short name is the one field required here. When it is empty the cursor goes to it and false
// is returned.
bool TTovarCatForm::CheckFields()
{
    if (Record()->isEmpty() || TD1::IsFieldEmpty(*Record(), QStringLiteral("TC_SNAME"))) {
        TD1::FocusControl(ui->SNameDBEdit);
        return false;
    }
    return true;
}

// Writes the memberships under the category's key with TOVAR_CAT as the master table, the same
// pair kCatGroupsSql reads them by. New TBL_GRP rows take their keys from the named generator.
void TTovarCatForm::WriteDetails(int key, db::Query& aux)
{
    Session()->WriteDetail(key, kCatCat, QStringLiteral("TG_MASTER_TABLE"), *Groups(), QStringLiteral("TG_MASTER_ID"),
                           QStringLiteral("TG_KEY_ID"), QStringLiteral("TBL_GRP"), aux, D1->WriteQuery(), {}, {},
                           QStringLiteral("TBL_GRP_KEY_GEN"));
}

// --- the column copy ----------------------------------------------------------------------------

TTovarCatCopyColForm::TTovarCatCopyColForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TTovarCatCopyColForm>())
{
    ui->setupUi(this);
    // The columns by their titles in the list, the columns themselves behind them.
    for (const QString& column : kCatFromColumns) ui->FromCB->addItem(catColumnWords(column), column);
    for (const QString& column : kCatToColumns) ui->ToCB->addItem(catColumnWords(column), column);
    // The dialog starts with the name as source and the notes as target.
    ui->FromCB->setCurrentIndex(0);
    ui->ToCB->setCurrentIndex(0);
    connect(ui->ExecBtn, &QPushButton::clicked, this, [this] { Execute(); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TTovarCatCopyColForm::~TTovarCatCopyColForm() = default;

// The list is borrowed, not owned: it must outlive the dialog, and may be null when nothing has to
// be re-read.
void TTovarCatCopyColForm::SetCategories(const QString& keys, db::Query* listDataSet)
{
    m_keys = keys;
    m_list = listDataSet;
}

// Builds the statement without running it. Source TC_SNAME, target TC_GRP2 and keys 4,9 give SET
// TC_GRP2=TC_SNAME for categories 4 and 9; a source such as Скло is set as a quoted text.
QString TTovarCatCopyColForm::CopySql(const QString& source, const QString& target, const QString& keys)
{
    // The target goes into the statement unquoted, so a name outside the list is refused with an
    // exception.
    if (!kCatToColumns.contains(target)) throw ProgramError(QStringLiteral("Помилка програми. Невідома колонка ") + target);
    // A column of the list is copied; anything typed is a text.
    const QString value = kCatFromColumns.contains(source) ? source : core::QuoteStr(source);
    QString sql = QStringLiteral(" UPDATE TOVAR_CAT SET GGG1=GGG2 WHERE TC_KEY_ID IN (");
    // The target goes in first and the value second, so a typed text that happens to contain GGG1
    // is not replaced in its turn. The keys are appended after both.
    sql.replace(QStringLiteral("GGG1"), target);
    sql.replace(QStringLiteral("GGG2"), value);
    return sql + core::RequireIntegerList(keys) + QLatin1Char(')');
}

// Returns true only when the update was written and the dialog accepted; in the other cases it
// stays open for another try.
bool TTovarCatCopyColForm::Execute()
{
    // Without keys the statement would end in an empty IN list, which is not valid SQL.
    if (m_keys.trimmed().isEmpty()) {
        core::messageDlg(QStringLiteral("Виберіть хоча б одну категорію."), core::MsgKind::Error, core::mbOKCancel);
        return false;
    }
    db::Query& q = D1->WriteQuery();
    q.close();
    // A column chosen by its title copies the column; any other text is copied as it is.
    const int from = ui->FromCB->findText(ui->FromCB->currentText());
    // The title "Рівень 3" is found and gives TC_GRP3; "Рівень 9" matches no title, so its own
    // text is used.
    const QString source = from >= 0 ? ui->FromCB->itemData(from).toString() : ui->FromCB->currentText();
    q.setSql(CopySql(source, ui->ToCB->currentData().toString(), m_keys));
    try {
        D1->ExecWrite(q);
    } catch (const db::DbError&) {
        // Told and rolled back by the write; the dialog stays.
        return false;
    }
    // Reached only after a successful write, so the list shows the copied values.
    if (m_list) D1->ReopenAndLocate(QStringLiteral("TC_KEY_ID"), 0, true, m_list);
    accept();
    return true;
}

namespace directories {

void RegisterCategories()
{
    framework::RegisterEditor(QStringLiteral("TTovarCatForm"), kCatCat,
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TTovarCatForm form(QApplication::activeWindow());
                                  form.OpenCategory(listDataSet, key, settings);
                                  // Key 0 asks for a new category. This has to follow
                                  // OpenCategory, because NewCategory works on the sets that call
                                  // loads.
                                  if (key == 0) form.NewCategory();
                                  return core::execModal(form);
                              });
}

} // namespace directories
