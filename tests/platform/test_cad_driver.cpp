// The CAD interface over the program's own driver: engines, drawings opened, saved and
// closed, errors, layouts, texts, the title and tables, all through TACad.
#include "platform/cad/Cad.h"
#include "platform/cad/CadDriver.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// The group lists of a drawing, header save times left out.
std::vector<std::pair<int, QByteArray>> groupsOf(const QString& path)
{
    // The records are flattened into one list, so two drawings compare equal here if their codes
    // and raw values agree in the same order from start to end.
    std::vector<std::pair<int, QByteArray>> out;
    auto d = cad::DxfDrawing::Load(path);
    bool skip = false;
    for (const auto& r : d->records)
        for (const auto& g : r.groups) {
            // A group of code 9 names a header variable and the groups after it hold its value.
            // The flag therefore stays set until the next code 9: both "$TDUPDATE" and the time
            // that follows it are dropped, and the next variable is taken again.
            if (g.code == 9) skip = g.value == "$TDUPDATE" || g.value == "$TDUUPDATE";
            if (!skip) out.emplace_back(g.code, g.value);
        }
    return out;
}

// The record of the given type (and, for objects, the given dictionary name).
std::vector<cad::DxfGroup> recordOf(const QString& path, const char* type)
{
    auto d = cad::DxfDrawing::Load(path);
    // The first record of the type wins. A type that is not found gives an empty list, which
    // sameGroups refuses.
    for (const auto& r : d->records)
        if (r.isType(type)) return r.groups;
    return {};
}

// Two empty lists count as different. A record missing from both drawings thus fails the
// comparison instead of passing it.
bool sameGroups(const std::vector<cad::DxfGroup>& a, const std::vector<cad::DxfGroup>& b)
{
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code || a[i].value != b[i].value) return false;
    return true;
}

// Each test gets its own folder, hall drawing and engine. The errors list collects what OnError
// reports, so a test can tell a call that merely answered false from one that also gave a message.
// The folder is declared before the engine and so is removed after it.
class CadDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hall = dir.filePath(QStringLiteral("hall.dxf"));
        testsupport::WriteHallDrawing(hall);
        acad = TCad::Create(QStringLiteral("Ведарій CAD"));
        ASSERT_TRUE(acad);
        acad->OnError = [this](const QString& text) { errors << text; };
    }
    testsupport::TempDir dir;
    QString hall;
    std::unique_ptr<TACad> acad;
    QStringList errors;
};

