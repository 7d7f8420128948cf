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

FillSpan EmptyValueSpan(const QString& text, qsizetype markStart, qsizetype markLength)
{
    const FillSpan markOnly{markStart, markLength};
    const qsizetype markEnd = markStart + markLength;
    if (markStart < 0 || markEnd > text.size()) return markOnly;
    const auto endsParagraph = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator; };
    static const QString separator = QStringLiteral(", ");
    // Words in front: back to the paragraph's start, a ", " or another mark, whichever comes
    // first; only a short label of template text, no value or number in it.
    constexpr qsizetype kLabelLimit = 12;
    qsizetype labelStart = markStart;
    bool afterMark = false;
    while (labelStart > 0) {
        const QChar c = text.at(labelStart - 1);
        if (endsParagraph(c)) break;
        if (c.unicode() == kMarkClose) {
            afterMark = true;
            break;
        }
        if (c == u' ' && labelStart >= 2 && text.at(labelStart - 2) == u',') break;
        --labelStart;
    }
    const QString label = text.mid(labelStart, markStart - labelStart);
    if (label.size() > kLabelLimit || HasFillMark(label)) return markOnly;
    for (const QChar c : label)
        if (c.isDigit()) return markOnly;
    // Behind: nothing up to the paragraph's end or the next ", ".
    const bool atParagraphEnd = markEnd == text.size() || endsParagraph(text.at(markEnd));
    const bool beforeSeparator = text.mid(markEnd, separator.size()) == separator;
    if (!atParagraphEnd && !beforeSeparator) return markOnly;
    // A label between two values goes with its value ("р/р 26… у _Банк_").
    if (afterMark) return FillSpan{labelStart, markEnd - labelStart};
    // A part of a list joined by ", ": the part and one of its separators.
    const bool afterSeparator = labelStart >= separator.size() && text.mid(labelStart - separator.size(), separator.size()) == separator;
    if (afterSeparator) return FillSpan{labelStart - separator.size(), markEnd - labelStart + separator.size()};
    if (beforeSeparator) return FillSpan{labelStart, markEnd - labelStart + separator.size()};
    // A value alone in its line keeps the line's words: a title is not taken for a label.
    return markOnly;
}

QString FillTextAsWritten(const QString& text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

} // namespace office
