#include "reports/excel/DatasetExport.h"

#include "core/data/Rounding.h"
#include "core/data/SafeFileName.h"
#include "core/session/DesktopFiles.h"
#include "core/session/Messages.h"
#include "core/startup/Progress.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/office/TKExcel.h"
#include "reports/excel/XlsxBook.h"
#include "reports/templates/DocFileName.h"
#include "reports/templates/ReportHeading.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace reports {

namespace {

const char* const kRowNumberKeyword = "excelFormulaRowNumber";
const char* const kColumnNumberKeyword = "excelFormulaColumnNumber";
constexpr qint64 kNoColumnColour = 0x1FFFFFFF;
constexpr int kHeaderLimit = 255 - 2;   // the header's "&L" code takes two

// Subtotal rows of group levels 1 to 5 (deeper levels look like level 5).
struct LevelStyle {
    int background;
    int font;
    bool bold;
};
const LevelStyle kLevelStyles[] = {
    {0x000000, 0xFFFFFF, true},
    {0x808080, 0xFFFFFF, true},
    {0xC0C0C0, 0x000000, false},
    {0x0000FF, 0x000000, false},
    {0xFFFFFF, 0x000000, false},
};

// Total labels as a Russian spreadsheet program writes them, and what they become: the
// words of the sheet are Ukrainian, as every other text of the program.
const char* const kLabelRewrites[][2] = {
    {" Total", ""}, {"Общий итог", "ВСЬОГО"}, {" Всего", " Разом"}, {" шт.", ":"}, {" Итог", " Разом"},
};
const char* const kSubtotalSuffix = " Итог";
const char* const kGrandTotalLabel = "Общий итог";

WorkbookOpener& workbookOpener()
{
    static WorkbookOpener opener;
    return opener;
}

void showWorkbook(const QString& fileName)
{
    if (const WorkbookOpener& opener = workbookOpener()) {
        if (!opener(fileName))
            core::messageDlg(core::WrittenFileNotOpenedText(fileName, desktop::NoHandlerText()), core::MsgKind::Error,
                             core::mbOK);
        return;
    }
    core::OpenWrittenFile(fileName);
}

class ProgressBar {
public:
    explicit ProgressBar(int maximum) { core::ProgressStart(maximum, 0, 1); }
    ~ProgressBar() { stop(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void step() { core::ProgressStep(1); }
    // Done before the workbook is shown: a message about it stands without a bar.
    void stop()
    {
        if (!m_on) return;
        m_on = false;
        core::ProgressStop();
    }

private:
    bool m_on = true;
};

int rgbOfSystemColour(qint64 value)
{
    const QColor c = TDocListGridForm::ColorFromSetting(int(value));
    return (c.red() << 16) | (c.green() << 8) | c.blue();
}

bool numericFormat(TKExcelDisplayFormat f) { return f == keCellInteger || f == keCellFloat || f == keCellPercent; }

template <class T> T itemOr(const QList<T>& list, int index, T fallback)
{
    return index >= 0 && index < list.size() ? list.at(index) : fallback;
}

void writeText(XlsxSheet& sheet, int row, int column, const QString& text, bool asFormula)
{
    // Formulas come as Excel users type them (R1C1 references, local function names and
    // list separator); a leading apostrophe marks a text, as it does when typed.
    if (asFormula && text.size() > 1 && text.startsWith(QLatin1Char('=')))
        sheet.setFormula(row, column, office::XlsxFormulaText(text, row, column));
    else if (asFormula && text.startsWith(QLatin1Char('\'')))
        sheet.setText(row, column, text.mid(1));
    else
        sheet.setText(row, column, text);
}

QString withLineBreaks(QString text, const QString& lineBreak)
{
    text.replace(QStringLiteral("\r\n"), lineBreak);
    if (lineBreak != QLatin1String("\n")) text.replace(QLatin1Char('\n'), lineBreak);
    return text;
}

void writeValue(XlsxSheet& sheet, int row, int column, const QVariant& value, ColumnType type,
                const QString& lineBreak, TKExcelDisplayFormat format)
{
    switch (type) {
    case ColumnType::String:
        // A column shown as text keeps a leading "=" as text.
        writeText(sheet, row, column, withLineBreaks(value.toString(), lineBreak), format != keCellString);
        return;
    // A figure is stored as the kopeck figure it stands for, not as the remainder a sum or a
    // difference of amounts left in it.
    case ColumnType::Float: sheet.setNumber(row, column, core::KopeckFigure(value.toDouble())); return;
    case ColumnType::Date:
    case ColumnType::DateTime:
        sheet.setDate(row, column, value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime());
        return;
    case ColumnType::Integer: sheet.setNumber(row, column, double(value.toLongLong())); return;
    case ColumnType::SmallInt: sheet.setBoolean(row, column, value.toInt() == -1); return;
    case ColumnType::Boolean: sheet.setBoolean(row, column, value.toBool()); return;
    case ColumnType::Time: sheet.setText(row, column, value.toTime().toString(QStringLiteral("hh:mm:ss"))); return;
    case ColumnType::Blob: return;
    }
}

// --- the table's shape --------------------------------------------------------------------------

// The look of a table: a bold caption row on a ground (with pattern), a line under it and
// round the table, and widths that fit.
void autoFormat(XlsxSheet& sheet, int row1, int column1, int row2, int column2, bool pattern)
{
    using Line = CellStyle::Line;
    sheet.formatRange(row1, column1, row1, column2, [pattern](CellStyle& s) {
        s.bold = true;
        s.bottom = Line::Thin;
        if (pattern) s.background = 0xD9D9D9;
    });
    sheet.formatRange(row1, column1, row1, column2, [](CellStyle& s) { s.top = Line::Thin; });
    sheet.formatRange(row2, column1, row2, column2, [](CellStyle& s) { s.bottom = Line::Thin; });
    sheet.formatRange(row1, column1, row2, column1, [](CellStyle& s) { s.left = Line::Thin; });
    sheet.formatRange(row1, column2, row2, column2, [](CellStyle& s) { s.right = Line::Thin; });
    sheet.fitColumns(column1, column2);
}

// A formula whose value only the spreadsheet knows: a total over it cannot be given a value
// ahead, or the spreadsheet shows that value instead of computing it.
bool formulaWithoutResult(const XlsxSheet& sheet, int row, int column)
{
    const XlsxSheet::Cell& cell = sheet.cell(row, column);
    return cell.kind == XlsxSheet::Cell::Kind::Formula && !cell.hasResult;
}

struct Group {
    int firstData = 0;   // index into the data rows
};

// Whether the data rows first..last (indexes into the data) are of one goods item: a
// quantity adds up over them. Without the goods of the rows any rows are.
bool oneGoodsItem(const QStringList& goods, int first, int last)
{
    if (goods.isEmpty()) return true;
    for (int i = first + 1; i <= last; ++i)
        if (goods.value(i) != goods.value(first)) return false;
    return true;
}

// The column of a total row holds a total over the data rows first..last.
bool totalled(const ColumnTotals& totals, int column, const QStringList& goods, int first, int last)
{
    switch (totals.value(column - 1, ColumnTotal::None)) {
    case ColumnTotal::Sum: return true;
    case ColumnTotal::Quantity: return oneGoodsItem(goods, first, last);
    case ColumnTotal::Auto:
    case ColumnTotal::None: break;
    }
    return false;
}

// Subtotals per group level, summary rows below each group and a grand total at the end,
// with the outline levels the spreadsheet's subtotal feature gives: the grand total 0, a
// subtotal of level q q, the data rows one deeper than the deepest subtotal. goods: the
// goods item of each data row, for the quantities (empty: not told).
void addSubtotals(XlsxSheet& sheet, int groups, int firstDataRow, int lastDataRow, const ColumnTotals& totals,
                  const QStringList& goods)
{
    const int count = lastDataRow - firstDataRow + 1;
    QList<QStringList> keys;
    keys.reserve(count);
    for (int r = firstDataRow; r <= lastDataRow; ++r) {
        QStringList k;
        for (int q = 1; q <= groups; ++q) k << sheet.displayText(r, q);
        keys << k;
    }

    struct Entry {
        int data = -1;        // index of a data row, or -1 for a total row
        int level = 0;        // total row: its level (0 the grand total)
        int firstData = 0;    // total row: the first data row of its group
        int lastData = 0;
        QString label;
    };
    QList<Entry> entries;
    QList<int> starts(groups + 1, 0);
    for (int i = 0; i < count; ++i) {
        entries << Entry{i, 0, 0, 0, QString()};
        int changed = 1;
        if (i + 1 < count) {
            changed = groups + 1;
            for (int q = 1; q <= groups; ++q)
                if (keys[i][q - 1] != keys[i + 1][q - 1]) {
                    changed = q;
                    break;
                }
        }
        for (int q = groups; q >= changed; --q) {
            entries << Entry{-1, q, starts[q], i, keys[i][q - 1] + QString::fromUtf8(kSubtotalSuffix)};
            starts[q] = i + 1;
        }
    }
    entries << Entry{-1, 0, 0, count - 1, QString::fromUtf8(kGrandTotalLabel)};

    // Sheet rows of the new order: data rows stay in order, total rows come between them.
    QList<int> sheetRowOfData(count);
    for (int e = 0; e < entries.size(); ++e)
        if (entries[e].data >= 0) sheetRowOfData[entries[e].data] = firstDataRow + e;
    sheet.insertRows(lastDataRow + 1, int(entries.size()) - count);
    for (int i = count - 1; i >= 0; --i) {
        const int from = firstDataRow + i, to = sheetRowOfData[i];
        if (from != to) sheet.moveRow(from, to);
    }

    QList<int> columns;
    for (int c = 1; c <= totals.size(); ++c)
        if (totals[c - 1] != ColumnTotal::None) columns << c;
    for (int e = 0; e < entries.size(); ++e) {
        const int row = firstDataRow + e;
        const Entry& entry = entries[e];
        if (entry.data >= 0) {
            sheet.row(row).level = groups + 1;
            continue;
        }
        sheet.row(row).level = entry.level;
        sheet.setText(row, qMax(1, entry.level), entry.label);
        const int top = entry.level == 0 ? firstDataRow : sheetRowOfData[entry.firstData];
        for (int c : columns) {
            if (!totalled(totals, c, goods, entry.firstData, entry.lastData)) continue;
            double sum = 0;
            bool known = true;
            for (int i = entry.firstData; i <= entry.lastData; ++i) {
                sum += sheet.numericValue(sheetRowOfData[i], c);
                known = known && !formulaWithoutResult(sheet, sheetRowOfData[i], c);
            }
            const QString formula = QStringLiteral("=SUBTOTAL(9,%1)").arg(RangeRef(top, c, row - 1, c));
            if (known) sheet.setFormula(row, c, formula, sum);
            else sheet.setFormula(row, c, formula);
        }
    }
}

void sumBelow(XlsxSheet& sheet, int row, int column, int fromRow)
{
    double sum = 0;
    bool known = true;
    for (int r = fromRow; r < row; ++r) {
        sum += sheet.numericValue(r, column);
        known = known && !formulaWithoutResult(sheet, r, column);
    }
    const QString formula = QStringLiteral("=SUM(%1)").arg(RangeRef(fromRow, column, row - 1, column));
    if (known) sheet.setFormula(row, column, formula, sum);
    else sheet.setFormula(row, column, formula);
}

void rewriteTotalLabels(XlsxSheet& sheet)
{
    const int rows = sheet.lastRow(), columns = sheet.lastColumn();
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const XlsxSheet::Cell& cell = sheet.cell(r, c);
            if (cell.kind != XlsxSheet::Cell::Kind::Text) continue;
            QString text = cell.text;
            for (const auto& pair : kLabelRewrites) text.replace(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
            if (text != cell.text) sheet.setText(r, c, text);
        }
}

// Header and footer codes take "&" as their mark; a text's own "&" is doubled.
QString headerText(const QString& prefix, const QString& title, const ExcelExportArgs& a)
{
    const auto codes = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    // A report without a period says none, never "Період:  - ".
    const QString period = a.PeriodFrom.isEmpty() && a.PeriodTo.isEmpty()
                               ? QString()
                               : codes(QStringLiteral("; Період: ") + a.PeriodFrom + QStringLiteral(" - ") + a.PeriodTo);
    QString name = codes(prefix + title);
    // The header holds 255 characters; a longer title is shortened, visibly.
    if (name.size() + period.size() > kHeaderLimit) {
        name = name.left(qMax(0, kHeaderLimit - int(period.size()) - 1));
        if (name.endsWith(QLatin1Char('&')) && !name.endsWith(QStringLiteral("&&"))) name.chop(1);
        name += QChar(0x2026);
    }
    return (name + period).left(kHeaderLimit);
}

void pageSetup(XlsxSheet& sheet, const QString& leftHeader, int frozenRow)
{
    XlsxSheet::PageSetup& p = sheet.page;
    p.leftHeader = leftHeader;
    p.leftFooter = QStringLiteral("Сторінка &P з &N");
    p.rightFooter = QStringLiteral("Надруковано: &D, &T");
    p.titleRows = 1;
    p.left = 30;
    p.right = 20;
    p.top = 30;
    p.bottom = 40;
    p.header = 10;
    p.footer = 20;
    p.fitWide = 1;
    p.fitTall = 50;
    p.frozenRow = frozenRow;
    p.frozenColumn = frozenRow > 0 ? 1 : 0;
    p.landscape = true;
}

// The captions and the total rows of sheet 1 (those whose first middle column is empty),
// only the listed columns, written to sheet 2 from startRow. Returns the row after them.
int writeTotalSheet(XlsxBook& book, int lastRow, int groups, const QList<int>& columns, int startRow)
{
    if (columns.isEmpty()) return startRow;
    XlsxSheet& source = book.sheet(1);
    QList<int> rows{1};
    for (int r = 2; r <= lastRow; ++r)
        if (source.isBlank(r, groups + 1)) rows << r;
    XlsxSheet& totals = book.sheetCount() >= 2 ? book.sheet(2) : book.addSheet(QStringLiteral("ПІДСУМКИ 2"));
    int row = startRow;
    for (int r : rows) {
        for (int k = 0; k < columns.size(); ++k) {
            const int c = columns[k];
            const XlsxSheet::Cell& cell = source.cell(r, c);
            switch (cell.kind) {
            case XlsxSheet::Cell::Kind::Empty: break;
            case XlsxSheet::Cell::Kind::Text: totals.setText(row, k + 1, cell.text); break;
            case XlsxSheet::Cell::Kind::Boolean: totals.setBoolean(row, k + 1, cell.number != 0); break;
            case XlsxSheet::Cell::Kind::Number:
            case XlsxSheet::Cell::Kind::Date: totals.setNumber(row, k + 1, cell.number); break;
            case XlsxSheet::Cell::Kind::Formula:
                if (cell.hasResult) totals.setNumber(row, k + 1, cell.number);
                break;
            }
        }
        ++row;
    }
    const int last = row - 1;
    const int width = int(columns.size());
    autoFormat(totals, startRow, 1, last, width, true);
    if (groups + 1 <= width) {
        const QString floatFormat = NumberFormatText(keCellFloat);
        totals.formatRange(startRow, groups + 1, last, width, [&](CellStyle& s) { s.numberFormat = floatFormat; });
    }
    totals.formatRange(last, 1, last, width, [](CellStyle& s) { s.bold = true; });
    totals.fitColumns(1, width);
    return row;
}

} // namespace

// --- formats -------------------------------------------------------------------------------------

QString NumberFormatText(TKExcelDisplayFormat format)
{
    switch (format) {
    case keCellString: return QStringLiteral("@");
    case keCellInteger: return QStringLiteral("0");
    case keCellBoolean: return QStringLiteral("\" \";\"+\"");
    case keCellFloat: return QStringLiteral("#,##0.00");
    case keCellDate: return QStringLiteral("dd.mm.yy");
    case keCellDateTime: return QStringLiteral("dd.mm.yy h:mm");
    case keCellPercent: return QStringLiteral("0%");
    case keCellFormula: break;
    }
    return {};
}

TKExcelDisplayFormat DisplayFormatOf(ColumnType type)
{
    switch (type) {
    case ColumnType::String: return keCellString;
    case ColumnType::SmallInt: return keCellBoolean;
    case ColumnType::Integer: return keCellInteger;
    case ColumnType::Float: return keCellFloat;
    case ColumnType::Date:
    case ColumnType::DateTime: return keCellDate;
    case ColumnType::Time:
    case ColumnType::Boolean:
    case ColumnType::Blob: break;
    }
    return keCellFormula;
}

ColumnTotals ResolvedColumnTotals(const ExcelExportArgs& a, const TKExcelDisplayFormats& formats)
{
    const int groups = int(a.GroupFields.size()), middles = int(a.MiddleFields.size());
    const int values = int(a.ValueFields.size());
    const int columns = groups + middles + values;
    ColumnTotals out;
    for (int c = 1; c <= columns; ++c) {
        ColumnTotal t = itemOr(a.Totals, c - 1, ColumnTotal::Auto);
        if (t == ColumnTotal::Auto) {
            const bool numeric = numericFormat(itemOr(formats, c - 1, keCellFormula));
            t = values > 0 ? (c > groups + middles && numeric ? ColumnTotal::Sum : ColumnTotal::None)
                           : (itemOr(a.SumColumns, c - 1, false) ? ColumnTotal::Sum : ColumnTotal::None);
        }
        // A quantity whose goods are not told counts as it stands.
        if (t == ColumnTotal::Quantity && a.GoodsField.isEmpty()) t = ColumnTotal::Sum;
        out << t;
    }
    return out;
}

void SetWorkbookOpener(WorkbookOpener opener) { workbookOpener() = std::move(opener); }

void ShowWorkbook(const QString& fileName) { showWorkbook(fileName); }

// --- rows --------------------------------------------------------------------------------------

int WriteDataSetRows(XlsxSheet& sheet, RowSource& dataSet, const QStringList& fields, int firstRow,
                     const QString& lineBreakText, const TKExcelDisplayFormats& formats)
{
    HeldControls held(dataSet);
    const int rows = dataSet.rowCount();
    QList<int> index;
    QList<ColumnType> types;
    for (const QString& name : fields) {
        const int f = dataSet.fieldIndex(name);
        index << f;
        types << (f >= 0 ? dataSet.fieldType(f) : ColumnType::String);
    }
    const QString rowKeyword = QString::fromLatin1(kRowNumberKeyword);
    const QString columnKeyword = QString::fromLatin1(kColumnNumberKeyword);
    for (int r = 0; r < rows; ++r) {
        const int row = firstRow + r;
        for (int k = 0; k < fields.size(); ++k) {
            const int column = k + 1;
            if (index[k] < 0) {
                writeText(sheet, row, column, fields[k], true);
                continue;
            }
            const QVariant v = dataSet.value(r, index[k]);
            if (!v.isValid() || v.isNull()) continue;
            if (v.typeId() == QMetaType::QString) {
                const QString text = v.toString();
                if (text == rowKeyword) {
                    sheet.setNumber(row, column, r + 1);
                    continue;
                }
                if (text == columnKeyword) {
                    sheet.setNumber(row, column, column);
                    continue;
                }
            }
            writeValue(sheet, row, column, v, types[k], lineBreakText, itemOr(formats, k, keCellFormula));
        }
    }
    return firstRow + rows - 1;
}

// --- the dataset export ------------------------------------------------------------------------

namespace {
// The name of a file without its folder and without a workbook's extension.
QString chosenBaseName(const QFileInfo& file)
{
    const QString suffix = file.suffix().toLower();
    return suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") ? file.completeBaseName() : file.fileName();
}
} // namespace

QString WorkbookBaseName(const ExcelExportArgs& a)
{
    // A name that is nothing once made safe would leave the bare extension (".xlsx"); of a
    // full path only the file's own name counts.
    const QFileInfo file(a.FileName.trimmed());
    const QString fileName = file.isAbsolute() ? chosenBaseName(file) : a.FileName.trimmed();
    for (const QString& name : {fileName, a.Title.trimmed()})
        if (!core::MakeSafeFileName(name).isEmpty()) return name;
    return QStringLiteral("Експорт");
}

QString WorkbookFileName(const ExcelExportArgs& a, const QString& ext)
{
    const QFileInfo chosen(a.FileName.trimmed());
    if (chosen.isAbsolute() && chosen.absoluteDir().exists()) {
        const QString base = chosenBaseName(chosen);
        if (!base.isEmpty()) return chosen.absoluteDir().filePath(base + ext);
    }
    return MakeDocFileName(WorkbookBaseName(a), ext, a.Settings);
}

namespace {
// The arguments with what the report being built states of itself where its caller gave none.
ExcelExportArgs withHeading(const ExcelExportArgs& args)
{
    ExcelExportArgs a = args;
    const ReportHeading& heading = CurrentReportHeading();
    if (a.PeriodFrom.isEmpty() && a.PeriodTo.isEmpty()) {
        a.PeriodFrom = heading.periodFrom;
        a.PeriodTo = heading.periodTo;
    }
    if (a.OwnFirms.isEmpty()) a.OwnFirms = heading.ownFirms;
    return a;
}
} // namespace

QString ExportDatasetToExcel(RowSource& dataSet, const ExcelExportArgs& args)
{
    const ExcelExportArgs a = withHeading(args);
    // 1. Nothing to show.
    if (dataSet.rowCount() == 0) {
        core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Information, core::mbOKCancel);
        return {};
    }

