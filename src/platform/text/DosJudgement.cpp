#include "platform/text/DosJudgement.h"
#include "platform/text/Lexicon.h"
#include "platform/text/WordShape_p.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

using shape::Before;

// The two readings, as indexes: CP866's and CP1125's.
constexpr int kOemReading = 0, kUkrainianReading = 1;

bool readDifferently(char b) { return uchar(b) >= 0xF2 && uchar(b) <= 0xF9; }
// CP866's "°" and "∙", CP1125's "Ї" and "ї".
bool cp866SignByte(char b) { return uchar(b) == 0xF8 || uchar(b) == 0xF9; }
// CP866's "Ў" and "ў", CP1125's "І" and "і".
bool shortUByte(char b) { return uchar(b) == 0xF6 || uchar(b) == 0xF7; }

bool cyrillicAt(QStringView text, qsizetype at)
{
    return at >= 0 && at < text.size() && shape::EastSlavicLetter(text[at].unicode());
}

bool digitByte(char b) { return b >= '0' && b <= '9'; }

// Whether the character at a place of a reading joins a word's letters before the next one: a
// Cyrillic letter, or an apostrophe right after one ("сім'ї", "з'їзд").
bool joinsLetters(QStringView text, qsizetype at)
{
    return cyrillicAt(text, at) ||
           (at >= 1 && at < text.size() && shape::Apostrophe(text[at].unicode()) && cyrillicAt(text, at - 1));
}

// Whether a word [start, end) of bytes stands right after a number, past blanks alone.
bool afterNumber(QByteArrayView bytes, qsizetype start)
{
    qsizetype i = start;
    while (i > 0 && bytes[i - 1] == ' ') --i;
    return i > 0 && digitByte(bytes[i - 1]);
}

// ---- The language of a piece ------------------------------------------------------------------

// Words of each language (Ukrainian, Russian, Belarusian) in a piece or in the whole text.
using LanguageCounts = std::array<int, 3>;

void addLanguages(unsigned languages, LanguageCounts& counts)
{
    // A word of all three ("Херсон", "склад") tells none of them.
    if (languages == kAnyLanguage) return;
    for (size_t l = 0; l < counts.size(); ++l) counts[l] += (languages >> l) & 1u;
}

// The languages that know a word no dictionary lists as one, as two words of theirs joined by the
// vowel that joins the parts of a compound ("Євро" and "оптика", "Аўта" and "рамонт"), each of four
// letters or more: a firm's name is often made so.
unsigned compoundIn(QStringView word)
{
    constexpr qsizetype kShortestPart = 4;
    unsigned languages = 0;
    for (qsizetype at = kShortestPart; at + kShortestPart <= word.size(); ++at) {
        const QChar joint = word[at - 1].toLower();
        if (joint != QChar(0x043E) && joint != QChar(0x0435) && joint != QChar(0x0430)) continue;   // о е а
        if (const unsigned left = LanguagesOfWord(word.first(at)))
            languages |= left & LanguagesOfWord(word.sliced(at).toString().toLower());
    }
    return languages;
}

// The languages whose dictionary knows a reading of a word, after what stands before it; a word
// with a sign among its letters is none ("°вга"). The Belarusian word "ў" follows a word that ends
// in a vowel ("яна ў горадзе"): alone after a consonant ("Григорович ў") or first it is no word.
// Where no dictionary knows a word the pages read differently (compounds), it may still be one of
// the Ukrainian words whose "ґ" the dictionary writes "г" (its own list of like letters pairs them:
// "Ґвинтик"), or two words joined.
unsigned knownIn(QStringView word, Before before, bool compounds = false)
{
    for (const QChar c : word)
        if (!c.isLetter() && !shape::Apostrophe(c.unicode())) return 0;
    unsigned languages = LanguagesOfWord(word);
    if (!languages && compounds) {
        QString withGhe = word.toString();
        for (QChar& c : withGhe) {
            if (c == QChar(0x0490)) c = QChar(0x0413);
            else if (c == QChar(0x0491)) c = QChar(0x0433);
        }
        if (withGhe != word) languages = LanguagesOfWord(withGhe) & kUkrainian;
        if (!languages) languages = compoundIn(word);
    }
    if (word.size() == 1 && shape::ShortU(word[0].unicode()) && before != Before::Vowel)
        languages &= ~unsigned(kBelarusian);
    return languages;
}

