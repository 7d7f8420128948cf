// The quick search of the list panel: what the user's text matches (quotes, "%", "_" and
// backslashes taken literally, any letter case), the list following each hit by its key,
// stepping, union lists, computed columns, the history, the bar and the result list.
#include "ColumnSearchFixture.h"

#include "framework/lists/ColumnLayout.h"
#include "framework/lists/QueryListModel.h"
#include "framework/lists/QuickSearch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <gtest/gtest.h>

using colsearch::ListPanelSession;

namespace {

// The keys come from the search query's own rows, not from the grid, so the check does not depend
// on which row is current. A query that is not open gives the same empty set as a search without
// hits; a test that must tell the two apart checks isOpen() as well. Rows not yet fetched are not
// counted.
QSet<int> quickSearchHitKeys(TQuickSearchBar& bar)
{
    QSet<int> keys;
    db::Query* q = bar.SearchQuery();
    if (!q->isOpen()) return keys;
    for (int r = 0; r < q->fetchedCount(); ++r) keys.insert(q->fieldAt(r, q->fieldIndex("S_KEY_ID")).asInteger());
    return keys;
}

// The search runs the way a user starts it, through the box and the action. The assertion comes
// first because a disabled action ignores trigger(), and the previous search's hits would then be
// taken for the new ones. A failed ASSERT leaves this helper only; the calling test goes on.
void quickSearchRun(TQuickSearchBar& bar, const QString& text)
{
    bar.SearchCB()->setEditText(text);
    ASSERT_TRUE(bar.SearchAction()->isEnabled());
    bar.SearchAction()->trigger();
}

// Key of the row the list itself stands on, to be compared with the key of the current hit in the
// search query.
int quickSearchListKey(TDocListGridForm& panel) { return panel.GetDataSet()->field("S_KEY_ID").asInteger(); }

} // namespace

TEST(QuickSearchText, PatternKeepsTheUsersCharactersLiteral)
{
    // Each pair is the typed text and the LIKE pattern expected from it. "50%" gets a backslash
    // before its own percent sign and then a bare "%" at each end, which gives %50\%%. The C++
    // literals double the backslashes, so the fourth pattern really reads %C:\\TEMP%. The last
    // pair needs upper-casing that knows Ukrainian letters, not just ASCII.
    const std::pair<const char*, const char*> cases[] = {
        {"ab'c", "%AB'C%"},            // a parameter: the quote needs no doubling
        {"50%", "%50\\%%"},
        {"a_b", "%A\\_B%"},
        {"C:\\temp", "%C:\\\\TEMP%"},
        {"ґанок їжак", "%ҐАНОК ЇЖАК%"},
    };
    for (const auto& [text, pattern] : cases)
        EXPECT_EQ(TQuickSearchBar::SearchPattern(QString::fromUtf8(text)), QString::fromUtf8(pattern)) << text;
}

TEST(QuickSearchText, ConditionGoesIntoEveryUnionPartAndReplacesTheOrder)
{
    // The condition carries its own spaces at both ends, which is why the expected statements end
    // in a blank where ORDER BY stood.
    const QString condition = " AND (X) ";
    EXPECT_EQ(TQuickSearchBar::SearchSql("SELECT A FROM T WHERE (1=1) ORDER BY A, B", condition),
              "SELECT A FROM T WHERE (1=1) AND (X) ");
    // The condition has to land after the WHERE of each of the three parts, with the separators
    // left exactly as they were. Added only at the end, it would filter the last part and let the
    // rows of the first two through unfiltered.
    EXPECT_EQ(TQuickSearchBar::SearchSql("SELECT A FROM T WHERE (P=1)\r\n union all \r\nSELECT A FROM U WHERE (P=2)"
                                         "\r\n union all \r\nSELECT A FROM V WHERE (P=3) ORDER BY 1",
                                         condition),
              "SELECT A FROM T WHERE (P=1) AND (X) \r\n union all \r\nSELECT A FROM U WHERE (P=2) AND (X) "
              "\r\n union all \r\nSELECT A FROM V WHERE (P=3) AND (X) ");
    // An empty condition adds nothing, so the statement comes back unchanged.
    EXPECT_EQ(TQuickSearchBar::SearchSql("SELECT A FROM T WHERE (1=1)", QString()), "SELECT A FROM T WHERE (1=1)");
}

