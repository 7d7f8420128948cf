// The tax invoice over a real database: the register row numbers of a month for each
// numbering method, a number taken meanwhile given up under the lock, the database's own
// refusal of a duplicate, the numeric number, a new tax invoice's defaults, the exempt
// articles, the contract from the master, the adjustment with its correction sums, its own
// number and its link kind, the print statement by date, and the list's renumbering.
#include "SalesDocsFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "documents/sales/taxinvoice/ListNalogForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QKeySequence>
#include <QMenu>
#include <QDialog>
#include <QTabWidget>
#include <QTest>

using sales::TNalogForm;

namespace {

// The ground the tests stand on: two more own firms, the key of a contract kind, and helpers that
// carry a tax invoice from a new form to a saved row. Most tests open a form, pass it through
// fill(), change what they are about and save, then compare the header, the NALOG row or the
// messages collected by the fixture.
class TaxInvoiceTest : public testsupport::SalesDocsTest {
protected:
    // The base set-up comes first, for the inserts and the query here use what it prepares. With
    // 103 on the legal entity of 101 and 104 on none, numbering by legal entity has both a shared
    // sequence and a firm that stands alone.
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        // Own firm 103 shares legal entity 10 with 101; 104 has no legal entity.
        for (const auto& [key, jur] : {std::pair{103, QVariant(10)}, std::pair{104, QVariant()}})
            insert(QStringLiteral("MY_FIRM"),
                   {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_JUR_ID"),
                    QStringLiteral("M_SNAME"), QStringLiteral("M_IS_DELETED")},
                   {key, 1, jur, QStringLiteral("Фірма %1").arg(key), 0});
        // MAX picks one existing key of the group, and which one does not matter, as the tests
        // compare only with this same value. Were the group empty, MAX would give null and the
        // field would be 0.
        contractKind = value(QStringLiteral("SELECT MAX(DK_KEY_ID) FROM DOC_KIND WHERE DK_GRP=1")).toInt();
    }
    // Everything a tax invoice must have, with one line of 5 tables at 100 unless told not.
    void fill(TNalogForm& form, bool withLine = true)
    {
        set(form, QStringLiteral("N_F_ID"), firmA);
        set(form, QStringLiteral("N_SHABLON_ID"), templateOf(QStringLiteral("NALOG")));
        set(form, QStringLiteral("N_DOC_KIND_ID"), -201);
        set(form, QStringLiteral("N_DOG_KIND_ID"), contractKind);
        set(form, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("Д-1"));
        set(form, QStringLiteral("N_DOG_DDATE"), QDateTime(QDate(2025, 1, 10), QTime(0, 0)));
        // 5 x 100 gives a net of 500, and at 20 % a total of 600, the sum the read-back test
        // expects. A test that needs only lines of its own passes false, for a taxed line here
        // would change the outcome for the whole document.
        if (withLine) addGoodsLine(form, goods, 5, 100);
    }
    // An invalid date, the default, leaves the date the form gave itself. A failed save is
    // reported with the collected messages but does not stop the test, since a fatal assertion
    // cannot be used in a function that returns a value; the caller therefore has to check that
    // the key is above 0.
    int saveNew(const QDate& date = QDate())
    {
        auto form = newNalog();
        form->show();
        fill(*form);
        if (date.isValid()) set(*form, QStringLiteral("N_DDATE"), QDateTime(date, QTime(0, 0)));
        EXPECT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        return form->WrittenKey();
    }
    // Gives the masters of a document as texts such as "DOG 12 NALOG": master table, master key,
    // and the slave table that tells the kind of link. The names are trimmed so that padding
    // cannot spoil a comparison. The order is by master table alone, so a whole list can be
    // compared safely only while no two masters come from one table.
    QStringList links(int key)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE FROM TBL_SLAVE WHERE "
                                 "TS_SLAVE_ID=:K ORDER BY TS_MASTER_TABLE"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next())
            out << QStringLiteral("%1 %2 %3")
                       .arg(q->field(0).asString().trimmed())
                       .arg(q->field(1).asInteger())
                       .arg(q->field(2).asString().trimmed());
        return out;
    }
    int contractKind = 0;
};

// The next number is the highest live one of the month plus one, and gaps are not filled: after 1,
// 2 and 5 comes 6, not 3. What counts as one sequence depends on the method: 0 goes by own firm, 1
// by legal entity, and 2 numbers nothing and gives 1.
TEST_F(TaxInvoiceTest, RegisterRowsOfAMonthGiveTheNextNumberAndEveryMonthStartsAgain)
{
    addNalog(QStringLiteral("1"), 1, QDate(2025, 3, 3));
    addNalog(QStringLiteral("2"), 2, QDate(2025, 3, 10));
    // The key is kept because one case asks on behalf of this very row. Left out of its own count
    // it leaves 1 and 2, so the answer is 3; counted, it would give 6.
    const int five = addNalog(QStringLiteral("5"), 5, QDate(2025, 3, 20));
    // The deleted row and the template carry the highest numbers of the month on purpose: if
    // either were counted, the first case would give 8 or 10 instead of 6.
    exec(QStringLiteral("UPDATE NALOG SET N_IS_DELETED=-1 WHERE N_KEY_ID=%1")
             .arg(addNalog(QStringLiteral("7"), 7, QDate(2025, 3, 21))));
    exec(QStringLiteral("UPDATE NALOG SET N_IS_TEMPLATE=-1 WHERE N_KEY_ID=%1")
             .arg(addNalog(QStringLiteral("9"), 9, QDate(2025, 3, 22))));
    // The 8 of own firm 102 would turn the 6 of firm 101 into 9 if the firms were mixed. It is
    // dated 5 March while its case asks for 1 March, which shows that the whole month counts and
    // not just the days up to the date asked for.
    addNalog(QStringLiteral("8"), 8, QDate(2025, 3, 5), 102);
    addNalog(QStringLiteral("4"), 4, QDate(2025, 3, 6), 103);
    addNalog(QStringLiteral("3"), 3, QDate(2025, 2, 28));
    // The last field but one, own, is the key of the row being numbered, 0 for a new one. For 103
    // under method 1 the numbers 1, 2, 5 of firm 101 and 4 of 103 form one sequence, hence 6; firm
    // 104 has no legal entity to share and starts at 1.
    struct Case {
        const char* label;
        int method;
        int myFirm;
        QDate date;
        int own;
        int expected;
    } const cases[] = {
        {"March of own firm 101: after 1, 2, 5 (7 deleted, 9 a template)", 0, 101, QDate(2025, 3, 31), 0, 6},
        {"April has none yet", 0, 101, QDate(2025, 4, 1), 0, 1},
        {"the last day of February", 0, 101, QDate(2025, 2, 28), 0, 4},
        {"another own firm counts alone", 0, 102, QDate(2025, 3, 1), 0, 9},
        {"the row 5 itself moved within March", 0, 101, QDate(2025, 3, 25), five, 3},
        {"one legal entity, one sequence (101 and 103)", 1, 103, QDate(2025, 3, 15), 0, 6},
        {"an own firm without a legal entity", 1, 104, QDate(2025, 3, 15), 0, 1},
        {"no numbering", 2, 101, QDate(2025, 3, 15), 0, 1},
    };
    // Firm, method, date and own key are passed as arguments, so one unsaved form answers every
    // case and its header need not be changed between them.
    auto form = newNalog();
    for (const Case& c : cases)
        EXPECT_EQ(form->NextRowNumber(c.myFirm, c.method, c.date, c.own), c.expected) << c.label;
}

