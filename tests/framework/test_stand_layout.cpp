// Stand layouts over a real database: the lock two users share through the layout row,
// and the store of the drawing file with the backup of the one before.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/UsersOfOneDatabase.h"

#include <QFile>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

// Two users asking for one layout row, set up afresh before a test. The tests call TD2 through d2
// and then check three things: the true or false it returned, the row read back by layout(), and
// the texts gathered in messages. D1 points at the session while a test runs, and TearDown undoes
// the setup in reverse order.
class StandLayoutTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        d2 = std::make_unique<TD2>();
        // The second name holds quotes, so a save under it shows whether they survive on the way
        // into SL_USERNAME.
        for (auto [key, name] : {std::pair{7, "Оксана"}, std::pair{8, "Петро \"П\""}})
            td1->InsertRecord(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME")},
                              {key, QString::fromUtf8(name)}, true);
        // The layout starts free: SL_LOCKED is 0 here and -1 while somebody holds it. The quotes
        // in its name are there for the message checks, where they come out doubled.
        td1->InsertRecord(QStringLiteral("STAND_LAYOUT"),
                          {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_LOCKED")},
                          {5, QStringLiteral("Зал \"А\""), 0}, true);
        // A caller is described by the key alone, as text. The names expected in the row and in
        // the messages therefore have to be found through USERS.
        oksana.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        petro.append(QStringLiteral("U_KEY_ID"), QStringLiteral("8"));
    }
    void TearDown() override
    {
        // The module goes first, while D1 and the session behind it still exist.
        d2.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // Reads one column of layout 5 with a new query. The column name is pasted into the SQL, so
    // pass a plain column name; a database NULL comes back as an invalid QVariant.
    QVariant layout(const char* column)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT ") + QString::fromLatin1(column) + QStringLiteral(" FROM STAND_LAYOUT WHERE SL_KEY_ID=5"));
        q->open();
        const QVariant v = q->field(0).isNull() ? QVariant() : q->field(0).asVariant();
        q->close();
        return v;
    }
    std::unique_ptr<TD2> d2;
    core::SettingsList oksana;
    core::SettingsList petro;
};

TEST_F(StandLayoutTest, OneUserHoldsTheLockAtATime)
{
    EXPECT_TRUE(d2->LockStandLayout(0, oksana));  // a new layout needs no lock
    EXPECT_TRUE(d2->LockStandLayout(5, oksana));
    EXPECT_EQ(layout("SL_LOCKED").toInt(), -1);
    EXPECT_EQ(layout("SL_USERNAME").toString(), QStringLiteral("Оксана"));
    EXPECT_TRUE(messages->texts().isEmpty());

    // Anyone else, and the holder herself (a lock left by a crash), is refused by name.
    EXPECT_FALSE(d2->LockStandLayout(5, petro));
    EXPECT_FALSE(d2->LockStandLayout(5, oksana));
    // The layout's name stands in quotes with its own quotes doubled: Зал "А" becomes "Зал ""А""".
    // The user's name has no quotes inside and is simply enclosed.
    const QString refused = QStringLiteral("Файл \"Зал \"\"А\"\"\" зайнятий користувачем \"Оксана\".\r\nСпочатку "
                                           "розблокуйте схему \"Зал \"\"А\"\"\"");
    // Two refusals give two equal texts, the first for Петро and the second for Оксана herself.
    EXPECT_EQ(messages->texts(), QStringList(2, refused));
    EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Confirmation);
    // A refused request must leave the holder's name as it was, or the next message would name the
    // wrong person.
    EXPECT_EQ(layout("SL_USERNAME").toString(), QStringLiteral("Оксана"));
}

