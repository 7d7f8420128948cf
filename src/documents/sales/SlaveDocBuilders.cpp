/*
 * Describes how one sales document is created from another and registers a builder for each
 * supported pair. SlaveDocSpecOf joins two sources, the subordinate's entry from slaveTarget and
 * the master's column prefix, into a SlaveDocPlan, then adds what is special to the pair:
 * settings, the reference text, a rate check and a fill step. A registered builder makes its plan
 * when it runs and hands it with the master's key to MakeSlaveDocument. The callbacks in a plan
 * are run later, so they capture their data by value.
 */
#include "documents/sales/SlaveDocBuilders.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/act/ActForm.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/returns/VozvratForms.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

namespace sales {

namespace {

// The six columns every subordinate takes from its master and keeps frozen.
QStringList slaveSixColumns(const char* prefix)
{
    // Both column lists of a plan come from this function, so equal positions name the same column
    // on each side: for SCHET to RASHOD, S_F_ID and R_F_ID both stand third. A reordering here
    // moves both lists together.
    const QString p = QString::fromLatin1(prefix);
    return {p + QStringLiteral("MF_ID"),    p + QStringLiteral("MF_ACC_ID"), p + QStringLiteral("F_ID"),
            p + QStringLiteral("VAT_RATE"), p + QStringLiteral("VAT_VAL"),   p + QStringLiteral("NR_VAL")};
}
// The same six columns in another order. This list fills only plan.frozen and is not paired by
// position with the other two.
QStringList slaveFrozenColumns(const char* prefix)
{
    const QString p = QString::fromLatin1(prefix);
    return {p + QStringLiteral("F_ID"),     p + QStringLiteral("MF_ID"),   p + QStringLiteral("MF_ACC_ID"),
            p + QStringLiteral("VAT_RATE"), p + QStringLiteral("VAT_VAL"), p + QStringLiteral("NR_VAL")};
}

// The invoice's validity after the master's dates: never before today.
void slaveInvoiceValidity(TSalesDocForm& editor, const QDate& date)
{
    data::MemDataSet& h = *editor.Header();
    const QDate today = QDate::currentDate();
    QDate valid = date;
    // A date of today or later is kept; an earlier or invalid one is replaced by today plus the
    // set number of days. With the default of 3 and today 10 March, 1 March becomes 13 March,
    // while 10 March and 20 March stay.
    if (!valid.isValid() || valid < today)
        valid = today.addDays(TD1::GetSettingInt(&editor.Settings(), QStringLiteral("Рахунок: кількість днів дійсний"), 3));
    EditRow(h);
    h.setValue(QStringLiteral("S_DATE_EX"), QDateTime(valid, QTime(0, 0)));
    h.setValue(QStringLiteral("S_PAID"), 0);
}

// A return takes its master's number followed by "-П" and its order text as it stands.
std::function<void(TSalesDocForm&, const data::MemDataSet&, double, double)> returnFill(const char* masterPrefix,
                                                                                        const char* prefix)
{
    // The prefixes become QStrings here and are captured by value, since the returned function
    // runs after this one has ended. It ignores the amount and the rate, because a return takes
    // only texts from its master.
    const QString mp = QString::fromLatin1(masterPrefix);
    const QString p = QString::fromLatin1(prefix);
    return [mp, p](TSalesDocForm& editor, const data::MemDataSet& master, double, double) {
        data::MemDataSet& h = *editor.Header();
        EditRow(h);
        h.setValue(p + QStringLiteral("NUMBER"), ReturnNumberOf(master.asString(mp + QStringLiteral("NUMBER"))));
        h.setValue(p + QStringLiteral("ORDER_TEXT"), master.value(mp + QStringLiteral("ORDER_TEXT")));
    };
}

// What is fixed for a kind of subordinate whatever its master: table, column prefix, the two
// numbering settings and a factory for its editor. The texts point at string literals, so copying
// the struct is cheap and they never dangle. Each call of create gives a new editor without a
// parent, owned by the caller.
struct SlaveTarget {
    const char* table;
    const char* prefix;
    const char* numberSetting;
    const char* formatSetting;
    std::function<std::unique_ptr<TSalesDocForm>()> create;
};
// Looks the table up by exact name. An unknown one throws instead of returning an empty target, so
// a plan is never built without an editor factory.
SlaveTarget slaveTarget(const QString& table)
{
    if (table == QLatin1String("SCHET"))
        return {"SCHET", "S_", "Рахунок: номер брати з договору", "Рахунок: формат номеру підлеглого",
                [] { return std::unique_ptr<TSalesDocForm>(new TSchetForm); }};
    if (table == QLatin1String("RASHOD"))
        return {"RASHOD", "R_", "Видаткова: номер з договору (рахунку)", "Видаткова: формат номеру підлеглого",
                [] { return std::unique_ptr<TSalesDocForm>(new TRashodForm); }};
    if (table == QLatin1String("NALOG"))
        return {"NALOG", "N_", "Податкова: номер з договору (рахунку)", "Податкова: формат номеру підлеглого",
                [] { return std::unique_ptr<TSalesDocForm>(new TNalogForm); }};
    if (table == QLatin1String("DOG"))
        return {"DOG", "D_", "Договір: номер брати з договору (рахунку)", "Договір: формат номеру підлеглого",
                [] { return std::unique_ptr<TSalesDocForm>(new TDogForm); }};
    if (table == QLatin1String("ACT"))
        return {"ACT", "A_", "Акт: номер з договору (рахунку)", "Акт: формат номеру підлеглого",
                [] { return std::unique_ptr<TSalesDocForm>(new TActForm); }};
    // A return is numbered after its master ("125-П"), never by a master's counter.
    if (table == QLatin1String("VOZVRATC"))
        return {"VOZVRATC", "VC_", "", "", [] { return std::unique_ptr<TSalesDocForm>(new TVozvratCForm); }};
    if (table == QLatin1String("VOZVRATP"))
        return {"VOZVRATP", "VP_", "", "", [] { return std::unique_ptr<TSalesDocForm>(new TVozvratPForm); }};
    throw ProgramError(QStringLiteral("Помилка програми. Документ не створюється на основі іншого: ") + table);
}

} // namespace

SlaveDocPlan SlaveDocSpecOf(const QString& masterTable, const QString& slaveTable)
{
    const SlaveTarget target = slaveTarget(slaveTable);
    // The four tables listed here are the only masters; nullptr marks the rest and leads to the
    // throw below. PRIHODIN is the one whose prefix, PIN_, is longer than a single letter.
    const char* masterPrefix = masterTable == QLatin1String("SCHET")  ? "S_"
                               : masterTable == QLatin1String("DOG")  ? "D_"
                               : masterTable == QLatin1String("RASHOD") ? "R_"
                               : masterTable == QLatin1String("PRIHODIN") ? "PIN_"
                                                                          : nullptr;
    if (!masterPrefix)
        throw ProgramError(QStringLiteral("Помилка програми. Документ не створюється на основі: ") + masterTable);
    SlaveDocPlan plan;
    plan.masterTable = masterTable;
    plan.slaveTable = slaveTable;
    // The setting names hold Cyrillic letters and must be read as UTF-8; the table prefixes are
    // plain Latin, so fromLatin1 is enough for them. For the returns both names are empty.
    plan.numberSetting = QString::fromUtf8(target.numberSetting);
    plan.formatSetting = QString::fromUtf8(target.formatSetting);
    plan.masterColumns = slaveSixColumns(masterPrefix);
    plan.slaveColumns = slaveSixColumns(target.prefix);
    plan.frozen = slaveFrozenColumns(target.prefix);
    plan.createEditor = target.create;
    const QString tp = QString::fromLatin1(target.prefix);
    if (masterTable == QLatin1String("SCHET")) {
        plan.methodSetting = QStringLiteral("Настройки: документи на основі рахунків");
        // The reference to the master goes into the subordinate's own column, for example
        // R_ORDER_TEXT for a waybill or A_ORDER_TEXT for an act.
        plan.textColumn = tp + QStringLiteral("ORDER_TEXT");
        plan.textPrefix = QStringLiteral("Рах. ");
    } else if (masterTable == QLatin1String("DOG")) {
        plan.methodSetting = QStringLiteral("Настройки: документи на основі договорів");
        // An invoice keeps its contract in S_DOGOVOR; a waybill, tax invoice or act made from a
        // contract uses its order text, such as N_ORDER_TEXT.
        plan.textColumn = slaveTable == QLatin1String("SCHET") ? QStringLiteral("S_DOGOVOR") : tp + QStringLiteral("ORDER_TEXT");
        plan.textPrefix = QStringLiteral("Дог. ");
        // The invoice asks about a rate risen since the contract; the others only take it.
        const bool silent = slaveTable != QLatin1String("SCHET");
        // The rate is passed by reference, so the check can change it as well as return a verdict.
        // The silent flag is captured by value because the check outlives this function.
        plan.check = [silent](const data::MemDataSet& master, const core::SettingsList& settings, double& rate) {
            return contract::CheckRateDelta(master.asInteger(QStringLiteral("D_KEY_ID")), silent, settings, rate);
        };
        if (slaveTable == QLatin1String("SCHET"))
            plan.fill = [](TSalesDocForm& editor, const data::MemDataSet& master, double amount, double rate) {
                // The amount tells which of the contract's two payments is invoiced. With D_SUM1
                // at 1000.00, an amount of 1000.00 takes D_DATE1, while 400.00 takes D_DATE2. The
                // margin of 0.005 absorbs floating-point error yet still tells amounts one
                // hundredth apart.
                const bool first = qAbs(amount - master.asFloat(QStringLiteral("D_SUM1"))) < 0.005;
                slaveInvoiceValidity(editor, master.value(first ? QStringLiteral("D_DATE1") : QStringLiteral("D_DATE2"))
                                                 .toDateTime()
                                                 .date());
                EditRow(*editor.Header());
                editor.Header()->setValue(QStringLiteral("S_KURS"), rate);
            };
    } else if (masterTable == QLatin1String("PRIHODIN")) {
        // A return to the supplier of a goods receipt: all its lines, unscaled.
        plan.askAmount = false;
        // No method setting or reference text is set for this master; the fill step supplies the
        // number and the order text.
        plan.fill = returnFill("PIN_", "VP_");
    } else {
        // Only RASHOD can arrive here: the three other masters have their own branches and an
        // unknown one has already thrown.
        plan.methodSetting = QStringLiteral("Настройки: документи на основі видаткових");
        if (slaveTable == QLatin1String("VOZVRATC")) {
            // A return from the customer of a waybill: all its lines, unscaled.
            plan.askAmount = false;
            plan.fill = returnFill("R_", "VC_");
        } else if (slaveTable == QLatin1String("SCHET")) {
            plan.textColumn = QStringLiteral("S_DOGOVOR");
            plan.textPrefix = QStringLiteral("Вид. накл. ");
            // The date comes from the new invoice's own header, not from the waybill. A value of
            // today or later stays, and a missing or past one is replaced by the set number of
            // days.
            plan.fill = [](TSalesDocForm& editor, const data::MemDataSet&, double, double) {
                slaveInvoiceValidity(editor,
                                     editor.Header()->value(QStringLiteral("S_DATE_EX")).toDateTime().date());
            };
        } else if (slaveTable == QLatin1String("NALOG")) {
            plan.textColumn = QStringLiteral("N_ORDER_TEXT");
            plan.textPrefix = QStringLiteral("Вид.накл. ");
        } else if (slaveTable == QLatin1String("DOG")) {
            // A contract made from a waybill gets the chosen amount as its first sum; the rate is
            // not used.
            plan.fill = [](TSalesDocForm& editor, const data::MemDataSet&, double amount, double) {
                EditRow(*editor.Header());
                editor.Header()->setValue(QStringLiteral("D_SUM1"), amount);
            };
        }
    }
    return plan;
}

void RegisterSlaveDocBuilders()
{
    struct Pair {
        const char* master;
        const char* slave;
    };
    // This list alone decides which pairs get a builder. SlaveDocSpecOf runs when a builder is
    // used, not here, so a new pair with a table it does not know would throw only at that moment.
    for (const Pair& p : {Pair{"SCHET", "RASHOD"}, Pair{"SCHET", "NALOG"}, Pair{"SCHET", "ACT"}, Pair{"DOG", "SCHET"},
                          Pair{"DOG", "RASHOD"}, Pair{"DOG", "NALOG"}, Pair{"DOG", "ACT"}, Pair{"RASHOD", "DOG"},
                          Pair{"RASHOD", "SCHET"}, Pair{"RASHOD", "NALOG"}, Pair{"RASHOD", "VOZVRATC"},
                          Pair{"PRIHODIN", "VOZVRATP"}}) {
        // The names are copied into QStrings that the builder captures by value, since it stays
        // registered after the loop and its Pair are gone.
        const QString master = QString::fromLatin1(p.master);
        const QString slave = QString::fromLatin1(p.slave);
        RegisterSubordinateBuilder(master, slave,
                                   [master, slave](db::Query*, int masterKey, const core::SettingsList& settings) {
                                       // A new plan is made for each run, so nothing set in one
                                       // document's plan carries over to the next.
                                       SlaveDocPlan plan = SlaveDocSpecOf(master, slave);
                                       MakeSlaveDocument(plan, masterKey, settings);
                                   });
    }
}

} // namespace sales
