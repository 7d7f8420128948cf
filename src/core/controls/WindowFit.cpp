#include "core/controls/WindowFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace {

const char kWindowFitPlaced[] = "vedariiWindowPlaced";
// Where the frame of a window was put, and its inside with it.
const char kWindowFitFrameAt[] = "vedariiWindowFrameAt";
const char kWindowFitClientAt[] = "vedariiWindowClientAt";
// A window shown whose frame the window system has not told yet.
const char kWindowFitAwaiting[] = "vedariiWindowAwaitingFrame";

// The frame of the last window of a usual state the window system framed: what the next
// window will get, before its own is known.
QMargins& windowFitKnownFrame()
{
    static QMargins frame;
    return frame;
}
const QString kWindowFitScrollName = QStringLiteral("WindowContentScroll");

// The content of a window that needs more room than the screen has. Its preferred size is
// the whole content, so a window with room enough shows it all; its minimum is small, so
// the window can be made as small as the user likes and the content scrolls.
class WindowFitScrollArea : public QScrollArea {
public:
    explicit WindowFitScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(kWindowFitScrollName);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        if (!widget()) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
    }

    QSize minimumSizeHint() const override
    {
        const int line = fontMetrics().height();
        return QSize(8 * line, 4 * line);
    }
};

// The frame the window system measures around a window now.
QMargins windowFitMeasuredFrame(const QWidget* w)
{
    if (!w || !w->isWindow() || !w->testAttribute(Qt::WA_WState_Created)) return {};
    const QWindow* handle = w->windowHandle();
    if (!handle) return {};
    // Measured around the size the window system last reported of the window: it counts
    // only once the window has taken that report too, frame and window of one size.
    if (handle->geometry().size() != w->size()) return {};
    const QMargins margins = handle->frameMargins();
    // While the window system is still framing the window, the frame's size may be known
    // before its place (all of it on the right and at the bottom), or neither: no frame yet.
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) return {};
    if ((margins.left() == 0 && margins.right() > 0) || (margins.top() == 0 && margins.bottom() > 0)) return {};
    return margins;
}

// The frame around a window as far as it is known: none while the window is still being
// framed (its measure may be of an earlier size of it).
QMargins windowFitOwnMargins(const QWidget* w)
{
    if (!w || w->property(kWindowFitAwaiting).toBool()) return {};
    return windowFitMeasuredFrame(w);
}

bool windowFitHasButtons(const QLayout* row)
{
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QDialogButtonBox*>(w)) return true;
    }
    return false;
}

// The row of buttons at the bottom of a window: a button box, or a row of controls with a
// push button among them.
bool windowFitIsButtonRow(QLayoutItem* item)
{
    if (qobject_cast<QDialogButtonBox*>(item->widget())) return true;
    auto* row = qobject_cast<QBoxLayout*>(item->layout());
    return row && (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft) &&
           windowFitHasButtons(row);
}

// The widgets of a layout item that are the window's own children (those a layout moved
// to another widget takes with it), with whether each was hidden on purpose.
void windowFitCollectChildren(QLayoutItem* item, QWidget* window, QList<QPair<QPointer<QWidget>, bool>>& out)
{
    if (QWidget* w = item->widget()) {
        if (w->parentWidget() == window)
            out.append({w, w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)});
    } else if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) windowFitCollectChildren(layout->itemAt(i), window, out);
    }
}

