/*
 * Reads report templates from XML text into the Template structure and writes them back.
 * ParseTemplate first checks the opening bytes, then walks down through pages and bands to memos
 * and lines, with helpers that each consume one element. The attribute helpers supply a fallback
 * for a missing value, and the writer leaves out many attributes that equal it, so the two sides
 * must change together. A VedError raised during the walk is caught in one place, which adds the
 * source name and line number where needed.
 */
#include "platform/report/ReportTemplate.h"
#include "platform/Error.h"
#include "platform/text/DecimalText.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace report {

namespace {

struct BandTypeEntry {
    BandType type;
    const char* name;
};
// The one table behind both name lookups and AllBandTypes, whose order it sets. A band type left
// out here would be written with an empty type attribute, which tplBand then refuses on reading.
const BandTypeEntry kBandTypes[] = {
    {BandType::ReportTitle, "ReportTitle"},       {BandType::ReportSummary, "ReportSummary"},
    {BandType::PageHeader, "PageHeader"},         {BandType::PageFooter, "PageFooter"},
    {BandType::MasterHeader, "MasterHeader"},     {BandType::MasterData, "MasterData"},
    {BandType::MasterFooter, "MasterFooter"},     {BandType::DetailHeader, "DetailHeader"},
    {BandType::DetailData, "DetailData"},         {BandType::DetailFooter, "DetailFooter"},
    {BandType::SubdetailHeader, "SubdetailHeader"}, {BandType::SubdetailData, "SubdetailData"},
    {BandType::SubdetailFooter, "SubdetailFooter"}, {BandType::GroupHeader, "GroupHeader"},
    {BandType::GroupFooter, "GroupFooter"},
};

const char* const kRoot = "vedarii-report";

QString tplNumber(double v) { return platform::ShortestDecimalText(v); }

// A missing or blank attribute gives the fallback, while text that is not a number raises. A comma
// is taken as the decimal point, so "12,5" reads as 12.5, but "1,234.5" becomes "1.234.5" and is
// refused.
double tplNumberAttr(const QXmlStreamAttributes& a, const char* name, double fallback)
{
    const QString text = a.value(QLatin1String(name)).toString().trimmed();
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const double v = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok) throw VedError(QStringLiteral("Атрибут %1 має бути числом, а не \"%2\".").arg(QLatin1String(name), text));
    return v;
}

// Non-blank text other than the three accepted spellings is false, even where the fallback is
// true: wrap="yes" turns wrapping off.
bool tplBoolAttr(const QXmlStreamAttributes& a, const char* name, bool fallback)
{
    const QString text = a.value(QLatin1String(name)).toString().trimmed().toLower();
    if (text.isEmpty()) return fallback;
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("-1");
}

QString tplText(const QXmlStreamAttributes& a, const char* name) { return a.value(QLatin1String(name)).toString(); }

// The order of the steps decides the result: the named format sets the size, explicit width and
// height override it, and only then does landscape swap the sides. A5 with landscape goes from 148
// by 210 to 210 by 148; a page already wider than high is left alone. A4 or no format keeps the
// Page defaults.
void tplPaper(Page& page, const QXmlStreamAttributes& a)
{
    const QString paper = tplText(a, "paper").trimmed().toUpper();
    if (paper == QLatin1String("A3")) page.width = 297, page.height = 420;
    else if (paper == QLatin1String("A5")) page.width = 148, page.height = 210;
    else if (paper == QLatin1String("LETTER")) page.width = 215.9, page.height = 279.4;
    else if (!paper.isEmpty() && paper != QLatin1String("A4"))
        throw VedError(QStringLiteral("Невідомий формат паперу \"%1\".").arg(paper));
    page.width = tplNumberAttr(a, "width", page.width);
    page.height = tplNumberAttr(a, "height", page.height);
    if (tplText(a, "orientation").trimmed().toLower() == QLatin1String("landscape") && page.width < page.height)
        std::swap(page.width, page.height);
    // The common margin is only a fallback for the four sides: margins 15 with left 20 gives 20 on
    // the left and 15 elsewhere.
    const double m = tplNumberAttr(a, "margins", 10);
    page.marginLeft = tplNumberAttr(a, "left", m);
    page.marginTop = tplNumberAttr(a, "top", m);
    page.marginRight = tplNumberAttr(a, "right", m);
    page.marginBottom = tplNumberAttr(a, "bottom", m);
    page.columns = qMax(1, int(tplNumberAttr(a, "columns", 1)));
}

