// The goods picker opened from a small act made for the test, the way a document's goods
// panel opens it: the worked example of prices, discount, VAT and totals; the stock and
// parameter checks with their messages; currency rates the user leaves out; formulas.
#include "GoodsFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "directories/goods/GoodsRules.h"
#include "directories/goods/ListTovarForm.h"
#include "directories/goods/TovarForm.h"
#include "directories/goods/TovarSelectForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QApplication>
#include <QtTest/QTest>

#include <functional>

using testsupport::pressKey;
using testsupport::retypeText;

namespace {

// An act of own firm 101 with its goods lines, in an edit session as its editor keeps it.
class TestAct {
public:
    // The session runs two queries, the act as dataset 0 and its goods lines as dataset 1, and
    // both are opened with key 0. The order of the SQL list, the parameter names and the values
    // must match, since Master() and Lines() pick their dataset by that index.
    explicit TestAct(QObject* owner) : m_session(new TClientDS(owner))
    {
        m_session->OpenTables(
            D1->Database(), D1->ReadTransaction(),
            TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM ACT WHERE A_KEY_ID=:A_KEY_ID"),
                                   QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:TT_DOC_TABLE AND "
                                                  "TT_DOC_ID=:TT_DOC_ID ORDER BY TT_KEY_ID")),
            TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")}),
            TClientDS::MakeRows2({QStringLiteral("0")}, {QStringLiteral("ACT"), QStringLiteral("0")}));
        // One act row is appended and posted before a picker opens, because AddGoods later calls
        // edit() on the master to write the totals. The firm 101 is the same one AddGoods hands to
        // the picker, so stock checks and the act speak of one firm.
        Master()->append();
        Master()->setValue(QStringLiteral("A_MF_ID"), 101);
        Master()->setValue(QStringLiteral("A_DDATE"), QDate::currentDate());
        Master()->post();
    }
    data::MemDataSet* Master() const { return m_session->ClientDataSet(0); }
    data::MemDataSet* Lines() const { return m_session->ClientDataSet(1); }
    // The goods panel's "Додати": the picker over the lines, then the totals.
    void AddGoods(const core::SettingsList& settings, bool incoming = false, int priceType = 1,
                  const QString& currency = QStringLiteral("UAH"), const QString& docTable = QString())
    {
        // This call returns only after the modal runner has closed the picker, so by then the
        // lines hold whatever the steps added. The 20 is the VAT rate in per cent and must equal
        // the 20 given to CalcGoodsTotals below, or the picker's sums and the act's totals would
        // differ.
        D1->ShowTovarSelect(*Lines(), currency, QDate::currentDate(), 0, priceType, 0, incoming, 101, 20, 0, settings,
                            docTable);
        // The totals are written into the master's fields, so the row has to be in edit mode first
        // and posted afterwards. This happens whether or not the picker added a line.
        Master()->edit();
        TD1::CalcGoodsTotals(QStringLiteral("A_TOTAL"), QStringLiteral("A_TOTAL_NET"), 20, 0, QStringLiteral("A_VAT"),
                             QStringLiteral("A_NR"), false, false, *Master(), *Lines(), settings);
        Master()->post();
    }

private:
    // Created with the owner given to the constructor and not deleted here, so that owner must
    // outlive every use of Master() and Lines().
    TClientDS* m_session;
};

// Fixture for the picker tests. It adds one act per test to what GoodsTest sets up, and drives the
// picker by installing a modal runner: the dialog is handed to the test's steps instead of waiting
// for a user, and the lines are checked after it has closed.
class GoodsPickerTest : public testsupport::GoodsTest {
protected:
    void SetUp() override
    {
        GoodsTest::SetUp();
        // The act opens its tables through D1, so the base set-up has to come first.
        act = std::make_unique<TestAct>(&owner);
    }
    void TearDown() override
    {
        act.reset();
        // The rate editor opener is a static hook that outlives a test. The one set in the
        // currency test captures a local counter by reference, so it must be cleared before
        // another test could call it.
        TD2::SetRateEditorOpener({});
        GoodsTest::TearDown();
    }
    // The picker runs with the goods item current and the user's steps done.
    void pickWith(int goods, const std::function<void(TTovarSelectForm&)>& steps, bool incoming = false,
                  int priceType = 1, const QString& currency = QStringLiteral("UAH"), const QString& docTable = QString())
    {
        // The runner works synchronously inside AddGoods, which is why capturing the parameters by
        // reference is sound. A dialog of another type is rejected at once, so the steps see
        // nothing but a picker.
        core::setModalRunner([&](QDialog& dialog) {
            auto* picker = dynamic_cast<TTovarSelectForm*>(&dialog);
            if (!picker) return int(QDialog::Rejected);
            // A failed search is recorded but does not stop the run, so later failures in the same
            // test may only follow from this one.
            EXPECT_TRUE(picker->GoodsList()->LocateRecord(QStringLiteral("TV_KEY_ID"), goods));
            steps(*picker);
            // Accepted is returned whatever the steps did. Lines reach the document through the
            // add button inside the steps, so a refused line is seen in the line count and not in
            // the dialog's result.
            return int(QDialog::Accepted);
        });
        act->AddGoods(settings, incoming, priceType, currency, docTable);
        // Removed at once, because the lambda refers to this call's parameters, which are gone
        // after the return.
        core::setModalRunner({});
    }
    // Types text as a user does and confirms it with Enter. A combo box gets its text set and then
    // retyped in its inner line edit, so that the edit sees real typing. A control of another kind
    // would only receive the Enter key.
    static void enter(QWidget* control, const QString& text)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(control)) retypeText(edit, text);
        else if (auto* box = qobject_cast<QComboBox*>(control)) {
            box->setEditText(text);
            if (box->lineEdit()) retypeText(box->lineEdit(), text);
        }
        // Enter posts the working record, which recalculates.
        pressKey(control, Qt::Key_Return);
    }
    static double field(TTovarSelectForm& picker, const char* name)
    {
        // Reads the picker's working record, not the widget, so tests compare unformatted numbers.
        // A value typed without Enter may not be there yet, which is why the tests type through
        // enter().
        return picker.FilterCDS()->asFloat(QString::fromLatin1(name));
    }
    int lineCount() const { return act->Lines()->recordCount(); }

    // Declared before the act and so destroyed after it: members go in reverse order, and the
    // act's session was given this object as its owner.
    QObject owner;
    std::unique_ptr<TestAct> act;
};

} // namespace

