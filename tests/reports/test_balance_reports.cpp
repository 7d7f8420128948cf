// The balance, expense, stands and VIP reports of "Звіти та реєстр" over a real database
// with the program's clock held on 15.03.2024: the workbooks are read back by openpyxl and,
// where the sheet's formulas matter, recomputed by a headless LibreOffice.
#include "ReportsWindowFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "reports/print/ListShablonReportForm.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportsForm.h"
#include "support/BalloonFit.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <gtest/gtest.h>

using testsupport::ReportsWindowTest;
using testsupport::XlsxReadBack;

namespace {

// Cyrillic captions reach the tests as UTF-8 bytes, so they have to be decoded as UTF-8.
// QString::fromLatin1, used below for table and widget names in plain ASCII, would turn each
// Cyrillic letter into two wrong characters.
QString bt(const char* text) { return QString::fromUtf8(text); }

// Gives midnight of the day as a QDateTime, the same form the insert helpers below build from
// their QDate arguments, so fixed and passed dates are stored alike.
QDateTime btDay(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Builds a cell address from a column and row that both count from 1, column first. The other
// helpers and the tests keep that argument order.
QString btRef(int column, int row)
{
    // Column letters have no zero digit, so 1 is subtracted before both the remainder and the
    // division. Column 28 gives 27 % 26 = 1, "B", then n = 27 / 26 = 1, "A", hence "AB"; column 26
    // gives "Z" and stops because 25 / 26 is 0. Column 0 would give no letters at all.
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters + QString::number(row);
}

// The workbook under a name the reader takes, read back.
struct BalanceBook {
    // Copies the workbook beside itself under a fixed name and opens the copy, leaving the
    // report's own file untouched. A failed copy is recorded as a test failure, but construction
    // goes on to the reader.
    explicit BalanceBook(const QString& file)
    {
        copy = QFileInfo(file).absolutePath() + QStringLiteral("/read-back-balance.xlsx");
        // QFile::copy refuses to overwrite an existing file, so a copy left by an earlier
        // BalanceBook in the same folder has to go first.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(file, copy)) << file.toStdString();
        book = std::make_unique<XlsxReadBack>(copy);
    }
    // The copy lasts as long as this object. Removing it keeps the folder from holding a second
    // workbook next to the report.
    ~BalanceBook() { QFile::remove(copy); }
    // Sheets count from 1 like rows and columns, and the first is the default; sheet 2 is read for
    // the totals of the category layout. A formula cell gives its formula text, starting with "=",
    // not its result.
    QString text(int column, int row, int sheet = 1) const { return book->text(sheet, btRef(column, row)); }
    // Gives the reader's JSON description of one cell. The tests take from it the value type under
    // "t" ("d" for a date, "s" for text), the number format under "fmt", and figures under "v" and
    // "c".
    QJsonObject cell(int column, int row, int sheet = 1) const { return book->cell(sheet, btRef(column, row)); }
    // The first row whose column holds the text; 0 when none.
    int rowOf(int column, const QString& text, int sheet = 1) const
    {
        // The comparison is for the whole text, so "ВСЬОГО" doesn't match the caption "ВСЬОГО:
        // ДОГ". The scan starts at the caption row; that is why the tests ask for a result greater
        // than 1: 0 means not found and 1 means a caption.
        const int rows = book->sheet(sheet)[QStringLiteral("maxRow")].toInt();
        for (int r = 1; r <= rows; ++r)
            if (this->text(column, r, sheet) == text) return r;
        return 0;
    }
    // Reads a row up to the last used column of the sheet and drops the blank cells at its end,
    // but keeps those between filled ones. A row of "700", "", "700", "" comes back as three
    // cells, so the expected lists below leave out trailing blanks and spell out inner ones.
    QStringList row(int r, int sheet = 1) const
    {
        QStringList cells;
        const int columns = book->sheet(sheet)[QStringLiteral("maxColumn")].toInt();
        for (int c = 1; c <= columns; ++c) cells << text(c, r, sheet);
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        return cells;
    }
    // The sheet's column properties are keyed by letters alone, so the row digit is cut from the
    // address: column 28 becomes "AB1", then "AB". A column with no entry yields an empty object
    // and so counts as shown. Looks at the first sheet.
    bool hidden(int column) const
    {
        return book->sheet(1)[QStringLiteral("cols")].toObject()[btRef(column, 1).remove(QRegularExpression(
                                                                     QStringLiteral("\\d")))]
            .toObject()[QStringLiteral("hidden")]
            .toBool();
    }
    // Full path of the copy, kept so that the destructor can remove it.
    QString copy;
    // Reader over the copy, owned here; it is created after the copy exists, which is why it is a
    // pointer and not a directly built member.
    std::unique_ptr<XlsxReadBack> book;
};

// The values of the first sheet as LibreOffice computes them, as CSV rows; with a new date
// in cell L1 first when one is given.
QList<QStringList> btRecomputed(const QString& file, const QDate& captionDate = QDate())
{
    // The book to convert and the resulting CSV are both written in this folder, so the report
    // file that was passed in isn't changed, not even when a new caption date is asked for.
    testsupport::TempDir dir;
    QString source = dir.filePath(QStringLiteral("book.xlsx"));
    if (captionDate.isValid()) {
        // The date is changed through openpyxl and not by running the report again, so the
        // formulas stay exactly as the program wrote them. openpyxl saves formulas without cached
        // results, which leaves LibreOffice to calculate them when it loads the book.
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral("-c"),
                 QStringLiteral("import sys, datetime, openpyxl\n"
                                "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                "wb.worksheets[0]['L1'].value = datetime.datetime(%1, %2, %3)\n"
                                "wb.save(sys.argv[2])\n")
                     .arg(captionDate.year())
                     .arg(captionDate.month())
                     .arg(captionDate.day()),
                 file, source});
        // Starting Python and loading openpyxl may take a while, so the limit is 60 s instead of
        // the 30 s Qt waits by default. A failure is recorded without stopping the function; the
        // tests then guard their indexing with a check on the number of rows.
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    } else {
        EXPECT_TRUE(QFile::copy(file, source));
    }
    // In the filter options 59 and 34 are the codes of the semicolon and the double quote, and 76
    // selects UTF-8. They must agree with the split, the quote removal and the decoding below; a
    // change here needs the same change there.
    const QStringList out =
        testsupport::ConvertWithOffice({source}, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                                       dir.path());
    QList<QStringList> rows;
    // No output file, or one that can't be opened, gives an empty list and no failure of its own.
    // Callers therefore compare size() with the row they need before they index.
    if (out.isEmpty()) return rows;
    QFile csv(out[0]);
    if (!csv.open(QIODevice::ReadOnly)) return rows;
    // Blank lines are kept, so sheet row r is element r - 1 of the result. The split knows nothing
    // of quoting: a sheet given to this function must have no line break or semicolon inside a
    // cell, or later rows or columns would shift.
    for (const QString& line : QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'))) {
        // Values are the formatted text of the cells, not raw numbers: 1200 arrives as "1,200.00".
        // Columns count from 0 here, so column L, the twelfth, is value(11).
        QStringList cells = line.trimmed().split(QLatin1Char(';'));
        for (QString& c : cells) c.remove(QLatin1Char('"'));
        rows << cells;
    }
    return rows;
}

} // namespace

// Writes documents straight into the tables, links them through TBL_SLAVE and then drives the real
// report window. A test usually adds its rows first, opens window(), picks the subordinate kind
// with slave(), optionally a layout with choose(), calls run() and reads the workbook with
// BalanceBook. The rows must exist before run(), because that is when the report is built.
class BalanceReports : public ReportsWindowTest {
protected:
    // Runs before each test, after the base fixture's own preparation. Firms 801 and 802 are the
    // counterparties the documents below refer to by key, and the tests find their rows by these
    // two names.
    void SetUp() override
    {
        ReportsWindowTest::SetUp();
        addFirm(801, bt("Замовник А"));
        addFirm(802, bt("Замовник Б"));
    }

