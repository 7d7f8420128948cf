// Damaged drawings: every cut, changed, swapped or inflated DXF file is answered with a
// message or a drawing, quickly, and never with a crash or a hang.
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Reads the bytes and, when they make a drawing, walks what the program reads of it.
void readDamaged(const QByteArray& bytes)
{
    try {
        auto d = cad::DxfDrawing::Parse(bytes);
        for (int i : d->Layouts()) (void)d->LayoutName(i);
        for (int i : d->EntitiesOf(d->ModelSpace())) {
            const cad::DxfRecord& r = d->records[size_t(i)];
            if (r.isType("ACAD_TABLE")) (void)cad::ReadTableCells(*d, r);
            if (r.isType("MTEXT")) (void)cad::MTextString(*d, r);
            if (r.isType("TEXT")) (void)d->Text(r, 1);
        }
        (void)d->TableEntries("LAYER");
        if (d->IsWritable()) (void)cad::DxfDrawing::Parse(d->Serialize());
    } catch (const cad::DxfError& e) {
        EXPECT_FALSE(e.text.isEmpty());
    }
}

TEST(DxfFuzzTest, DamagedDrawingsAreAnsweredWithAMessageOrADrawing)
{
    testsupport::TempDir dir;
    const QString hall = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(hall);
    QByteArray source;
    {
        QFile f(hall);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        source = f.readAll();
    }
    // A table too, so that its cells are read from damaged groups as well.
    {
        auto d = cad::DxfDrawing::Parse(source);
        cad::AddTable(*d, d->ModelSpace(), 2, 3, {"a", "b", "c", "d", "e", "f"});
        source = d->Serialize();
    }
    const QList<QByteArray> lines = source.split('\n');
    QRandomGenerator random(20261213);
    QElapsedTimer slowest;
    qint64 worst = 0;
    for (int round = 0; round < 10000; ++round) {
        QByteArray bytes;
        switch (round % 5) {
        case 0: // cut anywhere
            bytes = source.left(random.bounded(int(source.size())));
            break;
        case 1: { // bytes changed
            bytes = source;
            const int n = 1 + random.bounded(20);
            for (int k = 0; k < n; ++k) bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            break;
        }
        case 2: { // two groups swapped
            QList<QByteArray> l = lines;
            const int a = random.bounded(int(l.size() / 2)) * 2, b = random.bounded(int(l.size() / 2)) * 2;
            if (a + 1 < l.size() && b + 1 < l.size()) {
                std::swap(l[a], l[b]);
                std::swap(l[a + 1], l[b + 1]);
            }
            bytes = l.join('\n');
            break;
        }
        case 3: { // huge counts and numbers
            QList<QByteArray> l = lines;
            for (int k = 0; k < 5; ++k) {
                const int at = random.bounded(int(l.size()));
                const QByteArray code = l[at].trimmed();
                if ((code == "91" || code == "92" || code == "93" || code == "78" || code == "79" || code == "73") &&
                    at + 1 < l.size())
                    l[at + 1] = random.bounded(2) ? QByteArray("2147483647") : QByteArray("-99999999");
                else if (at + 1 < l.size() && random.bounded(4) == 0)
                    l[at + 1] = "1e308";
            }
            bytes = l.join('\n');
            break;
        }
        case 4: { // lines dropped
            QList<QByteArray> l = lines;
            const int n = 1 + random.bounded(5);
            for (int k = 0; k < n && !l.isEmpty(); ++k) l.removeAt(random.bounded(int(l.size())));
            bytes = l.join('\n');
            break;
        }
        }
        slowest.start();
        readDamaged(bytes);
        worst = std::max(worst, slowest.elapsed());
    }
    RecordProperty("slowest_ms", int(worst));
}

} // namespace
