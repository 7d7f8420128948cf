/*
 * Fills and wires controls for document editors and applies small value conversions to settings
 * and goods sets. The helpers keep no state of their own: what outlasts a call lives in an event
 * filter owned by its control or in actions owned by the form. CreateTypeStateActions builds its
 * three actions with one local factory, so they share the enabling rule and differ in the watched
 * field and the effect.
 */
#include "documents/sales/common/SalesControls.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesDocForm.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QToolButton>
#include <QAction>
#include <QEvent>
#include <QWidget>

namespace sales {

void LoadResponsibleUsers(TDBLookupComboBox& box)
{
    auto users = D1->NewQuery();
    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME, U_LNAME FROM USERS WHERE (U_GRP_ID IS NULL OR U_GRP_ID=0) "
                                 "ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
    users->open();
    QStringList names;
    // Keys and names are filled in step, one entry each per user, because the box pairs them by
    // position.
    QVariantList keys;
    for (; !users->eof(); users->next()) {
        // Fields are read by their position in the SELECT: 0 is the key, 1 and 2 the names. "buh"
        // and "Accounting" give "buh | Accounting"; with an empty second name the text is just
        // "buh", without the bar.
        QString name = users->field(1).asString();
        if (!users->field(2).asString().isEmpty()) name += QStringLiteral(" | ") + users->field(2).asString();
        names << name;
        keys << users->field(0).asVariant();
    }
    box.SetListTable(QStringLiteral("USERS"));
    box.SetListItems(names, keys);
}

namespace {
class SalesClickFilter : public QObject {
public:
    SalesClickFilter(QObject* parent, std::function<void()> pick) : QObject(parent), m_pick(std::move(pick)) {}
    // Reacts to the release of any mouse button and swallows it, so the control itself never
    // handles that release. m_pick is called unchecked and must not be empty.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_pick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pick;
};
} // namespace

// The control owns the filter, which goes away with it. A second call adds a second filter, and Qt
// asks the newest first, so only the latest pick runs.
void OnClick(QWidget* control, std::function<void()> pick)
{
    if (control) control->installEventFilter(new SalesClickFilter(control, std::move(pick)));
}

QStringList SettingLines(const QString& value)
{
    QString v = value;
    // "A/// B \r\n\r\nC" becomes "A\n B \n\nC" after the next two steps, then splits into four
    // parts and ends as A, B, C. Trimming comes before the removal so that lines of blanks alone
    // go too.
    v.replace(QStringLiteral("///"), QStringLiteral("\n"));
    v.remove(QLatin1Char('\r'));
    QStringList lines = v.split(QLatin1Char('\n'));
    for (QString& l : lines) l = l.trimmed();
    lines.removeAll(QString());
    return lines;
}

void SetOnAllLines(data::MemDataSet& goods, const QString& field, const QVariant& value)
{
    if (!goods.isActive() || goods.isEmpty()) return;
    TD1::SetFieldsOnAllRows(goods, {field}, {value});
}

TypeStateActions CreateTypeStateActions(TSalesDocForm& form, const TypeStateSetup& setup, QToolButton* typeButton,
                                        QToolButton* stateButton, QToolButton* clearButton)
{
    TypeStateActions out;
    const QString table = QString::fromLatin1(form.Kind().table);
    // The lambdas hold the form by reference; the actions are its children and do not outlive it.
    const auto make = [&form](const char* name, const QString& caption, const char* hint, const QString& field,
                              std::function<void()> run, QToolButton* button) {
        auto* action = new QAction(caption, &form);
        action->setIconText(caption);  // a button shows the icon text, from which "..." would be stripped
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromUtf8(hint));
        form.addAction(action);
        core::SetActionUpdate(action, [&form, field] {
            data::MemDataSet* h = form.Header();
            return h && h->isActive() && !h->isEmpty() && h->asInteger(field) != 0 && D2;
        });
        core::SetActionExecute(action, std::move(run));
        // The button takes its text, hint and enabled state from the action, so the rule above
        // governs the button as well.
        if (button) button->setDefaultAction(action);
        return action;
    };
    // The category and caption are kept as bare pointers, so the strings in setup must last as
    // long as the actions; literals do. The period's key is read from the settings at each run,
    // not when the action is made.
    const auto editTypes = [&form, table](const char* category, const char* caption, const QString& field) {
        return [&form, table, category, caption, field] {
            D2->EditTypeCategory(QString::fromLatin1(category), QString::fromUtf8(caption), table,
                                 form.Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), field, {},
                                 form.Settings());
        };
    };
    const QString type = form.Col("TYPE"), state = form.Col("STATE"), user = form.Col("MASTER_USER");
    out.openType = make(setup.typeAction, QStringLiteral("..."), setup.typeHint, type,
                        editTypes(setup.typeCategory, setup.typeCaption, type), typeButton);
    out.openState = make(setup.stateAction, QStringLiteral("..."), setup.stateHint, state,
                         editTypes(setup.stateCategory, setup.stateCaption, state), stateButton);
    // Watches the user field, so it is enabled only while a responsible user is set. Its effect
    // uses Header() without a test and relies on the enabling rule having found one.
    out.clearMasterUser = make(setup.clearAction, QStringLiteral("X"), "Очистити", user,
                               [&form, user] {
                                   TD2::SetResponsibleUser(form.Header()->asInteger(form.Col("F_ID")), form.Settings(),
                                                           form.Header(), user);
                               },
                               clearButton);
    return out;
}

} // namespace sales
