/*
 * Makes cash orders out of other documents. Both routes work on a new, unsaved editor: they write
 * the taken-over values into its header row, append the master links to Links(), and finish with
 * CalcTotals so that the split follows the final total. The invoice and contract route runs its
 * checks and settles the amount before it creates the editor, then shows it modally. The advance
 * report route only fills an editor that its caller has made. EditCurrentRow comes before each
 * group of header writes.
 */
#include "documents/purchase/cash/KasBuilders.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/common/KeyLists.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/contract/ContractRules.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

namespace purchase {

namespace {
// The basis text column's room: a longer text is cut to it, as the column holds no more.
QString kasCutToColumn(const data::MemDataSet& h, const QString& field, const QString& text)
{
    // Only a column that declares a size cuts the text: with size 5, "Дог. 12" becomes "Дог. ". An
    // unknown name or a size of 0 leaves it whole.
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.name.compare(field, Qt::CaseInsensitive) == 0 && f.size > 0) return text.left(f.size);
    return text;
}
} // namespace

std::unique_ptr<TKasForm> NewKasOrder(const QString& table, const core::SettingsList& settings)
{
    std::unique_ptr<TKasForm> editor;
    // Any table name other than KASOUT gives a receipt order.
    if (table == QLatin1String("KASOUT")) editor = std::make_unique<TKasOutForm>();
    else editor = std::make_unique<TKasInForm>();
    editor->OpenDocument(nullptr, 0, settings);
    // The defaults are set here, before a builder runs, so what the builder takes over replaces
    // them and not the other way round.
    editor->InitNewDocument(true);
    return editor;
}

// Reads the master by key and reaches its columns through the table's prefix, so one body serves
// invoices and contracts. On false the editor's header and links are still untouched.
bool FillKasInFromMaster(TKasForm& editor, const QString& masterTable, int masterKey, double amount,
                         const core::SettingsList& settings)
{
    data::MemDataSet master;
    sales::LoadMasterRow(masterTable, masterKey, master);
    if (master.isEmpty()) return false;
    const QString mp = sales::MasterPrefix(masterTable);
    const QString number = master.asString(mp + QStringLiteral("NUMBER")).trimmed();
    const QDate date = master.value(mp + QStringLiteral("DDATE")).toDateTime().date();
    data::MemDataSet& h = *editor.Header();
    EditCurrentRow(h);
    // The cash order has no numbering settings of its own here: the tax invoice's decide
    // whether it takes the master's counter.
    if (settings.isTrue(QStringLiteral("Податкова: номер з договору (рахунку)"))) {
        const QString formatKey = QStringLiteral("Податкова: формат номеру підлеглого");
        // Only a missing setting falls back to the default format; one that is present but empty
        // is passed on as it is.
        const QString format = settings.contains(formatKey) ? settings.value(formatKey) : QStringLiteral("_номер1_-_номер_");
        QString slaveNumber;
        D2->NextDocNumber(masterTable, masterKey, editor.Table(), number, format, slaveNumber);
        EditCurrentRow(h);
        h.setValue(editor.Col("NUMBER"), slaveNumber);
    }
    // An invoice numbered 15 gives "Рах. 15 від " and its date; without a valid date the text ends
    // after "від ".
    const QString prefix = masterTable == QLatin1String("DOG") ? QStringLiteral("Дог. ") : QStringLiteral("Рах. ");
    h.setValue(editor.Col("USAGE"),
               kasCutToColumn(h, editor.Col("USAGE"),
                              prefix + number + QStringLiteral(" від ") +
                                  (date.isValid() ? core::ShortDateText(date) : QString())));
    // The master and the order share these column endings, so a single loop copies them by
    // swapping the prefix. They replace the own firm's default rates, which InitKind had set.
    for (const char* c : {"MF_ID", "MF_ACC_ID", "F_ID", "VAT_RATE", "VAT_VAL", "NR_VAL"})
        h.setValue(editor.Col(c), master.value(mp + QLatin1String(c)));
    // The link names both tables and the master's key only, as the order is new and was opened
    // with key 0.
    TD2::AppendKeyRows(editor.Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                       {masterTable, editor.Table()}, QStringLiteral("TS_MASTER_ID"), QString::number(masterKey), false);
    EditCurrentRow(h);
    QString frozen;
    // The parties and the account came from the master, so they are frozen together to keep the
    // order in step with it.
    TD2::AppendQuoted({editor.Col("F_ID"), editor.Col("MF_ID"), editor.Col("MF_ACC_ID")}, frozen);
    h.setValue(editor.Col("DIS_FIELDS"), frozen);
    // The amount goes in after the rates, and CalcTotals runs last, because the split needs both.
    h.setValue(editor.Col("TOTAL"), amount);
    h.post();
    EditCurrentRow(h);
    editor.CalcTotals();
    return true;
}

