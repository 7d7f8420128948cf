// The office layer over a real headless LibreOffice: Writer and Calc documents opened,
// changed and saved, read back by other programs; the office restarted after it died.
#include "platform/office/DocumentOutput.h"
#include "platform/office/FillValues.h"
#include "platform/office/FillValues_p.h"
#include "platform/office/OfficeProcess.h"
#include "platform/office/TKExcel.h"
#include "platform/office/TKWord.h"
#include "platform/print/Printers.h"
#include "platform/settings/CommonFolders.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"
#include "support/XlsxReadBack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <unistd.h>
#include <memory>

using namespace office;
using testsupport::ConvertWithOffice;
using testsupport::DocText;
using testsupport::WriteTextFile;
using testsupport::XlsReadBack;

namespace {

// Turns a UTF-8 literal into a QString, so the Cyrillic texts below compare as characters and not
// as bytes. With a parenthesis after it, u8 is an ordinary function name; written straight before
// a quote it would be the language's own literal prefix.
QString u8(const char* text) { return QString::fromUtf8(text); }

// Reads the whole file and digests it, so a test can tell whether a document changed on disk. A
// file that can't be opened gives an empty array, which differs from any real digest, as those
// have 32 bytes.
QByteArray fileHash(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Templates made once for the whole suite by a LibreOffice of the test's own.
class OfficeLayer : public ::testing::Test {
protected:
    // Converts the two source texts before the first test of the suite. A conversion that returns
    // no file leaves an empty path through value(0), and SetUp turns that into a failure with a
    // plain cause.
    static void SetUpTestSuite()
    {
        folder = new testsupport::TempDir;
        // The tests rely on this layout: one table, whose third row is the model row with NNN and
        // whose second column holds _НазваNNN_. Moving a row or a column changes the positions
        // expected below. The words between underscores are the places to be filled.
        const QString html = WriteTextFile(folder->filePath(QStringLiteral("table.html")), u8(R"(<html><head><meta charset="utf-8"></head><body>
<p>Заголовок _Змінна_ кінець</p>
<table border="1">
<tr><td>№</td><td>Назва</td></tr>
<tr><td>1</td><td><b>_Назва1_</b></td></tr>
<tr><td>NNN</td><td><b>_НазваNNN_</b></td></tr>
</table>
<p>Підпис _Підпис_</p>
</body></html>)"));
        docTemplate = ConvertWithOffice({html}, QStringLiteral("doc:MS Word 97"), folder->path()).value(0);
        // Five lines give five sheet rows, with the model row NNN as the fourth and its name in
        // column 2. The Calc tests count on these numbers, and on _Назва1_ standing in row 3 above
        // the model row.
        const QString csv = WriteTextFile(folder->filePath(QStringLiteral("sheet.csv")),
                                          u8("Заголовок;_Змінна_\n№;Назва\n1;_Назва1_\nNNN;_НазваNNN_\nРазом;_Підпис_\n"));
        // The filter options must agree with the CSV text written above: 59 is the character code
        // of the semicolon that separates its fields. With another separator each line would land
        // in a single cell and the column numbers in the tests would no longer hold.
        xlsTemplate = ConvertWithOffice({csv}, QStringLiteral("xls:MS Excel 97"), folder->path(),
                                        QStringLiteral("Text - txt - csv (StarCalc):59,34,76,1"))
                          .value(0);
    }
    // The suite owns the folder through a plain pointer, so it is freed here, after the last test
    // that may read the templates.
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // Runs before each test of the fixture. A fatal failure here keeps googletest from running the
    // test body, so a failed conversion shows up as such and not as a string of odd errors from
    // the office layer.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(docTemplate));
        ASSERT_TRUE(QFileInfo::exists(xlsTemplate));
    }
    // Gives a path in the folder of the running test. googletest builds a new fixture object for
    // each test, so two tests may use the same file name without meeting each other's results.
    QString out(const QString& name) const { return work.filePath(name); }

    // Shared by the whole suite and filled in SetUpTestSuite. The templates inside are read by
    // many tests, so a test that changes a document saves it under a path from out() or closes it
    // without saving.
    static testsupport::TempDir* folder;
    static QString docTemplate;
    static QString xlsTemplate;
    testsupport::TempDir work;
};
testsupport::TempDir* OfficeLayer::folder = nullptr;
QString OfficeLayer::docTemplate;
QString OfficeLayer::xlsTemplate;

} // namespace

// Checks the names and numbers by which versions are listed and chosen, first with the office on
// the search path and then without it. The first half needs an installed LibreOffice that can be
// found through PATH.
TEST(OfficeVersions, TheOfficeStandsForWordAndExcel)
{
    QStringList words, sheets;
    TKWord::ListInstalledVersions(words);
    TKExcel::ListInstalledVersions(sheets);
    EXPECT_EQ(words, QStringList{u8("Writer Open Office")});
    EXPECT_EQ(sheets, QStringList{u8("Calc - Open Office")});
    EXPECT_EQ(TKWord::DefaultVersion(), kwWordOOWriter);
    EXPECT_EQ(TKExcel::DefaultVersion(), keExcelOOCalc);

    struct Case {
        const char* text;
        TKWordVersion word;
        TKExcelVersion excel;
    };
    // Each text goes through both parsers. A name that belongs to the other program, an unknown
    // version and a name without a version all give the default: "Microsoft Excel 97" is keExcel97
    // for TKExcel and kwDefault for TKWord.
    const Case cases[] = {
        {"Writer Open Office", kwWordOOWriter, keExcelDefault},
        {"Calc - Open Office", kwDefault, keExcelOOCalc},
        {"Microsoft Word 2003", kwWord2003, keExcelDefault},
        {"Microsoft Excel 97", kwDefault, keExcel97},
        {"Microsoft Word", kwDefault, keExcelDefault},
        {"writer open office", kwDefault, keExcelDefault},   // names compare exactly
        {"Microsoft Word 2016", kwDefault, keExcelDefault},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TKWord::VersionFromText(u8(c.text)), c.word) << c.text;
        EXPECT_EQ(TKExcel::VersionFromText(u8(c.text)), c.excel) << c.text;
    }
    EXPECT_EQ(TKWord::ProgIdOf(kwWord2010), QStringLiteral("Word.Application.14"));
    EXPECT_EQ(TKExcel::VersionName(keExcelDefault), QStringLiteral("Microsoft Excel"));

    // Without the office on the search path nothing is installed.
    const QByteArray path = qgetenv("PATH");
    // A folder without programs serves as the entire search path. The two lists still hold an
    // entry from the calls above, so finding them empty later also shows that the listing clears
    // what it was given.
    testsupport::TempDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    TKWord::ListInstalledVersions(words);
    TKExcel::ListInstalledVersions(sheets);
    // Taken while PATH is still changed, because the default depends on what can be found there.
    // The checks come after PATH is back, so a failing one is reported in the normal environment.
    const TKWordVersion fallback = TKWord::DefaultVersion();
    qputenv("PATH", path);
    EXPECT_TRUE(words.isEmpty());
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(fallback, kwDefault);
}

