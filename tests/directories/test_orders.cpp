// The composite order over a real database: the worked examples of its computation, the
// discount a target price gives and the document line it becomes, templates applied to an
// order and carried into the orders made from them, the discount by amount through its two
// windows, and the order of a goods card saved with the card.
#include "GoodsFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "directories/goods/ListTovarForm.h"
#include "directories/goods/TovarForm.h"
#include "directories/orders/OrderRules.h"
#include "directories/orders/TovarZakazForm.h"
#include "directories/orders/TovarZakazVipForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/pickers/SelectListForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <deque>
#include <functional>

using orders::ListColumn;

namespace {

// Every test runs on the goods database of GoodsTest with one print template added, and opens real
// order windows on it. A window opened modally never waits for a user: the runner set in SetUp
// hands it to the next entry of scripts, so a test queues its scripts first and only then calls
// the method that opens the window.
class OrderTest : public testsupport::GoodsTest {
protected:
    void SetUp() override
    {
        // The base comes first: td1, nextKey and insert, used from here on, belong to it.
        GoodsTest::SetUp();
        ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("ZakazReduce"), 0));
        shablon = ++nextKey;
        insert(QStringLiteral("SHABLON"),
               {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"),
                QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
               {shablon, 101, 1, core::TableCaption(QStringLiteral("ZAKAZ")), QStringLiteral("Замовлення"),
                QStringLiteral("zakaz.ods"), 0, 0});
        td1->ReadTransaction().commitRetaining();
        // Modal windows of a test run the scripts queued for them, in order.
        core::setModalRunner([this](QDialog& dialog) {
            // A window without a script is reported and rejected at once. Running it would leave
            // the test waiting for input that never comes.
            if (scripts.empty()) {
                ADD_FAILURE() << "unexpected modal window " << dialog.metaObject()->className();
                return int(QDialog::Rejected);
            }
            // The script leaves the queue before it runs, because it may itself open another modal
            // window. That nested call comes back into this runner and must find the next script
            // at the front, not the one still running.
            auto script = std::move(scripts.front());
            scripts.pop_front();
            return script(dialog);
        });
    }

    // A new template order (the goods card's), or a document order over lines.
    std::unique_ptr<TTovarZakazForm> newOrder(bool isTemplate = true, data::MemDataSet* lines = nullptr, double vat = 0)
    {
        auto form = std::make_unique<TTovarZakazForm>();
        form->OpenOrder(nullptr, lines, QDate::currentDate(), 101, 1, QStringLiteral("UAH"), vat, 0, isTemplate, 0, settings);
        return form;
    }
    // Opens a stored order by its key. Whether it is a template follows from lines: without a
    // document set it opens as a template, with one as an order of that document.
    std::unique_ptr<TTovarZakazForm> openOrder(int key, data::MemDataSet* lines = nullptr)
    {
        auto form = std::make_unique<TTovarZakazForm>();
        form->OpenOrder(nullptr, lines, QDate::currentDate(), 101, 1, QStringLiteral("UAH"), 0, 0, lines == nullptr, key,
                        settings);
        return form;
    }
    // A line of goods item goods at its first price, as the picker adds it.
    void addLine(TTovarZakazForm& form, int n, int goods, double number, double discount = 0)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), goods);
        q->open();
        ASSERT_FALSE(q->isEmpty());
        const double price = q->field(QStringLiteral("TV_PRICE1")).asFloat();
        TD1::AddGoodsLine(*q, *form.List(n), number, price * (1 - discount / 100), price, discount, QStringLiteral("UAH"));
        form.RecalcOrder();
    }
    void setOrder(TTovarZakazForm& form, const QString& field, const QVariant& value)
    {
        data::MemDataSet* o = form.Order();
        // The record is put into edit only from Browse, so several fields can be set in a row,
        // also on a record that is already being inserted or edited. Nothing is posted here.
        if (o->state() == data::MemDataSet::State::Browse) o->edit();
        o->setValue(field, value);
    }
    // Writes the order for its owner as the caller's save does; the order's key.
    int save(TTovarZakazForm& form, const QString& masterTable, int masterId)
    {
        bool written = false;
        td1->RunWrite([&] { written = form.SaveOrder(masterTable, masterId); });
        EXPECT_TRUE(written);
        td1->ReadTransaction().commitRetaining();
        return form.Order()->asInteger(QStringLiteral("Z_KEY_ID"));
    }
    QVariant orderValue(int key, const QString& column)
    {
        td1->ReadTransaction().commitRetaining();
        // The column name is joined into the text because SQL cannot bind an identifier as a
        // parameter; the key is bound.
        return value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {key});
    }
    // A goods item with the role "Замовлення" and its saved template order.
    int addTemplateItem(const QString& name, int& templateKey, const std::function<void(TTovarZakazForm&)>& fill)
    {
        const int item = addGoods(name, 0, {QStringLiteral("TV_IS_ZAKAZ")}, {-1});
        auto form = newOrder();
        setOrder(*form, QStringLiteral("Z_SNAME"), name);
        fill(*form);
        templateKey = save(*form, QStringLiteral("TOVAR"), item);
        return item;
    }
    // An empty set of document goods lines.
    std::unique_ptr<data::MemDataSet> documentLines()
    {
        auto q = td1->NewQuery();
        // The condition is there to match no row: the query is run for its columns, which the set
        // needs before a line can be put into it.
        q->setSql(QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_KEY_ID=0"));
        q->open();
        auto lines = std::make_unique<data::MemDataSet>();
        lines->loadFromQuery(*q);
        return lines;
    }
    // Key of the print template that SetUp inserts. ApplyOrder refuses an order until Z_SHABLON_ID
    // is filled, so tests that expect a document line set this key.
    int shablon = 0;
    // The entries of the order under test, borrowed from its form for the scripts of the entry
    // editor, which are handed only the dialog. It has to be set before those scripts run and is
    // valid no longer than the form.
    data::MemDataSet* form_entries = nullptr;
    // Run from front to back. The script of a window that opens others stands before the scripts
    // of the windows it opens.
    std::deque<std::function<int(QDialog&)>> scripts;
};

