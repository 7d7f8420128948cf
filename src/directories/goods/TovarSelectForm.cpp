/*
 * Runs a modal picker that adds goods lines to a document. A goods list is docked on the left, and
 * one working record holds the prices, discount, quantity and sums of the line being made. Moving
 * to another goods row refills that record, editing one of its fields recalculates what depends on
 * it, and the Add button runs a chain of checks before the line goes into the document's data set.
 * SetupPicker must follow the constructor, because recalculation and adding do nothing until it
 * has finished. RegisterGoodsPicker hooks the dialog into TD1, which passes in the document's
 * data.
 */
#include "directories/goods/TovarSelectForm.h"
#include "ui_TovarSelectForm.h"

#include "core/controls/DBControls.h"
#include "core/data/DocTotals.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "directories/goods/GoodsRules.h"
#include "directories/goods/ListTovarForm.h"
#include "framework/dm2/Formula.h"
#include "framework/dm2/LineSigns.h"
#include "framework/dm2/StockControl.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <cmath>

namespace {

// The goods table's name, shared by the list's master table, the right to edit and the price
// update, so these three cannot drift apart.
const QString kPickerTovar = QStringLiteral("TOVAR");
// Two decimals are always shown and up to nine when the value has them: 12.5 shows two,
// 0.123456789 shows all nine.
const char* const kPickerShown = "#,##0.00#######";

QString pickerShown(double value) { return core::FormatFloat(QString::fromLatin1(kPickerShown), value); }
// A count or quantity in a message: no trailing zeros.
QString pickerPlain(double value) { return core::FormatFloat(QStringLiteral("0.##########"), value); }

QString pickerQuoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The order carries meaning: Recalculate runs the steps from the given one on, comparing with <=,
// so a new step must be placed by what it depends on. A is the catalogue price, B the start price
// in the document's currency, C the price after discount. D goes the other way, from a typed price
// back to the discount.
enum pickerStep { pickerStepA = 0, pickerStepB, pickerStepC, pickerStepD };

} // namespace

// State of one run of the picker. Most of it is copied from SetupPicker's arguments and does not
// change afterwards; the rates, the two flags and the working record do.
struct TTovarSelectForm::Private {
    // The document's lines, owned by the caller. AddBtnClick appends to them and the stock check
    // counts them, so they must outlive the dialog's run.
    data::MemDataSet* lines = nullptr;
    QString currency;
    QDate date;
    int goodsGroup = 0;
    // 0 is the incoming price, 1 to 5 are the selling prices. The same number indexes the buttons,
    // their texts and the price field tables.
    int priceType = 1;
    int firmKey = 0;
    bool incoming = false;
    int myFirmKey = 0;
    double vatRate = 0;
    double taxRate = 0;
    core::SettingsList settings;
    QString myFirmName;
    // Whether the own firm's stock, and the general stock, are to be checked. Without an own firm
    // the first is off and the second stays on.
    bool myFirmControl = false;
    bool generalControl = true;
    TListTovarForm* list = nullptr;
    // Holds a single record, the line being made. The form is its QObject parent and so deletes
    // it.
    data::MemDataSet* filter = nullptr;
    QComboBox* params[10] = {};
    QLabel* paramLabels[10] = {};
    QRadioButton* prices[6] = {};
    QLabel* priceTexts[6] = {};
    // Rates asked for during this run, by currency pair; 0: the user gave none.
    QHash<QString, double> rates;
    // Set while code writes the working record, so that FieldChanged ignores those writes. If it
    // were left set, later typing would no longer recalculate anything.
    bool calculating = false;
    // Becomes true at the very end of SetupPicker; signals that arrive earlier find no complete
    // state and are dropped.
    bool setUp = false;
    // The document's table name, set through SetDocTable. It decides how strictly CheckZeroStock
    // acts and which signs CheckSigns accepts.
    QString docTable;
};

TTovarSelectForm::TTovarSelectForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TTovarSelectForm>()), d(std::make_unique<Private>())
{
    // Has to come first, since the arrays below take the addresses of the controls it creates.
    ui->setupUi(this);
    QComboBox* params[] = {ui->P1Edit, ui->P2Edit, ui->P3Edit, ui->P4Edit, ui->P5Edit,
                           ui->P6Edit, ui->P7Edit, ui->P8Edit, ui->P9Edit, ui->P10Edit};
    QLabel* labels[] = {ui->P1Label, ui->P2Label, ui->P3Label, ui->P4Label, ui->P5Label,
                        ui->P6Label, ui->P7Label, ui->P8Label, ui->P9Label, ui->P10Label};
    // The arrays let the rest of the code reach a parameter by number; slot i holds parameter i +
    // 1.
    for (int i = 0; i < 10; ++i) {
        d->params[i] = params[i];
        d->paramLabels[i] = labels[i];
        params[i]->setAutoFillBackground(true);
    }
    QRadioButton* prices[] = {ui->PriceInRB, ui->Price1RB, ui->Price2RB, ui->Price3RB, ui->Price4RB, ui->Price5RB};
    QLabel* texts[] = {ui->InPriceText, ui->Price1Text, ui->Price2Text, ui->Price3Text, ui->Price4Text, ui->Price5Text};
    for (int t = 0; t < 6; ++t) {
        d->prices[t] = prices[t];
        d->priceTexts[t] = texts[t];
        // The index is the price type itself, and the click handler captures it by value, so the
        // order of the two arrays above must stay incoming price first, then 1 to 5.
        prices[t]->setProperty("Tag", t);
        connect(prices[t], &QRadioButton::clicked, this, [this, t] { SetPriceType(t); });
    }
    ui->DiscountCB->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
                              QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("50")});
    connect(ui->AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    // Closing adds nothing and undoes nothing: lines went into the document at each press of Add.
    connect(ui->CloseBtn, &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);

    UpdateTovarPriceAction = new QAction(QStringLiteral("Зберегти ціну для товару у довіднику"), this);
    UpdateTovarPriceAction->setObjectName(QStringLiteral("UpdateTovarPriceAction"));
    // The price can be written back only with a goods row at hand, the right to edit and save
    // goods, and automatic prices switched on in the settings.
    core::SetActionUpdate(UpdateTovarPriceAction, [this] {
        return d->setUp && Goods() && Goods()->isOpen() && !Goods()->isEmpty() && D1 &&
               D1->CheckActionRight(kPickerTovar, 1, core::akEdit | core::akSave) && goods::AutoPricesOn(d->settings);
    });
    core::SetActionExecute(UpdateTovarPriceAction, [this] { UpdateTovarPrice(); });
    ui->UpdateTovarPriceBtn->setDefaultAction(UpdateTovarPriceAction);
    // Must follow setDefaultAction, which puts the action's long text on the button.
    ui->UpdateTovarPriceBtn->setText(QStringLiteral(">"));

    // The working record.
    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    QList<data::FieldDef> defs;
    for (const char* f : {"TovarPrice", "DocPrice0", "DocDiscount", "DocPrice", "DocInPrice"})
        defs.append({QString::fromLatin1(f), data::FieldKind::Float});
    defs.append({QStringLiteral("FirmPriceId"), data::FieldKind::Integer});
    for (const char* f : {"Number", "TotalNet", "VAT", "Total", "PresentMyFirmSklad", "ReservMyFirmSklad",
                          "NumberMyFirmSklad"})
        defs.append({QString::fromLatin1(f), data::FieldKind::Float});
    // Only the float fields get the number format; FirmPriceId is an integer code and keeps none.
    for (data::FieldDef& def : defs)
        if (def.kind == data::FieldKind::Float) def.displayFormat = QString::fromLatin1(kPickerShown);
    d->filter->setFieldDefs(defs);
    d->filter->createDataSet();
    // Only the field names are bound here. The data source is attached in SetupPicker, once the
    // record exists.
    ui->Price0DBEdit->SetDataField(QStringLiteral("DocPrice0"));
    ui->PriceDBEdit->SetDataField(QStringLiteral("DocPrice"));
    ui->NumberDBEdit->SetDataField(QStringLiteral("Number"));
    ui->DiscountCB->SetDataField(QStringLiteral("DocDiscount"));
    // The filter lets Enter in these four controls commit the value instead of reaching the
    // dialog.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Price0DBEdit, ui->PriceDBEdit, ui->NumberDBEdit, ui->DiscountCB})
        w->installEventFilter(this);
}

