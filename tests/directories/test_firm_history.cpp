// The contact history over a real database: the wizard's write of a new firm, its person
// and the entry at once (and of nothing when the database refuses), the main contact of a
// firm, the entry card's reminder rules and save, the journal's trees and filters, a
// firm's journal, and the links from the counterparty list, its card and the document
// operations.
#include "DirectoryFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "directories/common/DataSetEdit.h"
#include "directories/firms/FirmForm.h"
#include "directories/firms/ListFirmForm.h"
#include "directories/history/FirmHistoryForm.h"
#include "directories/history/FirmHistoryRules.h"
#include "directories/history/ListFirmHistoryForm.h"
#include "directories/history/WizardFirmHistory.h"
#include "core/controls/ComboTreeView.h"
#include "framework/groups/GrpEditForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/pickers/DateSelectForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

using testsupport::findAction;
using testsupport::typeText;

namespace {

// addType writes this value into TP_CATEGORY and openJournal passes it back as the category of the
// type tree. Both must use the same text, or the journal would ask for types the fixture did not
// insert.
const QString kFhCategory = QStringLiteral("FirmHistoryName");

// --- rules without a window ---------------------------------------------------------------

TEST(FirmHistoryRules, ReminderDates)
{
    // The day is fixed and handed to the rules, so the expected values below do not depend on when
    // the test runs.
    const QDate today(2025, 6, 15);
    // The two flags are kept apart because they part ways at one moment. A reminder at 00:00 of
    // 15.06.2025 is not in the past, since that goes by the day, yet it is already overdue. At
    // 09:30 of the same day it is neither, and at 23:59 of the day before it is both.
    struct Row {
        QDateTime reminder;
        bool past;
        bool overdue;
    };
    const Row rows[] = {
        {QDateTime(QDate(2025, 6, 14), QTime(23, 59)), true, true},   // yesterday
        {QDateTime(today, QTime(0, 0)), false, true},                 // the start of today
        {QDateTime(today, QTime(9, 30)), false, false},               // later today
        {QDateTime(QDate(2025, 6, 16), QTime(0, 0)), false, false},   // tomorrow
        {QDateTime(), false, false},                                  // none
    };
    // The rows carry no names, so a failure prints the reminder itself to tell which row it came
    // from.
    for (const Row& r : rows) {
        EXPECT_EQ(firmhistory::ReminderInPast(r.reminder, today), r.past) << r.reminder.toString().toStdString();
        EXPECT_EQ(firmhistory::ReminderOverdue(r.reminder, today), r.overdue) << r.reminder.toString().toStdString();
    }
    // A bare date takes the hours and minutes of now, never the seconds; a time stays.
    EXPECT_EQ(firmhistory::ReminderWithTime(QDateTime(today, QTime(0, 0)), QTime(14, 7, 33)),
              QDateTime(today, QTime(14, 7)));
    // A time other than midnight counts as chosen and is left alone: 08:00 stays 08:00 although
    // now is 14:07:33. Midnight is therefore the mark of a bare date.
    EXPECT_EQ(firmhistory::ReminderWithTime(QDateTime(today, QTime(8, 0)), QTime(14, 7, 33)), QDateTime(today, QTime(8, 0)));
    // With no reminder there is nothing to add a time to: the result stays invalid instead of
    // becoming today at 14:07.
    EXPECT_FALSE(firmhistory::ReminderWithTime(QDateTime(), QTime(14, 7)).isValid());
    // A new person's text: three lines, cut to the column.
    EXPECT_EQ(firmhistory::NewPersonText(QStringLiteral("Іван"), QStringLiteral("044"), QStringLiteral("067")),
              QStringLiteral("Іван\r\n044\r\n067"));
    // The limit holds for the joined text, not for the name alone: the name has 120 letters, and
    // with the line break and the phone behind it the result is still exactly 100 characters.
    EXPECT_EQ(firmhistory::NewPersonText(QString(120, u'Я'), QStringLiteral("044"), QString()).size(), 100);
}

// --- fixture ------------------------------------------------------------------------------

class HistoryTest : public testsupport::DirectoryTest {
protected:
    // Prepares what the tests below take for granted: own firm 101 filled in far enough for the
    // wizard to start, and three contact types. Groups, firms and persons are left to each test,
    // because several tests depend on there being no group at all.
    void SetUp() override
    {
        // The base set-up has to come first: td1 is used right after it and is not created here.
        DirectoryTest::SetUp();
        // The own firm is ready for work, so the wizard may start.
        td1->RunWrite([&] {
            // The row of own firm 101 must exist already, since an UPDATE that finds no row
            // changes nothing and raises no error. The last test of the file clears M_CODE of this
            // same row to get a firm that is not ready.
            td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_LNAME='ТОВ Альфа', M_CODE='32855961', M_VAT_VAL=20 "
                                              "WHERE M_KEY_ID=101"),
                               {}, {}, false);
        });
        // The key and the value of each type are the same number, and the tests address tree nodes
        // by it. Node -1 is the one that lifts the type filter; -2401 and -2402 are the types
        // entries are really given.
        addType(-1, "     Всі", -1);
        addType(-2401, "+ Вхідний", -2401);
        addType(-2402, "- Вихідний", -2402);
    }
    // Adds one contact type of period 0 with no parent. As in the other helpers here, columns and
    // values are matched by position, so a column added to one list needs its value at the same
    // place in the other.
    void addType(int key, const char* name, int value)
    {
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_CATEGORY"),
                QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_VALUE_INTEGER"), QStringLiteral("TP_PARENT_ID")},
               {key, QString::fromUtf8(name), kFhCategory, 0, value, 0});
    }
    // Adds a group of the contact journal. The parent is not a column of GRP: it is a separate row
    // of TBL_GRP whose master table is GRP itself, with the parent as TG_MASTER_ID and the child
    // as TG_GRP_ID. A parent of 0 means a top-level group, and no link is written.
    void addGroup(int key, const char* name, int parent = 0)
    {
        insert(QStringLiteral("GRP"),
               {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
               {key, QString::fromUtf8(name), QStringLiteral("FIRM_HIS"), 0});
        if (parent)
            insert(QStringLiteral("TBL_GRP"),
                   {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                   {QStringLiteral("GRP"), parent, key});
    }
    // The short and the full name get the same text, as no test that uses this helper tells them
    // apart.
    void addFirm(int key, const char* name)
    {
        insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME")},
               {key, QString::fromUtf8(name), QString::fromUtf8(name)});
    }
    // The mark of a main contact is -1, not 1; the default 0 leaves the firm without one. Each
    // person gets the phone 044 111, which the wizard test later expects to find copied to a new
    // person.
    void addContact(int key, int firm, const char* name, int main = 0)
    {
        insert(QStringLiteral("FIRM_CONTACT"),
               {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"), QStringLiteral("FC_TEL"),
                QStringLiteral("FC_MAIN_CONTACT")},
               {key, firm, QString::fromUtf8(name), QStringLiteral("044 111"), main});
    }
    // Writes an entry straight into the table, past the rules of the card, which is how a test
    // gets an entry with a past reminder or without a group. Group 0 and an invalid term are
    // stored as NULL rather than as zero or an empty date. The entry names no person, and its user
    // is 7, the one the tests expect of new entries.
    void addEntry(int key, int firm, int type, int group, const QDateTime& date, const QDateTime& term, const char* subject)
    {
        insert(QStringLiteral("FIRM_HIS"),
               {QStringLiteral("FH_KEY_ID"), QStringLiteral("FH_F_ID"), QStringLiteral("FH_TYPE"), QStringLiteral("FH_GRP_ID"),
                QStringLiteral("FH_DDATE"), QStringLiteral("FH_TERM_DDATE"), QStringLiteral("FH_SUBJECT"),
                QStringLiteral("FH_MASTER_USER")},
               {key, firm, type, group ? QVariant(group) : QVariant(), date, term.isValid() ? QVariant(term) : QVariant(),
                QString::fromUtf8(subject), 7});
    }
    // The keys of the rows a list shows, in its order.
    static QList<int> keysOf(db::Query& q)
    {
        QList<int> keys;
        // The rows are all fetched before the walk, so the keys cover the whole result and not
        // just the part a list has read so far.
        q.fetchAll();
        for (q.first(); !q.eof(); q.next()) keys << q.field(QStringLiteral("FH_KEY_ID")).asInteger();
        // The query belongs to the list on show, so it is put back on its first row instead of
        // being left at the end.
        q.first();
        return keys;
    }
    // Types into the field and leaves it, as a person tabbing on.
    static void enter(QWidget* w, const char* name, const QString& text)
    {
        auto* e = w->findChild<TDBEdit*>(QString::fromLatin1(name));
        // A fatal check in a helper leaves the helper, not the test that called it. The failure is
        // recorded and the test goes on with the field unfilled.
        ASSERT_NE(e, nullptr) << name;
        typeText(e, text);
        // Nothing here moves the focus out of the field, so the typed text is handed to the record
        // by this call.
        e->UpdateRecord();
    }
    static QString today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }
    // The journal as the dispatcher opens it for all firms, or for one.
    void openJournal(TListFirmHistoryForm& list, int firm, const QDate& start = QDate::currentDate().addDays(-30))
    {
        // The two ways of opening differ in more than the firm. For all firms the start date is a
        // parameter, by default 30 days back, and older entries stay out. For one firm no date is
        // passed, so start has no effect and entries of any age are shown; the firm goes in both
        // as F_KEY_ID and as the value of FH_F_ID.
        if (firm == 0)
            list.OpenList(QStringLiteral("Історія контактів: 1"), QStringLiteral("Історія контактів"),
                          {QStringLiteral("FH_DDATEFH_DDATE"), QStringLiteral("FILTER_FF_KEY_ID"), QStringLiteral("TP_CATEGORY"),
                           QStringLiteral("TP_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
                          {start.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("-1"), kFhCategory, QStringLiteral("0"),
                           QStringLiteral("FIRM_HIS"), QStringLiteral("0")},
                          {}, {}, settings);
        else
            list.OpenList(QStringLiteral("Фірми>Історія контактів: 1"), QStringLiteral("Історія контактів"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"),
                           QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
                          {QString::number(firm), kFhCategory, QStringLiteral("0"), QStringLiteral("FIRM_HIS"), QStringLiteral("0")},
                          {QStringLiteral("FH_F_ID")}, {QString::number(firm)}, settings);
    }
    // Fills the wizard for a new firm up to its last page.
    void newFirmPath(TWizardFirmHistoryForm& w, const char* firm)
    {
        // The path begins on the page where the firm is chosen, so a wizard that has moved on must
        // be brought back there first.
        w.NewFirmBtnClick();
        // These checks end this helper alone, so callers check the current page again after it
        // returns.
        ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::NewFirmPage);
        enter(&w, "FSnameEdit", QString::fromUtf8(firm));
        enter(&w, "FLnameEdit", QStringLiteral("ТОВ ") + QString::fromUtf8(firm));
        // Name, phone and mobile come back later as the three lines of the entry's contact text;
        // the e-mail is kept with the person but is not part of that text.
        enter(&w, "FCNameEdit", QStringLiteral("Петро Коваль"));
        enter(&w, "FCTelEdit", QStringLiteral("044 555"));
        enter(&w, "FCMobileEdit", QStringLiteral("067 123"));
        enter(&w, "FCEMailEdit", QStringLiteral("petro@omega.ua"));
        w.next();
        ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::NewHistoryPage);
        typeText(w.findChild<TDBMemo*>(QStringLiteral("HSubjectMemo")), QStringLiteral("Дзвінок щодо поставки"));
        // No type is chosen for the user; a click on the node the tree stands on chooses it.
        EXPECT_TRUE(w.Record()->isNull(QStringLiteral("HType")));
        // The tree may have a current node without a selected one. Only a selection counts as a
        // choice, so a user cannot write a type he did not pick.
        ASSERT_FALSE(w.TypeTree()->HasSelection());
        // Whatever type happens to be first is good enough here, so the next check compares the
        // record with the tree's own selection and not with a number.
        w.TypeTree()->TreeView()->topLevelItem(0)->setSelected(true);
        EXPECT_EQ(w.Record()->asInteger(QStringLiteral("HType")), w.TypeTree()->SelectedId());
        // Now the type the tests look for in the database is chosen, replacing the one from the
        // click.
        w.TypeTree()->LocateNode(-2401, true);
        // Where this leads depends on the data: to the group page when the journal has groups,
        // otherwise straight to the last page. Each caller checks the one it expects.
        w.next();
    }
};