// A window of another class is recorded as a failure and gives null, which does not stop the test.
// Each script therefore checks the result and returns Rejected itself.
template <class T>
T* as(QDialog& dialog)
{
    auto* form = qobject_cast<T*>(&dialog);
    EXPECT_NE(form, nullptr) << dialog.metaObject()->className();
    return form;
}

// Ticks the items of the check-list dialog whose captions are given and runs it.
std::function<int(QDialog&)> tick(const QStringList& captions, QStringList* shown = nullptr)
{
    // The captions are copied into the script, but shown is only a pointer, so the list behind it
    // must live until the window has run. It receives every caption offered, ticked or not. A
    // caption that the dialog does not offer is passed over without a failure.
    return [captions, shown](QDialog& dialog) {
        auto* form = as<TSelectListForm>(dialog);
        if (!form) return int(QDialog::Rejected);
        for (int i = 0; i < form->CheckList()->count(); ++i) {
            QListWidgetItem* item = form->CheckList()->item(i);
            if (shown) *shown << item->text();
            if (captions.contains(item->text())) item->setCheckState(Qt::Checked);
        }
        form->ExecuteBtn()->click();
        return form->result();
    };
}

} // namespace

TEST_F(OrderTest, WorkedExamplesOfTheComputation)
{
    const int a = addGoods(QStringLiteral("Стілець"), 100);
    const int b = addGoods(QStringLiteral("Подушка"), 50);
    struct Case {
        const char* name;
        bool useNumber;
        double reduction;
        double number, total, price;
    };
    // The list's discount of 10 applies to both lines: 2 × 90 + 2 × 45 = 270. When the list gives
    // the order its quantity, that is 2 sets at 270 / 2 = 135. A reduction of 20 lowers the total
    // to 250 but not the price, which stays 135. When the list does not give its quantity, the
    // order counts as 1 piece at 270.
    const Case cases[] = {
        {"synchronised list", true, 0, 2, 270, 135},
        {"reduced by 20", true, 20, 2, 250, 135},
        {"no list adds its quantity", false, 0, 1, 270, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = newOrder();
        setOrder(*form, QStringLiteral("Z_SNAME"), QString::fromUtf8(c.name));
        // Set before the lines, so that the recalculation at the end of addLine already works with
        // it.
        setOrder(*form, ListColumn(1, "USE_NUMBER"), c.useNumber ? -1 : 0);
        addLine(*form, 1, a, 2);
        addLine(*form, 1, b, 2, 10);   // the current line's discount is the list's
        // The pair is the reduction and the debt. It is applied after the lines, when the total it
        // lowers is known.
        if (c.reduction != 0) orders::ApplyReductionTotals(*form->Order(), {c.reduction, 0});
        const int key = save(*form, QStringLiteral("TOVAR"), a);
        // The list's own four figures are the same in all cases: neither the reduction nor the
        // quantity switch reaches them, only the order's Z_ figures below.
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOVAR1_TOTAL")).toDouble(), 270);
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOVAR1_NUMBER")).toDouble(), 2);
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOVAR1_DISCOUNT")).toDouble(), 10);
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOVAR1_PRICE")).toDouble(), 135);
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_NUMBER")).toDouble(), c.number);
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOTAL")).toDouble(), c.total);
        EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_PRICE")).toDouble(), c.price);
        // Both lines took the list's discount and are stored under the order.
        EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"),
                        QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1 AND TT_DISCOUNT=10").arg(key)),
                  2);
        // The totals record shows the list as its grid does.
        data::MemDataSet* totals = form->Totals();
        // One record for each of the order's five lists. The first, which was given no name here,
        // shows under its default one.
        ASSERT_EQ(totals->recordCount(), 5);
        totals->first();
        EXPECT_EQ(totals->asString(QStringLiteral("Name")), QStringLiteral("Список 1"));
        EXPECT_DOUBLE_EQ(totals->asFloat(QStringLiteral("Total")), 270);
        // Its figures read as every other grid's money does.
        QAbstractItemModel* model = form->TotalsPanel()->Model();
        ASSERT_NE(model, nullptr);
        // (two decimals, whichever separator the session's number format takes)
        const auto money = [model](int column, int amount) {
            // The text is read through the model, as the grid would show it, and the pattern
            // covers all of it: 135 must appear as 135.00 or 135,00, with no currency sign or
            // further digits. On a mismatch the text shown goes into the failure message.
            const QString shown = model->index(0, column).data().toString();
            return QRegularExpression(QStringLiteral("^%1[.,]00$").arg(amount)).match(shown).hasMatch()
                       ? testing::AssertionSuccess()
                       : testing::AssertionFailure() << shown.toStdString();
        };
        EXPECT_TRUE(money(2, 135));
        EXPECT_TRUE(money(4, 270));
    }
}

