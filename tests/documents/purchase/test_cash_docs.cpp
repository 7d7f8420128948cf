// Cash orders, advance reports and payments over a real database: the split of a typed
// amount, the other party of a cash order, the balance of an advance report (whose computed
// totals take no typing) and the cash orders made from it, the attached incoming invoices
// and their links, and a receipt order made from a sales invoice.
#include "PurchaseFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "documents/purchase/attach/AttachedSchetIns.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/avans/ListAvansForm.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/oplata/OplataForm.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "core/controls/DBControls.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/dm2/ClientDS.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using purchase::TAvansForm;
using purchase::TKasInForm;
using purchase::TKasOutForm;
using purchase::TOplataForm;

namespace {

// Adds to the purchase fixture what money documents need: a print template per table, an
// accountable person of own firm 101, and helpers that write invoices, categories and reports or
// read the links back. The tests check what a form shows and then what the database holds, so most
// of them save and read the row again by WrittenKey().
class CashDocsTest : public testsupport::PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // Each template's key is kept under its table name, for the tests that build an order
        // outside newDocument and set KI_SHABLON_ID themselves.
        for (const char* table : {"KASIN", "KASOUT", "AVANS", "OPLATA"}) {
            const QString t = QString::fromLatin1(table);
            templates.insert(t, addPrintTemplate(t, core::TableCaption(t)));
        }
        // The tests expect these values word for word: the four passport fields make up the
        // KO_PASSPORT text, and contact and position joined by " | " are the entry in the person
        // box. Changing one here means changing those expectations.
        contact = ++nextKey;
        insert(QStringLiteral("MY_FIRM_CONTACT"),
               {QStringLiteral("MFC_KEY_ID"), QStringLiteral("MFC_MF_ID"), QStringLiteral("MFC_CONTACT"),
                QStringLiteral("MFC_POSITION"), QStringLiteral("MFC_PASSPORT_SER"), QStringLiteral("MFC_PASSPORT_NUM"),
                QStringLiteral("MFC_PASSPORT_GIVEN"), QStringLiteral("MFC_PASSPORT_DATE")},
               {contact, 101, QStringLiteral("Петренко"), QStringLiteral("Касир"), QStringLiteral("КМ"),
                QStringLiteral("123456"), QStringLiteral("Шевченківським РВ"), QDate(2010, 5, 4)});
        td1->ReadTransaction().commitRetaining();
    }
    void TearDown() override
    {
        // Runners installed by the tests capture local variables by reference. Dropping the runner
        // here keeps a window opened later from calling into a test body that has ended.
        core::setModalRunner({});
        PurchaseTest::TearDown();
    }

    // A saved incoming invoice of category cat and rate kurs whose lines total the gross
    // amounts given (net and VAT at 20 %).
    int invoice(const QList<double>& lineTotals, int cat = 0, double kurs = 1)
    {
        // Each total becomes one line of quantity 1: 120 is stored as net 100 and VAT 20. A cat of
        // 0 stores null, an invoice without a category. The fixed date 3 February 2025 shows up
        // again in the payment's name text.
        const int key = addDocument(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"),
                                    {QStringLiteral("SIN_DDATE"), QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_TYPE"),
                                     QStringLiteral("SIN_IS_DELETED"), QStringLiteral("SIN_IS_TEMPLATE"),
                                     QStringLiteral("SIN_CAT_ID"), QStringLiteral("SIN_KURS")},
                                    {QDate(2025, 2, 3), firmA, QStringLiteral("Рахунок"), 0, 0,
                                     cat ? QVariant(cat) : QVariant(), kurs});
        for (double total : lineTotals)
            addLine(QStringLiteral("SCHETIN"), key, goods, 1,
                    {QStringLiteral("TT_TOTAL"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),
                     QStringLiteral("TT_NR"), QStringLiteral("TT_RNAME")},
                    {total, total / 1.2, total - total / 1.2, 0, QStringLiteral("Папір офісний")});
        return key;
    }
    // The category goes into period 1, the same period in which the new-database test looks for
    // the category it creates.
    int category(const QString& name)
    {
        const int key = ++nextKey;
        insert(QStringLiteral("TOVAR_CAT"), {QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_PERIOD_ID"), QStringLiteral("TC_SNAME")},
               {key, 1, name});
        td1->ReadTransaction().commitRetaining();
        return key;
    }
    // Writes through the header dataset, not through a box, so it works on a form that was never
    // shown. The form still reacts to the change: the tests find amounts split and the other party
    // cleared right after such a call.
    static void set(purchase::TPurchaseDocForm& form, const QString& field, const QVariant& v)
    {
        purchase::EditCurrentRow(*form.Header());
        form.Header()->setValue(field, v);
    }
    // The links in which table's document key is the master, as "slave table:slave key", by key.
    QStringList slaves(const QString& table, int key, QList<int>* linkKeys = nullptr)
    {
        // Ending the running read transaction first keeps the query from going on in one begun
        // before the forms saved their links.
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TS_KEY_ID, TS_SLAVE_TABLE, TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:T "
                                 "AND TS_MASTER_ID=:K ORDER BY TS_SLAVE_TABLE, TS_SLAVE_ID"));
        q->setParam(QStringLiteral("T"), table);
        q->setParam(QStringLiteral("K"), key);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) {
            // Rows come by slave table and then by slave key, so an expected list must name KASOUT
            // before SCHETIN and lower keys first. linkKeys is filled in the same order and is
            // appended to, not cleared.
            out << q->field(1).asString() + u':' + q->field(2).asString();
            if (linkKeys) *linkKeys << q->field(0).asInteger();
        }
        return out;
    }
    // Finds the key of the link row itself. Comparing it before and after a save tells a link that
    // was left alone from one deleted and written again with the same two ends.
    int linkKey(const QString& master, int masterKey, const QString& slave, int slaveKey)
    {
        td1->ReadTransaction().commitRetaining();
        return value(QStringLiteral("SELECT TS_KEY_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:P1 AND TS_MASTER_ID=:P2 AND "
                                    "TS_SLAVE_TABLE=:P3 AND TS_SLAVE_ID=:P4"),
                     {master, masterKey, slave, slaveKey})
            .toInt();
    }
    // A saved advance report with the received sum and the attached invoices.
    int savedAvans(double received, const QString& invoices)
    {
        // The invoices are comma-separated keys, as AddSchetIns takes them. The save is checked
        // with EXPECT because the fatal ASSERT forms work only in functions that return void; a
        // failed save thus still returns a key to the caller.
        auto form = newDocument<TAvansForm>();
        set(*form, QStringLiteral("AV_MF_CONTACT_ID"), contact);
        set(*form, QStringLiteral("AV_RECEIVED_SUM1"), received);
        form->AddSchetIns(invoices);
        EXPECT_TRUE(save(*form));
        return form->WrittenKey();
    }

    // Key of the MY_FIRM_CONTACT row, written anew by SetUp for each test.
    int contact = 0;
};