// Whether a word of the text (end: where it ends) tells nothing of its language: an abbreviation
// ("вул.", "м.", "ІП", "ТОВ") is written alike in the languages that have it, whichever dictionary
// lists it; a word without a Cyrillic letter is of none of them.
bool saysNoLanguage(QStringView text, qsizetype start, qsizetype end)
{
    const QStringView word = text.sliced(start, end - start);
    if (std::none_of(word.cbegin(), word.cend(), [](QChar c) { return shape::EastSlavicLetter(c.unicode()); }))
        return true;
    return (end < text.size() && text[end] == u'.') ||
           (word.size() <= 4 && std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLower(); }));
}

// The languages (bits) most words are words of (of as many, each); none where no word is known.
unsigned mostWords(const LanguageCounts& counts)
{
    const int most = *std::max_element(counts.cbegin(), counts.cend());
    unsigned languages = 0;
    for (size_t l = 0; l < counts.size(); ++l)
        if (most > 0 && counts[l] == most) languages |= 1u << l;
    return languages;
}

// The languages a piece is judged in: of those its words and the text's say (said), those whose
// alphabets hold its letters (letters); all its letters allow where they allow none of those. A
// table made once: the choice between two values computed from each other is left to no optimiser
// (g++ 12 at -O2 once read the narrowed value from a register it never loaded).
unsigned judgedIn(unsigned said, unsigned letters)
{
    static constexpr auto kJudgedIn = [] {
        std::array<std::array<quint8, kAnyLanguage + 1>, kAnyLanguage + 1> table{};
        for (unsigned s = 0; s <= kAnyLanguage; ++s)
            for (unsigned l = 0; l <= kAnyLanguage; ++l) table[s][l] = quint8((s & l) != 0 ? s & l : l);
        return table;
    }();
    return kJudgedIn[said & kAnyLanguage][letters & kAnyLanguage];
}

// The languages (bits) a piece is in: that of most of its own words where they outnumber the words
// of every other language by two, else that and the one of most words of the whole text; every
// language where no word is known (and so without the dictionaries). A line of Belarusian in a
// Ukrainian file may hold "ў", a line of Ukrainian in a Belarusian or Russian one may not; a line of
// names and words of every language alike ("Херсон", "Алена") is of the file's language.
unsigned pieceLanguage(const LanguageCounts& piece, const LanguageCounts& whole)
{
    unsigned own = mostWords(piece);
    if (own == kAnyLanguage) own = 0;
    if (own) {
        const int most = *std::max_element(piece.cbegin(), piece.cend());
        int next = 0;
        for (size_t l = 0; l < piece.size(); ++l)
            if (!(own >> l & 1u)) next = std::max(next, piece[l]);
        if (most >= next + 2) return own;
    }
    const unsigned languages = own | mostWords(whole);
    return languages ? languages : unsigned(kAnyLanguage);
}

// The languages whose alphabets hold a letter both DOS pages read alike: "ы", "э", "ё" are not
// Ukrainian, "ъ" Russian alone, "и", "щ" not Belarusian; a Latin "i" among Cyrillic letters stands
// for the "і" of Ukrainian and Belarusian.
unsigned alphabetsOfAlike(char16_t c)
{
    switch (QChar(c).toLower().unicode()) {
    case 0x044B: case 0x044D: case 0x0451: return kRussian | kBelarusian;   // ы э ё
    case 0x044A: return kRussian;                                            // ъ
    case 0x0438: case 0x0449: return kUkrainian | kRussian;                  // и щ
    case u'i': return kUkrainian | kBelarusian;
    default: return kAnyLanguage;
    }
}

// The languages whose alphabets hold a letter the two DOS pages differ in.
unsigned alphabetsOf(char16_t c)
{
    switch (QChar(c).toLower().unicode()) {
    case 0x0491: case 0x0454: case 0x0457: return kUkrainian;    // ґ є ї
    case 0x0456: return kUkrainian | kBelarusian;                 // і
    case 0x045E: return kBelarusian;                              // ў
    default: return kAnyLanguage;
    }
}

