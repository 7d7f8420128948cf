/*
 * Finds a window's data-aware edit or memo by name, types into it as a user would, and supplies
 * and compares field values. A test takes a BoundBox from boundBox, types the text from
 * typedTextFor with typeInto, then checks the stored value with sameFieldValue.
 */
#include "support/BoundBoxes.h"

#include "core/controls/DBControls.h"
#include "platform/data/MemDataSet.h"
#include "support/UiDriver.h"

#include <QVariant>

namespace testsupport {

bool BoundBox::readOnly() const
{
    if (auto* edit = qobject_cast<TDBEdit*>(widget)) return edit->isReadOnly();
    if (auto* memo = qobject_cast<TDBMemo*>(widget)) return memo->isReadOnly();
    return false;
}

// An edit is looked for first, then a memo; with neither, the widget stays null.
BoundBox boundBox(QWidget& window, const QString& name)
{
    BoundBox box;
    if (auto* edit = window.findChild<TDBEdit*>(name)) {
        box.widget = edit;
        box.field = edit->DataField();
    } else if (auto* memo = window.findChild<TDBMemo*>(name)) {
        box.widget = memo;
        box.field = memo->DataField();
    }
    return box;
}

// Needs a box that was found. A memo is left by clearing the focus, without the Tab key.
void typeInto(const BoundBox& box, const QString& text)
{
    if (auto* edit = qobject_cast<TDBEdit*>(box.widget)) {
        retypeText(edit, text);
        pressKey(edit, Qt::Key_Tab);
        return;
    }
    typeText(box.widget, text);
    box.widget->clearFocus();
}

QString typedTextFor(const data::MemDataSet& dataSet, const QString& field)
{
    switch (dataSet.fieldDefs().at(dataSet.fieldIndex(field)).kind) {
    case data::FieldKind::Float: case data::FieldKind::Integer: case data::FieldKind::SmallInt:
    case data::FieldKind::LargeInt:
        return QStringLiteral("777");
    case data::FieldKind::Date: case data::FieldKind::DateTime:
        return QStringLiteral("01.01.2030");
    default:
        return QStringLiteral("Набрано");
    }
}

bool sameFieldValue(const QVariant& a, const QVariant& b)
{
    const bool emptyA = a.isNull() || a.toString().trimmed().isEmpty();
    const bool emptyB = b.isNull() || b.toString().trimmed().isEmpty();
    // Null equals blank text, but not 0, whose text is not empty.
    if (emptyA || emptyB) return emptyA == emptyB;
    const auto isDate = [](const QVariant& v) {
        return v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate;
    };
    // One date is enough to compare by day, so 08:00 and 17:00 of one day are equal.
    if (isDate(a) || isDate(b)) return a.toDate() == b.toDate();
    bool numberA = false, numberB = false;
    const double x = a.toDouble(&numberA), y = b.toDouble(&numberB);
    // 1.004 equals 1.00, while 1.01 does not.
    if (numberA && numberB) return qAbs(x - y) < 0.005;
    return a.toString().trimmed() == b.toString().trimmed();
}

} // namespace testsupport