TEST_F(TaxInvoiceTest, ANewTaxInvoiceTakesItsDefaultsAndTheRegisterRowOfTheMonth)
{
    // The row dated today makes 42 the next register number. Its document number is 41 as well,
    // yet the new form gets number 1, so the two sequences are seen to be independent while
    // monthly auto-numbering is off.
    addNalog(QStringLiteral("41"), 41, QDate::currentDate());
    // The value has to be in the database before the form opens with firmA, for the payer mark is
    // worked out as the counterparty is taken. The mark is -1 for firmA and must turn to 0 when
    // the form is switched to firmB, which this test gives no such value.
    exec(QStringLiteral("UPDATE FIRM SET F_B_NALOG='123456789012' WHERE F_KEY_ID=%1").arg(firmA));
    auto form = newNalog(firmA);
    data::MemDataSet& h = *form->Header();
    EXPECT_EQ(h.asInteger(QStringLiteral("N_ROW_ID")), 42);
    EXPECT_EQ(h.asString(QStringLiteral("N_NUMBER")), QStringLiteral("1"));   // the counter, not the row
    EXPECT_EQ(h.asInteger(QStringLiteral("N_ORIG_ID")), -400);
    EXPECT_EQ(h.asString(QStringLiteral("N_TERMS")), QStringLiteral("Оплата з р/р"));
    EXPECT_EQ(h.value(QStringLiteral("N_DDATE_SELL")).toDateTime().date(), QDate::currentDate());
    EXPECT_EQ(h.asInteger(QStringLiteral("N_VAT_PAYER")), -1);
    set(*form, QStringLiteral("N_F_ID"), firmB);
    EXPECT_EQ(h.asInteger(QStringLiteral("N_VAT_PAYER")), 0);
    // Monthly auto-numbering: the number follows the register row; three forms of payment
    // are a list to choose from, none of them taken.
    settings.setValue(QStringLiteral("Податкова: щомісячна автонумерація"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Податкова: форма оплати"), QStringLiteral("Оплата з р/р\nГотівка\nБартер"));
    // A second form is opened because the settings changed after the first one had taken its
    // defaults. The first was not saved, so the register still ends at 41 and this form also gets
    // 42, this time as its number too.
    auto automatic = newNalog();
    EXPECT_EQ(automatic->Header()->asString(QStringLiteral("N_NUMBER")), QStringLiteral("42"));
    EXPECT_TRUE(automatic->Header()->isNull(QStringLiteral("N_TERMS")));
    // addMonths shortens the day where the next month is shorter, for example 31 January to the
    // last day of February, so the date is rebuilt with day 1. No tax invoice is dated in that
    // month, so the row starts again at 1 and the number has to follow it.
    const QDate nextMonth = QDate::currentDate().addMonths(1);
    set(*automatic, QStringLiteral("N_DDATE"), QDateTime(QDate(nextMonth.year(), nextMonth.month(), 1), QTime(0, 0)));
    EXPECT_EQ(automatic->Header()->asInteger(QStringLiteral("N_ROW_ID")), 1);
    EXPECT_EQ(automatic->Header()->asString(QStringLiteral("N_NUMBER")), QStringLiteral("1"));
}

// The place of the original and its reason ("Оригінал") is a long text its box cuts: on
// hover it shows whole, with the box's hint below, and the open list is as wide as its
// longest entry.
TEST_F(TaxInvoiceTest, TheOriginalsPlaceTheBoxCutsShowsWholeOnHover)
{
    auto form = newNalog(firmA);
    // A fixed size keeps the box narrow enough to cut its longest entry, and the events are
    // processed after showing so that the geometry measured below is the one laid out.
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
    auto* box = form->findChild<TDBLookupComboBox*>(QStringLiteral("OrigCB"));
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->count(), 1);
    // The longest place, as the user may choose it.
    int longest = 0;
    // The search starts at entry 0 and takes a later one only if it is strictly longer. Length
    // here is counted in characters; whether the text really overflows the box is measured in
    // pixels further down.
    for (int i = 1; i < box->count(); ++i)
        if (box->itemText(i).size() > box->itemText(longest).size()) longest = i;
    set(*form, QStringLiteral("N_ORIG_ID"), box->itemData(longest));
    const QString text = box->currentText();
    ASSERT_EQ(text, box->itemText(longest));

    QStyleOptionComboBox option;
    option.initFrom(box);
    // The edit field is the part of the box where its text is drawn, without the arrow and the
    // frame. Comparing with the width of the whole box could miss a text that is cut only by the
    // arrow.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // This is the premise of the test, so it stops here if it fails: with a box wide enough for
    // the text, the tooltip checked below would prove nothing.
    ASSERT_GT(box->fontMetrics().horizontalAdvance(text), field.width()) << "the box shows it whole";
    // A tooltip left from before is hidden first, so that the text read afterwards comes from this
    // hover.
    QToolTip::hideText();
    // The event carries the same point twice, in the box's own coordinates and on the screen.
    // sendEvent delivers it at once, so the tooltip can be read on the next line without waiting
    // for the hover delay.
    QHelpEvent hover(QEvent::ToolTip, field.center(), box->mapToGlobal(field.center()));
    QApplication::sendEvent(box, &hover);
    EXPECT_EQ(QToolTip::text(), text + QLatin1Char('\n') + QStringLiteral("Місце оригіналу та код причини"));
    QToolTip::hideText();

    // The open list has to be as wide as its widest entry in pixels, but no more is demanded than
    // 80 % of the available screen: with 1920 pixels free the bound is 1536, however long an entry
    // is.
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) widest = qMax(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    EXPECT_GE(box->view()->minimumWidth(), qMin(widest, box->screen()->availableGeometry().width() * 8 / 10));
    form->hide();
}

// The counterparty's list of a new tax invoice drops down under its box, as many rows as the
// box shows when there are more, not one row laid over the box; closed unchosen, the box says
// that no firm is chosen.
TEST_F(TaxInvoiceTest, TheFirmListDropsDownUnderItsBoxAndAnEmptyBoxSaysSo)
{
    // Twenty-five firms are meant to exceed the rows the box shows at once, which is asserted
    // below. The number is padded to two digits, as in "Покупець 01", so the names sort in the
    // order they are made.
    for (int i = 1; i <= 25; ++i) addFirm(QStringLiteral("Покупець %1").arg(i, 2, 10, QLatin1Char('0')));
    auto form = newNalog();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
    auto* box = form->findChild<TDBLookupComboBox*>(QStringLiteral("FirmsLookupCB"));
    ASSERT_NE(box, nullptr);
    const int rows = box->maxVisibleItems();
    ASSERT_GE(rows, 10);
    ASSERT_GT(box->count(), rows);
    // Index -1 means that nothing is chosen, and it is the state in which a combo box draws its
    // placeholder. With the first firm preselected the hint would not be seen, and the user could
    // save a counterparty he did not choose.
    ASSERT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Виберіть фірму"));

    box->showPopup();
    QApplication::processEvents();
    // The popup is a window of its own that holds the view, so its position is taken from that
    // window in screen coordinates and compared with the lower edge of the box, one pixel of
    // overlap being allowed.
    QWidget* list = box->view()->window();
    ASSERT_TRUE(list->isVisible());
    EXPECT_GE(list->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y() - 1) << "not over the box";
    const int rowHeight = box->view()->visualRect(box->model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    // The height has to hold the full number of rows but not one more. With 10 rows of 20 pixels,
    // 199 to 219 is accepted; a list that opened with a single row would fail the lower bound.
    EXPECT_GE(box->view()->viewport()->height(), rows * rowHeight - 1);
    EXPECT_LT(box->view()->viewport()->height(), (rows + 1) * rowHeight);

    // Closed by a click elsewhere, nothing chosen.
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("NumberDBE")), Qt::LeftButton);
    QApplication::processEvents();
    // A click sent straight to another widget need not close the popup on every platform, so it is
    // closed by hand if it is still open. Either way no entry was picked, and the header field
    // must stay null.
    if (list->isVisible()) box->hidePopup();
    EXPECT_TRUE(form->Header()->isNull(QStringLiteral("N_F_ID")));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Виберіть фірму"));
    form->hide();
}

