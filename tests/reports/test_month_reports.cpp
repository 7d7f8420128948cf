// Reports over one month of documents, February 2024, of two own firms: ТОВ "Альфа" (101),
// a VAT payer, and ФОП "Бета" (102), a sole trader selling services without VAT, with six
// counterparties. "Додаток 5" in both forms and the reconciliation act are put out as the
// program writes them and read back by other programs (pdftotext, xlrd); the settlements
// with buyers as a workbook read back by openpyxl; the figures of the report engine's
// registers are checked whole in their boxes.
#include "StockFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "reports/print/PrintOleForm.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportsForm.h"
#include "support/OfficeReadBack.h"
#include "support/TestOutput.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::XlsReadBack;
using testsupport::XlsxReadBack;

namespace monthtests {

QString mf(const char* text) { return QString::fromUtf8(text); }

// The counterparties: key, short name, full name, individual tax number.
struct Counterparty {
    int key;
    const char* name;
    const char* fullName;
    const char* taxNumber;
};
const Counterparty kCounterparties[] = {
    {901, "Контрагент 1", "ТОВ \"Перший\"", "111111111111"},  {902, "Контрагент 2", "ТОВ \"Другий\"", "222222222222"},
    {903, "Контрагент 3", "ТОВ \"Третій\"", "333333333333"},  {904, "Контрагент 4", "ТОВ \"Четвертий\"", "444444444444"},
    {905, "Контрагент 5", "ТОВ \"П'ятий\"", "555555555555"}, {906, "Контрагент 6", "ТОВ \"Шостий\"", "666666666666"},
};

// Tax invoices issued by own firm 101 in February to VAT payers: one row each of the
// detailed form. Rates "+" (20 %), "01" (0 %) and "-" (without VAT).
struct Issued {
    int key, firm;
    int day;
    const char* number;
    double net, vat;
    const char* rate;
};
const Issued kIssued[] = {
    {11, 901, 5, "1", 10000.00, 2000.00, "+"}, {12, 902, 6, "2", 7345.67, 1469.13, "+"},
    {13, 903, 7, "3", 4800.00, 0.00, "01"},    {14, 904, 9, "4", 3210.55, 0.00, "-"},
    {15, 905, 12, "5", 6000.00, 1200.00, "+"}, {16, 906, 14, "6", 2411.56, 482.31, "+"},
    {17, 901, 20, "7", 2500.00, 500.00, "+"},
};

// Tax invoices received by own firm 101 in February from VAT payers.
struct Received {
    int key, firm;
    QDate date, received;
    const char* number;
    double net, vat;
};
const Received kReceived[] = {
    {31, 904, QDate(2024, 2, 8), QDate(2024, 2, 10), "Н-81", 8000.00, 1600.00},
    {32, 902, QDate(2024, 1, 30), QDate(2024, 2, 15), "Н-17", 1250.50, 250.10},
    {33, 904, QDate(2024, 2, 22), QDate(2024, 2, 25), "Н-95", 500.00, 100.00},
};

QString money(double value)
{
    QString digits = QString::number(qAbs(value), 'f', 2);
    QString whole = digits.section(u'.', 0, 0);
    for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, u' ');
    return (value < 0 ? QStringLiteral("-") : QString()) + whole + u',' + digits.section(u'.', 1);
}

// The text of a PDF on one line per row, runs of blanks as one.
QString flat(const QString& text)
{
    QString out = text;
    out.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    out.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return out;
}

// A line of the text holding the pieces in this order.
bool hasLine(const QString& text, const QStringList& pieces)
{
    QString pattern;
    for (const QString& p : pieces) pattern += (pattern.isEmpty() ? QString() : QStringLiteral(".*")) +
                                               QRegularExpression::escape(p);
    return QRegularExpression(pattern).match(text).hasMatch();
}

// The prepared text box holding exactly the text, or null.
const report::PreparedItem* itemWith(const report::PreparedReport& prepared, const QString& text)
{
    for (const report::PreparedPage& page : prepared.pages)
        for (const report::PreparedItem& item : page.items)
            if (item.kind == report::PreparedItem::Kind::Text && item.text == text) return &item;
    return nullptr;
}

