// Calc workbooks in a hidden frame of the session's office, driven through the document
// model only (rows, selections, cell formats, subtotals, page set-up), never through the
// frame's commands: a command wakes the frame's toolbars and input line a moment later,
// and Calc without its window files (the office packages without a desktop) dies
// building them.
#include "platform/office/TKExcel.h"

#include "platform/office/DocumentOutput.h"
#include "platform/office/OfficeUno_p.h"
#include "platform/office/TKWord.h"

#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/GeneralFunction.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetOutline.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSubTotalCalculatable.hpp>
#include <com/sun/star/sheet/XSubTotalDescriptor.hpp>
#include <com/sun/star/sheet/SubTotalColumn.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/sheet/XViewFreezable.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/BorderLineStyle.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/TableBorder2.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/table/XAutoFormattable.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <QUuid>

namespace office {

using namespace uno;

namespace {

struct ExcelVersionRow {
    const char* progId;
    const char16_t* name;
};

constexpr ExcelVersionRow kExcelVersions[] = {
    {"Excel.Application", u"Microsoft Excel"},
    {"Excel.Application.8", u"Microsoft Excel 97"},
    {"Excel.Application.9", u"Microsoft Excel 2000"},
    {"Excel.Application.10", u"Microsoft Excel XP"},
    {"Excel.Application.11", u"Microsoft Excel 2003"},
    {"Excel.Application.12", u"Microsoft Excel 2007"},
    {"Excel.Application.14", u"Microsoft Excel 2010"},
    {"com.sun.star.ServiceManager", u"Calc - Open Office"},
};

// "*" one or more characters, everything else as written.
QString calcWildcardPattern(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'*')
            out += QStringLiteral(".+");
        else if (QStringLiteral("\\^$.|?+()[]{}").contains(c))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

QString calcRangeName(int r1, int c1, int r2, int c2)
{
    return QStringLiteral("$%1$%2:$%3$%4").arg(TKExcel::ColumnLetters(c1)).arg(r1).arg(TKExcel::ColumnLetters(c2)).arg(r2);
}

sal_Int32 calcRgb(const QColor& colour)
{
    return (colour.red() << 16) | (colour.green() << 8) | colour.blue();
}

// Days since 30.12.1899, as spreadsheets count dates.
double calcDateSerial(const QDateTime& value)
{
    static const QDate zero(1899, 12, 30);
    const double days = double(zero.daysTo(value.date()));
    return days + value.time().msecsSinceStartOfDay() / 86400000.0;
}

QString calcNumberText(const QVariant& v)
{
    static const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        QLocale l = uk;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

void setCalcSearchFlags(const Reference<css::beans::XPropertySet>& d, bool matchCase, bool regex, bool byRow)
{
    d->setPropertyValue(ascii("SearchCaseSensitive"), Any(matchCase));
    d->setPropertyValue(ascii("SearchWords"), Any(false));
    d->setPropertyValue(ascii("SearchRegularExpression"), Any(regex));
    d->setPropertyValue(ascii("SearchBackwards"), Any(false));
    d->setPropertyValue(ascii("SearchSimilarity"), Any(false));
    d->setPropertyValue(ascii("SearchSimilarityRelax"), Any(false));
    d->setPropertyValue(ascii("SearchStyles"), Any(false));
    d->setPropertyValue(ascii("SearchByRow"), Any(byRow));
    d->setPropertyValue(ascii("SearchType"), Any(sal_Int16(0)));
}

int calcAutoFormatCode(int format)
{
    switch (format) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 29: case 40: case 42: return 1;
    case 7: case 10: case 13: case 16: case 20: case 31: return 3;
    case 8: case 11: case 17: case 21: case 32: return 4;
    case 18: case 22: case 33: return 5;
    case 23: case 34: return 6;
    case 24: case 35: return 7;
    case 25: case 36: return 8;
    case 26: case 37: return 9;
    case 27: case 38: return 10;
    case 28: case 39: return 11;
    case 14: case 41: return 0;
    default: return format >= 43 ? 0 : 2;
    }
}

css::sheet::GeneralFunction calcSubtotalFunction(TKExcelSubtotalFunction f)
{
    switch (f) {
    case keSubCount: return css::sheet::GeneralFunction_COUNT;
    case keSubCountNums: return css::sheet::GeneralFunction_COUNTNUMS;
    case keSubAverage: return css::sheet::GeneralFunction_AVERAGE;
    case keSubMax: return css::sheet::GeneralFunction_MAX;
    case keSubMin: return css::sheet::GeneralFunction_MIN;
    case keSubSum: default: return css::sheet::GeneralFunction_SUM;
    }
}

// Header and footer texts: "&P" page number, "&N" page count, "&D" and "&T" date and time.
void writeCalcHeaderText(const Reference<css::lang::XMultiServiceFactory>& factory,
                         const Reference<css::text::XText>& text, const QString& value)
{
    text->setString(OUString());
    const Reference<css::text::XTextCursor> cursor = text->createTextCursor();
    cursor->gotoEnd(false);
    const Reference<css::text::XTextRange> at(cursor, UNO_QUERY_THROW);
    int i = 0;
    while (i < value.size()) {
        const int amp = value.indexOf(u'&', i);
        const QString plain = value.mid(i, amp < 0 ? -1 : amp - i);
        if (!plain.isEmpty()) text->insertString(at, ou(plain), false);
        if (amp < 0 || amp + 1 >= value.size()) break;
        const char* field = nullptr;
        switch (value[amp + 1].toUpper().unicode()) {
        case u'P': field = "com.sun.star.text.TextField.PageNumber"; break;
        case u'N': field = "com.sun.star.text.TextField.PageCount"; break;
        case u'D':
        case u'T': field = "com.sun.star.text.TextField.DateTime"; break;
        default: break;
        }
        if (field) {
            const Reference<css::text::XTextContent> content(factory->createInstance(ascii(field)), UNO_QUERY_THROW);
            if (value[amp + 1].toUpper() == u'D' || value[amp + 1].toUpper() == u'T')
                Reference<css::beans::XPropertySet>(content, UNO_QUERY_THROW)
                    ->setPropertyValue(ascii("IsDate"), Any(value[amp + 1].toUpper() == u'D'));
            text->insertTextContent(at, content, false);
        }
        i = amp + 2;
    }
}

QString shownWorkbookName()
{
    QDir folder(QDir::temp().filePath(QStringLiteral("vedarii-documents")));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(QStringLiteral("workbook-") + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                           QStringLiteral(".xls"));
}

} // namespace

struct TKExcel::Private {
    TKExcelVersion version = keExcelDefault;
    int major = 0;
    Reference<css::lang::XComponent> component;
    Reference<css::frame::XModel> model;
    Reference<css::sheet::XSpreadsheetDocument> doc;
    Reference<css::sheet::XSpreadsheet> sheet;
    QString docFileName;
    bool visible = false;
    QString lastError;
    // The row CopyRow chose (0: none); PasteRow copies it as it stands then.
    int copiedRow = 0;

