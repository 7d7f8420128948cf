// The payment-reminder windows over a real database: the rule editor's defaults, its term
// choice and templates, a copied rule, the sent reminders of a rule, and a sent reminder
// composed again in the mail program.
#include "MailQueueFixture.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "exchange/alarm/AlarmRegistration.h"
#include "exchange/alarm/ListSvcAlarmForm.h"
#include "exchange/alarm/SvcAlarmForm.h"
#include "framework/dm2/ListDispatcher.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 literal into a QString. Ukrainian text has to go through it, since QLatin1String,
// used here for table and field names, would read each byte as a character of its own.
QString rw(const char* text) { return QString::fromUtf8(text); }

// Rules and sent reminders are rows of one table, SVC_ALARM, and the tests check that the windows
// keep them apart. Windows opened by an action are driven from an onModal handler that plays the
// user, and the results are then read back from the database.
class ReminderWindowsTest : public testsupport::MailQueueTest {
protected:
    void SetUp() override
    {
        MailQueueTest::SetUp();
        exchange::RegisterPaymentReminders();
        // Every message is answered with OK and its text kept in asked, which the tests print when
        // a save fails, so the log shows what the window complained about.
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            asked << r.text;
            return int(core::mrOk);
        });
        // A new rule is expected to take its server, port, login and password from these settings.
        // Port 2525 differs from the 25 that addRule writes, so a default can be told from a
        // copied value.
        settings.setValue(rw("E-mail: SMTP сервер"), rw("smtp.alfa.ua"));
        settings.setValue(rw("E-mail: порт"), rw("2525"));
        settings.setValue(rw("E-mail: логін"), rw("oksana"));
        settings.setValue(rw("E-mail: пароль"), rw("таємно"));
        // Two templates of type DOG and one of type SCHET, so that a choice limited to one type
        // visibly leaves something out.
        dogTpl = addEmailText(rw("Договір"), -1, rw("DOG"), rw("Тема"), rw("Текст"));
        dogTpl2 = addEmailText(rw("Договір 2"), -1, rw("DOG"), rw("Тема"), rw("Текст"));
        schetTpl = addEmailText(rw("Рахунок"), -1, rw("SCHET"), rw("Тема"), rw("Текст"));
    }
    void TearDown() override
    {
        exchange::UnregisterPaymentReminders();
        MailQueueTest::TearDown();
    }
    // Writes a rule straight into the table, past the editor and its checks. Its 5 days and
    // send-once 0 differ from the editor's defaults, 3 and -1, which the copy test depends on.
    int addRule(const QString& name, int tpl, const char* table = "DOG", const char* field = "D_DATE1")
    {
        // The counter goes up before use, so a row added later has a larger key.
        const int key = ++nextKey;
        insert(QStringLiteral("SVC_ALARM"),
               {QStringLiteral("SVCA_KEY_ID"), QStringLiteral("SVCA_SNAME"), QStringLiteral("SVCA_PERIOD_ID"),
                QStringLiteral("SVCA_MASTER_TABLE"), QStringLiteral("SVCA_MASTER_ID"), QStringLiteral("SVCA_TERM_TABLE"),
                QStringLiteral("SVCA_TERM_FIELD"), QStringLiteral("SVCA_TERM_DAYS"), QStringLiteral("SVCA_EMAIL_TPL_ID"),
                QStringLiteral("SVCA_EMAIL_ADDRESS"), QStringLiteral("SVCA_EMAIL_FROM"),
                QStringLiteral("SVCA_EMAIL_SMTP_SERVER"), QStringLiteral("SVCA_EMAIL_SMTP_PORT"),
                QStringLiteral("SVCA_ACTIVE"), QStringLiteral("SVCA_SEND_ONCE")},
               {key, name, 1, rw("MY_FIRM"), 101, QLatin1String(table), QLatin1String(field), 5, tpl, rw("a@alfa.ua"),
                rw("Альфа"), rw("smtp.alfa.ua"), rw("25"), -1, 0});
        return key;
    }
    // A reminder sent by a rule for a document.
    int addSent(int rule, const char* table, int document, const QString& text)
    {
        const int key = ++nextKey;
        // A sent reminder differs from a rule in that SVCA_SVC_ID holds the key of its rule, while
        // SVCA_MASTER_TABLE and SVCA_MASTER_ID name the document instead of the own firm.
        insert(QStringLiteral("SVC_ALARM"),
               {QStringLiteral("SVCA_KEY_ID"), QStringLiteral("SVCA_SNAME"), QStringLiteral("SVCA_PERIOD_ID"),
                QStringLiteral("SVCA_MASTER_TABLE"), QStringLiteral("SVCA_MASTER_ID"), QStringLiteral("SVCA_SVC_ID"),
                QStringLiteral("SVCA_ACTIVE"), QStringLiteral("SVCA_RESULT")},
               {key, rw("Нагадування"), 1, QLatin1String(table), document, rule, -1, text});
        return key;
    }
    // Opens the rules of period 1. The caller owns the list and must keep it alive while its
    // actions run.
    std::unique_ptr<exchange::TListSvcAlarmForm> openRules()
    {
        auto form = std::make_unique<exchange::TListSvcAlarmForm>();
        form->OpenList(QStringLiteral("PERIOD>SVC_ALARM"), rw("Попередження - настройки"), {QStringLiteral("PD_KEY_ID")},
                       {QStringLiteral("1")}, {}, {}, settings);
        return form;
    }
    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    QStringList asked;
    int dogTpl = 0, dogTpl2 = 0, schetTpl = 0;
};

