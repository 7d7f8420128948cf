// The boxes of the directory editors that show what the editor works out itself (the own
// firm's signatories from its employees, the composite order's figures from its lists and
// its discount by amount from its entries), over a real database: each refuses typing also
// once the record is being edited, and the saved record holds what was worked out. The
// discount-by-amount boxes open for typing on a double click and keep what is typed there.
#include "GoodsFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "directories/orders/TovarZakazForm.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"

#include <QApplication>
#include <QMouseEvent>
#include <functional>

namespace {

// Seeds own firm 101, its employees, template rows and two goods, then types into real editors,
// saves them and compares the values held before typing with those in the record and the table.
// SetUp stores the keys of the two goods, and newOrder and saveOrder need them. newOrder builds an
// unsaved order in memory; saveOrder writes it and returns its key. The first test drives both
// editors through one set of callbacks, the second works on the order alone and opens one of its
// boxes.
class ReadOnlyBoxesTest : public testsupport::GoodsTest {
protected:
    // The base set-up has to come first: td1 is used from the next line on, and the UPDATE below
    // changes firm 101 only if its row already exists. A failed ASSERT here makes GoogleTest skip
    // the test body, so no editor opens over half the data.
    void SetUp() override
    {
        GoodsTest::SetUp();
        ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("ZakazReduce"), 0));
        td1->OpenLookupQueries();
        insert(QStringLiteral("SHABLON"),
               {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"),
                QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
               {++nextKey, 101, 0, core::TableCaption(QStringLiteral("ZAKAZ")), QStringLiteral("Замовлення"),
                QStringLiteral("zakaz.ods"), 0, 0});
        // Own firm 101 complete enough to be saved, its signatories taken from its employees.
        exec(QStringLiteral("UPDATE MY_FIRM SET M_LNAME='ТОВ Альфа', M_CODE='32855961', M_VAT_VAL=20, M_NR_VAL=0, "
                            "M_VAT_RATE='+', M_DIR='Коваль', M_BUCH='Мельник', M_KASIR='Бондар' WHERE M_KEY_ID=101"));
        exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_MF_ID, MFB_ACCOUNT, MFB_MFO, MFB_BANK, MFB_MAIN_BANK) "
                            "VALUES (101, '2600', '300001', 'ПриватБанк', -1)"));
        int position = 0;
        // The counter is raised before use, so the employees get position types 1, 2 and 3 in the
        // order in which M_DIR, M_BUCH and M_KASIR were filled above. Names and order have to stay
        // in step with that UPDATE.
        for (const char* name : {"Коваль", "Мельник", "Бондар"})
            exec(QStringLiteral("INSERT INTO MY_FIRM_CONTACT (MFC_MF_ID, MFC_CONTACT, MFC_POSITION_TYPE) VALUES "
                                "(101, '%1', %2)")
                     .arg(QString::fromUtf8(name))
                     .arg(++position));
        exec(QStringLiteral("INSERT INTO SHABLON (SH_KIND, SH_NAME, SH_FILENAME, SH_IS_DEF, SH_IS_DELETED, SH_MF_ID, "
                            "SH_PERIOD_ID) VALUES ('Рахунки', 'Власний', 'own.doc', 0, 0, 101, 0)"));
        part = addGoods(QStringLiteral("Ніжка"), 25);
        item = addGoods(QStringLiteral("Табурет"), 1, {QStringLiteral("TV_IS_ZAKAZ")}, {-1});
    }

    // A template order of goods item item: four legs at 25, a discount by amount of 10 of
    // which 3 are a debt, as its entries make it.
    std::unique_ptr<TTovarZakazForm> newOrder()
    {
        auto form = std::make_unique<TTovarZakazForm>();
        // Key 0 starts a new order; the last test passes a saved key in the same place to open a
        // stored one.
        form->OpenOrder(nullptr, nullptr, QDate::currentDate(), 101, 1, QStringLiteral("UAH"), 0, 0, true, 0, settings);
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), part);
        q->open();
        TD1::AddGoodsLine(*q, *form->List(1), 4, 25, 25, 0, QStringLiteral("UAH"));
        data::MemDataSet& order = *form->Order();
        if (order.state() == data::MemDataSet::State::Browse) order.edit();
        order.setValue(QStringLiteral("Z_SNAME"), QStringLiteral("Табурет"));
        form->RecalcOrder();
        data::MemDataSet& entries = *form->Entries();
        // The two totals repeat the figures written to Z_REDUCTION and Z_REDUCTION_DEBT below, 10
        // and 3, so the entries and the order agree. With a rate of 1.0 the rated total equals the
        // total.
        for (auto [type, total] : {std::pair{-2501, 10.0}, std::pair{-2502, 3.0}}) {
            entries.append();
            entries.setValue(QStringLiteral("ZR_TYPE_ID"), type);
            entries.setValue(QStringLiteral("ZR_DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
            entries.setValue(QStringLiteral("ZR_CURRENCY"), QStringLiteral("UAH"));
            entries.setValue(QStringLiteral("ZR_RATE"), 1.0);
            entries.setValue(QStringLiteral("ZR_TOTAL"), total);
            entries.setValue(QStringLiteral("ZR_TOTAL_RATED"), total);
            entries.post();
        }
        order.post();
        order.edit();
        order.setValue(QStringLiteral("Z_REDUCTION"), 10.0);
        order.setValue(QStringLiteral("Z_REDUCTION_DEBT"), 3.0);
        // The recalculation comes after the discount is set and before the post, so the posted
        // Z_TOTAL is 4 * 25 - 10 = 90. The debt of 3 is a part of the 10 and is not taken off
        // again.
        form->RecalcOrder();
        order.post();
        return form;
    }
    // Writes the order inside RunWrite and carries the outcome out through the captured flag. A
    // function that returns a value cannot hold an ASSERT, so EXPECT reports a failed save and the
    // record's key is still returned. The read transaction is committed after the write, before
    // callers select the stored row.
    int saveOrder(TTovarZakazForm& form)
    {
        bool written = false;
        td1->RunWrite([&] { written = form.SaveOrder(QStringLiteral("TOVAR"), item); });
        EXPECT_TRUE(written);
        td1->ReadTransaction().commitRetaining();
        return form.Order()->asInteger(QStringLiteral("Z_KEY_ID"));
    }
    // Sends the double-click event straight to the box, without the press and release a real mouse
    // gives. sendEvent handles it before returning and does not take ownership, so the event can
    // live on the stack.
    static void doubleClick(QWidget* box)
    {
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(box, &twice);
    }

    int part = 0;
    int item = 0;
};

