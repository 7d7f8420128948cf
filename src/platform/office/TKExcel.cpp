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
#include "platform/office/SheetName.h"
#include "platform/office/TKWord.h"
#include "platform/text/DecimalText.h"

#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyState.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/TolerantPropertySetResultType.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/beans/XTolerantMultiPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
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
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <cmath>
#include <QRegularExpression>
#include <QStringList>
#include <QLocale>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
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
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return platform::ShortestDecimalText(v.toDouble(), u',');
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
            out += platform::ShortestDecimalText(value->value.toDouble());
        else if (value->value.typeId() == QMetaType::QDate)
            out += platform::ShortestDecimalText(calcDateSerial(QDateTime(value->value.toDate(), QTime(0, 0))));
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
        if (shown.isEmpty()) {
            right(span.start, false);
            right(span.length, true);
            cursor->setString(OUString());
            continue;
        }
        // Written in after the mark's first character, so that the value takes the mark's
        // formats rather than those of the text before it; then the mark goes.
        right(span.start + 1, false);
        cursor->setString(ou(shown));
        cursor->gotoStart(false);
        right(span.start, false);
        right(1, true);
        cursor->setString(OUString());
        cursor->gotoStart(false);
        right(span.start + shown.size(), false);
        right(span.length - 1, true);
        cursor->setString(OUString());
    }
    return qs(text->getString());
}

// Hundredths of a millimetre the office adds to a column's optimal width beyond its texts.
constexpr sal_Int32 kOptimalWidthExtra = 199;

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
    // The workbook goes without being stored: its sheet goes with it.
    void forget() { m_sheet.clear(); }

    // Hundredths of a millimetre, the cell's margins included. A text laid out once in a
    // font, and a width, is not laid out again while the office runs.
    sal_Int32 width(const Sequence<Any>& font, const QString& text)
    {
        const QString key = measureKey(font, text, QStringLiteral("w"));
        if (const auto known = measured().constFind(key); known != measured().constEnd()) return *known;
        place(font, text, false);
        m_column->setPropertyValue(ascii("OptimalWidth"), Any(true));
        sal_Int32 w = 0;
        m_column->getPropertyValue(ascii("Width")) >>= w;
        remember(key, w);
        return w;
    }
    sal_Int32 height(const Sequence<Any>& font, const QString& text, sal_Int32 width)
    {
        const QString key = measureKey(font, text, QStringLiteral("h") + QString::number(width));
        if (const auto known = measured().constFind(key); known != measured().constEnd()) return *known;
        place(font, text, true);
        m_column->setPropertyValue(ascii("Width"), Any(width));
        m_row->setPropertyValue(ascii("OptimalHeight"), Any(true));
        sal_Int32 h = 0;
        m_row->getPropertyValue(ascii("Height")) >>= h;
        remember(key, h);
        return h;
    }

    // The font and margins of a cell's text that its layout depends on.
    static Sequence<Any> fontOf(const Reference<css::beans::XPropertySet>& like)
    {
        try {
            return Reference<css::beans::XMultiPropertySet>(like, UNO_QUERY_THROW)->getPropertyValues(fontNames());
        } catch (const css::uno::Exception&) {
        }
        Sequence<Any> values(fontNames().getLength());
        for (sal_Int32 i = 0; i < fontNames().getLength(); ++i) {
            try {
                values.getArray()[i] = like->getPropertyValue(fontNames()[i]);
            } catch (const css::uno::Exception&) {
            }
        }
        return values;
    }

private:
    // The text's font and margins (names in the order the API sorts them).
    static const Sequence<OUString>& fontNames()
    {
        static const OUString names[] = {
            ascii("CharFontCharSet"), ascii("CharFontFamily"), ascii("CharFontName"),     ascii("CharFontPitch"),
            ascii("CharFontStyleName"), ascii("CharHeight"),   ascii("CharPosture"),      ascii("CharWeight"),
            ascii("ParaBottomMargin"), ascii("ParaIndent"),    ascii("ParaLeftMargin"),   ascii("ParaRightMargin"),
            ascii("ParaTopMargin")};
        static const Sequence<OUString> all(names, 13);
        return all;
    }
    static QString measureKey(const Sequence<Any>& font, const QString& text, const QString& what)
    {
        QString key = QString::number(OfficeProcess::instance().startCount()) + u'\x1f' + what;
        for (const Any& a : font) {
            key += u'\x1f';
            if (a.getValueTypeClass() == css::uno::TypeClass_ENUM)
                key += QString::number(*static_cast<const sal_Int32*>(a.getValue()));
            else
                key += fromAny(a).toString();
        }
        return key + u'\x1f' + text;
    }
    static QHash<QString, sal_Int32>& measured()
    {
        static QHash<QString, sal_Int32> known;
        return known;
    }
    static void remember(const QString& key, sal_Int32 value)
    {
        if (measured().size() > 4000) measured().clear();
        measured().insert(key, value);
    }

    void place(const Sequence<Any>& font, const QString& text, bool wrapped)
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
        // The font and the wrapping in one call over the pipe where the cell takes them all.
        Sequence<OUString> names(fontNames());
        Sequence<Any> values(font);
        names.realloc(names.getLength() + 1);
        names.getArray()[names.getLength() - 1] = ascii("IsTextWrapped");
        values.realloc(values.getLength() + 1);
        values.getArray()[values.getLength() - 1] = Any(wrapped);
        try {
            Reference<css::beans::XMultiPropertySet>(target, UNO_QUERY_THROW)->setPropertyValues(names, values);
        } catch (const css::uno::Exception&) {
            for (sal_Int32 i = 0; i < names.getLength(); ++i) {
                try {
                    if (values[i].hasValue()) target->setPropertyValue(names[i], values[i]);
                } catch (const css::uno::Exception&) {
                }
            }
        }
        Reference<css::text::XText>(m_cell, UNO_QUERY_THROW)->setString(ou(text));
    }

    Reference<css::sheet::XSpreadsheetDocument> m_doc;
    OUString m_name;
    Reference<css::sheet::XSpreadsheet> m_sheet;
    Reference<css::table::XCell> m_cell;
    Reference<css::beans::XPropertySet> m_column, m_row;
};

