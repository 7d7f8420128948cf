// The stand scheme editor over a real database: the hall drawing and its sheets, the
// numbering drawing and the number objects read from it, the export configurations, the
// history of the drawing's versions and the opener with the scheme's lock.
#include "DirectoryFixture.h"

#include "cad/automation/Registration.h"
#include "cad/automation/StandForms.h"
#include "cad/automation/StandLayoutForm.h"
#include "cad/editor/CadLayoutData.h"
#include "core/session/ModalRun.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Model, "Друк" and "BMP".
const char kSchemeScript[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
doc.layouts.rename('Layout1', 'Друк')
doc.layouts.new('BMP')
doc.modelspace().add_line((0, 0), (10000, 10000))
doc.saveas(sys.argv[1])
)PY";

// Four references of the number block "NUM" on the layer "Номери"; the last lacks P2.
const char kNumberingScript[] = R"PY(
doc = ezdxf.new('R2000')
doc.encoding = 'cp1251'
doc.layers.add('Номери')
blk = doc.blocks.new('NUM')
blk.add_circle((0, 0), 100)
msp = doc.modelspace()
rows = [('A', '1', '-а', 'Зал 1', 'x1'), ('A', '2', '', 'Зал 1', 'x2'), ('B', '3', '', 'Зал 2', 'x3'),
        ('B', '4', '', 'Зал 2', None)]
for i, (prefix, text, suffix, p1, p2) in enumerate(rows):
    ins = msp.add_blockref('NUM', (1000 * (i + 1), 500), dxfattribs={'layer': 'Номери'})
    for tag, val in [('PREFIX', prefix), ('TEXT', text), ('SUFFIX', suffix), ('P1', p1), ('P2', p2)]:
        if val is not None:
            ins.add_attrib(tag, val, (1000 * (i + 1), 500))
doc.saveas(sys.argv[1])
)PY";

