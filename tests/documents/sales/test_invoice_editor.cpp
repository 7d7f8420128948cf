// The invoice editor over a real database: a new invoice's number and defaults, the
// worked line example and both rounding orders saved and read back, the gap a cancelled
// invoice leaves, copies, the save's refusals and what it writes besides the invoice,
// the close question, rates, and a concurrent change answered No.
#include "InvoiceFixture.h"

#include "core/session/ModalRun.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "directories/history/WizardFirmHistory.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"
#include "users/settings/FirmHistoryDocForm.h"

#include <QApplication>
#include <QDate>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>

#include <chrono>
#include <future>
#include <thread>

using sales::TSchetForm;

namespace {

// The fixture adds two sorts of goods to what the base class prepares, one ordinary and one
// service, and gives the tests three helpers: save presses the editor's button, lines reads an
// invoice's stored lines back as text, and precision sets the rounding. A typical test sets its
// settings first, then makes an editor, fills it, saves, and compares what the database holds,
// because the editor's own fields would not show what was really written.
class InvoiceEditorTest : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the goods are added on top of what it prepares. Both
        // keys are set anew for each test.
        InvoiceTest::SetUp();
        goods = addGoods(QStringLiteral("Стіл"), 100);
        service = addGoods(QStringLiteral("Монтаж"), 50, {QStringLiteral("TV_KIND")}, {QStringLiteral("service")});
    }
    // Saves through the save button; true when the editor closed as saved.
    static bool save(TSchetForm& form)
    {
        // The button's handler runs the whole save with its checks and questions, so answers must
        // be set on messages beforehand. True means the editor closed as accepted, not that a row
        // exists: an offer is accepted too and leaves SCHET empty.
        form.SaveBtnClick();
        return form.result() == QDialog::Accepted;
    }
    // Gives one string per stored line, in the order name, price, net, VAT, total. A line of 2 at
    // 90 with 20 % VAT reads "Стіл 90 180 36 216"; whole amounts come without decimals, so the
    // expected strings stay short.
    QStringList lines(int key)
    {
        // The wanted rows were just written by an editor's save, so what this transaction has read
        // before is closed off first. Retaining keeps the transaction usable for the query below.
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        // DOC_TOVAR is filtered by document table as well as by document key, so a key alone does
        // not identify an invoice's lines. Sorting by line key gives a fixed order to compare
        // with.
        q->setSql(QStringLiteral("SELECT TT_SNAME, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_TOTAL FROM DOC_TOVAR WHERE "
                                 "TT_DOC_TABLE='SCHET' AND TT_DOC_ID=:K ORDER BY TT_KEY_ID"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next())
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(q->field(0).asString())
                       .arg(q->field(1).asFloat())
                       .arg(q->field(2).asFloat())
                       .arg(q->field(3).asFloat())
                       .arg(q->field(4).asFloat());
        return out;
    }
    // Sets the same number of digits for eight settings: four amounts, each once for the goods
    // line and once for the document. The tests call it before they make the editor.
    void precision(int digits)
    {
        // The names are built from UTF-8 literals and must match the program's setting names to
        // the letter, quotation marks included; for example precision(2) stores "2" under
        // Настройки: товар - точність "ПДВ".
        for (const char* area : {"товар", "док"})
            for (const char* amount : {"Всього +", "Всього -", "ПДВ", "ПзР"})
                settings.setValue(QStringLiteral("Настройки: %1 - точність \"%2\"")
                                      .arg(QString::fromUtf8(area), QString::fromUtf8(amount)),
                                  QString::number(digits));
    }
    // Key of the ordinary goods, which an invoice reserves in stock.
    int goods = 0;
    // Key of the goods whose TV_KIND is "service"; an invoice can name it but reserves nothing for
    // it.
    int service = 0;
};

TEST_F(InvoiceEditorTest, ANewInvoiceIsNumberedFromItsCounterAndTakesTheOwnFirmsDefaults)
{
    // Must be set before the editor is made, since the valid-until date is worked out while the
    // new invoice gets its defaults.
    settings.setValue(QStringLiteral("Рахунок: кількість днів дійсний"), QStringLiteral("5"));
    auto form = newInvoice(firmA);
    data::MemDataSet& h = *form->Header();
    EXPECT_EQ(h.asString(QStringLiteral("S_NUMBER")), QStringLiteral("1"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(h.value(QStringLiteral("S_DDATE")).toDateTime().date(), today);
    // Five days from the setting are added to the document's date.
    EXPECT_EQ(h.value(QStringLiteral("S_DATE_EX")).toDateTime().date(), today.addDays(5));
    EXPECT_EQ(h.asInteger(QStringLiteral("S_MF_ID")), 101);
    EXPECT_EQ(h.asInteger(QStringLiteral("S_MF_ACC_ID")), account);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("S_VAT_VAL")), 20);
    EXPECT_EQ(h.asString(QStringLiteral("S_VAT_RATE")), QStringLiteral("+"));
    // Goods in UAH invoiced from a UAH account: rate 1 without any lookup.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("S_KURS")), 1);
    // User 7 is also the one whom a save gives to a counterparty that has no responsible user, as
    // a later test shows.
    EXPECT_EQ(h.asInteger(QStringLiteral("S_MASTER_USER")), 7);
    EXPECT_EQ(h.asInteger(QStringLiteral("S_IMPORTANCE")), 100);
    // Flags are stored as -1 for yes and 0 for no throughout these tables, so a comparison with 1
    // would fail.
    EXPECT_EQ(h.asInteger(QStringLiteral("S_ACTIVE")), -1);
    EXPECT_EQ(h.asInteger(QStringLiteral("S_SVC_ALERT_ACTIVE")), -1);
    // A new invoice has key 0 until it is saved; the real key is then read from WrittenKey.
    EXPECT_EQ(h.asInteger(QStringLiteral("S_KEY_ID")), 0);
    // The counter moved at once: the next new invoice gets 2 whatever becomes of this one.
    EXPECT_EQ(value(QStringLiteral("SELECT DN_LAST_NUM FROM DOC_NUM WHERE DN_MASTER_TABLE='MY_FIRM' AND "
                                   "DN_MASTER_ID=101 AND DN_DOC_TABLE='SCHET'"))
                  .toInt(),
              1);
    // The days are added to the date itself and the first day is not counted: 1 March plus 5 gives
    // 6 March.
    EXPECT_EQ(sales::invoice::ValidUntil(QDate(2025, 3, 1), 5), QDate(2025, 3, 6));
}

