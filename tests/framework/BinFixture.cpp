/*
 * Builds and tears down a logged-in session for tests and gives them short helpers for putting
 * rows into the database and reading them back. SetUp brings up the session, the main form, TD2
 * and the windows in turn, then fills the settings and logs in user 7; TearDown releases them in
 * reverse. Row helpers go through insert, which wraps one InsertRecord in its own RunWrite, while
 * reads go through value, on which count is built. Both login methods rewrite the USERS rows first
 * and load the rights afterwards, so a test can switch rights midway by calling one of them.
 */
#include "BinFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "framework/Registration.h"
#include "platform/db/Query.h"

namespace testsupport {

void FrameworkSessionTest::SetUp()
{
    SessionTest::SetUp();
    // The global D1 must point at the session's td1 before the form and TD2 are built; TearDown
    // clears it only after both are gone.
    D1 = td1.get();
    main = std::make_unique<TVEDMainForm>();
    d2 = std::make_unique<TD2>();
    framework::RegisterFrameworkWindows();
    td1->RunWrite([&] { AddPeriodsAndOwnFirms(*td1); });
    settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    // The same key 7 is written by both login methods, and 101 is the own firm that addInvoice and
    // addDocument put in their rows.
    settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    loginAdmin();
}

void FrameworkSessionTest::TearDown()
{
    // A runner set by a test may capture the fixture, so it is dropped before any member is
    // destroyed.
    core::setModalRunner({});
    d2.reset();
    main.reset();
    D1 = nullptr;
    SessionTest::TearDown();
}

void FrameworkSessionTest::loginAdmin()
{
    td1->RunWrite([&] {
        // Removing the row first lets the login be repeated without a second user 7.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                           QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                          {7, QStringLiteral("Оксана"), -1, -1, -1}, false);
    });
    td1->LoadUserRights(7);
}

// Gives user 7 rights through a group instead of the admin flag. Three kinds of row work together:
// the user with U_ADMIN 0, a USERS row with U_GRP_ID set that carries the rights strings, and a
// TBL_GRP row that ties user 7 to the group.
void FrameworkSessionTest::loginWithRights(const QStringList& rightsByKind)
{
    const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
    td1->RunWrite([&] {
        // Rows with U_GRP_ID set hold group rights, so those of an earlier call go too and cannot
        // add to the new ones.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7 OR U_GRP_ID IS NOT NULL"), {}, {}, false);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                           QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                          {7, QStringLiteral("Оксана"), 0, -1, -1}, false);
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                           QStringLiteral("G_PERIOD_ID")},
                          {group, QStringLiteral("Група"), QStringLiteral("USERS"), 0}, false);
        QStringList fields{QStringLiteral("U_GRP_ID")};
        QVariantList values{group};
        // Strings pair with RightColumns by position: two strings fill the first two columns and
        // leave the others out of the insert. Strings beyond the last column are ignored.
        for (int i = 0; i < rightsByKind.size() && i < core::RightColumns().size(); ++i) {
            fields << core::RightColumns().at(i);
            values << rightsByKind.at(i);
        }
        td1->InsertRecord(QStringLiteral("USERS"), fields, values, false);
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("USERS"), 7, group}, false);
    });
    // Runs after the write has ended, so the rights are read from the finished rows.
    td1->LoadUserRights(7);
}

// Returns the first field of the first row, or an invalid QVariant when there is no row.
// Parameters are bound by position to the names P1, P2 and so on, so the SQL must use :P1 for
// params[0].
QVariant FrameworkSessionTest::value(const QString& sql, const QVariantList& params)
{
    auto q = td1->NewQuery();
    q->setSql(sql);
    for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
    q->open();
    const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
    q->close();
    return v;
}

int FrameworkSessionTest::count(const QString& table, const QString& where)
{
    // The table and condition are pasted into the SQL as text, so where must be a complete
    // condition without the word WHERE.
    return value(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

void FrameworkSessionTest::insert(const QString& table, const QStringList& fields, const QVariantList& values)
{
    td1->RunWrite([&] { td1->InsertRecord(table, fields, values, false); });
}

void FrameworkSessionTest::exec(const QString& sql)
{
    td1->RunWrite([&] { td1->ExecSqlParams(sql, {}, {}, false); });
}

void FrameworkSessionTest::addFirm(int key, const QString& name, const QVariant& deleted)
{
    const bool empty = deleted.isNull();
    // The trigger is switched off only around a null flag, so that the null reaches the table; the
    // default of 0 is not null and leaves the trigger alone.
    if (empty) td1->SetTriggerActive(QStringLiteral("FIRM_BI"), 0, true);
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_IS_DELETED")},
           {key, name, deleted});
    if (empty) td1->SetTriggerActive(QStringLiteral("FIRM_BI"), 1, true);
}

void FrameworkSessionTest::addInvoice(int key, int firm, const QString& number, const QVariant& deleted)
{
    // The database stores an empty flag as 0; an older database may still hold one.
    const bool empty = deleted.isNull();
    if (empty) td1->SetTriggerActive(QStringLiteral("SCHET_BI"), 0, true);
    insert(QStringLiteral("SCHET"),
           {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"), QStringLiteral("S_NUMBER"),
            QStringLiteral("S_DDATE"), QStringLiteral("S_TOTAL"), QStringLiteral("S_IS_DELETED")},
           {key, firm, 101, number, QDateTime(QDate(2025, 3, 1), QTime(0, 0)), 100.0, deleted});
    if (empty) td1->SetTriggerActive(QStringLiteral("SCHET_BI"), 1, true);
}

void FrameworkSessionTest::addDocument(const QString& table, int key, int firm, const QString& number, int deleted)
{
    // Column names come from the table dictionary, so one helper serves differently prefixed
    // tables; the table must have all six columns there. The date is one day after that of
    // addInvoice.
    insert(table,
           {core::TableKeyColumn(table), core::TableFirmColumn(table), core::TableMyFirmColumn(table),
            core::TableNumberColumn(table), core::TableDateColumn(table), core::TableDeletedColumn(table)},
           {key, firm, 101, number, QDateTime(QDate(2025, 3, 2), QTime(0, 0)), deleted});
}

void FrameworkSessionTest::link(const QString& masterTable, int masterKey, const QString& slaveTable, int slaveKey)
{
    insert(QStringLiteral("TBL_SLAVE"),
           {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_SLAVE_TABLE"),
            QStringLiteral("TS_SLAVE_ID")},
           {masterTable, masterKey, slaveTable, slaveKey});
}

} // namespace testsupport
