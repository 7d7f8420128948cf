// TD2: one column of the chosen records set to one value in one write.
#include "framework/dm2/ParamsChangeForm.h"
#include "framework/dm2/TD2.h"

#include "core/session/ModalRun.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"

bool TD2::GroupChangeParam(const QString& table, const QString& keyField, const QString& keys, const QString& fieldName,
                           const QString& currentValue, const QString& label, int mode, db::Query* listSource,
                           const QString& category, const QString& period, const QString& listKeyField,
                           const QString& listField)
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    if (keys.trimmed().isEmpty()) return false;
    // Only the chosen records: a key list that is anything else is refused before the
    // user is asked anything.
    const QString keyList = core::RequireIntegerList(keys);
    core::RequireSqlIdentifier(table);
    core::RequireSqlIdentifier(keyField);
    core::RequireSqlIdentifier(fieldName);
    TParamsChangeForm form(dialogParent());
    form.Setup(mode, listSource, category, period, label, currentValue, listField, listKeyField);
    if (core::execModal(form) != QDialog::Accepted) return false;
    const QString value = D1->SelectedText();
    try {
        // No value chosen from a list is no value, not an empty text.
        return D1->UpdateRecord(table, {keyField}, {keyList}, {fieldName},
                                {value.isEmpty() ? QVariant() : QVariant(value)}, true, false);
    } catch (const db::DbError&) {
        // Rolled back and told by the write; the records keep their values.
        return false;
    }
}
