// The reports window over a month of documents of two own firms, a VAT payer and a sole
// trader (TwoFirmsMonth.h), both chosen: the FIFO reports keep each legal entity's stock to
// itself, the registers of low-value items and materials price and sum their lines alike,
// the goods list and the chess-board head their columns with the program's captions, and
// every run gives the report engine its own title, subtitle and user. Workbooks are read
// back by openpyxl, the office's by xlrd.
#include "TwoFirmsMonth.h"

#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "reports/print/PrintOleForm.h"
#include "reports/window/BalanceStatements.h"
#include "reports/window/ReportsForm.h"
#include "support/OfficeReadBack.h"
#include "support/TestOutput.h"
#include "support/XlsxReadBack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using testsupport::TwoFirmsMonthTest;

// A namespace of its own: the test files are compiled together.
namespace monthtests {

QString mt(const char* text) { return QString::fromUtf8(text); }

// The rows holding part, in their order.
QStringList rowsWith(const QStringList& rows, const QString& part)
{
    QStringList out;
    for (const QString& r : rows)
        if (r.contains(part)) out << r;
    return out;
}

} // namespace monthtests

using namespace monthtests;

class MonthOfTwoFirms : public TwoFirmsMonthTest {
protected:
    // A run of a tax register (its item) through the template of the key, of these own firms.
    std::function<void(int)> registerRun(int item, const QString& firms = QStringLiteral("101,102"))
    {
        return [this, item, firms](int key) {
            monthReport("TSNalog", 4,
                        QStringLiteral("NalogReestrVersionGB=%1\r\nUseShablonCB=True\r\nRIShablonId=%2\r\n"
                                       "DocListGridForm=%3\r\n")
                            .arg(item)
                            .arg(key)
                            .arg(firms))
                ->RunSavedReport();
        };
    }
    // A run of a goods register through its preset (the preset chooses the template).
    std::function<void(int)> presetRun(const char* preset)
    {
        return [this, preset](int) {
            auto form = monthReport("TSTovar", 3, QString());
            TD1::ExecuteAction(form->PresetAction(mt(preset)));
            TD1::ExecuteAction(form->ShowReportAction());
        };
    }
    // The goods tab's FIFO report of both firms; the rows of its workbook.
    QStringList fifo(int method, const QString& caseName)
    {
        folder->opened.clear();
        messages->clear();
        auto form = monthReport("TSTovar", 3,
                                QStringLiteral("TovarReportListMethodRG=%1\r\nUseShablonCB=False\r\n").arg(method));
        form->RunSavedReport();
        EXPECT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
        for (const QString& file : folder->opened) keep(file, caseName);
        return folder->opened.size() == 1 ? workbookRows(folder->opened[0]) : QStringList();
    }
};

// Both firms sell goods 2: Коваль from the batch it bought on 02.03, Ранок — whose own batch
// comes only on 20.03 — from that one, never from Коваль's earlier one; each firm's goods 1
// from its own opening balance, and each return takes its price from its own firm's waybill.
TEST_F(MonthOfTwoFirms, FifoCostsEachFirmsSalesFromItsOwnBatches)
{
    const QStringList sales = fifo(6, QStringLiteral("sales"));
    ASSERT_FALSE(sales.isEmpty());
    // With both firms chosen each row first says whose it is: own firm, goods, code, full
    // name, firm, full name, unit cost, cost, batch, waybill, date, quantity, price, VAT of the
    // price, net, gross.
    ASSERT_TRUE(sales[0].startsWith(mt("Наша фірма|Товар коротка|"))) << sales[0].toStdString();
    const struct {
        const char* waybill;
        const char* goods;     // the own firm and the goods
        const char* cost;      // unit cost and cost
        const char* batch;
    } expected[] = {
        {"|А-В-1|", "Ранок|Папір А4", "|80|400|", "№А-П-2 / 20.03.2024"},
        {"|Б-В-1|", "Коваль|Папір А4", "|50|400|", "№Б-П-1 / 02.03.2024"},
        {"|А-В-1|", "Ранок|Фарба біла", "|100|400|", "№А-О-1 / 28.02.2024"},
        {"|Б-В-1|", "Коваль|Фарба біла", "|60|180|", "№Б-О-1 / 28.02.2024"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.waybill + std::string(" ") + e.goods);
        QStringList rows;
        for (const QString& r : rowsWith(sales, mt(e.waybill)))
            if (r.startsWith(mt(e.goods) + u'|')) rows << r;
        ASSERT_EQ(rows.size(), 1) << sales.join(u'\n').toStdString();
        EXPECT_TRUE(rows[0].contains(mt(e.cost))) << rows[0].toStdString();
        EXPECT_TRUE(rows[0].contains(mt(e.batch))) << rows[0].toStdString();
    }
    // No firm's sale took the other's batch.
    for (const QString& r : sales) {
        if (r.contains(mt("|А-В-"))) EXPECT_FALSE(r.contains(mt("№Б-"))) << r.toStdString();
        if (r.contains(mt("|Б-В-"))) EXPECT_FALSE(r.contains(mt("№А-"))) << r.toStdString();
    }
    // The returns: Ранок's from the waybill it was made from, Коваль's (made from none) from
    // Коваль's own waybill of the goods.
    const QStringList movement = fifo(5, QStringLiteral("movement"));
    const QStringList returnA = rowsWith(movement, mt("№А-ПВ-1"));
    const QStringList returnB = rowsWith(movement, mt("№Б-ПВ-1"));
    ASSERT_EQ(returnA.size(), 1) << movement.join(u'\n').toStdString();
    ASSERT_EQ(returnB.size(), 1) << movement.join(u'\n').toStdString();
    EXPECT_TRUE(returnA[0].endsWith(mt("По видатковій-основі від Прибуткові накладні №А-П-2 / 20.03.2024")))
        << returnA[0].toStdString();
    EXPECT_TRUE(returnB[0].endsWith(mt("По видатковій від Прибуткові накладні №Б-П-1 / 02.03.2024")))
        << returnB[0].toStdString();
    // Each batch of goods 2 issued what its own firm sold: 5 and 8.
    const QStringList batchA = rowsWith(movement, mt("№А-П-2 / 20.03.2024"));
    const QStringList batchB = rowsWith(movement, mt("№Б-П-1 / 02.03.2024"));
    ASSERT_FALSE(batchA.isEmpty());
    ASSERT_FALSE(batchB.isEmpty());
    EXPECT_TRUE(batchA[0].contains(QStringLiteral("|20|1600|5|400|15|1200|"))) << batchA[0].toStdString();
    EXPECT_TRUE(batchB[0].contains(QStringLiteral("|20|1000|8|400|12|600|"))) << batchB[0].toStdString();
}

