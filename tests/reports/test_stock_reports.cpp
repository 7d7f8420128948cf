// The goods tab, the document × goods chess-board and the forms list of "Звіти та реєстр"
// over a real database with the program's clock held on 15.03.2024: workbooks read back by
// openpyxl, the stock presets, and an office template filled through the print dialog.
#include "StockFixture.h"

#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/report/ReportEngine.h"
#include "reports/print/PrintOleForm.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportsForm.h"
#include "support/OfficeReadBack.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <gtest/gtest.h>

using testsupport::StockTest;

namespace {

// BuildTovarReport takes the end of the period before its start, while BuildDocTovarCrossReport
// takes the start first, so watch the order when passing these two.
const QDate kStockFrom(2024, 3, 1), kStockTo(2024, 3, 31);

// Gives the first row that holds the part. With no such row the result is an empty string, so a
// following endsWith or equality check fails with a readable message instead of an index error.
QString stockRowWith(const QStringList& rows, const QString& part)
{
    for (const QString& r : rows)
        if (r.contains(part)) return r;
    return QString();
}

} // namespace

// Two channels collect what a report puts out. Plain workbooks arrive in folder->opened, which
// tests clear before a build. Filled office templates go through the document opener and gather in
// shown. A test has to read the channel its report uses, and messages explains a build that gave
// nothing.
class StockReports : public StockTest {
protected:
    void SetUp() override
    {
        // The base goes first, since openWindow, keep and td1 all come from it.
        StockTest::SetUp();
        // Stands in for opening the document on the desktop: the path is recorded, the file kept,
        // and true tells the caller that the opening succeeded.
        office::SetDocumentOpener([this](const QString& file) {
            shown << file;
            keep(file);
            return true;
        });
        form = openWindow();
    }
    void TearDown() override
    {
        // The window is destroyed while the base's objects still exist, and the base is torn down
        // last.
        form.reset();
        // The opener is global and its lambda captures this, so it has to be removed before the
        // fixture goes. Otherwise a later document would write into a dead object.
        office::SetDocumentOpener({});
        StockTest::TearDown();
    }
    // The goods statement of the table, opened and put out.
    QStringList goods(const QString& table, int method, const QString& kind = QStringLiteral("0"), int grp = 0,
                      int catGrp = 0, const QString& caseName = QString())
    {
        // Without this, opened[0] below could be the file of an earlier call in the same test.
        folder->opened.clear();
        // The category group goes before the goods group here, the reverse of this helper's own
        // parameters. The 0 after the first flag is the template key, so the output is a plain
        // workbook.
        form->BuildTovarReport(td1->RQ1(), 1, 0, QString(), QStringLiteral("101"), catGrp, grp, 0, 0, 0, 0, kStockTo, kStockFrom,
                               kind, 0, method, table);
        for (const QString& file : folder->opened) keep(file, caseName);
        // A refused or failed build opens nothing and gives an empty list, so callers check the
        // size or search through stockRowWith before indexing rows.
        return folder->opened.isEmpty() ? QStringList() : workbookRows(folder->opened[0]);
    }
    // Changes one column of one record by its key, with the key column's name looked up from the
    // table. addDoc takes no rate here, so the rate is set afterwards.
    void setRate(const QString& table, const QString& column, int key, double rate)
    {
        td1->RunWrite([&] {
            td1->UpdateRecord(table, {core::TableKeyColumn(table)}, {key}, {column}, {rate}, false, false);
        });
    }
    // Held by pointer so that TearDown can choose when it is destroyed.
    std::unique_ptr<TReportsForm> form;
    // Paths in the order they were handed to the opener; the template tests expect exactly one.
    QStringList shown;
};

// Method 0 lists the goods line by line, with the document's number, its date and the counterparty
// as the last three columns.
TEST_F(StockReports, TheGoodsListShowsEachLineWithItsDocument)
{
    addFirm(801, QStringLiteral("Покупець А"));
    const int w = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 10), QStringLiteral("В-77"), 101, 801);
    addLine(QStringLiteral("RASHOD"), w, 1, 2, 30);
    // Dated 2 April, two days past the end of the period, so this line checks the upper date
    // limit.
    addLine(QStringLiteral("RASHOD"), addDoc(QStringLiteral("RASHOD"), QDate(2024, 4, 2), QStringLiteral("В-78")), 1, 5, 50);
    const QStringList rows = goods(QStringLiteral("RASHOD"), 0);
    // Guards rows[0] below. When the build was refused, the messages printed here say why.
    ASSERT_GE(rows.size(), 2) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(rows[0].endsWith(QString::fromUtf8("|Видаткові: номер|Видаткові: дата|Фірми: коротка назва")))
        << rows[0].toStdString();
    const QString line = stockRowWith(rows, QStringLiteral("Товар 1"));
    EXPECT_TRUE(line.endsWith(QStringLiteral("|В-77|2024-03-10T00:00:00|Покупець А"))) << line.toStdString();
    EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("В-78"))) << "dated after the period";
}

