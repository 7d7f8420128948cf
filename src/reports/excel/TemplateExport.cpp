// The dataset export over a spreadsheet template: the template's rows stay on top, its
// placeholders filled from the dataset, the rows written below its used rows, in Calc
// through the program's spreadsheet layer, saved as .xls.
#include "reports/excel/DatasetExport.h"

#include "core/data/Rounding.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/archive/OfficeFileCheck.h"
#include "platform/db/Query.h"
#include "platform/office/TKExcel.h"
#include "reports/templates/DocFileName.h"
#include "reports/templates/TemplateFill.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

namespace reports {

namespace {

// Goes by the file's name alone, so "Form.XLSX" passes and "Form.doc" does not. What the file
// really holds is checked later by OfficeFileProblem.
bool isSpreadsheet(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods") ||
           suffix == QLatin1String("fods");
}

} // namespace

// Gives back the name of the saved workbook, or an empty string when a message has already told
// the user why there is none. Failures of the office and columns that do not match are thrown
// instead, so a caller must be ready for both.
QString ExportDatasetToExcelTemplate(db::Query& dataSet, const ExcelExportArgs& a)
{
    const std::unique_ptr<RowSource> rows = RowsOf(dataSet);
    // Without a template key or a D1 to read templates from, the plain export gets the same rows
    // and does all the work, the case of no rows included.
    if (a.TemplateKey == 0 || !D1) return ExportDatasetToExcel(*rows, ExcelExportArgs(a));
    // 1.
    if (rows->rowCount() == 0) {
        // Answered before any template is read or the office is started.
        core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Information, core::mbOKCancel);
        return {};
    }
    // 4. The template's file; one that is not there gives the plain workbook.
    auto templates = D1->NewQuery();
    // An empty result leaves both name and file empty, which the test below treats the same as a
    // file missing from the disk.
    D1->OpenTemplates(*templates, a.TemplateKey);
    const QString name = templates->isEmpty() ? QString() : templates->field(QStringLiteral("SH_NAME")).asString();
    const QString file = templates->isEmpty() ? QString() : TD1::ExtractTemplateFile(*templates);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        // The arguments are const, so a copy is taken to drop the key; the plain export is then
        // asked for with no template at all.
        ExcelExportArgs plain = a;
        plain.TemplateKey = 0;
        return ExportDatasetToExcel(*rows, plain);
    }
    if (!isSpreadsheet(file)) {
        core::messageDlg(QStringLiteral("Шаблон \"") + name +
                             QStringLiteral("\" не є шаблоном електронної таблиці. Для цього звіту виберіть шаблон "
                                            "Excel."),
                         core::MsgKind::Error, core::mbOK);
        return {};
    }
    // A spreadsheet by its name only is opened by the office as whatever it holds.
    if (const QString suffix = QFileInfo(file).suffix().toLower(); suffix != QLatin1String("fods")) {
        // A .fods is left out because it is one plain XML text and not a packed office file.
        const QString problem = platform::OfficeFileProblem(file, platform::OfficeDocumentKind::Spreadsheet);
        if (!problem.isEmpty()) {
            core::messageDlg(QStringLiteral("Шаблон \"%1\" не можна використати: %2. Звіт не створено.").arg(name, problem),
                             core::MsgKind::Error, core::mbOK);
            return {};
        }
    }

    // 2.
    if (a.GroupCaptions.size() != a.GroupFields.size() || a.MiddleCaptions.size() != a.MiddleFields.size() ||
        a.ValueCaptions.size() != a.ValueFields.size())
        throw ProgramError(QStringLiteral("Помилка програми. Заголовки колонок звіту не відповідають полям"));
    // The column order is fixed here: groups first, then the middle fields, then values. The
    // subtotals count on the groups being columns 1 to groups, and the number formats on the
    // values being the last ones.
    const QStringList fields = a.GroupFields + a.MiddleFields + a.ValueFields;
    const int groups = int(a.GroupFields.size());
    const int values = int(a.ValueFields.size());
    const int columns = int(fields.size());
    // Counted from 1, as the sheet's columns are: of 5 columns with 2 values the first value is
    // column 4. With no values it is columns + 1, which the formatting below tests for.
    const int firstValue = columns - values + 1;
    TKExcelDisplayFormats formats = a.Formats;
    // Only the columns past the end of the given formats get one from their field's type. With 2
    // formats given for 5 columns, k runs over 2, 3 and 4. A name the dataset lacks is marked as a
    // formula.
    for (int k = int(formats.size()); k < columns; ++k) {
        const int f = rows->fieldIndex(fields[k]);
        formats << (f >= 0 ? DisplayFormatOf(rows->fieldType(f)) : keCellFormula);
    }

    // 3.
    core::ProgressStart(20, 0, 1);
    // Ends the progress display on the way out of the function, also when an exception from the
    // office or the dataset leaves it early.
    struct ProgressEnd {
        ~ProgressEnd() { core::ProgressStop(); }
    } progressEnd;
    HeldControls held(*rows);
    office::TKExcel excel;
    excel.Connect(office::TKExcel::VersionFromText(
        a.Settings ? a.Settings->value(QStringLiteral("Програми: Microsoft Excel - версія")) : QString()));
    if (!excel.OpenDocument(file))
        throw VedError(QStringLiteral("Не вдалося відкрити шаблон \"%1\": %2")
                           .arg(QDir::toNativeSeparators(file), excel.LastError()));
    excel.SetVisible(false);
    excel.SetShowErrors(false);
    // Read before the placeholders are filled, so the place of the rows depends on the template
    // alone: with 5 used rows the data begins in row 6.
    const int firstDataRow = excel.LastRow() + 1;
    // The row source was made over this same query, so the query is put back on its first record
    // before the placeholders read from it.
    dataSet.first();
    FillExcelTemplate(excel, dataSet, nullptr, a.Settings, nullptr);
    core::ProgressStep(1);

    // 5, 6. The rows: a name the dataset lacks is its own text (a formula when it begins
    // with "="), the keywords the row's or the column's number.
    const int count = rows->rowCount();
    // One past the last data row: rows from 6 with a count of 3 give 9, which is also where the
    // single total row goes.
    const int endRow = firstDataRow + count;
    QList<int> index;
    // Looked up once for all rows; a negative index marks a name that is not a field.
    for (const QString& f : fields) index << rows->fieldIndex(f);
    for (int r = 0; r < count; ++r) {
        const int row = firstDataRow + r;
        QVariantList line;
        QList<int> formulaColumns;
        for (int k = 0; k < columns; ++k) {
            if (index[k] < 0) {
                // The empty place keeps the line as long as the range it is written to, so later
                // values stay in their own columns.
                line << QVariant();
                formulaColumns << k;
                continue;
            }
            QVariant v = rows->value(r, index[k]);
            if (!v.isValid() || v.isNull()) {
                line << QVariant();
                continue;
            }
            if (v.typeId() == QMetaType::QString) {
                QString text = v.toString();
                // The row keyword gives the number within the data, 1 for the first row, not the
                // row of the sheet.
                if (text == QLatin1String("excelFormulaRowNumber")) v = r + 1;
                else if (text == QLatin1String("excelFormulaColumnNumber")) v = k + 1;
                else v = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            } else if (rows->fieldType(index[k]) == ColumnType::Boolean) {
                // A stored -1 counts as true, and the cell gets a truth value instead of the
                // number.
                v = v.toInt() == -1 || v.toBool();
            } else if (rows->fieldType(index[k]) == ColumnType::Float) {
                v = core::KopeckFigure(v.toDouble());
            }
            line << v;
        }
        // A whole row goes over in one call, as a list holding one line. The formula cells are set
        // after it, since the range write puts an empty value in their places.
        excel.SetRangeValue(row, 1, row, columns, QVariant(QVariantList{QVariant(line)}), false);
        for (int k : formulaColumns) excel.SetCell(row, k + 1, fields[k], true);
    }
    core::ProgressStep(1);

    // 7. Totals: of what adds up, and nothing under a price. A quantity is totalled where the
    // rows are of one goods item.
    const int lastDataRow = endRow - 1;
    const ColumnTotals kinds = ResolvedColumnTotals(a, formats);
    bool oneGoods = true;
    // Each row is compared with row 0 and the loop stops at the first difference. Without a goods
    // field oneGoods stays true, so quantities are totalled.
    if (const int g = rows->fieldIndex(a.GoodsField); g >= 0)
        for (int r = 1; r < count && oneGoods; ++r) oneGoods = rows->value(r, g) == rows->value(0, g);
    QList<int> totals;
    for (int c = 1; c <= columns; ++c)
        if (kinds[c - 1] == ColumnTotal::Sum || (kinds[c - 1] == ColumnTotal::Quantity && oneGoods)) totals << c;
    // With groups and values, each group column from 1 up gets its subtotals; otherwise one total
    // row is written under the data.
    if (values > 0 && groups > 0) {
        if (!totals.isEmpty())
            for (int q = 1; q <= groups; ++q) excel.Subtotal(q, office::keSubSum, totals, q == 1, false, true);
    } else if (!totals.isEmpty()) {
        // The range is relative to the total row. With data in rows 6 to 8, endRow is 9 and the
        // text is R[-3]C:R[-1]C, which covers exactly those three rows.
        for (int c : totals)
            excel.SetCell(endRow, c, excel.SumFormula(QStringLiteral("R[-%1]C:R[-1]C").arg(endRow - firstDataRow)), true);
        // The caption would overwrite a sum, so it is written only when the first column has no
        // total.
        if (!totals.contains(1)) excel.SetCell(endRow, 1, QStringLiteral("ВСЬОГО"), false);
    }
    // 8, 10. Only the number formats: the template keeps its looks.
    const int lastRow = qMax(excel.LastRow(), lastDataRow);
    // The value columns first get the float format as a group, and the loop below then puts each
    // column's own format over it. Only those marked as formulas keep the float one, so the order
    // of the two steps matters.
    if (firstValue <= columns)
        excel.SetFormat(firstDataRow, firstValue, lastRow, columns, office::fmt(office::keFmtNumberFormat), QColor(), 0,
                        office::keLineNone, office::keCellFloat);
    for (int c = 1; c <= columns; ++c)
        if (formats[c - 1] != keCellFormula)
            excel.SetFormat(firstDataRow, c, lastRow, c, office::fmt(office::keFmtNumberFormat), QColor(), 0,
                            office::keLineNone, office::TKExcelDisplayFormat(formats[c - 1]));
    core::ProgressStep(1);

    // Saved as the template's kind of workbook and shown.
    const QString fileName = WorkbookFileName(a, QStringLiteral(".xls"));
    if (!excel.SaveAs(fileName))
        throw VedError(QStringLiteral("Не вдалося записати документ у файл \"%1\": %2")
                           .arg(QDir::toNativeSeparators(fileName), excel.LastError()));
    // Closed only after the save has succeeded, and before the saved file is shown.
    excel.CloseDocument(false);
    core::ProgressStop();
    ShowWorkbook(fileName);
    return fileName;
}

} // namespace reports
