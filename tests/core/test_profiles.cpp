// Database profiles: the profile file with its backup copy, the dialog's choices and
// the start-up's version check, over real files and a real embedded database.
#include "core/controls/CutTextTips.h"
#include "core/session/DBaseForm.h"
#include "core/session/Profiles.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Scrambler.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "exchange/manager/ManagerRegistration.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"
#include "platform/settings/RegistryStore.h"
#include "platform/Error.h"
#include "support/EnvScope.h"
#include "support/TestDb.h"
#include "support/UnansweringEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include "core/startup/VedApplication.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Every test gets its own shared folder, registry file and program folder.
class ProfileEnvironment : public ::testing::Test {
protected:
    // The registered service manager belongs to the process, not to the fixture, so it is replaced
    // by an empty one after each test. EmbeddedWithoutDatabasesEndsTheProgram relies on this: a
    // manager left over from an earlier test would change what its start does.
    void TearDown() override
    {
        core::RegisterServiceManager({});
        // A test that ends the program leaves no ended program to the next one.
        TVedApplication::ResetTerminated();
    }
    void useEmbeddedServer() { env.useEmbeddedServer(); }
    // Posts the new record and leaves it current, so a caller can go straight on with edit() to
    // change the alias or add server fields. The table must already be active, which LoadProfiles
    // sees to. No key is set here; the key is given elsewhere, and two lists read from one file
    // give their next records the same one.
    void addProfile(data::MemDataSet& ds, const QString& name, const QString& password = QString())
    {
        ds.append();
        ds.setValue(QStringLiteral("Name"), name);
        ds.setValue(QStringLiteral("Alias"), QStringLiteral("DIR_URIV5"));
        ds.setValue(QStringLiteral("ServerPassword"), password);
        ds.post();
    }

    // Declared before the recorder, so the environment is built first and torn down last.
    testsupport::ProgramEnvironment env;
    // Collects the messages the code under test shows and replies to its questions with what
    // answer() was given beforehand. A test that expects a question therefore has to call answer()
    // before the step that asks it.
    testsupport::MessageRecorder messages;
};

TEST_F(ProfileEnvironment, SavedProfilesComeBackAndPasswordsAreNotStoredPlain)
{
    data::MemDataSet ds;
    // There is no profile file yet. The load still has to give an active, empty table, because the
    // appends below need an open one.
    core::LoadProfiles(ds);
    EXPECT_TRUE(ds.isActive());
    EXPECT_TRUE(ds.isEmpty());
    addProfile(ds, QStringLiteral("Основна база"), QStringLiteral("секрет-pass"));
    addProfile(ds, QStringLiteral("Друга"));
    ASSERT_TRUE(core::SaveProfiles(ds));

    QFile f(core::ProfileFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(60).constData();
    EXPECT_TRUE(xml.contains("UTF-8"));
    EXPECT_FALSE(xml.contains("secret")) << "password written in plain text";
    // The file is UTF-8, so a password written as it is would show up as exactly these bytes.
    EXPECT_FALSE(xml.contains(QStringLiteral("секрет").toUtf8()));
    // The file carries server passwords, so other users of the computer may neither read nor write
    // it.
    EXPECT_FALSE(f.permissions() & (QFile::ReadOther | QFile::WriteOther));

    data::MemDataSet back;
    core::LoadProfiles(back);
    ASSERT_EQ(back.recordCount(), 2);
    ASSERT_TRUE(back.locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
    // What the file holds scrambled is readable again in the loaded table: callers of LoadProfiles
    // see the plain password.
    EXPECT_EQ(back.asString(QStringLiteral("ServerPassword")), QStringLiteral("секрет-pass"));
    EXPECT_TRUE(QFile::exists(core::ProfileBackupFile()));
}

TEST_F(ProfileEnvironment, NamesPathsAndSettingsOutsideTheDatabasesCodePageComeBackExactly)
{
    // The file is UTF-8: it keeps what WIN1251 cannot.
    const QString name = QStringLiteral("База 😀 日本 „Ґ“ — № €");
    const QString alias = QStringLiteral("/дані/日本/бази 😀/ved.fdb");
    const QString login = QStringLiteral("Адмін✓");
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    addProfile(ds, name, QStringLiteral("пароль „€“"));
    // The record addProfile posted is still current, so this edits that same profile.
    ds.edit();
    ds.setValue(QStringLiteral("Alias"), alias);
    ds.setValue(QStringLiteral("ServerLogin"), login);
    ds.post();
    {
        // The settings text lives in the record's Ini field. WriteString changes the ini object,
        // and UpdateFile puts the text into the current record; without it SaveProfiles would have
        // nothing of the setting to write.
        TDBMemIniFile ini(&ds, QStringLiteral("Ini"));
        ini.WriteString(QStringLiteral("Останні значення"), QStringLiteral("Пошук 😀"), QStringLiteral("текст 日 ✓"));
        ini.UpdateFile();
    }
    ASSERT_TRUE(core::SaveProfiles(ds)) << messages.texts().join(u'\n').toStdString();

    data::MemDataSet back;
    core::LoadProfiles(back);
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_EQ(back.asString(QStringLiteral("Name")), name);
    EXPECT_EQ(back.asString(QStringLiteral("Alias")), alias);
    EXPECT_EQ(back.asString(QStringLiteral("ServerLogin")), login);
    EXPECT_EQ(back.asString(QStringLiteral("ServerPassword")), QStringLiteral("пароль „€“"));
    TDBMemIniFile ini(&back, QStringLiteral("Ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Останні значення"), QStringLiteral("Пошук 😀"), {}), QStringLiteral("текст 日 ✓"));
    // Neither the save nor the load may warn about characters: everything here fits the file's
    // encoding, though not the database's code page.
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ProfileEnvironment, AServerPasswordTheScramblerCannotKeepIsRefusedAndTheFileStays)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    // A first password the scrambler can keep gives the file a good state, against which the
    // refused save is compared later.
    addProfile(ds, QStringLiteral("Основна"), QStringLiteral("старий"));
    ASSERT_TRUE(core::SaveProfiles(ds));
    QFile file(core::ProfileFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed here because the same QFile object is opened again after the refused save, and
    // opening an open QFile fails.
    file.close();

    ASSERT_TRUE(ds.locate(QStringLiteral("Name"), QStringLiteral("Основна")));
    ds.edit();
    // Only the emoji is beyond the scrambler; the Cyrillic before it is fine. The expected message
    // accordingly names the profile and just that one character, not the whole password.
    ds.setValue(QStringLiteral("ServerPassword"), QStringLiteral("новий😀"));
    ds.post();
    // A second profile with nothing wrong in it. The save is all or nothing, so this one must not
    // reach the file either.
    addProfile(ds, QStringLiteral("Друга"));
    EXPECT_FALSE(core::SaveProfiles(ds));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Помилка при збереженні профілів баз.\r\n")
                          + db::unrepresentableText(QStringLiteral("Пароль сервера у профілі «Основна»"), QStringLiteral("😀"))});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: a refused save leaves the file as it was, not merely readable.
    EXPECT_EQ(file.readAll(), before);

    data::MemDataSet back;
    core::LoadProfiles(back);
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_EQ(back.asString(QStringLiteral("ServerPassword")), QStringLiteral("старий"));
}