// ---- The Latin "i" --------------------------------------------------------------------------------

// Whether a word of Cyrillic letters holds a Latin "i" (and no other Latin letter): CP866 programs
// typed it for the "і" their page lacked, and CP1125 has.
bool latinIMark(QStringView word)
{
    bool i = false, cyrillic = false;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u == u'i' || u == u'I') i = true;
        else if (u < 0x80 && c.isLetter()) return false;
        else if (shape::EastSlavicLetter(u)) cyrillic = true;
    }
    return i && cyrillic;
}

// ---- One word the pages read differently ------------------------------------------------------

// Which part of the judgement a word falls to, by what its bytes F2-F9 are where they stand.
enum class Role {
    Initial,          // a capital alone before a period: tells nothing
    Sign,             // CP866's "°" or "∙" where CP1125's letter would stand alone: a sign
    LetterAlone,      // a one-letter word
    WordLetters,      // letters of a word of two or more
};

// What one word says of the page, before the language of its piece is known: for each reading
// (CP866, CP1125) the languages whose dictionary knows it, those that know it only with its capital
// (a name), the languages whose alphabets hold its letters the pages differ in, and how badly its
// letters are shaped.
struct DosWord {
    Role role = Role::WordLetters;
    int certain = -1;   // the reading the letters alone say, needing no dictionary; -1: none
    bool oemNoWord = false;          // CP866 reads a sign among letters: no word there, whatever else
    bool signBesideLetter = false;   // and the letters are one ("°С")
    bool oemShortUFirst = false;     // CP866 reads "ў" first in a word after no word or a consonant
    std::array<quint8, 2> known{};
    std::array<quint8, 2> asName{};
    std::array<quint8, 2> alphabets{};
    std::array<int, 2> pairs{};
};

// Whether the word [start, end) of a reading is an initial: one capital, a period after it, and
// neither a letter nor a digit before it ("Ковальчук Ґ.", "Ґ.Ковальчук").
bool initialAt(QStringView text, qsizetype start, qsizetype end)
{
    if (end - start != 1 || !text[start].isUpper() || end >= text.size() || text[end] != u'.') return false;
    return start == 0 || !text[start - 1].isLetterOrNumber();
}

// The languages that know a reading of a word only with its capital: a name ("Євченко").
unsigned asNameIn(QStringView word, unsigned known, Before before)
{
    if (!known || word.isEmpty() || !word[0].isUpper()) return 0;
    return known & ~knownIn(word.toString().toLower(), before, true);
}

// Whether the letter at a place of a reading follows a consonant of its word. Neither "ї", "є" nor
// the Belarusian "ў" ever does: "ї" starts a word or follows a vowel, an apostrophe or a soft sign
// ("їжак", "Київ", "з'їзд", "Ананьїв"), "є" as well ("досьє"), "ў" follows a vowel ("поўны").
bool afterConsonant(QStringView text, qsizetype at)
{
    if (!cyrillicAt(text, at - 1)) return false;
    const QChar before = text[at - 1].toLower();
    return !shape::Vowel(before.unicode()) && before != QChar(0x044C);
}

