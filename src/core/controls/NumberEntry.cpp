#include "core/controls/NumberEntry.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"

#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QValidator>
#include <QVariant>

namespace core {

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

QString NumberOnlyMessage(const QString& caption)
{
    const QString rest = QStringLiteral("можна ввести лише число. Введене не прийнято, у полі залишилось попереднє значення.");
    if (caption.isEmpty()) return QStringLiteral("Тут ") + rest;
    return QStringLiteral("У поле «") + caption + QStringLiteral("» ") + rest;
}

namespace {
const char kPending[] = "vedariiNumberRefusalPending";
} // namespace

void TellNumberOnly(QWidget* control, const QString& fallbackCaption, std::function<void()> restore)
{
    if (!control || control->property(kPending).toBool()) return;
    control->setProperty(kPending, true);
    QPointer<QWidget> guard(control);
    // A modal message from inside the edit's change would take the focus while the refused
    // text still stands in the edit: the message waits until the change is undone.
    QMetaObject::invokeMethod(
        control,
        [guard, fallbackCaption, restore = std::move(restore)] {
            if (!guard) return;
            guard->setProperty(kPending, false);
            if (restore) restore();
            QString caption = TD1::ControlCaption(guard);
            if (caption.isEmpty()) caption = fallbackCaption;
            messageDlg(NumberOnlyMessage(caption), MsgKind::Error, mbOK);
        },
        Qt::QueuedConnection);
}

} // namespace core

namespace {
class NumberTextValidator : public QValidator {
public:
    NumberTextValidator(QObject* parent, const bool& fraction) : QValidator(parent), m_fraction(fraction) {}
    State validate(QString& input, int&) const override
    {
        return core::IsNumberText(input, m_fraction) ? Acceptable : Invalid;
    }

private:
    const bool& m_fraction;
};

// Counts a piece of the user's own input for the time it is handled.
struct Typing {
    explicit Typing(int& depth) : m_depth(depth) { ++m_depth; }
    ~Typing() { --m_depth; }
    int& m_depth;
};
} // namespace

TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new NumberTextValidator(this, m_fraction));
    connect(this, &QLineEdit::inputRejected, this, [this] {
        if (m_typing) core::TellNumberOnly(this);
    });
}

void TNumberEdit::SetFraction(bool fraction) { m_fraction = fraction; }

void TNumberEdit::keyPressEvent(QKeyEvent* event)
{
    Typing typing(m_typing);
    QLineEdit::keyPressEvent(event);
}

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

void TNumberEdit::contextMenuEvent(QContextMenuEvent* event)
{
    Typing typing(m_typing);   // a paste from the menu
    QLineEdit::contextMenuEvent(event);
}
