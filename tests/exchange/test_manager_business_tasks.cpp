// The database manager's tasks on a profile's business data, over a real database with the
// clock of the test: payment reminders mailed to an SMTP sink on loopback, and the automatic
// export and import of every active profile.
#include "ManagerFixture.h"
#include "core/session/Messages.h"
#include "exchange/manager/VedServiceForm.h"
#include "platform/data/MemDataSet.h"
#include "support/SmtpSink.h"
#include "support/TestOutput.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using exchange::DatabaseManager;

namespace {

// Decodes the literal as UTF-8, so the Cyrillic texts compare equal to what the database and the
// log return whatever the system's 8-bit encoding is.
QString bt(const char* text) { return QString::fromUtf8(text); }
// A full hour of a day in March 2026. The seeded dates lie in the same month, so a case reads as
// plain day arithmetic: a term on the 10th watched 3 days ahead is btAt(7, 12).
QDateTime btAt(int d, int h) { return QDateTime(QDate(2026, 3, d), QTime(h, 0)); }

// Gives each test a fresh database with one own firm's contract ready to be reminded of, and a
// manager with that database as its profile. Tests change rows through SQL, set the manager's
// clock and run a task, then compare three traces: what the SMTP sink or the folders received, the
// rows left in the database, and the manager's log and Ini.
class BusinessTasksTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the environment whose root holds the database file is
        // used on the next line.
        ManagerFixture::SetUp();
        dbFile = makeDatabase(env->root() + QStringLiteral("/db/VED.gdb"));
        m = makeManager();
        addProfile(*m, bt("Основна база"), bt("DIR_URIV5"), dbFile);
        // The smallest data a reminder needs. Contract 101, number 45, joins own firm 11 to firm
        // 1, whose main contact has an e-mail, and its first payment of 1000 falls on 10 March.
        // Template 1 serves contracts and has second-language texts, template 2 serves invoices.
        // Flags are stored as -1 for yes and 0 for no. Own firm 12 owns no document, so a rule
        // moved to it should find nothing.
        for (const char* statement : {
                 "INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)",
                 "INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')",
                 "INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (12, 1, 'Інша фірма')",
                 "INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'ТОВ Мрія')",
                 "SET GENERATOR FIRM_KEY_GEN TO 100",
                 "INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_MAIN_CONTACT, FC_CONTACT, FC_EMAIL, FC_LANG2) "
                 "VALUES (1, 1, -1, 'Олена', 'buh@mriya.ua', 0)",
                 "INSERT INTO EMAIL_TPL (ET_KEY_ID, ET_PERIOD_ID, ET_IS_TEMPLATE, ET_TYPE, ET_SNAME, ET_SUBJECT, ET_TEXT, "
                 "ET_SUBJECT2, ET_TEXT2, ET_ATTACHFILE) VALUES (1, 1, -1, 'DOG', 'Нагадування', "
                 "'Оплата за договором _ДоговорНомер_', 'Просимо сплатити за договором _ДоговорНомер_ до терміну.', "
                 "'Payment for contract _ДоговорНомер_', 'Please pay for contract _ДоговорНомер_.', 0)",
                 "INSERT INTO EMAIL_TPL (ET_KEY_ID, ET_PERIOD_ID, ET_IS_TEMPLATE, ET_TYPE, ET_SNAME, ET_SUBJECT, ET_TEXT, "
                 "ET_ATTACHFILE) VALUES (2, 1, -1, 'SCHET', 'Рахунок', 'Рахунок _СчетНомер_', "
                 "'Сплатіть рахунок _СчетНомер_.', 0)",
                 "INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, "
                 "D_IS_OFFER, D_SVC_ALERT_ACTIVE, D_DATE1, D_SUM1, D_TOTAL, D_SUM2) VALUES (101, '45', '2026-03-01', 1, "
                 "11, -1, 0, 0, 0, -1, '2026-03-10', 1000, 1000, 0)",
             })
            sql(bt(statement));
    }
    void TearDown() override
    {
        // The manager is destroyed before the base class takes the environment down, so that it
        // does not outlive the folders and files it works on.
        m.reset();
        ManagerFixture::TearDown();
    }

    void sql(const QString& statement) { execute(dbFile, statement); }
    int count(const QString& statement) { return countRows(dbFile, statement); }

    // A rule of own firm 11 sending through the sink; returns its key.
    int addRule(const testsupport::SmtpSink& sink, const char* table = "DOG", const char* field = "D_DATE1",
                int template_ = 1, int once = -1, const QString& copyTo = QString())
    {
        // Keys run 501, 502 and so on within a test. They stay clear of the small keys of the
        // seed, and the rule's name is built from the key, so a test can look for 'Правило 501' in
        // the log.
        const int key = 500 + ++m_rules;
        // Each arg() call fills the lowest-numbered marker still left, so the calls must keep the
        // order of the markers. The key fills both places of %1, the pair fills %2 and %3, and the
        // copy address comes last. The term of 3 days is fixed for every rule made here.
        sql(QStringLiteral("INSERT INTO SVC_ALARM (SVCA_KEY_ID, SVCA_SNAME, SVCA_PERIOD_ID, SVCA_MASTER_TABLE, "
                           "SVCA_MASTER_ID, SVCA_TERM_TABLE, SVCA_TERM_FIELD, SVCA_TERM_DAYS, SVCA_EMAIL_TPL_ID, "
                           "SVCA_EMAIL_ADDRESS, SVCA_EMAIL_FROM, SVCA_EMAIL_SMTP_SERVER, SVCA_EMAIL_SMTP_PORT, "
                           "SVCA_ACTIVE, SVCA_SEND_ONCE, SVCA_EMAIL_COPYTO) VALUES (%1, 'Правило %1', 1, 'MY_FIRM', 11, "
                           "'%2', '%3', 3, %4, 'office@nasha.ua', 'Наша фірма', '127.0.0.1', '%5', -1, %6, '%7')")
                .arg(key)
                .arg(QLatin1String(table), QLatin1String(field))
                .arg(template_)
                .arg(sink.port())
                .arg(once)
                .arg(copyTo));
        // The key is what a sent row later carries in SVCA_SVC_ID, and what pointRule and the
        // tests' own updates use to find the rule again.
        return key;
    }
    void pointRule(int rule, const testsupport::SmtpSink& sink)
    {
        sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_EMAIL_SMTP_PORT='%1' WHERE SVCA_KEY_ID=%2").arg(sink.port()).arg(rule));
    }
    // The reminder task as a pass runs it, at the moment.
    bool remind(const QDateTime& moment)
    {
        // The moment is captured by value because the manager keeps the clock after this function
        // has returned.
        m->SetClock([moment] { return moment; });
        // RunTask runs the task when asked, even if it was done earlier the same day; the tests
        // call it at 12, 13 and 14 o'clock of one day. RunDueTasks, used further down, is the one
        // that looks at the task's switch and last run.
        return m->RunTask(DatabaseManager::AlarmTask, bt("DIR_URIV5"), QString());
    }
    QString ini()
    {
        // The dataset is read at its current row, so the profile is located anew before each read.
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(m->LocateAlias(bt("DIR_URIV5")));
        return m->DBCDS().asString(QStringLiteral("Ini"));
    }
    // Names of the parts whose disposition is "attachment", in message order and with duplicates
    // kept, so two files of one name count as two. Text parts are passed over.
    static QStringList attachmentNames(const QJsonObject& parsed)
    {
        QStringList names;
        for (const QJsonValue& part : parsed.value(QStringLiteral("parts")).toArray())
            if (part.toObject().value(QStringLiteral("disposition")).toString() == QLatin1String("attachment"))
                names << part.toObject().value(QStringLiteral("filename")).toString();
        return names;
    }
    // First value of a header, since the parsed message holds a list under each name. A header
    // that is absent gives an empty string, not a failure, because Qt returns an undefined value
    // for a missing key or index.
    static QString header(const QJsonObject& parsed, const char* name)
    {
        return parsed.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toArray().at(0).toString();
    }

    // Path of the profile's database file. The helpers run their SQL on it directly, beside the
    // manager.
    QString dbFile;
    // Held by pointer so that it can be destroyed early: by TearDown, and by the test that opens
    // the manager's window in its place.
    std::unique_ptr<DatabaseManager> m;
    // Number of rules made so far. GoogleTest builds a new fixture object for each test, so the
    // first rule of every test is 501.
    int m_rules = 0;
};

