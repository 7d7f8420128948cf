/*
 * Builds a workbook in memory and writes it out as an .xlsx through libxlsxwriter. Sheets hold
 * sparse rows of cells counted from 1, and a cell keeps its kind, text or number and an index into
 * the style list that the book shares among its sheets. Reading outside the stored cells gives
 * shared empty objects, while writing grows the rows as needed. Saving checks the cells and page
 * texts first, writes a temporary file beside the target, corrects the number texts inside it and
 * then renames it into place. Helpers for references, formulas and date serials serve both the
 * cells and the code that fills them.
 */
#include "reports/excel/XlsxBook.h"

#include "platform/office/SheetName.h"

#include "platform/Error.h"
#include "platform/SharedLibrary.h"
#include "platform/archive/ZipRewrite.h"
#include "platform/text/DecimalText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace reports {

namespace {

// The sheet limits of the .xlsx format; positions are checked against them when a cell is made,
// text lengths only when the book is saved.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr int kMaxCellText = 32767;
constexpr int kMaxHeaderText = 255;
// Given on saving to date cells whose style names no number format, since without one a date would
// show as its serial number.
const char* const kDefaultDateFormat = "dd.mm.yyyy";

// libxlsxwriter is loaded when the first book is saved rather than with the program: with
// the libraries it brings (OpenSSL's crypto among them) it would be mapped and relocated at
// every start for the exports alone.
#define XLSX_FUNCTIONS(X) \
    X(format_set_bg_color) \
    X(format_set_bold) \
    X(format_set_bottom) \
    X(format_set_font_color) \
    X(format_set_left) \
    X(format_set_num_format) \
    X(format_set_pattern) \
    X(format_set_right) \
    X(format_set_rotation) \
    X(format_set_text_wrap) \
    X(format_set_top) \
    X(lxw_strerror) \
    X(workbook_add_format) \
    X(workbook_add_worksheet) \
    X(workbook_close) \
    X(workbook_new_opt) \
    X(worksheet_fit_to_pages) \
    X(worksheet_freeze_panes) \
    X(worksheet_repeat_rows) \
    X(worksheet_set_column_opt) \
    X(worksheet_set_footer_opt) \
    X(worksheet_set_header_opt) \
    X(worksheet_set_landscape) \
    X(worksheet_set_margins) \
    X(worksheet_set_row_opt) \
    X(worksheet_write_blank) \
    X(worksheet_write_boolean) \
    X(worksheet_write_formula_num) \
    X(worksheet_write_formula_str) \
    X(worksheet_write_number) \
    X(worksheet_write_string)

// One pointer for each name in the list above, typed from the library's own header. A new library
// call needs its name in that list before save can use it.
struct XlsxApi {
#define XLSX_POINTER(name) decltype(&::name) name = nullptr;
    XLSX_FUNCTIONS(XLSX_POINTER)
#undef XLSX_POINTER
};

const XlsxApi& xlsxApi()
{
    // A static local, so the library is loaded and its names resolved once. When that throws, the
    // static stays unset and the next call tries again.
    static const XlsxApi api = [] {
        platform::SharedLibrary library({"libxlsxwriter.so.4"}, QStringLiteral("libxlsxwriter"));
        if (!library.isOpen()) throw VedError(library.failure());
        XlsxApi a;
// The list is expanded a second time here, so every pointer is filled or the whole load fails;
// save never has to test one for null.
#define XLSX_RESOLVE(name) \
    if (!library.resolve(#name, a.name)) throw VedError(library.failure());
        XLSX_FUNCTIONS(XLSX_RESOLVE)
#undef XLSX_RESOLVE
        return a;
    }();
    return api;
}

// Stands for cells beyond the stored ones, so that reading neither grows the sheet nor returns a
// dangling reference. The two functions below do the same for rows and columns.
const XlsxSheet::Cell& emptyCell()
{
    static const XlsxSheet::Cell cell;
    return cell;
}

const XlsxSheet::RowInfo& emptyRowInfo()
{
    static const XlsxSheet::RowInfo info;
    return info;
}

const XlsxSheet::ColumnInfo& emptyColumnInfo()
{
    static const XlsxSheet::ColumnInfo info;
    return info;
}

// Called before anything is resized. A position under 1 is a mistake in the calling code and is
// thrown as ProgramError; one past the sheet's limits comes from a report that is too large and is
// thrown as VedError.
void requirePosition(int row, int column)
{
    if (row < 1 || column < 1) throw ProgramError(QStringLiteral("Помилка програми. Немає клітинки %1, %2").arg(row).arg(column));
    if (row > kMaxRows)
        throw VedError(QStringLiteral("Звіт має більше рядків, ніж вміщує аркуш Excel (%1).").arg(kMaxRows));
    if (column > kMaxColumns)
        throw VedError(QStringLiteral("Звіт має більше колонок, ніж вміщує аркуш Excel (%1).").arg(kMaxColumns));
}

QDateTime dateOfSerial(double serial)
{
    // Serials below 61 count the spreadsheet's 29 February 1900 that never was.
    const double days = serial < 61 ? serial + 1 : serial;
    const qint64 whole = qint64(std::floor(days));
    const qint64 ms = qint64(std::llround((days - double(whole)) * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(whole), QTime(0, 0)).addMSecs(ms);
}

// Near enough to what the spreadsheet shows for the formats the exports use.
QString numberText(double value, const QString& format, bool date)
{
    // A number whose format contains "dd" is shown as a date too, whatever its cell's kind. The
    // tests go from the most special format to the plainest, and the first that fits decides.
    if (date || format.contains(QLatin1String("dd"), Qt::CaseInsensitive)) {
        const QDateTime dt = dateOfSerial(value);
        QString text = dt.date().toString(format.contains(QLatin1String("yyyy"), Qt::CaseInsensitive) || format.isEmpty()
                                              ? QStringLiteral("dd.MM.yyyy")
                                              : QStringLiteral("dd.MM.yy"));
        if (format.contains(QLatin1Char('h'), Qt::CaseInsensitive)) text += dt.time().toString(QStringLiteral(" h:mm"));
        return text;
    }
    // Tested before "0.00", so a format like 0.00% also ends here, without decimals: 0.25 gives
    // 25%.
    if (format.contains(QLatin1Char('%'))) return platform::DecimalText(value * 100, 0, 0) + QLatin1Char('%');
    if (format.contains(QLatin1String("0.00"))) {
        QString text = platform::DecimalText(value, 2, 2);
        if (format.contains(QLatin1String("#,##"))) {
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
            // Spaces go in from the right, so the positions still to come are not moved by those
            // already inserted. In 1234567.50 the point is at 7, spaces go in at 4 and then 1, and
            // the result is 1 234 567,50. The start keeps a space from following the minus sign in
            // -123,00.
            for (qsizetype i = point - 3; i > start; i -= 3) text.insert(i, QLatin1Char(' '));
        }
        return text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    if (format == QLatin1String("0")) return platform::DecimalText(value, 0, 0);
    return platform::ShortestDecimalText(value, u',');
}

std::string utf8(const QString& text) { return text.toStdString(); }

// A worksheet's XML with the value of every number cell (no type of its own, or a formula's
// number) written as the decimal it holds.
QByteArray xlsxCellNumbersAsHeld(const QByteArray& sheet)
{
    // Cells with a type attribute, such as shared texts, booleans and formulas with a text result,
    // do not match, because only r and s are allowed in the opening tag. Three groups are captured
    // so that just the digits between the value tags are replaced.
    static const QRegularExpression numberCell(
        QStringLiteral("(<c r=\"[A-Z]+[0-9]+\"(?: s=\"[0-9]+\")?>(?:<f>[^<]*</f>)?<v>)([-+.0-9Ee]+)(</v>)"));
    const QString text = QString::fromUtf8(sheet);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = numberCell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const double value = m.capturedView(2).toDouble(&ok);
        // Text that does not parse stays as it is: the copying position is not moved, so the next
        // piece copied includes it.
        if (!ok) continue;
        out += QStringView(text).mid(at, m.capturedStart(2) - at);
        out += platform::ShortestDecimalText(value);
        at = m.capturedEnd(2);
    }
    out += QStringView(text).mid(at);
    return out.toUtf8();
}

// The library takes a colour of 0 as not set, so black needs its own constant.
lxw_color_t lxwColour(int rgb) { return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb); }

uint8_t lxwLine(CellStyle::Line line)
{
    switch (line) {
    case CellStyle::Line::Thin: return LXW_BORDER_THIN;
    case CellStyle::Line::Dotted: return LXW_BORDER_DOTTED;
    case CellStyle::Line::None: break;
    }
    return LXW_BORDER_NONE;
}

bool defaultStyle(const CellStyle& s) { return s == CellStyle(); }

QString cellName(const XlsxSheet& sheet, int row, int column)
{
    return QStringLiteral("%1!%2").arg(sheet.name(), CellRef(row, column));
}

// Parentheses and quotes that do not pair make a file the spreadsheet repairs by
// dropping the formula.
bool formulaPairs(const QString& formula)
{
    int depth = 0;
    bool quoted = false;
    for (QChar c : formula) {
        if (c == u'"') quoted = !quoted;
        else if (!quoted && c == u'(') ++depth;
        else if (!quoted && c == u')' && --depth < 0) return false;
    }
    return depth == 0 && !quoted;
}

} // namespace

// --- references --------------------------------------------------------------------------------

QString ColumnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString CellRef(int row, int column) { return ColumnLetters(column) + QString::number(row); }

QString RangeRef(int row1, int column1, int row2, int column2)
{
    return CellRef(row1, column1) + QLatin1Char(':') + CellRef(row2, column2);
}

// Turns references relative to the given cell into letters and numbers: in row 9, column 4,
// R[-3]C:R[-1]C becomes D6:D8. A number in brackets is an offset, one without is absolute, and
// none means the cell's own row or column.
QString R1C1ToA1(const QString& formula, int row, int column)
{
    // The characters looked at before and after keep names and function calls that merely contain
    // R and C from being taken for references, as well as those that follow a sheet name.
    static const QRegularExpression ref(
        QStringLiteral("(?<![A-Za-z0-9_$.!])R(\\[-?\\d+\\]|\\d+)?C(\\[-?\\d+\\]|\\d+)?(?![A-Za-z0-9_(!])"));
    const auto part = [](const QString& text, int here) {
        if (text.isEmpty()) return here;
        if (text.startsWith(QLatin1Char('['))) return here + text.mid(1, text.size() - 2).toInt();
        return text.toInt();
    };
    // Texts in double quotes are not references.
    QString result;
    // After the split the pieces with odd numbers lie inside quotes and are copied untouched. A
    // doubled quote gives an empty piece between two texts, so the count stays right.
    const QStringList pieces = formula.split(QLatin1Char('"'));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i) result += QLatin1Char('"');
        if (i % 2) {
            result += pieces[i];
            continue;
        }
        QString piece = pieces[i];
        QString out;
        qsizetype last = 0;
        auto it = ref.globalMatch(piece);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += piece.mid(last, m.capturedStart() - last);
            const int r = part(m.captured(1), row);
            const int c = part(m.captured(2), column);
            // An offset that leads above row 1 or left of column 1 has no name in letters, so the
            // reference keeps its original text.
            out += r >= 1 && c >= 1 ? CellRef(r, c) : m.captured(0);
            last = m.capturedEnd();
        }
        out += piece.mid(last);
        result += out;
    }
    return result;
}

