// Arrays, dataset presets, key lists, blob transfers through files, streams and the
// database, and text insertion at the caret.
#include "core/session/TD1.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Returns an open dataset without rows, owned by the caller. The field definitions go in before
// createDataSet(), which makes the dataset active; a set that only gets setFieldDefs() stays
// closed, as one test below relies on.
std::unique_ptr<data::MemDataSet> td2ArraysDataSet(const QList<data::FieldDef>& defs)
{
    auto ds = std::make_unique<data::MemDataSet>();
    ds->setFieldDefs(defs);
    ds->createDataSet();
    return ds;
}

// A file that cannot be opened reads as an empty array, so a missing file looks like an empty one.
// Callers compare with non-empty content, which makes a vanished file fail the check.
QByteArray td2ArraysRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on. The QFile destructor flushes and closes, so the bytes are readable as soon
// as this returns.
void td2ArraysWrite(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Files a save leaves behind beside its target (its files in the making are hidden).
QStringList td2ArraysHiddenEntries(const QString& folder)
{
    // QDir::Hidden is needed because Qt otherwise leaves dot files out of the listing; QDir::Files
    // keeps the folder entries "." and ".." from matching the pattern.
    return QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(TD2Arrays, CopiesOfArrays)
{
    // The target starts with an item so that appending instead of replacing would show up.
    TOpenArray names{"old"};
    TD2::MakeOpenArray({"a", "b", "c"}, names);
    EXPECT_EQ(names, QStringList({"a", "b", "c"}));
    TD2::MakeOpenArray({}, names);
    EXPECT_TRUE(names.isEmpty());
    TIntArr ints{9};
    TD2::MakeIntArr({3, 1, 2}, ints);
    EXPECT_EQ(ints, QList<int>({3, 1, 2}));
    names = {"x"};
    TD2::ClearOpenArray(names);
    EXPECT_TRUE(names.isEmpty());
}

TEST(TD2Arrays, PresetValuesOfAnEditSession)
{
    auto master = td2ArraysDataSet({{"D_KEY_ID", data::FieldKind::Integer}, {"D_NAME", data::FieldKind::String, 30}});
    auto lines = td2ArraysDataSet({{"L_KEY_ID", data::FieldKind::Integer}, {"D_NAME", data::FieldKind::String, 30}});
    auto closed = std::make_unique<data::MemDataSet>();
    closed->setFieldDefs({{"D_NAME", data::FieldKind::String, 30}});
    // One posted row leaves this dataset browsing on a current row, while master stays without
    // rows. The two therefore reach different states in the first call below.
    lines->append();
    lines->setValue("L_KEY_ID", 7);
    lines->post();
    using State = data::MemDataSet::State;

    // Names no dataset has: no value changes, yet every open dataset is in edit or insert.
    TD2::SetClientDSValues({master.get(), lines.get(), closed.get(), nullptr}, {"NOPE"}, {"1"});
    // With no row to edit, master is given a new one; lines has a current row and goes into edit
    // on it.
    EXPECT_EQ(master->state(), State::Insert);
    EXPECT_EQ(lines->state(), State::Edit);
    EXPECT_EQ(lines->asInteger("L_KEY_ID"), 7);
    // The closed dataset is passed over, not opened, and the null pointer in the list is
    // tolerated.
    EXPECT_FALSE(closed->isActive());
    // The row being inserted already counts, although it has not been posted.
    EXPECT_EQ(master->recordCount(), 1);

    // Values as text, by position; the datasets stay in their state.
    TD2::SetClientDSValues({master.get(), lines.get()}, {"D_KEY_ID", "D_NAME"}, {"12", "Назва"});
    EXPECT_EQ(master->asInteger("D_KEY_ID"), 12);
    EXPECT_EQ(master->asString("D_NAME"), "Назва");
    EXPECT_EQ(lines->asString("D_NAME"), "Назва");
    // D_KEY_ID does not exist in this dataset, so its "12" is skipped here while D_NAME from the
    // same call is set.
    EXPECT_EQ(lines->asInteger("L_KEY_ID"), 7);
    // Still one row: the second call wrote into the pending insert and did not append another.
    EXPECT_EQ(master->recordCount(), 1);

    // A value the field cannot take reaches the caller; arrays of unequal length are refused.
    EXPECT_THROW(TD2::SetDataSetValues(master.get(), {"D_KEY_ID"}, {"abc"}), VedError);
    EXPECT_THROW(TD2::SetDataSetValues(master.get(), {"D_KEY_ID", "D_NAME"}, {"1"}), ProgramError);
}

TEST(TD2Arrays, DeleteRowsByKeys)
{
    // Keys may come in any order and with spaces after the comma, and unknown keys or an empty
    // list delete nothing. The "11" case guards against comparing by substring: it contains the
    // text "1", yet row 1 must stay.
    struct Case {
        const char* keys;
        QList<int> left;
    } const cases[] = {
        {"3,1", {2}},
        {"1, 2", {3}},
        {"4", {1, 2, 3}},
        {"", {1, 2, 3}},
        {"1,2,3", {}},
        {"11", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case deletes rows, so each one starts from a fresh set holding 1, 2, 3.
        auto ds = td2ArraysDataSet({{"K", data::FieldKind::Integer}});
        for (int k : {1, 2, 3}) {
            ds->append();
            ds->setValue("K", k);
            ds->post();
        }
        TD2::DeleteRowsByKeys(c.keys, "K", ds.get());
        QList<int> left;
        for (int row = 0; row < ds->recordCount(); ++row) left << ds->value(row, 0).toInt();
        EXPECT_EQ(left, c.left);
    }
}

TEST(TD2Arrays, BlobFieldsThroughFilesAndStreams)
{
    testsupport::TempDir dir;
    testsupport::MessageRecorder messages;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. It counts three raw bytes, one space and the six letters of "binary", 10 in all.
    const QByteArray bytes("\x00\x01\xff binary", 10);
    const QString source = dir.path() + "/source.bin";
    td2ArraysWrite(source, bytes);

    auto ds = td2ArraysDataSet({{"DATA", data::FieldKind::Blob}, {"TEXT", data::FieldKind::Memo}});
    // A dataset without a row counts as having an empty blob.
    EXPECT_TRUE(TD2::IsBlobEmpty(ds.get(), "DATA"));
    // An empty dataset gets a row to load into.
    TD2::LoadBlobFieldFromFile(ds.get(), "DATA", source);
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Insert);
    EXPECT_FALSE(TD2::IsBlobEmpty(ds.get(), "DATA"));
    QBuffer text;
    // QBuffer ignores setData() while it is open, so the content goes in first.
    text.setData("Текст нотатки");
    text.open(QIODevice::ReadOnly);
    TD2::LoadBlobFieldFromStream(ds.get(), "TEXT", text);
    // Both loads went into the same pending row, so one post stores DATA and TEXT together.
    ds->post();

    // Saving replaces an existing file.
    const QString target = dir.path() + "/target.bin";
    // The old content has 26 bytes against the 10 new ones, so overwriting without truncating
    // would leave a visible tail.
    td2ArraysWrite(target, "old content that is longer");
    TD2::SaveBlobFieldToFile(ds.get(), "DATA", target);
    EXPECT_EQ(td2ArraysRead(target), bytes);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TD2::SaveBlobFieldToStream(ds.get(), "TEXT", out);
    EXPECT_EQ(QString::fromUtf8(out.data()), "Текст нотатки");

    // Loading into a browsed row puts it into edit.
    TD2::LoadBlobFieldFromFile(ds.get(), "DATA", source);
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Edit);
    // Back to browsing first, so that the failed load below can be seen to leave the state alone.
    ds->cancel();
    EXPECT_THROW(TD2::LoadBlobFieldFromFile(ds.get(), "DATA", dir.path() + "/missing"), VedError);
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Browse);

    // An empty field: "Файл відсутній!" reaches the caller and the old file stays.
    auto empty = td2ArraysDataSet({{"DATA", data::FieldKind::Blob}});
    empty->append();
    empty->post();
    // Handlers are tried in order. AbortError stands ahead of VedError so that a silent abort is
    // reported as such and cannot be taken for the expected error.
    try {
        TD2::SaveBlobFieldToFile(empty.get(), "DATA", target);
        FAIL() << "no exception";
    } catch (const AbortError&) {
        FAIL() << "silent abort";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), "Файл відсутній!");
    }
    EXPECT_EQ(td2ArraysRead(target), bytes);
    // The empty field was reported through the exception alone. The recorder must still be empty
    // here, since the check after the next save expects exactly one message.
    EXPECT_TRUE(messages.texts().isEmpty());

    // A target that cannot be removed: one message, then a silent abort.
    const QString busy = dir.path() + "/busy";
    // The target is a folder with another folder inside it, which cannot be removed like a plain
    // file.
    ASSERT_TRUE(QDir().mkpath(busy + "/inside"));
    EXPECT_THROW(TD2::SaveBlobFieldToFile(ds.get(), "DATA", busy), AbortError);
    EXPECT_EQ(messages.texts(),
              QStringList({"Файл з такою назвою існує і він зайнятий іншою програмою. Неможливо зберегти файл."}));
    EXPECT_EQ(messages.messages().first().kind, core::MsgKind::Error);
    EXPECT_TRUE(QFileInfo::exists(busy + "/inside"));
    EXPECT_EQ(td2ArraysHiddenEntries(dir.path()), QStringList());
}

