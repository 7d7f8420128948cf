// Bank statements over a real database: a bank client's CP1251 file cut into payments by
// the "Імпорт В: " slots, each matched to an invoice or a contract, the entries written
// under the payments' own dates with their links, written once only; amounts read with
// their sign; the rate of an entry from its master, never replaced by 0; the statement
// list and the entries the sales lists make; a damaged file refused, never half-read.
#include "PurchaseFixture.h"
#include "StatementFiles.h"

#include "core/data/DocTotals.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/startup/Progress.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/vypiska/ImportVypiskaForm.h"
#include "documents/purchase/vypiska/ListVypiskaForm.h"
#include "documents/purchase/vypiska/StatementImport.h"
#include "documents/purchase/vypiska/StatementRate.h"
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "users/settings/OptionsForm.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QApplication>
#include <QTableView>
#include <QStyle>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <functional>
#include <random>

using purchase::StatementImport;

namespace {

// Returns the bytes by value, so a test may cut, replace or insert bytes in its copy without
// changing what the next caller gets.
QByteArray statementFileBytes() { return testsupport::StatementFileBytes(); }

// The shared ground of the statement tests: a database seeded with the documents that the file's
// first two payments name, plus helpers that read the file, run the import and print the written
// entries and links as text. The file's third payment, from ПП Омега, has no seeded document, so a
// full import under the default settings writes two entries and leaves one payment over.
class StatementTest : public testsupport::PurchaseTest {
protected:
    void SetUp() override
    {
        // The base part must run first: the connection, the key counter and the account used on
        // the next lines come from it.
        PurchaseTest::SetUp();
        const testsupport::StatementDocuments docs = testsupport::AddStatementDocuments(*td1, nextKey + 1, account);
        // The seeded documents take their keys from nextKey + 1 on. Moving the counter ten further
        // keeps keys drawn later, such as the waybill's ++nextKey, clear of them.
        nextKey += 10;
        // Ends the current unit of the long-lived read transaction, so that reads after it can see
        // the rows just written. The tests repeat this between a write and a direct query for the
        // same reason.
        td1->ReadTransaction().commitRetaining();
        beta = docs.beta;
        gamma = docs.gamma;
        contract7 = docs.contract7;
        contract17 = docs.contract17;
        invoice45 = docs.invoice45;
        // Tests start with a unique-string slot and search method 1. One that needs other settings
        // calls configure again before it builds its import.
        configure(true);
    }
    void TearDown() override
    {
        // The runners installed by the tests capture local variables by reference. One left in
        // place would be called in a later test with references to variables that no longer exist.
        core::setModalRunner({});
        PurchaseTest::TearDown();
    }
    // The amount dialog of a document made from another: its first row, the whole total.
    static int chooseWholeSum(TSelectSumDocBasedForm& sum)
    {
        sum.SelectRow(0);
        // An empty custom sum means that the chosen row's own total is used. With invoice 45 the
        // editor then opens with 1234.56.
        sum.CustomSumEdit()->setText(QString());
        // A refused choice is returned as Rejected, the same result the dialog gives when the user
        // closes it without choosing.
        return sum.Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }
    // Rewrites the statement settings in the shared list. Method 1 can lead to a contract, also
    // through an invoice, while method 2 looks among invoices only. An import is built from the
    // list as it stands, so this has to be called before readFile or OpenImport.
    void configure(bool uniqueSlot, int method = 1) { testsupport::StatementSettings(settings, uniqueSlot, method); }
    // Builds a new import from the current settings and reads the standard file into it. The
    // checks are EXPECT and not ASSERT because an ASSERT can't be used in a function that returns
    // a value, so the import is returned even when a check fails.
    std::unique_ptr<StatementImport> readFile()
    {
        auto import = std::make_unique<StatementImport>(settings);
        // Starts at -1, so a read that doesn't fill in the count can't pass for one that added no
        // payments.
        int added = -1;
        EXPECT_TRUE(import->ReadBytes(statementFileBytes(), QStringLiteral("statement-cp1251.txt"), &added));
        EXPECT_EQ(added, 3);
        return import;
    }
    // Gives a cell as text, with a null coming out as an empty string. Tests that must tell a null
    // from an empty text ask the data set with isNull instead.
    static QString cell(const StatementImport& import, int row, int column)
    {
        return import.DataSet().value(row, column).toString();
    }
    // Prints each entry as one line: date, payer, total, net, VAT, V_NR, basis text, then the
    // unique string and the number in brackets. The lines come in key order, so a whole import can
    // be compared with one list and a failure shows both sides in full.
    QStringList entries()
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT V_KEY_ID, V_DDATE, V_F_ID, V_TOTAL, V_TOTAL_NET, V_VAT, V_NR, V_ORDER_TEXT, "
                                 "V_UNIQSTRING, V_NUMBER FROM VYPISKA ORDER BY V_KEY_ID"));
        q->open();
        QStringList out;
        // Amounts are printed with two fixed decimals, so the rounding is compared to the kopeck
        // and not within a floating-point tolerance. Any payer other than beta prints as Гамма.
        for (; !q->eof(); q->next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 [%8] [%9]")
                       .arg(q->field(QStringLiteral("V_DDATE")).asDate().toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(q->field(QStringLiteral("V_F_ID")).asInteger() == beta ? QStringLiteral("Бета")
                                                                                    : QStringLiteral("Гамма"))
                       .arg(q->field(QStringLiteral("V_TOTAL")).asFloat(), 0, 'f', 2)
                       .arg(q->field(QStringLiteral("V_TOTAL_NET")).asFloat(), 0, 'f', 2)
                       .arg(q->field(QStringLiteral("V_VAT")).asFloat(), 0, 'f', 2)
                       .arg(q->field(QStringLiteral("V_NR")).asFloat(), 0, 'f', 2)
                       .arg(q->field(QStringLiteral("V_ORDER_TEXT")).asString())
                       .arg(q->field(QStringLiteral("V_UNIQSTRING")).asString())
                       .arg(q->field(QStringLiteral("V_NUMBER")).asString());
        return out;
    }
    // The masters of every entry, "DOG 7" or "SCHET 45", in the order of the entries.
    QStringList links()
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        // Each join also checks the table name, because a contract and an invoice may have the
        // same key number. At most one join matches a link, and COALESCE takes the number from
        // that one. Ordering by entry and then by link key keeps the links of one entry in the
        // order they were written.
        q->setSql(QStringLiteral("SELECT TS_MASTER_TABLE, COALESCE(D_NUMBER, S_NUMBER) AS N FROM TBL_SLAVE "
                                 "LEFT JOIN DOG ON TS_MASTER_TABLE='DOG' AND D_KEY_ID=TS_MASTER_ID "
                                 "LEFT JOIN SCHET ON TS_MASTER_TABLE='SCHET' AND S_KEY_ID=TS_MASTER_ID "
                                 "WHERE TS_SLAVE_TABLE='VYPISKA' ORDER BY TS_SLAVE_ID, TS_KEY_ID"));
        q->open();
        QStringList out;
        // The table name is trimmed so that padding of a fixed-width column can't spoil the
        // comparison with "DOG 7".
        for (; !q->eof(); q->next())
            out << q->field(QStringLiteral("TS_MASTER_TABLE")).asString().trimmed() + QLatin1Char(' ') +
                       q->field(QStringLiteral("N")).asString();
        return out;
    }

    // The test file as text, and bytes of a text in CP1251.
    static QString fileText() { return db::fromCp1251(statementFileBytes()); }
    static QByteArray cp1251(const QString& text) { return db::toCp1251(text); }
    // A file of the test's own folder holding bytes.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // Writing again under the same name replaces the content, and the loops over cases rely on
        // that when they reuse a.txt and b.txt. The local QFile is closed on return, so the bytes
        // are on disk before an import opens the path.
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The dialog's three steps over the files, one after another, as a user runs them.
    QStringList importThroughDialog(const QStringList& paths)
    {
        // A recorder local to this function, hiding the inherited one, so the returned list holds
        // the messages of this run alone. They come in the order of the steps: the reads, then the
        // search, then the writing, which is why callers take last() for the writing's message.
        testsupport::MessageRecorder messages;
        purchase::TImportVypiskaForm form;
        form.OpenImport(settings);
        for (const QString& path : paths) form.ImportFile(path);
        form.FindDocsActionExecute();
        form.WriteVypActionExecute();
        return messages.texts();
    }

    // Lives as long as the test, so a file written by one import can be read again by a later one.
    testsupport::TempDir files;
    // Keys of the seeded documents. SetUp fills them, and the tests compare found keys with them
    // instead of with fixed numbers.
    int beta = 0, gamma = 0, contract7 = 0, contract17 = 0, invoice45 = 0;
};

