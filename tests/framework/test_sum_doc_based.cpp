// "Сума для документу на основі" over a real database: the master's amounts, what its
// linked documents cover and what remains, the debt at a new rate, and the choice.
#include "core/session/TD1.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The expected texts are UTF-8 literals; this makes them QStrings.
QString sd(const char* text) { return QString::fromUtf8(text); }

// One invoice with linked waybills, and the open query the dialog takes as its master. The tests
// call Setup on a form with that query, read the grid by row description, and look for the chosen
// amount in the session (SelectedSum), where the dialog leaves it. Invoice 11 totals 1200 and has
// a live waybill of 500 and a deleted one of 300.
class SumDocBased : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            td1->InsertRecord(QStringLiteral("SCHET"),
                              {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_NUMBER"),
                               QStringLiteral("S_TOTAL"), QStringLiteral("S_DDATE")},
                              {11, 101, sd("Рах-7"), 1200.0, QDateTime(QDate(2025, 4, 1), QTime(0, 0))}, false);
            // Both waybills are linked in the same way, so R_IS_DELETED alone tells them apart.
            // Counting the deleted one would leave 1200 - 800 = 400 in place of 700.
            for (auto [key, total, deleted] : {std::tuple{21, 500.0, 0}, std::tuple{22, 300.0, -1}}) {
                td1->InsertRecord(QStringLiteral("RASHOD"),
                                  {QStringLiteral("R_KEY_ID"), QStringLiteral("R_MF_ID"), QStringLiteral("R_TOTAL"),
                                   QStringLiteral("R_IS_DELETED")},
                                  {key, 101, total, deleted}, false);
                td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                                  {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                                   QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                                  {QStringLiteral("SCHET"), 11, QStringLiteral("RASHOD"), key}, false);
            }
        });
        // Opened after the write has ended, so the query finds the invoice. It stays on that row,
        // from which Setup reads the master's fields.
        list = td1->NewQuery();
        list->setSql(QStringLiteral("SELECT * FROM SCHET WHERE S_KEY_ID=11"));
        list->open();
    }
    void TearDown() override
    {
        // The query was made by the session and is released before it.
        list.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    static QString rowValue(TSelectSumDocBasedForm& form, const QString& description)
    {
        const int row = form.RowOf(description);
        return row < 0 ? QStringLiteral("<none>") : form.Grid()->item(row, 1)->text();
    }
    // Reads an amount with the default locale, the one the cells have to be written in. Text that
    // is no number gives 0.
    static double number(const QString& text) { return QLocale().toDouble(text); }
    static double value(const QString& field, db::Query& q) { return q.field(field).asFloat(); }
    std::unique_ptr<db::Query> list;
};

} // namespace

TEST_F(SumDocBased, AnInvoiceShowsWhatItsWaybillsCoverAndWhatRemains)
{
    TSelectSumDocBasedForm form;
    form.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
    // The title names both kinds of document and identifies the master by its number and its date
    // as day.month.year.
    EXPECT_EQ(form.windowTitle(), sd("Головний: Рахунки (№ Рах-7 від 01.04.2025). Підлеглий: Видаткові"));
    QStringList descriptions;
    for (int i = 0; i < form.Grid()->rowCount(); ++i) descriptions << form.Grid()->item(i, 0)->text();
    // The order is part of the contract: the invoice's own total, then a remainder and a sum for
    // each kind of linked document. Cash orders come last with a sum alone, since their payments
    // count in the remainder of the statements' row.
    EXPECT_EQ(descriptions, (QStringList{sd("Сума рахунку"), sd("Залишок по видатковим"), sd("Сума видаткових"),
                                         sd("Залишок по актам"), sd("Сума актів"), sd("Залишок по податковим"),
                                         sd("Сума податкових"), sd("Залишок по випискам"), sd("Сума виписок"),
                                         sd("Сума касових ордерів")}));
    EXPECT_EQ(number(rowValue(form, sd("Сума рахунку"))), 1200);
    EXPECT_EQ(number(rowValue(form, sd("Залишок по видатковим"))), 700) << "the deleted waybill does not count";
    EXPECT_EQ(number(rowValue(form, sd("Сума видаткових"))), 500);
    // No act is linked, and the row still stands there with 0.
    EXPECT_EQ(number(rowValue(form, sd("Сума актів"))), 0);

    // The remainder rows stand out on sky blue.
    form.resize(415, 300);
    // The grid has to be shown and laid out before its cells have places and can be grabbed.
    form.show();
    QApplication::processEvents();
    const QImage shot = form.Grid()->viewport()->grab().toImage();
    const int row = form.RowOf(sd("Залишок по актам"));
    const QRect cell = form.Grid()->visualRect(form.Grid()->model()->index(row, 0));
    // Sampled near the cell's right edge, at half its height, to land on the background and not on
    // the description's letters. visualRect counts from the viewport, as the grabbed picture does.
    EXPECT_EQ(shot.pixelColor(cell.right() - 2, cell.center().y()), QColor(0xA6, 0xCA, 0xF0));
    form.hide();
}

