// The purchase editor frame over a real database, through the incoming act, the write-off
// act and the opening balance: defaults, totals of the lines, numbering, copies with new
// keys, the required columns of each kind, the close question, the keyboard, a concurrent
// change answered No, a failed write, and the notes of the stock entries.
#include "PurchaseFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "documents/purchase/stock/StockNotes.h"
#include "framework/dm2/ClientDS.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>

using purchase::TActInForm;
using purchase::TActSpisForm;
using purchase::TOstatInForm;

namespace {

// Drives the purchase editor forms the way a user would and then checks both the form and the rows
// it stored. A test usually creates or opens a form, shows it, changes its header, goods lines or
// links, saves, and uses WrittenKey() to read the document back with act(), docValue() or lines().
// Questions the editor asks are answered through the shared messages object, which also collects
// their texts; the reply has to be set before the action that asks. Rights, settings and own firm
// data are changed in the same way, ahead of the step that reads them.
class PurchaseEditorTest : public testsupport::PurchaseTest {
protected:
    // Reads the column from the ACTIN table and not from a form, so it shows what was really
    // stored.
    QVariant act(int key, const char* column)
    {
        return docValue(QStringLiteral("ACTIN"), QStringLiteral("AIN_KEY_ID"), key, QString::fromLatin1(column));
    }
    // The row has to be in edit state before a value is set. Nothing is posted here, so the change
    // is still pending when the test goes on, as it is after typing in a field.
    static void set(purchase::TPurchaseDocForm& form, const QString& field, const QVariant& v)
    {
        purchase::EditCurrentRow(*form.Header());
        form.Header()->setValue(field, v);
    }
};

TEST_F(PurchaseEditorTest, ANewIncomingActTotalsItsLinesAtTwentyPercentAndIsSavedWithThem)
{
    auto form = newDocument<TActInForm>(firmA);
    form->show();
    data::MemDataSet& h = *form->Header();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(h.value(QStringLiteral("AIN_DDATE")).toDateTime().date(), today);
    EXPECT_EQ(h.value(QStringLiteral("AIN_REPORT_DDATE")).toDateTime().date(), today);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("AIN_VAT_VAL")), 20);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("AIN_NR_VAL")), 0);
    EXPECT_EQ(h.asString(QStringLiteral("AIN_VAT_RATE")), QStringLiteral("+"));
    EXPECT_EQ(h.asInteger(QStringLiteral("AIN_MF_ID")), 101);
    EXPECT_EQ(h.asInteger(QStringLiteral("AIN_MF_ACC_ID")), account);
    // -1 is the set state of the flag, so a new act starts as active.
    EXPECT_EQ(h.asInteger(QStringLiteral("AIN_ACTIVE")), -1);
    // The supplier's number is typed: no counter is touched.
    EXPECT_EQ(count(QStringLiteral("DOC_NUM")), 0);

    addLine(*form, goods, 1, 10);
    addLine(*form, service, 1, 10);
    // Two lines of 1 x 10 give a net sum of 20; 20 percent adds 4, which makes 24. The stored
    // AIN_TOTAL_NET, AIN_VAT and AIN_TOTAL below are the same three figures.
    EXPECT_DOUBLE_EQ(form->CalcTotals(), 24);
    // The expected text is built with the program's own formatter, so the check holds whatever
    // separators the locale uses.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("NetDBText"))->text(), core::FormatFloat(QStringLiteral("#,##0.00"), 20));
    // An assertion that stops the test, because without a saved document the key and the reads
    // after it mean nothing.
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    ASSERT_GT(key, 0);
    EXPECT_DOUBLE_EQ(act(key, "AIN_TOTAL").toDouble(), 24);
    EXPECT_DOUBLE_EQ(act(key, "AIN_TOTAL_NET").toDouble(), 20);
    EXPECT_DOUBLE_EQ(act(key, "AIN_VAT").toDouble(), 4);
    EXPECT_EQ(act(key, "AIN_NUMBER").toString(), QStringLiteral("П-17"));
    EXPECT_EQ(act(key, "AIN_USERNAME").toString(), QStringLiteral("Оксана"));
    // In each line the last three figures belong together: 10 net, 2 tax and 12 in all.
    EXPECT_EQ(lines(QStringLiteral("ACTIN"), key),
              (QStringList{QStringLiteral("Папір 1 10 10 2 12"), QStringLiteral("Ремонт 1 10 10 2 12")}));
    // Read back: the same, and nothing counts as changed.
    auto again = openDocument<TActInForm>(key);
    again->show();
    EXPECT_EQ(again->Goods()->recordCount(), 2);
    EXPECT_DOUBLE_EQ(again->Header()->asFloat(QStringLiteral("AIN_TOTAL")), 24);
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("KeyLabel"))->text(), QStringLiteral("Код: ") + QString::number(key));
    // Loading and showing recalculates or fills fields at most to the values already stored;
    // otherwise the user would be asked to save a document he only looked at.
    EXPECT_FALSE(again->Session()->HasChanges());
}

