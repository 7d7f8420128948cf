#include "reports/templates/TemplateFill.h"

#include "core/data/ReportVariables.h"
#include "core/data/Rounding.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/office/FillValues.h"
#include "platform/office/TKExcel.h"
#include "platform/office/TKWord.h"
#include "platform/text/DecimalText.h"
#include "reports/templates/ReportHeading.h"
#include "reports/templates/TemplateFunctions.h"
#include "reports/templates/TemplateText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace reports {

namespace {

// No text a user typed is cut: a column gives all it holds (its declared size is the most),
// and a cell or a paragraph of the office takes it whole.
constexpr int kNoTextLimit = std::numeric_limits<int>::max();

const char* const kVarValSql =
    "SELECT VV_SNAME,VV_VALUE  FROM VARVAL WHERE VV_MASTER_TABLE=:VV_MASTER_TABLE and VV_MASTER_ID=:VV_MASTER_ID\r\n"
    " union all \r\n"
    "SELECT VV_SNAME,VV_VALUE  FROM VARVAL WHERE VV_MASTER_TABLE='MY_FIRM' and VV_MASTER_ID=:M_KEY_ID\r\n"
    " union all \r\n"
    "SELECT VV_SNAME,VV_VALUE  FROM VARVAL WHERE VV_MASTER_TABLE='PERIOD' and VV_MASTER_ID=:PD_KEY_ID";

QString fillText(const char* utf8) { return QString::fromUtf8(utf8); }

QString quoted(const QString& name) { return QLatin1Char('_') + name + QLatin1Char('_'); }

int datasetRows(db::Query& dataSet)
{
    if (!dataSet.isOpen()) return 0;
    dataSet.fetchAll();
    return dataSet.fetchedCount();
}

// The variables whose placeholders, numbered "NNN", tag a model row.
const char* const kModelRowVariables[] = {"ТоварПолноеНазвание", "ТоварКоличество", "ТоварНалоговаяКоррПричина"};

// The three tags of a model row.
QStringList modelRowTags()
{
    QStringList tags;
    for (const char* v : kModelRowVariables) tags << quoted(QString::fromUtf8(v) + QStringLiteral("NNN"));
    return tags;
}

// The column of a goods-row variable; empty when it is none.
QString goodsColumnOf(const char* variable)
{
    for (const core::VariableRow& v : core::goodsRowVariables())
        if (qstrcmp(v.variable, variable) == 0) return QString::fromUtf8(v.column);
    return QString();
}

// The text the function's parentheses hold in the found occurrence: after the first
// "before", up to the first "after" behind it (letter case aside). Empty when either is
// missing.
bool functionArgument(const QString& found, const QString& before, const QString& after, QString& argument)
{
    const int start = found.indexOf(before, 0, Qt::CaseInsensitive);
    if (start < 0) return false;
    const int from = start + before.size();
    const int end = found.indexOf(after, from, Qt::CaseInsensitive);
    if (end < 0) return false;
    argument = found.mid(from, end - from);
    return true;
}

// The document and the engine's operations on it, for both kinds of template.
class FillTarget {
public:
    virtual ~FillTarget() = default;
    virtual QString text() = 0;
    virtual bool replace(const QString& placeholder, const QString& value) = 0;
    virtual bool copyModelRows(int count) = 0;
    // Selects the next occurrence of a function pattern ("*" any text); its text.
    virtual bool findFunction(const QString& pattern, QString& found) = 0;
    // Puts every value over its mark, as typed.
    virtual void writeValues(const office::FillValues& values) = 0;
    virtual void updateFields() {}
};

class WordTarget : public FillTarget {
public:
    explicit WordTarget(office::TKWord& w) : word(w) {}
    QString text() override
    {
        QString t;
        word.GetDocumentText(t);
        return t;
    }
    bool replace(const QString& placeholder, const QString& value) override
    {
        return word.ReplaceText(placeholder, value, false, false, false, true, true, false);
    }
    bool copyModelRows(int count) override { return CopyGoodsRowsWord(word, count); }
    bool findFunction(const QString& pattern, QString& found) override
    {
        if (!word.FindText(pattern, false, false, true, true)) return false;
        word.GetSelectionText(found);
        return true;
    }
    void writeValues(const office::FillValues& values) override { word.WriteFillValues(values); }
    void updateFields() override { word.UpdateFields(); }
    office::TKWord& word;
};

// The sheet's cells are read once and the placeholders found and replaced in that copy;
// only the copies of the goods rows go to the office as they are made, and the changed
// cells are written in the last step.
class ExcelTarget : public FillTarget {
public:
    explicit ExcelTarget(office::TKExcel& e) : excel(e)
    {
        excel.ReadFillCells(read);
        cells = read;
        reindex();
        sheetName = excel.SheetName();
    }
    // The cells, and the sheet's name: a name may hold placeholders too.
    QString text() override
    {
        QString t;
        for (int r = 1; r <= cells.rows; ++r) {
            for (int c = 1; c <= cells.columns; ++c) {
                if (c > 1) t += u'\t';
                t += cells.contents[cells.index(r, c)];
            }
            t += u'\n';
        }
        return t + sheetName + u'\n';
    }
    bool replace(const QString& placeholder, const QString& value) override
    {
        bool inName = false;
        if (sheetName.contains(placeholder, Qt::CaseInsensitive)) {
            sheetName.replace(placeholder, value, Qt::CaseInsensitive);
            sheetNamed = inName = true;
        }
        if (!replaceIn(1, cells.rows, placeholder, value)) return inName;
        done.push_back({0, placeholder, value});
        return true;
    }
    bool copyModelRows(int count) override
    {
        bool found = false;
        for (const QString& tag : modelRowTags()) {
            const int row = rowHolding(tag);
            if (row <= 0) continue;
            excel.CopyModelRow(row, count, read);
            // The rows below moved: so did the replacements made in them.
            const int moved = count >= 2 ? count - 2 : -1;
            for (Replacement& r : done)
                if (r.row >= row) r.row += moved;
            // The sheet as the office holds it now, with the replacements made so far.
            cells = read;
            reindex();
            for (const Replacement& r : done)
                replaceIn(r.row ? r.row : 1, r.row ? r.row : cells.rows, r.search, r.replacement);
            // The rows numbered 2 to count, the model row the last of them.
            for (int k = 0; k <= count - 2; ++k) {
                const QString number = QString::number(k + 2);
                replaceIn(row + k, row + k, QStringLiteral("NNN"), number);
                done.push_back({row + k, QStringLiteral("NNN"), number});
            }
            found = true;
        }
        return found;
    }
    bool findFunction(const QString& pattern, QString& found) override
    {
        QString expression;
        for (QChar c : pattern)
            expression += c == u'*' ? QStringLiteral(".+") : QRegularExpression::escape(QString(c));
        const QRegularExpression search(expression, QRegularExpression::CaseInsensitiveOption);
        for (const QString& content : std::as_const(cells.contents)) {
            if (!search.match(content).hasMatch()) continue;
            found = content;
            return true;
        }
        return false;
    }
    void writeValues(const office::FillValues& values) override
    {
        excel.WriteFillCells(cells, values);
        // The filled name, fitted as the spreadsheet programs take a sheet's name.
        if (sheetNamed) excel.SetSheetName(office::ResolveFillMarks(sheetName, values));
    }

private:
    // A replacement made: in one row, or (row 0) in the whole sheet.
    struct Replacement {
        int row;
        QString search, replacement;
    };

