// The register families of "Звіти та реєстр" over a real database with the program's clock
// held on 15.03.2024 and February 2024 as the period: the payment-order registers as
// workbooks read back by openpyxl and through the engine's template, the tax-invoice
// registers through the print dialog and the engine, the J0215101 file and the two
// register text files read back as bytes.
#include "ReportsWindowFixture.h"

#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "platform/text/CodePages.h"
#include "reports/print/PrintOleForm.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportsForm.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"
#include "support/TypedNumbers.h"
#include "platform/office/DocumentOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>

using testsupport::ReportsWindowTest;
using testsupport::XlsReadBack;
using testsupport::XlsxReadBack;

namespace registertests {

// Decodes the literal as UTF-8, which the Cyrillic texts of this file need. ASCII names go through
// QString::fromLatin1 or QStringLiteral instead; Cyrillic passed through fromLatin1 would turn
// each byte into a character of its own and match nothing.
QString rf(const char* text) { return QString::fromUtf8(text); }

// Turns a column and row, both counted from 1, into a spreadsheet reference such as "C7". A column
// of 0 would give no letters at all, so callers start at 1.
QString cellRef(int column, int row)
{
    QString ref;
    // Columns count in base 26 without a zero digit, hence the n - 1 in both places. Column 28: 27
    // % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A" in front, so "AB". Column 26: 25 % 26 =
    // 25 gives "Z" and n becomes 0, so the loop ends there.
    for (int n = column; n > 0; n = (n - 1) / 26) ref.prepend(QChar(u'A' + (n - 1) % 26));
    return ref + QString::number(row);
}

// Every row of the first sheet as its cell texts joined by "|", trailing empty cells left off.
QStringList sheetRows(const QString& file, QString* header = nullptr)
{
    // The reader works on a copy beside the workbook with a fixed .xlsx name, so the report's own
    // file stays as the program left it.
    const QString readable = QFileInfo(file).absolutePath() + QStringLiteral("/register-read-back.xlsx");
    // QFile::copy refuses to overwrite, so a copy left by a run that broke off would make the next
    // one fail.
    QFile::remove(readable);
    // A failed copy gives an empty list and leaves *header untouched. A caller that indexes
    // rows[0] has to check for an empty list first.
    if (!QFile::copy(file, readable)) return {};
    XlsxReadBack book(readable);
    const QJsonObject sheet = book.sheet(1);
    if (header) *header = sheet[QStringLiteral("header")].toString();
    QStringList rows;
    // Sheet rows count from 1 and the list from 0, so sheet row r ends up at rows[r - 1].
    for (int r = 1; r <= sheet[QStringLiteral("maxRow")].toInt(); ++r) {
        QStringList cells;
        for (int c = 1; c <= sheet[QStringLiteral("maxColumn")].toInt(); ++c) cells << book.text(1, cellRef(c, r));
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        // Empty cells inside a row keep their place: "a", "", "c", "" becomes "a||c". That lets
        // tests pick a column with section(u'|', column - 1). A row without text is still added,
        // as an empty string, so row numbers do not shift.
        rows << cells.join(u'|');
    }
    QFile::remove(readable);
    return rows;
}

QStringList rowsContaining(const QStringList& rows, const QString& part)
{
    QStringList out;
    for (const QString& r : rows)
        if (r.contains(part)) out << r;
    return out;
}

} // namespace registertests

using namespace registertests;

