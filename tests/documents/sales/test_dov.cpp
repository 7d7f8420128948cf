// The power of attorney over a real database: the ten days of validity following the date
// of issue, the fixed tax defaults whatever the own firm's, the required employee (for
// templates too), the number from the own firm's counter, a saved document read back, and
// the list with its columns and its own actions only.
#include "InvoiceFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "documents/sales/dov/DovForm.h"
#include "documents/sales/dov/DovRules.h"
#include "documents/sales/dov/ListDovForm.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QDate>
#include <QGroupBox>

using sales::TDovForm;
using sales::TListDovForm;

namespace {

// The tests share one item of goods and one employee of the own firm, both made before each test.
// They drive the real editor through its header and goods datasets, save it as the button does,
// and then compare what the header holds with what the tables hold.
class DovTest : public testsupport::InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        goods = addGoods(QStringLiteral("Папір"), 100);
        // The key is taken first so that the same number goes into the row and into the member;
        // the tests later write it to DV_MF_CONTACT_ID.
        employee = ++nextKey;
        // The contact hangs on own firm 101, the one a new document gets in DV_MF_ID. A test below
        // counts exactly one entry in the employee box, so a second contact of that firm added
        // here would break it.
        insert(QStringLiteral("MY_FIRM_CONTACT"),
               {QStringLiteral("MFC_KEY_ID"), QStringLiteral("MFC_MF_ID"), QStringLiteral("MFC_CONTACT")},
               {employee, 101, QStringLiteral("Петренко П.П.")});
        td1->ReadTransaction().commitRetaining();
    }
    std::unique_ptr<TDovForm> newDov(int firm = 0)
    {
        // Key 0 opens the editor without a stored document, and InitNewDocument then fills in the
        // defaults. With firm left at 0 the counterparty stays unset, which lets a test look at
        // the bare defaults. The check is an EXPECT because a fatal ASSERT cannot be used in a
        // function that returns a value.
        auto form = std::make_unique<TDovForm>();
        form->OpenDocument(nullptr, 0, settings);
        EXPECT_TRUE(form->InitNewDocument(true));
        if (firm) {
            sales::EditRow(*form->Header());
            form->Header()->setValue(QStringLiteral("DV_F_ID"), firm);
        }
        return form;
    }
    static QDate dateOf(const data::MemDataSet& h, const char* field)
    {
        // The column holds a moment, so the time is cut off and the comparisons are between
        // calendar days.
        return h.value(QString::fromLatin1(field)).toDateTime().date();
    }
    static void setDate(data::MemDataSet& h, const QDate& date)
    {
        // Just the date of issue is written, at midnight. The validity is left alone on purpose:
        // the tests expect the form to move it in answer to this change.
        sales::EditRow(h);
        h.setValue(QStringLiteral("DV_DDATE"), QDateTime(date, QTime(0, 0)));
    }
    void addLine(TDovForm& form, double quantity, double price)
    {
        // The line is built from the stored goods row, so the query has to stay open while
        // AddGoodsLine reads it. CalcTotals comes last because the header total depends on the new
        // line: 2 pieces at 50 make 100, and with the default tax of 20 percent the saved total is
        // 120.
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), goods);
        q->open();
        TD1::AddGoodsLine(*q, *form.Goods(), quantity, price, price, 0, QStringLiteral("UAH"));
        form.CalcTotals();
    }
    static bool save(TDovForm& form)
    {
        // The button's handler gives nothing back, so success is read from the dialog's result. A
        // refused save leaves it short of Accepted and the window stays open.
        form.SaveBtnClick();
        return form.result() == QDialog::Accepted;
    }
    // A power of attorney written straight into the database.
    int addDov(const QString& number, const QDate& date, int contact)
    {
        const int key = ++nextKey;
        // Each arg call fills the lowest marker still left: the key goes to %1, number and date
        // together to %2 and %3, firmA to %4 and the contact to %5. The contact is not looked up
        // first, so a test can pass the key of an employee who does not exist. No goods lines and
        // no validity are written.
        exec(QStringLiteral("INSERT INTO DOV (DV_KEY_ID, DV_NUMBER, DV_DDATE, DV_F_ID, DV_MF_ID, DV_MF_CONTACT_ID, "
                            "DV_TOTAL, DV_IS_DELETED, DV_IS_TEMPLATE) VALUES (%1, '%2', '%3', %4, 101, %5, 10, 0, 0)")
                 .arg(key)
                 .arg(number, date.toString(Qt::ISODate))
                 .arg(firmA)
                 .arg(contact));
        return key;
    }
    int goods = 0;
    int employee = 0;
};

