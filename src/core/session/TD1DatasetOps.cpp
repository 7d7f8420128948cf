// Operations editors and lists share on datasets and edit controls: copying rows and
// fields, setting fields on every row, column sums and joined texts, required-field
// checks, and writing a picked firm or date into a field.
#include "core/session/TD1.h"
#include "core/session/Messages.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1DataSetRows_p.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolTip>
#include <QWidget>

namespace td1ops {

TD1::ControlHint& controlHintHook()
{
    static TD1::ControlHint hint;
    return hint;
}

namespace {

bool layoutHolds(const QLayout* layout, const QWidget* control)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (const QWidget* w = item->widget(); w && (w == control || w->isAncestorOf(control))) return true;
        if (const QLayout* inner = item->layout(); inner && layoutHolds(inner, control)) return true;
    }
    return false;
}

} // namespace

QString formRowLabel(const QWidget* control)
{
    // A field of a form layout whose row holds more than the field (its "..." button) has a
    // label without a buddy: the row tells.
    for (const QFormLayout* form : control->window()->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            const auto* text = label ? qobject_cast<const QLabel*>(label->widget()) : nullptr;
            if (!field || !text) continue;
            const QWidget* w = field->widget();
            if ((w && (w == control || w->isAncestorOf(control))) || (field->layout() && layoutHolds(field->layout(), control)))
                return text->text();
        }
    return {};
}

bool isEditing(const data::MemDataSet& dataset)
{
    using State = data::MemDataSet::State;
    return dataset.state() == State::Edit || dataset.state() == State::Insert;
}

void requirePairs(const QStringList& names, const QVariantList& values)
{
    if (names.size() != values.size())
        throw ProgramError(QStringLiteral("Помилка програми. Значень полів не стільки, скільки полів"));
}

// The zero of the date-time kinds: the day the day count starts from, at midnight.
const QDate& zeroDate()
{
    static const QDate date(1899, 12, 30);
    return date;
}

template <class ValueOf>
void copyFields(ValueOf&& sourceValue, data::MemDataSet& target, const QStringList& fieldNames,
                const QVariantList& values)
{
    requirePairs(fieldNames, values);
    if (!isEditing(target))
        throw ProgramError(QStringLiteral("Помилка програми. Набір даних, куди копіюються поля, не редагується"));
    for (const data::FieldDef& def : target.fieldDefs()) {
        // The dataset fills its own read-only fields (keys it numbers, locked fields).
        if (def.readOnly || fieldNames.contains(def.name, Qt::CaseInsensitive)) continue;
        QVariant value;
        if (!sourceValue(def.name, value)) continue;
        target.setValue(def.name, value);
    }
    for (int i = 0; i < fieldNames.size(); ++i)
        if (target.hasField(fieldNames[i])) target.setValue(fieldNames[i], values[i]);
}

QString joinRows(td1rows::Rows& rows, const QStringList& fieldNames, const QStringList& separators,
                 const QString& defaultText)
{
    QString result;
    QString lastSeparator;
    while (rows.next()) {
        for (int i = 0; i < fieldNames.size(); ++i) {
            if (fieldNames[i].isEmpty()) continue;
            lastSeparator = separators.value(i);
            result += rows.text(fieldNames[i]) + lastSeparator;
        }
    }
    result.chop(lastSeparator.size());
    return result.isEmpty() ? defaultText : result;
}

} // namespace td1ops

// --- copying --------------------------------------------------------------------------

void TD1::CopyRecordFields(const data::MemDataSet& source, data::MemDataSet& target, const QStringList& fieldNames,
                           const QVariantList& values)
{
    td1ops::copyFields(
        [&source](const QString& name, QVariant& value) {
            if (!source.hasField(name)) return false;
            value = source.value(name);
            return true;
        },
        target, fieldNames, values);
}

void TD1::CopyRecordFields(const db::Query& source, data::MemDataSet& target, const QStringList& fieldNames,
                           const QVariantList& values)
{
    td1ops::copyFields(
        [&source](const QString& name, QVariant& value) {
            const int f = source.fieldIndex(name);
            if (f < 0) return false;
            value = source.field(f).asVariant();
            return true;
        },
        target, fieldNames, values);
}

void TD1::AppendAllRows(data::MemDataSet& source, data::MemDataSet& target)
{
    for (source.first(); !source.eof(); source.next()) {
        target.append();
        CopyRecordFields(source, target, {}, {});
        target.post();
    }
}

void TD1::AppendAllRows(db::Query& source, data::MemDataSet& target)
{
    if (!source.isOpen()) return;
    for (source.first(); !source.eof(); source.next()) {
        target.append();
        CopyRecordFields(source, target, {}, {});
        target.post();
    }
}

// --- every row ------------------------------------------------------------------------