TEST_F(StatementTest, TheFileGivesThreePaymentsWithTheirExactTexts)
{
    auto import = readFile();
    ASSERT_EQ(import->DataSet().recordCount(), 3);
    // Expected values of one payment, in the order in which the checks below go through the
    // columns.
    struct Row {
        const char* code;
        const char* account;
        const char* name;
        const char* purpose;
        const char* uniq;
        const char* number;
        QDate date;
        double amount;
    };
    // The number is what follows "№" in the purpose: 45 and 17. The third purpose has no such
    // sign, so its number is empty. Its amount is negative, being money returned, and has to stay
    // so.
    const Row rows[] = {
        {"23456789", "26001000012345", "ТОВ \"Бета\"", "Оплата згідно рах. № 45 від 01.02.2010", "1001", "45",
         QDate(2010, 2, 3), 1234.56},
        {"3456789012", "26002000054321", "ФОП Гамма", "Передоплата згідно дог. № 17, без ПДВ", "1002", "17",
         QDate(2010, 2, 4), 12000.75},
        {"99999999", "26003000099999", "ПП Омега", "Повернення помилково зарахованих коштів", "1003", "",
         QDate(2010, 2, 5), -300.0},
    };
    for (int r = 0; r < 3; ++r) {
        // Adds the row number to a failure's output, since the same checks run for all three rows.
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(*import, r, StatementImport::ColCode), QString::fromUtf8(rows[r].code));
        EXPECT_EQ(cell(*import, r, StatementImport::ColAccount), QString::fromUtf8(rows[r].account));
        EXPECT_EQ(cell(*import, r, StatementImport::ColName), QString::fromUtf8(rows[r].name));
        EXPECT_EQ(cell(*import, r, StatementImport::ColPurpose), QString::fromUtf8(rows[r].purpose));
        EXPECT_EQ(cell(*import, r, StatementImport::ColUniq), QString::fromUtf8(rows[r].uniq));
        EXPECT_EQ(cell(*import, r, StatementImport::ColNumber), QString::fromUtf8(rows[r].number));
        EXPECT_EQ(import->DataSet().value(r, StatementImport::ColDate).toDate(), rows[r].date);
        EXPECT_DOUBLE_EQ(import->DataSet().value(r, StatementImport::ColAmount).toDouble(), rows[r].amount);
        // An empty state means that the reader had nothing to report about the row. Unread amounts
        // and dates are explained in this column.
        EXPECT_EQ(cell(*import, r, StatementImport::ColState), QString());
    }
}

// Follows each payment from the text of its purpose to the document key written in its row. That
// key decides later whether the payment gets an entry and under which master.
TEST_F(StatementTest, SearchMatchesTheInvoiceAndItsContractAndListsThePaymentWithoutADocument)
{
    auto import = readFile();
    // The search fills the document columns of the rows in place and returns one line of text for
    // each payment it couldn't match.
    const QStringList unmatched = import->FindStatementDocuments();
    // Payment 1: no contract 45 and two contracts of the payer, so invoice 45 and its contract.
    EXPECT_EQ(cell(*import, 0, StatementImport::ColInvoice), QStringLiteral("45"));
    // Both keys are kept: the invoice named in the purpose and the contract it belongs to. The
    // entry written from this row is later linked to both.
    EXPECT_EQ(cell(*import, 0, StatementImport::ColInvoiceKey), QString::number(invoice45));
    EXPECT_EQ(cell(*import, 0, StatementImport::ColDocKey), QString::number(contract7));
    EXPECT_EQ(cell(*import, 0, StatementImport::ColDocNumber), QStringLiteral("7"));
    EXPECT_EQ(cell(*import, 0, StatementImport::ColDocFirm), QStringLiteral("ТОВ \"Бета\""));
    EXPECT_DOUBLE_EQ(import->DataSet().value(0, StatementImport::ColDocTotal).toDouble(), 5000);
    EXPECT_EQ(cell(*import, 1, StatementImport::ColDocKey), QString::number(contract17));
    // A payment that was searched for and not found holds the key "0", not an empty cell.
    EXPECT_EQ(cell(*import, 2, StatementImport::ColDocKey), QStringLiteral("0"));
    ASSERT_EQ(unmatched.size(), 1);
    EXPECT_TRUE(unmatched[0].contains(QStringLiteral("ПП Омега"))) << unmatched[0].toStdString();
    EXPECT_TRUE(unmatched[0].contains(QStringLiteral("документ не знайдено"))) << unmatched[0].toStdString();
    EXPECT_EQ(cell(*import, 2, StatementImport::ColState), QStringLiteral("документ не знайдено"));

    // The same search over invoices only: the entry stands under the invoice itself.
    configure(true, 2);
    // A new import is needed, as the first was built while method 1 was set. Payment 2 names only
    // contract 17, so a search among invoices leaves it with the key 0.
    auto byInvoice = readFile();
    byInvoice->FindStatementDocuments();
    EXPECT_EQ(cell(*byInvoice, 0, StatementImport::ColDocKey), QString::number(invoice45));
    EXPECT_EQ(cell(*byInvoice, 1, StatementImport::ColDocKey), QStringLiteral("0"));
}

// Covers the writing itself: the dates, the split of the total at 20 %, the links, and a second
// run that must add nothing.
TEST_F(StatementTest, EntriesAreDatedByThePaymentsRoundedHalfToEvenLinkedAndWrittenOnceWithTheUniqueString)
{
    auto import = readFile();
    import->FindStatementDocuments();
    int asked = 0;
    // Refuses every repeat and counts how often it was asked. With unique strings a repeat is
    // recognised without a question, so the count has to stay 0 over both runs.
    const auto never = [&asked](const QStringList&) {
        ++asked;
        return false;
    };
    // Two payments have a document and are written. The third, from ПП Омега, comes back in
    // notMatched.
    StatementImport::PostReport r = import->PostStatementPayments(never);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.notMatched.size(), 1);
    // 12 000,75 / 1,2 = 10 000,625 and its VAT 2 000,125: both halves go to the even cent.
    EXPECT_EQ(entries(), QStringList({QStringLiteral("03.02.2010 Бета 1234.56 1028.80 205.76 0.00 Дог. 7 від 10.01.2010 [1001] []"),
                                      QStringLiteral("04.02.2010 Гамма 12000.75 10000.62 2000.12 0.00 Дог. 17 від 12.01.2010 [1002] []")}));
    // The contract found through its invoice holds the entry, and so does the invoice.
    EXPECT_EQ(links(), QStringList({QStringLiteral("DOG 7"), QStringLiteral("SCHET 45"), QStringLiteral("DOG 17")}));

    // The same import is posted again. Its two matched payments are now found in the database by
    // their unique strings and reported in known, so the entries stay at two.
    r = import->PostStatementPayments(never);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.known.size(), 2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(entries().size(), 2);
}

// An invoice of goods at 20 %, 7 % and free of VAT (2 626,30 with 392,91 of VAT) paid in
// cash for the most part and by the bank for the rest: the imported entry takes the rest of
// the invoice's VAT, not a flat 20 % of itself, so the two payments state the invoice's VAT.
TEST_F(StatementTest, AnInvoiceAtMixedRatesPaidInCashAndByTheImportedStatementStatesItsVatOnce)
{
    // The invoice becomes 2233.39 + 392.91 = 2626.30. Less the receipts of 100.03 and 1291.71 this
    // leaves 1234.56, exactly the file's first payment, so the import settles the invoice in full.
    exec(QStringLiteral("UPDATE SCHET SET S_TOTAL=2626.30, S_TOTAL_NET=2233.39, S_VAT=392.91, S_NR=0 WHERE S_KEY_ID=") +
         QString::number(invoice45));
    td1->ReadTransaction().commitRetaining();
    // Two cash receipts made from the invoice for all but the bank's 1 234,56: each its
    // share, 392,91 x 100,03 / 2626,30 = 14,965… and x 1291,71 / 2626,30 = 193,247….
    double cash = 0;
    for (const auto& [amount, vat] : {std::pair{100.03, 14.97}, std::pair{1291.71, 193.25}}) {
        // Each receipt is filled from the invoice for its part of the total and saved before the
        // next is made, so the payments already stored are there when the following one is worked
        // out.
        auto order = purchase::NewKasOrder(QStringLiteral("KASIN"), settings);
        ASSERT_TRUE(purchase::FillKasInFromMaster(static_cast<purchase::TKasForm&>(*order), QStringLiteral("SCHET"),
                                                  invoice45, amount, settings));
        EXPECT_DOUBLE_EQ(order->Header()->asFloat(QStringLiteral("KI_VAT")), vat);
        ASSERT_TRUE(save(*order)) << messages->texts().join(u'\n').toStdString();
        // The VAT is read back from the stored receipt, not from the form, so the sum is what the
        // import will find: 14.97 + 193.25 = 208.22.
        cash += docValue(QStringLiteral("KASIN"), QStringLiteral("KI_KEY_ID"), order->WrittenKey(), QStringLiteral("KI_VAT"))
                    .toDouble();
    }
    auto import = readFile();
    import->FindStatementDocuments();
    // Both matched payments are written. The callback only refuses repeats, and an empty table has
    // none.
    EXPECT_EQ(import->PostStatementPayments([](const QStringList&) { return false; }).written, 2);
    td1->ReadTransaction().commitRetaining();
    auto bank = td1->NewQuery();
    bank->setSql(QStringLiteral("SELECT V_TOTAL, V_TOTAL_NET, V_VAT, V_NR FROM VYPISKA WHERE V_UNIQSTRING='1001'"));
    bank->open();
    // Fields are read by position below: 0 total, 1 net, 2 VAT, 3 V_NR. The check comes first
    // because an empty result has no row to read.
    ASSERT_FALSE(bank->isEmpty());
    // Its own share would be 184,70, one kopeck more than the invoice holds.
    EXPECT_DOUBLE_EQ(bank->field(2).asFloat(), 184.69);
    // Rounding takes away the binary remainder of the addition. 208.22 + 184.69 gives the
    // invoice's 392.91 to the kopeck.
    EXPECT_DOUBLE_EQ(core::RoundToDigits(cash + bank->field(2).asFloat(), 2), 392.91);
    // The parts must still add up to the payment: with VAT of 184.69 the net and V_NR together
    // have to make 1049.87.
    EXPECT_DOUBLE_EQ(core::RoundToDigits(bank->field(1).asFloat() + bank->field(2).asFloat() + bank->field(3).asFloat(), 2),
                     1234.56);
    // Opened in its editor, the entry keeps that VAT and says it is what the invoice had left.
    auto key = td1->NewQuery();
    key->setSql(QStringLiteral("SELECT V_KEY_ID FROM VYPISKA WHERE V_UNIQSTRING='1001'"));
    key->open();
    purchase::TVypiskaForm editor;
    // The entry is opened by its key, so the form works from what was stored and not from anything
    // the import still holds.
    editor.OpenDocument(nullptr, key->field(0).asInteger(), settings);
    editor.show();
    // Totals are worked out again on purpose. A plain split at 20 % would turn the VAT into
    // 205.76, and the stored 184.69 has to survive the recalculation.
    editor.CalcTotals();
    EXPECT_DOUBLE_EQ(editor.Header()->asFloat(QStringLiteral("V_VAT")), 184.69);
    auto* basis = editor.findChild<QLabel*>(QStringLiteral("VatBasisLabel"));
    ASSERT_TRUE(basis);
    EXPECT_TRUE(basis->isVisible());
    // The label states the sum behind the figure: 392.91 less 208.22, the VAT of the other
    // payments, which come to 100.03 + 1291.71 = 1391.74. The numbers go through FormatFloat so
    // that the expected text uses the same separators as the form.
    EXPECT_EQ(basis->text(), QStringLiteral("ПДВ — залишок ПДВ документа-основи: ") +
                                 core::FormatFloat(QStringLiteral("#,##0.00"), 392.91) + QStringLiteral(" мінус ") +
                                 core::FormatFloat(QStringLiteral("#,##0.00"), cash) +
                                 QStringLiteral(" ПДВ інших оплат на суму ") +
                                 core::FormatFloat(QStringLiteral("#,##0.00"), 1391.74) +
                                 QStringLiteral("; ставка «ПДВ, %» не застосовується"));
    // The payment of the other contract, whose goods have no VAT counted, keeps the rate's split.
    EXPECT_EQ(entries().value(1), QStringLiteral("04.02.2010 Гамма 12000.75 10000.62 2000.12 0.00 Дог. 17 від 12.01.2010 [1002] []"));
}

