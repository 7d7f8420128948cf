#pragma once
// What the register reports of the reports window share: the refusals before a statement
// is built and the own firms' key list as the statement may hold it.
#include <QString>

namespace registers {

// The report is empty: the user is told, the build ends.
[[noreturn]] void ReportIsEmpty();
// The own firms' keys as the statement may hold them (whole numbers only). No own firm
// selected: "Виберіть нашу фірму!" and the build ends before anything opens.
QString RequiredMyFirmKeys(const QString& keys);

} // namespace registers