// Each delivered office template of the reports filled through the report that offers it:
// no placeholder is left in a cell, a sheet's name, its header or footer; every sheet's name
// fits the 31 characters spreadsheet programs allow; the rows' numbers are numbers, the
// first as the rest; the file carries the report's name. The two tax registers are kept for
// a look in the test output.
TEST_F(MonthOfTwoFirms, EveryDeliveredOfficeTemplateOfTheReportsLeavesNoPlaceholder)
{
    const auto actRun = [this](int key) {
        monthReport("TSFirm", 1,
                    QStringLiteral("CompanyReportGB=2\r\nRIFirmId=511\r\nUseShablonCB=True\r\nRIShablonId=%1\r\n"
                                   "DocListGridForm=101\r\n")
                        .arg(key))
            ->RunSavedReport();
    };
    const struct {
        const char* kind;
        const char* name;
        std::function<void(int)> run;
        const char* keepAs;   // the name in the test output; nullptr: the program's own
    } cases[] = {
        {"TSNalog0", "Реєстр вхідних податкових (Excel)", registerRun(0), "report-register-in"},
        {"TSNalog0", "Реєстр вхідних податкових 582 (Excel)", registerRun(0), nullptr},
        {"TSNalog0", "Реєстр вхідних податкових 582+# (Excel)", registerRun(0), nullptr},
        {"TSNalog0", "Реєстр отриманих податкових 2011 - N1002 (Excel)", registerRun(0), nullptr},
        {"TSNalog1", "Реєстр вихідних податкових (Excel)", registerRun(1), "report-register-out"},
        {"TSNalog1", "Реєстр вихідних податкових 582 (Excel)", registerRun(1), nullptr},
        {"TSNalog1", "Реєстр вихідних податкових 582+# (Excel)", registerRun(1), nullptr},
        {"TSNalog1", "Реєстр виданих податкових 2011 - N1002 (Excel)", registerRun(1), nullptr},
        {"TSTovarPRIHODIN0", "Акт списання МШП (112) (Excel)", presetRun("Акт списання МШП (112)"), nullptr},
        {"TSTovarPRIHODIN0", "Прибутковий ордер МШП (112) (Excel)", presetRun("Прибутковий ордер МШП (112)"), nullptr},
        {"TSTovarPRIHODIN0", "Акт списання матеріалів (209) (Excel)", presetRun("Акт списання матеріалів (209)"), nullptr},
        {"TSTovarPRIHODIN0", "Прибутковий ордер матеріалів (209) (Excel)", presetRun("Прибутковий ордер матеріалів (209)"),
         nullptr},
        {"TSFirm2", "Акт звірки", actRun, nullptr},
    };
    // A placeholder: a name between two underscores.
    static const QRegularExpression placeholder(QStringLiteral("_[\\p{L}\\p{N}]+_"));
    answerModal(QStringLiteral("PrintOleForm"), [](QDialog&) { return int(QDialog::Accepted); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = reportTemplate(mt(c.name), QString::fromLatin1(c.kind));
        ASSERT_GT(key, 0);
        shown.clear();
        messages->clear();
        c.run(key);
        ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
        ASSERT_EQ(shown.size(), 1);
        // Named after the report, as the workbooks of the other reports are.
        EXPECT_TRUE(QFileInfo(shown[0]).completeBaseName().startsWith(mt(c.name))) << shown[0].toStdString();
        if (c.keepAs)
            testsupport::KeepTestOutput(shown[0], QString::fromLatin1(c.keepAs) + u'.' + QFileInfo(shown[0]).suffix());
        testsupport::XlsReadBack book(shown[0]);
        ASSERT_TRUE(book.ok());
        ASSERT_GE(book.sheetCount(), 1);
        int numbered = 0;
        for (int s = 1; s <= book.sheetCount(); ++s) {
            const QJsonObject sheet = book.sheet(s);
            const QString name = sheet[QStringLiteral("name")].toString();
            EXPECT_LE(name.size(), 31) << name.toStdString();
            EXPECT_FALSE(name.isEmpty());
            for (const QString& text : {name, sheet[QStringLiteral("header")].toString(), sheet[QStringLiteral("footer")].toString()})
                EXPECT_FALSE(text.contains(placeholder)) << text.toStdString();
            const QStringList rows = book.rows(s);
            for (int r = 0; r < rows.size(); ++r) {
                EXPECT_FALSE(rows[r].contains(placeholder)) << "row " << r + 1 << ": " << rows[r].toStdString();
                // A register's row: its number in the first column, a number as the others'.
                bool isNumber = false;
                const int n = book.text(s, r + 1, 1).toInt(&isNumber);
                if (!isNumber || n != numbered + 1 || rows[r].count(u'|') < 3 || rows[r].section(u'|', 1).isEmpty()) continue;
                ++numbered;
                EXPECT_EQ(book.cell(s, r + 1, 1)[QStringLiteral("t")].toString(), QStringLiteral("number"))
                    << "row " << r + 1 << ": " << rows[r].toStdString();
            }
        }
        EXPECT_GE(numbered, 1) << book.rows(1).join(u'\n').toStdString();
    }
}

// The registers of low-value items and materials, with both firms chosen: every line's price
// times its quantity is its sum, price and sum both without VAT, as their columns say
// (40 × 230,00 is 9 200,00, not the 11 040,00 with VAT).
TEST_F(MonthOfTwoFirms, TheLowValueItemsRegistersPriceAndSumEachLineAlike)
{
    answerModal(QStringLiteral("PrintOleForm"), [](QDialog&) { return int(QDialog::Accepted); });
    const struct {
        const char* preset;
        int lines;
    } cases[] = {{"Прибутковий ордер МШП (112)", 2}, {"Акт списання МШП (112)", 2},
                 {"Прибутковий ордер матеріалів (209)", 1}, {"Акт списання матеріалів (209)", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        shown.clear();
        messages->clear();
        auto form = monthReport("TSTovar", 3, QString());
        TD1::ExecuteAction(form->PresetAction(mt(c.preset)));
        TD1::ExecuteAction(form->ShowReportAction());
        ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
        ASSERT_EQ(shown.size(), 1);
        testsupport::XlsReadBack book(shown[0]);
        ASSERT_TRUE(book.ok());
        const QStringList rows = book.rows(1);
        // №, name, unit, quantity, price, sum.
        const QStringList header = rowsWith(rows, mt("|Кількість|"));
        ASSERT_EQ(header.size(), 1) << rows.join(u'\n').toStdString();
        EXPECT_TRUE(header[0].endsWith(mt("|Кількість|Ціна без ПДВ|Сума без ПДВ"))) << header[0].toStdString();
        int lines = 0;
        for (int r = 1; r <= rows.size(); ++r) {
            if (book.cell(1, r, 4)[QStringLiteral("t")].toString() != QStringLiteral("number")) continue;
            ++lines;
            const double qty = book.cell(1, r, 4)[QStringLiteral("v")].toDouble();
            const double price = book.cell(1, r, 5)[QStringLiteral("v")].toDouble();
            const double sum = book.cell(1, r, 6)[QStringLiteral("v")].toDouble();
            EXPECT_NEAR(qty * price, sum, 0.005) << rows[r - 1].toStdString();
        }
        EXPECT_EQ(lines, c.lines) << rows.join(u'\n').toStdString();
        if (QString::fromUtf8(c.preset).contains(QStringLiteral("112")))
            EXPECT_EQ(rowsWith(rows, mt("Стілець офісний (повна назва)|шт|40|230|9200")).size(), 1)
                << rows.join(u'\n').toStdString();
    }
}

// Every run gives the report engine its own title, subtitle and user, whichever way it is
// printed: the received register through the print dialog, its report template picked
// there, in a fresh window and again after the payment orders' register ran through its
// report template with its own title.
TEST_F(MonthOfTwoFirms, EveryRunGivesTheReportItsOwnTitleAndUser)
{
    QStringList printed;
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        printed << td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    answerModal(QStringLiteral("PrintOleForm"), [](QDialog&) { return int(QDialog::Accepted); });
    const QString received = QStringLiteral("PCMain=4\r\nPropertiesForm=TSNalog\r\nDateCB=8\r\nRIPeriodId=1\r\n"
                                            "DocListGridForm=101,102\r\nNalogReestrVersionGB=0\r\nUseShablonCB=False\r\n");
    auto form = monthReport("TSNalog", 4, QStringLiteral("NalogReestrVersionGB=0\r\nUseShablonCB=False\r\n"));
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
    ASSERT_EQ(printed.size(), 1);
    const auto check = [](const QString& text) {
        EXPECT_TRUE(text.contains(mt("Реєстр отриманих податкових накладних"))) << text.toStdString();
        EXPECT_TRUE(text.contains(mt("користувачем Оксана"))) << text.toStdString();
        EXPECT_FALSE(text.contains(mt("Реєстр платежів"))) << text.toStdString();
    };
    check(printed[0]);

    // The payment orders' register through its template: its title and user.
    const int orders = reportTemplate(mt("Реєстр платіжних доручень"), QStringLiteral("TSPDraft0"));
    ASSERT_GT(orders, 0);
    form->LoadReportSettings(QStringLiteral("PCMain=2\r\nPropertiesForm=TSPDraft\r\nDateCB=8\r\nRIPeriodId=1\r\n"
                                            "DocListGridForm=101\r\nPDraftTypeRG=0\r\nPDraftPrintedRG=2\r\n"
                                            "DocMasterUserFilterSB=False\r\nUseShablonCB=True\r\nRIShablonId=%1\r\n")
                                 .arg(orders));
    form->RunSavedReport();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].contains(mt("Реєстр платежів для Ранок"))) << printed[1].toStdString();
    EXPECT_TRUE(printed[1].contains(mt("користувачем Оксана"))) << printed[1].toStdString();

    // The received register again, in the same window: none of the orders' texts.
    form->LoadReportSettings(received);
    form->RunSavedReport();
    ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
    ASSERT_EQ(printed.size(), 3);
    check(printed[2]);
}

