#pragma once
// Prints the ratio of each benchmark "X/ours" to its "X/raw" twin measured in the same run.
#include <benchmark/benchmark.h>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_times;
};

int runBenchmarks(int argc, char** argv);
