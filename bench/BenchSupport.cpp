#include "BenchSupport.h"
#include "platform/db/Database.h"
#include "platform/db/ScriptRunner.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>
#include <ibase.h>

RawAttachment::RawAttachment(const QString& path)
    : master(Firebird::fb_get_master_interface()), st(master->getStatus()), status(st)
{
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1251");
    att = master->getDispatcher()->attachDatabase(&status, QFile::encodeName(path).constData(),
                                                  dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
}

RawAttachment::~RawAttachment()
{
    att->detach(&status);
    st->dispose();
}

Firebird::ITransaction* RawAttachment::start(bool write)
{
    const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_nowait};
    const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version, isc_tpb_wait};
    return write ? att->startTransaction(&status, sizeof writeTpb, writeTpb)
                 : att->startTransaction(&status, sizeof readTpb, readTpb);
}

void initBenchEngine()
{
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
        if (r.error_occurred) continue;
        if (r.run_type == Run::RT_Aggregate) {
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
    for (const auto& [name, t] : m_medians) m_times[name] = t;
    std::printf("\nRatio of our layer to %s (same run%s):\n", m_floorName,
                m_medians.empty() ? "" : ", medians of the repetitions");
    for (const auto& [name, t] : m_times) {
        const auto pos = name.find("/ours");
        if (pos == std::string::npos) continue;
        std::string raw = name;
        raw.replace(pos, 5, "/raw");
        auto it = m_times.find(raw);
        if (it != m_times.end() && it->second > 0)
            std::printf("  %-40s %.2fx\n", name.substr(0, pos).c_str(), t / it->second);
    }
}

int runBenchmarks(int argc, char** argv, const char* floorName)
{
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) chosen = chosen || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) args.insert(args.end(), {repetitions, interleaving, aggregates});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter(floorName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
