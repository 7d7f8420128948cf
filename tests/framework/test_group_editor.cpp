// The group editor over real GRP and TBL_GRP rows: a new group and a new subgroup, the
// nested groups added and removed, and every refused save (rights on groups, an empty
// name, the concurrent-change question, a database refusal) keeping the editor open with
// what was typed; the close question.
#include "GroupFixture.h"

#include "core/controls/DBControls.h"
#include "framework/dm2/ClientDS.h"
#include "framework/groups/GrpEditForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace grouptest {

// Drives the group edit form through its widgets and checks the outcome in GRP and TBL_GRP. SetUp
// seeds a small tree of groups and one firm membership; a test then opens an editor, types or runs
// actions, saves or closes, and reads the rows back with its own queries. Answers for the picker
// and the message box have to be set before the step that asks for them. Messages pile up in one
// recorder, so it is cleared before a step whose texts are counted.
class GroupEditor : public GroupTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the rows below are added through its helpers.
        GroupTest::SetUp();
        // Клієнти(1) > Оптові(2); Роздрібні(3) at the top; a firm in Оптові.
        addGroup(1, QStringLiteral("Клієнти"));
        addGroup(2, QStringLiteral("Оптові"));
        addGroup(3, QStringLiteral("Роздрібні"));
        nest(1, 2);
        // This membership shares TBL_GRP with the nesting links. It is there to show that taking
        // Оптові out of Клієнти leaves the firm's own row alone.
        link(QStringLiteral("FIRM"), 100, 2);
    }
    // An editor as the firm list makes one: key 0 with parent 0 is a new top-level group.
    std::unique_ptr<TGrpEditForm> open(int key, int parent = 0, int period = 0)
    {
        auto form = std::make_unique<TGrpEditForm>();
        // The context, with the parent for a later link, is set before the group is opened.
        // NewGroup then runs just for key 0, so an existing key stays an edit of its row.
        form->SetContext(TD2::GroupPickSql(), QStringLiteral("FIRM"), period, settings, parent);
        form->OpenGroup(nullptr, key, settings);
        if (key == 0) form->NewGroup();
        form->show();
        return form;
    }
    // The edit is found by its object name, so renaming it in the form breaks nearly every test
    // here.
    TDBEdit* nameEdit(TGrpEditForm& form) { return form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")); }
    QString nameOf(int key) { return value(QStringLiteral("SELECT G_SNAME FROM GRP WHERE G_KEY_ID=:P1"), {key}).toString(); }
    int groupCount() { return value(QStringLiteral("SELECT COUNT(*) FROM GRP WHERE G_MASTER_TABLE='FIRM'")).toInt(); }
};

