#include "platform/text/CodePages.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// One conversion with iconv; false at the first sequence the target cannot hold, with
// its offset in the input.
bool codePageConvert(const char* to, const char* from, const QByteArray& in, QByteArray& out, qsizetype* badAt)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) throw VedError(QStringLiteral("Кодування %1 недоступне.").arg(QLatin1String(to)));
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    bool ok = true;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
                continue;
            }
            ok = false;
            if (badAt) *badAt = src - in.constData();
            break;
        }
    }
    out.resize(dst - out.data());
    iconv_close(cd);
    return ok;
}

} // namespace

const char* CodePageName(CodePage page) { return page == CodePage::Oem ? "CP866" : "CP1251"; }

QString FirstUnencodable(const QString& text, CodePage page)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype bad = -1;
    if (codePageConvert(CodePageName(page), "UTF-8", utf8, out, &bad)) return QString();
    // The character that starts at the refused byte.
    const QString rest = QString::fromUtf8(utf8.mid(bad));
    return rest.isEmpty() ? QString() : rest.left(rest.at(0).isHighSurrogate() ? 2 : 1);
}

QByteArray EncodeText(const QString& text, CodePage page)
{
    QByteArray out;
    if (!codePageConvert(CodePageName(page), "UTF-8", text.toUtf8(), out, nullptr))
        throw VedError(QStringLiteral("Символ «%1» не можна записати в кодуванні %2.")
                           .arg(FirstUnencodable(text, page), QLatin1String(CodePageName(page))));
    return out;
}

QString BestFitChar(QChar c, CodePage page)
{
    if (page != CodePage::Oem) return QString(c);
    struct Fit {
        char16_t from;
        const char16_t* to;
    };
    // CP866 has none of these (its Є, Ї, № stay as they are); the stand-ins are what Windows' ANSI-to-OEM gave.
    static const Fit fits[] = {
        {u'\u0406', u"I"}, {u'\u0456', u"i"}, {u'\u0490', u"\u0413"}, {u'\u0491', u"\u0433"},
        {u'\u201C', u"\""}, {u'\u201D', u"\""}, {u'\u201E', u"\""}, {u'\u00AB', u"\""}, {u'\u00BB', u"\""},
        {u'\u2018', u"'"}, {u'\u2019', u"'"}, {u'\u201A', u"'"}, {u'\u2013', u"-"}, {u'\u2014', u"-"},
        {u'\u2026', u"..."},
    };
    for (const Fit& f : fits)
        if (c.unicode() == f.from) return QString::fromUtf16(f.to);
    return QString(c);
}

QByteArray EncodeTextBestFit(const QString& text, CodePage page)
{
    QString fitted;
    fitted.reserve(text.size());
    for (QChar c : text) fitted += c.unicode() < 0x80 ? QString(c) : BestFitChar(c, page);
    return EncodeText(fitted, page);
}

Utf8Shape Utf8ShapeOf(QByteArrayView bytes)
{
    bool beyondAscii = false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The sequences RFC 3629 allows: no overlong forms, no surrogates, nothing past U+10FFFF.
        int follow = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) follow = 1;
        else if (lead == 0xE0) follow = 2, low = 0xA0;
        else if (lead == 0xED) follow = 2, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) follow = 2;
        else if (lead == 0xF0) follow = 3, low = 0x90;
        else if (lead == 0xF4) follow = 3, high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3) follow = 3;
        else return Utf8Shape::Other;
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n) return Utf8Shape::Other;
            const unsigned char c = b[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return Utf8Shape::Other;
        }
        beyondAscii = true;
        i += follow + 1;
    }
    return beyondAscii ? Utf8Shape::Utf8 : Utf8Shape::Ascii;
}

Utf16Shape Utf16ShapeOf(QByteArrayView bytes)
{
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) return Utf16Shape::LittleEndian;
        if (b0 == 0xFE && b1 == 0xFF) return Utf16Shape::BigEndian;
    }
    // Without a mark: the first lines, pair by pair. Cyrillic letters carry 0x04 beside their
    // code, but blanks, tabs, digits and line ends leave a NUL on one side only.
    const qsizetype pairs = std::min<qsizetype>(bytes.size(), 4096) / 2;
    if (pairs < 2) return Utf16Shape::None;
    qsizetype evenNul = 0, oddNul = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        if (bytes[2 * i] == '\0') ++evenNul;
        if (bytes[2 * i + 1] == '\0') ++oddNul;
    }
    if (oddNul * 4 >= pairs && evenNul * 20 <= pairs) return Utf16Shape::LittleEndian;
    if (evenNul * 4 >= pairs && oddNul * 20 <= pairs) return Utf16Shape::BigEndian;
    return Utf16Shape::None;
}

