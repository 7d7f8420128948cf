// The stand list over a real database: opened from the menu keys with its rows; deleting
// stands erases their blocks from the schemes first (each scheme locked once, stored once
// with its backup and history note), a stand whose block cannot be erased stays and is
// named; the stand names from the number labels and the project numbers from the stands.
#include "DirectoryFixture.h"
#include "StandListWindow.h"

#include "cad/automation/ListStandForm.h"
#include "cad/automation/Registration.h"
#include "core/session/TD1.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QToolBar>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A scheme with one block instance per name; prints "name=handle" for each.
const char kSchemeWithStands[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
msp = doc.modelspace()
for i, name in enumerate(sys.argv[2].split(',')):
    blk = doc.blocks.new(name)
    blk.add_lwpolyline([(0, 0), (3000, 0), (3000, 2000), (0, 2000)], close=True)
    ins = msp.add_blockref(name, (5000 * i, 0))
    print(name + '=' + ins.dxf.handle)
doc.saveas(sys.argv[1])
)PY";

// Prints the block name of each reference in model space, sorted and joined by commas. A drawing
// without references prints an empty line, which becomes an empty string after trimming.
const char kInsertNames[] = R"PY(
doc = ezdxf.readfile(sys.argv[1])
print(','.join(sorted(e.dxf.name for e in doc.modelspace().query('INSERT'))))
)PY";

// Builds schemes and stands straight in the tables and drives the list window over them. The
// handles returned by addScheme tie the two together: a stand given such a handle points at a real
// block reference in the stored drawing.
class StandListTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadAutomation();
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
        // The first date to be shown lies far back, while addStand dates its stands today, so the
        // date does not keep them out of the list.
        settings.setValue(QStringLiteral("Інтерфейс: початкова дата відображення"), QStringLiteral("01.01.2000"));
    }
    // A scheme of the period whose drawing holds the blocks; the handles by block name.
    QHash<QString, QString> addScheme(int key, const QString& name, const QStringList& blocks, bool history)
    {
        // The key is part of the file name, so several schemes can be made in one test without
        // overwriting each other's drawings.
        const QString file = dir.path() + QStringLiteral("/scheme%1.dxf").arg(key);
        QProcess p;
        // Python is started directly because the script needs a second argument, the block names
        // joined by commas. The import line is put in front since the script itself has none.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, ezdxf\n") + QString::fromUtf8(kSchemeWithStands), file,
                 blocks.join(QLatin1Char(','))});
        // The process must have ended before its output and the saved drawing are read; it gets up
        // to 120000 ms. A failure shows the script's error text.
        EXPECT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        QHash<QString, QString> handles;
        // Each line is split at the first equals sign: "A-1=30" gives the key A-1 and the handle
        // 30. Trimming removes a line end that would otherwise become part of the handle.
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            handles.insert(line.section(u'=', 0, 0), line.section(u'=', 1).trimmed());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Flags are stored as -1 for yes and 0 for no. The scheme starts unlocked, and its history
        // flag decides whether storing a changed drawing keeps the previous one.
        insert(QStringLiteral("STAND_LAYOUT"),
               {QStringLiteral("SL_KEY_ID"), QStringLiteral("SL_SNAME"), QStringLiteral("SL_MASTER_TABLE"),
                QStringLiteral("SL_MASTER_ID"), QStringLiteral("SL_FILENAME"), QStringLiteral("SL_FILE"),
                QStringLiteral("SL_SCALE_VALUE"), QStringLiteral("SL_DISPLAY_VALUE"), QStringLiteral("SL_HISTORY"),
                QStringLiteral("SL_LOCKED")},
               {key, name, QStringLiteral("PERIOD"), 1, name + QStringLiteral(".dxf"), f.readAll(), 100, 5000.0,
                history ? -1 : 0, 0});
        return handles;
    }
    // Zero or empty arguments become NULL in the table: layout 0 means no scheme, an empty handle
    // no block reference, firm 0 no firm. A stand with a scheme is also marked active (-1), which
    // is what makes its deletion ask first.
    void addStand(int key, const QString& name, int layout, const QString& handle, int firm = 0)
    {
        insert(QStringLiteral("STAND"),
               {QStringLiteral("SC_KEY_ID"), QStringLiteral("SC_NUMBER"), QStringLiteral("SC_SNAME"),
                QStringLiteral("SC_DDATE"), QStringLiteral("SC_MF_ID"), QStringLiteral("SC_LAYOUT_ID"),
                QStringLiteral("SC_BLOCKREF_HANDLE"), QStringLiteral("SC_ACTIVE"), QStringLiteral("SC_IS_DELETED"),
                QStringLiteral("SC_F_ID")},
               {key, QString::number(key), name, QDate::currentDate(), 101, layout ? QVariant(layout) : QVariant(),
                handle.isEmpty() ? QVariant() : QVariant(handle), layout ? -1 : 0, 0,
                firm ? QVariant(firm) : QVariant()});
    }
    // The list is opened with the settings as they are at the time of the call, so a test has to
    // set its firm, project or options before calling this.
    cad::TListStandForm* openList(const QString& menuKey) { return testsupport::OpenStandList(*d2, *main, settings, menuKey); }
    // Reads the names from the list's own query, not from a new SELECT, so it shows what the
    // filters have left. The names are sorted, which keeps the checks independent of the order in
    // the grid.
    QStringList shownNames(cad::TListStandForm* list)
    {
        QStringList names;
        db::Query* q = list->ListQuery();
        // This moves the list's cursor past the last row; code that needs a current stand
        // afterwards has to position it again.
        for (q->first(); !q->eof(); q->next()) names << q->field(QStringLiteral("SC_SNAME")).asString();
        names.sort();
        return names;
    }
    QString storedInserts(int layout)
    {
        const QString file = dir.path() + QStringLiteral("/stored%1.dxf").arg(layout);
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), layout);
        q->open();
        // A test may ask for the same scheme twice, before and after a deletion. The earlier copy
        // is removed so that the second answer cannot come from an old file.
        QFile::remove(file);
        // The drawing goes from the database to disk and is read back by ezdxf, so the check
        // covers the stored bytes and also that they still form a readable DXF.
        TD2::SaveBlobFieldToFile(*q, QStringLiteral("SL_FILE"), file);
        return testsupport::RunEzdxf(QString::fromUtf8(kInsertNames), file).trimmed();
    }
    // Deleting only marks the stand: -1 means it is in the bin, 0 that it is not. The row itself
    // remains, which is why it can be queried after the deletion.
    int deleted(int stand)
    {
        return value(QStringLiteral("SELECT SC_IS_DELETED FROM STAND WHERE SC_KEY_ID=:P1"), {stand}).toInt();
    }
    testsupport::TempDir dir;
};

