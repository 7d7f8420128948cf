#pragma once
// The currency rate of a bank statement entry, taken from the document it settles: a
// contract through the contract-rate methods of the statement settings, an invoice by its
// own rate while it is valid on the entry's date. Finding none is told apart from a rate:
// the entry then keeps the rate it has.
#include <QDate>
#include <QString>

namespace core { class SettingsList; }

namespace purchase {

struct StatementRate {
    bool found = false;   // false: no master, a lapsed invoice, or a rate of 0
    double rate = 0;
    QString text;
};

// The rate of an entry of date under masterTable ("DOG", "SCHET") key masterKey.
StatementRate RateFromMaster(const QString& masterTable, int masterKey, int myFirm, int account, const QDate& date,
                             const core::SettingsList& settings);

// The rate of stored entry key from its first master link, written into the entry when
// one is found (in its own write). False, and the entry untouched, when none is found.
bool RecalcEntryRate(int key, const core::SettingsList& settings);

} // namespace purchase
