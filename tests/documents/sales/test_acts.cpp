// Acts, returns and the documents made from others over a real database: acts numbered
// from the invoice's counter, lines shared out by the chosen amount, a return numbered after
// its waybill, frozen columns read back, the amount dialog and a master whose total is 0,
// the counter taken only with the save, the invoice's side menu and the document tasks.
#include "SalesDocsFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "documents/sales/act/ActForm.h"
#include "documents/sales/act/ListActForm.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/returns/ListVozvratForms.h"
#include "documents/sales/returns/VozvratForms.h"
#include "documents/sales/tasks/DocTaskForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/ListRashodForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "core/controls/PropertiesForm.h"
#include "directories/tasks/TaskForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/panels/TovarGridForm.h"
#include "core/session/DisplayFormat.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QMdiSubWindow>
#include <QMdiArea>
#include <QTableWidget>
#include <QTest>

namespace {

// Drives the building of one sales document from another over a real database and checks what was
// stored. A test saves a source with saveInvoice, then build installs the window handler through
// answerBuilder and calls BuildSubordinate, whose windows the handler answers before build returns
// the new key. What the amount dialog showed stays in sumCaption, sumWidth and sumRows, which the
// next such dialog overwrites, so they must be checked before another build. Tests that need a
// cancelled or failing run call answerBuilder and BuildSubordinate themselves, because build asks
// for a save each time. Stored values are then read back by key through column and lineValue.
class ActsTest : public testsupport::SalesDocsTest {
protected:
    // The base SetUp has to run first: the loop draws keys from nextKey, writes through insert and
    // adds to the templates map, which belong to the base fixtures.
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        // Each of the three tables gets a template row whose SH_KIND is the table name itself, and
        // its key goes into templates under the same name. The handler in answerBuilder looks
        // templates up by the table name of the editor's kind, so a new document kind built here
        // needs its template under exactly that name.
        for (const char* table : {"ACT", "VOZVRATC", "VOZVRATP"}) {
            const int key = ++nextKey;
            insert(QStringLiteral("SHABLON"),
                   {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                    QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"),
                    QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
                   {key, 101, 1, QString::fromLatin1(table), QString::fromLatin1(table).toLower(),
                    QString::fromLatin1(table).toLower() + QStringLiteral(".ods"), 0, 0});
            templates.insert(QString::fromLatin1(table), key);
        }
        td1->ReadTransaction().commitRetaining();
    }

