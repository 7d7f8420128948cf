/*
 * Turns the text entities of a drawing (TEXT, ATTRIB, ATTDEF and MTEXT) into positioned runs with
 * a bounding box and a transform into drawing units. The record's raw bytes are joined and
 * decoded, the style supplies the defaults, and LayoutText hands both to the single-line or the
 * multiline layout. The single-line path expands %%-codes alone, while the multiline path first
 * parses the content into paragraphs of pieces, then cuts those into words, wraps them into lines
 * and places the lines from the top down. Both measure with fonts made at one fixed size and kept
 * per thread, scaling by text height over capital height. Runs are laid out with y pointing up
 * from the baseline, and the frame then aligns, rotates and moves them to the insertion point.
 */
#include "cad/editor/DrawingText.h"

#include "platform/cad/DxfDrawing.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>

namespace cad {

namespace drawing_text {

// Line spacing of multiline text: five thirds of the height, as the CAD programs set it.
constexpr double kLineSpacing = 5.0 / 3.0;

// Gives -1 for anything but an ASCII hex digit, which is how the \U+ code notices that what
// follows is not a character number.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The text state a formatting code changes; braces save and restore it.
using State = TextLook;

// Stacked text: the part above and the part below, at this share of the height.
constexpr double kStackScale = 0.7;

// A stretch of text in one state. A null stack marks ordinary text, and upper and lower are then
// empty; the field order matters, as pieces are built by brace initialisation.
struct Piece {
    QString text;
    State state;
    // A stacked fraction or tolerance (\S): its upper and lower text and the separator.
    QChar stack;
    QString upper, lower;
};
struct Paragraph {
    std::vector<Piece> pieces;
    // Alignment by \pxq: 'l', 'c', 'r' (justified and distributed as left); 0 the one of the
    // attachment point.
    char align = 0;
};

// Adds text to the paragraph, joining it to the last piece when the state is the same. A stacked
// piece is never extended, since its text stands for the whole fraction.
void append(Paragraph& p, const State& s, const QString& text)
{
    // Empty text makes no piece, so flushing twice in a row is harmless and the word splitter can
    // count on at least one character in an ordinary piece.
    if (text.isEmpty()) return;
    if (!p.pieces.empty() && p.pieces.back().stack.isNull() && p.pieces.back().state == s) {
        p.pieces.back().text += text;
        return;
    }
    p.pieces.push_back({text, s, {}, {}, {}});
}

// A number of a formatting code: "2.5" absolute, "0.5x" relative to current.
double codeNumber(const QString& arg, double current)
{
    QString a = arg.trimmed();
    const bool relative = a.endsWith(QLatin1Char('x'), Qt::CaseInsensitive);
    if (relative) a.chop(1);
    bool ok = false;
    const double v = a.toDouble(&ok);
    // An unreadable or infinite number keeps the current value, so a broken code changes nothing.
    if (!ok || !std::isfinite(v)) return current;
    // With a current height of 5, "0.5x" gives 2.5 and "0.5" gives 0.5. Relative codes therefore
    // multiply up when they follow each other.
    return relative ? current * v : v;
}

// %%-codes of a text at position i (pointing at the first '%'); the characters and how many
// characters of the source they take, or 0 when this is no code.
int percentCode(const QString& s, qsizetype i, QString& out, int& toggle)
{
    // A toggle code reports 1 for underline, 2 for overline or 3 for strike and leaves out
    // untouched, so callers pass an empty string in.
    toggle = 0;
    if (i + 2 >= s.size() || s.at(i) != u'%' || s.at(i + 1) != u'%') return 0;
    // Lower-casing here makes %%C and %%c the same code.
    const QChar c = s.at(i + 2).toLower();
    switch (c.unicode()) {
    case 'c': out = QString(QChar(0x00D8)); return 3;
    case 'd': out = QString(QChar(0x00B0)); return 3;
    case 'p': out = QString(QChar(0x00B1)); return 3;
    case '%': out = QStringLiteral("%"); return 3;
    case 'u': toggle = 1; return 3;
    case 'o': toggle = 2; return 3;
    case 'k': toggle = 3; return 3;
    default: break;
    }
    if (c.isDigit()) {
        // Up to three decimal digits name a character: %%176 gives the degree sign and takes 5
        // characters, %%65 gives "A" and takes 4. In %%1765 the last 5 stays as text.
        int n = 0, k = 0;
        while (k < 3 && i + 2 + k < s.size() && s.at(i + 2 + k).isDigit()) n = n * 10 + s.at(i + 2 + k).digitValue(), ++k;
        out = QString(QChar(ushort(n)));
        return 2 + k;
    }
    return 0;
}

// The MTEXT content as paragraphs of pieces in their states.
std::vector<Paragraph> parseMText(const QString& s, const State& initial)
{
    // One paragraph exists from the start, so paragraphs.back() is valid throughout and empty
    // content still gives a paragraph.
    std::vector<Paragraph> paragraphs(1);
    std::vector<State> stack;
    State st = initial;
    // Characters gather here until the state or the paragraph changes. Each state change below
    // must flush first, or text already read would take on the new look.
    QString pending;
    auto flush = [&] {
        append(paragraphs.back(), st, pending);
        pending.clear();
    };
    // A paragraph keeps the alignment of the one before it until it sets its own.
    auto newParagraph = [&] {
        flush();
        const char align = paragraphs.back().align;
        paragraphs.emplace_back();
        paragraphs.back().align = align;
    };
    // The argument of a code up to its ';' (the rest of the text when there is none).
    auto argument = [&](qsizetype from, qsizetype& next) {
        // For "\H2.5;A" the argument starts at 2 and the semicolon is at 5, so "2.5" is returned
        // and reading goes on at 6.
        const qsizetype semi = s.indexOf(QLatin1Char(';'), from);
        next = semi < 0 ? s.size() : semi + 1;
        return s.mid(from, (semi < 0 ? s.size() : semi) - from);
    };
    const qsizetype n = s.size();
    // There is no increment in the loop head: each branch moves i past what it has consumed, and a
    // new branch must do the same or the loop would not end.
    for (qsizetype i = 0; i < n;) {
        const QChar c = s.at(i);
        if (c == u'{') {
            flush();
            stack.push_back(st);
            ++i;
            continue;
        }
        if (c == u'}') {
            flush();
            // A closing brace without an opening one is dropped and the state stays as it is.
            if (!stack.empty()) {
                st = stack.back();
                stack.pop_back();
            }
            ++i;
            continue;
        }
        if (c == u'^' && i + 1 < n) {
            const QChar k = s.at(i + 1);
            if (k == u'J') newParagraph();
            else if (k == u'I') pending += QStringLiteral("    ");
            else if (k == u' ') pending += QLatin1Char('^');
            else if (k != u'M') pending += QString(QLatin1Char('^')) + k;
            i += 2;
            continue;
        }
        if (c == u'%') {
            QString out;
            int toggle = 0;
            if (const int used = percentCode(s, i, out, toggle)) {
                if (toggle) {
                    // The text before the toggle must leave with the old flags; the code itself
                    // adds no characters, as out is still empty.
                    flush();
                    if (toggle == 1) st.underline = !st.underline;
                    if (toggle == 2) st.overline = !st.overline;
                    if (toggle == 3) st.strike = !st.strike;
                }
                pending += out;
                i += used;
                continue;
            }
        }
        if (c == u'\r' || c == u'\n') {
            // A line end kept as typed breaks the line as "\P" does; CR LF is one break.
            newParagraph();
            i += c == u'\r' && i + 1 < n && s.at(i + 1) == u'\n' ? 2 : 1;
            continue;
        }
        if (c == u'\t') {
            // A tab as written by other programs takes the room of ^I; left to the painter it
            // would stretch by the device, one width on screen and another in a PDF.
            pending += QStringLiteral("    ");
            ++i;
            continue;
        }
        // A backslash as the very last character has no code letter after it and is kept as text.
        if (c != u'\\' || i + 1 >= n) {
            pending += c;
            ++i;
            continue;
        }
        const QChar k = s.at(i + 1);
        qsizetype next = i + 2;
        switch (k.unicode()) {
        case 'P':
        case 'N':
        case 'X': newParagraph(); break;
        case '~': pending += QChar(0x00A0); break;
        case '\\':
        case '{':
        case '}': pending += k; break;
        case 'U':
            // The form is \U+ and four hex digits, seven characters in all: \U+00B0 gives the
            // degree sign. If a digit is wrong, only "\U" is put out and the rest is read again as
            // ordinary text.
            if (i + 6 < n && s.at(i + 2) == u'+') {
                int v = 0;
                bool ok = true;
                for (int d = 3; d < 7 && ok; ++d) {
                    const int h = hexDigit(s.at(i + d));
                    ok = h >= 0;
                    v = v * 16 + h;
                }
                if (ok) {
                    pending += QChar(ushort(v));
                    next = i + 7;
                    break;
                }
            }
            pending += QStringLiteral("\\U");
            break;
        case 'M':
            // A multibyte character of an Asian code page: \M+nXXXX.
            next = std::min(n, i + 8);
            pending += QChar(0xFFFD);
            break;
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k':
            flush();
            // The capital letter switches the line on and the small one switches it off, unlike
            // the %%-codes, which flip it.
            if (k.toLower() == u'l') st.underline = k == u'L';
            if (k.toLower() == u'o') st.overline = k == u'O';
            if (k.toLower() == u'k') st.strike = k == u'K';
            break;
        case 'f':
        case 'F': {
            flush();
            // For "Arial|b1|i0|c0" the first part is the family and the later ones set bold on and
            // italic off; parts with other letters are ignored.
            const QStringList parts = argument(i + 2, next).split(QLatin1Char('|'));
            const QString name = parts.value(0).trimmed();
            // Names from \F and names ending in .shx are passed as a file name, so DrawnFamily can
            // choose the narrow substitute for them. An empty name after \f keeps the current
            // family.
            if (name.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive) || k == u'F')
                st.family = DrawnFamily(QString(), name);
            else if (!name.isEmpty())
                st.family = DrawnFamily(name);
            for (const QString& part : parts.mid(1)) {
                if (part.startsWith(QLatin1Char('b'))) st.bold = part.mid(1).toInt() != 0;
                if (part.startsWith(QLatin1Char('i'))) st.italic = part.mid(1).toInt() != 0;
            }
            break;
        }
        case 'H': {
            flush();
            // A relative height refers to the state at this point, so "\H0.5x;" twice at height 4
            // ends at 1. Zero and negative results are ignored, as heights are scaled and divided
            // by later.
            const double h = codeNumber(argument(i + 2, next), st.height);
            if (h > 0) st.height = h;
            break;
        }
        case 'W': {
            flush();
            const double w = codeNumber(argument(i + 2, next), st.widthFactor);
            if (w > 0) st.widthFactor = w;
            break;
        }
        case 'Q':
            flush();
            st.oblique = codeNumber(argument(i + 2, next), st.oblique);
            break;
        case 'C': {
            flush();
            // An argument that is not a number reads as 0 and so also falls back to the entity's
            // colour.
            const int aci = argument(i + 2, next).trimmed().toInt();
            // By block and by layer: the entity's own colour again.
            st.colorKind = aci > 0 && aci < 256 ? 1 : 0;
            st.aci = aci;
            break;
        }
        case 'c': {
            flush();
            // The value is a decimal number with red in the lowest byte: 255 is pure red and
            // 16711680 pure blue, so the bytes are taken out in that order for qRgb.
            const uint v = argument(i + 2, next).trimmed().toUInt();
            st.colorKind = 2;
            st.rgb = qRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
            break;
        }
        case 'T': {
            flush();
            // Letter spacing, from three quarters to four times the normal.
            const double t = codeNumber(argument(i + 2, next), st.tracking);
            if (t > 0) st.tracking = std::clamp(t, 0.75, 4.0);
            break;
        }
        // The value is not used, but the call is needed: it moves next behind the semicolon, and
        // without it the argument would show up as text.
        case 'A': argument(i + 2, next); break;
        case 'p': {
            // Paragraph settings: of them only the alignment (q and a letter) changes the picture.
            const QString settings = argument(i + 2, next);
            // The q must start the settings, follow a leading x or follow a comma, so "xqc"
            // centres and "i0,l2,qr" aligns right, while a q elsewhere is not taken for an
            // alignment.
            static const QRegularExpression alignment(QStringLiteral("(?:^x?|,)q([lrcjd])"));
            const QRegularExpressionMatch m = alignment.match(settings);
            if (m.hasMatch()) {
                const char a = char(m.captured(1).at(0).unicode());
                paragraphs.back().align = a == 'c' || a == 'r' ? a : 'l';
            }
            break;
        }
        case 'S': {
            // A stacked fraction (/ and # between the parts) or tolerance (^).
            const QString stacked = argument(i + 2, next);
            qsizetype at = -1;
            // Finds the first separator without a backslash before it. "1/2" splits at 1 into "1"
            // and "2"; in "1\/2" the slash is skipped, no separator is found and the text goes on
            // as plain "1/2".
            for (qsizetype k = 0; k < stacked.size() && at < 0; ++k) {
                if (stacked.at(k) == u'\\') ++k; // \/ \# \^ are characters of a part
                else if (stacked.at(k) == u'/' || stacked.at(k) == u'#' || stacked.at(k) == u'^') at = k;
            }
            const auto unescaped = [](QString part) {
                static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
                return part.replace(escaped, QStringLiteral("\\1"));
            };
            if (at < 0) {
                pending += unescaped(stacked);
                break;
            }
            flush();
            // The piece takes the state after the flush and goes in directly instead of through
            // append, so it cannot be merged with its neighbours.
            Piece piece{{}, st, stacked.at(at), unescaped(stacked.left(at)), unescaped(stacked.mid(at + 1))};
            piece.text = piece.upper + piece.stack + piece.lower;
            paragraphs.back().pieces.push_back(std::move(piece));
            break;
        }
        default:
            // A code this painter does not know stays as written.
            pending += QLatin1Char('\\');
            pending += k;
            break;
        }
        i = next;
    }
    // Text after the last code is still pending here and would be lost without this flush.
    flush();
    return paragraphs;
}

// Looks for the typeface name in the first group 1000 of the style and for its bold and italic
// bits in 1071. Without a 1000 the family stays empty and the font file of group 3 decides; a null
// style gives the default family.
QString styleFamily(const DxfDrawing& d, const DxfRecord* style, bool& bold, bool& italic)
{
    bold = italic = false;
    if (!style) return DrawnFamily(QString());
    const QString file = d.Text(*style, 3);
    QString family;
    const int x = style->indexOf(1000);
    if (x >= 0) {
        family = d.Decode(style->groups[size_t(x)].value);
        const int flags = style->integer(1071, 0);
        bold = flags & 0x2000000;
        italic = flags & 0x1000000;
    }
    return DrawnFamily(family, file);
}

} // namespace drawing_text