TEST_F(GoodsPickerTest, TheWorkedExampleFromCataloguePriceWithVatToTheDocumentsTotals)
{
    // Here -1 switches the option on: the catalogue price is taken to include VAT. The goods' 120
    // is then divided by 1.2, and the picker starts from 100.
    settings.setValue(QStringLiteral("Товари: Ціна в довіднику з ПДВ"), QStringLiteral("-1"));
    const int goods = addGoods(QStringLiteral("Стіл"), 120);
    pickWith(goods, [&](TTovarSelectForm& picker) {
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Вибір товару з каталогу"));
        EXPECT_TRUE(picker.PriceButton(1)->isChecked());
        // 120 with VAT 20 % in the catalogue is 100 without it.
        EXPECT_NEAR(field(picker, "DocPrice0"), 100, 1e-9);
        // The discount works on the price without VAT: 100 less 10 % is 90. With a quantity of 3
        // the net is 270, VAT at 20 % is 54 and the total 324.
        enter(picker.findChild<QComboBox*>(QStringLiteral("DiscountCB")), QStringLiteral("10"));
        EXPECT_NEAR(field(picker, "DocPrice"), 90, 1e-9);
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("3"));
        EXPECT_NEAR(field(picker, "TotalNet"), 270, 1e-9);
        EXPECT_NEAR(field(picker, "VAT"), 54, 1e-9);
        EXPECT_NEAR(field(picker, "Total"), 324, 1e-9);
        EXPECT_TRUE(picker.findChild<QLabel*>(QStringLiteral("TotalText"))->text().startsWith(QStringLiteral("324")));
        // A real click gives no result to check, unlike AddBtnClick() in the other tests, so
        // success shows in the reset quantity here and in the line count below.
        picker.findChild<QPushButton*>(QStringLiteral("AddBtn"))->click();
        // Ready for the next item.
        EXPECT_NEAR(field(picker, "Number"), 1, 1e-9);
    });
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    ASSERT_EQ(lineCount(), 1);
    data::MemDataSet& line = *act->Lines();
    line.first();
    EXPECT_EQ(line.asInteger(QStringLiteral("TT_TOVAR_ID")), goods);
    EXPECT_EQ(line.asString(QStringLiteral("TT_SNAME")), QStringLiteral("Стіл"));
    // The line keeps both prices: the one before the discount (100) and the one after it (90),
    // with the discount of 10 between them. All three are without VAT.
    EXPECT_NEAR(line.asFloat(QStringLiteral("TT_PRICE0")), 100, 1e-9);
    EXPECT_NEAR(line.asFloat(QStringLiteral("TT_DISCOUNT")), 10, 1e-9);
    EXPECT_NEAR(line.asFloat(QStringLiteral("TT_PRICE")), 90, 1e-9);
    EXPECT_NEAR(line.asFloat(QStringLiteral("TT_NUMBER")), 3, 1e-9);
    EXPECT_EQ(line.asString(QStringLiteral("TT_CURRENCY")), QStringLiteral("UAH"));
    // These come from CalcGoodsTotals, which ran over the lines after the picker closed. They must
    // match the sums the picker showed for its only line: 270, 54 and 324.
    EXPECT_NEAR(act->Master()->asFloat(QStringLiteral("A_TOTAL_NET")), 270, 1e-9);
    EXPECT_NEAR(act->Master()->asFloat(QStringLiteral("A_VAT")), 54, 1e-9);
    EXPECT_NEAR(act->Master()->asFloat(QStringLiteral("A_TOTAL")), 324, 1e-9);
}

// The sums the picker shows are the line's as the document keeps them: 10 x 123,45 less 5 %
// is 1172,775 before rounding, 1407,33 with VAT, of which 234,56 is VAT and 1172,77 the net;
// 3 x 45,67 at 7 % is 146,60, not 146,6007.
TEST_F(GoodsPickerTest, TheShownSumsAreTheLinesInKopecksAndAddUp)
{
    const int desk = addGoods(QStringLiteral("Стіл письмовий"), 123.45);
    // The paper carries a VAT rate of its own. With TV_LOCAL_TAXES set to -1 its 7 % replaces the
    // document's 20 %, so 137.01 net gives 9.5907, kept as 9.59. The desk has no such fields and
    // is taxed at 20 %.
    const int paper = addGoods(QStringLiteral("Папір офісний"), 45.67, {QStringLiteral("TV_LOCAL_TAXES"),
                                                                        QStringLiteral("TV_VAT_VAL")},
                               {-1, 7.0});
    // Each case holds the goods, the typed texts, the three sums expected and the digits of the
    // total as shown. In both, net and VAT add up to the total exactly: 1172.77 + 234.56 = 1407.33
    // and 137.01 + 9.59 = 146.60.
    const struct {
        int goods;
        const char* discount;
        const char* number;
        double net, vat, total;
        const char* shown;
    } cases[] = {{desk, "5", "10", 1172.77, 234.56, 1407.33, "140733"}, {paper, "0", "3", 137.01, 9.59, 146.6, "14660"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        pickWith(c.goods, [&](TTovarSelectForm& picker) {
            enter(picker.findChild<QComboBox*>(QStringLiteral("DiscountCB")), QString::fromLatin1(c.discount));
            enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QString::fromLatin1(c.number));
            // The comparison allows only a few units in the last binary place, so an unrounded
            // 1172.775 fails here. A looser tolerance would let a half kopeck through, and the
            // three sums might then not add up.
            EXPECT_DOUBLE_EQ(field(picker, "TotalNet"), c.net);
            EXPECT_DOUBLE_EQ(field(picker, "VAT"), c.vat);
            EXPECT_DOUBLE_EQ(field(picker, "Total"), c.total);
            // The digits shown, whatever the locale's separators: two decimals, no more.
            QString shown;
            // Only digits are kept, so 1407,33 becomes 140733 with whatever separators or currency
            // text surround it. A third decimal would make the string longer and fail the
            // comparison.
            for (QChar ch : picker.findChild<QLabel*>(QStringLiteral("TotalText"))->text())
                if (ch.isDigit()) shown += ch;
            EXPECT_EQ(shown, QString::fromLatin1(c.shown));
            EXPECT_TRUE(picker.AddBtnClick());
        });
    }
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(GoodsPickerTest, ATypedPriceIsTheLinesPriceAndTheDocumentKeepsItAsTyped)
{
    // The chair has a catalogue price to be discounted and the service has none, which takes the
    // other path: with a price of 0 there is nothing a discount could be reckoned from.
    const int chair = addGoods(QStringLiteral("Стілець"), 2.48);
    const int service = addGoods(QStringLiteral("Монтаж"), 0);
    pickWith(chair, [&](TTovarSelectForm& picker) {
        EXPECT_EQ(field(picker, "DocPrice0"), 2.48);
        enter(picker.findChild<TDBEdit*>(QStringLiteral("PriceDBEdit")), QStringLiteral("1,32"));
        // The discount follows the typed price; the quantity typed next leaves the price alone.
        EXPECT_NEAR(field(picker, "DocDiscount"), (2.48 - 1.32) / 2.48 * 100, 1e-9);
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("3"));
        // Compared exactly on purpose. If the quantity made the picker work the price out again
        // from a rounded discount, 46.77 % off 2.48 would give 1.320104 instead of the typed 1.32.
        EXPECT_EQ(field(picker, "DocPrice"), 1.32);
        EXPECT_NEAR(field(picker, "TotalNet"), 3.96, 1e-9);
        EXPECT_TRUE(picker.AddBtnClick());
    });
    pickWith(service, [&](TTovarSelectForm& picker) {
        // Without a catalogue price the start price is the typed one.
        enter(picker.findChild<TDBEdit*>(QStringLiteral("PriceDBEdit")), QStringLiteral("7,25"));
        // The typed 7.25 becomes the start price as well as the price, so the discount stays 0 and
        // no division by a zero catalogue price is needed.
        EXPECT_EQ(field(picker, "DocPrice0"), 7.25);
        EXPECT_EQ(field(picker, "DocDiscount"), 0);
        EXPECT_TRUE(picker.AddBtnClick());
    });
    ASSERT_EQ(lineCount(), 2);
    data::MemDataSet& line = *act->Lines();
    // Both lists follow the order of adding and are compared without tolerance. The nets are 3 x
    // 1.32 = 3.96 and 7.25 for the service, whose quantity was left at its starting 1.
    QList<double> prices, nets;
    for (line.first(); !line.eof(); line.next()) {
        prices << line.asFloat(QStringLiteral("TT_PRICE"));
        nets << line.asFloat(QStringLiteral("TT_TOTAL_NET"));
    }
    EXPECT_EQ(prices, (QList<double>{1.32, 7.25}));
    EXPECT_EQ(nets, (QList<double>{3.96, 7.25}));
}

