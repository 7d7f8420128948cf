#pragma once
// Databases of the predecessor program's layout ("Ведарій Zuv 4"), made through the Firebird
// client: its tables with the columns the import reads, of the kinds its columns had, and a
// database of many firms with their documents, of no index at all, as a database of that
// program may be. Used by the tests and by the benchmarks (this file needs no test framework).
#include <QString>
#include <QStringList>

namespace db { class Database; }

namespace testsupport {

// The CREATE TABLE statements of the old layout (no keys, no indexes).
const QStringList& PredecessorSchema();

// Creates the database at path (dialect 1, of the character set given: "NONE" keeps texts as
// the bytes written) with the old layout's tables, and leaves old attached to it.
void CreatePredecessorDatabase(db::Database& old, const QString& path, const QString& charset = QStringLiteral("WIN1251"));

// Makes the database at path (dialect 1, WIN1251) of the old layout, without an index, with
// firms firms and for each: an account, a contact-history entry, a contract of two lines,
// three invoices of two lines each (20, 7 and 0 % VAT: one paid, one part-paid, one overpaid
// by three statements), a tax invoice of two lines, a waybill and an act of two lines each, an
// incoming tax invoice and a payment order; one own firm with its counters, a goods item for
// every ten firms, and the waybill and act templates. Firm i has key i and name "Фірма i".
void MakePredecessorDatabaseOfFirms(const QString& path, int firms);

} // namespace testsupport