TEST_F(TaxInvoiceTest, TheNumberMustBeAWholeNumberOtherThanZeroExceptInATemplate)
{
    // Blanks around the number are accepted, but a slash, a letter, a fraction, zero and an empty
    // text are not. The texts go through fromUtf8 because they are not all plain ASCII.
    struct Case {
        const char* number;
        bool valid;
    } const cases[] = {{"12", true}, {" 7 ", true}, {"12/1", false}, {"0", false}, {"А5", false}, {"", false},
                       {"1.5", false}};
    for (const Case& c : cases)
        EXPECT_EQ(sales::taxinvoice::IsTaxInvoiceNumber(QString::fromUtf8(c.number)), c.valid) << c.number;
    // One form is used for both halves: the refused save leaves it open with nothing written, and
    // then only the template mark changes. So the second save succeeds with the same "12/1"
    // because of that mark and nothing else, and the number is stored as typed.
    auto form = newNalog();
    form->show();
    fill(*form);
    set(*form, QStringLiteral("N_NUMBER"), QStringLiteral("12/1"));
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Номер податкової повинен бути числом!"));
    EXPECT_EQ(count(QStringLiteral("NALOG")), 0);
    set(*form, QStringLiteral("N_IS_TEMPLATE"), -1);
    EXPECT_TRUE(save(*form));
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_NUMBER"), form->WrittenKey()).toString(),
              QStringLiteral("12/1"));
}

TEST_F(TaxInvoiceTest, ASavedTaxInvoiceIsReadBackUnchangedAndListed)
{
    const int key = saveNew();
    ASSERT_GT(key, 0);
    // One line of 5 at 100 makes 500, and the document's 20 % adds 100.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_TOTAL"), key).toDouble(), 600);
    // The scope is stored as the table and the key that own the sequence, here own firm 101. The
    // database compares this text when it looks for a second row with the same register number.
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_SCOPE"), key).toString(), QStringLiteral("MY_FIRM:101"));
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ORIG_CODE"), key).toString(), QString());
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_DOC_TYPE"), key).toString(), QStringLiteral("ПН"));
    // The date is read from the goods line and not from the header: saving the document has to
    // pass its date on to its lines.
    EXPECT_EQ(value(QStringLiteral("SELECT TT_RECEIVED_DDATE FROM DOC_TOVAR WHERE TT_DOC_TABLE='NALOG' AND TT_DOC_ID=:P1"),
                    {key})
                  .toDateTime()
                  .date(),
              QDate::currentDate());
    auto again = openNalog(key);
    again->show();
    // Opening a saved document must not count as an edit. If filling the form set off defaults or
    // recalculations that changed a field, the session would report changes here.
    EXPECT_FALSE(again->Session()->HasChanges());
    EXPECT_EQ(again->Header()->asInteger(QStringLiteral("N_ROW_ID")), 1);
    sales::TListNalogForm list;
    // The third and fourth arguments are parallel lists, filter names and their values: own firm
    // 101 and dates from 01.01.2000. A name and its value have to keep the same position; the
    // other tests open this list in the same way.
    list.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, settings);
    EXPECT_EQ(list.CurrentKey(), key);
    EXPECT_EQ(list.Panel()->Columns().size(), 14);
    // The list is not shown in this test, so isVisible() would be false for any child. isVisibleTo
    // asks whether the panel would appear if the list were shown.
    EXPECT_FALSE(list.findChild<QWidget*>(QStringLiteral("NalogFilterGB"))->isVisibleTo(&list));
}

TEST_F(TaxInvoiceTest, ARegisterNumberTakenMeanwhileIsGivenUpForTheNextOneUnderTheLock)
{
    // The form takes register number 1 when it is made, before the other row exists. That order is
    // the whole point: the number on the screen is already stale when the save begins.
    auto form = newNalog();
    form->show();
    fill(*form);
    ASSERT_EQ(form->Header()->asInteger(QStringLiteral("N_ROW_ID")), 1);
    // Another user saves the same register number of the month first.
    addNalog(QStringLiteral("77"), 1, QDate::currentDate(), 101, QStringLiteral("N_ROW_SCOPE='MY_FIRM:101'"));
    // The save has to look at the register again instead of trusting the header: it finds 1 taken
    // in the scope and month, writes 2 and tells the user about the change.
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), form->WrittenKey()).toInt(), 2);
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("Порядковий номер 1 тим часом отримала інша податкова цього місяця. Податкова записана з "
                             "порядковим номером 2."));
    // A number still free is kept as the user saw it.
    auto other = newNalog();
    other->show();
    fill(*other);
    set(*other, QStringLiteral("N_ROW_ID"), 10);
    // The register holds 1 and 2 by now, so the next number would be 3, but 10 is written. The
    // save replaces a number that is taken and leaves a free one alone, even when it opens a gap.
    ASSERT_TRUE(save(*other));
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), other->WrittenKey()).toInt(), 10);
}

