// The list panel over a real invoice list: lazy fetching, sorting in the database,
// selection by keys, colours, export, and the computed-column expressions that sorting
// and searching write in place of an alias.
#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ShownCaptions.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/db/ColumnCaption.h"
#include "platform/db/Database.h"
#include "platform/db/NameOrder.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Several tests lean on this value: keys 300 and 500 must exist, and the list must be longer than
// one fetched chunk. It also stays under 1000 so that the numbers, key * 7 mod 1000, do not
// repeat.
constexpr int kDlgtRows = 640;

// The sort tests name columns by their position in this select list, counted from 1: the key is 1,
// S_NUMBER 2, S_DDATE 3, S_TOTAL 4, S_ACTIVE 5 and S_ACT_N 8. Inserting a column shifts those
// numbers. Dates fall as keys rise, so the newest-first order puts key k on row k - 1.
const char* const kDlgtSql =
    "SELECT S.S_KEY_ID, S.S_NUMBER, S.S_DDATE, S.S_TOTAL, S.S_ACTIVE, S.S_CHNG_DDATE, S.S_NOTES, "
    "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', S.S_KEY_ID, 'ACT')) AS S_ACT_N "
    "FROM SCHET S WHERE S.S_MF_ID=:M_KEY_ID AND S.S_DDATE>=:S_DDATE AND S.S_IS_DELETED=0 "
    "ORDER BY S.S_DDATE DESC, S.S_KEY_ID DESC";

// Fixture for the panel tests. SetUp fills SCHET and prepares an unopened query, the settings and
// a host widget, but builds no panel. A test first writes the settings it needs, then calls
// openList and makePanel, because the panel takes its grid kind, colours and toolbar from the
// settings while it is set up. The rows are written afresh for each test.
class DocListGridTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base class goes first: everything below works through td1.
        SessionTest::SetUp();
        // D1 borrows the session object and does not own it. TearDown clears it before the base
        // class ends the session, so it does not outlive what it points to.
        D1 = td1.get();
        // Invoices 1..kDlgtRows of own firm 1, one a day back from 2024-12-31; every
        // third inactive; the numbers sort differently from the keys.
        td1->RunWrite([&] {
            // One block runs the whole loop in the server instead of 640 separate statements. The
            // context variable lives in the transaction's namespace, so it has to be set in the
            // same block and transaction as the inserts. Worked row: I = 150 gives number Р-50
            // (1050 mod 1000), total 150037.50 and S_ACTIVE 0, since 150 divides by 3. Active is
            // stored as -1.
            td1->Database().executeImmediate(
                td1->WriteTransaction(),
                QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                    "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                    "WHILE (I <= %1) DO BEGIN "
                    "INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER, S_DDATE, S_TOTAL, S_ACTIVE, S_IS_DELETED, "
                    "S_IS_OFFER, S_IS_TEMPLATE) VALUES (:I, 1, 'Р-' || MOD(:I * 7, 1000), "
                    "CAST('2024-12-31' AS DATE) - :I, :I * 1000.25, IIF(MOD(:I, 3) = 0, 0, -1), 0, 0, 0); "
                    "I = I + 1; END END")
                    .arg(kDlgtRows));
        });
        query = td1->NewQuery();
        // "1" picks the extended grid and "0" the standard one. A test that wants the other kind
        // overwrites this before it sets up its panel.
        settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), QStringLiteral("1"));
        host = std::make_unique<QWidget>();
        // The object name is part of the panel's layout and search-history keys, which one of the
        // tests compares literally.
        host->setObjectName(QStringLiteral("SchetGB"));
        // Far too low to show 640 rows, which leaves the lazy-fetching test something to scroll
        // to.
        host->resize(900, 500);
    }
    void TearDown() override
    {
        // Order matters. The host takes its child panels with it, and they work on the query, so
        // the query goes after them and the session last.
        host.reset();
        query.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // Opens the query with values and names paired by position: M_KEY_ID = 1 and S_DDATE =
    // 01.01.2020. A statement passed in must therefore use the same two parameters. The date lies
    // before the oldest test invoice (April 2023), so it filters none of them out.
    void openList(const QString& sql = QString::fromUtf8(kDlgtSql))
    {
        td1->OpenQuerySql(*query, sql, true, {}, {}, 0, QString(), {QStringLiteral("1"), QStringLiteral("01.01.2020")},
                          {QStringLiteral("M_KEY_ID"), QStringLiteral("S_DDATE")});
    }

    // Builds the panel over the opened query, so openList comes first. Grid columns count from 0
    // in the order given here, which is not the select list's order: grid column 0 is S_ACTIVE
    // (position 5) and column 4 is S_ACT_N (position 8).
    TDocListGridForm* makePanel(bool multi = true, QMenu* menu = nullptr, QAction* edit = nullptr,
                                QAction* select = nullptr)
    {
        panel = new TDocListGridForm(host.get());
        // Fields, captions and widths are parallel lists, matched by index. A "|" in a caption
        // separates a group title from the column's own title.
        panel->SetupListGrid(host.get(),
                             {"S_ACTIVE", "S_DDATE", "S_NUMBER", "S_TOTAL", "S_ACT_N", "S_CHNG_DDATE"},
                             {"А", "Дата", "Номер", "Фінанси|Сума", "Підлеглі - кількість (#)|Акт.", "Змінено"},
                             {10, 60, 60, 80, 40, 130}, menu, query.get(), edit, select, QStringLiteral("SCHET"),
                             QStringLiteral("S_KEY_ID"), QStringLiteral("S_ACTIVE"), multi, QStringLiteral("Рахунки"),
                             false, &settings);
        // The panel has to be on screen, since sorting is ignored while it is hidden. Handling the
        // pending events then lets the layout and the first fetch settle before a test looks at
        // them.
        host->show();
        QApplication::processEvents();
        return panel;
    }

    // Looks through the rows read so far and gives -1 for a key further down, even if the list
    // contains it. It expects the key to be the first field of the statement.
    int rowOfKey(int key) const
    {
        for (int r = 0; r < query->fetchedCount(); ++r)
            if (query->fieldAt(r, 0).asInteger() == key) return r;
        return -1;
    }

    std::unique_ptr<db::Query> query;
    // Handed to the panel by address, so it has to outlive the panel. Resetting the host in
    // TearDown sees to that.
    core::SettingsList settings;
    std::unique_ptr<QWidget> host;
    // Owned by host through the widget tree, not by the fixture.
    TDocListGridForm* panel = nullptr;
};

} // namespace

// --- fetching ---------------------------------------------------------------------------------

