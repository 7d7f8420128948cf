/*
 * Writes a page of settings into the store one value at a time and tells the user in error boxes
 * what was not written. The two checks belong before the write, since WriteSettingValues takes the
 * store by reference and tests nothing itself. The list of failures it returns is what
 * TellSettingsNotWritten shows.
 */
#include "users/settings/SettingsWrite.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/IniIBQuery.h"

#include <QDateTime>

namespace users {

// The kind has to suit the value: QVariant converts without throwing, so text that is no number
// goes to the store as 0 and is not listed as failed.
QStringList WriteSettingValues(TIniIBQuery& store, const QList<SettingValue>& values)
{
    QStringList failed;
    for (const SettingValue& v : values) {
        try {
            switch (v.kind) {
            case SettingValue::Bool: store.WriteBool(v.section, v.key, v.value.toBool()); break;
            case SettingValue::Integer: store.WriteInteger(v.section, v.key, v.value.toInt()); break;
            case SettingValue::Float: store.WriteFloat(v.section, v.key, v.value.toDouble()); break;
            case SettingValue::DateTime: store.WriteDateTime(v.section, v.key, v.value.toDateTime()); break;
            case SettingValue::Text: store.WriteString(v.section, v.key, v.value.toString()); break;
            }
        } catch (const std::exception&) {
            // Rolled back and told by the store; the next value is still written.
            failed << (v.name.isEmpty() ? v.key : v.name);
        }
    }
    return failed;
}

void TellSettingsNotWritten(const QStringList& names)
{
    // The result of a write can be passed on unchecked, as an empty list shows no box.
    if (names.isEmpty()) return;
    QStringList named;
    for (const QString& name : names) named << QStringLiteral("«") + name + QStringLiteral("»");
    core::messageDlg(QStringLiteral("Не записані настройки: ") + named.join(QStringLiteral(", ")) +
                         QStringLiteral(".\r\nІнші настройки розділу записані."),
                     core::MsgKind::Error, core::mbOK);
}

bool SettingsStoreReady(const TIniIBQuery* store)
{
    // The pointers are tested before IsConnected is called, so a null store or D1 ends in the
    // message.
    if (store && D1 && D1->IsConnected()) return true;
    core::messageDlg(QStringLiteral("Настройки не записані: немає з’єднання з базою даних."), core::MsgKind::Error,
                     core::mbOK);
    return false;
}

bool SettingsWriteAllowed(const QString& code)
{
    // Without D1 the right counts as not granted.
    if (D1 && D1->HasWriteRight(code)) return true;
    core::messageDlg(QStringLiteral("У Вас недостатньо прав записувати настройки вікна «%1»: Ваша група доступу не має "
                                    "права «Записати» на нього. Настройки не записані.")
                         .arg(code),
                     core::MsgKind::Error, core::mbOK);
    return false;
}

} // namespace users