// Without a unique string nothing proves that two like payments are one, so the decision is left
// to the user: a refusal writes nothing and a yes writes them all again.
TEST_F(StatementTest, WithoutAUniqueStringTheSecondImportAsksAndWritesOnlyWhenTold)
{
    configure(false);
    auto import = readFile();
    import->FindStatementDocuments();
    // An empty callback is enough here, as the table has no entries and so there are no repeats to
    // ask about.
    EXPECT_EQ(import->PostStatementPayments({}).written, 2);

    auto again = readFile();
    again->FindStatementDocuments();
    QStringList shown;
    // The callback receives all repeats at once and answers for all of them. Keeping the list lets
    // the test check what the user would have been shown.
    StatementImport::PostReport r = again->PostStatementPayments([&shown](const QStringList& repeats) {
        shown = repeats;
        return false;
    });
    EXPECT_EQ(r.written, 0);
    ASSERT_EQ(shown.size(), 2);
    // A repeat is described by date, amount, payer and purpose, in that order, which is what the
    // user needs to recognise the payment.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("03.02.2010; ") + core::FormatFloat(QStringLiteral("#,##0.00"), 1234.56) +
                                    QStringLiteral("; ТОВ \"Бета\"; Оплата згідно рах. № 45")))
        << shown[0].toStdString();
    // After a refusal the report lists exactly the payments that were asked about, so the closing
    // message can name them.
    EXPECT_EQ(r.repeatedSkipped, shown);
    EXPECT_EQ(entries().size(), 2);

    // A refusal doesn't use up the import. Posting the same object again with a yes writes both
    // payments, and the table goes from two entries to four.
    r = again->PostStatementPayments([](const QStringList&) { return true; });
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(entries().size(), 4);
}

// Guards the list in the dialog against a file chosen twice. The second read leaves the three rows
// as they are and says so, instead of ending without a word.
TEST_F(StatementTest, TheSameFileReadTwiceInOneDialogAddsNoRows)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("vyp.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(statementFileBytes());
    // Closed by hand because f lives until the end of the test, and bytes still in its buffer
    // would be missing when the dialog reads the path.
    f.close();
    testsupport::MessageRecorder messages;
    purchase::TImportVypiskaForm form;
    form.OpenImport(settings);
    form.ImportFile(path);
    EXPECT_EQ(form.Import()->DataSet().recordCount(), 3);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Прочитано платежів: 3."));
    // The message names the file without its folder, and the row count stays at 3, not 6.
    form.ImportFile(path);
    EXPECT_EQ(form.Import()->DataSet().recordCount(), 3);
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[1], QStringLiteral("Файл «vyp.txt» вже прочитано в цьому вікні: його платежі вже в списку."));
}

TEST_F(StatementTest, TheDialogsThreeStepsTellWhatTheyLeft)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("vyp.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(statementFileBytes());
    f.close();
    // Created before the form, so a message shown while the form opens would also be counted in
    // the list.
    testsupport::MessageRecorder messages;
    // A folder of Windows (an older database's "C:\\") is not there.
    settings.setValue(QStringLiteral("Імпорт В: каталог"), QStringLiteral("C:\\"));
    purchase::TImportVypiskaForm form;
    form.OpenImport(settings);
    QStringList names;
    // The captions are numbered because the steps build on each other: the search needs rows that
    // were read, and the writing needs the documents that were found.
    for (const char* n : {"ImportAction", "FindDocsAction", "WriteVypAction", "HelpVypAction"})
        names << form.FindAction(QString::fromLatin1(n))->text();
    EXPECT_EQ(names, QStringList({QStringLiteral("1: Імпорт виписок"), QStringLiteral("2: Пошук документів"),
                                  QStringLiteral("3: Рознести платежі"), QStringLiteral("Довідка")}));
    // The file dialog cancelled; it started in the user's documents.
    QString startedIn;
    // Stands in for showing a modal window. It notes the folder the file dialog would open in and
    // answers as if the user had cancelled.
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) startedIn = files->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    form.ImportActionExecute();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Repeats the choice expected of the dialog. A machine without a documents folder, such as a
    // bare build host, falls back to the home folder, so the test doesn't depend on the account it
    // runs under.
    EXPECT_EQ(startedIn, QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Відмінено"));
    // Cleared so that the indexes below follow the steps: 0 for the read, 1 for the search, 2 for
    // the writing.
    messages.clear();
    form.ImportFile(path);
    form.FindDocsActionExecute();
    ASSERT_EQ(messages.texts().size(), 2);
    // Only the beginning is compared, as the list of unmatched payments follows. The next check
    // looks for ПП Омега in that part.
    EXPECT_TRUE(messages.texts()[1].startsWith(QStringLiteral("Документи знайдено для 2 з 3 платежів.")))
        << messages.texts()[1].toStdString();
    EXPECT_TRUE(messages.texts()[1].contains(QStringLiteral("ПП Омега")));
    form.WriteVypActionExecute();
    ASSERT_EQ(messages.texts().size(), 3);
    // The count comes first and the payments left without a document start on the next line, so
    // the user learns at the last step too what was not written.
    EXPECT_TRUE(messages.texts()[2].startsWith(QStringLiteral("Записано виписок: 2.\nБез документа"))) << messages.texts()[2].toStdString();
}