TEST_F(OrderTest, FindPercentGivesTheDiscountOfATargetPrice)
{
    const int item = addGoods(QStringLiteral("Шафа"), 200);
    auto form = newOrder();
    addLine(*form, 1, item, 1);
    // The enabled state is refreshed by hand, as the test reads it without any user action in
    // between.
    core::UpdateActions(form.get());
    ASSERT_TRUE(form->FindPercentAction(1)->isEnabled());
    struct Case {
        const char* name;
        bool answered;
        QString typed;
        double discount;
        QString offered;   // the list's price as the screen writes it
    };
    // The cases share one form and depend on their order: each is offered the price the one before
    // it left. 150 of 200 is a discount of 25 %, and 190.5 of 200 is 100 × (1 - 190.5 / 200) =
    // 4.75 %. The cancelled cases repeat the discount already reached and show which price was
    // offered.
    const Case cases[] = {
        {"target 150", true, QStringLiteral("150"), 25, QStringLiteral("200")},
        {"cancelled: the price stays", false, QString(), 25, QStringLiteral("150")},
        {"typed with a comma", true, QStringLiteral("190,5"), 4.75, QStringLiteral("150")},
        {"a price with a fraction is offered with a comma", false, QString(), 4.75, QStringLiteral("190,5")},
    };
    // The member takes the current default locale before the constructor body replaces it, and the
    // destructor puts it back however the test ends. Without that the comma would stay the decimal
    // separator for the tests that follow.
    struct UkrainianScreen {
        QLocale machine;
        UkrainianScreen() { QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine)); }
        ~UkrainianScreen() { QLocale::setDefault(machine); }
    } screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString offered;
        // value arrives holding the offered price and leaves holding the typed one. A cancelled
        // question also overwrites it, with an empty string, so the form has to go by the returned
        // answer and not by the text.
        core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& value) {
            EXPECT_EQ(caption, QStringLiteral("Нова ціна"));
            EXPECT_EQ(prompt, QStringLiteral("Введіть потрібну ціну"));
            offered = value;
            value = c.typed;
            return c.answered;
        });
        form->FindDiscountForPrice(1);
        EXPECT_EQ(offered, c.offered);
        // Compared with a tolerance, since 4.75 comes out of a division and need not be exact in
        // binary.
        EXPECT_NEAR(form->List(1)->asFloat(QStringLiteral("TT_DISCOUNT")), c.discount, 1e-9);
        EXPECT_NEAR(form->Order()->asFloat(ListColumn(1, "PRICE")), 200 * (1 - c.discount / 100), 1e-9);
    }
    // The last answerer refers to variables of the loop that no longer exist, so it is taken out
    // before anything else can ask a question.
    core::setQueryAnswerer({});
}

