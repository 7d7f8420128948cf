#pragma once
// Small helpers the balance, expense and project reports share.
#include "core/session/Messages.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>

namespace reportswin::texts {

inline QString l1(const char* text) { return QString::fromLatin1(text); }
inline QString u8(const char* text) { return QString::fromUtf8(text); }

// The own firms' keys as a statement may hold them: whole numbers only. With none chosen the
// user is asked to choose and the report ends.
inline QString OwnFirmKeyList(const QString& keys)
{
    QStringList out;
    for (const QString& item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = item.trimmed().toInt(&ok);
        if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Невірний список наших фірм: ") + keys);
        out << QString::number(key);
    }
    if (out.isEmpty()) {
        core::messageDlg(QStringLiteral("Виберіть нашу фірму!"), core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    return out.join(QLatin1Char(','));
}

// Nothing matched: the user is told, the report ends.
[[noreturn]] inline void NoData()
{
    core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Information, core::mbOK);
    throw AbortError();
}

} // namespace reportswin::texts
