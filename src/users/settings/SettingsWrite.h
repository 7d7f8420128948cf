#pragma once
// The write of a page of settings into a store over INI_TBL: each value by itself, as the
// store commits them; a value the database refuses is rolled back and told by the store,
// the others are still written, and the refused ones are named afterwards, so a save never
// looks like a success when a value was dropped.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TIniIBQuery;

namespace users {

struct SettingValue {
    enum Kind { Bool, Integer, Float, DateTime, Text };
    QString section;
    QString key;      // as stored (the user's settings carry the user's key before it)
    Kind kind = Text;
    QVariant value;
    QString name;     // as the message names it; the key when empty
};

// The names of the values that were not written.
QStringList WriteSettingValues(TIniIBQuery& store, const QList<SettingValue>& values);
// "Не записані настройки: «…».\r\nІнші настройки розділу записані." (error); nothing for none.
void TellSettingsNotWritten(const QStringList& names);
// "Настройки не записані: немає з’єднання з базою даних." when the store is missing or its
// database not connected; true when it may be written.
bool SettingsStoreReady(const TIniIBQuery* store);
// Whether the user's groups grant the write right on the settings window of that code
// ("Настройки (період)"); otherwise he is told why and nothing is to be written.
bool SettingsWriteAllowed(const QString& code);

} // namespace users
