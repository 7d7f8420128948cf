/*
 * Draws a line edit's border by hand and builds on it a box with a button, then one that drops a
 * popup. Mouse presses go through ButtonMouseDown, which starts tracking the button; the popup
 * class overrides it to open or close the list. CloseUp is where the list's value enters the text,
 * and HidePopup undoes what DropDown set up. While the list is open, an event filter on the whole
 * application watches for presses elsewhere, and keys arriving at the box are handled there or
 * passed to the popup.
 */
#include "core/controls/RyComboBox.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

// --- TRyCustomEdit ------------------------------------------------------------------------------

TRyCustomEdit::TRyCustomEdit(QWidget* parent)
    : QLineEdit(parent), m_borderColor(palette().color(QPalette::Button))
{
    setFrame(false);  // the flat border is drawn here
}

// The bits are 1 left, 2 top, 4 right and 8 bottom: with all on (15), switching off the right side
// leaves 11.
void TRyCustomEdit::setSide(int bit, bool on)
{
    const int sides = on ? (m_sides | bit) : (m_sides & ~bit);
    if (sides == m_sides) return;
    m_sides = sides;
    update();
}

void TRyCustomEdit::SetBorderDrawStyle(TBorderDrawStyle style)
{
    if (style == m_drawStyle) return;
    m_drawStyle = style;
    // Qt's own frame is on just for bdsDefault, the one style paintBorder leaves alone.
    setFrame(style == bdsDefault);
    update();
}

void TRyCustomEdit::SetBorderColor(const QColor& color)
{
    if (color == m_borderColor) return;
    m_borderColor = color;
    update();
}

void TRyCustomEdit::SetAlignment(Qt::Alignment value)
{
    // The vertical bits are kept, as setAlignment replaces the whole value.
    setAlignment((alignment() & ~Qt::AlignHorizontal_Mask) | (value & Qt::AlignHorizontal_Mask));
}

void TRyCustomEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    paintBorder();
}

void TRyCustomEdit::paintBorder()
{
    if (m_drawStyle == bdsDefault) return;
    QPainter p(this);
    const QRect r = rect();
    const QColor own = palette().color(QPalette::Base);
    // rt and b lie one past the last pixel: an edit 100 wide has rt 100 and its right line at 99.
    const int l = r.left(), t = r.top(), rt = r.right() + 1, b = r.bottom() + 1;
    if (m_drawStyle == bdsFlat) {
        // The outer sunken edge, then the inner ring in the border colour.
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(l, t, rt - 1, t);
        p.drawLine(l, t, l, b - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(rt - 1, t, rt - 1, b - 1);
        p.drawLine(l, b - 1, rt - 1, b - 1);
        p.setPen(m_borderColor);
        // drawRect with a thin pen reaches one pixel past the rectangle's width, hence -2: at
        // width 100 the ring runs from 1 to 98, just inside the outer edge.
        p.drawRect(r.adjusted(1, 1, -2, -2));
        return;
    }
    // bdsNull shows no side, so the whole border is painted over in the background colour.
    const int sides = m_drawStyle == bdsNull ? 0 : m_sides;
    auto drawSides = [&](int which) {
        if (which & 1) p.drawLine(l, t, l, b - 1);
        if (which & 2) p.drawLine(l, t, rt - 1, t);
        if (which & 4) p.drawLine(rt - 1, t, rt - 1, b - 1);
        if (which & 8) p.drawLine(l, b - 1, rt - 1, b - 1);
    };
    p.setPen(own);
    // Sides that are off go first, so that the coloured ones drawn after them keep the shared
    // corners. Sides 11 leave ~11 & 15 = 4, the right one, in the background colour.
    drawSides(~sides & 15);
    p.setPen(m_borderColor);
    drawSides(sides);
    p.setPen(own);
    p.drawRect(r.adjusted(1, 1, -2, -2));
}

// --- TRyCustomComboBox --------------------------------------------------------------------------

TRyCustomComboBox::TRyCustomComboBox(QWidget* parent)
    : TRyEdit(parent), m_buttonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this))
{
    setMouseTracking(true);
}