TEST_F(InvoiceEditorTest, TheWorkedLineIsComputedSavedAndReadBack)
{
    // With two digits everywhere the amounts below are whole hundredths, and rounding cannot blur
    // the arithmetic under test.
    precision(2);
    auto form = newInvoice(firmA);
    form->show();
    // Two pieces at 100 with 10 % off: the price becomes 90, the net sum 2 x 90 = 180, VAT at 20 %
    // is 36, and the total 216.
    addLine(*form, goods, 2, 100, 10);
    // The total is checked before the save too, so a wrong sum can be told apart from a wrong
    // write.
    EXPECT_DOUBLE_EQ(form->CalcTotals(), 216);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    ASSERT_GT(key, 0);
    EXPECT_EQ(lines(key), QStringList{QStringLiteral("Стіл 90 180 36 216")});
    EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_TOTAL")).toDouble(), 216);
    EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_TOTAL_NET")).toDouble(), 180);
    EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_VAT")).toDouble(), 36);
    // Nothing has been paid on a new invoice, so the debt is the whole total.
    EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_TOTAL_DEBT")).toDouble(), 216);
    // The name of the user who saved is kept in the row; the question about a concurrent change
    // takes its name from this column.
    EXPECT_EQ(invoiceValue(key, QStringLiteral("S_USERNAME")).toString(), QStringLiteral("Оксана"));
    // Read back, the editor shows the same and counts as unchanged.
    auto again = openInvoice(key);
    again->show();
    EXPECT_EQ(again->Goods()->recordCount(), 1);
    EXPECT_DOUBLE_EQ(again->Header()->asFloat(QStringLiteral("S_TOTAL")), 216);
    // Opening and showing must not mark the document as changed, for instance by computing the
    // sums again, or closing an untouched invoice would ask whether to save it.
    EXPECT_FALSE(again->Session()->HasChanges());
}

TEST_F(InvoiceEditorTest, BothRoundingOrdersOfTheDocumentTotals)
{
    // Three lines of net 0.04 at 20 %.
    const struct {
        // Only labels the case in the test's output.
        const char* name;
        // Text of the setting that picks the order: "-1" rounds the gross total first, "0" the net
        // total.
        const char* grossFirst;
        // Unrounded, three lines give net 0.12, VAT 0.024 and gross 0.144. Gross first: 0.144
        // becomes 0.14, net is 0.14 / 1.2 = 0.1167 at four digits, and VAT 0.0233 becomes 0.02.
        // Net first: net stays 0.12, VAT 0.024 becomes 0.02, and gross is 0.14. Only the net total
        // tells the two orders apart.
        double gross, net, vat;
    } cases[] = {{"gross first", "-1", 0.14, 0.1167, 0.02}, {"net first", "0", 0.14, 0.12, 0.02}};
    const int cheap = addGoods(QStringLiteral("Кнопка"), 0.04);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue(QStringLiteral("Настройки: док - першим округлювати"), QString::fromLatin1(c.grossFirst));
        // A firm that keeps line sums and the net total to four digits.
        for (const char* amount : {"товар - точність \"Всього -\"", "товар - точність \"Всього +\"",
                                   "док - точність \"Всього -\""})
            settings.setValue(QStringLiteral("Настройки: ") + QString::fromUtf8(amount), QStringLiteral("4"));
        // The editor is made inside the loop, after the settings, so that each case computes with
        // its own order. Four digits on the lines matter here: at two digits each line's gross of
        // 0.048 would become 0.05, and three of them 0.15 instead of 0.14.
        auto form = newInvoice(firmA);
        form->show();
        // Three equal lines are needed because the rounding of a single line would not show the
        // difference as clearly.
        for (int i = 0; i < 3; ++i) addLine(*form, cheap, 1, 0.04);
        ASSERT_TRUE(save(*form));
        const int key = form->WrittenKey();
        EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_TOTAL")).toDouble(), c.gross);
        EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_TOTAL_NET")).toDouble(), c.net);
        EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_VAT")).toDouble(), c.vat);
    }
}