TEST_F(StandListTest, MenuKeysOpenTheListWithItsRowsAndTheSchemes)
{
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")}, {501, QStringLiteral("Альфа")});
    addScheme(11, QStringLiteral("Зал"), {QStringLiteral("A-1")}, false);
    // The first stand belongs to firm 501 and the second is linked to project 601 below, so the
    // firm's and the project's lists must each show a different stand.
    addStand(1, QStringLiteral("Перший"), 0, QString(), 501);
    addStand(2, QStringLiteral("Другий"), 0, QString());
    insert(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_NUMBER"), QStringLiteral("PK_MF_ID")},
           {601, QStringLiteral("П-1"), 101});
    // A stand is tied to a project by a row in TBL_SLAVE, with the project as master and the stand
    // as slave.
    insert(QStringLiteral("TBL_SLAVE"),
           {QStringLiteral("TS_KEY_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
            QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
           {701, QStringLiteral("PROEKT"), 601, QStringLiteral("STAND"), 2});
    // The firm and the project whose stands are wanted are taken from the settings; the menu key
    // alone says only which kind of owner to filter by.
    settings.setValue(QStringLiteral("F_KEY_ID"), QStringLiteral("501"));
    settings.setValue(QStringLiteral("PK_KEY_ID"), QStringLiteral("601"));
    const struct {
        const char* key;
        QStringList names;
    } cases[] = {{"PERIOD>STAND", {QStringLiteral("Другий"), QStringLiteral("Перший")}},
                 {"FIRM>STAND", {QStringLiteral("Перший")}},
                 {"PROEKT>STAND", {QStringLiteral("Другий")}}};
    for (const auto& c : cases) {
        // Adds the menu key to failure messages, since the same checks run for three keys.
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(framework::ListKeyOpens(QString::fromLatin1(c.key)));
        cad::TListStandForm* list = openList(QString::fromLatin1(c.key));
        ASSERT_TRUE(list);
        EXPECT_EQ(shownNames(list), c.names);
        EXPECT_EQ(list->LayoutQuery()->field(QStringLiteral("SL_SNAME")).asString(), QStringLiteral("Зал"));
        for (const char* name : {"NewStandAction", "EditStandAction", "DeleteStandAction", "PrintStandAction",
                                 "GSetAttribStandAction"})
            EXPECT_TRUE(list->FindAction(name)->isEnabled()) << name;
        list->parentWidget()->close();
        // The list sits inside a parent window that is deleted at once, so the next key opens a
        // new list and does not meet the previous one.
        delete list->parentWidget();
    }
}

// The side of the stands opens wide enough for the whole bar of the scheme actions ("Відкрити
// схему" first) and for the schemes' name and file columns.
TEST_F(StandListTest, TheSchemesSideShowsItsActionsAndTheFileColumnWhole)
{
    addScheme(11, QStringLiteral("Зал"), {QStringLiteral("A-1")}, false);
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    ASSERT_TRUE(list);
    // As the user sees it: the list maximized in the main window.
    main->resize(1400, 900);
    main->show();
    list->parentWidget()->showMaximized();
    // Resizing and maximizing take effect through events. Without processing them here the widths
    // measured below would be those from before the layout.
    QApplication::processEvents();
    auto* bar = list->findChild<QToolBar*>(QStringLiteral("LayoutToolBar"));
    ASSERT_TRUE(bar);
    EXPECT_GE(bar->width(), bar->sizeHint().width()) << "the bar hides actions behind its arrow";
    // A bar that is wide enough in total could still squeeze a single button, so each one is also
    // checked for being visible and at least as wide as it asks to be.
    for (QAction* a : bar->actions()) {
        QWidget* button = bar->widgetForAction(a);
        ASSERT_TRUE(button) << a->text().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << a->text().toStdString();
    }
    // The columns are counted from 0, so the right edge of column 1 is where the name and file
    // columns end. It must not exceed the width of the viewport, the part of the table that is
    // free of headers and scroll bars.
    auto* grid = list->findChild<QWidget*>(QStringLiteral("LayoutGridHost"))->findChild<QTableView*>();
    ASSERT_TRUE(grid);
    // The name and the file columns lie whole inside the grid's view.
    EXPECT_LE(grid->columnViewportPosition(1) + grid->columnWidth(1), grid->viewport()->width());
    list->parentWidget()->close();
    delete list->parentWidget();
    // Undoes the show() above, leaving the main window hidden again at the end of the test.
    main->hide();
}

TEST_F(StandListTest, StandsNotInASchemeGoToTheBinWithoutAQuestion)
{
    addStand(1, QStringLiteral("Перший"), 0, QString());
    addStand(2, QStringLiteral("Другий"), 0, QString());
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    ASSERT_TRUE(list);
    messages->clear();
    // The keys are given with a space after the comma, and both stands must still be found.
    EXPECT_TRUE(list->DeleteStands(QStringLiteral("1, 2")));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(deleted(1), -1);
    EXPECT_EQ(deleted(2), -1);
    // The open list shows the change itself; the test neither reopens nor refreshes it.
    EXPECT_TRUE(shownNames(list).isEmpty());
}

TEST_F(StandListTest, ActiveStandsAreErasedFromTheirSchemesFirst)
{
    // Scheme 11 keeps a history and scheme 12 does not, so one deletion shows both ways of
    // storing. Block A-3 has no stand and must survive.
    const auto a = addScheme(11, QStringLiteral("Зал А"), {QStringLiteral("A-1"), QStringLiteral("A-2"), QStringLiteral("A-3")}, true);
    const auto b = addScheme(12, QStringLiteral("Зал Б"), {QStringLiteral("B-1")}, false);
    // The bytes from before the deletion are kept to be compared with the backup in TBL_FILES.
    const QByteArray schemeA = value(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toByteArray();
    addStand(1, QStringLiteral("A1"), 11, a.value(QStringLiteral("A-1")));
    addStand(2, QStringLiteral("A2"), 11, a.value(QStringLiteral("A-2")));
    addStand(3, QStringLiteral("B1"), 12, b.value(QStringLiteral("B-1")));
    addStand(4, QStringLiteral("Вільний"), 0, QString());
    addStand(5, QStringLiteral("Зниклий"), 12, QStringLiteral("FFFF"));   // its instance is gone
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    ASSERT_TRUE(list);

    // "No" deletes nothing.
    messages->answer(core::mrNo);
    // The refusal covers the whole selection, including stand 4, which is in no scheme and would
    // have needed no question by itself.
    EXPECT_FALSE(list->DeleteStands(QStringLiteral("1,2,3,4,5")));
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(deleted(k), 0) << k;
    EXPECT_EQ(storedInserts(11), QStringLiteral("A-1,A-2,A-3"));

    messages->clear();
    messages->answer(core::mrYes);
    // The result is true although stand 5 cannot be erased: one missing block does not stop the
    // others.
    EXPECT_TRUE(list->DeleteStands(QStringLiteral("1,2,3,4,5")));
    // At least two messages are expected: the question comes first, and the last one names the
    // stand that was left over.
    ASSERT_GE(messages->texts().size(), 2);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Вибрані стенди є активними")));
    EXPECT_TRUE(messages->texts().last().contains(QStringLiteral("Зниклий"))) << messages->texts().last().toStdString();
    for (int k : {1, 2, 3, 4}) EXPECT_EQ(deleted(k), -1) << k;
    // Handle FFFF finds no reference in scheme 12, so nothing could be erased for this stand and
    // it must not go to the bin.
    EXPECT_EQ(deleted(5), 0);
    EXPECT_EQ(storedInserts(11), QStringLiteral("A-3"));
    // B-1 is gone from scheme 12 even though another stand of the same scheme failed, so the
    // drawing was stored with the part that succeeded.
    EXPECT_EQ(storedInserts(12), QString());
    // Each scheme stored once: the one with history keeps its previous drawing.
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE='STAND_LAYOUT' AND TF_MASTER_ID=11")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT TF_NOTES FROM TBL_FILES WHERE TF_MASTER_ID=11")).toString(),
              QStringLiteral("Видалення стендів"));
    // The backup is the drawing as it was before both A-1 and A-2 were erased, not a state between
    // the two.
    EXPECT_EQ(value(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_MASTER_ID=11")).toByteArray(), schemeA);
    // Scheme 12 was also stored, but with its history flag at 0 no earlier version is kept.
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_ID=12")), 0);
    // The locks are released.
    EXPECT_EQ(count(QStringLiteral("STAND_LAYOUT"), QStringLiteral("SL_LOCKED=-1")), 0);
    EXPECT_EQ(shownNames(list), QStringList{QStringLiteral("Зниклий")});
}

TEST_F(StandListTest, SchemeAnotherUserHoldsStopsTheDeletion)
{
    const auto a = addScheme(11, QStringLiteral("Зал А"), {QStringLiteral("A-1")}, false);
    addStand(1, QStringLiteral("A1"), 11, a.value(QStringLiteral("A-1")));
    td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {11},
                      {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")}, {-1, QStringLiteral("Петро")}, true,
                      false);
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    // The answer is Yes, so the false result below is due to the other user's lock and not to a
    // declined question.
    messages->answer(core::mrYes);
    EXPECT_FALSE(list->DeleteStands(QStringLiteral("1")));
    EXPECT_EQ(deleted(1), 0);
    // Neither the stand's mark nor the drawing may change when the scheme cannot be locked;
    // otherwise the two would no longer agree.
    EXPECT_EQ(storedInserts(11), QStringLiteral("A-1"));
    // The other user's lock stays.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_USERNAME FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toString(),
              QStringLiteral("Петро"));
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=11")).toInt(), -1);
}

TEST_F(StandListTest, ProjectNumberIsTheStandsNameCutTo30)
{
    // Forty letters, ten more than the project number takes.
    addStand(1, QString(40, u'Н'), 0, QString());
    insert(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_NUMBER"), QStringLiteral("PK_MF_ID")},
           {601, QStringLiteral("П-1"), 101});
    // This link is how the stand's project is found; stand 1 is the slave of project 601.
    insert(QStringLiteral("TBL_SLAVE"),
           {QStringLiteral("TS_KEY_ID"), QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
            QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
           {701, QStringLiteral("PROEKT"), 601, QStringLiteral("STAND"), 1});
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    EXPECT_TRUE(list->SetProjectNumbers(QStringLiteral("1")));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // The number "П-1" is replaced by the first 30 of the 40 letters, and the cut happens without
    // a message.
    EXPECT_EQ(value(QStringLiteral("SELECT PK_NUMBER FROM PROEKT WHERE PK_KEY_ID=601")).toString(), QString(30, u'Н'));
}

TEST_F(StandListTest, StandNamesComeFromTheNumberLabelsInsideTheOutline)
{
    addScheme(11, QStringLiteral("Зал А"), {QStringLiteral("A-1")}, false);
    // The format joins a label's prefix and text with a slash, so prefix A2 and text 12 give
    // "A2/12".
    td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {11},
                      {QStringLiteral("SL_NUM_FORMAT")}, {QStringLiteral("_СтендНомерПрефикс_/_СтендНомерТекст_")},
                      true, false);
    addStand(1, QStringLiteral("старе"), 11, QStringLiteral("FFFF"));
    // The outline is a list of x;y pairs relative to the block's insertion point. A square of 5000
    // placed at (10000, 0) covers x from 10000 to 15000 and y from 0 to 5000.
    td1->UpdateRecord(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {1},
                      {QStringLiteral("SC_VERTEX"), QStringLiteral("SC_BLOCKREF_X"), QStringLiteral("SC_BLOCKREF_Y")},
                      {QStringLiteral("0;0;5000;0;5000;5000;0;5000;0;0;"), 10000.0, 0.0}, true, false);
    int n = 1;
    // The labels at x = 11000 and 14000 lie inside the square, the one at 30000 outside. The
    // braces evaluate from left to right, so n++ has already run when the prefix is built: the row
    // with key 1 gets A2, the next one A3.
    for (const auto& [text, x] : {std::pair{"12", 11000.0}, std::pair{"13", 14000.0}, std::pair{"99", 30000.0}})
        insert(QStringLiteral("STAND_NUM"),
               {QStringLiteral("SN_KEY_ID"), QStringLiteral("SN_LAYOUT_ID"), QStringLiteral("SN_PREFIX"),
                QStringLiteral("SN_TEXT"), QStringLiteral("SN_X"), QStringLiteral("SN_Y")},
               {n++, 11, QStringLiteral("A") + QString::number(n), QString::fromLatin1(text), x, 1000.0});
    // With this setting on, the name takes both labels inside the outline, separated by a comma
    // and a space. It is set before the list opens.
    settings.setValue(QStringLiteral("Стенд: список номерів"), QStringLiteral("-1"));
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    EXPECT_TRUE(list->SetStandNumbers(QStringLiteral("1")));
    EXPECT_EQ(value(QStringLiteral("SELECT SC_SNAME FROM STAND WHERE SC_KEY_ID=1")).toString(),
              QStringLiteral("A2/12, A3/13"));
}

TEST_F(StandListTest, StateAndUserFiltersApplyWhileTheirButtonsAreDown)
{
    for (const auto& [key, name] : {std::pair{902, "Новий"}, std::pair{903, "Зданий"}})
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_PERIOD_ID")},
               {key, QStringLiteral("StandState"), QString::fromUtf8(name), 1});
    addStand(1, QStringLiteral("Перший"), 0, QString());
    addStand(2, QStringLiteral("Другий"), 0, QString());
    // Stand 1 has state 902 and user 7, stand 2 only state 903, so each filter value picks out
    // exactly one stand.
    td1->UpdateRecord(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {1},
                      {QStringLiteral("SC_STATE"), QStringLiteral("SC_MASTER_USER")}, {902, 7}, true, false);
    td1->UpdateRecord(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {2}, {QStringLiteral("SC_STATE")}, {903},
                      true, false);
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    ASSERT_TRUE(list);
    const QStringList both{QStringLiteral("Другий"), QStringLiteral("Перший")};
    data::MemDataSet* filter = list->FilterDS();
    QAction* byState = list->FindAction("FStateStandAction");
    // The button cannot be pressed while no state is chosen; posting a state into the filter data
    // set enables it.
    EXPECT_FALSE(byState->isEnabled());
    filter->edit();
    filter->setValue(QStringLiteral("StateId"), 902);
    filter->post();
    EXPECT_EQ(shownNames(list), both);   // the button is up: no requery
    ASSERT_TRUE(byState->isEnabled());
    byState->trigger();
    EXPECT_EQ(shownNames(list), QStringList{QStringLiteral("Перший")});
    filter->edit();
    // The button is still down, so posting another state requeries at once, without a second
    // click.
    filter->setValue(QStringLiteral("StateId"), 903);
    filter->post();
    EXPECT_EQ(shownNames(list), QStringList{QStringLiteral("Другий")});
    // The second trigger releases the button. State 903 remains in the filter data set but no
    // longer limits the list.
    byState->trigger();
    EXPECT_EQ(shownNames(list), both);

    // The state button is up by now, so only the user filter is at work here.
    QAction* byUser = list->FindAction("FMasterUserStandAction");
    filter->edit();
    filter->setValue(QStringLiteral("MasterUserId"), 7);
    filter->post();
    byUser->trigger();
    EXPECT_EQ(shownNames(list), QStringList{QStringLiteral("Перший")});
    // No type was chosen in this test, so its button is still disabled; setting the other two
    // filters must not enable it.
    EXPECT_FALSE(list->FindAction("FTypeStandAction")->isEnabled());
}