TEST_F(PurchaseEditorTest, ACopyGetsNewKeysForItselfItsLinesAndLinksTodaysDateAndTheCurrentOwnFirm)
{
    // Any day clearly in the past will do: the copy must take today's date, and the source must
    // keep this one.
    const QDate old(2024, 5, 6);
    auto source = newDocument<TActInForm>(firmA);
    source->show();
    addLine(*source, goods, 2, 10);
    addLine(*source, service, 1, 10);
    // The link is given only its master side. The slave side, ACTIN and the key of the act, is
    // filled in by the save, as the counts further down show.
    purchase::EditCurrentRow(*source->Links());
    source->Links()->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("SCHETIN"));
    source->Links()->setValue(QStringLiteral("TS_MASTER_ID"), 77);
    // The link row is posted here, so it is complete before the save collects the changes.
    source->Links()->post();
    set(*source, QStringLiteral("AIN_DDATE"), QDateTime(old, QTime(0, 0)));
    ASSERT_TRUE(save(*source));
    const int sourceKey = source->WrittenKey();
    // The own firm is changed behind the form's back after the save. The copy then has to return
    // to the current firm 101 instead of inheriting 102 from its source.
    exec(QStringLiteral("UPDATE ACTIN SET AIN_MF_ID=102 WHERE AIN_KEY_ID=%1").arg(sourceKey));
    // LIST joins the line keys into one value. Comparing it again at the end proves that the copy
    // did not take over or renumber the lines of the source.
    const QVariant sourceLineKeys = value(QStringLiteral("SELECT LIST(TT_KEY_ID) FROM DOC_TOVAR WHERE TT_DOC_ID=:P1"),
                                          {sourceKey});

    auto copy = openDocument<TActInForm>(sourceKey);
    // A copy starts as the opened source and is turned into a new document before it is shown;
    // passing true keeps the contents, such as the counterparty and the lines.
    copy->InitNewDocument(true);
    copy->show();
    EXPECT_EQ(copy->Header()->value(QStringLiteral("AIN_DDATE")).toDateTime().date(), QDate::currentDate());
    EXPECT_EQ(copy->Header()->asInteger(QStringLiteral("AIN_MF_ID")), 101);
    EXPECT_EQ(copy->Header()->asInteger(QStringLiteral("AIN_F_ID")), firmA);
    ASSERT_TRUE(save(*copy));
    const int copyKey = copy->WrittenKey();
    EXPECT_NE(copyKey, sourceKey);
    QStringList copied = lines(QStringLiteral("ACTIN"), copyKey), original = lines(QStringLiteral("ACTIN"), sourceKey);
    // The line texts hold no keys, so equal lists mean equal contents. The size check after it
    // excludes two empty lists.
    EXPECT_EQ(copied, original);
    EXPECT_EQ(copied.size(), 2);
    // Two lines of the source and two of the copy. Had the keys been reused, the copy would have
    // replaced lines or failed to insert them.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ACTIN'")), 4);
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='SCHETIN' AND TS_MASTER_ID=77 AND "
                                                                "TS_SLAVE_TABLE='ACTIN'")),
              2);
    // Of the two links to invoice 77, exactly one belongs to the copy.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_ID=%1").arg(copyKey)), 1);
    // The source keeps its own lines, link, date and own firm.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(TT_KEY_ID) FROM DOC_TOVAR WHERE TT_DOC_ID=:P1"), {sourceKey}),
              sourceLineKeys);
    EXPECT_EQ(act(sourceKey, "AIN_DDATE").toDateTime().date(), old);
    EXPECT_EQ(act(sourceKey, "AIN_MF_ID").toInt(), 102);
    EXPECT_EQ(act(copyKey, "AIN_MF_ID").toInt(), 101);
}