// Maps a typeface or font file to the family used for drawing and measuring. An empty family with
// "arial.ttf" becomes "arial" and then Liberation Sans. A .shx file gives the narrow family even
// when a typeface is named, and so does having no name at all. Families not listed are returned as
// they are.
QString DrawnFamily(const QString& family, const QString& fileName)
{
    QString f = family.trimmed();
    if (f.isEmpty() && fileName.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) f = QFileInfo(fileName).baseName();
    if (f.isEmpty() || fileName.endsWith(QLatin1String(".shx"), Qt::CaseInsensitive) ||
        f.compare(QStringLiteral("Arial Narrow"), Qt::CaseInsensitive) == 0 ||
        f.compare(QStringLiteral("arialn"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans Narrow");
    if (f.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0 || f.compare(QStringLiteral("arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (f.startsWith(QStringLiteral("Times"), Qt::CaseInsensitive)) return QStringLiteral("Liberation Serif");
    if (f.startsWith(QStringLiteral("Courier"), Qt::CaseInsensitive)) return QStringLiteral("Liberation Mono");
    return f;
}

// Gives the font with its metrics for a family and its two flags. The table is per thread, and
// reach and advance fill their caches through const calls without a lock, so a reference must stay
// on the thread that asked for it.
const RunFont& FontOfRun(const QString& family, bool bold, bool italic)
{
    // Fonts are made once: a plan of many texts uses a handful of them.
    // Held by pointer: a reference given out stays good while more fonts are made. Kept to
    // the end of the process: fonts are not to outlive the application's font database.
    static thread_local auto& fonts = *new QHash<QString, std::shared_ptr<RunFont>>;
    const QString key = family + QLatin1Char('|') + QChar(bold ? u'b' : u'-') + QChar(italic ? u'i' : u'-');
    auto it = fonts.constFind(key);
    if (it != fonts.constEnd()) return **it;
    auto made = std::make_shared<RunFont>();
    RunFont& f = *made;
    f.font = QFont(family);
    // Measurements are taken at 100 pixels and scaled by the callers: with a capital height of 70,
    // a text height of 3.5 gives 0.05 drawing units per pixel.
    f.font.setPixelSize(100);
    f.font.setBold(bold);
    f.font.setItalic(italic);
    f.metrics = QFontMetricsF(f.font);
    // Callers divide by the capital height, so a font that reports none, or next to none, gets an
    // estimate from its ascent.
    f.capHeight = f.metrics.capHeight() > 1 ? f.metrics.capHeight() : f.metrics.ascent() * 0.7;
    f.descent = f.metrics.descent();
    fonts.insert(key, made);
    return f;
}

namespace {
// Characters below this are measured once and kept by the font.
constexpr char16_t kTabled = 0x500;
} // namespace

// Tells how far the ink rises above the baseline as a multiple of the capital height, at least 1
// for a usable font. With capitals of 70 and an accented letter reaching 90 the result is about
// 1.29; callers multiply it by the run's height.
double RunFont::reach(const QString& text) const
{
    // A value of -1 means not yet measured; measured values are clamped to 0 or more, so the two
    // cannot be confused.
    if (tops.empty()) tops.assign(kTabled, -1.0f);
    double top = capHeight;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < kTabled) {
            float& t = tops[c];
            if (t < 0) t = float(std::max(0.0, -metrics.tightBoundingRect(QString(QChar(c))).top()));
            top = std::max(top, double(t));
        } else {
            // Characters outside the 16-bit range come as two surrogates that must be measured
            // together; i then skips the second one.
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            top = std::max(top, -metrics.tightBoundingRect(text.mid(i, n)).top());
            i += n - 1;
        }
    }
    return capHeight > 0 ? top / capHeight : 1;
}

// Adds up the widths of the single characters, without kerning. This makes widths additive: words
// measured apart have the same total as the joined text, which the wrapping and the merging of
// runs in layoutMText rely on.
double RunFont::advance(const QString& text) const
{
    if (advances.empty()) advances.assign(kTabled, -1.0f);
    double width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < kTabled) {
            float& a = advances[c];
            if (a < 0) a = float(metrics.horizontalAdvance(QChar(c)));
            width += a;
        } else if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            width += metrics.horizontalAdvance(text.mid(i, 2));
            ++i;
        } else {
            width += metrics.horizontalAdvance(text.at(i));
        }
    }
    return width;
}

// Rebuilds readable text from the runs: a change of line baseline becomes a line break, and a
// stacked 1 over 2 reads "1/2". Empty lines have no runs, so they leave no extra breaks.
QString TextLayout::plainText() const
{
    QString out;
    double baseline = 0;
    bool first = true;
    for (const TextRun& r : runs) {
        // A stacked text stays on its line: upper, separator, lower.
        if (r.stackPart == 3) continue;
        if (r.stackPart == 2) {
            out += r.stackSeparator == u'^' ? QStringLiteral("^") : QStringLiteral("/");
            out += r.text;
            continue;
        }
        // The line's baseline is compared, not the run's own, because the upper part of a fraction
        // sits higher without starting a new line.
        if (!first && r.lineBaseline != baseline) out += QLatin1Char('\n');
        out += r.text;
        baseline = r.lineBaseline;
        first = false;
    }
    return out;
}

TextStyleInfo TextStyleOf(const DxfDrawing& d, const QByteArray& styleName)
{
    TextStyleInfo info;
    // A text without a style name uses the style "Standard".
    const QString name = styleName.trimmed().isEmpty() ? QStringLiteral("Standard") : d.Decode(styleName.trimmed());
    const int at = d.TableEntry("STYLE", name);
    // When the style is not in the table, the family comes from DrawnFamily's default and the
    // other fields keep the initial values of TextStyleInfo.
    const DxfRecord* style = at < 0 ? nullptr : &d.records[size_t(at)];
    info.family = drawing_text::styleFamily(d, style, info.bold, info.italic);
    if (style) {
        info.fixedHeight = style->number(40, 0);
        info.widthFactor = style->number(41, 1) > 0 ? style->number(41, 1) : 1;
        info.oblique = style->number(50, 0);
        info.generation = style->integer(71, 0);
    }
    return info;
}

// Returns the undecoded bytes of the content, empty for other entity types. A long MTEXT is stored
// as chunks of group 3 followed by a final group 1; they are joined first and decoded by the
// caller as one string.
QByteArray RawTextOf(const DxfRecord& e)
{
    if (e.isType("MTEXT")) {
        QByteArray raw;
        bool inText = false;
        for (const DxfGroup& g : e.groups) {
            // Groups 1 and 3 before the subclass marker are not the content, so collecting starts
            // behind it and stops at the first group 1.
            if (g.code == 100 && g.value == "AcDbMText") inText = true;
            if (g.code == 3 && inText) raw += g.value;
            if (g.code == 1 && inText) {
                raw += g.value;
                break;
            }
        }
        // A text without its subclass marker: every chunk in order.
        if (!inText)
            for (const DxfGroup& g : e.groups)
                if (g.code == 3 || g.code == 1) raw += g.value;
        return raw;
    }
    if (e.isType("TEXT") || e.isType("ATTRIB") || e.isType("ATTDEF")) return e.raw(1);
    return {};
}

namespace drawing_text {

// Lays out one line from x = 0 on the baseline y = 0, with the runs split where %%-codes switch a
// line on or off. Alignment is put into the frame, except for aligned and fitted texts, whose runs
// are stretched themselves.
TextLayout layoutSingleLine(const DxfRecord& e, const TextStyleInfo& style, const QString& content)
{
    TextLayout out;
    double height = e.number(40, 0);
    // A missing or non-positive height falls back to the style's fixed height, then to 1, so the
    // divisions by height below are sound.
    if (height <= 0) height = style.fixedHeight > 0 ? style.fixedHeight : 1;
    const double widthFactor = e.has(41) && e.number(41) > 0 ? e.number(41) : style.widthFactor;
    const double oblique = e.has(51) ? e.number(51) : style.oblique;
    const RunFont& font = FontOfRun(style.family, style.bold, style.italic);
    const double unit = height / font.capHeight;
    double x = 0;
    for (const PlainRun& p : ExpandTextCodes(content)) {
        TextRun r;
        r.text = p.text;
        r.family = style.family;
        r.bold = style.bold;
        r.italic = style.italic;
        r.x = x;
        r.height = height;
        r.widthFactor = widthFactor;
        r.oblique = oblique;
        r.width = font.advance(p.text) * unit * widthFactor;
        r.underline = p.underline;
        r.overline = p.overline;
        r.strike = p.strike;
        x += r.width;
        if (!r.text.isEmpty()) out.runs.push_back(r);
    }
    if (out.runs.empty()) return out;
    const double width = x;
    const double descent = font.descent * unit;
    // Attributes keep their vertical alignment in 74 (73 is their field length).
    const bool attribute = e.isType("ATTRIB") || e.isType("ATTDEF");
    // Horizontal values: 1 centre, 2 right, 3 aligned, 4 middle, 5 fitted. Vertical values: 1
    // bottom, 2 middle, 3 top; 0 is left and baseline.
    const int h = e.integer(72, 0), v = e.integer(attribute ? 74 : 73, 0);
    const QPointF first(e.number(10), e.number(20));
    const QPointF second = e.has(11) ? QPointF(e.number(11), e.number(21)) : first;
    double angle = e.number(50, 0);
    double dx = 0, dy = 0;
    QPointF anchor = first;
    // The stretch needs two distinct points and a text with width; otherwise the factor or the
    // angle would be meaningless and the text is placed like the others below.
    if ((h == 3 || h == 5) && e.has(11) && QLineF(first, second).length() > 1e-12 && width > 0) {
        // Aligned and fitted texts run from the first point to the second.
        const QLineF base(first, second);
        angle = std::atan2(base.dy(), base.dx()) * 180 / M_PI;
        // For points 20 apart and a text 10 wide the factor is 2. A fitted text gets twice the
        // width factor at the same height; an aligned one gets twice the height, and its width
        // factor returns to the old value.
        const double factor = base.length() / width;
        for (TextRun& r : out.runs) {
            r.x *= factor;
            r.width *= factor;
            r.widthFactor *= factor;
            if (h == 3) {
                // Aligned: the height follows the width.
                r.height *= factor;
                r.widthFactor /= factor;
            }
        }
    } else if (h != 0 || v != 0) {
        // Justified texts hang on the second point; without one, second equals the first point.
        anchor = second;
        if (h == 1 || h == 4) dx = -width / 2;
        else if (h == 2) dx = -width;
        // Middle (4) centres on the height by itself, whatever the vertical value says. Bottom
        // lifts the text by its descent so that the descenders stand on the point.
        if (h == 4) dy = -height / 2;
        else if (v == 1) dy = descent;
        else if (v == 2) dy = -height / 2;
        else if (v == 3) dy = -height;
    }
    // Aligned texts may have changed height by now, so the box uses the run's height and scales
    // the descent by the same ratio.
    double textHeight = out.runs.front().height;
    double totalWidth = 0, top = textHeight;
    for (const TextRun& r : out.runs) {
        totalWidth = std::max(totalWidth, r.x + r.width);
        // The text's bounds hold its ink: the accent over a capital too.
        top = std::max(top, r.height * FontOfRun(r.family, r.bold, r.italic).reach(r.text));
    }
    out.box = QRectF(QPointF(0, -descent * textHeight / height), QPointF(totalWidth, top)).normalized();
    const int generation = e.has(71) ? e.integer(71) : style.generation;
    QTransform frame;
    frame.translate(anchor.x(), anchor.y());
    frame.rotate(angle);
    // Bit 2 mirrors left to right and bit 4 upside down.
    frame.scale(generation & 2 ? -1 : 1, generation & 4 ? -1 : 1);
    // QTransform applies the last call to a point first: the alignment offset comes before
    // mirroring and rotation, so the text turns and flips about its anchor. Reordering these calls
    // would move the text.
    frame.translate(dx, dy);
    out.frame = frame;
    return out;
}

// Lays out wrapped text in three passes: paragraphs are cut into words, the words are gathered
// into lines, and the lines are placed downwards from y = 0. Vertical attachment is added at the
// end through the frame, once the total height is known.
TextLayout layoutMText(const DxfRecord& e, const TextStyleInfo& style, const QString& content)
{
    TextLayout out;
    double height = e.number(40, 0);
    if (height <= 0) height = style.fixedHeight > 0 ? style.fixedHeight : 2.5;
    State initial;
    initial.family = style.family;
    initial.bold = style.bold;
    initial.italic = style.italic;
    initial.height = height;
    initial.widthFactor = style.widthFactor;
    initial.oblique = style.oblique;
    const std::vector<Paragraph> paragraphs = parseMText(content, initial);
    // A width of 0 or less means no wrapping; lines then end only where a paragraph does.
    const double referenceWidth = e.number(41, 0);
    const double spacingFactor = e.number(44, 1) > 0 ? e.number(44, 1) : 1;
    const int attachment = std::clamp(e.integer(71, 1), 1, 9);

    // Words of a paragraph: runs of non-blanks and of blanks, each in its piece's state.
    struct Token {
        QString text;
        // Points into paragraphs, as does stacked, so that vector must stay unchanged for as long
        // as the tokens are in use.
        const State* state;
        double width;
        bool blank;
        const Piece* stacked = nullptr;
    };
    // A line takes its height from its tallest token, or from the entity's height when it has
    // none.
    struct Line {
        std::vector<Token> tokens;
        double width = 0;
        double height = 0;
        char align = 0;
    };
    std::vector<Line> lines;
    for (const Paragraph& p : paragraphs) {
        std::vector<Token> tokens;
        for (const Piece& piece : p.pieces) {
            const RunFont& font = FontOfRun(piece.state.family, piece.state.bold, piece.state.italic);
            // Tracking is counted as a factor on the width, so letter spacing also affects where
            // lines wrap.
            const double unit = piece.state.height / font.capHeight * piece.state.widthFactor * piece.state.tracking;
            if (!piece.stack.isNull()) {
                // One word: the wider part, or for a diagonal fraction both parts and the slash.
                const double upper = font.advance(piece.upper) * unit * kStackScale;
                const double lower = font.advance(piece.lower) * unit * kStackScale;
                const double width = piece.stack == u'#' ? upper + font.advance(QStringLiteral("/")) * unit + lower
                                                         : std::max(upper, lower);
                tokens.push_back({piece.text, &piece.state, width, false, &piece});
                continue;
            }
            qsizetype start = 0;
            const QString& t = piece.text;
            // Runs one past the end so that the last word is closed too: "ab  c" gives "ab", two
            // blanks and "c".
            for (qsizetype i = 1; i <= t.size(); ++i) {
                if (i < t.size() && (t.at(i) == u' ') == (t.at(start) == u' ')) continue;
                const QString word = t.mid(start, i - start);
                tokens.push_back({word, &piece.state, font.advance(word) * unit, word.at(0) == u' '});
                start = i;
            }
        }
        Line line;
        line.height = height;
        line.align = p.align;
        // The first token replaces the default height even when it is smaller; later ones can only
        // raise it. Without the flag a line of small text would keep the entity's height.
        bool heightSet = false;
        auto finish = [&] {
            // Blanks at the end of a line are dropped with their width, or centred and
            // right-aligned lines would be shifted.
            while (!line.tokens.empty() && line.tokens.back().blank) {
                line.width -= line.tokens.back().width;
                line.tokens.pop_back();
            }
            lines.push_back(std::move(line));
            line = Line();
            line.height = height;
            line.align = p.align;
            heightSet = false;
        };
        for (const Token& t : tokens) {
            // With a reference width of 10, a line of 8 and a word of 3, the line is closed first.
            // A word wider than the column stays on a line of its own instead of leaving an empty
            // line before it, and the small tolerance keeps rounding from breaking a line that
            // just fits.
            if (referenceWidth > 0 && !t.blank && line.width + t.width > referenceWidth * 1.0001 &&
                std::any_of(line.tokens.begin(), line.tokens.end(), [](const Token& x) { return !x.blank; }))
                finish();
            line.tokens.push_back(t);
            line.width += t.width;
            line.height = heightSet ? std::max(line.height, t.state->height) : t.state->height;
            heightSet = true;
        }
        // Also runs for a paragraph without tokens, so an empty paragraph takes up a line.
        finish();
    }
    // Lines from the top down; the first baseline a capital height below the top.
    const int hAlign = (attachment - 1) % 3; // 0 left, 1 centre, 2 right
    const int vAlign = (attachment - 1) / 3; // 0 top, 1 middle, 2 bottom
    // The column the lines are aligned in: the reference width, or the widest line, placed
    // by the attachment point.
    double maxWidth = 0;
    for (const Line& line : lines) maxWidth = std::max(maxWidth, line.width);
    const double column = referenceWidth > 0 ? referenceWidth : maxWidth;
    const double columnLeft = -column * hAlign / 2;
    double baseline = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        // With height 3 and factor 1 the baselines are -3, -8 and -13: the first line drops by its
        // height, the later ones by five thirds of theirs.
        baseline -= li == 0 ? line.height : line.height * kLineSpacing * spacingFactor;
        double x = hAlign == 0 ? 0 : hAlign == 1 ? -line.width / 2 : -line.width;
        if (line.align != 0) x = columnLeft + (column - line.width) * (line.align == 'c' ? 0.5 : line.align == 'r' ? 1 : 0);
        for (const Token& t : line.tokens) {
            const State& s = *t.state;
            if (t.stacked) {
                const Piece& piece = *t.stacked;
                const RunFont& font = FontOfRun(s.family, s.bold, s.italic);
                const double unit = s.height / font.capHeight * s.widthFactor * s.tracking;
                const double h = s.height, small = h * kStackScale;
                TextRun part;
                // Copies only the look; position, text and stack fields are set for each part
                // separately.
                static_cast<TextLook&>(part) = s;
                part.height = small;
                part.lineBaseline = baseline;
                TextRun upper = part, lower = part;
                upper.text = piece.upper;
                upper.stackPart = 1;
                upper.width = font.advance(piece.upper) * unit * kStackScale;
                lower.text = piece.lower;
                lower.stackPart = 2;
                lower.stackSeparator = piece.stack;
                lower.width = font.advance(piece.lower) * unit * kStackScale;
                if (piece.stack == u'#') {
                    // Diagonal: the upper part raised, a slash, the lower part on the line.
                    upper.x = x;
                    // Raises the small text so that its capitals end level with those of the line:
                    // at height 10 the shift is 3.
                    upper.baseline = baseline + h - small;
                    TextRun slash = part;
                    slash.height = h;
                    slash.text = QStringLiteral("/");
                    slash.stackPart = 3;
                    slash.x = x + upper.width;
                    slash.baseline = baseline;
                    // What the token's width has left over is the slash, so the three runs
                    // together fill exactly the width used when wrapping.
                    slash.width = t.width - upper.width - lower.width;
                    lower.x = slash.x + slash.width;
                    lower.baseline = baseline;
                    out.runs.push_back(upper);
                    out.runs.push_back(slash);
                    out.runs.push_back(lower);
                } else {
                    // Over and under a bar in the middle of the line's capitals; a tolerance
                    // (^) without the bar, its parts to the left.
                    const bool fraction = piece.stack == u'/';
                    // At height 10 the gap is 1.5: the upper baseline lies 6.5 above the line's,
                    // the lower one 3.5 below it with its capitals ending at 3.5, and the bar at 5
                    // is midway between them.
                    const double gap = h * 0.15;
                    upper.baseline = baseline + h / 2 + gap;
                    lower.baseline = baseline + h / 2 - gap - small;
                    upper.x = x + (fraction ? (t.width - upper.width) / 2 : 0);
                    lower.x = x + (fraction ? (t.width - lower.width) / 2 : 0);
                    if (!upper.text.isEmpty()) out.runs.push_back(upper);
                    if (!lower.text.isEmpty()) out.runs.push_back(lower);
                    if (fraction) {
                        // The bar is a run without text; its baseline and width describe the line
                        // to draw.
                        TextRun bar = part;
                        bar.height = h;
                        bar.stackPart = 3;
                        bar.x = x;
                        bar.baseline = baseline + h / 2;
                        bar.width = t.width;
                        out.runs.push_back(bar);
                    }
                }
                x += t.width;
                continue;
            }
            // Neighbouring words of the same look are joined into one run. They follow each other
            // without a gap, so the run keeps its x and just grows in width; parts of a stack are
            // left alone.
            if (!out.runs.empty() && out.runs.back().baseline == baseline && out.runs.back().stackPart == 0 &&
                static_cast<const TextLook&>(out.runs.back()) == s) {
                out.runs.back().text += t.text;
                out.runs.back().width += t.width;
            } else {
                TextRun r;
                static_cast<TextLook&>(r) = s;
                r.text = t.text;
                r.x = x;
                r.baseline = baseline;
                r.lineBaseline = baseline;
                r.width = t.width;
                out.runs.push_back(r);
            }
            x += t.width;
        }
    }
    // A text of blanks only draws nothing.
    if (std::all_of(out.runs.begin(), out.runs.end(), [](const TextRun& r) { return r.text.trimmed().isEmpty(); }))
        out.runs.clear();
    if (out.runs.empty()) return out;
    // Bottom attachment: the last line's descenders stand on the point.
    const RunFont& base = FontOfRun(style.family, style.bold, style.italic);
    const double descent = lines.empty() ? 0 : base.descent / base.capHeight * lines.back().height;
    // The distance from the top of the text to the last baseline.
    const double total = -baseline;
    // With a last baseline of -8, middle attachment lifts the text by 4 and bottom attachment by 8
    // plus the descent.
    const double dy = vAlign == 0 ? 0 : vAlign == 1 ? total / 2 : total + descent;
    // The box starts from the top of the first line and the descent of the last, and grows where
    // accents, raised parts or lowered parts reach further.
    double left = 1e300, right = -1e300, top = 0, bottom = baseline - descent;
    for (const TextRun& r : out.runs) {
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.width);
        top = std::max(top, r.baseline + r.height * FontOfRun(r.family, r.bold, r.italic).reach(r.text));
        // The descent was worked out for the last line's height and is scaled to the run's own;
        // the tiny lower bound prevents a division by zero.
        bottom = std::min(bottom, r.baseline - descent * r.height / std::max(lines.back().height, 1e-300));
    }
    out.box = QRectF(QPointF(left, bottom), QPointF(right, top)).normalized();
    // The background fill: the column and the lines, with a margin of the border factor
    // (1.5: half the text's height) all round.
    const int fill = e.integer(90, 0);
    if (fill & 3) {
        // A border factor of 1.5 at height 4 gives a margin of 2; factors below 1 give none.
        const double margin = std::max(e.number(45, 1.5) - 1, 0.0) * height;
        out.background = QRectF(QPointF(std::min(columnLeft, left) - margin, bottom - margin),
                                QPointF(std::max(columnLeft + column, right) + margin, top + margin));
        // Bit 2 takes precedence over stored colours; after it a true colour in 421 wins over the
        // colour index in 63.
        if (fill & 2) {
            out.backgroundKind = 3;
        } else if (e.has(421)) {
            out.backgroundKind = 2;
            out.backgroundRgb = QRgb(e.integer(421)) & 0xFFFFFF;
        } else {
            out.backgroundKind = 1;
            out.backgroundAci = e.integer(63, 1);
        }
    }
    double angle = e.number(50, 0);
    // A direction vector overrides the angle of group 50: (0, 1) gives 90 degrees. A zero vector
    // has no direction and is ignored.
    if (e.has(11) && (e.number(11) != 0 || e.number(21) != 0)) angle = std::atan2(e.number(21), e.number(11)) * 180 / M_PI;
    QTransform frame;
    frame.translate(e.number(10), e.number(20));
    frame.rotate(angle);
    // Applied to a point before the rotation, so the attachment offset runs along the text's own
    // vertical even when the text is turned.
    frame.translate(0, dy);
    out.frame = frame;
    return out;
}

} // namespace drawing_text