// A statement list opened before the import was set up: the import started from it works
// with what the period settings saved since ("Записати" says it saved), and the entries it
// wrote show in the list at once, without "Обновити".
TEST_F(StatementTest, AListOpenedBeforeTheImportWasSetImportsWithWhatWasSavedAndShowsTheEntries)
{
    const QString path = writeFile(QStringLiteral("vyp.txt"), statementFileBytes());
    core::SettingsList menu;
    // Loaded before anything is saved, so this copy lacks the statement slots. The check after it
    // makes sure of that: with the slots already there, the test would pass without proving
    // anything.
    td1->LoadSettings(1, 101, menu, 7);
    ASSERT_TRUE(menu.value(QStringLiteral("Імпорт В: додаток зліва 2")).isEmpty());
    purchase::TListVypiskaForm list;
    list.OpenList(QStringLiteral("Виписки: 1"), QStringLiteral("Виписки"),
                  {QStringLiteral("M_KEY_ID"), QStringLiteral("V_DDATE")}, {QStringLiteral("101"), QStringLiteral("01.01.2000")},
                  {}, {}, menu);
    // Fetches all rows before counting, since the count covers only the rows fetched so far. It
    // doesn't reopen the query, so a later rise shows that the list refreshed itself.
    const auto shown = [&list] {
        list.ListQuery()->fetchAll();
        return list.ListQuery()->fetchedCount();
    };
    ASSERT_EQ(shown(), 0);

    // The statement page of the period settings, filled as the user fills it.
    core::SettingsList wanted;
    // The wanted values go into a list of their own and reach the program only through the
    // settings form. Putting them in menu would hand them to the list directly and skip the saving
    // under test.
    testsupport::StatementSettings(wanted, true);
    TOptionsForm options;
    options.OpenOptions(QStringLiteral("Настройки (період): 1"), QStringLiteral("Настройки (період)"), menu);
    // An ASSERT in a lambda leaves only the lambda. A missing field is therefore reported by name
    // while the test goes on to the next one.
    const auto type = [&options](const QString& name, const QString& text) {
        auto* edit = options.findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setText(text);
    };
    const QString p = QStringLiteral("Імпорт В: ");
    // Each of the ten slots has a text on its left, a text on its right, a length and a target
    // field. The target is chosen by its index in the combo box, and an unset one becomes index 0
    // because toInt gives 0 for an empty string.
    for (int n = 1; n <= 10; ++n) {
        const QString num = QString::number(n);
        type(QStringLiteral("ImportLeft%1Edit").arg(n), wanted.value(p + QStringLiteral("додаток зліва ") + num));
        type(QStringLiteral("ImportRight%1Edit").arg(n), wanted.value(p + QStringLiteral("додаток справа ") + num));
        type(QStringLiteral("ImportLength%1Edit").arg(n), wanted.value(p + QStringLiteral("довжина ") + num));
        auto* target = options.findChild<QComboBox*>(QStringLiteral("ImportField%1CB").arg(n));
        ASSERT_NE(target, nullptr);
        target->setCurrentIndex(wanted.value(p + QStringLiteral("відповідає поле ") + num).toInt());
    }
    type(QStringLiteral("ImportRegionLeftEdit"), wanted.value(p + QStringLiteral("додаток зліва регіону")));
    type(QStringLiteral("ImportRegionRightEdit"), wanted.value(p + QStringLiteral("додаток справа регіону")));
    testsupport::MessageRecorder messages;
    // click() runs the connected handlers before it returns, so the settings are stored and the
    // message recorded by the next line.
    options.findChild<QAbstractButton*>(QStringLiteral("btnSaveVypiska"))->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Настройки «Виписки» записано.")});

    // The list's own import; its dialog's three steps as the user runs them.
    messages.clear();
    int dialogs = 0;
    // Called when the list opens its import dialog. The form was built by the list itself, so the
    // settings it works with are the ones the list gave it, not ones chosen by this test.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<purchase::TImportVypiskaForm*>(&dialog);
        if (!form) {
            // FAIL can't be used here, as it returns without a value. ADD_FAILURE records the
            // window's name, and Rejected closes it.
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        ++dialogs;
        form->ImportFile(path);
        form->FindDocsActionExecute();
        form->WriteVypActionExecute();
        return int(QDialog::Accepted);
    });
    list.UpdateActions();
    TD1::ExecuteAction(list.FindAction(QStringLiteral("ImportVypiskaAction")));
    EXPECT_EQ(dialogs, 1);
    // One message for each step. The read's message is the telling one: with the empty slots of
    // the old copy it couldn't report three payments.
    ASSERT_EQ(messages.texts().size(), 3) << messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Прочитано платежів: 3."))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[2].startsWith(QStringLiteral("Записано виписок: 2."))) << messages.texts()[2].toStdString();
    // Shown at once, the newest first.
    ASSERT_EQ(shown(), 2);
    // Compares with the table itself, so the two rows in the list are two stored entries.
    EXPECT_EQ(entries().size(), 2);
}

// Fixes what counts as an amount. A text that can be read in two ways gives no value at all, so a
// wrong sum is never written in silence.
TEST_F(StatementTest, AmountsKeepTheirSignAndThousandsAndWhatCannotBeReadStaysUnread)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // When both separators appear, the last one is the decimal: "1.234,56" and "1,234.56" both
    // give 1234.56. A thousands group has exactly three digits, so "12 34" and "1 2345" are
    // refused. A minus may stand in front, as the sign U+2212, or behind, as in "12,50-". A
    // currency may stand on either side, but not a second number. Zero is a value and differs from
    // no value.
    const Case cases[] = {
        {"-1 234,56", -1234.56},  {"1 234", 1234.0},        {"12.50 грн", 12.50},       {"1 234,56 грн.", 1234.56},
        {"1.234,56", 1234.56},    {"1,234.56", 1234.56},    {"1.234.567", 1234567.0},   {"+15,00", 15.0},
        {"0,00", 0.0},            {"12,50-", -12.50},       {"UAH 100", 100.0},         {"−7,5", -7.5},
        {"1\u00A0000,01", 1000.01}, {"1'000", 1000.0},       {"", std::nullopt},         {"абв", std::nullopt},
        {"12 34", std::nullopt},  {"1,2,3", std::nullopt},  {"--5", std::nullopt},      {"5,", std::nullopt},
        {"1 2345", std::nullopt}, {"12.50 грн 7", std::nullopt}, {"(15,00)", std::nullopt}, {"-", std::nullopt},
        {"12..5", std::nullopt},  {"9999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = StatementImport::ParseStatementAmount(QString::fromUtf8(c.text));
        // Must be an ASSERT: the lines below read the value, and an unexpected empty one has
        // nothing to read.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value);
        }
    }
    // In the rows: an unread amount is empty and the row says why; it is not written.
    QByteArray bytes = statementFileBytes();
    // A group of two digits before the comma breaks the rule of three. The characters replaced are
    // plain ASCII, so the literal matches the CP1251 bytes directly.
    bytes.replace(QByteArray("1 234,56"), QByteArray("1 23,456"));
    StatementImport import(settings);
    ASSERT_TRUE(import.ReadBytes(bytes, QStringLiteral("f.txt")));
    // Null and not 0, because a zero would look like a payment that was read.
    EXPECT_TRUE(import.DataSet().value(0, StatementImport::ColAmount).isNull());
    EXPECT_EQ(cell(import, 0, StatementImport::ColState), QStringLiteral("суму не прочитано: «1 23,456»"));
    import.FindStatementDocuments();
    const StatementImport::PostReport r = import.PostStatementPayments({});
    // Only Гамма's payment is written. The unread one joins ПП Омега in notMatched, even though
    // its purpose still names invoice 45.
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.notMatched.size(), 2);
}

// A payment dated in a year no document has would give an entry shown in no list: its date is
// not read, the row says why, and no entry of that year is written.
TEST_F(StatementTest, APaymentDatedInAYearNoDocumentHasIsNotRead)
{
    QByteArray bytes = statementFileBytes();
    // Makes sure that the text is there. Without it indexOf would give -1 and the replacement
    // below would not hit the date.
    ASSERT_TRUE(bytes.contains("03.02.2010;"));
    // Replaces ten characters at the first match only, so the semicolon that closes the slot stays
    // and the other dates in the file are untouched.
    bytes.replace(bytes.indexOf("03.02.2010;"), 10, QByteArray("03.02.1800"));
    StatementImport import(settings);
    ASSERT_TRUE(import.ReadBytes(bytes, QStringLiteral("f.txt")));
    // The date is left null, and the state quotes the text from the file together with the years
    // allowed, so the user can find the payment in the statement.
    EXPECT_TRUE(import.DataSet().value(0, StatementImport::ColDate).isNull());
    EXPECT_EQ(cell(import, 0, StatementImport::ColState), QStringLiteral("дата 03.02.1800 поза 1991–2099 роками"));
    import.FindStatementDocuments();
    import.PostStatementPayments({});
    EXPECT_EQ(count(QStringLiteral("VYPISKA"), QStringLiteral("V_DDATE < '1991-01-01'")), 0);
}

// The document key is held as text in the rows. A value that isn't a whole number must be turned
// away before a query is made from it, and the payment then counts as unmatched.
TEST_F(StatementTest, AKeyThatIsNoWholeNumberNeverReachesTheDatabase)
{
    auto import = readFile();
    import->FindStatementDocuments();
    data::MemDataSet& ds = import->DataSet();
    // A row is changed through the current record: move to it, start the edit, set the value,
    // post. Posting row 0 comes before the move to row 1.
    ds.setRecNo(0);
    ds.edit();
    // Begins with the real key of contract 7. A check of the leading digits alone would accept it,
    // and put into a query as it stands it would match every row.
    ds.setValue(StatementImport::ColumnName(StatementImport::ColDocKey), QString::number(contract7) + QStringLiteral(" OR 1=1"));
    ds.post();
    ds.setRecNo(1);
    ds.edit();
    // A number, but not a whole one. Rounding or cutting it would name some other document.
    ds.setValue(StatementImport::ColumnName(StatementImport::ColDocKey), QStringLiteral("17.5"));
    ds.post();
    const StatementImport::PostReport r = import->PostStatementPayments({});
    EXPECT_EQ(r.written, 0);
    // The two altered payments and the one from ПП Омега, which had no document from the start.
    EXPECT_EQ(r.notMatched.size(), 3);
    EXPECT_EQ(count(QStringLiteral("VYPISKA")), 0);
}

// A file that can't be decoded is refused as a whole, with the number of the line to look at.
// Replacing the bad bytes would store payments with spoiled texts.
TEST_F(StatementTest, AFileThatIsNoTextInItsCodePageIsRefusedWithItsLine)
{
    struct Case {
        QByteArray bytes;
        QString message;
    };
    // 0x98 has no character in CP1251: put at the start of line 2.
    QByteArray undecodable = statementFileBytes();
    undecodable.insert(undecodable.indexOf("\r\n") + 2, '\x98');
    QByteArray binary = statementFileBytes();
    binary[binary.indexOf('\n') + 3] = '\0';
    const Case cases[] = {
        {undecodable, QStringLiteral("Файл «f.txt» не прочитано: рядок 2 не є текстом у кодуванні CP1251.")},
        {binary, QStringLiteral("Файл «f.txt» не прочитано: рядок 2 містить двійкові дані, а не текст.")},
    };
    for (const Case& c : cases) {
        StatementImport import(settings);
        try {
            import.ReadBytes(c.bytes, QStringLiteral("f.txt"));
            // Reached only when the read didn't throw. The loop goes on, so the other case is
            // still tried.
            ADD_FAILURE() << "read";
        } catch (const VedError& e) {
            EXPECT_EQ(e.text(), c.message);
        }
        // The exception alone isn't enough: no row from the lines before the bad one may stay in
        // the table.
        EXPECT_EQ(import.DataSet().recordCount(), 0);
    }
    // The settings may name another code page.
    settings.setValue(QStringLiteral("Імпорт В: кодування"), QStringLiteral("KOI8-U"));
    // Built after the code page was set, as the import works from the settings given to it here.
    StatementImport koi(settings);
    // "<ПЛАТІЖ>Платник: Київ;</ПЛАТІЖ>" in KOI8-U.
    const QByteArray koiBytes("\x3c\xf0\xec\xe1\xf4\xb6\xf6\x3e\xf0\xcc\xc1\xd4\xce\xc9\xcb\x3a\x20\xeb\xc9\xa7"
                              "\xd7\x3b\x3c\x2f\xf0\xec\xe1\xf4\xb6\xf6\x3e");
    // The whole text is one line without a break, so the payment is bounded by its marks and not
    // by lines. Decoded as CP1251 the marks would come out as other letters and no payment would
    // be found.
    ASSERT_TRUE(koi.ReadBytes(koiBytes, QStringLiteral("k.txt")));
    ASSERT_EQ(koi.DataSet().recordCount(), 1);
    EXPECT_EQ(cell(koi, 0, StatementImport::ColName), QStringLiteral("Київ"));
}

