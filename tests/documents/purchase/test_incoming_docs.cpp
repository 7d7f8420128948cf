// Incoming invoices, incoming waybills and received tax invoices over a real database:
// the invoice's defaults, category, goods text and rate, and the supplier's purchase rates
// written with the invoice or not at all; the waybill's own-firm numbers; the received tax
// invoice's reactions, its adjustment (number, corrected invoice, lines, correction sums,
// flag, templates) and the numbering of its register rows; the three lists from the menu.
#include "PurchaseFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "documents/purchase/nalogin/ListNalogInForm.h"
#include "documents/purchase/nalogin/NalogInForm.h"
#include "documents/purchase/nalogin/NalogInRules.h"
#include "documents/purchase/prihodin/ListPrihodInForm.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/purchase/schetin/ListSchetInForm.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/sales/Registration.h"
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/returns/VozvratForms.h"
#include "framework/dm2/ClientDS.h"
#include "framework/panels/TovarGridForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>

using purchase::TListNalogInForm;
using purchase::TListPrihodInForm;
using purchase::TListSchetInForm;
using purchase::TNalogInForm;
using purchase::TPrihodInForm;
using purchase::TSchetInForm;

namespace {

// Fixture for the three kinds of incoming documents. It stores the kinds a tax invoice chooses
// from, builds saved tax invoices through the real editor, opens their list and answers number
// prompts from a script. The hooks the tests install are shared by the whole program, so TearDown
// takes them out again.
class IncomingDocsTest : public testsupport::PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // The return to a supplier is a sales document made from a waybill.
        sales::RegisterSalesDocuments();
        // The kinds a received tax invoice chooses from: contract kinds, document types and
        // places of the original.
        for (const auto& k : {std::tuple{1, "Постачання", "Договір поставки", ""},
                              std::tuple{3, "ПНП", "Податкова накладна", ""},
                              std::tuple{2, "РК", "Розрахунок коригування", ""},
                              std::tuple{4, "Оригінал", "Оригінал у покупця", "1"}}) {
            // The adjustment's type is kept among the issued invoices' types.
            const int key = std::get<0>(k) == 2 ? -204 : ++nextKey;
            // The other kinds take fresh keys, but -204 is a fixed key that the adjustment test
            // expects in NIN_DOC_KIND_ID. A row that already has it is removed first, or the
            // insert below would meet a duplicate.
            if (key == -204) exec(QStringLiteral("DELETE FROM DOC_KIND WHERE DK_KEY_ID=-204"));
            insert(QStringLiteral("DOC_KIND"),
                   {QStringLiteral("DK_KEY_ID"), QStringLiteral("DK_GRP"), QStringLiteral("DK_SNAME"),
                    QStringLiteral("DK_LNAME"), QStringLiteral("DK_CODE")},
                   {key, std::get<0>(k), QString::fromUtf8(std::get<1>(k)), QString::fromUtf8(std::get<2>(k)),
                    QString::fromUtf8(std::get<3>(k))});
            // Keys are collected by group: 1 contract kinds, 2 the adjustment's type, 3 document
            // types, 4 places of the original. Tests take first() of a group, which needs at least
            // one row in it.
            kinds[std::get<0>(k)] << key;
        }
        td1->ReadTransaction().commitRetaining();
    }
    void TearDown() override
    {
        // Both hooks outlive a test unless they are cleared. The print hook of the adjustment test
        // holds a reference to a local list, so a later print would write into memory that is
        // gone.
        core::setQueryAnswerer({});
        TD1::SetPrintDialog({});
        PurchaseTest::TearDown();
    }
    static void set(purchase::TPurchaseDocForm& form, const QString& field, const QVariant& v)
    {
        // The form reacts to a column changed this way as it does to a user's choice: setting
        // NIN_F_ID, for example, also changes NIN_VAT_PAYER.
        purchase::EditCurrentRow(*form.Header());
        form.Header()->setValue(field, v);
    }
    // What a received tax invoice must have beyond the frame's columns.
    void fillTaxInvoice(TNalogInForm& form, const QString& number, const QDate& date)
    {
        set(form, QStringLiteral("NIN_NUMBER"), number);
        set(form, QStringLiteral("NIN_DDATE"), QDateTime(date, QTime(0, 0)));
        set(form, QStringLiteral("NIN_TERMS"), QStringLiteral("Оплата з поточного рахунку"));
        set(form, QStringLiteral("NIN_DOC_KIND_ID"), kinds[3].first());
        set(form, QStringLiteral("NIN_DOG_KIND_ID"), kinds[1].first());
        set(form, QStringLiteral("NIN_DOG_NUMBER"), QStringLiteral("Д-1"));
        set(form, QStringLiteral("NIN_DOG_DDATE"), QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
        set(form, QStringLiteral("NIN_ORIG_ID"), kinds[4].first());
    }
    // A saved received tax invoice of the supplier with one line of number × price at 20 %.
    int savedTaxInvoice(const QString& number, const QDate& date, double quantity, double price)
    {
        // The invoice goes through the editor and its save, not through a plain insert, so its
        // sums are computed: 10 at 100 is stored with VAT 200 and total 1200.
        auto form = newDocument<TNalogInForm>(firmA);
        form->show();
        fillTaxInvoice(*form, number, date);
        addLine(*form, goods, quantity, price);
        // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and cannot be
        // used in a function that returns int.
        EXPECT_TRUE(save(*form));
        return form->WrittenKey();
    }
    QVariant nalogIn(int key, const char* column)
    {
        // Reads the stored row, so a value still held by an open form does not count.
        return docValue(QStringLiteral("NALOGIN"), QStringLiteral("NIN_KEY_ID"), key, QString::fromLatin1(column));
    }
    std::unique_ptr<TListNalogInForm> taxInvoiceList()
    {
        // Opened for own firm 101. The date passed, 01.01.2000, is earlier than the invoices of
        // the tests that use this list, which are of 2010 and 2025.
        auto list = std::make_unique<TListNalogInForm>();
        list->OpenList(QStringLiteral("Податкові (вхідні): 1"), QStringLiteral("Податкові (вхідні)"),
                       {QStringLiteral("M_KEY_ID"), QStringLiteral("NIN_DDATE")},
                       {QStringLiteral("101"), QStringLiteral("01.01.2000")}, {}, {}, settings);
        return list;
    }
    void answerQueries(const QStringList& answers)
    {
        // The queue is shared with the handler, which goes on using it after this function has
        // returned.
        auto queue = std::make_shared<QStringList>(answers);
        queried->clear();
        // Each prompt is recorded and takes the next answer. A null text counts as cancel, and so
        // does an empty queue; without that, a caller that asks again after a bad answer would
        // never stop asking.
        core::setQueryAnswerer([queue, seen = queried](const QString&, const QString& prompt, QString& value) {
            *seen << prompt;
            if (queue->isEmpty()) return false;
            value = queue->takeFirst();
            return !value.isNull();
        });
    }
    QHash<int, QList<int>> kinds;
    // Shared with the installed handler, so the prompts can be read after the action has run.
    // answerQueries empties it, so the count is that of the latest script.
    std::shared_ptr<QStringList> queried = std::make_shared<QStringList>();
};

// --- the incoming invoice ---

