// What the save of a sales document refuses or asks of the lines it holds, over a real
// database and the editors as a user works them: a negative line asked about in a document
// that moves no stock and refused in one that does.
#include "SalesDocsFixture.h"

#include "core/session/Messages.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "platform/data/MemDataSet.h"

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
        {"an invoice's quantity of -2, kept", invoice, -2, 10, core::mrYes, true, true, "«Знижка»: «Кількість» -2"},
        {"an invoice's quantity of -2, not kept", invoice, -2, 10, core::mrNo, true, false, "«Знижка»: «Кількість» -2"},
        {"an invoice's price of -10, kept", invoice, 1, -10, core::mrYes, true, true, "«Знижка»: «Ціна 0» -10"},
        {"a waybill's quantity of -2", waybill, -2, 10, core::mrYes, false, false, "«Знижка»: «Кількість» -2"},
        {"a waybill's price of -10", waybill, 1, -10, core::mrYes, false, false, "«Знижка»: «Ціна 0» -10"},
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

} // namespace
