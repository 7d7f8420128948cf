// The group tree panel over the counterparty groups as the firm list reads them: nested
// groups with their firm counts, drag and drop with its questions and the host's drop
// handler (the nesting of TD2 end to end), colours, toolbar, "Змінити", export, refresh.
#include "GroupFixture.h"

#include "core/data/SafeFileName.h"
#include "core/data/TableDict.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/MenuToolBand.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace grouptest {

// The firm list's tree query: the groups of FIRM with the firms in each group and below.
const char* const kFirmTreeSql =
    " SELECT G.*, TG.*, (SELECT COUNT(F.F_KEY_ID) FROM GET_GRPS (G.G_KEY_ID) GS  LEFT JOIN TBL_GRP TG ON "
    "TG.TG_GRP_ID= GS.S_ID AND TG.TG_MASTER_TABLE='FIRM' LEFT JOIN FIRM F ON (F.F_KEY_ID= TG.TG_MASTER_ID) WHERE "
    "F.F_IS_DELETED=:F_IS_DELETED) AS TG_FIRM_GRP_N FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and "
    "TG.TG_MASTER_TABLE='GRP' WHERE (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME, G_KEY_ID";

// Fixture with five FIRM groups on three levels and three firms, one of them deleted. It opens the
// panel in a host window of its own and plays the user's drags on it.
class GroupTree : public GroupTest {
protected:
    void SetUp() override
    {
        GroupTest::SetUp();
        // Їжа(1) > Фрукти(2) > Яблука(3); Їжа > Сир "Рокфор"(6); Напої(5).
        addGroup(1, QStringLiteral("Їжа"));
        addGroup(2, QStringLiteral("Фрукти"));
        addGroup(3, QStringLiteral("Яблука"));
        addGroup(5, QStringLiteral("Напої"));
        addGroup(6, QStringLiteral("Сир \"Рокфор\""));
        // The parent comes first, then the child. Group 5 is never nested and stays at the top
        // level beside 1.
        nest(1, 2);
        nest(2, 3);
        nest(1, 6);
        for (auto [key, deleted] : {std::pair{100, 0}, std::pair{101, 0}, std::pair{102, -1}})
            td1->RunWrite([&] {
                td1->InsertRecord(QStringLiteral("FIRM"),
                                  {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_IS_DELETED")},
                                  {key, QStringLiteral("Фірма %1").arg(key), deleted}, false);
            });
        // Firms are linked to the group they sit in directly: 100 and 102 to group 3, 101 to group
        // 2. Adding up along the branches is left to the query.
        link(QStringLiteral("FIRM"), 100, 3);
        link(QStringLiteral("FIRM"), 101, 2);
        link(QStringLiteral("FIRM"), 102, 3);   // a deleted firm is not counted
    }
    void TearDown() override
    {
        // The panel reads through the base's session and keeps a pointer to its settings, so it
        // has to go before the base takes them down.
        panelHost.reset();
        GroupTest::TearDown();
    }

    // Gives each caller its own set-up, which a test can alter before it calls open.
    TGrpTreeSetup firmTree()
    {
        TGrpTreeSetup s;
        s.sql = QString::fromLatin1(kFirmTreeSql);
        // Names and values pair by position, not by their order in the SQL. A test that replaces
        // paramValues[0] therefore changes the table of the groups.
        s.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MF_ID"),
                        QStringLiteral("F_IS_DELETED")};
        s.paramValues = {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("101"), QStringLiteral("0")};
        s.idColumn = QStringLiteral("G_KEY_ID");
        s.parentColumn = QStringLiteral("TG_MASTER_ID");
        s.listColumn = QStringLiteral("G_SNAME");
        s.childCountColumn = QStringLiteral("G_CHILD_COUNT");
        s.countColumn = QStringLiteral("TG_FIRM_GRP_N");
        s.countWidth = 30;
        // A pointer, not a copy: entries that a test appends to settings after this call are still
        // seen by the next panel opened with this set-up.
        s.settings = &settings;
        s.onScroll = [this](const QString& id) { scrolled << id; };
        return s;
    }
    // Replaces the host, which deletes the panel of an earlier call. A reference from the first
    // open must not be used after the second.
    TGrpListTreeForm* open(const TGrpTreeSetup& setup)
    {
        panelHost = std::make_unique<QWidget>();
        // A fixed size leaves free room under the five rows, which drag needs for a drop onto
        // empty space.
        panelHost->resize(320, 480);
        auto* panel = new TGrpListTreeForm;
        panel->SetupGroupTree(panelHost.get(), setup);
        // Shown because the tests ask isVisible, which is false for any child of a hidden window,
        // and because drag needs the rows laid out.
        panelHost->show();
        return panel;
    }
    // Finds the group by the start of its name and makes it current, so the lookup itself moves
    // the tree. With no match the node that was current before is returned, not null, so a
    // mistyped name would go on with the wrong group.
    QTreeWidgetItem* node(TGrpListTreeForm& panel, const QString& name)
    {
        panel.LocateByText(name);
        return panel.TreeView()->currentItem();
    }
    // The tree's rows as "name #count", indented by level, every level read.
    QStringList shown(TGrpListTreeForm& panel)
    {
        TDTClientTree* tree = panel.TreeView();
        QStringList rows;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
            // Opened before its children are counted, since a level that was not read yet would be
            // missing from the result.
            tree->ExpandNode(item);
            // Two spaces for each level and " #" only where a count is shown: Яблука on level 2
            // with one firm becomes "    Яблука #1".
            rows << QString(level * 2, u' ') + item->text(0) +
                        (item->text(1).isEmpty() ? QString() : QStringLiteral(" #") + item->text(1));
            for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), level + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
        return rows;
    }
    // Part of the row the pointer is over. Empty goes with a null target; drag itself tells only
    // Above and Below from the rest.
    enum class Where { On, Above, Below, Empty };
    // Drags from onto to as the user does: the view is entered, then dropped on.
    void drag(TGrpListTreeForm& panel, QTreeWidgetItem* from, QTreeWidgetItem* onto, Where where,
              Qt::DropAction action)
    {
        TDTClientTree* tree = panel.TreeView();
        // Starting point for a drop onto no node: 3 pixels above the lower edge of the viewport,
        // below the last row.
        QPoint pos(tree->viewport()->width() / 2, tree->viewport()->height() - 3);
        if (onto) {
            // The row has to be in view first, because its rectangle is measured in viewport
            // coordinates and the events are sent to the viewport.
            tree->scrollToItem(onto);
            const QRect r = tree->visualItemRect(onto);
            // One pixel inside the upper or lower edge counts as beside the row, the centre as on
            // it.
            pos = where == Where::Above ? QPoint(r.center().x(), r.top() + 1)
                : where == Where::Below ? QPoint(r.center().x(), r.bottom() - 1)
                                        : r.center();
        }
        // The mime data stays empty; the tree learns what is dragged from this node alone. It is
        // cleared after the drop so that the next drag can't start with a stale one.
        tree->SetDragNode(from);
        QMimeData mime;
        QDragEnterEvent enter(pos, action, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDropEvent drop(QPointF(pos), action, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        tree->SetDragNode(nullptr);
    }

    // Ids the panel reported through onScroll, in order. LocateByText reports too, so tests that
    // check this list clear it before the step they look at.
    QStringList scrolled;
    std::unique_ptr<QWidget> panelHost;
};

TEST_F(GroupTree, ShowsNestedGroupsWithTheFirmsOfEachBranch)
{
    TGrpListTreeForm& panel = *open(firmTree());
    EXPECT_EQ(panel.RowCount(), 5);
    // Counts come through GET_GRPS: a group counts the firms of every group below it.
    EXPECT_EQ(shown(panel), (QStringList{"Їжа #2", "  Сир \"Рокфор\"", "  Фрукти #2", "    Яблука #1", "Напої"}));
    // Set-up stands on the first top-level node and tells the host once.
    EXPECT_EQ(scrolled, QStringList{QStringLiteral("1")});
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Їжа"));
}

TEST_F(GroupTree, DropsAskAndHandTheIdsToTheHost)
{
    QStringList calls;
    TGrpTreeSetup setup = firmTree();
    setup.copyAllowed = true;
    // Only writes down what it is given and moves nothing, so every case below starts from the
    // same tree.
    setup.onDrop = [&](TGrpListTreeForm&, const QString& dragged, const QString& oldParent, const QString& target,
                       bool copy) { calls << QStringList{dragged, oldParent, target, copy ? "copy" : "move"}.join(u' '); };
    TGrpListTreeForm& panel = *open(setup);
    // Called for its side effect: it opens every branch, so the rows of all levels are there to be
    // dragged.
    shown(panel);
    // A call reads as dragged id, old parent, target and mode: "3 2 5 move" is Яблука taken from
    // Фрукти to Напої. The 0 stands for the top level, both as a target and as the old parent of a
    // top-level node.
    const struct {
        const char* name;
        const char* dragged;
        const char* onto;   // nullptr: empty space
        Where where;
        Qt::DropAction action;
        int answer;
        const char* question;   // nullptr: none asked
        const char* call;       // nullptr: the host is not called
    } cases[] = {
        {"move onto a node", "Яблука", "Напої", Where::On, Qt::MoveAction, core::mrYes,
         "Перемістити \"Яблука\" до \"Напої\"?", "3 2 5 move"},
        {"copy, quotes doubled", "Сир", "Фрукти", Where::On, Qt::CopyAction, core::mrYes,
         "Скопіювати \"Сир \"\"Рокфор\"\"\" до \"Фрукти\"?", "6 1 2 copy"},
        {"onto empty space", "Фрукти", nullptr, Where::Empty, Qt::MoveAction, core::mrYes,
         "Перемістити \"Фрукти\" до першого рівня списку?", "2 1 0 move"},
        {"a top-level node keeps the root value as its parent", "Напої", "Їжа", Where::On, Qt::MoveAction,
         core::mrYes, "Перемістити \"Напої\" до \"Їжа\"?", "5 0 1 move"},
        {"answered No", "Яблука", "Напої", Where::On, Qt::MoveAction, core::mrNo,
         "Перемістити \"Яблука\" до \"Напої\"?", nullptr},
        {"onto itself", "Напої", "Напої", Where::On, Qt::MoveAction, core::mrYes, nullptr, nullptr},
        {"above a node", "Яблука", "Напої", Where::Above, Qt::MoveAction, core::mrYes, nullptr, nullptr},
        {"below a node", "Яблука", "Напої", Where::Below, Qt::MoveAction, core::mrYes, nullptr, nullptr},
        {"a link drag", "Яблука", "Напої", Where::On, Qt::LinkAction, core::mrYes, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        messages->clear();
        // Set in every case, also where no question is expected; there the empty list of texts
        // shows that nobody asked.
        messages->answer(c.answer);
        QTreeWidgetItem* from = node(panel, QString::fromUtf8(c.dragged));
        // This second lookup makes the target current. The drag still moves from, because the
        // dragged node is passed on by pointer and not taken from the selection.
        QTreeWidgetItem* onto = c.onto ? node(panel, QString::fromUtf8(c.onto)) : nullptr;
        ASSERT_TRUE(from);
        drag(panel, from, onto, c.where, c.action);
        EXPECT_EQ(messages->texts(), c.question ? QStringList{QString::fromUtf8(c.question)} : QStringList{});
        // first() needs at least one message, so the kind and the buttons are checked only where a
        // question was expected.
        if (c.question) {
            EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Confirmation);
            EXPECT_EQ(messages->messages().first().buttons, core::mbYesNo);
        }
        EXPECT_EQ(calls, c.call ? QStringList{QString::fromUtf8(c.call)} : QStringList{});
        // The view never moves a node by itself.
        EXPECT_EQ(panel.RowCount(), 5);
    }
    // Without copying allowed, a copy drag does nothing.
    TGrpTreeSetup moveOnly = firmTree();
    moveOnly.onDrop = setup.onDrop;
    // The first panel is deleted here. The copied handler still writes into calls, so an unwanted
    // call would be seen.
    TGrpListTreeForm& second = *open(moveOnly);
    shown(second);
    calls.clear();
    messages->clear();
    // The two lookups may run in either order: each returns its own item, and drag gets both as
    // pointers.
    drag(second, node(second, QStringLiteral("Яблука")), node(second, QStringLiteral("Напої")), Where::On,
         Qt::CopyAction);
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(GroupTree, DroppingAGroupNestsItThroughTheStandardHandler)
{
    TGrpTreeSetup setup = firmTree();
    setup.onDrop = [this](TGrpListTreeForm& panel, const QString& dragged, const QString& oldParent,
                          const QString& target, bool copy) {
        d2->MoveGroupToParent(panel, dragged, oldParent, target, copy);
    };
    TGrpListTreeForm& panel = *open(setup);
    // Has to be in place before the drag, as the question is asked while the drop event is being
    // handled.
    messages->answer(core::mrYes);
    drag(panel, node(panel, QStringLiteral("Фрукти")), node(panel, QStringLiteral("Напої")), Where::On,
         Qt::MoveAction);
    // Pairs of parent>child. Only 1>2 became 5>2; the link 2>3 is untouched, so Яблука moved along
    // with its parent.
    EXPECT_EQ(nesting(), (QStringList{QStringLiteral("1>6"), QStringLiteral("2>3"), QStringLiteral("5>2")}));
    // The tree was read again, counts and all, and stays on the dragged group.
    EXPECT_EQ(shown(panel), (QStringList{"Їжа", "  Сир \"Рокфор\"", "Напої #2", "  Фрукти #2", "    Яблука #1"}));

    // Onto its own branch: the refusal ends the operation, and the tree stays as it was.
    messages->clear();
    node(panel, QStringLiteral("Яблука"));
    // Group 3 lies under 5 by way of 2, so placing 5 under 3 would close a loop. The handler shows
    // its message and then throws, and the links checked below are as they were.
    EXPECT_THROW(d2->MoveGroupToParent(panel, QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("3"), false),
                 AbortError);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Циклічне посилання на вкладену групу")});
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Яблука"));
    EXPECT_EQ(nesting(), (QStringList{QStringLiteral("1>6"), QStringLiteral("2>3"), QStringLiteral("5>2")}));
}

TEST_F(GroupTree, ColoursToolbarAndTheTypeFilterLook)
{
    // The numbers hold red in the lowest byte: 255 gives pure red for the background and 0xFF0000
    // pure blue for the text.
    settings.append(QStringLiteral("Інтерфейс: фон-колір фільтру група"), QStringLiteral("255"));
    settings.append(QStringLiteral("Інтерфейс: текст-колір фільтру група"), QString::number(0xFF0000));
    TGrpTreeSetup setup = firmTree();
    TGrpListTreeForm& plain = *open(setup);
    EXPECT_EQ(plain.TreeView()->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(plain.TreeView()->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_FALSE(plain.ToolBand()->isVisible());
    EXPECT_FALSE(plain.TreeView()->GridLines());

    // Appended after the set-up was built, and it still takes effect because the set-up points at
    // this list. The band was hidden until now because the entry was missing.
    settings.append(QStringLiteral("Інтерфейс: показувати toolbar"), QStringLiteral("-1"));
    QMenu menu;
    QAction* add = menu.addAction(QStringLiteral("Додати"));
    add->setObjectName(QStringLiteral("NewGrpAction"));
    menu.addSeparator();
    QAction* longer = menu.addAction(QStringLiteral("Додати підлеглу групу до вибраної"));
    longer->setObjectName(QStringLiteral("NewSlaveGrpAction"));
    // Disabled in the menu so that the test can see the state carried over to the matching toolbar
    // button.
    longer->setEnabled(false);
    setup.popupMenu = &menu;
    TGrpListTreeForm& withBar = *open(setup);
    TMenuToolBand* band = withBar.ToolBand();
    ASSERT_TRUE(band->isVisible());
    ASSERT_TRUE(band->ToolBar());
    // The band starts folded: it is visible itself, but the inner frame with the buttons is not
    // until the strip button is clicked.
    EXPECT_FALSE(band->IsOpen());
    EXPECT_FALSE(band->findChild<QFrame*>(QStringLiteral("ToolBand"))->isVisible());
    QStringList texts;
    // Separators are written as "|", so the comparison covers the place of the gap as well as the
    // order of the actions.
    for (QAction* a : band->ToolBar()->actions()) texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Додати"), QStringLiteral("|"),
                                  QStringLiteral("Додати підлеглу групу до вибраної")}));
    EXPECT_FALSE(band->ToolBar()->actions().last()->isEnabled());
    band->findChild<QToolButton*>(QStringLiteral("ToolStripButton"))->click();
    EXPECT_TRUE(band->IsOpen());
    EXPECT_EQ(band->findChild<QToolButton*>(QStringLiteral("ToolStripButton"))->text(), QStringLiteral("<"));
    EXPECT_EQ(withBar.PopupMenu(), &menu);

    // A type tree: its own colours (FAFAFA unless set) and a line under every row.
    withBar.SetEditContext(QStringLiteral("FirmType"), QStringLiteral("Типи фірм"), QStringLiteral("FIRM"),
                           QStringLiteral("F_TYPE"), QStringLiteral("0"));
    // The red set above for groups no longer applies once the panel has a category, and the change
    // shows at once on the open panel.
    EXPECT_EQ(withBar.TreeView()->palette().color(QPalette::Base), QColor(0xFA, 0xFA, 0xFA));
    EXPECT_TRUE(withBar.TreeView()->GridLines());
}

TEST_F(GroupTree, ChangeOpensTheTypeListOfTheCategoryOrSaysItCannot)
{
    TGrpListTreeForm& panel = *open(firmTree());
    QAction* edit = panel.EditAction();
    EXPECT_EQ(edit->text(), QStringLiteral("Змінити"));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Відкрити таблицю для редагування"));
    EXPECT_EQ(panel.RefreshAction()->toolTip(), QStringLiteral("Обновити з серверу"));
    // With no popupMenu in the set-up the panel offers a menu of its own with these two actions;
    // the colour test shows that a given menu is used instead.
    EXPECT_EQ(panel.PopupMenu()->actions(), (QList<QAction*>{edit, panel.RefreshAction()}));

    // No category: the message, then the tree is read again.
    addGroup(7, QStringLiteral("Нова"));
    ASSERT_TRUE(edit->isEnabled());
    EXPECT_TRUE(TD1::ExecuteAction(edit));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Редагування недоступне!")});
    EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
    EXPECT_EQ(panel.RowCount(), 6);

    // A category whose type list nobody registered cannot be opened.
    TGrpListTreeForm::SetTypeListEditor({});
    panel.SetEditContext(QStringLiteral("FirmType"), QStringLiteral("Типи фірм"), QStringLiteral("FIRM"),
                         QStringLiteral("F_TYPE"), QStringLiteral("не число"));
    EXPECT_FALSE(edit->isEnabled());
    // Nothing may run through a disabled action, and the return value says so. In the case before,
    // the action did run and returned true although it ended in a message.
    EXPECT_FALSE(TD1::ExecuteAction(edit));

    QList<TGrpEditContext> opened;
    TGrpListTreeForm::SetTypeListEditor([&](const TGrpEditContext& c, const core::SettingsList&) {
        opened << c;
        // Adds a group on each call, 11 and then 12, since opened already holds the new entry when
        // its size is taken. The growing count shows that the tree is read after the editor
        // returns.
        addGroup(10 + int(opened.size()), QStringLiteral("Ще одна"));
    });
    messages->clear();
    // Works without a new SetEditContext, so whether the action is enabled has to follow the
    // editor registered now and not the state checked before.
    EXPECT_TRUE(TD1::ExecuteAction(edit));
    // Changes the value between the two runs; the category, table and column stay, and the second
    // context has to carry the 7 as userId.
    panel.SetEditValue(7);
    EXPECT_TRUE(TD1::ExecuteAction(edit));
    // The lambda refers to the local list opened, so it must not stay registered after this test.
    TGrpListTreeForm::SetTypeListEditor({});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].category, QStringLiteral("FirmType"));
    EXPECT_EQ(opened[0].caption, QStringLiteral("Типи фірм"));
    EXPECT_EQ(opened[0].table, QStringLiteral("FIRM"));
    EXPECT_EQ(opened[0].column, QStringLiteral("F_TYPE"));
    EXPECT_EQ(opened[0].value, QStringLiteral("0"));   // a value that is no number counts as 0
    EXPECT_EQ(opened[0].userId, 0);
    EXPECT_EQ(opened[1].userId, 7);
    EXPECT_TRUE(messages->texts().isEmpty());
    // Six groups before, plus one from each of the two editor calls.
    EXPECT_EQ(panel.RowCount(), 8);   // read again after each
}