TEST_F(ListPanelSession, SearchTakesTheUsersTextLiterally)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    ASSERT_NE(bar, nullptr);
    // Typed text and the keys it must find. A bare "%" or "_" used as a wildcard would match
    // nearly any row, so a single hit for each shows that it was escaped. The two apostrophe cases
    // would break a statement into which the text was pasted instead of being passed as a
    // parameter.
    const std::pair<const char*, QSet<int>> cases[] = {
        {"50%", {1001}},                  // not "500 грн", not the other firm's row
        {"%", {1001}},
        {"a_b", {1003}},                  // not "axb"
        {"_", {1003}},
        {"o'brien", {1005, 1009}},        // contract of one, template of the other
        {"'", {1005, 1009}},
        {"C:\\temp", {1006}},
        {"ґанок", {1007}},
        {"ЇЖАК", {1007}},
        {"договір 29", {30}},             // the list's own firm parameter holds
        {"знижка", {1001, 1002}},
        {"n-11", {34, 35, 36, 1007}},     // the number column too
    };
    for (const auto& [text, keys] : cases) {
        SCOPED_TRACE(text);
        // The same bar serves all the cases, so each search must also fully replace the hits of
        // the one before.
        quickSearchRun(*bar, QString::fromUtf8(text));
        EXPECT_EQ(quickSearchHitKeys(*bar), keys);
        // The set drops repeated keys while HitCount() counts rows, so a row returned twice, for
        // instance once per matching column, would show up here.
        EXPECT_EQ(bar->HitCount(), keys.size());
    }
    // Longer than any searched column: no hit, no error.
    quickSearchRun(*bar, QString(80, u'ж'));
    EXPECT_EQ(bar->HitCount(), 0);
}

TEST_F(ListPanelSession, TextTheDatabaseCannotHoldFindsNothing)
{
    // Rows whose "?" the unrepresentable characters would turn into.
    td1->RunWrite([this] {
        // Row 2001 has a question mark in its number, contract and template, so it is there to be
        // found by any search whose characters were turned into "?". Row 2002 spells its word with
        // the typographic apostrophe.
        auto q = td1->NewWriteQuery();
        q->setSql(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER, S_DOGOVOR, S_TEMPLATE_SNAME, S_TOTAL, "
                                 "S_STATE, S_IS_DELETED) VALUES (2001, 1, 'N-?', 'Що?? Так?', '?', 1, 0, 0)"));
        q->exec();
        q->setSql(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER, S_DOGOVOR, S_TEMPLATE_SNAME, S_TOTAL, "
                                 "S_STATE, S_IS_DELETED) VALUES (2002, 1, 'N-2', 'Договір на м’ясо', '', 1, 0, 0)"));
        q->exec();
    });
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    quickSearchRun(*bar, QStringLiteral("?"));
    // A typed "?" must find 2001 first. Without this proof that the row can be reached, the empty
    // results below would say nothing.
    ASSERT_EQ(quickSearchHitKeys(*bar), QSet<int>({2001}));
    for (const QString& text : {QStringLiteral("😀"), QStringLiteral("日"), QStringLiteral("Що😀"), QStringLiteral("N-✓"),
                                QString(40000, u'ж')}) {
        // Ten characters are enough to name the case and keep the 40000-letter text out of the
        // output.
        SCOPED_TRACE(text.left(10).toStdString());
        EXPECT_NO_THROW(quickSearchRun(*bar, text));
        EXPECT_EQ(bar->HitCount(), 0);
        // quickSearchHitKeys() also returns an empty set for a closed query, so the open state
        // needs a check of its own: finding nothing is a finished search, not an abandoned one.
        EXPECT_TRUE(bar->SearchQuery()->isOpen());
        EXPECT_TRUE(quickSearchHitKeys(*bar).isEmpty());
        EXPECT_EQ(bar->CountAction()->text(), "пусто");
    }
    // The user must not see a message for any of these texts.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" | ").toStdString();
    // Text the database holds is searched as before.
    quickSearchRun(*bar, QStringLiteral("„ґ“"));
    // No row holds these characters, so zero hits is the right answer for an ordinary search too.
    EXPECT_EQ(bar->HitCount(), 0);
    // The question mark is still searched after the refused texts, and the lower-case "так?" meets
    // "Так?" at the end of the contract of 2001.
    quickSearchRun(*bar, QStringLiteral("так?"));
    EXPECT_EQ(quickSearchHitKeys(*bar), QSet<int>({2001}));
    // The apostrophe a Ukrainian keyboard types finds the «’» the database keeps it as.
    for (const QString& text : {QStringLiteral("мʼясо"), QStringLiteral("м’ясо")}) {
        // The first spelling uses the modifier letter apostrophe U+02BC, the second the right
        // quotation mark U+2019 that is stored in row 2002. Both must lead to the same row.
        quickSearchRun(*bar, text);
        EXPECT_EQ(quickSearchHitKeys(*bar), QSet<int>({2002})) << text.toStdString();
    }
}

