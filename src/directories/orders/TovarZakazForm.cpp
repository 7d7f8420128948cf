/*
 * Shows and edits one composite order: a header row, five lists of goods lines, discount-by-amount
 * entries and a small totals record. OpenOrder loads the first three into one client session as
 * data sets 0 to 6, binds the controls and goods panels to them and takes a save point. Edits come
 * back through data set signals and panel callbacks into RecalcOrder, which hands the arithmetic
 * to the orders rules while the updating flag keeps its own writes from starting it again. Save
 * runs ApplyOrder, which for a document order checks the fields and rewrites the document line;
 * the database write comes later, when the caller asks SaveOrder for it under an owner's key.
 * Closing without accepting puts back the rows held by the last save point.
 */
#include "directories/orders/TovarZakazForm.h"
#include "ui_TovarZakazForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/Progress.h"
#include "directories/orders/OrderRules.h"
#include "directories/orders/TovarZakazVipForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/SavePoints.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using orders::kListCount;
using orders::ParamColumn;

namespace {

// Finds an order by its own key or by its owner, the pair of master table and master key.
// OpenOrder and ApplyTemplate fill in only Z_KEY_ID.
const char* const kZakazOrderSql =
    "SELECT Z.*  FROM ZAKAZ Z  WHERE ((Z.Z_KEY_ID=:Z_KEY_ID) OR  ((Z.Z_MASTER_ID=:Z_MASTER_ID) AND  "
    "(Z.Z_MASTER_TABLE=:Z_MASTER_TABLE)))  ORDER BY Z_SNAME COLLATE WIN1251_UA, Z_KEY_ID";
// One statement serves all five lists: the lines lie together in DOC_TOVAR under the order's key,
// and TT_DOC_TABLE, "ZAKAZ1" to "ZAKAZ5", tells the lists apart. A line stored with another table
// name would not show in any of them.
const char* const kZakazListSql =
    "SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:TT_DOC_ID) AND (TT_DOC_TABLE=:TT_DOC_TABLE)  ORDER BY "
    "TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID";
// The left join keeps an entry whose type has no row in TYPES; its type columns then come back
// null instead of the entry disappearing from the order.
const char* const kZakazEntriesSql =
    "SELECT R.*, TP.*  FROM ZAKAZ_R R  LEFT JOIN TYPES TP on TP.TP_VALUE_INTEGER=R.ZR_TYPE_ID WHERE "
    "((R.ZR_KEY_ID=:ZR_KEY_ID) OR (R.ZR_ZAKAZ_ID=:ZR_ZAKAZ_ID) )  ORDER BY ZR_DDATE, ZR_KEY_ID";
// Types are picked by category, leaving out the value -1, and then by user or period. EmbedLists
// passes the category and the period.
const char* const kZakazTypesSql =
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
    "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

// BindControls uses this list both as the captions and as the stored codes, so the text seen in
// the box is exactly what goes into Z_CURRENCY.
const QStringList& zakazCurrencies()
{
    static const QStringList list{QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};
    return list;
}

// The figures the window computes; typed only after a double click on the discount boxes.
const QStringList& zakazComputedFields()
{
    // OpenOrder locks these columns, and ZakazFieldsWritable lifts the lock around the window's
    // own writes. A further computed column belongs here, or a user could type over it.
    static const QStringList list{QStringLiteral("Z_NUMBER"), QStringLiteral("Z_PRICE"), QStringLiteral("Z_TOTAL"),
                                  QStringLiteral("Z_REDUCTION"), QStringLiteral("Z_REDUCTION_DEBT")};
    return list;
}

// Tells whether the row is open for changes, edited or newly inserted. Callers ask before post(),
// and zakazEditRow asks so as not to open a row twice.
bool zakazEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

// Leaves the data set with a row open for writing: an open row stays as it is with its pending
// values, an empty set gets a new row, otherwise the current row goes into edit. Callers can then
// use setValue without looking at the state.
void zakazEditRow(data::MemDataSet& ds)
{
    if (zakazEditing(ds)) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

// While it lives the window's own writes reach the fields the user may not type into.
class ZakazFieldsWritable {
public:
    // Lifts the lock only from fields that have it and remembers just those. Guards can therefore
    // nest: in SaveOrder the guard around WriteMaster is alive when the BeforeWrite hook reaches
    // RecalcOrder, whose inner guard finds nothing locked and restores nothing, so the outer one
    // still has its fields writable. A discount box opened by a double click is also left open,
    // since it was not locked when the guard came.
    ZakazFieldsWritable(data::MemDataSet* ds, const QStringList& fields) : m_ds(ds)
    {
        if (!m_ds || !m_ds->isActive()) return;
        for (const QString& f : fields)
            if (m_ds->hasField(f) && m_ds->fieldDef(f).readOnly) {
                m_ds->fieldDef(f).readOnly = false;
                m_lifted << f;
            }
    }
    // Locks again what the constructor lifted. As a destructor it also runs when the guarded code
    // throws or returns early.
    ~ZakazFieldsWritable()
    {
        if (!m_ds) return;
        for (const QString& f : std::as_const(m_lifted))
            if (m_ds->hasField(f)) m_ds->setFieldReadOnly(f, true);
    }
    ZakazFieldsWritable(const ZakazFieldsWritable&) = delete;
    ZakazFieldsWritable& operator=(const ZakazFieldsWritable&) = delete;

private:
    // Becomes null when the data set is destroyed during the guard's life, and the destructor then
    // does nothing.
    QPointer<data::MemDataSet> m_ds;
    QStringList m_lifted;
};

// The widgets of one list, spread over two tabs: the goods sheet with its panel and common boxes,
// and the settings sheet with name, group, flags and prefix. The window owns them through Qt
// parents; panel and groupTree are guarded pointers because they are made later than the rest, on
// first binding, and are tested for null to tell a first opening from a reopening.
struct ZakazListPage {
    QWidget* sheet = nullptr;
    QWidget* panelHost = nullptr;
    QPointer<TTovarGridForm> panel;
    QGroupBox* commonGB = nullptr;
    TDBEdit* numberEdit = nullptr;
    TDBComboBox* discountCB = nullptr;
    QAction* apply = nullptr;
    QAction* findPercent = nullptr;
    QWidget* settingsSheet = nullptr;
    TDBEdit* nameEdit = nullptr;
    QLineEdit* groupEdit = nullptr;
    QPointer<TRyDBComboTreeView> groupTree;
    TDBCheckBox* flags[5] = {};
    TDBEdit* prefixEdit = nullptr;
};

// This array, the captions and the object names run in parallel: index f means the same flag in
// all three and in ZakazListPage::flags. The order also fixes the layout, as flag f sits in grid
// row 2 + f, rows 2 to 6, with the prefix in row 7. Adding a flag means changing the three arrays,
// the size of flags, the loops to 5 and the rows below.
const char* const kZakazFlagSuffixes[] = {"SYNC_NUMBER", "SYNC_DISCOUNT", "USE_NUMBER", "VISIBLE", "IS_PRINT"};
const char* const kZakazFlagCaptions[] = {"Однакова кількість", "Однакова знижка", "Додавати кількість", "Відображати",
                                          "Друкувати"};
// Parts of the check boxes' object names: index 0 of list 3 gives "SyncNumber3DBCB".
const char* const kZakazFlagNames[] = {"SyncNumber", "SyncDiscount", "UseNumber", "Visible", "IsPrint"};

} // namespace

// The window's state between calls. The context from header to settings is set anew by each
// OpenOrder, and myFirm, currency, date and rate also by SetContext; widgets and the totals record
// live as long as the window, while the session and its data sets are replaced at each opening.
struct TTovarZakazForm::Private {
    // Holds the order as data set 0, lists 1 to 5 under their own numbers and the discount entries
    // as 6. Order(), List() and Entries() look them up at each call, so nothing should keep one of
    // these pointers across OpenOrder.
    TClientDS* session = nullptr;
    // Lives in memory beside the session and is owned by the window. RecalcOrder refills it, one
    // reason it is saved and restored with the other data sets.
    data::MemDataSet* totals = nullptr;
    // Handed to the details window as a plain pointer, so it has to stay alive while that window
    // runs.
    std::unique_ptr<db::Query> types;
    std::unique_ptr<db::Query> templates;
    QPointer<data::MemDataSet> header;
    // The document's goods lines, owned by the caller. Null when the order is opened from the
    // goods list, which IsTemplateMode takes as the sign of a template.
    QPointer<data::MemDataSet> lines;
    QDate date;
    int myFirm = 0;
    double rate = 1;
    // The document's currency, written into its line as TT_CURRENCY. The order's own currency is
    // Z_CURRENCY and may differ; rate links the two in the line price.
    QString currency;
    double vatRate = 0;
    double taxRate = 0;
    core::SettingsList settings;
    ZakazListPage pages[kListCount];
    QTabWidget* paramPages = nullptr;
    QTabWidget* settingsPages = nullptr;
    TDBEdit* paramNames[10] = {};
    TDBComboBox* paramValues[10] = {};
    TDocListGridForm* totalsPanel = nullptr;
    QToolBar* toolBar = nullptr;
    // Copies of the rows as of the last take, in RememberState or ShowOrder; done() restores them
    // unless the window was accepted.
    data::SavePointSet savePoints;
    QList<QAction*> actions;
    int openedGoods = 0;
    // Set while the window itself writes to the data sets. OrderChanged, the panels' callback and
    // RecalcOrder return at once while it is set; without it each computed value would start
    // another computation. Code that sets it has to clear it on exceptions as well, or the figures
    // stop following the edits.
    bool updating = false;
    // Keeps the actions that need an order disabled until OpenOrder has loaded and bound
    // everything.
    bool opened = false;
    QStringList unlocked;   // discount boxes made editable by a double click
};

// Builds everything that does not depend on an order. BuildPages comes before CreateActions
// because the latter finds the list buttons by object name and gives them their actions. OpenOrder
// has to follow before the window can show anything, since until then Order() and List() return
// null.
TTovarZakazForm::TTovarZakazForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TTovarZakazForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    d->toolBar = new QToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("ToolBar1"));
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ui->MainLayout->insertWidget(0, d->toolBar);
    ui->EditReductionBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->EditReductionBtn->setToolTip(QStringLiteral("Знижка сумою - детально"));
    ui->SaveBtn->setAutoDefault(false);
    ui->CancelBtn->setAutoDefault(false);
    ui->HelpBtn->setAutoDefault(false);
    d->totals = new data::MemDataSet(this);
    d->totals->setObjectName(QStringLiteral("TotalCDS"));
    // The figures read as the lists' own money columns do.
    const auto figure = [](const char* name, const char* label) {
        data::FieldDef f{QString::fromLatin1(name), data::FieldKind::Float, 0, QString::fromUtf8(label)};
        f.displayFormat = QStringLiteral("#,##0.00###");
        f.editFormat = QStringLiteral("#0.00###");
        return f;
    };
    // The field names are a contract with orders::RecalcOrder, which fills Name, Number, Price,
    // Discount and Total, and with the grid set up in EmbedLists, which shows the same five and
    // uses Key as its row key.
    d->totals->setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc},
                             {QStringLiteral("Name"), data::FieldKind::String, 50, QStringLiteral("Список")},
                             figure("Number", "Кількість"), figure("Price", "Ціна"), figure("Discount", "Знижка, %"),
                             figure("Total", "Сума")});
    d->totals->createDataSet();
    BuildPages();
    CreateActions();
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
    // The order's figures are what its lists come to; the discount by amount is the sum of its
    // entries unless a double click opens its box for typing.
    for (TDBEdit* computed : {ui->NumberDBEdit, ui->PriceDBEdit, ui->TotalDBEdit, ui->ReductionDBEdit,
                              ui->ReductionDebtDBEdit})
        computed->SetAlwaysReadOnly(true);
    // The filter sees the double click that opens one of these two boxes for typing; see
    // eventFilter.
    for (TDBEdit* box : {ui->ReductionDBEdit, ui->ReductionDebtDBEdit}) box->installEventFilter(this);
}