TEST_F(GoodsPickerTest, AQuantityBeyondTheOwnFirmsStockIsRefusedWhenTheFirmControlsIt)
{
    // The ban on issuing goods needs this setting as well as the firm's own flag. The update after
    // it turns on the firm's stock control and turns off the general one, so a refusal in this
    // test can only come from the firm's check.
    settings.setValue(QStringLiteral("Товари: заборонити видачу склад 0"), QStringLiteral("-1"));
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SKLAD_CONTROL=-1, M_SKLADALL_CONTROL=0 WHERE M_KEY_ID=101"));
    const int goods = addGoods(QStringLiteral("Стіл"), 50);
    const int in = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    // A receipt of 2 is all the stock there is. The limit is inclusive: 3 is refused and 2 passes.
    addLine(QStringLiteral("PRIHODIN"), in, goods, 2);
    // The answer given to the message decides the outcome: with OK the line is refused, while
    // Ignore, set further down, lets the same kind of line in.
    messages->answer(core::mrOk);
    pickWith(goods, [&](TTovarSelectForm& picker) {
        EXPECT_NEAR(field(picker, "PresentMyFirmSklad"), 2, 1e-9);
        EXPECT_EQ(picker.findChild<QGroupBox*>(QStringLiteral("StockGB"))->title(), QStringLiteral("Склад 'Альфа-25'"));
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("3"));
        EXPECT_FALSE(picker.AddBtnClick());
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("2"));
        EXPECT_TRUE(picker.AddBtnClick());
    });
    // Exactly one message is expected although two attempts were made: the second, for 2, must
    // pass without a word.
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вибраний товар відсутній на складі фірми 'Альфа-25' згідно прибуткових документів!")});
    ASSERT_EQ(lineCount(), 1);
    act->Lines()->first();
    EXPECT_NEAR(act->Lines()->asFloat(QStringLiteral("TT_NUMBER")), 2, 1e-9);
    // Ignore lets the line through all the same.
    messages->clear();
    messages->answer(core::mrIgnore);
    pickWith(goods, [&](TTovarSelectForm& picker) {
        // The quantity 5 is above the stock of 2, so the line gets in only because of the Ignore
        // answer, and the count rises from 1 to 2.
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("5"));
        EXPECT_TRUE(picker.AddBtnClick());
    });
    EXPECT_EQ(lineCount(), 2);
}