void TRyCustomComboBox::SetEditStyle(TEditStyle value)
{
    if (value == m_editStyle) return;
    m_editStyle = value;
    UpdateEditRect();
    updateCursor();
    update();
}

void TRyCustomComboBox::SetButtonWidth(int width)
{
    if (width == m_buttonWidth) return;
    m_buttonWidth = width;
    UpdateEditRect();
    update();
}

QRect TRyCustomComboBox::ButtonRect() const
{
    if (layoutDirection() == Qt::RightToLeft) return QRect(0, 0, m_buttonWidth, height() - 4).translated(2, 2);
    // Two pixels stay free all round for the border's two rings: a box 100 wide with a button of
    // 17 has it at 81 to 97.
    return QRect(width() - m_buttonWidth - 4, 0, m_buttonWidth, height() - 4).translated(2, 2);
}

void TRyCustomComboBox::UpdateEditRect()
{
    // The text keeps clear of the button.
    if (m_editStyle == esSimple) setTextMargins(0, 0, 0, 0);
    else if (layoutDirection() == Qt::RightToLeft) setTextMargins(m_buttonWidth - 2, 0, 0, 0);
    else setTextMargins(0, 0, m_buttonWidth + 2, 0);
}

void TRyCustomComboBox::updateCursor()
{
    if (m_editStyle == esPickList) setCursor(Qt::ArrowCursor);
    else unsetCursor();
}

void TRyCustomComboBox::DoEditButtonClick() { Q_EMIT OnEditButtonClick(); }

void TRyCustomComboBox::ButtonMouseDown(const QPoint& pos)
{
    // In a pick list the press may fall outside the button; tracking still starts, and the button
    // looks pressed once the pointer is over it.
    m_tracking = true;
    trackButton(pos);
}

void TRyCustomComboBox::trackButton(const QPoint& pos)
{
    const bool inside = ButtonRect().contains(pos);
    // Repaints are needed just when the pointer crosses the button's edge.
    if (inside == m_pressed) return;
    m_pressed = inside;
    update(ButtonRect());
}

void TRyCustomComboBox::StopTracking()
{
    if (!m_tracking) return;
    // A point outside the button lifts it and repaints it.
    trackButton(QPoint(-1, -1));
    m_tracking = false;
}

void TRyCustomComboBox::resizeEvent(QResizeEvent* event)
{
    TRyEdit::resizeEvent(event);
    UpdateEditRect();
}

void TRyCustomComboBox::paintEvent(QPaintEvent* event)
{
    // The button is painted after the text and border, so it lies on top of them.
    TRyEdit::paintEvent(event);
    if (m_editStyle == esSimple) return;
    QPainter p(this);
    const QRect r = ButtonRect();
    const bool flat = BorderDrawStyle() == bdsNull || BorderDrawStyle() == bdsFrame;
    p.fillRect(r, palette().color(QPalette::Button));
    if (!flat && !m_pressed) {
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    const int shift = m_pressed ? 1 : 0;
    if (m_editStyle == esEllipsis) {
        // A button 17 wide gives dots of 2 pixels, at -4, 0 and 4 from the middle.
        const int side = qMax(1, m_buttonWidth / 8);
        const int x = r.left() + r.width() / 2 - 1 + shift;
        const int y = r.top() + r.height() / 2 - 1 + shift;
        for (int dx : {-2 * side, 0, 2 * side}) p.fillRect(x + dx, y, side, side, Qt::black);
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    option.rect = r.adjusted(2, 2, -2, -2).translated(shift, shift);
    // Without a popup to drop the arrow is drawn inactive.
    if (m_editStyle == esPickList && !HasPopupControl())
        option.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p, this);
}

void TRyCustomComboBox::mousePressEvent(QMouseEvent* event)
{
    // A pick list reacts to a press anywhere in the box, an ellipsis edit just on its button. The
    // pick list also keeps the press from the line edit, which would move the caret or start a
    // selection.
    if (event->button() == Qt::LeftButton
        && ((m_editStyle == esEllipsis && ButtonRect().contains(event->position().toPoint()))
            || m_editStyle == esPickList)) {
        ButtonMouseDown(event->position().toPoint());
        if (m_editStyle == esPickList) {
            event->accept();
            return;
        }
    }
    TRyEdit::mousePressEvent(event);
}

void TRyCustomComboBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking) trackButton(event->position().toPoint());
    TRyEdit::mouseMoveEvent(event);
}

void TRyCustomComboBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before StopTracking clears it. A press released away from the button is no click.
    const bool wasPressed = m_pressed;
    StopTracking();
    if (event->button() == Qt::LeftButton && m_editStyle == esEllipsis && wasPressed) DoEditButtonClick();
    TRyEdit::mouseReleaseEvent(event);
}

void TRyCustomComboBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click comes here and starts no tracking, so its release gives
    // no second click.
    if (m_editStyle != esSimple && ButtonRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    DoubleClickAction(event);
}

void TRyCustomComboBox::DoubleClickAction(QMouseEvent* event)
{
    if (m_editStyle == esEllipsis) DoEditButtonClick();
    else TRyEdit::mouseDoubleClickEvent(event);
}

void TRyCustomComboBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        TRyEdit::keyPressEvent(event);
        return;
    }
    // Enter on the numeric pad carries KeypadModifier, which is masked out so that both Enter keys
    // count.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && m_editStyle == esEllipsis) {
        DoEditButtonClick();
        event->accept();
        return;
    }
    // Enter toggles between the whole text selected and the caret at the end.
    const int start = selectionStart();
    // Without a selection selectionStart is -1, so the first Enter selects all. For "abc" the next
    // one finds 0 to 3 and puts the caret at 3.
    const int end = start < 0 ? cursorPosition() : start + int(selectedText().size());
    if (start != 0 || end != int(text().size())) selectAll();
    else setCursorPosition(int(text().size()));  // also drops the selection
    event->accept();
}

// --- TRyCustomComboPopup ------------------------------------------------------------------------

TRyCustomComboPopup::TRyCustomComboPopup(QWidget* parent) : TRyCustomComboBox(parent)
{
    SetEditStyle(esPickList);
    setReadOnly(true);
}

// Must run from the subclass, since a virtual call made in this class's constructor would not
// reach the subclass's CreatePopupControl. The repaint shows the arrow active once there is a
// popup.
void TRyCustomComboPopup::InitPopup()
{
    m_popup = CreatePopupControl();
    if (!m_popup) return;
    m_popup->hide();
    update();
}

void TRyCustomComboPopup::ButtonMouseDown(const QPoint& pos)
{
    // A press on the box while the list is open cancels it and must not go on to DropDown, which
    // would open it again.
    if (m_listVisible) {
        CloseUp(false);
        return;
    }
    TRyCustomComboBox::ButtonMouseDown(pos);
    if (EditStyle() == esPickList) DropDown();
}

void TRyCustomComboPopup::DoubleClickAction(QMouseEvent* event)
{
    if (EditStyle() == esPickList) DropDown();
    else TRyCustomComboBox::DoubleClickAction(event);
}

void TRyCustomComboPopup::DropDown()
{
    if (m_listVisible || !m_popup) return;
    // A width of 0 means the box's own width, a height of 0 means 200. The size is set before the
    // place, which depends on the popup's height.
    const int w = m_dropDownWidth == 0 ? width() : m_dropDownWidth;
    const int h = m_dropDownHeight == 0 ? 200 : m_dropDownHeight;
    SetDropDownSize(w, h, false);
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    QPoint at(topLeft.x(), topLeft.y() + height());
    const QScreen* s = screen();
    const int screenBottom = s ? s->geometry().bottom() + 1 : INT_MAX;
    // A popup that would pass the screen's bottom goes above the box. With the bottom at 1080, a
    // box 24 high at 1000 and a popup of 200, 1224 is too low and the popup goes to 800.
    if (at.y() + m_popup->height() > screenBottom) at.setY(topLeft.y() - m_popup->height());
    DoDropDown();
    m_popup->move(at);
    m_popup->show();
    m_listVisible = true;
    // Presses on other controls do not reach this box, so it watches the whole application until
    // HidePopup removes the filter.
    qApp->installEventFilter(this);
    update();
    setFocus();
}

