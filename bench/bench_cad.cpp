// Reading and writing a plan of 100 000 entities through the drawing model, against the same
// file split into group pairs by a bare reader and those pairs written back raw, in one run.
#include "BenchSupport.h"
#include "platform/cad/DxfDrawing.h"

#include <QByteArray>
#include <cstring>
#include <vector>

namespace {

constexpr int kEntities = 100000;

// A plan: the empty drawing with 100 000 lines, circles, texts and light polylines.
const QByteArray& planBytes()
{
    static const QByteArray bytes = [] {
        auto d = cad::DxfDrawing::CreateNew();
        const QByteArray model = d->ModelSpace();
        for (int i = 0; i < kEntities; ++i) {
            const double x = (i % 300) * 100.0, y = (i / 300) * 100.0;
            cad::DxfRecord e;
            switch (i % 4) {
            case 0:
                e = cad::DxfRecord(QByteArray("LINE"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbLine");
                e.addNumber(10, x);
                e.addNumber(20, y);
                e.addNumber(30, 0);
                e.addNumber(11, x + 90);
                e.addNumber(21, y + 90);
                e.addNumber(31, 0);
                break;
            case 1:
                e = cad::DxfRecord(QByteArray("CIRCLE"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbCircle");
                e.addNumber(10, x);
                e.addNumber(20, y);
                e.addNumber(30, 0);
                e.addNumber(40, 45);
                break;
            case 2:
                e = cad::DxfRecord(QByteArray("TEXT"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbText");
                e.addNumber(10, x);
                e.addNumber(20, y);
                e.addNumber(30, 0);
                e.addNumber(40, 20);
                e.add(1, d->Encode(QStringLiteral("Стенд № %1").arg(i)));
                e.add(100, "AcDbText");
                break;
            default:
                e = cad::DxfRecord(QByteArray("LWPOLYLINE"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbPolyline");
                e.add(90, "4");
                e.add(70, "1");
                for (auto [dx, dy] : {std::pair{0, 0}, {80, 0}, {80, 60}, {0, 60}}) {
                    e.addNumber(10, x + dx);
                    e.addNumber(20, y + dy);
                }
                break;
            }
            // Handles are given by the drawing; appending at the end of ENTITIES directly
            // keeps the making of the plan quick.
            e.insert(1, 5, d->NewHandle());
            e.setOwner(model);
            d->records.insert(d->records.begin() + d->SectionEnd("ENTITIES"), std::move(e));
        }
        return d->Serialize();
    }();
    return bytes;
}

struct RawGroup {
    int code;
    QByteArray value;
};

// The bare reader: lines in pairs, the code as a number, the value as it is.
std::vector<RawGroup> splitPairs(const QByteArray& bytes)
{
    std::vector<RawGroup> out;
    out.reserve(size_t(bytes.size() / 16));
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) break;
        const int code = std::atoi(p);
        p = nl + 1;
        nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* e = nl ? nl : end;
        const char* ve = e > p && e[-1] == '\r' ? e - 1 : e;
        out.push_back({code, QByteArray(p, ve - p)});
        p = nl ? nl + 1 : end;
    }
    return out;
}

void BM_Load_raw(benchmark::State& state)
{
    const QByteArray& bytes = planBytes();
    for (auto _ : state) benchmark::DoNotOptimize(splitPairs(bytes));
}

void BM_Load_ours(benchmark::State& state)
{
    const QByteArray& bytes = planBytes();
    for (auto _ : state) benchmark::DoNotOptimize(cad::DxfDrawing::Parse(bytes));
}

void BM_Save_raw(benchmark::State& state)
{
    const std::vector<RawGroup> pairs = splitPairs(planBytes());
    for (auto _ : state) {
        QByteArray out;
        char code[16];
        for (const RawGroup& g : pairs) {
            const int n = std::snprintf(code, sizeof code, "%3d", g.code);
            out.append(code, n);
            out.append("\r\n");
            out.append(g.value);
            out.append("\r\n");
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_Save_ours(benchmark::State& state)
{
    auto d = cad::DxfDrawing::Parse(planBytes());
    for (auto _ : state) benchmark::DoNotOptimize(d->Serialize());
}

} // namespace

BENCHMARK(BM_Load_raw)->Name("DxfLoad100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_ours)->Name("DxfLoad100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save_raw)->Name("DxfSave100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save_ours)->Name("DxfSave100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
