#pragma once
// What the bank statement tests share, in one process or across processes: the test
// statement file, the "Імпорт В: " settings that cut it, the documents its payments settle,
// and a statement of many payments of one contract.
#include "documents/purchase/vypiska/StatementImport.h"

#include <QByteArray>
#include <QStringList>

class TD1;
namespace core { class SettingsList; }

namespace testsupport {

// The CP1251 file of three payments (tests/documents/purchase/data/statement-cp1251.txt).
QByteArray StatementFileBytes();

// The slots of the test file in the order its values stand, with or without the slot of
// the unique string; own firm 101.
void StatementSettings(core::SettingsList& settings, bool uniqueSlot, int method = 1);

// Firms "ТОВ \"Бета\"" and "ФОП Гамма"; contracts 7 and 8 of Бета, 17 of Гамма; invoice 45
// of Бета under contract 7; own firm 101 and its account 1 must exist. Keys from firstKey
// on, in the session's write.
struct StatementDocuments {
    int beta = 0, gamma = 0, contract7 = 0, contract8 = 0, contract17 = 0, invoice45 = 0;
};
StatementDocuments AddStatementDocuments(TD1& session, int firstKey, int account);

// count payments of Бета by invoice 45, each with unique string 5000+i and amount 100+i.
QByteArray ManyPaymentsOfOneContract(int count);

// Two users import the test file into one database; right after the first user's first
// entry, the other user writes the whole file (answering "Ні" to writing repeats), then
// the first user's step goes on. Ends with D1 at mine.
struct TwoImports {
    purchase::StatementImport::PostReport mine, theirs;
};
TwoImports ImportWhileAnotherUserImports(TD1& mine, TD1& other, const core::SettingsList& settings);

// programs copies of this test binary (StatementImportChild.*) each read the same statement
// of `payments` payments, find their documents, and write them at the same moment into the
// database (a path for the embedded engine, or "host:path" of the test server). What they
// wrote in all, and what went wrong, one text per program.
struct ProgramsImport {
    int written = 0;
    QStringList failures;
};
ProgramsImport ImportAtOnceInPrograms(const QString& database, bool uniqueSlot, int programs, int payments);

} // namespace testsupport