    void bind(const Reference<css::lang::XComponent>& c)
    {
        component = c;
        model.set(c, UNO_QUERY_THROW);
        doc.set(c, UNO_QUERY_THROW);
        const Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
        sheet.set(sheets->getByIndex(0), UNO_QUERY_THROW);
        activate();
    }
    void activate()
    {
        const Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
        if (view.is()) view->setActiveSheet(sheet);
    }
    void drop()
    {
        copiedRow = 0;
        component.clear();
        model.clear();
        doc.clear();
        sheet.clear();
    }
    void require() const
    {
        if (!sheet.is()) throw css::uno::RuntimeException(ascii("no workbook is open"));
    }
    Reference<css::table::XTableRows> rows() const
    {
        return Reference<css::table::XColumnRowRange>(sheet, UNO_QUERY_THROW)->getRows();
    }
    Reference<css::table::XCell> cell(int row, int column) const
    {
        return sheet->getCellByPosition(column - 1, row - 1);
    }
    Reference<css::table::XCellRange> range(int r1, int c1, int r2, int c2) const
    {
        return sheet->getCellRangeByName(ou(calcRangeName(r1, c1, r2, c2)));
    }
    // The used area's last row and column (from 1).
    void endOfData(int& row, int& column) const
    {
        const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
        const Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoEndOfUsedArea(false);
        const css::table::CellRangeAddress a = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        row = a.EndRow + 1;
        column = a.EndColumn + 1;
    }
    void writeCell(int row, int column, const QVariant& value)
    {
        const Reference<css::table::XCell> c = cell(row, column);
        const Reference<css::beans::XPropertySet> p(c, UNO_QUERY_THROW);
        if (!value.isValid() || value.isNull()) {
            Reference<css::text::XText>(c, UNO_QUERY_THROW)->setString(OUString());
            return;
        }
        switch (value.typeId()) {
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            QVariant first = list.value(0);
            if (first.typeId() == QMetaType::QVariantList) first = first.toList().value(0);
            writeCell(row, column, first);
            return;
        }
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
            c->setValue(value.toDouble());
            p->setPropertyValue(ascii("NumberFormat"), Any(sal_Int32(1)));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            c->setValue(value.toDouble());
            p->setPropertyValue(ascii("NumberFormat"), Any(sal_Int32(4)));
            return;
        case QMetaType::QDate:
            c->setValue(calcDateSerial(QDateTime(value.toDate(), QTime(0, 0))));
            p->setPropertyValue(ascii("NumberFormat"), Any(sal_Int32(36)));
            return;
        case QMetaType::QDateTime:
            c->setValue(calcDateSerial(value.toDateTime()));
            p->setPropertyValue(ascii("NumberFormat"), Any(sal_Int32(36)));
            return;
        default: break;
        }
        const QString text = value.toString();
        if (text.size() >= 2 && text.startsWith(u'='))
            c->setFormula(ou(CalcFormulaText(text, row, column)));
        else
            Reference<css::text::XText>(c, UNO_QUERY_THROW)->setString(ou(text));
    }
};

TKExcel::TKExcel() : d(std::make_unique<Private>()) {}

TKExcel::~TKExcel()
{
    if (d->component.is()) {
        try {
            CallScope scope;
            const Reference<css::util::XCloseable> c(d->component, UNO_QUERY);
            if (c.is()) c->close(true);
        } catch (...) {
        }
    }
    try {
        d->drop();
    } catch (...) {
    }
}

