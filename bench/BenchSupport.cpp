/*
 * Gives the benchmark programs their common ground: an engine with its own lock folder, databases
 * made from a script, a raw attachment for the comparison side, and two console reporters. Both
 * reporters collect times by benchmark name as the library hands them finished runs, and pair the
 * names only in Finalize, when every time is in. The run functions at the end build a reporter and
 * give the library its default options.
 */
#include "BenchSupport.h"
#include "platform/db/Database.h"
#include "platform/db/ScriptRunner.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <ibase.h>

// The members are made in their declared order, which matters here: master gives the status, and
// the wrapper is laid over that status. The wrapper turns a failed engine call into an exception,
// so no result is checked by hand in this struct.
RawAttachment::RawAttachment(const QString& path)
    : master(Firebird::fb_get_master_interface()), st(master->getStatus()), status(st)
{
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1251");
    att = master->getDispatcher()->attachDatabase(&status, QFile::encodeName(path).constData(),
                                                  dpb->getBufferLength(&status), dpb->getBuffer(&status));
    // The buffer passed to attachDatabase belongs to the builder, so the builder may go only after
    // the attach.
    dpb->dispose();
}

RawAttachment::~RawAttachment()
{
    att->detach(&status);
    // Disposed last, as detach still reports through it.
    st->dispose();
}

Firebird::ITransaction* RawAttachment::start(bool write)
{
    // Reads see the newest committed version of a record and never wait for a writer's pending
    // change.
    const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_nowait};
    // No access mode is named, so the engine's default, write, applies. A record with another
    // transaction's uncommitted change makes this one wait instead of failing at once.
    const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version, isc_tpb_wait};
    return write ? att->startTransaction(&status, sizeof writeTpb, writeTpb)
                 : att->startTransaction(&status, sizeof readTpb, readTpb);
}

// Writes the layout of a VARCHAR: a two-byte length, then the text, so "abc" takes five bytes with
// 3 as its length. The parameter must be of that type and long enough for the bytes, and the
// message must have the size the metadata gives.
void RawAttachment::setText(Firebird::IMessageMetadata* meta, std::vector<unsigned char>& message, unsigned i,
                            const QByteArray& bytes)
{
    const unsigned short n = static_cast<unsigned short>(bytes.size());
    std::memcpy(message.data() + meta->getOffset(&status, i), &n, 2);
    std::memcpy(message.data() + meta->getOffset(&status, i) + 2, bytes.constData(), n);
    *reinterpret_cast<short*>(message.data() + meta->getNullOffset(&status, i)) = 0;
}

// Copies four bytes, so the parameter described by the metadata must be a four-byte integer.
void RawAttachment::setInt(Firebird::IMessageMetadata* meta, std::vector<unsigned char>& message, unsigned i, int value)
{
    std::memcpy(message.data() + meta->getOffset(&status, i), &value, sizeof value);
    *reinterpret_cast<short*>(message.data() + meta->getNullOffset(&status, i)) = 0;
}

qint64 RawAttachment::nextKey(Firebird::IStatement* generator, Firebird::ITransaction* tra,
                              Firebird::IMessageMetadata* meta, std::vector<unsigned char>& row)
{
    Firebird::IResultSet* rs = generator->openCursor(&status, tra, nullptr, nullptr, meta, 0);
    rs->fetchNext(&status, row.data());
    rs->close(&status);
    // A generator's value is a double in dialect 1.
    if ((meta->getType(&status, 0) & ~1u) == SQL_DOUBLE) {
        // The lowest bit of the type only says whether the field may be null, hence the mask in
        // the test above.
        double x = 0;
        std::memcpy(&x, row.data() + meta->getOffset(&status, 0), sizeof x);
        return qint64(x);
    }
    // Zeroed first because the field may be shorter than eight bytes: on a little-endian machine a
    // four-byte 7 then still reads as 7.
    qint64 k = 0;
    std::memcpy(&k, row.data() + meta->getOffset(&status, 0), meta->getLength(&status, 0));
    return k;
}

void initBenchEngine()
{
    // Static, so the folder lasts as long as the process uses the engine. The variable has to be
    // set before initEngine; if the folder cannot be made, the engine keeps its usual lock place.
    static QTemporaryDir locks;
    if (locks.isValid()) qputenv("FIREBIRD_LOCK", QFile::encodeName(locks.path()));
    db::initEngine();
}