TEST_F(CashDocsTest, TheTypedAmountIsSplitByTheDocumentSettingsAndKeptAsTyped)
{
    struct Case {
        const char* name;
        const char* netFirst;   // "Настройки: док - першим округлювати"
        int precision;          // all four, or -1 for the defaults
        double amount, vat, nr;
        double net, vatSum, nrSum, result;
    };
    // At 20 % the net of 100 is 100 / 1.2 = 83.3333, kept as 83.33 or with four digits, and the
    // VAT is the rest, 16.67 or 16.6667. With 5 % ПзР on top the divisor is 1.25: net 80, VAT 16,
    // ПзР 4. In each row the parts add up to the amount typed.
    const Case cases[] = {
        // A new database keeps kopecks: the net is what the VAT leaves of the amount.
        {"defaults", "1", -1, 100, 20, 0, 83.33, 16.67, 0, 100},
        {"all four digits", "1", 4, 100, 20, 0, 83.3333, 16.6667, 0, 100},
        {"net first, all two", "0", 2, 100, 20, 0, 83.33, 16.67, 0, 100},
        {"with ПзР", "1", -1, 100, 20, 5, 80, 16, 4, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue(QStringLiteral("Настройки: док - першим округлювати"), QString::fromLatin1(c.netFirst));
        // The settings outlive a pass of the loop, so the defaults need the precision keys
        // removed, not merely left unset: without that the last case would still run with the two
        // digits of the case before it.
        for (const char* p : {"Всього +", "Всього -", "ПДВ", "ПзР"}) {
            const QString key = QStringLiteral("Настройки: док - точність \"") + QString::fromUtf8(p) + u'"';
            if (c.precision >= 0) settings.setValue(key, QString::number(c.precision));
            else if (settings.contains(key)) settings.removeAt(settings.indexOfName(key));
        }
        // The rates go in before the amount, so the amount is split by the case's rates and not by
        // those a new order starts with.
        auto form = newDocument<TKasInForm>(firmA);
        set(*form, QStringLiteral("KI_VAT_VAL"), c.vat);
        set(*form, QStringLiteral("KI_NR_VAL"), c.nr);
        set(*form, QStringLiteral("KI_TOTAL"), c.amount);
        EXPECT_DOUBLE_EQ(form->CalcTotals(), c.result);
        ASSERT_TRUE(save(*form));
        const int key = form->WrittenKey();
        // Reads the saved row, not the form, so the checks below also cover what rounding the
        // columns apply on storing.
        const auto stored = [&](const char* column) {
            return docValue(QStringLiteral("KASIN"), QStringLiteral("KI_KEY_ID"), key, QString::fromLatin1(column)).toDouble();
        };
        EXPECT_DOUBLE_EQ(stored("KI_TOTAL"), c.amount);
        EXPECT_DOUBLE_EQ(stored("KI_TOTAL_NET"), c.net);
        EXPECT_DOUBLE_EQ(stored("KI_VAT"), c.vatSum);
        EXPECT_DOUBLE_EQ(stored("KI_NR"), c.nrSum);
    }
}

// The first amount leaves a net and a VAT behind, which the zero must clear again. Were zero
// treated as "nothing to split", the order would be saved with KO_TOTAL 0 and KO_TOTAL_NET 83.33.
TEST_F(CashDocsTest, AnAmountChangedToZeroZeroesItsPartsSoTheSavedTotalsAgree)
{
    auto form = newDocument<TKasOutForm>(firmA);
    set(*form, QStringLiteral("KO_TOTAL"), 100.0);
    // No CalcTotals was called: the split follows from the change of the amount alone.
    EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("KO_TOTAL_NET")), 83.33);
    set(*form, QStringLiteral("KO_TOTAL"), 0.0);
    ASSERT_TRUE(save(*form));
    for (const char* column : {"KO_TOTAL", "KO_TOTAL_NET", "KO_VAT", "KO_NR"}) {
        SCOPED_TRACE(column);
        EXPECT_DOUBLE_EQ(docValue(QStringLiteral("KASOUT"), QStringLiteral("KO_KEY_ID"), form->WrittenKey(),
                                  QString::fromLatin1(column))
                             .toDouble(),
                         0);
    }
    // Read back, the order stands as saved: nothing to ask on closing.
    auto again = openDocument<TKasOutForm>(form->WrittenKey());
    again->show();
    // Totals recomputed on opening must equal the stored ones, or the form would count as changed
    // before the user touched it.
    EXPECT_FALSE(again->Session()->HasChanges());
}

