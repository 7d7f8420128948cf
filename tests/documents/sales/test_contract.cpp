// The contract over a real database: the payment plan and its worked example, the
// payments' share of the VAT of a contract with a VAT-free line, the computed sums that
// take no typing, the prepayment in percent, the save's payment checks, the rate correction for the debt and
// its undo, the rate check when a document is made from a contract (the invoice at the
// contract's rate, or the warning), a contract opened that changes nothing by itself, a
// statement edited without losing the contract's edits, unreadable settings, the columns
// the database keeps, the forecast of the debt, the activity of "Форма" documents and the
// list's paper status.
#include "SalesDocsFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/contract/ListDogForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTableWidget>
#include <functional>

using sales::TDogForm;
using sales::TListDogForm;
namespace contract = sales::contract;

namespace {

// Drives the contract editor, its list and the contract rules against a real database, checking
// the row in the editor and the stored columns separately. saveContract and addStatement prepare a
// contract and its payments, euroGoods sets the stored rate, and openPeriodList gives the list
// whose actions are run. Dialogs and queries are answered by handlers that must be installed
// before the action that opens them. Several tests change rows by plain SQL, so that what the
// database recomputes by itself can be told from what the editor does.
class ContractTest : public testsupport::SalesDocsTest {
protected:
    // A contract of 10 tables at 100 (1200 with VAT 20 %), rate rate, saved.
    int saveContract(double rate = 1, double vat = 20, double sum1 = 0, int firm = 0)
    {
        // Zero stands for "not given" in two arguments: firm 0 means firmA and sum1 0 means half
        // of the total, so a contract with a first payment of 0 cannot be made here.
        auto form = newDog(firm ? firm : firmA);
        form->show();
        set(*form, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
        set(*form, QStringLiteral("D_VAT_VAL"), vat);
        set(*form, QStringLiteral("D_KURS"), rate);
        // VAT and rate are set before the line goes in, and the first payment after it, because
        // its default is taken from the computed total: 1200 / 2 = 600 at 20 % VAT. With vat 0 the
        // same line comes to 1000.
        addGoodsLine(*form, goods, 10, 100);
        set(*form, QStringLiteral("D_SUM1"), sum1 ? sum1 : form->Header()->asFloat(QStringLiteral("D_TOTAL")) / 2);
        // D_SUM1 was written straight into the row, so the second payment and the parts of both
        // are recomputed here before the save.
        form->CalcTotals();
        EXPECT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        return form->WrittenKey();
    }
    int addStatement(int contract, double total, double rate = 0)
    {
        // The statement is inserted active and not deleted, then linked to the contract. No editor
        // takes part, so a change of the contract's paid sum after this call comes from the
        // database. Rate 0 is stored as NULL, meaning a statement without a rate.
        const int key = ++nextKey;
        exec(QStringLiteral("INSERT INTO VYPISKA (V_KEY_ID, V_NUMBER, V_DDATE, V_TOTAL, V_KURS, V_ACTIVE, V_IS_DELETED, "
                            "V_MF_ID) VALUES (%1, 'В%1', CURRENT_TIMESTAMP, %2, %3, -1, 0, 101)")
                 .arg(key)
                 .arg(total)
                 .arg(rate ? QString::number(rate) : QStringLiteral("NULL")));
        link(QStringLiteral("DOG"), contract, QStringLiteral("VYPISKA"), key);
        return key;
    }
    // Goods priced in EUR, invoiced from the UAH account at today's stored rate.
    void euroGoods(double todayRate)
    {
        exec(QStringLiteral("UPDATE MY_FIRM SET M_TOVAR_CURRENCY='EUR' WHERE M_KEY_ID=101"));
        // Older rates are removed first, so a second call in the same test replaces today's rate
        // instead of adding another for the same day.
        exec(QStringLiteral("DELETE FROM KURS"));
        exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (%1, '%2', 'EUR/UAH', %3)")
                 .arg(++nextKey)
                 .arg(QDate::currentDate().toString(Qt::ISODate))
                 .arg(todayRate));
    }
    std::unique_ptr<TListDogForm> openPeriodList()
    {
        auto list = std::make_unique<TListDogForm>();
        // The two lists pair by position: M_PERIOD_ID is 1, D_DDATE is 01.01.2000, TP_PERIOD_ID is
        // 1 and TP_CATEGORY is DogType. Adding a name without its value would shift the rest.
        list->OpenList(QStringLiteral("Договори: 1"), QStringLiteral("Договори"),
                       {QStringLiteral("M_PERIOD_ID"), QStringLiteral("D_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                        QStringLiteral("TP_CATEGORY")},
                       {QStringLiteral("1"), QStringLiteral("01.01.2000"), QStringLiteral("1"), QStringLiteral("DogType")},
                       {}, {}, settings);
        return list;
    }
};

TEST_F(ContractTest, ThePaymentPlanSplitsBothPaymentsIntoTheirParts)
{
    // The four figures of a part are its sum, net, VAT and profit tax, in that order, and the sum
    // is the other three together: 1250 = 1000 + 200 + 50.
    struct Case {
        const char* label;
        double total, sum1, vat, nr;   // the document's full sum, first payment, VAT and profit tax
        contract::PaymentPart first, second;
    } const cases[] = {
        {"1200 with VAT 20 %, half paid first", 1200, 600, 200, 0, {600, 500, 100, 0}, {600, 500, 100, 0}},
        {"all at once", 1200, 1200, 200, 0, {1200, 1000, 200, 0}, {0, 0, 0, 0}},
        {"a prepayment above the full sum", 1000, 1200, 166.67, 0, {1200, 1000, 200, 0}, {-200, -166.67, -33.33, 0}},
        {"with profit tax", 1250, 1250, 200, 50, {1250, 1000, 200, 50}, {0, 0, 0, 0}},
        {"no goods", 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a 20 % line and a VAT-free one, a third first", 2660, 1000, 360, 0, {1000, 864.66, 135.34, 0},
         {1660, 1435.34, 224.66, 0}},
        {"a VAT half a cent: the second payment takes the rest", 1, 0.5, 0.03, 0, {0.5, 0.48, 0.02, 0},
         {0.5, 0.49, 0.01, 0}},
    };
    for (const Case& c : cases) {
        // The first payment takes VAT in proportion to its share of the total, rounded to cents,
        // and the second takes the remainder instead of being rounded by itself. For 1000 of 2660
        // with 360 VAT the first part is 1000 × 360 / 2660 = 135.34 and the second 360 - 135.34 =
        // 224.66. With VAT 0.03 halved, 0.015 becomes 0.02 and leaves 0.01; rounding both would
        // give 0.04. A total of 0 must yield zeros, not a division by zero.
        const contract::PaymentPlan p = contract::CalcPaymentSums(c.total, c.sum1, c.vat, c.nr, {});
        for (const auto& [got, want, part] : {std::tuple{p.first, c.first, "first"}, std::tuple{p.second, c.second, "second"}}) {
            EXPECT_DOUBLE_EQ(got.sum, want.sum) << c.label << ' ' << part;
            EXPECT_DOUBLE_EQ(got.net, want.net) << c.label << ' ' << part;
            EXPECT_DOUBLE_EQ(got.vat, want.vat) << c.label << ' ' << part;
            EXPECT_DOUBLE_EQ(got.nr, want.nr) << c.label << ' ' << part;
        }
    }
}

// A contract of a 20 % line (2160) and a VAT-free line (500) comes to 2660 with 360 VAT:
// each payment bears its share of those 360, not a flat 20 % of itself, and the two
// payments' VAT add up to the contract's, on screen and as stored.
TEST_F(ContractTest, ThePaymentsOfAContractWithAVatFreeLineBearTheContractsOwnVat)
{
    struct Case {
        const char* label;
        double sum1;
        contract::PaymentPart first, second;
    } const cases[] = {
        {"all at once", 2660, {2660, 2300, 360, 0}, {0, 0, 0, 0}},
        {"half first", 1330, {1330, 1150, 180, 0}, {1330, 1150, 180, 0}},
        {"1000 first", 1000, {1000, 864.66, 135.34, 0}, {1660, 1435.34, 224.66, 0}},
    };
    // A fresh editor for each split, so the first payment of one case cannot influence the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto form = newDog(firmA);
        form->show();
        set(*form, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
        set(*form, QStringLiteral("D_VAT_RATE"), QStringLiteral("+"));
        set(*form, QStringLiteral("D_VAT_VAL"), 20);
        set(*form, QStringLiteral("D_NR_VAL"), 0);
        // 18 × 100 plus 20 % is 2160, of which 360 is VAT.
        addGoodsLine(*form, goods, 18, 100);
        // This line carries tax fields of its own in place of the document's 20 %, so its 5 × 100
        // stays 500 and adds nothing to the VAT.
        addGoodsLine(*form, service, 5, 100,
                     {QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"), QStringLiteral("TT_VAT_VAL"),
                      QStringLiteral("TT_NR_VAL")},
                     {-1, QStringLiteral("-"), 0, 0});
        data::MemDataSet& h = *form->Header();
        // These are ASSERTs because every expected share below is derived from 2660 and 360; with
        // other totals the later failures would only mislead.
        ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_TOTAL")), 2660);
        ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_VAT")), 360);
        set(*form, QStringLiteral("D_SUM1"), c.sum1);
        form->CalcTotals();
        // What "Платіж 1" shows beside it.
        for (const auto& [label, value] : {std::pair{"Sum1NetDBText", c.first.net}, std::pair{"Sum1VatDBText", c.first.vat},
                                           std::pair{"Sum2VatDBText", c.second.vat}})
            EXPECT_EQ(form->findChild<QLabel*>(QString::fromLatin1(label))->text(),
                      core::FormatFloat(QStringLiteral("#,##0.00"), value))
                << label;
        ASSERT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        const int key = form->WrittenKey();
        // Reads the saved column afresh from the database, not from the editor's row, so a figure
        // that is right on screen but written wrongly is caught.
        const auto stored = [&](const char* col) {
            return column(QStringLiteral("DOG"), QString::fromLatin1(col), key).toDouble();
        };
        for (const auto& [got, want, part] :
             {std::tuple{contract::PaymentPart{stored("D_SUM1"), stored("D_SUM1_NET"), stored("D_SUM1_VAT"),
                                                stored("D_SUM1_NR")},
                         c.first, "first"},
              std::tuple{contract::PaymentPart{stored("D_SUM2"), stored("D_SUM2_NET"), stored("D_SUM2_VAT"),
                                                stored("D_SUM2_NR")},
                         c.second, "second"}}) {
            // The tolerance absorbs floating-point noise from the database and the addition, yet
            // is far below a cent, so a rounding slip still fails.
            EXPECT_NEAR(got.sum, want.sum, 1e-9) << part;
            EXPECT_NEAR(got.net, want.net, 1e-9) << part;
            EXPECT_NEAR(got.vat, want.vat, 1e-9) << part;
            EXPECT_NEAR(got.nr, want.nr, 1e-9) << part;
        }
        EXPECT_NEAR(stored("D_SUM1_VAT") + stored("D_SUM2_VAT"), 360, 1e-9);
    }
}

// The full sum is what the goods lines come to and "Платіж 2" its rest after the first
// payment: neither box takes typing, so nothing typed there is shown as if it counted and
// then lost to the next recomputation.
TEST_F(ContractTest, TheFullSumAndTheSecondPaymentTakeNoTyping)
{
    auto form = newDog(firmA);
    form->show();
    addGoodsLine(*form, goods, 10, 100);
    set(*form, QStringLiteral("D_SUM1"), 1000);
    // The first payment of 1000 leaves 1200 - 1000 = 200 for the second. Both expected values
    // differ from the 700 typed below, so text that got through would show.
    form->CalcTotals();
    struct Box {
        const char* name;
        const char* field;
        double computed;
    } const boxes[] = {{"TotalDBE", "D_TOTAL", 1200}, {"Sum2DBE", "D_SUM2", 200}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        auto* box = form->findChild<TDBEdit*>(QString::fromLatin1(b.name));
        ASSERT_TRUE(box);
        testsupport::retypeText(box, QStringLiteral("700"));
        // Leaving the box is what would hand its text to the row, so the values are compared after
        // Tab and not straight after the typing.
        testsupport::pressKey(box, Qt::Key_Tab);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_DOUBLE_EQ(form->Header()->asFloat(QString::fromLatin1(b.field)), b.computed);
    }
}

TEST_F(ContractTest, APrepaymentOfFiftyPercentOf1200Gives600Twice)
{
    auto form = newDog(firmA);
    form->show();
    addGoodsLine(*form, goods, 10, 100);
    data::MemDataSet& h = *form->Header();
    ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_TOTAL")), 1200);
    // The answer is prepared before the click, because PercentsBtnClick asks for the percentage
    // while it runs.
    answerQueries({QStringLiteral("50")});
    form->PercentsBtnClick();
    EXPECT_EQ(*queried, QStringList{QStringLiteral("Запит: Введіть суму передоплати у відсотках")});
    // 50 % of 1200 is 600, and half of the 200 VAT is 100, which leaves 500 net. The click alone
    // fills both payments; CalcTotals is not called here.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1")), 600);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1_NET")), 500);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1_VAT")), 100);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM2")), 600);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM2_NET")), 500);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM2_VAT")), 100);
    // "150" and "abc" are refused and change nothing; Cancel changes nothing.
    answerQueries({QStringLiteral("150")});
    form->PercentsBtnClick();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Невірне число (повинно бути в діапазоні [0-100]) !"));
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1")), 600);
    // A null string plays the part of Cancel, unlike "abc", which is an answer and earns the
    // message about the range.
    answerQueries({QString()});
    form->PercentsBtnClick();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1")), 600);
    answerQueries({QStringLiteral("abc")});
    // With the list cleared, the comparison below shows that "abc" raises exactly one message;
    // otherwise the same text left from "150" would still be there.
    messages->clear();
    form->PercentsBtnClick();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірне число (повинно бути в діапазоні [0-100]) !")});
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1")), 600);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM2")), 600);
    // The answerer is set through a function of core and not on the form, so it is taken off here
    // lest prepared answers reach later queries.
    core::setQueryAnswerer({});
}

