#pragma once
// Cash orders made from other documents: a receipt order from a sales invoice or a
// contract (the lists' "Новий кас. ордер на основі", through the registry of subordinate
// builders), and either kind from advance reports. Every creator opens a new order's
// editor the same way (NewKasOrder), sets what it takes over and shows it.
#include <QString>
#include <memory>

namespace core { class SettingsList; }

namespace purchase {

class TKasForm;

// A new, numbered order of table ("KASIN" or "KASOUT") with its defaults, opened with no
// list (nothing is re-read after its save), not shown.
std::unique_ptr<TKasForm> NewKasOrder(const QString& table, const core::SettingsList& settings);

// Fills a new receipt order from the sales invoice or contract row masterKey of masterTable
// ("SCHET", "DOG") for the chosen amount: the rates, parties and account of the master,
// the basis text, the link and the frozen columns, the split. False when there is no
// such master.
bool FillKasInFromMaster(TKasForm& editor, const QString& masterTable, int masterKey, double amount,
                         const core::SettingsList& settings);

// The whole run from a sales list: the creation method allowed, the amount chosen, the own
// firm ready, the editor filled and shown. The key the order was saved under; 0 otherwise.
int MakeKasInFromMaster(const QString& masterTable, int masterKey, const core::SettingsList& settings);

// Fills a new order from advance reports (keys comma-separated, the current one first):
// the sum of their remainders (KASIN) or overspends (KASOUT), one link per report, the
// counterparty and account of the current report, the basis "Ав.звіт:" and the own firm
// frozen.
void FillKasFromAvans(TKasForm& editor, const QString& avansKeys, const core::SettingsList& settings);

// Puts the builders of receipt orders from invoices and contracts into the sales registry.
void RegisterKasBuilders();

} // namespace purchase
