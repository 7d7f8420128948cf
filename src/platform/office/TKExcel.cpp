// Calc workbooks in a hidden frame of the session's office, driven through the document
// model only (rows, selections, cell formats, subtotals, page set-up), never through the
// frame's commands: a command wakes the frame's toolbars and input line a moment later,
// and Calc without its window files (the office packages without a desktop) dies
// building them.
#include "platform/office/TKExcel.h"

#include "platform/office/DocumentOutput.h"
#include "platform/office/FillValues.h"
#include "platform/office/FillValues_p.h"
#include "platform/office/OfficeUno_p.h"
#include "platform/office/TKWord.h"

#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/GeneralFunction.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XPrintAreas.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetOutline.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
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
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QLocale>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <map>
#include <utility>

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

void setCalcSearchFlags(const Reference<css::uno::XInterface>& kept, bool matchCase, bool regex, bool byRow)
{
    // The descriptors are kept for the office's life and nothing else sets them: settings
    // they hold already are not sent again (nine calls over the pipe for every search).
    static std::map<const void*, std::pair<int, int>> held;
    const int start = OfficeProcess::instance().startCount();
    const int bits = (matchCase ? 1 : 0) | (regex ? 2 : 0) | (byRow ? 4 : 0);
    const auto known = held.find(kept.get());
    if (known != held.end() && known->second == std::pair{start, bits}) return;
    held.erase(kept.get());
    const Reference<css::beans::XPropertySet> d(kept, UNO_QUERY_THROW);
    d->setPropertyValue(ascii("SearchCaseSensitive"), Any(matchCase));
    d->setPropertyValue(ascii("SearchWords"), Any(false));
    d->setPropertyValue(ascii("SearchRegularExpression"), Any(regex));
    d->setPropertyValue(ascii("SearchBackwards"), Any(false));
    d->setPropertyValue(ascii("SearchSimilarity"), Any(false));
    d->setPropertyValue(ascii("SearchSimilarityRelax"), Any(false));
    d->setPropertyValue(ascii("SearchStyles"), Any(false));
    d->setPropertyValue(ascii("SearchByRow"), Any(byRow));
    d->setPropertyValue(ascii("SearchType"), Any(sal_Int16(0)));
    held[kept.get()] = {start, bits};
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

// A formula whose text constants are at most 255 characters long, as a workbook of the Excel
// 97 format keeps them (it cuts a longer one): a longer constant becomes its pieces joined
// ("..."&"..."), which give the same text. Constants inside an array constant ({...}) take
// no operators and stay as they are.
QString withShortTextConstants(const QString& formula)
{
    constexpr qsizetype kLongest = 255;
    QString out;
    int braces = 0;
    for (qsizetype i = 0; i < formula.size();) {
        const QChar c = formula[i];
        if (c != u'"') {
            if (c == u'{') ++braces;
            if (c == u'}' && braces > 0) --braces;
            out += c;
            ++i;
            continue;
        }
        // The constant's text, its doubled quotes read as one.
        QString text;
        qsizetype end = i + 1;
        for (; end < formula.size(); ++end) {
            if (formula[end] != u'"') {
                text += formula[end];
                continue;
            }
            if (end + 1 < formula.size() && formula[end + 1] == u'"') {
                text += u'"';
                ++end;
                continue;
            }
            break;
        }
        const bool closed = end < formula.size();
        if (!closed || braces > 0 || text.size() <= kLongest) {
            out += formula.mid(i, end + (closed ? 1 : 0) - i);
            i = end + 1;
            continue;
        }
        QStringList pieces;
        for (qsizetype at = 0; at < text.size();) {
            qsizetype length = std::min(kLongest, text.size() - at);
            // A character of two UTF-16 units stays whole.
            if (at + length < text.size() && text[at + length - 1].isHighSurrogate()) --length;
            QString piece = text.mid(at, length);
            piece.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            pieces << u'"' + piece + u'"';
            at += length;
        }
        out += u'(' + pieces.join(u'&') + u')';
        i = end + 1;
    }
    return out;
}

// Whether a workbook of the Excel 97 format holds the formula: it keeps at most 4096 bytes of
// a formula's tokens (a longer one is saved as =NA()). A text constant takes 3 bytes and one
// or two a character; the rest is counted at 3 bytes a character, more than it takes.
bool fitsExcel97Formula(const QString& formula)
{
    constexpr qsizetype kBudget = 4000;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < formula.size(); ++i) {
        if (formula[i] != u'"') {
            bytes += 3;
            continue;
        }
        qsizetype length = 0;
        bool wide = false;
        for (++i; i < formula.size(); ++i) {
            if (formula[i] == u'"') {
                if (i + 1 < formula.size() && formula[i + 1] == u'"') {
                    ++i;
                } else {
                    break;
                }
            }
            wide = wide || formula[i].unicode() > 0xFF;
            ++length;
        }
        bytes += 3 + length;
        if (wide) bytes += length;
    }
    return bytes <= kBudget;
}