// Three writers of the one profile file, each holding the list as it read it: the program
// that runs (a setting of its profile changed, a profile added), the database manager (a new
// password of its server, read later), another program's profile dialog (a profile added
// under the key the first one gave its own, a profile deleted). Each writes what it changed
// over what the file holds when it writes, in any order: nothing one wrote is undone by
// another, and the two new profiles keep both.
TEST_F(ProfileEnvironment, EachWriterOfTheProfilesPutsInOnlyWhatItChangedOverWhatTheFileHolds)
{
    const QString section = QStringLiteral("База даних");
    const QString passwordKey = QStringLiteral("Сервер Interbase: пароль");
    const QString last = QStringLiteral("Останні значення");
    // The ini object is given a table and a field name, not a record, so the table has to stand on
    // the wanted profile before the object is made and loaded. Moving the table is part of what
    // this helper does.
    const auto iniOf = [](data::MemDataSet& ds, const QString& name) {
        EXPECT_TRUE(ds.locate(QStringLiteral("Name"), name)) << name.toStdString();
        auto ini = std::make_unique<TDBMemIniFile>(&ds, QStringLiteral("Ini"));
        ini->LoadFromField();
        return ini;
    };
    {
        data::MemDataSet ds;
        core::LoadProfiles(ds);
        addProfile(ds, QStringLiteral("Основна база"), QStringLiteral("OldPass1"));
        ds.edit();
        ds.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
        ds.post();
        auto ini = iniOf(ds, QStringLiteral("Основна база"));
        // The password is kept in two places: the ServerPassword field and, scrambled, an entry in
        // the settings text. A password change has to reach both, and both are checked at the end.
        ini->WriteString(section, passwordKey, core::ScrambleToHex(QStringLiteral("OldPass1"), core::ServerCredentialsKey));
        ini->WriteString(last, QStringLiteral("Останній: період"), QStringLiteral("1"));
        ini->UpdateFile();
        // This profile has no login and an empty password, so the password replacement below must
        // pass it by. It is also the one the dialog deletes.
        addProfile(ds, QStringLiteral("Стара"));
        ASSERT_TRUE(core::SaveProfiles(ds));
    }
    // The program that runs and the other program's dialog read the list first.
    data::MemDataSet program, dialog;
    // Both lists are read from the same file before anyone changes it. From here on each is out of
    // date as soon as another writer saves, which is the situation the merge has to cope with.
    core::LoadProfiles(program);
    core::LoadProfiles(dialog);
    {
        auto ini = iniOf(program, QStringLiteral("Основна база"));
        // With this on, each WriteString reaches the field at once; there is no UpdateFile call in
        // this block to do it.
        ini->SetAutoUpdate(true);   // as the session's profile settings write through
        ini->WriteString(last, QStringLiteral("Останній: період"), QStringLiteral("2"));
        ini->WriteString(last, QStringLiteral("Останній: користувач"), QStringLiteral("7"));
    }
    addProfile(program, QStringLiteral("Нова програми"));
    addProfile(dialog, QStringLiteral("Нова діалогу"));
    // Makes sure the clash really exists: each list gave its own new profile the next free key,
    // and as both started from the same file the two keys are equal. If they differed, the later
    // checks on the keys would prove nothing.
    ASSERT_EQ(program.asInteger(QStringLiteral("Key")), dialog.asInteger(QStringLiteral("Key")));
    ASSERT_TRUE(dialog.locate(QStringLiteral("Name"), QStringLiteral("Стара")));
    // The deletion is known only to the dialog's list; the program's list still holds this profile
    // when it saves later, and must not bring it back.
    dialog.remove();
    // The manager changes its server's password, then the dialog saves, then the program ends.
    EXPECT_EQ(core::ReplaceServerPasswordInProfiles(QStringLiteral("SYSDBA"), QStringLiteral("OldPass1"),
                                                    QStringLiteral("NewPass1")),
              1);
    // The dialog's list still says OldPass1. Since the dialog did not change that field, its save
    // has to leave the manager's NewPass1 standing.
    ASSERT_TRUE(core::SaveProfiles(dialog));
    ASSERT_TRUE(core::SaveProfiles(program)) << messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();

    data::MemDataSet file;
    core::LoadProfiles(file);
    QStringList names;
    for (file.first(); !file.eof(); file.next()) names << file.asString(QStringLiteral("Name"));
    // The surviving old profile comes first, then the new ones in the order in which their writers
    // saved: the dialog, then the program.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Основна база"), QStringLiteral("Нова діалогу"),
                                  QStringLiteral("Нова програми")}));
    ASSERT_TRUE(file.locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
    EXPECT_EQ(file.asString(QStringLiteral("ServerPassword")), QStringLiteral("NewPass1"));
    {
        auto ini = iniOf(file, QStringLiteral("Основна база"));
        // This entry comes from the manager and the two below from the program, yet all three
        // share one settings text. They can only survive together if the text is merged entry by
        // entry; taking the whole field from the last writer would bring OldPass1 back.
        EXPECT_EQ(core::UnscrambleHex(ini->ReadString(section, passwordKey, QString()), core::ServerCredentialsKey),
                  QStringLiteral("NewPass1"));
        EXPECT_EQ(ini->ReadString(last, QStringLiteral("Останній: період"), QString()), QStringLiteral("2"));
        EXPECT_EQ(ini->ReadString(last, QStringLiteral("Останній: користувач"), QString()), QStringLiteral("7"));
    }
    // The program's new profile took the next key, in the program's list too.
    ASSERT_TRUE(file.locate(QStringLiteral("Name"), QStringLiteral("Нова програми")));
    const int programsKey = file.asInteger(QStringLiteral("Key"));
    ASSERT_TRUE(file.locate(QStringLiteral("Name"), QStringLiteral("Нова діалогу")));
    // Of two profiles that arrived with one key, the one saved first keeps it and the later one is
    // given another.
    EXPECT_NE(file.asInteger(QStringLiteral("Key")), programsKey);
    ASSERT_TRUE(program.locate(QStringLiteral("Name"), QStringLiteral("Нова програми")));
    // The save also writes the new key back into the caller's table. Without that, the program's
    // next change would be matched with the dialog's profile, which holds the old key.
    EXPECT_EQ(program.asInteger(QStringLiteral("Key")), programsKey);

    // Saved again with nothing changed, the program changes nothing; what it changes then
    // is its own profile's, found by the key it now has.
    QFile stored(core::ProfileFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    ASSERT_TRUE(core::SaveProfiles(program));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // A save without changes has to reproduce the same bytes, so it may neither reorder the
    // profiles nor add the program's own profile a second time.
    EXPECT_EQ(stored.readAll(), before);
    stored.close();
    ASSERT_TRUE(program.locate(QStringLiteral("Name"), QStringLiteral("Нова програми")));
    program.edit();
    program.setValue(QStringLiteral("Alias"), QStringLiteral("DB3"));
    program.post();
    ASSERT_TRUE(core::SaveProfiles(program));
    core::LoadProfiles(file);
    ASSERT_TRUE(file.locate(QStringLiteral("Name"), QStringLiteral("Нова програми")));
    EXPECT_EQ(file.asString(QStringLiteral("Alias")), QStringLiteral("DB3"));
    ASSERT_TRUE(file.locate(QStringLiteral("Name"), QStringLiteral("Нова діалогу")));
    // The dialog's profile still has the alias addProfile gave it. Had the program's list kept the
    // shared key, DB3 would have landed here.
    EXPECT_EQ(file.asString(QStringLiteral("Alias")), QStringLiteral("DIR_URIV5"));
}

// One writer at a time: a save waits while another program holds the file, then writes.
TEST_F(ProfileEnvironment, ASaveWaitsForTheWriterThatHoldsTheFile)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    addProfile(ds, QStringLiteral("Перша"));
    ASSERT_TRUE(core::SaveProfiles(ds));
    addProfile(ds, QStringLiteral("Друга"));
    // The name must be the one SaveProfiles locks: the profile file's path with .lock added. With
    // another name the save would not wait, and the check on the elapsed time would fail.
    auto held = std::make_unique<QLockFile>(core::ProfileFile() + QStringLiteral(".lock"));
    ASSERT_TRUE(held->tryLock(0));
    // From here to join() no ASSERT may be used: leaving the test with the thread still joinable
    // ends the whole process. The result of the save is therefore kept in a variable and checked
    // after the join.
    std::thread other([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        held->unlock();
    });
    QElapsedTimer timer;
    timer.start();
    const bool saved = core::SaveProfiles(ds);
    const qint64 waited = timer.elapsed();
    // The thread uses the lock object by reference, so it has to finish before that object goes
    // out of scope.
    other.join();
    EXPECT_TRUE(saved) << messages.texts().join(u'\n').toStdString();
    // The lock is held for 1500 ms, but the thread may begin its sleep before the timer starts, so
    // the measured wait can be somewhat shorter. A bound of 1000 ms leaves room for that and still
    // shows that the save waited.
    EXPECT_GE(waited, 1000);
    data::MemDataSet back;
    core::LoadProfiles(back);
    EXPECT_EQ(back.recordCount(), 2);
}