TEST_F(OrderTest, TheDocumentLineTakesTheOrdersPriceAndQuantity)
{
    const int part = addGoods(QStringLiteral("Деталь"), 120);
    int templateKey = 0;
    const int item = addTemplateItem(QStringLiteral("Виріб"), templateKey, [&](TTovarZakazForm& f) { addLine(f, 1, part, 2); });
    struct Case {
        const char* name;
        QString withVat;
        double price;
    };
    // The order has 2 pieces worth 240, so 120 each, and the document's VAT is 20 %. If catalogue
    // prices include VAT, the line gets the price without it, 120 / 1.2 = 100; otherwise 120 goes
    // over unchanged.
    const Case cases[] = {
        {"catalogue prices with VAT", QStringLiteral("-1"), 100},
        {"catalogue prices without VAT", QStringLiteral("0"), 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed before the form is opened, which is when the form receives the settings.
        settings.setValue(QStringLiteral("Товари: Ціна в довіднику з ПДВ"), c.withVat);
        auto lines = documentLines();
        auto form = newOrder(false, lines.get(), 20);
        form->ApplyTemplate(templateKey);
        EXPECT_DOUBLE_EQ(form->Order()->asFloat(QStringLiteral("Z_TOTAL")), 240);
        EXPECT_DOUBLE_EQ(form->Order()->asFloat(QStringLiteral("Z_NUMBER")), 2);
        // No print template yet: refused, nothing put into the document.
        EXPECT_FALSE(form->ApplyOrder());
        EXPECT_TRUE(lines->isEmpty());
        setOrder(*form, QStringLiteral("Z_SHABLON_ID"), shablon);
        ASSERT_TRUE(form->ApplyOrder());
        ASSERT_EQ(lines->recordCount(), 1);
        EXPECT_EQ(lines->asInteger(QStringLiteral("TT_TOVAR_ID")), item);
        EXPECT_DOUBLE_EQ(lines->asFloat(QStringLiteral("TT_PRICE")), c.price);
        EXPECT_DOUBLE_EQ(lines->asFloat(QStringLiteral("TT_PRICE0")), c.price);
        EXPECT_DOUBLE_EQ(lines->asFloat(QStringLiteral("TT_NUMBER")), 2);
        EXPECT_EQ(lines->asInteger(QStringLiteral("TT_IS_ZAKAZ")), -1);
        EXPECT_EQ(lines->asString(QStringLiteral("TT_CURRENCY")), QStringLiteral("UAH"));
        // Again on the same goods item: the line is changed in place.
        lines->edit();
        // A key set by hand marks the line. If the second ApplyOrder removed the line and added
        // another, the count would still be 1, but this key would be gone.
        lines->setValue(QStringLiteral("TT_KEY_ID"), 4242);
        lines->post();
        ASSERT_TRUE(form->ApplyOrder());
        ASSERT_EQ(lines->recordCount(), 1);
        EXPECT_EQ(lines->asInteger(QStringLiteral("TT_KEY_ID")), 4242);
    }
    // This also covers the two refusals above for want of a print template: they bring up no
    // message, unlike the refusal below.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // A goods item that is gone: refused with its message, the item cleared.
    auto lines = documentLines();
    auto form = newOrder(false, lines.get());
    form->ApplyTemplate(templateKey);
    setOrder(*form, QStringLiteral("Z_SHABLON_ID"), shablon);
    // Set after ApplyTemplate, which fills Z_TOVAR_ID with the template's own goods item and would
    // overwrite it. The print template is filled in as well, so that the goods item is the only
    // reason left to refuse.
    setOrder(*form, QStringLiteral("Z_TOVAR_ID"), 999999);
    EXPECT_FALSE(form->ApplyOrder());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не знайдено відповідний товар до замовлення!")});
    EXPECT_TRUE(form->Order()->isNull(QStringLiteral("Z_TOVAR_ID")));
    EXPECT_TRUE(lines->isEmpty());
}

TEST_F(OrderTest, ATemplateAppliedKeepsMatchingLinesAndTheOrdersOwnDiscountByAmount)
{
    const int chair = addGoods(QStringLiteral("Стілець"), 100);
    const int table = addGoods(QStringLiteral("Стіл"), 300);
    const int lamp = addGoods(QStringLiteral("Лампа"), 40);
    int templateKey = 0;
    // The template's list 2 holds 4 chairs at 100 and a table at 300, 700 in all.
    const int item = addTemplateItem(QStringLiteral("Кухня"), templateKey, [&](TTovarZakazForm& f) {
        setOrder(f, ListColumn(2, "GRP_NAME"), QStringLiteral("Меблі"));
        addLine(f, 2, chair, 4);
        addLine(f, 2, table, 1);
    });
    // A document order with its own chair line and a lamp, and a discount by amount.
    auto lines = documentLines();
    auto first = newOrder(false, lines.get());
    // The chair is in the template too, with another quantity; the lamp is not. Together with the
    // table, which only the template has, this gives one line to keep, one to drop and one to add.
    addLine(*first, 2, chair, 9);
    addLine(*first, 2, lamp, 1);
    orders::ApplyReductionTotals(*first->Order(), {20, 5});
    const int orderKey = save(*first, QStringLiteral("DOC_TOVAR"), 555);
    // The key is read before the template is applied, to tell afterwards whether the chair line
    // was kept or replaced by a new one.
    const int chairLine = value(QStringLiteral("SELECT TT_KEY_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE='ZAKAZ2' AND "
                                               "TT_DOC_ID=:P1 AND TT_TOVAR_ID=:P2"),
                                {orderKey, chair})
                              .toInt();
    ASSERT_GT(chairLine, 0);

    // The order is opened again from the database, so its lines come with the keys they were
    // stored under.
    auto form = openOrder(orderKey, lines.get());
    form->ApplyTemplate(templateKey);
    data::MemDataSet* order = form->Order();
    // The name and the goods item come from the template, and Z_ZAKAZ_DEF_ID records which
    // template it was. The order's own key, its mark as no template, and its reduction and debt
    // must stay: without the key the save below would not reach the same order.
    EXPECT_EQ(order->asString(QStringLiteral("Z_SNAME")), QStringLiteral("Кухня"));
    EXPECT_EQ(order->asInteger(QStringLiteral("Z_TOVAR_ID")), item);
    EXPECT_EQ(order->asInteger(QStringLiteral("Z_ZAKAZ_DEF_ID")), templateKey);
    EXPECT_EQ(order->asInteger(QStringLiteral("Z_KEY_ID")), orderKey);
    EXPECT_EQ(order->asInteger(QStringLiteral("Z_IS_TEMPLATE")), 0);
    EXPECT_DOUBLE_EQ(order->asFloat(QStringLiteral("Z_REDUCTION")), 20);
    EXPECT_DOUBLE_EQ(order->asFloat(QStringLiteral("Z_REDUCTION_DEBT")), 5);
    // Tabs count from 0 and lists from 1, so tab 1 belongs to list 2, whose group name came with
    // the template.
    EXPECT_EQ(form->Pages()->tabText(1), QStringLiteral("Меблі"));
    save(*form, QStringLiteral("DOC_TOVAR"), 555);
    // The chair line kept its key and took the template's quantity; the table came in, the
    // lamp went.
    const QString where = QStringLiteral("TT_DOC_TABLE='ZAKAZ2' AND TT_DOC_ID=%1").arg(orderKey);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), where), 2);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TT_NUMBER FROM DOC_TOVAR WHERE TT_KEY_ID=:P1"), {chairLine}).toDouble(), 4);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), where + QStringLiteral(" AND TT_TOVAR_ID=%1").arg(table)), 1);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), where + QStringLiteral(" AND TT_TOVAR_ID=%1").arg(lamp)), 0);
    // 4 × 100 + 300 less 20.
    EXPECT_DOUBLE_EQ(orderValue(orderKey, QStringLiteral("Z_TOTAL")).toDouble(), 680);
    // The template keeps its own lines.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ2' AND TT_DOC_ID=%1").arg(templateKey)), 2);
    // A key that finds no order applies nothing.
    form->ApplyTemplate(987654);
    EXPECT_EQ(form->Order()->asString(QStringLiteral("Z_SNAME")), QStringLiteral("Кухня"));
}