// CP866's signs. A "°" or "∙" where CP1125's letter would stand beside no Cyrillic letter ("96°",
// "t°", "2∙3", "°C") is a sign: no word is the one letter "Ї" or "ї"; so is one where CP1125's "ї"
// would follow a consonant ("кВт∙год", "Н∙м") or begin a word right after a digit ("90°х76",
// "12°С": a letter right after a digit begins no word). Where CP1125 reads an initial there ("Мазур
// Ї."), the initial tells CP1125: no sign is one, but after a number ("45 °."). Where CP1125's letter
// joins Cyrillic letters into a word ("Київ", "її", "Їжаченко", "сім'ї"), that word is judged as
// words are, CP866 reading no word there; where the word is one letter CP866 reads alike beside the
// sign ("°С" after a blank), that letter is the scale of a degree unless a dictionary knows the word
// CP1125 makes. False where the word holds no such byte or is judged as words are.
bool judgeCp866Signs(QByteArrayView bytes, QStringView oem, QStringView ukrainian, qsizetype start, qsizetype end,
                     DosWord& w)
{
    bool alone = true, any = false, noLetter = false;
    for (qsizetype k = start; k < end; ++k) {
        if (!cp866SignByte(bytes[k])) continue;
        any = true;
        alone = alone && !joinsLetters(ukrainian, k - 1) && !cyrillicAt(ukrainian, k + 1);
        noLetter = noLetter || afterConsonant(ukrainian, k) || (k == start && k > 0 && digitByte(bytes[k - 1]));
    }
    if (!any) return false;
    if (alone && initialAt(ukrainian, start, end) && !afterNumber(bytes, start)) {
        w.role = Role::Initial;
        w.certain = kUkrainianReading;
        return true;
    }
    if (alone || noLetter) {
        w.role = Role::Sign;
        w.certain = kOemReading;
        return true;
    }
    w.oemNoWord = true;
    qsizetype letters = 0;
    bool alike = true;
    for (qsizetype k = start; k < end; ++k)
        if (cyrillicAt(oem, k)) ++letters, alike = alike && !readDifferently(bytes[k]);
    w.signBesideLetter = letters == 1 && alike;
    return false;
}

// A letter alone: a one-letter word tells as its language has it ("є" is Ukrainian, "ґ" no word; "ў"
// Belarusian after a vowel), which the dictionaries know. An initial tells where one page reads no
// name's first letter: no name begins with "Ў" ("Петренко І." read "Петренко Ў." in CP866); the
// others ("Є." and "Ї." of CP866, "Ґ." and "Є." of CP1125) tell nothing.
bool judgeLetterAlone(QByteArrayView bytes, QStringView oem, QStringView ukrainian, qsizetype start, qsizetype end,
                      DosWord& w)
{
    if (end - start != 1) return false;
    const bool initial = initialAt(oem, start, end) || initialAt(ukrainian, start, end);
    w.role = initial ? Role::Initial : Role::LetterAlone;
    if (initial && shortUByte(bytes[start])) w.certain = kUkrainianReading;
    return true;
}

// Letters of a word of two letters or more. The letters alone say that CP866's "ї" or "ў" after a
// consonant is CP1125's "є" or "і" read in the wrong page ("синї", "Агроінвест" as "Фўрма").
void judgeWordLetters(QByteArrayView bytes, QStringView oem, qsizetype start, qsizetype end, DosWord& w)
{
    w.role = Role::WordLetters;
    if (w.oemNoWord) return;
    // A word of a Latin "i" is CP866's: CP1125 would read its "ў" as the Cyrillic "і" beside the
    // Latin one, which no one writes in one word ("Быкоўскi" as "Быкоіскi").
    if (latinIMark(oem.sliced(start, end - start)) &&
        std::any_of(bytes.cbegin() + start, bytes.cbegin() + end, [](char b) { return shortUByte(b); })) {
        w.certain = kOemReading;
        return;
    }
    for (qsizetype k = start + 1; k < end; ++k) {
        const uchar b = uchar(bytes[k]);
        if ((b == 0xF4 || b == 0xF5 || shortUByte(bytes[k])) && afterConsonant(oem, k)) {
            w.certain = kUkrainianReading;
            return;
        }
    }
}

