/*
 * Sends the queued messages of ACTION_F from a worker thread, over SMTP or through the mail
 * program. run takes the keys from OpenQueue, SendSmtp or SendMapi goes through them one by one,
 * and SetSent marks a letter that went, which takes it out of the queue. Database work and dialogs
 * are handed to the main thread by InMainThread while the worker waits. Reasons for letters that
 * did not go gather in m_report, which is shown once at the end.
 */
#include "exchange/mail/EmailSmtp.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/Progress.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/mail/SmtpMail.h"

#include <QDate>
#include <QFile>

namespace exchange {

namespace {

// Serves two uses. With ACT_KEY_ID set it finds that one message whatever its type; without it the
// filters after the OR choose. It counts on an unset parameter making its comparison not true. For
// period 7, ACT_PERIOD_ID=7 decides; for no period, FILTER_FACT_PERIOD_ID=-1 lets every period
// through.
const char* const kQueueSql =
    "SELECT AA.*, F.*, FC.*, U.* FROM ACTION_F AA  LEFT JOIN FIRM F ON (F.F_KEY_ID=AA.ACT_F_ID)  LEFT JOIN "
    "FIRM_CONTACT FC ON (FC.FC_KEY_ID=AA.ACT_F_CONTACT_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=AA.ACT_MASTER_USER)  "
    "WHERE (ACT_KEY_ID=:ACT_KEY_ID)  OR (((ACT_DDATE>=:ACT_DDATE)  OR (ACT_F_ID=:F_KEY_ID)  OR (ACT_KEY_ID IN (SELECT "
    "TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID=:PK_KEY_ID AND "
    "TS.TS_SLAVE_TABLE='ACTION_F')) ) AND ((ACT_TYPE=:ACT_TYPE) OR (:FILTER_FACT_TYPE = -1)) AND "
    "((ACT_PERIOD_ID=:ACT_PERIOD_ID) OR (:FILTER_FACT_PERIOD_ID = -1)) AND ((ACT_MASTER_USER=:ACT_MASTER_USER) OR "
    "(:FILTER_FACT_MASTER_USER = -1)) )  ORDER BY ACT_DDATE DESC , ACT_KEY_ID DESC ";

// For an exception of another type the pointer cast gives null instead of throwing, and what() is
// read as UTF-8.
QString errorText(const std::exception& e)
{
    const auto* v = dynamic_cast<const VedError*>(&e);
    return v ? v->text() : QString::fromUtf8(e.what());
}

} // namespace

// What Prepare found out about one letter, filled in the main thread and then read by the worker.
// skip starts as true, so a letter whose row is gone is left alone. unfilled and badAddress come
// with skip false and a mail not filled in, so both must be checked before sending.
struct TEmailSMTP::Prepared {
    bool skip = true;
    QString title;          // how the end message names it
    QStringList unfilled;   // template variables its texts still hold
    QString badAddress;     // why its address is none, naming whose it is
    platform::SmtpMail mail;
};

namespace {
// Why a letter holding template variables is not sent, and what to mend.
QString unfilledText(const QStringList& unfilled)
{
    return (unfilled.size() == 1 ? QStringLiteral("у листі не заповнена змінна шаблону ")
                                 : QStringLiteral("у листі не заповнені змінні шаблону ")) +
           unfilled.join(QStringLiteral(", ")) + QStringLiteral(": виправте лист у вікні повідомлень");
}
} // namespace

// A period or user of 0 means no filter by it, and a messageKey above 0 limits the pass to that
// message. Create it in the main thread: a QThread object belongs to the thread that made it, and
// InMainThread relies on that.
TEmailSMTP::TEmailSMTP(int mode, int periodId, int userId, const core::SettingsList& settings, int messageKey,
                       QObject* parent)
    : QThread(parent), m_mode(mode), m_period(periodId), m_user(userId), m_messageKey(messageKey), m_settings(settings)
{
    setObjectName(QStringLiteral("EmailSMTP"));
}

TEmailSMTP::~TEmailSMTP() = default;

// Returns an empty string on success and the reason otherwise. Call it only from the worker: a
// blocking queued call from the object's own thread would deadlock. The main thread has to keep
// its event loop running meanwhile, so it must not block waiting for this thread to finish.
QString TEmailSMTP::InMainThread(const std::function<void()>& step)
{
    QString failure;
    // This object lives in the main thread: the call waits there until the step ends.
    QMetaObject::invokeMethod(
        this,
        [&] {
            // Exceptions become text here, because they must not escape into Qt's event loop and
            // the worker needs to learn of them.
            try {
                step();
            } catch (const AbortError&) {
                failure = QStringLiteral("перервано");
            } catch (const std::exception& e) {
                failure = errorText(e);
                // An exception without text must not look like success.
                if (failure.isEmpty()) failure = QStringLiteral("невідома помилка");
            }
        },
        Qt::BlockingQueuedConnection);
    return failure;
}

// Ends with at most one dialog: a warning if m_report holds anything, or a confirmation for a
// single message that went. A whole queue sent without trouble ends silently.
void TEmailSMTP::run()
{
    QList<int> keys;
    QString failure = InMainThread([&] {
        keys = OpenQueue();
        if (!keys.isEmpty()) core::ProgressStart(int(keys.size()));
    });
    if (keys.isEmpty()) {
        if (!failure.isEmpty()) m_report = failure;
    } else {
        if (m_mode == SmtpMode) SendSmtp(keys);
        else if (m_mode == MapiMode) SendMapi(keys);
        // Also reached when the pass stopped early, so the progress display does not stay behind.
        InMainThread([] { core::ProgressStop(); });
    }
    if (m_report.isEmpty()) {
        // The one message the user sent on its own: told once it went.
        if (m_messageKey > 0 && m_sent > 0) {
            const QString text = QStringLiteral("Лист ") + m_sentTitle + QStringLiteral(" відправлено.");
            InMainThread([text] { core::messageDlg(text, core::MsgKind::Information, core::mbOK); });
        }
        return;
    }
    const QString report = m_report;
    InMainThread([report] { core::messageDlg(report, core::MsgKind::Warning, core::mbOK); });
}

// The keys are read once, newest ACT_DDATE first; letters queued during the pass wait for the next
// one.
QList<int> TEmailSMTP::OpenQueue() const
{
    QList<int> keys;
    if (!D1) return keys;
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kQueueSql));
    // The zero date: every dated message qualifies.
    q->setParam(QStringLiteral("ACT_DDATE"), QDate(1899, 12, 30));
    // SetSent changes this value to -503, which is how a sent letter leaves the list.
    q->setParam(QStringLiteral("ACT_TYPE"), -502);
    if (m_period) q->setParam(QStringLiteral("ACT_PERIOD_ID"), m_period);
    else q->setParam(QStringLiteral("FILTER_FACT_PERIOD_ID"), -1);
    if (m_user) q->setParam(QStringLiteral("ACT_MASTER_USER"), m_user);
    else q->setParam(QStringLiteral("FILTER_FACT_MASTER_USER"), -1);
    q->open();
    for (; !q->eof(); q->next()) keys << q->field(QStringLiteral("ACT_KEY_ID")).asInteger();
    q->close();
    // A single message still has to be in the queue: if the query did not return its key, the list
    // is empty and nothing is sent.
    if (m_messageKey > 0) keys = keys.contains(m_messageKey) ? QList<int>{m_messageKey} : QList<int>();
    return keys;
}

