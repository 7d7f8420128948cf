#include "core/controls/WrappedText.h"

#include <QLabel>
#include <QTextBoundaryFinder>

namespace {

// As many characters as a long word of the language: a stretch up to this long stays whole.
constexpr qsizetype kWrappedLongestWord = 24;
constexpr QChar kZeroWidthSpace(0x200B);
constexpr const char* kWrappedTextProperty = "wrappedText";

void appendBreakable(QString& out, QStringView stretch)
{
    if (stretch.size() <= kWrappedLongestWord) {
        out += stretch;
        return;
    }
    const auto lengthAt = [&stretch](qsizetype i) {
        return stretch[i].isHighSurrogate() && i + 1 < stretch.size() && stretch[i + 1].isLowSurrogate() ? 2 : 1;
    };
    for (qsizetype i = 0; i < stretch.size();) {
        const qsizetype length = lengthAt(i);
        out += stretch.mid(i, length);
        i += length;
        if (i >= stretch.size()) break;
        const char32_t next = lengthAt(i) == 2 ? QChar::surrogateToUcs4(stretch[i], stretch[i + 1]) : stretch[i].unicode();
        // Only before a letter or a digit: a line never starts with a combining mark, a
        // stop or a blank.
        if (QChar::isLetterOrNumber(next)) out += kZeroWidthSpace;
    }
}

} // namespace

namespace core {

QString BreakableText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype at = lines.toNextBoundary(); at > 0; at = lines.toNextBoundary()) {
        appendBreakable(out, QStringView(text).mid(from, at - from));
        from = at;
    }
    if (from < text.size()) appendBreakable(out, QStringView(text).mid(from));
    return out;
}

void SetWrappedText(QLabel* label, const QString& text)
{
    if (!label) return;
    label->setTextFormat(Qt::PlainText);
    // The text as given, for those who read it back (a file name is no file name with
    // break chances in it).
    label->setProperty(kWrappedTextProperty, text);
    label->setText(BreakableText(text));
}

QString WrappedTextOf(const QLabel* label)
{
    if (!label) return {};
    const QVariant given = label->property(kWrappedTextProperty);
    return given.isValid() ? given.toString() : label->text();
}

} // namespace core
