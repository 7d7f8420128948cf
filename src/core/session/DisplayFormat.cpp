/*
 * Turns numbers and dates into display text from format strings. A NumberFormat splits its format
 * into sections once, parses up to three of them into a Pattern and takes the separators from the
 * default locale; format() then rounds the value and picks the section, and render() assembles the
 * text. FormatDateTimeText keeps no such state and walks its format anew on each call.
 */
#include "core/session/DisplayFormat.h"

#include "platform/text/DecimalText.h"

#include <QDateTime>
#include <QLocale>
#include <string>
#include <algorithm>
#include <QStringList>

#include <cmath>

namespace core {


namespace {
// Literal text goes to the prefix until the first digit place or point and to the suffix after it.
// "#,##0.00 kg" gives thousands, intZeros 1, fracZeros 2 and the suffix " kg". A "#" before the
// point sets no count, since the integer digits are written in full anyway.
NumberFormat::Pattern numberFormatParse(const QString& section)
{
    NumberFormat::Pattern p;
    bool afterPoint = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else (p.hasDigits ? p.suffix : p.prefix) += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            p.hasDigits = true;
            if (afterPoint) (c == u'0' ? p.fracZeros : p.fracHashes)++;
            else if (c == u'0') p.intZeros++;
        } else if (c == u'.') {
            if (afterPoint) continue;
            afterPoint = true;
            p.hasDigits = true;
        } else if (c == u',') {
            if (!afterPoint) p.thousands = true;
        } else {
            (p.hasDigits ? p.suffix : p.prefix) += c;
        }
    }
    return p;
}

// The digits of a non-negative value rounded to decimals places, as it holds them
// (platform/text/DecimalText.h): integer part ("0" at least) and fraction.
void numberFormatDigits(double value, int decimals, std::string& intPart, std::string& fracPart)
{
    // The negated test also catches NaN, which like zero and infinity is written as zeros.
    if (!(value > 0) || !std::isfinite(value)) {
        intPart.assign(1, '0');
        fracPart.assign(size_t(decimals), '0');
        return;
    }
    const std::string text = platform::DecimalText(value, decimals, decimals).toStdString();
    const std::size_t point = text.find('.');
    intPart.assign(text, 0, point);
    fracPart = point == std::string::npos ? std::string() : text.substr(point + 1);
}
} // namespace

NumberFormat::NumberFormat(const QString& format)
{
    // The sections, split at ";" outside quotes.
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        // Quotes stay in the section text because numberFormatParse needs them to recognise
        // literals.
        current += c;
    }
    sections << current;
    m_first = numberFormatParse(sections.at(0));
    m_hasNegative = sections.size() >= 2 && !sections.at(1).isEmpty();
    if (m_hasNegative) m_negative = numberFormatParse(sections.at(1));
    m_hasZero = sections.size() >= 3 && !sections.at(2).isEmpty();
    if (m_hasZero) m_zero = numberFormatParse(sections.at(2));
    const QLocale locale;
    m_group = locale.groupSeparator();
    m_point = locale.decimalPoint();
    m_valid = true;
}

QString NumberFormat::format(double value) const
{
    const double absValue = std::fabs(value);
    std::string intPart, fracPart;
    numberFormatDigits(absValue, m_first.fracZeros + m_first.fracHashes, intPart, fracPart);
    // Zero is judged after rounding with the first section's decimals: -0.004 under "0.00" gives
    // "0" and "00", so it takes the zero branch and gets no minus sign.
    const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
    if (zero) return render(m_hasZero ? m_zero : m_first, 0, false);
    // The negative section may have other decimals, so render() rounds again for it; the first
    // section reuses the digits already made.
    if (value < 0 && m_hasNegative) return render(m_negative, absValue, false);
    return render(m_first, absValue, value < 0, &intPart, &fracPart);
}

QString NumberFormat::render(const Pattern& p, double absValue, bool minus, std::string* knownInt,
                             std::string* knownFrac) const
{
    // A section without digit places is shown as its literal text alone, whatever the value.
    if (!p.hasDigits) return p.prefix + p.suffix;
    std::string intPart, fracPart;
    if (knownInt) {
        intPart = std::move(*knownInt);
        fracPart = std::move(*knownFrac);
    } else {
        numberFormatDigits(absValue, p.fracZeros + p.fracHashes, intPart, fracPart);
    }
    while (int(fracPart.size()) > p.fracZeros && fracPart.back() == '0') fracPart.pop_back();
    // An integer part of zero disappears unless the format has a "0" there: "#.##" shows 0.5 as
    // ".5", while "000" pads 7 to "007".
    if (intPart == "0" && p.intZeros == 0) intPart.clear();
    if (int(intPart.size()) < p.intZeros) intPart.insert(0, size_t(p.intZeros - int(intPart.size())), '0');
    QString text;
    text.reserve(int(intPart.size() + fracPart.size()) + 8 + p.prefix.size() + p.suffix.size());
    text += p.prefix;
    if (minus) text += u'-';
    const int n = int(intPart.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes in where the number of digits left is a multiple of three: 1234567 has
        // n = 7, so before i = 1 and i = 4.
        if (p.thousands && n > 3 && i > 0 && (n - i) % 3 == 0) text += m_group;
        text += QLatin1Char(intPart[size_t(i)]);
    }
    if (!fracPart.empty()) {
        text += m_point;
        text += QLatin1String(fracPart.data(), qsizetype(fracPart.size()));
    }
    text += p.suffix;
    return text;
}

QString FormatFloat(const QString& format, double value) { return NumberFormat(format).format(value); }

QString FormatDateTimeText(const QString& format, const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            const qsizetype stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < n && format.at(i + run).toLower() == lower) ++run;
        auto num = [&](int v, int width) { out += QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
        switch (lower.unicode()) {
        case u'y':
            if (run <= 2) num(date.year() % 100, 2);
            else num(date.year(), 4);
            break;
        case u'd': num(date.day(), run >= 2 ? 2 : 1); break;
        case u'm':
            if (afterHour) num(time.minute(), run >= 2 ? 2 : 1);
            else num(date.month(), run >= 2 ? 2 : 1);
            break;
        case u'h': num(time.hour(), run >= 2 ? 2 : 1); break;
        case u'n': num(time.minute(), run >= 2 ? 2 : 1); break;
        case u's': num(time.second(), run >= 2 ? 2 : 1); break;
        // One or two "z" write the milliseconds without leading zeros: 7 stays "7", while "zzz"
        // gives "007".
        case u'z': num(time.msec(), run >= 3 ? 3 : 1); break;
        case u'/': out += QString(run, u'.'); break;
        default: out += format.mid(i, run); break;
        }
        // Only another letter ends the hour's hold on "m". In "DD/MM/YYYY hh:mm" the colon keeps
        // it, so the second "mm" is minutes, while the first, with no hour before it, is the
        // month.
        if (lower == u'h') afterHour = true;
        else if (lower.isLetter()) afterHour = false;
        i += run;
    }
    return out;
}

} // namespace core