    // Every occurrence, letter case aside, as the office replaces; true when there was one.
    // A text holding a placeholder is looked for only in the cells that hold that
    // placeholder, so that a sheet of many goods rows is not read through once a line.
    bool replaceIn(int firstRow, int lastRow, const QString& search, const QString& replacement)
    {
        const int first = std::max(1, firstRow), last = std::min(cells.rows, lastRow);
        bool any = false;
        if (const QString key = placeholderOf(search); !key.isEmpty()) {
            const auto at = m_cellsHolding.constFind(key);
            if (at == m_cellsHolding.constEnd()) return false;
            const std::vector<int> candidates = *at;   // replacing may add cells to the index
            for (int i : candidates) {
                const int row = i / cells.columns + 1;
                if (row >= first && row <= last) any = replaceCell(i, search, replacement) || any;
            }
            return any;
        }
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= cells.columns; ++c) any = replaceCell(cells.index(r, c), search, replacement) || any;
        return any;
    }
    bool replaceCell(int i, const QString& search, const QString& replacement)
    {
        QString& content = cells.contents[i];
        if (!content.contains(search, Qt::CaseInsensitive)) return false;
        content.replace(search, replacement, Qt::CaseInsensitive);
        cells.changed[i] = true;
        if (cells.kept[i]) cells.edits[i].append({search, replacement});
        // What the cell holds now may be a placeholder of its own ("_F1FNNN_" numbered).
        index(i);
        return true;
    }
    // The first placeholder a text holds (the upper-cased text between two underscores
    // with none between them); empty when it holds none.
    static QString placeholderOf(const QString& text)
    {
        const qsizetype open = text.indexOf(u'_');
        if (open < 0) return QString();
        const qsizetype close = text.indexOf(u'_', open + 1);
        if (close <= open + 1) return QString();
        return text.mid(open + 1, close - open - 1).toUpper();
    }
    // The placeholders of a cell, each between two underscores with none between them.
    void index(int i)
    {
        const QString& content = cells.contents[i];
        qsizetype open = content.indexOf(u'_');
        while (open >= 0) {
            const qsizetype close = content.indexOf(u'_', open + 1);
            if (close < 0) break;
            if (close > open + 1) {
                std::vector<int>& holding = m_cellsHolding[content.mid(open + 1, close - open - 1).toUpper()];
                if (holding.empty() || holding.back() != i) holding.push_back(i);
            }
            open = close;
        }
    }
    void reindex()
    {
        m_cellsHolding.clear();
        for (int i = 0; i < int(cells.contents.size()); ++i) index(i);
    }
    // The first row (from 1) with a cell holding the text, letter case aside; 0 for none.
    int rowHolding(const QString& text) const
    {
        for (int i = 0; i < cells.contents.size(); ++i)
            if (cells.contents[i].contains(text, Qt::CaseInsensitive)) return i / cells.columns + 1;
        return 0;
    }