// Method 3 puts the goods on the outer level and the counterparties within them. The two goods
// share the second firm, so a grouping the other way round would put the names in the wrong parts.
TEST_F(StockReports, TotalsGroupGoodsThenCounterparty)
{
    addFirm(801, QStringLiteral("Фірма А"));
    addFirm(802, QStringLiteral("Фірма Б"));
    const int a = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 10), QStringLiteral("В-1"), 101, 801);
    const int b = addDoc(QStringLiteral("RASHOD"), QDate(2024, 3, 11), QStringLiteral("В-2"), 101, 802);
    addLine(QStringLiteral("RASHOD"), a, 1, 2, 20, 0, QStringLiteral("Болт"));
    addLine(QStringLiteral("RASHOD"), b, 1, 3, 30, 0, QStringLiteral("Болт"));
    addLine(QStringLiteral("RASHOD"), b, 2, 1, 50, 0, QStringLiteral("Гайка"));
    const QString all = goods(QStringLiteral("RASHOD"), 3).join(u'\n');
    // The first place of each goods name splits the sheet's text into two parts: "Болт" up to
    // "Гайка", then the rest.
    const qsizetype bolt = all.indexOf(QStringLiteral("Болт")), nut = all.indexOf(QStringLiteral("Гайка"));
    ASSERT_GE(bolt, 0) << all.toStdString();
    // Also keeps the length given to mid positive. A negative length would take the text to its
    // end and let the second part leak into the first.
    ASSERT_GT(nut, bolt) << all.toStdString();
    // Under "Болт" both counterparties, under "Гайка" only the second.
    const QString boltPart = all.mid(bolt, nut - bolt), nutPart = all.mid(nut);
    EXPECT_TRUE(boltPart.contains(QStringLiteral("Фірма А")) && boltPart.contains(QStringLiteral("Фірма Б")))
        << all.toStdString();
    // "Фірма А" bought only "Болт", so its name here would mean that counterparties are not kept
    // within their goods.
    EXPECT_FALSE(nutPart.contains(QStringLiteral("Фірма А"))) << all.toStdString();
}

// Method 1 sums the amounts as they stand and method 2 divides them by the document's rate. At a
// rate of 40 a line of 4000 gives 100, while the quantity stays 4 in both.
TEST_F(StockReports, TotalsAtTheRateDivideEachLineByItsDocumentsRate)
{
    const int dog = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 5), QStringLiteral("Д-1"));
    setRate(QStringLiteral("DOG"), QStringLiteral("D_KURS"), dog, 40);
    addLine(QStringLiteral("DOG"), dog, 1, 4, 4000);
    const QString at = stockRowWith(goods(QStringLiteral("DOG"), 2, QStringLiteral("0"), 0, 0, QStringLiteral("rate")),
                               QStringLiteral("Товар 1"));
    // Собівартість, всього з ПДВ, без ПДВ, ПДВ, ПзР, кількість.
    EXPECT_EQ(at, QStringLiteral("Товар 1|Товар 1||100|100|0|0|4")) << at.toStdString();
    // The same line without the rate, which shows that the 100 above comes from the division and
    // not from the stored amounts.
    const QString plain = stockRowWith(goods(QStringLiteral("DOG"), 1), QStringLiteral("Товар 1"));
    EXPECT_EQ(plain, QStringLiteral("Товар 1|Товар 1||4000|4000|0|0|4")) << plain.toStdString();

    // A zero rate cannot be divided by. The report must stop and name the document rather than
    // leave the line out or show a wrong total.
    setRate(QStringLiteral("DOG"), QStringLiteral("D_KURS"), dog, 0);
    // The comparison below is with the full list of messages, so earlier ones have to go.
    messages->clear();
    // The refusal has two halves: AbortError ends the build, and the message shown to the user
    // carries the reason. Both are checked.
    EXPECT_THROW(goods(QStringLiteral("DOG"), 2), AbortError);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("У документа \"Договори №Д-1 від 05.03.2024\" не вказано курс: звіт за курсом "
                                         "скласти неможливо.")});
}

// One receipt carries three goods that differ in kind, group and category, so each filter has a
// different expected list and a filter that does nothing shows up at once.
TEST_F(StockReports, TheKindAndGroupFiltersKeepTheirLinesOnly)
{
    const int receipt = addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), QStringLiteral("П-1"));
    addLine(QStringLiteral("PRIHODIN"), receipt, 1, 1, 10, 0, QStringLiteral("Папір"), QStringLiteral("material_209"));
    addLine(QStringLiteral("PRIHODIN"), receipt, 2, 1, 10, 0, QStringLiteral("Стілець"), QStringLiteral("msp_112"));
    addLine(QStringLiteral("PRIHODIN"), receipt, 3, 1, 10, 0, QStringLiteral("Фарба"));
    // Group 9001 holds "Папір" and subgroup 9002, which holds "Фарба".
    td1->RunWrite([&] {
        // Both groups are of goods (G_MASTER_TABLE is TOVAR). What makes 9002 a subgroup is the
        // membership row added below, not anything in its own record.
        for (int g : {9001, 9002})
            td1->InsertRecord(QStringLiteral("GRP"),
                              {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE")},
                              {g, QStringLiteral("Група %1").arg(g), QStringLiteral("TOVAR")}, false);
        // One membership row: the record master of the table belongs to group grp. With GRP as the
        // table, the member is itself a group, which is how nesting is stored.
        const auto member = [&](const char* table, int master, int grp) {
            td1->InsertRecord(QStringLiteral("TBL_GRP"),
                              {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                              {QString::fromLatin1(table), master, grp}, false);
        };
        member("GRP", 9001, 9002);
        member("TOVAR", 1, 9001);
        member("TOVAR", 3, 9002);
        // Category group 9003 holds category 77, the category of "Стілець".
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE")},
                          {9003, QStringLiteral("Категорії"), QStringLiteral("TOVAR_CAT")}, false);
        member("TOVAR_CAT", 77, 9003);
        // The category is a column of the document's line, so it is set on the line itself, found
        // by its goods name.
        td1->ExecSqlParams(QStringLiteral("UPDATE DOC_TOVAR SET TT_CAT_ID=77 WHERE TT_SNAME='Стілець'"), {}, {}, false);
    });
    // Takes the first column of the rows under the heading, up to the first blank row. Rows with
    // an empty first cell are passed over, so continuation rows do not count as goods.
    const auto names = [](const QStringList& rows) {
        QStringList out;
        for (const QString& r : rows.mid(1)) {
            if (r.isEmpty()) break;   // the foot of the sheet follows
            if (!r.section(u'|', 0, 0).isEmpty()) out << r.section(u'|', 0, 0);
        }
        return out;
    };
    // The kind is tried with method 0 and the groups below with method 1, so filtering is seen in
    // both the list and the totals.
    EXPECT_EQ(names(goods(QStringLiteral("PRIHODIN"), 0, QStringLiteral("material_209"), 0, 0, QStringLiteral("kind"))),
              QStringList{QStringLiteral("Папір")});
    // "Фарба" belongs to 9002 and not directly to 9001, so it appears here only if the filter goes
    // down into subgroups.
    EXPECT_EQ(names(goods(QStringLiteral("PRIHODIN"), 1, QStringLiteral("0"), 9001, 0, QStringLiteral("group"))),
              (QStringList{QStringLiteral("Папір"), QStringLiteral("Фарба")}));
    // The reverse does not hold: a subgroup must not bring in the goods of the group above it, so
    // "Папір" is absent.
    EXPECT_EQ(names(goods(QStringLiteral("PRIHODIN"), 1, QStringLiteral("0"), 9002, 0, QStringLiteral("subgroup"))),
              QStringList{QStringLiteral("Фарба")});
    // The category group is a separate argument. Group 9003 leads to category 77, and that to the
    // line of "Стілець".
    EXPECT_EQ(names(goods(QStringLiteral("PRIHODIN"), 1, QStringLiteral("0"), 0, 9003, QStringLiteral("category"))),
              QStringList{QStringLiteral("Стілець")});
}

