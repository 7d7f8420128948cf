#pragma once
// Display formats of numbers and dates in the notation the fields' formats are kept
// in: "#,##0.00", sections for positive;negative;zero values, quoted literal text,
// "DD/MM/YYYY hh:mm". Separators are the system's, the date separator the program's.
#include <QString>
#include <string>

class QDateTime;

namespace core {

// "0" a digit always shown, "#" a digit shown when significant, "." the decimal
// point, "," anywhere in the integer part groups thousands; '...' and "..." are
// literal text. With two or three sections the second is for negative values
// (written without a minus sign) and the third for zero; an empty section falls
// back to the first. Halves are rounded away from zero at 15 significant digits.
QString FormatFloat(const QString& format, double value);

// A numeric format read once and applied to many values (a list column).
class NumberFormat {
public:
    NumberFormat() = default;
    explicit NumberFormat(const QString& format);
    bool isValid() const { return m_valid; }
    QString format(double value) const;

    struct Pattern {
        QString prefix, suffix;
        bool hasDigits = false;
        bool thousands = false;
        int intZeros = 0, fracZeros = 0, fracHashes = 0;
    };

private:
    QString render(const Pattern& p, double absValue, bool minus, std::string* knownInt = nullptr,
                   std::string* knownFrac = nullptr) const;
    Pattern m_first, m_negative, m_zero;
    bool m_hasNegative = false, m_hasZero = false, m_valid = false;
    QString m_group, m_point;
};

// "d", "dd", "m", "mm" (minutes right after an hour), "yy", "yyyy", "h", "hh", "n",
// "nn", "s", "ss", "z", "zzz" in any letter case; "/" the date separator ".", ":" the
// time separator; quoted text literal.
QString FormatDateTimeText(const QString& format, const QDateTime& value);

} // namespace core