// Follows one reminder through all its traces: the message with its envelope and headers, the row
// written for it, the task's last run and the log. Then the same contract is passed twice more to
// show what SVCA_SEND_ONCE changes.
TEST_F(BusinessTasksTest, ADueContractIsRemindedOnceByItsRuleWithTheTemplateFilledAndOneSentRow)
{
    testsupport::SmtpSink sink;
    const int rule = addRule(sink, "DOG", "D_DATE1", 1, -1, bt("director@nasha.ua"));
    ASSERT_TRUE(remind(btAt(7, 12))) << logRows(*m).join(u'\n').toStdString();
    ASSERT_EQ(sink.count(), 1) << logRows(*m).join(u'\n').toStdString();
    // Message numbers of the sink start at 1.
    sink.keep(1, bt("payment-reminder"));
    // The envelope holds the contact first and then the rule's copy address.
    EXPECT_EQ(sink.recipients(1), (QStringList{bt("buh@mriya.ua"), bt("director@nasha.ua")}));
    EXPECT_EQ(sink.sender(1), bt("office@nasha.ua"));
    const QJsonObject mail = sink.parsed(1);
    EXPECT_EQ(header(mail, "Subject"), bt("Оплата за договором 45"));
    EXPECT_EQ(header(mail, "X-mailer"), bt("DIR_Uriv 5.17"));
    EXPECT_TRUE(attachmentNames(mail).isEmpty());

    // Rules and sent rows share one table. The sent row names the document as its master instead
    // of the own firm, points back to its rule through SVCA_SVC_ID, repeats the rule's settings,
    // and keeps the filled text in SVCA_RESULT. The name is checked with the same %1, so it must
    // be the rule's own.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG' AND SVCA_MASTER_ID=101 "
                                   "AND SVCA_SVC_ID=%1 AND SVCA_ACTIVE=-1 AND SVCA_SNAME='Правило %1' AND "
                                   "SVCA_EMAIL_TPL_ID=1 AND SVCA_TERM_FIELD='D_DATE1' AND SVCA_SEND_ONCE=-1 AND "
                                   "SVCA_EMAIL_COPYTO='director@nasha.ua' AND SVCA_RESULT='Просимо сплатити за "
                                   "договором 45 до терміну.'")
                        .arg(rule)),
              1);
    // Rules have MY_FIRM as their master table, so this counts sent rows of every kind: no second
    // one was written under some other table.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE<>'MY_FIRM'")), 1);
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("AlarmDone")), bt("07.03.2026 12:00:00"));
    EXPECT_TRUE(logRows(*m).contains(bt("Служба|Служба повідомлень для 'DIR_URIV5' виконана")));

    // Once: the next pass leaves the contract alone.
    ASSERT_TRUE(remind(btAt(7, 13)));
    EXPECT_EQ(sink.count(), 1);
    // Every run: it goes again, with a sent row of its own.
    sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_SEND_ONCE=0 WHERE SVCA_KEY_ID=%1").arg(rule));
    // Only the rule was changed. The sent row of the first pass is still there, so it is the flag,
    // not the absence of a row, that lets the contract go again.
    ASSERT_TRUE(remind(btAt(7, 14)));
    EXPECT_EQ(sink.count(), 2);
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 2);
}

