// The data-aware tree over an in-memory dataset: nodes from parent values, children read
// on expansion, the tree and the dataset following each other, deleted and inserted
// rows, re-parenting by a field change and by drag and drop, edited texts and check
// marks, and the key-list helpers.
#include "core/session/Messages.h"
#include "framework/controls/DTDBTreeView.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <memory>

namespace dttreetest {

// Rows written with three values leave checked at 0, which is why kRows and most calls of add()
// can omit it.
struct Row {
    int id;
    int parent;
    const char* name;
    int checked = 0;
};

// Їжа(1) > Фрукти(2) > Яблука(4), груші(5); Їжа > Овочі(3); Напої(6) at the top.
const Row kRows[] = {{1, 0, "Їжа"},    {2, 1, "Фрукти"}, {3, 1, "Овочі"},
                     {4, 2, "Яблука"}, {5, 2, "груші"},  {6, 0, "Напої"}};

// The fixture builds a filled dataset and an unbound tree for each test. Binding is left to
// bind(), so a test can first move the cursor, add rows or switch tree options and then see how
// the tree takes them up. The tests act on one side, dataset or tree, and check the other through
// node(), currentId() and shown().
class DataTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds = std::make_unique<data::MemDataSet>();
        ds->setFieldDefs({{"ID", data::FieldKind::Integer},
                          {"PARENT", data::FieldKind::Integer},
                          {"NAME", data::FieldKind::String, 100},
                          {"CHECKED", data::FieldKind::Integer}});
        ds->createDataSet();
        // Parents come before their children in kRows, and add() leaves the dataset on the last
        // row it posted, hence the first() that follows.
        for (const Row& r : kRows) add(r);
        ds->first();
        tree = std::make_unique<TDTClientTree>();
        // The tree needs a real size and has to be shown, because drop() works out its positions
        // from the viewport and from item rectangles.
        tree->resize(300, 400);
        tree->show();
    }
    void add(const Row& r)
    {
        ds->append();
        ds->setValue("ID", r.id);
        ds->setValue("PARENT", r.parent);
        ds->setValue("NAME", QString::fromUtf8(r.name));
        ds->setValue("CHECKED", r.checked);
        ds->post();
    }
    // Describes the key, parent and text fields and attaches the dataset last, when the tree
    // already knows the fields to read. ParentOfRootValue "0" matches the PARENT of rows 1 and 6,
    // so these become the top-level nodes.
    void bind(const QString& checkedField = QString())
    {
        TDTDBTreeFields f;
        f.KeyFieldName = "ID";
        f.ParentFieldName = "PARENT";
        f.ListFieldName = "NAME";
        f.CheckedFieldName = checkedField;
        f.ParentOfRootValue = "0";
        tree->SetDBTreeFields(f);
        tree->SetDataSource(ds.get());
    }
    // Every node made so far, indented by level.
    QStringList shown() const
    {
        QStringList list;
        // The iterator walks collapsed branches too, so the list tells which nodes exist, not
        // which are visible. Level is counted by climbing the parents: "Фрукти" has one parent and
        // gets two spaces, "Яблука" has two and gets four.
        for (QTreeWidgetItemIterator it(tree.get()); *it; ++it) {
            int level = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++level;
            list << QString(level * 2, u' ') + (*it)->text(0);
        }
        return list;
    }
    // A null result is used by the tests as proof that no node stands for the key, so check it
    // before dereferencing.
    QTreeWidgetItem* node(int id) const { return tree->FindNodeByKey(id); }
    int currentId() const { return ds->asInteger("ID"); }
    // Imitates a drop on the middle of target, or on empty space when target is null: the corner
    // of the viewport lies below the few short rows. The mime data stays empty, since the dragged
    // node is given beforehand through SetDragNode().
    void drop(QTreeWidgetItem* target, Qt::DropAction action = Qt::MoveAction)
    {
        QPoint pos(tree->viewport()->width() - 5, tree->viewport()->height() - 5);
        if (target) {
            // The item rectangle is in viewport coordinates, so the item must be scrolled into
            // view before its centre can serve as a drop position.
            tree->scrollToItem(target);
            pos = tree->visualItemRect(target).center();
        }
        // As a drag does: the view is entered, then dropped on.
        QMimeData mime;
        QDragEnterEvent enter(pos, action, &mime, Qt::LeftButton, Qt::NoModifier);
        // Drag events of an item view arrive at its viewport, not at the view itself. sendEvent()
        // delivers them at once, so the mime data and the events may live on the stack.
        QApplication::sendEvent(tree->viewport(), &enter);
        QDropEvent event(QPointF(pos), action, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }

    testsupport::MessageRecorder messages;
    std::unique_ptr<data::MemDataSet> ds;
    // Declared after the dataset and so destroyed before it: the tree never outlives the rows it
    // is bound to.
    std::unique_ptr<TDTClientTree> tree;
};

