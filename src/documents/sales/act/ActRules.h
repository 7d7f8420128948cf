#pragma once
// The statements of the act and of the two returns, which share one list shape: the list
// for the context it is opened in, and the print statement of one document with its lines.
#include <QString>
#include <QStringList>

namespace sales::act {

// The documents of table (ACT, VOZVRATC or VOZVRATP; alias D) for the query parameters a
// list is opened with: the one document (<P>KEY_ID) or own firm or period with the start
// date, counterparty, project, contract, invoice, waybill or goods receipt; never deleted
// ones or templates; newest first. The counterparty's responsible user is U_SNAME.
QString ListSql(const QString& table, const QStringList& paramNames);
// One row per goods line of :<P>KEY_ID with everything a template prints.
QString PrintSql(const QString& table);

} // namespace sales::act
