#include "platform/text/CodePages.h"
#include "platform/db/Codec1251.h"
#include "platform/text/DosJudgement.h"
#include "platform/text/Lexicon.h"
#include "platform/text/WordShape_p.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>
#include <vector>
#include <QMap>
#include <QStringDecoder>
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

// The text as the page keeps it: CP1251 keeps some characters in another form, as the
// database does.
QString inPageForm(const QString& text, CodePage page)
{
    return page == CodePage::Ansi ? db::inCp1251Form(text) : text;
}

} // namespace

QString FirstUnencodable(const QString& text, CodePage page)
{
    const QByteArray utf8 = inPageForm(text, page).toUtf8();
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
    if (!codePageConvert(CodePageName(page), "UTF-8", inPageForm(text, page).toUtf8(), out, nullptr))
        throw VedError(QStringLiteral("Символ «%1» не можна записати в кодуванні %2.")
                           .arg(FirstUnencodable(text, page), QLatin1String(CodePageName(page))));
    return out;
}

QString BestFitChar(QChar c, CodePage page)
{
    if (page != CodePage::Oem) return QString(c);
    // The apostrophe CP1251 keeps as «’» is written as that one is.
    c = db::cp1251Form(c);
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

QList<std::pair<QChar, QString>> BestFitReplacements(const QString& text, CodePage page)
{
    QList<std::pair<QChar, QString>> found;
    if (page != CodePage::Oem) return found;
    for (QChar c : text) {
        if (c.unicode() < 0x80) continue;
        const QString fit = BestFitChar(c, page);
        if (fit == QString(c)) continue;
        if (std::none_of(found.cbegin(), found.cend(), [c](const auto& f) { return f.first == c; })) found.append({c, fit});
    }
    return found;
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

// Letter pairs of words. For each letter ('^' the start of a word): the letters ('$' the end of a
// word) that follow it in no word of the language, and those that follow it in fewer than one
// word of ten thousand; counted over the word lists of the Ukrainian and Russian dictionaries.
struct PairRow {
    char16_t first;
    const char16_t* never;
    const char16_t* seldom;
};
// "її" is counted as the word it is, though no longer word holds the pair.
const PairRow kUkrainianPairs[] = {
    {u'^', u"иь'", u""}, {u'а', u"иь'", u"і"},
    {u'б', u"їь", u"єйфщя"}, {u'в', u"ґїь", u"єйю"},
    {u'г', u"ґїйщь'", u"бгєжзпфхцчюя"}, {u'ґ', u"бгґдєжїйкмпстфхцчшщьюя'", u"зиіл$"},
    {u'д', u"ї", u"ґєй"}, {u'е', u"иь'", u"і"},
    {u'є', u"аґиіоья'", u"беєжїйухщ"}, {u'ж', u"ґєїйь'", u"зфхшщюя"},
    {u'з', u"ї", u"ґєй"}, {u'и', u"ь'", u"еиі"},
    {u'і', u"иь'", u"ґі"}, {u'ї', u"агґеєиіоуфьюя'", u"бйпрцщ"},
    {u'й', u"ийь'", u"ґєжіїщюя"}, {u'к', u"ґєжїйщ", u"бгдпфхьюя'"},
    {u'л', u"їйшщ", u"вґжзнпрфх'"}, {u'м', u"ґїй", u"гдєжхщью"},
    {u'н', u"їй", u"ґм"}, {u'о', u"иь", u"ґі'"},
    {u'п', u"ґжїйь", u"бвгдєзщюя"}, {u'р', u"ї", u"єй"},
    {u'с', u"ґжзїйщ", u"дєч'"}, {u'т', u"ґїй'", u"жзщ"},
    {u'у', u"иь'", u"ґі"}, {u'ф', u"вґжїхщ", u"бгдєзйкпфцчшьюя'"},
    {u'х', u"ґєжзїйфщьюя", u"бгдпхцчш'"}, {u'ц', u"ґєжїйщ'", u"бгдзлрсфхцчш$"},
    {u'ч', u"гґєзїйпшщь'", u"бджрсфхю"}, {u'ш', u"ґдєжїйщь", u"бгзфхцчшюя'"},
    {u'щ', u"бвгґдєжзїйклпрфхцчшщьюя'", u"мнст$"}, {u'ь', u"аґиіуь'", u"ежїлрхю"},
    {u'ю', u"ґиуь'", u"аеіїофя"}, {u'я', u"ґеиіфь'", u"аїоуя"},
    {u'\'', u"бвгґджзиійлмопрстуфхцчшщь'$", u"аекн"},
};
const PairRow kRussianPairs[] = {
    {u'^', u"ъыь", u""}, {u'а', u"ъыь", u""},
    {u'б', u"й", u"пфэ"}, {u'в', u"й", u"фэ"},
    {u'г', u"йфхщъыья", u"бёжзпцэю"}, {u'д', u"й", u"фщэ"},
    {u'е', u"ъыь", u"ё"}, {u'ё', u"аеёийоуфцъыьэюя", u"щ"},
    {u'ж', u"йхшщыюя", u"взптфчъэ"}, {u'з', u"йфхщ", u"пэ"},
    {u'и', u"ъыь", u""}, {u'й', u"ёжйуъыьэю", u"агихя"},
    {u'к', u"жйщъэя", u"бдпфхыь"}, {u'л', u"йъ", u"рцшэ"},
    {u'м', u"йъ", u"джэ"}, {u'н', u"й", u"лм"},
    {u'о', u"ъыь", u""}, {u'п', u"гжйъ", u"бвдзмхэю"},
    {u'р', u"й", u"ъ"}, {u'с', u"й", u"зэ"},
    {u'т', u"й", u""}, {u'у', u"ъыь", u""},
    {u'ф', u"вжзйкпхцщъ", u"бгдчшэюя"}, {u'х', u"ёйщыюя", u"жфхць"},
    {u'ц', u"ёжйфхчщъьэя", u"бгдзлмнпрстцшю"}, {u'ч', u"бгдзйфщъыэюя", u"жпсхцч"},
    {u'ш', u"гджзйфшщъыэя", u"бсхцч"}, {u'щ', u"бгджзйклмпстфхцчшщъыэюя", u"вь"},
    {u'ъ', u"абвгджзийклмнопрстуфхцчшщъыьэ$", u""}, {u'ы', u"аёофъыьэю", u""},
    {u'ь', u"айлруъыь", u"жхэ"}, {u'э', u"аеёичщъыьэю", u"бжзоуцшя$"},
    {u'ю', u"уъыья", u"еёфэ"}, {u'я', u"аёъыьэ", u"офя"},
};

// Weights of what breaks the shape of a word, in half points: a wrong reading scores many, plain
// text hardly any.
constexpr int kSeldomPair = 1;
constexpr int kNeverPair = 2;
constexpr int kCapitalInside = 2;   // "ПриватБанк" has one; "аЁб" is CP866 read as CP1251
constexpr int kOddSign = 2;         // a sign Ukrainian text never holds (¬ ¤ ¦, a soft hyphen)
constexpr int kSignAtStart = 2;
constexpr int kSignInside = 4;
constexpr int kMixedScripts = 4;    // "Intelо": a Latin word with a Cyrillic letter
constexpr int kForeignLetter = 4;   // Ў, Ђ, Ѓ: letters of neither language
constexpr int kPseudographics = 6;  // CP1251 capitals read as CP866
constexpr int kLackedByte = 6;      // a byte the page has no character for
// Another reading is clearly better when this reading scores two points at least and the
// other a quarter of it at most.
constexpr int kClearFloor = 4;
constexpr int kClearRatio = 4;

constexpr char16_t kLacked = 0xFFFD;

// The letters of Ukrainian, Russian and Belarusian ("Ў ў" is Belarusian's alone).
bool eastSlavicLetter(char16_t c)
{
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451 || c == 0x0404 || c == 0x0454 || c == 0x0406 ||
           c == 0x0456 || c == 0x0407 || c == 0x0457 || c == 0x0490 || c == 0x0491 || c == 0x040E || c == 0x045E;
}

bool shortU(char16_t c) { return c == 0x040E || c == 0x045E; }

// The vowels of the three languages, a DOS "i" among them: a Belarusian word starts with "ў" only
// after a word that ends in one ("на ўсход", "і ўсё").
bool vowel(char16_t c)
{
    return QStringView(u"аеёєиіїоуыэюяАЕЁЄИІЇОУЫЭЮЯiI").contains(QChar(c));
}

bool apostrophe(char16_t c) { return c == u'\'' || c == 0x2019 || c == 0x02BC || c == u'`'; }

// Blanks, digits, ASCII punctuation and the quotes, dashes and dots of typing end a word; a
// no-break blank does not: between two letters it is a sign inside a word.
bool wordEnd(char16_t c)
{
    if (c < 0x80) return !(QChar::isLetter(c) || c == u'\'' || c == u'`');
    switch (c) {
    case 0x00AB: case 0x00BB: case 0x201E: case 0x201C: case 0x201D: case 0x2018: case 0x2012: case 0x2013:
    case 0x2014: case 0x2026: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool pseudographic(char16_t c) { return (c >= 0x2500 && c <= 0x25FF) || c == 0x221A || c == 0x2219; }

bool oddSign(char16_t c)
{
    switch (c) {
    case 0x00AC: case 0x00A4: case 0x00A6: case 0x00AD: case 0x2039: case 0x203A: case 0x2020: case 0x2021:
    case 0x00B5: case 0x00B6:
        return true;
    default:
        return false;
    }
}

// Latin letters that look like Cyrillic ones: typed for them by mistake, or for "і" by DOS
// programs that had no "і".
bool latinLookalike(char16_t c)
{
    switch (c) {
    case u'a': case u'c': case u'e': case u'i': case u'o': case u'p': case u'x': case u'y':
    case u'A': case u'B': case u'C': case u'E': case u'H': case u'I': case u'K': case u'M': case u'O': case u'P':
    case u'T': case u'X':
        return true;
    default:
        return false;
    }
}

// The weights of the letter pairs of one language, by the place of each letter in its alphabet.
class PairWeights {
public:
    PairWeights(const PairRow* rows, int count, QStringView alphabet) : m_alphabet(alphabet)
    {
        // Every letter a run can hold, capital or small, by its code: found per character
        // without a search of the alphabet.
        m_places.fill(-1);
        for (char16_t c = 0x0400; c <= 0x045F; ++c) m_places[size_t(c - 0x0400)] = static_cast<signed char>(lowerPlace(c));
        m_places[kUpperGhe] = static_cast<signed char>(lowerPlace(0x0490));
        m_places[kLowerGhe] = static_cast<signed char>(lowerPlace(0x0491));
        m_apostrophe = indexOf(u'\'');
        m_dottedI = indexOf(0x0456);
        const int n = int(alphabet.size()) + 1;   // and the word's start or end
        m_weights.assign(size_t(n * n), 0);
        for (int r = 0; r < count; ++r) {
            const int from = rows[r].first == u'^' ? n - 1 : indexOf(rows[r].first);
            for (const char16_t* c = rows[r].never; *c; ++c) m_weights[size_t(from * n + column(*c))] = kNeverPair;
            for (const char16_t* c = rows[r].seldom; *c; ++c) m_weights[size_t(from * n + column(*c))] = kSeldomPair;
        }
    }
    // A run of letters with its start and end: read in small letters, every apostrophe as ' and
    // a DOS "i" as "і".
    int score(QStringView run) const
    {
        const int n = int(m_alphabet.size()) + 1;
        int total = 0;
        int previous = n - 1;
        for (const QChar c : run) {
            const int at = placeOf(c.unicode());
            if (at < 0) {
                // A letter the language has not: every pair it makes is foreign.
                total += 2 * kNeverPair;
                previous = -1;
                continue;
            }
            if (previous >= 0) total += m_weights[size_t(previous * n + at)];
            previous = at;
        }
        if (previous >= 0) total += m_weights[size_t(previous * n + n - 1)];
        return total;
    }

private:
    static constexpr size_t kUpperGhe = 0x60, kLowerGhe = 0x61;
    int placeOf(char16_t c) const
    {
        if (c >= 0x0400 && c <= 0x045F) return m_places[size_t(c - 0x0400)];
        if (c == 0x0490) return m_places[kUpperGhe];
        if (c == 0x0491) return m_places[kLowerGhe];
        if (apostrophe(c)) return m_apostrophe;
        if (c == u'i' || c == u'I') return m_dottedI;
        return lowerPlace(c);
    }
    int lowerPlace(char16_t c) const { return indexOf(QChar(c).toLower().unicode()); }
    int indexOf(char16_t c) const { return int(m_alphabet.indexOf(QChar(c))); }
    int column(char16_t c) const { return c == u'$' ? int(m_alphabet.size()) : indexOf(c); }
    QStringView m_alphabet;
    std::array<signed char, 0x62> m_places{};
    int m_apostrophe = -1;
    int m_dottedI = -1;
    std::vector<unsigned char> m_weights;
};

const PairWeights& ukrainianPairs()
{
    static const PairWeights w(kUkrainianPairs, int(std::size(kUkrainianPairs)), u"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя'");
    return w;
}

const PairWeights& russianPairs()
{
    static const PairWeights w(kRussianPairs, int(std::size(kRussianPairs)), u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    return w;
}

// The letters that follow "є", "ї" and "ґ" at the start of Ukrainian words (Європа, Єщенко, їжак,
// ґанок): the two DOS pages hold these three letters at each other's places, and a word read in
// the wrong one starts with a pair no word starts with ("Ївропа", "Єудзь", "Ґвген").
int ukrainianStartScore(QStringView run)
{
    if (run.size() < 2) return 0;
    const char16_t first = QChar(run[0]).toLower().unicode(), second = QChar(run[1]).toLower().unicode();
    const char16_t* followers = first == u'є' ? u"вгдзлмнпрсфхщ" : first == u'ї' ? u"ждзсхймї" : first == u'ґ' ? u"аеилнорую" : nullptr;
    if (!followers) return 0;
    if (QStringView(followers).contains(QChar(second))) return 0;
    // The name "Ївга" (Ївги, Ївгу, Ївгою) and no word else: "Ївген" is "Євген" read in the wrong page.
    if (first == u'ї' && second == u'в' && run.size() >= 3 && QChar(run[2]).toLower() == u'г' &&
        (run.size() == 3 || QChar(run[3]).toLower() != u'е'))
        return 0;
    return kNeverPair;
}

// What stands before a word past blanks alone: nothing of a word (the start of the text, a
// separator, a sign), a word that ends in a consonant, or one that ends in a vowel.
using Before = shape::Before;

Before wordBefore(QStringView text, qsizetype at)
{
    qsizetype i = at;
    while (i > 0 && text[i - 1] == u' ') --i;
    if (i == at || i == 0 || !QChar::isLetter(text[i - 1].unicode())) return Before::Nothing;
    return vowel(text[i - 1].unicode()) ? Before::Vowel : Before::Consonant;
}

// The shape of a Belarusian run of letters that holds "ў": the letter is a vowel's close, so it
// follows a vowel and goes before no vowel; a word starts with it after a word that ends in a vowel
// ("на ўсход"), never after another ("УП Ўсход" is "УП Усход"). A capital "Ў" there, or a lone "ў",
// is far more often a Ukrainian "І" or "і" read in the wrong DOS page ("Одеса Ўваненко", "молоко ў
// хліб") than Belarusian. Letters Belarusian has not ("и", "щ", "ъ", "є", "ї", "ґ") make every
// pair foreign. A Ukrainian "і" read in the wrong DOS page is "ў" after a consonant ("мўсто").
int belarusianScore(QStringView run, Before before)
{
    static constexpr QStringView kAlphabet = u"абвгдеёжзійклмнопрстуўфхцчшыьэюя'";
    int total = 0;
    char16_t previous = 0;   // 0: the start of the run
    bool known = true;       // a letter foreign to the language before tells nothing of the pair
    for (const QChar ch : run) {
        char16_t c = ch.toLower().unicode();
        if (apostrophe(c)) c = u'\'';
        if (c == u'i') c = u'і';
        if (!kAlphabet.contains(QChar(c))) {
            total += 2 * kNeverPair;
            known = false;
            continue;
        }
        if (c == u'ў' && known) {
            if (previous != 0) total += vowel(previous) ? 0 : kNeverPair;
            else if (run.size() == 1 || before != Before::Vowel || ch.isUpper()) total += kNeverPair;
        }
        if (previous == u'ў' && known && (vowel(c) || c == u'ь' || c == u'\'')) total += kNeverPair;
        previous = c;
        known = true;
    }
    return total;
}

// Whether the "ў" at a place of a word stands where no Belarusian word has it: after a consonant,
// before a vowel, or first in a word that follows no word. There it is no letter of any language.
bool misplacedShortU(QStringView word, qsizetype at, Before before)
{
    const auto letterAt = [&](qsizetype i) { return i >= 0 && i < word.size() && QChar::isLetter(word[i].unicode()); };
    if (letterAt(at + 1) && vowel(word[at + 1].unicode())) return true;
    if (letterAt(at - 1)) return !vowel(word[at - 1].unicode());
    return at > 0 || before == Before::Nothing;
}

// The letter pairs of a run of Cyrillic letters, in the language it reads better in; a run with
// "ў" may be Belarusian.
int pairScore(QStringView run, Before before)
{
    const int score = std::min(ukrainianPairs().score(run) + ukrainianStartScore(run), russianPairs().score(run));
    if (std::none_of(run.begin(), run.end(), [](QChar c) { return shortU(c.unicode()); })) return score;
    return std::min(score, belarusianScore(run, before));
}

// How badly one word (a run of characters between blanks and punctuation) is shaped, after what
// stands before it.
int wordScore(QStringView word, Before preceding)
{
    enum Kind { Cyrillic, Latin, Apostrophe, Sign };
    const auto kindOf = [](char16_t c) {
        if (eastSlavicLetter(c)) return Cyrillic;
        if (c < 0x80 && QChar::isLetter(c)) return Latin;
        if (apostrophe(c)) return Apostrophe;
        return Sign;
    };
    int score = 0;
    bool cyrillic = false, latin = false;
    qsizetype firstLetter = -1, lastLetter = -1;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        const Kind k = kindOf(c);
        if (k == Cyrillic) cyrillic = true;
        if (k == Latin && !latinLookalike(c)) latin = true;
        if (k == Cyrillic || k == Latin) {
            if (firstLetter < 0) firstLetter = i;
            lastLetter = i;
        }
    }
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        const Kind k = kindOf(c);
        if (c == kLacked) score += kLackedByte;
        // A dot or root of DOS alone between numbers ("2∙3") is the text's own; among letters or
        // others of its kind ("∙∙") it is a letter read in the wrong page.
        else if (pseudographic(c) && (word.size() > 1 || (c != 0x2219 && c != 0x221A))) score += kPseudographics;
        else if (pseudographic(c)) continue;
        else if (oddSign(c)) score += kOddSign;
        else if (k == Sign && QChar::isLetter(c)) score += kForeignLetter;
        else if (k == Sign) {
            // A sign after a word ("Intel®", "Мрія™") or alone is the text's own; inside a word,
            // or before a Cyrillic one ("®Є"), it is a letter read in the wrong page.
            const bool before = firstLetter >= 0 && firstLetter < i, after = lastLetter > i;
            if (before && after) score += cyrillic ? kSignInside : kSignInside / 2;
            // "№" stands before words of its own ("№ 5"), "°" before the letter of its scale
            // ("+20 °С"); before a word "°" is the "Ї" of another page ("°жак").
            else if (after && cyrillic && c != 0x2116 && !(c == 0x00B0 && i == 0 && word.size() == 2))
                score += kSignAtStart;
            // Signs glued to one another ("®¬") are letters of a word read in the wrong page;
            // "№№" is the text's own.
            else if (i > 0 && kindOf(word[i - 1].unicode()) == Sign && c != 0x2116) score += kSignAtStart;
        } else if (k == Cyrillic && QChar::isUpper(c) && i > 0 && QChar::isLower(word[i - 1].unicode()) &&
                   kindOf(word[i - 1].unicode()) != Sign)
            score += kCapitalInside;
        if (shortU(c) && misplacedShortU(word, i, preceding)) score += kForeignLetter;
    }
    if (cyrillic && latin) score += kMixedScripts;
    // The letter pairs of each run of Cyrillic letters (a DOS "i" among them counts as "і").
    for (qsizetype i = 0; i < word.size();) {
        const auto inRun = [&](qsizetype at) {
            const char16_t c = word[at].unicode();
            return kindOf(c) == Cyrillic || kindOf(c) == Apostrophe || c == u'i' || c == u'I';
        };
        if (!inRun(i)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool letters = false;
        while (end < word.size() && inRun(end)) letters |= kindOf(word[end].unicode()) == Cyrillic, ++end;
        if (letters) score += pairScore(word.sliced(i, end - i), i == 0 ? preceding : Before::Nothing);
        i = end;
    }
    return score;
}

// How badly a text is shaped: the sum over its words that hold a character beyond ASCII (the
// others read alike in every page).
int textScore(QStringView text)
{
    int score = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (wordEnd(text[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool beyondAscii = false;
        while (end < text.size() && !wordEnd(text[end].unicode())) beyondAscii |= text[end].unicode() >= 0x80, ++end;
        if (beyondAscii) score += wordScore(text.sliced(i, end - i), wordBefore(text, i));
        i = end;
    }
    return score;
}

// The pages a text may be in, in the order a tie between them is decided.
constexpr CodePage kPages[] = {CodePage::Ansi, CodePage::Oem, CodePage::OemUkrainian};
constexpr int kPageCount = int(std::size(kPages));

int placeOf(CodePage page) { return int(page); }

// Every byte of a page as its character; a byte the page lacks as U+FFFD.
const std::array<char16_t, 256>& pageTable(CodePage page)
{
    const auto build = [](CodePage p) {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            QByteArray out;
            t[size_t(b)] = codePageConvert("UTF-16LE", CodePageName(p), QByteArray(1, char(b)), out, nullptr) && out.size() == 2
                               ? char16_t(uchar(out[0]) | uchar(out[1]) << 8)
                               : kLacked;
        }
        return t;
    };
    static const std::array<std::array<char16_t, 256>, kPageCount> tables = {
        build(CodePage::Ansi), build(CodePage::Oem), build(CodePage::OemUkrainian)};
    return tables[size_t(placeOf(page))];
}

QString readIn(QByteArrayView bytes, CodePage page)
{
    const std::array<char16_t, 256>& t = pageTable(page);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) *out++ = QChar(t[uchar(b)]);
    return text;
}

bool clearlyBetter(int score, int other) { return score >= kClearFloor && other * kClearRatio <= score; }

// The readings of one piece of text: in each page, and as UTF-8 (-1: not UTF-8 or ASCII alone).
struct Readings {
    std::array<int, kPageCount> score{};
    int utf8 = -1;
    bool beyondAscii = false;
    bool validUtf8 = true;
    int in(CodePage page) const { return score[size_t(placeOf(page))]; }
};

Readings readingsOf(QByteArrayView piece)
{
    Readings r;
    for (const char b : piece)
        if (uchar(b) >= 0x80) {
            r.beyondAscii = true;
            break;
        }
    if (!r.beyondAscii) return r;
    r.score[size_t(placeOf(CodePage::Ansi))] = textScore(readIn(piece, CodePage::Ansi));
    const QString oem = readIn(piece, CodePage::Oem);
    r.score[size_t(placeOf(CodePage::Oem))] = textScore(oem);
    if (DosPagesDiffer(piece)) {
        const QString ukrainian = readIn(piece, CodePage::OemUkrainian);
        r.score[size_t(placeOf(CodePage::OemUkrainian))] = textScore(ukrainian);
    } else {
        r.score[size_t(placeOf(CodePage::OemUkrainian))] = r.in(CodePage::Oem);
    }
    r.validUtf8 = Utf8ShapeOf(piece) == Utf8Shape::Utf8;
    if (r.validUtf8) r.utf8 = textScore(QString::fromUtf8(piece));
    return r;
}

// ReadsAsUtf8 over pieces already read; utf8Scores stands in for the UTF-8 score of each piece
// when given.
bool readsAsUtf8(const QList<Readings>& readings, const QList<int>& utf8Scores = {})
{
    std::array<int, kPageCount> pages{};
    int utf8 = 0;
    bool beyondAscii = false;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const Readings& r = readings.at(i);
        if (!r.validUtf8) return false;
        if (!r.beyondAscii) continue;
        beyondAscii = true;
        for (int p = 0; p < kPageCount; ++p) pages[size_t(p)] += r.score[size_t(p)];
        utf8 += utf8Scores.isEmpty() ? r.utf8 : utf8Scores.at(i);
    }
    return beyondAscii && utf8 <= *std::min_element(pages.cbegin(), pages.cend());
}

// Whether a piece is text of a DOS page at all: a line of CP1251 or UTF-8 in a DOS file reads as
// garbage in both DOS pages, and its garbage would outweigh the words that tell them apart.
bool readsAsDos(const Readings& r)
{
    if (!r.beyondAscii) return true;
    const int dos = std::min(r.in(CodePage::Oem), r.in(CodePage::OemUkrainian));
    return !clearlyBetter(dos, r.in(CodePage::Ansi)) && !(r.utf8 >= 0 && clearlyBetter(dos, r.utf8));
}

// The DOS judgement of pieces already read, from the page given; a judgement of nothing where that
// is no DOS page. A piece that reads as CP1251 or UTF-8 is no DOS text.
DosJudgement judgeDos(const QList<QByteArrayView>& pieces, const QList<Readings>& readings, CodePage page,
                      CodePage undecided = CodePage::Oem, const QList<int>& units = {})
{
    if (!IsDosPage(page)) return {};
    QList<bool> dosText;
    dosText.reserve(readings.size());
    for (const Readings& r : readings) dosText << readsAsDos(r);
    return JudgeDosPage(pieces, dosText, undecided, units);
}

// Whether a verdict names the pieces of the other DOS page of a text whose units are as many of
// either page: the text then has no rest of one page to name the other against.
bool evenDos(const DosJudgement& dos, const ForeignText& found)
{
    return dos.even && dos.own >= 0 && found.piece > 0 && found.pieces == dos.other;
}

// The page pieces are read in, judged from the page given.
CodePage readInPage(const DosJudgement& dos, CodePage page) { return IsDosPage(page) ? dos.page : page; }

// Whether a DOS text cannot be read without the dictionaries: a piece of it the pages read
// differently is told by nothing its letters say for certain, and they are not installed.
bool needsDictionaries(const DosJudgement& dos, CodePage page)
{
    return IsDosPage(page) && dos.untold >= 0 && !DictionariesInstalled();
}

// The judgement of FindForeignText over pieces already read, in the page the text is read in;
// dosOther: the pieces of the other DOS page, as the DOS judgement found them.
ForeignText foreignIn(const QList<Readings>& readings, CodePage page, const QList<int>& groups, const QList<int>& dosOther)
{
    // The pages text read in this one may be of instead. Of text read in a DOS page, the other DOS
    // page is not one: the words the two read differently chose between them, and are asked again
    // of each piece below.
    const auto otherPage = [page](CodePage p) { return p != page && !(IsDosPage(page) && IsDosPage(p)); };
    // The best other page of a piece, of the pages in their order.
    const auto bestOther = [&](const Readings& r) {
        int best = -1;
        for (const CodePage p : kPages)
            if (otherPage(p) && (best < 0 || r.in(p) < best)) best = r.in(p);
        return best;
    };
    // A piece pasted from a UTF-8 window reads as UTF-8 best; it is told as such and left out
    // of the judgement of the pages.
    const auto isUtf8 = [&](qsizetype i) {
        const Readings& r = readings.at(i);
        return r.utf8 >= 0 && r.utf8 <= bestOther(r) && clearlyBetter(r.in(page), r.utf8);
    };
    int firstUtf8 = -1;
    for (qsizetype i = 0; i < readings.size() && firstUtf8 < 0; ++i)
        if (isUtf8(i)) firstUtf8 = int(i);
    const auto judge = [&](const QList<int>& set) -> ForeignText {
        int own = 0;
        std::array<int, kPageCount> others{};
        for (const int i : set)
            if (!isUtf8(i)) {
                own += readings.at(i).in(page);
                for (int p = 0; p < kPageCount; ++p) others[size_t(p)] += readings.at(i).score[size_t(p)];
            }
        CodePage other = page;
        for (const CodePage p : kPages)
            if (otherPage(p) && (other == page || others[size_t(placeOf(p))] < others[size_t(placeOf(other))])) other = p;
        if (!clearlyBetter(own, others[size_t(placeOf(other))])) return {};
        // Named by the first piece that reads better in the other page (or a UTF-8 one before it).
        int first = set.first();
        for (const int i : set)
            if (!isUtf8(i) && readings.at(i).in(other) < readings.at(i).in(page)) {
                first = i;
                break;
            }
        if (firstUtf8 >= 0 && firstUtf8 < first) return {firstUtf8 + 1, QStringLiteral("UTF-8"), false, page, {firstUtf8}};
        return {first + 1, QLatin1String(CodePageName(other)), false, page, set};
    };
    // The whole text, then each group (a column of a table), as people read them.
    QList<int> all(readings.size());
    std::iota(all.begin(), all.end(), 0);
    if (all.isEmpty()) return {};
    if (ForeignText whole = judge(all); whole.piece > 0) return whole;
    if (groups.size() == readings.size()) {
        QMap<int, QList<int>> byGroup;
        for (qsizetype i = 0; i < groups.size(); ++i) byGroup[groups.at(i)] << int(i);
        for (const QList<int>& set : byGroup)
            if (ForeignText group = judge(set); group.piece > 0) return group;
    }
    // A piece of the other DOS page in text of one, as the DOS judgement found it.
    QList<bool> ofOtherDos(readings.size(), false);
    for (const int i : dosOther) ofOtherDos[i] = true;
    const CodePage otherDos = page == CodePage::Oem ? CodePage::OemUkrainian : CodePage::Oem;
    // A piece pasted from elsewhere into text of the page (a UTF-8 line, a line of a DOS file).
    for (qsizetype i = 0; i < readings.size(); ++i) {
        if (isUtf8(i)) return {int(i) + 1, QStringLiteral("UTF-8"), false, page, {int(i)}};
        const Readings& r = readings.at(i);
        if (clearlyBetter(r.in(page), bestOther(r))) {
            for (const CodePage p : kPages)
                if (otherPage(p) && r.in(p) == bestOther(r))
                    return {int(i) + 1, QLatin1String(CodePageName(p)), false, page, {int(i)}};
        }
        if (IsDosPage(page) && ofOtherDos.at(i))
            return {int(i) + 1, QLatin1String(CodePageName(otherDos)), false, page, dosOther};
    }
    return {};
}

// Bytes read in a page whose character for a byte is the mark of the byte where it lacks one.
constexpr char16_t kLackedMarks = 0xF700;

} // namespace

const char* CodePageName(CodePage page)
{
    switch (page) {
    case CodePage::Oem: return "CP866";
    case CodePage::OemUkrainian: return "CP1125";
    case CodePage::Ansi: break;
    }
    return "CP1251";
}

bool IsDosPage(CodePage page) { return page == CodePage::Oem || page == CodePage::OemUkrainian; }

bool ReadsAsUtf8(const QList<QByteArrayView>& pieces)
{
    QList<Readings> readings;
    readings.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) {
        // A piece that is no UTF-8 decides at once, before any reading.
        if (Utf8ShapeOf(piece) == Utf8Shape::Other) return false;
        readings << readingsOf(piece);
    }
    return readsAsUtf8(readings);
}

CodePage DosPageOf(const QList<QByteArrayView>& pieces, CodePage page, const QList<int>& units)
{
    if (!IsDosPage(page)) return page;
    // Only the pieces the pages read differently are read: the rest tell nothing of the page, but
    // of the language.
    QList<bool> dosText;
    dosText.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) dosText << (!DosPagesDiffer(piece) || readsAsDos(readingsOf(piece)));
    return JudgeDosPage(pieces, dosText, CodePage::Oem, units).page;
}

