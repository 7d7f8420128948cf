#pragma once
// A logged-in session for the directory windows: the session and shared modules, the main
// window, an administrator (or a user of given rights) and the settings of the menu.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "support/TestDb.h"

#include <QVariant>
#include <memory>

namespace testsupport {

class DirectoryTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in user key 7: an administrator, or a user with exactly the read, write, insert,
    // edit and delete tokens given (each a run of quoted tokens as the rights columns keep).
    void loginAdmin();
    void loginWithRights(const QStringList& rightsByKind);
    // One value of the first row; null when none.
    QVariant value(const QString& sql, const QVariantList& params = {});
    int count(const QString& table, const QString& where = QString());
    void insert(const QString& table, const QStringList& fields, const QVariantList& values);

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

} // namespace testsupport