TEST_F(StandListTest, TheTypeTreeFiltersAtOnceAndItsAllRowsNodeShowsEveryType)
{
    // The value -1 marks node 920 as the one that stands for all types; ordinary types have 0.
    // Type 930 is of another category and serves as a state.
    const struct {
        int key;
        const char* category;
        const char* name;
        int value;
    } types[] = {{920, "StandType", "Усі", -1},
                 {921, "StandType", "Кутовий", 0},
                 {922, "StandType", "Острівний", 0},
                 {930, "StandState", "Зданий", 0}};
    for (const auto& t : types)
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_CATEGORY"),
                QStringLiteral("TP_SNAME"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_VALUE_INTEGER")},
               {t.key, 0, QString::fromLatin1(t.category), QString::fromUtf8(t.name), 1, t.value});
    addStand(1, QStringLiteral("Перший"), 0, QString());
    addStand(2, QStringLiteral("Другий"), 0, QString());
    addStand(3, QStringLiteral("Третій"), 0, QString());
    // Stands 2 and 3 share type 922, but only stand 2 has state 930. This lets the last check tell
    // the two filters together from the type filter alone.
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_TYPE=921 WHERE SC_KEY_ID=1"), {}, {}, true);
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_TYPE=922, SC_STATE=930 WHERE SC_KEY_ID=2"), {}, {}, true);
    td1->ExecSqlParams(QStringLiteral("UPDATE STAND SET SC_TYPE=922 WHERE SC_KEY_ID=3"), {}, {}, true);
    cad::TListStandForm* list = openList(QStringLiteral("PERIOD>STAND"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->TypeTree());
    const QStringList all{QStringLiteral("Другий"), QStringLiteral("Перший"), QStringLiteral("Третій")};
    EXPECT_EQ(shownNames(list), all);
    QAction* byType = list->FindAction("FTypeStandAction");

    // Moving to a node writes its key to TypeId and filters at once. Unlike the state filter, this
    // needs no press of the button, which is enabled as a result.
    list->TypeTree()->LocateNode(922, true);
    EXPECT_EQ(list->FilterDS()->asInteger(QStringLiteral("TypeId")), 922);
    EXPECT_EQ(shownNames(list), (QStringList{QStringLiteral("Другий"), QStringLiteral("Третій")}));
    EXPECT_TRUE(byType->isEnabled());
    list->TypeTree()->LocateNode(921, true);
    EXPECT_EQ(shownNames(list), QStringList{QStringLiteral("Перший")});
    // Going to node 920 must lift the type filter. Taken as an ordinary type it would leave the
    // list empty, since no stand has SC_TYPE 920.
    list->TypeTree()->LocateNode(920, true);
    EXPECT_EQ(shownNames(list), all);

    // The type and the state filter together.
    list->TypeTree()->LocateNode(922, true);
    data::MemDataSet* filter = list->FilterDS();
    filter->edit();
    filter->setValue(QStringLiteral("StateId"), 930);
    filter->post();
    // Type 922 leaves stands 2 and 3, and state 930 then leaves stand 2. Had the state replaced
    // the type filter, the result would be the same name, so it is the type that is seen to be
    // joined by the state here.
    list->FindAction("FStateStandAction")->trigger();
    EXPECT_EQ(shownNames(list), QStringList{QStringLiteral("Другий")});
}

} // namespace
