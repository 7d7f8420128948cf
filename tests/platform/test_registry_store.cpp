// The registry store in the user's config folder and the folder the computer's
// users share.
#include "platform/Error.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::RegistryRoot;
using platform::RegistryStore;

namespace {

// Points an environment variable somewhere for one test and puts it back.
class RegistryEnvScope {
public:
    RegistryEnvScope(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~RegistryEnvScope()
    {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

class RegistryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RegistryEnvScope env{"VEDARII_CONFIG_DIR", QFile::encodeName(dir.path() + QStringLiteral("/config"))};
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
};

TEST_F(RegistryStoreTest, ValuesWithUkrainianNamesSurviveANewStore)
{
    EXPECT_EQ(RegistryStore::FileName(), dir.path() + QStringLiteral("/config/registry.ini"));
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
    {
        RegistryStore reg;
        reg.WriteBool(key, QStringLiteral("База даних: вибір бази"), false);
        reg.WriteInteger(key, QStringLiteral("Останній: база"), 7);
        reg.WriteString(key, QStringLiteral("Шлях, з комою"), QStringLiteral("D:\\Бази\\ved.fdb, друга"));
        reg.WriteFloat(key, QStringLiteral("Дріб"), -0.1);
        reg.WriteDateTime(key, QStringLiteral("Коли"), when);
        reg.WriteString(key, QStringLiteral("a/b\\c%25"), QStringLiteral("скісні"));
        reg.WriteString(key, QStringLiteral("%2F%5C"), QStringLiteral("коди"));
    }
    ASSERT_TRUE(QFileInfo::exists(RegistryStore::FileName()));

    // Read back through the file alone, as another process would.
    QSettings raw(RegistryStore::FileName(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("HKEY_CURRENT_USER/Software/Norvo/DIR_Uriv/Останній: база")).toString(),
              QStringLiteral("7"));

    RegistryStore reg;
    EXPECT_FALSE(reg.ReadBool(key, QStringLiteral("База даних: вибір бази"), true));
    EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("Останній: база"), 0), 7);
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("Шлях, з комою")), QStringLiteral("D:\\Бази\\ved.fdb, друга"));
    EXPECT_DOUBLE_EQ(reg.ReadFloat(key, QStringLiteral("Дріб"), 0), -0.1);
    EXPECT_EQ(reg.ReadDateTime(key, QStringLiteral("Коли"), {}), when);
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("a/b\\c%25")), QStringLiteral("скісні"));
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("%2F%5C")), QStringLiteral("коди"));
    QStringList names = reg.GetValueNames(key);
    names.sort();
    QStringList expected{QStringLiteral("База даних: вибір бази"), QStringLiteral("Останній: база"),
                         QStringLiteral("Шлях, з комою"), QStringLiteral("Дріб"), QStringLiteral("Коли"),
                         QStringLiteral("a/b\\c%25"), QStringLiteral("%2F%5C")};
    expected.sort();
    EXPECT_EQ(names, expected);
    // The same path written with forward slashes names the same key.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Software/Norvo/DIR_Uriv"), QStringLiteral("Останній: база"), 0), 7);
}

TEST_F(RegistryStoreTest, MissingOrUnreadableValuesGiveTheDefault)
{
    RegistryStore reg;
    reg.WriteString(key, QStringLiteral("Текст"), QStringLiteral("не число"));
    reg.WriteString(key, QStringLiteral("П'ять"), QStringLiteral("5"));
    reg.WriteString(key, QStringLiteral("Так"), QStringLiteral("true"));
    struct Case {
        const char16_t* name;
        bool boolean;   // default true
        int integer;    // default -9
    };
    const Case cases[] = {{u"Немає", true, -9}, {u"Текст", true, -9}, {u"П'ять", true, 5}, {u"Так", true, -9}};
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(reg.ReadBool(key, name, true), c.boolean) << name.toStdString();
        EXPECT_EQ(reg.ReadInteger(key, name, -9), c.integer) << name.toStdString();
    }
    EXPECT_FALSE(reg.ReadBool(key, QStringLiteral("Немає"), false));
    reg.WriteString(key, QStringLiteral("Нуль"), QStringLiteral("0"));
    EXPECT_FALSE(reg.ReadBool(key, QStringLiteral("Нуль"), true));
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("Немає"), QStringLiteral("типово")), QStringLiteral("типово"));
    EXPECT_DOUBLE_EQ(reg.ReadFloat(key, QStringLiteral("Текст"), 2.5), 2.5);
    EXPECT_FALSE(reg.ReadDateTime(key, QStringLiteral("Текст"), {}).isValid());
}