// What the editor fills in passes its own save: the first payment carries the whole sum
// while the lines come and go, until the user splits it; then it stays as he typed it.
TEST_F(ContractTest, ANewContractIsSavedAsTheEditorFillsItIn)
{
    auto form = newDog(firmA);
    form->show();
    set(*form, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
    addGoodsLine(*form, goods, 10, 100);
    data::MemDataSet& h = *form->Header();
    // h is held by reference, so each call shows the row as it is then: first payment and its VAT,
    // then the second and its VAT.
    const auto payments = [&h] {
        return QStringLiteral("%1 %2 / %3 %4")
            .arg(h.asFloat(QStringLiteral("D_SUM1")))
            .arg(h.asFloat(QStringLiteral("D_SUM1_VAT")))
            .arg(h.asFloat(QStringLiteral("D_SUM2")))
            .arg(h.asFloat(QStringLiteral("D_SUM2_VAT")));
    };
    EXPECT_EQ(payments(), QStringLiteral("1200 200 / 0 0"));
    // 2 × 50 plus 20 % adds 120, of which 20 is VAT; the first payment grows from 1200 to 1320 and
    // the second stays 0.
    addGoodsLine(*form, service, 2, 50);
    EXPECT_EQ(payments(), QStringLiteral("1320 220 / 0 0"));
    ASSERT_TRUE(save(*form)) << messages->texts().join(u'|').toStdString();
    // A save can succeed and still complain, so silence is checked as well.
    EXPECT_TRUE(messages->texts().isEmpty());
    const int key = form->WrittenKey();
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_SUM1"), key).toDouble(), 1320);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_SUM2"), key).toDouble(), 0);

    auto again = openDog(key);
    again->show();
    auto* sum1 = again->findChild<TDBEdit*>(QStringLiteral("Sum1DBE"));
    ASSERT_NE(sum1, nullptr);
    // The sum is typed into the box and the box left, as a user would do it. No CalcTotals
    // follows, so leaving the box has to work out 1320 - 500 = 820 by itself.
    testsupport::retypeText(sum1, QStringLiteral("500"));
    leave(sum1);
    data::MemDataSet& split = *again->Header();
    EXPECT_DOUBLE_EQ(split.asFloat(QStringLiteral("D_SUM2")), 820);
    // Another 120 makes the total 1440. The typed 500 stays and the second payment takes the
    // growth: 1440 - 500 = 940.
    addGoodsLine(*again, goods, 1, 100);
    EXPECT_DOUBLE_EQ(split.asFloat(QStringLiteral("D_SUM1")), 500);
    EXPECT_DOUBLE_EQ(split.asFloat(QStringLiteral("D_SUM2")), 940);
    EXPECT_TRUE(save(*again));
}