    office::TKExcel& excel;
    // The cells as the office holds them, and as the fill has changed them.
    office::FillCells read, cells;
    std::vector<Replacement> done;
    // The cells (indexes into cells) that hold a placeholder, by the placeholder.
    QHash<QString, std::vector<int>> m_cellsHolding;
    QString sheetName;
    bool sheetNamed = false;
};

struct PassTexts {
    const char* variables;
    const char* fixed;
    const char* goods;
    const char* functions;
    int progressExtra;
    // Document columns: Word keeps its breaks; an Excel cell takes line feeds and blanks.
    const char* documentBreak;
    const char* documentTab;
};

// A paragraph end (U+2029) and a tab as such: Word's caret codes would be read in what a
// user typed as well.
const PassTexts kWordPasses = {"Word 0: Заповнення змінних", "Word 1: Заповнення постійних полів",
                               "Word 2: Заповнення полів з товарами", "Word 3: Заповнення полів-функцій",
                               616, "\u2029", "\t"};
const PassTexts kExcelPasses = {"Excel 0: Заповнення змінних", "Excel 1: Заповнення полів, що не змінюються",
                                "Excel 2: Заповнення полів з товарами", "Excel 3: Заповнення полів-функцій",
                                1222, "\n", " "};

// A number or a date column's value, for a spreadsheet cell that holds nothing but it.
QVariant templateValue(const db::Query& dataSet, const QString& column)
{
    const int index = dataSet.fieldIndex(column);
    if (index < 0) return QVariant();
    const db::Field field = dataSet.field(index);
    switch (field.type()) {
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt:
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric:
        return field.isNull() ? 0.0 : core::KopeckFigure(field.asFloat());
    case db::FieldType::Date:
    case db::FieldType::DateTime:
        return field.isNull() ? QVariant() : QVariant(field.asDate());
    default:
        return QVariant();
    }
}

// The number an arithmetic formula gave (its cell takes it as a number); any other function
// gives a text.
QVariant functionValue(const char* function, const QString& value)
{
    if (qstrcmp(function, "_CustomFormula") != 0 || value.isEmpty()) return QVariant();
    try {
        return TemplateNumber(value);
    } catch (const VedError&) {
        return QVariant();
    }
}

