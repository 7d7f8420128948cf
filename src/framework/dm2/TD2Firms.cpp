// Deleting counterparties: to the archive of deleted firms first, erased from there.
#include "framework/dm2/TD2.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

namespace {

QString checkedKeys(const QString& keys)
{
    QStringList parts;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Невірний список ключів: ") + keys);
        if (!parts.contains(QString::number(key))) parts << QString::number(key);
    }
    return parts.join(QLatin1Char(','));
}

// No document names one of the firms.
bool firmsUnused(const QString& list)
{
    const int used = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM ALLDOCS WHERE F_KEY_ID IN (") + list +
                                         QStringLiteral(")"),
                                     {}, {}, QStringLiteral("N"), QMetaType::Int)
                         .toInt();
    if (used == 0) return true;
    core::messageDlg(QStringLiteral("Вибрані фірми використовуються документами в програмі.\r\nПоказати документи?"),
                     core::MsgKind::Warning, core::mbYesNo);
    return false;
}

} // namespace

void TD2::DeleteFirms(const QString& keys, db::Query* dataSet, const core::SettingsList& settings)
{
    const QString list = checkedKeys(keys);
    if (list.isEmpty()) return;
    if (!firmsUnused(list)) {
        core::messageDlg(QStringLiteral("Видалити фірми не можна. Спочатку слід повністю стерти документи, що посилаються на "
                                        "вибрані фірми"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // Live firms and firms already in the archive are told apart row by row, so a firm
    // still in use by the user never goes for good with archived ones beside it.
    QStringList live, archived, archivedNames;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT F_KEY_ID, F_SNAME, F_IS_DELETED FROM FIRM WHERE F_KEY_ID IN (") + list +
              QStringLiteral(") ORDER BY F_SNAME, F_KEY_ID"));
    q->open();
    for (; !q->eof(); q->next()) {
        const QString key = QString::number(q->field(0).asInteger());
        if (!q->field(2).isNull() && q->field(2).asInteger() != 0) {
            archived << key;
            archivedNames << q->field(1).asString();
        } else {
            live << key;
        }
    }
    q->close();
    bool changed = false;
    if (!live.isEmpty() &&
        core::messageDlg(QStringLiteral("Стерти вибрані фірми?\r\nФірми будуть переміщені до архіву видалених фірм."),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes) {
        D1->RunWrite([&] {
            D1->UpdateRecord(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {live.join(QLatin1Char(','))},
                             {QStringLiteral("F_IS_DELETED"), QStringLiteral("F_USERNAME")},
                             {-1, D1->GetCurrentUserName(settings)}, false, false);
        });
        changed = true;
    }
    if (!archived.isEmpty()) {
        QString names = archivedNames.join(QStringLiteral(", "));
        if (names.size() > 1000) names = names.left(1000) + QStringLiteral("  ... ");
        if (core::messageDlg(QStringLiteral("Стерти фірми: ") + names +
                                 QStringLiteral("?\r\nФірми будуть повністю стерті з бази даних!"),
                             core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes) {
            DeleteToBin(nullptr, QStringLiteral("FIRM"), true, true, settings, archived.join(QLatin1Char(',')),
                        QStringLiteral("F_KEY_ID"));
            changed = true;
        }
    }
    if (changed && dataSet) D1->RefreshDataSet(dataSet);
}
