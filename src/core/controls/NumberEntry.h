#pragma once
// Typed numbers: what counts as a number while it is being typed, and how a field that
// takes only a number refuses anything else: whole, told by a message that names the field,
// the field keeping the value it had, so that nothing is computed from what was refused.
#include <QLineEdit>
#include <QString>
#include <functional>

namespace core {

// A sign, digits (blanks may group them) and, with fraction, one decimal sign (comma or
// point). The empty text and a text still being typed ("-", ",") count.
bool IsNumberText(const QString& text, bool fraction);
// Reads a typed number: as the locale writes it, or digits grouped by blanks with a comma
// or a point; false when the text is none.
bool ReadTypedNumber(const QString& text, double& value);

// The most significant digits a number kept as a double holds exactly: any decimal of at
// most this many reads back with the same digits; one of more may come back with others.
inline constexpr int kExactNumberDigits = 15;
// The significant digits of a typed number: from its first digit other than 0 to its
// units, or to the last digit other than 0 of its fraction when that lies further.
int SignificantDigits(const QString& text);
// Whether a whole number typed so far lies within [low, high]; a text with no digits yet
// ("", "-") does. Digits added to a number outside never bring it back.
bool WholeNumberWithin(const QString& text, qint64 low, qint64 high);

// The messages for an entry refused by the field of that caption: anything but a number; a
// number of more digits than the field keeps; a whole number past the field's range; a
// number outside the bounds the field's values keep (range as the user reads it, "0-100").
QString NumberOnlyMessage(const QString& caption);
QString NumberDigitsMessage(const QString& caption, const QString& text);
QString NumberRangeMessage(const QString& caption, const QString& text, qint64 low, qint64 high);
QString NumberBoundsMessage(const QString& caption, const QString& text, const QString& range);
// The same for a date field: a text that is no date, a date or a time that does not exist.
QString NotADateMessage(const QString& caption, const QString& text);
QString NoSuchDateMessage(const QString& caption, const QString& text);
QString NoSuchTimeMessage(const QString& caption, const QString& text);
// The same for a text field: the entry would make its text length characters long, past
// the limit its column holds.
QString TextLengthMessage(const QString& caption, int limit, int length);

// "не більше 250 символів": how many characters a field holds, as messages say it.
QString NoMoreThanCharacters(int limit);

// Tells through the message service that the control takes a number only, naming it by its
// label (else by fallbackCaption, else by its tool tip). The message comes once the refused
// key or paste is done with, never from inside the edit's own change, and once for refusals
// that come together; restore runs just before it, so the field shows what it keeps.
void TellNumberOnly(QWidget* control, const QString& fallbackCaption = QString(),
                    std::function<void()> restore = {});
// The same for any refusal: message makes the text from the caption the control goes by.
void TellEntryRefused(QWidget* control, const QString& fallbackCaption,
                      std::function<QString(const QString& caption)> message, std::function<void()> restore = {});
// Tells that a change (typed, pasted or dropped) was refused whole because the text would be
// length characters long and the field holds limit.
void TellTextTooLong(QWidget* control, const QString& fallbackCaption, int limit, int length);

} // namespace core

// A line edit of a number that no field holds (an own sum, a setting): anything else typed
// or pasted, a number of more digits than a double keeps, or one past the bounds set, is
// refused whole with the message, and the edit goes back to the text it had before the
// entry (the keystrokes accepted on the way, "15" of "150", are no value the user meant).
// A text the program puts in is not checked.
class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);
    // Whether a fraction may be typed (by default it may).
    void SetFraction(bool fraction);
    // The values the edit keeps: a sign is refused as typed when low is not below 0, a
    // number above high as soon as it is typed (one below low may still grow: its check is
    // the caller's, on leaving or saving). range is the bounds as the message names them.
    void SetBounds(double low, double high, const QString& range);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int m_typing = 0;   // inside the user's own input
    bool m_fraction = true;
    bool m_bounded = false;
    double m_low = 0;
    double m_high = 0;
    QString m_range;
    // Why the last text was refused, and what it was.
    int m_refusal = 0;
    QString m_refused;
    // The text before the user's entry began (on coming into the edit, or as the program
    // last put it): what a refused entry leaves in the edit.
    QString m_kept;
    bool m_restoring = false;
    friend class TNumberEditValidator;
};