TEST_F(IncomingDocsTest, ANewIncomingInvoiceHasItsDefaultsTakesTheCategoryOfItsLinesAndListsItsGoods)
{
    // Two categories: one is given to the goods item and should reach the invoice through a line,
    // the other is chosen by hand on the second invoice and should win over the goods' own.
    const int paper = addCategory(QStringLiteral("Канцтовари"), QStringLiteral("Офіс"));
    const int chosen = addCategory(QStringLiteral("Ремонти"));
    exec(QStringLiteral("UPDATE TOVAR SET TV_CAT_ID=%1 WHERE TV_KEY_ID=%2").arg(paper).arg(goods));
    // The two names are made equal, so the goods text expected below does not depend on which of
    // them it is built from.
    exec(QStringLiteral("UPDATE TOVAR SET TV_RNAME=TV_SNAME"));
    td1->ReadTransaction().commitRetaining();
    auto form = newDocument<TSchetInForm>(firmA);
    form->show();
    data::MemDataSet& h = *form->Header();
    EXPECT_EQ(h.value(QStringLiteral("SIN_DDATE")).toDateTime().date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("SIN_VAT_VAL")), 20);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("SIN_NR_VAL")), 0);
    EXPECT_EQ(h.asString(QStringLiteral("SIN_VAT_RATE")), QStringLiteral("+"));
    EXPECT_EQ(h.asString(QStringLiteral("SIN_TYPE")), QStringLiteral("Рах."));
    // Goods and account in one currency: the rate is 1.
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("SIN_KURS")), 1);
    EXPECT_EQ(h.asInteger(QStringLiteral("SIN_MF_ACC_ID")), account);
    // Opening an incoming invoice takes no number of the own firm: DOC_NUM stays empty, while
    // opening a waybill adds a row to it.
    EXPECT_EQ(count(QStringLiteral("DOC_NUM")), 0);
    auto* types = form->findChild<TDBComboBox*>(QStringLiteral("TypeCB"));
    QStringList offered;
    for (int i = 0; i < types->count(); ++i) offered << types->itemText(i);
    EXPECT_EQ(offered, TSchetInForm::TypeProposals());
    // The size is checked as well, because comparing the box with TypeProposals alone would also
    // pass if both were empty.
    EXPECT_EQ(offered.size(), 6);

    addLine(*form, goods, 2, 10);
    // The category was not set by hand, so the first line with a categorised item fills it in.
    EXPECT_EQ(h.asInteger(QStringLiteral("SIN_CAT_ID")), paper);
    addLine(*form, service, 1, 10);
    // Each line gives name, quantity and unit, and the lines are joined by a semicolon in the
    // order they were added.
    EXPECT_EQ(h.asString(QStringLiteral("SIN_TOVAR_LIST")), QStringLiteral("Папір - 2 пач.; Ремонт - 1 шт."));
    ASSERT_TRUE(save(*form));
    EXPECT_EQ(docValue(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), form->WrittenKey(), QStringLiteral("SIN_CAT_ID"))
                  .toInt(),
              paper);
    // 2 × 10 and 1 × 10 make 30 net; 20 % VAT adds 6, which gives 36.
    EXPECT_DOUBLE_EQ(docValue(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), form->WrittenKey(),
                              QStringLiteral("SIN_TOTAL"))
                         .toDouble(),
                     36);

    // A category chosen by hand stays whatever the lines carry.
    auto other = newDocument<TSchetInForm>(firmA);
    other->show();
    set(*other, QStringLiteral("SIN_CAT_ID"), chosen);
    addLine(*other, goods, 1, 10);
    EXPECT_EQ(other->Header()->asInteger(QStringLiteral("SIN_CAT_ID")), chosen);
}

TEST_F(IncomingDocsTest, AnInvoiceWithoutARateOrCategoryIsRefusedAtThatField)
{
    const int category = addCategory(QStringLiteral("Канцтовари"));
    td1->ReadTransaction().commitRetaining();
    // Each case starts from an invoice that has what it needs and then spoils one field, so the
    // refusal can be tied to that field. The control is the object name of the box that should get
    // the focus.
    const struct {
        const char* field;
        QVariant value;
        const char* control;
    } cases[] = {{"SIN_KURS", 0, "KursDBEdit"}, {"SIN_CAT_ID", QVariant(), "CategoryLCB"}, {"SIN_TYPE", QString(), "TypeCB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto form = newDocument<TSchetInForm>(firmA);
        form->show();
        set(*form, QStringLiteral("SIN_CAT_ID"), category);
        // The line goes in before the field is spoiled: adding a line can fill an empty category
        // from the goods, which would undo the SIN_CAT_ID case.
        addLine(*form, service, 1, 10);
        set(*form, QString::fromLatin1(c.field), c.value);
        EXPECT_FALSE(save(*form));
        // QWidget::focusWidget gives the child of the form that last took the focus, even if the
        // window itself is not active, so the check does not depend on the desktop.
        ASSERT_NE(form->focusWidget(), nullptr);
        EXPECT_EQ(form->focusWidget()->objectName(), QString::fromLatin1(c.control));
        // Counted over the whole table, so a row left by an earlier case would show as well.
        EXPECT_EQ(count(QStringLiteral("SCHETIN")), 0);
    }
}

// An invoice whose total is nothing is refused by what is missing: without lines a goods
// line, with lines that come to nothing their quantity and price; never the computed total
// as a box to fill.
TEST_F(IncomingDocsTest, AnInvoiceWithoutATotalNamesTheGoodsLineItLacks)
{
    const int category = addCategory(QStringLiteral("Канцтовари"));
    td1->ReadTransaction().commitRetaining();
    // Two ways to a total of 0, each with its own message: no line at all, and a line of 2 pieces
    // at price 0.
    const struct {
        const char* label;
        double quantity; // of the one line; 0: no line
        const char* said;
    } cases[] = {{"no line", 0, "У документі немає жодного рядка товару: додайте хоча б один рядок товару. "
                                 "«Всього (з ПДВ)» рахується з рядків товарів."},
                 {"a line of price 0", 2, "Рядки товарів дають суму 0: вкажіть у них кількість і ціну. "
                                          "«Всього (з ПДВ)» рахується з рядків товарів."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        messages->clear();
        auto form = newDocument<TSchetInForm>(firmA);
        form->show();
        set(*form, QStringLiteral("SIN_CAT_ID"), category);
        if (c.quantity > 0) addLine(*form, goods, c.quantity, 0);
        EXPECT_FALSE(save(*form));
        // The whole list is compared, so a second message, such as one about the total box, would
        // fail the test.
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.said)});
        ASSERT_NE(form->focusWidget(), nullptr);
        // Focus anywhere inside the goods panel is enough; which of its controls takes it is left
        // open.
        EXPECT_TRUE(form->GoodsPanel()->isAncestorOf(form->focusWidget())) << "the goods lines are where to add";
        EXPECT_EQ(count(QStringLiteral("SCHETIN")), 0);
        form->hide();
    }
}

