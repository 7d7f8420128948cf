// TD2: price levels, firm turnover and price types, the stock of a goods item, the
// currency rate of a date and the rate a payment under a contract is booked at.
#include "framework/dm2/TD2.h"

#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace {

// These are settings names, with %1 standing for a level from 2 to 5, or from 1 to 4 for the rate
// methods. They hold Cyrillic text and are therefore decoded with fromUtf8; the plain ASCII
// statements below can use fromLatin1.
const char* const kTd2pPricePercent = "Товари: автоціна%1";
const char* const kTd2pPriceThreshold = "Фірми: сума для ціни%1";
const char* const kTd2pAutoPriceType = "Фірми: автозміна типу ціни";
const char* const kTd2pRateDelta = "Виписка: дог допустима дельта курсу";
const char* const kTd2pRateMethod = "Виписка: дог метод визначення курсу%1";

// Head and tail need a condition between them: the head ends in "and" and the tail starts with it.
// The conditions on s drop contracts without an invoice despite the left joins. The sort puts the
// latest invoice up to the given date first, and that is the row read.
const char* const kTd2pInvoiceRateHead =
    "select s.*, d.* from DOG d  left join TBL_SLAVE ts on ts.TS_MASTER_TABLE='DOG' and ts.TS_MASTER_ID=d.D_KEY_ID "
    "left join SCHET s on ts.TS_SLAVE_TABLE='SCHET' and ts.TS_SLAVE_ID=s.S_KEY_ID where d.D_KEY_ID=:D_KEY_ID and ";
const char* const kTd2pInvoiceRateTail =
    " and s.S_DDATE<=:S_DDATE and s.S_IS_DELETED=0 ORDER BY  s.S_DDATE DESC ,  s.S_KEY_ID DESC ";
// The threshold is tested in the statement itself: a contract with a lower rate gives no row,
// which reads as rate 0 and sends the caller on to its next method.
const char* const kTd2pContractRateSql = "select d.* from DOG d  where d.D_KEY_ID=:D_KEY_ID and d.D_KURS>=:D_KURS";
const char* const kTd2pRateSql =
    "SELECT * FROM KURS WHERE (K_DDATE=:K_DDATE) AND (K_CURRENCY=:K_CURRENCY) ORDER BY K_DDATE";

// Td2pScratch calls this in its initialiser list, and so may use D1 directly in the body of its
// constructor.
TD1& td2pSession()
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    return *D1;
}

// A number of the settings; missing, empty or no number gives the default. The
// settings form writes the user's decimal comma, other writers a point.
double td2pSettingFloat(const core::SettingsList& settings, const QString& name, double fallback)
{
    QString text = settings.value(name).trimmed();
    if (text.isEmpty()) return fallback;
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// A number as SQL text: "." before the decimals whatever the locale.
QString td2pSqlNumber(double value) { return platform::ShortestDecimalText(value); }

QString td2pWhereKeys(const QString& fieldName, const QString& keys)
{
    // No field name means no WHERE at all, so the update then covers the whole table. Callers that
    // mean certain records have to pass both the field and the keys.
    if (fieldName.isEmpty()) return {};
    // A column name and a key list become part of the statement's text, not parameters, which is
    // why both go through a check first.
    core::RequireSqlIdentifier(fieldName);
    return QStringLiteral(" where ") + fieldName + QStringLiteral(" in (") + core::RequireIntegerList(keys)
        + QStringLiteral(") ");
}

void td2pExecWrite(const QString& sql)
{
    TD1& td1 = td2pSession();
    db::Query& q = td1.WriteQuery();
    q.setSql(sql);
    td1.ExecWrite(q);
}

// TD1's scratch query open over a statement, closed again when this goes.
class Td2pScratch {
public:
    // The query belongs to the session and is shared, so two of these objects must not be alive at
    // the same time: the second would replace the first one's rows.
    Td2pScratch(const QString& sql, const QStringList& names, const QVariantList& values)
        : m_query(td2pSession().LookupQuery())
    {
        try {
            D1->OpenQuerySqlVar(m_query, sql, true, {}, {}, 0, QString(), values, names);
        } catch (...) {
            // A destructor doesn't run for an object whose constructor threw, so the query has to
            // be closed here.
            m_query.close();
            throw;
        }
    }
    ~Td2pScratch() { m_query.close(); }
    // A copy would refer to the same query and close it while the other object was still reading.
    Td2pScratch(const Td2pScratch&) = delete;
    Td2pScratch& operator=(const Td2pScratch&) = delete;

    bool found() const { return !m_query.isEmpty(); }
    // A column of the first row: null when there is none.
    QVariant value(const QString& field) const { return found() ? m_query.field(field).asVariant() : QVariant(); }
    // A column of the first row: 0 and "" when there is none or it is empty.
    double number(const QString& field) const
    {
        if (!found()) return 0;
        const db::Field f = m_query.field(field);
        return f.isNull() ? 0 : f.asFloat();
    }
    QString text(const QString& field) const
    {
        if (!found()) return {};
        const db::Field f = m_query.field(field);
        return f.isNull() ? QString() : f.asString();
    }
    // A date as the user reads it: the time of day only when there is one.
    QString dateText(const QString& field) const
    {
        if (!found()) return {};
        const db::Field f = m_query.field(field);
        if (f.isNull()) return {};
        const QDateTime value = f.asDateTime();
        QString s = value.date().toString(QStringLiteral("dd.MM.yyyy"));
        // Midnight counts as no time of day: 05.03 at 00:00 shows the date alone, while 14:30 on
        // that day adds " 14:30:00".
        if (value.time() != QTime(0, 0)) s += u' ' + value.time().toString(QStringLiteral("HH:mm:ss"));
        return s;
    }

private:
    db::Query& m_query;
};

TD2::RateEditorOpener& td2pRateEditor()
{
    static TD2::RateEditorOpener opener;
    return opener;
}

} // namespace

