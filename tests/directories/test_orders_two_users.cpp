// Two users edit the composite order of one goods card; the one who opened it first saves
// last and answers "Так" to the question about the other's change. Whatever the other did
// to the lists (changed a line, added one, removed one, added one to another list), the
// stored order row's figures — the lists' totals, quantities and texts, the order's total,
// quantity and price — are those of the lines as stored, his and the other's, and the
// window shows those lines. Embedded and on the test server.
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "directories/Registration.h"
#include "directories/orders/OrderRules.h"
#include "directories/orders/TovarZakazForm.h"
#include "framework/Registration.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"
#include "support/UsersOfOneDatabase.h"

#include <QDate>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using orders::ListColumn;
using orders::ListTable;

constexpr int kPaper = 1;    // 10,00
constexpr int kRepair = 2;   // 10,00
constexpr int kItem = 3;     // the goods item the order is made for

void prepareOrderDatabase(const QString& database)
{
    testsupport::PrepareDatabase(database, [](TD1& session) {
        testsupport::AddPeriodsAndOwnFirms(session);
        const auto exec = [&](const QString& sql) { session.Database().executeImmediate(session.WriteTransaction(), sql); };
        for (const char* sql :
             {"UPDATE MY_FIRM SET M_LNAME='Альфа', M_VAT_VAL=20, M_NR_VAL=0, M_VAT_RATE='+', M_TOVAR_CURRENCY='UAH'",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, TV_KIND, "
              "TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (1, 'Папір', 'Папір', 10, 1, 1, 101, 'tovar', "
              "'пач.', 'UAH', 0, 0)",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, TV_KIND, "
              "TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (2, 'Ремонт', 'Ремонт', 10, 1, 1, 101, "
              "'service', 'посл.', 'UAH', 0, 0)",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, TV_KIND, "
              "TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (3, 'Стенд', 'Стенд', 0, 1, 1, 101, 'tovar', "
              "'шт.', 'UAH', 0, -1)"})
            exec(QString::fromUtf8(sql));
        testsupport::AddUsers(session);
    });
}

class OrderUser : public testsupport::DatabaseUser {
public:
    using DatabaseUser::DatabaseUser;

    // The order window of the goods card: a new order (key 0) or the stored one.
    std::unique_ptr<TTovarZakazForm> open(int key)
    {
        activate();
        auto form = std::make_unique<TTovarZakazForm>();
        form->OpenOrder(nullptr, nullptr, QDate::currentDate(), 101, 1, QStringLiteral("UAH"), 20, 0, true, key,
                        settings());
        return form;
    }
    // A line of list n at the goods item's first price, as the picker adds it.
    void addLine(TTovarZakazForm& form, int n, int goods, double number)
    {
        auto q = session().NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), goods);
        q->open();
        const double price = q->field(QStringLiteral("TV_PRICE1")).asFloat();
        TD1::AddGoodsLine(*q, *form.List(n), number, price, price, 0, QStringLiteral("UAH"));
        form.RecalcOrder();
    }
    // Writes the order for the goods card, as the card's save does; true when written.
    bool save(TTovarZakazForm& form)
    {
        activate();
        bool written = false;
        session().RunWrite([&] { written = form.SaveOrder(QStringLiteral("TOVAR"), kItem); });
        return written;
    }
};

void setQuantity(TTovarZakazForm& form, int n, int line, double quantity)
{
    data::MemDataSet& list = *form.List(n);
    list.setRecNo(line);
    list.edit();
    list.setValue(QStringLiteral("TT_NUMBER"), quantity);
    list.post();
    form.RecalcOrder();   // as the list's panel does after every change
}

// The quantities of list n by line key.
QList<double> quantitiesOf(const data::MemDataSet& list)
{
    QList<std::pair<int, double>> lines;
    for (int r = 0; r < list.recordCount(); ++r)
        lines << std::pair{list.value(r, list.fieldIndex(QStringLiteral("TT_KEY_ID"))).toInt(),
                           list.value(r, list.fieldIndex(QStringLiteral("TT_NUMBER"))).toDouble()};
    std::sort(lines.begin(), lines.end());
    QList<double> quantities;
    for (const auto& [key, quantity] : lines) quantities << quantity;
    return quantities;
}

struct Race {
    const char* name;
    std::function<void(OrderUser&, TTovarZakazForm&)> theirs;
    QList<double> list1, list2;   // the quantities stored after both saves
};

