#include "platform/office/FillValues.h"
#include "platform/office/FillValues_p.h"

#include <QRegularExpression>

namespace office {

namespace {
// Private-use characters: the mark's bounds and its hexadecimal digits.
constexpr char16_t kMarkOpen = 0xE000;
constexpr char16_t kMarkClose = 0xE001;
constexpr char16_t kMarkDigit0 = 0xE010;
} // namespace

QString FillMark(int index)
{
    QString mark(1, QChar(kMarkOpen));
    const QString hex = QString::number(index, 16);
    for (QChar c : hex) mark += QChar(char16_t(kMarkDigit0 + (c.isDigit() ? c.digitValue() : c.unicode() - u'a' + 10)));
    mark += QChar(kMarkClose);
    return mark;
}

QString FillMarkPattern()
{
    return QStringLiteral("%1[%2-%3]+%4")
        .arg(QChar(kMarkOpen), QChar(char16_t(kMarkDigit0)), QChar(char16_t(kMarkDigit0 + 15)), QChar(kMarkClose));
}

bool HasFillMark(const QString& text) { return text.contains(QChar(kMarkOpen)); }

QString ResolveFillMarks(const QString& text, const FillValues& values)
{
    if (!HasFillMark(text)) return text;
    static const QRegularExpression marks(FillMarkPattern());
    QString out;
    qsizetype at = 0;
    for (auto it = marks.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        const auto value = values.constFind(m.captured());
        out += value == values.constEnd() ? m.captured() : value->text;
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

QString FillTextAsWritten(const QString& text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

} // namespace office