TEST_F(PurchaseEditorTest, EachKindRefusesItsOwnEmptyRequiredColumnsAndWritesNothing)
{
    // An act without a template (of two the user has not chosen); an opening balance of
    // total 0; a write-off of total 0 is kept.
    insert(QStringLiteral("SHABLON"),
           {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"),
            QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
           {++nextKey, 101, QStringLiteral("Вхідні акти"), QStringLiteral("Другий"), 0, 0});
    {
        // The second argument keeps the fixture from choosing a template, which is the one thing
        // missing in this act.
        auto form = newDocument<TActInForm>(firmA, false);
        form->show();
        addLine(*form, goods, 1, 10);
        EXPECT_FALSE(save(*form));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(count(QStringLiteral("ACTIN")), 0);
    }
    {
        auto form = newDocument<TOstatInForm>(firmA);
        form->show();
        EXPECT_DOUBLE_EQ(form->CalcTotals(), 0);
        // Cleared so that text 0 below is the first message of this save and not of an earlier
        // step.
        messages->clear();
        EXPECT_FALSE(save(*form));
        EXPECT_EQ(count(QStringLiteral("OSTATIN")), 0);
        // The total is the lines': a goods line is what is missing, and the lines get the focus.
        EXPECT_TRUE(messages->texts().value(0).contains(QStringLiteral("додайте хоча б один рядок товару")))
            << messages->texts().join(u'|').toStdString();
        // The goods panel contains several controls, so the check asks only that the focus lies
        // somewhere inside it.
        EXPECT_TRUE(form->GoodsPanel()->isAncestorOf(form->focusWidget()));
        // The same form is used again: a refused save must leave it able to accept a line and be
        // saved.
        addLine(*form, goods, 3, 10);
        EXPECT_TRUE(save(*form));
        EXPECT_EQ(count(QStringLiteral("OSTATIN")), 1);
    }
    {
        auto form = newDocument<TActSpisForm>(firmA);
        form->show();
        // No line was added, so the total is 0, which the opening balance above refuses and the
        // write-off accepts.
        EXPECT_TRUE(save(*form));
        EXPECT_EQ(count(QStringLiteral("ACTSPIS"), QStringLiteral("AS_TOTAL=0")), 1);
    }
    // Without the counterparty none is saved.
    auto noFirm = newDocument<TActSpisForm>();
    noFirm->show();
    EXPECT_FALSE(save(*noFirm));
    // The one row is the write-off of total 0 from the block above; the refused save has added
    // none.
    EXPECT_EQ(count(QStringLiteral("ACTSPIS")), 1);
}

TEST_F(PurchaseEditorTest, AUserWithoutTheWriteRightIsToldAndKeepsHisEdits)
{
    auto form = newDocument<TActSpisForm>(firmA);
    form->show();
    addLine(*form, goods, 1, 10);
    // The user changes after the form is open and a line is in it, so the refusal has to come from
    // a check made at the save.
    loginWithRights({core::RightToken(QStringLiteral("ACTSPIS"), true), QString(), QString(), QString(), QString()});
    EXPECT_FALSE(save(*form));
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")));
    EXPECT_EQ(form->Goods()->recordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("ACTSPIS")), 0);
}

