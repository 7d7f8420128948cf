// The registry store in the user's config folder and the folder the computer's
// users share.
#include "platform/Error.h"
#include "support/EnvScope.h"
#include "support/TempDir.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::RegistryRoot;
using platform::RegistryStore;

namespace {

// Points an environment variable somewhere for one test and puts it back.

class RegistryStoreTest : public ::testing::Test {
protected:
    // dir must be declared before env: env's initial value is built from dir.path(), and members
    // are constructed in declaration order. They are destroyed in reverse, so env goes while dir
    // still exists.
    testsupport::TempDir dir;
    testsupport::EnvScope env{"VEDARII_CONFIG_DIR", dir.path() + QStringLiteral("/config")};
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
};

TEST_F(RegistryStoreTest, ValuesWithUkrainianNamesSurviveANewStore)
{
    EXPECT_EQ(RegistryStore::FileName(), dir.path() + QStringLiteral("/config/registry.ini"));
    // The 250 milliseconds matter. QDateTime compares down to the millisecond, so a store that
    // kept whole seconds would fail the equality check below.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 15, 250));
    {
        RegistryStore reg;
        reg.WriteBool(key, QStringLiteral("База даних: вибір бази"), false);
        reg.WriteInteger(key, QStringLiteral("Останній: база"), 7);
        // A bare comma in an INI value makes QSettings read it back as a list, and a backslash
        // starts an escape. This value has both, so it returns whole only if it is quoted and
        // escaped on the way out.
        reg.WriteString(key, QStringLiteral("Шлях, з комою"), QStringLiteral("D:\\Бази\\ved.fdb, друга"));
        reg.WriteFloat(key, QStringLiteral("Дріб"), -0.1);
        reg.WriteDateTime(key, QStringLiteral("Коли"), when);
        // QSettings takes a slash in a key as a group separator, so a value name containing one
        // has to be encoded, or it would turn into nested groups. The "%25" already in the name
        // must come back as those three characters, not as "%".
        reg.WriteString(key, QStringLiteral("a/b\\c%25"), QStringLiteral("скісні"));
        // This name looks like percent codes for a slash and a backslash. If the percent sign
        // itself were not encoded when writing, decoding would return "/\" in its place.
        reg.WriteString(key, QStringLiteral("%2F%5C"), QStringLiteral("коди"));
    }
    ASSERT_TRUE(QFileInfo::exists(RegistryStore::FileName()));

    // Read back through the file alone, as another process would.
    QSettings raw(RegistryStore::FileName(), QSettings::IniFormat);
    // Fixes the layout in the file: the root's name is the outermost group, the key's backslashes
    // become group levels, and an integer is readable as plain text.
    EXPECT_EQ(raw.value(QStringLiteral("HKEY_CURRENT_USER/Software/Norvo/DIR_Uriv/Останній: база")).toString(),
              QStringLiteral("7"));

    // The defaults passed below differ from what was written (true against false, 0 against 7), so
    // a value that was lost cannot pass as one that was read.
    RegistryStore reg;
    EXPECT_FALSE(reg.ReadBool(key, QStringLiteral("База даних: вибір бази"), true));
    EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("Останній: база"), 0), 7);
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("Шлях, з комою")), QStringLiteral("D:\\Бази\\ved.fdb, друга"));
    EXPECT_DOUBLE_EQ(reg.ReadFloat(key, QStringLiteral("Дріб"), 0), -0.1);
    EXPECT_EQ(reg.ReadDateTime(key, QStringLiteral("Коли"), {}), when);
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("a/b\\c%25")), QStringLiteral("скісні"));
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("%2F%5C")), QStringLiteral("коди"));
    // The order of the names is not part of what is checked, so both lists are sorted before
    // comparing. The names must come back decoded, exactly as they were given to the writes.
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
    // Each row is read with the defaults true and -9. "П'ять" holds "5" and gives 5; "Так" holds
    // the word "true", which is no integer, so it gives -9; "Немає" was never written. The boolean
    // column is true throughout, so the checks after the loop have to show that false can come
    // back too.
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
    // With the default turned to false, a missing value gives false, so the true results above
    // were not a fixed answer.
    EXPECT_FALSE(reg.ReadBool(key, QStringLiteral("Немає"), false));
    // A stored "0" is a real false and wins over the default true.
    reg.WriteString(key, QStringLiteral("Нуль"), QStringLiteral("0"));
    EXPECT_FALSE(reg.ReadBool(key, QStringLiteral("Нуль"), true));
    EXPECT_EQ(reg.ReadString(key, QStringLiteral("Немає"), QStringLiteral("типово")), QStringLiteral("типово"));
    EXPECT_DOUBLE_EQ(reg.ReadFloat(key, QStringLiteral("Текст"), 2.5), 2.5);
    // The default here is an invalid QDateTime, and text that is no date must hand that back
    // rather than some date made up from it.
    EXPECT_FALSE(reg.ReadDateTime(key, QStringLiteral("Текст"), {}).isValid());
}