// Texts measured in a font from the font files the office lays them out with, for the
// cases where the measure leaves no doubt; without a GUI application there is none.
class FontMeasure {
public:
    FontMeasure(const QString& family, double points, bool bold)
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || points <= 0 || family.isEmpty()) return;
        // Ten pixels a point: widths in points without the screen's resolution.
        static QHash<QString, QFontMetricsF> known;
        const QString key = family + u'/' + QString::number(points) + (bold ? u'b' : u'r');
        auto found = known.constFind(key);
        if (found == known.constEnd()) {
            QFont font(family);
            font.setPixelSize(std::max(1, qRound(points * 10)));
            font.setBold(bold);
            found = known.insert(key, QFontMetricsF(font));
        }
        m_metrics = &found.value();
    }
    bool known() const { return m_metrics; }
    // Hundredths of a millimetre a text takes on one line; -1 unknown.
    double width(const QString& text) const { return m_metrics ? toMm(m_metrics->horizontalAdvance(text)) : -1; }
    // At most the height a text wrapped at the width takes (hundredths of a millimetre):
    // lines counted in a narrower width than the cell gives and spaced wider than the
    // office spaces them. -1 unknown.
    double wrappedHeightAtMost(const QString& text, double width) const
    {
        if (!m_metrics) return -1;
        const double room = (width - 400) * 0.85 / 2540.0 * 72.0 * 10;
        if (room <= 0) return -1;
        const double blank = m_metrics->horizontalAdvance(QStringLiteral(" "));
        int lines = 0;
        for (const QString& paragraph : text.split(u'\n')) {
            ++lines;
            double used = 0;
            for (const QString& word : paragraph.split(u' ')) {
                const double w = m_metrics->horizontalAdvance(word);
                if (used > 0 && used + blank + w <= room) {
                    used += blank + w;
                    continue;
                }
                if (used > 0) ++lines;
                // A word wider than the line breaks within itself.
                const int more = int(std::ceil(w / room)) - 1;
                lines += std::max(0, more);
                used = w - std::max(0, more) * room;
            }
        }
        return toMm(lines * m_metrics->lineSpacing() * 1.25) + 200;
    }

private:
    static double toMm(double pixels) { return pixels / 10.0 * 2540.0 / 72.0; }
    const QFontMetricsF* m_metrics = nullptr;
};

// A document switch (a boolean property of the workbook) held off while the guard stands
// and turned back on after; a workbook without it is left as it is.
class SwitchedOff {
public:
    SwitchedOff(const Reference<css::sheet::XSpreadsheetDocument>& doc, const char* property)
        : m_book(doc, UNO_QUERY), m_property(ascii(property))
    {
        try {
            if (m_book.is()) m_book->setPropertyValue(m_property, Any(false));
        } catch (const css::uno::Exception&) {
            m_book.clear();
        }
    }
    ~SwitchedOff()
    {
        try {
            if (m_book.is()) m_book->setPropertyValue(m_property, Any(true));
        } catch (const css::uno::Exception&) {
        }
    }
    SwitchedOff(const SwitchedOff&) = delete;
    SwitchedOff& operator=(const SwitchedOff&) = delete;

private:
    Reference<css::beans::XPropertySet> m_book;
    OUString m_property;
};

// A template's workbook is filled, never undone: while one lives, the office keeps no copy of
// the cells it changes for an undo. (The office's search and replace finds nothing without
// one, so it lives only while the fill writes.)
struct UndoOff : SwitchedOff {
    explicit UndoOff(const Reference<css::sheet::XSpreadsheetDocument>& doc) : SwitchedOff(doc, "IsUndoEnabled") {}
};

// While it stands, the office finds no row's height anew when cells are written (a block
// written at once has it measure each of its rows, and its measure leaves out the wrapped
// texts of merged cells, so a label of two lines would lose its second): the fill says
// itself which rows grow.
struct HeightsKept : SwitchedOff {
    explicit HeightsKept(const Reference<css::sheet::XSpreadsheetDocument>& doc)
        : SwitchedOff(doc, "IsAdjustHeightEnabled")
    {
    }
};

// The row of cells starting at "at" (width cells) repeated copies times in its place, or
// removed (copies below 0).
template <typename T>
void repeatRow(QList<T>& list, qsizetype at, qsizetype width, int copies)
{
    if (copies < 0) {
        list.remove(at, width);
        return;
    }
    const QList<T> model = list.mid(at, width);
    QList<T> out;
    out.reserve(list.size() + copies * width);
    out += list.mid(0, at);
    for (int k = 0; k < copies; ++k) out += model;
    out += list.mid(at);
    list = out;
}

// Whether characters of a cell's text carry formats of their own (or it cannot be told).
bool ownCharacterFormats(const Reference<css::table::XCell>& cell)
{
    static const OUString names[] = {
        ascii("CharColor"),      ascii("CharContoured"), ascii("CharCrossedOut"), ascii("CharEscapement"),
        ascii("CharFontName"),   ascii("CharHeight"),    ascii("CharOverline"),   ascii("CharPosture"),
        ascii("CharRelief"),     ascii("CharShadowed"),  ascii("CharStrikeout"),  ascii("CharUnderline"),
        ascii("CharWeight"),     ascii("CharWordMode")};
    try {
        const Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
        const Reference<css::text::XTextCursor> all = text->createTextCursor();
        all->gotoStart(false);
        all->gotoEnd(true);
        const Sequence<css::beans::PropertyState> states =
            Reference<css::beans::XPropertyState>(all, UNO_QUERY_THROW)->getPropertyStates(Sequence<OUString>(names, 14));
        for (const css::beans::PropertyState state : states)
            if (state != css::beans::PropertyState_DEFAULT_VALUE) return true;
        return false;
    } catch (const css::uno::Exception&) {
        return true;
    }
}

// A number as a cell typed in takes it: digits with a point, a sign, an exponent.
bool typedInNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

// The layout of a cell and of its merged cells.
struct CellLayout {
    bool wrapped = false, shrunk = false;
    sal_Int32 rotated = 0;
    css::table::CellHoriJustify justify = css::table::CellHoriJustify_STANDARD;
    OUString font;
    float points = 0, weight = 0;
    css::awt::Size size;
    bool areaKnown = false, single = true;
    // The merged cells: their first and last columns, their rows from the cell's own.
    sal_Int32 startColumn = 0, endColumn = 0, rowsAbove = 0, rowsBelow = 0;
    sal_Int32 width = 0, height = 0;
    // The text's font and margins as the office lays texts out, once asked.
    bool fontKnown = false;
    Sequence<Any> fontValues;
};

// What the cells of a template file told a fill, by (row, column) from 1, for the next
// workbook made from the same file: a template is printed again and again.
struct ModelRow {
    sal_Int16 sheet = 0;
    bool optimal = false;
    sal_Int32 height = 0;
};

struct TemplateMemo {
    // The cells as a workbook made from the template holds them before anything changed.
    bool readKnown = false;
    FillCells read;
    std::map<int, ModelRow> modelRows;
    std::map<std::pair<int, int>, CellLayout> layouts;
    std::map<std::pair<int, int>, sal_Int16> formatTypes;
    std::map<std::pair<int, int>, bool> ownFormats;
    // The width of the cells beside a cell: (row, column, last column beside it).
    std::map<std::tuple<int, int, int>, sal_Int32> besideWidths;
};

TemplateMemo& templateMemo(const QString& key)
{
    static QHash<QString, TemplateMemo> memos;
    if (!memos.contains(key) && memos.size() >= 32) memos.clear();
    return memos[key];
}