// A formula with the fill's values as constants: inside a quoted text a value's text (its
// quotes doubled), elsewhere a number, a date's serial number, or a text in quotes, so that
// no value becomes part of the formula itself.
QString formulaWithValues(const QString& formula, const FillValues& values)
{
    static const QRegularExpression marks(FillMarkPattern());
    QString out;
    qsizetype at = 0;
    bool quoted = false;
    const auto copy = [&](qsizetype to) {
        for (; at < to; ++at) {
            if (formula[at] == u'"') quoted = !quoted;
            out += formula[at];
        }
    };
    for (auto it = marks.globalMatch(formula); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        copy(m.capturedStart());
        at = m.capturedEnd();
        const auto value = values.constFind(m.captured());
        if (value == values.constEnd()) {
            out += m.captured();
            continue;
        }
        QString text = FillTextAsWritten(value->text);
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        if (quoted)
            out += text;
        else if (value->value.typeId() == QMetaType::Double)
            out += QString::number(value->value.toDouble(), 'g', 15);
        else if (value->value.typeId() == QMetaType::QDate)
            out += QString::number(calcDateSerial(QDateTime(value->value.toDate(), QTime(0, 0))), 'g', 15);
        else
            out += u'"' + text + u'"';
    }
    copy(formula.size());
    return withShortTextConstants(out);
}

// The text of a cell as Calc shows it: line breaks of every kind as line feeds.
QString cellFillText(const QString& text)
{
    QString out = FillTextAsWritten(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : out)
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return out;
}

// Writes the values over the marks of a text cell, each where its mark stands, so that the
// rest of the cell keeps its characters' formats; the cell's text afterwards.
QString writeCellValues(const Reference<css::table::XCell>& cell, const FillValues& values)
{
    static const QRegularExpression marks(FillMarkPattern());
    const Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
    const QString content = qs(text->getString());
    std::vector<QRegularExpressionMatch> found;
    for (auto it = marks.globalMatch(content); it.hasNext();) found.push_back(it.next());
    // From the last, so the places of those before stay as they are.
    for (auto m = found.rbegin(); m != found.rend(); ++m) {
        const auto value = values.constFind(m->captured());
        if (value == values.constEnd()) continue;
        const Reference<css::text::XTextCursor> cursor = text->createTextCursor();
        cursor->gotoStart(false);
        // The cursor moves at most 32767 characters at a time.
        const auto right = [&](qsizetype count, bool expand) {
            for (; count > 0; count -= 30000) cursor->goRight(sal_Int16(std::min<qsizetype>(count, 30000)), expand);
        };
        const QString shown = cellFillText(value->text);
        // An empty value takes its label and separator along (what follows it has changed).
        const FillSpan span = shown.isEmpty() ? EmptyValueSpan(qs(text->getString()), m->capturedStart(), m->capturedLength())
                                              : FillSpan{m->capturedStart(), m->capturedLength()};
        right(span.start, false);
        right(span.length, true);
        cursor->setString(ou(shown));
    }
    return qs(text->getString());
}

// Lays out texts as the sheet does, on a sheet of its own added to the workbook for the
// time it is needed: a cell with a text's font and margins in a column of the given width
// tells the width the text needs on one line, or the height it needs wrapped.
class ScratchSheet {
public:
    explicit ScratchSheet(const Reference<css::sheet::XSpreadsheetDocument>& doc) : m_doc(doc) {}
    ~ScratchSheet()
    {
        if (!m_sheet.is()) return;
        try {
            m_doc->getSheets()->removeByName(m_name);
        } catch (const css::uno::Exception&) {
        }
    }
    ScratchSheet(const ScratchSheet&) = delete;
    ScratchSheet& operator=(const ScratchSheet&) = delete;

