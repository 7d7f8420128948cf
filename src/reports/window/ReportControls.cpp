/*
 * Implements a radio group addressed by item index and a scrolling panel of collapsible categories
 * with action buttons. The radio group keeps its state in a QButtonGroup whose ids are the item
 * positions, so index and checked button cannot drift apart. The panel keeps a list of categories,
 * where the header's checked state decides whether the body shows, and a list of all buttons for
 * restyling. Categories must be added before their buttons, because a button joins the last
 * category. When an action is triggered its button becomes the marked one.
 */
#include "reports/window/ReportControls.h"

#include <QAction>
#include <QButtonGroup>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

// The lowest byte is red and the third is blue: 0xFFEAEA gives red 234, green 234, blue 255, a
// pale blue.
QColor BgrColor(unsigned value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

TRadioGroup::TRadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    m_group = new QButtonGroup(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(6, 2, 6, 2);
    m_layout->setSpacing(1);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT Clicked(id); });
}

void TRadioGroup::SetItems(const QStringList& captions)
{
    // The old buttons are deleted at once, which also takes them out of the layout. The new ones
    // get ids from 0, and those ids are what ItemIndex and Clicked report.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], this);
        button->setObjectName(objectName() + QStringLiteral("_") + QString::number(i));
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
    SetItemIndex(-1);
}

QStringList TRadioGroup::Items() const
{
    QStringList items;
    for (QAbstractButton* b : m_group->buttons()) items << b->text();
    return items;
}

void TRadioGroup::SetItemCaptions(const QStringList& captions)
{
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (int i = 0; i < buttons.size() && i < captions.size(); ++i) buttons[i]->setText(captions[i]);
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

int TRadioGroup::Count() const { return int(m_group->buttons().size()); }

void TRadioGroup::SetItemIndex(int index)
{
    // Checking by code does not raise idClicked, so Clicked stays a sign of a user's click and
    // callers must run the consequences themselves.
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group lets no button go off by itself.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

TCategoryButtons::TCategoryButtons(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("CategoryButtonsContent"));
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    setWidget(m_content);
}

void TCategoryButtons::SetButtonColors(unsigned normal, unsigned selected)
{
    m_normal = normal;
    m_selectedColor = selected;
    for (QToolButton* b : std::as_const(m_buttons)) b->setStyleSheet(ButtonStyle(b == m_selected));
}

QString TCategoryButtons::ButtonStyle(bool selected) const
{
    const QColor c = BgrColor(selected ? m_selectedColor : m_normal);
    return QStringLiteral("QToolButton { background-color: %1; border: 1px solid %2; padding: 3px; text-align: left; }"
                          "QToolButton:disabled { color: gray; }")
        .arg(c.name(), c.darker(130).name());
}

// The header's toggled signal is connected after the initial state is set, so that state is
// applied to body and arrow by hand here.
void TCategoryButtons::AddCategory(const QString& caption, unsigned color, bool collapsed)
{
    Category c;
    c.caption = caption;
    c.header = new QToolButton(m_content);
    c.header->setObjectName(QStringLiteral("CategoryHeader") + QString::number(m_categories.size()));
    c.header->setText(caption);
    c.header->setCheckable(true);
    c.header->setChecked(!collapsed);
    c.header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c.header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    c.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor back = BgrColor(color);
    c.header->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; font-weight: bold; border: 1px solid %2; "
                                           "padding: 3px; }")
                                .arg(back.name(), back.darker(130).name()));
    c.body = new QWidget(m_content);
    c.body->setObjectName(QStringLiteral("CategoryBody") + QString::number(m_categories.size()));
    c.body->setStyleSheet(QStringLiteral("#%1 { background-color: %2; }").arg(c.body->objectName(), back.name()));
    c.body->setAttribute(Qt::WA_StyledBackground, true);
    c.layout = new QVBoxLayout(c.body);
    c.layout->setContentsMargins(8, 2, 2, 4);
    c.layout->setSpacing(2);
    c.body->setVisible(!collapsed);
    // The constructor put one stretch at the end of the layout. Inserting before it keeps the
    // categories packed at the top: with only the stretch present, the header goes to 0 and the
    // body to 1.
    const int at = m_layout->count() - 1;   // before the closing stretch
    m_layout->insertWidget(at, c.header);
    m_layout->insertWidget(at + 1, c.body);
    QToolButton* header = c.header;
    QWidget* body = c.body;
    connect(header, &QToolButton::toggled, this, [header, body](bool open) {
        body->setVisible(open);
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    m_categories << c;
}

QToolButton* TCategoryButtons::AddButton(QAction* action)
{
    // Without a category there is no body to hold the button, so nothing is made and the caller
    // gets nullptr.
    if (m_categories.isEmpty()) return nullptr;
    Category& c = m_categories.last();
    auto* button = new QToolButton(c.body);
    button->setObjectName(action->objectName() + QStringLiteral("Btn"));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(ButtonStyle(false));
    c.layout->addWidget(button);
    // Tied to the action and not to the button, so a trigger from elsewhere, such as code calling
    // the action, moves the mark too.
    connect(action, &QAction::triggered, this, [this, button] { Select(button); });
    m_buttons << button;
    return button;
}

void TCategoryButtons::Select(QToolButton* button)
{
    if (m_selected) m_selected->setStyleSheet(ButtonStyle(false));
    m_selected = button;
    if (m_selected) m_selected->setStyleSheet(ButtonStyle(true));
}

QStringList TCategoryButtons::Categories() const
{
    QStringList out;
    for (const Category& c : m_categories) out << c.caption;
    return out;
}

bool TCategoryButtons::IsCollapsed(const QString& category) const
{
    for (const Category& c : m_categories)
        if (c.caption == category) return !c.header->isChecked();
    return false;
}

void TCategoryButtons::SetCollapsed(const QString& category, bool collapsed)
{
    // The change goes through the header, whose toggled handler shows or hides the body. Every
    // category with this caption is changed, while IsCollapsed answers for the first.
    for (const Category& c : m_categories)
        if (c.caption == category) c.header->setChecked(!collapsed);
}

} // namespace reports