TEST_F(GroupEditor, ANewGroupIsWrittenWithItsDefaultsAndClosesTheEditor)
{
    auto form = open(0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Група"));
    // These values are read before anything is typed or saved, so they are the defaults the form
    // itself puts into the new row. G_ACTIVE is -1 for true, which the check box below shows as
    // ticked.
    data::MemDataSet* group = form->Group();
    EXPECT_EQ(group->asString(QStringLiteral("G_MASTER_TABLE")), QStringLiteral("FIRM"));
    EXPECT_EQ(group->asInteger(QStringLiteral("G_PERIOD_ID")), 0);
    EXPECT_EQ(group->asInteger(QStringLiteral("G_MF_ID")), 101);
    EXPECT_EQ(group->asInteger(QStringLiteral("G_ACTIVE")), -1);
    auto* active = form->findChild<QCheckBox*>(QStringLiteral("ActiveDBCheckBox"));
    EXPECT_EQ(active->text(), QStringLiteral("&Активна"));
    EXPECT_EQ(active->toolTip(), QStringLiteral("Активні групи включаються в список груп (для фірм)"));
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("SubGroupsGB"))->title(), QStringLiteral("Підлеглі групи"));

    testsupport::typeText(nameEdit(*form), QStringLiteral("Дилери"));
    testsupport::typeText(form->findChild<TDBMemo*>(QStringLiteral("LNameDBMemo")), QStringLiteral("Регіональні"));
    // The click turns the default -1 into the 0 expected from the stored row, so the box is proved
    // to write and not just to display.
    active->click();
    // Ctrl+Enter anywhere saves.
    testsupport::pressKey(nameEdit(*form), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    // The editor was opened with key 0, so a positive key can only have come with the save.
    ASSERT_GT(form->Key(), 0);
    // A fresh query reads the row, so the values compared are the stored ones and not those held
    // by the form.
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM GRP WHERE G_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), form->Key());
    q->open();
    EXPECT_EQ(q->field(QStringLiteral("G_SNAME")).asString(), QStringLiteral("Дилери"));
    EXPECT_EQ(q->field(QStringLiteral("G_LNAME")).asString(), QStringLiteral("Регіональні"));
    EXPECT_EQ(q->field(QStringLiteral("G_ACTIVE")).asInteger(), 0);
    EXPECT_EQ(q->field(QStringLiteral("G_PERIOD_ID")).asInteger(), 0);
    EXPECT_EQ(q->field(QStringLiteral("G_MF_ID")).asInteger(), 101);
    EXPECT_EQ(q->field(QStringLiteral("G_USERNAME")).asString(), QStringLiteral("Оксана"));
    q->close();
    EXPECT_TRUE(messages->texts().isEmpty());
    // Top level: no nesting link.
    EXPECT_EQ(nesting(), QStringList{QStringLiteral("1>2")});
}

TEST_F(GroupEditor, ANewSubgroupGoesUnderTheTreesGroupInTheSameWrite)
{
    auto form = open(0, 2, 0);
    testsupport::typeText(nameEdit(*form), QStringLiteral("Великі"));
    ASSERT_TRUE(form->SaveGroup());
    const int key = form->Key();
    // The link is there after a single SaveGroup call. With parent 2 and a new key K the links are
    // 1>2 and 2>K, which also puts K below group 1 at the second level.
    EXPECT_EQ(nesting(), (QStringList{QStringLiteral("1>2"), QStringLiteral("2>%1").arg(key)}));
    EXPECT_TRUE(groupsUnder(1).contains(key));
    // The count covers nested groups only: firm 100 is in group 2 as well, yet the result is 1.
    EXPECT_EQ(value(QStringLiteral("SELECT G_CHILD_COUNT FROM GRP WHERE G_KEY_ID=2")).toInt(), 1);

    // Saving a group already under the parent adds no second link.
    auto again = open(key, 2, 0);
    testsupport::retypeText(nameEdit(*again), QStringLiteral("Великі дилери"));
    ASSERT_TRUE(again->SaveGroup());
    // The link 2>K already exists at this save, so the total stays at two while the name still
    // changes.
    EXPECT_EQ(nesting().size(), 2);
    EXPECT_EQ(nameOf(key), QStringLiteral("Великі дилери"));
}

