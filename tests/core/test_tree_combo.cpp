// The tree combos on real widgets and the session's cached type and group trees on a
// database created from sql/: one build per category and period shared by every combo,
// choosing a node writes its key into the bound field, and the drop-down's mechanics.
#include "core/controls/ComboTreeView.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using testsupport::SessionTest;

namespace {

QStringList treeTextsOf(const QTreeWidgetItem* item, const QString& indent = QString())
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) {
        out << indent + item->child(i)->text(0);
        out << treeTextsOf(item->child(i), indent + QStringLiteral("  "));
    }
    return out;
}

// The nodes of a tree, one line each, indented by depth, without the empty choice.
QStringList treeTexts(const QTreeWidget& tree)
{
    if (tree.topLevelItemCount() == 0) return {};
    return treeTextsOf(tree.topLevelItem(0));
}

// Key and mouse input sent straight to a widget, as the window system delivers it.
void comboPressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

void tcMouse(QWidget* w, QEvent::Type type, const QPoint& at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent ev(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

void tcClick(QWidget* w, const QPoint& at)
{
    tcMouse(w, QEvent::MouseButtonPress, at);
    tcMouse(w, QEvent::MouseButtonRelease, at);
}

QTreeWidgetItem* findNode(QTreeWidget& tree, const QString& text)
{
    const auto found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A layout item that tells when it is freed.
class TrackedWidgetItem : public QWidgetItem {
public:
    TrackedWidgetItem(QWidget* w, bool* freed) : QWidgetItem(w), m_freed(freed) {}
    ~TrackedWidgetItem() override { *m_freed = true; }

private:
    bool* m_freed;
};

class TreeComboTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A child ("Альфа") sorts before its parent ("Гамма"); "Дельта" is an "all" row
        // and "Епсилон" belongs to another period.
        addType(10, 0, 1, 0, "DogState", "Бета");
        addType(11, 12, 1, 0, "DogState", "Альфа");
        addType(12, 10, 1, 0, "DogState", "Гамма");
        addType(13, 0, 1, -1, "DogState", "Дельта");
        addType(14, 0, 2, 0, "DogState", "Епсилон");
        ds.setFieldDefs({data::FieldDef{QStringLiteral("D_STATE_ID"), data::FieldKind::Integer, 0, {}, false, false}});
        ds.createDataSet();
        ds.append();
        ds.setValue(QStringLiteral("D_STATE_ID"), 12);
        ds.post();
        form.resize(300, 100);
        layout = new QVBoxLayout(&form);
        edit = new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("StateEdit"));
        edit->setToolTip(QStringLiteral("Стан"));
        layout->addItem(new TrackedWidgetItem(edit, &editItemFreed));
    }
    void TearDown() override
    {
        td1->ClearPickTreeCache();
        SessionTest::TearDown();
    }
    void addType(int key, int parent, int period, int value, const char* category, const char* name)
    {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO TYPES (TP_KEY_ID, TP_PARENT_ID, TP_PERIOD_ID, TP_VALUE_INTEGER, "
                                          "TP_CATEGORY, TP_SNAME) VALUES (:K, :P, :PR, :V, :C, :N)"),
                           {"K", "P", "PR", "V", "C", "N"},
                           {key, parent, period, value, QString::fromUtf8(category), QString::fromUtf8(name)}, true);
    }
    TRyDBComboTreeView* attach()
    {
        auto* combo = td1->AttachTypeComboTree(edit, &ds, QStringLiteral("D_STATE_ID"), QStringLiteral("DogState"),
                                               QStringLiteral("1"));
        form.show();
        return combo;
    }

    data::MemDataSet ds;
    bool editItemFreed = false; // before the form, which frees the item last
    QWidget form;
    QVBoxLayout* layout = nullptr;
    QLineEdit* edit = nullptr;
};

} // namespace