// Returns at the first obstacle, and p tells which: skip still true, unfilled, or badAddress. Only
// when none of them applies is the mail complete. An exception thrown here stops the whole pass,
// since SendSmtp takes it as a failure.
void TEmailSMTP::Prepare(int key, Prepared& p) const
{
    auto q = D1->NewQuery();
    q->setSql(QString::fromLatin1(kQueueSql));
    q->setParam(QStringLiteral("ACT_KEY_ID"), key);
    q->open();
    if (q->isEmpty()) return;
    const QString subject = q->field(QStringLiteral("ACT_ACTION_SUBJECT")).asString();
    const QString address = q->field(QStringLiteral("ACT_ACTION_F_ADDR")).asString();
    // Set before the checks, so that a letter left out can still be named in the report.
    p.title = QStringLiteral("«") + subject + QStringLiteral("» для ") + address.trimmed();
    // Only active messages with an address go out over SMTP; the rest stay waiting.
    if (q->field(QStringLiteral("ACT_ACTIVE")).asInteger() != -1 || address.trimmed().isEmpty()) return;
    p.skip = false;
    // A letter still holding a template variable would show it to the recipient as typed.
    p.unfilled = TD2::UnfilledTemplateVariables(subject + QLatin1Char('\n') +
                                                q->field(QStringLiteral("ACT_ACTION_TEXT")).asString() + QLatin1Char('\n') +
                                                q->field(QStringLiteral("ACT_ACTION_TEXT_HTML")).asString());
    if (!p.unfilled.isEmpty()) return;
    // An address that is none goes to nobody: the letter waits until it is mended.
    if (const platform::MailAddressProblem bad = platform::FirstBadMailAddress(address); bad.found()) {
        p.badAddress = platform::BadMailAddressText(
                           bad, platform::MailOwnerText(q->field(QStringLiteral("FC_CONTACT")).asString(),
                                                        q->field(QStringLiteral("F_SNAME")).asString())) +
                       QStringLiteral(": виправте e-mail контакту або адресу в листі");
        return;
    }
    platform::SmtpMail& m = p.mail;
    m.fromAddress = q->field(QStringLiteral("ACT_ACTION_USER_ADDR")).asString();
    // The message goes to the address it shows (filled from the contact, changeable).
    m.toAddresses = address;
    m.toName = q->field(QStringLiteral("F_SNAME")).asString();
    m.host = m_settings.value(QStringLiteral("E-mail: SMTP сервер"));
    m.port = m_settings.value(QStringLiteral("E-mail: порт"));
    m.heloName = m_settings.value(QStringLiteral("E-mail: назва хосту"));
    m.login = m_settings.value(QStringLiteral("E-mail: логін"));
    m.password = m_settings.value(QStringLiteral("E-mail: пароль"));
    m.subject = subject;
    m.text = q->field(QStringLiteral("ACT_ACTION_TEXT")).asString();
    m.htmlText = q->field(QStringLiteral("ACT_ACTION_TEXT_HTML")).asString();
    m.xMailer = QStringLiteral("DIR_Uriv 5.17");
    m.priority = q->field(QStringLiteral("ACT_ACTION_PRIORITY")).asInteger();
    m.customHeaders = {QStringLiteral("X-Message-Ref: ") + QString::number(key)};
    q->close();
    QStringList fileKeys;
    auto files = D1->NewQuery();
    files->setSql(QStringLiteral("SELECT TF_KEY_ID FROM TBL_FILES WHERE TF_MASTER_TABLE='ACTION_F' AND "
                                 "TF_MASTER_ID=:K ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID"));
    files->setParam(QStringLiteral("K"), key);
    files->open();
    // The keys go on as one comma list: files 12 and 15 become 12,15.
    for (; !files->eof(); files->next()) fileKeys << QString::number(files->field(0).asInteger());
    files->close();
    QStringList missing;
    // attachments receives the paths of the extracted files, which SendSmtp deletes after the
    // transfer. A file reported in missing ends in an exception, so that no letter goes out with
    // part of its attachments lacking.
    D2->ExtractFiles(&m.attachments, fileKeys.join(QLatin1Char(',')), QString(), &missing);
    if (!missing.isEmpty())
        throw VedError(QStringLiteral("файли збережені без вмісту: ") + missing.join(QStringLiteral(", ")));
}

