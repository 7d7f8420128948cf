// The manager's tasks on a profile's business data: payment reminders mailed to the
// counterparties of due, unpaid contracts and invoices, and the automatic export and
// import that run every active profile of the database.
#include "exchange/export/ExportDocService.h"
#include "exchange/import/ImportDocService.h"
#include "exchange/manager/DatabaseManager_p.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/mail/MailHandOver.h"
#include "platform/mail/SmtpMail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace exchange {

namespace {

const QString kMailer = QStringLiteral("DIR_Uriv 5.17");

// The manager's business connection: a write transaction as default and a read one.
struct BusinessConnection {
    // The transactions below are built on this database and are declared after it, so C++ destroys
    // them first. Moving this member down would leave them with a closed connection.
    db::Database database;
    std::unique_ptr<db::Transaction> read;
    std::unique_ptr<db::Transaction> write;

    // Opens the database and builds both transactions but starts neither. Whoever owns the
    // connection starts the read one before its first query, and the write one is started only
    // when there is something to write. A failed open leaves as an exception, so an existing
    // object has an open database.
    BusinessConnection(const DatabaseManager& m, const QString& host, const QString& port, const QString& alias,
                       const QString& login, const QString& password)
    {
        db::ConnectParams p;
        p.database = m.ConnectionString(host, port, alias);
        p.user = login;
        p.password = password;
        database.setParams(p);
        database.open();
        // With read_committed and rec_version, a query sees what other transactions have committed
        // by then and does not stop at a row with an uncommitted change. With nowait, a lock
        // conflict is an error at once instead of a wait, which matters for a task that runs
        // unattended.
        read = std::make_unique<db::Transaction>(
            database, QStringList{QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                  QStringLiteral("nowait")});
        write = std::make_unique<db::Transaction>(
            database, QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    }
    // Work not committed by now is undone, while the read transaction has nothing to lose and is
    // simply ended. The catch is needed because the destructor also runs while another exception
    // is passing, and a second one leaving it would end the program.
    ~BusinessConnection()
    {
        try {
            if (write && write->inTransaction()) write->rollback();
            if (read && read->inTransaction()) read->commit();
        } catch (const VedError&) {
        }
    }
};

// One kind of due payment, tried in the order of kPasses. The two contract passes differ in the
// sum they compare: the first asks whether the paid amount reaches D_SUM1, the second whether it
// reaches D_TOTAL. With D_SUM1 600, a second sum of 400 and a total of 1000, a payment of 600
// silences the first pass, and the second still reminds when its own date nears.
struct ReminderPass {
    // UTF-8 text for the progress display, hence fromUtf8 where it is used; table and field are
    // plain Latin-1 identifiers.
    const char* caption;
    // Selects the rules by SVCA_TERM_TABLE and is written to the sent row as SVCA_MASTER_TABLE,
    // where the NOT EXISTS parts of the SQL look for it. ReminderRun::send also derives the key
    // and number columns from it: "DOG" gives the D_ columns, any other value the S_ ones, so a
    // pass over a third table needs a change there too.
    const char* table;
    // The date column as the rules name it in SVCA_TERM_FIELD. It only picks the rules; the SQL
    // text has the column itself written in, so the two must agree.
    const char* field;
    // Must keep the four parameters that ReminderRun::open sets, and select the document, firm,
    // rule and template columns, because send reads its addresses, texts and mail account from
    // this one row.
    const char* sql;
};

// One row per document and rule: the document's stored files are read apart, so a document
// with several files still gets one message. A run that follows a failed one (RETRY_AFTER:
// the last sent row before it) sends a rule of every run only what did not go out since.
const ReminderPass kPasses[] = {
    {"Попередження: договір, сума 1", "DOG", "D_DATE1",
     "SELECT D.*, F.*, MF.*, PD.*, SVCA.*, ET.* FROM DOG D  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=D.D_F_ID)  "
     "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.D_MF_ID)  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=MF.M_PERIOD_ID)  "
     "LEFT JOIN SVC_ALARM SVCA ON (SVCA.SVCA_MASTER_ID=MF.M_KEY_ID AND SVCA.SVCA_MASTER_TABLE='MY_FIRM')  "
     "LEFT JOIN EMAIL_TPL ET ON (ET.ET_KEY_ID=SVCA.SVCA_EMAIL_TPL_ID)  "
     "WHERE SVCA.SVCA_TERM_TABLE=:SVCA_TERM_TABLE AND SVCA.SVCA_TERM_FIELD=:SVCA_TERM_FIELD AND SVCA.SVCA_ACTIVE=-1 "
     "AND D.D_SVC_ALERT_ACTIVE=-1 AND D.D_ACTIVE=-1 AND D.D_IS_OFFER=0 AND D.D_IS_TEMPLATE=0 AND D.D_IS_DELETED=0 "
     "AND COALESCE(D.D_TOTAL_PAID,0)+0.1<D.D_SUM1 AND D.D_DATE1-SVCA.SVCA_TERM_DAYS<=:NOW_DDATE "
     "AND ((SVCA.SVCA_SEND_ONCE=0 AND NOT EXISTS (SELECT X.SVCA_KEY_ID FROM SVC_ALARM X WHERE "
     "X.SVCA_SVC_ID=SVCA.SVCA_KEY_ID AND X.SVCA_MASTER_TABLE='DOG' AND X.SVCA_MASTER_ID=D.D_KEY_ID AND "
     "X.SVCA_KEY_ID>:RETRY_AFTER)) OR NOT EXISTS (SELECT X.SVCA_KEY_ID FROM SVC_ALARM X WHERE "
     "X.SVCA_SVC_ID=SVCA.SVCA_KEY_ID AND X.SVCA_MASTER_TABLE='DOG' AND X.SVCA_MASTER_ID=D.D_KEY_ID)) "
     "ORDER BY D.D_DDATE, D.D_KEY_ID, SVCA.SVCA_KEY_ID"},
    {"Попередження: договір, сума 2", "DOG", "D_DATE2",
     "SELECT D.*, F.*, MF.*, PD.*, SVCA.*, ET.* FROM DOG D  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=D.D_F_ID)  "
     "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.D_MF_ID)  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=MF.M_PERIOD_ID)  "
     "LEFT JOIN SVC_ALARM SVCA ON (SVCA.SVCA_MASTER_ID=MF.M_KEY_ID AND SVCA.SVCA_MASTER_TABLE='MY_FIRM')  "
     "LEFT JOIN EMAIL_TPL ET ON (ET.ET_KEY_ID=SVCA.SVCA_EMAIL_TPL_ID)  "
     "WHERE SVCA.SVCA_TERM_TABLE=:SVCA_TERM_TABLE AND SVCA.SVCA_TERM_FIELD=:SVCA_TERM_FIELD AND SVCA.SVCA_ACTIVE=-1 "
     "AND D.D_SVC_ALERT_ACTIVE=-1 AND D.D_ACTIVE=-1 AND D.D_IS_OFFER=0 AND D.D_IS_TEMPLATE=0 AND D.D_IS_DELETED=0 "
     "AND COALESCE(D.D_TOTAL_PAID,0)+0.1<D.D_TOTAL AND D.D_SUM2>0.1 AND D.D_DATE2-SVCA.SVCA_TERM_DAYS<=:NOW_DDATE "
     "AND ((SVCA.SVCA_SEND_ONCE=0 AND NOT EXISTS (SELECT X.SVCA_KEY_ID FROM SVC_ALARM X WHERE "
     "X.SVCA_SVC_ID=SVCA.SVCA_KEY_ID AND X.SVCA_MASTER_TABLE='DOG' AND X.SVCA_MASTER_ID=D.D_KEY_ID AND "
     "X.SVCA_KEY_ID>:RETRY_AFTER)) OR NOT EXISTS (SELECT X.SVCA_KEY_ID FROM SVC_ALARM X WHERE "
     "X.SVCA_SVC_ID=SVCA.SVCA_KEY_ID AND X.SVCA_MASTER_TABLE='DOG' AND X.SVCA_MASTER_ID=D.D_KEY_ID)) "
     "ORDER BY D.D_DDATE, D.D_KEY_ID, SVCA.SVCA_KEY_ID"},
    {"Попередження: рахунок, сума", "SCHET", "S_DATE_EX",
     "SELECT S.*, F.*, MF.*, PD.*, SVCA.*, ET.* FROM SCHET S  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=S.S_F_ID)  "
     "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=S.S_MF_ID)  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=MF.M_PERIOD_ID)  "
     "LEFT JOIN SVC_ALARM SVCA ON (SVCA.SVCA_MASTER_ID=MF.M_KEY_ID AND SVCA.SVCA_MASTER_TABLE='MY_FIRM')  "
     "LEFT JOIN EMAIL_TPL ET ON (ET.ET_KEY_ID=SVCA.SVCA_EMAIL_TPL_ID)  "
     "WHERE SVCA.SVCA_TERM_TABLE=:SVCA_TERM_TABLE AND SVCA.SVCA_TERM_FIELD=:SVCA_TERM_FIELD AND SVCA.SVCA_ACTIVE=-1 "
     "AND S.S_SVC_ALERT_ACTIVE=-1 AND S.S_ACTIVE=-1 AND S.S_IS_OFFER=0 AND S.S_IS_TEMPLATE=0 AND S.S_IS_DELETED=0 "
     "AND COALESCE(S.S_TOTAL_PAID,0)+0.1<S.S_TOTAL AND S.S_DATE_EX-SVCA.SVCA_TERM_DAYS<=:NOW_DDATE "
     "AND ((SVCA.SVCA_SEND_ONCE=0 AND NOT EXISTS (SELECT X.SVCA_KEY_ID FROM SVC_ALARM X WHERE "
     "X.SVCA_SVC_ID=SVCA.SVCA_KEY_ID AND X.SVCA_MASTER_TABLE='SCHET' AND X.SVCA_MASTER_ID=S.S_KEY_ID AND "
     "X.SVCA_KEY_ID>:RETRY_AFTER)) OR NOT EXISTS (SELECT X.SVCA_KEY_ID FROM SVC_ALARM X WHERE "
     "X.SVCA_SVC_ID=SVCA.SVCA_KEY_ID AND X.SVCA_MASTER_TABLE='SCHET' AND X.SVCA_MASTER_ID=S.S_KEY_ID)) "
     "ORDER BY S.S_DDATE, S.S_KEY_ID, SVCA.SVCA_KEY_ID"},
};

// Finds files either by their own key or by the row they belong to. Attachments::saveAll uses the
// second way and passes NULL for TF_KEY_ID, which equals nothing in SQL and so switches the first
// way off.
const char* const kReminderFilesSql =
    "SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  ((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
    "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID";

// The columns a sent row copies from its rule, after the ones of its own.
const char* const kCopiedColumns[] = {"SVCA_EMAIL_TPL_ID",      "SVCA_TERM_TABLE",       "SVCA_TERM_FIELD",
                                      "SVCA_TERM_DAYS",         "SVCA_EMAIL_ADDRESS",    "SVCA_EMAIL_FROM",
                                      "SVCA_EMAIL_SMTP_SERVER", "SVCA_EMAIL_SMTP_PORT",  "SVCA_EMAIL_SMTP_LOGIN",
                                      "SVCA_EMAIL_SMTP_PASS",   "SVCA_EMAIL_COPYTO",     "SVCA_SEND_ONCE"};

QString text(const db::Query& q, const char* column) { return q.field(QString::fromLatin1(column)).asString(); }

// The stored files of one message, written to the manager's temporary folder. A name
// already taken in this message goes to a numbered folder of its own, so every file
// keeps its name and none covers another.
class Attachments {
public:
    // The folder must end with a slash, since file names are appended to it directly.
    explicit Attachments(QString folder) : m_folder(std::move(folder)) {}
    ~Attachments() { clear(); }
    const QStringList& paths() const { return m_paths; }
    // Called before each message and again after it, and by the destructor, so the files of one
    // message neither reach the next nor stay on disk. Only files are removed; the folders are
    // kept for the next message.
    void clear()
    {
        for (const QString& p : m_paths) QFile::remove(p);
        m_paths.clear();
    }
    // SaveAttachment: one row of TBL_FILES.
    void save(const db::Query& files)
    {
        const db::Field blob = files.field(QStringLiteral("TF_FILE"));
        // A row without stored content gives no attachment, rather than an empty file.
        if (blob.isNull()) return;
        // Only the last part of the stored name is used, so "scans/act.pdf" becomes "act.pdf" and
        // the file lands in this message's folder. A row without a name is saved under its key.
        QString name = QFileInfo(text(files, "TF_FILENAME")).fileName();
        if (name.isEmpty()) name = text(files, "TF_KEY_ID");
        QString path = m_folder + name;
        // The first "act.pdf" goes to the folder itself, the second to "2/act.pdf", the third to
        // "3/act.pdf". The recipient therefore sees the original name on each of them.
        for (int n = 2; m_paths.contains(path); ++n) path = m_folder + QString::number(n) + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A file found here although this message has not listed it is a leftover. If it cannot be
        // removed, for instance because another program holds it open, the new file takes another
        // name: "act.pdf" becomes "act", the current milliseconds, then ".pdf".
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            const QFileInfo info(path);
            const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
            path = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                   QString::number(QDateTime::currentMSecsSinceEpoch()) + suffix;
        }
        TD2::SaveBlobToFile(blob, path);
        // Listed only after the write succeeded, so the mail is never given the path of a file
        // that failed to be written.
        m_paths << path;
    }
    // Every file of a master row.
    void saveAll(db::Query& files, const QString& table, const QVariant& key)
    {
        // The query is shared by every call, for templates and documents alike, so it is closed
        // before new parameters are set. Files are added to those already saved; clearing is left
        // to the caller.
        files.close();
        files.setParamNull(QStringLiteral("TF_KEY_ID"));
        files.setParam(QStringLiteral("TF_MASTER_TABLE"), table);
        files.setParam(QStringLiteral("TF_MASTER_ID"), key);
        files.open();
        for (; !files.eof(); files.next()) save(files);
        files.close();
    }

private:
    QString m_folder;
    QStringList m_paths;
};

// The texts of the template with the row's values.
QString fill(const QString& textIn, const db::Query& row)
{
    QString out;
    // Subject, plain text and HTML all pass through here with the same row, so a template may use
    // any column the pass selects: document, counterparty, own firm, period, rule or template.
    TD2::FillTemplateVariables(textIn, row, std::numeric_limits<int>::max(), QStringLiteral("\r\n"),
                               QStringLiteral("\t"), TD2::kAutoDigits, out);
    return out;
}

// The export engine's messages without the time it writes before each: the log has its own.
QString withoutStamps(const QString& messages)
{
    // Anchored to the start of the line, so a date and time inside a message is kept. Static, so
    // the pattern is compiled once.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: "));
    QStringList lines;
    for (QString line : messages.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts))
        lines << line.remove(stamp).trimmed();
    // Empty input gives an empty string, and RunAutoExport relies on that: an empty result means
    // that the engine reported nothing.
    return lines.join(QStringLiteral("\r\n"));
}

