/*
 * Runs the card of one goods item: a dialog that edits a TOVAR row together with its group links,
 * its tasks and an optional composite order. RunTovarCard opens the card, turns it into a new item
 * for a zero key or a copy, and runs it modally. OpenTovar loads three datasets in one session,
 * binds the controls and panels to them, and sets the opened flag that the actions test. Edits
 * come back through DataChange, which recalculates prices, swaps the order and price boxes and
 * refreshes the action states. Groups and tasks change in memory until the save, which is split
 * over CheckFields, PrepareSave and WriteDetails, so details are written under the item's key.
 */
#include "directories/goods/TovarForm.h"
#include "ui_TovarForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/goods/GoodsRules.h"
#include "directories/orders/TovarZakazForm.h"
#include "directories/tasks/TaskForm.h"
#include "framework/dm2/Formula.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/LocalTaxesForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>

namespace {

// One text with three uses: the table name, the code the rights are checked by, and the
// master-table tag stored in the group links, the tasks and the order. Stored detail rows are
// found again by this tag, so it can't be changed without changing them too.
const QString kCardTovar = QStringLiteral("TOVAR");

// Takes links by their own key or by their master pair; OpenTovar binds the pair. The left join
// keeps a link whose group is gone, with its G_ fields null. TG.* comes first, so one row carries
// both the link to be written and the group's names to be shown.
const char* const kCardGroupsSql =
    "SELECT TG.*, G.* FROM TBL_GRP TG  LEFT JOIN GRP G ON (G.G_KEY_ID=TG_GRP_ID)  WHERE (TG.TG_KEY_ID=:TG_KEY_ID)  OR "
    "((TG.TG_MASTER_ID=:TG_MASTER_ID) AND  (TG.TG_MASTER_TABLE=:TG_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";
// The goods item's branch of the task query.
const char* const kCardTasksSql =
    "SELECT TSK.* FROM TASK TSK WHERE TSK.TSK_MASTER_TABLE='TOVAR' AND TSK.TSK_MASTER_ID=:TV_KEY_ID "
    "ORDER BY TSK.TSK_SNAME COLLATE WIN1251_UA, TSK.TSK_KEY_ID DESC";
// Selects categories by key or by period; OpenCategoryList names just the period parameter. The
// two subselects count the groups linked to a category and the goods that point to it.
const char* const kCardCategorySql =
    "SELECT TC.*, (SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=TC.TC_KEY_ID AND "
    "TG.TG_MASTER_TABLE='TOVAR_CAT') AS TC_CAT_SLAVE_GRP_N, (SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE "
    "TV.TV_CAT_ID=TC.TC_KEY_ID) AS TC_CAT_SLAVE_TOVAR_N FROM TOVAR_CAT TC  WHERE (TC.TC_KEY_ID=:TC_KEY_ID)  OR "
    "(TC.TC_PERIOD_ID=:TC_PERIOD_ID)  ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID";
// Used when picking a group for the item. A group fits by period or by firm, but its
// G_MASTER_TABLE must match in either case; the brackets matter, as AND binds tighter than OR. The
// join takes links whose master is itself a group, so a group with two such links comes back as
// two rows.
const char* const kCardGroupPickSql =
    " SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' "
    "WHERE (G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";

// The formula pages: their memo's field and the names their formula may use.
struct cardFormulaPage {
    const char* title;
    const char* field;
    const char* memo;
    // Names offered besides [P1] to [P10], which all pages share.
    QStringList extra;
};

// The position in this list is the page index used by FormulaMemo, FormulaList, TestFormula and
// the event filter. A fourth page would also need the arrays of three in Private and the loop in
// eventFilter to grow.
const QList<cardFormulaPage>& cardFormulaPages()
{
    // Each page leaves out the value it works out itself: the price page offers the cost and the
    // quantity but not [PRICE], the cost page leaves out [INPRICE], and the quantity page leaves
    // out [NUM].
    static const QList<cardFormulaPage> pages = {
        {"Ціни", "TV_FORMULA_PRICE", "FormulaPriceDBMemo", {QStringLiteral("[INPRICE]"), QStringLiteral("[NUM]")}},
        {"Собівартості", "TV_FORMULA_INPRICE", "FormulaInPriceDBMemo", {QStringLiteral("[PRICE]"), QStringLiteral("[NUM]")}},
        {"Кількості", "TV_FORMULA_NUMBER", "FormulaNumberDBMemo", {QStringLiteral("[PRICE]"), QStringLiteral("[INPRICE]")}},
    };
    return pages;
}

// Gives twelve names for a page: [P1] to [P10], then the two extras. The drag list and the formula
// test both take their names from here, so what can be dragged in is also known to the test.
QStringList cardFormulaNames(int index)
{
    QStringList names;
    for (int p = 1; p <= 10; ++p) names << QStringLiteral("[P%1]").arg(p);
    return names + cardFormulaPages().at(index).extra;
}

// Feeds the drag lists alone; the evaluator isn't handed this list, so adding a text here doesn't
// teach it a new operator.
const QStringList& cardFormulaOperators()
{
    static const QStringList ops = {QStringLiteral("+"),     QStringLiteral("-"),     QStringLiteral("*"),
                                    QStringLiteral("/"),     QStringLiteral("ROUND"), QStringLiteral("IF=0"),
                                    QStringLiteral("IF>0"),  QStringLiteral("IF<0"),  QStringLiteral("IF>=0"),
                                    QStringLiteral("IF<=0")};
    return ops;
}

// A list whose items are dragged out as their text, to be dropped into a memo at the
// character under the mouse.
class cardFormulaItemList : public QListWidget {
public:
    explicit cardFormulaItemList(QWidget* parent) : QListWidget(parent)
    {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setDefaultDropAction(Qt::CopyAction);
    }

protected:
    // Puts the items on the drag as plain text, which a text editor accepts on drop. Items are
    // joined without a separator, so [P1] and * would arrive as [P1]*. The caller takes over the
    // returned object.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* mime = new QMimeData;
        QStringList texts;
        for (const QListWidgetItem* item : items) texts << item->text();
        mime->setText(texts.join(QString()));
        return mime;
    }
};

// Makes sure there is a row that can be written to. A row already being edited or inserted is left
// as it is, so pending values survive, and an empty dataset gets a new row. It doesn't post; that
// is left to the caller.
void cardEditRow(data::MemDataSet& ds)
{
    using State = data::MemDataSet::State;
    if (ds.state() == State::Edit || ds.state() == State::Insert) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

bool cardRowEditing(const data::MemDataSet& ds)
{
    using State = data::MemDataSet::State;
    return ds.state() == State::Edit || ds.state() == State::Insert;
}

} // namespace