    // 2. Columns, captions and formats.
    if (a.GroupCaptions.size() != a.GroupFields.size() || a.MiddleCaptions.size() != a.MiddleFields.size() ||
        a.ValueCaptions.size() != a.ValueFields.size())
        throw ProgramError(QStringLiteral("Помилка програми. Заголовки колонок звіту не відповідають полям"));
    const QStringList fields = a.GroupFields + a.MiddleFields + a.ValueFields;
    const QStringList captions = a.GroupCaptions + a.MiddleCaptions + a.ValueCaptions;
    const int groups = int(a.GroupFields.size());
    const int middles = int(a.MiddleFields.size());
    const int values = int(a.ValueFields.size());
    const int columns = int(fields.size());
    const int firstValue = groups + middles + 1;
    TKExcelDisplayFormats formats = a.Formats;
    for (int k = int(formats.size()); k < columns; ++k) {
        const int f = dataSet.fieldIndex(fields[k]);
        formats << (f >= 0 ? DisplayFormatOf(dataSet.fieldType(f)) : keCellFormula);
    }

    // 3. Progress and the dataset held.
    ProgressBar progress(20);
    HeldControls held(dataSet);

    // 4. A new workbook: the captions in row 1. A query with a template key takes the
    // template's road (ExportDatasetToExcelTemplate).
    XlsxBook book;
    // 5. The sheet is named after the title.
    XlsxSheet& sheet = book.addSheet(core::MakeSafeFileName(a.Title).left(31));
    // A caption that is a date is a date, as the spreadsheet makes of a typed one: formulas
    // of the column may compare with it.
    const QString dateFormat = NumberFormatText(keCellDate);
    for (int k = 0; k < columns; ++k) {
        const QDate date = QDate::fromString(captions[k], QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid()) {
            sheet.setText(1, k + 1, captions[k]);
            continue;
        }
        sheet.setDate(1, k + 1, date.startOfDay());
        sheet.formatRange(1, k + 1, 1, k + 1, [&](CellStyle& s) { s.numberFormat = dateFormat; });
    }
    const int firstDataRow = 2;
    const int endRow = firstDataRow + dataSet.rowCount();
    progress.step();

