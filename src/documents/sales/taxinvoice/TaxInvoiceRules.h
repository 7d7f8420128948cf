#pragma once
// The tax invoice's rules without a window: the list and print statements, the register
// row numbers of a month (read for the editor, and taken under a lock inside the write so
// two users never get the same one), the number a tax invoice must have, the articles
// exempting goods from VAT, the adjustment's correction sums, and the renumbering of
// register rows.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

class TD1;
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace sales::taxinvoice {

// The list for the query parameters a list is opened with (M_KEY_ID with N_DDATE, F_KEY_ID,
// PK_KEY_ID, D_KEY_ID, S_KEY_ID, N_KEY_ID); tax invoices and adjustments, newest first.
QString ListSql(const QStringList& paramNames);
// One row per goods line of :N_KEY_ID with everything a template prints; a tax invoice
// dated up to 1 January 2011 prints neither transport-cost nor packaging lines, a later
// one no packaging lines.
QString PrintSql(const QDate& date);
// The computed columns a tax-invoice template places each goods line with: the form has a
// column per VAT rate (the base rate, 0 % on supplies in Ukraine, 0 % on export, exempt),
// and a line's net amount stands only in the column of its rate, which is the line's own
// when it carries its own taxes and else the document's. Per line (null in the columns of
// other rates): F1F base, F2F 0 % Ukraine, F3F 0 % export, F4F exempt, F5F either 0 %.
// Per document, the sums of those columns over the printed lines: F11F to F15F; F16F the
// base column with VAT and advertising tax added (section IV). header is the alias of the
// document table whose columns begin with prefix ("N", "N_"), lines the alias of its goods
// lines, table the goods lines' TT_DOC_TABLE, keptLines the condition a goods line of alias
// X must meet to be printed (empty: all).
QString RateColumnsSql(const QString& header, const QString& prefix, const QString& lines, const QString& table,
                       const QString& keptLines);
// The table and template kind a row prints under.
QString PrintTable(bool adjustment);

// The numbering scope of register rows: "MY_FIRM:<key>" for method 0, "JUR_FIRM:<key>" for
// method 1 (the own firm's legal entity); empty for other methods and for an own firm
// without a legal entity, where every row number is 1.
QString RowScope(int method, int myFirm, int jurFirm);
// The highest register row number of the month of date in the scope of the method, leaving
// out the row ownKey, deleted rows and templates; 0 when there is none. q runs it (on the
// read or the write transaction); database errors are raised.
int MaxRowNumber(db::Query& q, int method, int myFirm, int jurFirm, const QDate& date, int ownKey);
// Whether another live row of the month in the method's scope has row number row.
bool RowNumberTaken(db::Query& q, int method, int myFirm, int jurFirm, const QDate& date, int row, int ownKey);
// Inside the session's running write: the scope's register of the month is locked until the
// write ends; a lock another writer holds is waited for and taken again when it goes, up to
// the write's lock time-out.
void LockRowScope(TD1& session, const QString& scope, const QDate& date);

// A tax invoice's number: a whole number other than 0.
bool IsTaxInvoiceNumber(const QString& number);

// The articles exempting goods from VAT named by the goods lines that carry their own VAT
// "-": codes and long names, each sorted and without repeats.
struct ExemptArticles {
    QStringList codes;
    QStringList names;
};
ExemptArticles GatherExemptArticles(data::MemDataSet& goods);
// Whether every goods line is exempt from VAT: its own rate "-" when it carries its own
// taxes, else the document's rate documentRate. False without lines.
bool AllLinesExempt(data::MemDataSet& goods, const QString& documentRate);

// The VAT rate, given by its code and percent, as told where the tax invoice's forms have no
// column for it ("ставку ПДВ 7 %", "ставку ПДВ «X»", "ставку ПДВ без коду"); empty for the
// rates they have: VAT at 20 % ("+"; no percent counts as 20), 0 % ("01", "02"), exempt ("-").
QString RateWithoutFormColumn(const QString& code, const QVariant& percent);
// What of a tax invoice its forms have no column for, in the goods lines' order: "податкова
// має ставку ПДВ 7 %" for the document's own rate, when some line (or, without lines, the
// document) is taxed by it, and "товар у рядку 2 («Молоко») має ставку ПДВ 7 %" for a line
// with its own taxes. Empty when every line fits a column.
QStringList RatesWithoutFormColumn(const data::MemDataSet& goods, const QString& documentCode,
                                   const QVariant& documentPercent);
// The words after those reasons: "а у формі є колонки лише для ставок 20 %, 0 % і «Без ПДВ»".
QString FormColumnsText();

// The net sum a goods line of an adjustment contributes.
double CorrectionNet(double price, double number, double koregPrice, double koregNumber);

// The register rows of keys (a comma list) numbered from start in the order of their dates
// and creation, in one write transaction; any failure changes nothing (raised after the
// write-error message).
void RenumberRows(const QString& keys, int start);

} // namespace sales::taxinvoice
