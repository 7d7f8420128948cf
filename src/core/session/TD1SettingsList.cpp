/*
 * Fills a session's settings list and answers questions from it. LoadSettings rebuilds the list
 * from the period store, adds the period, firm and user keys, then layers on firm and user
 * settings, this computer's profile values, and the user's interface and e-mail values. The order
 * counts, because later steps read what earlier ones wrote: the user's name is looked up through
 * U_KEY_ID. The remaining methods either convert values to the list's text form or act on the
 * list: they preset the user filter, refuse a forbidden creation method, and choose and
 * transliterate a firm's name for reports.
 */
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/DefaultPeriodSettings.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/OfficePrograms.h"
#include "core/settings/Scrambler.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"
#include "platform/text/DecimalText.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QToolButton>

namespace td1_settings_list {

// The user's name for defaults: U_SNAME of the list's user, else this computer's name.
QString currentUserNameOf(TD1& td1, const core::SettingsList& list)
{
    QString name;
    const QString key = list.value(QStringLiteral("U_KEY_ID"));
    // An absent or non-numeric key leaves numeric false, so USERS is not queried. An empty name
    // from the lookup ends the same way, with the computer's name.
    bool numeric = false;
    const int userKey = key.toInt(&numeric);
    if (numeric)
        name = td1.LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {userKey},
                               QStringLiteral("U_SNAME"), false);
    return name.isEmpty() ? TD1::GetComputerName() : name;
}

// The kind decides how a value is read, how it becomes text, and which section holds it: Text
// comes from the e-mail section, the others from the interface section. The loader's switch has no
// default branch, so a new kind without its own case would enter the list as an empty value.
enum class UiKind { Integer, Date, Boolean, Text };

// The key serves twice: bare as the name in the list, and behind the user's prefix as the name in
// the store. Changing its spelling would cut the setting off from values already stored under the
// old one.
struct UserInterfaceSetting {
    const char* key;
    UiKind kind;
    // Date and Text rows ignore this number; the loader gives them the zero date and an empty
    // string instead.
    int defaultValue;   // integers and Booleans (0/1)
};

// In the order in which they enter the list; the texts belong to the e-mail section.
const UserInterfaceSetting kUserInterfaceSettings[] = {
    {"Інтерфейс: фон-колір таблиць", UiKind::Integer, -16777211},
    {"Інтерфейс: текст-колір таблиць", UiKind::Integer, -16777208},
    {"Інтерфейс: фон-колір таблиць multiline", UiKind::Integer, 16773329},
    {"Інтерфейс: текст-колір таблиць multiline", UiKind::Integer, -16777208},
    {"Інтерфейс: фон-колір результату пошуку", UiKind::Integer, 15780518},
    {"Інтерфейс: текст-колір результату пошуку", UiKind::Integer, -16777208},
    {"Інтерфейс: фон-колір реквізитів НФ", UiKind::Integer, -16777201},
    {"Інтерфейс: текст-колір реквізитів НФ", UiKind::Integer, -16777187},
    {"Інтерфейс: фон-колір фільтру тип", UiKind::Integer, 16448250},
    {"Інтерфейс: текст-колір фільтру тип", UiKind::Integer, -16777208},
    {"Інтерфейс: фон-колір фільтру група", UiKind::Integer, -16777211},
    {"Інтерфейс: текст-колір фільтру група", UiKind::Integer, -16777208},
    {"Інтерфейс: фон-колір головне меню", UiKind::Integer, 16773329},
    {"Інтерфейс: текст-колір головне меню", UiKind::Integer, -16777208},
    {"Інтерфейс: фон-колір меню підлеглих", UiKind::Integer, 16775154},
    {"Інтерфейс: текст-колір меню підлеглих", UiKind::Integer, -16777208},
    {"Інтерфейс: початкова дата відображення", UiKind::Date, 0},
    {"Інтерфейс: мінімізація в трей", UiKind::Boolean, 0},
    {"Інтерфейс: тип таблиць", UiKind::Integer, 1},
    {"Інтерфейс: показувати toolbar", UiKind::Boolean, 1},
    {"e-mail: тема email за умовчанням", UiKind::Text, 0},
    {"e-mail: підпис email за умовчанням", UiKind::Text, 0},
};

