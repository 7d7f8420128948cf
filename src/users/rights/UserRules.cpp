/*
 * Holds the database rules for deleting users and groups, clearing a journal and moving documents,
 * without any window. The questions build counting queries on USERS, TBL_GRP and USER_LOG; the
 * writes go through runReported, which turns a failed transaction into false. Key lists arrive as
 * comma-separated text and pass RequireIntegerList before they are joined into SQL. DeleteUsers
 * checks only the administrator's right itself, so a caller that needs WouldLeaveNoAdministrator
 * or UserReferenceReasons must ask them first.
 */
#include "users/rights/UserRules.h"

#include "core/data/TableDict.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "users/UserLookups.h"

#include <algorithm>

namespace users {

namespace {

// Counts administrators that meet the condition. Rows with U_GRP_ID set belong to an access group
// and are left out, and -1 is the stored "yes". The condition is joined in as text, so callers
// pass only key lists already checked to be integers.
int countUsers(const QString& condition)
{
    return D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM USERS WHERE U_GRP_ID IS NULL AND U_ADMIN=-1 AND ") +
                               condition,
                           {}, {}, QStringLiteral("N"), QMetaType::Int)
        .toInt();
}

// One write of the statements; false after RunWrite rolled back and told the failure.
bool runReported(const std::function<void()>& statements)
{
    try {
        D1->RunWrite(statements);
        return true;
    } catch (const AbortError&) {
        // An abort is passed on to the caller and not reported as an ordinary failed write.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QString AccessGroupPickSql()
{
    // The left join keeps groups without a TBL_GRP row of their own. The group asked for by key
    // comes back whatever its period or master table, so a picker can still show a value already
    // stored.
    return QStringLiteral(
        " SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and TG.TG_MASTER_TABLE='GRP' "
        "WHERE (G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
        "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID");
}

int WorkingUserKey(const core::SettingsList& settings)
{
    const int session = D1 ? D1->CurrentUserKey() : 0;
    return session > 0 ? session : settings.value(QStringLiteral("U_KEY_ID")).toInt();
}

bool AdministratorWorking(const core::SettingsList& settings)
{
    // Without D1 the answer is false straight away, and IsAdmin is not asked.
    return D1 && D1->IsAdmin(WorkingUserKey(settings), true);
}

bool UserRowNeedsAdministrator(const UserAccessRow& row)
{
    // These defaults describe a new user: with key 0 nothing is read, so a set flag or a single
    // group already differs from them and needs an administrator.
    bool storedAdmin = false;
    QString storedLogin;
    QList<int> storedGroups;
    if (row.key > 0) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT U_ADMIN, U_LOGIN FROM USERS WHERE U_KEY_ID=:K AND U_GRP_ID IS NULL"));
        q->setParam(QStringLiteral("K"), row.key);
        q->open();
        if (!q->isEmpty()) {
            storedAdmin = q->field(QStringLiteral("U_ADMIN")).asInteger() == -1;
            storedLogin = q->field(QStringLiteral("U_LOGIN")).asString();
        }
        q->close();
        q->setSql(QStringLiteral("SELECT TG_GRP_ID FROM TBL_GRP WHERE TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=:K"));
        q->setParam(QStringLiteral("K"), row.key);
        q->open();
        for (; !q->eof(); q->next()) storedGroups << q->field(0).asInteger();
        q->close();
    }
    if (row.admin != storedAdmin) return true;
    QList<int> groups = row.groups;
    // Order and repeats must not count as a change: {3, 1, 3} and {1, 3} both become {1, 3}.
    // std::unique drops only neighbours, so the sort has to come first.
    for (QList<int>* list : {&groups, &storedGroups}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    if (groups != storedGroups) return true;
    // From here on flag and groups are unchanged. An ordinary user's login and password may be
    // written by others; an administrator's may not.
    if (!storedAdmin) return false;
    return row.login != storedLogin || row.passwordChanged;
}

bool AnyAdministrator(const QString& userKeys)
{
    // An empty list would give "IN ()", which is not valid SQL.
    if (userKeys.trimmed().isEmpty()) return false;
    return countUsers(QStringLiteral("U_KEY_ID IN (") + core::RequireIntegerList(userKeys) + QLatin1Char(')')) > 0;
}

bool InAnyGroup(int userKey)
{
    return D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM TBL_GRP WHERE TG_MASTER_TABLE='USERS' AND "
                                          "TG_MASTER_ID=:K"),
                           {QStringLiteral("K")}, {userKey}, QStringLiteral("N"), QMetaType::Int)
               .toInt() > 0;
}

bool WouldLeaveNoAdministrator(const QString& userKeys)
{
    if (userKeys.trimmed().isEmpty()) return false;
    const QString keys = core::RequireIntegerList(userKeys);
    // Whichever rows are selected and whichever is current: the program keeps a user who
    // may manage the others.
    return countUsers(QStringLiteral("U_KEY_ID IN (") + keys + QLatin1Char(')')) > 0 &&
           countUsers(QStringLiteral("U_KEY_ID NOT IN (") + keys + QLatin1Char(')')) == 0;
}

QString UserReferenceReasons(const QString& userKeys, const core::SettingsList& settings)
{
    const QString keys = core::RequireIntegerList(userKeys);
    QString reasons;
    if (!D1->CheckUsersUnused(keys, settings)) reasons += QStringLiteral(" \r\n");
    // Each row here yields one reason line when its count is above 0; a further table that names
    // users needs only a row.
    const struct {
        const char* table;
        const char* column;
        const char* caption;
    } kReferences[] = {{"FIRM", "F_MASTER_USER", "Фірм: "},
                       {"FIRM_HIS", "FH_MASTER_USER", "Історії фірм: "},
                       {"ACTION_F", "ACT_MASTER_USER", "Повідомлень: "},
                       {"EMAIL_TPL", "ET_MASTER_USER", "Списків розсилок: "},
                       // The journal keeps who worked when: the database would take it along.
                       {"USER_LOG", "UL_USER_ID", "Записів журналу реєстрації (хто і коли працював): "}};
    for (const auto& r : kReferences) {
        const int n = D1->CountRecords(QString::fromLatin1(r.table), QStringLiteral("*"), {keys},
                                       {QString::fromLatin1(r.column)});
        if (n > 0) reasons += QString::fromUtf8(r.caption) + QString::number(n) + QStringLiteral(".\r\n");
    }
    // A session not ended: the user may be working in the program now, on this computer or
    // another one.
    const int open = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM USER_LOG WHERE UL_LOGOUT IS NULL AND "
                                                    "UL_USER_ID IN (") +
                                         keys + QLatin1Char(')'),
                                     {}, {}, QStringLiteral("N"), QMetaType::Int)
                         .toInt();
    if (open > 0)
        reasons += QStringLiteral("Сеансів без виходу (користувач може працювати в програмі зараз): ") +
                   QString::number(open) + QStringLiteral(".\r\n");
    return reasons;
}