// Tests here mostly go the same way: insert rows with the add... helpers, install answers for the
// dialogs, build a saved report with familyReport and call RunSavedReport, then read back what
// came out. Results arrive by different routes: folder->opened for workbooks the program writes,
// shown for documents given to the opener, the desktop or the dialog's file for exports, and the
// queries of td1 while a preview is open. Dialog answers have to be installed before the run,
// because they are called from inside it.
class RegisterReports : public ReportsWindowTest {
protected:
    void SetUp() override
    {
        // Goes first because the last step updates own firm 102, a row this class does not insert
        // itself.
        ReportsWindowTest::SetUp();
        // A home of the test's own: its desktop is where the register files go.
        oldHome = qEnvironmentVariable("HOME");
        oldConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The environment belongs to the whole process, so the old values are taken before this
        // line and put back in TearDown; otherwise later tests would run with a home folder that
        // is gone.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        QDir().mkpath(home.filePath(QStringLiteral(".config")));
        // The path is only named here and the folder is not made. One test relies on its absence
        // to show that no export began, another on its presence to show that the export made it.
        desktop = home.filePath(rf("Стільниця"));
        // On Linux Qt's QStandardPaths takes the desktop folder from user-dirs.dirs in the
        // configuration directory. The value stands in double quotes, as that file's format wants.
        QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the environment is restored in that case too.
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(desktop).toUtf8());
        // QFile buffers what is written; closing puts the line on disk before the program looks
        // for its desktop.
        dirs.close();
        // Records the file in place of starting a viewer, and answers true so the caller takes it
        // as opened. The lambda holds this, so it must not outlive the fixture; TearDown removes
        // it.
        office::SetDocumentOpener([this](const QString& file) {
            shown << file;
            keep(file);
            return true;
        });
        // Gives own firm 102 a name and code that differ from those of 101. The exports treat own
        // firms with the same code as one taxpayer, so this is what makes 101 and 102 two.
        td1->RunWrite([this] {
            td1->ExecSqlParams(rf("UPDATE MY_FIRM SET M_LNAME='ТОВ \"Бета\"', M_CODE='87654321' WHERE M_KEY_ID=102"),
                               {}, {}, false);
        });
    }
    void TearDown() override
    {
        // Removed before anything else is taken down, since the installed lambda writes to members
        // of this object.
        office::SetDocumentOpener({});
        qputenv("HOME", oldHome.toUtf8());
        // qEnvironmentVariable gives an empty string both for an unset variable and for an empty
        // one. Unsetting suits both, because an empty XDG_CONFIG_HOME counts as unset by the XDG
        // rules.
        if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", oldConfig.toUtf8());
        ReportsWindowTest::TearDown();
    }

    // The window on a saved report of the family (its tab's index) with these further lines.
    std::unique_ptr<TReportsForm> familyReport(const char* sheet, int page, const QString& more)
    {
        // Builds the settings in the form a saved report keeps them: "name=value" lines parted by
        // CR LF. PCMain is the tab's index and PropertiesForm its name, so page and sheet must
        // belong to the same tab, as 2 with TSPDraft and 4 with TSNalog do. DateCB=7 is February.
        QString text = QStringLiteral("PCMain=%1\r\nPropertiesForm=%2\r\nDateCB=7\r\n").arg(page).arg(QString::fromLatin1(sheet)) + more;
        // Period 1 and own firm 101 are filled in unless the caller names others. The leading CR
        // LF ends the caller's last line; where that line was ended already, an empty line
        // results. A caller that gives RIPeriodId alone still gets firm 101.
        if (!more.contains(QStringLiteral("RIPeriodId="))) text += QStringLiteral("\r\nRIPeriodId=1");
        if (!more.contains(QStringLiteral("DocListGridForm="))) text += QStringLiteral("\r\nDocListGridForm=101");
        // The report is stored first and then opened by its key, so the options take the same path
        // as those of a user's saved report. The caller owns the window, which closes with the
        // pointer.
        return openWindow(addReport(rf("Реєстр"), reportType(rf("Інші")), text));
    }

    // Passes the opened workbooks to keep() and returns the list. The list is not emptied here, so
    // a test that runs several reports clears folder->opened between them.
    QStringList workbooks(const QString& caseName = QString())
    {
        for (const QString& file : folder->opened) keep(file, caseName);
        return folder->opened;
    }

    // The order's number is "N" and its key, so tests can tell order rows from headings by the
    // first letter. The total already includes the VAT, unlike addNalog, which is given the net
    // sum and adds the VAT itself.
    void addOrder(int key, int myFirm, const QDate& date, const QVariant& exported, const QVariant& printed,
                  const QVariant& user, const QVariant& payee, const QVariant& code, double total, double vat)
    {
        // Insert and update run inside one RunWrite. The update sets the two flags and the user
        // separately, so a test can pass a typed null as easily as 0 or -1.
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("PDRAFT"),
                              {QStringLiteral("P_KEY_ID"), QStringLiteral("P_MF_ID"), QStringLiteral("P_DDATE"),
                               QStringLiteral("P_NUMBER"), QStringLiteral("P_ACTIVE"), QStringLiteral("P_F_LNAME"),
                               QStringLiteral("P_F_B_CODE"), QStringLiteral("P_TOTAL"), QStringLiteral("P_VAT"),
                               QStringLiteral("P_USAGEALL")},
                              {key, myFirm, QDateTime(date, QTime(0, 0)), QStringLiteral("N%1").arg(key), -1, payee, code,
                               total, vat, rf("Оплата за товар")},
                              false);
            // The flags and the user as given, nulls too.
            td1->ExecSqlParams(QStringLiteral("UPDATE PDRAFT SET P_IS_EXPORTED=:E, P_IS_PRINTED=:P, P_USERNAME=:U WHERE "
                                              "P_KEY_ID=:K"),
                               {QStringLiteral("E"), QStringLiteral("P"), QStringLiteral("U"), QStringLiteral("K")},
                               {exported, printed, user, key}, false);
        });
    }

    // Four orders of February: exported not printed, printed not exported, neither, and one
    // whose flags and user are null; one of another user; one of March.
    void addOrders()
    {
        // A QVariant built from a type alone is null but knows its type. It reaches the column as
        // null and not as 0 or an empty text, which are other cases for the filters.
        const QVariant none(QMetaType(QMetaType::Int));
        const QVariant noText(QMetaType(QMetaType::QString));
        // The orders are laid out so that each filter gives a list of its own. Of February and
        // firm 101, exported are N1 and N5, printed N2 and N5, and those of the current user N1,
        // N2 and N3. The balance sums follow from the totals: 1200 + 600 = 1800 for the first
        // payee with its code.
        addOrder(1, 101, QDate(2024, 2, 5), -1, 0, rf("Оксана"), rf("ТОВ Постачальник"), QStringLiteral("11111111"), 1200, 200);
        addOrder(2, 101, QDate(2024, 2, 6), 0, -1, rf("Оксана"), rf("ТОВ Постачальник"), QStringLiteral("11111111"), 600, 100);
        // The same payee name as before but a null code, so the balance has to keep this order in
        // a row apart from the two with a code.
        addOrder(3, 101, QDate(2024, 2, 7), 0, 0, rf("Оксана"), rf("ТОВ Постачальник"), noText, 300, 50);
        addOrder(4, 101, QDate(2024, 2, 8), none, none, noText, rf("ФОП Іваненко"), QStringLiteral("2222222222"), 90, 0);
        addOrder(5, 101, QDate(2024, 2, 9), -1, -1, rf("Петро"), rf("ФОП Іваненко"), QStringLiteral("2222222222"), 10, 0);
        addOrder(6, 101, QDate(2024, 3, 1), -1, -1, rf("Оксана"), rf("ФОП Іваненко"), QStringLiteral("2222222222"), 1, 0);
        // Dated in February but of own firm 102. It must stay out of reports on firm 101; if it
        // slipped in, the state filter would show N7 and the second payee's balance would be 101
        // instead of 100.
        addOrder(7, 102, QDate(2024, 2, 9), -1, -1, rf("Оксана"), rf("ФОП Іваненко"), QStringLiteral("2222222222"), 1, 0);
    }

    // Issued invoice: the total is net + vat, so 1000.00 and 200.00 store 1200.00. A payer of -1
    // marks a buyer that pays VAT and 0 one that does not. An adjustment differs by its filled
    // N_K_ORDER_TEXT; the document type is passed separately, so a test that wants an adjustment
    // gives both "РК" and true.
    void addNalog(int key, int myFirm, int firm, const QDate& date, const QString& number, double net, double vat,
                  const QString& rate, int payer, const QString& docType = rf("ПН"), bool adjustment = false)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("NALOG"),
                              {QStringLiteral("N_KEY_ID"), QStringLiteral("N_MF_ID"), QStringLiteral("N_F_ID"),
                               QStringLiteral("N_DDATE"), QStringLiteral("N_NUMBER"), QStringLiteral("N_TOTAL_NET"),
                               QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL"), QStringLiteral("N_NR"),
                               QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT_PAYER"), QStringLiteral("N_DOC_TYPE"),
                               QStringLiteral("N_ROW_ID"), QStringLiteral("N_ACTIVE"), QStringLiteral("N_K_ORDER_TEXT")},
                              {key, myFirm, firm, QDateTime(date, QTime(0, 0)), number, net, vat, net + vat, 0.0, rate,
                               payer, docType, key, -1, adjustment ? rf("Повернення") : QString()},
                              false);
        });
    }

    // Received invoice, with two dates: the one it bears and the one it was received on. The
    // registers choose by receipt, so tests set the two in different months to show which one
    // counts. nr is the part stored in NIN_NR, 0 unless given, and the buyer is this time the own
    // firm.
    void addNalogIn(int key, int myFirm, int firm, const QDate& date, const QDate& received, const QString& number,
                    double net, double vat, const QString& rate, int payer = -1, double nr = 0,
                    const QString& docType = rf("ПН"), bool adjustment = false)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("NALOGIN"),
                              {QStringLiteral("NIN_KEY_ID"), QStringLiteral("NIN_MF_ID"), QStringLiteral("NIN_F_ID"),
                               QStringLiteral("NIN_DDATE"), QStringLiteral("NIN_DDATE_RECEIVED"), QStringLiteral("NIN_NUMBER"),
                               QStringLiteral("NIN_TOTAL_NET"), QStringLiteral("NIN_VAT"), QStringLiteral("NIN_TOTAL"),
                               QStringLiteral("NIN_NR"), QStringLiteral("NIN_VAT_RATE"), QStringLiteral("NIN_VAT_PAYER"),
                               QStringLiteral("NIN_DOC_TYPE"), QStringLiteral("NIN_ROW_ID"), QStringLiteral("NIN_ACTIVE"),
                               QStringLiteral("NIN_K_ORDER_TEXT")},
                              {key, myFirm, firm, QDateTime(date, QTime(0, 0)), QDateTime(received, QTime(0, 0)), number,
                               net, vat, net + vat, nr, rate, payer, docType, key, -1,
                               adjustment ? rf("Повернення") : QString()},
                              false);
        });
    }

    // The short name gets the first 100 characters and the long name the whole text. A test with a
    // 250-character name expects 200 characters in the export, which the short name could not
    // supply. An empty tax number goes with a counterparty that pays no VAT.
    void addCounterparty(int key, const QString& name, const QString& taxNumber)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("FIRM"),
                              {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                               QStringLiteral("F_B_NALOG")},
                              {key, name.left(100), name, taxNumber}, false);
        });
    }

    // The February set of the J0215101 file and the registers.
    void addTaxInvoices()
    {
        // Counterparties come before the invoices that name them by key.
        addCounterparty(901, rf("ТОВ Платник"), QStringLiteral("987654321098"));
        addCounterparty(902, rf("Громадянин Неплатник"), QString());
        addCounterparty(903, rf("ТОВ Продавець"), QStringLiteral("123456789012"));
        // Two invoices to the same payer, to be summed into one row where a report groups by
        // buyer: 1000 + 500 = 1500 net and 200 + 100 = 300 VAT.
        addNalog(11, 101, 901, QDate(2024, 2, 3), QStringLiteral("1"), 1000.00, 200.00, QStringLiteral("+"), -1);
        addNalog(12, 101, 901, QDate(2024, 2, 10), QStringLiteral("2"), 500.00, 100.00, QStringLiteral("+"), -1);
        // The one invoice to a buyer that pays no VAT. Its 300 and 60 go to the sums of non-payers
        // and not into a buyer's row.
        addNalog(13, 101, 902, QDate(2024, 2, 12), QStringLiteral("3"), 300.00, 60.00, QStringLiteral("+"), 0);
        // January's invoice is not February's.
        addNalog(14, 101, 901, QDate(2024, 1, 30), QStringLiteral("99"), 7.00, 1.40, QStringLiteral("+"), -1);
        // Issued on 28 January and received on 2 February, so it belongs to February only where
        // the date of receipt decides.
        addNalogIn(21, 101, 903, QDate(2024, 1, 28), QDate(2024, 2, 2), QStringLiteral("77"), 800.00, 160.00,
                   QStringLiteral("+"));
    }

    // The dialog of the J0215101 file answered with this file (empty: cancelled).
    void answerZdiDialog(const QString& file)
    {
        // file is captured by value because the handler runs later, from inside RunSavedReport,
        // when this function has returned. The cast holds as long as the dialog of that name is a
        // QFileDialog.
        answerModal(QStringLiteral("J0215101SaveDialog"), [this, file](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            // What the dialog offers is recorded before the answer is chosen, so a cancelled
            // dialog leaves its entries too and counts in the number of titles.
            zdiTitles << files.windowTitle();
            zdiStarts << files.directory().absolutePath();
            zdiFilters << files.nameFilters().join(u';');
            zdiSuffixes << files.defaultSuffix();
            if (file.isEmpty()) return int(QDialog::Rejected);
            files.selectFile(file);
            return int(QDialog::Accepted);
        });
    }

    // Declared in the fixture so that the folder lives until TearDown has put the old HOME back.
    testsupport::TempDir home;
    QString oldHome, oldConfig, desktop;
    // Files given to the document opener, such as filled Excel templates. Workbooks the program
    // writes itself are looked up in folder->opened.
    QStringList shown;
    // One entry in each list for every dialog answered through answerZdiDialog. They grow over the
    // whole test, so a loop compares sizes at its end and not after each pass.
    QStringList zdiTitles, zdiStarts, zdiFilters, zdiSuffixes;
};

// --- payment orders ---------------------------------------------------------------------------

