// A composite order put into an invoice over a real database: the goods panel's
// "Замовлення" starts from a ready-made order of a goods item, "Записати" makes it the
// invoice's one line, and the invoice's save writes the order under that line, leaving the
// goods item's template as it was.
#include "InvoiceFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "directories/goods/ListTovarForm.h"
#include "directories/orders/TovarZakazForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>

using testsupport::findAction;

namespace {

// Drives the goods panel, the order window and the invoice editor through their real actions, with
// a modal runner standing in for the user at each dialog. The fixture first stores one order under
// a goods item, and its key is what the tests compare later orders with. The first test then
// follows that order into the invoice line, through the save and through a second opening,
// checking rows in the database after each save. The second test stops at the first dialog and
// expects no line.
class InvoiceOrderTest : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        settings.setValue(QStringLiteral("Товари: Ціна в довіднику з ПДВ"), QStringLiteral("-1"));
        orderShablon = ++nextKey;
        // The kind is taken from TableCaption and not written out, so it matches whatever caption
        // the program gives the ZAKAZ table. The 101 and 1 are the same values that OpenOrder gets
        // below.
        insert(QStringLiteral("SHABLON"),
               {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"),
                QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
               {orderShablon, 101, 1, core::TableCaption(QStringLiteral("ZAKAZ")), QStringLiteral("Заявка"),
                QStringLiteral("zakaz.ods"), 0, 0});
        // A goods item "Кухня" whose order is two parts at 120.
        part = addGoods(QStringLiteral("Фасад"), 120);
        // The item's own price of 1 is far from the order's 240, so the price checked in the test
        // can only be right if it was worked out from the order.
        item = addGoods(QStringLiteral("Кухня"), 1, {QStringLiteral("TV_IS_ZAKAZ")}, {-1});
        TTovarZakazForm form;
        form.OpenOrder(nullptr, nullptr, QDate::currentDate(), 101, 1, QString(), 0, 0, true, 0, settings);
        data::MemDataSet* order = form.Order();
        order->setValue(QStringLiteral("Z_SNAME"), QStringLiteral("Кухня"));
        order->setValue(QStringLiteral("Z_SHABLON_ID"), orderShablon);
        // AddGoodsLine takes its goods data from the query's current row, so the query has to be
        // open on the part before the call. Two pieces at 120 give the order its total of 240.
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), part);
        q->open();
        TD1::AddGoodsLine(*q, *form.List(1), 2, 120, 120, 0, QStringLiteral("UAH"));
        // The order is bound to the goods item by table name and key, the same kind of pair that
        // later binds the copy to an invoice line. A failed save counts as a fatal failure of
        // SetUp, so GoogleTest does not run the test body.
        td1->RunWrite([&] { ASSERT_TRUE(form.SaveOrder(QStringLiteral("TOVAR"), item)); });
        templateKey = order->asInteger(QStringLiteral("Z_KEY_ID"));
        td1->ReadTransaction().commitRetaining();
    }
    int orderShablon = 0;
    int part = 0;
    int item = 0;
    // Z_KEY_ID of the order stored under the goods item. An order made from it must have another
    // key and point back to this one.
    int templateKey = 0;
};

} // namespace