TEST_F(GroupEditor, NestedGroupsAreAddedAndRemovedOnSave)
{
    auto form = open(1);
    data::MemDataSet* subGroups = form->SubGroups();
    ASSERT_EQ(subGroups->recordCount(), 1);
    EXPECT_EQ(subGroups->asString(QStringLiteral("G_SNAME")), QStringLiteral("Оптові"));
    auto* grid = form->findChild<QTableView*>(QStringLiteral("SubGroupsGrid"));
    QStringList titles;
    for (int i = 0; i < grid->model()->columnCount(); ++i) titles << grid->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Т", "Назва", "Опис", "Підлеглих"}));
    EXPECT_EQ(form->AddSubGroupAction()->text(), QStringLiteral("Додати групу"));
    EXPECT_EQ(form->AddSubGroupAction()->toolTip(), QStringLiteral("Додати групу до підлеглих"));
    EXPECT_EQ(form->DeleteSubGroupAction()->text(), QStringLiteral("Стерти групу"));
    EXPECT_EQ(form->DeleteSubGroupAction()->toolTip(), QStringLiteral("Стерти групу зі списку підлеглих"));

    // Picked 0 stands for a cancelled picker, and a null message means that nothing is said.
    const struct {
        const char* name;
        int picked;
        const char* message;
    } refused[] = {
        {"cancelled", 0, nullptr},
        {"already nested", 2, "Така група вже є"},
        {"the group itself", 1, "Не можна добавляти саму групу (циклічне посилання)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        messages->clear();
        pickGroup(c.picked);
        // The action reports true even when the group is refused, so its result tells only that it
        // ran. The record count below shows whether a row was added.
        EXPECT_TRUE(TD1::ExecuteAction(form->AddSubGroupAction()));
        EXPECT_EQ(messages->texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        EXPECT_EQ(subGroups->recordCount(), 1);
    }
    pickGroup(3);
    EXPECT_TRUE(TD1::ExecuteAction(form->AddSubGroupAction()));
    ASSERT_EQ(subGroups->recordCount(), 2);
    EXPECT_TRUE(subGroups->locate(QStringLiteral("G_SNAME"), QStringLiteral("Роздрібні")));
    // The added row carries the picked key 3 here, not the key 1 of the group being edited.
    EXPECT_EQ(subGroups->asInteger(QStringLiteral("TG_GRP_ID")), 3);
    // Nothing is written before the save.
    EXPECT_EQ(nesting(), QStringList{QStringLiteral("1>2")});

    // Delete works on the current row, and the cursor was left on Роздрібні by the check above, so
    // it has to be moved to Оптові first.
    ASSERT_TRUE(subGroups->locate(QStringLiteral("G_KEY_ID"), 2));
    EXPECT_TRUE(TD1::ExecuteAction(form->DeleteSubGroupAction()));
    ASSERT_TRUE(form->SaveGroup());
    // Exactly the removed link went; the firm's membership in Оптові stays.
    EXPECT_EQ(nesting(), QStringList{QStringLiteral("1>3")});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBL_GRP WHERE TG_MASTER_TABLE='FIRM' AND TG_GRP_ID=2")).toInt(), 1);
    // One save took 1>2 out and put 1>3 in, so the count ends at 1 again.
    EXPECT_EQ(value(QStringLiteral("SELECT G_CHILD_COUNT FROM GRP WHERE G_KEY_ID=1")).toInt(), 1);
}

TEST_F(GroupEditor, RefusedSavesKeepTheEditorOpenWithWhatWasTyped)
{
    // The write right on groups counts, not the right on own firms: a user who may write
    // own firms but not groups is refused, one who may write groups only is let through.
    const struct {
        const char* name;
        const char* write;
        bool saved;
    } rights[] = {
        {"own firms only", "'MY_FIRM-1'", false},
        {"groups only", "'GRP-1'", true},
    };
    // The refused case has to run first: it expects the seeded name in row 3, which the second
    // case overwrites.
    for (const auto& r : rights) {
        SCOPED_TRACE(r.name);
        // The first string is the same in both cases and only the write rights differ, so the
        // outcome hangs on them alone.
        loginWithRights({QStringLiteral("'GRP-1''MY_FIRM-1'"), QString::fromLatin1(r.write)});
        messages->clear();
        auto form = open(3);
        testsupport::retypeText(nameEdit(*form), QStringLiteral("Роздрібні покупці"));
        EXPECT_EQ(form->SaveGroup(), r.saved);
        if (r.saved) {
            EXPECT_TRUE(messages->texts().isEmpty());
            EXPECT_EQ(nameOf(3), QStringLiteral("Роздрібні покупці"));
            continue;
        }
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
        EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
        // SaveGroup was called directly above; the button has to end in the same refusal without
        // closing the form.
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(nameEdit(*form)->text(), QStringLiteral("Роздрібні покупці"));
        EXPECT_EQ(nameOf(3), QStringLiteral("Роздрібні"));
    }
    loginWithRights({});

    // An empty name: the name edit gets the focus, nothing is said or written.
    messages->clear();
    auto empty = open(0);
    const int before = groupCount();
    // The focus is put elsewhere first, so finding it on the name edit afterwards proves that the
    // refused save moved it.
    empty->findChild<TDBMemo*>(QStringLiteral("LNameDBMemo"))->setFocus();
    empty->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(empty->focusWidget(), nameEdit(*empty));
    EXPECT_EQ(groupCount(), before);

    // Changed by another user meanwhile, answered No: nothing written, the editor stays.
    auto form = open(3);
    testsupport::retypeText(nameEdit(*form), QStringLiteral("Роздріб"));
    // The row changes after the editor has read it. The stamp is set a day ahead so that it is
    // surely later than the one the editor holds, however fast the test runs.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE GRP SET G_SNAME='Чужа зміна', G_USERNAME='Петро', "
                                          "G_CHNG_DDATE=DATEADD(1 DAY TO CURRENT_TIMESTAMP) WHERE G_KEY_ID=3"),
                           {}, {}, false);
    });
    messages->answer(core::mrNo);
    EXPECT_FALSE(form->SaveGroup());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Петро")));
    EXPECT_EQ(nameOf(3), QStringLiteral("Чужа зміна"));
    EXPECT_EQ(nameEdit(*form)->text(), QStringLiteral("Роздріб"));
    // A refused save must not leave the write transaction open, or later writes would run inside
    // it.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());

    // The database refuses a nested group: everything rolled back and told.
    failWritesOf(3);
    messages->clear();
    messages->answer(-1);
    auto parent = open(1);
    testsupport::retypeText(nameEdit(*parent), QStringLiteral("Всі клієнти"));
    pickGroup(3);
    TD1::ExecuteAction(parent->AddSubGroupAction());
    parent->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_TRUE(parent->isVisible());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_EQ(nameOf(1), QStringLiteral("Клієнти"));
    EXPECT_EQ(nesting(), QStringList{QStringLiteral("1>2")});
    EXPECT_EQ(nameEdit(*parent)->text(), QStringLiteral("Всі клієнти"));
}