TEST_F(ReadOnlyBoxesTest, BoxesShowingWhatTheEditorWorksOutRefuseTypingAndTheSavedRecordHoldsIt)
{
    // An editor opened as its window opens it, the record it shows, and its save.
    struct Opened {
        // Owns the editor; record and the callbacks below point into it, so they are valid only
        // while this window lives.
        std::unique_ptr<QDialog> window;
        data::MemDataSet* record = nullptr;
        std::function<void()> startTyping;   // what a user types first elsewhere, which puts the record into edit
        std::function<void()> save;
        std::function<QVariant(const QString& field)> stored;
    };
    struct Case {
        const char* editor;
        // Called when the loop reaches the case, so the second editor is not built until the first
        // has been destroyed at the end of its round.
        std::function<Opened()> open;
        QStringList boxes;
    };
    const QList<Case> cases{
        {"наша фірма",
         [&] {
             auto form = std::make_unique<TMyFirmForm>();
             form->OpenMyFirm(nullptr, 101, settings);
             form->InitMyFirm(false, 1);
             // The callbacks keep this raw pointer because form is empty once it has been moved
             // into o.window; the object itself stays where it is.
             TMyFirmForm* f = form.get();
             Opened o;
             o.record = f->Record();
             o.startTyping = [f] {
                 testsupport::typeInto(testsupport::boundBox(*f, QStringLiteral("TelDBEdit")), QStringLiteral("555"));
             };
             o.save = [this, f] {
                 EXPECT_TRUE(f->SaveMyFirm()) << messages->texts().join(QStringLiteral("\n")).toStdString();
                 td1->ReadTransaction().commitRetaining();
             };
             o.stored = [this](const QString& field) {
                 return value(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM MY_FIRM WHERE M_KEY_ID=101"));
             };
             o.window = std::move(form);
             return o;
         },
         {QStringLiteral("DirDBEdit"), QStringLiteral("BuchDBEdit"), QStringLiteral("KasirDBEdit")}},
        {"замовлення",
         [&] {
             std::unique_ptr<TTovarZakazForm> form = newOrder();
             TTovarZakazForm* f = form.get();
             Opened o;
             o.record = f->Order();
             o.startTyping = [f] {
                 testsupport::typeInto(testsupport::boundBox(*f, QStringLiteral("SNameDBEdit")), QStringLiteral("Табурет Б"));
             };
             o.save = [this, f] { saveOrder(*f); };
             // The order's key is read at the call, not captured: the order is new, and the test
             // asks only after saving.
             o.stored = [this, f](const QString& field) {
                 return value(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM ZAKAZ WHERE Z_KEY_ID=:P1"),
                              {f->Order()->asInteger(QStringLiteral("Z_KEY_ID"))});
             };
             o.window = std::move(form);
             return o;
         },
         {QStringLiteral("NumberDBEdit"), QStringLiteral("PriceDBEdit"), QStringLiteral("TotalDBEdit"),
          QStringLiteral("ReductionDBEdit"), QStringLiteral("ReductionDebtDBEdit")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        Opened o = c.open();
        o.window->show();
        // Puts the record into edit first, so the boxes are tried in the state where ordinary ones
        // take typing.
        o.startTyping();
        QList<QVariant> shown;
        for (const QString& name : c.boxes) {
            SCOPED_TRACE(name.toStdString());
            const testsupport::BoundBox box = testsupport::boundBox(*o.window, name);
            ASSERT_TRUE(box.widget);
            shown << o.record->value(box.field);
            // A null here would prove nothing, since the test is about a worked-out value
            // surviving.
            ASSERT_FALSE(shown.last().isNull());
            testsupport::typeInto(box, testsupport::typedTextFor(*o.record, box.field));
            // Without this step the typed text might remain in the widget alone, and the
            // comparison below would pass without testing anything.
            o.record->runRecordUpdaters();   // what was typed goes into the row, as on saving
            EXPECT_TRUE(box.readOnly());
            EXPECT_TRUE(testsupport::sameFieldValue(o.record->value(box.field), shown.last()))
                << o.record->asString(box.field).toStdString();
        }
        messages->clear();
        o.save();
        // Goes by index because shown was filled in the order of c.boxes.
        for (int i = 0; i < c.boxes.size(); ++i) {
            SCOPED_TRACE(c.boxes[i].toStdString());
            const QVariant stored = o.stored(testsupport::boundBox(*o.window, c.boxes[i]).field);
            EXPECT_TRUE(testsupport::sameFieldValue(stored, shown[i])) << stored.toString().toStdString();
        }
    }
}

TEST_F(ReadOnlyBoxesTest, ADoubleClickOpensADiscountByAmountBoxAndWhatIsTypedThereIsKept)
{
    std::unique_ptr<TTovarZakazForm> form = newOrder();
    form->show();
    data::MemDataSet& order = *form->Order();
    EXPECT_DOUBLE_EQ(order.asFloat(QStringLiteral("Z_TOTAL")), 90);
    const testsupport::BoundBox reduction = testsupport::boundBox(*form, QStringLiteral("ReductionDBEdit"));
    const testsupport::BoundBox debt = testsupport::boundBox(*form, QStringLiteral("ReductionDebtDBEdit"));
    ASSERT_TRUE(reduction.widget && debt.widget);
    doubleClick(reduction.widget);
    EXPECT_FALSE(reduction.readOnly());
    EXPECT_TRUE(debt.readOnly());   // only the clicked box opens
    testsupport::typeInto(reduction, QStringLiteral("25"));
    // Typing goes to the closed box as well: its 8 has to be lost, and the 3 from newOrder has to
    // remain.
    testsupport::typeInto(debt, QStringLiteral("8"));
    order.runRecordUpdaters();   // what was typed goes into the row, as on leaving the box
    EXPECT_DOUBLE_EQ(order.asFloat(QStringLiteral("Z_REDUCTION")), 25);
    EXPECT_DOUBLE_EQ(order.asFloat(QStringLiteral("Z_REDUCTION_DEBT")), 3);
    EXPECT_DOUBLE_EQ(order.asFloat(QStringLiteral("Z_TOTAL")), 75);
    // The total is now 100 - 25 = 75, although the entries still add up to 10. The stored 25 and
    // 75 show that saving does not work the discount out from the entries again.
    const int key = saveOrder(*form);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Z_REDUCTION FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {key}).toDouble(), 25);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Z_TOTAL FROM ZAKAZ WHERE Z_KEY_ID=:P1"), {key}).toDouble(), 75);

    // Opened again, the boxes are closed again.
    std::unique_ptr<TTovarZakazForm> again = std::make_unique<TTovarZakazForm>();
    again->OpenOrder(nullptr, nullptr, QDate::currentDate(), 101, 1, QStringLiteral("UAH"), 0, 0, true, key, settings);
    EXPECT_TRUE(testsupport::boundBox(*again, QStringLiteral("ReductionDBEdit")).readOnly());
}

} // namespace