// The tab lets such a document be chosen and leaves the action enabled; the refusal comes when the
// report is run, as a message with no workbook opened.
TEST_F(StockReports, AMainDocumentWithoutGoodsColumnsIsRefused)
{
    form->ShowReportFamily(QStringLiteral("TSTovar"));
    // Chosen by caption, as the list shows captions and not table names.
    form->MainDocCB()->setCurrentIndex(form->MainDocCB()->findText(core::TableCaption(QStringLiteral("DOV"))));
    ASSERT_TRUE(form->ShowReportAction()->isEnabled());
    TD1::ExecuteAction(form->ShowReportAction());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не заданий товар для звіту")});
    EXPECT_TRUE(folder->opened.isEmpty());
}

// The presets run one after another in the same window, so each must also undo what the one before
// it set. The third, for example, has to bring back the kind filter that methods 5 and 6 hide and
// choose a template where there was none.
TEST_F(StockReports, TheStockPresetsSetTheGoodsTab)
{
    // An empty kind means that the kind filter must be off. A null file means that no template may
    // be in use, which the check expects as key 0.
    struct Case {
        const char* preset;
        const char* table;
        int method;
        const char* kind;
        const char* file;
    };
    const QList<Case> cases{
        {"Рух по складу Fifo", "RASHOD", 5, "", nullptr},
        {"Реалізація товару Fifo", "RASHOD", 6, "", nullptr},
        {"Акт списання матеріалів (209)", "PRIHODIN", 0, "material_209", "_Реестр_акт_списания_209.xls"},
        {"Прибутковий ордер матеріалів (209)", "PRIHODIN", 0, "material_209", "_Реестр_приходный_ордер_209.xls"},
        {"Акт списання МШП (112)", "PRIHODIN", 0, "msp_112", "_Реестр_акт_списания_112.xls"},
        {"Прибутковий ордер МШП (112)", "PRIHODIN", 0, "msp_112", "_Реестр_приходный_ордер_112.xls"},
    };
    // These controls are reached by object name, so renaming them in the window breaks the lookup;
    // the assertion below stops the test before a null pointer is used.
    auto* method = form->findChild<reports::TRadioGroup*>(QStringLiteral("TovarReportListMethodRG"));
    auto* kindFilter = form->findChild<QCheckBox*>(QStringLiteral("TovarKindFilterCB"));
    ASSERT_TRUE(method && kindFilter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        QAction* a = form->PresetAction(QString::fromUtf8(c.preset));
        ASSERT_TRUE(a && a->isEnabled());
        TD1::ExecuteAction(a);
        EXPECT_EQ(form->ActiveFamily(), QStringLiteral("TSTovar"));
        EXPECT_EQ(form->MainDocCB()->currentText(), core::TableCaption(QString::fromLatin1(c.table)));
        EXPECT_EQ(method->ItemIndex(), c.method);
        EXPECT_EQ(kindFilter->isChecked(), *c.kind != 0);
        // The stored kind is compared only where the preset sets one; for the others the unchecked
        // box is the whole requirement.
        if (*c.kind) EXPECT_EQ(form->RI().asString(QStringLiteral("TovarKind")), QString::fromLatin1(c.kind));
        // The kind and inclusion filters are the statement methods' only.
        EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("TovarKindGB"))->isHidden(), c.method >= 5);
        // Template keys belong to the database, so the expected one is looked up by file name
        // among the templates with SH_IS_DEF=0 and SH_PERIOD_ID=0.
        const int expected =
            c.file ? value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_IS_DEF=0 AND SH_PERIOD_ID=0 AND "
                                          "SH_FILENAME=:P1"),
                           {QString::fromUtf8(c.file)})
                         .toInt()
                   : 0;
        // A template row that is absent would read as 0, the same value as "no template", and the
        // comparison below could then pass for the wrong reason.
        if (c.file) ASSERT_NE(expected, 0);
        EXPECT_EQ(form->TemplateIdIfUsed(), expected);
    }
    // No preset may complain while it sets the tab; checked once after the loop for all six.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
}

