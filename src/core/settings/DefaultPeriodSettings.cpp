/*
 * Fills a settings list with defaults for what it lacks, and separately builds the defaults of the
 * currency-rate section. LoadFirmUserSettings walks one ordered table, where a kind says whether a
 * missing value is copied from the table or worked out on the spot from the locale, the date, the
 * system or the caller's functions. Two kinds also act on entries already present: the language
 * code goes to the keyboard layout handler, and multi-line texts get real line breaks. The handler
 * is process-wide state, so it must be installed before a list is filled to receive that list's
 * code.
 */
#include "core/settings/DefaultPeriodSettings.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace core {

namespace period_defaults_impl {

// Tells LoadFirmUserSettings where a missing value comes from and whether the entry needs a
// further step once it is in the list. A new kind needs its own case in the switch there,
// otherwise its entries would be appended with an empty value.
enum class K : unsigned char {
    Text,             // the value as it stands
    LanguageCode,     // a text; its layout is activated right after it is ensured
    MultiLine,        // a text kept with "///" between its lines
    // From this kind on the table's value is not read: the text is worked out when the key turns
    // out to be missing.
    RateLink,
    // Taken from the application's default QLocale, so a changed default locale affects newly
    // filled lists but not a value already stored.
    DecimalSeparator,
    DateFormat,
    DateSeparator,
    // Both date kinds become finished text when the entry is added. The stored date does not move
    // on with the calendar afterwards.
    DateIn10Days,
    DateIn60Days,
    // This kind and the next come from the caller's two functions, either of which may be left
    // empty.
    UserName,
    ComputerName,
    DocumentsFolder,  // the user's documents folder on this computer
    ImportFields      // the four numbered import keys for N = 1 to 10
};

// One row of the table. The strings are UTF-8 literals that live as long as the program, so plain
// pointers are enough and nothing is freed.
struct PeriodDefault {
    // Null in the ImportFields row alone, which stands for forty numbered keys; that kind must be
    // recognised before the key is read.
    const char* key;
    // Null where the kind works the value out. The documents folder row has an empty text here,
    // which is not read either.
    const char* value;
    K kind;
};

// In the order in which they enter the list.
const PeriodDefault kPeriodDefaults[] = {
    {"Настройки: дозволяти нульову суму товару", "0", K::Text},
    {"Настройки: перевірка коду", "-1", K::Text},
    {"Настройки: забороняти невірні коди", "-1", K::Text},
    {"Настройки: перевіряти рахунки", "-1", K::Text},
    {"Настройки: забороняти невірні рахунки", "-1", K::Text},
    {"Настройки: повністю валюта в сумі", "-1", K::Text},
    {"ПД: переносити текст в призначенні", "-1", K::Text},
    {"Настройки: код мови", "1058", K::LanguageCode},
    {"Курс: лінк", nullptr, K::RateLink},
    {"ПД: префікс до ПДВ при наявності", "ПДВ=", K::Text},
    {"ПД: префікс до ПДВ при відсутності", "Без ПДВ", K::Text},
    {"ПД: додавати строку ПДВ до призначення", "0", K::Text},
    {"ПД: метод нумерації", "0", K::Text},
    {"ПД: бюджетні символи", "*-+", K::Text},
    {"Експорт ПД: значення логічного \"ТАК\"", "Y", K::Text},
    {"Експорт ПД: значення логічного \"НІ\"", "N", K::Text},
    {"Експорт ПД: десятковий знак", nullptr, K::DecimalSeparator},
    {"Експорт ПД: множник для суми", "1", K::Text},
    {"Експорт ПД: формат файлу експорту (txt, dbf)", "1", K::Text},
    {"Експорт ПД: кодова сторінка", "0", K::Text},
    {"Експорт ПД: формат дати", nullptr, K::DateFormat},
    {"Експорт ПД: розділювач для дати", nullptr, K::DateSeparator},
    {"Пропозиція: префікс", "Проп_", K::Text},
    {"Пропозиція: зберігати до файлу", "0", K::Text},
    {"Пропозиція: номер брати з договору", "0", K::Text},
    {"Пропозиція: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Пропозиція: початковий тип", "0", K::Text},
    {"Пропозиція: початковий стан", "0", K::Text},
    {"Рахунок: початковий тип", "0", K::Text},
    {"Рахунок: початковий стан", "0", K::Text},
    {"Стенд: початковий тип", "0", K::Text},
    {"Стенд: початковий стан", "0", K::Text},
    {"Стенд: номер брати з договору", "0", K::Text},
    {"Стенд: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Стенд: список номерів", "0", K::Text},
    {"Cad Стенд: початковий тип", "0", K::Text},
    {"Cad Стенд: початковий стан", "0", K::Text},
    {"Cad Острів: початковий тип", "0", K::Text},
    {"Cad Острів: початковий стан", "0", K::Text},
    {"Пропозиція: тип проекту", "0", K::Text},
    {"Пропозиція: стан проекту", "0", K::Text},
    {"Пропозиція: пріоритет проекту", "0", K::Text},
    {"Рахунок: метод нумерації", "0", K::Text},
    {"Рахунок: префікс", "Рах_", K::Text},
    {"Рахунок: кількість днів дійсний", "3", K::Text},
    {"Рахунок: зберігати до файлу", "0", K::Text},
    {"Рахунок: номер брати з договору", "0", K::Text},
    {"Рахунок: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Рахунок: тип проекту", "0", K::Text},
    {"Рахунок: стан проекту", "0", K::Text},
    {"Рахунок: пріоритет проекту", "0", K::Text},
    {"Рахунок: тип пропозиції", "0", K::Text},
    {"Рахунок: стан пропозиції", "0", K::Text},
    {"Видаткова: метод нумерації", "0", K::Text},
    {"Видаткова: префікс", "Видат_", K::Text},
    {"Видаткова: умови продажу", "Попередня оплата", K::MultiLine},
    {"Видаткова: зберігати до файлу", "0", K::Text},
    {"Видаткова: номер з договору (рахунку)", "0", K::Text},
    {"Видаткова: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Акт: метод нумерації", "0", K::Text},
    {"Акт: префікс", "Акт_", K::Text},
    {"Акт: зберігати до файлу", "0", K::Text},
    {"Акт: номер з договору (рахунку)", "0", K::Text},
    {"Акт: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Податкова: метод нумерації", "0", K::Text},
    {"Податкова: префікс", "Подат_", K::Text},
    {"Податкова: форма оплати", "Оплата з р/р", K::MultiLine},
    {"Податкова: зберігати до файлу", "0", K::Text},
    {"Податкова: номер з договору (рахунку)", "0", K::Text},
    {"Податкова: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Податкова: щомісячна автонумерація", "0", K::Text},
    {"Виписка: метод нумерації", "0", K::Text},
    {"Виписка: номер з договору (рахунку)", "0", K::Text},
    {"Виписка: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Виписка: дог допустима дельта курсу", "1", K::Text},
    {"Виписка: дог метод визначення курсу1", "0", K::Text},
    {"Виписка: дог метод визначення курсу2", "1", K::Text},
    {"Виписка: дог метод визначення курсу3", "2", K::Text},
    {"Виписка: дог метод визначення курсу4", "3", K::Text},
    {"Проект: номер з назви стенду", "-1", K::Text},
    {"Проект: відповідальний з фірми", "-1", K::Text},
    {"Договір: метод нумерації", "0", K::Text},
    {"Договір: префікс", "Дог_", K::Text},
    {"Договір: зберігати до файлу", "0", K::Text},
    {"Рахунок: дог допустима дельта курсу", "1", K::Text},
    {"Рахунок: дог метод визначення курсу", "0", K::Text},
    {"Договір: днів до суми 1", "10", K::Text},
    {"Договір: днів до суми 2", "60", K::Text},
    {"Договір: дата для суми 1", nullptr, K::DateIn10Days},
    {"Договір: дата для суми 2", nullptr, K::DateIn60Days},
    {"Договір: використовувати \"днів до суми 1\"", "-1", K::Text},
    {"Договір: використовувати \"днів до суми 2\"", "-1", K::Text},
    {"Договір: номер брати з договору (рахунку)", "0", K::Text},
    {"Договір: формат номеру підлеглого", "_номер1_-_номер_", K::Text},
    {"Договір: початковий тип", "0", K::Text},
    {"Договір: початковий стан", "0", K::Text},
    {"Договір: тип проекту", "0", K::Text},
    {"Договір: стан проекту", "0", K::Text},
    {"Договір: пріоритет проекту", "0", K::Text},
    {"Договір: тип пропозиції", "0", K::Text},
    {"Договір: стан пропозиції", "0", K::Text},
    {"Форма: Autocad сторінка", "PRINT", K::Text},
    {"Замовлення: зберігати до файлу", "0", K::Text},
    {"Замовлення: префікс", "Замовл_", K::Text},
    {"Підлеглі документи: поля", "", K::Text},
    {"Курс: остання валюта 1", "EUR", K::Text},
    {"Курс: остання валюта 2", "UAH", K::Text},
    {"E-mail: відправник - ім’я", nullptr, K::UserName},
    {"E-mail: відправник - e-mail", "", K::Text},
    {"E-mail: SMTP сервер", "", K::Text},
    {"E-mail: порт", "", K::Text},
    {"E-mail: логін", "", K::Text},
    {"E-mail: пароль", "", K::Text},
    {"E-mail: назва хосту", nullptr, K::ComputerName},
    {"E-mail: потоків", "1", K::Text},
    {"E-mail: метод розсилки", "1", K::Text},
    {nullptr, nullptr, K::ImportFields},
    {"Імпорт В: ключове поле", "0", K::Text},
    {"Імпорт В: додаток зліва регіону", "", K::Text},
    {"Імпорт В: додаток справа регіону", "", K::Text},
    {"Імпорт В: довжина регіону", "500", K::Text},
    {"Імпорт В: замінювати Enter", "0", K::Text},
    {"Імпорт В: замінювати табуляцію", "0", K::Text},
    {"Імпорт В: метод пошуку", "1", K::Text},
    {"Імпорт В: каталог", "", K::DocumentsFolder},
    {"Імпорт В: маска файлу", "*.txt", K::Text},
    {"Імпорт В: список префіксів", "рахунку №///рахунку№///рахунку///дог№///дог №///дог.№///дог. №///дог.///дог///рах№///рах.№///рах. №///рах №///рах.///рах///р/ф №///р.ф. №///р.ф.№///р.ф.///р/ф///р.ф///счета №///счета///сч. №///сч.№///сч.", K::MultiLine},
    {"Проект: початковий тип", "0", K::Text},
    {"Проект: початковий стан", "0", K::Text},
    {"Проект: початковий пріоритет", "0", K::Text},
    {"Договір: назви параметрів договору", "", K::Text},
    {"Проект: назви параметрів проекту", "", K::Text},
    {"Замовлення: назви параметрів замовлення", "", K::Text},
    {"Товари: назви параметрів товару", "", K::Text},
    {"Пропозиція: назви параметрів пропозиції", "", K::Text},
    {"Фірми: назви параметрів фірми", "", K::Text},
    {"Фірми: назва для звітів - брати з", "F_SNAME", K::Text},
    {"Фірми: назва для звітів - транслітерація", "0", K::Text},
    {"Фірми: автозміна типу ціни", "0", K::Text},
    {"Фірми: сума для ціни2", "3000", K::Text},
    {"Фірми: сума для ціни3", "10000", K::Text},
    {"Фірми: сума для ціни4", "20000", K::Text},
    {"Фірми: сума для ціни5", "50000", K::Text},
    {"Товари: товари спільні для \"наших фірм\"", "-1", K::Text},
    {"Товари: Ціна в довіднику з ПДВ", "0", K::Text},
    {"Товари: заборонити видачу склад 0", "0", K::Text},
    {"Настройки: вихідні документи в проектах", "0", K::Text},
    {"Настройки: вхідні документи в оплатах", "0", K::Text},
    {"Настройки: дозволяти копії у групуваннях", "0", K::Text},
    {"Товари: автоціна2", "95", K::Text},
    {"Товари: автоціна3", "90", K::Text},
    {"Товари: автоціна4", "80", K::Text},
    {"Товари: автоціна5", "70", K::Text},
    {"Товари: включити автоціну", "0", K::Text},
    {"Настройки: примусовий фільтр по користувачам", "0", K::Text},
    {"Настройки: попереджати про іншого відповідального", "0", K::Text},
    {"Настройки: документи на основі договорів", "-1", K::Text},
    {"Настройки: документи на основі рахунків", "-1", K::Text},
    {"Настройки: документи на основі видаткових", "-1", K::Text},
    {"Настройки: проксі сервер", "", K::Text},
    {"Настройки: проксі порт", "8080", K::Text},
    {"Настройки: проксі логін", "", K::Text},
    {"Настройки: проксі пароль", "", K::Text},
    {"Товари: групи для вихідних документів (продаж)", "0", K::Text},
    {"Товари: групи для вхідних документів (ТМЦ)", "0", K::Text},
    {"Авансовий: метод нумерації", "0", K::Text},
    {"Авансовий: префікс", "Аванс_", K::Text},
    {"Авансовий: зберігати до файлу", "0", K::Text},
    {"Прибутковий касовий: метод нумерації", "0", K::Text},
    {"Прибутковий касовий: префікс", "Кас+_", K::Text},
    {"Прибутковий касовий: зберігати до файлу", "0", K::Text},
    {"Видатковий касовий: метод нумерації", "0", K::Text},
    {"Видатковий касовий: префікс", "Кас-_", K::Text},
    {"Видатковий касовий: зберігати до файлу", "0", K::Text},
    {"Ввід залишків: метод нумерації", "0", K::Text},
    {"Ввід залишків: префікс", "Залиш_", K::Text},
    {"Ввід залишків: зберігати до файлу", "0", K::Text},
    {"Акт списання: метод нумерації", "0", K::Text},
    {"Акт списання: префікс", "АктСпис_", K::Text},
    {"Акт списання: зберігати до файлу", "0", K::Text},
    {"Оплата: метод нумерації", "0", K::Text},
    {"Оплата: префікс", "Оплата_", K::Text},
    {"Оплата: зберігати до файлу", "0", K::Text},
    {"Настройки: док - першим округлювати", "1", K::Text},
    {"Настройки: док - точність \"Всього -\"", "2", K::Text},
    {"Настройки: док - точність \"Всього +\"", "2", K::Text},
    {"Настройки: док - точність \"ПДВ\"", "2", K::Text},
    {"Настройки: док - точність \"ПзР\"", "2", K::Text},
    {"Настройки: товар - першим округлювати", "1", K::Text},
    {"Настройки: товар - точність \"Всього -\"", "2", K::Text},
    {"Настройки: товар - точність \"Всього +\"", "2", K::Text},
    {"Настройки: товар - точність \"ПДВ\"", "2", K::Text},
    {"Настройки: товар - точність \"ПзР\"", "2", K::Text},
    {"Інтерфейс: тип таблиць", "1", K::Text},
};

// Gives access to the one handler that setKeyboardLayoutHandler replaces and
// ActivateKeyboardLayout calls. It returns a reference, so an assignment through it changes the
// shared handler itself.
std::function<void(int)>& layoutHandler()
{
    // Created at the first call, empty. Being local to the function, it is ready even if another
    // file's static initialiser installs a handler before this file's own statics are set up.
    static std::function<void(int)> handler;
    return handler;
}

} // namespace period_defaults_impl