TEST_F(ContractTest, TheSaveRefusesAWrongSecondPaymentAndAMissingFirstOneEvenInATemplate)
{
    auto form = newDog(firmA);
    form->show();
    set(*form, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
    // The full sum is 1200, so the 1500 set next is more than the whole contract and leaves no
    // valid second payment, while a first payment of 0 is refused because there is something to
    // pay.
    addGoodsLine(*form, goods, 10, 100);
    set(*form, QStringLiteral("D_SUM1"), 1500);
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("\"Сума 2\" має невірне значення!"));
    set(*form, QStringLiteral("D_SUM1"), 0);
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("\"Сума 1\" повинна мати значення!"));
    set(*form, QStringLiteral("D_IS_TEMPLATE"), -1);
    // The template flag does not lift the payment check: the first payment is still 0 here.
    EXPECT_FALSE(save(*form));
    // An empty table shows that the three refusals came before anything was written.
    EXPECT_EQ(count(QStringLiteral("DOG")), 0);
    // Without goods the full sum is 0: no prepayment saves, any prepayment does not.
    auto empty = newDog(firmA);
    empty->show();
    set(*empty, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
    set(*empty, QStringLiteral("D_SUM1"), 10);
    EXPECT_FALSE(save(*empty));
    set(*empty, QStringLiteral("D_SUM1"), 0);
    EXPECT_TRUE(save(*empty));
}