// A text the fill wrote into a cell.
struct WrittenText {
    int row, column;   // from 1
    QString text;
};

// Writes a formula into its cell. One too long for a formula of the workbook leaves its
// result there as a constant; a text result is kept among the written texts to be fitted.
void writeFormulaCell(const Reference<css::table::XCell>& cell, const QString& formula, int row, int column,
                      std::vector<WrittenText>& written)
{
    cell->setFormula(ou(formula));
    if (fitsExcel97Formula(formula)) return;
    sal_Int32 result = 0;
    Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue(ascii("FormulaResultType2")) >>= result;
    if (result == css::sheet::FormulaResult::VALUE) {
        cell->setValue(cell->getValue());
    } else if (result == css::sheet::FormulaResult::STRING) {
        const Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
        const QString shown = qs(text->getString());
        text->setString(ou(shown));
        written.push_back({row, column, shown});
    }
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
    // The rows inserted (copies of the model row below them) or removed, in order: (row from
    // 1, rows inserted, or -1 for the row removed).
    std::vector<std::pair<int, int>> rowChanges;
    // The template file the workbook was made from, as it stood (empty: none, or the
    // workbook has changed in other ways since).
    QString templateKey;
    // Texts are measured on a sheet of its own, made when first needed and kept until the
    // workbook is stored or another sheet is chosen (removing a sheet costs the office
    // dearly, and a printed sheet is printed alone).
    std::unique_ptr<ScratchSheet> scratch;

    ScratchSheet& scratchSheet()
    {
        if (!scratch) scratch = std::make_unique<ScratchSheet>(doc);
        return *scratch;
    }
    void dropScratch() { scratch.reset(); }
    // Every sheet's name one that spreadsheet programs take, none two alike, in sheet order.
    void fitSheetNames()
    {
        const Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
        QStringList names;
        for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
            const Reference<css::container::XNamed> named(sheets->getByIndex(i), UNO_QUERY_THROW);
            const QString name = qs(named->getName());
            const QString fitted = FitSheetName(name, names, int(i) + 1);
            if (fitted != name) named->setName(ou(fitted));
            names << fitted;
        }
    }
    // The row of the template a row of the workbook was made from; copied says whether it
    // lies among the copies of a model row.
    int templateRowOf(int row, bool* copied = nullptr) const
    {
        if (copied) *copied = false;
        if (!tracked) return row;
        for (auto change = rowChanges.rbegin(); change != rowChanges.rend(); ++change) {
            const auto [at, inserted] = *change;
            if (inserted < 0) {
                if (row >= at) ++row;
            } else if (row >= at + inserted) {
                row -= inserted;
            } else if (row >= at) {
                if (copied) *copied = true;
                row = at;
            }
        }
        return row;
    }
    TemplateMemo* memo() const { return templateKey.isEmpty() ? nullptr : &templateMemo(templateKey); }
    // Whether a row (from 1) still has the height its template row has: neither copied from a
    // model row (a copy may be given its height anew) nor told so by the caller.
    bool templateHeight(int row, const std::function<bool(int)>& kept) const
    {
        if (!kept || !kept(row) || !tracked) return false;
        bool copied = false;
        templateRowOf(row, &copied);
        return !copied;
    }
    // The layouts of this workbook's cells where no template file keeps them.
    std::map<std::pair<int, int>, CellLayout> localLayouts;
    // The layout of a cell (from 1), asked of the office once.
    CellLayout& layoutOf(int row, int column)
    {
        auto& layouts = memo() ? memo()->layouts : localLayouts;
        const auto [known, fresh] = layouts.try_emplace({templateRowOf(row), column});
        CellLayout& layout = known->second;
        if (fresh) {
            // In one call over the pipe (names in the order the API sorts them).
            static const OUString names[] = {ascii("CharFontName"), ascii("CharHeight"),   ascii("CharWeight"),
                                             ascii("HoriJustify"),  ascii("IsTextWrapped"), ascii("RotateAngle"),
                                             ascii("ShrinkToFit"),  ascii("Size")};
            const Sequence<Any> values = Reference<css::beans::XMultiPropertySet>(cell(row, column), UNO_QUERY_THROW)
                                             ->getPropertyValues(Sequence<OUString>(names, 8));
            if (values.getLength() == 8) {
                values[0] >>= layout.font;
                values[1] >>= layout.points;
                values[2] >>= layout.weight;
                values[3] >>= layout.justify;
                values[4] >>= layout.wrapped;
                values[5] >>= layout.rotated;
                values[6] >>= layout.shrunk;
                values[7] >>= layout.size;
            }
        }
        return layout;
    }
    // Whether characters of the text of a cell (from 1) carry formats of their own.
    bool ownFormats(int row, int column) const
    {
        TemplateMemo* const known = memo();
        const std::pair<int, int> key{templateRowOf(row), column};
        if (known) {
            const auto found = known->ownFormats.find(key);
            if (found != known->ownFormats.end()) return found->second;
        }
        const bool own = ownCharacterFormats(sheet->getCellByPosition(column - 1, row - 1));
        if (known) known->ownFormats[key] = own;
        return own;
    }
    // Rows or cell formats changed otherwise: rows stand for themselves alone, and the
    // template's cells tell no more.
    bool tracked = true;
    // Nothing has changed the workbook since it was made from its template.
    bool pristine = false;
    void untrack()
    {
        localLayouts.clear();
        pristine = false;
        tracked = false;
        templateKey.clear();
        rowChanges.clear();
    }
    void bind(const Reference<css::lang::XComponent>& c)
    {
        if (scratch) scratch->forget();
        scratch.reset();
        rowChanges.clear();
        templateKey.clear();
        localLayouts.clear();
        tracked = true;
        pristine = false;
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
        if (scratch) scratch->forget();
        scratch.reset();
        rowChanges.clear();
        templateKey.clear();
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
    Reference<css::beans::XPropertySet> row(int index) const
    {
        return Reference<css::beans::XPropertySet>(rows()->getByIndex(index - 1), UNO_QUERY_THROW);
    }
    // Texts that do not fit on one line where they stand wrap within their cells, and the
    // rows grow until every wrapped text shows whole. Calc finds the height of a row
    // itself, but leaves out merged cells: their texts are measured here.
    // empty tells whether a cell (row, column from 1) is empty once written, where the
    // caller knows it; otherwise the office is asked.
    // heightKept tells whether a row (from 1) still has the height the workbook was made
    // with, where the caller knows it.
    void fitTexts(const std::vector<WrittenText>& texts, int lastColumn,
                  const std::function<bool(int, int)>& empty = nullptr,
                  const std::function<bool(int)>& heightKept = nullptr);
    static bool replaceAllIn(const Reference<css::util::XReplaceable>& target, const QString& search,
                             const QString& replacement, bool matchCase, bool wildcards);
    // The types (css::util::NumberFormat) of the number formats of the cells (from 0), asked
    // of every group of cells that share one format at once.
    void numberFormatTypes(const std::vector<std::pair<int, int>>& cells, std::vector<sal_Int16>& types);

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
    const bool opened = attempt([&] {
        const Reference<css::lang::XComponent> c = loadHidden(fileUrl(fileName), true);
        const Reference<css::sheet::XSpreadsheetDocument> book(c, UNO_QUERY);
        if (!book.is()) {
            const Reference<css::util::XCloseable> other(c, UNO_QUERY);
            if (other.is()) other->close(true);
            throw css::uno::RuntimeException(ascii("the file is no workbook"));
        }
        d->bind(c);
        const QFileInfo file(fileName);
        d->templateKey = file.absoluteFilePath() + u'|' + QString::number(file.lastModified().toMSecsSinceEpoch()) +
                         u'|' + QString::number(file.size());
        d->pristine = true;
    }, &d->lastError);
    // The office's own words ("type detection failed") tell the user nothing.
    if (!opened) d->lastError = unreadableFileText(QStringLiteral("електронну таблицю"));
    return opened;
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
        d->dropScratch();
        // A workbook the spreadsheet programs open: their sheet names are short.
        d->fitSheetNames();
        const Reference<css::frame::XStorable> s(d->doc, UNO_QUERY_THROW);
        s->storeToURL(fileUrl(fileName), props({prop("FilterName", Any(ascii("MS Excel 97"))), prop("Overwrite", Any(true))}));
    }, &d->lastError);
    if (ok) d->docFileName = fileName;
    return ok;
}

