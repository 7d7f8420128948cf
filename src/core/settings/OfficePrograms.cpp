/*
 * Compares the word processors and spreadsheets found on the computer with the ones named in the
 * local store, and puts the outcome into the settings list. CheckOfficePrograms gathers the two
 * lists of installed versions and runs the same check on each. The store is read for the earlier
 * choice and written just to remember that the user wants no more warnings; the version and
 * availability go to settings.
 */
#include "core/settings/OfficePrograms.h"

#include "core/settings/IniText.h"
#include "core/settings/SettingsList.h"
#include "platform/office/TKExcel.h"
#include "platform/office/TKWord.h"

#include <QStringList>

namespace core {

namespace {

struct OfficeProgramCheck {
    const char16_t* program;     // the settings key of the program
    const char16_t* extension;   // the documents it prints
    const char16_t* product;     // what to install
};

void checkOfficeProgram(const OfficeProgramCheck& p, const QStringList& installed, SettingsList& settings,
                        MemIniFile& store, const std::function<bool(const QString&)>& warn)
{
    const QString section = QStringLiteral("Програми комп’ютера");
    const QString program = QString::fromUtf16(p.program);
    const QString versionKey = program + QStringLiteral(" - версія");
    const QString warnKey = program + QStringLiteral(" - зміна версії");
    const QString ext = QString::fromUtf16(p.extension);

    // Missing entries have meaningful defaults: no version is an empty string, while a missing
    // program or warning flag counts as "-1", that is, available and to be warned about.
    QString version = store.ReadString(section, versionKey, QString());
    bool available = store.ReadString(section, program, QStringLiteral("-1")) == QLatin1String("-1");
    const bool warnUser = store.ReadString(section, warnKey, QStringLiteral("-1")) == QLatin1String("-1");
    // An empty warn function means no question and no change to the store. When the answer is No,
    // the flag is saved at once through UpdateFile.
    auto ask = [&](const QString& text) {
        if (warn && !warn(text)) {
            store.WriteString(section, warnKey, QStringLiteral("0"));
            store.UpdateFile();
        }
    };

    if (installed.isEmpty()) {
        if (warnUser)
            ask(QStringLiteral("Програма не знайшла жодної програми для друку документів '%1'.\r\nПотрібно встановити %2.\r\n"
                               "Попереджати наступного разу?")
                    .arg(ext, QString::fromUtf16(p.product)));
        // This happens whether or not the user was asked, so a switched-off warning does not leave
        // an old version in settings.
        available = false;
        version.clear();
    } else if (!installed.contains(version)) {
        // An empty version means nothing was chosen before, so the first program is taken
        // silently. With "A" and "B" installed and "C" stored, the user is asked, then version
        // becomes "A" and the program available.
        if (warnUser && !version.isEmpty())
            ask(QStringLiteral("Програма не знайшла \"%1\", який був встановлений в локальних настройках програмою для друку документів '%2'.\r\n"
                               "Автоматично вибрано першу доступну програму \"%3\".\r\nПопереджати наступного разу?")
                    .arg(version, ext, installed.first()));
        available = true;
        version = installed.first();
    }
    // When the stored version is still installed, neither branch above runs and the stored
    // availability passes through, so a stored "0" stays "0".
    settings.setValue(versionKey, version);
    settings.setValue(program, available ? QStringLiteral("-1") : QStringLiteral("0"));
}

} // namespace

void CheckOfficePrograms(SettingsList& settings, MemIniFile& localStore, const std::function<bool(const QString&)>& warn)
{
    QStringList words, sheets;
    office::TKWord::ListInstalledVersions(words);
    office::TKExcel::ListInstalledVersions(sheets);
    checkOfficeProgram({u"Програми: Microsoft Word", u".doc", u"Microsoft Word 97-2007"}, words, settings, localStore, warn);
    checkOfficeProgram({u"Програми: Microsoft Excel", u".xls", u"Microsoft Excel 97-2007"}, sheets, settings, localStore,
                       warn);
}

} // namespace core
