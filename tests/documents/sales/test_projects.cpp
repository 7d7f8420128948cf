// Projects, commercial offers and due-document events over a real database: an offer saved
// with its proposal contract in one write, a proposal left with Cancel losing only the
// changes of that opening, a confirmed proposal asking again about the changes of a later
// opening, an offer issued into a numbered contract together with its result or not at
// all, documents made inside a project, the project list's sums with a rate of 0, and the
// documents each event kind lists, with those just outside each threshold left out.
#include "SalesDocsFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/ShortDate.h"
#include "directories/orders/TovarZakazForm.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/events/EventRules.h"
#include "documents/sales/events/ListEventForm.h"
#include "documents/sales/offer/ListOfferForm.h"
#include "documents/sales/offer/OfferForm.h"
#include "documents/sales/project/ListProektForm.h"
#include "documents/sales/project/ProektForm.h"
#include "documents/sales/project/ProjectRules.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <set>

using sales::TDogForm;
using sales::TOfferForm;

namespace {

// The helpers here fill the sales editors by code instead of by hand. A test first registers a
// handler with onModal, then calls the method that opens a window; the handler fills that window
// and returns its result. Handlers capture test locals by reference, so a test calls onModal({})
// once the window has closed, before those locals go out of scope.
class ProjectsTest : public testsupport::SalesDocsTest {
protected:
    // The base class is set up first, because the templates map, td1 and the insert helpers are
    // used right after it. A fatal assertion in here makes GoogleTest skip the test body.
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        // Offers and projects each get a print template stored under the table name. The tests ask
        // templateOf for it by that name when they fill OF_SHABLON_ID and PK_SHABLON_ID.
        for (const char* table : {"OFFER", "PROEKT"}) {
            const QString t = QString::fromLatin1(table);
            templates.insert(t, addPrintTemplate(t, t.toLower()));
        }
        for (const char* category : {"OfferType", "OfferState", "ProektType", "ProektState", "ProektPriority"})
            ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(category), 1));
        // The shared read transaction is committed but kept open, as it is before the later reads
        // that follow a write.
        td1->ReadTransaction().commitRetaining();
    }

    // The proposal contract editor as a user fills and confirms it (or leaves it).
    void answerProposal(bool confirm)
    {
        // The handler is only stored here. It runs when the offer opens the contract editor, so
        // answerProposal must come before NewProposal. It captures confirm by value, because by
        // then this method has returned.
        onModal([this, confirm](QDialog& dialog) {
            auto* dog = qobject_cast<TDogForm*>(&dialog);
            if (!dog) {
                // Any other window is reported and rejected, so the test goes on to its own checks
                // instead of filling the wrong form.
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            dog->show();
            set(*dog, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
            // Ten at 100 make 1000, and the tests below expect a D_TOTAL of 1200, so 20 % comes on
            // top. Five more at 100 add 600 in the same way, which gives the 1800 and 2400 seen
            // later.
            addGoodsLine(*dog, goods, 10, 100);
            set(*dog, QStringLiteral("D_SUM1"), dog->Header()->asFloat(QStringLiteral("D_TOTAL")));
            // D_SUM1 has just taken the whole D_TOTAL, which depends on the goods line, so the
            // order is line, sum, then totals. Another order would copy a total that does not yet
            // hold the line.
            dog->CalcTotals();
            // Leaving without confirming returns Rejected directly. Neither the save nor the
            // cancel button is used, so this path puts no question about changes.
            if (!confirm) return int(QDialog::Rejected);
            return save(*dog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }

    // Returns a new offer, filled and shown but not saved; the caller owns it. The importance of
    // 50 is a marker value: the proposal contract made from the offer is later expected to carry
    // it too.
    std::unique_ptr<TOfferForm> newOffer()
    {
        auto form = std::make_unique<TOfferForm>();
        form->OpenDocument(nullptr, 0, settings);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(form->InitNewDocument(true));
        form->show();
        set(*form, QStringLiteral("OF_F_ID"), firmA);
        set(*form, QStringLiteral("OF_SHABLON_ID"), templateOf(QStringLiteral("OFFER")));
        set(*form, QStringLiteral("OF_IMPORTANCE"), 50);
        return form;
    }

    // An offer saved with a confirmed proposal contract; its key.
    int saveOfferWithContract()
    {
        // The offer must exist before its proposal, and the answer must be registered before
        // NewProposal runs the window. After the window the handler is removed, and the save of
        // the offer then writes both documents.
        auto offer = newOffer();
        answerProposal(true);
        offer->NewProposal(QStringLiteral("DOG"));
        onModal({});
        EXPECT_TRUE(save(*offer)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        // The key is read while the editor still lives; the form is destroyed on return, and from
        // then on the tests work from the stored rows.
        return offer->WrittenKey();
    }

    // Follows the link row from the offer as master to the contract as slave. It expects at most
    // one contract per offer, and callers check that the key is above 0 before they use it.
    int proposalOf(int offer)
    {
        return value(QStringLiteral("SELECT TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='OFFER' AND "
                                    "TS_MASTER_ID=:P1 AND TS_SLAVE_TABLE='DOG'"),
                     {offer})
            .toInt();
    }

    // Runs a list statement and collects one key column. Names and values are parallel, so values
    // must be at least as long as names. The result is a set: the order of rows and a document
    // listed twice go unnoticed, while a missing or extra document shows up in the comparison.
    std::set<int> keysOf(const QString& sql, const QStringList& names, const QVariantList& values,
                         const QString& keyColumn)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sql);
        // A caller may pass more names than the statement uses; those it has no parameter for are
        // skipped. One set of filters can thus serve statements that differ in their parameters.
        for (int i = 0; i < names.size(); ++i)
            if (q->hasParam(names[i])) {
                // An empty value is bound as a database null and not as a converted zero or empty
                // text.
                if (values[i].isNull()) q->setParamNull(names[i]);
                else q->setParam(names[i], values[i]);
            }
        q->open();
        std::set<int> keys;
        for (; !q->eof(); q->next()) keys.insert(q->field(keyColumn).asInteger());
        return keys;
    }

    // The keys in the contract list for period 1, with the type, state and responsible user
    // filters all at -1. The tests ask whether a given contract is among them, which tells a
    // proposal from an issued contract.
    std::set<int> contractList()
    {
        return keysOf(sales::contract::ListSql({QStringLiteral("M_PERIOD_ID")}),
                      {QStringLiteral("M_PERIOD_ID"), QStringLiteral("FILTER_FD_TYPE"), QStringLiteral("FILTER_FD_STATE"),
                       QStringLiteral("FILTER_FD_MASTER_USER")},
                      {1, -1, -1, -1}, QStringLiteral("D_KEY_ID"));
    }
};

// Checks the stored rows after a good save, then makes the database refuse the contract and checks
// that the row counts have not moved.
TEST_F(ProjectsTest, OfferSavesItsProposalContractInOneWriteAndTheContractListLeavesItOut)
{
    const int offer = saveOfferWithContract();
    ASSERT_GT(offer, 0);
    const int dog = proposalOf(offer);
    ASSERT_GT(dog, 0);
    // D_IS_OFFER of -1 marks the contract as a proposal, and issuing turns it to 0. Until then
    // D_NUMBER holds a fixed word instead of a number from the counter.
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_IS_OFFER"), dog).toInt(), -1);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_NUMBER"), dog).toString().trimmed(),
              QStringLiteral("Пропозиції"));
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_F_ID"), dog).toInt(), firmA);
    // The handler did not set this field, so the 50 can only have come from the offer.
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_IMPORTANCE"), dog).toInt(), 50);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_DOC_TOTAL"), offer).toDouble(),
                     column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL"), dog).toDouble());
    EXPECT_EQ(contractList().count(dog), 0u);

    // A proposal whose write fails takes the offer with it: nothing of either is kept.
    exec(QStringLiteral("CREATE EXCEPTION NO_PROPOSAL 'no proposal'"));
    // The trigger refuses each new contract row inside the database, so the editors find nothing
    // wrong beforehand and the failure comes in the middle of the write. Triggers run in order of
    // position, so 99 puts this one behind those with lower positions.
    exec(QStringLiteral("CREATE TRIGGER DOG_REFUSE FOR DOG ACTIVE BEFORE INSERT POSITION 99 AS BEGIN "
                        "EXCEPTION NO_PROPOSAL; END"));
    // Counted after the first offer was stored and before the second is tried, so any row left
    // behind by the failed write would change one of the two numbers.
    const int offers = count(QStringLiteral("OFFER"));
    const int links = count(QStringLiteral("TBL_SLAVE"));
    auto second = newOffer();
    answerProposal(true);
    // Confirming the proposal succeeds although the trigger is already active; the refusal comes
    // when the offer is saved.
    second->NewProposal(QStringLiteral("DOG"));
    onModal({});
    // Earlier messages are dropped so that the text looked for below can only come from the
    // failing save.
    messages->clear();
    EXPECT_FALSE(save(*second));
    EXPECT_TRUE(messages->texts().join(QString()).contains(QStringLiteral("Помилка запису до бази даних")));
    EXPECT_EQ(count(QStringLiteral("OFFER")), offers);
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE")), links);
}

