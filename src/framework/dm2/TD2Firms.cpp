// Deleting counterparties: to the archive of deleted firms first, erased from there.
#include "framework/dm2/TD2.h"

#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

bool TD2::DeleteFirms(const QString& keys, db::Query* dataSet, const core::SettingsList& settings)
{
    if (keys.trimmed().isEmpty()) return false;
    // Keys reach SQL text only as a checked list of integers.
    const QString list = core::RequireIntegerList(keys);

    // Live firms and firms already in the archive are told apart row by row, so a firm
    // still in use by the user never goes for good with archived ones beside it. An
    // empty flag counts as live.
    QList<int> live, archived;
    QStringList archivedNames;
    {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT F_KEY_ID, F_SNAME, F_IS_DELETED FROM FIRM WHERE F_KEY_ID IN (") + list +
                  QStringLiteral(") ORDER BY F_SNAME COLLATE WIN1251_UA, F_KEY_ID"));
        q->open();
        for (; !q->eof(); q->next()) {
            const int key = q->field(0).asInteger();
            if (!q->field(2).isNull() && q->field(2).asInteger() != 0) {
                archived << key;
                const QString name = q->field(1).asString();
                if (!archivedNames.contains(name)) archivedNames << name;
            } else {
                live << key;
            }
        }
        q->close();
    }
    if (live.isEmpty() && archived.isEmpty()) return false;

    if (!D1->CheckFirmsUnused(list, settings)) {
        AssistMessageDlg(QStringLiteral("Видалити фірми не можна. Спочатку слід повністю стерти документи, що "
                                        "посилаються на вибрані фірми"),
                         core::MsgKind::Error, core::mbOK, 0);
        return false;
    }

    const auto keyText = [](const QList<int>& keys) {
        QStringList parts;
        for (int k : keys) parts << QString::number(k);
        return parts.join(QLatin1Char(','));
    };
    bool changed = false;
    if (!live.isEmpty() &&
        AssistMessageDlg(QStringLiteral("Стерти вибрані фірми?\r\nФірми будуть переміщені до архіву видалених фірм."),
                         core::MsgKind::Confirmation, core::mbYesNo, 0) == core::mrYes) {
        const QString userName = D1->GetCurrentUserName(settings);
        D1->RunWrite([&] {
            D1->UpdateRecord(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {keyText(live)},
                             {QStringLiteral("F_IS_DELETED"), QStringLiteral("F_USERNAME")}, {-1, userName}, false,
                             false);
        });
        changed = true;
    }
    if (!archived.isEmpty()) {
        QString names = archivedNames.join(QStringLiteral(", "));
        if (names.size() > 1000) names = names.left(1000) + QStringLiteral("  ... ");
        if (AssistMessageDlg(QStringLiteral("Стерти фірми: ") + names + QLatin1Char('?') + QStringLiteral("\r\n") +
                                 QStringLiteral("Фірми будуть повністю стерті з бази даних!"),
                             core::MsgKind::Confirmation, core::mbYesNo, 0) == core::mrYes) {
            // A firm someone restored meanwhile stays.
            D1->RunWrite([&] { PurgeRecords(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), archived, true); });
            changed = true;
        }
    }
    if (changed && dataSet) D1->ReopenAndLocate(QStringLiteral("F_KEY_ID"), 0, true, dataSet);
    return changed;
}
