#pragma once
// The invoice's rules without a window: the list's statements for the context it was
// opened for, the type tree's counts, the print queries, the validity date, and the
// writes a saved invoice makes besides itself (the counterparty's responsible user,
// the master project's type, state and priority).
#include <QDate>
#include <QString>
#include <QStringList>

namespace core { class SettingsList; }

namespace sales::invoice {

// The invoice list for the query parameters a list is opened with (M_KEY_ID, M_PERIOD_ID,
// S_DDATE, F_KEY_ID, PK_KEY_ID, D_KEY_ID, S_KEY_ID); a context whose parameter is not
// passed selects nothing and is left out. One row per invoice, whatever projects and
// composite orders it has; filters by :S_TYPE, :S_STATE, :S_MASTER_USER switched by
// :FILTER_FS_TYPE, :FILTER_FS_STATE, :FILTER_FS_MASTER_USER (-1: off).
QString ListSql(const QStringList& paramNames);
// The invoice types of the period (:TP_PERIOD_ID, :TP_CATEGORY) with the number of
// invoices of the same context in each (TP_SCHET_TYPE_N; every type for the row whose
// TP_VALUE_INTEGER is -1).
QString TypeTreeSql(const QStringList& paramNames);
// One row per goods line of the invoice :S_KEY_ID with everything a template prints.
QString PrintSql();
// The same with the template of the composite order of the line.
QString OrderPrintSql();
// The bank statements made from the invoice (:TS_MASTER_TABLE, :TS_MASTER_ID).
QString StatementsSql();

// The last day of validity of an invoice dated date.
QDate ValidUntil(const QDate& date, int days);

// Inside the running write: a counterparty without a responsible user takes the
// invoice's.
void GiveFirmResponsibleUser(int firmKey, int userKey);
// Inside the running write: the project's type, state and priority from the settings
// "Рахунок: тип проекту", ": стан проекту", ": пріоритет проекту"; 0 changes nothing.
void SetProjectState(int projectKey, const core::SettingsList& settings);

// The group change of the rate: every invoice of keys (a list of integers) gets rate.
QString GroupRateSql(const QString& keys);

} // namespace sales::invoice
