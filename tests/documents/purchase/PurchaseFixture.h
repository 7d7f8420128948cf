#pragma once
// A logged-in session ready for purchase and stock documents: own firm 101 ready for work
// (names, code, 20 % VAT, one UAH account), a print template of each kind built here, two
// counterparties, goods, and helpers that work a document in its editor as a user does.
#include "GoodsFixture.h"

#include "platform/data/MemDataSet.h"

#include <QVariant>
#include <memory>

namespace purchase { class TPurchaseDocForm; }

namespace testsupport {

class PurchaseTest : public GoodsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    int addFirm(const QString& name);
    // The editor of a new document of its kind (numbered, with its defaults), not shown,
    // with the counterparty and the kind's print template when given.
    template <class Form>
    std::unique_ptr<Form> newDocument(int firm = 0, bool withTemplate = true)
    {
        auto form = std::make_unique<Form>();
        form->OpenDocument(nullptr, 0, settings);
        form->InitNewDocument(true);
        fillHeader(*form, firm, withTemplate);
        return form;
    }
    template <class Form>
    std::unique_ptr<Form> openDocument(int key)
    {
        auto form = std::make_unique<Form>();
        form->OpenDocument(nullptr, key, settings);
        return form;
    }
    void fillHeader(purchase::TPurchaseDocForm& form, int firm, bool withTemplate);
    // A goods line of goods item goods, as the picker adds it, and the totals after it.
    void addLine(purchase::TPurchaseDocForm& form, int goods, double quantity, double price);
    using GoodsTest::addLine;
    // Saves through the save button; true when the editor closed as saved.
    static bool save(purchase::TPurchaseDocForm& form);
    // One value of the document table's row.
    QVariant docValue(const QString& table, const QString& keyColumn, int key, const QString& column);
    // The lines of a document as "name quantity price net vat total", in key order.
    QStringList lines(const QString& table, int key);
    // The template of the kind of table (its caption is the template kind).
    int templateOf(const QString& table) const { return templates.value(table); }

    data::MemDataSet profile;
    QHash<QString, int> templates;
    int firmA = 0;
    int firmB = 0;
    int account = 0;
    int goods = 0;
    int service = 0;
};

} // namespace testsupport