// Throws many kinds of damage at the reader. Two outcomes are allowed: a refusal that names a line
// and leaves no rows, or rows whose amounts are either finite numbers or explained as unread.
TEST_F(StatementTest, TenThousandDamagedFilesGiveClearMessagesAndWriteNothing)
{
    const QByteArray original = statementFileBytes();
    ASSERT_FALSE(original.isEmpty());
    // The seed is fixed, so a build that fails on a certain file fails on the same one in the next
    // run.
    std::mt19937 random(20100203);
    // Gives a number from 0 to n - 1. n must be above 0, which holds for the sizes below because
    // the original isn't empty and each pass starts from a new copy of it.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    int refused = 0;
    int read = 0;
    for (int i = 0; i < 10000; ++i) {
        QByteArray bytes = original;
        switch (i % 4) {
        case 0:   // bytes overwritten
            // One to eight bytes take any value, so marks, digits and line breaks can be hit, and
            // bytes with no character in the code page can appear.
            for (int k = 1 + pick(8); k > 0; --k) bytes[pick(int(bytes.size()))] = char(pick(256));
            break;
        case 1:   // cut short
            // Keeps between 0 and size - 1 bytes, so at least the last byte is lost and the file
            // may even become empty.
            bytes.truncate(pick(int(bytes.size())));
            break;
        case 2:   // bytes put in
            for (int k = 1 + pick(8); k > 0; --k) bytes.insert(pick(int(bytes.size())), char(pick(256)));
            break;
        default:   // a piece repeated or lost
            // A piece is at most 199 bytes long. It can double a mark or a value, or take away the
            // end of one payment together with the start of the next.
            if (pick(2)) bytes.insert(pick(int(bytes.size())), bytes.mid(pick(int(bytes.size())), pick(200)));
            else bytes.remove(pick(int(bytes.size())), pick(200));
            break;
        }
        StatementImport import(settings);
        try {
            import.ReadBytes(bytes, QStringLiteral("f.txt"));
            ++read;
        } catch (const VedError& e) {
            ++refused;
            // The message must begin with the file and a line number. Another exception type isn't
            // caught here and fails the test.
            ASSERT_TRUE(e.text().startsWith(QStringLiteral("Файл «f.txt» не прочитано: рядок "))) << e.text().toStdString();
            ASSERT_EQ(import.DataSet().recordCount(), 0);
            continue;
        }
        const data::MemDataSet& ds = import.DataSet();
        // A repeated piece can make more payments than the original three, and twice that number
        // is the bound set here.
        ASSERT_LE(ds.recordCount(), 6);
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QVariant amount = ds.value(r, StatementImport::ColAmount);
            // An amount is read or it is empty and the row says why.
            if (amount.isNull()) ASSERT_TRUE(ds.value(r, StatementImport::ColState).toString().contains(QStringLiteral("суму")));
            else ASSERT_TRUE(std::isfinite(amount.toDouble()));
        }
        // The search goes to the database and is slow, so it runs for at most twenty of the files.
        // It shows that damaged numbers and names don't break the queries.
        if (i % 500 == 0) import.FindStatementDocuments();
    }
    // Both outcomes must occur often. If all files were refused, or all read, one half of the
    // checks above would never have run.
    EXPECT_GT(refused, 100);
    EXPECT_GT(read, 100);
    // Nothing was posted, so both tables must be empty: reading and searching alone leave no
    // entries and no links.
    EXPECT_EQ(count(QStringLiteral("VYPISKA")), 0);
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_TABLE='VYPISKA'")), 0);
}

// The rate comes from the master as long as the master is valid on the entry's date. When no rate
// is found the stored one stays, because a 0 would spoil each amount converted with it.
TEST_F(StatementTest, AnEntryUnderAValidInvoiceTakesItsRateAndALapsedOneKeepsTheRateItHas)
{
    // Method 2 places the entry under invoice 45 itself. Payment 2 names no invoice, so only one
    // entry is written.
    configure(true, 2);
    auto import = readFile();
    import->FindStatementDocuments();
    ASSERT_EQ(import->PostStatementPayments({}).written, 1);
    // There is just one entry, so the highest key is its key.
    const int entry = value(QStringLiteral("SELECT MAX(V_KEY_ID) FROM VYPISKA")).toInt();
    testsupport::MessageRecorder messages;
    {
        // Opened for the first time, the entry takes the rate of invoice 45 (valid to 10.02).
        purchase::TVypiskaForm form;
        form.OpenDocument(nullptr, entry, settings);
        form.show();
        EXPECT_DOUBLE_EQ(form.Header()->asFloat(QStringLiteral("V_KURS")), 27.5);
        EXPECT_EQ(form.Header()->asString(QStringLiteral("V_KURS_TEXT")), QStringLiteral("Курс з рах.45 від 01.02.2010"));
        // A date after the invoice lapsed finds no rate: the one there stays.
        form.Header()->edit();
        // 1 March is past the invoice's last day, 10 February. The rate is checked after the
        // change of date and again after the action is run by hand, as either could look for a new
        // one.
        form.Header()->setValue(QStringLiteral("V_DDATE"), QDateTime(QDate(2010, 3, 1), QTime(0, 0)));
        EXPECT_DOUBLE_EQ(form.Header()->asFloat(QStringLiteral("V_KURS")), 27.5);
        form.GetKursAction()->trigger();
        EXPECT_DOUBLE_EQ(form.Header()->asFloat(QStringLiteral("V_KURS")), 27.5);
        EXPECT_EQ(form.Header()->asString(QStringLiteral("V_KURS_TEXT")), QStringLiteral("Курс з рах.45 від 01.02.2010"));
        // The import leaves the number to the user.
        form.Header()->setValue(QStringLiteral("V_NUMBER"), QStringLiteral("В-1"));
        // The saved state is the basis of the second half: a rate of 27.5 together with a date on
        // which the invoice no longer holds.
        ASSERT_TRUE(form.SaveDocument()) << messages.texts().join(QStringLiteral("\n")).toStdString();
        form.hide();
    }
    // The list's rate update: neither a lapsed invoice nor no master writes 0.
    exec(QStringLiteral("INSERT INTO VYPISKA (V_KEY_ID, V_MF_ID, V_F_ID, V_DDATE, V_TOTAL, V_KURS, V_KURS_TEXT, "
                        "V_IS_DELETED) VALUES (9001, 101, %1, '2010-02-05', 10, 26.1, 'Поточний на 05.02.2010', 0)")
             .arg(beta));
    // False means that no rate was found and nothing was written. The first entry has a lapsed
    // master and entry 9001 has no link to any master.
    EXPECT_FALSE(purchase::RecalcEntryRate(entry, settings));
    EXPECT_FALSE(purchase::RecalcEntryRate(9001, settings));
    td1->ReadTransaction().commitRetaining();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT V_KURS FROM VYPISKA WHERE V_KEY_ID=:P1"), {entry}).toDouble(), 27.5);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT V_KURS FROM VYPISKA WHERE V_KEY_ID=9001")).toDouble(), 26.1);
    // Back on a date the invoice holds, the update takes its rate again.
    exec(QStringLiteral("UPDATE VYPISKA SET V_DDATE='2010-02-09', V_KURS=1 WHERE V_KEY_ID=%1").arg(entry));
    // The rate was set to 1 just before, so finding 27.5 afterwards proves that the update wrote
    // it. 9 February is within the invoice's time.
    EXPECT_TRUE(purchase::RecalcEntryRate(entry, settings));
    td1->ReadTransaction().commitRetaining();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT V_KURS FROM VYPISKA WHERE V_KEY_ID=:P1"), {entry}).toDouble(), 27.5);
}