TEST_F(ReminderWindowsTest, ANewRuleTakesItsDefaultsAndIsSavedWithTheChoicesMade)
{
    auto list = openRules();
    ASSERT_TRUE(list->IsRuleMode());
    // The expectations sit inside the handler, so without this flag the test would pass even if
    // the editor never opened.
    bool shown = false;
    onModal([&](QDialog& dialog) {
        auto* form = dynamic_cast<exchange::TSvcAlarmForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        shown = true;
        data::MemDataSet* r = form->Record();
        EXPECT_FALSE(form->IsSentLayout());
        EXPECT_EQ(form->windowTitle(), rw("Попередження - шаблон"));
        // The own firm is left for the user to choose, although SVCA_MASTER_TABLE is already set
        // to MY_FIRM. The second click on Save below depends on this.
        EXPECT_TRUE(r->isNull(QStringLiteral("SVCA_MASTER_ID")));
        EXPECT_EQ(form->TermChoice()->currentText(), rw("Договори - термін першої оплати"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_TERM_TABLE")), rw("DOG"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_TERM_FIELD")), rw("D_DATE1"));
        EXPECT_EQ(r->asInteger(QStringLiteral("SVCA_TERM_DAYS")), 3);
        EXPECT_EQ(r->asInteger(QStringLiteral("SVCA_ACTIVE")), -1);
        EXPECT_EQ(r->asInteger(QStringLiteral("SVCA_SEND_ONCE")), -1);
        EXPECT_EQ(r->asInteger(QStringLiteral("SVCA_PERIOD_ID")), 1);
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_MASTER_TABLE")), rw("MY_FIRM"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_EMAIL_ADDRESS")), rw("oksana@alfa.ua"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_EMAIL_FROM")), rw("Оксана"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_EMAIL_SMTP_SERVER")), rw("smtp.alfa.ua"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_EMAIL_SMTP_PORT")), rw("2525"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_EMAIL_SMTP_LOGIN")), rw("oksana"));
        EXPECT_EQ(r->asString(QStringLiteral("SVCA_EMAIL_SMTP_PASS")), rw("таємно"));
        // The default term is a contract's, so only the two DOG templates are offered and
        // "Рахунок" is not.
        EXPECT_EQ(items(form->Templates()), (QStringList{rw("Договір"), rw("Договір 2")}));

        // Without a name nothing is written.
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        // A dialog that has not been accepted reports Rejected, so this value after a click means
        // that the save was refused.
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        // A field can be set only while the record is being edited. A record in Browse is put into
        // editing first, and one already being edited or inserted is left as it is.
        const auto set = [r](const char* field, const QVariant& value) {
            if (r->state() == data::MemDataSet::State::Browse) r->edit();
            r->setValue(QLatin1String(field), value);
        };
        set("SVCA_SNAME", rw("Перша оплата"));
        // The second click has a name but still no own firm, so it is refused for that reason.
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected)) << "no own firm";
        EXPECT_TRUE(items(form->OwnFirms()).contains(rw("Альфа-25 (ТОВ \"Альфа\")")))
            << items(form->OwnFirms()).join(u'|').toStdString();
        set("SVCA_MASTER_ID", 101);
        set("SVCA_EMAIL_TPL_ID", dogTpl2);
        // With the name, firm and template set the third click saves, and the result goes back to
        // the caller as if the user had closed the window.
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        return dialog.result();
    });
    TD1::ExecuteAction(testsupport::findAction(list.get(), QStringLiteral("NewSvcAlarmAction")));
    ASSERT_TRUE(shown);
    // The second template was chosen on purpose: finding dogTpl2 in the row shows that the choice
    // was stored, not just the first template in the box.
    EXPECT_EQ(count(QStringLiteral("SVC_ALARM"),
                    QStringLiteral("SVCA_SNAME='Перша оплата' AND SVCA_MASTER_TABLE='MY_FIRM' AND SVCA_MASTER_ID=101 AND "
                                   "SVCA_TERM_TABLE='DOG' AND SVCA_TERM_FIELD='D_DATE1' AND SVCA_TERM_DAYS=3 AND "
                                   "SVCA_EMAIL_TPL_ID=%1 AND SVCA_PERIOD_ID=1")
                        .arg(dogTpl2)),
              1)
        << asked.join(u'\n').toStdString();
}

