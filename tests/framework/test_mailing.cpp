// Mailings over a real database: records added to a mailing the user picks, a mailing
// turned into one queued message per recipient with its texts and files, and the mail
// thread that sends the queue with the busy flag the main window's close asks about.
#include "MailFixture.h"

#include "core/session/Messages.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString mlU(const char* text) { return QString::fromUtf8(text); }

class Mailing : public testsupport::MailSessionTest {
protected:
    void SetUp() override
    {
        MailSessionTest::SetUp();
        addFirm(501, mlU("Альфа"));
        addFirm(502, mlU("Бета"));
        addFirm(503, mlU("Гамма"));
        for (int i = 0; i < 3; ++i) addInvoice(701 + i, 501 + i, QString::number(701 + i));
        exec(mlU("UPDATE SCHET SET S_TOTAL=1500"));
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            asked << r.text;
            return answers.isEmpty() ? int(core::mrOk) : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        // A thread left running would outlive the session.
        if (d2->MailThread()) d2->StopMailThread();
        MailSessionTest::TearDown();
    }
    struct ListRow {
        QString table;
        int master = 0;
        int firm = 0;
        QString desc, docDesc;
        QVariant result;
    };
    QList<ListRow> listRows(int mailing)
    {
        QList<ListRow> out;
        auto q = td1->NewQuery();
        q->setSql(mlU("SELECT * FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=:M ORDER BY EL_MASTER_TABLE, EL_MASTER_ID"));
        q->setParam(mlU("M"), mailing);
        q->open();
        for (; !q->eof(); q->next())
            out << ListRow{q->field(mlU("EL_MASTER_TABLE")).asString(), q->field(mlU("EL_MASTER_ID")).asInteger(),
                           q->field(mlU("EL_F_ID")).asInteger(),     q->field(mlU("EL_DESC")).asString(),
                           q->field(mlU("EL_DOC_DESC")).asString(), q->field(mlU("EL_RESULT")).asVariant()};
        return out;
    }
    void addRow(int mailing, int firm, const QString& table, int master, int result = 0)
    {
        insert(mlU("EMAIL_LIST"),
               {mlU("EL_KEY_ID"), mlU("EL_EMAIL_TPL_ID"), mlU("EL_F_ID"), mlU("EL_MASTER_TABLE"), mlU("EL_MASTER_ID"), mlU("EL_RESULT")},
               {++nextKey, mailing, firm, table, master, result});
    }
    struct Message {
        int key = 0, firm = 0, type = 0, contact = 0;
        QString subject, text, to, from;
        QStringList files;
    };
    QList<Message> messages()
    {
        QList<Message> out;
        auto q = td1->NewQuery();
        q->setSql(mlU("SELECT * FROM ACTION_F ORDER BY ACT_F_ID, ACT_KEY_ID"));
        q->open();
        for (; !q->eof(); q->next()) {
            Message m;
            m.key = q->field(mlU("ACT_KEY_ID")).asInteger();
            m.firm = q->field(mlU("ACT_F_ID")).asInteger();
            m.type = q->field(mlU("ACT_TYPE")).asInteger();
            m.contact = q->field(mlU("ACT_F_CONTACT_ID")).asInteger();
            m.subject = q->field(mlU("ACT_ACTION_SUBJECT")).asString();
            m.text = q->field(mlU("ACT_ACTION_TEXT")).asString();
            m.to = q->field(mlU("ACT_ACTION_F_ADDR")).asString();
            m.from = q->field(mlU("ACT_ACTION_USER_ADDR")).asString();
            auto f = td1->NewQuery();
            f->setSql(mlU("SELECT TF_FILENAME, TF_FILE FROM TBL_FILES WHERE TF_MASTER_TABLE='ACTION_F' AND TF_MASTER_ID=:K "
                        "ORDER BY TF_KEY_ID"));
            f->setParam(mlU("K"), m.key);
            f->open();
            for (; !f->eof(); f->next())
                m.files << f->field(0).asString() + mlU("=") + QString::fromUtf8(f->field(1).asBytes());
            out << m;
        }
        return out;
    }
    // The mail thread runs until it ends.
    void waitForMailThread()
    {
        QDeadlineTimer deadline(60000);
        while (d2->MailBusy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(d2->MailBusy());
    }
    QStringList asked;
    QList<int> answers;
};

TEST_F(Mailing, InvoicesJoinAMailingOfContractsAfterTheQuestionOneRowEach)
{
    const int mailing = addEmailText(mlU("Весна"), 0, mlU("DOG"), mlU("Тема"), mlU("Текст"));
    addRow(mailing, 501, mlU("DOG"), 901);
    addRow(mailing, 501, mlU("SCHET"), 701, -1);
    pickInList(mailing);
    answers = {core::mrNo};
    EXPECT_FALSE(d2->AddToMailing(mlU("Розсилка Рахунки"), mlU("SCHET"), mlU("S_KEY_ID"), mlU("701,702"), mlU("S_F_ID"),
                                  mlU("S_NUMBER"), mlU("S_DDATE"), settings));
    // Two sentences, the line break CR LF.
    EXPECT_EQ(asked, QStringList{mlU("Вибрано розсилку, що має інший тип документу: Договори.\r\nФірми, що не відповідають "
                                   "новому типу будуть стерті зі списку. Продовжити?")});
    EXPECT_EQ(listRows(mailing).size(), 2);

    answers = {core::mrYes};
    ASSERT_TRUE(d2->AddToMailing(mlU("Розсилка Рахунки"), mlU("SCHET"), mlU("S_KEY_ID"), mlU("701,702, 703"), mlU("S_F_ID"),
                                 mlU("S_NUMBER"), mlU("S_DDATE"), settings));
    QList<ListRow> rows = listRows(mailing);
    ASSERT_EQ(rows.size(), 3);
    // The contract left; the invoice already there is pending again, the others joined.
    EXPECT_EQ(rows[0].master, 701);
    EXPECT_TRUE(rows[0].result.isNull() || rows[0].result.toInt() == 0);
    EXPECT_EQ(rows[1].master, 702);
    EXPECT_EQ(rows[1].firm, 502);
    EXPECT_EQ(rows[1].desc, mlU("Розсилка Рахунки"));
    EXPECT_EQ(rows[1].docDesc, mlU("№ 702 від 01.03.2025"));
    EXPECT_EQ(rows[2].firm, 503);
    EXPECT_EQ(value(mlU("SELECT ET_TYPE FROM EMAIL_TPL WHERE ET_KEY_ID=:P1"), {mailing}).toString(), mlU("SCHET"));

    // The same invoice again: still one row.
    asked.clear();
    ASSERT_TRUE(d2->AddToMailing(mlU("Ще раз"), mlU("SCHET"), mlU("S_KEY_ID"), mlU("702"), mlU("S_F_ID"), mlU("S_NUMBER"),
                                 mlU("S_DDATE"), settings));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(listRows(mailing).size(), 3);
}

// The question says every row not of the new type goes: the counterparties of a mailing of
// counterparties go whether added from the list of firms or in the mailings window (no
// table). Without the question nothing but other tables' rows goes.
TEST_F(Mailing, InvoicesAddedToAMailingOfCounterpartiesLeaveNoCounterpartyRow)
{
    const int mailing = addEmailText(mlU("Клієнти"), 0, mlU("FIRM"), mlU("Рахунок № _СчетНомер_"), mlU("Текст"));
    // Two added in the mailings window, one from the list of firms.
    insert(mlU("EMAIL_LIST"), {mlU("EL_KEY_ID"), mlU("EL_EMAIL_TPL_ID"), mlU("EL_F_ID")}, {++nextKey, mailing, 501});
    insert(mlU("EMAIL_LIST"), {mlU("EL_KEY_ID"), mlU("EL_EMAIL_TPL_ID"), mlU("EL_F_ID")}, {++nextKey, mailing, 502});
    addRow(mailing, 503, mlU("FIRM"), 503);
    pickInList(mailing);
    answers = {core::mrYes};
    ASSERT_TRUE(d2->AddToMailing(mlU("Розсилка Рахунки"), mlU("SCHET"), mlU("S_KEY_ID"), mlU("701,702"), mlU("S_F_ID"),
                                 mlU("S_NUMBER"), mlU("S_DDATE"), settings));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(mlU("Вибрано розсилку, що має інший тип документу: Фірми."))) << asked[0].toStdString();
    QList<ListRow> rows = listRows(mailing);
    ASSERT_EQ(rows.size(), 2);
    for (const ListRow& r : rows) EXPECT_EQ(r.table, mlU("SCHET"));
    EXPECT_EQ(rows[0].master, 701);
    EXPECT_EQ(rows[1].master, 702);