// The facts of one word the pages read differently, [start, end) of a piece (bytes) read in CP866
// (oem) and in CP1125 (ukrainian).
DosWord dosWordAt(QByteArrayView bytes, QStringView oem, QStringView ukrainian, qsizetype start, qsizetype end)
{
    DosWord w;
    if (!judgeCp866Signs(bytes, oem, ukrainian, start, end, w) && !judgeLetterAlone(bytes, oem, ukrainian, start, end, w))
        judgeWordLetters(bytes, oem, start, end, w);
    if (w.role == Role::Sign || w.role == Role::Initial) return w;
    const QStringView inOem = oem.sliced(start, end - start), inUkrainian = ukrainian.sliced(start, end - start);
    const Before oemBefore = shape::WordBefore(oem, start), ukrainianBefore = shape::WordBefore(ukrainian, start);
    w.known = {quint8(w.oemNoWord ? 0 : knownIn(inOem, oemBefore, true)), quint8(knownIn(inUkrainian, ukrainianBefore, true))};
    // What the letters alone say needs no more: the dictionaries' answers tell the piece's language.
    if (w.certain >= 0) return w;
    w.oemShortUFirst = shortUByte(bytes[start]) && oemBefore != Before::Vowel;
    w.asName = {quint8(asNameIn(inOem, w.known[0], oemBefore)), quint8(asNameIn(inUkrainian, w.known[1], ukrainianBefore))};
    unsigned oemAlphabets = kAnyLanguage, ukrainianAlphabets = kAnyLanguage;
    for (qsizetype k = start; k < end; ++k)
        if (readDifferently(bytes[k])) {
            if (oem[k].isLetter()) oemAlphabets &= alphabetsOf(oem[k].unicode());
            ukrainianAlphabets &= alphabetsOf(ukrainian[k].unicode());
            // After a vowel Belarusian writes "й" where Ukrainian has "і" ("пайсці"), and "ў" where
            // CP1125 reads "і": a Belarusian word holds "ў" there, not "і".
            if (shortUByte(bytes[k]) && cyrillicAt(ukrainian, k - 1) && shape::Vowel(ukrainian[k - 1].unicode()))
                ukrainianAlphabets &= ~unsigned(kBelarusian);
        }
    // No language's word holds a sign among its letters.
    w.alphabets = {quint8(w.oemNoWord ? 0u : oemAlphabets), quint8(ukrainianAlphabets)};
    // The shape of the letters tells only of words no dictionary knows in either reading.
    if (!w.known[0] && !w.known[1]) w.pairs = {shape::WordScore(inOem, oemBefore), shape::WordScore(inUkrainian, ukrainianBefore)};
    return w;
}

// ---- What a piece says ------------------------------------------------------------------------

// How much what tells a piece's page weighs, the weakest first: the shape of words no dictionary
// knows; a name one dictionary knows in one reading alone; a Latin "i"; a word only another
// language's dictionary knows in one reading; a word of the piece's language in one reading alone,
// a letter that language has not, a one-letter word; what the letters alone say.
enum class Weight { None, Pairs, Name, LatinI, OtherLanguage, Word, Letters };
constexpr size_t kWeights = size_t(Weight::Letters) + 1;

struct Evidence {
    std::array<std::array<int, 2>, kWeights> count{};
    std::array<int, 2> pairs{};
    void add(Weight w, int reading) { ++count[size_t(w)][size_t(reading)]; }
};

struct Vote {
    Weight weight = Weight::None;
    int reading = -1;
};

// Whether the words no dictionary knows are clearly better shaped in the reading given.
bool shapedBetterIn(const std::array<int, 2>& pairs, int reading)
{
    const int worse = pairs[size_t(1 - reading)], better = pairs[size_t(reading)];
    return worse >= shape::kNeverPairScore && better * shape::kClearScoreRatio <= worse;
}

// What one word says in a piece of the languages given (bits).
void weighWord(const DosWord& w, unsigned languages, bool dictionaries, Evidence& e)
{
    if (w.certain >= 0) {
        e.add(Weight::Letters, w.certain);
        return;
    }
    if (w.role == Role::Initial) return;
    const unsigned inOem = w.known[0] & languages, inUkrainian = w.known[1] & languages;
    // A reading known in the piece's language and the other not: a word, or a name where every
    // language that knows it knows it with its capital alone; a name outweighs a Latin "i" where
    // CP866 reads no word a language could hold, "ў" first after no vowel ("Ўзяслав" of "Ізяслав":
    // Belarusian writes "у" there).
    const auto asWord = [&](int reading, unsigned known, Weight word) {
        const bool name = !(known & ~w.asName[size_t(reading)]);
        e.add(name && !(reading == kUkrainianReading && w.oemShortUFirst) ? Weight::Name : word, reading);
    };
    if ((inOem != 0) != (inUkrainian != 0)) {
        const int reading = inOem ? kOemReading : kUkrainianReading;
        asWord(reading, inOem | inUkrainian, Weight::Word);
        return;
    }
    // A word in both readings ("моє", "мої") tells nothing.
    if (inOem) return;
    // CP866's sign beside one letter whose CP1125 reading no dictionary knows ("°С"): the sign.
    if (w.signBesideLetter && !w.known[1] && dictionaries) {
        e.add(Weight::Word, kOemReading);
        return;
    }
    // Letters the piece's language has not, where the dictionaries tell its language.
    const bool oemLetters = w.alphabets[0] & languages, ukrainianLetters = w.alphabets[1] & languages;
    if (dictionaries && oemLetters != ukrainianLetters) {
        e.add(Weight::Word, oemLetters ? kOemReading : kUkrainianReading);
        return;
    }
    if ((w.known[0] != 0) != (w.known[1] != 0)) {
        const int reading = w.known[0] ? kOemReading : kUkrainianReading;
        asWord(reading, w.known[size_t(reading)], Weight::OtherLanguage);
        return;
    }
    if (w.known[0]) return;
    e.pairs[0] += w.pairs[0];
    e.pairs[1] += w.pairs[1];
}

