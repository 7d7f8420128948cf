// Changes of many goods at once over a real database: every change asks for the edit and
// write rights, runs in one write and tells how many rows it changed; the copy of goods
// columns into the lines of documents leaves issued documents alone unless the user says
// so, repairs the factor of the chosen goods only, and is undone whole when it fails.
#include "GoodsFixture.h"

#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "directories/goods/GoodsMassChange.h"
#include "directories/goods/ListTovarForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/pickers/SelectListForm.h"
#include "framework/pickers/SelectOneForm.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

using testsupport::findAction;

namespace {

// Fixture that drives the real goods list without a user. A test first installs the answer to the
// coming dialog with chooseValue, chooseOne or tick, then calls the list's method. That method
// opens its dialog, the installed function fills it in and clicks, and the test reads the messages
// and the database. The answer has to be in place before the call, because the dialog is dealt
// with inside it.
class GoodsMassTest : public testsupport::GoodsTest {
protected:
    std::unique_ptr<TListTovarForm> openList()
    {
        auto list = std::make_unique<TListTovarForm>();
        // Parameter names and values are two lists matched by position: M_KEY_ID is 101,
        // M_PERIOD_ID is 1 and so on. Adding to one list means adding to the other at the same
        // place.
        list->OpenList(QStringLiteral("Товари: 1"), QStringLiteral("Товари"),
                       {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"),
                        QStringLiteral("G_PERIOD_ID"), QStringLiteral("FILTER_FTV_IS_ZAKAZ")},
                       {QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("TOVAR"), QStringLiteral("1"),
                        QStringLiteral("-1")},
                       {}, {}, settings);
        return list;
    }
    // The list with the goods of keys selected.
    std::unique_ptr<TListTovarForm> listWith(const QList<int>& keys)
    {
        // Selects by a comma-separated list of keys, then refreshes the actions so that their
        // enabled state reflects the selection. The count check catches goods that the list does
        // not show, which would otherwise make a later count of changed rows puzzling. Keys must
        // not repeat, or the sizes would differ.
        auto list = openList();
        QStringList k;
        for (int key : keys) k << QString::number(key);
        list->Panel()->SelectByKeys(QStringLiteral("TV_KEY_ID"), k.join(u','));
        list->UpdateActions();
        EXPECT_EQ(list->Panel()->SelectedCount(), keys.size());
        return list;
    }
    // The next modal window runs work.
    void onModal(std::function<int(QDialog&)> work)
    {
        // The work is moved into the stored function, since it runs after this method has
        // returned. The number it returns serves as the result of the modal window.
        core::setModalRunner([work = std::move(work)](QDialog& dialog) { return work(dialog); });
    }
    // Picks the value of the group-change dialog.
    void chooseValue(const QVariant& value, QString* label = nullptr)
    {
        // The value is copied into the function, but label is only a pointer, so the string behind
        // it must live until the dialog has run.
        onModal([value, label](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Групова зміна параметру"));
            auto* box = dialog.findChild<QComboBox*>(QStringLiteral("ValueCB"));
            // A dialog without the box counts as cancelled, so the test fails on its expectations
            // and does not crash on a null pointer.
            if (!box) return int(QDialog::Rejected);
            if (label) *label = dialog.findChild<QLabel*>(QStringLiteral("ParamLabel"))->text();
            // A value that is not in the box gives index -1, which clears the choice.
            box->setCurrentIndex(box->findData(value));
            dialog.findChild<QPushButton*>(QStringLiteral("ExecuteBtn"))->click();
            return dialog.result();
        });
    }
    // Picks the item of the single-choice dialog.
    void chooseOne(const QString& caption)
    {
        onModal([caption](QDialog& dialog) {
            // Another kind of dialog is answered with a rejection, as if the user had cancelled
            // it.
            auto* form = qobject_cast<TSelectOneForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            // When no button has this caption, the choice the dialog opened with stays and is the
            // one carried out.
            for (QRadioButton* b : form->Buttons())
                if (b->text() == caption) b->setChecked(true);
            form->ExecuteBtn()->click();
            return form->result();
        });
    }
    void tick(const QStringList& captions)
    {
        onModal([captions](QDialog& dialog) {
            auto* form = qobject_cast<TSelectListForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            // Only adds ticks. Items that the dialog ticks by itself stay ticked, and a caption
            // that matches nothing is passed over.
            for (int i = 0; i < form->CheckList()->count(); ++i)
                if (captions.contains(form->CheckList()->item(i)->text()))
                    form->CheckList()->item(i)->setCheckState(Qt::Checked);
            form->ExecuteBtn()->click();
            return form->result();
        });
    }
    QVariant lineValue(const QString& table, int doc, const QString& column)
    {
        // The list commits through its own write, so the read transaction is renewed first or it
        // could show the old line.
        td1->ReadTransaction().commitRetaining();
        // A column name cannot be a bound parameter, so it is joined into the text, while the
        // table and document are bound. The tests keep one line per document, which makes the
        // answer unambiguous.
        return value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM DOC_TOVAR WHERE TT_DOC_TABLE=:P1 AND TT_DOC_ID=:P2"),
                     {table, doc});
    }
};

} // namespace