    // A counterparty added by hand to this mailing of invoices stays when more invoices come.
    insert(mlU("EMAIL_LIST"), {mlU("EL_KEY_ID"), mlU("EL_EMAIL_TPL_ID"), mlU("EL_F_ID")}, {++nextKey, mailing, 503});
    asked.clear();
    ASSERT_TRUE(d2->AddToMailing(mlU("Ще"), mlU("SCHET"), mlU("S_KEY_ID"), mlU("703"), mlU("S_F_ID"), mlU("S_NUMBER"),
                                 mlU("S_DDATE"), settings));
    EXPECT_TRUE(asked.isEmpty());
    rows = listRows(mailing);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(count(mlU("EMAIL_LIST"), QStringLiteral("EL_EMAIL_TPL_ID=%1 AND EL_MASTER_TABLE IS NULL").arg(mailing)), 1);
}

TEST_F(Mailing, CounterpartiesHaveNoDocumentDescriptionAndNothingHappensWithoutAChoice)
{
    const int mailing = addEmailText(mlU("Клієнти"), 0, QString(), mlU("Тема"), mlU("Текст"));
    pickInList(0);
    EXPECT_FALSE(d2->AddToMailing(mlU("Розсилка"), mlU("FIRM"), mlU("F_KEY_ID"), mlU("501"), mlU("F_KEY_ID"), QString(), QString(),
                                  settings));
    EXPECT_TRUE(listRows(mailing).isEmpty());
    pickInList(mailing);
    ASSERT_TRUE(d2->AddToMailing(mlU("Розсилка"), mlU("FIRM"), mlU("F_KEY_ID"), mlU("501,502"), mlU("F_KEY_ID"), QString(),
                                 QString(), settings));
    const QList<ListRow> rows = listRows(mailing);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].firm, 501);
    EXPECT_EQ(rows[0].docDesc, QString());
    EXPECT_TRUE(asked.isEmpty());
    // Keys that are no list never reach the user or the database.
    EXPECT_THROW(d2->AddToMailing(mlU("Р"), mlU("FIRM"), mlU("F_KEY_ID"), mlU("1) OR (1=1"), mlU("F_KEY_ID"), QString(),
                                  QString(), settings),
                 ProgramError);
}