// The controls and the record are all children of the form and are deleted by the base class after
// this body. Detaching them here means the order of that deletion does not matter.
TTovarSelectForm::~TTovarSelectForm()
{
    // The bound controls go before the working record.
    ui->Price0DBEdit->SetDataSource(nullptr);
    ui->PriceDBEdit->SetDataSource(nullptr);
    ui->NumberDBEdit->SetDataSource(nullptr);
    ui->DiscountCB->SetDataSource(nullptr);
}

TListTovarForm* TTovarSelectForm::GoodsList() const { return d->list; }
// Null until SetupPicker has made the list, so callers test it first, then whether it is open and
// has rows.
db::Query* TTovarSelectForm::Goods() const { return d->list ? d->list->ListQuery() : nullptr; }
data::MemDataSet* TTovarSelectForm::FilterCDS() const { return d->filter; }
// Parameters are numbered from 1 as in the field names TV_P1 to TV_P10; any other number gives
// null.
QComboBox* TTovarSelectForm::ParamEdit(int n) const { return n >= 1 && n <= 10 ? d->params[n - 1] : nullptr; }
QRadioButton* TTovarSelectForm::PriceButton(int type) const { return type >= 0 && type <= 5 ? d->prices[type] : nullptr; }

// --- set-up ---------------------------------------------------------------------------------------

void TTovarSelectForm::SetDocTable(const QString& table) { d->docTable = table; }

// Takes over the document's data, builds the goods list and the working record, and fills both for
// the first row. It creates a list and connects signals on each call, so it is meant to be called
// once per form.
void TTovarSelectForm::SetupPicker(data::MemDataSet* lines, const QString& currency, const QDate& date, int goodsGroup,
                                   int priceType, int firmKey, bool incoming, int myFirmKey, double vatRate,
                                   double taxRate, const core::SettingsList& settings)
{
    d->lines = lines;
    d->currency = currency;
    d->date = date;
    d->goodsGroup = goodsGroup;
    d->firmKey = firmKey;
    d->incoming = incoming;
    d->myFirmKey = myFirmKey;
    d->vatRate = vatRate;
    d->taxRate = taxRate;
    d->settings = settings;
    // Incoming documents have just the incoming price, whatever type was asked for. For others a
    // type below 1 becomes 1, so -1 and 0 both give the first selling price.
    d->priceType = incoming ? 0 : (priceType < 1 ? 1 : priceType);
    if (firmKey != 0)
        ui->FirmLabel->setText(
            D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firmKey}, QStringLiteral("F_SNAME"), false));
    ui->FirmLabel->setVisible(firmKey != 0);

    // The goods list of the period, goods that are no orders, docked on the left.
    d->list = new TListTovarForm(ui->LeftPanel);
    d->list->setWindowFlags(Qt::Widget);
    ui->LeftLayout->addWidget(d->list);
    const QString period = settings.value(QStringLiteral("PD_KEY_ID"));
    // Names and values pair up by position. The period key stands twice, once for each of the two
    // period parameters.
    d->list->OpenList(windowTitle(), windowTitle(),
                      {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"),
                       QStringLiteral("G_PERIOD_ID"), QStringLiteral("TV_IS_ZAKAZ")},
                      {settings.value(QStringLiteral("M_KEY_ID")), period, kPickerTovar, period, QStringLiteral("0")}, {}, {},
                      settings);
    d->list->show();
    // Needed for Esc: eventFilter catches it on the list and cancels the whole picker.
    d->list->installEventFilter(this);
    d->list->SetFilter(0, goodsGroup, 0, QStringLiteral("tovar"), true, goodsGroup != 0, false, false);

    // Starts from exactly one record; the rest of the code edits this record and never appends
    // another.
    d->filter->emptyDataSet();
    d->filter->append();
    // After the correction above only a type over 5 can get here. It is reported and replaced by
    // 1, as it would index past the end of the button array just below.
    if (d->priceType < 0 || d->priceType > 5) {
        core::messageDlg(QStringLiteral("Помилка типу ціни '") + QString::number(d->priceType) +
                             QStringLiteral("'. Повідомьте у службу підтримки програми."),
                         core::MsgKind::Error, core::mbOK);
        d->priceType = 1;
    }
    d->filter->setValue(QStringLiteral("FirmPriceId"), d->priceType);
    d->prices[d->priceType]->setChecked(true);
    // The controls are attached after the record has been appended, so they have a row to show
    // from the start.
    for (TDBEdit* e : {ui->Price0DBEdit, ui->PriceDBEdit, ui->NumberDBEdit}) e->SetDataSource(d->filter);
    ui->DiscountCB->SetDataSource(d->filter);

    if (myFirmKey != 0) {
        // One lookup fetches the name and both control flags in this order; a flag is on when the
        // text is "-1".
        QStringList row;
        D1->LookupFields(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirmKey},
                         {QStringLiteral("M_SNAME"), QStringLiteral("M_SKLAD_CONTROL"), QStringLiteral("M_SKLADALL_CONTROL")},
                         row);
        d->myFirmName = row.value(0);
        d->myFirmControl = row.value(1).trimmed() == QLatin1String("-1");
        d->generalControl = row.value(2).trimmed() == QLatin1String("-1");
        ui->StockGB->setTitle(QStringLiteral("Склад '") + d->myFirmName + QLatin1Char('\''));
    } else {
        ui->StockGB->hide();
        d->myFirmControl = false;
        d->generalControl = true;
    }
    // Connected only now, so that filling the record above does not set off recalculations.
    connect(d->filter, &data::MemDataSet::dataChanged, this, &TTovarSelectForm::FieldChanged);
    connect(d->list->Panel(), &TDocListGridForm::currentRowChanged, this, &TTovarSelectForm::GoodsChanged);
    // Must precede the call below, which returns at once while the flag is off.
    d->setUp = true;
    GoodsChanged();
}