TEST_F(GroupTree, ExportHandsTheTreeRowsToTheExportDialog)
{
    TGrpListTreeForm& panel = *open(firmTree());
    QList<TD1::ExportRequest> requests;
    // Takes the place of the real dialog and keeps a copy of the request. It is removed right
    // after the export because it refers to a local list.
    TD1::SetExportDialog([&](const TD1::ExportRequest& r) {
        requests << r;
        return 1;
    });
    panel.ExportTree(QStringLiteral("FIRM"));
    TD1::SetExportDialog({});
    ASSERT_EQ(requests.size(), 1);
    const TD1::ExportRequest& r = requests.first();
    // The very data set of the tree is handed over, not a copy, so the panel has to be alive while
    // the request is used.
    EXPECT_EQ(r.memDataSet, panel.TreeDataSet());
    EXPECT_EQ(r.dataset, nullptr);
    EXPECT_EQ(r.tableName, QStringLiteral("FIRM"));
    EXPECT_EQ(r.caption, core::TableCaption(QStringLiteral("FIRM")));
    // Only the end is compared, as the folder in front of the file name may differ between
    // machines.
    EXPECT_TRUE(r.fileName.endsWith(u'/' + core::MakeSafeFileName(core::TableCaption(QStringLiteral("FIRM")))));
    EXPECT_EQ(r.fieldNames, (QStringList{"Index", "Parent", "List", "ListAdd"}));
    // All five rows are exported although no branch was opened here: the rows come from the data
    // set, not from the nodes on view.
    EXPECT_EQ(r.memDataSet->recordCount(), 5);
}

