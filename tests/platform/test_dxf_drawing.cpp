// The drawing model over DXF: a drawing read and written again keeps every record, the
// texts follow the drawing's code page, and files it cannot write are refused.
#include "platform/cad/Cad.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using cad::DxfDrawing;
using cad::DxfError;

// The group lists of a drawing, header save times left out.
std::vector<std::pair<int, QByteArray>> groupsOf(const DxfDrawing& d)
{
    std::vector<std::pair<int, QByteArray>> out;
    bool skip = false;
    for (const auto& r : d.records)
        for (const auto& g : r.groups) {
            if (g.code == 9) skip = g.value == "$TDUPDATE" || g.value == "$TDUUPDATE";
            if (!skip) out.emplace_back(g.code, g.value);
        }
    return out;
}

TEST(DxfDrawingTest, TextsFollowTheCodePageAndEscapeWhatItCannotHold)
{
    auto d = DxfDrawing::CreateNew();
    EXPECT_EQ(d->Version(), QByteArray("AC1015"));
    const QString text = QStringLiteral("Фірма «Ромашка» Ω");
    const QByteArray raw = d->Encode(text);
    EXPECT_TRUE(raw.endsWith("\\U+03A9"));
    EXPECT_EQ(d->Decode(raw), text);
    EXPECT_EQ(d->Decode("\\U+03a9"), QStringLiteral("Ω"));
    // UTF-8 from DXF 2007 on.
    d->SetHeaderValue("$ACADVER", 1, "AC1021");
    auto utf = DxfDrawing::Parse(d->Serialize());
    EXPECT_EQ(utf->Encode(text), text.toUtf8());
}

// Each code page a drawing may name, the one byte a character takes in it; a page iconv
// does not know reads as CP1251, as many times as it is asked for (the tables made for
// the pages live for the process, and their references stay good as pages are added).
TEST(DxfDrawingTest, EachCodePageMapsItsOwnBytes)
{
    struct Case {
        const char* page;
        QString text;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"ANSI_1251", QStringLiteral("Їжак"), QByteArray("\xAF\xE6\xE0\xEA")},
        {"ANSI_1252", QStringLiteral("café"), QByteArray("caf\xE9")},
        {"ANSI_1253", QStringLiteral("Ωμέγα"), QByteArray("\xD9\xEC\xDD\xE3\xE1")},
        {"ANSI_866", QStringLiteral("Ключ"), QByteArray("\x8A\xAB\xEE\xE7")},
        {"ANSI_9999", QStringLiteral("Їжак"), QByteArray("\xAF\xE6\xE0\xEA")},
        {"БЕЗ_НОМЕРА", QStringLiteral("Їжак"), QByteArray("\xAF\xE6\xE0\xEA")},
    };
    std::vector<std::unique_ptr<DxfDrawing>> drawings;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.page) + " round " + std::to_string(round));
            auto d = DxfDrawing::CreateNew();
            d->SetHeaderValue("$DWGCODEPAGE", 3, QByteArray(c.page));
            auto read = DxfDrawing::Parse(d->Serialize());
            EXPECT_EQ(read->Encode(c.text), c.bytes);
            EXPECT_EQ(read->Decode(c.bytes), c.text);
            drawings.push_back(std::move(read));
        }
    // The first drawings still read with the tables of their own pages.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(drawings[i]->Decode(cases[i].bytes), cases[i].text);
}

TEST(DxfDrawingTest, ForeignFilesAreRefusedWithAMessage)
{
    const struct {
        const char* bytes;
        const char* message;
    } cases[] = {
        {"AC1024\0\0\0\0", "Файли DWG програма не читає: збережіть креслення у форматі DXF"},
        {"", "Файл не є кресленням DXF"},
        {"  0\nSECTION\n  2\nHEADER\n", "Файл креслення пошкоджено: файл обірваний"},
        {"  0\nSECTION\nxyz\nHEADER\n  0\nENDSEC\n  0\nEOF\n", "Файл креслення пошкоджено: рядок 3 не є кодом групи"},
    };
    for (const auto& c : cases) {
        try {
            DxfDrawing::Parse(QByteArray(c.bytes, qsizetype(std::strlen(c.bytes) + (c.bytes[0] == 'A' ? 4 : 0))));
            ADD_FAILURE() << c.message;
        } catch (const DxfError& e) {
            EXPECT_EQ(e.text, QString::fromUtf8(c.message));
        }
    }
}

