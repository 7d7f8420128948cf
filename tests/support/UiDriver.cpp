#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace testsupport {

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void rollWheel(QWidget* target, int notches)
{
    const QPoint middle = target->rect().center();
    QWheelEvent turn(QPointF(middle), QPointF(target->mapToGlobal(middle)), QPoint(), QPoint(0, 120 * notches),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only a turn from the window system travels up to the parents; sendEvent would mark
    // it as the program's own.
    QSpontaneKeyEvent::setSpontaneous(&turn);
    qApp->notify(target, &turn);
}

namespace {
void focus(QWidget* target)
{
    target->setFocus();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(target, &focusIn);
}

// The characters of a text as keys bring them: a character beyond the Basic Multilingual
// Plane (an emoji) comes in one key, both halves of its pair together.
QStringList keyTexts(const QString& text)
{
    QStringList keys;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        keys << text.mid(i, pair ? 2 : 1);
        if (pair) ++i;
    }
    return keys;
}
} // namespace

void retypeText(QLineEdit* target, const QString& text)
{
    focus(target);
    target->selectAll();
    for (const QString& c : keyTexts(text)) pressKey(target, Qt::Key_unknown, Qt::NoModifier, c);
}

void typeText(QWidget* target, const QString& text)
{
    if (!target->hasFocus()) focus(target);
    for (const QString& c : keyTexts(text))
        pressKey(target, c.size() == 1 && c[0].isDigit() ? Qt::Key_0 + c[0].digitValue() : Qt::Key_unknown,
                 Qt::NoModifier, c);
}

QAction* findAction(QWidget* window, const QString& name)
{
    auto* action = window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << "no action " << name.toStdString();
    return action;
}

QLineEdit* focusFirstField(QWidget* window, QWidget* within)
{
    window->show();
    QApplication::setActiveWindow(window);
    for (QLineEdit* e : (within ? within : window)->findChildren<QLineEdit*>()) {
        if (!e->isVisible() || !e->isEnabled()) continue;
        e->setFocus();
        QApplication::processEvents();
        return e->hasFocus() ? e : nullptr;
    }
    return nullptr;
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds atMost)
{
    // The bound is an event too: the wait below ends at it at the latest. What the program
    // changes without an event of its own to wake the wait (a state read by a timer of a
    // window under a modal dialog) is looked at again at each tick.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(atMost);
    QTimer tick;
    tick.start(50);
    while (!done() && bound.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace testsupport
