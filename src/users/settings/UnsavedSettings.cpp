/*
 * Tells whether a window's inputs differ from what was last stored, by comparing texts. Each value
 * has a function that reads its present state and the text kept at the last mark; a page is
 * changed when one of its pairs differs. MarkSaved has to run once after loading, since
 * ChangedPages reports nothing before it.
 */
#include "users/settings/UnsavedSettings.h"
#include "core/startup/LostWork.h"
#include "users/settings/ColorBox.h"

#include "core/session/Messages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace users {

QString ControlState(const QWidget* control)
{
    if (!control) return QString();
    // Asked first, so a colour box is read by its colour whatever widget it derives from.
    if (const auto* color = qobject_cast<const TColorBox*>(control)) return QString::number(color->Value());
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
    // Index and text both count: typing into an editable box can change the text while the index
    // stays, as from "2|abc" to "2|abcd".
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return QString::number(combo->currentIndex()) + QLatin1Char('|') + combo->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return memo->toPlainText();
    // The button group is found only as a child of the box; with no button checked the id is -1.
    if (qobject_cast<const QGroupBox*>(control)) {
        // A group of radio buttons: the one checked.
        if (const auto* group = control->findChild<QButtonGroup*>()) return QString::number(group->checkedId());
    }
    // A control of another kind gives the same empty text each time and so never counts as
    // changed.
    return QString();
}

void UnsavedSettings::AddPage(const QString& page, std::function<bool()> save)
{
    // Adding a page again replaces its save but keeps its place in the order.
    if (!m_pages.contains(page)) m_pages << page;
    m_saves.insert(page, std::move(save));
}

void UnsavedSettings::AddValue(const QString& page, const QString& name, State state)
{
    // Names are compared across all pages, as MarkValueSaved looks a value up by name alone.
    for (const Value& v : std::as_const(m_values))
        if (v.name == name) return;
    if (!m_pages.contains(page)) m_pages << page;
    m_values << Value{page, name, std::move(state), QString()};
}

void UnsavedSettings::AddControl(const QString& page, QWidget* control)
{
    if (!control) return;
    // The pointer is kept for later reads, so the control must live as long as the states are
    // read. Controls without an object name share the empty one, and only the first is kept.
    AddValue(page, control->objectName(), [control] { return ControlState(control); });
}

void UnsavedSettings::MarkSaved()
{
    for (Value& v : m_values) v.saved = v.state();
    m_loaded = true;
}

void UnsavedSettings::MarkPageSaved(const QString& page)
{
    // Leaves m_loaded as it is, unlike MarkSaved.
    for (Value& v : m_values)
        if (v.page == page) v.saved = v.state();
}

void UnsavedSettings::MarkValueSaved(const QString& name)
{
    for (Value& v : m_values)
        if (v.name == name) v.saved = v.state();
}

QStringList UnsavedSettings::ChangedPages() const
{
    QStringList pages;
    if (!m_loaded) return pages;
    // In the order the pages were given, so the saves run as the window lists them.
    for (const QString& page : m_pages)
        for (const Value& v : m_values)
            if (v.page == page && v.state() != v.saved) {
                pages << page;
                break;
            }
    return pages;
}

bool UnsavedSettings::MayClose()
{
    // With the database lost no save can succeed: nothing is offered.
    if (core::DatabaseLost()) return true;
    const QStringList changed = ChangedPages();
    if (changed.isEmpty()) return true;
    switch (core::messageDlg(QStringLiteral("Були внесені зміни !\n\rЗаписати?"), core::MsgKind::Confirmation,
                             core::mbYesNoCancel)) {
    case core::mrYes:
        // Every changed page is written; one refused keeps the window open on what was typed.
        for (const QString& page : changed) {
            const auto save = m_saves.value(page);
            // The first refusal ends the loop: pages saved before it stay written, later ones are
            // not tried. Nothing is marked here, so a save has to mark its own page.
            if (save && !save()) return false;
        }
        return true;
    case core::mrNo: return true;
    default: return false;
    }
}

} // namespace users
