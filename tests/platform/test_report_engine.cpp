// The report engine: the template file, expressions, the run over master and detail rows
// with groups, totals and page breaks, and what the pages become (PDF read back by
// pdftotext, text exports, the preview and the designer windows).
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "support/TempDir.h"
#include "support/TypedNumbers.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace report;

namespace {

// The literals here are UTF-8 with Cyrillic text, so they must be decoded as such; a Latin-1
// conversion would turn field names into other characters and no lookup would match.
QString rt(const char* text) { return QString::fromUtf8(text); }

// Rows of named values; a filter makes it follow another dataset (the detail of a master).
class RowsDataSet : public ReportDataSet {
public:
    // Filled and edited directly by the tests. The field names are taken from the first row, so
    // rows of one dataset should carry the same keys.
    QList<QVariantMap> rows;
    // Left empty, it lets each row through. It is called while the cursor moves, so a change in
    // what it depends on takes effect at the next First() or Next(), not on the row already
    // reached.
    std::function<bool(const QVariantMap&)> filter;
    bool IsOpen() const override { return true; }
    void First() override
    {
        // Stepping from before the first row lets Next() do the filtering in one place. With no
        // rows, or none accepted, the cursor ends at the size of the list and Eof() is true at
        // once.
        m_at = -1;
        Next();
    }
    void Next() override
    {
        // Moves at least one row, then skips those the filter rejects. With keys 1, 1, 2, 3 and a
        // filter for 2, First() lands on index 2 and the following Next() runs to 4, the end.
        ++m_at;
        while (m_at < rows.size() && filter && !filter(rows[m_at])) ++m_at;
    }
    // Uses >= because Next() may be called again past the end and still advances the index.
    bool Eof() const override { return m_at >= rows.size(); }
    // Answers from the first unfiltered row, so a detail dataset with no rows for the current
    // master row still has its columns, while one without rows at all has none.
    bool HasField(const QString& name) const override { return !rows.isEmpty() && rows.first().contains(name); }
    // Past the end an invalid QVariant is returned instead of indexing outside the list; a name
    // the row lacks gives the same.
    QVariant Value(const QString& name) const override { return Eof() ? QVariant() : rows[m_at].value(name); }
    QStringList FieldNames() const override { return rows.isEmpty() ? QStringList() : rows.first().keys(); }

private:
    // Index of the current row. Before First() it points at row 0 without asking the filter, so a
    // filtered dataset must be rewound before it is read.
    int m_at = 0;
};

// Evaluates with fixed names and a user function "Двічі".
class TestContext : public ExprContext {
public:
    // Serves both plain names and the fields of the dataset "ds", so one entry can be tested in
    // both spellings.
    QVariantMap names;
    // An unknown name yields an invalid QVariant and no error, which is why "Невідоме" is expected
    // to show as empty text.
    QVariant Value(const QString& name) override { return names.value(name); }
    std::optional<QVariant> FieldValue(const QString& dataSet, const QString& field) override
    {
        // Only "ds" is known here. The empty optional says the dataset itself is unknown, which
        // the evaluator must turn into an error, whereas a missing field of "ds" is just an
        // invalid value.
        if (dataSet == QLatin1String("ds")) return names.value(field);
        return std::nullopt;
    }
    std::optional<QVariant> Function(const QString& name, const QStringList& args) override
    {
        // Arguments arrive as expression text, not values, so the function evaluates its own one
        // in the same context: Двічі(_СчетСумма_) becomes 1234.5 * 2 = 2469. A nested call
        // therefore re-enters Evaluate, and the depth limit has to hold across these inner calls
        // as well.
        if (name == rt("Двічі")) return ToNumber(Evaluate(args.value(0), *this)) * 2;
        return std::nullopt;
    }
};

// Reads a PDF back as text, or returns an empty string when pdftotext is not installed, which the
// caller takes as a reason to skip its content checks.
QString pdfText(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return QString();
    QProcess p;
    // The -layout option keeps cells of a row on one line, and "-" as the target sends the text to
    // standard output, where it is read below.
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Tests address these bands by index: 0 PageHeader, 1 ReportTitle, 2 GroupHeader, 3 MasterData, 4
// DetailHeader, 5 DetailData, 6 DetailFooter, 7 GroupFooter, 8 ReportSummary, 9 PageFooter.
// Inserting or reordering a band means changing those tests too.
const char* const kInvoiceTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<vedarii-report version="1" title="Рахунки">
 <variable name="Разом по рахунку">SUM(Сума)</variable>
 <page paper="A4" margins="10">
  <band type="PageHeader" height="6"><memo width="190" height="6" halign="right">Сторінка [PAGE#] з [TOTALPAGES]</memo></band>
  <band type="ReportTitle" height="10"><memo width="190" height="10" size="14" style="b">[НАЗВАНИЕ ОТЧЕТА]</memo></band>
  <band type="GroupHeader" height="6" condition="Фірма"><memo width="190" height="6" style="b">Фірма: [Фірма]</memo></band>
  <band type="MasterData" height="6" dataset="master"><memo width="60" height="6">Рахунок № [master."Номер"]</memo><memo left="60" width="40" height="6" format="dd.mm.yyyy">[Дата]</memo></band>
  <band type="DetailHeader" height="6"><memo width="100" height="6" frame="ltrb">Товар</memo></band>
  <band type="DetailData" height="6" dataset="detail"><memo width="10" height="6">[LINE#]</memo><memo left="10" width="90" height="6" frame="lrb">[Товар]</memo><memo left="100" width="30" height="6" halign="right" format="#,##0.00">[Сума]</memo></band>
  <band type="DetailFooter" height="6"><memo width="130" height="6" halign="right" format="#,##0.00">Разом: [SUM(Сума)]</memo></band>
  <band type="GroupFooter" height="6"><memo width="190" height="6">Рахунків фірми: [COUNT()]</memo></band>
  <band type="ReportSummary" height="6"><memo width="190" height="6">Усього: [FORMATFLOAT('#,##0.00', SUM(Сума, 'DetailData'))] ([Сума словами])</memo></band>
  <band type="PageFooter" height="6"><memo width="190" height="6">Кінець сторінки</memo></band>
 </page>
</vedarii-report>
)";

// Gives each test a loaded invoice report over three invoices of two firms with four goods lines.
// Tests change the rows, the handlers or the template first and then call PrepareReport(), since
// the pages are made from what is set at that moment.
class ReportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two invoices of Альфа stand next to each other, so grouping by Фірма gives one group
        // of two and one of one.
        master.rows = {{{rt("Ключ"), 1}, {rt("Номер"), rt("12/3")}, {rt("Фірма"), rt("Альфа")},
                        {rt("Дата"), QDate(2024, 3, 5)}},
                       {{rt("Ключ"), 2}, {rt("Номер"), rt("14")}, {rt("Фірма"), rt("Альфа")},
                        {rt("Дата"), QDate(2024, 3, 6)}},
                       {{rt("Ключ"), 3}, {rt("Номер"), rt("15")}, {rt("Фірма"), rt("Бета")},
                        {rt("Дата"), QDate(2024, 4, 1)}}};
        // The sums per invoice are 1250.75, 100 and 3, together 1353.75. Рахунок refers to Ключ of
        // the master row.
        detail.rows = {{{rt("Рахунок"), 1}, {rt("Товар"), rt("Фарба біла")}, {rt("Сума"), 1250.5}},
                       {{rt("Рахунок"), 1}, {rt("Товар"), rt("Папір")}, {rt("Сума"), 0.25}},
                       {{rt("Рахунок"), 2}, {rt("Товар"), rt("Ручка")}, {rt("Сума"), 100.0}},
                       {{rt("Рахунок"), 3}, {rt("Товар"), rt("Олівець")}, {rt("Сума"), 3.0}}};
        // Reads the key of the master's current row at each call, so the detail has to be rewound
        // after the master moves; otherwise it stays on a row of the previous invoice.
        detail.filter = [this](const QVariantMap& row) { return row.value(rt("Рахунок")) == master.Value(rt("Ключ")); };
        // The names must match the dataset attributes in the template. The report is handed
        // addresses, so the datasets have to outlive it.
        report.SetDataSet(QStringLiteral("master"), &master);
        report.SetDataSet(QStringLiteral("detail"), &detail);
        report.Values.insert(rt("НАЗВАНИЕ ОТЧЕТА"), rt("Реєстр рахунків"));
        // A handler answers by assigning to value; for other names it leaves value untouched. The
        // wording is a fixed text and does not follow the total when a test changes the rows.
        report.OnGetValue = [](const QString& name, QVariant& value) {
            if (name == rt("Сума словами")) value = rt("тисяча триста п'ятдесят три");
        };
        report.LoadFromBytes(QByteArray(kInvoiceTemplate), QStringLiteral("рахунки.frf"));
    }
    // Declared before the report, so they are destroyed after it.
    RowsDataSet master, detail;
    Report report;
};

} // namespace