// The firm and the person exclude each other: setting one empties the other, whichever came first.
// The passport text lives with the person, so it appears with him and goes when a firm takes his
// place. The test goes from firm to person, to firm and to person again, so the row it saves is
// one that has a passport.
TEST_F(CashDocsTest, ACashOrderHasACounterpartyOrAnAccountablePersonAndThePaymentOrderHisPassport)
{
    auto out = newDocument<TKasOutForm>();
    data::MemDataSet& h = *out->Header();
    // New orders take the own firm's rates.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KO_VAT_VAL")), 20);
    EXPECT_EQ(h.asString(QStringLiteral("KO_VAT_RATE")), QStringLiteral("+"));
    set(*out, QStringLiteral("KO_F_ID"), firmA);
    set(*out, QStringLiteral("KO_MF_CONTACT_ID"), contact);
    // Setting the person has emptied the firm set just before.
    EXPECT_TRUE(h.isNull(QStringLiteral("KO_F_ID")));
    EXPECT_EQ(h.asString(QStringLiteral("KO_PASSPORT")),
              QStringLiteral("Паспорт: серія КМ номер 123456, видано Шевченківським РВ, 04.05.2010"));
    set(*out, QStringLiteral("KO_F_ID"), firmB);
    EXPECT_TRUE(h.isNull(QStringLiteral("KO_MF_CONTACT_ID")));
    EXPECT_TRUE(h.isNull(QStringLiteral("KO_PASSPORT")));
    set(*out, QStringLiteral("KO_MF_CONTACT_ID"), contact);
    // Saved with the person as the last choice, so the stored passport is the one filled in the
    // second time.
    ASSERT_TRUE(save(*out));
    // The whole passport text is kept.
    EXPECT_EQ(docValue(QStringLiteral("KASOUT"), QStringLiteral("KO_KEY_ID"), out->WrittenKey(), QStringLiteral("KO_PASSPORT"))
                  .toString(),
              QStringLiteral("Паспорт: серія КМ номер 123456, видано Шевченківським РВ, 04.05.2010"));
}

