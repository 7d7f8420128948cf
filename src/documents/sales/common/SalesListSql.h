#pragma once
// The conditions a sales list's query puts on its documents for the context the list was
// opened for (own firm or period from a start date, counterparty, project, contract,
// invoice), each only when the dispatcher passed its parameter: a context whose parameter
// is missing selects nothing rather than everything.
#include <QString>
#include <QStringList>

namespace sales {

// The condition over the documents of table (alias, column prefix) for the parameter names;
// "(1=0)" when none applies. The parameter of the table's own key is no context.
QString SalesContextCondition(const QStringList& paramNames, const QString& alias, const QString& table,
                              const QString& prefix);
// The document itself (:<P>KEY_ID) or (rest), as the lists select one given document
// whatever its flags.
QString SalesOneOrRest(const QStringList& paramNames, const QString& alias, const QString& prefix,
                       const QString& rest);
// A comma list of integer keys, checked before it goes into an "IN (...)"; throws
// ProgramError for anything else.
const QString& RequireKeyList(const QString& keys);

} // namespace sales
