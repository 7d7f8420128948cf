// Roll reports of "Звіти та реєстр" over a real database with the program's clock held on
// 15.03.2024 and February 2024 as the period: the configuration of a roll type edited in its
// windows and written, rolls run to workbooks read back by openpyxl, and a roll through a
// spreadsheet template read back by xlrd.
#include "ReportsWindowFixture.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/data/MemDataSet.h"
#include "platform/office/TKExcel.h"
#include "framework/lists/GrpListTreeForm.h"
#include "reports/roll/ReportRollForm.h"
#include "reports/window/ReportsForm.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <gtest/gtest.h>

using testsupport::ReportsWindowTest;
using testsupport::XlsReadBack;
using testsupport::XlsxReadBack;

namespace rolltests {

// Text that goes through here must be UTF-8 in the source; the Ukrainian names in the tests rely
// on it when they are compared with what the database and the workbooks give back.
QString rl(const char* text) { return QString::fromUtf8(text); }

// Builds an A1-style cell name from a column and row that both count from 1. Letters have no zero
// digit, so each step takes n - 1: column 3 gives C, and column 28 gives B, then (28 - 1) / 26 = 1
// gives A in front, so AB. Column 0 would give a row number without letters.
QString ref(int column, int row)
{
    QString r;
    for (int n = column; n > 0; n = (n - 1) / 26) r.prepend(QChar(u'A' + (n - 1) % 26));
    return r + QString::number(row);
}

// The cells of the first sheet: texts (formulas as written) row by row.
QList<QStringList> rollCells(const QString& file)
{
    // The roll is read from a copy with the .xlsx ending, because openpyxl refuses a file by its
    // extension. The copy lies next to the roll and is removed at the end, so the roll itself
    // stays untouched.
    const QString readable = QFileInfo(file).absolutePath() + QStringLiteral("/roll-read-back.xlsx");
    // QFile::copy does not overwrite, so a copy left from an earlier read would make the next line
    // fail and the result come back empty.
    QFile::remove(readable);
    // A failed copy gives no rows at all. The tests notice it through their row counts or their
    // compared lists, so they must check one of these before they index into the result.
    if (!QFile::copy(file, readable)) return {};
    XlsxReadBack book(readable);
    const QJsonObject sheet = book.sheet(1);
    QList<QStringList> rows;
    // The sheet counts rows and columns from 1 while the returned lists count from 0: sheet row 2
    // is rows[1]. Without maxRow in the answer toInt() gives 0 and the list stays empty.
    for (int r = 1; r <= sheet[QStringLiteral("maxRow")].toInt(); ++r) {
        QStringList cells;
        // Every row is read to the sheet's full width, so an empty cell becomes an empty text and
        // the cells after it keep their place.
        for (int c = 1; c <= sheet[QStringLiteral("maxColumn")].toInt(); ++c) cells << book.text(1, ref(c, r));
        rows << cells;
    }
    QFile::remove(readable);
    return rows;
}

} // namespace rolltests

using namespace rolltests;

// Fixture for the roll tests. SetUp gives one roll type without a configuration, two accounts and
// one firm; a test then adds documents and a configuration, opens the window with rollReport() and
// runs it with runRoll(). The configuration has to be written before the run, and the answers to
// modal windows set before the action that opens them.
class RollReports : public ReportsWindowTest {
protected:
    // Key of the roll type in TYPES. The saved report text of rollReport() and the RA_TYPE_ID of
    // addConfig() both use it, and this is how a window finds its configuration.
    static constexpr int kRollType = 8001;
    // Key of "281 Товари". The second account, key 9002, has 9001 as its number on purpose: code
    // that looked a column's account up by number instead of by key would land on "201 Сировина"
    // and the tests would show it.
    static constexpr int kAccount = 9001;