// Spending of 700 + 500 = 1200 against 1000 received leaves 200 overspent, which is paid out by a
// KASOUT order. Spending 800 leaves a rest of 200, which comes back by a KASIN order. Just one of
// rest and overspending is above zero in each case, and it decides both the enabled action and the
// proposed amount.
TEST_F(CashDocsTest, AnAdvanceReportBalancesWhatWasReceivedAgainstItsInvoicesAndProposesTheCashOrder)
{
    struct Case {
        const char* name;
        double received;
        QList<double> lines;
        double spent, rest, over;
        const char* enabled;   // the one cash-order action enabled
        const char* table;
        double proposed;
    };
    const Case cases[] = {
        {"overspent", 1000, {700, 500}, 1200, 0, 200, "NewKasOutAvansAction", "KASOUT", 200},
        {"rest", 1000, {800}, 800, 200, 0, "NewKasInAvansAction", "KASIN", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list below is opened without a date condition, so reports of the previous case would
        // stand in it too. With the table emptied, the only row to act on is this case's report.
        exec(QStringLiteral("DELETE FROM AVANS"));
        const int report = savedAvans(c.received, QString::number(invoice(c.lines)));
        const auto stored = [&](const char* column) {
            return docValue(QStringLiteral("AVANS"), QStringLiteral("AV_KEY_ID"), report, QString::fromLatin1(column)).toDouble();
        };
        EXPECT_DOUBLE_EQ(stored("AV_RECEIVED_TOTAL"), c.received);
        EXPECT_DOUBLE_EQ(stored("AV_SPENT_TOTAL"), c.spent);
        EXPECT_DOUBLE_EQ(stored("AV_TOTAL"), c.spent);
        EXPECT_DOUBLE_EQ(stored("AV_REST_TOTAL"), c.rest);
        EXPECT_DOUBLE_EQ(stored("AV_OVER_TOTAL"), c.over);

        purchase::TListAvansForm list;
        list.OpenList(QStringLiteral("MY_FIRM>AVANS"), QStringLiteral("Авансові звіти"),
                      {QStringLiteral("M_KEY_ID"), QStringLiteral("AV_DDATE")}, {QStringLiteral("101"), QString()}, {},
                      {}, settings);
        // Refreshed by hand, because no event loop runs here to bring the enabled states up to
        // date.
        list.UpdateActions();
        for (const char* name : {"NewKasOutAvansAction", "NewKasInAvansAction"})
            EXPECT_EQ(list.FindAction(QString::fromLatin1(name))->isEnabled(), QLatin1String(name) == QLatin1String(c.enabled))
                << name;
        // No order proposes -1, so this value surviving to the check means that no order window
        // was opened.
        double proposed = -1;
        QString table;
        QVariant person, passport;
        // Stands in for running the dialog: it reads what the order proposes and answers Rejected,
        // so the order is not saved. Col adds the column prefix of the order's table, which lets
        // one runner serve KASIN and KASOUT; the passport is read by its full name, for KASOUT
        // alone.
        core::setModalRunner([&](QDialog& dialog) {
            auto* order = qobject_cast<purchase::TKasForm*>(&dialog);
            if (!order) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            table = order->Table();
            proposed = order->Header()->asFloat(order->Col("TOTAL"));
            person = order->Header()->value(order->Col("MF_CONTACT_ID"));
            if (table == QLatin1String("KASOUT")) passport = order->Header()->value(QStringLiteral("KO_PASSPORT"));
            return int(QDialog::Rejected);
        });
        list.FindAction(QString::fromLatin1(c.enabled))->trigger();
        EXPECT_EQ(table, QString::fromLatin1(c.table));
        EXPECT_DOUBLE_EQ(proposed, c.proposed);
        // The money goes to or comes from the report's accountable person.
        EXPECT_EQ(person.toInt(), contact);
        if (table == QLatin1String("KASOUT"))
            EXPECT_EQ(passport.toString(), QStringLiteral("Паспорт: серія КМ номер 123456, видано Шевченківським РВ, 04.05.2010"));
    }
}

// A new database has no goods category and an incoming invoice needs one: the invoice
// made from an advance report is refused at its category, gets a new one through the
// "..." beside the box and is saved; the report then spends what its lines come to.
TEST_F(CashDocsTest, AnInvoiceOfAReportOnANewDatabaseGetsItsCategoryThroughTheBoxAndTheReportSpendsIt)
{
    ASSERT_EQ(count(QStringLiteral("TOVAR_CAT")), 0);
    auto report = newDocument<TAvansForm>();
    report->show();
    set(*report, QStringLiteral("AV_MF_CONTACT_ID"), contact);
    set(*report, QStringLiteral("AV_RECEIVED_SUM1"), 100);
    bool refused = false;
    QString shown;
    // One runner serves two nested windows. Triggering the action brings in the invoice; clicking
    // its category button then enters this same runner again for the category window, which is
    // finished before the click returns.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* invoice = dynamic_cast<purchase::TSchetInForm*>(&dialog)) {
            invoice->show();
            fillHeader(*invoice, firmA, true);
            addLine(*invoice, goods, 2, 10);
            // A refused save is not enough: the focus must also have gone to the category box,
            // which shows that the missing category was the reason and not another empty field.
            refused = !save(*invoice) && invoice->focusWidget() &&
                      invoice->focusWidget()->objectName() == QLatin1String("CategoryLCB");
            auto* button = invoice->findChild<QToolButton*>(QStringLiteral("CategoryBtn"));
            if (!button) {
                ADD_FAILURE() << "no way from the category box to a new category";
                return int(QDialog::Rejected);
            }
            EXPECT_TRUE(button->isEnabled());
            // Returns only after the category window has been filled and saved, so the box read
            // next already shows the new entry.
            button->click();
            shown = invoice->findChild<TDBLookupComboBox*>(QStringLiteral("CategoryLCB"))->currentText();
            // The second save is the one that counts: the invoice reaches the report only if it is
            // accepted here.
            return save(*invoice) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (dialog.objectName() == QLatin1String("TovarCatForm")) {
            testsupport::typeText(dialog.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Канцтовари"));
            dialog.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            return dialog.result();
        }
        ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    testsupport::findAction(report.get(), QStringLiteral("NewSchetInAction"))->trigger();
    EXPECT_TRUE(refused);
    EXPECT_EQ(shown, QStringLiteral("Канцтовари"));
    const int category = value(QStringLiteral("SELECT TC_KEY_ID FROM TOVAR_CAT WHERE TC_SNAME='Канцтовари' AND TC_PERIOD_ID=1"))
                             .toInt();
    ASSERT_GT(category, 0);
    const int invoice = value(QStringLiteral("SELECT SIN_KEY_ID FROM SCHETIN")).toInt();
    ASSERT_GT(invoice, 0);
    EXPECT_EQ(docValue(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), invoice, QStringLiteral("SIN_CAT_ID")).toInt(),
              category);
    // Two pieces at 10 make 20 net, and 20 % VAT brings them to 24. Out of the 100 received, 76 is
    // left, which is the rest checked in the saved row below.
    EXPECT_DOUBLE_EQ(report->Header()->asFloat(QStringLiteral("AV_SPENT_TOTAL")), 24);
    EXPECT_DOUBLE_EQ(report->Header()->asFloat(QStringLiteral("AV_OVER_TOTAL")), 0);
    ASSERT_TRUE(save(*report));
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), report->WrittenKey()), QStringList{QStringLiteral("SCHETIN:%1").arg(invoice)});
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("AVANS"), QStringLiteral("AV_KEY_ID"), report->WrittenKey(),
                              QStringLiteral("AV_SPENT_TOTAL"))
                         .toDouble(),
                     24);
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("AVANS"), QStringLiteral("AV_KEY_ID"), report->WrittenKey(),
                              QStringLiteral("AV_REST_TOTAL"))
                         .toDouble(),
                     76);
}

// The report's total and its balance are what its invoices and advances come to: none of
// their boxes takes typing, so no typed 500 passes the required total and is then stored
// as 0; a report whose invoices come to nothing is not saved.
TEST_F(CashDocsTest, TheComputedTotalsOfAnAdvanceReportTakeNoTyping)
{
    // With 300 received and no invoice yet, the received total and the rest are 300 and the other
    // three are 0. None of these equals the 500 typed, so a box that let the typing through is
    // caught whichever it is.
    auto form = newDocument<TAvansForm>();
    form->show();
    set(*form, QStringLiteral("AV_MF_CONTACT_ID"), contact);
    set(*form, QStringLiteral("AV_RECEIVED_SUM1"), 300);
    struct Box {
        const char* name;
        const char* field;
        double computed;
    };
    const Box boxes[] = {{"TotalDBE", "AV_TOTAL", 0},           {"ReceivedTotalDBEdit", "AV_RECEIVED_TOTAL", 300},
                         {"SpentTotalDBEdit", "AV_SPENT_TOTAL", 0}, {"RestTotalDBEdit", "AV_REST_TOTAL", 300},
                         {"OverTotalDBEdit", "AV_OVER_TOTAL", 0}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        auto* box = form->findChild<TDBEdit*>(QString::fromLatin1(b.name));
        ASSERT_TRUE(box);
        // Tab leaves the box after the typing, the moment at which an editable box would hand its
        // text to the field. The field value is therefore checked as well as the read-only flag.
        testsupport::retypeText(box, QStringLiteral("500"));
        testsupport::pressKey(box, Qt::Key_Tab);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_DOUBLE_EQ(form->Header()->asFloat(QString::fromLatin1(b.field)), b.computed);
    }
    // The row count is compared before and after, so a save that reports failure but has written
    // the report all the same is caught too.
    const QVariant reports = value(QStringLiteral("SELECT COUNT(*) FROM AVANS"));
    messages->clear();
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM AVANS")), reports);
    // With an invoice of 1200 the report is saved with 1200, whatever was typed.
    form->AddSchetIns(QString::number(invoice({1200})));
    // Typed after the invoice is attached and right before the save, when nothing later recomputes
    // the total unless the save itself does.
    testsupport::retypeText(form->findChild<TDBEdit*>(QStringLiteral("TotalDBE")), QStringLiteral("500"));
    ASSERT_TRUE(save(*form));
    EXPECT_DOUBLE_EQ(
        docValue(QStringLiteral("AVANS"), QStringLiteral("AV_KEY_ID"), form->WrittenKey(), QStringLiteral("AV_TOTAL"))
            .toDouble(),
        1200);
}