TEST_F(ListPanelSession, TheListFollowsEachHitByItsKey)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    // Both hits share their number with the rows 16 to 18 before them in the list.
    quickSearchRun(*bar, "знижка");
    ASSERT_EQ(bar->HitCount(), 2);
    db::Query* hits = bar->SearchQuery();
    // The order of the two hits is not assumed: the first key is read from the query, and the
    // later checks compare against it.
    const int first = hits->field("S_KEY_ID").asInteger();
    EXPECT_EQ(quickSearchListKey(*panel), first);
    // The counter reads "current - total", counted from one.
    EXPECT_EQ(bar->CountAction()->text(), "1 - 2");
    EXPECT_TRUE(bar->NextAction()->isEnabled());
    // Standing on the first of two hits, only the step forward is possible.
    EXPECT_FALSE(bar->PriorAction()->isEnabled());
    EXPECT_TRUE(bar->CountAction()->isEnabled());
    EXPECT_TRUE(bar->ResultAction()->isEnabled());
    // The grid shows the located row.
    EXPECT_EQ(panel->Grid()->selectionModel()->currentIndex().row(), panel->GetDataSet()->recNo());

    bar->NextAction()->trigger();
    // The step moves the cursor of the search query itself, so the same field now reads the second
    // hit, and the list has to follow it by key. Going by the number column would stop at an
    // earlier row with the same number.
    const int second = hits->field("S_KEY_ID").asInteger();
    EXPECT_NE(second, first);
    EXPECT_EQ(quickSearchListKey(*panel), second);
    EXPECT_EQ(bar->CountAction()->text(), "2 - 2");
    EXPECT_FALSE(bar->NextAction()->isEnabled());
    EXPECT_TRUE(bar->PriorAction()->isEnabled());

    bar->PriorAction()->trigger();
    EXPECT_EQ(quickSearchListKey(*panel), first);
    // The counter steps on and from the last hit back to the first.
    bar->CountAction()->trigger();
    EXPECT_EQ(bar->CountAction()->text(), "2 - 2");
    // The counter is the one control that wraps: from "2 - 2" it goes to "1 - 2", where the
    // forward step would be disabled.
    bar->CountAction()->trigger();
    EXPECT_EQ(bar->CountAction()->text(), "1 - 2");
    EXPECT_EQ(quickSearchListKey(*panel), first);
}