TEST_F(DocListGridTest, FirstScreenReadsOneChunkAndScrollingReadsOn)
{
    openList();
    makePanel();
    QueryListModel* model = panel->Model();
    ASSERT_NE(model, nullptr);
    // An exact match: the model offers one chunk at first, although 640 rows are waiting.
    EXPECT_EQ(model->rowCount(), model->fetchChunk());
    EXPECT_FALSE(query->allFetched());
    EXPECT_LE(query->fetchedCount(), model->fetchChunk());
    EXPECT_TRUE(model->canFetchMore(QModelIndex()));
    // The newest invoice first, with the formats of the list.
    EXPECT_EQ(model->displayText(0, 1), QStringLiteral("30.12.2024"));
    // The role's value may carry vertical flags as well, so the mask keeps the horizontal part for
    // the comparison.
    EXPECT_EQ(model->data(model->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);

    // Scrolling to the end of what is there reads the next chunk, up to the last row.
    QTableView* grid = panel->Grid();
    int before = model->rowCount();
    // The limit of 50 passes ends the loop if the model keeps promising rows without delivering
    // them; the row count below then fails instead of the test hanging.
    for (int i = 0; i < 50 && model->canFetchMore(QModelIndex()); ++i) {
        grid->scrollToBottom();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // The first pass shows that reading goes in steps: more rows than before, but not yet the
        // whole list.
        if (i == 0) {
            EXPECT_GT(model->rowCount(), before);
            EXPECT_LT(model->rowCount(), kDlgtRows);
        }
    }
    EXPECT_EQ(model->rowCount(), kDlgtRows);
    EXPECT_TRUE(query->allFetched());
    EXPECT_FALSE(model->canFetchMore(QModelIndex()));
    before = model->rowCount();
    // The last row is the oldest invoice, key 640: 640 * 7 = 4480, mod 1000 is 480, so the number
    // is Р-480.
    EXPECT_EQ(model->displayText(before - 1, 2), QStringLiteral("Р-") + QString::number(kDlgtRows * 7 % 1000));
}

TEST_F(DocListGridTest, ReopenByTheHostIsFollowed)
{
    openList();
    makePanel();
    // Reads the whole list first, so the model holds 640 rows when the query is re-opened under it
    // and has to adjust its state to the new result.
    panel->Model()->fetchAll();
    ASSERT_EQ(panel->Model()->rowCount(), kDlgtRows);
    // A re-open through the session (the list's refresh) shows the first chunk again and
    // the row the host moved to.
    td1->ReopenAndLocate(QStringLiteral("S_KEY_ID"), 300, false, query.get());
    QApplication::processEvents();
    // The model must reach at least as far as the cursor. Key 300 stands on row 299, so at least
    // 300 rows are needed for the grid to have that row as its current one.
    EXPECT_GE(panel->Model()->rowCount(), query->recNo() + 1);
    EXPECT_EQ(panel->Grid()->currentIndex().row(), query->recNo());
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 300);
    // Closed behind the panel's back: cells read nothing, no crash.
    query->close();
    // The model has not yet been told of the closing here, so it may still count its old rows; a
    // cell asked for in that state gives an empty text. DataSetChanged then brings the count down
    // to 0.
    EXPECT_EQ(panel->Model()->displayText(0, 2), QString());
    panel->DataSetChanged();
    EXPECT_EQ(panel->Model()->rowCount(), 0);
}

// --- sorting ---------------------------------------------------------------------------------

