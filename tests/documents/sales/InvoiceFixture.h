#pragma once
// A logged-in session ready for invoices: own firm 101 ready for work (names, code, 20 %
// VAT, one UAH account, goods kept in UAH), one invoice template of its own, the supplied
// invoice types and states, two counterparties, and helpers that make an invoice in its
// editor the way a user does.
#include "GoodsFixture.h"

#include "platform/data/MemDataSet.h"

#include <QVariant>
#include <memory>

namespace sales { class TSchetForm; }

namespace testsupport {

class InvoiceTest : public GoodsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    int addFirm(const QString& name, const QStringList& fields = {}, const QVariantList& values = {});
    // The editor of a new invoice (numbered, with its defaults), not shown.
    std::unique_ptr<sales::TSchetForm> newInvoice(int firm = 0);
    // The editor of an existing invoice, not shown.
    std::unique_ptr<sales::TSchetForm> openInvoice(int key);
    // A goods line of goods item goods, as the picker adds it.
    void addLine(sales::TSchetForm& form, int goods, double quantity, double price, double discount = 0);
    // The answers to the questions of the next steps, in order; any other message fails.
    void answerInOrder(const QList<int>& answers);
    // The texts of the messages answerInOrder answered.
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    QVariant invoiceValue(int key, const QString& column);

    // The profile row whose settings keep the windows' last values.
    data::MemDataSet profile;
    int firmA = 0;
    int firmB = 0;
    int account = 0;
    int templateKey = 0;
};

} // namespace testsupport