TEST_F(SumDocBased, TheChoiceIsTheRowOrAnOwnSumThatIsANumber)
{
    // The own sum is empty in these cases, so the selected row decides: 700, 500 or 1200.
    const struct {
        const char* row;
        const char* own;
        double chosen;
    } cases[] = {
        {"Залишок по видатковим", "", 700},
        {"Сума видаткових", "", 500},
        {"Сума рахунку", "", 1200},
    };
    for (const auto& c : cases) {
        TSelectSumDocBasedForm form;
        form.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
        form.SelectRow(form.RowOf(sd(c.row)));
        form.CustomSumEdit()->setText(sd(c.own));
        // Enter is sent to the own-sum field and not to a button: it must confirm the dialog from
        // there, even with the field empty.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form.CustomSumEdit(), &enter);
        EXPECT_EQ(form.result(), QDialog::Accepted) << c.row;
        EXPECT_EQ(td1->SelectedSum(), c.chosen) << c.row << " / " << c.own;
    }
    TSelectSumDocBasedForm form;
    form.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
    // Written by the locale, so the decimal separator is the one the field expects on this
    // machine.
    form.CustomSumEdit()->setText(QLocale().toString(123.45));
    form.Choose();
    EXPECT_DOUBLE_EQ(td1->SelectedSum(), 123.45);
    // From a thousand up the locale may put in a group separator, which the field has to read back
    // as part of the number.
    form.CustomSumEdit()->setText(QLocale().toString(1234.5));
    form.Choose();
    EXPECT_DOUBLE_EQ(td1->SelectedSum(), 1234.5) << "an own sum written with a thousands separator";
    // An own sum that is no number is never passed over for the row's value: letters are
    // refused as they are typed, and what cannot be read stops the choice, each told by name.
    const QString told = sd("У поле «Своя сума» можна ввести лише число. Введене не прийнято, у полі залишилось "
                            "попереднє значення.");
    TSelectSumDocBasedForm typed;
    typed.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
    typed.show();
    typed.SelectRow(typed.RowOf(sd("Сума видаткових")));
    messages->clear();
    // Five letters, each refused, yet a single message is expected for the whole word. The field
    // stays empty because nothing stood in it before.
    testsupport::typeText(typed.CustomSumEdit(), sd("сорок"));
    QApplication::processEvents();
    EXPECT_EQ(typed.CustomSumEdit()->text(), QString());
    EXPECT_EQ(messages->texts(), QStringList{told}) << "one message for the word";
    // A lone minus is let through while typing, since a negative number starts with it, but it
    // can't be read as a number. Choose() must therefore stop by itself.
    testsupport::typeText(typed.CustomSumEdit(), sd("-"));
    messages->clear();
    EXPECT_FALSE(typed.Choose());
    EXPECT_NE(typed.result(), QDialog::Accepted);
    EXPECT_EQ(messages->texts(), QStringList{told});
    // Neither the selected row's 500 nor the 1234.5 chosen in the earlier dialog may be left in
    // the session.
    EXPECT_DOUBLE_EQ(td1->SelectedSum(), 0) << "nothing chosen";
    // The minus is still in the field, so typing 5 makes it -5, and the same dialog can now be
    // accepted.
    testsupport::typeText(typed.CustomSumEdit(), sd("5"));
    EXPECT_TRUE(typed.Choose());
    EXPECT_DOUBLE_EQ(td1->SelectedSum(), -5);
    // The session holds -5 at this point. A new dialog has to reset it, or cancelling would leave
    // the caller with the previous choice.
    TSelectSumDocBasedForm cancelled;
    cancelled.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
    EXPECT_EQ(td1->SelectedSum(), 0) << "a new dialog starts from nothing";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(cancelled.Grid(), &escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// Goods are fitted to a new sum by the ratio of that sum to the master's total, and a total of 0
// gives no ratio. The refusal needs all three conditions at once: goods to share, a zero master
// and a different sum.
TEST_F(SumDocBased, AMasterOfZeroTakesNoOtherSumWhenTheSumSharesOutItsGoods)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("SCHET"),
                          {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_NUMBER"),
                           QStringLiteral("S_TOTAL")},
                          {12, 101, sd("Рах-0"), 0.0}, false);
    });
    auto zero = td1->NewQuery();
    zero->setSql(QStringLiteral("SELECT * FROM SCHET WHERE S_KEY_ID=12"));
    zero->open();
    // Money in messages as on the user's screen.
    const QLocale machine;
    // The expected message holds "100,00", so the locale is fixed to Ukrainian before a form
    // writes an amount.
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    // Puts the default locale back when the test ends by whatever way, so that later tests read
    // and write numbers as before.
    struct RestoreLocale {
        QLocale machine;
        ~RestoreLocale() { QLocale::setDefault(machine); }
    } restore{machine};
    const QString refused = sd("Сума головного документу дорівнює нулю: товари не можна перерахувати на суму 100,00. "
                               "Виберіть суму документу або виправте головний документ.");
    // The first case is the refused one; the others each change one condition of it: no other sum,
    // no goods, or a master that has a total.
    const struct {
        const char* name;
        db::Query* master;
        bool sharesGoods;
        const char* own;
        bool accepted;
        double chosen;
    } cases[] = {
        {"another sum of a master of 0", zero.get(), true, "100", false, 0},
        {"the master's own 0", zero.get(), true, "", true, 0},
        {"a kind without goods takes any sum", zero.get(), false, "100", true, 100},
        {"a master with a total shares out any sum", list.get(), true, "100", true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->clear();
        TSelectSumDocBasedForm form;
        form.Setup(QStringLiteral("SCHET"), QStringLiteral("ACT"), c.master, 0);
        form.SetSharesGoods(c.sharesGoods);
        form.show();
        form.CustomSumEdit()->setText(sd(c.own));
        EXPECT_EQ(form.Choose(), c.accepted);
        // Rejected is also the result a QDialog starts with, so a refused choice is told from a
        // closed dialog by the visibility check that follows.
        EXPECT_EQ(form.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(form.isVisible(), !c.accepted) << "a refused choice leaves the dialog open";
        EXPECT_EQ(td1->SelectedSum(), c.chosen);
        EXPECT_EQ(messages->texts(), c.accepted ? QStringList() : QStringList{refused});
    }
}

// What remains to be paid counts every payment the debt counts: an invoice paid in cash and
// by bank has nothing left, the statements' sum is the bank's part and the cash receipts'
// sum beside it the rest, so the rows shown add up to what the remainder counts; a statement
// entry made for two invoices counts with its part for each.
TEST_F(SumDocBased, TheRemainderCountsCashBesideTheStatementsAndSharedPaymentsByTheirPart)
{
    td1->RunWrite([&] {
        // Shortens InsertRecord for the many rows below; its last argument is the same for each of
        // them.
        const auto add = [&](const QString& table, const QStringList& fields, const QVariantList& values) {
            td1->InsertRecord(table, fields, values, false);
        };
        const QStringList schet{QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_NUMBER"),
                                QStringLiteral("S_TOTAL"), QStringLiteral("S_DDATE"), QStringLiteral("S_ACTIVE")};
        // Рах-8 is paid from two sides: 300 in cash and the other 342.88 by bank. Рах-9 is paid by
        // bank alone.
        add(QStringLiteral("SCHET"), schet, {12, 101, sd("Рах-8"), 642.88, QDateTime(QDate(2025, 4, 2), QTime(0, 0)), -1});
        add(QStringLiteral("SCHET"), schet, {13, 101, sd("Рах-9"), 100.0, QDateTime(QDate(2025, 4, 2), QTime(0, 0)), -1});
        add(QStringLiteral("KASIN"),
            {QStringLiteral("KI_KEY_ID"), QStringLiteral("KI_MF_ID"), QStringLiteral("KI_TOTAL"), QStringLiteral("KI_DDATE"),
             QStringLiteral("KI_ACTIVE"), QStringLiteral("KI_IS_DELETED"), QStringLiteral("KI_IS_TEMPLATE")},
            {41, 101, 300.0, QDateTime(QDate(2025, 4, 3), QTime(0, 0)), -1, 0, 0});
        // One statement entry covers both invoices: 342.88 + 100 = 442.88.
        add(QStringLiteral("VYPISKA"),
            {QStringLiteral("V_KEY_ID"), QStringLiteral("V_MF_ID"), QStringLiteral("V_TOTAL"), QStringLiteral("V_DDATE"),
             QStringLiteral("V_ACTIVE"), QStringLiteral("V_IS_DELETED")},
            {51, 101, 442.88, QDateTime(QDate(2025, 4, 4), QTime(0, 0)), -1, 0});
        const QStringList link{QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")};
        add(QStringLiteral("TBL_SLAVE"), link, {QStringLiteral("SCHET"), 12, QStringLiteral("KASIN"), 41});
        // The statement pays the rest of Рах-8 and the whole of Рах-9.
        add(QStringLiteral("TBL_SLAVE"), link, {QStringLiteral("SCHET"), 12, QStringLiteral("VYPISKA"), 51});
        // The link is written without an amount, so how much of the entry belongs to this invoice
        // has to be worked out. Counting the whole 442.88 for both would overpay each of them.
        add(QStringLiteral("TBL_SLAVE"), link, {QStringLiteral("SCHET"), 13, QStringLiteral("VYPISKA"), 51});
    });
    // The expected rows for the two invoices. Taking Рах-8: 642.88 - 342.88 - 300 = 0.
    const struct {
        int key;
        double remainder, statements, cash;
    } cases[] = {{12, 0, 342.88, 300}, {13, 0, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto invoice = td1->NewQuery();
        invoice->setSql(QStringLiteral("SELECT * FROM SCHET WHERE S_KEY_ID=%1").arg(c.key));
        invoice->open();
        TSelectSumDocBasedForm form;
        form.Setup(QStringLiteral("SCHET"), QStringLiteral("KASIN"), invoice.get(), 0);
        EXPECT_DOUBLE_EQ(number(rowValue(form, sd("Залишок по випискам"))), c.remainder);
        EXPECT_DOUBLE_EQ(number(rowValue(form, sd("Сума виписок"))), c.statements);
        EXPECT_DOUBLE_EQ(number(rowValue(form, sd("Сума касових ордерів"))), c.cash);
        // Checks that the amounts shown agree with one another. The tolerance is half a kopeck,
        // because subtracting binary fractions may not give an exact zero.
        EXPECT_NEAR(number(rowValue(form, sd("Сума рахунку"))) - c.statements - c.cash, c.remainder, 0.005);
        // The remainder is the invoice's debt, as the list shows it.
        EXPECT_NEAR(value(QStringLiteral("S_TOTAL_DEBT"), *invoice), c.remainder, 0.005);
        // Choosing the remainder takes it.
        form.SelectRow(form.RowOf(sd("Залишок по випискам")));
        // The remainder is 0 for both invoices, and 0 has to be accepted as a choice like any
        // other amount.
        ASSERT_TRUE(form.Choose());
        EXPECT_DOUBLE_EQ(td1->SelectedSum(), c.remainder);
    }
}

TEST_F(SumDocBased, AContractOffersItsDebtAtTheGivenRate)
{
    td1->RunWrite([&] {
        // The contract is written at a rate of 40 with a rate part of 20 in its debt. The checks
        // further down expect that part to read back as 0.
        td1->InsertRecord(QStringLiteral("DOG"),
                          {QStringLiteral("D_KEY_ID"), QStringLiteral("D_MF_ID"), QStringLiteral("D_NUMBER"),
                           QStringLiteral("D_TOTAL"), QStringLiteral("D_KURS"), QStringLiteral("D_TOTAL_DEBT_KURS")},
                          {31, 101, sd("Д-1"), 100.0, 40.0, 20.0}, false);
    });
    auto contracts = td1->NewQuery();
    contracts->setSql(QStringLiteral("SELECT * FROM DOG WHERE D_KEY_ID=31"));
    contracts->open();
    // The rows are computed by a static method, so a contract's list can be checked without
    // opening a dialog.
    const auto rows = TSelectSumDocBasedForm::SumRows(QStringLiteral("DOG"), *contracts, 41.5);
    // The checks below use fixed indexes, so a different length has to stop the test here.
    ASSERT_EQ(rows.size(), 15);
    EXPECT_EQ(rows[11].description, sd("Залишок по випискам"));
    // The row for the debt at the new rate stands between the statements' remainder and their sum,
    // and its description carries the rate with two decimals.
    EXPECT_EQ(rows[12].description, sd("Борг + Курс = ") + QLocale().toString(41.5, 'f', 2));
    const double debt = value(QStringLiteral("D_TOTAL_DEBT"), *contracts), atRate = value(QStringLiteral("D_TOTAL_DEBT_KURS"), *contracts);
    // The debt and its rate part are scaled from the contract's rate to the given one and rounded
    // to kopecks: (100 + 0) * 41.5 / 40 = 103.75.
    EXPECT_DOUBLE_EQ(number(rows[12].value), std::round((debt + atRate) * 41.5 / 40 * 100) / 100);
    // The same formula is used for the expected value above, so the inputs are pinned here and the
    // result is then compared with a plain number.
    ASSERT_EQ(debt, 100) << "the triggers left the debt as written";
    EXPECT_EQ(atRate, 0) << "without statements the debt has no rate part";
    EXPECT_DOUBLE_EQ(number(rows[12].value), 103.75);
    EXPECT_EQ(rows[13].description, sd("Сума виписок"));
    EXPECT_EQ(rows[14].description, sd("Сума касових ордерів"));
}

TEST_F(SumDocBased, EveryAmountShowsWholeInsideTheGrid)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE SCHET SET S_TOTAL=1234567.89 WHERE S_KEY_ID=11"), {}, {}, false);
    });
    // The query was opened in SetUp, before the total changed; opening it again brings in the new
    // amount.
    list->close();
    list->open();
    TSelectSumDocBasedForm form;
    form.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
    form.show();
    // The column widths and the viewport have their final sizes once the pending layout events
    // have run.
    QApplication::processEvents();
    QTableWidget* grid = form.Grid();
    const QFontMetrics metrics(grid->font());
    // The amounts' column lies wholly in the grid's visible part, each amount inside its
    // cell (the cell's text keeps 2 and 3 pixels from its sides).
    EXPECT_LE(grid->columnViewportPosition(1) + grid->columnWidth(1), grid->viewport()->width());
    for (int row = 0; row < grid->rowCount(); ++row) {
        // The amount is read from the cell and written again with two decimals, so the width is
        // measured for the full form with its separators.
        const QString shown = QLocale().toString(QLocale().toDouble(grid->item(row, 1)->text()), 'f', 2);
        // The 5 pixels are the two margins together, 2 + 3. A column narrower than this would cut
        // the amount.
        EXPECT_LE(metrics.horizontalAdvance(shown) + 5, grid->columnWidth(1)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(grid->item(row, 0)->text()) + 5, grid->columnWidth(0))
            << grid->item(row, 0)->text().toStdString();
    }
    // The wide amount must also survive being written to the cell and read back, with no digit
    // lost.
    EXPECT_EQ(number(rowValue(form, sd("Сума рахунку"))), 1234567.89);
    form.hide();
}