// Transliteration of Cyrillic letters into Latin ones; ґ and Ґ take g and G, as the national
// transliteration has them, so a Ukrainian name never comes out half Cyrillic.
const char* const kTransliteration[][2] = {
    {"а", "a"},  {"б", "b"},  {"в", "v"},   {"г", "g"},   {"д", "d"},  {"е", "e"},  {"ё", "yo"}, {"ж", "zh"},
    {"з", "z"},  {"и", "i"},  {"й", "y"},   {"к", "k"},   {"л", "l"},  {"м", "m"},  {"н", "n"},  {"о", "o"},
    {"п", "p"},  {"р", "r"},  {"с", "s"},   {"т", "t"},   {"у", "u"},  {"ф", "f"},  {"х", "kh"}, {"ц", "ts"},
    {"ч", "ch"}, {"ш", "sh"}, {"щ", "sch"}, {"ъ", "'"},   {"ы", "y"},  {"ь", "'"},  {"э", "e"},  {"ю", "yu"},
    {"я", "ya"}, {"і", "i"},  {"ї", "yi"},  {"є", "ye"},  {"А", "A"},  {"Б", "B"},  {"В", "V"},  {"Г", "G"},
    {"Д", "D"},  {"Е", "E"},  {"Ё", "YO"},  {"Ж", "ZH"},  {"З", "Z"},  {"И", "I"},  {"Й", "Y"},  {"К", "K"},
    {"Л", "L"},  {"М", "M"},  {"Н", "N"},   {"О", "O"},   {"П", "P"},  {"Р", "R"},  {"С", "S"},  {"Т", "T"},
    {"У", "U"},  {"Ф", "F"},  {"Х", "KH"},  {"Ц", "TS"},  {"Ч", "CH"}, {"Ш", "SH"}, {"Щ", "SCH"}, {"Ъ", "'"},
    {"Ы", "Y"},  {"Ь", "'"},  {"Э", "E"},   {"Ю", "YU"},  {"Я", "YA"}, {"І", "I"},  {"Ї", "YI"}, {"Є", "YE"},
    {"ґ", "g"},  {"Ґ", "G"},
};

} // namespace td1_settings_list

// Whatever the caller's list held is discarded. The period id and read method set here stay on the
// shared period store after the return, so other code using that store has to set its own before
// reading.
void TD1::LoadSettings(int periodKey, int myFirmKey, core::SettingsList& list, int userKey)
{
    const core::StartupStatusScope steps;
    if (!PeriodIni()) CreateSettingsStores();
    TIniIBQuery& periodIni = *PeriodIni();
    periodIni.PeriodIdValue = periodKey;
    periodIni.SetReadMethod(TIniIBQuery::rmClientCash);

    list.clear();
    QStringList stored;
    // The same separator goes to the reader and to the new list, so each line is split at the
    // character it was joined with.
    periodIni.ReadPeriodValues(periodKey, stored, list.nameValueSeparator());
    list = core::SettingsList(stored, list.nameValueSeparator());

    // These keys come after the assignment above, which would have wiped them, and before
    // LoadFirmUserSettings, whose user-name callback reads U_KEY_ID back.
    SetSettingValue(QStringLiteral("PD_KEY_ID"), QString::number(periodKey), list);
    SetSettingValue(QStringLiteral("M_KEY_ID"), QString::number(myFirmKey), list);
    SetSettingValue(QStringLiteral("U_KEY_ID"), QString::number(userKey), list);

    // Both names are passed as callbacks, so the USERS lookup runs only if a name is asked for.
    // The first captures the list by reference and sees U_KEY_ID as it stands at the moment of the
    // call.
    core::LoadFirmUserSettings(
        list, [this, &list] { return td1_settings_list::currentUserNameOf(*this, list); },
        [] { return GetComputerName(); });
    ReadLocalSettings(list);
    LoadUserInterfaceSettings(userKey, list);
}