TEST(CadEngineTest, EnginesAreChosenByTheirExactNames)
{
    // The entry put in beforehand must vanish: the engine list is replaced, while ReadLayouts
    // below adds to the list it is given.
    QStringList names{QStringLiteral("старе")};
    TCad::ListInstalledEngines(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Ведарій CAD")});
    // Create accepts three names although the list above offers one of them.
    for (const char* name : {"Ведарій CAD", "Autodesk Autocad 2006", "ProgeCAD 2010"})
        EXPECT_TRUE(TCad::Create(QString::fromUtf8(name))) << name;
    // The name must match whole and in the same letter case; a part such as "AutoCAD" or an empty
    // name gives no engine.
    for (const char* name : {"autodesk autocad 2006", "", "AutoCAD", "Ведарій cad"})
        EXPECT_FALSE(TCad::Create(QString::fromUtf8(name))) << name;
    auto acad = TCad::Create(QStringLiteral("ProgeCAD 2010"));
    EXPECT_FALSE(acad->Visible());
    EXPECT_EQ(acad->ZoomHeight, 20000.0);
    EXPECT_TRUE(acad->FileNameLoaded().isEmpty());
}

TEST_F(CadDriverTest, HallDrawingOpenedAndSavedUnderAnotherNameLosesNothing)
{
    ASSERT_TRUE(acad->OpenDrawing(hall));
    EXPECT_EQ(acad->FileNameLoaded(), hall);
    const QString copy = dir.filePath(QStringLiteral("copy.dxf"));
    ASSERT_TRUE(acad->SaveDrawing(copy));
    EXPECT_EQ(acad->FileNameLoaded(), copy);
    // Saving under another name makes the copy the loaded file and moves the former name to
    // FileNameLast.
    EXPECT_EQ(acad->FileNameLast(), hall);
    testsupport::KeepTestOutput(copy, QStringLiteral("cad/hall_copy.dxf"));
    const QJsonObject before = testsupport::ReadDrawingWithEzdxf(hall);
    const QJsonObject after = testsupport::ReadDrawingWithEzdxf(copy);
    EXPECT_EQ(after.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(after.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    for (const char* key : {"layers", "handles", "attribs", "hatches", "layouts", "viewports", "mtexts", "types"})
        EXPECT_EQ(before.value(QLatin1String(key)), after.value(QLatin1String(key))) << key;
    // A key absent from both objects would compare equal in the loop above. These two checks prove
    // that the attributes and the layers were really read, with their non-Latin text intact.
    EXPECT_TRUE(after.value(QStringLiteral("attribs")).toArray().contains(QJsonArray{QStringLiteral("SIGN"), QStringLiteral("Ω")}));
    EXPECT_TRUE(after.value(QStringLiteral("layers")).toArray().contains(QStringLiteral("Стенди")));
    for (const char* type : {"XLINE", "XRECORD"}) EXPECT_TRUE(sameGroups(recordOf(hall, type), recordOf(copy, type))) << type;
    // The line with the XDATA of its application.
    auto lineOf = [](const QString& path) {
        auto d = cad::DxfDrawing::Load(path);
        // Group 1001 opens the extended data of an application, so this finds a line by what it
        // carries, not by its place in the file.
        for (const auto& r : d->records)
            if (r.isType("LINE") && r.has(1001)) return r.groups;
        return std::vector<cad::DxfGroup>{};
    };
    EXPECT_TRUE(sameGroups(lineOf(hall), lineOf(copy)));
    // Saved again without a change: the same groups.
    const QString second = dir.filePath(QStringLiteral("second.dxf"));
    ASSERT_TRUE(acad->SaveDrawing(second));
    // The second save comes from the same open drawing, so every group apart from the save times
    // has to come out in the same order with the same bytes.
    EXPECT_EQ(groupsOf(copy), groupsOf(second));
    EXPECT_TRUE(acad->CloseDrawing(false, QString()));
    EXPECT_TRUE(acad->FileNameLoaded().isEmpty());
    EXPECT_TRUE(acad->FileNameLast().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(CadDriverTest, DrawingsMissingOrDamagedAreAnsweredAsThePartsTell)
{
    // A file that is not there and a folder that does not exist give a plain false, with no
    // message. The damaged file further down is reported as well.
    EXPECT_FALSE(acad->OpenDrawing(dir.filePath(QStringLiteral("missing.dxf"))));
    EXPECT_FALSE(acad->NewDrawing(dir.filePath(QStringLiteral("no/such/folder/new.dxf"))));
    EXPECT_TRUE(errors.isEmpty());
    // Opening a missing file leaves the open drawing open.
    ASSERT_TRUE(acad->OpenDrawing(hall));
    EXPECT_FALSE(acad->OpenDrawing(dir.filePath(QStringLiteral("missing.dxf"))));
    EXPECT_EQ(acad->FileNameLoaded(), hall);

    const QString bad = dir.filePath(QStringLiteral("bad.dxf"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text breaks off inside a section, with neither its end nor the end of the file, so
        // the file can be opened but not read as a drawing.
        f.write("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nSECT");
    }
    QStringList boxes;
    cad::SetCadErrorDialog([&](const QString& text) {
        boxes << text;
        // The size is checked while the box is being shown: one message already in the list means
        // that OnError ran first.
        EXPECT_EQ(errors.size(), 1) << "OnError comes before the box";
    });
    acad->ShowErrors = true;
    EXPECT_FALSE(acad->OpenDrawing(bad));
    const QString expected = QStringLiteral("\r\nПомилка при відкритті файлу '") + bad + QLatin1Char('\'');
    EXPECT_EQ(errors, QStringList{expected});
    EXPECT_EQ(boxes, QStringList{expected});
    // The drawing that was open is closed first.
    EXPECT_TRUE(acad->FileNameLoaded().isEmpty());
    // The damaged file got further than the missing one: the hall was closed for it, leaving no
    // loaded name, but its name is still kept as the last one.
    EXPECT_EQ(acad->FileNameLast(), hall);
    // The handler refers to the local list of boxes and is set through a free function, not on the
    // engine, so it has to be taken away before the test ends.
    cad::SetCadErrorDialog({});

    // A DWG file is reported the same way; without a drawing the block operations answer
    // false and say nothing.
    const QString dwg = dir.filePath(QStringLiteral("plan.dwg"));
    {
        QFile f(dwg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the bytes contain zeros; without it the array would end
        // after "AC1018".
        f.write(QByteArray("AC1018\0\0\0\0\0\0", 12));
    }
    errors.clear();
    EXPECT_FALSE(acad->OpenDrawing(dwg));
    EXPECT_EQ(errors, QStringList{QStringLiteral("\r\nПомилка при відкритті файлу '") + dwg + QLatin1Char('\'')});
    errors.clear();
    EXPECT_FALSE(acad->BlockExists(QStringLiteral("STAND_A")));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CadDriverTest, NewDrawingIsCreatedSavedAndClosed)
{
    const QString path = dir.filePath(QStringLiteral("новий.dxf"));
    ASSERT_TRUE(acad->NewDrawing(path));
    EXPECT_EQ(acad->FileNameLoaded(), path);
    QStringList layouts{QStringLiteral("було")};
    acad->ReadLayouts(layouts);
    EXPECT_EQ(layouts, (QStringList{QStringLiteral("було"), QStringLiteral("Model"), QStringLiteral("Layout1")}));
    // The file is read before any SaveDrawing, so NewDrawing itself must have written a sound
    // drawing to disk.
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(path);
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    EXPECT_TRUE(acad->CloseDrawing(false, QString()));
    EXPECT_EQ(acad->FileNameLast(), QString());
    // With the drawing closed there is nothing to save, and the answer is false.
    EXPECT_FALSE(acad->SaveDrawing(QString()));
}

TEST_F(CadDriverTest, LayoutsTextsTitleAndTables)
{
    ASSERT_TRUE(acad->OpenDrawing(hall));
    QStringList layouts{QStringLiteral("було")};
    acad->ReadLayouts(layouts);
    EXPECT_EQ(layouts, (QStringList{QStringLiteral("було"), QStringLiteral("Model"), QStringLiteral("Layout1"),
                                    QStringLiteral("PRINT")}));
    EXPECT_TRUE(acad->FindLayout(QStringLiteral("model")));
    EXPECT_FALSE(acad->FindLayout(QStringLiteral("нема")));
    // ActiveLayout is asked of the concrete class. The cast is not checked at run time, so it
    // holds only while Create returns this type for the name used in SetUp.
    auto* own = static_cast<cad::TACad_Vedarii*>(acad.get());
    // An unknown layout is answered with true, yet the active one stays "Model". The return value
    // alone does not tell that a switch took place.
    EXPECT_TRUE(acad->ActivateLayout(QStringLiteral("нема")));
    EXPECT_EQ(own->ActiveLayout(), QStringLiteral("Model"));
    EXPECT_TRUE(acad->ActivateLayout(QStringLiteral("print")));
    // The layout is found in any letter case and then reported as the drawing spells it.
    EXPECT_EQ(own->ActiveLayout(), QStringLiteral("PRINT"));
    QStringList viewports;
    EXPECT_TRUE(acad->ReadViewports(QStringLiteral("PRINT"), viewports));
    EXPECT_EQ(viewports.size(), 2) << "the sheet's own viewport and the one onto the hall";

    // The search heeds letter case: in the result read below both capitalised words are replaced,
    // while the lower-case one after the paragraph mark \P stays.
    EXPECT_TRUE(acad->ReplaceText(QStringLiteral("Вывеска"), QStringLiteral("стенд № 15"), true, false));
    EXPECT_EQ(acad->TitleFieldCode(), QStringLiteral("%<\\AcVar Title \\f \"%tc4\">%"));
    EXPECT_TRUE(acad->GetTitleVariable().isEmpty());
    EXPECT_TRUE(acad->SetTitleVariable(QStringLiteral("Схема залу № 2")));
    const QString copy = dir.filePath(QStringLiteral("replaced.dxf"));
    ASSERT_TRUE(acad->SaveDrawing(copy));
    // The drawing is opened again so that the title comes from the saved file and not from what
    // the engine held in memory.
    ASSERT_TRUE(acad->OpenDrawing(copy));
    EXPECT_EQ(acad->GetTitleVariable(), QStringLiteral("Схема залу № 2"));
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(copy);
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("mtexts")).toArray(),
              QJsonArray{QStringLiteral("стенд № 15 і стенд № 15\\Pвывеска")});

    // Tables: none gives the prefix and the separator; one of two columns and two rows gives
    // them column by column, with no separator at the end.
    QStringList lines{QStringLiteral("перший")};
    EXPECT_TRUE(acad->ReadTables(lines, QStringLiteral("\t"), QStringLiteral("hall.dxf")));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("перший"), QStringLiteral("hall.dxf\t")}));
    acad->CloseDrawing(false, QString());
    auto drawing = cad::DxfDrawing::Load(hall);
    // The cells are given row by row, whereas ReadTables returns them by column: r0c0, r0c1, r1c0,
    // r1c1 comes back as r0c0, r1c0, r0c1, r1c1.
    cad::AddTable(*drawing, drawing->ModelSpace(), 2, 2,
                  {QStringLiteral("r0c0"), QStringLiteral("r0c1"), QStringLiteral("r1c0"), QStringLiteral("r1c1")});
    const QString withTable = dir.filePath(QStringLiteral("table.dxf"));
    drawing->Save(withTable);
    testsupport::KeepTestOutput(withTable, QStringLiteral("cad/hall_with_table.dxf"));
    ASSERT_TRUE(acad->OpenDrawing(withTable));
    lines.clear();
    EXPECT_TRUE(acad->ReadTables(lines, QStringLiteral("\t"), QStringLiteral("P")));
    EXPECT_EQ(lines, QStringList{QStringLiteral("P\tr0c0\tr1c0\tr0c1\tr1c1")});
    // Two of the four cells contain "r1": r1c0 becomes ряд1-c0 and r1c1 becomes ряд1-c1, while
    // r0c0 and r0c1 stay as they were.
    EXPECT_TRUE(acad->ReplaceText(QStringLiteral("r1"), QStringLiteral("ряд1-"), true, true));
    lines.clear();
    acad->ReadTables(lines, QStringLiteral(";"), QStringLiteral("P"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("P;r0c0;ряд1-c0;r0c1;ряд1-c1")});
    // No SaveDrawing followed the replacement, so this judges the file as AddTable and Save left
    // it.
    const QJsonObject withTableRead = testsupport::ReadDrawingWithEzdxf(withTable);
    EXPECT_EQ(withTableRead.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(withTableRead.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

} // namespace
