/*
 * Registers the reminder list window under the name TListSvcAlarmForm and removes it again; both
 * calls must use the same name.
 */
#include "exchange/alarm/AlarmRegistration.h"

#include "exchange/alarm/ListSvcAlarmForm.h"
#include "framework/dm2/ListRegistry.h"

namespace exchange {

void RegisterPaymentReminders()
{
    framework::RegisterListWindow(QStringLiteral("TListSvcAlarmForm"), framework::ListWindowOf<TListSvcAlarmForm>());
}

void UnregisterPaymentReminders() { framework::UnregisterListWindow(QStringLiteral("TListSvcAlarmForm")); }

} // namespace exchange