TEST_F(ReminderWindowsTest, SwitchingTheTermToInvoicesClearsAContractTemplateAndOffersOnlyInvoiceTemplates)
{
    const int rule = addRule(rw("Договори"), dogTpl);
    exchange::TSvcAlarmForm form;
    form.OpenRecord(nullptr, rule, settings);
    // The positions used here are 0 for DOG with D_DATE1, 1 for DOG with D_DATE2 and 2 for SCHET
    // with S_DATE_EX.
    EXPECT_EQ(form.TermChoice()->currentIndex(), 0);
    EXPECT_EQ(form.Record()->asInteger(QStringLiteral("SVCA_EMAIL_TPL_ID")), dogTpl);
    EXPECT_EQ(form.Templates()->currentText(), rw("Договір"));

    // The second payment keeps the contract's templates.
    form.TermChoice()->setCurrentIndex(1);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
    // emits it itself to make the form react.
    form.TermChoice()->activated(1);
    EXPECT_EQ(form.Record()->asString(QStringLiteral("SVCA_TERM_FIELD")), rw("D_DATE2"));
    EXPECT_EQ(form.Record()->asInteger(QStringLiteral("SVCA_EMAIL_TPL_ID")), dogTpl);

    form.TermChoice()->setCurrentIndex(2);
    form.TermChoice()->activated(2);
    EXPECT_EQ(form.Record()->asString(QStringLiteral("SVCA_TERM_TABLE")), rw("SCHET"));
    EXPECT_EQ(form.Record()->asString(QStringLiteral("SVCA_TERM_FIELD")), rw("S_DATE_EX"));
    // The table went from DOG to SCHET, so the contract's template no longer fits and is cleared.
    // The step from 0 to 1 stayed within DOG and kept it.
    EXPECT_TRUE(form.Record()->isNull(QStringLiteral("SVCA_EMAIL_TPL_ID")));
    EXPECT_EQ(items(form.Templates()), QStringList{rw("Рахунок")});
    // Not saved without a template of its own type.
    EXPECT_FALSE(form.SaveRecord());
    // The refused save must not have touched the table either: the stored rule still has DOG as
    // its term table.
    EXPECT_EQ(count(QStringLiteral("SVC_ALARM"), QStringLiteral("SVCA_TERM_TABLE='SCHET'")), 0);
    if (form.Record()->state() == data::MemDataSet::State::Browse) form.Record()->edit();
    form.Record()->setValue(QStringLiteral("SVCA_EMAIL_TPL_ID"), schetTpl);
    EXPECT_TRUE(form.SaveRecord()) << asked.join(u'\n').toStdString();
    // Looking the row up by its old key shows that the existing rule was changed, not that a
    // second one was added.
    EXPECT_EQ(count(QStringLiteral("SVC_ALARM"),
                    QStringLiteral("SVCA_KEY_ID=%1 AND SVCA_TERM_TABLE='SCHET' AND SVCA_EMAIL_TPL_ID=%2").arg(rule).arg(schetTpl)),
              1);
}