    void SetUp() override
    {
        // The base fixture goes first, since the inserts below already need td1.
        ReportsWindowTest::SetUp();
        td1->RunWrite([this] {
            td1->InsertRecord(QStringLiteral("TYPES"),
                              {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                               QStringLiteral("TP_VALUE_INTEGER"), QStringLiteral("TP_PERIOD_ID")},
                              {kRollType, QStringLiteral("ReportRollConfig"), rl("Відомість закупівель"), 0, 0}, false);
            // The account's key and its number differ: the key is what a column keeps.
            for (auto [key, name, number] : {std::tuple{kAccount, "281 Товари", 281}, std::tuple{9002, "201 Сировина", 9001}})
                td1->InsertRecord(QStringLiteral("TYPES"),
                                  {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                                   QStringLiteral("TP_VALUE_INTEGER"), QStringLiteral("TP_PERIOD_ID")},
                                  {key, QStringLiteral("AccountCard"), rl(name), number, 0}, false);
        });
        // Documents and payments added by the helpers below carry this key as their firm, so it
        // has to exist before them.
        addFirm(801, rl("Постачальник"));
    }

    std::unique_ptr<TReportsForm> rollReport(const QString& more = QString())
    {
        // Saved report settings, one name=value pair per line. Both %1 marks take the roll type
        // with the single arg() call. That call covers only this literal, so a percent sign in the
        // appended text is left alone.
        const QString text = QStringLiteral("PCMain=13\r\nPropertiesForm=TSRoll\r\nDateCB=7\r\nRIPeriodId=1\r\n"
                                            "DocListGridForm=101\r\nRIRollType=%1\r\npRollTypeTree=%1\r\n")
                                 .arg(kRollType) +
                             more;
        return openWindow(addReport(rl("Відомість"), reportType(rl("Інші")), text));
    }

    int addConfig(const QStringList& kinds)
    {
        // The key comes from the generator before the write starts, so it can be handed back to
        // link the columns to this configuration.
        const int key = td1->GetGeneratorValue(QStringLiteral("REP_AC_KEY_GEN"), true);
        td1->RunWrite([&] {
            QStringList fields{QStringLiteral("RA_KEY_ID"), QStringLiteral("RA_TYPE_ID"), QStringLiteral("RA_SNAME")};
            QVariantList values{key, kRollType, rl("Закупівлі")};
            // Each kind is the name of a document table and ticks the field RA_ plus that name
            // with -1, so SCHETIN becomes RA_SCHETIN. Kinds not listed are left out of the insert,
            // and an empty list gives a configuration with nothing ticked.
            for (const QString& k : kinds) {
                fields << QStringLiteral("RA_") + k;
                values << -1;
            }
            td1->InsertRecord(QStringLiteral("REP_AC"), fields, values, false);
        });
        return key;
    }