TEST_F(IncomingDocsTest, SavingAnInvoiceGivesTheSupplierItsRatesInTheSameWriteOrNotAtAll)
{
    const int category = addCategory(QStringLiteral("Канцтовари"));
    // The supplier starts with 20 and 3 and the invoices below carry 7 and 0. All differ, so it is
    // plain whether the supplier's row was written or left alone.
    exec(QStringLiteral("UPDATE FIRM SET F_B_VAT_VAL=20, F_B_NR_VAL=3 WHERE F_KEY_ID=%1").arg(firmA));
    // The triggers of the cases raise this exception by name, so it has to exist before the first
    // of them is created.
    exec(QStringLiteral("CREATE EXCEPTION INCOMING_TEST_REFUSED 'Відхилено'"));
    td1->ReadTransaction().commitRetaining();
    // The two refusals hit different tables of one save: the insert of the goods line and the
    // update of the supplier. After either, the invoice, its line and the rates must all be as
    // before, which holds only if they share one transaction.
    const struct {
        const char* label;
        const char* trigger;   // a forced database error, or none
        bool saved;
        double vat, nr;
    } cases[] = {
        {"a line refused", "CREATE TRIGGER INCOMING_TEST_FAIL FOR DOC_TOVAR BEFORE INSERT AS BEGIN EXCEPTION "
                           "INCOMING_TEST_REFUSED; END",
         false, 20, 3},
        {"the supplier's row refused", "CREATE TRIGGER INCOMING_TEST_FAIL FOR FIRM BEFORE UPDATE AS BEGIN EXCEPTION "
                                      "INCOMING_TEST_REFUSED; END",
         false, 20, 3},
        {"written", nullptr, true, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.trigger) exec(QString::fromLatin1(c.trigger));
        // Reset for each case, so that a key found after the save was set by that save, and 0
        // means it was left alone.
        td1->SetSelectedKey(0);
        messages->clear();
        auto form = newDocument<TSchetInForm>(firmA);
        form->show();
        set(*form, QStringLiteral("SIN_CAT_ID"), category);
        set(*form, QStringLiteral("SIN_VAT_VAL"), 7);
        set(*form, QStringLiteral("SIN_NR_VAL"), 0);
        addLine(*form, goods, 1, 10);
        EXPECT_EQ(save(*form), c.saved);
        // Dropped straight after the save, whatever its result, because the next case creates a
        // trigger of the same name and the last one must save without it.
        if (c.trigger) exec(QStringLiteral("DROP TRIGGER INCOMING_TEST_FAIL"));
        EXPECT_DOUBLE_EQ(docValue(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), firmA, QStringLiteral("F_B_VAT_VAL"))
                             .toDouble(),
                         c.vat);
        EXPECT_DOUBLE_EQ(docValue(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), firmA, QStringLiteral("F_B_NR_VAL"))
                             .toDouble(),
                         c.nr);
        // Header and lines are counted apart: a line left without its invoice would not show in
        // SCHETIN.
        EXPECT_EQ(count(QStringLiteral("SCHETIN")), c.saved ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='SCHETIN'")), c.saved ? 1 : 0);
        if (c.saved) {
            EXPECT_EQ(td1->SelectedKey(), form->WrittenKey());
        } else {
            // Only the beginning is fixed, the rest is left to the database. value(0) gives an
            // empty text if nothing was said, so the check fails instead of reading past the list.
            EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
            EXPECT_EQ(td1->SelectedKey(), 0);
            // After a refused write the editor stays open with what was entered, while the
            // selected key is still 0.
            EXPECT_TRUE(form->isVisible());
        }
    }
}

// --- the incoming waybill ---

TEST_F(IncomingDocsTest, WaybillsAreNumberedByTheirOwnFirmAndACancelledOneLeavesAGap)
{
    // One setting holds all terms of sale, divided by line breaks. These two lines become the two
    // items of the terms box below.
    settings.setValue(QStringLiteral("Видаткова: умови продажу"), QStringLiteral("Купівля\nОбмін"));
    auto first = newDocument<TPrihodInForm>(firmA);
    first->show();
    data::MemDataSet& h = *first->Header();
    // The number is given when the document opens, before any save. That is why the form thrown
    // away below still uses up number 1.
    EXPECT_EQ(h.asString(QStringLiteral("PIN_NUMBER")), QStringLiteral("1"));
    EXPECT_EQ(h.value(QStringLiteral("PIN_REPORT_DDATE")).toDateTime().date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("PIN_VAT_VAL")), 20);
    EXPECT_EQ(h.asString(QStringLiteral("PIN_VAT_RATE")), QStringLiteral("+"));
    auto* terms = first->findChild<TDBComboBox*>(QStringLiteral("TermsOfSaleDBComboBox"));
    ASSERT_EQ(terms->count(), 2);
    EXPECT_EQ(terms->itemText(1), QStringLiteral("Обмін"));
    // One counter row, kept for the own firm and this document table. It exists already, though no
    // waybill has been saved yet.
    EXPECT_EQ(count(QStringLiteral("DOC_NUM"), QStringLiteral("DN_MASTER_TABLE='MY_FIRM' AND DN_DOC_TABLE='PRIHODIN'")), 1);
    // Without a template it is not saved; the hint is at the template box.
    set(*first, QStringLiteral("PIN_SHABLON_ID"), QVariant());
    addLine(*first, goods, 1, 10);
    EXPECT_FALSE(save(*first));
    EXPECT_EQ(first->focusWidget()->objectName(), QStringLiteral("ShablonDBLookupComboBox"));
    first.reset();   // cancelled: number 1 is used up
    auto second = newDocument<TPrihodInForm>(firmA);
    second->show();
    EXPECT_EQ(second->Header()->asString(QStringLiteral("PIN_NUMBER")), QStringLiteral("2"));
    addLine(*second, goods, 1, 10);
    set(*second, QStringLiteral("PIN_DOV_NAME"), QStringLiteral("Петренко П. П."));
    ASSERT_TRUE(save(*second));
    // A copy: a new number, today's dates, the supplier, lines and power of attorney kept.
    auto copy = openDocument<TPrihodInForm>(second->WrittenKey());
    // Called on a form that shows a stored waybill, this turns its contents into a new document;
    // the save below then inserts a row instead of changing the opened one.
    copy->InitNewDocument(true);
    copy->show();
    EXPECT_EQ(copy->Header()->asString(QStringLiteral("PIN_NUMBER")), QStringLiteral("3"));
    EXPECT_EQ(copy->Header()->asString(QStringLiteral("PIN_DOV_NAME")), QStringLiteral("Петренко П. П."));
    EXPECT_EQ(copy->Header()->asInteger(QStringLiteral("PIN_F_ID")), firmA);
    EXPECT_EQ(copy->Goods()->recordCount(), 1);
    ASSERT_TRUE(save(*copy));
    // The second waybill and its copy. The first form was refused and dropped, so it left no row,
    // just a gap in the numbers.
    EXPECT_EQ(count(QStringLiteral("PRIHODIN")), 2);
}