TTovarZakazForm::~TTovarZakazForm()
{
    // The panels go before the session whose datasets they show.
    for (ZakazListPage& p : d->pages) delete p.panel.data();
    delete d->totalsPanel;
    d->totalsPanel = nullptr;
    // The session's datasets tell nothing more to a window that goes.
    if (d->session)
        for (int i = 0; i <= 6; ++i)
            if (data::MemDataSet* ds = d->session->ClientDataSet(i)) disconnect(ds, nullptr, this, nullptr);
    // The member is cleared before the session is deleted, so that code run by the deletion gets
    // null from Order() and List() and not a data set already being destroyed. OpenOrder replaces
    // a session in the same order.
    TClientDS* session = d->session;
    d->session = nullptr;
    delete session;
}

// --- building -------------------------------------------------------------------------------------

void TTovarZakazForm::BuildPages()
{
    // Builds the five goods tabs, then the parameters and the settings. The goods tabs come first
    // because the handler of currentChanged reads the indexes 0 to 4 as list numbers.
    QTabWidget* pages = ui->PageControl;
    for (int n = 1; n <= kListCount; ++n) {
        ZakazListPage& p = d->pages[n - 1];
        p.sheet = new QWidget(pages);
        p.sheet->setObjectName(QStringLiteral("Tovar%1Sheet").arg(n));
        auto* layout = new QVBoxLayout(p.sheet);
        p.panelHost = new QWidget(p.sheet);
        p.panelHost->setObjectName(QStringLiteral("Tovar%1Panel").arg(n));
        auto* hostLayout = new QVBoxLayout(p.panelHost);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(p.panelHost, 1);
        auto* bottom = new QHBoxLayout;
        p.commonGB = new QGroupBox(QStringLiteral("Для всього списку"), p.sheet);
        p.commonGB->setObjectName(QStringLiteral("Common%1GB").arg(n));
        auto* common = new QHBoxLayout(p.commonGB);
        auto* numberLabel = new QLabel(QStringLiteral("Кількість"), p.commonGB);
        p.numberEdit = new TDBEdit(p.commonGB);
        p.numberEdit->setObjectName(QStringLiteral("Number%1DBEdit").arg(n));
        p.numberEdit->setToolTip(QStringLiteral("Кількість для всього списку товарів"));
        numberLabel->setBuddy(p.numberEdit);
        auto* discountLabel = new QLabel(QStringLiteral("Знижка, %"), p.commonGB);
        p.discountCB = new TDBComboBox(p.commonGB);
        p.discountCB->setObjectName(QStringLiteral("Discount%1CB").arg(n));
        p.discountCB->setToolTip(QStringLiteral("Знижка у відсотках для всього списку товарів"));
        p.discountCB->setMinimumWidth(80);
        p.discountCB->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
                                QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("50")});
        discountLabel->setBuddy(p.discountCB);
        // Gets its caption and its work only in CreateActions, which looks the button up by this
        // object name, "Apply1Btn" to "Apply5Btn". The name has to stay the same in both places;
        // the same goes for the button that finds the percent.
        auto* applyBtn = new QToolButton(p.commonGB);
        applyBtn->setObjectName(QStringLiteral("Apply%1Btn").arg(n));
        common->addWidget(numberLabel);
        common->addWidget(p.numberEdit);
        common->addWidget(discountLabel);
        common->addWidget(p.discountCB);
        common->addWidget(applyBtn);
        bottom->addWidget(p.commonGB);
        auto* findBtn = new QToolButton(p.sheet);
        findBtn->setObjectName(QStringLiteral("FindPercent%1Btn").arg(n));
        bottom->addWidget(findBtn);
        bottom->addStretch();
        layout->addLayout(bottom);
        pages->addTab(p.sheet, QStringLiteral("Список %1").arg(n));
        // eventFilter applies the list when Enter is pressed in one of these boxes or when the
        // focus leaves their group.
        for (QWidget* w : {static_cast<QWidget*>(p.numberEdit), static_cast<QWidget*>(p.discountCB)})
            w->installEventFilter(this);
    }

    auto* paramSheet = new QWidget(pages);
    paramSheet->setObjectName(QStringLiteral("ParamsSheet"));
    auto* paramLayout = new QVBoxLayout(paramSheet);
    d->paramPages = new QTabWidget(paramSheet);
    d->paramPages->setObjectName(QStringLiteral("ParamPages"));
    paramLayout->addWidget(d->paramPages);
    for (int p = 1; p <= 10; ++p) {
        auto* sheet = new QWidget(d->paramPages);
        sheet->setObjectName(QStringLiteral("Param%1Sheet").arg(p));
        auto* grid = new QGridLayout(sheet);
        auto* nameLabel = new QLabel(QStringLiteral("Назва"), sheet);
        d->paramNames[p - 1] = new TDBEdit(sheet);
        d->paramNames[p - 1]->setObjectName(QStringLiteral("P%1NameDBEdit").arg(p));
        nameLabel->setBuddy(d->paramNames[p - 1]);
        auto* valueLabel = new QLabel(QStringLiteral("Значення"), sheet);
        d->paramValues[p - 1] = new TDBComboBox(sheet);
        d->paramValues[p - 1]->setObjectName(QStringLiteral("P%1CB").arg(p));
        valueLabel->setBuddy(d->paramValues[p - 1]);
        auto* more = new QToolButton(sheet);
        more->setObjectName(QStringLiteral("P%1Btn").arg(p));
        more->setText(QStringLiteral("..."));
        more->setToolTip(QStringLiteral("Редагувати параметр"));
        // The order is looked up at the click and not captured, since each OpenOrder replaces the
        // session and its data sets. Only the number p is taken by value.
        connect(more, &QToolButton::clicked, this, [this, p] {
            if (Order() && Order()->isActive()) TD1::EditMemoField(Order(), ParamColumn(p), d->settings);
        });
        grid->addWidget(nameLabel, 0, 0);
        grid->addWidget(d->paramNames[p - 1], 0, 1, 1, 2);
        grid->addWidget(valueLabel, 1, 0);
        grid->addWidget(d->paramValues[p - 1], 1, 1);
        grid->addWidget(more, 1, 2);
        grid->setRowStretch(2, 1);
        d->paramPages->addTab(sheet, QStringLiteral("П%1").arg(p));
    }
    pages->addTab(paramSheet, QStringLiteral("Параметри"));

    auto* settingsSheet = new QWidget(pages);
    settingsSheet->setObjectName(QStringLiteral("SettingsSheet"));
    auto* settingsLayout = new QVBoxLayout(settingsSheet);
    d->settingsPages = new QTabWidget(settingsSheet);
    d->settingsPages->setObjectName(QStringLiteral("SettingsPages"));
    settingsLayout->addWidget(d->settingsPages);
    for (int n = 1; n <= kListCount; ++n) {
        ZakazListPage& p = d->pages[n - 1];
        p.settingsSheet = new QWidget(d->settingsPages);
        p.settingsSheet->setObjectName(QStringLiteral("Settings%1Sheet").arg(n));
        auto* grid = new QGridLayout(p.settingsSheet);
        auto* nameLabel = new QLabel(QStringLiteral("Назва"), p.settingsSheet);
        p.nameEdit = new TDBEdit(p.settingsSheet);
        p.nameEdit->setObjectName(QStringLiteral("GrpName%1DBEdit").arg(n));
        nameLabel->setBuddy(p.nameEdit);
        auto* groupLabel = new QLabel(QStringLiteral("Група"), p.settingsSheet);
        p.groupEdit = new QLineEdit(p.settingsSheet);
        p.groupEdit->setObjectName(QStringLiteral("Grp%1Edit").arg(n));
        groupLabel->setBuddy(p.groupEdit);
        grid->addWidget(nameLabel, 0, 0);
        grid->addWidget(p.nameEdit, 0, 1);
        grid->addWidget(groupLabel, 1, 0);
        grid->addWidget(p.groupEdit, 1, 1);
        for (int f = 0; f < 5; ++f) {
            p.flags[f] = new TDBCheckBox(p.settingsSheet);
            p.flags[f]->setObjectName(QString::fromLatin1(kZakazFlagNames[f]) + QString::number(n) + QStringLiteral("DBCB"));
            p.flags[f]->setText(QString::fromUtf8(kZakazFlagCaptions[f]));
            grid->addWidget(p.flags[f], 2 + f, 1);
        }
        auto* prefixLabel = new QLabel(QStringLiteral("Префікс"), p.settingsSheet);
        p.prefixEdit = new TDBEdit(p.settingsSheet);
        p.prefixEdit->setObjectName(QStringLiteral("Prefix%1DBEdit").arg(n));
        prefixLabel->setBuddy(p.prefixEdit);
        grid->addWidget(prefixLabel, 7, 0);
        grid->addWidget(p.prefixEdit, 7, 1);
        grid->setRowStretch(8, 1);
        d->settingsPages->addTab(p.settingsSheet, QStringLiteral("Список %1").arg(n));
    }
    pages->addTab(settingsSheet, QStringLiteral("Настройки"));
    // A list's tab shows its settings too.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        // Only list tabs steer the inner pages; on the parameters and settings tabs the last
        // choice stays.
        if (index >= 0 && index < kListCount) d->settingsPages->setCurrentIndex(index);
    });
}