// Adds delta to the row of each reference that has no $ before its number. With a delta of 3,
// B5*$C$2 becomes B8*$C$2. Texts in quotes and references with a sheet name before them stay as
// they are.
QString ShiftRelativeRows(const QString& formula, int delta)
{
    static const QRegularExpression ref(
        QStringLiteral("(?<![A-Za-z0-9_$.!])(\\$?[A-Z]{1,3})(\\$?)(\\d+)(?![A-Za-z0-9_(!])"));
    if (delta == 0) return formula;
    QString result;
    const QStringList pieces = formula.split(QLatin1Char('"'));
    for (int i = 0; i < pieces.size(); ++i) {
        if (i) result += QLatin1Char('"');
        if (i % 2) {
            result += pieces[i];
            continue;
        }
        const QString& piece = pieces[i];
        qsizetype last = 0;
        for (auto it = ref.globalMatch(piece); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            result += piece.mid(last, m.capturedStart() - last);
            if (m.captured(2).isEmpty())
                result += m.captured(1) + QString::number(m.captured(3).toInt() + delta);
            else
                result += m.captured(0);
            last = m.capturedEnd();
        }
        result += piece.mid(last);
    }
    return result;
}

// Counts days from 30 December 1899 with the time as a fraction: 1 January 1900 at noon is 2 - 1 +
// 0.5 = 1.5. The date parts are used as they stand, with no change of time zone.
double ExcelSerial(const QDateTime& value)
{
    const QDate date = value.date();
    double days = double(QDate(1899, 12, 30).daysTo(date));
    // The spreadsheet counts a 29 February 1900 that never was.
    if (date < QDate(1900, 3, 1)) days -= 1;
    const QTime t = value.time();
    return days + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

// --- sheet -------------------------------------------------------------------------------------

const XlsxSheet::Cell& XlsxSheet::cell(int row, int column) const
{
    if (row < 1 || column < 1 || row > m_rows.size()) return emptyCell();
    const QList<Cell>& cells = m_rows.at(row - 1);
    return column > cells.size() ? emptyCell() : cells.at(column - 1);
}

// The one way by which the setters create cells. It lengthens the row list and then just the one
// row, and new cells are empty with style 0. The reference lasts only until the sheet grows again,
// so it must not be kept across another write.
XlsxSheet::Cell& XlsxSheet::at(int row, int column)
{
    requirePosition(row, column);
    if (m_rows.size() < row) m_rows.resize(row);
    QList<Cell>& cells = m_rows[row - 1];
    if (cells.size() < column) cells.resize(column);
    return cells[column - 1];
}

// The setters change the content and leave the style alone, so a cell may be styled before or
// after it is filled. They also drop the result of any formula that was there before.
void XlsxSheet::setText(int row, int column, const QString& text)
{
    Cell& c = at(row, column);
    c.kind = text.isEmpty() ? Cell::Kind::Empty : Cell::Kind::Text;
    c.text = text;
    c.hasResult = false;
}

void XlsxSheet::setNumber(int row, int column, double value)
{
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Number;
    c.text.clear();
    c.number = value;
    c.hasResult = false;
}

void XlsxSheet::setBoolean(int row, int column, bool value)
{
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Boolean;
    c.text.clear();
    c.number = value ? 1 : 0;
    c.hasResult = false;
}

void XlsxSheet::setDate(int row, int column, const QDateTime& value)
{
    // The spreadsheet has no serials before 1900, so such a date is written as text. An invalid
    // one gives an empty text, which leaves the cell empty.
    if (!value.isValid() || value.date() < QDate(1900, 1, 1)) {
        setText(row, column, value.date().toString(QStringLiteral("dd.MM.yyyy")));
        return;
    }
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Date;
    c.text.clear();
    c.number = ExcelSerial(value);
    c.hasResult = false;
}

// Marks the formula as having no known result, so displayText gives the formula's text and
// numericValue reports no number. The variant below calls this one first and then adds the result.
void XlsxSheet::setFormula(int row, int column, const QString& formula)
{
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Formula;
    c.text = formula;
    c.number = 0;
    c.hasResult = false;
}

void XlsxSheet::setFormula(int row, int column, const QString& formula, double result)
{
    setFormula(row, column, formula);
    Cell& c = at(row, column);
    c.number = result;
    c.hasResult = true;
}

void XlsxSheet::clear(int row, int column)
{
    // An empty cell needs no change, and leaving here keeps clear from growing the sheet for a
    // position outside it. The style of a cleared cell remains.
    if (cell(row, column).kind == Cell::Kind::Empty) return;
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Empty;
    c.text.clear();
    c.number = 0;
    c.hasResult = false;
}

bool XlsxSheet::isBlank(int row, int column) const
{
    const Cell& c = cell(row, column);
    return c.kind == Cell::Kind::Empty || (c.kind == Cell::Kind::Text && c.text.isEmpty());
}

QString XlsxSheet::displayText(int row, int column) const
{
    const Cell& c = cell(row, column);
    const QString& format = m_book.styleAt(c.style).numberFormat;
    switch (c.kind) {
    case Cell::Kind::Empty: return {};
    case Cell::Kind::Text: return c.text;
    case Cell::Kind::Boolean: return c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Cell::Kind::Number: return numberText(c.number, format, false);
    case Cell::Kind::Date: return numberText(c.number, format, true);
    case Cell::Kind::Formula: return c.hasResult ? numberText(c.number, format, false) : c.text;
    }
    return {};
}

// Dates and booleans also keep a number inside but are not reported as numeric here. For them, as
// for text, the answer is 0 with isNumber false; the pointer may be null.
double XlsxSheet::numericValue(int row, int column, bool* isNumber) const
{
    const Cell& c = cell(row, column);
    const bool number = c.kind == Cell::Kind::Number || (c.kind == Cell::Kind::Formula && c.hasResult);
    if (isNumber) *isNumber = number;
    return number ? c.number : 0;
}

// A cell that is empty but styled still counts as used, since it is written to the file for its
// borders or background.
int XlsxSheet::lastRow() const
{
    for (int r = int(m_rows.size()); r > 0; --r)
        for (const Cell& c : m_rows.at(r - 1))
            if (c.kind != Cell::Kind::Empty || c.style != 0) return r;
    return 0;
}

int XlsxSheet::lastColumn() const
{
    int last = 0;
    for (const QList<Cell>& cells : m_rows)
        for (int c = int(cells.size()); c > last; --c)
            if (cells.at(c - 1).kind != Cell::Kind::Empty || cells.at(c - 1).style != 0) {
                last = c;
                break;
            }
    return last;
}

// With 10 rows, inserting 2 at row 4 makes the old row 4 row 6. The cells move as they are,
// formula texts included. Rows and their properties are two lists of different lengths, so each is
// moved only if it reaches that far; past the end there is nothing to push down.
void XlsxSheet::insertRows(int row, int count)
{
    if (count <= 0 || row < 1) return;
    if (row <= m_rows.size()) {
        // Checked before the insertion, so a sheet that would grow past the limit is left
        // unchanged.
        requirePosition(int(m_rows.size()) + count, 1);
        m_rows.insert(row - 1, count, QList<Cell>());
    }
    if (row <= m_rowInfo.size()) m_rowInfo.insert(row - 1, count, RowInfo());
}

// Replaces whatever the target row held and leaves the source row empty. A source row that was
// never stored is ignored.
void XlsxSheet::moveRow(int from, int to)
{
    if (from == to || from < 1 || from > m_rows.size()) return;
    requirePosition(to, 1);
    // The list is grown before the exchange, because growing it may move its rows in memory.
    if (m_rows.size() < to) m_rows.resize(to);
    m_rows[to - 1] = std::exchange(m_rows[from - 1], QList<Cell>());
    // A row's formulas refer to their own row (and to fixed cells): they move with it, as
    // the spreadsheet moves them when it inserts rows.
    for (Cell& c : m_rows[to - 1])
        if (c.kind == Cell::Kind::Formula) c.text = ShiftRelativeRows(c.text, to - from);
    if (from <= m_rowInfo.size()) {
        if (m_rowInfo.size() < to) m_rowInfo.resize(to);
        m_rowInfo[to - 1] = std::exchange(m_rowInfo[from - 1], RowInfo());
    }
}

const CellStyle& XlsxSheet::style(int row, int column) const { return m_book.styleAt(cell(row, column).style); }

const CellStyle& XlsxSheet::styleOf(int index) const { return m_book.styleAt(index); }
int XlsxSheet::styleIndexOf(const CellStyle& style) { return m_book.styleIndex(style); }

// The default style on a cell that was never stored equals what reading it gives, so the early
// return keeps the sheet from growing for nothing.
void XlsxSheet::setStyle(int row, int column, const CellStyle& style)
{
    const int index = m_book.styleIndex(style);
    if (index == cell(row, column).style) return;
    at(row, column).style = index;
}

// Gives a row's properties for changing and creates them as needed; rowInfo only reads them. Like
// the cell references, the result is not valid once the list has grown. The same holds for column
// and columnInfo below.
XlsxSheet::RowInfo& XlsxSheet::row(int row)
{
    requirePosition(row, 1);
    if (m_rowInfo.size() < row) m_rowInfo.resize(row);
    return m_rowInfo[row - 1];
}

const XlsxSheet::RowInfo& XlsxSheet::rowInfo(int row) const
{
    return row >= 1 && row <= m_rowInfo.size() ? m_rowInfo.at(row - 1) : emptyRowInfo();
}

XlsxSheet::ColumnInfo& XlsxSheet::column(int column)
{
    requirePosition(1, column);
    if (m_columnInfo.size() < column) m_columnInfo.resize(column);
    return m_columnInfo[column - 1];
}

const XlsxSheet::ColumnInfo& XlsxSheet::columnInfo(int column) const
{
    return column >= 1 && column <= m_columnInfo.size() ? m_columnInfo.at(column - 1) : emptyColumnInfo();
}

// Sets widths by the number of characters in the longest line shown, so it has to run after the
// cells and their styles are set. Rotated and blank cells are skipped, and a column with nothing
// to measure keeps its width.
void XlsxSheet::fitColumns(int column1, int column2, double maxWrapped)
{
    const int rows = lastRow();
    for (int c = column1; c <= column2; ++c) {
        double widest = 0;
        for (int r = 1; r <= rows; ++r) {
            const CellStyle& s = style(r, c);
            if (s.rotated || isBlank(r, c)) continue;
            double length = 0;
            for (const QString& line : displayText(r, c).split(QLatin1Char('\n')))
                length = qMax(length, double(line.size()));
            // The limit is applied before the widening for bold: 60 bold characters wrapped at 40
            // count as 44, and with the margin of 2 the width is 46.
            if (s.wrap) length = qMin(length, maxWrapped);
            // Bold letters are wider.
            if (s.bold) length *= 1.1;
            widest = qMax(widest, length);
        }
        // 255 is the widest column the spreadsheet accepts.
        if (widest > 0) column(c).width = qMin(255.0, widest + 2);
    }
}

// --- book --------------------------------------------------------------------------------------

XlsxBook::XlsxBook() { m_styles << CellStyle(); }
XlsxBook::~XlsxBook() = default;

QString XlsxBook::SheetNameFor(const QString& text) { return office::FitSheetName(text); }

// Fits the name with regard to those already in the book. The sheets are held by pointer, so the
// returned reference stays valid when more are added, and each gets the book itself because it
// looks up its styles there.
XlsxSheet& XlsxBook::addSheet(const QString& name)
{
    QStringList taken;
    for (const auto& s : m_sheets) taken << s->name();
    const QString sheetName = office::FitSheetName(name, taken, int(m_sheets.size()) + 1);
    m_sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(*this, sheetName)));
    return *m_sheets.back();
}