// A tree without rows that gets its first ones stands on the first and tells the host, as
// when it was set up.
TEST_F(GroupTree, AnEmptyTreeStandsOnItsFirstGroupOnceItHasOne)
{
    TGrpTreeSetup setup = firmTree();
    // The first value belongs to G_MASTER_TABLE. The fixture adds only FIRM groups, so the query
    // returns nothing at first.
    setup.paramValues[0] = QStringLiteral("TOVAR");
    TGrpListTreeForm& panel = *open(setup);
    EXPECT_TRUE(panel.IsEmpty());
    // Without a node the id is 0, and the host isn't told about a group that doesn't exist.
    EXPECT_EQ(panel.SelectedId(), 0);
    EXPECT_TRUE(scrolled.isEmpty());
    addGroup(21, QStringLiteral("Меблі"), QStringLiteral("TOVAR"));
    addGroup(22, QStringLiteral("Тканини"), QStringLiteral("TOVAR"));
    panel.RefreshTree();
    EXPECT_EQ(panel.SelectedId(), 21);
    EXPECT_EQ(panel.TreeView()->currentItem()->text(0), QStringLiteral("Меблі"));
    EXPECT_EQ(scrolled, QStringList{QStringLiteral("21")});
}

TEST_F(GroupTree, RefreshStaysOnTheGroupOrFallsBackToTheFirstRow)
{
    TGrpListTreeForm& panel = *open(firmTree());
    panel.LocateNode(3, false);
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Яблука"));
    // The set-up has already reported group 1; clearing the list leaves only what the refresh
    // itself reports.
    scrolled.clear();
    panel.RefreshTree();
    EXPECT_EQ(panel.SelectedId(), 3);
    EXPECT_EQ(panel.TreeView()->currentItem()->text(0), QStringLiteral("Яблука"));
    // The group kept its place, yet the host is told again, once.
    EXPECT_EQ(scrolled, QStringList{QStringLiteral("3")});

    // Removes the row behind the panel's back while it is the current one, so the refresh can't
    // return to it.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM GRP WHERE G_KEY_ID=3"), {}, {}, false); });
    scrolled.clear();
    panel.RefreshTree();
    EXPECT_EQ(panel.RowCount(), 4);
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Їжа"));   // the first row in text order
    // Falling back to another group is silent, unlike the first group of a tree that was empty,
    // which is reported.
    EXPECT_TRUE(scrolled.isEmpty());

    // Left on a lower node folds its parent and stands on it.
    panel.LocateNode(6, false);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(panel.TreeView(), &left);
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Їжа"));
    EXPECT_FALSE(panel.TreeView()->currentItem()->isExpanded());
    // The parent is only the current node, not a selected one; Qt keeps the two apart, so a
    // current node doesn't imply a selection.
    EXPECT_FALSE(panel.HasSelection());
}

} // namespace grouptest