// Checks the list as opened from an invoice. Entries come from the import or from another
// document, so the list offers neither a new one nor a copy.
TEST_F(StatementTest, TheListShowsTheEntriesOfAnInvoiceAndHasNoNewOrCopy)
{
    auto import = readFile();
    import->FindStatementDocuments();
    ASSERT_EQ(import->PostStatementPayments({}).written, 2);
    purchase::TListVypiskaForm list;
    // Filters by the invoice's key. The entry's text names contract 7, but it is also linked to
    // the invoice, so it has to be found this way too.
    list.OpenList(QStringLiteral("Рахунок: 1"), QStringLiteral("Виписки"), {QStringLiteral("S_KEY_ID")},
                  {QString::number(invoice45)}, {}, {}, settings);
    db::Query* q = list.ListQuery();
    q->fetchAll();
    // One row out of the two entries written: Гамма's payment is linked to contract 17 only.
    ASSERT_EQ(q->fetchedCount(), 1);
    EXPECT_EQ(q->field(QStringLiteral("V_ORDER_TEXT")).asString(), QStringLiteral("Дог. 7 від 10.01.2010"));
    EXPECT_EQ(list.FindAction(QStringLiteral("NewVypiskaAction")), nullptr);
    EXPECT_EQ(list.FindAction(QStringLiteral("CopyVypiskaAction")), nullptr);
    struct A {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // An empty shortcut in the table means that the action must have none.
    for (const A& a : {A{"EditVypiskaAction", "Редагувати виписку", "Ctrl+O"}, A{"DeleteVypiskaAction", "Стерти виписку", "Ctrl+Del"},
                       A{"PrintVypiskaAction", "Друк виписки", "Ctrl+P"}, A{"ImportVypiskaAction", "Імпорт виписок", "Ctrl+L"},
                       A{"UpdateKursAction", "Обновити курс", ""}}) {
        QAction* action = list.FindAction(QString::fromLatin1(a.name));
        ASSERT_NE(action, nullptr) << a.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(a.caption));
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(a.shortcut));
    }
    // The enabled state is worked out from the current row and rights, so it is refreshed before
    // it is read.
    list.UpdateActions();
    EXPECT_TRUE(list.FindAction(QStringLiteral("UpdateKursAction"))->isEnabled());
    EXPECT_TRUE(list.FindAction(QStringLiteral("ImportVypiskaAction"))->isEnabled());
}

// Every title of the statement list shows whole, «Відповідальний К» among them, in either
// kind of table and sorted by it, with the entries in it.
TEST_F(StatementTest, EveryTitleOfTheListShowsWhole)
{
    auto import = readFile();
    import->FindStatementDocuments();
    ASSERT_EQ(import->PostStatementPayments({}).written, 2);
    // The kind of table is read from the settings when the list opens, so it is set before each
    // list is built.
    for (const QString& kind : {QStringLiteral("0"), QStringLiteral("1")}) {
        SCOPED_TRACE(kind.toStdString());
        settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), kind);
        purchase::TListVypiskaForm list;
        list.OpenList(QStringLiteral("Виписки: 1"), QStringLiteral("Виписки"),
                      {QStringLiteral("M_KEY_ID"), QStringLiteral("V_DDATE")},
                      {QStringLiteral("101"), QStringLiteral("01.01.2000")}, {}, {}, settings);
        list.resize(1000, 600);
        // Widths are settled only when the window is shown and its events have run. Measured
        // earlier, the sections would still have their starting sizes.
        list.show();
        QApplication::processEvents();
        TDocListGridForm* panel = list.Panel();
        ASSERT_NE(panel, nullptr);
        QTableView* view = panel->Grid();
        QHeaderView* header = view->horizontalHeader();
        QueryListModel* model = panel->Model();
        // Rows must be present, as columns fitted to their content can come out narrower or wider
        // than with an empty list.
        ASSERT_GT(model->rowCount(), 0);
        const int responsible = model->columnOfField(QStringLiteral("U_SNAME"));
        ASSERT_GE(responsible, 0);
        EXPECT_EQ(model->headerData(responsible, Qt::Horizontal).toString(), QStringLiteral("Відповідальний К"));
        // The style leaves a margin on both sides of a title, and that space isn't available to
        // the text.
        const int titleRoom = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Measures a title in the font it is drawn with, bold when the model says so, as bold text
        // is wider. A title of several lines needs room for its longest line, so each line is
        // measured by itself.
        const auto whole = [&](int c) {
            QFont font = header->font();
            font.setBold(model->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
            for (const QString& line : model->headerData(c, Qt::Horizontal).toString().split(u'\n'))
                EXPECT_LE(QFontMetrics(font).horizontalAdvance(line) + titleRoom, header->sectionSize(c))
                    << line.toStdString();
        };
        for (int c = 0; c < model->columnCount(); ++c) whole(c);
        // Sorting changes how the title of that column is drawn, so its width is checked a second
        // time once the events have run.
        panel->SortByColumn(responsible, false);
        QApplication::processEvents();
        whole(responsible);
    }
}

