// Payment orders over a real database: the tax line, the purpose lines and what they
// cannot hold, the budget payment, the payment the first save makes and the links it
// writes, the invoices that fill an order without later recalculations or the removal of
// one of them overwriting what the user typed, the payer's details, tax line and words
// that take no typing, the repair of payment links, the batch print that flags only what
// was printed, and the documents made from incoming invoices.
#include "PurchaseFixture.h"

#include "core/controls/DBControls.h"
#include "core/controls/WindowFit.h"
#include "core/data/DocTotals.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/KeptClicks.h"
#include "directories/common/DirectoryHelpers.h"
#include "documents/purchase/attach/AttachedSchetIns.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/pdraft/ListPDraftForm.h"
#include "documents/purchase/pdraft/PDraftForm.h"
#include "documents/purchase/pdraft/PDraftRules.h"
#include "documents/purchase/pdraft/PrintExportForm.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/purchase/schetin/ListSchetInForm.h"
#include "documents/purchase/schetin/SchetInDocs.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/sales/common/SalesDocForm.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/templates/TemplatesForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportPreview.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QFocusEvent>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using purchase::TPDraftForm;
namespace pd = purchase::pdraft;

// Each row of the table gives a rate, a VAT sum, a second deduction and the budget flag, with the
// line they must print. Sums get two decimals, so 12.5 prints as 12.50. The rate "-" prints «Без
// ПДВ. » although 200 of VAT is passed in, so the rate decides and not the sum. A zero deduction
// prints nothing, and 5 is appended as «ПзР=5.00» without a closing dot. The budget flag empties
// the whole line whatever the rate.
TEST(PDraftRules, TaxLineByRateAndBudget)
{
    // The expected texts hold for settings left as constructed, so a changed default in
    // PurposeSettings shows up here as a failure of these rows.
    const pd::PurposeSettings s;
    struct Case {
        const char* rate;
        double vat, nr;
        bool budget;
        const char* line;
    } cases[] = {
        {"+", 200, 0, false, "ПДВ=200.00. "},
        {"01", 12.5, 0, false, "ПДВ=12.50. "},
        {"-", 200, 0, false, "Без ПДВ. "},
        {"+", 200, 5, false, "ПДВ=200.00. ПзР=5.00"},
        {"+", 200, 0, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pd::TaxLine(QString::fromUtf8(c.rate), c.vat, c.nr, c.budget, s), QString::fromUtf8(c.line)) << c.rate;
}

// SplitPurpose returns three things kept apart here: the four lines of the bank form, the
// remainder those lines cannot hold, and the text for the printout. The test walks both ways of
// cutting, by 80 characters and by the user's own line breaks.
TEST(PDraftRules, PurposeLinesAndWhatTheyCannotHold)
{
    // The settings are not const here because the second half switches wrapping off; the first two
    // calls run with wrapping as constructed.
    pd::PurposeSettings s;
    // Sixty letters, one line break and thirty-nine letters make 100 characters. The break takes a
    // place of its own, so the first line gets 60 + 1 + 19 = 80 characters and the second the
    // remaining 20.
    const QString hundred = QString(60, u'а') + QStringLiteral("\n") + QString(39, u'б');
    pd::PurposeLines p = pd::SplitPurpose(hundred, false, QString(), s);
    EXPECT_EQ(p.lines[0].size(), 80);
    EXPECT_EQ(p.lines[1].size(), 20);
    EXPECT_TRUE(p.lines[2].isEmpty());
    EXPECT_TRUE(p.lost.isEmpty());
    EXPECT_EQ(p.print, hundred);   // the printed text keeps its line breaks
    // Beyond four lines of 80 the user is told what is not printed.
    p = pd::SplitPurpose(QString(320, u'x') + QStringLiteral("ХВІСТ"), true, QStringLiteral("ПДВ=1.00. "), s);
    // The text is 325 characters long: 320 of them fill four lines of 80, and the five letters
    // left over are reported as lost.
    EXPECT_EQ(p.lost, QStringLiteral("ХВІСТ"));
    // The printed text is built apart from the four lines. The tax line is put on a new line of
    // its own after the purpose, with a carriage return and a line feed, even when the four lines
    // are already full.
    EXPECT_TRUE(p.print.endsWith(QStringLiteral("\r\nПДВ=1.00. ")));
    // Without wrapping, the cut is made at the user's line breaks. The text is nine characters
    // shorter than one line of 80 would need to overflow many times over, yet its fifth row is
    // lost, because the limit is then four rows and not 320 characters.
    s.wrap80 = false;
    p = pd::SplitPurpose(QStringLiteral("1\n2\n3\n4\nп'ятий"), false, QString(), s);
    EXPECT_EQ(p.lines[3], QStringLiteral("4"));
    EXPECT_EQ(p.lost, QStringLiteral("п'ятий"));
    // A budget purpose needs more than the leading asterisk: the form with parts divided by
    // semicolons counts, the bare asterisk does not. The payment order turns its tax line off on
    // this answer, so a looser test here would drop the tax line from ordinary orders.
    EXPECT_TRUE(pd::IsBudgetPurpose(QStringLiteral("*;101;податок"), pd::PurposeSettings()));
    EXPECT_FALSE(pd::IsBudgetPurpose(QStringLiteral("*"), pd::PurposeSettings()));
    // The reference is the order's number, a comma, and the date as dd.MM.yyyy. The first save
    // writes the same form into the payment's OP_REF, and the repair of links depends on finding
    // it there, so the two must change together.
    EXPECT_EQ(pd::PaymentRef(QStringLiteral("7"), QDate(2024, 3, 5)), QStringLiteral("7, 05.03.2024"));
}

// BatchOrderBy turns the sort of the list into an ORDER BY of the batch's own query, whose tables
// go by other aliases. A part of the sort is either a column name or a position in the list's
// columns counted from one, and the direction and collation written after it are carried over.
TEST(PDraftRules, BatchOrderFollowsTheListsSort)
{
    // The order matters, since a number in the sort points into this list: 2 is P_TOTAL and 5 is
    // P_STATETP_SNAME. That last name exists only as an alias in the list, so it has to be
    // translated to TP2.TP_SNAME rather than prefixed with the order's table.
    const QStringList fields{QStringLiteral("P_KEY_ID"), QStringLiteral("P_TOTAL"), QStringLiteral("MFB_SNAME"),
                             QStringLiteral("U_SNAME"), QStringLiteral("P_STATETP_SNAME")};
    // The sort strings carry stray spaces, as in "2 ,1 ", and the result must come out without
    // them. A position past the five columns is dropped while the rest of the sort is kept, so "9
    // ,1 " still orders by the key.
    struct Case {
        const char* sort;
        const char* orderBy;
    } cases[] = {
        {"P_DDATE DESC,P_KEY_ID DESC", "P.P_DDATE DESC, P.P_KEY_ID DESC"},
        {"2 ,1 ", "P.P_TOTAL, P.P_KEY_ID"},
        {"3 DESC,4 ,5 DESC", "MFB.MFB_SNAME DESC, U.U_SNAME, TP2.TP_SNAME DESC"},
        // A name sorted as the list sorts it, by the alphabet's collation.
        {"4 COLLATE WIN1251_UA DESC,1 DESC", "U.U_SNAME COLLATE WIN1251_UA DESC, P.P_KEY_ID DESC"},
        {"9 ,1 ", "P.P_KEY_ID"},   // a position the list has not
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pd::BatchOrderBy(QString::fromLatin1(c.sort), fields), QString::fromLatin1(c.orderBy)) << c.sort;
    // With no sort given, the read falls back to date and then key, so the batch has a settled
    // order even when it is not opened from a sorted list.
    EXPECT_TRUE(pd::BatchReadSql(QString()).endsWith(QStringLiteral("ORDER BY P_DDATE, P_KEY_ID")));
}

namespace {

// Fixture of the payment order tests. It completes the base fixture's own firm and counterparty
// with bank details, and offers helpers that write invoices, templates and types straight into the
// database, while orders go through the real editor so that the save's own effects, payment and
// links, are there too.
class PDraftTest : public testsupport::PurchaseTest {
protected:
    void SetUp() override
    {
        // The base goes first because the updates below change rows it creates: the own firm's
        // bank account and firm A.
        PurchaseTest::SetUp();
        // This bank code is looked for again in the payer's details of a saved order, which shows
        // that those details really came from the own firm's card.
        exec(QStringLiteral("UPDATE MY_FIRM_BANK SET MFB_MFO='300001' WHERE MFB_MF_ID=101"));
        exec(QStringLiteral("UPDATE FIRM SET F_B_CODE='11122233' WHERE F_KEY_ID=") + QString::number(firmA));
        // Keys are handed out by incrementing nextKey, so a row made later has a greater key.
        // Several tests lean on that when they expect the newest order first.
        firmAccount = ++nextKey;
        // Firm A gets one account, flagged main with -1, the value these tables use for true. An
        // order made for the firm therefore has an account to be paid to without a choice by the
        // user.
        insert(QStringLiteral("FIRM_BANK"),
               {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT"),
                QStringLiteral("FB_BANK"), QStringLiteral("FB_MFO"), QStringLiteral("FB_SNAME"),
                QStringLiteral("FB_MAIN_BANK")},
               {firmAccount, firmA, QStringLiteral("UA1"), QStringLiteral("Банк одержувача"), QStringLiteral("300002"),
                QStringLiteral("UA1"), -1});
        // Rows are written by other transactions than the long-lived read transaction the forms
        // read through. Helpers that write commit it with retaining afterwards, so that the next
        // read works on what has just been stored.
        td1->ReadTransaction().commitRetaining();
    }
    // The modal runner and the PDF target chooser are held outside the fixture, and tests set them
    // to lambdas that capture locals by reference. Left in place, they would be called by a later
    // test after those locals are gone.
    void TearDown() override
    {
        core::setModalRunner({});
        printing::SetPdfTargetChooser({});
        PurchaseTest::TearDown();
    }
    // An incoming invoice of the firm with one line of its total.
    int invoice(int firm, const QString& number, double total, const QDate& date = QDate(2024, 3, 1))
    {
        // The key is kept in a variable because the goods line below refers to it, and the caller
        // gets it back to build the list of invoices for an order.
        const int key = ++nextKey;
        // The invoice is an ordinary active one: not deleted, not a template, at a rate of
        // exchange of 1, taxed at "+" with 20 percent. The type «Рах.» reappears in texts made
        // from the invoice, such as «Рах.№ 11 від …».
        insert(QStringLiteral("SCHETIN"),
               {QStringLiteral("SIN_KEY_ID"), QStringLiteral("SIN_MF_ID"), QStringLiteral("SIN_MF_ACC_ID"),
                QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_NUMBER"), QStringLiteral("SIN_DDATE"),
                QStringLiteral("SIN_TOTAL"), QStringLiteral("SIN_TYPE"), QStringLiteral("SIN_VAT_RATE"),
                QStringLiteral("SIN_VAT_VAL"), QStringLiteral("SIN_NR_VAL"), QStringLiteral("SIN_IS_DELETED"),
                QStringLiteral("SIN_IS_TEMPLATE"), QStringLiteral("SIN_ACTIVE"), QStringLiteral("SIN_KURS")},
               {key, 101, account, firm, number, QDateTime(date, QTime(0, 0)), total, QStringLiteral("Рах."),
                QStringLiteral("+"), 20, 0, 0, 0, -1, 1});
        // The single line carries the invoice's whole total, so header and lines agree. The total
        // includes VAT: 600 is split into 600 / 1.2 = 500 net and 100 of VAT, and with a quantity
        // of 1 the net sum is also the price.
        insert(QStringLiteral("DOC_TOVAR"),
               {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"),
                QStringLiteral("TT_PRICE"), QStringLiteral("TT_PRICE0"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),
                QStringLiteral("TT_TOTAL")},
               {++nextKey, QStringLiteral("SCHETIN"), key, goods, QStringLiteral("Папір ") + number, 1, total / 1.2,
                total / 1.2, total / 1.2, total - total / 1.2, total});
        td1->ReadTransaction().commitRetaining();
        return key;
    }
    // Returns the first value of the query as an integer, so it serves to fetch a key as well as
    // to count. The read transaction is committed first, which lets a test call it straight after
    // a save made by a form.
    int count(const QString& sql, const QVariantList& params = {})
    {
        td1->ReadTransaction().commitRetaining();
        return value(sql, params).toInt();
    }
    // A saved order of the firm on the own account, from an invoice of total.
    int savedOrder(double total, int ownAccount = 0)
    {
        // A fresh invoice is made for the order, numbered after the sum, so orders saved one after
        // another do not share an invoice. Passing through PrepareFromInvoices and save gives the
        // order its payment and its links, which a plain insert would not.
        auto form = TPDraftForm::PrepareFromInvoices(QString::number(invoice(firmA, QStringLiteral("S-%1").arg(total), total)),
                                                     settings);
        // Zero leaves the own account that came from the invoice. Another key is set on the
        // editor's row before the save, so the stored order carries it from the start.
        if (ownAccount) {
            purchase::EditCurrentRow(*form->Header());
            form->Header()->setValue(QStringLiteral("P_MF_ACC_ID"), ownAccount);
        }
        // EXPECT and not ASSERT, since an ASSERT can leave only a function that returns nothing. A
        // failed save is reported here and the test goes on with whatever key the form has.
        EXPECT_TRUE(save(*form));
        return form->WrittenKey();
    }
    // The order template, as a new database has it; 0 when its file is not there.
    int orderTemplate(const QString& file = QStringLiteral("Платежка_1.frf"))
    {
        QFile tpl(QStringLiteral(VEDARII_SOURCE_DIR "/templates/documents/") + file);
        // Zero tells the caller that the template could not be read. Tests that print check for it
        // at once, because the batch form would otherwise be opened on a template that does not
        // exist.
        if (!tpl.open(QIODevice::ReadOnly)) return 0;
        const int shablon = ++nextKey;
        // The template goes in through a write query rather than the insert helper, because its
        // body is a blob and needs setParamBlob.
        auto q = td1->NewWriteQuery();
        td1->StartWrite();
        q->setSql(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_MF_ID, SH_PERIOD_ID, SH_KIND, SH_NAME, SH_FILENAME, "
                                 "SH_IS_DEF, SH_IS_DELETED, SH_FILE) VALUES (:K, 101, 1, :KIND, 'Платіжка', "
                                 "'Платежка_1.frf', 0, 0, :F)"));
        q->setParam(QStringLiteral("K"), shablon);
        // The kind of a template is the caption of the document's table, not the table's name, so
        // it is asked from the dictionary instead of being spelled out here.
        q->setParam(QStringLiteral("KIND"), core::TableCaption(QStringLiteral("PDRAFT")));
        q->setParamBlob(QStringLiteral("F"), tpl.readAll());
        q->exec();
        // The query is released before the commit, so that no statement is left open on the write
        // transaction when it ends.
        q.reset();
        td1->CommitWrite();
        td1->ReadTransaction().commitRetaining();
        return shablon;
    }
    // A type of payment orders of the period.
    int orderType(const QString& name)
    {
        // The type is a top-level one without children. It gets no TP_VALUE_INTEGER, which is how
        // typeOf tells the supplied types from those a user adds.
        const int key = ++nextKey;
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"),
                QStringLiteral("TP_SNAME"), QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_CHILD_COUNT")},
               {key, QStringLiteral("PDraftType"), 1, name, 0, 0});
        td1->ReadTransaction().commitRetaining();
        return key;
    }
    // The supplied type of the period ("Всі" -1, "Основний" -2301), filled as a new period gets them.
    int typeOf(int valueInteger)
    {
        // The supplied types are filled in once per database: the presence of «Всі», value -1, is
        // taken as the sign that they are there. A second fill would give the period two sets of
        // them, and the lookup below would no longer have one answer.
        if (!count(QStringLiteral("SELECT COUNT(*) FROM TYPES WHERE TP_CATEGORY='PDraftType' AND TP_PERIOD_ID=1 AND "
                                  "TP_VALUE_INTEGER=-1")))
            EXPECT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("PDraftType"), 1));
        // The type is found by its fixed integer value and its key is returned, since the orders
        // and the tree refer to types by key. Callers check the result against zero, which is what
        // a lookup without a row yields.
        return count(QStringLiteral("SELECT TP_KEY_ID FROM TYPES WHERE TP_CATEGORY='PDraftType' AND TP_PERIOD_ID=1 AND "
                                    "TP_VALUE_INTEGER=:P1"),
                     {valueInteger});
    }
    // The type is changed behind the editors' back, straight in the table. A list already open
    // does not learn of it until it is refreshed, and the test of the type tree uses exactly that.
    void setType(int order, int type)
    {
        exec(QStringLiteral("UPDATE PDRAFT SET P_TYPE=%1 WHERE P_KEY_ID=%2").arg(type).arg(order));
        td1->ReadTransaction().commitRetaining();
    }
    // The list of the own firm as the dispatcher opens it.
    void openList(purchase::TListPDraftForm& list, const QStringList& names, const QStringList& values)
    {
        // Names and values are two parallel lists, matched by place. The period and the category
        // are appended to both in the same order; adding to one of them alone would shift the
        // values against their names.
        list.OpenList(QStringLiteral("Платіжні доручення: 1"), QStringLiteral("Платіжні доручення"),
                      names + QStringList{QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")},
                      values + QStringList{QStringLiteral("1"), QStringLiteral("PDraftType")}, {}, {}, settings);
    }
    // Gives the keys in the order the list shows them, which makes it the yardstick for the
    // batch's order as well as for filters.
    static QList<int> listedKeys(purchase::TListPDraftForm& list)
    {
        // Everything is fetched first and then read by row number, so the count is the full one
        // and the list's current row stays where it was.
        db::Query& q = *list.ListQuery();
        q.fetchAll();
        QList<int> keys;
        for (int row = 0; row < q.fetchedCount(); ++row) keys << q.fieldAt(row, q.fieldIndex(QStringLiteral("P_KEY_ID"))).asInteger();
        return keys;
    }
    // The type tree's rows as "name #".
    static QStringList treeRows(purchase::TListPDraftForm& list)
    {
        // A count of zero is stored as an empty text, so such a type comes out as its name with a
        // trailing space, for example «Бюджетний ». Tests compare against that form.
        QStringList rows;
        // Read by row number: moving the tree's dataset would move the list's filter.
        const data::MemDataSet& ds = *list.TypeTree()->TreeDataSet();
        for (int row = 0; row < ds.recordCount(); ++row)
            rows << ds.value(row, ds.fieldIndex(QStringLiteral("List"))).toString().trimmed() + u' ' +
                        ds.value(row, ds.fieldIndex(QStringLiteral("ListAdd"))).toString();
        // Sorted here so that the expected lists do not depend on the order in which the tree
        // holds its nodes.
        rows.sort();
        return rows;
    }
    // Key of firm A's only account, the one SetUp inserts. Tests compare the payee account of an
    // order with it.
    int firmAccount = 0;
};