// A file that does not open yields an empty array instead of a test failure, so compare the result
// only with a drawing the test knows to exist.
QByteArray layoutFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The items come in the order the box shows them, so comparing the result with a list checks the
// sorting as well as the contents.
QStringList boxItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Holds the two drawings, a hall and its numbering, written anew for each test. The tests call the
// form's methods directly and look at the result in the form's data sets, in the database, or in
// both.
class StandLayoutFormTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadAutomation();
        settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
        scheme = dir.path() + QStringLiteral("/Зал А.dxf");
        numbering = dir.path() + QStringLiteral("/numbers.dxf");
        // Both scripts save to sys.argv[1], so the path passed here is where the drawing appears.
        // Neither script imports sys or ezdxf itself.
        testsupport::RunEzdxf(QString::fromUtf8(kSchemeScript), scheme);
        testsupport::RunEzdxf(QString::fromUtf8(kNumberingScript), numbering);
    }
    void TearDown() override
    {
        // The runner outlives a test, and some tests install lambdas that capture their own locals
        // by reference. It has to be reset here, or a dialog in a later test would call into a
        // dead stack frame.
        core::setModalRunner({});
        DirectoryTest::TearDown();
    }
    // Key 0 makes a new scheme: OpenLayout runs first, then InitNewLayout ties the record to the
    // master PERIOD 1. Any other key loads the stored scheme. The form is shown without a modal
    // loop and belongs to the caller, who can destroy it to force a fresh load from the database.
    std::unique_ptr<cad::TStandLayoutForm> open(int key)
    {
        auto form = std::make_unique<cad::TStandLayoutForm>();
        form->OpenLayout(nullptr, key, settings);
        if (key == 0) form->InitNewLayout(QStringLiteral("PERIOD"), 1);
        form->show();
        return form;
    }
    // A saved scheme of the hall drawing with the numbering drawing; its key.
    int savedScheme()
    {
        auto form = open(0);
        form->AddFile(scheme);
        form->AddNumFile(numbering);
        data::MemDataSet* r = form->Record();
        // The scale and the view height are needed for the save to succeed. The view height of
        // 5000 is also the number that the export configuration test expects to find again.
        r->setValue(QStringLiteral("SL_SCALE_VALUE"), 100);
        r->setValue(QStringLiteral("SL_DISPLAY_VALUE"), 5000);
        r->setValue(QStringLiteral("SL_NUM_BLOCK_NAME"), QStringLiteral("NUM"));
        // Pairs of record field and attribute tag in the number block. "prefix" is in lower case
        // on purpose of coverage: the drawing's tag is PREFIX, and the numbers read later still
        // carry their prefixes, so the match must ignore case.
        const char* tags[][2] = {{"SL_NUM_PREFIX_ATT", "prefix"}, {"SL_NUM_TEXT_ATT", "TEXT"},
                                 {"SL_NUM_SUFFIX_ATT", "SUFFIX"}, {"SL_NUM_P1_ATT", "P1"}, {"SL_NUM_P2_ATT", "P2"}};
        for (const auto& t : tags) r->setValue(QLatin1String(t[0]), QLatin1String(t[1]));
        // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT
        // macros. Callers therefore go on after a failed save and receive whatever key the form
        // has.
        EXPECT_TRUE(form->SaveLayout()) << messages->texts().join(u'\n').toStdString();
        return form->Key();
    }
    // Gives one text per stored number, from left to right in the drawing, as
    // prefix|text|suffix|name1|name2|x|y. In SQL a NULL operand makes the whole concatenation
    // NULL, hence the COALESCE around the suffix and the second name, which may be missing.
    QStringList storedNumbers(int key)
    {
        QStringList out;
        const int n = count(QStringLiteral("STAND_NUM"), QStringLiteral("SN_LAYOUT_ID=%1").arg(key));
        // ROWS i TO i picks a single row, and arg() fills both places of %1. This needs an
        // unambiguous order: the numbers stand 1000 apart in x, so sorting by SN_X leaves no ties.
        for (int i = 1; i <= n; ++i)
            out << value(QStringLiteral("SELECT SN_PREFIX||'|'||SN_TEXT||'|'||COALESCE(SN_SUFFIX,'')||'|'||SN_NAME1||'|'||"
                                        "COALESCE(SN_NAME2,'')||'|'||CAST(SN_X AS INTEGER)||'|'||CAST(SN_Y AS INTEGER) "
                                        "FROM STAND_NUM WHERE SN_LAYOUT_ID=:P1 ORDER BY SN_X ROWS %1 TO %1")
                             .arg(i),
                         {key})
                       .toString();
        return out;
    }
    testsupport::TempDir dir;
    QString scheme, numbering;
};

TEST_F(StandLayoutFormTest, AddedDrawingNamesTheSchemeAndOffersItsSheetsSorted)
{
    auto form = open(0);
    // A name that is already there must give way to the file's name when the drawing is added.
    form->Record()->setValue(QStringLiteral("SL_SNAME"), QStringLiteral("Стара назва"));
    form->AddFile(scheme);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asString(QStringLiteral("SL_SNAME")), QStringLiteral("Зал А.dxf"));
    EXPECT_EQ(r->asString(QStringLiteral("SL_FILENAME")), QStringLiteral("Зал А.dxf"));
    EXPECT_EQ(r->value(QStringLiteral("SL_FILE")).toByteArray(), layoutFileBytes(scheme));
    // The script creates the sheets as Model, Друк, BMP. The expected order is the sorted one,
    // with the Latin names before the Cyrillic one.
    const QStringList sheets{QStringLiteral("BMP"), QStringLiteral("Model"), QStringLiteral("Друк")};
    EXPECT_EQ(r->asString(QStringLiteral("SL_PAGE_LIST")), sheets.join(QStringLiteral("\r\n")));
    EXPECT_EQ(boxItems(form->PrintPageBox()), sheets);
    EXPECT_EQ(boxItems(form->BmpPageBox()), sheets);

    // Saved, opened again: the boxes offer the stored sheets.
    r->setValue(QStringLiteral("SL_SCALE_VALUE"), 100);
    r->setValue(QStringLiteral("SL_DISPLAY_VALUE"), 5000);
    ASSERT_TRUE(form->SaveLayout()) << messages->texts().join(u'\n').toStdString();
    const int key = form->Key();
    // The first form is destroyed before the scheme is opened again, so the boxes checked below
    // can only be filled from the stored record.
    form.reset();
    // The two columns joined give "PERIOD" and "1", the master that open() passed to
    // InitNewLayout.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_MASTER_TABLE||SL_MASTER_ID FROM STAND_LAYOUT WHERE SL_KEY_ID=:P1"), {key})
                  .toString(),
              QStringLiteral("PERIOD1"));
    auto again = open(key);
    EXPECT_EQ(boxItems(again->PrintPageBox()), sheets);
    EXPECT_EQ(boxItems(again->BmpPageBox()), sheets);
}

