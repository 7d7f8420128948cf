/*
 * Shows the goods lines of a document in the shared list grid, with actions to add, edit, delete
 * and export them and to open the composite order. BindDataSet has to come first: it stores the
 * binding, builds the grid and listens for deleted lines, and the other operations read the table
 * name, header field names and settings from that binding. Changes end in Changed(), which calls
 * the binding's callback so that the owner can recompute its totals. The order editor is reached
 * through one program-wide hook, and orderLoaded remembers whether this form has an order open
 * there, which decides whether the order is stored after a write or released.
 */
#include "framework/panels/TovarGridForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/session/Messages.h"
#include "framework/dm2/LineSigns.h"
#include "framework/dm2/StockControl.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocTovarForm.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The static sits inside the function, so it is built on first use and a registration made early
// in start-up finds it ready. It is shared by the whole program: registering another editor
// replaces it for the forms already open too.
TTovarGridForm::OrderEditor& orderEditorHook()
{
    static TTovarGridForm::OrderEditor editor;
    return editor;
}

struct GridColumn {
    const char* field;
    const char* caption;
    int width;
};
const GridColumn kKoregColumns[] = {
    {"TT_KOREG_REASON", "Причина", 100}, {"TT_KOREG_NUMBER", "Кількість ±", 65}, {"TT_KOREG_PRICE", "Ціна ±", 65},
    {"TT_SNAME", "Назва", 140},          {"TT_NUMBER", "Кількість", 65},         {"TT_PRICE0", "Ціна 0", 65},
    {"TT_DISCOUNT", "Знижка, %", 65},   {"TT_PRICE", "Ціна ", 65},              {"TT_TOTAL_NET", "Всього -", 65},
    {"TT_VAT", "ПДВ", 65},
};
// Used as it stands for ordinary documents. NALOG, NALOGIN and FORMA put a date column in front of
// it, and the two correction tables use kKoregColumns instead.
const GridColumn kCommonColumns[] = {
    {"TT_SNAME", "Назва", 140},     {"TT_NUMBER", "Кількість", 65}, {"TT_PRICE0", "Ціна 0", 65},
    {"TT_DISCOUNT", "Знижка, %", 65}, {"TT_PRICE", "Ціна", 65},    {"TT_TOTAL_NET", "Всього -", 65},
    {"TT_VAT", "ПДВ", 65},
};
// Membership has two effects: the picker is told that the lines are incoming, and EditGoods skips
// the stock control. A new incoming table must be added here to get both.
const char* const kIncomingTables[] = {"SCHETIN", "NALOGIN", "PRIHODIN", "NALOGIN_KOREG", "OSTATIN", "VOZVRATP", "ACTIN"};

// Reads a number typed with a comma or a point: "12,5" becomes "12.5" and gives 12.5. Empty text,
// or text that is still no number, such as "1 234,5" with its inner space, gives 0 and no error.
double gridNumber(const QVariant& value)
{
    bool ok = false;
    const double n = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? n : 0;
}

// Insert counts as editing as well, so a line just appended and not yet posted is posted by
// LeavePanel like a changed one.
bool gridEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

} // namespace

struct TTovarGridForm::Private {
    TD1::GoodsGridBinding b;
    // A copy of the binding's settings. The grid and the order context are given its address, so a
    // new binding assigns into this same object rather than replacing it.
    core::SettingsList settings;
    // Guarded pointers: the data sets belong to the edit session and may be destroyed before this
    // form. They then read as null, which is why the methods test them before use.
    QPointer<data::MemDataSet> goods;
    QPointer<data::MemDataSet> header;
    TDocListGridForm* panel = nullptr;
    QWidget* host = nullptr;
    QToolBar* toolBar = nullptr;
    QMenu* popup = nullptr;
    QList<QAction*> actions;
    // Kept between calls: PrepareContext fills this object in place and returns a copy of it.
    Context context;
    QMetaObject::Connection deleteConnection;
    // True from the moment the order editor was shown or loaded for this form until the order's
    // line is deleted. Without it SaveOrderAfterWrite stores nothing and the destructor releases
    // nothing.
    bool orderLoaded = false;
};