TEST_F(TreeComboTest, TypeTreeIsBuiltOncePerCategoryAndPeriodAndRebuiltAfterADrop)
{
    QTreeWidget* first = td1->GetTypeTree(QStringLiteral("DogState"), QStringLiteral("1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->topLevelItem(0)->text(0), QStringLiteral("...       "));
    // Children find parents listed after them; "all" rows and other periods stay out.
    EXPECT_EQ(treeTexts(*first), (QStringList{"Бета", "  Гамма", "    Альфа"}));

    // A row added later is not seen: the second request is answered from the cache.
    addType(15, 0, 1, 0, "DogState", "Жовтий");
    EXPECT_EQ(td1->GetTypeTree(QStringLiteral("DogState"), QStringLiteral("1")), first);
    EXPECT_EQ(td1->PickTreeCount(), 1);

    // Another period builds a tree of its own.
    QTreeWidget* other = td1->GetTypeTree(QStringLiteral("DogState"), QStringLiteral("2"));
    EXPECT_NE(other, first);
    EXPECT_EQ(treeTexts(*other), QStringList{"Епсилон"});
    EXPECT_EQ(td1->PickTreeCount(), 2);

    td1->DropPickTreeCache(QStringLiteral("DogState"), QStringLiteral("1"));
    QTreeWidget* rebuilt = td1->GetTypeTree(QStringLiteral("DogState"), QStringLiteral("1"));
    EXPECT_TRUE(treeTexts(*rebuilt).contains(QStringLiteral("Жовтий")));
    EXPECT_EQ(td1->PickTreeCount(), 2);
}

TEST_F(TreeComboTest, AccountCardAndGroupTreesNest)
{
    addType(20, 0, 1, 0, "AccountCard", "30 Каса");
    addType(21, 20, 1, 0, "AccountCard", "301 Каса в грн");
    addType(22, 0, 1, 0, "AccountCard", "31 Рахунки");
    EXPECT_EQ(treeTexts(*td1->GetTypeTree(QStringLiteral("AccountCard"), QStringLiteral("1"))),
              (QStringList{"30 Каса", "  301 Каса в грн", "31 Рахунки"}));

    // Groups nest through their group link; another table's groups stay out.
    const QString grp = QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_PERIOD_ID, G_MASTER_TABLE, G_SNAME) VALUES (:K, 1, :T, :N)");
    td1->ExecSqlParams(grp, {"K", "T", "N"}, {31, "TOVAR", QStringLiteral("Підгрупа")}, true);
    td1->ExecSqlParams(grp, {"K", "T", "N"}, {30, "TOVAR", QStringLiteral("Товари")}, true);
    td1->ExecSqlParams(grp, {"K", "T", "N"}, {32, "FIRM", QStringLiteral("Фірми")}, true);
    td1->ExecSqlParams(QStringLiteral("INSERT INTO TBL_GRP (TG_KEY_ID, TG_GRP_ID, TG_MASTER_ID, TG_MASTER_TABLE) "
                                      "VALUES (1, 31, 30, 'GRP')"),
                       {}, {}, true);
    QTreeWidget* groups = td1->GetGroupTree(QStringLiteral("TOVAR"), QStringLiteral("1"));
    EXPECT_EQ(treeTexts(*groups), (QStringList{"Товари", "  Підгрупа"}));
    EXPECT_EQ(td1->GetGroupTree(QStringLiteral("TOVAR"), QStringLiteral("1")), groups);
    EXPECT_NE(td1->FindPickTree(QStringLiteral("GRP-TOVAR"), QStringLiteral("1")), nullptr);
}

TEST_F(TreeComboTest, FillTreeNodesSurvivesParentCycles)
{
    std::unique_ptr<db::Query> q = td1->NewQuery();
    // 1 and 2 name each other as parent, 3 names itself, 4 names a missing parent.
    q->setSql(QStringLiteral("SELECT 1 AS K, 2 AS P, 'A' AS T FROM RDB$DATABASE UNION ALL "
                             "SELECT 2, 1, 'B' FROM RDB$DATABASE UNION ALL SELECT 3, 3, 'C' FROM RDB$DATABASE "
                             "UNION ALL SELECT 4, 99, 'D' FROM RDB$DATABASE"));
    q->open();
    QTreeWidget tree;
    FillTreeNodes(*q, "K", "K", tree, "T", "P");
    EXPECT_EQ(treeTexts(tree), (QStringList{"B", "  A", "C", "D"}));
}

TEST_F(TreeComboTest, AttachedComboTakesTheEditsPlaceAndShowsTheField)
{
    TRyDBComboTreeView* combo = attach();
    EXPECT_TRUE(edit->isHidden());
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(layout->indexOf(combo), 0);
    EXPECT_EQ(layout->indexOf(edit), -1);
    EXPECT_TRUE(editItemFreed) << "the layout's item of the edit is freed when the combo takes its place";
    EXPECT_EQ(combo->objectName(), QStringLiteral("StateEdit"));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Стан"));
    EXPECT_TRUE(combo->isReadOnly());
    EXPECT_EQ(combo->text(), QStringLiteral("Гамма"));
    // The combo holds a copy: the cached tree is not the combo's.
    EXPECT_NE(combo->GetTreeView()->topLevelItem(0), td1->GetTypeTree("DogState", "1")->topLevelItem(0));
    EXPECT_EQ(treeTexts(*combo->GetTreeView()), (QStringList{"Бета", "  Гамма", "    Альфа"}));

    // Moving to a row follows the field; a value no node carries leaves the text.
    ds.append();
    ds.setValue("D_STATE_ID", 10);
    EXPECT_EQ(combo->text(), QStringLiteral("Бета"));
    ds.setValue("D_STATE_ID", 999);
    EXPECT_EQ(combo->text(), QStringLiteral("Бета"));
    ds.cancel();
    EXPECT_EQ(combo->text(), QStringLiteral("Гамма"));

    // A second combo of the same tree adds no cache entry.
    auto* edit2 = new QLineEdit(&form);
    td1->AttachTypeComboTree(edit2, &ds, "D_STATE_ID", "DogState", "1");
    EXPECT_EQ(td1->PickTreeCount(), 1);
}

TEST_F(TreeComboTest, ComboTakesTheEditsColourUnlessYellow)
{
    struct Case {
        QColor base;
        bool taken;
    };
    for (const Case& c : {Case{QColor(255, 255, 0), false}, Case{QColor(200, 230, 255), true}}) {
        auto* box = new QLineEdit(&form);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, c.base);
        box->setPalette(palette);
        TRyDBComboTreeView* combo = td1->ReplaceEditByComboTree(box);
        EXPECT_EQ(combo->palette().color(QPalette::Base) == c.base, c.taken) << c.base.name().toStdString();
        EXPECT_TRUE(combo->text().isEmpty());
        EXPECT_EQ(combo->DropDownWidth(), 300);
        EXPECT_EQ(combo->DropDownHeight(), 300);
    }
}

