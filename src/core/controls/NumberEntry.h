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

// The message for an entry refused by the field of that caption.
QString NumberOnlyMessage(const QString& caption);

// Tells through the message service that the control takes a number only, naming it by its
// label (else by fallbackCaption). The message comes once the refused key or paste is done
// with, never from inside the edit's own change, and once for refusals that come together;
// restore runs just before it, so the field shows what it keeps.
void TellNumberOnly(QWidget* control, const QString& fallbackCaption = QString(),
                    std::function<void()> restore = {});

} // namespace core

// A line edit of a number that no field holds (an own sum): anything else typed or pasted
// is refused whole with the message, and the edit keeps its text. A text the program puts
// in is not checked.
class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);
    // Whether a fraction may be typed (by default it may).
    void SetFraction(bool fraction);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_typing = 0;   // inside the user's own input
    bool m_fraction = true;
};
