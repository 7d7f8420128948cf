/*
 * Creates a bank statement entry from another document. RegisterStatementBuilders registers one
 * builder per kind of master; the builder calls MakeStatementFromMaster, which runs the checks and
 * the amount question, opens an editor on a new entry, has FillStatementFromMaster fill it and
 * shows it. The entry is saved from the editor, and WrittenKey tells afterwards whether that
 * happened. The checks come before the editor is made, so a refusal leaves no half-filled entry.
 */
#include "documents/purchase/vypiska/StatementBuilders.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/contract/ContractRules.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

namespace purchase {

namespace {
// Any table other than SCHET and DOG is treated as a waybill, here and in statementTextPrefix; a
// new kind of master needs its own line in both.
QString statementMethodSetting(const QString& masterTable)
{
    if (masterTable == QLatin1String("SCHET")) return QStringLiteral("Настройки: документи на основі рахунків");
    if (masterTable == QLatin1String("DOG")) return QStringLiteral("Настройки: документи на основі договорів");
    return QStringLiteral("Настройки: документи на основі видаткових");
}
QString statementTextPrefix(const QString& masterTable)
{
    if (masterTable == QLatin1String("SCHET")) return QStringLiteral("Рах. ");
    if (masterTable == QLatin1String("DOG")) return QStringLiteral("Дог. ");
    // As the tax invoice made from a waybill has it; only the invoice writes "Вид. накл. ".
    return QStringLiteral("Вид.накл. ");
}
} // namespace

void FillStatementFromMaster(TVypiskaForm& editor, const QString& masterTable, int masterKey, double amount,
                             const core::SettingsList& settings)
{
    data::MemDataSet master;
    sales::LoadMasterRow(masterTable, masterKey, master);
    // MakeStatementFromMaster has tested the row before, so this meets other callers, or a
    // document removed while the amount was being asked.
    if (master.isEmpty())
        throw VedError(QStringLiteral("Документ-основу не знайдено: %1 %2.").arg(masterTable).arg(masterKey));
    const QString mp = sales::MasterPrefix(masterTable);
    const QString masterNumber = master.asString(mp + QStringLiteral("NUMBER")).trimmed();
    const QDate masterDate = master.value(mp + QStringLiteral("DDATE")).toDateTime().date();
    // Initialisation comes before any value of the master is set, so the master's values have the
    // last word.
    editor.InitNewDocument(true);
    data::MemDataSet& h = *editor.Header();
    EditCurrentRow(h);
    // When the setting is off, V_NUMBER stays as InitNewDocument left it.
    if (settings.isTrue(QStringLiteral("Виписка: номер з договору (рахунку)"))) {
        const QString formatSetting = QStringLiteral("Виписка: формат номеру підлеглого");
        const QString format =
            settings.contains(formatSetting) ? settings.value(formatSetting) : QStringLiteral("_номер1_-_номер_");
        QString number;
        D2->NextDocNumber(masterTable, masterKey, QStringLiteral("VYPISKA"), masterNumber, format, number);
        EditCurrentRow(h);
        h.setValue(QStringLiteral("V_NUMBER"), number);
    }
    h.setValue(QStringLiteral("V_ORDER_TEXT"), statementTextPrefix(masterTable) + masterNumber + QStringLiteral(" від ") +
                                                   core::ShortDateText(masterDate));
    QStringList frozen;
    // Each name is read with the master's prefix and written with "V_", so for an invoice S_F_ID
    // goes to V_F_ID. The same field names are gathered for V_DIS_FIELDS, the entry's list of
    // frozen fields.
    for (const char* name : {"MF_ID", "MF_ACC_ID", "F_ID", "VAT_RATE", "VAT_VAL", "NR_VAL"}) {
        h.setValue(QStringLiteral("V_") + QLatin1String(name), master.value(mp + QLatin1String(name)));
        frozen << QStringLiteral("V_") + QLatin1String(name);
    }
    h.setValue(QStringLiteral("V_TOTAL"), amount);
    TD2::AppendKeyRows(editor.Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                       {masterTable, QStringLiteral("VYPISKA")}, QStringLiteral("TS_MASTER_ID"),
                       QString::number(masterKey), false);
    EditCurrentRow(h);
    QString frozenText;
    TD2::AppendQuoted(frozen, frozenText);
    h.setValue(QStringLiteral("V_DIS_FIELDS"), frozenText);
    // The row is posted before CalcTotals, when V_TOTAL and the VAT values taken from the master
    // are all in it.
    h.post();
    editor.CalcTotals();
}

int MakeStatementFromMaster(const QString& masterTable, int masterKey, db::Query* masterList,
                            const core::SettingsList& settings)
{
    if (!masterKey) return 0;
    try {
        TD1::CheckCreateMethod(statementMethodSetting(masterTable), settings);
        data::MemDataSet master;
        sales::LoadMasterRow(masterTable, masterKey, master);
        // A missing master ends the run quietly with 0 here, before the user is asked anything.
        if (master.isEmpty()) return 0;
        // The rate stays 0 for an invoice and a waybill; CheckRateDelta is asked for a contract
        // alone and can stop the run.
        double rate = 0;
        if (masterTable == QLatin1String("DOG") && !sales::contract::CheckRateDelta(masterKey, true, settings, rate))
            return 0;
        // The master's total is the starting amount for the question; what AskSlaveAmount leaves
        // in it goes into V_TOTAL.
        double amount = master.asFloat(sales::MasterPrefix(masterTable) + QStringLiteral("TOTAL"));
        if (!sales::AskSlaveAmount(masterTable, masterKey, QStringLiteral("VYPISKA"), rate, amount, false)) return 0;
        if (!TD2::CheckMyFirmReady(settings)) return 0;
        TVypiskaForm editor(nullptr);
        editor.OpenDocument(nullptr, 0, settings);
        FillStatementFromMaster(editor, masterTable, masterKey, amount, settings);
        core::execModal(editor);
        const int key = editor.WrittenKey();
        // The list is reread and put back on the master's row once an entry was saved; a list that
        // is closed or not given is left alone.
        if (key && masterList && masterList->isOpen())
            D1->ReopenAndLocate(sales::MasterPrefix(masterTable) + QStringLiteral("KEY_ID"), masterKey, true, masterList);
        return key;
    } catch (const AbortError&) {
        // AbortError from any step means the run was given up and counts as nothing made; other
        // exceptions go on to the caller.
        return 0;
    }
}

void RegisterStatementBuilders()
{
    for (const char* master : {"DOG", "SCHET", "RASHOD"}) {
        // The lambda below captures its own copy of the name, as it is called after this loop has
        // ended.
        const QString table = QString::fromLatin1(master);
        sales::RegisterSubordinateBuilder(table, QStringLiteral("VYPISKA"),
                                          [table](db::Query* list, int key, const core::SettingsList& settings) {
                                              MakeStatementFromMaster(table, key, list, settings);
                                          });
    }
}

} // namespace purchase