TEST(DxfDrawingTest, OldAndBinaryDrawingsAreReadButNotWrittenBack)
{
    testsupport::TempDir dir;
    const QString ascii = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(ascii);
    const QString binary = dir.filePath(QStringLiteral("hall_bin.dxf"));
    testsupport::RunEzdxf(QStringLiteral("doc = ezdxf.readfile(sys.argv[1])\ndoc.saveas(sys.argv[1][:-4] + '_bin.dxf', fmt='bin')"),
                          ascii);
    auto a = DxfDrawing::Load(ascii);
    auto b = DxfDrawing::Load(binary);
    EXPECT_TRUE(b->IsBinary());
    ASSERT_EQ(a->records.size(), b->records.size());
    for (size_t i = 0; i < a->records.size(); ++i) ASSERT_EQ(a->records[i].type(), b->records[i].type()) << i;
    EXPECT_EQ(b->TableEntries("LAYER").size(), a->TableEntries("LAYER").size());
    EXPECT_THROW(b->Serialize(), DxfError);
    auto r12 = DxfDrawing::CreateNew();
    r12->SetHeaderValue("$ACADVER", 1, "AC1009");
    try {
        r12->Save(dir.filePath(QStringLiteral("old.dxf")));
        ADD_FAILURE();
    } catch (const DxfError& e) {
        EXPECT_EQ(e.text, QStringLiteral("Креслення у двійковому DXF або у версії DXF раніше 2000 програма не записує: "
                                         "збережіть його у форматі DXF 2000 або новішому"));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("old.dxf"))));
}