// --- the wizard ---------------------------------------------------------------------------

TEST_F(HistoryTest, WizardWritesTheNewFirmItsMainContactAndTheEntryAtOnce)
{
    // The group has to be there for the wizard to stop at its group page; without it newFirmPath
    // would end on the last page.
    addGroup(8101, "Продажі");
    TWizardFirmHistoryForm w;
    // The three numbers are the contact type, the firm and the person to start with; zero leaves
    // each to be chosen in the wizard.
    w.Start(0, 0, 0, settings);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Створити новий контакт в історії фірм"));
    EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::SelectFirmPage);
    // Next without a firm is refused.
    w.next();
    EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::SelectFirmPage);
    // Reading with value(0) gives an empty text when no message came, so a missing refusal fails
    // this check instead of breaking off the run.
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("Виберіть фірму"));
    // The new firm's page wants its name, the person's name, phone and e-mail.
    w.NewFirmBtnClick();
    enter(&w, "FSnameEdit", QStringLiteral("Омега"));
    w.next();
    EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::NewFirmPage);
    // Going back returns to the firm page, where newFirmPath starts by clicking the button for a
    // new firm.
    w.back();
    newFirmPath(w, "Омега");
    // A type and a subject are wanted; the group has no subgroups, so it is taken.
    ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::SelectGrpPage);
    w.GroupTree()->LocateNode(8101, false);
    w.next();
    ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::SavePage);
    // The last page names the button as it reads.
    EXPECT_EQ(w.button(QWizard::FinishButton)->text(), QStringLiteral("&Завершити"));
    // The sentence may stand in any label of the page, so the texts of all of them are joined and
    // searched as one.
    QStringList lastPage;
    for (const QLabel* label : w.currentPage()->findChildren<QLabel*>()) lastPage << label->text();
    EXPECT_TRUE(lastPage.join(u' ').contains(QStringLiteral("Натисніть кнопку «Завершити»"))) << lastPage.join(u'|').toStdString();
    // The refusals provoked above are dropped, so the check after the save sees just what the save
    // itself had to say.
    messages->clear();
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();

    const int firm = value(QStringLiteral("SELECT F_KEY_ID FROM FIRM WHERE F_SNAME='Омега'")).toInt();
    // A query that finds nothing gives 0 here, and the checks below would then look for the person
    // and the entry of firm 0, so the test stops.
    ASSERT_GT(firm, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT F_LNAME FROM FIRM WHERE F_KEY_ID=:P1"), {firm}).toString(), QStringLiteral("ТОВ Омега"));
    EXPECT_EQ(value(QStringLiteral("SELECT F_MASTER_USER FROM FIRM WHERE F_KEY_ID=:P1"), {firm}).toInt(), 7);
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_F_ID=") + QString::number(firm)), 1);
    const int person = value(QStringLiteral("SELECT FC_KEY_ID FROM FIRM_CONTACT WHERE FC_F_ID=:P1"), {firm}).toInt();
    // The firm is new and had nobody, so its first person becomes the main contact, marked with
    // -1.
    EXPECT_EQ(value(QStringLiteral("SELECT FC_MAIN_CONTACT FROM FIRM_CONTACT WHERE FC_KEY_ID=:P1"), {person}).toInt(), -1);
    EXPECT_EQ(value(QStringLiteral("SELECT FC_EMAIL FROM FIRM_CONTACT WHERE FC_KEY_ID=:P1"), {person}).toString(),
              QStringLiteral("petro@omega.ua"));
    ASSERT_EQ(count(QStringLiteral("FIRM_HIS"), QStringLiteral("FH_F_ID=") + QString::number(firm)), 1);
    const QString where = QStringLiteral(" FROM FIRM_HIS WHERE FH_F_ID=") + QString::number(firm);
    // WrittenKey gives the key of the entry, not that of the firm or the person written along with
    // it.
    EXPECT_EQ(value(QStringLiteral("SELECT FH_KEY_ID") + where).toInt(), w.WrittenKey());
    EXPECT_EQ(value(QStringLiteral("SELECT FH_CONTACT_ID") + where).toInt(), person);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_TYPE") + where).toInt(), -2401);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_GRP_ID") + where).toInt(), 8101);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_SUBJECT") + where).toString(), QStringLiteral("Дзвінок щодо поставки"));
    // The entry keeps its own copy of the person as text: name, phone and mobile on separate
    // lines, in the form NewPersonText builds.
    EXPECT_EQ(value(QStringLiteral("SELECT FH_CONTACT") + where).toString(), QStringLiteral("Петро Коваль\r\n044 555\r\n067 123"));
    EXPECT_EQ(value(QStringLiteral("SELECT FH_TEXT") + where).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT FH_USERNAME") + where).toString(), QStringLiteral("Оксана"));
    // The entry is dated by day: the stored moment is the start of today, not the time of the
    // save.
    EXPECT_EQ(value(QStringLiteral("SELECT FH_DDATE") + where).toDateTime(), QDate::currentDate().startOfDay());
    EXPECT_TRUE(value(QStringLiteral("SELECT FH_TERM_DDATE") + where).isNull());
    // The firm shows once in the counterparty list, with its person.
    EXPECT_EQ(count(QStringLiteral("FIRM_VIEW"), QStringLiteral("F_KEY_ID=") + QString::number(firm)), 1);
}

