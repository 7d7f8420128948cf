#pragma once
// The statements of the balance reports ("Баланс договорів", "Баланс рахунків", "Баланс
// видаткових"): main documents against the subordinate documents made from them. The
// reports window runs them; they are here on their own so that their cost can be measured.
#include <QString>

namespace reports {

struct BalanceStatement {
    QString sql;
    // The names of the two date parameters (the main document's date column + "1" and "2").
    QString dateFrom, dateTo;
    // The sheet layout of the kind (1 to 9), and the title ("ВИД-ВИП").
    int layout = 0;
    QString title;
};

// mainTable DOG, SCHET or RASHOD; slaveTable one of SCHET, NALOG, RASHOD, ACT, VYPISKA (a
// VedError for another); reportType 0 to 5 and offerMode 0 to 2 as the tabs give them;
// rateOption the subordinate rate option; myFirmKeys the comma-separated own firms; the three
// filters 0 when off.
BalanceStatement SlaveBalanceStatement(const QString& mainTable, const QString& slaveTable, bool throughOthers,
                                       int reportType, int offerMode, int rateOption, const QString& myFirmKeys,
                                       int typeFilter, int stateFilter, int userFilter);

} // namespace reports