void TTovarZakazForm::CreateActions()
{
    // Makes one action and adds it to the list that UpdateActions walks. The enabled function is
    // asked anew at each update, so it has to look at the present state and not at values captured
    // once.
    const auto make = [this](const char* name, const char* caption, const char* hint, const char* shortcut,
                             std::function<bool()> enabled, std::function<void()> execute) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint) {
            a->setToolTip(QString::fromUtf8(hint));
            a->setStatusTip(QString::fromUtf8(hint));
        }
        if (shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        // After the work of any action the enabled states are refreshed, because the work may have
        // changed what the other actions depend on.
        core::SetActionExecute(a, [this, execute = std::move(execute)] {
            execute();
            UpdateActions();
        });
        d->actions << a;
        return a;
    };
    const auto open = [this] { return d->opened && Order() && Order()->isActive(); };
    // The two mass updates find the orders by the template's key, so the template must have been
    // saved at least once; with key 0 there is nothing to look for.
    const auto templateWithKey = [this, open] {
        return open() && IsTemplateMode() && !Order()->isEmpty() && Order()->asInteger(QStringLiteral("Z_KEY_ID")) != 0;
    };
    SelectAction = make("SelectZakazAction", "Вибрати", "Вибрати замовлення з готових товарів", nullptr,
                        [] { return D1 && D1->IsConnected(); }, [this] { OpenTovarOrder(); });
    SaveToAllZakazAction = make("SaveToAllZakazAction", "Обновити документи",
                                "Обновити вибрані параметри даної заявки в усіх документах", nullptr, templateWithKey,
                                [this] { UpdateOrdersFromTemplate(); });
    SaveTovarToAllZakazAction = make("SaveTovarToAllZakazAction", "Додати товар",
                                     "Додати товари вибраної групи до всіх документів", nullptr, templateWithKey,
                                     [this] { AddGoodsToOrders(); });
    // The name is read from the box and not from the data set, so together with the textChanged
    // connection below the action follows each typed character, before the value reaches the row.
    // A name of blanks counts as empty.
    SaveAction = make("SaveAction", "Записати", nullptr, "Ctrl+S",
                      [this, open] { return open() && !ui->SNameDBEdit->text().trimmed().isEmpty(); }, [this] {
                          if (ApplyOrder()) done(Accepted);
                      });
    EditReductionZakazAction = make("EditReductionZakazAction", "", "Знижка сумою - детально",
                                    nullptr, open, [this] { EditReduction(); });
    EditReductionZakazAction->setIcon(ui->EditReductionBtn->icon());
    for (QAction* a : {SelectAction, SaveToAllZakazAction, SaveTovarToAllZakazAction}) d->toolBar->addAction(a);
    ui->EditReductionBtn->setDefaultAction(EditReductionZakazAction);
    // A push button cannot take a default action as a tool button can, so its enabled state is
    // copied whenever the action changes, and its click triggers the action.
    connect(SaveAction, &QAction::changed, this, [this] { ui->SaveBtn->setEnabled(SaveAction->isEnabled()); });
    connect(ui->SaveBtn, &QPushButton::clicked, SaveAction, &QAction::trigger);
    connect(ui->SNameDBEdit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });

    for (int n = 1; n <= kListCount; ++n) {
        ZakazListPage& p = d->pages[n - 1];
        // The temporary byte array lives until the whole call ends, and make copies the name into
        // the object name before that. The action is enabled only while the list's current line is
        // open for changes.
        p.apply = make(QStringLiteral("Apply%1Action").arg(n).toLatin1().constData(), "Застосувати",
                       "Перерахувати замовлення", nullptr,
                       [this, n] { return List(n) && List(n)->isActive() && zakazEditing(*List(n)); },
                       [this, n] { ApplyList(n); });
        p.findPercent = make(QStringLiteral("FindPercent%1Action").arg(n).toLatin1().constData(), "Знайти %",
                             "Розрахувати знижку за ціною", nullptr,
                             [this, n] {
                                 // One target price can give a discount only where a single
                                 // discount governs the list: it has exactly one line, or the flag
                                 // for a common discount is set and RecalcOrder copies the line's
                                 // discount to the others. With several lines of different
                                 // discounts the action stays disabled.
                                 data::MemDataSet* l = List(n);
                                 if (!l || !l->isActive() || l->isEmpty() || !Order() || Order()->isEmpty()) return false;
                                 return l->recordCount() == 1 || orders::FlagOn(*Order(), orders::ListColumn(n, "SYNC_DISCOUNT"));
                             },
                             [this, n] { FindDiscountForPrice(n); });
        p.sheet->findChild<QToolButton*>(QStringLiteral("Apply%1Btn").arg(n))->setDefaultAction(p.apply);
        p.sheet->findChild<QToolButton*>(QStringLiteral("FindPercent%1Btn").arg(n))->setDefaultAction(p.findPercent);
    }
}

void TTovarZakazForm::UpdateActions() { core::UpdateActions(d->actions); }

// n counts from 1 to 5, as in every method here that takes a list; the array index is n - 1. The
// action accessors and ListPanel expect n in that range, while List() answers null outside it.
QAction* TTovarZakazForm::ApplyListAction(int n) const { return d->pages[n - 1].apply; }
QAction* TTovarZakazForm::FindPercentAction(int n) const { return d->pages[n - 1].findPercent; }

// --- accessors ------------------------------------------------------------------------------------

TClientDS* TTovarZakazForm::Session() const { return d->session; }
data::MemDataSet* TTovarZakazForm::Order() const { return d->session ? d->session->ClientDataSet(0) : nullptr; }
// Null before the first OpenOrder, while a session is being replaced, and for a number outside 1
// to 5. Callers test the result for this reason.
data::MemDataSet* TTovarZakazForm::List(int n) const
{
    return d->session && n >= 1 && n <= kListCount ? d->session->ClientDataSet(n) : nullptr;
}
data::MemDataSet* TTovarZakazForm::Entries() const { return d->session ? d->session->ClientDataSet(6) : nullptr; }
data::MemDataSet* TTovarZakazForm::Totals() const { return d->totals; }
db::Query* TTovarZakazForm::ReductionTypes() const { return d->types.get(); }
TTovarGridForm* TTovarZakazForm::ListPanel(int n) const { return d->pages[n - 1].panel; }
TDocListGridForm* TTovarZakazForm::TotalsPanel() const { return d->totalsPanel; }
QTabWidget* TTovarZakazForm::Pages() const { return ui->PageControl; }
const core::SettingsList& TTovarZakazForm::Settings() const { return d->settings; }