// A server of this computer moved to another port: the profiles that reached it on the old
// port, by any name of this computer, follow it (their settings text too); others stay.
TEST_F(ProfileEnvironment, AServersNewPortReachesTheProfilesOfThisComputersServerOnTheOldPort)
{
    // One row per profile. The first three name this computer in different ways and use the old
    // port, so they follow. The others differ in one respect each: another host, another port, or
    // no server at all, where the file is opened directly.
    const struct {
        const char* name;
        QString server;
        int port;
        bool follows;
    } rows[] = {
        {"за назвою комп’ютера", QSysInfo::machineHostName(), 3055, true},
        {"localhost", QStringLiteral("localhost"), 3055, true},
        {"петля", QStringLiteral("127.0.0.1"), 3055, true},
        {"інший сервер", QStringLiteral("buh-server.invalid"), 3055, false},
        {"інший порт", QStringLiteral("localhost"), 3050, false},
        {"файл цього комп’ютера", QString(), 3055, false},
    };
    const QString section = QStringLiteral("База даних");
    const QString portKey = QStringLiteral("Сервер Interbase: порт");
    {
        data::MemDataSet ds;
        core::LoadProfiles(ds);
        for (const auto& r : rows) {
            addProfile(ds, QString::fromUtf8(r.name));
            ds.edit();
            ds.setValue(QStringLiteral("ServerName"), r.server);
            // The port, like the password, is stored in a field and in the settings text. Both
            // start with the row's value, so a replacement that reaches only one of them is
            // noticed.
            ds.setValue(QStringLiteral("ServerPort"), r.port);
            ds.post();
            TDBMemIniFile ini(&ds, QStringLiteral("Ini"));
            ini.LoadFromField();
            ini.WriteInteger(section, portKey, r.port);
            ini.UpdateFile();
        }
        ASSERT_TRUE(core::SaveProfiles(ds));
    }
    // The count equals the rows marked as following: the computer's own name, localhost and
    // 127.0.0.1.
    EXPECT_EQ(core::ReplaceServerPortInProfiles(3055, 3263), 3);
    data::MemDataSet back;
    core::LoadProfiles(back);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(back.locate(QStringLiteral("Name"), QString::fromUtf8(r.name)));
        // For example, the localhost row on 3055 is expected at 3263, while the localhost row on
        // 3050 keeps 3050.
        const int expected = r.follows ? 3263 : r.port;
        EXPECT_EQ(back.asInteger(QStringLiteral("ServerPort")), expected);
        TDBMemIniFile ini(&back, QStringLiteral("Ini"));
        ini.LoadFromField();
        // The default of 0 matches none of the expected ports, so an entry missing from the
        // settings text fails here instead of passing unnoticed.
        EXPECT_EQ(ini.ReadInteger(section, portKey, 0), expected);
    }
}