TEST_F(DocListGridTest, TitleClickOfTheStandardGridSortsByColumnNumberKeepingParameters)
{
    // Overwrites the fixture's "1" before the panel is built, as the kind is settled during setup.
    settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), QStringLiteral("0"));
    openList();
    makePanel();
    ASSERT_EQ(panel->Kind(), TDocListGridForm::StandardGrid);
    ASSERT_EQ(panel->Grid()->objectName(), QStringLiteral("DBGrid"));
    QStringList order;
    panel->GetSortFields(order);
    // Each entry is the ORDER BY item, "=", then the direction. Descending is written DESC and
    // ascending leaves the right side empty, as the last check of this test shows.
    EXPECT_EQ(order, QStringList({"S.S_DDATE=DESC", "S.S_KEY_ID=DESC"}));
    // The title of the sorted column is bold.
    EXPECT_TRUE(panel->Model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // "Номер", a text column: sorted as the lists sort names, by the database's collation.
    Q_EMIT panel->Grid()->horizontalHeader()->sectionClicked(2);
    // The 2 is the position in the select list, counted from 1. That it equals the clicked grid
    // column, counted from 0, is a coincidence of this list: S_NUMBER is second in the statement
    // and third in the grid.
    EXPECT_TRUE(query->sql().endsWith(QStringLiteral(" ORDER BY 2 COLLATE WIN1251_UA"))) << query->sql().toStdString();
    // The new order replaces the statement's own one. A second ORDER BY appended behind the first
    // would not be valid SQL.
    EXPECT_EQ(query->sql().count(QStringLiteral("ORDER BY")), 1);
    // The statement is re-opened with new text, so the values bound by openList have to be carried
    // over to it.
    EXPECT_EQ(query->param(QStringLiteral("M_KEY_ID")).toString(), QStringLiteral("1"));
    EXPECT_EQ(query->param(QStringLiteral("S_DDATE")).toString(), QStringLiteral("01.01.2020"));
    panel->Model()->fetchAll();
    EXPECT_EQ(panel->Model()->rowCount(), kDlgtRows);
    // A new order starts from the top: both the dataset's cursor and the grid's current row go to
    // row 0.
    EXPECT_EQ(query->recNo(), 0);
    EXPECT_EQ(panel->Grid()->currentIndex().row(), 0);
    // Ties the two sides together: the order the database's collation gives must agree with
    // db::compareNames on every neighbouring pair. Equal names are allowed, hence 0 passes too.
    for (int r = 1; r < panel->Model()->rowCount(); ++r)
        ASSERT_LE(db::compareNames(query->fieldAt(r - 1, 1).asString(), query->fieldAt(r, 1).asString()), 0);
    EXPECT_TRUE(panel->Model()->headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(panel->Model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    panel->GetSortFields(order);
    // The standard grid sorts by the clicked column alone. The extended grid adds the key after
    // it, as the next test shows.
    EXPECT_EQ(order, QStringList({"2 COLLATE WIN1251_UA="}));
}

TEST_F(DocListGridTest, MarkedColumnsOfTheExtendedGridSortWithTheKeyLast)
{
    openList();
    makePanel();
    ASSERT_EQ(panel->Grid()->objectName(), QStringLiteral("DBGridEh"));
    // One title click and the ORDER BY it must leave. The column is a grid index from 0, while the
    // numbers in orderBy are select-list positions from 1, so clicking column 0 adds item 5.
    struct Step {
        int column;
        bool ctrl;
        const char* orderBy;
    };
    // Columns: S_ACTIVE 5, S_DDATE 3, S_NUMBER 2, S_TOTAL 4, S_ACT_N 8 in the select list.
    const Step steps[] = {
        // One column, the key after it; the number is text, sorted by the names' collation.
        {2, false, " ORDER BY 2 COLLATE WIN1251_UA, 1"},
        {2, false, " ORDER BY 2 COLLATE WIN1251_UA DESC, 1 DESC"},   // the same title again turns it
        {0, true, " ORDER BY 2 COLLATE WIN1251_UA DESC, 5, 1"},      // Ctrl adds; the key follows the last
        {0, true, " ORDER BY 2 COLLATE WIN1251_UA DESC, 5 DESC, 1 DESC"},
        {4, false, " ORDER BY 8, 1"},                 // a computed column by its position
    };
    // The steps build on each other and cannot be reordered, as each click starts from the order
    // the one before left. Step three adds 5 ascending to "2 DESC" and the trailing key turns
    // ascending with it; step four turns 5 to DESC, and the key follows. The last click, without
    // Ctrl, drops all marks and starts anew.
    for (const Step& step : steps) {
        panel->SortByColumn(step.column, step.ctrl);
        EXPECT_TRUE(query->sql().endsWith(QString::fromLatin1(step.orderBy)))
            << step.orderBy << " / " << query->sql().toStdString();
        EXPECT_TRUE(query->isOpen());
    }
    // Markers follow the order: the active flag and the number were marked before.
    panel->SortByColumn(2, false);
    // The plain click before this one replaced the order by S_ACT_N left from the loop, so the
    // number is the first marker and this Ctrl click makes the flag the second.
    panel->SortByColumn(0, true);
    const auto markers = panel->SortMarkers();
    ASSERT_GE(markers.size(), 2);
    EXPECT_EQ(markers[0].first, QStringLiteral("S_NUMBER"));
    EXPECT_EQ(markers[1].first, QStringLiteral("S_ACTIVE"));
    // The arrow is part of the displayed header text, which is why the caption checks below ask
    // for the title without it.
    const QString title = panel->Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(title.contains(QStringLiteral("▲"))) << title.toStdString();
    // A message names a sorted column by its title alone, without the arrow and the number.
    EXPECT_EQ(framework::ShownColumnCaption(QStringLiteral("S_NUMBER")), QStringLiteral("Номер"));
    EXPECT_EQ(framework::ShownColumnCaption(QStringLiteral("S_TOTAL")), QStringLiteral("Фінанси Сума"));
    // From here on, database error messages can take a column's title from the shown grid. The
    // source is set on the db layer rather than on this panel, so it is taken out again below and
    // does not carry over into other tests.
    db::SetColumnCaptionSource(&framework::ShownColumnCaption);
    QString message;
    td1->StartWrite();
    {
        auto q = td1->NewWriteQuery();
        q->setSql(QStringLiteral("UPDATE SCHET SET S_NUMBER=:S_NUMBER WHERE S_KEY_ID=1"));
        // 60 characters against the 50 that the expected message names, so the update has to fail.
        q->setParam(QStringLiteral("S_NUMBER"), QString(60, u'7'));
        // The exception is caught by hand because its text is what matters. If nothing is thrown,
        // message stays empty and the comparison below fails.
        try {
            q->exec();
        } catch (const VedError& e) {
            message = e.text();
        }
    }
    // Runs on both paths, so the write transaction is closed whether or not the update threw.
    td1->RollbackWrite();
    db::SetColumnCaptionSource({});
    EXPECT_EQ(message, QStringLiteral("Текст для поля «Номер» задовгий: довжина 60, а вміщується не більше 50 символів."));
}

TEST_F(DocListGridTest, SortingIsTheDatabasesAndNeedsTheShownPanel)
{
    openList();
    makePanel();
    // A hidden panel ignores the sort request: the statement's text must stay exactly as it was.
    host->hide();
    const QString before = query->sql();
    panel->ApplySort({QStringLiteral("2")}, {false});
    EXPECT_EQ(query->sql(), before);
    // A field the list does not have is the caller's error.
    EXPECT_ANY_THROW(panel->SortKeyOf(QStringLiteral("NO_SUCH_FIELD")));

    // A computed column named by its alias sorts by its sub-select, and the database
    // takes it.
    const QString sql = QueryListModel::sqlWithOrderBy(query->sql(), {QStringLiteral("S_ACT_N"),
                                                                     QStringLiteral("S.S_KEY_ID")}, {true, false});
    // The alias is replaced by its whole sub-select, while S.S_KEY_ID is written as it stands. The
    // flags run parallel to the keys, with true for DESC, so {true, false} puts DESC after the
    // first item alone.
    EXPECT_TRUE(sql.endsWith(QStringLiteral(" ORDER BY ") + TD1::ColumnSqlExpression(QStringLiteral("S_ACT_N"))
                             + QStringLiteral(" DESC, S.S_KEY_ID")));
    // The host is still hidden, yet this sort goes through: the third argument lifts the condition
    // that stopped the call above.
    panel->ApplySort({}, {}, true);   // no keys: no ORDER BY
    EXPECT_FALSE(query->sql().contains(QStringLiteral("ORDER BY")));
    // Opening the statement is the real proof that the database accepts a sub-select in ORDER BY.
    // The bound parameters have to survive this path too.
    panel->Model()->requery(sql);
    EXPECT_TRUE(query->isOpen());
    EXPECT_EQ(query->param(QStringLiteral("M_KEY_ID")).toString(), QStringLiteral("1"));

    // The ORDER BY of a sub-select is not the list's.
    const QString nested = QStringLiteral("SELECT A, (SELECT FIRST 1 B FROM T ORDER BY B) AS C FROM X ORDER BY 1 DESC");
    // The text holds two ORDER BY clauses. The one inside the parentheses belongs to column C and
    // stays; the outer one is cut off together with the space before it.
    EXPECT_EQ(QueryListModel::sqlWithoutOrderBy(nested),
              QStringLiteral("SELECT A, (SELECT FIRST 1 B FROM T ORDER BY B) AS C FROM X"));
    EXPECT_EQ(QueryListModel::orderByItems(nested), QStringList({"1 DESC"}));
    EXPECT_EQ(QueryListModel::orderByItems(QStringLiteral("SELECT * FROM X")), QStringList());

    // A text key sorts by the names' collation; the column of an item is read without it.
    EXPECT_TRUE(QueryListModel::sqlWithOrderBy(nested, {QStringLiteral("2"), QStringLiteral("1")}, {true, false},
                                               {true, false})
                    .endsWith(QStringLiteral(" ORDER BY 2 COLLATE WIN1251_UA DESC, 1")));
    // Takes an ORDER BY item back to its bare column by dropping the collation, in either letter
    // case, and the direction.
    EXPECT_EQ(QueryListModel::orderItemColumn(QStringLiteral("2 COLLATE WIN1251_UA DESC")), QStringLiteral("2"));
    EXPECT_EQ(QueryListModel::orderItemColumn(QStringLiteral("F.F_SNAME collate win1251_ua")), QStringLiteral("F.F_SNAME"));
    EXPECT_EQ(QueryListModel::orderItemColumn(QStringLiteral("S.S_KEY_ID DESC")), QStringLiteral("S.S_KEY_ID"));
    // DESC counts as a direction only as a word of its own. Here the letters are part of the name
    // and must stay.
    EXPECT_EQ(QueryListModel::orderItemColumn(QStringLiteral("S_DESCRIPTION")), QStringLiteral("S_DESCRIPTION"));
}

// --- selection -------------------------------------------------------------------------------

TEST_F(DocListGridTest, SelectedKeysAndCounts)
{
    openList();
    makePanel();
    // A freshly opened list already counts one row.
    EXPECT_EQ(panel->SelectedCount(), 1);
    // Nothing marked: the current row alone.
    panel->Grid()->selectionModel()->clearSelection();
    EXPECT_EQ(panel->SelectedCount(), 1);
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("S_KEY_ID")), QStringLiteral("1"));

    // "12" marks invoice 12 only, not 120 or 123; the cursor stands on the last marked.
    panel->SelectByKeys(QStringLiteral("S_KEY_ID"), QStringLiteral("12"));
    // Keys are compared whole. A substring search for "12" would have marked 120 to 129 as well.
    EXPECT_EQ(panel->SelectedCount(), 1);
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 12);
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("S_KEY_ID")), QStringLiteral("12"));

    // Existing marks stay; the cursor goes to the last marked row (rows run newest
    // first, so by key), whose key comes first and only once.
    panel->SelectByKeys(QStringLiteral("S_KEY_ID"), QStringLiteral("20, 15"));
    EXPECT_EQ(panel->SelectedCount(), 3);
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 20);
    // The marks stand on rows 11 (key 12), 14 (key 15) and 19 (key 20). The cursor is on 20, so 20
    // leads, and the others follow from top to bottom without repeating it.
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("S_KEY_ID")), QStringLiteral("20,12,15"));
    // An empty column name means the first field.
    EXPECT_EQ(panel->GetSelectedKeys(QString()), QStringLiteral("20,12,15"));
    // The current row elsewhere: first, then the marks in grid order; the cursor ends
    // on the last marked row.
    const int row30 = rowOfKey(30);
    // NoUpdate moves the current row without touching the marks, which gives a current row that is
    // not itself marked.
    panel->Grid()->selectionModel()->setCurrentIndex(panel->Model()->index(row30, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 30);
    // The unmarked current row is still returned, so four keys come back although SelectedCount
    // stays at 3.
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("S_KEY_ID")), QStringLiteral("30,12,15,20"));
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 20);
    EXPECT_EQ(panel->SelectedCount(), 3);
    // The previous call left the cursor on key 20, so its number leads here: 20 * 7 = 140, then 12
    // * 7 = 84 and 15 * 7 = 105.
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("S_NUMBER")), QStringLiteral("Р-140,Р-84,Р-105"));

    // No key matches: the cursor goes to the first row, the marks stay.
    panel->SelectByKeys(QStringLiteral("S_KEY_ID"), QStringLiteral("99999"));
    EXPECT_EQ(query->recNo(), 0);
    EXPECT_EQ(panel->SelectedCount(), 3);

    panel->SelectAllRows();
    // Far more rows than the first chunk holds, so marking all of them also means reading the list
    // to its end.
    EXPECT_EQ(panel->SelectedCount(), kDlgtRows);
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("S_KEY_ID")).split(u',').size(), kDlgtRows);
}