// When a chosen version can't start, Connect asks whether to start the default one. The test
// answers no and expects an OfficeError, then answers yes and expects a connection to Calc.
TEST(OfficeVersions, AWordVersionThatCannotStartOffersTheOffice)
{
    QStringList asked;
    // The handler stands in for the message box: it records the text and refuses. It is set
    // through a free function, so it applies to whichever object connects next, not to one object.
    SetStartQuestion([&](const QString& text) {
        asked << text;
        return false;
    });
    TKWord word;
    try {
        word.Connect(kwWord2003);
        // Reached only if Connect returned without throwing. FAIL records the failure and returns
        // from the test; it throws nothing that the handler below could catch.
        FAIL() << "Word 2003 cannot start here";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.text(), u8("Помилка при спробі запуску \"Microsoft Word 2003\""));
    }
    ASSERT_EQ(asked.size(), 1);
    // The question is the text of the error, a line break and the offer. The refusal leads to the
    // same first line as an exception, which the handler above checked.
    EXPECT_EQ(asked[0], u8("Помилка при спробі запуску \"Microsoft Word 2003\"\r\nСпробувати запустити програму за умовчанням?"));

    SetStartQuestion([](const QString&) { return true; });
    TKExcel excel;
    excel.Connect(keExcel2010);
    // The version asked for was keExcel2010, yet the object reports the one that really started,
    // so later decisions by version follow the running program.
    EXPECT_EQ(excel.Version(), keExcelOOCalc);
    // The handler would otherwise stay in force after this test and answer yes for the tests that
    // follow.
    SetStartQuestion({});
}

// The conversion is pure text work, so these cases need no running office. Row and column name the
// cell that holds the formula, because relative R1C1 references can't be resolved without it.
TEST(CalcFormulas, ExcelFormulasBecomeCalcOnes)
{
    struct Case {
        const char* formula;
        int row, column;
        const char* calc;
    };
    // In row 5, column 2, R[-3]C is row 2 of the same column, so B2. In row 3, R[-5] points above
    // the sheet and becomes #REF!, while R[-1] is still A2. A comma is a decimal sign when
    // semicolons separate the arguments (1,5;2 gives 1.5;2) and a separator when there are none
    // (A1,2 gives A1;2). Quoted text keeps its commas, and "RC" inside quotes is no reference.
    const Case cases[] = {
        {"=SUM(R[-3]C:R[-1]C)", 5, 2, "=SUM(B2:B4)"},
        {"=R1C1+RC[-1]", 4, 3, "=$A$1+B4"},
        {"=SUM(R[-5]C:R[-1]C)", 3, 1, "=SUM(#REF!:A2)"},
        {"=СУММ(A1:A5)", 1, 1, "=SUM(A1:A5)"},
        {"=ОКРУГЛ(A1*1,5;2)", 1, 1, "=ROUND(A1*1.5;2)"},
        {"=ROUND(A1,2)", 1, 1, "=ROUND(A1;2)"},
        {"=IF(A1>0,\"a,b\",\"RC\")", 1, 1, "=IF(A1>0;\"a,b\";\"RC\")"},
        {"=A1+B2", 7, 7, "=A1+B2"},
        {"=ROUND(B3;0)", 1, 1, "=ROUND(B3;0)"},
        {"не формула", 1, 1, "не формула"},
        // More than one Russian name in one formula.
        {"=МАКС(ЕСЛИ(RC[-5]<=R1C12;RC[-6];0) + ЕСЛИ(RC[-3]<=R1C12;RC[-4];0) - RC[-2];0)", 2, 12,
         "=MAX(IF(G2<=$L$1;F2;0) + IF(I2<=$L$1;H2;0) - J2;0)"},
    };
    // The source formula is printed with a failure, since the position in the list alone would not
    // tell which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(CalcFormulaText(u8(c.formula), c.row, c.column), u8(c.calc)) << c.formula;

    // As an .xlsx file keeps them: "," between arguments and no spaces around operators.
    const Case xlsx[] = {
        {"=МАКС(ЕСЛИ(RC[-5]<=R1C12;RC[-6];0) + ЕСЛИ(RC[-3]<=R1C12;RC[-4];0) - RC[-2];0)", 2, 12,
         "=MAX(IF(G2<=$L$1,F2,0)+IF(I2<=$L$1,H2,0)-J2,0)"},
        {"=ОКРУГЛ(A1*1,5;2)", 1, 1, "=ROUND(A1*1.5,2)"},
        {"=ROUND(RC[-1],2)", 5, 3, "=ROUND(B5,2)"},
        {"=IF(A1>0,\"a; b\",\"RC\")", 1, 1, "=IF(A1>0,\"a; b\",\"RC\")"},
        {"=RC[-18]*RC[-10]", 7, 20, "=B7*J7"},
    };
    // The same inputs may give two spellings. The column counts back from the holding cell here
    // too: in column 20, RC[-18] is column 2 and RC[-10] column 10, hence B7*J7.
    for (const Case& c : xlsx)
        EXPECT_EQ(XlsxFormulaText(u8(c.formula), c.row, c.column), u8(c.calc)) << c.formula;

    // The letters form a count by 26 without a zero, so the borders are where a plain base-26
    // conversion goes wrong: 52 is 1*26+26 and gives AZ, 53 is 2*26+1 and gives BA, 702 is
    // 26*26+26 and gives ZZ.
    EXPECT_EQ(TKExcel::ColumnLetters(26), QStringLiteral("Z"));
    EXPECT_EQ(TKExcel::ColumnLetters(27), QStringLiteral("AA"));
    EXPECT_EQ(TKExcel::ColumnLetters(52), QStringLiteral("AZ"));
    EXPECT_EQ(TKExcel::ColumnLetters(53), QStringLiteral("BA"));
    EXPECT_EQ(TKExcel::ColumnLetters(702), QStringLiteral("ZZ"));
}