QString TTovarZakazForm::OrderCurrency() const
{
    return Order() && Order()->isActive() && !Order()->isEmpty() ? Order()->asString(QStringLiteral("Z_CURRENCY")) : QString();
}

// Holds five entries in list order, so index i is list i + 1. Without a session the entries are
// null.
QList<data::MemDataSet*> TTovarZakazForm::Lists() const
{
    QList<data::MemDataSet*> lists;
    for (int n = 1; n <= kListCount; ++n) lists << List(n);
    return lists;
}

// Everything a cancel has to put back. The totals record is included so that the grid of figures
// returns together with the rows it was computed from.
QList<data::MemDataSet*> TTovarZakazForm::AllDataSets() const
{
    QList<data::MemDataSet*> all{Order()};
    all << Lists() << Entries() << d->totals;
    return all;
}

data::MemDataSet* TTovarZakazForm::DocumentLines() const { return d->lines; }

bool TTovarZakazForm::IsTemplateMode() const
{
    // Either there are no document lines, or the order row itself is marked with -1. In this mode
    // ApplyOrder skips the document checks and the document line, and SaveOrder ties the order to
    // the goods item that owns it.
    return !d->lines || (Order() && Order()->isActive() && !Order()->isEmpty() &&
                         Order()->asInteger(QStringLiteral("Z_IS_TEMPLATE")) == -1);
}

// --- opening --------------------------------------------------------------------------------------

void TTovarZakazForm::OpenOrder(data::MemDataSet* header, data::MemDataSet* lines, const QDate& date, int myFirm,
                                double rate, const QString& currency, double vatRate, double taxRate, bool isTemplate,
                                int orderKey, const core::SettingsList& settings)
{
    // The context is stored first because InitNewOrder, BindControls and EmbedLists read it from
    // d. Then come the new session, the locks, the first values of a new order, the bindings, the
    // signals and the panels, with the save point last. The method may be called again on the same
    // window, and then replaces the session and rebinds the existing controls.
    d->header = header;
    d->lines = lines;
    d->date = date;
    d->myFirm = myFirm;
    d->rate = rate;
    d->currency = currency;
    d->vatRate = vatRate;
    d->taxRate = taxRate;
    d->settings = settings;

    if (d->session) {
        for (int i = 0; i <= 6; ++i)
            if (data::MemDataSet* ds = d->session->ClientDataSet(i)) disconnect(ds, nullptr, this, nullptr);
        TClientDS* old = d->session;
        d->session = nullptr;
        delete old;
    }
    d->session = new TClientDS(this);
    // Saved over another user's save (the concurrent-change question answered Yes): the
    // order row takes its figures from the lists as they will be stored, the other user's
    // lines with this one's, in the same write.
    d->session->BeforeWrite = [this](TClientDS& session, data::MemDataSet& dataSet, int keyId) {
        // Only the write of the order row triggers the recomputation, and only for an order that
        // already has a key, as a new one has no stored lines to count in.
        if (&dataSet == Order() && session.RecordChangedMeanwhile() && keyId != 0) RecalcOverStoredLists(keyId);
    };
    const QString key = QString::number(orderKey);
    // The statements, parameter names and values are three parallel lists: position 0 is the
    // order, 1 to 5 the goods lists, 6 the discount entries. These positions become the data set
    // numbers that Order(), List() and Entries() use, so a change of order here has to be made
    // there too.
    TStr1Array sql = TClientDS::MakeSqlList(QString::fromLatin1(kZakazOrderSql), QString::fromLatin1(kZakazListSql),
                                            QString::fromLatin1(kZakazListSql), QString::fromLatin1(kZakazListSql),
                                            QString::fromLatin1(kZakazListSql), QString::fromLatin1(kZakazListSql),
                                            QString::fromLatin1(kZakazEntriesSql));
    const QStringList listNames{QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE")};
    TStr2Array names = TClientDS::MakeRows7({QStringLiteral("Z_KEY_ID")}, listNames, listNames, listNames, listNames,
                                            listNames, {QStringLiteral("ZR_ZAKAZ_ID")});
    TStr2Array values = TClientDS::MakeRows7({key}, {key, orders::ListTable(1)}, {key, orders::ListTable(2)},
                                             {key, orders::ListTable(3)}, {key, orders::ListTable(4)},
                                             {key, orders::ListTable(5)}, {key});
    d->session->OpenTables(D1->Database(), D1->ReadTransaction(), sql, names, values, QStringLiteral("Z_DIS_FIELDS"));
    data::MemDataSet* order = Order();
    // The figures are the window's to compute; the discount boxes open on a double click.
    for (const QString& f : zakazComputedFields())
        if (order->hasField(f)) order->setFieldReadOnly(f, true);
    d->unlocked.clear();
    // A reopened window starts with both discount boxes locked, whatever a double click opened
    // before.
    for (TDBEdit* box : {ui->ReductionDBEdit, ui->ReductionDebtDBEdit}) box->SetAlwaysReadOnly(true);
    // The first values are written before the signals below are connected, so filling in a new
    // order does not run OrderChanged for each column while the panels are not yet bound.
    if (orderKey == 0) InitNewOrder(isTemplate);
    BindControls();
    connect(order, &data::MemDataSet::dataChanged, this, &TTovarZakazForm::OrderChanged);
    for (data::MemDataSet* list : Lists()) {
        // Changes of state and position affect only which actions are enabled; rows posted,
        // deleted or reloaded affect the display too, since the common boxes depend on whether the
        // list has lines.
        connect(list, &data::MemDataSet::stateChanged, this, &TTovarZakazForm::UpdateActions);
        connect(list, &data::MemDataSet::afterScroll, this, &TTovarZakazForm::UpdateActions);
        connect(list, &data::MemDataSet::rowsReset, this, &TTovarZakazForm::UpdateDisplay);
        connect(list, &data::MemDataSet::afterPost, this, &TTovarZakazForm::UpdateDisplay);
        connect(list, &data::MemDataSet::afterDelete, this, &TTovarZakazForm::UpdateDisplay);
    }
    EmbedLists();
    // Set before RememberState, whose recomputation ends in UpdateActions; the actions would
    // otherwise be judged as if no order were open.
    d->opened = true;
    RememberState();
}

void TTovarZakazForm::InitNewOrder(bool isTemplate)
{
    // Fills a new row with defaults. The guard is needed because OpenOrder has just locked the
    // computed columns. Only list 1 starts with a common quantity, a common discount and the flag
    // that adds its quantity; all five start visible and printed, with the group from the
    // settings. The row is posted, opened again and stripped of key and owner, so that the first
    // save writes it as new.
    data::MemDataSet* order = Order();
    if (!order) return;
    ZakazFieldsWritable writable(order, zakazComputedFields());
    order->emptyDataSet();
    order->append();
    // A new order takes the currency of the own firm's goods, not the currency of the document.
    order->setValue(QStringLiteral("Z_CURRENCY"),
                    D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {d->myFirm},
                                    QStringLiteral("M_TOVAR_CURRENCY"), false)
                        .trimmed());
    order->setValue(QStringLiteral("Z_IS_TEMPLATE"), isTemplate ? -1 : 0);
    order->setValue(QStringLiteral("Z_ACTIVE"), -1);
    order->setValue(QStringLiteral("Z_PERIOD_ID"), d->settings.value(QStringLiteral("PD_KEY_ID")).toInt());
    const int group = TD1::GetSettingInt(&d->settings, QStringLiteral("Товари: групи для вихідних документів (продаж)"), 0);
    for (int n = 1; n <= kListCount; ++n) {
        order->setValue(orders::ListColumn(n, "GRP_NAME"), QStringLiteral("Список %1").arg(n));
        order->setValue(orders::ListColumn(n, "GRP_ID"), group);
        order->setValue(orders::ListColumn(n, "SYNC_NUMBER"), n == 1 ? -1 : 0);
        order->setValue(orders::ListColumn(n, "SYNC_DISCOUNT"), n == 1 ? -1 : 0);
        order->setValue(orders::ListColumn(n, "USE_NUMBER"), n == 1 ? -1 : 0);
        order->setValue(orders::ListColumn(n, "VISIBLE"), -1);
        order->setValue(orders::ListColumn(n, "IS_PRINT"), -1);
    }
    order->post();
    order->edit();
    ResetOrderKeys(true);
}

void TTovarZakazForm::ResetOrderKeys(bool withOrder)
{
    // With withOrder false only the lines and discount entries lose their keys and the order row
    // keeps its own. WriteDocumentLine uses that form when the document line is made again for
    // another goods item.
    orders::ResetOrderKeys(withOrder ? Order() : nullptr, Lists(), Entries());
}

