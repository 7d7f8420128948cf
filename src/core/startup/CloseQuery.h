#pragma once
// A window that may hold what the user typed and not yet wrote. Closing several windows at
// once ("Закрити всі", the end of the program, another database) asks each of them before
// any goes, so that one answer "Скасувати" keeps every window where it was.

namespace core {

class CloseQuery {
public:
    virtual ~CloseQuery() = default;
    // Asked before the window is closed together with others: true lets it go (what was
    // typed written or given up as the user answered); false stops the whole close. A
    // window that answered true is then closed without a second question.
    virtual bool MayCloseWithOthers() = 0;
};

} // namespace core