TEST_F(StandLayoutFormTest, SavingAskForTheRequiredValuesAndWritesNothingWithoutThem)
{
    // One form goes through two refused saves: first with a name only, then with a drawing and a
    // scale but no view height. The table must stay empty after both.
    auto form = open(0);
    form->Record()->setValue(QStringLiteral("SL_SNAME"), QStringLiteral("Зал"));
    EXPECT_FALSE(form->SaveLayout());
    EXPECT_EQ(count(QStringLiteral("STAND_LAYOUT")), 0);
    form->AddFile(scheme);
    form->Record()->setValue(QStringLiteral("SL_SCALE_VALUE"), 100);
    EXPECT_FALSE(form->SaveLayout());   // the view height is missing
    EXPECT_EQ(count(QStringLiteral("STAND_LAYOUT")), 0);
}

TEST_F(StandLayoutFormTest, NumberObjectsAreReadFromTheNumberingDrawingAndStoredOnSave)
{
    const int key = savedScheme();
    ASSERT_GT(key, 0);
    // Not read yet: nothing stored.
    EXPECT_EQ(count(QStringLiteral("STAND_NUM")), 0);

    auto form = open(key);
    ASSERT_TRUE(form->ReadNumObjects()) << messages->texts().join(u'\n').toStdString();
    // Reading fills only the form's data set; the rows reach STAND_NUM with SaveLayout.
    EXPECT_EQ(form->NumDS()->recordCount(), 4);
    ASSERT_TRUE(form->SaveLayout()) << messages->texts().join(u'\n').toStdString();
    // The script puts reference i at x = 1000 * (i + 1) and y = 500, so the fourth one lies at
    // 4000|500. It has no P2 attribute, which leaves the field before its coordinates empty, as
    // the empty suffixes do for the second to fourth.
    const QStringList stored{QStringLiteral("A|1|-а|Зал 1|x1|1000|500"), QStringLiteral("A|2||Зал 1|x2|2000|500"),
                             QStringLiteral("B|3||Зал 2|x3|3000|500"), QStringLiteral("B|4||Зал 2||4000|500")};
    EXPECT_EQ(storedNumbers(key), stored);
    form.reset();

    // Read twice and cancelled: the stored rows stay.
    auto cancelled = open(key);
    ASSERT_TRUE(cancelled->ReadNumObjects());
    ASSERT_TRUE(cancelled->ReadNumObjects());
    cancelled->reject();
    cancelled.reset();
    EXPECT_EQ(storedNumbers(key), stored);

    // Read again and saved: the rows are replaced, not added to.
    auto reread = open(key);
    ASSERT_TRUE(reread->ReadNumObjects());
    ASSERT_TRUE(reread->SaveLayout());
    EXPECT_EQ(storedNumbers(key), stored);
}