TEST_F(TaxInvoiceTest, TheDatabaseRefusesASecondLiveRowWithTheRegisterNumberOfItsScopeAndMonth)
{
    const QString scope = QStringLiteral("N_ROW_SCOPE='MY_FIRM:101'");
    // The row goes in directly, without the form and its lock, so what refuses the duplicate in
    // this test is the database itself.
    const int first = addNalog(QStringLiteral("1"), 1, QDate(2025, 3, 3), 101, scope);
    // 3 and 30 March differ as dates but are one month, and the scope is the same, so the second
    // row with number 1 must fail.
    EXPECT_THROW(addNalog(QStringLiteral("2"), 1, QDate(2025, 3, 30), 101, scope), db::DbError);
    EXPECT_TRUE(messages->texts().last().contains(QStringLiteral("Порядковий номер 1 вже має інша податкова")));
    // Another month, another scope, a row without scope: no conflict.
    addNalog(QStringLiteral("3"), 1, QDate(2025, 4, 1), 101, scope);
    addNalog(QStringLiteral("4"), 1, QDate(2025, 3, 4), 103, QStringLiteral("N_ROW_SCOPE='MY_FIRM:103'"));
    // Firm and month are those of the live first row and the number is 1 again. It is accepted
    // only because no scope is given, so rows without one stay outside the rule.
    addNalog(QStringLiteral("5"), 1, QDate(2025, 3, 5));
    // A deleted row frees its number; brought back from the bin while another has it, it
    // is refused with the same words.
    exec(QStringLiteral("UPDATE NALOG SET N_IS_DELETED=-1 WHERE N_KEY_ID=%1").arg(first));
    addNalog(QStringLiteral("6"), 1, QDate(2025, 3, 6), 101, scope);
    // The rule has to hold for updates as well as inserts: clearing the deletion mark would bring
    // a second live 1 into March. The refused statement changes nothing, so the row is still
    // marked deleted.
    EXPECT_THROW(exec(QStringLiteral("UPDATE NALOG SET N_IS_DELETED=0 WHERE N_KEY_ID=%1").arg(first)), db::DbError);
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_IS_DELETED"), first).toInt(), -1);
}