    // An invoice numbered number, without VAT, with the lines (goods item, quantity, price).
    int saveInvoice(const QString& number, const QList<std::tuple<int, double, double>>& lines)
    {
        // The rate "-" leaves the total as the plain sum of quantity times price, which the tests
        // count on: 10 at 100 and 2 at 50 give 1100. The same goods item may occur in several
        // entries, and each entry becomes a line of its own.
        auto invoice = newInvoice(firmA);
        invoice->show();
        set(*invoice, QStringLiteral("S_SHABLON_ID"), templateKey);
        set(*invoice, QStringLiteral("S_NUMBER"), number);
        set(*invoice, QStringLiteral("S_VAT_RATE"), QStringLiteral("-"));
        for (const auto& [item, quantity, price] : lines) addGoodsLine(*invoice, item, quantity, price);
        // A fatal assertion cannot be used in a function that returns a value, so a failed save is
        // recorded with the messages shown and the function still goes on to return WrittenKey.
        EXPECT_TRUE(save(*invoice)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        td1->ReadTransaction().commitRetaining();
        return invoice->WrittenKey();
    }

    // The next builder run: the amount dialog answered with an own sum (empty: the first
    // row), then the new editor given to work and, when save, saved; the key written.
    void answerBuilder(const QString& ownSum, std::function<void(sales::TSalesDocForm&)> work, bool saveIt,
                       int* written)
    {
        // The handler is copied into onModal and stays there until the next onModal call, so
        // written must point to something that lives at least that long. It gets every modal
        // window of the run and tells them apart by type, not by order, because the returns go
        // straight to the editor without an amount dialog.
        onModal([=, this](QDialog& dialog) {
            // The dialog's content is recorded before it is answered, since it can no longer be
            // read after the run.
            if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
                sumCaption = sum->windowTitle();
                sumWidth = sum->width();
                // Cleared first, so that the map holds the rows of this dialog alone and none from
                // an earlier build.
                sumRows.clear();
                // The first column is the description and the second the amount as displayed, so
                // the text is parsed with the application's locale and not with the C one.
                for (int r = 0; r < sum->Grid()->rowCount(); ++r)
                    sumRows.insert(sum->Grid()->item(r, 0)->text(), QLocale().toDouble(sum->Grid()->item(r, 1)->text()));
                // The first row is selected in either case and the own sum is laid over it. An
                // empty ownSum thus takes the row's amount, which for an invoice is its total:
                // 1100 in the case of the whole total below.
                sum->SelectRow(0);
                sum->CustomSumEdit()->setText(ownSum);
                // Choose returns false when the dialog refuses the amount. The window then counts
                // as rejected, no editor follows and the caller's key stays 0, which is how the
                // test of a master of 0 recognises the refusal.
                return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            auto* form = qobject_cast<sales::TSalesDocForm*>(&dialog);
            // The lambda has to return a result code, so an unknown window is recorded as a
            // failure and rejected, which lets the run end instead of waiting for an answer.
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            form->show();
            // Col with an empty name gives the column prefix of the document, such as "A_" for an
            // act, so one handler can set the template of any kind of document.
            const QString p = form->Col("");
            set(*form, p + QStringLiteral("SHABLON_ID"), templateOf(QString::fromLatin1(form->Kind().table)));
            // Runs after the template is set and before the save, so a test can look at the fresh
            // editor, fill in further fields or replace the template, as the build of an invoice
            // from a waybill does.
            if (work) work(*form);
            // Leaves written untouched, so a caller that started it at 0 sees that nothing was
            // saved.
            if (!saveIt) return int(QDialog::Rejected);
            form->SaveBtnClick();
            *written = form->WrittenKey();
            // The editor's own result is passed on, so a save that did not close it as accepted
            // reaches the builder as a cancel.
            return form->result();
        });
    }

    // Returns the key of the saved document, or 0 when a window was rejected before the save. An
    // empty ownSum takes the first row of the amount dialog, and work gets the new editor before
    // it is saved.
    int build(const QString& master, const QString& slave, int masterKey, const QString& ownSum = QString(),
              std::function<void(sales::TSalesDocForm&)> work = {})
    {
        // The handler keeps a pointer to this local. That holds because BuildSubordinate shows its
        // windows modally and returns only when they are done, and because the handler is removed
        // below before the variable goes away.
        int written = 0;
        answerBuilder(ownSum, std::move(work), true, &written);
        sales::BuildSubordinate(master, slave, nullptr, masterKey, settings);
        // With an empty handler any later window fails the test, so a dialog that a following step
        // should not open does not pass unnoticed.
        onModal({});
        td1->ReadTransaction().commitRetaining();
        return written;
    }

    // What the amount dialog showed last: its caption and its values by description.
    QString sumCaption;
    // Taken while the dialog is answered, for the comparison with the width of its caption.
    int sumWidth = 0;
    // Tests read it with a default of -1, so that a missing row cannot be taken for an amount of
    // 0.
    QHash<QString, double> sumRows;

    // Finds the line by its goods item, so it fits documents that hold the item once; with several
    // such lines the query does not say which one is meant. The column name is joined into the SQL
    // because a parameter can stand only for a value, while the three keys are bound.
    QVariant lineValue(const QString& table, int doc, int item, const QString& column)
    {
        return value(QStringLiteral("SELECT ") + column +
                         QStringLiteral(" FROM DOC_TOVAR WHERE TT_DOC_TABLE=:P1 AND TT_DOC_ID=:P2 AND TT_TOVAR_ID=:P3"),
                     {table, doc, item});
    }
};

// Two acts built one after the other from invoice 15 must become 15-1 and 15-2, which shows that
// the counter moves on with each saved act. The third is built with the setting off and must not
// carry the invoice's number.
TEST_F(ActsTest, ActsMadeFromInvoice15TakeTheNumbersOfItsCounter)
{
    // The setting holds a flag as text: "-1" turns numbering from the master on and "0", set
    // further down, turns it off.
    settings.setValue(QStringLiteral("Акт: номер з договору (рахунку)"), QStringLiteral("-1"));
    const int invoice = saveInvoice(QStringLiteral("15"), {{service, 1, 100}});
    const int first = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    const int second = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    ASSERT_GT(first, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_GT(second, 0);
    EXPECT_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_NUMBER"), first).toString(), QStringLiteral("15-1"));
    EXPECT_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_NUMBER"), second).toString(), QStringLiteral("15-2"));
    EXPECT_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_ORDER_TEXT"), first).toString(),
              QStringLiteral("Рах. 15 від ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Each act must have left its own link row. A second build that replaced the first link would
    // still give two acts but only one row here.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='SCHET' AND TS_MASTER_ID=:P1 "
                                   "AND TS_SLAVE_TABLE='ACT'"),
                    {invoice})
                  .toInt(),
              2);
    // Without the setting the act takes the own firm's number.
    settings.setValue(QStringLiteral("Акт: номер з договору (рахунку)"), QStringLiteral("0"));
    const int third = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    // Only the missing prefix is checked, because the number taken from the own firm depends on
    // that firm's numbering and not on this test.
    EXPECT_FALSE(column(QStringLiteral("ACT"), QStringLiteral("A_NUMBER"), third).toString().startsWith(QStringLiteral("15-")));
}

// A part of the total changes the quantity of goods but the price of services: 400 of 1000 turns
// 10 at 100 into 4 at 100, and 40 of 100 turns one service at 100 into one at 40. Every case
// checks the lines, the header total, the sum of the lines and what remains of the invoice.
TEST_F(ActsTest, TheChosenAmountSharesOutGoodsByQuantityAndServicesByPrice)
{
    // A goodsNumber or serviceNumber of 0 means that the case has no such line, and its checks are
    // skipped. An empty amount stands for the whole total.
    struct Case {
        const char* name;
        QList<std::tuple<int, double, double>> lines;
        double total;
        QString amount;
        double goodsNumber, goodsPrice, serviceNumber, servicePrice;
    };
    // The last case in numbers: 3.422 at 95.5 is 326.80 and the service comes to 173.19, together
    // 499.99. The missing 0.01 goes to the goods line, the larger of the two: 326.81 / 3.422
    // rounds to a price of 95.503, and 3.422 at 95.503 is 326.81 again, so the act totals 500.00.
    const QList<Case> cases = {
        {"400 of 1000", {{goods, 10, 100}}, 1000, QStringLiteral("400"), 4, 100, 0, 0},
        {"40 of a service at 100", {{service, 1, 100}}, 100, QStringLiteral("40"), 0, 0, 1, 40},
        {"half of goods and service", {{goods, 10, 100}, {service, 2, 50}}, 1100, QStringLiteral("550"), 5, 100, 2, 25},
        {"the whole total", {{goods, 10, 100}, {service, 2, 50}}, 1100, QString(), 10, 100, 2, 50},
        // 7 × 500 / 1 022,78 is 3,42205 and more: the quantity is kept to thousandths, the
        // service's price to kopecks, and the kopeck these leave of 500,00 goes onto the
        // price of the line of the largest amount.
        {"500 of 1 022,78", {{goods, 7, 95.5}, {service, 1, 354.28}}, 1022.78, QStringLiteral("500"), 3.422, 95.503,
         1, 173.19},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets an invoice of its own, numbered S1, S2 and so on. An act of an earlier
        // case linked to the same invoice would lower the remainder checked below.
        const int invoice = saveInvoice(QStringLiteral("S") + QString::number(++n), c.lines);
        // Stops the case if the invoice does not total what the shares are reckoned from; for the
        // last one 7 at 95.5 and 354.28 must give 1022.78.
        ASSERT_DOUBLE_EQ(invoiceValue(invoice, QStringLiteral("S_TOTAL")).toDouble(), c.total);
        const int act = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice, c.amount);
        ASSERT_GT(act, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
        if (c.goodsNumber > 0) {
            EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ACT"), act, goods, QStringLiteral("TT_NUMBER")).toDouble(),
                             c.goodsNumber);
            EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ACT"), act, goods, QStringLiteral("TT_PRICE")).toDouble(),
                             c.goodsPrice);
        }
        if (c.serviceNumber > 0) {
            EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ACT"), act, service, QStringLiteral("TT_NUMBER")).toDouble(),
                             c.serviceNumber);
            EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ACT"), act, service, QStringLiteral("TT_PRICE")).toDouble(),
                             c.servicePrice);
        }
        const double expected = c.amount.isEmpty() ? c.total : c.amount.toDouble();
        // The header is a single stored value and has to match exactly, while the sum of the lines
        // is added up by the database and is allowed a thousandth of difference.
        EXPECT_DOUBLE_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_TOTAL"), act).toDouble(), expected);
        // The lines' amounts add up to it, and what remains of the invoice is the rest.
        EXPECT_NEAR(value(QStringLiteral("SELECT SUM(TT_TOTAL) FROM DOC_TOVAR WHERE TT_DOC_TABLE='ACT' AND TT_DOC_ID=:P1"),
                          {act})
                        .toDouble(),
                    expected, 0.001);
        // The same lookup that pairs the two tables gives what is left of the invoice: after an
        // act for 400 of 1000 it must return 600, and after an act for the whole total 0.
        EXPECT_NEAR(td1->SumLinkedDocs(QStringLiteral("SCHET"), QStringLiteral("ACT"), QStringLiteral("A_KEY_ID"),
                                       QStringLiteral("S_TOTAL"), QStringLiteral("A_TOTAL"), invoice,
                                       QStringLiteral("S_KEY_ID"), QStringLiteral("A_IS_DELETED"), true),
                    c.total - expected, 0.001);
        // The quantity is one value: the act's editor shows what is stored.
        if (c.goodsNumber > 0) {
            // A second editor reads the act back by its key, so the check covers what was stored
            // and not what the building editor still held.
            auto again = std::make_unique<sales::TActForm>();
            again->OpenDocument(nullptr, act, settings);
            again->show();
            ASSERT_TRUE(again->Goods()->locate(QStringLiteral("TT_TOVAR_ID"), goods));
            QueryListModel* model = again->GoodsPanel()->ListPanel()->Model();
            // The pattern shows at least two and at most five decimals, so a quantity of 4 gets
            // two zeros and 3.422 shows all three of its decimals. A quantity stored with more
            // digits than the expected one would show here.
            EXPECT_EQ(model->displayText(again->Goods()->recNo(), model->columnOfField(QStringLiteral("TT_NUMBER"))),
                      core::FormatFloat(QStringLiteral("#,##0.00###"), c.goodsNumber));
        }
    }
}