// Goes the user's way from preset to filled file: the preset sets the method, kind and template,
// the dates are typed in, and the print dialog is accepted.
TEST_F(StockReports, ARegisterPresetFillsItsTemplateThroughThePrintDialog)
{
    const int receipt = addDoc(QStringLiteral("PRIHODIN"), QDate(2024, 3, 5), QStringLiteral("П-5"));
    addLine(QStringLiteral("PRIHODIN"), receipt, 1, 3, 30, 0, QStringLiteral("Папір офісний"),
            QStringLiteral("material_209"));
    // A line of another kind in the same receipt. It passes the date and document conditions, so
    // only the preset's kind filter can keep it out.
    addLine(QStringLiteral("PRIHODIN"), receipt, 2, 1, 10, 0, QStringLiteral("Стілець"), QStringLiteral("msp_112"));
    int dialogs = 0;
    // Accepts the print dialog and counts it, so a dialog that is skipped or shown twice is
    // noticed below.
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog&) {
        ++dialogs;
        return int(QDialog::Accepted);
    });
    TD1::ExecuteAction(form->PresetAction(QStringLiteral("Акт списання матеріалів (209)")));
    // No ready period is left chosen, and the dates are typed after this so that the two fields
    // hold March 2024 when the report runs.
    form->DateCB()->setCurrentIndex(-1);
    form->Date1Edit()->setText(QStringLiteral("01.03.2024"));
    form->Date2Edit()->setText(QStringLiteral("31.03.2024"));
    TD1::ExecuteAction(form->ShowReportAction());
    // Must come before the checks on the file: if the build was refused, this prints the reason
    // instead of a bare size mismatch.
    ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(shown.size(), 1);
    // The filled template comes through the document opener, so it is read from shown and not from
    // folder->opened.
    testsupport::XlsReadBack book(shown[0]);
    ASSERT_TRUE(book.ok());
    const QString all = book.rows(1).join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Папір офісний"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Стілець"))) << all.toStdString();
}

// Invoices get a template of their own by borrowing the delivered write-off file. The goods text
// can reach the sheet only if the report finds the lines of the invoice.
TEST_F(StockReports, AnOfficeTemplateOverInvoicesIsKeyedByTheInvoiceKey)
{
    const int invoice = addDoc(QStringLiteral("SCHET"), QDate(2024, 3, 5), QStringLiteral("Р-5"));
    addLine(QStringLiteral("SCHET"), invoice, 1, 3, 30, 0, QStringLiteral("Послуга з монтажу"));
    // The returned key is passed to BuildTovarReport below as the template, in the place where
    // goods() passes 0.
    const int key = addTemplate(QStringLiteral("Рахунки: товари"), QStringLiteral("TSTovarSCHET0"),
                                QStringLiteral("_Реестр_акт_списания_209.xls"),
                                deliveredFile(QStringLiteral("report"), QStringLiteral("_Реестр_акт_списания_209.xls")), 0);
    QString keyField;
    answerModal(QStringLiteral("PrintOleForm"), [&](QDialog&) { return int(QDialog::Accepted); });
    form->ShowReportFamily(QStringLiteral("TSTovar"));
    form->MainDocCB()->setCurrentIndex(form->MainDocCB()->findText(core::TableCaption(QStringLiteral("SCHET"))));
    form->MainDocCBChange();
    // The build is given this same query, so whatever the window left open on it is closed first.
    td1->RQ1().close();
    form->BuildTovarReport(td1->RQ1(), 1, key, QString(), QStringLiteral("101"), 0, 0, 0, 0, 0, 0, kStockTo, kStockFrom,
                           QStringLiteral("0"), 0, 0, QStringLiteral("SCHET"));
    ASSERT_EQ(messages->texts(), QStringList()) << messages->texts().join(u'|').toStdString();
    ASSERT_EQ(shown.size(), 1);
    testsupport::XlsReadBack book(shown[0]);
    EXPECT_TRUE(book.rows(1).join(u'\n').contains(QStringLiteral("Послуга з монтажу")));
}

// --- the chess-board -------------------------------------------------------------------------