TEST_F(DovTest, TheValidityIsTenDaysFromTheDateOfIssueAndFollowsEveryChangeOfIt)
{
    // The day of issue is not counted: 1 March plus ten days is 11 March. The rule is checked by
    // itself here, and through the header of a real form further down.
    EXPECT_EQ(sales::dov::ValidUntil(QDate(2025, 3, 1)), QDate(2025, 3, 11));
    EXPECT_EQ(sales::dov::ValidUntil(QDate(2025, 3, 5)), QDate(2025, 3, 15));
    // February 2024 has 29 days, so four days reach the 29th and the other six end on 6 March; in
    // a common year the same start would give 7 March.
    EXPECT_EQ(sales::dov::ValidUntil(QDate(2024, 2, 25)), QDate(2024, 3, 6));   // over a leap day

    auto form = newDov(firmA);
    data::MemDataSet& h = *form->Header();
    // Before a date is typed the document is dated today, so the validity must already stand ten
    // days ahead.
    EXPECT_EQ(dateOf(h, "DV_VALID_DDATE"), QDate::currentDate().addDays(10));
    setDate(h, QDate(2025, 3, 1));
    EXPECT_EQ(dateOf(h, "DV_VALID_DDATE"), QDate(2025, 3, 11));
    // A validity typed before the date changes is overwritten by the rule.
    h.setValue(QStringLiteral("DV_VALID_DDATE"), QDateTime(QDate(2025, 4, 30), QTime(0, 0)));
    setDate(h, QDate(2025, 3, 5));
    EXPECT_EQ(dateOf(h, "DV_VALID_DDATE"), QDate(2025, 3, 15));
}

TEST_F(DovTest, ANewPowerOfAttorneyTakesFixedTaxesTheOwnFirmsCounterAndItsMainAccount)
{
    // The firm's own values are made to differ from the three expected below (7 against 20, 5
    // against 0, minus against plus), so a form that copied the firm's taxes would fail on each of
    // them.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_VAT_VAL=7, M_NR_VAL=5, M_VAT_RATE='-' WHERE M_KEY_ID=101"));
    td1->ReadTransaction().commitRetaining();
    auto form = newDov();
    data::MemDataSet& h = *form->Header();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("DV_VAT_VAL")), 20);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("DV_NR_VAL")), 0);
    EXPECT_EQ(h.asString(QStringLiteral("DV_VAT_RATE")), QStringLiteral("+"));
    // The number is taken when the document is created: nothing has been saved yet, and the
    // counter row of firm 101 for DOV, read below, already stands at 1.
    EXPECT_EQ(h.asString(QStringLiteral("DV_NUMBER")), QStringLiteral("1"));
    EXPECT_EQ(h.asInteger(QStringLiteral("DV_MF_ID")), 101);
    EXPECT_EQ(h.asInteger(QStringLiteral("DV_MF_ACC_ID")), account);
    // Flags that are on are stored as -1; the template flag is written the same way further down.
    EXPECT_EQ(h.asInteger(QStringLiteral("DV_ACTIVE")), -1);
    // The employee is left empty even though the firm has just one. The user has to choose, and
    // the required-field check relies on that.
    EXPECT_TRUE(h.isNull(QStringLiteral("DV_MF_CONTACT_ID")));
    EXPECT_EQ(value(QStringLiteral("SELECT DN_LAST_NUM FROM DOC_NUM WHERE DN_MASTER_TABLE='MY_FIRM' AND "
                                   "DN_MASTER_ID=101 AND DN_DOC_TABLE='DOV'"))
                  .toInt(),
              1);
    // "Видано" offers the own firm's employees.
    EXPECT_EQ(form->ContactBox()->count(), 1);
    EXPECT_EQ(form->ContactBox()->itemText(0), QStringLiteral("Петренко П.П."));
}

