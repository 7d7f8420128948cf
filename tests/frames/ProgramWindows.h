#pragma once
// The program as its user sees it on a display where a window manager draws the frames
// (run-under-wm.sh): the windows registered as the program registers them, its main window
// maximized with the menu beside the lists, a session ready for documents. Lists are opened
// by Enter on their menu row and worked by their keys, as the window system delivers keys:
// to the window, which hands them to the widget with its focus, each stamped with the time
// of the window system's clock.
#include "PurchaseFixture.h"

#include <QEvent>
#include <QKeySequence>
#include <QRect>
#include <QStringList>

class QAction;
class QDialog;
class QMdiSubWindow;
class QWidget;
class QWindow;

namespace testsupport {

// The frame the window manager put around the window, asked of the X server; invalid when
// it cannot be asked.
QRect FrameOnScreen(const QWidget& window);
// Lets the window manager and then the program take in all that the window system has told
// them so far, the program do what it does in turn and that go out: a round of the window
// system, over once the window manager has answered a request of the test's own and the
// program has read a mark the test then put on the window. False when a round does not end
// within a few seconds.
bool CatchUpWithWindowSystem(QWidget& window);
// Lets the window system go round until a round leaves the window's frame where it was, the
// window framed by the window manager and standing where the program put it (ten rounds at
// most); the frame then.
QRect SettledFrame(QWidget& window);

class ProgramWindowsTest : public PurchaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The keys of the menu's rows, in the menu's order.
    QStringList menuKeys() const;
    // Enter on the key's menu row: the list window it opened or brought forward, null when
    // the key opened none.
    QMdiSubWindow* openFromMenu(const QString& key);
    // The key pressed in the main window and let go, delivered where its focus is.
    void pressInMain(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The key pressed in window and let go, its modifiers pressed before it and let go after
    // it; each event a moment after the one before, as a hand presses keys.
    void pressIn(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // One key event to window at the time given: a press or a release, a repeat marked as
    // one or not. A held key's repeat is a release and a press of one time; a hand never
    // lets a key go and presses it again within one millisecond.
    void keyTo(QWindow* window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, ulong time,
               bool markedRepeat = false);
    // The time of the last key event delivered, in milliseconds of the window system's clock.
    ulong keyTime = 1'000'000;
    // Ctrl+F4 on the list; false when it stayed open.
    bool closeByCtrlF4(QMdiSubWindow* list);
    // The enabled action of the window (or of a widget inside it) that the keys reach.
    static QAction* actionOfKeys(QWidget* window, const QKeySequence& keys);

    // Every modal window shown from now on is looked at (lookAt) once its frame stands,
    // then closed by Esc, as the user closes it; one that Esc does not close goes to
    // notClosedByEsc and is closed.
    void closeEveryDialogByEsc();
    virtual void lookAt(QDialog& dialog, const QString& name);

    QString way;                  // how the window was reached, for the messages
    QStringList opened;           // the object names of the modal windows shown, in turn
    QStringList outside;          // the windows whose frame was not wholly in the work area
    QStringList notClosedByEsc;
    // The windows that changed their size once on the screen, before Esc.
    QStringList resizedOnScreen;
};

} // namespace testsupport
