#pragma once
// Bank statement entries made on the basis of a contract, an invoice or a waybill: the
// amount chosen, the entry's editor filled from the master (own firm, account, customer,
// rates, frozen; the reference text; the link), its total split and the editor shown.
#include <QString>

namespace core { class SettingsList; }
namespace db { class Query; }

namespace purchase {

class TVypiskaForm;

// Fills an opened new entry from the master row; the number is the master's counter
// when "Виписка: номер з договору (рахунку)" is "-1".
void FillStatementFromMaster(TVypiskaForm& editor, const QString& masterTable, int masterKey, double amount,
                             const core::SettingsList& settings);
// The whole run; the key the entry was saved under, 0 when none was.
int MakeStatementFromMaster(const QString& masterTable, int masterKey, db::Query* masterList,
                            const core::SettingsList& settings);
// Registers the builders for "DOG", "SCHET" and "RASHOD".
void RegisterStatementBuilders();

} // namespace purchase
