// The cards other windows open for one record, through the editor registry.
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"

void TD2::EditFirm(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmForm"), dataSet, key.toInt(), settings);
}

bool TD2::OpenFirmCard(const QString& key, const core::SettingsList& settings)
{
    if (!key.isEmpty()) framework::OpenEditor(QStringLiteral("TFirmForm"), nullptr, key.toInt(), settings);
    return false;
}

void TD2::EditFirmContact(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmContactForm"), dataSet, key.toInt(), settings);
}

void TD2::EditFirmHistory(db::Query* dataSet, const QString& key, const core::SettingsList& settings)
{
    framework::OpenEditor(QStringLiteral("TFirmHistoryForm"), dataSet, key.toInt(), settings);
}