void TD1::ReadLocalSettings(core::SettingsList& list)
{
    core::ShowStartupStatus(QStringLiteral("Відкриття локальних настроєк"));

    const platform::RegistryStore registry;
    // Any non-zero number counts as true, and the default of 1 makes a computer without this value
    // count as true as well.
    const int chooseDatabase = registry.ReadInteger(QString::fromUtf16(platform::ProgramRegistryKey),
                                                    QStringLiteral("База даних: вибір бази"), 1);
    SetSettingValue(QStringLiteral("База даних: вибір бази"), BoolToSettingText(chooseDatabase != 0), list);

    // Without a profile every key takes its default.
    const MemIniFile noProfile;
    // Both branches are the same const type, so ini refers to the profile itself and copies
    // nothing. The lambdas below capture it by reference, which is why noProfile lives as long as
    // they do.
    const MemIniFile& ini = ProfileIni() ? static_cast<const MemIniFile&>(*ProfileIni()) : noProfile;
    const QString db = QStringLiteral("База даних");
    // The section tells only where to read. The list stores the bare key, so two sections cannot
    // use the same key without sharing one entry.
    auto text = [&](const QString& section, const QString& key, const QString& defaultValue) {
        SetSettingValue(key, ini.ReadString(section, key, defaultValue), list);
    };
    // The default takes the same path as a stored value, so it must also be given as scrambled hex
    // made with the same key; plain text would not decode to itself.
    auto credential = [&](const QString& key, const char* defaultHex) {
        const QString hex = ini.ReadString(db, key, QString::fromLatin1(defaultHex));
        SetSettingValue(key, core::UnscrambleHex(hex, core::ServerCredentialsKey), list);
    };
    auto flag = [&](const QString& key, bool defaultValue) {
        SetSettingValue(key, BoolToSettingText(ini.ReadBool(db, key, defaultValue)), list);
    };

    credential(QStringLiteral("Сервер Interbase: логін"), core::DefaultServerLoginHex);
    credential(QStringLiteral("Сервер Interbase: пароль"), core::DefaultServerPasswordHex);
    text(db, QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("DIR_URIV5"));
    text(db, QStringLiteral("Сервер Interbase: назва"), QString());
    SetSettingValue(QStringLiteral("Сервер Interbase: порт"),
                    QString::number(ini.ReadInteger(db, QStringLiteral("Сервер Interbase: порт"), 3055)), list);
    flag(QStringLiteral("База даних: швидка загрузка"), false);
    // The flag lambda reads from the database section whatever the key's prefix says, so this
    // interface key is looked up there too.
    flag(QStringLiteral("Інтерфейс: анімація меню"), true);

    const QString folders = QStringLiteral("Локальні каталоги");
    text(folders, QStringLiteral("Каталоги: нові версії програми"), QString());
    const QString tempKey = QStringLiteral("Каталоги: тимчасові файли");
    // While the computer names none, the program's temporary files go under the system's
    // folder: that is what the setting shows.
    text(folders, tempKey, QDir::tempPath() + QLatin1Char('/'));

    const QString cad = QStringLiteral("Настройки Cad");
    text(cad, QStringLiteral("Cad: Export Method"), QStringLiteral("1"));
    text(cad, QStringLiteral("Cad: BMP Plot Config"), QStringLiteral("MS-Windows BMP (Uncompressed DIB).pc3"));
    text(cad, QStringLiteral("Cad: Adobe PDF Plot Config"), QStringLiteral("Adobe PDF.pc3"));

    // The office programs: a warning answered No is kept with the profile; the settings
    // are read at several steps of a session, but each warning is shown once in it.
    MemIniFile scratch;
    // CheckOfficePrograms needs a store it can write to, which the const noProfile cannot be.
    // Without a profile the answers go to scratch and are gone when this method returns.
    MemIniFile& programs = ProfileIni() ? static_cast<MemIniFile&>(*ProfileIni()) : scratch;
    // A warning already shown returns true, the same as the answer Yes, and so does not count as a
    // new No. The full text is the key: a warning worded differently is shown again. It is
    // recorded before the dialog opens, so a repeated request meanwhile opens no second one.
    core::CheckOfficePrograms(list, programs, [this](const QString& text) {
        if (d->officeWarnings.contains(text)) return true;
        d->officeWarnings.insert(text);
        return core::messageDlg(text, core::MsgKind::Information, core::mbYesNo) == core::mrYes;
    });

    // This value may be the default set above, so SetTempRoot also asks whether the profile names
    // the key. If the key exists but its text is empty, the root receives an empty string, just as
    // when the key is absent.
    const QString tempFolder = list.value(tempKey);
    if (!tempFolder.isEmpty()) QDir().mkpath(tempFolder);
    // The program's temporary files go under the folder the computer's settings name; while
    // they name none, under the system's.
    platform::SetTempRoot(ProfileIni() && ProfileIni()->ValueExists(folders, tempKey) ? tempFolder : QString());
}

