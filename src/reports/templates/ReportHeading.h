#pragma once
// What a report states of itself besides its rows: the period it was run for and the own
// firms its rows are of. The reports window holds it while it builds a report, and every
// output of the report reads it from here: the workbook's header and the lines under its
// table, the report engine's variables, and the placeholders of an office template.
#include <QString>

namespace reports {

struct ReportHeading {
    QString periodFrom, periodTo;   // short dates; both empty: the report has no period
    QString ownFirms;               // each own firm with its codes, "; " between them
    QString ownFirmNames;           // their short names, ", " between them
    // "Період: з 01.03.2024 по 31.03.2024"; empty without a period.
    QString PeriodText() const;
    bool isEmpty() const { return periodFrom.isEmpty() && periodTo.isEmpty() && ownFirms.isEmpty(); }
};

// The own firms of the keys (comma-separated whole numbers) as a heading states them, in the
// keys' order: each firm's full name with its code and tax number, and their short names.
void StateOwnFirms(ReportHeading& heading, const QString& keys);

// The heading of the report being built; empty outside one.
const ReportHeading& CurrentReportHeading();

// Holds a heading while it lives; the one before it comes back after it.
class ReportHeadingScope {
public:
    explicit ReportHeadingScope(ReportHeading heading);
    ~ReportHeadingScope();
    ReportHeadingScope(const ReportHeadingScope&) = delete;
    ReportHeadingScope& operator=(const ReportHeadingScope&) = delete;

private:
    ReportHeading m_previous;
};

// The value of a name a template states the heading by (core::ReportPeriodVariable and
// core::ReportOwnFirmsVariable) in the current heading; false for any other name.
bool ReportHeadingValue(const QString& name, QString& value);

} // namespace reports