// Splits text into runs at the %%-toggles and replaces the character codes: "%%uAB%%u C" gives
// "AB" underlined and " C" plain. The result holds at least one run, which may be empty.
std::vector<PlainRun> ExpandTextCodes(const QString& text)
{
    std::vector<PlainRun> out(1);
    for (qsizetype i = 0; i < text.size();) {
        QString chars;
        int toggle = 0;
        if (const int used = drawing_text::percentCode(text, i, chars, toggle)) {
            if (toggle) {
                PlainRun next = out.back();
                next.text.clear();
                if (toggle == 1) next.underline = !next.underline;
                if (toggle == 2) next.overline = !next.overline;
                if (toggle == 3) next.strike = !next.strike;
                // An empty run is overwritten instead of left behind, so toggles at the start or
                // in a row add no empty runs. A toggle at the very end still leaves one, which
                // layoutSingleLine drops.
                if (out.back().text.isEmpty()) out.back() = next;
                else out.push_back(next);
            }
            out.back().text += chars;
            i += used;
            continue;
        }
        out.back().text += text.at(i);
        ++i;
    }
    return out;
}

// Chooses the layout by entity type; empty content or another type gives an empty layout. The
// content is passed apart from the record, which supplies only position, size and alignment.
TextLayout LayoutText(const DxfRecord& text, const TextStyleInfo& style, const QString& content)
{
    if (content.isEmpty()) return {};
    if (text.isType("MTEXT")) return drawing_text::layoutMText(text, style, content);
    if (text.isType("TEXT") || text.isType("ATTRIB") || text.isType("ATTDEF"))
        return drawing_text::layoutSingleLine(text, style, content);
    return {};
}

// Takes everything from the record itself: group 7 names the style, and the raw content is decoded
// after its chunks are joined.
TextLayout LayoutText(const DxfDrawing& d, const DxfRecord& text)
{
    return LayoutText(text, TextStyleOf(d, text.raw(7)), d.Decode(RawTextOf(text)));
}

} // namespace cad