// The articles of the exempt lines are gathered into the header; the document becomes exempt
// as a whole only when no line of it is taxed, and one with VAT keeps its rate.
// A rate the tax invoice's forms have no column for (VAT at 7 %) would leave a document that
// can be neither printed nor exported: the user is told as he adds the line (once), and the
// save asks before anything is written; "Ні" writes nothing, "Так" writes it. The document's
// own 7 % is told the same way; 20 %, 0 % and exempt lines are not.
TEST_F(TaxInvoiceTest, ARateTheFormsHaveNoColumnForIsToldWhenAddedAndAskedBeforeTheSave)
{
    // The order of these columns is the order of the values in each case's line; addGoodsLine
    // pairs them by position.
    const QStringList own{QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"), QStringLiteral("TT_VAT_VAL")};
    const QString columns = QStringLiteral(", а у формі є колонки лише для ставок 20 %, 0 % і «Без ПДВ»: таку податкову "
                                           "не можна буде ні надрукувати, ні вивантажити в XML");
    const struct {
        const char* title;
        double documentVat;                 // the document's rate
        QVariantList line;                  // the line's own taxes; empty: the document's
        const char* reason;                 // empty: nothing to tell
    } cases[] = {
        {"a line of its own at 7 %", 20, {-1, QStringLiteral("+"), 7.0}, "Товар у рядку 2 («Стіл») має ставку ПДВ 7 %"},
        {"the document at 7 %", 7, {}, "Податкова має ставку ПДВ 7 %"},
        {"lines at 20 %, 0 % and exempt", 20, {-1, QStringLiteral("01"), 0.0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The cases share one database and each leaves a saved document behind, so the checks
        // compare with the count taken here and not with 0.
        const int before = count(QStringLiteral("NALOG"));
        auto form = newNalog();
        form->show();
        fill(*form);
        // The answer has to be ready before the rate and the line are set, for the warning comes
        // during those steps and not at the save. In the last case no answer is prepared and none
        // may be asked for. The call also starts the record of questions afresh, which the
        // comparisons below rely on.
        answerInOrder(c.reason ? QList<int>{core::mrOk} : QList<int>{});
        set(*form, QStringLiteral("N_VAT_VAL"), c.documentVat);
        if (c.line.isEmpty()) addGoodsLine(*form, goods, 2, 100);
        else addGoodsLine(*form, goods, 2, 100, own, c.line);
        if (!c.reason) {
            EXPECT_TRUE(asked->isEmpty()) << asked->join(u'\n').toStdString();
            EXPECT_TRUE(save(*form));
            continue;
        }
        const QString told = QString::fromUtf8(c.reason) + columns;
        ASSERT_EQ(*asked, QStringList{told + u'.'});
        // Told once: the totals counted again say nothing more.
        form->CalcTotals();
        EXPECT_EQ(asked->size(), 1);
        // The save asks before anything is written: "Ні" leaves the editor open, unwritten.
        answerInOrder({core::mrNo});
        EXPECT_FALSE(save(*form));
        // The question at the save repeats the same reason and adds whether to write all the same.
        // The record holds this text alone, so the earlier notice is not shown a second time.
        EXPECT_EQ(*asked, QStringList{told + QStringLiteral(".\r\nЗаписати все одно?")});
        EXPECT_EQ(count(QStringLiteral("NALOG")), before);
        EXPECT_TRUE(form->isVisible());
        answerInOrder({core::mrYes});
        EXPECT_TRUE(save(*form));
        EXPECT_EQ(count(QStringLiteral("NALOG")), before + 1);
    }
}

// Open lists follow what is saved elsewhere: a tax invoice made from the invoices' list
// shows in the open list of tax invoices without "Обновити", and the invoice list's type tree
// counts an invoice saved from the list at once.
TEST_F(TaxInvoiceTest, AnOpenListShowsATaxInvoiceMadeFromAnotherListAndTheTreeCountFollows)
{
    // The source invoice is saved before either list opens. It has a counterparty and a line of 2
    // at 100, from which the tax invoice is made later.
    auto invoice = newInvoice(firmA);
    invoice->show();
    set(*invoice, QStringLiteral("S_SHABLON_ID"), templateKey);
    addGoodsLine(*invoice, goods, 2, 100);
    ASSERT_TRUE(save(*invoice)) << messages->texts().join(u'\n').toStdString();
    const int invoiceKey = invoice->WrittenKey();
    td1->ReadTransaction().commitRetaining();

    sales::TListNalogForm nalogs;
    nalogs.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                    {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                    {}, {}, settings);
    nalogs.show();
    // Reads the keys from the list's own query, not from a new one, since the question is what the
    // open list holds. All rows are fetched first, so a row not yet loaded cannot be taken for a
    // missing one.
    const auto shownKeys = [&nalogs] {
        QList<int> keys;
        db::Query* q = nalogs.ListQuery();
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r) keys << q->fieldAt(r, q->fieldIndex(QStringLiteral("N_KEY_ID"))).asInteger();
        return keys;
    };
    ASSERT_TRUE(shownKeys().isEmpty());

    sales::TListSchetForm invoices;
    invoices.OpenList(QStringLiteral("Рахунки: 1"), QStringLiteral("Рахунки"),
                      {QStringLiteral("M_PERIOD_ID"), QStringLiteral("S_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                       QStringLiteral("TP_CATEGORY")},
                      {QStringLiteral("1"), QStringLiteral("01.01.2000"), QStringLiteral("1"), QStringLiteral("SchetType")},
                      {}, {}, settings);
    invoices.show();
    int written = 0;
    // Stands in for the user in the modal windows the action opens: the choice of the sum is
    // answered with its first row, then the tax invoice is filled and saved. Any other window is
    // rejected, which leaves written at 0 and stops the test at the assertion after the action.
    onModal([&](QDialog& dialog) {
        if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
            sum->SelectRow(0);
            return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        auto* form = qobject_cast<TNalogForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->show();
        // The counterparty is the invoice's.
        set(*form, QStringLiteral("N_SHABLON_ID"), templateOf(QStringLiteral("NALOG")));
        set(*form, QStringLiteral("N_DOC_KIND_ID"), -201);
        set(*form, QStringLiteral("N_DOG_KIND_ID"), contractKind);
        set(*form, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("Д-1"));
        set(*form, QStringLiteral("N_DOG_DDATE"), QDateTime(QDate(2025, 1, 10), QTime(0, 0)));
        form->SaveBtnClick();
        written = form->WrittenKey();
        return form->result();
    });
    // The action works on the current row, so the invoice is located first and the actions are
    // brought up to date for it before one is run.
    ASSERT_TRUE(invoices.LocateRecord(QStringLiteral("S_KEY_ID"), invoiceKey));
    invoices.UpdateActions();
    TD1::ExecuteAction(invoices.FindAction(QStringLiteral("NewNalogSchetAction")));
    ASSERT_GT(written, 0) << messages->texts().join(u'\n').toStdString();
    // The open list learns of the save through the event loop, so pending events have to run
    // before its rows are read. Nothing here refreshes the list by hand, and that is what is being
    // tested.
    QApplication::processEvents();
    EXPECT_EQ(shownKeys(), QList<int>{written}) << "the open list shows the new tax invoice";
    EXPECT_EQ(nalogs.Panel()->Model()->rowCount(), 1);

    // The "#" of the invoice tree's all-invoices row follows a new invoice saved from its list.
    ASSERT_NE(invoices.TypeTree(), nullptr);
    // Finds the row by its caption, because its position in the tree may change. If there is no
    // such row a telling text is returned instead of an empty one, so a failed comparison says
    // what was wrong.
    const auto allCount = [&invoices] {
        data::MemDataSet* rows = invoices.TypeTree()->TreeDataSet();
        const int name = rows->fieldIndex(QStringLiteral("List"));
        const int n = rows->fieldIndex(QStringLiteral("ListAdd"));
        for (int r = 0; r < rows->recordCount(); ++r)
            if (rows->value(r, name).toString().trimmed() == QStringLiteral("Всі")) return rows->value(r, n).toString();
        return QStringLiteral("(no row «Всі»)");
    };
    EXPECT_EQ(allCount(), QStringLiteral("1"));
    // An invoice saved in an editor the list did not open (a document's "Документ на
    // основі", the project's menu): the list shows it and its tree counts it.
    auto another = newInvoice(firmA);
    another->show();
    set(*another, QStringLiteral("S_SHABLON_ID"), templateKey);
    addGoodsLine(*another, goods, 1, 100);
    ASSERT_TRUE(save(*another)) << messages->texts().join(u'\n').toStdString();
    QApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("SCHET")), 2);
    EXPECT_EQ(invoices.Panel()->Model()->rowCount(), 2);
    EXPECT_EQ(allCount(), QStringLiteral("2"));
    // The handler refers to a local variable of this test, so it is taken away before the variable
    // goes out of scope.
    onModal({});
}

TEST_F(TaxInvoiceTest, ExemptArticlesAreGatheredSortedOnceAndAskedAboutOnce)
{
    // The first article gets the smaller key and the higher code, 197.5, and its lines are added
    // first. The expected "197.1,197.5" can therefore come only from sorting, not from the order
    // of keys or lines.
    const int article1 = ++nextKey, article2 = ++nextKey;
    // The long name has quotation marks around 197, which the text gathered into the header no
    // longer has.
    insert(QStringLiteral("DOC_KIND"),
           {QStringLiteral("DK_KEY_ID"), QStringLiteral("DK_GRP"), QStringLiteral("DK_CODE"), QStringLiteral("DK_SNAME"),
            QStringLiteral("DK_LNAME")},
           {article1, 5, QStringLiteral("197.5"), QStringLiteral("197.5"), QStringLiteral("Стаття \"197\" пункт 5")});
    insert(QStringLiteral("DOC_KIND"),
           {QStringLiteral("DK_KEY_ID"), QStringLiteral("DK_GRP"), QStringLiteral("DK_CODE"), QStringLiteral("DK_SNAME"),
            QStringLiteral("DK_LNAME")},
           {article2, 5, QStringLiteral("197.1"), QStringLiteral("197.1"), QStringLiteral("Стаття 197 пункт 1")});
    const QStringList own{QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"),
                          QStringLiteral("TT_VAT_VAL"), QStringLiteral("TT_VAT0_ARTICLE_ID")};
    // In the first case no line is taxed, so the document's rate becomes "-" and its VAT 0. In the
    // second the line of 5 at 100 is taxed at 20 %, which makes VAT 100, and the rate stays "+".
    const struct {
        const char* label;
        bool taxedLine;   // a line of 5 tables at 100 at the document's rate, besides the exempt ones
        const char* rate;
        double vat;
    } cases[] = {
        {"only exempt lines", false, "-", 0},
        {"a taxed line besides the exempt ones", true, "+", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto form = newNalog();
        form->show();
        fill(*form, c.taxedLine);
        // Two lines share one article and a third has another, so the header must name two
        // articles for three lines.
        addGoodsLine(*form, service, 1, 10, own, {-1, QStringLiteral("-"), 0.0, article1});
        addGoodsLine(*form, service, 1, 20, own, {-1, QStringLiteral("-"), 0.0, article1});
        addGoodsLine(*form, goods, 1, 30, own, {-1, QStringLiteral("-"), 0.0, article2});
        // "No" declines to see the article numbers but does not stop the save, and the articles
        // are written to the header all the same.
        answerInOrder({core::mrNo});
        ASSERT_TRUE(save(*form));
        EXPECT_EQ(*asked, QStringList{QStringLiteral("Податкова містить товари, звільнені від ПДВ. Показати номер статті?")});
        const int key = form->WrittenKey();
        EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_VAT0_ARTICLE_CODE"), key).toString(),
                  QStringLiteral("197.1,197.5"));
        EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_VAT0_ARTICLE_LNAME"), key).toString(),
                  QStringLiteral("Стаття 197 пункт 1,Стаття 197 пункт 5"));
        EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_VAT_RATE"), key).toString(),
                  QString::fromLatin1(c.rate));
        EXPECT_DOUBLE_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_VAT"), key).toDouble(), c.vat);
        // Saved again the articles are the same: no question, and the rate stays.
        auto again = openNalog(key);
        again->show();
        set(*again, QStringLiteral("N_NOTES"), QStringLiteral("ще раз"));
        answerInOrder({});
        EXPECT_TRUE(save(*again));
        EXPECT_TRUE(asked->isEmpty());
        EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_VAT_RATE"), key).toString(),
                  QString::fromLatin1(c.rate));
    }
}