void twoUsersSaveOneOrder(const QString& database)
{
    prepareOrderDatabase(database);
    testsupport::UsersProgram program([] {
        framework::RegisterFrameworkWindows();
        directories::RegisterDirectories();
    });
    testsupport::MessageRecorder& messages = program.messages();
    OrderUser mine(program, database, testsupport::kFirstUser);        // Оксана
    OrderUser theirs(program, database, testsupport::kFirstUser + 1);  // Петро

    const Race races[] = {
        {"the other changes a line", [](OrderUser&, TTovarZakazForm& form) { setQuantity(form, 1, 0, 5); },
         {5, 7, 1}, {}},
        {"the other adds a line", [](OrderUser& user, TTovarZakazForm& form) { user.addLine(form, 1, kRepair, 3); },
         {1, 7, 1, 3}, {}},
        {"the other removes a line",
         [](OrderUser&, TTovarZakazForm& form) {
             form.List(1)->setRecNo(2);
             form.List(1)->remove();
             form.RecalcOrder();
         },
         {1, 7}, {}},
        {"the other adds a line to another list",
         [](OrderUser& user, TTovarZakazForm& form) { user.addLine(form, 2, kRepair, 4); }, {1, 7, 1}, {4}},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        auto first = mine.open(0);
        // Lines of their own quantities and discounts.
        data::MemDataSet& o = *first->Order();
        if (o.state() == data::MemDataSet::State::Browse) o.edit();
        o.setValue(ListColumn(1, "SYNC_NUMBER"), 0);
        o.setValue(ListColumn(1, "SYNC_DISCOUNT"), 0);
        for (int i = 0; i < 3; ++i) mine.addLine(*first, 1, kPaper, 1);
        ASSERT_TRUE(mine.save(*first)) << messages.texts().join(u'\n').toStdString();
        const int key = first->Order()->asInteger(QStringLiteral("Z_KEY_ID"));
        ASSERT_GT(key, 0);

        auto my = mine.open(key);
        auto their = theirs.open(key);
        EXPECT_DOUBLE_EQ(my->Order()->asFloat(QStringLiteral("Z_TOTAL")), 30);
        theirs.activate();
        race.theirs(theirs, *their);
        messages.clear();
        ASSERT_TRUE(theirs.save(*their)) << messages.texts().join(u'\n').toStdString();

        mine.activate();
        setQuantity(*my, 1, 1, 7);
        messages.clear();
        messages.answer(core::mrYes);
        EXPECT_TRUE(mine.save(*my));
        messages.answer(-1);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                               "користувачем: Петро\r\nЗберегти все одно?")});

        // The order row is its lists as stored.
        TD1& s = mine.session();
        s.ReadTransaction().commitRetaining();
        auto order = s.NewQuery();
        order->setSql(QStringLiteral("SELECT * FROM ZAKAZ WHERE Z_KEY_ID=:K"));
        order->setParam(QStringLiteral("K"), key);
        order->open();
        double total = 0;
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            auto q = s.NewQuery();
            q->setSql(QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:K "
                                     "ORDER BY TT_SNAME, TT_KEY_ID"));
            q->setParam(QStringLiteral("T"), ListTable(n));
            q->setParam(QStringLiteral("K"), key);
            q->open();
            QList<std::pair<int, double>> stored;
            double listTotal = 0, listNumber = 0;
            for (; !q->eof(); q->next()) {
                stored << std::pair{q->field(QStringLiteral("TT_KEY_ID")).asInteger(),
                                    q->field(QStringLiteral("TT_NUMBER")).asFloat()};
                listTotal += q->field(QStringLiteral("TT_TOTAL")).asFloat();
                listNumber += q->field(QStringLiteral("TT_NUMBER")).asFloat();
            }
            std::sort(stored.begin(), stored.end());
            QList<double> quantities;
            for (const auto& [k, quantity] : stored) quantities << quantity;
            EXPECT_EQ(quantities, n == 1 ? race.list1 : race.list2);
            double units = 0;
            for (const double u : quantities) units += u;
            EXPECT_DOUBLE_EQ(listTotal, 10 * units);
            EXPECT_DOUBLE_EQ(order->field(ListColumn(n, "TOTAL")).asFloat(), listTotal);
            EXPECT_DOUBLE_EQ(order->field(ListColumn(n, "NUMBER")).asFloat(), listNumber);
            q->close();
            q->open();
            const QString text = TD1::GoodsListText(QStringLiteral("TT_LNAME"), QStringLiteral("; "), *q);
            EXPECT_EQ(order->field(ListColumn(n, "LIST")).asString(),
                      text.isEmpty() ? QString() : order->field(ListColumn(n, "PREFIX")).asString() + u' ' + text);
            total += listTotal;
            // The window shows what was stored and counted.
            EXPECT_EQ(quantitiesOf(*my->List(n)), quantities);
        }
        EXPECT_DOUBLE_EQ(order->field(QStringLiteral("Z_TOTAL")).asFloat(), total);
        EXPECT_EQ(order->field(QStringLiteral("Z_USERNAME")).asString(), QStringLiteral("Оксана"));
        EXPECT_DOUBLE_EQ(my->Order()->asFloat(QStringLiteral("Z_TOTAL")), total);
        // The order's own figures follow from the lists' as the window computes them.
        data::MemDataSet& shown = *my->Order();
        EXPECT_DOUBLE_EQ(order->field(QStringLiteral("Z_NUMBER")).asFloat(), shown.asFloat(QStringLiteral("Z_NUMBER")));
        EXPECT_DOUBLE_EQ(order->field(QStringLiteral("Z_PRICE")).asFloat(), shown.asFloat(QStringLiteral("Z_PRICE")));
        my->RecalcOrder();
        EXPECT_DOUBLE_EQ(shown.asFloat(QStringLiteral("Z_TOTAL")), total);
        EXPECT_DOUBLE_EQ(shown.asFloat(QStringLiteral("Z_NUMBER")), order->field(QStringLiteral("Z_NUMBER")).asFloat());
        EXPECT_DOUBLE_EQ(shown.asFloat(QStringLiteral("Z_PRICE")), order->field(QStringLiteral("Z_PRICE")).asFloat());
    }
}

TEST(OrderTwoUsers, SavedOverAnotherUsersSaveTheOrderIsItsStoredListsEmbedded)
{
    const QString path = testsupport::freshDatabase();
    twoUsersSaveOneOrder(path);
    QFile::remove(path);
}

TEST(OrderTwoUsers, SavedOverAnotherUsersSaveTheOrderIsItsStoredListsOnTheServer)
{
    const QString database = testsupport::ServerDatabase(QStringLiteral("order-two-users.fdb"));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    twoUsersSaveOneOrder(database);
    testsupport::DropServerDatabase(database);
}

} // namespace