TEST_F(ProfileEnvironment, DeletingTheLastProfilePersists)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    addProfile(ds, QStringLiteral("Єдина"));
    core::SaveProfiles(ds);
    // The profile just saved is still the current record, so this removes it and leaves the list
    // empty.
    ds.remove();
    // An empty list is a valid thing to save. Its file has to replace the earlier one, or the
    // deleted profile would be back at the next load.
    ASSERT_TRUE(core::SaveProfiles(ds));
    data::MemDataSet back;
    core::LoadProfiles(back);
    EXPECT_TRUE(back.isEmpty());
}

TEST_F(ProfileEnvironment, DamagedFileIsRestoredFromItsBackup)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    addProfile(ds, QStringLiteral("Збережена"));
    core::SaveProfiles(ds);
    core::LoadProfiles(ds);  // a good load makes the backup copy
    QFile f(core::ProfileFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off inside the field description, so it is not well-formed XML and the load
    // has to turn to the backup.
    f.write("<DATAPACKET><METADATA><FIELDS>broken");
    f.close();
    data::MemDataSet back;
    core::LoadProfiles(back);
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_EQ(back.asString(QStringLiteral("Name")), QStringLiteral("Збережена"));
    // A restore that succeeds is silent; the user is told only when the backup cannot help either.
    EXPECT_TRUE(messages.messages().isEmpty());
}

// The backup copy follows the last list that loaded: a load of the list it holds already
// leaves it as it is (no new file at every start), a changed list replaces it, and the
// changed list is what a damaged file is restored to.
TEST_F(ProfileEnvironment, BackupFollowsTheLastGoodListAndIsWrittenOnlyWhenItDiffers)
{
    // Identifies the file itself rather than its contents: a copy written as a new file and put in
    // place of the old one gets another inode, even when the bytes are equal. A file that cannot
    // be examined gives -1.
    const auto inode = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? static_cast<qint64>(st.st_ino) : qint64(-1);
    };
    // Gives empty bytes for a file that cannot be opened. Two missing files would thus compare
    // equal, which is why the existence of the backup is asserted before the first comparison.
    const auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    addProfile(ds, QStringLiteral("Перша"));
    ASSERT_TRUE(core::SaveProfiles(ds));
    core::LoadProfiles(ds);
    ASSERT_TRUE(QFile::exists(core::ProfileBackupFile()));
    EXPECT_EQ(bytes(core::ProfileBackupFile()), bytes(core::ProfileFile()));
    const qint64 first = inode(core::ProfileBackupFile());

    core::LoadProfiles(ds);
    EXPECT_EQ(inode(core::ProfileBackupFile()), first) << "the same list was copied again";
    // The backup holds the same server passwords as the file it copies, so the same access limits
    // apply to it.
    EXPECT_FALSE(QFileInfo(core::ProfileBackupFile()).permissions() & (QFile::ReadOther | QFile::WriteOther));

    addProfile(ds, QStringLiteral("Друга"));
    ASSERT_TRUE(core::SaveProfiles(ds));
    // Saving alone is not what this checks: the list has to be loaded again before the backup is
    // expected to match the new file.
    core::LoadProfiles(ds);
    EXPECT_EQ(bytes(core::ProfileBackupFile()), bytes(core::ProfileFile()));

    QFile f(core::ProfileFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<DATAPACKET><broken");
    f.close();
    data::MemDataSet back;
    core::LoadProfiles(back);
    // Both profiles come back, so the restore used the second list; a backup still holding the
    // first one would give a single record.
    EXPECT_EQ(back.recordCount(), 2);
    EXPECT_TRUE(messages.messages().isEmpty());
}