TEST_F(RegistryStoreTest, KeysAreListedAndValuesAndKeysDeleted)
{
    RegistryStore reg;
    reg.WriteInteger(key, QStringLiteral("A"), 1);
    // Puts a subkey under a key that also holds a value of its own. GetKeyNames must then list
    // direct subkeys alone: DIR_Uriv once for its parent, and for the key itself the subkey but
    // not the value "A".
    reg.WriteInteger(key + QStringLiteral("\\Програми комп'ютера"), QStringLiteral("B"), 2);
    EXPECT_EQ(reg.GetKeyNames(QStringLiteral("Software\\Norvo")), QStringList{QStringLiteral("DIR_Uriv")});
    EXPECT_EQ(reg.GetKeyNames(key), QStringList{QStringLiteral("Програми комп'ютера")});
    // This key has no value of its own, just a subkey beneath it, and that is enough for it to
    // exist.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Norvo")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Інша")));

    EXPECT_TRUE(reg.ValueExists(key, QStringLiteral("A")));
    EXPECT_TRUE(reg.DeleteValue(key, QStringLiteral("A")));
    // The result tells whether there was something to delete, so a repeated call gives false and
    // does not throw. The line after it checks through a new store that the deletion is not
    // confined to this object.
    EXPECT_FALSE(reg.DeleteValue(key, QStringLiteral("A")));
    EXPECT_FALSE(RegistryStore().ValueExists(key, QStringLiteral("A")));

    // Deleting a key takes its subkeys along. A key with a subkey left would still exist, as shown
    // above for the parent, so KeyExists giving false means the nested key holding "B" is gone
    // too.
    EXPECT_TRUE(reg.DeleteKey(key));
    EXPECT_FALSE(reg.KeyExists(key));
    EXPECT_FALSE(reg.DeleteKey(key));
}