TEST_F(StockReports, TheChessBoardGivesEachGoodsItsColumnWhenFirstMet)
{
    // All contracts have the same counterparty, so the rows differ by document and goods alone and
    // their endings can be compared exactly.
    addFirm(801, QStringLiteral("Замовник"));
    const int newest = addDoc(QStringLiteral("DOG"), QDate(2024, 2, 3), QStringLiteral("Д-3"), 101, 801);
    const int middle = addDoc(QStringLiteral("DOG"), QDate(2024, 2, 2), QStringLiteral("Д-2"), 101, 801);
    const int oldest = addDoc(QStringLiteral("DOG"), QDate(2024, 2, 1), QStringLiteral("Д-1"), 101, 801);
    // Dated 2 March against a period that ends on 29 February.
    addDoc(QStringLiteral("DOG"), QDate(2024, 3, 2), QStringLiteral("Д-4"), 101, 801);   // after the end date
    // The middle contract has quantity 2 and the others 1, so a quantity placed in the wrong row
    // is noticed.
    for (int dog : {newest, middle, oldest}) addLine(QStringLiteral("DOG"), dog, 1, dog == middle ? 2 : 1, 10, 0, QStringLiteral("Товар А"));
    // Only the oldest contract has this goods, and it is the last to be listed, so its column has
    // to be added after the others.
    addLine(QStringLiteral("DOG"), oldest, 2, 7, 70, 0, QStringLiteral("Товар Б"));
    // Two order items of the newest contract.
    const int orderLine = addLine(QStringLiteral("DOG"), newest, 3, 1, 0, 0, QStringLiteral("Замовлення"), QStringLiteral("zakaz"));
    td1->RunWrite([&] {
        // Flags the line as an order line; the orders inserted below refer to it by table name and
        // key.
        td1->ExecSqlParams(QStringLiteral("UPDATE DOC_TOVAR SET TT_IS_ZAKAZ=-1 WHERE TT_KEY_ID=") + QString::number(orderLine),
                           {}, {}, false);
        // Two orders under one line make the contract take two rows, one for each order.
        for (const char* name : {"Стенд 1", "Стенд 2"})
            td1->InsertRecord(QStringLiteral("ZAKAZ"),
                              {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID"),
                               QStringLiteral("Z_SNAME"), QStringLiteral("Z_NUMBER")},
                              {td1->GetGeneratorValue(QStringLiteral("ZAKAZ_KEY_GEN"), true), QStringLiteral("DOC_TOVAR"),
                               orderLine, QString::fromUtf8(name), 1},
                              false);
    });
    folder->opened.clear();
    // After the period come the value shown in the cells, the source of the goods and the template
    // key. Here they are 0, 0 and 0: quantities, the document's own lines, a plain workbook.
    form->BuildDocTovarCrossReport(QStringLiteral("DOG"), QString(), QStringLiteral("101"), 0, 0, 0, QDate(2024, 2, 1),
                                   QDate(2024, 2, 29), 0, 0, 0);
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0]);
    const QStringList rows = workbookRows(folder->opened[0]);
    // The heading and four rows: two for Д-3, one each for Д-2 and Д-1.
    ASSERT_GE(rows.size(), 5) << rows.join(u'\n').toStdString();
    // Д-3 is met first and brings "Замовлення" and "Товар А"; "Товар Б" joins on the right when
    // Д-1 is reached.
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|Замовлення|Товар А|Товар Б"))) << rows[0].toStdString();
    // The newest contract twice (its two order items), then the others; "Товар Б" only in the oldest.
    EXPECT_TRUE(rows[1].contains(QStringLiteral("|Д-3|")) && rows[1].contains(QStringLiteral("Стенд 1"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral("|Д-3|")) && rows[2].contains(QStringLiteral("Стенд 2"))) << rows[2].toStdString();
    // The empty cell is "Замовлення", which Д-2 lacks, and 2 is its "Товар А". The cell for "Товар
    // Б" is empty too, and at the end of a row it leaves no trace in the text.
    EXPECT_TRUE(rows[3].contains(QStringLiteral("|Д-2|")) && rows[3].endsWith(QStringLiteral("|Замовник||2")))
        << rows[3].toStdString();
    // The same columns for Д-1: no "Замовлення", then 1 of "Товар А" and 7 of "Товар Б".
    EXPECT_TRUE(rows[4].contains(QStringLiteral("|Д-1|")) && rows[4].endsWith(QStringLiteral("|Замовник||1|7")))
        << rows[4].toStdString();
    EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("Д-4"))) << "dated after the end date";

    // Stays empty if nothing is thrown, so the comparison after the catch fails in that case too.
    QString refused;
    try {
        // This chess-board is not offered for waybills as the main document; the build must throw
        // a VedError with the text and not return quietly.
        form->BuildDocTovarCrossReport(QStringLiteral("RASHOD"), QString(), QStringLiteral("101"), 0, 0, 0,
                                       QDate(2024, 2, 1), QDate(2024, 2, 29), 0, 0, 0);
    } catch (const VedError& e) {
        refused = e.text();
    }
    EXPECT_EQ(refused, QStringLiteral("Не реалізовано ще!"));
}

TEST_F(StockReports, ProjectsListEveryProjectOfThePeriodWithTheGoodsOfItsContracts)
{
    addFirm(801, QStringLiteral("Замовник"));
    const int project = addDoc(QStringLiteral("PROEKT"), QDate(2024, 3, 2), QStringLiteral("ПР-1"), 101, 801);
    // This project and its contract are of own firm 102, while the report is asked for 101.
    const int other = addDoc(QStringLiteral("PROEKT"), QDate(2024, 3, 3), QStringLiteral("ПР-2"), 102, 801);
    const int own = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 4), QStringLiteral("Д-1"), 101, 801);
    const int foreign = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 4), QStringLiteral("Д-2"), 102, 801);
    addLine(QStringLiteral("DOG"), own, 1, 3, 30, 0, QStringLiteral("Товар А"));
    addLine(QStringLiteral("DOG"), foreign, 1, 5, 50, 0, QStringLiteral("Товар А"));
    link(QStringLiteral("PROEKT"), project, QStringLiteral("DOG"), own);
    link(QStringLiteral("PROEKT"), other, QStringLiteral("DOG"), foreign);
    folder->opened.clear();
    // With a slave table given, the rows are projects and the goods come from the contracts linked
    // to them. The own firm limits those contracts and not the list of projects.
    form->BuildDocTovarCrossReport(QStringLiteral("PROEKT"), QStringLiteral("DOG"), QStringLiteral("101"), 0, 0, 0, kStockFrom,
                                   kStockTo, 2, 0, 0);
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0]);
    const QStringList rows = workbookRows(folder->opened[0]);
    // 3 is the quantity of the line, not its total of 30, and the 5 of the other project's
    // contract is not mixed in.
    EXPECT_TRUE(stockRowWith(rows, QStringLiteral("ПР-1")).endsWith(QStringLiteral("|Замовник|3"))) << rows.join(u'\n').toStdString();
    // The project is listed with no goods, since its contract is of firm 102. Were the row
    // missing, stockRowWith would give an empty string and the check would fail.
    EXPECT_TRUE(stockRowWith(rows, QStringLiteral("ПР-2")).endsWith(QStringLiteral("|Замовник"))) << rows.join(u'\n').toStdString();
}

