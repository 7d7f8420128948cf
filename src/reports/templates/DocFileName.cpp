/*
 * Builds the output path in two stages: a lookup in MY_FIRM proposes a folder, an empty answer
 * meaning "use the temporary one", and MakeDocFileName then checks that folder on disk and clears
 * the target name.
 */
#include "reports/templates/DocFileName.h"

#include "core/data/ConstUnit.h"
#include "core/data/SafeFileName.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace reports {

namespace {

QString ownFirmDocumentFolder(const core::SettingsList* settings)
{
    const QString firm = settings ? settings->value(QStringLiteral("M_KEY_ID")) : QString();
    if (!D1 || firm.isEmpty()) return {};
    bool number = false;
    firm.toInt(&number);
    if (!number) return {};
    const QStringList keys{QStringLiteral("M_KEY_ID")};
    const QVariantList values{firm};
    // The flag is compared as text: "-1" means yes, and whatever else the lookup gives leaves the
    // folder empty.
    if (D1->LookupField(QStringLiteral("MY_FIRM"), keys, values, QStringLiteral("M_SAVE_DOC"), false) !=
        QLatin1String("-1"))
        return {};
    QString folder = D1->LookupField(QStringLiteral("MY_FIRM"), keys, values, QStringLiteral("M_DOC_DIR"), false);
    folder = QDir::fromNativeSeparators(folder);
    // An empty folder must stay empty: with the slash added it would become "/", an existing
    // directory that MakeDocFileName would accept.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString MakeDocFileName(const QString& name, const QString& ext, const core::SettingsList* settings)
{
    QString folder = ownFirmDocumentFolder(settings);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = core::GetSpecialFolder(core::sfProgramTemp);
    QString base = folder + core::MakeSafeFileName(name);
    // The old file goes before the new one is written, so a later failed save does not bring it
    // back. The suffix stands before the extension: "Act.doc" becomes "Act_51234.doc".
    if (QFileInfo::exists(base + ext) && !QFile::remove(base + ext))
        base += QLatin1Char('_') + QString::number(qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count()));
    return base + ext;
}

} // namespace reports