// The path from two invoices to one order: the editor is filled from the invoices, the first save
// also makes the payment, and both the order and the payment are linked to both invoices. A second
// save must find that payment and not make another.
TEST_F(PDraftTest, NewOrderFromTwoInvoicesMakesOnePaymentOnce)
{
    const int s1 = invoice(firmA, QStringLiteral("1"), 600);
    const int s2 = invoice(firmA, QStringLiteral("2"), 600);
    auto form = TPDraftForm::PrepareFromInvoices(QStringLiteral("%1,%2").arg(s1).arg(s2), settings);
    data::MemDataSet& h = *form->Header();
    // 600 + 600 = 1200, and at 20 percent included in the sum the VAT is 1200 / 6 = 200, which is
    // what the tax line below says.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 1200);
    EXPECT_EQ(h.asInteger(QStringLiteral("P_F_ID")), firmA);
    // The invoices name the firm but not its account. The account, and with it the bank code
    // 300002, is taken from the firm's card.
    EXPECT_EQ(h.asInteger(QStringLiteral("P_F_ACC_ID")), firmAccount);
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGE5VAT")), QStringLiteral("ПДВ=200.00. "));
    EXPECT_EQ(h.asString(QStringLiteral("P_F_MFO")), QStringLiteral("300002"));
    EXPECT_FALSE(h.asString(QStringLiteral("P_TOTAL_WRD")).isEmpty());
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPLATA")), 1);
    // Links are rows of TBL_SLAVE, each naming a master table and key and a slave table and key.
    // The payment hangs under the order, so its key is read from the slave side.
    const int payment = count(QStringLiteral("SELECT TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND "
                                             "TS_MASTER_ID=:P1 AND TS_SLAVE_TABLE='OPLATA'"),
                              {key});
    ASSERT_GT(payment, 0);
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("OPLATA"), QStringLiteral("OP_KEY_ID"), payment, QStringLiteral("OP_TOTAL"))
                         .toDouble(),
                     1200);
    const QString number = docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_NUMBER")).toString();
    // The order was given no date by the test and is dated today, hence the current date in the
    // reference. The number is read back from the stored row, as it is not known beforehand.
    EXPECT_EQ(docValue(QStringLiteral("OPLATA"), QStringLiteral("OP_KEY_ID"), payment, QStringLiteral("OP_REF")).toString(),
              number + QStringLiteral(", ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Both documents stand as masters over the invoices, two links each. The payment needs its own
    // links, since the invoices' state of payment cannot be read from the order's links alone.
    for (const char* master : {"PDRAFT", "OPLATA"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE=:P1 AND TS_MASTER_ID=:P2 AND "
                                       "TS_SLAVE_TABLE='SCHETIN'"),
                        {QString::fromLatin1(master), QString::fromLatin1(master) == QLatin1String("PDRAFT") ? key : payment}),
                  2)
            << master;
    // A second save of the order adds no payment and no link.
    auto again = openDocument<TPDraftForm>(key);
    // The row has to be put into edit state before a value is set, here and in the other tests
    // that write to a header directly.
    purchase::EditCurrentRow(*again->Header());
    // A real change is made, so that the second save has something to write and is not passed over
    // as a save of nothing.
    again->Header()->setValue(QStringLiteral("P_NOTES"), QStringLiteral("ще раз"));
    ASSERT_TRUE(save(*again));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OPLATA")), 1);
    // Three links under the order: two to the invoices and one to the payment.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND TS_MASTER_ID=:P1"),
                    {key}),
              3);
}

// Sum and purpose are first filled from the invoice and then changed to values the invoice does
// not have. Recalculating, and even taking the invoice away, must leave them, because they no
// longer equal what the invoice gave.
TEST_F(PDraftTest, RecalculationKeepsWhatTheUserTyped)
{
    auto form = TPDraftForm::PrepareFromInvoices(QString::number(invoice(firmA, QStringLiteral("1"), 600)), settings);
    data::MemDataSet& h = *form->Header();
    purchase::EditCurrentRow(h);
    h.setValue(QStringLiteral("P_TOTAL"), 500);
    h.setValue(QStringLiteral("P_USAGEALL"), QStringLiteral("Частина оплати"));
    // Called directly, as a chain of changes in the form would call them. If either refilled the
    // header from the invoice, the sum would jump from 500 back to 600.
    form->CalcTotals();
    form->SplitTotal();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 500);
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGEALL")), QStringLiteral("Частина оплати"));
    // Removing the last invoice leaves the order as the user had it.
    form->RemoveCurrentInvoice();
    // The payee stays as well although it came from the invoice: without any invoice there is
    // nothing to take another one from, and an order stripped of its payee would have to be typed
    // anew.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 500);
    EXPECT_EQ(h.asInteger(QStringLiteral("P_F_ID")), firmA);
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGEALL")), QStringLiteral("Частина оплати"));
}

// The payer's details come from the own firm and the tax line and the words from the sum
// and the date: their boxes take no typing, and the order is saved with what they were
// made from. The sum itself is the user's: typed over the invoice's, it is stored as typed.
TEST_F(PDraftTest, ThePayersDetailsTaxLineAndWordsTakeNoTypingAndTheTypedSumIsStored)
{
    // One invoice of 600 is enough: its own figures are the ones the typed sum has to win over.
    auto form = TPDraftForm::PrepareFromInvoices(QString::number(invoice(firmA, QStringLiteral("1"), 600)), settings);
    form->show();
    data::MemDataSet& h = *form->Header();
    auto* total = form->findChild<TDBEdit*>(QStringLiteral("TotalDBE"));
    ASSERT_TRUE(total);
    // Typed through the control and left with Tab, so the edit's own conversion and the exit
    // handling take part, unlike a value set on the row.
    testsupport::retypeText(total, QStringLiteral("500"));
    testsupport::pressKey(total, Qt::Key_Tab);
    form->Session()->HasChanges();   // what was typed goes into the row, as on saving
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 500);
    // The tax line follows the typed sum and not the invoice's: 500 / 6 = 83.333…, printed as
    // 83.33.
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGE5VAT")), QStringLiteral("ПДВ=83.33. "));
    // Each of these boxes shows a derived value. They are found by object name, so renaming a
    // control in the form means renaming it here.
    const char* shown[] = {"MF_NameDBEdit", "MF_CodeDBEdit", "MF_AccountDBEdit", "MF_MfoDBEdit", "MF_BankDBEdit",
                           "MF_CurrencyDBEdit", "TaxDBEdit", "DateWrdDBEdit", "TotalWrdDBEdit"};
    // Field name to the value it held before the attempt to type. It is used twice: right after
    // the typing, and again to compare with the stored row.
    QHash<QString, QString> made;
    for (const char* name : shown) {
        SCOPED_TRACE(name);
        auto* box = form->findChild<TDBEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(box);
        made.insert(box->DataField(), h.asString(box->DataField()));
        testsupport::retypeText(box, QStringLiteral("Набрано"));
        testsupport::pressKey(box, Qt::Key_Tab);
        // Pushes any pending text of the box into the row. Without it a box that wrongly took the
        // typing could still look unchanged when the field is read.
        form->Session()->HasChanges();
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(h.asString(box->DataField()), made.value(box->DataField()));
    }
    ASSERT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    const int key = form->WrittenKey();
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_TOTAL")).toDouble(),
                     500);
    // Both sides are trimmed, because padding at the end of a text is not what is tested. The
    // comparison shows that the values made by the form are stored as they stood on the screen.
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, it.key()).toString().trimmed(),
                  it.value().trimmed());
    }
    // Pins one of the details to the value set in SetUp. Otherwise the loop above would also pass
    // if the boxes and the stored columns were all empty.
    EXPECT_EQ(made.value(QStringLiteral("P_MF_MFO")), QStringLiteral("300001"));
}

// A half-typed value must hold back the save but not the way out. Both ways of closing, the key
// and the button, are tried on a date and on a sum, with the answer Yes and then No to the
// question about saving.
TEST_F(PDraftTest, ATextThatIsNoValueNeverKeepsTheEditorFromClosing)
{
    const int key = savedOrder(600);
    // The stored date is remembered before anything is typed, and each pass compares with it to
    // show that nothing was written.
    const QVariant date = docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_DDATE"));
    struct Case {
        const char* control;
        const char* typed;   // taken as typed, but no value of its field
    };
    // Half a date in the header, a sign without its number in the sum.
    const Case cases[] = {{"DateDBE", "31.12"}, {"TotalDBE", "-"}};
    for (const Case& c : cases) {
        // A new editor is opened on the same order for each pass. As no pass may write anything,
        // they can share the one saved order.
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(c.control) + (escape ? " Esc" : " Відмінити"));
            auto form = openDocument<TPDraftForm>(key);
            form->show();
            auto* control = form->findChild<TDBEdit*>(QString::fromLatin1(c.control));
            ASSERT_NE(control, nullptr);
            messages->clear();
            testsupport::retypeText(control, QString::fromLatin1(c.typed));
            // Makes sure that the text was accepted as typed. If the control refused the
            // characters, the messages below would be about something else.
            ASSERT_EQ(control->text(), QString::fromLatin1(c.typed));
            // Leaving the field tells that it is no value; the text stays to be mended.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            // The event is sent straight to the control, so the check on leaving runs whether or
            // not the test's window holds the focus of the desktop.
            QApplication::sendEvent(control, &out);
            ASSERT_EQ(messages->texts().size(), 1);
            const QString wrong = QStringLiteral("Значення «%1»").arg(QString::fromLatin1(c.typed));
            EXPECT_TRUE(messages->texts().first().startsWith(wrong)) << messages->texts().first().toStdString();
            // Escape is pressed in another field than the one with the wrong text, so it reaches
            // the form from outside the control under test. The other way calls the button's
            // handler.
            const auto close = [&] {
                if (escape) testsupport::pressKey(form->findChild<TDBEdit*>(QStringLiteral("F_NameDBEdit")), Qt::Key_Escape);
                else form->CloseWithoutSaveBtnClick();
            };
            // Yes: the save tells again what is wrong and the editor stays with the text.
            messages->clear();
            messages->answer(core::mrYes);
            close();
            EXPECT_TRUE(form->isVisible());
            // First comes the question about saving, then, because the answer was Yes, the refusal
            // of the value. The texts are compared by place, so the order of the two is part of
            // the rule.
            ASSERT_EQ(messages->texts().size(), 2);
            EXPECT_EQ(messages->texts().at(0), QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"));
            EXPECT_TRUE(messages->texts().at(1).startsWith(wrong));
            EXPECT_EQ(control->text(), QString::fromLatin1(c.typed));
            // No: closed, nothing written.
            messages->clear();
            messages->answer(core::mrNo);
            close();
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(form->result(), QDialog::Rejected);
            // With No there is a single message. A second one would mean that the value is still
            // checked although it is to be thrown away.
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("В документ були внесені зміни !\n\rЗаписати?")});
            EXPECT_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_DDATE")), date);
            EXPECT_DOUBLE_EQ(
                docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_TOTAL")).toDouble(), 600);
        }
    }
    // Leaving a payee field while the sum holds no number tells so, as the save does.
    auto form = openDocument<TPDraftForm>(key);
    form->show();
    testsupport::retypeText(form->findChild<TDBEdit*>(QStringLiteral("TotalDBE")), QStringLiteral("-"));
    messages->clear();
    // The exit of the payee's code field reads the whole header, and so meets the sum that cannot
    // be converted. It has to end in a message and not in an exception leaving the handler.
    EXPECT_NO_THROW(form->F_CodeDBEditExit());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Значення «-»")));
}

