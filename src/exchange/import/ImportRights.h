#pragma once
// The rights an import needs of the working user: it adds, changes or deletes rows only
// in tables where his groups allow it, as the editors and lists of those tables do. Rows of
// the program's own bookkeeping (links, journals) follow the rows they belong to.
#include <QString>

namespace db { class Query; }

namespace exchange {

enum class ImportWrite { Insert, Update, Delete };

// Why the working user may not write so to the table, in the program's words; empty when
// he may (an administrator always may; a table no group is granted needs no right).
QString ImportWriteRefusal(const QString& table, ImportWrite kind);
// Why the working user may not read the table that an import looks rows up in (a firm by
// its code, goods by their code, a bank by its MFO), as its list would refuse him; empty
// when he may.
QString ImportReadRefusal(const QString& table);
// The same for a statement (INSERT, UPDATE, UPDATE OR INSERT, MERGE, DELETE); empty for
// a statement that writes nothing.
QString ImportStatementRefusal(const QString& sql);

// Why the working user may not export the rows of the query (the SQL page's result), as a
// list of each table it reads would refuse its export; empty when he may. The tables are
// those the engine reads for it (a view's, a sub-query's among them), named by its plan.
QString ResultExportRefusal(const db::Query& result);

} // namespace exchange
