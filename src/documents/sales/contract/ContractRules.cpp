/*
 * Holds the contract's SQL texts for lists, the type tree and printing, and the arithmetic of its
 * payments, rates and debt. CheckRateDelta ties much of it together: it has the debt forecast
 * rewritten, reads the contract's row, obtains today's rate and lets CheckRate judge the rise
 * before it asks the user. The formulas work on plain numbers, apart from the functions that read
 * and write DOG, so a rule can be followed without a database. Changes to the database go through
 * D1.
 */
#include "documents/sales/contract/ContractRules.h"

#include "core/data/DocTotals.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/common/SalesText.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <algorithm>

namespace sales::contract {

// The own firm and its period are joined with INNER JOIN, so a contract lacking either is not
// listed, while a missing counterparty, user, project, template or order only leaves its columns
// null.
QString ListSql(const QStringList& paramNames)
{
    // A FILTER_ parameter of -1 switches its condition off. With another value the column must
    // equal the bound one, so a contract with a null in that column drops out.
    const QString rest =
        SalesContextCondition(paramNames, QStringLiteral("D"), QStringLiteral("DOG"), QStringLiteral("D_")) +
        QStringLiteral(" AND ((D.D_TYPE=:D_TYPE) OR (:FILTER_FD_TYPE=-1)) AND ((D.D_STATE=:D_STATE) OR "
                       "(:FILTER_FD_STATE=-1)) AND ((D.D_MASTER_USER=:D_MASTER_USER) OR (:FILTER_FD_MASTER_USER=-1)) "
                       "AND D.D_IS_TEMPLATE=0 AND D.D_IS_DELETED=0 AND D.D_IS_OFFER=0");
    return QStringLiteral(
               "SELECT D.*, F.*, PK.*, Z.*, MF.*, PD.*, U.U_SNAME, SH.SH_NAME, "
               "TP1.TP_SNAME AS D_TYPETP_SNAME, TP2.TP_SNAME AS D_STATETP_SNAME, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'SCHET')) AS D_SCHET_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'ACT')) AS D_ACT_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'RASHOD')) AS D_RASHOD_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'NALOG')) AS D_NALOG_N, "
               "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'VYPISKA')) AS D_VYPISKA_N, "
               "(SELECT COUNT(*) FROM SVC_ALARM SA WHERE SA.SVCA_MASTER_TABLE='DOG' AND SA.SVCA_MASTER_ID=D.D_KEY_ID) "
               "AS D_SVC_ALARM_N "
               "FROM DOG D "
               "LEFT JOIN FIRM_VIEW F ON F.F_KEY_ID=D.D_F_ID "
               "INNER JOIN MY_FIRM MF ON MF.M_KEY_ID=D.D_MF_ID "
               "INNER JOIN PERIOD PD ON PD.PD_KEY_ID=MF.M_PERIOD_ID "
               "LEFT JOIN USERS U ON U.U_KEY_ID=D.D_MASTER_USER "
               // One project and one composite order per contract, so a contract shows once.
               "LEFT JOIN PROEKT PK ON PK.PK_KEY_ID=(SELECT FIRST 1 TS.TS_MASTER_ID FROM TBL_SLAVE TS "
               "WHERE TS.TS_SLAVE_TABLE='DOG' AND TS.TS_SLAVE_ID=D.D_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' "
               "AND D.D_IS_DELETED=0 ORDER BY TS.TS_KEY_ID) "
               "LEFT JOIN TYPES TP1 ON TP1.TP_KEY_ID=D.D_TYPE "
               "LEFT JOIN TYPES TP2 ON TP2.TP_KEY_ID=D.D_STATE "
               "LEFT JOIN SHABLON SH ON SH.SH_KEY_ID=D.D_SHABLON_ID "
               "LEFT JOIN ZAKAZ Z ON Z.Z_KEY_ID=(SELECT FIRST 1 ZZ.Z_KEY_ID FROM DOC_TOVAR TT JOIN ZAKAZ ZZ ON "
               "ZZ.Z_MASTER_TABLE='DOC_TOVAR' AND ZZ.Z_MASTER_ID=TT.TT_KEY_ID WHERE TT.TT_DOC_TABLE='DOG' AND "
               "TT.TT_DOC_ID=D.D_KEY_ID AND TT.TT_IS_ZAKAZ=-1 ORDER BY TT.TT_KEY_ID, ZZ.Z_KEY_ID) "
               "WHERE ") +
           SalesOneOrRest(paramNames, QStringLiteral("D"), QStringLiteral("D_"), rest) +
           QStringLiteral(" ORDER BY D.D_DDATE DESC, D.D_KEY_ID DESC");
}

// Counts contracts beside each type, leaving out templates, deleted ones and offers just as the
// list does; a change to those conditions has to be made in both. The type whose TP_VALUE_INTEGER
// is -1 counts the contracts of all types. The list's filters by state and by responsible user are
// not applied here, so a count can be higher than the number of rows listed.
QString TypeTreeSql(const QStringList& paramNames)
{
    return QStringLiteral("SELECT TP.*, (SELECT COUNT(*) FROM DOG S WHERE ") +
           SalesContextCondition(paramNames, QStringLiteral("S"), QStringLiteral("DOG"), QStringLiteral("D_")) +
           QStringLiteral(" AND ((S.D_TYPE=TP.TP_KEY_ID) OR (TP.TP_VALUE_INTEGER=-1)) AND S.D_IS_TEMPLATE=0 AND "
                          "S.D_IS_DELETED=0 AND S.D_IS_OFFER=0) AS TP_DOG_TYPE_N FROM TYPES TP WHERE "
                          "(TP.TP_CATEGORY=:TP_CATEGORY) AND (TP.TP_PERIOD_ID=:TP_PERIOD_ID) ORDER BY TP_SNAME COLLATE WIN1251_UA, "
                          "TP_KEY_ID");
}

// Returns a row for each goods line, with the contract's own columns repeated in each. The outer
// joins keep a contract without lines printable: it gives one row whose goods columns are null.
QString PrintSql()
{
    return QStringLiteral(
        "SELECT D.*, DT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.* FROM DOG D "
        "LEFT JOIN FIRM_VIEW F ON (D.D_F_ID=F.F_KEY_ID) "
        "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.D_MF_ID) "
        "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=D.D_MF_ACC_ID) "
        "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
        "LEFT JOIN DOC_TOVAR DT ON ((DT.TT_DOC_ID=D.D_KEY_ID) AND (DT.TT_DOC_TABLE='DOG')) "
        "LEFT JOIN ZAKAZ Z ON ((Z.Z_MASTER_ID=DT.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR')) "
        "LEFT JOIN SHABLON SH ON (D.D_SHABLON_ID=SH.SH_KEY_ID) "
        "WHERE D_KEY_ID=:D_KEY_ID ORDER BY DT.TT_SNAME COLLATE WIN1251_UA");
}

// DT only leads from the contract to its orders and is not selected; ZT supplies the TT_ columns
// instead. The tests for Z_TOVAR1_IS_PRINT to Z_TOVAR5_IS_PRINT stand in the join and not in
// WHERE, so an order with no list marked for printing still gives a row, with null goods.
QString OrderPrintSql()
{
    // The order's printed goods lists in place of the contract's lines, its template in
    // place of the contract's.
    return QStringLiteral(
        "SELECT D.*, ZT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.* FROM DOG D "
        "LEFT JOIN FIRM_VIEW F ON (D.D_F_ID=F.F_KEY_ID) "
        "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.D_MF_ID) "
        "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=D.D_MF_ACC_ID) "
        "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
        "LEFT JOIN DOC_TOVAR DT ON ((DT.TT_DOC_ID=D.D_KEY_ID) AND (DT.TT_DOC_TABLE='DOG')) "
        "LEFT JOIN ZAKAZ Z ON ((Z.Z_MASTER_ID=DT.TT_KEY_ID) AND (Z.Z_MASTER_TABLE='DOC_TOVAR')) "
        "LEFT JOIN DOC_TOVAR ZT ON ((ZT.TT_DOC_ID=Z.Z_KEY_ID) AND ("
        "(ZT.TT_DOC_TABLE='ZAKAZ1' AND Z.Z_TOVAR1_IS_PRINT=-1) OR (ZT.TT_DOC_TABLE='ZAKAZ2' AND Z.Z_TOVAR2_IS_PRINT=-1) OR "
        "(ZT.TT_DOC_TABLE='ZAKAZ3' AND Z.Z_TOVAR3_IS_PRINT=-1) OR (ZT.TT_DOC_TABLE='ZAKAZ4' AND Z.Z_TOVAR4_IS_PRINT=-1) OR "
        "(ZT.TT_DOC_TABLE='ZAKAZ5' AND Z.Z_TOVAR5_IS_PRINT=-1))) "
        "LEFT JOIN SHABLON SH ON (Z.Z_SHABLON_ID=SH.SH_KEY_ID) "
        "WHERE D_KEY_ID=:D_KEY_ID ORDER BY ZT.TT_SNAME COLLATE WIN1251_UA");
}

// Gives one row for each linked statement entry, oldest first, and a single row with null SLV
// columns when the contract has none. The table name is tested inside the join to TBL_SLAVE; moved
// to WHERE, it would drop contracts without payments.
QString StatementsPrintSql()
{
    return QStringLiteral(
        "SELECT D.*, F.*, MF.*, MFB.*, PD.*, SH.*, SLV.* FROM DOG D "
        "LEFT JOIN FIRM_VIEW F ON (D.D_F_ID=F.F_KEY_ID) "
        "LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=D.D_MF_ID) "
        "LEFT JOIN MY_FIRM_BANK MFB ON (MFB.MFB_KEY_ID=D.D_MF_ACC_ID) "
        "LEFT JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID) "
        "LEFT JOIN SHABLON SH ON (D.D_SHABLON_ID=SH.SH_KEY_ID) "
        "LEFT JOIN TBL_SLAVE TS ON ((TS.TS_MASTER_TABLE='DOG') AND (TS.TS_MASTER_ID=D.D_KEY_ID) AND "
        "(TS.TS_SLAVE_TABLE='VYPISKA')) "
        "LEFT JOIN VYPISKA SLV ON (SLV.V_KEY_ID=TS.TS_SLAVE_ID) "
        "WHERE D_KEY_ID=:D_KEY_ID ORDER BY SLV.V_DDATE, SLV.V_KEY_ID");
}

// Finds stands linked to the project or belonging to the counterparty. Both are tested in one
// WHERE, so a stand that meets both conditions is listed once.
QString StandsSql()
{
    return QStringLiteral("SELECT SC.SC_KEY_ID, SC.SC_SNAME FROM STAND SC WHERE SC.SC_IS_DELETED=0 AND "
                          "((SC.SC_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('PROEKT', :PK_KEY_ID, 'STAND'))) OR "
                          "(SC.SC_F_ID=:F_KEY_ID)) ORDER BY SC.SC_SNAME COLLATE WIN1251_UA, SC.SC_KEY_ID DESC");
}

PaymentPrecision PaymentPrecisionOf(const core::SettingsList& settings)
{
    PaymentPrecision p;
    p.gross = SettingWholeNumber(settings, QStringLiteral("Настройки: док - точність \"Всього +\""), 2);
    p.net = SettingWholeNumber(settings, QStringLiteral("Настройки: док - точність \"Всього -\""), 4);
    p.vat = SettingWholeNumber(settings, QStringLiteral("Настройки: док - точність \"ПДВ\""), 2);
    p.nr = SettingWholeNumber(settings, QStringLiteral("Настройки: док - точність \"ПзР\""), 2);
    return p;
}

namespace {
// A payment and its parts: the VAT and profit tax of the payment's share of the document,
// the net part what remains of the payment.
PaymentPart contractPart(double sum, double vat, double nr, const PaymentPrecision& p)
{
    // The net part is taken from the rounded sum and taxes, not from the raw ones, so the printed
    // parts add up to the payment as long as net keeps at least as many digits as the others. For
    // 100 with VAT of 16.666 at two digits: 100 - 16.67 = 83.33.
    PaymentPart part;
    part.sum = core::RoundToDigits(sum, p.gross);
    part.vat = core::RoundToDigits(vat, p.vat);
    part.nr = core::RoundToDigits(nr, p.nr);
    part.net = core::RoundToDigits(part.sum - part.vat - part.nr, p.net);
    return part;
}
} // namespace

// Splits a document into two payments with their taxes. For a total of 1200, a first payment of
// 300 and VAT of 200, the share is 0.25: the first gets VAT 50 and net 250, the second 900 with
// VAT 150 and net 750.
PaymentPlan CalcPaymentSums(double total, double sum1, double docVat, double docNr, const PaymentPrecision& precision)
{
    // A document whose lines carry different VAT rates (or none) has no one rate to split a
    // payment by: each payment bears its share of the document's own taxes.
    const double sum1Rounded = core::RoundToDigits(sum1, precision.gross);
    // A zero total has no share to divide by; both payments then carry no taxes.
    const double share = total != 0 ? sum1Rounded / total : 0.0;
    PaymentPlan plan;
    plan.first = contractPart(sum1, share * docVat, share * docNr, precision);
    // The second payment takes the rest, so the two add up to the document's taxes.
    plan.second = contractPart(total - sum1, total != 0 ? docVat - plan.first.vat : 0.0,
                               total != 0 ? docNr - plan.first.nr : 0.0, precision);
    return plan;
}

// Keeps the first payment in step with a changed total. A payment that covered the whole old total
// follows the new one: 500 of 500 becomes 700 when the total does. A separate prepayment of 200
// stays 200.
double FirstPaymentAfterTotal(const QVariant& sum1, double oldTotal, double total)
{
    // No first payment entered counts as payment of the whole sum at once.
    if (sum1.isNull()) return total;
    bool ok = false;
    const double first = sum1.toDouble(&ok);
    // Money is compared within half a hundredth, since doubles that show the same sum may differ
    // in their last bits.
    if (!ok || qAbs(first - oldTotal) < 0.005) return total;
    return first;
}

// sum1 is set only on success; a refused percentage leaves the caller's payment as it was. Both 0
// and 100 are accepted.
bool PrepaymentFromPercent(double total, const QString& text, double& sum1)
{
    int percent = 0;
    // A text that is no number is refused as one out of the range: no prepayment is made of it.
    if (!ReadWholeNumber(text, percent) || percent < 0 || percent > 100) {
        core::messageDlg(QStringLiteral("Невірне число (повинно бути в діапазоні [0-100]) !"), core::MsgKind::Error,
                         core::mbOK);
        return false;
    }
    // Not rounded here: 33 percent of 999.99 gives 329.9967, and CalcPaymentSums brings it to the
    // gross precision.
    sum1 = total * percent / 100;
    return true;
}

// Averages the two rates by the sums they apply to. A debt of 300 at 9 and 100 paid at 8 give
// (2700 + 800) / 400 = 8.75.
double WeightedRate(double rate, double oldRate, double debt, double paid)
{
    // Nothing owed and nothing paid leaves no weights to divide by, so the old rate stands.
    if (debt + paid == 0) return oldRate;
    return (rate * debt + oldRate * paid) / (debt + paid);
}

// rate serves as the proposal on entry and receives the confirmed rate. On cancel it keeps its
// value and the old rate is returned, so the caller sees no correction.
double CorrectRateForDebt(double& rate, double oldRate, double debt, double paid)
{
    QString text = platform::DecimalText(rate, 4, 4);
    for (;;) {
        if (!core::queryDlg(QStringLiteral("Перерахунок суми боргу"), QStringLiteral("Введіть курс для оплати боргу"),
                            text))
            return oldRate;
        double entered = 0;
        // Accepts rates above 0 and up to 100 inclusive; anything else is asked for again.
        if (ReadNumber(text, entered) && entered > 0 && entered <= 100) {
            rate = entered;
            break;
        }
        // Asked again rather than correcting with a rate the user did not give.
        core::messageDlg(QStringLiteral("Невірне число!"), core::MsgKind::Error, core::mbOK);
    }
    return WeightedRate(rate, oldRate, debt, paid);
}

// Compares today's rate with the highest of the contract's three. For 8, 8.5 and 0 the contract
// rate is 8.5; today's 9.7 is 1.2 higher, so with an allowed change of 1 the result is exceeded
// and carries 9.7.
RateCheck CheckRate(double kurs, double kurs1, double kurs2, double todayRate, double allowedChange)
{
    RateCheck r;
    // Rates that are not positive count as not set. The main one is then replaced by 1, so the
    // maximum is never 0.
    r.contractRate = std::max({kurs > 0 ? kurs : 1.0, kurs1 > 0 ? kurs1 : 0.0, kurs2 > 0 ? kurs2 : 0.0});
    r.rate = r.contractRate;
    // Today's rate of exactly 0 or 1 is not compared, and the contract's rate is kept.
    if (todayRate == 0 || todayRate == 1) return r;
    // Only a rise counts; a tenth of a thousandth of tolerance keeps 8.0 → 9.0 within a change of 1.
    if (todayRate - r.contractRate <= allowedChange + 1e-9) return r;
    r.exceeded = true;
    r.rate = todayRate;
    return r;
}

namespace {
// The fields start at 0, so a contract that is not found reads as one without firm, account, rates
// or debt.
struct ContractRow {
    int myFirm = 0;
    int account = 0;
    double kurs = 0;
    double kurs1 = 0;
    double kurs2 = 0;
    double debt = 0;
    double debtKurs = 0;
};
ContractRow readContractRow(int key)
{
    ContractRow c;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT D_MF_ID, D_MF_ACC_ID, D_KURS, D_KURS1, D_KURS2, D_TOTAL_DEBT, D_TOTAL_DEBT_KURS "
                             "FROM DOG WHERE D_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (q->isEmpty()) return c;
    // Fields are read by position; the order of columns in the SELECT above must match these
    // indexes.
    c.myFirm = q->field(0).asInteger();
    c.account = q->field(1).asInteger();
    c.kurs = q->field(2).asFloat();
    c.kurs1 = q->field(3).asFloat();
    c.kurs2 = q->field(4).asFloat();
    c.debt = q->field(5).asFloat();
    c.debtKurs = q->field(6).asFloat();
    return c;
}

// The rate of the own firm's goods currency to the account's currency today.
double contractTodayRate(const ContractRow& c, const core::SettingsList& settings)
{
    QString goods = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {c.myFirm},
                                    QStringLiteral("M_TOVAR_CURRENCY"), false)
                        .trimmed();
    QString account = D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")}, {c.account},
                                      QStringLiteral("MFB_CURRENCY"), false)
                          .trimmed();
    // Either currency stands in for the other when that one is missing, so the rate is then asked
    // for one currency against itself. If both are missing, both stay empty.
    if (account.isEmpty()) account = goods;
    if (goods.isEmpty()) goods = account;
    return TD2::GetCurrencyRate(goods, account, QDate::currentDate(), settings);
}