void TKExcel::Connect(TKExcelVersion version)
{
    const QString failed = QStringLiteral("Помилка при спробі запуску \"%1\"").arg(VersionName(version));
    if (version != keExcelOOCalc) {
        const TKExcelVersion fallback = DefaultVersion();
        if (fallback != version && IsVersionInstalled(fallback) &&
            AskStartQuestion(failed + QStringLiteral("\r\nСпробувати запустити програму за умовчанням?"))) {
            Connect(fallback);
            return;
        }
        throw OfficeError(failed);
    }
    if (!IsVersionInstalled(version))
        throw OfficeError(failed + QStringLiteral("\r\nLibreOffice Calc на цьому комп'ютері не встановлено."));
    try {
        OfficeProcess::instance().ensureRunning();
    } catch (const OfficeError& e) {
        throw OfficeError(failed + QStringLiteral("\r\n") + e.text());
    }
    d->version = version;
    d->major = TKOffice().GetMajorVersion();
}

bool TKExcel::NewDocument(const QString&)
{
    return attempt([&] {
        const Reference<css::lang::XComponent> c = loadHidden(ascii("private:factory/scalc"), false);
        if (!c.is()) throw css::uno::RuntimeException(ascii("no workbook was created"));
        d->bind(c);
    }, &d->lastError);
}

bool TKExcel::OpenDocument(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        d->lastError = QStringLiteral("Файл не знайдено: ") + fileName;
        return false;
    }
    return attempt([&] {
        const Reference<css::lang::XComponent> c = loadHidden(fileUrl(fileName), true);
        const Reference<css::sheet::XSpreadsheetDocument> book(c, UNO_QUERY);
        if (!book.is()) {
            const Reference<css::util::XCloseable> other(c, UNO_QUERY);
            if (other.is()) other->close(true);
            throw css::uno::RuntimeException(ascii("the file is no workbook"));
        }
        d->bind(c);
    }, &d->lastError);
}

bool TKExcel::CloseDocument(bool save)
{
    bool ok = true;
    if (save && !d->docFileName.isEmpty()) ok = SaveAs(d->docFileName);
    if (!d->component.is()) return ok;
    const bool closed = attempt([&] {
        const Reference<css::util::XCloseable> c(d->component, UNO_QUERY_THROW);
        c->close(true);
    }, &d->lastError);
    d->drop();
    return ok && closed;
}

bool TKExcel::SaveAs(const QString& fileName)
{
    const bool ok = attempt([&] {
        d->require();
        const Reference<css::frame::XStorable> s(d->doc, UNO_QUERY_THROW);
        s->storeToURL(fileUrl(fileName), props({prop("FilterName", Any(ascii("MS Excel 97"))), prop("Overwrite", Any(true))}));
    }, &d->lastError);
    if (ok) d->docFileName = fileName;
    return ok;
}

bool TKExcel::PrintOut(const QString& printer)
{
    QTemporaryFile pdf(QDir::temp().filePath(QStringLiteral("vedarii-print-XXXXXX.pdf")));
    if (!pdf.open()) {
        d->lastError = pdf.errorString();
        return false;
    }
    pdf.close();
    if (!attempt([&] {
            d->require();
            // The active sheet only, as a printed sheet is.
            const auto filterData = props({prop("Selection", Any(Reference<css::uno::XInterface>(d->sheet, UNO_QUERY)))});
            const Reference<css::frame::XStorable> s(d->doc, UNO_QUERY_THROW);
            s->storeToURL(fileUrl(pdf.fileName()),
                          props({prop("FilterName", Any(ascii("calc_pdf_Export"))), prop("FilterData", Any(filterData))}));
        }, &d->lastError))
        return false;
    const QString title = d->docFileName.isEmpty() ? QStringLiteral("Ведарій") : QFileInfo(d->docFileName).fileName();
    return PrintFileOnQueue(pdf.fileName(), printer, title, &d->lastError, d->docFileName);
}

void TKExcel::Quit()
{
    if (d->component.is()) CloseDocument(false);
    d->drop();
}

bool TKExcel::SelectSheet(int index)
{
    if (index < 1 || index > 3) return false;
    return attempt([&] {
        d->require();
        const Reference<css::container::XIndexAccess> sheets(d->doc->getSheets(), UNO_QUERY_THROW);
        d->sheet.set(sheets->getByIndex(index - 1), UNO_QUERY_THROW);
        d->activate();
    }, &d->lastError);
}

bool TKExcel::SetRangeValue(int row1, int column1, int, int, const QVariant& value, bool)
{
    strict([&] {
        d->require();
        if (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty() &&
            value.toList().first().typeId() == QMetaType::QVariantList) {
            const QVariantList rows = value.toList();
            for (int i = 0; i < rows.size(); ++i) {
                const QVariantList cells = rows[i].toList();
                for (int j = 0; j < cells.size(); ++j) d->writeCell(row1 + i, column1 + j, cells[j]);
            }
            return;
        }
        d->writeCell(row1, column1, value);
    });
    return true;
}