// Removing one of two invoices: what the user typed over the purpose, the total or the
// payee stays; what still holds the invoices' values follows the invoice left.
TEST_F(PDraftTest, RemovingOneOfTwoInvoicesKeepsWhatTheUserTyped)
{
    // Firm B gets its own account, with an account number and bank code unlike firm A's, so a mix
    // of one firm with the other's account is visible.
    const int accountB = ++nextKey;
    insert(QStringLiteral("FIRM_BANK"),
           {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT"), QStringLiteral("FB_BANK"),
            QStringLiteral("FB_MFO"), QStringLiteral("FB_SNAME"), QStringLiteral("FB_MAIN_BANK")},
           {accountB, firmB, QStringLiteral("UA2"), QStringLiteral("Інший банк"), QStringLiteral("300003"),
            QStringLiteral("UA2"), -1});
    exec(QStringLiteral("UPDATE FIRM SET F_B_CODE='44455566' WHERE F_KEY_ID=") + QString::number(firmB));
    td1->ReadTransaction().commitRetaining();
    struct Case {
        const char* name;
        bool typePurpose, typeTotal, typePayee;
    } const cases[] = {
        {"nothing typed", false, false, false},
        {"the purpose typed", true, false, false},
        {"purpose, total and payee typed", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New invoices are made in each pass, since the order of the pass before was saved and its
        // invoices are linked to it.
        const int first = invoice(firmA, QStringLiteral("1"), 600);
        const int second = invoice(firmA, QStringLiteral("2"), 400);
        auto form = TPDraftForm::PrepareFromInvoices(QStringLiteral("%1,%2").arg(first).arg(second), settings);
        form->show();
        data::MemDataSet& h = *form->Header();
        // 600 + 400. The unequal sums let the total alone tell which invoice was left.
        ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 1000);
        purchase::EditCurrentRow(h);
        if (c.typePurpose) h.setValue(QStringLiteral("P_USAGEALL"), QStringLiteral("Оплата за папір"));
        if (c.typeTotal) h.setValue(QStringLiteral("P_TOTAL"), 750);
        // The firm is set before its account. An account belongs to a firm, and a change of the
        // firm may put another account in place of one set earlier.
        if (c.typePayee) h.setValue(QStringLiteral("P_F_ID"), firmB);
        if (c.typePayee) h.setValue(QStringLiteral("P_F_ACC_ID"), accountB);
        // The invoice left is the one not current.
        data::MemDataSet& inv = *form->Invoices();
        // RemoveCurrentInvoice takes the row the data set stands on. Which one that is depends on
        // how the rows were loaded, so the test asks instead of assuming the first.
        const int removed = inv.asInteger(QStringLiteral("TS_SLAVE_ID"));
        const int left = removed == first ? second : first;
        form->RemoveCurrentInvoice();
        ASSERT_EQ(inv.recordCount(), 1);
        ASSERT_EQ(inv.asInteger(QStringLiteral("TS_SLAVE_ID")), left);
        const QString leftNumber = left == first ? QStringLiteral("1") : QStringLiteral("2");
        if (c.typePurpose)
            EXPECT_EQ(h.asString(QStringLiteral("P_USAGEALL")), QStringLiteral("Оплата за папір"));
        else
            EXPECT_TRUE(h.asString(QStringLiteral("P_USAGEALL")).contains(QStringLiteral(" ") + leftNumber + QStringLiteral(" від ")))
                << h.asString(QStringLiteral("P_USAGEALL")).toStdString();
        // A typed 750 stays; otherwise the total drops from 1000 to the sum of the invoice left,
        // 600 or 400.
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), c.typeTotal ? 750 : (left == first ? 600 : 400));
        EXPECT_EQ(h.asInteger(QStringLiteral("P_F_ID")), c.typePayee ? firmB : firmA);
        EXPECT_EQ(h.asInteger(QStringLiteral("P_F_ACC_ID")), c.typePayee ? accountB : firmAccount);
        // The account number is checked beside the account's key: it must belong to the same
        // payee, or the order would name one account and print another.
        EXPECT_EQ(h.asString(QStringLiteral("P_F_ACCOUNT")), c.typePayee ? QStringLiteral("UA2") : QStringLiteral("UA1"));
        // And so it is stored.
        ASSERT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        // Reads a column of the saved order, to be compared with the header in the editor. The
        // save must not put the invoices' values back at the last moment.
        const auto stored = [&](const char* column) {
            return docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), form->WrittenKey(),
                            QString::fromLatin1(column));
        };
        EXPECT_EQ(stored("P_USAGEALL").toString(), h.asString(QStringLiteral("P_USAGEALL")));
        EXPECT_DOUBLE_EQ(stored("P_TOTAL").toDouble(), h.asFloat(QStringLiteral("P_TOTAL")));
        EXPECT_EQ(stored("P_F_ID").toInt(), h.asInteger(QStringLiteral("P_F_ID")));
    }
}

// A new order without invoices is taken through three states in one editor: taxed, free of VAT,
// and budget. Then a payee unknown to the database is typed and turned into a firm with an
// account.
TEST_F(PDraftTest, BudgetPurposeAndNoVatAndNewPayeeFirm)
{
    auto form = newDocument<TPDraftForm>(0, false);
    form->show();
    data::MemDataSet& h = *form->Header();
    purchase::EditCurrentRow(h);
    h.setValue(QStringLiteral("P_TOTAL"), 1200);
    // Setting the sum on the row is enough to recalculate: 1200 / 6 = 200 of VAT, which leaves
    // 1000 net for the label checked below.
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGE5VAT")), QStringLiteral("ПДВ=200.00. "));
    // The parts beside the sum follow what is typed.
    auto* net = form->findChild<QLabel*>(QStringLiteral("NetDBText"));
    ASSERT_TRUE(net);
    EXPECT_EQ(net->text(), core::FormatFloat(QStringLiteral("#,##0.00"), 1000));
    h.setValue(QStringLiteral("P_VAT_RATE"), QStringLiteral("-"));
    EXPECT_TRUE(h.asString(QStringLiteral("P_USAGE5VAT")).startsWith(QStringLiteral("Без ПДВ")));
    h.setValue(QStringLiteral("P_USAGEALL"), QStringLiteral("*;101;податок"));
    // The handler is called as leaving the purpose would call it. It is the step that recognises
    // the budget form, sets P_BUDGET, switches the adding of the tax line off and empties that
    // line.
    form->UsageDBMemoExit();
    EXPECT_EQ(h.asInteger(QStringLiteral("P_BUDGET")), -1);
    EXPECT_EQ(h.asInteger(QStringLiteral("P_USAGE5VAT_ADD")), 0);
    EXPECT_TRUE(h.asString(QStringLiteral("P_USAGE5VAT")).isEmpty());
    // A new payee takes its names from the order.
    for (const auto& [f, v] : {std::pair{"P_F_B_CODE", "99988877"}, std::pair{"P_F_LNAME", "ТОВ \"Нова\""},
                               std::pair{"P_F_ACCOUNT", "UA99"}, std::pair{"P_F_BANK", "Банк"},
                               std::pair{"P_F_MFO", "300003"}})
        h.setValue(QString::fromLatin1(f), QString::fromUtf8(v));
    QStringList asked;
    // The answers are given by a function instead of a message box. The texts are collected too,
    // since the number of questions and their wording are part of what is tested.
    core::setMessageAnswerer([&asked](const core::MessageRequest& r) {
        asked << r.text;
        return core::mrYes;
    });
    ASSERT_TRUE(form->FirmDataGBExit());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Додати нову фірму 'ТОВ \"Нова\"' до бази?"));
    // After the answer Yes the order itself is tied to the firm just added, so a later exit from
    // the group finds a known payee and has nothing to offer.
    const int firm = h.asInteger(QStringLiteral("P_F_ID"));
    ASSERT_GT(firm, 0);
    // One typed name fills the short, the full and the third name of the new firm, as the order
    // has no more than one to give.
    for (const char* col : {"F_SNAME", "F_LNAME", "F_RNAME"})
        EXPECT_EQ(docValue(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), firm, QString::fromLatin1(col)).toString(),
                  QStringLiteral("ТОВ \"Нова\""))
            << col;
    // The account of a newly added firm becomes its main one, -1, being the first it has. Orders
    // made for the firm later can then find it without a choice.
    EXPECT_EQ(count(QStringLiteral("SELECT FB_MAIN_BANK FROM FIRM_BANK WHERE FB_F_ID=:P1 AND FB_ACCOUNT='UA99'"), {firm}), -1);
    EXPECT_GT(h.asInteger(QStringLiteral("P_F_ACC_ID")), 0);
    // The header's firm box shows the new payee at once.
    auto* firmBox = form->findChild<QComboBox*>(QStringLiteral("FirmsLookupCB"));
    ASSERT_TRUE(firmBox);
    EXPECT_EQ(firmBox->currentText(), QStringLiteral("ТОВ \"Нова\""));
}

// A payee typed by hand is checked as the counterparty's card checks it: a code of a wrong
// check digit or of another length is refused; a wrong account is refused while the settings
// forbid wrong accounts (those of a new database), else questioned; nothing is offered to be
// added and nothing saved until it is mended or, where that is allowed, the user keeps it.
TEST_F(PDraftTest, APayeeTypedByHandIsCheckedAsTheFirmCardChecksIt)
{
    // Checks of the code and of the account are switched on here for the whole test; whether a
    // wrong account is forbidden or merely questioned differs by row and is set in the loop.
    for (const char* key : {"Настройки: перевірка коду", "Настройки: забороняти невірні коди",
                            "Настройки: перевіряти рахунки"})
        settings.setValue(QString::fromUtf8(key), QStringLiteral("-1"));
    const QString wrongCode = QStringLiteral("Невірний код ЄДРПОУ!");
    const QString question =
        QStringLiteral("Ви ввели невірний розрахунковий рахунок (або МФО)! Повернутись для виправлення?");
    // The account numbers hold the bank code in their fifth to tenth characters, 300528. One row
    // pairs a number whose check sum is right with the code 300001, so that the mismatch with the
    // bank alone is refused.
    struct Case {
        const char* label;
        const char* code;
        const char* account;
        const char* mfo;
        bool forbidden;           // "Настройки: забороняти невірні рахунки"
        core::ModalResult mend;   // the answer to the account's question
        bool saved;
    } cases[] = {
        {"a wrong check digit", "12345670", "UA383005280000026007000123457", "300528", true, core::mrYes, false},
        {"seven digits", "1234567", "UA383005280000026007000123457", "300528", true, core::mrYes, false},
        {"a wrong IBAN check sum, forbidden", "12345678", "UA653005280000026007000123457", "300528", true, core::mrNo,
         false},
        {"an IBAN of another bank, forbidden", "12345678", "UA383005280000026007000123457", "300001", true, core::mrNo,
         false},
        {"a wrong IBAN the user mends", "12345678", "UA653005280000026007000123457", "300528", false, core::mrYes, false},
        {"a wrong IBAN the user keeps", "12345678", "UA653005280000026007000123457", "300528", false, core::mrNo, true},
        {"all of it right", "12345678", "UA383005280000026007000123457", "300528", true, core::mrYes, true},
    };
    // Counted into the payee's name. Each row then has a firm of its own, and the counts by name
    // at the end cannot pick up one that another row added.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"),
                          c.forbidden ? QStringLiteral("-1") : QStringLiteral("0"));
        const QString name = QStringLiteral("ТОВ \"Одержувач %1\"").arg(++n);
        auto form = newDocument<TPDraftForm>(0, false);
        form->show();
        data::MemDataSet& h = *form->Header();
        purchase::EditCurrentRow(h);
        // Sum and purpose are filled with acceptable values, so that a save which fails does so
        // because of the payee.
        h.setValue(QStringLiteral("P_TOTAL"), 100);
        h.setValue(QStringLiteral("P_USAGEALL"), QStringLiteral("Оплата за папір"));
        for (const auto& [f, v] : {std::pair{"P_F_B_CODE", c.code}, std::pair{"P_F_ACCOUNT", c.account},
                                   std::pair{"P_F_BANK", "Банк одержувача"}, std::pair{"P_F_MFO", c.mfo}})
            h.setValue(QString::fromLatin1(f), QString::fromUtf8(v));
        h.setValue(QStringLiteral("P_F_LNAME"), name);
        QStringList told;
        // The question about a wrong account gets the row's answer; anything else, above all the
        // offer to add the firm, gets Yes. So a firm missing at the end was never offered and not
        // declined.
        core::setMessageAnswerer([&](const core::MessageRequest& r) {
            told << r.text;
            return r.text == question ? c.mend : core::mrYes;
        });
        // Leaving the payee group, then saving.
        const bool left = form->FirmDataGBExit();
        // The save is tried even when leaving the group was refused, because a user can press the
        // button without mending the field.
        const bool saved = save(*form);
        // Taken off before the assertions, as the function refers to locals of this pass.
        core::setMessageAnswerer({});
        EXPECT_EQ(left, c.saved);
        EXPECT_EQ(saved, c.saved) << told.join(u'\n').toStdString();
        const QString offer = QStringLiteral("Додати нову фірму '") + QString(name).replace(u'\'', QStringLiteral("''")) +
                              QStringLiteral("' до бази?");
        // The refusal's wording comes from the same helper the firm's card uses. The next check
        // makes sure that it names the account, so an empty text could not match an empty text.
        const QString refused = directories::WrongAccountRefusal(QString::fromUtf8(c.mfo), QString::fromUtf8(c.account));
        EXPECT_TRUE(refused.contains(QString::fromUtf8(c.account))) << refused.toStdString();
        // The branches stand in the order of the checks in the form: a wrong code is reported
        // before the account is looked at. With a questioned account, No keeps it and leads on to
        // the offer, while Yes goes back to the field, so the save asks again.
        QStringList expected;
        if (QByteArray(c.code).size() != 8 || QByteArray(c.code) == "12345670") expected = {wrongCode, wrongCode};
        else if (c.saved && QByteArray(c.label).startsWith("all")) expected = {offer};
        else if (c.forbidden) expected = {refused, refused};
        else if (c.mend == core::mrNo) expected = {question, offer};
        else expected = {question, question};
        EXPECT_EQ(told, expected);
        // The three counts follow the outcome of the save together. A refused payee must leave no
        // firm, no account and no order behind, not even a part of them.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FIRM WHERE F_LNAME=:P1"), {name}), c.saved ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FIRM_BANK WHERE FB_ACCOUNT=:P1"),
                        {QString::fromUtf8(c.account)}),
                  c.saved ? 1 : 0)
            << "the account reaches the firm's card only when the order is saved with it";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT WHERE P_F_LNAME=:P1"), {name}), c.saved ? 1 : 0);
        // A refused save leaves the editor open, so the typed payee can be mended.
        if (!c.saved) {
            EXPECT_TRUE(form->isVisible());
        }
    }
}

