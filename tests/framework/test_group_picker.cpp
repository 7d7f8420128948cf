// The group picker and its group tree over real GRP/TBL_GRP rows: the tree it shows,
// the keys and actions that choose or cancel, no choice without a selected node, and the
// search by the start of a group's name.
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/pickers/GrpSelectForm.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace grppickertest {

// The groups of a table and period with their parents, as the list windows read them.
const char* const kTreeSql =
    "SELECT G.G_KEY_ID, G.G_SNAME, G.G_CHILD_COUNT, TG.TG_MASTER_ID FROM GRP G "
    "LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID = G.G_KEY_ID AND TG.TG_MASTER_TABLE = 'GRP' "
    "WHERE G.G_MASTER_TABLE = :G_MASTER_TABLE AND G.G_PERIOD_ID = :G_PERIOD_ID ORDER BY G.G_KEY_ID";

// What the simulated user does in the picker. EnterNoNode first takes away the current node and
// then presses Enter; None leaves the form untouched, so the result it opened with is what comes
// back.
enum class Act { Esc, Enter, EnterNoNode, KeypadEnter, SelectAction, DoubleClick, None };

// Fixture that opens the picker through TD2::SelectGroups with a signed-in administrator and six
// GRP rows. Four of them, 11 to 14, belong to TOVAR in period 1; 15 and 16 exist to be filtered
// out by kTreeSql.
class GroupPicker : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because everything below works through its td1. D1 is only a
        // second pointer to that object, so TearDown clears it before the base ends the session.
        SessionTest::SetUp();
        D1 = td1.get();
        // A picker opens for a user who may read its table: an administrator.
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                               QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                              {7, QStringLiteral("Оксана"), -1, -1, -1}, false);
        });
        // Reads the rights of the user row written just above, so the insert has to be finished
        // first and the key 7 has to be the same in all three places.
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
        // Created after D1 and the current user are set, and destroyed in TearDown while both are
        // still there.
        d2 = std::make_unique<TD2>();
        td1->RunWrite([&] {
            // Goods groups of period 1: Фрукти (Яблука, груші), Овочі; one of another
            // table and one of another period.
            for (auto [key, table, period, name] :
                 {std::tuple{11, "TOVAR", 1, "Фрукти"}, std::tuple{12, "TOVAR", 1, "Овочі"},
                  std::tuple{13, "TOVAR", 1, "Яблука"}, std::tuple{14, "TOVAR", 1, "груші"},
                  std::tuple{15, "FIRM", 1, "Клієнти"}, std::tuple{16, "TOVAR", 2, "Інше"}})
                td1->InsertRecord(QStringLiteral("GRP"),
                                  {QStringLiteral("G_KEY_ID"), QStringLiteral("G_MASTER_TABLE"),
                                   QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_SNAME")},
                                  {key, QString::fromLatin1(table), period, QString::fromUtf8(name)}, false);
            // Puts 13 and 14 under 11; 11 and 12 get no link, so the LEFT JOIN gives them a null
            // TG_MASTER_ID and they stand at the top level. No insert here writes G_CHILD_COUNT,
            // although the panel test expects a 2 on group 11.
            for (int child : {13, 14})
                td1->InsertRecord(QStringLiteral("TBL_GRP"),
                                  {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"),
                                   QStringLiteral("TG_GRP_ID")},
                                  {QStringLiteral("GRP"), 11, child}, false);
        });
    }
    void TearDown() override
    {
        // Both hooks hold lambdas that refer to locals of pick or of a test body, which are gone
        // by now. Left in place, a later dialog or query would call into dead variables.
        core::setModalRunner({});
        core::setQueryAnswerer({});
        d2.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // Opens the picker; work runs on the form in place of the user.
    int pick(int currentGroup, std::function<void(TGrpSelectForm&)> work, int period = 1)
    {
        // Cleared on each call, so that in a loop of cases a run that never reached the dialog
        // can't pass on the true left by the case before.
        ran = false;
        // Stands in for the modal loop: SelectGroups creates the form, the runner calls work on it
        // and hands back a result at once. It captures work by reference, which holds because
        // SelectGroups below is called before pick returns.
        core::setModalRunner([&](QDialog& dialog) {
            ran = true;
            auto* form = qobject_cast<TGrpSelectForm*>(&dialog);
            EXPECT_TRUE(form);
            // Without the expected form there is nothing to pass to work. The failure is already
            // recorded, so the dialog just ends as rejected. The cast to int keeps both return
            // types of the lambda the same.
            if (!form) return int(QDialog::Rejected);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Вибір групи"));
            work(*form);
            // Whatever work did to the form has set this result. A form that nobody closed still
            // has the 0 a QDialog starts with, which equals Rejected.
            return dialog.result();
        });
        // Returns the key of the chosen group, or 0 for no choice; the tests compare this value
        // with the keys inserted in SetUp.
        return d2->SelectGroups(QString::fromLatin1(kTreeSql), QStringLiteral("TOVAR"), period, currentGroup, settings);
    }

    // Delivers the key straight to the tree widget. sendEvent returns after the event was handled,
    // so the next line of a test can already check the effect, and the event may live on the
    // stack.
    static void key(TGrpSelectForm& form, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(form.GroupTree()->TreeView(), &press);
    }
    static QTreeWidgetItem* node(TGrpSelectForm& form, const QString& text)
    {
        // MatchRecursive is needed to find groups below the top level, such as 13 and 14; without
        // it only Фрукти and Овочі could be found. The whole text must match, and the result is
        // null if nothing does.
        const auto found = form.GroupTree()->TreeView()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    bool ran = false;
    // Keeps PD_KEY_ID=1 even when pick gets another period. The empty tree for period 3 therefore
    // shows that the rows are filtered by the period argument and not by this setting.
    const core::SettingsList settings{{QStringLiteral("PD_KEY_ID=1")}};
    std::unique_ptr<TD2> d2;
};

TEST_F(GroupPicker, ShowsTheGroupsOfTheTableAndPeriodAsATreeOnTheCurrentGroup)
{
    // The result is ignored: the lambda only looks at the form and closes nothing. Its ASSERT
    // lines leave the lambda alone, not the test, so the check of ran after it still happens.
    pick(13, [](TGrpSelectForm& form) {
        TGrpListTreeForm& tree = *form.GroupTree();
        QTreeWidget* view = tree.TreeView();
        // Groups 11 to 14. Row 15 drops out by its table FIRM and row 16 by its period 2.
        EXPECT_EQ(tree.RowCount(), 4);
        // Top level and children ordered by their text whatever the query's order.
        ASSERT_EQ(view->topLevelItemCount(), 2);
        // Овочі has key 12 and comes second from the query, which orders by G_KEY_ID, yet it
        // stands before Фрукти with key 11.
        EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("Овочі"));
        QTreeWidgetItem* fruit = view->topLevelItem(1);
        EXPECT_EQ(fruit->text(0), QStringLiteral("Фрукти"));
        ASSERT_EQ(fruit->childCount(), 2);
        // Case must not count in the order: by plain character codes the capital Я would come
        // before the small г, and Яблука would be first.
        EXPECT_EQ(fruit->child(0)->text(0), QStringLiteral("груші"));
        EXPECT_EQ(fruit->child(1)->text(0), QStringLiteral("Яблука"));
        // The current group is shown first and may be chosen.
        EXPECT_EQ(tree.SelectedId(), 13);
        EXPECT_EQ(tree.SelectedName(), QStringLiteral("Яблука"));
        // Group 13 is a child, so its parent has to be open for the current node to be seen.
        EXPECT_TRUE(fruit->isExpanded());
        EXPECT_TRUE(form.SelectAction()->isEnabled());
        EXPECT_TRUE(form.SearchAction()->isEnabled());
        EXPECT_EQ(form.SearchAction()->toolTip(), QStringLiteral("Розширений пошук"));
        // Standing on the current group is not yet a choice: while the picker is open the
        // session's selected key reads -1, not 13.
        EXPECT_EQ(D1->SelectedKey(), -1);
    });
    // Guards the checks above: if SelectGroups returned without opening a dialog, none of them
    // would have run and the test would pass for nothing.
    EXPECT_TRUE(ran);
}