class Generation : public Mailing {
protected:
    void SetUp() override
    {
        Mailing::SetUp();
        contactA = addContact(501, mlU("Іван"), mlU("ivan@alfa.ua"), true);
        addContact(502, mlU("Петро"), mlU("petro@beta.ua"), false);
        contactB = addContact(502, mlU("John"), mlU("john@beta.com"), true, true);
        addContact(503, mlU("Без пошти"), QString(), true);
        mailing = addEmailText(mlU("Весна"), 0, mlU("SCHET"), mlU("Рахунок _СчетНомер_"), mlU("Сума _СчетСумма_"),
                               mlU("Invoice _СчетНомер_"), mlU("Amount _СчетСумма_"), -1);
        addFile(mlU("EMAIL_TPL"), mailing, mlU("умови.txt"), "UMOVY");
        addFile(mlU("EMAIL_TPL_LANG2"), mailing, mlU("terms.txt"), "TERMS");
        addFile(mlU("SCHET"), 701, mlU("b.pdf"), "B");
        addFile(mlU("SCHET"), 701, mlU("a.pdf"), "A");
        for (int i = 0; i < 3; ++i) addRow(mailing, 501 + i, mlU("SCHET"), 701 + i);
    }
    int contactA = 0, contactB = 0, mailing = 0;
};

