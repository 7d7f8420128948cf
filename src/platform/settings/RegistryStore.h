#pragma once
// The registry of the Windows program, kept as an INI file of this user:
// $VEDARII_CONFIG_DIR/registry.ini when that variable is set (tests), else the XDG
// config folder + "/vedarii/registry.ini". Keys are the registry paths
// ("Software\Norvo\DIR_Uriv"), values are named as there ("Останній: база").
// Keys of HKEY_LOCAL_MACHINE live in a group of their own and are read-only here.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// The program's own key under the current user.
inline constexpr char16_t ProgramRegistryKey[] = u"Software\\Norvo\\DIR_Uriv";

class RegistryStore {
public:
    explicit RegistryStore(RegistryRoot root = RegistryRoot::CurrentUser);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The file all stores of this user share.
    static QString FileName();
    // Where the notice of a damaged file goes; without one it is logged and waits for the
    // next notice set, which is told it at once.
    static void SetDamageNotice(std::function<void(const QString& text)> notice);
    RegistryRoot Root() const;
    bool IsReadOnly() const;

    // A key exists when it or one of its subkeys holds a value.
    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& key, const QString& name) const;
    QStringList GetKeyNames(const QString& key) const;     // direct subkeys
    QStringList GetValueNames(const QString& key) const;

    // Typed reads: Default when the value is missing or does not convert.
    QString ReadString(const QString& key, const QString& name, const QString& defaultValue = QString()) const;
    int ReadInteger(const QString& key, const QString& name, int defaultValue) const;
    // Non-zero integers and "true" read as true.
    bool ReadBool(const QString& key, const QString& name, bool defaultValue) const;
    double ReadFloat(const QString& key, const QString& name, double defaultValue) const;
    QDateTime ReadDateTime(const QString& key, const QString& name, const QDateTime& defaultValue) const;

    // Writes reach the file at once. On a read-only root or a file that cannot be
    // written they raise VedError.
    void WriteString(const QString& key, const QString& name, const QString& value);
    void WriteInteger(const QString& key, const QString& name, int value);
    void WriteBool(const QString& key, const QString& name, bool value);   // 1 or 0
    void WriteFloat(const QString& key, const QString& name, double value);
    void WriteDateTime(const QString& key, const QString& name, const QDateTime& value);
    // False when the value was not there.
    bool DeleteValue(const QString& key, const QString& name);
    // Removes the key with its values and subkeys; false when it was not there.
    bool DeleteKey(const QString& key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