// --- the goods row ----------------------------------------------------------------------------------

QString TTovarSelectForm::GoodsText(const QString& field) const
{
    db::Query* g = Goods();
    return g && g->isOpen() && !g->isEmpty() ? g->field(field).asString() : QString();
}

// Gives 0 without a current goods row, as GoodsText gives an empty string. Callers can thus read
// fields without testing the list first.
double TTovarSelectForm::GoodsFloat(const QString& field) const
{
    db::Query* g = Goods();
    return g && g->isOpen() && !g->isEmpty() ? g->field(field).asFloat() : 0.0;
}

// Rebuilds the right side for the current goods row: parameters, stock figures, a fresh working
// record and the price texts, then a full recalculation. It also runs with an empty list, where it
// clears everything, and after each added line, where it resets the quantity to 1.
void TTovarSelectForm::GoodsChanged()
{
    if (!d->setUp) return;
    const bool any = Goods() && Goods()->isOpen() && !Goods()->isEmpty();
    for (int n = 1; n <= 10; ++n) {
        QComboBox* box = d->params[n - 1];
        const QString p = QStringLiteral("TV_P%1").arg(n);
        const QString caption = GoodsText(p + QStringLiteral("_NAME"));
        box->clear();
        // The box is a closed list when the flag is "-1", otherwise free text is accepted as well.
        box->setEditable(GoodsText(p + QStringLiteral("_LIST_ONLY")).trimmed() != QLatin1String("-1"));
        // Each line of the stored text is one choice and blank lines are dropped: "red", an empty
        // line and "blue" give two items.
        box->addItems(GoodsText(p + QStringLiteral("_LIST")).split(QRegularExpression(QStringLiteral("\r?\n")),
                                                                   Qt::SkipEmptyParts));
        // Set after the items, because adding items to an empty box selects the first one. A value
        // missing from a closed list leaves nothing selected, and CheckRequired then treats a
        // captioned parameter as unfilled.
        const QString value = GoodsText(p);
        if (box->isEditable()) box->setEditText(value);
        else box->setCurrentIndex(box->findText(value));
        // A parameter with a caption must be filled: it is drawn as an input field, and Tab
        // goes through it. One without is no field to fill: Tab passes it by, from the
        // quantity on to "3: Додати", though a click still reaches it.
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, caption.isEmpty() ? palette().color(QPalette::Window)
                                                       : QApplication::palette().color(QPalette::Base));
        box->setPalette(pal);
        box->setFocusPolicy(caption.isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
        d->paramLabels[n - 1]->setText(caption);
    }
    // A quantity or start price that has its own formula is not typed, so its field is disabled;
    // CheckNumbers works the value out when the line is added.
    ui->NumberDBEdit->setEnabled(GoodsText(QStringLiteral("TV_FORMULA_NUMBER")).trimmed().isEmpty());
    ui->Price0DBEdit->setEnabled(GoodsText(QStringLiteral("TV_FORMULA_PRICE")).trimmed().isEmpty());
    ui->UnitLabel->setText(GoodsText(QStringLiteral("TV_UNIT")));
    ui->PresentText->setText(pickerShown(GoodsFloat(QStringLiteral("TV_SKLAD_PRESENT"))));
    ui->ReservText->setText(pickerShown(GoodsFloat(QStringLiteral("TV_SKLAD_RESERV"))));
    ui->NumberText->setText(pickerShown(GoodsFloat(QStringLiteral("TV_SKLAD_NUMBER"))));
    // Stay 0 without an own firm or a goods row, so that no figures of the previous row remain.
    double present = 0, reserved = 0, number = 0;
    if (d->myFirmKey != 0 && any)
        TD2::TovarStock(GoodsText(QStringLiteral("TV_KEY_ID")).toInt(), d->settings.value(QStringLiteral("PD_KEY_ID")).toInt(),
                        d->myFirmKey, present, reserved, number);
    // A service is never on stock, so it is never short of it.
    const bool ban = d->settings.value(QStringLiteral("Товари: заборонити видачу склад 0")).trimmed() == QLatin1String("-1") &&
                     !d->incoming && goods::KeptOnStock(GoodsText(QStringLiteral("TV_KIND")));
    const auto colour = [&](QLabel* label, bool red) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
        label->setPalette(pal);
    };
    // Red marks stock that the ban would refuse. The limit of 0.001 instead of 0 makes a rounding
    // remainder such as 0.0004 count as none.
    colour(ui->PresentText, ban && d->generalControl && GoodsFloat(QStringLiteral("TV_SKLAD_PRESENT")) <= 0.001);
    colour(ui->PresentMyFirmText, ban && d->myFirmControl && present <= 0.001);

    // Keeps the writes below from recalculating one by one on a half-filled record; one full
    // recalculation follows at the end.
    d->calculating = true;
    using State = data::MemDataSet::State;
    if (d->filter->state() == State::Browse) d->filter->edit();
    if (d->myFirmKey != 0) {
        d->filter->setValue(QStringLiteral("PresentMyFirmSklad"), present);
        d->filter->setValue(QStringLiteral("ReservMyFirmSklad"), reserved);
        d->filter->setValue(QStringLiteral("NumberMyFirmSklad"), number);
        ui->PresentMyFirmText->setText(pickerShown(present));
        ui->ReservMyFirmText->setText(pickerShown(reserved));
        ui->NumberMyFirmText->setText(pickerShown(number));
    }
    // Each goods row starts with a quantity of 1 and without the discount typed for the row
    // before.
    d->filter->setValue(QStringLiteral("Number"), 1);
    for (const char* f : {"DocPrice0", "DocDiscount", "DocPrice", "TotalNet", "Total", "VAT"})
        d->filter->setValue(QString::fromLatin1(f), 0);
    // Posts the reset values and reopens the record at once, so it is left in edit state for the
    // user's next entry.
    d->filter->post();
    d->filter->edit();
    d->calculating = false;

    static const char* const priceFields[] = {"TV_INPRICE", "TV_PRICE1", "TV_PRICE2", "TV_PRICE3", "TV_PRICE4", "TV_PRICE5"};
    for (int t = 0; t < 6; ++t) {
        // An incoming document shows only type 0, the others only types 1 to 5.
        const bool visible = d->incoming ? t == 0 : t != 0;
        d->prices[t]->setVisible(visible);
        d->priceTexts[t]->setVisible(visible);
        const double price = GoodsFloat(QString::fromLatin1(priceFields[t]));
        d->priceTexts[t]->setText(pickerShown(price));
        // Prices 2 to 5 can be picked only when the item has them. The incoming price and price 1
        // stay available even at 0, so there is something to choose for an item with no prices.
        d->prices[t]->setEnabled(t <= 1 || price > 0.00001);
    }
    Recalculate(pickerStepA);
    if (d->list) d->list->UpdateActions();
    if (UpdateTovarPriceAction) core::UpdateAction(UpdateTovarPriceAction);
}