TEST_F(ListPanelSession, NoHitsReadsEmptyAndDisablesTheSteps)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    // Before the first search there are no hits, and the counter cannot be pressed.
    EXPECT_EQ(bar->HitCount(), 0);
    EXPECT_FALSE(bar->CountAction()->isEnabled());
    // Blanks alone do not count as text to search for, so the action stays disabled.
    bar->SearchCB()->setEditText("   ");
    EXPECT_FALSE(bar->SearchAction()->isEnabled());

    quickSearchRun(*bar, "такого немає");
    EXPECT_EQ(bar->HitCount(), 0);
    EXPECT_EQ(bar->CountAction()->text(), "пусто");
    // With no hit there is nowhere to step and nothing to list, so the four actions go off
    // together. The tooltip names the one that failed.
    for (QAction* a : {bar->NextAction(), bar->PriorAction(), bar->CountAction(), bar->ResultAction()})
        EXPECT_FALSE(a->isEnabled()) << a->toolTip().toStdString();
}

TEST_F(ListPanelSession, EnterInTheBoxSearches)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    bar->SearchCB()->setEditText("a_b");
    // The key, as typed, reaches the box (its text hands the focus to it); the box keeps
    // it, nothing around it gets it.
    ASSERT_EQ(bar->SearchCB()->lineEdit()->focusProxy(), bar->SearchCB());
    // The event goes to the combo box rather than to its line edit, as the focus proxy checked
    // above would have it.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(bar->SearchCB(), &enter);
    EXPECT_EQ(quickSearchHitKeys(*bar), QSet<int>({1003}));
    // Qt passes an ignored key press on to the parent widgets, where Enter could set off something
    // else, so the box has to accept it.
    EXPECT_TRUE(enter.isAccepted());
}

TEST_F(ListPanelSession, ColumnsWithoutTextGiveTheWholeList)
{
    db::Query* list = OpenList();
    TDocListGridForm* panel = MakePanel(list, {"S_TOTAL", "S_KEY_ID"}, {"Сума", "Ключ"}, {60, 60}, true);
    // Neither column holds text, so no condition can be built. An empty condition leaves the
    // list's statement unfiltered, which is why any text then finds each of its rows.
    EXPECT_EQ(TQuickSearchBar::SearchCondition(*list, {"S_TOTAL", "S_KEY_ID"}, 10), QString());
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    quickSearchRun(*bar, "що завгодно");
    // fetchedCount() covers only the rows read so far; the list has to be read to its end before
    // the two counts can be compared.
    list->fetchAll();
    EXPECT_EQ(bar->HitCount(), list->fetchedCount());
    // The plain rows of the own firm have the keys from 1 to the one before the first key of the
    // other firm. Eight more own rows lie above 1000, where 1008 belongs to the other firm.
    EXPECT_EQ(bar->HitCount(), colsearch::kFirstOtherFirmKey - 1 + 8);
}

TEST_F(ListPanelSession, SearchUsesTheSavedLayoutsColumns)
{
    // Saved: the template column alone; the contract is no longer searched.
    lists::WriteColumnLayout(*td1->ProfileIni(), {"SchetGBSCHET_field", "SchetGBSCHET_name", "SchetGBSCHET_size"},
                             {"S_TEMPLATE_SNAME"}, {"Шаблон"}, {100});
    // The panel is made after the layout is stored, because it takes its columns from the profile
    // when it is built.
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    EXPECT_EQ(bar->SearchedColumns(), QStringList({"S_TEMPLATE_SNAME"}));
    quickSearchRun(*bar, "o'brien");
    // With the default columns the same text also finds 1005, through its contract. That column is
    // not in the saved layout, so only the template match remains.
    EXPECT_EQ(quickSearchHitKeys(*bar), QSet<int>({1009}));
}

