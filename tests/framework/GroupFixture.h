/*
 * Sets up a logged-in session for group tests, writes groups and links directly into the tables,
 * and reads the result back with plain SQL. SetUp logs in user 7 as administrator and moves two
 * generators out of the way of keys chosen by tests. A test then adds groups and links, may
 * install an automatic answer for the picker or make certain writes fail, runs the operation, and
 * compares sorted lists from ints, groupsUnder or nesting. Each writing helper uses its own
 * RunWrite, so its rows are written before the next step.
 */
#pragma once
// A logged-in session for the group trees, editor and operations: the session and shared
// modules, an administrator (or a user of given rights), and helpers that write groups,
// nesting links and memberships straight into GRP and TBL_GRP.
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/pickers/GrpSelectForm.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QAction>
#include <QVariant>
#include <algorithm>
#include <memory>

namespace grouptest {

// Shares the session, the settings and the picker counter with its tests; the modal runner and the
// query answerer are global hooks that TearDown must reset.
class GroupTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // D1 is set before TD2 is created and cleared only after TD2 is destroyed.
        D1 = td1.get();
        d2 = std::make_unique<TD2>();
        settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        loginWithRights({});
        // Keys written by hand stay below what the generators hand out.
        td1->RunWrite([&] {
            // With a restart at 5000, tests can use small keys such as 10, and kAccessGroup 900,
            // without meeting a generated one.
            for (const char* gen : {"GRP_KEY_GEN", "TYPES_KEY_GEN"})
                td1->ExecSqlParams(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH 5000").arg(QLatin1String(gen)), {}, {},
                                   false);
        });
    }
    void TearDown() override
    {
        // The runner from pickGroup captures this, so it must not outlive the fixture.
        core::setModalRunner({});
        core::setQueryAnswerer({});
        d2.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // User 7 "Оксана": an administrator when rights is empty, else a member of one access
    // group holding exactly the rights strings given (read, write, insert, edit, delete …).
    void loginWithRights(const QStringList& rights)
    {
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7 OR U_GRP_ID IS NOT NULL"), {}, {},
                               false);
            // The access group has a fixed key, so the row of an earlier login is removed before
            // it can be inserted again.
            td1->ExecSqlParams(QStringLiteral("DELETE FROM GRP WHERE G_KEY_ID=%1").arg(kAccessGroup), {}, {}, false);
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                               QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                              {7, QStringLiteral("Оксана"), rights.isEmpty() ? -1 : 0, -1, -1}, false);
            // Leaves only the lambda: the administrator needs no group rows, and LoadUserRights
            // below still runs.
            if (rights.isEmpty()) return;
            td1->InsertRecord(QStringLiteral("GRP"),
                              {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                               QStringLiteral("G_PERIOD_ID")},
                              {kAccessGroup, QStringLiteral("Доступ"), QStringLiteral("USERS"), 0}, false);
            QStringList fields{QStringLiteral("U_GRP_ID")};
            QVariantList values{kAccessGroup};
            // Strings match RightColumns by position; a shorter list leaves the remaining columns
            // unset and extra strings are dropped.
            for (int i = 0; i < rights.size() && i < core::RightColumns().size(); ++i) {
                fields << core::RightColumns().at(i);
                values << rights.at(i);
            }
            td1->InsertRecord(QStringLiteral("USERS"), fields, values, false);
            td1->InsertRecord(QStringLiteral("TBL_GRP"),
                              {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"),
                               QStringLiteral("TG_GRP_ID")},
                              {QStringLiteral("USERS"), 7, kAccessGroup}, false);
        });
        td1->LoadUserRights(7);
    }

    void addGroup(int key, const QString& name, const QString& table = QStringLiteral("FIRM"), int period = 0)
    {
        td1->RunWrite([&] {
            // Groups are created under own firm 101, the one chosen in the settings, and with
            // period 0 unless the test gives another.
            td1->InsertRecord(QStringLiteral("GRP"),
                              {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                               QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MF_ID")},
                              {key, name, table, period, 101}, false);
        });
    }
    // child nested in parent.
    void nest(int parent, int child) { link(QStringLiteral("GRP"), parent, child); }
    // A record of table as a member of group.
    void link(const QString& table, int record, int group)
    {
        td1->RunWrite([&] {
            // TG_GRP_ID is the containing group for an ordinary record, but the nested child for a
            // GRP row: nest(3, 4) stores TG_MASTER_ID 3 and TG_GRP_ID 4.
            td1->InsertRecord(QStringLiteral("TBL_GRP"),
                              {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"),
                               QStringLiteral("TG_GRP_ID")},
                              {table, record, group}, false);
        });
    }

    // The group picker answers with group (0: cancelled); counts its runs.
    void pickGroup(int group)
    {
        core::setModalRunner([this, group](QDialog& dialog) {
            // Counted before any check, so cancelled runs and unexpected dialogs count too.
            // Calling pickGroup again does not reset the count.
            ++pickerRuns;
            auto* form = qobject_cast<TGrpSelectForm*>(&dialog);
            EXPECT_TRUE(form);
            // EXPECT_TRUE does not stop the code, so a wrong dialog type has to be turned away
            // here before form is used. The cast to int keeps both return types of the lambda
            // equal.
            if (!form || group == 0) return int(QDialog::Rejected);
            form->GroupTree()->LocateNode(group, false);
            // Confirms that the tree really found the group before the choice is triggered; a
            // missing key shows up here as a failed expectation.
            EXPECT_EQ(form->GroupTree()->SelectedId(), group);
            form->SelectAction()->trigger();
            return dialog.result();
        });
    }
    // Writes into TBL_GRP (and TYPES) that touch this group (type) key fail in the database.
    void failWritesOf(int key)
    {
        td1->RunWrite([&] {
            // Created in a write of its own, ahead of the triggers that name it. The names are
            // fixed, so call this once per database.
            td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'Запис заборонено'"), {}, {}, false);
        });
        td1->RunWrite([&] {
            // Only TG_GRP_ID is compared, so a nesting link with key as its parent still passes,
            // as does an UPDATE. The trigger also stops link and nest, so rows with this TG_GRP_ID
            // must be written beforehand. Both %1 marks receive the same key.
            td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_TBL_GRP_REFUSE FOR TBL_GRP BEFORE INSERT OR DELETE AS "
                                              "BEGIN IF ((INSERTING AND NEW.TG_GRP_ID = %1) OR (DELETING AND "
                                              "OLD.TG_GRP_ID = %1)) THEN EXCEPTION TEST_REFUSED; END")
                                   .arg(key),
                               {}, {}, false);
            // Refuses adding a type under parent key or changing a row that has that parent;
            // deletes are not covered.
            td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_TYPES_REFUSE FOR TYPES BEFORE INSERT OR UPDATE AS "
                                              "BEGIN IF (NEW.TP_PARENT_ID = %1) THEN EXCEPTION TEST_REFUSED; END")
                                   .arg(key),
                               {}, {}, false);
        });
    }
    // Gives the first field of the first row, or an invalid QVariant if nothing is found;
    // params[0] is bound to :P1, params[1] to :P2.
    QVariant value(const QString& sql, const QVariantList& params = {})
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
        q->open();
        const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
        q->close();
        return v;
    }
    QList<int> ints(const QString& sql, const QVariantList& params = {})
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
        q->open();
        QList<int> list;
        for (; !q->eof(); q->next()) list << q->field(0).asInteger();
        q->close();
        // Sorting makes comparisons independent of the order the database returns; duplicates are
        // kept, so a doubled row remains visible.
        std::sort(list.begin(), list.end());
        return list;
    }
    // The groups below group (itself included), by the database's own walk.
    QList<int> groupsUnder(int group)
    {
        // GET_GRPS is a procedure in the database, which makes this a check independent of the
        // program's own tree.
        return ints(QStringLiteral("SELECT S_ID FROM GET_GRPS(:P1)"), {group});
    }
    // The nesting links as "parent>child", sorted.
    QStringList nesting()
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TG_MASTER_ID, TG_GRP_ID FROM TBL_GRP WHERE TG_MASTER_TABLE='GRP'"));
        q->open();
        QStringList list;
        for (; !q->eof(); q->next())
            list << QStringLiteral("%1>%2").arg(q->field(0).asInteger()).arg(q->field(1).asInteger());
        q->close();
        // The sort is by text, not by number: "10>2" comes before "9>1", and expected lists must
        // follow that.
        list.sort();
        return list;
    }

    // Tests should not give this key to addGroup, because loginWithRights deletes and rewrites the
    // group.
    static constexpr int kAccessGroup = 900;
    int pickerRuns = 0;
    core::SettingsList settings;
    std::unique_ptr<TD2> d2;
};

} // namespace grouptest