// The state filter: "експортовані" the exported orders, "друковані" the printed ones, "всі"
// every order, one whose flags and user were never set too.
TEST_F(RegisterReports, TheOrderStateChoosesTheOrdersAndAllListsThoseWithoutFlags)
{
    addOrders();
    // state is the index in the order-state option and numbers the expected orders in the order of
    // the rows. N4 has null flags and a null user and appears under index 2 alone: a filter
    // written as a comparison would lose it, as null equals nothing.
    const struct {
        int state;
        const char* numbers;
    } cases[] = {{0, "N1,N5"}, {1, "N2,N5"}, {2, "N1,N2,N3,N4,N5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Both lists gather over the test, and the checks below expect exactly one workbook and no
        // message for this pass.
        folder->opened.clear();
        messages->clear();
        // Type 0 is the list of orders, the user filter is off so that orders of other users
        // count, and without a template the result is a workbook.
        auto form = familyReport("TSPDraft", 2, QStringLiteral("PDraftTypeRG=0\r\nPDraftPrintedRG=%1\r\n"
                                                               "DocMasterUserFilterSB=False\r\nUseShablonCB=False\r\n")
                                                    .arg(c.state));
        form->RunSavedReport();
        // Stops here if the report complained, as the message tells more than the failed access to
        // a workbook would.
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_EQ(workbooks(QStringLiteral("state_%1").arg(c.state)).size(), 1);
        EXPECT_EQ(QFileInfo(folder->opened[0]).suffix(), QStringLiteral("xlsx"));
        QString header;
        const QStringList rows = sheetRows(folder->opened[0], &header);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(header.contains(rf("ПЛАТІЖНІ ДОРУЧЕННЯ"))) << header.toStdString();
        // The first cell carries the period beside its caption, which shows that DateCB=7 became 1
        // to 29 February. The number is the sixth column, hence index 5 in the loop below.
        EXPECT_EQ(rows[0], rf("ФІРМА  (01.02.2024-29.02.2024)|ЄДРПОУ|Р/Р|МФО|БАНК|НОМЕР|ДАТА|ПРИЗНАЧЕННЯ ПЛАТЕЖУ|ПДВ|СУМА"));
        QStringList numbers;
        // Starts after the heading row. A row counts only if its sixth cell begins with "N", as
        // the numbers made by addOrder do.
        for (int r = 1; r < rows.size(); ++r) {
            const QString n = rows[r].section(u'|', 5, 5);
            if (n.startsWith(u'N')) numbers << n;
        }
        // Joined with commas, the comparison covers the order of the rows as well as their choice.
        EXPECT_EQ(numbers.join(u','), QString::fromLatin1(c.numbers));
    }
}

// "По кор." down: only the current user's orders; a report template's users line holds
// that name in single quotes.
TEST_F(RegisterReports, TheResponsibleUserButtonKeepsTheCurrentUsersOrders)
{
    addOrders();
    // The same list with the user filter on and state 2, so nothing but the user narrows it. N4
    // has no user and N5 another one; both drop out.
    auto form = familyReport("TSPDraft", 2,
                             QStringLiteral("PDraftTypeRG=0\r\nPDraftPrintedRG=2\r\nDocMasterUserFilterSB=True\r\n"
                                            "UseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(workbooks().size(), 1);
    const QStringList rows = sheetRows(folder->opened[0]);
    QStringList numbers;
    // No heading has to be skipped here: the caption "НОМЕР" begins with the Cyrillic letter, not
    // with the Latin N.
    for (const QString& r : rows)
        if (r.section(u'|', 5, 5).startsWith(u'N')) numbers << r.section(u'|', 5, 5);
    EXPECT_EQ(numbers.join(u','), QStringLiteral("N1,N2,N3"));

    // Through the delivered template of the register.
    const int registerTemplate =
        value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_KIND='TSPDraft0' AND SH_IS_DEF=0")).toInt();
    // toInt() gives 0 when there is no such template, and a report saved with key 0 would test
    // something else.
    ASSERT_GT(registerTemplate, 0);
    QString users, title, text;
    // The values are read while the preview is open, when the engine holds the prepared report.
    // Rejecting closes the preview. The strings are captured by reference and are filled by the
    // time RunSavedReport returns.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        QVariant v;
        td1->Report().OnGetValue(rf("ПОЛЬЗОВАТЕЛИ В ОТЧЕТЕ"), v);
        users = v.toString();
        td1->Report().OnGetValue(rf("НАЗВАНИЕ ОТЧЕТА"), v);
        title = v.toString();
        // The text of the prepared pages, so the check is on what the template printed and not on
        // the query alone.
        text = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    // The same options as above, but with the template switched on and its key given, so the run
    // goes through the engine's preview and not to a workbook.
    auto templated = familyReport("TSPDraft", 2,
                                  QStringLiteral("PDraftTypeRG=0\r\nPDraftPrintedRG=2\r\nDocMasterUserFilterSB=True\r\n"
                                                 "UseShablonCB=True\r\nRIShablonId=%1\r\n")
                                      .arg(registerTemplate));
    templated->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(users, rf("Вибрані користувачі: 'Оксана'"));
    EXPECT_EQ(title, rf("Реєстр платежів для Альфа-25"));
    // N3 is the current user's and N5 is not, so the filter reaches the template's data as well as
    // its users line.
    EXPECT_TRUE(text.contains(QStringLiteral("N3"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("N5"))) << text.toStdString();
}

// The balance per payee counts every order it sums, one without a payee code too.
TEST_F(RegisterReports, TheBalancePerPayeeCountsEveryOrderItSums)
{
    addOrders();
    // Type 1 is the balance per payee. State 2 and no user filter leave the five February orders
    // of firm 101.
    auto form = familyReport("TSPDraft", 2,
                             QStringLiteral("PDraftTypeRG=1\r\nPDraftPrintedRG=2\r\nDocMasterUserFilterSB=False\r\n"
                                            "UseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(workbooks().size(), 1);
    QString header;
    const QStringList rows = sheetRows(folder->opened[0], &header);
    EXPECT_TRUE(header.contains(rf("БАЛАНС ПО ПОСТАЧАЛЬНИКАМ"))) << header.toStdString();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0], rf("ФІРМА-ПОСТАЧАЛЬНИК  (01.02.2024-29.02.2024)|ЄДРПОУ|#|ВСЬОГО СУМА|ВСЬОГО ВАТ"));
    // Worked out from addOrders: orders 1 and 2 give 2|1800|300, order 3 without a code 1|300|50,
    // orders 4 and 5 give 2|100|0. A count taken over the code column would show 0 in the middle
    // row, because counting a column skips nulls.
    const QStringList expected{rf("ТОВ Постачальник|11111111|2|1800|300"), rf("ТОВ Постачальник||1|300|50"),
                               rf("ФОП Іваненко|2222222222|2|100|0")};
    // Looks for whole rows wherever they stand, so the order of the payees is left open.
    for (const QString& e : expected) EXPECT_TRUE(rows.contains(e)) << e.toStdString() << "\n" << rows.join(u'\n').toStdString();
}

// No own firm selected: refused before any statement.
TEST_F(RegisterReports, TheRegistersWithoutAnOwnFirmAskForOne)
{
    addOrders();
    addTaxInvoices();
    // Adds a period that has no own firms, for the reports below to be opened on.
    td1->RunWrite([this] {
        td1->InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")},
                          {3, QStringLiteral("2027")}, false);
    });
    // Covers both kinds of the payment register, five kinds of the tax-invoice tab and one more
    // family, so the refusal is checked on each path and not on one alone.
    const struct {
        const char* sheet;
        int page;
        const char* more;
    } cases[] = {
        {"TSPDraft", 2, "PDraftTypeRG=0\r\nPDraftPrintedRG=2\r\n"},
        {"TSPDraft", 2, "PDraftTypeRG=1\r\nPDraftPrintedRG=2\r\n"},
        {"TSNalog", 4, "NalogReestrVersionGB=0\r\n"},
        {"TSNalog", 4, "NalogReestrVersionGB=1\r\n"},
        {"TSNalog", 4, "NalogReestrVersionGB=3\r\n"},
        {"TSNalog", 4, "NalogReestrVersionGB=4\r\n"},
        {"TSNalog", 4, "NalogReestrVersionGB=5\r\n"},
        {"TSRoll", 13, "RollFieldPeriodCB=0\r\n"},
    };
    // Stays false if no print dialog came up; were the refusal to come too late, the handler would
    // close the dialog and leave its mark here.
    bool asked = false;
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog&) {
        asked = true;
        return int(QDialog::Rejected);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more);
        messages->clear();
        // With RIPeriodId given, familyReport adds no period of its own but still adds firm 101.
        // That firm is not among those of period 3, so the window ends up with no own firm
        // selected.
        auto form = familyReport(c.sheet, c.page, rf(c.more) + QStringLiteral("RIPeriodId=3\r\nUseShablonCB=False\r\n"));
        form->RunSavedReport();
        EXPECT_EQ(messages->texts(), QStringList{rf("Виберіть нашу фірму!")});
        // The main query is closed, so the refusal came before the report opened its data.
        EXPECT_FALSE(td1->RQ1().isOpen());
    }
    // Checked once after the loop, because one dialog, one workbook or one export in any pass
    // would be enough to break it. SetUp does not make the desktop folder, so its absence shows
    // that no export got that far.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(folder->opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(desktop));
}

// --- tax-invoice registers ---------------------------------------------------------------------

// The received register of February: listed by the date of receipt; rate "-" with no
// unregistered part gives F9F its net total, rate "+" leaves F9F null.
TEST_F(RegisterReports, TheReceivedRegisterListsByReceiptAndSplitsByRate)
{
    addTaxInvoices();
    addNalogIn(22, 101, 903, QDate(2024, 2, 12), QDate(2024, 2, 14), QStringLiteral("78"), 400.00, 0.0,
               QStringLiteral("-"));
    // Received in March: not February's.
    addNalogIn(23, 101, 903, QDate(2024, 2, 27), QDate(2024, 3, 1), QStringLiteral("79"), 5.00, 1.0, QStringLiteral("+"));
    // Version 0 is the register of received invoices.
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=0\r\nUseShablonCB=False\r\n"));
    QStringList keys;
    // Kept as QVariant because the test has to tell a null field from one that holds 0.
    QList<QVariant> f9, f7;
    // The print dialog shows the kind's first template, a report of the engine.
    const auto read = [&](QDialog&) {
        // The same handler answers two dialogs, the print dialog and the preview, and both may
        // come up in one run. The guard keeps the rows from being listed twice.
        if (!keys.isEmpty()) return int(QDialog::Rejected);
        db::Query& rq1 = td1->RQ1();
        // Begins with first(), since the report may have moved the query before the dialog opened.
        for (rq1.first(); !rq1.eof(); rq1.next()) {
            keys << rq1.field(QStringLiteral("NIN_NUMBER")).asString();
            f9 << rq1.field(QStringLiteral("F9F")).asVariant();
            f7 << rq1.field(QStringLiteral("F7F")).asVariant();
        }
        return int(QDialog::Rejected);
    };
    answerModal(QStringLiteral("PrintOleForm"), read);
    answerModal(QStringLiteral("TfrPreviewForm"), read);
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    // Number 77 was received on 2 February and 78 on the 14th. Number 79 bears a February date but
    // was received on 1 March and stays out.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("77"), QStringLiteral("78")}));
    // Ends the test before the indexed reads below if a row is lacking. f7 is filled in step with
    // f9, so one check serves for both.
    ASSERT_EQ(f9.size(), 2);
    // Number 77 has rate "+": its 800.00 stands in F7F and F9F is null. Number 78 has rate "-" and
    // nothing in NIN_NR, so its 400.00 stands in F9F and F7F is null.
    EXPECT_TRUE(f9[0].isNull());
    EXPECT_DOUBLE_EQ(f7[0].toDouble(), 800.00);
    EXPECT_DOUBLE_EQ(f9[1].toDouble(), 400.00);
    EXPECT_TRUE(f7[1].isNull());
}

// The issued register lists the adjustments with the invoices; two own firms give one
// sequence.
TEST_F(RegisterReports, TheIssuedRegisterListsAdjustmentsAndBothOwnFirmsInOneSequence)
{
    addTaxInvoices();
    // An invoice of the second own firm, dated between those of the first, so that a list grouped
    // by firm would differ from one running sequence.
    addNalog(15, 102, 901, QDate(2024, 2, 20), QStringLiteral("5"), 10.0, 2.0, QStringLiteral("+"), -1);
    // Number "4" is dated after number "5", which sets the order by date apart from the order by
    // number.
    addNalog(16, 101, 901, QDate(2024, 2, 25), QStringLiteral("4"), -100.0, -20.0, QStringLiteral("+"), -1, rf("РК"), true);
    // Naming both firms here keeps familyReport from adding its own line for 101 alone.
    auto form = familyReport("TSNalog", 4,
                             QStringLiteral("NalogReestrVersionGB=1\r\nUseShablonCB=False\r\nDocListGridForm=101,102\r\n"));
    QStringList numbers;
    const auto read = [&](QDialog&) {
        // Both dialogs share this handler too; rows are taken at the first one.
        if (!numbers.isEmpty()) return int(QDialog::Rejected);
        db::Query& rq1 = td1->RQ1();
        for (rq1.first(); !rq1.eof(); rq1.next()) numbers << rq1.field(QStringLiteral("N_NUMBER")).asString();
        return int(QDialog::Rejected);
    };
    answerModal(QStringLiteral("PrintOleForm"), read);
    answerModal(QStringLiteral("TfrPreviewForm"), read);
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    // Dates 3, 10, 12, 20 and 25 February give 1, 2, 3, 5, 4. Sorted by number the last two would
    // change places, and grouped by own firm number 5 would come last.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5"),
                                    QStringLiteral("4")}));
}