void TTovarGridForm::SetOrderEditor(OrderEditor editor) { orderEditorHook() = std::move(editor); }
// Tests edit alone, the one callback that the action for the order cannot do without. The load,
// store and release callbacks are tested where they are called.
bool TTovarGridForm::HasOrderEditor() { return bool(orderEditorHook().edit); }

// Builds the toolbar, the empty host for the grid and the popup menu, then creates the actions
// from one table. The grid itself waits for BindDataSet, because its columns depend on the
// document table.
TTovarGridForm::TTovarGridForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("TovarGridForm"));
    setWindowTitle(QStringLiteral("ТОВАРИ"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->toolBar = new QToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("ToolBar1"));
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(d->toolBar);
    d->host = new QWidget(this);
    d->host->setObjectName(QStringLiteral("DocTovarPanel"));
    auto* hostLayout = new QVBoxLayout(d->host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->host);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("DocTovarPopupMenu"));

    // One row describes one action: the member that receives it, its texts and shortcuts, where it
    // is shown, when it is enabled and what it runs.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        QList<QKeySequence> keys;
        bool toolBar;
        bool popup;
        std::function<bool()> enabled;
        std::function<void()> run;
    };
    // These lambdas are copied into the enabled conditions below and look at d->goods at the time
    // of the call, so the actions follow a later binding without being rebuilt.
    const auto open = [this] { return d->goods && d->goods->isActive(); };
    const auto notEmpty = [this, open] { return open() && !d->goods->isEmpty(); };
    const QString rights = QStringLiteral("DOC_TOVAR");
    const Def defs[] = {
        {&PlusTovarAction, "PlusTovarAction", "Додати", "Додати товар з каталогу", {QKeySequence("Ctrl+Shift+N")},
         true, true,
         [this, open, rights] {
             // TT_IS_ZAKAZ of -1 marks a line that holds a composite order, and no further goods
             // may be added while such a line is current. An empty list has no line to ask, hence
             // the isEmpty test in front of it.
             return open() && TD1::HasTovarSelectPicker() && D1->CheckActionRight(rights, SelectedCount(), core::akNew) &&
                    (d->goods->isEmpty() || d->goods->asInteger(QStringLiteral("TT_IS_ZAKAZ")) != -1);
         },
         [this] { AddGoods(); }},
        {&EditTovarAction, "EditTovarAction", "Редагувати", "Редагувати вибраний товар",
         {QKeySequence("Ctrl+Shift+O")}, true, true,
         [this, notEmpty, rights] {
             return notEmpty() && SelectedCount() == 1 && D1->CheckActionRight(rights, 1, core::akEdit);
         },
         [this] { EditGoods(); }},
        {&DeleteTovarAction, "DeleteTovarAction", "Стерти", "Стерти вибраний товар",
         {QKeySequence("Ctrl+Shift+D"), QKeySequence("Ctrl+Shift+Del")}, true, true,
         [this, notEmpty, rights] { return notEmpty() && D1->CheckActionRight(rights, SelectedCount(), core::akDelete); },
         [this] { DeleteGoods(); }},
        {&EditZakazAction, "EditZakazAction", "Замовлення", "Комплексний товар - замовлення",
         {QKeySequence("Ctrl+Shift+A"), QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+1")}, true, true,
         [this, open] {
             // The counterpart of the rule for adding goods: an order is offered just for
             // contracts and invoices, and while the list holds no line or a single one, so it
             // never opens over a list of ordinary goods.
             return open() && HasOrderEditor() &&
                    (d->b.table == QLatin1String("DOG") || d->b.table == QLatin1String("SCHET")) &&
                    d->goods->recordCount() <= 1;
         },
         [this] { EditZakaz(); }},
        {&ExportTovarAction, "ExportTovarAction", "Експорт", "Експортувати список товарів",
         {QKeySequence("Ctrl+Shift+E")}, false, true,
         [this, notEmpty, rights] {
             return notEmpty() && TD1::HasExportDialog() && D1->CheckActionRight(rights, SelectedCount(), core::akExport);
         },
         [this] { D1->ExportListGrid(d->panel, QStringLiteral("DOC_TOVAR"), d->settings); }},
        {&HelpTovarAction, "HelpTovarAction", "Довідка", "Довідка по роботі з товарами документів", {}, true, false,
         [] { return core::applicationHelpAvailable(); },
         [this] {
             if (D2) D2->ShowHelpTopic(objectName());
         }},
    };
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setToolTip(QString::fromUtf8(def.hint));
        action->setStatusTip(QString::fromUtf8(def.hint));
        if (!def.keys.isEmpty()) {
            action->setShortcuts(def.keys);
            // The shortcuts work while the focus is inside this form, so the same keys can serve
            // other panels of the window. This scope needs the action to be added to the widget
            // itself, which addAction does below.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(action);
        if (def.toolBar) d->toolBar->addAction(action);
        if (def.popup) {
            // The target address identifies the export row here, because the member it points to
            // is assigned further down in the same pass.
            if (action == ExportTovarAction || def.target == &ExportTovarAction) d->popup->addSeparator();
            d->popup->addAction(action);
        }
        core::SetActionUpdate(action, def.enabled);
        // The run function is captured by copy because the table of definitions ends with the
        // constructor while the action lives on. Refreshing afterwards matters since running an
        // action can change the line count or the order mark that the conditions read.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        *def.target = action;
        d->actions << action;
    }
    core::updateHelpControl(HelpTovarAction);
    // The enabled states are brought up to date just before the menu appears, so it does not show
    // what was true at the last row change.
    connect(d->popup, &QMenu::aboutToShow, this, &TTovarGridForm::UpdateActions);
}