// Which documents a pass takes: the watched date less the days, what is paid, the second
// payment's sum, invoices by their due date, and the document's own switches.
TEST_F(BusinessTasksTest, APassTakesTheDueUnpaidDocumentsOfTheWatchedDate)
{
    testsupport::SmtpSink sink;
    // A rule that sends on every run: with SVCA_SEND_ONCE set, the first sent row would silence
    // the contract and the later zeros would prove nothing.
    addRule(sink, "DOG", "D_DATE1", 1, 0);
    int sent = 0;
    // Runs one pass and returns how many messages it added, by comparing the sink's total with the
    // total seen last. A pass that finds nothing due must still succeed, which is checked here for
    // every case.
    const auto sends = [&](const QDateTime& moment) {
        EXPECT_TRUE(remind(moment));
        const int now = sink.count() - sent;
        sent = sink.count();
        return now;
    };
    EXPECT_EQ(sends(btAt(6, 12)), 0) << "three days before the 10th is the 7th";
    EXPECT_EQ(sends(btAt(7, 12)), 1);
    // Each switch is tried alone at a moment that has just been shown to send, and put back
    // afterwards, so a zero can come from that one switch only.
    for (const char* off : {"D_SVC_ALERT_ACTIVE=0", "D_ACTIVE=0", "D_IS_DELETED=-1", "D_IS_OFFER=-1"}) {
        sql(bt("UPDATE DOG SET ") + QLatin1String(off) + bt(" WHERE D_KEY_ID=101"));
        EXPECT_EQ(sends(btAt(7, 12)), 0) << off;
        sql(bt("UPDATE DOG SET D_SVC_ALERT_ACTIVE=-1, D_ACTIVE=-1, D_IS_DELETED=0, D_IS_OFFER=0 WHERE D_KEY_ID=101"));
    }
    // Paid within 0.1 of the first sum: nothing is due.
    sql(bt("INSERT INTO VYPISKA (V_KEY_ID, V_TOTAL, V_ACTIVE, V_IS_DELETED, V_F_ID, V_MF_ID) VALUES (1, 999.95, -1, 0, 1, 11)"));
    // Links the payment to the contract. The VYPISKA row alone says who paid whom, not for which
    // document.
    sql(bt("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES ('DOG', 101, "
          "'VYPISKA', 1)"));
    // Writes the sum it already had, so that the row is updated after the payment was linked. The
    // next line makes sure the paid total has arrived before a pass depends on it.
    sql(bt("UPDATE DOG SET D_SUM1=1000 WHERE D_KEY_ID=101"));
    // The helper returns the number the query selects, so it can read a value as well as a count.
    // The amount is taken in hundredths to compare whole numbers: 999.95 * 100 = 99995.
    ASSERT_EQ(count(bt("SELECT CAST(D_TOTAL_PAID * 100 AS INTEGER) FROM DOG WHERE D_KEY_ID=101")), 99995);
    EXPECT_EQ(sends(btAt(7, 12)), 0);
    // Now 1000 - 999.8 = 0.2 is open, above the tolerance of 0.1, and the contract is due again;
    // with 999.95 the remainder was 0.05.
    sql(bt("UPDATE VYPISKA SET V_TOTAL=999.8 WHERE V_KEY_ID=1"));
    sql(bt("UPDATE DOG SET D_SUM1=1000 WHERE D_KEY_ID=101"));
    EXPECT_EQ(sends(btAt(7, 12)), 1);
    // Switches off the rules so far, which would otherwise add messages to the counts below. The
    // condition leaves the sent rows as they are.
    sql(bt("UPDATE SVC_ALARM SET SVCA_ACTIVE=0 WHERE SVCA_MASTER_TABLE='MY_FIRM'"));

    // The second payment: its own date, and a second sum above 0.1.
    addRule(sink, "DOG", "D_DATE2", 1, 0);
    // The total is raised and the second date set, but the second sum stays 0, so at first there
    // is a date to watch and no payment behind it.
    sql(bt("UPDATE DOG SET D_DATE2='2026-03-20', D_TOTAL=3000, D_SUM2=0 WHERE D_KEY_ID=101"));
    EXPECT_EQ(sends(btAt(17, 12)), 0) << "no second sum";
    sql(bt("UPDATE DOG SET D_SUM2=2000 WHERE D_KEY_ID=101"));
    // The 20th less 3 days is the 17th: a pass on the 16th is a day early, the one on the 17th
    // sends.
    EXPECT_EQ(sends(btAt(16, 12)), 0);
    EXPECT_EQ(sends(btAt(17, 12)), 1);
    sql(bt("UPDATE SVC_ALARM SET SVCA_ACTIVE=0 WHERE SVCA_MASTER_TABLE='MY_FIRM'"));

    // Invoices by their due date; a rule of another own firm takes none of this firm's.
    sql(bt("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_F_ID, S_MF_ID, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE, "
          "S_IS_OFFER, S_SVC_ALERT_ACTIVE, S_DATE_EX, S_TOTAL) VALUES (201, '7', '2026-03-01', 1, 11, -1, 0, 0, 0, -1, "
          "'2026-03-25', 500)"));
    // Watches the invoice's S_DATE_EX with the invoice template. Its date is the 25th, so the rule
    // takes it from the 22nd.
    const int invoices = addRule(sink, "SCHET", "S_DATE_EX", 2, 0);
    // The rule goes to own firm 12 while the invoice belongs to 11. The pass runs on the 22nd,
    // when the date alone would let it through, so the zero is due to the firm.
    sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_MASTER_ID=12 WHERE SVCA_KEY_ID=%1").arg(invoices));
    EXPECT_EQ(sends(btAt(22, 12)), 0);
    sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_MASTER_ID=11 WHERE SVCA_KEY_ID=%1").arg(invoices));
    EXPECT_EQ(sends(btAt(21, 12)), 0);
    // Fatal on failure, because the next check reads the newest message and needs it to be this
    // one.
    ASSERT_EQ(sends(btAt(22, 12)), 1);
    // Messages are numbered from 1, so the total is also the number of the last message.
    EXPECT_EQ(header(sink.parsed(sink.count()), "Subject"), bt("Рахунок 7"));
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='SCHET' AND SVCA_MASTER_ID=201")), 1);
}

// Two choices made for each message: the contact's FC_LANG2 selects the template's second subject
// and text, and a copy address without an at sign is dropped while the message still goes to the
// contact and the task succeeds.
TEST_F(BusinessTasksTest, AContactOfTheSecondLanguageGetsItsTextsAndAnInvalidCopyAddressIsLeftOut)
{
    sql(bt("UPDATE FIRM_CONTACT SET FC_LANG2=-1 WHERE FC_KEY_ID=1"));
    testsupport::SmtpSink sink;
    addRule(sink, "DOG", "D_DATE1", 1, -1, bt("director(at)nasha"));
    ASSERT_TRUE(remind(btAt(7, 12)));
    ASSERT_EQ(sink.count(), 1) << logRows(*m).join(u'\n').toStdString();
    EXPECT_EQ(sink.recipients(1), QStringList{bt("buh@mriya.ua")});
    EXPECT_EQ(header(sink.parsed(1), "Subject"), bt("Payment for contract 45"));
    // The sent row must keep the text in the language that was really sent.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_RESULT='Please pay for contract 45.'")), 1);
}

// A document with two stored files and a template with one that asks for the document's:
// one message with the three files, one sent row; the template's files go to every message.
TEST_F(BusinessTasksTest, ADocumentWithSeveralStoredFilesGetsOneMessageWithAllOfThem)
{
    // Asks for the document's stored files as well. The seed has this off, which is why the first
    // test expects no attachments.
    sql(bt("UPDATE EMAIL_TPL SET ET_ATTACHFILE=-1 WHERE ET_KEY_ID=1"));
    // Files hang on their owner by table name and key; this one belongs to the template. Its name
    // is the same as that of a file of contract 101, so the two must not overwrite each other on
    // the way into one message.
    sql(bt("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) VALUES (1, 'EMAIL_TPL', "
          "1, 'umovy.txt', 'Terms of payment')"));
    sql(bt("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) VALUES (2, 'DOG', 101, "
          "'dogovir.txt', 'Contract 45')"));
    sql(bt("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) VALUES (3, 'DOG', 101, "
          "'umovy.txt', 'Annex to contract 45')"));
    // A stored name with folders in it is written under the manager's folder, by its name alone.
    sql(bt("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) VALUES (4, 'DOG', 102, "
          "'../../reminder-escape.txt', 'Elsewhere')"));
    // A second contract of the same firm and contact. Its term on the 9th opens on the 6th, so the
    // pass on the 7th finds it already inside the window, and it must get a message of its own
    // instead of joining contract 45's.
    sql(bt("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, "
          "D_IS_OFFER, D_SVC_ALERT_ACTIVE, D_DATE1, D_SUM1, D_TOTAL) VALUES (102, '46', '2026-03-02', 1, 11, -1, 0, 0, 0, "
          "-1, '2026-03-09', 10, 10)"));
    testsupport::SmtpSink sink;
    addRule(sink);
    ASSERT_TRUE(remind(btAt(7, 12)));
    ASSERT_EQ(sink.count(), 2) << logRows(*m).join(u'\n').toStdString();
    sink.keep(1, bt("payment-reminder-files"));
    EXPECT_EQ(header(sink.parsed(1), "Subject"), bt("Оплата за договором 45"));
    QStringList first = attachmentNames(sink.parsed(1));
    // Sorted, since the test fixes which files are attached and not their order.
    first.sort();
    EXPECT_EQ(first, (QStringList{bt("dogovir.txt"), bt("umovy.txt"), bt("umovy.txt")}));
    QStringList second = attachmentNames(sink.parsed(2));
    second.sort();
    EXPECT_EQ(second, (QStringList{bt("reminder-escape.txt"), bt("umovy.txt")}));
    // If the stored name were used as a path, "alarm/../../" would lead out of the manager's
    // folder to the folder above it. The file must not be there, though it was attached under its
    // last name part.
    EXPECT_FALSE(QFileInfo::exists(exchange::ManagerTempFolder() + bt("alarm/../../reminder-escape.txt")));
    // The copies go once they are sent.
    EXPECT_TRUE(QDir(exchange::ManagerTempFolder() + bt("alarm")).entryList(QDir::Files).isEmpty());
    // Collects the attachments' contents, which the sink gives as hex. Names alone would not show
    // whether the second 'umovy.txt' had replaced the first; here both texts must be present. The
    // stored texts are plain ASCII, so Latin-1 reads them unchanged.
    const auto contents = [&](int n) {
        QStringList out;
        for (const QJsonValue& part : sink.parsed(n).value(QStringLiteral("parts")).toArray())
            if (part.toObject().value(QStringLiteral("disposition")).toString() == QLatin1String("attachment"))
                out << QString::fromLatin1(QByteArray::fromHex(part.toObject().value(QStringLiteral("content")).toString().toLatin1()));
        out.sort();
        return out;
    };
    EXPECT_EQ(contents(1), (QStringList{bt("Annex to contract 45"), bt("Contract 45"), bt("Terms of payment")}));
    EXPECT_EQ(contents(2), (QStringList{bt("Elsewhere"), bt("Terms of payment")}));
    // One row per message and not one per file: contract 101 has two files of its own and still a
    // single row.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG' AND SVCA_MASTER_ID=101")), 1);
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG' AND SVCA_MASTER_ID=102")), 1);
}

