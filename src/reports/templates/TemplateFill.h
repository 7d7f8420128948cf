#pragma once
// Filling a print template: the placeholders ("_СчетСумма_", "_ТоварКоличество3_",
// "_СуммаСловамиУкр(_СчетСумма_)_") of a Writer or Calc document are replaced with a
// document's data in four passes: the user's variables, the document's columns, the
// goods lines (a model row copied once per line) and the template functions. A value a
// pass has found stands in the document as a mark of its own until the last step writes
// every value as typed (office/FillValues.h): no later pass reads what a user typed.
#include "platform/db/dbfwd.h"
#include <QString>
#include <QStringList>
#include <limits>
#include <memory>

namespace core { class SettingsList; }
namespace office {
class TKExcel;
class TKWord;
}

namespace reports {

// Decimals of a floating-point column found from its value.
constexpr int kAutoDecimals = std::numeric_limits<int>::max();

// The decimals a value shows in its shortest form: at least 2, at most 15.
int FractionDigits(double value);

// The text of a column of the current row for a template: strings cut to the smaller of
// their size and limit with their line breaks and tabs replaced, integers ("0" for none),
// floating-point numbers with the given decimals (or kAutoDecimals), dates in the short
// date format, anything else unchanged. text is left alone when dataSet has no such column.
void FieldToTemplateText(const db::Query& dataSet, const QString& column, int limit, const QString& lineBreakText,
                         const QString& tabText, int decimals, QString& text);

// The placeholder occurs in the document text upper-cased once.
bool ContainsPlaceholder(const QString& upperText, const QString& placeholder);

// The user's variables of a document (VARVAL), then its own firm's, then its period's, so
// the first of several with one name is the document's own.
class TVarValReplace {
public:
    TVarValReplace(db::Database& database, db::Transaction& transaction);
    ~TVarValReplace();
    TVarValReplace(const TVarValReplace&) = delete;
    TVarValReplace& operator=(const TVarValReplace&) = delete;
    // True when it (re)opened the query; false when the same four values were asked with
    // the query still open (it then only goes back to the first row).
    bool Open(int periodKey, int firmKey, int masterKey, const QString& masterTable);
    db::Query& Query();

private:
    std::unique_ptr<db::Query> m_query;
    int m_period = 0, m_firm = 0, m_master = 0;
    QString m_table;
    bool m_opened = false;
};

// The four passes over a connected wrapper with the template open. dataSet is the
// document's master dataset (one row per goods line); log, settings and varVal may be
// absent (without varVal there is no first pass).
void FillWordTemplate(office::TKWord& word, db::Query& dataSet, QStringList* log, const core::SettingsList* settings,
                      TVarValReplace* varVal);
void FillExcelTemplate(office::TKExcel& excel, db::Query& dataSet, QStringList* log,
                       const core::SettingsList* settings, TVarValReplace* varVal);

// The model rows (tagged "_ТоварПолноеНазваниеNNN_", "_ТоварКоличествоNNN_" or
// "_ТоварНалоговаяКоррПричинаNNN_") become the rows numbered 2 to count in their place;
// true when a model row was found.
bool CopyGoodsRowsWord(office::TKWord& word, int count);
bool CopyGoodsRowsExcel(office::TKExcel& excel, int count);

} // namespace reports
