/*
 * Finds the currency rate of a statement entry in the document it settles and can store it.
 * RateFromMaster only reads: it branches on the master's table name and returns a StatementRate
 * whose found flag tells a usable rate from none. RecalcEntryRate works on a stored entry: it
 * reads the entry's link, then its date, firm and account, hands them to RateFromMaster and writes
 * only when a rate came back.
 */
#include "documents/purchase/vypiska/StatementRate.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

namespace purchase {

StatementRate RateFromMaster(const QString& masterTable, int masterKey, int myFirm, int account, const QDate& date,
                             const core::SettingsList& settings)
{
    StatementRate r;
    if (masterKey <= 0 || !date.isValid()) return r;
    if (masterTable == QLatin1String("DOG")) {
        TD2::ContractRateForPayment(masterKey, myFirm, account, date, r.rate, r.text, settings);
    } else if (masterTable == QLatin1String("SCHET")) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT S_NUMBER, S_DDATE, S_DATE_EX, S_KURS FROM SCHET WHERE S_KEY_ID=:S_KEY_ID"));
        q->setParam(QStringLiteral("S_KEY_ID"), masterKey);
        q->open();
        if (q->isEmpty() || q->field(QStringLiteral("S_DATE_EX")).isNull()) return r;
        // Only an invoice still valid on the payment's date gives its rate.
        if (q->field(QStringLiteral("S_DATE_EX")).asDate() < date) return r;
        r.rate = q->field(QStringLiteral("S_KURS")).asFloat();
        r.text = QStringLiteral("Курс з рах.") + q->field(QStringLiteral("S_NUMBER")).asString() +
                 QStringLiteral(" від ") + core::ShortDateText(q->field(QStringLiteral("S_DDATE")).asDate());
    }
    // Both branches are judged here: a rate of 0 counts as none, and a master table other than the
    // two above also arrives with 0. The text is cleared so that no description stands without a
    // rate.
    r.found = r.rate != 0;
    if (!r.found) r.text.clear();
    return r;
}

bool RecalcEntryRate(int key, const core::SettingsList& settings)
{
    auto q = D1->NewQuery();
    // With several links the one with the lowest TS_KEY_ID decides, so repeated runs pick the same
    // master while the links stay unchanged.
    q->setSql(QStringLiteral("SELECT FIRST 1 TS_MASTER_TABLE, TS_MASTER_ID FROM TBL_SLAVE WHERE "
                             "TS_SLAVE_TABLE='VYPISKA' AND TS_SLAVE_ID=:K ORDER BY TS_KEY_ID"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (q->isEmpty()) return false;
    const QString masterTable = q->field(QStringLiteral("TS_MASTER_TABLE")).asString().trimmed();
    const int masterKey = q->field(QStringLiteral("TS_MASTER_ID")).asInteger();
    // The link's values are already copied into locals, because the same query object now reads
    // the entry itself.
    q->close();
    q->setSql(QStringLiteral("SELECT V_DDATE, V_MF_ID, V_MF_ACC_ID FROM VYPISKA WHERE V_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (q->isEmpty()) return false;
    const StatementRate r =
        RateFromMaster(masterTable, masterKey, q->field(QStringLiteral("V_MF_ID")).asInteger(),
                       q->field(QStringLiteral("V_MF_ACC_ID")).asInteger(), q->field(QStringLiteral("V_DDATE")).asDate(),
                       settings);
    if (!r.found) return false;
    auto w = D1->NewWriteQuery();
    w->setSql(QStringLiteral("update VYPISKA set V_KURS=:V_KURS, V_KURS_TEXT=:V_KURS_TEXT where V_KEY_ID=:V_KEY_ID"));
    w->setParam(QStringLiteral("V_KURS"), r.rate);
    w->setParam(QStringLiteral("V_KURS_TEXT"), r.text);
    w->setParam(QStringLiteral("V_KEY_ID"), key);
    D1->ExecWrite(*w);
    return true;
}

} // namespace purchase
