/*
 * Turns an index of the period list into a first and a last day, counted from the day handed in.
 * The list and the two functions share one numbering: 0 to 4 are periods up to today, 6 to 17
 * months, 19 to 22 quarters, 24 everything, and 5, 18 and 23 separators. Changing the list means
 * changing the ranges in both functions.
 */
#include "reports/window/ReportPeriods.h"

namespace reports {

namespace {

// The year a month of the preset list falls in: this year up to this month, else the last.
int presetYearOf(int month, const QDate& today)
{
    // With today in March 2024, March falls in 2024 and April in 2023.
    return today.month() >= month ? today.year() : today.year() - 1;
}

} // namespace

const QStringList& PeriodPresetItems()
{
    static const QStringList items{
        QStringLiteral("Сьогодні"),  QStringLiteral("Вчора і сьогодні"), QStringLiteral("З початку тижня"),
        QStringLiteral("З початку місяця"), QStringLiteral("З початку року"), QStringLiteral("-"),
        QStringLiteral("січень"),    QStringLiteral("лютий"),    QStringLiteral("березень"),
        QStringLiteral("квітень"),   QStringLiteral("травень"),  QStringLiteral("червень"),
        QStringLiteral("липень"),    QStringLiteral("серпень"),  QStringLiteral("вересень"),
        QStringLiteral("жовтень"),   QStringLiteral("листопад"), QStringLiteral("грудень"),
        QStringLiteral("-"),         QStringLiteral("квартал 1"), QStringLiteral("квартал 2"),
        QStringLiteral("квартал 3"), QStringLiteral("квартал 4"), QStringLiteral("-"),
        QStringLiteral("Всі")};
    return items;
}

QDate PeriodPresetStart(int index, const QDate& today)
{
    if (!today.isValid()) return {};
    switch (index) {
    case 0: return today;
    case 1: return today.addDays(-1);
    // Qt counts Monday as 1, so on a Wednesday two days are taken off.
    case 2: return today.addDays(-(today.dayOfWeek() - 1));
    case 3: return QDate(today.year(), today.month(), 1);
    case 4: return QDate(today.year(), 1, 1);
    case 5:
    case 18:
    case 23: return QDate(2000, 1, 1);
    case 24: return QDate(1990, 1, 1);
    default: break;
    }
    if (index >= 6 && index <= 17) {
        const int month = index - 5;
        return QDate(presetYearOf(month, today), month, 1);
    }
    if (index >= 19 && index <= 22) {
        // The quarter's first month: index 20 gives 3 * 2 - 2 = 4, April. PeriodPresetEnd adds two
        // months and ends on 30 June.
        const int first = 3 * (index - 18) - 2;
        return QDate(presetYearOf(first, today), first, 1);
    }
    return {};
}

QDate PeriodPresetEnd(int index, const QDate& today)
{
    if (index >= 6 && index <= 17) {
        const QDate start = PeriodPresetStart(index, today);
        return start.addDays(start.daysInMonth() - 1);
    }
    if (index >= 19 && index <= 22) {
        const QDate start = PeriodPresetStart(index, today);
        const QDate last(start.year(), start.month() + 2, 1);
        return last.addDays(last.daysInMonth() - 1);
    }
    // Covers the indexes outside months and quarters. The separators count too and run from 2000
    // to today.
    if (index >= 0 && index <= 24 && today.isValid()) return today;
    return {};
}

} // namespace reports
