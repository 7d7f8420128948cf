/*
 * Edits sets of export pages and produces the pages of a set for one stand or island.
 * TCadExportLayoutForm loads a set and its pages into a session; TCadExportPageForm edits the
 * current page row in place, and the set's form then posts or cancels that row. Edited pages are
 * handed to the database in WriteDetails, when the set is saved. PrintCadExportPage works from the
 * database instead: it prepares a plan window for the plan of each page, runs the export there and
 * collects the files. RegisterCadExportEditors makes both halves reachable from the rest of the
 * program.
 */
#include "cad/editor/CadExportForms.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/data/SafeFileName.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace cad {

namespace {

// Either condition is enough to select a row; OpenExportSet supplies a value for CE_KEY_ID.
const char kExportSetSql[] = "SELECT * FROM CAD_EXPORT WHERE (CE_KEY_ID=:CE_KEY_ID) or ( CE_PERIOD_ID=:CE_PERIOD_ID)  "
                          "ORDER BY CE_SNAME COLLATE WIN1251_UA, CE_KEY_ID DESC ";
// The join brings the set's own columns into each page row, which is where PrintCadExportPage
// finds CE_PERIOD_ID. Being a left join, it keeps pages that have no matching set row.
const char kExportPageSql[] = "SELECT CEP.*, CE.* FROM CAD_EXPORT_PAGE CEP  LEFT JOIN CAD_EXPORT CE ON "
                        "(CE.CE_KEY_ID=CEP.CEP_EXPORT_ID)  WHERE (CEP_KEY_ID=:CEP_KEY_ID) or ( "
                        "CEP_EXPORT_ID=:CEP_EXPORT_ID)  ORDER BY CEP_SNAME COLLATE WIN1251_UA, CEP_KEY_ID DESC ";
// A plan can belong to a period through any of three columns. The key condition keeps the plan a
// page already uses in the list, even if it belongs to none of them for this period.
const char kExportPlanSql[] = "SELECT * FROM CAD_LAYOUT WHERE (CL_KEY_ID=:CL_KEY_ID) or (CL_PERIOD_ID=:CL_PERIOD_ID) or "
                          "(CL_PERIOD_ID2=:CL_PERIOD_ID) or (CL_PERIOD_ID3=:CL_PERIOD_ID)  ORDER BY CL_SNAME COLLATE WIN1251_UA, "
                          "CL_KEY_ID DESC ";
// Rows with CZ_LAYOUT_ID -1 are common to the plans and come along when the filter parameter is -1
// too.
const char kExportZoneSql[] = "SELECT * FROM CAD_ZONE WHERE (CZ_KEY_ID=:CZ_KEY_ID) or ( CZ_LAYOUT_ID=:CZ_LAYOUT_ID) or "
                        "((CZ_LAYOUT_ID=-1) and (:FILTER_FCZ_LAYOUT_ID = -1))  ORDER BY CZ_SNAME COLLATE WIN1251_UA, CZ_KEY_ID DESC ";
// Built like the zone query: the plan's own configurations, and the common ones under -1 when the
// filter asks for them.
const char kExportConfigSql[] = "SELECT * FROM CAD_CONFIG WHERE (CC_KEY_ID=:CC_KEY_ID) or ( CC_LAYOUT_ID=:CC_LAYOUT_ID) or "
                          "((CC_LAYOUT_ID=-1) and (:FILTER_FCC_LAYOUT_ID = -1))  ORDER BY CC_SNAME COLLATE WIN1251_UA, CC_KEY_ID DESC ";

// The shortcut works while the focus is in the owner or its children, so Insert in another window
// does not reach this action.
QAction* exportAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key = {})
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(a);
    return a;
}

// The button takes over the enabled state when the action changes, not at creation, so an action
// that is disabled later greys its button through the changed signal.
QPushButton* exportButton(QAction* action, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(action->objectName() + QStringLiteral("Btn"));
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

// Starts an edit from Browse alone: a row already being inserted or edited keeps its pending
// values. An empty set has no row to edit and is left for the caller to append to.
void ensureEditing(data::MemDataSet* ds)
{
    if (ds && ds->state() == data::MemDataSet::State::Browse && !ds->isEmpty()) ds->edit();
}

// A null value or a code missing from the list leaves the combo without a selection. For a
// required field such as the zone, Store then makes the user choose again instead of silently
// taking another entry.
void selectData(QComboBox* combo, const QVariant& value)
{
    const int at = value.isNull() ? -1 : combo->findData(value.toInt());
    combo->setCurrentIndex(at);
}

} // namespace

