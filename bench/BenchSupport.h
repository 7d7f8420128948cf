#pragma once
// Prints the ratio of each benchmark "X/ours" to its "X/raw" twin measured in the same run.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <QtGlobal>
#include <map>
#include <string>
#include <utility>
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

// A growth ratio the run prints: the time of the larger run over the time of the smaller one,
// as "label 9.87x" (runs named by their names before any "/" the library adds).
struct GrowthRatio {
    std::string label, smaller, larger;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(const char* floorName, std::vector<GrowthRatio> growth = {})
        : m_floorName(floorName), m_growth(std::move(growth))
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_times;     // by run name: one run, or the median of repetitions
    std::map<std::string, double> m_medians;
    const char* m_floorName;
    std::vector<GrowthRatio> m_growth;
};

// Unless the caller chooses repetitions: repetitions of every benchmark in random interleaving
// (so that a load on the machine falls on both sides of a ratio alike), medians reported.
// floorName says what the "raw" side of each ratio is; growth, the growth ratios printed besides.
int runBenchmarks(int argc, char** argv, const char* floorName = "the raw Firebird interface",
                  std::vector<GrowthRatio> growth = {});
