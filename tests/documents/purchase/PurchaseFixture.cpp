/*
 * Prepares the data that purchase document tests start from and works documents through their own
 * forms. SetUp stores the print templates, counterparties and goods whose keys the tests then pass
 * to fillHeader and addLine; save presses the form's button, and docValue and lines read the
 * stored result back with SQL. The reads and the setup share td1's read transaction, which is
 * committed but kept open between the steps.
 */
#include "PurchaseFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/settings/DBMemIniFile.h"
#include "documents/purchase/Registration.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "framework/dm2/ClientDS.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace testsupport {

void PurchaseTest::SetUp()
{
    GoodsTest::SetUp();
    purchase::RegisterPurchaseDocuments();
    account = prepareDocumentFirm(profile);
    for (const char* table : {"ACTIN", "ACTSPIS", "OSTATIN", "SCHETIN", "PRIHODIN", "NALOGIN", "NALOGIN_KOREG", "VOZVRATP"}) {
        const QString t = QString::fromLatin1(table);
        // The table's caption serves as the template's kind, and the key is kept under the table
        // name. A table left out of this list gets 0 from templateOf.
        templates.insert(t, addPrintTemplate(t, core::TableCaption(t)));
    }
    firmA = addFirm(QStringLiteral("Постачальник"));
    firmB = addFirm(QStringLiteral("Другий постачальник"));
    goods = addGoods(QStringLiteral("Папір"), 10, {QStringLiteral("TV_UNIT")}, {QStringLiteral("пач.")});
    service = addGoods(QStringLiteral("Ремонт"), 10, {QStringLiteral("TV_KIND")}, {QStringLiteral("service")});
    td1->ReadTransaction().commitRetaining();
}

void PurchaseTest::TearDown()
{
    core::setMessageAnswerer({});
    // The profile is freed while td1 is still there, so this comes before the base class's
    // TearDown.
    td1->FreeProfileIni();
    GoodsTest::TearDown();
}

int PurchaseTest::addFirm(const QString& name)
{
    const int key = ++nextKey;
    insert(QStringLiteral("FIRM"),
           {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
            QStringLiteral("F_IS_DELETED"), QStringLiteral("F_PRICEID")},
           {key, name, name, 0, 1});
    td1->ReadTransaction().commitRetaining();
    return key;
}

// A firm of 0 leaves the counterparty as the form set it. The number is filled only when it is
// empty and the kind has no numbering, so a number the form gave is kept.
void PurchaseTest::fillHeader(purchase::TPurchaseDocForm& form, int firm, bool withTemplate)
{
    data::MemDataSet& h = *form.Header();
    purchase::EditCurrentRow(h);
    if (firm) h.setValue(form.Col("F_ID"), firm);
    if (withTemplate) h.setValue(form.Col("SHABLON_ID"), templateOf(form.Table()));
    // An act carries the supplier's number, which the user types.
    if (h.asString(form.Col("NUMBER")).isEmpty() && form.Kind().numbering == purchase::PurchaseNumbering::None)
        h.setValue(form.Col("NUMBER"), QStringLiteral("П-17"));
}

// The item has to exist, as the query's current row is passed on unchecked. The totals are
// recalculated after the line is in.
void PurchaseTest::addLine(purchase::TPurchaseDocForm& form, int goodsKey, double quantity, double price)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), goodsKey);
    q->open();
    TD1::AddGoodsLine(*q, *form.Goods(), quantity, price, price, 0, QStringLiteral("UAH"));
    form.CalcTotals();
}

bool PurchaseTest::save(purchase::TPurchaseDocForm& form)
{
    form.SaveBtnClick();
    return form.result() == QDialog::Accepted;
}

QVariant PurchaseTest::docValue(const QString& table, const QString& keyColumn, int key, const QString& column)
{
    td1->ReadTransaction().commitRetaining();
    return value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                     keyColumn + QStringLiteral("=:P1"),
                 {key});
}

QStringList PurchaseTest::lines(const QString& table, int key)
{
    td1->ReadTransaction().commitRetaining();
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT TT_SNAME, TT_NUMBER, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_TOTAL FROM DOC_TOVAR WHERE "
                             "TT_DOC_TABLE=:T AND TT_DOC_ID=:K ORDER BY TT_KEY_ID"));
    q->setParam(QStringLiteral("T"), table);
    q->setParam(QStringLiteral("K"), key);
    q->open();
    QStringList out;
    for (; !q->eof(); q->next()) {
        QStringList row{q->field(0).asString()};
        // Default formatting keeps six significant digits and drops trailing zeros: 120.50 reads
        // as 120.5, but 1234567 as 1.23457e+06.
        for (int i = 1; i < 6; ++i) row << QString::number(q->field(i).asFloat());
        out << row.join(u' ');
    }
    return out;
}

} // namespace testsupport
