#pragma once
// The notes that tell the exchange journal's stored files apart, written by the import and
// the export alike and read by the journal's screens.
#include <QString>

namespace exchange {

// The note of the journal's copy of a DBF table's memo file (.dbt): kept beside the table's
// own copy under the same journal entry.
inline const QString kJournalMemoNote = QStringLiteral("Файл текстових полів DBF");

} // namespace exchange
