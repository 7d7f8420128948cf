// Login and the user's session rights: the login dialog, the rights strings of the
// user's groups, the periods and own firms he may use, the user journal and the prompt
// that protects documents of another responsible user.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/LoginForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/RestoreNotice.h"
#include "core/session/SqlText.h"
#include "core/settings/Rights.h"
#include "core/settings/PasswordHash.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/StartupTrace.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QWidget>
#include <optional>
#include <utility>

namespace {
const QString kLoginUsers = QStringLiteral("USERS");

struct UserChangeHooks {
    TD1::UserChangeGuard guard;
    std::function<void()> changed;
};
UserChangeHooks& userChangeHooks()
{
    static UserChangeHooks hooks;
    return hooks;
}
const QString kLoginUserKey = QStringLiteral("U_KEY_ID");

// Only whole numbers reach an unquoted IN list.
QString loginIntegerList(const QString& joined)
{
    QStringList keys;
    for (const QString& part : joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (ok) keys << QString::number(key);
    }
    return keys.join(QLatin1Char(','));
}
} // namespace

bool TD1::LoginUser(core::SettingsList& settings)
{
    Q_UNUSED(settings)
    db::Query* users = LookupDataSet(QStringLiteral("UsersDS"));
    if (!users || !users->isOpen()) {
        OpenLookupQueries();
        users = LookupDataSet(QStringLiteral("UsersDS"));
    } else {
        // Read anew each time: a user added or removed since (here, by another program, on
        // another computer) is listed as he is now.
        ReopenAndLocate(kLoginUserKey, CurrentUserKey(), false, users);
    }
    users->locate(kLoginUserKey, CurrentUserKey());
    // A termination requested earlier in the start-up cancels every later dialog.
    if (TVedApplication::Terminated()) return false;
    bool confirmed = false;
    int userKey = 0;
    {
        TLoginForm form(*users, VEDMainForm);
        form.SetReason(std::exchange(d->nextLoginReason, QString()));
        platform::StartupTrace("login form made");
        confirmed = core::execModal(form) == core::mrOk;
        userKey = form.SelectedUserKey();
    }
    if (!confirmed || userKey == 0) {
        users->locate(kLoginUserKey, CurrentUserKey());
        return false;
    }
    platform::StartupTrace("login answered");
    const UserRights next = ReadUserRights(userKey);
    // A change of user: the windows he may not open go first, while the rights of the user
    // who worked in them still hold; one kept open keeps that user.
    const bool change = d->loggedIn;
    const UserChangeHooks& hooks = userChangeHooks();
    if (change && hooks.guard && !hooks.guard(next)) {
        users->locate(kLoginUserKey, CurrentUserKey());
        return false;
    }
    if (VEDMainForm) VEDMainForm->UpdateActions();
    d->userRights = next.rights;
    d->allowedPeriods = next.periods;
    d->allowedMyFirms = next.myFirms;
    d->loggedIn = true;
    SetCurrentUser(userKey);
    if (d->deferLoginLog) {
        WritePendingLoginLog();
        d->pendingLogUser = userKey;
        d->pendingLogTime = QDateTime::currentDateTime();
    } else {
        WriteUserLog(userKey, true);
    }
    if (change) {
        if (hooks.changed) hooks.changed();
        // What the windows that stay offer follows the new user's rights.
        for (QWidget* window : QApplication::topLevelWidgets()) core::UpdateActions(window);
    }
    // At the start-up over the main window, once drawn; at a change of user at once.
    if (d->deferStartChecks) {
        d->deferStartCheck(QStringLiteral("restore notice"), [this] { TellOfRestore(); });
    } else {
        try {
            TellOfRestore();
        } catch (...) {
            HandleApplicationException(VEDMainForm, std::current_exception());
        }
    }
    return true;
}

void TD1::TellOfRestore()
{
    const int user = CurrentUserKey();
    if (user == 0 || !IsConnected()) return;
    auto q = NewQuery();
    const std::optional<core::RestoreNotice> notice = core::ReadRestoreNotice(*q);
    if (!notice || !core::RestoreNoticeIsDue(*q, user, *notice)) return;
    // Kept first: a program that ends under the message has told it all the same.
    const QString name = LookupField(kLoginUsers, {kLoginUserKey}, {user}, QStringLiteral("U_SNAME"), false);
    try {
        RunWrite([&] {
            auto w = NewWriteQuery();
            core::MarkRestoreNoticeTold(*w, user, name);
        });
    } catch (const db::DbError& e) {
        // Shown by the write; unkept, the notice is told again at the next login.
        if (e.isConnectionLost()) return;
    }
    core::messageDlg(core::RestoreNoticeText(*notice), core::MsgKind::Warning, core::mbOK);
}

void TD1::SetNextLoginReason(const QString& text) { d->nextLoginReason = text; }

