// What the save of a sales document refuses or asks of the lines and dates it holds, over a
// real database and the editors as a user works them: a negative line asked about in a
// document that moves no stock and refused in one that does; a year no document has refused
// at its field; a due date before the document's date asked about.
#include "SalesDocsFixture.h"

#include "core/session/Messages.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <functional>

namespace {

using DocumentChecksTest = testsupport::SalesDocsTest;

const QString kKeepQuestion = QStringLiteral("Записати документ з від'ємним рядком?");

TEST_F(DocumentChecksTest, ANegativeLineIsAskedAboutWhereNoStockMovesAndRefusedWhereItDoes)
{
    exec(QStringLiteral("UPDATE TOVAR SET TV_SNAME='Знижка' WHERE TV_KEY_ID=") + QString::number(service));
    td1->ReadTransaction().commitRetaining();
    const auto invoice = [this]() -> std::unique_ptr<sales::TSalesDocForm> {
        auto form = newInvoice(firmA);
        set(*form, QStringLiteral("S_SHABLON_ID"), templateKey);
        return form;
    };
    const auto waybill = [this]() -> std::unique_ptr<sales::TSalesDocForm> {
        auto form = newRashod(firmA);
        set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
        return form;
    };
    const struct {
        const char* label;
        std::function<std::unique_ptr<sales::TSalesDocForm>()> make;
        double quantity, price;
        core::ModalResult answer;   // to the question, when one is asked
        bool asked, saved;
        const char* named;          // the line as the message names it
    } cases[] = {
        {"an invoice's quantity of -2, kept", invoice, -2, 10, core::mrYes, true, true, "«Знижка»: у полі «Кількість» стоїть «-2»"},
        {"an invoice's quantity of -2, not kept", invoice, -2, 10, core::mrNo, true, false, "«Знижка»: у полі «Кількість» стоїть «-2»"},
        {"an invoice's price of -10, kept", invoice, 1, -10, core::mrYes, true, true, "«Знижка»: у полі «Ціна 0» стоїть «-10»"},
        {"a waybill's quantity of -2", waybill, -2, 10, core::mrYes, false, false, "«Знижка»: у полі «Кількість» стоїть «-2»"},
        {"a waybill's price of -10", waybill, 1, -10, core::mrYes, false, false, "«Знижка»: у полі «Ціна 0» стоїть «-10»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        messages->clear();
        messages->answer(c.answer);
        auto form = c.make();
        form->show();
        const QString table = QString::fromLatin1(form->Kind().table);
        const int before = count(table);
        addGoodsLine(*form, goods, 5, 100);
        addGoodsLine(*form, service, c.quantity, c.price);
        EXPECT_EQ(save(*form), c.saved) << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(count(table), before + (c.saved ? 1 : 0));
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
        const core::MessageRequest& told = messages->messages().constFirst();
        EXPECT_TRUE(told.text.contains(QString::fromUtf8(c.named))) << told.text.toStdString();
        EXPECT_EQ(told.text.endsWith(kKeepQuestion), c.asked) << told.text.toStdString();
        EXPECT_EQ(told.text.endsWith(QStringLiteral("Документ не записано.")), !c.asked) << told.text.toStdString();
        // Not kept: the editor stays open with its line.
        if (!c.saved) EXPECT_EQ(form->Goods()->recordCount(), 2);
    }
    messages->answer(-1);
}

// A year no document has (1800, 2200) is refused at the date's field, whatever the document;
// a validity before the document's date is asked about, and «Ні» (the default) saves nothing.
TEST_F(DocumentChecksTest, AYearNoDocumentHasIsRefusedAndADueDateBeforeTheDateIsAsked)
{
    const QDate today = QDate::currentDate();
    const struct {
        const char* label;
        bool invoice;
        const char* column;
        QDate date;
        core::ModalResult answer;
        bool saved;
        const char* told;   // the start of the one message, or none
    } cases[] = {
        {"an invoice of 2200", true, "S_DDATE", QDate(2200, 1, 1), core::mrYes, false, "«Дата»: дата 01.01.2200 поза 1991–2099 роками."},
        {"a waybill of 1800", false, "R_DDATE", QDate(1800, 1, 1), core::mrYes, false, "«Дата»: дата 01.01.1800 поза 1991–2099 роками."},
        {"valid till before the date, not kept", true, "S_DATE_EX", today.addDays(-3), core::mrNo, false, "«"},
        {"valid till before the date, kept", true, "S_DATE_EX", today.addDays(-3), core::mrYes, true, "«"},
        {"valid till the date itself", true, "S_DATE_EX", today, core::mrYes, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        messages->clear();
        messages->answer(c.answer);
        std::unique_ptr<sales::TSalesDocForm> form;
        if (c.invoice) {
            form = newInvoice(firmA);
            set(*form, QStringLiteral("S_SHABLON_ID"), templateKey);
        } else {
            form = newRashod(firmA);
            set(*form, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
        }
        form->show();
        addGoodsLine(*form, goods, 1, 100);
        set(*form, QString::fromLatin1(c.column), QDateTime(c.date, QTime(0, 0)));
        EXPECT_EQ(save(*form), c.saved) << messages->texts().join(u'\n').toStdString();
        if (!c.told) {
            EXPECT_TRUE(messages->texts().filter(QStringLiteral("Записати так?")).isEmpty())
                << messages->texts().join(u'\n').toStdString();
            continue;
        }
        // The save's own message is the last (a new date may have asked about the rate first).
        ASSERT_FALSE(messages->texts().isEmpty());
        const QString told = messages->texts().constLast();
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.told))) << told.toStdString();
        if (QByteArray(c.column) == "S_DATE_EX")
            EXPECT_TRUE(told.contains(today.addDays(-3).toString(QStringLiteral("dd.MM.yyyy"))) &&
                        told.endsWith(QStringLiteral("Записати так?")))
                << told.toStdString();
    }
    messages->answer(-1);
}

} // namespace