void TKExcel::GetRangeValue(int row1, int column1, int row2, int column2, QVariant& value, bool asFormula)
{
    strict([&] {
        d->require();
        const Reference<css::table::XCellRange> r = d->range(row1, column1, row2, column2);
        QVariantList rows;
        if (asFormula) {
            const Sequence<Sequence<OUString>> data =
                Reference<css::sheet::XCellRangeFormula>(r, UNO_QUERY_THROW)->getFormulaArray();
            for (const auto& row : data) {
                QVariantList cells;
                for (const OUString& f : row) cells.append(qs(f));
                rows.append(QVariant(cells));
            }
        } else {
            const Sequence<Sequence<Any>> data = Reference<css::sheet::XCellRangeData>(r, UNO_QUERY_THROW)->getDataArray();
            for (const auto& row : data) {
                QVariantList cells;
                for (const Any& a : row) cells.append(fromAny(a));
                rows.append(QVariant(cells));
            }
        }
        value = rows;
    });
}

bool TKExcel::SetCell(int row, int column, const QVariant& value, bool asFormula)
{
    return SetRangeValue(row, column, row, column, value, asFormula);
}

void TKExcel::GetCell(int row, int column, QVariant& value, bool asFormula)
{
    QVariant all;
    GetRangeValue(row, column, row, column, all, asFormula);
    value = all.toList().value(0).toList().value(0);
}

bool TKExcel::GetSelectionCell(int& row, int& column)
{
    return attempt([&] {
        d->require();
        const Reference<css::uno::XInterface> sel = d->model->getCurrentSelection();
        const Reference<css::sheet::XCellAddressable> one(sel, UNO_QUERY);
        if (one.is()) {
            row = one->getCellAddress().Row + 1;
            column = one->getCellAddress().Column + 1;
            return;
        }
        const css::table::CellRangeAddress a =
            Reference<css::sheet::XCellRangeAddressable>(sel, UNO_QUERY_THROW)->getRangeAddress();
        row = a.StartRow + 1;
        column = a.StartColumn + 1;
    }, &d->lastError);
}

bool TKExcel::GetCurrentCell(QVariant& value)
{
    int row = 0, column = 0;
    if (GetSelectionCell(row, column)) GetCell(row, column, value, true);
    return true;
}

void TKExcel::SelectCell(int row, int column)
{
    strict([&] {
        d->require();
        const Reference<css::view::XSelectionSupplier> sel(d->model->getCurrentController(), UNO_QUERY_THROW);
        sel->select(Any(d->cell(row, column)));
    });
}

int TKExcel::LastRow()
{
    int row = 0, column = 0;
    strict([&] {
        d->require();
        d->endOfData(row, column);
    });
    return row;
}

void TKExcel::GrowRowsToText()
{
    strict([&] {
        d->require();
        int lastRow = 0, lastColumn = 0;
        d->endOfData(lastRow, lastColumn);
        const Reference<css::container::XIndexAccess> rows(d->rows(), UNO_QUERY_THROW);
        for (int i = 0; i < lastRow; ++i) {
            const Reference<css::beans::XPropertySet> row(rows->getByIndex(i), UNO_QUERY_THROW);
            sal_Int32 before = 0, after = 0;
            row->getPropertyValue(ascii("Height")) >>= before;
            row->setPropertyValue(ascii("OptimalHeight"), Any(true));
            row->getPropertyValue(ascii("Height")) >>= after;
            if (after < before) row->setPropertyValue(ascii("Height"), Any(before));
        }
    });
}

void TKExcel::InsertRow(int row)
{
    strict([&] {
        d->require();
        d->rows()->insertByIndex(row - 1, 1);
    });
}

void TKExcel::CopyRow(int row)
{
    strict([&] {
        d->require();
        d->copiedRow = row;
    });
}

void TKExcel::DeleteRow(int row)
{
    strict([&] {
        d->require();
        d->rows()->removeByIndex(row - 1, 1);
    });
}