TEST(TD2Arrays, SavingNothingLeavesTheTargetAlone)
{
    testsupport::TempDir dir;
    testsupport::MessageRecorder messages;
    const QString target = dir.path() + "/kept.txt";
    td2ArraysWrite(target, "the user's own file");

    auto noRow = td2ArraysDataSet({{"DATA", data::FieldKind::Blob}});
    auto nullRow = td2ArraysDataSet({{"DATA", data::FieldKind::Blob}});
    nullRow->append();
    nullRow->post();
    auto emptyRow = td2ArraysDataSet({{"DATA", data::FieldKind::Blob}});
    emptyRow->append();
    emptyRow->setValue("DATA", QByteArray());
    emptyRow->post();
    // The pointers are borrowed from the datasets above, which outlive the loop. The four cases
    // differ in how the value is lacking: no dataset, no row, a row never given a value, and a
    // value of zero length.
    const struct {
        const char* what;
        data::MemDataSet* dataSet;
    } cases[] = {{"no dataset", nullptr}, {"no row", noRow.get()}, {"null", nullRow.get()}, {"empty", emptyRow.get()}};
    for (const auto& c : cases) {
        try {
            TD2::SaveBlobFieldToFile(c.dataSet, "DATA", target);
            // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test at the
            // first one.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const AbortError&) {
            ADD_FAILURE() << c.what << ": silent abort";
        } catch (const VedError& e) {
            EXPECT_EQ(e.text(), "Файл відсутній!") << c.what;
        }
        EXPECT_EQ(td2ArraysRead(target), "the user's own file") << c.what;
    }
    EXPECT_TRUE(messages.texts().isEmpty());
    // Lists the whole folder, hidden files included, so a leftover under any name would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.txt"}));
}