// Fills a text template the way a document is made from one: find the model row, multiply and
// number it, remove the model, replace the single places, save. The result is then read from the
// saved file and not from the open document.
TEST_F(OfficeLayer, WriterFindsTablesCopiesRowsAndReplacesWithBreaks)
{
    const QByteArray before = fileHash(docTemplate);
    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.OpenDocument(docTemplate)) << word.LastError().toStdString();
    QString text;
    word.GetDocumentText(text);
    EXPECT_TRUE(text.contains(u8("_НазваNNN_"))) << text.toStdString();

    // Searched in lower case to show that the case is ignored with these flags. The selection must
    // return the document's own spelling, which proves that the place was really found and
    // selected.
    ASSERT_TRUE(word.FindText(u8("_назваnnn_"), false, false, false, true));
    QString selected;
    word.GetSelectionText(selected);
    EXPECT_EQ(selected, u8("_НазваNNN_"));
    // The starting values are wrong on purpose, so a call that returned true without filling them
    // would fail the checks. Tables count from 0, rows and columns from 1: the model cell is table
    // 0, row 3, column 2.
    int table = -1, row = 0, column = 0;
    ASSERT_TRUE(word.LocateTableCell(table, row, column));
    EXPECT_EQ(table, 0);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);

    // The model row twice more, numbered as the template engine numbers it.
    ASSERT_TRUE(word.CopyTableRow(table, row));
    for (int k = 1; k <= 2; ++k) {
        // The model stands at the same row number in each round, because the pasted copy goes in
        // there and pushes the numbered row down. The first round writes 3 and the second writes
        // 2, so the rows end in the order 1, 2, 3 although they were numbered from the last.
        ASSERT_TRUE(word.SelectTableRow(table, row));
        EXPECT_TRUE(word.ReplaceText(u8("NNN"), QString::number(4 - k), false, false, false, true, true, true));
        ASSERT_TRUE(word.PasteTableRow(table, row));
    }
    // The last paste left one unnumbered model row above rows 2 and 3. It is found before it is
    // deleted, which confirms that the deletion hits the model and not a filled row.
    ASSERT_TRUE(word.FindText(u8("_НазваNNN_"), false, false, false, true));
    ASSERT_TRUE(word.DeleteTableRow(table, row));
    EXPECT_FALSE(word.FindText(u8("NNN"), false, false, false, true));

    // Caret codes are breaks and tabs, never text.
    EXPECT_TRUE(word.ReplaceText(u8("_Змінна_"), u8("перший^pдругий^tтретій"), false, false, false, true, true, false));
    // A text that isn't in the document makes the replacement return false, so a caller can tell a
    // missing place from a filled one.
    EXPECT_FALSE(word.ReplaceText(u8("_Немає_"), u8("x"), false, false, false, true, true, false));
    // A text with the office's own special characters arrives as written; line ends break
    // the line, a zero character ends the text.
    EXPECT_TRUE(word.ReplaceText(u8("_Підпис_"), u8("a&b $1 \\n ^x\r\nдругий\nтретій") + QChar(0) + u8("зайве"), false,
                                 false, false, true, true, false));

    const QString saved = out(QStringLiteral("filled.doc"));
    ASSERT_TRUE(word.SaveAs(saved));
    // After a save under a new name the object goes on with the new file, so a later save would
    // not reach the template.
    EXPECT_EQ(word.DocFileName(), saved);
    ASSERT_TRUE(word.CloseDocument(false));

    const QString read = DocText(saved);
    // The code ^p has become a paragraph end, seen here as a line feed, and ^t in the next check
    // is a real tab.
    EXPECT_TRUE(read.contains(u8("Заголовок перший\n"))) << read.toStdString();
    EXPECT_TRUE(read.contains(u8("другий\tтретій кінець"))) << read.toStdString();
    // The sequence ^x is no known code and stays as it is, as do the ampersand, the dollar sign
    // and the backslash with its n. The pair of carriage return and line feed counts as one line
    // end.
    EXPECT_TRUE(read.contains(u8("a&b $1 \\n ^x\nдругий\nтретій"))) << read.toStdString();
    EXPECT_FALSE(read.contains(u8("зайве")));
    EXPECT_FALSE(read.contains(u8("\r")));
    EXPECT_FALSE(read.contains(u8("^p")));
    // indexOf gives -1 for a text that is missing, so the first position is checked against 0 as
    // well; otherwise a lost first row would still pass the comparison of order.
    const int one = read.indexOf(u8("_Назва1_")), two = read.indexOf(u8("_Назва2_")), three = read.indexOf(u8("_Назва3_"));
    EXPECT_TRUE(one >= 0 && two > one && three > two) << read.toStdString();
    EXPECT_FALSE(read.contains(u8("NNN")));
    // The template was read, never written or locked.
    EXPECT_EQ(fileHash(docTemplate), before);
    // The office's lock files begin with a dot, so QDir lists them only when asked for hidden
    // entries. Without that flag the list would be empty whether or not a lock was there.
    EXPECT_TRUE(QDir(QFileInfo(docTemplate).path()).entryList({QStringLiteral(".~lock*")}, QDir::Hidden | QDir::Files).isEmpty());
}

// The spreadsheet counterpart of the Writer test: the model row is doubled and numbered, then
// values, formulas, a date and a block are written below it, read from the open sheet and again
// from the saved file.
TEST_F(OfficeLayer, CalcWritesValuesAndFormulasAndCopiesRows)
{
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.OpenDocument(xlsTemplate)) << excel.LastError().toStdString();
    QString text;
    excel.GetSheetText(text);
    EXPECT_TRUE(text.contains(u8("_НазваNNN_"))) << text.toStdString();
    EXPECT_EQ(excel.LastRow(), 5);

    // With the last flag set the star is a wildcard. _Назва1_ in row 3 and _НазваNNN_ in row 4
    // both fit, and the search stops at the first of them from the top.
    ASSERT_TRUE(excel.FindText(u8("_Назва*_"), false, true));
    int row = 0, column = 0;
    ASSERT_TRUE(excel.GetSelectionCell(row, column));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
    QVariant current;
    excel.GetCurrentCell(current);
    EXPECT_EQ(current.toString(), u8("_Назва1_"));

    ASSERT_TRUE(excel.FindText(u8("_НазваNNN_"), false, false));
    ASSERT_TRUE(excel.GetSelectionCell(row, column));
    ASSERT_EQ(row, 4);
    excel.CopyRow(row);
    // Pasting at the row's own number inserts the copy, so rows 4 and 5 are now both models and
    // the last line of the template moves to row 6.
    excel.PasteRow(row);
    // The selection limits the replacement to one row. Row 5 gets 3 and row 4 gets 2; a
    // replacement over the whole sheet would give both rows the same number.
    excel.SelectRow(row + 1);
    EXPECT_TRUE(excel.ReplaceText(u8("NNN"), u8("3"), false, false, true));
    excel.SelectRow(row);
    EXPECT_TRUE(excel.ReplaceText(u8("NNN"), u8("2"), false, false, true));
    EXPECT_EQ(excel.LastRow(), 6);

    // These cells lie below the six filled rows, so they don't disturb the template's part, which
    // is compared line by line at the end.
    excel.SetCell(8, 1, 2, false);
    excel.SetCell(9, 1, 3.5, false);
    excel.SetCell(10, 1, u8("=SUM(R[-2]C:R[-1]C)"), false);
    excel.SetCell(11, 1, u8("=ОКРУГЛ(A10*1,5;1)"), false);
    // A lone equals sign is no formula and must arrive as text, not as an error of the formula
    // parser.
    excel.SetCell(12, 1, u8("="), false);
    excel.SetCell(13, 1, QDate(2024, 3, 5), false);
    // The outer list holds the rows and each inner list the columns, so the block fills rows 14
    // and 15, columns 1 and 2. The number 2 lands in row 15, column 2.
    excel.SetRangeValue(14, 1, 15, 2, QVariantList{QVariantList{u8("а"), 1}, QVariantList{u8("б"), 2}}, false);
    QVariant v;
    // The last argument chooses between the formula and its result. For row 10 the formula is
    // SUM(A8:A9), from R[-2] and R[-1], and the result is 2 + 3.5 = 5.5.
    excel.GetCell(10, 1, v, true);
    EXPECT_EQ(v.toString(), u8("=SUM(A8:A9)"));
    excel.GetCell(10, 1, v, false);
    EXPECT_DOUBLE_EQ(v.toDouble(), 5.5);
    excel.GetCell(11, 1, v, false);
    // 5.5 * 1.5 is 8.25, rounded to one place 8.3. This proves that the Russian function name and
    // the decimal comma were both understood by the running office, not just rewritten as text.
    EXPECT_DOUBLE_EQ(v.toDouble(), 8.3);
    excel.GetCell(12, 1, v, false);
    EXPECT_EQ(v.toString(), u8("="));
    excel.GetCell(15, 2, v, false);
    EXPECT_DOUBLE_EQ(v.toDouble(), 2);

    const QString saved = out(QStringLiteral("filled.xls"));
    ASSERT_TRUE(excel.SaveAs(saved));
    ASSERT_TRUE(excel.CloseDocument(false));
    XlsReadBack book(saved);
    ASSERT_TRUE(book.ok());
    // A line of the read-back is the cells of a row joined by a bar. Only the first six rows are
    // compared, as the cells written by hand begin further down.
    EXPECT_EQ(book.rows(1).mid(0, 6), (QStringList{u8("Заголовок|_Змінна_"), u8("№|Назва"), u8("1|_Назва1_"),
                                                   u8("2|_Назва2_"), u8("3|_Назва3_"), u8("Разом|_Підпис_")}));
    EXPECT_EQ(book.text(1, 10, 1), u8("5.5"));
    // The type is checked and not the text, because a date stored as a string or as a bare number
    // could look right and still be useless for calculation.
    EXPECT_EQ(book.cell(1, 13, 1).value(QStringLiteral("t")).toString(), QStringLiteral("date"));
    EXPECT_EQ(book.text(1, 14, 1), u8("а"));
}