struct TTovarForm::Private {
    // Null until CreatePanels runs, because the grids need the datasets of an open session.
    TDocListGridForm* groups = nullptr;
    TDocListGridForm* tasks = nullptr;
    QMenu* groupsMenu = nullptr;
    QMenu* tasksMenu = nullptr;
    // Embedded by OpenTovar and null before that, which is why ValidateTovar tests it.
    TLocalTaxesForm* localTaxes = nullptr;
    std::unique_ptr<db::Query> categories;
    // Holds what the helper in CreateActions makes. UpdateStates asks these actions again whether
    // they are enabled, so an action made outside that helper would not follow the card's state.
    QList<QAction*> actions;
    // Indexed like cardFormulaPages: 0 price, 1 cost, 2 quantity.
    TDBMemo* formulaMemos[3] = {};
    QListWidget* formulaLists[3] = {};
    QList<TDBEdit*> paramNameEdits, paramEdits;
    QList<TDBMemo*> paramListMemos;
    // Two boxes for each parameter, "list only" before "hidden": parameter n has them at 2(n-1)
    // and 2(n-1)+1, so P3 is at 4 and 5.
    QList<TDBCheckBox*> paramChecks;
    // The item's composite order, opened on demand and freed with the card.
    QPointer<TTovarZakazForm> order;
    // Set near the end of OpenTovar. Until then UpdateStates treats the card as having no row, and
    // the actions stay disabled while the panels are still being built.
    bool opened = false;
};

// Builds the controls and actions without data: SetDataField records column names, and the record
// is attached later in OpenTovar. setupUi must come first, since the page builders add tabs to its
// widgets and the actions use its buttons and panels.
TTovarForm::TTovarForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("TovarForm"),
                         {kCardTovar, QStringLiteral("TV_KEY_ID"), QStringLiteral("TOVAR_KEY_GEN"), QStringLiteral("TV_USERNAME"),
                          QStringLiteral("TV_CHNG_DDATE"), QStringLiteral("Коротка назва товару"),
                          {QStringLiteral("TV_PERIOD_ID"), QStringLiteral("TV_SNAME")}},
                         parent),
      ui(std::make_unique<Ui::TTovarForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    const std::pair<TDBEdit*, const char*> edits[] = {
        {ui->SNameDBEdit, "TV_SNAME"},     {ui->LNameDBEdit, "TV_LNAME"},       {ui->CodeDBEdit, "TV_CODE"},
        {ui->UnitsDBEdit, "TV_UNIT"},      {ui->Price1DBEdit, "TV_PRICE1"},     {ui->Price2DBEdit, "TV_PRICE2"},
        {ui->Price3DBEdit, "TV_PRICE3"},   {ui->Price4DBEdit, "TV_PRICE4"},     {ui->Price5DBEdit, "TV_PRICE5"},
        {ui->InPriceDBEdit, "TV_INPRICE"}, {ui->FactorDBEdit, "TV_FACTOR"},     {ui->RNameDBEdit, "TV_RNAME"},
        {ui->AcDBEdit, "TV_AC_ID"},
    };
    for (const auto& [edit, field] : edits) edit->SetDataField(QString::fromLatin1(field));
    ui->UKTZEDCB->SetDataField(QStringLiteral("TV_UKTZED"));
    ui->KindCB->SetDataField(QStringLiteral("TV_KIND"));
    ui->Curr1CB->SetDataField(QStringLiteral("TV_CURRENCY"));
    ui->CatCB->SetDataField(QStringLiteral("TV_CAT_ID"));
    ui->ControlP1CB->SetDataField(QStringLiteral("TV_CONTROL_P1"));
    ui->ControlP2CB->SetDataField(QStringLiteral("TV_CONTROL_P2"));
    ui->AddPriceIdCB->SetDataField(QStringLiteral("TV_ADD_PRICEID"));
    ui->MasterFirmRG->SetDataField(QStringLiteral("TV_PERIOD_ID"));
    ui->TovarZakazRG->SetDataField(QStringLiteral("TV_IS_ZAKAZ"));
    // The choice is stored as 0 for goods and -1 for an order. ShowOrderPanel and WriteDetails
    // compare with -1, so the keys here must stay in step with them.
    ui->TovarZakazRG->SetItems({QStringLiteral("Товар"), QStringLiteral("Замовлення")},
                               {QStringLiteral("0"), QStringLiteral("-1")});
    BuildParamPages();
    BuildFormulaPages();
    CreateActions();
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);
    // Leaving the short name fills an empty full name with it; a full name already there is kept.
    // The guards cover focus moving before a record is open.
    connect(ui->SNameDBEdit, &TDBEdit::Exited, this, [this] {
        data::MemDataSet* r = Record();
        if (!r || !r->isActive() || r->isEmpty() || !TD1::IsFieldEmpty(*r, QStringLiteral("TV_LNAME"))) return;
        cardEditRow(*r);
        r->setValue(QStringLiteral("TV_LNAME"), r->value(QStringLiteral("TV_SNAME")));
    });
    // The save action looks at the text in this edit, so its state has to be refreshed with each
    // keystroke and not just when the field changes.
    connect(ui->SNameDBEdit, &QLineEdit::textEdited, this, &TTovarForm::UpdateStates);
    // Clears the category to null, not to 0. The record isn't tested here because UpdateStates
    // enables this button just for an open row that has a category.
    connect(ui->ClearCatBtn, &QToolButton::clicked, this, [this] {
        cardEditRow(*Record());
        Record()->setValue(QStringLiteral("TV_CAT_ID"), QVariant());
        UpdateStates();
    });
}