TEST_F(Generation, OneQueuedMessagePerRecipientWithItsLanguageAndItsOwnFilesOnly)
{
    EXPECT_EQ(d2->GenerateMailing(mailing, settings), 2);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    const QList<Message> sent = messages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].firm, 501);
    EXPECT_EQ(sent[0].type, -502);
    EXPECT_EQ(sent[0].contact, contactA);
    EXPECT_EQ(sent[0].subject, mlU("Рахунок 701"));
    EXPECT_EQ(sent[0].text, mlU("Сума 1500,00"));
    EXPECT_EQ(sent[0].to, mlU("ivan@alfa.ua"));
    EXPECT_EQ(sent[0].from, mlU("\"Оксана\" <oksana@alfa.ua>"));
    // The invoice's first file, then the mailing's.
    EXPECT_EQ(sent[0].files, (QStringList{mlU("a.pdf=A"), mlU("умови.txt=UMOVY")}));
    EXPECT_EQ(sent[1].firm, 502);
    EXPECT_EQ(sent[1].contact, contactB);
    EXPECT_EQ(sent[1].subject, mlU("Invoice 702"));
    EXPECT_EQ(sent[1].text, mlU("Amount 1500,00"));
    // Not the first message's files again.
    EXPECT_EQ(sent[1].files, QStringList{mlU("terms.txt=TERMS")});
    // The recipient without an address waits.
    const QList<ListRow> rows = listRows(mailing);
    EXPECT_EQ(rows[0].result.toInt(), -1);
    EXPECT_EQ(rows[1].result.toInt(), -1);
    EXPECT_EQ(rows[2].result.toInt(), 0);
    // Generated again: only rows still pending, and none of them has an address.
    EXPECT_EQ(d2->GenerateMailing(mailing, settings), 0);
    EXPECT_EQ(messages().size(), 2);
    // The mailing's own files stay with it.
    EXPECT_EQ(count(mlU("TBL_FILES"), mlU("TF_MASTER_TABLE='EMAIL_TPL'")), 1);
}

TEST_F(Generation, ACounterpartyWithoutAMainContactGetsItsMessageAtTheAddressItShows)
{
    exec(QStringLiteral("UPDATE FIRM_CONTACT SET FC_MAIN_CONTACT=0 WHERE FC_KEY_ID=%1").arg(contactA));
    EXPECT_EQ(d2->GenerateMailing(mailing, settings), 2);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    const QList<Message> sent = messages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].contact, contactA);
    EXPECT_EQ(sent[0].to, mlU("ivan@alfa.ua"));
}

TEST_F(Generation, TheSecondLanguageOnlyWhenTheMailingHasItsText)
{
    exec(QStringLiteral("UPDATE EMAIL_TPL SET ET_TEXT2=NULL, ET_ATTACHFILE=0 WHERE ET_KEY_ID=%1").arg(mailing));
    EXPECT_EQ(d2->GenerateMailing(mailing, settings), 2);
    const QList<Message> sent = messages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].subject, mlU("Рахунок 702"));
    EXPECT_EQ(sent[1].files, QStringList{mlU("умови.txt=UMOVY")});
}

TEST_F(Generation, AMessageThatCannotBeWrittenIsToldAndItsRowWaits)
{
    settings.setValue(mlU("E-mail: відправник - e-mail"), QString());
    EXPECT_EQ(d2->GenerateMailing(mailing, settings), 0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(mlU("Повідомлення не записане: не заповнене поле «Наша адреса»."))) << asked[0].toStdString();
    EXPECT_TRUE(messages().isEmpty());
    for (const ListRow& r : listRows(mailing)) EXPECT_EQ(r.result.toInt(), 0);
}