    // Hundredths of a millimetre, the cell's margins included.
    sal_Int32 width(const Reference<css::beans::XPropertySet>& like, const QString& text)
    {
        place(like, text, false);
        m_column->setPropertyValue(ascii("OptimalWidth"), Any(true));
        sal_Int32 w = 0;
        m_column->getPropertyValue(ascii("Width")) >>= w;
        return w;
    }
    sal_Int32 height(const Reference<css::beans::XPropertySet>& like, const QString& text, sal_Int32 width)
    {
        place(like, text, true);
        m_column->setPropertyValue(ascii("Width"), Any(width));
        m_row->setPropertyValue(ascii("OptimalHeight"), Any(true));
        sal_Int32 h = 0;
        m_row->getPropertyValue(ascii("Height")) >>= h;
        return h;
    }

private:
    void place(const Reference<css::beans::XPropertySet>& like, const QString& text, bool wrapped)
    {
        if (!m_sheet.is()) {
            const Reference<css::sheet::XSpreadsheets> sheets = m_doc->getSheets();
            m_name = ou(QStringLiteral("fill-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
            sheets->insertNewByName(m_name, sal_Int16(Reference<css::container::XIndexAccess>(sheets, UNO_QUERY_THROW)->getCount()));
            m_sheet.set(sheets->getByName(m_name), UNO_QUERY_THROW);
            const Reference<css::table::XColumnRowRange> cr(m_sheet->getCellRangeByName(ascii("A1")), UNO_QUERY_THROW);
            m_column.set(cr->getColumns()->getByIndex(0), UNO_QUERY_THROW);
            m_row.set(cr->getRows()->getByIndex(0), UNO_QUERY_THROW);
            m_cell = m_sheet->getCellByPosition(0, 0);
        }
        const Reference<css::beans::XPropertySet> target(m_cell, UNO_QUERY_THROW);
        for (const char* name : {"CharFontName", "CharFontStyleName", "CharFontFamily", "CharFontCharSet", "CharFontPitch",
                                 "CharHeight", "CharWeight", "CharPosture", "ParaLeftMargin", "ParaRightMargin",
                                 "ParaTopMargin", "ParaBottomMargin", "ParaIndent"}) {
            try {
                target->setPropertyValue(ascii(name), like->getPropertyValue(ascii(name)));
            } catch (const css::uno::Exception&) {
            }
        }
        target->setPropertyValue(ascii("IsTextWrapped"), Any(wrapped));
        Reference<css::text::XText>(m_cell, UNO_QUERY_THROW)->setString(ou(text));
    }

    Reference<css::sheet::XSpreadsheetDocument> m_doc;
    OUString m_name;
    Reference<css::sheet::XSpreadsheet> m_sheet;
    Reference<css::table::XCell> m_cell;
    Reference<css::beans::XPropertySet> m_column, m_row;
};

// A text the fill wrote into a cell.
struct WrittenText {
    int row, column;   // from 1
    QString text;
};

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
    sal_Int32 columnWidth(int column) const
    {
        const Reference<css::table::XTableColumns> columns =
            Reference<css::table::XColumnRowRange>(sheet, UNO_QUERY_THROW)->getColumns();
        sal_Int32 width = 0;
        Reference<css::beans::XPropertySet>(columns->getByIndex(column - 1), UNO_QUERY_THROW)
            ->getPropertyValue(ascii("Width")) >>= width;
        return width;
    }
    Reference<css::beans::XPropertySet> row(int index) const
    {
        return Reference<css::beans::XPropertySet>(rows()->getByIndex(index - 1), UNO_QUERY_THROW);
    }
    // Texts that do not fit on one line where they stand wrap within their cells, and the
    // rows grow until every wrapped text shows whole. Calc finds the height of a row
    // itself, but leaves out merged cells: their texts are measured here.
    void fitTexts(const std::vector<WrittenText>& texts, int lastColumn);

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
        css::table::CellRangeAddress from = source->getRangeAddress();
        // The row's cells up to the sheet's last used column: a whole row of the sheet's
        // thousands of empty columns costs the office a quarter of a second a paste.
        int lastRow = 0, lastColumn = 0;
        d->endOfData(lastRow, lastColumn);
        from.EndColumn = std::min<sal_Int32>(from.EndColumn, lastColumn - 1);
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
        // One descriptor for every search of the office (see keptObject); its settings made when they change.
        const Reference<css::uno::XInterface> kept =
            keptObject("calc-search", [&] { return Reference<css::uno::XInterface>(searchable->createSearchDescriptor()); });
        const Reference<css::util::XSearchDescriptor> desc(kept, UNO_QUERY_THROW);
        setCalcSearchFlags(kept, matchCase, wildcards, true);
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
        // One descriptor for every replacement of the office (see keptObject); its settings made when they change.
        const Reference<css::uno::XInterface> kept =
            keptObject("calc-replace", [&] { return Reference<css::uno::XInterface>(target->createReplaceDescriptor()); });
        const Reference<css::util::XReplaceDescriptor> desc(kept, UNO_QUERY_THROW);
        setCalcSearchFlags(kept, matchCase, wildcards, false);
        desc->setSearchString(ou(wildcards ? calcWildcardPattern(search) : search));
        // A zero character ends the text, as in Excel.
        desc->setReplaceString(ou(replacement.left(replacement.indexOf(QChar(0)))));
        replaced = target->replaceAll(Reference<css::util::XSearchDescriptor>(desc, UNO_QUERY_THROW)) > 0;
    });
    return replaced;
}