// "Перелік товарів" and the chess-board head their columns with the words the program's
// dictionaries give the columns, never with the columns' names.
TEST_F(MonthOfTwoFirms, TheGoodsListAndTheChessBoardHeadTheirColumnsWithCaptions)
{
    static const QRegularExpression columnName(QStringLiteral("^[A-Z][A-Z0-9]*_[A-Z0-9_]+$"));
    auto form = monthReport("TSTovar", 3, QStringLiteral("TovarReportListMethodRG=0\r\nUseShablonCB=False\r\n"));
    folder->opened.clear();
    form->BuildTovarReport(td1->RQ1(), 1, 0, QString(), QStringLiteral("101,102"), 0, 0, 0, 0, 0, 0, kTo, kFrom,
                           QStringLiteral("0"), 0, 0, QStringLiteral("RASHOD"));
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0], QStringLiteral("goods"));
    const QStringList goods = workbookRows(folder->opened[0]);
    ASSERT_FALSE(goods.isEmpty());
    EXPECT_EQ(goods[0], mt("Коротка назва товару|Повна назва товару|Одиниці вимірювання товару|Кількість товару|"
                           "Собівартість товару, ціна товару, що приходить на склад|Ціна товару зі знижкою|"
                           "Вартість товару з ПДВ та ПзР|Вартість товару без ПДВ та ПзР|Сума ПДВ вартості товару|"
                           "Сума Податку на Рекламу вартості товару|Дата отримання товару|"
                           "Список всіх параметрів товару|Видаткові: номер|Видаткові: дата|Фірми: коротка назва"));
    // Both firms' waybills are listed under them.
    EXPECT_EQ(rowsWith(goods, mt("|А-В-1|")).size(), 2) << goods.join(u'\n').toStdString();
    EXPECT_EQ(rowsWith(goods, mt("|Б-В-1|")).size(), 2) << goods.join(u'\n').toStdString();

    folder->opened.clear();
    form->BuildDocTovarCrossReport(QStringLiteral("SCHET"), QString(), QStringLiteral("101,102"), 0, 0, 0, kFrom, kTo, 1,
                                   0, 0);
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0], QStringLiteral("chess-board"));
    const QStringList cross = workbookRows(folder->opened[0]);
    ASSERT_GE(cross.size(), 2);
    EXPECT_TRUE(cross[0].startsWith(mt("Проекти: номер|Рахунки: номер|Рахунки: дата|Замовлення: коротка назва|"
                                       "Замовлення: сума|Фірми: коротка назва|")))
        << cross[0].toStdString();
    EXPECT_TRUE(cross[1].startsWith(mt("ПР-7|А-Р-1|"))) << cross[1].toStdString();
    for (const QString& caption : goods[0].split(u'|') + cross[0].split(u'|'))
        EXPECT_FALSE(caption.contains(columnName)) << caption.toStdString();
}