// --- prices and price types ---------------------------------------------------------------

QString TD2::TovarPricesSql(const QString& FieldName, const QString& Keys, const core::SettingsList& Settings)
{
    // Built first, so the field name and keys are checked before the rest of the statement is put
    // together.
    const QString where = td2pWhereKeys(FieldName, Keys);
    QString sql = QStringLiteral(" update TOVAR set TV_PRICE2=TV_PRICE1 * ");
    for (int n = 2; n <= 5; ++n) {
        // The setting is a percentage of price 1: "80" for level 2 gives TV_PRICE2=TV_PRICE1 *
        // 0.8. A missing or unreadable setting counts as 100, which makes that level equal to
        // price 1.
        const double k = td2pSettingFloat(Settings, QString::fromUtf8(kTd2pPricePercent).arg(n), 100) / 100;
        if (n > 2) sql += QStringLiteral(", TV_PRICE%1=TV_PRICE1 * ").arg(n);
        sql += td2pSqlNumber(k);
    }
    return sql + u' ' + where;
}

// Overwrites price levels 2 to 5 of the chosen goods from price 1, so values entered there by hand
// are lost. An empty FieldName recalculates all goods.
void TD2::RecalcTovarPrices(const QString& FieldName, const QString& Keys, const core::SettingsList& Settings)
{
    td2pExecWrite(TovarPricesSql(FieldName, Keys, Settings));
}

// The database procedure works out the type for each firm from its key and the four thresholds.
// They go in as arguments in level order, 2 to 5, and a missing one is passed as 0.
QString TD2::FirmPriceTypesSql(const QString& FieldName, const QString& Keys, const core::SettingsList& Settings)
{
    const QString where = td2pWhereKeys(FieldName, Keys);
    QString sql = QStringLiteral(" update FIRM set F_PRICEID= (select FPRICEID from UPD_FIRM_PRICEID(F_KEY_ID, ");
    for (int n = 2; n <= 5; ++n) {
        if (n > 2) sql += QStringLiteral(", ");
        sql += td2pSqlNumber(td2pSettingFloat(Settings, QString::fromUtf8(kTd2pPriceThreshold).arg(n), 0));
    }
    return sql + QStringLiteral(") )") + where;
}

void TD2::RecalcFirmPriceTypes(const QString& FieldName, const QString& Keys, const core::SettingsList& Settings)
{
    td2pExecWrite(FirmPriceTypesSql(FieldName, Keys, Settings));
}

