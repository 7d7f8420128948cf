#pragma once
// The documents one sales document makes of another, by master and subordinate table:
// waybills, acts and tax invoices from invoices; invoices, waybills, acts and tax invoices
// from contracts; contracts, invoices, tax invoices and returns from customers from
// waybills; returns to suppliers from goods receipts.
#include <QString>

namespace sales {

struct SlaveDocPlan;

// What the pair takes over; throws ProgramError for a pair that is none of these.
SlaveDocPlan SlaveDocSpecOf(const QString& masterTable, const QString& slaveTable);
// Puts every pair into the registry of subordinate builders.
void RegisterSlaveDocBuilders();

} // namespace sales
