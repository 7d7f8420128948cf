/*
 * Keeps a button's enabled state and tool tip in step: it works only with a record chosen and the
 * right to edit its table, and the tip names the first obstacle found.
 */
#include "cad/editor/SetupButtons.h"

#include "core/data/TableDict.h"
#include "core/session/TD1.h"

#include <QAction>

namespace cad {

QString CadSetupPlace() { return QStringLiteral("«Настройки (період) → Cad стенди»"); }

void UpdateSetupButton(QAction* action, const QString& hint, bool chosen, bool anyRecord, const QString& table,
                       const QString& noneMade, const QString& chooseWhat)
{
    if (!action) return;
    // Without a D1 there is no right, so the button stays off.
    const bool right = D1 && D1->HasEditRight(table);
    QString tip = hint;
    if (!anyRecord) tip = noneMade + QStringLiteral(": їх створюють у ") + CadSetupPlace() + QLatin1Char('.');
    else if (!chosen) tip = QStringLiteral("Виберіть ") + chooseWhat + QStringLiteral(" у списку.");
    else if (!right)
        tip = QStringLiteral("У Вас недостатньо прав змінювати записи таблиці «%1».").arg(core::TableCaption(table));
    action->setEnabled(chosen && right);
    action->setToolTip(tip);
    action->setStatusTip(tip);
}

} // namespace cad