// With wrong accounts forbidden, a wrong IBAN in the payee's account stops the focus from
// leaving for another field, but not the user who drops the order: «Відмінити» closes the
// editor without the refusal, and nothing is written.
TEST_F(PDraftTest, AWrongPayeeAccountRefusedOnLeavingLetsTheEditorBeCancelled)
{
    for (const char* key : {"Настройки: перевіряти рахунки", "Настройки: забороняти невірні рахунки"})
        settings.setValue(QString::fromUtf8(key), QStringLiteral("-1"));
    const QString wrong = QStringLiteral("UA653005280000026007000123457");
    const QString refused = directories::WrongAccountRefusal(QStringLiteral("300528"), wrong);
    // The number of orders is taken beforehand and compared at the end, so the test does not
    // depend on the table being empty.
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT"));
    auto form = newDocument<TPDraftForm>(0, false);
    form->show();
    // Focus is real in this test: hasFocus is true only in an active window, so the form is made
    // the active one first.
    QApplication::setActiveWindow(form.get());
    data::MemDataSet& h = *form->Header();
    purchase::EditCurrentRow(h);
    h.setValue(QStringLiteral("P_TOTAL"), 100);
    h.setValue(QStringLiteral("P_USAGEALL"), QStringLiteral("Оплата за папір"));
    for (const auto& [f, v] : {std::pair{"P_F_B_CODE", "32855961"}, std::pair{"P_F_LNAME", "ТОВ Альфа"},
                               std::pair{"P_F_BANK", "Банк одержувача"}, std::pair{"P_F_MFO", "300528"}})
        h.setValue(QString::fromLatin1(f), QString::fromUtf8(v));
    h.setValue(QStringLiteral("P_F_ACCOUNT"), wrong);
    QStringList told;
    // Answers No to whatever is asked. For the question on closing, that means the changes are
    // dropped, and the refusal of the account has no choice that matters.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        told << r.text;
        return core::mrNo;   // "Записати?" at the cancel: no
    });
    // An ASSERT leaves the test early, and the answering function refers to the local list. The
    // guard, made after that list, takes the function off before the list is destroyed.
    const auto guard = qScopeGuard([] { core::setMessageAnswerer({}); });
    auto* account = form->findChild<QWidget*>(QStringLiteral("F_AccountDBEdit"));
    auto* memo = form->findChild<QWidget*>(QStringLiteral("UsageDBMemo"));
    auto* cancel = form->findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    ASSERT_TRUE(account && memo && cancel);
    account->setFocus();
    QApplication::processEvents();
    // The two moves of the focus below prove something only if it was in the account field to
    // start with.
    ASSERT_TRUE(account->hasFocus());
    // To another field of the order: refused.
    memo->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Exactly one refusal, though the focus is put back into the field by the form itself:
    // returning there must not set off the check again.
    EXPECT_EQ(told, QStringList{refused});
    EXPECT_TRUE(form->isVisible());
    // To «Відмінити», as a click moves it there before the click: the editor closes unasked
    // about the account.
    account->setFocus();
    QApplication::processEvents();
    told.clear();
    // Moved with the mouse as the reason and checked before the click, since the refusal would
    // come at this step and not at the click.
    cancel->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(told.contains(refused)) << told.join(u'\n').toStdString();
    cancel->click();
    QApplication::processEvents();
    EXPECT_FALSE(told.contains(refused)) << told.join(u'\n').toStdString();
    EXPECT_FALSE(form->isVisible());
    // Neither an order nor the wrong account has been stored; the account is looked for in the
    // firms' accounts too, as a save could have added it there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT")), before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FIRM_BANK WHERE FB_ACCOUNT=:P1"), {wrong}), 0);
}

// A payee chosen in the firm box is paid to the account its card names main, whichever of its
// accounts comes first in the box; one that has no account takes none and keeps nothing of
// the account of the payee chosen before.
TEST_F(PDraftTest, AChosenPayeeIsPaidToTheAccountItsCardNamesMain)
{
    // The account that is not main gets the lower key and is inserted first, so taking simply the
    // first account found would give the wrong one.
    const int other = ++nextKey, main = ++nextKey;
    // The bank code is cut out of the account number: four characters are skipped and six taken,
    // so "UA383005280000…" gives 300528.
    for (const auto& [key, account, isMain] : {std::tuple{other, "UA383005280000026007000123457", 0},
                                               std::tuple{main, "UA213223130000026007233566001", -1}})
        insert(QStringLiteral("FIRM_BANK"),
               {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT"),
                QStringLiteral("FB_BANK"), QStringLiteral("FB_MFO"), QStringLiteral("FB_SNAME"),
                QStringLiteral("FB_MAIN_BANK")},
               {key, firmB, QString::fromLatin1(account), QStringLiteral("Банк"), QString::fromLatin1(account).mid(4, 6),
                QStringLiteral("Рахунок %1").arg(key), isMain});
    // A firm with no account at all, for the case where the previous payee's account must be
    // cleared and not left standing.
    const int bare = addFirm(QStringLiteral("Без рахунків"));
    td1->ReadTransaction().commitRetaining();
    auto form = newDocument<TPDraftForm>(0, false);
    form->show();
    QApplication::processEvents();
    auto* firmBox = form->findChild<QComboBox*>(QStringLiteral("FirmsLookupCB"));
    auto* accountBox = form->findChild<QComboBox*>(QStringLiteral("AccountCB"));
    ASSERT_TRUE(firmBox);
    ASSERT_TRUE(accountBox);
    data::MemDataSet& h = *form->Header();
    // Chosen as a user chooses it: the item of the box activated.
    const auto choose = [&](int firm) {
        const int at = firmBox->findData(firm);
        ASSERT_GE(at, 0) << firm;
        firmBox->setCurrentIndex(at);
        // Qt sends activated for a choice by the user and not for setCurrentIndex, so the signal
        // is sent by hand. The form's handling of a chosen payee hangs on it.
        Q_EMIT firmBox->activated(at);
        QApplication::processEvents();
    };
    // The order of the rows matters: the same form goes through them. The firm without accounts
    // comes after one that has an account, and firm B comes again after it, so both losing and
    // regaining an account are seen.
    const struct {
        int firm;
        QVariant account;
        const char* number;
    } cases[] = {
        {firmB, main, "UA213223130000026007233566001"},
        {firmA, firmAccount, "UA1"},
        {bare, QVariant(), ""},
        {firmB, main, "UA213223130000026007233566001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firm);
        choose(c.firm);
        EXPECT_EQ(h.value(QStringLiteral("P_F_ID")).toInt(), c.firm);
        // Compared as QVariant and not as a number: a payee without an account must leave the
        // field null, and a zero would be taken for the key of an account.
        EXPECT_EQ(h.value(QStringLiteral("P_F_ACC_ID")), c.account);
        EXPECT_EQ(h.asString(QStringLiteral("P_F_ACCOUNT")), QString::fromLatin1(c.number));
        if (!c.account.isNull()) {
            EXPECT_TRUE(accountBox->currentText().contains(QString::fromLatin1(c.number))) << accountBox->currentText().toStdString();
        }
    }
    // Another account of the payee chosen by hand stays its choice.
    purchase::EditCurrentRow(h);
    // Choosing a firm picks its main account, but that pick happens at the choice of the firm. An
    // account set afterwards stays and brings its own number with it.
    h.setValue(QStringLiteral("P_F_ACC_ID"), other);
    EXPECT_EQ(h.asString(QStringLiteral("P_F_ACCOUNT")), QStringLiteral("UA383005280000026007000123457"));
    EXPECT_EQ(h.value(QStringLiteral("P_F_ACC_ID")).toInt(), other);
}

// "База банків" gives the payee the bank chosen in the bank list: its name and its MFO.
TEST_F(PDraftTest, TheBankChosenInTheBankListIsThePayeesBankWithItsMfo)
{
    // The key 9101 is fixed because the picker below is told to find the bank by it.
    insert(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_MFO"), QStringLiteral("B_NAME")},
           {9101, QStringLiteral("300005"), QStringLiteral("АТ «Вибраний банк»")});
    td1->ReadTransaction().commitRetaining();
    auto form = newDocument<TPDraftForm>(0, false);
    form->show();
    QApplication::processEvents();
    auto* firmBox = form->findChild<QComboBox*>(QStringLiteral("FirmsLookupCB"));
    ASSERT_TRUE(firmBox);
    const int at = firmBox->findData(firmA);
    ASSERT_GE(at, 0);
    firmBox->setCurrentIndex(at);
    Q_EMIT firmBox->activated(at);
    QApplication::processEvents();
    int pickers = 0;
    // Plays the user in the bank list. It takes over the list window and turns any other dialog
    // away as rejected, so an unexpected one shows up as a missing pick.
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<framework::ChoosableListWindow*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        ++pickers;
        EXPECT_TRUE(list->LocateRecord(QStringLiteral("B_KEY_ID"), 9101));
        // The choice is made through the list's own action, found by name, as a click on its
        // button would. The result returned is the one that action gave the dialog.
        for (QAction* a : dialog.findChildren<QAction*>())
            if (a->objectName() == QLatin1String("SelectBankAction")) a->trigger();
        return dialog.result();
    });
    messages->clear();
    // Triggering a disabled action does nothing in Qt, so this check tells a closed way to the
    // list from a list that did not give its bank back.
    ASSERT_TRUE(form->GetMFOAction->isEnabled());
    form->GetMFOAction->trigger();
    core::setModalRunner({});
    EXPECT_EQ(pickers, 1);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(form->Header()->asString(QStringLiteral("P_F_BANK")), QStringLiteral("АТ «Вибраний банк»"));
    EXPECT_EQ(form->Header()->asString(QStringLiteral("P_F_MFO")), QStringLiteral("300005"));
}

// The sum of an order is above zero: one below is refused as it is typed, the sum before it
// kept, and an order of nothing is not saved; each said in these words.
TEST_F(PDraftTest, ASumBelowZeroIsRefusedAsSuch)
{
    QStringList told;
    core::setMessageAnswerer([&told](const core::MessageRequest& r) {
        told << r.text;
        // A message box takes the focus from the window's control, as on a desktop.
        if (QWidget* focused = QApplication::focusWidget()) {
            // The focus is taken away while the refusal is still being handled. If the field's
            // exit check ran again on this event, the message would appear twice, and the
            // comparisons below would find two texts.
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(focused, &out);
        }
        return core::mrOk;
    });
    // The number in the message is formatted by the same function as the form's, so the test does
    // not depend on the separators in use.
    const QString refusal = QStringLiteral("Сума платежу має бути більшою за нуль, а не ") +
                            core::FormatFloat(QStringLiteral("#,##0.00"), -100) + QLatin1Char('.');
    auto form = newDocument<TPDraftForm>(0, false);
    form->show();
    auto* total = form->findChild<TDBEdit*>(QStringLiteral("TotalDBE"));
    ASSERT_TRUE(total);
    data::MemDataSet& h = *form->Header();
    // Typed first into an order of no sum yet: the field is empty again.
    testsupport::retypeText(total, QStringLiteral("-100"));
    testsupport::pressKey(total, Qt::Key_Tab);
    form->Session()->HasChanges();
    QApplication::processEvents();
    // One message for one wrong sum, although Tab, the pending text pushed into the row and the
    // lost focus each could set off the check.
    EXPECT_EQ(told, QStringList{refusal});
    EXPECT_DOUBLE_EQ(purchase::HeaderNumber(h, QStringLiteral("P_TOTAL")), 0);
    // There was no sum before, so the field goes back to empty and does not show 0.00.
    EXPECT_EQ(total->text(), QString());
    told.clear();
    testsupport::retypeText(total, QStringLiteral("250"));
    testsupport::pressKey(total, Qt::Key_Tab);
    form->Session()->HasChanges();
    ASSERT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 250);
    testsupport::retypeText(total, QStringLiteral("-100"));
    testsupport::pressKey(total, Qt::Key_Tab);
    form->Session()->HasChanges();
    QApplication::processEvents();
    EXPECT_EQ(told, QStringList{refusal});
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 250);
    EXPECT_EQ(total->text(), core::FormatFloat(QStringLiteral("#,##0.00"), 250));
    // The words must be those of 250 as well: the refused sum may not leave its traces in the
    // fields derived from it. The prefix stops before the apostrophe, whose character is of no
    // interest here.
    EXPECT_TRUE(h.asString(QStringLiteral("P_TOTAL_WRD")).startsWith(QStringLiteral("Двісті п")))
        << h.asString(QStringLiteral("P_TOTAL_WRD")).toStdString();
    told.clear();
    purchase::EditCurrentRow(h);
    // Set on the row and not typed, so it gets past the check in the field and reaches the one in
    // the save.
    h.setValue(QStringLiteral("P_TOTAL"), 0);
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(told, QStringList{QStringLiteral("Сума платежу має бути більшою за нуль.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT")), 0);
    core::setMessageAnswerer({});
}

// A purpose longer than the four lines of 80 is said under it to print whole (as the print
// templates print it) all the same: the line wraps within the dialog, which stays inside a
// screen of 1280 and of 1600 pixels, words or none.
TEST_F(PDraftTest, TheDialogStaysOnTheScreenWithALongPurpose)
{
    // Two texts of 500 characters are used: ordinary words, which can be wrapped at spaces, and
    // below one unbroken run of letters, which gives the label no space to wrap at.
    const QString words = [] {
        QString t;
        while (t.size() < 500) t += QStringLiteral("оплата за товар згідно договору поставки ");
        return t.left(500);
    }();
    for (const QString& purpose : {words, QString(500, u'я')}) {
        SCOPED_TRACE(purpose.left(20).toStdString());
        for (const QRect& screen : {QRect(0, 0, 1280, 1024), QRect(0, 0, 1600, 1200)}) {
            auto form = TPDraftForm::PrepareFromInvoices(QString::number(invoice(firmA, QStringLiteral("1"), 600)),
                                                         settings);
            // The window is laid out as if shown but does not appear on the screen, so its size
            // does not depend on the display the test runs on.
            form->setAttribute(Qt::WA_DontShowOnScreen);
            form->show();
            QApplication::processEvents();
            // The margins stand for the window's frame: 4 pixels at the sides and below, 28 for
            // the title. The area available to the form is smaller than the screen by them, which
            // is where the 1280 - 8 further down comes from.
            core::FitWindowIntoArea(form.get(), screen, QMargins(4, 28, 4, 4));
            // The width before the long text. The warning may make the form taller but not wider.
            const int before = form->width();
            purchase::EditCurrentRow(*form->Header());
            form->Header()->setValue(QStringLiteral("P_USAGEALL"), purpose);
            form->SplitPurpose();
            QApplication::processEvents();
            auto* warning = form->findChild<QLabel*>(QStringLiteral("UsageWarnLabel"));
            ASSERT_TRUE(warning);
            EXPECT_TRUE(warning->text().startsWith(QStringLiteral("Друкується повністю; у чотири рядки по 80 символів")))
                << warning->text().toStdString();
            // The part beyond the four lines begins at character 320, 4 x 80. The tooltip holds it
            // in plain form, so of 500 characters it shows the last 180.
            EXPECT_EQ(warning->toolTip(), purpose.mid(320));
            // The smallest width the layout asks for is checked too, since a form whose minimum is
            // wider than the screen could not be made to fit later.
            EXPECT_LE(form->minimumSizeHint().width(), 1280 - 8);
            EXPECT_LE(form->width(), before);
            EXPECT_TRUE(screen.contains(form->geometry().marginsAdded(QMargins(4, 28, 4, 4))))
                << form->geometry().width() << "x" << form->geometry().height();
            // The whole warning is in sight: wrapped within the label's width.
            EXPECT_LE(warning->mapTo(form.get(), QPoint(warning->width(), 0)).x(), form->width());
            // For a wrapping label heightForWidth gives the height its text needs at its present
            // width; a lower label would cut off the last rows.
            EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
            exec(QStringLiteral("DELETE FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT'"));
        }
    }
}