TEST_F(IncomingDocsTest, AReturnMadeFromWaybill125Is125PWithOneLinkAndItsSixFieldsReadOnly)
{
    auto waybill = newDocument<TPrihodInForm>(firmA);
    waybill->show();
    set(*waybill, QStringLiteral("PIN_NUMBER"), QStringLiteral("125"));
    set(*waybill, QStringLiteral("PIN_ORDER_TEXT"), QStringLiteral("Замовлення 5"));
    set(*waybill, QStringLiteral("PIN_VAT_VAL"), 7);
    // The values set above differ from the defaults (VAT 7 where a new waybill has 20), so finding
    // them in the return shows that they came from this waybill.
    addLine(*waybill, goods, 2, 10);
    ASSERT_TRUE(save(*waybill));
    const int key = waybill->WrittenKey();
    // The waybill belongs to another own firm than the current one; the return takes its own.
    exec(QStringLiteral("UPDATE PRIHODIN SET PIN_MF_ID=102 WHERE PIN_KEY_ID=%1").arg(key));
    // The list of the supplier, with the period's setting of documents made from waybills.
    const auto openList = [&](TListPrihodInForm& list, const char* allowed) {
        // The setting is written before the list is opened with the same settings, so each call
        // sees its own value: 0 forbids making documents from waybills, -1 allows it.
        settings.setValue(QStringLiteral("Настройки: документи на основі видаткових"), QString::fromLatin1(allowed));
        list.OpenList(QStringLiteral("Фірма: 1"), QStringLiteral("Фірма"), {QStringLiteral("F_KEY_ID")},
                      {QString::number(firmA)}, {}, {}, settings);
        list.show();
        // The waybill is made the current row before the actions are updated, because the action
        // works on the row the list stands on.
        EXPECT_TRUE(list.Panel()->LocateRecord(QStringLiteral("PIN_KEY_ID"), key));
        list.UpdateActions();
        QAction* action = list.FindAction(QStringLiteral("NewVozvratPPrihodInAction"));
        // The action is enabled under both settings. The refusal comes when it is triggered, as a
        // message.
        EXPECT_TRUE(action && action->isEnabled());
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        return action;
    };
    // The columns a return takes over from its waybill. They are checked at the end, on the saved
    // return opened again.
    const QStringList six{QStringLiteral("VP_F_ID"),    QStringLiteral("VP_MF_ID"),  QStringLiteral("VP_MF_ACC_ID"),
                          QStringLiteral("VP_VAT_RATE"), QStringLiteral("VP_VAT_VAL"), QStringLiteral("VP_NR_VAL")};

    // Not allowed in the period's settings: told, nothing made.
    core::setModalRunner([](QDialog& dialog) {
        ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    messages->clear();
    {
        // The action belongs to this list, so it is triggered while the list lives; the block then
        // closes the list before the second one is opened.
        TListPrihodInForm refused;
        openList(refused, "0")->trigger();
    }
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral(
                                     "В настройках програми для поточного періоду не дозволений такий метод створення "
                                     "документів на основі!")});
    EXPECT_EQ(count(QStringLiteral("VOZVRATP")), 0);

    TListPrihodInForm list;
    QAction* action = openList(list, "-1");
    int returned = 0;
    // Stands in for the user at the modal window: it checks what was filled in, adds the template,
    // saves and hands back the form's result. The checks have to be here, because the form is the
    // action's own and is reached through this call.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<sales::TSalesDocForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        form->show();
        data::MemDataSet& h = *form->Header();
        EXPECT_EQ(h.asString(QStringLiteral("VP_NUMBER")), QStringLiteral("125-П"));
        // 102 is the waybill's own firm after the update above, not the current one, so the return
        // did not take the default firm.
        EXPECT_EQ(h.asInteger(QStringLiteral("VP_MF_ID")), 102);
        EXPECT_EQ(h.asInteger(QStringLiteral("VP_F_ID")), firmA);
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("VP_VAT_VAL")), 7);
        EXPECT_EQ(h.asString(QStringLiteral("VP_ORDER_TEXT")), QStringLiteral("Замовлення 5"));
        EXPECT_EQ(form->Goods()->recordCount(), 1);
        EXPECT_EQ(form->Links()->recordCount(), 1);
        purchase::EditCurrentRow(h);
        // The return has a template of its own table; the waybill's one belongs to PRIHODIN.
        h.setValue(QStringLiteral("VP_SHABLON_ID"), templateOf(QStringLiteral("VOZVRATP")));
        form->SaveBtnClick();
        returned = form->WrittenKey();
        form->hide();
        return form->result();
    });
    action->trigger();
    // Still 0 if the runner was not called or the save was refused. The checks below need a real
    // key, so the test stops here and shows the messages.
    ASSERT_GT(returned, 0) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(docValue(QStringLiteral("VOZVRATP"), QStringLiteral("VP_KEY_ID"), returned, QStringLiteral("VP_NUMBER")).toString(),
              QStringLiteral("125-П"));
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_TABLE='VOZVRATP' AND TS_SLAVE_ID=%1").arg(returned)), 1);
    // The count above allows one link in all to this return, and this one shows that it leads to
    // the waybill. Together they rule out both a doubled link and a link to something else.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='PRIHODIN' AND TS_MASTER_ID=%1 AND "
                                                                "TS_SLAVE_TABLE='VOZVRATP' AND TS_SLAVE_ID=%2")
                                                     .arg(key)
                                                     .arg(returned)),
              1);
    // Both documents' stored lines are compared as texts, so a lost or changed line would show.
    EXPECT_EQ(lines(QStringLiteral("VOZVRATP"), returned), lines(QStringLiteral("PRIHODIN"), key));
    // The waybill's list counts it.
    list.RefreshList(key);
    EXPECT_EQ(list.ListQuery()->field(QStringLiteral("PIN_VOZVRATP_N")).asInteger(), 1);
    // Opened again, the six fields taken from the waybill are read-only.
    sales::TVozvratPForm again;
    again.OpenDocument(nullptr, returned, settings);
    purchase::EditCurrentRow(*again.Header());
    for (const QString& field : six) EXPECT_TRUE(again.Header()->fieldDef(field).readOnly) << field.toStdString();
    // A column not taken from the waybill stays open for editing, so it is the six fields that are
    // locked and not the whole header.
    EXPECT_FALSE(again.Header()->fieldDef(QStringLiteral("VP_NOTES")).readOnly);
}

// --- the received tax invoice ---

TEST_F(IncomingDocsTest, AReceivedTaxInvoiceFollowsItsSupplierDateAndShipmentDate)
{
    // Firm A has its F_B_NALOG before the form opens. NIN_VAT_PAYER is then expected to be -1 for
    // it, 0 for firm B, and -1 again when the supplier is changed back.
    exec(QStringLiteral("UPDATE FIRM SET F_B_NALOG='123456789012' WHERE F_KEY_ID=%1").arg(firmA));
    // The form of payment of a new tax invoice comes from this setting, as the check of NIN_TERMS
    // below shows.
    settings.setValue(QStringLiteral("Податкова: форма оплати"), QStringLiteral("Оплата з поточного рахунку"));
    td1->ReadTransaction().commitRetaining();
    auto form = newDocument<TNalogInForm>(firmA);
    form->show();
    data::MemDataSet& h = *form->Header();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(h.value(QStringLiteral("NIN_DDATE_SELL")).toDateTime().date(), today);
    EXPECT_EQ(h.value(QStringLiteral("NIN_DDATE_RECEIVED")).toDateTime().date(), today);
    EXPECT_EQ(h.asString(QStringLiteral("NIN_TERMS")), QStringLiteral("Оплата з поточного рахунку"));
    EXPECT_EQ(h.asInteger(QStringLiteral("NIN_VAT_PAYER")), -1);
    set(*form, QStringLiteral("NIN_F_ID"), firmB);
    EXPECT_EQ(h.asInteger(QStringLiteral("NIN_VAT_PAYER")), 0);
    set(*form, QStringLiteral("NIN_F_ID"), firmA);
    EXPECT_EQ(h.asInteger(QStringLiteral("NIN_VAT_PAYER")), -1);
    // The date of the invoice moves the date of receipt; the shipment date stays.
    const QDate date(2025, 2, 10);
    set(*form, QStringLiteral("NIN_DDATE"), QDateTime(date, QTime(0, 0)));
    EXPECT_EQ(h.value(QStringLiteral("NIN_DDATE_RECEIVED")).toDateTime().date(), date);
    EXPECT_EQ(h.value(QStringLiteral("NIN_DDATE_SELL")).toDateTime().date(), today);
    // The kinds chosen write their names and code.
    set(*form, QStringLiteral("NIN_DOC_KIND_ID"), kinds[3].first());
    set(*form, QStringLiteral("NIN_ORIG_ID"), kinds[4].first());
    // The document type takes the kind's long name, while the place of the original takes the
    // kind's code, here 1.
    EXPECT_EQ(h.asString(QStringLiteral("NIN_DOC_TYPE")), QStringLiteral("Податкова накладна"));
    EXPECT_EQ(h.asString(QStringLiteral("NIN_ORIG_CODE")), QStringLiteral("1"));
    // A line added later takes the shipment date.
    const QDate shipped(2025, 2, 8);
    set(*form, QStringLiteral("NIN_DDATE_SELL"), QDateTime(shipped, QTime(0, 0)));
    addLine(*form, goods, 1, 10);
    // Three dates are in play: today, 10 February for the invoice and 8 February for the shipment.
    // Being all different, they show that the line took the shipment date.
    EXPECT_EQ(form->Goods()->value(QStringLiteral("TT_RECEIVED_DDATE")).toDateTime().date(), shipped);
    // Every required column in its order: the form of payment first after the total.
    set(*form, QStringLiteral("NIN_NUMBER"), QStringLiteral("5"));
    set(*form, QStringLiteral("NIN_TERMS"), QString());
    EXPECT_FALSE(save(*form));
    // The contract's kind, number and date are still empty here too, so the focus on the form of
    // payment proves the order of the checks and not just that something is missing.
    EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("FormOfPaymentDBComboBox"));
    fillTaxInvoice(*form, QStringLiteral("5"), date);
    ASSERT_TRUE(save(*form));
    // An ordinary tax invoice is stored with the adjustment flag at 0; an adjustment has -1.
    EXPECT_EQ(nalogIn(form->WrittenKey(), "NIN_IS_KOREG").toInt(), 0);
}