TEST_F(DovTest, WithoutTheEmployeeTheSaveStopsForADocumentAndForATemplateAlike)
{
    // Both passes run against the same database. The first save is refused, so the count of DOV
    // rows must still be 0 in the second pass as well.
    for (const bool asTemplate : {false, true}) {
        SCOPED_TRACE(asTemplate ? "template" : "document");
        auto form = newDov(firmA);
        // The window has to be shown, since the checks after the save ask which widget has the
        // focus and whether the form is still visible.
        form->show();
        addLine(*form, 2, 50);
        sales::EditRow(*form->Header());
        // Counterparty, goods line and print template are filled in so that the employee is the
        // one thing missing and the message list can be compared as a whole.
        form->Header()->setValue(QStringLiteral("DV_SHABLON_ID"), templateKey);
        if (asTemplate) form->Header()->setValue(QStringLiteral("DV_IS_TEMPLATE"), -1);
        // Texts left from the pass before would spoil the exact comparison below.
        messages->clear();
        EXPECT_FALSE(save(*form));
        EXPECT_EQ(count(QStringLiteral("DOV")), 0);
        // The one missing column is named in a message and gets the focus.
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Потрібно заповнити поле «Видано».")});
        // A fatal check, because the next line dereferences the pointer.
        ASSERT_NE(form->focusWidget(), nullptr);
        EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("MFContactLookupCB"));
        EXPECT_TRUE(form->isVisible());
        form->hide();
    }
}

TEST_F(DovTest, ASavedPowerOfAttorneyIsReadBackWithItsLinesEmployeeAndValidity)
{
    auto form = newDov(firmA);
    form->show();
    addLine(*form, 2, 50);
    sales::EditRow(*form->Header());
    form->Header()->setValue(QStringLiteral("DV_SHABLON_ID"), templateKey);
    form->Header()->setValue(QStringLiteral("DV_MF_CONTACT_ID"), employee);
    form->Header()->setValue(QStringLiteral("DV_ORDER_TEXT"), QStringLiteral("Замовлення 5"));
    // The validity is not set by hand: the date of issue brings it to 11 March, and that is the
    // value looked for in the saved row.
    setDate(*form->Header(), QDate(2025, 3, 1));
    ASSERT_TRUE(save(*form));
    const int key = form->WrittenKey();
    ASSERT_GT(key, 0);
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(value(QStringLiteral("SELECT DV_VALID_DDATE FROM DOV WHERE DV_KEY_ID=:P1"), {key}).toDateTime().date(),
              QDate(2025, 3, 11));
    // 2 at 50 make 100, and the 20 percent of tax bring the stored total to 120.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT DV_TOTAL FROM DOV WHERE DV_KEY_ID=:P1"), {key}).toDouble(), 120);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='DOV'")), 1);
    // A validity the user set later is what the document keeps: opening does not move it.
    exec(QStringLiteral("UPDATE DOV SET DV_VALID_DDATE='2025-03-20' WHERE DV_KEY_ID=%1").arg(key));
    td1->ReadTransaction().commitRetaining();
    auto again = std::make_unique<TDovForm>();
    again->OpenDocument(nullptr, key, settings);
    again->show();
    EXPECT_EQ(dateOf(*again->Header(), "DV_VALID_DDATE"), QDate(2025, 3, 20));
    EXPECT_EQ(again->ContactBox()->currentText(), QStringLiteral("Петренко П.П."));
    // Filling the form from the database must not count as an edit by the user.
    EXPECT_FALSE(again->Session()->HasChanges());
}