// The label under the purpose says what the printout does: the delivered templates print
// the purpose whole (P_USAGE_PRINT, 500 characters with the tax line), so a purpose past the
// four lines of 80 is saved without a question, and only what the printed text cannot hold
// is named as not printed, asked about before the save.
TEST_F(PDraftTest, ThePurposeIsSaidToPrintAsThePrintoutPrintsIt)
{
    // The delivered print templates print the purpose as one text.
    for (const char* file : {"Платежка_1.frf", "Платежка_2.frf"}) {
        // The templates are read from the source tree, so the test speaks about the files that are
        // delivered and not about copies kept for tests.
        QFile f(QStringLiteral(VEDARII_SOURCE_DIR) + QStringLiteral("/templates/documents/") + QString::fromUtf8(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(f.readAll());
        // The whole purpose has one placeholder in the template and the four cut lines have
        // others. If a template went back to the cut lines, the note in the form would tell the
        // user the wrong thing.
        EXPECT_TRUE(text.contains(QStringLiteral("[_ПлатежкаНазначениеПечать_]"))) << file;
        EXPECT_FALSE(text.contains(QStringLiteral("ПлатежкаНазначение1"))) << file;
    }
    // The rows stand at the two limits: 320 characters fill the four lines exactly, and 500 fill
    // the printed text exactly. The last one stays under 500 by itself and passes it by the tax
    // line added to it.
    const struct {
        const char* label;
        int length;
        bool tax;          // the tax line added to the printed purpose
        bool asked;        // before the save
        const char* note;  // the label's beginning; empty: no note
    } cases[] = {
        {"four lines", 320, false, false, ""},
        {"past four lines", 330, false, false, "Друкується повністю; у чотири рядки по 80 символів"},
        {"500 characters", 500, false, false, "Друкується повністю; у чотири рядки по 80 символів"},
        {"past the printed 500 with the tax line", 495, true, true,
         "Не буде надруковано (друкується 500 символів призначення з рядком податків): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto form = TPDraftForm::PrepareFromInvoices(QString::number(invoice(firmA, QStringLiteral("1"), 600)), settings);
        data::MemDataSet& h = *form->Header();
        purchase::EditCurrentRow(h);
        // The last five characters differ from the rest, so the end of the purpose can be
        // recognised and a cut there is not hidden by a run of equal letters.
        const QString purpose = QString(c.length - 5, u'я') + QStringLiteral("КІНЕЦЬ").left(5);
        h.setValue(QStringLiteral("P_USAGEALL"), purpose);
        h.setValue(QStringLiteral("P_USAGE5VAT_ADD"), c.tax ? -1 : 0);
        form->SplitPurpose();
        auto* note = form->findChild<QLabel*>(QStringLiteral("UsageWarnLabel"));
        ASSERT_TRUE(note);
        // The label's text holds zero-width spaces, which let a long word be wrapped. They are not
        // part of what the user reads and are taken out before comparing.
        const QString shown = note->text().remove(QChar(0x200B));
        if (QByteArray(c.note).isEmpty()) EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
        else EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.note))) << shown.toStdString();
        // What the printout gets.
        const QString printed = h.asString(QStringLiteral("P_USAGE_PRINT"));
        EXPECT_EQ(printed.left(c.length), purpose);
        // The printed text is the purpose, two characters of line break and the tax line, cut at
        // 500. For the last row that is 495 + 2 + 12 = 509, since «ПДВ=100.00. » has 12
        // characters, so nine are not printed.
        EXPECT_EQ(printed.size(), qMin(500, c.length + (c.tax ? 2 + int(h.asString(QStringLiteral("P_USAGE5VAT")).size()) : 0)));
        if (c.asked) {
            const QString whole = purpose + QStringLiteral("\r\n") + h.asString(QStringLiteral("P_USAGE5VAT"));
            ASSERT_GT(whole.size(), 500);
            // The note ends with the very characters that do not fit, taken from the joined text
            // at place 500.
            EXPECT_TRUE(shown.endsWith(whole.mid(500))) << "the tax line's end is what is not printed";
        }
        QStringList told;
        // Answers No. In the first three rows nothing may be asked and the order is saved; in the
        // last one the question comes and the answer stops the save.
        core::setMessageAnswerer([&told](const core::MessageRequest& r) {
            told << r.text;
            return core::mrNo;
        });
        const bool saved = save(*form);
        core::setMessageAnswerer({});
        EXPECT_EQ(saved, !c.asked) << told.join(u'\n').toStdString();
        EXPECT_EQ(told.size(), c.asked ? 1 : 0) << told.join(u'\n').toStdString();
        if (c.asked) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(QStringLiteral("Не буде надруковано"))) << told.first().toStdString();
        } else {
            // The length is taken by the database, so it shows that the column holds the printed
            // text uncut.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT WHERE P_KEY_ID=:P1 AND CHAR_LENGTH(P_USAGE_PRINT)=:P2"),
                            {form->WrittenKey(), int(printed.size())}),
                      1);
        }
        exec(QStringLiteral("DELETE FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT'"));
    }
}

// The purpose typed with the Ukrainian apostrophe («ʼ», U+02BC) is stored, and split into the
// lines the bank prints, with the «’» the database holds. A character the database cannot
// hold is refused by the name the purpose has on the form (not by a column's), the order
// staying in the editor with the purpose as typed; without that character it is saved.
TEST_F(PDraftTest, TheTypedApostropheIsStoredAndAPurposeTheDatabaseCannotHoldIsRefusedByItsName)
{
    const struct {
        const char* typed;
        const char* refused;   // empty: saved as typed
    } cases[] = {
        {"Оплата за обʼєкт по рахунку № 1", ""},
        {"Оплата за обʼєкт ∑ по рахунку № 1", "∑"},
        {"Оплата за мʼясо 😀", "😀"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        const QString refused = QString::fromUtf8(c.refused);
        // The invoices get numbers of their own, since up to three orders are saved in this test.
        auto form = TPDraftForm::PrepareFromInvoices(QString::number(invoice(firmA, QStringLiteral("A%1").arg(++n), 600)),
                                                     settings);
        form->show();
        QApplication::setActiveWindow(form.get());
        auto* memo = form->findChild<TDBMemo*>(QStringLiteral("UsageDBMemo"));
        ASSERT_TRUE(memo);
        // Replaces the whole purpose by keystrokes and leaves the memo with Tab, so the exit
        // handling splits the new text into lines before the save.
        const auto retype = [&](const QString& text) {
            memo->setFocus();
            memo->selectAll();
            testsupport::typeText(memo, text);
            testsupport::pressKey(memo, Qt::Key_Tab);
        };
        retype(typed);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT"));
        messages->clear();
        QString saved = typed;
        if (!refused.isEmpty()) {
            EXPECT_FALSE(save(*form));
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("Поле «Призначення платежу» містить символ «%1» (U+%2), якого не може "
                                                 "зберегти база даних.")
                                      .arg(refused, QString::number(refused.toUcs4().front(), 16).toUpper())});
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(memo->toPlainText(), typed);
            // The focus is put on the field at fault, so the user can mend the text without
            // looking for it.
            EXPECT_TRUE(memo->hasFocus());
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT")), before);
            // The space before the character goes with it, so the text that is saved has no double
            // space and the comparison with the stored one stays plain.
            saved = QString(typed).remove(QLatin1Char(' ') + refused);
            retype(saved);
            messages->clear();
        }
        ASSERT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
        // U+02BC becomes U+2019, and everything else must be stored as typed.
        const QString stored = QString(saved).replace(QChar(0x02BC), QChar(0x2019));
        const int key = form->WrittenKey();
        EXPECT_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_USAGEALL")).toString(),
                  stored);
        // The first line begins with the whole purpose, as the texts are shorter than 80
        // characters. The rest of the line is left open.
        EXPECT_TRUE(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_USAGE1"))
                        .toString()
                        .startsWith(stored))
            << docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_USAGE1"))
                   .toString()
                   .toStdString();
    }
}

// The link between an order and its payment is removed while the payment itself stays. The repair
// has to find that payment again by its reference, number and date, and not make a second one.
TEST_F(PDraftTest, RepairFindsThePaymentByTheReferenceTheSaveWrote)
{
    const int key = savedOrder(300);
    // Just the link to the payment goes; the links to the invoice remain, as an order with nothing
    // but this link missing is what the repair looks for.
    exec(QStringLiteral("DELETE FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND TS_SLAVE_TABLE='OPLATA'"));
    td1->ReadTransaction().commitRetaining();
    purchase::TListPDraftForm list;
    list.OpenList(QStringLiteral("Платіжні доручення: 1"), QStringLiteral("Платіжні доручення"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("P_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, settings);
    ASSERT_FALSE(list.ListQuery()->isEmpty());
    // The return value is the number of links put back. One order lost one link, so anything above
    // one would mean that payments were matched more than once.
    EXPECT_EQ(list.RepairSlaveLinks(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND TS_MASTER_ID=:P1 AND "
                                   "TS_SLAVE_TABLE='OPLATA'"),
                    {key}),
              1);
}

// The batch holds the unprinted orders of one own account. It is followed through a cancelled
// print and a completed one, and the flag P_IS_PRINTED may follow only from the second.
TEST_F(PDraftTest, BatchOfOneAccountPrintsToPdfAndFlagsOnlyWhatWasPrinted)
{
    // A second account of the same own firm, so that orders can be told apart by account and not
    // by firm.
    const int accountB = ++nextKey;
    insert(QStringLiteral("MY_FIRM_BANK"),
           {QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_SNAME"),
            QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_BANK"), QStringLiteral("MFB_MFO"),
            QStringLiteral("MFB_CURRENCY"), QStringLiteral("MFB_MAIN_BANK")},
           {accountB, 101, QStringLiteral("Другий"), QStringLiteral("UA22"), QStringLiteral("Банк"),
            QStringLiteral("300001"), QStringLiteral("UAH"), 0});
    td1->ReadTransaction().commitRetaining();
    // Three orders on the account the invoices name, and one below on the second account that has
    // to stay out of the batch.
    QList<int> onA{savedOrder(100), savedOrder(200), savedOrder(300)};
    const int onB = savedOrder(400, accountB);
    const int shablon = orderTemplate();
    ASSERT_GT(shablon, 0);
    purchase::PDraftBatch batch(true, 101);
    const QList<int> accounts = batch.Accounts();
    EXPECT_TRUE(accounts.contains(account) && accounts.contains(accountB)) << accounts.size();
    QStringList expected;
    for (int k : onA) expected << QString::number(k);
    QStringList keys = batch.Keys(account).split(u',');
    // Both lists are sorted as texts, since which orders are in the batch is the question here and
    // not their order.
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);

    testsupport::TempDir dir;
    QString target;
    // The function returns the variable by reference to the test's own, so changing target later
    // changes the next answer. An empty path stands for a cancelled choice.
    printing::SetPdfTargetChooser([&target](const QString&) { return target; });
    bool previewed = false;
    // Plays the user in the preview: the PDF printer is chosen and the print action triggered. The
    // flag previewed shows later that the path really led through the preview.
    core::setModalRunner([&previewed](QDialog& d) {
        if (auto* preview = qobject_cast<report::TfrPreviewForm*>(&d)) {
            previewed = true;
            preview->PrinterCombo()->setCurrentText(printing::PdfPrinterName());
            preview->PrintAction->trigger();
        }
        return int(QDialog::Accepted);
    });
    // Counts the flagged orders over the whole table, so an order flagged on the other account
    // would be seen as well.
    const auto printed = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT WHERE P_IS_PRINTED=-1")); };
    purchase::TPrintExportForm form;
    form.OpenBatch(nullptr, QString(), shablon, QString::number(onA[0]), settings, true);
    const int at = form.PDraftMyFirmAccFilterCB->findData(account);
    ASSERT_GE(at, 0);
    form.PDraftMyFirmAccFilterCB->setCurrentIndex(at);
    form.Select();
    // Checked before printing, so that the count of three flagged orders further down can be set
    // against what was in the batch.
    EXPECT_EQ(form.BatchCount(), 3);
    // A cancelled PDF file choice prints nothing and flags nothing.
    target.clear();
    form.PrintBtnClick();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(printed(), 0);
    // The same form is used again after the cancelled attempt: it must still hold its three orders
    // and print them without being set up anew.
    target = dir.filePath(QStringLiteral("batch.pdf"));
    form.PrintBtnClick();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(printed(), 3);
    EXPECT_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), onB, QStringLiteral("P_IS_PRINTED")).toInt(), 0);
    // The flagged orders leave the batch; the account with orders left is offered.
    EXPECT_EQ(form.PDraftMyFirmAccFilterCB->currentData().toInt(), accountB);
    EXPECT_EQ(form.BatchKeys(), QString::number(onB));
}

// An empty batch keeps the print button off and says why in its tooltip. The reason has to go when
// an order appears, so both states are checked on one form.
TEST_F(PDraftTest, BatchPrintHeldOffWithNothingPreparedSaysWhy)
{
    const int shablon = orderTemplate();
    ASSERT_GT(shablon, 0);
    purchase::TPrintExportForm form;
    form.OpenBatch(nullptr, QString(), shablon, QString(), settings, true);
    form.Select();
    ASSERT_EQ(form.BatchCount(), 0);
    EXPECT_FALSE(form.PrintBtn->isEnabled());
    EXPECT_EQ(form.PrintBtn->toolTip(), QStringLiteral("Жодне доручення не відповідає фільтру"));
    savedOrder(100);
    // The order was saved after the form read its batch, so it is not seen until the selection is
    // made again.
    form.Select();
    ASSERT_EQ(form.BatchCount(), 1);
    EXPECT_TRUE(form.PrintBtn->isEnabled());
    EXPECT_TRUE(form.PrintBtn->toolTip().isEmpty()) << form.PrintBtn->toolTip().toStdString();
}

// The bank prints the purpose as the order gives it for print: with the tax line when the
// order adds it ("Додавати"), with every delivered order template.
TEST_F(PDraftTest, ThePrintedOrderCarriesItsPurposeWithTheTaxLine)
{
    // The setting has to be in place before the order is made: it decides the order's own flag for
    // adding the tax line, and the print looks at that flag.
    settings.setValue(QStringLiteral("ПД: додавати строку ПДВ до призначення"), QStringLiteral("-1"));
    // Chosen for its VAT: 3960.90 / 6 = 660.15, a figure that is looked for in the printed text.
    const int order = savedOrder(3960.90);
    ASSERT_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), order, QStringLiteral("P_USAGE5VAT_ADD")).toInt(), -1);
    testsupport::TempDir dir;
    const QString target = dir.filePath(QStringLiteral("order.pdf"));
    printing::SetPdfTargetChooser([&target](const QString&) { return target; });
    core::setModalRunner([](QDialog& d) {
        if (auto* preview = qobject_cast<report::TfrPreviewForm*>(&d)) {
            preview->PrinterCombo()->setCurrentText(printing::PdfPrinterName());
            preview->PrintAction->trigger();
        }
        return int(QDialog::Accepted);
    });
    for (const char* file : {"Платежка_1.frf", "Платежка_2.frf"}) {
        SCOPED_TRACE(file);
        // The print of the first template flags the order, which takes it out of the batch. The
        // flag is cleared so the second template has it to print too.
        exec(QStringLiteral("UPDATE PDRAFT SET P_IS_PRINTED=0"));
        td1->ReadTransaction().commitRetaining();
        const int shablon = orderTemplate(QString::fromUtf8(file));
        ASSERT_GT(shablon, 0);
        // Removed before each pass, or the file of the first template would satisfy the check for
        // the second.
        QFile::remove(target);
        purchase::TPrintExportForm form;
        form.OpenBatch(nullptr, QString(), shablon, QString::number(order), settings, true);
        form.PDraftMyFirmAccFilterCB->setCurrentIndex(form.PDraftMyFirmAccFilterCB->findData(account));
        form.Select();
        ASSERT_EQ(form.BatchCount(), 1);
        form.PrintBtnClick();
        ASSERT_TRUE(QFile::exists(target));
        QProcess pdf;
        // The text is taken out of the PDF by the program pdftotext; "-" sends it to the standard
        // output. Where the program is not installed, the wait below fails and the test with it.
        pdf.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {target, QStringLiteral("-")});
        ASSERT_TRUE(pdf.waitForFinished(60000));
        // Runs of spaces and line breaks become single spaces, as the purpose may be broken at any
        // place on the form.
        const QString text = QString::fromUtf8(pdf.readAllStandardOutput()).simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("Плата за"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ПДВ=660.15."))) << text.toStdString();
    }
}