// Whether the box holds its text whole: on one line within its width and height.
::testing::AssertionResult printedWhole(const report::PreparedItem* item)
{
    if (!item) return ::testing::AssertionFailure() << "not printed";
    const QFontMetricsF fm(report::ReportFont(item->font));
    const double width = fm.horizontalAdvance(item->text) / report::kReportUnitsPerMm;
    const double height = report::MeasureTextHeight(item->text, item->font, item->rect.width() - 1.0, item->wordWrap);
    if (width > item->rect.width() - 1.0 + 0.01 || height > item->rect.height() - 1.0 + 0.3)
        return ::testing::AssertionFailure() << item->text.toStdString() << " needs " << width << " x " << height
                                             << " mm in a box of " << item->rect.width() << " x "
                                             << item->rect.height() << " mm at " << item->font.size << " pt";
    return ::testing::AssertionSuccess();
}

} // namespace monthtests

using namespace monthtests;

class MonthReports : public testsupport::StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        office::SetDocumentOpener([this](const QString& file) {
            shown << file;
            keep(file);
            return true;
        });
        td1->RunWrite([this] {
            td1->ExecSqlParams(mf("UPDATE MY_FIRM SET M_LNAME='ФОП Бета Ольга', M_CODE='2233445566', "
                                  "M_NALOG='2233445566' WHERE M_KEY_ID=102"),
                               {}, {}, false);
            for (const Counterparty& c : kCounterparties)
                td1->InsertRecord(QStringLiteral("FIRM"),
                                  {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                                   QStringLiteral("F_B_NALOG"), QStringLiteral("F_B_CODE")},
                                  {c.key, mf(c.name), mf(c.fullName), QString::fromLatin1(c.taxNumber),
                                   QString::fromLatin1(c.taxNumber).left(8)},
                                  false);
        });
    }
    void TearDown() override
    {
        office::SetDocumentOpener({});
        StockTest::TearDown();
    }

    // The window on a saved report of the family (its page) for February with these lines.
    std::unique_ptr<TReportsForm> monthReport(const char* sheet, int page, const QString& more)
    {
        QString text = QStringLiteral("PCMain=%1\r\nPropertiesForm=%2\r\nDateCB=7\r\nRIPeriodId=1\r\n")
                           .arg(page)
                           .arg(QString::fromLatin1(sheet)) +
                       more;
        if (!more.contains(QStringLiteral("DocListGridForm="))) text += QStringLiteral("\r\nDocListGridForm=101");
        return openWindow(addReport(mf("Місяць"), reportType(mf("Інші")), text));
    }

    // A document of a money or movement table with its total; its key.
    int addMoving(const QString& table, const QString& prefix, int firm, int myFirm, const QDate& date,
                  const QString& number, double total, int active = -1, int deleted = 0)
    {
        const int key = td1->GetGeneratorValue(table + QStringLiteral("_KEY_GEN"), true);
        td1->RunWrite([&] {
            td1->InsertRecord(table,
                              {prefix + QStringLiteral("KEY_ID"), prefix + QStringLiteral("F_ID"),
                               prefix + QStringLiteral("MF_ID"), prefix + QStringLiteral("DDATE"),
                               prefix + QStringLiteral("NUMBER"), prefix + QStringLiteral("TOTAL"),
                               prefix + QStringLiteral("ACTIVE"), prefix + QStringLiteral("IS_DELETED")},
                              {key, firm, myFirm, QDateTime(date, QTime(0, 0)), number, total, active, deleted}, false);
        });
        return key;
    }

    void addTaxInvoices()
    {
        td1->RunWrite([this] {
            const auto issued = [this](int key, int firm, const QDate& date, const QString& number, double net,
                                       double vat, const QString& rate, int payer, int adjustment) {
                td1->InsertRecord(QStringLiteral("NALOG"),
                                  {QStringLiteral("N_KEY_ID"), QStringLiteral("N_MF_ID"), QStringLiteral("N_F_ID"),
                                   QStringLiteral("N_DDATE"), QStringLiteral("N_NUMBER"), QStringLiteral("N_TOTAL_NET"),
                                   QStringLiteral("N_VAT"), QStringLiteral("N_TOTAL"), QStringLiteral("N_NR"),
                                   QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT_PAYER"),
                                   QStringLiteral("N_DOC_TYPE"), QStringLiteral("N_ROW_ID"), QStringLiteral("N_ACTIVE"),
                                   QStringLiteral("N_K_ORDER_TEXT")},
                                  {key, 101, firm, QDateTime(date, QTime(0, 0)), number, net, vat, net + vat, 0.0, rate,
                                   payer, adjustment ? mf("РК") : mf("ПН"), key, -1,
                                   adjustment ? mf("Повернення") : QString()},
                                  false);
            };
            for (const Issued& i : kIssued)
                issued(i.key, i.firm, QDate(2024, 2, i.day), QString::fromLatin1(i.number), i.net, i.vat,
                       QString::fromLatin1(i.rate), -1, 0);
            // To one who does not pay VAT; an adjustment; one of March: not rows of the form.
            issued(18, 903, QDate(2024, 2, 16), QStringLiteral("8"), 1000.00, 200.00, QStringLiteral("+"), 0, 0);
            issued(19, 901, QDate(2024, 2, 27), QStringLiteral("9"), -100.00, -20.00, QStringLiteral("+"), -1, -1);
            issued(20, 902, QDate(2024, 3, 1), QStringLiteral("10"), 999.00, 199.80, QStringLiteral("+"), -1, 0);
            for (const Received& r : kReceived)
                td1->InsertRecord(QStringLiteral("NALOGIN"),
                                  {QStringLiteral("NIN_KEY_ID"), QStringLiteral("NIN_MF_ID"), QStringLiteral("NIN_F_ID"),
                                   QStringLiteral("NIN_DDATE"), QStringLiteral("NIN_DDATE_RECEIVED"),
                                   QStringLiteral("NIN_NUMBER"), QStringLiteral("NIN_TOTAL_NET"), QStringLiteral("NIN_VAT"),
                                   QStringLiteral("NIN_TOTAL"), QStringLiteral("NIN_NR"), QStringLiteral("NIN_VAT_RATE"),
                                   QStringLiteral("NIN_VAT_PAYER"), QStringLiteral("NIN_DOC_TYPE"),
                                   QStringLiteral("NIN_ROW_ID"), QStringLiteral("NIN_ACTIVE")},
                                  {r.key, 101, r.firm, QDateTime(r.date, QTime(0, 0)),
                                   QDateTime(r.received, QTime(0, 0)), QString::fromUtf8(r.number), r.net, r.vat,
                                   r.net + r.vat, 0.0, QStringLiteral("+"), -1, mf("ПН"), r.key, -1},
                                  false);
        });
    }

    // The report the engine prepared, printed on the PDF printer from its preview; the PDF.
    QString previewToPdf(report::PreparedReport* prepared)
    {
        QFile::remove(pdfTarget);
        answerModal(QStringLiteral("TfrPreviewForm"), [this, prepared](QDialog& dialog) {
            if (prepared) *prepared = td1->Report().Prepared();
            auto& preview = static_cast<report::TfrPreviewForm&>(dialog);
            preview.PrinterCombo()->setCurrentText(printing::PdfPrinterName());
            preview.PrintAction->trigger();
            return int(QDialog::Accepted);
        });
        return pdfTarget;
    }

    double sum(const QString& sql) { return value(sql).toDouble(); }

    QStringList shown;
};