// The values found so far, each standing in the document as its mark until the end, so
// that no later search reads what a user typed.
class FoundValues {
public:
    QString add(const QString& text, const QVariant& value = QVariant())
    {
        const QString mark = office::FillMark(int(m_values.size()));
        m_values.insert(mark, office::FillValue{text, value});
        return mark;
    }
    QString resolved(const QString& text) const { return office::ResolveFillMarks(text, m_values); }
    const office::FillValues& values() const { return m_values; }

private:
    office::FillValues m_values;
};

// ContainsPlaceholder over one text for thousands of placeholders: the texts between two
// underscores are gathered once, so a placeholder without an underscore inside is looked up.
class PlaceholderIndex {
public:
    void reset(const QString& upperText)
    {
        m_text = upperText;
        m_inner.clear();
        m_numbered.clear();
        m_numberedKnown = false;
        qsizetype open = m_text.indexOf(u'_');
        while (open >= 0) {
            const qsizetype close = m_text.indexOf(u'_', open + 1);
            if (close < 0) break;
            m_inner.insert(m_text.mid(open + 1, close - open - 1));
            open = close;
        }
    }
    bool contains(const QString& placeholder) const
    {
        if (placeholder.size() > 2 && placeholder.startsWith(u'_') && placeholder.endsWith(u'_') &&
            placeholder.indexOf(u'_', 1) == placeholder.size() - 1)
            return m_inner.contains(placeholder.mid(1, placeholder.size() - 2).toUpper());
        return ContainsPlaceholder(m_text, placeholder);
    }

    // Whether a placeholder of the name followed by a line number may be in the text: a
    // name with an underscore inside cannot be told from the gathered texts and may be.
    bool mayHoldNumbered(const QString& name) const
    {
        if (name.contains(u'_')) return true;
        if (!m_numberedKnown) {
            // Every split into a name and a number: a name may end in a digit itself ("ТоварП1").
            for (const QString& inner : m_inner)
                for (qsizetype end = inner.size(); end > 0 && inner.at(end - 1).isDigit(); --end)
                    m_numbered.insert(inner.left(end - 1));
            m_numberedKnown = true;
        }
        return m_numbered.contains(name.toUpper());
    }

private:
    QString m_text;
    QSet<QString> m_inner;
    mutable QSet<QString> m_numbered;
    mutable bool m_numberedKnown = false;
};

// A VAT rate code for which no VAT is charged: exempt ("-…") or zero ("01", "02").
bool noVatCode(const QString& code)
{
    const QString c = code.trimmed();
    return c.startsWith(u'-') || c == QLatin1String("01") || c == QLatin1String("02");
}

// Some goods line of dataSet (one row a line) carries VAT at a rate other than the
// document's percent in percentColumn ("S_VAT_VAL"): a line of its own rate, or a document
// without VAT of its own. Its VAT is then no one rate's. The position is left on the first row.
bool vatAtOtherRates(db::Query& dataSet, const QString& percentColumn)
{
    const QString prefix = percentColumn.left(percentColumn.size() - int(qstrlen("VAT_VAL")));
    const int own = dataSet.fieldIndex(QStringLiteral("TT_LOCAL_TAXES"));
    const int documentCode = dataSet.fieldIndex(prefix + QStringLiteral("VAT_RATE"));
    if (own < 0 || dataSet.fieldIndex(QStringLiteral("TT_VAT_VAL")) < 0 || dataSet.isEmpty()) return false;
    dataSet.first();
    const double documentPercent = dataSet.field(percentColumn).asFloat();
    const bool documentCharges = documentCode < 0 || !noVatCode(dataSet.field(documentCode).asString());
    bool other = false;
    for (; !other && !dataSet.eof(); dataSet.next()) {
        double percent = documentCharges ? documentPercent : 0;
        if (dataSet.field(own).asInteger() == -1) {
            const int code = dataSet.fieldIndex(QStringLiteral("TT_VAT_RATE"));
            percent = code >= 0 && noVatCode(dataSet.field(code).asString())
                ? 0 : dataSet.field(QStringLiteral("TT_VAT_VAL")).asFloat();
        }
        other = percent != 0 && (!documentCharges || std::fabs(percent - documentPercent) > 1e-9);
    }
    dataSet.first();
    return other;
}

