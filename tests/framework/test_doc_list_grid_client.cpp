// The list panel over an edit session's in-memory dataset: a counterparty's contacts
// read from a real database. The grid follows rows added, edited and deleted and the
// dataset's cursor, and moves it in turn (so bound controls edit the row shown); title
// clicks sort through the index "SortInd"; selection, locating and the quick search
// work on the dataset.
#include "core/controls/DBControls.h"
#include "core/settings/DBMemIniFile.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/ColumnLayout.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "framework/lists/QueryListModel.h"
#include "framework/lists/QuickSearch.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

const char* const kCgFirmSql = "SELECT * FROM FIRM WHERE F_KEY_ID=:F_KEY_ID";
const char* const kCgContactsSql =
    "SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_MAIN_CONTACT, FC_CONTACT, FC_KEY_ID";

struct CgContact {
    int key;
    const char* name;
    const char* tel;   // null: none
    int main;
    const char* notes;   // null: none
};

// Read in the order of the query: the main contact first, then by name.
const CgContact kCgContacts[] = {
    {7, "Петров Сергій", "067 000", -1, "Петро дзвонив"},
    {123, "Андрієнко Олег", "050 123", 0, nullptr},
    {30, "Бондар Марія", "044 222", 0, nullptr},
    {12, "Петренко Іван", "044 111", 0, "Зустріч у понеділок"},
    {41, "Ющенко Анна", nullptr, 0, nullptr},
};

void cgType(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

class ClientListPanelTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'Клієнт')"), {}, {}, false);
            for (const CgContact& c : kCgContacts)
                td1->ExecSqlParams(
                    QStringLiteral("INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_CONTACT, FC_TEL, FC_MAIN_CONTACT, "
                                   "FC_NOTES) VALUES (:K, 1, :N, :T, :M, :R)"),
                    {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("M"),
                     QStringLiteral("R")},
                    {c.key, QString::fromUtf8(c.name), c.tel ? QVariant(QString::fromUtf8(c.tel)) : QVariant(),
                     c.main, c.notes ? QVariant(QString::fromUtf8(c.notes)) : QVariant()},
                    false);
        });
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("ContactGB"));
        host->resize(900, 400);
        session = std::make_unique<TClientDS>(nullptr);
        session->OpenTables(td1->Database(), td1->ReadTransaction(),
                            TClientDS::MakeSqlList(QString::fromUtf8(kCgFirmSql), QString::fromUtf8(kCgContactsSql)),
                            TClientDS::MakeRows2({QStringLiteral("F_KEY_ID")}, {}),
                            TClientDS::MakeRows2({QStringLiteral("1")}, {}));
        contacts = session->ClientDataSet(1);
        ASSERT_NE(contacts, nullptr);
        ASSERT_EQ(contacts->recordCount(), 5);
    }
    void TearDown() override
    {
        host.reset();
        session.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }

    TDocListGridForm* makePanel(int gridKind, bool multi = true)
    {
        settings.setValue(QStringLiteral("Інтерфейс: тип таблиць"), QString::number(gridKind));
        panel = new TDocListGridForm(host.get());
        panel->SetupListGrid(host.get(), {"FC_CONTACT", "FC_TEL", "FC_MAIN_CONTACT", "FC_NOTES"},
                             {"Контакт", "Телефон", "Основний", "Примітки"}, {160, 100, 20, 200}, nullptr, contacts,
                             nullptr, nullptr, QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_KEY_ID"), QString(),
                             multi, QStringLiteral("Контакти"), true, &settings);
        host->show();
        QApplication::processEvents();
        return panel;
    }

    // The contacts' keys in the order the dataset holds them now.
    QList<int> keyOrder() const
    {
        QList<int> keys;
        const int f = contacts->fieldIndex(QStringLiteral("FC_KEY_ID"));
        for (int r = 0; r < contacts->recordCount(); ++r) keys << contacts->value(r, f).toInt();
        return keys;
    }
    int rowOfKey(int key) const { return int(keyOrder().indexOf(key)); }
    int currentKey() const { return contacts->asInteger(QStringLiteral("FC_KEY_ID")); }
    int gridRow() const { return panel->Grid()->selectionModel()->currentIndex().row(); }
    void clickRow(int row)
    {
        panel->Grid()->selectionModel()->setCurrentIndex(panel->Model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
    }
    QList<int> markedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& i : panel->Grid()->selectionModel()->selectedRows()) rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    core::SettingsList settings;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TClientDS> session;
    data::MemDataSet* contacts = nullptr;
    TDocListGridForm* panel = nullptr;
};

} // namespace