TEST_F(OrderTest, AddingTemplateGoodsGivesListOneTheOrdersDiscountAndQuantityOnce)
{
    const int board = addGoods(QStringLiteral("Дошка"), 100);
    int templateKey = 0;
    addTemplateItem(QStringLiteral("Полиця"), templateKey, [&](TTovarZakazForm& f) { addLine(f, 1, board, 1); });
    const int other = ++nextKey;
    const int made = ++nextKey;
    // Written straight into the table without any lines, so every line found under it later was
    // put there by AddGoodsToOrders.
    insert(QStringLiteral("ZAKAZ"),
           {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_ZAKAZ_DEF_ID"), QStringLiteral("Z_DISCOUNT"), QStringLiteral("Z_NUMBER")},
           {made, templateKey, 10.0, 3.0});
    // An order linked to a different template, which must be left alone.
    insert(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_ZAKAZ_DEF_ID")}, {other, templateKey + 1000});
    auto form = openOrder(templateKey);
    core::UpdateActions(form.get());
    ASSERT_TRUE(form->SaveTovarToAllZakazAction->isEnabled());
    QStringList shown;
    scripts.push_back(tick({QStringLiteral("Список 1")}, &shown));
    ASSERT_TRUE(form->AddGoodsToOrders());
    // All five lists are offered, though the template has goods only in the first.
    EXPECT_EQ(shown.size(), 5);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Додано товарів: 1.")});
    const QString where = QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(made);
    ASSERT_EQ(count(QStringLiteral("DOC_TOVAR"), where), 1);
    // The board costs 100 in the template; the order's discount of 10 % makes it 90, and the
    // order's quantity of 3 takes the place of the template's 1.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TT_PRICE FROM DOC_TOVAR WHERE ") + where).toDouble(), 90);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TT_DISCOUNT FROM DOC_TOVAR WHERE ") + where).toDouble(), 10);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TT_NUMBER FROM DOC_TOVAR WHERE ") + where).toDouble(), 3);
    // No list is named in the condition, so a line in any of the five would be counted.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_ID=%1").arg(other)), 0);
    // Only what is missing is added.
    messages->clear();
    scripts.push_back(tick({QStringLiteral("Список 1")}));
    ASSERT_TRUE(form->AddGoodsToOrders());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Додано товарів: 0.")});
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), where), 1);
}

