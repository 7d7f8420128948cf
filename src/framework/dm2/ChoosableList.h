#pragma once
// What the directory pickers of TD2 need of a list window beyond the open contract
// (ListRegistry.h): the window is a QDialog whose select action "ВИБРАТИ" writes
// TD1::SelectedKey (the firm list also TD1::SelectedText: the keys of every selected row,
// current row first, comma-separated, no repeats) and closes with OK. A registered list
// window that may serve a picker implements this interface; the picker finds it by
// dynamic_cast on the created window.
#include <QString>

namespace framework {

class ChoosableListWindow {
public:
    virtual ~ChoosableListWindow() = default;
    // Shows the select action, hidden while the window serves as an ordinary list.
    virtual void ShowSelectAction() = 0;
    // Moves the list to the record whose keyField equals key; false when none.
    virtual bool LocateRecord(const QString& keyField, int key) = 0;
};

// The goods list: its filters are set before it is shown as a picker.
class ChoosableGoodsList : public virtual ChoosableListWindow {
public:
    // The role (order) flag, group, category and kind filters with their switches; the
    // list re-queries.
    virtual void SetFilter(int isZakaz, int groupId, int categoryId, const QString& kindCode, bool roleFilterOn,
                           bool groupFilterOn, bool kindFilterOn, bool categoryFilterOn) = 0;
};

} // namespace framework