// Sets formats, hidden rows and columns, headers and a sheet name in a new workbook, then looks
// for them in the saved file. What the open document reports is hardly used, since a property can
// be lost on the way into the .xls format.
TEST_F(OfficeLayer, CalcFormatsAndPageSetUpReachTheFile)
{
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.NewDocument(QString()));
    for (int r = 1; r <= 4; ++r) {
        // The integer division puts two rows in each group: rows 1 and 2 give 1, rows 3 and 4 give
        // 2.
        excel.SetCell(r, 1, u8("Група %1").arg((r + 1) / 2), false);
        excel.SetCell(r, 2, r * 10, false);
    }
    // The four numbers are first row, first column, last row, last column. The flags say which
    // properties to touch, and they also give the one colour argument its meaning: here it is the
    // fill, in the call with keFmtFontColor further down it is the colour of the letters.
    excel.SetFormat(1, 1, 1, 2, fmt(keFmtBold) | fmt(keFmtWrapText) | fmt(keFmtBackColor), QColor(255, 255, 0), 0,
                    keLineSolid, keCellString);
    excel.SetFormat(2, 1, 2, 2, fmt(keFmtBorderTop) | fmt(keFmtBorderBottom) | fmt(keFmtUnderline), QColor(0, 0, 0), 0,
                    keLineSolid, keCellString);
    // Hiding is asked for through a single cell but acts on its whole row, and in the next call on
    // its whole column. Column 3 holds no data, so it must reach the file through its hidden state
    // alone.
    excel.SetFormat(3, 1, 3, 1, fmt(keFmtHideRow), QColor(), 0, keLineNone, keCellString);
    excel.SetFormat(1, 3, 1, 3, fmt(keFmtHideColumn), QColor(), 0, keLineNone, keCellString);
    excel.SetFormat(1, 2, 4, 2, fmt(keFmtNumberFormat) | fmt(keFmtFontColor), QColor(255, 0, 0), 0, keLineNone,
                    keCellFloat);
    excel.PageSetup(u8("Звіт &P з &N"), QString(), QString(), QString(), u8("Надруковано: &D"), QString(), 1, 30, 20, 30,
                    40, 10, 20, 1, 50, 2, 1, true, false);
    // Within the 31 characters spreadsheet programs allow, at the end of a word.
    excel.SetSheetName(u8("Дуже довга назва аркуша, довша ніж тридцять один знак"));
    // The result has 30 characters. The next word would bring it to 34, over the limit, so the cut
    // falls before that word and no space is left at the end.
    EXPECT_EQ(excel.SheetName(), u8("Дуже довга назва аркуша, довша"));
    const QString saved = out(QStringLiteral("formats.xls"));
    ASSERT_TRUE(excel.SaveAs(saved));
    excel.CloseDocument(false);

    XlsReadBack book(saved);
    ASSERT_TRUE(book.ok());
    const QJsonObject a1 = book.cell(1, 1, 1);
    EXPECT_TRUE(a1.value(QStringLiteral("bold")).toBool());
    EXPECT_TRUE(a1.value(QStringLiteral("wrap")).toBool());
    EXPECT_EQ(a1.value(QStringLiteral("fill")).toString(), QStringLiteral("FFFF00"));
    const QJsonObject a2 = book.cell(1, 2, 1);
    EXPECT_NE(a2.value(QStringLiteral("top")).toInt(), 0);
    EXPECT_NE(a2.value(QStringLiteral("bottom")).toInt(), 0);
    // Only the top and the bottom were asked for, so the left edge must stay bare. This catches a
    // border call that frames the whole cell.
    EXPECT_EQ(a2.value(QStringLiteral("left")).toInt(), 0);
    EXPECT_TRUE(a2.value(QStringLiteral("underline")).toBool());
    // Cell B2 was formatted twice, first with borders and underline and then with a number format
    // and a font colour. The later call adds its properties for the whole column part, rows 1 to
    // 4.
    EXPECT_EQ(book.cell(1, 2, 2).value(QStringLiteral("font")).toString(), QStringLiteral("FF0000"));
    EXPECT_TRUE(book.cell(1, 2, 2).value(QStringLiteral("fmt")).toString().contains(QStringLiteral("0.00")))
        << book.cell(1, 2, 2).value(QStringLiteral("fmt")).toString().toStdString();
    const QJsonObject sheet = book.sheet(1);
    // The read-back keys rows and columns by their number written as text. A missing key gives an
    // undefined value, which toBool turns into false, so an absent row fails the check like a
    // visible one.
    EXPECT_TRUE(sheet.value(QStringLiteral("rows")).toObject().value(QStringLiteral("3")).toObject().value(QStringLiteral("hidden")).toBool());
    EXPECT_TRUE(sheet.value(QStringLiteral("cols")).toObject().value(QStringLiteral("3")).toObject().value(QStringLiteral("hidden")).toBool());
    // The codes &P and &N must arrive as page fields and not as literal characters or as numbers
    // fixed at saving time; the same goes for &D in the footer.
    EXPECT_TRUE(sheet.value(QStringLiteral("header")).toString().contains(u8("Звіт &P з &N")))
        << sheet.value(QStringLiteral("header")).toString().toStdString();
    EXPECT_TRUE(sheet.value(QStringLiteral("footer")).toString().contains(QStringLiteral("&D")))
        << sheet.value(QStringLiteral("footer")).toString().toStdString();
    EXPECT_EQ(sheet.value(QStringLiteral("name")).toString(), u8("Дуже довга назва аркуша, довша"));
}