TEST_F(DovTest, TheListShowsItsColumnsAndOnlyItsOwnActionsAndLeavesOutAnEmployeeWhoIsGone)
{
    addDov(QStringLiteral("1"), QDate(2025, 3, 1), employee);
    addDov(QStringLiteral("2"), QDate(2025, 3, 5), employee);
    // Key 999999 matches no row of MY_FIRM_CONTACT. The document itself is ordinary and within the
    // dates, so its absence from the list can come only from the missing employee.
    addDov(QStringLiteral("сирота"), QDate(2025, 3, 6), 999999);
    td1->ReadTransaction().commitRetaining();
    TListDovForm list;
    // The lists are parallel, a name and the value at the same place: own firm 101, and a date of
    // 01.01.2025 that lies before all three documents.
    list.OpenList(QStringLiteral("Довіреності: 1"), QStringLiteral("Довіреності"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("DV_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2025")},
                  {}, {}, settings);
    db::Query* q = list.ListQuery();
    // Everything is fetched first, otherwise the loop over fetchedCount might not see the whole
    // result.
    q->fetchAll();
    QStringList numbers;
    for (int r = 0; r < q->fetchedCount(); ++r) numbers << q->fieldAt(r, q->fieldIndex(QStringLiteral("DV_NUMBER"))).asString();
    // The newest comes first: number 2 of 5 March stands before number 1 of 1 March.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    QStringList captions;
    for (const TDocListGridForm::Column& c : list.Panel()->Columns()) captions << c.title;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("А"), QStringLiteral("Дата"), QStringLiteral("Номер"),
                                     QStringLiteral("Фірма"), QStringLiteral("Сума"), QStringLiteral("Замовлення"),
                                     QStringLiteral("Видано"), QStringLiteral("Відповідальний К"),
                                     QStringLiteral("Змінив"), QStringLiteral("Змінено"), QStringLiteral("Створено")}));
    // The table of its actions: caption and key; nothing else is reachable.
    struct Row {
        const char* name;
        const char* caption;
        const char* key;
    };
    const Row rows[] = {{"NewDovAction", "Нова довіреність", "Ctrl+N"},
                        {"CopyDovAction", "Копія довіреності", "Ctrl+D"},
                        {"EditDovAction", "Редагувати довіреність", "Ctrl+O"},
                        {"DeleteDovAction", "Стерти довіреність", "Ctrl+Del"},
                        {"PrintDovAction", "Друк довіреності", "Ctrl+P"},
                        {"FirmDovAction", "Картка фірми", "Ctrl+K"},
                        {"FindDovAction", "Розширений пошук", "Ctrl+F"},
                        {"RefreshDovAction", "Обновити", "Ctrl+R"},
                        {"HistoryDovAction", "Історія", "Ctrl+H"},
                        {"ExportDovAction", "Експорт списку", "Ctrl+E"}};
    for (const Row& r : rows) {
        QAction* a = list.FindAction(QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.name;
        EXPECT_TRUE(a->isVisible()) << r.name;
    }
    // These four can still be found by name, so the form does hold them. They must be both hidden
    // and without a key.
    for (const char* other : {"TemplateDovAction", "MessageDovAction", "GSelectAllDovAction", "GMessageDovAction"}) {
        QAction* a = list.FindAction(QString::fromLatin1(other));
        ASSERT_NE(a, nullptr) << other;
        EXPECT_FALSE(a->isVisible()) << other;
        EXPECT_TRUE(a->shortcut().isEmpty()) << other;
    }
    // A child of a window that was not shown reports itself as not visible, so without this call
    // the next check would pass whatever the form did.
    list.show();
    EXPECT_FALSE(list.findChild<QGroupBox*>(QStringLiteral("DovFilterGB"))->isVisible());
}

TEST_F(DovTest, ANewPowerOfAttorneyFromTheListOfAnIncomingInvoiceTakesNoneOfItsPresets)
{
    TListDovForm list;
    // The second pair of lists holds the presets for new documents: counterparty firmB and a link
    // to incoming invoice 555. The checks below prove that neither reaches the power of attorney.
    list.OpenList(QStringLiteral("Довіреності: 1"), QStringLiteral("Довіреності"), {QStringLiteral("SIN_KEY_ID")},
                  {QStringLiteral("555")}, {QStringLiteral("DV_F_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                  {QString::number(firmB), QStringLiteral("SCHETIN"), QStringLiteral("555")}, settings);
    // The runner takes the place of the modal loop. It receives the editor that the action opens,
    // fills it in, saves it and hands back its result; another kind of window is reported as a
    // failure and rejected.
    core::setModalRunner([this](QDialog& dialog) {
        auto* form = qobject_cast<TDovForm*>(&dialog);
        if (!form) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        form->show();
        // firmB was among the presets, so a null here shows that the list did not pass it on.
        EXPECT_TRUE(form->Header()->isNull(QStringLiteral("DV_F_ID")));
        addLine(*form, 1, 10);
        sales::EditRow(*form->Header());
        form->Header()->setValue(QStringLiteral("DV_F_ID"), firmA);
        form->Header()->setValue(QStringLiteral("DV_SHABLON_ID"), templateKey);
        form->Header()->setValue(QStringLiteral("DV_MF_CONTACT_ID"), employee);
        form->SaveBtnClick();
        form->hide();
        return form->result();
    });
    list.UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list.FindAction(QStringLiteral("NewDovAction"))));
    EXPECT_EQ(count(QStringLiteral("DOV")), 1);
    // The save went through, yet no row ties the new document to a master.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_TABLE='DOV'")), 0);
}

} // namespace
