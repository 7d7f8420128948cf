#include "core/session/Profiles.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Scrambler.h"
#include "core/startup/AppFiles.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"
#include "platform/settings/CommonFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace core {

QString ProfileFolder()
{
    const QString folder = platform::CommonDataFolder() + QStringLiteral("/Norvo/DIR Uriv/");
    QDir().mkpath(folder);
    return folder;
}

QString ProfileFile() { return ProfileFolder() + QStringLiteral("dir_uriv_db.xml"); }
QString ProfileBackupFile() { return ProfileFolder() + QStringLiteral("dir_uriv_db_backup.xml"); }

QList<data::FieldDef> ProfileFieldDefs()
{
    using data::FieldKind;
    return {{QStringLiteral("Key"), FieldKind::AutoInc, 0, QStringLiteral("Ключ"), true},
            {QStringLiteral("Name"), FieldKind::String, 255, QStringLiteral("Назва")},
            {QStringLiteral("Alias"), FieldKind::String, 255, QStringLiteral("Псевдонім")},
            {QStringLiteral("ServerName"), FieldKind::String, 255, QString()},
            {QStringLiteral("ServerPort"), FieldKind::Integer, 0, QString()},
            {QStringLiteral("ServerLogin"), FieldKind::String, 255, QString()},
            {QStringLiteral("ServerPassword"), FieldKind::String, 255, QString()},
            {QStringLiteral("Ini"), FieldKind::Memo, 0, QString()}};
}

namespace {
const QString kProfilePasswordField = QStringLiteral("ServerPassword");

// The file keeps server passwords scrambled, as the settings text does; the dataset
// in memory holds them plain.
void profilesUnscramblePasswords(data::MemDataSet& ds)
{
    for (int row = 0; row < ds.recordCount(); ++row) {
        ds.setRecNo(row);
        const QString stored = ds.asString(kProfilePasswordField);
        if (stored.isEmpty()) continue;
        QString plain;
        try {
            plain = UnscrambleHex(stored, ServerCredentialsKey);
        } catch (const VedError&) {
            plain = stored;  // a file written before passwords were scrambled
        }
        ds.edit();
        ds.setValue(kProfilePasswordField, plain);
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

QByteArray profilesToFileXml(data::MemDataSet& ds)
{
    data::MemDataSet copy;
    copy.loadFromXml(ds.toXml());
    for (int row = 0; row < copy.recordCount(); ++row) {
        copy.setRecNo(row);
        const QString plain = copy.asString(kProfilePasswordField);
        if (plain.isEmpty()) continue;
        // The scrambled form is made of WIN1251 bytes; a character outside them would not come back.
        if (const QString bad = db::firstUnrepresentable(plain); !bad.isEmpty())
            throw VedError(db::unrepresentableText(
                QStringLiteral("Пароль сервера у профілі «%1»").arg(copy.asString(QStringLiteral("Name"))), bad));
        copy.edit();
        copy.setValue(kProfilePasswordField, ScrambleToHex(plain, ServerCredentialsKey));
        copy.post();
    }
    copy.mergeChangeLog();
    return copy.toXml();
}

// Loads the list from the file; its bytes, read once, go to *read.
bool profilesTryLoad(data::MemDataSet& ds, const QString& file, QByteArray* read = nullptr)
{
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) return false;
        const QByteArray xml = in.readAll();
        in.close();
        data::MemDataSet probe;
        probe.loadFromXml(xml);
        // The profile list needs its own fields; another packet is as bad as a damaged one.
        for (const data::FieldDef& f : ProfileFieldDefs())
            if (!probe.hasField(f.name)) return false;
        ds.loadFromXml(xml);
        if (read) *read = xml;
        // Labels are not part of the packet.
        for (const data::FieldDef& f : ProfileFieldDefs())
            if (!f.label.isEmpty()) ds.fieldDef(f.name).label = f.label;
        profilesUnscramblePasswords(ds);
        return true;
    } catch (const VedError&) {
        return false;
    }
}

void profilesCreateEmpty(data::MemDataSet& ds)
{
    ds.close();
    ds.setFieldDefs(ProfileFieldDefs());
    ds.createDataSet();
}
} // namespace

bool ReadProfilesAsTheyAre(data::MemDataSet& profiles)
{
    const QString file = ProfileFile();
    return QFileInfo::exists(file) && profilesTryLoad(profiles, file);
}