    // 6. The rows.
    const int lastDataRow = WriteDataSetRows(sheet, dataSet, fields, firstDataRow, QStringLiteral("\n"), formats);
    progress.step();

    // 7. Totals: of what adds up, and nothing under a price.
    const ColumnTotals totals = ResolvedColumnTotals(a, formats);
    QStringList goods;
    if (totals.contains(ColumnTotal::Quantity)) {
        const int f = dataSet.fieldIndex(a.GoodsField);
        for (int r = 0; f >= 0 && r < dataSet.rowCount(); ++r) goods << dataSet.value(r, f).toString();
    }
    if (values > 0 && groups > 0) {
        addSubtotals(sheet, groups, firstDataRow, lastDataRow, totals, goods);
    } else {
        // The data rows only: the captions above them are no figures (a caption that is a
        // date would count as one).
        bool any = false;
        for (int c = 1; c <= columns; ++c) {
            if (!totalled(totals, c, goods, 0, lastDataRow - firstDataRow)) continue;
            sumBelow(sheet, endRow, c, firstDataRow);
            any = true;
        }
        // The total row says what it is, where its first column holds no figure of its own.
        if (any && sheet.isBlank(endRow, 1)) sheet.setText(endRow, 1, QStringLiteral("ВСЬОГО"));
    }
    progress.step();