void TRyCustomComboPopup::HidePopup()
{
    StopTracking();
    // A grab left on a hidden popup would keep the mouse from the other widgets.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (m_popup) m_popup->hide();
    m_listVisible = false;
    qApp->removeEventFilter(this);
    update();
}

void TRyCustomComboPopup::CloseUp(bool accept)
{
    if (!m_listVisible) return;
    if (accept) {
        // The handler of OnCloseUp gets the list's value before the box does, so setText must come
        // last to take its change.
        QString value;
        GetListValue(value);
        DoCloseUp(value);
        setText(value);
    }
    HidePopup();
}

void TRyCustomComboPopup::DoDropDown() { Q_EMIT OnDropDown(this); }

void TRyCustomComboPopup::DoCloseUp(QString& text) { Q_EMIT OnCloseUp(this, text); }

void TRyCustomComboPopup::SetDropDownSize(int width, int height, bool client)
{
    if (!m_popup) return;
    if (client) {
        const QMargins frame = m_popup->contentsMargins();
        // A client size leaves out the popup's margins: 150x100 with margins of 1 makes a popup of
        // 152x102.
        m_popup->resize(width + frame.left() + frame.right(), height + frame.top() + frame.bottom());
    } else {
        m_popup->resize(width, height);
    }
}

void TRyCustomComboPopup::ListMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos)
{
    if (button != Qt::LeftButton) return;
    // The position is in the popup's own coordinates; a release outside it closes the list without
    // taking a value.
    CloseUp(m_popup && m_popup->rect().contains(pos));
}

void TRyCustomComboPopup::EditKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && m_listVisible
        && !(shift & Qt::AltModifier)) {
        CloseUp(key != Qt::Key_Escape);
        // A key of 0 tells keyPressEvent that the key is used up. Enter with the list closed keeps
        // its code and goes on to the selection toggle.
        key = 0;
    } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_F4) {
        if (m_listVisible) CloseUp(true);
        else DropDown();
        key = 0;
    }
}

void TRyCustomComboPopup::keyPressEvent(QKeyEvent* event)
{
    if (EditStyle() != esPickList) {
        TRyCustomComboBox::keyPressEvent(event);
        return;
    }
    int key = event->key();
    EditKeyDown(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    // The focus stays on the box while the list is open, so the keys EditKeyDown left over are
    // sent on to the popup as a copy.
    if (m_listVisible && m_popup) {
        QWidget* target = m_popup;
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(target, &copy);
        event->accept();
        return;
    }
    TRyCustomComboBox::keyPressEvent(event);
}

void TRyCustomComboPopup::focusOutEvent(QFocusEvent* event)
{
    QWidget* now = QApplication::focusWidget();
    // Focus moving into the popup keeps it open; moving elsewhere, or to no widget at all, cancels
    // it.
    if (!(m_popup && now && (now == m_popup || m_popup->isAncestorOf(now)))) CloseUp(false);
    TRyCustomComboBox::focusOutEvent(event);
}

bool TRyCustomComboPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_popup) return TRyCustomComboBox::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool inPopup = widget && (widget == m_popup || m_popup->isAncestorOf(widget));
    // A press on the box itself is left to ButtonMouseDown: closed here first, the list would be
    // opened again by the same press.
    if (event->type() == QEvent::MouseButtonPress && m_listVisible && widget && !inPopup && widget != this) {
        // A press on another control cancels the drop-down.
        CloseUp(false);
    }
    return TRyCustomComboBox::eventFilter(watched, event);
}
