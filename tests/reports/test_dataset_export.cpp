// The dataset export to Excel and the cross tab, read back from the written .xlsx by
// python3-openpyxl: totals, formulas, formats, levels, page set-up and file names.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "reports/excel/DatasetExport.h"
#include "reports/excel/XlsxBook.h"
#include "reports/templates/DocFileName.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/OfficeReadBack.h"
#include "support/TestOutput.h"
#include "support/TypedNumbers.h"
#include "support/XlsxReadBack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using reports::ExcelExportArgs;
using testsupport::XlsxReadBack;

namespace {

using TempFolderScope = testsupport::ExportFolderScope;

// Row literals in the tests are matched to these fields by position: CITY, FIRM, NOTE, QTY,
// AMOUNT, DDATE, FLAG. A literal may stop early; none here goes past AMOUNT. A new field put in
// the middle would shift the values of every row literal, so add new ones at the end.
QList<data::FieldDef> rowDefs()
{
    using K = data::FieldKind;
    return {{QStringLiteral("CITY"), K::String, 50},   {QStringLiteral("FIRM"), K::String, 50},
            {QStringLiteral("NOTE"), K::Memo, 0},      {QStringLiteral("QTY"), K::Integer, 0},
            {QStringLiteral("AMOUNT"), K::Float, 0},   {QStringLiteral("DDATE"), K::Date, 0},
            {QStringLiteral("FLAG"), K::SmallInt, 0}};
}

// Wraps the three steps that turn row literals into an open in-memory dataset. It owns the
// dataset, so it has to stay alive for as long as the export or a later check reads from it.
struct Rows {
    Rows(const QList<QVariantList>& rows)
    {
        // The steps build on each other: the fields are declared first, the dataset is created
        // from them, and the rows come last because their values are placed by field position.
        dataSet.setFieldDefs(rowDefs());
        dataSet.createDataSet();
        dataSet.setRows(rows);
    }
    data::MemDataSet dataSet;
};

// Many expected figures come from these rows: Київ has two rows and Львів one, so QTY gives 1 + 2
// = 3 and 3 (6 in all), and AMOUNT gives 30.5 and 30.25 (60.75 in all). The rows must stay sorted
// by city, since the subtotal tests expect one block per city.
const QList<QVariantList> kCities = {
    {QStringLiteral("Київ"), QStringLiteral("Альфа"), QStringLiteral("x"), 1, 10.5},
    {QStringLiteral("Київ"), QStringLiteral("Бета"), QStringLiteral("y"), 2, 20.0},
    {QStringLiteral("Львів"), QStringLiteral("Гамма"), QStringLiteral("z"), 3, 30.25},
};

// Gives a cell as text. A formula comes back as its own text, such as "=SUM(C2:C4)", and not as
// its result; the result is read through cellOf under "c".
QString cellValue(const XlsxReadBack& book, const char* ref, int sheet = 1)
{
    return book.text(sheet, QString::fromLatin1(ref));
}

// Gives the whole description of one cell. The keys used in these tests include "v" for the stored
// value, "c" for a formula's result, "t" for the type and "fmt" for the number format; the rest
// describe fill, font, borders and wrapping.
QJsonObject cellOf(const XlsxReadBack& book, const char* ref, int sheet = 1)
{
    return book.cell(sheet, QString::fromLatin1(ref));
}

// Rows are keyed by their number written as text. A row that is not in the map turns into an empty
// object and reads as level 0, so 0 means either no outline or no entry for the row.
int levelOf(const XlsxReadBack& book, int row, int sheet = 1)
{
    return book.sheet(sheet)["rows"].toObject()[QString::number(row)].toObject()["level"].toInt();
}

// A row without an entry reads as not hidden, for the same reason that levelOf gives 0.
bool rowHidden(const XlsxReadBack& book, int row, int sheet = 1)
{
    return book.sheet(sheet)["rows"].toObject()[QString::number(row)].toObject()["hidden"].toBool();
}

// Columns are keyed by letters. An unlisted column gives an empty object, whose "hidden" reads
// false, so a plain visible column needs no entry to pass the checks.
QJsonObject columnOf(const XlsxReadBack& book, const char* letters, int sheet = 1)
{
    return book.sheet(sheet)["cols"].toObject()[QString::fromLatin1(letters)].toObject();
}

} // namespace

// --- the Part's edge cases ------------------------------------------------------------------------

