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
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QLockFile>
#include <QMap>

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
const char* const kBaseProperty = "vedariiProfilesRead";

// What the list held as read from the file, or as last written there: a later save tells
// this writer's changes from it.
void profilesKeepBase(data::MemDataSet& ds) { ds.setProperty(kBaseProperty, ds.toXml()); }

// A profile file is written by one writer at a time: the others wait for it (a program ended
// on the way leaves its lock to be taken over).
class ProfileFileLock {
public:
    ProfileFileLock() : m_lock(ProfileFile() + QStringLiteral(".lock"))
    {
        m_lock.setStaleLockTime(30000);
        if (!m_lock.tryLock(15000))
            throw VedError(QStringLiteral("Файл профілів баз «%1» зараз записує інша програма.")
                               .arg(QDir::toNativeSeparators(ProfileFile())));
    }

private:
    QLockFile m_lock;
};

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
        profilesKeepBase(ds);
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
    profilesKeepBase(ds);
}

// --- one writer's changes over what the file holds -------------------------------------------
//
// The program that runs, its profile dialog and the database manager each hold the list as
// they read it, and each writes it: a writer puts into the file what it changed since it read
// it (a field, a setting of a profile's settings text, a profile added or deleted), over the
// file as it is when it writes, so that it undoes nothing another wrote meanwhile.

const QString kKeyField = QStringLiteral("Key");
const QString kIniField = QStringLiteral("Ini");

using ProfileRows = QMap<int, QVariantMap>;

ProfileRows profilesRows(const data::MemDataSet& ds)
{
    ProfileRows rows;
    const int key = ds.fieldIndex(kKeyField);
    if (!ds.isActive() || key < 0) return rows;
    const QList<data::FieldDef>& defs = ds.fieldDefs();
    for (int row = 0; row < ds.recordCount(); ++row) {
        QVariantMap values;
        for (int f = 0; f < defs.size(); ++f) values.insert(defs[f].name, ds.value(row, f));
        rows.insert(ds.value(row, key).toInt(), values);
    }
    return rows;
}

// Null and an empty text are one value here.
bool profilesSame(const QVariant& a, const QVariant& b)
{
    const QString x = a.isNull() ? QString() : a.toString();
    const QString y = b.isNull() ? QString() : b.toString();
    return x == y;
}

// The settings text the other writer left, with this writer's changes of single settings.
QString profilesMergedIni(const QString& base, const QString& mine, const QString& theirs)
{
    if (mine == base) return theirs;
    if (theirs == base) return mine;
    MemIniFile b, m, result;
    b.SetText(base);
    m.SetText(mine);
    result.SetText(theirs);
    QStringList sections = b.ReadSections();
    for (const QString& section : m.ReadSections())
        if (!sections.contains(section, Qt::CaseInsensitive)) sections << section;
    for (const QString& section : sections) {
        QStringList keys = b.ReadSection(section);
        for (const QString& key : m.ReadSection(section))
            if (!keys.contains(key, Qt::CaseInsensitive)) keys << key;
        for (const QString& key : keys) {
            const bool inBase = b.ValueExists(section, key), inMine = m.ValueExists(section, key);
            const QString was = b.ReadString(section, key, QString()), now = m.ReadString(section, key, QString());
            if (inBase == inMine && was == now) continue;
            if (inMine) result.WriteString(section, key, now);
            else result.DeleteKey(section, key);
        }
        if (!m.SectionExists(section) && result.SectionExists(section) && result.ReadSection(section).isEmpty())
            result.EraseSection(section);
    }
    return result.Text();
}