void TD1::SetFieldsOnAllRows(data::MemDataSet& dataset, const QStringList& fieldNames, const QVariantList& values)
{
    if (!dataset.isActive()) return;
    td1ops::requirePairs(fieldNames, values);
    const bool wasEditing = td1ops::isEditing(dataset);
    {
        td1rows::NaturalOrderGuard natural(dataset);
        td1rows::MemWalkGuard guard(dataset);
        for (dataset.first(); !dataset.eof(); dataset.next()) {
            if (!td1ops::isEditing(dataset)) dataset.edit();
            for (int i = 0; i < fieldNames.size(); ++i) dataset.setValue(fieldNames[i], values[i]);
            dataset.post();
        }
    }
    if (wasEditing) dataset.edit();
}

double TD1::SumColumn(data::MemDataSet& dataset, const QString& fieldName)
{
    if (!dataset.isActive()) return 0;
    const bool wasEditing = td1ops::isEditing(dataset);
    double sum = 0;
    {
        td1rows::MemWalkGuard guard(dataset);
        for (dataset.first(); !dataset.eof(); dataset.next()) sum += dataset.asFloat(fieldName);
    }
    if (wasEditing) dataset.edit();
    return sum;
}

double TD1::SumColumn(db::Query& dataset, const QString& fieldName)
{
    if (!dataset.isOpen()) return 0;
    dataset.fetchAll();
    const int f = dataset.field(fieldName).index();
    double sum = 0;
    for (int r = 0; r < dataset.fetchedCount(); ++r) sum += dataset.fieldAt(r, f).asFloat();
    return sum;
}

QString TD1::JoinRowValues(data::MemDataSet& dataset, const QStringList& fieldNames, const QStringList& separators,
                           const QString& defaultText)
{
    td1rows::MemRows rows(dataset);
    return td1ops::joinRows(rows, fieldNames, separators, defaultText);
}

QString TD1::JoinRowValues(db::Query& dataset, const QStringList& fieldNames, const QStringList& separators,
                           const QString& defaultText)
{
    td1rows::QueryRows rows(dataset);
    return td1ops::joinRows(rows, fieldNames, separators, defaultText);
}

// --- required fields ----------------------------------------------------------------------

bool TD1::IsFieldEmpty(const data::MemDataSet& dataset, const QString& fieldName)
{
    const QVariant v = dataset.value(fieldName);  // raises a missing field's error
    if (!v.isValid() || v.isNull()) return true;
    const int f = dataset.fieldIndex(fieldName);
    using K = data::FieldKind;
    switch (dataset.fieldDefs().at(f).kind) {
    case K::Integer: case K::SmallInt: case K::LargeInt: case K::AutoInc:
        return v.toLongLong() == 0;
    case K::Float:
        return v.toDouble() == 0;
    case K::Date:
        return v.toDate() == td1ops::zeroDate();
    case K::DateTime:
        return v.toDateTime() == QDateTime(td1ops::zeroDate(), QTime(0, 0));
    case K::Boolean:
        return false;
    case K::Blob:
        return v.toByteArray().isEmpty();
    case K::String: case K::Memo:
        break;
    }
    return v.toString().isEmpty();
}

bool TD1::IsFieldEmpty(const db::Query& dataset, const QString& fieldName)
{
    const db::Field field = dataset.field(fieldName);
    if (field.isNull()) return true;
    using T = db::FieldType;
    switch (field.type()) {
    case T::SmallInt: case T::Integer: case T::BigInt:
        return field.asInt64() == 0;
    case T::Float: case T::Double: case T::Numeric:
        return field.asFloat() == 0;
    case T::Date:
        return field.asDate() == td1ops::zeroDate();
    case T::Time:
        return field.asTime() == QTime(0, 0);
    case T::DateTime:
        return field.asDateTime() == QDateTime(td1ops::zeroDate(), QTime(0, 0));
    case T::Boolean:
        return false;
    case T::Blob:
        return field.asBytes().isEmpty();
    default:
        return field.asString().isEmpty();
    }
}

bool TD1::CheckRequiredFields(const data::MemDataSet& dataset, const QList<QWidget*>& controls,
                              const QStringList& fieldNames, const QList<bool>& checks, QLabel* line)
{
    const bool useChecks = checks.size() == fieldNames.size();
    for (int i = 0; i < fieldNames.size(); ++i) {
        if (useChecks && !checks[i]) continue;
        if (!IsFieldEmpty(dataset, fieldNames[i])) continue;
        QWidget* control = core::ShownControl(controls.value(i));
        try {
            FocusControl(control);
        } catch (...) {
            // The hint still tells which field is missing.
        }
        // The line stays until the field is filled, where it covers no control and no label.
        core::ShowRequiredFieldLine(control, dataset, fieldNames[i], line);
        // The balloon at the field would lie over the controls under it: it is shown only
        // where no line says it in sight (an observer of hints still hears of it).
        const QLabel* shown = line ? line : core::RequiredFieldLine(control ? control->window() : nullptr);
        if (td1ops::controlHintHook() || !shown || !shown->isVisible())
            ShowControlHint(control, QStringLiteral("Потрібно заповнити це поле"));
        return false;
    }
    if (line) core::HideRequiredFieldLine(nullptr, line);
    else if (QWidget* control = controls.value(0)) core::HideRequiredFieldLine(control->window());
    return true;
}