// A negative quantity or price is refused at its field for a document that moves the stock (a
// receipt takes −5 no more than a waybill), naming the field; any other document takes the line,
// its save asking whether to keep it.
TEST_F(GoodsPickerTest, ANegativeQuantityOrPriceIsRefusedAtItsFieldWhereStockMoves)
{
    const int goods = addGoods(QStringLiteral("Папір"), 50);
    // Each case names the document table, whether it is incoming, the field typed into, the text
    // and whether the line must be added. Receipt and waybill refuse a negative value; the invoice
    // SCHET accepts the same kinds of input.
    const struct {
        const char* table;
        bool incoming;
        const char* box;
        const char* typed;
        bool added;
    } cases[] = {
        {"PRIHODIN", true, "NumberDBEdit", "-5", false},
        {"RASHOD", false, "NumberDBEdit", "-5", false},
        {"RASHOD", false, "Price0DBEdit", "-10", false},
        {"SCHET", false, "NumberDBEdit", "-2", true},
        {"SCHET", false, "Price0DBEdit", "-10", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.table), QLatin1String(c.box), QLatin1String(c.typed)).toStdString());
        messages->clear();
        // The act is shared by all the cases and keeps the lines of earlier ones, so the count is
        // compared with its value before the case and not with a fixed number.
        const int before = lineCount();
        QString focused;
        pickWith(goods,
                 [&](TTovarSelectForm& picker) {
                     auto* box = picker.findChild<QWidget*>(QString::fromLatin1(c.box));
                     // An ASSERT in a lambda leaves only the lambda. The rest of the case still
                     // runs, which is harmless here because the checks after it do not use the
                     // box.
                     ASSERT_NE(box, nullptr);
                     enter(box, QString::fromLatin1(c.typed));
                     EXPECT_EQ(picker.AddBtnClick(), c.added);
                     // The focus has to be read inside the steps, while the picker exists. Only
                     // the name is kept, to be compared after the dialog is gone.
                     if (picker.focusWidget()) focused = picker.focusWidget()->objectName();
                 },
                 c.incoming, c.incoming ? 0 : 1, QStringLiteral("UAH"), QString::fromLatin1(c.table));
        EXPECT_EQ(lineCount(), before + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(messages->texts().size(), 1);
        // Wrapping the name in QByteArray makes this a comparison of text; two plain char pointers
        // would be compared by address.
        const QString caption = QByteArray(c.box) == "NumberDBEdit" ? QStringLiteral("Кількість") : QStringLiteral("Ціна 0");
        // Only the start of the message is fixed: the field's caption and the value as typed. The
        // explanation after the colon may be reworded without breaking the test.
        EXPECT_TRUE(messages->texts().constFirst().startsWith(QStringLiteral("У полі «") + caption + QStringLiteral("» стоїть «") +
                                                              QString::fromLatin1(c.typed) + QStringLiteral("»: ")))
            << messages->texts().constFirst().toStdString();
        EXPECT_EQ(focused, QString::fromLatin1(c.box));
    }
}

// The general stock under its control: a line that takes more than is available is refused,
// naming the goods and what there is; the lines the document already holds of it count; no
// "Ignore" lets it through. A document that takes no stock (a tax invoice) is only warned.
TEST_F(GoodsPickerTest, UnderGeneralStockControlALineBeyondTheStockIsRefusedNamingWhatThereIs)
{
    settings.setValue(QStringLiteral("Товари: заборонити видачу склад 0"), QStringLiteral("-1"));
    // The reverse of the firm's stock test: the firm's own control is off and the general one is
    // on, so only the check of the whole stock can refuse.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SKLAD_CONTROL=0, M_SKLADALL_CONTROL=-1 WHERE M_KEY_ID=101"));
    const int goods = addGoods(QStringLiteral("Стіл"), 50);
    const int in = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    addLine(QStringLiteral("PRIHODIN"), in, goods, 2);
    messages->answer(core::mrIgnore);   // offered or not, it is no way through
    const QString refusal = QStringLiteral("Вибраний товар відсутній на загальному складі!\r\n");
    // The steps depend on their order, because they share one act with a stock of 2. Asking 3 is
    // short by 1; taking 2 uses up the stock; asking 1 more makes 3 in the document and is short
    // by 1 again. An empty told means that no message may appear.
    const struct {
        const char* quantity;
        bool added;
        const char* told;
    } steps[] = {
        {"3", false, "«Стіл»: на складі 2, вільно від резервів 2, не вистачає 1."},
        {"2", true, nullptr},
        // The 2 in the document already count.
        {"1", false, "«Стіл»: на складі 2, вільно від резервів 2, не вистачає 1."},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.quantity);
        messages->clear();
        const int before = lineCount();
        pickWith(goods, [&](TTovarSelectForm& picker) {
            enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QString::fromLatin1(step.quantity));
            EXPECT_EQ(picker.AddBtnClick(), step.added);
        });
        // A refused step must leave the lines as they were, so the act ends with the single line
        // of 2.
        EXPECT_EQ(lineCount(), before + (step.added ? 1 : 0));
        EXPECT_EQ(messages->texts(), step.told ? QStringList{refusal + QString::fromUtf8(step.told)} : QStringList());
    }
    // A tax invoice takes nothing from the stock: its picker warns, and "Ignore" adds.
    messages->clear();
    core::setModalRunner([&](QDialog& dialog) {
        auto* picker = dynamic_cast<TTovarSelectForm*>(&dialog);
        if (!picker) return int(QDialog::Rejected);
        EXPECT_TRUE(picker->GoodsList()->LocateRecord(QStringLiteral("TV_KEY_ID"), goods));
        enter(picker->findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("5"));
        EXPECT_TRUE(picker->AddBtnClick());
        return int(QDialog::Accepted);
    });
    // The picker is opened directly and not through AddGoods, so the act's totals are not
    // recalculated. The table name NALOG alone changes the rule: the message comes without the
    // line of figures, and the quantity of 5 is still added.
    D1->ShowTovarSelect(*act->Lines(), QStringLiteral("UAH"), QDate::currentDate(), 0, 1, 0, false, 101, 20, 0, settings,
                        QStringLiteral("NALOG"));
    core::setModalRunner({});
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вибраний товар відсутній на загальному складі!")});
}

// A service is never on stock: with both stock controls on it is neither shown short nor
// refused, and the stock its documents would have made stays nothing.
TEST_F(GoodsPickerTest, AServiceIsNeverShortOfStock)
{
    settings.setValue(QStringLiteral("Товари: заборонити видачу склад 0"), QStringLiteral("-1"));
    // Both controls are on and the goods have no receipt at all, so ordinary goods in this place
    // would be refused. Only the kind "service" explains why the line passes.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SKLAD_CONTROL=-1, M_SKLADALL_CONTROL=-1 WHERE M_KEY_ID=101"));
    const int service =
        addGoods(QStringLiteral("Монтаж"), 50, {QStringLiteral("TV_KIND")}, {QStringLiteral("service")});
    // An active invoice with 4 units of the service is stored before the picker opens. The stock
    // value must stay 0 after it, so documents do not drive a service's stock below nothing.
    const int invoice = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"), {QStringLiteral("S_ACTIVE")}, {-1});
    addLine(QStringLiteral("SCHET"), invoice, service, 4);
    EXPECT_DOUBLE_EQ(goodsValue(service, QStringLiteral("TV_SKLAD_PRESENT")).toDouble(), 0);
    pickWith(service, [&](TTovarSelectForm& picker) {
        // Red text would mark goods that are short. The colour is checked as well as the refusal,
        // because the display could warn even where adding is allowed.
        EXPECT_NE(picker.findChild<QLabel*>(QStringLiteral("PresentText"))->palette().color(QPalette::WindowText),
                  QColor(Qt::red));
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("3"));
        EXPECT_TRUE(picker.AddBtnClick());
    });
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(lineCount(), 1);
}