    // Adds one column to a configuration. The sort number sets its place in the sheet, the title
    // becomes its heading, and the account is a key of TYPES, with 0 for a column that is not
    // bound to an account.
    int addColumn(int config, int sort, const QString& title, const QString& field, const QString& type, int account = 0)
    {
        const int key = td1->GetGeneratorValue(QStringLiteral("REP_AC_F_KEY_GEN"), true);
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("REP_AC_F"),
                              {QStringLiteral("RAF_KEY_ID"), QStringLiteral("RAF_MASTER_ID"), QStringLiteral("RAF_SORT"),
                               QStringLiteral("RAF_SNAME"), QStringLiteral("RAF_FIELD"), QStringLiteral("RAF_SUM_TYPE"),
                               QStringLiteral("RAF_AC_ID"), QStringLiteral("RAF_ADD_IF_EMPTY")},
                              {key, config, sort, title, field, type, account, -1}, false);
        });
        return key;
    }

    // The key is given by the test, so goods and payments can refer to the invoice. It must be
    // unique within SCHETIN only, because goods name their document by table and key together.
    void addIncomingInvoice(int key, const QDate& date, const QString& number)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("SCHETIN"),
                              {QStringLiteral("SIN_KEY_ID"), QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_MF_ID"),
                               QStringLiteral("SIN_DDATE"), QStringLiteral("SIN_NUMBER"), QStringLiteral("SIN_ACTIVE")},
                              {key, 801, 101, QDateTime(date, QTime(0, 0)), number, -1}, false);
        });
    }

    void addTaxInvoice(int key, const QDate& date, const QString& number)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("NALOG"),
                              {QStringLiteral("N_KEY_ID"), QStringLiteral("N_F_ID"), QStringLiteral("N_MF_ID"),
                               QStringLiteral("N_DDATE"), QStringLiteral("N_NUMBER"), QStringLiteral("N_ACTIVE")},
                              {key, 801, 101, QDateTime(date, QTime(0, 0)), number, -1}, false);
        });
    }

    // One goods line of a document, found by the pair of table name and document key. The account
    // is the key, not the number, just as a column keeps it.
    void addGoods(const QString& table, int doc, double total, int account)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("DOC_TOVAR"),
                              {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_TOTAL"),
                               QStringLiteral("TT_AC_ID")},
                              {table, doc, total, account}, false);
        });
    }

    // Writes a payment and its link to the invoice in one write. In the link the payment is the
    // master and the invoice the slave. The amount is a fixed 1.0, as the test that uses it
    // compares invoice numbers only.
    void addPaymentOf(int incomingInvoice, int key, const QDate& date)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("OPLATA"),
                              {QStringLiteral("OP_KEY_ID"), QStringLiteral("OP_F_ID"), QStringLiteral("OP_MF_ID"),
                               QStringLiteral("OP_DDATE"), QStringLiteral("OP_TOTAL"), QStringLiteral("OP_ACTIVE")},
                              {key, 801, 101, QDateTime(date, QTime(0, 0)), 1.0, -1}, false);
            td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                              {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                              {QStringLiteral("OPLATA"), key, QStringLiteral("SCHETIN"), incomingInvoice}, false);
        });
    }

    // Three incoming invoices and two tax invoices of February, one of each in January.
    void addDocuments()
    {
        // The keys run against the dates on purpose. By key the invoices would come as ВР-3, ВР-1,
        // ВР-2, by date as ВР-1, ВР-2, ВР-3, so a roll that is not sorted cannot pass by chance.
        addIncomingInvoice(1, QDate(2024, 2, 20), QStringLiteral("ВР-3"));
        addIncomingInvoice(2, QDate(2024, 2, 5), QStringLiteral("ВР-1"));
        addIncomingInvoice(3, QDate(2024, 2, 12), QStringLiteral("ВР-2"));
        // January invoice: it falls outside the period by its own date and shows up only when the
        // period goes by the payment date.
        addIncomingInvoice(4, QDate(2024, 1, 12), QStringLiteral("ВР-0"));
        addTaxInvoice(11, QDate(2024, 2, 8), QStringLiteral("ПН-1"));
        addTaxInvoice(12, QDate(2024, 2, 28), QStringLiteral("ПН-2"));
        addTaxInvoice(13, QDate(2024, 1, 28), QStringLiteral("ПН-0"));
        addGoods(QStringLiteral("SCHETIN"), 1, 100.0, kAccount);
        // Second account on the same invoice. If the column did not filter by account, ВР-3 would
        // show 155 instead of 100; the line of 7.0 below does the same for ПН-1, 77 instead of 70.
        addGoods(QStringLiteral("SCHETIN"), 1, 55.0, 9002);
        addGoods(QStringLiteral("SCHETIN"), 2, 40.0, kAccount);
        addGoods(QStringLiteral("NALOG"), 11, 70.0, kAccount);
        addGoods(QStringLiteral("NALOG"), 11, 7.0, 9002);
    }

    // The standard roll: number, date and the goods of account 281, ticking SCHETIN and NALOG.
    int standardRoll(const QStringList& kinds = {QStringLiteral("SCHETIN"), QStringLiteral("NALOG")})
    {
        // Only the third column has an account, so the number and date columns apply to all
        // documents while the sum counts goods of kAccount alone. Tests that add further columns
        // go on from sort number 4.
        const int config = addConfig(kinds);
        addColumn(config, 1, rl("Номер"), rl("Документ: Номер"), rl("Поле (за умовчанням)"));
        addColumn(config, 2, rl("Дата"), rl("Документ: Дата"), rl("Поле (за умовчанням)"));
        addColumn(config, 3, rl("Сума 281"), rl("Товар: Сума"), rl("Поле (за умовчанням)"), kAccount);
        return config;
    }

    QString runRoll(TReportsForm& form)
    {
        // Files of an earlier run are dropped first, so the returned name can only come from this
        // run. An empty result means that no workbook was opened, which is what the refusal tests
        // look for.
        folder->opened.clear();
        form.RunSavedReport();
        for (const QString& file : folder->opened) keep(file);
        return folder->opened.value(0);
    }
};