QString contractRateText(double v) { return platform::DecimalText(v, 2, 2, u','); }
} // namespace

// True means the caller may go on with the value in rate; false means the user cancelled or has to
// correct the contract first. rate is assigned in either case, so the result must be tested before
// it is used.
bool CheckRateDelta(int key, bool silent, const core::SettingsList& settings, double& rate)
{
    // Runs before any question, so the forecast is renewed even if the user cancels. It changes
    // only D_TOTAL_DEBT_PROGNOSIS, which the row read next does not include.
    UpdateDebtPrognosis(key, true, settings);
    const ContractRow c = readContractRow(key);
    const double today = contractTodayRate(c, settings);
    const QString allowedName = QStringLiteral("Рахунок: дог допустима дельта курсу");
    double allowed = 1;
    const QString allowedText = settings.contains(allowedName) ? settings.value(allowedName) : QStringLiteral("1");
    if (!ReadNumber(allowedText, allowed)) {
        allowed = 1;
        core::messageDlg(QStringLiteral("Настройка \"") + allowedName + QStringLiteral("\" має невірне значення \"") +
                             allowedText + QStringLiteral("\". Взято 1. Виправте настройку в настройках періоду."),
                         core::MsgKind::Warning, core::mbOK);
    }
    const RateCheck check = CheckRate(c.kurs, c.kurs1, c.kurs2, today, allowed);
    rate = check.rate;
    // A silent call is not asked to confirm: when the rise is too large, rate already holds
    // today's rate and the result is true.
    if (!check.exceeded || silent) return true;
    const QString first = QStringLiteral("Поточний курс змінився на '") + contractRateText(today - check.contractRate) +
                          QStringLiteral("' що перевищує допустиму зміну курсу '") + allowedText.trimmed() +
                          QStringLiteral("', задану в настройках для даного періоду.");
    // An empty setting or "0" forbids choosing a rate here, and the user is sent to correct the
    // contract; any other value leads to the question below.
    const QString method = settings.value(QStringLiteral("Рахунок: дог метод визначення курсу")).trimmed();
    if (method.isEmpty() || method == QLatin1String("0")) {
        core::messageDlg(first + QStringLiteral("\nПотрібно скорегувати курс договору за сьогоднішнім курсом, або "
                                                "змінити настройки договорів."),
                         core::MsgKind::Warning, core::mbOK);
        return false;
    }
    QString text = contractRateText(today);
    for (;;) {
        if (!core::queryDlg(QStringLiteral("Курс рахунку"), first + QStringLiteral("\nПідтвердіть вибір поточного курсу."),
                            text))
            return false;
        double chosen = 0;
        // The confirmed rate need only be positive. It is not measured against the allowed change
        // again, as the user has just been told of it.
        if (ReadNumber(text, chosen) && chosen > 0) {
            rate = chosen;
            return true;
        }
        core::messageDlg(QStringLiteral("Невірне число!"), core::MsgKind::Error, core::mbOK);
    }
}

