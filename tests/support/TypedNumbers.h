#pragma once
// Prices and quantities as users type them, with the number each writer must give back: the
// decimal the database stores, with no more digits than it holds. The writers' tests run
// every one of them through their files.
#include <QList>
#include <QString>

namespace testsupport {

struct TypedNumber {
    QString typed;   // as typed, with the decimal comma ("1234,567"; "0,1 + 0,2" for a sum)
    double stored;   // what the database keeps of it
    QString held;    // the decimal that is, "." before the fraction, no trailing zeros
};

// 1234,567; 117,2775; 0,07; 13,33; 0,1 + 0,2 (stored as the double sum); and steps of
// 0,0001 from one digit up to fifteen (0,0001 … 12345678901,2345, 99999999999,9999).
QList<TypedNumber> TypedNumbers();

// The written text as the decimal it holds: the separator read as "." and the zeros a
// format adds after the last digit of the fraction dropped ("1234,50" → "1234.5",
// "7.00" → "7"); the text itself when it is no plain decimal.
QString WrittenDecimal(const QString& written, QChar separator = u'.');

} // namespace testsupport