// A roll type without a configuration: the window opens a new one ticking SCHETIN and
// NALOG; "Записати" waits for a column; the column editor adds one and the configuration
// is written with it.
TEST_F(RollReports, ANewConfigurationIsMadeWithItsFirstColumnAndWritten)
{
    // SetUp leaves the roll type without a configuration, which is the state this test needs.
    auto form = rollReport();
    QAction* edit = form->findChild<QAction*>(QStringLiteral("EditRollConfigAction"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(form->RI().asInteger(QStringLiteral("RollType")), kRollType);
    EXPECT_TRUE(edit->isEnabled());
    QStringList ticked;
    bool saveBefore = true, saveAfter = false;
    QString columnAccount;
    // The answer has to be set before the trigger below, because the window is modal and this code
    // runs while it is open. What it sees is kept in the outer variables and compared after the
    // window has closed.
    answerModal(QStringLiteral("ReportRollForm"), [&](QDialog& dialog) {
        auto& roll = static_cast<TReportRollForm&>(dialog);
        for (QCheckBox* cb : roll.findChildren<QCheckBox*>())
            if (cb->isChecked()) ticked << cb->objectName();
        // Read before any column exists and again after the column window has closed, to show that
        // the first column is what enables the action.
        saveBefore = roll.SaveAction()->isEnabled();
        // Set from inside the first answer, before the action that opens the column window, since
        // that window appears on top of this one.
        answerModal(QStringLiteral("ReportRollConfigForm"), [&](QDialog& d) {
            auto& column = static_cast<TReportRollConfigForm&>(d);
            // With no columns yet the proposed sort number is 1, and the field list stands on its
            // first choice until one is picked.
            EXPECT_EQ(column.SortEdit()->text(), QStringLiteral("1"));
            EXPECT_EQ(column.FieldCombo()->currentText(), QStringLiteral("excelFormulaRowNumber"));
            column.NameEdit()->setText(rl("Номер документа"));
            column.FieldCombo()->setCurrentText(rl("Документ: Номер"));
            EXPECT_TRUE(column.SaveAction()->isEnabled());
            // A sort number of 0 must block the saving. The value goes back to 1 afterwards,
            // because the window is accepted with what its fields hold and the database check
            // below expects 1.
            column.SortEdit()->setText(QStringLiteral("0"));
            EXPECT_FALSE(column.SaveAction()->isEnabled());
            column.SortEdit()->setText(QStringLiteral("1"));
            return int(QDialog::Accepted);
        });
        roll.NewRollConfigAction()->trigger();
        saveAfter = roll.SaveAction()->isEnabled();
        roll.SaveAction()->trigger();
        // Hands back the result that "Записати" itself left in the window. A fixed Accepted would
        // hide a save that did not go through.
        return dialog.result();
    });
    edit->trigger();
    EXPECT_EQ(messages->texts(), QStringList());
    // The ticked boxes are compared as a full list, so another kind ticked by default would show
    // up as well.
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("RA_SCHETINCB"), QStringLiteral("RA_NALOGCB")}));
    EXPECT_FALSE(saveBefore);
    EXPECT_TRUE(saveAfter);
    const int config = value(QStringLiteral("SELECT RA_KEY_ID FROM REP_AC WHERE RA_TYPE_ID=:P1"), {kRollType}).toInt();
    ASSERT_GT(config, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT RA_SNAME FROM REP_AC WHERE RA_KEY_ID=:P1"), {config}).toString(),
              rl("Конфігурація..."));
    // A ticked kind is stored as -1 and an unticked one as 0. In SQL, joining with NULL gives
    // NULL, so the text also proves that RA_DOG holds a real 0.
    EXPECT_EQ(value(QStringLiteral("SELECT RA_SCHETIN||','||RA_NALOG||','||RA_DOG FROM REP_AC WHERE RA_KEY_ID=:P1"), {config})
                  .toString(),
              QStringLiteral("-1,-1,0"));
    // The same joining shows that none of the four column values is NULL. The sum type was not
    // touched in the window, so the last part is its default.
    EXPECT_EQ(value(QStringLiteral("SELECT RAF_SNAME||'|'||RAF_FIELD||'|'||RAF_SORT||'|'||RAF_SUM_TYPE FROM REP_AC_F WHERE "
                                   "RAF_MASTER_ID=:P1"),
                    {config})
                  .toString(),
              rl("Номер документа|Документ: Номер|1|Поле (за умовчанням)"));
}

