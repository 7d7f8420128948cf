#pragma once
// A logged-in session for the windows of users and access groups: the session and shared
// modules, the main window, the registries of the framework, the directories and the
// users, administrator 7 "Оксана" (or a user of given rights), and helpers that write
// users, access groups with their rights rows, memberships and journal rows straight into
// the database.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "support/TestDb.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QDialog;

namespace userstest {

class UsersTest : public testsupport::SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // User 7 "Оксана": an administrator; or a member of one access group (key 950) holding
    // exactly the rights strings given, read first.
    void loginAdmin();
    void loginWithRights(const QStringList& rightsByKind);

    // A user row (U_GRP_ID null); admin -1 or 0.
    void addUser(int key, const QString& name, int admin = 0, const QString& password = QString());
    // An access group with its rights row (strings in kind order; missing ones empty).
    void addAccessGroup(int key, const QString& name, const QStringList& rightsByKind = {});
    void nest(int parent, int child);
    void addMember(int user, int group);
    void addLogRow(int user, const QString& date);

    QVariant value(const QString& sql, const QVariantList& params = {});
    // The seven strings of the group's rights row, read first; none where it has no row.
    QStringList rightsOf(int group);
    int count(const QString& table, const QString& where = QString());
    void exec(const QString& sql);
    // A statement of the kind on table fails in the database from now on.
    void failOn(const QString& table, const QString& when);

    // Each modal dialog goes to handler, which answers for it; none set: a dialog fails the
    // test. Messages go to the recorder.
    void onModal(std::function<int(QDialog&)> handler);

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

} // namespace userstest
