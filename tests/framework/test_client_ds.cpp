// The edit session over a real database: a record and its goods lines are read into
// memory, edited through bound controls and written back inside the write transaction.
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "framework/dm2/ClientDS.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

namespace {

// Checks what a save changes in the database and what it has to leave in the editor. Most tests
// store an act with two lines through cdsAddAct, load it with cdsOpenAct into data set 0 (master)
// and 1 (lines), edit those in memory, save with cdsSave and compare fresh SELECTs with the
// expected rows. The key goes through the saves by reference, since a save can assign or replace
// it. The scenarios with two writers take both sessions as arguments, so one body serves the
// embedded engine and a server. An answer to a question is set before the save that asks it.
const QString kActSql = QStringLiteral("SELECT * FROM ACT WHERE A_KEY_ID=:A_KEY_ID");
// A line belongs to its document by table name and key together, so both parameters are needed.
// The order by key makes the last loaded line the one with the highest key; tests that call last()
// or compare with sorted keys depend on it.
const QString kLinesSql =
    QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:TT_DOC_TABLE AND TT_DOC_ID=:TT_DOC_ID ORDER BY TT_KEY_ID");

// Reads the first column of the first row without testing eof, so the statement must yield a row,
// as SELECT COUNT(*) does even for an empty table. The read transaction is left as it is, unlike
// in cdsLineKeys.
int cdsScalar(TD1& td1, const QString& sql)
{
    auto q = td1.NewQuery();
    q->setSql(sql);
    q->open();
    return q->field(0).asInteger();
}

// An act with its number and two goods lines; returns the act's key.
int cdsAddAct(TD1& td1, const QString& number, const QString& user = QStringLiteral("Іван"))
{
    // The key is drawn before the insert because the act, both lines and the caller need it. The
    // lines name no TT_KEY_ID, so their keys come from the database. The last argument of
    // ExecSqlParams is false in calls inside RunWrite and true in those that stand alone, such as
    // the one in cdsAgeAct.
    const int key = td1.GetGeneratorValue(QStringLiteral("ACT_KEY_GEN"), true);
    td1.RunWrite([&] {
        // Later tests count on these values: A_ACTIVE -1 is a set flag, and no firm is given, so
        // A_F_ID stays empty. Each goods line starts with the number 2, which is why an untouched
        // line reads "Фарба:2" in cdsLines.
        td1.ExecSqlParams(QStringLiteral("INSERT INTO ACT (A_KEY_ID, A_NUMBER, A_USERNAME, A_TOTAL, A_ACTIVE) "
                                         "VALUES (:K, :N, :U, 12.5, -1)"),
                          {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("U")}, {key, number, user}, false);
        for (const char* name : {"Фарба", "Пензель"})
            td1.ExecSqlParams(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_NUMBER) "
                                             "VALUES ('ACT', :K, :S, 2)"),
                              {QStringLiteral("K"), QStringLiteral("S")}, {key, QString::fromUtf8(name)}, false);
    });
    return key;
}

// Names and values pair up by position: A_KEY_ID with the key for the master, TT_DOC_TABLE with
// "ACT" and TT_DOC_ID with the key for the lines. The empty middle statement is dropped, which
// puts the lines at index 1. With key 0 no act is found, and the tests use the empty but open data
// sets to enter a new record. A_DIS_FIELDS is the column that lists the read-only fields.
void cdsOpenAct(TClientDS& s, TD1& td1, int key)
{
    s.OpenTables(td1.Database(), td1.ReadTransaction(), TClientDS::MakeSqlList(kActSql, QString(), kLinesSql),
                 TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")}),
                 TClientDS::MakeRows2({QString::number(key)}, {QStringLiteral("ACT"), QString::number(key)}),
                 QStringLiteral("A_DIS_FIELDS"));
}

// One save the way editors do it: master, then the lines, in one write.
bool cdsSave(TClientDS& s, TD1& td1, int& key, const QString& user = QStringLiteral("Іван"))
{
    // Stays false when WriteMaster declines, for a duplicate number or a question answered with
    // No. The lines are then skipped, but CommitWrite still runs, since the transaction was
    // started and has to end before the next save can start one.
    bool written = false;
    td1.StartWrite();
    try {
        // The unique check gets the field name and the value now in the master, so the edit must
        // be posted first. A key of 0 marks a new record, and the generator then supplies one
        // through the reference. What NewWriteQuery returns is a temporary that lives to the end
        // of the full expression, so the query outlasts the call.
        written = s.WriteMaster(user, 0, QStringLiteral("ACT_KEY_GEN"), QString(), QStringLiteral("A_USERNAME"),
                                QStringLiteral("A_KEY_ID"), QStringLiteral("A_CHNG_DDATE"), QStringLiteral("ACT"),
                                {QStringLiteral("A_NUMBER")}, s.ClientDataSet(0)->asString(QStringLiteral("A_NUMBER")),
                                td1.WriteQuery(), *td1.NewWriteQuery(), *s.ClientDataSet(0), key);
        // Runs after the master because it uses the key WriteMaster may just have assigned: a new
        // act starts with 0 and its lines need the real key. The generator name at the end lets
        // new lines get their keys from it.
        if (written && s.ClientDataSet(1))
            s.WriteDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), *s.ClientDataSet(1),
                          QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"),
                          *td1.NewWriteQuery(), td1.WriteQuery(), {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN"));
        td1.CommitWrite();
    } catch (...) {
        // The rollback comes before the rethrow, so a caller that catches the error finds the
        // write transaction already ended. cdsEditorSave depends on this when it shows its
        // message.
        td1.RollbackWrite();
        throw;
    }
    return written;
}