// The goods of the orders of a contract: its order line with two orders, each with the
// component lines of its item groups; the contract's own goods lines are not counted, the
// components of both orders add up per goods.
TEST_F(StockReports, TheChessBoardOfOrderGoodsCountsTheComponentsOfEachContractsOrders)
{
    addFirm(801, QStringLiteral("Замовник"));
    // The later date puts Д-1 before Д-2, so its goods settle the order of the columns.
    const int first = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 3), QStringLiteral("Д-1"), 101, 801);
    const int second = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 2), QStringLiteral("Д-2"), 101, 801);
    // A trap: a line of the contract itself, which must not get a column when the goods are taken
    // from the orders.
    addLine(QStringLiteral("DOG"), first, 9, 4, 40, 0, QStringLiteral("Своє"));
    // Set inside the write below and read after it, when the component lines are attached to the
    // new order.
    int zakaz = 0;
    // Orders of a contract, each (its group, goods, quantity, total).
    const auto order = [&](int dog, const QList<std::tuple<int, int, double, double>>& parts) {
        const int line = addLine(QStringLiteral("DOG"), dog, 3, 1, 0, 0, QStringLiteral("Замовлення"), QStringLiteral("zakaz"));
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("UPDATE DOC_TOVAR SET TT_IS_ZAKAZ=-1 WHERE TT_KEY_ID=") + QString::number(line),
                               {}, {}, false);
            zakaz = td1->GetGeneratorValue(QStringLiteral("ZAKAZ_KEY_GEN"), true);
            td1->InsertRecord(QStringLiteral("ZAKAZ"),
                              {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID"),
                               QStringLiteral("Z_SNAME"), QStringLiteral("Z_NUMBER")},
                              {zakaz, QStringLiteral("DOC_TOVAR"), line, QStringLiteral("Стенд"), 1}, false);
        });
        // The group number is part of the table name the line is filed under, so group 2 gives
        // ZAKAZ2, with the order's key as the document.
        for (const auto& [group, tovar, qty, total] : parts)
            addLine(QStringLiteral("ZAKAZ%1").arg(group), zakaz, tovar, qty, total, 0,
                    tovar == 1 ? QStringLiteral("Площа") : QStringLiteral("Меблі"));
    };
    // For Д-1 "Площа" comes to 12 + 8 = 20 in quantity and 1200 + 800 = 2000 in total; "Меблі" is
    // in the first order only, with 3 and 300.
    order(first, {{1, 1, 12, 1200}, {2, 2, 3, 300}});
    order(first, {{1, 1, 8, 800}});
    order(second, {{2, 2, 5, 500}});
    const struct {
        // The value in the cells: 0 for the quantity, 1 for the total.
        int cross;
        const char* first;    // the end of Д-1's row: its goods columns
        const char* second;
    } cases[] = {{0, "|Замовник|3|20", "|Замовник|5"}, {1, "|Замовник|300|2000", "|Замовник|500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cross);
        folder->opened.clear();
        // The 1 after c.cross takes the goods from the orders instead of the document's own lines.
        form->BuildDocTovarCrossReport(QStringLiteral("DOG"), QString(), QStringLiteral("101"), 0, 0, 0, kStockFrom,
                                       kStockTo, c.cross, 1, 0);
        ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
        keep(folder->opened[0], c.cross == 0 ? QStringLiteral("quantity") : QStringLiteral("total"));
        const QStringList rows = workbookRows(folder->opened[0]);
        ASSERT_FALSE(rows.isEmpty());
        // The goods in their names' order, as the first row meets them.
        EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|Меблі|Площа"))) << rows[0].toStdString();
        EXPECT_FALSE(rows[0].contains(QStringLiteral("Своє"))) << "the contract's own line is no order's";
        for (const QString& row : rows.mid(1)) {
            // Both rows of Д-1 carry the sums of the whole contract, not those of the row's own
            // order, so the same ending is expected in each.
            if (row.contains(QStringLiteral("|Д-1|"))) EXPECT_TRUE(row.endsWith(QString::fromUtf8(c.first))) << row.toStdString();
            if (row.contains(QStringLiteral("|Д-2|"))) EXPECT_TRUE(row.endsWith(QString::fromUtf8(c.second))) << row.toStdString();
        }
        // The loop above passes silently when no row matches; this count makes sure that the rows
        // of Д-1 were there to be checked.
        EXPECT_EQ(rows.filter(QStringLiteral("|Д-1|")).size(), 2) << "a row for each order";
    }
}