TEST_F(TaxInvoiceTest, TheContractComesFromTheMasterContractOfTheWaybillUnlessOneIsFilled)
{
    // The contract is not linked to the tax invoice itself but to the waybill, as DOG to RASHOD.
    // The form is given the waybill alone and has to find the contract one step further up.
    const int dog = addDocument(QStringLiteral("DOG"), QStringLiteral("D_"),
                                {QStringLiteral("D_DDATE"), QStringLiteral("D_DOG_KIND_ID")},
                                {QDateTime(QDate(2025, 2, 1), QTime(0, 0)), contractKind});
    exec(QStringLiteral("UPDATE DOG SET D_NUMBER='Д-15' WHERE D_KEY_ID=%1").arg(dog));
    const int waybill = addDocument(QStringLiteral("RASHOD"), QStringLiteral("R_"));
    link(QStringLiteral("DOG"), dog, QStringLiteral("RASHOD"), waybill);
    auto form = newNalog(firmA);
    // Adding the link row is what sets off the search: the contract fields are filled in the
    // unsaved form, with no further call.
    TD2::AppendKeyRows(form->Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                       {QStringLiteral("RASHOD"), QStringLiteral("NALOG")}, QStringLiteral("TS_MASTER_ID"),
                       QString::number(waybill), false);
    data::MemDataSet& h = *form->Header();
    EXPECT_EQ(h.asString(QStringLiteral("N_DOG_NUMBER")), QStringLiteral("Д-15"));
    EXPECT_EQ(h.value(QStringLiteral("N_DOG_DDATE")).toDateTime().date(), QDate(2025, 2, 1));
    EXPECT_EQ(h.asInteger(QStringLiteral("N_DOG_KIND_ID")), contractKind);
    EXPECT_FALSE(h.asString(QStringLiteral("N_DOG_KIND")).isEmpty());
    // A filled number is kept when the links change, until the update button.
    exec(QStringLiteral("UPDATE DOG SET D_NUMBER='Д-16' WHERE D_KEY_ID=%1").arg(dog));
    set(*form, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("свій"));
    // The link is edited and posted with a value that stays the same, so the form is told of a
    // change while its masters remain what they were. The typed number must survive that.
    form->Links()->edit();
    form->Links()->setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("NALOG"));
    form->Links()->post();
    EXPECT_EQ(h.asString(QStringLiteral("N_DOG_NUMBER")), QStringLiteral("свій"));
    // The number in the database was changed to Д-16 meanwhile, so finding it here shows that the
    // button reads the contract anew and, unlike a change of links, replaces what the user typed.
    TD1::ExecuteAction(form->UpdateDogAction);
    EXPECT_EQ(h.asString(QStringLiteral("N_DOG_NUMBER")), QStringLiteral("Д-16"));
}

TEST_F(TaxInvoiceTest, AnAdjustmentSumsItsCorrectionsKeepsItsLinkKindAndHasANumberOfItsOwn)
{
    // The net of a correction is the quantity times the price correction, 5 x -10 = -50, or the
    // price times the quantity correction, 100 x -2 = -200.
    EXPECT_DOUBLE_EQ(sales::taxinvoice::CorrectionNet(100, 5, -10, 0), -50);
    EXPECT_DOUBLE_EQ(sales::taxinvoice::CorrectionNet(100, 5, 0, -2), -200);
    const int dog = addDocument(QStringLiteral("DOG"), QStringLiteral("D_"));
    auto original = newNalog();
    original->show();
    fill(*original);
    // The original gets a contract as its master so that the end of the test can tell two things
    // apart: the adjustment must inherit this link, and the original must keep it.
    TD2::AppendKeyRows(original->Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                       {QStringLiteral("DOG"), QStringLiteral("NALOG")}, QStringLiteral("TS_MASTER_ID"),
                       QString::number(dog), false);
    ASSERT_TRUE(save(*original));
    const int t = original->WrittenKey();
    const QString tNumber = column(QStringLiteral("NALOG"), QStringLiteral("N_NUMBER"), t).toString();

    sales::TListNalogForm list;
    list.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, settings);
    ASSERT_TRUE(list.LocateRecord(QStringLiteral("N_KEY_ID"), t));
    int adjustment = 0;
    // The adjustment opens as a modal window inside the action, so its checks run in this handler.
    // A window of another type is reported by name and rejected, for otherwise the test would end
    // with a key of 0 and no reason given.
    onModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TNalogForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        form->show();
        EXPECT_TRUE(form->IsAdjustment());
        EXPECT_TRUE(form->findChild<QTabWidget*>(QStringLiteral("PCParams"))
                        ->isTabVisible(form->findChild<QTabWidget*>(QStringLiteral("PCParams"))
                                           ->indexOf(form->findChild<QWidget*>(QStringLiteral("TSKoreg")))));
        data::MemDataSet& h = *form->Header();
        // The adjustment takes over the lines of the original but not its 600: until something is
        // corrected there is nothing to sum.
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("N_TOTAL")), 0);
        EXPECT_EQ(h.asString(QStringLiteral("N_K_ORDER_TEXT")),
                  QStringLiteral("№ ") + tNumber + QStringLiteral(" від ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(h.asInteger(QStringLiteral("N_DOC_KIND_ID")), -204);
        // Price 100, quantity 5, price correction -10: net -50.
        form->Goods()->first();
        form->Goods()->edit();
        form->Goods()->setValue(QStringLiteral("TT_KOREG_PRICE"), -10);
        form->Goods()->post();
        form->CalcTotals();
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("N_TOTAL_NET")), -50);
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("N_TOTAL")), -60);
        form->SaveBtnClick();
        adjustment = form->WrittenKey();
        return form->result();
    });
    EXPECT_TRUE(list.FindAction(QStringLiteral("NewKoregNalogAction"))->isEnabled());
    TD1::ExecuteAction(list.FindAction(QStringLiteral("NewKoregNalogAction")));
    ASSERT_GT(adjustment, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_IS_KOREG"), adjustment).toInt(), -1);
    // Its own number from the counter, not the corrected one's.
    EXPECT_NE(column(QStringLiteral("NALOG"), QStringLiteral("N_NUMBER"), adjustment).toString(), tNumber);
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_NUMBER"), adjustment).toString(), QStringLiteral("2"));
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), adjustment).toInt(), 2);
    // Linked to the contract and, as an adjustment, to the tax invoice it corrects; the
    // corrected one keeps its contract.
    EXPECT_EQ(links(adjustment), (QStringList{QStringLiteral("DOG %1 NALOG").arg(dog),
                                              QStringLiteral("NALOG %1 NALOG_KOREG").arg(t)}));
    EXPECT_EQ(links(t), QStringList{QStringLiteral("DOG %1 NALOG").arg(dog)});
    // The same link is followed from the other side, from the original down to its adjustments, by
    // the kind given as the last argument.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM GET_SLAVE('NALOG', :P1, 'NALOG_KOREG')"), {t}).toInt(), 1);
    // Saved again, the adjustment keeps both links and their kinds.
    onModal({});
    auto again = openNalog(adjustment);
    again->show();
    EXPECT_TRUE(again->IsAdjustment());
    // Both links have to be loaded with the form. If the save wrote them back from an incomplete
    // set, or with one common kind, the comparison below would show it.
    EXPECT_EQ(again->Links()->recordCount(), 2);
    set(*again, QStringLiteral("N_NOTES"), QStringLiteral("друге збереження"));
    ASSERT_TRUE(save(*again));
    EXPECT_EQ(links(adjustment), (QStringList{QStringLiteral("DOG %1 NALOG").arg(dog),
                                              QStringLiteral("NALOG %1 NALOG_KOREG").arg(t)}));
    // An adjustment cannot be adjusted.
    list.RefreshList(adjustment);
    // The list now stands on the adjustment, and the state of its actions depends on the current
    // row. The same action was enabled on the original above.
    list.UpdateActions();
    EXPECT_FALSE(list.FindAction(QStringLiteral("NewKoregNalogAction"))->isEnabled());
}