// Sends one key press per character with key code 0, so the widget has only the event's text to go
// by. sendEvent delivers at once and does not take ownership, which is why the event can live on
// the stack; postEvent would need one from the heap.
void cdsType(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Changes the current row, so the caller positions the cursor first. The post matters: it ends the
// edit and leaves the value in the row as a pending change for the next save.
void cdsSet(data::MemDataSet& ds, const QString& field, const QVariant& value)
{
    ds.edit();
    ds.setValue(field, value);
    ds.post();
}

// The keys come back in ascending order. Callers rely on that when they take keys[0] as the oldest
// line, keys.last() as the newest, or compare the list with sorted keys held in memory.
QList<int> cdsLineKeys(TD1& td1, int act)
{
    auto q = td1.NewQuery();
    q->setSql(QStringLiteral("SELECT TT_KEY_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE='ACT' AND TT_DOC_ID=:K ORDER BY TT_KEY_ID"));
    q->setParam(QStringLiteral("K"), act);
    QList<int> keys;
    for (q->open(); !q->eof(); q->next()) keys << q->field(0).asInteger();
    td1.ReadTransaction().commitRetaining();
    return keys;
}

// "name:number" of every line of the act, by name.
QStringList cdsLines(TD1& td1, int act)
{
    // Sorting by name keeps the result independent of the keys, so an expected list can be written
    // down even when lines got new ones. QString::number drops a zero fraction: a stored 2.0 gives
    // "Фарба:2".
    auto q = td1.NewQuery();
    q->setSql(QStringLiteral("SELECT TT_SNAME, TT_NUMBER FROM DOC_TOVAR WHERE TT_DOC_TABLE='ACT' AND TT_DOC_ID=:K "
                             "ORDER BY TT_SNAME"));
    q->setParam(QStringLiteral("K"), act);
    QStringList lines;
    for (q->open(); !q->eof(); q->next())
        lines << q->field(0).asString() + QLatin1Char(':') + QString::number(q->field(1).asFloat());
    td1.ReadTransaction().commitRetaining();
    return lines;
}

// The column is joined into the statement because a column name cannot be a bound parameter; the
// same text then names the field to read. Callers pass fixed column names, while the key is bound.
// The read transaction is committed first, so the value is read after that point.
QString cdsActValue(TD1& td1, int act, const QString& column)
{
    td1.ReadTransaction().commitRetaining();
    return td1.SelectValue(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ACT WHERE A_KEY_ID=:K"),
                           {QStringLiteral("K")}, {act}, column, QMetaType::QString)
        .toString();
}

// Finds the line by name, so the name should occur once in the data set. ASSERT_TRUE needs a
// function returning void and leaves only this helper: after a failed search nothing is edited,
// but the calling test goes on.
void cdsSetLine(data::MemDataSet& lines, const QString& name, const QVariant& number)
{
    ASSERT_TRUE(lines.locate(QStringLiteral("TT_SNAME"), name)) << name.toStdString();
    cdsSet(lines, QStringLiteral("TT_NUMBER"), number);
}

// The number is 1, against 2 for the lines of cdsAddAct, so an added line is easy to tell in
// expected lists such as "Шпатель:1". No key is set here; WriteDetail assigns it.
void cdsAppendLine(data::MemDataSet& lines, const QString& name)
{
    lines.append();
    lines.setValue(QStringLiteral("TT_SNAME"), name);
    lines.setValue(QStringLiteral("TT_NUMBER"), 1);
    lines.post();
}

// The act's change time goes back to a past day, so that any later save differs from
// what a session read, however close in time.
void cdsAgeAct(TD1& td1, int key)
{
    // The trigger is off just for this one update, so it cannot put its own value over the given
    // time. It has to be on again before any save, since the sessions compare change times. Call
    // this before opening the sessions, or they would hold the older value.
    td1.SetTriggerActive(QStringLiteral("ACT_BU"), 0, true);
    td1.ExecSqlParams(QStringLiteral("UPDATE ACT SET A_CHNG_DDATE='01.01.2020 10:00' WHERE A_KEY_ID=:K"),
                      {QStringLiteral("K")}, {key}, true);
    td1.SetTriggerActive(QStringLiteral("ACT_BU"), 1, true);
}

// A session of its own, with its own connection and transactions, stands for another user on the
// same database file. The caller owns it and has to keep it alive as long as any TClientDS opened
// on it is in use.
std::unique_ptr<TD1> cdsSecondSession(const QString& path)
{
    auto session = std::make_unique<TD1>();
    db::ConnectParams p;
    p.database = path;
    session->OpenConnection(p);
    return session;
}

// The save of an editor: a database error is reported, and the editor keeps its data.
bool cdsEditorSave(TClientDS& s, TD1& td1, int& key)
{
    // False has two meanings here: the save was declined, or the database refused it. Only the
    // second goes through ReportDbWriteError, after cdsSave has rolled back. Exceptions other than
    // DbError pass on to the test.
    try {
        return cdsSave(s, td1, key);
    } catch (const db::DbError& e) {
        td1.ReportDbWriteError(e);
        return false;
    }
}

using ClientDSTest = testsupport::SessionTest;

// Two of the controls get their field name before the session is built and two after it. All four
// have their limits right once the tables are open, so what counts is that the names are set
// before OpenTables.
TEST_F(ClientDSTest, OpensMasterAndDetailsWithFormatsLimitsAndNoChanges)
{
    const int key = cdsAddAct(*td1, QStringLiteral("А-1"));
    QWidget form;
    auto* number = new TDBEdit(&form);
    auto* keyEdit = new TDBEdit(&form);
    auto* orderText = new TDBMemo(&form);
    auto* notes = new TDBMemo(&form);
    orderText->SetDataField(QStringLiteral("A_ORDER_TEXT"));
    notes->SetDataField(QStringLiteral("A_NOTES"));
    TClientDS s(&form);
    // ChildCount is the highest index in use, not a number of data sets: -1 before opening, and 1
    // when the master is at 0 and the lines at 1.
    EXPECT_EQ(s.ChildCount(), -1);
    EXPECT_FALSE(s.HasChanges());
    number->SetDataField(QStringLiteral("A_NUMBER"));
    keyEdit->SetDataField(QStringLiteral("A_KEY_ID"));
    cdsOpenAct(s, *td1, key);
    // The empty first detail moved the lines to index 1.
    ASSERT_EQ(s.ChildCount(), 1);
    data::MemDataSet& master = *s.ClientDataSet(0);
    data::MemDataSet& lines = *s.ClientDataSet(1);
    EXPECT_EQ(master.recordCount(), 1);
    EXPECT_EQ(lines.recordCount(), 2);
    EXPECT_FALSE(s.HasChanges());
    // The limit follows the column behind each control: 50 for the number and 500 for the order
    // text. The key and the notes stay at 0.
    EXPECT_EQ(number->MaxTextLength(), 50);
    EXPECT_EQ(keyEdit->MaxTextLength(), 0);
    EXPECT_EQ(orderText->MaxTextLength(), 500);
    EXPECT_EQ(notes->MaxTextLength(), 0);

    // Flags read "+" when set, blank when clear; amounts show two to five decimals.
    TD1::FieldFormat flag;
    // Only the display format is copied into the otherwise default FieldFormat, so the two results
    // below depend on that format alone: -1 gives "+" and 0 gives an empty text.
    flag.displayFormat = master.fieldDef(QStringLiteral("A_ACTIVE")).displayFormat;
    EXPECT_EQ(TD1::FieldDisplayText(flag, -1), QStringLiteral("+"));
    EXPECT_EQ(TD1::FieldDisplayText(flag, 0), QString());
    EXPECT_EQ(master.fieldDef(QStringLiteral("A_TOTAL")).editFormat, QStringLiteral("#0.00###"));

    // Typing into a bound edit and leaving it counts as a change.
    number->SetDataSource(&master);
    EXPECT_EQ(number->text(), QStringLiteral("А-1"));
    // The typed character lands behind the text already shown, so "А-1" becomes "А-17". No post is
    // called before the checks: a pending entry in a bound control has to count by itself, or
    // closing the window could drop it unasked.
    cdsType(number, QStringLiteral("7"));
    EXPECT_TRUE(s.HasChanges());
    EXPECT_EQ(master.asString(QStringLiteral("A_NUMBER")), QStringLiteral("А-17"));

    // A memo takes no more than its column holds: a longer text is refused whole, never
    // cut; what it shows goes into the field on post.
    orderText->SetDataSource(&master);
    // Both sides of the limit of 500 are tried. A text of 600 characters leaves the memo empty,
    // and one of exactly 500 is accepted, so the limit itself is still allowed.
    orderText->setPlainText(QString(600, QLatin1Char('z')));
    EXPECT_TRUE(orderText->toPlainText().isEmpty());
    orderText->setPlainText(QString(500, QLatin1Char('z')));
    EXPECT_EQ(orderText->toPlainText().size(), 500);
    master.post();
    EXPECT_EQ(master.asString(QStringLiteral("A_ORDER_TEXT")).size(), 500);
}

TEST_F(ClientDSTest, FlagControlsFollowTheStoredValueNotItsDisplayFormat)
{
    const int key = cdsAddAct(*td1, QStringLiteral("A-1"));
    QWidget form;
    TClientDS s(&form);
    cdsOpenAct(s, *td1, key);
    data::MemDataSet& act = *s.ClientDataSet(0);
    // The session shows a set flag as "+"; the controls still see -1.
    ASSERT_FALSE(act.fieldDef(QStringLiteral("A_ACTIVE")).displayFormat.isEmpty());
    // A control on the stack with a parent must be declared after that parent. It is then
    // destroyed first and takes itself off the form; in the other order the form would delete an
    // object it does not own.
    TDBCheckBox active(&form);
    active.SetDataField(QStringLiteral("A_ACTIVE"));
    active.SetDataSource(&act);
    EXPECT_TRUE(active.isChecked());
    TDBRadioGroup group(&form);
    // Captions and stored values pair by position: "Так" stands for -1 and "Ні" for 0. The group
    // compares with the stored value, so "-1" is found even though the field is displayed as "+".
    group.SetItems({QStringLiteral("Так"), QStringLiteral("Ні")}, {QStringLiteral("-1"), QStringLiteral("0")});
    group.SetDataField(QStringLiteral("A_ACTIVE"));
    group.SetDataSource(&act);
    EXPECT_EQ(group.Value(), QStringLiteral("-1"));

    // One click goes from the check box into the data set and from there to the radio group, with
    // no post between. Both controls share the field, so the group moves from "-1" to "0" without
    // being touched.
    active.click();
    EXPECT_EQ(act.value(QStringLiteral("A_ACTIVE")).toInt(), 0);
    EXPECT_FALSE(active.isChecked());
    EXPECT_EQ(group.Value(), QStringLiteral("0"));
}

TEST_F(ClientDSTest, OpensAsManyTablesAsTheShortestListAndEmptyMasterValuesBecomeMinusTen)
{
    const int key = cdsAddAct(*td1, QStringLiteral("А-2"));
    td1->RunWrite([&] {
        // This line belongs to no act. Its document key of -10 is what the detail query should end
        // up asking for, so finding exactly this row proves the replacement value.
        td1->ExecSqlParams(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_SNAME) VALUES ('X', -10, 'без фірми')"),
                           {}, {}, false);
    });
    TClientDS s(nullptr);
    // The act has no firm: the detail's :A_F_ID takes the master's empty value as "-10".
    s.OpenTables(td1->Database(), td1->ReadTransaction(),
                 TClientDS::MakeSqlList(kActSql, QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_ID=:A_F_ID"), kLinesSql),
                 TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {}),
                 TClientDS::MakeRows3({QString::number(key)}, {}, {}));
    ASSERT_EQ(s.ChildCount(), 1);
    ASSERT_EQ(s.ClientDataSet(1)->recordCount(), 1);
    EXPECT_EQ(s.ClientDataSet(1)->asString(QStringLiteral("TT_SNAME")), QStringLiteral("без фірми"));
}

