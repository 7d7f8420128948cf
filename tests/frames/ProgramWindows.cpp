#include "ProgramWindows.h"
#include "Registrations.h"
#include "X11Frame.h"

#include "core/controls/PropertiesForm.h"
#include "core/session/ListMenuForm.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <xcb/xcb.h>

namespace testsupport {

QRect FrameOnScreen(const QWidget& window)
{
    ScreenRect r;
    if (!FrameOfWindow(window.winId(), r)) return {};
    return QRect(r.x, r.y, r.width, r.height);
}

namespace {

// Whether the program has read the change of the test's mark on a window.
class MarkRead : public QAbstractNativeEventFilter {
public:
    explicit MarkRead(unsigned long window) : m_window(window) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MarkRead() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    MarkRead(const MarkRead&) = delete;
    MarkRead& operator=(const MarkRead&) = delete;

    unsigned long atom = 0;
    bool read = false;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (atom && change->window == m_window && change->atom == atom) read = true;
        return false;
    }

private:
    unsigned long m_window;
};

} // namespace

bool CatchUpWithWindowSystem(QWidget& window)
{
    // What the program has asked of the window system goes out first.
    QApplication::processEvents();
    if (!WindowManagerCaughtUp()) return false;
    // Installed before the mark is put, and so read before anything that holds back the
    // window's reports.
    MarkRead mark(window.winId());
    mark.atom = MarkWindow(window.winId());
    if (!mark.atom || !QTest::qWaitFor([&mark] { return mark.read; }, 5000)) return false;
    // What the program made of the reports before the mark, and what it did in turn.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    return true;
}

QRect SettledFrame(QWidget& window)
{
    QRect last;
    for (int round = 0; round < 10 && window.isVisible(); ++round) {
        if (!CatchUpWithWindowSystem(window)) break;
        const QRect frame = FrameOnScreen(window);
        // A move or resize the program made after the mark is on its way still.
        ScreenRect place;
        const bool placed = PlaceOfWindow(window.winId(), place) &&
                            QRect(place.x, place.y, place.width, place.height) == window.geometry();
        const bool still = frame == last && placed && FramedByWindowManager(window.winId());
        last = frame;
        if (still) break;
    }
    return last;
}

void ProgramWindowsTest::SetUp()
{
    PurchaseTest::SetUp();
    RegisterSubsystems();
    // A question on the way (keep the changes?) is answered "Ні".
    messages->answer(core::mrNo);
    main->ShowAtStart();
    SettledFrame(*main);
    QApplication::setActiveWindow(main.get());
    td1->OpenLookupQueries();
    td1->SetCurrentPeriod(1);
    td1->SetCurrentMyFirm(101);
    td1->SetCurrentUser(7);
    td1->CreateMenuForm();
    QApplication::processEvents();
}

void ProgramWindowsTest::TearDown()
{
    core::setModalRunner({});
    if (main) main->CloseMdiChildren();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PurchaseTest::TearDown();
}

QStringList ProgramWindowsTest::menuKeys() const
{
    QStringList keys;
    const QTreeWidget* tree = td1->MenuForm()->MenuTree()->VST();
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int r = 0; r < group->childCount(); ++r)
            if (!group->child(r)->text(1).isEmpty()) keys << group->child(r)->text(1);
    }
    return keys;
}

QMdiSubWindow* ProgramWindowsTest::openFromMenu(const QString& key)
{
    TListMenuForm* menu = td1->MenuForm();
    QApplication::setActiveWindow(main.get());
    main->MdiArea()->setActiveSubWindow(main->MenuFormWindow());
    menu->SelectKey(key);
    menu->MenuTree()->VST()->setFocus(Qt::MouseFocusReason);
    pressInMain(Qt::Key_Return);
    QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
    return sub && sub != main->MenuFormWindow() && sub->widget() ? sub : nullptr;
}

void ProgramWindowsTest::pressInMain(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QApplication::activeWindow() != main.get()) QApplication::setActiveWindow(main.get());
    pressIn(main->windowHandle(), key, modifiers);
}

void ProgramWindowsTest::pressIn(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The modifiers' own keys as the window system sends them: each carries the modifiers
    // down before it.
    const std::pair<Qt::Key, Qt::KeyboardModifier> modifierKeys[] = {{Qt::Key_Shift, Qt::ShiftModifier},
                                                                     {Qt::Key_Control, Qt::ControlModifier},
                                                                     {Qt::Key_Alt, Qt::AltModifier},
                                                                     {Qt::Key_Meta, Qt::MetaModifier}};
    // A hand's keys come some tens of milliseconds apart.
    const ulong step = 40;
    Qt::KeyboardModifiers down;
    for (const auto& [modifierKey, modifier] : modifierKeys)
        if (modifiers & modifier) {
            keyTo(window, QEvent::KeyPress, modifierKey, down, keyTime + step);
            down |= modifier;
        }
    QPointer<QWindow> alive(window);
    keyTo(window, QEvent::KeyPress, key, modifiers, keyTime + step);
    if (!alive) return;
    keyTo(window, QEvent::KeyRelease, key, modifiers, keyTime + step);
    for (auto it = std::rbegin(modifierKeys); it != std::rend(modifierKeys) && alive; ++it)
        if (modifiers & it->second) {
            keyTo(window, QEvent::KeyRelease, it->first, down, keyTime + step);
            down &= ~it->second;
        }
}