// Making a document visible hands a file to the desktop's opener instead of showing a window of
// the headless office. Printing goes through the lp command, which the test replaces by a script
// of its own.
TEST_F(OfficeLayer, ADocumentIsShownByTheDesktopsProgramAndPrintedThroughLp)
{
    QStringList shown;
    SetDocumentOpener([&](const QString& file) {
        shown << file;
        return true;
    });
    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.OpenDocument(docTemplate));
    word.SetVisible(true);
    // The opener refers to the local list, so it is taken away as soon as the one call that needs
    // it is done.
    SetDocumentOpener({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(".doc")));
    EXPECT_TRUE(DocText(shown[0]).contains(u8("_Назва1_")));
    EXPECT_TRUE(word.Visible());

    // lp of the test's own records what it was given.
    testsupport::TempDir bin;
    const QString record = bin.filePath(QStringLiteral("printed"));
    // The script takes its second argument as the queue and its last as the file. It notes the
    // arguments before it decides, then either copies the file aside or, for the queue named
    // "missing", writes a message to the error output and ends with 1.
    WriteTextFile(bin.filePath(QStringLiteral("lp")),
                  QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\necho \"$@\" > '%1.args'\n"
                                 "if [ \"$2\" = missing ]; then echo 'lp: The printer or class does not exist.' >&2; exit 1; fi\n"
                                 "cp \"$last\" '%1.pdf'\n")
                      .arg(record));
    // A command is found through PATH only if it may be executed; without this the search would go
    // on to the system's real lp.
    QFile::setPermissions(bin.filePath(QStringLiteral("lp")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The test's folder comes first, so its lp wins, and the old path stays behind it because the
    // script itself needs cp.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.OpenDocument(xlsTemplate));
    const bool printed = excel.PrintOut(QStringLiteral("office-queue"));
    const bool refused = excel.PrintOut(QStringLiteral("missing"));
    // The message is taken right after the refused call, before anything else can replace it.
    const QString why = excel.LastError();
    qputenv("PATH", path);
    EXPECT_TRUE(printed) << excel.LastError().toStdString();
    EXPECT_TRUE(QFile(record + QStringLiteral(".args")).exists());
    QFile pdf(record + QStringLiteral(".pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The refused call ends before the copy, so this file comes from the accepted one. Its first
    // five bytes show that lp is given a finished PDF and not the spreadsheet itself.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_FALSE(refused);
    // The message must name the queue and carry the words lp wrote to its error output, so the
    // user learns the cause and not just that printing failed.
    EXPECT_TRUE(why.contains(QStringLiteral("missing")) && why.contains(QStringLiteral("does not exist"))) << why.toStdString();
}

// A document or workbook shown to the user (a printout to look at) lies in a folder of the
// user's alone, never in one that another user made or a link points through.
TEST_F(OfficeLayer, ShownDocumentsLieInAFolderOfTheUsersAlone)
{
    testsupport::TempDir root;
    const QString temp = root.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    platform::SetTempRoot(temp);
    // Kept so that the variable can be put back before the checks; later tests in the same process
    // read the same environment.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    // Where the shared name would be, a link to a folder anybody may write.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    QFile::setPermissions(elsewhere, QFileDevice::Permissions(0x7777));
    // The link takes the name built from the effective user id inside the temporary folder. If
    // documents were put under that name, they would follow the link into the open folder, which
    // the last check expects to be empty.
    ASSERT_TRUE(QFile::link(elsewhere, temp + QStringLiteral("/vedarii-") + QString::number(::geteuid())));

    QStringList shown;
    SetDocumentOpener([&](const QString& file) {
        shown << file;
        return true;
    });
    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.OpenDocument(docTemplate));
    word.SetVisible(true);
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.OpenDocument(xlsTemplate));
    excel.SetVisible(true);
    SetDocumentOpener({});
    // A document printed goes to the printer from there too (lp of the test's own tells which file it got).
    testsupport::TempDir bin;
    // This lp only writes down the name of the last argument. The folder the file came from is the
    // question here, not its contents.
    WriteTextFile(bin.filePath(QStringLiteral("lp")),
                  QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\necho \"$last\" > '%1'\n")
                      .arg(bin.filePath(QStringLiteral("printed"))));
    QFile::setPermissions(bin.filePath(QStringLiteral("lp")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    ASSERT_TRUE(word.OpenDocument(docTemplate));
    const bool printed = word.PrintOut(QStringLiteral("office-queue"));
    qputenv("PATH", path);
    // The temporary root and the environment are reset before the first check on the results, so a
    // fatal failure further down doesn't leave them changed for other tests.
    platform::SetTempRoot(QString());
    qputenv("XDG_CACHE_HOME", oldCache);
    EXPECT_TRUE(printed) << word.LastError().toStdString();
    QFile printedName(bin.filePath(QStringLiteral("printed")));
    ASSERT_TRUE(printedName.open(QIODevice::ReadOnly));
    const QString sent = QString::fromLocal8Bit(printedName.readAll()).trimmed();

    // The expected place follows from the cache folder set above and not from the temporary one,
    // where the planted link lies.
    const QString own = root.filePath(QStringLiteral("cache/vedarii/temp/documents"));
    // Only the folder is compared, which works on the path alone and doesn't ask whether the
    // printed file still exists. The two shown files must still be there, since another program is
    // about to read them.
    EXPECT_EQ(QFileInfo(sent).absolutePath(), own) << sent.toStdString();
    ASSERT_EQ(shown.size(), 2);
    for (const QString& file : shown) {
        EXPECT_EQ(QFileInfo(file).absolutePath(), own) << file.toStdString();
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
    EXPECT_TRUE(DocText(shown[0]).contains(u8("_Назва1_")));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(".xls")));
    // Qt keeps the permissions of owner, user, group and others in one hexadecimal digit each. The
    // mask 0x0077 picks group and others, and both must be empty.
    EXPECT_EQ(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions()) << "nobody else may look in";
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// Every search and replacement in Calc goes through one descriptor the office keeps for
// its whole run: each takes its own settings only, never those of the one before, and the
// descriptor serves the documents opened after the one it was made for was closed.
TEST_F(OfficeLayer, CalcSearchesAndReplacementsTakeOnlyTheirOwnSettings)
{
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.OpenDocument(xlsTemplate)) << excel.LastError().toStdString();
    // The order matters: a wildcard search comes first, so that the plain search after it would
    // find "Заголов." if the pattern setting had stayed on. The case setting is tried the same
    // way, off and then on.
    EXPECT_TRUE(excel.FindText(u8("Заголов*"), false, true));
    EXPECT_FALSE(excel.FindText(u8("Заголов."), false, false)) << "a plain text searched as a pattern";
    EXPECT_TRUE(excel.FindText(u8("заголовок"), false, false));
    EXPECT_FALSE(excel.FindText(u8("заголовок"), true, false)) << "the case ignored";
    EXPECT_FALSE(excel.ReplaceText(u8("_змінна_"), u8("x"), true, false, false)) << "the case ignored";
    EXPECT_FALSE(excel.ReplaceText(u8("_Змінна."), u8("x"), false, false, false)) << "a plain text replaced as a pattern";
    // The only replacement in this document that succeeds, made with a wildcard. Its text is
    // looked for again in the second document, where it must have had no effect.
    EXPECT_TRUE(excel.ReplaceText(u8("_Під*_"), u8("Підписано"), false, true, false));
    EXPECT_TRUE(excel.FindText(u8("_змінна_"), false, false));
    // Closed without saving, so the template on disk keeps its texts and the second opening starts
    // from the same contents.
    ASSERT_TRUE(excel.CloseDocument(false));

    ASSERT_TRUE(excel.OpenDocument(xlsTemplate)) << excel.LastError().toStdString();
    // Uses settings opposite to those of the wildcard replacement, case on and pattern off, on a
    // document opened after the first was closed.
    EXPECT_TRUE(excel.ReplaceText(u8("_Змінна_"), u8("Значення"), true, false, false)) << excel.LastError().toStdString();
    EXPECT_TRUE(excel.FindText(u8("_Назва1_"), true, false));
    QString text;
    excel.GetSheetText(text);
    EXPECT_TRUE(text.contains(u8("Значення"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("_Підпис_"))) << "the first document's replacement reached the second";
    EXPECT_FALSE(text.contains(u8("_Змінна_"))) << text.toStdString();
    ASSERT_TRUE(excel.CloseDocument(false));
}

// The program points its temporary folder elsewhere for a while and clears that folder
// after, as a test does with a folder of its own: an office started meanwhile keeps its
// profile in the temporary folder the office layer first knew, and runs on undisturbed,
// not started again.
TEST_F(OfficeLayer, AnOfficeStartedWhileTheTemporaryFolderPointedElsewhereOutlivesThatFolder)
{
    OfficeProcess& office = OfficeProcess::instance();
    int starts = 0;
    QString scopeFolder;
    {
        testsupport::ExportFolderScope scope;
        scopeFolder = QDir::tempPath();
        // An office that already runs was started with the earlier folder and would prove nothing.
        // It is stopped so that the new start happens while the temporary folder points into the
        // scope.
        office.stop();
        office.ensureRunning();
        starts = office.startCount();
        TKExcel excel;
        excel.Connect(keExcelOOCalc);
        ASSERT_TRUE(excel.OpenDocument(xlsTemplate)) << excel.LastError().toStdString();
        ASSERT_TRUE(excel.CloseDocument(false));
    }
    // The rest of the test means something only if the folder is really gone by now, so this is a
    // fatal check.
    ASSERT_FALSE(QFileInfo::exists(scopeFolder));
    EXPECT_TRUE(office.isRunning());
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.OpenDocument(xlsTemplate)) << excel.LastError().toStdString();
    QString text;
    excel.GetSheetText(text);
    EXPECT_TRUE(text.contains(u8("_Змінна_"))) << text.toStdString();
    // A running office alone would not be enough: it could have died with the folder and been
    // started again by Connect. The equal count rules that out.
    EXPECT_EQ(office.startCount(), starts) << "the office was started again";
}

// A document left open after its rows were copied, while the user answers a question
// (where to put the PDF), meets the office's idle work: the office lives through it and
// the document is still saved.
TEST_F(OfficeLayer, AnOpenDocumentWithCopiedRowsOutlivesTheOfficesIdleWork)
{
    OfficeProcess& office = OfficeProcess::instance();
    // Answers the question for the PDF's place without a user. The function holds the fixture's
    // pointer, so it is taken away at the end of the test.
    printing::SetPdfTargetChooser([this](const QString&) { return out(QStringLiteral("idle.pdf")); });
    {
        SCOPED_TRACE("Calc");
        TKExcel excel;
        excel.Connect(keExcelOOCalc);
        ASSERT_TRUE(excel.OpenDocument(xlsTemplate));
        excel.CopyRow(4);
        excel.PasteRow(4);
        // The document is saved first and stays open through the printing, so the copied row is
        // still part of a live document when the idle work runs.
        ASSERT_TRUE(excel.SaveAs(out(QStringLiteral("idle.xls")))) << excel.LastError().toStdString();
        ASSERT_TRUE(excel.PrintOut(printing::PdfPrinterName())) << excel.LastError().toStdString();
        const int starts = office.startCount();
        // Lets the office do its idle work now, instead of leaving it to chance whether that
        // happens during the test. The start count taken just before shows whether the same office
        // came through.
        EXPECT_NO_THROW(office.settle());
        EXPECT_TRUE(office.isRunning());
        EXPECT_EQ(office.startCount(), starts);
        EXPECT_TRUE(excel.CloseDocument(true)) << excel.LastError().toStdString();
    }
    {
        SCOPED_TRACE("Writer");
        TKWord word;
        word.Connect(kwWordOOWriter);
        ASSERT_TRUE(word.OpenDocument(docTemplate));
        // Table 0, row 3 is the model row of the template; copying and pasting it gives the open
        // document the same kind of history as the Calc part above.
        ASSERT_TRUE(word.CopyTableRow(0, 3));
        ASSERT_TRUE(word.PasteTableRow(0, 3));
        ASSERT_TRUE(word.SaveAs(out(QStringLiteral("idle.doc")))) << word.LastError().toStdString();
        ASSERT_TRUE(word.PrintOut(printing::PdfPrinterName())) << word.LastError().toStdString();
        const int starts = office.startCount();
        EXPECT_NO_THROW(office.settle());
        EXPECT_TRUE(office.isRunning());
        EXPECT_EQ(office.startCount(), starts);
        EXPECT_TRUE(word.CloseDocument(true)) << word.LastError().toStdString();
    }
    printing::SetPdfTargetChooser({});
}

// An office that dies fails the work in progress with an OfficeError and does not come back on its
// own in the middle of it. The next Connect starts a new one.
TEST_F(OfficeLayer, AKilledOfficeFailsItsJobAndIsStartedAgainForTheNext)
{
    OfficeProcess& office = OfficeProcess::instance();
    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.OpenDocument(docTemplate));
    const int starts = office.startCount();
    // kill with a negative number signals a whole process group, so the group has to be known.
    // With 0 the signal would go to the group of the test itself.
    ASSERT_GT(office.processGroup(), 0);
    ::kill(-pid_t(office.processGroup()), SIGKILL);

    // The job in flight learns it with the user's message; nothing crashes.
    QString text;
    try {
        word.GetDocumentText(text);
        // A second call into the dead office, in case the first one still returns. Reaching FAIL
        // means that both went through as if nothing had happened.
        word.ReplaceText(u8("_Змінна_"), u8("x"), false, false, false, true, true, false);
        FAIL() << "the office was killed";
    } catch (const OfficeError& e) {
        EXPECT_TRUE(e.text().contains(u8("LibreOffice"))) << e.text().toStdString();
    }
    EXPECT_FALSE(office.isRunning());

    TKWord next;
    next.Connect(kwWordOOWriter);
    // Exactly one more start: the new object gets a fresh office, and the failed calls above did
    // not start one by themselves.
    EXPECT_EQ(office.startCount(), starts + 1);
    ASSERT_TRUE(next.OpenDocument(docTemplate));
    next.GetDocumentText(text);
    EXPECT_TRUE(text.contains(u8("_Змінна_")));
}

