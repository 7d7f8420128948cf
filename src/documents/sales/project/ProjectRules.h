#pragma once
// The statements of projects: the list with the counts and sums of each project's
// subordinate documents, the type tree with its counts, the print statement and the two
// read-only goods queries of the editor.
#include <QString>
#include <QStringList>

namespace sales::project {

// The projects (alias PK) for the parameters a list is opened with: the one project
// (PK_KEY_ID) or own firm or period from the start date, or counterparty; filtered by
// type, state, priority and responsible user; never deleted ones or templates; newest
// first. Every sum divided by a currency rate is empty when one of its documents has a
// rate of 0 or none, rather than failing the whole list.
QString ListSql(const QStringList& paramNames);
QString TypeTreeSql();
QString PrintSql();
// Goods of the project's own contracts and invoices, and the lines of their composite
// orders (parameter PK_KEY_ID).
QString GoodsSql();
QString OrderGoodsSql();

} // namespace sales::project
