// Contact-history entries started by document operations (rules of FIRM_HIS_DOC).
#include "framework/dm2/TD2.h"

#include "core/data/TableDict.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"

namespace {
// The function-local static exists from the first call on, whatever the order of static
// initialization. It starts empty, and the setter and the readers share it through this reference.
TD2::FirmHistoryEntry& firmHistoryEntryHook()
{
    static TD2::FirmHistoryEntry entry;
    return entry;
}
} // namespace

void TD2::SetFirmHistoryEntry(FirmHistoryEntry entry) { firmHistoryEntryHook() = std::move(entry); }
bool TD2::HasFirmHistoryEntry() { return bool(firmHistoryEntryHook()); }

bool TD2::NewFirmHistoryEntry(const QString& typeCode, db::Query* dataSet, const QStringList& names,
                              const QStringList& values, const core::SettingsList& settings)
{
    const FirmHistoryEntry& entry = firmHistoryEntryHook();
    // With no hook set the answer is false and nothing is raised.
    return entry ? entry(typeCode, dataSet, names, values, settings) : false;
}

// An entry is made only if the period in the settings has an active rule for this table and
// operation. False can mean no D1, no rule, no hook, or the hook's own refusal.
bool TD2::LogDocOperation(const QString& table, int docKey, const QString& operation,
                          const core::SettingsList& settings)
{
    if (!D1) return false;
    const QVariant rule = D1->SelectValue(
        QStringLiteral("SELECT FIRST 1 FHD_KEY_ID FROM FIRM_HIS_DOC WHERE FHD_PERIOD_ID=:P AND FHD_TABLE=:T AND "
                       "FHD_OPERATION=:O AND FHD_ACTIVE=-1"),
        {QStringLiteral("P"), QStringLiteral("T"), QStringLiteral("O")},
        {settings.value(QStringLiteral("PD_KEY_ID")).toInt(), table, operation}, QStringLiteral("FHD_KEY_ID"),
        QMetaType::Int);
    // A null or invalid value also reads as 0.
    if (rule.toInt() == 0) return false;

    QString number, firm;
    const QString keyColumn = core::TableKeyColumn(table);
    // Table and column names go into the SQL text itself, so they must pass the identifier check.
    // If they fail, the entry is still made, without number and firm.
    if (docKey > 0 && core::IsSqlIdentifier(table) && core::IsSqlIdentifier(keyColumn)) {
        const QString numberColumn = core::TableNumberColumn(table);
        const QString firmColumn = core::TableFirmColumn(table);
        auto q = D1->NewQuery();
        QStringList columns;
        for (const QString& c : {numberColumn, firmColumn})
            if (core::IsSqlIdentifier(c)) columns << c;
        // A table with neither column needs no query.
        if (!columns.isEmpty()) {
            q->setSql(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE ") + keyColumn + QStringLiteral("=:K"));
            q->setParam(QStringLiteral("K"), docKey);
            q->open();
            if (!q->isEmpty()) {
                // The same check as above, since only columns that passed it are in the result.
                if (core::IsSqlIdentifier(numberColumn)) number = q->field(numberColumn).asString();
                if (core::IsSqlIdentifier(firmColumn)) firm = q->field(firmColumn).asString();
            }
            q->close();
        }
    }
    QString subject = core::HistoryActionCaption(operation) + QLatin1Char(' ') + core::TableCaption(table);
    // For document number 15 the subject reads: action caption, table caption, "№15".
    if (!number.isEmpty()) subject += QStringLiteral(" №") + number;
    return NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID"), QStringLiteral("FH_SUBJECT")},
                               {firm, subject}, settings);
}
