#include "core/session/DisplayFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace core {

namespace display_format_impl {

QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

struct NumberPattern {
    QString prefix;         // literal text before the first digit placeholder
    QString suffix;         // literal text after it (also text between placeholders)
    bool hasDigits = false;
    bool thousands = false;
    int intZeros = 0;       // "0" placeholders before the decimal point
    int fracZeros = 0;      // "0" placeholders after it
    int fracHashes = 0;     // "#" placeholders after it
};

NumberPattern parsePattern(const QString& section)
{
    NumberPattern p;
    bool afterPoint = false;
    QChar quote;
    for (QChar c : section) {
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

// The decimal digits of a non-negative value rounded to `decimals`, taken from its
// 15 significant digits so that 0.125 and 1.005 round up as they read.
void decimalDigits(double value, int decimals, QString& intPart, QString& fracPart)
{
    intPart = QStringLiteral("0");
    fracPart.clear();
    if (!(value > 0) || !std::isfinite(value)) {
        fracPart = QString(decimals, u'0');
        return;
    }
    const QString e = QString::number(value, 'e', 14);  // d.dddddddddddddde±XX
    const qsizetype ePos = e.indexOf(u'e');
    QString digits = e.left(ePos);
    digits.remove(u'.');
    const int exponent = e.mid(ePos + 1).toInt();
    const int point = exponent + 1;  // digits before the decimal point
    QString all;
    int intLen;
    if (point <= 0) {
        all = QString(-point, u'0') + digits;
        intLen = 0;
    } else if (point >= digits.size()) {
        all = digits + QString(point - digits.size(), u'0');
        intLen = point;
    } else {
        all = digits;
        intLen = point;
    }
    // Round half away from zero at the wanted number of decimals.
    const int keep = intLen + decimals;
    if (all.size() > keep) {
        const bool up = all.at(keep) >= u'5';
        all.truncate(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (all[i] == u'9') {
                    all[i] = u'0';
                } else {
                    all[i] = QChar(all[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0) {
                all.prepend(u'1');
                ++intLen;
            }
        }
    } else {
        all += QString(keep - all.size(), u'0');
    }
    intPart = all.left(intLen);
    fracPart = all.mid(intLen);
    while (intPart.size() > 1 && intPart.startsWith(u'0')) intPart.remove(0, 1);
    if (intPart.isEmpty()) intPart = QStringLiteral("0");
}

QString renderNumber(const NumberPattern& p, double absValue, bool minus)
{
    if (!p.hasDigits) return p.prefix + p.suffix;
    QString intPart, fracPart;
    decimalDigits(absValue, p.fracZeros + p.fracHashes, intPart, fracPart);
    while (fracPart.size() > p.fracZeros && fracPart.endsWith(u'0')) fracPart.chop(1);
    if (intPart == QStringLiteral("0") && p.intZeros == 0) intPart.clear();
    if (intPart.size() < p.intZeros) intPart.prepend(QString(p.intZeros - intPart.size(), u'0'));
    const QLocale locale;
    if (p.thousands && intPart.size() > 3) {
        const QString group = locale.groupSeparator();
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, group);
    }
    QString text = intPart;
    if (!fracPart.isEmpty()) text += locale.decimalPoint() + fracPart;
    return p.prefix + (minus ? QStringLiteral("-") : QString()) + text + p.suffix;
}

bool roundsToZero(const NumberPattern& p, double absValue)
{
    QString intPart, fracPart;
    decimalDigits(absValue, p.fracZeros + p.fracHashes, intPart, fracPart);
    return intPart == QStringLiteral("0") && fracPart.count(u'0') == fracPart.size();
}

} // namespace display_format_impl

QString FormatFloat(const QString& format, double value)
{
    using namespace display_format_impl;
    const QStringList sections = splitSections(format);
    const NumberPattern first = parsePattern(sections.at(0));
    const double absValue = std::fabs(value);
    const bool zero = roundsToZero(first, absValue);
    if (zero) {
        if (sections.size() >= 3 && !sections.at(2).isEmpty()) return renderNumber(parsePattern(sections.at(2)), 0, false);
        return renderNumber(first, 0, false);
    }
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return renderNumber(parsePattern(sections.at(1)), absValue, false);
    return renderNumber(first, absValue, value < 0);
}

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
        case u'z': num(time.msec(), run >= 3 ? 3 : 1); break;
        case u'/': out += QString(run, u'.'); break;
        default: out += format.mid(i, run); break;
        }
        if (lower == u'h') afterHour = true;
        else if (lower.isLetter()) afterHour = false;
        i += run;
    }
    return out;
}

} // namespace core
