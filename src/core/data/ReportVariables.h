#pragma once
// Template variables: the names print templates, e-mail texts and stand labels use
// between underscores ("_СчетСумма_") for database columns. Three constant tables
// tell which column each name stands for: the report-variable dictionary (document
// and directory columns), the goods-row variables (columns of a goods line) and the
// template functions. The data is constant for the life of the program.
#include <QString>
#include <QStringList>
#include <span>

namespace core {

// Texts are UTF-8; an empty text is "".
struct ReportVariableRow {
    const char* column;    // FIELDS.FLD_OBJ_FLD
    const char* variable;  // FIELDS.FLD_ALIAS
    const char* caption;   // FIELDS.FLD_DES
    const char* notes;     // FIELDS.FLD_NOTES
    const char* table;     // the table the column belongs to
};

// A goods-row variable (column of DOC_TOVAR, variable, caption, notes) or a template
// function (identifier, template name with "(*)" for the argument, description, example).
struct VariableRow {
    const char* column;
    const char* variable;
    const char* caption;
    const char* notes;
};

constexpr int reportVariableCount = 606;
constexpr int goodsVariableCount = 62;
constexpr int templateFunctionCount = 10;

// Every row, in dictionary order.
// What a variable stands for, in words: its caption; without one, the table's caption and
// the column ("Рахунки: S_TOTAL_PAID"), or for a value a report computes (F1F …) that.
QString VariableDescription(const ReportVariableRow& row);
QString VariableDescription(const char* column, const char* caption);

std::span<const ReportVariableRow> reportVariableRows();
std::span<const VariableRow> goodsRowVariables();
std::span<const VariableRow> templateFunctions();

// A table list names tables exactly (case-sensitively); an empty list means every table.

// The names by which a report's template states what the report states of itself: the
// period it was run for ("ОтчетПериод") and its own firms with their codes
// ("ОтчетНашиФирмы"); report engine variables, and office placeholders between underscores.
QString ReportPeriodVariable();
QString ReportOwnFirmsVariable();

// Clears list and fills it as the report designer's variable tree: categories flush
// left, variables after one blank; a line already present is not added again.
void ListReportParams(const QStringList& tables, QStringList& list);
// Appends "_variable_" for every dictionary row of the tables and, when DOC_TOVAR is
// among them, "_variable1_" and "_variableNNN_" for every goods-row variable.
void ListTemplateVariables(const QStringList& tables, QStringList& list);
// The variable of the first row (dictionary, goods rows, then function identifiers)
// whose column is column, between underscores when quoted; "" when none.
QString VariableByColumn(const QString& column, bool quoted);
// The column of a variable, its enclosing underscores optional; a function's identifier
// when a template name contains the text; otherwise the text without its underscores.
QString ColumnByVariable(const QString& variable);
// The words a report heads a column of the database with: the field-caption dictionary's
// (TableDict.h), else the caption of the report-variable dictionary (of a goods-row
// variable without the words "в списку товарів документу" every one of them ends in), else,
// for a column of a table of the table dictionary (found by the table's prefix), the
// table's caption and the column's part: its role in the table ("Рахунки: номер") or what
// its name ends in ("Фірми: коротка назва"); the name itself when none of them knows it.
QString ColumnTitle(const QString& column);
// The text inside the enclosing underscores ("__" inside stands for one "_"); the text
// unchanged when it does not start with "_" or nothing is inside.
QString StripVariableQuotes(const QString& text);

} // namespace core