// Goes through the rights in four combinations and expects the whole set of group actions to be
// enabled only when both editing and writing are granted.
TEST_F(GoodsMassTest, EveryChangeOfManyGoodsNeedsTheEditAndWriteRights)
{
    const int a = addGoods(QStringLiteral("А"), 1);
    const int b = addGoods(QStringLiteral("Б"), 2);
    // Automatic prices are switched on first, because the price action in the list below also
    // depends on this setting, as the end of the test shows.
    settings.setValue(QStringLiteral("Товари: включити автоціну"), QStringLiteral("-1"));
    const char* const names[] = {"GAddGrpTovarAction", "GDelGrpTovarAction", "GClearGrpTovarAction", "GCatTovarAction",
                                 "GKindTovarAction",   "GAcTovarAction",     "GUpdatePrice25TovarAction",
                                 "GPrice1TovarAction", "GCurrencyTovarAction", "GLocalTaxesTovarAction",
                                 "GPeriodMyFirmTovarAction", "GSelectAllTovarAction", "GTovarAction"};
    struct Case {
        const char* name;
        QStringList rights;
        bool enabled;
    };
    const QString tovar = QStringLiteral("'TOVAR-1' 'GRP-1'");
    // The rights go by position: the second entry is writing and the fourth editing. The third is
    // empty in the case that succeeds, so these actions do not need it.
    const Case cases[] = {
        {"reading only", {tovar}, false},
        {"editing without writing", {tovar, QString(), tovar, tovar}, false},
        {"writing without editing", {tovar, tovar, tovar}, false},
        {"editing and writing", {tovar, tovar, QString(), tovar}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The login precedes the opening of the list, and each case opens a new one, so no action
        // keeps a state worked out under earlier rights.
        loginWithRights(c.rights);
        auto list = listWith({a, b});
        for (const char* name : names) {
            QAction* action = findAction(list.get(), QString::fromLatin1(name));
            // Stops the test here, as the next line uses the pointer.
            ASSERT_NE(action, nullptr) << name;
            EXPECT_EQ(action->isEnabled(), c.enabled) << name;
        }
    }
    // Without automatic prices there is nothing to set.
    settings.setValue(QStringLiteral("Товари: включити автоціну"), QStringLiteral("0"));
    auto list = listWith({a, b});
    // The rights of the last case, editing and writing, still hold. Only the price action is off,
    // so the setting and not the rights is the cause.
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("GUpdatePrice25TovarAction"))->isEnabled());
    EXPECT_TRUE(findAction(list.get(), QStringLiteral("GKindTovarAction"))->isEnabled());
    EXPECT_EQ(findAction(list.get(), QStringLiteral("GKindTovarAction"))->shortcut().toString(), QStringLiteral("Ctrl+Alt+T"));
}