// --- the recalculation ------------------------------------------------------------------------------

void TTovarSelectForm::SetValue(const QString& field, double value)
{
    using State = data::MemDataSet::State;
    // A write needs the record in edit state, and a post leaves it in browse state.
    if (d->filter->state() == State::Browse) d->filter->edit();
    d->filter->setValue(field, value);
}

double TTovarSelectForm::Value(const QString& field) const
{
    return d->filter->isEmpty() ? 0.0 : d->filter->asFloat(field);
}

// Maps the edited field to the first step that depends on it. Quantity shares a step with discount
// and start price: the price comes out the same and the sums follow.
void TTovarSelectForm::FieldChanged(const QString& field)
{
    if (d->calculating) return;
    if (field == QLatin1String("FirmPriceId")) Recalculate(pickerStepA);
    else if (field == QLatin1String("TovarPrice")) Recalculate(pickerStepB);
    else if (field == QLatin1String("Number") || field == QLatin1String("DocDiscount") || field == QLatin1String("DocPrice0"))
        Recalculate(pickerStepC);
    else if (field == QLatin1String("DocPrice")) Recalculate(pickerStepD);
}

// Factor from the item's currency to the document's. It is 1 when they are equal or either is
// blank. The answer is kept per pair, such as USD/UAH; the date need not be in the key because it
// is fixed for the run.
double TTovarSelectForm::Rate()
{
    const QString from = GoodsText(QStringLiteral("TV_CURRENCY")).trimmed();
    const QString to = d->currency.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to) return 1;
    const QString pair = from + QLatin1Char('/') + to;
    const auto it = d->rates.constFind(pair);
    if (it != d->rates.cend()) return *it;
    const double rate = TD2::GetCurrencyRate(from, to, d->date, d->settings);
    // A pair the user left without a rate is not asked again on every move.
    d->rates.insert(pair, rate);
    return rate;
}

// An item flagged with its own taxes uses the rate from its card, the others use the document's
// rate. TaxRate follows the same rule.
double TTovarSelectForm::VatRate() const
{
    return GoodsText(QStringLiteral("TV_LOCAL_TAXES")).trimmed() == QLatin1String("-1")
               ? GoodsFloat(QStringLiteral("TV_VAT_VAL"))
               : d->vatRate;
}

double TTovarSelectForm::TaxRate() const
{
    return GoodsText(QStringLiteral("TV_LOCAL_TAXES")).trimmed() == QLatin1String("-1")
               ? GoodsFloat(QStringLiteral("TV_NR_VAL"))
               : d->taxRate;
}

// Recalculates the working record from the given step on and then always renews the sums. Steps A
// to C fall through into one another, while D skips them all and derives the discount instead.
// Without a goods row only the price step can still run.
void TTovarSelectForm::Recalculate(int fromStep)
{
    // The second test stops re-entry: each SetValue below fires FieldChanged, which would
    // otherwise start another recalculation inside this one.
    if (!d->setUp || d->calculating) return;
    const bool any = Goods() && Goods()->isOpen() && !Goods()->isEmpty();
    d->calculating = true;
    try {
        if (fromStep <= pickerStepA && any) {
            static const char* const priceFields[] = {"TV_INPRICE", "TV_PRICE1", "TV_PRICE2",
                                                      "TV_PRICE3", "TV_PRICE4", "TV_PRICE5"};
            // Read from the record, not from the radio buttons, so a type set by code counts too.
            const int type = d->filter->asInteger(QStringLiteral("FirmPriceId"));
            SetValue(QStringLiteral("TovarPrice"),
                     type >= 0 && type <= 5 ? GoodsFloat(QString::fromLatin1(priceFields[type])) : 0.0);
        }
        if (fromStep == pickerStepD) {
            // A typed price is the line's price: the discount follows it from the start price
            // (a start price of 0 becomes the typed price), so that neither the next step here
            // nor the document's computation of its lines takes it back.
            const double price = Value(QStringLiteral("DocPrice"));
            double discount = 0;
            if (!core::DiscountFromPrices(Value(QStringLiteral("DocPrice0")), price, discount))
                SetValue(QStringLiteral("DocPrice0"), price);
            SetValue(QStringLiteral("DocDiscount"), discount);
        }
        // Filled only after steps A and D have written, so it carries the new catalogue price and
        // the new discount.
        goods::LineInput in;
        in.catalogPrice = Value(QStringLiteral("TovarPrice"));
        in.inPrice = GoodsFloat(QStringLiteral("TV_INPRICE"));
        in.factor = GoodsFloat(QStringLiteral("TV_FACTOR"));
        in.vatRate = VatRate();
        in.taxRate = TaxRate();
        in.catalogWithVat =
            d->settings.value(QStringLiteral("Товари: Ціна в довіднику з ПДВ")).trimmed() == QLatin1String("-1");
        in.discount = Value(QStringLiteral("DocDiscount"));
        in.number = Value(QStringLiteral("Number"));
        if (fromStep <= pickerStepB && any) {
            // The rate is fetched in this step alone, so changing the quantity or the discount
            // never leads to a question about the rate.
            in.rate = Rate();
            const goods::LinePrices out = goods::CalcLinePrices(in);
            SetValue(QStringLiteral("DocPrice0"), out.docPrice0);
            SetValue(QStringLiteral("DocInPrice"), out.docInPrice);
        }
        if (fromStep <= pickerStepC) {
            SetValue(QStringLiteral("DocPrice"),
                     core::LinePrice(Value(QStringLiteral("DocPrice0")), in.discount, Value(QStringLiteral("DocPrice"))));
        }
        if (any) {
            // The line's sums as the document will keep them, rounded by the same settings.
            core::GoodsLineValues line;
            line.price = Value(QStringLiteral("DocPrice"));
            line.number = Value(QStringLiteral("Number"));
            // Rates are kept in percent and passed as fractions, so 20 goes in as 0.2.
            const core::TaxAmounts sums = core::CalcGoodsLine(line, in.vatRate / 100, in.taxRate / 100, false,
                                                              core::GoodsLineRounding(d->settings));
            SetValue(QStringLiteral("TotalNet"), sums.net);
            SetValue(QStringLiteral("VAT"), sums.vat);
            SetValue(QStringLiteral("Total"), sums.gross);
        }
    } catch (const std::exception&) {
        // The flag has to be cleared on this way out too, or the form would stop reacting to input
        // after one error. The totals shown remain the previous ones.
        d->calculating = false;
        core::messageDlg(QStringLiteral("Помилка у виразі. Перевірте числа !"), core::MsgKind::Error, core::mbOK);
        return;
    }
    d->calculating = false;
    ShowTotals();
}