double TD2::FirmTotal(int FirmKey)
{
    const Td2pScratch q(QStringLiteral("select FIRMTOTAL from GET_FIRM_TOTAL(:F_KEY_ID) "), {QStringLiteral("F_KEY_ID")},
                        {FirmKey});
    // Read with value(), not number(), because number() turns null into 0 and a failed total would
    // then look like a firm with no turnover. Here a missing row, a null or a value that isn't a
    // finite number throws.
    const QVariant total = q.value(QStringLiteral("FIRMTOTAL"));
    bool ok = false;
    const double value = total.toDouble(&ok);
    if (total.isNull() || !ok || !std::isfinite(value))
        throw VedError(QStringLiteral("Оборот фірми %1 «%2» не є числом").arg(FirmKey).arg(total.toString()));
    return value;
}

// Gives type 1 unless automatic change is switched on with -1; otherwise the highest level whose
// threshold the total reaches.
int TD2::PriceTypeForTotal(const core::SettingsList& Settings, double Total)
{
    if (Settings.value(QString::fromUtf8(kTd2pAutoPriceType)) != QLatin1String("-1")) return 1;
    double t[6] = {};
    for (int n = 2; n <= 5; ++n) {
        const double s = td2pSettingFloat(Settings, QString::fromUtf8(kTd2pPriceThreshold).arg(n), 0);
        // Each threshold is kept at least 0.01 above the one before, so the levels rise even when
        // the settings don't. Settings of 1000, 500, 2000 and an empty one become 1000, 1000.01,
        // 2000 and 2000.01.
        t[n] = n == 2 ? s : qMax(s, t[n - 1] + 0.01);
    }
    // Going from the top down, the first match is the highest level reached. With the thresholds
    // above, a total of 1500 gives type 3, one of exactly 1000 gives 2, and one of 999 falls
    // through to 1.
    for (int n = 5; n >= 2; --n)
        if (Total >= t[n]) return n;
    return 1;
}

// The three keys are integers and go straight into the procedure call as text. With no row all
// three outputs are set to 0, so callers can't tell an unknown item from one without stock.
void TD2::TovarStock(int TovarKey, int PeriodId, int ThirdKey, double& Present, double& Reserved, double& Number)
{
    const Td2pScratch q(QStringLiteral("SELECT * FROM GET_TOVAR_SKLAD(%1,%2,%3) ").arg(TovarKey).arg(PeriodId).arg(ThirdKey),
                        {}, {});
    Present = q.number(QStringLiteral("TOVAR_PRESENT"));
    Reserved = q.number(QStringLiteral("TOVAR_RESERV"));
    Number = q.number(QStringLiteral("TOVAR_NUMBER"));
}

// --- currency rates ---------------------------------------------------------------------------

void TD2::SetRateEditorOpener(RateEditorOpener opener) { td2pRateEditor() = std::move(opener); }

// Looks for the pair on that exact date, then for the reverse pair, then asks the user and looks
// again. This repeats until a rate is found or the editor returns false. A result of 0 means no
// usable rate.
double TD2::GetCurrencyRate(const QString& Currency1, const QString& Currency2, const QDate& Date,
                            const core::SettingsList& Settings)
{
    if (Currency1 == Currency2) return 1;
    const QStringList names{QStringLiteral("K_DDATE"), QStringLiteral("K_CURRENCY")};
    for (;;) {
        {
            // The inner blocks matter: each lookup has to be closed before the next one opens the
            // same shared query, and before the editor runs.
            const Td2pScratch q(QString::fromLatin1(kTd2pRateSql), names, {Date, Currency1 + u'/' + Currency2});
            if (q.found()) return q.number(QStringLiteral("K_KURS"));
        }
        {
            const Td2pScratch q(QString::fromLatin1(kTd2pRateSql), names, {Date, Currency2 + u'/' + Currency1});
            if (q.found()) {
                const double reverse = q.number(QStringLiteral("K_KURS"));
                // The reverse pair is turned over: a stored rate of 40 gives 1 / 40 = 0.025. A
                // stored 0 is returned as 0 instead of being divided by.
                return reverse != 0 ? 1 / reverse : 0;
            }
        }
        // The user enters the missing rate; it is read back from the table.
        const RateEditorOpener& editor = td2pRateEditor();
        if (!editor || !editor(Currency1, Currency2, Date, Settings)) return 0;
    }
}