void TD1::LoadUserInterfaceSettings(int userKey, core::SettingsList& list)
{
    using namespace td1_settings_list;
    // CreateSettingsStores replaces the period store as well, so a reference to it taken earlier
    // would dangle. When LoadSettings calls this method, both stores already exist and the check
    // does nothing.
    if (!ServerIni()) CreateSettingsStores();
    TIniIBQuery& store = *ServerIni();
    // Period 0 is used whatever period was loaded, so these values follow the user from one period
    // to another.
    store.PeriodIdValue = 0;
    store.SetReadMethod(TIniIBQuery::rmServer);

    const QString interfaceSection = QStringLiteral("Користувач: інтерфейс");
    const QString mailSection = QStringLiteral("Користувач: e-mail");
    // For user 7 the table type is stored as "7>Інтерфейс: тип таблиць", while the list gets it
    // without "7>". One store can thus hold every user's values side by side.
    const QString prefix = QString::number(userKey) + u'>';
    for (const UserInterfaceSetting& s : kUserInterfaceSettings) {
        const QString key = QString::fromUtf8(s.key);
        const QString ident = prefix + key;
        QString value;
        switch (s.kind) {
        case UiKind::Integer:
            value = QString::number(store.ReadInteger(interfaceSection, ident, s.defaultValue));
            break;
        case UiKind::Boolean:
            value = BoolToSettingText(store.ReadBool(interfaceSection, ident, s.defaultValue != 0));
            break;
        case UiKind::Date: {
            // The zero date of the settings: 30.12.1899.
            const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
            // Only the date is kept and the time dropped. With nothing stored, the list gets the
            // text of the zero date, not an empty value.
            value = core::ShortDateText(store.ReadDateTime(interfaceSection, ident, zero).date());
            break;
        }
        case UiKind::Text:
            value = store.ReadString(mailSection, ident, QString());
            break;
        }
        SetSettingValue(key, value, list);
    }
}

void TD1::SetSettingValue(const QString& name, const QString& value, core::SettingsList& list)
{
    list.setValue(name, value);
}

void TD1::SetSettingDefault(const QString& name, const QString& value, core::SettingsList& list)
{
    list.setDefault(name, value);
}

// A name already in the list keeps its value. Otherwise the variant's type picks the text form:
// decimals use the system's separator, so 0.5 gets a comma where the system has one, and a
// QDateTime loses its time. An invalid variant is still added, with empty text.
void TD1::SetSettingDefaultVar(core::SettingsList& list, const QString& name, const QVariant& value)
{
    if (list.contains(name)) return;
    QString text;
    switch (value.typeId()) {
    case QMetaType::Bool: text = BoolToSettingText(value.toBool()); break;
    case QMetaType::Double:
    case QMetaType::Float: text = platform::ShortestDecimalText(value.toDouble(), platform::SystemDecimalSeparator()); break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: text = core::ShortDateText(value.toDate()); break;
    default: text = value.toString(); break;
    }
    list.append(name, text);
}