void TTovarZakazForm::BindControls()
{
    // Runs at each opening, because the new session brings new data sets and the controls would
    // otherwise point at deleted ones.
    data::MemDataSet* order = Order();
    const auto bindEdit = [order](TDBEdit* e, const QString& field) {
        e->SetDataField(field);
        e->SetDataSource(order);
    };
    bindEdit(ui->SNameDBEdit, QStringLiteral("Z_SNAME"));
    bindEdit(ui->NumberDBEdit, QStringLiteral("Z_NUMBER"));
    bindEdit(ui->PriceDBEdit, QStringLiteral("Z_PRICE"));
    bindEdit(ui->TotalDBEdit, QStringLiteral("Z_TOTAL"));
    bindEdit(ui->ReductionDBEdit, QStringLiteral("Z_REDUCTION"));
    bindEdit(ui->ReductionDebtDBEdit, QStringLiteral("Z_REDUCTION_DEBT"));
    QVariantList codes;
    for (const QString& c : zakazCurrencies()) codes << c;
    ui->CurrencyCB->SetListItems(zakazCurrencies(), codes);
    ui->CurrencyCB->SetDataField(QStringLiteral("Z_CURRENCY"));
    ui->CurrencyCB->SetDataSource(order);
    ui->NotesDBMemo->SetDataField(QStringLiteral("Z_NOTES"));
    ui->NotesDBMemo->SetDataSource(order);
    for (int p = 1; p <= 10; ++p) {
        bindEdit(d->paramNames[p - 1], ParamColumn(p, "_NAME"));
        d->paramValues[p - 1]->SetDataField(ParamColumn(p));
        d->paramValues[p - 1]->SetDataSource(order);
    }
    const QString period = d->settings.value(QStringLiteral("PD_KEY_ID"));
    for (int n = 1; n <= kListCount; ++n) {
        ZakazListPage& p = d->pages[n - 1];
        bindEdit(p.nameEdit, orders::ListColumn(n, "GRP_NAME"));
        bindEdit(p.prefixEdit, orders::ListColumn(n, "PREFIX"));
        for (int f = 0; f < 5; ++f) {
            p.flags[f]->SetDataField(orders::ListColumn(n, kZakazFlagSuffixes[f]));
            p.flags[f]->SetDataSource(order);
        }
        // The edit gives its place to the tree of goods groups once; a reopened window rebinds it.
        if (!p.groupTree) {
            p.groupTree = D1->AttachGroupComboTree(p.groupEdit, order, orders::ListColumn(n, "GRP_ID"), QStringLiteral("TOVAR"),
                                                   period);
        } else {
            p.groupTree->SetDataSource(order);
            p.groupTree->SetDataField(orders::ListColumn(n, "GRP_ID"));
        }
        // These two boxes edit the list's current line and not a column of the order. They act for
        // the whole list only through the recomputation, which copies the value to every line when
        // the list's common flag is set.
        p.numberEdit->SetDataField(QStringLiteral("TT_NUMBER"));
        p.numberEdit->SetDataSource(List(n));
        p.discountCB->SetDataField(QStringLiteral("TT_DISCOUNT"));
        p.discountCB->SetDataSource(List(n));
    }
}

