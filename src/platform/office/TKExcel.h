#pragma once
// The spreadsheet twin of TKWord: LibreOffice Calc, headless, in a hidden frame of the
// session's office. Rows and columns are counted from 1 everywhere.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtContainerFwd>
#include <memory>

namespace office {

struct FillValue;
struct FillCells;

enum TKExcelVersion : unsigned char {
    keExcelDefault = 0,
    keExcel97 = 1,
    keExcel2000 = 2,
    keExcelXP = 3,
    keExcel2003 = 4,
    keExcel2007 = 5,
    keExcel2010 = 6,
    keExcelOOCalc = 7,
};

enum TKExcelDisplayFormat : unsigned char {
    keCellFormula = 0,
    keCellString = 1,
    keCellInteger = 2,
    keCellBoolean = 3,
    keCellFloat = 4,
    keCellDate = 5,
    keCellDateTime = 6,
    keCellPercent = 7,
};

enum TKExcelFormatOption : unsigned char {
    keFmtBold,
    keFmtUnderline,
    keFmtRotate,
    keFmtFontColor,
    keFmtBackColor,
    keFmtBorderTop,
    keFmtBorderBottom,
    keFmtBorderLeft,
    keFmtBorderRight,
    keFmtBorderInsideH,
    keFmtBorderInsideV,
    keFmtBorderAll,
    keFmtAutoFitColumns,
    keFmtAutoFitRows,
    keFmtWrapText,
    keFmtNumberFormat,
    keFmtColumnWidth,
    keFmtRowHeight,
    keFmtHideColumn,
    keFmtHideRow,
};
// A set of options: bit n for option n.
using TKExcelFormatOptions = quint32;
constexpr TKExcelFormatOptions fmt(TKExcelFormatOption o) { return TKExcelFormatOptions(1) << o; }

enum TKExcelLineStyle : unsigned char { keLineDot, keLineDash, keLineSolid, keLineDouble, keLineNone };

enum TKExcelSubtotalFunction : unsigned char { keSubSum, keSubCount, keSubCountNums, keSubAverage, keSubMax, keSubMin };

class TKExcel {
public:
    TKExcel();
    // Drops the workbook without closing the office (a shown workbook stays with the user).
    ~TKExcel();
    TKExcel(const TKExcel&) = delete;
    TKExcel& operator=(const TKExcel&) = delete;

    // As TKWord::Connect.
    void Connect(TKExcelVersion version);
    bool NewDocument(const QString& templateName);
    // Opens a copy of the file (the file itself stays untouched and unlocked).
    bool OpenDocument(const QString& fileName);
    bool CloseDocument(bool save);
    // Stores the workbook in the Excel 97 format, every sheet's name first fitted as
    // spreadsheet programs take it (at most 31 characters, none two alike).
    bool SaveAs(const QString& fileName);
    // Prints the workbook once on the CUPS queue (its PDF through lp).
    bool PrintOut(const QString& printer);
    void Quit();
    // Sheets 1 to 3; false for any other index.
    bool SelectSheet(int index);