// The delivered Excel templates of both registers fill through the print dialog with one
// numbered row per invoice.
TEST_F(RegisterReports, TheDeliveredExcelRegistersFillThroughThePrintDialog)
{
    addTaxInvoices();
    // item is the version on the tax-invoice tab and is also the last figure of the template's
    // kind: 1 goes with TSNalog1, 0 with TSNalog0.
    const struct {
        int item;
        const char* templateName;
        const char* kind;
        QStringList numbers;
    } cases[] = {
        {1, "Реєстр вихідних податкових (Excel)", "TSNalog1", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
        {0, "Реєстр вхідних податкових (Excel)", "TSNalog0", {QStringLiteral("77")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        // The pass expects exactly one document, so what the pass before it opened is dropped.
        shown.clear();
        messages->clear();
        // A window is opened before the template is looked up, as in the other tests here that
        // read a key from SHABLON. Keep that order when moving the lookup.
        openWindow();
        const int key = value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_NAME=:P1 AND SH_KIND=:P2 AND "
                                             "SH_IS_DEF=0"),
                              {rf(c.templateName), QString::fromLatin1(c.kind)})
                            .toInt();
        ASSERT_GT(key, 0);
        // Accepting lets the dialog go on and fill the template; the other tests reject it because
        // they want the data alone.
        answerModal(QStringLiteral("PrintOleForm"), [&](QDialog&) { return int(QDialog::Accepted); });
        auto form = familyReport("TSNalog", 4,
                                 QStringLiteral("NalogReestrVersionGB=%1\r\nUseShablonCB=True\r\nRIShablonId=%2\r\n")
                                     .arg(c.item)
                                     .arg(key));
        form->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList());
        // The filled template arrives through the document opener, so it is found in shown and not
        // in folder->opened.
        ASSERT_EQ(shown.size(), 1);
        XlsReadBack book(shown[0]);
        // An unreadable workbook ends the test here and not with an empty list of rows.
        ASSERT_TRUE(book.ok());
        const QStringList rows = book.rows(1);
        // One row per invoice, numbered from 1 in the first column.
        int n = 0;
        // n is the number the invoice's row must bear. The whole sheet is searched for that row,
        // so the count of heading rows in the template does not matter.
        for (const QString& number : c.numbers) {
            ++n;
            bool found = false;
            for (const QString& row : rows) {
                const QStringList cells = row.split(u'|');
                if (cells.value(0) == QString::number(n) && cells.contains(number)) found = true;
            }
            EXPECT_TRUE(found) << number.toStdString() << "\n" << rows.join(u'\n').toStdString();
        }
    }
}

// "Додаток 5" in detail shows only through a report template: without one the user is told.
TEST_F(RegisterReports, TheDetailedAppendixWithoutAReportTemplateAsksForOne)
{
    addTaxInvoices();
    bool previewed = false;
    // The preview must not come up in this first run; if it does, the handler closes it and the
    // flag shows it.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        previewed = true;
        return int(QDialog::Rejected);
    });
    // Version 2 is the detailed appendix, here with the template switched off.
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=2\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    EXPECT_EQ(messages->texts(), QStringList{rf("Для цього звіту виберіть шаблон звіту.")});
    EXPECT_FALSE(previewed);
    // As with the own firm, the refusal comes before the query is opened.
    EXPECT_FALSE(td1->RQ1().isOpen());
    // With its template it shows the invoices to payers, adjustments left out.
    addNalog(16, 101, 901, QDate(2024, 2, 25), QStringLiteral("44"), -100.0, -20.0, QStringLiteral("+"), -1, rf("РК"), true);
    const int appendix = value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_KIND='TSNalog2' AND SH_IS_DEF=0 AND "
                                              "SH_NAME=:P1"),
                               {rf("НДС Дополнение5")})
                             .toInt();
    ASSERT_GT(appendix, 0);
    QStringList numbers;
    // Answers the preview from here on. The flag is still false from the first run, so its later
    // true can only come from the run with the template.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        previewed = true;
        db::Query& rq1 = td1->RQ1();
        for (rq1.first(); !rq1.eof(); rq1.next()) numbers << rq1.field(QStringLiteral("N_NUMBER")).asString();
        return int(QDialog::Rejected);
    });
    // The refusal of the first run is still in the list and would break the check for no messages.
    messages->clear();
    auto withTemplate = familyReport(
        "TSNalog", 4, QStringLiteral("NalogReestrVersionGB=2\r\nUseShablonCB=True\r\nRIShablonId=%1\r\n").arg(appendix));
    withTemplate->RunSavedReport();
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_TRUE(previewed);
    // Of the rows present, number 3 went to a buyer that pays no VAT, 44 is an adjustment and 99
    // is January's, which leaves 1 and 2.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// --- the J0215101 file -----------------------------------------------------------------------