// The database is made to refuse the entry while it would accept the firm and the person. Finding
// none of the three afterwards shows that they are written as one unit.
TEST_F(HistoryTest, AFailedWriteLeavesNothingAndSaysWhyOnTheLastPage)
{
    // The exception is created in a write of its own, so it already exists when the trigger that
    // names it is made. Its text is what the wizard is later expected to show.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_FH_FAIL 'Історію не записано'"), {}, {}, false); });
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_FH_FAIL FOR FIRM_HIS ACTIVE BEFORE INSERT POSITION 99 AS "
                                          "BEGIN EXCEPTION TEST_FH_FAIL; END"),
                           {}, {}, false);
    });
    TWizardFirmHistoryForm w;
    w.Start(0, 0, 0, settings);
    w.show();
    newFirmPath(w, "Сигма");
    // Without groups the group page is passed over.
    ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::SavePage);
    w.accept();
    // A failed save must not close the wizard: the user stays on the last page, with all he
    // entered, and can try again.
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::SavePage);
    EXPECT_EQ(w.WrittenKey(), 0);
    // isHidden asks about the label's own state. isVisible would also depend on whether the
    // windows around it are shown.
    EXPECT_FALSE(w.ReasonLabel()->isHidden());
    EXPECT_TRUE(w.ReasonLabel()->text().contains(QStringLiteral("Історію не записано"))) << w.ReasonLabel()->text().toStdString();
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_SNAME='Сигма'")), 0);
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_CONTACT='Петро Коваль'")), 0);
    EXPECT_EQ(count(QStringLiteral("FIRM_HIS")), 0);
    // Nor the group the entry was to get.
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_MASTER_TABLE='FIRM_HIS'")), 0);

    // Once the database takes it, the same wizard writes everything once.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DROP TRIGGER TEST_FH_FAIL"), {}, {}, false); });
    // Nothing is typed again: the second try works from the values still held in the record.
    // Counts of exactly one show that the failed try left no rows behind to be doubled.
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_SNAME='Сигма'")), 1);
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_CONTACT='Петро Коваль'")), 1);
    EXPECT_EQ(count(QStringLiteral("FIRM_HIS")), 1);
}

// What the database cannot keep of a field of the wizard is told by the field as the wizard
// shows it, never by the column it is written to.
TEST_F(HistoryTest, AValueTheDatabaseCannotKeepIsToldByTheWizardsFieldNotItsColumn)
{
    TWizardFirmHistoryForm w;
    w.Start(0, 0, 0, settings);
    w.show();
    newFirmPath(w, "Дельта");
    ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::SavePage);
    // A letter of no code page the database keeps its texts in.
    directories::EditRow(*w.Record());
    // The value goes into the record directly, because the page with the e-mail field has already
    // been passed. The letter in question is «ś».
    w.Record()->setValue(QStringLiteral("FCEMail"), QStringLiteral("jośe@omega.ua"));
    w.Record()->post();
    w.accept();
    EXPECT_NE(w.result(), QDialog::Accepted);
    const QString reason = w.ReasonLabel()->text();
    // The reason must use the caption the user sees on the page; a column name would tell him
    // nothing about where to correct the value.
    EXPECT_TRUE(reason.contains(QStringLiteral("«e-mail»"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("FC_EMAIL"))) << reason.toStdString();
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_SNAME='Дельта'")), 0);
}