void TTovarSelectForm::ShowTotals()
{
    ui->TotalNetText->setText(pickerShown(Value(QStringLiteral("TotalNet"))));
    ui->VATText->setText(pickerShown(Value(QStringLiteral("VAT"))));
    ui->TotalText->setText(pickerShown(Value(QStringLiteral("Total"))));
}

void TTovarSelectForm::SetPriceType(int type)
{
    if (!d->setUp || type < 0 || type > 5) return;
    // A click has already checked the button; this keeps it in step when the type is set by code.
    // The recalculation comes from the field change below, through FieldChanged.
    d->prices[type]->setChecked(true);
    SetValue(QStringLiteral("FirmPriceId"), type);
}

// --- the add sequence ----------------------------------------------------------------------------------

QString TTovarSelectForm::ParamText(int n) const { return n >= 1 && n <= 10 ? d->params[n - 1]->currentText() : QString(); }

bool TTovarSelectForm::ParamUsedInFormula(int n) const
{
    // The brackets make the match exact: "[P1]" is not found inside "[P10]".
    const QString name = QStringLiteral("[P%1]").arg(n);
    for (const char* f : {"TV_FORMULA_PRICE", "TV_FORMULA_INPRICE", "TV_FORMULA_NUMBER"})
        if (GoodsText(QString::fromLatin1(f)).contains(name)) return true;
    return false;
}

// Refuses a line whose currency pair has no rate, after asking for it once more.
bool TTovarSelectForm::CheckRate()
{
    const QString from = GoodsText(QStringLiteral("TV_CURRENCY")).trimmed();
    const QString to = d->currency.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to) return true;
    const QString pair = from + QLatin1Char('/') + to;
    // A pair not in the cache counts as fine through the default of 1; only a stored 0 means that
    // the user was asked and gave nothing.
    if (d->rates.value(pair, 1) != 0) return true;
    // The user left the rate out earlier: one more chance, then no line with zero prices.
    d->rates.remove(pair);
    if (Rate() != 0) {
        // The prices in the record were computed with a rate of 0, so the start price and all
        // after it must be made again before the line is added.
        Recalculate(pickerStepB);
        return true;
    }
    core::messageDlg(QStringLiteral("Не задано курс ") + pair + QStringLiteral(" на ") +
                         d->date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(". Товар не додано."),
                     core::MsgKind::Error, core::mbOK);
    return false;
}

// Applies only when the settings forbid issuing goods that are not in stock and the document is
// not an incoming one. The general stock is checked first, then the own firm's, and each has its
// own switch.
bool TTovarSelectForm::CheckZeroStock()
{
    if (d->incoming ||
        d->settings.value(QStringLiteral("Товари: заборонити видачу склад 0")).trimmed() != QLatin1String("-1"))
        return true;
    // A service is never on stock, so it is never short of it.
    if (!goods::KeptOnStock(GoodsText(QStringLiteral("TV_KIND")))) return true;
    // The 0.00001 taken off in the comparisons absorbs float error: asking for 5 with 5 in stock
    // passes, asking for 5.01 does not.
    const double number = Value(QStringLiteral("Number"));
    if (d->generalControl && !framework::stock::TakesStock(d->docTable)) {
        // A document that neither takes nor reserves stock (a tax invoice, a power of
        // attorney) is only warned.
        if (number - 0.00001 > GoodsFloat(QStringLiteral("TV_SKLAD_PRESENT")) &&
            core::messageDlg(QStringLiteral("Вибраний товар відсутній на загальному складі!"), core::MsgKind::Warning,
                             core::mbOK | core::mbIgnore) != core::mrIgnore)
            return false;
    } else if (d->generalControl) {
        // The control keeps the stock from going below nothing: the lines the document holds
        // of the item already count, and the line is refused, naming what there is.
        const framework::stock::Shortage shortage =
            framework::stock::LinesShortage(*d->lines, GoodsText(QStringLiteral("TV_KEY_ID")).toInt(), number);
        // There is no Ignore button here, unlike in the other two messages, so a shortage for a
        // document that takes stock cannot be waved through.
        if (shortage.short_()) {
            core::messageDlg(QStringLiteral("Вибраний товар відсутній на загальному складі!\r\n") +
                                 framework::stock::ShortageLine(shortage),
                             core::MsgKind::Warning, core::mbOK);
            return false;
        }
    }
    // Also reached after the user ignored the general warning, so both messages may appear in
    // turn. This one can be ignored for any kind of document.
    if (d->myFirmControl && Value(QStringLiteral("PresentMyFirmSklad")) < number - 0.00001) {
        if (core::messageDlg(QStringLiteral("Вибраний товар відсутній на складі фірми '") + d->myFirmName +
                                 QStringLiteral("' згідно прибуткових документів!"),
                             core::MsgKind::Warning, core::mbOK | core::mbIgnore) != core::mrIgnore)
            return false;
    }
    return true;
}

