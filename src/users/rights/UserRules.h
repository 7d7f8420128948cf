#pragma once
// The rules of the users list and its two tools, apart from their windows: who may be
// deleted, what refers to a user, deleting users and access groups, clearing a user's
// journal and handing a user's documents over to another user. Each write runs in the
// session's write transaction.
#include <QList>
#include <QString>

namespace core { class SettingsList; }

namespace users {

// The access groups as the group pickers show them (parameters G_KEY_ID, G_PERIOD_ID,
// G_MF_ID, G_MASTER_TABLE).
QString AccessGroupPickSql();

// The user working now: the session's, which a change of user in the menu form updates,
// else the settings' U_KEY_ID (a window keeps the settings it was opened with).
int WorkingUserKey(const core::SettingsList& settings);

// Only an administrator grants or takes the administrator's flag, puts a user into an
// access group or takes him out of one, and sets the rights of a group. Whether the working
// user is an administrator; when not, false after the session's message "Тільки
// адміністратор може виконувати цю операцію".
bool AdministratorWorking(const core::SettingsList& settings);

// A user's row as a save would write it: his key (0: a new user), the administrator flag,
// the access groups he is to be in, his login, and whether a new password was typed.
struct UserAccessRow {
    int key = 0;
    bool admin = false;
    QList<int> groups;
    QString login;
    bool passwordChanged = false;
};
// Whether writing the row changes what only an administrator may change, against what is
// stored: the flag, the groups, and the login or password of an administrator (with them
// one would work as he does).
bool UserRowNeedsAdministrator(const UserAccessRow& row);
// Whether any of the users (comma-separated keys) is an administrator.
bool AnyAdministrator(const QString& userKeys);
// Whether the user belongs to any access group.
bool InAnyGroup(int userKey);

// Whether deleting the users (comma-separated keys) would leave no user who is an
// administrator: the keys hold an administrator and no other one is left.
bool WouldLeaveNoAdministrator(const QString& userKeys);

// The reasons the users cannot be deleted, as the refusal lists them: " \r\n" first when
// documents name them as responsible (after the offer to show those documents), then one
// line per kind of record that names them ("Фірм: 2.\r\n" …). Empty: nothing refers to them.
QString UserReferenceReasons(const QString& userKeys, const core::SettingsList& settings);

// Deletes the users for good in one write: their memberships, allowed periods and own
// firms and their journal go with them. An administrator among them is deleted by an
// administrator only. True when written; a refusal or a failure is told (a failure rolled
// back).
bool DeleteUsers(const QString& userKeys, const core::SettingsList& settings);

// Deletes the access group for good in one write: its rights row, its memberships and its
// nesting links go with it; only an administrator does, since its members lose its rights.
// True when written; a refusal or a failure is told (a failure rolled back).
bool DeleteAccessGroup(int groupKey, const core::SettingsList& settings);

// Every journal row of the user, in one write. True when written.
bool ClearUserLog(int userKey);

// Every record whose responsible user is fromUser gets toUser, in every table the table
// dictionary names a responsible-user column for, in one write. False, after the
// write-error message, when the write failed: then nothing changed.
bool MoveUserDocuments(int fromUser, int toUser);

} // namespace users