TEST_F(ClientDSTest, ReadOnlyListMatchesWholeQuotedNamesWhenARowIsEdited)
{
    const int key = cdsAddAct(*td1, QStringLiteral("А-3"));
    td1->RunWrite([&] {
        // The stored list holds its quotes: "A_NUMBER", "TT_SNAME_X". They mark where a name
        // begins and ends, which is what lets a search tell TT_SNAME from TT_SNAME_X.
        td1->ExecSqlParams(QStringLiteral("UPDATE ACT SET A_DIS_FIELDS='\"A_NUMBER\", \"TT_SNAME_X\"' WHERE A_KEY_ID=:K"),
                           {QStringLiteral("K")}, {key}, false);
    });
    TClientDS s(nullptr);
    cdsOpenAct(s, *td1, key);
    data::MemDataSet& master = *s.ClientDataSet(0);
    data::MemDataSet& lines = *s.ClientDataSet(1);
    // The read-only marks are looked at between edit() and cancel(), since the rule applies when
    // editing of a row begins. A_STATUS is not in the list and stays open to changes in the same
    // row.
    master.edit();
    EXPECT_TRUE(master.fieldDef(QStringLiteral("A_NUMBER")).readOnly);
    EXPECT_FALSE(master.fieldDef(QStringLiteral("A_STATUS")).readOnly);
    master.cancel();
    lines.edit();
    // "TT_SNAME" is only a part of the listed "TT_SNAME_X".
    EXPECT_FALSE(lines.fieldDef(QStringLiteral("TT_SNAME")).readOnly);
    lines.cancel();
    // Appending runs no read-only rule.
    lines.append();
    lines.setValue(QStringLiteral("TT_SNAME"), QStringLiteral("Новий"));
    lines.cancel();
}

TEST_F(ClientDSTest, UniqueValuesRefuseOnlyAnotherRecord)
{
    const int first = cdsAddAct(*td1, QStringLiteral("А-10"));
    cdsAddAct(*td1, QStringLiteral("А-11"));
    {
        // Saving an existing record whose unique value is its own raises nothing.
        TClientDS s(nullptr);
        cdsOpenAct(s, *td1, first);
        int key = first;
        EXPECT_TRUE(cdsSave(s, *td1, key));
        EXPECT_EQ(key, first);
        EXPECT_TRUE(messages->texts().isEmpty());
    }
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        messages->clear();
        TClientDS s(nullptr);
        // Silence changes only the message, not the outcome: in both passes the save returns
        // false, the key stays 0 and no third act is stored.
        s.SilentMode = silent;
        cdsOpenAct(s, *td1, 0);
        // The rows go but the fields stay, so append() below has columns to fill. This is the
        // start of a new record in a session that is already open.
        s.EmptyTables();
        data::MemDataSet& master = *s.ClientDataSet(0);
        master.append();
        master.setValue(QStringLiteral("A_NUMBER"), QStringLiteral("А-11"));
        master.post();
        int key = 0;
        EXPECT_FALSE(cdsSave(s, *td1, key));
        EXPECT_EQ(key, 0);
        if (silent) {
            EXPECT_TRUE(messages->texts().isEmpty());
        } else {
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("Вже існує запис із таким значенням \"А-11\"\r\nЗбереження неможливе!")});
        }
        EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM ACT")), 2);
    }
}