bool DeleteUsers(const QString& userKeys, const core::SettingsList& settings)
{
    const QString keys = core::RequireIntegerList(userKeys);
    // The working user's right is asked only when an administrator is among the keys, so deleting
    // ordinary users brings no refusal here.
    if (AnyAdministrator(keys) && !AdministratorWorking(settings)) return false;
    // The database takes the memberships, allowed periods and own firms of each deleted user
    // along in the same transaction (a user with a journal is not deleted).
    const bool written = runReported([&] {
        D2->DeleteToBin(nullptr, QStringLiteral("USERS"), false, true, settings, keys, QStringLiteral("U_KEY_ID"));
    });
    // Done after the write has ended, and only when the users are really gone.
    if (written) RefreshUserLookups();
    return written;
}

bool DeleteAccessGroup(int groupKey, const core::SettingsList& settings)
{
    if (!AdministratorWorking(settings)) return false;
    // The group and the USERS row tied to it by U_GRP_ID go in one write, so neither is left
    // without the other when a delete fails.
    return runReported([&] {
        D2->DeleteToBin(nullptr, QStringLiteral("GRP"), false, true, settings, QString::number(groupKey),
                        QStringLiteral("G_KEY_ID"));
        D1->DeleteRecord(QStringLiteral("USERS"), {QStringLiteral("U_GRP_ID")}, {groupKey}, false, false);
    });
}

bool ClearUserLog(int userKey)
{
    // Nothing is asked here: TUserLogListForm::ClearLog checks the right and confirms before it
    // calls.
    return runReported([&] {
        D1->DeleteRecord(QStringLiteral("USER_LOG"), {QStringLiteral("UL_USER_ID")}, {userKey}, false, false);
    });
}

bool MoveUserDocuments(int fromUser, int toUser)
{
    const auto tables = core::tableDictRows();
    core::ProgressStart(int(tables.size()));
    // Every table in one transaction: a failure anywhere leaves every table as it was,
    // and the user is told why instead of finding the dialog just still open.
    const bool moved = runReported([&] {
        for (const core::TableDictRow& row : tables) {
            const QString table = QString::fromLatin1(row.name);
            const QString column = core::TableMasterUserColumn(table);
            // Views and tables without a responsible-user column are passed over. The same column
            // is both searched and set: moving from 5 to 9 turns each 5 in it into 9.
            if (!row.isView && !column.isEmpty())
                D1->UpdateRecord(table, {column}, {fromUser}, {column}, {toUser}, false, false);
            // Skipped tables step as well, because the progress was started with the count of all
            // rows of the dictionary.
            core::ProgressStep();
        }
    });
    core::ProgressStop();
    return moved;
}

} // namespace users