TEST_F(IncomingDocsTest, ATaxInvoiceMadeUnderAnIncomingInvoiceTakesItsNumberAndDateAsTheContract)
{
    // The date and the contract kind stored here, with the number set just below, are what the tax
    // invoice should take over as its contract.
    const int invoice = addDocument(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"),
                                    {QStringLiteral("SIN_DDATE"), QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_DOG_KIND_ID")},
                                    {QDate(2025, 1, 20), firmA, kinds[1].first()});
    exec(QStringLiteral("UPDATE SCHETIN SET SIN_NUMBER='Р-44' WHERE SIN_KEY_ID=%1").arg(invoice));
    td1->ReadTransaction().commitRetaining();
    auto form = std::make_unique<TNalogInForm>();
    // The form is opened step by step: key 0 for no stored document, then the new document, then
    // the presets. The presets come last so that they act on a document that already has its
    // defaults.
    form->OpenDocument(nullptr, 0, settings);
    form->InitNewDocument(true);
    // Two parallel lists, names and values. The TS_MASTER pair names the document the new one is
    // made under, which is how the form finds the invoice to read.
    form->ApplyPresets({QStringLiteral("NIN_F_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                       {QString::number(firmA), QStringLiteral("SCHETIN"), QString::number(invoice)});
    form->show();
    data::MemDataSet& h = *form->Header();
    EXPECT_EQ(h.asString(QStringLiteral("NIN_DOG_NUMBER")), QStringLiteral("Р-44"));
    EXPECT_EQ(h.value(QStringLiteral("NIN_DOG_DDATE")).toDateTime().date(), QDate(2025, 1, 20));
    EXPECT_EQ(h.asInteger(QStringLiteral("NIN_DOG_KIND_ID")), kinds[1].first());
    // The invoice holds just the key of the contract kind; the name beside it is the kind's long
    // name from DOC_KIND.
    EXPECT_EQ(h.asString(QStringLiteral("NIN_DOG_KIND")), QStringLiteral("Договір поставки"));
    // Disabled by hand first, so that finding it enabled afterwards shows that the update did it
    // and not its starting state.
    form->UpdateDogAction->setEnabled(false);
    core::UpdateAction(form->UpdateDogAction);
    EXPECT_TRUE(form->UpdateDogAction->isEnabled());
}

TEST_F(IncomingDocsTest, AdjustingTaxInvoice77KeepsItsLinesAndNamesTheCorrectedInvoice)
{
    // 10 × 100 at 20 %: 1200 with VAT 200.
    const int corrected = savedTaxInvoice(QStringLiteral("77"), QDate(2010, 4, 5), 10, 100);
    // ASSERT, because the sums below rest on this start: 1000 net, VAT 200, total 1200.
    ASSERT_DOUBLE_EQ(nalogIn(corrected, "NIN_TOTAL").toDouble(), 1200);
    auto list = taxInvoiceList();
    list->show();
    ASSERT_TRUE(list->Panel()->LocateRecord(QStringLiteral("NIN_KEY_ID"), corrected));
    int adjustment = 0;
    // Plays the user in the modal editor: it checks the prepared adjustment, types a price
    // correction and saves. The key is passed out through adjustment, which stays 0 if this does
    // not happen.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<TNalogInForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        form->show();
        data::MemDataSet& h = *form->Header();
        EXPECT_TRUE(form->IsAdjustment());
        // The number is the corrected invoice's with a suffix, and the NIN_K_ columns below keep
        // that invoice's own number, sums and date beside the adjustment's.
        EXPECT_EQ(h.asString(QStringLiteral("NIN_NUMBER")), QStringLiteral("77-К"));
        EXPECT_EQ(h.asString(QStringLiteral("NIN_K_ORDER_TEXT")), QStringLiteral("№ 77 від 05.04.2010"));
        EXPECT_EQ(h.asString(QStringLiteral("NIN_K_NUMBER")), QStringLiteral("77"));
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("NIN_K_TOTAL")), 1200);
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("NIN_K_VAT")), 200);
        EXPECT_EQ(h.value(QStringLiteral("NIN_K_DATE")).toDateTime().date(), QDate(2010, 4, 5));
        EXPECT_EQ(h.value(QStringLiteral("NIN_DDATE")).toDateTime().date(), QDate::currentDate());
        // The dates of shipment and receipt stay the corrected invoice's.
        EXPECT_EQ(h.value(QStringLiteral("NIN_DDATE_RECEIVED")).toDateTime().date(), QDate(2010, 4, 5));
        // Here the type is the kind's short name, unlike an ordinary tax invoice, which gets the
        // long one when its kind is chosen.
        EXPECT_EQ(h.asString(QStringLiteral("NIN_DOC_TYPE")), QStringLiteral("РК"));
        EXPECT_EQ(h.asInteger(QStringLiteral("NIN_DOC_KIND_ID")), -204);
        // The adjustment's type shows in the box, though it is none of the received types.
        EXPECT_EQ(form->findChild<TDBLookupComboBox*>(QStringLiteral("DocKindIdCB"))->currentText(),
                  QStringLiteral("РК; Розрахунок коригування"));
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("KOrderDBText"))->text(), QStringLiteral("№ 77 від 05.04.2010"));
        auto* pages = form->findChild<QTabWidget*>(QStringLiteral("PCParams"));
        // The correction page is looked up by its widget, so the check does not depend on the
        // page's position among the tabs.
        EXPECT_TRUE(pages->isTabVisible(pages->indexOf(form->findChild<QWidget*>(QStringLiteral("TSKoreg")))));
        EXPECT_FALSE(form->findChild<TDBEdit*>(QStringLiteral("TotalDBE"))->isEnabled());
        // The lines are kept; with no correction typed they change nothing.
        EXPECT_EQ(form->Goods()->recordCount(), 1);
        // An adjustment's total holds the change and not the new sum, so it is 0 until a
        // correction is typed, though the line still shows 10 pieces at 100.
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("NIN_TOTAL")), 0);
        // The price falls by 20 on every piece.
        form->Goods()->first();
        form->Goods()->edit();
        // The original quantity cannot be edited; corrections go into the TT_KOREG_ columns beside
        // it.
        EXPECT_TRUE(form->Goods()->fieldDef(QStringLiteral("TT_NUMBER")).readOnly);
        form->Goods()->setValue(QStringLiteral("TT_KOREG_PRICE"), -20);
        form->Goods()->post();
        // Called after post, so that the sums are taken from the finished line.
        form->CalcTotals();
        // -20 on each of 10 pieces is -200 net; 20 % VAT adds -40, which makes -240.
        EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("NIN_TOTAL")), -240);
        form->SaveBtnClick();
        adjustment = form->WrittenKey();
        form->hide();
        return form->result();
    });
    list->FindAction(QStringLiteral("NewKoregInNalogInAction"))->trigger();
    ASSERT_GT(adjustment, 0);
    // The editor was opened on the corrected invoice's row, so a different key is what shows that
    // a new document was written and not that one overwritten.
    ASSERT_NE(adjustment, corrected);
    // Flagged, so the list shows "К" and the print takes the adjustments' templates.
    EXPECT_EQ(nalogIn(adjustment, "NIN_IS_KOREG").toInt(), -1);
    EXPECT_EQ(nalogIn(corrected, "NIN_IS_KOREG").toInt(), 0);
    EXPECT_EQ(nalogIn(adjustment, "NIN_NUMBER").toString(), QStringLiteral("77-К"));
    EXPECT_DOUBLE_EQ(nalogIn(adjustment, "NIN_K_TOTAL").toDouble(), 1200);
    EXPECT_DOUBLE_EQ(nalogIn(adjustment, "NIN_K_VAT").toDouble(), 200);
    EXPECT_DOUBLE_EQ(nalogIn(adjustment, "NIN_TOTAL").toDouble(), -240);
    // Quantity and price stay the corrected invoice's 10 and 100; the net, VAT and total after
    // them are the change. The corrected invoice's own line, checked next, keeps its sums.
    EXPECT_EQ(lines(QStringLiteral("NALOGIN"), adjustment), QStringList{QStringLiteral("Папір 10 100 -200 -40 -240")});
    EXPECT_EQ(lines(QStringLiteral("NALOGIN"), corrected), QStringList{QStringLiteral("Папір 10 100 1000 200 1200")});
    // The corrected invoice is the master and the adjustment the slave, both in NALOGIN, so the
    // keys alone tell the two apart.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='NALOGIN' AND TS_MASTER_ID=%1 AND "
                                                                "TS_SLAVE_TABLE='NALOGIN' AND TS_SLAVE_ID=%2")
                                                     .arg(corrected)
                                                     .arg(adjustment)),
              1);
    // The locked columns are stored with the document as quoted names set one after another, those
    // of the header and of the lines together. NIN_F_ID is among them and is read-only again when
    // the adjustment is reopened below.
    EXPECT_EQ(nalogIn(adjustment, "NIN_DIS_FIELDS").toString(),
              QStringLiteral("\"NIN_MF_ID\"\"NIN_MF_ACC_ID\"\"NIN_F_ID\"\"NIN_ORDER_TEXT\"\"TT_PRICE0\"\"TT_DISCOUNT\""
                             "\"TT_NUMBER\"\"TT_SNAME\"\"TT_LNAME\""));

    // In the list: the flag, no second adjustment of it, and its templates.
    ASSERT_TRUE(list->Panel()->LocateRecord(QStringLiteral("NIN_KEY_ID"), adjustment));
    EXPECT_EQ(list->ListQuery()->field(QStringLiteral("NIN_IS_KOREG")).asInteger(), -1);
    list->UpdateActions();
    // An adjustment cannot itself be adjusted. The action follows the current row, so it is
    // enabled again below, once the list stands on the corrected invoice and the actions are
    // updated.
    EXPECT_FALSE(list->FindAction(QStringLiteral("NewKoregInNalogInAction"))->isEnabled());
    QStringList printed;
    // Records the table and the template kind instead of opening the dialog. The adjustment is
    // printed first and the ordinary invoice second, which is the order compared below.
    TD1::SetPrintDialog([&](const TD1::PrintRequest& r) { printed << r.table + QLatin1Char('/') + r.templateKind; });
    list->PrintDocument();
    ASSERT_TRUE(list->Panel()->LocateRecord(QStringLiteral("NIN_KEY_ID"), corrected));
    list->UpdateActions();
    EXPECT_TRUE(list->FindAction(QStringLiteral("NewKoregInNalogInAction"))->isEnabled());
    list->PrintDocument();
    EXPECT_EQ(printed, (QStringList{QStringLiteral("NALOGIN_KOREG/NALOGIN_KOREG"), QStringLiteral("NALOGIN/NALOGIN")}));

    // Opened again it is an adjustment with its supplier read-only.
    auto again = openDocument<TNalogInForm>(adjustment);
    again->show();
    EXPECT_TRUE(again->IsAdjustment());
    purchase::EditCurrentRow(*again->Header());
    EXPECT_TRUE(again->Header()->fieldDef(QStringLiteral("NIN_F_ID")).readOnly);
    // Calculating again after reopening gives the change once more, and not the 1200 that the
    // line's quantity and price would give in an ordinary tax invoice.
    EXPECT_DOUBLE_EQ(again->CalcTotals(), -240);
}