TEST_F(PurchaseEditorTest, StockEntriesAreNumberedByTheirSettingAndTakeTheOwnFirmsRates)
{
    // Rates other than the usual 20, 0 and + are stored first, so fixed defaults in the form could
    // not pass for values read from the own firm.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_VAT_VAL=7, M_NR_VAL=1, M_VAT_RATE='0' WHERE M_KEY_ID=101"));
    const struct {
        const char* setting;
        const char* method;
        const char* master;   // the counter's master, or none
        // Both counting methods start at 1 because they count under different masters, MY_FIRM and
        // JUR_FIRM. Method 2 gives no number and leaves it to the user.
        const char* number;
    } cases[] = {{"Акт списання: метод нумерації", "0", "MY_FIRM", "1"},
                 {"Акт списання: метод нумерації", "1", "JUR_FIRM", "1"},
                 {"Акт списання: метод нумерації", "2", nullptr, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The setting must be in place before the form is created, since the number is assigned at
        // that moment.
        settings.setValue(QString::fromUtf8(c.setting), QString::fromLatin1(c.method));
        auto form = newDocument<TActSpisForm>(firmA);
        EXPECT_EQ(form->Header()->asString(QStringLiteral("AS_NUMBER")), QString::fromLatin1(c.number));
        EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("AS_VAT_VAL")), 7);
        EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("AS_NR_VAL")), 1);
        EXPECT_EQ(form->Header()->asString(QStringLiteral("AS_VAT_RATE")), QStringLiteral("0"));
        if (c.master)
            EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_MASTER_TABLE='%1' AND DN_DOC_TABLE='ACTSPIS'")
                                                           .arg(QString::fromLatin1(c.master))),
                      1);
        else {
            // No number: the save points at the number box.
            form->show();
            EXPECT_FALSE(save(*form));
            // Stops the test if nothing has the focus, as the next line dereferences the pointer.
            ASSERT_NE(form->focusWidget(), nullptr);
            EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("NumberDBE"));
        }
    }
    // The opening balance counts apart from the write-off act.
    auto balance = newDocument<TOstatInForm>(firmA);
    // The write-offs above have already used their counter, yet this number is 1 again.
    EXPECT_EQ(balance->Header()->asString(QStringLiteral("OIN_NUMBER")), QStringLiteral("1"));
    auto next = newDocument<TOstatInForm>(firmA);
    // The first balance is still open and unsaved, so the number 2 shows that a counter moves when
    // a form is created and not when it is saved.
    EXPECT_EQ(next->Header()->asString(QStringLiteral("OIN_NUMBER")), QStringLiteral("2"));
}