// "Додаток 5" in detail and grouped by counterparty, each with the template the window
// offers for it: every row names its own counterparty with its tax number, net and VAT;
// the detailed form the date and number of each invoice, issued and received; the grouped
// one each counterparty's count of invoices and their dates. Totals are the database's.
TEST_F(MonthReports, TheAppendixFiveNamesEachRowsOwnCounterpartyInBothForms)
{
    addTaxInvoices();
    openWindow();   // the user's report templates are made from the delivered ones
    const struct {
        int item;
        const char* templateName;
        const char* output;
    } forms[] = {
        {2, "НДС Дополнение5", "report-dodatok5.pdf"},
        {3, "НДС Дополнение5 груп", "report-dodatok5-groups.pdf"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.templateName);
        messages->clear();
        auto form = monthReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=%1\r\n").arg(f.item == 2 ? 0 : 1));
        // The user picks the item: the window offers a template the report takes.
        const auto buttons = form->OptionGroup(QStringLiteral("NalogReestrVersionGB"))->findChildren<QAbstractButton*>();
        ASSERT_GT(buttons.size(), f.item);
        buttons[f.item]->click();
        EXPECT_EQ(form->ShablonCB()->currentText(), mf(f.templateName));
        form->UseShablonCB()->setChecked(true);
        report::PreparedReport prepared;
        const QString pdf = previewToPdf(&prepared);
        TD1::ExecuteAction(form->ShowReportAction());
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_TRUE(QFileInfo::exists(pdf));
        testsupport::KeepTestOutput(pdf, QString::fromLatin1(f.output));
        const QString text = flat(pdfText(pdf));
        // The footer names the report: a run of no title of its own is named by its template.
        EXPECT_TRUE(text.contains(QStringLiteral("Ведарій - ") + mf(f.templateName))) << text.toStdString();
        const QStringList lines = text.split(u'\n');
        const auto lineOf = [&](const QStringList& pieces) {
            for (const QString& line : lines)
                if (hasLine(line, pieces)) return true;
            return false;
        };
        if (f.item == 2) {
            for (const Issued& i : kIssued) {
                const Counterparty& c = kCounterparties[i.firm - 901];
                EXPECT_TRUE(lineOf({QDate(2024, 2, i.day).toString(QStringLiteral("dd.MM.yyyy")),
                                    QString::fromLatin1(i.number), mf(c.fullName), QString::fromLatin1(c.taxNumber),
                                    money(i.net), money(i.vat)}))
                    << i.number << "\n" << text.toStdString();
            }
            for (const Received& r : kReceived) {
                const Counterparty& c = kCounterparties[r.firm - 901];
                EXPECT_TRUE(lineOf({r.date.toString(QStringLiteral("dd.MM.yyyy")), QString::fromUtf8(r.number),
                                    r.received.toString(QStringLiteral("dd.MM.yyyy")), mf(c.fullName),
                                    QString::fromLatin1(c.taxNumber), money(r.net), money(r.vat)}))
                    << r.number << "\n" << text.toStdString();
            }
        } else {
            // Issued by buyer: count of invoices, first and last date, net, VAT.
            const struct {
                int firm, count;
                const char *first, *last;
                double net, vat;
            } buyers[] = {
                {901, 2, "05.02.2024", "20.02.2024", 12500.00, 2500.00}, {902, 1, "06.02.2024", "06.02.2024", 7345.67, 1469.13},
                {903, 1, "07.02.2024", "07.02.2024", 4800.00, 0.00},     {904, 1, "09.02.2024", "09.02.2024", 3210.55, 0.00},
                {905, 1, "12.02.2024", "12.02.2024", 6000.00, 1200.00},  {906, 1, "14.02.2024", "14.02.2024", 2411.56, 482.31},
            };
            for (const auto& b : buyers) {
                const Counterparty& c = kCounterparties[b.firm - 901];
                EXPECT_TRUE(lineOf({mf(c.fullName), QString::fromLatin1(c.taxNumber), QString::number(b.count),
                                    QString::fromLatin1(b.first), QString::fromLatin1(b.last), money(b.net),
                                    money(b.vat)}))
                    << c.name << "\n" << text.toStdString();
            }
            // Received by seller, in the month of receipt.
            EXPECT_TRUE(lineOf({mf("ТОВ \"Четвертий\""), QStringLiteral("444444444444"), QStringLiteral("02.2024"),
                                QStringLiteral("2"), money(8500.00), money(1700.00)}))
                << text.toStdString();
            EXPECT_TRUE(lineOf({mf("ТОВ \"Другий\""), QStringLiteral("222222222222"), QStringLiteral("02.2024"),
                                QStringLiteral("1"), money(1250.50), money(250.10)}))
                << text.toStdString();
        }
        // The totals of both parts are the database's, and the sums to those who pay no VAT.
        const QString issuedWhere = QStringLiteral(" FROM NALOG WHERE N_MF_ID=101 AND N_VAT_PAYER=-1 AND N_IS_KOREG=0 AND "
                                                   "N_ACTIVE=-1 AND N_DDATE>='2024-02-01' AND N_DDATE<'2024-03-01'");
        const QString receivedWhere = QStringLiteral(" FROM NALOGIN WHERE NIN_MF_ID=101 AND NIN_VAT_PAYER=-1 AND "
                                                     "NIN_DDATE_RECEIVED>='2024-02-01' AND NIN_DDATE_RECEIVED<'2024-03-01'");
        const double issuedNet = sum(QStringLiteral("SELECT SUM(N_TOTAL_NET)") + issuedWhere);
        EXPECT_DOUBLE_EQ(issuedNet, 36267.78);
        for (const QString& total :
             {money(issuedNet), money(sum(QStringLiteral("SELECT SUM(N_VAT)") + issuedWhere)),
              money(sum(QStringLiteral("SELECT SUM(NIN_TOTAL_NET)") + receivedWhere)),
              money(sum(QStringLiteral("SELECT SUM(NIN_VAT)") + receivedWhere))})
            EXPECT_TRUE(lineOf({mf("Усього:"), total})) << total.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(mf("обсяг без ПДВ 1 000,00, ПДВ 200,00"))) << text.toStdString();
        // Issued rows are not labelled with a seller of the received part.
        EXPECT_FALSE(lineOf({mf("ТОВ \"Четвертий\""), QStringLiteral("444444444444"), money(10000.00)}));
        EXPECT_EQ(prepared.pages.isEmpty(), false);
    }
}

