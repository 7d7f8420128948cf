#pragma once
// The period presets of the reports window: relative periods ("З початку місяця", a month,
// a quarter) that a saved report reproduces on the day it runs.
#include <QDate>
#include <QStringList>

namespace reports {

// The 25 items of the preset list, in their order.
const QStringList& PeriodPresetItems();
// The first and last day of preset index on the day today; invalid for an index that is
// no preset. A month or quarter later in the year than today's month lies in the
// previous year.
QDate PeriodPresetStart(int index, const QDate& today);
QDate PeriodPresetEnd(int index, const QDate& today);

} // namespace reports
