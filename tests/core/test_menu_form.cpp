// The property tree (groups of rows, activation, keys, in-place editing) and the menu
// form over a real session: its groups of menu keys, the dispatch of a key, the place in
// the main window, the session filter and the selected key kept between starts.
#include "core/controls/PropertiesForm.h"
#include "core/session/ListMenuForm.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "platform/data/MemDataSet.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Sends the press and the release straight to the widget, with no window system and no hit testing
// in between. The target must therefore be the widget that really handles the mouse (for a tree
// its viewport, not the tree), and pos is in that widget's own coordinates. Both events are
// handled before the function returns.
void menuTestClick(QWidget* target, const QPoint& pos)
{
    const QPointF global = target->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The last button argument is the state after the event: the left button is still down in the
    // press and no button is down in the release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The scroll must come first: visualItemRect gives a usable rectangle only for an item that is
// laid out and visible, and it gives it in viewport coordinates, which is why the click goes to
// the viewport.
void menuTestClickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    menuTestClick(tree->viewport(), tree->visualItemRect(item).center());
}

// Sends only the key press, directly to the target, so the widget needs no keyboard focus to get
// it. What acts on the release of a key would not be reached by this.
void menuTestKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// --- the property tree alone --------------------------------------------------------------

class PropertyTreeTest : public ::testing::Test {
protected:
    // The descriptions must be filled before BuildTree reads them. A group is caption, unused
    // here, row count, image; a row is caption, hint, value, unused here. The value is what a row
    // activates with, so the row with an empty value has nothing to activate.
    void SetUp() override
    {
        form = std::make_unique<TPropertiesForm>();
        form->resize(240, 390);
        // The counts are strings and are given apart from the rows: "3" and "2" match the three
        // and two rows below. One test raises a count on purpose to part the two.
        form->Groups = {{QStringLiteral("Група А"), QString(), QStringLiteral("3"), QStringLiteral("0")},
                        {QStringLiteral("Група Б"), QString(), QStringLiteral("2"), QStringLiteral("0")}};
        form->Rows = {{{QStringLiteral("Перший"), QStringLiteral("підказка"), QStringLiteral("K1"), QString()},
                       {QStringLiteral("Порожній"), QString(), QString(), QString()},
                       {QStringLiteral("Рядок"), QString(), QStringLiteral("старе"), QString()}},
                      {{QStringLiteral("Другий"), QString(), QStringLiteral("K2"), QString()},
                       {QStringLiteral("Третій"), QString(), QStringLiteral("K3"), QString()}}};
        // Laid out like Rows, one type for each row. Only row 2 of group 0 is vtString and so can
        // be edited; the vtNone rows are plain menu rows.
        form->Types = {{vtNone, vtNone, vtString}, {vtNone, vtNone}};
        form->GroupCount = 2;
        // Records activations, not selections. The tests compare this list with GetSelectedKey to
        // tell the two apart.
        form->OnSelectKey = [this](const QString& key) { selected << key; };
        form->show();
        form->BuildTree();
        tree = form->VST();
    }
    // Looks the item up at each call and keeps no pointer, so it still gives the right row after a
    // test has called BuildTree again. The group must exist: its item is used without a null
    // check.
    QTreeWidgetItem* row(int group, int index) { return tree->topLevelItem(group)->child(index); }

    std::unique_ptr<TPropertiesForm> form;
    QTreeWidget* tree = nullptr;
    QStringList selected;
};

// The limit counts characters, not bytes: 25 letters stay whole, while 26 are cut to the first 25
// and get "..." before the arrow. The Cyrillic case is cut in the middle of a word, since "Рахунок
// №12, ТОВ «Дуже до" is exactly 25 characters. An empty title still gets the arrow.
TEST(PropertyTreeTitle, LongTitlesAreCutAfterTwentyFiveCharacters)
{
    TPropertiesForm form;
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QString(), QStringLiteral(" ->")},
        {QString(25, QLatin1Char('a')), QString(25, QLatin1Char('a')) + QStringLiteral(" ->")},
        {QString(26, QLatin1Char('b')), QString(25, QLatin1Char('b')) + QStringLiteral("... ->")},
        {QStringLiteral("Рахунок №12, ТОВ «Дуже довга назва фірми»"), QStringLiteral("Рахунок №12, ТОВ «Дуже до... ->")},
    };
    for (const auto& c : cases) {
        form.SetTitle(c.text);
        EXPECT_EQ(form.Title(), c.shown) << c.text.toStdString();
    }
}