// The damaged file goes to the maker only where the installation names the maker's address;
// the message says what is done with it either way.
TEST_F(ProfileEnvironment, DamagedFileAndDamagedBackupEndInAMessageAndAnEmptyList)
{
    TVEDMainForm mainForm;
    QStringList mailed;
    // Replaces the sending of mail with a recorder. The body, the address and each attached file
    // are appended to one flat list, so a single mail with one attachment leaves three strings.
    // Returning true reports the mail as sent.
    mainForm.SharedModule().sendMail = [&](const QString&, const QString& body, const QString& address,
                                           const QString&, const QStringList& files, bool) {
        mailed << body << address << files;
        return true;
    };
    // The round without an address runs first, then the one with it. Messages, recorded mails and
    // files kept aside are cleared at the start of each, so the counts below belong to one round.
    for (const bool addressed : {false, true}) {
        SCOPED_TRACE(addressed ? "with the maker's address" : "without");
        messages.clear();
        mailed.clear();
        QFile contacts(env.programFolder() + QStringLiteral("contacts.ini"));
        if (addressed) {
            ASSERT_TRUE(contacts.open(QIODevice::WriteOnly));
            contacts.write("[Maker]\nMail=support@example.org\n");
            contacts.close();
        } else {
            contacts.remove();
        }
        // The contacts file has just been written or removed; the addresses are read again so that
        // the round works with its present state.
        core::reloadMakerAddresses();
        // Removes what the previous round kept aside. Otherwise the second round would find two
        // such files and the check for exactly one would fail.
        for (const QString& file : QDir(core::ProfileFolder()).entryList({QStringLiteral("dir_uriv_db.xml.damaged-*")}))
            QFile::remove(core::ProfileFolder() + file);
        // Both files are spoiled, since a good backup would be restored without a word. Opening
        // for writing only also creates them in the first round and empties them in the second.
        for (const QString& file : {core::ProfileFile(), core::ProfileBackupFile()}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a data packet");
        }
        data::MemDataSet ds;
        core::LoadProfiles(ds);
        EXPECT_TRUE(ds.isActive());
        EXPECT_TRUE(ds.isEmpty());
        // The damaged file is kept aside, not destroyed.
        const QStringList aside = QDir(core::ProfileFolder()).entryList({QStringLiteral("dir_uriv_db.xml.damaged-*")});
        ASSERT_EQ(aside.size(), 1);
        // entryList returns bare names, so the folder is put in front. The separators are turned
        // into the platform's own because the message and the mail show the path that way.
        const QString kept = QDir::toNativeSeparators(core::ProfileFolder() + aside.first());
        ASSERT_EQ(messages.messages().size(), 1);
        const QString damaged = QStringLiteral("Помилка у файлі настроєк бази!Пошкоджено файл настроєк доступу до бази даних. ");
        if (addressed) {
            const QString text = damaged + QStringLiteral("Файл буде відправлено до автора програми, а програма запропонує "
                                                          "заново налаштувати перелік баз даних.");
            EXPECT_EQ(messages.texts().first(), text);
            // The mail's body is the very text the user saw, and its attachment is the copy kept
            // aside, not the profile file.
            EXPECT_EQ(mailed, QStringList({text, QStringLiteral("support@example.org"), kept}));
        } else {
            // With nobody to send the file to, the message promises no mail and tells the user
            // where the damaged file was kept.
            EXPECT_EQ(messages.texts().first(), damaged + QStringLiteral("Програма запропонує заново налаштувати перелік "
                                                                         "баз даних.\r\nПошкоджений файл збережено як «") +
                                                    kept + QStringLiteral("»."));
            EXPECT_TRUE(mailed.isEmpty());
        }
    }
}