TEST_F(TreeComboTest, EnterWritesTheChosenKeyAndEscWritesNothing)
{
    TRyDBComboTreeView* combo = attach();
    QTreeWidget* tree = combo->GetTreeView();

    combo->DropDown();
    ASSERT_TRUE(combo->ListVisible());
    tree->setCurrentItem(findNode(*tree, "Альфа"));
    comboPressKey(combo, Qt::Key_Escape);
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_EQ(ds.state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 12);
    EXPECT_EQ(combo->text(), QStringLiteral("Гамма"));

    combo->DropDown();
    tree->setCurrentItem(findNode(*tree, "Альфа"));
    comboPressKey(combo, Qt::Key_Return);
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_EQ(ds.state(), data::MemDataSet::State::Edit);
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 11);
    EXPECT_EQ(combo->text(), QStringLiteral("Альфа"));

    // The empty choice writes 0.
    comboPressKey(combo, Qt::Key_F4);
    ASSERT_TRUE(combo->ListVisible());
    tree->setCurrentItem(tree->topLevelItem(0));
    comboPressKey(combo, Qt::Key_Down);
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 0);
    EXPECT_EQ(combo->text(), QStringLiteral("...       "));
}

TEST_F(TreeComboTest, MouseClosesWithoutTakingTheValueOutsideThePopup)
{
    TRyDBComboTreeView* combo = attach();
    QTreeWidget* tree = combo->GetTreeView();

    // The arrow while open closes without taking the value.
    tcClick(combo, combo->ButtonRect().center());
    ASSERT_TRUE(combo->ListVisible());
    tree->setCurrentItem(findNode(*tree, "Бета"));
    tcMouse(combo, QEvent::MouseButtonPress, combo->ButtonRect().center());
    EXPECT_FALSE(combo->ListVisible());
    tcMouse(combo, QEvent::MouseButtonRelease, combo->ButtonRect().center());
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 12);

    // A release outside the popup does not take it; one inside does.
    auto release = [&](const QPoint& at) {
        QMouseEvent ev(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &ev);
    };
    combo->DropDown();
    tree->setCurrentItem(findNode(*tree, "Бета"));
    release(QPoint(-30, -30));
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 12);

    combo->DropDown();
    tree->setCurrentItem(findNode(*tree, "Бета"));
    release(QPoint(5, 5));
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 10);
}