// A document made of an exported tax invoice (its adjustment, its copy) is a new document: it
// starts unexported and outside the unified register, as a new tax invoice does, so the
// accountant looking for what is not yet exported finds it; the original keeps its marks.
TEST_F(TaxInvoiceTest, ADocumentMadeOfAnExportedTaxInvoiceStartsUnexported)
{
    auto original = newNalog();
    original->show();
    fill(*original);
    ASSERT_TRUE(save(*original));
    const int t = original->WrittenKey();
    // The marks are set directly in the table, so the original counts as exported and registered
    // without an export being run.
    exec(QStringLiteral("UPDATE NALOG SET N_IS_EXPORTED=-1, N_ERPN=-1 WHERE N_KEY_ID=") + QString::number(t));
    td1->ReadTransaction().commitRetaining();
    sales::TListNalogForm list;
    list.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, settings);
    for (const char* action : {"NewKoregNalogAction", "CopyNalogAction"}) {
        SCOPED_TRACE(action);
        // The original is located again in every round, because the list may stand on the document
        // made in the round before.
        ASSERT_TRUE(list.LocateRecord(QStringLiteral("N_KEY_ID"), t));
        list.UpdateActions();
        int made = 0;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TNalogForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            form->show();
            // The marks are checked twice: here in the form before the save, and after it in the
            // table, so neither the copying nor the save may bring them back.
            EXPECT_EQ(form->Header()->asInteger(QStringLiteral("N_IS_EXPORTED")), 0);
            EXPECT_EQ(form->Header()->asInteger(QStringLiteral("N_ERPN")), 0);
            if (form->IsAdjustment()) {
                // An adjustment of something: a price correction of its line.
                form->Goods()->first();
                form->Goods()->edit();
                form->Goods()->setValue(QStringLiteral("TT_KOREG_PRICE"), -10);
                form->Goods()->post();
                form->CalcTotals();
            }
            form->SaveBtnClick();
            made = form->WrittenKey();
            return form->result();
        });
        ASSERT_TRUE(list.FindAction(QString::fromLatin1(action))->isEnabled());
        TD1::ExecuteAction(list.FindAction(QString::fromLatin1(action)));
        // The handler holds a reference to this round's own variable, so it is removed before the
        // round ends.
        onModal({});
        ASSERT_GT(made, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_IS_EXPORTED"), made).toInt(), 0);
        EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ERPN"), made).toInt(), 0);
    }
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_IS_EXPORTED"), t).toInt(), -1);
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ERPN"), t).toInt(), -1);
}

// A number another tax invoice or adjustment of the own firm carries is asked about, saying
// that the law wants it unique; No (the default) writes nothing, Yes saves. Numbered by the
// month's register, numbers begin anew every month, so only the month's own ones count.
TEST_F(TaxInvoiceTest, ANumberTakenIsAskedAboutForTheLawWantsItUnique)
{
    const QDate march(2025, 3, 4), april(2025, 4, 2);
    addNalog(QStringLiteral("5"), 5, march);
    // The text naming the corrected document is what makes this row an adjustment in the question:
    // for 6 the user is told of a "Розрахунок коригування", for 5 of a "Податкова накладна".
    addNalog(QStringLiteral("6"), 6, march, 101, QStringLiteral("N_K_ORDER_TEXT='№ 5 від 04.03.2025'"));
    // Gives a filled form with the wanted date and number. The date goes in before the number, for
    // with monthly auto-numbering a change of date gives the document a new number and would
    // overwrite the one under test. The messages are cleared last, so that what remains afterwards
    // comes from the save.
    const auto numbered = [this](const char* number, const QDate& date) {
        auto form = newNalog();
        form->show();
        fill(*form);
        set(*form, QStringLiteral("N_DDATE"), QDateTime(date, QTime(0, 0)));
        set(*form, QStringLiteral("N_NUMBER"), QString::fromLatin1(number));
        messages->clear();
        return form;
    };
    const QString law = QStringLiteral("\r\nНомер податкової накладної за законом повинен бути унікальним.\r\n"
                                       "Залишити цей номер і записати документ?");
    // The other 5 is from March and this one from April, but without monthly numbering the month
    // makes no difference and the question is asked.
    auto form = numbered("5", april);
    EXPECT_FALSE(save(*form));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Номер «5» вже має Податкова накладна № 5 від 04.03.2025.") + law});
    EXPECT_EQ(count(QStringLiteral("NALOG")), 2);
    messages->answer(core::mrYes);
    EXPECT_TRUE(save(*form));
    EXPECT_EQ(count(QStringLiteral("NALOG"), QStringLiteral("N_NUMBER='5'")), 2);

    // Takes back the "Yes" given above. Without this the next save would be confirmed and the 6
    // written, and the monthly case further down would then find an April 6.
    messages->answer(-1);
    auto adjusted = numbered("6", april);
    EXPECT_FALSE(save(*adjusted));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Номер «6» вже має Розрахунок коригування № 6 від 04.03.2025.") + law});

    settings.setValue(QStringLiteral("Податкова: щомісячна автонумерація"), QStringLiteral("-1"));
    // The April 6 was refused a moment ago, so the only 6 in the table is March's, and under
    // monthly numbering that one does not count.
    auto monthly = numbered("6", april);
    EXPECT_TRUE(save(*monthly)) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts().isEmpty()) << "March's 6 is no April number";
    // This 5 meets the one saved after "Yes" and dated 2 April. The message names that date and
    // not 4 March, which shows that the search kept to the month.
    auto sameMonth = numbered("5", april);
    EXPECT_FALSE(save(*sameMonth));
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Номер «5» вже має Податкова накладна № 5 від 02.04.2025.")));
}