TEST_F(ProfileEnvironment, FirstStartCreatesTheDatabaseAndConnectsWithoutTheDialog)
{
    useEmbeddedServer();
    exchange::RegisterDatabaseManager();
    // With the choice of a database switched off, the start tries to connect by itself. That is
    // what lets PrepareProfiles return true here without anyone pressing a button.
    platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                        QStringLiteral("База даних: вибір бази"), false);
    const QString folder = env.root() + QStringLiteral("/documents/dir_uriv5/database/");
    ASSERT_TRUE(exchange::CreateInitialDatabases(folder));
    TDBaseForm form;
    // True means that a database is connected and no dialog is needed; in the tests where the
    // connection fails the result is false.
    ASSERT_TRUE(form.PrepareProfiles(false)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // The main database and the demonstration one.
    ASSERT_EQ(form.DBCDS1().recordCount(), 2);
    ASSERT_TRUE(form.DBCDS1().locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
    EXPECT_EQ(form.DBCDS1().asString(QStringLiteral("Alias")), folder + QStringLiteral("VED.gdb"));
    // The connection settings went into the profile's settings text, credentials scrambled.
    const QString ini = form.DBCDS1().asString(QStringLiteral("Ini"));
    EXPECT_TRUE(ini.contains(QStringLiteral("Сервер Interbase: шлях=") + folder + QStringLiteral("VED.gdb")));
    // Looks for the password's key followed directly by the plain default password, which would be
    // there if the entry had been written unscrambled.
    EXPECT_FALSE(ini.contains(QStringLiteral("Сервер Interbase: пароль=") + core::DefaultServerPassword()));
    // With the embedded server only the manager's databases are offered.
    EXPECT_FALSE(form.Action("NewDBAction")->isVisible());
    EXPECT_TRUE(form.Action("ManagerDBAction")->isVisible());
}

// "Менеджер баз" closes the database and opens the login again around the manager's
// window: without that window the user met a closed database and a login without a word.
TEST_F(ProfileEnvironment, WithoutTheManagersWindowMenedzherBazIsOffAndSaysWhyInTheMainWindowAndTheProfileDialog)
{
    useEmbeddedServer();
    // As the program registers it the manager has its window.
    exchange::RegisterDatabaseManager();
    // The real manager comes first, to show that the refusal below stems from the missing window
    // and not from the embedded server.
    EXPECT_TRUE(core::DatabaseManagerAvailable());
    EXPECT_TRUE(core::ServiceManagerHasWindow());
    // A manager of creation and check only.
    core::RegisterServiceManager([](int mode) { return mode == 3; }, false);
    const QString why = QStringLiteral("Вікно менеджера баз у цій версії програми ще не відкривається. Іншу базу "
                                       "даних вибирають через «Змінити базу».");
    EXPECT_FALSE(core::DatabaseManagerAvailable());
    EXPECT_EQ(core::DatabaseManagerMissingText(), why);

    TVEDMainForm main;
    QStringList steps;
    SessionHooks& hooks = main.Session();
    // The main window learns about the manager through these hooks only, so they are tied to the
    // real functions; the four below merely note the order in which they are called.
    hooks.databaseManagerAvailable = [] { return core::DatabaseManagerAvailable(); };
    hooks.databaseManagerMissing = [] { return core::DatabaseManagerMissingText(); };
    hooks.saveLastValues = [&] { steps << QStringLiteral("save"); };
    hooks.closeDatabase = [&] { steps << QStringLiteral("close"); };
    hooks.runDatabaseManager = [&] { steps << QStringLiteral("manager"); };
    hooks.loadDatabase = [&] { steps << QStringLiteral("load"); };
    main.UpdateActions();
    QAction* manager = main.Action("ManagerBaseAction");
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_EQ(manager->toolTip(), why);
    // The reason takes the place of the tool tip only; the status tip goes on describing what the
    // action does.
    EXPECT_EQ(manager->statusTip(), QStringLiteral("Відкрити менеджер баз для управління базами"));
    // Triggering a disabled QAction does nothing, so no step may be recorded, above all not the
    // closing of the database.
    manager->trigger();
    EXPECT_TRUE(steps.isEmpty()) << steps.join(QLatin1Char(',')).toStdString();

    platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                        QStringLiteral("База даних: вибір бази"), false);
    const QString folder = env.root() + QStringLiteral("/documents/dir_uriv5/database/");
    // The manager registered above only returns a value and makes no files, so the databases are
    // created directly before the dialog prepares its profiles.
    ASSERT_TRUE(exchange::CreateInitialDatabases(folder));
    TDBaseForm form;
    ASSERT_TRUE(form.PrepareProfiles(false)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Visible but disabled: the user sees that the manager exists and can read why it cannot be
    // opened. The dialog's text leaves out the advice about «Змінити базу», which belongs to the
    // main window.
    EXPECT_TRUE(form.Action("ManagerDBAction")->isVisible());
    EXPECT_FALSE(form.Action("ManagerDBAction")->isEnabled());
    EXPECT_EQ(form.Action("ManagerDBAction")->toolTip(),
              QStringLiteral("Вікно менеджера баз у цій версії програми ще не відкривається."));

    // A manager with its window is offered, with what it does as its tool tip.
    core::RegisterServiceManager([](int) { return true; }, true);
    // A new registration does not reach an existing action by itself; its state and tool tip are
    // worked out again here, and for the dialog further down.
    main.UpdateActions();
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_EQ(manager->toolTip(), QStringLiteral("Відкрити менеджер баз для управління базами"));
    manager->trigger();
    // The order matters: the last values are saved while the database is still open, the manager
    // runs only once it is closed, and loading comes after the manager has finished.
    EXPECT_EQ(steps, (QStringList{"save", "close", "manager", "load"}));
    form.UpdateActions();
    EXPECT_TRUE(form.Action("ManagerDBAction")->isEnabled());
    EXPECT_EQ(form.Action("ManagerDBAction")->toolTip(), QStringLiteral("Запустити менеджер баз"));
}

TEST_F(ProfileEnvironment, EmbeddedWithoutDatabasesEndsTheProgram)
{
    useEmbeddedServer();  // and no manager registered to create the databases
    TDBaseForm form;
    // The end comes as an exception, not as false. False would mean that the dialog is to be shown
    // for another choice, as in the tests with a network client.
    EXPECT_THROW(form.PrepareProfiles(false), AbortError);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Бази даних не створені. Вихід")});
}

TEST_F(ProfileEnvironment, UnreachableProfileIsNamedInTheErrorAndTheDialogIsShown)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    ds.append();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Зникла"));
    ds.setValue(QStringLiteral("Alias"), env.root() + QStringLiteral("/absent.fdb"));
    ds.post();
    core::SaveProfiles(ds);
    platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                        QStringLiteral("База даних: вибір бази"), false);
    // Queued before PrepareProfiles, because the question is asked inside that call.
    messages.answer(core::mrNo);  // no automatic set-up
    TDBaseForm form;
    EXPECT_FALSE(form.PrepareProfiles(false));
    ASSERT_FALSE(messages.texts().isEmpty());
    // Only the last message is looked at, and only its beginning: others may come before it, and
    // what follows the profile's name is the reason for the failure.
    EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("Помилка при спробі підключення до бази 'Зникла'")));
    // A network client: profiles can be made and edited by hand.
    EXPECT_TRUE(form.Action("NewDBAction")->isVisible());
    // There is a profile in the list, even if it cannot be reached now, so the user may try it
    // again. With an empty list this action is disabled.
    EXPECT_TRUE(form.Action("SelectDBAction")->isEnabled());
}