// The configuration list shows a column's account by the key the column keeps.
TEST_F(RollReports, TheConfigurationListShowsTheAccountOfTheColumnsKey)
{
    const int config = standardRoll();
    TReportRollForm roll;
    roll.OpenRoll(config, settings, kRollType);
    data::MemDataSet* columns = roll.FieldsDS();
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->recordCount(), 3);
    // Records count from 0 here, so 2 is the third column, "Сума 281", the only one with an
    // account. Looked up by number, 9001 would give "201 Сировина" instead.
    columns->setRecNo(2);
    EXPECT_EQ(columns->asString(QStringLiteral("TP_SNAME")), rl("281 Товари"));
    // The configuration was opened with its three columns, so it can be saved without adding
    // another.
    EXPECT_TRUE(roll.SaveAction()->isEnabled());
}

// SCHETIN and NALOG by date: one statement over both kinds, rows by the sort field, the
// goods of the account only, "Сортування" last.
TEST_F(RollReports, ARollListsBothKindsSortedWithTheGoodsOfItsAccount)
{
    addDocuments();
    standardRoll();
    auto form = rollReport();
    // No sort field is given in the report text, so this is the window's default and the order
    // expected below depends on it.
    EXPECT_EQ(form->RollFieldOrderCB()->currentText(), rl("Документ: Дата"));
    const QString file = runRoll(*form);
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_FALSE(file.isEmpty());
    const QList<QStringList> rows = rollCells(file);
    // One heading row and the five documents of February; the January ones must not appear among
    // them. The sheet may go on below, which is why the size is only bounded from under.
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows[0], (QStringList{rl("Номер"), rl("Дата"), rl("Сума 281"), rl("Сортування")}));
    QStringList numbers, sums;
    for (int r = 1; r <= 5; ++r) {
        numbers << rows[r].value(0);
        sums << rows[r].value(2);
    }
    // By date: 5, 8, 12, 20 and 28 February, with invoices and tax invoices mixed. Two separate
    // lists put one after another would not give this order.
    EXPECT_EQ(numbers, (QStringList{rl("ВР-1"), rl("ПН-1"), rl("ВР-2"), rl("ВР-3"), rl("ПН-2")}));
    // ВР-2 and ПН-2 have no goods lines, so their cells stay empty rather than showing 0, and both
    // documents still keep their rows.
    EXPECT_EQ(sums, (QStringList{QStringLiteral("40"), QStringLiteral("70"), QString(), QStringLiteral("100"), QString()}));
}

// "Документ: Дата оплати" as the period field: incoming invoices by their latest payment's
// date; one without a payment drops out.
TEST_F(RollReports, ThePaymentDateAsPeriodKeepsThePaidInvoicesByTheirLatestPayment)
{
    addDocuments();
    standardRoll({QStringLiteral("SCHETIN")});
    // An earlier payment in January next to the February one. Judged by its first payment, ВР-3
    // would drop out.
    addPaymentOf(1, 501, QDate(2024, 1, 30));
    addPaymentOf(1, 502, QDate(2024, 2, 15));   // the latest: February
    addPaymentOf(4, 503, QDate(2024, 2, 2));    // January's invoice paid in February
    addPaymentOf(2, 504, QDate(2024, 3, 2));    // paid in March
    // Picks the second entry of the period list; the next check makes sure that it is the payment
    // date.
    auto form = rollReport(QStringLiteral("RollFieldPeriodCB=1\r\n"));
    EXPECT_EQ(form->RollFieldPeriodCB()->currentText(), rl("Документ: Дата оплати"));
    const QString file = runRoll(*form);
    ASSERT_EQ(messages->texts(), QStringList());
    const QList<QStringList> rows = rollCells(file);
    QStringList numbers;
    // Anything else that may stand below the documents is skipped by the number's prefix, so the
    // comparison covers invoices only.
    for (int r = 1; r < rows.size(); ++r)
        if (rows[r].value(0).startsWith(rl("ВР"))) numbers << rows[r].value(0);
    // ВР-3 stays through 15 February and ВР-0 through 2 February, although it is dated in January.
    // ВР-1 was paid in March and ВР-2 not at all, so both are gone despite their February dates.
    EXPECT_EQ(numbers, (QStringList{rl("ВР-0"), rl("ВР-3")}));
}