TEST_F(PurchaseEditorTest, TheNotesShowTheGoodsListButKeepWhatTheUserWrote)
{
    const int boxed = addGoods(QStringLiteral("A"), 1, {QStringLiteral("TV_UNIT")}, {QStringLiteral("U")});
    const int other = addGoods(QStringLiteral("B"), 1);
    auto form = newDocument<TActSpisForm>(firmA);
    form->show();
    addLine(*form, boxed, 5, 1);
    addLine(*form, other, 0, 1);
    // A line with a quantity gives name, quantity and unit; a quantity of 0 leaves the name alone.
    // Lines are joined with a semicolon: 5 of A and 0 of B make "A - 5 U; B".
    EXPECT_EQ(form->Header()->asString(QStringLiteral("AS_NOTES")), QStringLiteral("A - 5 U; B"));
    // Typed notes are the user's: a later recalculation leaves them.
    set(*form, QStringLiteral("AS_NOTES"), QStringLiteral("Зіпсовано при перевезенні"));
    addLine(*form, goods, 1, 10);
    set(*form, QStringLiteral("AS_VAT_VAL"), 7);
    // Both the new line and the changed rate call for a recalculation, and neither may replace the
    // typed text.
    form->CalcTotals();
    EXPECT_EQ(form->Header()->asString(QStringLiteral("AS_NOTES")), QStringLiteral("Зіпсовано при перевезенні"));
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(docValue(QStringLiteral("ACTSPIS"), QStringLiteral("AS_KEY_ID"), form->WrittenKey(),
                       QStringLiteral("AS_NOTES"))
                  .toString(),
              QStringLiteral("Зіпсовано при перевезенні"));

    // Notes emptied by the user follow the goods again; stored goods notes keep following.
    auto balance = newDocument<TOstatInForm>(firmA);
    balance->show();
    addLine(*balance, boxed, 2, 1);
    EXPECT_EQ(balance->Header()->asString(QStringLiteral("OIN_NOTES")), QStringLiteral("A - 2 U"));
    ASSERT_TRUE(save(*balance));
    // After reopening, the editor has to recognise the stored notes as its own goods list. They
    // match the text built from the loaded lines, so the added line extends them.
    auto reopened = openDocument<TOstatInForm>(balance->WrittenKey());
    reopened->show();
    addLine(*reopened, other, 3, 1);
    EXPECT_EQ(reopened->Header()->asString(QStringLiteral("OIN_NOTES")), QStringLiteral("A - 2 U; B - 3 шт."));

    // The rule by itself.
    EXPECT_EQ(purchase::StockNotesAfterRecalc(QString(), QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("y"));
    // The arguments are the notes as they stand, the goods text before the recalculation and the
    // one after it. Empty notes, or notes equal to the old goods text, take the new one; a line
    // break at the end, as in "x\n", does not count as a difference.
    EXPECT_EQ(purchase::StockNotesAfterRecalc(QStringLiteral("x\n"), QStringLiteral("x"), QStringLiteral("y")),
              QStringLiteral("y"));
    // These notes differ from the old goods text, so they belong to the user and are returned
    // unchanged.
    EXPECT_EQ(purchase::StockNotesAfterRecalc(QStringLiteral("мої"), QStringLiteral("x"), QStringLiteral("y")),
              QStringLiteral("мої"));
}

TEST_F(PurchaseEditorTest, AConcurrentChangeAnsweredNoKeepsTheEditsInTheOpenEditorAndReportsNoSuccess)
{
    auto form = newDocument<TActInForm>(firmA);
    form->show();
    addLine(*form, goods, 1, 10);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();

    // The editor has to load the act before the update below; opened later, it would already hold
    // the other user's version and there would be no conflict.
    auto editor = openDocument<TActInForm>(key);
    editor->show();
    // The user name is changed along with the notes because the question quotes the name stored in
    // the row.
    exec(QStringLiteral("UPDATE ACTIN SET AIN_NOTES='Інший', AIN_USERNAME='Петро' WHERE AIN_KEY_ID=%1").arg(key));
    set(*editor, QStringLiteral("AIN_ORDER_TEXT"), QStringLiteral("Замовлення 5"));
    messages->clear();
    messages->answer(core::mrNo);
    EXPECT_FALSE(save(*editor));
    EXPECT_TRUE(messages->texts().contains(
        QStringLiteral("Під час роботи інформація про цей запис була змінена користувачем: Петро\r\nЗберегти все одно?")));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(editor->Header()->asString(QStringLiteral("AIN_ORDER_TEXT")), QStringLiteral("Замовлення 5"));
    // A null here and the other user's notes on the next line show that answering No wrote no part
    // of the edits.
    EXPECT_TRUE(act(key, "AIN_ORDER_TEXT").isNull());
    EXPECT_EQ(act(key, "AIN_NOTES").toString(), QStringLiteral("Інший"));
    // WrittenKey() stays 0 after a refused save, so a caller cannot take the document for written.
    EXPECT_EQ(editor->WrittenKey(), 0);
    // The write transaction is over: a later save starts clean, and Yes writes.
    messages->answer(core::mrYes);
    EXPECT_TRUE(save(*editor));
    EXPECT_EQ(act(key, "AIN_ORDER_TEXT").toString(), QStringLiteral("Замовлення 5"));
}

TEST_F(PurchaseEditorTest, ADatabaseErrorInTheGoodsLinesLeavesNeitherHeaderNorLines)
{
    // The exception has to exist before the trigger that raises it can be created.
    exec(QStringLiteral("CREATE EXCEPTION PURCHASE_TEST_REFUSED 'Рядок відхилено'"));
    // Only the service line is refused, and it is the second one, so the failure comes when other
    // parts of the document may already have been sent to the database.
    exec(QStringLiteral("CREATE TRIGGER PURCHASE_TEST_LINES FOR DOC_TOVAR BEFORE INSERT AS BEGIN IF (NEW.TT_SNAME = "
                        "'Ремонт') THEN EXCEPTION PURCHASE_TEST_REFUSED; END"));
    auto form = newDocument<TActInForm>(firmA);
    form->show();
    addLine(*form, goods, 1, 10);
    addLine(*form, service, 1, 10);
    messages->clear();
    EXPECT_FALSE(save(*form));
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    // Zero rows in both tables mean that header and lines share one transaction, which is rolled
    // back as a whole.
    EXPECT_EQ(count(QStringLiteral("ACTIN")), 0);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ACTIN'")), 0);
    // The editor stays with the user's lines; corrected, the save goes through.
    EXPECT_TRUE(form->isVisible());
    // Both lines are still in the form's own data set, so the user does not have to type them
    // again.
    EXPECT_EQ(form->Goods()->recordCount(), 2);
    exec(QStringLiteral("DROP TRIGGER PURCHASE_TEST_LINES"));
    // The failed attempt must not leave keys or row states behind that spoil the next one: now one
    // header and two lines are expected.
    EXPECT_TRUE(save(*form));
    EXPECT_EQ(count(QStringLiteral("ACTIN")), 1);
    EXPECT_EQ(lines(QStringLiteral("ACTIN"), form->WrittenKey()).size(), 2);
}

TEST_F(PurchaseEditorTest, ClosingAsksOnlyAboutChangesAndTheKeyboardSavesWithCtrlEnterAlone)
{
    auto form = newDocument<TActSpisForm>(firmA);
    form->show();
    addLine(*form, goods, 1, 10);
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();

    auto unchanged = openDocument<TActSpisForm>(key);
    unchanged->show();
    messages->clear();
    // Nothing was edited since the act was opened, so the form closes as rejected without putting
    // a question.
    unchanged->CloseWithoutSaveBtnClick();
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(unchanged->result(), QDialog::Rejected);

    auto changed = openDocument<TActSpisForm>(key);
    changed->show();
    set(*changed, QStringLiteral("AS_REASON"), QStringLiteral("Бій"));
    // Cancel means neither save nor discard: the form stays open with its change, which the key
    // presses below then use.
    messages->answer(core::mrCancel);
    changed->CloseWithoutSaveBtnClick();
    EXPECT_TRUE(messages->texts().contains(QStringLiteral("В документ були внесені зміни !\n\rЗаписати?")));
    EXPECT_TRUE(changed->isVisible());
    // Ctrl+Shift+Enter does nothing; Ctrl+Enter saves and closes.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    // sendEvent() delivers the key press before it returns, so the result can be checked on the
    // next line without an event loop.
    QApplication::sendEvent(changed.get(), &shifted);
    EXPECT_TRUE(changed->isVisible());
    // The form staying visible is not enough; the database is read as well, to show that the
    // combination did not save quietly.
    EXPECT_TRUE(docValue(QStringLiteral("ACTSPIS"), QStringLiteral("AS_KEY_ID"), key, QStringLiteral("AS_REASON")).isNull());
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(changed.get(), &ctrl);
    // Accepted sets this close apart from the one without saving, which ends as Rejected.
    EXPECT_EQ(changed->result(), QDialog::Accepted);
    EXPECT_EQ(docValue(QStringLiteral("ACTSPIS"), QStringLiteral("AS_KEY_ID"), key, QStringLiteral("AS_REASON")).toString(),
              QStringLiteral("Бій"));
    // The write-off act shows its reason page, the opening balance has none.
    auto balance = newDocument<TOstatInForm>(firmA);
    EXPECT_EQ(balance->findChild<QTabWidget*>(QStringLiteral("PCParams"))->count(), 3);
    // The saved form is closed by now, but the object is still held by the test, so its pages can
    // be counted.
    EXPECT_EQ(changed->findChild<QTabWidget*>(QStringLiteral("PCParams"))->count(), 4);
}

} // namespace
