#include "platform/db/NameOrder.h"

#include <QChar>
#include <array>
#include <cstdint>

namespace db {
namespace {

// The code page in WIN1251_UA's order, weakest first (0x98 has no character). A capital
// right after its own small letter is the same letter.
constexpr char16_t kNameOrder[] =
    u"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"
    u"\x1c\x1d\x1e\x1f"
    u" !\"#$%&'()*+,-./0123456789:;<=>?@"
    u"aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ"
    u"аАбБвВгГґҐдДеЕёЁєЄжЖзЗиИіІїЇйЙкКлЛмМнНоОпПрРсСтТуУфФхХцЦчЧшШщЩъЪыЫьЬэЭюЮяЯ"
    u"_`{|}~\x7f"
    u"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ"
    u"\u00a0ЎўЈ¤¦§©«¬\u00ad®°±[\\]µ¶·№^»јЅѕ";

// Small letters that weigh nothing in the case step; their capitals do.
constexpr char16_t kNamesUncasedSmall[] = u"ґєії";

// Every character of the code page lies below this.
constexpr std::size_t kNamesTableSize = 0x2200;

// The weights of the case step; a character without one is passed over there.
constexpr std::uint8_t kNamesNoCase = 0, kNamesSmall = 1, kNamesCapital = 2;

struct NameWeights {
    std::array<std::uint16_t, kNamesTableSize> letter{};   // 0: not in the code page
    std::array<std::uint8_t, kNamesTableSize> letterCase{};
    NameWeights()
    {
        std::uint16_t weight = 0;
        char16_t previous = 0;
        for (const char16_t c : kNameOrder) {
            if (c == 0) break;
            const bool capitalOfPrevious = previous != 0 && QChar(c).isUpper() && QChar(c).toLower() == QChar(previous);
            if (capitalOfPrevious) {
                letter[c] = weight;
                letterCase[c] = kNamesCapital;
                bool uncased = false;
                for (const char16_t u : kNamesUncasedSmall)
                    uncased = uncased || u == previous;
                letterCase[previous] = uncased ? kNamesNoCase : kNamesSmall;
                previous = 0;
                continue;
            }
            letter[c] = ++weight;
            previous = c;
        }
    }
};

const NameWeights& nameWeights()
{
    static const NameWeights weights;
    return weights;
}

// The weight of a character's letter; characters outside the code page after all of it.
std::uint32_t namesLetterWeight(const NameWeights& w, char16_t c)
{
    if (c < kNamesTableSize && w.letter[c] != 0) return w.letter[c];
    return 0x10000u + c;
}

std::uint8_t namesCaseWeight(const NameWeights& w, char16_t c) { return c < kNamesTableSize ? w.letterCase[c] : kNamesNoCase; }

// The text without its trailing blanks.
QStringView namesWithoutTrailingBlanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    return s.first(n);
}

int compareNamesBy(QStringView a, QStringView b, bool byCase)
{
    const NameWeights& w = nameWeights();
    a = namesWithoutTrailingBlanks(a);
    b = namesWithoutTrailingBlanks(b);
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const std::uint32_t x = namesLetterWeight(w, a[i].unicode()), y = namesLetterWeight(w, b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    if (!byCase) return 0;
    // The same letters: the case weights of the characters that have one, from the left.
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && namesCaseWeight(w, a[i].unicode()) == kNamesNoCase) ++i;
        while (j < b.size() && namesCaseWeight(w, b[j].unicode()) == kNamesNoCase) ++j;
        const bool endA = i >= a.size(), endB = j >= b.size();
        if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
        const std::uint8_t x = namesCaseWeight(w, a[i].unicode()), y = namesCaseWeight(w, b[j].unicode());
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
}

} // namespace

int compareNames(QStringView a, QStringView b) { return compareNamesBy(a, b, true); }

int compareNamesIgnoringCase(QStringView a, QStringView b) { return compareNamesBy(a, b, false); }

} // namespace db