// Formula columns: '=RC[-1]*2' holds its formula in every row; a text that is SQL is
// written as text and never runs.
TEST_F(RollReports, FormulaColumnsReachTheSheetAndNeverTheStatement)
{
    addDocuments();
    const int config = standardRoll();
    // The quotes belong to the stored field text and do not reach the sheet. RC[-1] means the same
    // row, one column to the left, so in the fourth column it points at "Сума 281".
    addColumn(config, 4, rl("Подвоєно"), QStringLiteral("'=RC[-1]*2'"), rl("Формула R1C1"));
    // If this text became part of the statement, the division by zero would raise a database
    // error. An empty message list together with the text in the cells shows that it did not.
    addColumn(config, 5, rl("Запит"), QStringLiteral("(SELECT 1/0 FROM RDB$DATABASE)"), rl("Формула R1C1"));
    auto form = rollReport();
    const QString file = runRoll(*form);
    ASSERT_EQ(messages->texts(), QStringList());
    const QList<QStringList> rows = rollCells(file);
    ASSERT_GE(rows.size(), 6);
    // The two added columns come before "Сортування", which stays behind the configured ones.
    EXPECT_EQ(rows[0].mid(0, 6), (QStringList{rl("Номер"), rl("Дата"), rl("Сума 281"), rl("Подвоєно"), rl("Запит"),
                                              rl("Сортування")}));
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        // rows[r] is sheet row r + 1 because of the heading, and the column to the left is C: the
        // first document, r = 1, gives =C2*2.
        EXPECT_EQ(rows[r].value(3), QStringLiteral("=C%1*2").arg(r + 1));
        EXPECT_EQ(rows[r].value(4), QStringLiteral("(SELECT 1/0 FROM RDB$DATABASE)"));
    }
}

// A configuration without a document kind, or a roll type without one: said, nothing runs.
TEST_F(RollReports, ARollWithoutKindsOrConfigurationIsToldAndNothingRuns)
{
    // First half: the roll type from SetUp has no configuration yet. The documents and the
    // configuration for the second half are added only after this run.
    auto without = rollReport();
    runRoll(*without);
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().value(0).contains(rl("немає конфігурації"))) << messages->texts().value(0).toStdString();
    EXPECT_TRUE(folder->opened.isEmpty());
    messages->clear();
    addDocuments();
    // An explicit empty list, not the default argument: the configuration has its three columns
    // but no ticked kind, so the message must be about the kinds.
    standardRoll({});
    auto form = rollReport();
    runRoll(*form);
    EXPECT_EQ(messages->texts(), QStringList{rl("У конфігурації відомості не вибрано жодного виду документів.")});
    EXPECT_TRUE(folder->opened.isEmpty());
    // The query being closed shows that the refusal came before any statement was left open on it.
    EXPECT_FALSE(td1->RQ1().isOpen());
}