TEST_F(TaxInvoiceTest, TransportLinesPrintOnlyAfterTheFirstOfJanuary2011)
{
    // Four lines, one of each kind and one with none, let a single document show which lines the
    // print statement lets through.
    const int key = addNalog(QStringLiteral("1"), 1, QDate(2011, 1, 1));
    GoodsTest::addLine(QStringLiteral("NALOG"), key, goods, 1, {QStringLiteral("TT_KIND")}, {QStringLiteral("tovar")});
    GoodsTest::addLine(QStringLiteral("NALOG"), key, goods, 1, {QStringLiteral("TT_KIND")}, {QStringLiteral("transport")});
    GoodsTest::addLine(QStringLiteral("NALOG"), key, goods, 1, {QStringLiteral("TT_KIND")}, {QStringLiteral("tara")});
    GoodsTest::addLine(QStringLiteral("NALOG"), key, goods, 1, {QStringLiteral("TT_KIND")}, {QVariant()});
    // The date goes into the building of the statement and the key into its parameter, so one
    // document can be printed as of two days. A line without a kind reads as an empty text, and
    // the sorting puts it first whatever order the rows come in.
    const auto kinds = [&](const QDate& date) {
        auto q = td1->NewQuery();
        q->setSql(sales::taxinvoice::PrintSql(date));
        q->setParam(QStringLiteral("N_KEY_ID"), key);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) out << q->field(QStringLiteral("TT_KIND")).asString().trimmed();
        out.sort();
        return out;
    };
    // The border itself does not count: transport is absent on 1 January 2011 and present from the
    // 2nd. The "tara" line is left out on both days, and a line without a kind is printed on both.
    EXPECT_EQ(kinds(QDate(2011, 1, 1)), (QStringList{QString(), QStringLiteral("tovar")}));
    EXPECT_EQ(kinds(QDate(2011, 1, 2)), (QStringList{QString(), QStringLiteral("tovar"), QStringLiteral("transport")}));
    EXPECT_EQ(sales::taxinvoice::PrintTable(true), QStringLiteral("NALOG_KOREG"));
}

TEST_F(TaxInvoiceTest, RenumberingGivesTheSelectedRowsNumbersByDateAndCreationAndAsksAgainForANonNumber)
{
    // The row with the smallest key has the latest date, and the two early ones share a date, so
    // neither the order of keys nor the date alone gives the expected result.
    const int late = addNalog(QStringLiteral("1"), 1, QDate(2025, 3, 3));
    const int early = addNalog(QStringLiteral("2"), 2, QDate(2025, 3, 1));
    const int earlyLater = addNalog(QStringLiteral("3"), 3, QDate(2025, 3, 1));
    // A creation time later by one day is what puts this row after the other one of 1 March.
    exec(QStringLiteral("UPDATE NALOG SET N_CRT_DDATE=N_CRT_DDATE+1 WHERE N_KEY_ID=%1").arg(earlyLater));
    sales::TListNalogForm list;
    list.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, settings);
    list.Panel()->SelectAllRows();
    // Cancel changes nothing; "abc" is refused and the question asked again.
    answerQueries({QString()});
    list.RenumberRows();
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), late).toInt(), 1);
    // The answers are taken in turn: "abc" brings the message and the question again, and 10 is
    // accepted. The rows then get 10 and 11 for 1 March in order of creation, and 12 for 3 March.
    answerQueries({QStringLiteral("abc"), QStringLiteral("10")});
    list.RenumberRows();
    EXPECT_EQ(queried->size(), 2);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Потрібно ввести число!"));
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), early).toInt(), 10);
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), earlyLater).toInt(), 11);
    EXPECT_EQ(column(QStringLiteral("NALOG"), QStringLiteral("N_ROW_ID"), late).toInt(), 12);
    // The answerer is set through a function of core and not held by the test, so it is taken away
    // here and does not answer questions elsewhere.
    core::setQueryAnswerer({});
}

// The list's table of actions, as the user sees them: caption and key.
TEST_F(TaxInvoiceTest, TheListCarriesItsActionsWithTheirCaptionsAndKeys)
{
    sales::TListNalogForm list;
    list.OpenList(QStringLiteral("Податкові: 101"), QStringLiteral("Податкові"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("N_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, settings);
    struct Row {
        const char* name;
        const char* caption;
        const char* key;
    };
    // Names and keys are plain ASCII and read with fromLatin1; the captions are Ukrainian and need
    // fromUtf8. The keys are compared as key sequences and not as text, so the way a shortcut is
    // spelled does not matter.
    const Row rows[] = {{"NewNalogAction", "Нова податкова", "Ctrl+N"},
                        {"CopyNalogAction", "Копія податкової", "Ctrl+D"},
                        {"TemplateNalogAction", "З шаблону", "Ctrl+T"},
                        {"EditNalogAction", "Редагувати податкову", "Ctrl+O"},
                        {"DeleteNalogAction", "Стерти податкову", "Ctrl+Del"},
                        {"PrintNalogAction", "Друк податкової", "Ctrl+P"},
                        {"MessageNalogAction", "Відправити по e-mail", "Ctrl+M"},
                        {"FirmNalogAction", "Картка фірми", "Ctrl+K"},
                        {"FindNalogAction", "Розширений пошук", "Ctrl+F"},
                        {"RefreshNalogAction", "Обновити", "Ctrl+R"},
                        {"HistoryNalogAction", "Історія", "Ctrl+H"},
                        {"NewKoregNalogAction", "Нова корегуюча на основі", "Ctrl+Alt+K"},
                        {"ExportNalogAction", "Експорт податкових", "Ctrl+E"}};
    for (const Row& r : rows) {
        QAction* a = list.FindAction(QString::fromLatin1(r.name));
        // The check is fatal because the pointer is used right after it; the name in the message
        // tells which row of the table has no action.
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.name;
    }
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Податкові"));
    EXPECT_EQ(list.WindowMenu()->title(), QStringLiteral("Податкові накладні"));
}

} // namespace
