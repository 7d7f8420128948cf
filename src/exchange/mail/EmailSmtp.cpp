#include "exchange/mail/EmailSmtp.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/Progress.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDate>

namespace exchange {

TEmailSMTP::TEmailSMTP(int mode, int periodId, int userId, const core::SettingsList& settings, QObject* parent)
    : QThread(parent), m_mode(mode), m_period(periodId), m_user(userId), m_settings(settings)
{
    setObjectName(QStringLiteral("EmailSMTP"));
}

TEmailSMTP::~TEmailSMTP() = default;

void TEmailSMTP::run()
{
    // This object lives in the main thread: the call waits there until the sending ends.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                SendQueued();
            } catch (...) {
                // The messages sent so far keep their state, the rest stay waiting.
                core::ProgressStop();
            }
        },
        Qt::BlockingQueuedConnection);
}

QList<int> TEmailSMTP::OpenQueue() const
{
    QList<int> keys;
    if (!D1) return keys;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral(
        "SELECT AA.ACT_KEY_ID FROM ACTION_F AA WHERE (ACT_KEY_ID=:ACT_KEY_ID)  OR (((ACT_DDATE>=:ACT_DDATE)  OR "
        "(ACT_F_ID=:F_KEY_ID)  OR (ACT_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
        "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_SLAVE_TABLE='ACTION_F')) ) AND "
        "((ACT_TYPE=:ACT_TYPE) OR (:FILTER_FACT_TYPE = -1)) AND ((ACT_PERIOD_ID=:ACT_PERIOD_ID) OR "
        "(:FILTER_FACT_PERIOD_ID = -1)) AND ((ACT_MASTER_USER=:ACT_MASTER_USER) OR (:FILTER_FACT_MASTER_USER = -1)) )  "
        "ORDER BY ACT_DDATE DESC , ACT_KEY_ID DESC "));
    // The zero date: every dated message qualifies.
    q->setParam(QStringLiteral("ACT_DDATE"), QDate(1899, 12, 30));
    q->setParam(QStringLiteral("ACT_TYPE"), -502);
    if (m_period) q->setParam(QStringLiteral("ACT_PERIOD_ID"), m_period);
    else q->setParam(QStringLiteral("FILTER_FACT_PERIOD_ID"), -1);
    if (m_user) q->setParam(QStringLiteral("ACT_MASTER_USER"), m_user);
    else q->setParam(QStringLiteral("FILTER_FACT_MASTER_USER"), -1);
    q->open();
    for (; !q->eof(); q->next()) keys << q->field(0).asInteger();
    q->close();
    return keys;
}

void TEmailSMTP::SendQueued()
{
    const QList<int> keys = OpenQueue();
    if (keys.isEmpty()) return;
    core::ProgressStart(int(keys.size()));
    if (m_mode == SmtpMode) SendSmtp(keys);
    else if (m_mode == MapiMode) SendMapi(keys);
    core::ProgressStop();
}

void TEmailSMTP::SendMapi(const QList<int>& keys)
{
    for (int key : keys) {
        if (isInterruptionRequested()) return;
        if (D2 && D2->SendActionEmail(key, false)) {
            SetSent(key);
            ++m_sent;
        }
        core::ProgressStep();
    }
}

void TEmailSMTP::SendSmtp(const QList<int>& keys)
{
    // The program has no SMTP sender yet: the messages wait in the queue, and the user
    // is told so rather than finding them unsent later.
    core::messageDlg(QStringLiteral("Відправка через SMTP-сервер у програмі ще не підтримується. Повідомлень у "
                                    "черзі: ") +
                         QString::number(keys.size()) +
                         QStringLiteral(".\r\nВони залишаються в черзі; їх можна відправити через поштову програму."),
                     core::MsgKind::Information, core::mbOK);
}

void TEmailSMTP::SetSent(int key)
{
    if (!D1) return;
    try {
        D1->StartWrite();
        db::Query& w = D1->WriteQuery();
        w.setSql(QStringLiteral("update ACTION_F set ACT_TYPE=-503 where ACT_KEY_ID=:ACT_KEY_ID"));
        w.setParam(QStringLiteral("ACT_KEY_ID"), key);
        w.exec();
        D1->CommitWrite();
    } catch (...) {
        // Left waiting, it goes out again next time.
        D1->RollbackWrite();
    }
}

} // namespace exchange
