#include "platform/settings/RegistryStore.h"
#include "platform/Error.h"
#include "platform/text/DecimalText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QStandardPaths>
#include <QDebug>
#include <cmath>

namespace platform {

namespace {
// Registry value names may hold "/" and "\", which QSettings takes for key separators.
QString registryEscapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%') out += QStringLiteral("%25");
        else if (c == u'/') out += QStringLiteral("%2F");
        else if (c == u'\\') out += QStringLiteral("%5C");
        else out += c;
    }
    return out;
}

QString registryUnescapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView code = QStringView(name).mid(i, 3);
        if (code.compare(u"%25", Qt::CaseInsensitive) == 0) out += u'%';
        else if (code.compare(u"%2F", Qt::CaseInsensitive) == 0) out += u'/';
        else if (code.compare(u"%5C", Qt::CaseInsensitive) == 0) out += u'\\';
        else {
            out += name.at(i);
            continue;
        }
        i += 2;
    }
    return out;
}

// --- a damaged file ---------------------------------------------------------------

std::function<void(const QString&)>& registryDamageNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

QMutex& registryNoticeMutex()
{
    static QMutex mutex;
    return mutex;
}

// Notices of files read before anyone said where notices go (the application reads its
// looks before the program can show a message): they wait for the notice.
QStringList& registryPendingNotices()
{
    static QStringList pending;
    return pending;
}

void registryNotify(const QString& text)
{
    std::function<void(const QString&)> notice;
    {
        QMutexLocker lock(&registryNoticeMutex());
        notice = registryDamageNotice();
        if (!notice) registryPendingNotices() << text;
    }
    if (notice) notice(text);
    else qWarning().noquote() << text;
}

// Damaged files already reported in this process that could not be kept aside: a store
// opens for every read, and one message is enough.
bool registryFirstReport(const QString& file)
{
    static QSet<QString> reported;
    QMutexLocker lock(&registryNoticeMutex());
    if (reported.contains(file)) return false;
    reported.insert(file);
    return true;
}

// QSettings writes UTF-8 with control characters escaped; other bytes are not a file of
// ours, even where its reader skips them without a word.
bool registryBytesDamaged(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\n' && u != '\r' && u != '\t') return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError();
}

QString registryAsideName(const QString& file)
{
    const QString base = file + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n) name = base + u'-' + QString::number(n);
    return name;
}

struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    static FileStamp of(const QString& file)
    {
        const QFileInfo info(file);
        return {info.exists(), info.size(), info.lastModified()};
    }
    bool operator==(const FileStamp&) const = default;
};
} // namespace

struct RegistryStore::Private {
    RegistryRoot root;
    QString file;
    std::unique_ptr<QSettings> settings;
    FileStamp seen;        // the file as last read or written here
    bool damaged = false;  // damaged and still in place: nothing may be written over it

    Private(RegistryRoot r, QString f) : root(r), file(std::move(f)) {}

    // Opens the file; a damaged one is moved aside and a fresh one takes what could be
    // read from it, so reading goes on and writing works again.
    void open()
    {
        settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
        // Values written by another process since are seen at once.
        settings->sync();
        // Sections are parsed when first asked for: ask for all, so a damaged one shows.
        const QStringList keys = settings->allKeys();
        damaged = settings->status() == QSettings::FormatError || registryBytesDamaged(file);
        if (damaged) recover(keys);
        seen = FileStamp::of(file);
    }

    void recover(const QStringList& keys)
    {
        const QString shown = QDir::toNativeSeparators(file);
        QList<std::pair<QString, QVariant>> values;
        for (const QString& k : keys) values.append({k, settings->value(k)});
        settings.reset();
        const QString aside = registryAsideName(file);
        QFile damagedFile(file);
        if (!damagedFile.rename(aside)) {
            // Left where it is, read as far as it goes, and never written over.
            settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
            settings->allKeys();
            if (registryFirstReport(file))
                registryNotify(QStringLiteral("Файл настройок «%1» пошкоджено, а відкласти його не вдалося (%2). Прочитано те, що вдалося; "
                                              "нові настройки не записуватимуться, доки файл не виправлять або не приберуть.")
                                   .arg(shown, damagedFile.errorString()));
            return;
        }
        damaged = false;
        settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
        for (const auto& [k, v] : values) settings->setValue(k, v);
        settings->sync();
        QString text = QStringLiteral("Файл настройок «%1» пошкоджено. Його збережено як «%2»")
                           .arg(shown, QDir::toNativeSeparators(aside));
        if (settings->status() == QSettings::NoError)
            text += QStringLiteral(", а настройки, які вдалося з нього прочитати, перенесено до нового файлу.");
        else
            text += QStringLiteral(", але новий файл записати не вдалося: настройки діють лише до виходу з програми.");
        registryNotify(text);
    }

    // The QSettings group of a registry key: the root's name, then the key's parts.
    QString group(const QString& key) const
    {
        QString g = root == RegistryRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                                       : QStringLiteral("HKEY_CURRENT_USER");
        const QStringList parts = QString(key).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
        for (const QString& p : parts) g += u'/' + p;
        return g;
    }
    QString path(const QString& key, const QString& name) const { return group(key) + u'/' + registryEscapeName(name); }