void TKExcel::PasteRow(int row)
{
    strict([&] {
        d->require();
        if (d->copiedRow <= 0) throw css::uno::RuntimeException(ascii("no row was copied"));
        const Reference<css::table::XTableRows> rows = d->rows();
        rows->insertByIndex(row - 1, 1);
        // The copied row moves down with the rows below the new one.
        if (d->copiedRow >= row) ++d->copiedRow;
        const Reference<css::sheet::XCellRangeAddressable> source(rows->getByIndex(d->copiedRow - 1), UNO_QUERY_THROW);
        const css::table::CellRangeAddress from = source->getRangeAddress();
        // Values, formulas, formats and merged cells, as a pasted row has them.
        Reference<css::sheet::XCellRangeMovement>(d->sheet, UNO_QUERY_THROW)
            ->copyRange(css::table::CellAddress(from.Sheet, 0, row - 1), from);
        const Reference<css::beans::XPropertySet> sourceRow(source, UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> targetRow(rows->getByIndex(row - 1), UNO_QUERY_THROW);
        bool optimal = false;
        sourceRow->getPropertyValue(ascii("OptimalHeight")) >>= optimal;
        if (optimal)
            targetRow->setPropertyValue(ascii("OptimalHeight"), Any(true));
        else
            targetRow->setPropertyValue(ascii("Height"), sourceRow->getPropertyValue(ascii("Height")));
    });
}

void TKExcel::SelectRow(int row)
{
    strict([&] {
        d->require();
        const Reference<css::view::XSelectionSupplier> sel(d->model->getCurrentController(), UNO_QUERY_THROW);
        sel->select(Any(d->sheet->getCellRangeByName(ou(QStringLiteral("$A$%1:$IV$%1").arg(row)))));
    });
}

bool TKExcel::FindText(const QString& text, bool matchCase, bool wildcards)
{
    bool found = false;
    strict([&] {
        d->require();
        const Reference<css::util::XSearchable> searchable(d->sheet, UNO_QUERY_THROW);
        // One descriptor for every search of the office (see keptObject); every setting is made anew.
        const Reference<css::util::XSearchDescriptor> desc(
            keptObject("calc-search", [&] { return Reference<css::uno::XInterface>(searchable->createSearchDescriptor()); }),
            UNO_QUERY_THROW);
        setCalcSearchFlags(Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW), matchCase, wildcards, true);
        desc->setSearchString(ou(wildcards ? calcWildcardPattern(text) : text));
        const Reference<css::uno::XInterface> hit = searchable->findFirst(desc);
        if (!hit.is()) return;
        int row = 0, column = 0;
        const Reference<css::sheet::XCellAddressable> one(hit, UNO_QUERY);
        if (one.is()) {
            row = one->getCellAddress().Row;
            column = one->getCellAddress().Column;
        } else {
            const css::table::CellRangeAddress a =
                Reference<css::sheet::XCellRangeAddressable>(hit, UNO_QUERY_THROW)->getRangeAddress();
            row = a.StartRow;
            column = a.StartColumn;
        }
        const Reference<css::view::XSelectionSupplier> sel(d->model->getCurrentController(), UNO_QUERY_THROW);
        sel->select(Any(d->sheet->getCellByPosition(column, row)));
        found = true;
    });
    return found;
}

bool TKExcel::ReplaceText(const QString& search, const QString& replacement, bool matchCase, bool wildcards,
                          bool inSelection)
{
    bool replaced = false;
    strict([&] {
        d->require();
        const Reference<css::util::XReplaceable> target =
            inSelection ? Reference<css::util::XReplaceable>(d->model->getCurrentSelection(), UNO_QUERY_THROW)
                        : Reference<css::util::XReplaceable>(d->sheet, UNO_QUERY_THROW);
        // One descriptor for every replacement of the office (see keptObject); every setting is made anew.
        const Reference<css::util::XReplaceDescriptor> desc(
            keptObject("calc-replace", [&] { return Reference<css::uno::XInterface>(target->createReplaceDescriptor()); }),
            UNO_QUERY_THROW);
        setCalcSearchFlags(Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW), matchCase, wildcards, false);
        desc->setSearchString(ou(wildcards ? calcWildcardPattern(search) : search));
        // A zero character ends the text, as in Excel.
        desc->setReplaceString(ou(replacement.left(replacement.indexOf(QChar(0)))));
        replaced = target->replaceAll(Reference<css::util::XSearchDescriptor>(desc, UNO_QUERY_THROW)) > 0;
    });
    return replaced;
}

void TKExcel::GetSheetText(QString& text)
{
    int row = 0, column = 0;
    strict([&] {
        d->require();
        d->endOfData(row, column);
    });
    QVariant all;
    GetRangeValue(1, 1, row, column, all, true);
    VariantToText(all, false, text);
}

void TKExcel::VariantToText(const QVariant& value, bool withSeparators, QString& text)
{
    text.clear();
    if (value.typeId() != QMetaType::QVariantList) {
        text = calcNumberText(value);
        return;
    }
    const QVariantList list = value.toList();
    const bool twoDimensions = !list.isEmpty() && list.first().typeId() == QMetaType::QVariantList;
    if (!twoDimensions) {
        for (const QVariant& v : list) {
            text += calcNumberText(v);
            if (withSeparators) text += u'\t';
        }
        return;
    }
    for (const QVariant& r : list) {
        const QVariantList cells = r.toList();
        for (int j = 0; j < cells.size(); ++j) {
            QString cell = calcNumberText(cells[j]);
            const bool last = j == cells.size() - 1;
            if (withSeparators) {
                cell.replace(u'\n', u' ');
                text += cell + (last ? QStringLiteral("\n") : QStringLiteral("\t"));
            } else {
                text += cell;
                if (!last) text += u'\t';
            }
        }
    }
}