    void insert(const QString& table, const QVariantMap& row)
    {
        // QVariantMap returns keys() and values() in the same key order, so each column is paired
        // with its own value however the caller lists them. The insert runs inside RunWrite, as
        // does the one direct UPDATE in this file.
        td1->RunWrite([&] { td1->InsertRecord(table, row.keys(), row.values(), false); });
    }
    void link(const char* master, int masterId, const char* slave, int slaveId)
    {
        // One row makes the slave document subordinate to the master. Direction matters: a payment
        // hangs under the document it pays, as in link("DOG", 1, "VYPISKA", 11), and a chain such
        // as contract, invoice, entry needs one row for each step.
        insert(QStringLiteral("TBL_SLAVE"), {{QStringLiteral("TS_MASTER_TABLE"), QString::fromLatin1(master)},
                                             {QStringLiteral("TS_MASTER_ID"), masterId},
                                             {QStringLiteral("TS_SLAVE_TABLE"), QString::fromLatin1(slave)},
                                             {QStringLiteral("TS_SLAVE_ID"), slaveId}});
    }
    void addContract(int key, int firm, const QString& number, double total, double sum1, const QDate& date1,
                     double sum2, const QDate& date2, int isOffer = 0, int importance = 100, int myFirm = 101)
    {
        // A contract is paid in two stages, sum1 due on date1 and sum2 due on date2. Nothing
        // checks that the stages add up to total, so the caller has to choose them so. The
        // document date is fixed at 1 March, inside the quarter window() sets; flags hold -1 for
        // true, so isOffer is passed as 0 or -1.
        insert(QStringLiteral("DOG"),
               {{"D_KEY_ID", key},           {"D_F_ID", firm},        {"D_MF_ID", myFirm},
                {"D_MF_ACC_ID", 601},        {"D_NUMBER", number},     {"D_DDATE", btDay(2024, 3, 1)},
                {"D_TOTAL", total},          {"D_SUM1", sum1},         {"D_DATE1", QDateTime(date1, QTime(0, 0))},
                {"D_SUM2", sum2},            {"D_DATE2", QDateTime(date2, QTime(0, 0))},
                {"D_ACTIVE", -1},            {"D_IS_OFFER", isOffer},  {"D_IMPORTANCE", importance},
                {"D_TOTAL_PAID", 0}});
    }
    void addInvoice(int key, int firm, const QString& number, double total, const QDate& due)
    {
        // Unlike a contract, an invoice carries one due date, S_DATE_EX, and no stage sums. Its
        // document date is fixed at 2 March and its own firm at 101, so it falls within what
        // window() selects by default.
        insert(QStringLiteral("SCHET"), {{"S_KEY_ID", key},      {"S_F_ID", firm},     {"S_MF_ID", 101},
                                         {"S_MF_ACC_ID", 601},   {"S_NUMBER", number}, {"S_DDATE", btDay(2024, 3, 2)},
                                         {"S_TOTAL", total},     {"S_DATE_EX", QDateTime(due, QTime(0, 0))},
                                         {"S_ACTIVE", -1},       {"S_IS_OFFER", 0},    {"S_IMPORTANCE", 100}});
    }
    void addEntry(int key, int firm, const QDate& date, double total, double rate = 1)
    {
        // The number is derived from the key: entry 11 is "В11". The detail tests look entries up
        // by that text. The rate defaults to 1, which leaves the amount as it is when a report
        // converts it; one test passes 0 to check that such an entry is left out.
        insert(QStringLiteral("VYPISKA"), {{"V_KEY_ID", key},
                                           {"V_F_ID", firm},
                                           {"V_MF_ID", 101},
                                           {"V_NUMBER", QStringLiteral("В%1").arg(key)},
                                           {"V_DDATE", QDateTime(date, QTime(0, 0))},
                                           {"V_TOTAL", total},
                                           {"V_KURS", rate},
                                           {"V_ACTIVE", -1}});
    }
    void addOffer(int key, int importance, int active = -1, int deleted = 0, int isTemplate = 0)
    {
        // The defaults describe an offer that counts: active, not deleted, not a model. Tests
        // switch one flag at a time to make one that must be ignored. The importance is a
        // percentage, 50 becoming the weight 0.5 in the payment layout.
        insert(QStringLiteral("OFFER"), {{"OF_KEY_ID", key},     {"OF_MF_ID", 101},        {"OF_NUMBER", QStringLiteral("П%1").arg(key)},
                                         {"OF_IMPORTANCE", importance}, {"OF_ACTIVE", active}, {"OF_IS_DELETED", deleted},
                                         {"OF_IS_TEMPLATE", isTemplate}, {"OF_DDATE", btDay(2024, 2, 1)}});
    }
    // An order item of the document in euros, of category key cat (0: none).
    void addOrder(const char* table, int doc, int key, double total, double number1, int cat = 0)
    {
        // An order item takes two rows that share one key: the document line in DOC_TOVAR, marked
        // as an order, and the ZAKAZ row whose master is that line. Keys must therefore be unique
        // across contracts and invoices alike, since the lines of both go into the same tables.
        QVariantMap line{{"TT_KEY_ID", key}, {"TT_DOC_TABLE", QString::fromLatin1(table)}, {"TT_DOC_ID", doc},
                         {"TT_IS_ZAKAZ", -1}, {"TT_SNAME", QStringLiteral("Замовлення")}, {"TT_NUMBER", 1}};
        // Without a category the column is left out of the insert, so it stays unset instead of
        // holding a key 0 that no category has.
        if (cat) line.insert(QStringLiteral("TT_CAT_ID"), cat);
        insert(QStringLiteral("DOC_TOVAR"), line);
        // The amount is in euros and number1 is the quantity of the first group, "Площа". That
        // group name comes back as a column caption in the order and category layouts, so a
        // changed text here changes the captions the tests expect.
        insert(QStringLiteral("ZAKAZ"), {{"Z_KEY_ID", key},
                                         {"Z_MASTER_TABLE", QStringLiteral("DOC_TOVAR")},
                                         {"Z_MASTER_ID", key},
                                         {"Z_TOTAL", total},
                                         {"Z_CURRENCY", QStringLiteral("EUR")},
                                         {"Z_SNAME", QStringLiteral("Стенд")},
                                         {"Z_TOVAR1_NUMBER", number1},
                                         {"Z_TOVAR1_GRP_NAME", QStringLiteral("Площа")},
                                         {"Z_TOVAR1_DISCOUNT", 0}});
    }
    void addCategory(int key, const QStringList& levels)
    {
        QVariantMap row{{"TC_KEY_ID", key}, {"TC_PERIOD_ID", 1}, {"TC_SNAME", levels.join(u'/')}};
        // The place in the list decides the level, and an empty string leaves its level unset.
        // {"Виставка", "Зала", "", "Ряд"} fills TC_GRP1, TC_GRP2 and TC_GRP4, which is how a gap
        // between levels is made.
        for (int i = 0; i < levels.size(); ++i)
            if (!levels[i].isEmpty()) row.insert(QStringLiteral("TC_GRP%1").arg(i + 1), levels[i]);
        insert(QStringLiteral("TOVAR_CAT"), row);
    }

    // The window on a tab of the balance family with own firm 101 and the first quarter.
    std::unique_ptr<TReportsForm> window(const char* sheet, const QString& ownFirms = QStringLiteral("101"))
    {
        // The own firms go in through the settings of a saved report, as the window would read
        // them back, so "101,102" selects both. The tab and the period are set afterwards on the
        // open window.
        auto form = openWindow(addReport(bt("Баланс"), reportType(bt("Інші")),
                                         QStringLiteral("DocListGridForm=") + ownFirms +
                                             QStringLiteral("\r\nRIPeriodId=1\r\n")));
        form->ShowReportFamily(QString::fromLatin1(sheet));
        // The quarter runs to 31 March although the program's clock stands at 15 March, so a
        // document dated after "today" is still within the period.
        form->Date1Edit()->setText(QStringLiteral("01.01.2024"));
        form->Date2Edit()->setText(QStringLiteral("31.03.2024"));
        return form;
    }
    static void choose(TReportsForm& form, const char* group, int index)
    {
        // A missing group ends this helper but not the test, because ASSERT returns from the
        // function it stands in. The null check still keeps the two calls below from running on
        // nothing.
        auto* g = form.findChild<reports::TRadioGroup*>(QString::fromLatin1(group));
        ASSERT_NE(g, nullptr) << group;
        g->SetItemIndex(index);
        // Clicked is emitted explicitly as a user's click would do, so whatever the window
        // attaches to a choice also takes place and not just the change of the index.
        Q_EMIT g->Clicked(index);
    }
    static void slave(TReportsForm& form, const char* table)
    {
        // The box lists captions, not table names, so the table is first translated by the same
        // function the program uses. The test then doesn't depend on the wording of the caption.
        const int at = form.SlaveDocCB()->findText(core::TableCaption(QString::fromLatin1(table)));
        ASSERT_GE(at, 0) << table;
        form.SlaveDocCB()->setCurrentIndex(at);
    }
    // Runs the tab's report; the one workbook it made, kept for the test output.
    QString run(TReportsForm& form, const char* sheet, const QString& caseName = QString())
    {
        // Counting the opened files before and after lets one test run several reports in a row. A
        // run is good when it shows no message and adds exactly one workbook; tests that expect a
        // message trigger the action themselves instead of calling this.
        const int before = int(folder->opened.size());
        form.FamilyAction(QString::fromLatin1(sheet))->trigger();
        EXPECT_EQ(messages->texts(), QStringList());
        // An empty name is returned when the count is wrong, so each caller asserts on it before
        // reading the file. Without this check, last() could give the workbook of an earlier run.
        if (folder->opened.size() != before + 1) {
            ADD_FAILURE() << "no workbook";
            return {};
        }
        keep(folder->opened.last(), caseName);
        return folder->opened.last();
    }
};

// Layout 1: the paid and remaining totals and the overdue column, whose caption is today as
// a date; the formula counts each stage due by that date, less what was paid, never below 0.
TEST_F(BalanceReports, TheMainBalanceShowsTheOverdueAmountByTheDateInItsCaption)
{
    // With today at 15 March the first stage of 1000 is due and the second of 500, due on the
    // 16th, is not. The dates lie one day on either side of today, so an error of one day in the
    // comparison changes the result.
    addContract(1, 801, QStringLiteral("Д-1"), 1500, 1000, QDate(2024, 3, 14), 500, QDate(2024, 3, 16));
    // The other own firm's rows come after a subtotal.
    addContract(2, 802, QStringLiteral("Д-2"), 1500, 1000, QDate(2024, 3, 14), 500, QDate(2024, 3, 16), 0, 100, 102);
    // 300 paid leaves the first contract 1000 - 300 = 700 overdue. 1200 paid covers more than the
    // second contract's due stage, and 1000 - 1200 = -200 has to be shown as 0.
    addEntry(11, 801, QDate(2024, 3, 10), 300);
    addEntry(12, 802, QDate(2024, 3, 10), 1200);
    link("DOG", 1, "VYPISKA", 11);
    link("DOG", 2, "VYPISKA", 12);
    auto form = window("TSDogSlave", QStringLiteral("101,102"));
    slave(*form, "VYPISKA");
    const QString file = run(*form, "TSDogSlave");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(QFileInfo(file).fileName(), bt("_Док_ДОГ-ВИП_15-03-24.xlsx"));
    BalanceBook b(file);
    // The twelfth caption is compared with itself because it isn't a fixed word but today's date;
    // its type and value are checked separately right after.
    EXPECT_EQ(b.row(1).mid(0, 12),
              (QStringList{bt("НАША ФІРМА"), bt("ФІРМА"), bt("НОМЕР ДОГ"), bt("ДАТА ДОГ"), bt("ВСЬОГО ДОГ"), bt("СУМА1"),
                           bt("ТЕРМІН1"), bt("СУМА2"), bt("ТЕРМІН2"), bt("ВСЬОГО: ВИП"), bt("РІЗНИЦЯ"), b.text(12, 1)}));
    EXPECT_EQ(b.cell(12, 1)[QStringLiteral("t")].toString(), QStringLiteral("d")) << "the caption is a date";
    EXPECT_TRUE(b.text(12, 1).startsWith(QStringLiteral("2024-03-15"))) << b.text(12, 1).toStdString();
    const int r = b.rowOf(3, bt("Д-1"));
    ASSERT_GT(r, 1);
    EXPECT_EQ(b.text(10, r), QStringLiteral("300"));
    EXPECT_EQ(b.text(11, r), QStringLiteral("1200"));
    EXPECT_EQ(b.text(12, r), QStringLiteral("=MAX(IF(G%1<=$L$1,F%1,0)+IF(I%1<=$L$1,H%1,0)-J%1,0)").arg(r));
    const int r2 = b.rowOf(3, bt("Д-2"));
    // At least one row, the first own firm's subtotal, must stand between the two contracts.
    // Without it the next check would not show that references survive the shift.
    ASSERT_GT(r2, r + 1);
    EXPECT_EQ(b.text(12, r2), QStringLiteral("=MAX(IF(G%1<=$L$1,F%1,0)+IF(I%1<=$L$1,H%1,0)-J%1,0)").arg(r2))
        << "a row moved below a subtotal keeps its own references";

    const QList<QStringList> today = btRecomputed(file);
    // Covers the indexing below: r2 is the largest row used, and the elements read are r - 1, r
    // and r2 - 1.
    ASSERT_GT(today.size(), r2);
    EXPECT_EQ(today[r - 1].value(11), QStringLiteral("700.00"));
    EXPECT_EQ(today[r2 - 1].value(11), QStringLiteral("0.00"));
    // Element r is sheet row r + 1, the subtotal directly under the only contract of own firm 101,
    // so it must equal that contract's 700.
    EXPECT_EQ(today[r].value(11), QStringLiteral("700.00")) << "the own firm's subtotal computes what it sums";
    // With the date in L1 moved by one day both stages are due: 1000 + 500 - 300 = 1200. The
    // workbook is otherwise the same, which shows that the column follows the date in the cell and
    // not one fixed when the report was made.
    const QList<QStringList> later = btRecomputed(file, QDate(2024, 3, 16));
    ASSERT_GT(later.size(), r2);
    EXPECT_EQ(later[r - 1].value(11), QStringLiteral("1,200.00"));
}

// An invoice is due once: past its date its whole total is overdue, not twice its total.
TEST_F(BalanceReports, AnOverdueInvoiceCountsItsTotalOnce)
{
    // Due on 14 March, a day before today, and with no payment linked, so the whole 1000 is
    // overdue.
    addInvoice(21, 801, QStringLiteral("Р-1"), 1000, QDate(2024, 3, 14));
    auto form = window("TSSchetSlave");
    slave(*form, "VYPISKA");
    const QString file = run(*form, "TSSchetSlave");
    ASSERT_FALSE(file.isEmpty());
    BalanceBook b(file);
    const int r = b.rowOf(3, bt("Р-1"));
    ASSERT_GT(r, 1);
    // Column 8 is the second stage's sum. An invoice has a single due date, so the sum must be 0;
    // were the total repeated here, the overdue formula would add it twice and give 2000.
    EXPECT_EQ(b.text(8, r), QStringLiteral("0"));
    const QList<QStringList> values = btRecomputed(file);
    ASSERT_GT(values.size(), r);
    EXPECT_EQ(values[r - 1].value(11), QStringLiteral("1,000.00"));
}

