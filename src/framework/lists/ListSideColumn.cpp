#include "framework/lists/ListSideColumn.h"

#include "core/settings/SettingsList.h"

#include <QEvent>
#include <QHash>
#include <QVBoxLayout>

namespace framework {

namespace {

QHash<QString, SideMenuOpener>& sideMenuOpeners()
{
    static QHash<QString, SideMenuOpener> openers;
    return openers;
}

} // namespace

ListSideColumn::ListSideColumn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SideColumn"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    FollowContent();
}

// The docked menu is a child and dies with the column, after this object's own members:
// its last signal must not reach a column that is half gone.
ListSideColumn::~ListSideColumn()
{
    if (m_menu) disconnect(m_menu, nullptr, this, nullptr);
    m_menu = nullptr;
}

void ListSideColumn::AddPanel(QWidget* panel, int stretch)
{
    if (!panel) return;
    m_layout->addWidget(panel, stretch);
    m_panels << panel;
    panel->installEventFilter(this);
    FollowContent();
}

void ListSideColumn::DockMenu(QWidget* menu)
{
    if (!menu || menu == m_menu) return;
    if (QWidget* old = m_menu) {
        disconnect(old, &QObject::destroyed, this, nullptr);
        m_menu = nullptr;
        m_layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The size the menu gave itself: its height stays, its width is the least it gets.
    const QSize size = menu->size();
    if (menu->parentWidget() != this || menu->isWindow()) menu->setParent(this, Qt::Widget);
    menu->setMinimumWidth(size.width());
    menu->setFixedHeight(size.height());
    // At the top of the column, also where no panel below takes the rest of its height.
    m_layout->insertWidget(0, menu, 0, Qt::AlignTop);
    m_menu = menu;
    connect(menu, &QObject::destroyed, this, &ListSideColumn::MenuGone);
    menu->show();
    FollowContent();
}

QWidget* ListSideColumn::Menu() const { return m_menu; }

ListSideColumn* ListSideColumn::Of(const QWidget* list)
{
    return list ? list->findChild<ListSideColumn*>() : nullptr;
}

bool ListSideColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) FollowContent();
    return QWidget::eventFilter(watched, event);
}

void ListSideColumn::MenuGone(QObject* menu)
{
    if (menu != m_menu) return;
    m_menu = nullptr;
    FollowContent();
}

void ListSideColumn::FollowContent()
{
    bool shown = m_menu != nullptr;
    for (const QPointer<QWidget>& panel : std::as_const(m_panels))
        shown = shown || (panel && !panel->isHidden());
    if (shown == isHidden()) setVisible(shown);
}

void RegisterSideMenu(const QString& masterTable, SideMenuOpener opener)
{
    sideMenuOpeners().insert(masterTable, std::move(opener));
}

void UnregisterSideMenu(const QString& masterTable) { sideMenuOpeners().remove(masterTable); }

bool HasSideMenu(const QString& masterTable) { return sideMenuOpeners().contains(masterTable); }

void OpenSideMenu(const QString& masterTable, QWidget* list, const QString& title, const core::SettingsList& settings)
{
    const SideMenuOpener opener = sideMenuOpeners().value(masterTable);
    if (opener) opener(list, title, settings);
}

} // namespace framework
