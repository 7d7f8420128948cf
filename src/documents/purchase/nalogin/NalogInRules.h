#pragma once
// The received tax invoice's rules without a window: the list and print statements, the
// texts of an adjustment, and the renumbering of the register rows of selected invoices.
#include <QDate>
#include <QString>
#include <QStringList>

namespace purchase::nalogin {

QString ListSql();
QString PrintSql();
// The table and template kind a row prints under: an adjustment's own, or the invoice's.
QString PrintTable(bool adjustment);

// "№ 77 від 05.04.2010": how an adjustment names the tax invoice it corrects.
QString CorrectedOrderText(const QString& number, const QDate& date);
// The adjustment's number: the corrected one's followed by "-К".
QString AdjustmentNumber(const QString& correctedNumber);
// The header and line columns an adjustment keeps read-only, in their order.
QStringList AdjustmentFrozenColumns();

// The register rows of keys (a comma list of whole numbers) numbered from start in the
// order of their dates, then of their creation, in one write transaction. A failed write
// changes no row, is told to the user as a write error and raised again.
void RenumberRows(const QString& keys, int start);

} // namespace purchase::nalogin