QSize windowFitNeed(const QWidget* window)
{
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

// The height a window's column of rows takes at a width when one of them holds a line that
// wraps: that row gets the height it asks at the width (as the column lays it out), every
// other row at least its minimum. A window kept at its minimum height presses the other rows
// below theirs to make room for the wrapped row, and cuts their lower parts. 0 for a window
// whose rows do not depend on its width.
int windowFitHeightForWidth(const QWidget* window, int width)
{
    const auto* column = qobject_cast<const QBoxLayout*>(window->layout());
    if (!column || !column->hasHeightForWidth()) return 0;
    if (column->direction() != QBoxLayout::TopToBottom && column->direction() != QBoxLayout::BottomToTop) return 0;
    const QMargins margins = column->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = margins.top() + margins.bottom();
    int rows = 0;
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        if (item->isEmpty()) continue;
        height += item->hasHeightForWidth()
                      ? item->heightForWidth(qBound(item->minimumSize().width(), inner, item->maximumSize().width()))
                      : item->minimumSize().height();
        ++rows;
    }
    return height + qMax(0, rows - 1) * qMax(0, column->spacing());
}

QWidget* windowFitOwner(const QWidget* window)
{
    if (QWidget* parent = window->parentWidget()) return parent->window();
    QWidget* active = QApplication::activeWindow();
    return active && active != window && active->isVisible() ? active : nullptr;
}

bool windowFitApplies(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        break;
    case Qt::Tool:
        // A drop-down made of a frameless tool window places itself under its box.
        if (w->windowFlags() & Qt::FramelessWindowHint) return false;
        break;
    default:
        return false; // popups, tool tips, the splash, the desktop
    }
    if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
    // The main window opens maximized over the whole screen.
    return !qobject_cast<const QMainWindow*>(w);
}

// Fits each window as it is shown, after the window's own show handling (which may still
// change its size or place it), before it appears on the screen.
class WindowFitFilter : public QObject {
public:
    WindowFitFilter()
    {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &WindowFitFilter::refitAwaiting);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window system tells the frame once the window is on the screen: a window
        // placed with a frame guessed wrong (none known yet, or that of a maximized window,
        // which has no borders) is placed again inside the screen with its own. Looked at
        // once the window has taken the report, its place and size then the window system's.
        if (!m_awaiting.isEmpty() && watched->isWindowType() &&
            (event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            for (const Awaiting& a : std::as_const(m_awaiting))
                if (a.window && a.window->windowHandle() == watched) {
                    QTimer::singleShot(0, this, &WindowFitFilter::refitAwaiting);
                    break;
                }
            return false;
        }
        // The place and size the program gives a window while it waits for its frame are
        // what the window system's reports are to agree with (its own moving and resizing
        // comes spontaneous).
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !event->spontaneous() &&
            !m_awaiting.isEmpty() && watched->isWidgetType()) {
            for (Awaiting& a : m_awaiting)
                if (a.window == static_cast<QWidget*>(watched)) a.asked = a.window->geometry();
            return false;
        }
        // A window shown by the program; a window system's own showing (a minimized window
        // restored) passes as it comes.
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (m_delivering.contains(window) || !windowFitApplies(window)) return false;
        m_delivering.insert(window);
        QPointer<QWidget> alive(window);
        QCoreApplication::sendEvent(window, event);
        m_delivering.remove(window);
        if (alive && alive->isVisible() && windowFitApplies(alive)) {
            stopAwaiting(alive);
            core::FitWindowToScreen(alive);
            if (windowFitMeasuredFrame(alive).isNull()) awaitFrame(alive);
        }
        return true;
    }

