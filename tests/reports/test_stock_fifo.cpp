// Goods valued first in, first out over a real database, with the program's clock held on
// 15.03.2024 and the period 01.03–31.03.2024: the movement per batch and the sales with
// their cost as workbooks read back by openpyxl, the questions about faulty figures, the
// customer returns' price, and the filling of waybill lines with their source batch.
#include "StockFixture.h"

#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "reports/stock/TovarFifo.h"

#include <gtest/gtest.h>

using testsupport::StockTest;

namespace {

// The report period. Documents before it only shape the opening balance of a batch, which is why
// the examples place some in January and February.
const QDate kFrom(2024, 3, 1), kTo(2024, 3, 31);

// Finds the row with the given beginning; the occurrence counts from 0. The counter goes down only
// when the beginning matches, since && skips it otherwise, so occurrence 1 is the second matching
// row. Without a match the result is empty and the comparison fails with the rows printed.
QString row(const QStringList& rows, const QString& start, int occurrence = 0)
{
    for (const QString& r : rows)
        if (r.startsWith(start) && occurrence-- == 0) return r;
    return QString();
}

} // namespace

class StockFifo : public StockTest {
protected:
    // Runs the report; the workbooks it handed over, each kept in the test output.
    QStringList report(unsigned char mode, const QString& caseName = QString())
    {
        // The list of opened workbooks is not cleared here, so it holds everything since the last
        // clear. A test that runs several cases has to clear it between them, or its check for
        // exactly one file fails.
        reports::BuildTovarFifoReport(mode, QStringLiteral("101"), QString(), kFrom, kTo, QString(), settings, 0);
        for (const QString& file : folder->opened) keep(file, caseName);
        return folder->opened;
    }
    // One goods: an opening balance of 10 (net 100.00) before the period, a receipt of 5 (net
    // 60.00) in it, a waybill of 4 before it and a waybill of 8 (net 15.00 each) in it.
    void movementExample()
    {
        // The batches cost 100 / 10 = 10 and 60 / 5 = 12 each. The February waybill takes 4 of the
        // first and leaves 6. The March waybill of 8 takes those 6 for 60 and 2 of the second
        // batch for 24, which leaves 3 worth 36.
        addLine(QStringLiteral("OSTATIN"), addDoc(QStringLiteral("OSTATIN"), QDate(2024, 1, 10), QStringLiteral("О-1")),
                1, 10, 100);
        addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), QStringLiteral("П-1")),
                1, 5, 60);
        addLine(QStringLiteral("RASHOD"), addDoc(QStringLiteral("RASHOD"), QDate(2024, 2, 10), QStringLiteral("В-1")), 1,
                4, 60);
        waybill = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 10), QStringLiteral("В-2"));
        addLine(QStringLiteral("RASHOD"), waybill, 1, 8, 120, 24);
    }
    // Key of the March waybill В-2, set by movementExample(); it is 0 before that, so lines may be
    // added to it only afterwards.
    int waybill = 0;
};

TEST_F(StockFifo, MovementGivesEachBatchItsStartReceiptIssueAndRest)
{
    movementExample();
    // Neither a service nor a line without quantity takes part.
    const int receipt = addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 6), QStringLiteral("П-2"));
    // Seven pieces that would open a batch of their own if the service were counted as goods.
    addLine(QStringLiteral("PRIHODIN"), receipt, 1, 7, 70, 0, QStringLiteral("Послуга"), QStringLiteral("service"));
    addLine(QStringLiteral("PRIHODIN"), receipt, 1, 0, 0);
    // Added to the waybill that is already there, to show that an empty line does not disturb its
    // split over the batches.
    addLine(QStringLiteral("RASHOD"), waybill, 1, 0, 0);

    const QStringList files = report(reports::kFifoMovement);
    ASSERT_EQ(files.size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
    const QStringList rows = workbookRows(files[0]);
    // The same heading stands for the balance at the start and at the end, so the figures below
    // must be read by position: start, receipt, issue, rest, each as quantity and amount.
    EXPECT_EQ(rows.value(0), QStringLiteral("Товар коротка|Артикул|Товар повна|Залишок, #|Залишок, грн.|"
                                            "Надходження, #|Надходження, грн.|Списання, #|Списання, грн.|Залишок, #|"
                                            "Залишок, грн.|Документ приходу|Ціна повернення"));
    // The opening batch starts the period with 6 for 60, gets no receipt, gives all 6 away and
    // ends at 0. Its receipt cells are empty rather than 0, because the batch came in before the
    // period.
    EXPECT_EQ(rows.value(1), QStringLiteral("Товар 1||Товар 1|6|60|||6|60|0|0|Залишки товарів №О-1 / 10.01.2024"))
        << rows.join(u'\n').toStdString();
    // The March batch starts at 0, receives 5 for 60, gives 2 for 24 and keeps 3 for 36.
    EXPECT_EQ(rows.value(2),
              QStringLiteral("Товар 1||Товар 1|0|0|5|60|2|24|3|36|Прибуткові накладні №П-1 / 05.03.2024"))
        << rows.join(u'\n').toStdString();
    EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("Послуга")));
}