// Reprices the debt from the contract's rate to the payment rate: 1000 at a contract rate of 8 and
// a payment rate of 9 gives 1125.00. A contract rate that is not positive counts as 1, which also
// avoids dividing by zero.
double DebtPrognosis(double debt, double debtKurs, double payRate, double kurs)
{
    return core::RoundToDigits((debt + debtKurs) * payRate / (kurs > 0 ? kurs : 1.0), 2);
}

// Pass ownTransaction as false when already inside a write, so that the forecast is saved together
// with the caller's other changes; true wraps the update in RunWrite. The row and the payment rate
// are read beforehand in both cases.
void UpdateDebtPrognosis(int key, bool ownTransaction, const core::SettingsList& settings)
{
    const ContractRow c = readContractRow(key);
    double payRate = 0;
    QString description;
    TD2::ContractRateForPayment(key, c.myFirm, c.account, QDate::currentDate(), payRate, description, settings);
    const double prognosis = DebtPrognosis(c.debt, c.debtKurs, payRate, c.kurs);
    const auto write = [&] {
        auto q = D1->NewWriteQuery();
        q->setSql(QStringLiteral("UPDATE DOG SET D_TOTAL_DEBT_PROGNOSIS=:P WHERE D_KEY_ID=:K"));
        q->setParam(QStringLiteral("P"), prognosis);
        q->setParam(QStringLiteral("K"), key);
        q->exec();
    };
    if (ownTransaction) D1->RunWrite(write);
    else write();
}