// --- the set ---

TCadExportLayoutForm::TCadExportLayoutForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("CadExportLayoutForm"),
                         {QStringLiteral("CAD_EXPORT"), QStringLiteral("CE_KEY_ID"), QStringLiteral("CAD_EXPORT_KEY_GEN"),
                          QString(), QString(), QStringLiteral("Назва експорту"),
                          {QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")}},
                         parent)
{
    setObjectName(QStringLiteral("CadExportLayoutForm"));
    setWindowTitle(QStringLiteral("Конфігурація експорту"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* name = new TDBEdit;
    name->setObjectName(QStringLiteral("NameDBEdit"));
    // Only the column is named here; BindControls in OpenExportSet ties the edit to the loaded
    // row.
    name->SetDataField(QStringLiteral("CE_SNAME"));
    m_name = name;
    form->addRow(QStringLiteral("Назва конфігурації"), m_name);
    root->addLayout(form);
    auto* pages = new QGroupBox(QStringLiteral("Сторінки"), this);
    pages->setObjectName(QStringLiteral("PagesGB"));
    auto* pl = new QVBoxLayout(pages);
    // An empty place for the grid, which OpenExportSet creates once there is a page data set to
    // show.
    m_pagesHost = new QWidget(pages);
    pl->addWidget(m_pagesHost, 1);
    root->addWidget(pages, 1);

    NewPageAction = exportAction(this, "NewPageAction", QStringLiteral("Нова"), QKeySequence(Qt::Key_Insert));
    CopyPageAction = exportAction(this, "CopyPageAction", QStringLiteral("Копія"));
    EditPageAction = exportAction(this, "EditPageAction", QStringLiteral("Редагувати"));
    DeletePageAction = exportAction(this, "DeletePageAction", QStringLiteral("Стерти"));
    SaveExportAction = exportAction(this, "SaveExportAction", QStringLiteral("Записати"));
    CancelExportAction = exportAction(this, "CancelExportAction", QStringLiteral("Відмінити"));
    auto* pageButtons = new QHBoxLayout;
    for (QAction* a : {NewPageAction, CopyPageAction, EditPageAction, DeletePageAction})
        pageButtons->addWidget(exportButton(a, pages));
    pageButtons->addStretch(1);
    pl->addLayout(pageButtons);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* save = exportButton(SaveExportAction, this);
    QPushButton* cancel = exportButton(CancelExportAction, this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    SetSaveButton(save);
    connect(SaveExportAction, &QAction::triggered, this, [this] { SaveBtnClick(); });
    connect(CancelExportAction, &QAction::triggered, this, [this] { CancelBtnClick(); });
    // The flags are isNew and copy: a copy is a new page that starts from values of the current
    // one.
    connect(NewPageAction, &QAction::triggered, this, [this] { RunPageEditor(true, false); });
    connect(CopyPageAction, &QAction::triggered, this, [this] { RunPageEditor(true, true); });
    connect(EditPageAction, &QAction::triggered, this, [this] { RunPageEditor(false, false); });
    connect(DeletePageAction, &QAction::triggered, this, [this] {
        // At once and unasked: the row goes from the database with the set.
        if (ExportPageDS() && !ExportPageDS()->isEmpty()) ExportPageDS()->remove();
        UpdateActions();
    });
    resize(420, 420);
}

// The grid shows the session's page data set, so it has to go before CloseSession. Left to Qt's
// deletion of children, it would be destroyed only after the session was closed.
TCadExportLayoutForm::~TCadExportLayoutForm()
{
    delete m_pagesGrid;
    m_pagesGrid = nullptr;
    CloseSession();
}

data::MemDataSet* TCadExportLayoutForm::MainDS() const { return Record(); }
// Index 1 is the second query given to OpenSession, the pages; index 0 would be the set. Null
// before a session is opened.
data::MemDataSet* TCadExportLayoutForm::ExportPageDS() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }

// One key selects both levels: with key 12 the set is read by CE_KEY_ID=12 and its pages by
// CEP_EXPORT_ID=12. For a new set the caller passes 0 and follows with InitNewExportSet. The
// session comes first, since the binding, the grid and the connections below all use its data
// sets.
void TCadExportLayoutForm::OpenExportSet(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kExportSetSql), QString::fromLatin1(kExportPageSql)),
                TClientDS::MakeRows2({QStringLiteral("CE_KEY_ID")}, {QStringLiteral("CEP_EXPORT_ID")}),
                TClientDS::MakeRows2({k}, {k}));
    BindControls(this, Record());
    // A grid from an earlier opening is tied to the former data set and is replaced; deleting a
    // null pointer does nothing on the first opening.
    delete m_pagesGrid;
    m_pagesGrid = new TDocListGridForm(this);
    m_pagesGrid->setObjectName(QStringLiteral("PagesGrid"));
    auto* menu = new QMenu(this);
    menu->addActions({NewPageAction, CopyPageAction, EditPageAction, DeletePageAction});
    m_pagesGrid->SetupListGrid(m_pagesHost, {QStringLiteral("CEP_SNAME")}, {QStringLiteral("Назва")}, {200}, menu,
                               ExportPageDS(), EditPageAction, nullptr, QStringLiteral("CAD_EXPORT_PAGE"),
                               QStringLiteral("CEP_KEY_ID"), QString(), false, QString(), false, &Settings());
    // The grid's own bar is hidden, as this form has page buttons below the grid. The test covers
    // a grid without such a bar.
    if (auto* bar = m_pagesGrid->findChild<QWidget*>(QStringLiteral("CoolBar"))) bar->setVisible(false);
    connect(m_pagesGrid, &TDocListGridForm::currentRowChanged, this, &TCadExportLayoutForm::UpdateActions);
    // Editing, moving to another row and reloading can each change whether there is a page to
    // copy, edit or delete.
    for (data::MemDataSet* ds : {Record(), ExportPageDS()}) {
        if (!ds) continue;
        connect(ds, &data::MemDataSet::dataChanged, this, [this](const QString&) { UpdateActions(); });
        connect(ds, &data::MemDataSet::afterScroll, this, [this] { UpdateActions(); });
        connect(ds, &data::MemDataSet::rowsReset, this, [this] { UpdateActions(); });
    }
    // UpdateActions reads the name from the edit and not from the row, so it has to follow the
    // typing.
    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Needs OpenExportSet first; without a record it does nothing. It gives the new set its period and
// a default name, which the user may overwrite.
void TCadExportLayoutForm::InitNewExportSet(int periodKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    ensureEditing(r);
    // ensureEditing passes over an empty data set, so the row is appended here and takes the
    // values below.
    if (r->isEmpty()) r->append();
    r->setValue(QStringLiteral("CE_PERIOD_ID"), periodKey);
    // FormatList takes positions, so the format code 10 is turned into one first. value(0) yields
    // an empty item instead of failing if the list comes back empty.
    r->setValue(QStringLiteral("CE_SNAME"), FormatList({ExportFormatIndex(10)}).value(0).caption);
    UpdateActions();
}

// Combines the user's rights on the page table with whether there is a page at all. The name is
// the one condition for saving, so a set without pages can be saved.
void TCadExportLayoutForm::UpdateActions()
{
    // This action is made after the four page actions, so once it exists they do too.
    if (!SaveExportAction) return;
    const QString table = QStringLiteral("CAD_EXPORT_PAGE");
    const bool hasPage = ExportPageDS() && !ExportPageDS()->isEmpty();
    NewPageAction->setEnabled(D1->HasInsertRight(table));
    // A copy inserts a row and opens it for editing, hence the rights of both and a page to copy
    // from.
    CopyPageAction->setEnabled(D1->HasInsertRight(table) && D1->HasEditRight(table) && D1->HasWriteRight(table) && hasPage);
    EditPageAction->setEnabled(D1->HasEditRight(table) && D1->HasWriteRight(table) && hasPage);
    DeletePageAction->setEnabled(D1->HasDeleteRight(table) && hasPage);
    SaveExportAction->setEnabled(!m_name->text().trimmed().isEmpty());
}

// The row is put into insert or edit state before the dialog opens, because the dialog writes
// straight into the current row. Accepting posts that row and any other ending cancels it.
void TCadExportLayoutForm::RunPageEditor(bool isNew, bool copy)
{
    data::MemDataSet* pages = ExportPageDS();
    // A new page may start from an empty list. For a copy the source row is not checked here;
    // CopyPageAction is enabled only while there is a page.
    if (!pages || (!isNew && pages->isEmpty())) return;
    // The columns a copy takes over. The drawing page, format, size and colour mode are not among
    // them, so the editor does not show the source page's values for those.
    const QStringList copied{QStringLiteral("CEP_SNAME"), QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"),
                             QStringLiteral("CEP_CONFIG_ID")};
    QVariantList values;
    // Read before append(), which makes the new row current and puts the source row out of reach
    // of value().
    if (copy)
        for (const QString& c : copied) values << pages->value(c);
    if (isNew) {
        pages->append();
        if (copy)
            for (int i = 0; i < copied.size(); ++i) pages->setValue(copied.at(i), values.at(i));
    } else {
        pages->edit();
    }
    TCadExportPageForm form(this);
    form.OpenPage(pages, Settings());
    // Comes after OpenPage, which sets the row pointer and fills the plan list that the defaults
    // draw on. A copy skips the defaults, as they would overwrite the copied values.
    if (isNew && !copy) form.InitNewPage(Record()->asInteger(QStringLiteral("CE_KEY_ID")));
    if (core::execModal(form) == QDialog::Accepted) pages->post();
    else pages->cancel();
    UpdateActions();
}

bool TCadExportLayoutForm::CheckFields()
{
    // The set's name is the one required field here; the fields of a page are checked in that
    // page's own dialog.
    return TD1::CheckRequiredFields(*Record(), {m_name}, {QStringLiteral("CE_SNAME")});
}

void TCadExportLayoutForm::WriteDetails(int key, db::Query& aux)
{
    // The session gets the set's key together with the column that links a page to it, so the link
    // is made with the key known at saving, and the generator that supplies page keys.
    if (ExportPageDS())
        Session()->WriteDetail(key, QString(), QString(), *ExportPageDS(), QStringLiteral("CEP_EXPORT_ID"),
                               QStringLiteral("CEP_KEY_ID"), QStringLiteral("CAD_EXPORT_PAGE"), aux, D1->WriteQuery(), {},
                               {}, QStringLiteral("CAD_EXPORT_PAGE_KEY_GEN"));
}

// --- one page ---

TCadExportPageForm::TCadExportPageForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CadExportPageForm"));
    setWindowTitle(QStringLiteral("Сторінка експорту"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    form->addRow(QStringLiteral("Назва"), NameEdit);
    const auto combo = [this, form](const char* name, const QString& caption) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        form->addRow(caption, c);
        return c;
    };
    LayoutCB = combo("LayoutCB", QStringLiteral("План"));
    ZoneCB = combo("ZoneCB", QStringLiteral("Зона"));
    ConfigCB = combo("ConfigCB", QStringLiteral("Конфігурація шарів"));
    PageNameCB = combo("PageNameCB", QStringLiteral("Сторінка креслення"));
    // Editable, so that a page name can be kept or typed even when the drawing does not list it.
    PageNameCB->setEditable(true);
    FormatCB = combo("FormatCB", QStringLiteral("Формат файлу експорту"));
    SizeCB = combo("SizeCB", QStringLiteral("Розмір"));
    root->addLayout(form);
    auto* colours = new QGroupBox(QStringLiteral("Режим відображення"), this);
    auto* cl = new QVBoxLayout(colours);
    ColorModeRG = new QButtonGroup(this);
    for (const CodeItem& i : ColorModeList()) {
        auto* r = new QRadioButton(i.caption, colours);
        // As the id of its button is the code, ShowRow and Store can use the column's value
        // without translating it.
        ColorModeRG->addButton(r, i.code);
        cl->addWidget(r);
    }
    root->addWidget(colours);
    // Formats and sizes do not depend on the plan and are filled once; the zones, configurations
    // and drawing pages are refilled by LoadPlanLists.
    for (const CodeItem& i : FormatList()) FormatCB->addItem(i.caption, i.code);
    for (const CodeItem& i : SizeList()) SizeCB->addItem(i.caption, i.code);
    SavePageAction = exportAction(this, "SavePageAction", QStringLiteral("Записати"));
    QAction* cancel = exportAction(this, "CancelPageAction", QStringLiteral("Відмінити"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(exportButton(SavePageAction, this));
    buttons->addWidget(exportButton(cancel, this));
    root->addLayout(buttons);
    connect(SavePageAction, &QAction::triggered, this, [this] { Store(); });
    connect(cancel, &QAction::triggered, this, &QDialog::reject);
    // activated is sent for a choice by the user, not for setCurrentIndex. ShowRow can therefore
    // select the plan and load its lists itself without loading them twice.
    connect(LayoutCB, &QComboBox::activated, this, [this] { LoadPlanLists(); });
}

// The data set is borrowed: it must outlive the dialog and already be in insert or edit state on
// the row to be edited. The plans offered are those of the settings' period.
void TCadExportPageForm::OpenPage(data::MemDataSet* pageDataSet, const core::SettingsList& settings)
{
    m_page = pageDataSet;
    m_period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kExportPlanSql));
    // Lets the query return the row's present plan even if that plan is not tied to this period.
    q->setParam(QStringLiteral("CL_KEY_ID"), m_page->value(QStringLiteral("CEP_LAYOUT_ID")));
    q->setParam(QStringLiteral("CL_PERIOD_ID"), m_period);
    q->open();
    LayoutCB->clear();
    for (; !q->eof(); q->next())
        LayoutCB->addItem(q->field(QStringLiteral("CL_SNAME")).asString(), q->field(QStringLiteral("CL_KEY_ID")).asInteger());
    ShowRow();
}

// Puts the defaults into the freshly appended row, not into the controls, and lets ShowRow display
// them. OpenPage must have run before.
void TCadExportPageForm::InitNewPage(int setKey)
{
    m_page->setValue(QStringLiteral("CEP_EXPORT_ID"), setKey);
    // The pages the set had before this one.
    m_page->setValue(QStringLiteral("CEP_SNAME"), QStringLiteral("стор. ") + QString::number(m_page->recordCount() - 1));
    // The first plan of the list, which is sorted by name; with no plans the column stays empty
    // and Store will ask for one.
    if (LayoutCB->count() > 0) m_page->setValue(QStringLiteral("CEP_LAYOUT_ID"), LayoutCB->itemData(0).toInt());
    // The codes -2 and here below -1 are the whole plan and the standard configuration that
    // LoadPlanLists offers for any plan.
    m_page->setValue(QStringLiteral("CEP_ZONE_ID"), -2);
    m_page->setValue(QStringLiteral("CEP_CONFIG_ID"), -1);
    m_page->setValue(QStringLiteral("CEP_COLOR_MODE"), 1);
    m_page->setValue(QStringLiteral("CEP_PAGE_NAME"), QStringLiteral("Model"));
    m_page->setValue(QStringLiteral("CEP_FORMAT_ID"), 10);
    m_page->setValue(QStringLiteral("CEP_SIZE_ID"), 3);
    // OpenPage showed the row while it was still empty, so it is shown again with the defaults.
    ShowRow();
}

// Rebuilds the three lists that depend on the plan. Clearing them drops their selections, so
// ShowRow selects the zone, configuration and page only after calling this.
void TCadExportPageForm::LoadPlanLists()
{
    const QVariant plan = LayoutCB->currentIndex() >= 0 ? LayoutCB->currentData() : QVariant();
    ZoneCB->clear();
    ConfigCB->clear();
    PageNameCB->clear();
    PageNameCB->addItem(QStringLiteral("Model"));
    // The pseudo zones and configurations are rows common to every plan; one the database
    // lacks is offered all the same, once.
    const auto offerMissing = [](QComboBox* list, std::initializer_list<std::pair<const char*, int>> entries) {
        // Counts just the entries inserted, so they stand at the top in the order given. With both
        // zones missing, -2 goes to position 0 and -3 to 1; with only -3 missing, it goes to 0.
        int at = 0;
        for (const auto& [name, id] : entries)
            if (list->findData(id) < 0) list->insertItem(at++, QString::fromUtf8(name), id);
    };
    const auto offerPseudoEntries = [&] {
        offerMissing(ZoneCB, {{"*Весь план", -2}, {"*Екран", -3}});
        offerMissing(ConfigCB, {{"*Стандартна", -1}, {"*Без змін", -2}});
    };
    // Without a plan the common entries and "Model" are still offered; Store refuses the page
    // until a plan is chosen.
    if (plan.isNull()) {
        offerPseudoEntries();
        return;
    }
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kExportZoneSql));
    q->setParam(QStringLiteral("CZ_LAYOUT_ID"), plan);
    // Switches on the rows common to the plans, next to those of this plan.
    q->setParam(QStringLiteral("FILTER_FCZ_LAYOUT_ID"), -1);
    q->open();
    for (; !q->eof(); q->next())
        ZoneCB->addItem(q->field(QStringLiteral("CZ_SNAME")).asString(), q->field(QStringLiteral("CZ_KEY_ID")).asInteger());
    q->close();
    q->setSql(QString::fromLatin1(kExportConfigSql));
    q->setParam(QStringLiteral("CC_LAYOUT_ID"), plan);
    q->setParam(QStringLiteral("FILTER_FCC_LAYOUT_ID"), -1);
    q->open();
    for (; !q->eof(); q->next())
        ConfigCB->addItem(q->field(QStringLiteral("CC_SNAME")).asString(), q->field(QStringLiteral("CC_KEY_ID")).asInteger());
    q->close();
    // Has to follow both queries: offered earlier, an entry that the database also holds would
    // appear twice.
    offerPseudoEntries();
    // The pages of the plan's drawing.
    q->setSql(QStringLiteral("SELECT CL_FILENAME, CL_FILE FROM CAD_LAYOUT WHERE CL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), plan);
    q->open();
    // A plan without a stored drawing leaves "Model" as the one page on offer.
    if (!q->eof() && !q->field(QStringLiteral("CL_FILE")).isNull()) {
        QStringList layouts;
        ListDrawingLayouts(q->field(QStringLiteral("CL_FILE")).asBytes(), q->field(QStringLiteral("CL_FILENAME")).asString(),
                           layouts);
        // "Model" is in the list already, so a drawing that reports it does not add it again.
        for (const QString& l : layouts)
            if (PageNameCB->findText(l) < 0) PageNameCB->addItem(l);
    }
}

// Order matters: the plan is selected first, then its lists are loaded, and only then can the zone
// and configuration be found in them.
void TCadExportPageForm::ShowRow()
{
    if (!m_page) return;
    NameEdit->setText(m_page->asString(QStringLiteral("CEP_SNAME")));
    selectData(LayoutCB, m_page->value(QStringLiteral("CEP_LAYOUT_ID")));
    LoadPlanLists();
    selectData(ZoneCB, m_page->value(QStringLiteral("CEP_ZONE_ID")));
    selectData(ConfigCB, m_page->value(QStringLiteral("CEP_CONFIG_ID")));
    // The selection is dropped before the text is set, so the stored page name is shown as it is,
    // whether or not the drawing lists it.
    PageNameCB->setCurrentIndex(-1);
    PageNameCB->setEditText(m_page->asString(QStringLiteral("CEP_PAGE_NAME")));
    selectData(FormatCB, m_page->value(QStringLiteral("CEP_FORMAT_ID")));
    selectData(SizeCB, m_page->value(QStringLiteral("CEP_SIZE_ID")));
    const QVariant colour = m_page->value(QStringLiteral("CEP_COLOR_MODE"));
    // A null column and a code without a button both leave the radio buttons as they are.
    if (QAbstractButton* b = colour.isNull() ? nullptr : ColorModeRG->button(colour.toInt())) b->setChecked(true);
}

// Writes the controls into the row first and checks afterwards. When the check throws, accept() is
// not reached and the row stays unposted, so a later cancel in RunPageEditor still applies to it.
void TCadExportPageForm::Store()
{
    const auto set = [this](const char* column, const QVariant& value) { m_page->setValue(QLatin1String(column), value); };
    // No selection is stored as null, which selectData reads back as no selection.
    const auto code = [](const QComboBox* c) { return c->currentIndex() < 0 ? QVariant() : c->currentData(); };
    set("CEP_SNAME", NameEdit->text());
    set("CEP_LAYOUT_ID", code(LayoutCB));
    set("CEP_ZONE_ID", code(ZoneCB));
    set("CEP_CONFIG_ID", code(ConfigCB));
    set("CEP_PAGE_NAME", PageNameCB->currentText().isEmpty() ? QVariant() : QVariant(PageNameCB->currentText()));
    set("CEP_FORMAT_ID", code(FormatCB));
    set("CEP_SIZE_ID", code(SizeCB));
    set("CEP_COLOR_MODE", ColorModeRG->checkedId() > 0 ? QVariant(ColorModeRG->checkedId()) : QVariant());
    // Required: the name, the plan, the zone and the configuration.
    QStringList missing;
    // A name of blanks alone counts as missing. The format, size, colour mode and drawing page are
    // not demanded and may be stored as null.
    if (NameEdit->text().trimmed().isEmpty()) missing << QStringLiteral("Назва");
    if (LayoutCB->currentIndex() < 0) missing << QStringLiteral("План");
    if (ZoneCB->currentIndex() < 0) missing << QStringLiteral("Зона");
    if (ConfigCB->currentIndex() < 0) missing << QStringLiteral("Конфігурація шарів");
    if (!missing.isEmpty())
        throw VedError(QStringLiteral("Не заповнено обов'язкові поля: ") + missing.join(QStringLiteral(", ")));
    accept();
}

// --- the pages of a set made for a stand ---

namespace {

// The records of the plan the window is prepared on; they live as long as the window does.
struct ExportPlan {
    // PreparePlanWindow is given the addresses of these members, so the struct must stay in place
    // for as long as the window is in use.
    std::vector<TStyleFont> fonts;
    std::vector<TLayerConfigProfile> profiles;
    std::vector<TZoneItem> zones;
    std::vector<TElementItem> elements;
    std::vector<TStandItem> items;
    TCadDrawSettings settings;
    TResultItem result;
};

} // namespace

// Runs the pages of the set in name order and appends the files made to the caller's list.
// standKey is the key of a stand, or of an island when island is set. A plan without a drawing
// ends the whole run with a VedError.
bool PrintCadExportPage(int exportKey, int standKey, QStringList& files, bool island)
{
    auto pages = D1->NewQuery();
    pages->setSql(QString::fromLatin1(kExportPageSql));
    pages->setParam(QStringLiteral("CEP_EXPORT_ID"), exportKey);
    pages->open();
    // The pages belong to one set and so share its period, which makes the first row enough; a set
    // without pages gives 0 and the loop does not run.
    const int period = pages->eof() ? 0 : pages->field(QStringLiteral("CE_PERIOD_ID")).asInteger();
    // Declared before the window and therefore destroyed after it, so the window does not outlive
    // the records it points to.
    ExportPlan plan;
    std::unique_ptr<TCadDrawForm> window;
    QStringList drawings; // the plans' temporary copies, removed at the end
    // A destructor does the removing so that the copies also go when a VedError leaves the
    // function early.
    struct Cleanup {
        QStringList& files;
        ~Cleanup()
        {
            for (const QString& f : files) RemoveTemporaryDrawing(f);
        }
    } cleanup{drawings};
    QVariant planKey;
    for (; !pages->eof(); pages->next()) {
        const QVariant pagePlan = pages->field(QStringLiteral("CEP_LAYOUT_ID")).asVariant();
        // Pages in a row on the same plan share one preparation: plans 5, 5, 7, 5 prepare the
        // window three times. The test for the window covers a first page whose plan is null and
        // so equals the initial planKey.
        if (!window || pagePlan != planKey) {
            // The one window, prepared again on this page's plan with that plan's records only.
            planKey = pagePlan;
            const int layout = planKey.toInt();
            auto q = D1->NewQuery();
            q->setSql(QStringLiteral("SELECT CL_FILENAME, CL_FILE, CL_GRID_MINOR, CL_GRID_STEP FROM CAD_LAYOUT WHERE "
                                     "CL_KEY_ID=:K"));
            q->setParam(QStringLiteral("K"), planKey);
            q->open();
            const QByteArray bytes = q->eof() ? QByteArray() : q->field(QStringLiteral("CL_FILE")).asBytes();
            // Covers both a plan that no longer exists and one stored without a drawing.
            if (bytes.isEmpty()) throw VedError(QStringLiteral("Файл відсутній!"));
            const QString drawing = WriteTemporaryDrawing(bytes, q->field(QStringLiteral("CL_FILENAME")).asString());
            // Listed as soon as it is written, so a failure in the loading below still removes it.
            drawings << drawing;
            // Emptied by assignment, so the members keep the addresses the window was given and
            // nothing of the previous plan remains.
            plan = ExportPlan();
            // Fonts are loaded for the period; the records after them are loaded for the plan.
            LoadCadFonts(period, plan.fonts);
            LoadCadConfigProfiles(layout, plan.profiles);
            LoadCadZones(layout, plan.zones);
            LoadCadElements(layout, plan.elements);
            // Islands and stands share one list, in which the wanted item is then searched.
            LoadCadIslandItems(layout, 0, plan.items);
            LoadCadStandItems(layout, 0, 0, plan.items);
            LoadCadOutputSettings(layout, plan.settings);
            if (!window) window = std::make_unique<TCadDrawForm>(QApplication::activeWindow());
            // The item to show is found by its key together with its type, 2 for an island and 3
            // or 4 for a stand, as the key alone does not say which of them is meant.
            window->PreparePlanWindow(0, q->field(QStringLiteral("CL_GRID_MINOR")).asInteger(),
                                      q->field(QStringLiteral("CL_GRID_STEP")).asVariant().toDouble(), &plan.items,
                                      FindCadItemIndex(plan.items, standKey, island ? QList<int>{2} : QList<int>{3, 4}), drawing, nullptr, &plan.fonts,
                                      &plan.zones, &plan.profiles, -2, &plan.elements, &plan.settings, &plan.result);
        }
        // Made anew for each page, so no file name or printer choice carries over from the page
        // before.
        TExportItem item;
        item.Name = pages->field(QStringLiteral("CEP_SNAME")).asString();
        item.FormatId = pages->field(QStringLiteral("CEP_FORMAT_ID")).asInteger();
        item.SizeId = pages->field(QStringLiteral("CEP_SIZE_ID")).asInteger();
        item.ZoneId = pages->field(QStringLiteral("CEP_ZONE_ID")).asInteger();
        item.ConfigId = pages->field(QStringLiteral("CEP_CONFIG_ID")).asInteger();
        item.ColorMode = pages->field(QStringLiteral("CEP_COLOR_MODE")).asInteger();
        item.PageName = pages->field(QStringLiteral("CEP_PAGE_NAME")).asString();
        // A printed page gets no file name, and the check after RunExport therefore leaves it out
        // of the list of files.
        if (ExportFormatIndex(item.FormatId) == 1) {
            item.PrinterIndex = -1; // the current printer
        } else {
            // Named by the page, made safe: no page name leads out of the folder.
            QString name = core::MakeSafeFileName(item.Name);
            // Covers a page whose name is empty after being made safe, as the path would otherwise
            // be the folder itself.
            if (name.isEmpty()) name = QStringLiteral("page");
            item.FileName = core::GetSpecialFolder(core::sfProgramTemp) + name;
        }
        // A successful run is not taken as proof of a file: the name is reported only if the file
        // is on disk.
        if (window->RunExport(item) && !item.FileName.isEmpty() && QFileInfo::exists(item.FileName)) files << item.FileName;
    }
    // Judges the whole list, so names the caller had put there before the call count as well.
    return !files.isEmpty();
}

// --- registration ---

namespace {

// The period settings' list "Cad експорт" makes and opens sets through this.
class ExportSetSetupEditor : public framework::SetupEditor {
public:
    // The form has a Qt parent but is owned by this object; deleting it in the destructor also
    // takes it off the parent's list of children.
    explicit ExportSetSetupEditor(QWidget* parent) : form(new TCadExportLayoutForm(parent)) {}
    ~ExportSetSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenExportSet(list, key, settings);
    }
    // The master table's name is not needed, since a set belongs to a period and its key is all
    // that is used. Open has to come first, as InitNewExportSet works on the record it loads.
    void InitNew(const QString&, int period) override { form->InitNewExportSet(period); }
    // The set comes first and its pages second; both belong to the session started by Open.
    QList<data::MemDataSet*> DataSets() const override { return {form->MainDS(), form->ExportPageDS()}; }
    int ShowModal() override { return core::execModal(*form); }
    TCadExportLayoutForm* form;
};

} // namespace

