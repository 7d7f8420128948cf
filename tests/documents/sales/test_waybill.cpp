// The waybill over a real database: its terms from the settings, a new waybill saved, read
// back and listed, a numbering that gives no number, the paper status, the documents made
// from a waybill and from an invoice, and the FIFO filling handed each waybill's own date.
#include "SalesDocsFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/ListRashodForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "exchange/export/ExportRegistration.h"
#include "framework/dm2/ClientDS.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "reports/stock/TovarFifo.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>

using sales::TListRashodForm;
using sales::TRashodForm;

namespace {

// Runs the waybill editor and its list against a real database, mostly by saving documents through
// the form and then reading the rows back with SQL. The fixture adds a helper that saves a waybill
// and returns its key, one that opens the list over the saved rows, and one that answers the modal
// windows met when a document is made from another. Tests of list actions follow one order: save,
// open the list, locate the row, update the actions, execute one. Settings, the modal handler and
// the registered FIFO filler outlast a single step, so tests set them before the action and some
// clear them afterwards.
class WaybillTest : public testsupport::SalesDocsTest {
protected:
    // Each line is ten at 100, so a one-line waybill totals 1200 with 20% VAT, the figure the
    // callers check. A failed save is reported but does not stop the helper: the key is returned
    // all the same.
    int saveWaybill(int firm, int lines = 1)
    {
        auto form = newRashod(firm);
        form->show();
        set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
        for (int i = 0; i < lines; ++i) addGoodsLine(*form, goods, 10, 100);
        EXPECT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        return form->WrittenKey();
    }
    // The two lists of four go together by position: period 1, documents from 01.01.2000, and the
    // tree of types of the same period and category. The early start date lets in both today's
    // waybills and those a test moves to another day in 2025.
    std::unique_ptr<TListRashodForm> openPeriodList()
    {
        auto list = std::make_unique<TListRashodForm>();
        list->OpenList(QStringLiteral("Видаткові: 1"), QStringLiteral("Видаткові"),
                       {QStringLiteral("M_PERIOD_ID"), QStringLiteral("R_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                        QStringLiteral("TP_CATEGORY")},
                       {QStringLiteral("1"), QStringLiteral("01.01.2000"), QStringLiteral("1"), QStringLiteral("RashodType")},
                       {}, {}, settings);
        return list;
    }
    // What the amount dialog showed last: its caption and its rows as "description: value".
    QString sumCaption;
    QStringList sumRows;
    // The amount dialog answered with its row (or an own sum), then the editor of the new
    // document given to work and saved.
    template <typename Form>
    void makeWith(int row, const QString& ownSum, std::function<void(Form&)> work, int* written)
    {
        // One handler serves both windows of the operation, which come one after the other: first
        // the choice of the sum, then the editor of the new document. It copies its arguments but
        // writes the key through the pointer, so the caller's variable must live until the action
        // has run. It also stays installed after that, until another handler or an empty one
        // replaces it.
        onModal([=, this](QDialog& dialog) {
            if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
                sumCaption = sum->windowTitle();
                // Cleared so that the rows kept are those of the last dialog and do not pile up
                // over several runs.
                sumRows.clear();
                for (int r = 0; r < sum->Grid()->rowCount(); ++r)
                    sumRows << sum->Grid()->item(r, 0)->text() + QStringLiteral(": ") + sum->Grid()->item(r, 1)->text();
                // The row comes first and the own sum after it. An empty own sum leaves the row's
                // sum in force, while a filled one, such as 720 of an invoice of 1440, takes its
                // place.
                sum->SelectRow(row);
                sum->CustomSumEdit()->setText(ownSum);
                return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            auto* form = qobject_cast<Form*>(&dialog);
            if (!form) {
                // The handler returns a value, so a fatal assertion cannot be used here; the
                // failure is recorded and the window rejected, which ends its modal run.
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            form->show();
            work(*form);
            // Saved only after the test's work on the form, since that is where the template and
            // other fields of the new document are filled in.
            form->SaveBtnClick();
            *written = form->WrittenKey();
            return form->result();
        });
    }
};

// A new waybill left as it came, or emptied again of the line added to it, closes with Esc
// without the question: what the program filled in is none of the user's changes. A line
// left in it is asked about.
TEST_F(WaybillTest, ANewWaybillUntouchedOrEmptiedAgainClosesWithEscWithoutTheQuestion)
{
    // The last column is the number of messages expected on Esc: none for the first two cases, one
    // question when a line remains.
    struct Case {
        const char* what;
        bool addLine;
        bool deleteLine;
        int asked;
    } cases[] = {
        {"untouched", false, false, 0},
        {"a line added and deleted", true, true, 0},
        {"a line left", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = newRashod();
        form->show();
        // There is a focused widget only while the application has an active window, and the key
        // press below is meant for that widget.
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
        if (c.addLine) addGoodsLine(*form, goods, 2, 150);
        // Deletes through the form's own action, as a user would, and not by removing the row from
        // the data set behind it.
        if (c.deleteLine) testsupport::findAction(form.get(), QStringLiteral("DeleteTovarAction"))->trigger();
        messages->clear();
        // The answer is prepared before the key is pressed, as the question comes up while Esc is
        // being handled. No means the waybill is dropped, so the window closes and the table stays
        // empty in all three cases.
        messages->answer(core::mrNo);
        // Esc goes to the widget that has the focus, as from a keyboard; the form itself gets it
        // only if nothing is focused.
        testsupport::pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(messages->texts().size(), c.asked) << messages->texts().join(u'|').toStdString();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(count(QStringLiteral("RASHOD")), 0);
    }
}

TEST_F(WaybillTest, TheTermsOfSaleComeFromTheSettingsAndASingleOneIsTheWaybills)
{
    // The starting settings hold one term, so there is nothing to choose and the new waybill
    // already carries it.
    auto single = newRashod();
    EXPECT_EQ(single->TermsList(), QStringList{QStringLiteral("Попередня оплата")});
    EXPECT_EQ(single->Header()->asString(QStringLiteral("R_TERMS")), QStringLiteral("Попередня оплата"));
    // The same three terms in the two ways they may be stored, parted by three slashes or by line
    // breaks. Both must give a list of three, and with several to choose from the field is left
    // null for the user.
    for (const char* stored : {"Попередня оплата///Після відвантаження///Консигнація",
                               "Попередня оплата\nПісля відвантаження\nКонсигнація"}) {
        // Set before the form is created, because the terms are checked on a new waybill straight
        // after its creation.
        settings.setValue(QStringLiteral("Видаткова: умови продажу"), QString::fromUtf8(stored));
        auto three = newRashod();
        EXPECT_EQ(three->TermsList().size(), 3) << stored;
        EXPECT_TRUE(three->Header()->isNull(QStringLiteral("R_TERMS"))) << stored;
    }
}

TEST_F(WaybillTest, ANewWaybillIsSavedReadBackUnchangedAndListed)
{
    const int key = saveWaybill(firmA);
    // Fatal, as the reads that follow all look the waybill up by this key.
    ASSERT_GT(key, 0);
    EXPECT_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_NUMBER"), key).toString(), QStringLiteral("1"));
    // Ten at 100 are 1000, and 20% VAT makes it 1200.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_TOTAL"), key).toDouble(), 1200);
    EXPECT_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_DOV_DATE"), key).toDateTime().date(), QDate::currentDate());
    EXPECT_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_IMPORTANCE"), key).toInt(), 100);
    EXPECT_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_MASTER_USER"), key).toInt(), 7);
    auto again = openRashod(key);
    again->show();
    // Showing a stored waybill fills controls and may recalculate; none of that may count as a
    // change, or closing it untouched would ask about saving.
    EXPECT_FALSE(again->Session()->HasChanges());
    auto list = openPeriodList();
    // No row is located first: the list has just this waybill, so it must be the current one.
    EXPECT_EQ(list->CurrentKey(), key);
    EXPECT_EQ(list->Panel()->Columns().size(), 18);
    ASSERT_NE(list->TypeTree(), nullptr);
}

// Under stock control («Контроль загальних залишків» of the own firm with the setting that
// forbids issuing what is not in stock) a waybill takes no more than the stock holds: one
// past it is refused at its save, naming the goods and what there is, and nothing of it is
// written; one within it is saved. Without the control the stock is not asked.
TEST_F(WaybillTest, UnderStockControlAWaybillPastTheStockIsRefusedAndOneWithinItSaved)
{
    // The ban in the settings and the firm's own flag are both switched on; the end of the test
    // turns off only the flag, and that alone lifts the control.
    settings.setValue(QStringLiteral("Товари: заборонити видачу склад 0"), QStringLiteral("-1"));
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SKLADALL_CONTROL=-1 WHERE M_KEY_ID=101"));
    // A receipt of two is the only source of stock, and the assertion below makes sure the count
    // starts from exactly 2.
    const int receipt = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    GoodsTest::addLine(QStringLiteral("PRIHODIN"), receipt, goods, 2);
    td1->ReadTransaction().commitRetaining();
    ASSERT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 2);
    // The cases share one stock and depend on their order. The refused 3 leaves the 2 untouched
    // and lacks 3 - 2 = 1; the saved 2 bring it to 0; the last 1 then lacks 1 - 0 = 1.
    const struct {
        const char* title;
        double quantity;
        bool saved;
        const char* told;   // the refusal, or nothing
    } cases[] = {
        {"more than there is", 3, false, "«Стіл»: на складі 2, вільно від резервів 2, не вистачає 1."},
        {"all there is", 2, true, nullptr},
        {"one more when nothing is left", 1, false, "«Стіл»: на складі 0, вільно від резервів 0, не вистачає 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        messages->clear();
        // Counted anew in each case, since the second one adds a waybill; the table must then grow
        // by one on a save and by nothing on a refusal.
        const int before = count(QStringLiteral("RASHOD"));
        auto form = newRashod(firmA);
        form->show();
        set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
        addGoodsLine(*form, goods, c.quantity, 100);
        EXPECT_EQ(save(*form), c.saved) << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(count(QStringLiteral("RASHOD")), before + (c.saved ? 1 : 0));
        if (c.told) {
            // Exactly one message, checked fatally because the next line reads the first of them.
            ASSERT_EQ(messages->texts().size(), 1);
            EXPECT_EQ(messages->texts().constFirst(),
                      QStringLiteral("Товару не вистачає на загальному складі:\r\n") + QString::fromUtf8(c.told) +
                          QStringLiteral("\r\nДокумент не записано."));
            // The editor stays open with its line, for the user to change.
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->Goods()->recordCount(), 1);
        }
        td1->ReadTransaction().commitRetaining();
        // Holds after saved and refused cases alike: under control the stock must not go below
        // zero.
        EXPECT_GE(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 0);
    }
    // A refused waybill corrected to what there is, before its editor closes, is saved.
    exec(QStringLiteral("UPDATE DOC_TOVAR SET TT_NUMBER=3 WHERE TT_DOC_TABLE='PRIHODIN' AND TT_DOC_ID=%1").arg(receipt));
    // The receipt now brings 3 and 2 are already issued, so 1 is left for the part that follows.
    td1->ReadTransaction().commitRetaining();
    {
        messages->clear();
        auto form = newRashod(firmA);
        form->show();
        set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
        addGoodsLine(*form, goods, 5, 100);
        // Five against the 1 in stock is refused, and the same editor is then corrected and saved,
        // which shows that a refusal leaves the form fit for another save.
        EXPECT_FALSE(save(*form));
        // Changes the line in the data set itself, in the order it needs: go to the row, put it
        // into edit, set the value, post.
        form->Goods()->first();
        form->Goods()->edit();
        form->Goods()->setValue(QStringLiteral("TT_NUMBER"), 1);
        form->Goods()->post();
        // The quantity was changed behind the line editor's back, so the totals are brought into
        // line with it by hand before saving.
        form->CalcTotals();
        EXPECT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
        td1->ReadTransaction().commitRetaining();
        // Received 3, issued 2 and then 1: nothing is left.
        EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 0);
    }
    // Without the firm's control the stock is not asked: the waybill is saved past it.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SKLADALL_CONTROL=0 WHERE M_KEY_ID=101"));
    td1->ReadTransaction().commitRetaining();
    messages->clear();
    // The stock is at 0 here, so this waybill for 1 could not pass if the control were still on.
    auto uncontrolled = newRashod(firmA);
    uncontrolled->show();
    set(*uncontrolled, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
    addGoodsLine(*uncontrolled, goods, 1, 100);
    EXPECT_TRUE(save(*uncontrolled)) << messages->texts().join(u'\n').toStdString();
}

// Goods on hand but reserved by an invoice are not there to issue by another waybill: the
// refusal names both what is on hand and what the reservation leaves available (what the goods
// picker shows), so a quantity corrected to the figure told is saved.
TEST_F(WaybillTest, UnderStockControlARefusalNamesWhatTheReservationsLeaveAvailable)
{
    settings.setValue(QStringLiteral("Товари: заборонити видачу склад 0"), QStringLiteral("-1"));
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SKLADALL_CONTROL=-1 WHERE M_KEY_ID=101"));
    const int receipt = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    // Six are received and the invoice below reserves four of them, which gives the two figures
    // asserted before the cases: 6 on hand and 2 available.
    GoodsTest::addLine(QStringLiteral("PRIHODIN"), receipt, goods, 6);
    td1->ReadTransaction().commitRetaining();
    {
        auto invoice = newInvoice(firmA);
        invoice->show();
        // The header row has to be in edit before a value can be set in it.
        sales::EditRow(*invoice->Header());
        invoice->Header()->setValue(QStringLiteral("S_SHABLON_ID"), templateKey);
        addGoodsLine(*invoice, goods, 4, 100);
        ASSERT_TRUE(save(*invoice)) << messages->texts().join(u'\n').toStdString();
    }
    td1->ReadTransaction().commitRetaining();
    ASSERT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 6);
    ASSERT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_PRESENT")).toDouble(), 2);
    const struct {
        const char* title;
        double quantity;
        bool saved;
        const char* told;   // the refusal, or nothing
    } cases[] = {
        {"more than is on hand", 7, false, "«Стіл»: на складі 6, вільно від резервів 2, не вистачає 5."},
        {"on hand but reserved", 5, false, "«Стіл»: на складі 6, вільно від резервів 2, не вистачає 3."},
        {"what the reservation leaves", 2, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        messages->clear();
        auto form = newRashod(firmA);
        form->show();
        set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
        addGoodsLine(*form, goods, c.quantity, 100);
        EXPECT_EQ(save(*form), c.saved) << messages->texts().join(u'\n').toStdString();
        if (c.told) {
            ASSERT_EQ(messages->texts().size(), 1);
            EXPECT_EQ(messages->texts().constFirst(),
                      QStringLiteral("Товару не вистачає на загальному складі:\r\n") + QString::fromUtf8(c.told) +
                          QStringLiteral("\r\nДокумент не записано."));
        }
        td1->ReadTransaction().commitRetaining();
    }
    // After the saved 2 there are 6 - 2 = 4 on hand, all of them held by the invoice, so 4 - 4 = 0
    // are available.
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_PRESENT")).toDouble(), 0);
}

TEST_F(WaybillTest, ANumberingThatGivesNoNumberStopsTheSaveAtTheNumber)
{
    // With this numbering method the new waybill comes without a number, as the check of the empty
    // field confirms before the save is tried.
    settings.setValue(QStringLiteral("Видаткова: метод нумерації"), QStringLiteral("2"));
    auto form = newRashod(firmA);
    form->show();
    set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
    addGoodsLine(*form, goods, 1, 100);
    EXPECT_TRUE(form->Header()->asString(QStringLiteral("R_NUMBER")).isEmpty());
    // Everything else the save needs, the template and a line, is already there, so the missing
    // number is what stops it. Once a number is entered by hand the same editor saves.
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(count(QStringLiteral("RASHOD")), 0);
    set(*form, QStringLiteral("R_NUMBER"), QStringLiteral("В-1"));
    EXPECT_TRUE(save(*form));
}

TEST_F(WaybillTest, ThePaperStatusIsWrittenForTheCurrentWaybillOnly)
{
    const int a = saveWaybill(firmA);
    // A second waybill that must stay as it was; its null status at the end shows that the action
    // wrote to the located row and no other.
    const int b = saveWaybill(firmB);
    auto list = openPeriodList();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("R_KEY_ID"), a));
    // The actions take their captions and enabled state from this call, so it is repeated after
    // each change of the row or the selection that matters.
    list->UpdateActions();
    EXPECT_EQ(list->FindAction(QStringLiteral("S4RashodAction"))->text(), QStringLiteral("?"));
    // This status action offers today's date as its caption, in the same form as the dates printed
    // in the documents' references.
    EXPECT_EQ(list->FindAction(QStringLiteral("S6RashodAction"))->text(),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    TD1::ExecuteAction(list->FindAction(QStringLiteral("S4RashodAction")));
    EXPECT_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_STATUS"), a).toString(), QStringLiteral("?"));
    EXPECT_TRUE(column(QStringLiteral("RASHOD"), QStringLiteral("R_STATUS"), b).isNull());
    // Two rows selected: the status needs one.
    list->Panel()->SelectAllRows();
    list->UpdateActions();
    EXPECT_FALSE(list->FindAction(QStringLiteral("S4RashodAction"))->isEnabled());
}

TEST_F(WaybillTest, TheFifoFillingGetsEveryWaybillWithItsOwnDateWhicheverRowIsCurrent)
{
    const int early = saveWaybill(firmA);
    const int late = saveWaybill(firmB);
    // The dates are moved by SQL after saving and before the list is opened, so the list reads
    // them already changed. They differ, so a date taken from the current row for both would show.
    exec(QStringLiteral("UPDATE RASHOD SET R_DDATE='2025-02-03' WHERE R_KEY_ID=%1").arg(early));
    exec(QStringLiteral("UPDATE RASHOD SET R_DDATE='2025-05-20' WHERE R_KEY_ID=%1").arg(late));
    auto list = openPeriodList();
    list->UpdateActions();
    // Until the goods-movement report registers the filling, the action is off and says why.
    QAction* fifo = list->FindAction(QStringLiteral("actRashoFifoTovar"));
    // The tool tip carries the reason while the action is off, and the status tip keeps the
    // description; once a filler is set the tool tip shows that description too.
    EXPECT_FALSE(fifo->isEnabled());
    EXPECT_EQ(fifo->toolTip(), QStringLiteral("Заповнення номерів за FIFO виконує звіт руху товарів, якого в цій версії "
                                              "програми ще немає."));
    EXPECT_EQ(fifo->statusTip(), QStringLiteral("Заповнити в параметрі П10 номер за ФІФО з прибуткового документу"));
    QList<sales::waybill::FifoWaybill> handed;
    // The filler is kept outside the list, not by this test, and writes into a local variable. It
    // is therefore removed right after the action, before that variable goes away.
    sales::waybill::SetFifoFiller(
        [&handed](const QList<sales::waybill::FifoWaybill>& w, const core::SettingsList&) { handed = w; });
    // The later waybill is made current on purpose: the earlier one must still be handed over with
    // its own date.
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("R_KEY_ID"), late));
    list->Panel()->SelectAllRows();
    // Called again because both the filler and the selection have changed since the actions were
    // last brought up to date.
    list->UpdateActions();
    EXPECT_EQ(fifo->toolTip(), QStringLiteral("Заповнити в параметрі П10 номер за ФІФО з прибуткового документу"));
    TD1::ExecuteAction(list->FindAction(QStringLiteral("actRashoFifoTovar")));
    sales::waybill::SetFifoFiller({});
    // Fatal, as both elements are read by index below.
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[0].key, early);
    EXPECT_EQ(handed[0].date, QDate(2025, 2, 3));
    EXPECT_EQ(handed[1].key, late);
    EXPECT_EQ(handed[1].date, QDate(2025, 5, 20));
    EXPECT_EQ(handed[0].myFirm, 101);
}