TTovarGridForm::~TTovarGridForm()
{
    // Cut before d is freed: the lambda behind this connection uses d, and a line deleted between
    // the end of this destructor and that of the QObject base would otherwise still reach it.
    QObject::disconnect(d->deleteConnection);
    if (d->orderLoaded && orderEditorHook().release) orderEditorHook().release();
}

const TD1::GoodsGridBinding& TTovarGridForm::Binding() const { return d->b; }
data::MemDataSet* TTovarGridForm::Goods() const { return d->goods; }
TDocListGridForm* TTovarGridForm::ListPanel() const { return d->panel; }
QMenu* TTovarGridForm::PopupMenu() const { return d->popup; }
void TTovarGridForm::UpdateActions() { core::UpdateActions(d->actions); }

bool TTovarGridForm::IsIncomingTable(const QString& table)
{
    for (const char* t : kIncomingTables)
        if (table == QLatin1String(t)) return true;
    return false;
}

// The three lists are filled in step, so index i describes the same column in each. Old contents
// are dropped first. NALOG gets the received date plus the common columns, 1 + 7 = 8, while
// NALOG_KOREG gets the 3 correction columns followed by the 7 usual ones, 10 in total.
void TTovarGridForm::ColumnSet(const QString& table, QStringList& fields, QStringList& captions, QList<int>& widths)
{
    fields.clear();
    captions.clear();
    widths.clear();
    const auto add = [&](const GridColumn& c) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    };
    if (table == QLatin1String("NALOG_KOREG") || table == QLatin1String("NALOGIN_KOREG")) {
        for (const GridColumn& c : kKoregColumns) add(c);
        return;
    }
    if (table == QLatin1String("NALOG") || table == QLatin1String("NALOGIN") || table == QLatin1String("FORMA"))
        add({"TT_RECEIVED_DDATE", "Отримано", 60});
    for (const GridColumn& c : kCommonColumns) add(c);
}

