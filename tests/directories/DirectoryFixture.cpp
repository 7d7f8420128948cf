/*
 * Prepares and takes down the session that directory tests run in. SetUp points the shared
 * pointers at the session's objects, registers the windows, seeds periods and own firms and ends
 * logged in as an administrator; a test may then call loginWithRights to turn the same user key
 * into a restricted one. Rows are written inside RunWrite on td1 and read back through value or
 * count, which open a query of their own.
 */
#include "DirectoryFixture.h"

#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "directories/Registration.h"
#include "framework/Registration.h"
#include "framework/pickers/Pickers.h"
#include "platform/db/Query.h"

#include <QDialog>

namespace testsupport {

void DirectoryTest::SetUp()
{
    // The base step goes first: td1, used from here on, comes from the base fixture and is not
    // created in this method.
    SessionTest::SetUp();
    // A window nobody answers would wait for ever: it fails the test instead.
    core::setModalRunner([](QDialog& dialog) {
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    // D1 only borrows the object that td1 owns. It is set before the main window and TD2 are
    // built, and TearDown clears it after both are gone.
    D1 = td1.get();
    main = std::make_unique<TVEDMainForm>();
    d2 = std::make_unique<TD2>();
    framework::RegisterPickers();
    framework::RegisterFrameworkWindows();
    directories::RegisterDirectories();
    td1->RunWrite([&] { AddPeriodsAndOwnFirms(*td1); });
    // These keys agree with the seeded rows: 7 is the user both login methods write, 101 the own
    // firm the goods helpers use.
    settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    loginAdmin();
}

void DirectoryTest::TearDown()
{
    core::setModalRunner({});
    d2.reset();
    main.reset();
    D1 = nullptr;
    SessionTest::TearDown();
}

void DirectoryTest::insert(const QString& table, const QStringList& fields, const QVariantList& values)
{
    td1->RunWrite([&] { td1->InsertRecord(table, fields, values, false); });
}

void DirectoryTest::loginAdmin()
{
    td1->RunWrite([&] {
        // Deleting first lets a login be repeated under key 7. The rights are loaded after the
        // write has finished, so they come from the new row.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                           QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                          {7, QStringLiteral("Оксана"), -1, -1, -1}, false);
    });
    td1->LoadUserRights(7);
}

void DirectoryTest::loginWithRights(const QStringList& rightsByKind)
{
    // A new group key on each call, because the GRP row of an earlier call is not deleted below.
    const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
    td1->RunWrite([&] {
        // Rows with U_GRP_ID hold the rights of groups. Dropping them and the user's group links
        // leaves a second login with the new group's rights alone.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7 OR U_GRP_ID IS NOT NULL"), {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE = 'USERS'"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
                          {7, QStringLiteral("Оксана"), 0}, false);
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                           QStringLiteral("G_PERIOD_ID")},
                          {group, QStringLiteral("Група"), QStringLiteral("USERS"), 0}, false);
        QStringList fields{QStringLiteral("U_GRP_ID")};
        QVariantList values{group};
        // Rights are matched to columns by position. For {banks, "", banks} the first and third
        // columns get the token, the second an empty string, and the remaining columns stay out of
        // the INSERT.
        for (int i = 0; i < rightsByKind.size() && i < core::RightColumns().size(); ++i) {
            fields << core::RightColumns().at(i);
            values << rightsByKind.at(i);
        }
        td1->InsertRecord(QStringLiteral("USERS"), fields, values, false);
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("USERS"), 7, group}, false);
    });
    td1->LoadUserRights(7);
}

QVariant DirectoryTest::value(const QString& sql, const QVariantList& params)
{
    auto q = td1->NewQuery();
    q->setSql(sql);
    // Parameters are named by position from one, so params.at(0) fills :P1. No row gives a null
    // variant, which callers cannot tell from a null field.
    for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
    q->open();
    const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
    q->close();
    return v;
}

int DirectoryTest::count(const QString& table, const QString& where)
{
    // The condition is pasted in as SQL text: count("BANKS", "B_KEY_ID=9002") runs SELECT COUNT(*)
    // FROM BANKS WHERE B_KEY_ID=9002.
    return value(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

} // namespace testsupport