// February of own firm 12345678: the header, the sums to non-payers, one row per buyer that
// pays VAT and one per seller with the month of receipt; windows-1251, CR LF.
TEST_F(RegisterReports, TheJ0215101FileOfFebruary)
{
    addTaxInvoices();
    const QString target = home.filePath(QStringLiteral("out/feb.zdi"));
    // The folder has to exist beforehand, because opening a file for writing does not make the
    // folders on its path.
    QDir().mkpath(home.filePath(QStringLiteral("out")));
    answerZdiDialog(target);
    // Version 4 is the export to the J0215101 file.
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=4\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(zdiTitles, QStringList{rf("Вкажіть файл для збереження")});
    // The dialog starts on the desktop even though the test then chooses another folder; the
    // program has made the desktop by that time, as the check on isDir() shows.
    EXPECT_EQ(zdiStarts, QStringList{desktop});
    EXPECT_EQ(zdiFilters, QStringList{rf("Файл (*.zdi)")});
    EXPECT_EQ(zdiSuffixes, QStringList{QStringLiteral("zdi")});
    EXPECT_TRUE(QFileInfo(desktop).isDir()) << "the desktop is made";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    keep(target);
    const QString text = platform::DecodeText(bytes, platform::CodePage::Ansi);
    // Encoding the decoded text again must give the same bytes, so nothing was lost or replaced in
    // decoding and the text compared below stands for the whole file.
    EXPECT_EQ(platform::EncodeText(text, platform::CodePage::Ansi), bytes);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // fromLatin1 maps each byte to one character. With the CR LF pairs taken out, a line feed that
    // is left would be one without its CR.
    EXPECT_FALSE(QString::fromLatin1(bytes).remove(QStringLiteral("\r\n")).contains(u'\n'));
    // The figures come from addTaxInvoices. R01G3 and R01G4 are the 300 and 60 to the non-payer;
    // TAB1 sums the payer's two invoices to 1500 and 300; TAB2 has 800 and 160 with month 2, that
    // of receipt, although the invoice was issued in January. The empty last entry is what split()
    // leaves after the final CR LF.
    const QStringList expected{
        QStringLiteral("PerType=M2"),
        QStringLiteral("Year=2024"),
        QStringLiteral("Encoding=ANSI"),
        rf("J0215101.FIRM_NAME=ТОВ \"Альфа\""),
        QStringLiteral("J0215101.FIRM_EDRPOU=12345678"),
        QStringLiteral("J0215101.FIRM_YO=12345678"),
        QStringLiteral("J0215101.R01G3=300"),
        QStringLiteral("J0215101.R01G4=60"),
        QStringLiteral("GROUP \"J0215101.1\""),
        QStringLiteral("{"),
        QStringLiteral("J0215101.TAB1_A1=1"),
        QStringLiteral("J0215101.TAB1_A2=987654321098"),
        QStringLiteral("J0215101.TAB1_A3=1500"),
        QStringLiteral("J0215101.TAB1_A4=300"),
        QStringLiteral("}"),
        QStringLiteral("GROUP \"J0215101.1\" END"),
        QStringLiteral("GROUP \"J0215101.2\""),
        QStringLiteral("{"),
        QStringLiteral("J0215101.TAB2_A1=1"),
        QStringLiteral("J0215101.TAB2_A2=123456789012"),
        QStringLiteral("J0215101.TAB2_A3=2"),
        QStringLiteral("J0215101.TAB2_B3=2024"),
        QStringLiteral("J0215101.TAB2_A4=800"),
        QStringLiteral("J0215101.TAB2_A5=160"),
        QStringLiteral("}"),
        QStringLiteral("GROUP \"J0215101.2\" END"),
        QString(),
    };
    // Comparing whole lists checks the order of the lines and that nothing stands between them.
    EXPECT_EQ(text.split(QStringLiteral("\r\n")), expected);
}

// The sums of the file are the typed amounts as stored, with ".": one buyer a typed amount,
// and the non-payers' sum of 0,1 and 0,2 as the 0.3 it is.
TEST_F(RegisterReports, TheJ0215101FileCarriesTypedSumsAsStored)
{
    const QList<testsupport::TypedNumber> numbers = testsupport::TypedNumbers();
    // From the buyer's tax number to the text the file must show. One map serves for net and VAT,
    // because both are entered with the same amount.
    QHash<QString, QString> expected;
    // Buyers get keys from 101 on, clear of the non-payer's key 99. Invoices use key * 10 and key
    // * 10 + 1, so buyer 101 has 1010 and 1011 and buyer 102 begins at 1020.
    int key = 100;
    for (const testsupport::TypedNumber& n : numbers) {
        ++key;
        // Twelve digits padded with zeros, so key 101 becomes "000000000101". It is unique for
        // each buyer and serves to find the buyer's row again.
        const QString taxNumber = QStringLiteral("%1").arg(key, 12, 10, QLatin1Char('0'));
        addCounterparty(key, rf("Платник %1").arg(key), taxNumber);
        // A typed sum is entered as two invoices, so that the adding happens in the program. The
        // parts are fixed at 0.1 and 0.2 whatever the text says; another sum in the list of
        // numbers would need its own parts here.
        if (n.typed.contains(u'+')) {
            addNalog(key * 10, 101, key, QDate(2024, 2, 3), QString::number(key * 10), 0.1, 0.1, QStringLiteral("+"), -1);
            addNalog(key * 10 + 1, 101, key, QDate(2024, 2, 4), QString::number(key * 10 + 1), 0.2, 0.2, QStringLiteral("+"), -1);
        } else {
            addNalog(key * 10, 101, key, QDate(2024, 2, 3), QString::number(key * 10), n.stored, n.stored, QStringLiteral("+"), -1);
        }
        expected.insert(taxNumber, n.held);
    }
    addCounterparty(99, rf("Громадянин Неплатник"), QString());
    // In binary floating point 0.1 + 0.2 is 0.30000000000000004. The sum to non-payers must still
    // read 0.3, so these two invoices show whether the rounding error gets into the file.
    addNalog(991, 101, 99, QDate(2024, 2, 12), QStringLiteral("991"), 0.1, 0.02, QStringLiteral("+"), 0);
    addNalog(992, 101, 99, QDate(2024, 2, 13), QStringLiteral("992"), 0.2, 0.04, QStringLiteral("+"), 0);
    const QString target = home.filePath(QStringLiteral("out/typed.zdi"));
    QDir().mkpath(home.filePath(QStringLiteral("out")));
    answerZdiDialog(target);
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=4\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    keep(target, QStringLiteral("typed-sums"));
    const QStringList lines = platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("J0215101.R01G3=0.3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("J0215101.R01G4=0.06")));
    QHash<QString, QString> net, vat;
    // The bound leaves room for the two lines read after the match: A2 with the tax number is
    // followed by A3, the net sum, and A4, the VAT.
    for (int i = 0; i + 2 < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("J0215101.TAB1_A2="))) continue;
        const QString buyer = lines[i].section(u'=', 1);
        net.insert(buyer, lines[i + 1].section(u'=', 1));
        vat.insert(buyer, lines[i + 2].section(u'=', 1));
    }
    // Comparing whole maps also finds a buyer left out or one too many, which looking up single
    // sums would not.
    EXPECT_EQ(net, expected);
    EXPECT_EQ(vat, expected);
}

