// Two users edit one invoice of three lines (quantity 1 each, 12,50 without VAT, total
// 45,00); the one who opened it first saves last and answers "Так" to the question about
// the other's change. Whatever the other did to the lines (changed one, added one, removed
// one), the stored header's totals and VAT are those of the lines as stored, his and the
// other's, and the editor shows those lines; a rate he changed reaches the other's lines
// too. Embedded and on the test server.
#include "InvoiceDatabase.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "documents/sales/invoice/SchetForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDialog>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testsupport::InvoiceUser;

struct Race {
    const char* name;
    // What the other user does to the lines before he saves.
    std::function<void(InvoiceUser&, sales::TSchetForm&)> theirs;
    QList<double> stored;   // the quantities stored after both saves, line by line
    // What this user does before he saves: line 2 to 7 when not given.
    std::function<void(sales::TSchetForm&)> mine = {};
    double vatOfAUnit = 2.5;
};

void setQuantity(sales::TSchetForm& form, int line, double quantity)
{
    data::MemDataSet& goods = *form.Goods();
    goods.setRecNo(line);
    goods.edit();
    goods.setValue(QStringLiteral("TT_NUMBER"), quantity);
    goods.post();
    form.CalcTotals();   // as the goods panel does after every change of the lines
}

QList<double> quantitiesOf(const data::MemDataSet& goods)
{
    QList<std::pair<int, double>> lines;
    for (int r = 0; r < goods.recordCount(); ++r)
        lines << std::pair{goods.value(r, goods.fieldIndex(QStringLiteral("TT_KEY_ID"))).toInt(),
                           goods.value(r, goods.fieldIndex(QStringLiteral("TT_NUMBER"))).toDouble()};
    std::sort(lines.begin(), lines.end());
    QList<double> quantities;
    for (const auto& [key, quantity] : lines) quantities << quantity;
    return quantities;
}

void twoUsersSaveOneInvoice(const QString& database)
{
    testsupport::PrepareInvoiceDatabase(database);
    testsupport::InvoiceProgram program;
    testsupport::MessageRecorder& messages = program.messages();
    InvoiceUser mine(program, database, testsupport::kFirstUser);       // Оксана
    InvoiceUser theirs(program, database, testsupport::kFirstUser + 1); // Петро

    const Race races[] = {
        {"the other changes a line",
         [](InvoiceUser&, sales::TSchetForm& form) { setQuantity(form, 0, 5); }, {5, 7, 1}},
        {"the other adds a line",
         [](InvoiceUser& user, sales::TSchetForm& form) { user.addLine(form, testsupport::kChair, 3, 12.5); },
         {1, 7, 1, 3}},
        {"the other removes a line",
         [](InvoiceUser&, sales::TSchetForm& form) {
             form.Goods()->setRecNo(2);
             form.Goods()->remove();
             form.CalcTotals();
         },
         {1, 7}},
        // This user's rate is the invoice's: the other's new line is stored at it too.
        {"the other adds a line, this one takes the VAT off",
         [](InvoiceUser& user, sales::TSchetForm& form) { user.addLine(form, testsupport::kChair, 3, 12.5); },
         {1, 1, 1, 3},
         [](sales::TSchetForm& form) {
             sales::EditRow(*form.Header());
             form.Header()->setValue(QStringLiteral("S_VAT_VAL"), 0.0);
             form.CalcTotals();
         },
         0},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        QString told;
        const int key = mine.saveNewInvoice({testsupport::kTable, testsupport::kTable, testsupport::kTable}, {1, 1, 1}, told);
        ASSERT_GT(key, 0) << told.toStdString();

        auto my = mine.open(key);
        auto their = theirs.open(key);
        EXPECT_DOUBLE_EQ(my->Header()->asFloat(QStringLiteral("S_TOTAL")), 45);
        race.theirs(theirs, *their);
        their->SaveBtnClick();
        ASSERT_EQ(their->result(), QDialog::Accepted) << messages.texts().join(u'\n').toStdString();

        mine.activate();
        if (race.mine) race.mine(*my);
        else setQuantity(*my, 1, 7);
        messages.clear();
        messages.answer(core::mrYes);
        my->SaveBtnClick();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                               "користувачем: Петро\r\nЗберегти все одно?")});
        ASSERT_EQ(my->result(), QDialog::Accepted);

        // The header is its lines as stored: 12,50 and the VAT a unit, each line at the
        // invoice's rate.
        TD1& s = mine.session();
        s.ReadTransaction().commitRetaining();
        auto q = s.NewQuery();
        q->setSql(QStringLiteral("SELECT TT_NUMBER, TT_VAT FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND "
                                 "TT_DOC_ID=:K ORDER BY TT_KEY_ID"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        QList<double> stored;
        double linesVat = 0;
        for (; !q->eof(); q->next()) {
            stored << q->field(0).asFloat();
            linesVat += q->field(1).asFloat();
        }
        q->close();
        EXPECT_EQ(stored, race.stored);
        double units = 0;
        for (const double n : race.stored) units += n;
        q->setSql(QStringLiteral("SELECT S_TOTAL, S_TOTAL_NET, S_VAT, S_USERNAME FROM SCHET WHERE S_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), key);
        q->open();
        EXPECT_DOUBLE_EQ(q->field(0).asFloat(), (12.5 + race.vatOfAUnit) * units);
        EXPECT_DOUBLE_EQ(q->field(1).asFloat(), 12.5 * units);
        EXPECT_DOUBLE_EQ(q->field(2).asFloat(), race.vatOfAUnit * units);
        EXPECT_DOUBLE_EQ(q->field(2).asFloat(), linesVat);
        EXPECT_EQ(q->field(3).asString(), QStringLiteral("Оксана"));
        q->close();
        // The editor shows what was stored and counted.
        EXPECT_EQ(quantitiesOf(*my->Goods()), race.stored);
        EXPECT_DOUBLE_EQ(my->Header()->asFloat(QStringLiteral("S_TOTAL")), (12.5 + race.vatOfAUnit) * units);
    }
}

TEST(InvoiceTwoUsers, SavedOverAnotherUsersSaveTheHeaderIsItsStoredLinesEmbedded)
{
    const QString path = testsupport::freshDatabase();
    twoUsersSaveOneInvoice(path);
    QFile::remove(path);
}

TEST(InvoiceTwoUsers, SavedOverAnotherUsersSaveTheHeaderIsItsStoredLinesOnTheServer)
{
    const QString database = testsupport::ServerDatabase(QStringLiteral("invoice-two-users.fdb"));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    twoUsersSaveOneInvoice(database);
    testsupport::DropServerDatabase(database);
}

} // namespace