// A journal without groups: the wizard passes over the group page and gives the entry the
// journal's first group, made for it, so the entry opens in its card and is saved again.
// The next entry takes the same group; a journal with groups gives a final one.
TEST_F(HistoryTest, AWizardEntryWithoutAChosenGroupGetsOneAndIsSavedAgainInItsCard)
{
    TWizardFirmHistoryForm w;
    w.Start(0, 0, 0, settings);
    w.show();
    newFirmPath(w, "Дельта");
    ASSERT_EQ(w.currentId(), TWizardFirmHistoryForm::SavePage);
    // Messages are cleared here so that the card's save further down can be checked for complete
    // silence.
    messages->clear();
    w.accept();
    ASSERT_EQ(w.result(), QDialog::Accepted) << w.ReasonLabel()->text().toStdString();
    const int entry = w.WrittenKey();
    ASSERT_GT(entry, 0);
    ASSERT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_MASTER_TABLE='FIRM_HIS'")), 1);
    const int group = value(QStringLiteral("SELECT G_KEY_ID FROM GRP WHERE G_MASTER_TABLE='FIRM_HIS' AND G_PERIOD_ID=0 AND "
                                           "G_SNAME='Загальна'"))
                          .toInt();
    // The group is looked up by name because its key is made during the save. The comparison after
    // this would prove little if both sides could be 0.
    ASSERT_GT(group, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_GRP_ID FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {entry}).toInt(), group);

    // The card opens the entry with its group and saves it again.
    {
        TFirmHistoryForm card;
        card.OpenEntry(nullptr, entry, settings);
        data::MemDataSet* r = card.Record();
        // The card refuses to save an entry without a group, so an entry the wizard left without
        // one could be opened but not saved again. This is why the wizard has to supply a group
        // itself.
        EXPECT_EQ(r->asInteger(QStringLiteral("FH_GRP_ID")), group);
        r->edit();
        r->setValue(QStringLiteral("FH_SUBJECT"), QStringLiteral("Дзвінок щодо поставки: домовились"));
        r->post();
        ASSERT_TRUE(card.SaveEntry()) << messages->texts().join(u'\n').toStdString();
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT FH_SUBJECT FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {entry}).toString(),
              QStringLiteral("Дзвінок щодо поставки: домовились"));

    // The next wizard offers the group, and an entry without a choice takes the same one.
    TWizardFirmHistoryForm next;
    next.Start(0, 0, 0, settings);
    next.show();
    newFirmPath(next, "Епсилон");
    // The first wizard passed over this page; now the journal has the group made for the first
    // entry, so the page appears. This second wizard is not finished, and its firm is not written.
    EXPECT_EQ(next.currentId(), TWizardFirmHistoryForm::SelectGrpPage);
    const int firm = value(QStringLiteral("SELECT F_KEY_ID FROM FIRM WHERE F_SNAME='Дельта'")).toInt();
    // From here the entries are written by the function alone, with firm and person given by key.
    // No group is set in the entry, which is the case under test.
    firmhistory::WizardEntry e;
    e.firmKey = firm;
    e.personKey = value(QStringLiteral("SELECT FC_KEY_ID FROM FIRM_CONTACT WHERE FC_F_ID=:P1"), {firm}).toInt();
    e.date = QDate::currentDate();
    e.subject = QStringLiteral("Другий дзвінок");
    e.type = -2401;
    const int second = firmhistory::WriteWizardEntry(e, settings).entry;
    EXPECT_EQ(value(QStringLiteral("SELECT FH_GRP_ID FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {second}).toInt(), group);
    // Still one group: a second entry without a choice reuses the first group and does not make
    // another of the same name.
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_MASTER_TABLE='FIRM_HIS'")), 1);

    // Among groups with subgroups, a final one is given, the first by name.
    addGroup(8601, "Аналітика");
    // The names are set against the keys on purpose. 8601 «Аналітика» is first by name but has
    // subgroups, so it is not final. Of the final ones, «Б роздріб» (8603) comes before «Загальна»
    // and «Я опт» (8602), so 8603 is expected; a choice by lowest key among the new subgroups
    // would give 8602.
    addGroup(8602, "Я опт", 8601);
    addGroup(8603, "Б роздріб", 8601);
    e.subject = QStringLiteral("Третій дзвінок");
    const int third = firmhistory::WriteWizardEntry(e, settings).entry;
    EXPECT_EQ(value(QStringLiteral("SELECT FH_GRP_ID FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {third}).toInt(), 8603);
}

TEST_F(HistoryTest, APersonAddedToAFirmIsItsMainContactOnlyWhenItHasNone)
{
    struct Row {
        const char* firm;
        int existing;   // -1: a main contact, 0: a contact that is not main, 1: no contact
        int expected;
    };
    // A new person becomes main (-1) for a firm whose only contact is not main and for a firm with
    // no contacts, and stays ordinary (0) where a main contact exists already.
    const Row rows[] = {{"З головним", -1, 0}, {"Без головного", 0, -1}, {"Без контактів", 1, -1}};
    int key = 9100;
    for (const Row& r : rows) {
        ++key;
        addFirm(key, r.firm);
        // Persons get the firm's key plus 500: firm 9101 has person 9601 and firm 9102 has 9602,
        // while firm 9103 gets none. The last part of the test relies on 9101 and 9601.
        if (r.existing != 1) addContact(key + 500, key, "Перший", r.existing);
        firmhistory::WizardEntry e;
        e.firmKey = key;
        // A name without a person key asks for a new person to be written; further down a key
        // without a name refers to one that exists.
        e.personName = QStringLiteral("Новий");
        e.tel = QStringLiteral("044");
        e.date = QDate::currentDate();
        e.subject = QStringLiteral("Зустріч");
        e.type = -2401;
        e.masterUser = 7;
        const firmhistory::WrittenKeys keys = firmhistory::WriteWizardEntry(e, settings);
        EXPECT_EQ(keys.firm, key);
        EXPECT_EQ(value(QStringLiteral("SELECT FC_MAIN_CONTACT FROM FIRM_CONTACT WHERE FC_KEY_ID=:P1"), {keys.person}).toInt(),
                  r.expected)
            << r.firm;
        // In each case the firm ends with exactly one main contact: the old one in the first row,
        // the new one in the other two.
        EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_MAIN_CONTACT=-1 AND FC_F_ID=") + QString::number(key)), 1)
            << r.firm;
        EXPECT_EQ(count(QStringLiteral("FIRM_VIEW"), QStringLiteral("F_KEY_ID=") + QString::number(key)), 1) << r.firm;
    }
    // A person chosen from the firm gives the entry his full text.
    firmhistory::WizardEntry e;
    e.firmKey = 9101;
    e.personKey = 9601;
    e.date = QDate::currentDate();
    e.subject = QStringLiteral("Лист");
    const firmhistory::WrittenKeys keys = firmhistory::WriteWizardEntry(e, settings);
    // The person's own key comes back, so nobody new was written. His text is read from the
    // database and cut to 100 characters, the same limit as for a new person's text.
    EXPECT_EQ(keys.person, 9601);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_CONTACT FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {keys.entry}).toString(),
              value(QStringLiteral("SELECT FC_FULL FROM FIRM_CONTACT WHERE FC_KEY_ID=9601")).toString().left(100));
}

// Start takes the wizard past the pages whose answers it already has: with a firm it opens on the
// persons, with a firm and a person on the contact itself. A person is chosen for the user only
// when there is no other to choose from.
TEST_F(HistoryTest, StartedForAFirmTheWizardGoesToItsPersonsAndChoosesTheOnlyOne)
{
    addFirm(9201, "Один");
    addContact(9211, 9201, "Єдиний");
    addFirm(9202, "Два");
    addContact(9221, 9202, "Перший");
    addContact(9222, 9202, "Другий");
    {
        TWizardFirmHistoryForm w;
        w.Start(0, 9201, 0, settings);
        w.show();
        EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::SelectContactPage);
        // The firm is settled by Start, so the pages that would pick or create another one are
        // switched off.
        EXPECT_FALSE(w.PageEnabled(TWizardFirmHistoryForm::SelectFirmPage));
        EXPECT_FALSE(w.PageEnabled(TWizardFirmHistoryForm::NewFirmPage));
        EXPECT_EQ(w.Record()->asInteger(QStringLiteral("HContactId")), 9211);
        // Though its page is skipped, the name of the firm is loaded into the record.
        EXPECT_EQ(w.Record()->asString(QStringLiteral("FSname")), QStringLiteral("Один"));
    }
    {
        TWizardFirmHistoryForm w;
        w.Start(0, 9202, 0, settings);
        w.show();
        // With two persons none is chosen in advance, so going on at once is refused.
        EXPECT_TRUE(w.Record()->isNull(QStringLiteral("HContactId")));
        w.next();
        EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::SelectContactPage);
        EXPECT_EQ(messages->texts().value(0), QStringLiteral("Виберіть співробітника"));
        // A new person of the firm shares the phone of the one the list stands on.
        w.PersonList()->setCurrentItem(w.PersonList()->topLevelItem(1));
        w.NewContactBtnClick();
        EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::NewContactPage);
        EXPECT_EQ(w.Record()->asString(QStringLiteral("FCTel")), QStringLiteral("044 111"));
        // While a new person is being entered the record points to no existing one, although the
        // list stood on a row when the button was clicked.
        EXPECT_TRUE(w.Record()->isNull(QStringLiteral("HContactId")));
    }
    {
        // Started for a firm and its person: the contact itself comes first.
        TWizardFirmHistoryForm w;
        // The order of the arguments is type, firm, person, and here each of them is given.
        w.Start(-2402, 9202, 9222, settings);
        w.show();
        EXPECT_EQ(w.currentId(), TWizardFirmHistoryForm::NewHistoryPage);
        EXPECT_EQ(w.Record()->asInteger(QStringLiteral("HContactId")), 9222);
        EXPECT_EQ(w.Record()->asInteger(QStringLiteral("HType")), -2402);
        EXPECT_EQ(w.Record()->asString(QStringLiteral("FCName")), QStringLiteral("Другий"));
    }
}

