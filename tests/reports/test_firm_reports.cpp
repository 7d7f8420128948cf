// The counterparty reports of "Звіти та реєстр" over a real database with the program's
// clock held on 15.03.2024: the settlements with buyers and the phone book as workbooks
// read back by openpyxl, the reconciliation act through the print dialog into an office
// workbook read back by xlrd, and the catalogue through a report template of the engine.
#include "ReportsWindowFixture.h"

#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "reports/print/PrintOleForm.h"
#include "reports/window/ReportsForm.h"
#include "reports/window/SettlementStatement.h"
#include "support/OfficeReadBack.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::ReportsWindowTest;
using testsupport::XlsReadBack;
using testsupport::XlsxReadBack;

namespace {

QString fr(const char* text) { return QString::fromUtf8(text); }

// Every row of the first sheet as its cell texts joined by "|", trailing empty cells left off.
QStringList workbookRows(const QString& file)
{
    // The reader wants a name before the extension; the program's names are kept as they are.
    const QString readable = QFileInfo(file).absolutePath() + QStringLiteral("/read-back.xlsx");
    QFile::remove(readable);
    if (!QFile::copy(file, readable)) return {};
    XlsxReadBack book(readable);
    QStringList rows;
    const QJsonObject sheet = book.sheet(1);
    for (int r = 1; r <= sheet[QStringLiteral("maxRow")].toInt(); ++r) {
        QStringList cells;
        for (int c = 1; c <= sheet[QStringLiteral("maxColumn")].toInt(); ++c) {
            QString ref;
            for (int n = c; n > 0; n = (n - 1) / 26) ref.prepend(QChar(u'A' + (n - 1) % 26));
            cells << book.text(1, ref + QString::number(r));
        }
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        rows << cells.join(u'|');
    }
    QFile::remove(readable);
    return rows;
}

// The page header of the first sheet, where the workbook's title goes.
QString titleOf(const QString& file)
{
    const QString readable = QFileInfo(file).absolutePath() + QStringLiteral("/title.xlsx");
    QFile::remove(readable);
    if (!QFile::copy(file, readable)) return {};
    const QString title = XlsxReadBack(readable).sheet(1)[QStringLiteral("header")].toString();
    QFile::remove(readable);
    return title;
}

QString rowStartingWith(const QStringList& rows, const QString& start)
{
    for (const QString& row : rows)
        if (row.startsWith(start)) return row;
    return QString();
}

} // namespace

class FirmReports : public ReportsWindowTest {
protected:
    void SetUp() override
    {
        ReportsWindowTest::SetUp();
        office::SetDocumentOpener([this](const QString& file) {
            shown << file;
            keep(file);
            return true;
        });
    }
    void TearDown() override
    {
        office::SetDocumentOpener({});
        ReportsWindowTest::TearDown();
    }

    // The window on a saved report of the counterparty family with these further lines.
    std::unique_ptr<TReportsForm> firmReport(int item, const QString& more)
    {
        QString text = QStringLiteral("PCMain=1\r\nPropertiesForm=TSFirm\r\nCompanyReportGB=") + QString::number(item) +
                       QStringLiteral("\r\n") + more;
        if (!more.contains(QStringLiteral("RIPeriodId="))) text += QStringLiteral("\r\nRIPeriodId=1");
        return openWindow(addReport(fr("Фірми"), reportType(fr("Інші")), text));
    }

    // The workbooks the program handed to the spreadsheet program, kept for the output.
    QStringList workbooks(const QString& caseName = QString())
    {
        for (const QString& file : folder->opened) keep(file, caseName);
        return folder->opened;
    }

