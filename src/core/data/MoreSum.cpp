/*
 * Spells numbers, money sums and dates from one set of functions driven by a word table per
 * language. The exported functions only choose the table; numberInWords builds the words in groups
 * of three digits, and sumInWords splits a sum, calls it for the major part and adds the currency
 * forms. Grammar rests on two choices made throughout: the gender of the digits 1 and 2, and the
 * counted form that formOf picks from the last digit, with 11 to 19 handled apart. The tables are
 * constant and nothing else is shared between calls.
 */
#include "core/data/MoreSum.h"

#include "platform/Error.h"

namespace core {

namespace {

// One language's words; every number word ends with a blank, currency forms do not.
struct WordTable {
    // Indexed by the digit itself; entry 0 is empty, so a zero digit adds nothing to the text.
    const char16_t* unitsFeminine[10];
    const char16_t* unitsMasculine[10];
    // Indexed by the units digit, so [1] is eleven. Ten itself is taken from tens[1], as
    // numberInWords comes here only for a units digit other than 0.
    const char16_t* teens[10];
    const char16_t* tens[10];
    const char16_t* hundreds[10];
    // Forms by digit: [0] for 0 and 5-9, [1] for 1, [2] for 2-4.
    const char16_t* thousands[3];
    const char16_t* millions[3];
    const char16_t* billions[3];
    // Hryvnia, US dollar, euro, rouble; then their minor units.
    const char16_t* major[4][3];
    // The first index is the one currencyIndex returns, the second the one formOf returns; all
    // four currency arrays must keep the same currency order.
    const char16_t* minor[4][3];
    const char16_t* shortMajor[4];
    const char16_t* shortMinor[4];
    // In the genitive, as a month is read after a day number; January is [0].
    const char16_t* months[12];
    const char16_t* yearMark;
};

// Values are matched to the members of WordTable by position alone. Swapping two rows of the same
// shape would still compile and print wrong words.
const WordTable kUkrainianWords = {
    {u"", u"одна ", u"дві ", u"три ", u"чотири ", u"п’ять ", u"шість ", u"сім ", u"вісім ", u"дев’ять "},
    {u"", u"один ", u"два ", u"три ", u"чотири ", u"п’ять ", u"шість ", u"сім ", u"вісім ", u"дев’ять "},
    {u"десять ", u"одинадцять ", u"дванадцять ", u"тринадцять ", u"чотирнадцять ", u"п’ятнадцять ", u"шістнадцять ",
     u"сімнадцять ", u"вісімнадцять ", u"дев’ятнадцять "},
    {u"", u"десять ", u"двадцять ", u"тридцять ", u"сорок ", u"п’ятдесят ", u"шістдесят ", u"сімдесят ",
     u"вісімдесят ", u"дев’яносто "},
    {u"", u"сто ", u"двісті ", u"триста ", u"чотириста ", u"п’ятсот ", u"шістсот ", u"сімсот ", u"вісімсот ",
     u"дев’ятсот "},
    {u"тисяч ", u"тисяча ", u"тисячі "},
    {u"мільйонів ", u"мільйон ", u"мільйони "},
    {u"мільярдів ", u"мільярд ", u"мільярди "},
    {{u"гривень", u"гривня", u"гривні"},
     {u"доларів США", u"долар США", u"долари США"},
     {u"євро", u"євро", u"євро"},
     {u"рублів", u"рубль", u"рублі"}},
    {{u"копійок", u"копійка", u"копійки"},
     {u"центів", u"цент", u"центи"},
     {u"центів", u"цент", u"центи"},
     {u"копійок", u"копійка", u"копійки"}},
    {u"грн.", u"дол.США", u"евро.", u"р."},
    {u"коп.", u"центів", u"центів", u"коп."},
    {u"січня", u"лютого", u"березня", u"квітня", u"травня", u"червня", u"липня", u"серпня", u"вересня", u"жовтня",
     u"листопада", u"грудня"},
    u"р.",
};

// Must keep the same row and index order as the Ukrainian table, since the same code reads both.
const WordTable kRussianWords = {
    {u"", u"одна ", u"две ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"", u"один ", u"два ", u"три ", u"четыре ", u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "},
    {u"десять ", u"одинадцать ", u"двенадцать ", u"тринадцать ", u"четырнадцать ", u"пятнадцать ", u"шестнадцать ",
     u"семнадцать ", u"восемнадцать ", u"девятнадцать "},
    {u"", u"десять ", u"двадцать ", u"тридцать ", u"сорок ", u"пятьдесят ", u"шестьдесят ", u"семьдесят ",
     u"восемьдесят ", u"девяносто "},
    {u"", u"сто ", u"двести ", u"триста ", u"четыреста ", u"пятьсот ", u"шестьсот ", u"семьсот ", u"восемьсот ",
     u"девятьсот "},
    {u"тысяч ", u"тысяча ", u"тысячи "},
    {u"миллионов ", u"миллион ", u"миллиона "},
    {u"миллиардов ", u"миллиард ", u"миллиарда "},
    // One genitive plural for the hryvnia, after 0 as after 5-9.
    {{u"гривен", u"гривна", u"гривни"},
     {u"долларов США", u"доллар США", u"доллара США"},
     {u"евро", u"евро", u"евро"},
     {u"рублей", u"рубль", u"рубля"}},
    {{u"копеек", u"копейка", u"копейки"},
     {u"центов", u"цент", u"цента"},
     {u"центов", u"цент", u"цента"},
     {u"копеек", u"копейка", u"копейки"}},
    {u"грн.", u"дол.США", u"евро.", u"р."},
    {u"коп.", u"центов", u"центов", u"коп."},
    {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня", u"июля", u"августа", u"сентября", u"октября",
     u"ноября", u"декабря"},
    u"г.",
};

QString w(const char16_t* text) { return QString::fromUtf16(text); }

// The form of a counted word for the digit: 1 singular, 2-4 paucal, 0 and 5-9 plural.
int formOf(int digit) { return digit == 1 ? 1 : (digit >= 2 && digit <= 4 ? 2 : 0); }

// UAH, USD, EUR, RUR → 0..3; anything else is the hryvnia.
int currencyIndex(const QString& currency)
{
    // The comparison is exact and case-sensitive, so "usd" also ends up as the hryvnia.
    if (currency == QLatin1String("USD")) return 1;
    if (currency == QLatin1String("EUR")) return 2;
    if (currency == QLatin1String("RUR")) return 3;
    return 0;
}

// Pads the digits to four groups of three and words each group in turn. "1234" becomes
// "000000001234": group 2 is "001", giving "одна тисяча ", and group 1 is "234", giving "двісті
// тридцять чотири ".
QString numberInWords(const WordTable& t, const QString& digits, const QString& currency)
{
    // Twelve digits fill the four groups exactly; the check also keeps the padding length below
    // from going negative.
    if (digits.size() > 12)
        throw VedError(QStringLiteral("Число \"%1\" задовге для запису словами (більше 12 цифр).").arg(digits));
    // isDigit accepts the digits of other scripts too, so the code limit narrows it to 0-9.
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > 127) throw VedError(QStringLiteral("\"%1\" не є цілим числом.").arg(digits));
    const QString padded = QString(12 - digits.size(), u'0') + digits;
    const bool hryvnia = currency == QLatin1String("UAH");
    QString words;
    // Groups from the billions down to the units.
    for (int group = 4; group >= 1; --group) {
        const QString g = padded.mid((4 - group) * 3, 3);
        const int h = g[0].digitValue(), tens = g[1].digitValue(), u = g[2].digitValue();
        words += w(t.hundreds[h]);
        // For group 1 this points at the billions, but it is read only where group > 1.
        const char16_t* const* counted = group == 2 ? t.thousands : group == 3 ? t.millions : t.billions;
        // 11 to 19 are single words and take the plural whatever their last digit: "011" in group
        // 2 gives "одинадцять тисяч ", where formOf(1) would choose the singular.
        if (tens == 1 && u != 0) {
            words += w(t.teens[u]);
            if (group > 1) words += w(counted[0]);
            continue;
        }
        words += w(t.tens[tens]);
        // Thousands are feminine ("тисяча") whatever the currency; the units agree with it.
        const bool feminine = group == 2 || (group == 1 && hryvnia);
        words += w(feminine ? t.unitsFeminine[u] : t.unitsMasculine[u]);
        // A group of zeros names no magnitude, so 1000001 has no word for thousands; "100" is not
        // such a group and gives "сто тисяч ".
        if (group > 1 && g != QLatin1String("000")) words += w(counted[formOf(u)]);
    }
    return words;
}

// The sum must have exactly two fraction digits, because the split counts from the end: "1234,56"
// becomes "123456", then minor "56" and major "1234".
QString sumInWords(const WordTable& t, const QString& sum, const QString& currency, bool fullForms)
{
    QString text = sum.trimmed();
    const int separator = [&] {
        const int comma = text.indexOf(u','), point = text.indexOf(u'.');
        if (comma < 0) return point;
        if (point < 0) return comma;
        // With both signs present only the earlier is removed. "1.234,56" keeps its comma in the
        // major part, and numberInWords raises an error for it.
        return std::min(comma, point);
    }();
    if (separator >= 0) text.remove(separator, 1);
    const QString minor = text.right(2);
    // left() with a negative length returns the whole string, so without the lower bound a lone
    // "5" would count as major and minor at once.
    const QString major = text.left(std::max<qsizetype>(0, text.size() - 2));
    const int c = currencyIndex(currency);
    // An unknown currency is passed on as "UAH", so that the gender of the units agrees with the
    // hryvnia forms chosen by c.
    QString words = numberInWords(t, major, c == 0 ? QStringLiteral("UAH") : currency);
    if (fullForms) {
        if (words.isEmpty()) {
            words = QStringLiteral("нуль ") + w(t.major[c][0]);
        } else {
            const int last = major.right(1).toInt();
            // A tens digit of 1 forces the plural: 11 takes "гривень", 21 takes "гривня".
            const bool teen = major.size() >= 2 && major[major.size() - 2] == u'1';
            words += w(t.major[c][teen ? 0 : formOf(last)]);
        }
    } else {
        words = (words.isEmpty() ? QStringLiteral("нуль ") : words) + w(t.shortMajor[c]);
    }
    words += u' ';
    // There is always a first letter here, because a zero sum has been given its own word above.
    words[0] = words[0].toUpper();
    // The minor units stay in figures; only their currency word is inflected.
    words += minor + u' ';
    if (fullForms) {
        const bool teen = minor.size() == 2 && minor[0] == u'1';
        words += w(t.minor[c][teen ? 0 : formOf(minor.right(1).toInt())]);
    } else {
        words += w(t.shortMinor[c]);
    }
    return words;
}

QString dateInWords(const WordTable& t, const QDate& date)
{
    // An invalid date has month 0, which would index before the start of months.
    if (!date.isValid()) return QString();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(w(t.months[date.month() - 1]))
        .arg(date.year())
        .arg(w(t.yearMark));
}

} // namespace

QString NumberInWordsUkr(const QString& digits, const QString& currency)
{
    return numberInWords(kUkrainianWords, digits, currency);
}
QString NumberInWordsRus(const QString& digits, const QString& currency)
{
    return numberInWords(kRussianWords, digits, currency);
}
QString SumInWordsUkr(const QString& sum, const QString& currency, bool fullForms)
{
    return sumInWords(kUkrainianWords, sum, currency, fullForms);
}
QString SumInWordsRus(const QString& sum, const QString& currency, bool fullForms)
{
    return sumInWords(kRussianWords, sum, currency, fullForms);
}
QString DateInWordsUkr(const QDate& date) { return dateInWords(kUkrainianWords, date); }
QString DateInWordsRus(const QDate& date) { return dateInWords(kRussianWords, date); }
// Qt numbers the days 1 to 7 from Monday and gives 0 for an invalid date, which comes out as -1.
int DayOfWeekIndex(const QDate& date) { return date.dayOfWeek() - 1; }

} // namespace core
