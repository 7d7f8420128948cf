// A key held down on a row that opens a window: the repeats the window system makes of it
// do not reach the window it opened; a press after the key was let go does, however soon
// it follows. The keys go to the window as the window system delivers them (to its window,
// which hands them to the widget with the focus), each with its time.
#include "core/controls/KeyHold.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The keys that reach it, as "Return 1150", a repeat marked as one with " repeat".
class OpenedWindow : public QWidget {
public:
    OpenedWindow() { setFocusPolicy(Qt::StrongFocus); }
    QStringList reached;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        reached << QStringLiteral("%1 %2%3")
                       .arg(event->key() == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("Down"))
                       .arg(event->timestamp())
                       .arg(event->isAutoRepeat() ? QStringLiteral(" repeat") : QString());
    }
};

// A row that Enter opens: it opens the window beside it and hands it the focus.
class OpeningRow : public QWidget {
public:
    explicit OpeningRow(QWidget& opens) : m_opens(opens) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Return) return QWidget::keyPressEvent(event);
        core::SwallowRepeatsOf(*event);
        m_opens.show();
        m_opens.setFocus();
    }

private:
    QWidget& m_opens;
};

struct Key {
    QEvent::Type type;
    Qt::Key key;
    ulong time;
    bool marked = false;   // a repeat marked as one
};

constexpr auto Press = QEvent::KeyPress;
constexpr auto Release = QEvent::KeyRelease;

TEST(KeyHold, OnlyTheRepeatsOfTheKeyThatOpenedAWindowStayOutOfIt)
{
    const struct Case {
        const char* name;
        ulong openedAt;   // the press of Enter on the row
        QList<Key> then;
        QStringList reached;
    } cases[] = {
        {"repeats marked as repeats, let go, pressed again",
         1000,
         {{Release, Qt::Key_Return, 1033, true}, {Press, Qt::Key_Return, 1033, true},
          {Release, Qt::Key_Return, 1066, true}, {Press, Qt::Key_Return, 1066, true},
          {Release, Qt::Key_Return, 1099}, {Press, Qt::Key_Return, 1150}},
         {QStringLiteral("Return 1150")}},
        {"repeats not marked (each press a moment after its release), let go, pressed again",
         1000,
         {{Release, Qt::Key_Return, 1033}, {Press, Qt::Key_Return, 1033}, {Release, Qt::Key_Return, 1066},
          {Press, Qt::Key_Return, 1066}, {Release, Qt::Key_Return, 1099}, {Press, Qt::Key_Return, 1150}},
         {QStringLiteral("Return 1150")}},
        {"let go at once and pressed again the next millisecond",
         1000,
         {{Release, Qt::Key_Return, 1040}, {Press, Qt::Key_Return, 1041}},
         {QStringLiteral("Return 1041")}},
        {"a release and a press of one time: a repeat", 1000, {{Release, Qt::Key_Return, 1040}, {Press, Qt::Key_Return, 1040}}, {}},
        {"keys without a time, as the program makes them",
         0,
         {{Release, Qt::Key_Return, 0}, {Press, Qt::Key_Return, 0}},
         {QStringLiteral("Return 0")}},
        {"let go where the program did not see it", 1000, {{Press, Qt::Key_Return, 5000}}, {QStringLiteral("Return 5000")}},
        {"another key held in the window opened",
         1000,
         {{Press, Qt::Key_Down, 1100}, {Release, Qt::Key_Down, 1600, true}, {Press, Qt::Key_Down, 1600, true}},
         {QStringLiteral("Down 1100"), QStringLiteral("Down 1600 repeat")}},
        {"pressed anew, then held: the window opened has its repeats",
         1000,
         {{Release, Qt::Key_Return, 1099}, {Press, Qt::Key_Return, 1150}, {Release, Qt::Key_Return, 1650, true},
          {Press, Qt::Key_Return, 1650, true}},
         {QStringLiteral("Return 1150"), QStringLiteral("Return 1650 repeat")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* opened = new OpenedWindow;
        auto* row = new OpeningRow(*opened);
        layout->addWidget(row);
        layout->addWidget(opened);
        opened->hide();
        window.show();
        QApplication::setActiveWindow(&window);
        row->setFocus();
        ASSERT_TRUE(window.windowHandle());
        const auto deliver = [&window](const Key& k) {
            QKeyEvent key(k.type, k.key, Qt::NoModifier, k.key == Qt::Key_Return ? QStringLiteral("\r") : QString(),
                          k.marked);
            key.setTimestamp(k.time);
            QCoreApplication::sendEvent(window.windowHandle(), &key);
            QApplication::processEvents();
        };
        deliver({Press, Qt::Key_Return, c.openedAt});
        ASSERT_TRUE(opened->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), opened);
        for (const Key& k : c.then) deliver(k);
        EXPECT_EQ(opened->reached, c.reached);
    }
}

} // namespace