// Runs four changes of a column through one path: install the answer, run the change, compare the
// message and the rows.
TEST_F(GoodsMassTest, AColumnOfTheSelectedGoodsChangesAndTheCountIsTold)
{
    const int a = addGoods(QStringLiteral("А"), 1);
    const int b = addGoods(QStringLiteral("Б"), 2);
    // Never selected; it shows that a change stays within the selection.
    const int other = addGoods(QStringLiteral("В"), 3);
    const int cat = addCategory(QStringLiteral("Меблі"));
    auto list = listWith({a, b});
    struct Case {
        const char* name;
        std::function<void()> choose;
        std::function<void()> run;
        const char* column;
        QVariant expected;
    };
    // Both functions of a case capture by reference, so list and cat must outlive the loop.
    const Case cases[] = {
        {"kind", [&] { chooseValue(QStringLiteral("service")); }, [&] { list->ChangeKind(); }, "TV_KIND",
         QStringLiteral("service")},
        {"category", [&] { chooseValue(cat); }, [&] { list->ChangeCategory(); }, "TV_CAT_ID", cat},
        {"currency", [&] { chooseOne(QStringLiteral("USD")); }, [&] { list->ChangeCurrency(); }, "TV_CURRENCY",
         QStringLiteral("USD")},
        {"first price",
         [&] {
             // The price is asked for in a text prompt and not in a dialog window, so it needs
             // this answerer in place of the modal runner. The typed 12,5 has a decimal comma and
             // must be stored as 12.5.
             core::setQueryAnswerer([](const QString& caption, const QString& prompt, QString& value) {
                 EXPECT_EQ(caption, QStringLiteral("Зміна ціни для вибраних товарів"));
                 EXPECT_EQ(prompt, QStringLiteral("Вкажіть нову \"Ціну 1\""));
                 value = QStringLiteral("12,5");
                 return true;
             });
         },
         [&] { list->ChangePrice1(); }, "TV_PRICE1", 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier messages are dropped so that the comparison below sees just the one of this
        // case.
        messages->clear();
        // Selected anew for each case, so that no case relies on what the previous change left
        // selected.
        list->Panel()->SelectByKeys(QStringLiteral("TV_KEY_ID"), QStringLiteral("%1,%2").arg(a).arg(b));
        c.choose();
        c.run();
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Змінено товарів: 2.")});
        // Compared as text, which lets one line serve the text, key and price columns.
        for (int key : {a, b}) EXPECT_EQ(goodsValue(key, QString::fromLatin1(c.column)).toString(), c.expected.toString());
        EXPECT_NE(goodsValue(other, QString::fromLatin1(c.column)).toString(), c.expected.toString());
    }
    // An empty function takes the answerer away, so that it does not answer prompts after this
    // test.
    core::setQueryAnswerer({});
}

// Two refused inputs: -1 is a number but negative, and the other is a word. In both cases the
// price must stay at 7.5.
TEST_F(GoodsMassTest, AFirstPriceThatIsNoNumberIsRefused)
{
    const int a = addGoods(QStringLiteral("А"), 7.5);
    auto list = listWith({a});
    // The current price is offered as the screen writes numbers.
    struct UkrainianScreen {
        // A default-built QLocale is a copy of the current default. As a member it is set before
        // the constructor body changes the default, so the destructor can put the old one back,
        // even when the test leaves early.
        QLocale machine;
        UkrainianScreen() { QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine)); }
        ~UkrainianScreen() { QLocale::setDefault(machine); }
    } screen;
    for (const QString& typed : {QStringLiteral("-1"), QStringLiteral("сім")}) {
        SCOPED_TRACE(typed.toStdString());
        messages->clear();
        QString offered;
        // offered is captured by reference and lives for one round only. The next round replaces
        // this function and the end of the test removes it, so it is not called with a dead
        // reference.
        core::setQueryAnswerer([typed, &offered](const QString&, const QString&, QString& value) {
            offered = value;
            value = typed;
            return true;
        });
        list->ChangePrice1();
        // The price 7.5 appears with a comma, which is what the locale set above provides.
        EXPECT_EQ(offered, QStringLiteral("7,5"));
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірне число!")});
        EXPECT_DOUBLE_EQ(goodsValue(a, QStringLiteral("TV_PRICE1")).toDouble(), 7.5);
    }
    core::setQueryAnswerer({});
}