TEST(TD2Arrays, AWriteThatFailsHalfwayKeepsTheOldFile)
{
    testsupport::TempDir dir;
    testsupport::MessageRecorder messages;
    const QString target = dir.path() + "/plan.dxf";
    td2ArraysWrite(target, "the drawing as it was");
    auto ds = td2ArraysDataSet({{"DATA", data::FieldKind::Blob}});
    ds->append();
    ds->setValue("DATA", QByteArray(70000, 'n'));
    ds->post();

    // Files of this process may grow to 4 KB only, so the new content breaks off midway.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops. The hard limit keeps its saved value, which allows an ordinary
    // process to raise the soft one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        TD2::SaveBlobFieldToFile(ds.get(), "DATA", target);
    } catch (const VedError& e) {
        failed = true;
        EXPECT_EQ(e.text(), "Неможливо створити файл " + target);
    }
    // Limit and handler belong to the whole process, so both are put back before anything else is
    // checked or written. No ASSERT may stand between lowering and restoring, as its early return
    // would leave later tests with the 4 KB limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(td2ArraysRead(target), "the drawing as it was");
    EXPECT_EQ(td2ArraysHiddenEntries(dir.path()), QStringList());
    EXPECT_TRUE(messages.texts().isEmpty());

    // With room again the same save goes through, keeping the old file's permissions.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TD2::SaveBlobFieldToFile(ds.get(), "DATA", target);
    EXPECT_EQ(td2ArraysRead(target), QByteArray(70000, 'n'));
    // The mask keeps the owner, group and other bits and drops 0x0700, the bits for the current
    // user, which depend on who runs the test. Owner read 0x4000 plus owner write 0x2000 must give
    // exactly 0x6000.
    EXPECT_EQ(int(QFileInfo(target).permissions() & 0x7077), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(td2ArraysHiddenEntries(dir.path()), QStringList());
}

// Adds nothing to the base fixture, which supplies td1; it gives these tests a suite name of their
// own.
class TD2BlobSession : public testsupport::SessionTest {};