void TKExcel::Private::fitTexts(const std::vector<WrittenText>& texts, int lastColumn)
{
    ScratchSheet scratch(doc);
    std::vector<int> grownRows;
    struct Merged {
        css::table::CellRangeAddress area;
        Reference<css::beans::XPropertySet> cell;
        QString text;
        sal_Int32 width;
    };
    std::vector<Merged> merged;
    for (const WrittenText& t : texts) {
        const Reference<css::table::XCellRange> one = range(t.row, t.column, t.row, t.column);
        const Reference<css::beans::XPropertySet> props(one, UNO_QUERY_THROW);
        const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursorByRange(
            Reference<css::sheet::XSheetCellRange>(one, UNO_QUERY_THROW));
        cursor->collapseToMergedArea();
        const css::table::CellRangeAddress area =
            Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
        sal_Int32 width = 0;
        for (sal_Int32 c = area.StartColumn; c <= area.EndColumn; ++c) width += columnWidth(c + 1);
        bool wrapped = false, shrunk = false;
        sal_Int32 rotated = 0;
        css::table::CellHoriJustify justify = css::table::CellHoriJustify_STANDARD;
        {
            // The cell's layout in one call over the pipe (names in the order the API sorts them).
            static const OUString names[] = {ascii("HoriJustify"), ascii("IsTextWrapped"), ascii("RotateAngle"),
                                             ascii("ShrinkToFit")};
            const Sequence<Any> layout = Reference<css::beans::XMultiPropertySet>(one, UNO_QUERY_THROW)
                                             ->getPropertyValues(Sequence<OUString>(names, 4));
            if (layout.getLength() == 4) {
                layout[0] >>= justify;
                layout[1] >>= wrapped;
                layout[2] >>= rotated;
                layout[3] >>= shrunk;
            }
        }
        // Texts the template shrinks to their cell, or turns, stay as it lays them out.
        if (shrunk || rotated != 0) continue;
        if (!wrapped) {
            // A text without line breaks may run on into the empty cells beside it.
            sal_Int32 room = width;
            const bool single = area.StartColumn == area.EndColumn && area.StartRow == area.EndRow;
            if (single && (justify == css::table::CellHoriJustify_STANDARD || justify == css::table::CellHoriJustify_LEFT))
                for (int c = t.column + 1; c <= lastColumn && cell(t.row, c)->getType() == css::table::CellContentType_EMPTY; ++c)
                    room += columnWidth(c);
            if (!t.text.contains(u'\n') && scratch.width(props, t.text) <= room) continue;
            props->setPropertyValue(ascii("IsTextWrapped"), Any(true));
        } else if (!t.text.contains(u'\n') && scratch.width(props, t.text) <= width) {
            // One line in its cell: the row the template gives it shows it.
            continue;
        }
        if (area.StartColumn == area.EndColumn && area.StartRow == area.EndRow)
            grownRows.push_back(t.row);
        else
            merged.push_back({area, props, t.text, width});
    }
    std::sort(grownRows.begin(), grownRows.end());
    grownRows.erase(std::unique(grownRows.begin(), grownRows.end()), grownRows.end());
    for (int r : grownRows) {
        const Reference<css::beans::XPropertySet> p = row(r);
        bool optimal = false;
        sal_Int32 before = 0, after = 0;
        p->getPropertyValue(ascii("OptimalHeight")) >>= optimal;
        p->getPropertyValue(ascii("Height")) >>= before;
        p->setPropertyValue(ascii("OptimalHeight"), Any(true));
        p->getPropertyValue(ascii("Height")) >>= after;
        // A row of a set height keeps it when its texts need less.
        if (!optimal && after < before) p->setPropertyValue(ascii("Height"), Any(before));
    }
    for (const Merged& m : merged) {
        const sal_Int32 need = scratch.height(m.cell, m.text, m.width);
        sal_Int32 have = 0;
        for (sal_Int32 r = m.area.StartRow; r <= m.area.EndRow; ++r) {
            sal_Int32 h = 0;
            row(r + 1)->getPropertyValue(ascii("Height")) >>= h;
            have += h;
        }
        if (need <= have) continue;
        const Reference<css::beans::XPropertySet> last = row(m.area.EndRow + 1);
        sal_Int32 h = 0;
        last->getPropertyValue(ascii("Height")) >>= h;
        last->setPropertyValue(ascii("Height"), Any(sal_Int32(h + need - have)));
    }
}