TEST_F(RegistryStoreTest, KeysAreListedAndValuesAndKeysDeleted)
{
    RegistryStore reg;
    reg.WriteInteger(key, QStringLiteral("A"), 1);
    reg.WriteInteger(key + QStringLiteral("\\Програми комп'ютера"), QStringLiteral("B"), 2);
    EXPECT_EQ(reg.GetKeyNames(QStringLiteral("Software\\Norvo")), QStringList{QStringLiteral("DIR_Uriv")});
    EXPECT_EQ(reg.GetKeyNames(key), QStringList{QStringLiteral("Програми комп'ютера")});
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Norvo")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Інша")));

    EXPECT_TRUE(reg.ValueExists(key, QStringLiteral("A")));
    EXPECT_TRUE(reg.DeleteValue(key, QStringLiteral("A")));
    EXPECT_FALSE(reg.DeleteValue(key, QStringLiteral("A")));
    EXPECT_FALSE(RegistryStore().ValueExists(key, QStringLiteral("A")));

    EXPECT_TRUE(reg.DeleteKey(key));
    EXPECT_FALSE(reg.KeyExists(key));
    EXPECT_FALSE(reg.DeleteKey(key));
}

TEST_F(RegistryStoreTest, MachineKeysAreSeparateAndReadOnly)
{
    const QString setup = QStringLiteral("SOFTWARE\\Norvo\\DEV_Avo");
    RegistryStore user;
    user.WriteString(setup, QStringLiteral("Setup Directory"), QStringLiteral("/home/user"));
    RegistryStore machine(RegistryRoot::LocalMachine);
    EXPECT_TRUE(machine.IsReadOnly());
    EXPECT_FALSE(machine.ValueExists(setup, QStringLiteral("Setup Directory")));
    EXPECT_EQ(machine.ReadString(setup, QStringLiteral("Setup Directory")), QString());
    EXPECT_THROW(machine.WriteString(setup, QStringLiteral("Setup Directory"), QStringLiteral("x")), VedError);
    EXPECT_THROW(machine.DeleteValue(setup, QStringLiteral("Setup Directory")), VedError);
    {
        QSettings raw(RegistryStore::FileName(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("HKEY_LOCAL_MACHINE/SOFTWARE/Norvo/DEV_Avo/Setup Directory"), QStringLiteral("/opt/ved4"));
    }
    EXPECT_EQ(RegistryStore(RegistryRoot::LocalMachine).ReadString(setup, QStringLiteral("Setup Directory")),
              QStringLiteral("/opt/ved4"));
}

TEST_F(RegistryStoreTest, AFileThatCannotBeWrittenRaises)
{
    // A plain file where the folder should be: nothing can be created beneath it.
    QFile blocker(dir.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RegistryEnvScope env2("VEDARII_CONFIG_DIR", QFile::encodeName(blocker.fileName()));
    RegistryStore reg;
    EXPECT_THROW(reg.WriteInteger(key, QStringLiteral("A"), 1), VedError);
}

mode_t registryModeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(CommonFolders, SharedFolderIsCreatedGroupWritableAndNeverWorldWritable)
{
    QTemporaryDir dir;
    const QString wanted = dir.path() + QStringLiteral("/спільні/vedarii");
    RegistryEnvScope env("VEDARII_COMMON_DIR", QFile::encodeName(wanted));
    const mode_t oldMask = ::umask(022);
    const QString folder = platform::CommonDataFolder();
    ::umask(oldMask);
    EXPECT_EQ(folder, wanted);
    ASSERT_TRUE(QFileInfo(folder).isDir());
    for (const QString& p : {folder, QFileInfo(folder).path()}) {
        const mode_t m = registryModeOf(p);
        EXPECT_EQ(m & 0770, 0770u) << p.toStdString();
        EXPECT_EQ(m & 0007, 0u) << p.toStdString();
        EXPECT_TRUE(m & S_ISGID) << p.toStdString();
    }
    // An existing folder is used as it is.
    EXPECT_EQ(platform::CommonDataFolder(), wanted);
}

TEST(CommonFolders, PasswordFilesAreRestrictedToOwnerAndGroup)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/dir_uriv_db.xml");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(file).constData(), 0666);
    EXPECT_TRUE(platform::RestrictToOwnerAndGroup(file));
    EXPECT_EQ(registryModeOf(file), 0660u);
    EXPECT_FALSE(platform::RestrictToOwnerAndGroup(dir.path() + QStringLiteral("/немає.xml")));
}

} // namespace
