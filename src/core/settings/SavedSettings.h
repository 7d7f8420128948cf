#pragma once
// Settings saved while windows are open reach those windows: a window's settings list
// follows what the settings dialogs save, so an action run afterwards works with the
// value saved, not with the one the window was opened with.
#include <QStringList>

class QObject;

namespace core {

class SettingsList;

// What one save stored: the effective entries (names and values as the settings list
// holds them) of one period's or one user's settings.
struct SavedSettings {
    int periodKey = 0;   // the period they belong to; 0: every period
    int userKey = 0;     // the user they belong to; 0: every user
    QStringList names;
    QStringList values;
};

// While owner lives, every save of its list's period ("PD_KEY_ID") and user ("U_KEY_ID") replaces the saved
// entries of list in place (an entry the list lacks is appended); the entries the window
// put there itself stay as they are. A list followed twice is changed once.
void FollowSavedSettings(QObject* owner, SettingsList* list);
// Hands a save to every list that follows.
void TellSettingsSaved(const SavedSettings& saved);

} // namespace core