TEST_F(DataTree, ShowsTopLevelRowsAndReadsChildrenOnExpansion)
{
    // The cursor is put on the last top-level row before binding, to show that the tree starts at
    // the dataset's current row and not at its first node.
    ds->locate("ID", 6);
    bind();
    EXPECT_EQ(shown(), (QStringList{"Їжа", "Напої"}));
    // Only nodes already made are counted: six rows in the dataset, but two keys until a branch is
    // read.
    EXPECT_EQ(tree->KeyCount(), 2);
    EXPECT_EQ(tree->currentItem(), node(6));
    // The children of node 1 are not read yet, so Qt would draw no button for it by itself; the
    // forced indicator is what lets the user open it.
    EXPECT_EQ(node(1)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    node(1)->setExpanded(true);   // as a click on the node's button does
    EXPECT_EQ(shown(), (QStringList{"Їжа", "  Фрукти", "  Овочі", "Напої"}));
    // A node without children loses its button once it is read.
    tree->ExpandNode(node(3));
    EXPECT_EQ(node(3)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    EXPECT_EQ(currentId(), 6);   // reading never moves the dataset
}

TEST_F(DataTree, FollowsTheDatasetAndMovesItToTheFocusedNode)
{
    bind();
    EXPECT_EQ(tree->currentItem(), node(1));
    // A row deep down: its path is read and opened.
    ds->locate("ID", 5);
    ASSERT_TRUE(node(5));
    EXPECT_EQ(tree->currentItem(), node(5));
    EXPECT_TRUE(node(1)->isExpanded());
    EXPECT_TRUE(node(2)->isExpanded());
    EXPECT_EQ(tree->NodeCaption(node(5)), "груші");

    tree->setCurrentItem(node(3));
    EXPECT_EQ(currentId(), 3);
    tree->FocusNode(node(6));
    EXPECT_EQ(currentId(), 6);
    EXPECT_TRUE(node(6)->isSelected());

    // Moves away from row 6 to a nested row first, so that arriving at row 1 can only come from
    // GoToFirstRoot().
    ds->locate("ID", 2);
    tree->GoToFirstRoot();
    EXPECT_EQ(currentId(), 1);
}

TEST_F(DataTree, RowsAreRefusedOrLeftOutWhenTheirKeysOrParentsAreWrong)
{
    // The second row with ID 2 sits at the top level while the first lies under node 1. The clash
    // shows once both are read, which takes the expansion of node 1, so binding and expanding are
    // both inside the try block.
    add({2, 0, "Друге Фрукти"});
    ds->first();
    try {
        bind();
        tree->ExpandNode(node(1));
        ADD_FAILURE() << "a duplicate key must be refused";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), "Дублікат ID 2 у списку");
    }

    // Detaching drops all nodes and keys, so the second half starts from an empty tree and the
    // dataset can be refilled without the tree following.
    tree->SetDataSource(nullptr);
    EXPECT_EQ(tree->KeyCount(), 0);
    ds->emptyDataSet();
    for (const Row& r : {Row{1, 0, "Їжа"}, Row{7, 99, "Сирота"}}) add(r);
    ds->first();
    bind();
    // Clears what binding may have reported, so that the text checked below comes from the move to
    // row 7 alone.
    messages.clear();
    ds->locate("ID", 7);
    EXPECT_EQ(messages.texts(), QStringList{"Не знайдено головне значення (ID=99). Помилкова база."});
    // Row 7 names parent 99, which has no row. The path to the top cannot be completed, so no node
    // is made and the focus stays on node 1.
    EXPECT_FALSE(node(7));
    EXPECT_EQ(tree->currentItem(), node(1));
}