void TTovarZakazForm::EmbedLists()
{
    // Binds the panels and loads what depends on the firm: the print templates and the discount
    // types. It runs again when SetContext brings another firm, so what it makes has to be
    // replaceable.
    for (int n = 1; n <= kListCount; ++n) BindListPanel(n);

    // The print templates of orders for the own firm and its period.
    d->templates = D1->NewQuery();
    const int period = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {d->myFirm},
                                       QStringLiteral("M_PERIOD_ID"), false)
                           .toInt();
    D1->OpenTemplatesOfKind(*d->templates, period, d->myFirm, core::TableCaption(QStringLiteral("ZAKAZ")));
    QStringList names;
    QVariantList keys;
    for (d->templates->first(); !d->templates->eof(); d->templates->next()) {
        const QString name = d->templates->field(QStringLiteral("SH_NAME")).asString();
        const QString file = d->templates->field(QStringLiteral("SH_FILENAME")).asString();
        // A template named A with file b is listed as "A (b)", and one without a file just as "A".
        // The key beside it is what Z_SHABLON_ID stores.
        names << (file.isEmpty() ? name : name + QStringLiteral(" (") + file + QLatin1Char(')'));
        keys << d->templates->field(QStringLiteral("SH_KEY_ID")).asVariant();
    }
    ui->ShablonCB->SetListTable(QStringLiteral("SHABLON"));
    ui->ShablonCB->SetListItems(names, keys);
    ui->ShablonCB->SetDataField(QStringLiteral("Z_SHABLON_ID"));
    ui->ShablonCB->SetDataSource(Order());

    d->types = D1->NewQuery();
    D1->OpenQuerySql(*d->types, QString::fromLatin1(kZakazTypesSql), true, {}, {}, 0, QString(),
                     {QStringLiteral("ZakazReduce"), QStringLiteral("0")},
                     {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")});
    d->types->fetchAll();

    // Made once: the grid shows the window's own totals record, which outlives the sessions, so it
    // needs no rebinding when another order is opened.
    if (!d->totalsPanel) {
        d->totalsPanel = new TDocListGridForm(this);
        d->totalsPanel->setObjectName(QStringLiteral("TotalsGrid"));
        d->totalsPanel->SetupListGrid(ui->ListsGB,
                                      {QStringLiteral("Name"), QStringLiteral("Number"), QStringLiteral("Price"),
                                       QStringLiteral("Discount"), QStringLiteral("Total")},
                                      {QStringLiteral("Список"), QStringLiteral("Кількість"), QStringLiteral("Ціна"),
                                       QStringLiteral("Знижка, %"), QStringLiteral("Сума")},
                                      {100, 60, 70, 60, 80}, nullptr, d->totals, nullptr, nullptr, QString(),
                                      QStringLiteral("Key"), QString(), false,
                                      QStringLiteral("Підсумки списків товарів"), false, &d->settings);
    }
}

void TTovarZakazForm::BindListPanel(int n)
{
    // Points the panel of list n at the present data sets, date and goods group. It has to run
    // again after each change of these: at opening, from SetContext, after a new group is chosen
    // and after a template is applied.
    data::MemDataSet* order = Order();
    ZakazListPage& p = d->pages[n - 1];
    int group = order && !order->isEmpty() ? order->asInteger(orders::ListColumn(n, "GRP_ID")) : 0;
    // A list without a group of its own offers the goods of the group named in the settings.
    if (group == 0)
        group = TD1::GetSettingInt(&d->settings, QStringLiteral("Товари: групи для вихідних документів (продаж)"), 0);
    TD1::GoodsGridBinding g;
    g.table = orders::ListTable(n);
    g.header = order;
    g.goods = List(n);
    g.currencyField = QStringLiteral("Z_CURRENCY");
    g.dateText = core::ShortDateText(d->date);
    g.goodsGroup = group;
    g.priceType = 1;
    // The panel reports each change of its lines here. RecalcOrder writes to the same lines, and
    // the flag keeps those writes from coming back as new changes.
    g.changed = [this] {
        if (!d->updating) RecalcOrder();
    };
    g.settings = &d->settings;
    // A panel that exists is bound again and keeps its place in the tab; only the first call
    // embeds a new one.
    if (p.panel) {
        p.panel->BindDataSet(g);
        return;
    }
    p.panel = qobject_cast<TTovarGridForm*>(D1->EmbedGoodsGrid(p.panelHost, g));
}

void TTovarZakazForm::RememberState()
{
    data::MemDataSet* order = Order();
    d->openedGoods = order && !order->isEmpty() ? order->asInteger(QStringLiteral("Z_TOVAR_ID")) : 0;
    // Taken before the recomputation, so it holds the rows as opened. ShowOrder takes a new one
    // just before the window appears.
    d->savePoints.take(AllDataSets());
    RecalcOrder();
    ui->PageControl->setCurrentIndex(0);
    d->paramPages->setCurrentIndex(0);
    d->settingsPages->setCurrentIndex(0);
}

void TTovarZakazForm::SetContext(int myFirm, const QString& currency, const QDate& date, double rate)
{
    // Called for a window that is already open when the document's date, currency or rate may have
    // changed since. The panels get the new date each time, while the templates and types are
    // loaded again only for another firm. The order's rows stay untouched; the new rate and
    // currency take effect when ApplyOrder writes the document line.
    const bool firmChanged = myFirm != d->myFirm;
    d->myFirm = myFirm;
    d->currency = currency;
    d->date = date;
    d->rate = rate;
    for (int n = 1; n <= kListCount; ++n) BindListPanel(n);
    if (firmChanged || !d->templates) EmbedLists();
}

// --- display --------------------------------------------------------------------------------------

void TTovarZakazForm::OrderChanged(const QString& field)
{
    // Receives the name of a changed order column. A group such as Z_TOVAR3_GRP_ID only binds
    // panel 3 again; the discount by amount, the currency and the five USE_NUMBER flags recompute
    // the order; every other column just refreshes the display. The name is put in upper case
    // first, because the comparisons are exact.
    if (d->updating) return;
    const QString f = field.toUpper();
    for (int n = 1; n <= kListCount; ++n)
        if (f == orders::ListColumn(n, "GRP_ID")) {
            BindListPanel(n);
            return;
        }
    bool recalc = f == QLatin1String("Z_REDUCTION") || f == QLatin1String("Z_CURRENCY");
    for (int n = 1; n <= kListCount && !recalc; ++n) recalc = f == orders::ListColumn(n, "USE_NUMBER");
    if (recalc) RecalcOrder();
    else UpdateDisplay();
}

void TTovarZakazForm::UpdateDisplay()
{
    // Brings tabs, common boxes and colours in line with the order row without writing to any data
    // set, so it can run from any signal.
    data::MemDataSet* order = Order();
    if (!order || !order->isActive() || order->isEmpty()) return;
    for (int n = 1; n <= kListCount; ++n) {
        ZakazListPage& p = d->pages[n - 1];
        const QString name = order->asString(orders::ListColumn(n, "GRP_NAME"));
        const int tab = ui->PageControl->indexOf(p.sheet);
        ui->PageControl->setTabText(tab, name);
        // A hidden tab keeps its index in the tab widget, so the mapping of indexes 0 to 4 to
        // lists holds for any mix of visible and hidden lists.
        ui->PageControl->setTabVisible(tab, orders::FlagOn(*order, orders::ListColumn(n, "VISIBLE")));
        d->settingsPages->setTabText(d->settingsPages->indexOf(p.settingsSheet), name);
        data::MemDataSet* list = List(n);
        // The common boxes edit the current line, so they need at least one line as well as the
        // flag. When neither box applies, the whole group is hidden.
        const bool lines = list && list->isActive() && !list->isEmpty();
        const bool number = lines && orders::FlagOn(*order, orders::ListColumn(n, "SYNC_NUMBER"));
        const bool discount = lines && orders::FlagOn(*order, orders::ListColumn(n, "SYNC_DISCOUNT"));
        p.numberEdit->setEnabled(number);
        p.discountCB->setEnabled(discount);
        p.commonGB->setVisible(number || discount);
    }
    // A debt stands out in white on red.
    QPalette palette = ui->ReductionDebtDBEdit->style()->standardPalette();
    // The palette starts from the standard one at each call, so the red goes away by itself once
    // the debt is 0.
    if (order->asFloat(QStringLiteral("Z_REDUCTION_DEBT")) > 0) {
        palette.setColor(QPalette::Base, Qt::red);
        palette.setColor(QPalette::Text, Qt::white);
    }
    ui->ReductionDebtDBEdit->setPalette(palette);
    UpdateActions();
}

// --- computation ----------------------------------------------------------------------------------

double TTovarZakazForm::RecalcOrder()
{
    // The one way from changed lines to new figures. It lifts the locks, lets the orders rules
    // rewrite lines, lists, order row and totals record, and refreshes the display once at the
    // end, as OrderChanged kept quiet meanwhile. The result is Z_TOTAL, or 0 when there is no
    // order row or a computation is already running, so a 0 does not by itself mean an order worth
    // nothing.
    data::MemDataSet* order = Order();
    if (d->updating || !order || !order->isActive() || order->isEmpty()) return 0;
    d->updating = true;
    double total = 0;
    try {
        ZakazFieldsWritable writable(order, zakazComputedFields());
        total = orders::RecalcOrder(*order, Lists(), d->settings, d->totals);
    } catch (...) {
        // The flag has to fall before the exception goes on, or every later change would be
        // ignored. The guard has already locked the fields by then, since it ends with the try
        // block.
        d->updating = false;
        throw;
    }
    d->updating = false;
    UpdateDisplay();
    return total;
}

void TTovarZakazForm::ApplyList(int n)
{
    // Takes the common quantity and discount from the boxes into the list. The record updaters run
    // before the state is tested, so a line they leave open is posted too, and the recomputation
    // then reads posted values.
    data::MemDataSet* list = List(n);
    if (!list || !list->isActive()) return;
    list->runRecordUpdaters();
    if (zakazEditing(*list)) list->post();
    RecalcOrder();
}

void TTovarZakazForm::FindDiscountForPrice(int n)
{
    // Asks for a price, offering the present one. When the dialog is cancelled the target stays
    // the present price; a text that is no number gives 0, for which ApplyTargetPrice only
    // recomputes.
    const double current = Order()->asFloat(orders::ListColumn(n, "PRICE"));
    QString text = core::FormatFloat(QStringLiteral("0.##########"), current);
    double target = current;
    if (D2 && D2->AssistQueryDlg(QStringLiteral("Нова ціна"), QStringLiteral("Введіть потрібну ціну"), text))
        target = orders::ParseNumber(text, 0);
    ApplyTargetPrice(n, target);
}

void TTovarZakazForm::ApplyTargetPrice(int n, double target)
{
    // Works in two passes. The first sets the discount to 0 and recomputes, so that the list's
    // PRICE column shows the price without discount; the second writes the discount that leads
    // from there to the target. With 200 without discount and a target of 150 the discount becomes
    // 25 percent. Starting from the discounted price would stack the new discount on the old one.
    data::MemDataSet* list = List(n);
    if (!list || list->isEmpty() || target == 0) {
        RecalcOrder();
        return;
    }
    zakazEditRow(*list);
    list->setValue(QStringLiteral("TT_DISCOUNT"), 0.0);
    list->post();
    RecalcOrder();
    const double without = Order()->asFloat(orders::ListColumn(n, "PRICE"));
    // A price of 0 cannot be brought to any target, so the discount stays at the 0 set above.
    if (without != 0) {
        zakazEditRow(*list);
        list->setValue(QStringLiteral("TT_DISCOUNT"), orders::DiscountForTarget(without, target));
        list->post();
    }
    RecalcOrder();
}

bool TTovarZakazForm::IsOrderEmpty() const
{
    // Empty means a total of 0, a blank name and no goods item, all three together. The document
    // editor asks this for a new order, to decide whether a ready-made one has to be chosen first.
    data::MemDataSet* order = Order();
    if (!order || !order->isActive() || order->isEmpty()) return true;
    return order->asFloat(QStringLiteral("Z_TOTAL")) == 0 && order->asString(QStringLiteral("Z_SNAME")).trimmed().isEmpty() &&
           order->asInteger(QStringLiteral("Z_TOVAR_ID")) == 0;
}

// --- templates ------------------------------------------------------------------------------------

bool TTovarZakazForm::OpenTovarOrder()
{
    // Lets the user pick a goods item and applies the order that belongs to it. False means
    // nothing was picked, and the caller then does not show a new order. True says only that an
    // item was picked: for an item without an order the key is 0 and ApplyTemplate leaves
    // everything as it is.
    if (!D2 || !Order()) return false;
    const int current = Order()->isEmpty() ? 0 : Order()->asInteger(QStringLiteral("Z_TOVAR_ID"));
    const int chosen = D2->SelectTovar(current, -1, d->settings);
    if (chosen == 0) return false;
    const int key = D1->LookupField(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")},
                                    {QStringLiteral("TOVAR"), QString::number(chosen)}, QStringLiteral("Z_KEY_ID"), true)
                        .toInt();
    ApplyTemplate(key);
    return true;
}

void TTovarZakazForm::ApplyTemplate(int templateKey)
{
    // Copies a stored order over the open one: first the header row, then each list. The updating
    // flag covers the whole copy, so figures are not computed from a half-copied order; the single
    // recomputation comes at the end.
    data::MemDataSet* order = Order();
    if (templateKey == 0 || !order) return;
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kZakazOrderSql));
    q->setParam(QStringLiteral("Z_KEY_ID"), templateKey);
    q->open();
    if (q->isEmpty()) return;
    d->updating = true;
    try {
        ZakazFieldsWritable writable(order, zakazComputedFields());
        zakazEditRow(*order);
        // The order keeps who it is (its key, role, discount by amount, and what the
        // change check compares) and remembers its template.
        const QStringList kept{QStringLiteral("Z_KEY_ID"),      QStringLiteral("Z_IS_TEMPLATE"),
                               QStringLiteral("Z_REDUCTION"),   QStringLiteral("Z_REDUCTION_DEBT"),
                               QStringLiteral("Z_CHNG_DDATE"),  QStringLiteral("Z_USERNAME"),
                               QStringLiteral("Z_CRT_DDATE"),   QStringLiteral("Z_ZAKAZ_DEF_ID")};
        // Runs in parallel to the kept columns. With template 7 applied to order 42, Z_KEY_ID
        // stays 42 and Z_ZAKAZ_DEF_ID becomes 7. The owner columns are not among them, since
        // SaveOrder writes the owner anew at each save.
        QVariantList values;
        for (const QString& k : kept)
            values << (k == QLatin1String("Z_ZAKAZ_DEF_ID") ? QVariant(templateKey) : order->value(k));
        TD1::CopyRecordFields(*q, *order, kept, values);
        order->post();
        for (int n = 1; n <= kListCount; ++n) {
            auto lines = D1->NewQuery();
            lines->setSql(QString::fromLatin1(kZakazListSql));
            lines->setParam(QStringLiteral("TT_DOC_ID"), templateKey);
            lines->setParam(QStringLiteral("TT_DOC_TABLE"), orders::ListTable(n));
            lines->open();
            data::MemDataSet source;
            source.loadFromQuery(*lines);
            lines->close();
            // Lines are matched by goods item so that the stored rows are updated where possible.
            // If the template has goods 5 and 8 and the order has 5 under key 31 and 9 under key
            // 32, item 5 keeps key 31, item 8 comes in without a key and item 9 goes.
            orders::MergeDataSetRows(source, *List(n), QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_KEY_ID"));
        }
    } catch (...) {
        d->updating = false;
        throw;
    }
    d->updating = false;
    // The copied row may name other goods groups, and OrderChanged was silent during the copy, so
    // the panels are bound again here.
    for (int n = 1; n <= kListCount; ++n) BindListPanel(n);
    RecalcOrder();
}