TEST_F(ClientDSTest, NewRecordGetsItsKeyAndItsLinesKeepTheirsAcrossSaves)
{
    TClientDS s(nullptr);
    cdsOpenAct(s, *td1, 0);
    data::MemDataSet& master = *s.ClientDataSet(0);
    data::MemDataSet& lines = *s.ClientDataSet(1);
    master.append();
    master.setValue(QStringLiteral("A_NUMBER"), QStringLiteral("Н-1"));
    master.post();
    // The editor sorts its lines by name and key, as goods-line panels do.
    lines.addIndex(QStringLiteral("main"), QStringLiteral("TT_SNAME;TT_KEY_ID"));
    lines.setIndexName(QStringLiteral("main"));
    for (const char* name : {"Цегла", "Пісок", "Пісок"}) {
        lines.append();
        lines.setValue(QStringLiteral("TT_SNAME"), QString::fromUtf8(name));
        lines.post();
    }
    int key = 0;
    ASSERT_TRUE(cdsSave(s, *td1, key));
    ASSERT_GT(key, 0);
    QList<int> keys = cdsLineKeys(*td1, key);
    ASSERT_EQ(keys.size(), 3);
    // The session holds the keys the database gave, each line once, the index kept.
    EXPECT_EQ(lines.indexName(), QStringLiteral("main"));
    QList<int> held;
    // The loop follows the index, by name and then key, while cdsLineKeys sorts by key alone. The
    // keys are therefore sorted before the comparison; a line visited twice or missed would still
    // show.
    for (lines.first(); !lines.eof(); lines.next()) held << lines.asInteger(QStringLiteral("TT_KEY_ID"));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, keys);
    // In the index order "Пісок", "Пісок", "Цегла" the last row is "Цегла", although it was
    // entered first.
    lines.last();
    lines.remove();   // "Цегла": the lines are now the two of the same name
    ASSERT_TRUE(cdsSave(s, *td1, key));
    keys = cdsLineKeys(*td1, key);
    ASSERT_EQ(keys.size(), 2);
    // An empty index name takes the sorting off. The first row is then the older "Пісок", which
    // received the lower of the two remaining keys.
    lines.setIndexName(QString());
    lines.first();
    EXPECT_EQ(lines.asInteger(QStringLiteral("TT_KEY_ID")), keys[0]);

    // An order points at the first line; saving again keeps the line and so the order's target.
    td1->RunWrite([&] {
        // The task holds the line's key as a plain value. Were a save to delete all lines and
        // insert them again, the line would have another key and the join below would count 0
        // instead of 1.
        td1->ExecSqlParams(QStringLiteral("INSERT INTO TASK (TSK_MASTER_TABLE, TSK_MASTER_ID, TSK_SNAME) VALUES ('DOC_TOVAR', :K, 'замовлення')"),
                           {QStringLiteral("K")}, {keys[0]}, false);
    });
    // The cursor still stands on the first line from the first() above, so the change goes to the
    // very line the task points to.
    cdsSet(lines, QStringLiteral("TT_NUMBER"), 5);
    ASSERT_TRUE(cdsSave(s, *td1, key));
    EXPECT_EQ(cdsLineKeys(*td1, key), keys);
    EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM TASK T JOIN DOC_TOVAR TT ON TT.TT_KEY_ID = T.TSK_MASTER_ID")), 1);

    // Removing a line deletes exactly that one.
    lines.last();
    lines.remove();
    ASSERT_TRUE(cdsSave(s, *td1, key));
    EXPECT_EQ(cdsLineKeys(*td1, key), QList<int>{keys[0]});
}

TEST_F(ClientDSTest, EmptyDetailDeletesOnlyWhatTheUserRemoved)
{
    const int key = cdsAddAct(*td1, QStringLiteral("Е-1"));
    {
        // A session whose lines never loaded (an empty detail) deletes nothing.
        TClientDS s(nullptr);
        // The master is opened with its real key, but the lines are asked for document "0" and
        // come back empty. The two stored lines are unknown to this session, so the save has no
        // ground to delete them.
        s.OpenTables(td1->Database(), td1->ReadTransaction(), TClientDS::MakeSqlList(kActSql, kLinesSql),
                     TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")}),
                     TClientDS::MakeRows2({QString::number(key)}, {QStringLiteral("ACT"), QStringLiteral("0")}));
        ASSERT_EQ(s.ClientDataSet(1)->recordCount(), 0);
        int k = key;
        ASSERT_TRUE(cdsSave(s, *td1, k));
        EXPECT_EQ(cdsLineKeys(*td1, key).size(), 2);
    }
    {
        // A line another user adds while this session is open stays too.
        TClientDS s(nullptr);
        cdsOpenAct(s, *td1, key);
        // The line is added after the session has read its two, so it is not among the rows
        // removed below. Deletion has to go by the keys of removed rows; a delete by document key
        // would take this line as well.
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_SNAME) VALUES ('ACT', :K, 'чужий')"),
                               {QStringLiteral("K")}, {key}, false);
        });
        data::MemDataSet& lines = *s.ClientDataSet(1);
        while (!lines.isEmpty()) lines.remove();
        int k = key;
        ASSERT_TRUE(cdsSave(s, *td1, k));
        EXPECT_EQ(cdsLineKeys(*td1, key).size(), 1);
        EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT TT_SNAME FROM DOC_TOVAR WHERE TT_DOC_ID=:K"),
                                   {QStringLiteral("K")}, {key}, QStringLiteral("TT_SNAME"), QMetaType::QString)
                      .toString(),
                  QStringLiteral("чужий"));
    }
}

TEST_F(ClientDSTest, LinesWithoutGeneratorTakeTheDatabaseKey)
{
    const int key = cdsAddAct(*td1, QStringLiteral("Г-1"));
    TClientDS s(nullptr);
    cdsOpenAct(s, *td1, key);
    data::MemDataSet& lines = *s.ClientDataSet(1);
    lines.append();
    lines.setValue(QStringLiteral("TT_SNAME"), QStringLiteral("Без генератора"));
    lines.post();
    // WriteDetail starts no transaction of its own here, so RunWrite supplies one. Without a
    // generator name the added line gets its key from the database, and that key has to find its
    // way back into the data set.
    td1->RunWrite([&] {
        s.WriteDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines, QStringLiteral("TT_DOC_ID"),
                      QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *td1->NewWriteQuery(), td1->WriteQuery(),
                      {QStringLiteral("TT_UNIT")}, {QStringLiteral("шт")});
    });
    const QList<int> keys = cdsLineKeys(*td1, key);
    ASSERT_EQ(keys.size(), 3);
    lines.last();
    EXPECT_EQ(lines.asInteger(QStringLiteral("TT_KEY_ID")), keys.last());
    // The extra column reaches all three lines, not just the added one: the two loaded lines were
    // not edited and still receive "шт". Extra names and values pair by position.
    EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_UNIT='шт'")), 3);
    // An extra name that is no column of the table is refused.
    EXPECT_ANY_THROW(td1->RunWrite([&] {
        s.WriteDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines, QStringLiteral("TT_DOC_ID"),
                      QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *td1->NewWriteQuery(), td1->WriteQuery(),
                      {QStringLiteral("NO_SUCH_COLUMN")}, {QStringLiteral("1")});
    }));
}

TEST_F(ClientDSTest, ASaveThatDidNotCommitIsWrittenWholeByTheNextSave)
{
    TClientDS s(nullptr);
    cdsOpenAct(s, *td1, 0);
    data::MemDataSet& master = *s.ClientDataSet(0);
    data::MemDataSet& lines = *s.ClientDataSet(1);
    master.append();
    master.setValue(QStringLiteral("A_NUMBER"), QStringLiteral("Р-1"));
    master.post();
    lines.append();
    lines.setValue(QStringLiteral("TT_SNAME"), QStringLiteral("Цемент"));
    lines.post();
    int key = 0;
    // The first save writes everything, then its transaction is rolled back (a failed commit).
    td1->StartWrite();
    ASSERT_TRUE(s.WriteMaster(QStringLiteral("Іван"), 0, QStringLiteral("ACT_KEY_GEN"), QString(), QStringLiteral("A_USERNAME"),
                              QStringLiteral("A_KEY_ID"), QStringLiteral("A_CHNG_DDATE"), QStringLiteral("ACT"), {}, QString(),
                              td1->WriteQuery(), *td1->NewWriteQuery(), master, key));
    s.WriteDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines, QStringLiteral("TT_DOC_ID"),
                  QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *td1->NewWriteQuery(), td1->WriteQuery(), {}, {},
                  QStringLiteral("DOC_TOVAR_KEY_GEN"));
    td1->RollbackWrite();
    ASSERT_GT(key, 0);
    EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM ACT")), 0);
    // Both writes had gone through before the rollback, so the session must take its changes back
    // as unsaved. If they stayed marked as written, the next save would skip the line.
    EXPECT_TRUE(s.HasChanges());
    // The next save, with the keys the first one handed out, writes the record and its line,
    // asking nothing: the record was never in the database.
    ASSERT_TRUE(cdsSave(s, *td1, key));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_FALSE(s.HasChanges());
    EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM ACT")), 1);
    // One line and the same key on both sides show that the repeated save inserted the line once
    // and that the data set agrees with the database.
    const QList<int> keys = cdsLineKeys(*td1, key);
    ASSERT_EQ(keys.size(), 1);
    lines.first();
    EXPECT_EQ(lines.asInteger(QStringLiteral("TT_KEY_ID")), keys[0]);
}