// "Баланс видаткових" against statement entries, by the waybills' own links and through other
// documents: a link written twice counts once, a deleted entry not at all; the detail gives
// one row per live entry, and one row without an entry to a waybill that has none alive.
TEST_F(MonthOfTwoFirms, TheWaybillsBalanceCountsEachLiveEntryOnce)
{
    const int waybill1 = value(QStringLiteral("SELECT R_KEY_ID FROM RASHOD WHERE R_NUMBER=:P1"), {mt("А-В-1")}).toInt();
    const int waybill2 = value(QStringLiteral("SELECT R_KEY_ID FROM RASHOD WHERE R_NUMBER=:P1"), {mt("А-В-2")}).toInt();
    const int paid1 = value(QStringLiteral("SELECT V_KEY_ID FROM VYPISKA WHERE V_NUMBER=:P1"), {mt("А-ВП-1")}).toInt();
    ASSERT_GT(waybill1 * waybill2 * paid1, 0);
    link(QStringLiteral("RASHOD"), waybill1, QStringLiteral("VYPISKA"), paid1);   // the same link again
    // А-В-2's entry deleted; a second, live one linked through the tax invoice made from it.
    td1->RunWrite([&] {
        td1->ExecSqlParams(mt("UPDATE VYPISKA SET V_IS_DELETED=-1 WHERE V_NUMBER='А-ВП-2'"), {}, {}, false);
    });
    link(QStringLiteral("RASHOD"), waybill2, QStringLiteral("NALOG"), 802);
    const int later = addPayment(512, kRanok, QDate(2024, 3, 29), 90);
    link(QStringLiteral("NALOG"), 802, QStringLiteral("VYPISKA"), later);

    const auto rows = [&](bool throughOthers, int type) {
        const reports::BalanceStatement s = reports::SlaveBalanceStatement(
            QStringLiteral("RASHOD"), QStringLiteral("VYPISKA"), throughOthers, type, 0, 0, QStringLiteral("101,102"), 0, 0, 0);
        auto q = td1->NewQuery();
        q->setSql(s.sql);
        q->setParam(s.dateFrom, QDateTime(kFrom, QTime(0, 0)));
        q->setParam(s.dateTo, QDateTime(kTo, QTime(0, 0)));
        q->open();
        q->fetchAll();
        QStringList out;
        for (int r = 0; r < q->fetchedCount(); ++r) {
            const QString number = q->fieldAt(r, q->fieldIndex(QStringLiteral("R_NUMBER"))).asString();
            out << (type == 0 ? number + u'=' + QString::number(q->fieldAt(r, q->fieldIndex(QStringLiteral("PAID_TOTAL"))).asFloat())
                              : number + u'/' + q->fieldAt(r, q->fieldIndex(QStringLiteral("SLAVE_NUMBER"))).asString());
        }
        out.sort();
        return out.join(u',');
    };
    EXPECT_EQ(rows(false, 0), mt("А-В-1=1392,А-В-2=0,Б-В-1=800"));
    EXPECT_EQ(rows(true, 0), mt("А-В-1=1392,А-В-2=90,Б-В-1=800"));
    EXPECT_EQ(rows(false, 1), mt("А-В-1/А-ВП-1,А-В-2/,Б-В-1/Б-ВП-1"));
    EXPECT_EQ(rows(true, 1), mt("А-В-1/А-ВП-1,А-В-2/П-512,Б-В-1/Б-ВП-1"));
    // With no live entry at all a waybill keeps its one row.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE VYPISKA SET V_IS_DELETED=-1 WHERE V_KEY_ID=:K"), {QStringLiteral("K")}, {later},
                           false);
    });
    EXPECT_EQ(rows(true, 1), mt("А-В-1/А-ВП-1,А-В-2/,Б-В-1/Б-ВП-1"));
}