// The remainders 50 and 70 make an order of 120, whose net at 20 % is 100. Only the first report
// names a firm and an account; the order takes the firm although the second report has none.
TEST_F(CashDocsTest, TwoReportsGiveOneReceiptOrderOfTheirRemaindersWithALinkToEach)
{
    const int first = addDocument(QStringLiteral("AVANS"), QStringLiteral("AV_"),
                                  {QStringLiteral("AV_DDATE"), QStringLiteral("AV_REST_TOTAL"), QStringLiteral("AV_F_ID"),
                                   QStringLiteral("AV_MF_ACC_ID")},
                                  {QDate(2025, 3, 1), 50.0, firmA, account});
    const int second = addDocument(QStringLiteral("AVANS"), QStringLiteral("AV_"),
                                   {QStringLiteral("AV_DDATE"), QStringLiteral("AV_REST_TOTAL")},
                                   {QDate(2025, 3, 5), 70.0});
    // The order comes from NewKasOrder and not from the fixture's newDocument, so the test sets
    // the print template itself before saving.
    auto order = purchase::NewKasOrder(QStringLiteral("KASIN"), settings);
    purchase::FillKasFromAvans(*order, QStringLiteral("%1,%2").arg(first).arg(second), settings);
    data::MemDataSet& h = *order->Header();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_TOTAL")), 120);
    EXPECT_EQ(h.asInteger(QStringLiteral("KI_F_ID")), firmA);
    EXPECT_EQ(h.asString(QStringLiteral("KI_USAGE")),
              QStringLiteral("Ав.звіт:%1 від 01.03.2025; %2 від 05.03.2025; ").arg(first).arg(second));
    // The column lists the disabled fields as quoted names without separators. Only the own firm
    // is closed here, whereas an order made from a sales invoice closes the firm and the account
    // too.
    EXPECT_EQ(h.asString(QStringLiteral("KI_DIS_FIELDS")), QStringLiteral("\"KI_MF_ID\""));
    set(*order, QStringLiteral("KI_SHABLON_ID"), templateOf(QStringLiteral("KASIN")));
    ASSERT_TRUE(save(*order));
    // Each report is the master of its own link, so one order hangs under both and can be found
    // from either.
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), first), QStringList{QStringLiteral("KASIN:%1").arg(order->WrittenKey())});
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), second), QStringList{QStringLiteral("KASIN:%1").arg(order->WrittenKey())});
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("KASIN"), QStringLiteral("KI_KEY_ID"), order->WrittenKey(),
                              QStringLiteral("KI_TOTAL_NET"))
                         .toDouble(),
                     100);
}

// The payment starts with invoices of 120 and 240, then gets 60 and 30 and loses the 240: 120 + 60
// + 30 = 210. Besides its attachments it has two links of other kinds, one in which it is the
// master and one in which it is the slave, and the second save must leave both as they are.
TEST_F(CashDocsTest, ASavedPaymentRewritesItsAttachmentsAndLeavesItsOtherLinksAlone)
{
    const int a = invoice({120}), b = invoice({240}), c = invoice({60}), d = invoice({30});
    auto form = newDocument<TOplataForm>(firmA);
    form->AddSchetIns(QStringLiteral("%1,%2").arg(a).arg(b));
    ASSERT_TRUE(save(*form));
    const int payment = form->WrittenKey();
    const int kasout = addDocument(QStringLiteral("KASOUT"), QStringLiteral("KO_"));
    link(QStringLiteral("OPLATA"), payment, QStringLiteral("KASOUT"), kasout);
    // Key 55 belongs to no document this test creates; a link row is enough here, as only its
    // survival is checked.
    link(QStringLiteral("PDRAFT"), 55, QStringLiteral("OPLATA"), payment);
    const int otherLink = linkKey(QStringLiteral("OPLATA"), payment, QStringLiteral("KASOUT"), kasout);
    const int masterLink = linkKey(QStringLiteral("PDRAFT"), 55, QStringLiteral("OPLATA"), payment);
    QList<int> before;
    // Taken after the KASOUT link was added, so the list holds the keys of invoices a and b and of
    // that link.
    slaves(QStringLiteral("OPLATA"), payment, &before);

    auto again = openDocument<TOplataForm>(payment);
    again->show();
    again->AddSchetIns(QStringLiteral("%1,%2").arg(c).arg(d));
    data::MemDataSet& attached = *again->Attachments()->Attached();
    ASSERT_EQ(attached.recordCount(), 4);
    // Minus takes away the current row, so the cursor is first moved to invoice b.
    attached.first();
    while (attached.asInteger(QStringLiteral("SIN_KEY_ID")) != b) attached.next();
    again->Attachments()->Minus();
    EXPECT_DOUBLE_EQ(again->Header()->asFloat(QStringLiteral("OP_TOTAL")), 210);
    ASSERT_TRUE(save(*again));

    QList<int> after;
    EXPECT_EQ(slaves(QStringLiteral("OPLATA"), payment, &after),
              (QStringList{QStringLiteral("KASOUT:%1").arg(kasout), QStringLiteral("SCHETIN:%1").arg(a),
                           QStringLiteral("SCHETIN:%1").arg(c), QStringLiteral("SCHETIN:%1").arg(d)}));
    EXPECT_EQ(linkKey(QStringLiteral("OPLATA"), payment, QStringLiteral("KASOUT"), kasout), otherLink);
    EXPECT_EQ(linkKey(QStringLiteral("PDRAFT"), 55, QStringLiteral("OPLATA"), payment), masterLink);
    // Attachments are deleted and written anew on saving, so even invoice a, attached all along,
    // has a new link key. Code that remembers the link key of an attachment cannot rely on it
    // after a save.
    for (int k : after)
        if (k != otherLink) EXPECT_FALSE(before.contains(k)) << "attachment kept its key " << k;
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("OPLATA"), QStringLiteral("OP_KEY_ID"), payment, QStringLiteral("OP_TOTAL"))
                         .toDouble(),
                     210);
}