private:
    // A window shown before its frame was known, until it is.
    struct Awaiting {
        QPointer<QWidget> window;
        QRect asked;               // where the program put it, and at what size
        QElapsedTimer shown;
    };

    void awaitFrame(QWidget* window)
    {
        stopAwaiting(window);
        Awaiting a{window, window->geometry(), {}};
        a.shown.start();
        m_awaiting.append(a);
        window->setProperty(kWindowFitAwaiting, true);
        m_poll.start();
    }

    void stopAwaiting(QWidget* window)
    {
        m_awaiting.removeIf([window](const Awaiting& a) { return !a.window || a.window == window; });
        if (window) window->setProperty(kWindowFitAwaiting, QVariant());
        if (m_awaiting.isEmpty()) m_poll.stop();
    }

    void refitAwaiting()
    {
        const QList<Awaiting> awaiting = m_awaiting;
        for (const Awaiting& a : awaiting)
            if (a.window) refitWithOwnFrame(a);
        stopAwaiting(nullptr);
    }

    void refitWithOwnFrame(const Awaiting& a)
    {
        QWidget* window = a.window;
        if (!window->isVisible() || !windowFitApplies(window) || a.shown.hasExpired(kGiveUpMs)) {
            // Hidden, maximized, or not framed where it was put for long: left as it is.
            stopAwaiting(window);
            return;
        }
        const QMargins frame = windowFitMeasuredFrame(window);
        if (frame.isNull()) return; // not framed yet
        // The window system reports a window's earlier places and sizes too, some only after
        // the window manager framed it at its new ones (where and how big it was made, say):
        // a frame measured then is as big as the difference. A window reported elsewhere
        // than the program put it waits for the report of where it is; one the window manager
        // or the user put elsewhere is theirs.
        if (window->geometry() != a.asked) return;
        stopAwaiting(window);
        if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) windowFitKnownFrame() = frame;
        const QWidget* owner = windowFitOwner(window);
        QScreen* screen = owner ? owner->screen() : window->screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        if (area.contains(window->geometry().marginsAdded(frame))) return;
        core::FitWindowIntoArea(window, area, frame);
    }

    static constexpr int kGiveUpMs = 2000;

    QSet<QObject*> m_delivering;
    QList<Awaiting> m_awaiting;
    QTimer m_poll;
};

} // namespace