TEST_F(RegistryStoreTest, MachineKeysAreSeparateAndReadOnly)
{
    const QString setup = QStringLiteral("SOFTWARE\\Norvo\\DEV_Avo");
    RegistryStore user;
    // The same path and name are written under the user's root first, so the machine store would
    // find this value if the two roots were mixed up.
    user.WriteString(setup, QStringLiteral("Setup Directory"), QStringLiteral("/home/user"));
    RegistryStore machine(RegistryRoot::LocalMachine);
    EXPECT_TRUE(machine.IsReadOnly());
    EXPECT_FALSE(machine.ValueExists(setup, QStringLiteral("Setup Directory")));
    EXPECT_EQ(machine.ReadString(setup, QStringLiteral("Setup Directory")), QString());
    EXPECT_THROW(machine.WriteString(setup, QStringLiteral("Setup Directory"), QStringLiteral("x")), VedError);
    // The value does not exist under this root, yet the call throws instead of returning false: a
    // read-only store refuses a change whether or not there is anything to change.
    EXPECT_THROW(machine.DeleteValue(setup, QStringLiteral("Setup Directory")), VedError);
    {
        QSettings raw(RegistryStore::FileName(), QSettings::IniFormat);
        // The store refuses to write machine keys, so the value is put into the file through
        // QSettings. Its destructor at the end of the block writes the file out before the next
        // store is opened.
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
    testsupport::EnvScope env2("VEDARII_CONFIG_DIR", blocker.fileName());
    // Opening a store on an unusable folder must not throw, since this line stands outside the
    // EXPECT_THROW. The error belongs to the first write.
    RegistryStore reg;
    EXPECT_THROW(reg.WriteInteger(key, QStringLiteral("A"), 1), VedError);
}

// --- a damaged file ---------------------------------------------------------------

// Collects the notices of damaged files for one test.
class RegistryNotices {
public:
    RegistryNotices()
    {
        // Setting the receiver can call it at once, when damage found earlier is still waiting to
        // be told. That works here because texts is already constructed when the constructor's
        // body runs. The lambda keeps a pointer to this object, so the object has to stay where it
        // is.
        RegistryStore::SetDamageNotice([this](const QString& text) { texts << text; });
    }
    // The receiver points into this object, so it is taken away before texts is destroyed; a later
    // store would otherwise call into a dead object.
    ~RegistryNotices() { RegistryStore::SetDamageNotice(nullptr); }
    QStringList texts;
};

// A file that cannot be opened and an empty one both give an empty array, so a caller that needs
// real content has to check for it.
QByteArray registryRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because a failing ASSERT_TRUE leaves the function with a bare return. The calling
// test goes on after such a failure, although it is marked as failed.
void registryWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The files kept aside beside the settings file.
QStringList registryAside(const QString& file)
{
    const QFileInfo info(file);
    // Gives bare names without the folder, sorted by name; a caller that opens one has to put the
    // folder in front.
    return QDir(info.path()).entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files, QDir::Name);
}

// Keeps files from being created in a folder while it lives: by the folder's permissions,
// or where those bind no one (the superuser) by the immutable flag where the file system
// offers it. locked() is false when neither holds.
class RegistryFolderLock {
public:
    // Tries the permissions first and tests them by really creating a file, since the superuser
    // passes mode 0555. The immutable flag is the second try. If a file can still be created,
    // release() puts the folder back, and locked() then gives false.
    explicit RegistryFolderLock(const QString& folder) : m_path(QFile::encodeName(folder))
    {
        ::chmod(m_path.constData(), 0555);
        if (cannotCreate()) return;
        m_flagSet = setImmutable(true);
        if (!cannotCreate()) release();
    }
    ~RegistryFolderLock() { release(); }
    // A copy's destructor would open the folder while the first object still counted on the lock.
    RegistryFolderLock(const RegistryFolderLock&) = delete;
    RegistryFolderLock& operator=(const RegistryFolderLock&) = delete;
    bool locked() const { return !m_released; }
    void release()
    {
        // release() may be called by the constructor or by a test and then again by the
        // destructor; the later calls do nothing.
        if (m_released) return;
        // The flag has to go before the permissions are changed, because Linux refuses chmod on an
        // immutable folder.
        if (m_flagSet) setImmutable(false);
        ::chmod(m_path.constData(), 0755);
        m_released = true;
    }

private:
    bool cannotCreate() const
    {
        // Opening for writing creates the file, so a failure means the folder is closed to new
        // files. A probe that did get made is removed again, to leave the folder as it was.
        QFile probe(QFile::decodeName(m_path) + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly)) return true;
        probe.remove();
        return false;
    }
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        // The present flags are read first so that one bit is changed and the others are kept. A
        // file system without such flags fails the ioctl, and the result is false.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QByteArray m_path;
    bool m_flagSet = false;
    // Also true when no lock could be had, since the constructor then calls release() itself.
    bool m_released = false;
};