TEST_F(InvoiceEditorTest, ALineWithItsOwnVatAndAServiceKeepTheirOwnSums)
{
    precision(2);
    // Despite the variable's name this is not free of VAT: TV_LOCAL_TAXES is on and the goods
    // carry a rate of 7 %, which stands in place of the invoice's 20 %.
    const int exempt = addGoods(QStringLiteral("Книга"), 10, {QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_VAL")},
                                {-1, 7});
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    addLine(*form, service, 2, 50);
    addLine(*form, exempt, 10, 10);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    // Each line has a net sum of 100, so the VAT column shows the rate used: 20 for the goods and
    // the service, 7 for the goods with a rate of their own.
    EXPECT_EQ(lines(key), (QStringList{QStringLiteral("Стіл 100 100 20 120"), QStringLiteral("Монтаж 50 100 20 120"),
                                       QStringLiteral("Книга 10 100 7 107")}));
    // With a line of its own rate every sum is rounded by itself.
    EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_TOTAL")).toDouble(), 347);
    // 20 + 20 + 7 = 47, and the total is 120 + 120 + 107 = 347. Taking 20 % of the whole net of
    // 300 would give 60 and 360 instead.
    EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_VAT")).toDouble(), 47);
}

TEST_F(InvoiceEditorTest, ACancelledNewInvoiceLeavesItsNumberUnused)
{
    {
        // The block ends the first editor's life before the second is made, so the second number
        // cannot depend on an editor still open.
        auto first = newInvoice(firmA);
        EXPECT_EQ(first->Header()->asString(QStringLiteral("S_NUMBER")), QStringLiteral("1"));
        // The answer is set before the button is pressed, because the question is asked and
        // answered inside CancelBtnClick.
        messages->answer(core::mrNo);   // "Записати?" No
        first->CancelBtnClick();
        EXPECT_EQ(first->result(), QDialog::Rejected);
    }
    // No row was written, yet the number was already taken from the counter when the editor was
    // made.
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
    auto second = newInvoice(firmA);
    second->show();
    addLine(*second, goods, 1, 100);
    ASSERT_TRUE(save(*second));
    // Number 1 is not handed out again: the counter stands at 1 after the cancelled invoice, so
    // the next one gets 2.
    EXPECT_EQ(invoiceValue(second->WrittenKey(), QStringLiteral("S_NUMBER")).toString(), QStringLiteral("2"));
}

TEST_F(InvoiceEditorTest, ANumberingMethodOtherThanOwnFirmOrLegalEntityLeavesTheNumberToTheUser)
{
    // Method 1 counts per legal entity, so the counter row belongs to JUR_FIRM 10, the entity of
    // own firm 101, and not to MY_FIRM.
    settings.setValue(QStringLiteral("Рахунок: метод нумерації"), QStringLiteral("1"));
    auto byEntity = newInvoice(firmA);
    EXPECT_EQ(byEntity->Header()->asString(QStringLiteral("S_NUMBER")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DOC_NUM WHERE DN_MASTER_TABLE='JUR_FIRM' AND DN_MASTER_ID=10"))
                  .toInt(),
              1);
    // A method that is neither of the two known ones draws no number, and the field stays empty
    // instead of falling back to a counter.
    settings.setValue(QStringLiteral("Рахунок: метод нумерації"), QStringLiteral("7"));
    auto none = newInvoice(firmA);
    none->show();
    EXPECT_TRUE(none->Header()->asString(QStringLiteral("S_NUMBER")).isEmpty());
    addLine(*none, goods, 1, 100);
    // The save asks for the number.
    EXPECT_FALSE(save(*none));
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
}

// A number that another live invoice of the own firm carries is asked about before the save,
// naming that invoice; No (the default) keeps the editor open with nothing written, Yes saves.
// Invoices of another own firm or period, deleted ones and templates do not count; numbered
// per legal entity, the invoices of its other own firms in the period do.
TEST_F(InvoiceEditorTest, ANumberAnotherInvoiceCarriesIsAskedAboutBeforeTheSave)
{
    // Own firm 103 shares period 1 and legal entity 10 with firm 101, the own firm of a new
    // invoice. Numbers are therefore separate between the two when counted per own firm, and
    // shared when counted per entity.
    insert(QStringLiteral("MY_FIRM"),
           {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_JUR_ID"),
            QStringLiteral("M_SNAME"), QStringLiteral("M_IS_DELETED")},
           {103, 1, 10, QStringLiteral("Альфа-філія"), 0});
    // Each row differs from a real clash in one respect only, so a check that forgets one
    // condition is caught by the row made for it.
    const struct {
        const char* number;
        int myFirm;
        int deleted;
        int templ;
    } stored[] = {
        {"7", 102, 0, 0},    // another own firm of the period
        {"7", 201, 0, 0},    // an own firm of another period
        {"7", 101, -1, 0},   // in the recycle bin
        {"7", 101, 0, -1},   // a template
        {"9", 103, 0, 0},    // the legal entity's other own firm
    };
    // The rows go straight into the table, past the editor, which would ask about the very numbers
    // they need. Raising nextKey first gives each row a key of its own.
    for (const auto& d : stored)
        insert(QStringLiteral("SCHET"),
               {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_NUMBER"),
                QStringLiteral("S_DDATE"), QStringLiteral("S_IS_DELETED"), QStringLiteral("S_IS_TEMPLATE")},
               {++nextKey, d.myFirm, QString::fromLatin1(d.number), QDate(2025, 3, 4), d.deleted, d.templ});
    // Only prepares an invoice with the given number; the caller saves it. The typed number
    // replaces the one drawn from the counter.
    const auto saveNumbered = [this](const char* number) {
        auto form = newInvoice(firmA);
        form->show();
        addLine(*form, goods, 1, 100);
        // The row is put into edit mode before a field is set, as everywhere in these tests.
        sales::EditRow(*form->Header());
        form->Header()->setValue(QStringLiteral("S_NUMBER"), QString::fromLatin1(number));
        // Cleared last, so that whatever the list holds afterwards came from the save alone.
        messages->clear();
        return form;
    };
    // Counts as the check under test should: own firm 101, not deleted and not a template. The
    // stored rows with number 7 are therefore left out, and the count begins at the invoices the
    // test saves itself.
    const auto live = [this](const char* number) {
        return count(QStringLiteral("SCHET"), QStringLiteral("S_NUMBER='%1' AND S_MF_ID=101 AND S_IS_DELETED=0 AND "
                                                             "S_IS_TEMPLATE=0").arg(QString::fromLatin1(number)));
    };
    auto first = saveNumbered("7");
    // Four stored rows already carry number 7, yet none of them counts, so this save goes through
    // without a question.
    ASSERT_TRUE(save(*first));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();

    auto second = saveNumbered("7");
    // No answer was set, so the question takes its default, No.
    EXPECT_FALSE(save(*second));
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Номер «7» вже має Рахунок № 7 від ") +
                          QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                          QStringLiteral(".\r\nЗалишити цей номер і записати документ?")});
    EXPECT_EQ(live("7"), 1);
    // The same editor is saved again after the refusal, which shows that the refused save left it
    // usable.
    messages->answer(core::mrYes);
    EXPECT_TRUE(save(*second));
    EXPECT_EQ(live("7"), 2);
    // Saved again with its number, a stored invoice is not asked about.
    messages->answer(-1);
    auto again = openInvoice(second->WrittenKey());
    again->show();
    // A changed line gives the save something to write; the number itself stays as it was stored.
    addLine(*again, service, 1, 50);
    messages->clear();
    EXPECT_TRUE(save(*again));
    EXPECT_TRUE(messages->texts().isEmpty());

    // From here numbers are counted per legal entity, so the 9 of firm 103 now clashes with an
    // invoice of firm 101. Per own firm it would not.
    settings.setValue(QStringLiteral("Рахунок: метод нумерації"), QStringLiteral("1"));
    auto third = saveNumbered("9");
    EXPECT_FALSE(save(*third));
    EXPECT_EQ(messages->texts().size(), 1);
    // The date is that of the stored row, 4 March 2025, which shows that the question names the
    // other invoice and not the new one.
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Номер «9» вже має Рахунок № 9 від 04.03.2025.")));
}