    // 8.
    const int lastRow = sheet.lastRow();

    // 9. Colours, looks, formats, widths, level styles and borders.
    bool coloured = false;
    for (int c = 1; c <= columns; ++c) {
        const qint64 colour = itemOr(a.ColumnColors, c - 1, qint64(0));
        if (colour == 0 || colour == kNoColumnColour) continue;
        coloured = true;
        const int rgb = rgbOfSystemColour(colour);
        sheet.formatRange(1, c, lastRow, c, [rgb](CellStyle& s) { s.background = rgb; });
    }
    progress.step();
    autoFormat(sheet, 1, 1, lastRow, columns, !coloured);
    progress.step();
    // A value column without a format code of its own keeps the amounts' format.
    const QString floatFormat = NumberFormatText(keCellFloat);
    if (firstValue <= columns)
        sheet.formatRange(firstDataRow, firstValue, lastRow, columns, [&](CellStyle& s) { s.numberFormat = floatFormat; });
    for (int c = 1; c <= columns; ++c) {
        const QString code = NumberFormatText(formats[c - 1]);
        if (!code.isEmpty()) sheet.formatRange(firstDataRow, c, lastRow, c, [&](CellStyle& s) { s.numberFormat = code; });
    }
    progress.step();
    constexpr double kMiddleWidth = 50;
    sheet.fitColumns(1, columns);
    if (middles > 0) {
        sheet.formatRange(1, groups + 1, lastRow, groups + middles, [](CellStyle& s) { s.wrap = true; });
        for (int c = groups + 1; c <= groups + middles; ++c) sheet.column(c).width = kMiddleWidth;
    }
    sheet.fitColumns(1, columns, kMiddleWidth);
    progress.step();
    if (groups >= 2) {
        for (int q = groups; q >= 1; --q) {
            const LevelStyle& look = kLevelStyles[qMin(q, 5) - 1];
            for (int r = 1; r < lastRow; ++r) {
                if (!sheet.isBlank(r, q + 1) || sheet.isBlank(r, q)) continue;
                sheet.formatRange(r, q, r, columns, [&look](CellStyle& s) {
                    s.background = look.background;
                    s.fontColour = look.font;
                    s.bold = look.bold;
                });
            }
        }
    }
    if (groups > 0) {
        sheet.formatRange(firstDataRow, groups, lastRow, columns - 1, [](CellStyle& s) { s.right = CellStyle::Line::Dotted; });
        sheet.formatRange(firstDataRow, groups + 1, lastRow, columns, [](CellStyle& s) { s.left = CellStyle::Line::Dotted; });
    }
    progress.step();