// The list is a pointer so that a caller without one can pass null and get defaultValue.
int TD1::GetSettingInt(const core::SettingsList* list, const QString& name, int defaultValue)
{
    return list ? list->intValue(name, defaultValue) : defaultValue;
}

QString TD1::BoolToSettingText(bool value) { return core::boolSettingText(value); }

void TD1::ApplyUserFilter(TDBLookupComboBox* userCombo, QAbstractButton* filterButton,
                          const core::SettingsList& list)
{
    // The user's name is read whole: the filter panel widens to the longest name.
    if (userCombo) {
        userCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The width is measured after the policy changes, since sizeHint depends on it.
        userCombo->setMinimumWidth(userCombo->sizeHint().width());
    }
    data::MemDataSet* filter = userCombo ? userCombo->DataSource() : nullptr;
    if (!filter) return;
    // The current user is written into the filter whether or not filtering is enforced; the
    // setting checked below only decides if the button is held down. Without a combo box or its
    // data source, the button is left alone too.
    filter->edit();
    filter->setValue(userCombo->DataField(), list.value(QStringLiteral("U_KEY_ID")));
    if (!filterButton || !list.isTrue(QStringLiteral("Настройки: примусовий фільтр по користувачам"))) return;
    // A filter button is a toggle: it stays down while the filter is on.
    auto* tool = qobject_cast<QToolButton*>(filterButton);
    // A tool button with a default action mirrors that action's state, so the action is the one to
    // set. It is made checkable first, because a checked state takes effect only on a checkable
    // object. setChecked emits toggled, but neither triggered nor clicked.
    if (QAction* action = tool ? tool->defaultAction() : nullptr) {
        action->setCheckable(true);
        action->setChecked(true);
    } else {
        filterButton->setCheckable(true);
        filterButton->setChecked(true);
    }
}

// Only the exact text "-1" permits the method; an empty or different value is refused. Refusal
// leaves by exception after the message, so call this before starting any work that would have to
// be undone.
void TD1::CheckCreateMethod(const QString& name, const core::SettingsList& list)
{
    if (list.value(name) == QLatin1String("-1")) return;
    core::messageDlg(QStringLiteral("В настройках програми для поточного періоду не дозволений такий метод "
                                    "створення документів на основі!"),
                     core::MsgKind::Information, core::mbOK);
    throw AbortError();
}

// The name is both input and output: it stays untouched when the query is closed or empty, the
// field is absent or its text is empty. Callers can therefore put a fallback in it beforehand.
void TD1::FirmReportName(const db::Query& dataSet, const core::SettingsList& list, QString& name)
{
    QString field = list.value(QStringLiteral("Фірми: назва для звітів - брати з"));
    if (field.isEmpty()) field = QStringLiteral("F_SNAME");
    if (!dataSet.isOpen() || dataSet.isEmpty() || dataSet.fieldIndex(field) < 0) return;
    const QString text = dataSet.field(field).asString();
    if (text.isEmpty()) return;
    name = list.value(QStringLiteral("Фірми: назва для звітів - транслітерація")) == QLatin1String("-1")
               ? Transliterate(text)
               : text;
}

QString TD1::Transliterate(const QString& text)
{
    QString result;
    result.reserve(text.size() * 2);
    // Each UTF-16 unit is replaced on its own, with no regard to its neighbours: "Щука" becomes
    // "SCHuka", as a capital letter maps to all capitals. Units without an entry pass through, so
    // surrogate pairs come out whole.
    for (const QChar c : text) result += TransliterateChar(QString(c));
    return result;
}

QString TD1::TransliterateChar(const QString& character)
{
    // Built on the first call and only read afterwards. Its keys are single letters, so a longer
    // string finds no entry and comes back unchanged.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& pair : td1_settings_list::kTransliteration)
            t.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return t;
    }();
    return table.value(character, character);
}