TEST_F(TD2BlobSession, BlobsOfTheDatabaseIntoFiles)
{
    testsupport::TempDir dir;
    QByteArray bytes(70000, '\0');
    // The cast keeps the low byte, so i = 37 gives 259 and is stored as 3. As 7 is odd, every byte
    // value turns up within 256 steps, zero included.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    td1->ExecSqlParams("INSERT INTO TBL_FILES (TF_KEY_ID, TF_FILENAME, TF_FILE) VALUES (:K, 'a.bin', :F)",
                       {"K", "F"}, {1, bytes}, true);
    td1->ExecSqlParams("INSERT INTO TBL_FILES (TF_KEY_ID, TF_FILENAME) VALUES (:K, 'none')", {"K"}, {2}, true);

    auto q = td1->NewQuery();
    // The order matters: the first row must be the one with the file, and next() further down must
    // land on the row without one.
    q->setSql("SELECT TF_KEY_ID, TF_FILE FROM TBL_FILES ORDER BY TF_KEY_ID");
    q->open();
    const QString target = dir.path() + "/out.bin";
    EXPECT_FALSE(TD2::IsBlobEmpty(q->field("TF_FILE")));
    TD2::SaveBlobFieldToFile(*q, "TF_FILE", target);
    EXPECT_EQ(td2ArraysRead(target), bytes);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    TD2::SaveBlobToStream(q->field("TF_FILE"), stream);
    EXPECT_EQ(stream.data(), bytes);

    // Into the edit session and back out through the database.
    auto ds = td2ArraysDataSet({{"TF_FILE", data::FieldKind::Blob}});
    // Reads back the file written from the query above. No append is needed, since loading into an
    // empty dataset adds the row.
    TD2::LoadBlobFieldFromFile(ds.get(), "TF_FILE", target);
    ds->post();
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    TD2::SaveBlobFieldToStream(ds.get(), "TF_FILE", copy);
    EXPECT_EQ(copy.data(), bytes);

    // A row without a file, one with an empty file and no row at all: the file saved
    // before stays as it was.
    q->next();
    EXPECT_TRUE(TD2::IsBlobEmpty(q->field("TF_FILE")));
    EXPECT_THROW(TD2::SaveBlobToFile(q->field("TF_FILE"), target), VedError);
    EXPECT_EQ(td2ArraysRead(target), bytes);
    // QByteArray("") is empty but not null, unlike the TF_FILE left out of the insert for row 2.
    td1->ExecSqlParams("INSERT INTO TBL_FILES (TF_KEY_ID, TF_FILENAME, TF_FILE) VALUES (:K, 'empty', :F)",
                       {"K", "F"}, {3, QByteArray("")}, true);
    // Key 3 is the row with the empty file; key 4 was never inserted, so that query returns no
    // row.
    for (const char* where : {"TF_KEY_ID=3", "TF_KEY_ID=4"}) {
        auto one = td1->NewQuery();
        one->setSql(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE ") + where);
        one->open();
        EXPECT_THROW(TD2::SaveBlobFieldToFile(*one, "TF_FILE", target), VedError) << where;
        EXPECT_EQ(td2ArraysRead(target), bytes) << where;
    }
}

TEST(TD2Arrays, InsertItemIntoEditAtTheCaret)
{
    QWidget form;
    auto* tabs = new QTabWidget(&form);
    // The first tab added becomes the current one, so the edit on the second page starts out of
    // view and the tab check at the end means something.
    tabs->addTab(new QWidget, "1");
    auto* page = new QWidget;
    tabs->addTab(page, "2");
    auto* edit = new QLineEdit(page);
    edit->setText("abcdef");
    edit->setCursorPosition(3);
    QListWidget list;
    list.addItems({"XY", "ZZ"});

    // No current item: nothing happens.
    TD2::InsertItemIntoEdit(edit, &list);
    EXPECT_EQ(edit->text(), "abcdef");

    list.setCurrentRow(0);
    TD2::InsertItemIntoEdit(edit, &list);
    EXPECT_EQ(edit->text(), "abcXYdef");
    EXPECT_EQ(edit->text().size(), 8);
    // The text went in between "abc" and "def", and the caret stays in front of it at 3 instead of
    // moving behind it to 5.
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_FALSE(edit->hasSelectedText());
    // The edit was brought into view and focused.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(tabs->currentIndex(), 1);
    // Asks the form for its own focus child, which does not depend on the window being the active
    // one on the desktop.
    EXPECT_EQ(form.focusWidget(), edit);
}

TEST(TD2Arrays, InsertItemIntoMemoField)
{
    auto ds = td2ArraysDataSet({{"NOTE", data::FieldKind::Memo}});
    ds->append();
    ds->setValue("NOTE", "Шановний ,");
    ds->post();
    QPlainTextEdit memo;
    memo.setPlainText(ds->asString("NOTE"));
    QTextCursor cursor = memo.textCursor();
    // The word has 8 letters and the space is the ninth character, so position 9 lies between the
    // space and the comma. textCursor() returns a copy, so the move takes effect only through
    // setTextCursor().
    cursor.setPosition(9);
    memo.setTextCursor(cursor);
    QListWidget list;
    list.addItems({"[Ім'я]"});
    list.setCurrentRow(0);

    TD2::InsertItemIntoDBMemo(&memo, ds.get(), "NOTE", &list);
    // The row was posted and browsing, so the insertion itself started the edit. It is left
    // unposted, with the field and the memo holding the same text.
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Edit);
    EXPECT_EQ(ds->asString("NOTE"), "Шановний [Ім'я],");
    EXPECT_EQ(memo.toPlainText(), "Шановний [Ім'я],");
}
