// The current period, own firm and user.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/session/Profiles.h"
#include "core/settings/SettingsList.h"

void TD1::LoadLastValues() {}
void TD1::LoadCityList() {}
int TD1::CurrentPeriodKey() const { return 0; }
int TD1::CurrentMyFirmKey() const { return 0; }
int TD1::CurrentUserKey() const { return 0; }

void TD1::SaveLastValues()
{
    if (d->profiles && d->profiles->isActive()) core::SaveProfiles(*d->profiles);
}
