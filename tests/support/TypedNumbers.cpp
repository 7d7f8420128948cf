#include "support/TypedNumbers.h"

#include <QRegularExpression>

#include <algorithm>

namespace testsupport {

namespace {

// The typed text as the program reads it: the comma is the decimal separator.
double readTyped(const QString& typed)
{
    QString text = typed;
    return text.replace(u',', u'.').toDouble();
}

// The decimal of a typed text: "." for the comma, no zeros after the fraction's last digit.
QString heldOf(const QString& typed)
{
    QString text = typed;
    text.replace(u',', u'.');
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

// k ten-thousandths as typed: "0,0001", "1234,5678".
QString tenThousandths(qint64 k)
{
    const QString digits = QString::number(k).rightJustified(5, u'0');
    return digits.left(digits.size() - 4) + u',' + digits.right(4);
}

} // namespace

QList<TypedNumber> TypedNumbers()
{
    QList<TypedNumber> numbers;
    for (const char* typed : {"1234,567", "117,2775", "0,07", "13,33"}) {
        const QString text = QString::fromLatin1(typed);
        numbers.append({text, readTyped(text), heldOf(text)});
    }
    // What a sum of two typed numbers leaves in a double: 0.30000000000000004.
    numbers.append({QStringLiteral("0,1 + 0,2"), 0.1 + 0.2, QStringLiteral("0.3")});
    // From 0,0001 to fifteen digits: a run of the digits, the last value of the length, and
    // one step above a round value.
    const QString run = QStringLiteral("123456789012345");
    for (int length = 1; length <= 15; ++length) {
        qint64 power = 1;
        for (int i = 1; i < length; ++i) power *= 10;
        for (qint64 k : {run.left(length).toLongLong(), power * 10 - 1, power + 1}) {
            const QString text = tenThousandths(k);
            if (std::any_of(numbers.cbegin(), numbers.cend(), [&](const TypedNumber& n) { return n.typed == text; }))
                continue;
            numbers.append({text, readTyped(text), heldOf(text)});
        }
    }
    return numbers;
}

QString WrittenDecimal(const QString& written, QChar separator)
{
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+([.][0-9]+)?$"));
    QString text = written.trimmed();
    if (separator != u'.') text.replace(separator, u'.');
    if (!plain.match(text).hasMatch()) return written;
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

} // namespace testsupport
