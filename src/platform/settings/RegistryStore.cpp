#include "platform/settings/RegistryStore.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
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
} // namespace

struct RegistryStore::Private {
    RegistryRoot root;
    QSettings settings;
    Private(RegistryRoot r, const QString& file) : root(r), settings(file, QSettings::IniFormat) {}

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

    void checkWritable() const
    {
        if (root == RegistryRoot::LocalMachine)
            throw VedError(QStringLiteral("Розділ реєстру HKEY_LOCAL_MACHINE доступний лише для читання."));
    }
    void flush()
    {
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw VedError(QStringLiteral("Не вдалося записати настройки до файлу ") + settings.fileName());
    }
};

RegistryStore::RegistryStore(RegistryRoot root) : d(std::make_unique<Private>(root, FileName()))
{
    // Values written by another process since are seen at once.
    d->settings.sync();
}

RegistryStore::~RegistryStore() = default;

QString RegistryStore::FileName()
{
    const QString dir = qEnvironmentVariableIsEmpty("VEDARII_CONFIG_DIR")
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                  + QStringLiteral("/vedarii")
                            : qEnvironmentVariable("VEDARII_CONFIG_DIR");
    return QDir(dir).filePath(QStringLiteral("registry.ini"));
}

RegistryRoot RegistryStore::Root() const { return d->root; }
bool RegistryStore::IsReadOnly() const { return d->root == RegistryRoot::LocalMachine; }

bool RegistryStore::KeyExists(const QString& key) const
{
    d->settings.beginGroup(d->group(key));
    const bool any = !d->settings.allKeys().isEmpty();
    d->settings.endGroup();
    return any;
}

bool RegistryStore::ValueExists(const QString& key, const QString& name) const
{
    return d->settings.contains(d->path(key, name));
}

QStringList RegistryStore::GetKeyNames(const QString& key) const
{
    d->settings.beginGroup(d->group(key));
    const QStringList names = d->settings.childGroups();
    d->settings.endGroup();
    return names;
}

QStringList RegistryStore::GetValueNames(const QString& key) const
{
    d->settings.beginGroup(d->group(key));
    QStringList names = d->settings.childKeys();
    d->settings.endGroup();
    for (QString& n : names) n = registryUnescapeName(n);
    return names;
}

QString RegistryStore::ReadString(const QString& key, const QString& name, const QString& defaultValue) const
{
    const QVariant v = d->settings.value(d->path(key, name));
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
    d->settings.setValue(d->path(key, name), value);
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
    WriteString(key, name, QString::number(value, 'g', 17));
}

void RegistryStore::WriteDateTime(const QString& key, const QString& name, const QDateTime& value)
{
    WriteString(key, name, value.isValid() ? value.toString(Qt::ISODateWithMs) : QString());
}

bool RegistryStore::DeleteValue(const QString& key, const QString& name)
{
    d->checkWritable();
    const QString p = d->path(key, name);
    if (!d->settings.contains(p)) return false;
    d->settings.remove(p);
    d->flush();
    return true;
}

bool RegistryStore::DeleteKey(const QString& key)
{
    d->checkWritable();
    if (!KeyExists(key)) return false;
    d->settings.remove(d->group(key));
    d->flush();
    return true;
}

} // namespace platform
