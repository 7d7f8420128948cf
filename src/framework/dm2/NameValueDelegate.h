#pragma once
// Shows the items of a list whose texts read name=value by their names only.
#include <QStyledItemDelegate>

class TNameValueItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
