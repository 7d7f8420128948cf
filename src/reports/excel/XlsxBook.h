#pragma once
// A workbook built in memory and written once as an .xlsx file. The exports shape their
// sheet as a spreadsheet program lets a macro shape it (rows inserted, ranges formatted,
// cells emptied) and only then save; the file format wants every cell's final format
// when the cell is written. Rows and columns are 1-based, as a spreadsheet counts them.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace reports {

// A colour as 0xRRGGBB; kNoColour for none.
inline constexpr int kNoColour = -1;

struct CellStyle {
    enum class Line : unsigned char { None, Thin, Dotted };
    QString numberFormat;   // the spreadsheet's format code; empty: General
    int background = kNoColour;
    int fontColour = kNoColour;
    bool bold = false;
    bool wrap = false;
    bool rotated = false;   // text turned by 90 degrees
    Line top = Line::None;
    Line bottom = Line::None;
    Line left = Line::None;
    Line right = Line::None;
    bool operator==(const CellStyle&) const = default;
};

class XlsxBook;

class XlsxSheet {
public:
    struct Cell {
        enum class Kind : unsigned char { Empty, Text, Number, Boolean, Date, Formula };
        Kind kind = Kind::Empty;
        QString text;            // a text, or a formula in A1 notation with its "="
        double number = 0;       // a number, a boolean (1 or 0), a date's serial, a formula's value
        bool hasResult = false;  // a formula whose value is known
        int style = 0;
    };
    struct RowInfo {
        int level = 0;        // outline level
        bool hidden = false;
        double height = 0;    // points; 0: the spreadsheet program fits it
    };
    struct ColumnInfo {
        double width = 0;     // characters; 0: the default width
        bool hidden = false;
    };
    struct PageSetup {
        QString leftHeader, leftFooter, rightFooter;   // texts with the &P &N &D &T codes
        int titleRows = 0;
        // Margins in points; 0 keeps the program's default.
        double left = 0, right = 0, top = 0, bottom = 0, header = 0, footer = 0;
        int fitWide = 0, fitTall = 0;
        int frozenRow = 0, frozenColumn = 0;   // the first cell that scrolls; 0: no panes
        bool landscape = false;
    };

    const QString& name() const { return m_name; }

    // --- cells ---
    const Cell& cell(int row, int column) const;   // an empty cell outside the used area
    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    void setBoolean(int row, int column, bool value);
    // A date before 1900 cannot be a spreadsheet date: it is written as its text.
    void setDate(int row, int column, const QDateTime& value);
    // formula in A1 notation beginning with "="; result, when known, is shown until the
    // program recalculates.
    void setFormula(int row, int column, const QString& formula);
    void setFormula(int row, int column, const QString& formula, double result);
    // Empties the cell; its format stays.
    void clear(int row, int column);
    // Whether the cell holds nothing (an empty text counts as nothing).
    bool isBlank(int row, int column) const;
    // What the cell shows, near enough for comparing cells and fitting widths.
    QString displayText(int row, int column) const;
    // A number, or the known value of a formula; 0 for anything else.
    double numericValue(int row, int column, bool* isNumber = nullptr) const;

    // Last row and column holding a value or a format; 0 for an empty sheet.
    int lastRow() const;
    int lastColumn() const;
    // Shifts the rows from row on down by count (their row information too).
    void insertRows(int row, int count);
    // Moves a row's cells and row information to another row, leaving an empty row.
    void moveRow(int from, int to);

    // --- formats ---
    const CellStyle& style(int row, int column) const;
    template <class Change> void formatRange(int row1, int column1, int row2, int column2, Change change)
    {
        // A range holds few distinct formats: each is changed once.
        QHash<int, int> changed;
        for (int r = row1; r <= row2; ++r)
            for (int c = column1; c <= column2; ++c) {
                const int before = cell(r, c).style;
                auto it = changed.constFind(before);
                if (it == changed.cend()) {
                    CellStyle s = styleOf(before);
                    change(s);
                    it = changed.insert(before, styleIndexOf(s));
                }
                if (*it != before) at(r, c).style = *it;
            }
    }
    void setStyle(int row, int column, const CellStyle& style);

    RowInfo& row(int row);
    const RowInfo& rowInfo(int row) const;
    ColumnInfo& column(int column);
    const ColumnInfo& columnInfo(int column) const;
    // Widths that show the columns' longest texts (rotated cells aside), as the program's
    // "fit" does; a wrapped cell counts its longest line up to maxWrapped characters.
    void fitColumns(int column1, int column2, double maxWrapped = 255);

    PageSetup page;

private:
    friend class XlsxBook;
    XlsxSheet(XlsxBook& book, QString name) : m_book(book), m_name(std::move(name)) {}
    Cell& at(int row, int column);
    const CellStyle& styleOf(int index) const;
    int styleIndexOf(const CellStyle& style);

    XlsxBook& m_book;
    QString m_name;
    QList<QList<Cell>> m_rows;           // [row - 1][column - 1]
    QList<RowInfo> m_rowInfo;            // [row - 1]
    QList<ColumnInfo> m_columnInfo;      // [column - 1]
};

class XlsxBook {
public:
    XlsxBook();
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // A sheet name the file format takes: at most 31 characters (cut at a blank where that
    // keeps most of it), none of []:*?/\ and no apostrophe at either end (each of those
    // becomes "_"); empty: "Аркуш1" (office::FitSheetName).
    static QString SheetNameFor(const QString& text);
    // A new sheet under that name, fitted and unlike the book's other sheets' names.
    XlsxSheet& addSheet(const QString& name);
    int sheetCount() const { return int(m_sheets.size()); }
    XlsxSheet& sheet(int index) { return *m_sheets.at(index - 1); }   // 1-based

    int styleIndex(const CellStyle& style);
    const CellStyle& styleAt(int index) const { return m_styles.at(index); }

    // Writes the workbook; an existing file is replaced only when the new one is complete.
    // Throws VedError with the reason when it cannot.
    void save(const QString& fileName) const;

private:
    std::vector<std::unique_ptr<XlsxSheet>> m_sheets;
    QList<CellStyle> m_styles;   // [0] the default
};

// The spreadsheet's column letters: 1 → A, 27 → AA.
QString ColumnLetters(int column);
// "C5", or "C2:C7" for two cells.
QString CellRef(int row, int column);
QString RangeRef(int row1, int column1, int row2, int column2);
// A formula with R1C1 references (R[-1]C, RC[2], R3C1, R[-3]C:R[-1]C) in A1 notation,
// relative to the cell at row, column; A1 references are left as they are.
QString R1C1ToA1(const QString& formula, int row, int column);
// The formula of a cell moved delta rows down: its relative row numbers follow, "$" rows stay.
QString ShiftRelativeRows(const QString& formula, int delta);
// The serial number a spreadsheet keeps for a date and time (1 = 1 January 1900).
double ExcelSerial(const QDateTime& value);

} // namespace reports