TEST_F(DocListGridTest, LocateRecordMarksTheRowAndScrollsOnce)
{
    openList();
    makePanel();
    int scrolls = 0;
    td1->SetAfterScroll(*query, [&](db::Query&) { ++scrolls; });
    // Leaves two marks behind, so the count of 1 below shows that LocateRecord replaces the marks,
    // where SelectByKeys adds to them. The counter is then reset, because this call may move the
    // cursor too.
    panel->SelectByKeys(QStringLiteral("S_KEY_ID"), QStringLiteral("5,6"));
    scrolls = 0;
    // Far down the list: read on as far as the row.
    EXPECT_TRUE(panel->LocateRecord(QStringLiteral("S_KEY_ID"), 500));
    // One handler run for the whole search, however many rows were read or passed on the way to
    // key 500.
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 500);
    EXPECT_EQ(panel->SelectedCount(), 1);
    EXPECT_EQ(panel->Grid()->currentIndex().row(), query->recNo());
    EXPECT_TRUE(panel->Grid()->selectionModel()->isRowSelected(query->recNo(), QModelIndex()));

    scrolls = 0;
    // A miss returns false and leaves the cursor and its mark on key 500, but the scroll handler
    // still runs once.
    EXPECT_FALSE(panel->LocateRecord(QStringLiteral("S_KEY_ID"), 123456));
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(query->field(QStringLiteral("S_KEY_ID")).asInteger(), 500);
    EXPECT_TRUE(panel->Grid()->selectionModel()->isRowSelected(query->recNo(), QModelIndex()));
    EXPECT_EQ(panel->SelectedCount(), 1);

    // Two key columns, values as a list.
    EXPECT_TRUE(panel->LocateRecord(QStringLiteral("S_KEY_ID;S_ACTIVE"), QVariantList{7, -1}));
    // Both columns must match in the same row. Key 9 divides by 3 and so has S_ACTIVE 0, which
    // makes the pair (9, -1) a miss, while 7 is active and is found.
    EXPECT_FALSE(panel->LocateRecord(QStringLiteral("S_KEY_ID;S_ACTIVE"), QVariantList{9, -1}));   // 9 is inactive

    // Moving in the grid runs the scroll handler and moves the dataset.
    scrolls = 0;
    // The cursor stood on key 7, row 6, so going to row 3 is a real change and must be reported
    // exactly once.
    panel->Grid()->setCurrentIndex(panel->Model()->index(3, 0));
    EXPECT_EQ(query->recNo(), 3);
    EXPECT_EQ(scrolls, 1);
}

TEST_F(DocListGridTest, DoubleClickAndEnterRunTheSelectActionWhenVisibleElseEdit)
{
    openList();
    QAction edit(QStringLiteral("Редагувати рахунок"));
    QAction select(QStringLiteral("ВИБРАТИ"));
    int edits = 0, selects = 0;
    QObject::connect(&edit, &QAction::triggered, [&] { ++edits; });
    QObject::connect(&select, &QAction::triggered, [&] { ++selects; });
    makePanel(true, nullptr, &edit, &select);
    // The signal is emitted directly, with no mouse involved. Both actions are visible and enabled
    // here, so this also settles that select takes precedence over edit.
    Q_EMIT panel->Grid()->doubleClicked(panel->Model()->index(0, 0));
    EXPECT_EQ(selects, 1);
    // Hiding the select action is what hands the double click and Enter over to edit.
    select.setVisible(false);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key press before it returns, so the counter can be checked at once.
    QApplication::sendEvent(panel->Grid(), &enter);
    EXPECT_EQ(edits, 1);
    edit.setEnabled(false);   // a disabled action does not run
    Q_EMIT panel->Grid()->doubleClicked(panel->Model()->index(0, 0));
    EXPECT_EQ(edits, 1);
}

// --- looks -----------------------------------------------------------------------------------