// The tree of types filters the list and shows how many orders of that list each type has. Counts,
// the filter's value and the listed keys are compared together, first as opened, then node by
// node, then after a refresh.
TEST_F(PDraftTest, TypeTreeCountsTheOrdersOfItsListAndFiltersByTheNode)
{
    const int main = typeOf(-2301);
    const int budget = orderType(QStringLiteral("Бюджетний"));
    const int all = typeOf(-1);
    ASSERT_NE(main, 0);
    ASSERT_NE(all, 0);
    // This invoice is made apart from savedOrder because its key is needed at the end, to open the
    // list under it.
    const int sin = invoice(firmA, QStringLiteral("S-1"), 100);
    auto fromInvoice = TPDraftForm::PrepareFromInvoices(QString::number(sin), settings);
    ASSERT_TRUE(save(*fromInvoice));
    // The orders are made in the order written, so their keys rise: the list, newest first, shows
    // them from the last to the first.
    const QList<int> orders{fromInvoice->WrittenKey(), savedOrder(200), savedOrder(300)};
    setType(orders[0], main);
    setType(orders[1], main);
    setType(orders[2], budget);

    purchase::TListPDraftForm list;
    openList(list, {QStringLiteral("M_KEY_ID"), QStringLiteral("P_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")});
    ASSERT_NE(list.TypeTree(), nullptr);
    // The tree stands in the filter group, with the types of the period and their counts.
    EXPECT_TRUE(list.findChild<QWidget*>(QStringLiteral("FilterPDraftGB"))->isAncestorOf(list.TypeTree()));
    EXPECT_EQ(treeRows(list), (QStringList{QStringLiteral("Бюджетний 1"), QStringLiteral("Всі 3"),
                                           QStringLiteral("Основний 2")}));
    // The list opens on the node for all types, whose key is an ordinary key in TYPES and not
    // zero.
    EXPECT_EQ(list.Filter().asInteger(QStringLiteral("TypeId")), all);
    EXPECT_EQ(listedKeys(list).size(), 3);

    struct Case {
        int node;
        QList<int> keys;
    } cases[] = {{budget, {orders[2]}}, {main, {orders[1], orders[0]}}, {all, {orders[2], orders[1], orders[0]}}};
    for (const Case& c : cases) {
        // Moving the tree to a node is all that is done; the list's filter and its rows must
        // follow by themselves.
        list.TypeTree()->LocateNode(c.node, true);
        EXPECT_EQ(list.Filter().asInteger(QStringLiteral("TypeId")), c.node);
        EXPECT_EQ(listedKeys(list), c.keys) << c.node;
    }
    // A refresh of the list re-counts the tree and keeps its node.
    list.TypeTree()->LocateNode(budget, true);
    // The order changes its type in the database while the tree stands on the budget node. Until
    // the refresh neither the count nor the rows know of it.
    setType(orders[1], budget);
    TD1::ExecuteAction(list.FindAction(QStringLiteral("RefreshPDraftAction")));
    EXPECT_EQ(treeRows(list), (QStringList{QStringLiteral("Бюджетний 2"), QStringLiteral("Всі 3"),
                                           QStringLiteral("Основний 1")}));
    // The node stayed on the budget type, so the list now shows both of its orders, the newer
    // first.
    EXPECT_EQ(listedKeys(list), (QList<int>{orders[2], orders[1]}));

    // Under an incoming invoice the tree counts the orders that hold it.
    purchase::TListPDraftForm underInvoice;
    openList(underInvoice, {QStringLiteral("SIN_KEY_ID")}, {QString::number(sin)});
    EXPECT_EQ(listedKeys(underInvoice), QList<int>{orders[0]});
    // Only the order that holds this invoice is counted. A type with none has an empty count and
    // not a zero, and «Всі» follows the list and not the period.
    EXPECT_EQ(treeRows(underInvoice), (QStringList{QStringLiteral("Бюджетний "), QStringLiteral("Всі 1"),
                                                   QStringLiteral("Основний 1")}));
}

// With no template in the database yet, the window must still offer to make one. The new template
// is an order saved through the usual editor, marked as a template and listed in the window when
// the editor closes.
TEST_F(PDraftTest, ANewOrderTemplateIsMadeInTheTemplatesWindowAndListedThere)
{
    TTemplatesForm window;
    window.Setup(QStringLiteral("PDRAFT"), settings);
    // Brings the enabled state of the actions up to date, which the check of the next line reads.
    window.UpdateActions();
    ASSERT_TRUE(window.NewTemplateAction->isEnabled()) << "no way to make the first order template";
    int saved = 0;
    QVariant number;
    // Plays the user in the order editor that the window opens: the template is named and saved.
    // Another dialog is rejected, which leaves saved at zero and stops the test below.
    core::setModalRunner([&](QDialog& dialog) {
        auto* order = dynamic_cast<TPDraftForm*>(&dialog);
        if (!order) return int(QDialog::Rejected);
        data::MemDataSet& h = *order->Header();
        purchase::EditCurrentRow(h);
        h.setValue(QStringLiteral("P_TEMPLATE_SNAME"), QStringLiteral("Оренда"));
        // Read before the save, so that a number given on opening would be seen.
        number = h.value(QStringLiteral("P_NUMBER"));
        if (save(*order)) saved = order->WrittenKey();
        return order->result();
    });
    window.NewTemplateAction->trigger();
    ASSERT_GT(saved, 0);
    // The mark is set by the way the editor was opened, as the test itself does not touch it.
    EXPECT_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), saved, QStringLiteral("P_IS_TEMPLATE")).toInt(), -1);
    EXPECT_TRUE(number.toString().isEmpty()) << "a template takes no number: " << number.toString().toStdString();
    QStringList shown;
    db::Query* q = window.ListQuery();
    // Read from the window's own query after the action has returned, so the window must have
    // reread its list by itself.
    for (q->first(); !q->eof(); q->next()) shown << q->field(QStringLiteral("QTEMPLATE_SNAME")).asString().trimmed();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Оренда")});
}

// A toggle that filters by a value cannot be switched on while no value is chosen. Each of the
// four toggles has its own field in the filter row, and its state and tooltip must follow that
// field both ways.
TEST_F(PDraftTest, AFilterToggleHeldOffForWantOfAValueSaysWhy)
{
    purchase::TListPDraftForm list;
    openList(list, {QStringLiteral("M_KEY_ID"), QStringLiteral("P_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")});
    const QString why = QStringLiteral("Спочатку виберіть значення фільтра праворуч");
    struct Case {
        const char* action;
        const char* field;
    } cases[] = {{"FStateFilterPDraftAction", "StateId"},
                 {"FPrintedFilterPDraftAction", "Printed"},
                 {"FExportedFilterPDraftAction", "Exported"},
                 {"FMyFirmAccFilterPDraftAction", "MyFirmAccId"}};
    for (const Case& c : cases) {
        QAction* toggle = list.findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(toggle, nullptr) << c.action;
        // With the fields as the list opens them, no value is chosen and the reason is shown at
        // once, before the user has touched anything.
        EXPECT_FALSE(toggle->isEnabled()) << c.action;
        EXPECT_EQ(toggle->toolTip(), why) << c.action;
        data::MemDataSet& filter = list.Filter();
        filter.edit();
        // Any value other than zero counts as chosen here; 1 need not be the key of anything.
        // Zero, set back further down, means no choice again.
        filter.setValue(QString::fromLatin1(c.field), 1);
        filter.post();
        EXPECT_TRUE(toggle->isEnabled()) << c.action;
        EXPECT_NE(toggle->toolTip(), why) << c.action;
        filter.edit();
        filter.setValue(QString::fromLatin1(c.field), 0);
        filter.post();
        EXPECT_FALSE(toggle->isEnabled()) << c.action;
        EXPECT_EQ(toggle->toolTip(), why) << c.action;
    }
}

// The batch is read by its own query, which lacks some columns of the list. Whatever the list is
// sorted by, the orders must come to the printer in the sequence seen on the screen.
TEST_F(PDraftTest, BatchIsReadInTheOrderTheListIsSortedIn)
{
    const int shablon = orderTemplate();
    ASSERT_GT(shablon, 0);
    // The sums do not rise with the keys: 300, 100, 200. Sorted by sum the orders come as second,
    // third, first, which neither the rising nor the falling order of keys would give.
    const QList<int> orders{savedOrder(300), savedOrder(100), savedOrder(200)};
    // The names of the types are chosen the same way: by the alphabet the third order comes first,
    // then the first, then the second.
    setType(orders[0], orderType(QStringLiteral("Бюджетний")));
    setType(orders[1], typeOf(-2301));                            // "Основний"
    setType(orders[2], orderType(QStringLiteral("Авансовий")));

    purchase::TListPDraftForm list;
    openList(list, {QStringLiteral("M_KEY_ID"), QStringLiteral("P_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")});
    // The batch's read, as the preview gets it.
    QList<int> read;
    // Two dialogs come one inside the other. The print form gets the template and is told to
    // print, and that opens the preview, where the rows are read. Both go through this one
    // function, told apart by their class.
    core::setModalRunner([&](QDialog& d) {
        if (auto* form = qobject_cast<purchase::TPrintExportForm*>(&d)) {
            form->ShablonDBLookupComboBox->setCurrentIndex(form->ShablonDBLookupComboBox->findData(shablon));
            EXPECT_EQ(form->BatchCount(), 3);
            form->PrintBtnClick();
            return int(QDialog::Accepted);
        }
        if (qobject_cast<report::TfrPreviewForm*>(&d)) {
            // The report's rows are in a query shared through td1. They are read while the preview
            // is up, since the query belongs to the report at that moment.
            db::Query& rq = td1->RQ1();
            for (rq.first(); !rq.eof(); rq.next()) read << rq.field(QStringLiteral("P_KEY_ID")).asInteger();
        }
        // The preview is left without printing, so no order gets flagged and the same three are
        // there for the next row of the table.
        return int(QDialog::Rejected);
    });
    struct Case {
        const char* field;   // null: the list as it opened, newest first
        bool descending;
    } cases[] = {
        {nullptr, false},
        {"P_TOTAL", false},
        {"P_TOTAL", true},
        // Columns the batch does not read order it all the same.
        {"P_TYPETP_SNAME", false},
        {"P_TYPETP_SNAME", true},
        {"P_OPLATA_N", true},
    };
    for (const Case& c : cases) {
        // The first row of the table leaves the sort alone, to see the list as it opened. The
        // others sort by their column and then by the key, which settles orders that are equal in
        // the column.
        if (c.field)
            list.Panel()->ApplySort({list.Panel()->SortKeyOf(QString::fromLatin1(c.field)),
                                     list.Panel()->SortKeyOf(QStringLiteral("P_KEY_ID"))},
                                    {c.descending, false}, true);
        // The list of keys is filled inside the modal runner and would otherwise grow from row to
        // row.
        read.clear();
        list.PrintBatch(true);
        // Compared with what the list shows, not with a fixed order, so the rule is tested for
        // columns whose values this test does not set, such as P_OPLATA_N.
        EXPECT_EQ(read, listedKeys(list)) << (c.field ? c.field : "as opened") << ' ' << c.descending;
        if (!c.field) EXPECT_EQ(read, (QList<int>{orders[2], orders[1], orders[0]}));
        if (c.field && QByteArray(c.field) == "P_TOTAL" && !c.descending)
            EXPECT_EQ(read, (QList<int>{orders[1], orders[2], orders[0]}));
    }
    // Nothing was printed, so nothing is flagged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT WHERE P_IS_PRINTED=-1")), 0);
}

TEST_F(PDraftTest, WaybillFromThreeInvoicesOfOneSupplier)
{
    const QList<int> keys{invoice(firmA, QStringLiteral("11"), 120), invoice(firmA, QStringLiteral("12"), 240),
                          invoice(firmA, QStringLiteral("13"), 360)};
    // A choice is the list of chosen keys and the one the user stands on. The key given apart is
    // one of the list.
    purchase::InvoiceChoice choice{QStringLiteral("%1,%2,%3").arg(keys[0]).arg(keys[1]).arg(keys[2]), keys[0]};
    // The three invoices are of one supplier, so the check passes without a question.
    ASSERT_TRUE(purchase::CheckInvoiceChoice(choice, settings));
    // The editor is chosen by the table's name and comes back as a plain dialog, hence the cast
    // before its header can be used.
    auto dialog = purchase::PrepareFromInvoices(QStringLiteral("PRIHODIN"), choice, settings);
    auto* form = qobject_cast<purchase::TPrihodInForm*>(dialog.get());
    ASSERT_TRUE(form);
    fillHeader(*form, 0, true);
    QString told;
    core::setMessageAnswerer([&told](const core::MessageRequest& r) {
        told += r.text;
        return core::mrOk;
    });
    EXPECT_EQ(form->Header()->asInteger(QStringLiteral("PIN_F_ID")), firmA);
    // The text of the order begins with the first invoice of the choice; the others follow it.
    EXPECT_TRUE(form->Header()->asString(QStringLiteral("PIN_ORDER_TEXT")).startsWith(QStringLiteral("Рах.№ 11 від ")));
    form->show();
    ASSERT_TRUE(form->SaveDocument()) << told.toStdString();
    const int key = form->WrittenKey();
    EXPECT_EQ(lines(QStringLiteral("PRIHODIN"), key).size(), 3);
    // Here the invoice is the master and the waybill the slave, the other way round from a payment
    // order, which stands over its invoices.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='SCHETIN' AND "
                                   "TS_SLAVE_TABLE='PRIHODIN' AND TS_SLAVE_ID=:P1"),
                    {key}),
              3);
    // 120 + 240 + 360 = 720, one line from each invoice.
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_KEY_ID"), key, QStringLiteral("PIN_TOTAL")).toDouble(),
                     720);
}