TEST_F(GoodsPickerTest, RangesOfNumbersCountTheirOverlap)
{
    // A row holds the first and last number of a stored range as text; start and end bound the
    // range asked for.
    struct Case {
        QList<goods::ParamRow> rows;
        qint64 start, end;
        double count;
    };
    // Both ends count, so 1 .. 100 against 90 .. 110 gives 90 .. 100, which is 11. Rows are
    // counted one by one and not merged: the third case is 11 plus 16 for 95 .. 110, together 27.
    // A first number that is not a number counts as 0 here: 0 .. 3 gives 4.
    const Case cases[] = {
        {{{QStringLiteral("1"), QStringLiteral("100")}}, 90, 110, 11},
        {{{QStringLiteral("0"), QStringLiteral("10")}}, 0, 5, 6},
        {{{QStringLiteral("1"), QStringLiteral("100")}, {QStringLiteral("95"), QStringLiteral("120")}}, 90, 110, 27},
        {{{QStringLiteral("x"), QStringLiteral("3")}}, 0, 10, 4},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(goods::CountParamMatches(c.rows, true, c.start, c.end), c.count);
    // Without ranges the rows themselves are counted: two rows give 2, even with empty texts.
    EXPECT_DOUBLE_EQ(goods::CountParamMatches({{}, {}}, false, 0, 0), 2);

    // In the picker: numbers 1 .. 100 came in; 90 .. 110 share 11 of them.
    const int goods = addGoods(QStringLiteral("Квиток"), 5,
                               {QStringLiteral("TV_CONTROL_P1"), QStringLiteral("TV_CONTROL_P2"), QStringLiteral("TV_P1_NAME"),
                                QStringLiteral("TV_P2_NAME")},
                               {1, 2, QStringLiteral("Від"), QStringLiteral("До")});
    const int in = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    addLine(QStringLiteral("PRIHODIN"), in, goods, 100, {QStringLiteral("TT_P_NUM1"), QStringLiteral("TT_P_NUM2")},
            {QStringLiteral("1"), QStringLiteral("100")});
    // Cancel at the question about numbers already in stock keeps the line out, so the count stays
    // 0 below.
    messages->answer(core::mrCancel);
    // The picker is opened for an incoming document, where the check looks for numbers that are
    // there already. For an outgoing one, further down, it looks for numbers that are lacking.
    pickWith(goods, [&](TTovarSelectForm& picker) {
        picker.ParamEdit(1)->setEditText(QStringLiteral("90"));
        picker.ParamEdit(2)->setEditText(QStringLiteral("110"));
        EXPECT_FALSE(picker.AddBtnClick());
    }, true, 0);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На складі вже є товар із діапазону \"90\" - \"110\"\r\n"
                                                            "Кількість співпадаючих номерів: 11")});
    EXPECT_EQ(lineCount(), 0);

    // Selling: 95 .. 100 went out, 5 of 90 .. 110 are left for a quantity of 21.
    const int out = addDocument(QStringLiteral("RASHOD"), QStringLiteral("R_"));
    // Of the 11 numbers that came in within 90 .. 110, the 6 from 95 to 100 are now gone, which
    // leaves 5.
    addLine(QStringLiteral("RASHOD"), out, goods, 6, {QStringLiteral("TT_P_NUM1"), QStringLiteral("TT_P_NUM2")},
            {QStringLiteral("95"), QStringLiteral("100")});
    messages->clear();
    pickWith(goods, [&](TTovarSelectForm& picker) {
        picker.ParamEdit(1)->setEditText(QStringLiteral("90"));
        picker.ParamEdit(2)->setEditText(QStringLiteral("110"));
        // The quantity 21 is the full length of 90 .. 110 with both ends. Against the 5 left, the
        // message must report 16 missing.
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("21"));
        EXPECT_FALSE(picker.AddBtnClick());
    });
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На складі недостатньо товару із діапазону \"90\" - \"110\"\r\n"
                                                            "Наявна кількість: 5. Не вистачає: 16")});
    // A range that starts at 0 is checked like any other.
    messages->clear();
    pickWith(goods, [&](TTovarSelectForm& picker) {
        picker.ParamEdit(1)->setEditText(QStringLiteral("0"));
        picker.ParamEdit(2)->setEditText(QStringLiteral("3"));
        // The range 0 .. 3 has four numbers, but the stock starts at 1, so 1, 2 and 3 are there
        // and one is missing. A start of 0 treated as "not filled in" would skip the check and add
        // the line.
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("4"));
        EXPECT_FALSE(picker.AddBtnClick());
    });
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На складі недостатньо товару із діапазону \"0\" - \"3\"\r\n"
                                                            "Наявна кількість: 3. Не вистачає: 1")});
}