TEST_F(StockFifo, SalesSplitAnIssueByTheBatchesThatCoveredIt)
{
    movementExample();
    // The waybill's 8 pieces come out as two rows with the same sale price 15 and VAT 3. The first
    // takes 6 at cost 10: cost 60, net 6 * 15 = 90, with VAT 6 * 18 = 108. The February waybill
    // gets no row, as it lies before the period.
    const QStringList files = report(reports::kFifoSales);
    ASSERT_EQ(files.size(), 1) << messages->texts().join(u'|').toStdString();
    const QStringList rows = workbookRows(files[0]);
    // Товар, артикул, повна, фірма, повна, ціна собівартості, собівартість, партія, номер, дата,
    // кількість, ціна, ПДВ ціни, без ПДВ, всього.
    EXPECT_EQ(row(rows, QStringLiteral("Товар 1"), 0),
              QStringLiteral("Товар 1||Товар 1|||10|60|Залишки товарів №О-1 / 10.01.2024|В-2|2024-03-10T00:00:00|6|15|3|90|108"))
        << rows.join(u'\n').toStdString();
    // The other 2 pieces come from the March batch at cost 12: cost 24, net 30, with VAT 36. The
    // two net amounts add up to the line's 120.
    EXPECT_EQ(row(rows, QStringLiteral("Товар 1"), 1),
              QStringLiteral("Товар 1||Товар 1|||12|24|Прибуткові накладні №П-1 / 05.03.2024|В-2|2024-03-10T00:00:00|2|15|3|30|36"))
        << rows.join(u'\n').toStdString();
}

TEST_F(StockFifo, FaultyFiguresAskBeforeTheReport)
{
    // Each case has its own data and its own first question; the second question is the same for
    // both.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* question;
    };
    const QList<Case> cases{
        {"uncovered",
         [this] {
             // An issue before the period finds only a batch of the period.
             addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), QStringLiteral("П-1")),
                     2, 5, 50);
             // The issue is dated a month before the only receipt, so nothing can cover its 3
             // pieces even though the receipt holds 5.
             addLine(QStringLiteral("RASHOD"), addDoc(QStringLiteral("RASHOD"), QDate(2024, 2, 5), QStringLiteral("В-1")), 2,
                     3, 30);
         },
         "Звіт містить необліковані видаткові. Показати проблемні товари?"},
        {"negative",
         [this] {
             addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), QStringLiteral("П-2")),
                     3, -2, -20);
         },
         "Звіт містить від’ємні кількості. Показати проблемні товари?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goods lines of the previous case are removed, or its question would come up again. The
        // documents themselves stay, but without lines they bring no goods into the report.
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("DELETE FROM DOC_TOVAR"), {}, {}, false);
        });
        c.make();
        messages->clear();
        // "Ні" to both questions: the problem goods are not shown and the report is not made, so
        // both texts are recorded and no workbook is opened.
        messages->answer(core::mrNo);
        folder->opened.clear();
        EXPECT_TRUE(report(reports::kFifoMovement, QString::fromLatin1(c.name)).isEmpty());
        EXPECT_EQ(messages->texts(), (QStringList{QString::fromUtf8(c.question),
                                                  QStringLiteral("Звіт містить помилкові значення. Вивести його все одно?")}));
        // "Так" to the last question gives the report with its faulty figures.
        messages->clear();
        int asked = 0;
        // Replaces the recorder's answers, because the two questions now need different ones: no
        // to the list of problem goods, yes to the report. The counter also proves that nothing
        // else was asked.
        core::setMessageAnswerer([&](const core::MessageRequest&) { return ++asked == 1 ? core::mrNo : core::mrYes; });
        EXPECT_EQ(report(reports::kFifoMovement, QString::fromLatin1(c.name)).size(), 1);
        EXPECT_EQ(asked, 2);
        // The old recorder is destroyed before the new one is built; a plain assignment would do
        // it the other way round. The answerer above refers to a counter that ends with this pass,
        // so a new recorder is put in place for the next case.
        messages.reset();
        messages = std::make_unique<testsupport::MessageRecorder>();
    }
}