void createVedDatabase(db::Database& database, const QString& path, const QString& sqlDir)
{
    db::ConnectParams p;
    p.database = path;
    database.create(p, 8192, false);
    const auto errors = db::ScriptRunner(database).runFile(sqlDir + QStringLiteral("/ved.sql"));
    if (!errors.isEmpty()) qFatal("ved.sql: %s", qPrintable(errors.first().message));
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const auto& r : runs) {
        // A failed run leaves no time, so its pair prints no ratio.
        if (r.error_occurred) continue;
        if (r.run_type == Run::RT_Aggregate) {
            // The other aggregates, such as the mean, are shown on the console but not kept. The
            // time is per iteration in the benchmark's own unit, so both sides of a pair need the
            // same unit.
            if (r.aggregate_name == "median") m_medians[r.run_name.str()] = r.GetAdjustedRealTime();
        } else {
            m_times[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    // A median replaces a single run's time of the same name.
    for (const auto& [name, t] : m_medians) m_times[name] = t;
    std::printf("\nRatio of our layer to %s (same run%s):\n", m_floorName,
                m_medians.empty() ? "" : ", medians of the repetitions");
    for (const auto& [name, t] : m_times) {
        const auto pos = name.find("/ours");
        if (pos == std::string::npos) continue;
        std::string raw = name;
        // Only the side's name is exchanged and what follows stays: "A/ours/min_time:2.000" looks
        // for "A/raw/min_time:2.000". With 30 ms against 20 ms the line shows 1.50x.
        raw.replace(pos, 5, "/raw");
        auto it = m_times.find(raw);
        if (it != m_times.end() && it->second > 0)
            std::printf("  %-40s %.2fx\n", name.substr(0, pos).c_str(), t / it->second);
    }
}

void GrowthReporter::ReportRuns(const std::vector<Run>& runs)
{
    // By the name the benchmark was registered under ("X/1000"), without what the run adds.
    for (const auto& r : runs) {
        if (r.error_occurred) continue;
        if (r.run_type == Run::RT_Aggregate) {
            if (r.aggregate_name == "median") m_medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        } else {
            m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void GrowthReporter::Finalize()
{
    ConsoleReporter::Finalize();
    for (const auto& [name, t] : m_medians) m_times[name] = t;
    const std::string small = "/" + std::to_string(m_small), large = "/" + std::to_string(m_large);
    std::printf("\nGrowth of the time from %ld to %ld (same run%s):\n", m_small, m_large,
                m_medians.empty() ? "" : ", medians of the repetitions");
    for (const auto& [name, t] : m_times) {
        const auto pos = name.find(small);
        // The size must end the name: for a small size of 1000, "X/10000" also contains "/1000"
        // but is passed over. A zero time is left out because it is the divisor below.
        if (pos == std::string::npos || pos + small.size() != name.size() || t <= 0) continue;
        const std::string base = name.substr(0, pos);
        const auto it = m_times.find(base + large);
        if (it == m_times.end()) continue;
        // From 1000 to 10000, with 2 ms and 30 ms, this prints "XGrowth10x 15.00x". The factor is
        // a whole-number division, so the large size should be a multiple of the small one.
        std::printf("%sGrowth%ldx %.2fx\n", base.c_str(), m_large / m_small, it->second / t);
    }
}

namespace {
int runWithReporter(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    // Writable arrays, since the library takes arguments as char*; they live until the run is
    // over.
    char repetitions[] = "--benchmark_repetitions=5";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    bool chosen = false;
    // Looks for the option at the start of an argument. A caller who gives it gets none of the
    // three defaults, so single runs are reported too.
    for (int i = 1; i < argc; ++i) chosen = chosen || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) args.insert(args.end(), {repetitions, interleaving, aggregates});
    int count = static_cast<int>(args.size());
    // The closing null that argv has by convention; count was taken before it and leaves it out.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace

int runGrowthBenchmarks(int argc, char** argv, long small, long large)
{
    GrowthReporter reporter(small, large);
    return runWithReporter(argc, argv, reporter);
}

int runBenchmarks(int argc, char** argv, const char* floorName)
{
    RatioReporter reporter(floorName);
    return runWithReporter(argc, argv, reporter);
}
