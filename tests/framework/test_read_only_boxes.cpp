// The boxes of the framework's editors that show a value the user does not type (the name
// of an attached file, which comes with the file; the master list and document of a
// numbering counter), over a real database: each refuses typing also once the row is being
// edited, and the saved row keeps its value.
#include "BinFixture.h"

#include "core/controls/DBControls.h"
#include "framework/dm2/ClientDS.h"
#include "framework/files/FileGridEditForm.h"
#include "framework/numbering/DocNumForms.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"

#include <QDialog>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test starts with one attached file (key 41, of firm 1) and one numbering counter (key 42).
// The rows are real ones, so the test can follow a value from the table through the editor and
// back.
class ReadOnlyBoxesTest : public testsupport::FrameworkSessionTest {
protected:
    void SetUp() override
    {
        FrameworkSessionTest::SetUp();
        addFirm(1, QStringLiteral("Клієнт"));
        td1->RunWrite([&] {
            // The file's content is bound as a parameter because it is binary data; the remaining
            // values are plain text in the statement.
            td1->ExecSqlParams(QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, "
                                              "TF_FILENAME, TF_FILE) VALUES (41, 'FIRM', 1, 'договір.odt', :F)"),
                               {QStringLiteral("F")}, {QByteArray("зміст")}, false);
            td1->InsertRecord(QStringLiteral("DOC_NUM"),
                              {QStringLiteral("DN_KEY_ID"), QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID"),
                               QStringLiteral("DN_DOC_TABLE"), QStringLiteral("DN_LAST_NUM"), QStringLiteral("DN_FORMAT")},
                              {42, QStringLiteral("MY_FIRM"), 101, QStringLiteral("SCHET"), 7, QStringLiteral("_номер_")},
                              false);
        });
        // The rows above went through the write transaction while the editors load through the
        // read one. This commit stands between the two, and the test repeats it after saving,
        // before it reads the stored values.
        td1->ReadTransaction().commitRetaining();
    }
};