void fillTemplate(FillTarget& target, const PassTexts& passes, db::Query& dataSet, QStringList* log,
                  const core::SettingsList* settings, TVarValReplace* varVal)
{
    FoundValues found;
    const int rows = datasetRows(dataSet);
    dataSet.first();
    core::ProgressStart(rows + passes.progressExtra, 0, 1);
    target.updateFields();
    PlaceholderIndex upper;
    upper.reset(target.text().toUpper());
    const QString lineFeed = QStringLiteral("\n"), blank = QStringLiteral(" ");
    const QString documentBreak = fillText(passes.documentBreak), documentTab = fillText(passes.documentTab);

    // 0: the user's variables.
    AddLogLine(log, fillText(passes.variables));
    core::ProgressStep();
    if (varVal) {
        db::Query& q = varVal->Query();
        for (; q.isOpen() && !q.eof(); q.next()) {
            const QString placeholder = quoted(q.field(QStringLiteral("VV_SNAME")).asString());
            if (!upper.contains(placeholder)) continue;
            QString value;
            FieldToTemplateText(q, QStringLiteral("VV_VALUE"), kNoTextLimit, lineFeed, blank, kAutoDecimals, value);
            target.replace(placeholder, found.add(value));
        }
    }

    // 1: the document's own columns, from its (first) row; a report's period and own firms.
    AddLogLine(log, fillText(passes.fixed));
    for (const QString& name : {core::ReportPeriodVariable(), core::ReportOwnFirmsVariable()}) {
        const QString placeholder = quoted(name);
        QString value;
        if (upper.contains(placeholder) && ReportHeadingValue(name, value)) target.replace(placeholder, found.add(value));
    }
    const auto documentVariables = core::reportVariableRows();
    for (const core::ReportVariableRow& v : documentVariables) {
        core::ProgressStep();
        const QString placeholder = quoted(QString::fromUtf8(v.variable));
        const QString column = QString::fromUtf8(v.column);
        if (!upper.contains(placeholder) || dataSet.fieldIndex(column) < 0) continue;
        if (column.endsWith(QLatin1String("_VAT_VAL")) && vatAtOtherRates(dataSet, column)) {
            // "ПДВ 20,00%" would name one rate for VAT at several: the rate goes, with its sign.
            const QString none = found.add(QString());
            for (const char* around : {" %1 %", " %1%", "%1 %", "%1%"})
                target.replace(QString::fromLatin1(around).arg(placeholder), none);
            target.replace(placeholder, none);
            continue;
        }
        QString value;
        FieldToTemplateText(dataSet, column, kNoTextLimit, documentBreak, documentTab, kAutoDecimals, value);
        target.replace(placeholder, found.add(value, templateValue(dataSet, column)));
    }

    // 2: the goods lines, numbered from 1, once the model row made room for them.
    AddLogLine(log, fillText(passes.goods));
    if (target.copyModelRows(rows)) {
        dataSet.first();
        upper.reset(target.text().toUpper());
        // Only the variables the template holds with a line number and the rows have a column
        // for are looked up for each line, in the dictionary's order.
        std::vector<core::VariableRow> goodsVariables;
        for (const core::VariableRow& v : core::goodsRowVariables())
            if (upper.mayHoldNumbered(QString::fromUtf8(v.variable)) && dataSet.fieldIndex(QString::fromUtf8(v.column)) >= 0)
                goodsVariables.push_back(v);
        std::vector<core::ReportVariableRow> numberedVariables;
        for (const core::ReportVariableRow& v : documentVariables)
            if (upper.mayHoldNumbered(QString::fromUtf8(v.variable)) && dataSet.fieldIndex(QString::fromUtf8(v.column)) >= 0)
                numberedVariables.push_back(v);
        for (int line = 1; !dataSet.eof(); dataSet.next(), ++line) {
            core::ProgressStep();
            const QString number = QString::number(line);
            for (const core::VariableRow& v : goodsVariables) {
                const QString placeholder = quoted(QString::fromUtf8(v.variable) + number);
                const QString column = QString::fromUtf8(v.column);
                if (!upper.contains(placeholder) || dataSet.fieldIndex(column) < 0) continue;
                QString value;
                FieldToTemplateText(dataSet, column, kNoTextLimit, documentBreak, documentTab, kAutoDecimals,
                                    value);
                target.replace(placeholder, found.add(value, templateValue(dataSet, column)));
            }
            for (const core::ReportVariableRow& v : numberedVariables) {
                const QString placeholder = quoted(QString::fromUtf8(v.variable) + number);
                const QString column = QString::fromUtf8(v.column);
                if (!upper.contains(placeholder) || dataSet.fieldIndex(column) < 0) continue;
                QString value;
                FieldToTemplateText(dataSet, column, kNoTextLimit, lineFeed, blank, kAutoDecimals, value);
                target.replace(placeholder, found.add(value, templateValue(dataSet, column)));
            }
            // A tag whose column the rows lack (a register's rows are no goods lines) only
            // marked the model row: it prints nothing.
            for (const char* tag : kModelRowVariables) {
                const QString placeholder = quoted(QString::fromUtf8(tag) + number);
                if (!upper.contains(placeholder) || dataSet.fieldIndex(goodsColumnOf(tag)) >= 0) continue;
                target.replace(placeholder, found.add(QString()));
            }
        }
    }

    // Without a single line (a register of a month without documents) the first line's
    // placeholders print nothing: the line holds no row's values.
    if (rows == 0) {
        upper.reset(target.text().toUpper());
        const auto blank = [&](const char* variable) {
            const QString placeholder = quoted(QString::fromUtf8(variable) + QLatin1Char('1'));
            if (upper.contains(placeholder)) target.replace(placeholder, found.add(QString()));
        };
        for (const core::VariableRow& v : core::goodsRowVariables()) blank(v.variable);
        for (const core::ReportVariableRow& v : documentVariables) blank(v.variable);
        for (const char* tag : kModelRowVariables) blank(tag);
    }

    // 3: the functions, around values the passes before have written.
    AddLogLine(log, fillText(passes.functions));
    const bool fullCurrency = settings && settings->value(QStringLiteral("Настройки: повністю валюта в сумі")) ==
                                              QLatin1String("-1");
    for (const core::VariableRow& f : core::templateFunctions()) {
        core::ProgressStep();
        const QString pattern = quoted(QString::fromUtf8(f.variable));
        const int star = pattern.indexOf(QLatin1Char('*'));
        const QString before = pattern.left(star), after = pattern.mid(star + 1);
        if (!upper.contains(before)) continue;
        QString occurrence;
        while (target.findFunction(pattern, occurrence)) {
            QString argument;
            // An occurrence that cannot be read as the pattern is left as it stands.
            if (!functionArgument(occurrence, before, after, argument)) break;
            // A dataset without the own firm's bank (a report's rows) has no currency.
            const int currencyColumn = dataSet.fieldIndex(QStringLiteral("MFB_CURRENCY"));
            const QString currency = currencyColumn >= 0 ? dataSet.field(currencyColumn).asString() : QString();
            // The argument holds the marks of values found before: the function reads them.
            const QString value = EvalTemplateFunction(found.resolved(argument), QString::fromUtf8(f.column), currency,
                                                       &dataSet, log, fullCurrency);
            if (!target.replace(before + argument + after, found.add(value, functionValue(f.column, value)))) break;
        }
    }
    target.writeValues(found.values());
    target.updateFields();
    core::ProgressStop();
}

} // namespace