// Follows a waybill with a goods line and a service into a customer's return. Number, order text
// and firm come from the waybill's header, and both lines keep their quantity and price because no
// share is taken.
TEST_F(ActsTest, AReturnMadeFromWaybill125IsNumbered125PWithAllItsLines)
{
    auto waybill = newRashod(firmA);
    waybill->show();
    set(*waybill, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
    set(*waybill, QStringLiteral("R_NUMBER"), QStringLiteral("125"));
    set(*waybill, QStringLiteral("R_ORDER_TEXT"), QStringLiteral("Замовлення 7"));
    // One line of each kind, since a share would change the quantity of the first and the price of
    // the second; both must come through unchanged.
    addGoodsLine(*waybill, goods, 3, 100);
    addGoodsLine(*waybill, service, 1, 40);
    ASSERT_TRUE(save(*waybill));
    const int key = waybill->WrittenKey();
    td1->ReadTransaction().commitRetaining();
    // No amount is asked: the return takes every line as it stands.
    const int back = build(QStringLiteral("RASHOD"), QStringLiteral("VOZVRATC"), key);
    ASSERT_GT(back, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(column(QStringLiteral("VOZVRATC"), QStringLiteral("VC_NUMBER"), back).toString(), QStringLiteral("125-П"));
    EXPECT_EQ(column(QStringLiteral("VOZVRATC"), QStringLiteral("VC_ORDER_TEXT"), back).toString(),
              QStringLiteral("Замовлення 7"));
    EXPECT_EQ(column(QStringLiteral("VOZVRATC"), QStringLiteral("VC_F_ID"), back).toInt(), firmA);
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("VOZVRATC"), back, goods, QStringLiteral("TT_NUMBER")).toDouble(), 3);
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("VOZVRATC"), back, service, QStringLiteral("TT_PRICE")).toDouble(), 40);
    // Counts the link by both of its ends, so a return linked to another waybill or linked twice
    // would fail.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='RASHOD' AND TS_MASTER_ID=:P1 "
                                   "AND TS_SLAVE_TABLE='VOZVRATC' AND TS_SLAVE_ID=:P2"),
                    {key, back})
                  .toInt(),
              1);
    // The waybill's list of returns shows it.
    sales::TListVozvratCForm list;
    // The list is opened with the waybill's key column and value, not with a column of the return,
    // so finding the return here depends on the link between the two.
    list.OpenList(QStringLiteral("Пов"), QStringLiteral("Пов"), {QStringLiteral("R_KEY_ID")}, {QString::number(key)},
                  {}, {}, settings);
    EXPECT_TRUE(list.LocateRecord(QStringLiteral("VC_KEY_ID"), back));
}

// The receipt is written straight into the tables, header and line, and the return built from it
// takes its firm, order text and lines. The second half shows that the number came from the
// receipt: a return started on its own has none.
TEST_F(ActsTest, AReturnToTheSupplierOfReceipt77IsNumbered77PAndNeedsANumberOtherwise)
{
    const int receipt = ++nextKey;
    insert(QStringLiteral("PRIHODIN"),
           {QStringLiteral("PIN_KEY_ID"), QStringLiteral("PIN_F_ID"), QStringLiteral("PIN_MF_ID"),
            QStringLiteral("PIN_MF_ACC_ID"), QStringLiteral("PIN_NUMBER"), QStringLiteral("PIN_ORDER_TEXT"),
            QStringLiteral("PIN_DDATE"), QStringLiteral("PIN_TOTAL"), QStringLiteral("PIN_VAT_RATE"),
            QStringLiteral("PIN_VAT_VAL"), QStringLiteral("PIN_NR_VAL")},
           {receipt, firmB, 101, account, QStringLiteral("77"), QStringLiteral("Постачання 3"),
            QDateTime(QDate(2025, 2, 1), QTime(0, 0)), 600, QStringLiteral("+"), 20, 0});
    // A document's lines are tied to it only by the table name and key in TT_DOC_TABLE and
    // TT_DOC_ID, so both must match the header row inserted above, or the return would find no
    // lines.
    insert(QStringLiteral("DOC_TOVAR"),
           {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
            QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"),
            QStringLiteral("TT_PRICE"), QStringLiteral("TT_PRICE0"), QStringLiteral("TT_KIND")},
           {++nextKey, QStringLiteral("PRIHODIN"), receipt, goods, QStringLiteral("Стіл"), 5, 100, 100,
            QStringLiteral("tovar")});
    td1->ReadTransaction().commitRetaining();
    const int back = build(QStringLiteral("PRIHODIN"), QStringLiteral("VOZVRATP"), receipt);
    ASSERT_GT(back, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(column(QStringLiteral("VOZVRATP"), QStringLiteral("VP_NUMBER"), back).toString(), QStringLiteral("77-П"));
    EXPECT_EQ(column(QStringLiteral("VOZVRATP"), QStringLiteral("VP_F_ID"), back).toInt(), firmB);
    EXPECT_EQ(column(QStringLiteral("VOZVRATP"), QStringLiteral("VP_ORDER_TEXT"), back).toString(),
              QStringLiteral("Постачання 3"));
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("VOZVRATP"), back, goods, QStringLiteral("TT_NUMBER")).toDouble(), 5);
    // A new one has no number of its own and is not saved without one.
    sales::TVozvratPForm fresh;
    // Key 0 opens the editor without a stored document; InitNewDocument then has to fill in the
    // defaults before anything is entered.
    fresh.OpenDocument(nullptr, 0, settings);
    ASSERT_TRUE(fresh.InitNewDocument(true));
    fresh.show();
    EXPECT_TRUE(fresh.Header()->asString(QStringLiteral("VP_NUMBER")).isEmpty());
    set(fresh, QStringLiteral("VP_F_ID"), firmB);
    set(fresh, QStringLiteral("VP_SHABLON_ID"), templateOf(QStringLiteral("VOZVRATP")));
    addGoodsLine(fresh, goods, 1, 100);
    // Firm, template and a goods line have been filled in, which leaves the empty number as the
    // thing the save is refused for. The count that follows finds only the return built from the
    // receipt.
    EXPECT_FALSE(save(fresh));
    EXPECT_EQ(count(QStringLiteral("VOZVRATP")), 1);
}