// While the office starts the waiting thread is called back a few times a second (a window
// is kept painted, a progress window shown); a call back that gives the start up ends it,
// and the next job starts the office afresh.
TEST_F(OfficeLayer, AStartingOfficeCallsBackWhileItIsAwaitedAndCanBeGivenUp)
{
    OfficeProcess& office = OfficeProcess::instance();
    QList<bool> notices;
    int ticks = 0;
    bool giveUp = true;
    // Each setter returns the function that was in force, and both are put back at the end. The
    // new ones refer to local variables, so they must not outlive the test.
    const office::StartNotice notice = office::SetStartNotice([&](bool starting) { notices << starting; });
    const office::StartTick tick = office::SetStartTick([&] {
        ++ticks;
        // The exception leaves through ensureRunning and must reach the caller as AbortError, not
        // turned into an error of the office.
        if (giveUp) throw AbortError();
    });
    office.stop();
    EXPECT_THROW(office.ensureRunning(), AbortError);
    // One tick is enough to end the start. The notices still come as a pair, true and then false,
    // so a progress window opened for the start is closed also when the start is given up.
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(notices, (QList<bool>{true, false}));
    EXPECT_FALSE(office.isRunning());

    giveUp = false;
    ticks = 0;
    notices.clear();
    office.ensureRunning();
    EXPECT_TRUE(office.isRunning());
    // No exact number is expected, since how often the call comes depends on how long the office
    // takes to start on this computer.
    EXPECT_GE(ticks, 1) << "the start was awaited with calls back";
    EXPECT_EQ(notices, (QList<bool>{true, false}));
    office::SetStartTick(tick);
    office::SetStartNotice(notice);
}