TEST_F(PropertyTreeTest, BuildsGroupsWithTheirRowsAndFocusesTheFirstGroup)
{
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(row(0, 0)->text(0), QStringLiteral("Перший"));
    EXPECT_EQ(row(0, 0)->toolTip(0), QStringLiteral("підказка"));
    EXPECT_TRUE(tree->topLevelItem(0)->font(0).bold());
    EXPECT_FALSE(row(0, 0)->font(0).bold());
    // Current and selected are separate states in Qt, so both are checked: the group has the focus
    // and is also highlighted, as it is not after Key_Left in the keyboard test.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_TRUE(tree->topLevelItem(0)->isSelected());
    // A group has no value: the selected key is empty.
    EXPECT_EQ(form->GetSelectedKey(), QString());
}

TEST_F(PropertyTreeTest, AClickOnARowActivatesItsValueAndGroupsNever)
{
    // The first group opened when it took the focus.
    ASSERT_TRUE(tree->topLevelItem(0)->isExpanded());
    menuTestClickItem(tree, row(0, 0));
    // Compares the whole list, so one click must activate once. A second call, say one for the
    // focus change and one for the release, would fail here.
    EXPECT_EQ(selected, QStringList{QStringLiteral("K1")});
    EXPECT_EQ(form->GetSelectedKey(), QStringLiteral("K1"));

    // Emptied so that the check after the two group clicks sees only what those clicks caused.
    selected.clear();
    menuTestClickItem(tree, tree->topLevelItem(1));   // takes the focus and opens
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    menuTestClickItem(tree, tree->topLevelItem(1));   // a click on the focused group closes it
    EXPECT_FALSE(tree->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(selected.isEmpty());

    // A row without a value activates nothing.
    menuTestClickItem(tree, row(0, 1));
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(PropertyTreeTest, KeysActivateRowsAndFoldGroups)
{
    // Moving the current item by code must not activate it. The list below holds three entries for
    // three keys, so a fourth "K1" from this call would show.
    tree->setCurrentItem(row(0, 0));
    for (int key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Right}) menuTestKey(tree, key);
    EXPECT_EQ(selected, (QStringList{QStringLiteral("K1"), QStringLiteral("K1"), QStringLiteral("K1")}));

    // Left on a row closes its group, focuses it and leaves nothing selected.
    menuTestKey(tree, Qt::Key_Left);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    // The group is current but not selected, so GetSelectedKey has no row to read and gives an
    // empty string.
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_EQ(form->GetSelectedKey(), QString());

    // Right opens the closed group, Left closes it again; groups never activate.
    menuTestKey(tree, Qt::Key_Right);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    menuTestKey(tree, Qt::Key_Left);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    menuTestKey(tree, Qt::Key_Return);
    // Still the three activations from the row: Left, Right, Left and Return on the group added
    // none.
    EXPECT_EQ(selected.size(), 3);
}

TEST_F(PropertyTreeTest, SelectKeySelectsWithoutActivating)
{
    // "K3" is the value of row 1 in group 1, so the search has to go past the first group, and the
    // group found has to be open for its row to be seen.
    form->SelectKey(QStringLiteral("K3"));
    EXPECT_EQ(form->GetSelectedKey(), QStringLiteral("K3"));
    EXPECT_EQ(tree->currentItem(), row(1, 1));
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    // An absent or empty key leaves the selection as it was.
    form->SelectKey(QStringLiteral("K9"));
    form->SelectKey(QString());
    EXPECT_EQ(form->GetSelectedKey(), QStringLiteral("K3"));
    // Covers all three SelectKey calls: neither the match nor the two misses reached OnSelectKey.
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(PropertyTreeTest, RowCountsBeyondTheCallersRowsGiveEmptyRows)
{
    // Field 2 is the row count. The tree now has to make four rows from the two in Rows[1], so
    // indexes 2 and 3 have no caption, hint or value to read and must come out empty.
    form->Groups[1][2] = QStringLiteral("4");   // two rows more than given
    // The second build has to replace the first one's items. Were the new groups appended, index 1
    // would still be the old group with two children.
    form->BuildTree();
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 4);
    EXPECT_EQ(row(1, 3)->text(0), QString());
    // Opens the group, so that the click on its last row lands on a visible item.
    menuTestClickItem(tree, tree->topLevelItem(1));
    menuTestClickItem(tree, row(1, 3));
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(PropertyTreeTest, TypedRowsAreEditedInTheValueColumn)
{
    tree->setColumnHidden(1, false);
    // setColumnWidth has no effect on a section that the header sizes by itself, so the mode is
    // changed first. The widths, 120 and 100, then fit into the form's 240 pixels, and the value
    // column is in view for its editor.
    tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->setColumnWidth(0, 120);
    tree->setColumnWidth(1, 100);

    // A plain menu row opens no editor when it takes the focus.
    tree->setCurrentItem(row(0, 0));
    // Pending events run before the check, so that an editor opened by a queued call would be
    // found too.
    QApplication::processEvents();
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);

    tree->setCurrentItem(row(0, 2));
    QApplication::processEvents();
    // The search goes down through all descendants, as an item view puts its editors in the
    // viewport and not directly under the tree.
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("старе"));
    editor->setText(QStringLiteral("нове"));
    // The key goes to the editor, which has to commit its text. Sent to the tree, Return would be
    // handled as a key on the row.
    menuTestKey(editor, Qt::Key_Return);
    // The commit can be queued behind the key event, so the new value is read only after pending
    // events have run.
    QApplication::processEvents();
    EXPECT_EQ(form->RowValue(0, 2), QStringLiteral("нове"));
    EXPECT_TRUE(form->RowChanged(0, 2));
    // The changed mark belongs to one row: editing row 2 leaves row 0 of the same group unmarked.
    EXPECT_FALSE(form->RowChanged(0, 0));
}