TEST_F(InvoiceEditorTest, ACopyKeepsFirmLinesAndLinksAndIsInsertedAsANewDocument)
{
    auto source = newInvoice(firmA);
    source->show();
    addLine(*source, goods, 2, 100);
    addLine(*source, service, 1, 50);
    // The link to a master document lives in a data set of its own, so it has to be edited and
    // posted separately from the header.
    sales::EditRow(*source->Links());
    source->Links()->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("DOG"));
    source->Links()->setValue(QStringLiteral("TS_MASTER_ID"), 77);
    source->Links()->post();
    ASSERT_TRUE(save(*source));
    const int sourceKey = source->WrittenKey();

    auto copy = std::make_unique<TSchetForm>();
    // A copy is made by opening the source under its key and then turning what was loaded into a
    // new document. With key 0 the same two calls give an empty invoice.
    copy->OpenDocument(nullptr, sourceKey, settings);
    ASSERT_TRUE(copy->InitNewDocument(true));
    copy->show();
    // The copy is no stored document yet: it does not show the source's key as its own.
    QLabel* key = copy->findChild<QLabel*>(QStringLiteral("KeyLabel"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), QStringLiteral("Код: 0"));
    // The source took number 1, so the copy draws 2 from the same counter instead of carrying the
    // source's number.
    EXPECT_EQ(copy->Header()->asString(QStringLiteral("S_NUMBER")), QStringLiteral("2"));
    EXPECT_EQ(copy->Header()->asInteger(QStringLiteral("S_F_ID")), firmA);
    ASSERT_TRUE(save(*copy));
    const int copyKey = copy->WrittenKey();
    EXPECT_NE(copyKey, sourceKey);
    // Sorted on both sides, because lines come in key order and the copy need not write its lines
    // in the source's order.
    QStringList copied = lines(copyKey), original = lines(sourceKey);
    copied.sort();
    original.sort();
    EXPECT_EQ(copied, original);
    // Two lines of the source and two of the copy: the copy got rows of its own and did not take
    // over the source's.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='SCHET'")), 4);
    // One link for each of the two invoices, both to the same master document.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='DOG' AND TS_MASTER_ID=77")), 2);
    // The source keeps its own lines.
    EXPECT_EQ(lines(sourceKey).size(), 2);
}

TEST_F(InvoiceEditorTest, ASaveWithoutTheWriteRightOrWithAnEmptyRequiredColumnWritesNothing)
{
    auto form = newInvoice();   // no counterparty
    form->show();
    addLine(*form, goods, 1, 100);
    // The counterparty, S_F_ID, is the empty required column here; the refusal leaves the editor
    // open so that it can be filled in.
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
    EXPECT_TRUE(form->isVisible());

    // With the counterparty given, the missing right is the only thing left to stop the save, so
    // the second refusal cannot come from the first cause.
    sales::EditRow(*form->Header());
    form->Header()->setValue(QStringLiteral("S_F_ID"), firmA);
    loginWithRights({core::RightToken(QStringLiteral("SCHET"), true), QString(), QString(), QString(), QString()});
    EXPECT_FALSE(save(*form));
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")));
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
}

TEST_F(InvoiceEditorTest, ATemplateSavesWithoutNumberDateTotalOrTemplate)
{
    auto form = std::make_unique<TSchetForm>();
    form->OpenDocument(nullptr, 0, settings);
    // With false the new document draws no number, unlike the copy and the rate tests, which pass
    // true; the empty S_NUMBER below rests on this.
    ASSERT_TRUE(form->InitNewDocument(false));
    sales::EditRow(*form->Header());
    // The flag must be set before the save, because it is what lets an invoice without number,
    // counterparty and lines pass the checks.
    form->Header()->setValue(QStringLiteral("S_IS_TEMPLATE"), -1);
    form->Header()->setValue(QStringLiteral("S_TEMPLATE_SNAME"), QStringLiteral("Шаблон"));
    EXPECT_TRUE(form->Header()->asString(QStringLiteral("S_NUMBER")).isEmpty());
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(count(QStringLiteral("SCHET"), QStringLiteral("S_IS_TEMPLATE=-1")), 1);
}

