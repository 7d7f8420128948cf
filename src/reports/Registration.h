#pragma once

namespace reports {

// Registers the printing subsystem with the lower ones: the print dialog of the print
// entry, the template file editor and the report template list, the template functions
// of the report engine, the report windows' messages and the PDF printer's file choice.
void RegisterReports();

} // namespace reports