TEST_F(ContractTest, TheRateCorrectedForTheDebtWeighsPaidAndOwedAndTheUndoRestoresIt)
{
    // The rate for the debt and the old rate are weighed by what is owed and what is paid: (8.5 ×
    // 400 + 8.0 × 600) / 1000 = 8.2. With nothing owed and nothing paid there is no weight to
    // divide by, and the old rate comes back.
    EXPECT_DOUBLE_EQ(contract::WeightedRate(8.5, 8.0, 400, 600), 8.2);
    EXPECT_DOUBLE_EQ(contract::WeightedRate(8.5, 8.0, 0, 0), 8.0);
    // Without VAT the contract is 1000, so the statement of 600 leaves a debt of 400, the same
    // weights as in the example above.
    const int key = saveContract(8.0, 0, 500);
    addStatement(key, 600);
    auto form = openDog(key);
    form->show();
    data::MemDataSet& h = *form->Header();
    ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_TOTAL_PAID")), 600);
    ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_TOTAL_DEBT")), 400);
    auto* panel = form->findChild<QWidget*>(QStringLiteral("Kurs12Panel"));
    EXPECT_TRUE(panel->isHidden());
    // The enabled state is refreshed by hand before it is read. Undo is off as long as no
    // correction is stored.
    form->UpdateActions();
    EXPECT_TRUE(form->KursKoregDebtAction->isEnabled());
    EXPECT_FALSE(form->KursKoregRevertAction->isEnabled());
    // Cancelled, or answered with the old rate: nothing changes.
    answerQueries({QString()});
    TD1::ExecuteAction(form->KursKoregDebtAction);
    answerQueries({QStringLiteral("8")});
    TD1::ExecuteAction(form->KursKoregDebtAction);
    // Repeating the old rate must count as no correction: D_KURS1 stays null, so the undo gets
    // nothing to restore.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_KURS")), 8.0);
    EXPECT_TRUE(h.isNull(QStringLiteral("D_KURS1")));
    // A non-number is asked again; 8.5 for the debt of 400 with 600 paid at 8.0 gives 8.2.
    answerQueries({QStringLiteral("курс"), QStringLiteral("8,5")});
    // The first answer is not a number and leads to a second query; "8,5" with a decimal comma is
    // read as 8.5.
    TD1::ExecuteAction(form->KursKoregDebtAction);
    EXPECT_EQ(queried->size(), 2);
    EXPECT_EQ(queried->first(), QStringLiteral("Перерахунок суми боргу: Введіть курс для оплати боргу"));
    // D_KURS holds the weighted rate, D_KURS1 the rate before the correction and D_KURS2 the rate
    // entered for the debt. Keeping D_KURS1 is what makes the undo possible.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_KURS")), 8.2);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_KURS1")), 8.0);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_KURS2")), 8.5);
    EXPECT_FALSE(panel->isHidden());
    form->UpdateActions();
    ASSERT_TRUE(form->KursKoregRevertAction->isEnabled());
    TD1::ExecuteAction(form->KursKoregRevertAction);
    // The undo returns 8.0 and makes both helper rates null again, so the contract looks as though
    // it had never been corrected.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_KURS")), 8.0);
    EXPECT_TRUE(h.isNull(QStringLiteral("D_KURS1")));
    EXPECT_TRUE(h.isNull(QStringLiteral("D_KURS2")));
    core::setQueryAnswerer({});
}

TEST_F(ContractTest, OnlyARiseOfTheRateAboveTheAllowedChangeCounts)
{
    // kurs1 and kurs2 are 0 for a contract whose rate was not corrected; rate is what the check
    // should hand back for use.
    struct Case {
        const char* label;
        double kurs, kurs1, kurs2, today, allowed;
        bool exceeded;
        double rate;
    } const cases[] = {
        {"8.0 against 8.9: within the change of 1", 8.0, 0, 0, 8.9, 1, false, 8.0},
        {"8.0 against 9.1: above it", 8.0, 0, 0, 9.1, 1, true, 9.1},
        {"8.0 against 9.0: exactly the change", 8.0, 0, 0, 9.0, 1, false, 8.0},
        {"a fall never counts", 8.0, 0, 0, 6.0, 1, false, 8.0},
        {"corrected 8.2 (8.0, 8.5) against 9.1: 8.5 counts", 8.2, 8.0, 8.5, 9.1, 1, false, 8.5},
        {"one currency", 8.0, 0, 0, 1, 1, false, 8.0},
        {"no rate today", 8.0, 0, 0, 0, 1, false, 8.0},
        {"no rate of the contract", 0, 0, 0, 2.5, 1, true, 2.5},
    };
    for (const Case& c : cases) {
        // The rate compared with today's is the one entered for the debt if there was a
        // correction, otherwise the contract's own. The rise must be strictly above the allowed
        // change: 9.0 - 8.0 = 1 passes, 9.1 - 8.0 = 1.1 does not, and 9.1 - 8.5 = 0.6 passes. When
        // it is exceeded today's rate is returned, otherwise the rate compared.
        const contract::RateCheck r = contract::CheckRate(c.kurs, c.kurs1, c.kurs2, c.today, c.allowed);
        EXPECT_EQ(r.exceeded, c.exceeded) << c.label;
        EXPECT_DOUBLE_EQ(r.rate, c.rate) << c.label;
    }
}