TEST_F(InvoiceEditorTest, ClosingAsksOnlyAboutChangesAndCancelKeepsThem)
{
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();

    // Opened again from the database, so that the comparison starts from stored values and not
    // from the editor that wrote them.
    auto unchanged = openInvoice(key);
    unchanged->show();
    messages->clear();
    unchanged->CancelBtnClick();
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(unchanged->result(), QDialog::Rejected);

    auto changed = openInvoice(key);
    changed->show();
    sales::EditRow(*changed->Header());
    changed->Header()->setValue(QStringLiteral("S_DOGOVOR"), QStringLiteral("Договір 5"));
    // Cancel stands for going back to the document: the editor stays open and the typed text is
    // kept, so the next attempt to close asks again.
    messages->answer(core::mrCancel);
    changed->CancelBtnClick();
    EXPECT_TRUE(changed->isVisible());
    EXPECT_EQ(changed->Header()->asString(QStringLiteral("S_DOGOVOR")), QStringLiteral("Договір 5"));
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("В документ були внесені зміни !\n\rЗаписати?")));
    // Yes saves and then closes, so the result is Accepted although the Cancel button was pressed.
    messages->answer(core::mrYes);
    changed->CancelBtnClick();
    EXPECT_EQ(changed->result(), QDialog::Accepted);
    EXPECT_EQ(invoiceValue(key, QStringLiteral("S_DOGOVOR")).toString(), QStringLiteral("Договір 5"));
}

TEST_F(InvoiceEditorTest, ATextThatIsNoValueNeverKeepsTheEditorFromClosing)
{
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    // Remembered as stored, so that each pass can be compared with it. Every pass ends with No,
    // and all four can use the same invoice.
    const QVariant date = invoiceValue(key, QStringLiteral("S_DDATE"));
    struct Case {
        const char* control;
        const char* typed;   // taken as typed, but no value of its field
    };
    // Half a date, a decimal sign without its number (a rate takes no minus at all).
    const Case cases[] = {{"DateDBE", "31.12"}, {"KursDBE", ","}};
    for (const Case& c : cases) {
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(c.control) + (escape ? " Esc" : " Відмінити"));
            auto editor = openInvoice(key);
            editor->show();
            auto* control = editor->findChild<TDBEdit*>(QString::fromLatin1(c.control));
            ASSERT_NE(control, nullptr);
            messages->clear();
            // The text goes in through the control, not the data set, because the point is a text
            // that cannot become a field value.
            testsupport::retypeText(control, QString::fromLatin1(c.typed));
            // Makes sure the control really took the characters; if it dropped them, the rest of
            // the pass would test nothing.
            ASSERT_EQ(control->text(), QString::fromLatin1(c.typed));
            // Leaving the field tells that it is no value; the text stays to be mended.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            // The event is sent straight to the control, so the check does not depend on the
            // window having the real keyboard focus.
            QApplication::sendEvent(control, &out);
            ASSERT_EQ(messages->texts().size(), 1);
            const QString wrong = QStringLiteral("Значення «%1»").arg(QString::fromLatin1(c.typed));
            EXPECT_TRUE(messages->texts().first().startsWith(wrong)) << messages->texts().first().toStdString();
            // Closes in the way this pass is about. Esc is pressed in another field, DogovorDBE,
            // and not in the one holding the wrong text.
            const auto close = [&] {
                if (escape) testsupport::pressKey(editor->findChild<TDBEdit*>(QStringLiteral("DogovorDBE")), Qt::Key_Escape);
                else editor->CancelBtnClick();
            };
            // Yes: the save tells again what is wrong and the editor stays with the text.
            messages->clear();
            messages->answer(core::mrYes);
            close();
            EXPECT_TRUE(editor->isVisible());
            // Two messages in this order: the question whether to save, then the refusal that
            // names the wrong text.
            ASSERT_EQ(messages->texts().size(), 2);
            EXPECT_EQ(messages->texts().at(0), QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"));
            EXPECT_TRUE(messages->texts().at(1).startsWith(wrong));
            EXPECT_EQ(control->text(), QString::fromLatin1(c.typed));
            // No: closed, nothing written.
            messages->clear();
            messages->answer(core::mrNo);
            close();
            EXPECT_FALSE(editor->isVisible());
            EXPECT_EQ(editor->result(), QDialog::Rejected);
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("В документ були внесені зміни !\n\rЗаписати?")});
            EXPECT_EQ(invoiceValue(key, QStringLiteral("S_DDATE")), date);
            // The rate is still 1, the value stored with the invoice, so the lone comma was not
            // written as 0.
            EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_KURS")).toDouble(), 1);
        }
    }
}

TEST_F(InvoiceEditorTest, ARateChangeRescalesThePricesAndTheCloseStillAsksAboutEveryEdit)
{
    auto form = newInvoice(firmA);
    form->show();
    // One piece at 25 with rate 1; with 20 % VAT the total starts at 30.
    addLine(*form, goods, 1, 25);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    auto editor = openInvoice(key);
    editor->show();
    sales::EditRow(*editor->Header());
    editor->Header()->setValue(QStringLiteral("S_DOGOVOR"), QStringLiteral("Підстава"));
    editor->Header()->setValue(QStringLiteral("S_KURS"), 1.1);
    // The price follows the ratio of new to old rate: 25 x 1.1 / 1 = 27.5.
    EXPECT_DOUBLE_EQ(editor->Goods()->asFloat(QStringLiteral("TT_PRICE0")), 27.5);
    EXPECT_EQ(editor->Goods()->asString(QStringLiteral("TT_CURRENCY")), QStringLiteral("UAH"));
    // 27.5 plus 20 % VAT is 33, so the totals were computed again along with the price.
    EXPECT_DOUBLE_EQ(editor->Header()->asFloat(QStringLiteral("S_TOTAL")), 33);
    // The next change goes from the new rate; a rate of 0 rescales nothing.
    editor->Header()->setValue(QStringLiteral("S_KURS"), 2.2);
    // 27.5 x 2.2 / 1.1 = 55. Starting again from the rate the invoice was opened with would give a
    // different price.
    EXPECT_DOUBLE_EQ(editor->Goods()->asFloat(QStringLiteral("TT_PRICE0")), 55);
    editor->Header()->setValue(QStringLiteral("S_KURS"), 0);
    EXPECT_DOUBLE_EQ(editor->Goods()->asFloat(QStringLiteral("TT_PRICE0")), 55);
    // The price goes back by 1.1 / 2.2 to 27.5, so the rate before the 0 is still the one to scale
    // from. Had the 0 been taken as the old rate, there would be nothing to divide by.
    editor->Header()->setValue(QStringLiteral("S_KURS"), 1.1);
    EXPECT_DOUBLE_EQ(editor->Goods()->asFloat(QStringLiteral("TT_PRICE0")), 27.5);
    // Nothing typed is forgotten: closing asks, and No leaves the database as it was.
    EXPECT_TRUE(editor->Session()->HasChanges());
    messages->clear();
    messages->answer(core::mrNo);
    editor->CancelBtnClick();
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("В документ були внесені зміни !\n\rЗаписати?")));
    // S_DOGOVOR was empty when the invoice was saved, and No left it so.
    EXPECT_TRUE(invoiceValue(key, QStringLiteral("S_DOGOVOR")).isNull());
}

