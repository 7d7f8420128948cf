#pragma once
// A logged-in session for the recycle bin, the linked-documents viewer and the files panel:
// the session and shared modules, the main window, the framework's own windows registered,
// periods and own firms, an administrator and the settings of the menu.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "support/TestDb.h"

#include <QVariant>
#include <memory>

namespace testsupport {

class FrameworkSessionTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // User 7: an administrator, or a user of exactly the rights given (read, write,
    // insert, edit, delete; each a run of quoted tokens).
    void loginAdmin();
    void loginWithRights(const QStringList& rightsByKind);
    QVariant value(const QString& sql, const QVariantList& params = {});
    int count(const QString& table, const QString& where = QString());
    void insert(const QString& table, const QStringList& fields, const QVariantList& values);
    void exec(const QString& sql);
    // A counterparty, and an invoice (SCHET) of own firm 101 with a delete flag (null:
    // stored empty, past the database's own default).
    void addFirm(int key, const QString& name, const QVariant& deleted = 0);
    void addInvoice(int key, int firm, const QString& number, const QVariant& deleted = 0);
    // A document of any table by its dictionary columns, own firm 101.
    void addDocument(const QString& table, int key, int firm, const QString& number, int deleted = 0);
    // A link master -> slave in TBL_SLAVE.
    void link(const QString& masterTable, int masterKey, const QString& slaveTable, int slaveKey);

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
};

} // namespace testsupport