TEST_F(StockFifo, CustomerReturnsTakeTheirCostFromAWaybill)
{
    struct Case {
        const char* name;
        bool fromWaybill;      // made from the waybill that holds the goods
        bool anyWaybill;       // some waybill holds the goods
        const char* text;
        const char* cost;
    };
    // The three cases go down in order of preference: the waybill the return was made from, then a
    // waybill that holds the goods, then no source at all, where the text says that the price is
    // unknown.
    const QList<Case> cases{
        {"source", true, true, "По видатковій-основі від Залишки товарів №О-1 / 10.01.2024", "10"},
        {"any", false, true, "По видатковій від Залишки товарів №О-1 / 10.01.2024", "10"},
        {"none", false, false, "! НЕ ЗНАЙДЕНИЙ ВХІДНИЙ ДОКУМЕНТ - ЦІНА НЕВІДОМА", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the lines and the links go, since a waybill or link of the previous case would give
        // the return a source that this case must not have.
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("DELETE FROM DOC_TOVAR"), {}, {}, false);
            td1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_SLAVE"), {}, {}, false);
        });
        addLine(QStringLiteral("OSTATIN"), addDoc(QStringLiteral("OSTATIN"), QDate(2024, 1, 10), QStringLiteral("О-1")),
                1, 10, 100);
        const int sold = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 2), QStringLiteral("В-1"));
        // Without this line the waybill exists but does not hold the goods, so it cannot serve as
        // a source.
        if (c.anyWaybill) addLine(QStringLiteral("RASHOD"), sold, 1, 4, 80);
        const int ret = addDoc(QStringLiteral("VOZVRATC"), QDate(2024, 3, 8), QStringLiteral("ПВ-1"));
        // The return itself is priced at 40 / 2 = 20, and the sale at 80 / 4 = 20. The expected
        // cost of 10 can therefore come only from the batch behind the waybill.
        addLine(QStringLiteral("VOZVRATC"), ret, 1, 2, 40);
        // The waybill is the master of the link and the return its slave; this link alone
        // separates the first case from the second.
        if (c.fromWaybill) link(QStringLiteral("RASHOD"), sold, QStringLiteral("VOZVRATC"), ret);
        folder->opened.clear();
        messages->clear();
        const QStringList files = report(reports::kFifoMovement, QString::fromLatin1(c.name));
        ASSERT_EQ(files.size(), 1) << messages->texts().join(u'|').toStdString();
        // The first row of the goods is the opening batch, the second is the one the return makes.
        const QString line = row(workbookRows(files[0]), QStringLiteral("Товар 1"), 1);
        EXPECT_TRUE(line.endsWith(QString::fromUtf8(c.text))) << line.toStdString();
        // An empty cost marks the case without a source, where only the text is checked. Otherwise
        // the amount is 2 * 10, so the row must hold -2 and -20 as issued.
        if (*c.cost) {
            // Received 2 moves to issued -2 at the waybill's cost.
            EXPECT_TRUE(line.contains(QStringLiteral("|0|0|||-2|-") + QString::number(2 * QString::fromUtf8(c.cost).toInt())))
                << line.toStdString();
        }
    }
}

class StockFifoFill : public StockTest {
protected:
    // The order of these fields is the order of the values in the expected texts below. TT_P10
    // takes the text of the source batch and TT_INPRICE its unit cost; they stand last so that a
    // test can compare just the end of a line.
    const QStringList columns{QStringLiteral("TT_KEY_ID"),    QStringLiteral("TT_NUMBER"), QStringLiteral("TT_PRICE"),
                              QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),    QStringLiteral("TT_NR"),
                              QStringLiteral("TT_TOTAL"),     QStringLiteral("TT_P10"),    QStringLiteral("TT_INPRICE")};
    bool fill(const QList<reports::FifoWaybillRef>& waybills) { return reports::FillWaybillsByFifo(waybills, settings); }
};