// The act with counterparty 1 for February: the balance at the start, every movement with
// the balance after it, the month's turnovers, the balance at the end and who owes whom;
// documents of the other own firm, drafts and deleted ones are no movements. The sheet is
// named, and the act prints on one page with its title whole.
TEST_F(MonthReports, TheReconciliationActStatesBalancesTurnoversAndWhoOwesWhom)
{
    addMoving(QStringLiteral("RASHOD"), QStringLiteral("R_"), 901, 101, QDate(2024, 1, 20), QStringLiteral("В-1"), 1500.00);
    addMoving(QStringLiteral("RASHOD"), QStringLiteral("R_"), 901, 101, QDate(2024, 2, 3), QStringLiteral("В-2"), 5000.00);
    addMoving(QStringLiteral("ACT"), QStringLiteral("A_"), 901, 101, QDate(2024, 2, 5), QStringLiteral("А-1"), 1200.00);
    addMoving(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"), 901, 101, QDate(2024, 2, 10), QStringLiteral("ПН-7"),
              8000.00);
    addMoving(QStringLiteral("VYPISKA"), QStringLiteral("V_"), 901, 101, QDate(2024, 2, 12), QStringLiteral("П-3"), 2023.37);
    addMoving(QStringLiteral("RASHOD"), QStringLiteral("R_"), 901, 101, QDate(2024, 2, 14), QStringLiteral("В-3"), 99.00, 0);
    addMoving(QStringLiteral("ACT"), QStringLiteral("A_"), 901, 101, QDate(2024, 2, 15), QStringLiteral("А-2"), 88.00, -1, -1);
    addMoving(QStringLiteral("RASHOD"), QStringLiteral("R_"), 901, 102, QDate(2024, 2, 16), QStringLiteral("В-4"), 700.00);
    int printed = 0;
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog& dialog) {
        auto& form = static_cast<TPrintOleForm&>(dialog);
        QFile::remove(pdfTarget);
        form.PdfCB()->click();
        form.PrintAction()->trigger();
        ++printed;
        return int(QDialog::Accepted);
    });
    auto form = monthReport("TSFirm", 1, QStringLiteral("CompanyReportGB=2\r\nRIFirmId=901\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(printed, 1);
    ASSERT_EQ(shown.size(), 1);
    testsupport::KeepTestOutput(shown[0], QStringLiteral("report-act-sverky.") + QFileInfo(shown[0]).suffix());
    XlsReadBack book(shown[0]);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.sheet(1)[QStringLiteral("name")].toString(), mf("Акт звірки"));
    const QStringList rows = book.rows(1);
    const QString all = rows.join(u'\n');
    for (const QString& row : rows) EXPECT_FALSE(row.contains(QRegularExpression(QStringLiteral("_[^_|]+_")))) << row.toStdString();
    const auto rowStarting = [&](const QString& start) {
        for (const QString& row : rows)
            if (row.startsWith(start)) return row;
        return QString();
    };
    EXPECT_TRUE(all.contains(mf("Акт звірки взаємних розрахунків з Контрагент 1 за період з 01.02.2024 по 29.02.2024")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(mf("між ТОВ \"Альфа\" і ТОВ \"Перший\""))) << all.toStdString();
    EXPECT_EQ(rowStarting(mf("Сальдо на 01.02.2024")), mf("Сальдо на 01.02.2024||||||1500|0|"));
    // Number, kind, number, date (a date cell), debit, credit, balance after it (debit, credit).
    const struct {
        const char* table;
        const char* number;
        const char* amounts;
    } movements[] = {
        {"RASHOD", "В-2", "5000|0|6500|0"},
        {"ACT", "А-1", "1200|0|7700|0"},
        {"PRIHODIN", "ПН-7", "0|8000|0|300"},
        {"VYPISKA", "П-3", "0|2023.37|0|2323.37"},
    };
    // Every movement's row one line tall, as the first is (the office measures the copies of
    // the model row itself, a little taller than the template's height).
    const QJsonObject heights = book.sheet(1)[QStringLiteral("rows")].toObject();
    const int firstMovement = int(rows.indexOf(rowStarting(QStringLiteral("1|")))) + 1;
    ASSERT_GT(firstMovement, 0);
    const int oneLine = heights[QString::number(firstMovement)].toObject()[QStringLiteral("height")].toInt();
    ASSERT_GT(oneLine, 0);
    for (int r = firstMovement; r < firstMovement + 4; ++r)
        EXPECT_LT(heights[QString::number(r)].toObject()[QStringLiteral("height")].toInt(), oneLine * 3 / 2)
            << "row " << r;
    int n = 0;
    for (const auto& m : movements) {
        ++n;
        SCOPED_TRACE(m.number);
        const QString row = rowStarting(QString::number(n) + u'|');
        const QStringList cells = row.split(u'|');
        ASSERT_GE(cells.size(), 8) << all.toStdString();
        EXPECT_EQ(cells[1], core::TableCaption(QString::fromLatin1(m.table)));
        EXPECT_EQ(cells[2], mf(m.number));
        EXPECT_EQ(QStringList(cells.mid(4, 4)).join(u'|'), QString::fromLatin1(m.amounts));
    }
    EXPECT_TRUE(rowStarting(QStringLiteral("5|")).isEmpty()) << "four movements";
    EXPECT_EQ(rowStarting(mf("Обороти за період")), mf("Обороти за період||||6200|10023.37|||"));
    EXPECT_EQ(rowStarting(mf("Сальдо на 29.02.2024")), mf("Сальдо на 29.02.2024||||||0|2323.37|"));
    EXPECT_EQ(rowStarting(mf("Заборгованість")),
              mf("Заборгованість ТОВ \"Альфа\" перед ТОВ \"Перший\" на 29.02.2024, грн||||||2323.37||"));
    // Printed to PDF: one page, the title whole.
    ASSERT_TRUE(QFileInfo::exists(pdfTarget));
    testsupport::KeepTestOutput(pdfTarget, QStringLiteral("report-act-sverky.pdf"));
    const QString pdf = pdfText(pdfTarget);
    EXPECT_EQ(pdf.count(u'\f'), 1) << pdf.toStdString();
    const QString words = flat(pdf).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const char* part : {"Акт звірки взаємних розрахунків з Контрагент 1 за період з 01.02.2024 по 29.02.2024",
                             "Обороти за період 6 200,00 10 023,37", "Сальдо на 29.02.2024 0,00 2 323,37"})
        EXPECT_TRUE(words.contains(mf(part))) << part << "\n" << pdf.toStdString();
}

