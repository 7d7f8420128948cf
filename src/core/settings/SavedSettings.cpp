/*
 * Keeps a process-wide register of settings lists and copies each save into the lists it concerns.
 * FollowSavedSettings adds an entry, and TellSettingsSaved walks the entries, filtering by period
 * and user. Entries whose owner is gone are dropped at the start of both calls.
 */
#include "core/settings/SavedSettings.h"

#include "core/settings/SettingsList.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace core {

namespace {

struct Follower {
    // QPointer turns null when the owner is destroyed, but list is a plain pointer, so the list
    // must live as long as its owner.
    QPointer<QObject> owner;
    SettingsList* list = nullptr;
};

// Main thread only, as the windows are.
QList<Follower>& followers()
{
    static QList<Follower> list;
    return list;
}

void prune()
{
    followers().removeIf([](const Follower& f) { return f.owner.isNull(); });
}

} // namespace

void FollowSavedSettings(QObject* owner, SettingsList* list)
{
    if (!owner || !list) return;
    prune();
    for (const Follower& f : std::as_const(followers()))
        if (f.list == list && f.owner == owner) return;
    followers().append({owner, list});
}

void TellSettingsSaved(const SavedSettings& saved)
{
    // This must come before the loop, because a list may have gone together with its owner.
    prune();
    for (const Follower& f : std::as_const(followers())) {
        SettingsList& list = *f.list;
        // A list without PD_KEY_ID reads as 0 and so is skipped by a save for a particular period;
        // the user test below works alike.
        if (saved.periodKey != 0 && list.intValue(QStringLiteral("PD_KEY_ID"), 0) != saved.periodKey) continue;
        if (saved.userKey != 0 && list.intValue(QStringLiteral("U_KEY_ID"), 0) != saved.userKey) continue;
        for (int i = 0; i < saved.names.size() && i < saved.values.size(); ++i) {
            const int at = list.indexOfName(saved.names.at(i));
            if (at >= 0) list.setValueAt(at, saved.values.at(i));
            else list.append(saved.names.at(i), saved.values.at(i));
        }
    }
}

} // namespace core