// Goods issued that no receipt covers: the user who asks to see them gets the export dialog
// with those lines to export, not a dialog with nothing to do.
TEST_F(WaybillTest, TheFifoFillingShowsTheUncoveredLinesReadyToExport)
{
    // No receipt is entered in this test, so the ten pieces issued have nothing to cover them.
    const int waybill = saveWaybill(firmA);
    auto list = openPeriodList();
    // Passes the list's waybills on to the real FIFO report, turning each into the report's own
    // reference of key, date and firm in that order.
    sales::waybill::SetFifoFiller([](const QList<sales::waybill::FifoWaybill>& waybills,
                                     const core::SettingsList& settings) {
        QList<reports::FifoWaybillRef> refs;
        for (const sales::waybill::FifoWaybill& w : waybills) refs << reports::FifoWaybillRef{w.key, w.date, w.myFirm};
        reports::FillWaybillsByFifo(refs, settings);
    });
    exchange::RegisterExportDialog();
    // The filler and the export dialog are registered for the whole program, so the guard undoes
    // both on every way out, including a fatal assertion halfway.
    const auto restore = qScopeGuard([] {
        sales::waybill::SetFifoFiller({});
        TD1::SetExportDialog({});
    });
    QStringList shown;
    // Only notes what the export dialog offers and rejects it, so nothing is exported.
    onModal([&shown](QDialog& dialog) {
        auto* listChoice = dialog.findChild<QRadioButton*>(QStringLiteral("ExportListRadio"));
        auto* execute = dialog.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"));
        // A window without these two buttons is not the export dialog; it is turned away and
        // nothing is noted, which makes the final comparison fail.
        if (!listChoice || !execute) return int(QDialog::Rejected);
        shown << QStringLiteral("export of the list %1, checked %2, run %3")
                     .arg(listChoice->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                          listChoice->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"),
                          execute->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        return int(QDialog::Rejected);
    });
    // The answer is set before the action, since the question whether to show the uncovered goods
    // is asked while it runs. Yes leads on to the export dialog.
    messages->answer(core::mrYes);
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("R_KEY_ID"), waybill));
    list->UpdateActions();
    TD1::ExecuteAction(list->FindAction(QStringLiteral("actRashoFifoTovar")));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Звіт містить необліковані видаткові. Показати проблемні товари?")});
    // One entry is expected, so the dialog must have come up exactly once, with the list already
    // chosen and the run button ready.
    EXPECT_EQ(shown, QStringList{QStringLiteral("export of the list on, checked yes, run on")});
}

