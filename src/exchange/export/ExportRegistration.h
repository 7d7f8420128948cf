#pragma once
// The export dialog behind TD1::ExportListGrid and TD1::ExportDataSet.

namespace exchange {

void RegisterExportDialog();

} // namespace exchange