// The same registers through the report engine's templates: price and sum without VAT too.
TEST_F(MonthOfTwoFirms, TheLowValueItemsReportTemplatesSumWithoutVat)
{
    QString printed;
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        printed = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    const struct {
        const char* preset;
        const char* name;
        const char* sum;   // the lines' sum without VAT
    } cases[] = {{"Прибутковий ордер МШП (112)", "Прибутковий ордер МШП (112)", "9 650,00"},
                 {"Акт списання МШП (112)", "Акт списання МШП (112)", "9 650,00"},
                 {"Акт списання матеріалів (209)", "Акт списання матеріалів (209)", "2 110,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = reportTemplate(mt(c.name), QStringLiteral("TSTovarPRIHODIN0"));
        ASSERT_GT(key, 0);
        printed.clear();
        messages->clear();
        auto form = monthReport("TSTovar", 3, QString());
        TD1::ExecuteAction(form->PresetAction(mt(c.preset)));
        form->RI().edit();
        form->RI().setValue(QStringLiteral("ShablonId"), key);
        form->RI().post();
        form->UseShablonCB()->setChecked(true);
        TD1::ExecuteAction(form->ShowReportAction());
        ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
        EXPECT_TRUE(printed.contains(mt("Сума без ПДВ"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(mt(c.sum))) << printed.toStdString();
        EXPECT_FALSE(printed.contains(mt("11 040,00"))) << printed.toStdString();
    }
}

// A report with nothing to show says so in one text, whatever its family.
TEST_F(MonthOfTwoFirms, AnEmptyReportSaysSoInOneText)
{
    const struct {
        const char* sheet;
        int page;
        const char* options;
    } cases[] = {
        {"TSRashodSlave", 11, "RashodSlaveTypeRG=0\r\nUseShablonCB=False\r\n"},
        {"TSTovar", 3, "TovarReportListMethodRG=0\r\nUseShablonCB=False\r\n"},
        {"TSTovar", 3, "TovarReportListMethodRG=6\r\nUseShablonCB=False\r\n"},
        {"TSPDraft", 2, "PDraftTypeRG=0\r\nPDraftPrintedRG=2\r\nDocMasterUserFilterSB=False\r\nUseShablonCB=False\r\n"},
        {"TSForma", 8, "UseShablonCB=False\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.options);
        messages->clear();
        folder->opened.clear();
        // January: before any document of the month.
        auto form = openWindow(addReport(mt("Порожній"), reportType(mt("Інші")),
                                         QStringLiteral("PCMain=%1\r\nPropertiesForm=%2\r\nDateCB=6\r\nRIPeriodId=1\r\n"
                                                        "DocListGridForm=101,102\r\n")
                                                 .arg(c.page)
                                                 .arg(QString::fromLatin1(c.sheet)) +
                                             QString::fromLatin1(c.options)));
        form->RunSavedReport();
        EXPECT_EQ(messages->texts(), QStringList{mt("Звіт пустий!")});
        EXPECT_TRUE(folder->opened.isEmpty());
    }
}

// Every delivered Excel register of the month of both firms ends with its totals as its
// printed form does (the sums of its amounts, to the kopeck as added by hand, and the
// number of its rows) and is headed with both own firms, each with its codes, and the
// period it was run for; a month without invoices gives zero totals and no placeholder.
TEST_F(MonthOfTwoFirms, EveryExcelRegisterEndsWithItsTotalsUnderItsOwnFirmsAndPeriod)
{
    const QString both = QStringLiteral("101,102");
    const QString ranok = mt("ТОВ \"Ранок\" (код ЄДРПОУ 12345678, ІПН 123456789012)");
    const QString koval = mt("ФОП Коваль Олена Петрівна (код ЄДРПОУ 3012345678)");
    // Received in March: 11 310 + 1 600 + 1 000 net, 2 262 + 320 VAT; issued by Ранок:
    // 1 160 + 100 + 50 net, 232 VAT; low-value items 40 × 230 + 3 × 150, materials 2 110.
    const QStringList in{QStringLiteral("13910"), QStringLiteral("2582"), QStringLiteral("16492")};
    const QStringList out{QStringLiteral("1310"), QStringLiteral("232"), QStringLiteral("1542")};
    const struct {
        const char* kind;
        const char* name;
        std::function<void(int)> run;
        QStringList totals;
        int rows;
        QString firms;
    } cases[] = {
        {"TSNalog0", "Реєстр вхідних податкових (Excel)", registerRun(0, both), in, 3, ranok + QStringLiteral("; ") + koval},
        {"TSNalog0", "Реєстр вхідних податкових 582 (Excel)", registerRun(0, both), in, 3, ranok + QStringLiteral("; ") + koval},
        {"TSNalog0", "Реєстр вхідних податкових 582+# (Excel)", registerRun(0, both), in, 3, ranok + QStringLiteral("; ") + koval},
        {"TSNalog0", "Реєстр отриманих податкових 2011 - N1002 (Excel)", registerRun(0, both), in, 3,
         ranok + QStringLiteral("; ") + koval},
        {"TSNalog1", "Реєстр вихідних податкових (Excel)", registerRun(1, both), out, 3, ranok + QStringLiteral("; ") + koval},
        {"TSNalog1", "Реєстр вихідних податкових 582 (Excel)", registerRun(1, both), out, 3, ranok + QStringLiteral("; ") + koval},
        {"TSNalog1", "Реєстр вихідних податкових 582+# (Excel)", registerRun(1, both), out, 3, ranok + QStringLiteral("; ") + koval},
        {"TSNalog1", "Реєстр виданих податкових 2011 - N1002 (Excel)", registerRun(1, both), out, 3,
         ranok + QStringLiteral("; ") + koval},
        {"TSNalog1", "Реєстр виданих податкових 2011 - N1002 (Excel)", registerRun(1, QStringLiteral("102")),
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}, 0, koval},
        {"TSTovarPRIHODIN0", "Акт списання МШП (112) (Excel)", presetRun("Акт списання МШП (112)"), {QStringLiteral("9650")},
         2, ranok + QStringLiteral("; ") + koval},
        {"TSTovarPRIHODIN0", "Прибутковий ордер МШП (112) (Excel)", presetRun("Прибутковий ордер МШП (112)"),
         {QStringLiteral("9650")}, 2, ranok + QStringLiteral("; ") + koval},
        {"TSTovarPRIHODIN0", "Акт списання матеріалів (209) (Excel)", presetRun("Акт списання матеріалів (209)"),
         {QStringLiteral("2110")}, 1, ranok + QStringLiteral("; ") + koval},
        {"TSTovarPRIHODIN0", "Прибутковий ордер матеріалів (209) (Excel)", presetRun("Прибутковий ордер матеріалів (209)"),
         {QStringLiteral("2110")}, 1, ranok + QStringLiteral("; ") + koval},
    };
    static const QRegularExpression placeholder(QStringLiteral("_[\\p{L}\\p{N}]+_"));
    answerModal(QStringLiteral("PrintOleForm"), [](QDialog&) { return int(QDialog::Accepted); });
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.firms.toStdString());
        const int key = reportTemplate(mt(c.name), QString::fromLatin1(c.kind));
        ASSERT_GT(key, 0);
        shown.clear();
        messages->clear();
        c.run(key);
        ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
        ASSERT_EQ(shown.size(), 1);
        keep(shown[0], QStringLiteral("case-%1").arg(++n));
        testsupport::XlsReadBack book(shown[0]);
        ASSERT_TRUE(book.ok());
        const QStringList rows = book.rows(1);
        EXPECT_EQ(rows.value(0).section(u'|', 0, 0), c.firms) << rows.join(u'\n').toStdString();
        EXPECT_EQ(rows.value(1).section(u'|', 0, 0), mt("Період: з 01.03.2024 по 31.03.2024"));
        const QStringList totals = rowsWith(rows, mt("Усього:|"));
        ASSERT_EQ(totals.size(), 1) << rows.join(u'\n').toStdString();
        QStringList figures = totals[0].split(u'|').mid(1);
        figures.removeAll(QString());
        EXPECT_EQ(figures, c.totals) << totals[0].toStdString();
        const QStringList counted = rowsWith(rows, mt("Усього записів:|"));
        ASSERT_EQ(counted.size(), 1) << rows.join(u'\n').toStdString();
        QStringList count = counted[0].split(u'|').mid(1);
        count.removeAll(QString());
        EXPECT_EQ(count, QStringList{QString::number(c.rows)}) << counted[0].toStdString();
        for (const QString& row : rows) EXPECT_FALSE(row.contains(placeholder)) << row.toStdString();
    }
}

// The printed registers state the own firms and the period they were run for, and their
// footer names the report, whichever way they are printed: through their report template,
// or through the print dialog with the template it offers first. Ранок's month, Ранок's
// 05–15.03 and Коваль's month without invoices each say their own.
TEST_F(MonthOfTwoFirms, EveryPrintedRegisterStatesItsOwnFirmsAndPeriodAndIsNamedInItsFooter)
{
    QString printed, dialogTemplate;
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        printed = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog& dialog) {
        db::Query* templates = static_cast<TPrintOleForm&>(dialog).TemplateQuery();
        dialogTemplate = templates ? templates->field(QStringLiteral("SH_NAME")).asString() : QString();
        return int(QDialog::Accepted);
    });
    const QString ranok = mt("ТОВ \"Ранок\" (код ЄДРПОУ 12345678, ІПН 123456789012)");
    const QString koval = mt("ФОП Коваль Олена Петрівна (код ЄДРПОУ 3012345678)");
    const QString march = mt("Період: з 01.03.2024 по 31.03.2024");
    const struct {
        int item;
        const char* templateName;   // nullptr: through the print dialog
        const char* firms;
        const char* from;
        const char* to;
        QString ownFirms, period;
    } cases[] = {
        {1, "Реєстр виданих податкових 2011 - N1002", "101", nullptr, nullptr, ranok, march},
        {1, "Реєстр виданих податкових 2011 - N1002", "101", "05.03.2024", "15.03.2024", ranok,
         mt("Період: з 05.03.2024 по 15.03.2024")},
        {1, "Реєстр виданих податкових 2011 - N1002", "102", nullptr, nullptr, koval, march},
        {1, nullptr, "101,102", nullptr, nullptr, ranok + QStringLiteral("; ") + koval, march},
        {0, "Реєстр вхідних податкових 582", "101,102", nullptr, nullptr, ranok + QStringLiteral("; ") + koval, march},
        {0, nullptr, "102", nullptr, nullptr, koval, march},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.templateName ? c.templateName : "print dialog") + " " + c.firms +
                     (c.from ? std::string(" ") + c.from : std::string()));
        printed.clear();
        dialogTemplate.clear();
        messages->clear();
        const int key = c.templateName ? reportTemplate(mt(c.templateName), QStringLiteral("TSNalog%1").arg(c.item)) : 0;
        if (c.templateName) ASSERT_GT(key, 0);
        auto form = monthReport("TSNalog", 4,
                                QStringLiteral("NalogReestrVersionGB=%1\r\nUseShablonCB=%2\r\nRIShablonId=%3\r\n"
                                               "DocListGridForm=%4\r\n")
                                    .arg(c.item)
                                    .arg(key ? QStringLiteral("True") : QStringLiteral("False"))
                                    .arg(key)
                                    .arg(QString::fromLatin1(c.firms)));
        if (c.from) {
            form->Date1Edit()->setText(QString::fromLatin1(c.from));
            form->Date2Edit()->setText(QString::fromLatin1(c.to));
            form->DateCB()->setCurrentIndex(-1);
        }
        form->RunSavedReport();
        ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
        ASSERT_FALSE(printed.isEmpty());
        const QString name = c.templateName ? mt(c.templateName) : dialogTemplate;
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(printed.contains(mt("Ведарій - ") + name)) << printed.toStdString();
        EXPECT_FALSE(printed.contains(mt("Ведарій -\n"))) << printed.toStdString();
        EXPECT_TRUE(printed.split(u'\n').contains(c.ownFirms)) << printed.toStdString();
        EXPECT_TRUE(printed.split(u'\n').contains(c.period)) << printed.toStdString();
    }
}