// May be called again for another binding: the stored values and the delete connection are
// replaced, while the panel, its signals and the event filters are set up on the first call alone.
void TTovarGridForm::BindDataSet(const TD1::GoodsGridBinding& binding)
{
    d->b = binding;
    d->settings = binding.settings ? *binding.settings : core::SettingsList();
    d->goods = binding.goods;
    d->header = binding.header;
    QStringList fields, captions;
    QList<int> widths;
    ColumnSet(binding.table, fields, captions, widths);
    if (!d->panel) {
        d->panel = new TDocListGridForm(this);
        d->panel->SetupListGrid(d->host, fields, captions, widths, d->popup, d->goods.data(), EditTovarAction, nullptr,
                                QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_KEY_ID"), QString(), false, QString(),
                                true, &d->settings);
        connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TTovarGridForm::UpdateActions);
        connect(d->panel, &TDocListGridForm::selectionChanged, this, &TTovarGridForm::UpdateActions);
        // The filter goes on the host and on the children the grid has at this point, so
        // SetupListGrid must have run before. It lets eventFilter notice the focus leaving the
        // lines.
        d->host->installEventFilter(this);
        for (QWidget* w : d->host->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    // A line removed by anyone (this panel or the editor's own code) takes its order with it
    // and changes the totals, which are recomputed once it is gone.
    QObject::disconnect(d->deleteConnection);
    if (d->goods)
        d->deleteConnection = connect(d->goods, &data::MemDataSet::afterDelete, this, [this] {
            Changed();
            UpdateActions();
        });
    UpdateActions();
}

bool TTovarGridForm::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the lines for another part of the editor.
    if (event->type() == QEvent::FocusOut) {
        // Qt has already set the new focus widget when FocusOut arrives, so this is where the
        // focus is going. Moves inside the grid, a focus that leaves the application (null) and a
        // dialog in another window do not count as leaving, so a pending line edit is not posted
        // by them.
        QWidget* now = QApplication::focusWidget();
        if (now && !d->host->isAncestorOf(now) && now != d->host && now->window() == window()) LeavePanel();
    }
    return QWidget::eventFilter(watched, event);
}

void TTovarGridForm::Changed()
{
    if (d->b.changed) d->b.changed();
}

// Before the panel exists the answer is 1, so rights are checked as for one line.
int TTovarGridForm::SelectedCount() const { return d->panel ? d->panel->SelectedCount() : 1; }

// An empty field name means that the document has no such value. It gives 0, as does a header that
// is absent, closed or without a record, so callers can pass binding fields unchecked.
double TTovarGridForm::HeaderNumber(const QString& field) const
{
    if (field.isEmpty() || !d->header || !d->header->isActive() || d->header->isEmpty()) return 0;
    return gridNumber(d->header->value(field));
}

int TTovarGridForm::HeaderInt(const QString& field) const
{
    if (field.isEmpty() || !d->header || !d->header->isActive() || d->header->isEmpty()) return 0;
    return d->header->asInteger(field);
}

// Works in a fixed order, date, then currency, then rate, because the rate lookup takes the other
// two as arguments.
TTovarGridForm::Context TTovarGridForm::PrepareContext()
{
    Context& c = d->context;
    // The date text of the binding wins when it reads as dd.MM.yyyy, for example "05.03.2024".
    // Blank or unreadable text falls back to the header's date field, and the date stays invalid
    // if that gives none either.
    QDate date = QDate::fromString(d->b.dateText.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid() && !d->b.dateField.isEmpty() && d->header && !d->header->isEmpty()) {
        const QVariant v = d->header->value(d->b.dateField);
        date = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    }
    c.date = date;
    // The header's own currency is preferred. A document without a currency field takes the
    // currency of the bank account chosen in the header.
    if (!d->b.currencyField.isEmpty() && d->header && !d->header->isEmpty())
        c.currency = d->header->asString(d->b.currencyField);
    else
        c.currency = D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                     {HeaderInt(d->b.accountField)}, QStringLiteral("MFB_CURRENCY"), false);
    // A rate field in the binding means the document carries its own rate, which is used as it is.
    // Without one the rate is looked up from the goods currency of our firm to the document
    // currency on the document date.
    if (d->b.rateField.isEmpty() && !d->b.myFirmField.isEmpty()) {
        const QString goodsCurrency = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")},
                                                      {HeaderInt(d->b.myFirmField)},
                                                      QStringLiteral("M_TOVAR_CURRENCY"), false);
        c.rate = TD2::GetCurrencyRate(goodsCurrency, c.currency, c.date, d->settings);
    } else if (!d->b.rateField.isEmpty()) {
        c.rate = HeaderNumber(d->b.rateField);
    }
    return c;
}