// A goods document made from incoming invoices lists their lines in the order the
// invoices list them: lines of one name (only their parameter tells them apart) keep it.
TEST_F(PDraftTest, ADocumentMadeFromInvoicesKeepsTheirLinesOrder)
{
    const int source = invoice(firmA, QStringLiteral("31"), 120);
    // The helper gives every invoice one line of goods. It is removed, so that the lines inserted
    // below are the invoice's only ones.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("DELETE FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHETIN' AND TT_DOC_ID=:K"),
                           {QStringLiteral("K")}, {source}, false);
    });
    // Entered as 3, 1, 2: sorted by the parameter they would come as 1, 2, 3 and reversed as 2, 1,
    // 3, so neither can pass for the order of entry.
    for (const char* stand : {"3", "1", "2"})
        insert(QStringLiteral("DOC_TOVAR"),
               {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_P1"),
                QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"), QStringLiteral("TT_PRICE0"),
                QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL")},
               {++nextKey, QStringLiteral("SCHETIN"), source, goods, QStringLiteral("Стіл"), QString::fromLatin1(stand),
                1, 33.33, 33.33, 33.33, 6.67, 40});
    td1->ReadTransaction().commitRetaining();
    // Reads the parameters as the database orders lines, by name in the Ukrainian collation and
    // then by key. It serves for the invoice and for the saved waybill.
    const auto stored = [this](const QString& table, int key) {
        QStringList params;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TT_P1 FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:K "
                                 "ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"));
        q->setParam(QStringLiteral("T"), table);
        q->setParam(QStringLiteral("K"), key);
        q->open();
        for (; !q->eof(); q->next()) params << q->field(0).asString();
        return params;
    };
    ASSERT_EQ(stored(QStringLiteral("SCHETIN"), source), (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));
    const purchase::InvoiceChoice choice{QString::number(source), source};
    for (const char* table : {"PRIHODIN", "NALOGIN", "ACTIN", "DOV"}) {
        SCOPED_TRACE(table);
        auto dialog = purchase::PrepareFromInvoices(QString::fromLatin1(table), choice, settings);
        ASSERT_TRUE(dialog);
        data::MemDataSet* goods = nullptr;
        // Purchase and sales editors have separate base classes and each gives access to its goods
        // in its own right, so both casts are tried.
        if (auto* form = qobject_cast<purchase::TPurchaseDocForm*>(dialog.get())) goods = form->Goods();
        else if (auto* form = qobject_cast<sales::TSalesDocForm*>(dialog.get())) goods = form->Goods();
        ASSERT_NE(goods, nullptr);
        dialog->show();
        QStringList shown;
        for (goods->first(); !goods->eof(); goods->next()) shown << goods->asString(QStringLiteral("TT_P1"));
        EXPECT_EQ(shown, stored(QStringLiteral("SCHETIN"), source));
        auto* waybill = qobject_cast<purchase::TPrihodInForm*>(dialog.get());
        // The other three documents are looked at in the editor but not saved; the waybill stands
        // for the way back from the database.
        if (!waybill) continue;
        // Saved, it reads back in the same order.
        fillHeader(*waybill, 0, true);
        QString told;
        core::setMessageAnswerer([&told](const core::MessageRequest& r) {
            told += r.text;
            return core::mrOk;
        });
        ASSERT_TRUE(waybill->SaveDocument()) << told.toStdString();
        td1->ReadTransaction().commitRetaining();
        EXPECT_EQ(stored(QStringLiteral("PRIHODIN"), waybill->WrittenKey()), stored(QStringLiteral("SCHETIN"), source));
    }
}

// Names whose order by the alphabet differs from the order of their WIN1251 codes (Ґ and
// Ї stand before А there, small letters after capitals): the invoice's editor lists its
// lines in the Ukrainian alphabet as the database's collation and the printout do, and so
// does every document made from it, purchase editor or sales editor alike.
TEST_F(PDraftTest, DocumentsMadeFromAnInvoiceListLinesInTheUkrainianAlphabetAsTheInvoiceDoes)
{
    const int source = invoice(firmA, QStringLiteral("32"), 120);
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("DELETE FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHETIN' AND TT_DOC_ID=:K"),
                           {QStringLiteral("K")}, {source}, false);
    });
    // Entered in an order that is neither the alphabet's nor that of the character codes, so a
    // list left unsorted is noticed as well. One name begins with a small letter, which codes
    // would put behind the capitals.
    for (const QString& name : {QStringLiteral("Шафа"), QStringLiteral("стіл"), QStringLiteral("Їжак"),
                                QStringLiteral("Ґудзик"), QStringLiteral("Абетка")})
        insert(QStringLiteral("DOC_TOVAR"),
               {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_SNAME"), QStringLiteral("TT_NUMBER"),
                QStringLiteral("TT_PRICE"), QStringLiteral("TT_PRICE0"), QStringLiteral("TT_TOTAL_NET"),
                QStringLiteral("TT_VAT"), QStringLiteral("TT_TOTAL")},
               {++nextKey, QStringLiteral("SCHETIN"), source, goods, name, 1, 20, 20, 20, 4, 24});
    td1->ReadTransaction().commitRetaining();
    QStringList stored;
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TT_SNAME FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHETIN' AND TT_DOC_ID=:K "
                                 "ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"));
        q->setParam(QStringLiteral("K"), source);
        q->open();
        for (; !q->eof(); q->next()) stored << q->field(0).asString();
    }
    // The expected order is fixed here once by hand. After that the editors are compared with what
    // the database returned, which also keeps a wrong collation from passing on both sides.
    ASSERT_EQ(stored, (QStringList{QStringLiteral("Абетка"), QStringLiteral("Ґудзик"), QStringLiteral("Їжак"),
                                   QStringLiteral("стіл"), QStringLiteral("Шафа")}))
        << "the database's collation orders the names by the alphabet";
    // Reads the names by walking the data set, so it gives the order in which the editor holds the
    // lines.
    const auto names = [](data::MemDataSet& goods) {
        QStringList shown;
        for (goods.first(); !goods.eof(); goods.next()) shown << goods.asString(QStringLiteral("TT_SNAME"));
        return shown;
    };
    // The invoice's own editor is the first to be compared, as the documents made from it are to
    // agree with it.
    auto editor = openDocument<purchase::TSchetInForm>(source);
    editor->show();
    EXPECT_EQ(names(*editor->Goods()), stored);
    // A line added in the editor goes where the database will put it.
    addLine(*editor, goods, 1, 10);
    QStringList withNew = stored;
    // The goods item of the fixture has to sort after «Їжак» and before «стіл», which is place 3
    // counted from zero. The line is expected there although it was added last.
    withNew.insert(3, goodsValue(goods, QStringLiteral("TV_SNAME")).toString());
    EXPECT_EQ(names(*editor->Goods()), withNew);

    const purchase::InvoiceChoice choice{QString::number(source), source};
    for (const char* table : {"PRIHODIN", "NALOGIN", "ACTIN", "DOV"}) {
        SCOPED_TRACE(table);
        auto dialog = purchase::PrepareFromInvoices(QString::fromLatin1(table), choice, settings);
        ASSERT_TRUE(dialog);
        data::MemDataSet* goodsSet = nullptr;
        if (auto* form = qobject_cast<purchase::TPurchaseDocForm*>(dialog.get())) goodsSet = form->Goods();
        else if (auto* form = qobject_cast<sales::TSalesDocForm*>(dialog.get())) goodsSet = form->Goods();
        ASSERT_NE(goodsSet, nullptr);
        dialog->show();
        // These editors get their lines from the invoice and not from a stored document, so the
        // order has to be right before anything is saved.
        EXPECT_EQ(names(*goodsSet), stored);
    }
}

TEST_F(PDraftTest, CashOrderFromTwoInvoicesIsTheirSumWithALinkToEach)
{
    const int s1 = invoice(firmA, QStringLiteral("21"), 100.00);
    const int s2 = invoice(firmA, QStringLiteral("22"), 50.50);
    const purchase::InvoiceChoice choice{QStringLiteral("%1,%2").arg(s1).arg(s2), s1};
    // The two cash documents, incoming and outgoing, have the same columns under different
    // prefixes, so one body tests both.
    for (const auto& [table, p] : {std::pair{"KASIN", "KI_"}, std::pair{"KASOUT", "KO_"}}) {
        const QString t = QString::fromLatin1(table);
        // Puts the prefix before a column's name: "TOTAL" becomes KI_TOTAL or KO_TOTAL.
        const auto col = [p = QString::fromLatin1(p)](const char* c) { return p + QLatin1String(c); };
        auto dialog = purchase::PrepareFromInvoices(t, choice, settings);
        auto* form = qobject_cast<purchase::TKasForm*>(dialog.get());
        ASSERT_TRUE(form) << table;
        data::MemDataSet& h = *form->Header();
        // 100.00 + 50.50, and the purpose below names both invoices, in the order of the choice.
        EXPECT_DOUBLE_EQ(h.asFloat(col("TOTAL")), 150.50) << table;
        EXPECT_EQ(h.asInteger(col("F_ID")), firmA) << table;
        EXPECT_EQ(h.asInteger(col("MF_ACC_ID")), account) << table;
        EXPECT_TRUE(h.asString(col("USAGE")).startsWith(QStringLiteral("Рах.№ 21 від 01.03.2024; Рах.№ 22 від ")))
            << h.asString(col("USAGE")).toStdString();
        EXPECT_EQ(h.asString(col("DIS_FIELDS")), QLatin1Char('"') + col("MF_ID") + QLatin1Char('"')) << table;
        purchase::EditCurrentRow(h);
        h.setValue(col("SHABLON_ID"), templateOf(t));
        ASSERT_TRUE(save(*form)) << table;
        const int key = form->WrittenKey();
        EXPECT_DOUBLE_EQ(docValue(t, col("KEY_ID"), key, col("TOTAL")).toDouble(), 150.50) << table;
        // Two rows are expected, one per invoice, with the invoice as the master. The keys go into
        // the text of the query, since a list cannot be given as one parameter.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='SCHETIN' AND "
                                       "TS_MASTER_ID IN (%1) AND TS_SLAVE_TABLE=:P1 AND TS_SLAVE_ID=:P2")
                            .arg(choice.keys),
                        {t, key}),
                  2)
            << table;
    }
}

TEST_F(PDraftTest, AdvanceReportFromInvoicesHasThemAttached)
{
    // The invoices are of different firms on purpose: a document with one payee cannot be made of
    // them without asking, while an advance report can hold both.
    const int s1 = invoice(firmA, QStringLiteral("31"), 100.00);
    const int s2 = invoice(firmB, QStringLiteral("32"), 50.50);
    // Invoices of two suppliers are asked about, except for the advance report.
    int asked = 0;
    // Counts the questions and answers No, so the first check must return false after asking once.
    core::setMessageAnswerer([&asked](const core::MessageRequest&) {
        ++asked;
        return core::mrNo;
    });
    const purchase::InvoiceChoice choice{QStringLiteral("%1,%2").arg(s1).arg(s2), s1};
    EXPECT_FALSE(purchase::CheckInvoiceChoice(choice, settings));
    EXPECT_EQ(asked, 1);
    // The last argument switches the comparison of suppliers off; the result is true without a
    // further question.
    EXPECT_TRUE(purchase::CheckInvoiceChoice(choice, settings, false));
    auto dialog = purchase::PrepareFromInvoices(QStringLiteral("AVANS"), choice, settings);
    auto* form = qobject_cast<purchase::TAvansForm*>(dialog.get());
    ASSERT_TRUE(form);
    // The invoices are attached to the report as rows of its own list, not turned into goods
    // lines.
    EXPECT_EQ(form->Attachments()->Attached()->recordCount(), 2);
    // The header can name one firm, and it is the firm of the invoice the user stood on.
    EXPECT_EQ(form->Header()->asInteger(QStringLiteral("AV_F_ID")), firmA);
    EXPECT_EQ(form->Header()->asString(QStringLiteral("AV_DIS_FIELDS")), QStringLiteral("\"AV_MF_ID\""));
}

// An invoice that belongs to a payment is opened through that payment. When the payment is marked
// deleted its link stays in the table, so the owner must be looked for among the documents that
// are not deleted.
TEST_F(PDraftTest, InvoiceOfADeletedPaymentIsEditedAsItself)
{
    const int s = invoice(firmA, QStringLiteral("1"), 100);
    savedOrder(50);   // another invoice's payment
    // The save of the order has just made this payment, so it has the greatest key in the table.
    const int payment = count(QStringLiteral("SELECT MAX(OP_KEY_ID) FROM OPLATA"));
    // The link is written by hand: the payment was made for another invoice and is now made an
    // owner of this one as well.
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('OPLATA', %1, 'SCHETIN', %2)")
             .arg(payment)
             .arg(s));
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(purchase::TListSchetInForm::OwnerOf(s).first, QStringLiteral("OPLATA"));
    // The payment is only marked, as the program deletes documents, and its row and link stay.
    // This is the state in which a lookup by link alone would still name it.
    exec(QStringLiteral("UPDATE OPLATA SET OP_IS_DELETED=-1 WHERE OP_KEY_ID=%1").arg(payment));
    td1->ReadTransaction().commitRetaining();
    EXPECT_TRUE(purchase::TListSchetInForm::OwnerOf(s).first.isEmpty());
}

// The list's "Експорт доручень" (the batch export) and "Експорт списку" (the list's own) are
// two actions of their own names; the batch export follows the print's rights once documents
// can be exported, and without the exporter stays off and says why.
TEST_F(PDraftTest, TheListsBatchExportFollowsTheDocumentExporter)
{
    // The list is built anew for each state, after the exporter has been set, so that its actions
    // are created and updated under that state.
    for (const bool exporter : {false, true}) {
        SCOPED_TRACE(exporter);
        TD1::SetDocumentExporter(exporter ? TD1::DocumentExporter([](int, const QString&, const core::SettingsList&) {
            return true;
        })
                                          : TD1::DocumentExporter());
        purchase::TListPDraftForm list;
        openList(list, {QStringLiteral("M_KEY_ID"), QStringLiteral("P_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")});
        const QList<QAction*> batch = list.findChildren<QAction*>(QStringLiteral("ExportPDraftAction"));
        // Exactly one action may carry this name. If the list's own export shared it, a search by
        // name could hand out either of the two.
        ASSERT_EQ(batch.size(), 1);
        QAction* exp = batch.first();
        EXPECT_EQ(exp->text(), QStringLiteral("Експорт доручень"));
        QAction* own = list.findChild<QAction*>(QStringLiteral("ExportPDraftListAction"));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->text(), QStringLiteral("Експорт списку"));
        QAction* print = list.findChild<QAction*>(QStringLiteral("PrintPDraftAction"));
        ASSERT_NE(print, nullptr);
        // The state of an action is worked out on request, so both are updated before they are
        // compared.
        core::UpdateAction(exp);
        core::UpdateAction(print);
        if (exporter) {
            EXPECT_EQ(exp->isEnabled(), print->isEnabled());
        } else {
            EXPECT_FALSE(exp->isEnabled());
            EXPECT_EQ(exp->toolTip(), QStringLiteral("Експорт документів ще не підключений"));
        }
    }
    // The exporter is kept by TD1 and not by the list, so it is taken off for the tests that
    // follow.
    TD1::SetDocumentExporter({});
}

} // namespace