TEST_F(ListPanelSession, EveryPartOfAUnionListIsFiltered)
{
    // The parts differ on purpose: the first takes the own firm's keys below 1000, the second
    // takes firm 2 without a limit on keys. A condition missing from either part would let rows
    // through that the expected sets do not have.
    const QString sql = QStringLiteral(
        "SELECT S.S_NUMBER, S.S_DOGOVOR, S.S_KEY_ID FROM SCHET S WHERE (S.S_MF_ID=:S_MF_ID) AND (S.S_KEY_ID < 1000)"
        "\r\n union all \r\n"
        "SELECT S.S_NUMBER, S.S_DOGOVOR, S.S_KEY_ID FROM SCHET S WHERE (S.S_MF_ID=2) ORDER BY 1, 3");
    TDocListGridForm* panel = MakePanel(OpenList(sql), {"S_NUMBER", "S_DOGOVOR"}, {"Номер", "Договір"}, {80, 200}, true);
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    quickSearchRun(*bar, "договір 29");
    // Key 30 comes from the first part; the loop adds the plain rows of the other firm, which the
    // second part brings in.
    QSet<int> expected{30};
    for (int k = colsearch::kFirstOtherFirmKey; k <= colsearch::kPlainRows; ++k) expected.insert(k);
    EXPECT_EQ(quickSearchHitKeys(*bar), expected);
    quickSearchRun(*bar, "50%");
    // Row 1001 also contains "50%", but the first part stops below key 1000, so only the second
    // part has a hit.
    EXPECT_EQ(quickSearchHitKeys(*bar), QSet<int>({1008}));
    // The list must be able to find a row that comes from its second part.
    EXPECT_EQ(quickSearchListKey(*panel), 1008);
}

TEST_F(ListPanelSession, ComputedColumnsAreSearchedByTheirExpression)
{
    // S_STATETP_SNAME is only an alias in the SELECT list, and SQL does not let a WHERE clause use
    // it. The condition has to name the expression behind it, TP2.TP_SNAME.
    const QString sql = QStringLiteral(
        "SELECT S.S_NUMBER, TP2.TP_SNAME AS S_STATETP_SNAME, S.S_KEY_ID FROM SCHET S "
        "LEFT JOIN TYPES TP2 ON TP2.TP_KEY_ID=S.S_STATE WHERE (S.S_MF_ID=:S_MF_ID) ORDER BY S.S_NUMBER");
    TDocListGridForm* panel = MakePanel(OpenList(sql), {"S_NUMBER", "S_STATETP_SNAME"}, {"Номер", "Стан"}, {80, 100}, true);
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    quickSearchRun(*bar, "оплач");
    EXPECT_EQ(quickSearchHitKeys(*bar), QSet<int>({1001, 1003}));
}

TEST_F(ListPanelSession, HistoryKeepsSevenAndLivesInTheProfile)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    // Seven texts fill the history exactly; the newest stands in front.
    for (int i = 1; i <= 7; ++i) bar->AddToHistory(QStringLiteral("текст %1").arg(i));
    bar->AddToHistory("текст 3");   // already there: stays where it is
    EXPECT_EQ(bar->History().size(), 7);
    EXPECT_EQ(bar->History().front(), "текст 7");
    // A search adds its text to the history by itself. As the eighth entry it pushes out the
    // oldest one, "текст 1".
    quickSearchRun(*bar, "O'Brien 50%");
    const QStringList history = bar->History();
    ASSERT_EQ(history.size(), 7);
    EXPECT_EQ(history.front(), "O'Brien 50%");
    EXPECT_FALSE(history.contains("текст 1"));
    EXPECT_EQ(bar->SearchCB()->currentText(), "O'Brien 50%");

    delete panel;   // the history is written when the panel goes
    // The entries are stored as one string joined by "///", newest first, with quotes and percent
    // signs left as typed.
    EXPECT_EQ(Stored("SchetGBSCHET_field_search"), history.join("///"));

    UseProfile();
    TDocListGridForm* next = MakeDefaultPanel();
    EXPECT_EQ(TQuickSearchBar::Of(next)->History(), history);
    // The history comes back with the new panel, but the box starts empty instead of showing the
    // last text.
    EXPECT_EQ(TQuickSearchBar::Of(next)->SearchCB()->currentText(), QString());
}

TEST_F(ListPanelSession, BarHidesOnANarrowPanel)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    EXPECT_EQ(panel->SearchBar()->maximumHeight(), 24);
    // Equal minimum and maximum heights fix the bar at 24 pixels.
    EXPECT_EQ(panel->SearchBar()->minimumHeight(), 24);
    host->resize(250, 300);
    // The height may change some time after resize(), so the test waits for it. The result of the
    // wait is not used; the check that follows reports a failure.
    colsearch::WaitFor([&] { return panel->SearchBar()->maximumHeight() == 1; });
    EXPECT_EQ(panel->SearchBar()->maximumHeight(), 1);
    host->resize(900, 500);
    colsearch::WaitFor([&] { return panel->SearchBar()->maximumHeight() == 24; });
    EXPECT_EQ(panel->SearchBar()->maximumHeight(), 24);
}