TEST_F(OrderTest, UpdatingDocumentsSetsTheTickedFieldsOfEveryOrderOfTheTemplate)
{
    // The size is asserted first because the reads below need the entries to exist. The captions
    // matter beyond display: the scripts tick fields by them.
    ASSERT_EQ(orders::TemplateFields().size(), 65);
    EXPECT_EQ(orders::TemplateFields().at(5).caption, QStringLiteral("П1 - назва"));
    EXPECT_EQ(orders::TemplateFields().last().caption, QStringLiteral("Список 5 - префікс"));
    EXPECT_EQ(orders::TemplateFields().last().column, QStringLiteral("Z_TOVAR5_PREFIX"));
    int templateKey = 0;
    // setValue can be called directly: addTemplateItem has already set the name through setOrder,
    // so the record is open for editing.
    addTemplateItem(QStringLiteral("Набір"), templateKey, [](TTovarZakazForm& f) {
        f.Order()->setValue(QStringLiteral("Z_P1_NAME"), QStringLiteral("Колір"));
    });
    const int o1 = ++nextKey, o2 = ++nextKey, o3 = ++nextKey;
    for (int k : {o1, o2})
        insert(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_ZAKAZ_DEF_ID"), QStringLiteral("Z_SNAME")},
               {k, templateKey, QStringLiteral("Старе")});
    // The same old name but no link to the template, so it must keep its name.
    insert(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_SNAME")}, {o3, QStringLiteral("Старе")});
    auto form = openOrder(templateKey);
    // The value as the window holds it, saved or not.
    setOrder(*form, QStringLiteral("Z_SNAME"), QStringLiteral("Набір 2"));
    // The first ticked field carries a value changed in the window and never saved, the second one
    // stored with the template. Both have to reach the linked orders.
    scripts.push_back(tick({QStringLiteral("Коротка назва"), QStringLiteral("П1 - назва")}));
    ASSERT_TRUE(form->UpdateOrdersFromTemplate());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оновлено замовлень: 2.")});
    for (int k : {o1, o2}) {
        EXPECT_EQ(orderValue(k, QStringLiteral("Z_SNAME")).toString(), QStringLiteral("Набір 2"));
        EXPECT_EQ(orderValue(k, QStringLiteral("Z_P1_NAME")).toString(), QStringLiteral("Колір"));
    }
    EXPECT_EQ(orderValue(o3, QStringLiteral("Z_SNAME")).toString(), QStringLiteral("Старе"));
}

TEST_F(OrderTest, TheDiscountByAmountCountsActiveEntriesAndDebtInTheOrderCurrency)
{
    const int item = addGoods(QStringLiteral("Послуга"), 5000);
    // One USD is 40 UAH today. An entry stores the inverse, 1 / 40 = 0.025, and its amount is
    // divided by that rate: 50 USD give 50 / 0.025 = 2000 UAH.
    insert(QStringLiteral("KURS"),
           {QStringLiteral("K_KEY_ID"), QStringLiteral("K_DDATE"), QStringLiteral("K_KURS"), QStringLiteral("K_CURRENCY")},
           {++nextKey, QDateTime(QDate::currentDate(), QTime()), 40.0, QStringLiteral("USD/UAH")});
    td1->ReadTransaction().commitRetaining();
    auto form = newOrder();
    addLine(*form, 1, item, 1);
    struct Entry {
        double total;
        const char* currency;
        int type;
    };
    // Each entry through the editor: a new entry in the order currency gets the rate 1; a
    // foreign one the stored rate.
    const auto entry = [this](Entry e) {
        // The entry is copied into the script, as the braces it is passed in are gone by the time
        // the window opens.
        return [this, e](QDialog& dialog) {
            auto* editor = as<TTovarZakazVipEditForm>(dialog);
            if (!editor) return int(QDialog::Rejected);
            data::MemDataSet* ds = form_entries;
            EXPECT_EQ(ds->asInteger(QStringLiteral("ZR_TYPE_ID")), orders::kReductionActive);
            EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("ZR_RATE")), 1);
            EXPECT_EQ(ds->value(QStringLiteral("ZR_DDATE")).toDateTime().date(), QDate::currentDate());
            // The amount is set before the currency, so the switch to USD has to bring the
            // converted amount up to date with the new rate.
            ds->setValue(QStringLiteral("ZR_TOTAL"), e.total);
            ds->setValue(QStringLiteral("ZR_CURRENCY"), QString::fromLatin1(e.currency));
            ds->setValue(QStringLiteral("ZR_TYPE_ID"), e.type);
            editor->SaveEntry();
            return editor->result();
        };
    };
    form_entries = form->Entries();
    QString label;
    // This script runs first and stays open while its four AddEntry calls each open an editor,
    // which takes the next of the four scripts queued below.
    scripts.push_back([&](QDialog& dialog) {
        auto* details = as<TTovarZakazVipForm>(dialog);
        if (!details) return int(QDialog::Rejected);
        for (int i = 0; i < 4; ++i) details->AddEntry();
        label = details->LabelText();
        details->SaveTotals();
        return details->result();
    });
    scripts.push_back(entry({100, "UAH", orders::kReductionActive}));
    scripts.push_back(entry({50, "USD", orders::kReductionActive}));
    scripts.push_back(entry({30, "UAH", orders::kReductionDebt}));
    scripts.push_back(entry({500, "UAH", -2503}));
    form->EditReduction();
    // Active entries make the reduction, 100 + 2000 = 2100, and the debt entry the 30. The entry
    // of 500 with type -2503 counts in neither sum.
    EXPECT_EQ(label, orders::ReductionLabel(QStringLiteral("UAH"), {2100, 30}));
    // The wording is also checked literally, since the line above only compares the label with the
    // function that builds such labels.
    EXPECT_TRUE(label.startsWith(QStringLiteral("Всього UAH: 2100")) && label.contains(QStringLiteral("; Борг: 30")))
        << label.toStdString();
    data::MemDataSet* entries = form->Entries();
    ASSERT_EQ(entries->recordCount(), 4);
    ASSERT_TRUE(entries->locate(QStringLiteral("ZR_CURRENCY"), QStringLiteral("USD")));
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_RATE")), 0.025);
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_TOTAL_RATED")), 2000);
    EXPECT_EQ(entries->asString(QStringLiteral("TP_SNAME")), QStringLiteral("Активний"));
    // Only the reduction is taken off the total; the debt of 30 is kept beside it.
    EXPECT_DOUBLE_EQ(form->Order()->asFloat(QStringLiteral("Z_TOTAL")), 5000 - 2100);
    const int key = save(*form, QStringLiteral("TOVAR"), item);
    EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_REDUCTION")).toDouble(), 2100);
    EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_REDUCTION_DEBT")).toDouble(), 30);
    EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOTAL")).toDouble(), 2900);
    // All four entries are stored, including the one that counts in no sum.
    EXPECT_EQ(count(QStringLiteral("ZAKAZ_R"), QStringLiteral("ZR_ZAKAZ_ID=%1").arg(key)), 4);

    // Cancelled after two more entries: nothing changed.
    scripts.push_back([&](QDialog& dialog) {
        auto* details = as<TTovarZakazVipForm>(dialog);
        if (!details) return int(QDialog::Rejected);
        details->AddEntry();
        details->AddEntry();
        // Both editors have accepted their entries by now, so this shows that cancelling the outer
        // window takes back what was saved in the inner ones.
        details->reject();
        return details->result();
    });
    scripts.push_back(entry({1, "UAH", orders::kReductionActive}));
    scripts.push_back(entry({2, "UAH", orders::kReductionActive}));
    form->EditReduction();
    EXPECT_EQ(form->Entries()->recordCount(), 4);
    EXPECT_DOUBLE_EQ(form->Order()->asFloat(QStringLiteral("Z_REDUCTION")), 2100);

    // Zero sums clear the columns: without the debt entry, then with only the pledge.
    struct Step {
        const char* name;
        QList<int> removedTypes;
        bool reductionNull, debtNull;
        QString label;
    };
    // The steps build on each other. Removing the debt leaves the reduction at 2100 and empties
    // its own column; removing the active entries as well leaves just the entry of 500. A sum of
    // zero is stored as null, not as 0.
    const Step steps[] = {
        {"debt deleted", {orders::kReductionDebt}, false, true, orders::ReductionLabel(QStringLiteral("UAH"), {2100, 0})},
        {"only the pledge", {orders::kReductionActive}, true, true, orders::ReductionLabel(QStringLiteral("UAH"), {0, 0})},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        messages->answer(core::mrYes);
        scripts.push_back([&](QDialog& dialog) {
            auto* details = as<TTovarZakazVipForm>(dialog);
            if (!details) return int(QDialog::Rejected);
            data::MemDataSet* ds = form->Entries();
            for (int type : s.removedTypes)
                while (ds->locate(QStringLiteral("ZR_TYPE_ID"), type)) details->DeleteEntry();
            label = details->LabelText();
            details->SaveTotals();
            return details->result();
        });
        form->EditReduction();
        EXPECT_EQ(label, s.label);
        EXPECT_EQ(form->Order()->isNull(QStringLiteral("Z_REDUCTION")), s.reductionNull);
        EXPECT_EQ(form->Order()->isNull(QStringLiteral("Z_REDUCTION_DEBT")), s.debtNull);
    }
    EXPECT_DOUBLE_EQ(form->Order()->asFloat(QStringLiteral("Z_TOTAL")), 5000);
    // The same form saves the same order again, so key still finds it. Emptied columns and deleted
    // entries must reach the database too: of the four rows in ZAKAZ_R one remains.
    save(*form, QStringLiteral("TOVAR"), item);
    EXPECT_TRUE(orderValue(key, QStringLiteral("Z_REDUCTION")).isNull());
    EXPECT_TRUE(orderValue(key, QStringLiteral("Z_REDUCTION_DEBT")).isNull());
    EXPECT_EQ(count(QStringLiteral("ZAKAZ_R"), QStringLiteral("ZR_ZAKAZ_ID=%1").arg(key)), 1);
}