TEST(DatasetExportToExcel, EdgeCases)
{
    // One scenario: arrange changes a set of arguments that already holds a title and a file name,
    // and check reads the finished workbook. The file path and the folder scope are passed along
    // for cases that test where the file went.
    struct Case {
        const char* name;
        QList<QVariantList> rows;
        std::function<void(ExcelExportArgs&)> arrange;
        std::function<void(const XlsxReadBack&, const QString& file, const TempFolderScope&)> check;
    };
    const Case cases[] = {
        {"one group column and two value columns: one level of subtotals, no level styles, dotted borders",
         kCities,
         [](ExcelExportArgs& a) {
             a.GroupFields = {"CITY"};
             a.GroupCaptions = {"Місто"};
             a.MiddleFields = {"FIRM"};
             a.MiddleCaptions = {"Фірма"};
             a.ValueFields = {"QTY", "AMOUNT"};
             a.ValueCaptions = {"Кількість", "Сума"};
         },
         [](const XlsxReadBack& b, const QString&, const TempFolderScope&) {
             EXPECT_EQ(cellValue(b, "A1"), "Місто");
             EXPECT_EQ(cellValue(b, "D1"), "Сума");
             EXPECT_EQ(cellValue(b, "A2"), "Київ");
             EXPECT_EQ(cellValue(b, "A4"), "Київ Разом");
             // The formula text and its result are checked apart: the text proves the range is
             // right, the result 1 + 2 = 3 proves that the cells in it hold numbers.
             EXPECT_EQ(cellValue(b, "C4"), "=SUBTOTAL(9,C2:C3)");
             EXPECT_EQ(cellOf(b, "C4")["c"].toDouble(), 3);
             EXPECT_EQ(cellValue(b, "D4"), "=SUBTOTAL(9,D2:D3)");
             EXPECT_DOUBLE_EQ(cellOf(b, "D4")["c"].toDouble(), 30.5);
             EXPECT_EQ(cellValue(b, "A5"), "Львів");
             EXPECT_EQ(cellValue(b, "A6"), "Львів Разом");
             // A group of one row still gets a range, D5:D5, so the formula has the same shape for
             // any group size.
             EXPECT_EQ(cellValue(b, "D6"), "=SUBTOTAL(9,D5:D5)");
             EXPECT_EQ(cellValue(b, "A7"), "ВСЬОГО");
             // The range runs over the subtotal rows 4 and 6 as well. SUBTOTAL leaves out cells
             // that are themselves SUBTOTAL formulas, so the result is 10.5 + 20 + 30.25 = 60.75;
             // a plain SUM would count each amount twice and give 121.5.
             EXPECT_EQ(cellValue(b, "D7"), "=SUBTOTAL(9,D2:D6)");
             EXPECT_DOUBLE_EQ(cellOf(b, "D7")["c"].toDouble(), 60.75);
             EXPECT_EQ(b.sheet(1)["maxRow"].toInt(), 7);
             // The outline of one subtotal level.
             const int levels[] = {0, 2, 2, 1, 2, 1, 0};
             // The array starts at 0 and the rows at 1, hence r - 1. Captions and the grand total
             // stay at level 0, the subtotal rows 4 and 6 are at level 1, and the data rows lie
             // one level deeper.
             for (int r = 1; r <= 7; ++r) EXPECT_EQ(levelOf(b, r), levels[r - 1]) << "row " << r;
             // One level: no level colours.
             EXPECT_TRUE(cellOf(b, "A4")["fill"].isNull());
             EXPECT_FALSE(cellOf(b, "A4")["bold"].toBool());
             // Dotted lines between the columns from the group column on.
             EXPECT_EQ(cellOf(b, "A3")["right"].toString(), "dotted");
             EXPECT_EQ(cellOf(b, "B3")["left"].toString(), "dotted");
             EXPECT_EQ(cellOf(b, "C3")["right"].toString(), "dotted");
             EXPECT_EQ(cellOf(b, "D3")["left"].toString(), "dotted");
             // Amounts in the amounts' format, counts as integers.
             EXPECT_EQ(cellOf(b, "D2")["fmt"].toString(), "#,##0.00");
             EXPECT_EQ(cellOf(b, "C2")["fmt"].toString(), "0");
         }},
        {"no group or value columns, SumColumns on column 3: the sum of the data rows under it",
         kCities,
         [](ExcelExportArgs& a) {
             a.MiddleFields = {"CITY", "FIRM", "QTY"};
             a.MiddleCaptions = {"Місто", "Фірма", "Кількість"};
             // The flags go by column position, so the third one asks for a sum under column C,
             // where QTY stands.
             a.SumColumns = {false, false, true};
         },
         [](const XlsxReadBack& b, const QString&, const TempFolderScope&) {
             // The formula covers rows 2 to 4 and leaves out the caption in row 1. The total lands
             // directly under the last data row, and 1 + 2 + 3 gives 6.
             EXPECT_EQ(cellValue(b, "C5"), "=SUM(C2:C4)");
             EXPECT_EQ(cellOf(b, "C5")["c"].toDouble(), 6);
             // The total row says what it is; the texts get no sum.
             EXPECT_EQ(cellValue(b, "A5"), "ВСЬОГО");
             EXPECT_EQ(cellValue(b, "B5"), "");
         }},
        {"a column holding excelFormulaRowNumber numbers the rows",
         {{"Київ", "A", "excelFormulaRowNumber"}, {"Київ", "B", "excelFormulaRowNumber"},
          {"Львів", "C", "excelFormulaRowNumber"}},
         [](ExcelExportArgs& a) {
             a.MiddleFields = {"NOTE", "FIRM", "CITY"};
             a.MiddleCaptions = {"№", "Фірма", "Місто"};
         },
         [](const XlsxReadBack& b, const QString&, const TempFolderScope&) {
             // Data starts in row 2, so row r must show r - 1: 1, 2, 3. The type has to be a
             // number, which shows that the marker text was replaced and not copied into the cell.
             for (int r = 2; r <= 4; ++r) {
                 EXPECT_EQ(b.cell(1, QStringLiteral("A%1").arg(r))["t"].toString(), "n");
                 EXPECT_EQ(b.text(1, QStringLiteral("A%1").arg(r)), QString::number(r - 1));
             }
         }},
        {"BlankRepeats on the first two columns: of three equal rows only the first shows them",
         {{"Київ", "Альфа", "1"}, {"Київ", "Альфа", "2"}, {"Київ", "Альфа", "3"}, {"Львів", "Альфа", "4"}},
         [](ExcelExportArgs& a) {
             a.MiddleFields = {"CITY", "FIRM", "NOTE"};
             a.MiddleCaptions = {"Місто", "Фірма", "Примітка"};
             a.BlankRepeats = {true, true, false};
         },
         [](const XlsxReadBack& b, const QString&, const TempFolderScope&) {
             // The last row shows "Альфа" although the row above has the same firm: the city to
             // its left changed, and that starts the blanking afresh. The third column has its
             // flag off and keeps its text in each row.
             const char* expected[][3] = {{"Київ", "Альфа", "1"}, {"", "", "2"}, {"", "", "3"}, {"Львів", "Альфа", "4"}};
             for (int r = 0; r < 4; ++r)
                 for (int c = 0; c < 3; ++c)
                     EXPECT_EQ(b.text(1, reports::CellRef(r + 2, c + 1)), QString::fromUtf8(expected[r][c]))
                         << reports::CellRef(r + 2, c + 1).toStdString();
         }},
        {"a middle text with CR LF arrives as a line feed inside a wrapped cell",
         {{"Київ", "A", "рядок 1\r\nрядок 2"}},
         [](ExcelExportArgs& a) {
             a.MiddleFields = {"CITY", "NOTE"};
             a.MiddleCaptions = {"Місто", "Примітка"};
         },
         [](const XlsxReadBack& b, const QString&, const TempFolderScope&) {
             EXPECT_EQ(cellValue(b, "B2"), "рядок 1\nрядок 2");
             EXPECT_TRUE(cellOf(b, "B2")["wrap"].toBool());
             // A long note must not stretch its column without limit; the text wraps inside the
             // cell instead.
             EXPECT_LE(columnOf(b, "B")["width"].toDouble(), 52);
         }},
        {"an empty file name saves under the title, made safe, in the chosen folder",
         kCities,
         [](ExcelExportArgs& a) {
             a.MiddleFields = {"CITY"};
             a.MiddleCaptions = {"Місто"};
             a.FileName.clear();
         },
         [](const XlsxReadBack&, const QString& file, const TempFolderScope& temp) {
             // With no file name the title "Звіт" is used, and making it safe turns the Ukrainian
             // "і" into "и". The expected names in other tests follow the same replacement.
             EXPECT_EQ(file, temp.programTemp() + QStringLiteral("Звит.xlsx"));
         }},
    };
    // Each case gets its own folder scope and message recorder, so an opened file or a message
    // from one case cannot count in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolderScope temp;
        testsupport::MessageRecorder messages;
        Rows rows(c.rows);
        // The title and the file name are set before arrange runs, which lets a case override
        // them, as the one that clears the file name does.
        ExcelExportArgs args;
        args.Title = QStringLiteral("Звіт");
        args.FileName = QStringLiteral("Звіт");
        c.arrange(args);
        const QString file = reports::ExportDatasetToExcel(rows.dataSet, args);
        ASSERT_TRUE(QFileInfo::exists(file));
        // A successful export hands exactly one file to be opened, the one whose path it returns,
        // and shows no message.
        EXPECT_EQ(temp.opened, QStringList{file});
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
        // The reader wants a name before the extension.
        const QString readable = temp.programTemp() + QStringLiteral("read.xlsx");
        ASSERT_TRUE(QFile::copy(file, readable));
        XlsxReadBack book(readable);
        ASSERT_TRUE(book.ok());
        c.check(book, file, temp);
    }
}