// Tells two kinds of trouble apart. What concerns one letter goes into refused, and the pass goes
// on. A fault of the server or account, or a failed step such as a database error, ends the pass.
// Letters not sent keep their type, so the next pass finds them again.
void TEmailSMTP::SendSmtp(const QList<int>& keys)
{
    QStringList refused;
    for (qsizetype index = 0; index < keys.size(); ++index) {
        const int key = keys.at(index);
        // A stop asked for before or during the message before: nothing more goes.
        if (isInterruptionRequested()) break;
        Prepared p;
        QString failure = InMainThread([&] { Prepare(key, p); });
        // In a pass over the whole queue such letters are left out in silence. A user who sent
        // just this one is told why nothing went.
        if (failure.isEmpty() && p.skip && m_messageKey > 0)
            m_report = QStringLiteral("Лист ") + p.title + QStringLiteral(" (") + QString::number(key) +
                       QStringLiteral(") не відправлено: у нього немає адреси фірми або він не активний. Він "
                                      "залишається в черзі повідомлень.");
        // Setting skip keeps the letter from being sent, while failure stays empty and so the loop
        // goes on to the next one.
        if (failure.isEmpty() && !p.skip && !p.unfilled.isEmpty()) {
            refused << p.title + QStringLiteral(" (") + QString::number(key) + QStringLiteral("): ") +
                           unfilledText(p.unfilled);
            p.skip = true;
        }
        if (failure.isEmpty() && !p.skip && !p.badAddress.isEmpty()) {
            refused << p.title + QStringLiteral(" (") + QString::number(key) + QStringLiteral("): ") + p.badAddress;
            p.skip = true;
        }
        if (failure.isEmpty() && !p.skip) {
            platform::SmtpResult r;
            try {
                // Runs in the worker itself, so the main thread stays free during the transfer.
                r = platform::SendMailSmtp(p.mail);
            } catch (const std::exception& e) {
                failure = errorText(e);
            }
            // The extracted copies are of no use after the attempt, whether the letter went or
            // not. They are removed before the result is judged, because some outcomes leave the
            // loop.
            for (const QString& file : p.mail.attachments) QFile::remove(file);
            if (failure.isEmpty()) {
                if (r.sent) {
                    // Marked right after its own transfer, not at the end of the pass, so a later
                    // stop does not put this letter back in the queue.
                    failure = InMainThread([key] { SetSent(key); });
                    if (failure.isEmpty()) {
                        ++m_sent;
                        m_sentTitle = p.title;
                    }
                    else failure = QStringLiteral("лист відправлено, але не позначено відправленим: ") + failure;
                } else if (platform::SmtpFailureStopsSending(r.failure)) {
                    // The server or the account would fail every letter alike: the pass
                    // ends at once with one message, and the queue waits for the next one.
                    const qsizetype left = keys.size() - index;
                    // left counts this letter too: with 5 keys and a stop at index 2 it is 5 - 2 =
                    // 3.
                    m_report = QStringLiteral("Відправку e-mail зупинено: ") + r.FailureText() +
                               QStringLiteral(".\r\nПеревірте SMTP-сервер, порт, логін і пароль на сторінці «E-mail» "
                                              "настройок періоду. Повідомлення в черзі (") +
                               QString::number(left) +
                               QStringLiteral(") не відправлено, вони будуть відправлені наступного разу.");
                    // The break passes by the step at the end of the loop, so it is made here.
                    InMainThread([] { core::ProgressStep(); });
                    break;
                } else {
                    refused << p.title + QStringLiteral(" (") + QString::number(key) + QStringLiteral("): ") + r.FailureText();
                }
            }
        }
        if (!failure.isEmpty()) {
            // Nothing after it goes: the user learns which message stopped the sending and why.
            m_report = QStringLiteral("Відправку e-mail зупинено на повідомленні ") +
                       (p.title.isEmpty() ? QString() : p.title + QLatin1Char(' ')) + QLatin1Char('(') +
                       QString::number(key) + QStringLiteral("): ") + failure;
            break;
        }
        InMainThread([] { core::ProgressStep(); });
    }
    if (!refused.isEmpty()) {
        // Each line says why: the server may have refused a letter or never have been reached.
        const QString list = QStringLiteral("Повідомлення не відправлено, вони залишаються в черзі:\r\n") +
                             refused.join(QStringLiteral("\r\n"));
        // The reason for stopping comes first, then a blank line and the letters refused before
        // it.
        m_report = m_report.isEmpty() ? list : m_report + QStringLiteral("\r\n\r\n") + list;
    }
}