// Tries one method and returns 0 when it finds no rate, which ContractRateForPayment takes as a
// sign to try the next. Methods "0" and "1" look at invoices, "2" at the contract itself, and "3"
// gives back CurrentRate.
double TD2::ContractRateByMethod(const QString& Method, int ContractKey, const QDate& Date, double Threshold,
                                 double CurrentRate, QString& Description)
{
    // Each call supplies its own extra condition, and its names must cover that condition's
    // parameter as well as the contract key and the date used in head and tail.
    const auto invoiceRate = [&](const QString& condition, const QStringList& names, const QVariantList& values) {
        const Td2pScratch q(QString::fromLatin1(kTd2pInvoiceRateHead) + condition + QString::fromLatin1(kTd2pInvoiceRateTail),
                            names, values);
        Description = QStringLiteral("Курс з рах.") + q.text(QStringLiteral("S_NUMBER")) + QStringLiteral(" від ")
            + q.dateText(QStringLiteral("S_DDATE"));
        return q.number(QStringLiteral("S_KURS"));
    };
    // Takes an invoice whose S_DATE_EX is not before the given date. The date is bound twice,
    // since the tail also limits S_DDATE to it.
    if (Method == QLatin1String("0"))
        return invoiceRate(QStringLiteral("s.S_DATE_EX>=:S_DATE_EX"),
                           {QStringLiteral("D_KEY_ID"), QStringLiteral("S_DATE_EX"), QStringLiteral("S_DDATE")},
                           {ContractKey, Date, Date});
    // Takes an invoice by its rate: it has to be at least Threshold, whatever its S_DATE_EX.
    if (Method == QLatin1String("1"))
        return invoiceRate(QStringLiteral("s.S_KURS>=:S_KURS"),
                           {QStringLiteral("D_KEY_ID"), QStringLiteral("S_KURS"), QStringLiteral("S_DDATE")},
                           {ContractKey, Threshold, Date});
    if (Method == QLatin1String("2")) {
        const Td2pScratch q(QString::fromLatin1(kTd2pContractRateSql), {QStringLiteral("D_KEY_ID"), QStringLiteral("D_KURS")},
                            {ContractKey, Threshold});
        Description = QStringLiteral("Курс з дог.") + q.text(QStringLiteral("D_NUMBER")) + QStringLiteral(" від ")
            + q.dateText(QStringLiteral("D_DDATE"));
        return q.number(QStringLiteral("D_KURS"));
    }
    if (Method == QLatin1String("3")) {
        Description = QStringLiteral("Курс поточний на дату ") + Date.toString(QStringLiteral("dd.MM.yyyy"));
        return CurrentRate;
    }
    // An empty or unknown method ends here with Description unchanged, so an unset method in the
    // settings is passed over.
    return 0;
}

void TD2::ContractRateForPayment(int ContractKey, int OwnFirmKey, int BankAccountKey, const QDate& Date, double& Rate,
                                 QString& Description, const core::SettingsList& Settings)
{
    TD1& td1 = td2pSession();
    const QString goodsCurrency = td1.LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {OwnFirmKey},
                                                  QStringLiteral("M_TOVAR_CURRENCY"), false);
    const QString accountCurrency = td1.LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                                    {BankAccountKey}, QStringLiteral("MFB_CURRENCY"), false);
    // Worked out before the methods, since the threshold needs it. The rate editor can therefore
    // appear even when a contract or invoice rate is used in the end.
    const double current = GetCurrencyRate(goodsCurrency, accountCurrency, Date, Settings);
    // The delta is how far below the current rate an agreed rate may lie. With a current rate of
    // 41.5 and a delta of 0.5 the threshold is 41, so 41.2 is accepted and 40.8 isn't. Without the
    // setting nothing below the current rate passes.
    const double threshold = current - td2pSettingFloat(Settings, QString::fromUtf8(kTd2pRateDelta), 0);
    // The numbered settings give the order of preference, and the first method with a rate other
    // than 0 decides.
    for (int n = 1; n <= 4; ++n) {
        const QString method = Settings.value(QString::fromUtf8(kTd2pRateMethod).arg(n));
        Rate = ContractRateByMethod(method, ContractKey, Date, threshold, current, Description);
        if (Rate != 0) return;
    }
    // No method gave a rate, so the current one is used; it can still be 0 if none was found or
    // entered.
    Rate = current;
}