// The steps form a chain, each starting from the lock state the one before it left, so they can't
// be reordered: held by Оксана, refused to Петро, released, asked for while free, taken by Петро,
// released by Оксана.
TEST_F(StandLayoutTest, UnlockAsksOnlyAboutAnotherHolder)
{
    ASSERT_TRUE(d2->LockStandLayout(5, oksana));
    // Another user answers No: the lock stays.
    messages->answer(core::mrNo);
    EXPECT_FALSE(d2->UnlockStandLayout(5, petro));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_EQ(messages->texts().first(), QStringLiteral("Файл \"Зал \"\"А\"\"\" зайнятий користувачем \"Оксана\".\r\n"
                                                        "Розблокувати схему \"Зал \"\"А\"\"\" все одно?"));
    EXPECT_EQ(layout("SL_LOCKED").toInt(), -1);

    // The holder unlocks without a question.
    messages->clear();
    // The recorder was cleared just before, so an empty list here speaks for this call alone.
    EXPECT_TRUE(d2->UnlockStandLayout(5, oksana));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(layout("SL_LOCKED").toInt(), 0);

    // A free layout last released by another user: false, no question, no change.
    EXPECT_FALSE(d2->UnlockStandLayout(5, petro));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(layout("SL_USERNAME").toString(), QStringLiteral("Оксана"));

    // Another holder, answered Yes: unlocked under the caller's name.
    ASSERT_TRUE(d2->LockStandLayout(5, petro));
    messages->answer(core::mrYes);
    EXPECT_TRUE(d2->UnlockStandLayout(5, oksana));
    EXPECT_EQ(layout("SL_LOCKED").toInt(), 0);
    // Петро's lock had put his name into the row; the forced unlock replaces it with the name of
    // the one who unlocked.
    EXPECT_EQ(layout("SL_USERNAME").toString(), QStringLiteral("Оксана"));
    // Key 0, a layout not stored yet, succeeds just as it does for locking.
    EXPECT_TRUE(d2->UnlockStandLayout(0, oksana));
}