    // Buyers of own firm 101 (A, B, C, D), one of own firm 102 (E).
    void addBuyers()
    {
        addFirm(801, fr("Покупець А"), fr("ТОВ \"Покупець А\""), QStringLiteral("11111111"));
        addFirm(802, fr("Покупець Б"), fr("ТОВ \"Покупець Б\""), QStringLiteral("22222222"));
        addFirm(803, fr("Покупець В"), fr("ТОВ \"Покупець В\""), QStringLiteral("33333333"));
        addFirm(804, fr("Покупець Г"), fr("ТОВ \"Покупець Г\""), QStringLiteral("44444444"));
        addFirm(805, fr("Покупець Ґ"), fr("ТОВ \"Покупець Ґ\""), QStringLiteral("55555555"));
        addWaybill(801, 101, QDate(2024, 1, 15), 1000.00);
        addPayment(801, 101, QDate(2024, 2, 10), 400.00);
        // Neither a model document, nor a draft, nor one in the bin is a movement.
        addWaybill(801, 101, QDate(2024, 2, 12), 77.00, -1, -1);
        addWaybill(801, 101, QDate(2024, 2, 13), 88.00, 0);
        addWaybill(801, 101, QDate(2024, 2, 14), 99.00, -1, 0, -1);
        addWaybill(802, 101, QDate(2024, 1, 20), 250.00);
        addPayment(803, 101, QDate(2024, 2, 12), 300.00);
        // Owes since last year and nothing since.
        addWaybill(804, 101, QDate(2023, 12, 5), 500.00);
        addPayment(804, 101, QDate(2023, 12, 20), 120.00);
        // Shipped by the other own firm only.
        addWaybill(805, 102, QDate(2024, 2, 5), 640.00);
    }

    QStringList shown;   // the office documents handed to the desktop
};