// Every document made from another lists the goods lines in the order its source lists
// them, in the new editor and read back once saved, for a part of the source's amount as
// for the whole. The source's lines: three of one goods item (one name: only their order,
// and their parameter, tell them apart) besides a service.
TEST_F(ActsTest, EveryDocumentMadeFromAnotherKeepsItsLinesInTheSourcesOrder)
{
    // A line as "item:parameter", in the order a query or an editor gives them.
    const auto stored = [this](const QString& table, int key) {
        // Sorted by name and then by key: lines of different items are grouped by name, while
        // lines of one item fall back to the order in which their keys were given out. That second
        // part is what a builder can lose by writing lines in another order.
        QStringList lines;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TT_TOVAR_ID, TT_P1 FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:K "
                                 "ORDER BY TT_SNAME, TT_KEY_ID"));
        q->setParam(QStringLiteral("T"), table);
        q->setParam(QStringLiteral("K"), key);
        q->open();
        for (; !q->eof(); q->next())
            lines << QStringLiteral("%1:%2").arg(q->field(0).asInteger()).arg(q->field(1).asString());
        return lines;
    };
    const auto shown = [](sales::TSalesDocForm& form) {
        QStringList lines;
        // Walks the editor's own goods data, which moves its current record and leaves it at the
        // end; nothing after it in the callback may rely on a current line.
        data::MemDataSet& g = *form.Goods();
        for (g.first(); !g.eof(); g.next())
            lines << QStringLiteral("%1:%2").arg(g.asInteger(QStringLiteral("TT_TOVAR_ID"))).arg(g.asString(QStringLiteral("TT_P1")));
        return lines;
    };

    auto source = newInvoice(firmA);
    source->show();
    set(*source, QStringLiteral("S_SHABLON_ID"), templateKey);
    set(*source, QStringLiteral("S_VAT_RATE"), QStringLiteral("-"));
    // The parameters go in as 3, 1, 2, an order that sorting by them in either direction cannot
    // give, so a match later can come only from keeping the source's order.
    for (const char* stand : {"3", "1", "2"})
        addGoodsLine(*source, goods, 2, 10, {QStringLiteral("TT_P1")}, {QString::fromLatin1(stand)});
    // Entered last but listed first, because its name sorts before that of the goods item. The
    // check of the source therefore looks for the three goods lines from the second position on.
    addGoodsLine(*source, service, 1, 40, {QStringLiteral("TT_P1")}, {QStringLiteral("4")});
    ASSERT_TRUE(save(*source)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    const int invoice = source->WrittenKey();
    const int receipt = ++nextKey;
    insert(QStringLiteral("PRIHODIN"),
           {QStringLiteral("PIN_KEY_ID"), QStringLiteral("PIN_F_ID"), QStringLiteral("PIN_MF_ID"),
            QStringLiteral("PIN_MF_ACC_ID"), QStringLiteral("PIN_NUMBER"), QStringLiteral("PIN_DDATE"),
            QStringLiteral("PIN_TOTAL"), QStringLiteral("PIN_VAT_RATE"), QStringLiteral("PIN_VAT_VAL"),
            QStringLiteral("PIN_NR_VAL")},
           {receipt, firmB, 101, account, QStringLiteral("78"), QDateTime(QDate(2025, 2, 1), QTime(0, 0)), 60,
            QStringLiteral("-"), 20, 0});
    for (const char* stand : {"3", "1", "2"})
        insert(QStringLiteral("DOC_TOVAR"),
               {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_P1"),
                QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_PRICE0"),
                QStringLiteral("TT_KIND")},
               {++nextKey, QStringLiteral("PRIHODIN"), receipt, goods, QStringLiteral("Стіл"),
                QString::fromLatin1(stand), 2, 10, 10, QStringLiteral("tovar")});
    td1->ReadTransaction().commitRetaining();
    // Fatal, because the next check cuts three lines out of this list and the comparisons that
    // follow would mean little with lines missing.
    ASSERT_EQ(stored(QStringLiteral("SCHET"), invoice).size(), 4);
    ASSERT_EQ(stored(QStringLiteral("SCHET"), invoice).mid(1, 3),
              (QStringList{QStringLiteral("%1:3").arg(goods), QStringLiteral("%1:1").arg(goods), QStringLiteral("%1:2").arg(goods)}))
        << "the source itself lists its lines as they were entered";

    // Each pair in turn; a document made here is the source of the pairs after it.
    QHash<QString, int> made{{QStringLiteral("SCHET"), invoice}, {QStringLiteral("PRIHODIN"), receipt}};
    // The order of the pairs matters: a waybill has to be made before it can be a source, and the
    // contract made from it is in turn the source of four later pairs. An amount of 30 is a real
    // share: the invoice totals 100, so an act gets 0.6 of each goods line and the service at 12,
    // which comes to 30.
    const struct {
        const char* master;
        const char* slave;
        const char* amount;   // empty: the whole (the returns ask for none)
    } pairs[] = {{"SCHET", "RASHOD", ""},      {"SCHET", "ACT", "30"},    {"SCHET", "NALOG", "30"},
                 {"RASHOD", "DOG", ""},        {"RASHOD", "SCHET", "30"}, {"RASHOD", "NALOG", "30"},
                 {"RASHOD", "VOZVRATC", ""},   {"DOG", "SCHET", "30"},    {"DOG", "RASHOD", "30"},
                 {"DOG", "ACT", "30"},         {"DOG", "NALOG", ""},      {"PRIHODIN", "VOZVRATP", ""}};
    for (const auto& pair : pairs) {
        const QString master = QString::fromLatin1(pair.master), slave = QString::fromLatin1(pair.slave);
        SCOPED_TRACE((master + QStringLiteral(" > ") + slave).toStdString());
        ASSERT_TRUE(made.contains(master));
        // Only item and parameter are compared, not quantity or price, so a document made for a
        // part of the amount must give the very same list as one made for the whole.
        const QStringList lines = stored(master, made.value(master));
        ASSERT_FALSE(lines.isEmpty());
        QStringList inEditor;
        // The callback captures locals by reference, which works because build runs it before
        // returning. The lines are read as its first step, before any field is changed.
        const int key = build(master, slave, made.value(master), QString::fromLatin1(pair.amount),
                              [&](sales::TSalesDocForm& form) {
                                  inEditor = shown(form);
                                  // An invoice uses the fixture's templateKey, so it is set here
                                  // over whatever the handler chose by table name.
                                  if (slave == QLatin1String("SCHET")) set(form, QStringLiteral("S_SHABLON_ID"), templateKey);
                                  // A tax invoice gets its document kind and the kind, number and
                                  // date of its contract here, before the handler saves it.
                                  if (slave == QLatin1String("NALOG")) {
                                      set(form, QStringLiteral("N_DOC_KIND_ID"), -201);
                                      set(form, QStringLiteral("N_DOG_KIND"), QStringLiteral("купівлі-продажу"));
                                      set(form, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("1"));
                                      set(form, QStringLiteral("N_DOG_DDATE"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
                                  }
                              });
        // Had the editor never opened, inEditor would be empty and differ from lines, which were
        // checked not to be empty.
        EXPECT_EQ(inEditor, lines);
        ASSERT_GT(key, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(stored(slave, key), lines);
        // The first document of each kind stays the source. The invoice built from a waybill later
        // on does not take the place of the original one, and the tax invoice kept is the one made
        // from the invoice.
        if (!made.contains(slave)) made.insert(slave, key);
    }
    // An adjustment of a tax invoice starts with the tax invoice's lines, in their order.
    {
        // The adjustment flag has to be set before OpenDocument. The key passed is that of the tax
        // invoice being adjusted, and InitAdjustment then starts the new document from it.
        sales::TNalogForm adjustment;
        adjustment.SetAdjustment(true);
        adjustment.OpenDocument(nullptr, made.value(QStringLiteral("NALOG")), settings);
        ASSERT_TRUE(adjustment.InitAdjustment());
        adjustment.show();
        EXPECT_EQ(shown(adjustment), stored(QStringLiteral("NALOG"), made.value(QStringLiteral("NALOG"))));
    }
    // Opened again, each source shows its lines as it lists them.
    for (const QString& table : {QStringLiteral("SCHET"), QStringLiteral("RASHOD"), QStringLiteral("DOG")}) {
        // Reads the three sources once more through freshly opened editors, so the order must also
        // survive loading and not just the first build.
        SCOPED_TRACE(table.toStdString());
        const int key = made.value(table);
        std::unique_ptr<sales::TSalesDocForm> form;
        if (table == QLatin1String("SCHET")) form = openInvoice(key);
        else if (table == QLatin1String("RASHOD")) form = openRashod(key);
        else form = openDog(key);
        form->show();
        EXPECT_EQ(shown(*form), stored(table, key));
    }
}

// The columns taken over from the invoice are stored with the act as a list of names, and opening
// the act turns those names into read-only fields. The order text is also filled from the invoice
// but is not in the list, so it stays editable.
TEST_F(ActsTest, AReopenedActKeepsWhatCameFromTheInvoiceReadOnly)
{
    const int invoice = saveInvoice(QStringLiteral("21"), {{service, 1, 100}});
    const int act = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    ASSERT_GT(act, 0);
    // Each name in double quotes, one after the other.
    EXPECT_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_DIS_FIELDS"), act).toString(),
              QStringLiteral("\"A_F_ID\"\"A_MF_ID\"\"A_MF_ACC_ID\"\"A_VAT_RATE\"\"A_VAT_VAL\"\"A_NR_VAL\""));
    sales::TActForm again;
    again.OpenDocument(nullptr, act, settings);
    again.show();
    data::MemDataSet& h = *again.Header();
    for (const char* f : {"A_F_ID", "A_MF_ID", "A_MF_ACC_ID", "A_VAT_RATE", "A_VAT_VAL", "A_NR_VAL"})
        EXPECT_TRUE(h.fieldDef(QString::fromLatin1(f)).readOnly) << f;
    EXPECT_FALSE(h.fieldDef(QStringLiteral("A_ORDER_TEXT")).readOnly);
    // Editing is switched on first, so the exception that follows comes from the field being
    // read-only and not from the record being closed to changes. The cancel afterwards drops the
    // edit.
    h.edit();
    EXPECT_THROW(h.setValue(QStringLiteral("A_F_ID"), firmB), std::exception);
    h.cancel();
}

TEST_F(ActsTest, AnOwnAmountOfAMasterWhoseTotalIsZeroIsRefused)
{
    // An editor saves no invoice of 0; one came in with its lines priced 0.
    const int invoice = saveInvoice(QStringLiteral("Z1"), {{goods, 2, 100}});
    // The invoice is saved at 200 and only then brought to 0 by direct updates. Lines and header
    // are both changed, so that they still agree with each other.
    exec(QStringLiteral("UPDATE DOC_TOVAR SET TT_PRICE=0, TT_PRICE0=0 WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=%1")
             .arg(invoice));
    exec(QStringLiteral("UPDATE SCHET SET S_TOTAL=0 WHERE S_KEY_ID=%1").arg(invoice));
    td1->ReadTransaction().commitRetaining();
    ASSERT_DOUBLE_EQ(invoiceValue(invoice, QStringLiteral("S_TOTAL")).toDouble(), 0);
    // The goods lines of a master of 0 cannot be shared out to 100: the dialog refuses it.
    EXPECT_EQ(build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice, QStringLiteral("100")), 0);
    ASSERT_FALSE(messages->texts().isEmpty());
    // Only the beginning is compared, so the message may go on after the amount.
    EXPECT_TRUE(messages->texts().last().startsWith(
        QStringLiteral("Сума головного документу дорівнює нулю: товари не можна перерахувати на суму 100")))
        << messages->texts().last().toStdString();
    EXPECT_EQ(count(QStringLiteral("ACT")), 0);
    // The total itself is taken: the act's editor opens with the lines as they stand.
    messages->clear();
    // The checks inside the callback run only if the editor opens. Without this flag a run that
    // stopped earlier would pass with nothing checked.
    bool opened = false;
    int written = 0;
    answerBuilder(QString(), [&](sales::TSalesDocForm& form) {
        opened = true;
        EXPECT_DOUBLE_EQ(form.Header()->asFloat(QStringLiteral("A_TOTAL")), 0);
        ASSERT_EQ(form.Goods()->recordCount(), 1);
        form.Goods()->first();
        EXPECT_DOUBLE_EQ(form.Goods()->asFloat(QStringLiteral("TT_NUMBER")), 2);
    }, false, &written);
    // Called directly because build would save the act, while this run only looks at the editor
    // and then rejects it.
    sales::BuildSubordinate(QStringLiteral("SCHET"), QStringLiteral("ACT"), nullptr, invoice, settings);
    onModal({});
    EXPECT_TRUE(opened);
    EXPECT_EQ(messages->texts(), QStringList());
}

// Each kind of subordinate has its own remainder. After a waybill for 400 of 1000, what is left
// for waybills is 600, while acts, tax invoices and bank statements still have the full 1000.
TEST_F(ActsTest, TheAmountDialogOfAnInvoiceShowsWhatItsSubordinatesCoverAndWhatRemains)
{
    const int invoice = saveInvoice(QStringLiteral("S60"), {{goods, 10, 100}});
    const QString number = invoiceValue(invoice, QStringLiteral("S_NUMBER")).toString();
    ASSERT_GT(build(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), invoice, QStringLiteral("400")), 0);
    EXPECT_EQ(sumCaption, QStringLiteral("Головний: Рахунки (№ ") + number + QStringLiteral(" від ") +
                              invoiceValue(invoice, QStringLiteral("S_DDATE")).toDate().toString(QStringLiteral("dd.MM.yyyy")) +
                              QStringLiteral("). Підлеглий: Видаткові"));
    // These are the rows recorded while the waybill was being made, when it was not yet saved, so
    // the remainder is still the full 1000. The next build overwrites them.
    EXPECT_DOUBLE_EQ(sumRows.value(QStringLiteral("Залишок по видатковим"), -1), 1000) << "nothing made yet";
    ASSERT_GT(build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice), 0);
    EXPECT_TRUE(sumCaption.endsWith(QStringLiteral("Підлеглий: Акти"))) << sumCaption.toStdString();
    const QList<std::pair<const char*, double>> expected = {
        {"Сума рахунку", 1000},       {"Залишок по видатковим", 600}, {"Сума видаткових", 400},
        {"Залишок по актам", 1000},   {"Сума актів", 0},              {"Залишок по податковим", 1000},
        {"Сума податкових", 0},       {"Залишок по випискам", 1000},  {"Сума виписок", 0},
        {"Сума касових ордерів", 0},
    };
    // Comparing the number of rows catches a row that is not expected; the loop below finds only
    // missing or wrong ones.
    EXPECT_EQ(sumRows.size(), expected.size());
    for (const auto& [description, sum] : expected)
        EXPECT_DOUBLE_EQ(sumRows.value(QString::fromUtf8(description), -1), sum) << description;
}