TEST_F(HistoryTest, EntriesOfTheWizardAndOfTheCardTakeTheirKeysFromOneGenerator)
{
    addFirm(9301, "Ключ");
    addContact(9311, 9301, "Особа");
    addGroup(8301, "Тема");
    firmhistory::WizardEntry e;
    e.firmKey = 9301;
    e.personKey = 9311;
    e.date = QDate::currentDate();
    e.subject = QStringLiteral("Перший");
    e.type = -2401;
    const int first = firmhistory::WriteWizardEntry(e, settings).entry;
    // GEN_ID with a step of 0 reads the generator without moving it, so this is the last key
    // handed out, and it must be the entry's.
    EXPECT_EQ(first, value(QStringLiteral("SELECT GEN_ID(FHIS_KEY_GEN, 0) FROM RDB$DATABASE")).toInt());

    TFirmHistoryForm card;
    card.OpenEntry(nullptr, 0, settings);
    card.NewEntry(-2401);
    data::MemDataSet* r = card.Record();
    r->setValue(QStringLiteral("FH_F_ID"), 9301);
    r->setValue(QStringLiteral("FH_SUBJECT"), QStringLiteral("Другий"));
    r->setValue(QStringLiteral("FH_GRP_ID"), 8301);
    r->post();
    ASSERT_TRUE(card.SaveEntry()) << messages->texts().join(u'\n').toStdString();
    // The next number exactly: the card draws from the same generator, and neither side uses up
    // more than one key for an entry.
    EXPECT_EQ(card.Key(), first + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_SUBJECT FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {first + 1}).toString(),
              QStringLiteral("Другий"));
}

// --- the entry card -----------------------------------------------------------------------

