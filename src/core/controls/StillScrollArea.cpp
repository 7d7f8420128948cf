/*
 * Moves the focus as a plain widget does, then scrolls just when the field reached is wholly out
 * of view.
 */
#include "core/controls/StillScrollArea.h"

TStillScrollArea::TStillScrollArea(QWidget* parent) : QScrollArea(parent) {}

bool TStillScrollArea::focusNextPrevChild(bool next)
{
    // The move itself, without QScrollArea's scrolling to the field reached.
    if (!QWidget::focusNextPrevChild(next)) return false;
    QWidget* field = focusWidget();
    QWidget* content = widget();
    if (!field || !field->hasFocus() || !content || !content->isAncestorOf(field)) return true;
    // Both rectangles are in the content's coordinates: content at y -300 in a viewport 200 high
    // shows 300 to 499.
    const QRect shown(-content->pos(), viewport()->size());
    const QRect place(field->mapTo(content, QPoint(0, 0)), field->size());
    if (!shown.intersects(place)) ensureWidgetVisible(field, 0, 0);
    return true;
}