TEST_F(RegistryStoreTest, ADamagedFileIsKeptAsideAndAFreshOneTakesWhatCouldBeRead)
{
    // A sound file of this program, then damaged in the ways a crash or a disk leaves it.
    {
        RegistryStore reg;
        reg.WriteInteger(key, QStringLiteral("Останній: база"), 7);
        reg.WriteString(key, QStringLiteral("Шлях"), QStringLiteral("D:\\Бази\\ved.fdb"));
    }
    const QByteArray sound = registryRead(RegistryStore::FileName());
    ASSERT_FALSE(sound.isEmpty());
    QByteArray garbage;
    // Gives the same bytes on every run: 7, 158, 53 and so on. As 151 is odd, 256 steps pass
    // through every byte value once, so the 512 bytes hold each value twice, zero and line breaks
    // included.
    for (int i = 0; i < 512; ++i) garbage.append(char((i * 151 + 7) % 256));
    // Each of the four letters takes two bytes in UTF-8, so left(3) in the table below ends
    // halfway through the second one.
    const QByteArray utf8 = QStringLiteral("Шлях").toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        bool keepsValues;   // the sound part can still be read
    };
    // The last row gives its length, 25, because the text has a zero byte inside and would
    // otherwise end there; the count runs up to the "b" after the zero. In the fourth row the
    // broken line comes before the sound part, so reading has to carry on past it.
    const Case cases[] = {
        {"binary garbage", garbage, false},
        {"cut in a section header", sound + "\n[HKEY_LOCAL_MACHINE/SOFT", true},
        {"cut inside a letter", sound + "[HKEY_CURRENT_USER]\nx=" + utf8.left(3), true},
        {"a line QSettings cannot parse", "[Незакритий розділ\n" + sound, true},
        {"zero bytes in a value", sound + QByteArray("[HKEY_CURRENT_USER]\nz=a\0b\n", 25), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the files kept aside by the previous case as well, so that the count of one
        // below belongs to this case.
        QDir(dir.path() + QStringLiteral("/config")).removeRecursively();
        const QString file = RegistryStore::FileName();
        registryWrite(file, c.bytes);
        // The receiver must be in place before the store is opened, because opening is what finds
        // the damage and reports it.
        RegistryNotices notices;
        {
            RegistryStore reg;
            ASSERT_EQ(notices.texts.size(), 1);
            const QString& text = notices.texts.first();
            EXPECT_TRUE(text.contains(QStringLiteral("пошкоджено"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
            const QStringList aside = registryAside(file);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(text.contains(aside.first())) << text.toStdString();
            // The damaged file is kept byte for byte.
            EXPECT_EQ(registryRead(QFileInfo(file).path() + u'/' + aside.first()), c.bytes);
            // The fresh file takes over what could be read: 7 from the sound part, or the default
            // -1 when the content was garbage throughout.
            EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("Останній: база"), -1), c.keepsValues ? 7 : -1);
            // Writing works again.
            EXPECT_NO_THROW(reg.WriteBool(key, QStringLiteral("База даних: вибір бази"), false));
        }
        // Opened while the receiver still listens, so a second notice would show that the fresh
        // file was itself taken for damaged.
        RegistryStore again;
        EXPECT_EQ(notices.texts.size(), 1) << "the fresh file is sound";
        EXPECT_FALSE(again.ReadBool(key, QStringLiteral("База даних: вибір бази"), true));
        if (c.keepsValues) {
            EXPECT_EQ(again.ReadInteger(key, QStringLiteral("Останній: база"), -1), 7);
            EXPECT_EQ(again.ReadString(key, QStringLiteral("Шлях")), QStringLiteral("D:\\Бази\\ved.fdb"));
        }
    }
}

TEST_F(RegistryStoreTest, AFileDamagedWhileAStoreIsOpenIsKeptAsideBeforeTheWrite)
{
    RegistryNotices notices;
    RegistryStore reg;
    reg.WriteInteger(key, QStringLiteral("A"), 1);
    // Replaces the file behind the open store, which read it when it was sound. The damage can
    // therefore be found no earlier than the write that follows.
    registryWrite(RegistryStore::FileName(), "[Незакритий\n\x01\x02");
    EXPECT_NO_THROW(reg.WriteInteger(key, QStringLiteral("B"), 2));
    EXPECT_EQ(notices.texts.size(), 1);
    EXPECT_EQ(registryAside(RegistryStore::FileName()).size(), 1);
    EXPECT_EQ(RegistryStore().ReadInteger(key, QStringLiteral("B"), 0), 2);
}

TEST_F(RegistryStoreTest, AFolderThatCannotBeWrittenIsBlamedOnWriting)
{
    const QString folder = dir.path() + QStringLiteral("/config");
    RegistryNotices notices;
    {
        // The file has to be made while the folder is still open to writing; the lock comes after
        // this block.
        RegistryStore reg;
        reg.WriteInteger(key, QStringLiteral("A"), 1);
    }
    RegistryFolderLock lock(folder);
    // Failing a lock, the process table stands for a folder nobody writes to.
    testsupport::EnvScope env2("VEDARII_CONFIG_DIR", lock.locked() ? folder : QStringLiteral("/proc/self"));
    RegistryStore reg;
    // A folder closed to writing can still be read. The check is tied to the lock because the
    // folder used without it does not hold the value.
    if (lock.locked()) EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("A"), 0), 1);
    try {
        reg.WriteInteger(key, QStringLiteral("B"), 2);
        ADD_FAILURE() << "no exception";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не вдалося записати настройки до файлу"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(RegistryStore::FileName())) << e.text().toStdString();
        // A failed write and a damaged file are different troubles with different messages: the
        // file here is sound, so neither the error nor a notice may call it damaged.
        EXPECT_FALSE(e.text().contains(QStringLiteral("пошкоджено"))) << e.text().toStdString();
    }
    EXPECT_TRUE(notices.texts.isEmpty());
}