ForeignText FindForeignText(const QList<QByteArrayView>& pieces, CodePage page, const QList<int>& groups,
                            CodePage undecided, const QList<int>& units)
{
    QList<Readings> readings;
    readings.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) readings << readingsOf(piece);
    const DosJudgement dos = judgeDos(pieces, readings, page, undecided, units);
    const CodePage in = readInPage(dos, page);
    ForeignText found = foreignIn(readings, in, groups, dos.other);
    found.utf8 = readsAsUtf8(readings);
    found.readIn = in;
    found.dictionariesNeeded = needsDictionaries(dos, page);
    found.untold = dos.untold + 1;
    found.undecided = dos.undecided + 1;
    if (found.piece <= 0) found.doubtful = dos.doubtful;
    if (evenDos(dos, found)) {
        found.even = true;
        found.own = dos.own + 1;
    }
    return found;
}

QList<QByteArrayView> LinesOf(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        lines << bytes.sliced(start, end - start);
        start = end + 1;
    }
    return lines;
}

ForeignLine FindForeignLine(QByteArrayView bytes, CodePage page)
{
    const QList<QByteArrayView> lines = LinesOf(bytes);
    QList<Readings> readings;
    readings.reserve(lines.size());
    for (const QByteArrayView line : lines) readings << readingsOf(line);
    const DosJudgement dos = judgeDos(lines, readings, page);
    const CodePage in = readInPage(dos, page);
    const ForeignText found = foreignIn(readings, in, {}, dos.other);
    // The whole text scores as the sum of its lines (no word crosses a line end, and valid UTF-8
    // breaks at none), but for a byte-order mark: a line read alone drops the one it starts with,
    // the whole text keeps it as a character.
    QList<int> wholeUtf8;
    const QByteArrayView bom("\xEF\xBB\xBF");
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (readings.at(i).utf8 >= 0 && lines.at(i).startsWith(bom)) {
            if (wholeUtf8.isEmpty())
                for (const Readings& r : readings) wholeUtf8 << r.utf8;
            QStringDecoder keepingMark(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            const QString text = keepingMark.decode(lines.at(i));
            wholeUtf8[i] = textScore(text);
        }
    const bool even = evenDos(dos, found);
    return {found.piece, found.page, readsAsUtf8(readings, wholeUtf8), in, found.pieces, needsDictionaries(dos, page),
            dos.untold + 1, dos.undecided + 1, found.piece > 0 ? QList<int>() : dos.doubtful, even,
            even ? dos.own + 1 : 0};
}

QString DosSignsAsWindows(QString text)
{
    text.replace(QChar(0x2219), QChar(0x00B7));
    return text;
}

QString DecodeText(const QByteArray& bytes, CodePage page)
{
    QByteArray out;
    qsizetype bad = -1;
    if (!codePageConvert("UTF-8", CodePageName(page), bytes, out, &bad))
        throw VedError(QStringLiteral("Байт 0x%1 не означає жодного символу в кодуванні %2.")
                           .arg(bad >= 0 && bad < bytes.size() ? uint(uchar(bytes.at(bad))) : 0u, 2, 16, QLatin1Char('0'))
                           .arg(QLatin1String(CodePageName(page))));
    return QString::fromUtf8(out);
}

QString DecodeTextMarkingLacked(QByteArrayView bytes, CodePage page)
{
    const std::array<char16_t, 256>& t = pageTable(page);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        const char16_t c = t[uchar(b)];
        *out++ = QChar(c == kLacked ? char16_t(kLackedMarks + uchar(b)) : c);
    }
    return text;
}

int LackedByteOf(QChar c)
{
    const char16_t u = c.unicode();
    // Only the bytes a page may lack are marks: those beyond ASCII.
    return u >= kLackedMarks + 0x80 && u <= kLackedMarks + 0xFF ? int(u - kLackedMarks) : -1;
}

namespace shape {

QString ReadIn(QByteArrayView bytes, CodePage page) { return readIn(bytes, page); }
bool WordEnd(char16_t c) { return wordEnd(c); }
bool EastSlavicLetter(char16_t c) { return eastSlavicLetter(c); }
bool ShortU(char16_t c) { return shortU(c); }
bool Vowel(char16_t c) { return vowel(c); }
bool Apostrophe(char16_t c) { return apostrophe(c); }
Before WordBefore(QStringView text, qsizetype at) { return wordBefore(text, at); }
int WordScore(QStringView word, Before preceding) { return wordScore(word, preceding); }

static_assert(kNeverPairScore == kNeverPair && kClearScoreRatio == kClearRatio);

} // namespace shape

} // namespace platform