// An empty dataset ends the export early: the user gets one message, the caller gets an empty
// path, and nothing is opened or written.
TEST(DatasetExportToExcel, EmptyDatasetIsToldAndWritesNothing)
{
    TempFolderScope temp;
    testsupport::MessageRecorder messages;
    Rows rows({});
    ExcelExportArgs args;
    args.MiddleFields = {"CITY"};
    args.MiddleCaptions = {"Місто"};
    args.FileName = QStringLiteral("Порожній");
    EXPECT_TRUE(reports::ExportDatasetToExcel(rows.dataSet, args).isEmpty());
    // This has to be an ASSERT, because the next lines index the first message and would read past
    // the end of an empty list.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Звіт пустий!"));
    EXPECT_EQ(messages.messages()[0].buttons, core::mbOKCancel);
    EXPECT_TRUE(temp.opened.isEmpty());
    // The name looked for has "и" where the argument has "і", since that is the name a written
    // file would have had.
    EXPECT_FALSE(QFileInfo::exists(temp.programTemp() + QStringLiteral("Порожний.xlsx")));
}

// --- totals, levels and sheets ------------------------------------------------------------------

TEST(DatasetExportToExcel, TwoGroupLevelsAreStyledAndFoldedToTheVisibleLevel)
{
    TempFolderScope temp;
    // The amounts 1, 2, 4 and 8 are powers of two, so each total shows which rows went into it: 3
    // is rows one and two, 7 the whole of Київ, 15 everything. A row missed or counted twice
    // cannot give the same figure.
    Rows rows({{"Київ", "Альфа", "a", 1, 1.0},
               {"Київ", "Альфа", "b", 1, 2.0},
               {"Київ", "Бета", "c", 1, 4.0},
               {"Львів", "Гамма", "d", 1, 8.0}});
    ExcelExportArgs a;
    a.GroupFields = {"CITY", "FIRM"};
    a.GroupCaptions = {"Місто", "Фірма"};
    a.MiddleFields = {"NOTE"};
    a.MiddleCaptions = {"Примітка"};
    a.ValueFields = {"AMOUNT"};
    a.ValueCaptions = {"Сума"};
    a.VisibleGroupLevels = 1;
    a.FileName = QStringLiteral("Рівні");
    XlsxReadBack b(reports::ExportDatasetToExcel(rows.dataSet, a));
    ASSERT_TRUE(b.ok());
    // Rows: 2,3 data; 4 "Альфа" subtotal; 5 data; 6 "Бета"; 7 "Київ"; 8 data; 9 "Гамма";
    // 10 "Львів"; 11 the grand total.
    struct Row {
        // The expected content of one total row: its number in the sheet, the texts of columns A
        // and B, its outline level and the result in column D.
        int row;
        const char* a;
        const char* b;
        int level;
        double total;
    };
    // A subtotal's label stands in the column of its own group level: firm totals in B, city
    // totals and the grand total in A. When a city ends, its last firm's subtotal comes first, so
    // row 6 precedes row 7.
    const Row expected[] = {{4, "", "Альфа Разом", 2, 3}, {6, "", "Бета Разом", 2, 4},   {7, "Київ Разом", "", 1, 7},
                            {9, "", "Гамма Разом", 2, 8}, {10, "Львів Разом", "", 1, 8}, {11, "ВСЬОГО", "", 0, 15}};
    for (const Row& r : expected) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(b.text(1, QStringLiteral("A%1").arg(r.row)), QString::fromUtf8(r.a));
        EXPECT_EQ(b.text(1, QStringLiteral("B%1").arg(r.row)), QString::fromUtf8(r.b));
        EXPECT_EQ(levelOf(b, r.row), r.level);
        EXPECT_DOUBLE_EQ(b.cell(1, QStringLiteral("D%1").arg(r.row))["c"].toDouble(), r.total);
        // Folded to level 1: only the level 1 totals and the grand total show.
        EXPECT_EQ(rowHidden(b, r.row), r.level > 1);
    }
    // With two group levels the data rows lie at level 3, one below the innermost subtotals, so
    // folding to level 1 hides them together with the firm subtotals.
    for (int data : {2, 3, 5, 8}) {
        EXPECT_EQ(levelOf(b, data), 3);
        EXPECT_TRUE(rowHidden(b, data));
    }
    // The inner level's totals include the data rows only once.
    EXPECT_EQ(b.text(1, "A7"), "Київ Разом");
    // The city range includes the firm subtotals in rows 4 and 6. SUBTOTAL skips them and gives 1
    // + 2 + 4 = 7, where a plain SUM would give 14.
    EXPECT_EQ(b.text(1, "D7"), "=SUBTOTAL(9,D2:D6)");
    // Level colours: level 1 black on white letters, bold; level 2 grey, bold.
    EXPECT_EQ(cellOf(b, "A7")["fill"].toString(), "000000");
    EXPECT_EQ(cellOf(b, "D7")["font"].toString(), "FFFFFF");
    EXPECT_TRUE(cellOf(b, "D7")["bold"].toBool());
    EXPECT_TRUE(cellOf(b, "A6")["fill"].isNull());   // level 2 starts at its own column
    EXPECT_EQ(cellOf(b, "B6")["fill"].toString(), "808080");
    EXPECT_EQ(cellOf(b, "D6")["font"].toString(), "FFFFFF");
    // The last row (the grand total) is not a level row.
    EXPECT_TRUE(cellOf(b, "A11")["fill"].isNull());
    // Columns from the visible level + 1 to the last middle column are hidden.
    EXPECT_FALSE(columnOf(b, "A")["hidden"].toBool());
    // With one visible level the hidden columns run from 2, the firm, to 3, the note, which is the
    // last middle column. The city in A and the amounts in D stay in view.
    EXPECT_TRUE(columnOf(b, "B")["hidden"].toBool());
    EXPECT_TRUE(columnOf(b, "C")["hidden"].toBool());
    EXPECT_FALSE(columnOf(b, "D")["hidden"].toBool());
}

// Each numeric value column is summed under its data rows, exactly those: the captions row
// above them holds no figure, a caption that is a date (a number to the spreadsheet) neither.
TEST(DatasetExportToExcel, ValueColumnsWithoutGroupsAreSummedWhenNumeric)
{
    TempFolderScope temp;
    Rows rows(kCities);
    ExcelExportArgs a;
    a.ValueFields = {"FIRM", "QTY", "AMOUNT"};
    a.ValueCaptions = {"Фірма", "Кількість", "01.02.2024"};
    // The list is shorter than the three columns. A column past its end counts as not hidden,
    // which the check on C confirms.
    a.HiddenColumns = {false, true};
    a.FileName = QStringLiteral("Суми");
    XlsxReadBack b(reports::ExportDatasetToExcel(rows.dataSet, a));
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(cellValue(b, "A5"), "ВСЬОГО");   // a text column gets no sum: the row's label
    // Hiding a column does not take its total away: B is hidden and still gets its sum.
    EXPECT_EQ(cellValue(b, "B5"), "=SUM(B2:B4)");
    EXPECT_EQ(cellOf(b, "B5")["c"].toDouble(), 6);
    EXPECT_EQ(cellOf(b, "C1")["t"].toString(), "d") << "the caption is a date";
    EXPECT_EQ(cellValue(b, "C5"), "=SUM(C2:C4)");
    EXPECT_DOUBLE_EQ(cellOf(b, "C5")["c"].toDouble(), 60.75);
    EXPECT_TRUE(columnOf(b, "B")["hidden"].toBool());
    EXPECT_FALSE(columnOf(b, "C")["hidden"].toBool());
}