TTovarForm::~TTovarForm()
{
    // The order form goes while the card is still whole. With no order open the pointer is null
    // and the delete does nothing.
    delete d->order.data();
    // The session goes after this part of the form: its datasets must not call back here.
    for (int i = 0; i <= 2; ++i)
        if (data::MemDataSet* ds = Session()->ClientDataSet(i)) disconnect(ds, nullptr, this, nullptr);
    // The child widgets are destroyed by the base class, after ui and d are gone. A signal sent
    // from one of them at that point would otherwise run a slot of this class on freed members.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// The numbers follow the order of the statements in OpenTovar: groups are second, tasks third.
// Reordering those statements means changing these two accessors as well.
data::MemDataSet* TTovarForm::Groups() const { return Session()->ClientDataSet(1); }
data::MemDataSet* TTovarForm::Tasks() const { return Session()->ClientDataSet(2); }
TDocListGridForm* TTovarForm::GroupsPanel() const { return d->groups; }
TDocListGridForm* TTovarForm::TasksPanel() const { return d->tasks; }
TLocalTaxesForm* TTovarForm::LocalTaxes() const { return d->localTaxes; }
// The index must be 0 to 2, in the page order of cardFormulaPages.
TDBMemo* TTovarForm::FormulaMemo(int index) const { return d->formulaMemos[index]; }
QListWidget* TTovarForm::FormulaList(int index) const { return d->formulaLists[index]; }
QString TTovarForm::CloseQuestion() const { return QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"); }

// --- building the pages -------------------------------------------------------------------------

void TTovarForm::BuildParamPages()
{
    // Both the column names and the object names are made from the number. For n = 3 the page is
    // P3Sheet and its columns are TV_P3_NAME, TV_P3, TV_P3_LIST, TV_P3_LIST_ONLY and TV_P3_HIDDEN,
    // so the table needs all five for each of the ten parameters.
    for (int n = 1; n <= 10; ++n) {
        auto* page = new QWidget(ui->ParamPages);
        page->setObjectName(QStringLiteral("P%1Sheet").arg(n));
        auto* grid = new QGridLayout(page);
        const QString p = QStringLiteral("P%1").arg(n);
        auto* name = new TDBEdit(page);
        name->setObjectName(p + QStringLiteral("NAMEDBEdit"));
        name->SetDataField(QStringLiteral("TV_") + p + QStringLiteral("_NAME"));
        auto* value = new TDBEdit(page);
        value->setObjectName(p + QStringLiteral("DBEdit"));
        value->SetDataField(QStringLiteral("TV_") + p);
        auto* list = new TDBMemo(page);
        list->setObjectName(p + QStringLiteral("ListDBMemo"));
        list->SetDataField(QStringLiteral("TV_") + p + QStringLiteral("_LIST"));
        auto* only = new TDBCheckBox(page);
        only->setObjectName(p + QStringLiteral("ListOnlyCB"));
        only->setText(QStringLiteral("Обмежити значення списком"));
        only->SetDataField(QStringLiteral("TV_") + p + QStringLiteral("_LIST_ONLY"));
        auto* hidden = new TDBCheckBox(page);
        hidden->setObjectName(p + QStringLiteral("HiddenCB"));
        hidden->setText(QStringLiteral("Приховане поле"));
        hidden->SetDataField(QStringLiteral("TV_") + p + QStringLiteral("_HIDDEN"));
        grid->addWidget(new QLabel(QStringLiteral("Підказка"), page), 0, 0);
        grid->addWidget(name, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Значення"), page), 1, 0);
        grid->addWidget(value, 1, 1);
        grid->addWidget(only, 2, 1);
        grid->addWidget(hidden, 3, 1);
        grid->addWidget(new QLabel(QStringLiteral("Список значень параметрів"), page), 0, 2);
        // Spans three rows, beside the value and the two check boxes.
        grid->addWidget(list, 1, 2, 3, 1);
        ui->ParamPages->addTab(page, QStringLiteral("П%1").arg(n));
        d->paramNameEdits << name;
        d->paramEdits << value;
        d->paramListMemos << list;
        d->paramChecks << only << hidden;
    }
    ui->ParamPages->setCurrentIndex(0);
    // The two control lists: "-" for none, then the ten parameters.
    QStringList names{QStringLiteral("-")};
    // Key 0 means no parameter and key n means parameter n. UpdateStates relies on this when it
    // tests TV_CONTROL_P2 for being above 0, and a new item starts with 0 in both control fields.
    QVariantList keys{0};
    for (int n = 1; n <= 10; ++n) {
        names << QStringLiteral("П%1").arg(n);
        keys << n;
    }
    ui->ControlP1CB->SetListItems(names, keys);
    ui->ControlP2CB->SetListItems(names, keys);
}

void TTovarForm::BuildFormulaPages()
{
    // Each tab is a splitter with the formula memo on the left and its drag list on the right;
    // both are stored under the page index for later lookup.
    for (int i = 0; i < cardFormulaPages().size(); ++i) {
        const cardFormulaPage& page = cardFormulaPages().at(i);
        auto* splitter = new QSplitter(Qt::Horizontal, ui->FormulaPages);
        auto* memo = new TDBMemo(splitter);
        memo->setObjectName(QString::fromLatin1(page.memo));
        memo->SetDataField(QString::fromLatin1(page.field));
        memo->setToolTip(QStringLiteral("Подвійне клацання перевіряє формулу (всі змінні = 1)"));
        // The viewport is watched, not the memo, because mouse events in a scrolling text editor
        // go to its viewport. eventFilter compares against the same object.
        memo->viewport()->installEventFilter(this);
        auto* list = new cardFormulaItemList(splitter);
        // Turns, for instance, FormulaPriceDBMemo into FormulaPriceList.
        list->setObjectName(QString::fromLatin1(page.memo).replace(QStringLiteral("DBMemo"), QStringLiteral("List")));
        list->addItems(cardFormulaNames(i) + cardFormulaOperators());
        list->setMaximumWidth(140);
        ui->FormulaPages->addTab(splitter, QString::fromUtf8(page.title));
        d->formulaMemos[i] = memo;
        d->formulaLists[i] = list;
    }
}

void TTovarForm::CreateActions()
{
    // Makes an action from two callbacks: one that says whether it is enabled now, and one that
    // does the work. The states are refreshed after the work, because adding or deleting a row or
    // an order changes what the other actions may do.
    auto make = [this](const char* name, const char* caption, const char* shortcut, std::function<bool()> enabled,
                       std::function<void()> execute) {
        auto* action = core::NewWindowAction(this, name, caption, nullptr, shortcut, Qt::WindowShortcut);
        // A shortcut works only for an action that belongs to a widget; adding it to the card
        // makes the keys work without opening a menu.
        addAction(action);
        core::SetActionUpdate(action, std::move(enabled));
        core::SetActionExecute(action, [this, execute = std::move(execute)] {
            execute();
            UpdateStates();
        });
        d->actions << action;
        return action;
    };
    // Returns a test that is run at each refresh, not a result fixed now. Without the global D1 it
    // answers false, so the action is disabled.
    const auto right = [](const QString& code, unsigned kinds) {
        return [code, kinds] { return D1 && D1->CheckActionRight(code, 1, kinds); };
    };
    const auto write = right(kCardTovar, core::akSave);
    const auto grpRead = right(QStringLiteral("GRP"), core::akFind);
    const auto opened = [this] { return d->opened; };

    SaveAction = make("SaveAction", "Записати", "Ctrl+S",
                      [this] {
                          if (!d->opened || !Record() || !Record()->isActive()) return false;
                          // What the short name's edit holds counts before it reaches the field.
                          return !ui->SNameDBEdit->text().trimmed().isEmpty();
                      },
                      [this] { SaveBtnClick(); });
    // The save button is a separate widget and not a view of the action, so its enabled state has
    // to be copied across.
    connect(SaveAction, &QAction::changed, this, [this] { ui->SaveBtn->setEnabled(SaveAction->isEnabled()); });

    d->groupsMenu = new QMenu(this);
    // Adding a group writes to the goods item and reads the group list, so both rights are asked
    // for. The test lambdas are captured by value because they are locals of this method and the
    // action outlives them.
    NewGrpAction = make("NewGrpTovarAction", "Додати групу", "Ctrl+G",
                        [=] { return opened() && write() && grpRead(); }, [this] { AddGroup(); });
    DeleteGrpAction = make("DeleteGrpTovarAction", "Видалити групу", "Ctrl+Alt+G",
                           [=, this] { return opened() && write() && grpRead() && Groups() && !Groups()->isEmpty(); },
                           [this] { DeleteGroup(); });
    d->groupsMenu->addAction(NewGrpAction);
    d->groupsMenu->addAction(DeleteGrpAction);

    // Tasks are made and edited by the task editor, which edits a row of this card; the
    // card writes them with the goods item.
    d->tasksMenu = new QMenu(this);
    // Wraps the task right with the opened test, so the task actions can't run before their
    // dataset exists.
    const auto taskRight = [opened](unsigned kinds) {
        return [opened, kinds] { return opened() && D1 && D1->CheckActionRight(QStringLiteral("TASK"), 1, kinds); };
    };
    NewTaskAction = make("NewTaskAction", "Створити", nullptr, taskRight(core::akNew | core::akSave),
                         [this] { NewTask(); });
    const auto editTask = taskRight(core::akEdit);
    EditTaskAction = make("EditTaskAction", "Редагувати", nullptr,
                          [=, this] { return editTask() && Tasks() && !Tasks()->isEmpty(); }, [this] { EditTask(); });
    DeleteTaskAction = make("DeleteTaskAction", "Стерти", nullptr,
                            [=, this] {
                                return opened() && D1 && D1->CheckActionRight(QStringLiteral("TASK"), 1, core::akDelete) &&
                                       Tasks() && !Tasks()->isEmpty();
                            },
                            [this] { DeleteTask(); });
    for (QAction* a : {NewTaskAction, EditTaskAction, DeleteTaskAction}) d->tasksMenu->addAction(a);

    // The order actions depend on whether an order form exists, not on TV_IS_ZAKAZ: New needs
    // none, while Edit and Delete need one. OpenTovar therefore loads a stored order without
    // showing it, or Edit and Delete would stay disabled for an item that has one.
    const auto orderOpen = [this] { return !d->order.isNull(); };
    NewOrderAction = make("NewZakazAction", "Новий", "Ctrl+Shift+N", [=, this] { return opened() && !orderOpen(); },
                          [this] { OpenOrderPanel(true, true); });
    EditOrderAction = make("EditZakazAction", "Редагувати", "Ctrl+Shift+O", [=] { return opened() && orderOpen(); },
                           [this] { OpenOrderPanel(false, true); });
    DeleteOrderAction = make("DeleteZakazAction", "Стерти", "Ctrl+Shift+Del", [=] { return opened() && orderOpen(); },
                             [this] { DeleteOrder(); });
    auto* orderButtons = new QHBoxLayout;
    for (QAction* a : {NewOrderAction, EditOrderAction, DeleteOrderAction}) {
        ui->OrderPanel->addAction(a);
        auto* button = new QToolButton(ui->OrderPanel);
        // Turns NewZakazAction into NewZakazBtn, so the buttons can be found by name.
        button->setObjectName(a->objectName().replace(QStringLiteral("Action"), QStringLiteral("Btn")));
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        orderButtons->addWidget(button);
    }
    orderButtons->addStretch();
    ui->OrderLayout->addLayout(orderButtons);
    // Shows the actions added to the panel in the loop above as its context menu.
    ui->OrderPanel->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TTovarForm::CreatePanels()
{
    // Splits the column triples (field, caption, width) into the parallel lists that SetupListGrid
    // takes. Field names are plain Latin text, but the captions are Ukrainian and have to be read
    // as UTF-8. A change of the current row refreshes the actions.
    auto make = [this](QGroupBox* host, QMenu* menu, QAction* editAction, data::MemDataSet* ds, const QString& table,
                       const QString& key, const QList<std::tuple<const char*, const char*, int>>& columns) {
        TOpenArray fields, captions;
        TIntArr widths;
        for (const auto& [f, c, w] : columns) {
            fields << QString::fromLatin1(f);
            captions << QString::fromUtf8(c);
            widths << w;
        }
        auto* panel = new TDocListGridForm(this);
        panel->setObjectName(host->objectName() + QStringLiteral("Grid"));
        panel->SetupListGrid(host, fields, captions, widths, menu, ds, nullptr, editAction, table, key, QString(), false,
                             QString(), true, &Settings());
        connect(panel, &TDocListGridForm::currentRowChanged, this, &TTovarForm::UpdateStates);
        return panel;
    };
    // No edit action is passed: from this card a group can be linked or unlinked, not edited. The
    // key column is that of the link.
    d->groups = make(ui->GroupsGB, d->groupsMenu, nullptr, Groups(), QStringLiteral("GRP"), QStringLiteral("TG_KEY_ID"),
                     {{"G_KEY_ID", "Т", 10}, {"G_SNAME", "Назва", 150}, {"G_LNAME", "Опис", 250},
                      {"G_CHILD_COUNT", "Підлеглих", 80}});
    d->tasks = make(ui->TasksGB, d->tasksMenu, EditTaskAction, Tasks(), QStringLiteral("TASK"), QStringLiteral("TSK_KEY_ID"),
                    {{"TSK_ACTIVE", "А", 10}, {"TSK_SNAME", "Назва", 150}, {"TSK_TERM_DDATE", "Термін", 80},
                     {"TSK_NOTES", "Примітки", 150}, {"TSK_USERNAME", "Змінив", 70}, {"TSK_CHNG_DDATE", "Змінено", 130},
                     {"TSK_CRT_DDATE", "Створено", 130}});
}

// --- opening ------------------------------------------------------------------------------------

void TTovarForm::OpenTovar(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString k = QString::number(key);
    // The three lists run in parallel: statement, parameter names, values. For key 25 the item is
    // read by TV_KEY_ID = 25, the groups by TG_MASTER_TABLE = TOVAR and TG_MASTER_ID = 25, and the
    // tasks by 25 under the name TV_KEY_ID, which is the parameter in their statement.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(D1->RecordSelectSql(kCardTovar, false), QString::fromLatin1(kCardGroupsSql),
                                       QString::fromLatin1(kCardTasksSql)),
                TClientDS::MakeRows3({QStringLiteral("TV_KEY_ID")},
                                     {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")},
                                     {QStringLiteral("TV_KEY_ID")}),
                TClientDS::MakeRows3({k}, {kCardTovar, k}, {k}));
    SetupControls();
    data::MemDataSet* r = Record();
    BindControls(this, r);
    // These two loops attach the record to boxes still without a source after BindControls. A
    // lookup box with no field name is skipped, as it isn't tied to a column.
    for (TDBLookupComboBox* box : findChildren<TDBLookupComboBox*>())
        if (!box->DataSource() && !box->DataField().isEmpty()) box->SetDataSource(r);
    for (TDBCheckBox* box : findChildren<TDBCheckBox*>())
        if (!box->DataSource()) box->SetDataSource(r);
    ui->MasterFirmRG->SetDataSource(r);
    ui->TovarZakazRG->SetDataSource(r);
    OpenCategoryList();
    CreatePanels();
    // The local-taxes panel binds its own controls.
    d->localTaxes = TLocalTaxesForm::Embed(ui->LocalTaxesPanel, this, QStringLiteral("TV_LOCAL_TAXES"),
                                           QStringLiteral("TV_VAT_RATE"), QStringLiteral("TV_VAT_VAL"),
                                           QStringLiteral("TV_VAT0_ARTICLE_ID"), r, Settings());
    D1->AttachTypeComboTree(ui->AcDBEdit, r, QStringLiteral("TV_AC_ID"), QStringLiteral("AccountCard"), QStringLiteral("0"),
                            QStringLiteral("TP_KEY_ID"));
    // Connected only after the controls are bound and filled, so changes made while opening don't
    // reach DataChange and can't recalculate the prices of an item that was merely opened.
    connect(r, &data::MemDataSet::dataChanged, this, &TTovarForm::DataChange);
    connect(r, &data::MemDataSet::afterScroll, this, &TTovarForm::UpdateStates);
    connect(Groups(), &data::MemDataSet::rowsReset, this, &TTovarForm::UpdateStates);
    // Loads an order stored for the item but neither creates nor shows one; an item without an
    // order gets no form.
    OpenOrderPanel(false, false);
    // Set before the last calls, since UpdateStates reads the flag. The refresh inside
    // OpenOrderPanel just above still ran with it off.
    d->opened = true;
    ShowOrderPanel();
    ShowAutoPriceHints();
    UpdateStates();
}

void TTovarForm::SetupControls()
{
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    const QString myFirm = Settings().value(QStringLiteral("M_KEY_ID"));
    const QString firmName =
        D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm.toInt()}, QStringLiteral("M_SNAME"), false);
    const QString periodName =
        D1->LookupField(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID")}, {period.toInt()}, QStringLiteral("PD_SNAME"), false);
    // TV_PERIOD_ID holds 0 for an item that belongs to the own firm and the period's key for an
    // item of that period. The names in angle brackets are for reading only.
    ui->MasterFirmRG->SetItems({QStringLiteral("Нашій фірмі <") + firmName + QLatin1Char('>'),
                                QStringLiteral("Періоду <") + periodName + QLatin1Char('>')},
                               {QStringLiteral("0"), period});
    ui->Curr1CB->SetListItems({QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")},
                              {QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")});
    auto kinds = D1->NewQuery();
    kinds->setSql(QStringLiteral("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"));
    kinds->open();
    // The box stores the kind's text code, not its numeric key. ValidateTovar, CheckFields and
    // InitNewTovar compare and set these codes literally, for instance tovar and service.
    ui->KindCB->LoadList(*kinds, QStringLiteral("TK_CODE_ID"), QStringLiteral("TK_SNAME"));
    // The setting changes the title and no price here. A missing setting reads as "without VAT",
    // since only -1 selects the other text.
    ui->PriceGB->setTitle(Settings().value(QStringLiteral("Товари: Ціна в довіднику з ПДВ")).trimmed() == QLatin1String("-1")
                              ? QStringLiteral("Вартість товару з ПДВ")
                              : QStringLiteral("Вартість товару без ПДВ"));
}

void TTovarForm::OpenCategoryList()
{
    d->categories = D1->NewQuery();
    D1->OpenQuerySql(*d->categories, QString::fromLatin1(kCardCategorySql), true, {}, {}, 0, QString(),
                     {Settings().value(QStringLiteral("PD_KEY_ID"))}, {QStringLiteral("TC_PERIOD_ID")});
    // The loop below counts fetched rows, so all of them have to be read first or the list would
    // be cut short.
    d->categories->fetchAll();
    QStringList names;
    QVariantList keys;
    for (int row = 0; row < d->categories->fetchedCount(); ++row) {
        const QString grp = d->categories->fieldAt(row, d->categories->fieldIndex(QStringLiteral("TC_GRP1"))).asString();
        const QString name = d->categories->fieldAt(row, d->categories->fieldIndex(QStringLiteral("TC_SNAME"))).asString();
        // The first grouping value follows the name, so a category A with grouping value B is
        // shown as "A; B", and one without a value as plain "A". Names and keys are added together
        // because the box pairs them by position.
        names << (grp.isEmpty() ? name : name + QStringLiteral("; ") + grp);
        keys << d->categories->fieldAt(row, d->categories->fieldIndex(QStringLiteral("TC_KEY_ID"))).asVariant();
    }
    ui->CatCB->SetListTable(QStringLiteral("TOVAR_CAT"));
    ui->CatCB->SetListItems(names, keys);
}

void TTovarForm::ShowAutoPriceHints()
{
    // Marks prices 2 to 5 as derived from price 1 when automatic prices are on. It changes only
    // fonts, colours and tooltips: the edits stay writable, and the values themselves are set
    // through DataChange.
    if (!goods::AutoPricesOn(Settings())) return;
    QFont bold = ui->Price1DBEdit->font();
    bold.setBold(true);
    ui->Price1DBEdit->setFont(bold);
    QLabel* labels[] = {ui->PriceLabel2, ui->PriceLabel3, ui->PriceLabel4, ui->PriceLabel5};
    TDBEdit* edits[] = {ui->Price2DBEdit, ui->Price3DBEdit, ui->Price4DBEdit, ui->Price5DBEdit};
    for (int i = 0; i < 4; ++i) {
        QPalette lp = labels[i]->palette();
        lp.setColor(QPalette::WindowText, TDocListGridForm::ColorFromSetting(15780518));
        labels[i]->setPalette(lp);
        labels[i]->setToolTip(QStringLiteral("В настройках задано автоматичне встановлення ціни для \"Ціна2-5\""));
        QPalette ep = edits[i]->palette();
        ep.setColor(QPalette::Text, TDocListGridForm::ColorFromSetting(8421504));
        edits[i]->setPalette(ep);
        // Index 0 stands for price 2, hence i + 2 in the setting's name. A setting of 90 for price
        // 2 gives a tooltip that starts with "90%" of price 1.
        edits[i]->setToolTip(Settings().value(QStringLiteral("Товари: автоціна%1").arg(i + 2)) +
                             QStringLiteral("% від «Ціна 1»"));
    }
}

void TTovarForm::ShowOrderPanel()
{
    // Either the order box or the price box is visible, never both. With no open row the item
    // counts as ordinary goods and the prices are shown.
    const bool order = Record() && Record()->isActive() && !Record()->isEmpty() &&
                       Record()->asInteger(QStringLiteral("TV_IS_ZAKAZ")) == -1;
    ui->OrderPanel->setVisible(order);
    ui->PriceGB->setVisible(!order);
}

void TTovarForm::InitNewTovar()
{
    // Serves both a blank item and a copy. The presets below fill only what is missing, so a copy
    // keeps its source's values. The row is put into editing first, as a blank item has no row
    // until then.
    data::MemDataSet* r = Record();
    cardEditRow(*r);
    // Clears the keys in all three datasets so that nothing still refers to the copied item. With
    // its old keys, saving the copy could write over the source's own row, links and tasks.
    TD1::SetFieldsOnAllRows(*r, {QStringLiteral("TV_KEY_ID")}, {QVariant()});
    TD1::SetFieldsOnAllRows(*Groups(), {QStringLiteral("TG_KEY_ID"), QStringLiteral("TG_MASTER_ID")}, {QVariant(), QVariant()});
    TD1::SetFieldsOnAllRows(*Tasks(), {QStringLiteral("TSK_KEY_ID"), QStringLiteral("TSK_MASTER_ID")}, {QVariant(), QVariant()});
    // A copy stores a copy of the order.
    if (d->order) d->order->ResetOrderKeys(true);
    // Setting fields on all rows may have ended the editing, so it is ensured again; if the row is
    // still being edited, this does nothing.
    cardEditRow(*r);
    r->setValue(QStringLiteral("TV_IS_DELETED"), 0);
    // A new item starts without stock, even when it was copied from one that has some.
    for (const char* f : {"TV_SKLAD_PRESENT", "TV_SKLAD_RESERV", "TV_SKLAD_NUMBER"}) r->setValue(QString::fromLatin1(f), 0);
    const auto preset = [r](const QString& field, const QVariant& value) {
        if (TD1::IsFieldEmpty(*r, field)) r->setValue(field, value);
    };
    // Replaces a null and nothing else, so a 0 carried over by a copy stays. It is used for flags
    // and numbers where 0 is a choice of its own, such as TV_ADD_PRICEID, whose preset is -1.
    const auto presetNull = [r](const QString& field, const QVariant& value) {
        if (r->isNull(field)) r->setValue(field, value);
    };
    presetNull(QStringLiteral("TV_ADD_PRICEID"), -1);
    presetNull(QStringLiteral("TV_CONTROL_P1"), 0);
    presetNull(QStringLiteral("TV_CONTROL_P2"), 0);
    preset(QStringLiteral("TV_PRICE1"), 1.0);
    preset(QStringLiteral("TV_FACTOR"), 1.0);
    // The currency comes from the own firm's record, which is read only when the item has none.
    if (TD1::IsFieldEmpty(*r, QStringLiteral("TV_CURRENCY")))
        r->setValue(QStringLiteral("TV_CURRENCY"),
                    D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")},
                                    {Settings().value(QStringLiteral("M_KEY_ID")).toInt()},
                                    QStringLiteral("M_TOVAR_CURRENCY"), false));
    if (TD1::IsFieldEmpty(*r, QStringLiteral("TV_MF_ID")))
        r->setValue(QStringLiteral("TV_MF_ID"), Settings().value(QStringLiteral("M_KEY_ID")).toInt());
    presetNull(QStringLiteral("TV_LOCAL_TAXES"), 0);
    // The unit is preset together with the kind. An item that already has a kind but no unit, such
    // as a copied service, therefore isn't given pieces.
    if (TD1::IsFieldEmpty(*r, QStringLiteral("TV_KIND"))) {
        r->setValue(QStringLiteral("TV_KIND"), QStringLiteral("tovar"));
        if (TD1::IsFieldEmpty(*r, QStringLiteral("TV_UNIT"))) r->setValue(QStringLiteral("TV_UNIT"), QStringLiteral("шт."));
    }
    // A setting of -1 puts the new item in the current period; any other value, or none, gives 0,
    // the own firm's choice in MasterFirmRG. A copy keeps the period of its source.
    if (r->isNull(QStringLiteral("TV_PERIOD_ID")))
        r->setValue(QStringLiteral("TV_PERIOD_ID"),
                    Settings().value(QStringLiteral("Товари: товари спільні для \"наших фірм\"")).trimmed() ==
                            QLatin1String("-1")
                        ? Settings().value(QStringLiteral("PD_KEY_ID")).toInt()
                        : 0);
    for (int n = 1; n <= 10; ++n) {
        presetNull(QStringLiteral("TV_P%1_LIST_ONLY").arg(n), 0);
        presetNull(QStringLiteral("TV_P%1_HIDDEN").arg(n), 0);
    }
    presetNull(QStringLiteral("TV_IS_ZAKAZ"), 0);
    // Called directly because the order flag may have come with a copy without any change being
    // signalled.
    ShowOrderPanel();
    UpdateStates();
}

// --- saving -------------------------------------------------------------------------------------

bool TTovarForm::ValidateTovar()
{
    data::MemDataSet* r = Record();
    // Without a row there is nothing valid to save, so the answer is no.
    if (!r || !r->isActive() || r->isEmpty()) return false;
    bool ok = true;
    // Notes an empty field and goes on, so all checks run. Each failure moves the focus again, so
    // the last one wins: with both the factor and the short name empty, the cursor ends up in the
    // short name.
    const auto check = [&](const QString& field, QWidget* control) {
        if (!TD1::IsFieldEmpty(*r, field)) return;
        ok = false;
        TD1::FocusControl(control);
    };
    check(QStringLiteral("TV_FACTOR"), ui->FactorDBEdit);
    check(QStringLiteral("TV_PRICE1"), ui->Price1DBEdit);
    check(QStringLiteral("TV_LNAME"), ui->LNameDBEdit);
    check(QStringLiteral("TV_SNAME"), ui->SNameDBEdit);
    check(QStringLiteral("TV_CURRENCY"), ui->Curr1CB);
    check(QStringLiteral("TV_KIND"), ui->KindCB);
    // The VAT rate and value are required only when the item has local taxes of its own, stored as
    // -1.
    if (r->asString(QStringLiteral("TV_LOCAL_TAXES")) == QLatin1String("-1")) {
        check(QStringLiteral("TV_VAT_RATE"), d->localTaxes ? static_cast<QWidget*>(d->localTaxes->VatRateCB()) : this);
        // A rate of 0 is a rate (exempt and zero-rated goods); only none is missing.
        if (r->isNull(QStringLiteral("TV_VAT_VAL"))) {
            ok = false;
            TD1::FocusControl(d->localTaxes ? static_cast<QWidget*>(d->localTaxes->VATDBEdit()) : this);
        }
    }
    const QString kind = r->asString(QStringLiteral("TV_KIND"));
    // Just these three kinds need a unit. The text in the edit is tested, not the field, so a unit
    // still being typed counts.
    if ((kind == QLatin1String("tovar") || kind == QLatin1String("material_209") || kind == QLatin1String("msp_112")) &&
        ui->UnitsDBEdit->text().trimmed().isEmpty()) {
        ok = false;
        TD1::FocusControl(ui->UnitsDBEdit);
    }
    return ok;
}

void TTovarForm::PrepareSave()
{
    data::MemDataSet* r = Record();
    if (!r || !r->isActive() || r->isEmpty()) return;
    // The stock columns are the documents' (the database keeps them): a stored item is
    // written without them, so the stock its documents changed since the card was
    // opened stays.
    if (r->asInteger(QStringLiteral("TV_KEY_ID")) != 0) {
        // The row is touched only if one of the three still has a value, so an item already
        // cleared isn't edited and posted for nothing.
        bool any = false;
        for (const char* f : {"TV_SKLAD_PRESENT", "TV_SKLAD_RESERV", "TV_SKLAD_NUMBER"}) any = any || !r->isNull(QLatin1String(f));
        if (any) {
            cardEditRow(*r);
            for (const char* f : {"TV_SKLAD_PRESENT", "TV_SKLAD_RESERV", "TV_SKLAD_NUMBER"})
                r->setValue(QString::fromLatin1(f), QVariant());
            r->post();
        }
    }
    // The item is written under the own firm it is saved from.
    const int myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt();
    // A missing firm setting reads as 0, and the item then keeps the firm it has. The row is
    // edited and posted only when the firm differs.
    if (myFirm != 0 && r->asInteger(QStringLiteral("TV_MF_ID")) != myFirm) {
        cardEditRow(*r);
        r->setValue(QStringLiteral("TV_MF_ID"), myFirm);
        r->post();
    }
}

bool TTovarForm::CheckFields()
{
    // Missing fields stop the save. ValidateTovar has by now put the focus on one of them, so
    // closing the message leaves the user where something must be filled in.
    if (!ValidateTovar()) {
        core::messageDlg(QStringLiteral("Не всі поля заповнені!"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Told, not refused: the code may be put right later, but no tax invoice takes it so. A
    // service's code is its classifier's, which the tax invoice does not carry as a goods code.
    const QString uktzed = Record()->asString(QStringLiteral("TV_UKTZED")).trimmed();
    // The code is trimmed and lowered first, so " Service" also counts as a service.
    const bool service = Record()->asString(QStringLiteral("TV_KIND")).trimmed().toLower() == QLatin1String("service");
    // An empty code passes without a word; a goods code of, say, four digits brings the warning,
    // and the method still returns true.
    if (!service && !uktzed.isEmpty() && !goods::IsTaxInvoiceUktzed(uktzed))
        core::messageDlg(QStringLiteral("Код УКТ ЗЕД «") + uktzed +
                             QStringLiteral("» не з 10 цифр: податкова накладна (XML) приймає лише код рівно з 10 цифр. "
                                            "Товар буде записано; виправте код до виписки податкової."),
                         core::MsgKind::Warning, core::mbOK);
    return true;
}

void TTovarForm::WriteDetails(int key, db::Query& aux)
{
    db::Query& w = D1->WriteQuery();
    // Both details take their master key from the argument, not from the record, because a new
    // item's rows were left without one. The table tag is passed along so the rows can be found
    // again by the pair that OpenTovar reads.
    Session()->WriteDetail(key, kCardTovar, QStringLiteral("TG_MASTER_TABLE"), *Groups(), QStringLiteral("TG_MASTER_ID"),
                           QStringLiteral("TG_KEY_ID"), QStringLiteral("TBL_GRP"), aux, w, {}, {},
                           QStringLiteral("TBL_GRP_KEY_GEN"));
    Session()->WriteDetail(key, kCardTovar, QStringLiteral("TSK_MASTER_TABLE"), *Tasks(), QStringLiteral("TSK_MASTER_ID"),
                           QStringLiteral("TSK_KEY_ID"), QStringLiteral("TASK"), aux, w, {}, {},
                           QStringLiteral("TASK_KEY_GEN"));
    // An item that is no order keeps no order; an order item keeps the order stored for it.
    if (d->order && Record()->asInteger(QStringLiteral("TV_IS_ZAKAZ")) == -1) {
        // Refused after its question: the whole save is undone.
        if (!d->order->SaveOrder(kCardTovar, key)) throw AbortError();
    } else if (Record()->asInteger(QStringLiteral("TV_IS_ZAKAZ")) != -1)
        D1->DeleteRecord(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_MASTER_ID"), QStringLiteral("Z_MASTER_TABLE")},
                         {QString::number(key), kCardTovar}, false, true);
}

void TTovarForm::AfterRefresh(int key) { UpdateStates(); }

// --- groups, tasks, order, formulas -------------------------------------------------------------

void TTovarForm::AddGroup()
{
    // A result of 0 or less means no group was chosen.
    const int chosen = D2->SelectGroups(QString::fromLatin1(kCardGroupPickSql), kCardTovar,
                                        Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), 0, Settings());
    if (chosen <= 0) return;
    // Adds the link to the dataset in memory; it reaches the database through WriteDetails, so
    // cancelling the card drops it.
    directories::AddChosenGroup(*Groups(), chosen, kCardTovar);
}

void TTovarForm::DeleteGroup()
{
    // Removes the link, not the group itself, and only from the dataset until the card is saved.
    if (Groups() && !Groups()->isEmpty()) Groups()->remove();
}

void TTovarForm::DeleteTask()
{
    if (Tasks() && !Tasks()->isEmpty()) Tasks()->remove();
}

void TTovarForm::NewTask()
{
    data::MemDataSet* ds = Tasks();
    if (!ds) return;
    // A row still being edited is posted first, so its values aren't mixed up with the row about
    // to be added.
    if (cardRowEditing(*ds)) ds->post();
    // The row is added before the editor opens, because the editor works on the dataset's current
    // row. RunTaskEditor cancels it again if the user backs out.
    ds->append();
    RunTaskEditor(*ds, true);
}

void TTovarForm::EditTask()
{
    data::MemDataSet* ds = Tasks();
    if (!ds || ds->isEmpty()) return;
    if (cardRowEditing(*ds)) ds->post();
    ds->edit();
    RunTaskEditor(*ds, false);
}

// The caller must have put the row into editing or inserting. This method ends that state on each
// path: posted when accepted, cancelled when declined or when an exception passes through.
void TTovarForm::RunTaskEditor(data::MemDataSet& tasks, bool isNew)
{
    bool accepted = false;
    try {
        // The editor lives inside the try block, so it is gone before the row is posted or
        // cancelled, and its controls no longer look at the dataset by then.
        directories::TTaskForm form(this);
        form.BindToGoodsCard(&tasks, Settings());
        if (isNew) form.InitNewTask();
        accepted = core::execModal(form) == QDialog::Accepted;
    } catch (...) {
        tasks.cancel();
        throw;
    }
    // Posting keeps the task in the card's memory; WriteDetails stores it with the item.
    if (accepted) tasks.post();
    else tasks.cancel();
}

TTovarZakazForm* TTovarForm::OrderPanel() const { return d->order; }

TTovarZakazForm* TTovarForm::OpenOrderPanel(bool create, bool show)
{
    // Opens the item's order once and reuses it afterwards, so a later call with create set
    // doesn't make a second one. It returns null when no order is stored and none is to be
    // created.
    if (!d->order) {
        // Takes the session's key, or else the key in the record. Both are 0 for an item not saved
        // yet, and then no stored order is looked up.
        const int key = Key() != 0 ? Key() : (Record() && !Record()->isEmpty() ? Record()->asInteger(QStringLiteral("TV_KEY_ID")) : 0);
        const int orderKey = key == 0 ? 0
                                      : D1->LookupField(QStringLiteral("ZAKAZ"),
                                                        {QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")},
                                                        {kCardTovar, QString::number(key)}, QStringLiteral("Z_KEY_ID"), true)
                                            .toInt();
        if (orderKey == 0 && !create) return nullptr;
        // The card is the parent, but the form is noted in d->order only once OpenOrder has
        // succeeded. If that throws, the form is deleted here and the card still counts as having
        // no order.
        auto* form = new TTovarZakazForm(this);
        try {
            form->OpenOrder(nullptr, nullptr, QDate::currentDate(), Settings().value(QStringLiteral("M_KEY_ID")).toInt(), 1,
                            QString(), 0, 0, true, orderKey, Settings());
        } catch (...) {
            delete form;
            throw;
        }
        d->order = form;
    }
    if (show) d->order->ShowOrder();
    UpdateStates();
    return d->order;
}

void TTovarForm::DeleteOrder()
{
    // The stored order goes with the next save.
    delete d->order.data();
    cardEditRow(*Record());
    // This flag makes WriteDetails delete the stored order. Closing the form alone would not,
    // because an item still marked as an order keeps the order stored for it.
    Record()->setValue(QStringLiteral("TV_IS_ZAKAZ"), 0);
    ShowOrderPanel();
}

void TTovarForm::TestFormula(int index)
{
    data::MemDataSet* r = Record();
    if (!r || !r->isActive()) return;
    // What the memo holds counts.
    r->runRecordUpdaters();
    // The formula is read from the record below, so pending edits are posted first. This posts to
    // the dataset in memory and doesn't save the card.
    if (cardRowEditing(*r)) r->post();
    const QStringList names = cardFormulaNames(index);
    // Each variable gets the value 1, matched to its name by position. A formula [P1]*[INPRICE]+2
    // on the price page would thus show 3, so the test proves that a formula can be worked out,
    // not that its result makes sense.
    const QList<double> ones(names.size(), 1.0);
    const QString formula = r->isEmpty() ? QString() : r->asString(QString::fromLatin1(cardFormulaPages().at(index).field));
    try {
        const double value = TD2::EvalFormula(names, ones, formula, 0);
        core::messageDlg(platform::ShortestDecimalText(value, u','),
                         core::MsgKind::Information, core::mbOK);
    } catch (const framework::FormulaError& e) {
        // A formula error is the expected outcome of a test, so its text is shown and goes no
        // further. Other exceptions pass through.
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
}

bool TTovarForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // An entry can still be null, because BuildFormulaPages installs the filter before it
        // stores the memo.
        for (int i = 0; i < 3; ++i)
            if (d->formulaMemos[i] && watched == d->formulaMemos[i]->viewport()) {
                TestFormula(i);
                // Ends the event here, so the double click tests the formula and doesn't also
                // select a word in the memo.
                return true;
            }
    }
    return TDirectoryEditForm::eventFilter(watched, event);
}

// Called with the name of the changed field, compared without regard to case. Only price 1 starts
// the recalculation, so a change to one of the other prices passes through here without starting
// it again.
void TTovarForm::DataChange(const QString& field)
{
    if (field.compare(QStringLiteral("TV_PRICE1"), Qt::CaseInsensitive) == 0) goods::ApplyAutoPrices(*Record(), Settings());
    if (field.compare(QStringLiteral("TV_IS_ZAKAZ"), Qt::CaseInsensitive) == 0) ShowOrderPanel();
    UpdateStates();
}

void TTovarForm::UpdateStates()
{
    // The actions go first, since the save button on the next line copies the state of its action.
    core::UpdateActions(d->actions);
    ui->SaveBtn->setEnabled(SaveAction->isEnabled());
    data::MemDataSet* r = Record();
    // True only for a fully opened card with a current row; the label, the clear button and the
    // key text below fall back to neutral values otherwise.
    const bool row = d->opened && r && r->isActive() && !r->isEmpty();
    // A second control parameter makes the control a range: with TV_CONTROL_P2 at 4 the label
    // reads "Діапазон", with 0 it reads "Параметр".
    ui->ControlLabel->setText(row && r->asInteger(QStringLiteral("TV_CONTROL_P2")) > 0 ? QStringLiteral("Діапазон")
                                                                                       : QStringLiteral("Параметр"));
    ui->ClearCatBtn->setEnabled(row && r->asInteger(QStringLiteral("TV_CAT_ID")) != 0);
    ui->KeyDBText->setText(row ? r->asString(QStringLiteral("TV_KEY_ID")) : QString());
}

namespace directories {

// A zero key gives a blank item, and a key with copy set gives a new item filled from the stored
// one. The presets and the preset group apply to the blank item alone; a copy ignores them.
int RunTovarCard(db::Query* listDataSet, int key, bool copy, const core::SettingsList& settings,
                 const QStringList& presetNames, const QStringList& presetValues, int presetGroup)
{
    auto* form = new TTovarForm(QApplication::activeWindow());
    // The card frees itself when closed, so the pointer must not be used once the modal run below
    // has returned.
    form->setAttribute(Qt::WA_DeleteOnClose);
    try {
        form->OpenTovar(listDataSet, key, settings);
        if (key == 0 || copy) {
            form->InitNewTovar();
            if (key == 0) {
                // Only the item takes the presets: an empty group or task row would be
                // written as a row of its own.
                TD2::SetDataSetValues(form->Record(), presetNames, presetValues);
                if (presetGroup != 0) {
                    QStringList names;
                    // The names are read just to show the group in the grid. The stored link needs
                    // TG_GRP_ID and the master pair, and its TG_MASTER_ID stays empty here because
                    // the item has no key until it is saved.
                    D1->LookupFields(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID")}, {presetGroup},
                                     {QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME")}, names);
                    data::MemDataSet* g = form->Groups();
                    g->append();
                    g->setValue(QStringLiteral("G_KEY_ID"), presetGroup);
                    g->setValue(QStringLiteral("TG_MASTER_TABLE"), kCardTovar);
                    g->setValue(QStringLiteral("TG_GRP_ID"), presetGroup);
                    // If the lookup found nothing, value() gives an empty text instead of reading
                    // past the end of the list.
                    g->setValue(QStringLiteral("G_SNAME"), names.value(0));
                    g->setValue(QStringLiteral("G_LNAME"), names.value(1));
                    g->post();
                }
            }
        }
    } catch (...) {
        // A card that failed to open was never shown and so will never be closed, which means the
        // delete-on-close attribute would not free it.
        delete form;
        throw;
    }
    return core::execModal(*form);
}

} // namespace directories