TEST_F(StandLayoutTest, DrawingIsStoredAndThePreviousKeptAsBackup)
{
    testsupport::TempDir dir;
    const QString drawing = dir.path() + QStringLiteral("/hall.dxf");
    // Replaces the drawing on disk. The file closes when the lambda ends, so the bytes are there
    // before the save reads them. An ASSERT in a lambda leaves the lambda and not the test.
    auto write = [&](const QByteArray& bytes) {
        QFile f(drawing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // The layout has no drawing yet: it receives its first, with nothing to back up.
    write("0\nSECTION\nfirst\n");
    d2->SaveStandLayoutFile(drawing, 5, QStringLiteral("перший"), true, nullptr, petro);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(layout("SL_FILE").toByteArray(), QByteArray("0\nSECTION\nfirst\n"));
    EXPECT_EQ(layout("SL_USERNAME").toString(), QStringLiteral("Петро \"П\""));
    // With SL_FILE empty beforehand there is no earlier drawing, hence neither a .bak beside the
    // file nor a row in TBL_FILES.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/hall.bak")));
    auto files = td1->NewQuery();
    files->setSql(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='STAND_LAYOUT' AND TF_MASTER_ID=5"));
    files->open();
    EXPECT_EQ(files->field(0).asInteger(), 0);
    files->close();

    // The next save keeps the first as "hall.bak" and among the layout's files.
    write(QByteArray(3000, 'x'));
    // The note given with this save goes to the row that keeps the replaced drawing, as the check
    // of TF_NOTES below shows.
    d2->SaveStandLayoutFile(drawing, 5, QStringLiteral("друга версія"), true, nullptr, oksana);
    EXPECT_EQ(layout("SL_FILE").toByteArray(), QByteArray(3000, 'x'));
    QFile backup(dir.path() + QStringLiteral("/hall.bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray("0\nSECTION\nfirst\n"));
    files->setSql(QStringLiteral("SELECT TF_FILENAME, TF_FILE, TF_NOTES, TF_FILESIZE FROM TBL_FILES WHERE "
                                 "TF_MASTER_TABLE='STAND_LAYOUT' AND TF_MASTER_ID=5"));
    files->open();
    ASSERT_FALSE(files->isEmpty());
    // The row keeps the drawing's own file name, although the copy on disk is called hall.bak.
    EXPECT_EQ(files->field(0).asString(), QStringLiteral("hall.dxf"));
    EXPECT_EQ(files->field(1).asBytes(), QByteArray("0\nSECTION\nfirst\n"));
    EXPECT_EQ(files->field(2).asString(), QStringLiteral("друга версія"));
    // The kept drawing is 16 bytes long (2 + 8 + 6).
    EXPECT_TRUE(files->field(3).isNull());  // under a kilobyte
    files->close();

    // Nothing for an empty name or a new layout.
    d2->SaveStandLayoutFile(QString(), 5, QString(), false, nullptr, oksana);
    d2->SaveStandLayoutFile(drawing, 0, QString(), false, nullptr, oksana);
    EXPECT_EQ(layout("SL_FILE").toByteArray(), QByteArray(3000, 'x'));
}

} // namespace

namespace {

// Two users on two connections ask for one free scheme at the same moment, many times
// over: each time exactly one of them holds it, and the row names him.
void twoUsersAskAtOnce(const QString& database)
{
    testsupport::PrepareDatabase(database, [](TD1& session) {
        testsupport::AddUsers(session);
        session.Database().executeImmediate(session.WriteTransaction(),
                                            QStringLiteral("INSERT INTO STAND_LAYOUT (SL_KEY_ID, SL_SNAME, SL_LOCKED) "
                                                           "VALUES (5, 'Зал', 0)"));
    });
    // Declared before the two users, so it outlives them.
    testsupport::UsersProgram program([] {});
    testsupport::DatabaseUser oksana(program, database, testsupport::kFirstUser);
    testsupport::DatabaseUser petro(program, database, testsupport::kFirstUser + 1);
    const QStringList names{QStringLiteral("Оксана"), QStringLiteral("Петро")};
    // A single round could pass by luck of timing; repeating it gives an overlap more chances to
    // show.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        bool took[2] = {false, false};
        // The counter works as a starting gate: a thread spins until both have arrived, so that
        // the two calls begin as close together as possible. Each thread writes its own element of
        // took, which is read after the joins, so the array needs no lock.
        auto ask = [&](int who, TD1& session) {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            took[who] = TD2::TakeStandLayoutLock(session, 5, names[who]);
        };
        // std::thread copies its arguments, so the session is wrapped in std::ref. The threads use
        // different sessions and therefore different connections.
        std::thread first(ask, 0, std::ref(oksana.session()));
        std::thread second(ask, 1, std::ref(petro.session()));
        first.join();
        second.join();
        ASSERT_NE(took[0], took[1]);
        TD1& s = oksana.session();
        s.ReadTransaction().commitRetaining();
        auto q = s.NewQuery();
        q->setSql(QStringLiteral("SELECT SL_LOCKED, SL_USERNAME FROM STAND_LAYOUT WHERE SL_KEY_ID=5"));
        q->open();
        EXPECT_EQ(q->field(0).asInteger(), -1);
        // The winner's index picks the name: took = {false, true} gives names[1], Петро.
        EXPECT_EQ(q->field(1).asString(), names[took[0] ? 0 : 1]);
        q->close();
        // Whoever asks now is refused: the scheme is held.
        EXPECT_FALSE(TD2::TakeStandLayoutLock(petro.session(), 5, names[1]));
        // Frees the layout for the next round. Without it both would be refused there and the
        // check for exactly one winner would fail.
        s.RunWrite([&] {
            s.Database().executeImmediate(s.WriteTransaction(),
                                          QStringLiteral("UPDATE STAND_LAYOUT SET SL_LOCKED=0 WHERE SL_KEY_ID=5"));
        });
    }
}

} // namespace

// The users are locals of the helper, gone before the file is removed. A failed ASSERT in the
// helper returns here, so the removal still runs.
TEST(StandLayoutTwoUsers, ExactlyOneOfTwoAskingAtOnceHoldsTheSchemeEmbedded)
{
    const QString path = testsupport::freshDatabase();
    twoUsersAskAtOnce(path);
    QFile::remove(path);
}

TEST(StandLayoutTwoUsers, ExactlyOneOfTwoAskingAtOnceHoldsTheSchemeOnTheServer)
{
    // An empty name means that no server is set up; the test then skips before a database is
    // created.
    const QString database = testsupport::ServerDatabase(QStringLiteral("stand-layout-lock.fdb"));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    twoUsersAskAtOnce(database);
    testsupport::DropServerDatabase(database);
}