TEST_F(WaybillTest, ATaxInvoiceMadeFromAWaybillTakesItsReferenceAndFrozenColumns)
{
    const int waybill = saveWaybill(firmA);
    const QString number = column(QStringLiteral("RASHOD"), QStringLiteral("R_NUMBER"), waybill).toString();
    auto list = openPeriodList();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("R_KEY_ID"), waybill));
    int written = 0;
    // Takes the first row of the sum dialog, the waybill's full 1200, with no own sum.
    makeWith<sales::TNalogForm>(
        0, QString(),
        [&](sales::TNalogForm& form) {
            // The first checks look at what was filled in from the waybill, before the closure
            // sets the fields a tax invoice needs for its save.
            data::MemDataSet& h = *form.Header();
            EXPECT_EQ(h.asString(QStringLiteral("N_ORDER_TEXT")),
                      QStringLiteral("Вид.накл. ") + number + QStringLiteral(" від ") +
                          QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
            EXPECT_EQ(h.asInteger(QStringLiteral("N_F_ID")), firmA);
            EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("N_TOTAL")), 1200);
            set(form, QStringLiteral("N_SHABLON_ID"), templateOf(QStringLiteral("NALOG")));
            set(form, QStringLiteral("N_DOC_KIND_ID"), -201);
            set(form, QStringLiteral("N_DOG_KIND"), QStringLiteral("купівлі-продажу"));
            set(form, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("1"));
            set(form, QStringLiteral("N_DOG_DDATE"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        },
        &written);
    list->UpdateActions();
    ASSERT_TRUE(list->FindAction(QStringLiteral("NewNalogRashodAction"))->isEnabled());
    TD1::ExecuteAction(list->FindAction(QStringLiteral("NewNalogRashodAction")));
    // The key is still zero if the editor was never reached, and the messages shown then tell why.
    ASSERT_GT(written, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(sumCaption, QStringLiteral("Головний: Видаткові (№ ") + number + QStringLiteral(" від ") +
                              column(QStringLiteral("RASHOD"), QStringLiteral("R_DDATE"), waybill)
                                  .toDate()
                                  .toString(QStringLiteral("dd.MM.yyyy")) +
                              QStringLiteral("). Підлеглий: Податкові"));
    // Nothing has been made from this waybill yet, so every sum of linked documents is 0 and each
    // remainder is the full 1200.
    EXPECT_EQ(sumRows, (QStringList{QStringLiteral("Сума видаткової: 1200"), QStringLiteral("Залишок по рахункам: 1200"),
                                    QStringLiteral("Сума рахунків: 0"), QStringLiteral("Залишок по договорам: 1200"),
                                    QStringLiteral("Сума договорів: 0"), QStringLiteral("Залишок по податковим: 1200"),
                                    QStringLiteral("Сума податкових: 0"), QStringLiteral("Залишок по випискам: 1200"),
                                    QStringLiteral("Сума виписок: 0"), QStringLiteral("Сума касових ордерів: 0")}));
    // The two documents are tied by a row of their own, the waybill as master and the tax invoice
    // as slave, and there must be exactly one.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='RASHOD' AND TS_MASTER_ID=:P1 "
                                   "AND TS_SLAVE_TABLE='NALOG' AND TS_SLAVE_ID=:P2"),
                    {waybill, written})
                  .toInt(),
              1);
    // Opened again, what came from the waybill cannot be changed.
    onModal({});
    auto again = openNalog(written);
    again->show();
    // The row itself may be edited; it is setting the firm, a column that came from the waybill,
    // that throws.
    again->Header()->edit();
    EXPECT_THROW(again->Header()->setValue(QStringLiteral("N_F_ID"), firmB), std::exception);
    // Not allowed by the settings: the message and no editor.
    settings.setValue(QStringLiteral("Настройки: документи на основі видаткових"), QStringLiteral("0"));
    // The ban is set in the list's settings as well as in the fixture's, because the list was
    // opened earlier and the action is run from it.
    list->MutableSettings().setValue(QStringLiteral("Настройки: документи на основі видаткових"), QStringLiteral("0"));
    TD1::ExecuteAction(list->FindAction(QStringLiteral("NewNalogRashodAction")));
    // The last message is taken because earlier steps of the test may have left others in the
    // list.
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("В настройках програми для поточного періоду не дозволений такий метод створення "
                             "документів на основі!"));
    // Still the one tax invoice made above: the banned action has written nothing.
    EXPECT_EQ(count(QStringLiteral("NALOG")), 1);
}

