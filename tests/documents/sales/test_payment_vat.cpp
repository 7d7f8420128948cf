// Payments made for a sales invoice whose lines are at 20 %, 7 % and free of VAT, over a real
// database and the real editors: the cash receipt and the bank statement entry state the
// invoice's own VAT, in the paid share for a part payment and exactly for the whole; one
// made for no document keeps the firm's rate until a document is linked to it.
#include "InvoiceFixture.h"

#include "core/data/DocTotals.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/vypiska/StatementBuilders.h"
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QLabel>
#include <QLineEdit>

namespace {

class PaymentVatTest : public testsupport::InvoiceTest {
protected:
    void TearDown() override
    {
        core::setModalRunner({});
        InvoiceTest::TearDown();
    }
    static bool save(purchase::TPurchaseDocForm& editor)
    {
        editor.SaveBtnClick();
        return editor.result() == QDialog::Accepted;
    }
    double stored(const QString& sql, int key)
    {
        td1->ReadTransaction().commitRetaining();
        return value(sql, {key}).toDouble();
    }
    // The invoice of a month's test, made in its editor: 10 × 123,45 less 5 % at 20 %,
    // 3 × 45,67 at 7 %, 2 × 89,90 free of VAT, a 250,00 service at 20 % and 4 × 123,45
    // at 20 %. Its VAT is 392,91, where 20 % of the whole would say 437,72.
    int mixedInvoice()
    {
        const QStringList own{QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_VAL")};
        const int chair = addGoods(QStringLiteral("Стілець"), 123.45);
        const int table = addGoods(QStringLiteral("Стіл"), 123.45);
        const int book = addGoods(QStringLiteral("Книга"), 45.67, own, {-1, 7});
        const int drug = addGoods(QStringLiteral("Ліки"), 89.90, own, {-1, 0});
        const int work = addGoods(QStringLiteral("Монтаж"), 250, {QStringLiteral("TV_KIND")}, {QStringLiteral("service")});
        auto form = newInvoice(firmA);
        form->show();
        addLine(*form, chair, 10, 123.45, 5);
        addLine(*form, book, 3, 45.67);
        addLine(*form, drug, 2, 89.90);
        addLine(*form, work, 1, 250);
        addLine(*form, table, 4, 123.45);
        form->SaveBtnClick();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        const int key = form->WrittenKey();
        EXPECT_DOUBLE_EQ(invoiceValue(key, QStringLiteral("S_VAT")).toDouble(), 392.91);
        return key;
    }
};

TEST_F(PaymentVatTest, PaymentsMadeFromTheInvoiceStateItsVatWholeOrInTheirShare)
{
    const int schet = mixedInvoice();
    const double total = invoiceValue(schet, QStringLiteral("S_TOTAL")).toDouble();
    ASSERT_NEAR(total, 2626.30, 0.015);
    struct Case {
        const char* table;
        double paid;   // 0: the invoice's whole total
        double vat;
    } cases[] = {
        // 392,91 × 1000 / 2626,30 = 149,606…; 20 % of 1000 would be 166,67.
        {"KASIN", 1000, 149.61},
        {"KASIN", 0, 392.91},
        {"VYPISKA", 1000, 149.61},
        {"VYPISKA", 0, 392.91},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.table);
        SCOPED_TRACE(t.toStdString() + " " + std::to_string(c.paid));
        const double paid = c.paid != 0 ? c.paid : total;
        std::unique_ptr<purchase::TPurchaseDocForm> editor;
        if (t == QLatin1String("KASIN")) {
            editor = purchase::NewKasOrder(t, settings);
            ASSERT_TRUE(purchase::FillKasInFromMaster(static_cast<purchase::TKasForm&>(*editor), QStringLiteral("SCHET"),
                                                      schet, paid, settings));
        } else {
            auto statement = std::make_unique<purchase::TVypiskaForm>();
            statement->OpenDocument(nullptr, 0, settings);
            purchase::FillStatementFromMaster(*statement, QStringLiteral("SCHET"), schet, paid, settings);
            editor = std::move(statement);
        }
        const QString p = t == QLatin1String("KASIN") ? QStringLiteral("KI_") : QStringLiteral("V_");
        data::MemDataSet& h = *editor->Header();
        EXPECT_DOUBLE_EQ(h.asFloat(p + QStringLiteral("TOTAL")), paid);
        EXPECT_DOUBLE_EQ(h.asFloat(p + QStringLiteral("VAT")), c.vat);
        EXPECT_DOUBLE_EQ(h.asFloat(p + QStringLiteral("TOTAL_NET")), core::RoundToDigits(paid - c.vat, 4));
        ASSERT_TRUE(save(*editor)) << messages->texts().join(u'\n').toStdString();
        EXPECT_DOUBLE_EQ(stored(QStringLiteral("SELECT %1VAT FROM %2 WHERE %1KEY_ID=:P1").arg(p, t), editor->WrittenKey()),
                         c.vat);
    }
}

// As a user makes it: from the invoice, the part paid chosen in the sum window, the VAT
// read off the order's own box.
TEST_F(PaymentVatTest, AReceiptOrderMadeFromTheInvoiceShowsItsShareOfTheVat)
{
    const int schet = mixedInvoice();
    settings.setValue(QStringLiteral("Настройки: документи на основі рахунків"), QStringLiteral("-1"));
    QString shown, basisText;
    double vat = 0;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
            sum->CustomSumEdit()->setText(QStringLiteral("1000"));
            return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        auto* order = qobject_cast<purchase::TKasInForm*>(&dialog);
        if (!order) {
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        order->show();
        if (auto* box = order->findChild<QLabel*>(QStringLiteral("VatDBText"))) shown = box->text();
        // Beside the rate of 20 % the header shows, the order says what its VAT is.
        if (auto* basis = order->findChild<QLabel*>(QStringLiteral("VatBasisLabel")); basis && basis->isVisible())
            basisText = basis->text();
        vat = order->Header()->asFloat(QStringLiteral("KI_VAT"));
        order->SaveBtnClick();
        return order->result();
    });
    const int key = purchase::MakeKasInFromMaster(QStringLiteral("SCHET"), schet, settings);
    core::setModalRunner({});
    ASSERT_GT(key, 0) << messages->texts().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(vat, 149.61);
    EXPECT_EQ(shown, core::FormatFloat(QStringLiteral("#,##0.00"), 149.61));
    EXPECT_EQ(basisText, QStringLiteral("ПДВ — у частці документа-основи: його ПДВ ") +
                             core::FormatFloat(QStringLiteral("#,##0.00"), 392.91) + QStringLiteral(" на суму ") +
                             core::FormatFloat(QStringLiteral("#,##0.00"), invoiceValue(schet, QStringLiteral("S_TOTAL")).toDouble()) +
                             QStringLiteral("; ставка «ПДВ, %» не застосовується"));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("SELECT KI_VAT FROM KASIN WHERE KI_KEY_ID=:P1"), key), 149.61);
}