bool TKExcel::PrintOut(const QString& printer)
{
    return PrintAsPdf(
        [&](const QString& pdfPath) {
            return attempt([&] {
                d->require();
                // The active sheet only, as a printed sheet is.
                const auto filterData =
                    props({prop("Selection", Any(Reference<css::uno::XInterface>(d->sheet, UNO_QUERY)))});
                const Reference<css::frame::XStorable> s(d->doc, UNO_QUERY_THROW);
                s->storeToURL(fileUrl(pdfPath), props({prop("FilterName", Any(ascii("calc_pdf_Export"))),
                                                       prop("FilterData", Any(filterData))}));
            }, &d->lastError);
        },
        printer, d->docFileName, &d->lastError);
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
        d->dropScratch();
        d->untrack();
        const Reference<css::container::XIndexAccess> sheets(d->doc->getSheets(), UNO_QUERY_THROW);
        d->sheet.set(sheets->getByIndex(index - 1), UNO_QUERY_THROW);
        d->activate();
    }, &d->lastError);
}

bool TKExcel::SetRangeValue(int row1, int column1, int, int, const QVariant& value, bool)
{
    strict([&] {
        d->require();
        d->untrack();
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
        d->untrack();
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
        d->untrack();
        d->rows()->removeByIndex(row - 1, 1);
    });
}

void TKExcel::PasteRow(int row)
{
    strict([&] {
        d->require();
        d->untrack();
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
        d->pristine = false;
        const Reference<css::util::XReplaceable> target =
            inSelection ? Reference<css::util::XReplaceable>(d->model->getCurrentSelection(), UNO_QUERY_THROW)
                        : Reference<css::util::XReplaceable>(d->sheet, UNO_QUERY_THROW);
        replaced = Private::replaceAllIn(target, search, replacement, matchCase, wildcards);
    });
    return replaced;
}

bool TKExcel::Private::replaceAllIn(const Reference<css::util::XReplaceable>& target, const QString& search,
                                    const QString& replacement, bool matchCase, bool wildcards)
{
    // One descriptor for every replacement of the office (see keptObject); its settings made when they change.
    const Reference<css::uno::XInterface> kept =
        keptObject("calc-replace", [&] { return Reference<css::uno::XInterface>(target->createReplaceDescriptor()); });
    const Reference<css::util::XReplaceDescriptor> desc(kept, UNO_QUERY_THROW);
    setCalcSearchFlags(kept, matchCase, wildcards, false);
    desc->setSearchString(ou(wildcards ? calcWildcardPattern(search) : search));
    // A zero character ends the text, as in Excel.
    desc->setReplaceString(ou(replacement.left(replacement.indexOf(QChar(0)))));
    return target->replaceAll(Reference<css::util::XSearchDescriptor>(desc, UNO_QUERY_THROW)) > 0;
}