// One offer goes through three stages: a proposal refused at its first opening, one confirmed and
// reopened before the offer is saved, and one reopened from the database. In the last two, the
// total is read before Cancel as well as after, to show that the change had really taken effect
// and was then taken back.
TEST_F(ProjectsTest, AProposalLeftWithCancelLosesOnlyTheChangesOfThatOpening)
{
    // The proposal editor opened again: a second goods line added, then "Відмінити".
    const auto addLineAndCancel = [this](double& totalBeforeCancel) {
        // This only registers the handler; the caller's variable is filled later, when
        // EditProposal opens the window.
        onModal([this, &totalBeforeCancel](QDialog& dialog) {
            auto* dog = qobject_cast<TDogForm*>(&dialog);
            if (!dog) return int(QDialog::Rejected);
            dog->show();
            addGoodsLine(*dog, goods, 5, 100);
            totalBeforeCancel = dog->Header()->asFloat(QStringLiteral("D_TOTAL"));
            // The answer has to be set before the button is clicked, because the click itself asks
            // whether to save. With No the editor closes and drops the changes.
            messages->answer(core::mrNo);
            dog->CancelBtnClick();
            return dog->result();
        });
    };
    // Reads the contract's total from the database, not from an editor, after committing the read
    // transaction so that the preceding save is seen.
    const auto storedTotal = [this](int offer) {
        td1->ReadTransaction().commitRetaining();
        return column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL"), proposalOf(offer)).toDouble();
    };

    // Made and left with Cancel: no proposal at all.
    auto offer = newOffer();
    answerProposal(false);
    offer->NewProposal(QStringLiteral("DOG"));
    // Both the editor and the data set must be gone, as either one left over could still be
    // written with the offer.
    EXPECT_EQ(offer->ProposalForm(QStringLiteral("DOG")), nullptr);
    EXPECT_TRUE(offer->ProposalSet(QStringLiteral("DOG"))->isEmpty());
    // Confirmed (1200), then opened again, changed and left with Cancel: the confirmed
    // proposal stays, without the change, and the offer writes it.
    answerProposal(true);
    // The same offer takes a new proposal after the refused one, so the refusal must leave it
    // ready for another.
    offer->NewProposal(QStringLiteral("DOG"));
    ASSERT_NE(offer->ProposalForm(QStringLiteral("DOG")), nullptr);
    double changed = 0;
    addLineAndCancel(changed);
    offer->EditProposal(QStringLiteral("DOG"));
    // 1200 confirmed plus 5 × 100 with 20 % on top, 600, makes 1800 inside the window. Without
    // this check, a line that was not added at all would pass as one taken back.
    EXPECT_DOUBLE_EQ(changed, 1800);
    ASSERT_NE(offer->ProposalForm(QStringLiteral("DOG")), nullptr);
    EXPECT_DOUBLE_EQ(offer->ProposalForm(QStringLiteral("DOG"))->Header()->asFloat(QStringLiteral("D_TOTAL")), 1200);
    // The line count is checked beside the total, since a line left behind with its amounts
    // cleared would not show in the total.
    EXPECT_EQ(offer->ProposalForm(QStringLiteral("DOG"))->Goods()->recordCount(), 1);
    EXPECT_FALSE(offer->ProposalSet(QStringLiteral("DOG"))->isEmpty());
    EXPECT_DOUBLE_EQ(offer->Header()->asFloat(QStringLiteral("OF_DOC_TOTAL")), 1200);
    onModal({});
    // Taken before the save; one more contract afterwards means that the refused first proposal
    // was not written along with the confirmed one.
    const int contracts = count(QStringLiteral("DOG"));
    ASSERT_TRUE(save(*offer)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(count(QStringLiteral("DOG")), contracts + 1);
    const int key = offer->WrittenKey();
    ASSERT_GT(proposalOf(key), 0);
    EXPECT_DOUBLE_EQ(storedTotal(key), 1200);
    EXPECT_DOUBLE_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_DOC_TOTAL"), key).toDouble(), 1200);

    // A stored proposal changed and confirmed (1800), then changed again and left with
    // Cancel: the confirmed change stays and is written.
    auto stored = std::make_unique<TOfferForm>();
    // Opening with the stored key loads the offer and its proposal from the database, so the
    // editor of the proposal starts from stored rows and not from those kept in memory.
    stored->OpenDocument(nullptr, key, settings);
    stored->show();
    onModal([this](QDialog& dialog) {
        auto* dog = qobject_cast<TDogForm*>(&dialog);
        if (!dog) return int(QDialog::Rejected);
        dog->show();
        // The stored contract has one line and a total of 1200; this second line brings it to
        // 1800, which is then confirmed by the save.
        addGoodsLine(*dog, goods, 5, 100);
        return save(*dog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    stored->EditProposal(QStringLiteral("DOG"));
    EXPECT_DOUBLE_EQ(stored->Header()->asFloat(QStringLiteral("OF_DOC_TOTAL")), 1800);
    addLineAndCancel(changed);
    stored->EditProposal(QStringLiteral("DOG"));
    // 1800 confirmed plus another 600 shows as 2400 before Cancel. The return must go to 1800, the
    // last confirmed state, and not to the stored 1200.
    EXPECT_DOUBLE_EQ(changed, 2400);
    ASSERT_NE(stored->ProposalForm(QStringLiteral("DOG")), nullptr);
    EXPECT_DOUBLE_EQ(stored->ProposalForm(QStringLiteral("DOG"))->Header()->asFloat(QStringLiteral("D_TOTAL")), 1800);
    EXPECT_DOUBLE_EQ(stored->Header()->asFloat(QStringLiteral("OF_DOC_TOTAL")), 1800);
    onModal({});
    ASSERT_TRUE(save(*stored)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_DOUBLE_EQ(storedTotal(key), 1800);
    // The count is still one above the starting number, so the changed proposal was written over
    // its own row and not added as a second contract.
    EXPECT_EQ(count(QStringLiteral("DOG")), contracts + 1);
}

// A confirmed proposal is kept in its editor and shown again by "Редагувати договір": left
// with changes, it asks as at its first opening. Yes confirms them; Cancel keeps the editor
// open; No takes back what that opening changed.
TEST_F(ProjectsTest, AConfirmedProposalOpenedAgainAsksBeforeItsChangesAreLeft)
{
    // Compared as a whole, including the line feed followed by a carriage return, so a change in
    // the order of these two characters fails the test.
    const QString question = QStringLiteral("В документ були внесені зміни !\n\rЗаписати?");
    auto offer = newOffer();
    answerProposal(true);
    offer->NewProposal(QStringLiteral("DOG"));
    ASSERT_NE(offer->ProposalForm(QStringLiteral("DOG")), nullptr);
    ASSERT_DOUBLE_EQ(offer->Header()->asFloat(QStringLiteral("OF_DOC_TOTAL")), 1200);
    // One row is one reopening of the same proposal. The rows build on each other, so their order
    // matters.
    struct Opening {
        const char* name;
        QList<int> answers;   // to the question at each "Відмінити", in order
        double total;         // of the proposal and the offer afterwards
    };
    // In the first row 1200 grows by 600 and Yes keeps the 1800. In the second it grows to 2400,
    // the first Cancel leaves the editor open with that, and No then brings it back to 1800.
    const Opening openings[] = {
        {"Так", {core::mrYes}, 1800},
        {"Скасувати, потім Ні", {core::mrCancel, core::mrNo}, 1800},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        QStringList asked;
        QList<bool> open;
        // The handler writes to asked and open, which live for one turn of the loop, so it is
        // removed right after EditProposal.
        onModal([&](QDialog& dialog) {
            auto* dog = qobject_cast<TDogForm*>(&dialog);
            if (!dog) return int(QDialog::Rejected);
            dog->show();
            addGoodsLine(*dog, goods, 5, 100);
            for (int answer : o.answers) {
                // Cleared before each click so that the texts added to asked are those of this
                // click alone. A click that asks nothing, or asks twice, then makes the list
                // differ in length.
                messages->clear();
                messages->answer(answer);
                dog->CancelBtnClick();
                asked << messages->texts();
                open << dog->isVisible();
            }
            // The editor's own result is passed on, so the offer learns from the buttons and not
            // from the test whether the changes were confirmed.
            return dog->result();
        });
        offer->EditProposal(QStringLiteral("DOG"));
        onModal({});
        EXPECT_EQ(asked, QStringList(o.answers.size(), question));
        // With two answers the visible states are true and then false, so one true is expected;
        // with the single Yes it is none.
        EXPECT_EQ(open.count(true), o.answers.size() - 1);   // only Cancel keeps it open
        ASSERT_NE(offer->ProposalForm(QStringLiteral("DOG")), nullptr);
        EXPECT_DOUBLE_EQ(offer->ProposalForm(QStringLiteral("DOG"))->Header()->asFloat(QStringLiteral("D_TOTAL")), o.total);
        EXPECT_DOUBLE_EQ(offer->Header()->asFloat(QStringLiteral("OF_DOC_TOTAL")), o.total);
    }
    // Replaces the No left from the last opening before the offer is saved.
    messages->answer(-1);
    ASSERT_TRUE(save(*offer)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    td1->ReadTransaction().commitRetaining();
    EXPECT_DOUBLE_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_TOTAL"), proposalOf(offer->WrittenKey())).toDouble(),
                     1800);
}

// The offer's grids of its proposals show the counterparty and the responsible user of a
// proposal just confirmed, as they show those of a stored one.
TEST_F(ProjectsTest, AConfirmedProposalShowsItsFirmAndResponsibleUserInTheOffersGrid)
{
    // A known name is given to the firm, so the text looked for in the grid cannot match by
    // chance.
    exec(QStringLiteral("UPDATE FIRM SET F_SNAME='ТОВ Гама' WHERE F_KEY_ID=%1").arg(firmA));
    const int user = value(QStringLiteral("SELECT MIN(U_KEY_ID) FROM USERS")).toInt();
    const QString userName = value(QStringLiteral("SELECT U_SNAME FROM USERS WHERE U_KEY_ID=:P1"), {user}).toString();
    // An empty name would equal an empty cell and the comparison at the end would prove nothing,
    // so the test stops here if the user has none.
    ASSERT_FALSE(userName.trimmed().isEmpty());
    td1->ReadTransaction().commitRetaining();
    for (const QString table : {QStringLiteral("DOG"), QStringLiteral("SCHET")}) {
        SCOPED_TRACE(table.toStdString());
        const bool dog = table == QLatin1String("DOG");
        // Contract and invoice fields differ by prefix; with it one handler fills both editors.
        const QString p = dog ? QStringLiteral("D_") : QStringLiteral("S_");
        auto offer = newOffer();
        onModal([&](QDialog& dialog) {
            // The cast is to the common base of the two editors, so the same handler accepts
            // either of them.
            auto* doc = qobject_cast<sales::TSalesDocForm*>(&dialog);
            if (!doc) return int(QDialog::Rejected);
            doc->show();
            set(*doc, p + QStringLiteral("SHABLON_ID"), dog ? templateOf(table) : templateKey);
            set(*doc, p + QStringLiteral("MASTER_USER"), user);
            addGoodsLine(*doc, goods, 10, 100);
            // The first payment sum is set for the contract alone, here too from the total that
            // the goods line has produced.
            if (dog) set(*doc, QStringLiteral("D_SUM1"), doc->Header()->asFloat(QStringLiteral("D_TOTAL")));
            doc->CalcTotals();
            return save(*doc) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        offer->NewProposal(table);
        onModal({});
        ASSERT_NE(offer->ProposalForm(table), nullptr) << messages->texts().join(u'\n').toStdString();
        // Pending events are delivered first, so that the grids are read in their settled state.
        QApplication::processEvents();
        QStringList firms, users;
        // The grids are searched by content and not by name. Those without a model or with a
        // number of rows other than one are passed over, since the offer holds just one proposal
        // here.
        for (QTableView* grid : offer->findChildren<QTableView*>()) {
            QAbstractItemModel* m = grid->model();
            if (!m || m->rowCount() != 1) continue;
            for (int c = 0; c < m->columnCount(); ++c) {
                const QString title = m->headerData(c, Qt::Horizontal).toString();
                if (title == QStringLiteral("Фірма")) firms << m->index(0, c).data().toString();
                if (title.startsWith(QStringLiteral("Відповідальний"))) users << m->index(0, c).data().toString();
            }
        }
        // Comparing whole lists also checks the number of matches: no grid with the firm, or two
        // of them, fails just as a wrong name does.
        EXPECT_EQ(firms, QStringList{QStringLiteral("ТОВ Гама")});
        EXPECT_EQ(users, QStringList{userName});
    }
}

// The project list's menus name each of their actions once: the two stand editors each say
// which stand they make.
TEST_F(ProjectsTest, TheProjectListsMenuHoldsNoCaptionTwice)
{
    sales::TListProektForm projects;
    // Opened for period 1 with a start date far in the past; the menus are then taken from the
    // opened list.
    projects.OpenList(QStringLiteral("Проекти: 1"), QStringLiteral("Проекти"),
                      {QStringLiteral("M_PERIOD_ID"), QStringLiteral("PK_DDATE")}, {QStringLiteral("1"), QStringLiteral("01.01.2000")},
                      {}, {}, settings);
    QStringList all;
    for (QMenu* menu : projects.findChildren<QMenu*>()) {
        QStringList captions;
        // The ampersand that marks a shortcut letter is removed, so two captions that differ only
        // in their shortcut count as the same. Separators and actions without text are left out.
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty()) captions << a->text().remove(u'&');
        QStringList twice;
        // A repeated caption is noted once, however many times it occurs, to keep the failure text
        // short.
        for (const QString& c : captions)
            if (captions.count(c) > 1 && !twice.contains(c)) twice << c;
        EXPECT_TRUE(twice.isEmpty()) << menu->objectName().toStdString() << ": " << twice.join(QStringLiteral(", ")).toStdString();
        // Repetition is judged within one menu, as two menus may share an action; the captions of
        // all menus are gathered only to look for the two stand actions below.
        all << captions;
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Новий стенд в проекті (CAD план)")));
    EXPECT_TRUE(all.contains(QStringLiteral("Новий стенд в проекті (схема стендів)")));
}

// An issue is first refused and must leave the contract, its number and the counter as they were.
// The offer is then made active again and issued properly, and the same values are checked for
// their change.
TEST_F(ProjectsTest, IssuingAnOfferNumbersTheContractAndRecordsTheResultTogether)
{
    const int offer = saveOfferWithContract();
    const int dog = proposalOf(offer);
    ASSERT_GT(dog, 0);
    // Peeking shows the number that would come next without using it up, as the equal result after
    // the refused issue confirms. It is the reference for the rest of the test.
    const QString next = sales::PeekSlaveNumber(QStringLiteral("MY_FIRM"), 101, QStringLiteral("DOG"), QString(), QString());

    // Another user issued the offer meanwhile: the contract is not issued a second time.
    auto twice = sales::TListOfferForm::PrepareIssue(offer, nullptr, settings, nullptr);
    ASSERT_TRUE(twice);
    twice->show();
    // The offer is closed behind the open editor, which was prepared while it was still active.
    // The check must therefore be made against the database at the time of saving.
    exec(QStringLiteral("UPDATE OFFER SET OF_ACTIVE=0 WHERE OF_KEY_ID=%1").arg(offer));
    messages->clear();
    EXPECT_FALSE(save(*twice));
    EXPECT_TRUE(messages->texts().join(QString()).contains(QStringLiteral("Пропозицію вже оформлено")));
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_IS_OFFER"), dog).toInt(), -1);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_NUMBER"), dog).toString().trimmed(),
              QStringLiteral("Пропозиції"));
    // A number taken for the refused save would leave a gap in the numbering, so the counter is
    // checked as well as the contract.
    EXPECT_EQ(sales::PeekSlaveNumber(QStringLiteral("MY_FIRM"), 101, QStringLiteral("DOG"), QString(), QString()), next);
    // The refused editor is destroyed before the offer is made active again, so the second attempt
    // starts with a fresh one.
    twice.reset();

    exec(QStringLiteral("UPDATE OFFER SET OF_ACTIVE=-1 WHERE OF_KEY_ID=%1").arg(offer));
    auto issue = sales::TListOfferForm::PrepareIssue(offer, nullptr, settings, nullptr);
    ASSERT_TRUE(issue);
    issue->show();
    // The editor already shows the coming number before anything is saved; the contract row must
    // then be stored with that same one.
    EXPECT_EQ(issue->Header()->asString(QStringLiteral("D_NUMBER")), next);
    ASSERT_TRUE(save(*issue)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    // The proposal's own row becomes the contract. An equal key shows that no copy was made, so
    // links to the proposal remain valid.
    EXPECT_EQ(issue->WrittenKey(), dog);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_IS_OFFER"), dog).toInt(), 0);
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_NUMBER"), dog).toString().trimmed(), next);
    // The importance rises from the 50 taken over from the offer to 100 once the contract is
    // issued.
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_IMPORTANCE"), dog).toInt(), 100);
    EXPECT_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_ACTIVE"), offer).toInt(), 0);
    EXPECT_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_RESULT_TABLE"), offer).toString().trimmed(),
              QStringLiteral("DOG"));
    // The offer keeps the table, key and caption of what it became, and is no longer active.
    EXPECT_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_RESULT_ID"), offer).toInt(), dog);
    EXPECT_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_RESULT_TEXT"), offer).toString(),
              QStringLiteral("Договори: ") + next + QStringLiteral(", ") + core::ShortDateText(QDate::currentDate()));
    EXPECT_EQ(contractList().count(dog), 1u);
    // The counter moved on once.
    EXPECT_NE(sales::PeekSlaveNumber(QStringLiteral("MY_FIRM"), 101, QStringLiteral("DOG"), QString(), QString()), next);
}

// Issuing loads the composite order of the proposal's goods line before the editor is shown,
// and the issued contract keeps it under its line; a proposal without an order opens no order
// window.
TEST_F(ProjectsTest, IssuingAnOfferOpensTheOrderOfItsProposalsGoodsLine)
{
    // Searches all widgets of the application, hidden ones included, so an order window is found
    // even if it was loaded but not shown.
    const auto orderWindows = [] {
        QList<TTovarZakazForm*> found;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* f = qobject_cast<TTovarZakazForm*>(w)) found << f;
        return found;
    };
    // Two offers alike in every way but the order, which is attached to the first alone, so a
    // difference in behaviour comes from the order.
    const int withOrder = saveOfferWithContract();
    const int withoutOrder = saveOfferWithContract();
    const int dog = proposalOf(withOrder);
    ASSERT_GT(dog, 0);
    // Taken as a single value, since the proposal was made with one goods line. This key ties the
    // order to the line.
    const int line = value(QStringLiteral("SELECT TT_KEY_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE='DOG' AND TT_DOC_ID=:P1"),
                           {dog})
                         .toInt();
    ASSERT_GT(line, 0);
    // The line was saved without an order, so the flag that it has one is set directly in the
    // database; the order itself is made below.
    exec(QStringLiteral("UPDATE DOC_TOVAR SET TT_IS_ZAKAZ=-1 WHERE TT_KEY_ID=%1").arg(line));
    const int shablon = ++nextKey;
    insert(QStringLiteral("SHABLON"),
           {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"), QStringLiteral("SH_KIND"),
            QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"), QStringLiteral("SH_IS_DEF"),
            QStringLiteral("SH_IS_DELETED")},
           {shablon, 101, 1, core::TableCaption(QStringLiteral("ZAKAZ")), QStringLiteral("Заявка"),
            QStringLiteral("zakaz.ods"), 0, 0});
    // Declared outside the block because the form that makes the order lives only inside it. The
    // form must be gone before the test counts order windows, or it would be counted too.
    int order = 0;
    {
        TTovarZakazForm form;
        form.OpenOrder(nullptr, nullptr, QDate::currentDate(), 101, 1, QString(), 0, 0, false, 0, settings);
        form.Order()->setValue(QStringLiteral("Z_SNAME"), QStringLiteral("Шафа"));
        form.Order()->setValue(QStringLiteral("Z_SHABLON_ID"), shablon);
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), goods);
        q->open();
        // Copies the queried goods row into one of the order's own lists, with a quantity of 10 at
        // 100, so that the order is not empty.
        TD1::AddGoodsLine(*q, *form.List(1), 10, 100, 100, 0, QStringLiteral("UAH"));
        // The order is saved inside a write transaction and bound to the goods line by table and
        // key. A failing ASSERT inside the lambda leaves only the lambda, so the order key is
        // checked again after the block.
        td1->RunWrite([&] { ASSERT_TRUE(form.SaveOrder(QStringLiteral("DOC_TOVAR"), line)); });
        order = form.Order()->asInteger(QStringLiteral("Z_KEY_ID"));
        td1->ReadTransaction().commitRetaining();
    }
    ASSERT_GT(order, 0);
    ASSERT_TRUE(orderWindows().isEmpty());
    // Counted after the order was made; the same number after the issue shows that it was neither
    // copied nor dropped.
    const int orders = count(QStringLiteral("ZAKAZ"));

    // The order window is there while the contract editor is shown, holding this line's order.
    auto issue = sales::TListOfferForm::PrepareIssue(withOrder, nullptr, settings, nullptr);
    ASSERT_TRUE(issue);
    int shown = 0;
    // The handler checks the state at the moment the editor would be shown, which cannot be seen
    // from outside once the modal call has returned.
    onModal([&](QDialog& dialog) {
        ++shown;
        EXPECT_EQ(&dialog, issue.get()) << dialog.metaObject()->className();
        const QList<TTovarZakazForm*> windows = orderWindows();
        EXPECT_EQ(windows.size(), 1);
        // The list is read with first() next, which needs an element. ASSERT cannot be used
        // because the handler returns a value, so the test leaves by hand.
        if (windows.size() != 1) return int(QDialog::Rejected);
        // Compares pointers: the order window must work on the very data set of the open contract,
        // not on a copy that would miss its changes.
        EXPECT_EQ(windows.first()->DocumentLines(), issue->Goods());
        EXPECT_EQ(windows.first()->Order()->asInteger(QStringLiteral("Z_KEY_ID")), order);
        issue->show();
        return save(*issue) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    core::execModal(*issue);
    onModal({});
    // One window in all, so the order window did not ask for a modal run of its own.
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(issue->WrittenKey(), dog) << messages->texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_ACTIVE"), withOrder).toInt(), 0);
    EXPECT_EQ(count(QStringLiteral("ZAKAZ")), orders);
    // The order still hangs on the old line key, so issuing must keep the contract's goods lines
    // in place and not write them anew under other keys.
    EXPECT_EQ(value(QStringLiteral("SELECT Z_KEY_ID FROM ZAKAZ WHERE Z_MASTER_TABLE='DOC_TOVAR' AND Z_MASTER_ID=:P1"), {line})
                  .toInt(),
              order);
    // The order window must go with its contract editor; one left behind would also upset the
    // check for the second offer.
    issue.reset();
    EXPECT_TRUE(orderWindows().isEmpty());

    // A proposal whose goods line has no order: the editor alone.
    auto plain = sales::TListOfferForm::PrepareIssue(withoutOrder, nullptr, settings, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(orderWindows().isEmpty());
    onModal([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, plain.get()) << dialog.metaObject()->className();
        EXPECT_TRUE(orderWindows().isEmpty());
        return int(QDialog::Rejected);
    });
    core::execModal(*plain);
    onModal({});
    // The second editor was rejected without a save, so preparing an issue and leaving it does not
    // close the offer.
    EXPECT_EQ(column(QStringLiteral("OFFER"), QStringLiteral("OF_ACTIVE"), withoutOrder).toInt(), -1);
}

// The project is saved first because the documents made inside it need its key and number. Both
// are then checked through their links and through the counts and sums in the project list.
TEST_F(ProjectsTest, ProjectWithContractAndOfferMadeInsideItListsEvenWithARateOfZero)
{
    auto project = std::make_unique<sales::TProektForm>();
    project->OpenDocument(nullptr, 0, settings);
    ASSERT_TRUE(project->InitNewDocument(true));
    project->show();
    // The help button reads as in every other editor.
    auto* help = project->findChild<QPushButton*>(QStringLiteral("HelpBtn"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("Довідка"));
    set(*project, QStringLiteral("PK_F_ID"), firmA);
    set(*project, QStringLiteral("PK_SHABLON_ID"), templateOf(QStringLiteral("PROEKT")));
    ASSERT_TRUE(save(*project)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    const int pk = project->WrittenKey();
    const QString number = project->Header()->asString(QStringLiteral("PK_NUMBER"));
    EXPECT_FALSE(number.trimmed().isEmpty());

    // Receives the project's key, number and firm, and returns an editor that is filled but not
    // yet shown or saved.
    auto dog = sales::TListProektForm::PrepareDocInProject(QStringLiteral("DOG"), pk, number, firmA, 101, settings, nullptr);
    ASSERT_TRUE(dog);
    dog->show();
    set(*dog, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
    addGoodsLine(*dog, goods, 10, 100);
    set(*dog, QStringLiteral("D_SUM1"), dog->Header()->asFloat(QStringLiteral("D_TOTAL")));
    ASSERT_TRUE(save(*dog)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    auto offer = sales::TListProektForm::PrepareDocInProject(QStringLiteral("OFFER"), pk, number, firmA, 101, settings,
                                                             nullptr);
    ASSERT_TRUE(offer);
    offer->show();
    set(*offer, QStringLiteral("OF_SHABLON_ID"), templateOf(QStringLiteral("OFFER")));
    set(*offer, QStringLiteral("OF_IMPORTANCE"), 20);
    ASSERT_TRUE(save(*offer)) << messages->texts().join(QStringLiteral("\n")).toStdString();
    // One turn for each document: exactly one link row must lead from the project to it, so a
    // missing link and a doubled one both fail.
    for (const auto& [table, key] : {std::pair{QStringLiteral("DOG"), dog->WrittenKey()},
                                     std::pair{QStringLiteral("OFFER"), offer->WrittenKey()}})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PROEKT' AND TS_MASTER_ID=:P1 "
                                       "AND TS_SLAVE_TABLE=:P2 AND TS_SLAVE_ID=:P3"),
                        {pk, table, key})
                      .toInt(),
                  1)
            << table.toStdString();
    // The test did not set the firm in the contract editor, so it must have come from the project.
    EXPECT_EQ(column(QStringLiteral("DOG"), QStringLiteral("D_F_ID"), dog->WrittenKey()).toInt(), firmA);

    const QStringList names{QStringLiteral("M_PERIOD_ID"), QStringLiteral("PK_DDATE"), QStringLiteral("FILTER_FPK_TYPE"),
                            QStringLiteral("FILTER_FPK_STATE"), QStringLiteral("FILTER_FPK_MASTER_USER")};
    const QVariantList values{1, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), -1, -1, -1};
    // Runs the whole project list again at each call, so a change made between two calls is seen,
    // and returns one column of this project.
    const auto row = [&](const QString& col) {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sales::project::ListSql(names));
        // The names are also what the statement was built from, and each is bound without asking
        // whether the parameter exists, unlike in keysOf.
        for (int i = 0; i < names.size(); ++i) q->setParam(names[i], values[i]);
        q->open();
        for (; !q->eof(); q->next())
            if (q->field(QStringLiteral("PK_KEY_ID")).asInteger() == pk) return q->field(col).asVariant();
        // The failure is recorded here because the empty value returned next would otherwise
        // satisfy the checks for empty sums below.
        ADD_FAILURE() << "project not listed";
        return QVariant();
    };
    EXPECT_EQ(row(QStringLiteral("PROEKT_DOG_N")).toInt(), 1);
    EXPECT_EQ(row(QStringLiteral("PROEKT_OFFER_N")).toInt(), 1);
    EXPECT_GT(row(QStringLiteral("PROEKT_DOC_TOTAL")).toDouble(), 0);
    // A contract at rate 0: the list still opens, its sums are empty, not an error.
    exec(QStringLiteral("UPDATE DOG SET D_KURS=0 WHERE D_KEY_ID=%1").arg(dog->WrittenKey()));
    EXPECT_TRUE(row(QStringLiteral("PROEKT_DOC_TOTAL")).isNull());
    EXPECT_TRUE(row(QStringLiteral("PROEKT_DOC_DEBT")).isNull());
    // The contract is still counted although its sums are empty, so a rate of 0 does not drop it
    // from the project.
    EXPECT_EQ(row(QStringLiteral("PROEKT_DOG_N")).toInt(), 1);
}

// The contract and invoice list statements order their project subquery too: a condition
// pasted before the first " ORDER BY " would narrow that subquery and list every document.
TEST_F(ProjectsTest, EachEventKindListsExactlyItsDocuments)
{
    // Taken once, so all dates in the test are counted from the same day.
    const QDate t = QDate::currentDate();
    // Gives a quoted ISO date to be pasted into the SQL text. A missing date is passed as the bare
    // word NULL instead, so the quotes belong here and not in the statements.
    const auto d = [](const QDate& date) { return QStringLiteral("'") + date.toString(Qt::ISODate) + QStringLiteral("'"); };
    // A payment is a bank statement row plus a link from the document to it, so both are needed
    // before the document can count as paid.
    const auto pay = [this](const QString& table, int key, double total) {
        const int v = ++nextKey;
        exec(QStringLiteral("INSERT INTO VYPISKA (V_KEY_ID, V_NUMBER, V_DDATE, V_TOTAL, V_ACTIVE, V_IS_DELETED, V_MF_ID) "
                            "VALUES (%1, 'В%1', CURRENT_TIMESTAMP, %2, -1, 0, 101)")
                 .arg(v)
                 .arg(total));
        link(table, key, QStringLiteral("VYPISKA"), v);
    };
    // Contracts: total, paid, sum 1 and its date, sum 2 and its date, status, date, offer flag.
    const auto contract = [&](double total, double paid, double s1, const QString& d1, double s2, const QString& d2,
                              const QString& status, const QDate& date, int isOffer = 0) {
        const int key = ++nextKey;
        // QString::arg fills the lowest marker left, so the calls must follow the order of the
        // numbers. It reads up to two digits, which is why %10 is the tenth value and not the
        // first followed by a zero.
        exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_MF_ID, D_F_ID, D_TOTAL, D_SUM1, D_DATE1, "
                            "D_SUM2, D_DATE2, D_STATUS, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, D_IS_OFFER, D_KURS) "
                            "VALUES (%1, 'Д%1', %2, 101, %3, %4, %5, %6, %7, %8, %9, -1, 0, 0, %10, 1)")
                 .arg(key)
                 .arg(d(date))
                 .arg(firmA)
                 .arg(total)
                 .arg(s1)
                 .arg(d1)
                 .arg(s2)
                 .arg(d2)
                 .arg(status)
                 .arg(isOffer));
        // Nothing paid means no payment row at all, not a payment of zero.
        if (paid) pay(QStringLiteral("DOG"), key, paid);
        // Changes no value, but an update still fires the table's update triggers, now that the
        // payment and its link are stored.
        exec(QStringLiteral("UPDATE DOG SET D_TOTAL=D_TOTAL WHERE D_KEY_ID=%1").arg(key));
        return key;
    };
    // These are pieces of SQL text, so the plus sign brings its own quotes. Contracts with this
    // status stay out of the kind that lists those without one.
    const QString none = QStringLiteral("NULL"), plus = QStringLiteral("'+'");
    const QDate past = t.addDays(-30);
    // The first 500 was due yesterday with nothing paid, the second is due in ten days: listed as
    // overdue, as unpaid and for its first sum, but not for the second.
    const int c1 = contract(1000, 0, 500, d(t.addDays(-1)), 500, d(t.addDays(10)), plus, past);
    const int c2 = contract(100, 99.95, 100, d(t.addDays(-1)), 0, none, plus, past);   // paid within 0.1
    // Both sums are past due. The 600 paid cover the first 500 and leave 400 of the second open,
    // so it is listed for the second sum and not for the first.
    const int c3 = contract(1000, 600, 500, d(t.addDays(-20)), 500, d(t.addDays(-1)), plus, past);
    // As the one before, but 999,95 of 1000 is paid: the missing 0,05 is within the tolerance and
    // no kind lists it.
    const int c4 = contract(1000, 999.95, 500, d(t.addDays(-20)), 500, d(t.addDays(-1)), plus, past);
    // The 0,15 is enough to count as a payment, so the contract leaves the kind for those with
    // nothing paid, yet its first sum is still overdue.
    const int c5 = contract(1000, 0.15, 500, d(t.addDays(-1)), 0, none, plus, past);   // paid just over 0.1
    // No status and a date in the past, with no sums, so it belongs to the status kind alone. The
    // next one differs only in being dated tomorrow and is left out.
    const int c6 = contract(0, 0, 0, none, 0, none, none, past);
    const int c7 = contract(0, 0, 0, none, 0, none, none, t.addDays(1));
    // Unpaid, overdue and without a status, so the offer flag is what keeps it out of the kinds it
    // would otherwise match.
    const int c8 = contract(1000, 0, 500, d(t.addDays(-1)), 0, none, none, past, -1);   // a proposal
    Q_UNUSED(c2)
    Q_UNUSED(c4)
    Q_UNUSED(c7)
    Q_UNUSED(c8)
    const auto invoice = [&](double total, double paid, const QDate& validTo) {
        const int key = ++nextKey;
        exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_MF_ID, S_F_ID, S_TOTAL, S_DATE_EX, "
                            "S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE, S_IS_OFFER, S_KURS) VALUES (%1, 'Р%1', %2, 101, %3, "
                            "%4, %5, -1, 0, 0, 0, 1)")
                 .arg(key)
                 .arg(d(past))
                 .arg(firmA)
                 .arg(total)
                 .arg(d(validTo)));
        if (paid) pay(QStringLiteral("SCHET"), key, paid);
        exec(QStringLiteral("UPDATE SCHET SET S_TOTAL=S_TOTAL WHERE S_KEY_ID=%1").arg(key));
        return key;
    };
    // Unpaid and past its valid date, so it is in both invoice kinds. The next one lacks 0,05 of
    // 500 and is in neither.
    const int i1 = invoice(500, 0, t.addDays(-1));
    invoice(500, 499.95, t.addDays(-1));
    // With 0,15 paid it is still overdue but no longer wholly unpaid, so it is in -2205 and not in
    // -2206.
    const int i3 = invoice(500, 0.15, t.addDays(-1));
    invoice(0, 0, t.addDays(-1));   // a total of 0 is never due
    invoice(500, 0, t.addDays(1));
    // Serves two tables whose columns differ only by their prefix, so the table and the prefix
    // must be passed as a matching pair.
    const auto statusDoc = [&](const char* table, const char* p, const QString& status) {
        const int key = ++nextKey;
        exec(QStringLiteral("INSERT INTO %1 (%2KEY_ID, %2NUMBER, %2DDATE, %2MF_ID, %2F_ID, %2STATUS, %2ACTIVE, "
                            "%2IS_DELETED, %2IS_TEMPLATE) VALUES (%3, 'N%3', %4, 101, %5, %6, -1, 0, 0)")
                 .arg(QString::fromLatin1(table), QString::fromLatin1(p))
                 .arg(key)
                 .arg(d(past))
                 .arg(firmA)
                 .arg(status));
        return key;
    };
    const int w1 = statusDoc("RASHOD", "R_", none);
    statusDoc("RASHOD", "R_", plus);
    // A status of one blank must count as none, just as the null in the row above does for the
    // other table.
    const int a1 = statusDoc("ACT", "A_", QStringLiteral("' '"));
    statusDoc("ACT", "A_", plus);
    const auto offer = [&](const QDate& term, int active) {
        const int key = ++nextKey;
        exec(QStringLiteral("INSERT INTO OFFER (OF_KEY_ID, OF_NUMBER, OF_DDATE, OF_MF_ID, OF_F_ID, OF_TERM_DDATE, "
                            "OF_ACTIVE, OF_IS_DELETED, OF_IS_TEMPLATE) VALUES (%1, 'П%1', %2, 101, %3, %4, %5, 0, 0)")
                 .arg(key)
                 .arg(d(past))
                 .arg(firmA)
                 .arg(d(term))
                 .arg(active));
        return key;
    };
    // Active and past its term by a day. The two after it fail one condition each: the term is
    // still to come, or the offer is no longer active.
    const int o1 = offer(t.addDays(-1), -1);
    offer(t.addDays(1), -1);
    offer(t.addDays(-1), 0);

    // One entry for each event kind, and a document may stand in several: the unpaid contract is
    // in three. Documents made above but named in no entry must not be listed anywhere.
    const std::map<int, std::set<int>> expected = {
        {-2201, {c1, c3, c5}}, {-2202, {c1}}, {-2203, {c1, c5}}, {-2204, {c3}}, {-2205, {i1, i3}},
        {-2206, {i1}},         {-2207, {c6}}, {-2208, {w1}},     {-2209, {a1}}, {-2210, {o1}},
    };
    sales::events::EventFilter filter;
    filter.eventDate = t;
    filter.periodKey = 1;
    // The documents are dated 30 days back, so a start 60 days back takes them in and leaves the
    // date conditions of each kind to decide.
    filter.startDate = t.addDays(-60);
    for (const auto& [code, keys] : expected) {
        sales::events::EventQuery q;
        ASSERT_TRUE(sales::events::BuildEventQuery(code, filter, q));
        // The sets must be equal, so a document too many fails as well as one too few.
        EXPECT_EQ(keysOf(q.sql, q.names, q.values, q.keyColumn), keys) << code;
    }
    // Documents dated before the start date never count, however overdue.
    filter.startDate = t;
    // With the start moved to today, the contracts dated 30 days back drop out, although three of
    // them were listed for this kind just before.
    sales::events::EventQuery q;
    ASSERT_TRUE(sales::events::BuildEventQuery(-2201, filter, q));
    EXPECT_TRUE(keysOf(q.sql, q.names, q.values, q.keyColumn).empty());
    // A code that is no event kind gives false, and the caller must check this before it uses the
    // query.
    EXPECT_FALSE(sales::events::BuildEventQuery(-1, filter, q));
}