TEST_F(PropertyTreeTest, TheValueColumnStaysHiddenAndUnedited)
{
    // As the menus use it: the value column is not shown, so focusing a typed row
    // must not hand the keys to an invisible editor.
    tree->setCurrentItem(row(0, 2));
    QApplication::processEvents();
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(form->RowValue(0, 2), QStringLiteral("старе"));
}

// --- the menu form in the main window -------------------------------------------------------

class MenuFormSession : public testsupport::SessionTest {
protected:
    // The order matters. Rows are inserted before the lookup queries open, the current period, own
    // firm and user are set once those are open, and the main window exists before the menu form
    // that it is to hold. The dispatcher comes last, so that start-up adds nothing to the recorded
    // list.
    void SetUp() override
    {
        SessionTest::SetUp();
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            // User 7 is made with U_ADMIN -1 and user 8 with 0. User 7 becomes the current one
            // below; user 8 is there to be switched to.
            for (auto [key, name] : {std::pair{7, "Адмін"}, std::pair{8, "Оператор"}})
                td1->InsertRecord(QStringLiteral("USERS"),
                                  {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN")},
                                  {key, QString::fromUtf8(name), key == 7 ? -1 : 0}, false);
        });
        // The profile store keeps its whole INI text in the memo field of one record, so the data
        // set needs a posted record before the store is built on it.
        profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                              {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
        profile.createDataSet();
        profile.append();
        profile.setValue(QStringLiteral("Ini"), QStringLiteral("[База даних]\nБаза даних: швидка загрузка=1\n"));
        profile.post();
        // The session takes over the store, but the store works on the fixture's data set through
        // a plain pointer, so profile has to live longer than it.
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
        td1->OpenLookupQueries();
        td1->SetCurrentPeriod(1);
        td1->SetCurrentMyFirm(101);
        td1->SetCurrentUser(7);

        main = std::make_unique<TVEDMainForm>();
        main->resize(1000, 700);
        main->show();
        td1->CreateMenuForm();
        main->ArrangeMdiChildren();
        QApplication::processEvents();
        // The dispatcher is static and captures this fixture, so it would outlive the test if
        // TearDown did not clear it.
        TD1::SetListDispatcher([this](const QString& key, bool modal, const core::SettingsList& settings) {
            dispatched << Dispatch{key, modal, settings};
        });
    }
    // Undoes SetUp from the outside in: first the static hooks, then the windows, then the profile
    // store while its data set is still alive, and the session itself last.
    void TearDown() override
    {
        TD1::SetListDispatcher({});
        // Some tests install a picker that captures their local variables by reference. Those are
        // gone by now, so it must not stay for the next test.
        TD1::SetDatePicker({});
        main.reset();
        td1->FreeProfileIni();
        SessionTest::TearDown();
    }