TEST_F(GoodsPickerTest, SingleValuesCountLinesAndNameTheirValue)
{
    // Only the first control parameter is set, so the value is a single number and not the start
    // of a range. The check then counts document lines with that value instead of overlapping
    // numbers.
    const int goods = addGoods(QStringLiteral("Ноутбук"), 500, {QStringLiteral("TV_CONTROL_P1"), QStringLiteral("TV_P1_NAME")},
                               {1, QStringLiteral("Серійний номер")});
    const int in = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    // Two lines in, whatever their quantities, and one out: 1 is left.
    addLine(QStringLiteral("PRIHODIN"), in, goods, 5, {QStringLiteral("TT_P_NUM1")}, {QStringLiteral("15")});
    addLine(QStringLiteral("PRIHODIN"), in, goods, 7, {QStringLiteral("TT_P_NUM1")}, {QStringLiteral("15")});
    // An act takes goods out just as a waybill does, so its line is subtracted from the two
    // receipt lines.
    const int out = addDocument(QStringLiteral("ACT"), QStringLiteral("A_"));
    addLine(QStringLiteral("ACT"), out, goods, 1, {QStringLiteral("TT_P_NUM1")}, {QStringLiteral("15")});
    messages->answer(core::mrCancel);
    pickWith(goods, [&](TTovarSelectForm& picker) {
        picker.ParamEdit(1)->setEditText(QStringLiteral("15"));
        // Two units are asked for and one is left, so the message reports 1 there and 1 missing.
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("2"));
        EXPECT_FALSE(picker.AddBtnClick());
        // A value that is no whole number is told plainly.
        picker.ParamEdit(1)->setEditText(QStringLiteral("15,5"));
        EXPECT_FALSE(picker.AddBtnClick());
        // One unit of the one left passes and keeps its controlled value.
        picker.ParamEdit(1)->setEditText(QStringLiteral("15"));
        enter(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit")), QStringLiteral("1"));
        EXPECT_TRUE(picker.AddBtnClick());
        // A value never taken in is not in stock.
        picker.ParamEdit(1)->setEditText(QStringLiteral("16"));
        EXPECT_FALSE(picker.AddBtnClick());
    });
    // The three refusals in their order. The attempt that passed, between the second and the
    // third, must leave no message.
    EXPECT_EQ(messages->texts(),
              (QStringList{QStringLiteral("На складі недостатньо товару із значенням параметру \"15\"\r\nНаявна кількість: "
                                          "1. Не вистачає: 1"),
                           QStringLiteral("Параметр \"Серійний номер\" повинен мати ціле числове значення: він "
                                          "використовується у контролі складу, а значення \"15,5\" не є цілим числом."),
                           QStringLiteral("На складі немає товар із значенням параметру \"16\"")}));
    ASSERT_EQ(lineCount(), 1);
    act->Lines()->first();
    // The value is stored twice: TT_P_NUM1 is the controlled number that the stock check looks up,
    // and TT_P1 is the parameter as entered. Without the first, later checks would not count this
    // line.
    EXPECT_EQ(act->Lines()->asString(QStringLiteral("TT_P_NUM1")), QStringLiteral("15"));
    EXPECT_EQ(act->Lines()->asString(QStringLiteral("TT_P1")), QStringLiteral("15"));
}

TEST_F(GoodsPickerTest, ARangeWithoutItsFirstParameterIsRefused)
{
    // The control fields 0 and 3 give a range an end, in parameter 3, but no parameter for its
    // start. The start is then taken as 2147483647, the largest 32-bit integer, so the end of 7
    // lies below it and the range is refused.
    const int goods = addGoods(QStringLiteral("Квиток"), 5,
                               {QStringLiteral("TV_CONTROL_P1"), QStringLiteral("TV_CONTROL_P2"), QStringLiteral("TV_P3_NAME")},
                               {0, 3, QStringLiteral("Номер")});
    pickWith(goods, [&](TTovarSelectForm& picker) {
        picker.ParamEdit(3)->setEditText(QStringLiteral("7"));
        EXPECT_FALSE(picker.AddBtnClick());
    });
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірно заданий діапазон: 2147483647 - 7\r\nПерше число "
                                                            "повинно бути меншим за друге")});
    EXPECT_EQ(lineCount(), 0);
}

TEST_F(GoodsPickerTest, ARateTheUserLeavesOutCancelsTheLine)
{
    const int goods = addGoods(QStringLiteral("Імпорт"), 10, {QStringLiteral("TV_CURRENCY")}, {QStringLiteral("USD")});
    int asked = 0;
    // Returning false stands for a user who closes the rate editor without giving a rate. The
    // counter shows how often the picker asked.
    TD2::SetRateEditorOpener([&](const QString&, const QString&, const QDate&, const core::SettingsList&) {
        ++asked;
        return false;
    });
    pickWith(goods, [&](TTovarSelectForm& picker) {
        // Without a rate the price is shown as 0, not as the unconverted 10 dollars, and adding is
        // refused.
        EXPECT_NEAR(field(picker, "DocPrice0"), 0, 1e-12);
        EXPECT_FALSE(picker.AddBtnClick());
    });
    // Two requests in all, for standing on the goods and then trying to add them. Only one message
    // comes of it, the one that names the missing rate and its date.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не задано курс USD/UAH на ") +
                                             QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                                             QStringLiteral(". Товар не додано.")});
    EXPECT_EQ(lineCount(), 0);
    // With a rate stored the price converts.
    insert(QStringLiteral("KURS"), {QStringLiteral("K_DDATE"), QStringLiteral("K_CURRENCY"), QStringLiteral("K_KURS")},
           {QDate::currentDate(), QStringLiteral("USD/UAH"), 40.0});
    messages->clear();
    pickWith(goods, [&](TTovarSelectForm& picker) {
        EXPECT_NEAR(field(picker, "DocPrice0"), 400, 1e-9);
        EXPECT_TRUE(picker.AddBtnClick());
    });
    EXPECT_EQ(lineCount(), 1);
}

TEST_F(GoodsPickerTest, FormulasGiveTheLinesQuantityAndPrice)
{
    // The quantity comes from the first parameter and the price from the incoming price of 4. The
    // catalogue price of 10 is set so that a line which ignored the price formula would be
    // noticed.
    const int goods = addGoods(QStringLiteral("Дошка"), 10,
                               {QStringLiteral("TV_P1_NAME"), QStringLiteral("TV_FORMULA_NUMBER"), QStringLiteral("TV_FORMULA_PRICE"),
                                QStringLiteral("TV_INPRICE")},
                               {QStringLiteral("Довжина"), QStringLiteral("[P1] * 2"), QStringLiteral("[INPRICE]+1"), 4.0});
    pickWith(goods, [&](TTovarSelectForm& picker) {
        // Quantity and price are results of formulas here, so their fields are disabled and the
        // test types only the parameter.
        EXPECT_FALSE(picker.findChild<TDBEdit*>(QStringLiteral("NumberDBEdit"))->isEnabled());
        EXPECT_FALSE(picker.findChild<TDBEdit*>(QStringLiteral("Price0DBEdit"))->isEnabled());
        // A word cannot go into a formula: the line is refused with a message, and no quantity is
        // guessed.
        picker.ParamEdit(1)->setEditText(QStringLiteral("дві"));
        EXPECT_FALSE(picker.AddBtnClick());
        // A decimal comma is the user's; the formula gets the number.
        picker.ParamEdit(1)->setEditText(QStringLiteral("2,5"));
        EXPECT_TRUE(picker.AddBtnClick());
    });
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Параметр повинен мати числове значення, він використовується у формулі.")});
    ASSERT_EQ(lineCount(), 1);
    act->Lines()->first();
    // 2.5 x 2 gives a quantity of 5, and the incoming price 4 + 1 gives a base price of 5 as well.
    EXPECT_NEAR(act->Lines()->asFloat(QStringLiteral("TT_NUMBER")), 5, 1e-9);
    // The price formula gives the base price; the document's totals then take the price
    // from it.
    EXPECT_NEAR(act->Lines()->asFloat(QStringLiteral("TT_PRICE0")), 5, 1e-9);
    EXPECT_NEAR(act->Lines()->asFloat(QStringLiteral("TT_PRICE")), 5, 1e-9);
    EXPECT_NEAR(act->Lines()->asFloat(QStringLiteral("TT_INPRICE")), 4, 1e-9);
    // The parameter keeps the user's text with its comma; only the copy that goes into the formula
    // is turned into a number.
    EXPECT_EQ(act->Lines()->asString(QStringLiteral("TT_P1")), QStringLiteral("2,5"));
}