TEST_F(TreeComboTest, ExpandButtonClickKeepsThePopupOpen)
{
    TRyDBComboTreeView* combo = attach();
    QTreeWidget* tree = combo->GetTreeView();
    combo->DropDown();
    QTreeWidgetItem* beta = findNode(*tree, "Бета");
    ASSERT_TRUE(beta->isExpanded());  // the field's node is shown with its parents open
    const QRect row = tree->visualItemRect(beta);
    const QPoint button(row.left() - tree->indentation() / 2, row.center().y());
    tcMouse(tree->viewport(), QEvent::MouseButtonPress, button);
    tcMouse(tree->viewport(), QEvent::MouseButtonRelease, button);
    EXPECT_FALSE(beta->isExpanded());
    EXPECT_TRUE(combo->ListVisible());
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 12);

    // A click on a row's text chooses it.
    const QPoint text = tree->visualItemRect(beta).center();
    tcMouse(tree->viewport(), QEvent::MouseButtonPress, text);
    tcMouse(tree->viewport(), QEvent::MouseButtonRelease, text);
    EXPECT_FALSE(combo->ListVisible());
    EXPECT_EQ(ds.asInteger("D_STATE_ID"), 10);
    EXPECT_EQ(combo->text(), QStringLiteral("Бета"));
}

TEST(TreeComboPopup, OpensAboveNearTheScreenBottomAndKeepsAUserSize)
{
    QWidget host;
    host.resize(200, 30);
    auto* combo = new TRyComboTreeView(&host);
    combo->setGeometry(0, 0, 200, 24);
    const QRect screen = host.screen()->geometry();
    host.move(screen.left() + 10, screen.bottom() - 40);
    host.show();
    combo->DropDown();
    QWidget* popup = combo->GetTreeView();
    EXPECT_EQ(popup->geometry().bottom() + 1, combo->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(popup->size(), QSize(200, 200));

    popup->resize(260, 150);  // as the user's drag of its edge does
    combo->CloseUp(false);
    combo->DropDown();
    EXPECT_EQ(popup->size(), QSize(260, 150));
    combo->CloseUp(false);

    host.move(screen.left() + 10, screen.top() + 10);
    combo->DropDown();
    EXPECT_EQ(popup->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height())).y());
}

TEST(TreeComboPopup, CtrlEnterInAnEllipsisEditRunsTheButton)
{
    TRyCustomComboBox box;
    box.SetEditStyle(esEllipsis);
    box.setText(QStringLiteral("abc"));
    box.show();
    int clicks = 0;
    QObject::connect(&box, &TRyCustomComboBox::OnEditButtonClick, [&] { ++clicks; });
    comboPressKey(&box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(box.text(), QStringLiteral("abc"));

    // Enter alone toggles between all selected and the caret at the end.
    box.setCursorPosition(1);
    comboPressKey(&box, Qt::Key_Return);
    EXPECT_EQ(box.selectedText(), QStringLiteral("abc"));
    comboPressKey(&box, Qt::Key_Return);
    EXPECT_FALSE(box.hasSelectedText());
    EXPECT_EQ(box.cursorPosition(), 3);
    EXPECT_EQ(clicks, 1);

    tcClick(&box, box.ButtonRect().center());
    EXPECT_EQ(clicks, 2);
}

// A group combo already in place takes the groups of another period: the period's own
// tree replaces the nodes it had, and the node of its field shows.
TEST_F(TreeComboTest, AGroupComboInPlaceTakesTheGroupsOfAnotherPeriod)
{
    const QString grp = QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_PERIOD_ID, G_MASTER_TABLE, G_SNAME) VALUES (:K, :P, :T, :N)");
    td1->ExecSqlParams(grp, {"K", "P", "T", "N"}, {40, 1, "TOVAR", QStringLiteral("Фарби")}, true);
    td1->ExecSqlParams(grp, {"K", "P", "T", "N"}, {41, 2, "TOVAR", QStringLiteral("Папір")}, true);
    td1->ExecSqlParams(grp, {"K", "P", "T", "N"}, {12, 2, "TOVAR", QStringLiteral("Ручки")}, true);
    TRyDBComboTreeView* combo = td1->AttachGroupComboTree(edit, &ds, QStringLiteral("D_STATE_ID"),
                                                          QStringLiteral("TOVAR"), QStringLiteral("1"));
    EXPECT_EQ(treeTexts(*combo->GetTreeView()), (QStringList{"Фарби"}));
    td1->FillGroupComboTree(combo, QStringLiteral("TOVAR"), QStringLiteral("2"));
    EXPECT_EQ(treeTexts(*combo->GetTreeView()), (QStringList{"Папір", "Ручки"}));
    EXPECT_EQ(combo->text(), QStringLiteral("Ручки")) << "the field's group 12 shows";
    EXPECT_EQ(td1->PickTreeCount(), 2);
    td1->FillGroupComboTree(nullptr, QStringLiteral("TOVAR"), QStringLiteral("2"));
}
