#include "core/settings/OfficePrograms.h"
#include "core/settings/SettingsList.h"

#include <QStandardPaths>

namespace core {

QString OfficeSuiteProgram()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) return path;
    }
    return QString();
}

void CheckOfficePrograms(SettingsList& settings)
{
    // The suite is the only candidate for both programs, so it is always the version
    // chosen: there is nothing to ask the user.
    const bool installed = !OfficeSuiteProgram().isEmpty();
    const QString version = installed ? QString::fromUtf16(OfficeSuiteVersion) : QString();
    for (const char* program : {"Програми: Microsoft Word", "Програми: Microsoft Excel"}) {
        const QString name = QString::fromUtf8(program);
        settings.setValue(name + QStringLiteral(" - версія"), version);
        settings.setValue(name, boolSettingText(installed));
    }
}

} // namespace core