TEST_F(BusinessTasksTest, ARefusedRecipientLeavesNoSentRowIsLoggedAndTheNextPassSends)
{
    // The sink's first argument lists the recipients it refuses.
    testsupport::SmtpSink refusing({bt("buh@mriya.ua")});
    const int rule = addRule(refusing);
    // A single message that did not go out makes the whole task return false.
    ASSERT_FALSE(remind(btAt(7, 12)));
    EXPECT_EQ(refusing.count(), 0);
    // Without a sent row the contract still counts as not reminded, even for a rule that sends
    // once. That is what lets the later pass send it.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 0);
    QStringList said;
    // Rows come as the kind, a bar and the text. The filter keeps the errors about one message and
    // leaves out the summary of the task.
    for (const QString& row : logRows(*m))
        if (row.startsWith(bt("Помилка|")) && row.contains(bt("не відправлено:"))) said << row;
    ASSERT_EQ(said.size(), 1) << logRows(*m).join(u'\n').toStdString();
    // The entry has to be enough to find the case: which rule, which document and which recipient.
    EXPECT_TRUE(said[0].contains(bt("'Правило 501'")) && said[0].contains(bt("DOG № 45")) &&
                said[0].contains(bt("buh@mriya.ua")) && said[0].contains(bt("не відправлено")))
        << said[0].toStdString();

    testsupport::SmtpSink accepting;
    // The failed rule itself is kept and merely pointed at a server that accepts, so the second
    // pass starts from exactly what the refusal left behind.
    pointRule(rule, accepting);
    ASSERT_TRUE(remind(btAt(7, 13)));
    EXPECT_EQ(accepting.count(), 1);
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 1);
}

// A contact's e-mail that is no address (a blank inside it) gets no reminder under an address
// made of it: nothing reaches the server, the log names the contact and the address, no sent row
// is written, and once the address is mended the next run sends.
TEST_F(BusinessTasksTest, AContactsAddressThatIsNoneGetsNoReminderAndIsNamed)
{
    testsupport::SmtpSink sink;
    addRule(sink);
    // The blank splits the text into two parts, the second of which looks like an address by
    // itself; sending to that part would reach someone the contact did not name.
    sql(bt("UPDATE FIRM_CONTACT SET FC_EMAIL='buh mriya@mriya.ua' WHERE FC_KEY_ID=1"));
    ASSERT_FALSE(remind(btAt(7, 12)));
    EXPECT_EQ(sink.count(), 0);
    // No SMTP command arrived, so the address is rejected before the server is spoken to and not
    // by the server's answer.
    EXPECT_TRUE(sink.commands().isEmpty());
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 0);
    QStringList said;
    for (const QString& row : logRows(*m))
        if (row.contains(bt("Адреса e-mail «buh mriya@mriya.ua» контакту «Олена» фірми «ТОВ Мрія» — не адреса: у ній пробіл")))
            said << row;
    EXPECT_EQ(said.size(), 1) << logRows(*m).join(u'\n').toStdString();
    // With no last run stored, the task counts as still to be done.
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("AlarmDone")), QString());

    sql(bt("UPDATE FIRM_CONTACT SET FC_EMAIL='buh@mriya.ua' WHERE FC_KEY_ID=1"));
    ASSERT_TRUE(remind(btAt(7, 13)));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.recipients(1), QStringList{bt("buh@mriya.ua")});
}