bool TTovarZakazForm::UpdateOrdersFromTemplate()
{
    // Writes chosen columns of the open template into every order made from it. The values come
    // from the window's row, saved or not. False means cancelled, nothing chosen or a failed
    // write.
    data::MemDataSet* order = Order();
    if (!order || order->isEmpty() || !D2) return false;
    QStringList captions, columns, chosen;
    for (const orders::TemplateField& f : orders::TemplateFields()) {
        captions << f.caption;
        columns << f.column;
    }
    if (!D2->SelectFromList(captions, columns, chosen,
                            QStringLiteral("Виберіть поля замовлення для оновлення в замовленнях документів"), d->settings) ||
        chosen.isEmpty())
        return false;
    order->runRecordUpdaters();
    QVariantList values;
    // Built in the order of the chosen columns, because UpdateOrdersOfTemplate pairs the two lists
    // by position.
    for (const QString& c : std::as_const(chosen)) values << order->value(c);
    int changed = 0;
    // All orders change in one transaction: an error in any of them undoes the whole update, and
    // the user gets a message in place of the count.
    try {
        D1->StartWrite();
        changed = orders::UpdateOrdersOfTemplate(order->asInteger(QStringLiteral("Z_KEY_ID")), chosen, values);
        D1->CommitWrite();
    } catch (const std::exception&) {
        D1->RollbackWrite();
        core::messageDlg(QStringLiteral("Помилка при виконанні оновлення"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    core::messageDlg(QStringLiteral("Оновлено замовлень: %1.").arg(changed), core::MsgKind::Information, core::mbOK);
    return true;
}

bool TTovarZakazForm::AddGoodsToOrders()
{
    // Adds the goods of the chosen lists to the orders made from this template. The user picks by
    // list name, but the value behind each name is the list number, so two lists with the same
    // name stay distinct.
    data::MemDataSet* order = Order();
    if (!order || order->isEmpty() || !D2) return false;
    QStringList names, values, chosen;
    for (int n = 1; n <= kListCount; ++n) {
        names << order->asString(orders::ListColumn(n, "GRP_NAME"));
        values << QString::number(n);
    }
    if (!D2->SelectFromList(names, values, chosen,
                            QStringLiteral("Виберіть списки замовлення, товари яких будуть додані в замовленнях "
                                           "документів. Додані будуть лише відсутні."),
                            d->settings) ||
        chosen.isEmpty())
        return false;
    // A line still open for changes is posted first, so that the rows handed on include what was
    // just typed.
    for (data::MemDataSet* list : Lists())
        if (list && zakazEditing(*list)) list->post();
    const int key = order->asInteger(QStringLiteral("Z_KEY_ID"));
    int added = 0;
    try {
        D1->StartWrite();
        for (const QString& v : std::as_const(chosen)) {
            const int n = v.toInt();
            // The number of orders is not known until the first step reports it, so the progress
            // starts with a placeholder of 1 and is restarted with the real count from the
            // callback.
            core::ProgressStart(1);
            added += orders::AddListGoodsToOrders(key, n, *List(n), [](int done, int count) {
                core::ProgressStart(count);
                core::ProgressSet(done);
            });
        }
        D1->CommitWrite();
    } catch (const std::exception&) {
        D1->RollbackWrite();
        core::ProgressStop();
        core::messageDlg(QStringLiteral("Помилка при виконанні оновлення"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    core::ProgressStop();
    core::messageDlg(QStringLiteral("Додано товарів: %1.").arg(added), core::MsgKind::Information, core::mbOK);
    return true;
}

// --- discount by amount -----------------------------------------------------------------------------

void TTovarZakazForm::EditReduction()
{
    // Opens the discount entries in a window of their own. A pending entry is posted before the
    // save point is taken, so a cancel returns to the entries with that edit included. The order
    // is recomputed after either result.
    data::MemDataSet* entries = Entries();
    data::MemDataSet* order = Order();
    if (!entries || !order) return;
    if (zakazEditing(*entries)) entries->post();
    const data::MemDataSet::SavePoint point = entries->savePoint();
    TTovarZakazVipForm details(this);
    details.OpenDetails(order, entries, d->types.get(), d->settings);
    const int result = core::execModal(details);
    if (result == Accepted) {
        if (zakazEditing(*order)) order->post();
        if (zakazEditing(*entries)) entries->post();
    } else {
        entries->restoreSavePoint(point);
    }
    RecalcOrder();
}

// --- accepting and saving ---------------------------------------------------------------------------

bool TTovarZakazForm::ApplyOrder()
{
    // Runs when the user saves and answers whether the window may close. Nothing goes to the
    // database here: the order stays in its data sets until the caller's SaveOrder. The figures
    // are recomputed before the checks, so the quantity tested below is the current one.
    data::MemDataSet* order = Order();
    if (!order || order->isEmpty()) return false;
    order->runRecordUpdaters();
    {
        ZakazFieldsWritable writable(order, zakazComputedFields());
        if (zakazEditing(*order)) order->post();
        order->edit();
    }
    RecalcOrder();
    if (IsTemplateMode()) return true;

    if (!TD1::CheckRequiredFields(*order, {ui->CurrencyCB, ui->NumberDBEdit, ui->ShablonCB},
                                  {QStringLiteral("Z_CURRENCY"), QStringLiteral("Z_NUMBER"), QStringLiteral("Z_SHABLON_ID")}))
        return false;
    const int goods = order->asInteger(QStringLiteral("Z_TOVAR_ID"));
    // The goods item must be set and still exist in TOVAR. Otherwise the column is cleared, so the
    // order does not hold on to a missing item, and the window stays open.
    if (goods == 0 || D1->LookupField(QStringLiteral("TOVAR"), {QStringLiteral("TV_KEY_ID")}, {goods},
                                      QStringLiteral("TV_KEY_ID"), false)
                          .isEmpty()) {
        zakazEditRow(*order);
        order->setValue(QStringLiteral("Z_TOVAR_ID"), QVariant());
        core::messageDlg(QStringLiteral("Не знайдено відповідний товар до замовлення!"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    QList<QWidget*> params;
    QStringList paramFields;
    QList<bool> checks;
    for (int p = 1; p <= 10; ++p) {
        params << d->paramValues[p - 1];
        paramFields << ParamColumn(p);
        // A parameter value is required only when the parameter has a name; a nameless one may
        // stay empty.
        checks << !order->asString(ParamColumn(p, "_NAME")).trimmed().isEmpty();
    }
    if (!TD1::CheckRequiredFields(*order, params, paramFields, checks)) return false;
    const bool withVat =
        d->settings.value(QStringLiteral("Товари: Ціна в довіднику з ПДВ")).trimmed() == QLatin1String("-1");
    // The line price comes from Z_TOTAL and not from Z_PRICE, which carries the discount by amount
    // into the document. With lists worth 2100, a discount of 100, 4 units, rate 1 and prices
    // without VAT, Z_PRICE is 525 but the line gets 2000 ÷ 4 = 500.
    const double price = orders::DocumentLinePrice(d->rate, order->asFloat(QStringLiteral("Z_TOTAL")),
                                                   order->asFloat(QStringLiteral("Z_NUMBER")), withVat, d->vatRate,
                                                   d->taxRate);
    return WriteDocumentLine(price);
}

bool TTovarZakazForm::WriteDocumentLine(double price)
{
    // Puts the order into the document as one goods line. When the line already has the same goods
    // item it is updated in place, otherwise it is made again under the old key, table and
    // document.
    data::MemDataSet* order = Order();
    data::MemDataSet* lines = d->lines;
    if (!lines || !lines->isActive()) return false;
    if (zakazEditing(*lines)) lines->post();
    const int goods = order->asInteger(QStringLiteral("Z_TOVAR_ID"));
    const double number = order->asFloat(QStringLiteral("Z_NUMBER"));
    if (!lines->isEmpty() && lines->asInteger(QStringLiteral("TT_TOVAR_ID")) == goods) {
        lines->edit();
        lines->setValue(QStringLiteral("TT_NUMBER"), number);
        // Both price columns get the same value and the discount is 0, because the order's total
        // already has its discounts taken off; a discount here would count twice.
        lines->setValue(QStringLiteral("TT_PRICE0"), price);
        lines->setValue(QStringLiteral("TT_PRICE"), price);
        lines->setValue(QStringLiteral("TT_DISCOUNT"), 0.0);
        lines->setValue(QStringLiteral("TT_CURRENCY"), d->currency);
        // Marks the line as one that stands for an order. SaveOrderForLine relies on this mark to
        // know which line the order belongs to.
        lines->setValue(QStringLiteral("TT_IS_ZAKAZ"), -1);
        lines->post();
        // The document's save writes the order after its line: a line whose own values
        // stayed the same is still written when its order changed.
        lines->setRowModified();
        return true;
    }
    // Another goods item: the line is made again for it, in the place of the old one.
    QVariant key, table, doc;
    if (!lines->isEmpty()) {
        // Taken before the rows are removed and given to the new line below, so it keeps the
        // identity of the one it replaces. With no line they stay empty values.
        key = lines->value(QStringLiteral("TT_KEY_ID"));
        table = lines->value(QStringLiteral("TT_DOC_TABLE"));
        doc = lines->value(QStringLiteral("TT_DOC_ID"));
    }
    ResetOrderKeys(false);
    while (!lines->isEmpty()) {
        lines->last();
        lines->remove();
    }
    auto item = D1->NewQuery();
    item->setSql(QStringLiteral("select * from TOVAR where TV_KEY_ID=:TV_KEY_ID"));
    item->setParam(QStringLiteral("TV_KEY_ID"), goods);
    item->open();
    if (item->isEmpty()) {
        core::messageDlg(QStringLiteral("Не знайдено відповідний товар до замовлення!"), core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    TD1::AddGoodsLine(*item, *lines, number, price, price, 0, d->currency,
                      {QStringLiteral("TT_IS_ZAKAZ"), QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"),
                       QStringLiteral("TT_DOC_ID")},
                      {-1, key, table, doc});
    return true;
}

bool TTovarZakazForm::SaveOrder(const QString& masterTable, int masterId)
{
    // Writes the order under the given owner: the order row first, since the lines and entries
    // need its key, then the five lists, then the discount entries. No order row means nothing to
    // write and counts as success. On false the callers in the order editor throw an abort, so the
    // surrounding save stops too.
    data::MemDataSet* order = Order();
    if (!order || !order->isActive() || order->isEmpty()) return true;
    {
        ZakazFieldsWritable writable(order, zakazComputedFields());
        zakazEditRow(*order);
        order->setValue(QStringLiteral("Z_MASTER_TABLE"), masterTable);
        order->setValue(QStringLiteral("Z_MASTER_ID"), masterId);
        // A template saved with a goods item represents that item, so its Z_TOVAR_ID follows the
        // owner, including an item that has only just received its key.
        if (IsTemplateMode() && masterTable == QLatin1String("TOVAR")) order->setValue(QStringLiteral("Z_TOVAR_ID"), masterId);
    }
    RecalcOrder();
    // A write query of its own: the caller's may be in the middle of writing its lines.
    auto write = D1->NewWriteQuery();
    auto aux = D1->NewWriteQuery();
    int key = order->asInteger(QStringLiteral("Z_KEY_ID"));
    {
        // The locks stay lifted during WriteMaster because its BeforeWrite hook may recompute the
        // order and write the computed columns in the middle of the write.
        ZakazFieldsWritable writable(order, zakazComputedFields());
        if (!d->session->WriteMaster(D1->GetCurrentUserName(d->settings), 0, QStringLiteral("ZAKAZ_KEY_GEN"), QString(),
                                     QStringLiteral("Z_USERNAME"), QStringLiteral("Z_KEY_ID"),
                                     QStringLiteral("Z_CHNG_DDATE"), QStringLiteral("ZAKAZ"), {}, QString(), *write, *aux,
                                     *order, key))
            return false;
    }
    // The order row keeps the key it was written under, so the next save updates it.
    if (order->asInteger(QStringLiteral("Z_KEY_ID")) != key) {
        // A changed key means the row was stored as new. The flag keeps this write from running
        // OrderChanged.
        d->updating = true;
        zakazEditRow(*order);
        order->setValue(QStringLiteral("Z_KEY_ID"), key);
        order->post();
        d->updating = false;
    }
    for (int n = 1; n <= kListCount; ++n) {
        if (!d->session->WriteDetail(key, orders::ListTable(n), QStringLiteral("TT_DOC_TABLE"), *List(n),
                                     QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"),
                                     *aux, *write, {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN")))
            return false;
        // Saved over another user's save: the list shows its lines as stored, as the
        // order's figures counted them.
        if (d->session->RecordChangedMeanwhile()) AdoptStoredGoods(*d->session, key, orders::ListTable(n), *List(n));
    }
    // The entries belong to orders only and have no owner table column, hence the two empty names
    // where the lists pass their table.
    return d->session->WriteDetail(key, QString(), QString(), *Entries(), QStringLiteral("ZR_ZAKAZ_ID"),
                                   QStringLiteral("ZR_KEY_ID"), QStringLiteral("ZAKAZ_R"), *aux, *write, {}, {},
                                   QStringLiteral("ZAKAZ_R_KEY_GEN"));
}

void TTovarZakazForm::RecalcOverStoredLists(int key)
{
    // Each list in turn holds its lines as stored while the next one is taken; the order is
    // recomputed over the five of them at the end.
    const std::function<void(int)> over = [&](int n) {
        // The calls nest instead of following one another: over(1) swaps in list 1 and calls
        // over(2) from inside, and so on up to over(6), which recomputes while all five lists hold
        // their stored lines. A plain loop would let go of each list before the next was taken.
        // The function is a std::function because it has to call itself.
        if (n > kListCount) {
            RecalcOrder();
            return;
        }
        data::MemDataSet* list = List(n);
        if (!list) {
            over(n + 1);
            return;
        }
        CountOverStoredGoods(*d->session, key, orders::ListTable(n), *list, [&] { over(n + 1); });
    };
    over(1);
}

bool TTovarZakazForm::SaveOrderForLine(int lineKey)
{
    // Called after a document line has been stored. With three lines where the current one is not
    // marked as an order, nothing is written and the answer is true; a document with a single line
    // takes the order even if the mark is missing.
    data::MemDataSet* lines = d->lines;
    if (!lines || !lines->isActive() || lines->isEmpty()) return true;
    // Other lines of the document are no orders: the order is not moved onto them.
    if (lines->asInteger(QStringLiteral("TT_IS_ZAKAZ")) != -1 && lines->recordCount() != 1) return true;
    return SaveOrder(QStringLiteral("DOC_TOVAR"), lineKey);
}

// --- showing --------------------------------------------------------------------------------------

int TTovarZakazForm::ShowOrder()
{
    // The recomputation comes before the save point, so a cancel gives back rows whose figures
    // already agree with their lines. The result is that of the dialog, which the goods list
    // compares with Accepted.
    RecalcOrder();
    // What the window holds now is what a cancel gives back.
    d->savePoints.take(AllDataSets());
    UpdateActions();
    return core::execModal(*this);
}

void TTovarZakazForm::done(int result)
{
    // Save, Cancel, Escape and the window's close button all come through here, so this is the one
    // place where rejected changes are taken back. The flag keeps the restored rows from starting
    // a recomputation; the display is refreshed once afterwards.
    if (result != Accepted && !d->savePoints.isEmpty()) {
        d->updating = true;
        try {
            d->savePoints.restore();
        } catch (...) {
            d->updating = false;
            throw;
        }
        d->updating = false;
        UpdateDisplay();
    }
    QDialog::done(result);
}

void TTovarZakazForm::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next field as Tab does, and with Shift to the previous one. Together with
    // Ctrl or Alt it is swallowed, so that QDialog does not press a button for it. Multi-line
    // editors are left out because there Enter belongs to the text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            event->accept();
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        if (!qobject_cast<QPlainTextEdit*>(focus) && !qobject_cast<QTextEdit*>(focus)) {
            focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Escape) {
        done(Rejected);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TTovarZakazForm::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on a discount box lifts both locks, that of the field and that of the box, as
    // either alone would still block typing. ZakazFieldsWritable then passes over the field, so it
    // stays open until the next OpenOrder. The event itself goes on to the box.
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* box = watched == ui->ReductionDBEdit || watched == ui->ReductionDebtDBEdit ? static_cast<TDBEdit*>(watched)
                                                                                         : nullptr;
        if (box && Order() && Order()->isActive()) {
            Order()->setFieldReadOnly(box->DataField(), false);
            box->SetAlwaysReadOnly(false);
            d->unlocked << box->DataField();
        }
    }
    for (int n = 1; n <= kListCount; ++n) {
        ZakazListPage& p = d->pages[n - 1];
        if (watched != p.numberEdit && watched != p.discountCB) continue;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // The key is consumed after the list is applied, so it does not reach
                // keyPressEvent and the focus stays in the box.
                ApplyList(n);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // By the time of this event the application already names the new focus widget. Going
            // from quantity to discount stays inside the group and applies nothing, so both can be
            // typed first; leaving the group, or the focus leaving the application, applies the
            // list.
            QWidget* now = QApplication::focusWidget();
            if (!now || !p.commonGB->isAncestorOf(now)) ApplyList(n);
        }
    }
    return QDialog::eventFilter(watched, event);
}
