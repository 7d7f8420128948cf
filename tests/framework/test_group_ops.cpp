// Groups nested in groups and records in groups: the database's walk below a group, the
// nesting with its cycle refusals, moves and copies of group and type nodes, and adding
// records to groups and taking them out, all against GRP, TBL_GRP and TYPES.
#include "GroupFixture.h"

#include "framework/lists/GrpListTreeForm.h"
#include "framework/pickers/GrpSelectForm.h"
#include "framework/pickers/SelectListForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace grouptest {

// Runs the group and type operations of d2 against real tables and compares the rows before and
// after. A test seeds groups, links or types, sets up what the picker or dialog will answer, calls
// the operation, then reads back links, memberships or parents. GroupNesting reuses these helpers
// over a deeper tree and keeps a snapshot of its links. Failures come in two forms: a rule that is
// broken is mostly thrown as an exception, while a write refused by the database is rolled back
// and told in a message.
class GroupOps : public GroupTest {
protected:
    QStringList members(const QString& table)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TG_MASTER_ID, TG_GRP_ID FROM TBL_GRP WHERE TG_MASTER_TABLE=:T"));
        q->setParam(QStringLiteral("T"), table);
        q->open();
        QStringList list;
        for (; !q->eof(); q->next())
            list << QStringLiteral("%1@%2").arg(q->field(0).asInteger()).arg(q->field(1).asInteger());
        q->close();
        // The query has no ORDER BY, so the list is sorted to make comparisons stable. The order
        // is that of text: "10@1" would come before "5@1".
        list.sort();
        return list;
    }
    void addType(int key, int parent, const QString& name)
    {
        td1->RunWrite([&] {
            // The long name is derived from the short one and the user key is fixed at 7, so the
            // copy test can check that these fields were carried over.
            td1->InsertRecord(QStringLiteral("TYPES"),
                              {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_CATEGORY"),
                               QStringLiteral("TP_SNAME"), QStringLiteral("TP_LNAME"), QStringLiteral("TP_PERIOD_ID"),
                               QStringLiteral("TP_USER_ID"), QStringLiteral("TP_USERNAME")},
                              {key, parent, QStringLiteral("TestCat"), name, name + QStringLiteral(" довго"), 1, 7,
                               QStringLiteral("Оксана")},
                              false);
        });
    }
    int typeParent(int key)
    {
        return value(QStringLiteral("SELECT TP_PARENT_ID FROM TYPES WHERE TP_KEY_ID=:P1"), {key}).toInt();
    }
    // A type tree panel of the test category, as the list windows build theirs.
    std::unique_ptr<QWidget> typeTree(TGrpListTreeForm*& panel)
    {
        // The panel is set up inside this host and handed out as a plain pointer, so the caller
        // has to keep the returned host alive for as long as it uses the panel.
        auto host = std::make_unique<QWidget>();
        panel = new TGrpListTreeForm;
        TGrpTreeSetup setup;
        setup.sql = QStringLiteral("SELECT TP.* FROM TYPES TP WHERE TP.TP_CATEGORY = :TP_CATEGORY ORDER BY TP_SNAME");
        setup.paramNames = {QStringLiteral("TP_CATEGORY")};
        // The value fills the :TP_CATEGORY parameter of the query above. Names and values are
        // matched by position, so the two lists must stay in step.
        setup.paramValues = {QStringLiteral("TestCat")};
        setup.idColumn = QStringLiteral("TP_KEY_ID");
        setup.parentColumn = QStringLiteral("TP_PARENT_ID");
        setup.listColumn = QStringLiteral("TP_SNAME");
        setup.settings = &settings;
        panel->SetupGroupTree(host.get(), setup);
        return host;
    }
};

