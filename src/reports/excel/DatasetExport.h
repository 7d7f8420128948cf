#pragma once
// Datasets leave the system as Excel workbooks: a header row, the rows, subtotals per group
// level or sum formulas, formats, colours and page settings, optionally a second sheet of
// the total rows; or a cross tab whose columns come from a detail dataset. The workbook
// is saved as an .xlsx file and opened with the desktop's spreadsheet program.
#include "reports/excel/RowSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace reports {

class XlsxSheet;

// How a column's values are shown.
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
using TKExcelDisplayFormats = QList<TKExcelDisplayFormat>;

// The spreadsheet's format code of a display format; empty for keCellFormula (General).
QString NumberFormatText(TKExcelDisplayFormat format);
// The display format a column of that type gets when the caller gives none.
TKExcelDisplayFormat DisplayFormatOf(ColumnType type);

// What a column's total is, under the rows and in the subtotals of its groups.
enum class ColumnTotal : unsigned char {
    Auto,       // a value column of a numeric format is summed; so is a column of SumColumns
                // when there are no value columns; any other has none
    Sum,        // summed: amounts (costs, nets, VAT, gross sums) and counts
    Quantity,   // summed over rows of one goods item (told apart by GoodsField), else empty
    None,       // never: a price, a unit cost, a rate or a share adds up to nothing
};
using ColumnTotals = QList<ColumnTotal>;

// The arguments of ExportDatasetToExcel. Columns come in three runs, in this order: group
// columns (the grouping keys), middle columns and value columns (the amounts to total);
// each run is a list of dataset column names with a caption list of the same length.
// Per-column lists (formats, flags, colours) count over the three runs together; a list
// shorter than the columns leaves the rest unset.
struct ExcelExportArgs {
    QString Title;
    QStringList GroupCaptions, MiddleCaptions, ValueCaptions;
    QStringList GroupFields, MiddleFields, ValueFields;
    TKExcelDisplayFormats Formats;   // empty: from the column types
    QList<bool> BlankRepeats;        // the value is left out where it repeats the row above
    QList<bool> SumColumns;          // summed under the data when there are no value columns
    ColumnTotals Totals;             // a column's own total; missing or Auto: as above
    QString GoodsField;              // the dataset column that tells goods items apart
    QList<bool> HiddenColumns;
    QList<qint64> ColumnColors;      // 0x00BBGGRR; 0 and 0x1FFFFFFF: none
    QString FileName;                // the workbook's name, made safe (MakeDocFileName)
    QString PeriodFrom, PeriodTo, PostsCount;
    QString OwnFirms;                // the own firms the rows are of, as the sheet names them
    int VisibleGroupLevels = 0;      // 0: every level shown
    int TemplateKey = 0;             // a SHABLON key; 0: none
    QList<int> TotalSheetColumnsA, TotalSheetColumnsB;   // column numbers for the total sheet
    const core::SettingsList* Settings = nullptr;
    int AutoFormatIndex = 14;
};

// What each of the columns' totals is, Auto resolved: Sum, Quantity or None.
ColumnTotals ResolvedColumnTotals(const ExcelExportArgs& args, const TKExcelDisplayFormats& formats);

// Writes every row of dataSet from firstRow on, sheet column k + 1 taking fields[k]: a
// name the dataset lacks is written as its own text (a text beginning with "=" as a
// formula, R1C1 references allowed), a value "excelFormulaRowNumber" as the running row
// number and "excelFormulaColumnNumber" as the column's number. Line breaks (CR LF) of
// texts become lineBreakText. Returns the last sheet row written.
int WriteDataSetRows(XlsxSheet& sheet, RowSource& dataSet, const QStringList& fields, int firstRow,
                     const QString& lineBreakText, const TKExcelDisplayFormats& formats);

// The export. An empty dataset gets the message "Звіт пустий!" and no workbook. Returns
// the file written (empty when nothing was). Failures are exceptions; the progress bar and
// the dataset's controls are restored either way.
QString ExportDatasetToExcel(RowSource& dataSet, const ExcelExportArgs& args);
QString ExportDatasetToExcel(db::Query& dataSet, const ExcelExportArgs& args);
QString ExportDatasetToExcel(data::MemDataSet& dataSet, const ExcelExportArgs& args);

// A matrix: the master's columns, then one column per distinct value of columnKeyField
// among the detail rows, in the order first met, captioned by columnCaptionField and
// holding valueField in the master row's line. Empty captions and fields: every master
// column, captioned by its display label. An empty file name is saved in the program's
// temporary folder under the sheet's name, to be shown. Returns the file written.
QString ExportCrossTabToExcel(RowSource& master, const DetailRows& detail, const QString& sheetName,
                              const QStringList& captions, const QStringList& fields,
                              const QString& columnKeyField, const QString& columnCaptionField,
                              const QString& valueField, const QString& fileName,
                              const core::SettingsList* settings);

// With a template key: the rows below the used rows of that spreadsheet template, its
// placeholders filled from the dataset, saved as .xls. A template that is no spreadsheet
// is refused with a message naming it and nothing is written; a template whose file is
// missing gives the plain workbook. Returns the file written (empty when nothing was).
QString ExportDatasetToExcelTemplate(db::Query& dataSet, const ExcelExportArgs& args);
// The name a workbook of the export is saved under: the file name, or when that is blank
// (callers that propose none) the title, or else "Експорт"; made safe by MakeDocFileName.
QString WorkbookBaseName(const ExcelExportArgs& args);
// The file a workbook of the export is saved as, with the extension ext (".xlsx"): a file
// name that is a full path into an existing folder (a file the user chose) is kept, with
// its extension made ext; any other name goes where MakeDocFileName puts documents.
QString WorkbookFileName(const ExcelExportArgs& args, const QString& ext);
// Hands a written workbook to the desktop's program (or the opener put in its place).
void ShowWorkbook(const QString& fileName);

// Opens a written workbook with the desktop's program; false when none took it. Tests
// put their own in place of the desktop's.
using WorkbookOpener = std::function<bool(const QString& fileName)>;
void SetWorkbookOpener(WorkbookOpener opener);   // an empty function restores the desktop's

} // namespace reports