TEST_F(GroupPicker, KeysAndActionsChooseOrCancel)
{
    // One row per way to leave the picker. The start node matters: 0 leads to 12 because Овочі is
    // the first top-level node, while the unknown 99 leads to 14 because груші comes first among
    // all four names, whatever their level.
    const struct {
        const char* name;
        int currentGroup;
        Act act;
        // Key that pick should return; 0 stands for no choice.
        int expected;
    } cases[] = {
        {"Esc", 13, Act::Esc, 0},
        {"Enter on a child group", 13, Act::Enter, 13},
        {"Enter on a top-level group", 12, Act::Enter, 12},
        {"numeric-pad Enter", 14, Act::KeypadEnter, 14},
        {"group 0 starts on the first top-level group", 0, Act::Enter, 12},
        {"an unknown group starts on the first row in text order", 99, Act::Enter, 14},
        {"Enter with no node selected is no choice", 13, Act::EnterNoNode, 0},
        {"the select action", 11, Act::SelectAction, 11},
        {"a double click", 12, Act::DoubleClick, 14},
        {"closed without a key", 13, Act::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves a key from an earlier choice that is no group here. A cancelled pick has to
        // return 0 and must not pass on the 555.
        D1->SetSelectedKey(555);
        const int result = pick(c.currentGroup, [&](TGrpSelectForm& form) {
            switch (c.act) {
            case Act::Esc: key(form, Qt::Key_Escape); break;
            case Act::Enter: key(form, Qt::Key_Return); break;
            // Qt reports the Enter of the numeric pad as Key_Enter and the main one as Key_Return,
            // so each needs its own case.
            case Act::KeypadEnter: key(form, Qt::Key_Enter, Qt::KeypadModifier); break;
            case Act::EnterNoNode: {
                QTreeWidget* view = form.GroupTree()->TreeView();
                // Qt keeps the current item and the selection apart, so both are cleared to reach
                // a state with no node at all.
                view->setCurrentItem(nullptr);
                view->clearSelection();
                EXPECT_FALSE(form.SelectAction()->isEnabled());
                key(form, Qt::Key_Return);
                break;
            }
            case Act::SelectAction: form.SelectAction()->trigger(); break;
            case Act::DoubleClick: {
                QTreeWidgetItem* pear = node(form, QStringLiteral("груші"));
                ASSERT_TRUE(pear);
                // The signal is emitted by hand without any mouse event, so the node is made
                // current first, as the click of a real user would do. The case starts on 12 and
                // must return 14, the node that was double-clicked.
                form.GroupTree()->TreeView()->setCurrentItem(pear);
                Q_EMIT form.GroupTree()->TreeView()->itemDoubleClicked(pear, 0);
                break;
            }
            case Act::None: break;
            }
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(result, c.expected);
    }
}

// Each case starts on group 11, Фрукти, so an answer that finds nothing and a cancelled query both
// have to end there. The match ignores case: ГРУ finds груші and я finds Яблука.
TEST_F(GroupPicker, SearchMovesToTheFirstGroupStartingWithTheAnswer)
{
    const struct {
        const char* answer;   // nullptr: the query is cancelled
        const char* expected;
    } cases[] = {
        {"ГРУ", "груші"},
        {"я", "Яблука"},
        {"овоч", "Овочі"},
        {"Кліє", "Фрукти"},   // a group of another table is not in the tree: stays
        {nullptr, "Фрукти"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "cancelled");
        QStringList asked;
        core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& value) {
            // Noted before value is overwritten, so the third entry is the text the query was
            // opened with, which has to be empty.
            asked << caption << prompt << value;
            if (!c.answer) return false;
            value = QString::fromUtf8(c.answer);
            return true;
        });
        QString shown;
        // The name is copied out while the form is open, since the form is only at hand inside the
        // lambda. Esc then closes it, and the 0 below shows that a search moves the node but
        // chooses nothing.
        const int result = pick(11, [&](TGrpSelectForm& form) {
            form.SearchAction()->trigger();
            shown = form.GroupTree()->SelectedName();
            key(form, Qt::Key_Escape);
        });
        EXPECT_EQ(result, 0);
        // Three entries also mean one query per search; a second one would make six.
        EXPECT_EQ(asked, (QStringList{QStringLiteral("Пошук групи"), QStringLiteral("Введіть текст"), QString()}));
        EXPECT_EQ(shown, QString::fromUtf8(c.expected));
    }
}

TEST_F(GroupPicker, AnEmptyTreeOffersNothing)
{
    bool asked = false;
    // The assignment is also the return value, so a query that did appear would be both recorded
    // and answered.
    core::setQueryAnswerer([&](const QString&, const QString&, QString&) { return asked = true; });
    const int result = pick(0, [](TGrpSelectForm& form) {
        EXPECT_TRUE(form.GroupTree()->IsEmpty());
        EXPECT_FALSE(form.SelectAction()->isEnabled());
        EXPECT_FALSE(form.SearchAction()->isEnabled());
        // Both actions are triggered although they are disabled. Neither may have an effect: no
        // query is asked, and the result stays 0 rather than Accepted.
        form.SearchAction()->trigger();
        form.SelectAction()->trigger();
        EXPECT_EQ(form.result(), 0);
        key(form, Qt::Key_Return);
    }, 3);
    EXPECT_FALSE(asked);
    EXPECT_EQ(result, 0);
}

// The panel by itself: the host's handlers get the record ids as text.
TEST_F(GroupPicker, TreePanelTellsTheHostItsCurrentAndDoubleClickedNodes)
{
    // Declared before host because the handlers write into them by reference; locals are destroyed
    // in reverse order, so the lists outlive the panel.
    QStringList scrolled, doubleClicked;
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kTreeSql);
    // Names pair with paramValues by position. The first is in lower case and the last does not
    // occur in the SQL; the tree must still read the four TOVAR rows.
    setup.paramNames = {QStringLiteral("g_master_table"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("UNUSED")};
    setup.paramValues = {QStringLiteral("TOVAR"), QStringLiteral("1"), QStringLiteral("x")};
    setup.idColumn = QStringLiteral("G_KEY_ID");
    setup.parentColumn = QStringLiteral("TG_MASTER_ID");
    setup.listColumn = QStringLiteral("G_SNAME");
    setup.childCountColumn = QStringLiteral("G_CHILD_COUNT");
    setup.countColumn = QStringLiteral("G_CHILD_COUNT");
    setup.onScroll = [&](const QString& id) { scrolled << id; };
    setup.onDoubleClick = [&](const QString& id) { doubleClicked << id; };
    setup.initialId = 14;
    QWidget host;
    // Made without a parent and never deleted here: the set-up places it under host, and a QWidget
    // deletes its children.
    auto* panel = new TGrpListTreeForm;
    panel->SetupGroupTree(&host, setup);
    EXPECT_EQ(panel->parentWidget(), &host);
    // Set-up moves to the initial node and tells the host once.
    EXPECT_EQ(scrolled, QStringList{QStringLiteral("14")});
    // "#" shows the child count, empty where it equals the hide value "0".
    QTreeWidget* view = panel->TreeView();
    // Фрукти has the children 13 and 14; Овочі at index 0 has none, so its column stays blank.
    EXPECT_EQ(view->topLevelItem(1)->text(1), QStringLiteral("2"));
    EXPECT_EQ(view->topLevelItem(0)->text(1), QString());

    // With false the node moves but the host is not told, so scrolled keeps its single entry.
    panel->LocateNode(12, false);
    EXPECT_EQ(panel->SelectedId(), 12);
    EXPECT_EQ(scrolled.size(), 1);
    // The id 0 means the first top-level node. That is 12, which is current already, so the new
    // entry shows that true tells the host even when the node stays the same.
    panel->LocateNode(0, true);
    EXPECT_EQ(panel->SelectedName(), QStringLiteral("Овочі"));
    EXPECT_EQ(scrolled.last(), QStringLiteral("12"));
    EXPECT_TRUE(panel->LocateByText(QStringLiteral("ЯБ")));
    EXPECT_EQ(scrolled.last(), QStringLiteral("13"));
    // A text that no name starts with returns false and leaves the node where the last hit put it,
    // on 13.
    EXPECT_FALSE(panel->LocateByText(QStringLiteral("Зелень")));
    EXPECT_EQ(panel->SelectedId(), 13);

    // Enter on a node below the top level runs the host's action; on a top-level node not.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(doubleClicked, QStringList{QStringLiteral("13")});
    panel->LocateNode(11, false);
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(doubleClicked.size(), 1);

    // A refresh keeps the node and sees a new group.
    td1->RunWrite([&] {
        // Has no TBL_GRP row, so it joins the top level and the count goes from 4 to 5.
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"),
                           QStringLiteral("G_SNAME")},
                          {17, QStringLiteral("TOVAR"), 1, QStringLiteral("Ягоди")}, false);
    });
    panel->RefreshTree();
    EXPECT_EQ(panel->RowCount(), 5);
    EXPECT_EQ(panel->SelectedId(), 11);
}

} // namespace grppickertest