// On Yes the invoice leaves the attachments, the report's total falls from 100 to 0, and the
// invoice is marked with -1. On No all three stay. The row in SCHETIN is flagged, not removed, so
// its key can still be read afterwards.
TEST_F(CashDocsTest, DeletingAnAttachedInvoiceRemovesItOnlyWhenTheQuestionIsAnsweredYes)
{
    struct Case {
        const char* name;
        int answer;
        int rowsLeft;
        int deletedFlag;
    };
    const Case cases[] = {{"No", core::mrNo, 1, 0}, {"Yes", core::mrYes, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int inv = invoice({100});
        auto form = newDocument<TAvansForm>();
        form->show();
        form->AddSchetIns(QString::number(inv));
        // The answer is laid ready before the action is triggered, since the question is asked and
        // answered inside trigger().
        messages->answer(c.answer);
        QAction* del = form->findChild<QAction*>(QStringLiteral("DeleteSchetInAction"));
        ASSERT_TRUE(del);
        // The action depends on there being an attached row, and its state is brought up to date
        // by hand after AddSchetIns.
        form->Attachments()->UpdateActions();
        ASSERT_TRUE(del->isEnabled());
        del->trigger();
        EXPECT_EQ(form->Attachments()->Attached()->recordCount(), c.rowsLeft);
        EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("AV_TOTAL")), c.rowsLeft ? 100 : 0);
        // The report has not been saved at this point, so the mark is written to the database by
        // the action itself and does not wait for the report.
        EXPECT_EQ(docValue(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), inv, QStringLiteral("SIN_IS_DELETED"))
                      .toInt(),
                  c.deletedFlag);
        // The attachments were changed and not saved; this way of closing discards them and leaves
        // no unsaved form to the next case.
        form->CloseWithoutSaveBtnClick();
    }
}

// Both kinds of link have the report as master, so a copy must tell them apart by the slave table.
// The invoice goes along with the copy; the cash order settled the source report alone and stays
// with it.
TEST_F(CashDocsTest, ACopiedReportKeepsItsAttachmentsButNotTheCashOrdersOfItsSource)
{
    const int inv = invoice({100});
    const int source = savedAvans(300, QString::number(inv));
    const int order = addDocument(QStringLiteral("KASIN"), QStringLiteral("KI_"));
    link(QStringLiteral("AVANS"), source, QStringLiteral("KASIN"), order);
    auto copy = openDocument<TAvansForm>(source);
    // Turns the opened report into a new one in place. The key check after the save makes sure
    // that a new row was written and the source was not overwritten.
    copy->InitNewDocument(true);
    ASSERT_TRUE(save(*copy));
    ASSERT_NE(copy->WrittenKey(), source);
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), copy->WrittenKey()), QStringList{QStringLiteral("SCHETIN:%1").arg(inv)});
    // The source keeps both of its links: the invoice is now attached to two reports, not moved
    // from one to the other.
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), source),
              (QStringList{QStringLiteral("KASIN:%1").arg(order), QStringLiteral("SCHETIN:%1").arg(inv)}));
}

// The presets name the invoice as master of the report, the reverse of an attachment, in which the
// report is the master. Such a link belongs in Links() and must not turn up among the attachments
// or slaves, where it would have no slave key to show.
TEST_F(CashDocsTest, PresetsOfAnIncomingInvoiceMakeTheReportItsSlaveAndNoKeylessAttachment)
{
    const int inv = invoice({100});
    auto form = newDocument<TAvansForm>();
    form->ApplyPresets({QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                       {QStringLiteral("SCHETIN"), QString::number(inv)});
    EXPECT_EQ(form->Attachments()->Attached()->recordCount(), 0);
    EXPECT_EQ(form->Attachments()->Slaves()->recordCount(), 0);
    EXPECT_EQ(form->Links()->recordCount(), 1);
    // The same invoice is now attached in the usual way as well, so after the save two links join
    // the pair, one in each direction.
    form->AddSchetIns(QString::number(inv));
    set(*form, QStringLiteral("AV_MF_CONTACT_ID"), contact);
    ASSERT_TRUE(save(*form));
    // A row with either end missing would be a link that was saved without its key having been
    // filled in.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_ID IS NULL OR TS_MASTER_ID IS NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='SCHETIN' AND TS_SLAVE_TABLE='AVANS'")), 1);
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), form->WrittenKey()), QStringList{QStringLiteral("SCHETIN:%1").arg(inv)});
}