TEST_F(PaymentVatTest, AReceiptOrderForNoDocumentKeepsTheFirmsRateUntilTheInvoiceIsLinked)
{
    const int schet = mixedInvoice();
    auto order = purchase::NewKasOrder(QStringLiteral("KASIN"), settings);
    data::MemDataSet& h = *order->Header();
    purchase::EditCurrentRow(h);
    h.setValue(QStringLiteral("KI_TOTAL"), 1000);
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_VAT")), 166.67);
    auto* basis = order->findChild<QLabel*>(QStringLiteral("VatBasisLabel"));
    ASSERT_TRUE(basis);
    EXPECT_TRUE(basis->isHidden());
    // Linked on its "Основа" page, the invoice gives its share; unlinked, the rate is back.
    data::MemDataSet& links = *order->Links();
    links.append();
    links.setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("SCHET"));
    links.setValue(QStringLiteral("TS_MASTER_ID"), schet);
    links.setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("KASIN"));
    links.post();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_VAT")), 149.61);
    EXPECT_FALSE(basis->isHidden());
    links.remove();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_VAT")), 166.67);
    EXPECT_TRUE(basis->isHidden());
    // A firm linked as the other party is no document paid for.
    links.append();
    links.setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("FIRM"));
    links.setValue(QStringLiteral("TS_MASTER_ID"), firmA);
    links.setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("KASIN"));
    links.post();
    EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("KI_VAT")), 166.67);
}

} // namespace