TEST_F(ContractTest, AnInvoiceFromAContractIsMadeAtTheContractRateOrTheRiseIsWarnedOf)
{
    // 8.9 against the contract's 8.0 is a rise of 0.9, within the allowed 1, so the invoice is
    // made without a warning.
    euroGoods(8.9);
    const int key = saveContract(8.0);
    const QString number = column(QStringLiteral("DOG"), QStringLiteral("D_NUMBER"), key).toString();
    auto list = openPeriodList();
    // The list's actions work on the current row, so the contract is made current before one is
    // run.
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("D_KEY_ID"), key));
    int invoice = 0;
    QStringList sumRows;
    // One handler serves both windows the action opens: first the choice of the amount, then the
    // invoice editor. What it returns is the result of the dialog.
    onModal([&](QDialog& dialog) {
        if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
            for (int r = 0; r < sum->Grid()->rowCount(); ++r)
                sumRows << sum->Grid()->item(r, 0)->text() + QStringLiteral(": ") + sum->Grid()->item(r, 1)->text();
            // Choosing the first payment is what gives the invoice its total of 600 instead of the
            // contract's 1200.
            sum->SelectRow(sum->RowOf(QStringLiteral("Перша сума")));
            return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        auto* form = qobject_cast<sales::TSchetForm*>(&dialog);
        // Another window is reported and rejected, so it appears as a failure with its name and
        // not as a null form used below.
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        form->show();
        data::MemDataSet& h = *form->Header();
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("S_KURS")), 8.0);
        EXPECT_EQ(h.asString(QStringLiteral("S_DOGOVOR")),
                  QStringLiteral("Дог. ") + number + QStringLiteral(" від ") +
                      QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("S_TOTAL")), 600);
        EXPECT_EQ(h.value(QStringLiteral("S_DATE_EX")).toDateTime().date(), QDate::currentDate().addDays(10));
        sales::EditRow(h);
        h.setValue(QStringLiteral("S_SHABLON_ID"), templateKey);
        // The handler saves as the user would and passes on the form's own result; the key is kept
        // for the checks outside, where the form can no longer be asked.
        form->SaveBtnClick();
        invoice = form->WrittenKey();
        return form->result();
    });
    list->UpdateActions();
    ASSERT_TRUE(list->FindAction(QStringLiteral("NewSchetDogAction"))->isEnabled());
    TD1::ExecuteAction(list->FindAction(QStringLiteral("NewSchetDogAction")));
    ASSERT_GT(invoice, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_DOUBLE_EQ(invoiceValue(invoice, QStringLiteral("S_KURS")).toDouble(), 8.0);
    // The amounts offered: the contract's own, what its documents cover, the debt at the rate.
    const QString debtAtRate = QStringLiteral("Борг + Курс = ") + QLocale().toString(8.0, 'f', 2) + QStringLiteral(": 1200");
    // The whole list is compared, so the order of the amounts and the absence of further ones are
    // fixed too. With the rate at the contract's 8.0 the debt stays 1200. The label is built with
    // the current locale because the dialog's decimal mark depends on it.
    EXPECT_EQ(sumRows,
              (QStringList{QStringLiteral("Сума договору: 1200"), QStringLiteral("Перша сума: 600"),
                           QStringLiteral("Друга сума: 600"), QStringLiteral("Залишок по рахункам: 1200"),
                           QStringLiteral("Сума рахунків: 0"), QStringLiteral("Залишок по видатковим: 1200"),
                           QStringLiteral("Сума видаткових: 0"), QStringLiteral("Залишок по актам: 1200"),
                           QStringLiteral("Сума актів: 0"), QStringLiteral("Залишок по податковим: 1200"),
                           QStringLiteral("Сума податкових: 0"), QStringLiteral("Залишок по випискам: 1200"),
                           debtAtRate, QStringLiteral("Сума виписок: 0"), QStringLiteral("Сума касових ордерів: 0")}));
    // The invoice must also be linked under the contract: GET_SLAVE finds exactly one.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM GET_SLAVE('DOG', :P1, 'SCHET')"), {key}).toInt(), 1);

    // Today's rate 9.1: a rise of 1.1 above the allowed 1 is warned of and nothing is made.
    euroGoods(9.1);
    // The handler is taken off, as the action should now stop at the warning before a window
    // opens; the count taken next proves that no invoice was added.
    onModal({});
    const int invoices = count(QStringLiteral("SCHET"));
    TD1::ExecuteAction(list->FindAction(QStringLiteral("NewSchetDogAction")));
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("Поточний курс змінився на '1,10' що перевищує допустиму зміну курсу '1', задану в "
                             "настройках для даного періоду.\nПотрібно скорегувати курс договору за сьогоднішнім "
                             "курсом, або змінити настройки договорів."));
    EXPECT_EQ(count(QStringLiteral("SCHET")), invoices);
    // With the other method the user confirms today's rate and the invoice takes it.
    list->MutableSettings().setValue(QStringLiteral("Рахунок: дог метод визначення курсу"), QStringLiteral("1"));
    answerQueries({QStringLiteral("9,1")});
    double rate = 0;
    // The rate comes back through the last argument and the return value says whether to go on.
    // Here the answer 9,1 is accepted although it exceeds the change that stopped the action
    // above.
    EXPECT_TRUE(contract::CheckRateDelta(key, false, list->Settings(), rate));
    EXPECT_DOUBLE_EQ(rate, 9.1);
    // The comparison stops after the 12 characters of the title, leaving the wording of the prompt
    // free.
    EXPECT_EQ(queried->first().left(12), QStringLiteral("Курс рахунку"));
    core::setQueryAnswerer({});
    // A waybill from the same contract asks nothing.
    rate = 0;
    // The answerer is already off and the flag is now true: the check passes by itself and gives
    // today's 9.1. rate was reset to 0, so this value cannot be left over from the call before.
    EXPECT_TRUE(contract::CheckRateDelta(key, true, settings, rate));
    EXPECT_DOUBLE_EQ(rate, 9.1);
    // Its amount dialog prices the debt of 1200 at that rate against the contract's 8.0, and
    // shows the invoice made above as covered.
    sumRows.clear();
    // The handler just notes the rows and rejects, so no waybill is made.
    onModal([&](QDialog& dialog) {
        auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog);
        if (!sum) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        for (int r = 0; r < sum->Grid()->rowCount(); ++r)
            sumRows << sum->Grid()->item(r, 0)->text() + QStringLiteral(": ") + sum->Grid()->item(r, 1)->text();
        return int(QDialog::Rejected);
    });
    sales::BuildSubordinate(QStringLiteral("DOG"), QStringLiteral("RASHOD"), nullptr, key, settings);
    onModal({});
    // The debt is converted from the contract's rate to today's: 1200 × 9.1 / 8.0 = 1365.
    EXPECT_TRUE(sumRows.contains(QStringLiteral("Борг + Курс = ") + QLocale().toString(9.1, 'f', 2) + QStringLiteral(": 1365")))
        << sumRows.join(QStringLiteral("|")).toStdString();
    // The invoice of 600 made earlier now counts as covered and leaves 1200 - 600 = 600 to be
    // invoiced.
    EXPECT_TRUE(sumRows.contains(QStringLiteral("Сума рахунків: 600"))) << sumRows.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(sumRows.contains(QStringLiteral("Залишок по рахункам: 600")));
}

