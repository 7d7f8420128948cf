#pragma once
// The power of attorney's rules without a window: how long it is valid, its list and
// print statements, and the defaults a new one takes whatever the own firm's settings.
#include <QDate>
#include <QString>

namespace sales::dov {

// A power of attorney is valid for ten days from its date.
inline constexpr int kValidDays = 10;
QDate ValidUntil(const QDate& issued);

// The fixed tax defaults of a new power of attorney: it works on the purchase side, so
// the own firm's own rates do not apply.
inline constexpr double kVatValue = 20;
inline constexpr double kNrValue = 0;
inline const char* const kVatRate = "+";

// The list for the context of its dispatcher keys (:M_KEY_ID with :DV_DDATE, :F_KEY_ID,
// :SIN_KEY_ID; :DV_KEY_ID finds one document); parameters not given select nothing.
// Documents whose employee is no own-firm contact are not listed.
QString ListSql();
// One row per goods line of the power of attorney :DV_KEY_ID with what a template prints.
QString PrintSql();
// The own firm's contacts the document can be issued to (:MFC_MF_ID).
QString ContactsSql();

} // namespace sales::dov
