/*
 * Turns typed text and setting text into numbers and dates, refusing text that is not wholly in
 * the expected form. The number readers write their output only on success, so the caller's
 * earlier value survives a failure. The setting functions fall back to the default instead, with a
 * warning box when the setting exists but cannot be read.
 */
#include "documents/sales/common/SalesText.h"

#include "core/session/Messages.h"
#include "core/settings/SettingsList.h"

#include <QRegularExpression>

namespace sales {

bool ReadNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(t).hasMatch()) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) value = v;
    return ok;
}

bool ReadWholeNumber(const QString& text, int& value)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return false;
    bool ok = false;
    // The pattern sets no limit on length, so toInt can still fail, as on 3000000000, and value
    // then stays untouched.
    const int v = t.toInt(&ok);
    if (ok) value = v;
    return ok;
}

bool AskRegisterStartNumber(int& start)
{
    for (;;) {
        QString text;
        if (!core::queryDlg(QStringLiteral("Нумерація рядків реєстру податкових"),
                            QStringLiteral("Введіть початковий номер для вибраних накладних"), text))
            return false;
        if (ReadWholeNumber(text, start)) return true;
        core::messageDlg(QStringLiteral("Потрібно ввести число!"), core::MsgKind::Error, core::mbOK);
    }
}

namespace {
void tellUnreadableSetting(const QString& name, const QString& text, const QString& taken)
{
    core::messageDlg(QStringLiteral("Настройка \"") + name + QStringLiteral("\" має невірне значення \"") + text +
                         QStringLiteral("\". Взято ") + taken +
                         QStringLiteral(". Виправте настройку в настройках періоду."),
                     core::MsgKind::Warning, core::mbOK);
}
} // namespace

int SettingWholeNumber(const core::SettingsList& settings, const QString& name, int defaultValue)
{
    // A missing setting is silent; one that is present but empty goes on to the warning.
    if (!settings.contains(name)) return defaultValue;
    const QString text = settings.value(name);
    int value = 0;
    if (ReadWholeNumber(text, value)) return value;
    tellUnreadableSetting(name, text, QString::number(defaultValue));
    return defaultValue;
}

QDate SettingDate(const core::SettingsList& settings, const QString& name, const QDate& defaultValue)
{
    if (!settings.contains(name)) return defaultValue;
    const QString text = settings.value(name).trimmed();
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (date.isValid()) return date;
    tellUnreadableSetting(name, text, defaultValue.toString(QStringLiteral("dd.MM.yyyy")));
    return defaultValue;
}

} // namespace sales