TEST_F(HistoryTest, ReminderBeforeTodayIsRefusedABareDateTakesTheTimeAndAnOverdueOneShowsRed)
{
    addFirm(9401, "Нагадування");
    TFirmHistoryForm card;
    card.OpenEntry(nullptr, 0, settings);
    card.NewEntry(-2401);
    data::MemDataSet* r = card.Record();
    // Yesterday: the warning, and the field is empty again.
    r->setValue(QStringLiteral("FH_TERM_DDATE"), QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0)));
    // The check hangs on the change of the record's value, not on typing into the field, so a date
    // set by code is refused in the same way.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не можна встановлювати дату нагадування на минуле!")});
    EXPECT_TRUE(r->isNull(QStringLiteral("FH_TERM_DDATE")));
    // Any time of today is kept, and the start of today is already overdue.
    messages->clear();
    r->setValue(QStringLiteral("FH_TERM_DDATE"), QDate::currentDate().startOfDay());
    EXPECT_TRUE(messages->texts().isEmpty());
    // Set directly, midnight stays midnight. Filling in the time of now belongs to the pick from
    // the calendar, tested next.
    EXPECT_EQ(r->value(QStringLiteral("FH_TERM_DDATE")).toDateTime(), QDate::currentDate().startOfDay());
    EXPECT_TRUE(card.TermShownOverdue());

    // A date picked in the calendar is a bare date: it takes the hours and minutes of now.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // The runner takes the place of showing the dialog: it acts as the user and returns the button
    // he would press. As it returns a value, it cannot use the fatal checks of the test library
    // and leaves with a plain return instead.
    core::setModalRunner([tomorrow](QDialog& dialog) {
        auto* calendar = qobject_cast<TDateSelectForm*>(&dialog);
        EXPECT_NE(calendar, nullptr) << dialog.objectName().toStdString();
        if (!calendar) return int(QDialog::Rejected);
        calendar->SetDate(tomorrow);
        return int(core::mrOk);
    });
    // The moments before and after the pick enclose the time it may take. Both are cut to the
    // minute below, as the kept value has no seconds: a pick at 14:07:33 is kept as 14:07, which
    // is earlier than the uncut moment.
    const QTime before = QTime::currentTime();
    card.PickTermDate();
    const QTime after = QTime::currentTime();
    const QDateTime kept = r->value(QStringLiteral("FH_TERM_DDATE")).toDateTime();
    EXPECT_EQ(kept.date(), tomorrow);
    EXPECT_EQ(kept.time().second(), 0);
    EXPECT_GE(kept.time(), QTime(before.hour(), before.minute()));
    EXPECT_LE(kept.time(), QTime(after.hour(), after.minute()));
    EXPECT_FALSE(card.TermShownOverdue());

    // An entry whose reminder has passed opens with it kept and drawn red.
    addEntry(9901, 9401, -2401, 0, QDate::currentDate().addDays(-5).startOfDay(),
             QDateTime(QDate::currentDate().addDays(-2), QTime(9, 0)), "Минуле");
    messages->clear();
    TFirmHistoryForm old;
    // The refusal of past dates applies when a date is set, not when an entry is loaded. Otherwise
    // opening an old entry would warn the user and wipe its reminder.
    old.OpenEntry(nullptr, 9901, settings);
    EXPECT_TRUE(old.TermShownOverdue());
    EXPECT_FALSE(old.Record()->isNull(QStringLiteral("FH_TERM_DDATE")));
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(HistoryTest, TheCardChoosesTheOnlyPersonOfAFirmAndNeedsTheGroupToSave)
{
    addFirm(9501, "Одна особа");
    addContact(9511, 9501, "Марія");
    addFirm(9502, "Дві особи");
    addContact(9521, 9502, "Олег");
    addContact(9522, 9502, "Ганна");
    addGroup(8501, "Постачання");
    TFirmHistoryForm card;
    card.OpenEntry(nullptr, 0, settings);
    card.NewEntry(-2402);
    data::MemDataSet* r = card.Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("FH_MASTER_USER")), 7);
    EXPECT_EQ(r->value(QStringLiteral("FH_DDATE")).toDateTime(), QDate::currentDate().startOfDay());
    // Setting the firm is enough to bring in its person: there is one, so both the key and the
    // copied text are filled.
    r->setValue(QStringLiteral("FH_F_ID"), 9501);
    EXPECT_EQ(r->asInteger(QStringLiteral("FH_CONTACT_ID")), 9511);
    EXPECT_EQ(r->asString(QStringLiteral("FH_CONTACT")),
              value(QStringLiteral("SELECT FC_FULL FROM FIRM_CONTACT WHERE FC_KEY_ID=9511")).toString());
    r->setValue(QStringLiteral("FH_F_ID"), 9502);
    // The person chosen for the firm before has to go when the firm changes, or the entry would
    // name somebody who does not belong to it.
    EXPECT_TRUE(r->isNull(QStringLiteral("FH_CONTACT_ID")));
    EXPECT_TRUE(r->isNull(QStringLiteral("FH_CONTACT")));
    EXPECT_EQ(card.ContactList()->count(), 2);
    r->setValue(QStringLiteral("FH_SUBJECT"), QStringLiteral("Ціни"));
    r->post();
    // Without a group nothing is written.
    EXPECT_FALSE(card.SaveEntry());
    EXPECT_EQ(count(QStringLiteral("FIRM_HIS")), 0);
    // NewEntry leaves the record open for changes, so the values above could be set at once. After
    // post it is closed and has to be opened again.
    r->edit();
    r->setValue(QStringLiteral("FH_GRP_ID"), 8501);
    r->post();
    ASSERT_TRUE(card.SaveEntry());
    EXPECT_EQ(value(QStringLiteral("SELECT FH_F_ID FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {card.Key()}).toInt(), 9502);
    EXPECT_EQ(value(QStringLiteral("SELECT FH_USERNAME FROM FIRM_HIS WHERE FH_KEY_ID=:P1"), {card.Key()}).toString(),
              QStringLiteral("Оксана"));
}

TEST_F(HistoryTest, AGroupMadeInTheSessionIsOfferedAndShownByTheNextCard)
{
    addFirm(9551, "Одна особа");
    addContact(9561, 9551, "Марія");
    // A first card builds the session's drop-down tree of the journal's groups: none yet.
    {
        TFirmHistoryForm card;
        card.OpenEntry(nullptr, 0, settings);
        auto* combo = card.findChild<TRyDBComboTreeView*>(QStringLiteral("GrpDBEdit"));
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->GetTreeView()->topLevelItemCount(), 1);
        // This count is the point of the first card: the session now holds a tree without groups,
        // and the cards opened later must not show that stale state.
        EXPECT_EQ(combo->GetTreeView()->topLevelItem(0)->childCount(), 0);  // the empty choice only
    }
    // The group editor of the journal's tree writes the first group.
    TGrpEditForm editor;
    // The group is written through its editor and not with addGroup, because it is the program's
    // own save that the next card has to take notice of. The context names the same table and
    // period as the groups addGroup writes.
    editor.SetContext(QString(), QStringLiteral("FIRM_HIS"), 0, settings, 0);
    editor.OpenGroup(nullptr, 0, settings);
    editor.NewGroup();
    editor.Group()->setValue(QStringLiteral("G_SNAME"), QStringLiteral("Продажі"));
    editor.Group()->post();
    ASSERT_TRUE(editor.SaveGroup());
    const int group = editor.Key();
    ASSERT_GT(group, 0);
    addEntry(9571, 9551, -2402, group, QDate::currentDate().startOfDay(), {}, "Зустріч");
    // The next card offers the new group and shows it as the entry's.
    TFirmHistoryForm card;
    card.OpenEntry(nullptr, 9571, settings);
    auto* combo = card.findChild<TRyDBComboTreeView*>(QStringLiteral("GrpDBEdit"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->SelectedValue(), group);
    EXPECT_EQ(combo->text(), QStringLiteral("Продажі"));
    ASSERT_EQ(combo->GetTreeView()->topLevelItemCount(), 1);
    // The groups hang under the single top node: none before, one now.
    EXPECT_EQ(combo->GetTreeView()->topLevelItem(0)->childCount(), 1);

    // A group deleted in the journal's tree is offered no more.
    TGrpEditForm second;
    second.SetContext(QString(), QStringLiteral("FIRM_HIS"), 0, settings, 0);
    second.OpenGroup(nullptr, 0, settings);
    second.NewGroup();
    second.Group()->setValue(QStringLiteral("G_SNAME"), QStringLiteral("Зайва"));
    second.Group()->post();
    ASSERT_TRUE(second.SaveGroup());
    {
        // This card brings the tree with both groups into the session before one of them is
        // deleted, so that the last card can show whether the deletion reached it.
        TFirmHistoryForm shown;
        shown.OpenEntry(nullptr, 9571, settings);
        auto* shownCombo = shown.findChild<TRyDBComboTreeView*>(QStringLiteral("GrpDBEdit"));
        ASSERT_NE(shownCombo, nullptr);
        ASSERT_EQ(shownCombo->GetTreeView()->topLevelItemCount(), 1);
        ASSERT_EQ(shownCombo->GetTreeView()->topLevelItem(0)->childCount(), 2);
    }
    {
        TListFirmHistoryForm list;
        openJournal(list, 0);
        list.GroupTree()->LocateNode(second.Key(), true);
        // The answer is laid in before the trigger, because the question is asked while the action
        // runs. No entry names this group, so the deletion is allowed.
        messages->answer(core::mrYes);
        findAction(&list, QStringLiteral("DeleteGrpFirmHistoryAction"))->trigger();
        ASSERT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=") + QString::number(second.Key())), 0);
    }
    TFirmHistoryForm next;
    next.OpenEntry(nullptr, 9571, settings);
    auto* nextCombo = next.findChild<TRyDBComboTreeView*>(QStringLiteral("GrpDBEdit"));
    ASSERT_NE(nextCombo, nullptr);
    ASSERT_EQ(nextCombo->GetTreeView()->topLevelItemCount(), 1);
    EXPECT_EQ(nextCombo->GetTreeView()->topLevelItem(0)->childCount(), 1);
}

// --- the journal --------------------------------------------------------------------------

TEST_F(HistoryTest, TheJournalsTypeAndGroupTreesFilterToExactlyTheirEntries)
{
    addFirm(9601, "Альфа");
    addGroup(8601, "Клієнти");
    addGroup(8602, "Київ", 8601);
    addGroup(8603, "Інше");
    // Three days ago lies within the journal's 30 days. The entry dated 60 days before that is 63
    // days old and stays out of every list below, although its type matches.
    const QDateTime day = QDate::currentDate().addDays(-3).startOfDay();
    addEntry(9611, 9601, -2401, 8602, day, {}, "Вхідний, Київ");
    addEntry(9612, 9601, -2402, 8601, day, {}, "Вихідний, Клієнти");
    addEntry(9613, 9601, -2402, 8603, day, {}, "Вихідний, Інше");
    addEntry(9614, 9601, -2401, 0, day.addDays(-60), {}, "Давній");
    TListFirmHistoryForm list;
    openJournal(list, 0);
    // The all-types node shows every entry from the start date on.
    list.TypeTree()->LocateNode(-1, true);
    // The three entries share one date and come with the highest key first; the lists compared in
    // this test depend on that order.
    EXPECT_EQ(keysOf(*list.ListQuery()), (QList<int>{9613, 9612, 9611}));
    list.TypeTree()->LocateNode(-2401, true);
    EXPECT_EQ(keysOf(*list.ListQuery()), QList<int>{9611});
    list.TypeTree()->LocateNode(-2402, true);
    EXPECT_EQ(keysOf(*list.ListQuery()), (QList<int>{9613, 9612}));
    // A group holds its subgroups.
    list.TypeTree()->LocateNode(-1, true);
    list.GroupTree()->LocateNode(8601, true);
    // Whether an action is enabled is worked out on this call, so it must follow the choice in the
    // tree.
    list.UpdateActions();
    ASSERT_TRUE(findAction(&list, QStringLiteral("FGrpFirmHistoryAction"))->isEnabled());
    EXPECT_EQ(findAction(&list, QStringLiteral("FGrpFirmHistoryAction"))->toolTip(), QStringLiteral("По групі"));
    findAction(&list, QStringLiteral("FGrpFirmHistoryAction"))->trigger();
    ASSERT_TRUE(list.GroupFilterButton()->isChecked());
    // Standing on a group did not filter by itself; the button did. Group 8601 holds 9612 directly
    // and 9611 through its subgroup 8602.
    EXPECT_EQ(keysOf(*list.ListQuery()), (QList<int>{9612, 9611}));
    list.GroupTree()->LocateNode(8602, true);
    // While the button stays down, moving to another group filters again without a further click.
    EXPECT_EQ(keysOf(*list.ListQuery()), QList<int>{9611});
    // Both at once.
    list.GroupTree()->LocateNode(8601, true);
    list.TypeTree()->LocateNode(-2402, true);
    // The two filters narrow each other: the group gives 9612 and 9611, the type gives 9613 and
    // 9612, and 9612 alone is in both.
    EXPECT_EQ(keysOf(*list.ListQuery()), QList<int>{9612});
    // A group entries name cannot be deleted.
    list.GroupTree()->LocateNode(8603, true);
    messages->clear();
    findAction(&list, QStringLiteral("DeleteGrpFirmHistoryAction"))->trigger();
    // The refusal is the sole message: the user is not first asked to confirm a deletion that
    // cannot happen.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На вибрані групи є посилання серед історії фірм. Стерти неможливо")});
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=8603")), 1);
}

TEST_F(HistoryTest, WithoutAGroupTheGroupButtonSaysWhatItWaitsFor)
{
    TListFirmHistoryForm list;
    openJournal(list, 0);
    // No group has been added, so the tree offers nothing to filter by, and the tooltip gives the
    // reason in place of the action's usual text.
    list.UpdateActions();
    QAction* grp = findAction(&list, QStringLiteral("FGrpFirmHistoryAction"));
    ASSERT_NE(grp, nullptr);
    EXPECT_FALSE(grp->isEnabled());
    EXPECT_EQ(grp->toolTip(), QStringLiteral("Виберіть групу в дереві"));
}

// Two firms have the same kind of old entry with a reminder due today, so a filter that loses the
// firm would show up as a key of the other one.
TEST_F(HistoryTest, AFirmsJournalShowsOnlyThatFirmItsDueRemindersIncluded)
{
    addFirm(9701, "Наша");
    addFirm(9702, "Чужа");
    const QDateTime longAgo = QDate::currentDate().addDays(-400).startOfDay();
    // Nine o'clock today has to count as due whatever the hour of the run, so this filter goes by
    // the day and not by the present time.
    const QDateTime dueToday(QDate::currentDate(), QTime(9, 0));
    addEntry(9711, 9701, -2401, 0, longAgo, dueToday, "Наше нагадування");
    addEntry(9712, 9701, -2401, 0, longAgo, {}, "Наше давнє");
    addEntry(9713, 9702, -2401, 0, longAgo, dueToday, "Чуже нагадування");
    addEntry(9714, 9702, -2401, 0, QDate::currentDate().startOfDay(), {}, "Чуже сьогоднішнє");
    TListFirmHistoryForm list;
    openJournal(list, 9701);
    list.TypeTree()->LocateNode(-1, true);
    // Both entries are 400 days old and still listed, as a firm's own journal has no start date.
    EXPECT_EQ(keysOf(*list.ListQuery()), (QList<int>{9712, 9711}));
    findAction(&list, QStringLiteral("FTermDateFirmHistoryAction"))->trigger();
    ASSERT_TRUE(list.TermFilterButton()->isChecked());
    EXPECT_EQ(keysOf(*list.ListQuery()), QList<int>{9711});
    // The type tree counts this firm's entries only.
    data::MemDataSet* types = list.TypeTree()->TreeDataSet();
    // The count is kept as text beside the node. It is 2, for 9711 and 9712, though the table
    // holds four entries of this type and the reminder filter shows just one row at this moment.
    EXPECT_EQ(types->lookup({QStringLiteral("IndexOrig")}, {-2401}, QStringLiteral("ListAdd")).toString(), QStringLiteral("2"));

    // The journal of all firms shows due reminders of every firm once the filter is on,
    // and nothing from before the start date otherwise.
    TListFirmHistoryForm all;
    openJournal(all, 0);
    all.TypeTree()->LocateNode(-1, true);
    // Of the four entries only the one dated today falls within the default 30 days.
    EXPECT_EQ(keysOf(*all.ListQuery()), QList<int>{9714});
    findAction(&all, QStringLiteral("FTermDateFirmHistoryAction"))->trigger();
    // With the reminder filter on, the start date no longer holds entries back: two that are 400
    // days old appear, and today's entry, which has no reminder, drops out.
    EXPECT_EQ(keysOf(*all.ListQuery()), (QList<int>{9713, 9711}));
}

TEST_F(HistoryTest, TheJournalsActionsAndTheirRights)
{
    TListFirmHistoryForm list;
    openJournal(list, 0);
    EXPECT_EQ(list.WindowMenu()->title(), QStringLiteral("Контакти"));
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // Captions are compared to the letter, the space at the end of «Копія » included. An empty
    // shortcut states that the action must have none.
    const Row rows[] = {
        {"NewMasterFirmHistoryAction", "+ Новий (майстер)", "Ctrl+1"}, {"NewFirmHistoryAction", "Новий стандартний", "Ctrl+N"},
        {"CopyFirmHistoryAction", "Копія ", "Ctrl+D"},                   {"EditFirmHistoryAction", "Редагувати", "Ctrl+O"},
        {"DeleteFirmHistoryAction", "Стерти", "Ctrl+Del"},              {"PrintFirmHistoryAction", "Друк", "Ctrl+P"},
        {"FindFirmHistoryAction", "Розширений пошук", "Ctrl+F"},        {"FirmFirmHistoryAction", "Картка фірми", "Ctrl+K"},
        {"RefreshFirmHistoryAction", "Обновити", "Ctrl+R"},              {"GFirmHistoryAction", "Виконати", ""},
        {"GSelectAllFirmHistoryAction", "Вибрати всі", "Ctrl+A"},        {"GTypeFirmHistoryAction", "Зміна типу", ""},
        {"GGrpFirmHistoryAction", "Зміни групи", ""},                    {"GMasterUserFirmHistoryAction", "Зміна користувача", ""},
        {"GMessageFirmHistoryAction", "До розсилки", ""},                {"ExportFirmHistoryAction", "Експорт списку", "Ctrl+E"},
        {"NewGrpFirmHistoryAction", "Додати", "Ctrl+Alt+N"},            {"NewSlaveGrpFirmHistoryAction", "Додати підлеглу", "Ctrl+Alt+M"},
        {"EditGrpFirmHistoryAction", "Редагувати", "Ctrl+Alt+O"},
    };
    for (const Row& r : rows) {
        QAction* a = findAction(&list, QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut))) << r.name;
    }
    // A user who may only read the journal makes nothing new.
    loginWithRights({QStringLiteral("'FIRM_HIS-1' 'FIRM-1'"), QString(), QString(), QString(), QString()});
    // The list was opened under the earlier login, so its actions have to be worked out again for
    // the new rights.
    list.UpdateActions();
    EXPECT_FALSE(findAction(&list, QStringLiteral("NewMasterFirmHistoryAction"))->isEnabled());
    EXPECT_FALSE(findAction(&list, QStringLiteral("NewFirmHistoryAction"))->isEnabled());
    // Reading stays possible, which shows that the rights were narrowed and the actions not simply
    // all switched off.
    EXPECT_TRUE(findAction(&list, QStringLiteral("RefreshFirmHistoryAction"))->isEnabled());
}