TEST_F(WaybillTest, AWaybillMadeFromHalfAnInvoiceHasHalfItsGoodsAndTheInvoicesReference)
{
    auto invoice = newInvoice(firmA);
    invoice->show();
    // Puts the header into edit before the template is set in it.
    sales::EditRow(*invoice->Header());
    invoice->Header()->setValue(QStringLiteral("S_SHABLON_ID"), templateKey);
    addGoodsLine(*invoice, goods, 10, 100);
    // Goods of 10 at 100 and a service of 1 at 200 make 1200 net, 1440 with VAT, so the own sum of
    // 720 below is exactly half.
    addGoodsLine(*invoice, service, 1, 200);
    ASSERT_TRUE(save(*invoice));
    const int key = invoice->WrittenKey();
    const QString number = invoiceValue(key, QStringLiteral("S_NUMBER")).toString();
    sales::TListSchetForm list;
    list.OpenList(QStringLiteral("Рахунки: 1"), QStringLiteral("Рахунки"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("S_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                   QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2000"), QStringLiteral("1"), QStringLiteral("SchetType")}, {},
                  {}, settings);
    int written = 0;
    // The row is selected here as well, but the own sum of 720 decides what the waybill is made
    // for.
    makeWith<TRashodForm>(
        0, QStringLiteral("720"),
        [&](TRashodForm& form) {
            set(form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
            EXPECT_EQ(form.Header()->asString(QStringLiteral("R_ORDER_TEXT")),
                      QStringLiteral("Рах. ") + number + QStringLiteral(" від ") +
                          QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        },
        &written);
    // No row is located first, as the invoice saved above is the only one in the list.
    TD1::ExecuteAction(list.FindAction(QStringLiteral("NewRashodSchetAction")));
    ASSERT_GT(written, 0) << messages->texts().join(QStringLiteral("\n")).toStdString();
    // 720 of 1440: the goods by quantity, the service by price.
    td1->ReadTransaction().commitRetaining();
    // Halving shows in the quantity for goods: 10 become 5 at the same price.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TT_NUMBER FROM DOC_TOVAR WHERE TT_DOC_TABLE='RASHOD' AND TT_DOC_ID=:P1 "
                                          "AND TT_TOVAR_ID=:P2"),
                           {written, goods})
                         .toDouble(),
                     5);
    // A service keeps its quantity and is halved in price instead, 200 to 100.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TT_PRICE FROM DOC_TOVAR WHERE TT_DOC_TABLE='RASHOD' AND TT_DOC_ID=:P1 "
                                          "AND TT_TOVAR_ID=:P2"),
                           {written, service})
                         .toDouble(),
                     100);
    // 5 at 100 and 1 at 100 are 600 net, and with VAT the 720 that was asked for.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_TOTAL"), written).toDouble(), 720);
}