TEST_F(ReadOnlyBoxesTest, BoxesOfValuesNotTypedRefuseTypingAndTheSavedRowKeepsThem)
{
    // An editor opened on its row, the row, and its save.
    struct Opened {
        // The window is owned here and stays alive through the save and the final comparison,
        // which looks the boxes up in it again.
        std::unique_ptr<QDialog> window;
        // Not owned: the row belongs to the edit session behind the editor and must not be used
        // after that session is gone.
        data::MemDataSet* row = nullptr;
        QString typedFirst;   // a box a user types into first, which puts the row into edit
        // Holds plain pointers to the editor and its row, so it may be called only while the
        // window exists.
        std::function<void()> save;
        QString table;   // the table and the condition of the saved row
    };
    // Declared outside the cases because the file editor works on a data set inside this session.
    // It has to outlive the function that opens the editor, and the window too.
    std::unique_ptr<TClientDS> firmSession;
    struct Case {
        const char* editor;
        // Opening is put off until the case has its turn, so the editors do not exist side by
        // side.
        std::function<Opened()> open;
        QStringList boxes;
    };
    const QList<Case> cases{
        {"файл",
         [&] {
             // The counterparty card's files, as its edit session holds them.
             firmSession = std::make_unique<TClientDS>(nullptr);
             // Names and values are matched by position, one row per statement. The second
             // statement gets TF_KEY_ID=0, TF_MASTER_TABLE=FIRM and TF_MASTER_ID=1, so file 41 is
             // found by its master pair and not by its key.
             firmSession->OpenTables(
                 td1->Database(), td1->ReadTransaction(),
                 TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM FIRM WHERE F_KEY_ID=:F_KEY_ID"),
                                        QStringLiteral("SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  "
                                                       "((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  "
                                                       "(TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY TF_FILENAME, TF_KEY_ID")),
                 TClientDS::MakeRows2({QStringLiteral("F_KEY_ID")},
                                      {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")}),
                 TClientDS::MakeRows2({QStringLiteral("1")}, {QStringLiteral("0"), QStringLiteral("FIRM"), QStringLiteral("1")}));
             // Index 1 is the second statement, the files; index 0 is the firm.
             data::MemDataSet* files = firmSession->ClientDataSet(1);
             auto editor = std::make_unique<TFileGridEditForm>();
             editor->Setup(files, QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"),
                           QStringLiteral("TF_FILE"));
             // Taken before the editor is moved into the result, since the save still needs to
             // reach it.
             TFileGridEditForm* e = editor.get();
             Opened o;
             o.row = files;
             o.typedFirst = QStringLiteral("FileNotesDBMemo");
             // The editor and file pointers are captured by value: they are locals of the opening
             // function and are gone when the save runs.
             o.save = [&, e, files] {
                 e->SaveAndClose();
                 files->post();   // the panel posts the row when its editor closes with OK
                 td1->RunWrite([&] {
                     firmSession->WriteDetail(1, QStringLiteral("FIRM"), QStringLiteral("TF_MASTER_TABLE"), *files,
                                              QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_KEY_ID"),
                                              QStringLiteral("TBL_FILES"), *td1->NewWriteQuery(), td1->WriteQuery(), {}, {},
                                              QStringLiteral("TF_KEY_GEN"));
                 });
             };
             o.table = QStringLiteral("TBL_FILES WHERE TF_KEY_ID=41");
             o.window = std::move(editor);
             return o;
         },
         {QStringLiteral("FileNameDBEdit")}},
        {"нумерація",
         [&] {
             auto editor = std::make_unique<TDocNumEditForm>();
             editor->OpenRow(nullptr, 42, settings);
             TDocNumEditForm* e = editor.get();
             Opened o;
             // The editor's row is reached through one of its bound boxes.
             o.row = e->findChild<TDBEdit*>(QStringLiteral("LastNumEdit"))->DataSource();
             o.typedFirst = QStringLiteral("LastNumEdit");
             o.save = [e] { EXPECT_TRUE(e->Save()); };
             o.table = QStringLiteral("DOC_NUM WHERE DN_KEY_ID=42");
             o.window = std::move(editor);
             return o;
         },
         {QStringLiteral("MasterTableEdit"), QStringLiteral("DocTableEdit")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        Opened o = c.open();
        ASSERT_NE(o.row, nullptr);
        o.window->show();
        testsupport::typeInto(testsupport::boundBox(*o.window, o.typedFirst), QStringLiteral("8"));
        // The row must have left Browse before the read-only boxes are tried. Otherwise they might
        // refuse the text merely because the row was not being edited.
        ASSERT_NE(o.row->state(), data::MemDataSet::State::Browse);
        QList<QVariant> shown;
        for (const QString& name : c.boxes) {
            SCOPED_TRACE(name.toStdString());
            const testsupport::BoundBox box = testsupport::boundBox(*o.window, name);
            ASSERT_TRUE(box.widget);
            // Collected in the order of the box names; the loop after the save pairs the two lists
            // by index.
            shown << o.row->value(box.field);
            // An empty value would make "unchanged" a weak proof, so each box must show something
            // to begin with.
            ASSERT_FALSE(shown.last().isNull());
            testsupport::typeInto(box, testsupport::typedTextFor(*o.row, box.field));
            o.row->runRecordUpdaters();   // what was typed goes into the row, as on saving
            EXPECT_TRUE(box.readOnly());
            // The flag alone is not enough: a box could call itself read-only and still pass the
            // typed text to the row, so the value is compared too.
            EXPECT_TRUE(testsupport::sameFieldValue(o.row->value(box.field), shown.last()))
                << o.row->asString(box.field).toStdString();
        }
        o.save();
        td1->ReadTransaction().commitRetaining();
        for (int i = 0; i < c.boxes.size(); ++i) {
            SCOPED_TRACE(c.boxes[i].toStdString());
            const QString field = testsupport::boundBox(*o.window, c.boxes[i]).field;
            // The table text carries its condition with it, so for the counter this becomes
            // SELECT, the box's field, FROM DOC_NUM WHERE DN_KEY_ID=42.
            const QVariant stored = value(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM ") + o.table);
            EXPECT_TRUE(testsupport::sameFieldValue(stored, shown[i])) << stored.toString().toStdString();
        }
    }
}

} // namespace