void TD1::SetUserChangeHooks(UserChangeGuard guard, std::function<void()> changed)
{
    userChangeHooks() = {std::move(guard), std::move(changed)};
}

bool TD1::CheckUnderRights(const UserRights& rights, const std::function<bool()>& check)
{
    const UserRights own{d->userRights, d->allowedPeriods, d->allowedMyFirms};
    const auto restore = qScopeGuard([&] {
        d->userRights = own.rights;
        d->allowedPeriods = own.periods;
        d->allowedMyFirms = own.myFirms;
    });
    d->userRights = rights.rights;
    d->allowedPeriods = rights.periods;
    d->allowedMyFirms = rights.myFirms;
    return check();
}

namespace {
// The user's groups, as the unquoted key list of an IN condition ("0" for none).
QString loginUserGroups(TD1& session, int userKey)
{
    QString groups = loginIntegerList(session.JoinColumnValues(
        QStringLiteral("TBL_GRP"), QStringLiteral("TG_GRP_ID"), QString(), true, QStringLiteral(","),
        {kLoginUsers, userKey}, {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")}));
    return groups.isEmpty() ? QStringLiteral("0") : groups;
}

// The rights strings of the given columns over the users of the groups: each the distinct
// non-empty values of its column in row order, then the administrator's own token.
QStringList loginGroupRights(TD1& session, const QStringList& columns, const QString& groups, bool admin)
{
    for (const QString& column : columns) core::RequireSqlIdentifier(column);
    // The server's DISTINCT tells text blobs apart by their ids, not their text: equal
    // values of two groups are made one here.
    auto q = session.NewQuery();
    q->setSql(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
              QStringLiteral(" FROM USERS WHERE U_GRP_ID IN (") + groups + QStringLiteral(")"));
    q->open();
    QList<QStringList> values(columns.size());
    for (; !q->eof(); q->next())
        for (int i = 0; i < columns.size(); ++i) {
            const QString value = q->field(i).asString();
            if (!value.isEmpty() && !values[i].contains(value)) values[i] << value;
        }
    q->close();
    QStringList rights;
    for (const QStringList& v : values)
        rights << v.join(QLatin1Char(',')) + (admin ? QStringLiteral("'U_ADMIN'") : QString());
    return rights;
}
} // namespace

void TD1::LoadUserRights(int userKey)
{
    const UserRights rights = ReadUserRights(userKey);
    d->userRights = rights.rights;
    d->allowedPeriods = rights.periods;
    d->allowedMyFirms = rights.myFirms;
}

TD1::UserRights TD1::ReadUserRights(int userKey)
{
    // The user's row and groups are read once for all the rights columns.
    QStringList row;
    LookupFields(kLoginUsers, {kLoginUserKey}, {userKey},
                 {QStringLiteral("U_ADMIN"), QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")}, row);
    const auto marked = [&row](int i) { return row.value(i) == QLatin1String("-1"); };
    const QStringList rights = loginGroupRights(*this, core::RightColumns(), loginUserGroups(*this, userKey), marked(0));
    const auto allowed = [&](int type, bool all) {
        if (all) return QStringLiteral("-1");
        return QStringLiteral(",") +
               JoinColumnValues(QStringLiteral("USER_ACCESS"), QStringLiteral("UA_KEY_CODE"), QString(), false,
                                QStringLiteral(","), {type, userKey},
                                {QStringLiteral("UA_TYPE"), QStringLiteral("UA_USER_ID")}) +
               QStringLiteral(",");
    };
    return {rights, allowed(0, marked(1)), allowed(1, marked(2))};
}

QString TD1::GetUserRights(const QString& column, int userKey)
{
    const bool admin =
        LookupField(kLoginUsers, {kLoginUserKey}, {userKey}, QStringLiteral("U_ADMIN"), false) == QLatin1String("-1");
    return loginGroupRights(*this, {column}, loginUserGroups(*this, userKey), admin).value(0);
}

QString TD1::AllowedPeriods() const { return d->allowedPeriods; }
QString TD1::AllowedMyFirms() const { return d->allowedMyFirms; }

namespace {
// An empty key names no period or own firm: ",," of a user allowed none must not let it by.
bool loginKeyAllowed(const QString& allowed, const QString& key)
{
    if (allowed == QLatin1String("-1")) return true;
    return !key.isEmpty() && allowed.contains(QLatin1Char(',') + key + QLatin1Char(','));
}
} // namespace

bool TD1::IsPeriodAllowed(const QString& key) const { return loginKeyAllowed(d->allowedPeriods, key); }
bool TD1::IsMyFirmAllowed(const QString& key) const { return loginKeyAllowed(d->allowedMyFirms, key); }

int TD1::SessionLogKey() const { return d->userLogKey; }

void TD1::WritePendingLoginLog()
{
    if (d->pendingLogUser == 0) return;
    const int user = d->pendingLogUser;
    d->pendingLogUser = 0;
    WriteUserLogAt(user, true, d->pendingLogTime);   // the time the user logged in
}

void TD1::WriteUserLogAt(int userKey, bool logIn, const QDateTime& loginTime)
{
    if (d->userLogKey != 0) {
        UpdateRecord(QStringLiteral("USER_LOG"), {QStringLiteral("UL_KEY_ID")}, {d->userLogKey},
                     {QStringLiteral("UL_LOGOUT")}, {QDateTime::currentDateTime()}, true, false);
        d->userLogKey = 0;
    }
    if (!logIn) return;
    const int key = GetGeneratorValue(QStringLiteral("USER_LOG_KEY_GEN"), true);
    InsertRecord(QStringLiteral("USER_LOG"),
                 {QStringLiteral("UL_KEY_ID"), QStringLiteral("UL_USER_ID"), QStringLiteral("UL_LOGIN")},
                 {key, userKey, loginTime}, true);
    d->userLogKey = key;
}

void TD1::WriteUserLog(int userKey, bool logIn)
{
    WritePendingLoginLog();
    WriteUserLogAt(userKey, logIn, QDateTime::currentDateTime());
}

void TD1::WriteUserLogout() { WriteUserLog(0, false); }

QString TD1::GetCurrentUserName(const core::SettingsList& settings)
{
    // The user logged in now, whom a change of user in the menu form makes another: a window
    // opened before the change keeps the settings of the one before.
    bool numeric = CurrentUserKey() > 0;
    const int userKey = numeric ? CurrentUserKey() : settings.value(kLoginUserKey).toInt(&numeric);
    const QString name =
        numeric ? LookupField(kLoginUsers, {kLoginUserKey}, {userKey}, QStringLiteral("U_SNAME"), false) : QString();
    return name.isEmpty() ? GetComputerName() : name;
}

bool TD1::ConfirmOtherResponsible(int responsibleUserKey, const core::SettingsList& settings)
{
    if (QString::number(responsibleUserKey) == settings.value(kLoginUserKey)) return false;
    if (!settings.isTrue(QStringLiteral("Настройки: попереджати про іншого відповідального"))) return false;
    if (IsAdmin(settings.intValue(kLoginUserKey, CurrentUserKey()), false)) return false;
    QStringList row;
    LookupFields(kLoginUsers, {kLoginUserKey}, {responsibleUserKey},
                 {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_PASSWORD")}, row);
    if (row.size() < 3 || row.at(0).isEmpty()) return true;
    QString password;
    // A cancelled prompt stops the change as a wrong password does: cancelling must not
    // be a way round the responsible user's password.
    if (!core::queryPasswordDlg(QStringLiteral("Документ має відповідального: ") + core::QuoteStr(row.at(1)),
                        QStringLiteral("Для зміни документу введіть його пароль"), password))
        throw AbortError();
    if (!CheckUserPassword(responsibleUserKey, password)) throw AbortError();
    return true;
}

namespace {
// Writes the hashes in place of the old values, in one write of its own; a failure leaves
// the old values, which still let their users in, for the next time.
void td1StoreConvertedPasswords(TD1& td1, const QList<QPair<int, QString>>& converted)
{
    if (converted.isEmpty()) return;
    try {
        td1.StartWrite();
        auto update = td1.NewWriteQuery();
        update->setSql(QStringLiteral("UPDATE USERS SET U_PASSWORD=:P WHERE U_KEY_ID=:K"));
        for (const auto& [key, hash] : converted) {
            update->setParam(QStringLiteral("P"), hash);
            update->setParam(QStringLiteral("K"), key);
            update->exec();
        }
        td1.CommitWrite();
    } catch (const std::exception&) {
        try {
            td1.RollbackWrite();
        } catch (const std::exception&) {
        }
    }
}
} // namespace

bool TD1::CheckUserPassword(int userKey, const QString& typed)
{
    const QString stored = LookupField(kLoginUsers, {kLoginUserKey}, {userKey}, QStringLiteral("U_PASSWORD"), false);
    if (!core::UserPasswordMatches(typed, stored)) return false;
    if (core::IsOldUserPassword(stored)) td1StoreConvertedPasswords(*this, {{userKey, core::HashUserPassword(typed)}});
    return true;
}

void TD1::UpgradeUserPasswords()
{
    QList<QPair<int, QString>> converted;
    auto q = NewQuery();
    q->setSql(QStringLiteral("SELECT U_KEY_ID, U_PASSWORD FROM USERS WHERE U_PASSWORD > '' AND "
                             "U_PASSWORD NOT STARTING WITH '$argon2'"));
    q->open();
    for (; !q->eof(); q->next()) {
        const QString stored = q->field(1).asString();
        if (core::IsOldUserPassword(stored))
            converted.append({q->field(0).asInteger(), core::ConvertOldUserPassword(stored)});
    }
    q->close();
    td1StoreConvertedPasswords(*this, converted);
}
