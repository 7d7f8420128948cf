/*
 * Turns a popup menu into an upright toolbar and folds it away behind a narrow strip.
 * BuildMenuToolBar gives the menu's items proxy actions that follow them through the changed
 * signal, while a click on a proxy runs the original item. TMenuToolBand::Build replaces the
 * previous bar and leaves the band folded. The button, the strip and a double click on the bar all
 * end in SetOpen, so m_open, the button's sign and the hint stay in agreement. The menu is not
 * owned and is held by a plain pointer, so Build has to be called again when the menu is
 * exchanged.
 */
#include "framework/lists/MenuToolBand.h"

#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QFontMetrics>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The strip's hint names the band as the user knows it from the menu.
QString stripHint(bool open)
{
    return (open ? QStringLiteral("Закрити ") : QStringLiteral("Відкрити ")) + QStringLiteral("\"Панель управління\"");
}
} // namespace

QToolBar* BuildMenuToolBar(QWidget* parent, QLayout* layout, QMenu* menu, QObject* filter)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setOrientation(Qt::Vertical);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->installEventFilter(filter);
    layout->addWidget(bar);
    // The item list is read once: changes to an item are mirrored later, but items added to the
    // menu appear only after a new build.
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = items[i];
        if (item->isSeparator() || item->text() == QLatin1String("-")) {
            QAction* separator = bar->addSeparator();
            separator->setText(QStringLiteral("s"));
            // A separator at position 0 or 1 is created but hidden; from position 2 on it shows.
            separator->setVisible(i >= 2);
            continue;
        }
        // A proxy carries the caption, whole however long (the band is as wide as its
        // longest caption); the hint follows the action's, so that a disabled action says
        // there why it is off.
        auto* proxy = new QAction(bar);
        proxy->setObjectName(item->objectName().isEmpty() ? QString() : item->objectName() + QStringLiteral("_Tool"));
        proxy->setIcon(item->icon());
        proxy->setStatusTip(item->statusTip());
        const auto mirror = [proxy, item] {
            proxy->setText(item->text());
            // The button shows the icon text, which Qt strips of a trailing "...": the
            // caption as the menu shows it.
            proxy->setIconText(item->text());
            proxy->setEnabled(item->isEnabled());
            proxy->setVisible(item->isVisible());
            proxy->setCheckable(item->isCheckable());
            proxy->setChecked(item->isChecked());
            proxy->setToolTip(item->toolTip());
        };
        mirror();
        // The proxy is the context object, so deleting the bar, which owns the proxies, also ends
        // the connection and mirror cannot run on a dead proxy.
        QObject::connect(item, &QAction::changed, proxy, mirror);
        if (item->menu()) {
            // The submenu is shared with the item, not copied. Its button opens it at a press, so
            // no triggered connection is made for it.
            proxy->setMenu(item->menu());
            bar->addAction(proxy);
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(proxy)))
                button->setPopupMode(QToolButton::InstantPopup);
        } else {
            // Here the item is the context: once it is destroyed, a click on its button runs
            // nothing.
            QObject::connect(proxy, &QAction::triggered, item, [item] { TD1::ExecuteAction(item); });
            bar->addAction(proxy);
        }
    }
    return bar;
}

TMenuToolBand::TMenuToolBand(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CoolBar"));
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new QFrame(this);
    m_strip->setObjectName(QStringLiteral("ToolStrip"));
    m_strip->setFixedWidth(14);
    auto* stripLayout = new QVBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    m_stripButton = new QToolButton(m_strip);
    m_stripButton->setObjectName(QStringLiteral("ToolStripButton"));
    m_stripButton->setAutoRaise(true);
    m_stripButton->setText(QStringLiteral(">"));
    m_stripButton->setToolTip(stripHint(false));
    stripLayout->addWidget(m_stripButton);
    stripLayout->addStretch(1);
    m_strip->installEventFilter(this);
    connect(m_stripButton, &QToolButton::clicked, this, [this] { SetOpen(!m_open); });
    layout->addWidget(m_strip);

    m_band = new QFrame(this);
    m_band->setObjectName(QStringLiteral("ToolBand"));
    auto* bandLayout = new QVBoxLayout(m_band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);
    m_band->setVisible(false);
    layout->addWidget(m_band);
}

void TMenuToolBand::Build(QMenu* menu)
{
    m_menu = menu;
    // The bar takes its proxies with it. m_bar is nulled at once because SetOpen and eventFilter
    // test it, and the early return below leaves it null.
    delete m_bar;
    m_bar = nullptr;
    if (!menu) {
        setVisible(false);
        return;
    }
    m_bar = BuildMenuToolBar(m_band, m_band->layout(), menu, this);
    setVisible(true);
    SetOpen(false);
}

void TMenuToolBand::SetOpen(bool open)
{
    // Without a bar a request to open is turned into closed.
    m_open = open && m_bar;
    m_band->setVisible(m_open);
    m_stripButton->setText(m_open ? QStringLiteral("<") : QStringLiteral(">"));
    m_stripButton->setToolTip(stripHint(m_open));
    // Whatever this changes on the menu's actions reaches the buttons through their mirrors.
    if (m_open && m_menu) core::UpdateActions(m_menu->actions());
}

bool TMenuToolBand::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip) {
        if (event->type() == QEvent::MouseButtonPress) {
            SetOpen(!m_open);
            return true;
        }
        // The words are drawn from the filter; returning false lets the strip's own paint handling
        // run afterwards.
        if (event->type() == QEvent::Paint) {
            QPainter painter(m_strip);
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::gray);
            // Turned a quarter clockwise the letters stand to the right of the line: the
            // line goes where the whole height of the letters fits across the strip.
            const QFontMetrics metrics(font);
            // Example: with a strip 14 wide, a font height of 12 and a descent of 2, x is (14 -
            // 12) / 2 + 2 = 3. The letters then reach from 1 to 13, which leaves one pixel free on
            // either side. The text starts 100 pixels below the top.
            painter.translate((m_strip->width() - metrics.height()) / 2 + metrics.descent(), 100);
            painter.rotate(90);
            painter.drawText(0, 0, QStringLiteral("панель управління"));
            return false;
        }
    }
    if (m_bar && watched == m_bar && event->type() == QEvent::MouseButtonDblClick) {
        SetOpen(false);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