// --- the ways in --------------------------------------------------------------------------

TEST_F(HistoryTest, TheCounterpartyListAndCardOpenTheFirmsJournalAndWizard)
{
    addFirm(9801, "Партнер");
    addContact(9811, 9801, "Віра");
    addEntry(9821, 9801, -2401, 0, QDate::currentDate().addDays(-500).startOfDay(), {}, "Давно");
    TListFirmForm firms;
    firms.OpenList(QStringLiteral("Фірми: 1"), QStringLiteral("Фірми"),
                   {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                   {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")}, {}, {}, settings);
    // Both actions tested here work for the current row, so the list must stand on this firm
    // before they are refreshed and triggered.
    ASSERT_TRUE(firms.LocateRecord(QStringLiteral("F_KEY_ID"), 9801));
    firms.UpdateActions();

    // The wizard for the current firm, on its only person.
    int wizardRuns = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<TWizardFirmHistoryForm*>(&dialog);
        EXPECT_NE(w, nullptr) << dialog.objectName().toStdString();
        if (!w) return int(QDialog::Rejected);
        // The runs are counted because the checks in here would pass unnoticed if the dialog did
        // not open at all.
        ++wizardRuns;
        EXPECT_EQ(w->currentId(), TWizardFirmHistoryForm::SelectContactPage);
        EXPECT_EQ(w->Record()->asInteger(QStringLiteral("HFirmId")), 9801);
        EXPECT_EQ(w->Record()->asInteger(QStringLiteral("HContactId")), 9811);
        // The wizard is given up, so nothing is written and the journals below still hold the
        // single old entry.
        return int(QDialog::Rejected);
    });
    QAction* wizard = findAction(&firms, QStringLiteral("NewMasterHistoryFirmAction"));
    ASSERT_TRUE(wizard->isEnabled());
    wizard->trigger();
    EXPECT_EQ(wizardRuns, 1);

    // The journal of the current firm, old entries included.
    QAction* journal = findAction(&firms, QStringLiteral("ShowHistoryFirmAction"));
    ASSERT_TRUE(journal->isEnabled());
    journal->trigger();
    // From the list, the journal opens within the main window and not as a modal dialog, so it is
    // found among the window's children and not by the runner.
    TListFirmHistoryForm* opened = main->findChild<TListFirmHistoryForm*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(keysOf(*opened->ListQuery()), QList<int>{9821});
    // Closed, so that the card's way opens a journal of its own rather than bringing
    // this one forward.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(opened->parentWidget())) delete sub;
    else delete opened;

    // The card leads to the same journal, shown over it.
    TFirmForm card;
    card.OpenFirm(nullptr, 9801, settings);
    int journalRuns = 0;
    // From the card, the journal comes as a modal dialog, so the runner meant for the wizard is
    // replaced by one that expects the list.
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = qobject_cast<TListFirmHistoryForm*>(&dialog);
        EXPECT_NE(list, nullptr) << dialog.objectName().toStdString();
        if (!list) return int(QDialog::Rejected);
        ++journalRuns;
        EXPECT_EQ(keysOf(*list->ListQuery()), QList<int>{9821});
        return int(QDialog::Rejected);
    });
    QAction* fromCard = findAction(&card, QStringLiteral("ListFirmHistoryAction"));
    // Only this action is needed, so it is refreshed by itself before its state is read.
    core::UpdateAction(fromCard);
    ASSERT_TRUE(fromCard->isEnabled());
    fromCard->trigger();
    EXPECT_EQ(journalRuns, 1);
}