void TKExcel::SetFormat(int row1, int column1, int row2, int column2, TKExcelFormatOptions options,
                        const QColor& colour, int size, TKExcelLineStyle lineStyle, TKExcelDisplayFormat displayFormat)
{
    strict([&] {
        d->require();
        const Reference<css::table::XCellRange> r = d->range(row1, column1, row2, column2);
        const Reference<css::beans::XPropertySet> p(r, UNO_QUERY_THROW);
        const Reference<css::table::XColumnRowRange> cr(r, UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> columns(cr->getColumns(), UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> rows(cr->getRows(), UNO_QUERY_THROW);
        auto has = [&](TKExcelFormatOption o) { return (options & fmt(o)) != 0; };
        css::table::BorderLine2 line;
        line.Color = calcRgb(colour);
        // Excel draws its border styles at any size; a line narrower than a hair is no line here.
        line.OuterLineWidth = sal_Int16(size >= 10 ? size : 26);
        line.InnerLineWidth = 0;
        line.LineDistance = 0;
        switch (lineStyle) {
        case keLineDot: line.LineStyle = css::table::BorderLineStyle::DOTTED; break;
        case keLineDash: line.LineStyle = css::table::BorderLineStyle::DASHED; break;
        case keLineDouble: line.LineStyle = css::table::BorderLineStyle::DOUBLE; break;
        case keLineNone:
            line.LineStyle = css::table::BorderLineStyle::NONE;
            line.OuterLineWidth = 0;
            break;
        case keLineSolid:
        default: line.LineStyle = css::table::BorderLineStyle::SOLID; break;
        }
        line.LineWidth = line.OuterLineWidth;

        if (has(keFmtBold)) p->setPropertyValue(ascii("CharWeight"), Any(float(css::awt::FontWeight::BOLD)));
        if (has(keFmtUnderline)) p->setPropertyValue(ascii("CharUnderline"), Any(sal_Int16(css::awt::FontUnderline::SINGLE)));
        if (has(keFmtFontColor)) p->setPropertyValue(ascii("CharColor"), Any(calcRgb(colour)));
        if (has(keFmtBackColor)) {
            p->setPropertyValue(ascii("IsCellBackgroundTransparent"), Any(false));
            p->setPropertyValue(ascii("CellBackColor"), Any(calcRgb(colour)));
        }
        if (has(keFmtWrapText)) p->setPropertyValue(ascii("IsTextWrapped"), Any(true));
        if (has(keFmtBorderAll) || has(keFmtBorderInsideH) || has(keFmtBorderInsideV)) {
            css::table::TableBorder2 border;
            p->getPropertyValue(ascii("TableBorder2")) >>= border;
            if (has(keFmtBorderAll)) {
                border.TopLine = border.BottomLine = border.LeftLine = border.RightLine = line;
                border.HorizontalLine = border.VerticalLine = line;
                border.IsTopLineValid = border.IsBottomLineValid = border.IsLeftLineValid = border.IsRightLineValid = true;
                border.IsHorizontalLineValid = border.IsVerticalLineValid = true;
            }
            if (has(keFmtBorderInsideH)) {
                border.HorizontalLine = line;
                border.IsHorizontalLineValid = true;
            }
            if (has(keFmtBorderInsideV)) {
                border.VerticalLine = line;
                border.IsVerticalLineValid = true;
            }
            p->setPropertyValue(ascii("TableBorder2"), Any(border));
        }
        if (has(keFmtBorderTop)) p->setPropertyValue(ascii("TopBorder2"), Any(line));
        if (has(keFmtBorderBottom)) p->setPropertyValue(ascii("BottomBorder2"), Any(line));
        if (has(keFmtBorderLeft)) p->setPropertyValue(ascii("LeftBorder2"), Any(line));
        if (has(keFmtBorderRight)) p->setPropertyValue(ascii("RightBorder2"), Any(line));
        if (has(keFmtNumberFormat))
            p->setPropertyValue(ascii("NumberFormat"), Any(sal_Int32(CalcNumberFormat(displayFormat))));
        if (has(keFmtColumnWidth)) columns->setPropertyValue(ascii("Width"), Any(sal_Int32(size * 200)));
        if (has(keFmtRowHeight)) rows->setPropertyValue(ascii("Height"), Any(sal_Int32(size * 50)));
        if (has(keFmtHideColumn)) columns->setPropertyValue(ascii("IsVisible"), Any(false));
        if (has(keFmtHideRow)) rows->setPropertyValue(ascii("IsVisible"), Any(false));
        if (has(keFmtRotate)) p->setPropertyValue(ascii("RotateAngle"), Any(sal_Int32(9000)));
        if (has(keFmtAutoFitColumns)) columns->setPropertyValue(ascii("OptimalWidth"), Any(true));
        if (has(keFmtAutoFitRows)) rows->setPropertyValue(ascii("OptimalHeight"), Any(true));
    });
}

void TKExcel::Subtotal(int groupBy, TKExcelSubtotalFunction function, const QList<int>& totalColumns, bool replace,
                       bool, bool)
{
    strict([&] {
        d->require();
        int row = 0, column = 0;
        d->endOfData(row, column);
        const Reference<css::sheet::XSubTotalCalculatable> calc(d->range(1, 1, row, column), UNO_QUERY_THROW);
        const Reference<css::sheet::XSubTotalDescriptor> desc = calc->createSubTotalDescriptor(true);
        Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW)->setPropertyValue(ascii("EnableSort"), Any(false));
        Sequence<css::sheet::SubTotalColumn> columns(totalColumns.size());
        css::sheet::SubTotalColumn* out = columns.getArray();
        for (int i = 0; i < totalColumns.size(); ++i) {
            out[i].Column = totalColumns[i] - 1;
            out[i].Function = calcSubtotalFunction(function);
        }
        desc->addNew(columns, groupBy - 1);
        calc->applySubTotals(desc, replace);
    });
}

void TKExcel::AutoFormat(int format, bool, bool, bool, bool, bool, bool)
{
    strict([&] {
        d->require();
        int row = 0, column = 0;
        d->endOfData(row, column);
        const Reference<css::container::XIndexAccess> formats(createService("com.sun.star.sheet.TableAutoFormats"),
                                                             UNO_QUERY_THROW);
        const int index = std::min<int>(calcAutoFormatCode(format), formats->getCount() - 1);
        if (index < 0) return;
        const Reference<css::container::XNamed> named(formats->getByIndex(index), UNO_QUERY_THROW);
        Reference<css::table::XAutoFormattable>(d->range(1, 1, row, column), UNO_QUERY_THROW)->autoFormat(named->getName());
    });
}

void TKExcel::ShowOutlineLevels(int rowLevels, int columnLevels)
{
    strict([&] {
        d->require();
        const Reference<css::sheet::XSheetOutline> outline(d->sheet, UNO_QUERY_THROW);
        if (rowLevels < 1)
            outline->showLevel(sal_Int16(columnLevels), css::table::TableOrientation_COLUMNS);
        else
            outline->showLevel(sal_Int16(rowLevels), css::table::TableOrientation_ROWS);
    });
}

void TKExcel::PageSetup(const QString& leftHeader, const QString& rightHeader, const QString& centerHeader,
                        const QString& leftFooter, const QString& rightFooter, const QString& centerFooter,
                        int titleRows, int leftMargin, int rightMargin, int topMargin, int bottomMargin, int, int,
                        int fitPagesWide, int fitPagesTall, int frozenRow, int frozenColumn, bool landscape, bool)
{
    strict([&] {
        d->require();
        if (titleRows > 0) {
            const Reference<css::sheet::XPrintAreas> areas(d->sheet, UNO_QUERY_THROW);
            css::table::CellRangeAddress a;
            a.Sheet = Reference<css::sheet::XCellRangeAddressable>(d->sheet, UNO_QUERY_THROW)->getRangeAddress().Sheet;
            a.StartRow = 0;
            a.EndRow = titleRows - 1;
            a.StartColumn = 0;
            a.EndColumn = 0;
            areas->setPrintTitleRows(true);
            areas->setTitleRows(a);
            areas->setPrintTitleColumns(true);
            areas->setTitleColumns(a);
        }
        OUString styleName;
        Reference<css::beans::XPropertySet>(d->sheet, UNO_QUERY_THROW)->getPropertyValue(ascii("PageStyle")) >>= styleName;
        const Reference<css::style::XStyleFamiliesSupplier> fs(d->doc, UNO_QUERY_THROW);
        const Reference<css::container::XNameAccess> pages(fs->getStyleFamilies()->getByName(ascii("PageStyles")),
                                                          UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> style(pages->getByName(styleName), UNO_QUERY_THROW);
        style->setPropertyValue(ascii("HeaderIsOn"), Any(true));
        style->setPropertyValue(ascii("FooterIsOn"), Any(true));
        const Reference<css::lang::XMultiServiceFactory> factory(d->doc, UNO_QUERY_THROW);
        Reference<css::sheet::XHeaderFooterContent> header, footer;
        style->getPropertyValue(ascii("RightPageHeaderContent")) >>= header;
        style->getPropertyValue(ascii("RightPageFooterContent")) >>= footer;
        auto fill = [&](const Reference<css::sheet::XHeaderFooterContent>& content, const QString& l, const QString& c,
                        const QString& r) {
            if (!content.is()) return;
            // As in Excel, a part not given stays empty (Calc's defaults name the sheet and page).
            writeCalcHeaderText(factory, content->getLeftText(), l);
            writeCalcHeaderText(factory, content->getCenterText(), c);
            writeCalcHeaderText(factory, content->getRightText(), r);
        };
        fill(header, leftHeader, centerHeader, rightHeader);
        fill(footer, leftFooter, centerFooter, rightFooter);
        style->setPropertyValue(ascii("RightPageHeaderContent"), Any(header));
        style->setPropertyValue(ascii("LeftPageHeaderContent"), Any(header));
        style->setPropertyValue(ascii("RightPageFooterContent"), Any(footer));
        style->setPropertyValue(ascii("LeftPageFooterContent"), Any(footer));
        auto margin = [&](const char* name, int points) {
            if (points > 0) style->setPropertyValue(ascii(name), Any(sal_Int32(qRound(points * 2540.0 / 72.0))));
        };
        margin("LeftMargin", leftMargin);
        margin("RightMargin", rightMargin);
        margin("TopMargin", topMargin);
        margin("BottomMargin", bottomMargin);
        if (fitPagesWide > 0) style->setPropertyValue(ascii("ScaleToPagesX"), Any(sal_Int16(fitPagesWide)));
        if (fitPagesTall > 0) style->setPropertyValue(ascii("ScaleToPagesY"), Any(sal_Int16(fitPagesTall)));
        bool wasLandscape = false;
        style->getPropertyValue(ascii("IsLandscape")) >>= wasLandscape;
        if (wasLandscape != landscape) {
            css::awt::Size size;
            style->getPropertyValue(ascii("Size")) >>= size;
            std::swap(size.Width, size.Height);
            style->setPropertyValue(ascii("IsLandscape"), Any(landscape));
            style->setPropertyValue(ascii("Size"), Any(size));
        }
        if (frozenRow > 0 && frozenColumn > 0) {
            const Reference<css::sheet::XViewFreezable> view(d->model->getCurrentController(), UNO_QUERY);
            if (view.is()) view->freezeAtPosition(frozenColumn - 1, frozenRow - 1);
        }
    });
}

QString TKExcel::SumFormula(const QString& range) const
{
    return (VersionLocaleRus() ? QStringLiteral("=СУММ(") : QStringLiteral("=SUM(")) + range + QLatin1Char(')');
}

QString TKExcel::NumberFormatText(TKExcelDisplayFormat kind, bool localeRus)
{
    static const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
    const QString D = QStringLiteral(".");
    const QString T = uk.groupSeparator();
    const QString S = uk.decimalPoint();
    const QString time = QStringLiteral(":");
    switch (kind) {
    case keCellString: return QStringLiteral("@");
    case keCellInteger: return QStringLiteral("0");
    case keCellBoolean: return localeRus ? QStringLiteral("\"Ні\";\"Так\"") : QStringLiteral("\" \";\"+\"");
    case keCellFloat: return QStringLiteral("#") + T + QStringLiteral("###") + T + QStringLiteral("##0") + S + QStringLiteral("00");
    case keCellDate:
        return localeRus ? QStringLiteral("ДД") + D + QStringLiteral("ММ") + D + QStringLiteral("ГГ")
                         : QStringLiteral("DD") + D + QStringLiteral("MM") + D + QStringLiteral("YY");
    case keCellDateTime:
        return localeRus ? QStringLiteral("ДД") + D + QStringLiteral("ММ") + D + QStringLiteral("ГГ Ч") + time + QStringLiteral("мм")
                         : QStringLiteral("DD") + D + QStringLiteral("MM") + D + QStringLiteral("YY H") + time + QStringLiteral("mm");
    case keCellPercent: return QStringLiteral("0%");
    case keCellFormula:
    default: return QString();
    }
}

int TKExcel::CalcNumberFormat(TKExcelDisplayFormat kind)
{
    switch (kind) {
    case keCellFormula: return 1;
    case keCellString: return 100;
    case keCellInteger: return 1;
    case keCellBoolean: return 0;
    case keCellFloat: return 4;
    case keCellDate: return 36;
    case keCellDateTime: return 51;
    case keCellPercent: return 10;
    default: return 0;
    }
}

QString TKExcel::ColumnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

void TKExcel::ListInstalledVersions(QStringList& list)
{
    list.clear();
    for (TKExcelVersion v : {keExcel2010, keExcel2007, keExcel2003, keExcelXP, keExcel2000, keExcel97, keExcelOOCalc})
        if (IsVersionInstalled(v)) list << VersionName(v);
    if (list.isEmpty() && IsVersionInstalled(keExcelDefault)) list << VersionName(keExcelDefault);
}

TKExcelVersion TKExcel::VersionFromText(const QString& text)
{
    for (TKExcelVersion v : {keExcelOOCalc, keExcel97, keExcel2000, keExcelXP, keExcel2003, keExcel2007, keExcel2010})
        if (text == VersionName(v)) return v;
    return keExcelDefault;
}

TKExcelVersion TKExcel::DefaultVersion()
{
    for (TKExcelVersion v : {keExcelOOCalc, keExcel2010, keExcel2007, keExcel2003, keExcelXP, keExcel2000, keExcel97})
        if (IsVersionInstalled(v)) return v;
    return keExcelDefault;
}

bool TKExcel::IsVersionInstalled(TKExcelVersion version)
{
    return version == keExcelOOCalc && FindOfficeInstallation().calc;
}

QString TKExcel::ProgIdOf(TKExcelVersion version)
{
    return QString::fromLatin1(kExcelVersions[version <= keExcelOOCalc ? version : keExcelDefault].progId);
}

QString TKExcel::VersionName(TKExcelVersion version)
{
    return QString::fromUtf16(kExcelVersions[version <= keExcelOOCalc ? version : keExcelDefault].name);
}

bool TKExcel::Visible() const { return d->visible; }

void TKExcel::SetVisible(bool visible)
{
    if (!visible || !d->component.is()) return;
    QString file = d->docFileName;
    if (file.isEmpty()) {
        file = shownWorkbookName();
        if (!SaveAs(file)) throw OfficeError(QStringLiteral("Не вдалося записати книгу для перегляду: ") + d->lastError);
    }
    CloseDocument(false);
    if (!OpenWithDesktop(file))
        throw OfficeError(QStringLiteral("Книгу записано у файл \"%1\", але жодна програма не відкрила її для перегляду.")
                              .arg(QDir::toNativeSeparators(file)));
    d->visible = true;
}

bool TKExcel::ShowErrors() const { return true; }
void TKExcel::SetShowErrors(bool) {}
TKExcelVersion TKExcel::Version() const { return d->version; }
QString TKExcel::VersionText() const { return VersionName(d->version); }
bool TKExcel::VersionLocaleRus() const { return false; }

QString TKExcel::SheetName() const
{
    QString name;
    attempt([&] {
        d->require();
        name = qs(Reference<css::container::XNamed>(d->sheet, UNO_QUERY_THROW)->getName());
    });
    return name;
}

void TKExcel::SetSheetName(const QString& name)
{
    attempt([&] {
        d->require();
        Reference<css::container::XNamed>(d->sheet, UNO_QUERY_THROW)->setName(ou(name.left(31)));
    }, &d->lastError);
}

QString TKExcel::DocFileName() const { return d->docFileName; }
QString TKExcel::LastError() const { return d->lastError; }

} // namespace office