// The office outlives nothing of the program's: a file the program holds open (the
// database engine's lock files among them) is not handed to it, so a lock the program
// held when the office started does not stay held by the office after the program ends.
TEST_F(OfficeLayer, TheOfficeInheritsNoFileOfTheProgram)
{
    testsupport::TempDir dir;
    const QByteArray lockPath = QFile::encodeName(dir.filePath(QStringLiteral("engine_lock")));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);   // no close-on-exec, as the engine's
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process. A child that inherited the
    // descriptor would keep the lock alive even after the program closed its own copy.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    OfficeProcess& office = OfficeProcess::instance();
    // Only an office started after the file was opened could inherit it, so one that is already
    // running has to go first.
    office.stop();
    office.ensureRunning();
    const pid_t group = pid_t(office.processGroup());
    ASSERT_GT(group, 0);
    int processes = 0;
    // Looks through all processes and not just the one that was started, because any member of the
    // office's process group could hold the descriptor.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // Entries such as "self" are not numbers and drop out. A process that ended since the
        // listing gives -1 from getpgid, which no valid group equals.
        if (!number || ::getpgid(pid) != group) continue;
        ++processes;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // The entries are links to whatever is open. The System flag brings in those that lead to
        // sockets and pipes, which QDir would leave out as no regular files.
        for (const QString& f : fds.entryList(QDir::Files | QDir::System))
            EXPECT_NE(QFile::symLinkTarget(fds.filePath(f)), QFile::decodeName(lockPath)) << "process " << pid;
    }
    // Without this the test would pass if no process of the group had been found and nothing
    // compared.
    EXPECT_GT(processes, 0);
    ::close(fd);
}

// A user's LANG and LC_ALL that name a locale this computer has not generated (a fresh
// machine with LANG=uk_UA.UTF-8): the office still opens templates whose names and
// folders are Cyrillic, as Writer and as Calc documents.
TEST_F(OfficeLayer, CyrillicTemplateNamesOpenUnderALocaleTheComputerDoesNotHave)
{
    QByteArray missing;
    // The test needs a locale that is really absent. newlocale returns null for one that can't be
    // loaded; if the Ukrainian one is installed, the made-up second name takes its place.
    for (const char* name : {"uk_UA.UTF-8", "zz_ZZ.UTF-8"}) {
        const locale_t loc = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
        if (loc) {
            ::freelocale(loc);
            continue;
        }
        missing = name;
        break;
    }
    ASSERT_FALSE(missing.isEmpty());
    QDir(work.path()).mkpath(u8("Шаблони рахунків"));
    const QString doc = work.filePath(u8("Шаблони рахунків/Рахунок-фактура.doc"));
    const QString xls = work.filePath(u8("Шаблони рахунків/Рахунок.xls"));
    ASSERT_TRUE(QFile::copy(docTemplate, doc));
    ASSERT_TRUE(QFile::copy(xlsTemplate, xls));

    // Changes the locale variables for the rest of the test and restores them on any way out, a
    // failed fatal check included. It stops the office on both sides, because a process keeps the
    // environment it was started with: the next start must see the new values, and the start after
    // the test the old ones.
    struct Environment {
        QHash<QByteArray, QByteArray> saved;
        explicit Environment(const QByteArray& locale)
        {
            // A variable that isn't set is stored as a null array, and the destructor removes it
            // again instead of leaving it behind with an empty value.
            for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) saved.insert(name, qgetenv(name));
            qputenv("LANG", locale);
            qputenv("LC_ALL", locale);
            qunsetenv("LC_CTYPE");
            OfficeProcess::instance().stop();
        }
        ~Environment()
        {
            for (auto it = saved.cbegin(); it != saved.cend(); ++it)
                if (it.value().isNull()) qunsetenv(it.key().constData());
                else qputenv(it.key().constData(), it.value());
            OfficeProcess::instance().stop();
        }
    } environment(missing);
    // The two spellings name the same locale, and which one is found depends on the system. It
    // takes the place of the missing one for the office, so that file names are still read as
    // UTF-8.
    EXPECT_TRUE(OfficeLocaleName() == "C.UTF-8" || OfficeLocaleName() == "C.utf8") << OfficeLocaleName().constData();

    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.OpenDocument(doc)) << word.LastError().toStdString();
    QString text;
    word.GetDocumentText(text);
    EXPECT_TRUE(text.contains(u8("_НазваNNN_"))) << text.toStdString();
    // The way out is tried as well as the way in: the new file has a Cyrillic name, and DocText
    // must find it under exactly that name.
    ASSERT_TRUE(word.SaveAs(out(u8("Рахунок_12-3.doc")))) << word.LastError().toStdString();
    word.CloseDocument(false);
    EXPECT_TRUE(DocText(out(u8("Рахунок_12-3.doc"))).contains(u8("Підпис")));

    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.OpenDocument(xls)) << excel.LastError().toStdString();
    excel.GetSheetText(text);
    EXPECT_TRUE(text.contains(u8("_НазваNNN_"))) << text.toStdString();
    excel.CloseDocument(false);
}

// A template of the other kind (a text document under a spreadsheet's name and the other
// way round) is refused in the program's words, never in the office's.
TEST_F(OfficeLayer, AFileTheOfficeCannotOpenAsItsKindIsRefusedInTheProgramsWords)
{
    // The contents and the ending disagree on purpose: a text document is named .xls and, in the
    // next copy, a spreadsheet .doc. The files are sound in themselves, so the refusal must rest
    // on the kind of document.
    const QString notSheet = work.filePath(u8("Рахунок.xls"));
    const QString notText = work.filePath(u8("Рахунок.doc"));
    ASSERT_TRUE(QFile::copy(docTemplate, notSheet));
    ASSERT_TRUE(QFile::copy(xlsTemplate, notText));
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    // A refused file is reported by a false result and LastError, without an exception. That is
    // the difference from a dead office, where the calls throw OfficeError.
    EXPECT_FALSE(excel.OpenDocument(notSheet));
    EXPECT_EQ(excel.LastError(), u8("LibreOffice не може відкрити його як електронну таблицю: файл пошкоджено, має "
                                    "інший формат або недоступний для читання."));
    TKWord word;
    word.Connect(kwWordOOWriter);
    EXPECT_FALSE(word.OpenDocument(notText));
    EXPECT_EQ(word.LastError(), u8("LibreOffice не може відкрити його як текстовий документ: файл пошкоджено, має "
                                   "інший формат або недоступний для читання."));
    // The office stays for the next document.
    EXPECT_TRUE(excel.OpenDocument(xlsTemplate)) << excel.LastError().toStdString();
    excel.CloseDocument(false);
}

// A stopped process is still alive and keeps its connections but no longer answers, so unlike a
// killed one it can be noticed only by the time a call takes.
TEST_F(OfficeLayer, AHungOfficeIsEndedByTheWatchdog)
{
    OfficeProcess& office = OfficeProcess::instance();
    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.OpenDocument(docTemplate));
    const int timeout = office.callTimeout();
    // A short limit keeps the test quick. The usual one is put back before the next office starts,
    // which may need longer for its calls.
    office.setCallTimeout(2);
    ::kill(-pid_t(office.processGroup()), SIGSTOP);
    QString text;
    EXPECT_THROW(word.GetDocumentText(text), OfficeError);
    // Tells this end apart from a crash. The next start clears the mark, as the check after the
    // second Connect shows.
    EXPECT_TRUE(office.endedAsHung());
    office.setCallTimeout(timeout);

    TKWord next;
    next.Connect(kwWordOOWriter);
    EXPECT_FALSE(office.endedAsHung());
    ASSERT_TRUE(next.OpenDocument(docTemplate));
}