TEST_F(StockFifoFill, ALineCoveredByTwoBatchesIsSplitAtTheSameUnitPrice)
{
    // Goods 1 has batches of 1 at 10 and 2 at 12, goods 2 has one batch of 5 at 7. The waybill
    // asks for 3 and 5, so only its first line needs two batches.
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 1), QStringLiteral("П-1")), 1, 1, 10);
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 2), QStringLiteral("П-2")), 1, 2, 24);
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 3), QStringLiteral("П-3")), 2, 5, 35);
    const int w = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 10), QStringLiteral("В-1"));
    const int split = addLine(QStringLiteral("RASHOD"), w, 1, 3, 45, 9);
    // Gives the line a TT_NR of 3, so that the test can see this value shared out by quantity too:
    // 2 stay and 1 moves to the new line.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE DOC_TOVAR SET TT_NR=3 WHERE TT_KEY_ID=") + QString::number(split), {},
                           {}, false);
    });
    const int whole = addLine(QStringLiteral("RASHOD"), w, 2, 5, 60, 12);

    ASSERT_TRUE(fill({{w, QDate(2024, 3, 10), 101}})) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Дані про прибутковий документ додані до товарів.")});
    // The original line keeps its key and ends with the second batch: 2 of 3 pieces, net 45 * 2 /
    // 3 = 30, VAT 9 * 2 / 3 = 6, total 36. The sale price stays 15, only the cost becomes 12.
    EXPECT_EQ(lineText(split, columns),
              QStringLiteral("key|2.0000|15.0000|30.0000|6.0000|2.0000|36.0000| №П-2 / 02.03.2024|12.0000"));
    // A single batch covers this line, so quantity and amounts are unchanged and only the batch
    // text and the cost, 35 / 5 = 7, are added.
    EXPECT_EQ(lineText(whole, columns),
              QStringLiteral("key|5.0000|12.0000|60.0000|12.0000|0.0000|72.0000| №П-3 / 03.03.2024|7.0000"));
    const QStringList lines = linesOf(QStringLiteral("RASHOD"), w, columns);
    ASSERT_EQ(lines.size(), 3);
    // The split-off line holds the first batch: 1 piece, net 15, VAT 3, total 18. Together with
    // the original line this gives the 45, 9 and 54 from before the split.
    EXPECT_EQ(lines[2], QStringLiteral("key|1.0000|15.0000|15.0000|3.0000|1.0000|18.0000| №П-1 / 01.03.2024|10.0000"));
}

TEST_F(StockFifoFill, AQuantityWithinATenThousandthIsTheBatchsWhole)
{
    struct Case {
        const char* name;
        double first;
        const char* kept;   // the text the original line keeps
        int lines;
    };
    // The line asks for 1 piece. A first batch of 0.99995 is short by 0.00005, within the limit of
    // 0.0001, and the original line keeps that batch. At 0.9998 the gap is 0.0002, and it ends
    // with the second one.
    for (const Case& c : {Case{"equal", 0.99995, " №П-1 / 01.03.2024", 2}, Case{"split", 0.9998, " №П-2 / 02.03.2024", 2}}) {
        SCOPED_TRACE(c.name);
        // Batches left from the previous case would cover the line first and change its source.
        td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM DOC_TOVAR"), {}, {}, false); });
        // The net amount follows the quantity, so the unit cost is 10 in both cases and differs
        // clearly from the 12 of the second batch.
        addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 1), QStringLiteral("П-1")), 1,
                c.first, 10 * c.first);
        addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 2), QStringLiteral("П-2")), 1,
                5, 60);
        const int w = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 10), QStringLiteral("В-1"));
        const int line = addLine(QStringLiteral("RASHOD"), w, 1, 1, 15);
        messages->clear();
        ASSERT_TRUE(fill({{w, QDate(2024, 3, 10), 101}})) << messages->texts().join(u'|').toStdString();
        // Compares only the last two fields, batch text and cost. The name is wrapped in a
        // string_view because == on two character pointers would compare addresses, not texts.
        EXPECT_TRUE(lineText(line, columns).endsWith(QString::fromUtf8(c.kept) + QStringLiteral("|") +
                                                     QString::number(std::string_view(c.name) == "equal" ? 10.0 : 12.0,
                                                                     'f', 4)))
            << lineText(line, columns).toStdString();
        EXPECT_EQ(linesOf(QStringLiteral("RASHOD"), w, columns).size(), c.lines);
    }
}

TEST_F(StockFifoFill, EverySelectedWaybillIsFilledOnItsOwnDate)
{
    // One batch of 10 covers both waybills, 3 and 2 pieces, so neither line has to be split.
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 1), QStringLiteral("П-1")), 1, 10, 100);
    const int later = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 12), QStringLiteral("В-2"));
    const int laterLine = addLine(QStringLiteral("RASHOD"), later, 1, 3, 45);
    const int earlier = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 5), QStringLiteral("В-1"));
    const int earlierLine = addLine(QStringLiteral("RASHOD"), earlier, 1, 2, 30);
    // The later waybill is passed first. Each entry carries its own date, and both lines must find
    // the batch whatever the order of the list.
    ASSERT_TRUE(fill({{later, QDate(2024, 3, 12), 101}, {earlier, QDate(2024, 3, 5), 101}})) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(lineText(earlierLine, {QStringLiteral("TT_P10"), QStringLiteral("TT_INPRICE")}),
              QStringLiteral(" №П-1 / 01.03.2024|10.0000"));
    EXPECT_EQ(lineText(laterLine, {QStringLiteral("TT_P10"), QStringLiteral("TT_INPRICE")}),
              QStringLiteral(" №П-1 / 01.03.2024|10.0000"));
    // One message for the whole run, not one for each waybill.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Дані про прибутковий документ додані до товарів.")});
}

