/*
 * Remembers in one INI section how a window was left, and puts it back later: its geometry, the
 * contents of its controls, a dataset row and the position of a query. FormStateKindOf sorts an
 * object into a kind, and SaveControlState and RestoreControlState both branch on it, so the two
 * sides must be changed together. Entries are named after the object, the dataset field or the
 * window's class, which makes these names part of the stored format. Texts are squeezed into one
 * line when saved, and memos are split again when restored.
 */
#include "core/settings/FormState.h"
#include "core/settings/IniText.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

#include <cmath>
#include <limits>

namespace {

const QString kFormStateSectionPrefix = QStringLiteral("Останні значення>");
const QString kFormStateLineBreak = QStringLiteral("///");

// A value is one line of the INI text: a line break inside it would cut the value
// and leave the rest as a line of its own.
QString formStateOneLine(QString text)
{
    // The pair has to go before the single characters: "a", CR, LF, "b" gives "a///b", while the
    // loop alone would put in two markers and restore an extra blank line.
    text.replace(QLatin1String("\r\n"), kFormStateLineBreak);
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(c, kFormStateLineBreak);
    return text;
}

// Whatever kind of break was saved, a plain line feed comes back.
QString formStateLines(QString text) { return text.replace(kFormStateLineBreak, QStringLiteral("\n")); }

// Accepts either the MDI frame or the window inside it, and returns null for a window outside an
// MDI area. Only the direct parent is looked at, so a control deeper in the form does not lead to
// its frame.
QMdiSubWindow* formStateSubWindow(QWidget* form)
{
    if (!form) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form)) return sub;
    return qobject_cast<QMdiSubWindow*>(form->parentWidget());
}

// A form is known by the class of the window the user sees, not by its MDI frame.
QString formStateClassKey(QWidget* form, const char* ident)
{
    // Either way of naming the form leads to the same key, for example "QDialog>Left". Two windows
    // of one class share their entries within a section, and renaming the class loses them.
    QMdiSubWindow* sub = formStateSubWindow(form);
    QWidget* inner = sub && sub->widget() ? sub->widget() : form;
    return QLatin1String(inner->metaObject()->className()) + u'>' + QLatin1String(ident);
}

// Decides between the date and the date-time format. Saving and restoring both ask it, so the
// display format must be set before either runs.
bool formStateDateOnly(const QDateTimeEdit* edit)
{
    return !(edit->displayedSections() & QDateTimeEdit::TimeSections_Mask);
}

void formStateSaveEdit(MemIniFile& ini, const QString& section, const QString& name, QObject* object)
{
    // A combo box is kept by its text, not by its index, so the right item is found again after
    // the list has been reordered or extended.
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        ini.WriteString(section, name, formStateOneLine(combo->currentText()));
    } else if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(object)) {
        if (formStateDateOnly(dateEdit)) ini.WriteDate(section, name, dateEdit->date());
        else ini.WriteDateTime(section, name, dateEdit->dateTime());
    } else if (auto* spin = qobject_cast<QSpinBox*>(object)) {
        ini.WriteInteger(section, name, spin->value());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(object)) {
        ini.WriteFloat(section, name, spin->value());
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        ini.WriteString(section, name, formStateOneLine(edit->text()));
    }
}