TEST_F(ReminderWindowsTest, ACopiedRuleHasANewKeyAndTheSameValuesButNoneOfTheSentReminders)
{
    const int rule = addRule(rw("Договори"), dogTpl);
    addDocument(QStringLiteral("DOG"), 301, 1, QStringLiteral("45"));
    // Gives the copied rule a sent reminder, so that there is something the copy could wrongly
    // take along.
    addSent(rule, "DOG", 301, rw("Сплатіть"));
    auto list = openRules();
    // The copy action works on the list's current row, so the rule has to be located first.
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("SVCA_KEY_ID"), rule));
    bool shown = false;
    onModal([&](QDialog& dialog) {
        auto* form = dynamic_cast<exchange::TSvcAlarmForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        shown = true;
        // While the window is open the copy has no key yet. It is a new record, and saving it
        // cannot overwrite the original.
        EXPECT_TRUE(form->Record()->isNull(QStringLiteral("SVCA_KEY_ID")));
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        return dialog.result();
    });
    TD1::ExecuteAction(testsupport::findAction(list.get(), QStringLiteral("CopySvcAlarmAction")));
    ASSERT_TRUE(shown);
    // Finds the copy as the other row with the same name. The sent reminder is called
    // "Нагадування" and does not match. With no copy MAX gives null, which toInt turns into 0, and
    // the check below stops the test.
    const int copy = value(QStringLiteral("SELECT MAX(SVCA_KEY_ID) FROM SVC_ALARM WHERE SVCA_SNAME='Договори' AND "
                                          "SVCA_KEY_ID<>%1").arg(rule)).toInt();
    ASSERT_NE(copy, 0) << asked.join(u'\n').toStdString();
    // 5 days, port 25 and send-once 0 are the original's values. A new rule would have 3, 2525 and
    // -1, so a copy filled with defaults would not be counted.
    EXPECT_EQ(count(QStringLiteral("SVC_ALARM"),
                    QStringLiteral("SVCA_KEY_ID=%1 AND SVCA_MASTER_TABLE='MY_FIRM' AND SVCA_MASTER_ID=101 AND "
                                   "SVCA_TERM_TABLE='DOG' AND SVCA_TERM_FIELD='D_DATE1' AND SVCA_TERM_DAYS=5 AND "
                                   "SVCA_EMAIL_TPL_ID=%2 AND SVCA_EMAIL_ADDRESS='a@alfa.ua' AND SVCA_EMAIL_FROM='Альфа' "
                                   "AND SVCA_EMAIL_SMTP_SERVER='smtp.alfa.ua' AND SVCA_EMAIL_SMTP_PORT='25' AND "
                                   "SVCA_ACTIVE=-1 AND SVCA_SEND_ONCE=0")
                        .arg(copy)
                        .arg(dogTpl)),
              1);
    // No sent reminder may point to the copy, and the one sent by the original must still point to
    // the original.
    EXPECT_EQ(count(QStringLiteral("SVC_ALARM"), QStringLiteral("SVCA_SVC_ID=%1").arg(copy)), 0);
    EXPECT_EQ(count(QStringLiteral("SVC_ALARM"), QStringLiteral("SVCA_SVC_ID=%1").arg(rule)), 1);
}

TEST_F(ReminderWindowsTest, TheSentRemindersOfARuleAreItsOwnNewestFirst)
{
    const int first = addRule(rw("Перше"), dogTpl);
    const int second = addRule(rw("Друге"), dogTpl);
    addDocument(QStringLiteral("DOG"), 301, 1, QStringLiteral("45"));
    addInvoice(302, 1, QStringLiteral("7"));
    const int a = addSent(first, "DOG", 301, rw("перше"));
    // The other rule's reminder is for the same contract, 301, so a list filtered by document
    // instead of by rule would wrongly show it.
    addSent(second, "DOG", 301, rw("чуже"));
    // This one is for an invoice, between two for a contract, so each row's number has to be
    // looked up in the table that the row names.
    const int b = addSent(first, "SCHET", 302, rw("друге"));
    const int c = addSent(first, "DOG", 301, rw("третє"));
    auto list = openRules();
    // The rules only.
    QStringList rules;
    // The four sent reminders are in the same table, yet only the two rules may appear here.
    for (list->ListQuery()->first(); !list->ListQuery()->eof(); list->ListQuery()->next())
        rules << list->ListQuery()->field(QStringLiteral("SVCA_SNAME")).asString();
    EXPECT_EQ(rules, (QStringList{rw("Друге"), rw("Перше")}));
    // The loop above ran to the end of the list, so the rule must be made current again before its
    // reminders are asked for.
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("SVCA_KEY_ID"), first));
    QList<int> keys;
    QStringList numbers;
    onModal([&](QDialog& dialog) {
        // The sent reminders open in the same form class as the rules, and IsRuleMode tells the
        // two apart.
        auto* sent = dynamic_cast<exchange::TListSvcAlarmForm*>(&dialog);
        if (!sent) return int(QDialog::Rejected);
        EXPECT_FALSE(sent->IsRuleMode());
        EXPECT_EQ(sent->windowTitle(), rw("Попередження - відправлені"));
        db::Query* q = sent->ListQuery();
        for (q->first(); !q->eof(); q->next()) {
            keys << q->field(QStringLiteral("SVCA_KEY_ID")).asInteger();
            // Whatever its name suggests, this column gives the document's number: 45 for contract
            // 301 and 7 for invoice 302.
            numbers << q->field(QStringLiteral("SVCAQ_TABLE_NAME_SQL")).asString().trimmed();
        }
        EXPECT_FALSE(testsupport::findAction(sent, QStringLiteral("NewSvcAlarmAction"))->isEnabled());
        return int(QDialog::Rejected);
    });
    TD1::ExecuteAction(testsupport::findAction(list.get(), QStringLiteral("SentSvcAlarmAction")));
    // The rows were added in the order a, b, c, so newest first is c, b, a. The numbers below
    // follow the same order: contract, invoice, contract.
    EXPECT_EQ(keys, (QList<int>{c, b, a}));
    EXPECT_EQ(numbers, (QStringList{rw("45"), rw("7"), rw("45")}));
}