TEST_F(HistoryTest, ADocumentOperationWithARuleStartsTheWizardForItsFirmAndSubject)
{
    addFirm(9901, "Покупець");
    insert(QStringLiteral("SCHET"), {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_NUMBER"),
                                     QStringLiteral("S_IS_DELETED")},
           {9911, 9901, QStringLiteral("15"), 0});
    // The rule ties an operation on a table to the wizard: it is active (-1) for operation U on
    // SCHET in period 1. The call below names the same table and operation.
    insert(QStringLiteral("FIRM_HIS_DOC"),
           {QStringLiteral("FHD_PERIOD_ID"), QStringLiteral("FHD_TABLE"), QStringLiteral("FHD_OPERATION"), QStringLiteral("FHD_ACTIVE")},
           {1, QStringLiteral("SCHET"), QStringLiteral("U"), -1});
    QString subject;
    int firm = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<TWizardFirmHistoryForm*>(&dialog);
        EXPECT_NE(w, nullptr) << dialog.objectName().toStdString();
        if (!w) return int(QDialog::Rejected);
        subject = w->Record()->asString(QStringLiteral("HSubject"));
        firm = w->Record()->asInteger(QStringLiteral("HFirmId"));
        return int(QDialog::Rejected);
    });
    // False here means that the wizard was given up. The call gives the same answer when the
    // wizard does not start, so the firm caught by the runner is what tells the two apart.
    EXPECT_FALSE(d2->LogDocOperation(QStringLiteral("SCHET"), 9911, QStringLiteral("U"), settings));
    EXPECT_EQ(firm, 9901);
    // The subject is put together from the caption of the operation, the caption of the table and
    // the number of the document, which is 15 in the row above.
    EXPECT_EQ(subject, core::HistoryActionCaption(QStringLiteral("U")) + QLatin1Char(' ') + core::TableCaption(QStringLiteral("SCHET")) +
                           QStringLiteral(" №15"));
    // An own firm not ready for work starts nothing.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_CODE=NULL WHERE M_KEY_ID=101"), {}, {}, false); });
    // The runner is still in place and would set the firm to 9901 again. Reset to 0 and still 0
    // after the call, it proves that no wizard was opened.
    firm = 0;
    messages->clear();
    EXPECT_FALSE(d2->LogDocOperation(QStringLiteral("SCHET"), 9911, QStringLiteral("U"), settings));
    EXPECT_EQ(firm, 0);
    EXPECT_EQ(messages->texts().size(), 1);
}

} // namespace