    // 11. Repeated values left out, from the bottom up.
    QList<int> blankColumns;
    for (int c = 1; c <= columns; ++c)
        if (itemOr(a.BlankRepeats, c - 1, false)) blankColumns << c;
    if (!blankColumns.isEmpty()) {
        for (int r = lastRow - 1; r >= firstDataRow; --r) {
            bool same = true;
            for (int c : blankColumns)
                if (sheet.displayText(r, c) != sheet.displayText(r - 1, c)) {
                    same = false;
                    break;
                }
            if (same)
                for (int c : blankColumns) sheet.clear(r, c);
        }
    }
    progress.step();

    // 12. The own firms and the period under the table; the total labels rewritten.
    int line = lastRow + 2;
    if (!a.OwnFirms.isEmpty()) sheet.setText(line++, 1, QStringLiteral("Наші фірми: ") + a.OwnFirms);
    if (!a.PeriodFrom.isEmpty() || !a.PeriodTo.isEmpty()) {
        sheet.setText(line++, 1, QStringLiteral("Період: ") + a.PeriodFrom + QStringLiteral(" - ") + a.PeriodTo);
        sheet.setText(line++, 1,
                      QStringLiteral("Кількість записів: ") +
                          (a.PostsCount.isEmpty() ? QString::number(dataSet.rowCount()) : a.PostsCount));
    }
    rewriteTotalLabels(sheet);
    progress.step();