TEST_F(StandLayoutFormTest, NumberingDrawingThatDoesNotOpenKeepsTheStoredNumbers)
{
    const int key = savedScheme();
    auto form = open(key);
    ASSERT_TRUE(form->ReadNumObjects());
    ASSERT_TRUE(form->SaveLayout());
    form.reset();
    // The four stored rows are the starting point; without them the check at the end would prove
    // nothing.
    ASSERT_EQ(count(QStringLiteral("STAND_NUM")), 4);

    const QString broken = dir.path() + QStringLiteral("/broken.dxf");
    {
        // The inner block closes the file, so its text is flushed to disk before AddNumFile reads
        // it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no drawing\n");
    }
    auto edited = open(key);
    edited->AddNumFile(broken);
    // Clearing the messages makes sure that the one found below comes from the failed read and not
    // from an earlier step.
    messages->clear();
    EXPECT_FALSE(edited->ReadNumObjects());
    EXPECT_FALSE(messages->texts().isEmpty());
    // After a failed read the flag stays false and the data set keeps the four rows loaded from
    // the database. The save that follows must then leave STAND_NUM as it was, although the
    // numbering drawing itself has changed.
    EXPECT_FALSE(edited->NumbersRead());
    EXPECT_EQ(edited->NumDS()->recordCount(), 4);
    ASSERT_TRUE(edited->SaveLayout()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("STAND_NUM"), QStringLiteral("SN_LAYOUT_ID=%1").arg(key)), 4);
}

TEST_F(StandLayoutFormTest, NumberingDrawingOffersItsLayersAndBlocks)
{
    const int key = savedScheme();
    auto form = open(key);
    ASSERT_TRUE(form->ReadNumLayers());
    EXPECT_TRUE(boxItems(form->NumLayerBox()).contains(QStringLiteral("Номери")));
    // "Model" is a sheet of the drawing and not a layer, so its absence shows that the box was
    // filled from the layer table.
    EXPECT_FALSE(boxItems(form->NumLayerBox()).contains(QStringLiteral("Model")));
    ASSERT_TRUE(form->ReadNumBlocks());
    EXPECT_TRUE(boxItems(form->NumBlockBox()).contains(QStringLiteral("NUM")));
}

TEST_F(StandLayoutFormTest, NewExportConfigurationStartsFromTheSchemesViewHeight)
{
    const int key = savedScheme();
    auto form = open(key);
    // The runner takes the place of the dialog's modal loop, and EditExport returns its result: 1
    // keeps the new configuration, 2 drops it.
    core::setModalRunner([](QDialog& dialog) {
        EXPECT_TRUE(qobject_cast<cad::TStandExportForm*>(&dialog));
        return 1;
    });
    ASSERT_EQ(form->EditExport(true), 1);
    // After an accepted dialog the new row is the current one, so edit() changes that row. It is
    // written to STAND_EXPORT together with the scheme by SaveLayout.
    data::MemDataSet* rows = form->ExportDS();
    rows->edit();
    rows->setValue(QStringLiteral("SE_SNAME"), QStringLiteral("Для друку"));
    rows->post();
    ASSERT_TRUE(form->SaveLayout()) << messages->texts().join(u'\n').toStdString();
    // The scheme's view height of 5000 becomes the first page's height, the second page gets three
    // times that, 15000, and the third has none or zero.
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(SE_PAGE1_DISPLAY AS INTEGER)||'/'||CAST(SE_PAGE2_DISPLAY AS INTEGER)||'/'||"
                                   "CAST(COALESCE(SE_PAGE3_DISPLAY,0) AS INTEGER)||'/'||SE_MASTER_TABLE FROM STAND_EXPORT "
                                   "WHERE SE_MASTER_ID=:P1"),
                    {key})
                  .toString(),
              QStringLiteral("5000/15000/0/STAND_LAYOUT"));

    // Cancelled: no row.
    core::setModalRunner([](QDialog&) { return 2; });
    auto again = open(key);
    EXPECT_EQ(again->EditExport(true), 2);
    // The one row left is the configuration saved by the first form.
    EXPECT_EQ(again->ExportDS()->recordCount(), 1);
}