// Two windows edit one act, of two users or of one user (two windows, or one login on two
// computers). The later save asks in both cases. With Yes the lines touched there are
// written and those only: a line the other window changed and this one did not keeps the
// other window's values. After that each save asks only about what came after it.
void cdsAnyWriterIsAsked(TD1& first, TD1& second, testsupport::MessageRecorder& messages)
{
    // Each pass adds its own act, and the counter gives it a number of its own; cdsSave would
    // refuse a number that another act already has.
    int n = 0;
    // The first name is the one this window saves under too. A check that only compared user names
    // would let that pass go through without a question.
    for (const QString& otherUser : {QStringLiteral("Іван"), QStringLiteral("Петро")}) {
        SCOPED_TRACE(otherUser.toStdString());
        messages.clear();
        const int key = cdsAddAct(first, QStringLiteral("Л-%1").arg(++n));
        first.ExecSqlParams(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_NUMBER) "
                                          "VALUES ('ACT', :K, 'Валик', 2)"),
                           {QStringLiteral("K")}, {key}, true);
        cdsAgeAct(first, key);
        // Both windows read the act before either saves, so they start from the same change time
        // and the lines "Валик:2", "Пензель:2" and "Фарба:2".
        TClientDS mine(nullptr), theirs(nullptr);
        cdsOpenAct(mine, first, key);
        cdsOpenAct(theirs, second, key);

        cdsSetLine(*theirs.ClientDataSet(1), QStringLiteral("Фарба"), 7);
        cdsSetLine(*theirs.ClientDataSet(1), QStringLiteral("Пензель"), 8);
        cdsSet(*theirs.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("їхній"));
        int k = key;
        ASSERT_TRUE(cdsSave(theirs, second, k, otherUser));
        ASSERT_TRUE(messages.texts().isEmpty());

        data::MemDataSet& lines = *mine.ClientDataSet(1);
        // Each kind of change meets the other save: "Пензель" was changed in both windows, "Валик"
        // is removed here, "Шпатель" is added here, and "Фарба" was changed only there. After Yes
        // this gives Пензель:3, no Валик, Шпатель:1 and Фарба:7.
        cdsSetLine(lines, QStringLiteral("Пензель"), 3);
        ASSERT_TRUE(lines.locate(QStringLiteral("TT_SNAME"), QStringLiteral("Валик")));
        lines.remove();
        cdsAppendLine(lines, QStringLiteral("Шпатель"));
        cdsSet(*mine.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("мій"));
        const QStringList theirLines{QStringLiteral("Валик:2"), QStringLiteral("Пензель:8"), QStringLiteral("Фарба:7")};
        const QString question = QStringLiteral("Під час роботи інформація про цей запис була змінена користувачем: ")
            + otherUser + QStringLiteral("\r\nЗберегти все одно?");

        messages.answer(core::mrNo);
        EXPECT_FALSE(cdsSave(mine, first, k));
        EXPECT_EQ(messages.texts(), QStringList{question});
        EXPECT_EQ(cdsLines(first, key), theirLines);
        EXPECT_EQ(cdsActValue(first, key, QStringLiteral("A_STATUS")), QStringLiteral("їхній"));
        // Three lines were loaded, one removed and one added. The count of 3 after No shows that
        // the refused save left both edits in place.
        EXPECT_EQ(lines.recordCount(), 3);
        EXPECT_TRUE(mine.HasChanges());

        messages.clear();
        messages.answer(core::mrYes);
        // Answering No does not settle the conflict, so the same question comes again at the next
        // attempt. Only a save that goes through makes this window's copy the current one.
        EXPECT_TRUE(cdsSave(mine, first, k));
        EXPECT_EQ(messages.texts(), QStringList{question});
        EXPECT_EQ(cdsLines(first, key),
                  (QStringList{QStringLiteral("Пензель:3"), QStringLiteral("Фарба:7"), QStringLiteral("Шпатель:1")}));
        EXPECT_EQ(cdsActValue(first, key, QStringLiteral("A_STATUS")), QStringLiteral("мій"));

        // This window saved last: its next save asks nothing.
        messages.clear();
        cdsSet(*mine.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("мій 2"));
        EXPECT_TRUE(cdsSave(mine, first, k));
        EXPECT_TRUE(messages.texts().isEmpty());
        EXPECT_EQ(cdsActValue(first, key, QStringLiteral("A_STATUS")), QStringLiteral("мій 2"));

        // The other window is asked in turn, about this user.
        messages.answer(core::mrNo);
        // The other window still holds the change time of its own save, and this window has saved
        // twice since. It is now the stale one, and the question names the user who wrote last.
        cdsSet(*theirs.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("їхній 2"));
        EXPECT_FALSE(cdsSave(theirs, second, k, otherUser));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                                "користувачем: Іван\r\nЗберегти все одно?")});
        EXPECT_EQ(cdsActValue(first, key, QStringLiteral("A_STATUS")), QStringLiteral("мій 2"));
    }
}

// Another session holds the act in a running write. The save waits no longer than the lock
// time-out, tells that another user is changing the record and keeps everything typed;
// once the other write has ended, saving again writes it all.
TEST_F(ClientDSTest, SaveOfARecordAnotherWriteHoldsGivesUpAndKeepsTheEdits)
{
    const int key = cdsAddAct(*td1, QStringLiteral("Б-1"));
    // The limit must end well before the holder lets go by itself after 20 seconds; otherwise the
    // save could succeed late and the test would prove nothing.
    td1->SetWriteLockTimeout(1);
    TClientDS s(nullptr);
    cdsOpenAct(s, *td1, key);
    data::MemDataSet& master = *s.ClientDataSet(0);
    data::MemDataSet& lines = *s.ClientDataSet(1);
    cdsSet(master, QStringLiteral("A_STATUS"), QStringLiteral("мій"));
    cdsAppendLine(lines, QStringLiteral("Новий"));

    // Two signals order the threads: held says that the row is locked, released lets the other
    // write end. The promises are declared before the future from std::async, whose destructor
    // waits for the thread, so they outlive it even when an assertion leaves the test early.
    std::promise<void> held, released;
    // The async policy forces a real thread; a deferred task would run only at get(), and held
    // would never be set. The thread opens its own connection because it plays another user, and
    // it owns the future it waits on through the capture.
    auto holder = std::async(std::launch::async, [&, until = released.get_future()] {
        db::Database d;
        db::ConnectParams p;
        p.database = dbPath;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::writeParams());
        db::Query q(d, t);
        q.setSql(QStringLiteral("UPDATE ACT SET A_STATUS='чужий' WHERE A_KEY_ID=:K"));
        q.setParam(QStringLiteral("K"), key);
        q.exec();
        held.set_value();
        // Without a time-out the save would wait until this write ends.
        until.wait_for(std::chrono::seconds(20));
        // Rolled back, so "чужий" is not stored and the act's change time stays as the session
        // read it. The second save therefore goes through without a question.
        t.rollback();
    });
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    int k = key;
    // The result is only stored here. The holder is released and joined first, so a failed check
    // further down does not leave the other write running.
    const bool written = cdsEditorSave(s, *td1, k);
    released.set_value();
    holder.get();
    EXPECT_FALSE(written);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Запис зараз змінює інший користувач. Спробуйте зберегти пізніше.")});
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    EXPECT_EQ(master.asString(QStringLiteral("A_STATUS")), QStringLiteral("мій"));
    // Two loaded lines and the added one. Together with the kept status this shows that a save
    // given up at the lock takes nothing from the editor, so the user can simply try again.
    EXPECT_EQ(lines.recordCount(), 3);
    EXPECT_TRUE(s.HasChanges());

    messages->clear();
    EXPECT_TRUE(cdsEditorSave(s, *td1, k));
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(cdsActValue(*td1, key, QStringLiteral("A_STATUS")), QStringLiteral("мій"));
    EXPECT_EQ(cdsLines(*td1, key),
              (QStringList{QStringLiteral("Новий:1"), QStringLiteral("Пензель:2"), QStringLiteral("Фарба:2")}));
}