TEST_F(GroupOps, GetGrpsFindsEveryGroupBelowAtAnyDepth)
{
    // Їжа > Фрукти > Яблука > Антонівка, and Напої beside Фрукти.
    addGroup(1, QStringLiteral("Їжа"));
    addGroup(2, QStringLiteral("Фрукти"));
    addGroup(3, QStringLiteral("Яблука"));
    addGroup(4, QStringLiteral("Антонівка"));
    addGroup(5, QStringLiteral("Напої"));
    nest(1, 2);
    nest(2, 3);
    nest(3, 4);
    nest(1, 5);
    // A firm in group 3 is no group: membership rows are not nesting.
    link(QStringLiteral("FIRM"), 4, 3);
    // The starting group is part of its own result, which is why group 4, with nothing below it,
    // still gives one key.
    EXPECT_EQ(groupsUnder(1), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(groupsUnder(2), (QList<int>{2, 3, 4}));
    EXPECT_EQ(groupsUnder(4), (QList<int>{4}));

    // A chain far deeper than anyone nests by hand.
    const int depth = 40;
    // The keys run from 100 to 139 and each is nested in the one before, so the walk has to go 39
    // links down to reach the last.
    for (int i = 0; i < depth; ++i) addGroup(100 + i, QStringLiteral("Рівень %1").arg(i));
    for (int i = 1; i < depth; ++i) nest(100 + i - 1, 100 + i);
    const QList<int> chain = groupsUnder(100);
    ASSERT_EQ(chain.size(), depth);
    EXPECT_EQ(chain.last(), 100 + depth - 1);
}

TEST_F(GroupOps, GetGrpsEndsOnLinksThatLoop)
{
    // 10 > 11 > 12 > 11 (a loop below the start) and 12 > 10 (back to the start).
    for (int key : {10, 11, 12, 13}) addGroup(key, QStringLiteral("Г%1").arg(key));
    // The links are put in by the fixture's helper, since SetParentGroup refuses nestings that
    // loop.
    nest(10, 11);
    nest(11, 12);
    nest(12, 11);
    nest(12, 10);
    nest(12, 13);
    // From 10 the walk reaches 11 and 12, and then 12 leads back to 11 and 10, already found, and
    // on to 13. Each key comes out once, and the loop must not hide 13.
    EXPECT_EQ(groupsUnder(10), (QList<int>{10, 11, 12, 13}));
    EXPECT_EQ(groupsUnder(12), (QList<int>{10, 11, 12, 13}));
    EXPECT_EQ(groupsUnder(13), (QList<int>{13}));
}

} // namespace grouptest