    // 14. Folded to the visible group levels.
    if (a.VisibleGroupLevels > 0 && a.VisibleGroupLevels <= groups) {
        for (int r = firstDataRow; r <= lastRow; ++r)
            if (sheet.rowInfo(r).level > a.VisibleGroupLevels) sheet.row(r).hidden = true;
        for (int c = a.VisibleGroupLevels + 1; c <= groups + middles; ++c) sheet.column(c).hidden = true;
    }
    // 15.
    for (int c = 1; c <= columns; ++c)
        if (itemOr(a.HiddenColumns, c - 1, false)) sheet.column(c).hidden = true;
    progress.step();

    // 16. Page set-up.
    pageSetup(sheet, headerText(QString(), a.Title, a), firstDataRow);
    progress.step();

    // 17, 18. The total sheet; sheet 1 keeps its own set-up.
    const int afterA = writeTotalSheet(book, lastRow, groups, a.TotalSheetColumnsA, 1);
    writeTotalSheet(book, lastRow, groups, a.TotalSheetColumnsB, a.TotalSheetColumnsA.isEmpty() ? 1 : afterA + 2);
    if (book.sheetCount() >= 2) pageSetup(book.sheet(2), headerText(QStringLiteral("ПІДСУМКИ "), a.Title, a), 0);
    progress.step();