// Runs the way from the sales lists to a statement entry: choose the sum, fill the editor from the
// invoice, save, and find the link and the rate in the database.
TEST_F(StatementTest, TheSalesListsStatementActionsHaveTheirBuilderAndTheEntryTakesTheInvoice)
{
    for (const char* master : {"DOG", "SCHET", "RASHOD"})
        EXPECT_TRUE(sales::HasSubordinateBuilder(QString::fromLatin1(master), QStringLiteral("VYPISKA"))) << master;
    EXPECT_TRUE(framework::HasEditor(QStringLiteral("TVypiskaForm")));
    settings.setValue(QStringLiteral("Настройки: документи на основі рахунків"), QStringLiteral("-1"));
    int written = 0;
    // Two windows can come up and they are told apart by type. The sum dialog is answered with the
    // whole total, and anything else is a failure.
    core::setModalRunner([&written, this](QDialog& dialog) {
        if (auto* editor = qobject_cast<purchase::TVypiskaForm*>(&dialog)) {
            editor->show();
            // Total, payer and basis text come from the invoice and are checked before the test
            // changes anything in the form.
            EXPECT_DOUBLE_EQ(editor->Header()->asFloat(QStringLiteral("V_TOTAL")), 1234.56);
            EXPECT_EQ(editor->Header()->asInteger(QStringLiteral("V_F_ID")), beta);
            EXPECT_EQ(editor->Header()->asString(QStringLiteral("V_ORDER_TEXT")), QStringLiteral("Рах. 45 від 01.02.2010"));
            editor->Header()->edit();
            // 5 February lies within the invoice's time, so its rate still applies on this date.
            editor->Header()->setValue(QStringLiteral("V_DDATE"), QDateTime(QDate(2010, 2, 5), QTime(0, 0)));
            // A number is given only when the form hasn't supplied one.
            if (editor->Header()->asString(QStringLiteral("V_NUMBER")).isEmpty())
                editor->Header()->setValue(QStringLiteral("V_NUMBER"), QStringLiteral("В-1"));
            editor->SaveBtnClick();
            written = editor->WrittenKey();
            editor->hide();
            // Returns the form's own result, so the caller sees what the save button left and not
            // an assumed success.
            return editor->result();
        }
        if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) return chooseWholeSum(*sum);
        ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    sales::BuildSubordinate(QStringLiteral("SCHET"), QStringLiteral("VYPISKA"), nullptr, invoice45, settings);
    // written is set only after the editor was reached and saved. Left at 0, it means that the
    // editor never came up or the save failed.
    ASSERT_GT(written, 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT V_KURS FROM VYPISKA WHERE V_KEY_ID=:P1"), {written}).toDouble(), 27.5);
    // Only the invoice is linked. An imported entry whose contract was found through its invoice
    // has two links, this one has one.
    EXPECT_EQ(links(), QStringList({QStringLiteral("SCHET 45")}));
}

// A statement entry made from a waybill names it as the tax invoice made from one does:
// "Вид.накл. ", the number, " від " and the date; the invoice alone writes "Вид. накл. ".
TEST_F(StatementTest, AnEntryMadeFromAWaybillNamesItsWaybill)
{
    // Takes the next free key, beyond the block kept for the seeded documents.
    const int waybill = ++nextKey;
    td1->RunWrite([&] {
        // Names and values are two lists matched by position, twelve of each. A column added to
        // one needs its value at the same place in the other.
        td1->InsertRecord(QStringLiteral("RASHOD"),
                          {QStringLiteral("R_KEY_ID"), QStringLiteral("R_MF_ID"), QStringLiteral("R_MF_ACC_ID"),
                           QStringLiteral("R_F_ID"), QStringLiteral("R_NUMBER"), QStringLiteral("R_DDATE"),
                           QStringLiteral("R_TOTAL"), QStringLiteral("R_VAT_VAL"), QStringLiteral("R_NR_VAL"),
                           QStringLiteral("R_VAT_RATE"), QStringLiteral("R_IS_DELETED"), QStringLiteral("R_IS_TEMPLATE")},
                          {waybill, 101, account, beta, QStringLiteral("В-12"), QDateTime(QDate(2010, 2, 3), QTime(0, 0)),
                           600.0, 20, 0, QStringLiteral("+"), 0, 0},
                          false);
    });
    td1->ReadTransaction().commitRetaining();
    settings.setValue(QStringLiteral("Настройки: документи на основі видаткових"), QStringLiteral("-1"));
    QString text;
    core::setModalRunner([&text](QDialog& dialog) {
        if (auto* editor = qobject_cast<purchase::TVypiskaForm*>(&dialog)) {
            text = editor->Header()->asString(QStringLiteral("V_ORDER_TEXT"));
            // The text is all this test needs, so the editor is rejected and no entry is stored.
            return int(QDialog::Rejected);
        }
        if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) return chooseWholeSum(*sum);
        ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    sales::BuildSubordinate(QStringLiteral("RASHOD"), QStringLiteral("VYPISKA"), nullptr, waybill, settings);
    EXPECT_EQ(text, QStringLiteral("Вид.накл. В-12 від 03.02.2010"));
}

// Banks give out statements for overlapping periods, so the same payment arrives in different
// files. It must become one entry whether the files are read in one dialog or over several
// imports.
TEST_F(StatementTest, OverlappingStatementFilesGiveEachPaymentOneEntry)
{
    const QString text = fileText();
    // The day's file: the header and the first payment of the week's.
    const QString day = text.left(text.indexOf(QStringLiteral("</ПЛАТІЖ>")) + 9) + QStringLiteral("\r\n");
    // The week's file again with one byte of its header changed.
    QString changed = text;
    // Payments 1 and 2 keep their texts while the file as a whole is a different one, so only a
    // comparison payment by payment can find the repeats.
    changed.replace(QStringLiteral("05.02.2010"), QStringLiteral("06.02.2010"));
    struct Case {
        const char* name;
        bool uniqueSlot;
        QByteArray first, second;
        int skipped;
    };
    // The last number is how many payments of the second file were already in the first: one when
    // the first holds a single day, two when both hold the whole week.
    const Case cases[] = {
        {"day and week, unique string", true, cp1251(day), statementFileBytes(), 1},
        {"day and week, no unique string", false, cp1251(day), statementFileBytes(), 1},
        {"a byte changed, unique string", true, statementFileBytes(), cp1251(changed), 2},
        {"a byte changed, no unique string", false, statementFileBytes(), cp1251(changed), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries of the previous case would be taken for repeats, so each case starts with an
        // empty table.
        exec(QStringLiteral("DELETE FROM VYPISKA"));
        configure(c.uniqueSlot);
        // A braced list is evaluated from left to right, so a.txt is written and imported before
        // b.txt.
        const QStringList shown = importThroughDialog({writeFile(QStringLiteral("a.txt"), c.first),
                                                       writeFile(QStringLiteral("b.txt"), c.second)});
        // Payments 1 and 2 once each, under their contracts.
        const QStringList written = entries();
        // Must stop the test on a wrong count, since the lines below read both elements.
        ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(written[0].startsWith(QStringLiteral("03.02.2010 Бета 1234.56"))) << written[0].toStdString();
        EXPECT_TRUE(written[1].startsWith(QStringLiteral("04.02.2010 Гамма 12000.75"))) << written[1].toStdString();
        // The end message counts the payments already there.
        ASSERT_FALSE(shown.isEmpty());
        // The heading tells the user by what the repeat was recognised: the unique string, or the
        // same date, amount, payer and text.
        const QString heading = c.uniqueSlot ? QStringLiteral("Вже є у виписках (та сама унікальна строка), не записано: %1.")
                                             : QStringLiteral("Вже є у виписках (та сама дата, сума, платник і текст), "
                                                              "не записано: %1.");
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Записано виписок: 2.\n") + heading.arg(c.skipped)))
            << shown.last().toStdString();
        // With unique strings no question is asked, so there is no answer of yes to try.
        if (c.uniqueSlot) continue;
        // Told to write the repeats again, the user gets each payment once more, not once per file.
        testsupport::MessageRecorder yes;
        // Answers the question about the repeats with yes. The files written at the start of the
        // case are read again in a new dialog.
        yes.answer(core::mrYes);
        purchase::TImportVypiskaForm again;
        again.OpenImport(settings);
        again.ImportFile(files.filePath(QStringLiteral("a.txt")));
        again.ImportFile(files.filePath(QStringLiteral("b.txt")));
        again.FindDocsActionExecute();
        again.WriteVypActionExecute();
        // Two entries plus payments 1 and 2 once more. Counted once per file it would be five for
        // the day and the week, and six for the two weekly files.
        EXPECT_EQ(entries().size(), 4);
    }
}

// Two connections write the same statement at overlapping times. A check made only before the
// writing would let both write both payments, so the outcome here needs a check that also sees the
// other user's entries.
TEST_F(StatementTest, TwoUsersImportingTheSameStatementAtOnceWriteEachPaymentOnce)
{
    for (const bool uniqueSlot : {true, false}) {
        SCOPED_TRACE(uniqueSlot ? "unique string" : "no unique string");
        exec(QStringLiteral("DELETE FROM VYPISKA"));
        configure(uniqueSlot);
        // A second connection to the same database file stands for the other user.
        TD1 other;
        db::ConnectParams p;
        p.database = dbPath;
        other.OpenConnection(p);
        const testsupport::TwoImports r = testsupport::ImportWhileAnotherUserImports(*td1, other, settings);
        const QStringList written = entries();
        EXPECT_EQ(written.size(), 2) << written.join(QLatin1Char('\n')).toStdString();
        // Each side writes one payment, and together they make the two entries counted above.
        EXPECT_EQ(r.mine.written, 1);
        EXPECT_EQ(r.theirs.written, 1);
        // Each tells the payment the other wrote.
        const QStringList& mineSkipped = uniqueSlot ? r.mine.known : r.mine.equal;
        ASSERT_EQ(mineSkipped.size(), 1);
        EXPECT_TRUE(mineSkipped[0].contains(QStringLiteral("ФОП Гамма"))) << mineSkipped[0].toStdString();
        const QStringList& theirsSkipped = uniqueSlot ? r.theirs.known : r.theirs.repeatedSkipped;
        ASSERT_EQ(theirsSkipped.size(), 1);
        EXPECT_TRUE(theirsSkipped[0].contains(QStringLiteral("ТОВ \"Бета\""))) << theirsSkipped[0].toStdString();
    }
}

// The same rule between separate programs, which share no memory. Only the database can keep them
// from writing a payment twice.
TEST_F(StatementTest, FourProgramsWritingOneStatementAtOnceWriteEachPaymentOnce)
{
    for (const bool uniqueSlot : {true, false}) {
        SCOPED_TRACE(uniqueSlot ? "unique string" : "no unique string");
        exec(QStringLiteral("DELETE FROM VYPISKA"));
        // Four programs and a statement of twenty payments. The sum of what they report must be
        // 20, not 80.
        const testsupport::ProgramsImport r = testsupport::ImportAtOnceInPrograms(dbPath, uniqueSlot, 4, 20);
        EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(r.written, 20);
        td1->ReadTransaction().commitRetaining();
        EXPECT_EQ(count(QStringLiteral("VYPISKA")), 20);
        // The count alone could hide one payment written twice and another lost. Twenty different
        // totals rule that out.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT V_TOTAL) FROM VYPISKA")).toInt(), 20);
    }
}

// Each kind of loss must be reported with the line it happened on. A payment left out is counted
// apart from a value left out, where the payment itself stays in the list.
TEST_F(StatementTest, EveryPaymentSkippedAndEveryValueNotReadIsToldWithItsLine)
{
    const QString text = fileText();
    const QString p = QStringLiteral("Імпорт В: ");
    // setting and value replace one setting for the case and stay empty where the file alone is
    // the cause. read is the number of payments that must still arrive.
    struct Case {
        const char* name;
        QString file;
        QString setting, value;
        int read;
        QStringList told;   // parts of the message, in order
    };
    QString longRegion = text;
    // 480 more characters push the second payment over the 499 allowed for a region. The other two
    // are untouched and still read.
    longRegion.replace(QStringLiteral("без ПДВ"), QStringLiteral("без ПДВ ") + QString(480, QLatin1Char('x')));
    QString unclosedRegion = text;
    // Takes the closing mark and its line break off the end of the file, which leaves the last
    // payment open.
    unclosedRegion.chop(QStringLiteral("</ПЛАТІЖ>\r\n").size());
    QString unclosedValue = text;
    // Only the semicolon is removed. The purpose then has no end and is left out, while its
    // payment is still counted among the three.
    unclosedValue.replace(QStringLiteral("01.02.2010;"), QStringLiteral("01.02.2010"));
    QString noAmount = text;
    noAmount.replace(QStringLiteral("Сума: 12 000,75 грн;\r\n"), QString());
    // A length setting allows one character less than its number: 30 lets 29 through, so purposes
    // of 37 to 39 characters are reported. An unread purpose keeps its payment, but a missing
    // value that the settings name as required drops the payment, so the last case reads two.
    const Case cases[] = {
        {"a payment longer than its region", longRegion, {}, {}, 2,
         {QStringLiteral("Прочитано платежів: 2.\nПропущено платежів: 1:\n  рядок 11: платіж має "),
          QStringLiteral(" символів, а «Імпорт В: довжина регіону» дозволяє до 499; пропущено")}},
        {"purposes longer than their slot", text, p + QStringLiteral("довжина 7"), QStringLiteral("30"), 3,
         {QStringLiteral("Прочитано платежів: 3.\nНе прочитано значень: 3:\n"
                         "  рядок 9: «Платіжка: Призначення» має 38 символів, а «Імпорт В: довжина 7» дозволяє до 29; "
                         "не прочитано\n"
                         "  рядок 18: «Платіжка: Призначення» має 37 символів"),
          QStringLiteral("  рядок 27: «Платіжка: Призначення» має 39 символів")}},
        {"a payment without its end", unclosedRegion, {}, {}, 2,
         {QStringLiteral("Прочитано платежів: 2.\nПропущено платежів: 1:\n"
                         "  рядок 20: після «<ПЛАТІЖ>» немає «</ПЛАТІЖ>»; пропущено")}},
        {"a value without its end", unclosedValue, {}, {}, 3,
         {QStringLiteral("Прочитано платежів: 3.\nНе прочитано значень: 1:\n"
                         "  рядок 9: «Платіжка: Призначення»: після «Призначення: » немає «;»; не прочитано")}},
        {"a payment without the required value", noAmount, p + QStringLiteral("ключове поле"), QStringLiteral("5"), 2,
         {QStringLiteral("Прочитано платежів: 2.\nПропущено платежів: 1:\n"
                         "  рядок 12: немає «Платіжка: Сума» («Імпорт В: ключове поле»); пропущено")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites the slots before each case, so the short length of one case isn't carried into
        // the next.
        configure(true);
        if (!c.setting.isEmpty()) settings.setValue(c.setting, c.value);
        testsupport::MessageRecorder messages;
        purchase::TImportVypiskaForm form;
        form.OpenImport(settings);
        form.ImportFile(writeFile(QStringLiteral("f%1.txt").arg(++n), cp1251(c.file)));
        EXPECT_EQ(form.Import()->DataSet().recordCount(), c.read);
        ASSERT_EQ(messages.texts().size(), 1);
        const QString shown = messages.texts()[0];
        // The search for a part starts where the one before it ended, so the parts have to appear
        // in the order given. After a miss the position stays, and the remaining parts are still
        // looked for.
        qsizetype at = 0;
        for (const QString& part : c.told) {
            const qsizetype found = shown.indexOf(part, at);
            EXPECT_GE(found, 0) << "«" << part.toStdString() << "» in:\n" << shown.toStdString();
            if (found >= 0) at = found + part.size();
        }
    }
}

// A UTF-8 file can pass as CP1251 with each letter turned into two wrong ones. The encoding must
// be recognised from the text, with or without a byte order mark, and the user is told which one
// was used.
TEST_F(StatementTest, AUtf8FileIsReadAsUtf8NeverStoredGarbled)
{
    const QString text = fileText();
    // Without the header no byte of the UTF-8 text is missing from CP1251.
    const QString payments = text.mid(text.indexOf(QStringLiteral("<ПЛАТІЖ>")));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"payments only", payments.toUtf8()},
        {"with its header", text.toUtf8()},
        {"with a byte order mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM VYPISKA"));
        const QStringList shown = importThroughDialog({writeFile(QStringLiteral("utf8.txt"), c.bytes)});
        ASSERT_FALSE(shown.isEmpty());
        // The second line of the message names the encoding, as it differs from the one in the
        // settings.
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Прочитано платежів: 3.\nФайл прочитано в кодуванні UTF-8"))) << shown[0].toStdString();
        td1->ReadTransaction().commitRetaining();
        // Takes the first row, which is payment 1: the payer's name, a line break and the purpose.
        // The stored text is compared, because garbling would show there and not in the counts.
        EXPECT_EQ(value(QStringLiteral("SELECT V_NOTES FROM VYPISKA ORDER BY V_KEY_ID")).toString(),
                  QStringLiteral("ТОВ \"Бета\"\r\nОплата згідно рах. № 45 від 01.02.2010"));
        EXPECT_EQ(entries().size(), 2);
    }
}

TEST_F(StatementTest, AFileAsLargeAsAllowedAndDamagedIsReadToItsEndAndTellsWhatItSkipped)
{
    // Every line opens the amount's slot and none closes it, up to the size a statement may
    // have: each payment's search for the slot's end once ran over the whole rest of the file.
    settings.setValue(QStringLiteral("Імпорт В: додаток зліва регіону"), QString());
    settings.setValue(QStringLiteral("Імпорт В: додаток справа регіону"), QString());
    const QByteArray line = cp1251(QStringLiteral("Сума: 1\r\n"));
    // A line takes 9 bytes in CP1251, so 20971520 / 9 gives 2330168 lines. Rounding down keeps the
    // file 8 bytes below the limit and not above it.
    const int lines = int((20 * 1024 * 1024) / line.size());
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * line.size());
    for (int i = 0; i < lines; ++i) bytes += line;
    StatementImport import(settings);
    // True means that the file was read to its end, even though none of its lines gave a payment.
    ASSERT_TRUE(import.ReadBytes(bytes, QStringLiteral("big.txt")));
    EXPECT_EQ(import.DataSet().recordCount(), 0);
    const StatementImport::ReadReport& report = import.LastRead();
    // The counters cover every line, while the list of notes stops at kListedNotes. The last note
    // therefore names the line of that number, as there is one note for each line.
    EXPECT_EQ(report.skippedCount, lines);
    EXPECT_EQ(report.cutCount, lines);
    ASSERT_FALSE(report.cut.isEmpty());
    EXPECT_EQ(report.cut.last(), QStringLiteral("рядок %1: «Платіжка: Сума»: після «Сума: » немає «;»; не прочитано")
                                     .arg(StatementImport::kListedNotes));
}

// A progress that stops the work at the first step of a stage.
class StoppingProgress : public core::ProgressSink {
public:
    explicit StoppingProgress(QString stage) : m_stage(std::move(stage)) {}
    void begin(const QString& text, int) override { stages << text; }
    // Once set, the stop stays set in later stages. It reads the last stage noted, so a step
    // before the first begin isn't allowed.
    void step(int) override { m_stop = m_stop || stages.last().startsWith(m_stage); }
    bool canceled() const override { return m_stop; }
    QStringList stages;

private:
    QString m_stage;
    bool m_stop = false;
};

// The payments of a file are added all together or not at all. A cancel during the last stage,
// when rows are already being added, must take them out again and leave earlier files alone.
TEST_F(StatementTest, AReadCancelledAtAnyStageAddsNothingAndTheFileCanBeReadAgain)
{
    // Two thousand payments, each with a unique string of its own.
    const QString text = fileText();
    const qsizetype from = text.indexOf(QStringLiteral("<ПЛАТІЖ>"));
    // 9 characters of the end mark and 2 of the line break, so the copies can be joined without a
    // gap.
    const QString payment = text.mid(from, text.indexOf(QStringLiteral("</ПЛАТІЖ>")) + 11 - from);
    QString many;
    // The numbers run from 20000 to 21999, so no two payments share a unique string and none
    // repeats one from the small file.
    for (int i = 0; i < 2000; ++i) many += QString(payment).replace(QStringLiteral("1001;"), QStringLiteral("%1;").arg(20000 + i));
    const QString big = writeFile(QStringLiteral("big.txt"), cp1251(many));
    const QString small = writeFile(QStringLiteral("small.txt"), statementFileBytes());
    for (const char* stage : {"Читання файлу «big.txt»", "Розбір платежів", "Додавання платежів"}) {
        SCOPED_TRACE(stage);
        testsupport::MessageRecorder messages;
        purchase::TImportVypiskaForm form;
        form.OpenImport(settings);
        // Read without the stopping progress. Its three rows must outlast the cancelled read that
        // follows.
        form.ImportFile(small);
        StoppingProgress progress(QString::fromUtf8(stage));
        form.SetProgress(&progress);
        form.ImportFile(big);
        // Proves that the read got as far as the stage in question, so the cancel didn't simply
        // happen earlier.
        EXPECT_TRUE(progress.stages.contains(QString::fromUtf8(stage))) << progress.stages.join(u'|').toStdString();
        EXPECT_EQ(form.Import()->DataSet().recordCount(), 3);
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_EQ(messages.texts()[1], QStringLiteral("Читання файлу «big.txt» відмінено: його платежі не додано."));
        // Not taken for read: read again to its end, it gives all its payments.
        form.SetProgress(nullptr);
        // A plain sink takes the reports and never cancels, so the second read runs to the end
        // without a progress window.
        core::ProgressSink silent;
        form.SetProgress(&silent);
        form.ImportFile(big);
        // 3 from the small file and 2000 from the large one.
        EXPECT_EQ(form.Import()->DataSet().recordCount(), 2003);
        ASSERT_EQ(messages.texts().size(), 3);
        EXPECT_EQ(messages.texts()[2], QStringLiteral("Прочитано платежів: 2000."));
    }
}

// Uses the real progress window, where the cancel arrives as a click. That works only if the
// reader lets events through while it runs.
TEST_F(StatementTest, TheProgressWindowsCancelStopsTheRead)
{
    const QString path = writeFile(QStringLiteral("vyp.txt"), statementFileBytes());
    testsupport::MessageRecorder messages;
    purchase::TImportVypiskaForm form;
    form.OpenImport(settings);
    // The user presses "Відмінити" as soon as the progress window takes events.
    QString pressed;
    // A timer of 0 fires at the first handling of events after this point, which happens inside
    // ImportFile. Without the window or its button it returns with pressed empty, and the check
    // below fails instead of a null pointer being used.
    QTimer::singleShot(0, &form, [&form, &pressed] {
        auto* window = form.findChild<QProgressDialog*>(QStringLiteral("ProgressDialog"));
        auto* button = window ? window->findChild<QPushButton*>() : nullptr;
        if (!button) return;
        pressed = button->text();
        button->click();
    });
    form.ImportFile(path);
    EXPECT_EQ(pressed, QStringLiteral("Відмінити"));
    // Even a file of three payments must handle events before its rows are added, or the click
    // would come too late.
    EXPECT_EQ(form.Import()->DataSet().recordCount(), 0);
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("Читання файлу «vyp.txt» відмінено: його платежі не додано.")}));
}