void ProgramWindowsTest::keyTo(QWindow* window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
                               ulong time, bool markedRepeat)
{
    keyTime = time;
    const char ascii = QTest::keyToAscii(key);
    QKeyEvent event(type, key, modifiers, ascii ? QString(QChar::fromLatin1(ascii)) : QString(), markedRepeat);
    event.setTimestamp(time);
    // The window hands it to the widget with its focus; a press passes the shortcuts first.
    QCoreApplication::sendEvent(window, &event);
    QApplication::processEvents();
}

bool ProgramWindowsTest::closeByCtrlF4(QMdiSubWindow* list)
{
    QPointer<QMdiSubWindow> frame(list);
    if (!frame) return true;
    main->MdiArea()->setActiveSubWindow(frame);
    pressInMain(Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!frame || !main->MdiArea()->subWindowList().contains(frame.data())) return true;
    delete frame.data();
    return false;
}

QAction* ProgramWindowsTest::actionOfKeys(QWidget* window, const QKeySequence& keys)
{
    QList<QAction*> actions = window->actions();
    for (QWidget* child : window->findChildren<QWidget*>()) actions += child->actions();
    actions += window->findChildren<QAction*>();
    for (QAction* a : actions)
        if (a->shortcuts().contains(keys) && a->isEnabled() && a->isVisible()) return a;
    return nullptr;
}

namespace {

// Whether the program changes a window's size once the window system shows it: the window
// manager may still be placing it then, and it is moved to where the window system last
// said it was, not where it was put.
class SizeOnScreenWatch : public QObject {
public:
    explicit SizeOnScreenWatch(QWidget& window) : m_window(window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window) return false;
        if (event->type() == QEvent::Show && m_window.windowHandle()) {
            // Sent before the window system shows the window: its size until then is its own.
            m_shown = QSize();
            disconnect(m_visible);
            m_visible = connect(m_window.windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
                if (visible && !m_shown.isValid()) m_shown = m_window.size();
            });
        } else if (event->type() == QEvent::Resize && !event->spontaneous() && m_shown.isValid() &&
                   m_window.size() != m_shown && !m_grown.isValid()) {
            // Resized by the program (the window system telling of a size it had is no change).
            m_grown = m_window.size();
        }
        return false;
    }
    // The size shown and the one it took afterwards; the second is invalid when it kept it.
    QSize shown() const { return m_shown; }
    QSize grown() const { return m_grown; }

private:
    QWidget& m_window;
    QMetaObject::Connection m_visible;
    QSize m_shown, m_grown;
};

} // namespace

void ProgramWindowsTest::closeEveryDialogByEsc()
{
    core::setModalRunner([this](QDialog& dialog) -> int {
        const QString name = way + QStringLiteral(": ") + dialog.objectName();
        auto sizeWatch = std::make_unique<SizeOnScreenWatch>(dialog);
        QTimer::singleShot(0, &dialog, [this, &dialog, name, watch = sizeWatch.get()] {
            opened << dialog.objectName();
            SettledFrame(dialog);
            lookAt(dialog, name);
            if (watch->grown().isValid())
                resizedOnScreen << QStringLiteral("%1: shown %2x%3, then %4x%5")
                                       .arg(name)
                                       .arg(watch->shown().width())
                                       .arg(watch->shown().height())
                                       .arg(watch->grown().width())
                                       .arg(watch->grown().height());
            pressIn(dialog.windowHandle(), Qt::Key_Escape);
        });
        // Esc that does not close the window leaves it to the guard.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [this, &dialog, name] {
            if (!dialog.isVisible()) return;
            notClosedByEsc << name;
            dialog.reject();
        });
        guard.start(20000);
        return dialog.exec();
    });
}

void ProgramWindowsTest::lookAt(QDialog& dialog, const QString& name)
{
    const QRect frame = FrameOnScreen(dialog);
    const QRect area = dialog.screen()->availableGeometry();
    if (!area.contains(frame))
        outside << QStringLiteral("%1: frame %2,%3 %4x%5 outside %6,%7 %8x%9")
                       .arg(name)
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(area.x())
                       .arg(area.y())
                       .arg(area.width())
                       .arg(area.height());
}

} // namespace testsupport