void TKExcel::WriteFillValues(const FillValues& values)
{
    strict([&] {
        d->require();
        int lastRow = 0, lastColumn = 0;
        d->endOfData(lastRow, lastColumn);
        const Sequence<Sequence<OUString>> contents =
            Reference<css::sheet::XCellRangeFormula>(d->range(1, 1, lastRow, lastColumn), UNO_QUERY_THROW)->getFormulaArray();
        const Reference<css::util::XNumberFormats> formats =
            Reference<css::util::XNumberFormatsSupplier>(d->doc, UNO_QUERY_THROW)->getNumberFormats();
        // A template uses a few formats over many cells: each format's type is asked once.
        std::map<sal_Int32, sal_Int16> typeOfFormat;
        const auto formatType = [&](const Reference<css::beans::XPropertySet>& cell) {
            sal_Int32 key = 0;
            cell->getPropertyValue(ascii("NumberFormat")) >>= key;
            const auto known = typeOfFormat.find(key);
            if (known != typeOfFormat.end()) return known->second;
            sal_Int16 type = 0;
            formats->getByKey(key)->getPropertyValue(ascii("Type")) >>= type;
            typeOfFormat.emplace(key, type);
            return type;
        };
        std::vector<WrittenText> written;
        for (sal_Int32 i = 0; i < contents.getLength(); ++i) {
            for (sal_Int32 j = 0; j < contents[i].getLength(); ++j) {
                const QString content = qs(contents[i][j]);
                if (!HasFillMark(content)) continue;
                const Reference<css::table::XCell> cell = d->cell(i + 1, j + 1);
                const Reference<css::beans::XPropertySet> props(cell, UNO_QUERY_THROW);
                if (cell->getType() == css::table::CellContentType_FORMULA) {
                    const QString formula = formulaWithValues(content, values);
                    cell->setFormula(ou(formula));
                    if (fitsExcel97Formula(formula)) continue;
                    // Too long for a formula of the workbook: its result stays, as a constant.
                    sal_Int32 result = 0;
                    props->getPropertyValue(ascii("FormulaResultType2")) >>= result;
                    if (result == css::sheet::FormulaResult::VALUE) {
                        cell->setValue(cell->getValue());
                    } else if (result == css::sheet::FormulaResult::STRING) {
                        const Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
                        const QString shown = qs(text->getString());
                        text->setString(ou(shown));
                        written.push_back({int(i) + 1, int(j) + 1, shown});
                    }
                    continue;
                }
                const auto alone = values.constFind(content);
                const bool typed = alone != values.constEnd() && (alone->value.typeId() == QMetaType::Double ||
                                                                  alone->value.typeId() == QMetaType::QDate);
                // A cell the template formats as text keeps texts.
                if (typed && !(formatType(props) & css::util::NumberFormat::TEXT)) {
                    if (alone->value.typeId() == QMetaType::Double) {
                        cell->setValue(alone->value.toDouble());
                        continue;
                    }
                    cell->setValue(calcDateSerial(QDateTime(alone->value.toDate(), QTime(0, 0))));
                    if (!(formatType(props) & css::util::NumberFormat::DATE)) {
                        const css::lang::Locale locale(ascii("en"), ascii("US"), OUString());
                        const OUString code = ascii("DD.MM.YYYY");
                        sal_Int32 key = formats->queryKey(code, locale, false);
                        if (key < 0) key = formats->addNew(code, locale);
                        props->setPropertyValue(ascii("NumberFormat"), Any(key));
                    }
                    continue;
                }
                written.push_back({int(i) + 1, int(j) + 1, writeCellValues(cell, values)});
            }
        }
        d->fitTexts(written, lastColumn);
    });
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