// --- rows and the cursor ----------------------------------------------------------------------

TEST_F(ClientListPanelTest, ShowsTheRowsUnderTheSessionsFormatsAndFollowsRowsAddedEditedAndDeleted)
{
    makePanel(TDocListGridForm::ExtendedGrid);
    QueryListModel* model = panel->Model();
    EXPECT_EQ(panel->GetClientDataSet(), contacts);
    EXPECT_EQ(panel->GetDataSet(), nullptr);
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_FALSE(model->canFetchMore(QModelIndex()));
    EXPECT_EQ(model->displayText(0, 0), QStringLiteral("Петров Сергій"));
    // The session's flag format: a set flag reads "+", a clear one nothing.
    EXPECT_EQ(model->displayText(0, 2), QStringLiteral("+"));
    EXPECT_EQ(model->displayText(1, 2), QString());
    EXPECT_EQ(model->displayText(4, 1), QString());
    EXPECT_EQ(model->displayText(3, 3), QStringLiteral("Зустріч у понеділок"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Телефон"));

    // What a bound control types shows in the grid before it is posted.
    contacts->setRecNo(2);
    contacts->edit();
    contacts->setValue(QStringLiteral("FC_TEL"), QStringLiteral("044 999"));
    EXPECT_EQ(model->displayText(2, 1), QStringLiteral("044 999"));
    contacts->cancel();
    EXPECT_EQ(model->displayText(2, 1), QStringLiteral("044 222"));

    // A new row is shown and current; dropping it takes it away again.
    contacts->append();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(gridRow(), 5);
    contacts->setValue(QStringLiteral("FC_CONTACT"), QStringLiteral("Новий"));
    EXPECT_EQ(model->displayText(5, 0), QStringLiteral("Новий"));
    contacts->cancel();
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(gridRow(), contacts->recNo());

    // A deleted row leaves the grid; the current row is the dataset's.
    contacts->setRecNo(1);
    contacts->remove();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->displayText(1, 0), QStringLiteral("Бондар Марія"));
    EXPECT_EQ(gridRow(), contacts->recNo());

    // Emptied and re-read by the session: the grid shows what is there now.
    session->ReopenTables(TClientDS::MakeRows2({QStringLiteral("F_KEY_ID")}, {}),
                            TClientDS::MakeRows2({QStringLiteral("1")}, {}));
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(gridRow(), contacts->recNo());
}

TEST_F(ClientListPanelTest, GridAndDatasetCursorFollowEachOtherAndBoundControlsEditTheRowShown)
{
    makePanel(TDocListGridForm::StandardGrid, false);
    TDBEdit tel;
    tel.SetDataField(QStringLiteral("FC_TEL"));
    tel.SetDataSource(contacts);
    int scrolls = 0, panelMoves = 0;
    // The counters end with this test; the dataset and panel live on into TearDown.
    QObject counting;
    QObject::connect(contacts, &data::MemDataSet::afterScroll, &counting, [&] { ++scrolls; });
    QObject::connect(panel, &TDocListGridForm::currentRowChanged, &counting, [&] { ++panelMoves; });

    // The grid moves the dataset, once.
    clickRow(2);
    EXPECT_EQ(contacts->recNo(), 2);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(panelMoves, 1);
    EXPECT_EQ(tel.text(), QStringLiteral("044 222"));

    // The dataset moves the grid.
    contacts->setRecNo(4);
    EXPECT_EQ(gridRow(), 4);
    EXPECT_EQ(panelMoves, 2);
    contacts->first();
    EXPECT_EQ(gridRow(), 0);

    // Typed into the bound control, then another row clicked: the typed row is written
    // and the clicked row becomes current.
    clickRow(3);
    cgType(&tel, QStringLiteral("9"));
    clickRow(1);
    EXPECT_EQ(contacts->state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(contacts->recNo(), 1);
    EXPECT_EQ(contacts->value(3, contacts->fieldIndex(QStringLiteral("FC_TEL"))).toString(), QStringLiteral("044 1119"));
    EXPECT_EQ(panel->Model()->displayText(3, 1), QStringLiteral("044 1119"));
    EXPECT_EQ(tel.text(), QStringLiteral("050 123"));
    EXPECT_TRUE(session->HasChanges());

    // An untouched new row before the clicked one is dropped: the clicked row is still
    // the one that becomes current.
    contacts->setRecNo(1);
    contacts->insert();
    ASSERT_EQ(panel->Model()->rowCount(), 6);
    clickRow(4);   // key 12, at 3 once the new row goes
    EXPECT_EQ(panel->Model()->rowCount(), 5);
    EXPECT_EQ(currentKey(), 12);
    EXPECT_EQ(gridRow(), contacts->recNo());
}

TEST_F(ClientListPanelTest, ARowThatCannotBeWrittenKeepsTheCursorAndSaysWhy)
{
    // The shared module names the field as the grid titles it.
    TD2 d2;
    makePanel(TDocListGridForm::StandardGrid, false);
    contacts->fieldDef(QStringLiteral("FC_CONTACT")).required = true;
    clickRow(2);
    contacts->edit();
    contacts->setValue(QStringLiteral("FC_CONTACT"), QVariant());
    messages->clear();
    clickRow(4);
    QApplication::processEvents();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_EQ(messages->texts().front(), QStringLiteral("Поле «Контакт» повинно мати значення"));
    // Nothing typed is lost: the row is still being edited and the grid is back on it.
    EXPECT_EQ(contacts->state(), data::MemDataSet::State::Edit);
    EXPECT_EQ(contacts->recNo(), 2);
    EXPECT_EQ(gridRow(), 2);
}

TEST_F(ClientListPanelTest, ADatasetTheSessionDropsLeavesAnEmptyList)
{
    makePanel(TDocListGridForm::ExtendedGrid);
    // Opening the tables anew replaces every dataset of the session.
    session->OpenTables(td1->Database(), td1->ReadTransaction(),
                        TClientDS::MakeSqlList(QString::fromUtf8(kCgFirmSql), QString::fromUtf8(kCgContactsSql)),
                        TClientDS::MakeRows2({QStringLiteral("F_KEY_ID")}, {}),
                        TClientDS::MakeRows2({QStringLiteral("1")}, {}));
    QApplication::processEvents();
    EXPECT_EQ(panel->GetClientDataSet(), nullptr);
    EXPECT_EQ(panel->Model()->rowCount(), 0);
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("FC_KEY_ID")), QString());
    EXPECT_FALSE(panel->LocateRecord(QStringLiteral("FC_KEY_ID"), 12));
    panel->SelectByKeys(QStringLiteral("FC_KEY_ID"), QStringLiteral("12"));
    panel->SelectAllRows();
    EXPECT_EQ(panel->SelectedCount(), 1);
    QStringList sortFields;
    EXPECT_TRUE(panel->GetSortFields(sortFields));
    EXPECT_TRUE(sortFields.isEmpty());
    panel->Grid()->viewport()->repaint();
}

