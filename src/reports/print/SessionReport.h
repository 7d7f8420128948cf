#pragma once
// Report templates run in the session's report engine (TD1::Report) over the report
// queries the print entry loaded: shown in the preview, printed, or opened in the
// designer with the program's variables.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace reports {

// Loads a template into the session's engine under the title; a template of the old
// binary format, or a broken one, raises VedError naming it.
void LoadSessionReport(const QString& fileName, const QString& title);
void LoadSessionReportBytes(const QByteArray& bytes, const QString& name, const QString& title);
// Builds the loaded report and shows its preview (modal).
void ShowSessionReport();
// Builds it and prints on the printer (the PDF printer asks for its file); false when the
// user cancelled that choice.
bool PrintSessionReport(const QString& printer);
// The designer over the loaded template, its variable list made for the tables (all when
// empty); true when the user saved the design into the engine.
bool DesignSessionReport(const QStringList& tables = {});

} // namespace reports
