#pragma once
// The wait cursor for the lifetime of a scope, on every path out; nothing where
// there is no screen (tools, tests without a GUI application).
#include <Qt>

namespace core {

class BusyCursor {
public:
    explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on;
};

// Shows or removes one wait cursor (for waits that span several calls).
void SetWaitCursor(bool on);

} // namespace core