// --- sorting ----------------------------------------------------------------------------------

TEST_F(ClientListPanelTest, TitleClicksSortThroughTheSortIndex)
{
    struct Click {
        int column;
        bool ctrl;
    };
    struct Case {
        const char* name;
        TDocListGridForm::GridKind kind;
        QList<Click> clicks;
        QString fields;       // of "SortInd"
        QString descFields;
        QList<int> order;     // keys
        QStringList sortFields;
    };
    const Case cases[] = {
        {"standard grid: the column alone, ascending", TDocListGridForm::StandardGrid, {{0, false}}, "FC_CONTACT", "",
         {123, 30, 12, 7, 41}, {"FC_CONTACT"}},
        {"standard grid: again ascending", TDocListGridForm::StandardGrid, {{1, false}, {1, false}}, "FC_TEL", "",
         {41, 12, 30, 123, 7}, {"FC_TEL"}},
        {"extended grid: the key column follows", TDocListGridForm::ExtendedGrid, {{2, false}},
         "FC_MAIN_CONTACT;FC_KEY_ID", "", {7, 12, 30, 41, 123}, {"FC_MAIN_CONTACT", "FC_KEY_ID"}},
        {"extended grid: a second click turns both", TDocListGridForm::ExtendedGrid, {{2, false}, {2, false}},
         "FC_MAIN_CONTACT;FC_KEY_ID", "FC_MAIN_CONTACT;FC_KEY_ID", {123, 41, 30, 12, 7},
         {"FC_MAIN_CONTACT", "FC_KEY_ID"}},
        {"extended grid: two columns, the key with the second's direction", TDocListGridForm::ExtendedGrid,
         {{2, false}, {1, true}, {1, true}}, "FC_MAIN_CONTACT;FC_TEL;FC_KEY_ID", "FC_TEL;FC_KEY_ID",
         {7, 123, 30, 12, 41}, {"FC_MAIN_CONTACT", "FC_TEL", "FC_KEY_ID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete panel;
        contacts->setIndexName(QString());
        contacts->first();
        makePanel(c.kind);
        // The current record stays current however the rows move.
        clickRow(rowOfKey(30));
        for (const Click& click : c.clicks) panel->SortByColumn(click.column, click.ctrl);
        EXPECT_EQ(contacts->indexName(), QStringLiteral("SortInd"));
        const QList<data::IndexDef>& indexes = contacts->indexDefs();
        const auto sortInd = std::find_if(indexes.cbegin(), indexes.cend(),
                                          [](const data::IndexDef& i) { return i.name == QLatin1String("SortInd"); });
        ASSERT_NE(sortInd, indexes.cend());
        EXPECT_EQ(sortInd->fields, c.fields);
        EXPECT_EQ(sortInd->descFields, c.descFields);
        EXPECT_EQ(keyOrder(), c.order);
        QStringList sortFields;
        EXPECT_TRUE(panel->GetSortFields(sortFields));
        EXPECT_EQ(sortFields, c.sortFields);
        EXPECT_EQ(currentKey(), 30);
        EXPECT_EQ(gridRow(), contacts->recNo());
        EXPECT_EQ(panel->Model()->displayText(0, 0),
                  contacts->value(0, contacts->fieldIndex(QStringLiteral("FC_CONTACT"))).toString());
    }
}

TEST_F(ClientListPanelTest, SortMarksTheTitlesAndLeavesAMemoColumnAlone)
{
    makePanel(TDocListGridForm::StandardGrid);
    QueryListModel* model = panel->Model();
    Q_EMIT panel->Grid()->horizontalHeader()->sectionClicked(1);
    EXPECT_TRUE(model->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    const QList<int> before = keyOrder();
    int resets = 0;
    QObject counting; // the counter ends with this test, the dataset lives on into TearDown
    QObject::connect(contacts, &data::MemDataSet::rowsReset, &counting, [&] { ++resets; });

    // A memo column changes nothing: order, index and bold title stay.
    Q_EMIT panel->Grid()->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(keyOrder(), before);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(contacts->indexDefs().size(), 1);
    EXPECT_EQ(contacts->indexDefs().front().fields, QStringLiteral("FC_TEL"));
    EXPECT_TRUE(model->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // Nor in the extended grid, where the key column would otherwise be sorted alone; its
    // markers show the index's directions. The grid opens on the telephone order the grid
    // before it left, marked: one click on that title turns it.
    delete panel;
    makePanel(TDocListGridForm::ExtendedGrid);
    model = panel->Model();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Телефон ▲"));
    panel->SortByColumn(1, false);
    EXPECT_EQ(contacts->indexDefs().front().fields, QStringLiteral("FC_TEL;FC_KEY_ID"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Телефон ▼"));
    const QList<int> sorted = keyOrder();
    resets = 0;
    panel->SortByColumn(3, false);
    EXPECT_EQ(keyOrder(), sorted);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(contacts->indexDefs().front().fields, QStringLiteral("FC_TEL;FC_KEY_ID"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Примітки"));

    // Keys that are memos are left out of a sort given by the host; none left: no change.
    panel->ApplySort({QStringLiteral("FC_NOTES")}, {false});
    EXPECT_EQ(keyOrder(), sorted);
    panel->ApplySort({QStringLiteral("FC_NOTES"), QStringLiteral("FC_CONTACT")}, {false, true});
    EXPECT_EQ(contacts->indexDefs().front().fields, QStringLiteral("FC_CONTACT"));
    EXPECT_EQ(contacts->indexDefs().front().descFields, QStringLiteral("FC_CONTACT"));

    // A field the dataset does not have is the dataset's own error.
    EXPECT_THROW(panel->SortKeyOf(QStringLiteral("NO_SUCH_FIELD")), VedError);
    EXPECT_EQ(panel->SortKeyOf(QStringLiteral("fc_tel")), QStringLiteral("FC_TEL"));
}

TEST_F(ClientListPanelTest, SortingTakesOverTheEditorsIndexAndWritesTheRowBeingEdited)
{
    contacts->addIndex(QStringLiteral("ByTel"), QStringLiteral("FC_TEL"));
    contacts->setIndexName(QStringLiteral("ByTel"));
    makePanel(TDocListGridForm::StandardGrid);
    clickRow(rowOfKey(41));
    contacts->edit();
    contacts->setValue(QStringLiteral("FC_CONTACT"), QStringLiteral("Аааа"));
    // The write is heard by everyone bound to the dataset.
    int posts = 0;
    QObject counting; // the counter ends with this test, the dataset lives on into TearDown
    QObject::connect(contacts, &data::MemDataSet::afterPost, &counting, [&] { ++posts; });
    panel->SortByColumn(0, false);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(contacts->state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(contacts->indexName(), QStringLiteral("SortInd"));
    EXPECT_EQ(contacts->indexDefs().size(), 2);
    EXPECT_EQ(keyOrder(), (QList<int>{41, 123, 30, 12, 7}));
    EXPECT_EQ(currentKey(), 41);
    EXPECT_EQ(gridRow(), 0);
    EXPECT_EQ(panel->Model()->displayText(0, 0), QStringLiteral("Аааа"));
}

// --- selection and locating ------------------------------------------------------------------

TEST_F(ClientListPanelTest, SelectionWorksOnTheDatasetsKeys)
{
    makePanel(TDocListGridForm::ExtendedGrid);
    EXPECT_EQ(panel->SelectedCount(), 1);
    // "12" is a whole item: the contact 123 is not selected.
    panel->SelectByKeys(QStringLiteral("FC_KEY_ID"), QStringLiteral("12"));
    EXPECT_EQ(markedRows(), QList<int>{rowOfKey(12)});
    EXPECT_EQ(currentKey(), 12);

    panel->SelectByKeys(QStringLiteral("FC_KEY_ID"), QStringLiteral("30,41"));
    EXPECT_EQ(panel->SelectedCount(), 3);
    // The cursor on the last marked row, which comes first in the keys.
    EXPECT_EQ(currentKey(), 41);
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("FC_KEY_ID")), QStringLiteral("41,30,12"));
    EXPECT_EQ(panel->GetSelectedKeys(QString()), QStringLiteral("41,30,12"));   // the first field is the key

    panel->SelectAllRows();
    EXPECT_EQ(panel->SelectedCount(), 5);
    EXPECT_EQ(contacts->recNo(), 4);

    // An unknown column is the dataset's own error.
    EXPECT_THROW(panel->GetSelectedKeys(QStringLiteral("NO_SUCH_FIELD")), VedError);
}

TEST_F(ClientListPanelTest, ARowWithoutAKeyIsLeftOutOfTheSelectedKeys)
{
    // A row whose key is empty (not written yet, or a joined row whose record went to the
    // recycle bin) has no place in a key list: "IN (,12)" is no statement.
    makePanel(TDocListGridForm::ExtendedGrid);
    contacts->append();
    contacts->setValue(QStringLiteral("FC_CONTACT"), QStringLiteral("Без ключа"));
    contacts->post();
    panel->SelectAllRows();
    ASSERT_TRUE(contacts->isNull(QStringLiteral("FC_KEY_ID")));   // the current row is the keyless one
    EXPECT_EQ(panel->SelectedCount(), 6);
    const QString keys = panel->GetSelectedKeys(QStringLiteral("FC_KEY_ID"));
    QStringList items = keys.split(u',');
    EXPECT_FALSE(items.contains(QString())) << keys.toStdString();
    items.sort();
    EXPECT_EQ(items, (QStringList{QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("30"), QStringLiteral("41"),
                                  QStringLiteral("7")}));
    // The keyless row alone gives no keys at all.
    clickRow(5);
    ASSERT_TRUE(contacts->isNull(QStringLiteral("FC_KEY_ID")));
    EXPECT_EQ(panel->GetSelectedKeys(QStringLiteral("FC_KEY_ID")), QString());
}

TEST_F(ClientListPanelTest, LocateRecordMarksTheRowAndScrollsOnce)
{
    makePanel(TDocListGridForm::ExtendedGrid);
    panel->SelectAllRows();
    int scrolls = 0;
    QObject counting; // the counter ends with this test, the dataset lives on into TearDown
    QObject::connect(contacts, &data::MemDataSet::afterScroll, &counting, [&] { ++scrolls; });

    struct Case {
        QVariant key;
        bool found;
        int expectedKey;
    };
    const Case cases[] = {{30, true, 30}, {30, true, 30}, {999, false, 30}, {QStringLiteral("12"), true, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        scrolls = 0;
        EXPECT_EQ(panel->LocateRecord(QStringLiteral("FC_KEY_ID"), c.key), c.found);
        EXPECT_EQ(scrolls, 1);
        EXPECT_EQ(currentKey(), c.expectedKey);
        EXPECT_EQ(markedRows(), QList<int>{rowOfKey(c.expectedKey)});
        EXPECT_EQ(gridRow(), contacts->recNo());
    }

    // A row being edited is written before the move.
    contacts->edit();
    contacts->setValue(QStringLiteral("FC_TEL"), QStringLiteral("000"));
    int posts = 0;
    QObject countingPosts;
    QObject::connect(contacts, &data::MemDataSet::afterPost, &countingPosts, [&] { ++posts; });
    EXPECT_TRUE(panel->LocateRecord(QStringLiteral("FC_KEY_ID"), 7));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(panel->Model()->displayText(rowOfKey(12), 1), QStringLiteral("000"));
    EXPECT_EQ(contacts->state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(contacts->value(rowOfKey(12), contacts->fieldIndex(QStringLiteral("FC_TEL"))).toString(),
              QStringLiteral("000"));
    EXPECT_EQ(currentKey(), 7);
}

// --- quick search and layout -------------------------------------------------------------------

TEST_F(ClientListPanelTest, QuickSearchFindsAnyPartOfATextColumnAndStepsThroughTheHits)
{
    makePanel(TDocListGridForm::ExtendedGrid);
    // An in-memory list is searched in place: its bar has its height to be used.
    EXPECT_EQ(panel->SearchBar()->height(), 24);
    TQuickSearchBar* bar = TQuickSearchBar::Of(panel);
    ASSERT_NE(bar, nullptr);

    struct Case {
        const char* text;
        int expectedKey;   // where the cursor stands afterwards
    };
    // From contact 41: a part of a name; a phone (the second column); another letter case
    // finds too (those written as typed first); a memo and a flag column are not searched;
    // the first hit in the list order, and searched again on a hit, the next one.
    const Case cases[] = {
        {"Петро", 7},   {"050", 123}, {"петро", 7},   {"Бон", 30},   {"Зустріч", 30}, {"-1", 30},
        {"044", 12},    {"044 1", 12}, {"енко", 41},  {"енко", 12},  {"ЕНКО", 41},   {"ргій", 7},
    };
    contacts->setRecNo(rowOfKey(41));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bar->SearchCB()->setEditText(QString::fromUtf8(c.text));
        bar->Search();
        EXPECT_EQ(currentKey(), c.expectedKey);
        EXPECT_EQ(gridRow(), contacts->recNo());
    }
    EXPECT_EQ(bar->History().front(), QStringLiteral("ргій"));
}

TEST_F(ClientListPanelTest, LayoutIsSavedAndLoadedAndTheChooserOffersTheOtherFieldsByLabel)
{
    // A profile's settings text to keep the layout in.
    data::MemDataSet profiles;
    data::FieldDef key, ini;
    key.name = QStringLiteral("Key");
    key.kind = data::FieldKind::Integer;
    ini.name = QStringLiteral("Ini");
    ini.kind = data::FieldKind::Memo;
    profiles.setFieldDefs({key, ini});
    profiles.createDataSet();
    profiles.append();
    profiles.setValue(QStringLiteral("Key"), 1);
    profiles.post();
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profiles, QStringLiteral("Ini")));
    struct FreeIni {
        TD1& td1;
        ~FreeIni() { td1.FreeProfileIni(); }
    } freeIni{*td1};

    contacts->fieldDef(QStringLiteral("FC_EMAIL")).label = QStringLiteral("Пошта");
    makePanel(TDocListGridForm::ExtendedGrid);
    panel->UpdateLayoutActions();
    EXPECT_TRUE(panel->SaveLayoutAction()->isEnabled());
    EXPECT_TRUE(panel->ChooseFieldsAction()->isEnabled());
    EXPECT_FALSE(panel->RestoreLayoutAction()->isEnabled());
    panel->FieldNames() = {QStringLiteral("FC_TEL"), QStringLiteral("FC_CONTACT")};
    panel->Captions() = {QStringLiteral("Тел."), QStringLiteral("Хто")};
    panel->Widths() = {70, 150};
    panel->RebuildColumns();
    panel->SaveColumnLayout();
    delete panel;
    makePanel(TDocListGridForm::ExtendedGrid);
    TOpenArray shown;
    panel->GetVisibleColumns(&shown, nullptr, nullptr);
    EXPECT_EQ(shown, (TOpenArray{QStringLiteral("FC_TEL"), QStringLiteral("FC_CONTACT")}));
    EXPECT_EQ(panel->Model()->displayText(0, 0), QStringLiteral("067 000"));

    TOpenArray fields = panel->DefaultFieldNames(), captions = panel->DefaultCaptions();
    TIntArr widths = panel->DefaultWidths();
    TGridFieldsForm chooser;
    chooser.Setup(panel->Source(), panel->DefaultFieldNames(), panel->DefaultCaptions(), panel->DefaultWidths(),
                  fields, captions, widths, nullptr);
    data::MemDataSet& rows = chooser.FieldsCDS();
    ASSERT_EQ(rows.recordCount(), contacts->fieldCount());
    const int fName = rows.fieldIndex(QStringLiteral("Name"));
    const int fCaption = rows.fieldIndex(QStringLiteral("Caption"));
    const int fIncluded = rows.fieldIndex(QStringLiteral("Included"));
    bool sawEmail = false;
    for (int r = 0; r < rows.recordCount(); ++r) {
        if (rows.value(r, fName).toString() != QLatin1String("FC_EMAIL")) continue;
        sawEmail = true;
        EXPECT_GE(r, 4);
        EXPECT_EQ(rows.value(r, fCaption).toString(), QStringLiteral("Пошта"));
        EXPECT_FALSE(rows.value(r, fIncluded).toBool());
    }
    EXPECT_TRUE(sawEmail);

    // Nothing to configure over a closed dataset.
    contacts->close();
    panel->UpdateLayoutActions();
    EXPECT_FALSE(panel->SaveLayoutAction()->isEnabled());
    EXPECT_FALSE(panel->ChooseFieldsAction()->isEnabled());
}