TEST(PaymentShare, TheDocumentsVatInThePaidShareAndWholeForAFullPayment)
{
    core::TaxRounding r;   // total first; net to four digits, the rest to two
    const core::TaxAmounts doc{2626.30, 2233.39, 392.91, 0};
    struct Case {
        double paid;
        core::TaxAmounts documents;
        double vat, tax, net;
    } cases[] = {
        {1000, doc, 149.61, 0, 850.39},
        {2626.30, doc, 392.91, 0, 2233.39},
        {2626.299999, doc, 392.91, 0, 2233.39},   // the typed total as a binary number holds it
        {3021, {3021, 2600, 421, 0}, 421, 0, 2600},
        {1000, {3021, 2600, 421, 0}, 139.36, 0, 860.64},
        // Free of VAT: nothing to state; with ПзР its share likewise.
        {500, {1000, 1000, 0, 0}, 0, 0, 500},
        {600, {1250, 1000, 200, 50}, 96, 24, 480},
        // Nothing to share: all zeros, the caller splits at the rates.
        {100, {0, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        const core::TaxAmounts a = core::SplitPaymentByDocuments(c.paid, c.documents, r);
        EXPECT_DOUBLE_EQ(a.vat, c.vat);
        EXPECT_DOUBLE_EQ(a.tax, c.tax);
        EXPECT_DOUBLE_EQ(a.net, c.net);
        if (c.documents.gross != 0) {
            EXPECT_DOUBLE_EQ(a.net + a.vat + a.tax, a.gross);
        }
    }
}

// Beside the payments made before: the one that completes the documents takes what they
// left of the VAT, so all of them state the documents' VAT to the kopeck; the others, and
// any made after the documents were paid, take their plain share.
TEST(PaymentShare, ThePaymentThatCompletesTheDocumentsTakesTheRestOfTheirVat)
{
    core::TaxRounding r;
    const core::TaxAmounts doc{2626.30, 2233.39, 392.91, 0};
    // The month's invoice of 7 627,00 with 1 067,00 of VAT.
    const core::TaxAmounts month{7627, 6560, 1067, 0};
    struct Case {
        const char* label;
        core::TaxAmounts documents;
        double paid;
        core::TaxAmounts before;
        double vat;
        bool rest;
    } cases[] = {
        {"nothing before", doc, 1000, {}, 149.61, false},
        {"a part after a part", doc, 1000, {1000, 850.39, 149.61, 0}, 149.61, false},
        // 392,91 x 626,30 / 2626,30 = 93,698…: the plain share would make 392,92 in all.
        {"the last part", doc, 626.30, {2000, 1700.78, 299.22, 0}, 93.69, true},
        // 100 beyond the invoice: the rest 93,69 and the share of the 100, 14,96.
        {"the last part and more", doc, 726.30, {2000, 1700.78, 299.22, 0}, 108.65, true},
        {"after it was paid", doc, 1000, {2626.30, 2233.39, 392.91, 0}, 149.61, false},
        // Before, a flat 20 % of 2000 was stored: the rest would be below nothing.
        {"others took more than the invoice holds", doc, 626.30, {2000, 1600, 400, 0}, 93.70, false},
        {"money given back", doc, -100, {2626.30, 2233.39, 392.91, 0}, -14.96, false},
        {"3 000,00 in cash", month, 3000, {}, 419.69, false},
        {"then 4 627,00 by bank", month, 4627, {3000, 2580.31, 419.69, 0}, 647.31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool rest = !c.rest;
        const core::TaxAmounts a = core::SplitPaymentByDocuments(c.paid, c.documents, c.before, r, &rest);
        EXPECT_DOUBLE_EQ(a.vat, c.vat);
        EXPECT_EQ(rest, c.rest);
        EXPECT_DOUBLE_EQ(a.net + a.vat + a.tax, a.gross);
        if (c.rest) {
            EXPECT_DOUBLE_EQ(core::RoundToDigits(c.before.vat + a.vat - c.documents.vat * (c.before.gross + c.paid - c.documents.gross) / c.documents.gross, 2),
                             c.documents.vat);
        }
    }
}