TEST_F(RegistryStoreTest, ADamagedFileThatCannotBeKeptAsideIsNeitherLostNorOverwritten)
{
    const QString folder = dir.path() + QStringLiteral("/config");
    // The readable entry comes before the broken line, with its groups joined by backslashes as
    // QSettings writes them in an INI file. That is why A can still be read as 5 below.
    const QByteArray damaged = "[HKEY_CURRENT_USER]\nSoftware\\Norvo\\DIR_Uriv\\A=5\n[Незакритий\n";
    registryWrite(RegistryStore::FileName(), damaged);
    // The lock follows the writing of the file, which it would otherwise prevent. It stops new
    // files, and so the copy kept aside, but it does not stop a write into the file that is
    // already there.
    RegistryFolderLock lock(folder);
    if (!lock.locked()) GTEST_SKIP() << "no way here to keep files from being created in a folder";
    RegistryNotices notices;
    {
        RegistryStore reg;
        ASSERT_EQ(notices.texts.size(), 1);
        EXPECT_TRUE(notices.texts.first().contains(QStringLiteral("пошкоджено"))) << notices.texts.first().toStdString();
        EXPECT_TRUE(notices.texts.first().contains(RegistryStore::FileName())) << notices.texts.first().toStdString();
        EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("A"), 0), 5);
        try {
            // With no copy kept aside, writing would destroy the one damaged original, so the
            // write has to fail, and the error names the damage as the cause.
            reg.WriteInteger(key, QStringLiteral("B"), 2);
            ADD_FAILURE() << "no exception";
        } catch (const VedError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("пошкоджено"))) << e.text().toStdString();
        }
    }
    RegistryStore again;
    EXPECT_EQ(notices.texts.size(), 1) << "told once";
    lock.release();
    // The folder's lock does not protect the content of an existing file, so equal bytes here show
    // that the store itself left the file alone.
    EXPECT_EQ(registryRead(RegistryStore::FileName()), damaged);
    EXPECT_TRUE(registryAside(RegistryStore::FileName()).isEmpty());
}

TEST_F(RegistryStoreTest, ADamagedFileReadBeforeTheNoticeIsSetIsToldOnceItIs)
{
    // The application reads its looks before the program says where notices go (what an
    // earlier test left waiting is taken first).
    RegistryStore::SetDamageNotice([](const QString&) {});
    // With no receiver set, the damage found by the store below has nobody to be told to and has
    // to wait.
    RegistryStore::SetDamageNotice(nullptr);
    registryWrite(RegistryStore::FileName(), "[HKEY_CURRENT_USER]\nSoftware\\Norvo\\DIR_Uriv\\A=5\n[Незакритий\n");
    {
        RegistryStore reg;
        EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("A"), 0), 5);
    }
    RegistryNotices notices;
    // The text arrived while the receiver was being set; no store was opened after that.
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts.first().contains(QStringLiteral("пошкоджено"))) << notices.texts.first().toStdString();
    EXPECT_TRUE(notices.texts.first().contains(RegistryStore::FileName())) << notices.texts.first().toStdString();
    // A second receiver gets nothing, because the waiting notice was used up by the first.
    RegistryNotices later;
    EXPECT_TRUE(later.texts.isEmpty()) << "told once";
}