// Makes a single pass over the table. For an ordinary row it looks the key up, appends a default
// if there is none, and then runs the step of the two special kinds on whatever value the list now
// holds, stored or default. A second run over the same list therefore appends nothing for these
// rows, but activates the layout again.
void LoadFirmUserSettings(SettingsList& list, const std::function<QString()>& currentUserName,
                          const std::function<QString()>& computerName)
{
    using namespace period_defaults_impl;
    // Read once before the loop, so the 10-day and 60-day dates count from the same day even if
    // midnight passes while the list is being filled.
    const QDate today = QDate::currentDate();
    for (const PeriodDefault& d : kPeriodDefaults) {
        // This row has no key of its own, so it is expanded and left with continue before the code
        // below could convert a null pointer. Its place in the table decides where the forty
        // entries enter the list.
        if (d.kind == K::ImportFields) {
            // Four settings for each number, grouped by number. For n = 3 the keys end in "зліва
            // 3", "справа 3", "довжина 3" and "поле 3", with an empty text, an empty text, "20"
            // and "0" as defaults.
            for (int n = 1; n <= 10; ++n) {
                const QString num = QString::number(n);
                list.setDefault(QStringLiteral("Імпорт В: додаток зліва ") + num, QString());
                list.setDefault(QStringLiteral("Імпорт В: додаток справа ") + num, QString());
                list.setDefault(QStringLiteral("Імпорт В: довжина ") + num, QStringLiteral("20"));
                list.setDefault(QStringLiteral("Імпорт В: відповідає поле ") + num, QStringLiteral("0"));
            }
            continue;
        }
        // The keys are Cyrillic, so the bytes have to be read as UTF-8; a Latin-1 conversion would
        // produce names that match no stored entry, and each default would be added beside the
        // real one.
        const QString key = QString::fromUtf8(d.key);
        // The value is worked out inside this branch, so a stored entry costs no call to the
        // locale, the system or the caller's functions.
        if (!list.contains(key)) {
            QString value;
            // Lists the members of K without a default branch, which lets the compiler warn when a
            // new kind has been forgotten here.
            switch (d.kind) {
            case K::Text:
            case K::LanguageCode:
            case K::MultiLine: value = QString::fromUtf8(d.value); break;
            case K::RateLink: value = DefaultRateLink(); break;
            case K::DecimalSeparator: value = QLocale().decimalPoint(); break;
            case K::DateFormat: value = ShortDateFormat(); break;
            case K::DateSeparator: value = DateSeparator(); break;
            // Counts calendar days, across month ends too: on 25 January, ten days later is 4
            // February, and sixty days later is 26 March in a common year.
            case K::DateIn10Days: value = ShortDateText(today.addDays(10)); break;
            case K::DateIn60Days: value = ShortDateText(today.addDays(60)); break;
            // Calling an empty std::function throws std::bad_function_call, so a source that was
            // not given yields an empty text instead. The same holds for the computer name below.
            case K::UserName: value = currentUserName ? currentUserName() : QString(); break;
            case K::ComputerName: value = computerName ? computerName() : QString(); break;
            case K::DocumentsFolder:
                // Qt returns the path with forward slashes; it is stored in the form native to the
                // platform, since it is kept as text.
                value = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
                break;
            // Not reached, because the branch at the top of the loop has already dealt with this
            // kind. It is here to keep the switch complete.
            case K::ImportFields: break;
            }
            // Appending keeps the order of the table among the added entries, and it makes the key
            // findable for the steps below.
            list.append(key, value);
        }
        // Runs here, not after the loop, so the layout is switched while the rows further down are
        // still being filled in. A handler that looks at the same list may therefore miss the
        // later defaults.
        if (d.kind == K::LanguageCode) {
            // The code is read back from the list instead of from the value above, because a
            // stored code has to count as well and an unusable one has to be replaced.
            ActivateKeyboardLayout(LanguageCodeOf(list));
        } else if (d.kind == K::MultiLine) {
            // The key is in the list by now, either found or just appended, so the index is looked
            // up without a check for a missing entry.
            const int i = list.indexOfName(key);
            QString text = list.valueAt(i);
            // Written back only when a marker is present, so a text already converted is left as
            // it was and the step can be repeated. The default "рахунку №///рахунку№///…" becomes
            // one prefix per line, separated by carriage return and line feed.
            if (text.contains(QLatin1String("///"))) {
                text.replace(QLatin1String("///"), QLatin1String("\r\n"));
                list.setValueAt(i, text);
            }
        }
    }
}

