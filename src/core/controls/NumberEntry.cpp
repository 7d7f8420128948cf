/*
 * Checks typed numbers, words the refusals shown to the user, and gives a number edit that refuses
 * bad input as it is typed. The text helpers work on the characters themselves, so a long entry is
 * judged before any rounding to a double. In TNumberEdit the validator records why it refused and
 * which text; the edit's inputRejected handler turns that into a message and a way back to the
 * kept text. Both go through TellEntryRefused, which waits for the event loop, restores the text
 * and then shows the message.
 */
#include "core/controls/NumberEntry.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"

#include <QFocusEvent>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QValidator>
#include <QVariant>

#include <utility>

namespace core {

// Judges text that may still be half typed, so an empty text, a lone "-" or a lone "," passes;
// callers must not take true to mean that the text converts. A sign counts only as the very first
// character: "-5" passes, " -5" does not. Digits of other scripts are refused by the test for
// codes below 128.
bool IsNumberText(const QString& text, bool fraction)
{
    bool separator = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128) continue;
        if ((c == u'-' || c == u'+') && i == 0) continue;
        if (c == u' ' || c == QChar(0x00A0)) continue;
        if (fraction && !separator && (c == u',' || c == u'.')) {
            separator = true;
            continue;
        }
        return false;
    }
    return true;
}

// The locale's own reading wins. Only when it fails are blanks dropped and a comma turned into a
// point, so "1 234,5" is then read as 1234.5. On failure value keeps what the caller had in it.
bool ReadTypedNumber(const QString& text, double& value)
{
    bool read = false;
    const double local = QLocale().toDouble(text.trimmed(), &read);
    if (read) {
        value = local;
        return true;
    }
    QString s = text.trimmed();
    s.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (ok) value = v;
    return ok;
}

// Works from the typed characters, since a double would already have lost the digits being
// counted. "0,0120" gives whole "0" and fraction "012", then loses two leading zeros and counts 2.
// Zeros closing a whole number do count: "1200" has 4. A plain "0" has none.
int SignificantDigits(const QString& text)
{
    QString whole, fraction;
    bool separator = false;
    for (const QChar c : text) {
        if (c == u',' || c == u'.') separator = true;
        else if (c.isDigit() && c.unicode() < 128) (separator ? fraction : whole) += c;
    }
    // Zeros before the first other digit count for nothing, nor do zeros closing a fraction.
    while (fraction.endsWith(u'0')) fraction.chop(1);
    QString digits = whole + fraction;
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == u'0') ++first;
    return int(qMax<qsizetype>(0, digits.size() - first));
}

// Compares digits as integers, so large values are not rounded through a double. The range must
// take in zero: a number is compared only with the bound on its own side of zero, and text without
// a digit from 1 to 9 passes at once. Anything but digits and a minus is skipped, so the shape of
// the text has to be checked beforehand.
bool WholeNumberWithin(const QString& text, qint64 low, qint64 high)
{
    QString digits;
    bool negative = false;
    for (const QChar c : text) {
        if (c == u'-') negative = true;
        else if (c.isDigit() && c.unicode() < 128) digits += c;
    }
    while (digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.isEmpty()) return true;
    if (digits.size() > 19) return false;   // past any 64-bit number
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok);
    if (!ok) return false;
    // Negating the lowest 64-bit value would overflow, so one is added before the negation and
    // again after it: for low -32768 this gives 32767 + 1 = 32768, the largest magnitude allowed.
    if (negative) return low < 0 && magnitude <= quint64(-(low + 1)) + 1;
    return high >= 0 && magnitude <= quint64(high);
}

namespace {
// Closes each refusal by saying that the earlier value is still in the field, so whoever shows
// such a message must have put that value back first.
const QString& refusedTail()
{
    static const QString tail = QStringLiteral("Введене не прийнято, у полі залишилось попереднє значення.");
    return tail;
}

// The field a message names: where a value goes ("У поле"), where one stands ("У полі").
QString fieldPrefix(const QString& caption)
{
    return caption.isEmpty() ? QStringLiteral("Тут ") : QStringLiteral("У поле «") + caption + QStringLiteral("» ");
}
QString fieldAt(const QString& caption)
{
    return caption.isEmpty() ? QStringLiteral("Тут ") : QStringLiteral("У полі «") + caption + QStringLiteral("» ");
}
} // namespace

QString NumberOnlyMessage(const QString& caption)
{
    return fieldPrefix(caption) + QStringLiteral("можна ввести лише число. ") + refusedTail();
}

QString NumberDigitsMessage(const QString& caption, const QString& text)
{
    return fieldPrefix(caption) +
           QStringLiteral("можна ввести число не більше ніж з %1 значущими цифрами: у «%2» їх %3, і число збереглося б "
                          "з іншими цифрами. ")
               .arg(kExactNumberDigits)
               .arg(text)
               .arg(SignificantDigits(text)) +
           refusedTail();
}

