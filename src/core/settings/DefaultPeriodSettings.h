#pragma once
// The built-in defaults of every period setting. A period stores in INI_TBL only what
// somebody changed; these fill in the rest so that every window finds every key.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace core {

class SettingsList;

// Appends, in their fixed order, the defaults whose names the list does not hold yet; a
// stored value always wins. The three multi-line texts ("Видаткова: умови продажу",
// "Податкова: форма оплати", "Імпорт В: список префіксів") get real line breaks in place
// of "///", stored ones as well. The two sources give the defaults of the sender's name
// and host name of e-mail; they are asked only when those keys are missing.
void LoadFirmUserSettings(SettingsList& list, const std::function<QString()>& currentUserName,
                          const std::function<QString()>& computerName);

// The keyboard layout named by "Настройки: код мови": 1058 (Ukrainian) when the entry is
// missing, not a whole number or negative.
int LanguageCodeOf(const SettingsList& list);
inline constexpr int DefaultLanguageCode = 1058;

// Layouts belong to the desktop here; a handler may still take the code that every rebuild
// of a settings list activates. Without one nothing happens.
void setKeyboardLayoutHandler(std::function<void(int)> handler);
void ActivateKeyboardLayout(int languageCode);

// The page where the national bank publishes its official exchange rates.
QString DefaultRateLink();

// One default of section "Курс" (the currency-rate download): an integer (a Boolean as
// -1) or a text.
struct RateSettingDefault {
    enum Kind { Boolean, Integer, Text };
    QString ident;
    Kind kind;
    QVariant value;
};
// The defaults of section "Курс" in the order they are written: the link, then for
// EUR/UAH, USD/UAH and RUR/UAH in turn the download flag, the last pair chosen, the
// precision, the divisor and the two boundary texts around the rate on the page. The last
// pair is written three times; what stays is RUR/UAH.
QList<RateSettingDefault> CurrencyRateDefaults();

} // namespace core