namespace grppickertest {

// Rows whose parent the query does not return, and rows that would nest under
// themselves, stay in view at the top level.
TEST_F(GroupPicker, TreePanelKeepsRowsWithoutAReachableParentAtTheTop)
{
    td1->RunWrite([&] {
        // These links can't be followed down from a root: the parent 15 is filtered out of the
        // query by its table, and 19 and 20 each name the other as parent.
        for (auto [key, name] : {std::pair{18, "Сливи"}, std::pair{19, "Кавуни"}, std::pair{20, "Дині"}})
            td1->InsertRecord(QStringLiteral("GRP"),
                              {QStringLiteral("G_KEY_ID"), QStringLiteral("G_MASTER_TABLE"),
                               QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_SNAME")},
                              {key, QStringLiteral("TOVAR"), 1, QString::fromUtf8(name)}, false);
        // 18 under a group of another table; 19 and 20 under each other.
        for (auto [parent, child] : {std::pair{15, 18}, std::pair{20, 19}, std::pair{19, 20}})
            td1->InsertRecord(QStringLiteral("TBL_GRP"),
                              {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"),
                               QStringLiteral("TG_GRP_ID")},
                              {QStringLiteral("GRP"), parent, child}, false);
    });
    TGrpTreeSetup setup;
    // Count columns, handlers and the initial id are left out; the panel has to work with just the
    // query, its parameters and three columns.
    setup.sql = QString::fromLatin1(kTreeSql);
    setup.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")};
    setup.paramValues = {QStringLiteral("TOVAR"), QStringLiteral("1")};
    setup.idColumn = QStringLiteral("G_KEY_ID");
    setup.parentColumn = QStringLiteral("TG_MASTER_ID");
    setup.listColumn = QStringLiteral("G_SNAME");
    QWidget host;
    auto* panel = new TGrpListTreeForm;
    panel->SetupGroupTree(&host, setup);
    // The four groups of the fixture plus the three added here.
    EXPECT_EQ(panel->RowCount(), 7);
    QStringList shown;
    for (QTreeWidgetItemIterator it(panel->TreeView()); *it; ++it) shown << (*it)->text(0);
    // Walks the items of the widget itself, so a row that was read but never placed in the tree
    // would be noticed.
    EXPECT_EQ(shown.size(), 7);
    QStringList top;
    for (int i = 0; i < panel->TreeView()->topLevelItemCount(); ++i) top << panel->TreeView()->topLevelItem(i)->text(0);
    EXPECT_TRUE(top.contains(QStringLiteral("Сливи")));
    // Either group of the loop may be the one lifted to the top, with the other below it, so the
    // test accepts both outcomes.
    EXPECT_TRUE(top.contains(QStringLiteral("Дині")) || top.contains(QStringLiteral("Кавуни")));
    for (const char* name : {"Сливи", "Кавуни", "Дині"}) {
        EXPECT_TRUE(panel->LocateByText(QString::fromUtf8(name))) << name;
    }
}

} // namespace grppickertest
