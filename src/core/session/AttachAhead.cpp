#include "core/session/AttachAhead.h"

#include "core/session/Profiles.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/settings/RegistryStore.h"
#include "platform/ProcessorSplit.h"
#include "platform/StartupTrace.h"

#include <system_error>
#include <thread>

namespace core {

QString VersionsReadAheadNote() { return QStringLiteral("DB_VER applied"); }

struct AttachAhead::Private {
    std::unique_ptr<platform::ProcessorSplit> split;
    std::thread thread;
};

namespace {
// The parameters the session attaches the last profile with, when the start goes
// straight to it with the embedded engine; an empty database name otherwise.
db::ConnectParams attachAheadParams()
{
    db::ConnectParams params;
    if (!IsEmbeddedServer()) return params;
    const platform::RegistryStore reg;
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
    if (reg.ReadBool(key, QStringLiteral("База даних: вибір бази"), true)) return params;
    const int last = reg.ReadInteger(key, QStringLiteral("Останній: база"), 0);
    data::MemDataSet profiles;
    if (!ReadProfilesAsTheyAre(profiles) || !profiles.locate(QStringLiteral("Key"), last)) return params;
    params.database = profiles.asString(QStringLiteral("Alias"));
    params.user = profiles.asString(QStringLiteral("ServerLogin"));
    params.password = profiles.asString(QStringLiteral("ServerPassword"));
    params.connectTimeout = 1;
    return params;
}
} // namespace

AttachAhead::AttachAhead() : d(std::make_unique<Private>())
{
    db::ConnectParams params;
    try {
        params = attachAheadParams();
    } catch (const std::exception&) {
        return;  // the start reads the settings again and tells what is wrong
    }
    if (params.database.isEmpty()) return;
    db::initEngine();
    // Announced first: whoever attaches this database meanwhile waits for it.
    db::announceAttachment(params.database);
    // The attachment loads and readies the engine while the splash screen talks to the
    // display: on a processor of its own, until it is made.
    d->split = std::make_unique<platform::ProcessorSplit>();
    platform::ProcessorSplit* split = d->split.get();
    const auto attach = [params, split] {
        split->enterBackground();
        struct SplitEnd {
            platform::ProcessorSplit* split;
            ~SplitEnd() { split->end(); }
        } splitEnd{split};
        try {
            auto database = std::make_unique<db::Database>();
            database->setParams(params);
            database->open();
            platform::StartupTrace("attached ahead");
            {
                // The first statement of an attachment reads the engine's own tables; the
                // database manager's check and the session's version check read DB_VER next.
                // What the check looks for goes with the attachment: the check that adopts
                // it starts no transaction of its own (each start writes two pages, at once
                // on the disk with forced writes).
                db::Transaction read(*database, db::Transaction::readParams());
                read.start();
                db::Query query(*database, read);
                query.setSql(QStringLiteral("SELECT DB_VERSION, DB_DDATE FROM DB_VER"));
                query.open();
                QStringList applied;
                for (; !query.eof(); query.next())
                    if (!query.field(1).isNull() && query.field(1).asDateTime().isValid())
                        applied << query.field(0).asString().trimmed();
                query.close();
                // Prepared only: the session prepares and runs them again, and tells what fails.
                for (const QString& sql : LookupStatementsOfTheStart()) {
                    try {
                        db::Query lookup(*database, read);
                        lookup.setSql(sql);
                        lookup.prepare();
                    } catch (const db::DbError&) {
                    }
                }
                read.commit();
                database->setNote(VersionsReadAheadNote(), applied);
            }
            platform::StartupTrace("read ahead");
            db::keepAttachment(std::move(database));
        } catch (...) {
            // The session's own attachment meets the same failure and reports it.
            db::withdrawAttachment(params.database);
        }
    };
    try {
        d->thread = std::thread(attach);
    } catch (const std::system_error&) {
        d->split->end();
        db::withdrawAttachment(params.database);
    }
}

AttachAhead::~AttachAhead()
{
    if (d->thread.joinable()) d->thread.join();
}

bool AttachAhead::started() const { return d->thread.joinable(); }

} // namespace core