TEST_F(GoodsPickerTest, PriceTypesShownAndRequiredParametersAndZeroSums)
{
    // Price 1 is 0 and price 2 is 7, while price 3 is not set at all. That gives one choice with a
    // zero sum, one that can be sold and one that cannot be picked.
    const int goods = addGoods(QStringLiteral("Стіл"), 0,
                               {QStringLiteral("TV_PRICE2"), QStringLiteral("TV_INPRICE"), QStringLiteral("TV_P2_NAME")},
                               {7.0, 3.0, QStringLiteral("Колір")});
    settings.setValue(QStringLiteral("Настройки: дозволяти нульову суму товару"), QStringLiteral("0"));
    pickWith(goods, [&](TTovarSelectForm& picker) {
        EXPECT_TRUE(picker.PriceButton(1)->isEnabled());
        EXPECT_TRUE(picker.PriceButton(2)->isEnabled());
        EXPECT_FALSE(picker.PriceButton(3)->isEnabled());
        // isVisibleTo() asks whether the button would show if the picker did. The picker is not
        // shown in this test, so isVisible() would be false for every button and prove nothing.
        EXPECT_FALSE(picker.PriceButton(0)->isVisibleTo(&picker));
        // A zero sum is refused here.
        EXPECT_FALSE(picker.AddBtnClick());
        picker.PriceButton(2)->click();
        EXPECT_NEAR(field(picker, "DocPrice0"), 7, 1e-9);
        // The colour has a caption: it must be filled.
        EXPECT_FALSE(picker.AddBtnClick());
        picker.ParamEdit(2)->setEditText(QStringLiteral("білий"));
        EXPECT_TRUE(picker.AddBtnClick());
    }, false, 3);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Не вибраний товар! Виберіть потрібний и вкажіть ціну та кількість")});
    ASSERT_EQ(lineCount(), 1);
    // Incoming documents see the incoming price only.
    pickWith(goods, [&](TTovarSelectForm& picker) {
        // The picker opens with price type 4, yet an incoming document stands on the incoming
        // price, button 0, and starts from 3.
        EXPECT_TRUE(picker.PriceButton(0)->isChecked());
        EXPECT_FALSE(picker.PriceButton(1)->isVisibleTo(&picker));
        EXPECT_NEAR(field(picker, "DocPrice0"), 3, 1e-9);
    }, true, 4);
}

// Goods made with "Новий товар" in the picker: the picker stands on them and shows their
// saved prices at once, and the line taken from them has the catalogue price.
TEST_F(GoodsPickerTest, GoodsMadeInThePickerShowAndGiveTheirPricesAtOnce)
{
    // A second item in the list, so that standing on the new goods is a real change of row and not
    // the only possibility.
    addGoods(QStringLiteral("Стілець"), 5);
    // These are filled in while the picker exists and checked after it has closed. The start price
    // of -1 and the false flag make the test fail if the runner never reaches the picker.
    QString priceShown, listedPrice;
    double startPrice = -1;
    bool added = false;
    // One runner serves two dialogs, nested: the picker comes in first, and its "new goods" action
    // opens the card, which enters the same lambda again. pickWith cannot be used, because it
    // rejects everything but a picker.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* card = dynamic_cast<TTovarForm*>(&dialog)) {
            dialog.show();
            // Each field is left after typing, as a user moving on would do, so the text does not
            // stay an unfinished edit when the card is saved.
            const auto enterCard = [card](const char* name, const QString& text) {
                auto* edit = card->findChild<TDBEdit*>(QString::fromLatin1(name));
                retypeText(edit, text);
                leave(edit);
            };
            enterCard("SNameDBEdit", QStringLiteral("Шафа"));
            enterCard("Price1DBEdit", QStringLiteral("150"));
            enterCard("Price2DBEdit", QStringLiteral("140"));
            card->SaveBtnClick();
            EXPECT_EQ(card->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
            dialog.hide();
            // The card's own result is passed on, so a failed save is not reported to the picker
            // as a success.
            return card->result();
        }
        auto* picker = dynamic_cast<TTovarSelectForm*>(&dialog);
        if (!picker) return int(QDialog::Rejected);
        picker->show();
        // trigger() comes back only after the nested card has closed. The events still waiting are
        // then processed, so that any queued update of the list and labels is done before they are
        // read.
        testsupport::findAction(picker->GoodsList(), QStringLiteral("NewTovarAction"))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(picker->GoodsList()->ListQuery()->field(QStringLiteral("TV_SNAME")).asString(), QStringLiteral("Шафа"));
        priceShown = picker->findChild<QLabel*>(QStringLiteral("Price1Text"))->text();
        QTableView* grid = picker->GoodsList()->Panel()->Grid();
        const QModelIndex current = grid->currentIndex();
        // The column is found by its field name, so the test does not depend on the order of the
        // columns. The cell is read besides the label and the working record, because the grid
        // could still show an old price.
        const int priceColumn = picker->GoodsList()->Panel()->Model()->columnOfField(QStringLiteral("TV_PRICE1"));
        listedPrice = grid->model()->index(current.row(), priceColumn).data().toString();
        startPrice = field(*picker, "DocPrice0");
        added = picker->AddBtnClick();
        picker->hide();
        return int(QDialog::Accepted);
    });
    act->AddGoods(settings, false, 1, QStringLiteral("UAH"));
    core::setModalRunner({});
    EXPECT_TRUE(priceShown.startsWith(QStringLiteral("150"))) << priceShown.toStdString();
    EXPECT_TRUE(listedPrice.startsWith(QStringLiteral("150"))) << listedPrice.toStdString();
    EXPECT_NEAR(startPrice, 150, 1e-9);
    // Stops here if the line was refused, since the checks of its fields would have no line to
    // read.
    ASSERT_TRUE(added);
    ASSERT_EQ(lineCount(), 1);
    act->Lines()->first();
    EXPECT_EQ(act->Lines()->asString(QStringLiteral("TT_SNAME")), QStringLiteral("Шафа"));
    EXPECT_NEAR(act->Lines()->asFloat(QStringLiteral("TT_PRICE0")), 150, 1e-9);
}