TEST_F(OfficeLayer, PicturesPagesAndSubtotals)
{
    // A picture into an empty text document: a line "-" first, the picture kept in the file.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = out(QStringLiteral("red.png"));
    ASSERT_TRUE(image.save(png));
    TKWord word;
    word.Connect(kwWordOOWriter);
    ASSERT_TRUE(word.NewDocument(QString()));
    EXPECT_TRUE(word.AddPicture(png)) << word.LastError().toStdString();
    word.PageSetup(30, 30, 40, 20, 0, 0, 0, 0, 0, true);
    QString text;
    word.GetDocumentText(text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("-"))) << text.toStdString();
    const QString doc = out(QStringLiteral("picture.doc"));
    ASSERT_TRUE(word.SaveAs(doc));
    QFile saved(doc);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // These are the first four bytes of the PNG signature. Finding them inside the .doc shows that
    // the picture is embedded and not merely linked to the file on disk.
    EXPECT_TRUE(saved.readAll().contains("\x89PNG")) << "the picture is not in the file";

    // Subtotals by the first column, summing the second.
    TKExcel excel;
    excel.Connect(keExcelOOCalc);
    ASSERT_TRUE(excel.NewDocument(QString()));
    // A heading row and four rows in two groups, already sorted by the first column, so each group
    // stands together when the subtotals are made.
    excel.SetRangeValue(1, 1, 5, 2,
                        QVariantList{QVariantList{u8("Група"), u8("Сума")}, QVariantList{u8("А"), 10},
                                     QVariantList{u8("А"), 20}, QVariantList{u8("Б"), 5}, QVariantList{u8("Б"), 7}},
                        false);
    excel.Subtotal(1, keSubSum, {2}, true, false, true);
    excel.AutoFormat(1, true, true, true, true, true, true);
    excel.ShowOutlineLevels(2, 0);
    const QString book = out(QStringLiteral("subtotals.xls"));
    ASSERT_TRUE(excel.SaveAs(book));
    XlsReadBack read(book);
    QStringList sums;
    // Skips the heading and the data rows, which leaves the rows the office added, and takes the
    // second field of each. Their labels are not compared. The sums are 10 + 20 = 30, 5 + 7 = 12
    // and the total 42.
    for (const QString& row : read.rows(1))
        if (!row.startsWith(u8("А|")) && !row.startsWith(u8("Б|")) && !row.startsWith(u8("Група|"))) sums << row.section(u'|', 1, 1);
    EXPECT_EQ(sums, (QStringList{u8("30"), u8("12"), u8("42")})) << read.rows(1).join(u'\n').toStdString();
}

// Pictures one after another, as the drawings of a plan are joined: each on a page of its
// own, small ones and ones as large as the page alike, read back by another office.
TEST_F(OfficeLayer, EachPictureGetsAPageOfItsOwn)
{
    const struct {
        const char* name;
        QSize size;   // pixels
        int count;
    } cases[] = {{"two small", {40, 30}, 2}, {"two the size of a page", {1754, 1240}, 2}, {"three pages", {1754, 1240}, 3}};
    // One colour per picture; the largest case has three pages, so a longer case needs more
    // colours here.
    const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKWord word;
        word.Connect(kwWordOOWriter);
        ASSERT_TRUE(word.NewDocument(QString()));
        // All measures are zero, so the page has no margins to take room from a picture that is as
        // large as the page.
        word.PageSetup(0, 0, 0, 0, 0, 0, 0, 0, 0, true);
        for (int i = 0; i < c.count; ++i) {
            QImage image(c.size, QImage::Format_RGB32);
            image.fill(colours[i]);
            const QString bmp = out(QStringLiteral("page%1.bmp").arg(i));
            ASSERT_TRUE(image.save(bmp));
            EXPECT_TRUE(word.AddPicture(bmp)) << word.LastError().toStdString();
        }
        const QString doc = out(QStringLiteral("pictures.doc"));
        ASSERT_TRUE(word.SaveAs(doc));
        word.CloseDocument(false);
        // The saved file is laid out by the separate office of the test support, so the page
        // breaks must be in the file itself and not just in the state of the first office.
        const QString pdf = ConvertWithOffice({doc}, QStringLiteral("pdf:writer_pdf_Export"), work.path()).value(0);
        QProcess info;
        // Needs pdfinfo, and further down pdfimages, on the search path. If a program can't be
        // started, waitForFinished returns false and the fatal check ends the test.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(60000));
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                        .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(c.count))));
        // "pdfimages -list": two header lines, then a line per picture beginning with its page.
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        ASSERT_TRUE(images.waitForFinished(60000));
        QStringList pages, expected;
        // simplified closes up the padding of the columns, so the first field up to a space is the
        // page number.
        for (const QString& line : QString::fromUtf8(images.readAllStandardOutput()).split(u'\n').mid(2))
            if (!line.trimmed().isEmpty()) pages << line.simplified().section(u' ', 0, 0);
        for (int i = 1; i <= c.count; ++i) expected << QString::number(i);
        // For three pictures the list must be 1, 2, 3. Two pictures on one page would give a
        // repeated number and an empty page would leave a gap, which the page count alone might
        // not show.
        EXPECT_EQ(pages, expected);
    }
}

// What an empty value takes along from its line: "_" stands for the mark of the value that
// is empty, "#" for the mark of another value; the expected text is the line without the span.
TEST(FillValuesSpan, AnEmptyValueTakesItsLabelAndOneSeparatorAndNothingElse)
{
    // In "174, тел. _" the label goes with the comma before it. In "_, тел." nothing stands in
    // front, so the comma after it goes. In "р/р # у _, МФО" the word " у " goes, but the comma
    // stays to separate the other value from what follows. Where the words in front are not a
    // label, the span is the mark alone and the spaces around it remain.
    const struct {
        const char* line;
        const char* left;
    } cases[] = {
        {"вул. Городоцька, 174, тел. _", "вул. Городоцька, 174"},
        {"_, тел. 245-17-80", "тел. 245-17-80"},
        {"_", ""},
        {"код ЄДРПОУ _, ІПН 123", "ІПН 123"},
        {"код ЄДРПОУ 123, ІПН _", "код ЄДРПОУ 123"},
        {"р/р # у _, МФО 334851", "р/р #, МФО 334851"},
        {"р/р # у _", "р/р #"},
        {"Рахунок-фактура № # від _", "Рахунок-фактура № #"},
        // A value in the middle of words, a title and a long text in front keep their words.
        {"р/р _ у банку, МФО 1", "р/р  у банку, МФО 1"},
        {"Акт № _", "Акт № "},
        {"Замовник зобов'язаний сплатити _, решта", "Замовник зобов'язаний сплатити , решта"},
        // Another paragraph of the cell is not touched.
        {"м. Київ\nтел. _", "м. Київ\nтел. "},
        {"м. Київ\nАдреса, тел. _", "м. Київ\nАдреса"},
    };
    const QString empty = office::FillMark(0);
    const QString other = office::FillMark(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QString line = QString::fromUtf8(c.line);
        // The other value's mark is put in before the position of the empty one is looked up,
        // because a mark need not be one character long and would shift what follows.
        line.replace(u'#', other);
        const qsizetype at = line.indexOf(u'_');
        ASSERT_GE(at, 0);
        line.replace(at, 1, empty);
        const office::FillSpan span = office::EmptyValueSpan(line, at, empty.size());
        // The span may reach out to both sides but must cover the whole mark, otherwise a part of
        // it would stay in the document.
        EXPECT_LE(span.start, at);
        EXPECT_GE(span.start + span.length, at + empty.size());
        QString left = line;
        left.remove(span.start, span.length);
        QString expected = QString::fromUtf8(c.left);
        // The expected text gets the same mark for the other value, so the comparison also shows
        // that this mark came through untouched.
        expected.replace(u'#', other);
        EXPECT_EQ(left, expected);
    }
}