QString NumberRangeMessage(const QString& caption, const QString& text, qint64 low, qint64 high)
{
    return fieldPrefix(caption) +
           QStringLiteral("можна ввести ціле число від %1 до %2, а «%3» поза цими межами. ").arg(low).arg(high).arg(text) +
           refusedTail();
}

// Both texts go in through one arg call, so a "%2" inside the typed text is not itself replaced by
// the range.
QString NumberBoundsMessage(const QString& caption, const QString& text, const QString& range)
{
    return fieldAt(caption) +
           QStringLiteral("введене невірне значення «%1». Значення повинно бути у межах %2. ").arg(text, range) +
           refusedTail();
}

QString NotADateMessage(const QString& caption, const QString& text)
{
    return fieldPrefix(caption) +
           QStringLiteral("можна ввести лише дату у вигляді дд.мм.рррр, а «%1» — не дата. ").arg(text) + refusedTail();
}

QString NoSuchDateMessage(const QString& caption, const QString& text)
{
    return fieldAt(caption) + QStringLiteral("введено «%1»: такої дати не існує. ").arg(text) + refusedTail();
}

QString NoSuchTimeMessage(const QString& caption, const QString& text)
{
    return fieldAt(caption) + QStringLiteral("введено «%1»: такого часу не існує. ").arg(text) + refusedTail();
}

// The noun follows the number: 1, 21 and 101 take the singular form, while 11 and 111 take the
// plural like the rest.
QString NoMoreThanCharacters(int limit)
{
    const bool one = limit % 10 == 1 && limit % 100 != 11;
    return QStringLiteral("не більше %1 %2").arg(limit).arg(one ? QStringLiteral("символу") : QStringLiteral("символів"));
}

// length is what the text would have come to with the refused input, not the length of what the
// field holds.
QString TextLengthMessage(const QString& caption, int limit, int length)
{
    return fieldPrefix(caption) +
           QStringLiteral("можна ввести %1, а з введеним у ньому було б %2. ").arg(NoMoreThanCharacters(limit)).arg(length) +
           refusedTail();
}

namespace {
// Name of a dynamic property set on the control while a refusal is queued for it.
const char kPending[] = "vedariiNumberRefusalPending";
} // namespace

// Returns before anything is shown; the queued call needs a running event loop and is dropped if
// the control is destroyed first. message and restore run later, so they must own what they use.
// An empty restore is allowed.
void TellEntryRefused(QWidget* control, const QString& fallbackCaption,
                      std::function<QString(const QString& caption)> message, std::function<void()> restore)
{
    // While one refusal waits, further ones for the same control are dropped along with their
    // restore, so a burst of refused input gives one message, the first.
    if (!control || control->property(kPending).toBool()) return;
    control->setProperty(kPending, true);
    QPointer<QWidget> guard(control);
    // A modal message from inside the edit's change would take the focus while the refused
    // text still stands in the edit: the message waits until the change is undone.
    QMetaObject::invokeMethod(
        control,
        [guard, fallbackCaption, message = std::move(message), restore = std::move(restore)] {
            if (!guard) return;
            // Cleared before the modal message opens, so that input refused from then on can queue
            // a message of its own.
            guard->setProperty(kPending, false);
            // Has to come before the message, whose closing sentence says the earlier value is
            // back.
            if (restore) restore();
            // What the form shows by the control, else the field's own caption, else its hint.
            QString caption = TD1::ControlLabel(guard);
            if (caption.isEmpty()) caption = fallbackCaption;
            if (caption.isEmpty()) caption = TD1::ControlCaption(guard);
            messageDlg(message(caption), MsgKind::Error, mbOK);
        },
        Qt::QueuedConnection);
}

// Passes no restore: the control must have taken the change back itself by the time the queued
// message appears.
void TellTextTooLong(QWidget* control, const QString& fallbackCaption, int limit, int length)
{
    TellEntryRefused(control, fallbackCaption,
                     [limit, length](const QString& caption) { return TextLengthMessage(caption, limit, length); });
}

void TellNumberOnly(QWidget* control, const QString& fallbackCaption, std::function<void()> restore)
{
    TellEntryRefused(control, fallbackCaption, [](const QString& caption) { return NumberOnlyMessage(caption); },
                     std::move(restore));
}

} // namespace core