TEST_F(DataTree, DeletingTheFocusedRowFocusesANeighbourAndTheDatasetFollows)
{
    bind();
    // The cases share one dataset and their order matters: row 5 has no sibling left only because
    // the first case deleted row 4.
    const struct {
        int deleted;
        int expected;
    } cases[] = {
        {4, 5},   // the next sibling
        {5, 2},   // no sibling left: the parent
        {6, 1},   // the last top-level row: the previous sibling
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        ds->locate("ID", c.deleted);
        // The rule under test concerns the focused row, so a case is meaningless unless the tree
        // has followed the dataset to it.
        ASSERT_EQ(tree->currentItem(), node(c.deleted));
        ds->remove();
        EXPECT_FALSE(node(c.deleted));
        EXPECT_EQ(tree->currentItem(), node(c.expected));
        EXPECT_EQ(currentId(), c.expected);
    }
}

TEST_F(DataTree, NewRowsAppearUnderTheirParentAndEditedTextsFollow)
{
    bind();
    ds->locate("ID", 4);
    // Row 4 was located first, so the branch of node 2 is already read and open when its new child
    // arrives.
    add({8, 2, "Сливи"});
    ASSERT_TRUE(node(8));
    EXPECT_EQ(node(8)->parent(), node(2));
    EXPECT_EQ(tree->currentItem(), node(8));

    ds->edit();
    ds->setValue("NAME", "Сливи сині");
    // Checked before post(): the node's text follows the field while the row is still being
    // edited.
    EXPECT_EQ(node(8)->text(0), "Сливи сині");
    ds->post();

    // A parent set to the top-level value moves the node to the top, branch and all.
    ds->locate("ID", 2);
    ds->edit();
    ds->setValue("PARENT", 0);
    // The move also happens at the change of the field, before post().
    ASSERT_TRUE(node(2));
    EXPECT_EQ(node(2)->parent(), nullptr);
    ds->post();
    tree->ExpandNode(node(2));
    // Rows 4, 5 and the added 8 came along with node 2; node 1 keeps only row 3.
    EXPECT_EQ(node(2)->childCount(), 3);
    EXPECT_EQ(node(1)->childCount(), 1);
}

TEST_F(DataTree, DroppingANodeAsksAndSetsItsParent)
{
    // A QTreeWidget accepts no drops by default, so without this the events sent by drop() would
    // have no effect.
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    bind();
    tree->ExpandNode(node(1));
    // "answered Yes" must stay last: it is the one case that moves node 3, and the others expect
    // it still under node 1.
    const struct {
        const char* name;
        int dragged;    // 0: a drag from elsewhere
        int target;     // 0: empty space
        int answer;
        bool asks;
        int parentAfter;
    } cases[] = {
        {"answered No", 3, 6, core::mrNo, true, 1},
        {"onto itself", 3, 3, core::mrYes, false, 1},
        {"onto empty space", 3, 0, core::mrYes, false, 1},
        {"a drag from elsewhere", 0, 6, core::mrYes, false, 1},
        {"answered Yes", 3, 6, core::mrYes, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        messages.answer(c.answer);
        tree->SetDragNode(c.dragged ? node(c.dragged) : nullptr);
        drop(c.target ? node(c.target) : nullptr);
        EXPECT_EQ(messages.texts().size(), c.asks ? 1 : 0);
        if (c.asks) {
            // value(0) gives an empty string when no message came, so a missing question fails the
            // test instead of reading past the list.
            EXPECT_EQ(messages.texts().value(0), "Перемістити 'Овочі' до 'Напої'?");
        }
        // After a Yes the node is under 6 at once, but the change sits in an unposted edit, so
        // lookup() still gives 1 until the post() after the loop.
        EXPECT_EQ(ds->lookup({"ID"}, {3}, "PARENT").toInt(), 1) << "posting is the host's";
        ASSERT_TRUE(node(3));
        EXPECT_EQ(node(3)->parent(), node(c.parentAfter));
    }
    ds->post();
    EXPECT_EQ(ds->lookup({"ID"}, {3}, "PARENT").toInt(), 6);
}

TEST_F(DataTree, EditedNodeTextsAreWrittenBack)
{
    tree->SetNodesEditable(true);
    bind();
    QTreeWidgetItem* drinks = node(6);
    EXPECT_TRUE(drinks->flags().testFlag(Qt::ItemIsEditable));
    tree->editItem(drinks, 0);
    // Qt creates the item editor as a child of the viewport, which is where it can be found
    // without going through the delegate.
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText("Напої холодні");
    // Emits the delegate's own signal, which makes the view take the editor's text as a finished
    // edit would, without relying on keyboard focus.
    QMetaObject::invokeMethod(tree->itemDelegate(), "commitData", Q_ARG(QWidget*, editor));
    EXPECT_EQ(ds->lookup({"ID"}, {6}, "NAME").toString(), "Напої холодні");
    // Unlike a drop, an edited text is posted straight away and leaves no open edit for the host.
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Browse);
    // Lets any queued work run first; the node is then looked up again by key instead of through
    // the earlier pointer.
    QApplication::processEvents();
    ASSERT_TRUE(node(6));
    EXPECT_EQ(node(6)->text(0), "Напої холодні");
}