// The number shown in a new act is a proposal, and the counter row of the invoice is written
// together with the act. A cancelled run and a failed save must both leave no counter, so the act
// saved at the end still becomes 30-1 without a gap.
TEST_F(ActsTest, TheMastersCounterIsTakenOnlyWithTheSavedDocument)
{
    settings.setValue(QStringLiteral("Акт: номер з договору (рахунку)"), QStringLiteral("-1"));
    const int invoice = saveInvoice(QStringLiteral("30"), {{service, 1, 100}});
    // Commits the read transaction before each look at the counter. A null result means that the
    // invoice has no counter row for acts, which is different from a counter standing at 0.
    const auto counter = [&] {
        td1->ReadTransaction().commitRetaining();
        return value(QStringLiteral("SELECT DN_LAST_NUM FROM DOC_NUM WHERE DN_MASTER_TABLE='SCHET' AND DN_MASTER_ID=:P1 "
                                    "AND DN_DOC_TABLE='ACT'"),
                     {invoice});
    };
    // Cancelled: no counter row.
    int written = 0;
    // The proposed number is checked while the editor is open, and then the editor is rejected
    // without saving.
    answerBuilder(QString(), [](sales::TSalesDocForm& form) {
        EXPECT_EQ(form.Header()->asString(QStringLiteral("A_NUMBER")), QStringLiteral("30-1"));
    }, false, &written);
    sales::BuildSubordinate(QStringLiteral("SCHET"), QStringLiteral("ACT"), nullptr, invoice, settings);
    EXPECT_TRUE(counter().isNull());
    // A save that fails after the header: neither the act, its link nor the counter stay.
    exec(QStringLiteral("CREATE EXCEPTION E_TEST_LINK 'no link'"));
    // The trigger raises its exception only for links to an act, so the save breaks at the link
    // row and must take back whatever it had already written.
    exec(QStringLiteral("CREATE TRIGGER T_TEST_LINK FOR TBL_SLAVE BEFORE INSERT AS BEGIN IF (NEW.TS_SLAVE_TABLE='ACT') "
                        "THEN EXCEPTION E_TEST_LINK; END"));
    answerBuilder(QString(), {}, true, &written);
    sales::BuildSubordinate(QStringLiteral("SCHET"), QStringLiteral("ACT"), nullptr, invoice, settings);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(counter().isNull());
    EXPECT_EQ(count(QStringLiteral("ACT")), 0);
    // Has to go before the next build, which would otherwise fail at the same link.
    exec(QStringLiteral("DROP TRIGGER T_TEST_LINK"));
    // Saved: the counter stands at the act's number.
    const int act = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    ASSERT_GT(act, 0);
    // The counter stands at 1 although this is the third run, so neither the cancelled nor the
    // failed one used up a number.
    EXPECT_EQ(counter().toInt(), 1);
    EXPECT_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_NUMBER"), act).toString(), QStringLiteral("30-1"));
}

