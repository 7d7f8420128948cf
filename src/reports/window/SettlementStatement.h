#pragma once
// The statement of the settlements with buyers ("Розрахунки з покупцями - 361"): each
// counterparty's balance before a range, its shipments net of returns, payments and returns
// in the range, and its balance at the range's end. The reports window runs it; it is here on
// its own so that its cost can be measured.
#include <QString>

namespace reports {

// myFirmKeys: the own firms' keys as whole numbers separated by commas (a ProgramError for
// any other text). The statement's parameters: DATE1 and DATE2 the range
// (both ends included), DATE3 and DATE4 the time before it (DATE3 the earliest date, DATE4 the
// range's first day, both ends excluded).
QString CustomerSettlementsStatement(const QString& myFirmKeys);

} // namespace reports