// The page a piece's evidence chooses, by the strongest kind that tells.
Vote voteOf(const Evidence& e)
{
    for (size_t w = kWeights; w-- > size_t(Weight::Name);) {
        const auto& c = e.count[w];
        if (c[0] != c[1]) return {Weight(w), c[0] > c[1] ? kOemReading : kUkrainianReading};
    }
    for (const int reading : {kOemReading, kUkrainianReading})
        if (shapedBetterIn(e.pairs, reading)) return {Weight::Pairs, reading};
    return {};
}

// Whether the letters alone, with no dictionary, say the reading of a piece.
bool certainlyIn(const Evidence& e, int reading)
{
    const auto& letters = e.count[size_t(Weight::Letters)];
    const auto& latinI = e.count[size_t(Weight::LatinI)];
    return letters[size_t(reading)] > letters[size_t(1 - reading)] ||
           (letters[0] == letters[1] && latinI[size_t(reading)] > latinI[size_t(1 - reading)]);
}

// One piece: its words the pages read differently, its words of each language and its Latin "i".
struct Piece {
    QList<DosWord> words;
    LanguageCounts languages{};
    unsigned alphabets = kAnyLanguage;   // the languages whose alphabets hold its letters read alike
    int latinI = 0;
    Evidence evidence;
    Vote vote;
};

