// The mail windows over a real database: the mailings window (adding counterparties with
// the question for listed ones, the status, duplicates, starting a mailing), the message
// list (resending, sending without filters) and the message editor (a copy, the firm's
// address, the sender's address from the settings).
#include "MailQueueFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/data/DefaultData.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "directories/Registration.h"
#include "exchange/mail/ActionForm.h"
#include "exchange/mail/EmailTplForm.h"
#include "exchange/mail/ListActionForm.h"
#include "exchange/mail/ListCListForm.h"
#include "exchange/mail/ListSendEmailForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QTableView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// Reads the literal as UTF-8, so the Cyrillic texts compare by character with what the windows
// show and the database returns.
QString w(const char* text) { return QString::fromUtf8(text); }

// Runs the real windows against the fixture's database with nobody at the screen. Message boxes go
// to the answerer set in SetUp, modal dialogs to the handler a test passes to onModal. A test
// therefore prepares its answers and its handler first, and then calls the form's method.
class MailWindowsTest : public testsupport::MailQueueTest {
protected:
    void SetUp() override
    {
        MailQueueTest::SetUp();
        directories::RegisterDirectories();
        // Stands in for the user at message boxes: each text is recorded, and the next queued
        // answer is taken from the front. With nothing queued the box gets mrOk, so a test that
        // needs Yes, No or Cancel must fill answers before the action that asks.
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            asked << r.text;
            return answers.isEmpty() ? int(core::mrOk) : answers.takeFirst();
        });
        // Firms 1 and 2 are used by the tests without being added here. These three have no
        // contacts until a test adds one, which is why firm 3 prints with an empty contact list.
        for (int firm = 3; firm <= 5; ++firm) addFirm(firm, QStringLiteral("Фірма %1").arg(firm));
    }
    // Writes the row straight into EMAIL_LIST, past the window and its question about listed
    // firms, so a test can build duplicates. A null QVariant as the firm makes a row without a
    // counterparty. The result is 0 for a row still to be done and -1 for one whose letter was
    // formed.
    int addRecipient(int mailing, const QVariant& firm, int result = 0)
    {
        // The key comes from the running counter nextKey, so rows added one after another get
        // consecutive keys, and a test can name an earlier row as nextKey minus an offset.
        const int key = ++nextKey;
        insert(QStringLiteral("EMAIL_LIST"),
               {QStringLiteral("EL_KEY_ID"), QStringLiteral("EL_EMAIL_TPL_ID"), QStringLiteral("EL_F_ID"),
                QStringLiteral("EL_RESULT")},
               {key, mailing, firm, result});
        return key;
    }
    // Gives the rows of one mailing as "firm:result", with "-" for a row without a firm. Firm 2 at
    // 0 reads "2:0", and a row without a firm at -1 reads "-:-1". Duplicates stay in the list as
    // separate entries.
    QStringList recipients(int mailing)
    {
        td1->ReadTransaction().commitRetaining();
        QStringList out;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT EL_KEY_ID, EL_F_ID, EL_RESULT FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=:M ORDER BY "
                                 "EL_KEY_ID"));
        q->setParam(QStringLiteral("M"), mailing);
        q->open();
        for (; !q->eof(); q->next())
            out << QStringLiteral("%1:%2").arg(q->field(1).isNull() ? QStringLiteral("-") : q->field(1).asString(),
                                                q->field(2).asString());
        // The text sort overrides the key order of the query, so expected lists must be written in
        // text order: "-" comes before the digits, and "1:-1" before "1:0".
        out.sort();
        return out;
    }
    // The second and third lists are names and values paired by position. ET_IS_TEMPLATE at 0
    // picks the mailings; the e-mail text list further down opens with -1 to get the templates.
    std::unique_ptr<exchange::TListCListForm> openMailings()
    {
        auto form = std::make_unique<exchange::TListCListForm>();
        form->OpenList(w("Розсилки"), w("Розсилки"),
                       {QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"), QStringLiteral("FILTER_FET_TYPE")},
                       {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-1")}, {}, {}, settings);
        return form;
    }
    // Names and values pair by position here too. The list opens on messages waiting to be sent,
    // since its type filter starts at -502, so a test that wants sent ones must change the filter
    // first.
    std::unique_ptr<exchange::TListActionForm> openMessages()
    {
        auto form = std::make_unique<exchange::TListActionForm>();
        form->OpenList(w("Повідомлення"), w("Повідомлення"),
                       {QStringLiteral("ACT_DDATE"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")},
                       {QStringLiteral("01.01.2020"), QStringLiteral("ActionType"), QStringLiteral("0")}, {}, {},
                       settings);
        return form;
    }
    // The firm chooser returns keys.
    void chooseFirms(const QString& keys)
    {
        // The handler runs later, when the form opens the chooser, so this must be called before
        // AddFirms. The keys are captured by value because the argument may be gone by then.
        // Accepting the dialog makes the form go on with the comma-separated keys left in D1.
        onModal([keys](QDialog& dialog) {
            D1->SetSelectedText(keys);
            return int(QDialog::Accepted);
        });
    }
    // The texts of the message boxes in the order they came up; tests look at the last one or
    // clear the list between two actions.
    QStringList asked;
    // Answers still to be given, used up from the front. A list shorter than the number of
    // questions is filled up with mrOk.
    QList<int> answers;
};

// The mailings on the left under "Списки розсилок", the recipients of the current one on
// the right under "Фірми розсилки".
TEST_F(MailWindowsTest, TheMailingsAndTheirRecipientsStandSideBySideUnderTheirCaptions)
{
    const int mailing = addEmailText(w("Весна"), 0, QString(), w("Тема"), w("Текст"));
    addRecipient(mailing, 1);
    auto form = openMailings();
    // The window has to be shown and its events processed before positions are compared, since the
    // layout places the group boxes only then.
    form->show();
    QCoreApplication::processEvents();
    auto* mailings = form->findChild<QGroupBox*>(QStringLiteral("MailingHost"));
    auto* firms = form->findChild<QGroupBox*>(QStringLiteral("RecipientHost"));
    ASSERT_TRUE(mailings && firms);
    EXPECT_EQ(mailings->title(), w("Списки розсилок"));
    EXPECT_EQ(firms->title(), w("Фірми розсилки"));
    EXPECT_TRUE(mailings->isAncestorOf(form->Panel()));
    EXPECT_TRUE(firms->isAncestorOf(form->RecipientPanel()));
    // Both corners are mapped into the form's coordinates, because x() and y() of a widget count
    // from its own parent. A smaller x and an equal y mean side by side with the mailings on the
    // left.
    EXPECT_LT(mailings->mapTo(form.get(), QPoint(0, 0)).x(), firms->mapTo(form.get(), QPoint(0, 0)).x());
    EXPECT_EQ(mailings->mapTo(form.get(), QPoint(0, 0)).y(), firms->mapTo(form.get(), QPoint(0, 0)).y());
}

TEST_F(MailWindowsTest, AddingCounterpartiesAsksForListedOnesAndCancelKeepsWhatWasAdded)
{
    const int mailing = addEmailText(w("Весна"), 0, QString(), w("Тема"), w("Текст"));
    addRecipient(mailing, 1);
    addRecipient(mailing, 2);
    auto form = openMailings();
    ASSERT_EQ(form->MailingKey(), mailing);
    chooseFirms(QStringLiteral("1,2,3"));
    // Firms 1 and 2 are both listed, yet one answer is enough: No to all at firm 1 also settles
    // firm 2 without a second question. Firm 3 is not listed and is still added, which gives three
    // rows.
    answers = {core::mrNoToAll};
    form->AddFirms();
    EXPECT_EQ(asked, QStringList{w("Фірма вже присутня в списку! Додати все одно?")});
    EXPECT_EQ(recipients(mailing), QStringList({w("1:0"), w("2:0"), w("3:0")}));
    // The added row records in EL_DESC the user who added it.
    EXPECT_EQ(value(QStringLiteral("SELECT EL_DESC FROM EMAIL_LIST WHERE EL_F_ID=3")).toString(), w("Додано \"Оксана\""));

    // Yes at the first question, Cancel at the second: the rows before it stay.
    asked.clear();
    // The order of the keys matters. Firm 4 is new and goes in unasked, firm 1 is listed and Yes
    // gives it a second row, firm 5 goes in unasked, and Cancel at firm 2 ends the run. Were the
    // whole run undone by Cancel, the list would be back at three rows instead of six.
    chooseFirms(QStringLiteral("4,1,5,2"));
    answers = {core::mrYes, core::mrCancel};
    form->AddFirms();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(recipients(mailing), QStringList({w("1:0"), w("1:0"), w("2:0"), w("3:0"), w("4:0"), w("5:0")}));
}

TEST_F(MailWindowsTest, StatusFollowsTheCurrentRowAndDuplicatesLeaveTheNewestRow)
{
    const int mailing = addEmailText(w("Весна"), 0, QString(), w("Тема"), w("Текст"));
    const int other = addEmailText(w("Осінь"), 0, QString(), w("Тема"), w("Текст"));
    // The seven rows get consecutive keys, so from here on nextKey - 6 is the first one (firm 1 at
    // -1), nextKey - 5 is firm 2, nextKey - 4 the second row of firm 1, and nextKey - 3 and
    // nextKey - 2 the two without a firm. The last two belong to the other mailing.
    addRecipient(mailing, 1, -1);
    addRecipient(mailing, 2, 0);
    addRecipient(mailing, 1, 0);
    addRecipient(mailing, QVariant(), 0);
    addRecipient(mailing, QVariant(), -1);
    addRecipient(other, 1, 0);
    addRecipient(other, 1, 0);
    auto form = openMailings();
    ASSERT_TRUE(form->LocateRecord(QStringLiteral("ET_KEY_ID"), mailing));
    form->OpenRecipients();
    db::Query* rows = form->RecipientQuery();
    // On a row at -1 (nothing else marked): it becomes 0.
    ASSERT_TRUE(form->RecipientPanel()->LocateRecord(QStringLiteral("EL_KEY_ID"), nextKey - 6));
    answers = {core::mrYes};
    // With nothing marked, only the current row changes, from -1 to 0. The row without a firm that
    // is also at -1 keeps its status.
    form->ToggleStatus();
    EXPECT_TRUE(asked.last().startsWith(w("Очистити статус вибраних елементів списку \"Весна\"?")));
    EXPECT_EQ(recipients(mailing), QStringList({w("-:-1"), w("-:0"), w("1:0"), w("1:0"), w("2:0")}));
    // On a row at 0 with every row marked: they all become -1.
    ASSERT_TRUE(form->RecipientPanel()->LocateRecord(QStringLiteral("EL_KEY_ID"), nextKey - 5));
    ASSERT_TRUE(rows->isOpen());
    ASSERT_EQ(rows->field(QStringLiteral("EL_RESULT")).asInteger(), 0);
    QStringList all;
    for (int k = nextKey - 6; k <= nextKey - 2; ++k) all << QString::number(k);
    // Marks the five rows of this mailing. The current row decides which way the status turns, so
    // the checks before and after make sure that marking has not moved the cursor off a row at 0.
    // The row already at -1 stays as it is.
    form->RecipientPanel()->SelectByKeys(QStringLiteral("EL_KEY_ID"), all.join(QLatin1Char(',')));
    ASSERT_EQ(rows->field(QStringLiteral("EL_RESULT")).asInteger(), 0);
    answers = {core::mrYes};
    form->ToggleStatus();
    EXPECT_EQ(recipients(mailing), QStringList({w("-:-1"), w("-:-1"), w("1:-1"), w("1:-1"), w("2:-1")}));

    answers = {core::mrYes};
    // Of each group with the same firm the row with the highest key stays: of nextKey - 6 and
    // nextKey - 4 for firm 1 the latter, and nextKey - 5 as the single row of firm 2. Rows without
    // a firm count as duplicates of each other, so nextKey - 2 stays and nextKey - 3 goes.
    form->RemoveDuplicates();
    EXPECT_EQ(asked.last(), w("Список буде очищений від дублікатів. Продовжити?"));
    // LIST joins the keys with commas into one value; the inner query hands them over in key
    // order, so the split text can be compared with an ascending list.
    const QStringList keys = value(QStringLiteral("SELECT LIST(EL_KEY_ID) FROM (SELECT EL_KEY_ID FROM EMAIL_LIST WHERE "
                                                  "EL_EMAIL_TPL_ID=:P1 ORDER BY EL_KEY_ID)"),
                                   {mailing})
                                 .toString()
                                 .split(QLatin1Char(','));
    EXPECT_EQ(keys, QStringList({QString::number(nextKey - 5), QString::number(nextKey - 4),
                                 QString::number(nextKey - 2)}));
    // The other mailing holds firm 1 twice as well, and both rows must survive: duplicates are
    // looked for within the current mailing.
    EXPECT_EQ(recipients(other).size(), 2);
}

TEST_F(MailWindowsTest, PrintingAddressesGivesTheCounterpartyTemplatesEveryRecipientWithItsContacts)
{
    // The false makes her a contact besides the main one, so the printed list must put Петро
    // before her.
    addContact(1, w("Ольга"), QStringLiteral("olha@mriya.ua"), false);
    const int mailing = addEmailText(w("Весна"), 0, QString(), w("Тема"), w("Текст"));
    const int other = addEmailText(w("Осінь"), 0, QString(), w("Тема"), w("Текст"));
    addRecipient(mailing, 3);
    addRecipient(mailing, 1);
    addRecipient(mailing, 1);
    addRecipient(mailing, QVariant());
    addRecipient(other, 2);
    auto form = openMailings();
    ASSERT_TRUE(form->LocateRecord(QStringLiteral("ET_KEY_ID"), mailing));
    QString request;
    QStringList printed;
    // Takes the place of the print dialog and walks the data sets in D1 as a report would, firms
    // outside and contacts inside.
    TD1::SetPrintDialog([&](const TD1::PrintRequest& r) {
        request = r.table + QLatin1Char('|') + r.templateKind;
        db::Query& firms = D1->RQ1();
        db::Query& contacts = D1->RQ2();
        // Each counterparty once, by name, with its contacts (the main one first).
        for (firms.first(); !firms.eof(); firms.next()) {
            // As the report engine moves its master: the contacts follow.
            if (const auto follow = D1->AfterScroll(firms)) follow(firms);
            QStringList names;
            for (contacts.first(); !contacts.eof(); contacts.next()) names << contacts.field(QStringLiteral("FC_CONTACT")).asString();
            printed << firms.field(QStringLiteral("F_SNAME")).asString() + QLatin1Char(':') + names.join(QLatin1Char(','));
        }
    });
    form->PrintAddresses();
    // The handler refers to local variables of this test, so it has to be taken out before they go
    // out of scope.
    TD1::SetPrintDialog({});
    EXPECT_EQ(request, QStringLiteral("FIRM|FIRM"));
    // Firm 1 stands in the mailing twice but prints once, the row without a firm prints nothing,
    // and firm 2 belongs to the other mailing. The order is by name, not by the order of adding,
    // in which firm 3 came first.
    EXPECT_EQ(printed, QStringList({w("ТОВ \"Мрія\":Петро,Ольга"), w("Фірма 3:")}));
}

TEST_F(MailWindowsTest, StartingAMailingQueuesOneMessagePerRecipientWithAnAddress)
{
    addContact(2, w("John"), QStringLiteral("john@beta.com"), true, true);
    // Firm 3 has a main contact but no address, so no letter can be formed for it and its row must
    // stay at 0.
    addContact(3, w("Без пошти"), QString(), true);
    const int mailing = addEmailText(w("Весна"), 0, QString(), w("Тема весни"), w("Текст весни"), w("Spring"),
                                     w("Spring text"));
    const int first = addRecipient(mailing, 1);
    const int second = addRecipient(mailing, 2);
    const int third = addRecipient(mailing, 3);
    auto form = openMailings();
    // A message list open before the mailing shows its letters without a refresh.
    auto messages = openMessages();
    // Counts the rows the open list holds at that moment without reopening its query. A change
    // from 0 to 2 therefore shows that StartMailing itself brought the list up to date.
    const auto messagesShown = [&messages] {
        int rows = 0;
        db::Query* list = messages->ListQuery();
        for (list->first(); !list->eof(); list->next()) ++rows;
        return rows;
    };
    EXPECT_EQ(messagesShown(), 0);
    int editors = 0;
    // StartMailing first opens the editor of the mailing, and its save button is what lets the
    // mailing go on. A failed ASSERT returns without a value, which a lambda returning int does
    // not allow, so a missing button is reported by EXPECT and the dialog is rejected.
    onModal([&editors](QDialog& dialog) {
        ++editors;
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("SaveBtn"));
        EXPECT_TRUE(save);
        if (!save) return int(QDialog::Rejected);
        EXPECT_EQ(save->text(), w("ПОЧАТИ РОЗСИЛКУ"));
        EXPECT_EQ(save->toolTip(), w("Записати зміни і почати розсилку"));
        save->click();
        // The click is handled before click() returns, so the dialog already holds the result that
        // the form has to see.
        return dialog.result();
    });
    form->StartMailing();
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(asked.last(), w("Листи сформовані. Відправку можна виконати у вікні 'БІЗНЕС-ПАРТНЕРИ\\Повідомлення'"));
    // -502 is the type of a message waiting to be sent, so starting a mailing only queues the
    // letters. Two of three recipients have an address.
    EXPECT_EQ(count(QStringLiteral("ACTION_F"), QStringLiteral("ACT_TYPE=-502")), 2);
    EXPECT_EQ(messagesShown(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT ACT_ACTION_SUBJECT FROM ACTION_F WHERE ACT_F_ID=1")).toString(), w("Тема весни"));
    // Firm 2 gets the second subject and text of the mailing, firm 1 the first.
    EXPECT_EQ(value(QStringLiteral("SELECT ACT_ACTION_SUBJECT FROM ACTION_F WHERE ACT_F_ID=2")).toString(), w("Spring"));
    EXPECT_TRUE(value(QStringLiteral("SELECT ACT_ACTION_TEXT FROM ACTION_F WHERE ACT_F_ID=2")).toString().startsWith(w("Spring text")));
    for (int key : {first, second})
        EXPECT_EQ(value(QStringLiteral("SELECT EL_RESULT FROM EMAIL_LIST WHERE EL_KEY_ID=:P1"), {key}).toInt(), -1);
    EXPECT_EQ(value(QStringLiteral("SELECT EL_RESULT FROM EMAIL_LIST WHERE EL_KEY_ID=:P1"), {third}).toInt(), 0);
    // A second start finds the rows of firms 1 and 2 at -1 and passes them over. Firm 3 is still
    // at 0 but has no address, so the number of messages stays at 2.
    form->StartMailing();
    EXPECT_EQ(count(QStringLiteral("ACTION_F")), 2);
}

// The window's last word names the letters a mailing left out, by subject and recipient,
// and how many went.
TEST_F(MailWindowsTest, StartingAMailingNamesTheLettersItLeftOut)
{
    addContact(2, w("John"), QStringLiteral("john@beta.com"), true);
    // The subject holds a variable that has no value in a plain mailing, so the letters to both
    // recipients are left out although both have addresses.
    const int mailing = addEmailText(w("Рахунки"), 0, QString(), w("Рахунок № _СчетНомер_"), w("Текст"));
    addRecipient(mailing, 1);
    addRecipient(mailing, 2);
    auto form = openMailings();
    onModal([](QDialog& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        return dialog.result();
    });
    form->StartMailing();
    ASSERT_FALSE(asked.isEmpty());
    // The compared text ends at the opening quote before the first recipient's name. The second
    // recipient is checked separately by the address and the reason.
    EXPECT_TRUE(asked.last().startsWith(w("Жодного листа не сформовано.\r\n\r\nНе сформовано листів: 2 (їх рядки "
                                           "залишаються в списку невиконаними):\r\nЛист «Рахунок № _СчетНомер_» для «")))
        << asked.last().toStdString();
    EXPECT_TRUE(asked.last().contains(w("(john@beta.com): не заповнена змінна _СчетНомер_"))) << asked.last().toStdString();
    EXPECT_EQ(count(QStringLiteral("ACTION_F")), 0);
}

// "Як шаблон" in the editor of a mailing with recipients, from "Змінити" and from
// "Розсилка e-mail": a template is written beside it, the mailing stays under "Списки
// розсилок" with its recipients, and leaving the editor starts no mailing.
TEST_F(MailWindowsTest, AMailingSavedAsATemplateStaysInTheMailingsWithItsRecipients)
{
    const int mailing = addEmailText(w("Весна"), 0, QString(), w("Тема весни"), w("Текст весни"));
    addRecipient(mailing, 1);
    addRecipient(mailing, 2);
    auto form = openMailings();
    form->resize(1100, 500);
    form->show();
    QCoreApplication::processEvents();
    const auto inMailings = [&] {
        QStringList names;
        db::Query* list = form->ListQuery();
        for (list->first(); !list->eof(); list->next()) names << list->field(QStringLiteral("ET_SNAME")).asString();
        return names;
    };
    int editors = 0;
    // One handler serves both ways into the editor, the edit action and StartMailing, and the
    // counter proves that each opened it once. It saves a template and then leaves by Cancel.
    onModal([&editors](QDialog& dialog) {
        ++editors;
        auto* asTemplate = dialog.findChild<QPushButton*>(QStringLiteral("SaveAsTemplateBtn"));
        // isHidden() asks whether the button itself was hidden. isVisible() would also be false
        // while the dialog around it is not shown yet.
        EXPECT_TRUE(asTemplate && !asTemplate->isHidden());
        if (!asTemplate) return int(QDialog::Rejected);
        asTemplate->click();
        dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return dialog.result();
    });
    QAction* edit = form->findChild<QAction*>(QStringLiteral("EditMailingAction"));
    ASSERT_TRUE(edit);
    edit->trigger();
    form->StartMailing();
    EXPECT_EQ(editors, 2);
    // Saving as a template must leave no pending change behind, or Cancel would ask about unsaved
    // changes.
    EXPECT_FALSE(asked.join(u'\n').contains(w("Були внесені зміни"))) << asked.join(u'\n').toStdString();
    // Two templates, one from each visit to the editor, while the mailing's own row keeps
    // ET_IS_TEMPLATE at 0.
    EXPECT_EQ(count(QStringLiteral("EMAIL_TPL"), QStringLiteral("ET_IS_TEMPLATE=-1 AND ET_SNAME='%1'").arg(w("Весна"))), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT ET_IS_TEMPLATE FROM EMAIL_TPL WHERE ET_KEY_ID=:P1"), {mailing}).toInt(), 0);
    EXPECT_EQ(recipients(mailing), (QStringList{QStringLiteral("1:0"), QStringLiteral("2:0")}));
    EXPECT_EQ(count(QStringLiteral("ACTION_F")), 0) << "no mailing started";

    // The window as the user sees it: the mailing and its two recipients.
    form->OpenRecipients();
    QCoreApplication::processEvents();
    EXPECT_EQ(inMailings(), QStringList{w("Весна")});
    EXPECT_EQ(form->MailingKey(), mailing);
    int listed = 0;
    db::Query* firms = form->RecipientQuery();
    for (firms->first(); !firms->eof(); firms->next()) ++listed;
    EXPECT_EQ(listed, 2);
    testsupport::TempDir dir;
    const QString picture = dir.filePath(QStringLiteral("window.png"));
    ASSERT_TRUE(form->grab().save(picture));
    testsupport::KeepTestOutput(picture, QStringLiteral("mail/mailing-after-as-template.png"));
}

TEST_F(MailWindowsTest, ResendPutsSentMessagesBackAndIsOffForWaitingOnes)
{
    // Type -503 marks a sent message. The third message below has no type given and takes the
    // waiting one.
    const int sent1 = addMessage({w("Перше"), QStringLiteral("a@mriya.ua"), -1, -503});
    const int sent2 = addMessage({w("Друге"), QStringLiteral("b@mriya.ua"), -1, -503});
    addMessage({w("Чекає"), QStringLiteral("c@mriya.ua")});
    auto form = openMessages();
    QAction* resend = testsupport::findAction(form.get(), QStringLiteral("ResendActionAction"));
    ASSERT_TRUE(resend);
    // The state of the actions is worked out on this call, so it comes before the checks of
    // isEnabled(), and again after the filter has changed.
    form->UpdateActions();
    EXPECT_EQ(form->FilterCDS()->value(QStringLiteral("TypeId")).toInt(), -502);
    EXPECT_FALSE(resend->isEnabled());
    data::MemDataSet* filter = form->FilterCDS();
    // The list follows the filter's data set: after post the query's ACT_TYPE parameter already
    // holds the new type, with no separate refresh.
    filter->edit();
    filter->setValue(QStringLiteral("TypeId"), -503);
    filter->post();
    EXPECT_EQ(form->ListQuery()->param(QStringLiteral("ACT_TYPE")).toInt(), -503);
    form->UpdateActions();
    ASSERT_TRUE(resend->isEnabled());
    // With the filter at -503 the list shows the two sent messages, and both have to be marked,
    // since each is checked for its return to -502.
    form->Panel()->SelectAllRows();
    resend->trigger();
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(typeOf(sent1), -502);
    EXPECT_EQ(typeOf(sent2), -502);
    // "Друк" and "Отримати всі e-mail" stay off and say why.
    for (const char* name : {"PrintActionAction", "ReceiveEmailAction"}) {
        QAction* a = testsupport::findAction(form.get(), QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
        EXPECT_FALSE(a->toolTip().isEmpty()) << name;
    }
}

TEST_F(MailWindowsTest, SendingWithBothFilterButtonsUpTakesEveryPeriodAndUser)
{
    testsupport::SmtpSink sink;
    setSmtp(sink.port());
    Message other{w("Інший"), QStringLiteral("b@mriya.ua")};
    // The period and the user differ from those of the second message, so this one would be missed
    // if either filter were applied while its button is up.
    other.period = 2;
    other.user = 8;
    const int foreign = addMessage(other);
    const int own = addMessage({w("Свій"), QStringLiteral("a@mriya.ua")});
    auto form = openMessages();
    EXPECT_FALSE(form->PeriodFilterButton()->isChecked());
    EXPECT_FALSE(form->UserFilterButton()->isChecked());
    QAction* smtp = testsupport::findAction(form.get(), QStringLiteral("SendSmtpEmailAction"));
    ASSERT_TRUE(smtp);
    form->UpdateActions();
    ASSERT_TRUE(smtp->isEnabled());
    // The sending goes on after trigger() returns. Events have to be processed until MailBusy()
    // ends, otherwise the types would be read before the letters are out.
    smtp->trigger();
    while (d2->MailBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(typeOf(foreign), -503);
    EXPECT_EQ(typeOf(own), -503);
    // The sink's count shows that both letters really arrived at the server, beyond the change of
    // type in the database.
    EXPECT_EQ(sink.count(), 2);
}

TEST_F(MailWindowsTest, ACopyIsANewWaitingMessageWithTheSignatureAndNewFileKeys)
{
    const int key = addMessage({w("Оригінал"), QStringLiteral("petro@mriya.ua"), -1, -503});
    const int f1 = addFile(QStringLiteral("ACTION_F"), key, QStringLiteral("a.pdf"), "A");
    const int f2 = addFile(QStringLiteral("ACTION_F"), key, QStringLiteral("b.pdf"), "B");
    exec(QStringLiteral("UPDATE ACTION_F SET ACT_F_CONTACT_ID=(SELECT MIN(FC_KEY_ID) FROM FIRM_CONTACT WHERE FC_F_ID=1)"));
    // The kinds as a new database has them, under a common parent.
    exec(w("INSERT INTO TYPES (TP_KEY_ID, TP_PARENT_ID, TP_PERIOD_ID, TP_VALUE_INTEGER, TP_CATEGORY, TP_SNAME) "
           "VALUES (9100, 0, 0, -1, 'ActionType', 'Всі')"));
    // The tree finds a kind by TP_VALUE_INTEGER, not by its key: a message of type -502 has to
    // show the name of row 9101.
    for (const auto& [k, value, name] : {std::tuple{9101, -502, "1: ДО ВІДПРАВКИ"}, std::tuple{9102, -503, "2: Відправлені"}})
        exec(QStringLiteral("INSERT INTO TYPES (TP_KEY_ID, TP_PARENT_ID, TP_PERIOD_ID, TP_VALUE_INTEGER, TP_CATEGORY, "
                            "TP_SNAME) VALUES (%1, 9100, 0, %2, 'ActionType', '%3')")
                 .arg(k).arg(value).arg(w(name)));
    td1->ReadTransaction().commitRetaining();
    exchange::TActionForm editor;
    editor.OpenMessage(nullptr, key, settings);
    // Turns the message just opened into a new one. The original is at -503, the copy starts again
    // at -502, so it waits to be sent.
    editor.InitNewMessage(1, 0);
    data::MemDataSet* m = editor.Message();
    EXPECT_EQ(m->asInteger(QStringLiteral("ACT_TYPE")), -502);
    // The type tree shows the kind by its value.
    auto* typeTree = editor.findChild<TRyDBComboTreeView*>(QStringLiteral("TypeDBTree"));
    ASSERT_TRUE(typeTree);
    EXPECT_EQ(typeTree->text(), w("1: ДО ВІДПРАВКИ"));
    // "..." beside it edits the kinds, and the tree then shows what was added there.
    auto* editTypes = editor.findChild<QToolButton*>(QStringLiteral("EditTypesBtn"));
    ASSERT_TRUE(editTypes);
    EXPECT_TRUE(editTypes->isEnabled());
    QString edited;
    // Takes the place of the window that edits the kinds and adds one there, as a user would. The
    // row is in the database before the handler returns, so the tree can pick it up when it
    // reloads.
    TD2::SetTypeCategoryEditor([&](const TD2::TypeCategoryRequest& r, const core::SettingsList&) {
        edited = r.category + QLatin1Char('|') + r.caption + QLatin1Char('|') + r.referenceColumn;
        exec(w("INSERT INTO TYPES (TP_KEY_ID, TP_PARENT_ID, TP_PERIOD_ID, TP_VALUE_INTEGER, TP_CATEGORY, TP_SNAME) "
               "VALUES (9103, 9100, 0, -506, 'ActionType', '5: Чернетки')"));
        td1->ReadTransaction().commitRetaining();
    });
    editTypes->click();
    EXPECT_EQ(edited, w("ActionType|Типи повідомлення|ACT_TYPE"));
    QStringList kinds;
    // The iterator visits nested nodes too, which is needed because the kinds hang under a common
    // parent.
    for (QTreeWidgetItemIterator it(typeTree->GetTreeView()); *it; ++it) kinds << (*it)->text(0);
    EXPECT_TRUE(kinds.contains(w("5: Чернетки"))) << kinds.join(QLatin1Char(',')).toStdString();
    // Reloading the tree must not lose the kind chosen for the message.
    EXPECT_EQ(typeTree->text(), w("1: ДО ВІДПРАВКИ"));
    EXPECT_EQ(m->asString(QStringLiteral("ACT_ACTION_TEXT")), w("З повагою\r\nОксана"));
    EXPECT_LE(qAbs(m->value(QStringLiteral("ACT_DDATE")).toDateTime().secsTo(QDateTime::currentDateTime())), 60);
    // The sender's address comes from the settings' name and e-mail.
    EXPECT_EQ(m->asString(QStringLiteral("ACT_ACTION_USER_ADDR")), w("\"Оксана\" <oksana@alfa.ua>"));
    ASSERT_TRUE(editor.SaveMessage());
    td1->ReadTransaction().commitRetaining();
    // The highest key other than the original's is the row just saved.
    const int copy = value(QStringLiteral("SELECT MAX(ACT_KEY_ID) FROM ACTION_F WHERE ACT_KEY_ID<>:P1"), {key}).toInt();
    EXPECT_NE(copy, key);
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_ID=%1").arg(copy)), 2);
    // The copy owns two file rows of its own, and neither reuses f1 or f2; otherwise the original
    // would lose its attachments to the copy.
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_ID=%1 AND TF_KEY_ID IN (%2,%3)")
                                                      .arg(copy).arg(f1).arg(f2)),
              0);
    EXPECT_EQ(typeOf(key), -503);

    // Another firm: its main contact's e-mail replaces the address.
    addContact(2, w("John"), QStringLiteral("john@beta.com"), true);
    exchange::TActionForm second;
    second.OpenMessage(nullptr, copy, settings);
    data::MemDataSet* s = second.Message();
    s->edit();
    // The address changes as soon as the firm is set in the data set, before any post, and comes
    // from the contact added to firm 2 just above.
    s->setValue(QStringLiteral("ACT_F_ID"), 2);
    EXPECT_EQ(s->asString(QStringLiteral("ACT_ACTION_F_ADDR")), QStringLiteral("john@beta.com"));
}

} // namespace

// An e-mail text's kind of document shows by its name in the lists and in its editor; the
// row keeps the table's name that the mail of documents looks for.
TEST_F(MailWindowsTest, TheKindOfDocumentOfAnEmailTextShowsByItsName)
{
    // The -1 makes the text a template, and SCHET is the table name kept in ET_TYPE; the list and
    // the editor must show "Рахунки" for it.
    const int tpl = addEmailText(w("Рахунок"), -1, QStringLiteral("SCHET"), w("Тема"), w("Текст"));
    exchange::TListSendEmailForm list;
    list.OpenList(w("Шаблони"), w("Шаблони"),
                  {QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"), QStringLiteral("FILTER_FET_TYPE")},
                  {QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("-1")}, {}, {}, settings);
    ASSERT_TRUE(list.LocateRecord(QStringLiteral("ET_KEY_ID"), tpl));
    EXPECT_EQ(list.ListQuery()->field(QStringLiteral("ET_TYPE_NAME")).asString(), w("Рахунки"));
    EXPECT_TRUE(list.Panel()->DefaultFieldNames().contains(QStringLiteral("ET_TYPE_NAME")));
    EXPECT_FALSE(list.Panel()->DefaultFieldNames().contains(QStringLiteral("ET_TYPE")));

    exchange::TEmailTplForm form;
    form.OpenTemplate(nullptr, tpl, settings);
    auto* type = form.findChild<QComboBox*>(QStringLiteral("TypeDBComboBox"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->currentText(), w("Рахунки"));
    // Choosing another kind by its name keeps its table's name.
    type->setCurrentIndex(type->findText(w("Договори")));
    // QComboBox emits activated for a choice by the user but not for setCurrentIndex, so the test
    // emits it to let the form notice the new kind.
    Q_EMIT type->activated(type->currentIndex());
    ASSERT_TRUE(form.SaveTemplate()) << asked.join(u'\n').toStdString();
    td1->ReadTransaction().commitRetaining();
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT ET_TYPE FROM EMAIL_TPL WHERE ET_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), tpl);
    q->open();
    // The row is read from the table rather than the form, to see that DOG was stored and not the
    // name "Договори".
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("DOG"));
}

// The messages list's "Тип" column holds every delivered kind of message whole ("1: ДО
// ВІДПРАВКИ" …), in the grid's own font.
TEST_F(MailWindowsTest, TheMessageKindsFitTheirColumn)
{
    auto list = openMessages();
    list->show();
    TDocListGridForm* panel = list->Panel();
    ASSERT_NE(panel, nullptr);
    int width = 0;
    for (const TDocListGridForm::Column& c : panel->Columns())
        if (c.field == QLatin1String("ACT_TYPETP_SNAME")) width = c.width;
    // The width stays 0 if the panel has no such column, so this also catches a renamed or missing
    // field.
    ASSERT_GT(width, 0);
    const QFontMetrics metrics(panel->Grid()->font());
    for (const core::DefaultTypeRow& row : core::defaultTypes()) {
        // The delivered rows cover other categories too, which do not appear in this column.
        if (QLatin1String(row.category) != QLatin1String("ActionType")) continue;
        const QString name = QString::fromUtf8(row.sname).trimmed();
        // Room for the cell's margins besides the text.
        EXPECT_LE(metrics.horizontalAdvance(name) + 12, width) << name.toStdString();
    }
}

// The kinds in the filter beside the messages ("1: ДО ВІДПРАВКИ", "9: Архів->Відправлені")
// show whole: the filter takes the room its names need.
TEST_F(MailWindowsTest, TheMessageKindsShowWholeInTheFilter)
{
    // The kinds a new database has.
    ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("ActionType"), 0));
    td1->ReadTransaction().commitRetaining();
    auto list = openMessages();
    list->resize(1000, 600);
    list->show();
    // The layout gives the tree its final width during these events; the column widths are
    // measured after that.
    QCoreApplication::processEvents();
    auto* filter = list->findChild<TGrpListTreeForm*>();
    ASSERT_NE(filter, nullptr);
    QTreeWidget* tree = filter->TreeView();
    int seen = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString name = (*it)->text(0);
        SCOPED_TRACE(name.toStdString());
        // Counts the indents before the text: one if top-level nodes have an expander, plus one
        // for each parent. With expanders a top-level node has one indent and its child two.
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        QFont font = (*it)->font(0);
        font.setBold(true);   // as an open top-level node is drawn
        // Indents, the name in bold and 8 pixels to spare. Measuring each name in bold takes the
        // wider case for nodes drawn in the normal font.
        const int need = depth * tree->indentation() + QFontMetrics(font).horizontalAdvance(name) + 8;
        EXPECT_GE(tree->columnWidth(0), need);
        ++seen;
    }
    // An empty tree would pass the loop without a single check, so a minimum number of nodes is
    // required.
    EXPECT_GE(seen, 7);
    // Both columns lie within the tree's view: nothing is scrolled out of sight.
    EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());
}
