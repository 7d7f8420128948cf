#include "platform/text/CodePages.h"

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

QString DecodeText(const QByteArray& bytes, CodePage page)
{
    QByteArray out;
    if (!codePageConvert("UTF-8", CodePageName(page), bytes, out, nullptr))
        throw VedError(QStringLiteral("Текст не прочитано в кодуванні %1.").arg(QLatin1String(CodePageName(page))));
    return QString::fromUtf8(out);
}

} // namespace platform