// A project's goods: its contracts of the chosen own firms, each once though linked twice, a
// template or one in the bin not at all; through the orders too.
TEST_F(StockReports, AProjectCountsEachOfItsContractsOnce)
{
    addFirm(801, QStringLiteral("Замовник"));
    const int project = addDoc(QStringLiteral("PROEKT"), QDate(2024, 3, 2), QStringLiteral("ПР-1"), 101, 801);
    const int own = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 4), QStringLiteral("Д-1"), 101, 801);
    const int binned = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 4), QStringLiteral("Д-2"), 101, 801);
    const int model = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 4), QStringLiteral("Д-3"), 101, 801);
    const int foreign = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 4), QStringLiteral("Д-4"), 102, 801);
    td1->RunWrite([&] {
        // Flags are stored as -1 for true, here and in the template mark below.
        td1->ExecSqlParams(QStringLiteral("UPDATE DOG SET D_IS_DELETED=-1 WHERE D_KEY_ID=") + QString::number(binned), {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("UPDATE DOG SET D_IS_TEMPLATE=-1 WHERE D_KEY_ID=") + QString::number(model), {}, {}, false);
    });
    // All four contracts have the same line and the same link to the project, so each differs from
    // the first only in the one property that should shut it out.
    for (int dog : {own, binned, model, foreign}) {
        addLine(QStringLiteral("DOG"), dog, 1, 3, 30, 0, QStringLiteral("Товар А"));
        link(QStringLiteral("PROEKT"), project, QStringLiteral("DOG"), dog);
    }
    link(QStringLiteral("PROEKT"), project, QStringLiteral("DOG"), own);   // the same link again
    folder->opened.clear();
    form->BuildDocTovarCrossReport(QStringLiteral("PROEKT"), QStringLiteral("DOG"), QStringLiteral("101"), 0, 0, 0, kStockFrom,
                                   kStockTo, 2, 0, 0);
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0]);
    const QStringList rows = workbookRows(folder->opened[0]);
    // One contract counted once gives 3. Its second link would make that 6, and counting
    // everything linked would give 15.
    EXPECT_TRUE(stockRowWith(rows, QStringLiteral("ПР-1")).endsWith(QStringLiteral("|Замовник|3"))) << rows.join(u'\n').toStdString();
}

// Each row of the chess-board reads its own goods: the statement goes from the row's key to
// the document (or the project's links), to its lines and orders by their indexes, whatever
// the mode; no table of documents, links or lines is read whole for a row.
TEST_F(StockReports, EachRowOfTheChessBoardReadsItsGoodsByIndex)
{
    // The main table, the table linked to it (empty for none), and the source of the goods: 0 for
    // the document's lines, 1 for its orders.
    const struct {
        const char* main;
        const char* slave;
        int source;
    } cases[] = {{"DOG", "", 0}, {"DOG", "", 1}, {"SCHET", "", 1}, {"PROEKT", "DOG", 0}, {"PROEKT", "SCHET", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.main) + "/" + c.slave + "/" + std::to_string(c.source));
        db::Query& goods = td1->RQ2();
        // Only prepares the statement that is run for a row. The plan is known from that, so the
        // test needs no documents.
        form->PrepareCrossGoods(goods, QString::fromLatin1(c.main), QString::fromLatin1(c.slave), QStringLiteral("101"),
                                c.source);
        const QString plan = goods.plan();
        // An empty plan would pass the next check without proving anything.
        ASSERT_FALSE(plan.isEmpty());
        // The plan names a table read from end to end in these words. Such a read would be
        // repeated for each row of the chess-board, so its cost would grow with rows times
        // records.
        EXPECT_FALSE(plan.contains(QStringLiteral("Full Scan"))) << plan.toStdString();
        // The same query serves the next case, so it is put back before being prepared again.
        td1->ResetQuery(goods);
    }
}

// --- the forms list --------------------------------------------------------------------------

TEST_F(StockReports, TheFormsListIsSortedByTheChosenColumnAndTitledByItsFilters)
{
    addFirm(801, QStringLiteral("Клієнт"));
    // The later form is added first, so a list left in the order of entry would fail the check on
    // dates.
    const int later = addDoc(QStringLiteral("FORMA"), QDate(2024, 3, 9), QStringLiteral("Ф-1"), 101, 801);
    const int earlier = addDoc(QStringLiteral("FORMA"), QDate(2024, 1, 9), QStringLiteral("Ф-2"), 101, 801);
    const int dog = addDoc(QStringLiteral("DOG"), QDate(2024, 1, 2), QStringLiteral("Д-1"), 101, 801);
    link(QStringLiteral("DOG"), dog, QStringLiteral("FORMA"), later);
    Q_UNUSED(earlier);
    folder->opened.clear();
    // The arguments used here are the type first, the template key third, the sort column fourth
    // and the responsible user last; 0 leaves a filter or the template out.
    form->BuildFormaReport(0, 0, 0, 1, 0);
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0], QStringLiteral("by-date"));
    const QStringList rows = workbookRows(folder->opened[0]);
    ASSERT_GE(rows.size(), 3);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2024-01-09T00:00:00|Ф-2|"))) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("2024-03-09T00:00:00|Ф-1|"))) << rows.join(u'\n').toStdString();

    // A type and the responsible user: the sheet is titled by both.
    const int type = td1->GetGeneratorValue(QStringLiteral("TYPES_KEY_GEN"), true);
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("TYPES"),
                          {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_CATEGORY")},
                          {type, QStringLiteral("Заявка"), QStringLiteral("FormaType")}, false);
        // There is no WHERE, so both forms get the type and the user and the filtered list is not
        // empty.
        td1->ExecSqlParams(QStringLiteral("UPDATE FORMA SET FR_TYPE=") + QString::number(type) +
                               QStringLiteral(", FR_MASTER_USER=7"),
                           {}, {}, false);
    });
    // The name is read from the database, so the check does not depend on how user 7 is called
    // there.
    const QString user = value(QStringLiteral("SELECT U_SNAME FROM USERS WHERE U_KEY_ID=7")).toString();
    folder->opened.clear();
    form->BuildFormaReport(type, 0, 0, 1, 7);
    ASSERT_EQ(folder->opened.size(), 1) << messages->texts().join(u'|').toStdString();
    keep(folder->opened[0], QStringLiteral("filtered"));
    // openpyxl judges a file by its extension, so the workbook is read through a copy with an
    // .xlsx name.
    const QString readable = QFileInfo(folder->opened[0]).absolutePath() + QStringLiteral("/names.xlsx");
    // QFile::copy does not overwrite, and a copy left by an earlier run would make it fail.
    QFile::remove(readable);
    ASSERT_TRUE(QFile::copy(folder->opened[0], readable));
    // The title is looked for in the sheet's page header, which is not among the cells that
    // workbookRows gives.
    const QString header = testsupport::XlsxReadBack(readable).sheet(1)[QStringLiteral("header")].toString();
    EXPECT_TRUE(header.contains(QStringLiteral("Заявка - ") + user)) << header.toStdString();
}