// The list to write: the file's rows (theirs) with what this writer changed since its base.
// A profile this writer added under a key another writer gave a profile of its own meanwhile
// gets a new key, in the writer's list too.
void profilesMerge(data::MemDataSet& mine, const data::MemDataSet& base, const data::MemDataSet& theirs,
                   data::MemDataSet& result)
{
    const ProfileRows was = profilesRows(base), now = profilesRows(mine), file = profilesRows(theirs);
    const QList<data::FieldDef>& defs = mine.fieldDefs();
    QList<QVariantList> rows;
    int largest = 0;
    const auto rowOf = [&defs](const QVariantMap& values) {
        QVariantList row;
        for (const data::FieldDef& f : defs) row << values.value(f.name);
        return row;
    };
    for (int row = 0; row < theirs.recordCount(); ++row) {
        const int key = theirs.value(row, theirs.fieldIndex(kKeyField)).toInt();
        const QVariantMap& there = file[key];
        largest = qMax(largest, key);
        if (!was.contains(key)) {
            rows << rowOf(there);   // another writer's new profile (or one of the same key as ours: below)
            continue;
        }
        if (!now.contains(key)) continue;   // deleted here
        const QVariantMap& before = was[key];
        const QVariantMap& here = now[key];
        QVariantMap merged = there;
        for (const data::FieldDef& f : defs) {
            if (f.name == kKeyField || profilesSame(before.value(f.name), here.value(f.name))) {
                if (!merged.contains(f.name)) merged.insert(f.name, here.value(f.name));
                continue;
            }
            merged.insert(f.name, f.name == kIniField ? QVariant(profilesMergedIni(before.value(f.name).toString(),
                                                                                  here.value(f.name).toString(),
                                                                                  there.value(f.name).toString()))
                                                      : here.value(f.name));
        }
        rows << rowOf(merged);
    }
    // A profile deleted by another writer stays deleted, whatever this one changed in it.
    for (auto it = now.cbegin(); it != now.cend(); ++it) largest = qMax(largest, it.key());
    qint64 next = qMax<qint64>(qMax(mine.autoIncValue(), theirs.autoIncValue()), largest + 1);
    QMap<int, int> rekeyed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (was.contains(it.key())) continue;
        QVariantMap values = it.value();
        if (file.contains(it.key())) {
            // Added here and there under one key: ours takes the next free one.
            const int newKey = int(next++);
            values.insert(kKeyField, newKey);
            rekeyed.insert(it.key(), newKey);
        }
        rows << rowOf(values);
    }
    if (!rekeyed.isEmpty()) {
        // The writer's list gets the new keys (a key is never edited): its rows anew.
        const int keyColumn = mine.fieldIndex(kKeyField);
        const int current = mine.recNo();
        QList<QVariantList> own;
        for (int row = 0; row < mine.recordCount(); ++row) {
            QVariantList values;
            for (int f = 0; f < defs.size(); ++f) values << mine.value(row, f);
            const int key = values.at(keyColumn).toInt();
            if (rekeyed.contains(key)) values[keyColumn] = rekeyed.value(key);
            own << values;
        }
        mine.setRows(own);
        if (current >= 0 && current < mine.recordCount()) mine.setRecNo(current);
    }
    mine.mergeChangeLog();
    mine.setAutoIncValue(qMax(mine.autoIncValue(), next));
    result.close();
    result.setFieldDefs(defs);
    result.createDataSet();
    result.setRows(rows);
    result.setAutoIncValue(next);
    for (auto it = mine.properties().cbegin(); it != mine.properties().cend(); ++it)
        result.properties().insert(it.key(), it.value());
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
        if (profiles.state() != data::MemDataSet::State::Browse) profiles.checkBrowseMode();
        profiles.mergeChangeLog();
        // Refused before anything is read or written: a password the file cannot keep.
        profilesToFileXml(profiles);
        const ProfileFileLock lock;
        // This writer's changes over the file as it is now; a list read from nowhere, or a
        // file that is gone or cannot be read, is written as this writer holds it.
        data::MemDataSet theirs;
        const QByteArray read = profiles.property(kBaseProperty).toByteArray();
        const bool merge = !read.isEmpty() && QFileInfo::exists(ProfileFile()) &&
                           profilesTryLoad(theirs, ProfileFile());
        data::MemDataSet written;
        if (merge) {
            data::MemDataSet base;
            base.loadFromXml(read);
            profilesMerge(profiles, base, theirs, written);
        }
        const QByteArray xml = profilesToFileXml(merge ? written : profiles);
        data::MemDataSet out;
        out.loadFromXml(xml);
        // Every start saves the list; a file that already holds it is not written again.
        QFile current(ProfileFile());
        if (!current.open(QIODevice::ReadOnly) || current.readAll() != out.toXml()) {
            current.close();
            out.saveToFile(ProfileFile());
        }
        platform::RestrictToOwnerAndGroup(ProfileFile());
        profilesKeepBase(profiles);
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

bool IsThisComputer(const QString& host)
{
    QString name = host.trimmed().toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) return false;
    if (name == QLatin1String("localhost") || name.startsWith(QLatin1String("localhost.")) ||
        name == QSysInfo::machineHostName().toLower() || name == QHostInfo::localHostName().toLower())
        return true;
    const QHostAddress address(name);
    if (address.isNull()) return false;
    if (address.isLoopback()) return true;
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own.isEqual(address, QHostAddress::TolerantConversion)) return true;
    return false;
}

int ReplaceServerPortInProfiles(int oldPort, int newPort)
{
    data::MemDataSet profiles;
    if (oldPort <= 0 || newPort <= 0 || oldPort == newPort || !ReadProfilesAsTheyAre(profiles)) return 0;
    const QString section = QStringLiteral("База даних");
    const QString key = QStringLiteral("Сервер Interbase: порт");
    int changed = 0;
    for (int row = 0; row < profiles.recordCount(); ++row) {
        profiles.setRecNo(row);
        if (profiles.asInteger(QStringLiteral("ServerPort")) != oldPort ||
            !IsThisComputer(profiles.asString(QStringLiteral("ServerName"))))
            continue;
        profiles.edit();
        profiles.setValue(QStringLiteral("ServerPort"), newPort);
        profiles.post();
        // The session connects with the settings text's copy, written when the profile was chosen.
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        if (ini.ValueExists(section, key)) {
            ini.WriteInteger(section, key, newPort);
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