TEST_F(ActsTest, TheInvoicesSideMenuOpensItsWaybills)
{
    const int invoice = saveInvoice(QStringLiteral("40"), {{goods, 2, 100}});
    const int waybill = build(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), invoice);
    const int act = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    ASSERT_GT(waybill, 0);
    ASSERT_GT(act, 0);
    // A waybill of the same firm that was not made from the invoice. Without it the list could
    // show all waybills and the test would still pass.
    auto other = newRashod(firmA);
    other->show();
    set(*other, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
    addGoodsLine(*other, goods, 1, 100);
    ASSERT_TRUE(save(*other));
    td1->ReadTransaction().commitRetaining();

    // A copy, so that the key of the invoice put in for the menu does not stay in the fixture's
    // settings.
    core::SettingsList own = settings;
    own.setValue(QStringLiteral("S_KEY_ID"), QString::number(invoice));
    // The menu deletes itself after closing, so it is held in a QPointer, which turns null at that
    // moment and can be tested.
    QPointer<sales::TSlaveMenuForm> menu = sales::TSlaveMenuForm::Open(QStringLiteral("SCHET"), QStringLiteral("40, A"),
                                                                      false, own, main.get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("40, A"));
    EXPECT_TRUE(menu->inherits("sales::TListSchetMenuForm"));
    menu->OpenItem(QStringLiteral("SCHET>RASHOD"));
    sales::TListRashodForm* list = nullptr;
    // The list is opened as a window of its own and not returned to the caller, so it is looked
    // for among all widgets of the application.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* l = qobject_cast<sales::TListRashodForm*>(w)) list = l;
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->LocateRecord(QStringLiteral("R_KEY_ID"), waybill));
    EXPECT_FALSE(list->LocateRecord(QStringLiteral("R_KEY_ID"), other->WrittenKey()));
    // Reopened for another invoice, the kind chosen last is selected.
    menu->Tree()->SelectKey(QStringLiteral("SCHET>ACT"));
    menu->close();
    // Closing only posts the deletion, and no event loop is running here to carry it out, so the
    // pending deletions are delivered by hand before the pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    QPointer<sales::TSlaveMenuForm> again =
        sales::TSlaveMenuForm::Open(QStringLiteral("SCHET"), QStringLiteral("41, B"), false, own, main.get());
    // The first menu object is gone by now, so the selection must have been kept outside the
    // window.
    EXPECT_EQ(again->Tree()->GetSelectedKey(), QStringLiteral("SCHET>ACT"));
    again->close();
}

// The amount dialog's caption names both documents: the dialog is wide enough to show it
// whole beside the title bar's icon and buttons.
TEST_F(ActsTest, TheAmountDialogIsWideEnoughForItsCaption)
{
    const int invoice = saveInvoice(QStringLiteral("44"), {{goods, 1, 100}});
    ASSERT_GT(build(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), invoice), 0);
    // Confirms that the recorded caption is that of this invoice before its width is compared.
    ASSERT_TRUE(sumCaption.contains(QStringLiteral("(№ 44 від "))) << sumCaption.toStdString();
    // Measured in bold, which generally runs wider than the plain face, so the limit also holds
    // where title bars are drawn bold.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The icon and three buttons take about 100 pixels of the bar.
    EXPECT_GE(sumWidth, QFontMetrics(bold).horizontalAdvance(sumCaption) + 100);
}