// Two guards work together: the fallback passed to intValue covers an entry that gives no number,
// and the comparison below covers a negative one. With "1033" the result is 1033, with "-5" it is
// 1058.
int LanguageCodeOf(const SettingsList& list)
{
    // A code that is no whole number or is negative would stop every rebuild of the
    // list; the Ukrainian layout stands in for it.
    const int code = list.intValue(QStringLiteral("Настройки: код мови"), DefaultLanguageCode);
    // Zero is not negative, so it passes through unchanged to the handler.
    return code < 0 ? DefaultLanguageCode : code;
}

// Replaces the previous handler, of which there is one for the whole process. Passing an empty
// function switches the notification off. Nothing is called at this moment, so a code activated
// earlier is not repeated for the new handler.
void setKeyboardLayoutHandler(std::function<void(int)> handler)
{
    // The function is moved in and owned from here on, so whatever the handler captured by
    // reference must stay alive until it is replaced.
    period_defaults_impl::layoutHandler() = std::move(handler);
}

// Passes the code on as given. The range check is in LanguageCodeOf, so a caller with a code from
// elsewhere has to check it first.
void ActivateKeyboardLayout(int languageCode)
{
    // An empty handler must be tested for, since calling one throws; that would end
    // LoadFirmUserSettings halfway through its table.
    if (const auto& handler = period_defaults_impl::layoutHandler()) handler(languageCode);
}