Piece readPiece(QByteArrayView bytes)
{
    Piece p;
    // Pieces of ASCII alone hold no word of the three, and a Latin "i" among no Cyrillic letter.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; })) return p;
    const QString oem = shape::ReadIn(bytes, CodePage::Oem);
    const QString ukrainian = DosPagesDiffer(bytes) ? shape::ReadIn(bytes, CodePage::OemUkrainian) : QString();
    // The pages cut words alike: none of the characters they differ in ends one.
    for (qsizetype i = 0; i < oem.size();) {
        if (shape::WordEnd(oem[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool differs = false;
        while (end < oem.size() && !shape::WordEnd(oem[end].unicode())) differs |= readDifferently(bytes[end]), ++end;
        const QStringView inOem = QStringView(oem).sliced(i, end - i);
        if (latinIMark(inOem)) ++p.latinI;
        // A letter of no language the piece's other letters allow (a Russian name's "ы" in a line of
        // Ukrainian "і") narrows nothing.
        if (std::any_of(inOem.cbegin(), inOem.cend(), [](QChar c) { return shape::EastSlavicLetter(c.unicode()); }))
            for (qsizetype k = i; k < end; ++k)
                if (!readDifferently(bytes[k]) && p.alphabets & alphabetsOfAlike(oem[k].unicode()))
                    p.alphabets &= alphabetsOfAlike(oem[k].unicode());
        // A word CP866 reads with a sign ("∙∙") may be one of CP1125 ("її").
        const bool counted = !saysNoLanguage(oem, i, end) || (differs && !saysNoLanguage(ukrainian, i, end));
        if (differs) {
            const DosWord w = dosWordAt(bytes, oem, ukrainian, i, end);
            if (counted) addLanguages(w.known[0] | w.known[1], p.languages);
            p.words << w;
        } else if (counted) {
            addLanguages(knownIn(inOem, shape::WordBefore(oem, i)), p.languages);
        }
        i = end;
    }
    return p;
}

} // namespace

bool DosPagesDiffer(QByteArrayView piece) { return std::any_of(piece.cbegin(), piece.cend(), readDifferently); }

namespace {
// A piece as the two DOS pages read it, for a message: blanks and line ends about it dropped, a tab
// between its fields and a run of blanks (a fixed-width line's padding) shown as one blank (a message
// box would stretch them into gaps). A long one is cut about the letters the pages read differently,
// which both readings show, so that they differ where the pages do.
std::pair<QString, QString> shownReadings(QByteArrayView piece)
{
    const QString oem = shape::ReadIn(piece, CodePage::Oem), ukr = shape::ReadIn(piece, CodePage::OemUkrainian);
    QString a, b;
    // The pages differ in letters alone: a blank of one is a blank of the other.
    for (qsizetype i = 0; i < oem.size() && i < ukr.size(); ++i) {
        const bool blank = oem[i].isSpace();
        if (blank && (a.isEmpty() || a.back() == u' ')) continue;
        a += blank ? QChar(u' ') : oem[i];
        b += blank ? QChar(u' ') : ukr[i];
    }
    while (a.endsWith(u' ')) a.chop(1), b.chop(1);
    constexpr qsizetype kShown = 60;
    if (a.size() <= kShown) return {a, b};
    qsizetype first = 0;
    while (first < a.size() && a[first] == b[first]) ++first;
    if (first == a.size()) first = 0;
    // A few characters before the first letter that differs, as many of the others as fit.
    const qsizetype span = kShown - 2;
    qsizetype start = std::max<qsizetype>(0, first - 12);
    if (start + span > a.size()) start = a.size() - span;
    const qsizetype end = std::min(a.size(), start + span);
    const auto cut = [&](const QString& text) {
        return (start > 0 ? QString(QChar(0x2026)) : QString()) + text.mid(start, end - start) +
               (end < text.size() ? QString(QChar(0x2026)) : QString());
    };
    return {cut(a), cut(b)};
}
} // namespace

QString UndecidedDosPageReason(QByteArrayView piece)
{
    return QStringLiteral("кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «%1», CP1125 — «%2»), і "
                          "ні слова, ні літери файлу не кажуть, котре з них у файлі")
        .arg(shownReadings(piece).first, shownReadings(piece).second);
}

QString DoubtfulDosPageReason(QByteArrayView piece)
{
    return QStringLiteral("кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «%1», CP1125 — «%2»), "
                          "решта файлу записана в кодуванні CP866, а що цей текст записано в CP1125, каже лише ім'я, "
                          "яке словник знає тільки в прочитанні CP1125: котре з них у ньому, слова не кажуть напевно")
        .arg(shownReadings(piece).first, shownReadings(piece).second);
}

QString UntoldDosPageReason(QByteArrayView piece)
{
    const auto [oem, ukr] = shownReadings(piece);
    return QStringLiteral("кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «%1», CP1125 — «%2»), і "
                          "котре з них у файлі, можуть сказати лише словники, за якими програма розпізнає слова, а їх не "
                          "встановлено: файл не прочитано, щоб не записати його літери навздогад.")
        .arg(oem, ukr);
}

DosJudgement JudgeDosPage(const QList<QByteArrayView>& pieces, const QList<bool>& dosText, CodePage undecided,
                          const QList<int>& units)
{
    DosJudgement j;
    j.page = undecided == CodePage::OemUkrainian ? CodePage::OemUkrainian : CodePage::Oem;
    const bool dictionaries = DictionariesInstalled();
    QList<Piece> read(pieces.size());
    LanguageCounts whole{};
    bool latinI = false;   // on any line of the text
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        if (!dosText.value(p, true)) continue;
        read[p] = readPiece(pieces.at(p));
        for (size_t l = 0; l < whole.size(); ++l) whole[l] += read[p].languages[l];
        latinI |= read[p].latinI > 0;
    }
    // Each piece in its own language; its own Latin "i" is its own mark.
    for (Piece& piece : read) {
        // Of the languages its words and the text's say, those whose alphabets hold its letters
        // ("ы" is no Ukrainian letter); those alone where the words say none of them.
        const unsigned languages = judgedIn(pieceLanguage(piece.languages, whole), piece.alphabets);
        for (const DosWord& w : std::as_const(piece.words)) weighWord(w, languages, dictionaries, piece.evidence);
        if (piece.latinI > 0) piece.evidence.add(Weight::LatinI, kOemReading);
        piece.vote = voteOf(piece.evidence);
    }
    // The text's page: the one more of its pieces choose, a Latin "i" on any line outweighing a
    // name CP1125 reads; of as many, the one the weightiest piece chooses, the one more of its words
    // choose, the one the first of them chooses (the text mixes the pages, and the other piece is
    // named). Where nothing but the shapes of words tells, the one more pieces are better shaped in.
    const auto counts = [&](const Vote& v) {
        return v.weight > Weight::Pairs && !(latinI && v.reading == kUkrainianReading && v.weight == Weight::Name);
    };
    // Counted by units: a record is one voice however many of its cells tell.
    const bool byUnit = units.size() == read.size();
    std::array<int, 2> pieceCount{}, shapeCount{}, wordCount{};
    std::array<Weight, 2> strongest{};
    std::array<QSet<int>, 2> unitsOf;
    int first = -1;
    for (qsizetype p = 0; p < read.size(); ++p) {
        const Piece& piece = read.at(p);
        const Vote& v = piece.vote;
        if (v.weight == Weight::None) continue;
        const size_t r = size_t(v.reading);
        if (counts(v)) {
            if (!byUnit) ++pieceCount[r];
            else if (!unitsOf[r].contains(units.at(p))) ++pieceCount[r], unitsOf[r].insert(units.at(p));
            if (first < 0) first = v.reading;
            if (v.weight > strongest[r]) strongest[r] = v.weight, wordCount[r] = 0;
            if (v.weight == strongest[r]) wordCount[r] += piece.evidence.count[size_t(v.weight)][r];
        } else if (v.weight == Weight::Pairs) {
            ++shapeCount[r];
        }
    }
    const auto more = [](const auto& c) { return c[0] > c[1] ? kOemReading : kUkrainianReading; };
    int reading = -1;
    if (pieceCount[0] != pieceCount[1]) reading = more(pieceCount);
    else if (pieceCount[0] > 0 && strongest[0] != strongest[1]) reading = more(strongest);
    else if (pieceCount[0] > 0 && wordCount[0] != wordCount[1]) reading = more(wordCount);
    else if (pieceCount[0] > 0) reading = first;
    else if (latinI) reading = kOemReading;
    else if (shapeCount[0] != shapeCount[1]) reading = more(shapeCount);
    if (reading >= 0) {
        j.told = true;
        j.page = reading == kOemReading ? CodePage::Oem : CodePage::OemUkrainian;
        j.even = pieceCount[0] > 0 && pieceCount[0] == pieceCount[1];
    }
    // The pieces of the other page: those whose words choose it. The shapes of words no dictionary
    // knows choose no piece's page against the text's: such a piece is of the text's page. A name
    // CP1125 reads on a line of a text a Latin "i" marks as CP866's leaves that line in doubt: it
    // may be a CP866 name no dictionary knows ("Ївдоха", "Євдоха" in CP1125) or a line of CP1125
    // pasted in ("ФОП Савчук Єлизавета", "Їлизавета" in CP866).
    for (qsizetype p = 0; p < read.size(); ++p) {
        const Piece& piece = read.at(p);
        if (reading >= 0 && piece.vote.weight > Weight::Pairs && piece.vote.reading != reading)
            (counts(piece.vote) ? j.other : j.doubtful) << int(p);
        if (j.even && j.own < 0 && counts(piece.vote) && piece.vote.reading == reading) j.own = int(p);
        // An initial tells nothing, with the dictionaries or without: it follows the text.
        const bool wordsToTell = std::any_of(piece.words.cbegin(), piece.words.cend(),
                                             [](const DosWord& w) { return w.role != Role::Initial; });
        if (j.untold < 0 && wordsToTell && !certainlyIn(piece.evidence, kOemReading) &&
            !certainlyIn(piece.evidence, kUkrainianReading))
            j.untold = int(p);
        // Nothing of the whole text tells its page, and the pages read this piece differently.
        if (reading < 0 && j.undecided < 0 && !piece.words.isEmpty()) j.undecided = int(p);
    }
    return j;
}

} // namespace platform