// Takes the same two goods through a change of owner, the automatic prices and the removal from
// groups. The steps build on each other, so their order counts.
TEST_F(GoodsMassTest, OwnersPricesTwoToFiveAndGroupsOfTheSelectedGoods)
{
    const int a = addGoods(QStringLiteral("А"), 10);
    const int b = addGoods(QStringLiteral("Б"), 20);
    const int group = addGroup(QStringLiteral("Столи"));
    putInGroup(a, group);
    putInGroup(b, group);
    auto list = listWith({a, b});

    // An own firm: the goods leave the period; the period: the own firm stays.
    chooseOne(QStringLiteral("Друга"));
    // chooseOne has only stored the caption; it is looked for when ChangeOwner shows its dialog,
    // so the rename still comes in time.
    exec(QStringLiteral("UPDATE MY_FIRM SET M_SNAME='Друга' WHERE M_KEY_ID=102"));
    list->ChangeOwner();
    for (int key : {a, b}) {
        // Giving the goods to firm 102 also sets their period to 0.
        EXPECT_EQ(goodsValue(key, QStringLiteral("TV_PERIOD_ID")).toInt(), 0);
        EXPECT_EQ(goodsValue(key, QStringLiteral("TV_MF_ID")).toInt(), 102);
    }
    // The goods of firm 102 are not this list's any more; the store is asked directly.
    EXPECT_EQ(goods::RunBulkWrite([&] { return goods::SetGoodsOwner(QStringLiteral("%1,%2").arg(a).arg(b), true, 1, 0); }), 2);
    for (int key : {a, b}) {
        // The 0 passed to SetGoodsOwner does not reach the firm column: the period becomes 1 and
        // firm 102 remains.
        EXPECT_EQ(goodsValue(key, QStringLiteral("TV_PERIOD_ID")).toInt(), 1);
        EXPECT_EQ(goodsValue(key, QStringLiteral("TV_MF_ID")).toInt(), 102);
    }

    // Prices 2 to 5: an empty percentage makes the price price 1.
    settings.setValue(QStringLiteral("Товари: включити автоціну"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Товари: автоціна2"), QStringLiteral("120"));
    settings.setValue(QStringLiteral("Товари: автоціна3"), QString());
    // Opened again after the owner and the settings have changed, so it starts from the new state
    // of both.
    list = openList();
    list->Panel()->SelectByKeys(QStringLiteral("TV_KEY_ID"), QStringLiteral("%1,%2").arg(a).arg(b));
    messages->clear();
    messages->answer(core::mrYes);
    list->SetAutoPrices();
    // Two messages are needed, the question and the result, because both are read by index below.
    ASSERT_EQ(messages->texts().size(), 2);
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Оновити ціни колонок 2-5 вибраних товарів згідно настроєк: "
                                                                  "\r\nЦіна2 = 120% від Ціна1\r\nЦіна3 = % від Ціна1")));
    EXPECT_EQ(messages->texts().at(1), QStringLiteral("Змінено товарів: 2."));
    // 120 percent of price 10 is 12. Goods b have an empty percentage for price 3, so they get
    // price 1 unchanged, 20.
    EXPECT_DOUBLE_EQ(goodsValue(a, QStringLiteral("TV_PRICE2")).toDouble(), 12);
    EXPECT_DOUBLE_EQ(goodsValue(b, QStringLiteral("TV_PRICE3")).toDouble(), 20);

    // Out of every group, after the question.
    list->Panel()->SelectByKeys(QStringLiteral("TV_KEY_ID"), QStringLiteral("%1,%2").arg(a).arg(b));
    messages->clear();
    list->RemoveFromAllGroups();
    ASSERT_EQ(messages->texts().size(), 2);
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Стерти групи з товарів ")));
    // Both goods were in one group each, which makes two rows. The number told is of group rows,
    // not of goods.
    EXPECT_EQ(messages->texts().at(1), QStringLiteral("Видалено записів груп: 2."));
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR'")), 0);
}