TEST_F(InvoiceEditorTest, ANewInvoiceWithoutARateIsNotMadeAndACancelledRateKeepsTheOldOne)
{
    // The goods are priced in UAH; with the bank account in USD an invoice now needs a UAH/USD
    // rate, and none is stored yet.
    exec(QStringLiteral("UPDATE MY_FIRM_BANK SET MFB_CURRENCY='USD'"));
    bool asked = false;
    // Stands in for the rate entry window and notes whether it was asked for the right pair, in
    // the order goods currency, then account currency.
    TD2::SetRateEditorOpener([&asked](const QString& c1, const QString& c2, const QDate&, const core::SettingsList&) {
        asked = c1 == QLatin1String("UAH") && c2 == QLatin1String("USD");
        return false;   // the user cancels the rate entry
    });
    auto form = std::make_unique<TSchetForm>();
    form->OpenDocument(nullptr, 0, settings);
    // Without a rate the preparation fails as a whole, so callers have to check the result before
    // they show the editor.
    EXPECT_FALSE(form->InitNewDocument(true));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Не задано курс UAH/USD на ")));

    // With a rate stored the invoice is made; a date change whose new rate is cancelled
    // keeps the rate the invoice had.
    exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_CURRENCY, K_DDATE, K_KURS) VALUES (1, 'UAH/USD', '%1', 0.025)")
             .arg(QDate::currentDate().toString(Qt::ISODate)));
    auto priced = newInvoice(firmA);
    EXPECT_DOUBLE_EQ(priced->Header()->asFloat(QStringLiteral("S_KURS")), 0.025);
    priced->show();
    // Set beforehand, because the question comes from within the setValue call that changes the
    // date.
    messages->answer(core::mrYes);   // "Змінити курс на нову дату?"
    sales::EditRow(*priced->Header());
    // 400 days back lies before the only stored rate, so the program turns to the rate entry,
    // which the function above cancels; the rate stays 0.025.
    priced->Header()->setValue(QStringLiteral("S_DDATE"), QDateTime(QDate::currentDate().addDays(-400), QTime(0, 0)));
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Змінити курс на нову дату?")));
    EXPECT_DOUBLE_EQ(priced->Header()->asFloat(QStringLiteral("S_KURS")), 0.025);
    // The function is held by the class, not by the test, and refers to the local variable asked,
    // so it has to be removed before that variable is gone.
    TD2::SetRateEditorOpener({});
}

TEST_F(InvoiceEditorTest, AConcurrentChangeAnsweredNoWritesNothingAndKeepsTheEditorOpen)
{
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    // Taken before the conflict, since the first save may have left entries of its own; only the
    // difference is compared below.
    const int history = count(QStringLiteral("HISTORY"), QStringLiteral("HY_TABLE_NAME='SCHET'"));

    auto editor = openInvoice(key);
    editor->show();
    // Another user saves the invoice meanwhile.
    exec(QStringLiteral("UPDATE SCHET SET S_NOTES='Інший', S_USERNAME='Петро' WHERE S_KEY_ID=%1").arg(key));
    sales::EditRow(*editor->Header());
    editor->Header()->setValue(QStringLiteral("S_DOGOVOR"), QStringLiteral("Моя підстава"));
    int journal = 0;
    // Counts how often a save offers a journal entry instead of opening the wizard.
    TD2::SetFirmHistoryEntry([&journal](const QString&, db::Query*, const QStringList&, const QStringList&,
                                        const core::SettingsList&) {
        ++journal;
        return true;
    });
    // An active rule for updates of SCHET in period 1, which makes a successful save offer the
    // entry. Without it the count of 0 below would prove nothing.
    insert(QStringLiteral("FIRM_HIS_DOC"),
           {QStringLiteral("FHD_KEY_ID"), QStringLiteral("FHD_PERIOD_ID"), QStringLiteral("FHD_TABLE"),
            QStringLiteral("FHD_OPERATION"), QStringLiteral("FHD_ACTIVE")},
           {1, 1, QStringLiteral("SCHET"), QStringLiteral("U"), -1});
    messages->clear();
    messages->answer(core::mrNo);
    EXPECT_FALSE(save(*editor));
    EXPECT_TRUE(messages->texts().contains(
        QStringLiteral("Під час роботи інформація про цей запис була змінена користувачем: Петро\r\nЗберегти все одно?")));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Header()->asString(QStringLiteral("S_DOGOVOR")), QStringLiteral("Моя підстава"));
    EXPECT_TRUE(invoiceValue(key, QStringLiteral("S_DOGOVOR")).isNull());
    EXPECT_EQ(invoiceValue(key, QStringLiteral("S_NOTES")).toString(), QStringLiteral("Інший"));
    // The other user's update and the refused save together added exactly one entry.
    EXPECT_EQ(count(QStringLiteral("HISTORY"), QStringLiteral("HY_TABLE_NAME='SCHET'")), history + 1);
    // The entry is offered only for a save that was written, so answering No must not reach it.
    EXPECT_EQ(journal, 0);
    // Yes writes, and the journal offers its entry.
    messages->answer(core::mrYes);
    EXPECT_TRUE(save(*editor));
    EXPECT_EQ(invoiceValue(key, QStringLiteral("S_DOGOVOR")).toString(), QStringLiteral("Моя підстава"));
    EXPECT_EQ(journal, 1);
    // Removed because it refers to the local counter and would otherwise outlive the test.
    TD2::SetFirmHistoryEntry({});
}