// "З шаблону" with a spreadsheet template: its title rows stay, the placeholder is filled
// and the rows follow below; a report-engine template is refused by name.
TEST_F(RollReports, ARollThroughASpreadsheetTemplateAndAReportTemplateRefused)
{
    addDocuments();
    standardRoll();
    testsupport::TempDir dir;
    const QString model = dir.filePath(QStringLiteral("roll.xls"));
    {
        // The block ends the spreadsheet object's life before the file is read back below.
        office::TKExcel excel;
        excel.Connect(office::keExcelOOCalc);
        ASSERT_TRUE(excel.NewDocument(QString()));
        // The placeholder sits inside a sentence, so the test also shows that the text around it
        // is kept: 12 becomes "дванадцять" between the two parts.
        excel.SetCell(1, 1, rl("Відомість за _ЧислоСловамиУкр(12)_ місяців"), false);
        // Only two headings for a roll of three columns. The sums still have to arrive in the
        // third column, which is checked further down.
        excel.SetCell(2, 1, rl("Номер"), false);
        excel.SetCell(2, 2, rl("Дата"), false);
        ASSERT_TRUE(excel.SaveAs(model));
        excel.CloseDocument(false);
    }
    QFile in(model);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The template is stored with the bytes of the file just made, and its key goes into the
    // report settings below.
    const int spreadsheet = addTemplate(rl("Відомість (Excel)"), QStringLiteral("TSRoll"), QStringLiteral("roll.xls"),
                                        in.readAll(), 0);
    auto form = rollReport(QStringLiteral("UseShablonCB=True\r\nRIShablonId=%1\r\n").arg(spreadsheet));
    EXPECT_EQ(form->TemplateIdIfUsed(), spreadsheet);
    const QString file = runRoll(*form);
    ASSERT_EQ(messages->texts(), QStringList());
    ASSERT_FALSE(file.isEmpty());
    // The roll takes the template's format, so it is read with XlsReadBack instead of rollCells(),
    // which expects an xlsx.
    EXPECT_EQ(QFileInfo(file).suffix(), QStringLiteral("xls"));
    XlsReadBack book(file);
    ASSERT_TRUE(book.ok());
    EXPECT_TRUE(book.text(1, 1, 1).startsWith(rl("Відомість за дванадцять"))) << book.text(1, 1, 1).toStdString();
    EXPECT_EQ(book.text(1, 2, 1), rl("Номер"));
    // Template rows 1 and 2 stay, so the five documents fill rows 3 to 7: ВР-1 is the first of
    // them and ПН-2, checked last, is in row 7.
    EXPECT_EQ(book.text(1, 3, 1), rl("ВР-1"));
    EXPECT_EQ(book.text(1, 3, 3), QStringLiteral("40"));
    EXPECT_EQ(book.text(1, 7, 1), rl("ПН-2"));

    // A template of the report engine is no spreadsheet.
    messages->clear();
    const int engine = addTemplate(rl("Відомість (звіт)"), QStringLiteral("TSRoll"), QStringLiteral("roll.frf"),
                                   deliveredFile(QStringLiteral("report"), rl("_Реестр_платежей_1.frf")), 0);
    auto refused = rollReport(QStringLiteral("UseShablonCB=True\r\nRIShablonId=%1\r\n").arg(engine));
    // No workbook may be opened, and the single message has to carry the template's name in quotes
    // so that the user knows which one to change.
    EXPECT_TRUE(runRoll(*refused).isEmpty());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts()[0].contains(rl("\"Відомість (звіт)\""))) << messages->texts()[0].toStdString();
}