// The reminder task as the timer's passes run it, when its message does not go out: a
// wrong port, a refused login, a refused recipient. The task is logged as not done, writes
// no sent row and keeps no last run, so the next pass, a minute later, sends it.
TEST_F(BusinessTasksTest, AReminderThatDidNotGoOutIsRetriedByTheNextPass)
{
    testsupport::SmtpSink accepting;
    int port = 0;
    {
        // Takes a port the system has just given out and frees it at the end of the block. Nothing
        // listens there afterwards, so a connection to it fails at once.
        testsupport::SmtpSink gone;
        port = gone.port().toInt();
    }
    // The third argument lists the logins that are refused.
    testsupport::SmtpSink refusingLogin({}, 0, {bt("office")});
    testsupport::SmtpSink refusingRecipient({bt("buh@mriya.ua")});
    // The last flag makes the sink break the connection while a message is being passed.
    testsupport::SmtpSink dropping({}, 0, {}, true);
    // The log says in the user's words what failed, the server's or libcurl's text after it.
    struct Case {
        // Name of the case, shown by SCOPED_TRACE with any failure inside the loop.
        const char* what;
        QString port;
        // Empty for a rule without a login; the password is then left empty too.
        QString login;
        // A part of the sentence meant for the user. It is looked for in the same log row as the
        // technical part.
        const char* said;
        // A part of the server's reply or libcurl's message. "onnect" lacks its first letter so
        // that it fits both "Connect" and "connect".
        const char* technical;
    };
    const Case cases[] = {
        {"nothing listens on the port", QString::number(port), QString(),
         "не відправлено: Не вдалося з’єднатися з поштовим сервером «127.0.0.1:", "onnect"},
        {"the login is refused", refusingLogin.port(), bt("office"), "не відправлено: Поштовий сервер «127.0.0.1:",
         "не прийняв логін або пароль (535"},
        {"the recipient is refused", refusingRecipient.port(), QString(),
         "не прийняв адресу одержувача «buh@mriya.ua» (550", "Recipient address rejected"},
        {"the connection breaks while the message goes", dropping.port(), QString(),
         "не відправлено: З’єднання з поштовим сервером «127.0.0.1:", "обірвалося ("},
    };
    // Every case has a day of its own, 7 to 10 March, because a task done on one day is not due
    // again until the next.
    int day = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A contract due again, a rule of its own, the task switched on and never run.
        ++day;
        // Removes the earlier rule together with its sent row, since both live in this table. The
        // counts of sent rows then start from 0 in each case.
        sql(bt("DELETE FROM SVC_ALARM"));
        // The term moves along with the day: on the 7th it is the 10th, on the 10th it is the
        // 13th, so the contract comes due exactly on the day of the case.
        sql(QStringLiteral("UPDATE DOG SET D_DATE1='2026-03-%1' WHERE D_KEY_ID=101").arg(day + 3));
        const int rule = addRule(accepting);
        // The rule was made for the accepting sink and is now given the failing port and, where
        // the case has one, a login with its password.
        sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_EMAIL_SMTP_PORT='%1', SVCA_EMAIL_SMTP_LOGIN='%2', "
                           "SVCA_EMAIL_SMTP_PASS='%3' WHERE SVCA_KEY_ID=%4")
                .arg(c.port, c.login, c.login.isEmpty() ? QString() : bt("пароль"))
                .arg(rule));
        ASSERT_TRUE(m->LocateAlias(bt("DIR_URIV5")));
        m->DBCDS().edit();
        // Replaces the whole Ini text. The switch is set and everything an earlier case stored
        // there, its AlarmDone included, is gone.
        m->DBCDS().setValue(QStringLiteral("Ini"), bt("Alarm=\"True\"\r\n"));
        m->DBCDS().post();
        m->SaveFiles();
        // The accepting sink and the log run on through all cases, so each case compares with what
        // was there before it.
        const int before = accepting.count();
        const int logged = logRows(*m).size();

        m->SetClock([day] { return QDateTime(QDate(2026, 3, day), QTime(12, 0)); });
        EXPECT_FALSE(m->RunDueTasks());
        EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 0);
        EXPECT_EQ(exchange::SvcIniValue(ini(), bt("AlarmDone")), QString());
        // Only the rows this case added; the success row of the previous case would otherwise
        // spoil the next check.
        const QStringList log = logRows(*m).mid(logged);
        EXPECT_FALSE(log.contains(bt("Служба|Служба повідомлень для 'DIR_URIV5' виконана"))) << log.join(u'\n').toStdString();
        bool failed = false;
        for (const QString& row : log)
            failed |= row.startsWith(bt("Помилка|Служба повідомлень для 'DIR_URIV5' не виконана: не відправлено 1 з 1 "));
        EXPECT_TRUE(failed) << log.join(u'\n').toStdString();
        QStringList said;
        for (const QString& row : log)
            if (row.startsWith(bt("Помилка|Попередження ")) && row.contains(bt(c.said)) && row.contains(bt(c.technical)))
                said << row;
        // Exactly one row carries both the user's words and the technical text: the two belong
        // together, and the failure is told once.
        EXPECT_EQ(said.size(), 1) << log.join(u'\n').toStdString();
        // As the timer's pass leaves it: in the manager's files.
        data::MemDataSet saved;
        // Reads the profile list back from disk, where the next start of the manager would find
        // it. Row 0 is the one profile SetUp added.
        saved.loadFromFile(exchange::DatabaseListFile());
        EXPECT_EQ(exchange::SvcIniValue(saved.value(0, saved.fieldIndex(QStringLiteral("Ini"))).toString(), bt("AlarmDone")),
                  QString());

        // Put right; the next pass a minute later sends it, once.
        sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_EMAIL_SMTP_LOGIN=NULL, SVCA_EMAIL_SMTP_PASS=NULL WHERE "
                           "SVCA_KEY_ID=%1").arg(rule));
        pointRule(rule, accepting);
        // One minute after the failure. The task is taken up again at once because the failed pass
        // stored no last run.
        m->SetClock([day] { return QDateTime(QDate(2026, 3, day), QTime(12, 1)); });
        EXPECT_TRUE(m->RunDueTasks()) << logRows(*m).join(u'\n').toStdString();
        EXPECT_EQ(accepting.count(), before + 1);
        EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 1);
        // The last run is the time of the pass that succeeded, 12:01, not that of the first
        // attempt at 12:00.
        EXPECT_EQ(exchange::SvcIniValue(ini(), bt("AlarmDone")),
                  QDateTime(QDate(2026, 3, day), QTime(12, 1)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        EXPECT_TRUE(logRows(*m).mid(logged).contains(bt("Служба|Служба повідомлень для 'DIR_URIV5' виконана")));
        // Done for the day.
        m->SetClock([day] { return QDateTime(QDate(2026, 3, day), QTime(12, 2)); });
        // A pass with nothing to do returns true as well, so false from RunDueTasks stands for a
        // failure and not for an idle pass.
        EXPECT_TRUE(m->RunDueTasks());
        EXPECT_EQ(accepting.count(), before + 1);
    }
}

// A rule that sends on every run, one message out and one refused: the retry sends the
// refused one only, and the next day's run both again.
TEST_F(BusinessTasksTest, ARetryDoesNotSendAgainWhatWentOutInTheFailedRun)
{
    // A second firm with its own contact and a contract due on the same day, so that one run has
    // two messages and a refusal can hit just one of them.
    sql(bt("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (2, 'ТОВ Світанок')"));
    sql(bt("INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_MAIN_CONTACT, FC_CONTACT, FC_EMAIL, FC_LANG2) "
           "VALUES (2, 2, -1, 'Петро', 'pay@svitanok.ua', 0)"));
    sql(bt("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, "
           "D_IS_OFFER, D_SVC_ALERT_ACTIVE, D_DATE1, D_SUM1, D_TOTAL, D_SUM2) VALUES (102, '46', '2026-03-02', 2, "
           "11, -1, 0, 0, 0, -1, '2026-03-10', 500, 500, 0)"));
    testsupport::SmtpSink refusing({bt("pay@svitanok.ua")});
    // With SVCA_SEND_ONCE at 0 a sent row does not hold a contract back. The retry therefore needs
    // something else to tell it that the first message has already gone.
    const int rule = addRule(refusing, "DOG", "D_DATE1", 1, 0);
    ASSERT_TRUE(m->LocateAlias(bt("DIR_URIV5")));
    m->DBCDS().edit();
    m->DBCDS().setValue(QStringLiteral("Ini"), bt("Alarm=\"True\"\r\n"));
    m->DBCDS().post();
    m->SaveFiles();
    // Recipients of all messages in the order of arrival, in one flat list, so that a repeated or
    // misplaced message shows up in the comparison.
    const auto sentTo = [&](const testsupport::SmtpSink& sink) {
        QStringList to;
        for (int n = 1; n <= sink.count(); ++n) to << sink.recipients(n);
        return to;
    };

    m->SetClock([] { return btAt(7, 12); });
    EXPECT_FALSE(m->RunDueTasks());
    EXPECT_EQ(sentTo(refusing), QStringList{bt("buh@mriya.ua")});

    testsupport::SmtpSink accepting;
    // The retry goes to a new sink; whatever arrives there was sent after the failed run.
    pointRule(rule, accepting);
    m->SetClock([] { return QDateTime(QDate(2026, 3, 7), QTime(12, 1)); });
    EXPECT_TRUE(m->RunDueTasks()) << logRows(*m).join(u'\n').toStdString();
    EXPECT_EQ(sentTo(accepting), QStringList{bt("pay@svitanok.ua")});
    // The mark kept for the retry is cleared once the run is complete. If it stayed, the next
    // day's run could leave out contracts it ought to send.
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("AlarmRetryAfter")), QString());

    m->SetClock([] { return btAt(8, 12); });
    EXPECT_TRUE(m->RunDueTasks());
    // The first entry is the retry of the 7th. The other two are the run of the 8th, which takes
    // both contracts again because the rule sends on every run.
    EXPECT_EQ(sentTo(accepting), (QStringList{bt("pay@svitanok.ua"), bt("buh@mriya.ua"), bt("pay@svitanok.ua")}));
    // One row for each message that went out: one in the failed run, one in the retry and two on
    // the next day.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 4);
}