TEST_F(InvoiceEditorTest, ARuleMadeInItsEditorMakesTheSavedNewInvoiceAnEntryInItsCounterpartysHistory)
{
    // The rule "Рахунки" / "Вставка" of the period, as the period settings add it.
    TFirmHistoryDocForm rule;
    rule.OpenRecord(nullptr, 0, settings);
    rule.PrepareNewRule();
    // The items are looked up by their visible text, so the rule is chosen as a user would choose
    // it. If a text is not in the list, value(0) gives null and no item becomes current.
    rule.DocumentList()->setCurrentItem(rule.DocumentList()->findItems(QStringLiteral("Рахунки"), Qt::MatchExactly).value(0));
    rule.OperationList()->setCurrentItem(rule.OperationList()->findItems(QStringLiteral("Вставка"), Qt::MatchExactly).value(0));
    rule.SaveBtnClick();
    ASSERT_EQ(rule.result(), QDialog::Accepted);

    // The real function is used here, not a counter, so the whole way from the rule to the stored
    // entry is tested.
    TD2::SetFirmHistoryEntry(&directories::NewFirmHistoryEntry);
    // Takes the place of running the dialog, which would otherwise wait for a user. A dialog of
    // another kind fails the check and is answered as rejected; EXPECT is used because ASSERT
    // cannot return from a function that gives a value.
    core::setModalRunner([](QDialog& dialog) {
        auto* wizard = qobject_cast<TWizardFirmHistoryForm*>(&dialog);
        EXPECT_NE(wizard, nullptr) << dialog.objectName().toStdString();
        // The entry as the wizard starts it, written as its last page writes it.
        return wizard && wizard->WriteEntry() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    // Both functions stay set across tests, and an ASSERT below leaves the test early, so they are
    // removed by a guard and not by lines at the end.
    auto cleanup = qScopeGuard([] {
        core::setModalRunner({});
        TD2::SetFirmHistoryEntry({});
    });
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    sales::EditRow(*form->Header());
    // A fixed number in place of the counter's, so that the subject of the entry can be compared
    // word for word.
    form->Header()->setValue(QStringLiteral("S_NUMBER"), QStringLiteral("15"));
    ASSERT_TRUE(save(*form));
    td1->ReadTransaction().commitRetaining();
    // The subject is put together from the operation, the document list's name and the invoice's
    // number.
    EXPECT_EQ(count(QStringLiteral("FIRM_HIS"),
                    QStringLiteral("FH_F_ID=%1 AND FH_SUBJECT='Вставка Рахунки №15'").arg(firmA)),
              1);
}

TEST_F(InvoiceEditorTest, TheSaveGivesTheCounterpartyAResponsibleUserAndTheNewInvoicesProjectItsSettings)
{
    // firmB has a responsible user from the start, while firmA has none; the save must fill the
    // second case and leave the first alone.
    exec(QStringLiteral("UPDATE FIRM SET F_MASTER_USER=8 WHERE F_KEY_ID=%1").arg(firmB));
    // The project starts with type 1, state 2 and priority 3, three different values, so that a
    // mix-up of the columns would show.
    exec(QStringLiteral("INSERT INTO PROEKT (PK_KEY_ID, PK_NUMBER, PK_TYPE, PK_STATE, PK_PRIORITY, PK_MF_ID) VALUES "
                        "(900, 'П-1', 1, 2, 3, 101)"));
    // Type 55 is to be written, while the state of 0 set next means that the project's own state
    // is kept.
    settings.setValue(QStringLiteral("Рахунок: тип проекту"), QStringLiteral("55"));
    settings.setValue(QStringLiteral("Рахунок: стан проекту"), QStringLiteral("0"));
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    // Links the invoice to project 900 before the save; this link tells the save which project
    // gets the settings.
    form->ApplyPresets({QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                       {QStringLiteral("PROEKT"), QStringLiteral("900")});
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(value(QStringLiteral("SELECT F_MASTER_USER FROM FIRM WHERE F_KEY_ID=:P1"), {firmA}).toInt(), 7);
    // The three values are joined into one string, so one comparison covers them: the type changed
    // to 55, state 2 and priority 3 stayed.
    EXPECT_EQ(value(QStringLiteral("SELECT PK_TYPE || '/' || PK_STATE || '/' || PK_PRIORITY FROM PROEKT WHERE "
                                   "PK_KEY_ID=900"))
                  .toString(),
              QStringLiteral("55/2/3"));
    // Saved again, the project is left alone; a counterparty with its own user keeps it.
    exec(QStringLiteral("UPDATE PROEKT SET PK_TYPE=1 WHERE PK_KEY_ID=900"));
    auto again = openInvoice(form->WrittenKey());
    again->show();
    sales::EditRow(*again->Header());
    again->Header()->setValue(QStringLiteral("S_F_ID"), firmB);
    // The new counterparty's responsible user replaces the invoice's.
    EXPECT_EQ(again->Header()->asInteger(QStringLiteral("S_MASTER_USER")), 8);
    ASSERT_TRUE(save(*again));
    EXPECT_EQ(value(QStringLiteral("SELECT PK_TYPE FROM PROEKT WHERE PK_KEY_ID=900")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT F_MASTER_USER FROM FIRM WHERE F_KEY_ID=:P1"), {firmB}).toInt(), 8);
}

TEST_F(InvoiceEditorTest, ProjectsRequiredRefuseAnInvoiceWithoutMasterAndShowTheBasisPage)
{
    // With this setting on, an outgoing document without a project is refused.
    settings.setValue(QStringLiteral("Настройки: вихідні документи в проектах"), QStringLiteral("-1"));
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    // The project chooser opens and is left without a project.
    int chooserShown = 0;
    // Answers the project chooser as if the user closed it without a choice, and counts how often
    // it opens.
    core::setModalRunner([&chooserShown](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("ListProektForm"));
        ++chooserShown;
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("В настройках програми задано, що документи")));
    // The refusal also turns to the page where the missing project can be entered, so the user
    // sees what to mend.
    EXPECT_EQ(form->findChild<QTabWidget*>(QStringLiteral("PCParams"))->currentWidget()->objectName(),
              QStringLiteral("TSMaster"));
}

TEST_F(InvoiceEditorTest, AnInvoiceOfAnOfferIsValidatedButNotWritten)
{
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    sales::EditRow(*form->Header());
    // The flag lets the save run its checks and close as accepted, but no row goes into SCHET.
    form->Header()->setValue(QStringLiteral("S_IS_OFFER"), -1);
    EXPECT_TRUE(save(*form));
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
}

} // namespace

// An invoice reserves the goods it names, never a service: a service's stock stays nothing.
TEST_F(InvoiceEditorTest, AnInvoiceReservesGoodsButNotAService)
{
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 2, 100);
    addLine(*form, service, 4, 50);
    ASSERT_TRUE(save(*form));
    // Nothing has come into stock, so reserving 2 leaves 0 - 2 = -2 present: an invoice may
    // reserve more than there is.
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_RESERV")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_PRESENT")).toDouble(), -2);
    // The invoice names 4 of the service, yet all three stock columns stay 0; a reserve made by
    // mistake would show as 4 and -4.
    for (const char* column : {"TV_SKLAD_NUMBER", "TV_SKLAD_RESERV", "TV_SKLAD_PRESENT"})
        EXPECT_DOUBLE_EQ(goodsValue(service, QString::fromLatin1(column)).toDouble(), 0) << column;
}