// Each letter is handled in one main-thread step, sending included. refused and m_sent are changed
// there while the worker waits, so they need no lock. A stop request takes effect only between
// letters.
void TEmailSMTP::SendMapi(const QList<int>& keys)
{
    QStringList refused;
    for (int key : keys) {
        if (isInterruptionRequested()) break;
        QString failure = InMainThread([&] {
            // A letter still holding a template variable stays waiting, named.
            auto q = D1->NewQuery();
            q->setSql(QStringLiteral("SELECT ACT_ACTION_SUBJECT, ACT_ACTION_TEXT, ACT_ACTION_TEXT_HTML, ACT_ACTION_F_ADDR "
                                     "FROM ACTION_F WHERE ACT_KEY_ID=:K"));
            q->setParam(QStringLiteral("K"), key);
            q->open();
            // The row may be gone since the keys were read; its texts then count as empty.
            const QString subject = q->isEmpty() ? QString() : q->field(0).asString();
            const QStringList unfilled =
                q->isEmpty() ? QStringList()
                             : TD2::UnfilledTemplateVariables(subject + QLatin1Char('\n') + q->field(1).asString() +
                                                              QLatin1Char('\n') + q->field(2).asString());
            const QString address = q->isEmpty() ? QString() : q->field(3).asString().trimmed();
            q->close();
            if (!unfilled.isEmpty()) {
                refused << QStringLiteral("«") + subject + QStringLiteral("» для ") + address + QStringLiteral(" (") +
                               QString::number(key) + QStringLiteral("): ") + unfilledText(unfilled);
            }
            // The mail program reports only that it took the message: that marks it sent.
            else if (QString bad; D2 && D2->SendActionEmail(key, false, &bad)) {
                SetSent(key);
                ++m_sent;
            } else if (!bad.isEmpty()) {
                // bad was declared in the condition above and is still in scope here. If it is
                // empty, the letter gets no line in the list.
                refused << QStringLiteral("«") + subject + QStringLiteral("» для ") + address + QStringLiteral(" (") +
                               QString::number(key) + QStringLiteral("): ") + bad;
            }
            core::ProgressStep();
        });
        // An exception inside the step ends the pass, and the letters after this one stay in the
        // queue.
        if (!failure.isEmpty()) {
            m_report = QStringLiteral("Відправку e-mail зупинено на повідомленні ") + QString::number(key) +
                       QStringLiteral(": ") + failure;
            break;
        }
    }
    if (!refused.isEmpty()) {
        const QString list = QStringLiteral("Повідомлення не відправлено, вони залишаються в черзі:\r\n") +
                             refused.join(QStringLiteral("\r\n"));
        m_report = m_report.isEmpty() ? list : m_report + QStringLiteral("\r\n\r\n") + list;
    }
}

// Both senders call this inside InMainThread. -503 replaces the -502 that OpenQueue asks for, so
// the letter is not picked up again.
void TEmailSMTP::SetSent(int key)
{
    if (!D1) return;
    D1->RunWrite([&] {
        db::Query& w = D1->WriteQuery();
        w.setSql(QStringLiteral("update ACTION_F set ACT_TYPE=-503 where ACT_KEY_ID=:ACT_KEY_ID"));
        w.setParam(QStringLiteral("ACT_KEY_ID"), key);
        w.exec();
    });
}

} // namespace exchange
