/*
 * Builds the editor of a new document from chosen incoming invoices and returns it filled but not
 * run. PrepareFromInvoices picks the builder by table name: one template for the documents with
 * goods lines, one function for both cash orders, one for the advance report, while the payment
 * order's form prepares itself. The key list supplies the lines, sums, links and description, but
 * the firm and account come from the current invoice alone. Keys are placed in SQL text as they
 * stand, so CheckInvoiceChoice, which refuses an empty list, has to run first.
 */
#include "documents/purchase/schetin/SchetInDocs.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/nalogin/NalogInForm.h"
#include "documents/purchase/pdraft/PDraftForm.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/dov/DovForm.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QDateTime>

namespace purchase {

namespace {

// What a document made from invoices takes of the current one.
struct SchetInCurrent {
    // Kept as variants so that a missing value stays null and can be told from a real one.
    QVariant firm, account, vatRate, vatVal, nrVal;
};

SchetInCurrent schetInCurrentOf(int key)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SIN_F_ID, SIN_MF_ACC_ID, SIN_VAT_RATE, SIN_VAT_VAL, SIN_NR_VAL FROM SCHETIN WHERE "
                             "SIN_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (q->isEmpty()) return {};
    // The rate mark is text, not a number: a new invoice, for one, holds "+" in SIN_VAT_RATE. The
    // account may be null or 0, and the callers test for both.
    return {q->field(0).asVariant(), q->field(1).asVariant(), q->field(2).asString(), q->field(3).asString(),
            q->field(4).asString()};
}

// The lines of every chosen invoice into the new document, as new lines of their own.
void schetInCopyLines(data::MemDataSet& goods, const QString& keys)
{
    auto q = D1->NewQuery();
    // Keys "12,7,9" give IN (12,7,9); an empty list would make the statement invalid. Lines are
    // sorted by name over all the invoices together, so those of one invoice need not stay side by
    // side.
    q->setSql(QStringLiteral("SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID IN (") + keys +
              QStringLiteral(")) AND (TT_DOC_TABLE='SCHETIN')  ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"));
    q->open();
    for (; !q->eof(); q->next()) {
        goods.append();
        for (int i = 0; i < q->fieldCount(); ++i) {
            const db::Field f = q->field(i);
            // Only fields the new document's line set also has are copied; the rest of DOC_TOVAR
            // is passed over.
            if (goods.hasField(f.name())) goods.setValue(f.name(), f.asVariant());
        }
        // The copied key, document key and document table still point to the invoice's line. They
        // are cleared before the post so that the row counts as a new line and not as the
        // invoice's own.
        goods.setValue(QStringLiteral("TT_KEY_ID"), QVariant());
        goods.setValue(QStringLiteral("TT_DOC_ID"), QVariant());
        goods.setValue(QStringLiteral("TT_DOC_TABLE"), QVariant());
        if (goods.hasField(QStringLiteral("TT_IS_ZAKAZ"))) goods.setValue(QStringLiteral("TT_IS_ZAKAZ"), 0);
        goods.post();
    }
}

// The header, the lines and the links of a goods document made from the invoices.
template <class Form>
void schetInFillGoodsDoc(Form& form, const QString& table, const QString& prefix, const InvoiceChoice& choice)
{
    data::MemDataSet& h = *form.Header();
    // Joins the document's prefix to a common column name: "NIN_" and "F_ID" give NIN_F_ID. This
    // is how one template serves tables that differ only in the prefix.
    const auto col = [&prefix](const char* name) { return prefix + QLatin1String(name); };
    const SchetInCurrent cur = schetInCurrentOf(choice.current);
    // A size of 0 means that the description is not cut.
    const int size = h.hasField(col("ORDER_TEXT")) ? h.fieldDef(col("ORDER_TEXT")).size : 0;
    // Values can be set only while a row is being edited or added. A header already in such a
    // state is left as it is, since another append would begin a second row.
    if (h.state() == data::MemDataSet::State::Browse) {
        if (h.isEmpty()) h.append();
        else h.edit();
    }
    if (h.hasField(col("ORDER_TEXT"))) h.setValue(col("ORDER_TEXT"), InvoiceDescription(choice.keys, size));
    h.setValue(col("F_ID"), cur.firm);
    // Without an account on the invoice, the one the new document already has is kept instead of
    // being overwritten with null or 0.
    if (!cur.account.isNull() && cur.account.toInt()) h.setValue(col("MF_ACC_ID"), cur.account);
    h.setValue(col("VAT_RATE"), cur.vatRate);
    h.setValue(col("VAT_VAL"), cur.vatVal);
    h.setValue(col("NR_VAL"), cur.nrVal);
    // Adds a link row for each key: "12,7" for PRIHODIN gives two rows, with the invoices 12 and 7
    // as masters and PRIHODIN as the slave table.
    if (data::MemDataSet* links = form.Links())
        TD2::AppendKeyRows(links, {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                           {QStringLiteral("SCHETIN"), table}, QStringLiteral("TS_MASTER_ID"), choice.keys, false);
    // The state is tested again before the last header write, in case the row is no longer being
    // edited.
    if (h.state() == data::MemDataSet::State::Browse) h.edit();
    QString dis;
    TD2::AppendQuoted({col("MF_ID")}, dis);
    h.setValue(col("DIS_FIELDS"), dis);
    // Totals come last, as they have to follow the copied lines and the rates just written.
    form.CalcTotals();
}

// The order matters: the document is opened empty with key 0, the lines are copied,
// InitNewDocument sets the defaults, and only then are the invoice's values written. Filled
// earlier, the firm, account and rates could be replaced by defaults.
template <class Form>
std::unique_ptr<QDialog> schetInGoodsDoc(const QString& table, const QString& prefix, const InvoiceChoice& choice,
                                         const core::SettingsList& settings)
{
    auto form = std::make_unique<Form>();
    form->OpenDocument(nullptr, 0, settings);
    if (data::MemDataSet* goods = form->Goods()) schetInCopyLines(*goods, choice.keys);
    form->InitNewDocument(true);
    schetInFillGoodsDoc(*form, table, prefix, choice);
    return form;
}

// The sum of the chosen invoices' totals.
double schetInTotalOf(const QString& keys)
{
    auto q = D1->NewQuery();
    // The database adds the totals up: invoices of 100 and 250.50 give 350.50.
    q->setSql(QStringLiteral("SELECT SUM(SIN_TOTAL) AS AGGFN FROM SCHETIN WHERE SIN_KEY_ID IN (") + keys +
              QStringLiteral(")"));
    q->open();
    return q->isEmpty() ? 0 : q->field(QStringLiteral("AGGFN")).asFloat();
}

// A cash order of the invoices' sum, linked to each of them, its basis their description.
std::unique_ptr<QDialog> schetInKasDoc(const QString& table, const InvoiceChoice& choice,
                                       const core::SettingsList& settings)
{
    // The table decides between the incoming and the outgoing order; after that Col supplies the
    // right prefix, so the rest is common to both.
    std::unique_ptr<TKasForm> form = NewKasOrder(table, settings);
    data::MemDataSet& h = *form->Header();
    const SchetInCurrent cur = schetInCurrentOf(choice.current);
    EditCurrentRow(h);
    h.setValue(form->Col("TOTAL"), schetInTotalOf(choice.keys));
    TD2::AppendKeyRows(form->Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                       {QStringLiteral("SCHETIN"), table}, QStringLiteral("TS_MASTER_ID"), choice.keys, false);
    EditCurrentRow(h);
    h.setValue(form->Col("F_ID"), cur.firm);
    if (!cur.account.isNull() && cur.account.toInt()) h.setValue(form->Col("MF_ACC_ID"), cur.account);
    const QString usage = form->Col("USAGE");
    // The description is cut to the width of the basis column, so a long selection cannot exceed
    // it.
    h.setValue(usage, InvoiceDescription(choice.keys, h.hasField(usage) ? h.fieldDef(usage).size : 0));
    QString dis;
    TD2::AppendQuoted({form->Col("MF_ID")}, dis);
    h.setValue(form->Col("DIS_FIELDS"), dis);
    form->CalcTotals();
    return form;
}

// An advance report with the invoices attached; the attachment is its only link to them.
std::unique_ptr<QDialog> schetInAvansDoc(const InvoiceChoice& choice, const core::SettingsList& settings)
{
    auto form = std::make_unique<TAvansForm>();
    form->OpenDocument(nullptr, 0, settings);
    form->InitNewDocument(true);
    // The invoices are attached before the header is written, so the firm and account left in the
    // report are those of the current invoice.
    form->AddSchetIns(choice.keys);
    data::MemDataSet& h = *form->Header();
    const SchetInCurrent cur = schetInCurrentOf(choice.current);
    EditCurrentRow(h);
    h.setValue(QStringLiteral("AV_F_ID"), cur.firm);
    if (!cur.account.isNull() && cur.account.toInt()) h.setValue(QStringLiteral("AV_MF_ACC_ID"), cur.account);
    QString dis;
    TD2::AppendQuoted({QStringLiteral("AV_MF_ID")}, dis);
    h.setValue(QStringLiteral("AV_DIS_FIELDS"), dis);
    return form;
}

} // namespace

QString InvoiceDescription(const QString& keys, int size)
{
    QString text;
    // Each separator follows the field at the same position: the type is followed by "№ ", the
    // number by " від " and the date by "; ".
    TD2::CollectFieldValues(QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"), keys,
                            {QStringLiteral("SIN_TYPE"), QStringLiteral("SIN_NUMBER"), QStringLiteral("SIN_DDATE")},
                            {QStringLiteral("№ "), QStringLiteral(" від "), QStringLiteral("; ")}, text);
    // A size of 0 or less keeps the whole text. The cut counts characters only and may fall inside
    // the last invoice's number or date.
    return size > 0 ? text.left(size) : text;
}

bool CheckInvoiceChoice(const InvoiceChoice& choice, const core::SettingsList& settings, bool askSupplier)
{
    // Nothing chosen or an own firm that is not ready ends the attempt, even where the supplier
    // question is not asked.
    if (choice.keys.isEmpty() || !TD2::CheckMyFirmReady(settings)) return false;
    if (!askSupplier) return true;
    const QString firms = D1->JoinColumnValues(QStringLiteral("SCHETIN"), QStringLiteral("SIN_F_ID"), QString(), false,
                                               QStringLiteral(","), {choice.keys}, {QStringLiteral("SIN_KEY_ID")});
    const QStringList distinct = firms.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (distinct.isEmpty()) return false;
    // The set removes repeats: "4,4,9" has two firms and brings up the question, "4,4" has one and
    // passes silently. Only an explicit Yes goes on. A selection for which no firm was found has
    // already been refused above.
    if (QSet<QString>(distinct.begin(), distinct.end()).size() > 1)
        return core::messageDlg(QStringLiteral("Ви вибрали рахунки з різними фірмами для формування одного документу. "
                                               "Продовжити?"),
                                core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes;
    return true;
}

std::unique_ptr<QDialog> PrepareFromInvoices(const QString& table, const InvoiceChoice& choice,
                                             const core::SettingsList& settings)
{
    if (table == QLatin1String("NALOGIN"))
        return schetInGoodsDoc<TNalogInForm>(table, QStringLiteral("NIN_"), choice, settings);
    if (table == QLatin1String("PRIHODIN"))
        return schetInGoodsDoc<TPrihodInForm>(table, QStringLiteral("PIN_"), choice, settings);
    if (table == QLatin1String("ACTIN"))
        return schetInGoodsDoc<TActInForm>(table, QStringLiteral("AIN_"), choice, settings);
    if (table == QLatin1String("DOV"))
        return schetInGoodsDoc<sales::TDovForm>(table, QStringLiteral("DV_"), choice, settings);
    // Takes the keys without the current invoice, unlike the other builders.
    if (table == QLatin1String("PDRAFT")) return TPDraftForm::PrepareFromInvoices(choice.keys, settings);
    if (table == QLatin1String("KASIN") || table == QLatin1String("KASOUT"))
        return schetInKasDoc(table, choice, settings);
    if (table == QLatin1String("AVANS")) return schetInAvansDoc(choice, settings);
    return nullptr;
}

} // namespace purchase