// A sent reminder opens in the sent layout and is composed again to the main contact's
// address, or to none when the counterparty has no main contact.
TEST_F(ReminderWindowsTest, ASentReminderIsComposedAgainToTheMainContactOrToNoAddress)
{
    const int rule = addRule(rw("Договори"), dogTpl);
    addDocument(QStringLiteral("DOG"), 301, 1, QStringLiteral("45"));
    addFirm(8, rw("ТОВ Без контакту"));
    addDocument(QStringLiteral("DOG"), 302, 8, QStringLiteral("46"));
    // This contact has an address but is not the main one, so the empty address expected below
    // also shows that no other contact is used in its place.
    addContact(8, rw("Петро"), rw("petro@bez.ua"), false);
    const int withMain = addSent(rule, "DOG", 301, rw("Просимо сплатити 45"));
    const int withoutMain = addSent(rule, "DOG", 302, rw("Просимо сплатити 46"));
    const QString mainEmail =
        value(QStringLiteral("SELECT FC_EMAIL FROM FIRM_CONTACT WHERE FC_F_ID=1 AND FC_MAIN_CONTACT=-1")).toString();
    // Any text contains an empty string, so with no address here the later check of the mail call
    // would pass without proving anything.
    ASSERT_FALSE(mainEmail.isEmpty());
    {
        exchange::TSvcAlarmForm form;
        form.OpenRecord(nullptr, withMain, settings);
        EXPECT_TRUE(form.IsSentLayout());
        EXPECT_EQ(form.windowTitle(), rw("Попередження - відправлене"));
        EXPECT_EQ(form.EmailEdit()->text(), mainEmail);
        ASSERT_TRUE(form.MailAction()->isEnabled());
        EXPECT_TRUE(form.EditRuleAction()->isEnabled());
        // The mail call is only recorded, and it is checked after both forms are closed. Each form
        // has its own block, so the first is gone before the second opens.
        form.MailAction()->trigger();
    }
    {
        exchange::TSvcAlarmForm form;
        form.OpenRecord(nullptr, withoutMain, settings);
        EXPECT_EQ(form.EmailEdit()->text(), QString());
        ASSERT_TRUE(form.MailAction()->isEnabled());
        form.MailAction()->trigger();
    }
    // One entry per triggered mail action, in order: calls[0] belongs to withMain and calls[1] to
    // withoutMain. The arguments are joined before searching, so the checks do not depend on which
    // of them carries the text or the address.
    const QList<QStringList> calls = mailProgram->calls();
    ASSERT_EQ(calls.size(), 2) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(calls[0].join(u'\n').contains(rw("Просимо сплатити 45"))) << calls[0].join(u'|').toStdString();
    EXPECT_TRUE(calls[0].join(u'\n').contains(mainEmail)) << calls[0].join(u'|').toStdString();
    EXPECT_TRUE(calls[1].join(u'\n').contains(rw("Просимо сплатити 46"))) << calls[1].join(u'|').toStdString();
    EXPECT_FALSE(calls[1].join(u'\n').contains(QLatin1Char('@'))) << calls[1].join(u'|').toStdString();
}

// The contract and invoice lists' reminder actions open the sent reminders of their rows.
TEST_F(ReminderWindowsTest, TheDispatcherOpensTheReminderListForEveryKey)
{
    // Only the dispatcher's answer for each key is checked and no list is opened. The first key is
    // the one openRules uses.
    for (const char* key : {"PERIOD>SVC_ALARM", "SVC_ALARM>SVC_ALARM", "DOG>SVC_ALARM", "SCHET>SVC_ALARM"})
        EXPECT_TRUE(framework::ListKeyOpens(QLatin1String(key))) << key;
}

} // namespace