void LoadProfiles(data::MemDataSet& profiles)
{
    const QString file = ProfileFile();
    const QString backup = ProfileBackupFile();
    // At most one restore from the backup copy: a damaged copy must not loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!QFileInfo::exists(file)) {
            profilesCreateEmpty(profiles);
            return;
        }
        QByteArray loaded;
        if (profilesTryLoad(profiles, file, &loaded)) {
            // The backup is the last list that loaded; one that holds it already is not
            // written again (the copy waits for the disk, at every start).
            QFile current(backup);
            if (!current.open(QIODevice::ReadOnly) || current.readAll() != loaded) {
                current.close();
                QFile::remove(backup);
                QFile::copy(file, backup);
            }
            platform::RestrictToOwnerAndGroup(backup);
            return;
        }
        if (attempt == 0 && QFileInfo::exists(backup)) {
            QFile::remove(file);
            QFile::copy(backup, file);
            continue;
        }
        break;
    }
    // Neither the file nor its copy can be read: keep the damaged file aside for the
    // maker instead of destroying it, and start an empty list.
    const QString aside = file + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const bool kept = QFile::rename(file, aside);
    if (!kept) QFile::remove(file);
    QFile::remove(backup);
    // It goes to the maker only where the installation names the maker's address; the
    // message says what is done with it.
    const bool toMaker = kept && !makerAddresses().supportMail.isEmpty();
    const QString damaged = QStringLiteral("Помилка у файлі настроєк бази!Пошкоджено файл настроєк доступу до бази даних. ");
    if (toMaker) {
        const QString text = damaged + QStringLiteral("Файл буде відправлено до автора програми, а програма запропонує "
                                                      "заново налаштувати перелік баз даних.");
        messageDlg(text, MsgKind::Error, mbOK);
        TD1::SendFileToAuthor(text, aside);
    } else {
        messageDlg(damaged + QStringLiteral("Програма запропонує заново налаштувати перелік баз даних.") +
                       (kept ? QStringLiteral("\r\nПошкоджений файл збережено як «%1».").arg(QDir::toNativeSeparators(aside))
                             : QString()),
                   MsgKind::Error, mbOK);
    }
    profilesCreateEmpty(profiles);
}

bool SaveProfiles(data::MemDataSet& profiles)
{
    try {
        const QString folder = ProfileFolder();
        if (!QDir(folder).exists() || !profiles.isActive()) return false;
        profiles.mergeChangeLog();
        const QByteArray xml = profilesToFileXml(profiles);
        data::MemDataSet out;
        out.loadFromXml(xml);
        // Every start saves the list; a file that already holds it is not written again.
        QFile current(ProfileFile());
        if (!current.open(QIODevice::ReadOnly) || current.readAll() != out.toXml()) {
            current.close();
            out.saveToFile(ProfileFile());
        }
        platform::RestrictToOwnerAndGroup(ProfileFile());
        return true;
    } catch (const std::exception& e) {
        const auto* reason = dynamic_cast<const VedError*>(&e);
        messageDlg(QStringLiteral("Помилка при збереженні профілів баз.")
                       + (reason ? QStringLiteral("\r\n") + reason->text() : QString()),
                   MsgKind::Error, mbOK);
        return false;
    }
}

int ReplaceServerPasswordInProfiles(const QString& login, const QString& oldPassword, const QString& newPassword)
{
    data::MemDataSet profiles;
    if (oldPassword == newPassword || !ReadProfilesAsTheyAre(profiles)) return 0;
    const QString section = QStringLiteral("База даних");
    const QString key = QStringLiteral("Сервер Interbase: пароль");
    int changed = 0;
    for (int row = 0; row < profiles.recordCount(); ++row) {
        profiles.setRecNo(row);
        if (profiles.asString(QStringLiteral("ServerLogin")).compare(login, Qt::CaseInsensitive) != 0 ||
            profiles.asString(kProfilePasswordField) != oldPassword)
            continue;
        profiles.edit();
        profiles.setValue(kProfilePasswordField, newPassword);
        profiles.post();
        // The session connects with the settings text's copy, written when the profile was chosen.
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        if (ini.ValueExists(section, key)) {
            ini.WriteString(section, key, ScrambleToHex(newPassword, ServerCredentialsKey));
            ini.UpdateFile();
        }
        ++changed;
    }
    if (changed > 0) SaveProfiles(profiles);
    return changed;
}

bool IsEmbeddedServer() { return QFileInfo::exists(programFolder() + QStringLiteral("firebird-embedded")); }

QStringList ListDatabaseAliases()
{
    QStringList list{QStringLiteral("DIR_URIV5"), QStringLiteral("DIR_URIV5_DEMO")};
    for (int i = 0; i <= 10; ++i) list << QStringLiteral("DB") + QString::number(i);
    return list;
}

QString DefaultServerLogin() { return UnscrambleHex(QString::fromLatin1(DefaultServerLoginHex), ServerCredentialsKey); }
QString DefaultServerPassword()
{
    return UnscrambleHex(QString::fromLatin1(DefaultServerPasswordHex), ServerCredentialsKey);
}

} // namespace core