namespace {

bool cyrillicLetter(char32_t c) { return (c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491; }

// A character beyond ASCII that Ukrainian (or Russian) text is made of: the letters, the
// quotes, dashes and signs of its typing, the no-break blank.
bool plainChar(char32_t c)
{
    if (c >= 0x0410 && c <= 0x044F) return true;
    switch (c) {
    case 0x0401: case 0x0451: case 0x0404: case 0x0454: case 0x0406: case 0x0456: case 0x0407: case 0x0457:
    case 0x0490: case 0x0491:                                                   // Ё ё Є є І і Ї ї Ґ ґ
    case 0x00AB: case 0x00BB: case 0x201E: case 0x201C: case 0x201D: case 0x2018: case 0x2019: case 0x02BC:
    case 0x2013: case 0x2014: case 0x2026: case 0x2116: case 0x00A0: case 0x00B0: case 0x00B1: case 0x20AC:
        return true;
    default:
        return false;
    }
}

// How a line reads in one page: whether it reads at all, its odd characters (signs and
// letters that plain text has not), its Cyrillic letters.
struct LineReading {
    bool read = false;
    int odd = 0;
    int letters = 0;
};

LineReading readingOf(const QByteArray& bytes, const char* page)
{
    LineReading r;
    QByteArray utf8;
    if (!codePageConvert("UTF-8", page, bytes, utf8, nullptr)) return r;
    r.read = true;
    for (const char32_t c : QString::fromUtf8(utf8).toUcs4()) {
        if (c < 0x80) continue;
        // Pseudographics (CP1251 capitals read as CP866) weigh as much as the odd signs of a word.
        if ((c >= 0x2500 && c <= 0x25FF) || c == 0x221A || c == 0x2219) r.odd += 3;
        else if (!plainChar(c)) ++r.odd;
        else if (cyrillicLetter(c)) ++r.letters;
    }
    return r;
}

} // namespace

ForeignLine FindForeignLine(QByteArrayView bytes, CodePage page)
{
    const char* own = CodePageName(page);
    const char* other = CodePageName(page == CodePage::Oem ? CodePage::Ansi : CodePage::Oem);
    int number = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        ++number;
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        bool beyondAscii = false;
        for (const char b : line)
            if (static_cast<unsigned char>(b) >= 0x80) beyondAscii = true;
        if (!beyondAscii) continue;
        // UTF-8 of Cyrillic text: CP1251 or CP866 letters side by side are hardly ever valid UTF-8,
        // and when they are, they read as no Cyrillic letters.
        if (Utf8ShapeOf(line) == Utf8Shape::Utf8) {
            bool letters = false;
            for (const char32_t c : QString::fromUtf8(line).toUcs4())
                if (cyrillicLetter(c)) letters = true;
            if (letters) return {number, QStringLiteral("UTF-8")};
        }
        const QByteArray raw = line.toByteArray();
        const LineReading inPage = readingOf(raw, own);
        if (inPage.read && inPage.odd == 0) continue;
        const LineReading inOther = readingOf(raw, other);
        if (!inOther.read || inOther.odd > 0 || inOther.letters == 0) continue;
        // One odd sign among many letters may be the text's own (a "§" in a note); CP866
        // letters read as CP1251 give odd signs in nearly every word.
        if (!inPage.read || inPage.odd >= 2 || inPage.odd * 3 >= inOther.letters)
            return {number, QLatin1String(other)};
    }
    return {};
}

QString DecodeText(const QByteArray& bytes, CodePage page)
{
    QByteArray out;
    if (!codePageConvert("UTF-8", CodePageName(page), bytes, out, nullptr))
        throw VedError(QStringLiteral("Текст не прочитано в кодуванні %1.").arg(QLatin1String(CodePageName(page))));
    return QString::fromUtf8(out);
}

} // namespace platform