// The invoice in the bin stays in the attached set, so its link is written again on saving, but it
// drops out of the key lists, the goods and the totals: 100 counts and the 50 does not. Losing it
// from the set as well would cut the link for good, even if the invoice were later restored.
TEST_F(CashDocsTest, AnInvoiceInTheRecycleBinLeavesNoEmptyKeyInTheKeyListsAndKeepsItsLink)
{
    const int live = invoice({100});
    const int binned = invoice({50});
    const int report = savedAvans(500, QStringLiteral("%1,%2").arg(live).arg(binned));
    // The flag is set directly in the table after the report was saved, as if the invoice had been
    // deleted elsewhere.
    exec(QStringLiteral("UPDATE SCHETIN SET SIN_IS_DELETED=-1 WHERE SIN_KEY_ID=%1").arg(binned));
    auto form = openDocument<TAvansForm>(report);
    form->show();
    ASSERT_EQ(form->Attachments()->Attached()->recordCount(), 2);
    EXPECT_EQ(form->Attachments()->KeyList(), QString::number(live));
    EXPECT_TRUE(form->Attachments()->PickerCondition().endsWith(QStringLiteral("NOT IN (%1))").arg(live)));
    // The goods are those of the live invoice; the statement is sound.
    form->Attachments()->LoadSchetInGoods();
    form->CalcTotals();
    EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("AV_TOTAL")), 100);
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(slaves(QStringLiteral("AVANS"), report),
              (QStringList{QStringLiteral("SCHETIN:%1").arg(live), QStringLiteral("SCHETIN:%1").arg(binned)}));
    // No attachment left: the lists read "0".
    form->Attachments()->Attached()->emptyDataSet();
    // An empty list would leave "IN ()", which is not valid SQL; "0" keeps the statements built
    // from it well formed.
    EXPECT_EQ(form->Attachments()->KeyList(), QStringLiteral("0"));
}

// Category and rate come from the invoice attached last: the first gives catA, the second replaces
// it with catB and rate 2.5. Once the user has set values of his own, a change of the attachments
// must no longer touch them, though the name and description texts are still made from the
// invoices.
TEST_F(CashDocsTest, TheCategoryAndRateOfAPaymentFollowItsInvoicesUntilTheUserTypesHisOwn)
{
    const int catA = category(QStringLiteral("Канцтовари")), catB = category(QStringLiteral("Ремонт")),
              own = category(QStringLiteral("Власна"));
    const int a = invoice({100}, catA, 1.5), b = invoice({100}, catB, 2.5);
    auto form = newDocument<TOplataForm>(firmA);
    form->show();
    data::MemDataSet& h = *form->Header();
    form->AddSchetIns(QString::number(a));
    EXPECT_EQ(h.asInteger(QStringLiteral("OP_CAT_ID")), catA);
    form->AddSchetIns(QString::number(b));
    EXPECT_EQ(h.asInteger(QStringLiteral("OP_CAT_ID")), catB);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("OP_KURS")), 2.5);
    EXPECT_EQ(h.asString(QStringLiteral("OP_SNAME")),
              QStringLiteral("Рахунок %1, 03.02.2025; Рахунок %2, 03.02.2025").arg(a).arg(b));
    EXPECT_EQ(h.asString(QStringLiteral("OP_LNAME")), QStringLiteral("Папір офісний - 1; Папір офісний - 1"));
    // Typed by the user: kept when the attachments change.
    set(*form, QStringLiteral("OP_CAT_ID"), own);
    set(*form, QStringLiteral("OP_KURS"), 3.0);
    // Taking an invoice away sets off the same refresh as adding one, so it shows whether the
    // typed category and rate 3 survive it.
    form->Attachments()->Minus();
    EXPECT_EQ(h.asInteger(QStringLiteral("OP_CAT_ID")), own);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("OP_KURS")), 3.0);
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(docValue(QStringLiteral("OPLATA"), QStringLiteral("OP_KEY_ID"), form->WrittenKey(), QStringLiteral("OP_CAT_ID"))
                  .toInt(),
              own);
}

// The order is for 107, half of the invoice's 214, and takes the invoice's 7 % in place of the own
// firm's 20 %: 107 / 1.07 = 100 net. The net thus proves both that the amount passed in was used
// and that the rate was copied.
TEST_F(CashDocsTest, AReceiptOrderMadeFromASalesInvoiceTakesItsPartiesRatesBasisAndLink)
{
    // FillKasInFromMaster is called directly further on, so these two lines are what checks that
    // the order can also be reached from an invoice and from a contract.
    EXPECT_TRUE(sales::HasSubordinateBuilder(QStringLiteral("SCHET"), QStringLiteral("KASIN")));
    EXPECT_TRUE(sales::HasSubordinateBuilder(QStringLiteral("DOG"), QStringLiteral("KASIN")));
    const int schet = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"),
                                  {QStringLiteral("S_DDATE"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ACC_ID"),
                                   QStringLiteral("S_VAT_VAL"), QStringLiteral("S_NR_VAL"), QStringLiteral("S_VAT_RATE"),
                                   QStringLiteral("S_TOTAL")},
                                  {QDate(2025, 4, 7), firmB, account, 7.0, 0.0, QStringLiteral("+"), 214.0});
    auto order = purchase::NewKasOrder(QStringLiteral("KASIN"), settings);
    ASSERT_TRUE(purchase::FillKasInFromMaster(*order, QStringLiteral("SCHET"), schet, 107, settings));
    data::MemDataSet& h = *order->Header();
    EXPECT_EQ(h.asInteger(QStringLiteral("KI_F_ID")), firmB);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_VAT_VAL")), 7);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_TOTAL_NET")), 100);
    EXPECT_EQ(h.asString(QStringLiteral("KI_USAGE")), QStringLiteral("Рах. %1 від 07.04.2025").arg(schet));
    // The firm, the own firm and the account all come from the invoice, and all three are closed
    // to editing so that the order cannot drift away from its master.
    EXPECT_EQ(h.asString(QStringLiteral("KI_DIS_FIELDS")), QStringLiteral("\"KI_F_ID\"\"KI_MF_ID\"\"KI_MF_ACC_ID\""));
    set(*order, QStringLiteral("KI_SHABLON_ID"), templateOf(QStringLiteral("KASIN")));
    ASSERT_TRUE(save(*order));
    EXPECT_EQ(slaves(QStringLiteral("SCHET"), schet), QStringList{QStringLiteral("KASIN:%1").arg(order->WrittenKey())});
}