// A profile whose server takes the connection and never completes the login (its engine
// waits on a lock), or whose file a frozen program of this computer holds: the start
// ("Вибір бази") and "ВХІД" each tell it within the bound in the program's words, and the
// dialog stays for another choice.
TEST_F(ProfileEnvironment, AProfileWhoseLoginIsNeverCompletedIsToldWithinTheBoundAtTheStartAndAtVkhid)
{
    // Sets the bound to 2 seconds, which is the number the expected texts quote as «за 2 с».
    // Changing one means changing the other.
    const testsupport::EnvScope bound("VEDARII_SERVER_ANSWER_SECONDS", QStringLiteral("2"));
    testsupport::DeafServer deaf(testsupport::DeafServer::Answer::Protocol);
    ASSERT_TRUE(deaf.listening());
    const QString file = testsupport::freshDatabase();
    testsupport::FrozenHolder holder;
    QString why;
    // The file must be held before any profile points to it, or the second case would simply
    // connect.
    ASSERT_TRUE(holder.hold(file, &why)) << why.toStdString();
    // Two ways of getting no answer. In the first, a server accepts the connection on a port known
    // only at run time, hence the arg() in the text. In the second the server name is empty, so
    // the file is opened on this computer and the message names its path, not a port.
    const struct {
        QString name, server;
        int port;
        QString alias, told;
    } cases[] = {
        {QStringLiteral("Сервер без відповіді"), QStringLiteral("127.0.0.1"), deaf.port(), QStringLiteral("/srv/db/ved.fdb"),
         QStringLiteral("Сервер бази даних «127.0.0.1», порт %1, не відповідає: вхід до бази даних не завершився за 2 с. "
                        "Сервер завис або чекає на іншу програму; його треба перезапустити на комп’ютері-сервері.")
             .arg(deaf.port())},
        {QStringLiteral("Зайнятий файл"), QString(), 3055, file,
         QStringLiteral("База даних «") + file +
             QStringLiteral("» не відкрилась за 2 с: її тримає інша програма цього комп’ютера, що не відповідає (зависла "
                            "або зупинена). Закрийте ту програму або перезавантажте комп’ютер і спробуйте ще раз.")},
    };
    // The 2000 ms bound plus 10000 ms of allowance for a slow machine: each attempt has to be over
    // in under 12 seconds.
    constexpr qint64 kWithin = 2000 + 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        data::MemDataSet ds;
        // The second case finds the first one's profile in the file. The list is emptied before
        // the new profile is added, so that each round has just one profile to try.
        core::LoadProfiles(ds);
        while (!ds.isEmpty()) ds.remove();
        ds.append();
        ds.setValue(QStringLiteral("Name"), c.name);
        ds.setValue(QStringLiteral("Alias"), c.alias);
        ds.setValue(QStringLiteral("ServerName"), c.server);
        ds.setValue(QStringLiteral("ServerPort"), c.port);
        ds.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
        ds.setValue(QStringLiteral("ServerPassword"), QStringLiteral("masterkey"));
        ds.post();
        ASSERT_TRUE(core::SaveProfiles(ds));
        platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                            QStringLiteral("База даних: вибір бази"), false);
        const QString told = QStringLiteral("Помилка при спробі підключення до бази '") + c.name +
                             QStringLiteral("'\r\n") + c.told;
        messages.clear();
        TDBaseForm form;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(form.PrepareProfiles(false));
        EXPECT_LT(timer.elapsed(), kWithin);
        // Exactly one message: the reason must not be followed by a second report of the same
        // failure, nor by the offer of an automatic set-up.
        EXPECT_EQ(messages.texts(), QStringList{told});
        // "ВХІД" in the dialog that is shown then.
        messages.clear();
        ASSERT_TRUE(form.Action("SelectDBAction")->isEnabled());
        timer.restart();
        // The login runs inside trigger(), so its duration and its message can be checked right
        // after the call returns.
        form.Action("SelectDBAction")->trigger();
        EXPECT_LT(timer.elapsed(), kWithin);
        EXPECT_EQ(messages.texts(), QStringList{told});
        // A failed login must not close the dialog as accepted, since the caller would take that
        // for a connected database.
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
}