TEST_F(StatementTest, NoProgressWindowStandsOverTheMessageThatEndsTheRead)
{
    const QString path = writeFile(QStringLiteral("vyp.txt"), statementFileBytes());
    purchase::TImportVypiskaForm form;
    form.OpenImport(settings);
    form.show();
    // The user reads the closing message for a while: longer than the progress window
    // waits before it shows itself.
    QStringList texts;
    bool progressShown = false;
    // Called in place of the message window, at the moment the message would be on screen. It
    // returns only after the wait, just as a user would keep it open.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        texts << r.text;
        QElapsedTimer reading;
        // Events are handled for a second and a half, so a timer still running in the progress
        // window gets its chance to show the window.
        reading.start();
        while (reading.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Looks at all progress windows of the form after the wait. One may still exist, but it
        // must not be visible.
        for (const QProgressDialog* window : form.findChildren<QProgressDialog*>())
            progressShown = progressShown || window->isVisible();
        return int(core::mrOk);
    });
    form.ImportFile(path);
    // The answerer holds references to local variables, so it is removed as soon as the read has
    // returned.
    core::setMessageAnswerer({});
    EXPECT_EQ(texts, QStringList({QStringLiteral("Прочитано платежів: 3.")}));
    EXPECT_FALSE(progressShown) << "the finished read's progress window came up over its message";
}

} // namespace