// Another user deletes the record while it is open here, read from the database or created
// and saved in this session. The save asks; No writes nothing and leaves the editor as it
// was; Yes writes the record under a new key with its lines as new rows. A session that may
// not ask writes nothing. The record never returns under its old key.
TEST_F(ClientDSTest, RecordDeletedByAnotherUserComesBackOnlyAsANewRecordWhenAsked)
{
    // The silent case carries the answer Yes on purpose: with no question asked the answer must
    // not matter, and nothing is written.
    struct Case {
        const char* name;
        bool createdHere;
        bool silent;
        int answer;
    };
    const Case cases[] = {
        {"read, No", false, false, core::mrNo},
        {"read, Yes", false, false, core::mrYes},
        {"created here, Yes", true, false, core::mrYes},
        {"silent", false, true, core::mrYes},
    };
    const QString question = QStringLiteral("Запис видалив інший користувач. Зберегти його як новий запис?");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages->clear();
        const QString number = QStringLiteral("В-%1").arg(++n);
        TClientDS s(nullptr);
        int key = 0;
        if (c.createdHere) {
            cdsOpenAct(s, *td1, 0);
            data::MemDataSet& master = *s.ClientDataSet(0);
            master.append();
            master.setValue(QStringLiteral("A_NUMBER"), number);
            master.post();
            cdsAppendLine(*s.ClientDataSet(1), QStringLiteral("Фарба"));
            cdsAppendLine(*s.ClientDataSet(1), QStringLiteral("Пензель"));
            ASSERT_TRUE(cdsSave(s, *td1, key));
        } else {
            key = cdsAddAct(*td1, number);
            cdsOpenAct(s, *td1, key);
        }
        // Taken before the delete, since these keys are gone afterwards. They serve later to show
        // that the lines of the returned record are new rows and not the old ones revived.
        const QList<int> oldLines = cdsLineKeys(*td1, key);
        ASSERT_EQ(oldLines.size(), 2);
        auto other = cdsSecondSession(dbPath);
        // The statement names only the act, yet the checks below find no lines under the old key
        // either. Yes must therefore insert the two lines this session still holds, although they
        // were not edited.
        other->ExecSqlParams(QStringLiteral("DELETE FROM ACT WHERE A_KEY_ID=:K"), {QStringLiteral("K")}, {key}, true);

        data::MemDataSet& master = *s.ClientDataSet(0);
        data::MemDataSet& lines = *s.ClientDataSet(1);
        // Set after the record is open, so the silence applies to the save under test and not to
        // the preparation.
        s.SilentMode = c.silent;
        cdsSet(master, QStringLiteral("A_STATUS"), QStringLiteral("після видалення"));
        cdsAppendLine(lines, QStringLiteral("Додатковий"));
        messages->answer(c.answer);
        int k = key;
        const bool written = cdsSave(s, *td1, k);
        // The record is written in two of the four cases: Yes after reading it and Yes after
        // creating it here. In the other two the key keeps its old value and the count of acts
        // with this number stays 0.
        EXPECT_EQ(written, !c.silent && c.answer == core::mrYes);
        EXPECT_EQ(messages->texts(), c.silent ? QStringList() : QStringList{question});
        EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM ACT WHERE A_KEY_ID=") + QString::number(key)), 0);
        EXPECT_TRUE(cdsLineKeys(*td1, key).isEmpty());
        if (!written) {
            EXPECT_EQ(k, key);
            EXPECT_EQ(cdsScalar(*td1, QStringLiteral("SELECT COUNT(*) FROM ACT WHERE A_NUMBER='") + number + QLatin1Char('\'')), 0);
            EXPECT_EQ(master.asString(QStringLiteral("A_STATUS")), QStringLiteral("після видалення"));
            EXPECT_EQ(lines.recordCount(), 3);
            EXPECT_TRUE(s.HasChanges());
            continue;
        }
        EXPECT_GT(k, 0);
        EXPECT_NE(k, key);
        EXPECT_EQ(master.asInteger(QStringLiteral("A_KEY_ID")), k);
        EXPECT_EQ(cdsActValue(*td1, k, QStringLiteral("A_STATUS")), QStringLiteral("після видалення"));
        const QList<int> newLines = cdsLineKeys(*td1, k);
        // The two lines from before the deletion and the one added after it. A save that wrote
        // only changed lines would leave 1.
        EXPECT_EQ(newLines.size(), 3);
        for (const int old : oldLines) EXPECT_FALSE(newLines.contains(old)) << old;
        QList<int> held;
        for (lines.first(); !lines.eof(); lines.next()) held << lines.asInteger(QStringLiteral("TT_KEY_ID"));
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, newLines);

        // Saved again: an ordinary update of the new record, nothing asked.
        messages->clear();
        cdsSet(master, QStringLiteral("A_STATUS"), QStringLiteral("ще раз"));
        EXPECT_TRUE(cdsSave(s, *td1, k));
        EXPECT_TRUE(messages->texts().isEmpty());
        EXPECT_EQ(cdsActValue(*td1, k, QStringLiteral("A_STATUS")), QStringLiteral("ще раз"));
        EXPECT_EQ(cdsLineKeys(*td1, k), newLines);
    }
}