// Ctrl+W on a row of a list opens the side menu of that document docked at the top of the
// list's left column: a second Ctrl+W on another row replaces it, the menu column of the
// main window stays free, and Esc closes the menu and leaves the list.
TEST_F(ActsTest, TheSideMenuDocksAtTheLeftOfItsListOneAtATime)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const int invoice1 = saveInvoice(QStringLiteral("42"), {{goods, 1, 100}});
    const int invoice2 = saveInvoice(QStringLiteral("43"), {{goods, 2, 100}});
    QList<int> contracts, projects;
    // Two contracts and two projects, one for each firm, so that the menus of the two rows have
    // different titles. The placeholder %1 stands twice in the SQL and one arg call fills both,
    // which makes the number the prefix letter followed by the key; the expected titles below are
    // put together the same way.
    for (int i = 0; i < 2; ++i) {
        contracts << ++nextKey;
        exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_MF_ID, D_F_ID, D_ACTIVE, D_IS_DELETED, "
                            "D_IS_TEMPLATE, D_IS_OFFER) VALUES (%1, 'Д%1', '%2', 101, %3, -1, 0, 0, 0)")
                 .arg(contracts.last())
                 .arg(today)
                 .arg(i ? firmB : firmA));
        projects << ++nextKey;
        exec(QStringLiteral("INSERT INTO PROEKT (PK_KEY_ID, PK_NUMBER, PK_DDATE, PK_MF_ID, PK_F_ID, PK_ACTIVE, "
                            "PK_IS_DELETED, PK_IS_TEMPLATE) VALUES (%1, 'П%1', '%2', 101, %3, -1, 0, 0)")
                 .arg(projects.last())
                 .arg(today)
                 .arg(i ? firmB : firmA));
    }
    td1->ReadTransaction().commitRetaining();
    const QString nameA = value(QStringLiteral("SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=:P1"), {firmA}).toString();
    const QString nameB = value(QStringLiteral("SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=:P1"), {firmB}).toString();

    // The window needs a real size and has to be shown, because the checks below compare positions
    // of its parts and the shortcut is sent to a visible grid.
    main->resize(1300, 800);
    main->show();
    QApplication::setActiveWindow(main.get());
    td1->OpenLookupQueries();
    td1->SetCurrentPeriod(1);
    td1->SetCurrentMyFirm(101);
    td1->SetCurrentUser(7);
    td1->CreateMenuForm();
    QMdiSubWindow* menuColumn = main->MenuFormWindow();
    ASSERT_TRUE(menuColumn);

    // The title belongs to the second key of each row, since the second Ctrl+W must have replaced
    // the first menu. Documents give "number, firm", while the list of firms gives the name alone.
    const struct {
        const char* listKey;
        const char* keyColumn;
        QList<int> keys;
        QString secondTitle;
    } cases[] = {
        {"PERIOD>SCHET", "S_KEY_ID", {invoice1, invoice2}, QStringLiteral("43, ") + nameA},
        {"PERIOD>DOG", "D_KEY_ID", contracts, QStringLiteral("Д%1, ").arg(contracts.last()) + nameB},
        {"PERIOD>PROEKT", "PK_KEY_ID", projects, QStringLiteral("П%1, ").arg(projects.last()) + nameB},
        {"FIRM", "F_KEY_ID", {firmA, firmB}, nameB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listKey);
        d2->OpenTableList(QString::fromLatin1(c.listKey), false, &settings);
        // The newly opened list is taken to be the active subwindow, so this has to follow the
        // opening directly.
        QMdiSubWindow* frame = main->MdiArea()->activeSubWindow();
        ASSERT_TRUE(frame && frame->widget());
        QWidget* list = frame->widget();
        auto* choosable = dynamic_cast<framework::ChoosableListWindow*>(list);
        auto* panel = list->findChild<TDocListGridForm*>();
        ASSERT_TRUE(choosable && panel);
        for (int key : c.keys) {
            ASSERT_TRUE(choosable->LocateRecord(QString::fromLatin1(c.keyColumn), key)) << key;
            // Ctrl+W where the user works: in the list's grid.
            QApplication::setActiveWindow(main.get());
            // The key event goes to the grid, so the focus is put there first, as it would be for
            // a user working in the list.
            panel->Grid()->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(panel->Grid(), Qt::Key_W, Qt::ControlModifier);
            QApplication::processEvents();
            // Delivers the pending deletion of the menu that was replaced. Without it the old menu
            // would still be among the widgets and be counted as a second one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QList<sales::TSlaveMenuForm*> menus;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* m = qobject_cast<sales::TSlaveMenuForm*>(w)) menus << m;
        ASSERT_EQ(menus.size(), 1) << "one menu at a time";
        QPointer<sales::TSlaveMenuForm> menu = menus.first();
        EXPECT_EQ(menu->windowTitle(), c.secondTitle) << "the menu of the second row";
        EXPECT_TRUE(menu->isVisible());
        // A docked menu is a child widget; a separate top-level window would also be visible but
        // would fail here.
        EXPECT_FALSE(menu->isWindow());
        EXPECT_TRUE(list->isAncestorOf(menu));
        // Inside its list window, at its left, beside the grid; the list's own windows only.
        const QRect inList(menu->mapTo(list, QPoint(0, 0)), menu->size());
        EXPECT_TRUE(list->rect().contains(inList)) << inList.x() << ',' << inList.y();
        EXPECT_LT(inList.left(), list->width() / 4);
        // The right edge of a QRect is left plus width minus 1, so a menu that touches the grid
        // gives one pixel less than the grid's left edge and passes.
        EXPECT_LE(inList.right(), panel->mapTo(list, QPoint(0, 0)).x());
        EXPECT_GE(menu->width(), menu->Tree()->width());
        // The height comes from the menu's definition when that has a width above 0, and is 300
        // otherwise.
        EXPECT_EQ(menu->height(), menu->Def().width > 0 ? menu->Def().height : 300);
        // Clear of the main window's menu column.
        const QRect onMain(menu->mapTo(main.get(), QPoint(0, 0)), menu->size());
        const QRect column(menuColumn->mapTo(main.get(), QPoint(0, 0)), menuColumn->size());
        EXPECT_FALSE(onMain.intersects(column));
        // Shows that the menu did not become a subwindow of the main window's area, where it would
        // be the third.
        EXPECT_EQ(main->MdiArea()->subWindowList().size(), 2) << "the menu column and the list, nothing more";
        // Esc closes the menu; the list stays.
        testsupport::pressKey(menu->Tree(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(menu.isNull());
        EXPECT_TRUE(frame->isVisible());
        // The list is closed and deleted before the next case, which again expects only the menu
        // column and its own list.
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    main->hide();
}

TEST_F(ActsTest, TheActListSetsTheWordDateAsItsStatus)
{
    const int invoice = saveInvoice(QStringLiteral("50"), {{service, 1, 100}});
    const int act = build(QStringLiteral("SCHET"), QStringLiteral("ACT"), invoice);
    sales::TListActForm list;
    list.OpenList(QStringLiteral("Акти"), QStringLiteral("Акти"), {QStringLiteral("S_KEY_ID")},
                  {QString::number(invoice)}, {}, {}, settings);
    ASSERT_TRUE(list.LocateRecord(QStringLiteral("A_KEY_ID"), act));
    // The actions are refreshed for the located row before one is looked up, because their state
    // and text depend on the current act.
    list.UpdateActions();
    QAction* date = list.FindAction(QStringLiteral("S6ActAction"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text(), QStringLiteral("дата"));
    // Run as an action and not by calling the list's code, so the check covers the way from the
    // menu entry to the stored status.
    ASSERT_TRUE(TD1::ExecuteAction(date));
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(column(QStringLiteral("ACT"), QStringLiteral("A_STATUS"), act).toString(), QStringLiteral("дата"));
    EXPECT_EQ(list.FindAction(QStringLiteral("PrintActAction"))->text(), QStringLiteral("Друк акту"));
}

// --- tasks -------------------------------------------------------------------------------------

class DocTasksTest : public ActsTest {
protected:
    // The master is either a document line (DOC_TOVAR) or a goods item (TOVAR), and the tests use
    // both. An empty docTable is stored as null and not as an empty string.
    int addTask(const QString& name, const QString& masterTable, int masterId, const QString& docTable = {})
    {
        const int key = ++nextKey;
        insert(QStringLiteral("TASK"),
               {QStringLiteral("TSK_KEY_ID"), QStringLiteral("TSK_SNAME"), QStringLiteral("TSK_MASTER_TABLE"),
                QStringLiteral("TSK_MASTER_ID"), QStringLiteral("TSK_ACTIVE"), QStringLiteral("TSK_DOCUMENT_TABLE"),
                QStringLiteral("TSK_TERM_DDATE"), QStringLiteral("TSK_FORMA_ACTIVE")},
               {key, name, masterTable, masterId, -1, docTable.isEmpty() ? QVariant() : QVariant(docTable),
                QDateTime(QDate(2025, 3, 1), QTime(0, 0)), -1});
        return key;
    }
    // Ordered by key, so the first entry is the line written first; the tests rely on this when
    // they attach tasks to lines by position.
    QList<int> linesOf(const QString& table, int doc)
    {
        QList<int> out;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TT_KEY_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:D ORDER BY TT_KEY_ID"));
        q->setParam(QStringLiteral("T"), table);
        q->setParam(QStringLiteral("D"), doc);
        q->open();
        for (; !q->eof(); q->next()) out << q->field(0).asInteger();
        return out;
    }
};

// The update procedure works per goods item, so two chosen tasks on two lines of the same item
// must lead to one call. The procedure is replaced by one that only counts its runs, which makes a
// double call visible.
TEST_F(DocTasksTest, RerunningTheTasksOfTwoLinesOfOneItemRunsTheProcedureOnce)
{
    const int first = saveInvoice(QStringLiteral("60"), {{goods, 1, 100}, {goods, 2, 100}});
    const int second = saveInvoice(QStringLiteral("61"), {{service, 1, 100}});
    const QList<int> lines = linesOf(QStringLiteral("SCHET"), first);
    ASSERT_EQ(lines.size(), 2);
    addTask(QStringLiteral("Креслення"), QStringLiteral("DOC_TOVAR"), lines[0]);
    addTask(QStringLiteral("Макет"), QStringLiteral("DOC_TOVAR"), lines[1]);
    addTask(QStringLiteral("Монтаж"), QStringLiteral("DOC_TOVAR"), linesOf(QStringLiteral("SCHET"), second).first());
    // This task hangs on the goods item itself and not on a line, so it must not appear in the
    // list although the item stands in the first invoice.
    addTask(QStringLiteral("Чужий"), QStringLiteral("TOVAR"), goods, QStringLiteral("SCHET"));
    // Each run of the procedure is counted.
    exec(QStringLiteral("CREATE SEQUENCE TEST_TASK_RUNS"));
    // A generator is used for counting because its steps are not undone by a rollback, so a run
    // counts whatever becomes of its transaction.
    exec(QStringLiteral("ALTER PROCEDURE TASK_UPDATE (TOVAR_KEY INTEGER) AS DECLARE N INTEGER; "
                        "BEGIN N = GEN_ID(TEST_TASK_RUNS, 1); END"));
    td1->ReadTransaction().commitRetaining();

    sales::TDocTaskForm form;
    // Both invoices are passed as one value of comma-separated keys, and the form must gather the
    // tasks of the lines of either.
    form.OpenTasks(QStringLiteral("SCHETTASK"), QStringLiteral("Завдання"), {QStringLiteral("S_KEY_ID")},
                   {QString::number(first) + QStringLiteral(",") + QString::number(second)}, {}, {}, settings);
    db::Query& q = *form.Query();
    QStringList names;
    for (q.first(); !q.eof(); q.next()) names << q.field(QStringLiteral("TSK_SNAME")).asString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Креслення"), QStringLiteral("Макет"), QStringLiteral("Монтаж")}));

    // The two tasks of the first invoice's lines, both of the same goods item.
    form.Panel()->LocateRecord(QStringLiteral("TSK_SNAME"), QStringLiteral("Креслення"));
    form.Panel()->SelectByKeys(QStringLiteral("TSK_SNAME"), QStringLiteral("Креслення,Макет"));
    form.UpdateActions();
    // Returns the goods items it ran for, each once: two selected tasks give a list with the
    // single item.
    EXPECT_EQ(form.RunTasks(), QList<int>{goods});
    // A step of 0 reads the generator without moving it, so the check does not add to the count.
    EXPECT_EQ(value(QStringLiteral("SELECT GEN_ID(TEST_TASK_RUNS, 0) FROM RDB$DATABASE")).toInt(), 1);
}

TEST_F(DocTasksTest, TaskUpdateGivesALineOfItsItemOneFormaAndRunsAgainWithoutAnother)
{
    // The pattern task on the goods item, made before the invoice so that the procedure finds it
    // for the new line. The underscore is there because template is a reserved word.
    const int template_ = addTask(QStringLiteral("Креслення"), QStringLiteral("TOVAR"), goods, QStringLiteral("SCHET"));
    const int invoice = saveInvoice(QStringLiteral("70"), {{goods, 1, 100}});
    const int line = linesOf(QStringLiteral("SCHET"), invoice).first();
    // Both runs expect the same counts. The first shows that the task and its FORMA link are made,
    // the second that a line which already has them gets no more.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        exec(QStringLiteral("EXECUTE PROCEDURE TASK_UPDATE(") + QString::number(goods) + QStringLiteral(")"));
        // The line's task refers back to the pattern task through TSK_SOURCE_ID, and counting by
        // line and source is what would show a duplicate.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TASK WHERE TSK_MASTER_TABLE='DOC_TOVAR' AND "
                                       "TSK_MASTER_ID=:P1 AND TSK_SOURCE_ID=:P2"),
                        {line, template_})
                      .toInt(),
                  1);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='SCHET' AND "
                                       "TS_MASTER_ID=:P1 AND TS_SLAVE_TABLE='FORMA'"),
                        {invoice})
                      .toInt(),
                  1);
    }
    // An inactive item task reaches no new line.
    exec(QStringLiteral("UPDATE TASK SET TSK_ACTIVE=0 WHERE TSK_KEY_ID=") + QString::number(template_));
    const int other = saveInvoice(QStringLiteral("71"), {{goods, 1, 100}});
    exec(QStringLiteral("EXECUTE PROCEDURE TASK_UPDATE(") + QString::number(goods) + QStringLiteral(")"));
    // Counts the tasks of the new invoice's line alone, so the task made earlier for the line of
    // invoice 70 does not disturb the result.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TASK WHERE TSK_MASTER_TABLE='DOC_TOVAR' AND TSK_MASTER_ID=:P1"),
                    {linesOf(QStringLiteral("SCHET"), other).first()})
                  .toInt(),
              0);
}

