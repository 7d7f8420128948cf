#pragma once
// The data-aware boxes of an editor as a test works them: found by name (a one-line edit or
// a memo) with the field each shows, typed into as a user types, and the values compared
// with what the database gives back.
#include <QString>

class QVariant;
class QWidget;
namespace data { class MemDataSet; }

namespace testsupport {

struct BoundBox {
    QWidget* widget = nullptr;   // none when the window has no such box
    QString field;
    bool readOnly() const;
};
BoundBox boundBox(QWidget& window, const QString& name);
// Types the text over what the box shows and leaves it with Tab.
void typeInto(const BoundBox& box, const QString& text);
// What a user would type into a box of the field: a number, a date or a text by its kind.
QString typedTextFor(const data::MemDataSet& dataSet, const QString& field);
// Whether two values of one field stand for the same (empty and null alike, dates by the
// day, numbers to the cent): a stored one against the edited one.
bool sameFieldValue(const QVariant& a, const QVariant& b);

} // namespace testsupport