// Two sessions edit one record; the later save asks, and whatever the answer, nothing is lost:
// No keeps the other user's data in the database and this user's edits in the editor.
void cdsConcurrentEdit(TD1& first, TD1& second, testsupport::MessageRecorder& messages)
{
    const int key = cdsAddAct(first, QStringLiteral("К-1"));
    TClientDS mine(nullptr), theirs(nullptr);
    cdsOpenAct(mine, first, key);
    cdsOpenAct(theirs, second, key);
    cdsSet(*theirs.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("їхній"));
    int k = key;
    ASSERT_TRUE(cdsSave(theirs, second, k, QStringLiteral("Петро")));
    cdsSet(*mine.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("мій"));

    // The read transaction is committed before each look at the status, because the other session
    // writes between the calls.
    const auto stored = [&] {
        first.ReadTransaction().commitRetaining();
        return first.SelectValue(QStringLiteral("SELECT A_STATUS FROM ACT WHERE A_KEY_ID=:K"), {QStringLiteral("K")},
                                 {key}, QStringLiteral("A_STATUS"), QMetaType::QString).toString();
    };
    // The first attempt is refused and the second accepted with the same edit in memory. "їхній"
    // has to be in the database after the first and "мій" after the second, with the editor
    // showing "мій" all along.
    messages.answer(core::mrNo);
    EXPECT_FALSE(cdsSave(mine, first, k));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                           "користувачем: Петро\r\nЗберегти все одно?")});
    EXPECT_EQ(stored(), QStringLiteral("їхній"));
    EXPECT_EQ(mine.ClientDataSet(0)->asString(QStringLiteral("A_STATUS")), QStringLiteral("мій"));

    messages.clear();
    messages.answer(core::mrYes);
    EXPECT_TRUE(cdsSave(mine, first, k));
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(stored(), QStringLiteral("мій"));
    // The save also records who wrote last. This name is what the next question to another user
    // would show, so it has to change from Петро to Іван.
    EXPECT_EQ(first.SelectValue(QStringLiteral("SELECT A_USERNAME FROM ACT WHERE A_KEY_ID=:K"), {QStringLiteral("K")},
                                {key}, QStringLiteral("A_USERNAME"), QMetaType::QString).toString(),
              QStringLiteral("Іван"));

    // The last writer was this user: no question.
    messages.clear();
    cdsSet(*mine.ClientDataSet(0), QStringLiteral("A_STATUS"), QStringLiteral("мій 2"));
    EXPECT_TRUE(cdsSave(mine, first, k));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(stored(), QStringLiteral("мій 2"));
}

TEST_F(ClientDSTest, ConcurrentChangeAsksAndLosesNothingEmbedded)
{
    TD1 other;
    db::ConnectParams p;
    p.database = dbPath;
    other.OpenConnection(p);
    cdsConcurrentEdit(*td1, other, *messages);
}

// Two sessions on a fresh database of the test server, when there is one.
void cdsOnTheServer(const QString& file, const std::function<void(TD1&, TD1&)>& body)
{
    // Host and port come as one text divided by a slash, so "host/port" splits into its two parts.
    // GTEST_SKIP returns from this helper alone; the tests that call it do nothing afterwards, so
    // they end as skipped.
    const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
    if (address.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    const QString host = address.section(QLatin1Char('/'), 0, 0), port = address.section(QLatin1Char('/'), 1, 1);
    const QString path = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR") + QLatin1Char('/') + file;
    // A file left by an earlier run would stand in the way of create(). The path is removed here
    // and also handed to the server, so the folder must have the same path for both.
    QFile::remove(path);
    db::ConnectParams p;
    p.database = host + QLatin1Char('/') + port + QLatin1Char(':') + path;
    p.password = QStringLiteral("masterkey");
    {
        // The inner block closes this connection before the two sessions open theirs. runFile
        // returns what went wrong, so an empty result means that the whole schema script ran.
        db::Database d;
        d.create(p, 8192, false);
        ASSERT_TRUE(db::ScriptRunner(d).runFile(testsupport::sqlDir() + QStringLiteral("/ved.sql")).isEmpty());
    }
    TD1 first, second;
    // The switch has to come before OpenConnection, as the connection is made in that call. Both
    // sessions then reach the database through the server.
    first.SetEmbeddedServer(false);
    second.SetEmbeddedServer(false);
    first.OpenConnection(p);
    second.OpenConnection(p);
    body(first, second);
}

TEST_F(ClientDSTest, ConcurrentChangeAsksAndLosesNothingOnTheServer)
{
    cdsOnTheServer(QStringLiteral("client-ds.fdb"), [&](TD1& first, TD1& second) { cdsConcurrentEdit(first, second, *messages); });
}

TEST_F(ClientDSTest, ConcurrentChangeOfAnyWriterIsAskedAndLinesNotTouchedHereKeepTheirValuesEmbedded)
{
    // The second session is a temporary and lives until the end of the full expression, so it
    // outlasts the whole scenario run inside the call.
    cdsAnyWriterIsAsked(*td1, *cdsSecondSession(dbPath), *messages);
}

TEST_F(ClientDSTest, ConcurrentChangeOfAnyWriterIsAskedAndLinesNotTouchedHereKeepTheirValuesOnTheServer)
{
    // The file name differs from that of the other server test, so neither removes the database of
    // the other.
    cdsOnTheServer(QStringLiteral("client-ds-writers.fdb"),
                   [&](TD1& first, TD1& second) { cdsAnyWriterIsAsked(first, second, *messages); });
}

// "name:number" of every row of the lines, by name.
QStringList cdsRows(const data::MemDataSet& lines, const QList<QVariantList>& rows)
{
    // The rows are bare value lists in the field order of the lines, so the positions are looked
    // up in that data set. The result has the form of cdsLines, which lets one expected list serve
    // for rows in memory and in the database.
    QStringList out;
    const int name = lines.fieldIndex(QStringLiteral("TT_SNAME")), number = lines.fieldIndex(QStringLiteral("TT_NUMBER"));
    for (const QVariantList& row : rows) out << row.value(name).toString() + QLatin1Char(':') + QString::number(row.value(number).toDouble());
    std::sort(out.begin(), out.end());
    return out;
}

// Saved over another user's save: the lines the write leaves are this user's added and
// changed lines, the other's lines and values where this user touched nothing, less what
// this user removed; the lines take them as stored, and a write that does not commit
// gives the user back his own lines and changes for the next try.
TEST_F(ClientDSTest, LinesAsStoredAfterAConcurrentSaveAndTheUsersOwnAfterARollback)
{
    const int key = cdsAddAct(*td1, QStringLiteral("К-1"));
    TClientDS mine(nullptr), theirs(nullptr);
    cdsOpenAct(mine, *td1, key);
    auto other = cdsSecondSession(dbPath);
    cdsOpenAct(theirs, *other, key);
    cdsSetLine(*theirs.ClientDataSet(1), QStringLiteral("Фарба"), 5);
    cdsAppendLine(*theirs.ClientDataSet(1), QStringLiteral("Валик"));
    int k = key;
    ASSERT_TRUE(cdsSave(theirs, *other, k, QStringLiteral("Петро")));

    data::MemDataSet& lines = *mine.ClientDataSet(1);
    cdsSetLine(lines, QStringLiteral("Пензель"), 3);
    cdsAppendLine(lines, QStringLiteral("Шпатель"));
    // "Валик" and the 5 for "Фарба" come from the other user, "Пензель:3" and "Шпатель:1" from
    // this one. No line was changed on both sides, so both users' work survives in full.
    const QStringList expected{QStringLiteral("Валик:1"), QStringLiteral("Пензель:3"), QStringLiteral("Фарба:5"),
                               QStringLiteral("Шпатель:1")};
    // Reads through a write query, inside the running write, so the rows written there are visible
    // before the commit. A read through the read transaction would miss them.
    const auto storedRows = [&] {
        return mine.StoredDetailRows(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines,
                                     QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"),
                                     *td1->NewWriteQuery());
    };
    // The rollback pass comes first because the second pass saves what it gave back. If it
    // restored too little, the committed result would differ from the expected lines.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        // Set in each pass: after the rollback the session's copy is as stale as before, so the
        // question comes up again.
        messages->answer(core::mrYes);
        td1->StartWrite();
        ASSERT_TRUE(mine.WriteMaster(QStringLiteral("Іван"), 0, QStringLiteral("ACT_KEY_GEN"), QString(),
                                     QStringLiteral("A_USERNAME"), QStringLiteral("A_KEY_ID"),
                                     QStringLiteral("A_CHNG_DDATE"), QStringLiteral("ACT"), {}, QString(),
                                     td1->WriteQuery(), *td1->NewWriteQuery(), *mine.ClientDataSet(0), k));
        EXPECT_TRUE(mine.RecordChangedMeanwhile());
        // What the write will leave, and then what it left.
        EXPECT_EQ(cdsRows(lines, storedRows()), expected);
        mine.WriteDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines, QStringLiteral("TT_DOC_ID"),
                         QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *td1->NewWriteQuery(),
                         td1->WriteQuery(), {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN"));
        EXPECT_EQ(cdsRows(lines, storedRows()), expected);
        // Takes the rows as stored, including the other user's "Валик", so the count goes from 3
        // to 4 and nothing is pending. This holds only if the transaction commits; the branch
        // below covers the other end.
        mine.AdoptStoredDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines,
                               QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"),
                               *td1->NewWriteQuery());
        EXPECT_EQ(lines.recordCount(), 4);
        EXPECT_FALSE(lines.hasChanges());
        if (!commit) {
            td1->RollbackWrite();
            EXPECT_EQ(cdsLines(*td1, key), (QStringList{QStringLiteral("Валик:1"), QStringLiteral("Пензель:2"),
                                                        QStringLiteral("Фарба:5")}));
            // Back to the user's own three lines: "Фарба", "Пензель" and the added "Шпатель". The
            // adopted "Валик" is gone from memory though it stays in the database, and the edits
            // count as unsaved again.
            EXPECT_EQ(lines.recordCount(), 3);
            EXPECT_TRUE(lines.hasChanges());
            EXPECT_TRUE(mine.HasChanges());
            continue;
        }
        td1->CommitWrite();
        EXPECT_EQ(cdsLines(*td1, key), expected);
        EXPECT_FALSE(mine.HasChanges());
    }
}

