/*
 * Paints an item through TD2::DrawNameValueText, with its display text and the palette colours
 * that match its selection state.
 */
#include "framework/dm2/NameValueDelegate.h"

#include "framework/dm2/TD2.h"

#include <QPainter>

void TNameValueItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // The base class paint is not called, so it adds no icon or check mark.
    TD2::DrawNameValueText(painter, index.data(Qt::DisplayRole).toString(), option.rect,
                           selected ? pal.highlight() : pal.base(),
                           selected ? pal.highlightedText().color() : pal.text().color());
}