// Equal styles share one index, found by comparing through the list. Index 0 is the default style
// put in by the constructor, and the sheets take 0 to mean unstyled, so it must stay first. Styles
// are only added, so an index once given stays good.
int XlsxBook::styleIndex(const CellStyle& style)
{
    const qsizetype i = m_styles.indexOf(style);
    if (i >= 0) return int(i);
    m_styles << style;
    return int(m_styles.size() - 1);
}

// Either the target is replaced by a whole new workbook or an exception is thrown and the target
// is left as it was. On the way every failure after the library has begun removes the temporary
// file.
void XlsxBook::save(const QString& fileName) const
{
    // Checked before the file is begun, so a refusal leaves nothing behind.
    for (const auto& sheet : m_sheets) {
        const XlsxSheet& s = *sheet;
        for (int r = 1; r <= s.m_rows.size(); ++r)
            for (int c = 1; c <= s.m_rows.at(r - 1).size(); ++c) {
                const XlsxSheet::Cell& cell = s.m_rows.at(r - 1).at(c - 1);
                if (cell.kind == XlsxSheet::Cell::Kind::Text && cell.text.size() > kMaxCellText)
                    throw VedError(QStringLiteral("Текст клітинки %1 довший за %2 знаків, які вміщує клітинка Excel.")
                                       .arg(cellName(s, r, c))
                                       .arg(kMaxCellText));
                if (cell.kind == XlsxSheet::Cell::Kind::Formula && !formulaPairs(cell.text))
                    throw VedError(QStringLiteral("Неправильна формула в клітинці %1: %2").arg(cellName(s, r, c), cell.text));
            }
        // Built the same way as when the sheet is written below, because the limit applies to the
        // text with its &L and &R marks.
        const QString header = s.page.leftHeader.isEmpty() ? QString() : QStringLiteral("&L") + s.page.leftHeader;
        QString footer;
        if (!s.page.leftFooter.isEmpty()) footer += QStringLiteral("&L") + s.page.leftFooter;
        if (!s.page.rightFooter.isEmpty()) footer += QStringLiteral("&R") + s.page.rightFooter;
        if (header.size() > kMaxHeaderText || footer.size() > kMaxHeaderText)
            throw ProgramError(QStringLiteral("Помилка програми. Колонтитул аркуша довший за %1 знаків").arg(kMaxHeaderText));
    }

    const QFileInfo target(fileName);
    if (!target.dir().exists())
        throw VedError(QStringLiteral("Неможливо записати файл %1: немає папки %2")
                           .arg(QDir::toNativeSeparators(fileName), QDir::toNativeSeparators(target.absolutePath())));
    // In the target's own folder, since a rename cannot cross from one file system to another. The
    // random number keeps two saves to the same name from sharing a temporary file.
    const QString work = target.absolutePath() + QStringLiteral("/.~%1.%2.xlsx")
                                                     .arg(target.completeBaseName())
                                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Taken before the workbook is begun, so a missing library leaves no file behind.
    const XlsxApi& xlsx = xlsxApi();
    const QByteArray workName = QFile::encodeName(work);
    lxw_workbook_options options{};
    lxw_workbook* wb = xlsx.workbook_new_opt(workName.constData(), &options);
    if (!wb) throw VedError(QStringLiteral("Неможливо записати файл ") + QDir::toNativeSeparators(fileName));

    lxw_error firstError = LXW_NO_ERROR;
    QString badSheet;
    // Remembers the first failure only. Writing goes on after it, because the workbook has to be
    // closed in any case and the error is reported afterwards.
    const auto keep = [&firstError](lxw_error e) {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR) firstError = e;
    };
    QHash<int, lxw_format*> formats;        // by style index; dates without a format apart
    QHash<int, lxw_format*> dateFormats;
    // Makes a library format the first time a style is used and returns the same one later. The
    // default style needs none and gives null, except for a date. The formats belong to the
    // workbook and are freed with it.
    const auto formatOf = [&](int index, bool date) -> lxw_format* {
        CellStyle s = m_styles.at(index);
        const bool defaultDate = date && s.numberFormat.isEmpty();
        if (defaultStyle(s) && !defaultDate) return nullptr;
        // A date and a number may share a style index without a number format, and only the date
        // needs the default one, so they are kept in separate tables.
        QHash<int, lxw_format*>& cache = defaultDate ? dateFormats : formats;
        if (lxw_format* f = cache.value(index)) return f;
        if (defaultDate) s.numberFormat = QString::fromLatin1(kDefaultDateFormat);
        lxw_format* f = xlsx.workbook_add_format(wb);
        if (!s.numberFormat.isEmpty()) xlsx.format_set_num_format(f, utf8(s.numberFormat).c_str());
        if (s.background != kNoColour) {
            xlsx.format_set_pattern(f, LXW_PATTERN_SOLID);
            xlsx.format_set_bg_color(f, lxwColour(s.background));
        }
        if (s.fontColour != kNoColour) xlsx.format_set_font_color(f, lxwColour(s.fontColour));
        if (s.bold) xlsx.format_set_bold(f);
        if (s.wrap) xlsx.format_set_text_wrap(f);
        if (s.rotated) xlsx.format_set_rotation(f, 90);
        if (s.top != CellStyle::Line::None) xlsx.format_set_top(f, lxwLine(s.top));
        if (s.bottom != CellStyle::Line::None) xlsx.format_set_bottom(f, lxwLine(s.bottom));
        if (s.left != CellStyle::Line::None) xlsx.format_set_left(f, lxwLine(s.left));
        if (s.right != CellStyle::Line::None) xlsx.format_set_right(f, lxwLine(s.right));
        cache.insert(index, f);
        return f;
    };

    for (const auto& sheet : m_sheets) {
        const XlsxSheet& s = *sheet;
        // A sheet without a name gets the library's own default name. A refused name ends the loop
        // but not the function, as the workbook still has to be closed.
        lxw_worksheet* ws = xlsx.workbook_add_worksheet(wb, s.m_name.isEmpty() ? nullptr : utf8(s.m_name).c_str());
        if (!ws) {
            badSheet = s.m_name;
            break;
        }
        for (int c = 1; c <= s.m_columnInfo.size(); ++c) {
            const XlsxSheet::ColumnInfo& info = s.m_columnInfo.at(c - 1);
            // Columns left at their defaults are not written; a hidden one without a width gets
            // the standard width.
            if (info.width <= 0 && !info.hidden) continue;
            lxw_row_col_options o{};
            o.hidden = info.hidden;
            keep(xlsx.worksheet_set_column_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1),
                                          info.width > 0 ? info.width : LXW_DEF_COL_WIDTH, nullptr, &o));
        }
        for (int r = 1; r <= s.m_rowInfo.size(); ++r) {
            const XlsxSheet::RowInfo& info = s.m_rowInfo.at(r - 1);
            // For the first row this asks for row 0 and gets the empty properties, so no test is
            // needed.
            const XlsxSheet::RowInfo& before = s.rowInfo(r - 1);
            // The row under a folded group shows the "+" that unfolds it.
            const bool collapsed = !info.hidden && before.hidden && before.level > info.level;
            if (info.level == 0 && !info.hidden && info.height <= 0 && !collapsed) continue;
            lxw_row_col_options o{};
            o.hidden = info.hidden;
            // The spreadsheet allows outline levels up to 7, so deeper ones are cut to that.
            o.level = uint8_t(qBound(0, info.level, 7));
            o.collapsed = collapsed;
            keep(xlsx.worksheet_set_row_opt(ws, lxw_row_t(r - 1), info.height > 0 ? info.height : LXW_DEF_ROW_HEIGHT,
                                       nullptr, &o));
        }
        for (int r = 1; r <= s.m_rows.size(); ++r) {
            const QList<XlsxSheet::Cell>& cells = s.m_rows.at(r - 1);
            for (int c = 1; c <= cells.size(); ++c) {
                const XlsxSheet::Cell& cell = cells.at(c - 1);
                const lxw_row_t row = lxw_row_t(r - 1);
                const lxw_col_t col = lxw_col_t(c - 1);
                switch (cell.kind) {
                case XlsxSheet::Cell::Kind::Empty:
                    // An empty cell is written only for its style.
                    if (cell.style) keep(xlsx.worksheet_write_blank(ws, row, col, formatOf(cell.style, false)));
                    break;
                case XlsxSheet::Cell::Kind::Text:
                    keep(xlsx.worksheet_write_string(ws, row, col, utf8(cell.text).c_str(), formatOf(cell.style, false)));
                    break;
                case XlsxSheet::Cell::Kind::Number:
                    keep(xlsx.worksheet_write_number(ws, row, col, cell.number, formatOf(cell.style, false)));
                    break;
                case XlsxSheet::Cell::Kind::Boolean:
                    keep(xlsx.worksheet_write_boolean(ws, row, col, cell.number != 0, formatOf(cell.style, false)));
                    break;
                case XlsxSheet::Cell::Kind::Date:
                    // The file has no separate kind for dates here: the serial goes in as a
                    // number, and the format alone makes it a date.
                    keep(xlsx.worksheet_write_number(ws, row, col, cell.number, formatOf(cell.style, true)));
                    break;
                case XlsxSheet::Cell::Kind::Formula:
                    // A known result is stored with the formula, so a program that does not
                    // calculate can still show it. Without one an empty text is stored.
                    if (cell.hasResult)
                        keep(xlsx.worksheet_write_formula_num(ws, row, col, utf8(cell.text).c_str(),
                                                         formatOf(cell.style, false), cell.number));
                    else
                        keep(xlsx.worksheet_write_formula_str(ws, row, col, utf8(cell.text).c_str(),
                                                         formatOf(cell.style, false), ""));
                    break;
                }
            }
        }

        const XlsxSheet::PageSetup& p = s.page;
        // Margins are held in points and the library takes inches, so 36 gives 0.5. A negative
        // value tells it to keep its default, which is how a margin of 0 ends up too.
        const auto inches = [](double points) { return points > 0 ? points / 72.0 : -1.0; };
        xlsx.worksheet_set_margins(ws, inches(p.left), inches(p.right), inches(p.top), inches(p.bottom));
        QString header, footer;
        if (!p.leftHeader.isEmpty()) header = QStringLiteral("&L") + p.leftHeader;
        if (!p.leftFooter.isEmpty()) footer += QStringLiteral("&L") + p.leftFooter;
        if (!p.rightFooter.isEmpty()) footer += QStringLiteral("&R") + p.rightFooter;
        lxw_header_footer_options headerOptions{};
        headerOptions.margin = p.header > 0 ? p.header / 72.0 : 0.3;
        lxw_header_footer_options footerOptions{};
        footerOptions.margin = p.footer > 0 ? p.footer / 72.0 : 0.3;
        if (!header.isEmpty()) keep(xlsx.worksheet_set_header_opt(ws, utf8(header).c_str(), &headerOptions));
        if (!footer.isEmpty()) keep(xlsx.worksheet_set_footer_opt(ws, utf8(footer).c_str(), &footerOptions));
        // The library counts rows from 0 with both ends included: 2 title rows are rows 0 to 1.
        if (p.titleRows > 0) keep(xlsx.worksheet_repeat_rows(ws, 0, lxw_row_t(p.titleRows - 1)));
        if (p.landscape) xlsx.worksheet_set_landscape(ws);
        // A 0 in one direction lets the sheet take as many pages as it needs there; with 0 in both
        // no scaling is asked for.
        if (p.fitWide > 0 || p.fitTall > 0) xlsx.worksheet_fit_to_pages(ws, uint16_t(qMax(0, p.fitWide)), uint16_t(qMax(0, p.fitTall)));
        // The position held is the first cell that scrolls. Row 2, column 1 becomes 1 and 0, which
        // freezes the top row and no columns.
        if (p.frozenRow > 0 && p.frozenColumn > 0)
            xlsx.worksheet_freeze_panes(ws, lxw_row_t(p.frozenRow - 1), lxw_col_t(p.frozenColumn - 1));
    }

    // This is where the file is really written. It also frees the workbook with its sheets and
    // formats, so none of those pointers may be used afterwards.
    const lxw_error closed = xlsx.workbook_close(wb);
    keep(closed);
    const QString shown = QDir::toNativeSeparators(fileName);
    // Reported ahead of other errors because it can name the sheet at fault.
    if (!badSheet.isNull()) {
        QFile::remove(work);
        throw VedError(QStringLiteral("Неможливо записати файл %1: Excel не приймає назву аркуша \"%2\".").arg(shown, badSheet));
    }
    if (firstError != LXW_NO_ERROR) {
        QFile::remove(work);
        throw VedError(QStringLiteral("Неможливо записати файл %1: %2").arg(shown, QString::fromUtf8(xlsx.lxw_strerror(firstError))));
    }
    // The library writes a number with sixteen digits (0.07 as 0.07000000000000001): each
    // cell gets the decimal its value holds instead.
    try {
        platform::RewriteZipEntries(work, [](const QString& name, QByteArray& data) {
            // Only the sheets' own XML is changed; the entry name begins like this for sheet1.xml
            // and those after it.
            if (name.startsWith(QLatin1String("xl/worksheets/sheet"))) data = xlsxCellNumbersAsHeld(data);
        });
    } catch (const VedError&) {
        QFile::remove(work);
        throw;
    }
    // rename() replaces the old file in one step, so a reader never meets half a file.
    if (std::rename(workName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(work);
        throw VedError(QStringLiteral("Неможливо записати файл %1: він відкритий іншою програмою або папка недоступна.").arg(shown));
    }
}

} // namespace reports