    // Asks the session each time, because the form can be deleted and made again within a test. It
    // is null in between, and tree() must not be called then.
    TListMenuForm* menu() const { return td1->MenuForm(); }
    QTreeWidget* tree() const { return menu()->MenuTree()->VST(); }
    QTreeWidgetItem* group(const QString& caption) const
    {
        for (int g = 0; g < tree()->topLevelItemCount(); ++g)
            if (tree()->topLevelItem(g)->text(0) == caption) return tree()->topLevelItem(g);
        return nullptr;
    }
    QTreeWidgetItem* rowOf(QTreeWidgetItem* group, const QString& caption) const
    {
        // The parameter hides the method group() here. The loop condition tests it for null, so a
        // caption that was not found gives null from both lookups.
        for (int i = 0; group && i < group->childCount(); ++i)
            if (group->child(i)->text(0) == caption) return group->child(i);
        return nullptr;
    }
    // Opens the group (a click), then clicks the row.
    void clickRow(const QString& groupCaption, const QString& rowCaption)
    {
        QTreeWidgetItem* g = group(groupCaption);
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_NE(g, nullptr) << groupCaption.toStdString();
        // Clicks only a closed group: a click on a group that is open and has the focus would
        // close it and hide the row.
        if (!g->isExpanded()) menuTestClickItem(tree(), g);
        ASSERT_TRUE(g->isExpanded());
        QTreeWidgetItem* r = rowOf(g, rowCaption);
        ASSERT_NE(r, nullptr) << rowCaption.toStdString();
        menuTestClickItem(tree(), r);
    }
    QComboBox* box(const char* name) const { return menu()->findChild<QComboBox*>(QLatin1String(name)); }
    static QStringList itemsOf(const QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    // Keeps its own copy of the arguments of one dispatch, so the checks can run after the click
    // has returned.
    struct Dispatch {
        QString key;
        bool modal;
        core::SettingsList settings;
    };
    QList<Dispatch> dispatched;
    data::MemDataSet profile;
    std::unique_ptr<TVEDMainForm> main;
};

// Compares the built menu with a full table, in order: 11 groups, their image numbers, and the key
// of each row. A null caption means that the exact text is not compared, only that there is one.
TEST_F(MenuFormSession, GroupsAndKeysAreTheProgramsMenu)
{
    struct Row {
        const char* caption;
        const char* key;
    };
    const struct {
        const char* caption;
        int image;
        QList<Row> rows;
    } expected[] = {
        {"БІЗНЕС-ПАРТНЕРИ", 27, {{"Фірми", "FIRM"}, {"Повідомлення", "ACTION_F"}, {"Історія контактів", "FIRM_HIS"}}},
        {"МЕНЕДЖЕР: ДОКУМЕНТИ", 26,
         {{"Проекти", "PERIOD>PROEKT"}, {"Пропозиції", "PERIOD>OFFER"}, {"Договори", "PERIOD>DOG"},
          {"Рахунки", "PERIOD>SCHET"}, {"Форми", "PERIOD>FORMA"}, {"Стенди", "PERIOD>STAND"},
          {"Cad Стенди", "PERIOD>CAD_STAND"}}},
        {"БУХГАЛТЕРІЯ: ДОКУМЕНТИ", 26,
         {{nullptr, "MY_FIRM>DOG"}, {"Рахунки", "MY_FIRM>SCHET"}, {nullptr, "MY_FIRM>NALOG"},
          {nullptr, "MY_FIRM>RASHOD"}, {nullptr, "MY_FIRM>ACT"}, {nullptr, "MY_FIRM>VYPISKA"},
          {nullptr, "MY_FIRM>DOV"}}},
        {"БУХГАЛТЕРІЯ: ВХІДНІ", 26,
         {{nullptr, "MY_FIRM>SCHETIN"}, {nullptr, "MY_FIRM>NALOGIN"}, {nullptr, "MY_FIRM>PRIHODIN"},
          {nullptr, "MY_FIRM>ACTIN"}}},
        {"БУХГАЛТЕРІЯ: ПЛАТЕЖІ", 26, {{nullptr, "MY_FIRM>PDRAFT"}, {nullptr, "MY_FIRM>OPLATA"}}},
        {"БУХГАЛТЕРІЯ: КАСА", 26, {{nullptr, "MY_FIRM>AVANS"}, {nullptr, "MY_FIRM>KASIN"}, {nullptr, "MY_FIRM>KASOUT"}}},
        {"СКЛАД", 26,
         {{nullptr, "PERIOD>TOVAR"}, {nullptr, "MY_FIRM>OSTATIN"}, {nullptr, "MY_FIRM>ACTSPIS"},
          {nullptr, "MY_FIRM>VOZVRATP"}, {nullptr, "MY_FIRM>VOZVRATC"}}},
        {"ДОВІДНИКИ", 4,
         {{nullptr, "PERIOD"}, {"Наші фірми", "MY_FIRM"}, {nullptr, "JUR_FIRM"}, {nullptr, "BANKS"},
          {nullptr, "USERS"}, {nullptr, "KURS"}}},
        {"НАСТРОЙКИ", 4,
         {{"Настройки (локальні)", "Настройки (локальні)"},
          {"Настройки (період)", "PERIOD>Настройки (період)"},
          {"Настройки (користувач)", "USERS>Настройки (користувач)"},
          {"Стерті документи", "Стерті документи"},
          {"Імпорт (період)", "PERIOD>Імпорт (період)"}}},
        {"СЛУЖБИ", 14,
         {{"Попередження - настройки", "PERIOD>SVC_ALARM"},
          {"Попередження - відправлені", "SVC_ALARM>SVC_ALARM"},
          {"Імпорт - настройки", "PERIOD>IMP_CONF"},
          {"Імпорт - журнал", "PERIOD>IMP_CONF>IE_LOG_FILE"},
          {"Експорт - настройки", "PERIOD>EXP_CONF"},
          {"Експорт - журнал", "PERIOD>EXP_CONF>IE_LOG_FILE"}}},
        {"ЩОДЕННИК", 26, {{"Звіти", "USERS>REPORT"}, {"Події", "Події"}, {"Списки розсилки", "PERIOD>EMAIL_LIST"}}},
    };
    TPropertiesForm* menuTree = menu()->MenuTree();
    ASSERT_EQ(tree()->topLevelItemCount(), int(std::size(expected)));
    ASSERT_EQ(menuTree->GroupCount, int(std::size(expected)));
    for (int g = 0; g < int(std::size(expected)); ++g) {
        const auto& e = expected[g];
        QTreeWidgetItem* item = tree()->topLevelItem(g);
        EXPECT_EQ(item->text(0), QString::fromUtf8(e.caption));
        EXPECT_EQ(menuTree->Groups.at(g).value(3).toInt(), e.image) << e.caption;
        // Has to stop the test on a wrong count, as the loop below would otherwise take a null
        // child.
        ASSERT_EQ(item->childCount(), e.rows.size()) << e.caption;
        for (int i = 0; i < e.rows.size(); ++i) {
            QTreeWidgetItem* r = item->child(i);
            // Column 1 carries the key. The menu keeps this column hidden, but its text can still
            // be read from the item.
            EXPECT_EQ(r->text(1), QString::fromUtf8(e.rows[i].key)) << e.caption << " " << i;
            if (e.rows[i].caption) {
                EXPECT_EQ(r->text(0), QString::fromUtf8(e.rows[i].caption)) << e.rows[i].key;
            }
            // Every row shows a caption, never the bare key, and has no hint.
            EXPECT_FALSE(r->text(0).isEmpty());
            EXPECT_TRUE(r->toolTip(0).isEmpty());
            EXPECT_TRUE(menuTree->Rows.at(g).at(i).value(1).isEmpty());
        }
    }
}

// The caption "Рахунки" stands in two groups with different keys, MY_FIRM>SCHET and PERIOD>SCHET,
// so only the group tells which list is meant.
TEST_F(MenuFormSession, AMenuRowReachesTheDispatcherWithTheCurrentSettings)
{
    clickRow(QStringLiteral("БУХГАЛТЕРІЯ: ДОКУМЕНТИ"), QStringLiteral("Рахунки"));
    clickRow(QStringLiteral("МЕНЕДЖЕР: ДОКУМЕНТИ"), QStringLiteral("Рахунки"));
    ASSERT_EQ(dispatched.size(), 2);
    EXPECT_EQ(dispatched[0].key, QStringLiteral("MY_FIRM>SCHET"));
    EXPECT_EQ(dispatched[1].key, QStringLiteral("PERIOD>SCHET"));
    for (const Dispatch& d : dispatched) {
        EXPECT_FALSE(d.modal);
        // These are the keys set in SetUp: period 1, own firm 101, user 7. They come from the
        // session, not from the row.
        EXPECT_EQ(d.settings.value(QStringLiteral("PD_KEY_ID")), QStringLiteral("1"));
        EXPECT_EQ(d.settings.value(QStringLiteral("M_KEY_ID")), QStringLiteral("101"));
        EXPECT_EQ(d.settings.value(QStringLiteral("U_KEY_ID")), QStringLiteral("7"));
    }
    EXPECT_EQ(menu()->SelectedKey(), QStringLiteral("PERIOD>SCHET"));

    // The settings follow the filter at each activation; the keyboard activates too.
    td1->SetCurrentPeriod(2);
    dispatched.clear();
    tree()->setFocus();
    // Return activates the row that is still selected from the last click, so the key stays the
    // same and only the settings differ.
    menuTestKey(tree(), Qt::Key_Return);
    ASSERT_EQ(dispatched.size(), 1);
    EXPECT_EQ(dispatched[0].key, QStringLiteral("PERIOD>SCHET"));
    EXPECT_EQ(dispatched[0].settings.value(QStringLiteral("PD_KEY_ID")), QStringLiteral("2"));
    // Only the period was set, yet the own firm moved from 101 to 202: the session goes on to the
    // record of the same legal entity in the new period. The last digits show that the keys do not
    // run in parallel.
    EXPECT_EQ(dispatched[0].settings.value(QStringLiteral("M_KEY_ID")), QStringLiteral("202"));
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(MenuFormSession, WithoutADispatcherTheListIsRefused)
{
    TD1::SetListDispatcher({});
    // The message puts a caption in place of each part of the key: "MY_FIRM>SCHET" reads "Наші
    // фірми>Рахунки". "Події" is key and caption in one and stays as it is.
    const struct {
        QString key;
        QString message;
    } cases[] = {
        {QStringLiteral("MY_FIRM>SCHET"), QStringLiteral("У Вас недостатньо прав відкривати таблицю Наші фірми>Рахунки")},
        {QStringLiteral("Події"), QStringLiteral("У Вас недостатньо прав відкривати таблицю Події")},
    };
    for (const auto& c : cases) {
        messages->clear();
        menu()->OpenMenuKey(c.key);
        // OpenMenuKey moves the selection even when the list is then refused.
        EXPECT_EQ(menu()->SelectedKey(), c.key);
        ASSERT_EQ(messages->messages().size(), 1);
        EXPECT_EQ(messages->messages()[0].text, c.message);
        EXPECT_EQ(messages->messages()[0].kind, core::MsgKind::Information);
        EXPECT_EQ(messages->messages()[0].buttons, core::mbOK);
    }
}

TEST_F(MenuFormSession, TheMainWindowKeepsItOnTheLeftAtFullHeight)
{
    QMdiSubWindow* sub = main->MenuFormWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->widget(), menu());
    EXPECT_EQ(menu()->windowTitle(), QStringLiteral("Меню"));
    EXPECT_TRUE(sub->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(sub->width(), 250);
    EXPECT_EQ(sub->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(sub->height(), main->MdiArea()->viewport()->height());

    // A list window fills the area to its right; both follow a resize of the frame.
    auto* list = new QWidget;
    QMdiSubWindow* listSub = main->MdiArea()->addSubWindow(list);
    listSub->show();
    main->resize(1200, 800);
    QApplication::processEvents();
    main->ArrangeMdiChildren();
    // Measured after the resize and from the viewport, since the frame takes part of the window's
    // size. With a viewport 1200 wide the list would start at 250 and be 950 wide.
    const QRect area = main->MdiArea()->viewport()->rect();
    EXPECT_EQ(sub->geometry(), QRect(0, 0, 250, area.height()));
    EXPECT_EQ(listSub->geometry(), QRect(250, 0, area.width() - 250, area.height()));
}

TEST_F(MenuFormSession, ClosingTheMenuFormIsRefused)
{
    QMdiSubWindow* sub = main->MenuFormWindow();
    ASSERT_NE(sub, nullptr);
    // close() returns false when the widget ignores the close event. The sub window and the form
    // inside it are tried apart, as either could be closed by itself.
    EXPECT_FALSE(sub->close());
    EXPECT_FALSE(menu()->close());
    QApplication::processEvents();
    EXPECT_EQ(main->MenuFormWindow(), sub);
    // "Закрити всі" leaves it too.
    main->MdiArea()->addSubWindow(new QWidget)->show();
    main->CloseAllWindowActionExecute();
    // Of the two windows only the added one was closed.
    EXPECT_EQ(main->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(main->MenuFormWindow(), sub);
}

TEST_F(MenuFormSession, TheSelectedKeyIsSelectedAgainAtTheNextStartWithoutOpening)
{
    menu()->SelectKey(QStringLiteral("PERIOD>CAD_STAND"));
    td1->SaveLastValues();
    EXPECT_EQ(td1->ProfileIni()->ReadString(QStringLiteral("Останні значення"), QStringLiteral("Останній: відкрите меню"),
                                            QString()),
              QStringLiteral("PERIOD>CAD_STAND"));

    // The next session: a new menu form starts on its first group.
    delete main->MenuFormWindow();
    // Deleting the sub window deletes the form inside it, and the session's pointer must become
    // null and not dangle.
    EXPECT_EQ(td1->MenuForm(), nullptr);
    td1->CreateMenuForm();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->SelectedKey(), QString());
    td1->LoadLastValues();
    EXPECT_EQ(menu()->SelectedKey(), QStringLiteral("PERIOD>CAD_STAND"));
    // Restoring the key must only select it. An activation would have been recorded by the
    // dispatcher from SetUp, which is still in place.
    EXPECT_TRUE(dispatched.isEmpty());
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(MenuFormSession, TheFilterShowsAndChangesTheSessionsPeriodOwnFirmAndUser)
{
    QComboBox* periods = box("PFilterCB");
    QComboBox* firms = box("MFFilterCB");
    QComboBox* users = box("UFilterCB");
    ASSERT_TRUE(periods && firms && users);
    menu()->RefreshFilter();
    EXPECT_EQ(itemsOf(periods), (QStringList{QStringLiteral("2025"), QStringLiteral("2026")}));
    EXPECT_EQ(periods->currentText(), QStringLiteral("2025"));
    EXPECT_EQ(itemsOf(firms), (QStringList{QStringLiteral("Альфа-25"), QStringLiteral("Бета-25")}));
    EXPECT_EQ(firms->currentText(), QStringLiteral("Альфа-25"));
    EXPECT_EQ(users->currentText(), QStringLiteral("Адмін"));
    // The user is shown but not chosen here; the change goes through the action checked below.
    EXPECT_FALSE(users->isEnabled());
    QAction* changeUser = menu()->Action("ChangeUserMenuAction");
    ASSERT_NE(changeUser, nullptr);
    EXPECT_TRUE(changeUser->isEnabled());   // the users query is open
    EXPECT_EQ(changeUser->toolTip(), QStringLiteral("Змінити користувача"));

    // Choosing another period offers that period's own firms, the same legal entity current.
    Q_EMIT periods->activated(periods->findText(QStringLiteral("2026")));
    // Emitting activated() stands for the user's choice but does not itself move the box. The
    // texts read below therefore come from the form's refresh from the session, which needs
    // pending events to run.
    QApplication::processEvents();
    EXPECT_EQ(td1->CurrentPeriodKey(), 2);
    EXPECT_EQ(itemsOf(firms), (QStringList{QStringLiteral("Альфа-26"), QStringLiteral("Бета-26")}));
    EXPECT_EQ(firms->currentText(), QStringLiteral("Альфа-26"));

    Q_EMIT firms->activated(firms->findText(QStringLiteral("Бета-26")));
    QApplication::processEvents();
    // "Бета-26" is 201 although "Альфа-26" is 202, so a choice taken from the position in the list
    // instead of the record's key would fail.
    EXPECT_EQ(td1->CurrentMyFirmKey(), 201);
    EXPECT_EQ(firms->currentText(), QStringLiteral("Бета-26"));

    // A change made elsewhere shows too.
    td1->SetCurrentUser(8);
    QApplication::processEvents();
    EXPECT_EQ(users->currentText(), QStringLiteral("Оператор"));
}

TEST_F(MenuFormSession, AClickIntoTheDateEditPicksTheStartDate)
{
    auto* dateEdit = menu()->findChild<QLineEdit*>(QStringLiteral("StartDateDBEdit"));
    ASSERT_NE(dateEdit, nullptr);
    EXPECT_TRUE(dateEdit->isReadOnly());
    QAction* action = menu()->Action("ChangeDateFilterAction");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->toolTip(), QStringLiteral("Змінити початкову дату відображення"));

    QDateTime offered;
    bool accept = false;
    // The picker gets the date by reference, offered as the starting value, and returns whether
    // the choice was accepted. The flag is captured by reference too, so one picker serves both
    // the cancelled and the accepted click.
    TD1::SetDatePicker([&](QDateTime& date) {
        offered = date;
        if (accept) date = QDateTime(QDate(2026, 3, 2), QTime());
        return accept;
    });
    const QDate before = td1->CurrentStartDate();
    menuTestClick(dateEdit, dateEdit->rect().center());   // cancelled
    EXPECT_EQ(td1->CurrentStartDate(), before);
    // The calendar opens on the start date; on today when there is none (or the zero date).
    EXPECT_EQ(offered.date(), before.isValid() && before != QDate(1899, 12, 30) ? before : QDate::currentDate());

    accept = true;
    menuTestClick(dateEdit, dateEdit->rect().center());
    EXPECT_EQ(td1->CurrentStartDate(), QDate(2026, 3, 2));
    EXPECT_EQ(dateEdit->text(), QStringLiteral("02.03.2026"));
    // The new date must be posted: a filter record left in edit state would show the date without
    // having stored it.
    EXPECT_EQ(td1->PFilterCDS().state(), data::MemDataSet::State::Browse);
}

TEST_F(MenuFormSession, AnEmptyStartDateShowsNothingAndThePickerOpensOnToday)
{
    auto* dateEdit = menu()->findChild<QLineEdit*>(QStringLiteral("StartDateDBEdit"));
    ASSERT_NE(dateEdit, nullptr);
    QDateTime offered;
    // Always cancels, so each click only reports the date offered and the filter keeps the case's
    // value.
    TD1::SetDatePicker([&](QDateTime& date) {
        offered = date;
        return false;
    });
    struct Case {
        const char* name;
        QVariant date;
        const char* shown;
        QDate offered;
    };
    const Case cases[] = {
        {"the zero date", QDate(1899, 12, 30), "", QDate::currentDate()},
        {"no date", QVariant(), "", QDate::currentDate()},
        {"a date", QDate(2025, 1, 9), "09.01.2025", QDate(2025, 1, 9)},
    };
    // A reference to the session's own data set, so the edit below reaches the date field as any
    // other change of the filter does.
    data::MemDataSet& filter = td1->PFilterCDS();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter.edit();
        filter.setValue(QStringLiteral("DateId"), c.date);
        filter.post();
        QApplication::processEvents();
        EXPECT_EQ(dateEdit->text(), QString::fromUtf8(c.shown));
        // Reset before each click. The first two cases both expect today, so a value left from the
        // first would hide a picker that was not called in the second.
        offered = QDateTime();
        menuTestClick(dateEdit, dateEdit->rect().center());
        EXPECT_EQ(offered.date(), c.offered);
        EXPECT_EQ(filter.value(QStringLiteral("DateId")).toDate(), c.date.toDate()) << "cancelled: unchanged";
    }
}

TEST_F(MenuFormSession, TheSessionsCloseFreesTheMenuForm)
{
    ASSERT_NE(menu(), nullptr);
    // Unlike the window's own close and the "close all" action, which the menu form survives, the
    // session's close must take it away together with its sub window.
    td1->CloseAllWindows();
    EXPECT_EQ(td1->MenuForm(), nullptr);
    EXPECT_EQ(main->MenuFormWindow(), nullptr);
    EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty());
}

} // namespace