// Lines read with more than their table's columns are written with the table's columns
// only; lines read as the whole table are written with the columns they were read with.
TEST_F(ClientDSTest, LinesReadWithOtherColumnsAreWrittenWithTheirTablesColumns)
{
    // The first statement brings ACT_NUMBER from the joined table, which DOC_TOVAR does not have;
    // an update that named it would fail. The second reads the plain table through an alias and
    // has no foreign column.
    for (const char* linesSql :
         {"SELECT TT.*, A.A_NUMBER AS ACT_NUMBER FROM DOC_TOVAR TT JOIN ACT A ON A.A_KEY_ID=TT.TT_DOC_ID "
          "WHERE TT.TT_DOC_TABLE=:TT_DOC_TABLE AND TT.TT_DOC_ID=:TT_DOC_ID ORDER BY TT.TT_KEY_ID",
          "SELECT TT.* FROM DOC_TOVAR TT WHERE TT.TT_DOC_TABLE=:TT_DOC_TABLE AND TT.TT_DOC_ID=:TT_DOC_ID"}) {
        SCOPED_TRACE(linesSql);
        // The number is derived from the statement, with three digits at most, since cdsSave
        // refuses a number held by another act.
        int key = cdsAddAct(*td1, QStringLiteral("А-") + QString::number(qHash(QString::fromLatin1(linesSql)) % 1000));
        TClientDS s(nullptr);
        s.OpenTables(td1->Database(), td1->ReadTransaction(),
                     TClientDS::MakeSqlList(kActSql, QString::fromLatin1(linesSql)),
                     TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")}),
                     TClientDS::MakeRows2({QString::number(key)}, {QStringLiteral("ACT"), QString::number(key)}));
        cdsSetLine(*s.ClientDataSet(1), QString::fromUtf8("Фарба"), 7);
        ASSERT_TRUE(cdsSave(s, *td1, key));
        EXPECT_EQ(cdsLines(*td1, key), (QStringList{QString::fromUtf8("Пензель:2"), QString::fromUtf8("Фарба:7")}));
    }
}

TEST(ClientDSRoutines, TheWholeTableOfASelect)
{
    // A table is named only when the select consists of a single star over a single table, with
    // any alias matching. The name comes back in capitals: "select tt.* from doc_tovar tt" gives
    // "DOC_TOVAR". A join, a second table, an extra column, a foreign alias or a call with
    // parameters gives an empty text, as such rows may not match one table's columns.
    const struct {
        const char* sql;
        const char* table;
    } cases[] = {
        {"SELECT * FROM DOC_TOVAR WHERE TT_DOC_ID=:K ORDER BY TT_KEY_ID", "DOC_TOVAR"},
        {"select tt.* from doc_tovar tt  where (tt.tt_doc_id=:k)", "DOC_TOVAR"},
        {" SELECT * FROM ACT", "ACT"},
        {"SELECT ACT.* FROM ACT ORDER BY A_KEY_ID", "ACT"},
        {"SELECT TT.*, A.A_NUMBER FROM DOC_TOVAR TT JOIN ACT A ON A.A_KEY_ID=TT.TT_DOC_ID", ""},
        {"SELECT TT.* FROM DOC_TOVAR TT LEFT JOIN ACT A ON A.A_KEY_ID=TT.TT_DOC_ID", ""},
        {"SELECT TT.TT_SNAME, TT.* FROM DOC_TOVAR TT", ""},
        {"SELECT A.* FROM DOC_TOVAR TT", ""},
        {"SELECT * FROM DOC_TOVAR TT, ACT A", ""},
        {"SELECT * FROM DOC_TOVAR_VIEW(:K)", ""},
        {"SELECT TT_SNAME FROM DOC_TOVAR", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeTableOfSelect(QString::fromLatin1(c.sql)), QString::fromLatin1(c.table)) << c.sql;
}

TEST(ClientDSRoutines, CopiesStructureAndRowsAsUnchanged)
{
    data::MemDataSet source, target;
    source.setFieldDefs({{QStringLiteral("ID"), data::FieldKind::AutoInc}, {QStringLiteral("NAME"), data::FieldKind::String, 10}});
    // Set on the source so that the copy has something to drop: the target takes the names and
    // types but not the demand for a value, and its automatic key can be written.
    source.fieldDef(QStringLiteral("NAME")).required = true;
    source.createDataSet();
    for (const char* n : {"a", "b"}) {
        source.append();
        source.setValue(QStringLiteral("NAME"), QString::fromLatin1(n));
        source.post();
    }
    CopyDataSetStructure(source, target);
    EXPECT_FALSE(target.fieldDef(QStringLiteral("NAME")).required);
    EXPECT_FALSE(target.fieldDef(QStringLiteral("ID")).readOnly);
    // The structure has to be there before the rows. They arrive as already saved, so a later save
    // of the target would not take copied rows for new ones.
    CopyDataSetRows(source, target);
    EXPECT_EQ(target.recordCount(), 2);
    EXPECT_FALSE(target.hasChanges());
    target.last();
    EXPECT_EQ(target.asString(QStringLiteral("NAME")), QStringLiteral("b"));
    // Goes further than removing rows: the data set is closed and its field definitions are
    // dropped, so a new structure must be set before it can be used again.
    ClearClientDataSet(target);
    EXPECT_FALSE(target.isActive());
    EXPECT_EQ(target.fieldCount(), 0);
}

} // namespace
