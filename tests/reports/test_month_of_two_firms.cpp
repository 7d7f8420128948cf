// The reports window over a month of documents of two own firms, a VAT payer and a sole
// trader (TwoFirmsMonth.h), both chosen: the FIFO reports keep each legal entity's stock to
// itself, the registers of low-value items and materials price and sum their lines alike,
// the goods list and the chess-board head their columns with the program's captions, and
// every run gives the report engine its own title, subtitle and user. Workbooks are read
// back by openpyxl, the office's by xlrd.
#include "TwoFirmsMonth.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "reports/window/ReportsForm.h"
#include "support/OfficeReadBack.h"

#include <QDialog>
#include <QRegularExpression>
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
    // Goods, code, full name, firm, full name, unit cost, cost, batch, waybill, date, quantity,
    // price, VAT of the price, net, gross.
    const struct {
        const char* waybill;
        const char* goods;
        const char* cost;      // unit cost and cost
        const char* batch;
    } expected[] = {
        {"|А-В-1|", "Папір А4", "|80|400|", "№А-П-2 / 20.03.2024"},
        {"|Б-В-1|", "Папір А4", "|50|400|", "№Б-П-1 / 02.03.2024"},
        {"|А-В-1|", "Фарба біла", "|100|400|", "№А-О-1 / 28.02.2024"},
        {"|Б-В-1|", "Фарба біла", "|60|180|", "№Б-О-1 / 28.02.2024"},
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