// The list's table of actions, as the user sees them: caption and key.
TEST_F(WaybillTest, TheListCarriesItsActionsWithTheirCaptionsAndKeys)
{
    auto list = openPeriodList();
    struct Row {
        const char* name;
        const char* caption;
        const char* key;
    };
    // The names are what FindAction looks up, while captions and keys are what the user meets; a
    // renamed action or a changed shortcut has to be changed here too.
    const Row rows[] = {{"NewRashodAction", "Нова видаткова", "Ctrl+N"},
                        {"CopyRashodAction", "Копія видаткової", "Ctrl+D"},
                        {"TemplateRashodAction", "З шаблону", "Ctrl+T"},
                        {"EditRashodAction", "Редагувати видаткову", "Ctrl+O"},
                        {"DeleteRashodAction", "Стерти видаткову", "Ctrl+Del"},
                        {"PrintRashodAction", "Друк видаткової", "Ctrl+P"},
                        {"MessageRashodAction", "Відправити по e-mail", "Ctrl+M"},
                        {"FirmRashodAction", "Картка фірми", "Ctrl+K"},
                        {"FindRashodAction", "Розширений пошук", "Ctrl+F"},
                        {"RefreshRashodAction", "Обновити", "Ctrl+R"},
                        {"HistoryRashodAction", "Історія", "Ctrl+H"},
                        {"NewDogRashodAction", "Новий договір на основі", "Ctrl+Alt+D"},
                        {"NewSchetRashodAction", "Новий рахунок на основі", "Ctrl+Alt+S"},
                        {"NewNalogRashodAction", "Нова податкова на основі", "Ctrl+Alt+N"},
                        {"NewVypiskaRashodAction", "Нова виписка на основі", "Ctrl+Alt+V"},
                        {"NewVozvratCRashodAction", "Повернення від клієнта", "Ctrl+Alt+R"},
                        {"actRashoFifoTovar", "Заповнити Номер по FIFO", ""},
                        {"GSelectAllRashodAction", "Вибрати всі", "Ctrl+A"},
                        {"DocNumRashodAction", "Нумерація документів", "Ctrl+I"},
                        {"ExportRashodAction", "Експорт списку", "Ctrl+E"}};
    for (const Row& r : rows) {
        QAction* a = list->FindAction(QString::fromLatin1(r.name));
        // Fatal, since the lines below use the action; a wrong caption or key, on the other hand,
        // is reported and the remaining rows are still checked.
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        // Compared as key sequences and not as text, so the way a shortcut is spelled does not
        // matter.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.name;
    }
}

} // namespace