    // Before a write: the file may have changed since it was read (another process, a
    // crash of one); a file damaged since is dealt with as on opening.
    void checkWritable()
    {
        if (root == RegistryRoot::LocalMachine)
            throw VedError(QStringLiteral("Розділ реєстру HKEY_LOCAL_MACHINE доступний лише для читання."));
        if (!(FileStamp::of(file) == seen)) open();
        if (damaged)
            throw VedError(QStringLiteral("Файл настройок «%1» пошкоджено, а відкласти його не вдалося: настройки не записано.")
                               .arg(QDir::toNativeSeparators(file)));
    }
    void flush()
    {
        settings->sync();
        seen = FileStamp::of(file);
        if (settings->status() == QSettings::FormatError)
            throw VedError(QStringLiteral("Файл настройок «%1» пошкоджено під час запису; настройки, можливо, не записано.")
                               .arg(QDir::toNativeSeparators(file)));
        if (settings->status() != QSettings::NoError)
            throw VedError(QStringLiteral("Не вдалося записати настройки до файлу ") + settings->fileName());
    }
};

RegistryStore::RegistryStore(RegistryRoot root) : d(std::make_unique<Private>(root, FileName())) { d->open(); }

RegistryStore::~RegistryStore() = default;

QString RegistryStore::FileName()
{
    const QString dir = qEnvironmentVariableIsEmpty("VEDARII_CONFIG_DIR")
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                  + QStringLiteral("/vedarii")
                            : qEnvironmentVariable("VEDARII_CONFIG_DIR");
    return QDir(dir).filePath(QStringLiteral("registry.ini"));
}

void RegistryStore::SetDamageNotice(std::function<void(const QString& text)> notice)
{
    QStringList waiting;
    {
        QMutexLocker lock(&registryNoticeMutex());
        registryDamageNotice() = notice;
        if (notice) waiting.swap(registryPendingNotices());
    }
    // Told outside the lock: the notice may read the settings again.
    for (const QString& text : std::as_const(waiting)) notice(text);
}

RegistryRoot RegistryStore::Root() const { return d->root; }
bool RegistryStore::IsReadOnly() const { return d->root == RegistryRoot::LocalMachine; }

bool RegistryStore::KeyExists(const QString& key) const
{
    d->settings->beginGroup(d->group(key));
    const bool any = !d->settings->allKeys().isEmpty();
    d->settings->endGroup();
    return any;
}

bool RegistryStore::ValueExists(const QString& key, const QString& name) const
{
    return d->settings->contains(d->path(key, name));
}

QStringList RegistryStore::GetKeyNames(const QString& key) const
{
    d->settings->beginGroup(d->group(key));
    const QStringList names = d->settings->childGroups();
    d->settings->endGroup();
    return names;
}

QStringList RegistryStore::GetValueNames(const QString& key) const
{
    d->settings->beginGroup(d->group(key));
    QStringList names = d->settings->childKeys();
    d->settings->endGroup();
    for (QString& n : names) n = registryUnescapeName(n);
    return names;
}

QString RegistryStore::ReadString(const QString& key, const QString& name, const QString& defaultValue) const
{
    const QVariant v = d->settings->value(d->path(key, name));
    if (!v.isValid()) return defaultValue;
    // QSettings hands a text with commas back as a list when another writer left it unquoted.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

int RegistryStore::ReadInteger(const QString& key, const QString& name, int defaultValue) const
{
    const QString text = ReadString(key, name).trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : defaultValue;
}

bool RegistryStore::ReadBool(const QString& key, const QString& name, bool defaultValue) const
{
    const QString text = ReadString(key, name).trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok) return v != 0;
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    return defaultValue;
}

double RegistryStore::ReadFloat(const QString& key, const QString& name, double defaultValue) const
{
    const QString text = ReadString(key, name).trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(text, &ok);
    if (!ok) v = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
    return ok && std::isfinite(v) ? v : defaultValue;
}

QDateTime RegistryStore::ReadDateTime(const QString& key, const QString& name, const QDateTime& defaultValue) const
{
    const QString text = ReadString(key, name).trimmed();
    if (text.isEmpty()) return defaultValue;
    QDateTime v = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!v.isValid()) v = QDateTime::fromString(text, Qt::ISODate);
    return v.isValid() ? v : defaultValue;
}

void RegistryStore::WriteString(const QString& key, const QString& name, const QString& value)
{
    d->checkWritable();
    d->settings->setValue(d->path(key, name), value);
    d->flush();
}

void RegistryStore::WriteInteger(const QString& key, const QString& name, int value)
{
    WriteString(key, name, QString::number(value));
}

void RegistryStore::WriteBool(const QString& key, const QString& name, bool value)
{
    WriteString(key, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void RegistryStore::WriteFloat(const QString& key, const QString& name, double value)
{
    WriteString(key, name, platform::ShortestDecimalText(value));
}

void RegistryStore::WriteDateTime(const QString& key, const QString& name, const QDateTime& value)
{
    WriteString(key, name, value.isValid() ? value.toString(Qt::ISODateWithMs) : QString());
}

bool RegistryStore::DeleteValue(const QString& key, const QString& name)
{
    d->checkWritable();
    const QString p = d->path(key, name);
    if (!d->settings->contains(p)) return false;
    d->settings->remove(p);
    d->flush();
    return true;
}

bool RegistryStore::DeleteKey(const QString& key)
{
    d->checkWritable();
    if (!KeyExists(key)) return false;
    d->settings->remove(d->group(key));
    d->flush();
    return true;
}

} // namespace platform
