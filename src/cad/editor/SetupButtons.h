#pragma once
// The "..." beside a lookup of the CAD set-up (a plan, a template, a hatch, an export set)
// opens the editor of the record chosen there. While it cannot, its tool tip says why: none
// made yet, with where they are made; none chosen; or no right to change them.
#include <QString>

class QAction;

namespace cad {

// Where the period's CAD plans, templates, hatches, text styles and export sets are made.
QString CadSetupPlace();

// Enables the button's action when a record is chosen and the user may change the table's
// records; its tool tip is then hint, otherwise the reason: noneMade ("Шаблонів CAD острову
// немає") followed by where they are made, when the lookup holds none; "Виберіть …" with
// chooseWhat when one is to be chosen; the missing right.
void UpdateSetupButton(QAction* action, const QString& hint, bool chosen, bool anyRecord, const QString& table,
                       const QString& noneMade, const QString& chooseWhat);

} // namespace cad