TEST_F(ProfileEnvironment, TheProfileListShowsPathsWholeAlsoAfterAProfileChanges)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    addProfile(ds, QStringLiteral("Основна база"));
    ASSERT_TRUE(core::SaveProfiles(ds));
    messages.answer(core::mrNo);
    TDBaseForm form;
    form.PrepareProfiles(true);
    form.show();
    // The window and its grid get their final sizes while events are handled; measured before
    // that, the cells would not be where the user sees them.
    QApplication::processEvents();
    QTableView* grid = form.Grid();
    // The path column lies in the grid's view; the path shows there whole, or, when even a
    // dialog as wide as the screen allows cannot hold it, its end with the whole on hover.
    const auto pathFits = [&](const QString& path) {
        // Looks at the last row, as each profile checked here was appended last. Column 1 holds
        // the path.
        const int row = grid->model()->rowCount() - 1;
        const QModelIndex index = grid->model()->index(row, 1);
        if (index.data().toString() != path) return false;
        const QRect cell = grid->visualRect(index);
        // The cell's rectangle is in viewport coordinates, so a negative left edge means the
        // column is scrolled partly out of view, and a right edge past the width means it sticks
        // out.
        if (cell.left() < 0 || cell.right() > grid->viewport()->width()) return false;
        if (!core::ItemTextCut(grid, index)) return true;
        const QRect screen = form.screen()->availableGeometry();
        // A shortened path is accepted only if the dialog has already grown to at least eight
        // tenths of the screen and still lies wholly on it. On a screen 1920 wide that is 1920 * 8
        // / 10 = 1536.
        if (form.frameGeometry().width() < screen.width() * 8 / 10 || !screen.contains(form.frameGeometry()))
            return false;
        // Plays the mouse resting on the cell. Item views take tool tip events at their viewport,
        // so the event goes there, with the position given both in viewport and in screen
        // coordinates.
        QHelpEvent hover(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &hover);
        return QToolTip::text() == path;
    };
    const QString shortPath = QStringLiteral("/srv/firebird/основна.fdb");
    // As the options dialog or the automatic set-up stores a profile: a new one, then an edit.
    form.DBCDS1().append();
    form.DBCDS1().setValue(QStringLiteral("Name"), QStringLiteral("Коротка"));
    form.DBCDS1().setValue(QStringLiteral("Alias"), shortPath);
    form.DBCDS1().post();
    QApplication::processEvents();
    EXPECT_TRUE(pathFits(shortPath)) << grid->columnWidth(1);
    // Stricter than pathFits, which would also accept a shortened text in a wide dialog: a path
    // this short has to be shown in full.
    EXPECT_FALSE(core::ItemTextCut(grid, grid->model()->index(grid->model()->rowCount() - 1, 1)));
    const QString newPath = QStringLiteral("/srv/firebird/бухгалтерія/архів/2026/грудень/основна_база_підприємства.fdb");
    form.DBCDS1().append();
    form.DBCDS1().setValue(QStringLiteral("Name"), QStringLiteral("Архів"));
    form.DBCDS1().setValue(QStringLiteral("Alias"), newPath);
    form.DBCDS1().post();
    QApplication::processEvents();
    EXPECT_TRUE(pathFits(newPath)) << grid->columnWidth(1);
    const QString editedPath = newPath + QStringLiteral(".резервна_копія_перед_переходом_на_новий_рік");
    // The profile appended last is still current, so the edit lengthens the path in the same last
    // row, which pathFits examines.
    form.DBCDS1().edit();
    form.DBCDS1().setValue(QStringLiteral("Alias"), editedPath);
    form.DBCDS1().post();
    QApplication::processEvents();
    EXPECT_TRUE(pathFits(editedPath)) << grid->columnWidth(1);
}

TEST_F(ProfileEnvironment, FirstRunWithoutProfilesOffersTheAutomaticSetup)
{
    messages.answer(core::mrNo);
    TDBaseForm form;
    EXPECT_FALSE(form.PrepareProfiles(false));
    // The question is the only message: with no profile there is nothing to connect to, so no
    // connection error may come with it.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Перший запуск клієнта. Запустити автонастройку?")));
    // With no profile in the list there is nothing to log in to.
    EXPECT_FALSE(form.Action("SelectDBAction")->isEnabled());
}

TEST_F(ProfileEnvironment, TheHelpButtonAnswersLikeEveryHelpButton)
{
    messages.answer(core::mrNo);  // no automatic set-up
    TDBaseForm form;
    EXPECT_FALSE(form.PrepareProfiles(false));
    // Drops the recorded set-up question, so that the checks below see only messages caused by the
    // help button.
    messages.clear();
    auto* help = form.findChild<QPushButton*>(QStringLiteral("HelpBtn"));
    ASSERT_NE(help, nullptr);
    // No help file set, or one that is not there: the button is disabled and says why.
    const struct {
        QString file;
        QString why;
    } missing[] = {
        {QString(), QStringLiteral("Довідка недоступна: файл довідки не вказано.")},
        {env.root() + QStringLiteral("/dir_uriv5.chm"),
         QStringLiteral("Довідка недоступна: файл довідки «dir_uriv5.chm» не встановлено.")},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.file.toStdString());
        // The file is set first and the button refreshed after it: the button's state is worked
        // out in updateHelpControl from the file set at that moment.
        core::setApplicationHelpFile(m.file);
        core::updateHelpControl(help);
        EXPECT_FALSE(help->isEnabled());
        // Only the file's name is shown to the user, not the folder it was looked for in.
        EXPECT_EQ(help->toolTip(), m.why);
        // Clicking a disabled button has no effect, so no message may appear; the explanation is
        // in the tool tip alone.
        help->click();
        EXPECT_TRUE(messages.messages().isEmpty());
    }
    // The help file is set for the whole application, and TearDown does not touch it, so it is
    // reset here for the tests that follow.
    core::setApplicationHelpFile(QString());
}

// Needs no fixture: the list is fixed and depends on no file or registry setting that the fixture
// would prepare.
TEST(DatabaseAliases, TheFixedChoices)
{
    const QStringList a = core::ListDatabaseAliases();
    // An ASSERT, because the index and the first and last elements used below need a list that is
    // not empty.
    ASSERT_EQ(a.size(), 13);
    EXPECT_EQ(a.first(), QStringLiteral("DIR_URIV5"));
    EXPECT_EQ(a[1], QStringLiteral("DIR_URIV5_DEMO"));
    EXPECT_EQ(a.last(), QStringLiteral("DB10"));
}

} // namespace