TEST_F(ListPanelSession, ResultListOpensFollowsAndCloses)
{
    TDocListGridForm* panel = MakeDefaultPanel();
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    quickSearchRun(*bar, "o'brien");
    ASSERT_EQ(bar->HitCount(), 2);

    bar->ResultAction()->trigger();
    EXPECT_TRUE(bar->ResultAction()->isChecked());
    // The area opens with an animation, and its visibility and width are settled only when that
    // has ended.
    colsearch::WaitFor([&] { return !bar->ResultAnimating(); });
    EXPECT_TRUE(panel->ResultArea()->isVisible());
    EXPECT_GT(panel->ResultArea()->width(), 100);
    TDocListGridForm* result = bar->ResultPanel();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Hint(), "Результат пошуку");
    EXPECT_FALSE(result->MultiSelect());
    EXPECT_FALSE(result->ColumnConfig());
    // The result panel has no data set of its own. It shares the cursor of the search query, which
    // is what keeps the counter, the steps and the result list on the same hit.
    EXPECT_EQ(result->GetDataSet(), bar->SearchQuery());
    EXPECT_EQ(result->Grid()->palette().color(QPalette::Base), QColor(0xA6, 0xCA, 0xF0));
    // The model may show the rows a little later than the query has them.
    colsearch::WaitFor([&] { return result->Model()->rowCount() == 2; });
    ASSERT_EQ(result->Model()->rowCount(), 2);

    // Picking the second hit in the result list moves the list to it.
    result->Grid()->selectionModel()->setCurrentIndex(result->Model()->index(1, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Selecting a row in the result grid has moved the shared cursor, so the query gives the key
    // of the picked hit.
    const int picked = bar->SearchQuery()->field("S_KEY_ID").asInteger();
    EXPECT_EQ(quickSearchListKey(*panel), picked);
    EXPECT_EQ(bar->CountAction()->text(), "2 - 2");
    // Stepping moves the result list too.
    bar->PriorAction()->trigger();
    // The step was made in the bar, and the selection in the result grid has to follow without
    // being set from here.
    EXPECT_EQ(result->Grid()->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(quickSearchListKey(*panel), bar->SearchQuery()->field("S_KEY_ID").asInteger());
    EXPECT_EQ(bar->CountAction()->text(), "1 - 2");

    // The "X" of the area closes it.
    panel->CloseResultAction()->trigger();
    // Closing by the area's own button must also release the toggle in the bar, or the next press
    // would close an area that is already closed.
    EXPECT_FALSE(bar->ResultAction()->isChecked());
    colsearch::WaitFor([&] { return !bar->ResultAnimating(); });
    EXPECT_FALSE(panel->ResultArea()->isVisible());

    // Opened again it shows the next search's hits.
    bar->ResultAction()->trigger();
    colsearch::WaitFor([&] { return !bar->ResultAnimating(); });
    // Closing only hid the panel: opening it again brings back the same object, not a second one.
    EXPECT_EQ(bar->ResultPanel(), result);
    quickSearchRun(*bar, "знижка");
    // Both searches have two hits, so the row count alone would already be true for the old ones.
    // The text of the first row shows that the new hits have arrived.
    colsearch::WaitFor([&] { return result->Model()->rowCount() == 2 && result->Model()->displayText(0, 1).startsWith("Знижка"); });
    EXPECT_TRUE(result->Model()->displayText(0, 1).startsWith("Знижка"));
    // The action is checked while the area is open, so triggering it again closes it.
    bar->ResultAction()->trigger();
    colsearch::WaitFor([&] { return !bar->ResultAnimating(); });
    EXPECT_FALSE(panel->ResultArea()->isVisible());
}