void formStateRestoreCombo(QComboBox* combo, const QString& text)
{
    // Both flags are needed so that items differing only in case, or beginning alike, are not
    // taken for one another.
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else if (combo->isEditable()) {
        // The order matters: changing the index resets the edit text, so the text has to be set
        // afterwards. Without the reset the old item would stay current under a foreign text.
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
    // A fixed list whose item is gone keeps its current item.
}

void formStateRestoreEdit(const MemIniFile& ini, const QString& section, const QString& name, QObject* object)
{
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        formStateRestoreCombo(combo, ini.ReadString(section, name, QString()));
    } else if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(object)) {
        // A missing entry gives an invalid value, which the check below rejects, so the control
        // keeps what it shows. A bare date gets midnight so that it can be compared with the
        // limits.
        const QDateTime value = formStateDateOnly(dateEdit)
            ? QDateTime(ini.ReadDate(section, name, QDate()), QTime(0, 0))
            : ini.ReadDateTime(section, name, QDateTime());
        if (value.isValid() && value >= dateEdit->minimumDateTime() && value <= dateEdit->maximumDateTime()) {
            if (formStateDateOnly(dateEdit)) dateEdit->setDate(value.date());
            else dateEdit->setDateTime(value);
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(object)) {
        // The smallest int marks a missing entry, so that a stored 0 is still restored. A value
        // outside the limits is ignored, not clamped: with a range of 1 to 10, a stored 50 leaves
        // the box as it was.
        constexpr int kMissing = std::numeric_limits<int>::min();
        const int value = ini.ReadInteger(section, name, kMissing);
        if (value != kMissing && value >= spin->minimum() && value <= spin->maximum()) spin->setValue(value);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(object)) {
        // NaN plays the same part here; it must be tested with isnan, because it compares unequal
        // even to itself.
        const double value = ini.ReadFloat(section, name, std::nan(""));
        if (!std::isnan(value) && value >= spin->minimum() && value <= spin->maximum()) spin->setValue(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        edit->setText(ini.ReadString(section, name, QString()));
    }
}

// Saves the current row, one entry per field. The names carry no prefix for the dataset, so a
// field and a control with the same name in one section would share an entry.
void formStateSaveDataSet(MemIniFile& ini, const QString& section, const data::MemDataSet& dataSet)
{
    if (!dataSet.isActive()) return;
    for (const data::FieldDef& def : dataSet.fieldDefs()) {
        // Binary data has no text form in the settings.
        if (def.kind == data::FieldKind::Blob) continue;
        ini.WriteString(section, def.name, formStateOneLine(dataSet.asString(def.name)));
    }
}

void formStateRestoreDataSet(const MemIniFile& ini, const QString& section, data::MemDataSet& dataSet)
{
    if (!dataSet.isActive()) return;
    // The saved values go into a new row; rows already in the dataset are not overwritten.
    dataSet.append();
    for (const data::FieldDef& def : dataSet.fieldDefs()) {
        if (def.readOnly || def.kind == data::FieldKind::Blob) continue;
        QString text = ini.ReadString(section, def.name, QString());
        if (def.kind == data::FieldKind::Memo) text = formStateLines(text);
        try {
            dataSet.setValue(def.name, text);
        } catch (const VedError&) {
            // Saved under another type of the field: the field stays empty rather than
            // the window failing to open for good.
        }
    }
    try {
        dataSet.post();
    } catch (...) {
        // Drops the half-made row before passing the error on, so that the dataset is not left in
        // the middle of an insertion.
        dataSet.cancel();
        throw;
    }
}

// The index is a position in the group's button list, so inserting a button before others shifts
// the meaning of saved values. -1 stands for no button checked; other numbers out of range change
// nothing.
void formStateRestoreGroup(QButtonGroup* group, int index)
{
    const QList<QAbstractButton*> buttons = group->buttons();
    if (index >= 0 && index < buttons.size()) {
        buttons[index]->setChecked(true);
    } else if (index == -1) {
        if (QAbstractButton* checked = group->checkedButton()) {
            // An exclusive group lets no button go off by itself.
            const bool exclusive = group->exclusive();
            // Exclusivity is lifted just for the uncheck and then put back as it was found.
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(exclusive);
        }
    }
}

void formStateRestorePages(QWidget* pages, int index)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(pages)) {
        // A page hidden or disabled since (rights, settings) is not forced open.
        if (index >= 0 && index < tabs->count() && tabs->isTabVisible(index) && tabs->isTabEnabled(index))
            tabs->setCurrentIndex(index);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(pages)) {
        if (index >= 0 && index < stack->count()) stack->setCurrentIndex(index);
    }
}

} // namespace

namespace core {

QString FormStateSection(const QString& formName) { return kFormStateSectionPrefix + formName; }

// The order of the tests matters. Datasets and button groups are no widgets, so they come before
// the widget cast; the test for a window comes last, so that a control shown as a window of its
// own still counts as a control. Buttons that cannot be checked have no state to keep.
FormStateKind FormStateKindOf(const QObject* object)
{
    if (!object) return FormStateKind::Other;
    if (qobject_cast<const data::MemDataSet*>(object)) return FormStateKind::DataSet;
    if (qobject_cast<const QButtonGroup*>(object)) return FormStateKind::ButtonGroup;
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget) return FormStateKind::Other;
    if (qobject_cast<const QMdiSubWindow*>(widget)) return FormStateKind::Form;
    if (qobject_cast<const QTabWidget*>(widget) || qobject_cast<const QStackedWidget*>(widget))
        return FormStateKind::Pages;
    if (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget))
        return FormStateKind::Memo;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->isCheckable() ? FormStateKind::Button : FormStateKind::Other;
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QDateTimeEdit*>(widget) || qobject_cast<const QSpinBox*>(widget) ||
        qobject_cast<const QDoubleSpinBox*>(widget))
        return FormStateKind::Edit;
    if (widget->isWindow() || qobject_cast<const QMdiSubWindow*>(widget->parentWidget())) return FormStateKind::Form;
    return FormStateKind::Other;
}

// Climbs from the object itself to the nearest window or MDI child, and prefers the inner window
// to its frame. Null for a null pointer or an object that is no widget.
QWidget* FormOfWidget(QObject* widget)
{
    for (auto* w = qobject_cast<QWidget*>(widget); w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub->widget() ? sub->widget() : sub;
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget())) return w;
    }
    return nullptr;
}

// Inside an MDI area the close goes to the frame, so that frame and contents go together.
void CloseForm(QWidget* form)
{
    if (QMdiSubWindow* sub = formStateSubWindow(form)) sub->close();
    else if (form) form->close();
}

