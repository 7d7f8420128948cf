#include "BenchSupport.h"
#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const auto& r : runs)
        if (!r.error_occurred) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\nRatio of our layer to the raw Firebird interface (same run):\n");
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

int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