// --- the report engine's templates -----------------------------------------------------------

TEST_F(StockReports, TheDeliveredTemplatesShowEachDocumentWithItsGoods)
{
    addFirm(801, QStringLiteral("Замовник"));
    const int dog = addDoc(QStringLiteral("DOG"), QDate(2024, 3, 3), QStringLiteral("Д-31"), 101, 801);
    addLine(QStringLiteral("DOG"), dog, 1, 2, 20, 0, QStringLiteral("Фарба біла"));
    addLine(QStringLiteral("DOG"), dog, 2, 1, 10, 0, QStringLiteral("Пензель"));
    const int forma = addDoc(QStringLiteral("FORMA"), QDate(2024, 3, 4), QStringLiteral("Ф-41"), 101, 801);
    addLine(QStringLiteral("FORMA"), forma, 3, 5, 50, 0, QStringLiteral("Шпалери"));
    // Finds a delivered template by its name and kind together. An unknown pair gives 0, which the
    // builds would take as "no template", hence the assertions below.
    const auto templateKey = [this](const char* kind, const char* name) {
        return value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_NAME=:P1 AND SH_KIND=:P2 AND SH_IS_DEF=0"),
                     {QString::fromUtf8(name), QString::fromLatin1(kind)})
            .toInt();
    };
    const int docGoods = templateKey("TSDocDOG", "Документи з товарами");
    const int formGoods = templateKey("TSForma", "Товари");
    ASSERT_GT(docGoods, 0);
    ASSERT_GT(formGoods, 0);
    QString text;
    // The prepared text is taken while the preview is open, and the preview is then closed. If no
    // preview appears, text stays empty and the checks on its parts fail.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        text = td1->Report().Prepared().Text();
        return int(QDialog::Rejected);
    });
    // The last argument is the template key, which sends the chess-board to the report engine
    // instead of a workbook.
    form->BuildDocTovarCrossReport(QStringLiteral("DOG"), QString(), QStringLiteral("101"), 0, 0, 0, kStockFrom,
                                   kStockTo, 0, 0, docGoods);
    ASSERT_EQ(messages->texts(), QStringList());
    for (const char* part : {"Д-31", "Фарба біла", "Пензель"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    // Otherwise the text of the first report would still be here if the second never reached its
    // preview.
    text.clear();
    form->BuildFormaReport(0, 0, formGoods, 1, 0);
    ASSERT_EQ(messages->texts(), QStringList());
    for (const char* part : {"Ф-41", "Шпалери"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

TEST_F(StockReports, ASavedGoodsReportKeepsItsMethodAndFilters)
{
    // The index of the table among the goods tab's main documents (sorted by caption).
    const auto mainDocIndex = [this](const QString& table) {
        form->ShowReportFamily(QStringLiteral("TSTovar"));
        return form->MainDocCB()->findText(core::TableCaption(table));
    };
    // Settings are stored as name=value lines. The offers choice of 2 does not fit the waybills
    // also named here, so it is expected back as 0.
    const int key = addReport(QStringLiteral("Рух"), reportType(QStringLiteral("Інші")),
                              QStringLiteral("PCMain=3\r\nPropertiesForm=TSTovar\r\nTovarReportListMethodRG=5\r\n"
                                             "TovarGrpFilterCB=True\r\nTovarOfferIncludeRG=2\r\nMainDocCB=%1\r\n")
                                  .arg(mainDocIndex(QStringLiteral("RASHOD"))));
    // A second window is opened on the saved report. The fixture's own form was already moved to
    // this tab by mainDocIndex and would prove nothing.
    auto saved = openWindow(key);
    EXPECT_EQ(saved->ActiveFamily(), QStringLiteral("TSTovar"));
    EXPECT_EQ(saved->findChild<reports::TRadioGroup*>(QStringLiteral("TovarReportListMethodRG"))->ItemIndex(), 5);
    EXPECT_TRUE(saved->findChild<QCheckBox*>(QStringLiteral("TovarGrpFilterCB"))->isChecked());
    // Follows from method 5: loading a report has to apply the method's effect on the other
    // controls, not just set its index.
    EXPECT_TRUE(saved->findChild<QWidget*>(QStringLiteral("TovarKindGB"))->isHidden());
    // Saving again from the loaded window closes the circle: what was read must be written back.
    const QString text = saved->SaveReportSettings();
    // Offers are a choice of contracts and invoices only; the waybills give main documents.
    EXPECT_EQ(saved->MainDocCB()->currentText(), core::TableCaption(QStringLiteral("RASHOD")));
    // TovarKindFilterCB was not among the saved lines, yet it is written out with its default, so
    // a saved text states the unset filters too.
    for (const char* line : {"TovarReportListMethodRG=5", "TovarGrpFilterCB=True", "TovarKindFilterCB=False",
                             "TovarOfferIncludeRG=0"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
}
