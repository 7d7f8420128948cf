#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
} // namespace

void retypeText(QLineEdit* target, const QString& text)
{
    focus(target);
    target->selectAll();
    for (QChar c : text) pressKey(target, Qt::Key_unknown, Qt::NoModifier, QString(c));
}

void typeText(QWidget* target, const QString& text)
{
    if (!target->hasFocus()) focus(target);
    for (QChar c : text) pressKey(target, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, Qt::NoModifier, QString(c));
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

} // namespace testsupport