TEST_F(OrderTest, TheEntryEditorFetchesRatesAndRefusesAnEntryWithoutOne)
{
    // Two rates for two dates: 40 today gives an entry rate of 0.025, and 50 yesterday gives 0.02.
    // The difference tells which date a rate was fetched for.
    insert(QStringLiteral("KURS"),
           {QStringLiteral("K_KEY_ID"), QStringLiteral("K_DDATE"), QStringLiteral("K_KURS"), QStringLiteral("K_CURRENCY")},
           {++nextKey, QDateTime(QDate::currentDate(), QTime()), 40.0, QStringLiteral("USD/UAH")});
    insert(QStringLiteral("KURS"),
           {QStringLiteral("K_KEY_ID"), QStringLiteral("K_DDATE"), QStringLiteral("K_KURS"), QStringLiteral("K_CURRENCY")},
           {++nextKey, QDateTime(QDate::currentDate().addDays(-1), QTime()), 50.0, QStringLiteral("USD/UAH")});
    td1->ReadTransaction().commitRetaining();
    auto form = newOrder();
    data::MemDataSet* entries = form->Entries();
    entries->append();
    // The editor is used without being run modally, so it needs no script. It reacts to the
    // changes the test makes in the entries' set, as it would to the user's.
    TTovarZakazVipEditForm editor;
    editor.OpenEntry(entries, QStringLiteral("UAH"), form->ReductionTypes(), settings);
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_RATE")), 1);
    // A foreign currency: the rate without a question.
    entries->setValue(QStringLiteral("ZR_CURRENCY"), QStringLiteral("USD"));
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_RATE")), 0.025);
    EXPECT_TRUE(messages->texts().isEmpty());
    entries->setValue(QStringLiteral("ZR_TOTAL"), 10.0);
    // 10 / 0.025 = 400.
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_TOTAL_RATED")), 400);
    // Another date asks; No keeps the rate.
    messages->answer(core::mrNo);
    entries->setValue(QStringLiteral("ZR_DDATE"), QDateTime(QDate::currentDate().addDays(-1), QTime()));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Змінити курс на нову дату?")});
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_RATE")), 0.025);
    messages->answer(core::mrYes);
    // The date went to yesterday although the rate was kept, so it is first moved back to today;
    // setting yesterday again would be no change. Both moves are answered Yes, and the last one
    // fetches 1 / 50 = 0.02, which makes the amount 10 / 0.02 = 500.
    entries->setValue(QStringLiteral("ZR_DDATE"), QDateTime(QDate::currentDate(), QTime()));
    entries->setValue(QStringLiteral("ZR_DDATE"), QDateTime(QDate::currentDate().addDays(-1), QTime()));
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_RATE")), 0.02);
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_TOTAL_RATED")), 500);
    // A rate of 0 leaves the amount in the order currency as it was, and cannot be saved.
    entries->setValue(QStringLiteral("ZR_RATE"), 0.0);
    // The new amount would have to be divided by 0, so the converted one stays at 500 instead of
    // following it.
    entries->setValue(QStringLiteral("ZR_TOTAL"), 20.0);
    EXPECT_DOUBLE_EQ(entries->asFloat(QStringLiteral("ZR_TOTAL_RATED")), 500);
    EXPECT_FALSE(editor.SaveEntry());
    EXPECT_NE(editor.result(), QDialog::Accepted);
    // Drops the entry appended at the start, which was never saved.
    entries->cancel();
}

