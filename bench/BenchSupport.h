#pragma once
// Prints the ratio of each benchmark "X/ours" to its "X/raw" twin measured in the same run.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <QtGlobal>
#include <map>
#include <string>
#include <vector>

class QByteArray;
class QString;
namespace db { class Database; }

// An attachment of the raw Firebird interface to a database file, as the benchmarks'
// "raw" side uses it: SYSDBA, WIN1251, and the session's read and write transaction kinds.
struct RawAttachment {
    explicit RawAttachment(const QString& path);
    ~RawAttachment();
    RawAttachment(const RawAttachment&) = delete;
    RawAttachment& operator=(const RawAttachment&) = delete;
    Firebird::ITransaction* start(bool write);

    Firebird::IMaster* master;
    Firebird::IStatus* st;
    Firebird::ThrowStatusWrapper status;
    Firebird::IAttachment* att = nullptr;

    // A message's parameter i set to a text (the bytes as the database keeps them) or an
    // integer, not null.
    void setText(Firebird::IMessageMetadata* meta, std::vector<unsigned char>& message, unsigned i,
                 const QByteArray& bytes);
    void setInt(Firebird::IMessageMetadata* meta, std::vector<unsigned char>& message, unsigned i, int value);
    // The next value of a generator's one-column query ("SELECT GEN_ID(…, 1) FROM RDB$DATABASE").
    qint64 nextKey(Firebird::IStatement* generator, Firebird::ITransaction* tra, Firebird::IMessageMetadata* meta,
                   std::vector<unsigned char>& row);
};

// Starts the embedded engine with lock files of this process's own, so that no other
// process of the machine (tests, other programs) holds or slows this run's databases.
void initBenchEngine();

// Creates the database at path from sqlDir/ved.sql; ends the run on a script error.
void createVedDatabase(db::Database& database, const QString& path, const QString& sqlDir);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(const char* floorName) : m_floorName(floorName) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_times;     // by run name: one run, or the median of repetitions
    std::map<std::string, double> m_medians;
    const char* m_floorName;
};

// Unless the caller chooses repetitions: repetitions of every benchmark in random interleaving
// (so that a load on the machine falls on both sides of a ratio alike), medians reported.
// floorName says what the "raw" side of each ratio is.
int runBenchmarks(int argc, char** argv, const char* floorName = "the raw Firebird interface");

// Prints, for every benchmark "X/<small>" that has a twin "X/<large>" (the benchmark's
// argument: the size of its data), the growth of its time as a line "XGrowth<N>x <ratio>x",
// N the factor of the sizes and the ratio the time at the large size over the time at the
// small one: about N for work that grows linearly, N squared for work that grows with the
// square.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    GrowthReporter(long small, long large) : m_small(small), m_large(large) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_medians;
    long m_small, m_large;
};

// As runBenchmarks, reporting the growth from the small to the large size.
int runGrowthBenchmarks(int argc, char** argv, long small, long large);