int FractionDigits(double value) { return std::clamp(platform::HeldDecimals(value), 2, 15); }

void FieldToTemplateText(const db::Query& dataSet, const QString& column, int limit, const QString& lineBreakText,
                         const QString& tabText, int decimals, QString& text)
{
    const int index = dataSet.fieldIndex(column);
    if (index < 0) return;
    const db::Field field = dataSet.field(index);
    switch (field.type()) {
    case db::FieldType::String: {
        QString value = field.isNull() ? QString() : field.asString();
        value.truncate(std::min(field.size() > 0 ? field.size() : limit, limit));
        // One pass: a line break given as CR LF is not broken up again.
        static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
        value.replace(lineBreaks, lineBreakText);
        value.replace(QLatin1Char('\t'), tabText);
        text = value;
        return;
    }
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt:
    case db::FieldType::Boolean:
        text = field.isNull() ? QStringLiteral("0") : QString::number(field.asInt64());
        return;
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: {
        // The kopeck figure a sum or a difference of amounts stands for, not its remainder.
        const double value = field.isNull() ? 0.0 : core::KopeckFigure(field.asFloat());
        text = TemplateFixedText(value, decimals == kAutoDecimals ? FractionDigits(value) : decimals);
        return;
    }
    case db::FieldType::Date:
    case db::FieldType::DateTime:
        text = field.isNull() ? QString() : core::ShortDateText(field.asDate());
        return;
    default:
        text = field.isNull() ? QString() : field.asString();
        return;
    }
}