TEST(DxfDrawingTest, DrawingReadAndWrittenAgainKeepsEveryGroup)
{
    testsupport::TempDir dir;
    const QString source = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(source);
    auto d = DxfDrawing::Load(source);
    const QString copy = dir.filePath(QStringLiteral("copy.dxf"));
    d->Save(copy);
    testsupport::KeepTestOutput(copy, QStringLiteral("dxf/hall_saved_again.dxf"));
    const QJsonObject before = testsupport::ReadDrawingWithEzdxf(source);
    const QJsonObject after = testsupport::ReadDrawingWithEzdxf(copy);
    EXPECT_TRUE(after.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_TRUE(after.value(QStringLiteral("fixes")).toArray().isEmpty());
    for (const char* key : {"layers", "handles", "attribs", "hatches", "layouts", "viewports", "mtexts", "types"})
        EXPECT_EQ(before.value(QLatin1String(key)), after.value(QLatin1String(key))) << key;
    auto again = DxfDrawing::Load(copy);
    EXPECT_EQ(groupsOf(*DxfDrawing::Load(source)), groupsOf(*again));
}

// Whatever record carries a line end in a value, the file stays one another program reads: a
// multiline text breaks its line there ("\\P", CR LF counting as one), any other value keeps
// the character in caret notation.
TEST(DxfDrawingTest, ALineEndInAValueNeverBreaksTheFile)
{
    testsupport::TempDir dir;
    auto d = DxfDrawing::CreateNew();
    const auto entity = [](const char* type, const char* subclass) {
        cad::DxfRecord r{QByteArray(type)};
        r.add(100, "AcDbEntity");
        r.add(8, "0");
        r.add(100, subclass);
        r.addNumber(10, 0);
        r.addNumber(20, 0);
        r.addNumber(40, 250);
        return r;
    };
    for (const QString& text : {QStringLiteral("Агрофірма Ґрунт\nКаса / Гардероб"), QStringLiteral("Вхід\r\nВихід\rСходи")}) {
        cad::DxfRecord m = entity("MTEXT", "AcDbMText");
        m.add(1, d->Encode(text));
        d->AddEntity(std::move(m), d->ModelSpace());
    }
    cad::DxfRecord t = entity("TEXT", "AcDbText");
    t.add(1, "A\nB");
    t.add(100, "AcDbText");
    d->AddEntity(std::move(t), d->ModelSpace());
    // A multiline text written through its own routine breaks where the typed text did.
    cad::DxfRecord typed = entity("MTEXT", "AcDbMText");
    typed.add(1, QByteArray());
    cad::SetMTextString(*d, typed, QStringLiteral("Каса\r\nГардероб\nВихід"));
    EXPECT_EQ(cad::MTextString(*d, typed), QStringLiteral("Каса\\PГардероб\\PВихід"));
    EXPECT_EQ(cad::MTextTypedLines(cad::MTextString(*d, typed)), QStringLiteral("Каса\r\nГардероб\r\nВихід"));
    EXPECT_EQ(cad::MTextTypedLines(QStringLiteral("a^Jb^pc\\\\Pd")), QStringLiteral("a\r\nb\r\nc\\\\Pd"))
        << "an escaped backslash before P is no break";

    const QString file = dir.filePath(QStringLiteral("breaks.dxf"));
    d->Save(file);
    testsupport::KeepTestOutput(file, QStringLiteral("dxf/line-ends-in-values.dxf"));
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(file);
    EXPECT_TRUE(read.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_EQ(read.value(QStringLiteral("mtexts")).toArray(),
              QJsonArray({QStringLiteral("Агрофірма Ґрунт\\PКаса / Гардероб"), QStringLiteral("Вхід\\PВихід\\PСходи")}));
    ASSERT_EQ(read.value(QStringLiteral("texts")).toArray().size(), 1);
    EXPECT_EQ(read.value(QStringLiteral("texts")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("A^JB"));
    // Read back by the program: the same records, each value on its line.
    const auto again = DxfDrawing::Load(file);
    EXPECT_EQ(again->records.size(), d->records.size());
}

TEST(DxfDrawingTest, CutFilesAndCoordinatesThatAreNoNumbersAreRefusedByName)
{
    testsupport::TempDir dir;
    const QString hall = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(hall);
    QByteArray bytes;
    {
        QFile f(hall);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    // Cut right after the end of any section: what followed (the paper layout among it) is
    // lost, so the file is refused as any other cut one.
    int cuts = 0;
    for (qsizetype at = bytes.indexOf("ENDSEC"); at >= 0; at = bytes.indexOf("ENDSEC", at + 1)) {
        const QByteArray cut = bytes.left(bytes.indexOf('\n', at) + 1);
        ++cuts;
        try {
            DxfDrawing::Parse(cut);
            ADD_FAILURE() << "accepted cut at " << at;
        } catch (const DxfError& e) {
            EXPECT_EQ(e.text, QStringLiteral("Файл креслення пошкоджено: файл обірваний"));
        }
    }
    EXPECT_GE(cuts, 5);
    // The CAD driver opening such a file has nothing to save: no file is written.
    const QString cutFile = dir.filePath(QStringLiteral("cut.dxf"));
    {
        QFile f(cutFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(bytes.lastIndexOf("ENDSEC") + 8));
    }
    auto acad = TCad::Create(QStringLiteral("Ведарій CAD"));
    QStringList errors;
    acad->OnError = [&](const QString& text) { errors << text; };
    EXPECT_FALSE(acad->OpenDrawing(cutFile));
    EXPECT_FALSE(acad->SaveDrawing(dir.filePath(QStringLiteral("saved.dxf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("saved.dxf"))));
    EXPECT_EQ(errors.size(), 1);

    // A coordinate that is no number, in model space or in a block: refused, the entity named.
    const struct {
        int code;
        const char* value;
        const char* type;
    } cases[] = {{20, "nan", "LINE"}, {11, "-inf", "LINE"}, {40, "1e999", "CIRCLE"}, {10, "NaN", "LWPOLYLINE"}};
    for (const auto& c : cases) {
        auto damaged = DxfDrawing::Parse(bytes);
        QByteArray handle;
        for (cad::DxfRecord& r : damaged->records)
            if (r.isType(c.type)) {
                if (!r.has(c.code)) r.add(c.code, "0");
                r.setRaw(c.code, c.value);
                handle = r.handle();
                break;
            }
        if (handle.isEmpty()) {
            // The hall has no circle of its own: one is added to the stand's block.
            cad::DxfRecord circle{QByteArray(c.type)};
            circle.add(100, "AcDbEntity");
            circle.add(8, "0");
            circle.add(100, "AcDbCircle");
            circle.add(10, "0");
            circle.add(20, "0");
            circle.add(c.code, c.value);
            const int at = damaged->AddEntity(circle, damaged->BlockRecordHandle(QStringLiteral("STAND_A")));
            ASSERT_GE(at, 0);
            handle = damaged->records[size_t(at)].handle();
        }
        try {
            DxfDrawing::Parse(damaged->Serialize());
            ADD_FAILURE() << c.type << " " << c.value;
        } catch (const DxfError& e) {
            EXPECT_EQ(e.text, QStringLiteral("Файл креслення пошкоджено: об’єкт %1 %2 має нечислове значення (група %3: %4)")
                                  .arg(QLatin1String(c.type), QString::fromLatin1(handle))
                                  .arg(c.code)
                                  .arg(QLatin1String(c.value)));
        }
    }
}

} // namespace
