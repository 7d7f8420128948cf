// Currency rates from the national bank's page, the defaults that tell where on the page
// each rate stands, and the rate of a contract whose debt is paid at a new rate.
#include "core/session/TD1.h"

#include "core/data/Rounding.h"
#include "core/session/Messages.h"
#include "core/settings/DefaultPeriodSettings.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/net/HttpGet.h"
#include "platform/text/Charset.h"
#include "platform/text/DecimalText.h"

#include <QDesktopServices>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

// The section under which both WriteCurrencyDefaults and AddCurrencyDefaults store the rate
// settings.
const QString kRateSection = QStringLiteral("Курс");

// One opener for the whole program; while it is empty, td1rOpenUrl falls back to the desktop's
// browser.
TD1::UrlOpener& td1rUrlOpener()
{
    static TD1::UrlOpener opener;
    return opener;
}

void td1rOpenUrl(const QString& url)
{
    if (const auto& opener = td1rUrlOpener()) opener(url);
    else QDesktopServices::openUrl(QUrl(url));
}

// The page as the list of its lines shows it: every line followed by a break, each
// break written "^p".
QString td1rPageText(const QString& decoded)
{
    // Without this an empty page would come out as a single "^p" instead of empty text.
    if (decoded.isEmpty()) return {};
    // "\r\n" stands first in the pattern so that it counts as one break, not two: "a\r\nb\r\n"
    // becomes "a^pb^p".
    QStringList lines = decoded.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.last().isEmpty()) lines.removeLast();  // the page's last break ends its last line
    return lines.join(QStringLiteral("^p")) + QStringLiteral("^p");
}

// A number of the settings or the page: the decimal comma or a point, blanks around it.
bool td1rNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // Infinities and NaN are refused too, and value is left untouched on failure. "41,25" gives
    // 41.25, while "1,234.5" turns into "1.234.5" and fails.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

} // namespace

void TD1::SetUrlOpener(UrlOpener opener) { td1rUrlOpener() = std::move(opener); }

// The list is cleared before the request, so a failed one leaves it empty and returns false.
bool TD1::HttpGet(const QString& url, QStringList& lines, const QString& server, const QString& port,
                  const QString& login, const QString& password)
{
    lines.clear();
    QByteArray body;
    if (!net::HttpGet(url, body, net::Proxy{server, port, login, password})) return false;
    QString page;
    // Latin-1 gives a character for every byte, so this fallback can't fail, though letters beyond
    // ASCII may come out different.
    if (!text::Decode(body, "CP1251", page)) page = QString::fromLatin1(body);
    lines = page.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return true;
}

// Fetches the page, finds the text between the pair's left and right markers, divides it by the
// set divisor and rounds it. Every failure returns 0 after a message, the page opened in the
// browser, or both, so a caller must take 0 as "no rate".
double TD1::DownloadCurrencyRate(const QString& currency1, const QString& currency2, const core::SettingsList& settings)
{
    const QString pair = currency1 + QLatin1Char('/') + currency2;
    // Only the exact text "-1" switches the pair on, the same number AddCurrencyDefaults stores
    // for true; otherwise nothing is fetched.
    if (settings.value(QStringLiteral("Курс: автоматична загрузка ") + pair) != QLatin1String("-1")) {
        core::messageDlg(QStringLiteral("Програма не змогла загрузити або розшифрувати сторінку."), core::MsgKind::Error,
                         core::mbOK);
        return 0;
    }
    const QString link = settings.value(QStringLiteral("Курс: лінк"));
    const net::Proxy proxy{settings.value(QStringLiteral("Настройки: проксі сервер")),
                           settings.value(QStringLiteral("Настройки: проксі порт")),
                           settings.value(QStringLiteral("Настройки: проксі логін")),
                           settings.value(QStringLiteral("Настройки: проксі пароль"))};
    QByteArray body;
    QString failure;
    if (!net::HttpGet(link, body, proxy, &failure)) {
        // Nothing came: the browser would fail the same way, and the user must hear why.
        core::messageDlg(QStringLiteral("Програма не змогла отримати сторінку курсу валют %1\r\n"
                                        "Перевірте з’єднання з мережею та настройки проксі.")
                                 .arg(link) +
                             (failure.isEmpty() ? QString() : QStringLiteral("\r\n") + failure),
                         core::MsgKind::Error, core::mbOK);
        return 0;
    }

    const QString left = settings.value(QStringLiteral("Курс: добавка зліва ") + pair);
    QString page;
    // The page in the ANSI code page first, then in each character set a rate page may use.
    for (const char* charset : {"CP1251", "UTF-8", "KOI8-R", "KOI8-U", "UTF-7", "ISO-8859-5"}) {
        QString decoded;
        if (!text::Decode(body, charset, decoded)) continue;
        // Line breaks are "^p" here, so a marker that spans lines has to be written with "^p" as
        // well.
        const QString candidate = td1rPageText(decoded);
        // contains() is true for an empty marker, which would accept any decoding; with no marker
        // the page stays empty and the browser opens instead.
        if (!left.isEmpty() && candidate.contains(left)) {
            page = candidate;
            break;
        }
    }
    if (page.isEmpty()) {
        td1rOpenUrl(link);
        return 0;
    }
    // Cut past the left marker first, so that a right marker standing earlier on the page is not
    // taken. With "USD^p" and "^p" as markers, "USD^p41,25^p" leaves "41,25".
    page = page.mid(page.indexOf(left) + left.size());
    const QString right = settings.value(QStringLiteral("Курс: добавка справа ") + pair);
    const int end = right.isEmpty() ? -1 : page.indexOf(right);
    // A missing right marker gives an empty cut, which td1rNumber refuses, so the call ends in the
    // error message below.
    const QString cut = end < 0 ? QString() : page.left(end);

    double value = 0;
    double divisor = 0;
    bool digitsOk = false;
    const int digits = settings.value(QStringLiteral("Курс: точність ") + pair).trimmed().toInt(&digitsOk);
    // The divisor is tested for zero before the division. The precision setting is passed on with
    // its sign turned: 4125,37 on the page with divisor 100 gives 41.2537, and precision 2 reaches
    // RoundAmount as -2.
    if (td1rNumber(cut, value) && td1rNumber(settings.value(QStringLiteral("Курс: ділити на значення ") + pair), divisor) &&
        divisor != 0 && digitsOk && std::abs(digits) <= 15)
        return core::RoundAmount(value / divisor, -digits, core::drHalfEven, 2);

    core::messageDlg(QStringLiteral("Помилка при загрузці курсу валюти. Перевірте настройки!\r\nЗавантажене значення: ") + cut,
                     core::MsgKind::Error, core::mbOK);
    td1rOpenUrl(link);
    return 0;
}