TEST_F(ContractTest, OpeningAContractChangesNothingByItselfItsStandStays)
{
    // This stand belongs to firmB, while the contract is firmA's. firmA has exactly one stand, so
    // an editor that filled in the stand on opening would replace the stored one.
    const int other = ++nextKey;
    insert(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID"), QStringLiteral("SC_SNAME"), QStringLiteral("SC_F_ID"),
                                     QStringLiteral("SC_IS_DELETED")},
           {other, QStringLiteral("Чужий стенд"), firmB, 0});
    const int own = ++nextKey;
    insert(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID"), QStringLiteral("SC_SNAME"), QStringLiteral("SC_F_ID"),
                                     QStringLiteral("SC_IS_DELETED")},
           {own, QStringLiteral("Стенд А"), firmA, 0});
    const int key = saveContract();
    // The foreign stand is written by SQL, past the editor, to get a stored value the editor would
    // not choose itself.
    exec(QStringLiteral("UPDATE DOG SET D_STAND_ID=%1 WHERE D_KEY_ID=%2").arg(other).arg(key));
    auto form = openDog(key);
    form->show();
    EXPECT_EQ(form->Header()->asInteger(QStringLiteral("D_STAND_ID")), other);
    // The stored stand has to be among the names offered although it is another counterparty's;
    // otherwise the box could not show what the contract holds.
    EXPECT_TRUE(form->StandNames().contains(QStringLiteral("Чужий стенд")));
    EXPECT_FALSE(form->Session()->HasChanges());
    form->reject();
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_STAND_ID"), key).toInt(), other);
    // A new contract of a counterparty with one stand takes it.
    auto fresh = std::make_unique<TDogForm>();
    fresh->OpenDocument(nullptr, 0, settings);
    // The counterparty is preset before InitNewDocument, which needs it to find the single stand.
    fresh->ApplyPresets({QStringLiteral("D_F_ID")}, {QString::number(firmA)});
    ASSERT_TRUE(fresh->InitNewDocument(true));
    EXPECT_EQ(fresh->Header()->asInteger(QStringLiteral("D_STAND_ID")), own);
}

// Every column title of the editor's grids shows whole: "Всього -" of the goods lines too.
TEST_F(ContractTest, TheEditorsColumnTitlesShowWhole)
{
    const int key = saveContract();
    auto form = openDog(key);
    form->show();
    // Pending layout events are handled first, since section widths read earlier may not be final.
    QApplication::processEvents();
    int titles = 0;
    for (QTableView* grid : form->findChildren<QTableView*>()) {
        // isVisibleTo asks whether the grid would show within the form, which leaves out grids on
        // hidden pages.
        if (!grid->isVisibleTo(form.get())) continue;
        QHeaderView* header = grid->horizontalHeader();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            const QString title = grid->model()->headerData(i, Qt::Horizontal).toString();
            SCOPED_TRACE(title.toStdString());
            // sectionSizeHint is the width the title asks for, so a narrower section would cut it.
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
            titles += title == QStringLiteral("Всього -");
        }
    }
    // The count also proves that the loop really reached the goods grid; with no visible grid the
    // width checks would pass without checking a thing.
    EXPECT_EQ(titles, 1) << "the goods lines show their total";
    form->reject();
}