TEST_F(StockFifoFill, AFailedWriteLeavesEveryLineOfTheWaybillAsItWas)
{
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 1), QStringLiteral("П-1")), 1, 1, 10);
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 2), QStringLiteral("П-2")), 1, 2, 24);
    const int w = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 10), QStringLiteral("В-1"));
    const int line = addLine(QStringLiteral("RASHOD"), w, 1, 3, 45, 9);
    // Taken before the attempt, so the comparison afterwards covers the number of lines as well as
    // all their listed fields.
    const QStringList before = linesOf(QStringLiteral("RASHOD"), w, columns);
    // The split-off line cannot be inserted: the database refuses it after the first line
    // was already lowered in the same write.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_NO_SPLIT 'no split lines here'"), {}, {}, false);
    });
    // The trigger refuses new waybill lines only; changing a line that is there still works, so
    // the write breaks off halfway. It has to come after the addLine calls above, which insert
    // into the same table.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_NO_SPLIT_BI FOR DOC_TOVAR ACTIVE BEFORE INSERT POSITION 9 "
                                          "AS BEGIN IF (NEW.TT_DOC_TABLE='RASHOD') THEN EXCEPTION TEST_NO_SPLIT; END"),
                           {}, {}, false);
    });
    messages->clear();
    // The split would lower the line from 3 to 2 and then insert the remaining 1. The insert
    // fails, and the lowering has to be undone with it.
    EXPECT_FALSE(fill({{w, QDate(2024, 3, 10), 101}}));
    EXPECT_EQ(linesOf(QStringLiteral("RASHOD"), w, columns), before);
    EXPECT_EQ(lineText(line, {QStringLiteral("TT_NUMBER")}), QStringLiteral("3.0000"));
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    // Only the beginning is compared, because the rest may depend on the database's own error
    // text.
    EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Помилка запису до бази даних."))) << messages->texts().join(u'|').toStdString();
}

TEST_F(StockFifo, TheProblemLinesGoToTheExportDialog)
{
    // An issue of 3 before the period finds only a batch of the period.
    addLine(QStringLiteral("PRIHODIN"), addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), QStringLiteral("П-1")), 2,
            5, 50);
    addLine(QStringLiteral("RASHOD"), addDoc(QStringLiteral("RASHOD"), QDate(2024, 2, 5), QStringLiteral("В-9")), 2, 3, 30);
    QStringList exported;
    // Takes the place of the export window and notes what it would have shown. It is set for the
    // whole class and refers to a local list, so it is removed again right after the run.
    TD1::SetExportDialog([&](const TD1::ExportRequest& r) {
        exported << r.caption << r.fileName << r.captions.join(u'|');
        // The request may come without a data set; then only the caption, file name and headings
        // are noted, and the comparison below fails.
        if (r.memDataSet)
            for (r.memDataSet->first(); !r.memDataSet->eof(); r.memDataSet->next())
                exported << r.memDataSet->asString(QStringLiteral("QNUMBER")) + QLatin1Char('=') +
                                r.memDataSet->asString(QStringLiteral("TT_NUMBER"));
        return 0;
    });
    // "Так" to the first question leads to the export of the problem lines instead of the report.
    // So no workbook comes out and the question about printing it anyway is never asked.
    messages->answer(core::mrYes);
    EXPECT_TRUE(report(reports::kFifoMovement).isEmpty());
    TD1::SetExportDialog({});
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Звіт містить необліковані видаткові. Показати проблемні товари?")});
    // No batch came before the issue, so all of its 3 pieces are listed as excess under the number
    // of the document that issued them.
    EXPECT_EQ(exported, (QStringList{QStringLiteral("Помилки у вихідних"), QStringLiteral("Склад-помилки"),
                                     QStringLiteral("Документ|Дата документу|Номер документу|Артикул|Товар коротка|"
                                                    "Товар повна|ЗАЙВА КІЛЬКІСТЬ"),
                                     QStringLiteral("В-9=3")}));
}
