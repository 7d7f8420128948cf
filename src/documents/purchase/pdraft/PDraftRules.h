#pragma once
// The rules of a payment order that need no window: its tax line, the purpose cut into
// the printed lines (and what of it the lines cannot hold), the budget-payment mark, the
// reference its payment carries, and the statements of the batch print.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace purchase::pdraft {

// The settings the rules read, with the defaults of a new database.
struct PurposeSettings {
    bool wrap80 = true;                              // "ПД: переносити текст в призначенні" "-1"
    QString vatPrefix = QStringLiteral("ПДВ=");      // "ПД: префікс до ПДВ при наявності"
    QString noVatText = QStringLiteral("Без ПДВ");   // "ПД: префікс до ПДВ при відсутності"
    QString budgetSymbols = QStringLiteral("*-+");   // "ПД: бюджетні символи"
};

// VAT applies for the rates "+", "01" and "02".
bool VatApplies(const QString& vatRate);
// "ПДВ=200.00. ", "Без ПДВ. ПзР=5.00", …; empty for a budget payment.
QString TaxLine(const QString& vatRate, double vat, double nr, bool budget, const PurposeSettings& s);

// The purpose as the four lines of 80 characters (P_USAGE1-4) and the printed text
// (P_USAGE_PRINT: the purpose whole, with the tax line when it is added, up to its 500
// characters), which the delivered print templates print.
struct PurposeLines {
    QString lines[4];
    QString print;
    // What the four lines do not hold (empty when they hold it all); printed all the same.
    QString lost;
    // What the printed text does not hold: not printed at all (empty when all is).
    QString unprinted;
};
PurposeLines SplitPurpose(const QString& purpose, bool appendTax, const QString& taxLine, const PurposeSettings& s);
// What the editor says under the purpose: what is not printed, or that it is printed whole
// while the four lines do not hold it; empty when the lines hold it all.
QString PurposeNote(const PurposeLines& p);

// A purpose of at least two characters whose first is one of the budget symbols.
bool IsBudgetPurpose(const QString& purpose, const PurposeSettings& s);

// Why a payment order's sum cannot be paid: it must be above zero. Empty for a sum that can.
QString AmountRefusal(const QVariant& total);

// The reference a payment made from an order carries: its number, ", " and the short date.
QString PaymentRef(const QString& number, const QDate& date);

// The batch print's statements. choice: 0 all unflagged of the own firm, 1 the selected
// keys, 2 of a date interval; withAccount: restricted to :P_MF_ACC_ID.
QString BatchSql(bool print, int choice, const QString& selectedKeys, bool withAccount);
// The batch read for the keys (%1), ordered by orderBy (date and key when empty). Besides
// the columns it reads, it joins what the list shows, so that any column the list is
// sorted by can order it.
QString BatchReadSql(const QString& orderBy);
// The list's sort ("P_DDATE DESC,3 ,…": names or positions in the list's select list, as
// the list panel gives them) as the batch read's ORDER BY: a position becomes its column of
// listFields, and the list's computed columns become what they are computed from.
QString BatchOrderBy(const QString& listSort, const QStringList& listFields);

} // namespace purchase::pdraft