// The goods lines of every editor show their sums whole: a line of a great sum put in after
// the editor opened widens its columns, the sum without taxes ("Всього -") among them, title
// and figure.
TEST_F(ContractTest, EveryEditorsGoodsLinesShowTheirSumsWhole)
{
    // Functions again, so that one editor is open at a time and is gone before the next is built.
    const std::function<std::unique_ptr<sales::TSalesDocForm>()> editors[] = {
        [this] { return std::unique_ptr<sales::TSalesDocForm>(newDog(firmA)); },
        [this] { return std::unique_ptr<sales::TSalesDocForm>(newInvoice(firmA)); },
        [this] { return std::unique_ptr<sales::TSalesDocForm>(newRashod(firmA)); },
        [this] { return std::unique_ptr<sales::TSalesDocForm>(newNalog(firmA)); },
    };
    for (const auto& make : editors) {
        auto form = make();
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        QApplication::processEvents();
        // 12345 × 99999.99 is 1 234 499 876.55 before taxes, a figure wide enough to need more
        // room than an ordinary line. It goes in after show, so widths fitted at opening are not
        // enough.
        addGoodsLine(*form, goods, 12345, 99999.99);
        QApplication::processEvents();
        QTableView* lines = nullptr;
        // The goods grid is found by its column title, which the four editors share. Grids without
        // a model are passed over by the loop condition.
        for (QTableView* grid : form->findChildren<QTableView*>())
            for (int c = 0; grid->model() && c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Всього -")) lines = grid;
        ASSERT_NE(lines, nullptr);
        ASSERT_EQ(lines->model()->rowCount(), 1);
        QHeaderView* header = lines->horizontalHeader();
        for (int c = 0; c < lines->model()->columnCount(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QString title = lines->model()->headerData(c, Qt::Horizontal).toString();
            const QString shown = lines->model()->index(0, c).data().toString();
            SCOPED_TRACE(title.toStdString() + " " + shown.toStdString());
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            // The name column is exempt from the width of its text, though not of its title; the
            // other visible columns need the text plus 4 pixels.
            if (title != QStringLiteral("Назва"))
                EXPECT_GE(header->sectionSize(c), lines->fontMetrics().horizontalAdvance(shown) + 4);
        }
        // The document has unsaved changes, so the answer "no" is prepared before Cancel is
        // clicked.
        messages->answer(core::mrNo);
        form->CancelBtnClick();
    }
}

TEST_F(ContractTest, EditingAStatementKeepsTheContractsUnsavedChanges)
{
    const int key = saveContract();
    const int statement = addStatement(key, 300);
    auto form = openDog(key);
    form->show();
    set(*form, QStringLiteral("D_NOTES"), QStringLiteral("ще не записано"));
    form->UpdateActions();
    EXPECT_FALSE(form->VypiskaEditAction->isEnabled());   // no statement editor yet
    // The registered editor changes the statement directly in the database and reports success.
    // The contract editor can learn of the 350 only by reading its statements again.
    framework::RegisterEditor(QStringLiteral("TVypiskaForm"), QStringLiteral("VYPISKA"),
                              [this](db::Query*, int k, const core::SettingsList&) {
                                  exec(QStringLiteral("UPDATE VYPISKA SET V_TOTAL=350 WHERE V_KEY_ID=%1").arg(k));
                                  return int(QDialog::Accepted);
                              });
    form->UpdateActions();
    ASSERT_TRUE(form->VypiskaEditAction->isEnabled());
    TD1::ExecuteAction(form->VypiskaEditAction);
    // The registration is not tied to this test, and its function holds this, so it is removed as
    // soon as the action has run.
    framework::UnregisterEditor(QStringLiteral("TVypiskaForm"));
    // Rereading the statements must leave the contract's own row alone: the unsaved note is still
    // there and still counts as a change.
    EXPECT_EQ(form->Header()->asString(QStringLiteral("D_NOTES")), QStringLiteral("ще не записано"));
    EXPECT_TRUE(form->Session()->HasChanges());
    ASSERT_EQ(form->Statements()->recordCount(), 1);
    EXPECT_EQ(form->Statements()->asInteger(QStringLiteral("V_KEY_ID")), statement);
    EXPECT_DOUBLE_EQ(form->Statements()->asFloat(QStringLiteral("V_TOTAL")), 350);
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_NOTES"), key).toString(), QStringLiteral("ще не записано"));
    // The contract was opened with 300 paid. After the save the column holds 350, so the save has
    // not put the older figure back.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_PAID"), key).toDouble(), 350);
}

TEST_F(ContractTest, UnreadableSettingsAreToldAndTheirDefaultsTaken)
{
    // Three settings work together: "десять" is no number, so 10 days are taken; "0" switches the
    // second payment from days to a fixed date; and 31.02.2025 does not exist, so its date falls
    // back to 60 days from today.
    settings.setValue(QStringLiteral("Договір: днів до суми 1"), QStringLiteral("десять"));
    settings.setValue(QStringLiteral("Договір: використовувати \"днів до суми 2\""), QStringLiteral("0"));
    settings.setValue(QStringLiteral("Договір: дата для суми 2"), QStringLiteral("31.02.2025"));
    auto form = newDog(firmA);
    EXPECT_EQ(form->Header()->value(QStringLiteral("D_DATE1")).toDateTime().date(), QDate::currentDate().addDays(10));
    EXPECT_EQ(form->Header()->value(QStringLiteral("D_DATE2")).toDateTime().date(), QDate::currentDate().addDays(60));
    const QStringList texts = messages->texts();
    // At least two, as further messages would do no harm; the lookups by text below do not depend
    // on their order.
    ASSERT_GE(texts.size(), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("Настройка \"Договір: днів до суми 1\" має невірне значення \"десять\". "
                                              "Взято 10. Виправте настройку в настройках періоду.")));
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("\"Договір: дата для суми 2\" має невірне значення \"31.02.2025\"")));
    settings.setValue(QStringLiteral("Настройки: док - точність \"Всього +\""), QStringLiteral("два"));
    // The precision has a default of its own: "два" is not read as a number, 2 is taken, and the
    // setting is named in the message.
    const contract::PaymentPrecision p = contract::PaymentPrecisionOf(settings);
    EXPECT_EQ(p.gross, 2);
    EXPECT_TRUE(messages->texts().last().contains(QStringLiteral("Настройки: док - точність \"Всього +\"")));
}