// Amounts stored as typed are written into the workbook as typed: each cell's value in the
// file is the decimal stored, with no more digits than it holds (never 0.07000000000000001),
// and the spreadsheet reads the same number back.
TEST(DatasetExportToExcel, TypedAmountsAreWrittenAsStored)
{
    TempFolderScope temp;
    const QList<testsupport::TypedNumber> numbers = testsupport::TypedNumbers();
    // Each number makes one row: the text as typed goes into FIRM, to stand beside the amount in
    // the sheet, and the stored double goes into AMOUNT, the value under test.
    QList<QVariantList> typed;
    for (const testsupport::TypedNumber& n : numbers)
        typed << QVariantList{QStringLiteral("Київ"), n.typed, QString(), 1, n.stored};
    Rows rows(typed);
    ExcelExportArgs a;
    a.MiddleFields = {"FIRM", "AMOUNT"};
    a.MiddleCaptions = {"Як набрано", "Сума"};
    a.FileName = QStringLiteral("Набрані суми");
    const QString file = reports::ExportDatasetToExcel(rows.dataSet, a);
    testsupport::KeepTestOutput(file, QStringLiteral("typed-amounts.xlsx"));
    // The sheet as the file holds it.
    QProcess py;
    // The XML is read straight from the zip, because the digits themselves are under test: once
    // parsed into a double, a value no longer shows how many digits the file spelled out.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, zipfile\n"
                             "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())\n"),
              file});
    // The script has a minute to finish. If it fails after starting, its output stays empty, and
    // the next check then prints its error text.
    ASSERT_TRUE(py.waitForFinished(60000));
    const QString sheet = QString::fromUtf8(py.readAllStandardOutput());
    ASSERT_FALSE(sheet.isEmpty()) << QString::fromUtf8(py.readAllStandardError()).toStdString();
    XlsxReadBack b(file);
    ASSERT_TRUE(b.ok());
    for (int i = 0; i < numbers.size(); ++i) {
        const testsupport::TypedNumber& n = numbers[i];
        SCOPED_TRACE(n.typed.toStdString());
        // Row 1 holds the captions, so number i stands in row i + 2; column B is the amount.
        const QString ref = QStringLiteral("B%1").arg(i + 2);
        // The closing quote after the reference keeps B2 from matching B20. A cell with no value
        // directly inside it gives no match, so the capture is empty and the comparison fails.
        const QRegularExpression cell(QStringLiteral("<c r=\"%1\"[^>]*><v>([^<]*)</v>").arg(ref));
        EXPECT_EQ(cell.match(sheet).captured(1), n.held);
        EXPECT_EQ(b.cell(1, ref)["v"].toDouble(), n.held.toDouble());
    }
    // No value of the sheet carries a binary remainder.
    EXPECT_FALSE(sheet.contains(QStringLiteral("00000000000001"))) << sheet.toStdString();
    // The spreadsheet program opens the workbook and reads every amount as typed.
    testsupport::TempDir out;
    // A second program reads the workbook independently. In the CSV it writes, an amount shows as
    // that program understood it.
    const QStringList csv = testsupport::ConvertWithOffice({file}, QStringLiteral("csv"), out.path());
    ASSERT_EQ(csv.size(), 1);
    QFile read(csv[0]);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(read.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One line for the captions and one per number. The loop below relies on this count when it
    // takes lines[i + 1].
    ASSERT_EQ(lines.size(), numbers.size() + 1);
    // The amount is the last column, so the text after the last comma is taken; trimming removes a
    // carriage return left at the end of the line.
    for (int i = 0; i < numbers.size(); ++i) EXPECT_EQ(lines[i + 1].trimmed().section(u',', -1), numbers[i].held);
}

// The second sheet is a summary of the first: for each column list it takes the caption row and
// the total rows and leaves the data rows out. The two lists make two blocks, one under the other.
TEST(DatasetExportToExcel, TotalSheetTakesCaptionsAndTotalRowsOfTheListedColumns)
{
    TempFolderScope temp;
    Rows rows(kCities);
    ExcelExportArgs a;
    a.Title = QStringLiteral("Продажі");
    a.GroupFields = {"CITY"};
    a.GroupCaptions = {"Місто"};
    a.MiddleFields = {"FIRM"};
    a.MiddleCaptions = {"Фірма"};
    a.ValueFields = {"QTY", "AMOUNT"};
    a.ValueCaptions = {"Кількість", "Сума"};
    // The numbers are column positions counted from 1 across the whole table: 1 is the city, 3 the
    // quantity and 4 the amount. Both lists start with 1, so each block carries its row labels.
    a.TotalSheetColumnsA = {1, 3};
    a.TotalSheetColumnsB = {1, 4};
    a.PeriodFrom = QStringLiteral("01.01.2025");
    a.PeriodTo = QStringLiteral("31.01.2025");
    a.FileName = QStringLiteral("Підсумки");
    XlsxReadBack b(reports::ExportDatasetToExcel(rows.dataSet, a));
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b.sheetNames(), (QStringList{"Продажи", "ПІДСУМКИ 2"}));
    // The summary holds plain figures: the text read back is "3" or "30.5", where the same cell of
    // the first sheet would give its SUBTOTAL formula.
    const char* blockA[][2] = {{"Місто", "Кількість"}, {"Київ Разом", "3"}, {"Львів Разом", "3"}, {"ВСЬОГО", "6"}};
    const char* blockB[][2] = {{"Місто", "Сума"}, {"Київ Разом", "30.5"}, {"Львів Разом", "30.25"}, {"ВСЬОГО", "60.75"}};
    for (int i = 0; i < 4; ++i) {
        // The first block fills rows 1 to 4 and the second starts at 4 + 3 = 7, hence i + 1 and i
        // + 7, with rows 5 and 6 left empty between them.
        EXPECT_EQ(b.text(2, QStringLiteral("A%1").arg(i + 1)), QString::fromUtf8(blockA[i][0]));
        EXPECT_EQ(b.text(2, QStringLiteral("B%1").arg(i + 1)), QString::fromUtf8(blockA[i][1]));
        // The second block starts three rows below the first one's end.
        EXPECT_EQ(b.text(2, QStringLiteral("A%1").arg(i + 7)), QString::fromUtf8(blockB[i][0]));
        EXPECT_EQ(b.text(2, QStringLiteral("B%1").arg(i + 7)), QString::fromUtf8(blockB[i][1]));
    }
    EXPECT_EQ(b.text(2, "A5"), "");
    EXPECT_TRUE(cellOf(b, "A4", 2)["bold"].toBool());
    EXPECT_TRUE(cellOf(b, "B10", 2)["bold"].toBool());
    // The cell is a quantity, yet it has the two-place format of amounts.
    EXPECT_EQ(cellOf(b, "B2", 2)["fmt"].toString(), "#,##0.00");
    // Its own header, no frozen rows; sheet 1 keeps its set-up.
    EXPECT_EQ(b.sheet(2)["header"].toString(), "ПІДСУМКИ Продажі; Період: 01.01.2025 - 31.01.2025");
    EXPECT_TRUE(b.sheet(2)["freeze"].isNull());
    EXPECT_EQ(b.sheet(1)["header"].toString(), "Продажі; Період: 01.01.2025 - 31.01.2025");
    EXPECT_EQ(b.sheet(1)["freeze"].toString(), "A2");
}

