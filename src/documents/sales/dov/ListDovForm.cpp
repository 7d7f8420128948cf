/*
 * Shows the powers of attorney as a reduced form of the shared sales list. The SQL comes from the
 * dov namespace, and opening and deletion are passed on with the list's query and settings. One
 * table of action names decides what remains usable: CreateKindActions hides every action outside
 * it, apart from the selection action, and MenuOrder arranges the same names. The filter box is
 * hidden whenever the window is shown.
 */
#include "documents/sales/dov/ListDovForm.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/dov/DovForm.h"
#include "documents/sales/dov/DovRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QGroupBox>

namespace sales {

namespace {

const SalesListColumn kDovColumns[] = {
    {"DV_ACTIVE", "А", 10},
    {"DV_DDATE", "Дата", 60},
    {"DV_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"DV_TOTAL", "Сума", 80},
    {"DV_ORDER_TEXT", "Замовлення", 200},
    {"MFC_CONTACT", "Видано", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"DV_USERNAME", "Змінив", 70},
    {"DV_CHNG_DDATE", "Змінено", 130},
    {"DV_CRT_DDATE", "Створено", 130},
};

// The list of what stays, not of what goes: an action newly added to the shared list is hidden
// here until its name is entered.
const char* const kDovActions[] = {"NewDovAction",     "CopyDovAction",    "EditDovAction",   "DeleteDovAction",
                                   "PrintDovAction",   "FirmDovAction",    "FindDovAction",   "RefreshDovAction",
                                   "HistoryDovAction", "ExportDovAction"};

} // namespace

TListDovForm::TListDovForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("DOV")), parent)
{
    setWindowTitle(QStringLiteral("Довіреності"));
}

TListDovForm::~TListDovForm() = default;

const QList<SalesListColumn>& TListDovForm::DovColumns()
{
    // Filled once on first use and never changed, so callers may keep the reference.
    static const QList<SalesListColumn> columns(std::begin(kDovColumns), std::end(kDovColumns));
    return columns;
}

QStringList TListDovForm::ActionNames()
{
    QStringList names;
    for (const char* n : kDovActions) names << QString::fromLatin1(n);
    return names;
}

QString TListDovForm::ListSql(const QStringList& paramNames) const
{
    // The statement is the same whichever parameters are given, unlike the contract list, which
    // builds its text from their names.
    Q_UNUSED(paramNames)
    return dov::ListSql();
}

QString TListDovForm::PrintSql() const { return dov::PrintSql(); }
QList<SalesListColumn> TListDovForm::Columns() const { return DovColumns(); }
TSalesDocForm* TListDovForm::CreateEditor() { return new TDovForm(this); }

void TListDovForm::OpenEditor(int key)
{
    // The text is the name under which the registry looks up the editor; renaming the class alone
    // does not change it.
    framework::OpenEditor(QStringLiteral("TDovForm"), ListQuery(), key, Settings());
}

bool TListDovForm::DeleteKeys(const QString& keys) { return D2->DeleteDov(keys, ListQuery(), Settings()); }

void TListDovForm::CreateKindActions()
{
    // The shape's actions that a power of attorney has not (templates, e-mail, the group
    // changes, the filters) are neither shown nor reachable by their keys.
    const QStringList own = ActionNames();
    // Works on the actions already attached to this widget, so the shared ones must exist before
    // this runs. They are hidden and not deleted, which keeps pointers to them valid.
    for (QAction* a : actions()) {
        const QString name = a->objectName();
        // Names are compared exactly, including case. SelectDovAction is kept although it is not
        // in the table or in the menu.
        if (own.contains(name) || name == QLatin1String("SelectDovAction")) continue;
        a->setVisible(false);
        a->setShortcut(QKeySequence());
    }
}

QStringList TListDovForm::MenuOrder() const
{
    // Holds the ten names of kDovActions plus separators. A name added only here would still be
    // hidden by CreateKindActions.
    return {QStringLiteral("NewDovAction"),    QStringLiteral("CopyDovAction"),    QStringLiteral("EditDovAction"),
            QStringLiteral("DeleteDovAction"), QStringLiteral("-"),                QStringLiteral("PrintDovAction"),
            QStringLiteral("-"),               QStringLiteral("FindDovAction"),    QStringLiteral("FirmDovAction"),
            QStringLiteral("RefreshDovAction"), QStringLiteral("HistoryDovAction"), QStringLiteral("-"),
            QStringLiteral("ExportDovAction")};
}

void TListDovForm::showEvent(QShowEvent* event)
{
    // The base goes first, so the box is hidden after whatever the shared form does on showing; a
    // missing box is simply skipped.
    TSalesListForm::showEvent(event);
    // No type tree and no filters: the filter column is not shown at all.
    if (auto* filter = findChild<QGroupBox*>(QStringLiteral("DovFilterGB"))) filter->setVisible(false);
}

} // namespace sales
