// The program's ICU search, linked into this test binary as into the program: names of ICU
// files that are not beside the loaded ICU fail at once, the installed ICU loads, and the
// embedded engine still finds it for its Unicode collations.
#include "IcuSearch.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

QString installedIcuName()
{
    const QStringList names = QDir(QString::fromStdString(app::IcuLibraryFolder()))
                                  .entryList({QStringLiteral("libicuuc.so.*")}, QDir::Files | QDir::System);
    // The name the loader gives the library: the shortest, as "libicuuc.so.72".
    QString shortest;
    for (const QString& name : names)
        if (shortest.isEmpty() || name.size() < shortest.size()) shortest = name;
    return shortest;
}

TEST(IcuSearch, AMissingVersionFailsAsAMissingFileAndTheInstalledOneLoads)
{
    ASSERT_FALSE(app::IcuLibraryFolder().empty()) << "Qt loads ICU: its folder is known";
    for (const char* missing : {"libicuuc.so.5_2", "libicui18n.so.419", "libicuuc.so.0"}) {
        SCOPED_TRACE(missing);
        ::dlerror();
        EXPECT_EQ(::dlopen(missing, RTLD_LAZY), nullptr);
        const char* why = ::dlerror();
        ASSERT_NE(why, nullptr) << "a failure the caller can ask about";
        EXPECT_NE(std::strstr(why, missing), nullptr) << why;
        EXPECT_NE(std::strstr(why, "No such file"), nullptr) << why;
    }
    const QString installed = installedIcuName();
    ASSERT_FALSE(installed.isEmpty());
    void* icu = ::dlopen(QFile::encodeName(installed).constData(), RTLD_LAZY);
    EXPECT_NE(icu, nullptr) << ::dlerror();
    if (icu) ::dlclose(icu);
    // Names of other libraries go the loader's usual way.
    void* other = ::dlopen("libz.so.1", RTLD_LAZY);
    EXPECT_NE(other, nullptr) << ::dlerror();
    if (other) ::dlclose(other);
}

TEST(IcuSearch, TheEmbeddedEngineFindsItsIcu)
{
    db::initEngine();
    db::Database database;
    db::ConnectParams params;
    params.database = testsupport::freshDatabase();
    database.setParams(params);
    database.open();
    db::Transaction read(database, db::Transaction::readParams());
    read.start();
    db::Query query(database, read);
    // The case-insensitive Unicode collation is ICU's.
    query.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE WHERE CAST('Привіт' AS VARCHAR(20) CHARACTER SET "
                                "UTF8) COLLATE UNICODE_CI = CAST('ПРИВІТ' AS VARCHAR(20) CHARACTER SET UTF8)"));
    query.open();
    EXPECT_EQ(query.field(0).asInteger(), 1);
}

} // namespace