TEST_F(CashDocsTest, AReceiptOrderTakesTheAmountChosenForItEvenOfAnInvoiceOf0)
{
    // A cash order has no goods lines to share out: any amount of any invoice will do.
    const int schet = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"),
                                  {QStringLiteral("S_DDATE"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ACC_ID"),
                                   QStringLiteral("S_TOTAL")},
                                  {QDate(2025, 4, 7), firmB, account, 0.0});
    // With this setting the amount is asked for in a window of its own before the order opens; the
    // runner below has to answer both windows.
    settings.setValue(QStringLiteral("Настройки: документи на основі рахунків"), QStringLiteral("-1"));
    QString caption;
    double proposed = -1;
    // The amount window comes first and is answered with 100; the order window follows and is only
    // read. Anything else is reported as a failure and rejected, so an unforeseen window cannot
    // hang the test.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
            caption = sum->windowTitle();
            sum->CustomSumEdit()->setText(QStringLiteral("100"));
            // Choose may refuse the amount. The refusal is passed on as Rejected, and then
            // proposed stays at -1 and the last check fails.
            return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        auto* order = qobject_cast<purchase::TKasForm*>(&dialog);
        if (!order) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        proposed = order->Header()->asFloat(order->Col("TOTAL"));
        return int(QDialog::Rejected);
    });
    purchase::MakeKasInFromMaster(QStringLiteral("SCHET"), schet, settings);
    core::setModalRunner({});
    // An invoice of 0 must not bring up a warning or an error on the way, even though the amount
    // chosen is above its total.
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(caption, QStringLiteral("Головний: Рахунки (№ %1 від 07.04.2025). Підлеглий: ").arg(schet) +
                           core::TableCaption(QStringLiteral("KASIN")));
    EXPECT_DOUBLE_EQ(proposed, 100);
}

} // namespace

// The three editors are held by their common base class, so one loop serves them all and the
// person box must bear the same object name in each.
TEST_F(CashDocsTest, TheAccountablePersonIsChosenByNameAndPositionInEveryEditorThatHoldsOne)
{
    std::vector<std::unique_ptr<purchase::TPurchaseDocForm>> forms;
    forms.push_back(newDocument<TKasInForm>());
    forms.push_back(newDocument<TKasOutForm>());
    forms.push_back(newDocument<TAvansForm>());
    for (auto& form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        auto* box = form->findChild<TDBLookupComboBox*>(QStringLiteral("ContactLookupCB"));
        ASSERT_NE(box, nullptr);
        // findText returns -1 when no entry matches and by default compares the whole text, so the
        // separator and the order of name and position are checked too.
        EXPECT_NE(box->findText(QStringLiteral("Петренко | Касир")), -1);
        form->hide();
    }
}

TEST_F(CashDocsTest, TheHeaderOfEveryCashAndMoneyEditorIsShownWhole)
{
    std::vector<std::unique_ptr<purchase::TPurchaseDocForm>> forms;
    forms.push_back(newDocument<TKasOutForm>());
    forms.push_back(newDocument<TAvansForm>());
    forms.push_back(newDocument<TOplataForm>());
    for (auto& form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        // Lets the pending layout work run first; the heights compared below are not settled
        // before it.
        QApplication::processEvents();
        TDocHeaderForm* header = form->HeaderPanel();
        ASSERT_NE(header, nullptr);
        // The own-firm box and its buttons are not cut by a host lower than the panel needs.
        EXPECT_GE(header->height(), header->minimumSizeHint().height());
        form->hide();
    }
}

// An editor closed while a field of its pages holds the focus goes without a crash: the
// focus moves as its parts are taken down, after its own part is gone.
TEST_F(CashDocsTest, AnEditorGoingAwayWithTheFocusInItsPagesGoesQuietly)
{
    // The ASSERT lines inside leave only this lambda, not the test. The focus has to land on a
    // field within the named pages, since a form without focus there would be destroyed without
    // touching the case under test.
    const auto closeWithFocusIn = [](QWidget& form, const char* pages) {
        auto* tabs = form.findChild<QWidget*>(QString::fromLatin1(pages));
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(testsupport::focusFirstField(&form, tabs), nullptr);
    };
    {
        auto form = newDocument<TAvansForm>();
        closeWithFocusIn(*form, "PCMain");
        // Destroys the form while it still holds the focus, with no closing beforehand. The events
        // processed next are those the destruction left in the queue, so a handler that reaches
        // for a part already gone would fail inside this test.
        form.reset();
        QApplication::processEvents();
    }
    {
        // The payment editor goes through the same steps with its own pages, as its parts are
        // built and taken down separately from those of the report.
        auto form = newDocument<TOplataForm>(firmA);
        closeWithFocusIn(*form, "PageControl1");
        form.reset();
        QApplication::processEvents();
    }
}