// Keeps the setuid, setgid and sticky bits along with the permissions, since the setgid bit is
// checked below. If stat fails, the zeroed struct gives mode 0, which fails the checks made on it.
mode_t registryModeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(CommonFolders, SharedFolderIsCreatedGroupWritableAndNeverWorldWritable)
{
    testsupport::TempDir dir;
    // Neither of the two last levels exists yet, so the loop below can check the modes of both the
    // folder and the parent made along with it.
    const QString wanted = dir.path() + QStringLiteral("/спільні/vedarii");
    testsupport::EnvScope env("VEDARII_COMMON_DIR", wanted);
    // Under this mask a plain mkdir with 0777 would give 0755, without the group's right to write.
    // Finding 0770 below shows that the mode does not depend on the mask. The mask belongs to the
    // whole process, so it is put back before any check can end the test.
    const mode_t oldMask = ::umask(022);
    const QString folder = platform::CommonDataFolder();
    ::umask(oldMask);
    EXPECT_EQ(folder, wanted);
    ASSERT_TRUE(QFileInfo(folder).isDir());
    for (const QString& p : {folder, QFileInfo(folder).path()}) {
        const mode_t m = registryModeOf(p);
        EXPECT_EQ(m & 0770, 0770u) << p.toStdString();
        EXPECT_EQ(m & 0007, 0u) << p.toStdString();
        // The setgid bit makes new files in the folder take the folder's group instead of their
        // maker's, which is what lets the users share them.
        EXPECT_TRUE(m & S_ISGID) << p.toStdString();
    }
    // An existing folder is used as it is.
    EXPECT_EQ(platform::CommonDataFolder(), wanted);
}

TEST(CommonFolders, PasswordFilesAreRestrictedToOwnerAndGroup)
{
    testsupport::TempDir dir;
    const QString file = dir.path() + QStringLiteral("/dir_uriv_db.xml");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(file).constData(), 0666);
    EXPECT_TRUE(platform::RestrictToOwnerAndGroup(file));
    EXPECT_EQ(registryModeOf(file), 0660u);
    // A missing file is reported by the result, not by an exception.
    EXPECT_FALSE(platform::RestrictToOwnerAndGroup(dir.path() + QStringLiteral("/немає.xml")));
}

} // namespace

// Without VEDARII_COMMON_DIR the shared folder serves only when it is there already: the
// program never makes it (run as root it would put every home's list of databases in one
// place); otherwise the user's own data folder does.
TEST(CommonFolders, TheSharedFolderIsUsedWhenMadeNeverMadeByTheProgram)
{
    testsupport::TempDir dir;
    testsupport::EnvScope env("VEDARII_COMMON_DIR", QString());
    // An empty variable is not the same as an absent one, and the absent one is the case wanted
    // here. The scope above remains responsible for the variable after the test.
    qunsetenv("VEDARII_COMMON_DIR");
    const QString shared = dir.path() + QStringLiteral("/var/lib/vedarii");
    const QString data = dir.path() + QStringLiteral("/home/.local/share");
    // The two arguments are treated differently: the shared path is used exactly as given, while
    // "/vedarii" is added to the data path and that folder is created.
    EXPECT_EQ(platform::CommonDataFolder(shared, data), data + QStringLiteral("/vedarii"));
    EXPECT_FALSE(QFileInfo::exists(shared));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/vedarii")).isDir());
    ASSERT_TRUE(QDir().mkpath(shared));
    // The same call now gives the other folder, so the choice depends on what exists at the time
    // of the call and is not remembered from the first one.
    EXPECT_EQ(platform::CommonDataFolder(shared, data), shared);
}