// A month without a movement: the act states the balance brought forward as the balance at
// the end, with no numbered row, and who owes whom; an act of many movements takes pages
// as its rows need, its header on each.
TEST_F(MonthReports, TheReconciliationActOfAQuietMonthAndOfABusyOne)
{
    addMoving(QStringLiteral("VYPISKA"), QStringLiteral("V_"), 903, 101, QDate(2024, 1, 12), QStringLiteral("П-1"), 450.25);
    for (int i = 1; i <= 120; ++i)
        addMoving(QStringLiteral("RASHOD"), QStringLiteral("R_"), 904, 101, QDate(2024, 2, 1 + i % 28),
                  QStringLiteral("В-%1").arg(i), 100.00 + i);
    const struct {
        int firm;
        int pages;   // 0: more than one
        const char* end;
        const char* owes;
    } cases[] = {
        {903, 1, "Сальдо на 29.02.2024||||||0|450.25|", "Заборгованість ТОВ \"Альфа\" перед ТОВ \"Третій\""},
        {904, 0, "Сальдо на 29.02.2024||||||19260|0|", "Заборгованість ТОВ \"Четвертий\" перед ТОВ \"Альфа\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firm);
        shown.clear();
        messages->clear();
        answerModal(QStringLiteral("PrintOleForm"), [&](QDialog& dialog) {
            auto& form = static_cast<TPrintOleForm&>(dialog);
            QFile::remove(pdfTarget);
            form.PdfCB()->click();
            form.PrintAction()->trigger();
            return int(QDialog::Accepted);
        });
        auto form = monthReport("TSFirm", 1,
                                QStringLiteral("CompanyReportGB=2\r\nRIFirmId=%1\r\nUseShablonCB=False\r\n").arg(c.firm));
        form->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_EQ(shown.size(), 1);
        XlsReadBack book(shown[0]);
        ASSERT_TRUE(book.ok());
        const QStringList rows = book.rows(1);
        EXPECT_TRUE(rows.contains(mf(c.end))) << rows.join(u'\n').toStdString();
        EXPECT_FALSE(rows.filter(mf(c.owes)).isEmpty()) << rows.join(u'\n').toStdString();
        if (c.firm == 903) {
            EXPECT_TRUE(rows.contains(mf("Сальдо на 01.02.2024||||||0|450.25|"))) << rows.join(u'\n').toStdString();
            // The rows' numbers are numbers; the row of a quiet period has none to show (below).
            EXPECT_TRUE(rows.contains(mf("0|Рухів за період немає|||0|0|0|450.25|"))) << rows.join(u'\n').toStdString();
            EXPECT_TRUE(rows.contains(mf("Обороти за період||||0|0|||")));
        } else {
            EXPECT_FALSE(rows.filter(QRegularExpression(QStringLiteral("^120\\|"))).isEmpty());
        }
        ASSERT_TRUE(QFileInfo::exists(pdfTarget));
        // The quiet month on one page; the busy one on several (pages: 0), each with the header.
        const QString pdf = pdfText(pdfTarget);
        const int pages = int(pdf.count(u'\f'));
        if (c.pages > 0) {
            EXPECT_EQ(pages, c.pages) << pdf.toStdString();
        } else {
            EXPECT_GT(pages, 1) << pdf.toStdString();
        }
        EXPECT_EQ(pdf.count(mf("Сальдо Дт")), pages) << "the header on every page";
        if (c.firm == 903) {
            EXPECT_TRUE(pdf.contains(mf("Рухів за період немає"))) << pdf.toStdString();
            EXPECT_FALSE(pdf.contains(QRegularExpression(QStringLiteral("\\b0\\s+Рухів")))) << pdf.toStdString();
        }
    }
}

// A sole trader sells services: the act of the month is a shipment in the settlements with
// buyers as it is in the reconciliation act, and the balance of both is the invoice's debt.
TEST_F(MonthReports, TheSettlementsWithBuyersCountActsAsShipments)
{
    const int act = addMoving(QStringLiteral("ACT"), QStringLiteral("A_"), 902, 102, QDate(2024, 2, 8),
                              QStringLiteral("А-5"), 1200.00);
    const int paid = addMoving(QStringLiteral("VYPISKA"), QStringLiteral("V_"), 902, 102, QDate(2024, 2, 20),
                               QStringLiteral("П-9"), 1000.00);
    addMoving(QStringLiteral("ACT"), QStringLiteral("A_"), 902, 102, QDate(2024, 2, 9), QStringLiteral("А-6"), 55.00, 0);
    int invoice = 0;
    td1->RunWrite([&] {
        invoice = td1->GetGeneratorValue(QStringLiteral("SCHET_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("SCHET"),
                          {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"),
                           QStringLiteral("S_DDATE"), QStringLiteral("S_TOTAL"), QStringLiteral("S_NUMBER")},
                          {invoice, 902, 102, QDateTime(QDate(2024, 2, 7), QTime(0, 0)), 1200.00, QStringLiteral("Р-5")},
                          false);
        for (const auto& [table, key] : {std::pair{"ACT", act}, std::pair{"VYPISKA", paid}})
            td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                              {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                              {QStringLiteral("SCHET"), invoice, QString::fromLatin1(table), key}, false);
    });
    const double debt = value(QStringLiteral("SELECT S_TOTAL_DEBT FROM SCHET WHERE S_KEY_ID=:P1"), {invoice}).toDouble();
    EXPECT_DOUBLE_EQ(debt, 200.00);
    // The settlements with buyers of own firm 102.
    auto settlements = monthReport("TSFirm", 1, QStringLiteral("CompanyReportGB=3\r\nDocListGridForm=102\r\n"));
    settlements->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(folder->opened.size(), 1);
    keep(folder->opened[0]);
    const QString readable = QFileInfo(folder->opened[0]).absolutePath() + QStringLiteral("/settlements.xlsx");
    QFile::remove(readable);
    ASSERT_TRUE(QFile::copy(folder->opened[0], readable));
    XlsxReadBack workbook(readable);
    const QJsonObject sheet = workbook.sheet(1);
    QString buyer;
    for (int r = 1; r <= sheet[QStringLiteral("maxRow")].toInt() && buyer.isEmpty(); ++r) {
        if (workbook.text(1, QStringLiteral("A%1").arg(r)) != mf("Контрагент 2")) continue;
        QStringList cells;
        for (const char* column : {"D", "E", "F", "G"}) cells << workbook.text(1, QString::fromLatin1(column) + QString::number(r));
        buyer = cells.join(u'|');
    }
    // Opening, payments, shipments, closing.
    EXPECT_EQ(buyer, QStringLiteral("0|1000|1200|200"));
    // The reconciliation act of the same month ends on the same balance.
    answerModal(QStringLiteral("PrintOleForm"), [](QDialog&) { return int(QDialog::Accepted); });
    auto reconciliation =
        monthReport("TSFirm", 1, QStringLiteral("CompanyReportGB=2\r\nRIFirmId=902\r\nDocListGridForm=102\r\n"
                                                "UseShablonCB=False\r\n"));
    reconciliation->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(shown.size(), 1);
    XlsReadBack book(shown[0]);
    ASSERT_TRUE(book.ok());
    EXPECT_TRUE(book.rows(1).contains(mf("Сальдо на 29.02.2024||||||200|0|"))) << book.rows(1).join(u'\n').toStdString();
}

// Figures of the report engine's registers are printed whole in their boxes: the payee's
// IBAN in the register of payment orders, the grand total of the receipt order of
// materials.
TEST_F(MonthReports, TheRegistersPrintTheirFiguresWhole)
{
    const QString iban = QStringLiteral("UA903052992990004149123456789");
    ASSERT_EQ(iban.size(), 29);
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("PDRAFT"),
                          {QStringLiteral("P_KEY_ID"), QStringLiteral("P_MF_ID"), QStringLiteral("P_DDATE"),
                           QStringLiteral("P_NUMBER"), QStringLiteral("P_ACTIVE"), QStringLiteral("P_F_LNAME"),
                           QStringLiteral("P_F_B_CODE"), QStringLiteral("P_F_ACCOUNT"), QStringLiteral("P_F_MFO"),
                           QStringLiteral("P_TOTAL"), QStringLiteral("P_VAT"), QStringLiteral("P_USAGEALL")},
                          {1, 101, QDateTime(QDate(2024, 2, 7), QTime(0, 0)), QStringLiteral("17"), -1,
                           mf("ТОВ \"Перший\""), QStringLiteral("11111111"), iban, QStringLiteral("305299"), 12000.00,
                           2000.00, mf("Оплата за товар")},
                          false);
        td1->ExecSqlParams(QStringLiteral("UPDATE PDRAFT SET P_IS_EXPORTED=0, P_IS_PRINTED=0, P_USERNAME='x'"), {}, {},
                           false);
    });
    const int receipt = addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 2, 9), QStringLiteral("П-209"), 101, 904);
    for (auto [goods, qty, net] : {std::tuple{1, 1000.0, 12000000.00}, std::tuple{2, 2000.0, 24000000.00},
                                   std::tuple{3, 64.0, 829440.00}})
        addLine(QStringLiteral("PRIHODIN"), receipt, goods, qty, net, 0, mf("Матеріал %1").arg(goods),
                QStringLiteral("material_209"));
    const auto templateKey = [this](const char* kind, const char* name) {
        return value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_NAME=:P1 AND SH_KIND=:P2 AND SH_IS_DEF=0"),
                     {mf(name), QString::fromLatin1(kind)})
            .toInt();
    };
    openWindow();
    const struct {
        const char* what;
        QString figure;
        std::function<void()> run;
    } cases[] = {
        {"the payee's account", iban,
         [&] {
             auto form = monthReport("TSPDraft", 2,
                                     QStringLiteral("PDraftTypeRG=0\r\nPDraftPrintedRG=2\r\nUseShablonCB=True\r\n"
                                                    "RIShablonId=%1\r\n")
                                         .arg(templateKey("TSPDraft0", "Реєстр платіжних доручень")));
             form->RunSavedReport();
         }},
        {"the grand total", QStringLiteral("36 829 440,00"),
         [&] {
             auto form = openWindow();
             form->BuildTovarReport(td1->RQ1(), 1, templateKey("TSTovarPRIHODIN0", "Прибутковий ордер матеріалів (209)"),
                                    QString(), QStringLiteral("101"), 0, 0, 0, 0, 0, 0, QDate(2024, 2, 29),
                                    QDate(2024, 2, 1), QStringLiteral("material_209"), 0, 0, QStringLiteral("PRIHODIN"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        report::PreparedReport prepared;
        const QString pdf = previewToPdf(&prepared);
        c.run();
        ASSERT_EQ(messages->texts(), QStringList());
        EXPECT_TRUE(printedWhole(itemWith(prepared, c.figure)));
        ASSERT_TRUE(QFileInfo::exists(pdf));
        EXPECT_TRUE(pdfText(pdf).contains(c.figure));
    }
}