TEST_F(GroupEditor, ClosingWithChangesAsksWhetherToSave)
{
    // The cases share row 3 without resetting it. The one that writes stands last, because the
    // others expect the seeded name.
    const struct {
        const char* name;
        const char* typed;   // empty: the name is cleared
        int answer;
        bool open;           // still open afterwards
        const char* stored;
    } cases[] = {
        {"Cancel keeps it open", "Роздріб", core::mrCancel, true, "Роздрібні"},
        {"No closes without writing", "Роздріб", core::mrNo, false, "Роздрібні"},
        {"Yes with an empty name stays open", "", core::mrYes, true, "Роздрібні"},
        {"Yes writes and closes", "Роздріб", core::mrYes, false, "Роздріб"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->clear();
        messages->answer(c.answer);
        auto form = open(3);
        testsupport::retypeText(nameEdit(*form), QString::fromUtf8(c.typed));
        // An empty text has no characters to type over the old name, so Delete clears the edit.
        if (!*c.typed) testsupport::pressKey(nameEdit(*form), Qt::Key_Delete);
        form->findChild<TDBMemo*>(QStringLiteral("LNameDBMemo"))->setFocus();
        form->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Були внесені зміни !\n\rЗаписати?")});
        EXPECT_EQ(messages->messages().first().buttons, core::mbYesNoCancel);
        EXPECT_EQ(form->isVisible(), c.open);
        // Yes runs the ordinary save, which refuses the empty name. The editor therefore stays
        // open with the focus on the name, which was moved to the memo before the click.
        if (c.open && !*c.typed) {
            EXPECT_EQ(form->focusWidget(), nameEdit(*form));
        }
        EXPECT_EQ(nameOf(3), QString::fromUtf8(c.stored));
    }
    // Untouched, it closes without a question.
    messages->clear();
    // Loading a row must not count as a change. The last answer set was Yes, so the empty message
    // list is what shows that no question came up.
    auto form = open(3);
    form->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages->texts().isEmpty());
}

} // namespace grouptest