// Sets up four documents with one line each: an issued invoice, an invoice template, an order
// template and an ordinary order. The answer to the question decides which of the lines take the
// new name and cost.
TEST_F(GoodsMassTest, UpdatingDocumentsLeavesIssuedDocumentsAloneUnlessTheUserSaysSo)
{
    // The factor of 0 is the value to be repaired; the second goods have it too but are not
    // selected.
    const int chosen = addGoods(QStringLiteral("Новий"), 40, {QStringLiteral("TV_INPRICE"), QStringLiteral("TV_FACTOR")},
                                {30.0, 0.0});
    const int other = addGoods(QStringLiteral("Інший"), 5, {QStringLiteral("TV_FACTOR")}, {0.0});
    const int issued = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"), {QStringLiteral("S_IS_TEMPLATE")}, {0});
    const int templateDoc = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"), {QStringLiteral("S_IS_TEMPLATE")}, {-1});
    // The orders are inserted directly, with keys drawn from the fixture's counter, so that they
    // do not clash with keys it has already given out.
    const int orderTemplate = ++nextKey;
    const int documentOrder = ++nextKey;
    insert(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_IS_TEMPLATE")}, {orderTemplate, -1});
    insert(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_IS_TEMPLATE")}, {documentOrder, 0});
    const QStringList lineFields{QStringLiteral("TT_INPRICE"), QStringLiteral("TT_DISCOUNT"), QStringLiteral("TT_PRICE0")};
    const QVariantList lineValues{1.0, 10.0, 1.0};
    // Puts the lines back to the same start for each case, since a case that succeeds overwrites
    // them.
    const auto reset = [&] {
        exec(QStringLiteral("DELETE FROM DOC_TOVAR"));
        addLine(QStringLiteral("SCHET"), issued, chosen, 1, lineFields, lineValues);
        addLine(QStringLiteral("SCHET"), templateDoc, chosen, 1, lineFields, lineValues);
        // Order lines are stored under ZAKAZ1 although the order itself is in ZAKAZ. Lines written
        // under the order's own table name would not be the ones checked below.
        addLine(QStringLiteral("ZAKAZ1"), orderTemplate, chosen, 1, lineFields, lineValues);
        addLine(QStringLiteral("ZAKAZ1"), documentOrder, chosen, 1, lineFields, lineValues);
    };
    struct Case {
        const char* name;
        QStringList ticked;
        int answer;   // to the question about issued documents; -1 when none is asked
        QString told;
        bool issuedChanged;
        bool templatesChanged;
    };
    // The numbers follow from the four lines: No changes the two template lines, Yes changes all
    // four, and Cancel changes nothing and tells nothing.
    const Case cases[] = {
        {"templates only", {QStringLiteral("Коротка назва"), QStringLiteral("Собівартість")}, core::mrNo,
         QStringLiteral("Оновлено рядків документів: 2."), false, true},
        {"issued documents too", {QStringLiteral("Коротка назва"), QStringLiteral("Собівартість")}, core::mrYes,
         QStringLiteral("Оновлено рядків документів: 4."), true, true},
        {"cancelled", {QStringLiteral("Коротка назва")}, core::mrCancel, QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // An earlier case may have repaired the factor, so both go back to 0 to make the repair
        // visible again.
        exec(QStringLiteral("UPDATE TOVAR SET TV_FACTOR=0 WHERE TV_KEY_ID IN (%1, %2)").arg(chosen).arg(other));
        auto list = listWith({chosen});
        messages->clear();
        messages->answer(c.answer);
        tick(c.ticked);
        list->UpdateDocuments();
        ASSERT_GE(messages->texts().size(), 1);
        // The 2 in the question are the lines of the issued invoice and of the ordinary order; the
        // template lines are not counted.
        EXPECT_EQ(messages->texts().at(0),
                  QStringLiteral("Рядків виданих документів (не шаблонів) з вибраними товарами: 2. Оновити і їх?\r\n\r\n"
                                 "Так - оновити всі документи, Ні - лише шаблони документів і замовлень."));
        // value(1) gives an empty string when there is no second message, which is what the
        // cancelled case expects.
        EXPECT_EQ(messages->texts().value(1), c.told);
        // A changed line takes the name of the goods, an untouched one keeps the name it was added
        // with.
        const QString issuedName = c.issuedChanged ? QStringLiteral("Новий") : QStringLiteral("Рядок");
        const QString templateName = c.templatesChanged ? QStringLiteral("Новий") : QStringLiteral("Рядок");
        EXPECT_EQ(lineValue(QStringLiteral("SCHET"), issued, QStringLiteral("TT_SNAME")).toString(), issuedName);
        EXPECT_EQ(lineValue(QStringLiteral("ZAKAZ1"), documentOrder, QStringLiteral("TT_SNAME")).toString(), issuedName);
        EXPECT_EQ(lineValue(QStringLiteral("SCHET"), templateDoc, QStringLiteral("TT_SNAME")).toString(), templateName);
        EXPECT_EQ(lineValue(QStringLiteral("ZAKAZ1"), orderTemplate, QStringLiteral("TT_SNAME")).toString(), templateName);
        if (c.templatesChanged) {
            // The cost goes from 1 in the line to 30 from the goods; both cases that change
            // templates have it ticked.
            EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("SCHET"), templateDoc, QStringLiteral("TT_INPRICE")).toDouble(), 30);
            // Only the chosen goods have their factor repaired.
            EXPECT_DOUBLE_EQ(goodsValue(chosen, QStringLiteral("TV_FACTOR")).toDouble(), 1);
        }
        EXPECT_DOUBLE_EQ(goodsValue(other, QStringLiteral("TV_FACTOR")).toDouble(), 0);
    }

    // All fields of order templates: no question, only the template's list.
    reset();
    auto list = listWith({chosen});
    messages->clear();
    // This choice concerns order templates only, so issued documents are not in question and the
    // single message is the result.
    tick({QStringLiteral("ВСІ поля у шаблонах замовлень")});
    list->UpdateDocuments();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оновлено рядків документів: 1.")});
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ZAKAZ1"), orderTemplate, QStringLiteral("TT_PRICE0")).toDouble(), 40);
    // The line keeps its discount of 10 percent, so the new price 40 gives 40 - 4 = 36.
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ZAKAZ1"), orderTemplate, QStringLiteral("TT_PRICE")).toDouble(), 36);
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ZAKAZ1"), orderTemplate, QStringLiteral("TT_TOTAL")).toDouble(), 0);
    EXPECT_EQ(lineValue(QStringLiteral("ZAKAZ1"), orderTemplate, QStringLiteral("TT_SNAME")).toString(), QStringLiteral("Новий"));
    // The ordinary order still has its starting price of 1, so it was left out.
    EXPECT_DOUBLE_EQ(lineValue(QStringLiteral("ZAKAZ1"), documentOrder, QStringLiteral("TT_PRICE0")).toDouble(), 1);
}

// Makes the second of two column updates fail and checks that the first is undone with it.
TEST_F(GoodsMassTest, AFailedUpdateOfDocumentsChangesNothingAndIsTold)
{
    const int chosen = addGoods(QStringLiteral("Новий"), 40, {QStringLiteral("TV_INPRICE"), QStringLiteral("TV_FACTOR")},
                                {30.0, 0.0});
    // A template, so there are no issued lines to ask about and the error is the only message.
    const int doc = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"), {QStringLiteral("S_IS_TEMPLATE")}, {-1});
    addLine(QStringLiteral("SCHET"), doc, chosen, 1, {QStringLiteral("TT_INPRICE")}, {1.0});
    // The cost cannot be written: the names written before it go back too.
    exec(QStringLiteral("CREATE EXCEPTION NO_COST 'собівартість заборонена'"));
    // Raises the error only when the cost really changes, here from 1 to 30, so an update of the
    // name alone goes through. IS DISTINCT FROM also works when one side is NULL, where a plain
    // comparison would not be true.
    exec(QStringLiteral("CREATE TRIGGER DOC_TOVAR_NO_COST FOR DOC_TOVAR ACTIVE BEFORE UPDATE POSITION 99 AS BEGIN "
                        "IF (NEW.TT_INPRICE IS DISTINCT FROM OLD.TT_INPRICE) THEN EXCEPTION NO_COST; END"));
    auto list = listWith({chosen});
    messages->clear();
    tick({QStringLiteral("Коротка назва"), QStringLiteral("Собівартість")});
    list->UpdateDocuments();
    // Exactly one message: the error, with no count of updated lines beside it.
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Помилка при виконанні оновлення\r\n")))
        << messages->texts().at(0).toStdString();
    EXPECT_EQ(lineValue(QStringLiteral("SCHET"), doc, QStringLiteral("TT_SNAME")).toString(), QStringLiteral("Рядок"));
    // The repair of the factor belongs to the same write, so it is undone as well and the 0
    // remains.
    EXPECT_DOUBLE_EQ(goodsValue(chosen, QStringLiteral("TV_FACTOR")).toDouble(), 0);
}

// No dialog is answered here: the tasks run straight away for the selection, and the number told
// is the two selected goods.
TEST_F(GoodsMassTest, TasksOfTheSelectedGoodsAreCarriedOutInOneWrite)
{
    const int a = addGoods(QStringLiteral("А"), 1);
    const int b = addGoods(QStringLiteral("Б"), 1);
    auto list = listWith({a, b});
    // Checked first, because UpdateTasks is called directly and would not show that the action
    // itself was disabled.
    ASSERT_TRUE(findAction(list.get(), QStringLiteral("TaskUpdateTovarAction"))->isEnabled());
    messages->clear();
    list->UpdateTasks();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Оновлено завдання товарів: 2.")});
}