int MakeKasInFromMaster(const QString& masterTable, int masterKey, const core::SettingsList& settings)
{
    if (!masterKey) return 0;
    try {
        // No result is tested here, so this check can stop the run only by throwing: an AbortError
        // ends below as 0, any other exception goes on to the caller.
        TD1::CheckCreateMethod(masterTable == QLatin1String("DOG")
                                   ? QStringLiteral("Настройки: документи на основі договорів")
                                   : QStringLiteral("Настройки: документи на основі рахунків"),
                               settings);
        double rate = 0;
        // Only a contract can fail this check or change the rate; for an invoice it stays 0 when
        // handed to AskSlaveAmount.
        if (masterTable == QLatin1String("DOG") && !sales::contract::CheckRateDelta(masterKey, true, settings, rate))
            return 0;
        data::MemDataSet master;
        sales::LoadMasterRow(masterTable, masterKey, master);
        if (master.isEmpty()) return 0;
        // The amount starts as the master's full total; whatever it holds after AskSlaveAmount is
        // what fills the order.
        double amount = master.asFloat(sales::MasterPrefix(masterTable) + QStringLiteral("TOTAL"));
        if (!sales::AskSlaveAmount(masterTable, masterKey, QStringLiteral("KASIN"), rate, amount, false)) return 0;
        if (!TD2::CheckMyFirmReady(settings)) return 0;
        // The editor is created only after the checks have passed, so a refusal up to here starts
        // no new order.
        std::unique_ptr<TKasForm> editor = NewKasOrder(QStringLiteral("KASIN"), settings);
        if (!FillKasInFromMaster(*editor, masterTable, masterKey, amount, settings)) return 0;
        core::execModal(*editor);
        return editor->WrittenKey();
    } catch (const AbortError&) {
        // Stopped after its own message.
        return 0;
    }
}

void FillKasFromAvans(TKasForm& editor, const QString& avansKeys, const core::SettingsList& settings)
{
    Q_UNUSED(settings)
    const QString keys = CleanKeyList(avansKeys);
    // The keys are spliced into IN (...), and an empty list would make that invalid SQL, so the
    // order is left as it was.
    if (keys.isEmpty()) return;
    const bool out = editor.Table() == QLatin1String("KASOUT");
    data::MemDataSet& h = *editor.Header();
    auto q = D1->NewQuery();
    // For reports 7 and 9 with remainders of 100 and 50, a receipt order gets 150, while its
    // counterparty and account come from report 7 alone.
    q->setSql(QStringLiteral("SELECT ") +
              (out ? QStringLiteral("SUM(AV_OVER_TOTAL)") : QStringLiteral("SUM(AV_REST_TOTAL)")) +
              QStringLiteral(" AS AGGFN FROM AVANS WHERE AV_KEY_ID IN (") + keys + QStringLiteral(")"));
    q->open();
    const double total = q->isEmpty() ? 0 : q->field(QStringLiteral("AGGFN")).asFloat();
    EditCurrentRow(h);
    h.setValue(editor.Col("TOTAL"), total);
    TD2::AppendKeyRows(editor.Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                       {QStringLiteral("AVANS"), editor.Table()}, QStringLiteral("TS_MASTER_ID"), keys, false);
    // The current report (the first key) gives the counterparty and the account, and the
    // accountable person the money is paid to or taken from when it names no counterparty.
    const QString current = keys.section(QLatin1Char(','), 0, 0);
    auto c = D1->NewQuery();
    c->setSql(QStringLiteral("SELECT AV_F_ID, AV_MF_ACC_ID, AV_MF_CONTACT_ID FROM AVANS WHERE AV_KEY_ID=:K"));
    c->setParam(QStringLiteral("K"), current.toInt());
    c->open();
    EditCurrentRow(h);
    if (!c->isEmpty()) {
        h.setValue(editor.Col("F_ID"), c->field(QStringLiteral("AV_F_ID")).asVariant());
        h.setValue(editor.Col("MF_ACC_ID"), c->field(QStringLiteral("AV_MF_ACC_ID")).asVariant());
        // The person is set after F_ID and only when the report has no counterparty: a contact
        // above 0 makes the editor's HeaderChanged clear F_ID and, on a payment order, compose the
        // passport text.
        if (c->field(QStringLiteral("AV_F_ID")).asInteger() <= 0 && c->field(QStringLiteral("AV_MF_CONTACT_ID")).asInteger() > 0) {
            EditCurrentRow(h);
            h.setValue(editor.Col("MF_CONTACT_ID"), c->field(QStringLiteral("AV_MF_CONTACT_ID")).asVariant());
        }
    }
    QString usage = QStringLiteral("Ав.звіт:");
    TD2::CollectFieldValues(QStringLiteral("AVANS"), QStringLiteral("AV_KEY_ID"), keys,
                            {QStringLiteral("AV_NUMBER"), QStringLiteral("AV_DDATE")},
                            {QStringLiteral(" від "), QStringLiteral("; ")}, usage);
    EditCurrentRow(h);
    // The basis grows with each report, so a long selection loses its tail here while the total
    // and the links still cover all the keys.
    h.setValue(editor.Col("USAGE"), kasCutToColumn(h, editor.Col("USAGE"), usage));
    QString frozen;
    // Only the own firm is frozen, so the counterparty, account and person can still be changed.
    // MF_ID itself is not written here and keeps the new order's value.
    TD2::AppendQuoted({editor.Col("MF_ID")}, frozen);
    h.setValue(editor.Col("DIS_FIELDS"), frozen);
    // No rates are taken from the reports; the split uses those the order already has.
    editor.CalcTotals();
}

void RegisterKasBuilders()
{
    for (const char* master : {"SCHET", "DOG"}) {
        const QString m = QString::fromLatin1(master);
        // The lambda holds its own copy of the table name because the builder outlives this loop
        // pass. The key of the saved order is dropped here.
        sales::RegisterSubordinateBuilder(m, QStringLiteral("KASIN"),
                                          [m](db::Query*, int masterKey, const core::SettingsList& settings) {
                                              MakeKasInFromMaster(m, masterKey, settings);
                                          });
    }
}

} // namespace purchase