bool ContainsPlaceholder(const QString& upperText, const QString& placeholder)
{
    return upperText.contains(placeholder.toUpper());
}

TVarValReplace::TVarValReplace(db::Database& database, db::Transaction& transaction)
    : m_query(std::make_unique<db::Query>(database, transaction))
{
    m_query->setSql(QString::fromLatin1(kVarValSql));
    m_query->prepare();
}

TVarValReplace::~TVarValReplace()
{
    m_query->close();
    m_query->unprepare();
}

bool TVarValReplace::Open(int periodKey, int firmKey, int masterKey, const QString& masterTable)
{
    if (m_opened && m_query->isOpen() && periodKey == m_period && firmKey == m_firm && masterKey == m_master &&
        masterTable == m_table) {
        m_query->first();
        return false;
    }
    m_period = periodKey;
    m_firm = firmKey;
    m_master = masterKey;
    m_table = masterTable;
    m_query->close();
    m_query->setParam(QStringLiteral("VV_MASTER_TABLE"), masterTable);
    m_query->setParam(QStringLiteral("VV_MASTER_ID"), masterKey);
    m_query->setParam(QStringLiteral("PD_KEY_ID"), periodKey);
    m_query->setParam(QStringLiteral("M_KEY_ID"), firmKey);
    m_query->open();
    m_opened = true;
    return true;
}

db::Query& TVarValReplace::Query() { return *m_query; }

void FillWordTemplate(office::TKWord& word, db::Query& dataSet, QStringList* log, const core::SettingsList* settings,
                      TVarValReplace* varVal)
{
    WordTarget target(word);
    fillTemplate(target, kWordPasses, dataSet, log, settings, varVal);
}

void FillExcelTemplate(office::TKExcel& excel, db::Query& dataSet, QStringList* log,
                       const core::SettingsList* settings, TVarValReplace* varVal)
{
    ExcelTarget target(excel);
    fillTemplate(target, kExcelPasses, dataSet, log, settings, varVal);
}

bool CopyGoodsRowsWord(office::TKWord& word, int count)
{
    bool found = false;
    for (const QString& tag : modelRowTags()) {
        while (word.FindText(tag, false, false, false, true)) {
            int table = -1, row = 0, column = 0;
            // A tag outside a table has no row to copy: it stays as it is.
            if (!word.LocateTableCell(table, row, column) || row <= 0 || column <= 0) break;
            word.CopyTableRow(table, row);
            for (int k = 1; k <= count - 1; ++k) {
                word.SelectTableRow(table, row);
                word.ReplaceText(QStringLiteral("NNN"), QString::number(count + 1 - k), false, false, false, true, true,
                                 true);
                word.PasteTableRow(table, row);
            }
            word.DeleteTableRow(table, row);
            found = true;
        }
    }
    return found;
}

bool CopyGoodsRowsExcel(office::TKExcel& excel, int count)
{
    bool found = false;
    for (const QString& tag : modelRowTags()) {
        if (!excel.FindText(tag, false, false)) continue;
        int row = 0, column = 0;
        if (!excel.GetSelectionCell(row, column) || row <= 0 || column <= 0) continue;
        for (int j = 1; j <= count - 1; ++j) {
            excel.CopyRow(row + j - 1);
            excel.PasteRow(row);
        }
        for (int k = 1; k <= count; ++k) {
            excel.SelectRow(row + count - k);
            excel.ReplaceText(QStringLiteral("NNN"), QString::number(count - k + 1), false, false, true);
        }
        excel.DeleteRow(row);
        found = true;
    }
    return found;
}

} // namespace reports