// Moves a project to the type, state and priority named in the settings of the given area. A key
// of 0 or less means no project and does nothing.
void SetProjectState(int projectKey, const QString& area, const core::SettingsList& settings)
{
    if (projectKey <= 0) return;
    QStringList fields;
    QVariantList values;
    const auto take = [&](const char* suffix, const char* column) {
        const int v = SettingWholeNumber(settings, area + QString::fromUtf8(suffix), 0);
        // A setting of 0 leaves its column out of the update, so the project keeps the value it
        // has.
        if (v == 0) return;
        // Both lists grow together, because UpdateRecord receives them as columns and their
        // matching values.
        fields << QString::fromLatin1(column);
        values << v;
    };
    take(": тип проекту", "PK_TYPE");
    take(": стан проекту", "PK_STATE");
    take(": пріоритет проекту", "PK_PRIORITY");
    if (fields.isEmpty()) return;
    D1->UpdateRecord(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID")}, {projectKey}, fields, values, false, false);
}

void SetFormaActive(const QString& keys)
{
    // Must come first: the keys are put into the SQL text below as they are, not bound as
    // parameters.
    RequireKeyList(keys);
    D1->RunWrite([&] {
        auto rows = D1->NewWriteQuery();
        rows->setSql(QStringLiteral("SELECT D_KEY_ID, D_ACTIVE FROM DOG WHERE D_KEY_ID IN (") + keys +
                     QStringLiteral(")"));
        rows->open();
        // The rows are collected and the cursor closed before the first procedure call, so
        // DOC_FORMA_ACTIVE does not run while DOG is still being read.
        QList<QPair<int, int>> contracts;
        for (; !rows->eof(); rows->next()) contracts << qMakePair(rows->field(0).asInteger(), rows->field(1).asInteger());
        rows->close();
        auto q = D1->NewWriteQuery();
        for (const auto& c : std::as_const(contracts)) {
            q->close();
            // Passes each contract the D_ACTIVE value it already has; no new state is chosen here.
            // All calls share one RunWrite with the read.
            q->setSql(QStringLiteral("execute procedure DOC_FORMA_ACTIVE(:FDocName,:FActive,:FId)"));
            q->setParam(QStringLiteral("FDocName"), QStringLiteral("DOG"));
            q->setParam(QStringLiteral("FActive"), c.second);
            q->setParam(QStringLiteral("FId"), c.first);
            q->exec();
        }
    });
}

} // namespace sales::contract