// The period types, amounts with "." whatever their fractions, no non-payers, no received
// invoices, and a cancelled dialog.
TEST_F(RegisterReports, TheJ0215101FilePeriodsAndEmptyGroups)
{
    addCounterparty(901, rf("ТОВ Платник"), QStringLiteral("987654321098"));
    // The sole invoice of this test, so periods without 3 October 2024 have no buyers and none of
    // the cases has non-payers or received invoices.
    addNalog(31, 101, 901, QDate(2024, 10, 3), QStringLiteral("1"), 1000.25, 200.05, QStringLiteral("+"), -1);
    QDir().mkpath(home.filePath(QStringLiteral("out")));
    // A whole month gives M with its number, where October is A; a whole quarter gives Q and a
    // half-year H. A full year gives Y with the year, and so does a period that fits none of
    // these: 20.12.2024 to 09.01.2025 gives Y2025, after the year it ends in.
    const struct {
        const char* from;
        const char* to;
        const char* perType;
        const char* year;
    } cases[] = {
        {"01.10.2024", "31.10.2024", "MA", "2024"}, {"01.04.2024", "30.06.2024", "Q2", "2024"},
        {"01.07.2024", "31.12.2024", "H2", "2024"}, {"01.01.2024", "31.12.2024", "Y2024", "2024"},
        {"20.12.2024", "09.01.2025", "Y2025", "2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perType);
        messages->clear();
        // Each case writes to a file of its own name, which lets the test count five files at the
        // end.
        const QString target = home.filePath(QStringLiteral("out/%1.zdi").arg(QString::fromLatin1(c.perType)));
        answerZdiDialog(target);
        auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=4\r\nUseShablonCB=False\r\n"));
        // The dates are typed over the February that the saved report brought in, and the run
        // takes them as they stand in the window.
        form->Date1Edit()->setText(QString::fromLatin1(c.from));
        form->Date2Edit()->setText(QString::fromLatin1(c.to));
        form->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        keep(target, QString::fromLatin1(c.perType));
        const QStringList lines = platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(0), QStringLiteral("PerType=") + QString::fromLatin1(c.perType));
        EXPECT_EQ(lines.value(1), QStringLiteral("Year=") + QString::fromLatin1(c.year));
        // Without non-payers the two sums are written as 0 and not left out.
        EXPECT_TRUE(lines.contains(QStringLiteral("J0215101.R01G3=0")));
        EXPECT_TRUE(lines.contains(QStringLiteral("J0215101.R01G4=0")));
        // Group 2 holds its opening and closing lines only.
        const int open2 = int(lines.indexOf(QStringLiteral("GROUP \"J0215101.2\"")));
        // indexOf gives -1 when the group is not there, and the check on open2 + 1 would then look
        // at the first line of the file.
        ASSERT_GE(open2, 0);
        EXPECT_EQ(lines.value(open2 + 1), QStringLiteral("GROUP \"J0215101.2\" END"));
        const QString type = QString::fromLatin1(c.perType);
        // These three periods contain 3 October. The second quarter ends before it and the last
        // period begins after it, so neither has amounts to look for.
        if (type == QLatin1String("MA") || type == QLatin1String("H2") || type == QLatin1String("Y2024")) {
            EXPECT_TRUE(lines.contains(QStringLiteral("J0215101.TAB1_A3=1000.25")));
            EXPECT_TRUE(lines.contains(QStringLiteral("J0215101.TAB1_A4=200.05")));
        }
    }
    // A cancelled dialog writes nothing.
    messages->clear();
    // An empty name makes the handler cancel the dialog.
    answerZdiDialog(QString());
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=4\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    EXPECT_EQ(messages->texts(), QStringList());
    // Five dialogs from the loop and the cancelled one: its title was recorded although nothing
    // was saved.
    EXPECT_EQ(zdiTitles.size(), 6);
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), 5);
    EXPECT_TRUE(QDir(desktop).entryList(QDir::Files).isEmpty());
}

// --- the register text files ------------------------------------------------------------------

// Start number 101: both files number from 101; codes of the document types, the
// adjustment sign, a long name cut to 200 characters, CP866 with Ukrainian letters as
// their look-alikes, money with the decimal comma, dates dd.MM.yyyy.
TEST_F(RegisterReports, TheRegisterTextFilesForTheTaxReportingProgram)
{
    addTaxInvoices();
    // The prefix has 13 characters, so 237 letters fill it up to 250. The prefix also holds two
    // Ukrainian letters that the export has to replace.
    const QString longName = rf("ПП Ґанок і Ко") + QString(250 - 13, u'Ж');
    ASSERT_EQ(longName.size(), 250);
    addCounterparty(904, longName, QStringLiteral("555555555555"));
    // An adjustment: both the type "РК" and the flag are given, and in the file they appear as
    // their own codes.
    addNalog(17, 101, 904, QDate(2024, 2, 26), QStringLiteral("6"), 1000.00, 200.00, QStringLiteral("+"), -1, rf("РК"), true);
    // A third document type without the adjustment flag, to show that the codes follow the flag
    // and not merely a type other than "ПН".
    addNalog(18, 101, 904, QDate(2024, 2, 27), QStringLiteral("7"), 10.00, 2.00, QStringLiteral("+"), -1, rf("ХЗ"));
    // Issued on 1 February and received on the 2nd, so the two date fields of its line differ.
    addNalogIn(22, 101, 904, QDate(2024, 2, 1), QDate(2024, 2, 2), QStringLiteral("78"), 1000.00, 200.00,
               QStringLiteral("+"), -1, 0, rf("РК"), true);
    QStringList asked;
    // On entry value holds what the prompt offers and on return what the user is taken to have
    // typed; true stands for confirming. The offered value is noted before it is replaced.
    core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& value) {
        asked << caption + u'|' + prompt + u'|' + value;
        value = QStringLiteral("101");
        return true;
    });
    // Version 5 is the export to the two register text files.
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=5\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    // The answerer is global and refers to a local of this test, so it is removed before the first
    // ASSERT that could leave the function early.
    core::setQueryAnswerer({});
    ASSERT_EQ(messages->texts(), QStringList());
    // One question serves for both files, with 1 as the number offered.
    EXPECT_EQ(asked, QStringList{rf("Номер п/п|Введіть стартовий номер|1")});
    const QString issuedFile = desktop + rf("/Альфа-25_вид.txt"), receivedFile = desktop + rf("/Альфа-25_отрим.txt");
    QFile issued(issuedFile), received(receivedFile);
    ASSERT_TRUE(issued.open(QIODevice::ReadOnly)) << QDir(desktop).entryList().join(u' ').toStdString();
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    keep(issuedFile);
    keep(receivedFile);
    const QStringList issuedLines = platform::DecodeText(issued.readAll(), platform::CodePage::Oem).split(QStringLiteral("\r\n"));
    const QStringList receivedLines =
        platform::DecodeText(received.readAll(), platform::CodePage::Oem).split(QStringLiteral("\r\n"));
    ASSERT_EQ(issuedLines.size(), 6);   // five lines and the empty text after the last CR LF
    // Two received invoices and the empty text after the last CR LF.
    ASSERT_EQ(receivedLines.size(), 3);
    // The total is 1000 + 200 = 1200,00. For an ordinary invoice the adjustment field is empty and
    // the code after it is 1.
    EXPECT_EQ(issuedLines[0], rf("101|03.02.2024|1|ТОВ Платник|987654321098|1200,00|1000,00|200,00|0,00|0,00|0,00|0|0||1|ПН"));
    // Of the 200 characters 13 are the prefix and 187 the filling. "Ґ" has become "Г" and the
    // Ukrainian "і" the Latin "i", one character for one, so the cut falls in the same place
    // before and after.
    const QString cut = rf("ПП Ганок i Ко") + QString(200 - 13, u'Ж');
    // The fourth line is numbered 101 + 3 = 104. An adjustment has 1 in the field that is empty
    // above, and the code 6 before its type.
    EXPECT_EQ(issuedLines[3], QStringLiteral("104|26.02.2024|6|") + cut +
                                  rf("|555555555555|1200,00|1000,00|200,00|0,00|0,00|0,00|0|0|1|6|РК"));
    EXPECT_EQ(issuedLines[4].section(u'|', 0, 0), QStringLiteral("105"));
    // Field 13 is the empty adjustment field, which is why the expected text begins with the
    // separator.
    EXPECT_EQ(issuedLines[4].section(u'|', 13), rf("|1|ХЗ"));
    // A received line begins with the date of receipt and ends with the date of issue, here 2
    // February and 28 January. It also has three more money fields than an issued line.
    EXPECT_EQ(receivedLines[0], rf("101|02.02.2024|77|ТОВ Продавець|123456789012|960,00|800,00|160,00|0,00|0,00|0,00|0,00|"
                                   "0,00|0,00|0|0||1|ПН|28.01.2024"));
    EXPECT_EQ(receivedLines[1], QStringLiteral("102|02.02.2024|78|") + cut +
                                    rf("|555555555555|1200,00|1000,00|200,00|0,00|0,00|0,00|0,00|0,00|0,00|0|0|1|6|РК|01.02.2024"));
}