TEST_F(DocTasksTest, ANewTaskTakesItsDefaultsAndCopiesTheNewFormValuesOnlyIntoEmptyOnes)
{
    directories::TTaskForm form;
    form.OpenTask(nullptr, 0, settings);
    // The deadline is reckoned from the date passed in and not from today: 10 April gives 13
    // April, three days later.
    form.InitNewTask(QDate(2025, 4, 10));
    data::MemDataSet& t = *form.Task();
    EXPECT_EQ(t.value(QStringLiteral("TSK_TERM_DDATE")).toDateTime().date(), QDate(2025, 4, 13));
    EXPECT_EQ(t.asString(QStringLiteral("TSK_DOCUMENT_TABLE")), QStringLiteral("DOG"));
    for (const char* f : {"TSK_FORMA_STATE", "TSK_DEL_FORMA_STATE", "TSK_RES_FORMA_STATE"})
        EXPECT_EQ(t.asInteger(QString::fromLatin1(f)), -1201) << f;
    for (const char* f : {"TSK_ACTIVE", "TSK_FORMA_ACTIVE", "TSK_DEL_FORMA_ACTIVE", "TSK_RES_FORMA_ACTIVE"})
        EXPECT_EQ(t.asInteger(QString::fromLatin1(f)), -1) << f;
    // The delete type set by hand stays; the empty restore type follows.
    t.setValue(QStringLiteral("TSK_DEL_FORMA_TYPE"), 5);
    // Setting the type passes it on to the delete and restore types where they are empty. The
    // delete type was given 5 beforehand and keeps it, while the restore type was empty and
    // becomes 9.
    t.setValue(QStringLiteral("TSK_FORMA_TYPE"), 9);
    EXPECT_EQ(t.asInteger(QStringLiteral("TSK_DEL_FORMA_TYPE")), 5);
    EXPECT_EQ(t.asInteger(QStringLiteral("TSK_RES_FORMA_TYPE")), 9);
    // Without name and deadline both are told in one box, and nothing is written.
    t.setValue(QStringLiteral("TSK_TERM_DDATE"), QVariant());
    form.show();
    form.SaveBtnClick();
    ASSERT_FALSE(messages->texts().isEmpty());
    // Each complaint starts with its own line break and they are joined into one text, so a
    // missing name and a missing deadline give one message with two lines.
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("\r\nНе вказана назва завдання!\r\nНе вказаний термін виконання завдання (дата)!"));
    EXPECT_EQ(count(QStringLiteral("TASK")), 0);
    // The form still holds unsaved values when it goes out of scope. From here on a modal window
    // would be answered with a cancel, where the empty handler would fail the test.
    onModal([](QDialog&) { return int(QDialog::Rejected); });
}

} // namespace