TEST_F(OrderTest, AnOrderIsBuiltOnAGoodsCardAndSavedWithIt)
{
    const int part = addGoods(QStringLiteral("Ніжка"), 25);
    const int item = addGoods(QStringLiteral("Табурет"), 1, {QStringLiteral("TV_IS_ZAKAZ")}, {-1});
    TTovarForm card;
    card.OpenTovar(nullptr, item, settings);
    core::UpdateActions(&card);
    // The item has the role that allows an order but no order yet, so one can be started and none
    // edited.
    ASSERT_TRUE(card.NewOrderAction->isEnabled());
    EXPECT_FALSE(card.EditOrderAction->isEnabled());
    // Lines added and the window cancelled: nothing stays.
    scripts.push_back([&](QDialog& dialog) {
        auto* order = as<TTovarZakazForm>(dialog);
        if (!order) return int(QDialog::Rejected);
        addLine(*order, 1, part, 4);
        order->reject();
        return order->result();
    });
    card.NewOrderAction->trigger();
    ASSERT_NE(card.OrderPanel(), nullptr);
    // The cancelled window leaves the card with an order that has no lines; the four added in the
    // window are gone.
    EXPECT_TRUE(card.OrderPanel()->List(1)->isEmpty());
    scripts.push_back([&](QDialog& dialog) {
        auto* order = as<TTovarZakazForm>(dialog);
        if (!order) return int(QDialog::Rejected);
        // The name is typed into the field itself, so the path from the control to the order's
        // record is tested as well.
        testsupport::typeText(order->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Табурет"));
        addLine(*order, 1, part, 4);
        order->SaveAction->trigger();
        return order->result();
    });
    // The card already has the order begun above, so it is reopened for editing. trigger does
    // nothing on a disabled action, so this also relies on the action being enabled by now.
    card.EditOrderAction->trigger();
    ASSERT_TRUE(card.SaveTovar());
    // The order is found through its owner, the goods card, which is how a save with the card must
    // have linked it.
    const int key = value(QStringLiteral("SELECT Z_KEY_ID FROM ZAKAZ WHERE Z_MASTER_TABLE='TOVAR' AND Z_MASTER_ID=:P1"), {item})
                        .toInt();
    ASSERT_GT(key, 0);
    EXPECT_EQ(orderValue(key, QStringLiteral("Z_TOVAR_ID")).toInt(), item);
    EXPECT_EQ(orderValue(key, QStringLiteral("Z_IS_TEMPLATE")).toInt(), -1);
    // 4 × 25 = 100.
    EXPECT_DOUBLE_EQ(orderValue(key, QStringLiteral("Z_TOTAL")).toDouble(), 100);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(key)), 1);

    // A copy stores a copy of the order and leaves the first as it was.
    EXPECT_EQ(count(QStringLiteral("ZAKAZ"), QStringLiteral("Z_MASTER_TABLE='TOVAR'")), 1);
    TTovarForm copy;
    copy.OpenTovar(nullptr, item, settings);
    // The card opened on the stool becomes a new one here and takes the order along; the new name
    // tells it from the first.
    copy.InitNewTovar();
    copy.Record()->setValue(QStringLiteral("TV_SNAME"), QStringLiteral("Табурет 2"));
    ASSERT_TRUE(copy.SaveTovar());
    EXPECT_EQ(count(QStringLiteral("ZAKAZ"), QStringLiteral("Z_MASTER_TABLE='TOVAR'")), 2);
    const int copyKey =
        value(QStringLiteral("SELECT Z_KEY_ID FROM ZAKAZ WHERE Z_MASTER_TABLE='TOVAR' AND Z_MASTER_ID=:P1"), {copy.Key()}).toInt();
    // The copied order must point to the new goods item, not to the one it was copied from. Each
    // order then has its own line: the copy gained one and the first did not lose its own.
    EXPECT_EQ(orderValue(copyKey, QStringLiteral("Z_TOVAR_ID")).toInt(), copy.Key());
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(copyKey)), 1);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(key)), 1);
}
