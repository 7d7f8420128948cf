#pragma once
// The contract's rules without a window: its list, type tree and print statements, the two
// payments and their parts, the prepayment in percent, the rate correction for the debt,
// the check of the rate change since the contract when a document is made from it, the
// forecast of the debt at today's rate, the project's state, and the activity of the
// "Форма" documents under a contract.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace core { class SettingsList; }

namespace sales::contract {

// The list for the query parameters a list is opened with (M_KEY_ID or M_PERIOD_ID with
// D_DDATE, F_KEY_ID, PK_KEY_ID, D_KEY_ID), with the type, state and responsible-user
// filters (:D_TYPE, :D_STATE, :D_MASTER_USER switched by :FILTER_FD_TYPE, :FILTER_FD_STATE,
// :FILTER_FD_MASTER_USER); no templates, deleted rows or contracts of offers; newest first.
QString ListSql(const QStringList& paramNames);
QString TypeTreeSql(const QStringList& paramNames);
// One row per goods line of :D_KEY_ID with everything a template prints.
QString PrintSql();
// The same over the goods lists of the composite orders printed with the contract's order.
QString OrderPrintSql();
// The contract with every bank statement entry made from it (SLV.*).
QString StatementsPrintSql();
// The stands of the contract's project (:PK_KEY_ID) or counterparty (:F_KEY_ID).
QString StandsSql();

// One payment and its parts.
struct PaymentPart {
    double sum = 0;
    double net = 0;
    double vat = 0;
    double nr = 0;
};
struct PaymentPlan {
    PaymentPart first;
    PaymentPart second;
};
// Decimal places of a payment with taxes, of its net part, its VAT and its profit tax.
struct PaymentPrecision {
    int gross = 2;
    int net = 4;
    int vat = 2;
    int nr = 2;
};
// The four "Настройки: док - точність ..." settings (an unreadable one is told and its
// default taken).
PaymentPrecision PaymentPrecisionOf(const core::SettingsList& settings);
// The second payment is the full sum less the first (before rounding); each payment is
// rounded and bears its share of the document's VAT and profit tax (docVat, docNr): the
// first payment ÷ total × the tax, the second the rest; its net part is the payment less
// both.
PaymentPlan CalcPaymentSums(double total, double sum1, double docVat, double docNr, const PaymentPrecision& precision);
// The first payment once the full sum went from oldTotal to total: while it is empty or
// carries the whole former sum (nobody split it), it carries the whole new sum; a payment
// the user split off stays as he made it.
double FirstPaymentAfterTotal(const QVariant& sum1, double oldTotal, double total);

// The prepayment for a percent typed as text; false (the range message shown) for a text
// that is no whole number or a number outside 0..100.
bool PrepaymentFromPercent(double total, const QString& text, double& sum1);

// The rate of a contract after the debt is taken at rate and the paid part keeps the old
// one; the old rate when there is neither debt nor payment.
double WeightedRate(double rate, double oldRate, double debt, double paid);
// Asks the rate for the debt (the proposed rate offered) until a number above 0 and at most
// 100 is given; the weighted rate, and in rate the rate the question ended with. Cancel
// returns the old rate and leaves rate as it was.
double CorrectRateForDebt(double& rate, double oldRate, double debt, double paid);

// The rate check of a new document made from a contract: the contract's rate is the
// largest of its rate and the two rates of its last correction; only a rise of today's rate
// above it by more than the allowed change counts. Today's rate 0 or 1 (one currency) never
// counts. The rate handed on is the contract's when the change is allowed, else today's.
struct RateCheck {
    bool exceeded = false;
    double contractRate = 0;
    double rate = 0;
};
RateCheck CheckRate(double kurs, double kurs1, double kurs2, double todayRate, double allowedChange);
// The whole check for contract key: its forecast updated, today's rate read, and unless
// silent the question or the warning of the settings. False when the document is not to
// be made (the warning, or the question cancelled); rate is the rate handed on.
bool CheckRateDelta(int key, bool silent, const core::SettingsList& settings, double& rate);

// The debt at today's payment rate: (debt + the rate part of the debt) × payRate / kurs.
double DebtPrognosis(double debt, double debtKurs, double payRate, double kurs);
// Recomputes D_TOTAL_DEBT_PROGNOSIS of one contract (ownTransaction: in a write of its own).
void UpdateDebtPrognosis(int key, bool ownTransaction, const core::SettingsList& settings);

// Inside the running write: the project's type, state and priority from the settings
// "<area>: тип проекту", ": стан проекту", ": пріоритет проекту"; 0 changes nothing.
void SetProjectState(int projectKey, const QString& area, const core::SettingsList& settings);
// For every contract of keys, the "Форма" documents under it take its active flag, in one
// write transaction.
void SetFormaActive(const QString& keys);

} // namespace sales::contract