// "Виконати" of the reminder task in the manager's window, when the message does not go
// out: the user is told at once that the task was not done and why, not only the log.
TEST_F(BusinessTasksTest, ARunByHandThatDidNotSendSaysWhyInAMessage)
{
    int port = 0;
    {
        testsupport::SmtpSink gone;
        port = gone.port().toInt();
    }
    // The temporary sink only supplies some port for the insert and is gone after this statement.
    // The next one writes the port known to be closed.
    const int rule = addRule(testsupport::SmtpSink());
    sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_EMAIL_SMTP_PORT='%1' WHERE SVCA_KEY_ID=%2").arg(port).arg(rule));
    // The window has a manager of its own that opens the same profile, so the fixture's manager is
    // let go first.
    m.reset();
    TVedServiceForm form(1);
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager()) << messages->texts().join(u'\n').toStdString();
    ASSERT_TRUE(form.Manager().LocateAlias(bt("DIR_URIV5")));
    // Set on the form's manager, the one the button will use; the clock of the fixture's manager
    // went with it.
    form.Manager().SetClock([] { return btAt(7, 12); });
    // Drops whatever the start may have shown, so the count after the click is that of the click
    // alone.
    messages->clear();
    auto* run = form.findChild<QAbstractButton*>(QStringLiteral("RunSvcAlarmBtn"));
    ASSERT_TRUE(run);
    // Qt ignores a click on a disabled button, so without this check the test would fail later as
    // a missing message.
    ASSERT_TRUE(run->isEnabled());
    run->click();
    // A single message has to carry the whole answer: that the task was not done, why, and how
    // many reminders did not go.
    ASSERT_EQ(messages->messages().size(), 1) << messages->texts().join(u'\n').toStdString();
    const core::MessageRequest& shown = messages->messages().first();
    EXPECT_EQ(shown.kind, core::MsgKind::Error);
    EXPECT_TRUE(shown.text.startsWith(bt("Служба 'Попередження (відправка)' не виконана."))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(bt("Не вдалося з’єднатися з поштовим сервером «127.0.0.1:%1»").arg(port)))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(bt("не відправлено 1 з 1")))
        << shown.text.toStdString() << "\n" << logRows(form.Manager()).join(u'\n').toStdString();
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG'")), 0);

    // Sent: no message.
    testsupport::SmtpSink accepting;
    // The form stays open and is told nothing. The second click must read the rule afresh from the
    // database to find the new port.
    sql(QStringLiteral("UPDATE SVC_ALARM SET SVCA_EMAIL_SMTP_PORT='%1' WHERE SVCA_KEY_ID=%2").arg(accepting.port()).arg(rule));
    messages->clear();
    run->click();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    ASSERT_EQ(accepting.count(), 1);
    accepting.keep(1, bt("payment-reminder-by-hand"));
    EXPECT_EQ(header(accepting.parsed(1), "Subject"), bt("Оплата за договором 45"));
}

// A database that cannot be opened: the pass logs why and the task stays not done.
TEST_F(BusinessTasksTest, AFailingReminderTaskIsLoggedAndLeavesItsLastRunUnset)
{
    ASSERT_TRUE(m->LocateAlias(bt("DIR_URIV5")));
    m->DBCDS().edit();
    m->DBCDS().setValue(QStringLiteral("Ini"), bt("Alarm=\"True\"\r\n"));
    m->DBCDS().post();
    m->SaveFiles();
    // The profile still points to the old path, so opening the database fails and no rule can be
    // read.
    QFile::rename(dbFile, dbFile + bt(".away"));
    m->SetClock([] { return btAt(7, 12); });
    EXPECT_FALSE(m->RunDueTasks());
    QStringList errors;
    for (const QString& row : logRows(*m))
        if (row.startsWith(bt("Помилка|"))) errors << row;
    // One failure, one error row: the cause is not logged a second time on its way up through the
    // task.
    EXPECT_EQ(errors.size(), 1) << logRows(*m).join(u'\n').toStdString();
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("AlarmDone")), QString());
    EXPECT_FALSE(logRows(*m).contains(bt("Служба|Служба повідомлень для 'DIR_URIV5' виконана")));
}