TEST_F(InvoiceOrderTest, AnOrderMadeFromAGoodsItemBecomesTheInvoicesLineAndIsSavedUnderIt)
{
    auto form = newInvoice(firmA);
    form->show();
    TTovarGridForm* panel = form->GoodsPanel();
    ASSERT_NE(panel, nullptr);
    // The actions are refreshed by hand so that the enabled state checked next is the current one
    // and does not depend on the event loop.
    panel->UpdateActions();
    ASSERT_TRUE(panel->EditZakazAction->isEnabled());
    int runs = 0;
    // One runner serves both dialogs and tells them apart by type: first the goods chooser, then
    // the order window made from the choice. Each branch returns the dialog's own result, so the
    // panel sees what a real user's click would have left.
    core::setModalRunner([&](QDialog& dialog) {
        ++runs;
        if (auto* chooser = dynamic_cast<TListTovarForm*>(&dialog)) {
            // Only goods items that carry an order are offered.
            EXPECT_TRUE(chooser->LocateRecord(QStringLiteral("TV_KEY_ID"), item));
            EXPECT_FALSE(chooser->LocateRecord(QStringLiteral("TV_KEY_ID"), part));
            // Puts the chooser back on the item after the search for the part, because the select
            // action is meant to take the item.
            chooser->LocateRecord(QStringLiteral("TV_KEY_ID"), item);
            TD1::ExecuteAction(findAction(chooser, QStringLiteral("SelectTovarAction")));
            return chooser->result();
        }
        if (auto* order = qobject_cast<TTovarZakazForm*>(&dialog)) {
            // The new order remembers its origin in Z_ZAKAZ_DEF_ID, and it arrives with the one
            // goods line already copied.
            EXPECT_EQ(order->Order()->asInteger(QStringLiteral("Z_ZAKAZ_DEF_ID")), templateKey);
            EXPECT_EQ(order->List(1)->recordCount(), 1);
            order->SaveAction->trigger();
            return order->result();
        }
        // An unforeseen window is reported and rejected, so the test fails with its class name
        // instead of waiting for input.
        ADD_FAILURE() << "unexpected modal window " << dialog.metaObject()->className();
        return int(QDialog::Rejected);
    });
    panel->EditZakazAction->trigger();
    // Exactly two dialogs: the chooser and the order.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    data::MemDataSet* lines = form->Goods();
    ASSERT_EQ(lines->recordCount(), 1);
    EXPECT_EQ(lines->asInteger(QStringLiteral("TT_TOVAR_ID")), item);
    EXPECT_EQ(lines->asInteger(QStringLiteral("TT_IS_ZAKAZ")), -1);
    // 240 for two, prices in the catalogue with 20 % VAT: 100 each without it.
    EXPECT_DOUBLE_EQ(lines->asFloat(QStringLiteral("TT_PRICE")), 100);
    EXPECT_DOUBLE_EQ(lines->asFloat(QStringLiteral("TT_NUMBER")), 2);
    // The total returns to the order's own sum: 2 x 100 = 200, plus 20 % VAT of 40, makes 240.
    EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("S_TOTAL")), 240);
    // The line is an order: no other goods join it.
    panel->UpdateActions();
    EXPECT_FALSE(panel->PlusTovarAction->isEnabled());

    // The runner holds references to locals of this test, so it is removed once the dialogs are
    // done. The save below is expected to need no dialog.
    core::setModalRunner({});
    form->SaveBtnClick();
    ASSERT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    td1->ReadTransaction().commitRetaining();
    const int invoice = form->WrittenKey();
    // Walks down from the invoice to its line and from the line to its order, each step by a table
    // name and a key. Both keys are asserted to be above zero before they are used in the next
    // query.
    const int line = value(QStringLiteral("SELECT TT_KEY_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=:P1"),
                           {invoice})
                         .toInt();
    ASSERT_GT(line, 0);
    const int order =
        value(QStringLiteral("SELECT Z_KEY_ID FROM ZAKAZ WHERE Z_MASTER_TABLE='DOC_TOVAR' AND Z_MASTER_ID=:P1"), {line}).toInt();
    ASSERT_GT(order, 0);
    // The invoice gets an order of its own: a new key, a link to the template, and the template
    // flag off.
    EXPECT_NE(order, templateKey);
    EXPECT_EQ(value(QStringLiteral("SELECT Z_ZAKAZ_DEF_ID FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {order}).toInt(), templateKey);
    EXPECT_EQ(value(QStringLiteral("SELECT Z_IS_TEMPLATE FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {order}).toInt(), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Z_TOTAL FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {order}).toDouble(), 240);
    // Lines of orders and of invoices share DOC_TOVAR and differ by TT_DOC_TABLE: 'ZAKAZ1' for the
    // order's goods, 'SCHET' for the invoice's.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(order)), 1);
    // The template keeps its own line.
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(templateKey)), 1);
    // The template and the invoice's copy, nothing else.
    EXPECT_EQ(count(QStringLiteral("ZAKAZ")), 2);

    // Opened again: the stored order is shown at once and saved again in its place.
    auto again = openInvoice(invoice);
    again->show();
    runs = 0;
    core::setModalRunner([&](QDialog& dialog) {
        ++runs;
        auto* window = qobject_cast<TTovarZakazForm*>(&dialog);
        EXPECT_NE(window, nullptr) << dialog.metaObject()->className();
        // EXPECT does not stop the lambda, and ASSERT cannot be used in one that returns a value,
        // so a wrong window is left here by hand before the null pointer is used.
        if (!window) return int(QDialog::Rejected);
        // The window must hold the invoice's own order and not the template, or the note set next
        // would land in the goods item.
        EXPECT_EQ(window->Order()->asInteger(QStringLiteral("Z_KEY_ID")), order);
        window->Order()->setValue(QStringLiteral("Z_NOTES"), QStringLiteral("Без ручок"));
        window->SaveAction->trigger();
        return window->result();
    });
    again->GoodsPanel()->EditZakazAction->trigger();
    // One dialog this time: with an order already on the line, the chooser is skipped.
    EXPECT_EQ(runs, 1);
    core::setModalRunner({});
    again->SaveBtnClick();
    ASSERT_EQ(again->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    td1->ReadTransaction().commitRetaining();
    // Still two orders and, below, one line under each owner: saving again replaces the stored
    // rows and does not add a second set.
    EXPECT_EQ(count(QStringLiteral("ZAKAZ")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT Z_NOTES FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {order}).toString(),
              QStringLiteral("Без ручок"));
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='ZAKAZ1' AND TT_DOC_ID=%1").arg(order)), 1);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='SCHET' AND TT_DOC_ID=%1").arg(invoice)), 1);
}

TEST_F(InvoiceOrderTest, ANewOrderWhoseTemplateChoiceIsCancelledIsNotShown)
{
    auto form = newInvoice(firmA);
    TTovarGridForm* panel = form->GoodsPanel();
    int runs = 0;
    core::setModalRunner([&](QDialog& dialog) {
        ++runs;
        // Only the chooser may appear. Any other window fails here with its class name.
        EXPECT_NE(dynamic_cast<TListTovarForm*>(&dialog), nullptr) << dialog.metaObject()->className();
        dialog.reject();
        return int(QDialog::Rejected);
    });
    panel->EditZakazAction->trigger();
    // A count of one shows that the order window did not open after the refusal, and the invoice
    // stays without lines.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(form->Goods()->isEmpty());
    core::setModalRunner({});
}