TEST_F(StandLayoutFormTest, HistoryVersionIsWrittenByteForByte)
{
    const int key = savedScheme();
    // The drawing stored again keeps the one before among the scheme's files.
    const QString next = dir.path() + QStringLiteral("/next/Зал А.dxf");
    // The second drawing goes into a folder of its own so that it can bear the same file name as
    // the first while holding the numbering drawing's contents.
    QDir().mkpath(dir.path() + QStringLiteral("/next"));
    ASSERT_TRUE(QFile::copy(numbering, next));
    d2->SaveStandLayoutFile(next, key, QStringLiteral("зміна"), true, nullptr, settings);
    auto form = open(key);
    ASSERT_FALSE(form->HistoryDS()->isEmpty());
    EXPECT_TRUE(form->Action("SaveHistoryAction")->isEnabled());
    const QString target = dir.path() + QStringLiteral("/version.dxf");
    form->SaveHistoryFile(target);
    // The current drawing is now the numbering one, so equality with the hall drawing proves that
    // the earlier version was exported.
    EXPECT_EQ(layoutFileBytes(target), layoutFileBytes(scheme));
}

TEST_F(StandLayoutFormTest, OpenerLocksTheSchemeForTheTimeOfTheEditor)
{
    const int key = savedScheme();
    int lockedMeanwhile = 0;
    // The runner is called at the moment the dialog would be on screen, so a query inside it sees
    // the lock as it stands during editing. -1 means locked and 0 free.
    core::setModalRunner([&](QDialog& dialog) {
        EXPECT_TRUE(qobject_cast<cad::TStandLayoutForm*>(&dialog));
        lockedMeanwhile =
            value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=:P1"), {key}).toInt();
        return 2;
    });
    EXPECT_TRUE(d2->EditStandLayout(nullptr, key, true, settings));
    EXPECT_EQ(lockedMeanwhile, -1);
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=:P1"), {key}).toInt(), 0);

    // A new scheme (key 0) opens in the settings' period.
    int master = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TStandLayoutForm*>(&dialog);
        EXPECT_TRUE(form);
        if (form) master = form->Record()->asInteger(QStringLiteral("SL_MASTER_ID"));
        return 2;
    });
    // The runner returns 2 here just as above, yet the opener gives false for the new scheme and
    // true for the existing one.
    EXPECT_FALSE(d2->EditStandLayout(nullptr, 0, false, settings));
    EXPECT_EQ(master, 1);
}

TEST_F(StandLayoutFormTest, SchemeAnotherUserHoldsOpensNothingFromTheSettings)
{
    const int key = savedScheme();
    // Imitates a colleague who has the scheme open: the lock flag is set under another user's
    // name.
    td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {key},
                      {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")}, {-1, QStringLiteral("Петро")}, true,
                      false);
    int shown = 0;
    // The comma expression counts the call and then returns 2. The counter staying at 0 shows that
    // no dialog was started at all.
    core::setModalRunner([&](QDialog&) { return ++shown, 2; });
    messages->clear();
    auto editor = framework::CreateSetupEditor(QStringLiteral("TStandLayoutForm"), nullptr);
    ASSERT_TRUE(editor);
    editor->Open(nullptr, key, settings);
    // With the scheme held by someone else ShowModal returns 0, which differs from the 2 the
    // runner would give. Open and ShowModal together must produce exactly one message, naming the
    // holder.
    EXPECT_EQ(editor->ShowModal(), 0);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("зайнятий користувачем \"Петро\"")));

    // Free again: it opens, and is free once more when the editor has closed.
    td1->UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {key},
                      {QStringLiteral("SL_LOCKED")}, {0}, true, false);
    // Only the flag was reset, and the other user's name is still in the record, so the name alone
    // must not block the opening.
    auto again = framework::CreateSetupEditor(QStringLiteral("TStandLayoutForm"), nullptr);
    again->Open(nullptr, key, settings);
    EXPECT_EQ(again->ShowModal(), 2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT SL_LOCKED FROM STAND_LAYOUT WHERE SL_KEY_ID=:P1"), {key}).toInt(), 0);
}

} // namespace
