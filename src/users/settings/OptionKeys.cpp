/*
 * Holds the static tables that describe the settings window: the keys with their storage type,
 * default, control and caption, the pages and menu that show them, and the lists tied to those
 * pages. The tables refer to one another by text: a key's section leads to its page, a menu entry
 * names a page, a type list names the control of a key. A name changed in one table therefore has
 * to be changed in the others too. Each table accessor fills a function-local static on its first
 * call and returns a const reference to it, while the small lookups at the end scan these tables
 * from top to bottom.
 */
#include "users/settings/OptionKeys.h"

namespace users::options {

namespace {

// Each item stands at the index equal to its own number, so the index kept by a combo and the
// number of digits are the same: the default "2" picks the item "2". An item inserted in front or
// left out in the middle would break that match for values already stored.
constexpr const char* kPrecision = "0|1|2|3|4|5";
// The choice is held as a zero-based index, so the default "1" of both rounding keys (documents
// and goods rows) means the second item, "Всього +". Swapping the two items would turn the meaning
// of stored settings round.
constexpr const char* kRoundFirst = "Всього -|Всього +";
// The numbering keys hold the index as an integer and each of them defaults to "0", the first
// choice: numbering per own firm, separate in the period. The order of the two texts is thus part
// of the stored data, while their wording is free to change.
constexpr const char* kNumbering = "Наша фірма (окремо в періоді)|Юр. фірма (неперервно в програмі)";
// These are ready patterns for a combo that can also be typed into. The key stores the pattern's
// own text and not its index, so the order here is free, but changing a pattern leaves the
// settings stored with the old text as they are. The rows default to the first pattern,
// "_номер1_-_номер_", written out again in each row.
constexpr const char* kNumberFormats = "_номер1_-_номер_|_номер1_/_номер_|_номер_-_номер1_|_номер_/_номер1_";
// Stored as text by the two currency keys, so the defaults "EUR" and "UAH" have to be spelt
// exactly as they are here. Order does not matter to the stored value.
constexpr const char* kCurrencies = "UAH|USD|EUR|RUR";
// Four methods, joined from two literals. The "|" at the end of the first literal separates the
// second method from the third; without it they would merge into one item and "Поточний курс на
// дату виписки" would move from index 3 to index 2. The four statement keys that use this list
// store the index, so new methods belong at the end.
constexpr const char* kRateMethods =
    "Останній рахунок договору з дійсним терміном оплати|Останній рахунок договору, що задовольняє дельті|"
    "Курс договору, що задовольняє дельті|Поточний курс на дату виписки";
// A range written as "#first-last" in place of a list of items separated by "|". Because it begins
// at 0, an index into it equals the number shown: the default "3" of the invoice validity key is
// three days, and the default "1" of the divisor is one.
constexpr const char* kUpTo1000 = "#0-1000";
// The column table of the statement import, by index: the import's own (OptionsForm.cpp).
constexpr const char* kImportColumns = "@statement-columns";

// Group of a pair of rows that go together: the check that takes the number from the master
// document and the format that builds the subordinate number. A page that has one of the two has
// the other as well, so add or remove them as a pair.
constexpr const char* kMasterNumber = "Номер з документа-основи";
// Group of the file prefix and the "save to file" check. The pages that archive documents have
// both rows, each with its own prefix such as "Дог_" or "Рах_"; payment orders have neither.
constexpr const char* kArchive = "Архів документів";
// Group of the numbering choice. On the tax invoice page it also takes in the check for monthly
// automatic numbering, so the group can hold more than the one radio group.
constexpr const char* kNumberingGroup = "Нумерація";
// Group of the starting type and state, and for projects the priority, that a new document of the
// page's own kind receives. The rows are TypeEdit controls and draw on the lists of TypeLists().
constexpr const char* kDefaults = "Нові документи";
// Used on the contract, offer and invoice pages for the type, state and priority of the project.
// The three pages name the same project lists but keep separate keys, so a contract and an invoice
// can start their projects differently.
constexpr const char* kProjectDefaults = "Проект, що створюється з документом";
// Used on the contract and invoice pages for the type and state of the offer. Unlike the project
// group it has no priority row.
constexpr const char* kOfferDefaults = "Пропозиція, що створюється з документом";

using S = Store;
using C = Ctl;

// Builds the key table in four steps whose order is the order of the finished table: the literal
// rows up to the statement region, the forty generated payment rows, three rows for the document
// search, then the rows from the tax invoices to the firms. The steps exist so that the generated
// rows stand in the middle of the statement page's rows and not at the end. It is meant to run
// once, from Keys(), since the table holds plain pointers to text.
QList<KeyDef> buildKeys()
{
    // Rows are filled by position with twelve values, so a value that does not apply still needs
    // its nullptr. The fields in order are page section, key text, storage type, default as text,
    // control type, control name, caption, items, group, extra, flags and storage section. A null
    // default differs from an empty one: "Форма: префікс" has null while "Настройки: проксі
    // сервер" has "", so code that reads defaults must cope with both. The PairKey rows end their
    // key text in a space; it is part of the key, and trimming it would give another key.
    QList<KeyDef> k = {
        // --- "Настройки" (ProgramTS) ---
        {"Настройки", "Настройки: дозволяти нульову суму товару", S::Bool, "0", C::Check, "AllowZeroSumCB",
         "Дозволяти нульову суму товару (безкоштовний товар)", nullptr, "Документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: код мови", S::Integer, "1058", C::Language, "cbLangs", "Мова введення", nullptr,
         "Загальні", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: повністю валюта в сумі", S::Bool, "-1", C::Check, "cbFullCurrency",
         "Суму прописом писати з повною назвою валюти", nullptr, "Загальні", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: перевірка коду", S::Bool, "-1", C::Check, "cbCodesTest",
         "Перевіряти контрольну цифру кодів ЄДРПОУ", nullptr, "Перевірка реквізитів фірм", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: перевіряти рахунки", S::Bool, "-1", C::Check, "cbAccountsTest",
         "Перевіряти контрольну цифру рахунків", nullptr, "Перевірка реквізитів фірм", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: забороняти невірні коди", S::Bool, "-1", C::Check, "cbCodesTestStrict",
         "Забороняти невірні коди", nullptr, "Перевірка реквізитів фірм", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: забороняти невірні рахунки", S::Bool, "-1", C::Check, "cbAccountsTestStrict",
         "Забороняти невірні рахунки", nullptr, "Перевірка реквізитів фірм", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: вихідні документи в проектах", S::Bool, "0", C::Check, "ProektGroupCB",
         "Групувати вихідні документи в проекти", nullptr, "Документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: вхідні документи в оплатах", S::Bool, "0", C::Check, "OplataGroupCB",
         "Групувати вхідні документи в оплати", nullptr, "Документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: дозволяти копії у групуваннях", S::Bool, "0", C::Check, "GrpAllowCopyCB",
         "Дозволяти копії у групуваннях фірм і товарів", nullptr, "Документи", nullptr,
         NoFlag, nullptr},
        {"Настройки", "Настройки: примусовий фільтр по користувачам", S::Bool, "0", C::Check, "UserStrictMethodCB",
         "Списки завжди з фільтром по користувачу", nullptr, "Користувачі", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: попереджати про іншого відповідального", S::Bool, "0", C::Check, "UserConfirmCB",
         "Попереджати, коли у документа інший відповідальний", nullptr, "Користувачі", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: документи на основі договорів", S::Bool, "-1", C::Check, "DogSlaveMethodCB",
         "Документи на основі договорів", nullptr, "Документи на основі", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: документи на основі рахунків", S::Bool, "-1", C::Check, "SchetSlaveMethodCB",
         "Документи на основі рахунків", nullptr, "Документи на основі", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: документи на основі видаткових", S::Bool, "-1", C::Check, "RashodSlaveMethodCB",
         "Документи на основі видаткових", nullptr, "Документи на основі", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: проксі сервер", S::Text, "", C::Edit, "ProxyServerEdit", "Проксі сервер", nullptr,
         "Доступ до інтернету", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: проксі порт", S::Text, "8080", C::Edit, "ProxyPortEdit", "Порт", nullptr,
         "Доступ до інтернету", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: проксі логін", S::Text, "", C::Edit, "ProxyLoginEdit", "Логін", nullptr,
         "Доступ до інтернету", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: проксі пароль", S::Text, "", C::Password, "ProxyPasswordEdit", "Пароль", nullptr,
         "Доступ до інтернету", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: док - першим округлювати", S::Integer, "1", C::IndexCombo, "DigitsDocMethodCountCB",
         "Першим округлювати", kRoundFirst, "Точність: документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: док - точність \"ПзР\"", S::Integer, "2", C::IndexCombo, "DigitsDocNR_SE",
         "Точність \"ПзР\"", kPrecision, "Точність: документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: док - точність \"Всього +\"", S::Integer, "2", C::IndexCombo, "DigitsDocTOTAL_SE",
         "Точність \"Всього +\"", kPrecision, "Точність: документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: док - точність \"Всього -\"", S::Integer, "2", C::IndexCombo,
         "DigitsDocTOTAL_NET_SE", "Точність \"Всього -\"", kPrecision, "Точність: документи", nullptr, NoFlag,
         nullptr},
        {"Настройки", "Настройки: док - точність \"ПДВ\"", S::Integer, "2", C::IndexCombo, "DigitsDocVAT_SE",
         "Точність \"ПДВ\"", kPrecision, "Точність: документи", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: товар - першим округлювати", S::Integer, "1", C::IndexCombo,
         "DigitsTovarMethodCountCB", "Першим округлювати", kRoundFirst, "Точність: рядки товарів", nullptr, NoFlag,
         nullptr},
        {"Настройки", "Настройки: товар - точність \"ПзР\"", S::Integer, "2", C::IndexCombo, "DigitsTovarNR_SE",
         "Точність \"ПзР\"", kPrecision, "Точність: рядки товарів", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: товар - точність \"Всього +\"", S::Integer, "2", C::IndexCombo, "DigitsTovarTOTAL_SE",
         "Точність \"Всього +\"", kPrecision, "Точність: рядки товарів", nullptr, NoFlag, nullptr},
        {"Настройки", "Настройки: товар - точність \"Всього -\"", S::Integer, "2", C::IndexCombo,
         "DigitsTovarTOTAL_NET_SE", "Точність \"Всього -\"", kPrecision, "Точність: рядки товарів", nullptr, NoFlag,
         nullptr},
        {"Настройки", "Настройки: товар - точність \"ПДВ\"", S::Integer, "2", C::IndexCombo, "DigitsTovarVAT_SE",
         "Точність \"ПДВ\"", kPrecision, "Точність: рядки товарів", nullptr, NoFlag, nullptr},

        // --- "Курс" (KursTS) ---
        {"Курс", "Курс: лінк", S::Text, "https://bank.gov.ua/ua/markets/exchangerates", C::EditCombo, "LookupKursCB", "Сторінка курсів",
         "https://bank.gov.ua/ua/markets/exchangerates|https://minfin.com.ua/currency/nbu/", "Завантаження курсу",
         nullptr, NoFlag, nullptr},
        {"Курс", "Курс: остання валюта 1", S::Text, "EUR", C::TextCombo, "KursCurr1CB", "Валюта 1", kCurrencies,
         "Завантаження курсу", nullptr, NoFlag, nullptr},
        {"Курс", "Курс: остання валюта 2", S::Text, "UAH", C::TextCombo, "KursCurr2CB", "Валюта 2", kCurrencies,
         "Завантаження курсу", nullptr, NoFlag, nullptr},
        {"Курс", "Курс: точність ", S::Integer, "2", C::IndexCombo, "KursPreciseSpinEdit", "Точність результату",
         kUpTo1000, "Пара валют", nullptr, PairKey, nullptr},
        {"Курс", "Курс: ділити на значення ", S::Integer, "1", C::IndexCombo, "KursDivideSpinEdit",
         "Ділити курс на число", kUpTo1000, "Пара валют", nullptr, PairKey, nullptr},
        {"Курс", "Курс: автоматична загрузка ", S::Bool, "0", C::Check, "KursAutoCB", "Автоматична загрузка курсу",
         nullptr, "Пара валют", nullptr, PairKey, nullptr},
        {"Курс", "Курс: добавка зліва ", S::Text, "", C::Edit, "KursAutoLeftEdit",
         "Текст сторінки перед курсом (^p - новий рядок)", nullptr, "Пара валют", nullptr, PairKey, nullptr},
        {"Курс", "Курс: добавка справа ", S::Text, "", C::Edit, "KursAutoRightEdit", "Текст сторінки після курсу",
         nullptr, "Пара валют", nullptr, PairKey, nullptr},

        // --- "E-mail" (EMailTS) ---
        {"E-mail", "E-mail: відправник - ім’я", S::Text, "", C::Edit, "FromNameEmailEdit", "Від: ім’я", nullptr,
         "Відправник", nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: відправник - e-mail", S::Text, "", C::Edit, "FromEmailEmailEdit", "Від: e-mail", nullptr,
         "Відправник", nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: SMTP сервер", S::Text, "", C::Edit, "SMTPEmailEdit", "SMTP сервер", nullptr,
         "Сервер вихідної пошти", nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: порт", S::Text, "", C::Edit, "PortEmailEdit", "Порт", nullptr, "Сервер вихідної пошти",
         nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: логін", S::Text, "", C::Edit, "LoginEmailEdit", "Логін", nullptr, "Сервер вихідної пошти",
         nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: пароль", S::Text, "", C::Password, "PasswordEmailEdit", "Пароль", nullptr,
         "Сервер вихідної пошти", nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: назва хосту", S::Text, "", C::Edit, "HostEmailEdit", "Хост-ім’я", nullptr,
         "Сервер вихідної пошти", nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: потоків", S::Integer, "1", C::IndexCombo, "ThreadsEmailSE", "Потоків", kUpTo1000,
         "Сервер вихідної пошти", nullptr, NoFlag, nullptr},
        {"E-mail", "E-mail: метод розсилки", S::Integer, "1", C::RadioGroup, "EmailMethodGB",
         "Метод розсилки за умовчанням", "Розсилка через SMTP|В поштову програму (MAPI)", "Розсилка", nullptr,
         NoFlag, nullptr},

        // --- "Замовлення" (ZakazTS) ---
        {"Замовлення", "Замовлення: префікс", S::Text, "Замовл_", C::Edit, "EditZakazPrefix", "Префікс файлу",
         nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Замовлення", "Замовлення: зберігати до файлу", S::Bool, "0", C::Check, "cbZakazSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},

        // --- "Договір" (DogTS) ---
        {"Договір", "Договір: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberDogGB", "Нумерація документів",
         kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Договір", "Договір: префікс", S::Text, "Дог_", C::Edit, "EditDogPrefix", "Префікс файлу", nullptr, kArchive,
         nullptr, NoFlag, nullptr},
        {"Договір", "Договір: днів до суми 1", S::Integer, "10", C::Edit, "EditDaysSum1", "Сума 1: днів від дати договору",
         nullptr, "Терміни оплати", nullptr, WholeNumber, nullptr},
        {"Договір", "Договір: днів до суми 2", S::Integer, "60", C::Edit, "EditDaysSum2", "Сума 2: днів від дати договору",
         nullptr, "Терміни оплати", nullptr, WholeNumber, nullptr},
        {"Договір", "Договір: дата для суми 1", S::Date, "", C::Edit, "EditDateSum1", "Сума 1: дата оплати", nullptr,
         "Терміни оплати", nullptr, NoFlag, nullptr},
        {"Договір", "Договір: дата для суми 2", S::Date, "", C::Edit, "EditDateSum2", "Сума 2: дата оплати", nullptr,
         "Терміни оплати", nullptr, NoFlag, nullptr},
        {"Договір", "Договір: використовувати \"днів до суми 1\"", S::Bool, "-1", C::DayRadio, "rbDogDayesSum1",
         "Сума 1: термін", "через (днів)", "Терміни оплати", "rbDogDateSum1|до дати", NoFlag, nullptr},
        {"Договір", "Договір: використовувати \"днів до суми 2\"", S::Bool, "-1", C::DayRadio, "rbDogDayesSum2",
         "Сума 2: термін", "через (днів)", "Терміни оплати", "rbDogDateSum2|до дати", NoFlag, nullptr},
        {"Договір", "Договір: зберігати до файлу", S::Bool, "0", C::Check, "cbDogSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Договір", "Договір: номер брати з договору (рахунку)", S::Bool, "0", C::Check, "cbNumFromDocDog",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Договір", "Договір: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatDogCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Договір", "Договір: початковий тип", S::Integer, "0", C::TypeEdit, "DogTypeDBEdit", "Тип", nullptr,
         kDefaults, "DogTypeId|DogType|ClearDogTypeAction", NoFlag, nullptr},
        {"Договір", "Договір: початковий стан", S::Integer, "0", C::TypeEdit, "DogStateDBEdit", "Стан", nullptr,
         kDefaults, "DogStateId|DogState|ClearDogStateAction", NoFlag, nullptr},
        {"Договір", "Договір: тип проекту", S::Integer, "0", C::TypeEdit, "DogProektTypeDBEdit", "Тип", nullptr,
         kProjectDefaults, "DogProektTypeId|ProektType|ClearProektTypeDogAction", NoFlag, nullptr},
        {"Договір", "Договір: стан проекту", S::Integer, "0", C::TypeEdit, "DogProektStateDBEdit", "Стан", nullptr,
         kProjectDefaults, "DogProektStateId|ProektState|ClearProektStateDogAction", NoFlag, nullptr},
        {"Договір", "Договір: пріоритет проекту", S::Integer, "0", C::TypeEdit, "DogProektPriorityDBEdit",
         "Пріоритет", nullptr, kProjectDefaults, "DogProektPriorityId|ProektPriority|ClearProektPriorityDogAction",
         NoFlag, nullptr},
        {"Договір", "Договір: тип пропозиції", S::Integer, "0", C::TypeEdit, "DogOfferTypeDBEdit", "Тип", nullptr,
         kOfferDefaults, "DogOfferTypeId|OfferType|ClearOfferTypeDogAction", NoFlag, nullptr},
        {"Договір", "Договір: стан пропозиції", S::Integer, "0", C::TypeEdit, "DogOfferStateDBEdit", "Стан", nullptr,
         kOfferDefaults, "DogOfferStateId|OfferState|ClearOfferStateDogAction", NoFlag, nullptr},

        // --- "Стенд" (StandTS) ---
        {"Стенд", "Стенд: номер брати з договору", S::Bool, "0", C::Check, "cbNumFromDocStand",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Стенд", "Стенд: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo, "DocNumFormatStandCB",
         "Формат номеру", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Стенд", "Стенд: список номерів", S::Bool, "0", C::Check, "cbStandNumMakeList", "Назва (номер) списком",
         nullptr, "Стенди", nullptr, NoFlag, nullptr},
        {"Стенд", "Стенд: початковий тип", S::Integer, "0", C::TypeEdit, "StandTypeDBEdit", "Тип", nullptr, kDefaults,
         "StandTypeId|StandType|ClearStandTypeAction", NoFlag, nullptr},
        {"Стенд", "Стенд: початковий стан", S::Integer, "0", C::TypeEdit, "StandStateDBEdit", "Стан", nullptr,
         kDefaults, "StandStateId|StandState|ClearStandStateAction", NoFlag, nullptr},

        // --- "Cad Стенд" (CadTS) ---
        {"Cad Стенд", "Cad Стенд: початковий тип", S::Integer, "0", C::TypeEdit, "CadStandTypeDBEdit", "Тип стенду",
         nullptr, kDefaults, "CadStandTypeId|CadStandType|ClearCadStandTypeAction", NoFlag, nullptr},
        {"Cad Стенд", "Cad Стенд: початковий стан", S::Integer, "0", C::TypeEdit, "CadStandStateDBEdit",
         "Стан стенду", nullptr, kDefaults, "CadStandStateId|CadStandState|ClearCadStandStateAction", NoFlag, nullptr},
        {"Cad Стенд", "Cad Острів: початковий тип", S::Integer, "0", C::TypeEdit, "CadIslandTypeDBEdit",
         "Тип острову", nullptr, kDefaults, "CadIslandTypeId|CadIslandType|ClearCadIslandTypeAction", NoFlag, nullptr},
        {"Cad Стенд", "Cad Острів: початковий стан", S::Integer, "0", C::TypeEdit, "CadIslandStateDBEdit",
         "Стан острову", nullptr, kDefaults, "CadIslandStateId|CadIslandState|ClearCadIslandStateAction", NoFlag,
         nullptr},

        // --- "Форма" (FormaTS) ---
        {"Форма", "Форма: Autocad сторінка", S::Text, "PRINT", C::Edit, "EditFormaAutocadLayout",
         "Сторінка креслення для експорту", nullptr, "Креслення", nullptr, NoFlag, nullptr},
        {"Форма", "Форма: префікс", S::Text, nullptr, C::Edit, "EditFormaPrefix", "Префікс файлу", nullptr, kArchive,
         nullptr, NoFlag, nullptr},
        {"Форма", "Форма: зберігати до файлу", S::Bool, nullptr, C::Check, "cbFormaSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},

        // --- "Проект" (ProektTS) ---
        {"Проект", "Проект: номер з назви стенду", S::Bool, "-1", C::Check, "ProektNumberStandNameCB",
         "Номер проекту брати з назви останнього стенду", nullptr, "Проекти", nullptr, NoFlag, nullptr},
        {"Проект", "Проект: відповідальний з фірми", S::Bool, "-1", C::Check, "ProektUserFromFirmCB",
         "Відповідального брати з фірми", nullptr, "Проекти", nullptr, NoFlag, nullptr},
        {"Проект", "Проект: початковий тип", S::Integer, "0", C::TypeEdit, "ProektTypeDBEdit", "Тип", nullptr,
         kDefaults, "ProektTypeId|ProektType|ClearProektTypeAction", NoFlag, nullptr},
        {"Проект", "Проект: початковий стан", S::Integer, "0", C::TypeEdit, "ProektStateDBEdit", "Стан", nullptr,
         kDefaults, "ProektStateId|ProektState|ClearProektStateAction", NoFlag, nullptr},
        {"Проект", "Проект: початковий пріоритет", S::Integer, "0", C::TypeEdit, "ProektPriorityDBEdit", "Пріоритет",
         nullptr, kDefaults, "ProektPriorityId|ProektPriority|ClearProektPriorityAction", NoFlag, nullptr},

        // --- "Пропозиція" (OfferTS) ---
        {"Пропозиція", "Пропозиція: початковий тип", S::Integer, "0", C::TypeEdit, "OfferTypeDBEdit", "Тип", nullptr,
         kDefaults, "OfferTypeId|OfferType|ClearOfferTypeAction", NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: початковий стан", S::Integer, "0", C::TypeEdit, "OfferStateDBEdit", "Стан",
         nullptr, kDefaults, "OfferStateId|OfferState|ClearOfferStateAction", NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: префікс", S::Text, "Проп_", C::Edit, "EditOfferPrefix", "Префікс файлу", nullptr,
         kArchive, nullptr, NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: зберігати до файлу", S::Bool, "0", C::Check, "cbOfferSave",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: номер брати з договору", S::Bool, "0", C::Check, "cbNumFromDocOffer",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatOfferCB", "Формат номеру", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: тип проекту", S::Integer, "0", C::TypeEdit, "OfferProektTypeDBEdit", "Тип",
         nullptr, kProjectDefaults, "OfferProektTypeId|ProektType|ClearProektTypeOfferAction", NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: стан проекту", S::Integer, "0", C::TypeEdit, "OfferProektStateDBEdit", "Стан",
         nullptr, kProjectDefaults, "OfferProektStateId|ProektState|ClearProektStateOfferAction", NoFlag, nullptr},
        {"Пропозиція", "Пропозиція: пріоритет проекту", S::Integer, "0", C::TypeEdit, "OfferProektPriorityDBEdit",
         "Пріоритет", nullptr, kProjectDefaults,
         "OfferProektPriorityId|ProektPriority|ClearProektPriorityOfferAction", NoFlag, nullptr},

        // --- "Імпорт виписки" (VypiskaTS), stored in section "Виписка" ---
        {"Імпорт виписки", "Виписка: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberVypiskaGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Виписка: номер з договору (рахунку)", S::Bool, "0", C::Check, "cbNumFromDocVypiska",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Виписка: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatVypiskaCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Виписка: дог допустима дельта курсу", S::Float, "1", C::Edit, "KursDeltaVypiskaEdit",
         "Допустима дельта курсу договору", nullptr, "Курс договору", nullptr, Delta, "Виписка"},
        {"Імпорт виписки", "Виписка: дог метод визначення курсу1", S::Text, "0", C::IndexCombo,
         "KursMethod1VypiskaCB", "Спосіб 1", kRateMethods, "Курс договору",
         nullptr, IndexAsText | LoadOwnDefault, "Виписка"},
        {"Імпорт виписки", "Виписка: дог метод визначення курсу2", S::Text, "1", C::IndexCombo,
         "KursMethod2VypiskaCB", "Спосіб 2", kRateMethods, "Курс договору",
         nullptr, IndexAsText | LoadOwnDefault, "Виписка"},
        {"Імпорт виписки", "Виписка: дог метод визначення курсу3", S::Text, "2", C::IndexCombo,
         "KursMethod3VypiskaCB", "Спосіб 3", kRateMethods, "Курс договору",
         nullptr, IndexAsText | LoadOwnDefault, "Виписка"},
        {"Імпорт виписки", "Виписка: дог метод визначення курсу4", S::Text, "3", C::IndexCombo,
         "KursMethod4VypiskaCB", "Спосіб 4", kRateMethods, "Курс договору",
         nullptr, IndexAsText | LoadOwnDefault, "Виписка"},
        {"Імпорт виписки", "Імпорт В: каталог", S::Text, "", C::Edit, "ImportFolderEdit", "Каталог файлів виписок",
         nullptr, "Імпорт виписки: файл", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: маска файлу", S::Text, "*.txt", C::Edit, "ImportMaskEdit", "Маска файлу",
         nullptr, "Імпорт виписки: файл", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: кодування", S::Text, "CP1251", C::EditCombo, "ImportCodePageCB", "Кодування",
         "CP1251|CP866|UTF-8|KOI8-U", "Імпорт виписки: файл", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: замінювати Enter", S::Bool, "0", C::Check, "ImportEnterCB",
         "Замінювати перехід на новий рядок на ^p", nullptr, "Імпорт виписки: файл", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: замінювати табуляцію", S::Bool, "0", C::Check, "ImportTabCB",
         "Замінювати табуляцію на ^t", nullptr, "Імпорт виписки: файл", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: додаток зліва регіону", S::Text, "", C::Edit, "ImportRegionLeftEdit",
         "Виписка починається після", nullptr, "Імпорт виписки: регіон", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: додаток справа регіону", S::Text, "", C::Edit, "ImportRegionRightEdit",
         "Виписка закінчується перед", nullptr, "Імпорт виписки: регіон", nullptr, NoFlag, "Виписка"},
        {"Імпорт виписки", "Імпорт В: довжина регіону", S::Integer, "500", C::Edit, "ImportRegionLengthEdit",
         "Найбільша довжина виписки", nullptr, "Імпорт виписки: регіон", nullptr, WholeNumber, "Виписка"},
    };
    // The ten slots of a payment.
    static const char* const slotNames[10][4] = {
        {"ImportLeft1Edit", "ImportRight1Edit", "ImportLength1Edit", "ImportField1CB"},
        {"ImportLeft2Edit", "ImportRight2Edit", "ImportLength2Edit", "ImportField2CB"},
        {"ImportLeft3Edit", "ImportRight3Edit", "ImportLength3Edit", "ImportField3CB"},
        {"ImportLeft4Edit", "ImportRight4Edit", "ImportLength4Edit", "ImportField4CB"},
        {"ImportLeft5Edit", "ImportRight5Edit", "ImportLength5Edit", "ImportField5CB"},
        {"ImportLeft6Edit", "ImportRight6Edit", "ImportLength6Edit", "ImportField6CB"},
        {"ImportLeft7Edit", "ImportRight7Edit", "ImportLength7Edit", "ImportField7CB"},
        {"ImportLeft8Edit", "ImportRight8Edit", "ImportLength8Edit", "ImportField8CB"},
        {"ImportLeft9Edit", "ImportRight9Edit", "ImportLength9Edit", "ImportField9CB"},
        {"ImportLeft10Edit", "ImportRight10Edit", "ImportLength10Edit", "ImportField10CB"},
    };
    // The key texts live as long as the program: the table holds pointers into them.
    static QList<QByteArray> slotKeys;
    // Kept static for the same reason as the key texts. Both lists are completed while the table
    // in Keys() is still being built, so at program exit they are destroyed after that table and
    // its pointers do not outlive the text they point to.
    static QList<QByteArray> slotCaptions;
    // Fills the lists only the first time. A second filling would add forty more texts to each
    // list, and clearing them first would leave the pointers of a table built earlier pointing at
    // freed text.
    if (slotKeys.isEmpty()) {
        // Counts from 1 because the number becomes part of the stored key and of the caption. Each
        // pass adds exactly four texts to both lists, so slot n starts at index (n - 1) * 4 and
        // ten passes give forty entries. The count must agree with the ten rows of slotNames and
        // with the loop that builds the rows below.
        for (int n = 1; n <= 10; ++n) {
            // Decimal text without padding, so the last slot gives "10" and its first key is
            // "Імпорт В: додаток зліва 10". Padding the number would change the keys and lose the
            // values stored under the present ones.
            const QByteArray num = QByteArray::number(n);
            // The order left text, right text, length, field is a contract with the row builder
            // below, which takes these entries as base, base + 1, base + 2 and base + 3. The
            // columns of slotNames follow the same order. The "+" binds tighter than "<<", so each
            // joined text is appended as one entry.
            slotKeys << "Імпорт В: додаток зліва " + num << "Імпорт В: додаток справа " + num
                     << "Імпорт В: довжина " + num << "Імпорт В: відповідає поле " + num;
            // Only the first caption carries the slot number; the other three read on from it, as
            // in "3: значення після", "перед", "довжина", "поле". They repeat from slot to slot,
            // so a caption does not identify a row, whereas its key or control name does. Four
            // entries are needed here even though three are the same each time, because the
            // captions are indexed in step with the keys.
            slotCaptions << num + ": значення після" << "перед" << "довжина" << "поле";
        }
    }
    // Counts from 0, as it indexes slotNames, while the key texts carry n + 1. For n = 2 the keys
    // end in 3 and the controls are ImportLeft3Edit to ImportField3CB, so the number in the key
    // and in the control name agree.
    for (int n = 0; n < 10; ++n) {
        // First of the slot's four entries in both text lists. Slot 1 uses 0 to 3, slot 3 has base
        // 8 and uses 8 to 11, and slot 10 has base 36 and ends at 39, the last entry. A fifth
        // value per slot would need this factor, both filling lines and slotNames changed
        // together.
        const int base = n * 4;
        // Adds the four rows of a slot: the text before the value, the text after it, its greatest
        // length (20 unless set, whole numbers only) and the column it goes to. Only the last row
        // has items, the import's own column table, and it stores an index into that table. The
        // rows keep pointers from constData(), which stay good because the static lists are not
        // changed after filling. As with the statement page's other rows, the values are stored in
        // section "Виписка" and not in the page's section.
        k << KeyDef{"Імпорт виписки", slotKeys[base].constData(), S::Text, "", C::Edit, slotNames[n][0],
                    slotCaptions[base].constData(), nullptr, "Імпорт виписки: значення платежу", nullptr, NoFlag,
                    "Виписка"}
          << KeyDef{"Імпорт виписки", slotKeys[base + 1].constData(), S::Text, "", C::Edit, slotNames[n][1],
                    slotCaptions[base + 1].constData(), nullptr, "Імпорт виписки: значення платежу", nullptr, NoFlag,
                    "Виписка"}
          << KeyDef{"Імпорт виписки", slotKeys[base + 2].constData(), S::Integer, "20", C::Edit, slotNames[n][2],
                    slotCaptions[base + 2].constData(), nullptr, "Імпорт виписки: значення платежу", nullptr,
                    WholeNumber, "Виписка"}
          << KeyDef{"Імпорт виписки", slotKeys[base + 3].constData(), S::Integer, "0", C::IndexCombo, slotNames[n][3],
                    slotCaptions[base + 3].constData(), kImportColumns, "Імпорт виписки: значення платежу", nullptr,
                    NoFlag, "Виписка"};
    }
    // Closes the statement page with the document search. The method defaults to index 1,
    // contracts first and then invoices. The prefix list is one text whose lines are separated by
    // "///", shown one per line in the memo. Longer prefixes stand before the shorter ones they
    // begin with: "дог. №" comes before "дог.", and that before "дог". A search that takes the
    // first match would otherwise stop at the short form and leave "№" in front of the number, so
    // place a new prefix by that rule.
    k << KeyDef{"Імпорт виписки", "Імпорт В: ключове поле", S::Integer, "0", C::IndexCombo, "ImportKeyFieldCB",
                "Обов’язкове поле платежу", kImportColumns, "Імпорт виписки: пошук документів", nullptr, NoFlag,
                "Виписка"}
      << KeyDef{"Імпорт виписки", "Імпорт В: метод пошуку", S::Integer, "1", C::IndexCombo, "ImportMethodCB",
                "Шукати", "Договори|Договори, потім рахунки (результат - договір)|Рахунки",
                "Імпорт виписки: пошук документів", nullptr, NoFlag, "Виписка"}
      << KeyDef{"Імпорт виписки", "Імпорт В: список префіксів", S::Lines,
                "рахунку №///рахунку№///рахунку///дог№///дог №///дог.№///дог. №///дог.///дог///рах№///рах.№///рах. №///"
                "рах №///рах.///рах///р/ф №///р.ф. №///р.ф.№///р.ф.///р/ф///р.ф///счета №///счета///сч. №///сч.№///сч.",
                C::Memo, "ImportPrefixesMemo",
                "Слова перед номером документа в призначенні (по одному в рядку)", nullptr,
                "Імпорт виписки: пошук документів", nullptr, NoFlag, "Виписка"};

    // Appends the remaining pages in one piece. The two cash order pages repeat the tax invoices'
    // number and format keys with storage section "Податкова", so three controls on three pages
    // share one stored value and the key text alone does not pick out a row. The firm name source
    // is a radio group that stores text: its extra field "F_SNAME|F_LNAME" gives the value for
    // each choice in turn, so both lists need the same order. Price percentages fall from 95 to 70
    // as the turnover thresholds rise from 3000 to 50000.
    k << QList<KeyDef>{
        // --- "Податкова" (NalogTS) ---
        {"Податкова", "Податкова: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberNalogGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Податкова", "Податкова: префікс", S::Text, "Подат_", C::Edit, "EditNalogPrefix", "Префікс файлу", nullptr,
         kArchive, nullptr, NoFlag, nullptr},
        {"Податкова", "Податкова: форма оплати", S::Lines, "Оплата з р/р", C::Memo, "MemoNalogFormOfPayment",
         "Форми оплати (по одній в рядку)", nullptr, "Податкова накладна", nullptr, NoFlag, nullptr},
        {"Податкова", "Податкова: зберігати до файлу", S::Bool, "0", C::Check, "cbNalogSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Податкова", "Податкова: номер з договору (рахунку)", S::Bool, "0", C::Check, "cbNumFromDocNalog",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Податкова", "Податкова: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatNalogCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Податкова", "Податкова: щомісячна автонумерація", S::Bool, "0", C::Check, "cbNalogMonthNum",
         "Автонумерація щомісяця", nullptr, kNumberingGroup, nullptr, NoFlag, nullptr},

        // --- "Видаткова" (RashodTS) ---
        {"Видаткова", "Видаткова: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberRashodGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Видаткова", "Видаткова: префікс", S::Text, "Видат_", C::Edit, "EditRashodPrefix", "Префікс файлу", nullptr,
         kArchive, nullptr, NoFlag, nullptr},
        {"Видаткова", "Видаткова: умови продажу", S::Lines, "Попередня оплата", C::Memo, "MemoRashodTermsOfSale",
         "Умови продажу (по одній в рядку)", nullptr, "Видаткова накладна", nullptr, NoFlag, nullptr},
        {"Видаткова", "Видаткова: зберігати до файлу", S::Bool, "0", C::Check, "cbRashodSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Видаткова", "Видаткова: номер з договору (рахунку)", S::Bool, "0", C::Check, "cbNumFromDocRashod",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Видаткова", "Видаткова: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatRashodCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Видаткова", "Видаткова: початковий тип", S::Integer, nullptr, C::TypeEdit, "RashodTypeDBEdit", "Тип",
         nullptr, kDefaults, "RashodTypeId|RashodType|ClearRashodTypeAction", NoFlag, nullptr},
        {"Видаткова", "Видаткова: початковий стан", S::Integer, nullptr, C::TypeEdit, "RashodStateDBEdit", "Стан",
         nullptr, kDefaults, "RashodStateId|RashodState|ClearRashodStateAction", NoFlag, nullptr},

        // --- "Акт" (ActTS) ---
        {"Акт", "Акт: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberActGB", "Нумерація документів",
         kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Акт", "Акт: префікс", S::Text, "Акт_", C::Edit, "ActPrefixEdit", "Префікс файлу", nullptr, kArchive, nullptr,
         NoFlag, nullptr},
        {"Акт", "Акт: зберігати до файлу", S::Bool, "0", C::Check, "ActSaveCB", "Зберігати документи до файлу",
         nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Акт", "Акт: номер з договору (рахунку)", S::Bool, "0", C::Check, "ActNumFromDocCB",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Акт", "Акт: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo, "DocNumFormatActCB",
         "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, nullptr},

        // --- money and stock documents ---
        {"Авансовий звіт", "Авансовий: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberAvansGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Авансовий звіт", "Авансовий: префікс", S::Text, "Аванс_", C::Edit, "EditAvansPrefix", "Префікс файлу",
         nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Авансовий звіт", "Авансовий: зберігати до файлу", S::Bool, "0", C::Check, "cbAvansSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},

        {"Прибутковий касовий", "Прибутковий касовий: метод нумерації", S::Integer, "0", C::RadioGroup,
         "NumberKasInGB", "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Прибутковий касовий", "Прибутковий касовий: префікс", S::Text, "Кас+_", C::Edit, "EditKasInPrefix",
         "Префікс файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Прибутковий касовий", "Прибутковий касовий: зберігати до файлу", S::Bool, "0", C::Check, "cbKasInSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        // The tax invoices' two keys, one row each whichever page writes them.
        {"Прибутковий касовий", "Податкова: номер з договору (рахунку)", S::Bool, "0", C::Check, "cbNumFromDocKasIn",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, "Податкова"},
        {"Прибутковий касовий", "Податкова: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatKasInCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, "Податкова"},

        {"Видатковий касовий", "Видатковий касовий: метод нумерації", S::Integer, "0", C::RadioGroup,
         "NumberKasOutGB", "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Видатковий касовий", "Видатковий касовий: префікс", S::Text, "Кас-_", C::Edit, "EditKasOutPrefix",
         "Префікс файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Видатковий касовий", "Видатковий касовий: зберігати до файлу", S::Bool, "0", C::Check, "cbKasOutSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Видатковий касовий", "Податкова: номер з договору (рахунку)", S::Bool, "0", C::Check, "cbNumFromDocKasOut",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, "Податкова"},
        {"Видатковий касовий", "Податкова: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatKasOutCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, "Податкова"},

        {"Ввід залишків", "Ввід залишків: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberOstatInGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Ввід залишків", "Ввід залишків: префікс", S::Text, "Залиш_", C::Edit, "EditOstatInPrefix", "Префікс файлу",
         nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Ввід залишків", "Ввід залишків: зберігати до файлу", S::Bool, "0", C::Check, "cbOstatInSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},

        {"Акт списання", "Акт списання: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberActSpisGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Акт списання", "Акт списання: префікс", S::Text, "АктСпис_", C::Edit, "EditActSpisPrefix", "Префікс файлу",
         nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Акт списання", "Акт списання: зберігати до файлу", S::Bool, "0", C::Check, "cbActSpisSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},

        {"Оплата", "Оплата: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberOplataGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Оплата", "Оплата: префікс", S::Text, "Оплата_", C::Edit, "EditOplataPrefix", "Префікс файлу", nullptr,
         kArchive, nullptr, NoFlag, nullptr},
        {"Оплата", "Оплата: зберігати до файлу", S::Bool, "0", C::Check, "cbOplataSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},

        // --- "Рахунок" (SchetTS) ---
        {"Рахунок", "Рахунок: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberSchetGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Рахунок", "Рахунок: префікс", S::Text, "Рах_", C::Edit, "EditSchetPrefix", "Префікс файлу", nullptr,
         kArchive, nullptr, NoFlag, nullptr},
        {"Рахунок", "Рахунок: кількість днів дійсний", S::Integer, "3", C::IndexCombo, "SpinEditSchetDays",
         "Рахунок дійсний (днів)", kUpTo1000, "Рахунки", nullptr, NoFlag, nullptr},
        {"Рахунок", "Рахунок: зберігати до файлу", S::Bool, "0", C::Check, "cbSchetSaveDocs",
         "Зберігати документи до файлу", nullptr, kArchive, nullptr, NoFlag, nullptr},
        {"Рахунок", "Рахунок: номер брати з договору", S::Bool, "0", C::Check, "cbNumFromDocSchet",
         "Номер брати з документа-основи", nullptr, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Рахунок", "Рахунок: формат номеру підлеглого", S::Text, "_номер1_-_номер_", C::EditCombo,
         "DocNumFormatSchetCB", "Формат номеру", kNumberFormats, kMasterNumber, nullptr, NoFlag, nullptr},
        {"Рахунок", "Рахунок: дог допустима дельта курсу", S::Float, "1", C::Edit, "KursDeltaSchetEdit",
         "Допустима дельта курсу договору", nullptr, "Курс договору", nullptr, Delta, nullptr},
        {"Рахунок", "Рахунок: дог метод визначення курсу", S::Integer, "0", C::RadioGroup, "KursMethodSchetRG",
         "При перевищенні  дельти курсу", "Забороняти ввід рахунку|Брати поточний курс", "Курс договору", nullptr,
         LoadZero, nullptr},
        {"Рахунок", "Рахунок: початковий тип", S::Integer, "0", C::TypeEdit, "SchetTypeDBEdit", "Тип", nullptr,
         kDefaults, "SchetTypeId|SchetType|ClearSchetTypeAction", NoFlag, nullptr},
        {"Рахунок", "Рахунок: початковий стан", S::Integer, "0", C::TypeEdit, "SchetStateDBEdit", "Стан", nullptr,
         kDefaults, "SchetStateId|SchetState|ClearSchetStateAction", NoFlag, nullptr},
        {"Рахунок", "Рахунок: тип проекту", S::Integer, "0", C::TypeEdit, "SchetProektTypeDBEdit", "Тип", nullptr,
         kProjectDefaults, "SchetProektTypeId|ProektType|ClearProektTypeSchetAction", NoFlag, nullptr},
        {"Рахунок", "Рахунок: стан проекту", S::Integer, "0", C::TypeEdit, "SchetProektStateDBEdit", "Стан", nullptr,
         kProjectDefaults, "SchetProektStateId|ProektState|ClearProektStateSchetAction", NoFlag, nullptr},
        {"Рахунок", "Рахунок: пріоритет проекту", S::Integer, "0", C::TypeEdit, "SchetProektPriorityDBEdit",
         "Пріоритет", nullptr, kProjectDefaults,
         "SchetProektPriorityId|ProektPriority|ClearProektPrioritySchetAction", NoFlag, nullptr},
        {"Рахунок", "Рахунок: тип пропозиції", S::Integer, "0", C::TypeEdit, "SchetOfferTypeDBEdit", "Тип", nullptr,
         kOfferDefaults, "SchetOfferTypeId|OfferType|ClearOfferTypeSchetAction", NoFlag, nullptr},
        {"Рахунок", "Рахунок: стан пропозиції", S::Integer, "0", C::TypeEdit, "SchetOfferStateDBEdit", "Стан",
         nullptr, kOfferDefaults, "SchetOfferStateId|OfferState|ClearOfferStateSchetAction", NoFlag, nullptr},

        // --- "Платіжне доручення" (PDraftTS) ---
        {"Платіжне доручення", "ПД: метод нумерації", S::Integer, "0", C::RadioGroup, "NumberPDraftGB",
         "Нумерація документів", kNumbering, kNumberingGroup, nullptr, NoFlag, nullptr},
        {"Платіжне доручення", "ПД: додавати строку ПДВ до призначення", S::Bool, "0", C::Check, "UsageAddVatCB",
         "Додавати строку ПДВ до призначення платежу", nullptr, "Призначення платежу", nullptr, NoFlag, nullptr},
        {"Платіжне доручення", "ПД: префікс до ПДВ при наявності", S::Text, "ПДВ=", C::Edit, "EditPDraftVAT_Prefix",
         "Перед сумою ПДВ", nullptr, "Призначення платежу", nullptr, NoFlag, nullptr},
        {"Платіжне доручення", "ПД: префікс до ПДВ при відсутності", S::Text, "Без ПДВ", C::Edit,
         "EditPDraftNoVAT_Prefix", "Коли ПДВ немає", nullptr, "Призначення платежу", nullptr, NoFlag, nullptr},
        {"Платіжне доручення", "ПД: бюджетні символи", S::Text, "*-+", C::Edit, "BudgetSymbolsEdit",
         "Перші символи бюджетного платежу", nullptr, "Призначення платежу", nullptr, NoFlag, nullptr},
        {"Платіжне доручення", "ПД: переносити текст в призначенні", S::Bool, "-1", C::Check, "cbMakeWrap",
         "Переносити текст призначення за довжиною рядків експорту", nullptr, "Призначення платежу", nullptr, NoFlag,
         nullptr},

        // --- "Товари" (TovarTS) ---
        {"Товари", "Товари: товари спільні для \"наших фірм\"", S::Bool, "-1", C::Check, "cbGeneralTovar",
         "Новий товар спільний для всіх «наших фірм» періоду", nullptr, "Товари", nullptr, NoFlag, nullptr},
        {"Товари", "Товари: Ціна в довіднику з ПДВ", S::Bool, "0", C::Check, "VATPresentPriceTovarCB",
         "Ціни в довіднику з ПДВ", nullptr, "Товари", nullptr, NoFlag, nullptr},
        {"Товари", "Товари: заборонити видачу склад 0", S::Bool, "0", C::Check, "StopNoSkladTovarCB",
         "Не давати вибирати товар, якого немає на складі", nullptr, "Товари", nullptr, NoFlag, nullptr},
        {"Товари", "Товари: групи для вхідних документів (ТМЦ)", S::Integer, "0", C::GroupEdit, "TovarInGrpDBEdit",
         "Група для вхідних документів (ТМЦ)", nullptr, "Групи товарів у документах", "TovarInGrp|TOVAR", NoFlag,
         nullptr},
        {"Товари", "Товари: групи для вихідних документів (продаж)", S::Integer, "0", C::GroupEdit,
         "TovarOutGrpDBEdit", "Група для вихідних документів (продаж)", nullptr, "Групи товарів у документах",
         "TovarOutGrp|TOVAR", NoFlag, nullptr},
        {"Товари", "Товари: автоціна2", S::Float, "95", C::Edit, "AutoPrice2TovarEdit", "Ціна 2, % від ціни 1",
         nullptr, "Автоціна", nullptr, Percent, nullptr},
        {"Товари", "Товари: автоціна3", S::Float, "90", C::Edit, "AutoPrice3TovarEdit", "Ціна 3, % від ціни 1",
         nullptr, "Автоціна", nullptr, Percent, nullptr},
        {"Товари", "Товари: автоціна4", S::Float, "80", C::Edit, "AutoPrice4TovarEdit", "Ціна 4, % від ціни 1",
         nullptr, "Автоціна", nullptr, Percent, nullptr},
        {"Товари", "Товари: автоціна5", S::Float, "70", C::Edit, "AutoPrice5TovarEdit", "Ціна 5, % від ціни 1",
         nullptr, "Автоціна", nullptr, Percent, nullptr},
        {"Товари", "Товари: включити автоціну", S::Bool, "0", C::Check, "AutoPriceTovarCB",
         "Заповнювати ціни 2-5 при зміні ціни 1", nullptr, "Автоціна", nullptr, NoFlag, nullptr},

        // --- "Фірми" (FirmTS) ---
        {"Фірми", "Фірми: назва для звітів - брати з", S::Text, "F_SNAME", C::RadioGroup, "FirmRNameSourceRG",
         "Назва для звітів - брати з", "Коротка назва|Повна назва", "Назва для звітів", "F_SNAME|F_LNAME", NoFlag,
         nullptr},
        {"Фірми", "Фірми: назва для звітів - транслітерація", S::Bool, "0", C::Check, "FirmRNameTransliterateCB",
         "Транслітерація латиницею", nullptr, "Назва для звітів", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: назва додаткового поля 1", S::Text, nullptr, C::Edit, "FirmAddFieldEdit1", "Поле 1",
         nullptr, "Додаткові поля фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: назва додаткового поля 2", S::Text, nullptr, C::Edit, "FirmAddFieldEdit2", "Поле 2",
         nullptr, "Додаткові поля фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: назва додаткового поля 3", S::Text, nullptr, C::Edit, "FirmAddFieldEdit3", "Поле 3",
         nullptr, "Додаткові поля фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: назва додаткового поля 4", S::Text, nullptr, C::Edit, "FirmAddFieldEdit4", "Поле 4",
         nullptr, "Додаткові поля фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: назва додаткового поля 5", S::Text, nullptr, C::Edit, "FirmAddFieldEdit5", "Поле 5",
         nullptr, "Додаткові поля фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: поля - вимагати заповнення", S::Bool, nullptr, C::Check, "FirmFieldAddRequireCB",
         "Поля з назвою вимагати заповнювати", nullptr, "Додаткові поля фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: автозміна типу ціни", S::Bool, "0", C::Check, "AutoPriceFirmCB",
         "Змінювати тип ціни фірми за її оборотом", nullptr, "Тип ціни фірм", nullptr, NoFlag, nullptr},
        {"Фірми", "Фірми: сума для ціни2", S::Float, "3000", C::Edit, "AutoPrice2FirmEdit", "Ціна 2 від суми",
         nullptr, "Тип ціни фірм", nullptr, Threshold, nullptr},
        {"Фірми", "Фірми: сума для ціни3", S::Float, "10000", C::Edit, "AutoPrice3FirmEdit", "Ціна 3 від суми",
         nullptr, "Тип ціни фірм", nullptr, Threshold, nullptr},
        {"Фірми", "Фірми: сума для ціни4", S::Float, "20000", C::Edit, "AutoPrice4FirmEdit", "Ціна 4 від суми",
         nullptr, "Тип ціни фірм", nullptr, Threshold, nullptr},
        {"Фірми", "Фірми: сума для ціни5", S::Float, "50000", C::Edit, "AutoPrice5FirmEdit", "Ціна 5 від суми",
         nullptr, "Тип ціни фірм", nullptr, Threshold, nullptr},
    };
    // The caller receives the list itself, but its rows still point at the string literals and at
    // the static slot texts. Those texts, not the list, are what must remain unchanged for as long
    // as the table is in use.
    return k;
}

} // namespace

// The one way to the key table. The rows come grouped by section in the order that SectionOrder()
// gives, and the same key text can occur under several sections, so look a row up by section and
// key or by its control name.
const QList<KeyDef>& Keys()
{
    // The language runs this initialiser once, at the first call, and makes other threads wait
    // until it is done. The list is const from then on, so a caller may keep a reference or a
    // pointer to a row for the rest of the program.
    static const QList<KeyDef> keys = buildKeys();
    return keys;
}

// Describes the pages by internal name, title, key section and save button, with a further page
// name at the end. PageOfSection() and PageByName() return pointers into this list, which stay
// valid because it is static and const.
const QList<PageDef>& Pages()
{
    // The section and the save button are either both set or both null; the pages with null have
    // no keys of their own in Keys(). TS0 asks the user to choose an item on the left, and no menu
    // entry leads to it. The last field repeats the page's own name except for CadTS, which gives
    // StandTS, and TS0, which gives null. "Експорт платіжних доручень" has a section and a button,
    // although Keys() holds no rows for it.
    static const QList<PageDef> pages = {
        {"TS0", "Виберіть зліва пункт", nullptr, nullptr, nullptr},
        {"ProgramTS", "Програма", "Настройки", "btnSaveMain", "ProgramTS"},
        {"FieldsTS", "Поля", nullptr, nullptr, "FieldsTS"},
        {"KursTS", "Курс", "Курс", "btnSaveDatabase", "KursTS"},
        {"ShablonDefTS", "Шаблони документів", nullptr, nullptr, "ShablonDefTS"},
        {"StandTS", "Стенди та схеми", "Стенд", "btnSaveStand", "StandTS"},
        {"CadTS", "CAD параметри", "Cad Стенд", "SaveCadStandBtn", "StandTS"},
        {"FirmTS", "Фірми", "Фірми", "SaveFirmBtn", "FirmTS"},
        {"ActionTS", "Повідомлення", nullptr, nullptr, "ActionTS"},
        {"FirmHistoryTS", "Історія контактів", nullptr, nullptr, "FirmHistoryTS"},
        {"ProektTS", "Проекти", "Проект", "btnProekt", "ProektTS"},
        {"OfferTS", "Пропозиції", "Пропозиція", "btnOfferSave", "OfferTS"},
        {"FormaTS", "Форми", "Форма", "btnSaveForma", "FormaTS"},
        {"DogTS", "Договори", "Договір", "btnSaveDog", "DogTS"},
        {"SchetTS", "Рахунки", "Рахунок", "btnSaveSchet", "SchetTS"},
        {"NalogTS", "Податкові накладні", "Податкова", "btnSaveNalog", "NalogTS"},
        {"RashodTS", "Видаткові накладні", "Видаткова", "btnSaveRashod", "RashodTS"},
        {"ActTS", "Акти", "Акт", "Button1", "ActTS"},
        {"VypiskaTS", "Виписки", "Імпорт виписки", "btnSaveVypiska", "VypiskaTS"},
        {"PDraftTS", "Платіжні доручення", "Платіжне доручення", "btnSavePDraft", "PDraftTS"},
        {"PDraftExportTS", "Платіжка експорт", "Експорт платіжних доручень", "btnSaveExport", "PDraftExportTS"},
        {"OplataTS", "Оплати з р/р", "Оплата", "Button9", "OplataTS"},
        {"AvansTS", "Авансові звіти", "Авансовий звіт", "Button4", "AvansTS"},
        {"KasInTS", "Прибуткові касові ордери", "Прибутковий касовий", "Button5", "KasInTS"},
        {"KasOutTS", "Видаткові касові ордери", "Видатковий касовий", "Button6", "KasOutTS"},
        {"TovarTS", "Товари", "Товари", "Button2", "TovarTS"},
        {"TovarCatTS", "Товари - категорії", nullptr, nullptr, "TovarCatTS"},
        {"OstatInTS", "Залишки товарів", "Ввід залишків", "Button8", "OstatInTS"},
        {"ActSpisTS", "Акти списання", "Акт списання", "Button7", "ActSpisTS"},
        {"EMailTS", "E-mail", "E-mail", "Button3", "EMailTS"},
        {"ZakazTS", "Замовлення", "Замовлення", "btnZakazLocal", "ZakazTS"},
    };
    // Callers share this one list, so a pointer got from PageOfSection() can be compared with one
    // from PageByName(): both give the address of the same row for the same page.
    return pages;
}

// Gives the menu as groups of entries, each entry a text and the name of the page it opens. Groups
// and entries are kept in the order written here.
const QList<MenuGroupDef>& Menu()
{
    // Every page of Pages() except TS0 occurs here exactly once, thirty entries in all, so a new
    // page needs a line in both tables. The page name must match PageDef's name letter for letter,
    // as PageByName() compares exactly. The first text of an entry is either a ready caption such
    // as "Програма" or an upper-case name spelt like the tables in TypeLists(), for example "FIRM"
    // or "DOG".
    static const QList<MenuGroupDef> menu = {
        {"НАЛАШТУВАННЯ", 26,
         {{"Програма", "ProgramTS"}, {"FIELDS", "FieldsTS"}, {"Курс", "KursTS"},
          {"Шаблони документів", "ShablonDefTS"}, {"Стенди та схеми", "StandTS"}, {"Cad стенди", "CadTS"}}},
        {"ЗАГАЛЬНІ ДОВІДНИКИ", 26, {{"FIRM", "FirmTS"}, {"ACTION_F", "ActionTS"}, {"FIRM_HIS", "FirmHistoryTS"}}},
        {"ПЕРІОД ДОКУМЕНТИ [-]", 26,
         {{"PROEKT", "ProektTS"}, {"OFFER", "OfferTS"}, {"FORMA", "FormaTS"}, {"DOG", "DogTS"},
          {"SCHET", "SchetTS"}, {"NALOG", "NalogTS"}, {"RASHOD", "RashodTS"}, {"ACT", "ActTS"},
          {"VYPISKA", "VypiskaTS"},
          // The orders printed from contracts, invoices and offers keep their files by these keys.
          {"Замовлення", "ZakazTS"}}},
        {"ПЕРІОД ПЛАТЕЖІ", 26,
         {{"PDRAFT", "PDraftTS"}, {"Платіжки - експорт", "PDraftExportTS"}, {"OPLATA", "OplataTS"}}},
        {"ПЕРІОД КАСА", 26, {{"AVANS", "AvansTS"}, {"KASIN", "KasInTS"}, {"KASOUT", "KasOutTS"}}},
        {"ПЕРІОД СКЛАД", 26,
         {{"TOVAR", "TovarTS"}, {"TOVAR_CAT", "TovarCatTS"}, {"OSTATIN", "OstatInTS"}, {"ACTSPIS", "ActSpisTS"}}},
        {"ПЕРІОД ЩОДЕННИК", 4, {{"EMAIL_LIST", "EMailTS"}}},
    };
    // The nested lists belong to the static, so references to a group or to one of its entries
    // remain good after the call.
    return menu;
}

// Describes the editable lists of types, states, priorities and reasons: the action that opens
// each, the page it belongs to, its name and title, and the column and table that use it. Keys()
// refers to these rows through the second part of a TypeEdit key's extra field.
const QList<TypeListDef>& TypeLists()
{
    // The fourth field is the name that keys look for.
    // "DogProektTypeId|ProektType|ClearProektTypeDogAction" on the contract page leads to the
    // ProektType row here, though that row belongs to ProektTS. The last field is the control on
    // the list's own page that holds the default, or null when the page has no such key, as for
    // forms and payment orders. The flag is true only for the lists of ACTION_F, FIRM and
    // FIRM_HIS, whose pages make up the menu group of common directories. Captions repeat, "Типи
    // стендів" for instance, so do not search by them.
    static const QList<TypeListDef> lists = {
        {"ProektTypeAction", "Типи проектів", "ProektTS", "ProektType", "Типи проектів", "PK_TYPE", "PROEKT", false,
         "ProektTypeDBEdit"},
        {"ProektStateAction", "Стани проектів", "ProektTS", "ProektState", "Стани проектів", "PK_STATE", "PROEKT",
         false, "ProektStateDBEdit"},
        {"ProektPriorityAction", "Пріоритети проектів", "ProektTS", "ProektPriority", "Важливість проектів",
         "PK_PRIORITY", "PROEKT", false, "ProektPriorityDBEdit"},
        {"ProektCancelAction", "Причини проектів", "ProektTS", "ProektCancel", "Причини відміни проектів", "PK_TYPE",
         "PROEKT", false, nullptr},
        {"DogTypeAction", "Типи договорів", "DogTS", "DogType", "Типи договорів", "D_TYPE", "DOG", false,
         "DogTypeDBEdit"},
        {"DogStateAction", "Стани договорів", "DogTS", "DogState", "Стани договорів", "D_STATE", "DOG", false,
         "DogStateDBEdit"},
        {"SchetTypeAction", "Типи рахунків", "SchetTS", "SchetType", "Типи рахунків", "S_TYPE", "SCHET", false,
         "SchetTypeDBEdit"},
        {"SchetStateAction", "Стани рахунків", "SchetTS", "SchetState", "Стани рахунків", "S_STATE", "SCHET", false,
         "SchetStateDBEdit"},
        {"RashodTypeAction", "Типи видаткових", "RashodTS", "RashodType", "Типи видаткових", "R_TYPE", "RASHOD", false,
         "RashodTypeDBEdit"},
        {"RashodStateAction", "Стани видаткових", "RashodTS", "RashodState", "Стани видаткових", "R_STATE", "RASHOD",
         false, "RashodStateDBEdit"},
        {"OfferTypeAction", "Типи пропозицій", "OfferTS", "OfferType", "Типи пропозицій", "OF_TYPE", "OFFER", false,
         "OfferTypeDBEdit"},
        {"OfferStateAction", "Стани пропозицій", "OfferTS", "OfferState", "Стани пропозицій", "OF_STATE", "OFFER",
         false, "OfferStateDBEdit"},
        {"FormaTypeAction", "Типи форм", "FormaTS", "FormaType", "Типи форм", "FR_TYPE", "FORMA", false, nullptr},
        {"FormaStateAction", "Стани форм", "FormaTS", "FormaState", "Стани форм", "FR_STATE", "FORMA", false, nullptr},
        {"PDraftTypeAction", "Типи платіжок", "PDraftTS", "PDraftType", "Типи платіжних доручень", "P_TYPE", "PDRAFT",
         false, nullptr},
        {"PDraftStateAction", "Стани платіжок", "PDraftTS", "PDraftState", "Стани платіжних доручень", "P_STATE",
         "PDRAFT", false, nullptr},
        {"StandTypeAction", "Типи стендів", "StandTS", "StandType", "Типи стендів", "SC_TYPE", "STAND", false,
         "StandTypeDBEdit"},
        {"StandStateAction", "Стани стендів", "StandTS", "StandState", "Стани стендів", "SC_STATE", "STAND", false,
         "StandStateDBEdit"},
        {"CadStandTypeAction", "Типи стендів", "CadTS", "CadStandType", "Типи стендів", "CS_TYPE", "CAD_STAND", false,
         "CadStandTypeDBEdit"},
        {"CadStandStateAction", "Стани стендів", "CadTS", "CadStandState", "Стани стендів", "CS_STATE", "CAD_STAND",
         false, "CadStandStateDBEdit"},
        {"CadIslandTypeAction", "Типи островів", "CadTS", "CadIslandType", "Типи островів", "CI_TYPE", "CAD_ISLAND",
         false, "CadIslandTypeDBEdit"},
        {"CadIslandStateAction", "Стани островів", "CadTS", "CadIslandState", "Стани островів", "CI_STATE",
         "CAD_ISLAND", false, "CadIslandStateDBEdit"},
        {"ActionTypeAction", "Типи повідомлень", "ActionTS", "ActionType", "Типи повідомлень", "ACT_TYPE", "ACTION_F",
         true, nullptr},
        {"FirmTypeAction", "Типи фірм", "FirmTS", "FirmType", "Типи фірм", "F_TYPE", "FIRM", true, nullptr},
        {"FirmHisTypeAction", "Типи історії фірм", "FirmHistoryTS", "FirmHistoryName", "Типи історії фірм",
         "FH_TYPE", "FIRM_HIS", true, nullptr},
    };
    // Rows are found by scanning, by name or by action; both are unique in the list and have to
    // stay so when a row is added.
    return lists;
}

// Describes the lists of document kinds, which are told apart by a number where TypeLists() uses a
// name. Like the type lists, each row gives its action, caption, page and title, and the column
// and table where the chosen kind is used.
const QList<DocKindListDef>& DocKindLists()
{
    // The numbers 1 to 5 are each used once and identify the list; the title cannot, since "Види
    // документів" stands for both number 2 and number 3. Four of the five lists open from the tax
    // invoice page, including the one for the NALOGIN table, so the page does not tell which table
    // a list serves. Give a new list a new number and leave the present ones as they are.
    static const QList<DocKindListDef> lists = {
        {"DogDocKindAction", "Види договорів", "DogTS", 1, "Види договорів", "D_DOG_KIND_ID", "DOG"},
        {"NalogDocKindAction", "Види документів податкової", "NalogTS", 2, "Види документів", "N_DOC_KIND_ID",
         "NALOG"},
        {"NalogInDocKindAction", "Види документів вхідної податкової", "NalogTS", 3, "Види документів",
         "NIN_DOC_KIND_ID", "NALOGIN"},
        {"NalogOrigAction", "Типи причини залишеної копії", "NalogTS", 4, "Типи причини", "N_ORIG_ID", "NALOG"},
        {"TovarVAT0KindAction", "Статті звільнення від ПДВ", "NalogTS", 5, "Статті звільнення від ПДВ",
         "N_VAT0_ARTICLE_CODE", "NALOG"},
    };
    // No key in Keys() refers to these rows, so unlike the type lists they have no default control
    // to keep in step.
    return lists;
}

// Names group boxes with their titles and the page each stands on. These boxes hold no rows of
// Keys(): a page may have both, as ProgramTS does, or only such boxes, as FieldsTS does.
const QList<PendingListDef>& PendingLists()
{
    // A page may occur several times, and its rows are kept next to each other in the order they
    // are listed: CadTS has five boxes, StandTS three. Looking up by page must therefore collect
    // the matching rows and not stop at the first. The box names are unique and serve as the
    // identifier, while the titles are only for display.
    static const QList<PendingListDef> lists = {
        {"ProgramTS", "IconGB", "Іконки програми"},
        {"FieldsTS", "FieldGB", "Поля документів"},
        {"ShablonDefTS", "ShablonDefGB", "Шаблони за умовчанням"},
        {"StandTS", "StandLayoutGB", "Схеми стендів"},
        {"StandTS", "StandTemplateGB", "Шаблони стендів"},
        {"StandTS", "StandHatchGB", "Штриховки"},
        {"CadTS", "CadLayoutGB", "Cad плани"},
        {"CadTS", "CadTemplateGB", "Cad шаблони стендів"},
        {"CadTS", "CadHatchGB", "Cad Штриховки"},
        {"CadTS", "CadFontGB", "Cad шрифти (стилі)"},
        {"CadTS", "CadExportGB", "Cad експорт (збереження до файлів та друк)"},
        {"FirmTS", "FirmGrpGB", "Групування фірм (для всіх періодів)"},
        {"FirmHistoryTS", "FirmHistoryGrpGB", "Групи історії фірм (для всіх періодів)"},
        {"FirmHistoryTS", "FirmHistoryDocGB", "Запитувати історію для операцій"},
        {"TovarTS", "TovarKindGB", "Типи товарів"},
        {"TovarTS", "TovarGrpGB", "Групування товарів"},
        {"TovarCatTS", "TovarCatGB", "Категорії товарів"},
        {"TovarCatTS", "TovarCatGrpGB", "Групування категорій товарів"},
        {"EMailTS", "EmailDefGB", "Шаблони для розсилок по e-mail"},
    };
    // A page without boxes, such as ActTS, has no row here, so a search for its boxes ending with
    // nothing is a normal result.
    return lists;
}

// Pairs a control with the explanation shown to the user, which is why the texts are full
// Ukrainian sentences. The control name must equal the one in Keys(), since nothing else links the
// two tables; renaming it in one place only would quietly drop the pairing.
const QList<DisabledDef>& DisabledControls()
{
    // Keys no part of the program reads: shown with their stored values, not offered.
    static const QList<DisabledDef> controls = {
        {"OplataGroupCB", "Жодна частина програми не групує вхідні документи в оплати, тому ця настройка не діє."},
        {"ThreadsEmailSE", "Програма відправляє пошту по одному повідомленню, тому кількість потоків не діє."},
    };
    // The keys behind these controls remain in Keys() with their own defaults ("0" for the
    // grouping check, "1" for the number of threads). An entry here adds to the key's row and does
    // not replace it.
    return controls;
}

// Choices for the input language key, "Настройки: код мови". The numbers are Windows language
// identifiers, and the key's default, 1058, is the first row, Ukrainian.
const QList<LanguageDef>& Languages()
{
    // The identifier is what a setting refers to, not the place in the list, so the rows may be
    // sorted freely but their numbers must stay. The low ten bits give the language and the rest
    // the regional variant: 1033 is 1024 + 9 and 2057 is 2048 + 9, both English, for the United
    // States and Great Britain.
    static const QList<LanguageDef> languages = {
        {1058, "Українська"},          {1049, "Російська"},          {1033, "Англійська (США)"},
        {2057, "Англійська (Велика Британія)"}, {1059, "Білоруська"}, {1045, "Польська"},
        {1031, "Німецька (Німеччина)"}, {1036, "Французька (Франція)"}, {1048, "Румунська"},
        {1087, "Казахська"},
    };
    // A stored identifier may be absent from this list, so a caller that searches it needs an
    // answer for the case where no row matches.
    return languages;
}

// Gives the sections of Keys() in the order in which they first occur there. It is written out by
// hand and not derived, so a section added to the key table has to be added here at the same
// place.
QStringList SectionOrder()
{
    // The twenty-four names must match the section field exactly, including the Latin "Cad" and
    // the space in "Cad Стенд". These are page sections, not storage sections, hence "Імпорт
    // виписки" and not "Виписка". "Експорт платіжних доручень" is left out because it has no rows
    // in Keys(). The list is built anew for each call, so a loop should fetch it once.
    return {QStringLiteral("Настройки"), QStringLiteral("Курс"), QStringLiteral("E-mail"), QStringLiteral("Замовлення"),
            QStringLiteral("Договір"), QStringLiteral("Стенд"), QStringLiteral("Cad Стенд"), QStringLiteral("Форма"),
            QStringLiteral("Проект"), QStringLiteral("Пропозиція"), QStringLiteral("Імпорт виписки"),
            QStringLiteral("Податкова"), QStringLiteral("Видаткова"), QStringLiteral("Акт"),
            QStringLiteral("Авансовий звіт"), QStringLiteral("Прибутковий касовий"), QStringLiteral("Видатковий касовий"),
            QStringLiteral("Ввід залишків"), QStringLiteral("Акт списання"), QStringLiteral("Оплата"),
            QStringLiteral("Рахунок"), QStringLiteral("Платіжне доручення"), QStringLiteral("Товари"),
            QStringLiteral("Фірми")};
}

// Tells under which section a key's value is stored, which may differ from the section that
// decides its page. Use this for reading and writing values and key.section for finding the page.
QString StoreSectionOf(const KeyDef& key)
{
    // A null storage section means the key is stored under its own section, which is the usual
    // case. The tax number key on the cash receipt page has section "Прибутковий касовий" but
    // gives "Податкова", so it shares its value with the tax invoice page. fromUtf8 is needed
    // because the names are Cyrillic literals in UTF-8; reading them as Latin-1 would give a
    // different text.
    return QString::fromUtf8(key.storeSection ? key.storeSection : key.section);
}

// Collects the field names of the keys that refer to a type or a goods group, in the order of the
// key table. The names are computed from Keys() on each call, so a new TypeEdit or GroupEdit row
// is picked up without any change here.
QStringList IniFields()
{
    // Starts empty and is filled without a check for duplicates; the names stay distinct because
    // each row spells its own, such as ProektTypeId, DogProektTypeId and SchetProektTypeId.
    QStringList fields;
    // The control type has to be tested first, as the extra field means other things elsewhere: a
    // second button for DayRadio, stored values for the firm name radio group. The first part
    // before "|" is the field name, so "DogTypeId|DogType|ClearDogTypeAction" gives "DogTypeId"
    // and "TovarInGrp|TOVAR" gives "TovarInGrp". A TypeEdit or GroupEdit row needs this field
    // filled: a null one would put an empty name into the list.
    for (const KeyDef& k : Keys())
        if (k.ctl == Ctl::TypeEdit || k.ctl == Ctl::GroupEdit)
            fields << QString::fromUtf8(k.extra).section(QLatin1Char('|'), 0, 0);
    // Each matching row has added exactly one name, so the result has as many entries as there are
    // TypeEdit and GroupEdit rows.
    return fields;
}

// Finds the page whose keys carry the given section. The text must match exactly, including case,
// and the result points into the static list of Pages(), so the caller must not delete it.
const PageDef* PageOfSection(const QString& section)
{
    // Pages without a section are passed over before comparing. Without that test a null section
    // would become an empty QString, and a search for an empty section would wrongly return TS0,
    // the first such page. Sections are unique among the pages that have one, so the first match
    // is the only one.
    for (const PageDef& p : Pages())
        if (p.section && section == QString::fromUtf8(p.section)) return &p;
    // No page has this section. A storage section can end here: "Виписка" is not the section of a
    // page, while "Імпорт виписки" is. Callers must test the result before using it.
    return nullptr;
}

// Finds a page by its internal name, such as "DogTS", as Menu() and the list tables give it.
// Unlike PageOfSection() it also reaches the pages that have no key section.
const PageDef* PageByName(const QString& name)
{
    // Page names are plain ASCII, so a Latin-1 view is enough and saves building a QString for
    // each comparison. A name with Cyrillic letters would not match here and would need fromUtf8,
    // as the sections do. The comparison is case-sensitive.
    for (const PageDef& p : Pages())
        if (name == QLatin1String(p.name)) return &p;
    // Reached for an unknown or empty name, since each page has a name. The caller must handle
    // null.
    return nullptr;
}

// Goes by the page section and deliberately not by StoreSectionOf(): the tax number key shown with
// the cash receipts is stored under "Податкова" but belongs to KasInTS, and by its storage section
// it would land on NalogTS. The statement import keys would find no page at all that way. Null is
// possible as in PageOfSection(), though each section now used in Keys() has its page.
const PageDef* PageOfKey(const KeyDef& key) { return PageOfSection(QString::fromUtf8(key.section)); }

} // namespace users::options