TEST_F(IncomingDocsTest, AnAdjustedLinesNetIsThePriceChangeOnTheQuantityPlusTheQuantityChangeAtThePrice)
{
    // The base for every case is 10 pieces at 5. The forms below are not saved, so each case
    // starts from the same stored invoice.
    const int corrected = savedTaxInvoice(QStringLiteral("12"), QDate(2025, 3, 1), 10, 5);
    // Net is price change × 10 plus quantity change × 5. For -1 and -2 that is -10 and -10, so
    // -20, with no extra term for both changing at once; VAT at 20 % is -4.
    const struct {
        double koregPrice, koregNumber, net, vat;
    } cases[] = {{-1, 0, -10, -2}, {0, -2, -10, -2}, {-1, -2, -20, -4}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.koregPrice).arg(c.koregNumber).toStdString());
        TNalogInForm form;
        // The adjustment mode is set before the corrected invoice is opened, and InitAdjustment
        // then turns the opened contents into the new document.
        form.SetAdjustment(true);
        form.OpenDocument(nullptr, corrected, settings);
        ASSERT_TRUE(form.InitAdjustment());
        form.show();
        data::MemDataSet& lines = *form.Goods();
        lines.first();
        lines.edit();
        lines.setValue(QStringLiteral("TT_KOREG_PRICE"), c.koregPrice);
        lines.setValue(QStringLiteral("TT_KOREG_NUMBER"), c.koregNumber);
        // Both corrections are posted as one change of the line, and the totals are calculated
        // from it afterwards.
        lines.post();
        form.CalcTotals();
        EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("TT_TOTAL_NET")), c.net);
        EXPECT_DOUBLE_EQ(form.Header()->asFloat(QStringLiteral("NIN_TOTAL_NET")), c.net);
        EXPECT_DOUBLE_EQ(form.Header()->asFloat(QStringLiteral("NIN_VAT")), c.vat);
    }
    EXPECT_EQ(purchase::nalogin::CorrectedOrderText(QStringLiteral("77"), QDate(2010, 4, 5)),
              QStringLiteral("№ 77 від 05.04.2010"));
}

TEST_F(IncomingDocsTest, RegisterRowsAreNumberedByDateThenCreationAndAFailedWriteIsToldAndChangesNothing)
{
    // Stored in the opposite order to the one expected: the latest date gets the first key, and of
    // the two on 1 March the one created later gets the lower key. Numbering by key would
    // therefore give a different result.
    const int late = savedTaxInvoice(QStringLiteral("1"), QDate(2025, 3, 3), 1, 10);
    const int earlyCreatedLast = savedTaxInvoice(QStringLiteral("2"), QDate(2025, 3, 1), 1, 10);
    const int earlyCreatedFirst = savedTaxInvoice(QStringLiteral("3"), QDate(2025, 3, 1), 1, 10);
    // Creation times that the keys do not follow.
    exec(QStringLiteral("ALTER TRIGGER NALOGIN_BU INACTIVE"));
    // The table's update trigger is off while the creation times are written, so it cannot act on
    // them, and is on again before the list numbers the rows.
    exec(QStringLiteral("UPDATE NALOGIN SET NIN_CRT_DDATE='2025-03-01 10:00' WHERE NIN_KEY_ID=%1").arg(earlyCreatedLast));
    exec(QStringLiteral("UPDATE NALOGIN SET NIN_CRT_DDATE='2025-03-01 09:00' WHERE NIN_KEY_ID=%1").arg(earlyCreatedFirst));
    exec(QStringLiteral("ALTER TRIGGER NALOGIN_BU ACTIVE"));
    auto list = taxInvoiceList();
    list->show();
    list->Panel()->SelectAllRows();
    // Reads the numbers back in the order expected of them: by date, then by creation time. A
    // correct run thus reads as consecutive numbers.
    const auto rows = [&] {
        return QList<int>{nalogIn(earlyCreatedFirst, "NIN_ROW_ID").toInt(), nalogIn(earlyCreatedLast, "NIN_ROW_ID").toInt(),
                          nalogIn(late, "NIN_ROW_ID").toInt()};
    };
    // The cases build on one another and must stay in this order: the last expects the 10, 11, 12
    // written by the one before. Starting from 20, its third row would get 22, which the trigger
    // refuses after two rows have been updated, so unchanged numbers show that those two were
    // undone.
    const struct {
        const char* label;
        QStringList answers;   // a null text cancels
        const char* trigger;
        QList<int> rows;
        // Counts the prompts: the text abc is refused and asked for again, which makes two.
        int asked;
        const char* message;
    } cases[] = {
        {"cancelled", {QString()}, nullptr, {0, 0, 0}, 1, nullptr},
        {"a text asks again", {QStringLiteral("abc"), QStringLiteral("10")}, nullptr, {10, 11, 12}, 2,
         "Потрібно ввести число!"},
        {"a refused row undoes them all", {QStringLiteral("20")},
         "CREATE TRIGGER INCOMING_TEST_ROW FOR NALOGIN BEFORE UPDATE AS BEGIN IF (NEW.NIN_ROW_ID = 22) THEN EXCEPTION "
         "INCOMING_TEST_ROW_REFUSED; END",
         {10, 11, 12}, 1, "Помилка запису до бази даних. \r\n"},
    };
    exec(QStringLiteral("CREATE EXCEPTION INCOMING_TEST_ROW_REFUSED 'Рядок реєстру відхилено'"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.trigger) exec(QString::fromLatin1(c.trigger));
        messages->clear();
        answerQueries(c.answers);
        // The numbering works on the selected rows, so all are selected again for each case before
        // the actions are updated.
        list->Panel()->SelectAllRows();
        list->UpdateActions();
        QAction* action = list->FindAction(QStringLiteral("RowIdSetNalogInAction"));
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        if (c.trigger) exec(QStringLiteral("DROP TRIGGER INCOMING_TEST_ROW"));
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(queried->size(), c.asked);
        EXPECT_EQ(queried->value(0), QStringLiteral("Введіть початковий номер для вибраних накладних"));
        if (c.message) {
            ASSERT_FALSE(messages->texts().isEmpty());
            // The last message is compared by its beginning, since a database error goes on with
            // text of its own.
            EXPECT_TRUE(messages->texts().last().startsWith(QString::fromUtf8(c.message))) << messages->texts().last().toStdString();
        } else {
            EXPECT_TRUE(messages->texts().isEmpty());
        }
    }
}