// The roll type chosen in the window's tree enables "Редагувати".
TEST_F(RollReports, ChoosingARollTypeInTheTreeEnablesItsConfiguration)
{
    // Unlike rollReport(), the text names no roll type, so the choice can only come from the tree.
    auto form = openWindow(addReport(rl("Відомість"), reportType(rl("Інші")),
                                     QStringLiteral("PCMain=13\r\nPropertiesForm=TSRoll\r\nRIPeriodId=1\r\n")));
    QAction* edit = form->findChild<QAction*>(QStringLiteral("EditRollConfigAction"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(form->RollTypeTree(), nullptr);
    // The node the tree stands on counts before the user moves in it.
    form->ShowReportFamily(QStringLiteral("TSRoll"));
    EXPECT_EQ(form->RollTypeTree()->SelectedId(), kRollType);
    EXPECT_TRUE(edit->isEnabled());
    // Moving to a node must leave its key in the report's RollType, the value that the run and
    // "Редагувати" go by.
    form->RollTypeTree()->LocateNode(kRollType, true);
    EXPECT_EQ(form->RI().asInteger(QStringLiteral("RollType")), kRollType);
    EXPECT_TRUE(edit->isEnabled());
}

// A database without roll types: the first one made through the tree's "Змінити" is current
// at once and "Редагувати" follows it, and follows every type chosen after it.
TEST_F(RollReports, TheFirstRollTypeMadeInTheTreeEnablesItsConfigurationAtOnce)
{
    // Removes the roll type added by SetUp, so the window opens with an empty tree.
    td1->RunWrite([this] {
        td1->ExecSqlParams(QStringLiteral("DELETE FROM TYPES WHERE TP_KEY_ID=:K"), {QStringLiteral("K")}, {kRollType},
                           false);
    });
    // Reading goes through a transaction of its own. It is committed before the window opens, so
    // that the tree is filled after the deletion.
    td1->ReadTransaction().commitRetaining();
    auto form = openWindow(addReport(rl("Відомість"), reportType(rl("Інші")),
                                     QStringLiteral("PCMain=13\r\nPropertiesForm=TSRoll\r\nRIPeriodId=1\r\n")));
    form->ShowReportFamily(QStringLiteral("TSRoll"));
    QAction* edit = form->findChild<QAction*>(QStringLiteral("EditRollConfigAction"));
    ASSERT_NE(edit, nullptr);
    TGrpListTreeForm* tree = form->RollTypeTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsEmpty());
    EXPECT_FALSE(edit->isEnabled());
    // The disabled action must still tell the user something through its tooltip.
    EXPECT_FALSE(edit->toolTip().isEmpty());
    // The type list "Змінити" opens, where the user adds roll types.
    QList<int> made;
    // Stands in for the type list window and is called each time "Змінити" runs. It is set for the
    // whole class, not for this tree, and holds references to locals, so it has to be taken away
    // before the test ends.
    TGrpListTreeForm::SetTypeListEditor([&](const TGrpEditContext& context, const core::SettingsList&) {
        EXPECT_EQ(context.category, QStringLiteral("ReportRollConfig"));
        // The key follows from how many types were made so far: 8101 for the first call, 8102 for
        // the second. It is added to the list only after the write.
        const int key = 8101 + int(made.size());
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("TYPES"),
                              {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                               QStringLiteral("TP_VALUE_INTEGER"), QStringLiteral("TP_PERIOD_ID")},
                              {key, QStringLiteral("ReportRollConfig"), rl("Відомість %1").arg(made.size() + 1), 0, 0},
                              false);
        });
        td1->ReadTransaction().commitRetaining();
        made << key;
    });
    ASSERT_TRUE(TD1::ExecuteAction(tree->EditAction()));
    // One call of the action must open the type list exactly once.
    ASSERT_EQ(made, QList<int>{8101});
    EXPECT_EQ(tree->SelectedId(), 8101);
    EXPECT_TRUE(edit->isEnabled());
    // A second type made: the first stays current; the user then moves to the second.
    ASSERT_TRUE(TD1::ExecuteAction(tree->EditAction()));
    // Cleared as soon as the second type exists; later tests must not call code that refers to
    // variables of this one.
    TGrpListTreeForm::SetTypeListEditor({});
    EXPECT_EQ(tree->SelectedId(), 8101);
    EXPECT_TRUE(edit->isEnabled());
    tree->LocateNode(8102, true);
    EXPECT_EQ(form->RI().asInteger(QStringLiteral("RollType")), 8102);
    EXPECT_TRUE(edit->isEnabled());
}

// A sort field that is none of the dictionary sorts by the document's date.
TEST_F(RollReports, ARollWithoutASortFieldSortsByDate)
{
    addDocuments();
    // Only incoming invoices are ticked, and the one column is a formula that uses no document
    // field. The date therefore has to come into the roll through the sorting alone.
    const int config = addConfig({QStringLiteral("SCHETIN")});
    addColumn(config, 1, rl("Подвоєно"), QStringLiteral("'=1*2'"), rl("Формула R1C1"));
    auto form = rollReport(QStringLiteral("RollFieldOrderCB=-1\r\n"));
    // Shows that the window really stands on no sort field, so the order below cannot come from
    // its default.
    EXPECT_EQ(form->RollFieldOrderCB()->currentIndex(), -1);
    const QString file = runRoll(*form);
    ASSERT_EQ(messages->texts(), QStringList());
    const QList<QStringList> rows = rollCells(file);
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0].mid(0, 2), (QStringList{rl("Подвоєно"), rl("Сортування")}));
    // The sort column holds the date with a time, so only the first ten characters are compared.
    // The three February invoices give 5, 12 and 20 February in rows 1 to 3.
    EXPECT_EQ(rows[1].value(1).left(10), QStringLiteral("2024-02-05"));
    EXPECT_EQ(rows[3].value(1).left(10), QStringLiteral("2024-02-20"));
}
