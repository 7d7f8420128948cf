/*
 * Owns the session's settings stores: two database queries over INI_TBL, one for period values and
 * one for server values, and the profile of this computer. One holder keeps all three, created on
 * first need, and the accessors return null until a store exists. The two queries are made and
 * freed together, while the profile is set and freed separately. Pointers from the accessors are
 * borrowed and end with the store behind them.
 */
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/session/Profiles.h"
#include "core/settings/DBMemIniFile.h"
#include "platform/data/MemDataSet.h"
#include "core/settings/IniIBQuery.h"

struct TD1::Private::SettingsStores {
    std::unique_ptr<TIniIBQuery> periodIni;
    std::unique_ptr<TIniIBQuery> serverIni;
    std::unique_ptr<TDBMemIniFile> profileIni;
};

// The struct is complete only here, so the delete must be too.
void TD1::Private::SettingsStoresDeleter::operator()(SettingsStores* stores) const { delete stores; }

TIniIBQuery* TD1::PeriodIni() const { return d->settingsStores ? d->settingsStores->periodIni.get() : nullptr; }
TIniIBQuery* TD1::ServerIni() const { return d->settingsStores ? d->settingsStores->serverIni.get() : nullptr; }
TDBMemIniFile* TD1::ProfileIni() const { return d->settingsStores ? d->settingsStores->profileIni.get() : nullptr; }

void TD1::CreateSettingsStores()
{
    // Frees just the two queries; the holder and its profile survive a rebuild.
    FreeSettingsStores();
    auto make = [this](const QString& name) {
        auto store = std::make_unique<TIniIBQuery>();
        store->setObjectName(name);
        store->TableName = QStringLiteral("INI_TBL");
        store->PeriodIdFieldName = QStringLiteral("INI_PERIOD_ID");
        store->SectionFieldName = QStringLiteral("INI_SECTION");
        store->IdentFieldName = QStringLiteral("INI_NAME");
        store->IntegerFieldName = QStringLiteral("INI_VAL_INTEGER");
        store->FloatFieldName = QStringLiteral("INI_VAL_NUMERIC");
        store->DateTimeFieldName = QStringLiteral("INI_VAL_DDATE");
        store->StringFieldName = QStringLiteral("INI_VAL_STRING");
        store->BlobFieldName = QStringLiteral("INI_VAL_BLOB");
        store->UserFieldName = QStringLiteral("INI_USERNAME");
        store->UserValue = QString();
        store->BoolTrue = -1;
        store->BoolFalse = 0;
        store->SetIbDatabase(&d->database);
        store->SetIBReadTransaction(&d->readTr);
        store->SetIBWriteTransaction(&d->writeTr);
        return store;
    };
    if (!d->settingsStores) d->settingsStores.reset(new Private::SettingsStores);
    auto& stores = *d->settingsStores;
    stores.periodIni = make(QStringLiteral("IniIBQuery1"));
    stores.serverIni = make(QStringLiteral("IniIBQuery2"));
    // The period store gets no read method here; LoadSettings sets one before reading.
    stores.serverIni->SetReadMethod(TIniIBQuery::rmServer);
}

void TD1::FreeSettingsStores()
{
    if (!d->settingsStores) return;
    d->settingsStores->periodIni.reset();
    d->settingsStores->serverIni.reset();
}

// Passing null drops the current profile. The holder may be created here, so a profile can exist
// while both queries are still null.
void TD1::SetProfileIni(std::unique_ptr<TDBMemIniFile> ini)
{
    if (ini) ini->SetAutoUpdate(true);
    if (!d->settingsStores) d->settingsStores.reset(new Private::SettingsStores);
    d->settingsStores->profileIni = std::move(ini);
}

void TD1::FreeProfileIni()
{
    if (d->settingsStores) d->settingsStores->profileIni.reset();
}

bool TD1::SaveProfileFile()
{
    TDBMemIniFile* ini = ProfileIni();
    if (!ini) return false;
    // The profile is written out before SaveProfiles runs, even when the profiles are inactive and
    // the result is false.
    ini->UpdateFile();
    return d->profiles && d->profiles->isActive() && core::SaveProfiles(*d->profiles);
}