namespace core {

QMargins WindowFrameMargins(const QWidget* window)
{
    QList<const QWidget*> candidates{window};
    if (window) candidates << windowFitOwner(window);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) candidates << w;
    // A maximized or full-screen window has no borders: a frame like it only where no
    // window of a usual state tells a better one.
    QMargins maximized;
    for (const QWidget* w : candidates) {
        if (!w || (w != window && (w->windowFlags() & Qt::FramelessWindowHint))) continue;
        const QMargins margins = windowFitOwnMargins(w);
        if (margins.isNull()) continue;
        if (w != window && (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            if (maximized.isNull()) maximized = margins;
            continue;
        }
        return margins;
    }
    return windowFitKnownFrame().isNull() ? maximized : windowFitKnownFrame();
}

int WindowTitleWidth(const QWidget* window)
{
    if (!window || window->windowTitle().isEmpty()) return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    // The icon and three buttons, each about a title bar high, and the bar's margins.
    const int bar = qMax(18, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    const QMargins frame = WindowFrameMargins(window);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 5 * bar + frame.left() + frame.right();
}

void FitWindowToTitle(QWidget* window)
{
    int need = WindowTitleWidth(window);
    if (need <= window->width()) return;
    if (const QScreen* screen = window->screen()) need = qMin(need, screen->availableGeometry().width());
    if (need > window->width()) window->resize(need, window->height());
}

QWidget* WindowContentScroll(const QWidget* window)
{
    return window ? window->findChild<QScrollArea*>(kWindowFitScrollName, Qt::FindDirectChildrenOnly) : nullptr;
}

bool ScrollWindowContent(QWidget* window)
{
    if (!window) return false;
    if (WindowContentScroll(window)) return true;
    auto* top = qobject_cast<QBoxLayout*>(window->layout());
    if (!top || top->direction() != QBoxLayout::TopToBottom || top->count() < 2) return false;
    if (!windowFitIsButtonRow(top->itemAt(top->count() - 1))) return false;

    QPointer<QWidget> focus = window->focusWidget();
    QList<QPair<QPointer<QWidget>, bool>> moved;
    for (int i = 0; i < top->count() - 1; ++i) windowFitCollectChildren(top->itemAt(i), window, moved);

    // The content gets its new parent inside the window from the start: its controls never
    // leave the window, so its focus and tab order stay as they were.
    auto* scroll = new WindowFitScrollArea(window);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("WindowContent"));
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(top->spacing());
    while (top->count() > 1) {
        const int stretch = top->stretch(0);
        QLayoutItem* item = top->takeAt(0);
        if (QWidget* w = item->widget()) {
            const Qt::Alignment alignment = item->alignment();
            delete item;
            column->addWidget(w, stretch, alignment);
        } else if (QLayout* layout = item->layout()) {
            column->addLayout(layout, stretch);
        } else {
            column->addItem(item);
            column->setStretch(column->count() - 1, stretch);
        }
    }
    top->insertWidget(0, scroll, 1);
    // A widget given another parent hides; each comes back as it was.
    for (const auto& [w, hidden] : moved)
        if (w) w->setVisible(!hidden);
    content->show();
    scroll->show();
    if (focus && window->isAncestorOf(focus)) focus->setFocus();
    // The window's minimum is its layout's: the new one holds from now, not at the next paint.
    top->activate();
    return true;
}

void FitWindowIntoArea(QWidget* window, const QRect& area, const QMargins& frame)
{
    if (!window || !area.isValid()) return;
    // Controls shown with the window ask for their room in layout requests still waiting in
    // the queue, a nested panel's first, then its owner's: answered now, round after round,
    // so that the window appears at its final size. Grown once on the screen, before the
    // window system has said where the window manager put it, it would be sent back to the
    // place the window system said last: the corner where it was made, or where the dialog
    // first stood.
    for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = (area.size() - frameExtra).expandedTo(QSize(1, 1));
    QSize need = windowFitNeed(window);
    need.setHeight(qMax(need.height(), windowFitHeightForWidth(
                                           window, qMin(window->size().expandedTo(need).width(), room.width()))));
    // The size its controls ask for, before any of them scrolls.
    const QSize natural = window->size().expandedTo(need);
    if (need.width() > room.width() || need.height() > room.height()) ScrollWindowContent(window);
    const QSize size = natural.boundedTo(room).expandedTo(windowFitNeed(window).boundedTo(room));
    if (size != window->size()) window->resize(size);

    const QSize frameSize = window->size() + frameExtra;
    QPoint at;
    const bool placed = window->property(kWindowFitPlaced).toBool();
    const QMargins own = windowFitOwnMargins(window);
    if (placed && window->geometry().topLeft() == window->property(kWindowFitClientAt).toPoint()) {
        // Where it was put here, not moved since: its frame goes where it was meant to go,
        // whatever frame was guessed then.
        at = window->property(kWindowFitFrameAt).toPoint();
    } else if ((placed || window->testAttribute(Qt::WA_Moved)) && !own.isNull()) {
        at = window->geometry().topLeft() - QPoint(own.left(), own.top()); // framed, where the user or code put it
    } else if (placed || window->testAttribute(Qt::WA_Moved)) {
        // Moved by code before it was framed: a window's position is that of its frame.
        at = window->pos();
    } else {
        const QWidget* owner = windowFitOwner(window);
        const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
        at = over.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2) + QPoint(1, 1);
    }
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - frameSize.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - frameSize.height())));
    // The frame is not known before the window appears: the window itself goes inside it.
    window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), window->size()));
    window->setProperty(kWindowFitFrameAt, at);
    window->setProperty(kWindowFitClientAt, window->geometry().topLeft());
    window->setProperty(kWindowFitPlaced, true);
}

void FitWindowToScreen(QWidget* window)
{
    if (!window) return;
    const QWidget* owner = windowFitOwner(window);
    QScreen* screen = owner ? owner->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    FitWindowIntoArea(window, screen->availableGeometry(), WindowFrameMargins(window));
}

WindowFitter::WindowFitter() : m_filter(new WindowFitFilter)
{
    if (qApp) qApp->installEventFilter(m_filter);
}

WindowFitter::~WindowFitter()
{
    if (qApp) qApp->removeEventFilter(m_filter);
    delete m_filter;
}

} // namespace core