namespace grouptest {

// Їжа(1) > Фрукти(2) > Яблука(3) > Антонівка(4); Напої(5) beside; a chain 20..44 below Напої.
class GroupNesting : public GroupOps {
protected:
    void SetUp() override
    {
        GroupOps::SetUp();
        addGroup(1, QStringLiteral("Їжа"));
        addGroup(2, QStringLiteral("Фрукти"));
        addGroup(3, QStringLiteral("Яблука"));
        addGroup(4, QStringLiteral("Антонівка"));
        addGroup(5, QStringLiteral("Напої"));
        nest(1, 2);
        nest(2, 3);
        nest(3, 4);
        for (int i = 20; i < 45; ++i) addGroup(i, QStringLiteral("Рівень %1").arg(i));
        nest(5, 20);
        // Group 20 hangs below Напої and each later one below its predecessor, so 44 is 25 links
        // away from group 5.
        for (int i = 21; i < 45; ++i) nest(i - 1, i);
        // Taken after the last link, so that it holds the complete tree.
        before = nesting();
    }
    QStringList before;
};

TEST_F(GroupNesting, NestingThatWouldLoopOrRepeatIsRefusedAndWritesNothing)
{
    // An old parent of 0 means that the child stands at the top level. In the deep case group 5
    // would go under 44, which is itself below 5.
    const struct {
        const char* name;
        int child;
        int oldParent;
        int newParent;
        const char* message;
    } cases[] = {
        {"itself", 2, 1, 2, "Не можна добавляти саму групу (циклічне посилання)"},
        {"its child", 1, 0, 2, "Циклічне посилання на вкладену групу"},
        {"its grandchild", 1, 0, 3, "Циклічне посилання на вкладену групу"},
        {"three levels down", 1, 0, 4, "Циклічне посилання на вкладену групу"},
        {"the bottom of a deep chain", 5, 0, 44, "Циклічне посилання на вкладену групу"},
        {"its own parent again", 2, 1, 1, "Така група вже є"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->clear();
        // The refusal is first told as a warning and then thrown, so both are checked. The links
        // are compared with the snapshot to show that the old link was not removed before the
        // check failed.
        EXPECT_THROW(d2->SetParentGroup(QString::number(c.child), QString::number(c.oldParent),
                                        QString::number(c.newParent), false),
                     AbortError);
        ASSERT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Warning);
        EXPECT_EQ(nesting(), before);
    }
}

TEST_F(GroupNesting, MovesAndCopiesRewriteTheLinks)
{
    // Антонівка from Яблука to Напої; then a copy of Фрукти into Напої; then Напої to the top.
    EXPECT_TRUE(d2->SetParentGroup(QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5"), false));
    EXPECT_TRUE(nesting().contains(QStringLiteral("5>4")));
    EXPECT_FALSE(nesting().contains(QStringLiteral("3>4")));
    EXPECT_TRUE(d2->SetParentGroup(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("5"), true));
    EXPECT_TRUE(nesting().contains(QStringLiteral("5>2")));
    EXPECT_TRUE(nesting().contains(QStringLiteral("1>2")));
    // The sum is 29: the 25 groups from 20 to 44, Напої itself, Антонівка, and Фрукти with Яблука.
    // Антонівка counts once, as it has already left Яблука.
    EXPECT_EQ(groupsUnder(5).size(), 25 + 1 + 1 + 2);   // the chain, Антонівка, Фрукти and Яблука
    // A new parent of 0 means the top level: the link 2>3 goes and no other takes its place.
    EXPECT_TRUE(d2->SetParentGroup(QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("0"), false));
    EXPECT_FALSE(nesting().contains(QStringLiteral("2>3")));
    EXPECT_TRUE(messages->texts().isEmpty());
    // The child counts the database keeps follow.
    EXPECT_EQ(value(QStringLiteral("SELECT G_CHILD_COUNT FROM GRP WHERE G_KEY_ID=5")).toInt(), 3);
    // Keys that are no numbers never reach a statement.
    EXPECT_THROW(d2->SetParentGroup(QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("5 OR 1=1"), false),
                 ProgramError);
}

TEST_F(GroupNesting, AFailedNestingWriteIsRolledBackAndTold)
{
    failWritesOf(4);
    // The snapshot is taken again here, so the comparison starts from the links the failing call
    // finds.
    before = nesting();
    // Out of Яблука (allowed) and into Напої (refused by the database): neither stays.
    EXPECT_FALSE(d2->SetParentGroup(QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5"), false));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Запис заборонено")));
    EXPECT_EQ(nesting(), before);
}

TEST_F(GroupNesting, PickingAGroupToNestChecksTheMembersAndTheBranch)
{
    // Фрукти's members as the group editor holds them: Яблука.
    data::MemDataSet members;
    // The duplicate check works on the rows it is handed, so a group added in the editor but not
    // yet saved counts as well. Its key is the only field needed here.
    members.setFieldDefs({{QStringLiteral("G_KEY_ID"), data::FieldKind::Integer}});
    members.createDataSet();
    members.append();
    members.setValue(QStringLiteral("G_KEY_ID"), 3);
    // The row has to be posted before the dataset is passed on, as until then it is still being
    // edited.
    members.post();
    // The group being edited is 2 in each case. Picking 1 is refused because 2 lies below it,
    // while 44 belongs to the branch of Напої and closes no loop.
    const struct {
        const char* name;
        int picked;
        const char* message;   // nullptr: taken
    } cases[] = {
        {"cancelled", 0, nullptr},
        {"already a member", 3, "Така група вже є"},
        {"the group itself", 2, "Не можна добавляти саму групу (циклічне посилання)"},
        {"its own parent", 1, "Циклічне посилання на вкладену групу"},
        {"a deep group of another branch", 44, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->clear();
        pickGroup(c.picked);
        // No group has the key -5, so finding it afterwards proves that the output was left
        // untouched.
        int chosen = -5;
        if (c.message) {
            EXPECT_THROW(d2->PickNestedGroup(TD2::GroupPickSql(), QStringLiteral("FIRM"), 2, 0, &members, chosen,
                                             settings),
                         AbortError);
            EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(chosen, -5);
        } else {
            // Cancelling returns true as well, so the result does not tell it from a real choice.
            // The caller sees it by the key that was not changed.
            EXPECT_TRUE(d2->PickNestedGroup(TD2::GroupPickSql(), QStringLiteral("FIRM"), 2, 0, &members, chosen,
                                            settings));
            EXPECT_EQ(chosen, c.picked == 0 ? -5 : c.picked);
            EXPECT_TRUE(messages->texts().isEmpty());
        }
    }
}

TEST_F(GroupOps, AddingRecordsToAGroupSkipsThoseAlreadyThere)
{
    addGroup(1, QStringLiteral("Клієнти"));
    addGroup(2, QStringLiteral("Постачальники"));
    link(QStringLiteral("FIRM"), 6, 1);
    link(QStringLiteral("TOVAR"), 5, 1);   // another table's record 5 is another record

    // A cancelled picker gives false and writes nothing, though it was opened once.
    pickGroup(0);
    EXPECT_FALSE(d2->AddToGroups(QStringLiteral("FIRM"), 0, QStringLiteral("5,6"), 0, settings));
    EXPECT_EQ(pickerRuns, 1);
    EXPECT_EQ(members(QStringLiteral("FIRM")), QStringList{QStringLiteral("6@1")});

    pickGroup(1);
    // The list holds a space, a repeated 5 and the 6 that is already a member. 5 goes in once, 6
    // is skipped and 7 is added, which makes three rows.
    EXPECT_TRUE(d2->AddToGroups(QStringLiteral("FIRM"), 0, QStringLiteral("5, 6,5,7"), 2, settings));
    EXPECT_EQ(members(QStringLiteral("FIRM")),
              (QStringList{QStringLiteral("5@1"), QStringLiteral("6@1"), QStringLiteral("7@1")}));
    EXPECT_EQ(members(QStringLiteral("TOVAR")), QStringList{QStringLiteral("5@1")});
    pickGroup(1);
    // Having nothing left to add is no failure: 7 is already there, the result is true and no
    // second row appears.
    EXPECT_TRUE(d2->AddToGroups(QStringLiteral("FIRM"), 0, QStringLiteral("7"), 0, settings));
    EXPECT_EQ(members(QStringLiteral("FIRM")).size(), 3);
    EXPECT_TRUE(messages->texts().isEmpty());

    // A key list that is not one is refused before the picker opens.
    pickerRuns = 0;
    EXPECT_THROW(d2->AddToGroups(QStringLiteral("FIRM"), 0, QStringLiteral("5) OR (1=1"), 0, settings), ProgramError);
    EXPECT_EQ(pickerRuns, 0);
}

TEST_F(GroupOps, AFailedMembershipWriteIsRolledBackAndTold)
{
    addGroup(1, QStringLiteral("Клієнти"));
    addGroup(666, QStringLiteral("Закрита"));
    // The membership has to be in place before writes to group 666 start to fail, as the removal
    // below needs a row to work on.
    link(QStringLiteral("FIRM"), 8, 666);
    failWritesOf(666);
    pickGroup(666);
    EXPECT_FALSE(d2->AddToGroups(QStringLiteral("FIRM"), 0, QStringLiteral("5,6"), 0, settings));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_EQ(members(QStringLiteral("FIRM")), QStringList{QStringLiteral("8@666")});

    messages->clear();
    // This stands in for the user in the selection dialog: it ticks every group and presses the
    // button. A dialog of another kind is turned down, so it cannot hold up the test.
    core::setModalRunner([](QDialog& dialog) {
        auto* form = qobject_cast<TSelectListForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        for (int i = 0; i < form->CheckList()->count(); ++i) form->CheckList()->item(i)->setCheckState(Qt::Checked);
        form->ExecuteBtn()->click();
        return dialog.result();
    });
    // Deleting is refused just like adding, and the seeded membership has to survive.
    EXPECT_FALSE(d2->RemoveFromGroups(QStringLiteral("FIRM"), QStringLiteral("8"), settings));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Запис заборонено")));
    EXPECT_EQ(members(QStringLiteral("FIRM")), QStringList{QStringLiteral("8@666")});
}

TEST_F(GroupOps, RemovingRecordsOffersTheirGroupsAndTakesThemOutOfTheTickedOnes)
{
    addGroup(1, QStringLiteral("Клієнти"));
    addGroup(2, QStringLiteral("Боржники"));
    addGroup(3, QStringLiteral("Інші"));
    // Records 5 and 6 will be asked for. Firm 7 shares a group with them but must stay in it, firm
    // 9 keeps group 3 out of the offer, and record 6 of TOVAR must not be mistaken for firm 6.
    link(QStringLiteral("FIRM"), 5, 1);
    link(QStringLiteral("FIRM"), 6, 1);
    link(QStringLiteral("FIRM"), 6, 2);
    link(QStringLiteral("FIRM"), 7, 2);
    link(QStringLiteral("FIRM"), 9, 3);
    link(QStringLiteral("TOVAR"), 6, 2);
    QStringList offered;
    QString prompt;
    const auto tick = [&](const QStringList& names) {
        // The names are captured by value because the runner is called after this lambda has
        // returned. The lists it fills belong to the test and outlive it.
        core::setModalRunner([&, names](QDialog& dialog) {
            auto* form = qobject_cast<TSelectListForm*>(&dialog);
            // A fatal assertion cannot be used in a function that returns a value, so the check is
            // followed by a plain return.
            EXPECT_TRUE(form);
            if (!form) return int(QDialog::Rejected);
            offered.clear();
            prompt = form->PromptLabel()->text();
            for (int i = 0; i < form->CheckList()->count(); ++i) {
                QListWidgetItem* item = form->CheckList()->item(i);
                offered << item->text();
                if (names.contains(item->text())) item->setCheckState(Qt::Checked);
            }
            // With no names the dialog is cancelled, but only after its prompt and entries have
            // been recorded.
            if (names.isEmpty()) return int(QDialog::Rejected);
            form->ExecuteBtn()->click();
            return dialog.result();
        });
    };
    const QStringList all = members(QStringLiteral("FIRM"));
    tick({});
    EXPECT_FALSE(d2->RemoveFromGroups(QStringLiteral("FIRM"), QStringLiteral("5,6"), settings));
    // Each group is offered once, although both firms are in Клієнти. The order is by name and not
    // by key, since group 2 comes first.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Боржники"), QStringLiteral("Клієнти")}));
    EXPECT_EQ(prompt, QStringLiteral("Виберіть групи, з яких будуть видалені товари"));
    EXPECT_EQ(members(QStringLiteral("FIRM")), all);

    tick({QStringLiteral("Боржники")});
    EXPECT_TRUE(d2->RemoveFromGroups(QStringLiteral("FIRM"), QStringLiteral("5,6"), settings));
    // Only 6@2 is gone: 6@1 stays because its group was not ticked, and 7@2 because firm 7 was not
    // in the list.
    EXPECT_EQ(members(QStringLiteral("FIRM")),
              (QStringList{QStringLiteral("5@1"), QStringLiteral("6@1"), QStringLiteral("7@2"), QStringLiteral("9@3")}));
    EXPECT_EQ(members(QStringLiteral("TOVAR")), QStringList{QStringLiteral("6@2")});

    // Emptied first, so that an empty list afterwards shows that no dialog was opened for the bad
    // keys.
    offered.clear();
    EXPECT_THROW(d2->RemoveFromGroups(QStringLiteral("FIRM"), QStringLiteral("5) OR (1=1"), settings), ProgramError);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(members(QStringLiteral("FIRM")).size(), 4);
}

TEST_F(GroupOps, TypeNodesMoveOrCopyAndNeverIntoTheirOwnBranch)
{
    // Доходи(11) > Продаж(12) > Опт(13); Витрати(14).
    addType(11, 0, QStringLiteral("Доходи"));
    addType(12, 11, QStringLiteral("Продаж"));
    addType(13, 12, QStringLiteral("Опт"));
    addType(14, 0, QStringLiteral("Витрати"));
    TGrpListTreeForm* panel = nullptr;
    auto host = typeTree(panel);
    ASSERT_EQ(panel->RowCount(), 4);

    // Type 13 lies below 12, which lies below 11, so this move would close a loop. Here the
    // refusal is only a message; nothing is thrown as it is for groups.
    d2->MoveTypeNode(*panel, QStringLiteral("11"), QStringLiteral("0"), QStringLiteral("13"), false);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Циклічне посилання")});
    EXPECT_EQ(typeParent(11), 0);
    messages->clear();
    // Key 0 is no node, and 13 is already under 12. Both calls pass in silence and change nothing.
    d2->MoveTypeNode(*panel, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("14"), false);
    d2->MoveTypeNode(*panel, QStringLiteral("13"), QStringLiteral("12"), QStringLiteral("12"), false);
    EXPECT_EQ(typeParent(13), 12);

    d2->MoveTypeNode(*panel, QStringLiteral("13"), QStringLiteral("12"), QStringLiteral("11"), false);
    EXPECT_EQ(typeParent(13), 11);
    // A copy leaves 12 under 11 and adds a new row under 14. Type 13 has just been moved out of
    // 12, so the copied node has no children at this point.
    d2->MoveTypeNode(*panel, QStringLiteral("12"), QStringLiteral("11"), QStringLiteral("14"), true);
    EXPECT_EQ(typeParent(12), 11);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TYPES WHERE TP_PARENT_ID=14 AND TP_SNAME='Продаж' AND "
                                   "TP_LNAME='Продаж довго' AND TP_CATEGORY='TestCat' AND TP_USER_ID=7")).toInt(),
              1);
    EXPECT_TRUE(messages->texts().isEmpty());
    // The tree was read again after each change.
    EXPECT_EQ(panel->RowCount(), 5);

    // Set only now, because the copy above had to be able to write under 14.
    failWritesOf(14);
    d2->MoveTypeNode(*panel, QStringLiteral("13"), QStringLiteral("11"), QStringLiteral("14"), false);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_EQ(typeParent(13), 11);
}

} // namespace grouptest