// The invoice balance without a template: every column is captioned, the overdue column by
// today as a date, the dates of the rows are dates, and no column is the program's own key;
// an additional field is captioned by the name it is chosen by in the tab's list.
TEST_F(BalanceReports, EveryColumnOfTheInvoiceBalanceIsCaptionedAndNoKeyIsShown)
{
    // One invoice with one payment gives a row in which the stage dates, the paid total of 300 and
    // the difference of 1000 - 300 = 700 can all be checked.
    addInvoice(21, 801, QStringLiteral("Р-1"), 1000, QDate(2024, 3, 14));
    addEntry(11, 801, QDate(2024, 3, 10), 300);
    link("SCHET", 21, "VYPISKA", 11);
    auto form = window("TSSchetSlave");
    slave(*form, "VYPISKA");
    const QString file = run(*form, "TSSchetSlave");
    ASSERT_FALSE(file.isEmpty());
    testsupport::KeepTestOutput(file, QStringLiteral("reports/balance_no_template.xlsx"));
    BalanceBook b(file);
    const QStringList captions = b.row(1);
    EXPECT_EQ(captions.mid(0, 11),
              (QStringList{bt("НАША ФІРМА"), bt("ФІРМА"), bt("НОМЕР РАХ"), bt("ДАТА РАХ"), bt("ВСЬОГО РАХ"), bt("СУМА1"),
                           bt("ТЕРМІН"), bt("СУМА2"), bt("ТЕРМІН2"), bt("ВСЬОГО: ВИП"), bt("РІЗНИЦЯ")}));
    ASSERT_EQ(captions.size(), 12) << captions.join(u'|').toStdString();
    // b.row() drops blank cells at the end, so a column without a caption but with values would
    // pass the size check above. maxColumn counts such a column too.
    EXPECT_EQ(b.book->sheet(1)[QStringLiteral("maxColumn")].toInt(), 12) << "no column after the overdue one";
    const QJsonObject today = b.cell(12, 1);
    EXPECT_EQ(today[QStringLiteral("t")].toString(), QStringLiteral("d"));
    EXPECT_TRUE(b.text(12, 1).startsWith(QStringLiteral("2024-03-15"))) << b.text(12, 1).toStdString();
    EXPECT_EQ(today[QStringLiteral("fmt")].toString(), QStringLiteral("dd.mm.yy")) << "shown as a date, not a number";
    for (const QString& c : captions) EXPECT_FALSE(c.contains(QStringLiteral("KEY_ID"))) << c.toStdString();
    const int r = b.rowOf(3, bt("Р-1"));
    ASSERT_GT(r, 1);
    // Column 4 is the invoice's date, 7 and 9 are the dates of the two stages. Both type and
    // format are checked, since a date kept as text would look right but neither sort nor compare
    // with the caption date.
    for (const int column : {4, 7, 9}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(b.cell(column, r)[QStringLiteral("t")].toString(), QStringLiteral("d"));
        EXPECT_EQ(b.cell(column, r)[QStringLiteral("fmt")].toString(), QStringLiteral("dd.mm.yy"));
    }
    EXPECT_EQ(b.text(10, r), QStringLiteral("300"));
    EXPECT_EQ(b.text(11, r), QStringLiteral("700"));
    // The labels under the table stay as they are.
    EXPECT_GT(b.rowOf(1, QStringLiteral("ВСЬОГО")), r);
    EXPECT_GT(b.rowOf(1, QStringLiteral("Період: 01.01.2024 - 31.03.2024")), r);
    EXPECT_GT(b.rowOf(1, QStringLiteral("Кількість записів: 1")), r);

    // The waybill tab names its stages alike and shows no key either.
    addWaybill(801, 101, QDate(2024, 3, 5), 400);
    // A second window is opened while the first stays in use; form is needed again for the
    // additional fields below.
    auto waybills = window("TSRashodSlave");
    slave(*waybills, "VYPISKA");
    const QString waybillFile = run(*waybills, "TSRashodSlave", QStringLiteral("waybills"));
    ASSERT_FALSE(waybillFile.isEmpty());
    BalanceBook wb(waybillFile);
    EXPECT_EQ(wb.row(1).mid(0, 11),
              (QStringList{bt("НАША ФІРМА"), bt("ФІРМА"), bt("НОМЕР ВИД"), bt("ДАТА ВИД"), bt("ВСЬОГО ВИД"), bt("СУМА1"),
                           bt("ТЕРМІН"), bt("СУМА2"), bt("ТЕРМІН2"), bt("ВСЬОГО: ВИП"), bt("РІЗНИЦЯ")}));
    EXPECT_EQ(wb.book->sheet(1)[QStringLiteral("maxColumn")].toInt(), 12);

    // A chosen additional field: headed with the program's words for its column (never the
    // placeholder it is chosen by), its values as they are.
    struct Extra {
        const char* variable;
        const char* caption;
        const char* value;
        const char* type;
    };
    // The expected type differs on purpose: the number must stay text, "s", and the expiry date a
    // real date, "d". The date's caption is its placeholder without the underscores, while the
    // number has a caption in words.
    for (const Extra& e : {Extra{"_СчетНомер_", "Рахунки: номер", "Р-1", "s"},
                           Extra{"_СчетДатаИстекания_", "СчетДатаИстекания", "2024-03-14", "d"}}) {
        SCOPED_TRACE(e.variable);
        auto* extra = form->findChild<QComboBox*>(QStringLiteral("SchetSlaveAddFieldCB"));
        ASSERT_NE(extra, nullptr);
        const int at = extra->findText(bt(e.variable));
        ASSERT_GE(at, 0);
        // The same window is reused, so the second choice replaces the first in the box and the
        // additional field again lands in column 13, right after the overdue one.
        extra->setCurrentIndex(at);
        const QString withExtra = run(*form, "TSSchetSlave", QString::fromUtf8(e.variable));
        ASSERT_FALSE(withExtra.isEmpty());
        BalanceBook eb(withExtra);
        EXPECT_EQ(eb.text(13, 1), bt(e.caption));
        const int er = eb.rowOf(3, bt("Р-1"));
        ASSERT_GT(er, 1);
        // Compared by its beginning because a date cell's text may go on after the day;
        // "2024-03-14" is enough to identify it.
        EXPECT_TRUE(eb.text(13, er).startsWith(bt(e.value))) << eb.text(13, er).toStdString();
        EXPECT_EQ(eb.cell(13, er)[QStringLiteral("t")].toString(), QString::fromLatin1(e.type));
    }
}

// A report no program opens is still written: the user is told the file, its folder, why it
// did not open, and that the program's temporary folder is emptied when the program ends.
TEST_F(BalanceReports, AReportNoProgramOpensNamesItsFileAndFolder)
{
    addInvoice(21, 801, QStringLiteral("Р-1"), 1000, QDate(2024, 3, 14));
    auto form = window("TSSchetSlave");
    slave(*form, "VYPISKA");
    folder->openResult = false;
    // Triggered directly, because run() treats any message as a failure and here the message is
    // the expected result.
    form->FamilyAction(QStringLiteral("TSSchetSlave"))->trigger();
    ASSERT_EQ(folder->opened.size(), 1);
    const QFileInfo file(folder->opened.last());
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(messages->texts(),
              QStringList{bt("Файл «") + file.fileName() + bt("» записано у папку «") +
                          QDir::toNativeSeparators(file.absolutePath()) +
                          bt("», але відкрити його не вдалося:\r\nНевідома програма, що відкриває даний тип файлів\r\n"
                             "Ця папка тимчасова і буде очищена, коли програма завершить роботу: скопіюйте файл, щоб "
                             "зберегти його.")});
    // Canonical paths resolve symbolic links, so two spellings of the same temporary folder
    // compare as equal.
    EXPECT_EQ(QFileInfo(file.absolutePath()).canonicalFilePath(), QFileInfo(folder->programTemp()).canonicalFilePath());
    // Stops the test before texts()[0] is read if there is no message, or more than one.
    ASSERT_EQ(messages->texts().size(), 1);
    // An empty result means the text fits; otherwise the returned string describes the fault and
    // appears in the failure output.
    EXPECT_EQ(testsupport::ShownMessageFitFault(messages->texts()[0], core::mbOK, nullptr,
                                                QStringLiteral("reports/report_not_opened.png")),
              QString())
        << "the whole message is read in its balloon";
}

// A statement entry paying an invoice made from the contract counts for the contract only
// when links through other documents are followed.
TEST_F(BalanceReports, PaymentsThroughOtherDocumentsCountOnlyWithTheBoxOn)
{
    // The only way from the contract to the entry leads through invoice 21: there is a link from
    // contract to invoice and one from invoice to entry, but none from contract to entry. A direct
    // count must therefore find 0 and the wider one 400.
    addContract(1, 801, QStringLiteral("Д-1"), 1500, 1500, QDate(2024, 3, 14), 0, QDate(2024, 3, 14));
    addInvoice(21, 801, QStringLiteral("Р-1"), 1500, QDate(2024, 3, 14));
    addEntry(11, 801, QDate(2024, 3, 10), 400);
    link("DOG", 1, "SCHET", 21);
    link("SCHET", 21, "VYPISKA", 11);
    // Both passes read the same rows, and each opens a window of its own, so the check box is the
    // one thing that differs between them.
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through);
        auto form = window("TSDogSlave");
        slave(*form, "VYPISKA");
        form->findChild<QCheckBox*>(QStringLiteral("SlaveDocAllCB"))->setChecked(through);
        const QString file = run(*form, "TSDogSlave", through ? QStringLiteral("through") : QStringLiteral("direct"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        const int r = b.rowOf(3, bt("Д-1"));
        ASSERT_GT(r, 1);
        EXPECT_EQ(b.text(10, r), through ? QStringLiteral("400") : QStringLiteral("0"));
    }
}

