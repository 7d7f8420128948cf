// The recycle bin: each row of a selection decided by its own flag, a purge taking every
// row that hangs on the record in one transaction, keys only as checked integer lists,
// counterparties refused while documents name them, and the bin window.
#include "BinFixture.h"

#include "core/session/ModalRun.h"
#include "framework/bin/DocDeletedForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>

using testsupport::findAction;

namespace {

// Compared with the recorded message character by character, so the wording and the \r\n in the
// middle are part of what the tests hold fixed.
const QString kBinQuestion = QStringLiteral("Стерти вибрані записи?\r\nВони будуть переміщені до архіву видалених документів.");
// The line break here is a space and then \n\r, not the \r\n of the question above. The comparison
// is exact, so tidying this literal alone makes the purge tests fail.
const QString kPurgeQuestion = QStringLiteral("Відновлення буде неможливе! \n\rСтерти вибрані записи?");

// Shared ground for the tests of deleting. The flag decides what a delete does: -1 means the row
// is in the bin and the next delete erases it, while 0 and NULL both mean live and the delete only
// sets -1.
class RecycleBinTest : public testsupport::FrameworkSessionTest {
protected:
    // Hands back the raw QVariant because toInt() turns NULL into 0. A test that cares about the
    // difference between an empty flag and a zero one has to ask isNull().
    QVariant flagOf(int invoice)
    {
        return value(QStringLiteral("SELECT S_IS_DELETED FROM SCHET WHERE S_KEY_ID=:P1"), {invoice});
    }
    // Looks at the row alone and not at its flag, so an invoice lying in the bin still exists
    // here. False means that it was really erased.
    bool exists(int invoice) { return count(QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID=%1").arg(invoice)) == 1; }

    // Every kind of row that hangs on invoice key, and on a second invoice that must keep its own.
    void hangRowsOn(int key)
    {
        // The keys 900, 901 and 55 used below are given no rows of their own. The dependent rows
        // find their invoice by a table name and a key together, so a purge has to match both.
        insert(QStringLiteral("DOC_TOVAR"),
               {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_SNAME")},
               {QStringLiteral("SCHET"), key, QStringLiteral("Папір")});
        insert(QStringLiteral("TBL_GRP"),
               {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
               {QStringLiteral("SCHET"), key, 55});
        // Files of one invoice can stand under two owner names. Both are inserted so that a purge
        // that clears only the SCHET ones leaves a row behind and is noticed.
        for (const char* owner : {"SCHET", "SCHETZAKAZ"})
            insert(QStringLiteral("TBL_FILES"),
                   {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_FILENAME")},
                   {QString::fromLatin1(owner), key, QStringLiteral("a.pdf")});
        // The arguments run master table, master key, slave table, slave key. The invoice is the
        // slave in this link and the master in the next, because a purge must clear both
        // directions.
        link(QStringLiteral("DOG"), 900, QStringLiteral("SCHET"), key);
        link(QStringLiteral("SCHET"), key, QStringLiteral("RASHOD"), 901);
        insert(QStringLiteral("VARVAL"), {QStringLiteral("VV_MASTER_TABLE"), QStringLiteral("VV_MASTER_ID")},
               {QStringLiteral("SCHET"), key});
        insert(QStringLiteral("HISTORY"),
               {QStringLiteral("HY_TABLE_NAME"), QStringLiteral("HY_TABLE_ID"), QStringLiteral("HY_ACTION")},
               {QStringLiteral("SCHET"), key, QStringLiteral("U")});
    }
    // Rows of the invoice in each dependent table, in a fixed order.
    QList<int> rowsOn(int key)
    {
        // The key goes into the conditions as text made from an int, so it can hold nothing but a
        // number.
        const QString k = QString::number(key);
        // A failed comparison prints bare numbers, so the position tells which table is meant. The
        // third figure covers both file owners: one call of hangRowsOn makes it 2. The fourth
        // counts links where the invoice is the slave, the fifth those where it is the master.
        return {count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_DOC_TABLE='SCHET' AND TT_DOC_ID=") + k),
                count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='SCHET' AND TG_MASTER_ID=") + k),
                count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE IN ('SCHET','SCHETZAKAZ') AND TF_MASTER_ID=") + k),
                count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_TABLE='SCHET' AND TS_SLAVE_ID=") + k),
                count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='SCHET' AND TS_MASTER_ID=") + k),
                count(QStringLiteral("VARVAL"), QStringLiteral("VV_MASTER_TABLE='SCHET' AND VV_MASTER_ID=") + k),
                count(QStringLiteral("HISTORY"), QStringLiteral("HY_TABLE_NAME='SCHET' AND HY_TABLE_ID=") + k)};
    }
};

// One call gets three invoices with the flags -1, 0 and NULL. Deciding the whole selection by a
// single row would either erase live invoices or leave the binned one in place, and the checks
// below catch both.
TEST_F(RecycleBinTest, EachRowOfAMixedSelectionIsDecidedByItsOwnFlag)
{
    addFirm(1, QStringLiteral("Клієнт"));
    // The binned row first: the database hands it back first, and must not decide for the others.
    addInvoice(11, 1, QStringLiteral("11"), -1);
    addInvoice(12, 1, QStringLiteral("12"), 0);
    addInvoice(13, 1, QStringLiteral("13"), QVariant());
    // Makes sure the database stored NULL and did not fill in a default. Otherwise invoice 13
    // would only repeat the case of invoice 12.
    ASSERT_TRUE(flagOf(13).isNull());
    // One prepared answer serves both questions that the mixed selection raises.
    messages->answer(core::mrYes);

    EXPECT_TRUE(d2->DeleteSchet(QStringLiteral("11,12,13"), nullptr, settings));

    EXPECT_FALSE(exists(11)) << "the invoice already in the bin is erased";
    EXPECT_EQ(flagOf(12).toInt(), -1) << "a live invoice goes to the bin, never further";
    EXPECT_EQ(flagOf(13).toInt(), -1) << "an empty flag counts as live";
    // Moving to the bin also stamps the row with the name of the user who did it.
    EXPECT_EQ(value(QStringLiteral("SELECT S_USERNAME FROM SCHET WHERE S_KEY_ID=12")).toString(), QStringLiteral("Оксана"));
    // Questions are asked per kind of step and not per row: three invoices give two questions, the
    // move to the bin first and the erasing second.
    EXPECT_EQ(messages->texts(), (QStringList{kBinQuestion, kPurgeQuestion}));
}

TEST_F(RecycleBinTest, LiveInvoicesGoToTheBinAfterOneQuestionAndNoDoesNothing)
{
    addFirm(1, QStringLiteral("Клієнт"));
    addInvoice(21, 1, QStringLiteral("21"));
    addInvoice(22, 1, QStringLiteral("22"));
    messages->answer(core::mrNo);
    // A refused question is reported as false, so the caller can tell that nothing was changed.
    EXPECT_FALSE(d2->DeleteSchet(QStringLiteral("21,22"), nullptr, settings));
    EXPECT_EQ(flagOf(21).toInt(), 0);
    EXPECT_EQ(flagOf(22).toInt(), 0);

    // Recorded messages pile up. Without clearing, the list checked below would also hold the
    // question answered with No.
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_TRUE(d2->DeleteSchet(QStringLiteral("21,22"), nullptr, settings));
    EXPECT_EQ(messages->texts(), QStringList{kBinQuestion});
    EXPECT_EQ(flagOf(21).toInt(), -1);
    EXPECT_EQ(flagOf(22).toInt(), -1);
    // The database writes the history of the move, one entry per invoice.
    EXPECT_EQ(count(QStringLiteral("HISTORY"), QStringLiteral("HY_TABLE_NAME='SCHET' AND HY_ACTION='D'")), 2);
}

// Two binned invoices get identical dependent rows and one of them is purged. Since they differ
// only in their key, a delete that forgets the key condition on one table shows up as a loss on
// invoice 32.
TEST_F(RecycleBinTest, PurgeRemovesEverythingThatHangsOnTheDocumentAndNothingElse)
{
    addFirm(1, QStringLiteral("Клієнт"));
    addInvoice(31, 1, QStringLiteral("31"), -1);
    addInvoice(32, 1, QStringLiteral("32"), -1);
    hangRowsOn(31);
    hangRowsOn(32);
    // Taken as a snapshot and not written as fixed numbers, because the database can add history
    // entries of its own beside the one inserted by the helper.
    const QList<int> before = rowsOn(32);
    // A table that starts with no rows would pass the zero check after the purge without proving
    // anything, so the test stops here if one is empty.
    ASSERT_FALSE(rowsOn(31).contains(0));

    messages->answer(core::mrYes);
    EXPECT_TRUE(d2->DeleteSchet(QStringLiteral("31"), nullptr, settings));

    EXPECT_FALSE(exists(31));
    EXPECT_EQ(rowsOn(31), (QList<int>{0, 0, 0, 0, 0, 0, 0}))
        << "goods lines, groups, files, links both ways, variables, history";
    EXPECT_EQ(rowsOn(32), before) << "another invoice keeps its rows";
    // The invoice was already in the bin, so the milder question about moving it there must not
    // appear.
    EXPECT_EQ(messages->texts(), QStringList{kPurgeQuestion});
}

// Runs the same purge twice inside a write transaction opened by the test, first rolled back and
// then committed. This shows that the purge joins the caller's transaction and leaves the decision
// to the caller.
TEST_F(RecycleBinTest, PurgeOfACounterpartyTakesItsRowsAlongInTheCallersTransaction)
{
    addFirm(5, QStringLiteral("Постачальник"), -1);
    addFirm(6, QStringLiteral("Інший"), -1);
    // Firm 6 is the control and gets the same set as firm 5, one row of each kind. The linked
    // invoice keys are 705 and 706, while both firms hang on the same PROEKT key 800, so clearing
    // by the other end of the link would hurt firm 6.
    for (int firm : {5, 6}) {
        insert(QStringLiteral("FIRM_CONTACT"), {QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT")},
               {firm, QStringLiteral("Іван")});
        insert(QStringLiteral("FIRM_BANK"), {QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT")},
               {firm, QStringLiteral("2600")});
        insert(QStringLiteral("FIRM_HIS"), {QStringLiteral("FH_F_ID"), QStringLiteral("FH_CONTACT")},
               {firm, QStringLiteral("Дзвінок")});
        insert(QStringLiteral("TBL_GRP"),
               {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
               {QStringLiteral("FIRM"), firm, 3});
        insert(QStringLiteral("TBL_FILES"), {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")},
               {QStringLiteral("FIRM"), firm});
        link(QStringLiteral("FIRM"), firm, QStringLiteral("SCHET"), 700 + firm);
        link(QStringLiteral("PROEKT"), 800, QStringLiteral("FIRM"), firm);
    }
    // Unlike rowsOn, the list begins with the record itself, so eight figures cover the firm and
    // its seven kinds of dependent rows.
    const auto rowsOf = [this](int firm) {
        const QString k = QString::number(firm);
        return QList<int>{count(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID=") + k),
                          count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_F_ID=") + k),
                          count(QStringLiteral("FIRM_BANK"), QStringLiteral("FB_F_ID=") + k),
                          count(QStringLiteral("FIRM_HIS"), QStringLiteral("FH_F_ID=") + k),
                          count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='FIRM' AND TG_MASTER_ID=") + k),
                          count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE='FIRM' AND TF_MASTER_ID=") + k),
                          count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_MASTER_TABLE='FIRM' AND TS_MASTER_ID=") + k),
                          count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_SLAVE_TABLE='FIRM' AND TS_SLAVE_ID=") + k)};
    };
    const QList<int> all{1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(rowsOf(5), all);

    // Rolled back with the caller's transaction: nothing is gone.
    td1->StartWrite();
    // The false goes with the transaction opened by the caller; the calls elsewhere that pass true
    // open none. The true after it says that the user has already been asked.
    EXPECT_TRUE(d2->DeleteToBin(nullptr, QStringLiteral("FIRM"), false, true, settings, QStringLiteral("5"),
                                QStringLiteral("F_KEY_ID")));
    // Had the purge committed by itself, this rollback would come too late and the counts below
    // would be zero.
    td1->RollbackWrite();
    EXPECT_EQ(rowsOf(5), all);

    td1->StartWrite();
    EXPECT_TRUE(d2->DeleteToBin(nullptr, QStringLiteral("FIRM"), false, true, settings, QStringLiteral("5"),
                                QStringLiteral("F_KEY_ID")));
    td1->CommitWrite();
    EXPECT_EQ(rowsOf(5), (QList<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rowsOf(6), all);
    // Neither pass may raise a question, because both calls state that the caller has asked.
    EXPECT_TRUE(messages->texts().isEmpty());
}

// Records of HISTORY and BANKS are erased at once, with no stop in the bin, and therefore under
// the stronger question. The fourth argument of DeleteToBin decides whether that question is asked
// at all.
TEST_F(RecycleBinTest, RowsOfOtherTablesAreErasedAfterTheStrongerQuestionUnlessTheCallerAsked)
{
    insert(QStringLiteral("HISTORY"), {QStringLiteral("HY_KEY_ID"), QStringLiteral("HY_TABLE_NAME")},
           {501, QStringLiteral("SCHET")});
    insert(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_MFO")}, {601, QStringLiteral("300001")});
    messages->answer(core::mrYes);
    EXPECT_TRUE(d2->DeleteToBin(nullptr, QStringLiteral("HISTORY"), true, false, settings, QStringLiteral("501"),
                                QStringLiteral("HY_KEY_ID")));
    EXPECT_EQ(messages->texts(), QStringList{kPurgeQuestion});
    EXPECT_EQ(count(QStringLiteral("HISTORY"), QStringLiteral("HY_KEY_ID=501")), 0);

    messages->clear();
    // The only change that matters against the call above is true in the fourth place: the row
    // goes without a question.
    EXPECT_TRUE(d2->DeleteToBin(nullptr, QStringLiteral("BANKS"), true, true, settings, QStringLiteral("601"),
                                QStringLiteral("B_KEY_ID")));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("BANKS"), QStringLiteral("B_KEY_ID=601")), 0);
}

// Key lists are pasted into SQL as text, so anything but integers separated by commas has to end
// in a ProgramError before a statement is run or a question is shown.
TEST_F(RecycleBinTest, KeysThatAreNoIntegerListNeverReachTheDatabase)
{
    addFirm(1, QStringLiteral("Клієнт"));
    addInvoice(41, 1, QStringLiteral("41"), -1);
    // Yes is prepared so that a surviving row can't be explained by a refused question.
    messages->answer(core::mrYes);
    // The lists cover a closed bracket with a condition, a bare condition, a second statement and
    // a slip of the pen: the last one is the digit 4 followed by the letter l, not the number 41.
    for (const char* keys : {"41) OR (1=1", "41 OR 1=1", "41;DELETE FROM FIRM", "4l"}) {
        SCOPED_TRACE(keys);
        EXPECT_THROW(d2->DeleteSchet(QString::fromLatin1(keys), nullptr, settings), ProgramError);
        EXPECT_THROW(d2->DeleteFirms(QString::fromLatin1(keys), nullptr, settings), ProgramError);
    }
    // Here the key and the key field are in order and the table name carries the condition, so
    // this call proves that the name is checked as well. It passes true for already asked, so no
    // question could have stopped it.
    EXPECT_THROW(d2->DeleteToBin(nullptr, QStringLiteral("SCHET WHERE 1=1 OR S_KEY_ID"), true, true, settings,
                                 QStringLiteral("41"), QStringLiteral("S_KEY_ID")),
                 ProgramError);
    EXPECT_TRUE(exists(41));
    EXPECT_EQ(count(QStringLiteral("FIRM")), 1);
    // An empty list shows that the check comes before the question and not after it.
    EXPECT_TRUE(messages->texts().isEmpty());
}

// --- counterparties -------------------------------------------------------------------------

TEST_F(RecycleBinTest, FirmsNamedByDocumentsAreRefusedWhetherTheDocumentsAreLiveOrInTheBin)
{
    // Firm 1 is live with a live invoice, firm 2 is in the bin with a binned invoice, and firm 3
    // has no documents. A binned document still names its firm, so it blocks the deletion just as
    // a live one does.
    addFirm(1, QStringLiteral("Живий документ"));
    addFirm(2, QStringLiteral("Документ у кошику"), -1);
    addFirm(3, QStringLiteral("Вільна"));
    addInvoice(51, 1, QStringLiteral("51"));
    addInvoice(52, 2, QStringLiteral("52"), -1);
    int shown = 0;
    // Stands in for running a modal dialog, which would otherwise wait for a user. It counts the
    // calls and answers as if the dialog had been closed without accepting.
    core::setModalRunner([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    const QString refused = QStringLiteral("Видалити фірми не можна. Спочатку слід повністю стерти документи, що "
                                           "посилаються на вибрані фірми");
    const QString offer = QStringLiteral("Вибрані фірми використовуються документами в програмі.\r\nПоказати документи?");
    // The list 3,2 mixes a free firm with a used one. A single used firm refuses the whole list,
    // so firm 3 must stay as well.
    for (const char* keys : {"1", "2", "3,2"}) {
        SCOPED_TRACE(keys);
        messages->clear();
        messages->answer(core::mrNo);
        EXPECT_FALSE(d2->DeleteFirms(QString::fromLatin1(keys), nullptr, settings));
        // The offer to show the documents comes first, as a warning. The refusal follows as an
        // error after the answer No.
        EXPECT_EQ(messages->texts(), (QStringList{offer, refused}));
        EXPECT_EQ(messages->messages().at(0).kind, core::MsgKind::Warning);
        EXPECT_EQ(messages->messages().at(1).kind, core::MsgKind::Error);
    }
    EXPECT_EQ(shown, 0);
    // Firms 1 and 3 are the two live ones. The count would drop to 1 if the pass with 3,2 had
    // moved the free firm to the bin.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM FIRM WHERE F_IS_DELETED=0")).toInt(), 2);
    EXPECT_EQ(count(QStringLiteral("FIRM")), 3);

    // Yes shows the documents, and still nothing is deleted.
    messages->clear();
    messages->answer(core::mrYes);
    EXPECT_FALSE(d2->DeleteFirms(QStringLiteral("1"), nullptr, settings));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(count(QStringLiteral("FIRM")), 3);
}

// The counterparty version of the mixed selection, with the flags 0, -1 and NULL. The first
// question speaks of the firms in general, while the second names those about to be erased for
// good, here the single binned one.
TEST_F(RecycleBinTest, FirmsGoToTheArchiveFirstAndAreErasedFromThereEachByItsOwnState)
{
    addFirm(1, QStringLiteral("Альфа"));
    addFirm(2, QStringLiteral("Бета"), -1);
    addFirm(3, QStringLiteral("Гамма"), QVariant());
    messages->answer(core::mrYes);
    EXPECT_TRUE(d2->DeleteFirms(QStringLiteral("1,2,3"), nullptr, settings));
    EXPECT_EQ(messages->texts(),
              (QStringList{QStringLiteral("Стерти вибрані фірми?\r\nФірми будуть переміщені до архіву видалених фірм."),
                           QStringLiteral("Стерти фірми: Бета?\r\nФірми будуть повністю стерті з бази даних!")}));
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID=2")), 0);
    // With firm 2 erased, the two rows counted are firms 1 and 3, both moved to the archive and
    // stamped with the user.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM FIRM WHERE F_IS_DELETED=-1 AND F_USERNAME='Оксана'")).toInt(), 2);
}

TEST_F(RecycleBinTest, TheQuestionNamesAtMostAThousandCharactersOfFirms)
{
    // The number is padded to two digits, so every name is 30 characters long. Forty of them make
    // 1200 characters even without separators, which is safely over the limit of 1000.
    for (int i = 0; i < 40; ++i) addFirm(100 + i, QStringLiteral("Фірма з довгою назвою номер %1").arg(i, 2, 10, QLatin1Char('0')), -1);
    QStringList keys;
    for (int i = 0; i < 40; ++i) keys << QString::number(100 + i);
    messages->answer(core::mrNo);
    EXPECT_FALSE(d2->DeleteFirms(keys.join(u','), nullptr, settings));
    // All forty firms are in the bin already, so the question about moving them to the archive
    // must not be added to this one.
    ASSERT_EQ(messages->texts().size(), 1);
    const QString text = messages->texts().first();
    const QString head = QStringLiteral("Стерти фірми: ");
    const QString tail = QStringLiteral("  ... ?\r\nФірми будуть повністю стерті з бази даних!");
    ASSERT_TRUE(text.startsWith(head));
    ASSERT_TRUE(text.endsWith(tail)) << text.right(80).toStdString();
    // What remains between the fixed head and tail is the list of names. It must be cut at exactly
    // 1000 characters, not at the end of the last name that fits, and the dots of the tail are not
    // counted in it.
    EXPECT_EQ(text.size() - head.size() - tail.size(), 1000);
    EXPECT_EQ(count(QStringLiteral("FIRM")), 40);
}

// --- the bin window -----------------------------------------------------------------------

class BinWindowTest : public RecycleBinTest {
protected:
    // Lays out the bin for the window tests: invoices 61 and 62 and the document 64 belong in it,
    // while the live invoice 63 must stay out. Keys don't repeat across the tables, which lets
    // locate find a row by key alone.
    void SetUp() override
    {
        // Has to run first, because the helpers below write through the session that the base
        // fixture prepares.
        RecycleBinTest::SetUp();
        addFirm(1, QStringLiteral("Клієнт"));
        addInvoice(61, 1, QStringLiteral("61"), -1);
        addInvoice(62, 1, QStringLiteral("62"), -1);
        addInvoice(63, 1, QStringLiteral("63"));
        addDocument(QStringLiteral("DOV"), 64, 1, QStringLiteral("Д-64"), -1);
        // Another own firm of the period.
        insert(QStringLiteral("ACT"),
               {QStringLiteral("A_KEY_ID"), QStringLiteral("A_F_ID"), QStringLiteral("A_MF_ID"), QStringLiteral("A_NUMBER"),
                QStringLiteral("A_IS_DELETED")},
               {65, 1, 102, QStringLiteral("А-65"), -1});
    }
    // The window belongs to the returned pointer and is not placed in the main window, so it goes
    // away with the test. It is also not shown, so a test that needs keyboard focus must show it
    // itself.
    std::unique_ptr<TDocDeletedForm> openBin()
    {
        auto bin = std::make_unique<TDocDeletedForm>();
        bin->OpenList(QStringLiteral("Стерті документи: 1"), QStringLiteral("Видалені документи"), {}, {}, {}, {},
                      settings);
        return bin;
    }
    // Gives rows such as SCHET:61 in the order of the list, so comparing with the result checks
    // the sorting along with the contents.
    QStringList listed(TDocDeletedForm& bin)
    {
        QStringList rows;
        db::Query* q = bin.ListQuery();
        // fetchedCount covers only what has been read so far, so without this the rows not yet
        // fetched would be missing from the result.
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r)
            rows << q->fieldAt(r, q->fieldIndex(QStringLiteral("FTABLENAME"))).asString().trimmed() + u':' +
                        q->fieldAt(r, q->fieldIndex(QStringLiteral("QKEY_ID"))).asString();
        return rows;
    }
    // Moves the query behind the grid and then brings the window into step: the panel learns of
    // the new row, pending events run, and the actions are worked out for that row. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void locate(TDocDeletedForm& bin, int key)
    {
        ASSERT_TRUE(bin.ListQuery()->locate(QStringLiteral("QKEY_ID"), key));
        bin.Panel()->DataSetChanged();
        QApplication::processEvents();
        bin.UpdateActions();
    }
};

TEST_F(BinWindowTest, TheMenuKeyOpensTheBinOfTheOwnFirmAndAllPeriodWidensIt)
{
    d2->OpenTableList(QStringLiteral("Стерті документи"), false, &settings);
    QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto* bin = qobject_cast<TDocDeletedForm*>(sub->widget());
    ASSERT_NE(bin, nullptr);
    // Invoice 63 is missing because it is live, and act 65 because it belongs to another own firm.
    EXPECT_EQ(listed(*bin), (QStringList{QStringLiteral("DOV:64"), QStringLiteral("SCHET:61"), QStringLiteral("SCHET:62")}));
    // The "Документ" column names the table by its caption, as the table box does.
    QueryListModel* model = bin->Panel()->Model();
    const int tableColumn = model->columnOfField(QStringLiteral("FTABLENAME"));
    // A field that is not shown would give a negative column, and the checks below would then read
    // nothing useful.
    ASSERT_GE(tableColumn, 0);
    EXPECT_EQ(model->headerData(tableColumn, Qt::Horizontal).toString(), QStringLiteral("Документ"));
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row, tableColumn).data().toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Довіреності"), QStringLiteral("Рахунки"),
                                  QStringLiteral("Рахунки")}));

    QAction* allPeriod = findAction(bin, QStringLiteral("AllPeriodAction"));
    EXPECT_EQ(allPeriod->text(), QStringLiteral("Весь період"));
    EXPECT_TRUE(allPeriod->isEnabled());
    EXPECT_FALSE(allPeriod->isChecked());
    // Triggering also switches the checkable action on and reloads the list, now without the limit
    // that kept ACT:65 out.
    allPeriod->trigger();
    EXPECT_EQ(listed(*bin), (QStringList{QStringLiteral("ACT:65"), QStringLiteral("DOV:64"), QStringLiteral("SCHET:61"),
                                         QStringLiteral("SCHET:62")}));

    // One table only.
    QComboBox* box = bin->TableBox();
    EXPECT_EQ(box->itemText(0), QStringLiteral("+ Всі"));
    // Choosing an entry reloads the list at once. The whole period is still on, so the act and the
    // DOV row disappear through the table choice alone.
    box->setCurrentIndex(box->findText(QStringLiteral("Рахунки")));
    EXPECT_EQ(listed(*bin), (QStringList{QStringLiteral("SCHET:61"), QStringLiteral("SCHET:62")}));
    sub->close();
}

TEST_F(BinWindowTest, ActionsOfTheBinFollowTheRowsTableAndItsEditor)
{
    auto bin = openBin();
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // An empty shortcut in this table means that the action must have none. Captions are Ukrainian
    // and are decoded as UTF-8 below, while names and shortcuts are plain Latin text.
    for (const Row& r : {Row{"OpenDocAction", "Відкрити", "Ctrl+O"}, Row{"RestoreDocAction", "Відновити", "Ctrl+R"},
                         Row{"PurgeDocAction", "Стерти", "Ctrl+Del"}, Row{"HistoryDocAction", "Історія", "Ctrl+H"},
                         Row{"SlaveDocsAction", "Підлеглі документи", "Ctrl+U"},
                         Row{"RefreshStateAction", "Обновити", ""}, Row{"AllPeriodAction", "Весь період", "Ctrl+A"}}) {
        QAction* a = findAction(bin.get(), QString::fromLatin1(r.name));
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut));
    }
    QAction* open = findAction(bin.get(), QStringLiteral("OpenDocAction"));
    locate(*bin, 61);
    EXPECT_FALSE(open->isEnabled()) << "no invoice editor is registered";
    // The registered function is never called here; its presence is enough to make opening
    // possible. The action changes only after UpdateActions works it out again.
    framework::RegisterEditor(QStringLiteral("TSchetForm"), QStringLiteral("SCHET"),
                              [](db::Query*, int, const core::SettingsList&) { return 1; });
    bin->UpdateActions();
    EXPECT_TRUE(open->isEnabled());
    // The registration is not tied to this window, so it is taken back to keep it from reaching
    // later tests. The checks in between are EXPECT and not ASSERT, so a failure still gets here.
    framework::UnregisterEditor(QStringLiteral("TSchetForm"));

    // A power of attorney is opened only after it is restored.
    locate(*bin, 64);
    // This kind of document needs no registered editor for the action to be enabled; triggering it
    // explains that the document has to be restored first.
    EXPECT_TRUE(open->isEnabled());
    open->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Для редагування документу необхідно його відновити та "
                                                            "редагувати як звичайний документ")});
}

TEST_F(BinWindowTest, RestoreIsForAdministratorsAndLogsTheRestore)
{
    auto bin = openBin();
    locate(*bin, 62);
    messages->answer(core::mrYes);
    findAction(bin.get(), QStringLiteral("RestoreDocAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Відновити вибрані документи?")});
    EXPECT_EQ(flagOf(62).toInt(), 0);
    EXPECT_EQ(count(QStringLiteral("HISTORY"), QStringLiteral("HY_TABLE_NAME='SCHET' AND HY_TABLE_ID=62 AND HY_ACTION='R'")), 1);
    // The list is read again after the restore, so the invoice leaves the window without a manual
    // refresh.
    EXPECT_EQ(listed(*bin), (QStringList{QStringLiteral("DOV:64"), QStringLiteral("SCHET:61")}));

    // A user with every right on invoices, but no administrator.
    const QString schet = QStringLiteral("'SCHET-1'");
    // The window stays open while the user changes, so the documents are loaded again under the
    // new rights before a row is picked.
    loginWithRights({schet, schet, schet, schet, schet});
    bin->LoadDocuments();
    locate(*bin, 61);
    messages->clear();
    findAction(bin.get(), QStringLiteral("RestoreDocAction"))->trigger();
    // The refusal is the only message: the administrator check comes before the question about
    // restoring.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Тільки адміністратор може виконувати цю операцію")});
    EXPECT_EQ(flagOf(61).toInt(), -1);
}

// Del and Ctrl+Del on a row whose table the user may not delete from say why, as the list of
// that table does, and delete nothing; the bin lists no document of a table he may not open.
TEST_F(BinWindowTest, DelOnADocumentTheUserMayNotDeleteSaysWhy)
{
    // Invoices: everything but deleting; powers of attorney: nothing.
    const QString schet = QStringLiteral("'SCHET-1'");
    loginWithRights({schet, schet, schet, schet, QStringLiteral("'SCHET0'")});
    // Opened after the login because the rights decide which tables are listed. DOV:64 is in the
    // bin but not in the list, as this user has no rights on that table.
    auto bin = openBin();
    bin->show();
    EXPECT_EQ(listed(*bin), (QStringList{QStringLiteral("SCHET:61"), QStringLiteral("SCHET:62")}));
    locate(*bin, 61);
    // A disabled action does not react to its shortcut, so the message expected below has to come
    // from the handling of the key press itself.
    EXPECT_FALSE(findAction(bin.get(), QStringLiteral("PurgeDocAction"))->isEnabled());
    QTableView* grid = bin->Panel()->Grid();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    const QString why = QStringLiteral("У Вас недостатньо прав стирати записи таблиці «Рахунки»");
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(modifiers));
        messages->clear();
        testsupport::pressKey(grid, Qt::Key_Delete, modifiers);
        EXPECT_EQ(messages->texts(), QStringList{why});
    }
    EXPECT_TRUE(exists(61));
    EXPECT_EQ(flagOf(61).toInt(), -1);
}

TEST_F(BinWindowTest, PurgeOfSeveralRowsAsksOnceAndKeepsARowSomeoneRestored)
{
    auto bin = openBin();
    // Takes in 61, 62 and 64, rows of two tables, which must still lead to one question.
    bin->Panel()->SelectAllRows();
    // Restored by another user after the list was read.
    exec(QStringLiteral("UPDATE SCHET SET S_IS_DELETED=0 WHERE S_KEY_ID=62"));
    // The window still lists invoice 62 as binned, so the purge has to look at the flag in the
    // database and not at the row it has read.
    messages->answer(core::mrYes);
    findAction(bin.get(), QStringLiteral("PurgeDocAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти вибрані документи з бази?")});
    EXPECT_FALSE(exists(61));
    EXPECT_EQ(count(QStringLiteral("DOV"), QStringLiteral("DV_KEY_ID=64")), 0);
    EXPECT_EQ(flagOf(62).toInt(), 0) << "a restored document is not erased";
    // Two rows were erased and the third is live again, so the list read after the purge has
    // nothing left to show.
    EXPECT_TRUE(listed(*bin).isEmpty());
}

// Of the three links, one has a binned invoice as master, one has a binned invoice as slave and
// one hangs on the live invoice 63. The first two make up the expected count of 2, so both
// directions are covered.
TEST_F(BinWindowTest, RefreshStateDeactivatesTheLinksOfListedDocuments)
{
    link(QStringLiteral("SCHET"), 61, QStringLiteral("RASHOD"), 70);
    link(QStringLiteral("DOG"), 71, QStringLiteral("SCHET"), 62);
    link(QStringLiteral("SCHET"), 63, QStringLiteral("RASHOD"), 72);
    auto bin = openBin();
    findAction(bin.get(), QStringLiteral("RefreshStateAction"))->trigger();
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"), QStringLiteral("TS_ACTIVE=0")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT TS_ACTIVE FROM TBL_SLAVE WHERE TS_MASTER_ID=63")).toInt(), -1)
        << "a live document keeps its links active";
}

} // namespace