// Unknown or missing text quietly means left; unlike a bad colour or paper name it raises nothing.
HAlign tplHAlign(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("center")) return HAlign::Center;
    if (t == QLatin1String("right")) return HAlign::Right;
    if (t == QLatin1String("justify")) return HAlign::Justify;
    return HAlign::Left;
}
const char* tplHAlignName(HAlign a)
{
    switch (a) {
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Justify: return "justify";
    case HAlign::Left: break;
    }
    return "left";
}
VAlign tplVAlign(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("center")) return VAlign::Center;
    if (t == QLatin1String("bottom")) return VAlign::Bottom;
    return VAlign::Top;
}
const char* tplVAlignName(VAlign a)
{
    switch (a) {
    case VAlign::Center: return "center";
    case VAlign::Bottom: return "bottom";
    case VAlign::Top: break;
    }
    return "top";
}

// The fallback is returned as it is, even when invalid; the memo fill uses that to mean no fill.
QColor tplColor(const QXmlStreamAttributes& a, const char* name, const QColor& fallback)
{
    const QString text = tplText(a, name).trimmed();
    if (text.isEmpty()) return fallback;
    const QColor c = QColor::fromString(text);
    if (!c.isValid()) throw VedError(QStringLiteral("Невірний колір \"%1\".").arg(text));
    return c;
}

// Builds one object from the element the reader stands on and leaves the reader at its end tag, so
// tplBand can go on to the next sibling. The attributes are copied first because reading the text
// moves the reader on.
ReportObject tplObject(QXmlStreamReader& xml, ReportObject::Kind kind)
{
    const QXmlStreamAttributes a = xml.attributes();
    ReportObject o;
    o.kind = kind;
    o.name = tplText(a, "name");
    o.left = tplNumberAttr(a, "left", 0);
    o.top = tplNumberAttr(a, "top", 0);
    // A line defaults to no extent, so giving just a width makes it horizontal and just a height
    // vertical; a memo defaults to 40 by 5.
    o.width = tplNumberAttr(a, "width", kind == ReportObject::Kind::Line ? 0 : 40);
    o.height = tplNumberAttr(a, "height", kind == ReportObject::Kind::Line ? 0 : 5);
    o.lineWidth = tplNumberAttr(a, "linewidth", 0.2);
    o.color = tplColor(a, "color", Qt::black);
    if (kind == ReportObject::Kind::Memo) {
        if (a.hasAttribute(QLatin1String("font"))) o.font.family = tplText(a, "font");
        o.font.size = tplNumberAttr(a, "size", o.font.size);
        const QString style = tplText(a, "style").toLower();
        // Single letters are looked for in any order, so "bi" is bold italic. Letters inside a
        // word count as well.
        o.font.bold = style.contains(u'b');
        o.font.italic = style.contains(u'i');
        o.font.underline = style.contains(u'u');
        o.hAlign = tplHAlign(tplText(a, "halign"));
        o.vAlign = tplVAlign(tplText(a, "valign"));
        o.frame = tplText(a, "frame").toLower();
        o.fill = tplColor(a, "fill", QColor());
        o.wordWrap = tplBoolAttr(a, "wrap", true);
        o.stretch = tplBoolAttr(a, "stretch", false);
        o.format = tplText(a, "format");
        // The text is not trimmed, unlike a variable's expression. A child element inside the memo
        // puts the reader in an error state, which ParseTemplate reports at its end.
        o.text = xml.readElementText();
    } else {
        xml.skipCurrentElement();
    }
    return o;
}

// The type is required: an absent one gives an empty name, which matches no band. The loop stops
// at the band's end tag but also at malformed XML, so the result may be incomplete until
// ParseTemplate has checked the reader for errors.
Band tplBand(QXmlStreamReader& xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    Band band;
    const QString typeName = tplText(a, "type");
    const auto type = BandTypeFromName(typeName);
    if (!type) throw VedError(QStringLiteral("Невідомий вид смуги \"%1\".").arg(typeName));
    band.type = *type;
    band.name = tplText(a, "name");
    band.height = tplNumberAttr(a, "height", 6);
    band.dataSet = tplText(a, "dataset");
    band.stretch = tplBoolAttr(a, "stretch", false);
    band.condition = tplText(a, "condition");
    band.newPageAfter = tplBoolAttr(a, "newpage", false);
    band.reprint = tplBoolAttr(a, "reprint", false);
    band.printOnFirstPage = tplBoolAttr(a, "firstpage", true);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("memo")) band.objects << tplObject(xml, ReportObject::Kind::Memo);
        else if (xml.name() == QLatin1String("line")) band.objects << tplObject(xml, ReportObject::Kind::Line);
        else throw VedError(QStringLiteral("Невідомий елемент \"%1\" у смузі.").arg(xml.name().toString()));
    }
    return band;
}