bool TD1::CheckRequiredFieldsWithMessage(const data::MemDataSet& dataset, const QList<QWidget*>& controls,
                                         const QStringList& fieldNames)
{
    for (int i = 0; i < fieldNames.size(); ++i) {
        if (!IsFieldEmpty(dataset, fieldNames[i])) continue;
        QWidget* control = core::ShownControl(controls.value(i));
        const auto focus = [control] {
            try {
                FocusControl(control);
            } catch (...) {
                // The message still tells which field is missing.
            }
        };
        focus();
        core::messageDlg(core::RequiredFieldText(control), core::MsgKind::Warning, core::mbOK);
        // Back on the field once the message is closed.
        focus();
        return false;
    }
    return true;
}

namespace td1ops {
namespace {

// The label of the control, else of the row it stands in with its buttons; empty when none.
QString labelText(const QWidget* control, const QList<QLabel*>& labels)
{
    for (const QWidget* w = control; w && w != control->window(); w = w->parentWidget())
        for (const QLabel* label : labels)
            if (label->buddy() == w) return label->text();
    return formRowLabel(control);
}

// Whether the user types or picks a value in the widget (an edit inside a combo or spin box
// is part of its box).
bool entersValue(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<const QComboBox*>(w->parentWidget()) && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// The title of the tab page the control stands on, when no label names it and it is a memo
// that is the one field of that page no label names, or the page's only field: the page's
// title is then what the form calls it (a memo filling a page of its own, "П1", "Примітки").
QString tabPageTitle(const QWidget* control, const QList<QLabel*>& labels)
{
    const QWidget* page = control->parentWidget();
    const QTabWidget* tabs = nullptr;
    for (; page && page != control->window(); page = page->parentWidget()) {
        const QWidget* stack = page->parentWidget();
        tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && qobject_cast<const QStackedWidget*>(stack)) break;
        tabs = nullptr;
    }
    if (!tabs) return {};
    // A one-line field among labelled ones is a part of the page (the read-only name beside a
    // kind's combo), not what the page is called.
    const bool memo = qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control);
    for (const QWidget* w : page->findChildren<QWidget*>()) {
        if (w == control || !entersValue(w) || !w->isVisibleTo(page)) continue;
        if (!memo || labelText(w, labels).isEmpty()) return {};
    }
    return tabs->tabText(tabs->indexOf(const_cast<QWidget*>(page)));
}

} // namespace
} // namespace td1ops

QString TD1::ControlCaption(const QWidget* control)
{
    const QString text = ControlLabel(control);
    if (!text.isEmpty() || !control) return text;
    return control->toolTip().section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString TD1::ControlLabel(const QWidget* control)
{
    if (!control) return {};
    const QList<QLabel*> labels = control->window()->findChildren<QLabel*>();
    QString text = td1ops::labelText(control, labels);
    // A group that stands for its field (a contour, a picture) is called by its title.
    if (const auto* group = qobject_cast<const QGroupBox*>(control); group && text.isEmpty()) text = group->title();
    if (text.isEmpty()) text = td1ops::tabPageTitle(control, labels);
    // "&&" shows one ampersand, a single one marks the accelerator.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

void TD1::SetControlHint(ControlHint hint) { td1ops::controlHintHook() = std::move(hint); }

void TD1::ShowControlHint(QWidget* control, const QString& text)
{
    if (!control) return;
    if (const ControlHint& hint = td1ops::controlHintHook()) {
        hint(control, text);
        return;
    }
    QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), text, control);
}

// --- picked values -------------------------------------------------------------------------

void TD1::PickFirmIntoField(db::Query* listDataSet, int currentKey, data::MemDataSet* target,
                            const QString& fieldName, const core::SettingsList& settings)
{
    const int key = PickFirm(currentKey, settings);
    if (key <= 0) return;
    if (target) {
        const int f = target->fieldIndex(fieldName);
        if (f < 0) target->fieldDef(fieldName);  // raises the missing field's error
        if (target->fieldDefs().at(f).readOnly) {
            core::messageDlg(QStringLiteral("Зміна фірми заборонена. Спочатку розблокуйте поле фірми!"),
                             core::MsgKind::Error, core::mbOK);
        } else {
            if (!td1ops::isEditing(*target)) target->edit();
            target->setValue(fieldName, key);
            target->post();
        }
    }
    RefreshDataSet(listDataSet);
}

void TD1::PickDateIntoField(data::MemDataSet& dataset, const QString& fieldName)
{
    QDateTime start;
    if (!IsFieldEmpty(dataset, fieldName)) {
        const QVariant v = dataset.value(fieldName);
        start = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : v.toDate().startOfDay();
    }
    if (!start.isValid()) start = QDate::currentDate().startOfDay();
    SetCalendarDate(start);
    QDateTime chosen = start;
    if (!RunDatePicker(chosen)) return;
    SetCalendarDate(chosen);
    if (!td1ops::isEditing(dataset)) dataset.edit();
    dataset.setValue(fieldName, CalendarDate());
}
