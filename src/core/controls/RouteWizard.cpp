/*
 * Runs a wizard whose pages can be switched off while it is open. The enabled flags feed both
 * nextId, which picks the way forward, and the route map, so the two agree. Each change of page
 * rebuilds the map and then refits the window's minimum size. Leaving a page goes through
 * validateCurrentPage, which uses nextId to tell a step forward from the finish.
 */
#include "core/controls/RouteWizard.h"

#include <QAbstractButton>
#include <QLayout>
#include <QListWidget>

TRouteWizard::TRouteWizard(QWidget* parent) : QWizard(parent)
{
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    // Each button its own letter: Back takes "д", Next keeps "Н".
    setButtonText(QWizard::BackButton, QStringLiteral("< Наза&д"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Наступна >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Завершити"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Відмінити"));
    m_map = new QListWidget(this);
    m_map->setObjectName(QStringLiteral("RouteMap"));
    m_map->setFocusPolicy(Qt::NoFocus);
    m_map->setSelectionMode(QAbstractItemView::NoSelection);
    m_map->setMinimumWidth(130);
    m_map->setMaximumWidth(170);
    m_map->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSideWidget(m_map);
    connect(this, &QWizard::currentIdChanged, this, &TRouteWizard::UpdateRouteMap);
    // The wizard sets its least size anew with every page; this follows it.
    connect(this, &QWizard::currentIdChanged, this, &TRouteWizard::KeepPagesWhole);
}

void TRouteWizard::showEvent(QShowEvent* event)
{
    // The base shows the page first, so that the size hint read next belongs to the page on
    // screen.
    QWizard::showEvent(event);
    KeepPagesWhole();
}

void TRouteWizard::KeepPagesWhole()
{
    // Pending layout changes are settled first, or sizeHint would still describe the previous
    // page.
    if (QLayout* own = layout()) own->activate();
    // The minimum grows in each direction by itself: 400x300 with a hint of 380x340 becomes
    // 400x340.
    setMinimumSize(minimumSize().expandedTo(sizeHint()));
}

TRouteWizard::~TRouteWizard() = default;

void TRouteWizard::SetPageEnabled(int id, bool enabled)
{
    m_enabled[id] = enabled;
    UpdateRouteMap();
}

// A page no one has switched has no entry and counts as enabled.
bool TRouteWizard::PageEnabled(int id) const { return m_enabled.value(id, true); }

void TRouteWizard::SetNextCheck(int id, std::function<bool()> check) { m_checks[id] = std::move(check); }

void TRouteWizard::SetFinishStep(std::function<bool()> step) { m_finish = std::move(step); }

void TRouteWizard::UpdateRouteMap()
{
    m_map->clear();
    for (const int id : pageIds()) {
        if (!PageEnabled(id)) continue;
        auto* item = new QListWidgetItem(page(id)->title(), m_map);
        item->setData(Qt::UserRole, id);
        const bool current = id == currentId();
        item->setBackground(current ? QColor(Qt::green) : QColor(Qt::white));
        item->setForeground(QColor(Qt::black));
        if (current) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    }
}

int TRouteWizard::nextId() const
{
    const QList<int> ids = pageIds();
    // With no current page indexOf gives -1, and the step below starts at the first page. With ids
    // 0, 1, 2 and page 1 off, page 0 leads to 2.
    int i = ids.indexOf(currentId());
    for (++i; i < ids.size(); ++i)
        if (PageEnabled(ids[i])) return ids[i];
    return -1;
}

bool TRouteWizard::validateCurrentPage()
{
    if (!QWizard::validateCurrentPage()) return false;
    // On the last enabled page the finish step runs instead of that page's own check, even if
    // pages switched off follow it.
    if (nextId() == -1) return m_finish ? m_finish() : true;
    const auto check = m_checks.value(currentId());
    return check ? check() : true;
}