    // A value: null, a number, a date, a text; a text of two or more characters that
    // starts with "=" is a formula (R1C1 references and Russian function names are
    // turned into A1 and English ones for Calc). A list of rows (each a list of values)
    // fills the range from its first cell.
    bool SetRangeValue(int row1, int column1, int row2, int column2, const QVariant& value, bool asFormula);
    // The values (or formulas) of the range: a list of rows, each a list of values.
    void GetRangeValue(int row1, int column1, int row2, int column2, QVariant& value, bool asFormula);
    bool SetCell(int row, int column, const QVariant& value, bool asFormula);
    void GetCell(int row, int column, QVariant& value, bool asFormula);
    bool GetSelectionCell(int& row, int& column);
    // The formula of the selected cell.
    bool GetCurrentCell(QVariant& value);
    void SelectCell(int row, int column);
    // The last row of the used area.
    int LastRow();
    void InsertRow(int row);
    // Chooses the row PasteRow copies.
    void CopyRow(int row);
    void DeleteRow(int row);
    // Inserts a copy of the chosen row, as it stands now, at row (the row there moves
    // down): values, formulas, formats, merged cells and height.
    void PasteRow(int row);
    void SelectRow(int row);
    // Selects the first cell that holds the text ("*" one or more characters with wildcards).
    bool FindText(const QString& text, bool matchCase, bool wildcards);
    // Replaces in the used area, or in the selection; true when something was replaced.
    bool ReplaceText(const QString& search, const QString& replacement, bool matchCase, bool wildcards,
                     bool inSelection);
    // The last step of a template fill (FillValues.h), over the used area: a cell that holds
    // nothing but a mark of a number or a date takes that number or date (unless the cell is
    // formatted as text; a date gets a date format when its cell has none); any other cell
    // holding marks takes its text with the values' texts, as typed, never read as a number,
    // a date or a formula; in a formula the values stand as constants. A written text that
    // does not fit on one line in its cell (and the empty cells it would run into) wraps
    // within the cell, and its rows grow to show it whole. Raises OfficeError on failure.
    void WriteFillValues(const QHash<QString, FillValue>& values);
    // The used area's cells for a template fill (FillValues.h). Raises OfficeError on failure.
    void ReadFillCells(FillCells& cells);
    // The model row of a template's goods lines becomes count - 1 rows in its place: copies
    // of it (values, formulas, formats, merged cells, height) and, last, the model row
    // itself; below two lines it is removed. cells, read by ReadFillCells before, become the
    // sheet's cells as they are then. Raises OfficeError on failure.
    void CopyModelRow(int row, int count, FillCells& cells);
    // The last step of a template fill over the cells ReadFillCells read and the fill
    // changed, as WriteFillValues does it: only the changed cells are written.
    void WriteFillCells(const FillCells& cells, const QHash<QString, FillValue>& values);
    // The formulas and values of the used area as one text (cells of a row separated by tabs).
    void GetSheetText(QString& text);
    static void VariantToText(const QVariant& value, bool withSeparators, QString& text);

    void SetFormat(int row1, int column1, int row2, int column2, TKExcelFormatOptions options, const QColor& colour,
                   int size, TKExcelLineStyle lineStyle, TKExcelDisplayFormat displayFormat);
    void Subtotal(int groupBy, TKExcelSubtotalFunction function, const QList<int>& totalColumns, bool replace,
                  bool pageBreaks, bool summaryBelow);
    void AutoFormat(int format, bool number, bool font, bool alignment, bool border, bool pattern, bool width);
    void ShowOutlineLevels(int rowLevels, int columnLevels);
    void PageSetup(const QString& leftHeader, const QString& rightHeader, const QString& centerHeader,
                   const QString& leftFooter, const QString& rightFooter, const QString& centerFooter, int titleRows,
                   int leftMargin, int rightMargin, int topMargin, int bottomMargin, int headerMargin,
                   int footerMargin, int fitPagesWide, int fitPagesTall, int frozenRow, int frozenColumn,
                   bool landscape, bool zoom);

    QString SumFormula(const QString& range) const;
    static QString NumberFormatText(TKExcelDisplayFormat kind, bool localeRus);
    static int CalcNumberFormat(TKExcelDisplayFormat kind);
    static QString ColumnLetters(int column);

    static void ListInstalledVersions(QStringList& list);
    static TKExcelVersion VersionFromText(const QString& text);
    static TKExcelVersion DefaultVersion();
    static bool IsVersionInstalled(TKExcelVersion version);
    static QString ProgIdOf(TKExcelVersion version);
    static QString VersionName(TKExcelVersion version);

    // As TKWord: making the workbook visible saves it and hands it to the desktop's program.
    bool Visible() const;
    void SetVisible(bool visible);
    bool ShowErrors() const;
    void SetShowErrors(bool show);
    TKExcelVersion Version() const;
    QString VersionText() const;
    bool VersionLocaleRus() const;
    QString SheetName() const;
    // The active sheet's name, fitted as spreadsheet programs take it and unlike the other
    // sheets' names (office::FitSheetName).
    void SetSheetName(const QString& name);
    QString DocFileName() const;
    QString LastError() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// A formula as Calc takes it: R1C1 references (relative to the cell at row, column)
// become A1 ones, Russian function names English ones, and with Russian names the
// decimal commas points; arguments are separated by ";".
QString CalcFormulaText(const QString& formula, int row, int column);
// The same formula as an .xlsx file keeps it: English function names, "," between the
// arguments, A1 references, and no spaces around operators.
QString XlsxFormulaText(const QString& formula, int row, int column);

} // namespace office