// Has to run before the rest of the program asks for these editors or page printers. TD2 receives
// plain callbacks, so its callers need not know the forms of this module.
void RegisterCadExportEditors()
{
    TD2::SetCadExportPagePrinter(
        [](int exportKey, int standKey, QStringList& files) { return PrintCadExportPage(exportKey, standKey, files); });
    // Differs from the stand's printer in the last argument, which makes the key be searched among
    // the islands.
    TD2::SetCadIslandPagePrinter([](int exportKey, int islandKey, QStringList& files) {
        return PrintCadExportPage(exportKey, islandKey, files, true);
    });
    // Gives the setup list an editor object whose opening, initialising and showing are separate
    // calls, while the registration below does all three in one.
    framework::RegisterSetupEditor(QStringLiteral("TCadExportLayoutForm"), QStringLiteral("CAD_EXPORT"),
                                   [](QWidget* parent) { return std::make_unique<ExportSetSetupEditor>(parent); });
    // TD2.EditCadExportLayout: opened by key; a new set (key 0) starts in the settings' period.
    framework::RegisterEditor(QStringLiteral("TCadExportLayoutForm"), QStringLiteral("CAD_EXPORT"),
                              [](db::Query* listDataSet, int key, const core::SettingsList& settings) {
                                  TCadExportLayoutForm form(QApplication::activeWindow());
                                  form.OpenExportSet(listDataSet, key, settings);
                                  // Runs after OpenExportSet, which creates the session and the
                                  // record that the new set is written into.
                                  if (key == 0) form.InitNewExportSet(settings.value(QStringLiteral("PD_KEY_ID")).toInt());
                                  return core::execModal(form);
                              });
}

} // namespace cad