// The counterpart of tplObject. An optional attribute is left out when its value equals what
// tplObject assumes for a missing one, so changing a default on one side alone makes a saved
// object load differently.
void tplWriteObject(QXmlStreamWriter& w, const ReportObject& o)
{
    const bool memo = o.kind == ReportObject::Kind::Memo;
    w.writeStartElement(memo ? QStringLiteral("memo") : QStringLiteral("line"));
    if (!o.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("left"), tplNumber(o.left));
    w.writeAttribute(QStringLiteral("top"), tplNumber(o.top));
    w.writeAttribute(QStringLiteral("width"), tplNumber(o.width));
    w.writeAttribute(QStringLiteral("height"), tplNumber(o.height));
    if (o.lineWidth != 0.2) w.writeAttribute(QStringLiteral("linewidth"), tplNumber(o.lineWidth));
    if (o.color != QColor(Qt::black)) w.writeAttribute(QStringLiteral("color"), o.color.name());
    if (!memo) {
        w.writeEndElement();
        return;
    }
    const FontStyle defaults;
    if (o.font.family != defaults.family) w.writeAttribute(QStringLiteral("font"), o.font.family);
    if (o.font.size != defaults.size) w.writeAttribute(QStringLiteral("size"), tplNumber(o.font.size));
    QString style;
    if (o.font.bold) style += u'b';
    if (o.font.italic) style += u'i';
    if (o.font.underline) style += u'u';
    if (!style.isEmpty()) w.writeAttribute(QStringLiteral("style"), style);
    if (o.hAlign != HAlign::Left) w.writeAttribute(QStringLiteral("halign"), QLatin1String(tplHAlignName(o.hAlign)));
    if (o.vAlign != VAlign::Top) w.writeAttribute(QStringLiteral("valign"), QLatin1String(tplVAlignName(o.vAlign)));
    if (!o.frame.isEmpty()) w.writeAttribute(QStringLiteral("frame"), o.frame);
    if (o.fill.isValid()) w.writeAttribute(QStringLiteral("fill"), o.fill.name());
    if (!o.wordWrap) w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("0"));
    if (o.stretch) w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("1"));
    if (!o.format.isEmpty()) w.writeAttribute(QStringLiteral("format"), o.format);
    // The writer escapes markup characters, so a text such as "A & B" survives the round trip.
    w.writeCharacters(o.text);
    w.writeEndElement();
}

} // namespace

QString BandTypeName(BandType type)
{
    for (const auto& e : kBandTypes)
        if (e.type == type) return QLatin1String(e.name);
    return QString();
}

std::optional<BandType> BandTypeFromName(const QString& name)
{
    for (const auto& e : kBandTypes)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return e.type;
    return std::nullopt;
}

QList<BandType> AllBandTypes()
{
    QList<BandType> out;
    for (const auto& e : kBandTypes) out << e.type;
    return out;
}

bool IsDataBand(BandType type)
{
    return type == BandType::MasterData || type == BandType::DetailData || type == BandType::SubdetailData;
}

// ParseTemplate recognises this message by its opening words, so a change to them must be made
// there too.
QString UnsupportedFormatText(const QString& sourceName)
{
    return QStringLiteral("Непідтримуваний формат шаблону звіту \"%1\": шаблони старого двійкового формату програма не "
                          "читає. Створіть шаблон заново в дизайнері звітів.")
        .arg(sourceName);
}

// A cheap test on the first 512 bytes, without a UTF-8 byte order mark and outer whitespace. After
// an XML declaration the root name may stand anywhere in those bytes; without one the data must
// begin with the root tag. ParseTemplate still checks the real root element.
bool IsTemplateData(const QByteArray& bytes)
{
    QByteArray head = bytes.left(512);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    head = head.trimmed();
    return head.startsWith("<?xml") ? head.contains(kRoot) : head.startsWith(QByteArray("<") + kRoot);
}