// Export profiles: one whose delivery fails is told once under its name and the next runs; one
// that finds nothing makes no file and no journal row; what a DOS file writes as other letters
// is logged. A profile that failed leaves the task not done: the next pass of the day runs that
// profile alone (the others' files are not made twice), and once it goes through the task is done.
TEST_F(BusinessTasksTest, TheAutomaticExportRunsEveryActiveProfileAndAFailedOneLeavesTheTaskNotDone)
{
    const QString out = env->root() + bt("/out");
    QDir().mkpath(out);
    // Makes an export profile with one line of text layout. The key goes into the file name, so
    // export3.txt can come only from profile 3. By default the file is written in the Windows code
    // page and the line holds the number of a contract or an invoice.
    const auto profile = [&](int key, const char* name, const char* doc, const QString& folder, int active,
                             const char* codePage = "Win", const char* layout = "Д;_D_NUMBER_;_S_NUMBER_") {
        // Marker %6 stands before %4 and %5 in the text, but arg() goes by number and not by
        // place: key, then name, document and folder, then the active flag, then the code page.
        sql(QStringLiteral(
                "INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_PERIOD_ID, EXP_MASTER_DOC, EXP_TYPE, EXP_TEXT_END_CHAR, "
                "EXP_F_SUM_SEP, EXP_F_SUM_MULT, EXP_F_CODEPAGE, EXP_F_TRANSLIT, EXP_F_DATE_FORMAT, EXP_F_DATE_SEP, "
                "EXP_F_BOOL_TRUE, EXP_F_BOOL_FALSE, EXP_R_SAVE_FILE, EXP_R_SAVE_FTP, EXP_R_SAVE_EMAIL, EXP_R_PATH, "
                "EXP_R_FILENAME, EXP_DOC_ACTIVE) VALUES (%1, '%2', 1, '%3', 0, 'CR LF', ',', 1, '%6', 0, 'dd/mm/yyyy', "
                "'.', '-1', '0', -1, 0, 0, '%4', 'export%1.txt', %5)")
                .arg(key)
                .arg(bt(name), QLatin1String(doc), folder)
                .arg(active)
                .arg(QLatin1String(codePage)));
        sql(QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_DESC, EXPT_SOURCE_ID, "
                           "EXPT_SOURCE, EXPT_ROW_TABLE_ID, EXPT_ROW_TABLE, EXPT_TEXT, EXPT_TYPE, EXPT_LENGTH, "
                           "EXPT_FILL_CHAR, EXPT_FILL_TYPE) VALUES (%1, %1, 0, 'Документ', 0, 'Документ', 0, "
                           "'Документ', '%2', 0, 10, ' ', 1)")
                .arg(key)
                .arg(bt(layout)));
    };
    const QString missing = env->root() + bt("/missing");
    profile(1, "Зламаний", "DOG", missing + bt("/x/"), -1);
    QFile::remove(missing);
    // A plain file takes the place of the folder, so the path below it cannot be created and
    // profile 1 fails at delivery. Removing the file later is all it takes to mend it.
    writeBytes(missing, "a file where the folder should be");
    // There are no invoices in this database, so this profile runs and finds nothing.
    profile(2, "Рахунки", "SCHET", out, -1);
    profile(3, "Договори", "DOG", out, -1);
    profile(4, "Вимкнений", "DOG", out, 0);
    // The firm's name has the Ukrainian letter "і", which CP866 lacks. The export has to put
    // something else there and say so.
    profile(5, "Для DOS", "DOG", out, -1, "Dos", "Д;_D_NUMBER_;_F_SNAME_");
    ASSERT_TRUE(m->LocateAlias(bt("DIR_URIV5")));
    m->DBCDS().edit();
    // Schet is the switch of the automatic export, as Alarm is that of the reminders.
    m->DBCDS().setValue(QStringLiteral("Ini"), bt("Schet=\"True\"\r\n"));
    m->DBCDS().post();
    // Runs what is due at 12:00 plus the given minutes of 7 March, the same day for all three
    // passes, so a repeat can come only from the task being unfinished.
    const auto pass = [&](int minute) {
        m->SetClock([minute] { return QDateTime(QDate(2026, 3, 7), QTime(12, minute)); });
        return m->RunDueTasks();
    };
    const auto rowsWith = [&](const char* text) {
        QStringList rows;
        for (const QString& row : logRows(*m))
            if (row.contains(bt(text))) rows << row;
        return rows;
    };
    // Number of journal rows of one export profile. It shows whether a profile ran again even
    // where its file would merely be overwritten.
    const auto journaled = [&](int profileKey) {
        return count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_CONF_TABLE='EXP_CONF' AND IELF_CONF_ID=%1")
                         .arg(profileKey));
    };

    EXPECT_FALSE(pass(0));
    // Profile 1 failed, 2 found nothing and 4 is switched off, which leaves 3 and 5. Both come
    // after the failed one, so its error did not stop the run.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{bt("export3.txt"), bt("export5.txt")}));
    testsupport::KeepTestOutput(out + bt("/export3.txt"), bt("manager-auto-export.txt"));
    // 0xC4 is "Д" in windows-1251; in UTF-8 the letter would take two bytes. The layout starts
    // with it and goes on with a semicolon and the contract's number.
    EXPECT_TRUE(readBytes(out + bt("/export3.txt")).startsWith("\xC4;45")) << readBytes(out + bt("/export3.txt")).toHex().toStdString();
    QStringList errors = rowsWith("Помилка експорту");
    ASSERT_EQ(errors.size(), 1) << logRows(*m).join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(bt("Помилка|Завдання «Автоматичний експорт» бази 'DIR_URIV5' не виконано: "
                                        "Помилка експорту Зламаний: ")))
        << errors[0].toStdString();
    EXPECT_TRUE(rowsWith("Служба експорту для 'DIR_URIV5' виконана").isEmpty());
    EXPECT_EQ(rowsWith("Експорт Для DOS виконано, але: У кодуванні DOS (CP866) немає деяких літер і знаків").size(), 1)
        << logRows(*m).join(u'\n').toStdString();
    // The warning says where the letter was changed and into what: the document, the field with
    // its value and the replacement.
    EXPECT_EQ(rowsWith("№ 45, Фірма: ТОВ Мрія: «і» → «i» (латинська)").size(), 1) << logRows(*m).join(u'\n').toStdString();
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("SchetDone")), QString());
    EXPECT_EQ(journaled(3), 1);

    // The next pass of the day tries the failed profile alone, and says nothing new.
    EXPECT_FALSE(pass(1));
    // Still one row each: the profiles that went through in the first pass are not run by the
    // second.
    EXPECT_EQ(journaled(3), 1);
    EXPECT_EQ(journaled(5), 1);
    // The second pass failed for the same reason and adds no error row, so a lasting fault does
    // not fill the log minute by minute.
    EXPECT_EQ(rowsWith("Помилка експорту").size(), 1);
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("SchetDone")), QString());

    // Mended, it goes through and the task is done.
    QFile::remove(missing);
    EXPECT_TRUE(pass(2));
    // Neither "missing" nor "x" exists as a folder after the removal, so the export itself creates
    // the whole path.
    EXPECT_TRUE(QFileInfo::exists(missing + bt("/x/export1.txt")));
    EXPECT_EQ(journaled(1), 1);
    // A profile that finds no documents leaves no journal row, in the first pass or in a later
    // one.
    EXPECT_EQ(journaled(2), 0);
    EXPECT_EQ(journaled(3), 1);
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("SchetDone")), bt("07.03.2026 12:02:00"));
    // The list of what is left to retry is emptied together with the last run being set, so the
    // next day starts with every active profile.
    EXPECT_EQ(exchange::SvcIniValue(ini(), bt("SchetRetry")), QString());
    EXPECT_EQ(rowsWith("Служба експорту для 'DIR_URIV5' виконана").size(), 1);
    // As a pass leaves it: in log.xml.
    m->SaveFiles();
    // The log is read back from its file in the same "kind|text" form that logRows gives, so the
    // row can be compared as a whole.
    data::MemDataSet saved;
    saved.loadFromFile(exchange::LogFile());
    QStringList savedRows;
    for (int r = 0; r < saved.recordCount(); ++r)
        savedRows << saved.value(r, saved.fieldIndex(QStringLiteral("Name"))).toString() + u'|' +
                         saved.value(r, saved.fieldIndex(QStringLiteral("Description"))).toString();
    EXPECT_TRUE(savedRows.contains(bt("Служба|Служба експорту для 'DIR_URIV5' виконана")));
    // A task run by the timer has no user waiting for it, so its failures must stay in the log and
    // open no message.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

