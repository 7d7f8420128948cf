/*
 * Prepares the logged-in session of the goods tests for invoices and offers helpers that work
 * through the invoice editor itself rather than writing invoice rows. SetUp adds the rows an
 * invoice refers to, taking keys from the counter nextKey so that they do not collide. Tests then
 * get an editor from newInvoice or openInvoice, add lines, set up the answers to expected messages
 * before the step that asks, and read the stored result with invoiceValue.
 */
#include "InvoiceFixture.h"

#include "core/session/ModalRun.h"
#include "core/settings/DBMemIniFile.h"
#include "documents/sales/Registration.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/dm2/ClientDS.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace testsupport {

void InvoiceTest::SetUp()
{
    GoodsTest::SetUp();
    sales::RegisterSalesDocuments();
    account = prepareDocumentFirm(profile);
    templateKey = ++nextKey;
    insert(QStringLiteral("SHABLON"),
           {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
            QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"), QStringLiteral("SH_IS_DEF"),
            QStringLiteral("SH_IS_DELETED")},
           {templateKey, 101, 1, QStringLiteral("Рахунки"), QStringLiteral("Рахунок"), QStringLiteral("schet.ods"), 0, 0});
    // The supplied types and states are filled in for period 1, the same period the template
    // belongs to.
    ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("SchetType"), 1));
    ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("SchetState"), 1));
    firmA = addFirm(QStringLiteral("Покупець"));
    firmB = addFirm(QStringLiteral("Другий покупець"));
    td1->ReadTransaction().commitRetaining();
}

void InvoiceTest::TearDown()
{
    // The answerer is global and would otherwise go on answering messages of the next test from
    // this test's queue.
    core::setMessageAnswerer({});
    // Needs the session, so it comes before the base class takes that down.
    td1->FreeProfileIni();
    GoodsTest::TearDown();
}

// The extra fields and values are appended to the five set here and run in parallel, so both lists
// must have the same length, and a field already among the five must not be named again.
int InvoiceTest::addFirm(const QString& name, const QStringList& fields, const QVariantList& values)
{
    const int key = ++nextKey;
    QStringList f{QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                  QStringLiteral("F_IS_DELETED"), QStringLiteral("F_PRICEID")};
    QVariantList v{key, name, name, 0, 1};
    f << fields;
    v << values;
    insert(QStringLiteral("FIRM"), f, v);
    td1->ReadTransaction().commitRetaining();
    return key;
}

// With firm 0 the counterparty stays as the new document's defaults left it, which suits tests of
// an invoice without one.
std::unique_ptr<sales::TSchetForm> InvoiceTest::newInvoice(int firm)
{
    auto form = std::make_unique<sales::TSchetForm>();
    form->OpenDocument(nullptr, 0, settings);
    EXPECT_TRUE(form->InitNewDocument(true));
    if (firm) {
        sales::EditRow(*form->Header());
        form->Header()->setValue(QStringLiteral("S_F_ID"), firm);
    }
    return form;
}

std::unique_ptr<sales::TSchetForm> InvoiceTest::openInvoice(int key)
{
    auto form = std::make_unique<sales::TSchetForm>();
    form->OpenDocument(nullptr, key, settings);
    return form;
}

void InvoiceTest::addLine(sales::TSchetForm& form, int goods, double quantity, double price, double discount)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), goods);
    q->open();
    // The discount is a percentage taken off the given price: 200 with a discount of 10 passes 180
    // as the price, 200 as the price before the discount, and 10.
    TD1::AddGoodsLine(*q, *form.Goods(), quantity, price * (1 - discount / 100), price, discount, QStringLiteral("UAH"));
    form.CalcTotals();
}

void InvoiceTest::answerInOrder(const QList<int>& answers)
{
    // The handler outlives this call, so the queue is held by a shared pointer that the handler
    // keeps alive. The list of texts is shared with the fixture in the same way, so a test can
    // read what was asked.
    auto queue = std::make_shared<QList<int>>(answers);
    asked->clear();
    core::setMessageAnswerer([queue, seen = asked](const core::MessageRequest& r) {
        *seen << r.text;
        // A message beyond the list fails the test but is still answered with cancel, so that the
        // code under test can return.
        if (queue->isEmpty()) {
            ADD_FAILURE() << "unexpected message: " << r.text.toStdString();
            return int(core::mrCancel);
        }
        return queue->takeFirst();
    });
}

// The column is pasted into the statement, so an SQL expression over SCHET works too; the key is
// bound as a parameter. The commit before it moves the session's reading past the save.
QVariant InvoiceTest::invoiceValue(int key, const QString& column)
{
    td1->ReadTransaction().commitRetaining();
    return value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM SCHET WHERE S_KEY_ID=:P1"), {key});
}

} // namespace testsupport
