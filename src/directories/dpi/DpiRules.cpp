/*
 * Tests the codes of a tax inspection one after another and reports the first that does not fit,
 * as a column name and a text for the user.
 */
#include "directories/dpi/DpiRules.h"

#include <QRegularExpression>

namespace directories {

namespace {
bool digits(const QString& text, int maxDigits)
{
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    // The length is limited before anything is converted, so with at most four digits toInt cannot
    // overflow. Signs and blanks do not match the pattern.
    return !text.isEmpty() && text.size() <= maxDigits && kDigits.match(text).hasMatch();
}
bool inRange(const QString& text, int maxDigits, int low, int high)
{
    // A leading zero counts as a digit: for a region "07" is 7 and fits, while "007" is too long.
    return digits(text, maxDigits) && text.toInt() >= low && text.toInt() <= high;
}
} // namespace

DpiCodeProblem CheckDpiCodes(const QString& region, const QString& district, const QString& office,
                             const QString& type)
{
    if (!inRange(region, 2, 1, 27))
        return {QStringLiteral("DD_C_REG"), QStringLiteral("код області (C_REG): число від 1 до 27")};
    if (!inRange(district, 2, 1, 99))
        return {QStringLiteral("DD_C_RAJ"), QStringLiteral("код району (C_RAJ): число від 1 до 99")};
    if (!inRange(office, 4, 1, 9999))
        return {QStringLiteral("DD_C_STI"), QStringLiteral("код інспекції (C_STI): від 1 до 4 цифр, не нуль")};
    if (!type.isEmpty() && !digits(type, 2))
        return {QStringLiteral("DD_T_STI"), QStringLiteral("тип інспекції (T_STI): одна або дві цифри, або нічого")};
    return {};
}

bool DpiOfficeCodesFit(const QString& region, const QString& district, const QString& office)
{
    // The empty type passes its own test, so only the other three codes decide.
    return CheckDpiCodes(region, district, office, QString()).column.isEmpty();
}

} // namespace directories