TEST_F(DataTree, CheckMarksShowTheBranchAndWriteTheField)
{
    ds->locate("ID", 4);
    ds->edit();
    // The field holds -1 for a ticked row and 0 for an unticked one. It is set before binding, so
    // the first marks come from stored data.
    ds->setValue("CHECKED", -1);
    ds->post();
    ds->first();
    bind("CHECKED");
    // Every level is read at once, and a ticked row marks the rows above it.
    EXPECT_EQ(shown().size(), 6);
    EXPECT_EQ(node(4)->checkState(0), Qt::Checked);
    EXPECT_EQ(node(2)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(node(1)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(node(6)->checkState(0), Qt::Unchecked);

    node(6)->setCheckState(0, Qt::Checked);   // as a click on the box does
    EXPECT_EQ(ds->lookup({"ID"}, {6}, "CHECKED").toInt(), -1);
    // Ticking a box also moves the dataset to that node's row, which is where the field is
    // written.
    EXPECT_EQ(currentId(), 6);
    node(4)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(ds->lookup({"ID"}, {4}, "CHECKED").toInt(), 0);
    // Row 4 was the only ticked row of the branch, so clearing it also clears the partial marks on
    // 2 and 1.
    EXPECT_EQ(node(2)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(node(1)->checkState(0), Qt::Unchecked);
    node(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(ds->lookup({"ID"}, {2}, "CHECKED").toInt(), -1);
    EXPECT_EQ(ds->lookup({"ID"}, {4}, "CHECKED").toInt(), 0) << "only a Ctrl click ticks the branch";
    EXPECT_EQ(node(1)->checkState(0), Qt::PartiallyChecked);
}

TEST_F(DataTree, KeysOfSeveralFieldsMatchPartByPart)
{
    // Key A;B, parent PA;PB. Row (1,1) at the top; (2,1) and (2,2) under it; (3,1) under
    // (2,1) and (3,2) under (2,2).
    auto two = std::make_unique<data::MemDataSet>();
    two->setFieldDefs({{"A", data::FieldKind::Integer},
                       {"B", data::FieldKind::Integer},
                       {"PA", data::FieldKind::Integer},
                       {"PB", data::FieldKind::Integer},
                       {"NAME", data::FieldKind::String, 20}});
    two->createDataSet();
    const QList<QVariantList> rows = {{1, 1, 0, 0, "корінь"},
                                      {2, 1, 1, 1, "перший"},
                                      {2, 2, 1, 1, "другий"},
                                      {3, 1, 2, 1, "онук"},
                                      {3, 2, 2, 2, "другий онук"}};
    for (const QVariantList& r : rows) {
        two->append();
        // Pairs values with fields by position, so each row above must list its values in the
        // order of setFieldDefs().
        for (int i = 0; i < 5; ++i) two->setValue(two->fieldDefs()[i].name, r[i]);
        two->post();
    }
    two->first();
    // Both settings of UseFilter must give the same tree. The dataset is shared by the passes, and
    // the second one starts on row (3,1), where the first one left it.
    for (bool useFilter : {true, false}) {
        SCOPED_TRACE(useFilter);
        TDTClientTree t;
        t.UseFilter = useFilter;
        TDTDBTreeFields f;
        f.KeyFieldName = "A;B";
        f.ParentFieldName = "PA;PB";
        f.ListFieldName = "NAME";
        f.ParentOfRootValue = "0;0";
        t.SetDBTreeFields(f);
        t.SetDataSource(two.get());
        ASSERT_EQ(t.topLevelItemCount(), 1);
        t.ExpandNode(t.FindNodeByKey(QVariantList{1, 1}));
        EXPECT_EQ(t.topLevelItem(0)->childCount(), 2);
        for (int b : {1, 2}) {
            QTreeWidgetItem* child = t.FindNodeByKey(QVariantList{2, b});
            ASSERT_TRUE(child);
            t.ExpandNode(child);
            // The parents (2,1) and (2,2) differ only in their second part. Comparing the first
            // part alone would put both grandchildren under each of them, giving 2 here instead of
            // 1.
            ASSERT_EQ(child->childCount(), 1);
            EXPECT_EQ(child->child(0)->text(0), b == 1 ? "онук" : "другий онук");
        }
        two->locate(QStringList{"A", "B"}, QVariantList{3, 1});
        EXPECT_EQ(t.currentItem(), t.FindNodeByKey(QVariantList{3, 1}));
    }
}

TEST(DataTreeHelpers, ListsAndKeyValues)
{
    using namespace dttree;
    // A separator at the end adds no item, while one at the start or two in a row leave an empty
    // item, so positions in a key list are kept.
    EXPECT_EQ(SplitText("", u';'), QStringList{});
    EXPECT_EQ(SplitText("a;b;", u';'), (QStringList{"a", "b"}));
    EXPECT_EQ(SplitText(";a", u';'), (QStringList{"", "a"}));
    EXPECT_EQ(SplitText("a;;b", u';'), (QStringList{"a", "", "b"}));
    int pos = 0;
    EXPECT_EQ(NextToken("ab;c", pos, u';'), "ab");
    // The position moves past the separator: "ab" ends at 2, so the next token starts at 3.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(NextToken("ab;c", pos, u';'), "c");

    // The lists must have equally many parts, and an empty part in the first list matches whatever
    // stands in its place: "1;;3" equals "1;2;3", but "1;2" does not equal "1;2;3".
    const struct {
        const char* a;
        const char* b;
        bool same;
    } lists[] = {{"1;2", "1;2", true}, {"1;2", "1;3", false}, {"1;;3", "1;2;3", true},
                 {"1;2", "1;2;3", false}, {"", "", true}, {";2", "5;2", true}};
    for (const auto& c : lists) EXPECT_EQ(SameKeyLists(c.a, c.b), c.same) << c.a << " | " << c.b;

    // Values are compared across types, so 5 equals "5". A list never equals a single value, not
    // even a list of one, and two empty lists do not count as the same key.
    EXPECT_TRUE(SameValues(5, QString("5")));
    EXPECT_FALSE(SameValues(5, 6));
    EXPECT_FALSE(SameValues(QVariantList{1}, 1));
    EXPECT_TRUE(SameValues(QVariantList{1, "x"}, QVariantList{"1", "x"}));
    EXPECT_FALSE(SameValues(QVariantList{1, 2}, QVariantList{1}));
    EXPECT_FALSE(SameValues(QVariantList{}, QVariantList{}));
    // Parts stay text, and a key without a separator becomes a plain value and not a list of one,
    // which SameValues() would tell apart from a single value.
    EXPECT_EQ(KeyTextToVariant("5"), QVariant("5"));
    EXPECT_EQ(KeyTextToVariant("5;7"), QVariant(QVariantList{"5", "7"}));
    EXPECT_EQ(VariantToKeyText(QVariantList{5, "a", 2.0}), "5;a;2");
    EXPECT_EQ(VariantToKeyText(7), "7");
}

} // namespace dttreetest