// --- the lists ---

TEST_F(IncomingDocsTest, TheThreeListsOpenFromTheMenuWithTheirColumnsAndTheEditorsAreRegistered)
{
    const int invoice = addDocument(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"),
                                    {QStringLiteral("SIN_DDATE"), QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_IS_DELETED"),
                                     QStringLiteral("SIN_IS_TEMPLATE")},
                                    {QDate(2025, 3, 1), firmA, 0, 0});
    const int tax = savedTaxInvoice(QStringLiteral("9"), QDate(2025, 3, 2), 1, 10);
    link(QStringLiteral("SCHETIN"), invoice, QStringLiteral("NALOGIN"), tax);
    // This second tax invoice is marked deleted and is not linked to the invoice. The firm's tax
    // invoice list, expected to have one row, shows that it is left out.
    exec(QStringLiteral("UPDATE NALOGIN SET NIN_IS_DELETED=-1 WHERE NIN_KEY_ID=%1")
             .arg(savedTaxInvoice(QStringLiteral("10"), QDate(2025, 3, 2), 1, 10)));
    // Each key names the master table and the listed table, as the menu passes them.
    for (const char* key : {"MY_FIRM>SCHETIN", "MY_FIRM>PRIHODIN", "MY_FIRM>NALOGIN"}) {
        SCOPED_TRACE(key);
        d2->OpenTableList(QString::fromLatin1(key), false, &settings);
    }
    // A copy of the settings, so the invoice's key added for the subordinate list does not reach
    // the fixture's own settings.
    core::SettingsList underInvoice = settings;
    TD1::SetSettingValue(QStringLiteral("SIN_KEY_ID"), QString::number(invoice), underInvoice);
    d2->OpenTableList(QStringLiteral("SCHETIN>NALOGIN"), false, &underInvoice);
    // Keyed by class and by the window title up to the colon, because two of the lists have the
    // same class and differ just in their title.
    QHash<QString, int> rows;
    for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) {
        auto* list = qobject_cast<purchase::TPurchaseListForm*>(sub->widget());
        if (!list) continue;
        // Rows are fetched as they are needed, so all are brought in before fetchedCount is read
        // as the number of rows.
        list->ListQuery()->fetchAll();
        rows[QString::fromLatin1(list->metaObject()->className()) + QLatin1Char('/') + list->windowTitle().section(u':', 0, 0)] =
            list->ListQuery()->fetchedCount();
        if (auto* invoices = qobject_cast<TListSchetInForm*>(list)) {
            // The invoice counts its live tax invoice only.
            EXPECT_EQ(invoices->ListQuery()->field(QStringLiteral("SIN_NALOGIN_N")).asInteger(), 1);
            // The invoice was stored without a category; its row is listed all the same, with no
            // name in this column.
            EXPECT_EQ(invoices->ListQuery()->field(QStringLiteral("TC_SNAME")).isNull(), true);
        }
    }
    // Three lists of the own firm and one under the invoice. Two lists with the same class and
    // title would fall into one entry and give fewer.
    EXPECT_EQ(rows.size(), 4) << QStringList(rows.keys()).join(u',').toStdString();
    int taxLists = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("purchase::TListSchetInForm"))) {
            EXPECT_EQ(it.value(), 1);
        }
        if (it.key().startsWith(QLatin1String("purchase::TListPrihodInForm"))) {
            EXPECT_EQ(it.value(), 0);
        }
        if (it.key().startsWith(QLatin1String("purchase::TListNalogInForm"))) {
            ++taxLists;
            EXPECT_EQ(it.value(), 1);
        }
    }
    // The own firm's list and the invoice's list each have the one live tax invoice.
    EXPECT_EQ(taxLists, 2);
    for (const char* table : {"SCHETIN", "PRIHODIN", "NALOGIN"})
        EXPECT_FALSE(framework::EditorOfTable(QString::fromLatin1(table)).isEmpty()) << table;
    // The tax invoice list's columns and its menu, where the copy has no place.
    QStringList captions;
    for (const purchase::PurchaseListColumn& c : TListNalogInForm::NalogInColumns()) captions << QString::fromUtf8(c.caption);
    EXPECT_EQ(captions.mid(0, 2), (QStringList{QStringLiteral("А"), QStringLiteral("К")}));
    // Counted from 0, so this is the ninth column, which stands for the register number set by the
    // numbering action.
    EXPECT_EQ(captions.at(8), QStringLiteral("№ п/п"));
    TListNalogInForm list;
    list.OpenList(QStringLiteral("П: 1"), QStringLiteral("П"), {QStringLiteral("M_KEY_ID")}, {QStringLiteral("101")}, {}, {},
                  settings);
    QStringList menu;
    // Plain entries are named by their action's object name and submenus by their text, so the
    // expected list shows the top level of the menu in its order.
    for (QAction* a : list.PopupMenu()->actions())
        if (!a->isSeparator()) menu << (a->menu() ? a->text() : a->objectName());
    EXPECT_EQ(menu, (QStringList{QStringLiteral("NewNalogInAction"), QStringLiteral("EditNalogInAction"),
                                 QStringLiteral("DeleteNalogInAction"), QStringLiteral("PrintNalogInAction"),
                                 QStringLiteral("FirmNalogInAction"), QStringLiteral("FindNalogInAction"),
                                 QStringLiteral("RefreshNalogInAction"), QStringLiteral("HistoryNalogInAction"),
                                 QStringLiteral("RowIdSetNalogInAction"), QStringLiteral("Документ на основі"),
                                 QStringLiteral("ExportNalogInAction")}));
    // Neither action is at the top level of the menu compared above, yet both exist in the list
    // and keep their shortcuts.
    EXPECT_EQ(list.FindAction(QStringLiteral("CopyNalogInAction"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(list.FindAction(QStringLiteral("NewKoregInNalogInAction"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Alt+K")));
}

} // namespace

// --- what a receipt refuses ---

// A receipt's quantity and price are not below zero (a return is a document of its own): the
// line editor refuses such a value at its field, naming it, and keeps the line as it was; a
// line that came another way with it stops the save, named by its row, and nothing is written
// or taken off the stock.
TEST_F(IncomingDocsTest, AReceiptRefusesALineOfANegativeQuantityOrPrice)
{
    // The same column has different captions in the two places: the line editor names the quantity
    // in capitals, the save names it as the goods table does. Hence field for the first message
    // and line for the second.
    const struct {
        const char* label;
        const char* box;
        const char* typed;
        const char* field;    // the caption named, as the line editor shows it
        const char* line;     // what the save names
    } cases[] = {
        {"a quantity of -8", "NumberDBEdit", "-8", "КІЛЬКІСТЬ", "«Папір»: у полі «Кількість» стоїть «-8»"},
        {"a price of -10", "PriceDBEdit", "-10", "ЦІНА", "«Папір»: у полі «Ціна 0» стоїть «-10»"},
    };
    exec(QStringLiteral("UPDATE TOVAR SET TV_SNAME='Папір' WHERE TV_KEY_ID=") + QString::number(goods));
    td1->ReadTransaction().commitRetaining();
    // Read before any attempt, so that after each refused save the stock can be compared with it.
    const double stock = goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        messages->clear();
        auto form = newDocument<TPrihodInForm>(firmA);
        form->show();
        addLine(*form, service, 1, 5);
        addLine(*form, goods, 7, 13.64);
        // The document has two lines and the edit action works on the current one, so the goods
        // line is made current first.
        form->Goods()->locate(QStringLiteral("TT_TOVAR_ID"), goods);
        // At the line editor's field.
        QString focused;
        // Types the value, triggers the editor's own save and notes where the focus went. A dialog
        // that is still open has refused the value; it is then rejected, so that the action
        // returns and the line is left as it was.
        core::setModalRunner([&](QDialog& dialog) {
            dialog.show();
            const testsupport::BoundBox box = testsupport::boundBox(dialog, QString::fromLatin1(c.box));
            // EXPECT with an if and not ASSERT, because this lambda returns a value.
            EXPECT_NE(box.widget, nullptr);
            if (box.widget) testsupport::typeInto(box, QString::fromLatin1(c.typed));
            testsupport::findAction(&dialog, QStringLiteral("SaveAction"))->trigger();
            if (dialog.focusWidget()) focused = dialog.focusWidget()->objectName();
            const bool stayed = dialog.isVisible();
            if (stayed) dialog.reject();
            return stayed ? int(QDialog::Rejected) : dialog.result();
        });
        form->GoodsPanel()->EditTovarAction->trigger();
        // The runner refers to a variable of this pass of the loop, so it is taken out before that
        // variable goes.
        core::setModalRunner({});
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
        EXPECT_TRUE(messages->texts().constFirst().startsWith(QStringLiteral("У полі «") + QString::fromUtf8(c.field) +
                                                              QStringLiteral("» стоїть «") + QString::fromLatin1(c.typed) +
                                                              QStringLiteral("»: ")))
            << messages->texts().constFirst().toStdString();
        EXPECT_EQ(focused, QString::fromLatin1(c.box));
        ASSERT_TRUE(form->Goods()->locate(QStringLiteral("TT_TOVAR_ID"), goods));
        EXPECT_DOUBLE_EQ(form->Goods()->asFloat(QStringLiteral("TT_NUMBER")), 7) << "the line keeps what it had";
        // A line that came another way is refused by the save.
        messages->clear();
        // Written straight into the line, past the line editor and its check, so that the
        // document's save is the one to refuse it.
        form->Goods()->edit();
        // The box name is wrapped in QByteArray because == between two C strings would compare
        // addresses and not text.
        form->Goods()->setValue(QString::fromLatin1(QByteArray(c.box) == "NumberDBEdit" ? "TT_NUMBER" : "TT_PRICE0"),
                                QString::fromLatin1(c.typed).toDouble());
        form->Goods()->post();
        form->CalcTotals();
        EXPECT_FALSE(save(*form));
        ASSERT_EQ(messages->texts().size(), 1);
        // The message gives the row, then the goods name, the column and the value, so the user
        // can find the line among several.
        EXPECT_TRUE(messages->texts().constFirst().startsWith(QStringLiteral("Рядок ")) &&
                    messages->texts().constFirst().contains(QString::fromUtf8(c.line)))
            << messages->texts().constFirst().toStdString();
        EXPECT_TRUE(messages->texts().constFirst().endsWith(QStringLiteral("Документ не записано.")));
        EXPECT_EQ(count(QStringLiteral("PRIHODIN")), 0);
        // The stock is checked after each refused save, since a receipt's lines change it when
        // they are written.
        EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), stock);
    }
}

// A document dated in a year no document has (a slip: 1800, 2200) would be saved and shown in
// none of its lists: every editor refuses it at the field, naming the field; a year within
// 1991–2099 is saved.
TEST_F(IncomingDocsTest, AReceiptDatedInAYearNoDocumentHasIsRefusedAtItsDate)
{
    // The last two refusals and the first acceptance lie close to the limits: 31.12.1990 is
    // refused and 01.01.1991 accepted, and 31.12.2099 is still accepted.
    const struct {
        QDate date;
        bool saved;
    } cases[] = {{QDate(1800, 1, 1), false}, {QDate(2200, 1, 1), false}, {QDate(1990, 12, 31), false},
                 {QDate(1991, 1, 1), true}, {QDate(2099, 12, 31), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        messages->clear();
        auto form = newDocument<TPrihodInForm>(firmA);
        form->show();
        addLine(*form, goods, 1, 10);
        set(*form, QStringLiteral("PIN_DDATE"), QDateTime(c.date, QTime(0, 0)));
        EXPECT_EQ(save(*form), c.saved) << messages->texts().join(u'\n').toStdString();
        if (c.saved) continue;
        ASSERT_EQ(messages->texts().size(), 1);
        // The message repeats the date as entered, which shows the user the slip in the year.
        EXPECT_EQ(messages->texts().constFirst(),
                  QStringLiteral("«Дата»: дата ") + c.date.toString(QStringLiteral("dd.MM.yyyy")) +
                      QStringLiteral(" поза 1991–2099 роками. Виправте рік: такий документ не буде видно в жодному "
                                     "списку."));
        ASSERT_TRUE(form->focusWidget());
        EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("DateDBE"));
    }
    // Counted after all five cases: the two accepted dates are stored and the three refused ones
    // left nothing.
    EXPECT_EQ(count(QStringLiteral("PRIHODIN")), 2);
}

// A new adjustment of a received tax invoice is a document of its own: whatever the corrected
// one was marked (included in the unified register), it starts unmarked.
TEST_F(IncomingDocsTest, ANewAdjustmentOfAReceivedTaxInvoiceStartsOutsideTheRegister)
{
    const int corrected = savedTaxInvoice(QStringLiteral("12"), QDate(2025, 3, 1), 10, 5);
    // The mark is set directly in the stored row, so the adjustment opened below reads a marked
    // invoice and has something to clear.
    exec(QStringLiteral("UPDATE NALOGIN SET NIN_ERPN=-1 WHERE NIN_KEY_ID=") + QString::number(corrected));
    td1->ReadTransaction().commitRetaining();
    TNalogInForm form;
    form.SetAdjustment(true);
    form.OpenDocument(nullptr, corrected, settings);
    ASSERT_TRUE(form.InitAdjustment());
    EXPECT_EQ(form.Header()->asInteger(QStringLiteral("NIN_ERPN")), 0);
    // The adjustment has not been saved; this checks that preparing it changed nothing in the
    // corrected invoice's row.
    EXPECT_EQ(nalogIn(corrected, "NIN_ERPN").toInt(), -1) << "the corrected one keeps its mark";
}