// Writes through the store of the current period and throws when there is none. Entries go in
// table order, so for a repeated name the later value is the one written last.
void TD1::WriteCurrencyDefaults()
{
    TIniIBQuery* ini = PeriodIni();
    if (!ini) throw ProgramError(QStringLiteral("Помилка програми. Немає бази даних."));
    for (const core::RateSettingDefault& r : core::CurrencyRateDefaults()) {
        switch (r.kind) {
        case core::RateSettingDefault::Boolean: ini->WriteBool(kRateSection, r.ident, r.value.toBool()); break;
        case core::RateSettingDefault::Integer: ini->WriteInteger(kRateSection, r.ident, r.value.toInt()); break;
        case core::RateSettingDefault::Text: ini->WriteString(kRateSection, r.ident, r.value.toString()); break;
        }
    }
}

// Inserts the rows straight into the table for the given period, without PeriodIni. These are
// plain INSERTs: rows the period already has are not looked for.
void TD1::AddCurrencyDefaults(int periodKey)
{
    // The rows the period store would leave: one per name, with the value written last.
    QStringList names;
    QHash<QString, core::RateSettingDefault> last;
    for (const core::RateSettingDefault& r : core::CurrencyRateDefaults()) {
        // Names keep the order of first appearance while the map keeps the latest entry: A=1, B=2,
        // A=3 gives the rows A=3 and B=2.
        if (!last.contains(r.ident)) names << r.ident;
        last.insert(r.ident, r);
    }
    const QString sql = QStringLiteral("INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER, "
                                       "INI_VAL_STRING) VALUES (:P, :S, :I, :VI, :VS)");
    const QStringList params{QStringLiteral("P"), QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("VI"),
                             QStringLiteral("VS")};
    for (const QString& name : std::as_const(names)) {
        const core::RateSettingDefault& r = last[name];
        // Both start as typed nulls and the switch fills just one, so the other column is stored
        // as NULL.
        QVariant integer(QMetaType(QMetaType::Int));
        QVariant text(QMetaType(QMetaType::QString));
        switch (r.kind) {
        case core::RateSettingDefault::Boolean: integer = r.value.toBool() ? -1 : 0; break;
        case core::RateSettingDefault::Integer: integer = r.value.toInt(); break;
        case core::RateSettingDefault::Text: text = IniWrapText(r.value.toString()); break;
        }
        // The values must stand in the same order as the names in params.
        ExecSqlParams(sql, params, {periodKey, kRateSection, name, integer, text}, false);
    }
}

// Asks for the new rate and returns the contract's rate, averaged by amount. On cancel it returns
// oldRate and leaves rate as it was; a valid entry is also handed back through rate.
double TD1::CorrectRateForDebt(double& rate, double oldRate, double debt, double paid)
{
    // Shown with the system's decimal separator; td1rNumber reads a comma or a point back.
    QString text = platform::ShortestDecimalText(rate, platform::SystemDecimalSeparator());
    if (!core::queryDlg(QStringLiteral("Перерахунок суми боргу"), QStringLiteral("Введіть курс для оплати боргу"), text))
        return oldRate;
    double entered = 0;
    // Accepts rates above 0 and up to 100. After a wrong entry the message is shown and the
    // calculation goes on with the rate passed in.
    if (td1rNumber(text, entered) && entered > 0 && entered <= 100) rate = entered;
    else core::messageDlg(QStringLiteral("Невірне число!"), core::MsgKind::Error, core::mbOK);
    // Nothing to weigh: the contract goes at the rate entered.
    if (debt + paid == 0) return rate;
    // The debt counts at the new rate and the paid part at the old one: debt 300 at 42 and paid
    // 100 at 40 give (12600 + 4000) / 400 = 41.5.
    return (rate * debt + oldRate * paid) / (debt + paid);
}