namespace {

// The groups open as the computer's settings say, and the colours are the user's saved ones,
// from the first menu choice after they were saved.
TEST_F(MenuFormSession, TheMenuFollowsTheComputersAnimationAndTheUsersColours)
{
    EXPECT_TRUE(tree()->isAnimated());
    td1->ProfileIni()->WriteBool(QStringLiteral("База даних"), QStringLiteral("Інтерфейс: анімація меню"), false);
    // The server store may not exist yet in this session, and the colours below are written into
    // it.
    if (!td1->ServerIni()) td1->CreateSettingsStores();
    td1->ServerIni()->PeriodIdValue = 0;
    // The name starts with the current user's key, "7>". The low byte of the number is red, so
    // 0x0000FF is expected as QColor(255, 0, 0), not as blue.
    td1->ServerIni()->WriteInteger(QStringLiteral("Користувач: інтерфейс"),
                                   QStringLiteral("7>Інтерфейс: фон-колір головне меню"), 0x0000FF);
    // As 32 bits, -16777203 is 0xFF00000D: the high byte marks a system colour and the low byte,
    // 13, is its index.
    td1->ServerIni()->WriteInteger(QStringLiteral("Користувач: інтерфейс"),
                                   QStringLiteral("7>Інтерфейс: текст-колір головне меню"), -16777203);
    // Saving alone changes nothing on screen; the menu reads the settings again when a row is
    // chosen, so a click has to come before the checks.
    clickRow(QStringLiteral("БУХГАЛТЕРІЯ: ДОКУМЕНТИ"), QStringLiteral("Рахунки"));
    EXPECT_FALSE(tree()->isAnimated());
    EXPECT_EQ(tree()->palette().color(QPalette::Base), QColor(255, 0, 0));
    // A system colour (13: the selection) is the palette's.
    EXPECT_EQ(tree()->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Highlight));
    td1->ProfileIni()->WriteBool(QStringLiteral("База даних"), QStringLiteral("Інтерфейс: анімація меню"), true);
    clickRow(QStringLiteral("МЕНЕДЖЕР: ДОКУМЕНТИ"), QStringLiteral("Рахунки"));
    EXPECT_TRUE(tree()->isAnimated());
}

} // namespace