// The type and state filters follow the table of the chosen event kind: one visible filter
// each, a tree for a table that has categories, none left over from the table before.
TEST_F(ProjectsTest, EventFiltersShowOneTypeAndStateFilterForEachTable)
{
    sales::TListEventForm events;
    events.OpenList(QStringLiteral("Події"), QStringLiteral("Події"),
                    {QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")},
                    {QStringLiteral("1"), QStringLiteral("EventType")}, {}, {}, settings);
    events.show();
    // Finds the filters by object name and keeps the visible ones. A hidden control of that name
    // is allowed; two visible ones would show up as a size of 2.
    const auto shown = [&events](const char* name) {
        QApplication::processEvents();
        QList<QWidget*> out;
        for (QWidget* w : events.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) out << w;
        return out;
    };
    // Invoice, contract, act, invoice again: categories, categories, none, categories.
    for (const int code : {-2206, -2201, -2209, -2205}) {
        events.SetEventType(code);
        // The act is the one kind in this round without categories. It stands between kinds that
        // have them, so both the change to a plain filter and the way back to a tree are tested.
        const bool hasCategories = code != -2209;
        for (const char* name : {"DocTypeDBEdit", "DocStateDBEdit"}) {
            const QList<QWidget*> visible = shown(name);
            // ASSERT stops the test here, because front() on an empty list is undefined behaviour.
            ASSERT_EQ(visible.size(), 1) << code << " " << name;
            EXPECT_EQ(visible.front()->isEnabled(), hasCategories) << code << " " << name;
            // Without categories the filter is disabled and of another class than the tree; with
            // them it is an enabled tree.
            EXPECT_EQ(qobject_cast<TRyDBComboTreeView*>(visible.front()) != nullptr, hasCategories) << code << " " << name;
        }
    }
    events.close();
}

} // namespace