// Checks what surrounds the data: sheet name, header and footer, print settings, the lines below
// the table and the column colours. The title is chosen with a colon, a slash, an ampersand and
// more than 31 characters, so that each of these rules has something to act on.
TEST(DatasetExportToExcel, PageSetUpSheetNameAndPeriodLines)
{
    TempFolderScope temp;
    Rows rows(kCities);
    ExcelExportArgs a;
    a.Title = QStringLiteral("Рахунки: січень/лютий 2025 року & Київська область");
    a.MiddleFields = {"CITY", "FIRM"};
    a.MiddleCaptions = {"Місто", "Фірма"};
    a.ColumnColors = {0x0000FF, 0x1FFFFFFF};   // red in the system's 0x00BBGGRR; none
    a.PeriodFrom = QStringLiteral("01.01.2025");
    a.PeriodTo = QStringLiteral("28.02.2025");
    a.PostsCount = QStringLiteral("3");
    a.FileName = QStringLiteral("Рахунки за період");
    const QString file = reports::ExportDatasetToExcel(rows.dataSet, a);
    EXPECT_EQ(file, temp.programTemp() + QStringLiteral("Рахунки_за_период.xlsx"));
    XlsxReadBack b(file);
    ASSERT_TRUE(b.ok());
    const QJsonObject s = b.sheet(1);
    // The colon and the spaces become underscores, the slash a hyphen, and "і" becomes "и". The
    // result is exactly 31 characters, the most a sheet name may have, so the rest of the title is
    // cut off.
    EXPECT_EQ(s["name"].toString(), "Рахунки__сичень-лютий_2025_року");
    // The title's own "&" is doubled, so the program shows it and takes it for no code.
    EXPECT_EQ(s["header"].toString(), "Рахунки: січень/лютий 2025 року && Київська область; Період: 01.01.2025 - 28.02.2025");
    EXPECT_EQ(s["footerLeft"].toString(), "Сторінка &P з &N");
    EXPECT_EQ(s["footerRight"].toString(), "Надруковано: &D, &T");
    EXPECT_EQ(s["freeze"].toString(), "A2");
    EXPECT_TRUE(s["landscape"].toBool());
    EXPECT_TRUE(s["fitToPage"].toBool());
    // One page wide and up to 50 tall: the columns are shrunk to fit the width of a sheet of
    // paper, while a long list may run on over further pages.
    EXPECT_EQ(s["fitWide"].toInt(), 1);
    EXPECT_EQ(s["fitTall"].toInt(), 50);
    EXPECT_EQ(s["titleRows"].toString(), "$1:$1");
    const QJsonObject m = s["margins"].toObject();
    EXPECT_DOUBLE_EQ(m["left"].toDouble(), 30);
    EXPECT_DOUBLE_EQ(m["right"].toDouble(), 20);
    EXPECT_DOUBLE_EQ(m["top"].toDouble(), 30);
    EXPECT_DOUBLE_EQ(m["bottom"].toDouble(), 40);
    EXPECT_DOUBLE_EQ(m["header"].toDouble(), 10);
    EXPECT_DOUBLE_EQ(m["footer"].toDouble(), 20);
    // Two and three rows under the last row.
    EXPECT_EQ(cellValue(b, "A6"), "Період: 01.01.2025 - 28.02.2025");
    // The three data rows end at row 4 and there is no total row, so the period line stands in row
    // 6 and the record count in row 7.
    EXPECT_EQ(cellValue(b, "A7"), "Кількість записів: 3");
    // The column colour over the whole column of the table, no pattern in the caption row.
    EXPECT_EQ(cellOf(b, "A1")["fill"].toString(), "FF0000");
    // The colour was given as 0x0000FF with red in the lowest byte, while the workbook stores red
    // first, so the same red reads back as FF0000.
    EXPECT_EQ(cellOf(b, "A4")["fill"].toString(), "FF0000");
    EXPECT_TRUE(cellOf(b, "B1")["fill"].isNull());
    EXPECT_TRUE(cellOf(b, "B1")["bold"].toBool());
}

// --- failures --------------------------------------------------------------------------------------

