#pragma once
// One stored print template run for the record the print entry (TD1::PrintDocument) has
// loaded into the session's report query: what the print dialog does with the template
// the user chose.
#include <QString>
#include <QStringList>

namespace core { class SettingsList; }

namespace reports {

// Writes the file of SHABLON row templateKey into the program's temporary folder (its
// stored name reduced to a plain file name) and fills it for the current record of RQ1
// with PrintDocumentByTemplate's flags. A row without a file produces nothing.
void RunDocumentTemplate(int templateKey, unsigned flags, const QString& fileName, const QString& printer,
                         const QString& ownerTable, const QString& keyField, const core::SettingsList* settings,
                         QStringList* log);

} // namespace reports
