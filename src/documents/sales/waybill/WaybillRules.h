#pragma once
// The waybill's rules without a window: its list, type tree and print statements.
#include <QString>
#include <QStringList>

namespace sales::waybill {

// The list for the query parameters a list is opened with (M_KEY_ID or M_PERIOD_ID with
// R_DDATE, F_KEY_ID, PK_KEY_ID, D_KEY_ID, S_KEY_ID, R_KEY_ID), with the type, state and
// responsible-user filters (:R_TYPE, :R_STATE, :R_MASTER_USER switched by :FILTER_FR_TYPE,
// :FILTER_FR_STATE, :FILTER_FR_MASTER_USER, -1: off), newest first.
QString ListSql(const QStringList& paramNames);
// The waybill types of the period with the number of the context's waybills of each
// (TP_RASHOD_TYPE_N; every type for the row whose TP_VALUE_INTEGER is -1).
QString TypeTreeSql(const QStringList& paramNames);
// One row per goods line of :R_KEY_ID with everything a template prints.
QString PrintSql();

} // namespace sales::waybill