TEST(DatasetExportToExcel, FailureLeavesNoFileAndGivesTheDatasetBack)
{
    TempFolderScope temp;
    // A spreadsheet cell holds at most 32767 characters, so 40000 cannot be written. The text is
    // the second column of the first data row, which is why the error has to name B2.
    Rows rows({{"Київ", "A", QString(40000, u'ж')}});
    ExcelExportArgs a;
    a.MiddleFields = {"CITY", "NOTE"};
    a.MiddleCaptions = {"Місто", "Примітка"};
    a.FileName = QStringLiteral("Довгий");
    try {
        reports::ExportDatasetToExcel(rows.dataSet, a);
        ADD_FAILURE() << "a text longer than a cell holds was written";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("B2"))) << e.text().toStdString();
    }
    // The export must switch the dataset's controls back on even when it ends in an exception, or
    // whatever shows the dataset would stay frozen.
    EXPECT_FALSE(rows.dataSet.controlsDisabled());
    EXPECT_TRUE(temp.opened.isEmpty());
    // Hidden files are listed too, so a half-written temporary file left in the folder would also
    // fail the test.
    EXPECT_TRUE(QDir(temp.programTemp()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A save must either replace the file completely or leave it as it was. Two failures are tried, a
// formula that cannot be written and a folder that does not exist, and then the old content is
// read back.
TEST(XlsxBook, AFailedSaveKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    {
        reports::XlsxBook good;
        good.addSheet(QStringLiteral("A")).setText(1, 1, QStringLiteral("старий"));
        good.save(file);
    }
    reports::XlsxBook bad;
    // The closing bracket is missing on purpose. The formula is accepted here and the error comes
    // only from save, when a good file of that name already exists.
    bad.addSheet(QStringLiteral("A")).setFormula(1, 1, QStringLiteral("=SUM(A2:A3"));
    EXPECT_THROW(bad.save(file), VedError);
    EXPECT_THROW(bad.save(dir.filePath(QStringLiteral("no/such/folder/book.xlsx"))), VedError);
    XlsxReadBack b(file);
    EXPECT_EQ(b.text(1, "A1"), "старий");
    // The listing includes hidden files, so it also shows that the failed saves left no temporary
    // file beside the book.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});
}

// Sheet names as spreadsheet programs take them, read back by openpyxl: at most 31
// characters, cut at a word where that keeps most of the name, no forbidden character, and
// two sheets never under one name, letter case aside.
TEST(XlsxBook, SheetNamesFitAndNeverMeet)
{
    // The order of the cases matters, because all the sheets go into one book and later names are
    // compared with earlier ones. Cutting "Акт списання матеріалів (рахунок 112)" gives a name
    // already taken, so it gets "(2)"; the capitals version differs only in letter case and gets
    // "(3)". The empty name becomes "Аркуш10" because it is the tenth sheet, so a case added
    // before it changes that number.
    const struct {
        const char* wanted;
        // The name after shortening. A cut falls back to the end of a word and drops a bracket
        // left open, as in "Прибутковий ордер МШП". The name with underscores in place of spaces
        // has no word end to fall back to and is cut at exactly 31 characters.
        const char* written;
    } cases[] = {
        {"Реєстр отриманих податкових накладних", "Реєстр отриманих податкових"},
        {"Прибутковий ордер МШП (рахунок 112)", "Прибутковий ордер МШП"},
        {"Акт списання матеріалів (рахунок 209)", "Акт списання матеріалів"},
        {"Акт списання матеріалів (рахунок 112)", "Акт списання матеріалів (2)"},
        {"АКТ СПИСАННЯ МАТЕРІАЛІВ", "АКТ СПИСАННЯ МАТЕРІАЛІВ (3)"},
        {"Товари: [ціни] 1/2*?", "Товари_ _ціни_ 1_2__"},
        {"Акт звірки взаємних розрахунків з ТОВ \"Світанок\" за період", "Акт звірки взаємних розрахунків"},
        {"Склад_01.03.2024_Прибуткові_накладні", "Склад_01.03.2024_Прибуткові_нак"},
        {"'Цитата'", "_Цитата_"},
        {"", "Аркуш10"},
        {"Каса\nквітень", "Каса квітень"},
    };
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("names.xlsx"));
    reports::XlsxBook book;
    QStringList expected;
    for (const auto& c : cases) {
        // The wanted name goes into the cell as well, so each sheet of the saved book shows which
        // name it was made from.
        book.addSheet(QString::fromUtf8(c.wanted)).setText(1, 1, QString::fromUtf8(c.wanted));
        expected << QString::fromUtf8(c.written);
    }
    book.save(file);
    XlsxReadBack b(file);
    EXPECT_EQ(b.sheetNames(), expected);
}

TEST(DatasetExportToExcel, AWorkbookNoProgramOpensIsReportedWithItsPlace)
{
    TempFolderScope temp;
    // Makes the opening of the file fail, as when no program is registered for this type. The
    // export still counts as done: the file stays, its path is returned, and the message tells the
    // user where to find it.
    temp.openResult = false;
    testsupport::MessageRecorder messages;
    Rows rows(kCities);
    ExcelExportArgs a;
    a.MiddleFields = {"CITY"};
    a.MiddleCaptions = {"Місто"};
    a.FileName = QStringLiteral("Міста");
    const QString file = reports::ExportDatasetToExcel(rows.dataSet, a);
    EXPECT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(messages.texts().size(), 1);
    const QString told = messages.texts()[0];
    const QFileInfo written(file);
    // The message must quote the file name and the folder separately, each in angle quotes, with
    // the folder in the separators of the platform.
    EXPECT_TRUE(told.contains(QStringLiteral("«") + written.fileName() + QStringLiteral("»"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("«") + QDir::toNativeSeparators(written.absolutePath()) + QStringLiteral("»")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Невідома програма, що відкриває даний тип файлів"))) << told.toStdString();
}

// --- small conversions ------------------------------------------------------------------------------

TEST(XlsxBook, ReferencesAndR1C1Formulas)
{
    // The values sit on both sides of each change of length. Letters work like digits from 1 to 26
    // with no zero: 26 is Z and 27 is AA, 702 = 26 * 26 + 26 is ZZ, and 703 is the first name of
    // three letters.
    const std::pair<int, const char*> letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, text] : letters) EXPECT_EQ(reports::ColumnLetters(n), QString::fromLatin1(text)) << n;
    // At row 5, column 3 (C5).
    const std::pair<const char*, const char*> formulas[] = {
        {"=R[-1]C", "=C4"},
        {"=RC[-2]*2", "=A5*2"},
        {"=SUM(R[-3]C:R[-1]C)", "=SUM(C2:C4)"},
        {"=R1C1+R2C[1]", "=A1+D2"},
        {"=ROUND(RC[-1],2)", "=ROUND(B5,2)"},
        {"=\"RC[-1]\"&RC[-1]", "=\"RC[-1]\"&B5"},
        {"=A1+B2", "=A1+B2"},
        {"=RC[-5]", "=RC[-5]"},   // left of column A: not a reference we can write
    };
    // A number in brackets is an offset from C5, a bare number is absolute, and a missing number
    // means the cell's own row or column: R[-1]C is C4 and R2C[1] is D2. Quoted text and
    // references already in A1 form stay unchanged, and so does RC[-5], which would need column 3
    // - 5 = -2.
    for (const auto& [from, to] : formulas)
        EXPECT_EQ(reports::R1C1ToA1(QString::fromLatin1(from), 5, 3), QString::fromLatin1(to)) << from;
    EXPECT_DOUBLE_EQ(reports::ExcelSerial(QDateTime(QDate(1900, 1, 1), QTime(0, 0))), 1);
    // 1 March 1900 is 61 and not 60, because the spreadsheet's calendar counts a 29 February 1900
    // that never existed. Dates from here on are therefore one higher than a true count of days.
    EXPECT_DOUBLE_EQ(reports::ExcelSerial(QDateTime(QDate(1900, 3, 1), QTime(0, 0))), 61);
    // The time of day is the fraction of the serial, so noon adds 0.5.
    EXPECT_DOUBLE_EQ(reports::ExcelSerial(QDateTime(QDate(2025, 1, 31), QTime(12, 0))), 45688.5);
}

// --- the cross tab ------------------------------------------------------------------------------------

// Small tables of the test's own in a real database.
class ExportDbTest : public testsupport::SessionTest {
protected:
    // The tables are created in one write and filled in a second, because Firebird lets statements
    // use a new table only after the transaction that created it has been committed. Joining the
    // two blocks would make the inserts fail.
    void SetUp() override
    {
        SessionTest::SetUp();
        td1->RunWrite([&] {
            exec("CREATE TABLE XT_DOC (ID INTEGER, NAME VARCHAR(40))");
            exec("CREATE TABLE XT_LINE (DOC_ID INTEGER, GOOD_KEY INTEGER, GOOD_NAME VARCHAR(40), QTY DOUBLE PRECISION)");
            exec("CREATE TABLE XT_ROWS (ID INTEGER, NAME VARCHAR(40), FLAG SMALLINT, AMOUNT NUMERIC(15,2), "
                 "RATE DOUBLE PRECISION, DDATE DATE, STAMP TIMESTAMP, MEMO BLOB SUB_TYPE TEXT)");
        });
        td1->RunWrite([&] {
            // The data holds the awkward cases: line breaks built with ASCII_CHAR, a name that
            // looks like a formula, and a row that is null apart from its ID and FLAG. Good 10
            // occurs in all three documents and goods 20 and 30 in one each, which the cross tab
            // test relies on.
            const char* statements[] = {
                "INSERT INTO XT_DOC VALUES (1, 'Перший')",
                "INSERT INTO XT_DOC VALUES (2, 'Другий' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'рядок')",
                "INSERT INTO XT_DOC VALUES (3, 'Третій')",
                "INSERT INTO XT_LINE VALUES (1, 10, 'Цвях', 5)",
                "INSERT INTO XT_LINE VALUES (2, 20, 'Шуруп', 7)",
                "INSERT INTO XT_LINE VALUES (2, 10, 'Цвях', 1.5)",
                "INSERT INTO XT_LINE VALUES (3, 30, 'Болт', 2)",
                "INSERT INTO XT_LINE VALUES (3, 10, 'Цвях', 3)",
                "INSERT INTO XT_ROWS VALUES (1, '=1+2', -1, 1234.5, 0.125, '2025-01-31', '2025-02-01 10:30:00', "
                "'перший' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'другий')",
                "INSERT INTO XT_ROWS VALUES (2, NULL, 0, NULL, NULL, NULL, NULL, NULL)",
            };
            for (const char* statement : statements) exec(statement);
        });
    }
    // Runs in the session's write transaction, so call it from inside RunWrite, as SetUp does.
    void exec(const char* sql) { td1->Database().executeImmediate(td1->WriteTransaction(), QString::fromUtf8(sql)); }
};

TEST_F(ExportDbTest, ValuesByColumnTypeOverARealQuery)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM XT_ROWS ORDER BY ID"));
    q->open();
    q->next();   // the list stands on its second row
    TempFolderScope temp;
    ExcelExportArgs a;
    // The last two entries are not fields of the query. "Разом:" is repeated as plain text in each
    // row, and the entry starting with "=" is a formula relative to its cell: from column J, the
    // tenth, RC[-9] points to column A.
    a.MiddleFields = {"ID", "NAME", "FLAG", "AMOUNT", "RATE", "DDATE", "STAMP", "MEMO", "Разом:", "=RC[-9]*2"};
    a.MiddleCaptions = {"Код", "Назва", "Ознака", "Сума", "Ставка", "Дата", "Змінено", "Примітка", "Текст", "Формула"};
    a.FileName = QStringLiteral("Типи");
    XlsxReadBack b(reports::ExportDatasetToExcel(*q, a));
    ASSERT_TRUE(b.ok());
    // The export goes through all the rows and must then put the query back where the user left
    // it. recNo counts from 0, so 1 is the second row.
    EXPECT_EQ(q->recNo(), 1);
    struct Expect {
        const char* ref;
        const char* value;
        const char* type;
        const char* format;
    };
    // The format affects only the display: E2 keeps the full 0.125 under a format of two places.
    // FLAG arrives as a boolean, with -1 read as TRUE and 0 as FALSE.
    const Expect expected[] = {
        {"A2", "1", "n", "0"},
        {"B2", "=1+2", "s", "@"},   // a text column keeps its "=" as text
        {"C2", "TRUE", "b", "\" \";\"+\""},
        {"C3", "FALSE", "b", "\" \";\"+\""},
        {"D2", "1234.5", "n", "#,##0.00"},
        {"E2", "0.125", "n", "#,##0.00"},
        {"F2", "2025-01-31T00:00:00", "d", "dd.mm.yy"},
        {"G2", "2025-02-01T10:30:00", "d", "dd.mm.yy"},
        {"H2", "перший\nдругий", "s", "@"},
        {"I2", "Разом:", "s", "General"},
        {"I3", "Разом:", "s", "General"},
        {"J2", "=A2*2", "f", "General"},
        {"J3", "=A3*2", "f", "General"},
        {"B3", "", "n", "@"},   // null: an empty cell
        {"D3", "", "n", "#,##0.00"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.ref);
        EXPECT_EQ(cellValue(b, e.ref), QString::fromUtf8(e.value));
        // openpyxl reports an empty cell as type "n", so B3 expects "n" although its column holds
        // text.
        EXPECT_EQ(cellOf(b, e.ref)["t"].toString(), QString::fromLatin1(e.type));
        EXPECT_EQ(cellOf(b, e.ref)["fmt"].toString(), QString::fromUtf8(e.format));
    }
}

// Each master row becomes a sheet row, and each distinct key in its detail rows becomes a column
// that later documents share. The key decides the column, the name gives its caption and the
// quantity fills the cell.
TEST_F(ExportDbTest, DetailKeysBecomeColumnsWhereTheyAreFirstMet)
{
    TempFolderScope temp;
    auto master = td1->NewQuery();
    master->setSql(QStringLiteral("SELECT ID, NAME FROM XT_DOC ORDER BY ID"));
    master->open();
    auto detail = td1->NewQuery();
    // The :ID parameter is taken from the master row's field of the same name. The descending
    // order is there on purpose: document 2 yields 20 before 10, yet 10 already has its column
    // from document 1, so the columns come out as 10, 20, 30 and in no sorted order.
    detail->setSql(QStringLiteral("SELECT * FROM XT_LINE WHERE DOC_ID=:ID ORDER BY GOOD_KEY DESC"));
    auto rows = reports::RowsOf(*master);
    const QString file = reports::ExportCrossTabToExcel(*rows, reports::DetailByParams(*rows, *detail),
                                                        QStringLiteral("Товари"), {}, {}, QStringLiteral("GOOD_KEY"),
                                                        QStringLiteral("GOOD_NAME"), QStringLiteral("QTY"),
                                                        QStringLiteral("Матриця"), nullptr);
    EXPECT_EQ(file, temp.programTemp() + QStringLiteral("Матриця.xlsx"));
    XlsxReadBack b(file);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.sheetNames(), QStringList{"Товари"});
    // Master columns, then the goods as first met: 10 in row 2, 20 in row 3, 30 in row 4.
    const char* grid[][5] = {
        {"ID", "NAME", "Цвях", "Шуруп", "Болт"},
        {"1", "Перший", "5", "", ""},
        {"2", "Другий///рядок", "1.5", "7", ""},
        {"3", "Третій", "3", "", "2"},
    };
    // The line break in the second document's name comes back as "///" here, unlike the dataset
    // export, which keeps it as a line feed. A good that a document lacks leaves its cell empty
    // and not zero.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(b.text(1, reports::CellRef(r + 1, c + 1)), QString::fromUtf8(grid[r][c]))
                << reports::CellRef(r + 1, c + 1).toStdString();
    // Two master columns and three distinct goods make five; good 10 occurs three times and still
    // takes a single column.
    EXPECT_EQ(b.sheet(1)["maxColumn"].toInt(), 5);
    // Master part bold and blue, the added captions bold, red, turned and wrapped.
    EXPECT_TRUE(cellOf(b, "B3")["bold"].toBool());
    EXPECT_EQ(cellOf(b, "B3")["font"].toString(), "0000FF");
    EXPECT_EQ(cellOf(b, "A1")["bottom"].toString(), "thin");
    const QJsonObject added = cellOf(b, "E1");
    EXPECT_EQ(added["font"].toString(), "FF0000");
    EXPECT_EQ(added["rot"].toInt(), 90);
    EXPECT_TRUE(added["wrap"].toBool());
    EXPECT_DOUBLE_EQ(b.sheet(1)["rows"].toObject()["1"].toObject()["height"].toDouble(), 100);
    EXPECT_EQ(b.sheet(1)["freeze"].toString(), "A2");
    EXPECT_EQ(b.sheet(1)["fitTall"].toInt(), 1000);
}