bool TTovarSelectForm::CheckRequired()
{
    // Zero sums are refused only when the setting is exactly "0"; an unset or blank setting allows
    // them.
    if (Value(QStringLiteral("TotalNet")) == 0 &&
        d->settings.value(QStringLiteral("Настройки: дозволяти нульову суму товару")) == QLatin1String("0")) {
        core::messageDlg(QStringLiteral("Не вибраний товар! Виберіть потрібний и вкажіть ціну та кількість"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    QComboBox* missing = nullptr;
    for (int n = 1; n <= 10; ++n)
        if (!GoodsText(QStringLiteral("TV_P%1_NAME").arg(n)).isEmpty() && ParamText(n).trimmed().isEmpty())
            missing = d->params[n - 1];
    if (!missing) {
        // Clears the mark left by an earlier failed attempt.
        core::HideRequiredFieldLine(this);
        return true;
    }
    TD1::FocusControl(missing);
    TD1::ShowControlHint(missing, QStringLiteral("Потрібно заповнити це поле"));
    core::ShowRequiredFieldLine(missing);
    return false;
}

// Checks that the parameters are numbers where numbers are needed, then works out the three values
// of the line. The outputs are complete only when it returns true; after a refusal or a formula
// error they must not be used.
bool TTovarSelectForm::CheckNumbers(double& inPrice, double& price, double& number)
{
    // Parameters in a formula must be numbers.
    QComboBox* bad = nullptr;
    // Takes one entry for each of the ten parameters, with 0 for a text, so that the values stay
    // aligned with the names [P1] to [P10] used in the formulas below.
    QList<double> values;
    for (int n = 1; n <= 10; ++n) {
        double v = 0;
        const bool numeric = framework::ParseUserNumber(ParamText(n), v);
        if (ParamUsedInFormula(n) && !numeric) bad = d->params[n - 1];
        values << (numeric ? v : 0.0);
    }
    if (bad) {
        TD1::FocusControl(bad);
        core::messageDlg(QStringLiteral("Параметр повинен мати числове значення, він використовується у формулі."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Parameters in a range must be numbers, and every controlled value a whole one.
    const goods::ParamControl control{GoodsText(QStringLiteral("TV_CONTROL_P1")).toInt(),
                                      GoodsText(QStringLiteral("TV_CONTROL_P2")).toInt()};
    // A second control parameter means a range, and a range needs both ends as numbers. This
    // message comes before the stricter whole-number test below.
    if (control.second > 0) {
        for (int n : {control.first, control.second}) {
            double v = 0;
            if (n >= 1 && n <= 10 && !framework::ParseUserNumber(ParamText(n), v)) bad = d->params[n - 1];
        }
        if (bad) {
            TD1::FocusControl(bad);
            core::messageDlg(QStringLiteral("Параметр повинен мати числове значення, він використовується контролі діапазону."),
                             core::MsgKind::Error, core::mbOK);
            return false;
        }
    }
    // A parameter number outside 1 to 10 means that no control is set for that place, and it is
    // passed over.
    for (int n : {control.first, control.second}) {
        qint64 whole = 0;
        if (n >= 1 && n <= 10 && !goods::ParseWholeNumber(ParamText(n), whole)) {
            TD1::FocusControl(d->params[n - 1]);
            core::messageDlg(QStringLiteral("Параметр ") + pickerQuoted(GoodsText(QStringLiteral("TV_P%1_NAME").arg(n))) +
                                 QStringLiteral(" повинен мати ціле числове значення: він використовується у контролі "
                                                "складу, а значення ") +
                                 pickerQuoted(ParamText(n)) + QStringLiteral(" не є цілим числом."),
                             core::MsgKind::Error, core::mbOK);
            return false;
        }
    }
    // The formulas: the incoming price first, the price then, the quantity last.
    QStringList names;
    for (int n = 1; n <= 10; ++n) names << QStringLiteral("[P%1]").arg(n);
    try {
        // Each result feeds the next, so the order is fixed. With an incoming price of 10, a price
        // formula of [INPRICE]*1.5 gives 15, and the quantity formula then sees 15 as [PRICE].
        // This first formula can only see the price standing in the record.
        inPrice = TD2::EvalFormula(names + QStringList{QStringLiteral("[PRICE]"), QStringLiteral("[NUM]")},
                                   values + QList<double>{Value(QStringLiteral("DocPrice")), Value(QStringLiteral("Number"))},
                                   GoodsText(QStringLiteral("TV_FORMULA_INPRICE")), Value(QStringLiteral("DocInPrice")));
        price = TD2::EvalFormula(names + QStringList{QStringLiteral("[INPRICE]"), QStringLiteral("[NUM]")},
                                 values + QList<double>{inPrice, Value(QStringLiteral("Number"))},
                                 GoodsText(QStringLiteral("TV_FORMULA_PRICE")), Value(QStringLiteral("DocPrice0")));
        number = TD2::EvalFormula(names + QStringList{QStringLiteral("[PRICE]"), QStringLiteral("[INPRICE]")},
                                  values + QList<double>{price, inPrice}, GoodsText(QStringLiteral("TV_FORMULA_NUMBER")),
                                  Value(QStringLiteral("Number")));
    } catch (const framework::FormulaError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        // Without a usable formula result there is no line; the user stays in the picker with the
        // entries intact.
        return false;
    }
    return true;
}

// Tests the quantity and start price that came out of the formulas, together with the record's
// price after discount, against the sign rules of the document's table.
bool TTovarSelectForm::CheckSigns(double number, double price0)
{
    // Refused here what the document refuses: at the field typed, or the quantity its
    // formula made.
    const framework::lines::Signs signs = framework::lines::SignsOf(d->docTable);
    const std::optional<framework::lines::SignFault> fault =
        framework::lines::FaultOf(signs, number, price0, Value(QStringLiteral("DocPrice")));
    if (!fault) return true;
    // The fault names a column of the document; this finds the picker's field for it. Any column
    // other than quantity and start price leads to the price field.
    QWidget* field = fault->column == QLatin1String("TT_NUMBER")   ? static_cast<QWidget*>(ui->NumberDBEdit)
                     : fault->column == QLatin1String("TT_PRICE0") ? static_cast<QWidget*>(ui->Price0DBEdit)
                                                                    : static_cast<QWidget*>(ui->PriceDBEdit);
    return framework::lines::FieldAccepted(signs, &*fault, field);
}

bool TTovarSelectForm::CheckRange()
{
    const int p1 = GoodsText(QStringLiteral("TV_CONTROL_P1")).toInt();
    const int p2 = GoodsText(QStringLiteral("TV_CONTROL_P2")).toInt();
    if (p1 == 0 && p2 == 0) return true;
    const auto valueOf = [this](int n) -> qint64 {
        // Stands for an end that is not set. With only the first parameter controlled, a start of
        // 50 is compared with 2147483647 and passes.
        qint64 v = 2147483647;
        if (n >= 1 && n <= 10) goods::ParseWholeNumber(ParamText(n), v);
        return v;
    };
    // A start of 0 is a value like any other.
    const qint64 start = valueOf(p1);
    const qint64 end = valueOf(p2);
    // Equal ends pass, so 7 - 7 is a range of one number.
    if (end >= start) return true;
    core::messageDlg(QStringLiteral("Невірно заданий діапазон: ") + QString::number(start) + QStringLiteral(" - ") +
                         QString::number(end) + QStringLiteral("\r\nПерше число повинно бути меншим за друге"),
                     core::MsgKind::Error, core::mbOK);
    return false;
}

// Counts the controlled parameter values, such as serial numbers, already on stock. An incoming
// line warns when they are there, an outgoing one when they are missing or too few. The user may
// override either warning with Ignore.
bool TTovarSelectForm::CheckParamStock(double number)
{
    const goods::ParamControl control{GoodsText(QStringLiteral("TV_CONTROL_P1")).toInt(),
                                      GoodsText(QStringLiteral("TV_CONTROL_P2")).toInt()};
    if (!control.active()) return true;
    const int goodsKey = GoodsText(QStringLiteral("TV_KEY_ID")).toInt();
    // The first control parameter leads; when it is not set, the second takes its place.
    const int firstParam = control.first >= 1 && control.first <= 10 ? control.first : control.second;
    const QString v1 = ParamText(firstParam).trimmed();
    // Outside range mode both bounds are the same value, so the count calls below need no separate
    // case.
    const QString v2 = control.rangeMode() ? ParamText(control.second).trimmed() : v1;
    const double in = goods::ParamStockCount(control, true, goodsKey, v1, v2);
    QString message;
    if (d->incoming) {
        if (in >= 1)
            message = control.rangeMode()
                          ? QStringLiteral("На складі вже є товар із діапазону ") + pickerQuoted(v1) + QStringLiteral(" - ") +
                                pickerQuoted(v2) + QStringLiteral("\r\nКількість співпадаючих номерів: ") + pickerPlain(in)
                          : QStringLiteral("На складі вже є товар із значенням параметру ") + pickerQuoted(v1);
    } else {
        // Received less issued: 10 in and 7 out leave 3, and a line of 5 is then reported as 2
        // short.
        const double available = in - goods::ParamStockCount(control, false, goodsKey, v1, v2);
        const QString what = control.rangeMode() ? QStringLiteral("товару із діапазону ") + pickerQuoted(v1) +
                                                       QStringLiteral(" - ") + pickerQuoted(v2)
                                                 : QStringLiteral("товару із значенням параметру ") + pickerQuoted(v1);
        if (available <= 0)
            message = control.rangeMode() ? QStringLiteral("На складі немає ") + what
                                          : QStringLiteral("На складі немає товар із значенням параметру ") + pickerQuoted(v1);
        else if (available - number < 0)
            message = QStringLiteral("На складі недостатньо ") + what + QStringLiteral("\r\nНаявна кількість: ") +
                      pickerPlain(available) + QStringLiteral(". Не вистачає: ") + pickerPlain(number - available);
    }
    if (message.isEmpty()) return true;
    const int answer =
        core::messageDlg(message, core::MsgKind::Confirmation, core::mbCancel | core::mbRetry | core::mbIgnore, 0,
                         core::mbCancel);
    if (answer == core::mrIgnore) return true;
    // Retry does not repeat the check. It exports the documents behind the counts and then refuses
    // the line like Cancel, so the user can look and press Add again.
    if (answer == core::mrRetry) {
        // The documents behind the counts.
        db::Query& q = D1->RQ1();
        q.close();
        // Receipts and issues are joined into one result, and the parameters set below are written
        // once for the whole statement.
        q.setSql(goods::ParamStockSql(control, true) + QStringLiteral("\r\n UNION ALL \r\n") +
                 goods::ParamStockSql(control, false));
        q.prepare();
        q.setParam(QStringLiteral("TT_TOVAR_ID"), goodsKey);
        if (control.rangeMode()) {
            // The bounds go in as whole numbers in range mode, since comparing texts would put
            // "10" before "9". CheckNumbers has already required them to be whole.
            qint64 a = 0, b = 0;
            goods::ParseWholeNumber(v1, a);
            goods::ParseWholeNumber(v2, b);
            q.setParam(QStringLiteral("PARAM_P1_DIAPASON"), a);
            q.setParam(QStringLiteral("PARAM_P2_DIAPASON"), b);
        } else {
            q.setParam(QStringLiteral("PARAM_P1_ONLY"), v1);
        }
        q.open();
        D1->ExportDataSet(q, QStringLiteral("Контроль параметру"), d->settings, QString(),
                          {QStringLiteral("FTYPE"), QStringLiteral("TT_NUMBER"), control.columnOne(), control.columnTwo(),
                           QStringLiteral("TNAME"), QStringLiteral("N"), QStringLiteral("F")},
                          {QStringLiteral("+/-"), QStringLiteral("Кількість"),
                           GoodsText(QStringLiteral("TV_P%1_NAME").arg(firstParam)),
                           GoodsText(QStringLiteral("TV_P%1_NAME").arg(control.rangeMode() ? control.second : firstParam)),
                           QStringLiteral("Документ"), QStringLiteral("Номер"), QStringLiteral("Фірма")});
        q.close();
    }
    return false;
}

// Adds the current goods row to the document; returns false when there is nothing to add or a
// check refuses. The order of the checks matters: the rate comes first because it can change the
// prices, and the sign and stock checks after CheckNumbers need the quantity that its formulas
// made.
bool TTovarSelectForm::AddBtnClick()
{
    if (!d->setUp || !d->lines || !Goods() || !Goods()->isOpen() || Goods()->isEmpty()) return false;
    // Pending edits of the goods list and of the working record count.
    if (d->list && d->list->Panel()) d->list->Panel()->FocusGrid();
    // Brings a value still being typed into the record, so that pressing Add without leaving the
    // field uses what is on the screen.
    d->filter->runRecordUpdaters();
    using State = data::MemDataSet::State;
    if (d->filter->state() != State::Browse) d->filter->post();
    d->filter->edit();
    // Starts at the discount step, which renews price and sums from the values just posted and
    // leaves a start price typed by the user alone.
    Recalculate(pickerStepC);
    if (!CheckRate()) return false;
    if (!CheckZeroStock()) return false;
    if (!CheckRequired()) return false;
    double inPrice = 0, price = 0, number = 0;
    if (!CheckNumbers(inPrice, price, number)) return false;
    if (!CheckSigns(number, price)) return false;
    if (!CheckRange()) return false;
    if (!CheckParamStock(number)) return false;

    const int p1 = GoodsText(QStringLiteral("TV_CONTROL_P1")).toInt();
    const int p2 = GoodsText(QStringLiteral("TV_CONTROL_P2")).toInt();
    QStringList names{QStringLiteral("TT_P_NUM1"), QStringLiteral("TT_P_NUM2")};
    // A control number of 0 gives an empty text here, so an uncontrolled item gets blank values in
    // these two columns.
    QVariantList values{ParamText(p1), ParamText(p2)};
    for (int n = 1; n <= 10; ++n) {
        names << QStringLiteral("TT_P%1").arg(n);
        values << ParamText(n);
    }
    // The formula results travel as named columns, next to the record's own values given as
    // separate arguments below.
    names << QStringLiteral("TT_INPRICE") << QStringLiteral("TT_PRICE0") << QStringLiteral("TT_NUMBER");
    values << inPrice << price << number;
    // These are copied under the same name with the prefix changed: TV_VAT_RATE goes to
    // TT_VAT_RATE.
    for (const char* f : {"AC_ID", "VAT0_ARTICLE_ID", "LOCAL_TAXES", "VAT_VAL", "VAT_RATE", "ADD_PRICEID"}) {
        names << QStringLiteral("TT_") + QString::fromLatin1(f);
        values << Goods()->field(QStringLiteral("TV_") + QString::fromLatin1(f)).asVariant();
    }
    try {
        TD1::AddGoodsLine(*Goods(), *d->lines, Value(QStringLiteral("Number")), Value(QStringLiteral("DocPrice")),
                          Value(QStringLiteral("DocPrice0")), Value(QStringLiteral("DocDiscount")), d->currency, names,
                          values);
    } catch (...) {
        // Puts the record back into edit state so the picker remains usable, then lets the caller
        // handle the error.
        if (d->filter->state() == State::Browse) d->filter->edit();
        throw;
    }
    GoodsChanged();
    return true;
}

// Writes the price typed in the picker back to the goods card, into the column of the chosen price
// type, and reloads the list at the same item.
void TTovarSelectForm::UpdateTovarPrice()
{
    if (!Goods() || Goods()->isEmpty()) return;
    d->filter->runRecordUpdaters();
    using State = data::MemDataSet::State;
    if (d->filter->state() != State::Browse) d->filter->post();
    d->filter->edit();
    const double rate = Rate();
    // Without a rate the price cannot be turned back into the item's currency, and the division
    // below would be by zero.
    if (rate == 0) return;
    static const char* const priceFields[] = {"TV_INPRICE", "TV_PRICE1", "TV_PRICE2", "TV_PRICE3", "TV_PRICE4", "TV_PRICE5"};
    const int type = d->filter->asInteger(QStringLiteral("FirmPriceId"));
    if (type < 0 || type > 5) return;
    // A factor of 0 means that none is given and counts as 1; otherwise the stored price would
    // become 0.
    const double factor = GoodsFloat(QStringLiteral("TV_FACTOR")) == 0 ? 1 : GoodsFloat(QStringLiteral("TV_FACTOR"));
    const int key = GoodsText(QStringLiteral("TV_KEY_ID")).toInt();
    try {
        // Goes from the document's currency back to the item's: a price of 400 at a rate of 40 and
        // a factor of 1 is stored as 10.
        D1->UpdateRecord(kPickerTovar, {QStringLiteral("TV_KEY_ID")}, {key}, {QString::fromLatin1(priceFields[type])},
                         {Value(QStringLiteral("DocPrice")) * factor / rate}, true, false);
    } catch (const db::DbError&) {
        // Told and rolled back by the write itself.
        return;
    }
    // The list still holds the old price, so it is read again and set back on this item.
    D1->ReopenAndLocate(QStringLiteral("TV_KEY_ID"), key, true, Goods());
    if (d->list && d->list->Panel()) d->list->Panel()->DataSetChanged();
}

// --- keys -----------------------------------------------------------------------------------------------

bool TTovarSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The filter sits on the list and the four entry fields. Esc in a field needs no handling
        // here, as the dialog's own key handling cancels on it.
        if (watched == d->list && key->key() == Qt::Key_Escape) {
            // Esc anywhere in the picker cancels the picker, not the list inside it.
            reject();
            return true;
        }
        // Enter on the list is left to the list; elsewhere the event is consumed, so the focus
        // stays in the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched != d->list) {
            // The value counts: the record is posted and edited again, which recalculates.
            d->filter->runRecordUpdaters();
            using State = data::MemDataSet::State;
            if (d->filter->state() != State::Browse) d->filter->post();
            d->filter->edit();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTovarSelectForm::keyPressEvent(QKeyEvent* event)
{
    // Ctrl with the plus of the numeric keypad presses Add; the plus of the main keyboard lacks
    // the keypad modifier and does nothing here.
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::ControlModifier) &&
        (event->modifiers() & Qt::KeypadModifier)) {
        AddBtnClick();
        return;
    }
    // Swallowed because QDialog would press its default button on Enter, and a stray Enter must
    // not add a line or close the picker.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

// Close, Esc and the window's close button all end here, since QDialog routes accept and reject
// through done.
void TTovarSelectForm::done(int result)
{
    // The embedded list goes first.
    if (d->list) d->list->hide();
    QDialog::done(result);
}

namespace directories {

// Installs the function TD1 calls to open the picker. It must run before a document first asks for
// goods.
void RegisterGoodsPicker()
{
    TD1::SetTovarSelectPicker([](const TD1::TovarSelectArgs& a) {
        // Goods the user may not open are not listed here either.
        if (D2 && !D2->MayOpenTable(QStringLiteral("TOVAR"))) return;
        // The active window becomes the parent and may be destroyed during the modal run, taking
        // the form with it. The QPointer is then null and the delete below does nothing.
        QPointer<TTovarSelectForm> form = new TTovarSelectForm(QApplication::activeWindow());
        try {
            form->SetDocTable(a.docTable);
            // The arguments belong to the caller: the lines are used by pointer for the whole run,
            // and the settings pointer must not be null, as it is dereferenced here.
            form->SetupPicker(a.lines, a.currency, a.date, a.goodsGroup, a.priceType, a.firmKey, a.incoming, a.myFirmKey,
                              a.vatRate, a.taxRate, *a.settings);
            core::execModal(*form);
        } catch (...) {
            delete form.data();
            throw;
        }
        delete form.data();
    });
}

} // namespace directories
