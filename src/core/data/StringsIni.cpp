/*
 * Keeps typed values as name and value lines in a caller's string list, and carries the state of a
 * form's controls through the same lines. Writes append and reads find the first line of a name,
 * so a list that is to be saved anew has to be emptied by the caller beforehand. SaveControls and
 * LoadControls walk the object tree in the same way and hand named objects to SaveObject and
 * LoadObject, which must stay matched kind by kind. Dates travel as day numbers, grid selections
 * as quoted texts.
 */
#include "core/data/StringsIni.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>

namespace {

// Day 0 of the stored dates: 1 January 1900 is day 2. Changing it would shift the dates in lists
// already saved.
const QDate kStringsIniDayZero(1899, 12, 30);

// Objects are kept under their names; unnamed ones and Qt's inner parts have none to keep.
bool stringsIniNamed(const QObject* object)
{
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// A list panel carries its selection as a text property; the panel class lives above the
// core, so it is known by that property, not by name.
bool stringsIniIsListPanel(const QObject* object)
{
    return object->metaObject()->indexOfProperty(kListPanelSelectionProperty) >= 0;
}
// Tested by class name, so the core needs no header of that class.
bool stringsIniIsTreeCombo(const QObject* object) { return object->inherits("TRyDBComboTreeView"); }

// Composite controls keep their inner parts to themselves.
bool stringsIniDescends(const QWidget* widget)
{
    // A spin box holds a line edit and a combo box may hold a view; walking into them would store
    // such parts as controls of their own.
    return !qobject_cast<const QComboBox*>(widget) && !qobject_cast<const QAbstractSpinBox*>(widget) &&
           !qobject_cast<const QAbstractItemView*>(widget) && !stringsIniIsListPanel(widget) &&
           !stringsIniIsTreeCombo(widget);
}

bool stringsIniGridHasRows(const QAbstractItemView* grid)
{
    return grid->model() && grid->model()->rowCount() > 0;
}

// The enclosing quotes make a search match whole texts: "1" in quotes is not found inside "12" in
// quotes. A text a"b becomes "a""b".
QString stringsIniQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

TStringsIni::TStringsIni(QStringList* list, QChar separator) : m_list(list), m_separator(separator) {}

int TStringsIni::DateToDays(const QDate& date) { return int(kStringsIniDayZero.daysTo(date)); }
QDate TStringsIni::DaysToDate(int days) { return kStringsIniDayZero.addDays(days); }

void TStringsIni::RequireList() const
{
    if (!m_list) throw VedError(QStringLiteral("Не заданий елемент TStrings"));
}

// Compares what stands before the first separator, ignoring case, and passes over lines without a
// separator. A name that itself contains the separator is therefore never found. Without a list
// the answer is -1, so reads give their defaults where writes throw.
int TStringsIni::IndexOfName(const QString& name) const
{
    if (!m_list) return -1;
    for (int i = 0; i < m_list->size(); ++i) {
        const QString& line = m_list->at(i);
        const int sep = line.indexOf(m_separator);
        if (sep >= 0 && QStringView(line).left(sep).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void TStringsIni::WriteString(const QString& name, const QString& value)
{
    RequireList();
    // Never replaces an older line: after two writes of one name, reads still give the first
    // value.
    m_list->append(name + m_separator + value);
}

void TStringsIni::WriteInteger(const QString& name, int value) { WriteString(name, QString::number(value)); }

void TStringsIni::WriteBool(const QString& name, bool value)
{
    WriteString(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TStringsIni::WriteDate(const QString& name, const QDate& date) { WriteInteger(name, DateToDays(date)); }

QString TStringsIni::ReadString(const QString& name, const QString& defaultValue) const
{
    const int index = IndexOfName(name);
    if (index < 0) return defaultValue;
    const QString& line = m_list->at(index);
    // Cuts at the first separator only, so a value may contain the separator: "a=b=c" reads as
    // "b=c" for the name a.
    return line.mid(line.indexOf(m_separator) + 1);
}

int TStringsIni::ReadInteger(const QString& name, int defaultValue) const
{
    if (IndexOfName(name) < 0) return defaultValue;
    bool ok = false;
    const int value = ReadString(name, QString()).trimmed().toInt(&ok);
    // The default covers only an absent name. A line with an empty, non-numeric or too large value
    // gives 0.
    return ok ? value : 0;
}

bool TStringsIni::ReadBool(const QString& name, bool defaultValue) const
{
    if (IndexOfName(name) < 0) return defaultValue;
    const QString text = ReadString(name, QString()).trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    // "2" is true, while "0", "yes" and an empty value are false.
    return ok && number != 0;
}

QDate TStringsIni::ReadDate(const QString& name, const QDate& defaultValue) const
{
    if (IndexOfName(name) < 0) return defaultValue;
    // A value that is no integer becomes day 0, that is 30.12.1899, and not the default.
    return DaysToDate(ReadInteger(name, 0));
}

// --- controls -----------------------------------------------------------------------

void TStringsIni::SaveControls(QObject* owner, const QMetaObject* filter)
{
    // Checked before owner, so a call without a list throws even when there is nothing to save.
    RequireList();
    if (!owner) return;
    const QObjectList children = owner->children();
    // Direct children come first, nested ones after. The filter decides what is stored, not where
    // the walk goes, so a matching control inside a container of another class is still reached.
    // Names should be unique over the whole tree, since a load finds only the first line of a
    // name.
    for (QObject* child : children)
        if (stringsIniNamed(child) && (!filter || child->metaObject()->inherits(filter))) SaveObject(child);
    for (QObject* child : children)
        if (auto* widget = qobject_cast<QWidget*>(child); widget && stringsIniDescends(widget))
            SaveControls(widget, filter);
}

void TStringsIni::LoadControls(QObject* owner, const QMetaObject* filter)
{
    RequireList();
    if (!owner) return;
    const QObjectList children = owner->children();
    for (QObject* child : children)
        if (stringsIniNamed(child) && (!filter || child->metaObject()->inherits(filter))) LoadObject(child);
    for (QObject* child : children)
        if (auto* widget = qobject_cast<QWidget*>(child); widget && stringsIniDescends(widget))
            LoadControls(widget, filter);
}

// The first matching kind wins. A new kind needs a branch here and one in LoadObject that reads
// the same format.
void TStringsIni::SaveObject(QObject* object)
{
    const QString name = object->objectName();
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        WriteInteger(name, tabs->currentIndex());
    } else if (auto* group = qobject_cast<QButtonGroup*>(object)) {
        // The position among the group's buttons, not a button id, and -1 when none is checked.
        // Changing the order of the buttons changes what a saved number selects.
        WriteInteger(name, int(group->buttons().indexOf(group->checkedButton())));
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        WriteInteger(name, combo->currentIndex());
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        if (button->isCheckable()) WriteBool(name, button->isChecked());
    } else if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(object)) {
        WriteDate(name, dateEdit->date());
    } else if (auto* spin = qobject_cast<QSpinBox*>(object)) {
        WriteInteger(name, spin->value());
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        if (stringsIniIsTreeCombo(edit)) return;
        const QDate date = core::ShortDateFromText(edit->text());
        // An empty or mistyped text stops the whole save; lines appended before it stay in the
        // list.
        if (!date.isValid())
            throw VedError(QStringLiteral("'") + edit->text() + QStringLiteral("' не є правильною датою"));
        WriteDate(name, date);
    } else if (auto* dataSet = qobject_cast<data::MemDataSet*>(object)) {
        if (!dataSet->isActive()) return;
        for (const data::FieldDef& def : dataSet->fieldDefs())
            WriteString(name + def.name, dataSet->asString(def.name));
    } else if (auto* grid = qobject_cast<QAbstractItemView*>(object)) {
        if (stringsIniGridHasRows(grid)) WriteString(name, SaveGridSelection(grid));
    } else if (stringsIniIsListPanel(object)) {
        WriteString(name, object->property(kListPanelSelectionProperty).toString());
    }
}

void TStringsIni::LoadObject(QObject* object)
{
    const QString name = object->objectName();
    if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        // A negative saved index becomes page 0; one past the last page leaves the tabs as they
        // are.
        const int page = qMax(0, ReadInteger(name, 0));
        if (page < tabs->count()) {
            // The page may be hidden, so it is shown before it is made current.
            tabs->setTabVisible(page, true);
            tabs->setCurrentIndex(page);
        }
    } else if (auto* group = qobject_cast<QButtonGroup*>(object)) {
        const QList<QAbstractButton*> buttons = group->buttons();
        const int index = ReadInteger(name, -1);
        if (index >= 0 && index < buttons.size()) {
            buttons[index]->setChecked(true);
        } else if (QAbstractButton* checked = group->checkedButton()) {
            // An exclusive group lets no button go off by itself.
            const bool exclusive = group->exclusive();
            // The flag is lifted only for the unchecking and then put back as it was.
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(exclusive);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        const int index = ReadInteger(name, -1);
        // A saved index of 7 in a combo of 5 items clears the choice.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        if (button->isCheckable()) button->setChecked(ReadBool(name, false));
    } else if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(object)) {
        dateEdit->setDate(ReadDate(name, QDate::currentDate()));
    } else if (auto* spin = qobject_cast<QSpinBox*>(object)) {
        // Without a line the spin box keeps its present value, unlike the other controls, which
        // fall back to a fixed default or today.
        spin->setValue(ReadInteger(name, spin->value()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        if (stringsIniIsTreeCombo(edit)) return;
        edit->setText(core::ShortDateText(ReadDate(name, QDate::currentDate())));
    } else if (auto* dataSet = qobject_cast<data::MemDataSet*>(object)) {
        if (!dataSet->isActive()) return;
        using State = data::MemDataSet::State;
        // The dataset is put into an editing state before values are set; one already being edited
        // or inserted is left in that state. Nothing is posted here, so finishing the record is up
        // to the caller.
        if (dataSet->state() == State::Browse) {
            if (dataSet->isEmpty()) dataSet->append();
            else dataSet->edit();
        }
        for (const data::FieldDef& def : dataSet->fieldDefs())
            if (!def.readOnly) dataSet->setValue(def.name, ReadString(name + def.name, QStringLiteral("0")));
    } else if (auto* grid = qobject_cast<QAbstractItemView*>(object)) {
        if (stringsIniGridHasRows(grid)) RestoreGridSelection(grid, ReadString(name, QString()));
    } else if (stringsIniIsListPanel(object)) {
        object->setProperty(kListPanelSelectionProperty, ReadString(name, QString()));
    }
}

QString TStringsIni::SaveGridSelection(QAbstractItemView* grid)
{
    QString text;
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!model || !selection) return text;
    for (int row = 0; row < model->rowCount(); ++row)
        if (selection->isRowSelected(row, QModelIndex()))
            text += stringsIniQuoted(model->index(row, 0).data().toString());
    return text;
}

void TStringsIni::RestoreGridSelection(QAbstractItemView* grid, const QString& saved)
{
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    QItemSelectionModel* selection = grid ? grid->selectionModel() : nullptr;
    if (!model || !selection) return;
    const int rows = model->rowCount();
    // Rows are matched by text, not by number, so the selection survives sorting, and rows with
    // equal first-column texts are all selected. Rows selected earlier stay selected.
    for (int row = 0; row < rows; ++row)
        if (saved.contains(stringsIniQuoted(model->index(row, 0).data().toString())))
            selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Searches upward from the last row and stops at row 0, selected or not. An empty model gives
    // -1, and no current row is set.
    int current = rows - 1;
    while (current > 0 && !selection->isRowSelected(current, QModelIndex())) --current;
    // NoUpdate moves the current row without disturbing the selection just restored.
    if (current >= 0) selection->setCurrentIndex(model->index(current, 0), QItemSelectionModel::NoUpdate);
}