// FIFO's total row, both firms chosen, totals what adds up and nothing else: the costs, nets
// and gross sums of its rows, to the kopeck; the unit costs, prices and VAT of a unit stay
// empty, and so do the quantities, the rows being of several goods items.
TEST_F(MonthOfTwoFirms, FifosTotalRowTotalsWhatAddsUpAndLeavesPricesEmpty)
{
    const struct {
        int method;
        const char* name;
        QStringList summed, empty;   // captions
    } cases[] = {
        {6, "sales",
         {mt("Собівартість: Всього без ПДВ, грн."), mt("Всього без ПДВ, грн."), mt("Всього, грн.")},
         {mt("Собівартість: Ціна без ПДВ, грн."), mt("Ціна без ПДВ, грн."), mt("ПДВ ціни, грн."), mt("Кількість, #")}},
        {5, "movement",
         {mt("Залишок, грн."), mt("Надходження, грн."), mt("Списання, грн.")},
         {mt("Залишок, #"), mt("Надходження, #"), mt("Списання, #")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList rows = fifo(c.method, QString::fromLatin1(c.name));
        ASSERT_GE(rows.size(), 3);
        const QStringList captions = rows[0].split(u'|');
        int total = -1;
        for (int r = 1; r < rows.size(); ++r)
            if (rows[r].startsWith(mt("ВСЬОГО|"))) total = r;   // labelled in the own firm's column
        ASSERT_GT(total, 1) << rows.join(u'\n').toStdString();
        const QStringList totals = rows[total].split(u'|');
        // The figures the spreadsheet shows in the total row.
        ASSERT_EQ(folder->opened.size(), 1);
        const QString readable = QFileInfo(folder->opened[0]).absolutePath() + QStringLiteral("/fifo-total.xlsx");
        QFile::remove(readable);
        ASSERT_TRUE(QFile::copy(folder->opened[0], readable));
        testsupport::XlsxReadBack book(readable);
        for (const QString& caption : c.summed) {
            SCOPED_TRACE(caption.toStdString());
            const int column = int(captions.indexOf(caption));
            ASSERT_GE(column, 0);
            // By hand: the figures of the rows above it, in kopecks.
            qint64 kopecks = 0;
            for (int r = 1; r < total; ++r) kopecks += qRound64(rows[r].split(u'|').value(column).toDouble() * 100);
            const QString ref = QString(QChar(u'A' + column)) + QString::number(total + 1);
            EXPECT_TRUE(totals.value(column).startsWith(QStringLiteral("=SUM("))) << totals.value(column).toStdString();
            EXPECT_EQ(qRound64(book.cell(1, ref)[QStringLiteral("c")].toDouble() * 100), kopecks) << ref.toStdString();
        }
        QFile::remove(readable);
        for (const QString& caption : c.empty) {
            SCOPED_TRACE(caption.toStdString());
            const int column = int(captions.indexOf(caption));
            ASSERT_GE(column, 0);
            EXPECT_EQ(totals.value(column), QString()) << rows[total].toStdString();
        }
    }
}