void TTovarGridForm::AddGoods()
{
    if (!d->goods) return;
    const double vat = HeaderNumber(d->b.vatValueField);
    const double tax = HeaderNumber(d->b.taxValueField);
    int priceType = d->b.priceType;
    const int firm = HeaderInt(d->b.firmField);
    // A price type of 0 is passed on untouched. Any other gives way to the one of the chosen firm:
    // with 2 in the binding and firm 15 whose F_PRICEID is "3" the picker gets 3, and with an
    // empty F_PRICEID it gets 1. Without a firm the 2 stays.
    if (priceType != 0 && firm > 0) {
        bool ok = false;
        const int fromFirm = D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firm},
                                             QStringLiteral("F_PRICEID"), false)
                                 .toInt(&ok);
        priceType = ok ? fromFirm : 1;
    }
    const int myFirm = HeaderInt(d->b.myFirmField);
    const Context c = PrepareContext();
    D1->ShowTovarSelect(*d->goods, c.currency, c.date, d->b.goodsGroup, priceType, firm,
                        IsIncomingTable(d->b.table), myFirm, vat, tax, d->settings, d->b.table);
    Changed();
}

void TTovarGridForm::EditGoods()
{
    if (!d->goods || d->goods->isEmpty()) return;
    TDocTovarForm editor(window());
    editor.SetDataSet(d->goods);
    editor.Setup(d->settings);
    editor.SetKoregMode(d->b.table == QLatin1String("NALOG_KOREG") || d->b.table == QLatin1String("NALOGIN_KOREG"));
    // A quantity or price the document refuses is refused at its field; under stock control
    // a quantity that grows past the general stock is refused.
    const framework::lines::Signs signs = framework::lines::SignsOf(d->b.table);
    // Worked out once, before the dialog opens, and captured by value. The check concerns
    // documents that take goods from stock and applies when general control is on for our firm;
    // incoming documents are left out.
    const bool stockControl = !IsIncomingTable(d->b.table) && framework::stock::TakesStock(d->b.table) &&
                              framework::stock::GeneralControlOn(d->settings, HeaderInt(d->b.myFirmField));
    // Returns true to accept the line. The editor is captured by reference, which holds because
    // the check belongs to that editor and both live until execModal returns.
    editor.SetLineCheck([&editor, signs, stockControl](const data::MemDataSet& lines) {
        const std::optional<framework::lines::SignFault> fault = framework::lines::FaultOf(
            signs, gridNumber(lines.value(QStringLiteral("TT_NUMBER"))), gridNumber(lines.value(QStringLiteral("TT_PRICE0"))),
            gridNumber(lines.value(QStringLiteral("TT_PRICE"))));
        if (fault) {
            // The faulty column is translated into the object name of its edit box, so that the
            // refusal can be shown at that box. These names must match the ones TDocTovarForm
            // gives its controls.
            const char* field = fault->column == QLatin1String("TT_NUMBER")   ? "NumberDBEdit"
                                : fault->column == QLatin1String("TT_PRICE0") ? "Price0DBEdit"
                                                                               : "PriceDBEdit";
            // A fault does not always end the check: when FieldAccepted lets the value pass, the
            // line still goes through the stock control below.
            if (!framework::lines::FieldAccepted(signs, &*fault, editor.findChild<QWidget*>(QString::fromLatin1(field))))
                return false;
        }
        if (!stockControl) return true;
        const framework::stock::Shortage shortage =
            framework::stock::LinesShortage(lines, lines.asInteger(QStringLiteral("TT_TOVAR_ID")), 0);
        if (!shortage.short_()) return true;
        core::messageDlg(QStringLiteral("Кількість товару більша, ніж є на загальному складі!\r\n") +
                             framework::stock::ShortageLine(shortage),
                         core::MsgKind::Warning, core::mbOK);
        return false;
    });
    core::execModal(editor);
    // Called whatever the result of the dialog, so the totals are recomputed after a cancel too.
    Changed();
}