TEST_F(BusinessTasksTest, TheAutomaticImportRunsEveryActiveProfileAndLogsEachOnesErrors)
{
    const QString in = env->root() + bt("/in");
    QDir().mkpath(in);
    // Makes an import profile for own firm 11 that reads files matching *.txt in the Windows code
    // page. Both profiles look into the same folder and differ in the kind of document.
    const auto profile = [&](int key, const char* name, const char* doc) {
        sql(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MF_ID, IMP_TYPE, "
                           "IMP_MASTER_DOC, IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN, IMP_F_SUM_SEP, "
                           "IMP_F_SUM_MULT, IMP_F_CODEPAGE, IMP_F_DATE_FORMAT, IMP_F_DATE_SEP, IMP_F_BOOL_TRUE, "
                           "IMP_F_BOOL_FALSE, IMP_TEXT_END_CHAR, IMP_R_READ_FILE, IMP_R_READ_FTP, IMP_R_READ_EMAIL, "
                           "IMP_R_PATH, IMP_R_FILENAME, IMP_ACTIVE) VALUES (%1, '%2', 1, 11, 0, '%3', -1, -1, 0, ',', 1, "
                           "'Win', 'dd/mm/yyyy', '.', '-1', '0', ASCII_CHAR(13) || ASCII_CHAR(10), -1, 0, 0, '%4/', "
                           "'\"*.txt\"', -1)")
                .arg(key)
                .arg(bt(name), QLatin1String(doc), in));
        // The layout is one field, the firm's name, ended by CR LF: each line of the file stands
        // for one firm.
        sql(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, "
                           "IMPT_SOURCE_ID, IMPT_ROW_TABLE_ID, IMPT_TEXT, IMPT_CYCLE_VALUE, IMPT_CYCLE_END_CHAR, "
                           "IMPT_CYCLE_INDEX) VALUES (%1, %1, 0, 0, ASCII_CHAR(13) || ASCII_CHAR(10), 0, NULL, "
                           "'_F_SNAME_', NULL, ASCII_CHAR(13) || ASCII_CHAR(10), NULL)")
                .arg(key));
    };
    // This profile is refused and comes first, so the import of the firms also shows that a
    // refusal does not stop the ones after it.
    profile(1, "Стенди", "STAND");
    profile(2, "Фірми", "FIRM");
    {
        // The block closes the file before the import opens it, so its bytes are on disk by then.
        QFile f(in + bt("/firms.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("d2cec220b2ecefeef0f20d0a"));  // "ТОВ Імпорт" CR LF in windows-1251
    }
    // Returns true although one profile is refused. Unlike the reminders, the import reports that
    // through the log, so the rows below are what tells a full run from a partial one.
    ASSERT_TRUE(m->RunTask(DatabaseManager::ImportTask, bt("DIR_URIV5"), QString()));
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Імпорт'")), 1)
        << logRows(*m).join(u'\n').toStdString();
    // A file that was taken in is removed from the folder, so the next run does not import it
    // again.
    EXPECT_FALSE(QFileInfo::exists(in + bt("/firms.txt")));
    QStringList errors;
    for (const QString& row : logRows(*m))
        if (row.contains(bt("Помилка імпорту"))) errors << row;
    ASSERT_EQ(errors.size(), 1) << logRows(*m).join(u'\n').toStdString();
    // Errors of an import profile are logged under the kind "Служба" and not "Помилка", which
    // matters to anyone who filters the log.
    EXPECT_TRUE(errors[0].startsWith(bt("Служба|Помилка імпорту Стенди: "))) << errors[0].toStdString();
    // A profile refused is no import: the service says it was not done whole.
    EXPECT_TRUE(logRows(*m).contains(
        bt("Служба|Служба імпорту для 'DIR_URIV5' виконана не повністю: імпорт не виконано за профілем «Стенди»")))
        << logRows(*m).join(u'\n').toStdString();
    EXPECT_FALSE(logRows(*m).contains(bt("Служба|Служба імпорту для 'DIR_URIV5' виконана")));
    // The last run is kept even for a run that was not whole; the export, in contrast, leaves it
    // unset until each profile has gone through.
    EXPECT_FALSE(exchange::SvcIniValue(ini(), bt("ImportDone")).isEmpty());
    // A run with no file left is no error, but the log says where it looked for which name.
    ASSERT_TRUE(m->RunTask(DatabaseManager::ImportTask, bt("DIR_URIV5"), QString()));
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("Служба|Імпорт Фірми: Файл для імпорту не знайдено: у каталозі «%1/» "
                                                    "немає файлу «*.txt».")
                                         .arg(in)))
        << logRows(*m).join(u'\n').toStdString();
    // The repeated run added no second firm of that name.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Імпорт'")), 1);
    // A file of the DOS page through the "Win" profile: refused by its page and line, kept,
    // journaled as refused, and the service that did nothing says it was not done.
    {
        QFile f(in + bt("/firms.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("928e822091aeadefe8ada8aa0d0a"));  // "ТОВ Соняшник" CR LF in CP866, as DOS wrote it
    }
    // Counts taken before the refused file, as the earlier runs have already left their own firms
    // and perhaps journal rows behind.
    const int entries = count(bt("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_CONF_ID=2"));
    const int firms = count(bt("SELECT COUNT(*) FROM FIRM"));
    ASSERT_TRUE(m->RunTask(DatabaseManager::ImportTask, bt("DIR_URIV5"), QString()));
    const QString refusal = bt("Файл «firms.txt», з рядка 1: текст записано в кодуванні CP866, а профіль читає файли в "
                               "кодуванні CP1251 (кодова сторінка «Win»)");
    // The same text is expected from the start of the file's name to the code page, and only once
    // in the whole log.
    EXPECT_TRUE(logRows(*m).filter(bt("Служба|Помилка імпорту Фірми: ") + refusal).size() == 1)
        << logRows(*m).join(u'\n').toStdString();
    // The wording changes with the result. With one of two profiles refused the service was done
    // "не повністю"; now that neither imported anything it is "не виконана", and both are named.
    EXPECT_EQ(logRows(*m).last(),
              bt("Служба|Служба імпорту для 'DIR_URIV5' не виконана: імпорт не виконано за профілями «Стенди», «Фірми»"));
    // The opposite of a successful import: a refused file stays where it was, so it can be
    // converted or the profile corrected.
    EXPECT_TRUE(QFileInfo::exists(in + bt("/firms.txt")));
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM FIRM")), firms);
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM IE_LOG_FILE WHERE IELF_CONF_ID=2")), entries + 1);
    // The refused file is stored with its journal row, joined through TBL_FILES by table name and
    // key, and the note holds the reason. The user name 'автоімпорт' marks the entry as made by
    // the automatic run.
    EXPECT_EQ(count(bt("SELECT COUNT(*) FROM IE_LOG_FILE L JOIN TBL_FILES TF ON TF.TF_MASTER_TABLE='IE_LOG_FILE' AND "
                       "TF.TF_MASTER_ID=L.IELF_KEY_ID WHERE L.IELF_CONF_ID=2 AND L.IELF_USERNAME='автоімпорт' AND "
                       "TF.TF_FILENAME='firms.txt' AND TF.TF_NOTES STARTING WITH 'Не імпортовано: Файл «firms.txt», з "
                       "рядка 1: текст записано в кодуванні CP866'")),
              1);
}

} // namespace