// A statement entry of 1 200.00 made for two invoices at once (1 000.00 first, 500.00 then)
// pays each its part, as their debts count it: 1 000.00 the first and the 200.00 left the
// second, not 1 200.00 against each. The invoice balance and its detail, and the contracts'
// balance through their invoices, show those parts; an entry made for one document alone
// counts whole.
TEST_F(BalanceReports, APaymentMadeForTwoInvoicesCountsWithItsPartForEach)
{
    // The two contracts are reached through their invoices, and contract 2 is larger than its
    // invoice, 700 against 500. Its debt is therefore 700 - 200 = 500, while that of invoice 22 is
    // 500 - 200 = 300, so the two can't be mistaken for each other.
    addContract(1, 801, QStringLiteral("Д-1"), 1000, 1000, QDate(2024, 3, 20), 0, QDate(2024, 3, 20));
    addContract(2, 801, QStringLiteral("Д-2"), 700, 700, QDate(2024, 3, 20), 0, QDate(2024, 3, 20));
    addInvoice(21, 801, QStringLiteral("Р-1"), 1000, QDate(2024, 3, 20));
    addInvoice(22, 801, QStringLiteral("Р-2"), 500, QDate(2024, 3, 20));
    addInvoice(23, 802, QStringLiteral("Р-3"), 300, QDate(2024, 3, 20));
    link("DOG", 1, "SCHET", 21);
    link("DOG", 2, "SCHET", 22);
    addEntry(31, 801, QDate(2024, 3, 10), 1200);
    link("SCHET", 21, "VYPISKA", 31);
    link("SCHET", 22, "VYPISKA", 31);
    // An entry with one master only, and with kopecks: 300 - 120.55 = 179.45. It shows that the
    // splitting leaves a payment for a single document whole.
    addEntry(32, 802, QDate(2024, 3, 11), 120.55);
    link("SCHET", 23, "VYPISKA", 32);
    // A column name can't be a bound parameter, so it is put into the SQL text; the invoice key is
    // bound as :P1.
    const auto listed = [&](int key, const char* column) {
        return value(QStringLiteral("SELECT ") + QString::fromLatin1(column) + QStringLiteral(" FROM SCHET WHERE S_KEY_ID=:P1"),
                     {key})
            .toDouble();
    };
    // The invoices' own figures, by hand.
    ASSERT_EQ(listed(21, "S_TOTAL_PAID"), 1000.0);
    ASSERT_EQ(listed(22, "S_TOTAL_PAID"), 200.0);
    ASSERT_EQ(listed(22, "S_TOTAL_DEBT"), 300.0);
    ASSERT_EQ(listed(23, "S_TOTAL_DEBT"), 179.45);
    // type is the index in the tab's layout group: 0 for the general layout and 1 for the detailed
    // one. The contracts go with through = true, since their payments are reached by way of the
    // invoices.
    const struct {
        const char* sheet;
        int type;
        bool through;
        const char* caseName;
        // number, paid (or the entry's part), debt
        QList<std::tuple<const char*, const char*, const char*>> rows;
    } cases[] = {
        {"TSSchetSlave", 0, false, "invoices", {{"Р-1", "1000", "0"}, {"Р-2", "200", "300"}, {"Р-3", "120.55", "179.45"}}},
        {"TSSchetSlave", 1, false, "invoices-detail", {{"Р-1", "1000", "0"}, {"Р-2", "200", "300"}, {"Р-3", "120.55", "179.45"}}},
        {"TSDogSlave", 0, true, "contracts", {{"Д-1", "1000", "0"}, {"Д-2", "200", "500"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caseName);
        auto form = window(c.sheet);
        slave(*form, "VYPISKA");
        form->findChild<QCheckBox*>(QStringLiteral("SlaveDocAllCB"))->setChecked(c.through);
        // The group has a different name on each tab. std::string makes the comparison one of
        // text; two char pointers would be compared by address.
        choose(*form, c.sheet == std::string("TSDogSlave") ? "DogSlaveTypeRG" : "SchetSlaveTypeRG", c.type);
        const QString file = run(*form, c.sheet, QString::fromLatin1(c.caseName));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        // Layout 1: number in column 3, paid in 10, debt in 11; layout 3: number in 2, the
        // entry's part in 8, debt in 9.
        const int numberColumn = c.type == 0 ? 3 : 2, paidColumn = c.type == 0 ? 10 : 8, debtColumn = paidColumn + 1;
        double parts = 0;
        for (const auto& [number, paid, debt] : c.rows) {
            SCOPED_TRACE(number);
            const int r = b.rowOf(numberColumn, bt(number));
            // Above 1 means found below the captions. On failure the caption row is printed, which
            // shows at once whether the columns have moved.
            ASSERT_GT(r, 1) << b.row(1).join(u'|').toStdString();
            // Compared as text, so "120.55" also proves that no tail of binary fractions was
            // written to the cell.
            EXPECT_EQ(b.text(paidColumn, r), QString::fromLatin1(paid)) << b.row(r).join(u'|').toStdString();
            EXPECT_EQ(b.text(debtColumn, r), QString::fromLatin1(debt)) << b.row(r).join(u'|').toStdString();
            parts += QString::fromLatin1(paid).toDouble();
        }
        // The parts add up to what was paid: 1 200.00 and 120.55 (the contracts only the first).
        EXPECT_DOUBLE_EQ(parts, c.through ? 1200.0 : 1320.55);
    }
}

// Offer mode 0 lists contracts, 1 contracts and offers, 2 offers only; a contract flagged as
// an offer whose offer is deleted, inactive or a model is never listed.
TEST_F(BalanceReports, TheOfferModeChoosesContractsAndOffers)
{
    // A plain contract without the offer flag, to tell contracts apart from those that came from
    // an offer.
    addContract(1, 801, QStringLiteral("Д-звичайний"), 100, 100, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    const struct {
        int contract, offer, active, deleted, isTemplate;
        const char* number;
    } offers[] = {{2, 12, -1, 0, 0, "Д-пропозиція"},
                  {3, 13, -1, -1, 0, "Д-вилучена"},
                  {4, 14, 0, 0, 0, "Д-неактивна"},
                  {5, 15, -1, 0, -1, "Д-шаблон"}};
    for (const auto& o : offers) {
        addOffer(o.offer, 50, o.active, o.deleted, o.isTemplate);
        // The flag on the contract and the link from the offer are both set. The three unusable
        // ones therefore look like offer contracts in every respect except the state of their
        // offer.
        addContract(o.contract, 801, bt(o.number), 100, 100, QDate(2024, 3, 1), 0, QDate(2024, 3, 1), -1);
        link("OFFER", o.offer, "DOG", o.contract);
    }
    const struct {
        int mode;
        int numberColumn;
        // With offers included the contract number stands one column further right, in 4 instead
        // of 3. Looking in the wrong column would find nothing and make the list seem empty.
        QStringList listed;
    } cases[] = {{0, 3, {bt("Д-звичайний")}},
                 {1, 4, {bt("Д-звичайний"), bt("Д-пропозиція")}},
                 {2, 4, {bt("Д-пропозиція")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto form = window("TSDogSlave");
        slave(*form, "VYPISKA");
        choose(*form, "DogSlaveOfferRG", c.mode);
        const QString file = run(*form, "TSDogSlave", QStringLiteral("mode%1").arg(c.mode));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        QStringList listed;
        // The numbers are tried in a fixed order, so the comparison doesn't depend on how the
        // report sorts its rows.
        for (const char* n : {"Д-звичайний", "Д-пропозиція", "Д-вилучена", "Д-неактивна", "Д-шаблон"})
            if (b.rowOf(c.numberColumn, bt(n)) > 0) listed << bt(n);
        EXPECT_EQ(listed, c.listed);
    }
}

// Layout 3 lists each linked entry on its own row, the contract's own values on the first;
// layout 4 counts a counterparty's entries of the period whatever they are linked to.
TEST_F(BalanceReports, DetailRowsAndCounterpartyBalances)
{
    addContract(1, 801, QStringLiteral("Д-1"), 1000, 1000, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    addContract(2, 802, QStringLiteral("Д-2"), 700, 700, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    // The entries are dated k - 8, that is 3, 4 and 5 March, so their order by date and by key is
    // the same and the detail rows can be expected as В11, В12, В13.
    for (int k : {11, 12, 13}) {
        addEntry(k, 801, QDate(2024, 3, k - 8), 100);
        link("DOG", 1, "VYPISKA", k);
    }
    // This one separates the two layouts: it is missing from the contract's payments but belongs
    // to the same counterparty, so it must count in the balance by counterparty.
    addEntry(14, 801, QDate(2024, 3, 7), 50);   // linked to nothing
    {
        auto form = window("TSDogSlave");
        slave(*form, "VYPISKA");
        choose(*form, "DogSlaveTypeRG", 1);
        const QString file = run(*form, "TSDogSlave", QStringLiteral("detail"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        const int r = b.rowOf(2, bt("Д-1"));
        ASSERT_GT(r, 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b.text(6, r + i), QStringLiteral("В%1").arg(11 + i)) << i;
        // 1000 - 3 x 100 = 700. The unlinked 50 doesn't count here; if it did, the cell would hold
        // 650.
        EXPECT_EQ(b.text(9, r), QStringLiteral("700"));
        // On the further rows the contract's number, total and debt stay blank, so adding up those
        // columns counts the contract once and not three times.
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(b.text(2, r + i), QString()) << i;
            EXPECT_EQ(b.text(5, r + i), QString()) << i;
            EXPECT_EQ(b.text(9, r + i), QString()) << i;
        }
    }
    {
        auto form = window("TSDogSlave");
        slave(*form, "VYPISKA");
        choose(*form, "DogSlaveTypeRG", 2);
        const QString file = run(*form, "TSDogSlave", QStringLiteral("counterparties"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        EXPECT_EQ(b.row(1), (QStringList{bt("ФІРМА"), bt("ВСЬОГО: ДОГ"), bt("ВСЬОГО: ВИП"), bt("РІЗНИЦЯ")}));
        // Here the unlinked entry counts: 3 x 100 + 50 = 350 paid and 1000 - 350 = 650 left.
        EXPECT_EQ(b.row(b.rowOf(1, bt("Замовник А"))), (QStringList{bt("Замовник А"), "1000", "350", "650"}));
        // A counterparty without entries has an empty paid cell, not a 0. It is kept in the list
        // by row() because the difference after it is filled.
        EXPECT_EQ(b.row(b.rowOf(1, bt("Замовник Б"))), (QStringList{bt("Замовник Б"), "700", "", "700"}));
    }
}

// An order item whose currency pair has no rate for the day shows empty rates and an empty
// converted sum, and the report runs; the category layout shows the levels of the first row
// and its total sheet lists the group and value columns shown.
TEST_F(BalanceReports, OrderItemsWithoutARateAndTheirCategories)
{
    // The third level is left empty on purpose, to see whether the report skips a level that has
    // no value.
    addCategory(31, {QStringLiteral("Виставка"), QStringLiteral("Зала"), QString(), QStringLiteral("Ряд")});
    addContract(1, 801, QStringLiteral("Д-1"), 1000, 1000, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    // The item is in euros and this test adds no exchange rate, so a conversion would have nothing
    // to work with.
    addOrder("DOG", 1, 41, 1000, 12, 31);
    addEntry(11, 801, QDate(2024, 3, 10), 400);
    link("DOG", 1, "VYPISKA", 11);
    {
        auto form = window("TSDogSlave");
        slave(*form, "VYPISKA");
        choose(*form, "DogSlaveTypeRG", 3);
        // Chooses how the payments are converted. The caption "Курс НБУ" in column 21 and the
        // empty cell under it are checked below.
        choose(*form, "DogKursSlaveRG", 2);
        const QString file = run(*form, "TSDogSlave", QStringLiteral("orders"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        // The caption is the item's own group name, "Площа", and the quantity 12 stands under it.
        EXPECT_EQ(b.text(5, 1), QStringLiteral("Площа"));
        EXPECT_EQ(b.text(18, 1), bt("Сума: ВИП"));
        EXPECT_EQ(b.text(21, 1), bt("Курс НБУ"));
        const int r = b.rowOf(3, bt("Замовник А"));
        ASSERT_GT(r, 1);
        EXPECT_EQ(b.text(5, r), QStringLiteral("12"));
        EXPECT_EQ(b.text(17, r), QStringLiteral("1000"));
        EXPECT_EQ(b.text(18, r), QString()) << "no rate: no converted sum";
        EXPECT_EQ(b.text(19, r), QStringLiteral("1000"));
        EXPECT_EQ(b.text(21, r), QString());
    }
    {
        auto form = window("TSDogSlave");
        slave(*form, "VYPISKA");
        choose(*form, "DogSlaveTypeRG", 4);
        choose(*form, "DogKursSlaveRG", 2);
        const QString file = run(*form, "TSDogSlave", QStringLiteral("categories"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        // G3 is left out because no category in the report has a third level, and the columns
        // after the groups move up by one.
        EXPECT_EQ(b.row(1).mid(0, 8), (QStringList{"G1", "G2", "G4", bt("Фірма"), bt("Проект"), bt("Дог"),
                                                  bt("Наша фірма"), bt("Площа")}));
        // The second sheet starts with the same three groups and then has a value column and its
        // sum column. It must drop G3 as well, or its captions would no longer match the groups on
        // the first sheet.
        EXPECT_EQ(b.row(1, 2).mid(0, 5), (QStringList{"G1", "G2", "G4", bt("Площа"), bt("- сума")}))
            << "the total sheet follows the group columns shown";
        EXPECT_EQ(b.row(1, 2).size(), 20) << "the group and value columns, no key";
    }
}

// Layout 9: the second block is the first weighted by the offer's importance, the third by
// the contract's; only the weighted blocks are shown. It runs on the invoice tab too.
TEST_F(BalanceReports, OrdersByPaymentWeighTheirBlocksByImportance)
{
    addCategory(31, {QStringLiteral("Виставка"), QStringLiteral("Зала")});
    // The offer's importance of 50 differs from the contract's 80 below, so the weights show which
    // of the two was used.
    addOffer(12, 50);
    addContract(1, 801, QStringLiteral("Д-1"), 1000, 600, QDate(2024, 3, 1), 400, QDate(2024, 4, 1), 0, 80);
    link("OFFER", 12, "DOG", 1);
    addOrder("DOG", 1, 41, 1000, 12, 31);
    // No offer is linked to this contract, and its own importance is 30, which gives the other
    // case for the two weight columns.
    addContract(2, 802, QStringLiteral("Д-2"), 500, 500, QDate(2024, 3, 1), 0, QDate(2024, 3, 1), 0, 30);
    addOrder("DOG", 2, 42, 500, 6, 31);
    auto form = window("TSDogSlave");
    slave(*form, "VYPISKA");
    choose(*form, "DogSlaveTypeRG", 5);
    const QString file = run(*form, "TSDogSlave", QStringLiteral("contracts"));
    ASSERT_FALSE(file.isEmpty());
    BalanceBook b(file);
    EXPECT_EQ(b.text(20, 1), QStringLiteral("100%Space, m2"));
    EXPECT_EQ(b.text(30, 1), QStringLiteral("%Space, m2"));
    // Column 8 is among those hidden below, but hidden columns are still in the workbook, so the
    // rows can be found by it.
    const int withOffer = b.rowOf(8, bt("Д-1")), without = b.rowOf(8, bt("Д-2"));
    ASSERT_GT(withOffer, 1);
    ASSERT_GT(without, 1);
    // Columns 2 and 3 hold the weights of the second and third blocks. With the offer both are 50
    // / 100 = 0.5, although the contract's own importance is 80. Without one the second block's
    // weight is 1 and the third's is 30 / 100 = 0.3.
    EXPECT_EQ(b.text(2, withOffer), QStringLiteral("0.5"));
    EXPECT_EQ(b.text(3, withOffer), QStringLiteral("0.5"));
    EXPECT_EQ(b.text(2, without), QStringLiteral("1"));
    EXPECT_EQ(b.text(3, without), QStringLiteral("0.3"));
    for (const int r : {withOffer, without}) {
        // Each weighted cell multiplies its row's weight by the cell in the same place of the
        // first block: J is that block's first column, L its third. B is the weight for the block
        // from column 20, C the one for the block from column 30.
        EXPECT_EQ(b.text(20, r), QStringLiteral("=B%1*J%1").arg(r));
        EXPECT_EQ(b.text(21, r), QString());
        EXPECT_EQ(b.text(22, r), QStringLiteral("=B%1*L%1").arg(r));
        EXPECT_EQ(b.text(30, r), QStringLiteral("=C%1*J%1").arg(r));
    }
    // The first block holds 600 here, the contract's first stage, and not its total of 1000.
    EXPECT_EQ(b.text(12, withOffer), QStringLiteral("600"));
    // Columns 10 to 19 are the unweighted block, which the formulas need but the reader doesn't.
    // The weights in 2 and 3 stay visible, as do both weighted blocks, 20 to 29 and 30 to 39.
    for (int c = 1; c <= 39; ++c)
        EXPECT_EQ(b.hidden(c), c == 4 || c == 7 || c == 8 || (c >= 10 && c <= 19)) << c;
    const QList<QStringList> values = btRecomputed(file);
    ASSERT_GT(values.size(), qMax(withOffer, without));
    // Column 20 is value(19): 0.5 x 12 = 6 with the offer and 1 x 6 = 6 without. Column 30 is
    // value(29): 0.5 x 12 = 6 and 0.3 x 6 = 1.80.
    EXPECT_EQ(values[withOffer - 1].value(19), QStringLiteral("6.00"));
    EXPECT_EQ(values[without - 1].value(19), QStringLiteral("6.00"));
    EXPECT_EQ(values[withOffer - 1].value(29), QStringLiteral("6.00"));
    EXPECT_EQ(values[without - 1].value(29), QStringLiteral("1.80"));

    // The invoice tab: its own paid total decides the payment group.
    addInvoice(21, 801, QStringLiteral("Р-1"), 300, QDate(2024, 3, 14));
    addOrder("SCHET", 21, 43, 300, 3, 31);
    auto invoices = window("TSSchetSlave");
    slave(*invoices, "VYPISKA");
    choose(*invoices, "SchetSlaveTypeRG", 5);
    const QString invoiceFile = run(*invoices, "TSSchetSlave", QStringLiteral("invoices"));
    ASSERT_FALSE(invoiceFile.isEmpty());
    BalanceBook ib(invoiceFile);
    EXPECT_GT(ib.rowOf(8, bt("Р-1")), 1);
}

// Nothing matches: the user is told and no workbook is made. The presets of the managers'
// registers set their tab, the subordinate kind and the template choice without running.
TEST_F(BalanceReports, NoDataAndThePresets)
{
    auto form = window("TSRashodSlave");
    slave(*form, "VYPISKA");
    // No waybill has been added, so the report has no rows. The action is triggered directly
    // because run() expects a workbook and no message.
    form->FamilyAction(QStringLiteral("TSRashodSlave"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{bt("Звіт пустий!")});
    EXPECT_TRUE(folder->opened.isEmpty());
    // The list of messages goes on growing, so the one just checked must be cleared before the
    // presets are shown to give none.
    messages->clear();

    const struct {
        const char* caption;
        const char* sheet;
        const char* slave;
    } presets[] = {
        {"Договори із сумою проплат (за виписками)", "TSDogSlave", "VYPISKA"},
        {"Договори із сумою податкових накладних", "TSDogSlave", "NALOG"},
        {"Рахунки із сумою проплат (за виписками)", "TSSchetSlave", "VYPISKA"},
        {"Рахунки із сумою податкових накладних", "TSSchetSlave", "NALOG"},
        {"Видаткові з сумою проплат (за виписками)", "TSRashodSlave", "VYPISKA"},
        {"Видаткові з сумою податкових накладних", "TSRashodSlave", "NALOG"},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.caption);
        QAction* a = form->PresetAction(bt(p.caption));
        ASSERT_NE(a, nullptr);
        // The box is switched on before each preset, so the check below can tell that the preset
        // itself set it: it has to be cleared for invoices and waybills and to stay on for
        // contracts.
        form->findChild<QCheckBox*>(QStringLiteral("SlaveDocAllCB"))->setChecked(true);
        a->trigger();
        EXPECT_EQ(form->PCMain()->currentWidget()->objectName(), QString::fromLatin1(p.sheet));
        EXPECT_EQ(form->SlaveDocCB()->currentText(), core::TableCaption(QString::fromLatin1(p.slave)));
        // The template choice must be on exactly where the box can be used; on a tab where it is
        // disabled it must not stay checked.
        EXPECT_EQ(form->UseShablonCB()->isChecked(), form->UseShablonCB()->isEnabled());
        EXPECT_EQ(form->findChild<QCheckBox*>(QStringLiteral("SlaveDocAllCB"))->isChecked(),
                  QString::fromLatin1(p.sheet) == QLatin1String("TSDogSlave"));
        EXPECT_TRUE(form->FamilyAction(QString::fromLatin1(p.sheet))->isEnabled());
    }
    EXPECT_TRUE(folder->opened.isEmpty());
    EXPECT_EQ(messages->texts(), QStringList());
    // The subordinate box offers only the kinds a balance compares with.
    QStringList kinds;
    // The captions are translated back to table names, because IsBalanceSlaveTable judges tables
    // and not the words shown to the user.
    for (int i = 0; i < form->SlaveDocCB()->count(); ++i) kinds << core::TableByCaption(form->SlaveDocCB()->itemText(i));
    for (const QString& k : kinds) EXPECT_TRUE(TReportsForm::IsBalanceSlaveTable(k)) << k.toStdString();
}

// Adds payment orders and incoming invoices to the helpers of the balance tests. Deriving takes
// over the helpers and SetUp but not the tests, which belong to the suite they are declared in.
class ExpenseReports : public BalanceReports {
protected:
    void addPaymentOrder(int key, const QDate& date, double total, double rate, const QString& refText, int cat = 0)
    {
        // The report shows the payment by its reference text OP_REF, so the tests find rows by
        // refText. A rate of 0 is allowed and is used to check a conversion that can't be done.
        QVariantMap row{{"OP_KEY_ID", key},   {"OP_MF_ID", 101},   {"OP_F_ID", 801},          {"OP_DDATE", QDateTime(date, QTime(0, 0))},
                        {"OP_TOTAL", total},  {"OP_KURS", rate},   {"OP_REF", refText},       {"OP_LNAME", QStringLiteral("Оренда")},
                        {"OP_ACTIVE", -1},    {"OP_IS_DELETED", 0}, {"OP_IS_TEMPLATE", 0}};
        if (cat) row.insert(QStringLiteral("OP_CAT_ID"), cat);
        insert(QStringLiteral("OPLATA"), row);
    }
    void addIncoming(int key, double total, double rate, int cat)
    {
        // The number is made from the key, 61 giving "ВХ-61", and the date is fixed at 4 March;
        // both appear in the company cell the test compares. The category is always set, as it
        // supplies the group columns.
        insert(QStringLiteral("SCHETIN"), {{"SIN_KEY_ID", key},       {"SIN_MF_ID", 101},      {"SIN_F_ID", 801},
                                           {"SIN_NUMBER", QStringLiteral("ВХ-%1").arg(key)},
                                           {"SIN_DDATE", btDay(2024, 3, 4)}, {"SIN_TOTAL", total},  {"SIN_KURS", rate},
                                           {"SIN_CAT_ID", cat},       {"SIN_ACTIVE", -1},      {"SIN_IS_DELETED", 0},
                                           {"SIN_IS_TEMPLATE", 0}});
    }
    // The index decides what a row of the report stands for: 0 goods lines, 1 incoming invoices, 2
    // payments. Each has its own set of column boxes.
    void oplataType(TReportsForm& form, int type) { choose(form, "OplataReportRG", type); }
    // Finds a column box by its object name. The form keeps ownership, and an unknown name gives
    // null, which the callers use without a check, so the names must be exact.
    QCheckBox* box(TReportsForm& form, const char* name) { return form.findChild<QCheckBox*>(QString::fromLatin1(name)); }
};

// With no box checked the invoice report shows the single column "TOTAL+" and checks its box;
// an invoice attached to two payments is listed once, with the later payment; the header
// names the first and last payments and their number; the title is in Latin letters.
TEST_F(ExpenseReports, PaidInvoicesWithTheDefaultColumn)
{
    addCategory(31, {QStringLiteral("Офіс"), QStringLiteral("Оренда")});
    // Two payments of 600 and 400 cover one invoice of 1000. A plain join of invoices with
    // payments would list the invoice twice and count 2000.
    addPaymentOrder(51, QDate(2024, 3, 5), 600, 40, QStringLiteral("ПЛ-51"));
    addPaymentOrder(52, QDate(2024, 3, 12), 400, 40, QStringLiteral("ПЛ-52"));
    addIncoming(61, 1000, 40, 31);
    link("OPLATA", 51, "SCHETIN", 61);
    link("OPLATA", 52, "SCHETIN", 61);
    auto form = window("TSOplata");
    oplataType(*form, 1);
    // Makes sure the box is off beforehand; otherwise finding it checked after the run would prove
    // nothing.
    ASSERT_FALSE(box(*form, "OplataSchetInTotalCB")->isChecked());
    const QString file = run(*form, "TSOplata");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(box(*form, "OplataSchetInTotalCB")->isChecked());
    BalanceBook b(file);
    EXPECT_EQ(b.row(1), (QStringList{"G1", "G2", "DESCRIPTION (PRODUCTION)", "COMPANY / INV. #, DATE", "PAY: #, DATE",
                                     "TOTAL+"}));
    // The row is found by the later payment, while the earlier one must not appear in the payment
    // column at all.
    const int r = b.rowOf(5, bt("ПЛ-52"));
    ASSERT_GT(r, 1);
    EXPECT_EQ(b.rowOf(5, bt("ПЛ-51")), 0) << "listed once, with the payment of the higher key";
    EXPECT_EQ(b.text(6, r), QStringLiteral("1000"));
    EXPECT_EQ(b.text(4, r), bt("Замовник А\nN.ВХ-61, 04.03.2024"));
    // The label runs from the first to the last payment, 5 to 12 March, and not over the quarter
    // chosen in the window. The count below it is 2, the number of payments, although the table
    // has one row.
    const int period = b.rowOf(1, QStringLiteral("Період: 05.03.2024 - 12.03.2024"));
    EXPECT_GT(period, r);
    EXPECT_EQ(b.text(1, period + 1), QStringLiteral("Кількість записів: 2"));
    const QString header = b.book->sheet(1)[QStringLiteral("header")].toString();
    EXPECT_TRUE(header.contains(QStringLiteral(" Date: 2024-03-15"))) << header.toStdString();
    // The title in Latin letters; the period after it in the export's own words.
    EXPECT_FALSE(header.section(QStringLiteral("; "), 0, 0).contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))))
        << header.toStdString();
    EXPECT_TRUE(header.endsWith(QStringLiteral("; Період: 05.03.2024 - 12.03.2024"))) << header.toStdString();
}

// Two boxes checked give those two columns; a payment of rate 0 and a goods line of
// quantity 0 leave their converted and per-unit cells empty and the report runs.
TEST_F(ExpenseReports, CheckedColumnsAndValuesThatCannotBeDivided)
{
    addCategory(31, {QStringLiteral("Офіс"), QStringLiteral("Оренда")});
    // The rate of 0 is the point here: an amount in euros would need a division by it.
    addPaymentOrder(51, QDate(2024, 3, 5), 600, 0, QStringLiteral("ПЛ-51"), 31);
    addIncoming(61, 1000, 0, 31);
    link("OPLATA", 51, "SCHETIN", 61);
    // A goods line with a total of 1000 but a quantity of 0, so a price per unit can't be worked
    // out while the total can.
    insert(QStringLiteral("DOC_TOVAR"), {{"TT_DOC_TABLE", QStringLiteral("SCHETIN")}, {"TT_DOC_ID", 61},
                                         {"TT_CAT_ID", 31},                          {"TT_RNAME", QStringLiteral("Оренда зали")},
                                         {"TT_NUMBER", 0},                           {"TT_TOTAL", 1000},
                                         {"TT_UNIT", QStringLiteral("міс")},          {"TT_P_FULL", QStringLiteral("-")}});
    {
        auto form = window("TSOplata");
        oplataType(*form, 2);
        box(*form, "OplataOplataTotalCB")->setChecked(true);
        box(*form, "OplataOplataTotalCURCB")->setChecked(true);
        box(*form, "OplataSchetInVATCB")->setChecked(true);   // another page: ignored
        const QString file = run(*form, "TSOplata", QStringLiteral("payments"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        // Five fixed columns come first, so mid(5) gives those chosen by the boxes. There are just
        // two, which shows that the box of the other page added none.
        EXPECT_EQ(b.row(1).mid(5), (QStringList{"TOTAL+", "TOTAL+, eur"}));
        const int r = b.rowOf(5, bt("ПЛ-51"));
        ASSERT_GT(r, 1);
        EXPECT_EQ(b.text(6, r), QStringLiteral("600"));
        // The amount of 600 stays in its column and only the converted cell is empty, so one
        // impossible division doesn't cost the row or the report.
        EXPECT_EQ(b.text(7, r), QString());
    }
    {
        auto form = window("TSOplata");
        oplataType(*form, 0);
        box(*form, "OplataTovarPriceCB")->setChecked(true);
        box(*form, "OplataTovarTotalCB")->setChecked(true);
        const QString file = run(*form, "TSOplata", QStringLiteral("goods"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        EXPECT_EQ(b.row(1).mid(5), (QStringList{"PRICE+", "TOTAL+"}));
        const int r = b.rowOf(5, bt("ПЛ-51"));
        ASSERT_GT(r, 1);
        // No unit price because of the quantity 0; the line's total next to it is still shown.
        EXPECT_EQ(b.text(6, r), QString());
        EXPECT_EQ(b.text(7, r), QStringLiteral("1000"));
    }
}

// Adds projects to the balance helpers. The tests hang contracts, offers and stands under a
// project with link(), either directly or through an offer.
class ProjectReports : public BalanceReports {
protected:
    void addProject(int key, const QString& number)
    {
        // The day is key % 28 + 1, which always lies between 1 and 28 and so is valid in January.
        // Keys 71 and 72 give the 16th and the 17th.
        insert(QStringLiteral("PROEKT"), {{"PK_KEY_ID", key}, {"PK_MF_ID", 101}, {"PK_F_ID", 801}, {"PK_NUMBER", number},
                                          {"PK_DDATE", btDay(2024, 1, key % 28 + 1)}, {"PK_IS_DELETED", 0}});
    }
};

// Offered and contracted quantities and the stand area per project; deleted stands and
// contracts and offers that are inactive, deleted or models add nothing.
TEST_F(ProjectReports, TheStandsReport)
{
    // A project with nothing linked to it, to check that it has no figures after its third column.
    addProject(71, QStringLiteral("ПР-порожній"));
    addProject(72, QStringLiteral("ПР-виставка"));
    addOffer(12, 100);
    link("PROEKT", 72, "OFFER", 12);
    addContract(1, 801, QStringLiteral("Д-1"), 100, 100, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    // Quantity 5 reaches the project through the offer, while the 3 of contract 2 below comes by a
    // direct link. The report keeps these two apart in different columns.
    link("OFFER", 12, "DOG", 1);
    addOrder("DOG", 1, 41, 100, 5);
    addContract(2, 801, QStringLiteral("Д-2"), 100, 100, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    link("PROEKT", 72, "DOG", 2);
    addOrder("DOG", 2, 42, 100, 3);
    // What adds nothing.
    addContract(3, 801, QStringLiteral("Д-3"), 100, 100, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    // addContract has no parameter for deletion, so the flag is set afterwards with an UPDATE.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("UPDATE DOG SET D_IS_DELETED=-1 WHERE D_KEY_ID=3"), {}, {}, false); });
    link("PROEKT", 72, "DOG", 3);
    addOrder("DOG", 3, 43, 100, 1000);
    int offerKey = 13, contractKey = 4, orderKey = 44;
    // In turn an inactive, a deleted and a model offer, each with a sound contract of its own.
    // Their quantity is 1000, so one that slipped through would turn the expected 5 into 1005 and
    // be seen at once.
    for (const auto& [active, deleted, isTemplate] : {std::tuple{0, 0, 0}, std::tuple{-1, -1, 0}, std::tuple{-1, 0, -1}}) {
        addOffer(offerKey, 100, active, deleted, isTemplate);
        link("PROEKT", 72, "OFFER", offerKey);
        addContract(contractKey, 801, QStringLiteral("Д-%1").arg(contractKey), 100, 100, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
        link("OFFER", offerKey, "DOG", contractKey);
        addOrder("DOG", contractKey, orderKey, 100, 1000);
        ++offerKey, ++contractKey, ++orderKey;
    }
    // Stand 82 is deleted and linked to the same project. If it counted, the area would be 112
    // instead of 12.
    insert(QStringLiteral("STAND"), {{"SC_KEY_ID", 81}, {"SC_AREA", 12}, {"SC_IS_DELETED", 0}});
    insert(QStringLiteral("STAND"), {{"SC_KEY_ID", 82}, {"SC_AREA", 100}, {"SC_IS_DELETED", -1}});
    insert(QStringLiteral("CAD_STAND"), {{"CS_KEY_ID", 91}, {"CS_AREA", 7}, {"CS_IS_DELETED", 0}});
    insert(QStringLiteral("CAD_STAND"), {{"CS_KEY_ID", 92}, {"CS_AREA", 9}, {"CS_IS_DELETED", 0}});   // another project's
    // Stand 92 in CAD_STAND gets no link, so its 9 must not be added to the 7 of stand 91.
    for (const int s : {81, 82}) link("PROEKT", 72, "STAND", s);
    link("PROEKT", 72, "CAD_STAND", 91);
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        auto form = window("TSStand");
        // Index 0 takes the area from STAND and index 1 from CAD_STAND; the quantities 5 and 3
        // must be the same for both.
        choose(*form, "StandRG", index);
        const QString file = run(*form, "TSStand", index ? QStringLiteral("cad") : QStringLiteral("stands"));
        ASSERT_FALSE(file.isEmpty());
        BalanceBook b(file);
        EXPECT_EQ(b.text(14, 1), bt("Стенди"));
        EXPECT_EQ(b.row(b.rowOf(1, bt("ПР-порожній"))).mid(3), QStringList());
        const QStringList full = b.row(b.rowOf(1, bt("ПР-виставка")));
        // row() drops trailing blanks, so this guards the reading of element 13, the stand column
        // 14.
        ASSERT_GE(full.size(), 14);
        EXPECT_EQ(full[3], QStringLiteral("5"));
        EXPECT_EQ(full[8], QStringLiteral("3"));
        EXPECT_EQ(full[13], index ? QStringLiteral("7") : QStringLiteral("12"));
    }
}

// One row per rated payment row with its project's columns; a row of another type fills
// none of the amount pairs; the outstanding amount converts the statement payments by their
// rate and leaves out an entry of rate 0.
TEST_F(ProjectReports, TheVipReport)
{
    addProject(72, QStringLiteral("ПР-виставка"));
    addContract(1, 801, QStringLiteral("Д-1"), 1000, 1000, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    link("PROEKT", 72, "DOG", 1);
    addOrder("DOG", 1, 41, 1000, 5);
    // 500 at rate 2 counts as 250, and the 300 with rate 0 is left out, so 1000 - 250 = 750 is
    // outstanding. Counting the second entry at face value would give 450.
    addEntry(11, 801, QDate(2024, 3, 5), 500, 2);
    addEntry(12, 801, QDate(2024, 3, 6), 300, 0);
    link("DOG", 1, "VYPISKA", 11);
    link("DOG", 1, "VYPISKA", 12);
    // The key is also the day of March, which fixes the order of the rows. The type decides which
    // pair of columns is filled; type 0 belongs to neither.
    for (const auto& [key, type, total, rated] :
         {std::tuple{1, -2501, 100.0, 90.0}, std::tuple{2, -2502, 40.0, 36.0}, std::tuple{3, 0, 7.0, 6.0}})
        insert(QStringLiteral("ZAKAZ_R"), {{"ZR_KEY_ID", key},    {"ZR_ZAKAZ_ID", 41},   {"ZR_TYPE_ID", type},
                                           {"ZR_DDATE", btDay(2024, 3, key)}, {"ZR_TOTAL", total}, {"ZR_TOTAL_RATED", rated},
                                           {"ZR_CURRENCY", QStringLiteral("EUR")}, {"ZR_RATE", 0.9}});
    // Types of two periods share the value of a rated payment row's type.
    for (const int key : {901, 902})
        insert(QStringLiteral("TYPES"), {{"TP_KEY_ID", key}, {"TP_VALUE_INTEGER", -2501}, {"TP_PERIOD_ID", key - 900},
                                         {"TP_CATEGORY", QStringLiteral("ZakazRType")}, {"TP_SNAME", QStringLiteral("Активний")}});
    auto form = window("TSVip");
    form->MainDocCB()->setCurrentIndex(form->MainDocCB()->findText(core::TableCaption(QStringLiteral("DOG"))));
    const QString file = run(*form, "TSVip");
    ASSERT_FALSE(file.isEmpty());
    BalanceBook b(file);
    EXPECT_EQ(b.row(1).value(7), bt("VIP: дата"));
    QList<int> rows;
    // The project's number is repeated on each of its rows, so the rows are collected by it; the
    // limit of 10 leaves room for unwanted duplicates to be counted.
    for (int r = 2; r <= 10; ++r)
        if (b.text(2, r) == bt("ПР-виставка")) rows << r;
    ASSERT_EQ(rows.size(), 3);
    for (int r : rows) EXPECT_EQ(b.text(7, r), QStringLiteral("750")) << r;
    // The slice covers columns 9 to 16. Type -2501 puts its total in 9 and its converted amount in
    // 14; type -2502 uses 11 and 15. Currency and rate are filled in either case, and the list
    // ends at the last filled cell.
    EXPECT_EQ(b.row(rows[0]).mid(8, 8), (QStringList{"100", "EUR", "", "", "0.9", "90"}));
    EXPECT_EQ(b.row(rows[1]).mid(8, 8), (QStringList{"", "EUR", "40", "", "0.9", "", "36"}));
    EXPECT_EQ(b.row(rows[2]).mid(8, 8), (QStringList{"", "EUR", "", "", "0.9"}));
}

// "З шаблону": the preset's template of the engine shows the balance over the report query.
TEST_F(BalanceReports, ThePresetRunsTheContractBalanceThroughItsTemplate)
{
    addContract(1, 801, QStringLiteral("Д-шаблон-1"), 1500, 1000, QDate(2024, 3, 14), 500, QDate(2024, 3, 16));
    addEntry(11, 801, QDate(2024, 3, 10), 300);
    link("DOG", 1, "VYPISKA", 11);
    // Opened on the waybill tab on purpose, so the preset has to switch to the contracts by
    // itself.
    auto form = window("TSRashodSlave");
    form->PresetAction(bt("Договори із сумою проплат (за виписками)"))->trigger();
    ASSERT_TRUE(form->UseShablonCB()->isChecked());
    // The period is entered after the preset, so the report runs on these dates whatever the
    // preset does to them.
    form->Date1Edit()->setText(QStringLiteral("01.01.2024"));
    form->Date2Edit()->setText(QStringLiteral("31.03.2024"));
    QString text;
    // The answer must be arranged before the action is triggered, because the preview is modal and
    // trigger() returns only after it closes. The text is taken while the preview is open, and
    // Rejected then closes it.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        text = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    form->ShowReportAction()->trigger();
    EXPECT_EQ(messages->texts(), QStringList());
    // With a template the result goes to the preview, so no workbook may be handed to the desktop.
    EXPECT_TRUE(folder->opened.isEmpty());
    EXPECT_TRUE(text.contains(bt("Д-шаблон-1"))) << text.toStdString();
}

// A saved report keeps the options of these tabs: they are read back into their controls,
// shown as the report type wants them, and written again.
TEST_F(BalanceReports, TheTabsOptionsAreSavedWithTheReport)
{
    // The settings are lines of name and value, each ended by CR LF, and the names are those of
    // the controls. The three tabs get different layouts, so a value read into the wrong group
    // would show.
    auto form = openWindow(addReport(
        bt("Баланс"), reportType(bt("Інші")),
        QStringLiteral("PCMain=5\r\nPropertiesForm=TSDogSlave\r\nDogSlaveTypeRG=4\r\nDogSlaveOfferRG=2\r\nDogKursSlaveRG=2\r\n"
                       "SchetSlaveTypeRG=1\r\nSchetSlaveOfferRG=2\r\nOplataReportRG=2\r\nOplataOplataVATCB=True\r\n"
                       "StandRG=1\r\nRashodSlaveTypeRG=2\r\nRIPeriodId=1\r\n")));
    const auto index = [&](const char* name) {
        auto* g = form->findChild<reports::TRadioGroup*>(QString::fromLatin1(name));
        // A missing group gives -100, which is no valid index, so the check fails with a clear
        // number instead of ending in a null access.
        return g ? g->ItemIndex() : -100;
    };
    EXPECT_EQ(index("DogSlaveTypeRG"), 4);
    EXPECT_EQ(index("DogSlaveOfferRG"), 2);
    EXPECT_EQ(index("DogKursSlaveRG"), 2);
    EXPECT_EQ(index("SchetSlaveTypeRG"), 1);
    EXPECT_EQ(index("SchetSlaveOfferRG"), 0) << "a hidden offer choice goes back to the main documents";
    EXPECT_EQ(index("OplataReportRG"), 2);
    EXPECT_EQ(index("StandRG"), 1);
    EXPECT_EQ(index("RashodSlaveTypeRG"), 2);
    EXPECT_TRUE(form->findChild<QCheckBox*>(QStringLiteral("OplataOplataVATCB"))->isChecked());
    // The settings above don't name this page; it follows OplataReportRG=2. It is then written out
    // as OplataFieldsPC=2, as checked at the end.
    EXPECT_EQ(form->findChild<QTabWidget*>(QStringLiteral("OplataFieldsPC"))->currentIndex(), 2);
    // Contract layout 4 needs these choices, while invoice layout 1 hides its own. isHidden() is
    // asked because isVisible() is also false for a control that merely sits on a tab not in
    // front.
    for (const char* shown : {"DogSlaveOfferRG", "DogKursMasterRG", "DogKursSlaveRG", "DogSlaveLevelGB"})
        EXPECT_FALSE(form->findChild<QWidget*>(QString::fromLatin1(shown))->isHidden()) << shown;
    for (const char* hidden : {"SchetSlaveOfferRG", "SchetKursMasterRG", "SchetKursSlaveRG", "SchetSlaveLevelGB"})
        EXPECT_TRUE(form->findChild<QWidget*>(QString::fromLatin1(hidden))->isHidden()) << hidden;
    const QString saved = form->SaveReportSettings();
    for (const char* line : {"DogSlaveTypeRG=4", "DogSlaveOfferRG=2", "DogKursSlaveRG=2", "SchetSlaveTypeRG=1",
                             "OplataReportRG=2", "OplataOplataVATCB=True", "StandRG=1", "RashodSlaveTypeRG=2",
                             "OplataFieldsPC=2"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(line) + QStringLiteral("\r\n"))) << line;
}

// The delivered templates of the invoice balance show, for every invoice, the paid total and
// the debt the invoice list shows (the sum of its statement entries, and the rest): an unpaid
// invoice its whole total as debt, a partly paid one the rest; per counterparty their sums.
TEST_F(BalanceReports, TheDeliveredTemplatesShowThePaidAndDebtTheInvoiceListShows)
{
    // Invoice 21 is unpaid and owes 1800; invoice 22 has 400 of 1000 paid and owes 600. Together
    // that is 2800 in total, 400 paid and 2400 owed, the sums of the line per counterparty.
    addInvoice(21, 801, QStringLiteral("Р-1"), 1800, QDate(2024, 3, 20));
    addInvoice(22, 801, QStringLiteral("Р-2"), 1000, QDate(2024, 3, 20));
    addEntry(31, 801, QDate(2024, 3, 10), 400);
    link("SCHET", 22, "VYPISKA", 31);
    const auto listed = [&](int key, const char* column) {
        return value(QStringLiteral("SELECT ") + QString::fromLatin1(column) + QStringLiteral(" FROM SCHET WHERE S_KEY_ID=:P1"),
                     {key})
            .toDouble();
    };
    ASSERT_EQ(listed(21, "S_TOTAL_DEBT"), 1800.0);
    ASSERT_EQ(listed(22, "S_TOTAL_PAID"), 400.0);
    // A money text of the report as a number ("1 800,00").
    const auto money = [](QString text) {
        // Thousands may be separated by an ordinary, a no-break or a narrow no-break space, and
        // all three are removed. "1 800,00" becomes "1800.00". A text that is no number gives -1,
        // which equals none of the expected amounts.
        text.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F)).replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok ? v : -1.0;
    };
    // The cells of the first line of the report that holds part as a cell of its own.
    const auto lineOf = [](const QString& text, const QString& part) {
        // Cells in the preview text are separated by tabs and compared whole, so "Р-1" isn't found
        // inside a longer text. An empty list means that no line has it, and the callers check for
        // that before they use last().
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.split(QLatin1Char('\t')).contains(part)) return line.split(QLatin1Char('\t'));
        return QStringList();
    };

    // The working copies of the delivered templates, as the window makes them on opening.
    ASSERT_TRUE(TListShablonReportForm::CreateDefaultReportTemplates());
    // The kind ends in two digits, the first of which is the layout index: "TSSchetSlave10"
    // belongs to type 1. Both must be kept in step, or the window would be given a template meant
    // for another layout.
    struct Case {
        int type;
        const char* kind;
        const char* name;
    } cases[] = {
        {0, "TSSchetSlave00", "Баланс счет общий"},
        {1, "TSSchetSlave10", "Баланс счет детальный + выписки"},
        {2, "TSSchetSlave20", "Баланс счет фирмы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SH_IS_DEF=0 leaves out the rows marked as default, and MIN picks one key even when
        // several copies have the same name. With no match the query gives no usable key, and the
        // check that follows stops the test.
        const int key = value(QStringLiteral("SELECT MIN(SH_KEY_ID) FROM SHABLON WHERE SH_KIND=:P1 AND SH_NAME=:P2 AND "
                                             "SH_IS_DEF=0"),
                              {QString::fromLatin1(c.kind), bt(c.name)})
                            .toInt();
        ASSERT_GT(key, 0);
        auto form = openWindow(addReport(bt("Баланс"), reportType(bt("Інші")),
                                         QStringLiteral("DocListGridForm=101\r\nRIPeriodId=1\r\nUseShablonCB=True\r\n"
                                                        "SchetSlaveTypeRG=%1\r\nRIShablonId=%2\r\n")
                                             .arg(c.type)
                                             .arg(key)));
        form->ShowReportFamily(QStringLiteral("TSSchetSlave"));
        form->Date1Edit()->setText(QStringLiteral("01.01.2024"));
        form->Date2Edit()->setText(QStringLiteral("31.03.2024"));
        slave(*form, "VYPISKA");
        // "З шаблону" and the template chosen by its name, as the user does.
        form->UseShablonCB()->setChecked(true);
        const int at = form->ShablonCB()->findText(bt(c.name));
        ASSERT_GE(at, 0) << c.name;
        form->ShablonCB()->setCurrentIndex(at);
        // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so it is
        // emitted here to make the window take up the template.
        Q_EMIT form->ShablonCB()->activated(at);
        // Confirms that the window will use this very template, before the output is judged;
        // another of the same kind could otherwise produce plausible figures.
        ASSERT_EQ(form->TemplateIdIfUsed(), key);
        QString text;
        answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
            text = td1->Report().Prepared().Text();
            return int(QDialog::Rejected);
        });
        form->FamilyAction(QStringLiteral("TSSchetSlave"))->trigger();
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_FALSE(text.isEmpty());
        if (c.type != 2) {
            // [LINE#] numbers the invoices from 1, in the general list and over the grouped
            // rows of the detailed one alike.
            QStringList numbers{lineOf(text, QStringLiteral("Р-1")).value(0), lineOf(text, QStringLiteral("Р-2")).value(0)};
            // Sorted because the order of the two invoices in the report doesn't matter, only that
            // the numbers 1 and 2 are each given once. A missing invoice would give an empty text
            // and fail too.
            numbers.sort();
            EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")})) << text.toStdString();
        }
        if (c.type == 0) {
            // № / number / date / firm / total / paid / debt
            for (int invoice : {21, 22}) {
                const QStringList line = lineOf(text, invoice == 21 ? QStringLiteral("Р-1") : QStringLiteral("Р-2"));
                ASSERT_GE(line.size(), 7) << text.toStdString();
                // Paid and debt are counted from the end of the line, as its last two cells. They
                // are compared with what the database has stored for the invoice, not with numbers
                // repeated here.
                EXPECT_EQ(money(line[line.size() - 2]), listed(invoice, "S_TOTAL_PAID")) << line.join(u'|').toStdString();
                EXPECT_EQ(money(line.last()), listed(invoice, "S_TOTAL_DEBT")) << line.join(u'|').toStdString();
            }
        } else if (c.type == 1) {
            // Each invoice's line ends with its debt; the entries under it sum to what it was paid.
            for (int invoice : {21, 22}) {
                const QStringList line = lineOf(text, invoice == 21 ? QStringLiteral("Р-1") : QStringLiteral("Р-2"));
                ASSERT_FALSE(line.isEmpty()) << text.toStdString();
                EXPECT_EQ(money(line.last()), listed(invoice, "S_TOTAL_DEBT")) << line.join(u'|').toStdString();
            }
            // Entry 31 has the number "В31", and the last cell of its line is its amount, 400,
            // which is all that invoice 22 was paid.
            const QStringList entry = lineOf(text, QStringLiteral("В31"));
            ASSERT_FALSE(entry.isEmpty()) << text.toStdString();
            EXPECT_EQ(money(entry.last()), listed(22, "S_TOTAL_PAID"));
        } else {
            const QStringList line = lineOf(text, bt("Замовник А"));
            ASSERT_GE(line.size(), 5) << text.toStdString();
            // The counterparty's line ends with total, paid and debt: 1800 + 1000 = 2800, 0 + 400
            // = 400 and 1800 + 600 = 2400.
            EXPECT_EQ(money(line[line.size() - 3]), 2800.0);
            EXPECT_EQ(money(line[line.size() - 2]), listed(21, "S_TOTAL_PAID") + listed(22, "S_TOTAL_PAID"));
            EXPECT_EQ(money(line.last()), listed(21, "S_TOTAL_DEBT") + listed(22, "S_TOTAL_DEBT"));
        }
    }
}

// The general template serves whatever subordinate kind is chosen: with waybills its column
// holds what was shipped, so it is titled for the subordinate documents' sum, not "Оплачено",
// and the rest is their difference, not a debt.
TEST_F(BalanceReports, TheGeneralTemplateTitlesTheSubordinateSumForWhatItHolds)
{
    addInvoice(21, 801, QStringLiteral("Р-1"), 1800, QDate(2024, 3, 20));
    // A waybill for 700 takes the place of a payment under the invoice. It says that goods were
    // shipped, not that money came in, so the words for paid and debt would be wrong for it.
    insert(QStringLiteral("RASHOD"), {{"R_KEY_ID", 41},
                                      {"R_F_ID", 801},
                                      {"R_MF_ID", 101},
                                      {"R_NUMBER", QStringLiteral("ВН-41")},
                                      {"R_DDATE", btDay(2024, 3, 5)},
                                      {"R_TOTAL", 700},
                                      {"R_ACTIVE", -1},
                                      {"R_IS_DELETED", 0},
                                      {"R_IS_TEMPLATE", 0}});
    link("SCHET", 21, "RASHOD", 41);
    ASSERT_TRUE(TListShablonReportForm::CreateDefaultReportTemplates());
    struct Case {
        const char* sheet;
        const char* kind;
        const char* name;
        const char* number;
    } cases[] = {
        {"TSSchetSlave", "TSSchetSlave00", "Баланс счет общий", "Р-1"},
        {"TSSchetSlave", "TSSchetSlave20", "Баланс счет фирмы", "Замовник А"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = value(QStringLiteral("SELECT MIN(SH_KEY_ID) FROM SHABLON WHERE SH_KIND=:P1 AND SH_NAME=:P2 AND "
                                             "SH_IS_DEF=0"),
                              {QString::fromLatin1(c.kind), bt(c.name)})
                            .toInt();
        ASSERT_GT(key, 0);
        auto form = openWindow(addReport(bt("Баланс"), reportType(bt("Інші")),
                                         QStringLiteral("DocListGridForm=101\r\nRIPeriodId=1\r\nUseShablonCB=True\r\n"
                                                        "SchetSlaveTypeRG=%1\r\nRIShablonId=%2\r\n")
                                             .arg(QString::fromLatin1(c.kind).right(2).left(1))
                                             .arg(key)));
        form->ShowReportFamily(QString::fromLatin1(c.sheet));
        form->Date1Edit()->setText(QStringLiteral("01.01.2024"));
        form->Date2Edit()->setText(QStringLiteral("31.03.2024"));
        slave(*form, "RASHOD");
        form->UseShablonCB()->setChecked(true);
        const int at = form->ShablonCB()->findText(bt(c.name));
        ASSERT_GE(at, 0);
        form->ShablonCB()->setCurrentIndex(at);
        Q_EMIT form->ShablonCB()->activated(at);
        ASSERT_EQ(form->TemplateIdIfUsed(), key);
        QString text;
        answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
            text = td1->Report().Prepared().Text();
            return int(QDialog::Rejected);
        });
        form->FamilyAction(QString::fromLatin1(c.sheet))->trigger();
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_FALSE(text.isEmpty());
        // Neither word for payment or debt may occur anywhere in the report, be it in a caption, a
        // title or a total line.
        EXPECT_FALSE(text.contains(QStringLiteral("Оплачено"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Борг"))) << text.toStdString();
        QStringList header, line;
        // One pass collects the caption line and the line of the invoice or counterparty. If
        // several lines match, the last one is kept.
        for (const QString& l : text.split(QLatin1Char('\n'))) {
            const QStringList cells = l.split(QLatin1Char('\t'));
            if (cells.contains(QStringLiteral("Сума підлеглих"))) header = cells;
            if (cells.contains(bt(c.number))) line = cells;
        }
        ASSERT_FALSE(header.isEmpty()) << text.toStdString();
        EXPECT_EQ(header.mid(header.size() - 2), (QStringList{QStringLiteral("Сума підлеглих"), QStringLiteral("Різниця")}));
        ASSERT_GE(line.size(), 3) << text.toStdString();
        // 700 was shipped and 1800 - 700 = 1100 remains. The difference is checked by its first
        // digit alone, since a thousands separator may follow it.
        EXPECT_TRUE(line[line.size() - 2].startsWith(QStringLiteral("700"))) << line.join(u'|').toStdString();
        EXPECT_TRUE(line.last().startsWith(QStringLiteral("1"))) << line.join(u'|').toStdString();
    }
}

// "Фірми баланс" of a contract of 5 000,10 paid by 5 600,10: the debt is stored as the
// -600,00 it is (not the remainder of the difference), and the total row says it is one.
TEST_F(BalanceReports, TheCounterpartyBalanceStoresKopeckFiguresAndLabelsItsTotal)
{
    // Amounts such as 5000.10 and 5600.10 have no exact binary form, so a plain subtraction can
    // leave a tiny remainder next to -600. The second pair, 700.20 and 0.10, checks the same with
    // a positive result.
    addContract(1, 801, QStringLiteral("Д-1"), 5000.10, 5000.10, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    addContract(2, 802, QStringLiteral("Д-2"), 700.20, 700.20, QDate(2024, 3, 1), 0, QDate(2024, 3, 1));
    addEntry(11, 801, QDate(2024, 3, 5), 5600.10);
    addEntry(12, 802, QDate(2024, 3, 6), 0.10);
    auto form = window("TSDogSlave");
    slave(*form, "VYPISKA");
    choose(*form, "DogSlaveTypeRG", 2);
    const QString file = run(*form, "TSDogSlave", QStringLiteral("counterparties"));
    ASSERT_FALSE(file.isEmpty());
    BalanceBook b(file);
    const int a = b.rowOf(1, bt("Замовник А"));
    ASSERT_GT(a, 1);
    // An exact comparison of the stored number: it must be the double for -600, with nothing left
    // over from the subtraction. The minus sign also shows that an overpaid contract isn't cut off
    // at 0.
    EXPECT_EQ(b.cell(4, a)[QStringLiteral("v")].toDouble(), -600.0);
    EXPECT_EQ(b.cell(4, b.rowOf(1, bt("Замовник Б")))[QStringLiteral("v")].toDouble(), 700.1);
    // rowOf() wants the whole text, so the captions "ВСЬОГО: ДОГ" and "ВСЬОГО: ВИП" don't count as
    // the total row.
    const int total = b.rowOf(1, bt("ВСЬОГО"));
    ASSERT_GT(total, a) << "the total row has its label";
    // The totals are sums of doubles and so are compared with a small tolerance: 5000.10 + 700.20
    // = 5700.30, 5600.10 + 0.10 = 5600.20 and -600 + 700.10 = 100.10. The last also equals the
    // difference of the first two.
    EXPECT_NEAR(b.cell(2, total)[QStringLiteral("c")].toDouble(), 5700.30, 1e-9);
    EXPECT_NEAR(b.cell(3, total)[QStringLiteral("c")].toDouble(), 5600.20, 1e-9);
    EXPECT_NEAR(b.cell(4, total)[QStringLiteral("c")].toDouble(), 100.10, 1e-9);
}