// February 2024 for own firm 101: each buyer's balance at the start, the payments and the
// shipments of the month, and the balance at its end. A buyer whose documents all lie
// before the month still owes its balance and is listed with no movements.
TEST_F(FirmReports, TheSettlementsWithBuyersListEveryBalanceOfTheOwnFirm)
{
    addBuyers();
    addReturn(801, 101, QDate(2024, 2, 20), 50.00);
    auto form = firmReport(3, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\n"));
    EXPECT_EQ(form->Date1Edit()->text(), fr("01.02.2024"));
    EXPECT_EQ(form->Date2Edit()->text(), fr("29.02.2024"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(workbooks().size(), 1);
    const QString file = folder->opened[0];
    EXPECT_EQ(QFileInfo(file).fileName(), fr("РозрахПокуп361_2024_03_15.xlsx"));
    const QStringList rows = workbookRows(file);
    ASSERT_FALSE(rows.isEmpty());
    const QString header = rowStartingWith(rows, fr("Фірма|"));
    EXPECT_EQ(header, fr("Фірма|Повна назва|Код|Залишок на 01.02.2024|Оплати|Відвантаження|Залишок на 29.02.2024|"
                         "Повернення"));
    const struct {
        const char* name;
        const char* values;
    } buyers[] = {
        {"Покупець А", "1000|400|-50|550|50"},
        {"Покупець Б", "250|0|0|250|0"},
        {"Покупець В", "0|300|0|-300|0"},
        {"Покупець Г", "380|0|0|380|0"},
    };
    for (const auto& b : buyers) {
        SCOPED_TRACE(b.name);
        const QString row = rowStartingWith(rows, fr(b.name) + u'|');
        ASSERT_FALSE(row.isEmpty()) << rows.join(u'\n').toStdString();
        EXPECT_EQ(row.section(u'|', 3), fr(b.values));
    }
    EXPECT_TRUE(rowStartingWith(rows, fr("Покупець Ґ|")).isEmpty()) << "a buyer of another own firm";
    // The returns column is silver, the others are not coloured.
    const QString readable = QFileInfo(file).absolutePath() + QStringLiteral("/colours.xlsx");
    ASSERT_TRUE(QFile::copy(file, readable));
    XlsxReadBack book(readable);
    EXPECT_TRUE(book.sheet(1)[QStringLiteral("header")].toString().startsWith(fr("Розрахунки з покупцями (361);")));
    int headerRow = rows.indexOf(header) + 1;
    ASSERT_GT(headerRow, 0);
    EXPECT_EQ(book.cell(1, QStringLiteral("H%1").arg(headerRow + 1))[QStringLiteral("fill")].toString().toUpper(),
              QStringLiteral("C0C0C0"));
    EXPECT_NE(book.cell(1, QStringLiteral("G%1").arg(headerRow + 1))[QStringLiteral("fill")].toString().toUpper(),
              QStringLiteral("C0C0C0"));
    // Under the four buyers the totals of exactly their rows, to the kopeck as added by hand.
    const struct {
        char column;
        double total;
    } totals[] = {{'D', 1000 + 250 + 0 + 380}, {'E', 400 + 0 + 300 + 0}, {'F', -50 + 0 + 0 + 0},
                  {'G', 550 + 250 - 300 + 380}, {'H', 50 + 0 + 0 + 0}};
    const int totalRow = headerRow + 5;
    for (const auto& c : totals) {
        SCOPED_TRACE(c.column);
        const QString ref = QChar(QLatin1Char(c.column)) + QString::number(totalRow);
        EXPECT_EQ(book.text(1, ref), QStringLiteral("=SUM(%1%2:%1%3)").arg(QLatin1Char(c.column)).arg(headerRow + 1).arg(headerRow + 4));
        EXPECT_DOUBLE_EQ(book.cell(1, ref)[QStringLiteral("c")].toDouble(), c.total);
    }
}

// The buyers' amounts of the month, every column of the workbook, without returns.
TEST_F(FirmReports, TheSettlementsOfTheMonthWithoutReturns)
{
    addBuyers();
    auto form = firmReport(3, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\n"));
    form->ShowReportAction()->trigger();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(workbooks().size(), 1);
    const QStringList rows = workbookRows(folder->opened[0]);
    const struct {
        const char* name;
        const char* values;
    } buyers[] = {
        {"Покупець А", "ТОВ \"Покупець А\"|11111111|1000|400|0|600|0"},
        {"Покупець Б", "ТОВ \"Покупець Б\"|22222222|250|0|0|250|0"},
        {"Покупець В", "ТОВ \"Покупець В\"|33333333|0|300|0|-300|0"},
    };
    for (const auto& b : buyers)
        EXPECT_EQ(rowStartingWith(rows, fr(b.name) + u'|').section(u'|', 1), fr(b.values)) << b.name;
}

// Each buyer's sums read its own documents by the counterparty's index alone: neither the
// index of the own firm nor that of the date, each holding most documents of a table, is
// combined with it, or every buyer would read them whole.
TEST_F(FirmReports, TheSettlementsReadEachBuyersDocumentsByItsOwnIndex)
{
    db::Query& q = td1->RQ1();
    td1->ResetQuery(q);
    q.setSql(reports::CustomerSettlementsStatement(QStringLiteral("101,102")));
    q.prepare();
    const QString plan = q.plan();
    ASSERT_FALSE(plan.isEmpty());
    for (const char* table : {"RASHOD", "ACT", "VOZVRATC", "VYPISKA", "KASIN"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(plan.contains(QStringLiteral("Table \"%1\"").arg(QLatin1String(table)))) << plan.toStdString();
    }
    for (const char* index : {"IX_R_F_ID", "IX_A_F_ID", "IX_VC_F_ID", "IX_V_F_ID", "IX_KI_F_ID"})
        EXPECT_TRUE(plan.contains(QLatin1String(index))) << index;
    for (const char* index : {"IX_R_MF_ID", "IX_R_DDATE", "IX_A_MF_ID", "IX_A_DDATE", "IX_VC_MF_ID", "IX_VC_DDATE",
                              "IX_V_MF_ID", "IX_V_DDATE", "IX_KI_MF_ID", "IX_KI_DDATE", "_DATE_KEY_DESC"})
        EXPECT_FALSE(plan.contains(QLatin1String(index))) << index << "\n" << plan.toStdString();
    td1->ResetQuery(q);
    // A list that is no list of keys is refused before any statement.
    EXPECT_THROW(reports::CustomerSettlementsStatement(QStringLiteral("101,x")), ProgramError);
}

// A buyer who paid one invoice partly in cash and partly by bank, and returned part of the
// goods: both payments count in the report as they count on the invoice, whose debt they
// clear. Receipts that are drafts, models, or from an accountable person are no payments.
TEST_F(FirmReports, TheSettlementsCountCashReceiptsAsTheInvoiceDoes)
{
    addFirm(806, fr("Покупець Д"), fr("ТОВ \"Покупець Д\""), QStringLiteral("66666666"));
    addFirm(807, fr("Покупець Е"), fr("ТОВ \"Покупець Е\""), QStringLiteral("77777777"));
    addWaybill(806, 101, QDate(2024, 2, 5), 6343.00);
    addReturn(806, 101, QDate(2024, 2, 20), 504.00);
    const int cash = addCashReceipt(806, 101, QDate(2024, 2, 6), 3000.00);
    const int bank = addPayment(806, 101, QDate(2024, 2, 7), 4627.00);
    addCashReceipt(806, 101, QDate(2024, 2, 8), 11.00, 0);
    addCashReceipt(806, 101, QDate(2024, 2, 9), 22.00, -1, -1);
    addCashReceipt(0, 101, QDate(2024, 2, 10), 33.00);
    // Kopecks: paid before the month in cash, the rest by bank in it.
    addWaybill(807, 101, QDate(2024, 1, 25), 1000.10);
    addCashReceipt(807, 101, QDate(2024, 1, 26), 333.33);
    addPayment(807, 101, QDate(2024, 2, 2), 666.77);
    // The invoice both payments were made for: its debt is cleared by them.
    int invoice = 0;
    td1->RunWrite([&] {
        invoice = td1->GetGeneratorValue(QStringLiteral("SCHET_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("SCHET"),
                          {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"),
                           QStringLiteral("S_DDATE"), QStringLiteral("S_TOTAL"), QStringLiteral("S_NUMBER")},
                          {invoice, 806, 101, QDateTime(QDate(2024, 2, 1), QTime(0, 0)), 7627.00, QStringLiteral("Р-1")},
                          false);
        for (const auto& [table, key] : {std::pair{"KASIN", cash}, std::pair{"VYPISKA", bank}})
            td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                              {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                              {QStringLiteral("SCHET"), invoice, QString::fromLatin1(table), key}, false);
    });
    auto debt = td1->NewQuery();
    debt->setSql(QStringLiteral("SELECT S_TOTAL_PAID, S_TOTAL_DEBT FROM SCHET WHERE S_KEY_ID=:K"));
    debt->setParam(QStringLiteral("K"), invoice);
    debt->open();
    EXPECT_DOUBLE_EQ(debt->field(0).asFloat(), 7627.00);
    EXPECT_DOUBLE_EQ(debt->field(1).asFloat(), 0.00);
    auto form = firmReport(3, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(workbooks().size(), 1);
    const QStringList rows = workbookRows(folder->opened[0]);
    const struct {
        const char* name;
        const char* values;   // opening, payments, shipments net of returns, closing, returns
    } buyers[] = {
        {"Покупець Д", "0|7627|5839|-1788|504"},
        {"Покупець Е", "666.77|666.77|0|0|0"},
    };
    for (const auto& b : buyers) {
        SCOPED_TRACE(b.name);
        const QString row = rowStartingWith(rows, fr(b.name) + u'|');
        ASSERT_FALSE(row.isEmpty()) << rows.join(u'\n').toStdString();
        EXPECT_EQ(row.section(u'|', 3), fr(b.values));
    }
}

// What the builders need and the user did not give is refused before anything opens.
TEST_F(FirmReports, AMissingCounterpartyOrOwnFirmIsRefusedWithItsMessage)
{
    addBuyers();
    td1->RunWrite([this] {
        td1->InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")},
                          {3, QStringLiteral("2027")}, false);
        // An own firm whose legal entity was never given.
        td1->InsertRecord(QStringLiteral("MY_FIRM"),
                          {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_SNAME"),
                           QStringLiteral("M_IS_DELETED")},
                          {103, 1, QStringLiteral("Гамма-25"), 0}, false);
    });
    const struct {
        int item;
        const char* more;
        const char* message;
    } cases[] = {
        {2, "DateCB=7\r\nDocListGridForm=101\r\nRIFirmId=0\r\n", "Виберіть фірму!"},
        {2, "DateCB=7\r\nDocListGridForm=101,102\r\nRIFirmId=801\r\n", "Виберіть одну нашу фірму!"},
        {2, "DateCB=7\r\nDocListGridForm=103\r\nRIFirmId=801\r\n",
         "Для нашої фірми «Гамма-25» не вказано юридичну фірму, а акт звірки складається по ній.\r\nВкажіть її в "
         "картці нашої фірми: довідник «Наші фірми», сторінка «Реквізити», поле «Юр. фірма»."},
        {3, "DateCB=7\r\nRIPeriodId=3\r\n", "Виберіть нашу фірму!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        messages->clear();
        bool dialogOpened = false;
        answerModal(QStringLiteral("PrintOleForm"), [&](QDialog&) {
            dialogOpened = true;
            return int(QDialog::Accepted);
        });
        auto form = firmReport(c.item, fr(c.more));
        form->RunSavedReport();
        EXPECT_EQ(messages->texts(), QStringList{fr(c.message)});
        EXPECT_FALSE(dialogOpened);
        EXPECT_TRUE(folder->opened.isEmpty());
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_FALSE(td1->RQ1().isOpen());
    }
}

// A date typed wrong is told by its text and nothing is built.
TEST_F(FirmReports, ADateThatIsNoDateIsToldAndNothingIsBuilt)
{
    addBuyers();
    for (int item : {2, 3}) {
        SCOPED_TRACE(item);
        messages->clear();
        auto form = firmReport(item, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\nRIFirmId=801\r\n"));
        form->Date1Edit()->setText(QStringLiteral("31.02.2024"));
        Q_EMIT form->Date1Edit()->editingFinished();
        form->RunSavedReport();
        EXPECT_EQ(messages->texts(), QStringList{fr("'31.02.2024' не є правильною датою")});
        EXPECT_TRUE(folder->opened.isEmpty());
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_FALSE(td1->RQ1().isOpen());
    }
}

// The act with buyer A for February: the print dialog lists the act's templates and fills
// the default one with the movements of the month after the opening balance.
TEST_F(FirmReports, TheReconciliationActFillsItsOfficeTemplateThroughThePrintDialog)
{
    addBuyers();
    QStringList templates;
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog& dialog) {
        auto& form = static_cast<TPrintOleForm&>(dialog);
        EXPECT_FALSE(form.Busy());
        templates << form.windowTitle();
        return int(QDialog::Accepted);
    });
    auto form = firmReport(2, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\nRIFirmId=801\r\nUseShablonCB=False\r\n"));
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("FirmSearchGB"))->isHidden());
    EXPECT_EQ(form->ReportTemplateKey(), QStringLiteral("TSFirm2"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(templates.size(), 1) << "the print dialog was shown";
    ASSERT_EQ(shown.size(), 1);
    XlsReadBack book(shown[0]);
    ASSERT_TRUE(book.ok());
    const QString all = book.rows(1).join(u'\n');
    EXPECT_TRUE(all.contains(fr("Акт звірки взаємних розрахунків з Покупець А за період з 01.02.2024 по 29.02.2024")))
        << all.toStdString();
    // The movement of the month: the payment as credit, with the balance after it beside it.
    const QString payment = core::TableCaption(QStringLiteral("VYPISKA"));
    QString movement;
    for (const QString& row : book.rows(1))
        if (row.contains(payment)) movement = row;
    ASSERT_FALSE(movement.isEmpty()) << all.toStdString();
    const QStringList cells = movement.split(u'|');
    ASSERT_GE(cells.size(), 8) << movement.toStdString();
    EXPECT_EQ(cells[0], QStringLiteral("1"));
    EXPECT_EQ(cells[2], fr("П-801"));
    EXPECT_EQ(cells[4], QStringLiteral("0"));
    EXPECT_EQ(cells[5], QStringLiteral("400"));
    EXPECT_EQ(cells[6], QStringLiteral("600"));
    EXPECT_EQ(cells[7], QStringLiteral("0"));
    EXPECT_FALSE(all.contains(fr("ТОВ \"Покупець Б\""))) << "the act is with one counterparty";
}

// A buyer shipped 5 000,00 in February who returned goods for 1 200,00 and paid 1 000,00:
// the act lists the return as a movement of its kind and number, on the credit side, and
// closes at 2 800,00 owed by the buyer, as the settlements with buyers say for the same
// buyer and month.
TEST_F(FirmReports, TheActOfAMonthWithAWaybillAndAReturnAgreesWithTheSettlements)
{
    addFirm(806, fr("Покупець Д"), fr("ТОВ \"Покупець Д\""), QStringLiteral("66666666"));
    addWaybill(806, 101, QDate(2024, 2, 5), 5000.00);
    addReturn(806, 101, QDate(2024, 2, 20), 1200.00);
    addPayment(806, 101, QDate(2024, 2, 25), 1000.00);
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog&) { return int(QDialog::Accepted); });
    auto act = firmReport(2, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\nRIFirmId=806\r\nUseShablonCB=False\r\n"));
    act->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(shown.size(), 1);
    XlsReadBack book(shown[0]);
    ASSERT_TRUE(book.ok());
    const QStringList rows = book.rows(1);
    const QString returned = core::TableCaption(QStringLiteral("VOZVRATC"));
    ASSERT_EQ(returned, fr("Повернення від клієнта"));
    QStringList movements;
    QString closing;
    for (const QString& row : rows) {
        const QStringList cells = row.split(u'|');
        if (cells.value(2).startsWith(fr("В-806")) || cells.value(2).startsWith(fr("ПВ-806")) ||
            cells.value(2).startsWith(fr("П-806")))
            movements << QStringList(cells.mid(1, 2) + cells.mid(4, 4)).join(u'|');
        if (cells.value(0) == fr("Сальдо на 29.02.2024")) closing = row;
    }
    EXPECT_EQ(movements, (QStringList{core::TableCaption(QStringLiteral("RASHOD")) + fr("|В-806|5000|0|5000|0"),
                                      returned + fr("|ПВ-806|0|1200|3800|0"),
                                      core::TableCaption(QStringLiteral("VYPISKA")) + fr("|П-806|0|1000|2800|0")}))
        << rows.join(u'\n').toStdString();
    EXPECT_EQ(closing.split(u'|').mid(6, 2), (QStringList{QStringLiteral("2800"), QStringLiteral("0")})) << closing.toStdString();
    const QString all = rows.join(u'\n');
    EXPECT_TRUE(all.contains(fr("Заборгованість ТОВ \"Покупець Д\""))) << all.toStdString();

    // The settlements of the same buyer and month: shipments net of the return, the
    // payment, the return, and the same 2 800,00 at the end.
    auto settlements = firmReport(3, QStringLiteral("DateCB=7\r\nDocListGridForm=101\r\n"));
    settlements->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_EQ(workbooks().size(), 1);
    EXPECT_EQ(rowStartingWith(workbookRows(folder->opened[0]), fr("Покупець Д|")).section(u'|', 3),
              QStringLiteral("0|1000|3800|2800|1200"));
}

// The act's balances at the start and at the end of a period are the settlements' for every
// buyer and every period: waybills, acts, returns and payments by bank and in cash, before
// and within the period; a buyer the settlements do not list owes nothing either way.
TEST_F(FirmReports, TheActAndTheSettlementsAgreeForEveryBuyerAndPeriod)
{
    addBuyers();
    addFirm(806, fr("Покупець Д"), fr("ТОВ \"Покупець Д\""), QStringLiteral("66666666"));
    addReturn(801, 101, QDate(2024, 1, 20), 150.00);
    addReturn(801, 101, QDate(2024, 2, 20), 50.00);
    addReturn(804, 101, QDate(2024, 3, 2), 80.00);
    addWaybill(806, 101, QDate(2024, 2, 5), 6343.00);
    addReturn(806, 101, QDate(2024, 2, 20), 504.00);
    addCashReceipt(806, 101, QDate(2024, 2, 6), 3000.00);
    addPayment(806, 101, QDate(2024, 3, 7), 1000.10);
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("ACT"),
                          {QStringLiteral("A_F_ID"), QStringLiteral("A_MF_ID"), QStringLiteral("A_DDATE"),
                           QStringLiteral("A_TOTAL"), QStringLiteral("A_NUMBER"), QStringLiteral("A_ACTIVE")},
                          {802, 101, QDateTime(QDate(2024, 2, 14), QTime(0, 0)), 333.33, QStringLiteral("А-802"), -1}, false);
    });
    const int jur = value(QStringLiteral("SELECT M_JUR_ID FROM MY_FIRM WHERE M_KEY_ID=101")).toInt();
    ASSERT_GT(jur, 0);
    // The act is drawn up for the legal entity; the settlements are given its own firms.
    const QString ownFirms = value(QStringLiteral("SELECT LIST(M_KEY_ID) FROM MY_FIRM WHERE M_JUR_ID=:P1"), {jur}).toString();
    ASSERT_TRUE(ownFirms.split(u',').contains(QStringLiteral("101"))) << ownFirms.toStdString();
    const struct {
        QDate from, to;
    } periods[] = {{QDate(2024, 2, 1), QDate(2024, 2, 29)}, {QDate(2024, 1, 1), QDate(2024, 1, 31)},
                   {QDate(2023, 12, 1), QDate(2024, 3, 15)}, {QDate(2024, 3, 1), QDate(2024, 3, 31)},
                   {QDate(2024, 2, 20), QDate(2024, 2, 20)}};
    const auto rounded = [](double v) { return QString::number(v + 0.0, 'f', 2); };
    for (const auto& p : periods) {
        SCOPED_TRACE(p.from.toString(Qt::ISODate).toStdString() + " " + p.to.toString(Qt::ISODate).toStdString());
        auto q = td1->NewQuery();
        q->setSql(reports::CustomerSettlementsStatement(ownFirms));
        q->setParam(QStringLiteral("DATE1"), QDateTime(p.from, QTime(0, 0)));
        q->setParam(QStringLiteral("DATE2"), QDateTime(p.to, QTime(23, 59, 59, 999)));
        q->setParam(QStringLiteral("DATE3"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        q->setParam(QStringLiteral("DATE4"), QDateTime(p.from, QTime(0, 0)));
        q->open();
        QHash<int, QString> settled;
        for (q->first(); !q->eof(); q->next())
            settled.insert(q->field(QStringLiteral("F_KEY_ID")).asInteger(),
                           rounded(q->field(QStringLiteral("F1F")).asFloat()) + u'/' +
                               rounded(q->field(QStringLiteral("F4F")).asFloat()));
        EXPECT_FALSE(settled.isEmpty());
        for (int buyer : {801, 802, 803, 804, 805, 806}) {
            SCOPED_TRACE(buyer);
            auto act = td1->NewQuery();
            act->setSql(QStringLiteral("SELECT FIRST 1 DEBET_SALDO1-CREDIT_SALDO1, DEBET_SALDO2-CREDIT_SALDO2 FROM "
                                       "GET_FIRM_SVERKA(:F, :J, :D1, :D2)"));
            act->setParam(QStringLiteral("F"), buyer);
            act->setParam(QStringLiteral("J"), jur);
            act->setParam(QStringLiteral("D1"), QDateTime(p.from, QTime(0, 0)));
            act->setParam(QStringLiteral("D2"), QDateTime(p.to, QTime(0, 0)));
            act->open();
            const QString balances = act->isEmpty() ? QStringLiteral("0.00/0.00")
                                                    : rounded(act->field(0).asFloat()) + u'/' + rounded(act->field(1).asFloat());
            EXPECT_EQ(balances, settled.value(buyer, QStringLiteral("0.00/0.00")));
        }
    }
}

// The phone book as one list and by groups: a firm of two groups is listed under both.
TEST_F(FirmReports, ThePhoneBookGoesToAWorkbookAsOneListOrByGroups)
{
    addFirm(811, fr("Альфа-Трейд"));
    addFirm(812, fr("Бета-Сервіс"));
    td1->RunWrite([this] {
        td1->InsertRecord(QStringLiteral("FIRM_CONTACT"),
                          {QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_TEL"),
                           QStringLiteral("FC_EMAIL"), QStringLiteral("FC_MAIN_CONTACT")},
                          {811, fr("Іваненко Петро"), QStringLiteral("+380 44 000 00 01"), QStringLiteral("a@alfa.ua"), -1},
                          false);
        for (auto [key, name] : {std::pair{901, "Оптові"}, std::pair{902, "Роздрібні"}}) {
            td1->InsertRecord(QStringLiteral("GRP"),
                              {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                               QStringLiteral("G_PERIOD_ID")},
                              {key, fr(name), QStringLiteral("FIRM"), 0}, false);
            td1->InsertRecord(QStringLiteral("TBL_GRP"),
                              {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                              {QStringLiteral("FIRM"), 811, key}, false);
        }
    });
    const QString firms = core::TableCaption(QStringLiteral("FIRM"));
    {
        auto form = firmReport(0, QString());
        form->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_EQ(workbooks(QStringLiteral("одним списком")).size(), 1);
        // Named as the program names its files (the title "Фірми" spelled without "і").
        EXPECT_EQ(QFileInfo(folder->opened[0]).fileName(), fr("Фирми.xlsx"));
        // A catalogue has no period: its header says none, never "Період:  - ".
        EXPECT_EQ(titleOf(folder->opened[0]), firms);
        const QStringList rows = workbookRows(folder->opened[0]);
        EXPECT_EQ(rowStartingWith(rows, fr("Фірма|")),
                  fr("Фірма|Контакт|Тел.|Факс|Моб.|E-mail|Країна|Тип|Відповідальний К"));
        EXPECT_EQ(rowStartingWith(rows, fr("Альфа-Трейд|")),
                  fr("Альфа-Трейд|Іваненко Петро|+380 44 000 00 01|||a@alfa.ua"));
        EXPECT_EQ(rows.filter(QRegularExpression(fr("^Альфа-Трейд\\|"))).size(), 1);
        EXPECT_FALSE(rowStartingWith(rows, fr("Бета-Сервіс")).isEmpty());
    }
    folder->opened.clear();
    {
        auto form = firmReport(1, QString());
        form->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList());
        ASSERT_EQ(workbooks(QStringLiteral("по групах")).size(), 1);
        const QStringList rows = workbookRows(folder->opened[0]);
        const QString all = rows.join(u'\n');
        EXPECT_FALSE(rowStartingWith(rows, fr("Група|Фірма|Контакт|Тел.|Факс|Моб.|E-mail|Країна|Тип|Відповідальний К"))
                         .isEmpty())
            << all.toStdString();
        // Under each of its groups.
        for (const char* group : {"Оптові", "Роздрібні"}) {
            int at = -1;
            for (int r = 0; r < rows.size() && at < 0; ++r)
                if (rows[r].startsWith(fr(group) + u'|')) at = r;
            ASSERT_GE(at, 0) << group << "\n" << all.toStdString();
            bool listed = false;
            for (int r = at; r < rows.size() && !listed; ++r) {
                if (r > at && !rows[r].startsWith(u'|') && !rows[r].startsWith(fr(group))) break;
                listed = rows[r].contains(fr("Альфа-Трейд|Іваненко Петро"));
            }
            EXPECT_TRUE(listed) << group << "\n" << all.toStdString();
        }
    }
}

// With "З шаблону" the detailed catalogue template lists every contact of each firm: the
// contacts follow the firm the engine is on.
TEST_F(FirmReports, TheDetailedCatalogueTemplateListsEveryContactOfEachFirm)
{
    addFirm(811, fr("Альфа-Трейд"));
    td1->RunWrite([this] {
        for (auto [firm, name, main] : {std::tuple{811, "Іваненко Петро", -1}, std::tuple{811, "Сидоренко Олена", 0},
                                        std::tuple{501, "Коваль Андрій", 0}})
            td1->InsertRecord(QStringLiteral("FIRM_CONTACT"),
                              {QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_MAIN_CONTACT")},
                              {firm, fr(name), main}, false);
    });
    openWindow();   // the report templates of the user are made from the delivered ones
    const int detailed =
        value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_NAME=:P1 AND SH_KIND='TSFirm0' AND SH_IS_DEF=0"),
              {fr("Каталог фірм картки (детально)")})
            .toInt();
    ASSERT_GT(detailed, 0);
    QString text;
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        text = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    // A saved report runs with the template it was saved with, not the first of its kind.
    const int simple =
        value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_NAME=:P1 AND SH_KIND='TSFirm0' AND SH_IS_DEF=0"),
              {fr("Каталог фірм простий")})
            .toInt();
    ASSERT_GT(simple, 0);
    EXPECT_EQ(firmReport(0, QStringLiteral("UseShablonCB=True\r\nRIShablonId=%1\r\n").arg(simple))->TemplateIdIfUsed(),
              simple);
    auto form = firmReport(0, QStringLiteral("UseShablonCB=True\r\nRIShablonId=%1\r\n").arg(detailed));
    EXPECT_EQ(form->TemplateIdIfUsed(), detailed);
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList());
    for (const char* contact : {"Іваненко Петро", "Сидоренко Олена", "Коваль Андрій", "Петренко Марія"})
        EXPECT_TRUE(text.contains(fr(contact))) << contact << "\n" << text.toStdString();
    // Each contact under its own firm.
    EXPECT_LT(text.indexOf(fr("Альфа-Трейд")), text.indexOf(fr("Сидоренко Олена")));
    EXPECT_LT(text.indexOf(fr("Сидоренко Олена")), text.indexOf(fr("Покупець")));
    EXPECT_LT(text.indexOf(fr("Покупець")), text.indexOf(fr("Коваль Андрій")));
}