TEST(ReportTemplate, WrittenTemplateReadsBackTheSame)
{
    const Template tpl = ParseTemplate(QByteArray(kInvoiceTemplate), QStringLiteral("a.frf"));
    ASSERT_EQ(tpl.pages.size(), 1);
    ASSERT_EQ(tpl.pages[0].bands.size(), 10);
    // Comparing two writings catches whatever is written but not read back. Something the writer
    // left out would be missing from both and still compare equal, so single properties are
    // checked below as well.
    const Template again = ParseTemplate(WriteTemplate(tpl), QStringLiteral("b.frf"));
    EXPECT_EQ(WriteTemplate(again), WriteTemplate(tpl));
    EXPECT_EQ(again.title, rt("Рахунки"));
    // value(0) gives a default entry when the list is empty, so a lost variable fails the
    // comparison instead of reading outside the list.
    EXPECT_EQ(again.variables.value(0).name, rt("Разом по рахунку"));
    const Band& data = again.pages[0].bands[5];
    EXPECT_EQ(data.type, BandType::DetailData);
    EXPECT_EQ(data.dataSet, QStringLiteral("detail"));
    EXPECT_EQ(data.objects[2].format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(data.objects[2].hAlign, HAlign::Right);
    EXPECT_EQ(data.objects[1].frame, QStringLiteral("lrb"));
}

TEST(ReportTemplate, OldBinaryAndBrokenTemplatesAreRefusedByName)
{
    // Split literals: "\x00F" would otherwise read on into the letters as one hex escape.
    const QByteArray binary("\x17\x00\x00\x00" "FastReport" "\x02\x01\xff\xfe", 18);
    // Caught by hand and not with EXPECT_THROW, because the message has to be examined: it must
    // state the reason and name the file.
    try {
        ParseTemplate(binary, QStringLiteral("_Фирмы_отчет_1.frf"));
        FAIL() << "an old binary template was read";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(rt("Непідтримуваний формат шаблону звіту"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(rt("_Фирмы_отчет_1.frf")));
    }
    Report report;
    // A good template is loaded first, so that the refused load has something it could spoil.
    report.LoadFromBytes(QByteArray(kInvoiceTemplate), QStringLiteral("good.frf"));
    EXPECT_THROW(report.LoadFromBytes(binary, QStringLiteral("old.frf")), VedError);
    EXPECT_EQ(report.FileName, QStringLiteral("good.frf")) << "a refused file leaves the loaded template";
    // One case each for an unknown band type, a height that is not a number, and XML that ends
    // before its elements are closed.
    const char* broken[] = {
        "<vedarii-report><page><band type=\"Nothing\"/></page></vedarii-report>",
        "<vedarii-report><page><band type=\"MasterData\" height=\"abc\"/></page></vedarii-report>",
        "<vedarii-report><page><band type=\"MasterData\"><memo>text</memo>",
    };
    for (const char* text : broken) EXPECT_THROW(ParseTemplate(QByteArray(text), QStringLiteral("x.frf")), VedError) << text;
}

TEST(ReportExpr, EvaluatesTheLanguage)
{
    TestContext ctx;
    // Порожнє is a known name with an empty value; the cases expect it to compare equal to 0.
    ctx.names = {{rt("_СчетСумма_"), 1234.5}, {rt("Назва"), rt("Фарба")}, {rt("Кількість"), 3},
                 {rt("Дата"), QDate(2024, 3, 5)}, {rt("Порожнє"), QVariant()}};
    // Results are compared as the report would show them, not as raw values: 10 / 4 is expected as
    // "2,5" with a decimal comma, and a comparison shows as "True".
    const struct {
        const char* expression;
        const char* shown;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2,5"},
        {"7 div 2 + 7 mod 2", "4"},
        {"-Кількість + 1", "-2"},
        {"'Товар: ' + Назва", "Товар: Фарба"},
        {"'it''s'", "it's"},
        {"Назва + Кількість", "Фарба3"},
        {"IF(Кількість > 2, 'багато', 'мало')", "багато"},
        {"IF(Порожнє = 0 and not (Назва <> 'Фарба'), 1, 0)", "1"},
        {"_СчетСумма_ >= 1234.5", "True"},
        {"FORMATFLOAT('#,##0.00', _СчетСумма_ * 1000)", "1 234 500,00"},
        {"FORMATFLOAT('0.###', 0.125)", "0,125"},
        {"FORMATFLOAT('#,##0.00 грн', -5)", "-5,00 грн"},
        {"FORMATDATETIME('dd mmmm yyyy', Дата)", "05 березня 2024"},
        {"FORMATDATETIME('dd.mm.yy', Дата)", "05.03.24"},
        {"ROUND(2.675 * 100) / 100", "2,68"},
        {"COPY(UPPERCASE(Назва), 2, 3)", "АРБ"},
        {"ds.\"Назва\" + ds.Кількість", "Фарба3"},
        {"Двічі(_СчетСумма_)", "2469"},
        {"Невідоме", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText(Evaluate(rt(c.expression), ctx), QString()), rt(c.shown)) << c.expression;
    // Respectively a missing operand, an unclosed parenthesis, an unclosed string, a division by
    // zero, an unknown function, an unknown dataset and leftover text after a complete expression.
    // Each must throw, unlike an unknown plain name, which is just empty.
    const char* wrong[] = {"1 +", "(1", "'text", "1 / 0", "Нема(1)", "інше.\"поле\"", "1 2"};
    for (const char* e : wrong) EXPECT_THROW(Evaluate(rt(e), ctx), VedError) << e;
}

// However deep a template nests an expression, the parser answers with a message instead
// of running out of stack; nesting a template really uses still evaluates.
TEST(ReportExpr, NestingBeyondItsDepthIsRefused)
{
    TestContext ctx;
    // Repeats the opening and closing parts around the core, so "(", "1", ")" at depth 2 gives
    // "((1))". Prefix forms such as "-" pass an empty closing part.
    const auto nested = [](const char* open, const char* inner, const char* close, int depth) {
        return QString::fromUtf8(open).repeated(depth) + QString::fromUtf8(inner) + QString::fromUtf8(close).repeated(depth);
    };
    // Each form reaches the parser's recursion by another route: parentheses, brackets, the two
    // unary operators, arguments of a built-in and of a user function, and a mixture in which one
    // repetition nests three levels.
    const struct {
        const char* open;
        const char* inner;
        const char* close;
    } forms[] = {{"(", "1", ")"}, {"[", "1", "]"}, {"-", "1", ""}, {"not ", "1", ""},
                 {"IF(1, ", "1", ", 0)"}, {"Двічі(", "1", ")"}, {"(-[", "1", "])"}};
    for (const auto& f : forms) {
        // Only a nonzero result is asked for, since the forms differ in value: 20 minus signs or
        // 20 times "not" cancel out to 1, while Двічі doubles 1 twenty times to 1048576. An odd
        // depth would make the "not" form 0.
        EXPECT_EQ(ToNumber(Evaluate(nested(f.open, f.inner, f.close, 20), ctx)) != 0, true) << f.open;
        try {
            Evaluate(nested(f.open, f.inner, f.close, 6000), ctx);
            ADD_FAILURE() << "nesting 6000 deep was evaluated: " << f.open;
        } catch (const VedError& e) {
            EXPECT_TRUE(e.text().contains(rt("вкладено глибше"))) << e.text().toStdString();
            // The plain parentheses form alone is 12001 characters long, so a message that
            // repeated its expression would go far beyond this limit.
            EXPECT_LT(e.text().size(), 400) << "the message quotes the expression whole";
        }
    }
    // A failed evaluation leaves nothing behind: the next one has the whole depth.
    EXPECT_EQ(DisplayText(Evaluate(nested("(", "2", ")", 50), ctx), QString()), rt("2"));
}

TEST(ReportExpr, DisplayAndTextExpansion)
{
    EXPECT_EQ(DisplayText(12.5, QString()), rt("12,5"));
    // A time of midnight is left out, so a date stored as a date with time shows as a plain date.
    EXPECT_EQ(DisplayText(QDateTime(QDate(2024, 1, 2), QTime(0, 0)), QString()), rt("02.01.2024"));
    EXPECT_EQ(DisplayText(QDate(2024, 1, 2), QStringLiteral("dd.mm.yyyy")), rt("02.01.2024"));
    // A string that holds a number is also put through a numeric format.
    EXPECT_EQ(DisplayText(QStringLiteral("1500.5"), QStringLiteral("#,##0.00")), rt("1 500,50"));
    // The callback receives the text between the brackets without the brackets themselves. An
    // opening bracket that is never closed stays in the text as it is.
    EXPECT_EQ(ExpandText(rt("№ [a] від [b]; [без кінця"), [](const QString& e) { return e.toUpper(); }),
              rt("№ A від B; [без кінця"));
    // Brackets inside quoted strings must not end the expression; counting brackets alone would
    // cut this one off at the quoted ']'.
    EXPECT_EQ(ExpressionsOf(rt("[IF(x, '[', ']')] і [y]")), (QStringList{rt("IF(x, '[', ']')"), rt("y")}));
    // A comma separates arguments only outside quotes, parentheses and brackets, and the spaces
    // around each argument are dropped.
    EXPECT_EQ(SplitArguments(rt("'a,b', f(1, 2), [c]")), (QStringList{rt("'a,b'"), rt("f(1, 2)"), rt("[c]")}));
}

// A number stored as typed prints as typed in a report: shown as it is, and through a format
// of optional decimals; a format of two decimals rounds the typed half away from zero.
TEST(ReportExpr, TypedNumbersPrintAsStored)
{
    for (const testsupport::TypedNumber& n : testsupport::TypedNumbers()) {
        SCOPED_TRACE(n.typed.toStdString());
        // The held form has a decimal point, while reports print a comma.
        const QString comma = QString(n.held).replace(u'.', u',');
        EXPECT_EQ(DisplayText(n.stored, QString()), comma);
        EXPECT_EQ(DisplayText(-n.stored, QString()), u'-' + comma);
        EXPECT_EQ(FormatFloat(rt("0.##########"), n.stored), comma);
        // Grouped, with two decimals at least: the typed places, padded to two.
        const qsizetype places = n.held.contains(u'.') ? n.held.size() - n.held.indexOf(u'.') - 1 : 0;
        // For "12.5" there is one place, so one zero is added and "12,50" is expected; a whole "7"
        // first gets its comma and then two zeros, "7,00".
        const QString padded = (places ? comma : comma + u',') + QString(std::max<qsizetype>(0, 2 - places), u'0');
        // The group separators are removed because the expected text is built without them.
        EXPECT_EQ(FormatFloat(rt("#,##0.00##"), n.stored).remove(u' '), padded);
    }
    // 1.005 is held in binary slightly below its typed value, so rounding the raw double would
    // give 1,00. The sum 0.1 + 0.2 carries an error the other way, and -0.004 must lose its sign
    // once it rounds to zero.
    for (const auto& [value, shown] : {std::pair{1.005, "1,01"}, std::pair{1172.775, "1 172,78"},
                                       std::pair{0.1 + 0.2, "0,30"}, std::pair{-0.004, "0,00"}})
        EXPECT_EQ(FormatFloat(rt("#,##0.00"), value), rt(shown)) << value;
}

TEST_F(ReportRun, MasterDetailGroupsAndTotals)
{
    report.PrepareReport();
    ASSERT_EQ(report.Prepared().pages.size(), 1);
    const QString text = report.Prepared().Text();
    // A tab separates the cells of one row. Line numbers start again at 1 for each invoice, and
    // the grand total is 1250.75 + 100 + 3 = 1353.75.
    const QStringList expectedInOrder = {
        rt("Сторінка 1 з 1"), rt("Реєстр рахунків"), rt("Фірма: Альфа"), rt("Рахунок № 12/3\t05.03.2024"),
        rt("Товар"), rt("1\tФарба біла\t1 250,50"), rt("2\tПапір\t0,25"), rt("Разом: 1 250,75"),
        rt("Рахунок № 14\t06.03.2024"), rt("1\tРучка\t100,00"), rt("Разом: 100,00"), rt("Рахунків фірми: 2"),
        rt("Фірма: Бета"), rt("Рахунок № 15"), rt("1\tОлівець\t3,00"), rt("Разом: 3,00"), rt("Рахунків фірми: 1"),
        rt("Усього: 1 353,75 (тисяча триста п'ятдесят три)"), rt("Кінець сторінки")};
    // Each search starts behind the previous match, so the order is checked and a repeated text
    // cannot be matched twice by the same place. Other text may stand between the parts.
    int from = 0;
    for (const QString& part : expectedInOrder) {
        const int at = int(text.indexOf(part, from));
        ASSERT_GE(at, 0) << part.toStdString() << "\n--- in ---\n" << text.toStdString();
        from = at + int(part.size());
    }
}

// [LINE#] numbers a data band's rows from 1 across its groups; in a group's own bands it is
// the group's number, from 1, counted anew inside each group around it.
TEST_F(ReportRun, LineNumbersCountRowsInTheirBandAndGroupsInTheirOwn)
{
    // Replaces the fixture's template while its datasets stay registered. There are two nested
    // group headers but one footer, and the expected text shows that footer closing the outer
    // group, once per firm.
    report.LoadFromBytes(QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<vedarii-report version="1" title="Групи">
 <page paper="A4" margins="10">
  <band type="GroupHeader" height="6" condition="Фірма"><memo width="190" height="6">[LINE#]. [Фірма]</memo></band>
  <band type="GroupHeader" height="6" condition="Номер"><memo width="190" height="6">[LINE#]) № [Номер]</memo></band>
  <band type="MasterData" height="6" dataset="master"><memo width="190" height="6">рядок [LINE#]</memo></band>
  <band type="GroupFooter" height="6"><memo width="190" height="6">кінець [LINE#]</memo></band>
 </page>
</vedarii-report>
)"),
                         QStringLiteral("групи.frf"));
    report.PrepareReport();
    const QString text = report.Prepared().Text();
    // The inner number goes from 2 back to 1 when Бета begins, while the rows run on to 3.
    const QStringList expectedInOrder = {rt("1. Альфа"), rt("1) № 12/3"), rt("рядок 1"), rt("2) № 14"),
                                         rt("рядок 2"),  rt("кінець 1"),  rt("2. Бета"),  rt("1) № 15"),
                                         rt("рядок 3"),  rt("кінець 2")};
    int from = 0;
    for (const QString& part : expectedInOrder) {
        const int at = int(text.indexOf(part, from));
        ASSERT_GE(at, 0) << part.toStdString() << "\n--- in ---\n" << text.toStdString();
        from = at + int(part.size());
    }
    // Zero would mean that a header was printed before its group was counted. All numbers here
    // stay below ten, so a text like "10. " cannot match by accident.
    EXPECT_FALSE(text.contains(rt("0. "))) << text.toStdString();
    EXPECT_FALSE(text.contains(rt("0) "))) << text.toStdString();
}

// A band over a dataset shows that dataset's row, its group headers and footers group by
// it: a handler that answers the same name (as the session's, from another query) or
// another dataset with such a column do not label its rows.
TEST_F(ReportRun, ARowShowsItsOwnDatasetsColumnsBeforeAHandlersOrAnotherDatasets)
{
    // The second part lists rows of its own, not those of the first's current row.
    detail.filter = nullptr;
    // Now both datasets have a column Фірма, so taking it from the wrong one would show in the
    // output.
    for (QVariantMap& row : detail.rows) row.insert(rt("Фірма"), rt("Постачальник"));
    // Competes for two names the master has itself; "Чужа" anywhere in the pages would mean the
    // handler was asked first.
    report.OnGetValue = [](const QString& name, QVariant& value) {
        if (name == rt("Фірма") || name == rt("Номер")) value = rt("Чужа");
    };
    report.LoadFromBytes(QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<vedarii-report version="1" title="Дві частини">
 <page paper="A4" margins="10">
  <band type="GroupHeader" height="6" condition="Фірма"><memo width="190" height="6">Група [Фірма]</memo></band>
  <band type="MasterData" height="6" dataset="master"><memo width="60" height="6">[Номер]</memo><memo left="60" width="60" height="6">[Фірма]</memo></band>
  <band type="GroupFooter" height="6"><memo width="190" height="6">Рахунків групи: [COUNT()]</memo></band>
  <band type="ReportSummary" height="6"><memo width="190" height="6">Рахунків: [COUNT()]</memo></band>
 </page>
 <page paper="A4" margins="10">
  <band type="MasterData" height="6" dataset="detail"><memo width="60" height="6">[Товар]</memo><memo left="60" width="60" height="6">[Фірма]</memo></band>
 </page>
</vedarii-report>
)"),
                         QStringLiteral("дві частини.frf"));
    report.PrepareReport();
    ASSERT_EQ(report.Prepared().pages.size(), 2);
    // Text() covers a whole prepared report, so each page is wrapped in one of its own to be
    // compared separately.
    PreparedReport first, second;
    first.pages = {report.Prepared().pages[0]};
    second.pages = {report.Prepared().pages[1]};
    // The whole list is compared, so an extra or missing line fails too. COUNT() gives 2 and 1 in
    // the group footers and 3 in the summary.
    EXPECT_EQ(first.Text().split(u'\n'),
              (QStringList{rt("Група Альфа"), rt("12/3\tАльфа"), rt("14\tАльфа"), rt("Рахунків групи: 2"),
                           rt("Група Бета"), rt("15\tБета"), rt("Рахунків групи: 1"), rt("Рахунків: 3")}));
    EXPECT_EQ(second.Text().split(u'\n'),
              (QStringList{rt("Фарба біла\tПостачальник"), rt("Папір\tПостачальник"), rt("Ручка\tПостачальник"),
                           rt("Олівець\tПостачальник")}));
    // Outside a run no band is printed.
    EXPECT_EQ(report.ContextDataSet(), nullptr);
}

// A text its box cannot hold whole is set smaller until it fits: an account number wider
// than its cell, a total that would wrap below a box of one line; a text that fits keeps
// its size, and one that may wrap in a growing box wraps.
TEST_F(ReportRun, ATextItsBoxCannotHoldIsSetSmallerUntilItFits)
{
    // The account number has no space to wrap at, so it must shrink even though its box may grow.
    // The second text has spaces, but its box is fixed at one line. The third fits as it is, and
    // the last can wrap into a growing box at full size.
    const struct {
        const char* text;
        double width, height;
        bool stretch;
        bool smaller;
    } cases[] = {
        {"UA903052992990004149123456789", 38.3, 5, true, true},
        {"36 829 440,00", 25.4, 6, false, true},
        {"1 250,50", 25.4, 6, false, false},
        {"Оплата за фарбу та папір згідно рахунку № 12 від 05.03.2024", 40, 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Template tpl;
        Page page;
        Band band;
        band.type = BandType::ReportTitle;
        band.height = c.height;
        band.stretch = c.stretch;
        ReportObject memo;
        memo.text = rt(c.text);
        memo.width = c.width;
        memo.height = c.height;
        memo.stretch = c.stretch;
        memo.font.size = 9;
        memo.font.bold = true;
        band.objects << memo;
        page.bands << band;
        tpl.pages << page;
        report.SetTpl(tpl);
        report.PrepareReport();
        // The template has one band with one memo, so this is the only item. The reference is good
        // only until the next PrepareReport().
        const PreparedItem& item = report.Prepared().pages[0].items[0];
        EXPECT_EQ(item.text, rt(c.text));
        EXPECT_EQ(item.font.size < 9, c.smaller) << item.font.size;
        EXPECT_EQ(item.font.bold, true);
        const QFontMetricsF fm(ReportFont(item.font));
        double widest = 0;
        // Lines break at spaces, so the widest single word decides whether the text fits across.
        // The advance is in report units and is divided to get millimetres.
        for (const QString& word : item.text.split(u' '))
            widest = qMax(widest, fm.horizontalAdvance(word) / kReportUnitsPerMm);
        // One millimetre of the box is set aside as inner margin: a cell 38.3 mm wide leaves 37.3
        // mm for text. The small addition absorbs rounding.
        EXPECT_LE(widest, item.rect.width() - 1.0 + 0.01);
        EXPECT_LE(MeasureTextHeight(item.text, item.font, item.rect.width() - 1.0, true), item.rect.height() - 1.0 + 0.3);
        if (!c.smaller) EXPECT_GT(item.font.size, 8.99);
    }
}

TEST_F(ReportRun, LongReportsBreakIntoPagesWithHeadersAndFooters)
{
    // The rows belong to invoice 3, the last one, so its goods run over the following sheets.
    for (int i = 0; i < 120; ++i)
        detail.rows << QVariantMap{{rt("Рахунок"), 3}, {rt("Товар"), rt("Рядок %1").arg(i)}, {rt("Сума"), 1.0}};
    Template& tpl = report.Tpl();
    tpl.pages[0].bands[4].reprint = true;   // the goods header again on every sheet
    report.PrepareReport();
    const auto& pages = report.Prepared().pages;
    ASSERT_GE(pages.size(), 3);
    int goodsHeaders = 0;
    for (int i = 0; i < pages.size(); ++i) {
        // The page is wrapped alone so that the checks for the first and last text apply to this
        // sheet.
        PreparedReport one;
        one.pages = {pages[i]};
        const QString text = one.Text();
        // The total is expected on the first sheet already, although it is known only after the
        // last one has been laid out.
        EXPECT_TRUE(text.startsWith(rt("Сторінка %1 з %2").arg(i + 1).arg(pages.size()))) << text.left(60).toStdString();
        EXPECT_TRUE(text.endsWith(rt("Кінець сторінки"))) << i;
        // The line breaks on both sides count only a line consisting of the header; the word
        // inside another text is not counted.
        goodsHeaders += int(text.count(rt("\nТовар\n")));
        // No item may reach into the bottom margin of 10 mm, the page footer included.
        for (const PreparedItem& item : pages[i].items)
            EXPECT_LE(item.rect.bottom(), pages[i].height - 10 + 0.01) << item.text.toStdString();
    }
    EXPECT_GE(goodsHeaders, int(pages.size()) - 1) << "the header is printed again on the following sheets";
    // The 120 added rows of 1.0 raise the total from 1353.75 to 1473.75.
    EXPECT_TRUE(report.Prepared().Text().contains(rt("Усього: 1 473,75")));
}

TEST_F(ReportRun, StretchedTextGrowsItsRowAndUserFunctionsAnswer)
{
    Template& tpl = report.Tpl();
    Band& data = tpl.pages[0].bands[5];
    data.objects[1].stretch = true;
    data.objects[1].text = rt("[Товар] [Двічі(Сума)]");
    // The parameter arrives as the text of the argument, "Сума", not as its value. The answer is
    // itself an expression, hence the quotes: 'x2:Сума' evaluates to the text x2:Сума.
    report.OnUserFunction = [](const QString& name, const QVariant& p1, const QVariant&, const QVariant&, QString& val) {
        if (name.compare(rt("ДВІЧІ"), Qt::CaseInsensitive) == 0) val = QStringLiteral("'x2:") + p1.toString() + u'\'';
    };
    // Long enough to need more than one line in a cell 90 mm wide.
    detail.rows[0][rt("Товар")] = rt("Фарба біла для зовнішніх робіт, стійка до морозу і вологи, у банках по три "
                                     "літри з кришкою, що закривається щільно");
    report.PrepareReport();
    const QList<PreparedItem>& items = report.Prepared().pages[0].items;
    // These point into the prepared page, so nothing may prepare the report again before they are
    // used.
    const PreparedItem* tall = nullptr;
    const PreparedItem* sum = nullptr;
    for (const PreparedItem& item : items) {
        if (item.text.startsWith(rt("Фарба біла для"))) tall = &item;
        if (item.text == rt("1 250,50")) sum = &item;
    }
    ASSERT_TRUE(tall && sum);
    // The row is 6 mm high in the template, so anything above 6.5 mm shows real growth and not
    // rounding.
    EXPECT_GT(tall->rect.height(), 6.5) << "the long name takes more than one line";
    EXPECT_TRUE(tall->text.endsWith(rt("x2:Сума")));
    EXPECT_DOUBLE_EQ(sum->rect.height(), tall->rect.height()) << "cells of the row grow together";
}

TEST_F(ReportRun, LabelSheetsPutMasterRowsSideBySide)
{
    Template tpl;
    Page page;
    page.columns = 3;
    Band title;
    title.type = BandType::ReportTitle;
    title.objects << ReportObject{};
    title.objects[0].text = rt("Наклейки");
    Band labels;
    labels.type = BandType::MasterData;
    labels.dataSet = QStringLiteral("master");
    labels.height = 30;
    labels.objects << ReportObject{};
    labels.objects[0].text = rt("[Номер]");
    Band summary;
    summary.type = BandType::ReportSummary;
    summary.objects << ReportObject{};
    summary.objects[0].text = rt("Кінець");
    page.bands = {title, labels, summary};
    tpl.pages << page;
    // The run below uses the template read back, so the column count has to survive writing for
    // the labels to be placed properly.
    const Template again = ParseTemplate(WriteTemplate(tpl), QStringLiteral("labels.frf"));
    EXPECT_EQ(again.pages[0].columns, 3);
    report.SetTpl(again);
    // The three rows are copied first because the list is about to be appended to itself.
    const QList<QVariantMap> three = master.rows;
    master.rows << three << three;   // nine labels: three rows of three
    report.PrepareReport();
    QList<QPointF> at;
    double summaryTop = 0;
    for (const PreparedItem& item : report.Prepared().pages[0].items) {
        // What is neither the title nor the summary is a label, collected in printing order.
        if (item.text == rt("Кінець")) summaryTop = item.rect.top();
        else if (item.text != rt("Наклейки")) at << item.rect.topLeft();
    }
    ASSERT_EQ(at.size(), 9);
    // An A4 sheet is 210 mm wide with 10 mm margins on both sides, which leaves 190 mm, or about
    // 63.33 mm per column.
    const double third = (210 - 20) / 3.0;
    // Labels fill a row before the next one begins. Label 4 is in column 1 of row 1: x = 10 +
    // 63.33 = 73.33 mm, 30 mm below the first label.
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(at[i].x(), 10 + (i % 3) * third, 0.01) << i;
        EXPECT_NEAR(at[i].y(), at[0].y() + (i / 3) * 30, 0.01) << i;
    }
    EXPECT_NEAR(summaryTop, at[0].y() + 90, 0.01) << "what follows the labels starts below their last row";
}

TEST_F(ReportRun, AnAggregateOutsideFootersAndAFailingExpressionStopTheRun)
{
    // Band 3 is the master data band; an aggregate is refused there, although the same expression
    // works in the footers.
    report.Tpl().pages[0].bands[3].objects[0].text = rt("[SUM(Сума)]");
    EXPECT_THROW(report.PrepareReport(), VedError);
    EXPECT_FALSE(report.HasPrepared());
    // Loading again undoes the edit above, so that the next failure can come only from the
    // incomplete expression.
    report.LoadFromBytes(QByteArray(kInvoiceTemplate), QStringLiteral("again.frf"));
    report.Tpl().pages[0].bands[3].objects[0].text = rt("[1 +]");
    EXPECT_THROW(report.PrepareReport(), VedError);
    // A report into which no template was loaded must also refuse to run.
    Report empty;
    EXPECT_THROW(empty.PrepareReport(), VedError);
}

TEST_F(ReportRun, PdfAndTextExportsCarryThePages)
{
    report.PrepareReport();
    testsupport::TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("звіт.pdf"));
    ExportPdf(report.Prepared(), pdf);
    const QString text = pdfText(pdf);
    // An empty text means the PDF could not be read back on this machine; the exports below are
    // checked either way.
    if (!text.isEmpty()) {
        EXPECT_TRUE(text.contains(rt("Реєстр рахунків"))) << text.toStdString();
        EXPECT_TRUE(text.contains(rt("Фарба біла")));
        EXPECT_TRUE(text.contains(rt("1 250,50")));
    }
    // The file name's extension alone selects the format.
    for (const char* name : {"r.txt", "r.csv", "r.html", "r.rtf"}) {
        const QString file = dir.filePath(QLatin1String(name));
        ExportToFile(report.Prepared(), file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        // RTF writes a character outside ASCII as its decimal code: Ф is U+0424, which is 1060.
        // Searching this file for the Cyrillic text itself would find nothing.
        if (QByteArray(name).endsWith("rtf")) EXPECT_TRUE(bytes.contains("\\u1060?")) << "Ф as a Unicode escape";
        else EXPECT_TRUE(QString::fromUtf8(bytes).contains(rt("Фарба біла"))) << name;
    }
    // An extension without an exporter must be an error, not a file in some other format.
    EXPECT_THROW(ExportToFile(report.Prepared(), dir.filePath(QStringLiteral("r.doc"))), VedError);
}

TEST_F(ReportRun, ThePdfPrinterWritesTheFileTheUserNames)
{
    report.PrepareReport();
    testsupport::TempDir dir;
    QString proposed;
    // The chooser is shared by the whole process and stands in for the file dialog. This one
    // refers to local variables, so it must be replaced before the test returns.
    printing::SetPdfTargetChooser([&](const QString& p) {
        proposed = p;
        return dir.filePath(QStringLiteral("надруковано.pdf"));
    });
    EXPECT_TRUE(PrintReport(report.Prepared(), printing::PdfPrinterName()));
    // The proposed name comes from the template's title "Рахунки", not from the file name
    // "рахунки.frf" or the heading printed on the page.
    EXPECT_TRUE(proposed.endsWith(rt("Рахунки.pdf"))) << proposed.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("надруковано.pdf"))));
    // An empty path is how the chooser reports that the user cancelled.
    printing::SetPdfTargetChooser([](const QString&) { return QString(); });
    EXPECT_FALSE(PrintReport(report.Prepared(), printing::PdfPrinterName())) << "a cancelled choice prints nothing";
    printing::SetPdfTargetChooser({});
}

TEST_F(ReportRun, PreviewShowsFindsAndSaves)
{
    for (int i = 0; i < 120; ++i)
        detail.rows << QVariantMap{{rt("Рахунок"), 3}, {rt("Товар"), rt("Рядок %1").arg(i)}, {rt("Сума"), 1.0}};
    report.PrepareReport();
    // Supplies a known printer list while the form is being built, so the combo box does not
    // depend on the machine's own printers. It is cleared right after the form is constructed.
    printing::SetPrinterSource([] { return printing::PrinterList{{rt("Офіс"), printing::PdfPrinterName()}, rt("Офіс")}; });
    TfrPreviewForm preview(report);
    printing::SetPrinterSource({});
    EXPECT_EQ(preview.PageCount(), report.Prepared().pages.size());
    EXPECT_EQ(preview.PrinterCombo()->currentText(), rt("Офіс"));
    EXPECT_FALSE(preview.DesignAction->isVisible());
    // "По ширині" fits the page to the window the user sees, not to the one first made.
    EXPECT_EQ(preview.Zoom(), 0);
    preview.show();
    preview.resize(1200, 800);
    // The layout must run before widths are read; without it the canvas would still have the size
    // from before the resize.
    QCoreApplication::processEvents();
    // The scroll area and the canvas are found by object name, so renaming them in the form breaks
    // this test.
    auto* scroll = preview.findChild<QScrollArea*>(QStringLiteral("PreviewScroll"));
    auto* canvas = preview.findChild<QWidget*>(QStringLiteral("PreviewCanvas"));
    ASSERT_TRUE(scroll && canvas);
    EXPECT_GE(canvas->width(), scroll->viewport()->width() - 20) << canvas->width() << " in " << scroll->viewport()->width();
    preview.resize(800, 600);
    // The added rows are numbered 0 to 119, so this is the last of them and must lie on the last
    // page, which the search has to bring up.
    EXPECT_TRUE(preview.FindText(rt("Рядок 119")));
    EXPECT_EQ(preview.CurrentPage(), preview.PageCount() - 1);
    EXPECT_FALSE(preview.FindText(rt("немає такого")));
    testsupport::TempDir dir;
    // Replaces the save dialog for all previews and refers to the local directory, so it is
    // cleared as soon as the action has run.
    TfrPreviewForm::SetSaveFileAsker([&](QWidget*, const QString&) { return dir.filePath(QStringLiteral("з_перегляду.txt")); });
    preview.SaveAction->trigger();
    TfrPreviewForm::SetSaveFileAsker({});
    QFile saved(dir.filePath(QStringLiteral("з_перегляду.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(rt("Рядок 119")));
}

TEST_F(ReportRun, PreviewOpensFittedToItsWidth)
{
    report.PrepareReport();
    // Shown as the print entry shows it: at the size it was made with, never resized afterwards.
    TfrPreviewForm preview(report);
    preview.show();
    QCoreApplication::processEvents();
    auto* scroll = preview.findChild<QScrollArea*>(QStringLiteral("PreviewScroll"));
    auto* canvas = preview.findChild<QWidget*>(QStringLiteral("PreviewCanvas"));
    ASSERT_TRUE(scroll && canvas);
    EXPECT_EQ(preview.Zoom(), 0);
    // The lower bound allows 40 pixels of border around the page, while the upper one keeps a
    // horizontal scroll bar from being needed.
    EXPECT_GE(canvas->width(), scroll->viewport()->width() - 40) << canvas->width() << " in " << scroll->viewport()->width();
    EXPECT_LE(canvas->width(), scroll->viewport()->width()) << "no sideways scrolling at the width of the window";
}

TEST_F(ReportRun, TheDesignerEditsACopyAndSavesItBack)
{
    // The written form of the template serves as a snapshot: if it is equal afterwards, the
    // cancelled edit did not reach the report.
    const QByteArray before = report.SaveToBytes();
    {
        // The scope destroys the cancelled designer before another is opened on the same report.
        TfrDesignerForm designer(report);
        // Entries without a leading space are headings and those with one belong to the heading
        // before them, so four strings give two top-level items.
        designer.SetVariableList({rt("ПД: Поля документів"), rt(" _СчетНомер_"), rt("ПД: Функції"), rt(" СуммаСловамиУкр(*)")});
        ASSERT_EQ(designer.VariableTree()->topLevelItemCount(), 2);
        // The arguments are page and band: band 3 is the master data band, which receives the
        // memo.
        designer.Select(0, 3);
        designer.AddMemo(rt("Номер: "));
        // A variable goes in at the cursor, which therefore has to stand behind the text already
        // there.
        designer.findChild<QPlainTextEdit*>(QStringLiteral("MemoTextEdit"))->moveCursor(QTextCursor::End);
        designer.InsertVariable(rt(" _СчетНомер_"));
        designer.InsertVariable(rt(" СуммаСловамиУкр(*)"));
        // Insertion drops the leading space, adds the brackets and turns the placeholder (*) into
        // empty parentheses ready for an argument.
        EXPECT_EQ(designer.Edited().pages[0].bands[3].objects.last().text, rt("Номер: [_СчетНомер_][СуммаСловамиУкр()]"));
        designer.reject();
    }
    EXPECT_EQ(report.SaveToBytes(), before) << "a cancelled design changes nothing";
    TfrDesignerForm designer(report);
    // The page footer, band 9, is selected before adding, and the new summary is later expected as
    // the last band. AddBand has to select the new band, because the memo added next belongs in
    // it.
    designer.Select(0, 9);
    designer.AddBand(BandType::ReportSummary);
    designer.AddMemo(rt("Підписи"));
    // Band 0 is the page header; deleting it moves the report title to index 0.
    designer.Select(0, 0);
    designer.DeleteSelected();
    designer.Save();
    EXPECT_EQ(designer.result(), QDialog::Accepted);
    const Template& saved = report.Tpl();
    // Ten bands, one added and one deleted, make ten again, so the first and last bands are
    // checked to prove that both edits were saved.
    ASSERT_EQ(saved.pages[0].bands.size(), 10);
    EXPECT_EQ(saved.pages[0].bands[0].type, BandType::ReportTitle);
    EXPECT_EQ(saved.pages[0].bands.last().objects.value(0).text, rt("Підписи"));
}