// Three items added in a row as a person adds them, with clicks and keys as the window system
// delivers them: the goods row, the second price, the quantity typed at the place the quantity
// was at first and left with Tab, then "3: Додати". The right-hand panel stays where it is, so
// every quantity lands in the quantity field and every line has its quantity and that price.
// Tab takes the focus on to a parameter to fill (half in sight) or to "3: Додати", not into
// the parameters nobody fills.
TEST_F(GoodsPickerTest, ThePanelStaysWhereItIsSoItemsAddedInARowTakeTheirTypedQuantities)
{
    // The names are in alphabetical order, and the loop relies on grid row 0, 1 and 2 being these
    // goods. Each second price is 1 below the first, so the price in a line tells which button was
    // in force.
    const struct {
        const char* name;
        double price1, price2;
        const char* quantity;
    } goods[] = {{"Олівець", 30, 29, "3"}, {"Папір", 10, 9, "4"}, {"Ручка", 20, 19, "12"}};
    for (const auto& g : goods)
        addGoods(QString::fromUtf8(g.name), g.price1, {QStringLiteral("TV_PRICE2")}, {g.price2});
    // The pen has a parameter to fill: Tab goes from the quantity into it.
    exec(QStringLiteral("UPDATE TOVAR SET TV_P1_NAME='Колір', TV_P1='синій' WHERE TV_SNAME='Ручка'"));
    QList<int> scrolled;
    core::setModalRunner([&](QDialog& dialog) {
        auto* picker = dynamic_cast<TTovarSelectForm*>(&dialog);
        if (!picker) return int(QDialog::Rejected);
        picker->resize(1180, 680);
        picker->show();
        // Typing further down goes to QApplication::focusWidget(), which is null unless one of the
        // application's windows is active.
        QApplication::setActiveWindow(picker);
        QApplication::processEvents();
        auto* scroll = picker->findChild<QScrollArea*>(QStringLiteral("RightScroll"));
        auto* number = picker->findChild<TDBEdit*>(QStringLiteral("NumberDBEdit"));
        QTableView* grid = picker->GoodsList()->Panel()->Grid();
        // As on a screen of 1280 x 1024: the room ends within the first parameter's field.
        QComboBox* first = picker->ParamEdit(1);
        // The middle of the first parameter's field, measured from the top of the visible area.
        // The picker is made lower by what lies below that point: if the area were 600 high and
        // the middle at 500, it would lose 100, and the area would end halfway through the field.
        const int cut = first->mapTo(scroll->viewport(), QPoint(0, first->height() / 2)).y();
        picker->resize(1180, picker->height() - (scroll->viewport()->height() - cut));
        QApplication::processEvents();
        // If everything fitted, nothing could scroll and the test would pass without proving
        // anything.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the panel is taller than its room";
        const int start = scroll->verticalScrollBar()->value();
        // The place of the quantity field on the screen, in the panel's view.
        const QPoint place = number->mapTo(scroll->viewport(), number->rect().center());
        // The place is fixed once, before the loop. Each round uses it again, so a panel that
        // moved would take the click in another widget, and the quantity would go astray.
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                              grid->visualRect(grid->model()->index(row, 3)).center());
            QRadioButton* second = picker->PriceButton(2);
            // The click goes near the left edge, where the round mark is. The middle of a wide
            // button may lie outside its mark and text, where a click does not check it.
            QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(8, second->height() / 2));
            EXPECT_TRUE(second->isChecked());
            // Whatever widget lies at the old place is taken, not the quantity field itself.
            // Aiming at the field directly would succeed even if the panel had moved.
            QWidget* there = scroll->viewport()->childAt(place);
            if (!there) {
                ADD_FAILURE() << "nothing at the quantity's place";
                break;
            }
            const QPoint at = there->mapFrom(scroll->viewport(), place);
            QTest::mouseClick(there, Qt::LeftButton, Qt::NoModifier, at);
            // The double click selects the number already in the field, so the typed digits
            // replace it; otherwise 3 could be joined to the starting 1.
            QTest::mouseDClick(there, Qt::LeftButton, Qt::NoModifier, at);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(goods[row].quantity));
            // Leaving the field with Tab commits the quantity and also moves the focus, and a
            // scroll area may scroll to show the newly focused widget. That is the movement the
            // test watches for.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("AddBtn")), Qt::LeftButton);
            QApplication::processEvents();
            // The shift is taken after the line has been added, since the reset for the next item
            // could move the panel too. Each of the three must be 0.
            scrolled << scroll->verticalScrollBar()->value() - start;
        }
        picker->hide();
        return int(QDialog::Accepted);
    });
    act->AddGoods(settings, false, 1, QStringLiteral("UAH"));
    core::setModalRunner({});
    EXPECT_EQ(scrolled, (QList<int>{0, 0, 0}));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    QStringList added;
    // Name, quantity and price are joined into one text per line, so a quantity that landed in a
    // wrong field or item shows at once in the comparison. The third must read 12 x 19, with both
    // digits typed.
    for (act->Lines()->first(); !act->Lines()->eof(); act->Lines()->next())
        added << QStringLiteral("%1 %2 x %3")
                     .arg(act->Lines()->asString(QStringLiteral("TT_SNAME")))
                     .arg(act->Lines()->asFloat(QStringLiteral("TT_NUMBER")))
                     .arg(act->Lines()->asFloat(QStringLiteral("TT_PRICE")));
    EXPECT_EQ(added, (QStringList{QStringLiteral("Олівець 3 x 29"), QStringLiteral("Папір 4 x 9"),
                                  QStringLiteral("Ручка 12 x 19")}));
}