// "abc" as start number numbers from 1; a period without invoices writes empty files.
TEST_F(RegisterReports, TheRegisterTextFilesStartAtOneAndMayBeEmpty)
{
    addTaxInvoices();
    // Confirms with a text that is no number; the numbering then begins at 1 and no message
    // appears.
    core::setQueryAnswerer([&](const QString&, const QString&, QString& value) {
        value = QStringLiteral("abc");
        return true;
    });
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=5\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    QFile issued(desktop + rf("/Альфа-25_вид.txt"));
    ASSERT_TRUE(issued.open(QIODevice::ReadOnly));
    keep(issued.fileName(), QStringLiteral("abc"));
    keep(desktop + rf("/Альфа-25_отрим.txt"), QStringLiteral("abc"));
    EXPECT_TRUE(issued.readAll().startsWith("1|03.02.2024|1|"));
    // Closed before the second run, which writes to the same path.
    issued.close();
    // December has nothing.
    form->Date1Edit()->setText(QStringLiteral("01.12.2023"));
    form->Date2Edit()->setText(QStringLiteral("31.12.2023"));
    // The same window runs again with the dates just typed, so it also shows that a second run
    // replaces the files and does not add to them.
    form->RunSavedReport();
    core::setQueryAnswerer({});
    ASSERT_EQ(messages->texts(), QStringList());
    // The files must open, so they exist, and have a size of 0: an empty period clears what the
    // first run wrote.
    for (const char* name : {"/Альфа-25_вид.txt", "/Альфа-25_отрим.txt"}) {
        QFile file(desktop + rf(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        keep(file.fileName(), QStringLiteral("december"));
        EXPECT_EQ(file.size(), 0) << name;
    }
}

// A character neither CP866 nor its look-alike table holds: the message names it and the
// document, and no file is written.
TEST_F(RegisterReports, TheRegisterTextFilesRefuseACharacterOutsideTheTable)
{
    addTaxInvoices();
    // Windows-1251 has the trade-mark sign but CP866 does not, so the name is fit for the J0215101
    // file and not for these two.
    addCounterparty(905, rf("ТОВ Зірка™"), QStringLiteral("666666666666"));
    addNalog(19, 101, 905, QDate(2024, 2, 28), QStringLiteral("8"), 1.00, 0.20, QStringLiteral("+"), -1);
    // Leaves the value alone, which accepts the number offered.
    core::setQueryAnswerer([&](const QString&, const QString&, QString&) { return true; });
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=5\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    core::setQueryAnswerer({});
    // One message for the whole export, not one for each file.
    ASSERT_EQ(messages->texts().size(), 1);
    const QString message = messages->texts()[0];
    EXPECT_TRUE(message.contains(rf("™"))) << message.toStdString();
    // The document is named by number and date, by which the user can find the invoice to correct.
    EXPECT_TRUE(message.contains(rf("№ 8 від 28.02.2024"))) << message.toStdString();
    // The earlier invoices of the month could have been written, yet neither file is there: the
    // export ends as a whole.
    EXPECT_TRUE(QDir(desktop).entryList(QDir::Files).isEmpty());
}

// --- the presets ---------------------------------------------------------------------------------

// The presets of the registers show their tab with their options.
TEST_F(RegisterReports, ThePresetsOfTheRegistersSetTheirOptions)
{
    auto form = openWindow();
    // item is the option the preset must select in the group, and useTemplate the state it must
    // leave in the template box. The export to text files is the one case without a template.
    const struct {
        const char* preset;
        const char* family;
        const char* group;
        int item;
        bool useTemplate;
    } cases[] = {
        {"Реєстр отриманих податкових", "TSNalog", "NalogReestrVersionGB", 0, true},
        {"Реєстр виданих податкових", "TSNalog", "NalogReestrVersionGB", 1, true},
        {"Реєстри податкових для БЕСТ-ЗВІТ", "TSNalog", "NalogReestrVersionGB", 5, false},
        {"Реєстр платіжних доручень", "TSPDraft", "PDraftTypeRG", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        QAction* preset = form->PresetAction(rf(c.preset));
        // Ends the test if a preset has no action, because the pointer is used below.
        ASSERT_NE(preset, nullptr);
        // Ticked on purpose before the preset runs, so that finding it clear afterwards shows the
        // preset's work and not the starting state.
        form->ReestrNalogAdditCB()->setChecked(true);
        preset->trigger();
        EXPECT_TRUE(preset->isEnabled());
        EXPECT_EQ(form->ActiveFamily(), QString::fromLatin1(c.family));
        EXPECT_EQ(form->OptionGroup(QString::fromLatin1(c.group))->ItemIndex(), c.item);
        EXPECT_EQ(form->UseShablonCB()->isChecked(), c.useTemplate);
        // Presets of the tax-invoice tab clear the additional box; the payment preset has to set
        // the state option to 2, which lists the orders whatever their flags.
        if (QString::fromLatin1(c.family) == QLatin1String("TSNalog")) EXPECT_FALSE(form->ReestrNalogAdditCB()->isChecked());
        else EXPECT_EQ(form->OptionGroup(QStringLiteral("PDraftPrintedRG"))->ItemIndex(), 2);
        EXPECT_TRUE(form->FamilyAction(QString::fromLatin1(c.family))->isEnabled());
    }
    EXPECT_EQ(form->PresetAction(rf("Реєстри податкових для БЕСТ-ЗВІТ"))->toolTip(),
              rf("Експорт реєстру у файли для імпорту у програму \"БЕСТ-ЗВІТ\""));
}

// The options of the register tabs are kept with the saved report and come back with it.
TEST_F(RegisterReports, TheRegisterOptionsAreSavedWithTheReport)
{
    // Options of both register tabs are given although the report opens on one of them, to show
    // that the hidden tab's options are kept as well.
    auto form = familyReport("TSNalog", 4,
                             QStringLiteral("NalogReestrVersionGB=3\r\nReestrNalogAdditCB=True\r\nPDraftTypeRG=1\r\n"
                                            "PDraftPrintedRG=1\r\n"));
    EXPECT_EQ(form->OptionGroup(QStringLiteral("NalogReestrVersionGB"))->ItemIndex(), 3);
    EXPECT_TRUE(form->ReestrNalogAdditCB()->isChecked());
    // The template's kind is the tab's name followed by the chosen item, so TSNalog with item 3
    // gives TSNalog3. SHABLON is searched by the same text in SH_KIND.
    EXPECT_EQ(form->ReportTemplateKey(), QStringLiteral("TSNalog3"));
    // Two options are changed and two left as loaded, so the saved text must hold both new and
    // untouched values.
    form->OptionGroup(QStringLiteral("NalogReestrVersionGB"))->SetItemIndex(4);
    form->ReestrNalogAdditCB()->setChecked(false);
    const QStringList lines = form->SaveReportSettings().split(QStringLiteral("\r\n"));
    for (const char* line : {"NalogReestrVersionGB=4", "ReestrNalogAdditCB=False", "PDraftTypeRG=1", "PDraftPrintedRG=1"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    // The same rule on the other tab: item 1 gives TSPDraft1.
    auto again = familyReport("TSPDraft", 2, QStringLiteral("PDraftTypeRG=1\r\n"));
    EXPECT_EQ(again->ReportTemplateKey(), QStringLiteral("TSPDraft1"));
}

// Typographic quotes, apostrophes, dashes and the ellipsis become their plain look-alikes
// in the OEM code page.
TEST_F(RegisterReports, TheRegisterTextFilesWriteTypographicSignsAsTheirLookAlikes)
{
    // Puts the typographic signs into one name. Unlike the trade-mark sign they have plain
    // look-alikes, so the export goes through.
    addCounterparty(906, rf("ТОВ «Зоря» – п’ять “зірок”…"), QStringLiteral("777777777777"));
    addNalog(20, 101, 906, QDate(2024, 2, 14), QStringLiteral("9"), 10.00, 2.00, QStringLiteral("+"), -1);
    core::setQueryAnswerer([&](const QString&, const QString&, QString&) { return true; });
    auto form = familyReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=5\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    core::setQueryAnswerer({});
    ASSERT_EQ(messages->texts(), QStringList());
    QFile issued(desktop + rf("/Альфа-25_вид.txt"));
    ASSERT_TRUE(issued.open(QIODevice::ReadOnly));
    keep(issued.fileName());
    const QString text = platform::DecodeText(issued.readAll(), platform::CodePage::Oem);
    // The name is the fourth field. The ellipsis becomes three characters, so the text grows, and
    // the Ukrainian "і" becomes the Latin "i" here too.
    EXPECT_EQ(text.section(u'|', 3, 3), rf("ТОВ \"Зоря\" - п'ять \"зiрок\"..."));
}

// "Додаток 5" grouped through its report template: the buyers that pay VAT and the sellers,
// one row each, adjustments left out.
TEST_F(RegisterReports, TheGroupedAppendixFeedsItsReportTemplate)
{
    addTaxInvoices();
    addNalog(16, 101, 901, QDate(2024, 2, 25), QStringLiteral("44"), -100.0, -20.0, QStringLiteral("+"), -1, rf("РК"), true);
    // Opened before the template's key is read, the order the other template tests keep.
    openWindow();
    const int grouped = value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_KIND='TSNalog3' AND SH_IS_DEF=0")).toInt();
    ASSERT_GT(grouped, 0);
    QStringList buyers, sellers;
    bool asked = false;
    // Set up to catch a save dialog, which must not appear: with a template, version 3 shows a
    // report and writes no file.
    answerModal(QStringLiteral("J0215101SaveDialog"), [&](QDialog&) {
        asked = true;
        return int(QDialog::Rejected);
    });
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        // The report feeds its template from two queries, buyers in RQ1 and sellers in RQ2. Both
        // are read while the preview is open, and each is rewound first.
        db::Query& rq1 = td1->RQ1();
        for (rq1.first(); !rq1.eof(); rq1.next())
            buyers << rq1.field(QStringLiteral("FIRM1")).asString() + u'=' +
                          QString::number(rq1.field(QStringLiteral("N_TOTAL_NET")).asFloat());
        db::Query& rq2 = td1->RQ2();
        for (rq2.first(); !rq2.eof(); rq2.next())
            sellers << rq2.field(QStringLiteral("FIRM2")).asString() + u'=' +
                           QString::number(rq2.field(QStringLiteral("NIN_TOTAL_NET")).asFloat());
        return int(QDialog::Rejected);
    });
    auto form = familyReport("TSNalog", 4,
                             QStringLiteral("NalogReestrVersionGB=3\r\nUseShablonCB=True\r\nRIShablonId=%1\r\n").arg(grouped));
    form->RunSavedReport();
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_FALSE(asked);
    // The buyer's 1000 + 500 = 1500; with the adjustment of -100 it would be 1400. The non-payer
    // has no row.
    EXPECT_EQ(buyers, QStringList{QStringLiteral("987654321098=1500")});
    EXPECT_EQ(sellers, QStringList{QStringLiteral("123456789012=800")});
}

// With both own firms chosen, each taxpayer gets its own J0215101 file and its own register
// text files, of its own figures under its own name and code (never one file of the other's
// name with the first one's figures); an own firm of another period with the same code is the
// same taxpayer, its figures in that taxpayer's files.
TEST_F(RegisterReports, EachTaxpayerChosenGetsItsOwnFilesOfItsFiguresUnderItsNameAndCode)
{
    addTaxInvoices();   // Альфа's February
    // An invoice of firm 102 to the same buyer as firm 101's, so a mix-up of the taxpayers would
    // show in the buyer's sum.
    addNalog(15, 102, 901, QDate(2024, 2, 20), QStringLiteral("5"), 10.00, 2.00, QStringLiteral("+"), -1);
    addNalogIn(22, 102, 903, QDate(2024, 2, 1), QDate(2024, 2, 3), QStringLiteral("78"), 50.00, 10.00, QStringLiteral("+"));
    // Альфа of the next period, the same taxpayer by its code.
    td1->RunWrite([this] {
        // Own firm 202 takes the name and code of 101. The code is what joins the two into one
        // taxpayer, whose files then hold the figures of both.
        td1->ExecSqlParams(rf("UPDATE MY_FIRM SET M_LNAME='ТОВ \"Альфа\"', M_CODE='12345678' WHERE M_KEY_ID=202"), {}, {},
                           false);
    });
    addNalog(16, 202, 901, QDate(2024, 2, 21), QStringLiteral("6"), 100.00, 20.00, QStringLiteral("+"), -1);
    QDir().mkpath(home.filePath(QStringLiteral("out")));
    const struct {
        // The keys of the own firms as DocListGridForm takes them, with commas between.
        const char* firms;
        // With several taxpayers the dialog's title adds the taxpayer's name, so the user knows
        // whose file is being saved; with one it stays plain.
        QStringList titles;
        QStringList files;      // the .zdi files, then the text files, in the order made
        QStringList headers;    // FIRM_NAME and FIRM_EDRPOU of each .zdi
        QStringList issued;     // A3 of the payers' rows of each .zdi
        QStringList numbers;    // the invoices of each issued register file, "," between them
    } cases[] = {
        {"101,102",
         {rf("Вкажіть файл для збереження: Альфа-25"), rf("Вкажіть файл для збереження: Бета-25")},
         {rf("Альфа-25.zdi"), rf("Бета-25.zdi"), rf("Альфа-25_вид.txt"), rf("Альфа-25_отрим.txt"), rf("Бета-25_вид.txt"),
          rf("Бета-25_отрим.txt")},
         {rf("ТОВ \"Альфа\"|12345678"), rf("ТОВ \"Бета\"|87654321")},
         {QStringLiteral("1500"), QStringLiteral("10")},
         {QStringLiteral("1,2,3"), QStringLiteral("5")}},
        {"101,202",
         {rf("Вкажіть файл для збереження")},
         {rf("Альфа-25.zdi"), rf("Альфа-25_вид.txt"), rf("Альфа-25_отрим.txt")},
         {rf("ТОВ \"Альфа\"|12345678")},
         {QStringLiteral("1600")},
         {QStringLiteral("1,2,3,6")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firms);
        // Both folders are emptied because the test compares their whole contents. The desktop is
        // left for the program to make again.
        QDir(desktop).removeRecursively();
        QDir(home.filePath(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(home.filePath(QStringLiteral("out")));
        messages->clear();
        QStringList titles;
        // This test has a handler of its own because it needs the file name the dialog proposes.
        // It takes that name over and changes just the folder, so the proposal is what ends up in
        // the list of files.
        answerModal(QStringLiteral("J0215101SaveDialog"), [&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            titles << files.windowTitle();
            // The file proposed is named for the taxpayer.
            const QString proposed = QFileInfo(files.selectedFiles().value(0)).fileName();
            files.selectFile(home.filePath(QStringLiteral("out/")) + proposed);
            return int(QDialog::Accepted);
        });
        // Every own firm of every period is listed, the next period's too.
        familyReport("TSNalog", 4,
                     QStringLiteral("NalogReestrVersionGB=4\r\nUseShablonCB=False\r\nDocListGridForm=%1\r\nRIPeriodId=0\r\n")
                         .arg(QLatin1String(c.firms)))
            ->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList());
        // Sorted, so the test does not depend on the order in which the taxpayers are asked for.
        titles.sort();
        EXPECT_EQ(titles, c.titles);
        // Starts the numbering of the text files at 1 and keeps no reference to locals.
        core::setQueryAnswerer([](const QString&, const QString&, QString& value) {
            value = QStringLiteral("1");
            return true;
        });
        familyReport("TSNalog", 4,
                     QStringLiteral("NalogReestrVersionGB=5\r\nUseShablonCB=False\r\nDocListGridForm=%1\r\nRIPeriodId=0\r\n")
                         .arg(QLatin1String(c.firms)))
            ->RunSavedReport();
        core::setQueryAnswerer({});
        ASSERT_EQ(messages->texts(), QStringList());
        // Files of the out folder come first and those of the desktop after them, each part in
        // order of name; the expected list below is put in the same shape.
        QStringList made = QDir(home.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
        made += QDir(desktop).entryList(QDir::Files, QDir::Name);
        // A taxpayer's files are named after its first own firm chosen, of either period.
        if (QLatin1String(c.firms) == QLatin1String("101,202")) {
            for (QString& name : made) name.replace(rf("Альфа-26"), rf("Альфа-25"));
        }
        QStringList expected = c.files;
        // The first headers.size() names are the .zdi files, one for each taxpayer, and the rest
        // the text files. They are sorted as two parts, since one sort over both would mix the
        // folders.
        std::sort(expected.begin(), expected.begin() + c.headers.size());
        std::sort(expected.begin() + c.headers.size(), expected.end());
        EXPECT_EQ(made, expected);
        // The i-th file by name is checked against the i-th header, so a new case has to list its
        // taxpayers in the order of their file names.
        for (int i = 0; i < c.headers.size(); ++i) {
            QFile file(home.filePath(QStringLiteral("out/")) +
                       QDir(home.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name).value(i));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.files[i].toStdString();
            keep(file.fileName(), QString::fromLatin1(c.firms));
            const QStringList lines = platform::DecodeText(file.readAll(), platform::CodePage::Ansi).split(QStringLiteral("\r\n"));
            // Gives the value of the first line with that key, or "?" when there is none, which
            // then shows in the failure and cannot pass for an empty value.
            const auto valueOf = [&](const char* key) {
                for (const QString& line : lines)
                    if (line.startsWith(QLatin1String(key) + u'=')) return line.section(u'=', 1);
                return QStringLiteral("?");
            };
            EXPECT_EQ(valueOf("J0215101.FIRM_NAME") + u'|' + valueOf("J0215101.FIRM_EDRPOU"), c.headers[i]);
            EXPECT_EQ(valueOf("J0215101.FIRM_YO"), c.headers[i].section(u'|', 1));
            // Firm 101 has 1500 and firm 102 its 10. For "101,202" the sum is 1500 + 100 = 1600,
            // in one row, as the buyer is the same.
            EXPECT_EQ(valueOf("J0215101.TAB1_A3"), c.issued[i]);
        }
        // Each taxpayer's issued register holds its own invoices only.
        QStringList numbers;
        // Goes by the case's own list and not by the folder's, so numbers comes out in the order
        // of c.numbers.
        for (const QString& name : c.files) {
            if (!name.endsWith(rf("_вид.txt"))) continue;
            QFile file(desktop + u'/' + name);
            // When the taxpayer's files bear the name of its firm of the next period, the file is
            // looked for under that one, as in the comparison of names above.
            if (!file.exists()) file.setFileName(desktop + u'/' + QString(name).replace(rf("Альфа-25"), rf("Альфа-26")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            keep(file.fileName(), QString::fromLatin1(c.firms));
            QStringList invoices;
            for (const QString& line : platform::DecodeText(file.readAll(), platform::CodePage::Oem).split(QStringLiteral("\r\n")))
                if (!line.isEmpty()) invoices << line.section(u'|', 2, 2);
            // The third field of a line is the invoice number, so a file becomes a text such as
            // "1,2,3".
            numbers << invoices.join(u',');
        }
        // For "101,102" number 5 stands in the second file alone. For "101,202" number 6 of firm
        // 202 follows the three of firm 101 in a single file.
        EXPECT_EQ(numbers, c.numbers);
    }
}