// One source for both the period table and the currency-rate section, so that the same setting
// cannot start out with two different links.
QString DefaultRateLink()
{
    return QStringLiteral("https://bank.gov.ua/ua/markets/exchangerates");
}

// Builds 22 rows: the link, then seven for each of the three currencies. It only returns them; the
// caller writes them, and must keep the order because some names repeat and the last one written
// stays.
QList<RateSettingDefault> CurrencyRateDefaults()
{
    // What differs from one currency to the next. The other rows are the same for all three or
    // derive from the code.
    struct PairDefaults {
        const char* code;
        int precision;
        int divisor;
        // The marker stays in the returned text as two ordinary characters; whoever compares it
        // with the page has to translate it. The count of spaces matters too, since the text
        // mirrors the page's markup.
        const char* left;   // the page's line breaks written "^p"
    };
    // The order is significant: the last entry decides which pair remains as the last one chosen.
    static const PairDefaults pairs[] = {
        {"EUR", 2, 100, " <td class=\"cell\">Євро</td>^p^p          <td class=\"cell_c\">"},
        {"USD", 2, 100, "<td class=\"cell\">Долар США</td>^p^p          <td class=\"cell_c\">"},
        {"RUR", 4, 10, "<td class=\"cell\">Російський рубль</td>^p^p          <td class=\"cell_c\">"},
    };
    using R = RateSettingDefault;
    // The inner braces make one row and the outer ones a list holding it, so the link comes first.
    QList<R> rows{{QStringLiteral("Курс: лінк"), R::Text, DefaultRateLink()}};
    for (const PairDefaults& p : pairs) {
        // Currency codes are plain ASCII, so Latin-1 is enough here, while the boundary text below
        // holds Cyrillic and needs UTF-8.
        const QString code = QString::fromLatin1(p.code);
        // The suffix that keeps the currencies apart: for "EUR" it is "EUR/UAH", giving names such
        // as "Курс: точність EUR/UAH". The two last-currency names go without it, which is why
        // each round writes them anew.
        const QString pair = code + QStringLiteral("/UAH");
        // The value type has to suit the kind beside it: a bool for Boolean, an int for Integer
        // and a string for Text.
        rows << R{QStringLiteral("Курс: автоматична загрузка ") + pair, R::Boolean, true}
             << R{QStringLiteral("Курс: остання валюта 1"), R::Text, code}
             << R{QStringLiteral("Курс: остання валюта 2"), R::Text, QStringLiteral("UAH")}
             << R{QStringLiteral("Курс: точність ") + pair, R::Integer, p.precision}
             << R{QStringLiteral("Курс: ділити на значення ") + pair, R::Integer, p.divisor}
             << R{QStringLiteral("Курс: добавка зліва ") + pair, R::Text, QString::fromUtf8(p.left)}
             << R{QStringLiteral("Курс: добавка справа ") + pair, R::Text, QStringLiteral("</td>")};
    }
    return rows;
}

} // namespace core