// A letter that would not go as it should is left out by name and recipient, its row
// pending, and the rest are queued: a variable its record cannot fill (a counterparty row
// of a mailing of invoices), a subject past the 250 characters of a message once filled.
TEST_F(Generation, ALetterThatCannotBeWrittenWholeIsNamedAndTheRestAreQueued)
{
    // The second language goes too: its subject is the one filled for Бета.
    const QString longSubject = QString(230, QLatin1Char('x')) + mlU(" _СчетНомер_");
    exec(QStringLiteral("UPDATE EMAIL_TPL SET ET_SUBJECT2='%1' WHERE ET_KEY_ID=%2").arg(longSubject).arg(mailing));
    exec(QStringLiteral("UPDATE SCHET SET S_NUMBER='%1' WHERE S_KEY_ID=702").arg(QString(40, QLatin1Char('7'))));
    // A counterparty with an address, added by hand: no invoice to fill the variables from.
    addFirm(504, mlU("Дельта"));
    addContact(504, mlU("Дмитро"), mlU("d@delta.ua"), true);
    insert(mlU("EMAIL_LIST"), {mlU("EL_KEY_ID"), mlU("EL_EMAIL_TPL_ID"), mlU("EL_F_ID")}, {++nextKey, mailing, 504});

    QStringList notQueued;
    EXPECT_EQ(d2->GenerateMailing(mailing, settings, &notQueued), 1);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    ASSERT_EQ(notQueued.size(), 2) << notQueued.join(u'\n').toStdString();
    const QString all = notQueued.join(u'\n');
    // Each names its recipient, its address and why.
    EXPECT_TRUE(all.contains(mlU("для «Бета» (john@beta.com)"))) << all.toStdString();
    EXPECT_TRUE(all.contains(mlU("довший за 250 символів"))) << all.toStdString();
    EXPECT_TRUE(all.contains(mlU("Лист «Рахунок _СчетНомер_» для «Дельта» (d@delta.ua): не заповнені змінні _СчетНомер_, _СчетСумма_")))
        << all.toStdString();
    const QList<Message> sent = messages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].firm, 501);
    EXPECT_EQ(sent[0].subject, mlU("Рахунок 701"));
    for (const ListRow& r : listRows(mailing))
        EXPECT_EQ(r.result.toInt(), r.firm == 501 ? -1 : 0) << r.firm;

    // Mended, the letter left out goes with the next generation; the others are not queued twice.
    exec(mlU("UPDATE SCHET SET S_NUMBER='702' WHERE S_KEY_ID=702"));
    notQueued.clear();
    EXPECT_EQ(d2->GenerateMailing(mailing, settings, &notQueued), 1);
    EXPECT_EQ(notQueued.size(), 1);
    EXPECT_EQ(messages().size(), 2);
}

// A recipient whose e-mail is no address (a blank inside it, no "@") gets no letter, neither to
// that text nor to an address made of it: the letter is left out naming the contact and the
// address, its row pending, and the others are queued; mended, it goes with the next generation.
TEST_F(Generation, ARecipientWhoseAddressIsNoneIsLeftOutNamingTheContact)
{
    struct Case {
        const char* address;
        const char* fault;
    } cases[] = {{"ivan petrenko@alfa.ua", "у ній пробіл"}, {"ivan.alfa.ua", "у ній немає «@»"}};
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM ACTION_F"));
        exec(QStringLiteral("UPDATE EMAIL_LIST SET EL_RESULT=0 WHERE EL_EMAIL_TPL_ID=%1").arg(mailing));
        exec(QStringLiteral("UPDATE FIRM_CONTACT SET FC_EMAIL='%1' WHERE FC_KEY_ID=%2").arg(mlU(c.address)).arg(contactA));
        QStringList notQueued;
        EXPECT_EQ(d2->GenerateMailing(mailing, settings, &notQueued), 1) << c.address;
        ASSERT_EQ(notQueued.size(), 1) << c.address;
        EXPECT_TRUE(notQueued[0].contains(mlU("для «Альфа» (") + mlU(c.address) + mlU("): адреса e-mail «") +
                                          mlU(c.address) + mlU("» контакту «Іван» — не адреса: ") + mlU(c.fault)))
            << notQueued[0].toStdString();
        const QList<Message> sent = messages();
        ASSERT_EQ(sent.size(), 1) << c.address;
        EXPECT_EQ(sent[0].firm, 502);
        for (const ListRow& r : listRows(mailing)) EXPECT_EQ(r.result.toInt(), r.firm == 502 ? -1 : 0) << r.firm;
    }
    exec(QStringLiteral("UPDATE FIRM_CONTACT SET FC_EMAIL='ivan@alfa.ua' WHERE FC_KEY_ID=%1").arg(contactA));
    EXPECT_EQ(d2->GenerateMailing(mailing, settings), 1);
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(Generation, TheMailThreadHandsTheQueueToTheMailProgramAndMarksWhatWent)
{
    ASSERT_EQ(d2->GenerateMailing(mailing, settings), 2);
    ASSERT_TRUE(d2->StartMailThread(1, 1, 0, settings));
    EXPECT_TRUE(d2->MailBusy());
    waitForMailThread();
    const QList<Message> sent = messages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].type, -503);
    EXPECT_EQ(sent[1].type, -503);
    const QList<QStringList> calls = mailProgram->calls();
    ASSERT_EQ(calls.size(), 2);
    // Newest first; each to its contact, with its files.
    EXPECT_EQ(calls[0].last(), mlU("Бета <john@beta.com>"));
    EXPECT_TRUE(calls[0].contains(mlU("Invoice 702")));
    EXPECT_EQ(calls[1].last(), mlU("Альфа <ivan@alfa.ua>"));
    EXPECT_TRUE(calls[1].contains(folder->programTemp() + mlU("a.pdf")));
    // Nothing waits any more.
    ASSERT_TRUE(d2->StartMailThread(1, 0, 0, settings));
    waitForMailThread();
    EXPECT_EQ(mailProgram->calls().size(), 2);
}

