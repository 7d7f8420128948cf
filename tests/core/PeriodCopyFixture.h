#pragma once
// A period with something in every table its copy carries: two own firms with accounts,
// employees, variables, templates, numbering and goods; groups, categories, a type tree,
// CAD and stand set-up, goods with tasks and group rows, e-mail templates with a file,
// reminders, exchange profiles, orders, settings and template documents with goods lines.
// The counts and links of a copy are compared against it.
#include "core/session/TD1.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace testsupport {

// Period 1 "2025" with own firms 101 and 102 and their set-up; period 3 "2027" empty but
// for the numbering rows a new period gets. Period 9 holds own firm 901 and its account
// 9011, which a template of firm 102 wrongly names.
void AddPeriodWithSetup(TD1& td1);

// What a period holds, table by table: (name, SQL counting the rows of period :P).
struct PeriodCount {
    const char* name;
    const char* sql;
};
const QList<PeriodCount>& PeriodCounts();

// The count of one table's rows of the period.
int CountOfPeriod(TD1& td1, const PeriodCount& count, int period);

} // namespace testsupport