// What TNumberEdit takes: a number, of digits a double keeps, within its bounds.
class TNumberEditValidator : public QValidator {
public:
    enum Refusal { None, NotANumber, TooManyDigits, OutOfBounds };
    explicit TNumberEditValidator(TNumberEdit& edit) : QValidator(&edit), m_edit(edit) {}
    // The order matters: the later checks skip or misread characters that are not part of a
    // number, so the shape is settled first. Of the bounds, the upper one is compared by value,
    // while a low of zero or more only rules out a minus. A smaller number has to pass because it
    // may be unfinished: with 10 to 50, the "1" of "15" comes first.
    State validate(QString& input, int&) const override
    {
        if (!core::IsNumberText(input, m_edit.m_fraction)) return refuse(NotANumber, input);
        if (core::SignificantDigits(input) > core::kExactNumberDigits) return refuse(TooManyDigits, input);
        if (m_edit.m_bounded) {
            if (m_edit.m_low >= 0 && input.contains(u'-')) return refuse(OutOfBounds, input);
            // Blanks group digits, a comma or a point parts the fraction, whatever the locale.
            QString plain = input;
            plain.remove(u' ').remove(QChar(0x00A0)).replace(u',', u'.');
            bool read = false;
            // Fails for an empty text or a lone sign, which is then accepted as an entry just
            // begun.
            const double value = plain.toDouble(&read);
            if (read && value > m_edit.m_high) return refuse(OutOfBounds, input);
        }
        return Acceptable;
    }

private:
    State refuse(Refusal why, const QString& input) const
    {
        // The inputRejected signal carries no reason, so the reason and the text are left in the
        // edit for its handler.
        m_edit.m_refusal = why;
        m_edit.m_refused = input;
        return Invalid;
    }
    TNumberEdit& m_edit;
};

namespace {
// Counts a piece of the user's own input for the time it is handled.
struct Typing {
    // A counter rather than a flag, so that an inner handler ending does not end the outer one's
    // typing.
    explicit Typing(int& depth) : m_depth(depth) { ++m_depth; }
    ~Typing() { --m_depth; }
    int& m_depth;
};
} // namespace

TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new TNumberEditValidator(*this));
    // Text set by the program becomes the text to go back to; typed text does not, and neither
    // does the restoring itself.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_typing && !m_restoring) m_kept = text;
    });
    connect(this, &QLineEdit::inputRejected, this, [this] {
        // Taken and reset in one step, so this reason cannot be reported again for a later
        // rejection.
        const int why = std::exchange(m_refusal, int(TNumberEditValidator::None));
        if (!m_typing) return;
        // Copied because another validation may overwrite m_refused before the queued message is
        // worded.
        const QString text = m_refused;
        // The whole entry goes, as a field's refused entry gives back the field's value.
        QPointer<TNumberEdit> self(this);
        // With "5" kept and "512" typed, a following "x" brings back "5", not "512".
        const auto restore = [self] {
            if (!self) return;
            self->m_restoring = true;
            self->setText(self->m_kept);
            self->m_restoring = false;
        };
        switch (why) {
        case TNumberEditValidator::TooManyDigits:
            core::TellEntryRefused(
                this, QString(), [text](const QString& caption) { return core::NumberDigitsMessage(caption, text); },
                restore);
            break;
        case TNumberEditValidator::OutOfBounds:
            core::TellEntryRefused(
                this, QString(),
                [text, range = m_range](const QString& caption) { return core::NumberBoundsMessage(caption, text, range); },
                restore);
            break;
        default: core::TellNumberOnly(this, QString(), restore);
        }
    });
}

void TNumberEdit::SetFraction(bool fraction) { m_fraction = fraction; }

// range is the wording shown to the user and is not derived from low and high, so the three must
// be kept in step. Text already in the edit is not checked again here.
void TNumberEdit::SetBounds(double low, double high, const QString& range)
{
    m_bounded = true;
    m_low = low;
    m_high = high;
    m_range = range;
}

// The base class changes the text and reports a rejection inside this call, so the count is above
// zero exactly while the connected handlers need it.
void TNumberEdit::keyPressEvent(QKeyEvent* event)
{
    Typing typing(m_typing);
    QLineEdit::keyPressEvent(event);
}

// Composed text arrives here without a key press and has to count as typing too.
void TNumberEdit::inputMethodEvent(QInputMethodEvent* event)
{
    Typing typing(m_typing);
    QLineEdit::inputMethodEvent(event);
}

void TNumberEdit::dropEvent(QDropEvent* event)
{
    Typing typing(m_typing);
    QLineEdit::dropEvent(event);
}

// Since typing leaves m_kept alone, an entry accepted on one visit becomes the text to go back to
// on the next.
void TNumberEdit::focusInEvent(QFocusEvent* event)
{
    // An entry starts from what the edit shows on coming into it; focus given back by a
    // message or another window returns to the entry in hand.
    if (!m_restoring && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_kept = text();
    QLineEdit::focusInEvent(event);
}

void TNumberEdit::contextMenuEvent(QContextMenuEvent* event)
{
    Typing typing(m_typing);   // a paste from the menu
    QLineEdit::contextMenuEvent(event);
}