namespace {

// An incoming invoice at several rates, made in its editor: net 2000 at 20 %, 300 at 7 % and
// 300 free of VAT, so 3021.00 with VAT 421.00, where 20 % of the whole would say 503.50.
class MixedRatePaymentTest : public PDraftTest {
protected:
    // The invoice is made through its editor, so the VAT of each line is worked out by the
    // program: 2000 x 20 % = 400 and 300 x 7 % = 21, nothing on the third line, 421 in all. With
    // the net 2600 that is 3021.
    int mixedInvoice()
    {
        // TV_LOCAL_TAXES set to -1 makes the item's own rate in TV_VAT_VAL count in place of the
        // document's. The item free of VAT below differs by the rate 0 alone.
        const int at7 = addGoods(QStringLiteral("Книга"), 300, {QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_VAL")},
                                 {-1, 7});
        const int free = addGoods(QStringLiteral("Ліки"), 300, {QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_VAL")},
                                  {-1, 0});
        // The invoice is given a category of goods made for it here, and the read transaction is
        // committed so the editor can find it.
        const int category = ++nextKey;
        insert(QStringLiteral("TOVAR_CAT"), {QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_PERIOD_ID"), QStringLiteral("TC_SNAME")},
               {category, 1, QStringLiteral("Товари")});
        td1->ReadTransaction().commitRetaining();
        auto form = newDocument<purchase::TSchetInForm>(firmA);
        purchase::EditCurrentRow(*form->Header());
        form->Header()->setValue(QStringLiteral("SIN_CAT_ID"), category);
        addLine(*form, goods, 1, 2000);
        addLine(*form, at7, 1, 300);
        addLine(*form, free, 1, 300);
        EXPECT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
        const int key = form->WrittenKey();
        // Total and VAT are checked at the source. The shares tested later are all worked out from
        // these two figures, and a fault here would be hard to tell from one in the share.
        EXPECT_DOUBLE_EQ(docValue(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), key, QStringLiteral("SIN_TOTAL"))
                             .toDouble(),
                         3021);
        EXPECT_DOUBLE_EQ(
            docValue(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), key, QStringLiteral("SIN_VAT")).toDouble(), 421);
        return key;
    }
};

// An order that pays an invoice takes the invoice's VAT in proportion to the sum paid, not 20
// percent of the sum. For 1000 the flat rate would give 166.67, the share gives 139.36.
TEST_F(MixedRatePaymentTest, APaymentOrderForTheInvoiceStatesItsVatInThePaidShare)
{
    const int schetin = mixedInvoice();
    struct Case {
        double paid;   // 0: the order as it is made, for the invoice's whole total
        double vat;
        const char* taxLine;
    } cases[] = {
        {0, 421.00, "ПДВ=421.00. "},
        // 421 x 1000 / 3021 = 139.357…
        {1000, 139.36, "ПДВ=139.36. "},
        {3021, 421.00, "ПДВ=421.00. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        auto form = TPDraftForm::PrepareFromInvoices(QString::number(schetin), settings);
        form->show();
        data::MemDataSet& h = *form->Header();
        // Zero leaves the order as made from the invoice. The last row types the full total over
        // itself, which has to give the same VAT as leaving it alone.
        if (c.paid != 0) {
            auto* total = form->findChild<TDBEdit*>(QStringLiteral("TotalDBE"));
            ASSERT_TRUE(total);
            testsupport::retypeText(total, QString::number(c.paid));
            testsupport::pressKey(total, Qt::Key_Tab);
            form->Session()->HasChanges();
        }
        const double paid = c.paid != 0 ? c.paid : 3021;
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), paid);
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_VAT")), c.vat);
        // Net is what is left after the VAT: 1000 - 139.36 = 860.64. Rounding to four digits
        // removes the remainder of the subtraction in binary, so the two can be compared.
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL_NET")), core::RoundToDigits(paid - c.vat, 4));
        EXPECT_EQ(h.asString(QStringLiteral("P_USAGE5VAT")), QString::fromUtf8(c.taxLine));
        ASSERT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
        const int key = form->WrittenKey();
        EXPECT_DOUBLE_EQ(docValue(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), key, QStringLiteral("P_VAT")).toDouble(),
                         c.vat);
        // Opened again, beside its rate of 20 % the order says where its VAT came from.
        {
            // Nothing but the links and the stored sums is left when the order is opened again, so
            // the note must find the invoice's VAT, 421, through the link and must not change the
            // stored VAT.
            auto again = openDocument<TPDraftForm>(key);
            again->show();
            auto* basis = again->findChild<QLabel*>(QStringLiteral("VatBasisLabel"));
            ASSERT_TRUE(basis);
            EXPECT_TRUE(basis->isVisible());
            EXPECT_TRUE(basis->text().contains(core::FormatFloat(QStringLiteral("#,##0.00"), 421))) << basis->text().toStdString();
            EXPECT_DOUBLE_EQ(again->Header()->asFloat(QStringLiteral("P_VAT")), c.vat);
        }
        // The payment the save makes carries the same VAT.
        const int payment = count(QStringLiteral("SELECT TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND "
                                                 "TS_MASTER_ID=:P1 AND TS_SLAVE_TABLE='OPLATA'"),
                                  {key});
        // The payment is made by the save with its own columns. Worked out anew from its rate, its
        // VAT would differ from the order's.
        EXPECT_DOUBLE_EQ(
            docValue(QStringLiteral("OPLATA"), QStringLiteral("OP_KEY_ID"), payment, QStringLiteral("OP_VAT")).toDouble(),
            c.vat);
        // The next order of the case may take the same invoice again.
        exec(QStringLiteral("DELETE FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT'"));
        td1->ReadTransaction().commitRetaining();
    }
}

// One order changes between the two ways of working out VAT: by its rate while it has no invoice,
// by the invoice's share while it has one, and by the rate again once the invoice is taken off.
TEST_F(MixedRatePaymentTest, AnOrderWithoutInvoicesKeepsTheFirmsRateAndOneAttachedLaterGivesItsShare)
{
    const int schetin = mixedInvoice();
    auto form = newDocument<TPDraftForm>(firmA);
    data::MemDataSet& h = *form->Header();
    purchase::EditCurrentRow(h);
    h.setValue(QStringLiteral("P_TOTAL"), 1000);
    // 1000 / 6 = 166.666…, rounded to two digits.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_VAT")), 166.67);
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGE5VAT")), QStringLiteral("ПДВ=166.67. "));
    // The sum of 1000 was set before there was an invoice, and attaching one replaces it. This
    // differs from an invoice taken away, which leaves the sum as it is.
    form->AddInvoices(QString::number(schetin));
    // Attached, the invoice fills the order with its whole total and its own VAT.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 3021);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_VAT")), 421);
    EXPECT_EQ(h.asString(QStringLiteral("P_USAGE5VAT")), QStringLiteral("ПДВ=421.00. "));
    // Taken off again, the order is the user's amount at the order's rate.
    form->RemoveCurrentInvoice();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_TOTAL")), 3021);
    // The sum stays 3021 but its VAT is now counted by the rate: 3021 / 6 = 503.50 in place of
    // 421. No trace of the invoice's share may stay behind.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_VAT")), 503.5);
    purchase::EditCurrentRow(h);
    h.setValue(QStringLiteral("P_TOTAL"), 1200);
    // A sum changed afterwards follows the rate too: 1200 / 6 = 200.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("P_VAT")), 200);
}

// Cash orders follow the same rule of the paid share as payment orders, though they are made by
// another editor.
TEST_F(MixedRatePaymentTest, CashOrdersMadeFromTheInvoiceStateItsVat)
{
    const int schetin = mixedInvoice();
    const purchase::InvoiceChoice choice{QString::number(schetin), schetin};
    for (const auto& [table, p] : {std::pair{"KASIN", "KI_"}, std::pair{"KASOUT", "KO_"}}) {
        SCOPED_TRACE(table);
        const QString t = QString::fromLatin1(table);
        const auto col = [p = QString::fromLatin1(p)](const char* c) { return p + QLatin1String(c); };
        auto dialog = purchase::PrepareFromInvoices(t, choice, settings);
        auto* form = qobject_cast<purchase::TKasForm*>(dialog.get());
        ASSERT_TRUE(form);
        data::MemDataSet& h = *form->Header();
        EXPECT_DOUBLE_EQ(h.asFloat(col("TOTAL")), 3021);
        EXPECT_DOUBLE_EQ(h.asFloat(col("VAT")), 421);
        // A part of it: 421 x 1500 / 3021 = 209.037…
        purchase::EditCurrentRow(h);
        h.setValue(col("TOTAL"), 1500);
        // The VAT is worked out as soon as the sum is set on the row, and the net with it: 1500 -
        // 209.04 = 1290.96.
        EXPECT_DOUBLE_EQ(h.asFloat(col("VAT")), 209.04);
        EXPECT_DOUBLE_EQ(h.asFloat(col("TOTAL_NET")), 1290.96);
        purchase::EditCurrentRow(h);
        h.setValue(col("SHABLON_ID"), templateOf(t));
        ASSERT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
        EXPECT_DOUBLE_EQ(docValue(t, col("KEY_ID"), form->WrittenKey(), col("VAT")).toDouble(), 209.04);
    }
}

} // namespace

// «Зберегти» pressed with the mouse while the payee's fields hold the focus: leaving them asks
// what they need (a new payee or account to add) while the user's button is down, and his
// release goes to that question. Once it is answered the click goes on and the order is
// saved, at the one click; a refusal sends him back to the field and nothing is saved.
TEST_F(PDraftTest, AQuestionOnLeavingThePayeeLetsTheSaveClickedGoOn)
{
    // Installed on the application object, as the real start of the program does; the button alone
    // has no means to complete a press whose release it did not get.
    core::InstallKeptClicks(*qApp);
    for (const char* key : {"Настройки: перевірка коду", "Настройки: забороняти невірні коди"})
        settings.setValue(QString::fromUtf8(key), QStringLiteral("-1"));
    // The known payee's card carries a code that passes the check.
    exec(QStringLiteral("UPDATE FIRM SET F_B_CODE='12345678' WHERE F_KEY_ID=") + QString::number(firmA));
    const QString newName = QStringLiteral("ТОВ \"Нова\"");
    const QString offer = QStringLiteral("Додати нову фірму 'ТОВ \"Нова\"' до бази?");
    const QString accountOffer = QStringLiteral("Додати новий рахунок до фірми 'Постачальник'?");
    // The rows cover the two offers, a firm and an account, with Yes and with No. Declining the
    // offer still saves the order, with the payee as typed and no firm added; only the refused
    // code stops it.
    struct Case {
        const char* label;
        bool known;               // the payee is firm A, with an account its card lacks
        const char* code;
        core::ModalResult answer;
        bool saved;
        int firms;                // firms of the payee's name afterwards
        int accounts;             // accounts of the order's number afterwards
    } cases[] = {
        {"a new payee added", false, "12345678", core::mrYes, true, 1, 1},
        {"a new payee not added", false, "12345678", core::mrNo, true, 0, 0},
        {"a new account of a known payee added", true, "12345678", core::mrYes, true, 1, 1},
        {"a payee's code refused", false, "1234567", core::mrYes, false, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A number of its own for each row, so that the order and the account of a row can be
        // counted by it.
        const QString account = QStringLiteral("UA0000%1").arg(++n);
        const QString name = c.known ? QStringLiteral("Постачальник") : newName;
        // Each case starts without the new payee an earlier one added.
        exec(QStringLiteral("DELETE FROM FIRM_BANK WHERE FB_F_ID IN (SELECT F_KEY_ID FROM FIRM WHERE F_LNAME='") +
             newName + QStringLiteral("')"));
        exec(QStringLiteral("DELETE FROM FIRM WHERE F_LNAME='") + newName + QStringLiteral("'"));
        td1->ReadTransaction().commitRetaining();
        auto form = newDocument<TPDraftForm>(0, false);
        testsupport::focusFirstField(form.get());
        data::MemDataSet& h = *form->Header();
        purchase::EditCurrentRow(h);
        h.setValue(QStringLiteral("P_TOTAL"), 100);
        h.setValue(QStringLiteral("P_USAGEALL"), QStringLiteral("Оплата за папір"));
        // The known firm is set first, because choosing it fills in its details. The typed values
        // then go over them.
        if (c.known) h.setValue(QStringLiteral("P_F_ID"), firmA);
        for (const auto& [f, v] : {std::pair{"P_F_B_CODE", QString::fromLatin1(c.code)}, std::pair{"P_F_LNAME", name},
                                   std::pair{"P_F_ACCOUNT", account}, std::pair{"P_F_BANK", QStringLiteral("Банк")},
                                   std::pair{"P_F_MFO", QStringLiteral("300003")}})
            h.setValue(QString::fromLatin1(f), v);
        // The link to the firm's account is cleared, so the typed number stands as one the firm's
        // card does not have. With the old key left, there would be no new account to offer.
        if (c.known) h.setValue(QStringLiteral("P_F_ACC_ID"), QVariant());
        auto* accountEdit = form->findChild<QWidget*>(QStringLiteral("F_AccountDBEdit"));
        auto* saveBtn = form->findChild<QPushButton*>(QStringLiteral("SaveBtn"));
        ASSERT_TRUE(accountEdit && saveBtn);
        accountEdit->setFocus();
        QApplication::processEvents();
        // The press has to take the focus out of the payee's fields; if it was not there, nothing
        // would be asked and the test would prove nothing.
        ASSERT_TRUE(accountEdit->hasFocus());
        QStringList told;
        // The user lets the button go while the question is up (the release is the question's),
        // and answers with a click on the question's button, in the question's own window.
        QPushButton answerButton(QStringLiteral("Так"));
        answerButton.show();
        core::setMessageAnswerer([&](const core::MessageRequest& r) {
            told << r.text;
            // The release is sent while the question is being answered, so it comes between the
            // press and the end of the exit check, as when a user lets go with the question
            // already open.
            QTest::mouseRelease(saveBtn, Qt::LeftButton);
            QTest::mouseClick(&answerButton, Qt::LeftButton);
            // A message with nothing but OK is the refusal of the code, so it gets OK; a question
            // gets the answer of the row.
            return r.buttons == core::mbOK ? int(core::mrOk) : int(c.answer);
        });
        const auto guard = qScopeGuard([] { core::setMessageAnswerer({}); });
        // Only the press is sent to the button from here. If the order is saved, it is the kept
        // click that did it.
        QTest::mousePress(saveBtn, Qt::LeftButton);
        QApplication::processEvents();
        // The editor closes when the order is saved and stays when the payee was refused.
        EXPECT_EQ(form->isVisible(), !c.saved) << told.join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PDRAFT WHERE P_F_ACCOUNT=:P1"), {account}), c.saved ? 1 : 0)
            << told.join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FIRM WHERE F_LNAME=:P1"), {name}), c.firms);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FIRM_BANK WHERE FB_ACCOUNT=:P1"), {account}), c.accounts);
        // Each question once: the save does not ask again what leaving the fields asked.
        const QString question = c.known ? accountOffer : offer;
        // A code of eight characters leads to the offer, one of seven to the refusal. The full
        // comparison in the first case also shows that nothing else was said.
        if (QByteArray(c.code).size() == 8) {
            EXPECT_EQ(told, QStringList{question});
        } else {
            EXPECT_EQ(told.size(), 1);
            // After the refusal the focus is in the field of the code, although the press had
            // moved it to the button.
            EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>(QStringLiteral("F_CodeDBEdit")));
        }
    }
}
