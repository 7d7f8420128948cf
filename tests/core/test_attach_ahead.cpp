// The start's attachment ahead: a start without the profile dialog begins attaching the
// last session's database at once, in a thread of its own, and keeps the attachment for
// the start to take over; any other start begins nothing, and a profile that cannot be
// attached keeps nothing, without a message and without touching the profile file.
#include "core/session/AttachAhead.h"
#include "core/session/Profiles.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/settings/RegistryStore.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <vector>

namespace {

// The start's hold on kept attachments, for one case.
struct AttachAheadHold {
    AttachAheadHold() { db::holdAttachments(true); }
    ~AttachAheadHold() { db::holdAttachments(false); }
};

TEST(AttachAheadTest, OnlyAStartStraightToTheLastDatabaseAttachesItAhead)
{
    enum class Profile { Good, MissingFile, OtherKey, NoFile, Damaged };
    struct Case {
        const char* name;
        bool embedded;
        bool dialog;
        Profile profile;
        bool started;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"straight to the last database", true, false, Profile::Good, true, true},
        {"the profile dialog is shown", true, true, Profile::Good, false, false},
        {"a server, not the embedded engine", false, false, Profile::Good, false, false},
        {"the last profile is gone", true, false, Profile::OtherKey, false, false},
        {"no profile file", true, false, Profile::NoFile, false, false},
        {"a damaged profile file", true, false, Profile::Damaged, false, false},
        {"the database file is missing", true, false, Profile::MissingFile, true, false},
    };
    const QString database = testsupport::freshDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ProgramEnvironment env;
        testsupport::MessageRecorder messages;
        if (c.embedded) env.useEmbeddedServer();
        const QString path = c.profile == Profile::MissingFile ? env.root() + QStringLiteral("/gone/VED.gdb") : database;

        data::MemDataSet profiles;
        core::LoadProfiles(profiles);
        profiles.append();
        profiles.setValue(QStringLiteral("Name"), QStringLiteral("Основна база"));
        profiles.setValue(QStringLiteral("Alias"), path);
        profiles.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
        profiles.setValue(QStringLiteral("ServerPassword"), QStringLiteral("masterkey"));
        profiles.post();
        const int key = profiles.asInteger(QStringLiteral("Key"));
        if (c.profile != Profile::NoFile) {
            ASSERT_TRUE(core::SaveProfiles(profiles));
        }
        if (c.profile == Profile::Damaged) {
            QFile file(core::ProfileFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("<?xml version=\"1.0\"?><DATAPACKET><broken");
        }
        const QStringList filesBefore = QDir(core::ProfileFolder()).entryList(QDir::Files);

        platform::RegistryStore reg;
        const QString regKey = QString::fromUtf16(platform::ProgramRegistryKey);
        reg.WriteBool(regKey, QStringLiteral("База даних: вибір бази"), c.dialog);
        reg.WriteInteger(regKey, QStringLiteral("Останній: база"), c.profile == Profile::OtherKey ? key + 1 : key);

        const AttachAheadHold hold;
        cpu_set_t processors;
        ASSERT_EQ(::sched_getaffinity(0, sizeof processors, &processors), 0);
        {
            const core::AttachAhead ahead;
            EXPECT_EQ(ahead.started(), c.started);
        }
        // Made or not, the attachment leaves the program its processors.
        cpu_set_t after;
        ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
        EXPECT_TRUE(CPU_EQUAL(&processors, &after));
        // The session's own attachment, as the profile makes it, takes the kept one over.
        db::ConnectParams params;
        params.database = path;
        params.user = QStringLiteral("SYSDBA");
        params.password = QStringLiteral("masterkey");
        db::Database session;
        session.setParams(params);
        EXPECT_EQ(session.adoptKeptAttachment(), c.kept);
        // What the attachment read ahead comes with it, once: the versions DB_VER records
        // as applied (with their date), for the database manager's check.
        const QVariant noted = session.takeNote(core::VersionsReadAheadNote());
        EXPECT_EQ(noted.isValid(), c.kept);
        EXPECT_FALSE(session.takeNote(core::VersionsReadAheadNote()).isValid());
        if (session.isOpen()) {
            db::Transaction versions(session, db::Transaction::readParams());
            versions.start();
            db::Query applied(session, versions);
            applied.setSql(QStringLiteral("SELECT DB_VERSION FROM DB_VER WHERE DB_DDATE IS NOT NULL"));
            QStringList expected;
            for (applied.open(); !applied.eof(); applied.next()) expected << applied.field(0).asString().trimmed();
            applied.close();
            versions.commit();
            QStringList got = noted.toStringList();
            got.sort();
            expected.sort();
            EXPECT_FALSE(got.isEmpty());
            EXPECT_EQ(got, expected);
        }
        if (session.isOpen()) {
            db::Transaction read(session, db::Transaction::readParams());
            read.start();
            db::Query query(session, read);
            query.setSql(QStringLiteral("SELECT COUNT(*) FROM DB_VER"));
            query.open();
            EXPECT_GT(query.field(0).asInteger(), 0);
            query.close();
            read.commit();
            session.close();
        }
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(QDir(core::ProfileFolder()).entryList(QDir::Files), filesBefore);
    }
}

// The statements the attachment ahead prepares are the ones the session's start runs: each
// prepares on a database as the program makes it (one that did not would only be skipped
// ahead, and the start would pay for it again).
TEST(AttachAheadTest, TheStartsLookupStatementsPrepareOnANewDatabase)
{
    const QStringList statements = core::LookupStatementsOfTheStart();
    ASSERT_EQ(statements.size(), 3);
    db::ConnectParams params;
    params.database = testsupport::freshDatabase();
    params.user = QStringLiteral("SYSDBA");
    params.password = QStringLiteral("masterkey");
    db::Database database;
    database.setParams(params);
    database.open();
    db::Transaction read(database, db::Transaction::readParams());
    read.start();
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        db::Query query(database, read);
        query.setSql(sql);
        EXPECT_NO_THROW(query.prepare());
    }
    read.commit();
    database.close();
}

} // namespace