Template ParseTemplate(const QByteArray& bytes, const QString& sourceName)
{
    if (!IsTemplateData(bytes)) throw VedError(UnsupportedFormatText(sourceName));
    Template tpl;
    // Lives outside the try block so the handler can ask it for the line number.
    QXmlStreamReader xml(bytes);
    try {
        if (!xml.readNextStartElement() || xml.name() != QLatin1String(kRoot))
            throw VedError(UnsupportedFormatText(sourceName));
        const QXmlStreamAttributes root = xml.attributes();
        // A missing version counts as 1, and a number below 2, such as 1.5, is still accepted.
        const double version = tplNumberAttr(root, "version", 1);
        if (version >= 2) throw VedError(QStringLiteral("Шаблон новішої версії (%1), ніж читає програма.").arg(version));
        tpl.title = tplText(root, "title");
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("variable")) {
                Variable v;
                v.name = tplText(xml.attributes(), "name");
                v.expression = xml.readElementText().trimmed();
                tpl.variables << v;
            } else if (xml.name() == QLatin1String("page")) {
                Page page;
                tplPaper(page, xml.attributes());
                while (xml.readNextStartElement()) {
                    if (xml.name() != QLatin1String("band"))
                        throw VedError(QStringLiteral("Невідомий елемент \"%1\" на сторінці.").arg(xml.name().toString()));
                    page.bands << tplBand(xml);
                }
                tpl.pages << page;
            } else {
                // Unknown elements are refused, not skipped, so opening and saving a template
                // cannot silently drop them.
                throw VedError(QStringLiteral("Невідомий елемент \"%1\".").arg(xml.name().toString()));
            }
        }
        // readNextStartElement returns false for an end tag and for broken XML alike, so a cut-off
        // file falls out of the loops normally and is noticed only here.
        if (xml.hasError()) throw VedError(xml.errorString());
    } catch (const VedError& e) {
        if (e.text().startsWith(QStringLiteral("Непідтримуваний формат"))) throw;
        throw VedError(QStringLiteral("Помилка у шаблоні звіту \"%1\" (рядок %2): %3")
                           .arg(sourceName)
                           .arg(xml.lineNumber())
                           .arg(e.text()));
    }
    return tpl;
}

// Produces text that ParseTemplate reads back, with the same leave-out rule as tplWriteObject:
// optional strings are written when not empty, and flags when they differ from the value tplBand
// assumes.
QByteArray WriteTemplate(const Template& tpl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(kRoot));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!tpl.title.isEmpty()) w.writeAttribute(QStringLiteral("title"), tpl.title);
    for (const Variable& v : tpl.variables) {
        w.writeStartElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), v.name);
        w.writeCharacters(v.expression);
        w.writeEndElement();
    }
    for (const Page& p : tpl.pages) {
        w.writeStartElement(QStringLiteral("page"));
        // The final size is stored without a paper name or orientation: a landscape sheet is
        // written as 297 by 210 and needs no swap on reading.
        w.writeAttribute(QStringLiteral("width"), tplNumber(p.width));
        w.writeAttribute(QStringLiteral("height"), tplNumber(p.height));
        w.writeAttribute(QStringLiteral("left"), tplNumber(p.marginLeft));
        w.writeAttribute(QStringLiteral("top"), tplNumber(p.marginTop));
        w.writeAttribute(QStringLiteral("right"), tplNumber(p.marginRight));
        w.writeAttribute(QStringLiteral("bottom"), tplNumber(p.marginBottom));
        if (p.columns > 1) w.writeAttribute(QStringLiteral("columns"), QString::number(p.columns));
        for (const Band& b : p.bands) {
            w.writeStartElement(QStringLiteral("band"));
            w.writeAttribute(QStringLiteral("type"), BandTypeName(b.type));
            if (!b.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), b.name);
            w.writeAttribute(QStringLiteral("height"), tplNumber(b.height));
            if (!b.dataSet.isEmpty()) w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
            if (b.stretch) w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("1"));
            if (!b.condition.isEmpty()) w.writeAttribute(QStringLiteral("condition"), b.condition);
            if (b.newPageAfter) w.writeAttribute(QStringLiteral("newpage"), QStringLiteral("1"));
            if (b.reprint) w.writeAttribute(QStringLiteral("reprint"), QStringLiteral("1"));
            // The one band flag whose missing value means true, so it is written when false.
            if (!b.printOnFirstPage) w.writeAttribute(QStringLiteral("firstpage"), QStringLiteral("0"));
            for (const ReportObject& o : b.objects) tplWriteObject(w, o);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace report