// --- where documents go -------------------------------------------------------------------------------

TEST_F(ExportDbTest, DocFileNameFollowsTheOwnFirmFolder)
{
    TempFolderScope temp;
    testsupport::TempDir firmDir;
    // The three firms differ in one condition each: 71 saves documents to a folder that exists, 72
    // names a folder that does not exist, and 73 names a good folder but has saving switched off.
    td1->RunWrite([&] {
        td1->Database().executeImmediate(
            td1->WriteTransaction(),
            QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_SNAME, M_SAVE_DOC, M_DOC_DIR) VALUES (71, 'Зберігає', -1, '%1')")
                .arg(firmDir.path()));
        td1->Database().executeImmediate(
            td1->WriteTransaction(),
            QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_SNAME, M_SAVE_DOC, M_DOC_DIR) VALUES (72, 'Без папки', -1, '%1')")
                .arg(firmDir.path() + QStringLiteral("/немає")));
        td1->Database().executeImmediate(
            td1->WriteTransaction(),
            QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_SNAME, M_SAVE_DOC, M_DOC_DIR) VALUES (73, 'Не зберігає', 0, '%1')")
                .arg(firmDir.path()));
    });
    // The global session pointer is set for the calls below and cleared at the end of the test,
    // since the session belongs to the fixture and the pointer must not outlive it.
    D1 = td1.get();
    struct Case {
        const char* firm;
        QString folder;
    };
    // Only firm 71 meets both conditions and gets its own folder. A missing folder, saving
    // switched off and an empty firm key all fall back to the program's temporary folder without
    // an error.
    const Case cases[] = {{"71", firmDir.path() + u'/'}, {"72", temp.programTemp()}, {"73", temp.programTemp()},
                          {"", temp.programTemp()}};
    for (const Case& c : cases) {
        core::SettingsList settings(QStringList{QStringLiteral("M_KEY_ID=") + QString::fromLatin1(c.firm)});
        // In the name the dot and the space shrink to one underscore and the slash becomes a
        // hyphen, so "Рах. 1/2" gives "Рах_1-2".
        EXPECT_EQ(reports::MakeDocFileName(QStringLiteral("Рах. 1/2"), QStringLiteral(".xlsx"), &settings),
                  c.folder + QStringLiteral("Рах_1-2.xlsx"))
            << c.firm;
    }
    // A file of that name goes first.
    core::SettingsList settings(QStringList{QStringLiteral("M_KEY_ID=71")});
    // The old file has the safe form of the name, with "и", because that is the path the call
    // below arrives at.
    QFile old(firmDir.filePath(QStringLiteral("Звит.xlsx")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    EXPECT_EQ(reports::MakeDocFileName(QStringLiteral("Звіт"), QStringLiteral(".xlsx"), &settings),
              firmDir.filePath(QStringLiteral("Звит.xlsx")));
    // The old file is removed as soon as the name is made, before anything new is written, and the
    // same name is given out again instead of a numbered one.
    EXPECT_FALSE(old.exists());
    D1 = nullptr;
}

// A total row totals what adds up and nothing else: amounts are summed, a price is never, a
// quantity only over rows of one goods item (in a group's subtotal and in the grand total
// alike); a total row without groups is labelled. A figure a difference of amounts left with
// a remainder is stored as its kopeck figure, a price of more places as it is.
TEST(DatasetExportToExcel, ATotalTotalsWhatAddsUpAndStoresKopeckFigures)
{
    using reports::ColumnTotal;
    // City (the goods item here), firm, note, quantity, amount.
    const QList<QVariantList> lines = {
        {QStringLiteral("Папір"), QStringLiteral("Альфа"), QString(), 2, 5000.1 - 5600.1},
        {QStringLiteral("Папір"), QStringLiteral("Бета"), QString(), 3, 0.1 + 0.2},
        {QStringLiteral("Фарба"), QStringLiteral("Альфа"), QString(), 4, 1234.5678},
    };
    // The cases share their lines and differ in what the grand total covers. Three lines put it in
    // row 5 and two in row 4; with groups the subtotals take rows 4 and 6, which moves it to row
    // 7.
    const struct {
        const char* name;
        QList<QVariantList> rows;
        bool grouped;
        const char* totalRow;   // the grand total's row
        const char* quantity;   // its quantity, "" empty
    } cases[] = {
        {"two goods items, no groups", lines, false, "5", ""},
        {"one goods item, no groups", lines.mid(0, 2), false, "4", "=SUM(C2:C3)"},
        {"grouped by goods item", lines, true, "7", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolderScope temp;
        Rows rows(c.rows);
        ExcelExportArgs a;
        a.Title = QStringLiteral("Підсумки");
        a.FileName = QStringLiteral("Підсумки");
        if (c.grouped) {
            a.GroupFields = {"CITY"};
            a.GroupCaptions = {"Товар"};
            a.MiddleFields = {"FIRM"};
            a.MiddleCaptions = {"Фірма"};
        } else {
            a.MiddleFields = {"CITY", "FIRM"};
            a.MiddleCaptions = {"Товар", "Фірма"};
        }
        // AMOUNT is listed twice, once to be summed and once in the role of a price, so columns D
        // and E hold the same figures and differ only in how they are totalled.
        a.ValueFields = {"QTY", "AMOUNT", "AMOUNT"};
        a.ValueCaptions = {"Кількість", "Сума", "Ціна"};
        a.Formats = {reports::keCellString, reports::keCellString, reports::keCellFloat, reports::keCellFloat,
                     reports::keCellFloat};
        // Formats and totals go by position over all five columns, the group and middle ones
        // included. Both layouts begin with two text columns, so the quantity, the amount and the
        // price stand in C, D and E either way.
        a.Totals = {ColumnTotal::Auto, ColumnTotal::Auto, ColumnTotal::Quantity, ColumnTotal::Sum, ColumnTotal::None};
        // Names the field that tells goods items apart. The quantity total appears only where this
        // field has one value across the rows it covers: 2 + 3 for "Папір" alone, and an empty
        // cell once "Фарба" joins.
        a.GoodsField = QStringLiteral("CITY");
        const QString file = reports::ExportDatasetToExcel(rows.dataSet, a);
        // The case name also serves as the file name of the kept copy, so it has to stay unique
        // and free of characters that a path cannot hold.
        testsupport::KeepTestOutput(file, QStringLiteral("totals/%1.xlsx").arg(QString::fromUtf8(c.name)));
        XlsxReadBack b(file);
        ASSERT_TRUE(b.ok());
        const QString total = QString::fromLatin1(c.totalRow);
        EXPECT_EQ(b.text(1, QStringLiteral("A") + total), QStringLiteral("ВСЬОГО"));
        EXPECT_EQ(b.text(1, QStringLiteral("C") + total), QString::fromLatin1(c.quantity));
        EXPECT_TRUE(b.text(1, QStringLiteral("D") + total).startsWith(c.grouped ? "=SUBTOTAL(9," : "=SUM("));
        EXPECT_EQ(b.text(1, QStringLiteral("E") + total), QString()) << "a price adds up to nothing";
        // The kopeck figures: -600 and 0.3 stored as such; the price of more places as it is.
        EXPECT_EQ(b.cell(1, QStringLiteral("D2"))[QStringLiteral("v")].toDouble(), -600.0);
        // The comparison is exact on purpose. 0.1 + 0.2 gives 0.30000000000000004 in binary, which
        // would fail here if it were stored without rounding.
        EXPECT_EQ(b.cell(1, QStringLiteral("D3"))[QStringLiteral("v")].toDouble(), 0.3);
        if (c.grouped) {
            // Each goods item's subtotal adds its quantities: 2 + 3 under "Папір".
            EXPECT_EQ(b.cell(1, QStringLiteral("C4"))[QStringLiteral("c")].toDouble(), 5);
            // Here a small tolerance is allowed, because the total is itself a binary sum: -600 +
            // 0.3 may miss -599.7 in its last digits.
            EXPECT_NEAR(b.cell(1, QStringLiteral("D4"))[QStringLiteral("c")].toDouble(), -599.7, 1e-9);
        } else {
            // The sum is built from the stored figures: -600 and 0.3 after rounding and 1234.5678
            // in full, 634.8678 together. Rounding the last one to 1234.57 would miss the result
            // by far more than the tolerance.
            const double sum = c.rows.size() == 3 ? -600 + 0.3 + 1234.5678 : -600 + 0.3;
            EXPECT_NEAR(b.cell(1, QStringLiteral("D") + total)[QStringLiteral("c")].toDouble(), sum, 1e-9);
        }
    }
}