// Two invoices of a counterparty without a responsible user saved at once: the other
// write gives the counterparty its user between this save's reading of the row and its
// writing of it. This save is told of the conflict by the database, tries again once the
// other write commits, and is saved, leaving the responsible user the other write gave.
TEST_F(InvoiceEditorTest, AnInvoiceSavedWhileAnotherWriteGivesTheCounterpartyItsResponsibleUserIsSaved)
{
    // Holds this save's update of the counterparty between its read and its write, until
    // the other write ends.
    exec(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) VALUES (8, 'Петро', 0)"));
    // The condition picks out this save, which gives user 7; the other write gives 8 and passes
    // freely. The update inside changes nothing, but it needs the row of user 8 and so waits while
    // the other transaction holds it.
    exec(QStringLiteral("CREATE TRIGGER GT_FIRM_WAITS FOR FIRM ACTIVE BEFORE UPDATE POSITION 99 AS BEGIN "
                        "IF (NEW.F_MASTER_USER = 7) THEN UPDATE USERS SET U_LNAME = U_LNAME WHERE U_KEY_ID = 8; END"));
    auto form = newInvoice(firmA);
    form->show();
    addLine(*form, goods, 1, 100);
    // Two signals fix the order: held says the other write has its lock, saving says this save is
    // about to begin.
    std::promise<void> held, saving;
    // The other write runs on a thread with a database connection of its own, since the save below
    // blocks this thread. The path, the counterparty and the signal are handed over by value.
    auto other = std::async(std::launch::async, [&, path = dbPath, firm = firmA, go = saving.get_future()] {
        db::Database d;
        db::ConnectParams p;
        p.database = path;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::writeParams());
        db::Query q(d, t);
        // Changes nothing, but locks the row of user 8 until the commit, which is what stops the
        // save in the trigger.
        q.setSql(QStringLiteral("UPDATE USERS SET U_LNAME = U_LNAME WHERE U_KEY_ID = 8"));
        q.exec();
        held.set_value();
        go.wait();
        // The save has read the counterparty's row and waits in its trigger.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        q.close();
        // This can still be written, because the save waits before its own change of the row. The
        // IS NULL condition shows that the other write, too, found no responsible user.
        q.setSql(QStringLiteral("UPDATE FIRM SET F_MASTER_USER=8 WHERE F_KEY_ID=:K AND F_MASTER_USER IS NULL"));
        q.setParam(QStringLiteral("K"), firm);
        q.exec();
        // The commit frees the row of user 8, so the waiting save goes on and finds the
        // counterparty changed since it read it.
        t.commit();
    });
    // The save must not start before the lock is held, or it would go through without any
    // conflict.
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    saving.set_value();
    // Blocks until the other transaction commits, then meets the conflict and tries again within
    // the same call.
    const bool saved = save(*form);
    // Waits for the thread to end and throws here whatever went wrong in it, so a failed other
    // write is not taken for a good result.
    other.get();
    EXPECT_TRUE(saved) << messages->texts().join(u'\n').toStdString();
    // The second attempt happens without telling the user anything.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // The repeated save read the counterparty anew and found user 8, so it did not put 7 over him.
    EXPECT_EQ(value(QStringLiteral("SELECT F_MASTER_USER FROM FIRM WHERE F_KEY_ID=:P1"), {firmA}).toInt(), 8);
    // The invoice itself is stored once under the key the editor reports, although its save was
    // begun twice.
    EXPECT_EQ(count(QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID=%1").arg(form->WrittenKey())), 1);
}