TEST_F(DocListGridTest, ColoursFromTheSettingsAndPerColumn)
{
    openList();
    // Stored colours are 0x00BBGGRR.
    settings.setValue(QStringLiteral("Інтерфейс: фон-колір таблиць"), QString::number(0x0000FF));
    // In this byte order 0xFF0000 has its blue byte full, which is why the text is expected as
    // QColor(0, 0, 255), and 0x0000FF above gives a red ground.
    settings.setValue(QStringLiteral("Інтерфейс: текст-колір таблиць"), QString::number(0xFF0000));
    makePanel();
    QTableView* grid = panel->Grid();
    EXPECT_EQ(grid->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(grid->palette().color(QPalette::Text), QColor(0, 0, 255));

    QueryListModel* model = panel->Model();
    // The field name is given in lower case on purpose: it still has to find S_TOTAL, grid column
    // 3.
    panel->SetColumnsColor({QStringLiteral("s_total")}, QColor(1, 2, 3));
    EXPECT_EQ(model->data(model->index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(1, 2, 3));
    // A column without a colour of its own returns no background at all, which leaves the cell to
    // the grid's palette.
    EXPECT_FALSE(model->data(model->index(0, 2), Qt::BackgroundRole).isValid());
    // Multi-line columns take the default FFF0D1 (stored BGR: light blue).
    panel->SetMultilineColumns({QStringLiteral("S_NUMBER")}, 3);
    // FFF0D1 splits into blue FF, green F0 and red D1, so as red, green, blue it reads D1, F0, FF.
    EXPECT_EQ(model->data(model->index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor(0xD1, 0xF0, 0xFF));
    EXPECT_TRUE(grid->wordWrap());
    // The 3 passed above is a number of text lines, and the row must be at least that many line
    // heights tall.
    EXPECT_GE(grid->verticalHeader()->defaultSectionSize(), 3 * grid->fontMetrics().lineSpacing());

    // A system colour (negative) comes from the palette.
    EXPECT_EQ(TDocListGridForm::ColorFromSetting(-16777211), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(TDocListGridForm::ColorFromSetting(16773329), QColor(0xD1, 0xF0, 0xFF));
    // Stored colours read blue-green-red: the sub-menu ground and the goods card's colours.
    EXPECT_EQ(TDocListGridForm::ColorFromSetting(16775154), QColor(QStringLiteral("#F2F7FF")));
    // 15780518 is 0xF0CAA6, that is blue F0, green CA and red A6, hence #A6CAF0.
    EXPECT_EQ(TDocListGridForm::ColorFromSetting(15780518), QColor(QStringLiteral("#A6CAF0")));
    EXPECT_EQ(TDocListGridForm::ColorFromSetting(8421504), QColor(QStringLiteral("#808080")));
}

TEST_F(DocListGridTest, StandardGridTakesNoColumnColoursAndNoSettingsMeansExtended)
{
    openList();
    settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), QStringLiteral("0"));
    makePanel();
    // The call is accepted but has no effect in the standard grid: the cell still reports no
    // background.
    panel->SetColumnsColor({QStringLiteral("S_TOTAL")}, Qt::red);
    EXPECT_FALSE(panel->Model()->data(panel->Model()->index(0, 3), Qt::BackgroundRole).isValid());

    auto* other = new TDocListGridForm(host.get());
    // A second panel on the same host and query, with nothing optional given. The null settings
    // decide the grid kind here, as the "0" stored above is out of this panel's reach.
    other->SetupListGrid(host.get(), {}, {}, {}, nullptr, query.get(), nullptr, nullptr, QStringLiteral("SCHET"),
                         QStringLiteral("S_KEY_ID"), QString(), false, QString(), false, nullptr);
    EXPECT_EQ(other->Kind(), TDocListGridForm::ExtendedGrid);
    // No field names: every field of the query.
    EXPECT_EQ(other->Model()->columnCount(), query->fieldCount());
    TOpenArray names;
    // The caller asks for the names alone; the outputs it does not need are passed as null.
    other->GetVisibleColumns(&names, nullptr, nullptr);
    EXPECT_EQ(names.first(), QStringLiteral("S_KEY_ID"));
    // The key is the host's object name, SchetGB, followed by the table name and "_field"; the
    // search history adds "_search". Renaming either the host or the table would change both keys.
    EXPECT_EQ(other->LayoutFieldKey(), QStringLiteral("SchetGBSCHET_field"));
    EXPECT_EQ(other->SearchHistoryKey(), QStringLiteral("SchetGBSCHET_field_search"));
}

TEST_F(DocListGridTest, ToolbarMirrorsThePopupMenu)
{
    openList();
    // The toolbar is switched on with -1 and off with 0, and like the grid kind this has to be set
    // before the panel is built.
    settings.setValue(QStringLiteral("Інтерфейс: показувати toolbar"), QStringLiteral("-1"));
    QMenu menu;
    menu.addSeparator();                                                   // hidden: first
    QAction* longItem = menu.addAction(QStringLiteral("Друкувати рахунок-акт"));   // 21 characters
    longItem->setToolTip(QStringLiteral("Новий"));
    menu.addSeparator();                                                   // third: shown
    int ran = 0;
    QObject::connect(menu.addAction(QStringLiteral("Стерти")), &QAction::triggered, [&] { ++ran; });
    makePanel(true, &menu);
    QToolBar* bar = panel->ToolBar();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> tools = bar->actions();
    // One tool for each menu entry, separators included, so an index in the toolbar is the same
    // index in the menu. The rest of the test relies on that.
    ASSERT_EQ(tools.size(), 4);
    // The leading separator has nothing before it to divide, so its tool is there but hidden. The
    // one between the two items, tools[2], is visible.
    EXPECT_FALSE(tools[0]->isVisible());
    // A long caption shows whole, on its button too.
    EXPECT_EQ(tools[1]->text(), QStringLiteral("Друкувати рахунок-акт"));
    auto* longButton = qobject_cast<QToolButton*>(bar->widgetForAction(tools[1]));
    ASSERT_NE(longButton, nullptr);
    EXPECT_EQ(longButton->text(), QStringLiteral("Друкувати рахунок-акт"));
    EXPECT_EQ(tools[1]->toolTip(), QStringLiteral("Новий"));
    // A disabled action's reason reaches its button as it changes.
    longItem->setEnabled(false);
    longItem->setToolTip(QStringLiteral("Виберіть рахунок у списку"));
    EXPECT_FALSE(tools[1]->isEnabled());
    EXPECT_EQ(tools[1]->toolTip(), QStringLiteral("Виберіть рахунок у списку"));
    QAction* shortItem = menu.actions().at(3);
    // The tip is changed after the toolbar was built, so the tool has to follow its menu item and
    // not keep a copy taken at setup.
    shortItem->setToolTip(QStringLiteral("Немає чого стерти"));
    EXPECT_EQ(tools[3]->toolTip(), QStringLiteral("Немає чого стерти"));
    longItem->setEnabled(true);
    longItem->setToolTip(QStringLiteral("Новий"));
    EXPECT_EQ(tools[1]->toolTip(), QStringLiteral("Новий"));
    EXPECT_TRUE(tools[2]->isVisible());
    // Triggering the tool has to run the handler connected to the menu item, exactly once.
    tools[3]->trigger();
    EXPECT_EQ(ran, 1);
    // Collapsed at start; the strip opens and closes it.
    EXPECT_FALSE(panel->ToolBarOpen());
    // The strip's button is found by its object name. Its text shows what a click will do: ">"
    // while the bar is closed and "<" while it is open.
    auto* strip = panel->findChild<QToolButton*>(QStringLiteral("ToolStripButton"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), QStringLiteral(">"));
    strip->click();
    EXPECT_TRUE(panel->ToolBarOpen());
    EXPECT_EQ(strip->text(), QStringLiteral("<"));
    EXPECT_EQ(strip->toolTip(), QStringLiteral("Закрити \"Панель управління\""));

    // Without the setting there is no toolbar at all.
    settings.setValue(QStringLiteral("Інтерфейс: показувати toolbar"), QStringLiteral("0"));
    auto* plain = new TDocListGridForm(host.get());
    plain->SetupListGrid(host.get(), {"S_NUMBER"}, {"Номер"}, {60}, &menu, query.get(), nullptr, nullptr,
                         QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID"), QString(), false, QString(), false,
                         &settings);
    // The same menu is passed again, so the missing toolbar comes from the setting alone. The
    // CoolBar widget around it still exists but stays hidden.
    EXPECT_EQ(plain->ToolBar(), nullptr);
    EXPECT_FALSE(plain->findChild<QWidget*>(QStringLiteral("CoolBar"))->isVisible());
}

TEST_F(DocListGridTest, TheStripsCaptionIsDrawnWholeInsideTheStrip)
{
    openList();
    settings.setValue(QStringLiteral("Інтерфейс: показувати toolbar"), QStringLiteral("-1"));
    QMenu menu;
    menu.addAction(QStringLiteral("Стерти"));
    makePanel(true, &menu);
    host->resize(600, 400);
    host->show();
    auto* strip = panel->findChild<QFrame*>(QStringLiteral("ToolStrip"));
    ASSERT_NE(strip, nullptr);
    // The pixel scan below reads rows 90 to 219, so the strip has to be taller than that.
    ASSERT_GT(strip->height(), 220);
    // "панель управління" is written down the strip: across it the caption takes the
    // whole height of its letters, not only what hangs below the line.
    const QImage image = strip->grab().toImage();
    // The ground colour is taken from the middle of the strip, 3 pixels above its bottom edge, a
    // spot expected to be clear of the caption.
    const QColor background = image.pixelColor(image.width() / 2, image.height() - 3);
    // Start values for an empty range: if no pixel differs from the ground, right stays below left
    // and the assertion after the loop reports it.
    int left = image.width(), right = -1;
    for (int y = 90; y < 220; ++y)
        for (int x = 1; x < image.width() - 1; ++x) {
            // Any pixel that is not the ground counts as ink and widens the range. The outermost
            // column on each side is left out of the scan, so a line drawn there is not taken for
            // a letter.
            if (image.pixelColor(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setBold(true);
    ASSERT_GE(right, left);
    // The caption is turned, so the height of its letters runs along x. A caption cut at the base
    // line would cover much less than the ascent. One pixel is allowed for rounding.
    EXPECT_GE(right - left + 1, QFontMetrics(font).ascent() - 1);
    EXPECT_LT(right, image.width() - 1);
}

// --- export ----------------------------------------------------------------------------------

TEST_F(DocListGridTest, ExportWritesTheListAsShown)
{
    td1->RunWrite([&] {
        // The text holds all that the export has to deal with at once: a leading "=", the
        // separator and quotes. Invoice 1 is the newest, so it comes out as the first data line.
        // The update goes before openList so that the list reads it.
        td1->Database().executeImmediate(td1->WriteTransaction(),
                                         QStringLiteral("UPDATE SCHET SET S_NUMBER='=1+2;\"x\"' WHERE S_KEY_ID=1"));
    });
    openList();
    makePanel();
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("Рахунки.csv"));
    panel->ExportToCsv(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file must open with the UTF-8 byte order mark. Its three bytes are cut off below, as
    // they would otherwise stick to the first title.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kDlgtRows + 1);   // every row, not just the first screen
    // The "|" of a grouped title becomes a space, as each column gets one title line in the file.
    EXPECT_EQ(lines[0], QStringLiteral("А;Дата;Номер;Фінанси Сума;Підлеглі - кількість (#) Акт.;Змінено"));
    // A plain split is enough for the date, which comes before the number. The fields after it
    // would be shifted, because this number contains a ";" itself.
    const QStringList first = lines[1].split(u';');
    EXPECT_EQ(first[1], QStringLiteral("30.12.2024"));
    // A text a spreadsheet would run as a formula stays text; ";" and quotes are quoted.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"'=1+2;\"\"x\"\"\""))) << lines[1].toStdString();
    // Numbers without thousands groups.
    const QString last = lines.last();
    // The last line is invoice 640: 640 * 1000.25 = 160 above 640000, written with two decimals.
    // The expected text uses the locale's own decimal sign and has its group separators removed,
    // so the check holds under any locale.
    EXPECT_TRUE(last.contains(QLocale().toString(640.0 * 1000.25, 'f', 2).remove(QLocale().groupSeparator())))
        << last.toStdString();

    // A folder that does not exist: an error, not a silent success.
    EXPECT_THROW(panel->ExportToCsv(dir.filePath(QStringLiteral("no/such/folder/x.csv"))), VedError);
}

TEST_F(DocListGridTest, ExportEntryHandsThePanelToTheExportDialog)
{
    openList();
    makePanel();
    TD1::ExportRequest seen;
    TD1::SetExportDialog([&](const TD1::ExportRequest& r) {
        seen = r;
        return 1;
    });
    panel->ExportList();
    TD1::SetExportDialog({});
    // The request carries the panel itself, along with its table name and the very settings object
    // it was set up with.
    EXPECT_EQ(seen.listPanel, panel);
    EXPECT_EQ(seen.tableName, QStringLiteral("SCHET"));
    EXPECT_EQ(seen.settings, &settings);
}

TEST(QueryListModelFormat, NumbersAsTheSharedFormatterShowsThem)
{
    // The model reads a column's format once; what it shows must not differ from the
    // formatter every other window uses.
    const char* formats[] = {"#,##0.00###", "#,##0.00", "#0.00###", "#;#;\"\"", "\"\";\"+\";\"\"",
                             "\"+\";\"\";\"\"", "0.000", "#,##0", "'$'#,##0.00' грн';(#,##0.00);'нуль'", "#",
                             "00000", ".##"};
    // Chosen for the places where two formatters tend to part: both zeros, ties and near-ties in
    // rounding (0.125, 1.005, 2.675), carries into a new digit (999.995), and very large and very
    // small numbers.
    const double values[] = {0, -0.0, 1, -1, 0.5, -0.5, 0.125, 1.005, 2.675, 0.004999, 0.005, 12.5, 999.995,
                             1000, -1234.5678, 1234567.891, 99999999.995, 1e15, 1.5e-7, 640160.0, 3.14159265358979,
                             -0.0049, 123456789012.34};
    for (const char* f : formats)
        for (double v : values) {
            const QString format = QString::fromUtf8(f);
            // The expected side is the shared formatter and not a fixed text, so the test pins
            // down that the two agree, not what either of them writes.
            EXPECT_EQ(QueryListModel::formatNumber(format, v), core::FormatFloat(format, v)) << f << " " << v;
        }
    // A sweep of long fractions from about -9133 to 9133, which exercises rounding to the format's
    // five decimals on both sides of zero.
    for (int i = -20000; i < 20000; i += 7) {
        const double v = i * 1.37 / 3;
        EXPECT_EQ(QueryListModel::formatNumber(QStringLiteral("#,##0.00###"), v),
                  core::FormatFloat(QStringLiteral("#,##0.00###"), v)) << v;
    }
}

// --- computed list-column expressions -----------------------------------------------------------

TEST(ColumnSqlExpression, DictionaryCases)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // The expressions are compared character by character, so double spaces, a trailing space and
    // the letter case all count.
    const Case cases[] = {
        {"PROEKT_DOG_N", "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='PROEKT' AND "
                         "TS.TS_MASTER_ID= PK.PK_KEY_ID AND TS.TS_SLAVE_TABLE='DOG' AND EXISTS (SELECT D2.D_KEY_ID "
                         "FROM DOG D2 WHERE D2.D_IS_DELETED=0 AND D2.D_KEY_ID=TS.TS_SLAVE_ID))) "},
        {"PROEKT_OFFER_N", "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='PROEKT' AND "
                           "TS.TS_MASTER_ID= PK.PK_KEY_ID AND TS.TS_SLAVE_TABLE='OFFER' AND EXISTS (SELECT "
                           "OF2.OF_KEY_ID FROM OFFER OF2 WHERE OF2.OF_ACTIVE=-1 AND  OF2.OF_IS_DELETED=0 AND  "
                           "OF2.OF_KEY_ID=TS.TS_SLAVE_ID))) "},
        {"SIN_DOV_N", "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='SCHETIN' AND "
                      "TS.TS_MASTER_ID= S.SIN_KEY_ID AND TS.TS_SLAVE_TABLE='DOV' AND EXISTS (SELECT PIN2.DV_KEY_ID "
                      "FROM DOV PIN2 WHERE PIN2.DV_IS_DELETED=0 AND PIN2.DV_KEY_ID=TS.TS_SLAVE_ID))) "},
        {"SIN_PDRAFT_N", "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_SLAVE_TABLE='SCHETIN' AND "
                         "TS.TS_SLAVE_ID= S.SIN_KEY_ID AND TS.TS_MASTER_TABLE='PDRAFT' AND EXISTS (SELECT "
                         "P2.P_KEY_ID FROM PDRAFT P2 WHERE P2.P_IS_DELETED=0 AND P2.P_KEY_ID=TS.TS_MASTER_ID))) "},
        {"OP_PDRAFT_N", "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_SLAVE_TABLE='OPLATA' AND "
                        "TS.TS_SLAVE_ID= OP.OP_KEY_ID AND TS.TS_MASTER_TABLE='PDRAFT' AND EXISTS (SELECT "
                        "P2.P_KEY_ID FROM PDRAFT P2 WHERE P2.P_IS_DELETED=0 AND P2.P_KEY_ID=TS.TS_MASTER_ID))) "},
        {"S_ACT_N", "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', S.S_KEY_ID, 'ACT'))"},
        {"D_VYPISKA_N", "(SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('DOG', D.D_KEY_ID, 'VYPISKA'))"},
        {"S_SVC_ALARM_N", "(SELECT COUNT(SVCA.SVCA_KEY_ID) FROM SVC_ALARM SVCA  WHERE "
                          "SVCA.SVCA_MASTER_TABLE='SCHET' and  SVCA.SVCA_MASTER_ID=S.S_KEY_ID)"},
        {"FR_STATETP_SNAME", "TP12.TP_SNAME"},
        {"PK_PRIORITYTP_SNAME", "TP3.TP_SNAME"},
        {"CI_STATETP_SNAME", "TP4.TP_SNAME"},
        {"CADTEMPLATEKINDNAME", " case CT_KIND when 1 then 'Стенд' else 'Острів' end "},
        {"VarValPeriodCountF", " (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=PD_KEY_ID and "
                               "VV_MASTER_TABLE='PERIOD')"},
        {"TP_PROEKT_TYPE_N", "(SELECT COUNT(PK.PK_KEY_ID) FROM PROEKT PK  WHERE ((PK.PK_TYPE=TP.TP_KEY_ID) or "
                             "(TP.TP_VALUE_INTEGER=-1))  AND (PK.PK_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE "
                             "M_PERIOD_ID=:M_PERIOD_ID))  AND (PK.PK_DDATE>=:PK_DDATE)  AND (PK.PK_IS_DELETED=0)  "
                             "AND (PK.PK_IS_TEMPLATE=0)) "},
        {"PROEKT_DOG_TOTAL", "(SELECT coalesce(SUM(z.Z_TOTAL),0)  FROM TBL_SLAVE TS  left join DOG d on "
                             "d.D_KEY_ID=ts.TS_SLAVE_ID and d.D_IS_DELETED=0 and d.D_ACTIVE=-1 and d.D_IS_TEMPLATE=0 "
                             "left join DOC_TOVAR dt on dt.TT_DOC_ID=d.D_KEY_ID and dt.TT_DOC_TABLE='DOG' left join "
                             "ZAKAZ z on z.Z_MASTER_ID=dt.TT_KEY_ID and z.Z_MASTER_TABLE='DOC_TOVAR' WHERE "
                             "(TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID= PK.PK_KEY_ID AND "
                             "TS.TS_SLAVE_TABLE='DOG')) "},
        // Anything else comes back as it is, letter case counting.
        {"proekt_dog_n", "proekt_dog_n"},
        {"S_NUMBER", "S_NUMBER"},
        {"", ""},
        {"3", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TD1::ColumnSqlExpression(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;

    const QStringList aliases = TD1::ComputedColumnAliases();
    // Adding or removing a computed column means changing this count. The set below it has the
    // same size only if no alias is listed twice.
    EXPECT_EQ(aliases.size(), 88);
    EXPECT_EQ(QSet<QString>(aliases.begin(), aliases.end()).size(), 88);
    // An unknown name comes back unchanged, so an alias that equals its own expression would be
    // one that is listed but has no expression.
    for (const QString& alias : aliases) EXPECT_NE(TD1::ColumnSqlExpression(alias), alias) << alias.toStdString();
}

namespace {

// The FROM clause under which an expression's aliases exist, by the row alias it uses.
QString dlgtContextOf(const QString& alias, const QString& expression)
{
    // The marker is looked for at the start of the alias or anywhere in the expression, letter
    // case counting. The from text is what the checking statement selects from.
    struct Context {
        const char* marker;
        const char* from;
    };
    // The first match wins, so the order of the entries matters. TP_PROEKT_TYPE_N contains both
    // "TP." and "PK."; "TP." stands higher and gives TYPES TP, which is right because PK is
    // declared inside the sub-select. The joins on 1=0 match no rows and are there to make the
    // aliases known.
    const Context contexts[] = {
        {"SVCAQ_", "SVC_ALARM SVCA LEFT JOIN DOG D ON 1=0 LEFT JOIN SCHET S ON 1=0 LEFT JOIN OFFER O ON 1=0"},
        {"CT_FONTSTYLE", "CAD_TEMPLATE CT LEFT JOIN CAD_FONT CFM ON 1=0 LEFT JOIN CAD_FONT CFA ON 1=0"},
        {"CADTEMPLATE", "CAD_TEMPLATE"},
        {"VarValMyFirm", "MY_FIRM"},
        {"VarValPeriod", "PERIOD"},
        {"OP_OPLATA", "OPLATA"},
        {"FORMA_MAIN", "FORMA"},
        {"TP.", "TYPES TP"},
        {"G.G_KEY_ID", "GRP G"},
        {"PK.", "PROEKT PK"},
        {"S.SIN_", "SCHETIN S"},
        {"AV.", "AVANS AV"},
        {"OP.", "OPLATA OP"},
        {"P.P_", "PDRAFT P"},
        {"D.D_", "DOG D"},
        {"S.S_", "SCHET S"},
        {"US.", "USERS US"},
        {"T.TV_", "TOVAR T"},
        {"TC.TC_", "TOVAR_CAT TC"},
        {"FR.FR_", "FORMA FR"},
    };
    for (const Context& c : contexts) {
        const QString marker = QString::fromLatin1(c.marker);
        if (alias.startsWith(marker) || expression.contains(marker)) return QString::fromLatin1(c.from);
    }
    // The joined type names carry numbered aliases, and the alias is taken from the expression
    // itself: TP12.TP_SNAME gives "TYPES TP12".
    if (expression.endsWith(QLatin1String(".TP_SNAME")))
        return QStringLiteral("TYPES ") + expression.section(u'.', 0, 0);
    // An empty result means no entry fits. The caller asserts on it, so a new computed column of a
    // new list needs an entry above.
    return {};
}

} // namespace

TEST_F(DocListGridTest, EveryComputedExpressionIsValidSqlOfItsList)
{
    // Each expression, under the tables its list statement joins, is taken by the
    // database: a sort or search on the column never fails on the expression itself.
    db::Query q(td1->Database(), td1->ReadTransaction());
    for (const QString& alias : TD1::ComputedColumnAliases()) {
        const QString expression = TD1::ColumnSqlExpression(alias);
        const QString from = dlgtContextOf(alias, expression);
        ASSERT_FALSE(from.isEmpty()) << alias.toStdString();
        // The expression stands twice, as the selected column and in ORDER BY, because the second
        // place is where sorting writes it.
        q.setSql(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS X FROM ") + from
                 + QStringLiteral(" ORDER BY ") + expression);
        // Preparing is enough: the database checks names and syntax without running the statement,
        // so parameters inside an expression, such as :PK_DDATE, need no values.
        EXPECT_NO_THROW(q.prepare()) << alias.toStdString() << ": " << q.sql().toStdString();
    }
}

// --- widths ------------------------------------------------------------------------------------

TEST_F(DocListGridTest, ShortTextsShowWholeAndLongNotesKeepTheirWidth)
{
    // Who changed a record is a short name that the list's width of 70 would cut; a note is
    // a long text that keeps the width the list gives it.
    const QString longNote = QString(u'Д').repeated(120);
    td1->RunWrite([&] {
        db::Query w(td1->Database(), td1->WriteTransaction());
        // Only even keys get the texts, so filled and empty cells alternate in the rows that the
        // widths are worked out from.
        w.setSql(QStringLiteral("UPDATE SCHET SET S_USERNAME = :U, S_DOGOVOR = :N WHERE MOD(S_KEY_ID, 2) = 0"));
        w.setParam(QStringLiteral("U"), QStringLiteral("Адміністратор"));
        w.setParam(QStringLiteral("N"), longNote);
        w.exec();
    });
    // A statement of its own, but with the two parameters openList binds. Sorted by key, it brings
    // a filled row second, well inside the first chunk.
    openList(QStringLiteral("SELECT S.S_KEY_ID, S.S_ACTIVE, S.S_USERNAME, S.S_DOGOVOR FROM SCHET S "
                            "WHERE S.S_MF_ID=:M_KEY_ID AND S.S_DDATE>=:S_DDATE ORDER BY S.S_KEY_ID"));
    auto* grid = new TDocListGridForm(host.get());
    grid->SetupListGrid(host.get(), {"S_ACTIVE", "S_USERNAME", "S_DOGOVOR"}, {"А", "Змінив", "Договір"}, {10, 70, 200},
                        nullptr, query.get(), nullptr, nullptr, QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID"),
                        QStringLiteral("S_ACTIVE"), false, QStringLiteral("Рахунки"), false, &settings);
    host->show();
    QApplication::processEvents();
    QTableView* view = grid->Grid();
    QHeaderView* header = view->horizontalHeader();
    // The style's margin plus one pixel on both sides is the space a cell takes away from its
    // text.
    const int cellRoom = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // The list asks for 70, and the column must be wider if the name needs it. The notes column,
    // in contrast, has to stay at exactly the 200 it was given.
    EXPECT_LE(view->fontMetrics().horizontalAdvance(QStringLiteral("Адміністратор")) + cellRoom, header->sectionSize(1));
    EXPECT_EQ(header->sectionSize(2), 200);
    delete grid;
}

TEST_F(DocListGridTest, ColumnsShowTheirTitlesDatesAndAmountsWhole)
{
    for (const QString& kind : {QStringLiteral("0"), QStringLiteral("1")}) {
        SCOPED_TRACE(kind.toStdString());
        // Each grid opens on the list's own order, not on the sort the grid before it left.
        openList();
        settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), kind);
        // The widths a list gives in pixels of a smaller font than the one shown.
        auto* grid = new TDocListGridForm(host.get());
        grid->SetupListGrid(host.get(), {"S_ACTIVE", "S_DDATE", "S_NUMBER", "S_TOTAL", "S_CHNG_DDATE"},
                            {"А", "Дата", "Номер", "Всього -", "Змінено"}, {10, 30, 60, 45, 60}, nullptr, query.get(),
                            nullptr, nullptr, QStringLiteral("SCHET"), QStringLiteral("S_KEY_ID"),
                            QStringLiteral("S_ACTIVE"), false, QStringLiteral("Рахунки"), false, &settings);
        host->show();
        QApplication::processEvents();
        QTableView* view = grid->Grid();
        QHeaderView* header = view->horizontalHeader();
        QueryListModel* model = grid->Model();
        // What a cell and a title leave for their text, as the style draws them.
        const int cellRoom = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        // Titles have a margin of their own, different from that of the cells, so the two are
        // measured separately.
        const int titleRoom = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < model->columnCount(); ++c) {
            QFont font = header->font();
            // Bold text is wider, and the title of the sorted column is bold, so each title is
            // measured in the weight it is shown in.
            font.setBold(model->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
            // A title may run over several lines, and each of them has to fit by itself.
            for (const QString& line : model->headerData(c, Qt::Horizontal).toString().split(u'\n'))
                EXPECT_LE(QFontMetrics(font).horizontalAdvance(line) + titleRoom, header->sectionSize(c))
                    << line.toStdString();
            // Covers the rows the model holds at this point, not the whole list.
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString text = model->displayText(row, c);
                EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + cellRoom, header->sectionSize(c))
                    << text.toStdString();
            }
        }
        // A column sorted by shows its title with the sort's mark.
        grid->SortByColumn(3, false);
        // Lets the panel finish any resizing that the sort mark calls for before the title is
        // measured.
        QApplication::processEvents();
        QFont sorted = header->font();
        sorted.setBold(model->headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        EXPECT_LE(QFontMetrics(sorted).horizontalAdvance(model->headerData(3, Qt::Horizontal).toString()) + titleRoom,
                  header->sectionSize(3));
        // Every date of the year fits, not only those of the rows shown.
        EXPECT_LE(view->fontMetrics().horizontalAdvance(QStringLiteral("12.12.2026")) + cellRoom, header->sectionSize(1));
        // The list is now sorted by total, ascending. Invoice 1 has the smallest total, 1000.25,
        // so it still stands first with the same date.
        EXPECT_EQ(model->displayText(0, 1), QStringLiteral("30.12.2024"));
        // Removed before the next round re-opens the query, so that each grid kind is measured
        // with a single panel on the host.
        delete grid;
    }
}