TEST_F(ContractTest, TheDatabaseKeepsPaidDebtTheirFlagsAndTheRatePartOfTheDebt)
{
    const int key = saveContract(8.0, 0, 400);   // 1000, the first payment 400
    // From here on no editor is open, so the figures read after each SQL statement are the
    // database's own work.
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_PAID"), key).toDouble(), 0);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_DEBT"), key).toDouble(), 1000);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_PAID1"), key).toInt(), 0);
    // 450 booked at 9.0 pays 50 EUR, worth 400 at the contract's 8.0: 50 of it is still owed.
    const int statement = addStatement(key, 450, 9.0);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_PAID"), key).toDouble(), 450);
    // The debt is the plain remainder, 1000 - 450 = 550; the 50 lost to the rate is kept in its
    // own column and not added to it.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_DEBT"), key).toDouble(), 550);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_DEBT_KURS"), key).toDouble(), 50);
    // Flags are -1 for true. 450 covers the first payment of 400 but not the whole 1000, so just
    // the first flag is set.
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_PAID1"), key).toInt(), -1);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_PAID2"), key).toInt(), 0);
    // A cash receipt has no rate; the whole sum paid sets the second flag.
    const int cash = ++nextKey;
    // 450 + 550 = 1000 covers the contract. Having no rate, the receipt adds nothing to the rate
    // part, which stays 50.
    exec(QStringLiteral("INSERT INTO KASIN (KI_KEY_ID, KI_TOTAL, KI_ACTIVE, KI_IS_DELETED, KI_IS_TEMPLATE, KI_MF_ID) "
                        "VALUES (%1, 550, -1, 0, 0, 101)")
             .arg(cash));
    link(QStringLiteral("DOG"), key, QStringLiteral("KASIN"), cash);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_PAID2"), key).toInt(), -1);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_DEBT_KURS"), key).toDouble(), 50);
    // The statement's rate changed reaches the contract.
    exec(QStringLiteral("UPDATE VYPISKA SET V_KURS=8 WHERE V_KEY_ID=%1").arg(statement));
    // At 8, the contract's own rate, the 450 is worth 450 and the rate part drops to 0. The link
    // was not touched: the update of the statement is enough.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_DEBT_KURS"), key).toDouble(), 0);
}

TEST_F(ContractTest, TheDebtForecastIsTheDebtAtTodaysPaymentRate)
{
    // The debt and its rate part are converted together from the contract's rate to today's: (550
    // + 50) × 9.0 / 8.0 = 675. A contract rate of 0 cannot be divided by, and the debt is returned
    // as it is.
    EXPECT_DOUBLE_EQ(contract::DebtPrognosis(550, 50, 9.0, 8.0), 675);
    EXPECT_DOUBLE_EQ(contract::DebtPrognosis(100, 0, 1, 0), 100);
    euroGoods(9.0);
    const int key = saveContract(8.0, 0, 400);
    // This gives the same figures as the direct call above: 550 owed, 50 lost to the rate, and
    // rates of 9.0 and 8.0.
    addStatement(key, 450, 9.0);
    auto list = openPeriodList();
    // The rows are selected before the actions are refreshed and run, and the result is then read
    // from the stored column, not from the list.
    list->Panel()->SelectAllRows();
    list->UpdateActions();
    TD1::ExecuteAction(list->FindAction(QStringLiteral("GUpdatePrognosisKursDogAction")));
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL_DEBT_PROGNOSIS"), key).toDouble(), 675);
}

TEST_F(ContractTest, TheFormaDocumentsUnderAContractTakeItsActivity)
{
    const int key = saveContract();
    const int forma = ++nextKey;
    exec(QStringLiteral("INSERT INTO FORMA (FR_KEY_ID, FR_ACTIVE, FR_IS_DELETED) VALUES (%1, -1, 0)").arg(forma));
    link(QStringLiteral("DOG"), key, QStringLiteral("FORMA"), forma);
    exec(QStringLiteral("UPDATE DOG SET D_ACTIVE=0 WHERE D_KEY_ID=%1").arg(key));
    // The update touched the contract alone; this call carries its activity over to the linked
    // document, which was inserted as active.
    contract::SetFormaActive(QString::number(key));
    EXPECT_EQ(value(QStringLiteral("SELECT FR_ACTIVE FROM FORMA WHERE FR_KEY_ID=:P1"), {forma}).toInt(), 0);
    // The argument is text, so what is not a key must be refused: here it throws ProgramError
    // instead of becoming part of a condition that would match every row.
    EXPECT_THROW(contract::SetFormaActive(QStringLiteral("1) OR (1=1")), ProgramError);
}

TEST_F(ContractTest, TheListShowsContractsAndSetsThePaperStatusOfTheCurrentOne)
{
    // Two contracts, so the status can be seen to change on the current one and stay null on the
    // other.
    const int a = saveContract();
    const int b = saveContract(1, 20, 0, firmB);
    auto list = openPeriodList();
    // The number of columns is fixed here, so adding or removing one in the list has to be matched
    // in this check.
    EXPECT_EQ(list->Panel()->Columns().size(), 28);
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("D_KEY_ID"), a));
    list->UpdateActions();
    TD1::ExecuteAction(list->FindAction(QStringLiteral("S4DogAction")));
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_STATUS"), a).toString(), QStringLiteral("?"));
    EXPECT_TRUE(column(QStringLiteral("DOG"), QStringLiteral("D_STATUS"), b).isNull());
    EXPECT_EQ(list->FindAction(QStringLiteral("PrintDogAction"))->text(), QStringLiteral("Друк договору"));
    // With a contract current these two actions are still disabled, while the ones in the next
    // loop are available; a name that FindAction does not know would fail here too, so the names
    // must match the list's.
    for (const char* disabled : {"NewVypiskaDogAction", "NewKasInDogAction"})
        EXPECT_FALSE(list->FindAction(QString::fromLatin1(disabled))->isEnabled()) << disabled;
    for (const char* enabled : {"NewSchetDogAction", "NewRashodDogAction", "NewNalogDogAction", "NewActDogAction",
                                "DocNumDogAction", "OpenDocDogAction", "TaskDogAction"})
        EXPECT_TRUE(list->FindAction(QString::fromLatin1(enabled))->isEnabled()) << enabled;
}

} // namespace