void TKExcel::Private::fitTexts(const std::vector<WrittenText>& texts, int lastColumn,
                                const std::function<bool(int, int)>& empty,
                                const std::function<bool(int)>& heightKept)
{
    ScratchSheet& scratch = scratchSheet();
    std::vector<int> grownRows;
    struct Merged {
        css::table::CellRangeAddress area;
        Sequence<Any> font;
        QString text;
        sal_Int32 width;
        // The merged cells' height as the template gives it.
        sal_Int32 height;
    };
    std::vector<Merged> merged;
    // A copy of a model row is laid out as the model row, and a workbook made from a template
    // as the template: each of its cells is asked once (layoutOf).
    for (const WrittenText& t : texts) {
        // An empty text needs no room (a cell of a hidden column has none to give).
        if (t.text.isEmpty()) continue;
        // The cell itself is asked for only when it is needed.
        Reference<css::table::XCell> one;
        Reference<css::beans::XPropertySet> props;
        const auto need = [&] {
            if (one.is()) return;
            one = cell(t.row, t.column);
            props.set(one, UNO_QUERY_THROW);
        };
        CellLayout& layout = layoutOf(t.row, t.column);
        const auto fontValues = [&]() -> const Sequence<Any>& {
            if (!layout.fontKnown) {
                need();
                layout.fontValues = ScratchSheet::fontOf(props);
                layout.fontKnown = true;
            }
            return layout.fontValues;
        };
        const bool wrapped = layout.wrapped;
        const css::table::CellHoriJustify justify = layout.justify;
        // Texts the template shrinks to their cell, or turns, stay as it lays them out.
        if (layout.shrunk || layout.rotated != 0) continue;
        // Whether the text fits on one line in a room: told at once where the font's own
        // measure leaves no doubt, else laid out by the office.
        const bool multiline = t.text.contains(u'\n');
        const FontMeasure measure(qs(layout.font), layout.points, layout.weight > css::awt::FontWeight::NORMAL);
        const double estimate = multiline ? -1 : measure.width(t.text);
        const auto surelyFits = [&](sal_Int32 room) { return estimate >= 0 && estimate * 1.15 + 200 <= room; };
        const auto fitsOneLine = [&](sal_Int32 room) {
            if (multiline) return false;
            if (surelyFits(room)) return true;
            if (estimate >= 0 && estimate * 0.85 > room + 200) return false;
            // A column's optimal width is the text's with its margins and 2 mm more.
            const sal_Int32 optimal = scratch.width(fontValues(), t.text) - kOptimalWidthExtra;
            if (optimal <= room) return true;
            // The office measures with a screen's rounded glyphs, a few hundredths wider than
            // it prints them: a text that the font's own measure fits with its margins, and
            // the office's within that much, prints on one line.
            return estimate >= 0 && estimate * 1.02 + 300 <= room && optimal <= room * 1.05;
        };
        // Its own cell is the least room it has.
        if (surelyFits(layout.size.Width)) continue;
        if (!layout.areaKnown) {
            need();
            const Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursorByRange(
                Reference<css::sheet::XSheetCellRange>(one, UNO_QUERY_THROW));
            cursor->collapseToMergedArea();
            const css::table::CellRangeAddress a =
                Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
            layout.areaKnown = true;
            layout.single = a.StartColumn == a.EndColumn && a.StartRow == a.EndRow;
            layout.startColumn = a.StartColumn;
            layout.endColumn = a.EndColumn;
            layout.rowsAbove = t.row - 1 - a.StartRow;
            layout.rowsBelow = a.EndRow - (t.row - 1);
            layout.width = layout.size.Width;
            layout.height = layout.size.Height;
            if (!layout.single) {
                css::awt::Size merged;
                Reference<css::beans::XPropertySet>(cursor, UNO_QUERY_THROW)->getPropertyValue(ascii("Size")) >>= merged;
                layout.width = merged.Width;
                layout.height = merged.Height;
            }
        }
        const css::table::CellRangeAddress area(sal_Int16(0), layout.startColumn, t.row - 1 - layout.rowsAbove,
                                                layout.endColumn, t.row - 1 + layout.rowsBelow);
        const bool single = layout.single;
        const sal_Int32 width = layout.width;
        // The height the cells have now: the template's where their rows kept it.
        bool asMade = true;
        for (sal_Int32 r = area.StartRow; r <= area.EndRow; ++r) asMade = asMade && templateHeight(r + 1, heightKept);
        const auto heightNow = [&] {
            if (asMade) return layout.height;
            css::awt::Size now;
            Reference<css::beans::XPropertySet>(sheet->getCellRangeByPosition(area.StartColumn, area.StartRow,
                                                                               area.EndColumn, area.EndRow),
                                                UNO_QUERY_THROW)
                ->getPropertyValue(ascii("Size")) >>= now;
            return now.Height;
        };
        if (!wrapped) {
            // A text without line breaks may run on into the empty cells beside it.
            sal_Int32 room = width;
            if (single && (justify == css::table::CellHoriJustify_STANDARD || justify == css::table::CellHoriJustify_LEFT)) {
                int last = t.column;
                while (last < lastColumn && (empty ? empty(t.row, last + 1)
                                                   : cell(t.row, last + 1)->getType() == css::table::CellContentType_EMPTY))
                    ++last;
                if (last > t.column) {
                    const std::tuple<int, int, int> key{templateRowOf(t.row), t.column, last};
                    TemplateMemo* const known = memo();
                    if (known && known->besideWidths.count(key)) {
                        room += known->besideWidths[key];
                    } else {
                        css::awt::Size beside;
                        Reference<css::beans::XPropertySet>(range(t.row, t.column + 1, t.row, last), UNO_QUERY_THROW)
                            ->getPropertyValue(ascii("Size")) >>= beside;
                        room += beside.Width;
                        if (known) known->besideWidths[key] = beside.Width;
                    }
                }
            }
            if (fitsOneLine(room)) continue;
            need();
            props->setPropertyValue(ascii("IsTextWrapped"), Any(true));
        } else if (fitsOneLine(width)) {
            // One line in its cell: the row the template gives it shows it.
            continue;
        }
        if (single)
            grownRows.push_back(t.row);
        else if (const double most = measure.wrappedHeightAtMost(t.text, width); most < 0 || most > heightNow()) {
            // The merged cells show it whole as they stand, or are measured.
            merged.push_back({area, fontValues(), t.text, width, asMade ? layout.height : -1});
        }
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
    std::vector<sal_Int32> changedRows;
    for (const Merged& m : merged) {
        const sal_Int32 need = scratch.height(m.font, m.text, m.width);
        // Rows no text has grown yet have the template's height.
        bool asTemplate = m.height >= 0;
        for (sal_Int32 r = m.area.StartRow; r <= m.area.EndRow; ++r)
            asTemplate = asTemplate && !std::binary_search(grownRows.begin(), grownRows.end(), int(r + 1)) &&
                         std::find(changedRows.begin(), changedRows.end(), r) == changedRows.end();
        sal_Int32 have = 0, lastHeight = 0;
        if (asTemplate && m.area.StartRow == m.area.EndRow) {
            have = lastHeight = m.height;
        } else {
            for (sal_Int32 r = m.area.StartRow; r <= m.area.EndRow; ++r) {
                sal_Int32 h = 0;
                row(r + 1)->getPropertyValue(ascii("Height")) >>= h;
                have += h;
                lastHeight = h;
            }
        }
        // The office's measure of a few lines is a little more than the height a template
        // gives as many lines and shows them in whole: the cells grow for a line more.
        if (need <= have + scratch.height(m.font, QStringLiteral("X"), m.width) / 4) continue;
        row(m.area.EndRow + 1)->setPropertyValue(ascii("Height"), Any(sal_Int32(lastHeight + need - have)));
        changedRows.push_back(m.area.EndRow);
    }
}

void TKExcel::WriteFillValues(const FillValues& values)
{
    strict([&] {
        d->require();
        d->pristine = false;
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
                    writeFormulaCell(cell, formulaWithValues(content, values), int(i) + 1, int(j) + 1, written);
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

void TKExcel::Private::numberFormatTypes(const std::vector<std::pair<int, int>>& all, std::vector<sal_Int16>& types)
{
    types.assign(all.size(), 0);
    // What the template's cells told before is known.
    TemplateMemo* const known = memo();
    std::vector<std::pair<int, int>> cells;
    std::vector<size_t> asked;
    for (size_t i = 0; i < all.size(); ++i) {
        if (known) {
            const auto found = known->formatTypes.find({templateRowOf(all[i].first + 1), all[i].second + 1});
            if (found != known->formatTypes.end()) {
                types[i] = found->second;
                continue;
            }
        }
        cells.push_back(all[i]);
        asked.push_back(i);
    }
    std::vector<sal_Int16> told(cells.size(), 0);
    const auto done = [&] {
        for (size_t k = 0; k < cells.size(); ++k) {
            types[asked[k]] = told[k];
            if (known) known->formatTypes[{templateRowOf(cells[k].first + 1), cells[k].second + 1}] = told[k];
        }
    };
    if (cells.empty()) return;
    const Reference<css::util::XNumberFormats> formats =
        Reference<css::util::XNumberFormatsSupplier>(doc, UNO_QUERY_THROW)->getNumberFormats();
    std::map<sal_Int32, sal_Int16> typeOfFormat;
    // The cells of a column mostly share their format: a column's stretch of cells answers for
    // all of them when they do, and is halved when they do not.
    std::vector<size_t> order(cells.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair(cells[a].second, cells[a].first) < std::pair(cells[b].second, cells[b].first);
    });
    std::function<void(size_t, size_t)> ask = [&](size_t from, size_t to) {
        const int column = cells[order[from]].second;
        // The format and whether the cells share it, in one call over the pipe.
        static const OUString numberFormat = ascii("NumberFormat");
        const Sequence<css::beans::GetPropertyTolerantResult> asked =
            Reference<css::beans::XTolerantMultiPropertySet>(
                sheet->getCellRangeByPosition(column, cells[order[from]].first, column, cells[order[to - 1]].first),
                UNO_QUERY_THROW)
                ->getPropertyValuesTolerant(Sequence<OUString>(&numberFormat, 1));
        if (asked.getLength() != 1 || asked[0].Result != css::beans::TolerantPropertySetResultType::SUCCESS)
            throw css::uno::RuntimeException(ascii("the cells' number format was not told"));
        if (to - from > 1 && asked[0].State == css::beans::PropertyState_AMBIGUOUS_VALUE) {
            const size_t middle = from + (to - from) / 2;
            ask(from, middle);
            ask(middle, to);
            return;
        }
        sal_Int32 key = 0;
        asked[0].Value >>= key;
        auto type = typeOfFormat.find(key);
        if (type == typeOfFormat.end()) {
            sal_Int16 value = 0;
            formats->getByKey(key)->getPropertyValue(ascii("Type")) >>= value;
            type = typeOfFormat.emplace(key, value).first;
        }
        for (size_t i = from; i < to; ++i) told[order[i]] = type->second;
    };
    for (size_t from = 0; from < order.size();) {
        size_t to = from + 1;
        while (to < order.size() && cells[order[to]].second == cells[order[from]].second) ++to;
        ask(from, to);
        from = to;
    }
    done();
}

void TKExcel::ReadFillCells(FillCells& cells)
{
    TemplateMemo* const known = d->pristine ? d->memo() : nullptr;
    if (known && known->readKnown) {
        cells = known->read;
        return;
    }
    strict([&] {
        d->require();
        int lastRow = 0, lastColumn = 0;
        d->endOfData(lastRow, lastColumn);
        const Reference<css::table::XCellRange> area = d->sheet->getCellRangeByPosition(0, 0, lastColumn - 1, lastRow - 1);
        const Sequence<Sequence<OUString>> formulas =
            Reference<css::sheet::XCellRangeFormula>(area, UNO_QUERY_THROW)->getFormulaArray();
        const Sequence<Sequence<Any>> data = Reference<css::sheet::XCellRangeData>(area, UNO_QUERY_THROW)->getDataArray();
        cells = FillCells();
        cells.rows = lastRow;
        cells.columns = lastColumn;
        const int count = lastRow * lastColumn;
        cells.contents.resize(count);
        cells.data.resize(count);
        cells.formula.fill(false, count);
        cells.kept.fill(false, count);
        cells.noted.fill(false, count);
        cells.changed.fill(false, count);
        for (sal_Int32 i = 0; i < formulas.getLength() && i < lastRow; ++i)
            for (sal_Int32 j = 0; j < formulas[i].getLength() && j < lastColumn; ++j)
                cells.contents[cells.index(i + 1, j + 1)] = qs(formulas[i][j]);
        for (sal_Int32 i = 0; i < data.getLength() && i < lastRow; ++i)
            for (sal_Int32 j = 0; j < data[i].getLength() && j < lastColumn; ++j) {
                const Any& v = data[i][j];
                double number = 0;
                OUString text;
                QVariant& value = cells.data[cells.index(i + 1, j + 1)];
                if (v >>= text)
                    value = qs(text);
                else if (v >>= number)
                    value = number;
            }
        const Reference<css::sheet::XCellRangesQuery> query(area, UNO_QUERY_THROW);
        const auto mark = [&](sal_Int16 flags, QList<bool>& into) {
            const Sequence<css::table::CellRangeAddress> found = query->queryContentCells(flags)->getRangeAddresses();
            for (const css::table::CellRangeAddress& a : found)
                for (sal_Int32 r = a.StartRow; r <= a.EndRow && r < lastRow; ++r)
                    for (sal_Int32 c = a.StartColumn; c <= a.EndColumn && c < lastColumn; ++c)
                        into[cells.index(r + 1, c + 1)] = true;
        };
        mark(css::sheet::CellFlags::FORMULA, cells.formula);
        // Texts of several paragraphs or with formats of their own characters, and notes.
        mark(css::sheet::CellFlags::FORMATTED, cells.kept);
        mark(css::sheet::CellFlags::ANNOTATION, cells.noted);
        for (int i = 0; i < count; ++i) {
            if (cells.noted[i]) cells.kept[i] = true;
            if (cells.formula[i]) cells.kept[i] = cells.noted[i] = false;
        }
    });
    if (known) {
        known->read = cells;
        known->readKnown = true;
    }
}

void TKExcel::CopyModelRow(int row, int count, FillCells& cells)
{
    strict([&] {
        d->require();
        d->pristine = false;
        const UndoOff noUndo(d->doc);
        const Reference<css::table::XTableRows> rows = d->rows();
        // Besides the model row itself, which stays as the last of them.
        const int copies = count - 2;
        if (copies < 0) {
            rows->removeByIndex(row - 1, 1);
            d->rowChanges.emplace_back(row, -1);
            return;
        }
        if (copies == 0) return;
        const int templateRow = d->templateRowOf(row);
        rows->insertByIndex(row - 1, copies);
        d->rowChanges.emplace_back(row, copies);
        const int model = row + copies;
        // The model row's sheet and height, as its template told them before.
        TemplateMemo* const known = d->memo();
        ModelRow layout;
        if (known && known->modelRows.count(templateRow)) {
            layout = known->modelRows[templateRow];
        } else {
            const Reference<css::beans::XPropertySet> source(rows->getByIndex(model - 1), UNO_QUERY_THROW);
            layout.sheet = Reference<css::sheet::XCellRangeAddressable>(source, UNO_QUERY_THROW)->getRangeAddress().Sheet;
            source->getPropertyValue(ascii("OptimalHeight")) >>= layout.optimal;
            if (!layout.optimal) source->getPropertyValue(ascii("Height")) >>= layout.height;
            if (known) known->modelRows[templateRow] = layout;
        }
        // The row's cells up to the sheet's last used column (a whole row of the sheet's
        // thousands of empty columns costs the office dearly), copied from the model row and
        // then from the copies, twice as many rows a step.
        const sal_Int32 endColumn = std::max(cells.columns - 1, 0);
        const Reference<css::sheet::XCellRangeMovement> movement(d->sheet, UNO_QUERY_THROW);
        for (int done = 0; done < copies;) {
            const int block = std::min(done + 1, copies - done);
            const int top = model - done;  // the first row already like the model
            css::table::CellRangeAddress from(layout.sheet, 0, top - 1, endColumn, top - 1 + block - 1);
            movement->copyRange(css::table::CellAddress(layout.sheet, 0, top - block - 1), from);
            done += block;
        }
        const Reference<css::beans::XPropertySet> copied(
            Reference<css::table::XColumnRowRange>(d->sheet->getCellRangeByPosition(0, row - 1, 0, model - 2), UNO_QUERY_THROW)
                ->getRows(),
            UNO_QUERY_THROW);
        if (layout.optimal)
            copied->setPropertyValue(ascii("OptimalHeight"), Any(true));
        else
            copied->setPropertyValue(ascii("Height"), Any(layout.height));
    });
    // The copies' formulas refer to their own rows, and formulas elsewhere to rows that
    // moved: the office tells them. A sheet without formulas changes here as it did there.
    if (cells.formula.contains(true)) {
        ReadFillCells(cells);
        return;
    }
    const int copies = count - 2;
    if (copies == 0) return;
    const qsizetype at = qsizetype(row - 1) * cells.columns;
    repeatRow(cells.contents, at, cells.columns, copies);
    repeatRow(cells.data, at, cells.columns, copies);
    repeatRow(cells.formula, at, cells.columns, copies);
    repeatRow(cells.kept, at, cells.columns, copies);
    repeatRow(cells.noted, at, cells.columns, copies);
    repeatRow(cells.changed, at, cells.columns, copies);
    cells.rows += std::max(copies, -1);
    cells.changed.fill(false);
    cells.edits.clear();
}

void TKExcel::WriteFillCells(const FillCells& cells, const FillValues& values)
{
    strict([&] {
        d->require();
        d->pristine = false;
        const UndoOff noUndo(d->doc);
        static const QRegularExpression marks(FillMarkPattern());
        // The cell's text with its values, put in from the last mark to the first as the
        // office's cell takes them (an empty value takes its label and separator along).
        const auto resolved = [&](const QString& content) {
            if (!HasFillMark(content)) return content;
            std::vector<QRegularExpressionMatch> found;
            for (auto it = marks.globalMatch(content); it.hasNext();) found.push_back(it.next());
            QString out = content;
            for (auto m = found.rbegin(); m != found.rend(); ++m) {
                const auto value = values.constFind(m->captured());
                if (value == values.constEnd()) continue;
                const QString shown = cellFillText(value->text);
                const FillSpan span = shown.isEmpty() ? EmptyValueSpan(out, m->capturedStart(), m->capturedLength())
                                                      : FillSpan{m->capturedStart(), m->capturedLength()};
                out.replace(span.start, span.length, shown);
            }
            return out;
        };
        const int count = cells.rows * cells.columns;
        // What each changed cell takes: plain cells are written in blocks of the sheet.
        enum Kind : unsigned char { Untouched, Text, TypedIn, Number, Date, Formula, Kept };
        std::vector<Kind> kinds(count, Untouched);
        std::vector<std::pair<int, int>> typedCells;  // (row, column) from 0
        std::vector<int> typedIndex;
        for (int i = 0; i < count; ++i) {
            if (!cells.changed[i]) continue;
            if (cells.formula[i]) {
                kinds[i] = Formula;
                continue;
            }
            // A text of several paragraphs whose characters take the cell's formats is
            // written as any other.
            if (cells.kept[i] && (cells.noted[i] || d->ownFormats(i / cells.columns + 1, i % cells.columns + 1))) {
                kinds[i] = Kept;
                continue;
            }
            kinds[i] = Text;
            if (!HasFillMark(cells.contents[i])) {
                // Changed by the goods lines' numbers only: the cell takes what it holds as typed
                // in, as the office's own replacement leaves it ("NNN" becomes the number 2).
                if (typedInNumber(cells.contents[i])) kinds[i] = TypedIn;
                continue;
            }
            const auto alone = values.constFind(cells.contents[i]);
            if (alone != values.constEnd() &&
                (alone->value.typeId() == QMetaType::Double || alone->value.typeId() == QMetaType::QDate)) {
                typedCells.emplace_back(i / cells.columns, i % cells.columns);
                typedIndex.push_back(i);
            }
        }
        // A cell the template formats as text keeps texts.
        std::vector<sal_Int16> types;
        d->numberFormatTypes(typedCells, types);
        std::vector<std::pair<int, int>> undatedDates;
        for (size_t k = 0; k < typedIndex.size(); ++k) {
            if (types[k] & css::util::NumberFormat::TEXT) continue;
            const int i = typedIndex[k];
            const bool date = values.value(cells.contents[i]).value.typeId() == QMetaType::QDate;
            kinds[i] = date ? Date : Number;
            if (date && !(types[k] & css::util::NumberFormat::DATE)) undatedDates.push_back(typedCells[k]);
        }

        std::vector<WrittenText> written;
        const auto cellAny = [&](int i) -> Any {
            switch (kinds[i]) {
            case Number: return Any(values.value(cells.contents[i]).value.toDouble());
            case Date:
                return Any(calcDateSerial(QDateTime(values.value(cells.contents[i]).value.toDate(), QTime(0, 0))));
            case Text: return Any(ou(resolved(cells.contents[i])));
            case TypedIn: return Any(cells.contents[i].trimmed().toDouble());
            default: break;
            }
            const QVariant& v = cells.data[i];
            if (v.typeId() == QMetaType::Double) return Any(v.toDouble());
            return Any(ou(v.toString()));
        };
        // Cells a block may not write over: formulas, and the kept cells it does not write.
        const auto blocked = [&](int i) {
            return cells.formula[i] || kinds[i] == Kept || (cells.kept[i] && kinds[i] == Untouched);
        };
        const auto plain = [&](int i) {
            return kinds[i] == Text || kinds[i] == TypedIn || kinds[i] == Number || kinds[i] == Date;
        };
        const auto writeBlock = [&](int r1, int c1, int r2, int c2) {
            Sequence<Sequence<Any>> data(r2 - r1 + 1);
            Sequence<Any>* rowsOut = data.getArray();
            for (int r = r1; r <= r2; ++r) {
                Sequence<Any> line(c2 - c1 + 1);
                Any* out = line.getArray();
                for (int c = c1; c <= c2; ++c) {
                    const int i = r * cells.columns + c;
                    out[c - c1] = cellAny(i);
                    if (kinds[i] == Text) written.push_back({r + 1, c + 1, resolved(cells.contents[i])});
                }
                rowsOut[r - r1] = line;
            }
            Reference<css::sheet::XCellRangeData>(d->sheet->getCellRangeByPosition(c1, r1, c2, r2), UNO_QUERY_THROW)
                ->setDataArray(data);
        };
        // Rows of changed plain cells with nothing blocked between them go as one block; a
        // row with a blocked cell goes in pieces between its blocked cells.
        const auto spanOf = [&](int r, int& first, int& last) {
            first = -1;
            last = -1;
            for (int c = 0; c < cells.columns; ++c)
                if (plain(r * cells.columns + c)) {
                    if (first < 0) first = c;
                    last = c;
                }
            return first >= 0;
        };
        const auto clear = [&](int r1, int r2, int c1, int c2) {
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c)
                    if (blocked(r * cells.columns + c)) return false;
            return true;
        };
        std::optional<HeightsKept> heightsKept(std::in_place, d->doc);
        for (int r = 0; r < cells.rows;) {
            int first = 0, last = 0;
            if (!spanOf(r, first, last)) {
                ++r;
                continue;
            }
            if (!clear(r, r, first, last)) {
                for (int c = first; c <= last;) {
                    if (!plain(r * cells.columns + c)) {
                        ++c;
                        continue;
                    }
                    int end = c;
                    while (end + 1 <= last && !blocked(r * cells.columns + end + 1)) ++end;
                    while (!plain(r * cells.columns + end)) --end;
                    writeBlock(r, c, r, end);
                    c = end + 1;
                }
                ++r;
                continue;
            }
            int end = r;
            for (int next = r + 1; next < cells.rows; ++next) {
                int f = 0, l = 0;
                if (!spanOf(next, f, l)) break;
                const int c1 = std::min(first, f), c2 = std::max(last, l);
                if (!clear(r, next, c1, c2)) break;
                first = c1;
                last = c2;
                end = next;
            }
            writeBlock(r, first, end, last);
            r = end + 1;
        }
        heightsKept.reset();
        // A turned text takes the height the office gives it, in a row whose height follows
        // its cells.
        std::vector<int> turnedRows;
        for (const WrittenText& t : written)
            if (d->layoutOf(t.row, t.column).rotated != 0) turnedRows.push_back(t.row);
        std::sort(turnedRows.begin(), turnedRows.end());
        turnedRows.erase(std::unique(turnedRows.begin(), turnedRows.end()), turnedRows.end());
        for (int row : turnedRows) {
            const Reference<css::beans::XPropertySet> p = d->row(row);
            bool optimal = false;
            p->getPropertyValue(ascii("OptimalHeight")) >>= optimal;
            if (optimal) p->setPropertyValue(ascii("OptimalHeight"), Any(true));
        }
        if (!undatedDates.empty()) {
            const Reference<css::util::XNumberFormats> formats =
                Reference<css::util::XNumberFormatsSupplier>(d->doc, UNO_QUERY_THROW)->getNumberFormats();
            const css::lang::Locale locale(ascii("en"), ascii("US"), OUString());
            const OUString code = ascii("DD.MM.YYYY");
            sal_Int32 key = formats->queryKey(code, locale, false);
            if (key < 0) key = formats->addNew(code, locale);
            for (const auto& [r, c] : undatedDates)
                Reference<css::beans::XPropertySet>(d->sheet->getCellByPosition(c, r), UNO_QUERY_THROW)
                    ->setPropertyValue(ascii("NumberFormat"), Any(key));
        }
        for (int i = 0; i < count; ++i) {
            const int r = i / cells.columns, c = i % cells.columns;
            if (kinds[i] == Kept) {
                // Each replacement made again in place, so the cell's characters keep their
                // formats; then the values over their marks.
                const Reference<css::table::XCell> cell = d->sheet->getCellByPosition(c, r);
                const Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
                const Reference<css::text::XTextCursor> cursor = text->createTextCursor();
                const auto right = [&](qsizetype count, bool expand) {
                    // The cursor moves at most 32767 characters at a time.
                    for (; count > 0; count -= 30000) cursor->goRight(sal_Int16(std::min<qsizetype>(count, 30000)), expand);
                };
                QString content = cells.data[i].toString();
                for (const auto& [search, replacement] : cells.edits.value(i)) {
                    std::vector<qsizetype> found;
                    for (qsizetype at = content.indexOf(search, 0, Qt::CaseInsensitive); at >= 0;
                         at = content.indexOf(search, at + search.size(), Qt::CaseInsensitive))
                        found.push_back(at);
                    for (auto at = found.rbegin(); at != found.rend(); ++at) {
                        // Written in after the first character it replaces, so that it takes that
                        // character's formats rather than those of the text before it; then the
                        // replaced characters go.
                        cursor->gotoStart(false);
                        right(*at + 1, false);
                        cursor->setString(ou(replacement));
                        cursor->gotoStart(false);
                        right(*at, false);
                        right(1, true);
                        cursor->setString(OUString());
                        cursor->gotoStart(false);
                        right(*at + replacement.size(), false);
                        right(search.size() - 1, true);
                        cursor->setString(OUString());
                        content.replace(*at, search.size(), replacement);
                    }
                }
                written.push_back({r + 1, c + 1, writeCellValues(cell, values)});
                continue;
            }
            if (kinds[i] != Formula) continue;
            const Reference<css::table::XCell> cell = d->sheet->getCellByPosition(c, r);
            writeFormulaCell(cell, formulaWithValues(cells.contents[i], values), r + 1, c + 1, written);
        }
        // Empty once written: nothing in it before, or a changed text that came out empty.
        const auto emptyCell = [&](int row, int column) {
            const int i = cells.index(row, column);
            if (cells.formula[i] || kinds[i] == Kept) return false;
            if (kinds[i] == Text) return resolved(cells.contents[i]).isEmpty();
            if (kinds[i] != Untouched) return false;
            return cells.data[i].typeId() != QMetaType::Double && cells.data[i].toString().isEmpty();
        };
        d->fitTexts(written, cells.columns, emptyCell);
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
        d->untrack();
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
        d->untrack();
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
        d->untrack();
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
        file = ShownDocumentName(QStringLiteral("workbook-"), QStringLiteral(".xls"));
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
        // Fitted among the other sheets' names, so that two never meet.
        const Reference<css::container::XNamed> own(d->sheet, UNO_QUERY_THROW);
        const Reference<css::container::XIndexAccess> sheets(d->doc->getSheets(), UNO_QUERY_THROW);
        QStringList others;
        for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
            const Reference<css::container::XNamed> named(sheets->getByIndex(i), UNO_QUERY_THROW);
            if (named != own) others << qs(named->getName());
        }
        own->setName(ou(FitSheetName(name, others)));
    }, &d->lastError);
}

QString TKExcel::DocFileName() const { return d->docFileName; }
QString TKExcel::LastError() const { return d->lastError; }

} // namespace office