TEST_F(Generation, AnSmtpServerOutOfReachKeepsTheQueueAndSaysSoOnce)
{
    ASSERT_EQ(d2->GenerateMailing(mailing, settings), 2);
    // Nobody listens on port 1 of this computer.
    settings.setValue(mlU("E-mail: SMTP сервер"), mlU("127.0.0.1"));
    settings.setValue(mlU("E-mail: порт"), mlU("1"));
    ASSERT_TRUE(d2->StartMailThread(2, 0, 0, settings));
    waitForMailThread();
    ASSERT_EQ(asked.size(), 1);
    // The server was never reached: the message does not say it refused them, and says it once.
    EXPECT_TRUE(asked[0].startsWith(mlU("Відправку e-mail зупинено: Не вдалося з’єднатися з поштовим сервером "
                                        "«127.0.0.1:1»"))) << asked[0].toStdString();
    EXPECT_EQ(asked[0].count(mlU("Не вдалося з’єднатися")), 1) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(mlU("Повідомлення в черзі (2) не відправлено"))) << asked[0].toStdString();
    for (const Message& m : messages()) EXPECT_EQ(m.type, -502);
    EXPECT_TRUE(mailProgram->calls().isEmpty());
}

TEST_F(Generation, ClosingWhileTheMailingRunsAsksAndNoKeepsTheBusyFlag)
{
    ASSERT_EQ(d2->GenerateMailing(mailing, settings), 2);
    ASSERT_TRUE(d2->StartMailThread(1, 0, 0, settings));
    // The thread waits for the main thread, which serves nobody yet: the mailing runs.
    QPointer<QThread> thread = d2->MailThread();
    ASSERT_TRUE(thread);
    EXPECT_FALSE(d2->StartMailThread(1, 0, 0, settings));
    main->show();
    answers = {core::mrNo};
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], mlU("Програма виконує e-mail розсилку. \r\nЯкщо закрити програму розсилка буде "
                          "зупинена.\r\nЗакрити програму?"));
    EXPECT_TRUE(d2->MailBusy());
    EXPECT_TRUE(thread && thread->isRunning());
    // Asked again, Yes stops the mailing and waits for it.
    answers = {core::mrYes};
    EXPECT_TRUE(main->close());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(d2->MailBusy());
    EXPECT_TRUE(!thread || thread->isFinished());
    // Stopped before any message went.
    for (const Message& m : messages()) EXPECT_EQ(m.type, -502);
    EXPECT_TRUE(mailProgram->calls().isEmpty());
}

} // namespace
