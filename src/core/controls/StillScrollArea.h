#pragma once
// A scroll area that stays where the user left it while the focus moves through its fields.
// Qt's scrolls to every field Tab reaches, with a margin around it, so a form the user works
// by pointing at the same places slides away under the pointer. This one scrolls only to
// bring into sight a field the focus reached that is wholly out of sight, and no further than
// that field's edge.
#include <QScrollArea>

class TStillScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit TStillScrollArea(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};