// One run of the reminder task: its connection, queries and the files of the message in
// hand. Its steps run in the manager's worker, one after another.
class ReminderRun {
public:
    // Runs on the worker, because it opens the connection. The queries take references to members
    // of c, so c has to be complete before them; the order of the declarations at the end of the
    // class ensures it.
    ReminderRun(const DatabaseManager& m, const QString& host, const QString& port, const QString& alias,
                const QString& login, const QString& password, const QString& folder)
        : c(m, host, port, alias, login, password), files(c.database, *c.read), row(c.database, *c.read),
          insert(c.database, *c.write), attachments(folder)
    {
        c.read->start();
        files.setSql(QString::fromUtf8(kReminderFilesSql));
        // One list yields both the columns and the parameters of the INSERT, as in "(SVCA_SNAME,
        // …) VALUES (:SVCA_SNAME, …)", so they cannot drift apart. A column added here needs its
        // own setParam in send, while one added to kCopiedColumns is filled by the loop there.
        // SVCA_KEY_ID is not among them: the retry logic depends on the database numbering sent
        // rows from SVC_ALARM_KEY_GEN.
        QStringList columns{QStringLiteral("SVCA_SNAME"),        QStringLiteral("SVCA_PERIOD_ID"),
                            QStringLiteral("SVCA_MASTER_TABLE"), QStringLiteral("SVCA_MASTER_ID"),
                            QStringLiteral("SVCA_SVC_ID"),       QStringLiteral("SVCA_ACTIVE"),
                            QStringLiteral("SVCA_RESULT")};
        for (const char* column : kCopiedColumns) columns << QString::fromLatin1(column);
        insert.setSql(QStringLiteral("INSERT INTO SVC_ALARM (") + columns.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (:") + columns.join(QStringLiteral(", :")) + QLatin1Char(')'));
    }

    // The last key handed out for SVC_ALARM: every row sent from now on has a greater one.
    qint64 lastSentKey()
    {
        db::Query q(c.database, *c.read);
        // GEN_ID with a step of 0 reads the generator without advancing it, and RDB$DATABASE is
        // the system table with exactly one row, so one value comes back.
        q.setSql(QStringLiteral("SELECT GEN_ID(SVC_ALARM_KEY_GEN, 0) AS K FROM RDB$DATABASE"));
        q.open();
        const qint64 key = q.field(QStringLiteral("K")).asVariant().toLongLong();
        q.close();
        return key;
    }

    // The due documents of a pass; their number.
    int open(const ReminderPass& pass, const QDateTime& now, int retryAfter)
    {
        row.close();
        // SVC_ALARM holds both the rules (master table MY_FIRM) and the sent rows (master table
        // DOG or SCHET, with SVCA_SVC_ID naming the rule). The 0.1 absorbs rounding: of 1000, a
        // payment of 999.95 counts as full and 999.50 does not. A rule with 5 term days starts
        // five days before the date and goes on after it, as there is no upper limit.
        row.setSql(QString::fromUtf8(pass.sql));
        row.setParam(QStringLiteral("SVCA_TERM_TABLE"), QString::fromLatin1(pass.table));
        row.setParam(QStringLiteral("SVCA_TERM_FIELD"), QString::fromLatin1(pass.field));
        row.setParam(QStringLiteral("NOW_DDATE"), now);
        // Matters only to rules with SVCA_SEND_ONCE=0. A sent row with a greater key holds such a
        // rule back for that document; the largest int holds nothing back. A send-once rule stops
        // at a sent row of any age.
        row.setParam(QStringLiteral("RETRY_AFTER"), retryAfter);
        row.open();
        // Reads the whole result now, because the progress needs the full count before the first
        // message is sent.
        row.fetchAll();
        return row.fetchedCount();
    }

    // One message per row; a message that went out gets its sent row at once.
    void send(const ReminderPass& pass, ManagerWorkLink& link)
    {
        const QString table = QString::fromLatin1(pass.table);
        const bool contract = table == QLatin1String("DOG");
        const QString keyColumn = contract ? QStringLiteral("D_KEY_ID") : QStringLiteral("S_KEY_ID");
        const QString numberColumn = contract ? QStringLiteral("D_NUMBER") : QStringLiteral("S_NUMBER");
        // The rows were all fetched by open, so this starts again from the first. The query
        // belongs to the read transaction, which stays open while each sent row is committed on
        // the write one. Every way through the body makes exactly one progress step, so the total
        // matches the count from open.
        for (row.first(); !row.eof(); row.next()) {
            attachments.clear();
            // CollectAttachments: the template's files, and the document's when it asks for them.
            attachments.saveAll(files, QStringLiteral("EMAIL_TPL"), row.value(QStringLiteral("ET_KEY_ID")));
            // Flags in this database are -1 for yes, as in the conditions of the SQL.
            if (row.field(QStringLiteral("ET_ATTACHFILE")).asInteger() == -1)
                attachments.saveAll(files, table, row.value(keyColumn));

            // SendReminder.
            const bool second =
                row.field(QStringLiteral("FC_LANG2")).asInteger() == -1 && !text(row, "ET_TEXT2").isEmpty();
            // The second language is taken only when the counterparty asks for it and the template
            // has a second text. The choice then holds for the subject and the HTML too, even
            // where those second fields are empty, so one message never mixes languages.
            const QString body = fill(text(row, second ? "ET_TEXT2" : "ET_TEXT"), row);
            QString to = text(row, "FC_EMAIL");
            const QString copy = text(row, "SVCA_EMAIL_COPYTO");
            // A copy address that is not valid is left out instead of being added, because the
            // check of the whole list below would otherwise hold back the counterparty's message
            // as well.
            if (!copy.isEmpty() && platform::IsValidEmail(copy)) to += QLatin1Char(';') + copy;

            platform::SmtpMail mail;
            mail.fromAddress = text(row, "SVCA_EMAIL_ADDRESS");
            mail.fromName = text(row, "SVCA_EMAIL_FROM");
            mail.toAddresses = to;
            mail.toName = text(row, "F_SNAME");
            mail.host = text(row, "SVCA_EMAIL_SMTP_SERVER");
            mail.port = text(row, "SVCA_EMAIL_SMTP_PORT");
            mail.login = text(row, "SVCA_EMAIL_SMTP_LOGIN");
            mail.password = text(row, "SVCA_EMAIL_SMTP_PASS");
            mail.subject = fill(text(row, second ? "ET_SUBJECT2" : "ET_SUBJECT"), row);
            mail.text = body;
            mail.htmlText = fill(text(row, second ? "ET_TEXT_HTML2" : "ET_TEXT_HTML"), row);
            mail.xMailer = kMailer;
            mail.attachments = attachments.paths();
            // A server that could not be reached, or refused the account's login, would fail
            // every message of that account alike: they wait for the next run, told once.
            const QString account = mail.host.trimmed() + QLatin1Char('|') + mail.port.trimmed() + QLatin1Char('|') +
                                    mail.login + QLatin1Char('|') + mail.password;
            // A skipped message still counts as failed, which keeps the task due, but it is not
            // logged by itself. Its number is added up here and told in one line at the end of the
            // pass.
            if (accountsDown.contains(account)) {
                attachments.clear();
                ++failed;
                ++accountsDown[account];
                link.step(1);
                continue;
            }
            platform::SmtpResult sent;
            // An address that is none goes to nobody: told by whose it is, retried once mended.
            if (const platform::MailAddressProblem bad = platform::FirstBadMailAddress(to); bad.found()) {
                sent.failure = platform::SmtpFailure::NotAnAddress;
                sent.reason = platform::BadMailAddressText(
                    bad, platform::MailOwnerText(text(row, "FC_CONTACT"), text(row, "F_SNAME")));
            } else {
                // A VedError becomes the reason of this one failure and the loop goes on to the
                // next document. Any other exception leaves send and ends the run.
                try {
                    sent = platform::SendMailSmtp(mail);
                } catch (const VedError& e) {
                    sent.reason = e.text();
                }
            }
            // The mail has been handed over or has failed, so the files are no longer needed in
            // either case.
            attachments.clear();
            if (!sent.sent) {
                // Retried by the next run: no sent row.
                ++failed;
                link.log(QStringLiteral("Помилка"),
                         QStringLiteral("Попередження ") + managerQuoted(text(row, "SVCA_SNAME")) + QStringLiteral(" (") +
                             table + QStringLiteral(" № ") + row.field(numberColumn).asString() + QStringLiteral(", ") +
                             to + QStringLiteral(") не відправлено: ") + sent.FailureText());
                // Starts at 0 because this message has just been logged itself. If an account has
                // five messages and the first is refused at login, the log gets that one and then
                // a line about 4 more, while failed grows by 5.
                if (platform::SmtpFailureStopsSending(sent.failure)) accountsDown.insert(account, 0);
                link.step(1);
                continue;
            }
            // Each sent row has a transaction of its own, so a failure at a later message cannot
            // undo the record of this one and have it mailed again.
            if (!c.write->inTransaction()) c.write->start();
            insert.setParam(QStringLiteral("SVCA_SNAME"), row.value(QStringLiteral("SVCA_SNAME")));
            insert.setParam(QStringLiteral("SVCA_PERIOD_ID"), row.value(QStringLiteral("SVCA_PERIOD_ID")));
            insert.setParam(QStringLiteral("SVCA_MASTER_TABLE"), table);
            insert.setParam(QStringLiteral("SVCA_MASTER_ID"), row.value(keyColumn));
            // Points back to the rule. Together with the master table and key it is what the NOT
            // EXISTS parts of the passes look up.
            insert.setParam(QStringLiteral("SVCA_SVC_ID"), row.value(QStringLiteral("SVCA_KEY_ID")));
            insert.setParam(QStringLiteral("SVCA_ACTIVE"), -1);
            // The plain text as it was filled for this document, so the row shows what was sent
            // even if the template changes later.
            insert.setParam(QStringLiteral("SVCA_RESULT"), body);
            // These are copied by value, so the sent row keeps the terms and the mail account that
            // were in force, whatever happens to the rule afterwards.
            for (const char* column : kCopiedColumns) {
                const QString name = QString::fromLatin1(column);
                insert.setParam(name, row.value(name));
            }
            insert.exec();
            c.write->commit();
            ++sentCount;
            link.step(1);
        }
        row.close();
        for (auto it = accountsDown.begin(); it != accountsDown.end(); ++it) {
            if (it.value() == 0) continue;
            // Only the server, the part of the key before the first "|", is shown; the login and
            // password in the rest must stay out of the log.
            link.log(QStringLiteral("Помилка"),
                     QStringLiteral("Ще ") + QString::number(it.value()) + QStringLiteral(" попереджень через сервер ") +
                         managerQuoted(it.key().section(QLatin1Char('|'), 0, 0)) +
                         QStringLiteral(" не відправлено через ту саму помилку: вони будуть відправлені при наступному "
                                        "запуску"));
            // Back to 0 but not removed: later passes of this run still skip the account, and
            // their own line counts just the messages they skipped.
            it.value() = 0;
        }
    }

    // Both counters run over all passes; SendPaymentReminders reads them once after the last one.
    int failed = 0;
    int sentCount = 0;

private:
    // The accounts (server, port, login, password) that failed as a whole in this run, with
    // the messages left unsent since.
    QHash<QString, int> accountsDown;
    // Has to stand before the queries. Members are built in this order and destroyed in reverse,
    // so the queries go before the connection they use.
    BusinessConnection c;
    db::Query files;
    db::Query row;
    db::Query insert;
    Attachments attachments;
};

} // namespace

// Returns true only when no message failed. A false result has already been logged; trouble with
// the database itself leaves as an exception instead.
bool DatabaseManager::SendPaymentReminders(const QString& host, const QString& port, const QString& alias,
                                           const QString& password, const QString& login)
{
    // Taken once, so all passes judge the terms by the same moment even if sending runs past
    // midnight.
    const QDateTime now = Now();
    const QString folder = ManagerTempFolder() + QStringLiteral("alarm/");
    // After a run in which a message did not go out the next run is a retry: what went out
    // then is not sent once more by the rules of every run.
    const QString retryName = QStringLiteral("AlarmRetryAfter");
    const QString retryText = managerIniValue(d->databases, alias, retryName);
    bool retrying = false;
    // An empty or unreadable entry sets retrying to false, which makes this an ordinary run.
    const qint64 retryAfter = retryText.toLongLong(&retrying);
    // Not a retry: no sent row is that new.
    const int retryKey = retrying ? int(qBound(qint64(0), retryAfter, qint64(std::numeric_limits<int>::max())))
                                  : std::numeric_limits<int>::max();
    qint64 startKey = 0;
    int failed = 0;
    int sent = 0;
    {
        // The database and the mail work in the worker, so the window stays responsive
        // while a mail server takes its time.
        std::unique_ptr<ReminderRun> run;
        RunWork([&](ManagerWorkLink&) {
            run = std::make_unique<ReminderRun>(*this, host, port, alias, login, password, folder);
            // Must be read before the first message, so that each row this run writes has a
            // greater key.
            startKey = run->lastSentKey();
        });
        for (const ReminderPass& pass : kPasses) {
            int count = 0;
            RunWork([&](ManagerWorkLink&) { count = run->open(pass, now, retryKey); });
            ProgressStart(count, QString::fromUtf8(pass.caption));
            try {
                RunWork([&](ManagerWorkLink& link) { run->send(pass, link); });
            } catch (...) {
                // The progress display is ended before the exception goes on, since nothing
                // further up knows that it was started here.
                ProgressStop();
                throw;
            }
            ProgressStop();
        }
        // Copied out because the run, with its connection and temporary files, is gone at the end
        // of this block, before the result is stored and logged.
        failed = run->failed;
        sent = run->sentCount;
    }
    if (failed > 0) {
        // Not done: the task stays due and the next pass tries again.
        if (!retrying) managerSetIniValue(d->databases, alias, retryName, QString::number(startKey));
        AddLog(QStringLiteral("Помилка"), QStringLiteral("Служба повідомлень для ") + managerQuoted(alias) +
                                              QStringLiteral(" не виконана: не відправлено ") +
                                              QString::number(failed) + QStringLiteral(" з ") +
                                              QString::number(failed + sent) +
                                              QStringLiteral(" попереджень. Повтор під час наступного запуску служб."));
        return false;
    }
    // With everything sent the marker is cleared, so the rules of every run apply to all documents
    // again next time.
    if (!retryText.isEmpty()) managerSetIniValue(d->databases, alias, retryName, QString());
    AddLog(QStringLiteral("Служба"), QStringLiteral("Служба повідомлень для ") + managerQuoted(alias) +
                                         QStringLiteral(" виконана"));
    return true;
}

// The strings come in another order than in SendPaymentReminders, and all are QString, so the
// compiler does not notice a mix-up in a call. Profiles run one after another and a failed one
// does not stop the rest; the failures are gathered and thrown together at the end.
bool DatabaseManager::RunAutoExport(const QString& login, const QString& password, const QString& alias,
                                    const QString& port, const QString& host)
{
    // A run of this day that failed for some profiles: the next pass of the day runs those
    // only ("dd.MM.yyyy|key,key"); a run of another day takes every profile again.
    const QString retryName = QStringLiteral("SchetRetry");
    const QString retryText = managerIniValue(d->databases, alias, retryName);
    const QString today = Now().date().toString(QStringLiteral("dd.MM.yyyy"));
    QSet<int> onlyKeys;
    // For "<today>|3,7" only profiles 3 and 7 run. An empty entry or one of another day does not
    // equal today, so every active profile runs.
    const bool retrying = retryText.section(QLatin1Char('|'), 0, 0) == today;
    if (retrying)
        for (const QString& key : retryText.section(QLatin1Char('|'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            onlyKeys.insert(key.toInt());
    QStringList failures;
    QStringList failedKeys;
    {
        BusinessConnection c(*this, host, port, alias, login, password);
        TExportDocService engine;
        engine.SetConnection(c.database, *c.read, *c.write);
        engine.UserName = QStringLiteral("автоекспорт");
        // Nobody to answer here: the engine's messages are read from it and logged.
        engine.SilentDlg = true;
        engine.TempFolder = ManagerTempFolder() + QStringLiteral("export/");
        c.read->start();
        struct Profile {
            int key;
            QString name, table;
            int period, user, state, type, myFirm;
        };
        QList<Profile> profiles;
        {
            // The profiles are copied to a list and the query is gone before the engine starts to
            // work on the same read transaction.
            db::Query q(c.database, *c.read);
            q.setSql(QStringLiteral("select * from EXP_CONF IC  where EXP_DOC_ACTIVE=-1 order by EXP_KEY_ID"));
            q.open();
            for (; !q.eof(); q.next())
                profiles << Profile{q.field(QStringLiteral("EXP_KEY_ID")).asInteger(), text(q, "EXP_SNAME"),
                                    text(q, "EXP_MASTER_DOC"), q.field(QStringLiteral("EXP_PERIOD_ID")).asInteger(),
                                    q.field(QStringLiteral("EXP_DOC_USER_ID")).asInteger(),
                                    q.field(QStringLiteral("EXP_DOC_STATE_ID")).asInteger(),
                                    q.field(QStringLiteral("EXP_DOC_TYPE_ID")).asInteger(),
                                    q.field(QStringLiteral("EXP_DOC_MY_FIRM_ID")).asInteger()};
        }
        for (const Profile& p : profiles) {
            // A key in the retry list whose profile is no longer active matches nothing here and
            // so drops out.
            if (retrying && !onlyKeys.contains(p.key)) continue;
            // One engine serves all profiles and its messages decide the outcome below, so those
            // of the previous profile must not remain.
            engine.ErrorMessage.clear();
            engine.WarningMessage.clear();
            QString failure;
            try {
                const QString keys =
                    engine.ListDocuments(p.table, p.period, p.user, p.state, p.type, p.myFirm);
                // Nothing selected: no file, no delivery, no journal row.
                if (keys == QLatin1String("0")) continue;
                engine.Export(p.key, keys);
            } catch (const AbortError&) {
                // Refused: its message is in the engine's.
                failure = QStringLiteral("експорт відмінено");
            } catch (const VedError& e) {
                failure = e.text();
            }
            // Whatever the export left uncommitted is dropped, so the next profile does not start
            // inside the transaction of this one.
            if (c.write->inTransaction()) c.write->rollback();
            // An engine message makes the profile failed even when nothing was thrown. It takes
            // precedence over the exception's text, which serves only when the engine left none.
            QString message = withoutStamps(engine.ErrorMessage);
            if (message.isEmpty()) message = failure;
            if (!message.isEmpty()) {
                failures << QStringLiteral("Помилка експорту ") + p.name + QStringLiteral(": ") + message;
                failedKeys << QString::number(p.key);
            } else if (const QString warning = withoutStamps(engine.WarningMessage); !warning.isEmpty()) {
                AddLog(QStringLiteral("Служба"), QStringLiteral("Експорт ") + p.name + QStringLiteral(" виконано, але: ") + warning);
            }
        }
    }
    if (!failures.isEmpty()) {
        // Not done: the task stays due and the next pass of the day tries those again.
        managerSetIniValue(d->databases, alias, retryName, today + QLatin1Char('|') + failedKeys.join(QLatin1Char(',')));
        throw VedError(failures.join(QStringLiteral("\r\n")));
    }
    // Reached only without failures, so an entry left from another day is cleared here as well.
    if (!retryText.isEmpty()) managerSetIniValue(d->databases, alias, retryName, QString());
    AddLog(QStringLiteral("Служба"), QStringLiteral("Служба експорту для ") + managerQuoted(alias) +
                                         QStringLiteral(" виконана"));
    return true;
}

// Keeps no retry list, unlike the export: a profile that fails is logged and named in the closing
// line, and the result is still true. Only trouble outside a profile's own import, such as a
// failed connection, leaves as an exception.
bool DatabaseManager::RunAutoImport(const QString& login, const QString& password, const QString& alias,
                                    const QString& port, const QString& host)
{
    QStringList notDone;
    qsizetype profileCount = 0;
    {
        BusinessConnection c(*this, host, port, alias, login, password);
        TImportDocService engine;
        engine.SetConnection(c.database, *c.read, *c.write);
        engine.UserName = QStringLiteral("автоімпорт");
        engine.WorkFolder = ManagerTempFolder() + QStringLiteral("import/");
        c.read->start();
        QList<std::pair<int, QString>> profiles;
        {
            db::Query q(c.database, *c.read);
            q.setSql(QStringLiteral("select * from IMP_CONF IC  where IMP_ACTIVE=-1 order by IMP_KEY_ID"));
            q.open();
            for (; !q.eof(); q.next())
                profiles << std::pair{q.field(QStringLiteral("IMP_KEY_ID")).asInteger(), text(q, "IMP_SNAME")};
        }
        // Kept outside the block for the closing message, which compares it with the failures: 3
        // of 3 reads as not done, 1 of 3 as done in part.
        profileCount = profiles.size();
        for (const auto& [key, name] : profiles) {
            QString failure;
            try {
                engine.Import(key);
            } catch (const AbortError&) {
            } catch (const VedError& e) {
                failure = e.text();
            }
            // Runs after success and failure alike, so that no open transaction passes from one
            // profile to the next.
            if (c.write->inTransaction()) c.write->rollback();
            QString message = engine.ErrorMessage.trimmed();
            if (message.isEmpty()) message = failure;
            // One line at most is logged for a profile, the weightiest first: error, then warning,
            // then what was not found. Only an error puts the profile among those not done.
            if (!message.isEmpty()) {
                AddLog(QStringLiteral("Служба"), QStringLiteral("Помилка імпорту ") + name + QStringLiteral(": ") + message);
                notDone << QStringLiteral("«%1»").arg(name);
            } else if (!engine.WarningMessage.trimmed().isEmpty())
                AddLog(QStringLiteral("Служба"), QStringLiteral("Імпорт ") + name + QStringLiteral(" виконано, але: ") +
                                                     engine.WarningMessage.trimmed());
            else if (!engine.NotFoundMessage.isEmpty())
                AddLog(QStringLiteral("Служба"), QStringLiteral("Імпорт ") + name + QStringLiteral(": ") + engine.NotFoundMessage);
        }
    }
    // A profile whose run was refused or failed was not done, and the service says so.
    if (notDone.isEmpty())
        AddLog(QStringLiteral("Служба"), QStringLiteral("Служба імпорту для ") + managerQuoted(alias) +
                                             QStringLiteral(" виконана"));
    else
        AddLog(QStringLiteral("Служба"),
               QStringLiteral("Служба імпорту для ") + managerQuoted(alias) +
                   (notDone.size() == profileCount ? QStringLiteral(" не виконана") : QStringLiteral(" виконана не повністю")) +
                   QStringLiteral(": імпорт не виконано за %1 ").arg(notDone.size() == 1 ? QStringLiteral("профілем")
                                                                                             : QStringLiteral("профілями")) +
                   notDone.join(QStringLiteral(", ")));
    return true;
}

} // namespace exchange