    // 19, 20.
    const QString fileName = WorkbookFileName(a, QStringLiteral(".xlsx"));
    book.save(fileName);
    progress.step();
    progress.stop();
    showWorkbook(fileName);
    return fileName;
}

QString ExportDatasetToExcel(db::Query& dataSet, const ExcelExportArgs& args)
{
    if (args.TemplateKey != 0) return ExportDatasetToExcelTemplate(dataSet, args);
    const std::unique_ptr<RowSource> rows = RowsOf(dataSet);
    return ExportDatasetToExcel(*rows, args);
}

QString ExportDatasetToExcel(data::MemDataSet& dataSet, const ExcelExportArgs& args)
{
    const std::unique_ptr<RowSource> rows = RowsOf(dataSet);
    return ExportDatasetToExcel(*rows, args);
}

// --- the cross tab -------------------------------------------------------------------------------

QString ExportCrossTabToExcel(RowSource& master, const DetailRows& detail, const QString& sheetName,
                              const QStringList& captions, const QStringList& fields,
                              const QString& columnKeyField, const QString& columnCaptionField,
                              const QString& valueField, const QString& fileName,
                              const core::SettingsList* settings)
{
    HeldControls held(master);
    QStringList names = fields;
    if (names.isEmpty())
        for (int f = 0; f < master.fieldCount(); ++f) names << master.fieldName(f);
    QStringList titles = captions;
    for (int k = int(titles.size()); k < names.size(); ++k) {
        const int f = master.fieldIndex(names[k]);
        titles << (f >= 0 ? master.fieldLabel(f) : names[k]);
    }
    const int masterColumns = int(names.size());
    // Master texts stay texts: formats from the column types.
    TKExcelDisplayFormats formats;
    for (const QString& name : names) {
        const int f = master.fieldIndex(name);
        formats << (f >= 0 ? DisplayFormatOf(master.fieldType(f)) : keCellFormula);
    }

    XlsxBook book;
    XlsxSheet& sheet = book.addSheet(sheetName);
    for (int k = 0; k < masterColumns; ++k) sheet.setText(1, k + 1, titles[k]);
    sheet.formatRange(1, 1, 1, masterColumns, [](CellStyle& s) {
        s.top = s.bottom = s.left = s.right = CellStyle::Line::Thin;
    });
    const int lastDataRow = WriteDataSetRows(sheet, master, names, 2, QStringLiteral("///"), formats);
    sheet.page.titleRows = 1;
    sheet.page.fitWide = 1;
    sheet.page.fitTall = 1000;
    sheet.page.frozenRow = 2;
    sheet.page.frozenColumn = 1;
    sheet.page.landscape = true;
    ProgressBar progress(lastDataRow + 1);

    const auto requireField = [](RowSource& rows, const QString& name) {
        const int f = rows.fieldIndex(name);
        if (f < 0) throw ProgramError(QStringLiteral("Помилка програми. Немає поля ") + name);
        return f;
    };
    QStringList keys;
    const int masterRows = master.rowCount();
    for (int j = 0; j < masterRows; ++j) {
        RowSource& rows = detail(j);
        const int keyField = requireField(rows, columnKeyField);
        const int captionField = requireField(rows, columnCaptionField);
        const int valueIndex = requireField(rows, valueField);
        const ColumnType valueType = rows.fieldType(valueIndex);
        const int detailRows = rows.rowCount();
        for (int i = 0; i < detailRows; ++i) {
            const QString key = rows.value(i, keyField).toString();
            qsizetype at = keys.indexOf(key);
            if (at < 0) {
                keys << key;
                at = keys.size() - 1;
                sheet.setText(1, masterColumns + 1 + int(at), rows.value(i, captionField).toString());
            }
            const QVariant v = rows.value(i, valueIndex);
            if (v.isValid() && !v.isNull())
                writeValue(sheet, j + 2, masterColumns + 1 + int(at), v, valueType, QStringLiteral("///"),
                           DisplayFormatOf(valueType));
        }
        progress.step();
    }

    const int lastColumn = masterColumns + int(keys.size());
    sheet.formatRange(1, 1, lastDataRow + 1, lastColumn, [](CellStyle& s) {
        s.bold = true;
        s.fontColour = 0x0000FF;
    });
    sheet.fitColumns(1, masterColumns);
    if (!keys.isEmpty()) {
        sheet.formatRange(1, masterColumns + 1, 1, lastColumn, [](CellStyle& s) {
            s.bold = true;
            s.rotated = true;
            s.fontColour = 0xFF0000;
            s.wrap = true;
        });
        sheet.row(1).height = 100;
        sheet.fitColumns(masterColumns + 1, lastColumn);
    }

    const QString name = fileName.isEmpty() ? (sheetName.isEmpty() ? QStringLiteral("CrossTab") : sheetName) : fileName;
    const QString target = MakeDocFileName(name, QStringLiteral(".xlsx"), fileName.isEmpty() ? nullptr : settings);
    book.save(target);
    progress.stop();
    showWorkbook(target);
    return target;
}

} // namespace reports
