#pragma once
// Where room cannot be made for a text, the whole text shows on hover: an item view gives
// the whole text of an item its cell cuts; a combo box the whole text of its current item
// when the box cuts it, with the box's own hint on the next line. A text shown whole keeps
// the control's usual tool tip.
class QAbstractItemView;
class QComboBox;
class QModelIndex;

namespace core {

void ShowCutTextsOnHover(QAbstractItemView* view);
void ShowCutTextOnHover(QComboBox* box);

// Whether view cuts the text of index in its cell.
bool ItemTextCut(const QAbstractItemView* view, const QModelIndex& index);
// Whether box cuts the text of its current item.
bool ComboTextCut(const QComboBox* box);

} // namespace core