void SaveFormGeometry(MemIniFile& ini, const QString& section, QWidget* form)
{
    if (!form) return;
    QMdiSubWindow* sub = formStateSubWindow(form);
    // Position and size are those of the MDI frame where there is one, since the inner window's
    // own position is relative to that frame. For a maximised window the maximised size is what
    // gets stored.
    const QWidget* frame = sub ? static_cast<QWidget*>(sub) : form;
    ini.WriteInteger(section, formStateClassKey(form, "Left"), frame->x());
    ini.WriteInteger(section, formStateClassKey(form, "Top"), frame->y());
    ini.WriteInteger(section, formStateClassKey(form, "Height"), frame->height());
    ini.WriteInteger(section, formStateClassKey(form, "Width"), frame->width());
    ini.WriteBool(section, formStateClassKey(form, "State"), frame->isMaximized());
}

bool SavedFormMaximized(const MemIniFile& ini, const QString& section, QWidget* form)
{
    return form && ini.ReadBool(section, formStateClassKey(form, "State"), false);
}

void SaveQueryState(MemIniFile& ini, const QString& section, const db::Query& query)
{
    const QString name = query.objectName();
    // A closed query leaves the earlier entry alone, whereas an open one without rows overwrites
    // it with an empty text. The first field serves as the row's key, so it should identify the
    // row.
    if (name.isEmpty() || !query.isOpen() || query.fieldCount() == 0) return;
    const QString text = query.isEmpty() ? QString() : query.field(0).asString();
    ini.WriteString(section, name, formStateOneLine(text));
}

void RestoreQueryState(const MemIniFile& ini, const QString& section, db::Query& query, QStringList* paramList)
{
    const QString name = query.objectName();
    if (name.isEmpty()) return;
    const QString text = ini.ReadString(section, name, QString());
    // An open query is moved to the saved row at once. Otherwise the caller gets "name=value",
    // such as "Firms=12", to use later; this also happens with an empty text, even when the query
    // is open.
    if (query.isOpen() && !text.isEmpty() && query.fieldCount() > 0) query.locate(query.fieldName(0), text);
    else if (paramList) paramList->append(name + u'=' + text);
}

void SaveControlState(MemIniFile& ini, const QString& section, QObject* object)
{
    const FormStateKind kind = FormStateKindOf(object);
    // Handled before the name check, because a dataset is stored under its field names and needs
    // no object name. Other objects without a name are skipped.
    if (kind == FormStateKind::DataSet) {
        formStateSaveDataSet(ini, section, *static_cast<data::MemDataSet*>(object));
        return;
    }
    const QString name = object ? object->objectName() : QString();
    if (name.isEmpty()) return;
    switch (kind) {
    case FormStateKind::Button:
        ini.WriteBool(section, name, static_cast<QAbstractButton*>(object)->isChecked());
        break;
    case FormStateKind::ButtonGroup: {
        auto* group = static_cast<QButtonGroup*>(object);
        // With nothing checked the lookup gives -1, which formStateRestoreGroup understands as
        // clearing the group.
        ini.WriteInteger(section, name, int(group->buttons().indexOf(group->checkedButton())));
        break;
    }
    case FormStateKind::Pages:
        if (auto* tabs = qobject_cast<QTabWidget*>(object)) ini.WriteInteger(section, name, tabs->currentIndex());
        else ini.WriteInteger(section, name, static_cast<QStackedWidget*>(object)->currentIndex());
        break;
    case FormStateKind::Memo: {
        auto* plain = qobject_cast<QPlainTextEdit*>(object);
        const QString text = plain ? plain->toPlainText() : static_cast<QTextEdit*>(object)->toPlainText();
        ini.WriteString(section, name, formStateOneLine(text));
        break;
    }
    case FormStateKind::Edit:
        formStateSaveEdit(ini, section, name, object);
        break;
    default:
        break;
    }
}

// A missing entry is not neutral for every kind: a button is unchecked, a group goes to its first
// button, pages try the first page, and memos and line edits are emptied. Number and date boxes
// keep their values. Setting a control emits its usual change signals, so connected handlers run
// during the restore.
void RestoreControlState(const MemIniFile& ini, const QString& section, QObject* object)
{
    const FormStateKind kind = FormStateKindOf(object);
    if (kind == FormStateKind::DataSet) {
        formStateRestoreDataSet(ini, section, *static_cast<data::MemDataSet*>(object));
        return;
    }
    const QString name = object ? object->objectName() : QString();
    if (name.isEmpty()) return;
    switch (kind) {
    case FormStateKind::Button:
        static_cast<QAbstractButton*>(object)->setChecked(ini.ReadBool(section, name, false));
        break;
    case FormStateKind::ButtonGroup:
        formStateRestoreGroup(static_cast<QButtonGroup*>(object), ini.ReadInteger(section, name, 0));
        break;
    case FormStateKind::Pages:
        formStateRestorePages(static_cast<QWidget*>(object), ini.ReadInteger(section, name, 0));
        break;
    case FormStateKind::Memo: {
        const QString text = formStateLines(ini.ReadString(section, name, QString()));
        if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) plain->setPlainText(text);
        else static_cast<QTextEdit*>(object)->setPlainText(text);
        break;
    }
    case FormStateKind::Edit:
        formStateRestoreEdit(ini, section, name, object);
        break;
    default:
        break;
    }
}

} // namespace core