void TTovarGridForm::DeleteGoods()
{
    if (!d->goods || d->goods->isEmpty()) return;
    // The order goes before its line: once the line is removed, its TT_IS_ZAKAZ can no longer be
    // read. Clearing the flag also keeps SaveOrderAfterWrite from storing an order whose line is
    // gone.
    if (d->goods->asInteger(QStringLiteral("TT_IS_ZAKAZ")) == -1 && d->orderLoaded && orderEditorHook().release) {
        orderEditorHook().release();
        d->orderLoaded = false;
    }
    // A line still being inserted is not yet a record of the list, so it is cancelled rather than
    // removed. Changed() is not called here because remove() is followed by the afterDelete
    // handler.
    if (d->goods->state() == data::MemDataSet::State::Insert) d->goods->cancel();
    else d->goods->remove();
}

// Posts before recomputing, so the totals include the value just typed. The recompute runs even
// when there was nothing to post.
void TTovarGridForm::LeavePanel()
{
    if (d->goods && gridEditing(*d->goods)) d->goods->post();
    Changed();
}

// The pointers in the result refer to the live data sets and to this form's settings, so the
// context must not be kept beyond the form.
TTovarGridForm::OrderContext TTovarGridForm::MakeOrderContext()
{
    OrderContext o;
    o.header = d->header;
    o.goods = d->goods;
    o.document = PrepareContext();
    o.lineKey = d->goods && !d->goods->isEmpty() ? d->goods->asInteger(QStringLiteral("TT_KEY_ID")) : 0;
    // An order is found through its owner, the DOC_TOVAR table name plus the key of the line. With
    // no line, or a line key of 0, the lookup is skipped and the order key is 0, which EditOrder
    // takes as nothing to load.
    o.orderKey = o.lineKey ? D1->LookupField(QStringLiteral("ZAKAZ"),
                                             {QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")},
                                             {QStringLiteral("DOC_TOVAR"), QString::number(o.lineKey)},
                                             QStringLiteral("Z_KEY_ID"), true)
                                 .toInt()
                           : 0;
    o.myFirmKey = HeaderInt(d->b.myFirmField);
    o.vatRate = HeaderNumber(d->b.vatValueField);
    o.taxRate = HeaderNumber(d->b.taxValueField);
    o.settings = &d->settings;
    return o;
}

void TTovarGridForm::EditZakaz()
{
    const OrderEditor& editor = orderEditorHook();
    if (!editor.edit) return;
    editor.edit(MakeOrderContext());
    d->orderLoaded = true;
    Changed();
}

void TTovarGridForm::EditOrder()
{
    const OrderEditor& editor = orderEditorHook();
    // An order already open is left alone: loading it again would replace what the user has
    // changed in it but not yet stored.
    if (!editor.load || d->orderLoaded) return;
    const OrderContext o = MakeOrderContext();
    if (o.orderKey == 0) return;
    editor.load(o);
    d->orderLoaded = true;
}

void TTovarGridForm::SaveOrderAfterWrite(data::MemDataSet& dataSet, int keyId)
{
    // Other data sets written in the same session are ignored. An order is stored just when
    // EditZakaz or EditOrder opened it before, and it goes under keyId, the key the line was
    // written with.
    if (&dataSet != d->goods.data() || !d->orderLoaded) return;
    if (orderEditorHook().store) orderEditorHook().store(keyId);
}
